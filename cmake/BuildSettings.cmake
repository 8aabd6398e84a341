# Build settings: the values that packaging writes into the program (answered by XQPrivacy). They
# are set in one file, checked here for their forms, and compiled in through a generated header.
set(XQ_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${XQ_GENERATED_DIR}")

set(XQ_BUILD_SETTINGS_FILE "${CMAKE_SOURCE_DIR}/settings/build-settings.cmake"
    CACHE FILEPATH "The file that sets the packaged build values")
include("${XQ_BUILD_SETTINGS_FILE}")
# Optional settings: a settings file that does not set them leaves the feature off.
if(NOT DEFINED XQ_MSM_COMMAND_KEY)
    set(XQ_MSM_COMMAND_KEY "")
endif()

function(xq_setting_error name message)
    message(FATAL_ERROR "Build setting ${name} (${XQ_BUILD_SETTINGS_FILE}): ${message}")
endfunction()

# Every text setting is pasted into a C++ string literal.
set(xq_text_settings
    XQ_NATIVE_SDK_MARKER XQ_WEB_APP_MARKER XQ_SECURITY_MARKER XQ_QUILLET_MARKER
    XQ_WIDGET_ID XQ_WIDGET_KEY XQ_QUILLET_APP_ID XQ_QUILLET_APP_KEY XQ_QUILLET_VERSION
    XQ_FRAMEWORK_KEY XQ_CLOUD_DATA_KEY XQ_CLOUD_DATA_IV XQ_HTTPS_CERT_PWD
    XQ_KEY_PIECE_1 XQ_KEY_PIECE_2 XQ_KEY_PIECE_3 XQ_KEY_PIECE_4
    XQ_REPORT_BASE_URL XQ_STATISTICS_BASE_URL
    XQ_SERVICE_BASE_URL_3 XQ_SERVICE_BASE_URL_4 XQ_SERVICE_BASE_URL_5 XQ_SERVICE_BASE_URL_6 XQ_SERVICE_BASE_URL_7
    XQ_PUBLIC_DOMAIN_NAME_1 XQ_PUBLIC_DOMAIN_NAME_2 XQ_MSM_COMMAND_KEY)
foreach(name ${xq_text_settings})
    if(NOT DEFINED ${name})
        xq_setting_error(${name} "not set")
    endif()
    if("${${name}}" MATCHES "[\"\\\\\n]" OR "${${name}}" MATCHES ";")
        xq_setting_error(${name} "may not hold quotation marks, backslashes, semicolons or line breaks")
    endif()
endforeach()

function(xq_setting_form name regex description)
    if(NOT "${${name}}" MATCHES "${regex}")
        xq_setting_error(${name} "must be ${description}")
    endif()
endfunction()
xq_setting_form(XQ_WIDGET_ID "^A[0-9]+$" "the letter A followed by digits")
xq_setting_form(XQ_QUILLET_APP_ID "^A[0-9]+$" "the letter A followed by digits")
xq_setting_form(XQ_WIDGET_KEY "^[A-Za-z0-9+/]+$" "Base64 text without padding")
string(LENGTH "${XQ_WIDGET_KEY}" xq_length)
if(NOT xq_length EQUAL 48)
    xq_setting_error(XQ_WIDGET_KEY "must be 48 characters")
endif()
set(xq_hex "[0-9A-Fa-f]")
xq_setting_form(XQ_QUILLET_APP_KEY
    "^${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}-${xq_hex}${xq_hex}${xq_hex}${xq_hex}-${xq_hex}${xq_hex}${xq_hex}${xq_hex}-${xq_hex}${xq_hex}${xq_hex}${xq_hex}-${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}$"
    "a UUID (8-4-4-4-12 hexadecimal digits)")
foreach(piece 1 2 3 4)
    xq_setting_form(XQ_KEY_PIECE_${piece} "^${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}${xq_hex}$"
        "8 hexadecimal digits")
endforeach()
foreach(pair "XQ_FRAMEWORK_KEY;20" "XQ_CLOUD_DATA_KEY;16" "XQ_CLOUD_DATA_IV;16")
    list(GET pair 0 name)
    list(GET pair 1 wanted)
    string(LENGTH "${${name}}" xq_length)
    if(NOT xq_length EQUAL wanted)
        xq_setting_error(${name} "must be ${wanted} characters")
    endif()
endforeach()

string(LENGTH "${XQ_MSM_COMMAND_KEY}" xq_length)
if(xq_length GREATER 0 AND xq_length LESS 16)
    xq_setting_error(XQ_MSM_COMMAND_KEY "must be empty (no enterprise service) or at least 16 characters")
endif()

# Position and offset tables: indexes into the 32-character joined key pieces.
function(xq_index_table name count output)
    list(LENGTH ${name} xq_count)
    if(NOT xq_count EQUAL count)
        xq_setting_error(${name} "must list ${count} positions")
    endif()
    foreach(index ${${name}})
        if(NOT index MATCHES "^[0-9]+$" OR index GREATER 31)
            xq_setting_error(${name} "positions are 0 to 31")
        endif()
    endforeach()
    string(REPLACE ";" ", " joined "${${name}}")
    set(${output} "${joined}" PARENT_SCOPE)
endfunction()
xq_index_table(XQ_APP_KEY_SECRET_POSITIONS 8 XQ_APP_KEY_SECRET_POSITIONS_LIST)
xq_index_table(XQ_HTTPS_CERT_PWD_SECRET_POSITIONS 16 XQ_HTTPS_CERT_PWD_SECRET_POSITIONS_LIST)
list(LENGTH XQ_VALIDATOR_OFFSETS XQ_VALIDATOR_OFFSET_COUNT)
xq_index_table(XQ_VALIDATOR_OFFSETS ${XQ_VALIDATOR_OFFSET_COUNT} XQ_VALIDATOR_OFFSETS_LIST)
if(XQ_VALIDATOR_OFFSET_COUNT EQUAL 0)
    xq_setting_error(XQ_VALIDATOR_OFFSETS "must list at least one offset")
endif()

configure_file("${CMAKE_SOURCE_DIR}/XQEngine/foundation/XQBuildSettings.h.in" "${XQ_GENERATED_DIR}/XQBuildSettings.h" @ONLY)
