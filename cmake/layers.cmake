# Which folders of src/ each folder is built on. A folder's files may
# include headers of its own folder and of these, nothing else; the check
# below runs when CMake does and again on every build (target check-layers),
# so an include across the layers fails the build.
cmake_policy(VERSION 3.25)
set(SOLVENTIA_LAYERS
  "common:"
  "assets:common"
  "engine3d:common"
  "effects:common,assets,engine3d"
  "platform:common"
  "driver:common,assets,effects,platform")

# Fails with the first file of `folder` that includes a header of a folder
# not in `allowed` (a list).
function(solventia_check_layer source_dir folder allowed)
  file(GLOB files ${source_dir}/src/${folder}/*.h ${source_dir}/src/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" used "${line}")
      if(NOT used STREQUAL folder AND NOT used IN_LIST allowed)
        message(FATAL_ERROR "${file}: src/${folder} is built on (${allowed}) only; it may not include \"${used}/...\"")
      endif()
    endforeach()
  endforeach()
endfunction()

function(solventia_check_layers source_dir)
  foreach(rule ${SOLVENTIA_LAYERS})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 folder)
    set(allowed "")
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 deps)
      string(REPLACE "," ";" allowed "${deps}")
    endif()
    solventia_check_layer(${source_dir} ${folder} "${allowed}")
  endforeach()
endfunction()

# Run as a script: cmake -DSOURCE_DIR=... -P layers.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  solventia_check_layers(${SOURCE_DIR})
endif()
