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

# Library files compile in batches, except the display layer's, which grows
# with the UI toolkit, and the runtime core's: a program links only the
# objects it needs from a library, and the core's start-up order depends on
# which of its files' global objects a program takes in.
set(ZV_UNITY_BATCH 8 CACHE STRING "Library files of one folder compiled together (0: one by one)")
function(zv_add_layer name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  get_filename_component(root ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  zv_collect(cpp ${root} "*.cpp" EXCLUDE ${ARG_EXCLUDE})
  zv_collect(c ${root} "*.c" EXCLUDE ${ARG_EXCLUDE})
  set(sources ${cpp} ${c})
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  if(ZV_UNITY_BATCH GREATER 0 AND NOT name MATCHES "^(plat_display|rtlcore)$")
    zv_unity_batches(${name} ${ZV_UNITY_BATCH} ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# A test executable per layer, built from every test_*.cpp under its folder
# in tests/. Each test case runs in a process of its own, since the runtime
# keeps process-wide state (start-up counts, the environment).
set(ZV_TEST_UNITY_BATCH 8 CACHE STRING "Test files of one folder compiled together")
function(zv_add_layer_tests name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  get_filename_component(root ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  zv_collect(sources ${root} "test_*.cpp" EXCLUDE ${ARG_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main Threads::Threads)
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
  # Compiled in batches of up to ZV_TEST_UNITY_BATCH files of one folder
  # each, which share the framework's template instantiations: a third of
  # the compile time of the files one by one. A file joins only its own
  # folder's batches, so adding one moves no other folder's; names local to
  # a test file must differ from those of the other files in its folder.
  zv_unity_batches(${name} ${ZV_TEST_UNITY_BATCH} ${sources})
  get_property(first GLOBAL PROPERTY ZV_TEST_PCH_TARGET)
  if(first)
    target_precompile_headers(${name} REUSE_FROM ${first})
  else()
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
  # Listing a sanitizer program's tests takes over five seconds (the
  # module's limit) on a loaded machine.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 LABELS ${name})
endfunction()
