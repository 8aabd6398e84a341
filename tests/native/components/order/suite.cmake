# The native page fixture of the engine core's page suite: a page on the manual clock.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/core/page/NativePageFixture.cpp")
