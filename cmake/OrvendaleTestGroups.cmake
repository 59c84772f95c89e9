# Run in script mode after a test program is linked: lists its tests and
# writes the CTest file that registers them, one CTest entry per test suite
# or per run of small suites rather than one per test. Every entry is a
# process of a large sanitized program whose start and exit cost far more
# than most tests, so tests share one; suites with many tests are cut into
# groups of at most GROUP_SIZE so that parallel runs stay balanced and an
# entry's time stays far below CTest's time-out. A failing entry prints GoogleTest's own lines,
# which name each failed test beside its output.
#
# Inputs: TEST_EXECUTABLE, TEST_PROGRAM (the entries' prefix), CTEST_FILE,
# WORKING_DIR, GROUP_SIZE, SLOW_SUITES (comma-separated, started first),
# ALONE_SUITES (a process per test), SKIP_SUITES (not registered).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" SLOW_SUITES "${SLOW_SUITES}")
string(REPLACE "," ";" SKIP_SUITES "${SKIP_SUITES}")
string(REPLACE "," ";" ALONE_SUITES "${ALONE_SUITES}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
          ASAN_OPTIONS=detect_leaks=0 "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 120
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# The listing: "Suite." lines, each followed by "  Test" lines; typed and
# value-parameterised ones carry a "  # ..." comment after the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^  +([^ ]+)$")
    if(NOT suite STREQUAL "")
      list(APPEND tests_${suite_key} "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_key)
    list(APPEND suites "${suite}")
    set(tests_${suite_key})
  endif()
endforeach()

set(out "")
# add_entry(NAME FILTER COST): one CTest entry running the program with
# that GoogleTest filter.
macro(add_entry name filter cost)
  string(APPEND out "add_test([=[${name}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND out "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] COST ${cost})\n")
endmacro()

# Small suites share an entry, consecutive ones until it holds GROUP_SIZE
# tests: starting one of these programs (some two hundred shared libraries
# to load, the sanitizers' shadow memory, the leak scan at exit) costs more
# than most suites' tests, and a run on two cores starts every entry three
# times. The entry's name joins its suites' names, so `ctest -R Suite`
# still finds it, and a failure prints GoogleTest's line naming the test.
set(pack_names "")
set(pack_filter "")
set(pack_count 0)
macro(flush_pack)
  if(pack_count GREATER 0)
    add_entry("${TEST_PROGRAM}:${pack_names}" "${pack_filter}" 1)
  endif()
  set(pack_names "")
  set(pack_filter "")
  set(pack_count 0)
endmacro()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_key)
  set(tests ${tests_${suite_key}})
  list(LENGTH tests count)
  if(count EQUAL 0 OR suite IN_LIST SKIP_SUITES)
    continue()
  endif()
  if(NOT suite IN_LIST ALONE_SUITES AND NOT suite IN_LIST SLOW_SUITES AND NOT count GREATER GROUP_SIZE)
    math(EXPR total "${pack_count} + ${count}")
    if(total GREATER GROUP_SIZE)
      flush_pack()
    endif()
    if(pack_count EQUAL 0)
      set(pack_names "${suite}")
      set(pack_filter "${suite}.*")
    else()
      string(APPEND pack_names "+${suite}")
      string(APPEND pack_filter ":${suite}.*")
    endif()
    math(EXPR pack_count "${pack_count} + ${count}")
    continue()
  endif()
  set(groups 1)
  if(suite IN_LIST ALONE_SUITES)
    set(groups ${count})
  elseif(count GREATER GROUP_SIZE)
    math(EXPR groups "(${count} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  endif()
  # Spread the suite's tests over its groups in turn, so that slow tests,
  # which tend to sit together in a file, land in different groups.
  foreach(g RANGE 1 ${groups})
    set(filter_${g} "")
  endforeach()
  set(i 0)
  foreach(t IN LISTS tests)
    math(EXPR g "${i} % ${groups} + 1")
    if(filter_${g} STREQUAL "")
      set(filter_${g} "${suite}.${t}")
    else()
      string(APPEND filter_${g} ":${suite}.${t}")
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(cost 1)
  if(suite IN_LIST SLOW_SUITES)
    set(cost 1000)
  endif()
  foreach(g RANGE 1 ${groups})
    if(groups EQUAL 1)
      add_entry("${TEST_PROGRAM}:${suite}" "${suite}.*" ${cost})
    else()
      add_entry("${TEST_PROGRAM}:${suite}:${g}" "${filter_${g}}" ${cost})
    endif()
  endforeach()
endforeach()
flush_pack()
file(WRITE "${CTEST_FILE}" "${out}")
