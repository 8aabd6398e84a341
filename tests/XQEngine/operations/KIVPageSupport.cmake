# The kiv suites' fixtures, made once for whichever suite comes first: the start-up suite's fixture
# (it starts the engine the way the process entry does) and the kiv page fixture on top of it.
if(NOT TARGET xqkivstartupsupport)
    add_library(xqkivstartupsupport STATIC "${CMAKE_SOURCE_DIR}/tests/XQEngine/app/startup/StartupTestSupport.cpp")
    target_link_libraries(xqkivstartupsupport PUBLIC xqtestsupport)
    xq_warnings(xqkivstartupsupport)
endif()
if(NOT TARGET xqkivpagesupport)
    add_library(xqkivpagesupport STATIC "${CMAKE_SOURCE_DIR}/tests/XQEngine/operations/KIVPageTestSupport.cpp")
    target_link_libraries(xqkivpagesupport PUBLIC xqkivstartupsupport)
    xq_warnings(xqkivpagesupport)
endif()
