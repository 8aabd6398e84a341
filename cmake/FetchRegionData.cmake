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

include("${CMAKE_CURRENT_LIST_DIR}/NpmPackage.cmake")

set(XQ_REGIONS_TARBALL "${XQ_CACHE_DIR}/${XQ_REGIONS_TARBALL_NAME}-${XQ_REGIONS_VERSION}.tgz")

xq_npm_download("Region data" "${XQ_REGIONS_PACKAGE}" "${XQ_REGIONS_VERSION}" "${XQ_REGIONS_SHA512}"
                "${XQ_REGIONS_TARBALL}")

if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()

set(XQ_REGIONS_DIR "${CMAKE_BINARY_DIR}/_deps/area-data")
xq_npm_extract("Region data" "the data" "${XQ_REGIONS_TARBALL}" "${XQ_REGIONS_VERSION}" "${XQ_REGIONS_DIR}" 1
               package/dist/index.cjs package/LICENSE)
set(XQ_REGIONS_SOURCE "${XQ_REGIONS_DIR}/dist/index.cjs")
set(XQ_REGIONS_LICENSE "${XQ_REGIONS_DIR}/LICENSE")
