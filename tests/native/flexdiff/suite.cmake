# A real WebKit page lays the trees out beside the native page (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
