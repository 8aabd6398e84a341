# A real native page in a page container (Xvfb under ./xq test). Its own process: a web page
# container opened after a native page in the same process does not get its bootstrap run.
set(XQ_SUITE_LABELS display)
