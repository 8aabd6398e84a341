# The network methods from real WebKit pages of a started engine (a display, Xvfb under ./xq test),
# with the kiv suites' page fixture.
set(XQ_SUITE_LABELS display)
if(NOT TARGET xqkivstartupsupport)
    add_library(xqkivstartupsupport STATIC "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/app/startup/StartupTestSupport.cpp")
    target_link_libraries(xqkivstartupsupport PUBLIC xqtestsupport)
    xq_warnings(xqkivstartupsupport)
endif()
if(NOT TARGET xqkivpagesupport)
    add_library(xqkivpagesupport STATIC "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/operations/KIVPageTestSupport.cpp")
    target_link_libraries(xqkivpagesupport PUBLIC xqkivstartupsupport)
    xq_warnings(xqkivpagesupport)
endif()
set(XQ_SUITE_LIBS xqkivpagesupport)
