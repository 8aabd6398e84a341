# The kiv methods run in real WebKit pages of a started engine, which need a display (Xvfb under
# ./xq test). The start-up suite's fixture starts the engine the way the process entry does.
set(XQ_SUITE_LABELS display)
if(NOT TARGET xqkivstartupsupport)
    add_library(xqkivstartupsupport STATIC "${CMAKE_CURRENT_SOURCE_DIR}/XQEngine/app/startup/StartupTestSupport.cpp")
    target_link_libraries(xqkivstartupsupport PUBLIC xqtestsupport)
    xq_warnings(xqkivstartupsupport)
endif()
set(XQ_SUITE_LIBS xqkivstartupsupport)
