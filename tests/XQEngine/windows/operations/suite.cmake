#Windows create real WebKit page containers, which need a display(Xvfb under./ xq test).
set(XQ_SUITE_LABELS display)
