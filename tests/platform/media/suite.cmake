# The suite makes its media files with GStreamer pipelines of its own, and QR codes with
# libqrencode.
set(XQ_SUITE_LIBS xq_media_headers PkgConfig::QRENCODE)
