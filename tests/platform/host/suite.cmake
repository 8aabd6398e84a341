# The selection menu's test shows a real WebKit page: this suite needs a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
