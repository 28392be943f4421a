# Runs the build's include check on one-line files of the kit: an include of a
# layer above in each spelling stops it, an include of its own layer or one
# below passes. Then on small folders of the kit: includes inside it that go
# round (straight back, or round three pieces) stop it, a chain does not. Run by ctest: cmake -DCHECK=<checklayers.cmake> -DWORK=<folder> -P test_layers.cmake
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
# Each folder: its files as name=include,… (the include names a kit header), then the outcome.
set(_folders
    "a.cpp=b.h,b.h=a.h|refused"
    "a.h=b.h,b.cpp=a.h|refused"
    "a.cpp=b.h,b.cpp=c.h,c.cpp=a.h|refused"
    "a.cpp=b.h,b.cpp=c.h,d.cpp=a.h|passes"
    "a.cpp=a.h,a.h=b.h,b.cpp=b.h|passes")
foreach(_case IN LISTS _folders)
    string(REPLACE "|" ";" _case "${_case}")
    list(GET _case 0 _spec)
    list(GET _case 1 _expected)
    math(EXPR _n "${_n} + 1")
    set(_dir "${WORK}/folder${_n}")
    file(MAKE_DIRECTORY "${_dir}")
    string(REPLACE "," ";" _spec "${_spec}")
    set(_files "")
    foreach(_one IN LISTS _spec)
        string(REPLACE "=" ";" _one "${_one}")
        list(GET _one 0 _name)
        list(GET _one 1 _header)
        file(APPEND "${_dir}/${_name}" "#include \"kit/${_header}\"\n")
        list(APPEND _files "${_dir}/${_name}")
    endforeach()
    list(REMOVE_DUPLICATES _files)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DLAYER=kit "-DLAYERS=${_layers}" "-DFILES=${_files}" -P "${CHECK}"
                    RESULT_VARIABLE _status OUTPUT_QUIET ERROR_QUIET)
    if(_status EQUAL 0)
        set(_got passes)
    else()
        set(_got refused)
    endif()
    if(NOT _got STREQUAL _expected)
        string(APPEND _wrong "\n  kit/ holding ${_spec}: ${_got}, expected ${_expected}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(_wrong)
    message(FATAL_ERROR "The include check is wrong:${_wrong}")
endif()
