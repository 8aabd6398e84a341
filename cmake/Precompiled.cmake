# Precompiled headers: the heavy outside headers nearly every file of ours pulls in (the JSON
# value type, the standard containers, GoogleTest in the suites) are parsed once per target
# instead of once per file. Only outside headers go in, so a change to our own never rebuilds them.
option(XQ_PCH "Precompile the common outside headers" ON)

set(XQ_PCH_HEADERS
    <nlohmann/json.hpp> <functional> <map> <memory> <optional> <string> <string_view> <vector>)

# One header is made per kind (the layers' by the first layer, the suites' by the first suite)
# and reused by every other target of the kind: they share their flags (libraries are compiled
# position-independent, executables not, so the two kinds cannot share one).
function(xq_precompile target)
    cmake_parse_arguments(arg "TESTS" "" "" ${ARGN})
    if(NOT XQ_PCH OR XQ_FUZZ)
        return()
    endif()
    if(arg_TESTS)
        set(kind XQ_PCH_TESTS_OWNER)
        set(headers ${XQ_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    else()
        set(kind XQ_PCH_LAYERS_OWNER)
        set(headers ${XQ_PCH_HEADERS})
    endif()
    get_property(owner GLOBAL PROPERTY ${kind})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${headers})
        set_property(GLOBAL PROPERTY ${kind} ${target})
    endif()
endfunction()
