# One static library per layer. Sources are collected from the layer's
# folder so that adding a module needs no edit here; the links given to
# zv_add_layer must only point down the layer stack. EXCLUDE names
# subfolders that are libraries of their own.
function(zv_collect out dir pattern)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/${pattern})
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER found EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Compiles a target's sources in batches of up to `size` files of one folder
# each, which share their headers' parsing and template instantiations. A
# file joins only its own folder's batches, so adding one moves no other
# folder's; names local to a file must differ from those of the other files
# in its folder.
function(zv_unity_batches name size)
  set(sources ${ARGN})
  list(SORT sources)
  set(folder "")
  foreach(source ${sources})
    get_filename_component(dir ${source} DIRECTORY)
    if(NOT dir STREQUAL folder)
      set(folder ${dir})
      set(count 0)
    endif()
    math(EXPR batch "${count} / ${size}")
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH group ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${group}_${batch}" group)
    set_source_files_properties(${source} TARGET_DIRECTORY ${name} PROPERTIES UNITY_GROUP ${group})
  endforeach()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # g++ spares the file it compiles from its warning about records that use
  # a type of an unnamed namespace, but not the files a batch includes.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Library files compile in batches, except the runtime core's: a program
# links only the objects it needs from a library, and the core's start-up
# order depends on which of its files' global objects a program takes in.
# In the display layer's batches X11's macros and the drawing files'
# namespace directives reach the files after them: no name there may collide
# with X11's or with another file's.
# A layer may name a batch size of its own (BATCH). Batches of 16 compile
# the libraries in a sixth less processor time than batches of 8: most of a
# batch's time goes to the standard headers' inline functions and templates,
# which every batch parses and compiles again for itself.
set(ZV_LIB_UNITY_FILES 16 CACHE STRING "Library files of one folder compiled together (0: one by one)")
function(zv_add_layer name dir)
  cmake_parse_arguments(ARG "" "BATCH" "LINKS;EXCLUDE" ${ARGN})
  get_filename_component(root ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  zv_collect(cpp ${root} "*.cpp" EXCLUDE ${ARG_EXCLUDE})
  zv_collect(c ${root} "*.c" EXCLUDE ${ARG_EXCLUDE})
  set(sources ${cpp} ${c})
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  set(batch ${ZV_LIB_UNITY_FILES})
  if(ARG_BATCH AND ZV_LIB_UNITY_FILES GREATER 0)
    set(batch ${ARG_BATCH})
  endif()
  if(batch GREATER 0 AND NOT name STREQUAL "rtlcore")
    zv_unity_batches(${name} ${batch} ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# A test executable per layer, built from every test_*.cpp under its folder
# in tests/, its tests run by ctest in as few processes as it can
# (zv_batch_tests below). X_SERVER marks a program whose tests show windows
# on the shared X server; SUITE_PROCESSES runs a program's suites each in a
# process of its own instead, for a program whose suites do not yet all
# pass together.
set(ZV_TEST_UNITY_SIZE 32 CACHE STRING "Test files of one folder compiled together")
function(zv_add_layer_tests name dir)
  cmake_parse_arguments(ARG "X_SERVER;SUITE_PROCESSES" "" "LINKS;EXCLUDE" ${ARGN})
  get_filename_component(root ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  zv_collect(sources ${root} "test_*.cpp" EXCLUDE ${ARG_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_link_options(${name} PRIVATE ${ZV_FAST_LINK})
  # The test framework's header and the standard headers most tests use are
  # compiled once for all test programs (the first one's header serves the
  # rest), and the test code itself unoptimised (what it tests keeps its
  # tree's optimisation): together they cut the programs' compile time to a
  # third.
  target_compile_options(${name} PRIVATE -O0)
  # The fuzzer's coverage counters are read by the fuzz programs only, which
  # run the libraries' code: the tests' own code goes without them.
  if(ZV_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  # Compiled in batches of up to ZV_TEST_UNITY_SIZE files of one folder
  # each, which share the parsing of their headers and the framework's
  # template instantiations: a third of the compile time of the files one by
  # one at 8 a batch, and a fifth less again at 16; at 32 eight batches fewer
  # each load the precompiled header, about five processor-seconds apiece
  # with g++. A file joins only its own folder's batches, so adding one moves
  # no other folder's; names local to a test file must differ from those of
  # the other files in its folder.
  zv_unity_batches(${name} ${ZV_TEST_UNITY_SIZE} ${sources})
  # Every batch knows the paths of zv_test_paths below. Named relative to
  # the source tree, unlike a header of the precompiled one, whose compiled
  # form would then differ in every tree.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"tests/support/test_paths.h\"")
  # clang names the precompiled header by its absolute path in options the
  # compiler cache cannot take relative (-Xclang), and writes absolute paths
  # into it: a tree in another folder would compile it and every test batch
  # again. With the cache, the test programs of a clang tree go without it.
  get_property(first GLOBAL PROPERTY ZV_TEST_PCH_TARGET)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CCACHE_PROGRAM)
    set(first NO_PCH)
  endif()
  if(first AND NOT first STREQUAL "NO_PCH")
    target_precompile_headers(${name} REUSE_FROM ${first})
  elseif(NOT first)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <cstring> <thread> <atomic>
                              <functional>)
    set_property(GLOBAL PROPERTY ZV_TEST_PCH_TARGET ${name})
  endif()
  # Under AddressSanitizer each test's process spends a third of its start
  # in the loader relocating a position-independent program (a million
  # relocations of the globals' and coverage tables): linked at a fixed
  # address the test programs start in about two thirds of the processor
  # time, paid once per test in both sanitizer passes.
  if(ZV_SANITIZE)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  set(flags "")
  foreach(flag X_SERVER SUITE_PROCESSES)
    if(ARG_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  zv_batch_tests(${name} ${flags})
endfunction()

# Every suite of a test program runs in one process: a program's start
# costs about as much as an average test in the release tree and up to twice
# as much under the sanitizers (the loader's relocations, the leak check at
# exit), and a suite that passes only in a process of its own hides state
# that outlives its use. Apart from that process run:
# - each test that tests/own_process.txt names (--gtest_filter patterns, one
#   a line, each with the reason): it tests the process's one-time start or
#   ends the process;
# - the tests of ZV_TESTS_SERIAL, together, with no other test running;
# - the tests of ZV_TESTS_POOLED, together, so that the pooled pass runs
#   them alone.
# The entries of a program that shows windows (X_SERVER) take the resource
# lock x_server: ctest starts no two of them at once, so none holds a slot
# while it waits for the X server lock that its tests take one by one. A
# program run a process per suite (SUITE_PROCESSES) has its suites apart
# instead, without the resource lock.
set(ZV_OWN_PROCESS_FILE ${PROJECT_SOURCE_DIR}/tests/own_process.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZV_OWN_PROCESS_FILE})
# Tests that draw on or read back the whole screen (the root window, under
# every other test's windows) run with no other test beside them: a window
# another test maps meanwhile changes what they read.
set(ZV_TESTS_SERIAL
  DesktopRootTest.ABoxNoWindowHoldsIsInvertedOnTheRoot
  # Clicks on and read back the pop-up windows of menus and tool bars.
  ToolBarOnScreen.* FlyOutButtonOnScreen.*
  # Presses and holds scroll bars, posts their menus and reads back their pixels.
  ScrollBarOnScreen.*
  # Clicks on the check dialog and reads back its pixels on the root window.
  VexilDialogProgram.* VexilDialog.ThePassedPageShowsItsTextButtonsAndLinkInInk
  VexilDialog.AButtonsFaceIsTheThemesPictureOnlyWithTheTheme VexilDialog.TheRunLinkStartsTheProgramOnceByItsPath
  VexilDialog.AClickOnCloseEndsTheDialog
  # Popup help shows only while the program is the active one: a window
  # another test activates meanwhile takes that away.
  HelpWindowOnScreen.*
  # Opens popup lists in windows of their own and reads back their pixels.
  OptionMenuOnScreen.*
)
# The sanitizer tree runs every test with the plain-heap memory manager,
# whose blocks AddressSanitizer sees one by one, and the tests of the pooled
# manager itself a second time with that manager: every test of the
# programs in ZV_POOLED_PROGRAMS (the runtime core, the memory manager's
# home) and the tests that ZV_TESTS_POOLED names (--gtest_filter patterns).
# Their ctest entries carry the label pooled_manager.
set(ZV_POOLED_PROGRAMS test_rtlcore)
set(ZV_TESTS_POOLED
  # The debug memory tracker hangs off a clump of the pooled manager and
  # reads its block tags.
  DebugMemory.*
)
# Lists the program's tests when ctest starts and the program is newer than
# the list, so that a new test file or test needs no edit anywhere. Listing
# a sanitizer program's tests takes over five seconds on a loaded machine.
function(zv_batch_tests name)
  cmake_parse_arguments(ARG "X_SERVER;SUITE_PROCESSES" "" "" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(ctest_file ${base}_batches.cmake)
  set(script ${PROJECT_SOURCE_DIR}/cmake/test_batches_list.cmake)
  set(own "")
  file(STRINGS ${ZV_OWN_PROCESS_FILE} lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      string(APPEND own " [==[${line}]==]")
    endif()
  endforeach()
  set(serial "")
  foreach(pattern ${ZV_TESTS_SERIAL})
    string(APPEND serial " [==[${pattern}]==]")
  endforeach()
  set(pooled "")
  set(pooled_all "")
  if(name IN_LIST ZV_POOLED_PROGRAMS)
    set(pooled_all POOLED_ALL)
  else()
    foreach(pattern ${ZV_TESTS_POOLED})
      string(APPEND pooled " [==[${pattern}]==]")
    endforeach()
  endif()
  set(flags "")
  foreach(flag X_SERVER SUITE_PROCESSES)
    if(ARG_${flag})
      string(APPEND flags " ${flag}")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${ctest_file}]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${script}]==])
    include([==[${script}]==])
    zv_batch_tests_write(EXECUTABLE [==[$<TARGET_FILE:${name}>]==] WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      CTEST_FILE [==[${ctest_file}]==] TIMEOUT 120 LIST_TIMEOUT 60 LABEL ${name}${flags} ${pooled_all}
      OWN${own} SERIAL${serial} POOLED${pooled})
  endif()
  include([==[${ctest_file}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# The compile definition NAME=zv_test_path("...") in out: the path (a
# generator expression is fine) named relative to the folder of the test
# programs, which the program makes absolute at run time
# (tests/support/test_paths.h). The compile commands then name no folder of
# the tree: a tree anywhere else takes the same compilations from the
# compiler cache.
function(zv_test_path_definition out name path)
  set(${out} "${name}=zv_test_path(\"$<PATH:RELATIVE_PATH,${path},${CMAKE_CURRENT_BINARY_DIR}>\")" PARENT_SCOPE)
endfunction()
# Gives the test program those definitions of the NAME PATH pairs that follow.
function(zv_test_paths target)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    zv_test_path_definition(definition ${name} ${path})
    target_compile_definitions(${target} PRIVATE "${definition}")
  endwhile()
endfunction()
