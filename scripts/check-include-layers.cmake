# Fails when the project's own includes form a cycle, between folders or between files.
#
#   cmake -DSOURCE_DIR=<repository> -P scripts/check-include-layers.cmake
#
# Folders (WendlowKit/Clock, Wendlow/Core, ...) are layered: every include between two folders points
# down, so the folder graph must have no cycle. Inside a folder, files are layered the same way: a file
# (its header and source taken together) must not reach itself through includes. Runs in CTest as
# `include_layers`.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/WendlowKit/*.h ${SOURCE_DIR}/WendlowKit/*.cpp
     ${SOURCE_DIR}/Wendlow/*.h ${SOURCE_DIR}/Wendlow/*.cpp ${SOURCE_DIR}/VUZavoVid/*.h ${SOURCE_DIR}/VUZavoVid/*.cpp)

# Edges as "from>to" strings, for folders and for files (a file is its path without the extension).
set(_folderEdges "")
set(_fileEdges "")
set(_folders "")
set(_modules "")
foreach(_file IN LISTS _files)
  get_filename_component(_dir ${_file} DIRECTORY)
  string(REGEX REPLACE "\\.(h|cpp)$" "" _module ${_file})
  list(APPEND _folders ${_dir})
  list(APPEND _modules ${_module})
  file(STRINGS ${SOURCE_DIR}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](WendlowKit|Wendlow|VUZavoVid)/")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" _target "${_line}")
    if(NOT EXISTS ${SOURCE_DIR}/${_target})
      continue()  # generated headers
    endif()
    get_filename_component(_targetDir ${_target} DIRECTORY)
    string(REGEX REPLACE "\\.(h|cpp)$" "" _targetModule ${_target})
    if(NOT _targetDir STREQUAL _dir)
      list(APPEND _folderEdges "${_dir}>${_targetDir}")
    elseif(NOT _targetModule STREQUAL _module)
      list(APPEND _fileEdges "${_module}>${_targetModule}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _folderEdges)
list(REMOVE_DUPLICATES _fileEdges)
list(REMOVE_DUPLICATES _folders)
list(REMOVE_DUPLICATES _modules)

# Peels off nodes that include nothing left, then nodes nothing left includes; what remains sits on a cycle.
function(peel nodes edges near far out_nodes out_edges)
  set(_left ${nodes})
  set(_edges ${edges})
  while(_left)
    set(_ends "")
    foreach(_edge IN LISTS _edges)
      string(REGEX REPLACE "${near}" "" _end "${_edge}")
      list(APPEND _ends "${_end}")
    endforeach()
    set(_peeled ${_left})
    if(_ends)
      list(REMOVE_ITEM _peeled ${_ends})
    endif()
    if(NOT _peeled)
      break()
    endif()
    list(REMOVE_ITEM _left ${_peeled})
    set(_kept "")
    foreach(_edge IN LISTS _edges)
      string(REGEX REPLACE "${far}" "" _other "${_edge}")
      if(NOT _other IN_LIST _peeled)
        list(APPEND _kept "${_edge}")
      endif()
    endforeach()
    set(_edges ${_kept})
  endwhile()
  set(${out_nodes} ${_left} PARENT_SCOPE)
  set(${out_edges} ${_edges} PARENT_SCOPE)
endfunction()

function(find_cycle what nodes edges)
  peel("${nodes}" "${edges}" ">.*$" "^.*>" _left _edges)
  peel("${_left}" "${_edges}" "^.*>" ">.*$" _left _edges)
  if(_left)
    list(JOIN _edges "\n  " _shown)
    string(REPLACE ">" " -> " _shown "${_shown}")
    message(SEND_ERROR "include cycle between ${what}; the includes on it:\n  ${_shown}")
  endif()
endfunction()

find_cycle("folders" "${_folders}" "${_folderEdges}")
find_cycle("files" "${_modules}" "${_fileEdges}")
list(LENGTH _folderEdges _folderCount)
list(LENGTH _fileEdges _fileCount)
message(STATUS "include layers: ${_folderCount} folder arrows, ${_fileCount} file arrows within folders")
