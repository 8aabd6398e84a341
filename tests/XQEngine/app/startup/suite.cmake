# The start-up road loads the main widget's start page in real WebKit, which needs a display
# (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
