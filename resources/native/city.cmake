# The region picker's list, city.json: made at build time by make_city.py (Debian's own
# interpreter) from the data package that cmake/FetchRegionData.cmake fetches, into the engine
# bundle's "native" folder, with the package's licence beside it. Included where
# XQ_NATIVE_ENGINE_DIR and the list xq_engine_scripts are defined.
include("${CMAKE_SOURCE_DIR}/cmake/FetchRegionData.cmake")
find_program(XQ_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(xq_city_script "${CMAKE_SOURCE_DIR}/resources/native/make_city.py")
add_custom_command(OUTPUT "${XQ_NATIVE_ENGINE_DIR}/city.json"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${XQ_NATIVE_ENGINE_DIR}"
    COMMAND "${XQ_SYSTEM_PYTHON3}" "${xq_city_script}" "${XQ_REGIONS_SOURCE}" "${XQ_NATIVE_ENGINE_DIR}/city.json"
    DEPENDS "${xq_city_script}" "${XQ_REGIONS_SOURCE}"
    COMMENT "Building the region list for the engine bundle"
    VERBATIM)
add_custom_command(OUTPUT "${XQ_NATIVE_ENGINE_DIR}/city-LICENSE.txt"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${XQ_NATIVE_ENGINE_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${XQ_REGIONS_LICENSE}" "${XQ_NATIVE_ENGINE_DIR}/city-LICENSE.txt"
    DEPENDS "${XQ_REGIONS_LICENSE}"
    VERBATIM)
list(APPEND xq_engine_scripts "${XQ_NATIVE_ENGINE_DIR}/city.json" "${XQ_NATIVE_ENGINE_DIR}/city-LICENSE.txt")
