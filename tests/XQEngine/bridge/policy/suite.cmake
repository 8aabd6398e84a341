# Real pages in real WebKit: these suites need a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
