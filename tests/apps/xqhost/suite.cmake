# The host program runs under Xvfb (its pages are WebKit pages); apps/xqhost passes its path as
# XQSHELL_PATH, the program ShellRun.h runs.
set(XQ_SUITE_LABELS display)
