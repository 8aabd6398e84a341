set(XQ_SUITE_LABELS display)
