# Native pages in real windows whose frames are WebKit pages (Xvfb under ./xq test), on the
# window suites' fixture.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/XQEngine/windows/controller/WindowTestSupport.cpp")
set(XQ_SUITE_LABELS display)
