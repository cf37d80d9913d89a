# Puts the delivered runtime files into a program folder without undoing what the engineer changed
# there. A manifest in the build tree remembers the content hash of each file as delivered last; a
# file is copied only where the program folder lacks it or still holds what was delivered last. A
# file the engineer changed is kept: when the delivered one has changed too, the new one goes beside
# it as <name>.delivered and the configure says so, once. A file with no manifest entry that
# differs from the delivered one (a program folder filled before the manifest existed) counts as the
# engineer's.
#
# Configure time: include() this file and call
#   linkwright_deliver_runtime_files(<delivered folder> <program folder> <manifest> <relative paths>...)
# By hand, or from a test, the same step runs as a script:
#   cmake -DSOURCE_DIR=<delivered folder> -DPROGRAM_DIR=<program folder> -DMANIFEST=<manifest>
#         "-DFILES=<relative paths, ;-separated>" -P DeliverRuntimeFiles.cmake

# Each line of the manifest is "<SHA-256>  <relative path>", as sha256sum writes it.
function(_linkwright_read_delivery_manifest manifest)
  if(NOT EXISTS ${manifest})
    return()
  endif()
  file(STRINGS ${manifest} lines)
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" 0 64 hash)
    string(SUBSTRING "${line}" 66 -1 name)
    set(delivered_last_${name} ${hash} PARENT_SCOPE)
  endforeach()
endfunction()

function(linkwright_deliver_runtime_files source_dir program_dir manifest)
  _linkwright_read_delivery_manifest(${manifest})
  set(manifest_text "")
  foreach(name IN LISTS ARGN)
    set(delivered ${source_dir}/${name})
    set(target ${program_dir}/${name})
    file(SHA256 ${delivered} delivered_hash)
    string(APPEND manifest_text "${delivered_hash}  ${name}\n")
    if(EXISTS ${target})
      file(SHA256 ${target} target_hash)
      if(target_hash STREQUAL delivered_hash)
        continue()
      endif()
      if(NOT target_hash STREQUAL "${delivered_last_${name}}")
        if(NOT delivered_hash STREQUAL "${delivered_last_${name}}")
          file(COPY_FILE ${delivered} ${target}.delivered)
          message(WARNING "${target} was changed in the program folder, so it is kept; the delivered "
                          "${name} has changed since, and its new version is ${target}.delivered")
        endif()
        continue()
      endif()
    endif()
    cmake_path(GET target PARENT_PATH folder)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${delivered} ${target})
  endforeach()
  file(WRITE ${manifest} "${manifest_text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  linkwright_deliver_runtime_files(${SOURCE_DIR} ${PROGRAM_DIR} ${MANIFEST} ${FILES})
endif()
