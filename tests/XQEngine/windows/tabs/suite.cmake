# The tab layout window loads real WebKit pages, which need a display (Xvfb under ./xq test); its
# window tests share the window suites' fixture.
set(XQ_SUITE_LABELS display)
list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/windows/controller/WindowTestSupport.cpp")
