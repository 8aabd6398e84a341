# A real WebKit page of a started engine calls the information methods and the facade: needs a
# display (Xvfb under ./xq test). The start-up fixture is the kiv suites' one.
set(XQ_SUITE_LABELS display)
include("${CMAKE_SOURCE_DIR}/tests/XQEngine/operations/KIVPageSupport.cmake")
set(XQ_SUITE_LIBS xqkivpagesupport xqkivstartupsupport)
