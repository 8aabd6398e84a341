# One test loads a real WebKit page: a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
