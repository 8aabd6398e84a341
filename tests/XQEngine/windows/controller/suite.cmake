# Windows load real WebKit pages, which need a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
