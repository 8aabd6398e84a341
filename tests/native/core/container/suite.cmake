# A real page container holds the native page (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
