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
# in tests/, its tests run by ctest in batches (zv_batch_tests below).
set(ZV_TEST_UNITY_SIZE 32 CACHE STRING "Test files of one folder compiled together")
function(zv_add_layer_tests name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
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
  zv_batch_tests(${name})
endfunction()

# The tests of a suite run in one process, up to ZV_TEST_BATCH tests a
# process (a larger suite in parts): a test program's start costs about as
# much as an average test in the release tree and up to twice as much under
# the sanitizers (the loader's relocations, the leak check at exit), paid
# once per process. The tests that leave process-wide state behind them
# that a later test depends on, or that need the state of a fresh process,
# run each in a process of its own: ZV_TESTS_ALONE holds their names as
# --gtest_filter patterns. ZV_TEST_SUITES_TOGETHER puts several suites in
# one batch.
set(ZV_TEST_BATCH 40 CACHE STRING "Tests run together in one process (1: each test in a process of its own)")
option(ZV_TEST_SUITES_TOGETHER "Run several small suites of a program in one process" OFF)
set(ZV_TESTS_ALONE
  # The runtime core's and base library's start, end, hooks and thread
  # switches: each test sees the process from its start.
  BtkPrintf.* BtkFatal.* BtkTraceback.* BtkSysinfo.* BtkRtl.* BtkThreadData.* SlotPools.* MemmgrThreads.*
  PerfTimerDir.* SessionRecorder.* SessionRecorderContent.* ThreadLibOn.* BtkStartup.*
  # Threads parked by one test are reused or waited for by the next; the job
  # workers start once, as many as the first test asks for.
  ThrThread.* BtkThrJob.*
  # The transport's identity and its size setting are read once per process.
  TransportTest.NewPeerCarriesTheIdentityAndAFreshPeerId TransportTest.WithoutADeviceIdTheIdentityFailsForGood
  TransportJumboSize.* DeviceIdFixture.*
  # The transport's shutdown waits for every channel the process opened.
  TChannelTest.ShutdownClosesEveryChannelAndWaitsForThem
  # Children forked after the suite's earlier tests ran threads (a lock
  # another thread held at the fork stays held in the child).
  BtkCommLink.*
  # The core services' settings, folders, languages, loaded libraries and
  # storage sessions are read or opened once per process.
  DkaNameDirs.* DkafsAccess.* MsgPseudoTranslate.* ResourceLibraries.* ActionQueue.* CtLang.* StackTrace.*
  StorageTransactions.* StorageSession.* StorageClientLoader.* StorageChapters.* StorageContainer.* Recorder.*
  TextOrigin.* FunctionRegistry.*
  # The platform's window classes, queues and menus last as long as the
  # process.
  Dialogs.* Menus.* Headless.* ScreenTest.* Windows.* MoveSize.*
  # The toolkit, its loop, messages, styles and fonts start once per process.
  LoopInit.* StyleStartupTest.* StyleRegistryTest.* StyleQueryTest.* StyleDrawTest.* AnimationTest.*
  MessageDialogModelTest.* WindowsFontTest.* WindowTest.* DialogFrameWindowTest.* GlobalTest.* GenclassTest.*
  UiMsg.* NakedWindowOnScreen.* ImageViewerTest.* SetTest.* DrawnCursorTest.* DropsFromOtherPrograms.* StackTest.*
  PushButtonOnScreen.* LabelOnScreen.* DesktopPowerChain.* ServiceTables.* ProgramWiring.* ProgramWiringOnScreen.*
  # The keyboard group the server was left in.
  OnX.LayoutsComeFromTheKeyboardGroups OnX.SwitchingTheKeyboardGroupChangesTheInputLanguage
)
# Tests that draw on or read back the whole screen (the root window, under
# every other test's windows) run in a process of their own with no other
# test beside them: a window another test maps meanwhile changes what they
# read.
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
# The longest entries, with their seconds in the plain-heap sanitizer pass
# on two cores (--gtest_filter patterns; an entry holding a test that a
# pattern matches gets its COST). A fresh tree has no times of its own, and
# ctest starts the entries of the highest cost first: a long entry started
# among the last would leave the other cores idle at the end of a pass.
set(ZV_TEST_COSTS
  VexilDialog.* 49 SidebandFixture.* 16 QorFileVersions.* 13 DeviceTest.* 12 MenusOnScreen.* 11
  RichDrawTest.* 11 UgcChapterDecode.* 11 GpuCheckDialogModule.* 11 BtkStartup.ExitUnderAThreadTakingTheLibraryGuard 10
  OnX.* 10 TextLayerStartup.* 9 ThemeLibrariesTest.* 9 WinTextTest.* 9 FtextDrawTest.* 8 MenuPaneViewTest.* 8
  OrderlyExit.* 8 TChannelTest.* 7 LzwInterop.* 7 PushButtonInputTest.* 7 DialogSystemMenuOnScreen.* 6
  BtkLogManager.* 6 MemmgrThreads.SizeClassesGrowWhileOtherThreadsLookThemUp 6 ImageDriverTest.* 6 PlainHeap.* 6
  DropsOnX.* 6 GpuCheckProbe.* 6 BtkStackWalker.* 5 RawPeerFixture.* 5 DrawingAreaViewTest.* 5 ToolBarViewTest.* 5
  WinDrawingTest.* 5 UgcGuard.* 5 BtkEvWaits.* 5
)
# Lists the program's tests when ctest starts and the program is newer than
# the list, so that a new test file or test needs no edit anywhere. Listing
# a sanitizer program's tests takes over five seconds on a loaded machine.
function(zv_batch_tests name)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(ctest_file ${base}_batches.cmake)
  set(script ${PROJECT_SOURCE_DIR}/cmake/test_batches_list.cmake)
  set(together "")
  if(ZV_TEST_SUITES_TOGETHER)
    set(together SUITES_TOGETHER)
  endif()
  set(alone "")
  foreach(pattern ${ZV_TESTS_ALONE})
    string(APPEND alone " [==[${pattern}]==]")
  endforeach()
  set(serial "")
  foreach(pattern ${ZV_TESTS_SERIAL})
    string(APPEND serial " [==[${pattern}]==]")
  endforeach()
  set(pooled "")
  if(name IN_LIST ZV_POOLED_PROGRAMS)
    set(pooled " [==[*]==]")
  else()
    foreach(pattern ${ZV_TESTS_POOLED})
      string(APPEND pooled " [==[${pattern}]==]")
    endforeach()
  endif()
  set(costs "")
  foreach(item ${ZV_TEST_COSTS})
    string(APPEND costs " [==[${item}]==]")
  endforeach()
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${ctest_file}]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${script}]==])
    include([==[${script}]==])
    zv_batch_tests_write(EXECUTABLE [==[$<TARGET_FILE:${name}>]==] WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      CTEST_FILE [==[${ctest_file}]==] BATCH ${ZV_TEST_BATCH} TIMEOUT 120 LIST_TIMEOUT 60 LABEL ${name}
      ${together} ALONE${alone} SERIAL${serial} POOLED${pooled} COSTS${costs})
  endif()
  include([==[${ctest_file}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
