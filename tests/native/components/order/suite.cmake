# The native page fixture of the engine core's page suite: a page on the manual clock.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/core/page/NativePageFixture.cpp")
# The orders played in the engine's windows, whose frames are WebKit pages (Xvfb under ./xq test):
# the window suites' fixture and the native window page of the basic components' periphery suite.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/XQEngine/windows/controller/WindowTestSupport.cpp")
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/components/basic/periphery/NativeWindowPageTest.cpp")
set(XQ_SUITE_LABELS display)
set(XQ_SUITE_LIBS xq_media_headers)
