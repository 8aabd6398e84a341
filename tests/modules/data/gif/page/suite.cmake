# A real WebKit page needs a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
