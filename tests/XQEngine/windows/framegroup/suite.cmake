# Frames are real WebKit pages: a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
