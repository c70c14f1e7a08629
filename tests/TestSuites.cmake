# One CTest test per GoogleTest suite of a runner, named "<Suite>.*" (the runner's filter for it), for
# runners whose every process costs much to start and end (the sanitizer build: seconds per process,
# most of it the runtime's setup and the leak check at exit). The suites are listed from the runner
# after each build, as gtest_discover_tests does, so new tests and suites are picked up on their own.
# Each test runs its suite in one process through tests/support/run-suite.sh, which, when the suite
# fails, runs each of its tests alone and names every one that fails (and says so when all pass alone:
# then they fail only together, through state one leaves for another or a leak at the suite's exit).
#
#   wendlow_discover_test_suites(<target> [PROPERTIES <ctest properties>...])
#
# Run as a script (-P) after the build, it writes the CTest file.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                  TIMEOUT 120 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(script "")
  set(count 0)
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot, with no indent ("Suite." or "Prefix/Suite.  # TypeParam = …").
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        string(APPEND script "add_test([==[${suite}.*]==] bash [==[${RUNNER}]==] [==[${TEST_EXECUTABLE}]==] "
                             "[==[${suite}]==])\n"
                             "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY "
                             "[==[${TEST_WORKING_DIR}]==] ${TEST_PROPERTIES})\n")
        math(EXPR count "${count} + 1")
      endif()
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${output}")
  endif()
  file(WRITE "${CTEST_FILE}" "${script}")
  return()
endif()

function(wendlow_discover_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  # Properties are passed on as CTest code: each value bracket-quoted.
  set(properties "")
  foreach(p IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${p}]==]")
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD BYPRODUCTS "${base}_tests.cmake"
                     COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                             -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                             -D "RUNNER=${PROJECT_SOURCE_DIR}/tests/support/run-suite.sh"
                             -D "TEST_PROPERTIES=${properties}" -D "CTEST_FILE=${base}_tests.cmake"
                             -P "${PROJECT_SOURCE_DIR}/tests/TestSuites.cmake"
                     VERBATIM)
  # Until the runner is built, one placeholder stands for its suites, with their properties (labels among
  # them), so that a label filter that leaves the suites out leaves it out too.
  file(WRITE "${base}_include.cmake"
       "if(EXISTS \"${base}_tests.cmake\")\n"
       "  include(\"${base}_tests.cmake\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "  set_tests_properties(${target}_NOT_BUILT PROPERTIES ${properties})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
