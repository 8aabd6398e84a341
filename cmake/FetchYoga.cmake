# Yoga (flexbox) is not packaged by Debian. Its C++ sources ship inside the npm package
# react-native; we take that package's tarball with `npm pack`, check it against the registry's
# published integrity hash and extract only ReactCommon/yoga/yoga.
#
# Script mode (`cmake -DXQ_CACHE_DIR=... -P FetchYoga.cmake`, run by `./xq setup`) only fills the
# download cache. Included from CMakeLists.txt it also extracts the sources into the build tree
# and defines the static library `yoga`. The tarball is kept in XQ_CACHE_DIR, outside the
# repository, so neither a second build nor a fresh clone downloads it again.

set(XQ_YOGA_PACKAGE "react-native")
set(XQ_YOGA_VERSION "0.89.0")
# Published integrity: sha512-UoE1leIocT4lQwM7gej2oQm0N9gAjr83vgPuVtMXo7b2fmFiIPO5fiGPn9qIED5LgydhhD7uqAYsrq3oEIcPAw==
set(XQ_YOGA_SHA512 "52813595e228713e2543033b81e8f6a109b437d8008ebf37be03ee56d317a3b6f67e616220f3b97e218f9fda88103e4b832761843eeea8062caeade810870f03")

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
# The sources are extracted with the time of extraction (tar -m), not the tarball's own times
# (npm's are all of 1985): otherwise a new version's headers would look older than the objects
# built with the old ones, and nothing that includes them would be built again.
set(XQ_YOGA_STAMP "${XQ_YOGA_DIR}/.sources-${XQ_YOGA_VERSION}")
if(NOT EXISTS "${XQ_YOGA_STAMP}")
    file(REMOVE_RECURSE "${XQ_YOGA_DIR}")
    file(MAKE_DIRECTORY "${XQ_YOGA_DIR}")
    execute_process(
        COMMAND tar -xzmf "${XQ_YOGA_TARBALL}" -C "${XQ_YOGA_DIR}" --strip-components=3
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
