# The kiv services a page uses (recording, storage, location, page-view timing) from real WebKit
# pages of a started engine (a display, Xvfb under ./xq test), with the kiv suites' page fixture.
set(XQ_SUITE_LABELS display)
include("${CMAKE_SOURCE_DIR}/tests/XQEngine/operations/KIVPageSupport.cmake")
set(XQ_SUITE_LIBS xqkivpagesupport)
