# The host's capture and input need web views on a display (Xvfb under ./xq test); the program's
# command line and bundle come from the library of apps/xqshell, which also passes the program's
# path (XQSHELL_PATH).
set(XQ_SUITE_LABELS display)
set(XQ_SUITE_LIBS xqshelllib)
# Each case runs the program anew, for seconds: the cases are shared among four tests that run
# beside each other.
set(XQ_SUITE_SHARDS 4)
