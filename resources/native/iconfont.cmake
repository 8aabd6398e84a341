# The native page engine's icon font: made at build time by make_iconfont.py (fontTools of
# Debian's python3-fonttools, so Debian's own interpreter) into the engine bundle's "native"
# folder. Included where XQ_NATIVE_ENGINE_DIR and the list xq_engine_scripts are defined.
find_program(XQ_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(xq_iconfont_script "${CMAKE_SOURCE_DIR}/resources/native/make_iconfont.py")
add_custom_command(OUTPUT "${XQ_NATIVE_ENGINE_DIR}/iconfont.ttf"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${XQ_NATIVE_ENGINE_DIR}"
    COMMAND "${XQ_SYSTEM_PYTHON3}" "${xq_iconfont_script}" "${XQ_NATIVE_ENGINE_DIR}/iconfont.ttf"
    DEPENDS "${xq_iconfont_script}"
    COMMENT "Building the icon font for the engine bundle"
    VERBATIM)
list(APPEND xq_engine_scripts "${XQ_NATIVE_ENGINE_DIR}/iconfont.ttf")
