# orv_library(<name> [ROOT <dir>] [DEPS <target>...]): one static library from
# every .cpp/.c file of the calling folder (and its sub-folders), so adding a
# class needs no CMake edit. ROOT is the folder its includes are written from
# (Classes/ unless told); DEPS are the libraries it may use, all of them below
# it: what a library neither links nor finds on its include path, it cannot
# include by accident (scripts/check_layers.py checks the rest).
function(orv_library name)
  cmake_parse_arguments(ARG "" "ROOT" "DEPS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_SOURCE_DIR}/Classes)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    # An empty subsystem still links: give it one empty translation unit.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  orv_unity_groups(${name} ${srcs})
  target_include_directories(${name} PUBLIC ${ARG_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} orv_deps)
endfunction()

# orv_test(<name> [SLOW <suite>...] [ALONE <suite>...] [UNTHREADED <suite>...]):
# one GoogleTest executable from the calling tests folder, its suites
# registered with CTest. ALONE names suites whose tests each need a process
# of their own (they drive a real link in stepped time, which a loaded
# process stretches). SLOW names the suites that take far longer than the
# rest: CTest starts them first, so a parallel run does not end waiting for
# one of them alone. UNTHREADED names suites that add no thread to what the
# program's other suites run (drawing compared with pictures, tables of
# malformed replies fed on the test thread): the ThreadSanitizer tree, which
# looks only for races, leaves them out.
function(orv_test name)
  cmake_parse_arguments(ARG "" "" "SLOW;ALONE;UNTHREADED" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/fuzz_[^/]*\\.cpp$")
  orv_fuzz_targets()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  orv_unity_groups(${name} ${srcs})
  target_link_libraries(${name} PRIVATE orv_all orv_test_support GTest::gtest GTest::gmock)
  # Fixtures are found from the source tree, built helpers from the build tree.
  target_compile_options(${name} PRIVATE -include ${ORVENDALE_PATHS_HEADER})
  # The headless SDL drivers come from scripts/test.sh's environment.
  # After each link the program lists its tests and a CTest file registers
  # them by suite (cmake/OrvendaleTestGroups.cmake says why).
  set(groups_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  string(REPLACE ";" "," slow "${ARG_SLOW}")
  string(REPLACE ";" "," alone "${ARG_ALONE}")
  set(skip "")
  if(ORVENDALE_TSAN)
    string(REPLACE ";" "," skip "${ARG_UNTHREADED}")
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}>
            -D TEST_PROGRAM=${name} -D CTEST_FILE=${groups_file}
            -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D GROUP_SIZE=${ORVENDALE_TEST_GROUP_SIZE}
            -D SLOW_SUITES=${slow} -D ALONE_SUITES=${alone} -D SKIP_SUITES=${skip}
            -P ${CMAKE_SOURCE_DIR}/cmake/OrvendaleTestGroups.cmake
    BYPRODUCTS ${groups_file}
    VERBATIM)
  # A program this tree did not build (the ThreadSanitizer stage builds only
  # some) shows as one entry named so, which that stage leaves out.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${groups_file}\")\n"
       "  include(\"${groups_file}\")\n"
       "else()\n"
       "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# orv_fuzz_targets(): every fuzz_<name>.cpp of the calling tests folder is a
# libFuzzer-style target (LLVMFuzzerTestOneInput). In this build it runs as a
# bounded regression test through our own driver over the seeds in
# corpus/<name>/; scripts/fuzz.sh builds the same files with libFuzzer.
function(orv_fuzz_targets)
  file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp)
  foreach(src ${fuzz_srcs})
    get_filename_component(target ${src} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" corpus ${target})
    if(ORVENDALE_LIBFUZZER)
      add_executable(${target} ${src})
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      # The driver is compiled once for every target of the tree.
      if(NOT TARGET orv_fuzz_driver)
        add_library(orv_fuzz_driver OBJECT ${CMAKE_SOURCE_DIR}/tests/support/FuzzDriver.cpp)
      endif()
      add_executable(${target} ${src} $<TARGET_OBJECTS:orv_fuzz_driver>)
    endif()
    target_link_libraries(${target} PRIVATE orv_all orv_peers)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${target} COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${corpus} -runs=20000)
  endforeach()
endfunction()
