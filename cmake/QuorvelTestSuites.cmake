# Lists the suites of one GoogleTest executable and writes a CTest file that registers each suite
# as one test: one process runs all the tests of a suite, so a run starts as many processes as
# there are suites rather than tests. Run by CTest before the tests (see quorvel_add_test_suites in
# QuorvelBuild.cmake) whenever the executable is newer than the list.
#
# Inputs (set by the caller): SUITES_EXECUTABLE, SUITES_EMULATOR (may be empty), SUITES_WORKING_DIR,
# SUITES_PREFIX (the CTest names are <prefix>.<suite>), SUITES_PROPERTIES (extra test properties,
# name and value pairs), SUITES_SHUFFLED_RUNS (0, or the runs of the whole executable's shuffled
# pass), SUITES_TIMEOUT (seconds for the listing), SUITES_FILE (the file to write).

function(_quorvel_bracket _out _text)
  set(_equals "=")
  while("${_text}" MATCHES "]${_equals}]")
    string(APPEND _equals "=")
  endwhile()
  set(${_out} "[${_equals}[${_text}]${_equals}]" PARENT_SCOPE)
endfunction()

function(quorvel_write_test_suites)
  if(NOT EXISTS "${SUITES_EXECUTABLE}")
    message(FATAL_ERROR "The test executable ${SUITES_EXECUTABLE} does not exist.")
  endif()
  execute_process(
    COMMAND ${SUITES_EMULATOR} "${SUITES_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${SUITES_WORKING_DIR}"
    TIMEOUT ${SUITES_TIMEOUT}
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${SUITES_EXECUTABLE} failed (${_result}):\n${_output}${_errors}")
  endif()

  # The listing names a suite on a line of its own ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
  # then its tests indented by two spaces. Lines are split by hand: test names hold no semicolons
  # but parameter comments may.
  string(REPLACE "\r" "" _output "${_output}")
  string(REPLACE ";" "," _output "${_output}")
  string(REPLACE "\n" ";" _lines "${_output}")
  set(_suites)
  set(_suite)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^  ([^ ]+)")
      set(_test "${CMAKE_MATCH_1}")
      if(_suite AND NOT _suite MATCHES "^DISABLED_" AND NOT _test MATCHES "^DISABLED_")
        if(NOT DEFINED _count_${_suite})
          list(APPEND _suites "${_suite}")
          set(_count_${_suite} 0)
        endif()
        math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
      endif()
    elseif(_line MATCHES "^([^ ]+)\\.( +#.*)?$")
      set(_suite "${CMAKE_MATCH_1}")
    else()
      # Anything else ("Running main() from ...") is not part of the list.
      set(_suite)
    endif()
  endforeach()

  # The labels the listing gives (the later LABELS of a line wins over the listing's own).
  set(_given)
  list(FIND SUITES_PROPERTIES LABELS _at)
  if(_at GREATER_EQUAL 0)
    math(EXPR _at "${_at} + 1")
    list(GET SUITES_PROPERTIES ${_at} _given)
  endif()
  # With a shuffled pass every suite also runs inside it, so the suites are labelled Suite and a
  # whole test run (`./quorvel test`) leaves them out; they stay registered for running one alone.
  set(_suite_labels)
  if(SUITES_SHUFFLED_RUNS)
    set(_suite_labels ${_given} Suite)
  endif()

  set(_script "")
  set(_names)
  set(_total 0)
  foreach(_suite IN LISTS _suites)
    # A suite that ran no test (a stale list) fails instead of passing empty. The cost lets CTest
    # start the largest suites first on a run that has no timings yet.
    _quorvel_test_text(_text "${SUITES_PREFIX}.${_suite}" "--gtest_filter=${_suite}.*" ${_count_${_suite}})
    if(_suite_labels)
      string(APPEND _text " LABELS \"${_suite_labels}\"")
    endif()
    string(APPEND _script "${_text})\n")
    list(APPEND _names "${SUITES_PREFIX}.${_suite}")
    math(EXPR _total "${_total} + ${_count_${_suite}}")
  endforeach()
  if(SUITES_SHUFFLED_RUNS AND _names)
    # The whole executable in one process, after its suites when they run too, so that no test runs
    # beside itself. Its labels are the listing's and Shuffled. Its cost is its tests' count times
    # the runs, so that a run without timings starts it among the first.
    set(_labels ${_given} Shuffled)
    math(EXPR _cost "${_total} * ${SUITES_SHUFFLED_RUNS}")
    _quorvel_test_text(_text "${SUITES_PREFIX}:shuffled" "--gtest_shuffle;--gtest_repeat=${SUITES_SHUFFLED_RUNS}" ${_cost})
    string(APPEND _script "${_text} LABELS \"${_labels}\" DEPENDS \"${_names}\" TIMEOUT 3600)\n")
  endif()
  file(WRITE "${SUITES_FILE}" "${_script}")
endfunction()

# The add_test line of one test (the executable with <_args>, in the working folder) and the start
# of its set_tests_properties line (cost, the listing's properties), left open for more properties.
function(_quorvel_test_text _out _test _args _cost)
  _quorvel_bracket(_name "${_test}")
  set(_command)
  foreach(_arg IN LISTS SUITES_EMULATOR ITEMS "${SUITES_EXECUTABLE}" ${_args})
    _quorvel_bracket(_quoted "${_arg}")
    string(APPEND _command " ${_quoted}")
  endforeach()
  _quorvel_bracket(_dir "${SUITES_WORKING_DIR}")
  set(_text "add_test(${_name}${_command})\nset_tests_properties(${_name} PROPERTIES WORKING_DIRECTORY ${_dir} COST ${_cost}")
  string(APPEND _text " FAIL_REGULAR_EXPRESSION [==[Running 0 tests from]==]")
  foreach(_property IN LISTS SUITES_PROPERTIES)
    _quorvel_bracket(_quoted "${_property}")
    string(APPEND _text " ${_quoted}")
  endforeach()
  set(${_out} "${_text}" PARENT_SCOPE)
endfunction()

quorvel_write_test_suites()
