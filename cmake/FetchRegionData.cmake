# The region picker's list ("city.json": China's provinces, cities and districts with their
# six-digit administrative codes) is made at build time from the npm package @vant/area-data
# (MIT licence, kept up to date with the official division codes by the Vant project). We take the
# package's tarball with `npm pack`, check it against the registry's published integrity hash and
# extract only its data module and licence; resources/native/make_city.py turns the data into the
# picker's format (resources/native/city.cmake).
#
# Script mode (`cmake -DXQ_CACHE_DIR=... -P FetchRegionData.cmake`, run by `./xq setup`) only fills
# the download cache. Included (by resources/native/city.cmake) it also extracts the files into
# the build tree (XQ_REGIONS_SOURCE, XQ_REGIONS_LICENSE). The tarball is kept in XQ_CACHE_DIR,
# outside the repository, like Yoga's (cmake/FetchYoga.cmake).

set(XQ_REGIONS_PACKAGE "@vant/area-data")
set(XQ_REGIONS_VERSION "2.1.0")
# The name npm pack gives the tarball of the scoped package.
set(XQ_REGIONS_TARBALL_NAME "vant-area-data")
# Published integrity: sha512-wx9PrUX7wSUJiFcz8UrcvZfTjV6sTc+7SHcbjGQQzEcv5y+EwOo5uV4ZKdfrR5Hzcw4MA08LQdvXPSEb4nWbug==
set(XQ_REGIONS_SHA512 "c31f4fad45fbc12509885733f14adcbd97d38d5eac4dcfbb48771b8c6410cc472fe72f84c0ea39b95e1929d7eb4791f3730e0c034f0b41dbd73d211be2759bba")

if(NOT XQ_CACHE_DIR)
    if(DEFINED ENV{XDG_CACHE_HOME})
        set(XQ_CACHE_DIR "$ENV{XDG_CACHE_HOME}/xq")
    else()
        set(XQ_CACHE_DIR "$ENV{HOME}/.cache/xq")
    endif()
endif()

set(XQ_REGIONS_TARBALL "${XQ_CACHE_DIR}/${XQ_REGIONS_TARBALL_NAME}-${XQ_REGIONS_VERSION}.tgz")

function(xq_regions_verify path result)
    file(SHA512 "${path}" actual)
    if(actual STREQUAL XQ_REGIONS_SHA512)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

function(xq_regions_download)
    if(EXISTS "${XQ_REGIONS_TARBALL}")
        xq_regions_verify("${XQ_REGIONS_TARBALL}" ok)
        if(ok)
            return()
        endif()
        message(WARNING "Region data: cached ${XQ_REGIONS_TARBALL} fails its integrity check; fetching again")
        file(REMOVE "${XQ_REGIONS_TARBALL}")
    endif()
    file(MAKE_DIRECTORY "${XQ_CACHE_DIR}/npm-pack")
    message(STATUS "Region data: npm pack ${XQ_REGIONS_PACKAGE}@${XQ_REGIONS_VERSION}")
    execute_process(
        COMMAND npm pack "${XQ_REGIONS_PACKAGE}@${XQ_REGIONS_VERSION}" --silent
        WORKING_DIRECTORY "${XQ_CACHE_DIR}/npm-pack"
        RESULT_VARIABLE rc OUTPUT_VARIABLE packed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Region data: npm pack failed (${rc})")
    endif()
    set(downloaded "${XQ_CACHE_DIR}/npm-pack/${packed}")
    xq_regions_verify("${downloaded}" ok)
    if(NOT ok)
        file(REMOVE "${downloaded}")
        message(FATAL_ERROR "Region data: ${packed} does not match the published integrity hash")
    endif()
    file(RENAME "${downloaded}" "${XQ_REGIONS_TARBALL}")
endfunction()

xq_regions_download()

if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()

set(XQ_REGIONS_DIR "${CMAKE_BINARY_DIR}/_deps/area-data")
# Extracted with the time of extraction (tar -m), so that a new version's data is newer than the
# list made from the old one and the list is made again.
set(XQ_REGIONS_STAMP "${XQ_REGIONS_DIR}/.sources-${XQ_REGIONS_VERSION}")
if(NOT EXISTS "${XQ_REGIONS_STAMP}")
    file(REMOVE_RECURSE "${XQ_REGIONS_DIR}")
    file(MAKE_DIRECTORY "${XQ_REGIONS_DIR}")
    execute_process(
        COMMAND tar -xzmf "${XQ_REGIONS_TARBALL}" -C "${XQ_REGIONS_DIR}" --strip-components=1
                package/dist/index.cjs package/LICENSE
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Region data: extracting the data failed (${rc})")
    endif()
    file(TOUCH "${XQ_REGIONS_STAMP}")
endif()
set(XQ_REGIONS_SOURCE "${XQ_REGIONS_DIR}/dist/index.cjs")
set(XQ_REGIONS_LICENSE "${XQ_REGIONS_DIR}/LICENSE")
