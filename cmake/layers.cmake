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
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# A test executable per layer, built from every test_*.cpp under its folder
# in tests/. Each test case runs in a process of its own, since the runtime
# keeps process-wide state (start-up counts, the environment).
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
  get_property(first GLOBAL PROPERTY ZV_TEST_PCH_TARGET)
  if(first)
    target_precompile_headers(${name} REUSE_FROM ${first})
  else()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <cstring> <thread> <atomic>
                              <functional>)
    set_property(GLOBAL PROPERTY ZV_TEST_PCH_TARGET ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 120 LABELS ${name})
endfunction()
