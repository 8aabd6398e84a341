# Real pages in real WebKit: this suite needs a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
