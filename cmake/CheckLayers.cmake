# cmake -D SOURCE_DIR=<tree> -D TABLE=<file> -D LAYERS=<name,name,...> -P CheckLayers.cmake
#
# Fails when a file of a library includes a header of a library in a higher layer. Each
# line of TABLE is "library|rank|folder|stems": the library of that layer rank holds the
# files of the folder with those names (comma-separated, any extension), or, for "*",
# every file of the folder that no other library there names. Headers of folders that no
# library holds (generated files, third-party headers) are not checked.

string(REPLACE "," ";" layerNames "${LAYERS}")
file(STRINGS "${TABLE}" entries)

set(folders "")
foreach(entry ${entries})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 library)
  list(GET fields 1 rank)
  list(GET fields 2 folder)
  list(GET fields 3 stems)
  string(MAKE_C_IDENTIFIER "${folder}" key)
  list(APPEND folders ${folder})
  set(rank_${library} ${rank})
  if(stems STREQUAL "*")
    set(default_${key} ${library})
  else()
    string(REPLACE "," ";" stems "${stems}")
    foreach(stem ${stems})
      set(owner_${key}_${stem} ${library})
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)

# owner_of(<path relative to the tree> <out>): the library holding the file, or "".
function(owner_of path out)
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(stem "${path}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${folder}" key)
  if(DEFINED owner_${key}_${stem})
    set(${out} ${owner_${key}_${stem}} PARENT_SCOPE)
  elseif(DEFINED default_${key})
    set(${out} ${default_${key}} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(violations "")
foreach(folder ${folders})
  file(GLOB files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file ${files})
    owner_of("${file}" library)
    if(library STREQUAL "")
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
      owner_of("${header}" headerLibrary)
      if(headerLibrary STREQUAL "" OR headerLibrary STREQUAL library)
        continue()
      endif()
      if(rank_${headerLibrary} GREATER rank_${library})
        list(GET layerNames ${rank_${library}} layer)
        list(GET layerNames ${rank_${headerLibrary}} headerLayer)
        string(APPEND violations
          "  ${file} includes ${header}: library ${library} (layer ${layer}) must not call library ${headerLibrary} (layer ${headerLayer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Layer check failed: a library includes a header of a higher layer.\n"
                      "Register a hook or a small interface with the lower library instead.\n${violations}")
endif()
