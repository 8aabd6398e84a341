# Libraries from Debian's packages (see packages.txt).

# Links a library that only some sources of the layers use into every program (through xqall),
# and into the engine's shared library where there is one; called once every target exists.
function(xq_link_engine_dependency item)
    target_link_libraries(xqall INTERFACE "${item}")
    if(TARGET xqlayers)
        target_link_libraries(xqlayers PRIVATE "${item}")
    endif()
endfunction()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gobject-2.0)
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
# View toolkit: drawing, text, fonts and images (platform/ui). giflib ships no pkg-config file.
pkg_check_modules(UIGFX REQUIRED IMPORTED_TARGET
    cairo pangocairo pangoft2 fontconfig gdk-pixbuf-2.0 libpng libjpeg)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(xq_giflib INTERFACE)
target_include_directories(xq_giflib SYSTEM INTERFACE "${GIF_INCLUDE_DIR}")
target_link_libraries(xq_giflib INTERFACE "${GIF_LIBRARY}")
if(NOT XQ_FUZZ)
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
endif()
# Zip archives with passwords, WinZip AES included (XQZipArchive).
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Streaming XML (XQXMLParser: config.xml, res/key.xml).
find_package(EXPAT REQUIRED)
# Web views (platform/web): WebKitGTK with GTK 3 and libsoup 3.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 libsoup-3.0)
# SQLite databases through the C API (the database module).
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
# PDF pages of the document preview module: only the sources that draw them see Poppler's
# headers (no other compile line changes); programs link it through xqall.
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-glib)
file(GLOB XQ_POPPLER_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/modules/data/document/XQPDF*.cpp")
if(XQ_POPPLER_SOURCES)
    set_source_files_properties(${XQ_POPPLER_SOURCES} DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTIES
        INCLUDE_DIRECTORIES "${POPPLER_INCLUDE_DIRS}" COMPILE_OPTIONS "${POPPLER_CFLAGS_OTHER}")
endif()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL
    xq_link_engine_dependency "$<LINK_ONLY:PkgConfig::POPPLER>")
# HTML of the rich-text component, read with libxml2's HTML parser: only the source that parses
# it sees libxml2's headers; programs link it through xqall.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
file(GLOB XQ_LIBXML2_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/native/components/basic/QNTRichTextHTML.cpp")
if(XQ_LIBXML2_SOURCES)
    set_source_files_properties(${XQ_LIBXML2_SOURCES} DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTIES
        INCLUDE_DIRECTORIES "${LIBXML2_INCLUDE_DIRS}" COMPILE_OPTIONS "${LIBXML2_CFLAGS_OTHER}")
endif()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL
    xq_link_engine_dependency "$<LINK_ONLY:PkgConfig::LIBXML2>")
# Image metadata read and written by the EXIF module (its headers are in the default include
# path); programs link it through xqall.
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL
    xq_link_engine_dependency "$<LINK_ONLY:PkgConfig::LIBEXIF>")
# Media: AMR-NB speech (opencore-amr) and playback, capture and recording on GStreamer
# (platform/media). GStreamer's headers are seen only by the sources of platform/media (and the
# suites that make media files, through their suite.cmake): no other compile line changes.
# opencore-amr's headers are in the default include path. Every program links both through xqall.
pkg_check_modules(MEDIA REQUIRED IMPORTED_TARGET
    opencore-amrnb gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0 gstreamer-audio-1.0 gstreamer-pbutils-1.0)
file(GLOB XQ_MEDIA_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/platform/media/*.cpp")
if(XQ_MEDIA_SOURCES)
    set_source_files_properties(${XQ_MEDIA_SOURCES} DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTIES
        INCLUDE_DIRECTORIES "${MEDIA_INCLUDE_DIRS}" COMPILE_OPTIONS "${MEDIA_CFLAGS_OTHER}")
endif()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL
    xq_link_engine_dependency "$<LINK_ONLY:PkgConfig::MEDIA>")
# Bar and QR codes in camera frames (platform/media/CodeReader.cpp, whose header names no zbar
# type): zbar's header is in the default include path; programs link it through xqall.
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL
    xq_link_engine_dependency "$<LINK_ONLY:PkgConfig::ZBAR>")
# QR codes that the suites of the code reader and the scanner make (tests only).
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# The headers alone, for the suites that call GStreamer themselves (they link it through xqall).
add_library(xq_media_headers INTERFACE)
target_include_directories(xq_media_headers SYSTEM INTERFACE ${MEDIA_INCLUDE_DIRS})
target_compile_options(xq_media_headers INTERFACE ${MEDIA_CFLAGS_OTHER})
