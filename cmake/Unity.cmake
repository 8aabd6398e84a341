# Batched sources: the .cpp files of one folder are compiled a few at a time, each batch one
# translation unit that includes them. Most of a file's compile time goes to instantiating and
# emitting the same templates (the JSON value type, the standard containers, GoogleTest) that
# its neighbours instantiate again; a batch does that once. A cold build of a folder of the
# engine took a fifth of the CPU time, a suite's test files two fifths.
#
# The batch files live in the build tree and include the sources by their path from the source
# root (found through the include roots), so that their text is the same in every clone and
# ccache serves one clone's batches to another. A source that cannot share a translation unit is
# named in XQ_UNITY_ALONE (its path from the source root) and compiled on its own; the sources of
# one batch share their file-local names, so two helpers of the same name in one folder are one
# helper too many.
option(XQ_UNITY "Compile each folder's sources in batches" ON)
set(XQ_UNITY_BATCH_SIZE 12 CACHE STRING "Sources of one folder compiled together at most")

set(XQ_UNITY_ALONE "")

# Sets `out` to the sources to compile for `target` in place of the given absolute paths.
function(xq_unity_sources out target)
    if(NOT XQ_UNITY OR XQ_FUZZ)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(result "")
    set(folders "")
    foreach(source ${ARGN})
        file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
        if(relative MATCHES "^\\.\\./" OR NOT relative MATCHES "\\.cpp$" OR relative IN_LIST XQ_UNITY_ALONE)
            list(APPEND result "${source}")
            continue()
        endif()
        get_filename_component(folder "${relative}" DIRECTORY)
        # Sources with include folders or options of their own batch with their like only.
        get_source_file_property(includes "${source}" INCLUDE_DIRECTORIES)
        get_source_file_property(options "${source}" COMPILE_OPTIONS)
        set(extra "")
        if(includes OR options)
            string(MD5 extra "${includes}|${options}")
            string(SUBSTRING "${extra}" 0 8 extra)
            set(extra "_${extra}")
        endif()
        string(MAKE_C_IDENTIFIER "${folder}${extra}" key)
        if(NOT key IN_LIST folders)
            list(APPEND folders ${key})
            set(files_${key} "")
            set(includes_${key} "${includes}")
            set(options_${key} "${options}")
        endif()
        list(APPEND files_${key} "${relative}")
    endforeach()
    foreach(key ${folders})
        list(SORT files_${key})
        list(LENGTH files_${key} count)
        if(count EQUAL 1)
            list(GET files_${key} 0 only)
            list(APPEND result "${CMAKE_SOURCE_DIR}/${only}")
            continue()
        endif()
        # As many batches as the size asks, the files spread evenly over them.
        math(EXPR batches "(${count} + ${XQ_UNITY_BATCH_SIZE} - 1) / ${XQ_UNITY_BATCH_SIZE}")
        math(EXPR last "${batches} - 1")
        foreach(batch RANGE ${last})
            math(EXPR first "${batch} * ${count} / ${batches}")
            math(EXPR end "(${batch} + 1) * ${count} / ${batches} - 1")
            set(content "// Made by the build (cmake/Unity.cmake): these sources compile as one.\n")
            foreach(index RANGE ${first} ${end})
                list(GET files_${key} ${index} file)
                string(APPEND content "#include \"${file}\"\n")
            endforeach()
            set(batch_file "${CMAKE_BINARY_DIR}/unity/${target}/${key}_${batch}.cpp")
            # Written only when its text changes, so that a new configure rebuilds nothing.
            file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${content}" @ONLY)
            if(includes_${key})
                set_source_files_properties("${batch_file}" PROPERTIES INCLUDE_DIRECTORIES "${includes_${key}}")
            endif()
            if(options_${key})
                set_source_files_properties("${batch_file}" PROPERTIES COMPILE_OPTIONS "${options_${key}}")
            endif()
            list(APPEND result "${batch_file}")
        endforeach()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()
