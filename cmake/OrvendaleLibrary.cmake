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
  target_include_directories(${name} PUBLIC ${ARG_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} orv_deps)
endfunction()

# orv_test(<name> <folder>): one GoogleTest executable from a tests folder,
# each test case registered with CTest.
function(orv_test name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/fuzz_[^/]*\\.cpp$")
  orv_fuzz_targets()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE orv_all orv_test_support GTest::gtest GTest::gmock)
  # Fixtures are found from the source tree, built helpers from the build tree.
  target_compile_options(${name} PRIVATE -include ${ORVENDALE_PATHS_HEADER})
  # The headless SDL drivers come from scripts/test.sh's environment.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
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
      add_executable(${target} ${src} ${CMAKE_SOURCE_DIR}/tests/support/FuzzDriver.cpp)
    endif()
    target_link_libraries(${target} PRIVATE orv_all orv_peers)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${target} COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${corpus} -runs=20000)
  endforeach()
endfunction()
