# A real native page in a page container in a shown window (Xvfb under ./xq test). Its own
# process, so that the native page makes the process's first script context.
set(XQ_SUITE_LABELS display)
