# Warnings are on for our own code and must stay at zero: they are errors in normal builds.
# Third-party headers come in as system includes and are not checked.
function(xq_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
        -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wshadow=local)
        # In a batch (cmake/Unity.cmake) a source is no longer the file being compiled, and GCC
        # takes its file-local types for a header's: the warning is meant for headers only.
        if(XQ_UNITY)
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
        # GCC 12's flow-based checks misfire inside libstdc++ and GoogleTest once inlining is on
        # (-O2/-O3); they are known false positives there, so optimised builds leave them out.
        target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict
            -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds -Wno-dangling-pointer -Wno-maybe-uninitialized>)
    endif()
    if(NOT XQ_FUZZ)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(XQ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "XQ_FUZZ needs clang (CXX=clang++)")
    endif()
    # Instrument everything we compile; the fuzz executables add the fuzzer's own main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
