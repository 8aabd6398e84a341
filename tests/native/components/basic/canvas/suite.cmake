# Native pages on the manual clock, on the engine core's page fixture.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/core/page/NativePageFixture.cpp")
