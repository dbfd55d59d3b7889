# svckit_generate_schema(<prefix> ROOT <dir> OUT <dir> [COMMENT <text>])
#
# One custom command per subsystem <ROOT>/sNN/fields.txt runs tools/msggen.py,
# which writes <OUT>/sNN/M_X.h, M_X.cpp and the unity source sNN_all.cpp
# (files are rewritten only when their content changes). Each subsystem
# compiles as one unity source, at -O1 outside Debug builds: generated code is
# straight-line calls, and with sibling calls, so an operation that only
# forwards to the frame is a jump. Sets in the caller's scope:
#   <prefix>_SUBSYSTEMS    the subsystem names, ascending
#   <prefix>_SOURCES       the unity sources and the stamps to add to a target
#   <prefix>_HEADERS       every generated class header
#   <prefix>_INCLUDE_DIRS  the directories of the generated headers
# Including this file also sets MSGGEN and finds Python3 in the current directory.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MSGGEN ${CMAKE_CURRENT_LIST_DIR}/../tools/msggen.py)
get_filename_component(MSGGEN ${MSGGEN} ABSOLUTE)

function(svckit_generate_schema prefix)
  cmake_parse_arguments(G "" "ROOT;OUT;COMMENT" "" ${ARGN})
  if(NOT G_COMMENT)
    set(G_COMMENT "Generating message classes of")
  endif()
  file(GLOB _files CONFIGURE_DEPENDS ${G_ROOT}/s[0-9][0-9]/fields.txt)
  # The class list decides the generated file names; re-read it when a file changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_files} ${MSGGEN})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${MSGGEN} --list ${G_ROOT}
    OUTPUT_VARIABLE _list RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "msggen.py --list ${G_ROOT} failed")
  endif()
  string(REPLACE "\n" ";" _list "${_list}")

  set(_subs)
  set(_sources)
  set(_headers)
  set(_dirs)
  foreach(_f ${_files})
    get_filename_component(_d ${_f} DIRECTORY)
    get_filename_component(_sub ${_d} NAME)
    list(APPEND _subs ${_sub})
    set(_out ${G_OUT}/${_sub})
    file(MAKE_DIRECTORY ${_out})
    set(_byproducts ${_out}/${_sub}_all.cpp)
    foreach(_e ${_list})
      if(_e MATCHES "^${_sub} (.+)$")
        list(APPEND _byproducts ${_out}/${CMAKE_MATCH_1}.h ${_out}/${CMAKE_MATCH_1}.cpp)
        list(APPEND _headers ${_out}/${CMAKE_MATCH_1}.h)
      endif()
    endforeach()
    add_custom_command(
      OUTPUT ${_out}/${_sub}.stamp
      BYPRODUCTS ${_byproducts}
      COMMAND ${Python3_EXECUTABLE} ${MSGGEN} --gen ${G_ROOT} --sub ${_sub} --out ${G_OUT}
      COMMAND ${CMAKE_COMMAND} -E touch ${_out}/${_sub}.stamp
      DEPENDS ${_f} ${MSGGEN}
      COMMENT "${G_COMMENT} ${_sub}"
      VERBATIM)
    list(APPEND _sources ${_out}/${_sub}_all.cpp ${_out}/${_sub}.stamp)
    list(APPEND _dirs ${_out})
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
      set_source_files_properties(${_out}/${_sub}_all.cpp PROPERTIES COMPILE_OPTIONS "-O1;-foptimize-sibling-calls")
    endif()
  endforeach()

  set(${prefix}_SUBSYSTEMS ${_subs} PARENT_SCOPE)
  set(${prefix}_SOURCES ${_sources} PARENT_SCOPE)
  set(${prefix}_HEADERS ${_headers} PARENT_SCOPE)
  set(${prefix}_INCLUDE_DIRS ${_dirs} PARENT_SCOPE)
endfunction()
