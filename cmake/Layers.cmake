# The layers of the code, enforced by the compiler. Each product library is compiled against a
# view of the source tree that holds only the folders it may include: its own and those below it.
# An include of a higher layer, of a subsystem beside it, or of the simulated bench then fails to
# build. Only the programs' composition roots (app/) see the simulated bench beside the product.
#
#   linkwright_layer(<target> SEES <folder>...)
function(linkwright_layer target)
  cmake_parse_arguments(ARG "" "" "SEES" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder IN LISTS ARG_SEES)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  # Public: a library's headers include what it sees, and so do the sources of its users.
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# The folders of the layers, lowest first; a subsystem sees the layers below it and itself.
set(LINKWRIGHT_BASE_LAYERS platform visa instrument)
set(LINKWRIGHT_RUNNER_LAYERS ${LINKWRIGHT_BASE_LAYERS} shell results)
