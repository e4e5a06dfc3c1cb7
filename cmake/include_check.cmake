# The include rule the layers' include paths cannot hold alone (cmake/layers.cmake). A quoted
# include is looked up beside the including file first, and a path from a layer's include folder
# may climb out of it again, so "../ui/settings_limits.h" or "platform/../effect/abi.h" would
# reach a header of any layer. Every include of the module therefore names its header from the
# project root, plainly: no "..", no absolute path, no backslash, no include by macro.
#
# Script mode, run by the build before any layer compiles and by the tests on their probes:
#   cmake -DFILES=<file;...> | -DFILE_LIST=<file holding one path a line>
#         [-DSTAMP=<file touched on success>] -P cmake/include_check.cmake
# Fails with one line per offending include ("<file>:<line>: ...").
if(NOT CMAKE_SCRIPT_MODE_FILE)
  message(FATAL_ERROR "include_check.cmake runs in script mode (cmake -P)")
endif()

set(_files ${FILES})
if(FILE_LIST)
  file(STRINGS "${FILE_LIST}" _listed)
  list(APPEND _files ${_listed})
endif()
if(NOT _files)
  message(FATAL_ERROR "include check: no files given")
endif()

set(_faults)
foreach(_file IN LISTS _files)
  if(NOT EXISTS "${_file}")
    list(APPEND _faults "${_file}: no such file")
    continue()
  endif()
  file(READ "${_file}" _text)
  # One list entry a line: the text's own semicolons, brackets and backslashes must not split or
  # join lines.
  string(REPLACE "\\" "@backslash@" _text "${_text}")
  string(REPLACE ";" "@semicolon@" _text "${_text}")
  string(REPLACE "[" "@open@" _text "${_text}")
  string(REPLACE "]" "@close@" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")
  set(_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _number "${_number} + 1")
    if(NOT _line MATCHES "^[ \t]*#[ \t]*include")
      continue()
    endif()
    if(NOT _line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
      list(APPEND _faults "${_file}:${_number}: an include by macro, which this check cannot read")
      continue()
    endif()
    set(_path "${CMAKE_MATCH_2}")
    string(REPLACE "@backslash@" "\\" _shown "${_path}")
    if(_path MATCHES "\\.\\." OR _path MATCHES "^/" OR _path MATCHES "@backslash@" OR _path MATCHES "^[A-Za-z]:")
      list(APPEND _faults "${_file}:${_number}: \"${_shown}\" walks around the layers' include paths (name the header from the project root)")
    endif()
  endforeach()
endforeach()

if(_faults)
  # One plain line each (an error message would be wrapped), then the failure.
  foreach(_fault IN LISTS _faults)
    message(NOTICE "${_fault}")
  endforeach()
  list(LENGTH _faults _count)
  message(FATAL_ERROR "include check: ${_count} include(s) of the module break the layers' rule")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
