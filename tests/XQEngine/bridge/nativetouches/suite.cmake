# A real native page in a page container (Xvfb under ./xq test). Its own process, so that the
# native page makes the process's first script context before any web view is made.
set(XQ_SUITE_LABELS display)
