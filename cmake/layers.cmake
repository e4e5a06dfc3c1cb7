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
