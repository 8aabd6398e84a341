# One test runs a real page container, which needs a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
