# Run by ctest (through the include file that zv_batch_tests writes) when a
# test program is newer than its list of ctest entries: lists the program's
# tests and writes its entries:
# - one per test that an OWN pattern matches, named after the test and run
#   alone (with RUN_SERIAL when a SERIAL pattern matches it too);
# - one for the tests that SERIAL patterns match, RUN_SERIAL, named
#   `<program>.serial`;
# - one for the tests that POOLED patterns match, named by those patterns;
# - one for every other test, named after the program; with SUITE_PROCESSES
#   one per suite instead, named `Suite.*`, and one per test of the SERIAL
#   tests.
# An entry is labelled with the program (LABEL), and pooled_manager as well
# when it holds a pooled test (POOLED_ALL: every test of the program); the
# entries of an X_SERVER program take the resource lock x_server (unless they
# run a process per suite). COST is
# the number of tests of an entry, so that ctest starts the largest first
# in a tree with no times of its own.
#
# `ctest -R <name> -V` shows the command of an entry, its --gtest_filter
# included. A test that fails in an entry is named in the program's summary
# at the end of the entry's output, its own output above.
function(zv_batch_tests_write)
  cmake_parse_arguments(ARG "X_SERVER;POOLED_ALL;SUITE_PROCESSES" "EXECUTABLE;WORKING_DIR;CTEST_FILE;TIMEOUT;LIST_TIMEOUT;LABEL"
                        "OWN;SERIAL;POOLED" ${ARGN})
  execute_process(COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${ARG_WORKING_DIR}"
                  TIMEOUT ${ARG_LIST_TIMEOUT}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
  endif()

  # The tests in the program's order; the parameters that the listing adds
  # after `#` are not part of a name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(tests "")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
    elseif(line MATCHES "^  +([^ ]+)$")
      set(test "${CMAKE_MATCH_1}")
      if(suite AND NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
        list(APPEND tests "${suite}.${test}")
      endif()
    endif()
  endforeach()

  # Only the patterns that may match a suite of the program, so that an
  # entry's filter names what it leaves out of this program only.
  macro(of_this_program patterns)
    set(kept "")
    foreach(pattern IN LISTS ${patterns})
      string(REGEX REPLACE "\\..*" "" pattern_suite "${pattern}")
      list(FIND suites "${pattern_suite}" index)
      if(pattern_suite MATCHES "[*?]" OR index GREATER -1)
        list(APPEND kept "${pattern}")
      endif()
    endforeach()
    set(${patterns} ${kept})
  endmacro()
  of_this_program(ARG_OWN)
  of_this_program(ARG_SERIAL)
  of_this_program(ARG_POOLED)

  # The patterns as one regular expression each (test names hold no other
  # character that has a meaning in one).
  macro(as_expression patterns out)
    set(${out} "")
    foreach(pattern IN LISTS ${patterns})
      string(REPLACE "." "\\." pattern "${pattern}")
      string(REPLACE "*" ".*" pattern "${pattern}")
      string(REPLACE "?" "." pattern "${pattern}")
      list(APPEND ${out} "${pattern}")
    endforeach()
    string(REPLACE ";" "|" ${out} "${${out}}")
  endmacro()
  as_expression(ARG_OWN own_expression)
  as_expression(ARG_SERIAL serial_expression)
  as_expression(ARG_POOLED pooled_expression)

  set(own_tests "")
  set(serial_tests "")
  set(pooled_tests "")
  set(main_tests "")
  foreach(test IN LISTS tests)
    if(own_expression AND "${test}" MATCHES "^(${own_expression})$")
      list(APPEND own_tests "${test}")
    elseif(serial_expression AND "${test}" MATCHES "^(${serial_expression})$")
      list(APPEND serial_tests "${test}")
    elseif(pooled_expression AND "${test}" MATCHES "^(${pooled_expression})$")
      list(APPEND pooled_tests "${test}")
    else()
      list(APPEND main_tests "${test}")
    endif()
  endforeach()

  # In a process per suite, the suites that never take the X server run
  # beside each other; which ones do is not known here.
  set(lock "")
  if(ARG_X_SERVER AND NOT ARG_SUITE_PROCESSES)
    set(lock "RESOURCE_LOCK x_server ")
  endif()
  set(labels "${ARG_LABEL}")
  if(ARG_POOLED_ALL)
    set(labels "${ARG_LABEL};pooled_manager")
  endif()

  set(script "")
  # An entry running the tests that the filter selects; every test's own
  # time limit, added up, bounds an entry of many. A test that skips itself
  # leaves a group passed (the framework lists it in the output), so a
  # failure beside it still fails the group; a test of its own counts as
  # skipped, as the framework's own discovery has it.
  macro(add_entry name filter count entry_labels extra)
    if(${count} EQUAL 1)
      set(limit ${ARG_TIMEOUT})
      set(skip "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ")
    else()
      math(EXPR limit "${ARG_TIMEOUT} * ${count}")
      set(skip "")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${entry_labels}]==] TIMEOUT ${limit} "
      "COST ${count} ${lock}${extra}${skip}WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==])\n")
  endmacro()

  foreach(test IN LISTS own_tests)
    set(extra "")
    if(serial_expression AND "${test}" MATCHES "^(${serial_expression})$")
      set(extra "RUN_SERIAL TRUE ")
    endif()
    set(test_labels "${labels}")
    if(pooled_expression AND "${test}" MATCHES "^(${pooled_expression})$")
      set(test_labels "${ARG_LABEL};pooled_manager")
    endif()
    add_entry("${test}" "${test}" 1 "${test_labels}" "${extra}")
  endforeach()
  list(LENGTH serial_tests count)
  if(count GREATER 0 AND ARG_SUITE_PROCESSES)
    foreach(test IN LISTS serial_tests)
      add_entry("${test}" "${test}" 1 "${labels}" "RUN_SERIAL TRUE ")
    endforeach()
  elseif(count GREATER 0)
    string(REPLACE ";" ":" filter "${serial_tests}")
    add_entry("${ARG_LABEL}.serial" "${filter}" ${count} "${labels}" "RUN_SERIAL TRUE ")
  endif()
  list(LENGTH pooled_tests count)
  if(count GREATER 0)
    string(REPLACE ";" ":" filter "${ARG_POOLED}")
    set(name "${filter}")
    set(except ${ARG_OWN} ${ARG_SERIAL})
    if(except)
      string(REPLACE ";" ":" except "${except}")
      string(APPEND filter "-${except}")
    endif()
    add_entry("${name}" "${filter}" ${count} "${ARG_LABEL};pooled_manager" "")
  endif()
  list(LENGTH main_tests count)
  if(count GREATER 0 AND ARG_SUITE_PROCESSES)
    # A process per suite, each entry named by its filter.
    set(suite "")
    set(suite_count 0)
    set(except ${ARG_OWN} ${ARG_SERIAL} ${ARG_POOLED})
    string(REPLACE ";" ":" except "${except}")
    foreach(test IN LISTS main_tests ITEMS "")
      string(REGEX REPLACE "\\..*" "" test_suite "${test}")
      if(NOT test_suite STREQUAL suite AND suite_count GREATER 0)
        set(filter "${suite}.*")
        if(except)
          string(APPEND filter "-${except}")
        endif()
        add_entry("${suite}.*" "${filter}" ${suite_count} "${labels}" "")
        set(suite_count 0)
      endif()
      set(suite "${test_suite}")
      math(EXPR suite_count "${suite_count} + 1")
    endforeach()
  elseif(count GREATER 0)
    set(except ${ARG_OWN} ${ARG_SERIAL} ${ARG_POOLED})
    set(filter "*")
    if(except)
      string(REPLACE ";" ":" except "${except}")
      set(filter "*-${except}")
    endif()
    add_entry("${ARG_LABEL}" "${filter}" ${count} "${labels}" "")
  endif()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
