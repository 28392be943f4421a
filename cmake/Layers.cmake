# The source folders are layers, from the bottom up. A folder may include
# headers of its own and of the layers below it; an include of a layer above
# stops the build with the file, the line and the rule it breaks.
set(LUDRAVENIQUE_LAYERS core server reports kit printing windows program)

# The headers of LAYER alone: a folder of the build tree holding only the link
# LAYER -> src/LAYER, published by the INTERFACE target ludravenique_LAYER_headers
# together with what those headers need (the lower layers' headers, Qt). A
# target sees "LAYER/x.h" only for the layers it links, so an include of a
# layer it does not link is not found. A link rather than a copy: editors and
# diagnostics reach the one source file, and nothing needs refreshing.
function(ludravenique_layer_headers layer)
    set(_root "${PROJECT_BINARY_DIR}/layers/${layer}")
    file(MAKE_DIRECTORY "${_root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${layer}" "${_root}/${layer}" SYMBOLIC)
    add_library(ludravenique_${layer}_headers INTERFACE)
    target_include_directories(ludravenique_${layer}_headers INTERFACE "${_root}")
    target_link_libraries(ludravenique_${layer}_headers INTERFACE ${ARGN})
endfunction()

# Checks every source of TARGET, which lives in the layer folder LAYER.
function(ludravenique_layer target layer)
    list(FIND LUDRAVENIQUE_LAYERS ${layer} _own)
    if(_own LESS 0)
        message(FATAL_ERROR "${layer} is not a layer")
    endif()
    get_target_property(_sources ${target} SOURCES)
    set(_checked)
    foreach(_src IN LISTS _sources)
        # What the build makes (rcc's output; an absolute path from Qt 6.8 on) includes no layer.
        get_source_file_property(_generated "${_src}" GENERATED)
        if(_src MATCHES "\\.(cpp|h)$" AND NOT _generated)
            if(NOT IS_ABSOLUTE "${_src}")
                set(_src "${CMAKE_CURRENT_SOURCE_DIR}/${_src}")
            endif()
            list(APPEND _checked "${_src}")
        endif()
    endforeach()
    file(GLOB _headers "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    list(APPEND _checked ${_headers})
    list(REMOVE_DUPLICATES _checked)
    set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.layers")
    add_custom_command(OUTPUT "${_stamp}"
        COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} "-DLAYERS=${LUDRAVENIQUE_LAYERS}" "-DFILES=${_checked}"
                -DSTAMP=${_stamp} -P "${PROJECT_SOURCE_DIR}/cmake/checklayers.cmake"
        DEPENDS ${_checked} "${PROJECT_SOURCE_DIR}/cmake/checklayers.cmake"
        COMMENT "Checking the includes of ${layer}/ against the layers"
        VERBATIM)
    add_custom_target(${target}_layers DEPENDS "${_stamp}")
    add_dependencies(${target} ${target}_layers)
endfunction()
