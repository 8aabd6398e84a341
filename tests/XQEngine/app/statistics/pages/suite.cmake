# The engine launched as the process entry launches it: its start page loads in real WebKit, which
# needs a display (Xvfb under ./xq test). The launch comes from the start-up suites' support.
set(XQ_SUITE_LABELS display)
list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/app/startup/StartupTestSupport.cpp")
