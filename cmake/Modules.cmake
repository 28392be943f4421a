# A module: a Qt plugin loaded on first use (core/module.h), built into the
# build folder where the tests find it and installed where the program looks.
# It links the headers of the layers it uses but none of their libraries: what
# it calls of the core and the kit it takes from the program that loads it
# (every program exports them, see CMAKE_ENABLE_EXPORTS), so that there is one
# copy of them in a process. Its metadata names the version of this build.
configure_file("${CMAKE_CURRENT_LIST_DIR}/module.json.in" "${PROJECT_BINARY_DIR}/modules/module.json" @ONLY)

function(ludravenique_add_module name layer)
    cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
    add_library(ludravenique_${name} MODULE ${M_SOURCES})
    target_link_libraries(ludravenique_${name} PRIVATE ${M_LIBS} ludravenique_common)
    # Where moc finds the metadata file named by Q_PLUGIN_METADATA.
    target_include_directories(ludravenique_${name} PRIVATE "${PROJECT_BINARY_DIR}/modules")
    set_target_properties(ludravenique_${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    ludravenique_layer(ludravenique_${name} ${layer})
    install(TARGETS ludravenique_${name} LIBRARY DESTINATION ${LUDRAVENIQUE_MODULE_INSTALL_DIR})
endfunction()
