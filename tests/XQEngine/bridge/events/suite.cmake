# Real page containers need a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
