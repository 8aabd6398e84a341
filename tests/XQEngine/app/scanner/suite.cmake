# The scanner opened as the user opens it: the application launched (its start page loads in real
# WebKit, which needs a display), the IDE service's status button, its alert and "扫码连接". The
# launch comes from the start-up suites' support; the camera's QR codes from libqrencode.
set(XQ_SUITE_LABELS display)
list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/app/startup/StartupTestSupport.cpp")
set(XQ_SUITE_LIBS PkgConfig::QRENCODE)
