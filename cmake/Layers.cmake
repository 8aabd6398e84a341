# A layer is one static library made of every .cpp under its folder. A layer with no sources yet
# still exists (an empty stub), so that code added later is picked up by the re-glob.
function(xq_add_layer name folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    if(NOT sources)
        set(stub "${CMAKE_BINARY_DIR}/generated/${name}_empty.cpp")
        file(WRITE "${stub}" "// ${folder}/ holds no sources yet.\n")
        set(sources "${stub}")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    xq_warnings(${name})
endfunction()
