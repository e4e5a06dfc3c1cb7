# One target per layer of the module, each exposing only its own headers, so that an include
# against the direction of the layers does not build:
#
#   tarvex (the module: exports, entry point, CTarvexApp, resources)
#     -> tarvex_effect -> tarvex_ui -> tarvex_platform -> tarvex_callconv
#                      -> tarvex_dsp
#     tarvex_effect and tarvex_ui -> tarvex_abi (effect/abi.h alone) -> tarvex_callconv
#
# Every header is included by its path from the project root ("ui/dialog_plug.h"). A layer's
# consumers therefore do not get the project root on their include path but a folder of the
# build tree that holds links to the layer's own headers only: a platform/ file that names a
# ui/ header finds no such file, because tarvex_platform's include path has no ui/ in it.

# tarvex_expose_headers(TARGET SCOPE PATH...): PATHs (folders or single files, relative to the
# project root) become includable, by the same names, for TARGET (PRIVATE), its consumers
# (INTERFACE) or both (PUBLIC).
function(tarvex_expose_headers target scope)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# tarvex_check_module_includes(TARGET...): the include paths cannot stop a quoted include that
# climbs out of a folder ("../ui/settings_limits.h", "platform/../effect/abi.h"), so before any
# TARGET compiles, cmake/include_check.cmake reads every include of the module's folders and of
# the host's (host/: the reference host and the runner's folders, which keep the same rule over
# their own direction) and the build fails on any that walks (a "..", an absolute path, a
# backslash, an include by macro).
function(tarvex_check_module_includes)
  set(_patterns)
  foreach(folder effect dsp ui platform host)
    foreach(ext h cpp rc in)
      list(APPEND _patterns ${PROJECT_SOURCE_DIR}/${folder}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_patterns})
  list(SORT _files)
  list(JOIN _files "\n" _listing)
  set(_list ${CMAKE_BINARY_DIR}/layers/module_files.txt)
  file(CONFIGURE OUTPUT ${_list} CONTENT "${_listing}\n" @ONLY)
  set(_stamp ${CMAKE_BINARY_DIR}/layers/module_includes.checked)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DFILE_LIST=${_list} -DSTAMP=${_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    DEPENDS ${_files} ${_list} ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    COMMENT "Checking that every include of the module and the host names its header from the project root"
    VERBATIM)
  add_custom_target(tarvex_module_includes DEPENDS ${_stamp})
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      add_dependencies(${target} tarvex_module_includes)
    endif()
  endforeach()
endfunction()
