# The panes are windows with real WebKit pages: a display (Xvfb under ./xq test). The window
# fixture of the controller suite is shared.
set(XQ_SUITE_LABELS display)
list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/windows/controller/WindowTestSupport.cpp")
