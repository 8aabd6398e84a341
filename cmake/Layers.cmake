# The build enforces the direction of the layers: every folder is one static library whose
# sources see only the headers of the folders below it. Each library gets an include root of its
# own in the build tree, holding links to just those folders, and never the source tree itself:
# an include that points up a layer (or up a folder within the engine) does not compile.
#
# Libraries do not link each other: they are linked all together and whole (into the engine's
# shared library in a debug build, else into each program through xqall), so that classes that
# register themselves from static initialisers are never dropped by the linker.

# The engine's folders, in the order of what may include what (each only those before it).
set(XQ_ENGINE_FOLDERS foundation public Libs runtime widget network bridge windows elements operations app)

set(XQ_LAYER_LIBRARIES "" CACHE INTERNAL "")

# A library of the .cpp files of `folder` (directly in it, or below it with RECURSE) whose include
# root links the source paths `visible` (relative to the source tree, e.g. platform, XQEngine/widget).
function(xq_add_folder_library name folder)
    cmake_parse_arguments(arg "RECURSE" "" "VISIBLE" ${ARGN})
    if(arg_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    else()
        file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    endif()
    if(NOT sources)
        # A folder with no sources yet still exists (an empty stub), so that code added later is
        # picked up by the re-glob.
        set(stub "${CMAKE_BINARY_DIR}/generated/${name}_empty.cpp")
        file(WRITE "${stub}" "// ${folder}/ holds no sources yet.\n")
        set(sources "${stub}")
    endif()
    set(root "${CMAKE_BINARY_DIR}/layers/${name}")
    file(REMOVE_RECURSE "${root}")
    foreach(path ${arg_VISIBLE} ${folder})
        if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${path}")
            continue()
        endif()
        get_filename_component(parent "${root}/${path}" DIRECTORY)
        file(MAKE_DIRECTORY "${parent}")
        file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${path}" "${root}/${path}" SYMBOLIC)
    endforeach()
    xq_unity_sources(sources ${name} ${sources})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PRIVATE "${root}")
    target_link_libraries(${name} PRIVATE xqdeps)
    xq_warnings(${name})
    xq_precompile(${name})
    set(XQ_LAYER_LIBRARIES ${XQ_LAYER_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

function(xq_add_layers)
    xq_add_folder_library(xqplatform platform RECURSE)
    set(visible platform)
    foreach(folder ${XQ_ENGINE_FOLDERS})
        if(EXISTS "${CMAKE_SOURCE_DIR}/XQEngine/${folder}")
            xq_add_folder_library(xqengine_${folder} XQEngine/${folder} VISIBLE ${visible})
        endif()
        list(APPEND visible XQEngine/${folder})
    endforeach()
    xq_add_folder_library(xqnative native RECURSE VISIBLE platform XQEngine)
    xq_add_folder_library(xqmodules modules RECURSE VISIBLE platform XQEngine native)
endfunction()
