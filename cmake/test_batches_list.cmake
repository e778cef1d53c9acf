# Run by ctest (through the include file that zv_batch_tests writes) when a
# test program is newer than its list of ctest entries: lists the program's
# tests and writes one entry per suite (or, with SUITES_TOGETHER, per batch
# of whole suites), one per part of a suite larger than a batch, and one per
# test for the tests that must run in a process of their own (SERIAL: and
# with no other test running beside them). The entries that hold a test
# matching a POOLED pattern are labelled pooled_manager as well.
#
# A batch's name is the --gtest_filter that runs it by hand (a suite too
# large for one batch is split, its parts named `Suite.*[part/parts]` and
# run by their tests' names). A test that fails in a batch is named in the
# program's summary at the end of the batch's output, its own output above.
function(zv_batch_tests_write)
  cmake_parse_arguments(ARG "SUITES_TOGETHER" "EXECUTABLE;WORKING_DIR;CTEST_FILE;BATCH;TIMEOUT;LIST_TIMEOUT;LABEL"
                        "ALONE;SERIAL;POOLED" ${ARGN})
  execute_process(COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${ARG_WORKING_DIR}"
                  TIMEOUT ${ARG_LIST_TIMEOUT}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
  endif()

  # Suites in the program's order, each with its tests; the parameters that
  # the listing adds after `#` are not part of a name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        list(APPEND suites "${suite}")
        set(tests_${suite} "")
      endif()
    elseif(line MATCHES "^  +([^ ]+)$")
      set(test "${CMAKE_MATCH_1}")
      if(suite AND NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
        list(APPEND tests_${suite} "${test}")
      endif()
    endif()
  endforeach()

  # The patterns as regular expressions (test names hold no other
  # character that has a meaning in one).
  macro(as_expressions patterns out)
    set(${out} "")
    foreach(pattern IN LISTS ${patterns})
      string(REPLACE "." "\\." pattern "${pattern}")
      string(REPLACE "*" ".*" pattern "${pattern}")
      string(REPLACE "?" "." pattern "${pattern}")
      list(APPEND ${out} "${pattern}")
    endforeach()
  endmacro()
  as_expressions(ARG_ALONE alone_patterns)
  as_expressions(ARG_SERIAL serial_patterns)
  as_expressions(ARG_POOLED pooled_patterns)
  # An entry's labels: the program's, and pooled_manager when it holds a
  # test that a POOLED pattern names.
  macro(labels_of tests out)
    set(${out} "${ARG_LABEL}")
    foreach(labelled IN LISTS ${tests})
      foreach(pooled IN LISTS pooled_patterns)
        if("${labelled}" MATCHES "^(${pooled})$")
          set(${out} "${ARG_LABEL};pooled_manager")
          break()
        endif()
      endforeach()
      if(NOT "${${out}}" STREQUAL "${ARG_LABEL}")
        break()
      endif()
    endforeach()
  endmacro()

  set(script "")
  # A test of its own: as the framework's own discovery names it, skipped
  # when the test skips itself.
  macro(add_alone test extra)
    set(alone_test "${test}")
    labels_of(alone_test labels)
    string(APPEND script
      "add_test([==[${test}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${test}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${labels}]==] TIMEOUT ${ARG_TIMEOUT} ${extra}"
      "WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==] SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endmacro()
  # A batch: every test's own time limit, added up, bounds the batch. A
  # test that skips itself leaves the batch passed (the framework lists it
  # in the output), so a failure beside it still fails the batch.
  set(batch_name "")
  set(batch_filter "")
  set(batch_except "")
  set(batch_tests "")
  set(batch_count 0)
  macro(flush_batch)
    if(batch_count GREATER 0)
      labels_of(batch_tests labels)
      string(REPLACE ";" ":" filter "${batch_filter}")
      if(batch_except)
        string(REPLACE ";" ":" except "${batch_except}")
        string(APPEND filter "-${except}")
      endif()
      if(batch_name)
        set(name "${batch_name}")
      else()
        set(name "${filter}")
      endif()
      math(EXPR limit "${ARG_TIMEOUT} * ${batch_count}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==] TIMEOUT ${limit} "
        "WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==])\n")
    endif()
    set(batch_name "")
    set(batch_filter "")
    set(batch_except "")
    set(batch_tests "")
    set(batch_count 0)
  endmacro()

  foreach(suite IN LISTS suites)
    set(together "")
    set(apart "")
    foreach(test IN LISTS tests_${suite})
      set(alone FALSE)
      set(extra "")
      foreach(pattern IN LISTS alone_patterns serial_patterns)
        if("${suite}.${test}" MATCHES "^(${pattern})$")
          set(alone TRUE)
          break()
        endif()
      endforeach()
      foreach(pattern IN LISTS serial_patterns)
        if("${suite}.${test}" MATCHES "^(${pattern})$")
          set(extra "RUN_SERIAL TRUE ")
          break()
        endif()
      endforeach()
      if(alone)
        add_alone("${suite}.${test}" "${extra}")
        list(APPEND apart "${suite}.${test}")
      else()
        list(APPEND together "${suite}.${test}")
      endif()
    endforeach()
    list(LENGTH together count)
    if(count EQUAL 0)
      continue()
    endif()
    if(count GREATER ARG_BATCH)
      # Split in parts of nearly equal size, each a batch of its own.
      flush_batch()
      math(EXPR parts "(${count} + ${ARG_BATCH} - 1) / ${ARG_BATCH}")
      math(EXPR last "${parts} - 1")
      foreach(part RANGE ${last})
        math(EXPR from "${count} * ${part} / ${parts}")
        math(EXPR to "${count} * (${part} + 1) / ${parts}")
        math(EXPR length "${to} - ${from}")
        list(SUBLIST together ${from} ${length} batch_filter)
        set(batch_tests ${batch_filter})
        math(EXPR number "${part} + 1")
        set(batch_name "${suite}.*[${number}/${parts}]")
        set(batch_count ${length})
        flush_batch()
      endforeach()
      continue()
    endif()
    math(EXPR total "${batch_count} + ${count}")
    if(total GREATER ARG_BATCH OR NOT ARG_SUITES_TOGETHER)
      flush_batch()
    endif()
    list(APPEND batch_filter "${suite}.*")
    list(APPEND batch_tests ${together})
    list(APPEND batch_except ${apart})
    math(EXPR batch_count "${batch_count} + ${count}")
  endforeach()
  flush_batch()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
