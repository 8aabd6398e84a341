# Yoga (flexbox) is not packaged by Debian. Its C++ sources ship inside the npm package
# react-native; we take that package's tarball with `npm pack`, check it against the registry's
# published integrity hash and extract only ReactCommon/yoga/yoga.
#
# Script mode (`cmake -DXQ_CACHE_DIR=... -P FetchYoga.cmake`, run by `./xq setup`) only fills the
# download cache. Included from CMakeLists.txt it also extracts the sources into the build tree
# and defines the static library `yoga`. The tarball is kept in XQ_CACHE_DIR, outside the
# repository, so neither a second build nor a fresh clone downloads it again.

set(XQ_YOGA_PACKAGE "react-native")
set(XQ_YOGA_VERSION "0.76.9")
# Published integrity: sha512-+LRwecWmTDco7OweGsrECIqJu0iyrREd6CTCgC/uLLYipiHvk+MH9nd6drFtCw/6Blz6eoKTcH9YTTJusNtrWg==
set(XQ_YOGA_SHA512 "f8b47079c5a64c3728ecec1e1acac4088a89bb48b2ad111de824c2802fee2cb622a621ef93e307f6777a76b16d0b0ffa065cfa7a8293707f584d326eb0db6b5a")

if(NOT XQ_CACHE_DIR)
    if(DEFINED ENV{XDG_CACHE_HOME})
        set(XQ_CACHE_DIR "$ENV{XDG_CACHE_HOME}/xq")
    else()
        set(XQ_CACHE_DIR "$ENV{HOME}/.cache/xq")
    endif()
endif()

set(XQ_YOGA_TARBALL "${XQ_CACHE_DIR}/${XQ_YOGA_PACKAGE}-${XQ_YOGA_VERSION}.tgz")

function(xq_yoga_verify path result)
    file(SHA512 "${path}" actual)
    if(actual STREQUAL XQ_YOGA_SHA512)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

function(xq_yoga_download)
    if(EXISTS "${XQ_YOGA_TARBALL}")
        xq_yoga_verify("${XQ_YOGA_TARBALL}" ok)
        if(ok)
            return()
        endif()
        message(WARNING "Yoga: cached ${XQ_YOGA_TARBALL} fails its integrity check; fetching again")
        file(REMOVE "${XQ_YOGA_TARBALL}")
    endif()
    file(MAKE_DIRECTORY "${XQ_CACHE_DIR}/npm-pack")
    message(STATUS "Yoga: npm pack ${XQ_YOGA_PACKAGE}@${XQ_YOGA_VERSION}")
    execute_process(
        COMMAND npm pack "${XQ_YOGA_PACKAGE}@${XQ_YOGA_VERSION}" --silent
        WORKING_DIRECTORY "${XQ_CACHE_DIR}/npm-pack"
        RESULT_VARIABLE rc OUTPUT_VARIABLE packed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Yoga: npm pack failed (${rc})")
    endif()
    set(downloaded "${XQ_CACHE_DIR}/npm-pack/${packed}")
    xq_yoga_verify("${downloaded}" ok)
    if(NOT ok)
        file(REMOVE "${downloaded}")
        message(FATAL_ERROR "Yoga: ${packed} does not match the published integrity hash")
    endif()
    file(RENAME "${downloaded}" "${XQ_YOGA_TARBALL}")
endfunction()

xq_yoga_download()

if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()

set(XQ_YOGA_DIR "${CMAKE_BINARY_DIR}/_deps/yoga")
set(XQ_YOGA_STAMP "${XQ_YOGA_DIR}/.extracted-${XQ_YOGA_VERSION}")
if(NOT EXISTS "${XQ_YOGA_STAMP}")
    file(REMOVE_RECURSE "${XQ_YOGA_DIR}")
    file(MAKE_DIRECTORY "${XQ_YOGA_DIR}")
    execute_process(
        COMMAND tar -xzf "${XQ_YOGA_TARBALL}" -C "${XQ_YOGA_DIR}" --strip-components=3
                package/ReactCommon/yoga/yoga
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Yoga: extracting the sources failed (${rc})")
    endif()
    file(TOUCH "${XQ_YOGA_STAMP}")
endif()

file(GLOB_RECURSE XQ_YOGA_SOURCES "${XQ_YOGA_DIR}/yoga/*.cpp")
add_library(yoga STATIC ${XQ_YOGA_SOURCES})
target_include_directories(yoga SYSTEM PUBLIC "${XQ_YOGA_DIR}")
target_compile_features(yoga PUBLIC cxx_std_20)
set_target_properties(yoga PROPERTIES POSITION_INDEPENDENT_CODE ON)
