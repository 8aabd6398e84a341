# Native pages in real windows (Xvfb under ./xq test), on the native window pages' fixture.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/XQEngine/windows/controller/WindowTestSupport.cpp"
    "${CMAKE_SOURCE_DIR}/tests/native/components/basic/periphery/NativeWindowPageTest.cpp")
set(XQ_SUITE_LABELS display)
