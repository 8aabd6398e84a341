# The native page fixture of the engine core's page suite: a page on the manual clock.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/core/page/NativePageFixture.cpp")
# The camera suite reads its movies back with GStreamer's discoverer and makes its QR codes with
# libqrencode.
set(XQ_SUITE_LIBS xq_media_headers PkgConfig::QRENCODE)
