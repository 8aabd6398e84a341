# The scanner's suite makes the camera's QR codes with libqrencode.
set(XQ_SUITE_LIBS PkgConfig::QRENCODE)
