# Runs the build's include check on one-line files of the kit: an include of a
# layer above in each spelling stops it, an include of its own layer or one
# below passes. Run by ctest: cmake -DCHECK=<checklayers.cmake> -DWORK=<folder> -P test_layers.cmake
set(_layers core reports kit printing windows program)
# Each case: the spelling, then whether the check lets it through.
set(_cases
    "\"windows/frmentrada.h\"|refused"
    "<windows/frmentrada.h>|refused"
    "\"../windows/frmentrada.h\"|refused"
    "\"core/../windows/frmentrada.h\"|refused"
    "<program/program.h>|refused"
    "\"kit/shell.h\"|passes"
    "<core/registro.h>|passes"
    "<QWidget>|passes"
    "<xcb/xcb.h>|passes")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(_wrong "")
set(_n 0)
foreach(_case IN LISTS _cases)
    string(REPLACE "|" ";" _case "${_case}")
    list(GET _case 0 _spelling)
    list(GET _case 1 _expected)
    math(EXPR _n "${_n} + 1")
    set(_file "${WORK}/case${_n}.cpp")
    file(WRITE "${_file}" "#include ${_spelling}\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DLAYER=kit "-DLAYERS=${_layers}" "-DFILES=${_file}" -P "${CHECK}"
                    RESULT_VARIABLE _status OUTPUT_QUIET ERROR_QUIET)
    if(_status EQUAL 0)
        set(_got passes)
    else()
        set(_got refused)
    endif()
    if(NOT _got STREQUAL _expected)
        string(APPEND _wrong "\n  #include ${_spelling} in kit/: ${_got}, expected ${_expected}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(_wrong)
    message(FATAL_ERROR "The include check is wrong:${_wrong}")
endif()
