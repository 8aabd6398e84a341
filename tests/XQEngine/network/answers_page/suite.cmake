# What network calls answer when a body is cut short or stalls, a file cannot be written, a
# certificate is untrusted or a cached image cannot be rewritten, from real WebKit pages of a
# started engine (a display, Xvfb under ./xq test), with the kiv suites' page fixture.
set(XQ_SUITE_LABELS display)
include("${CMAKE_SOURCE_DIR}/tests/XQEngine/operations/KIVPageSupport.cmake")
set(XQ_SUITE_LIBS xqkivpagesupport)
