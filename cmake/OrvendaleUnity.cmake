# Grouped compilation for the full builds of the test script: a group of
# sources compiled as one translation unit parses the shared headers and
# emits their inline code once instead of once per file, which makes a full
# sanitizer build about three times faster. scripts/unity_groups.py keeps
# files that declare the same file-local name (anonymous namespace, static
# function, macro, a test header's name) in different groups. What it
# misses fails the grouped build, and the test script then builds each file
# on its own: a clash costs time, never a result. A file that clashes in a
# way the script cannot see goes in ORVENDALE_UNITY_ALONE.
if(NOT ORVENDALE_UNITY)
  function(orv_unity_groups target)
  endfunction()
  return()
endif()
set(CMAKE_UNITY_BUILD ON)
# Types of a file's anonymous namespace used by its test classes look,
# inside a group, as if they came from a header.
add_compile_options(-Wno-subobject-linkage)
# Debian's interpreter before any other on the PATH (pyenv, conda, a virtual
# environment): the scripts and tests use modules Debian's packages install.
find_program(ORVENDALE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ORVENDALE_PYTHON3 python3 REQUIRED)

set(ORVENDALE_UNITY_ALONE
  # <sys/ioctl.h>'s FIONBIO macro meets the socket layer's constant.
  proj.linux/V4l2VideoSource.cpp
)

# orv_unity_groups(<target> <source>...): assigns the target's sources to
# groups of at most eight.
function(orv_unity_groups target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_sources.txt)
  set(out_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_groups.txt)
  string(REPLACE ";" "\n" lines "${ARGN}")
  file(WRITE ${list_file} "${lines}\n")
  execute_process(
    COMMAND ${ORVENDALE_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/unity_groups.py
            ${CMAKE_SOURCE_DIR} 8 ${list_file} ${out_file} ${ORVENDALE_UNITY_ALONE}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(WARNING "no groups for ${target}: each file is compiled on its own")
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  file(STRINGS ${out_file} rows)
  foreach(row ${rows})
    string(REPLACE ";" "|" row "${row}")
    string(REGEX MATCH "^(.*)\\|([0-9]+)$" matched "${row}")
    if(CMAKE_MATCH_2 STREQUAL "0")
      set_source_files_properties(${CMAKE_MATCH_1} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    else()
      set_source_files_properties(${CMAKE_MATCH_1} PROPERTIES UNITY_GROUP g${CMAKE_MATCH_2})
    endif()
  endforeach()
endfunction()
