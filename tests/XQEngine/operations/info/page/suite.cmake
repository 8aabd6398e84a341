# A real WebKit page of a started engine calls the information methods and the facade: needs a
# display (Xvfb under ./xq test). The start-up fixture is the kiv suites' one.
set(XQ_SUITE_LABELS display)
if(NOT TARGET xqkivstartupsupport)
    add_library(xqkivstartupsupport STATIC "${CMAKE_SOURCE_DIR}/tests/XQEngine/app/startup/StartupTestSupport.cpp")
    target_link_libraries(xqkivstartupsupport PUBLIC xqtestsupport)
    xq_warnings(xqkivstartupsupport)
endif()
set(XQ_SUITE_LIBS xqkivstartupsupport)
# The kiv page fixture, compiled for this suite as well.
if(NOT TARGET xqkivpagesupport)
    add_library(xqkivpagesupport STATIC "${CMAKE_SOURCE_DIR}/tests/XQEngine/operations/KIVPageTestSupport.cpp")
    target_link_libraries(xqkivpagesupport PUBLIC xqkivstartupsupport)
    xq_warnings(xqkivpagesupport)
endif()
set(XQ_SUITE_LIBS xqkivpagesupport xqkivstartupsupport)
