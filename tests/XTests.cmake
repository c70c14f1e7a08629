# The end-to-end tests that run on an X server of their own (Xvfb with the real app, its fake servers and
# the input tools: tests/support/e2e.sh) take turns: as many run at once as the machine that runs ctest
# has cores for. With more at once (ctest's eight jobs on two cores), launches and waits outran their
# time limits.
#
#   wendlow_x_tests(<test>…)
#
# in the directory that adds the tests, anywhere after their add_test, marks them: label "x11", and a
# turn. When ctest reads the tests, it counts the cores it may use (nproc, which follows taskset and
# the CPU affinity ctest runs with) and gives each marked test one of max(1, cores / 2) locks, in the
# order the tests were marked, on top of the locks the test holds already (read at the end of its
# directory, so a RESOURCE_LOCK set after the call counts too). Tests that share a lock never run at the
# same time; ctest does not start a test while its lock is held, so the wait is not part of its TIMEOUT.
# Names that are not tests of this build (a test left out by an option) are passed over.

function(wendlow_x_tests)
  foreach(test IN LISTS ARGN)
    if(TEST "${test}")
      set_property(TEST "${test}" APPEND PROPERTY LABELS x11)
      set_property(DIRECTORY APPEND PROPERTY WENDLOW_X_TESTS "${test}")
    endif()
  endforeach()
  get_property(deferred DIRECTORY PROPERTY WENDLOW_X_TESTS_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY WENDLOW_X_TESTS_DEFERRED TRUE)
    cmake_language(DEFER CALL _wendlow_record_x_tests)
  endif()
endfunction()

# One end-to-end script run once for each of its cases, each case a test of its own named
# <prefix><Case in CamelCase><suffix> (a case "signin-stopped" gives "SigninStopped"), with the script's
# arguments: the app, the fake server, the artefact folder and the case. The names are added to <list>.
#
#   wendlow_x_case_tests(<list> <prefix> <suffix> <script> <artefacts> <timeout> <case>…)
function(wendlow_x_case_tests list prefix suffix script artefacts timeout)
  set(names ${${list}})
  foreach(case IN LISTS ARGN)
    string(REPLACE "-" ";" words ${case})
    set(name "")
    foreach(word IN LISTS words)
      string(SUBSTRING ${word} 0 1 first)
      string(TOUPPER ${first} first)
      string(SUBSTRING ${word} 1 -1 rest)
      string(APPEND name ${first}${rest})
    endforeach()
    set(name ${prefix}${name}${suffix})
    add_test(NAME ${name} COMMAND bash ${script} $<TARGET_FILE:wendlow> $<TARGET_FILE:wendlow-fake-server>
                                  ${artefacts} ${case})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77)
    list(APPEND names ${name})
  endforeach()
  set(${list} ${names} PARENT_SCOPE)
endfunction()

# At the end of a directory that marked tests: each one's name and the locks it holds of its own.
function(_wendlow_record_x_tests)
  get_property(tests DIRECTORY PROPERTY WENDLOW_X_TESTS)
  list(REMOVE_DUPLICATES tests)
  foreach(test IN LISTS tests)
    get_test_property("${test}" RESOURCE_LOCK locks)
    if(NOT locks)
      set(locks "")
    endif()
    string(REPLACE ";" "," locks "${locks}")
    set_property(GLOBAL APPEND PROPERTY WENDLOW_X_TEST_ENTRIES "${test}=${locks}")
  endforeach()
endfunction()

# Writes the file ctest reads after every marked test (the last directory's test file includes it).
function(wendlow_write_x_test_turns file)
  get_property(entries GLOBAL PROPERTY WENDLOW_X_TEST_ENTRIES)
  set(text [=[
# Written by the configure step (tests/XTests.cmake): the X tests take turns, max(1, cores / 2) at once.
execute_process(COMMAND nproc OUTPUT_VARIABLE wendlow_cores OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT wendlow_cores MATCHES "^[1-9][0-9]*$")
  set(wendlow_cores 1)
endif()
math(EXPR wendlow_turns "${wendlow_cores} / 2")
if(wendlow_turns LESS 1)
  set(wendlow_turns 1)
endif()
set(wendlow_turn 0)
macro(wendlow_x_test_turn name own_locks)
  math(EXPR wendlow_lock "${wendlow_turn} % ${wendlow_turns}")
  set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${own_locks}wendlow-x-display-${wendlow_lock}")
  math(EXPR wendlow_turn "${wendlow_turn} + 1")
endmacro()
]=])
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "=[^=]*$" "" name "${entry}")
    string(REGEX REPLACE "^.*=" "" own "${entry}")
    if(NOT own STREQUAL "")
      string(REPLACE "," ";" own "${own};")
    endif()
    string(APPEND text "wendlow_x_test_turn([==[${name}]==] [==[${own}]==])\n")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()
