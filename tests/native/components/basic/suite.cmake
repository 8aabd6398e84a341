# The native page fixture of the engine core's page suite: a page on the manual clock.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/core/page/NativePageFixture.cpp")
# The album suite makes its movie with a GStreamer pipeline of its own.
list(APPEND XQ_SUITE_LIBS xq_media_headers)
# The canvas suite draws beside a real WebKit page (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
