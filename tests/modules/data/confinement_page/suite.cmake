# Real WebKit pages need a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
