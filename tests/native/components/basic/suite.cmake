# The native page fixture of the engine core's page suite: a page on the manual clock.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/core/page/NativePageFixture.cpp")
# The album suite makes its movie with a GStreamer pipeline of its own.
list(APPEND XQ_SUITE_LIBS xq_media_headers)
