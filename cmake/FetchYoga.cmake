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

include("${CMAKE_CURRENT_LIST_DIR}/NpmPackage.cmake")

set(XQ_YOGA_TARBALL "${XQ_CACHE_DIR}/${XQ_YOGA_PACKAGE}-${XQ_YOGA_VERSION}.tgz")

xq_npm_download(Yoga "${XQ_YOGA_PACKAGE}" "${XQ_YOGA_VERSION}" "${XQ_YOGA_SHA512}" "${XQ_YOGA_TARBALL}")

if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()

set(XQ_YOGA_DIR "${CMAKE_BINARY_DIR}/_deps/yoga")
xq_npm_extract(Yoga "the sources" "${XQ_YOGA_TARBALL}" "${XQ_YOGA_VERSION}" "${XQ_YOGA_DIR}" 3
               package/ReactCommon/yoga/yoga)

file(GLOB_RECURSE XQ_YOGA_SOURCES "${XQ_YOGA_DIR}/yoga/*.cpp")
add_library(yoga STATIC ${XQ_YOGA_SOURCES})
target_include_directories(yoga SYSTEM PUBLIC "${XQ_YOGA_DIR}")
target_compile_features(yoga PUBLIC cxx_std_20)
set_target_properties(yoga PROPERTIES POSITION_INDEPENDENT_CODE ON)
