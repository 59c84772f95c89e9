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
  # <linux/tcp.h>'s tcp_info (it counts acknowledged bytes) meets the one of
  # <netinet/tcp.h>, which the socket layer includes.
  Classes/devicehost/net/SendProgress.cpp
)

# orv_unity_groups(<target> <source>...): assigns the target's sources to
# groups of at most sixteen (most groups are cut shorter by names two files
# declare; past sixteen a group saves little and a change rebuilds more).
# Each group is a file of the build folder that includes its sources by
# their path relative to it: with the build folder
# under the checkout (as the test script has it), that file reads the same in
# every clone, so a fresh clone's build comes from the compiler cache of the
# last one instead of compiling everything again.
function(orv_unity_groups target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_sources.txt)
  set(out_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_groups.txt)
  string(REPLACE ";" "\n" lines "${ARGN}")
  file(WRITE ${list_file} "${lines}\n")
  execute_process(
    COMMAND ${ORVENDALE_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/unity_groups.py
            ${CMAKE_SOURCE_DIR} 16 ${list_file} ${out_file} ${ORVENDALE_UNITY_ALONE}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(WARNING "no groups for ${target}: each file is compiled on its own")
    return()
  endif()
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  file(STRINGS ${out_file} rows)
  set(groups)
  foreach(row ${rows})
    string(REPLACE ";" "|" row "${row}")
    string(REGEX MATCH "^(.*)\\|([0-9]+)$" matched "${row}")
    if(CMAKE_MATCH_2 STREQUAL "0")
      continue()
    endif()
    set(group g${CMAKE_MATCH_2})
    file(RELATIVE_PATH included ${unity_dir} ${CMAKE_MATCH_1})
    if(NOT DEFINED text_${group})
      list(APPEND groups ${group})
      set(text_${group} "// Generated: the ${target} sources of group ${group}.\n")
    endif()
    string(APPEND text_${group} "#include \"${included}\"\n")
    # Listed with the target, compiled through its group.
    set_source_files_properties(${CMAKE_MATCH_1} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  foreach(group ${groups})
    set(unity_file ${unity_dir}/${target}_${group}.cxx)
    # Written only when it changes, so a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${unity_file} CONTENT "${text_${group}}" @ONLY)
    target_sources(${target} PRIVATE ${unity_file})
  endforeach()
endfunction()
