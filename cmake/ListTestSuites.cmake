# Run after a test executable is built (cmake -P): lists its GoogleTest suites and writes
# one CTest test per suite, which runs the suite's cases in one process.
# In: TEST_EXECUTABLE, TEST_PREFIX, TEST_WORKING_DIRECTORY, TEST_TIMEOUT, TEST_ENVIRONMENT
# (VAR=value entries joined by "|"), CTEST_FILE, and TEST_LAUNCHER (a command that runs the
# executable, its parts joined by "|"; may be empty).
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
set(launcher "")
if(TEST_LAUNCHER)
  string(REPLACE "|" "]=] [=[" launcher "[=[${TEST_LAUNCHER}]=] ")
endif()
set(tests "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin: "Suite." or "Suite/0.  # TypeParam = int".
  if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  set(name "${TEST_PREFIX}${suite}")
  string(APPEND tests
    "add_test([=[${name}]=] ${launcher}[=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${TEST_WORKING_DIRECTORY}]=]"
    " TIMEOUT ${TEST_TIMEOUT} ENVIRONMENT [=[${environment}]=])\n")
endforeach()
# Every listed suite has cases, so each test above runs at least one; an executable that
# lists none (or a listing this script cannot read) is an error rather than a silent pass.
if(tests STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${tests}")
