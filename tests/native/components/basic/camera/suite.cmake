# The native page fixture of the engine core's page suite: a page on the manual clock.
list(APPEND sources "${CMAKE_SOURCE_DIR}/tests/native/core/page/NativePageFixture.cpp")
# The camera in the launched application's windows comes from the start-up suites' launch; the
# launch window and consent need a display (Xvfb under ./xq test).
list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/app/startup/StartupTestSupport.cpp")
set(XQ_SUITE_LABELS display)
# The camera suite reads its movies back with GStreamer's discoverer and makes its QR codes with
# libqrencode.
set(XQ_SUITE_LIBS xq_media_headers PkgConfig::QRENCODE)
