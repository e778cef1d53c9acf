#include "zarevud/baselib/srcsys/btkstartup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <atomic>
#include <thread>

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/srcnet/btkasyncpoller.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/srcsys/btkprocenv.h"
#include "zarevud/baselib/srcsys/btktraceback.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/srcsys/btkstackwalker.h"
#include "zarevud/baselib/srcsys/btkuuid.h"
#include "zarevud/baselib/streamsrc/btkfilestream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

std::string s_trace;

template <char C>
void mark()
{
    s_trace += C;
}

TEST(BtkStartup, TablesMergeByPlaceKeepingEachTablesOrder)
{
    const btkStartupStep low[] = { { 1, mark<'a'> }, { 5, mark<'c'> }, { 9, mark<'f'> } };
    const btkStartupStep high[] = { { 3, mark<'b'> }, { 5, mark<'d'> }, { 6, mark<'e'> } };
    const btkStartupSteps tables[] = { { low, 3 }, { high, 3 }, { nullptr, 0 } };
    btk_startup_run(tables, 3);
    EXPECT_EQ(s_trace, "abcdef");
}

TEST(BtkStartup, BaseToolkitStepsRunAlone)
{
    ASSERT_EQ(btkEvent::CurrentKind, 0);
    ASSERT_EQ(btk_fsentry_guard, nullptr);
    ASSERT_EQ(btk_serializer_guard, nullptr);
    ASSERT_EQ(thrLibraryGuard(), nullptr);
    ASSERT_EQ(btk_rtl_pow2(), 0);
    const btkStartupSteps tables[] = { btkBaselib_StartupSteps() };
    btk_startup_run(tables, 1);
    // Only the base toolkit's own kind was drawn.
    EXPECT_EQ(btkEvent::CurrentKind, 1);
    EXPECT_EQ(btk_startup_event_kind(), 1);
    EXPECT_EQ(btkBaselib_Status(), E_OK);
    EXPECT_EQ(btkUuid_ModuleStatus(), E_OK);
    // The process's own runtime core took the traceback writer and published it.
    EXPECT_EQ(btk_shared_object_get("WIN_TRACEBACK"), reinterpret_cast<void*>(&btkTraceback_Hook));
    // The counter's mutex exists now and NextKind goes through it.
    EXPECT_EQ(btkEvent::NextKind(), 2);
    EXPECT_NE(btk_startup_statics_set(), nullptr);
    EXPECT_NE(thr_state.all_workers_gone, nullptr);
    EXPECT_EQ(btk_i18n_status(), E_OK);
    EXPECT_EQ(btkOSVersion_ModuleStatus(), E_OK);
    // The module guards and the library guard.
    EXPECT_NE(btk_fsentry_guard, nullptr);
    EXPECT_NE(btk_serializer_guard, nullptr);
    thrMutex* library_guard = thrLibraryGuard();
    EXPECT_NE(library_guard, nullptr);
    // Switching threading on keeps the start-up's library guard.
    ASSERT_TRUE(thrEnableThreading());
    EXPECT_EQ(thrLibraryGuard(), library_guard);
    EXPECT_EQ(btkProcess::StdStream.NativeReadHandle(), -1);
    // The objects nothing fills or uses yet: made, empty, distinct.
    for (int32_t slot = 0; slot < BTK_BASELIB_FILE_SLOTS; ++slot)
        EXPECT_EQ(btkBaselib_FileTable()[slot], nullptr) << slot;
    ASSERT_NE(btkString_BufferSet(), nullptr);
    EXPECT_EQ(btkString_BufferSet()->Count(), 0);
    ASSERT_NE(btkString_RuntimeMutex(), nullptr);
    EXPECT_TRUE(btk_sync_is_valid(btkString_RuntimeMutex()));
    ASSERT_NE(thrLibraryRuntimeMutex(), nullptr);
    EXPECT_TRUE(btk_sync_is_valid(thrLibraryRuntimeMutex()));
    EXPECT_NE(btk_poller_guard, nullptr);
    EXPECT_NE(btk_event_guard, nullptr);
    EXPECT_NE(btk_event_kind_mutex, nullptr);
    ASSERT_NE(btk_sb_mutexes[0], nullptr);
    ASSERT_NE(btk_sb_mutexes[1], nullptr);
    EXPECT_NE(btk_sb_mutexes[0], btk_sb_mutexes[1]);
    EXPECT_EQ(btk_rtl_pow2(), 64);
    // The string module's runtime mutex is made once.
    btk_sync_handle* string_mutex = btkString_RuntimeMutex();
    btkString_RuntimeMutexMake();
    EXPECT_EQ(btkString_RuntimeMutex(), string_mutex);
}

// A stream the test puts into the base library's file table before the
// start-up: its text is written only when the stream is closed, so after
// the release it is on disk and the descriptor is gone.
constexpr int32_t FILLED_SLOT = 5;
constexpr char FILLED_TEXT[] = "kept until closed";
char s_filled_path[64];
int s_filled_descriptor = -1;

bool fill_file_slot()
{
    std::strcpy(s_filled_path, "/tmp/btkstartup_filesXXXXXX");
    const int descriptor = mkstemp(s_filled_path);
    if (descriptor < 0)
        return false;
    FILE* stream = fdopen(descriptor, "w");
    if (stream == nullptr)
        return false;
    // Fully buffered: nothing reaches the file before the close.
    static char buffer[256];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    std::fputs(FILLED_TEXT, stream);
    s_filled_descriptor = descriptor;
    btkBaselib_FileTable()[FILLED_SLOT] = stream;
    return true;
}

bool filled_stream_closed()
{
    errno = 0;
    if (fcntl(s_filled_descriptor, F_GETFD) != -1 || errno != EBADF)
        return false;
    char text[64] = {};
    FILE* file = std::fopen(s_filled_path, "r");
    if (file == nullptr)
        return false;
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    unlink(s_filled_path);
    return got == std::strlen(FILLED_TEXT) && std::strcmp(text, FILLED_TEXT) == 0;
}

// Exit functions registered before and after the start-up: the later one
// runs first and sees the modules started, the earlier one runs after the
// whole teardown and sees them ended. A failure changes the exit code.
void check_started()
{
    if (btkBaselib_Status() != E_OK || btkUuid_ModuleStatus() != E_OK || btk_startup_statics_set() == nullptr
        || btkOSVersion_ModuleStatus() != E_OK)
        _exit(11);
}

void check_ended()
{
    if (btkBaselib_Status() != E_NOT_INITIALIZED || btkUuid_ModuleStatus() != E_NOT_INITIALIZED
        || btk_startup_statics_set() != nullptr || btkOSVersion_ModuleStatus() != E_NOT_INITIALIZED)
        _exit(12);
    if (!filled_stream_closed())
        _exit(15);
    _exit(7);
}

// Probes around the steps whose objects can be looked at. A probe placed
// just before a step looks at the object as it must be then, and registers
// its exit check before the step's clean-up, so that check runs after it:
// it must find the object gone, or still there where the step has no exit
// function. A probe placed just after finds the object, and its check runs
// before the clean-up and must still find it. Each failure has an exit code
// of its own.
enum class Before {
    Missing,  // not there yet
    Unlooked, // looking would make it (made on first use)
    Present,  // there already (put there by the test)
};

struct Watched {
    int32_t place;
    bool (*alive)();
    Before before;
    bool has_exit; // false: kept after the teardown
};

const Watched WATCHED[] = {
    { 40, [] { return btkBaselib_FileTable()[FILLED_SLOT] != nullptr; }, Before::Present, true },
    { 41, [] { return btk_fsentry_guard != nullptr; }, Before::Missing, true },
    { 42, [] { return btkString_BufferSet() != nullptr; }, Before::Missing, true },
    { 43, [] { return btkString_RuntimeMutex() != nullptr; }, Before::Missing, false },
    { 47, [] { return btk_dbghelp_lock() != nullptr; }, Before::Unlooked, true },
    { 50, [] { return btk_poller_guard != nullptr; }, Before::Missing, true },
    { 56, [] { return thrLibraryGuard() != nullptr; }, Before::Missing, true },
    { 57, [] { return thrLibraryRuntimeMutex() != nullptr; }, Before::Missing, true },
    { 60, [] { return btk_serializer_guard != nullptr; }, Before::Missing, true },
    { 64, [] { return btk_sb_mutexes[0] != nullptr; }, Before::Missing, true },
    { 65, [] { return btk_sb_mutexes[1] != nullptr; }, Before::Missing, true },
    { 68, [] { return btk_event_guard != nullptr; }, Before::Missing, true },
    { 72, [] { return btk_rtl_pow2() == 64; }, Before::Missing, false },
};
constexpr size_t WATCHED_COUNT = sizeof WATCHED / sizeof WATCHED[0];

template <size_t I>
void check_after_teardown()
{
    if (WATCHED[I].alive() == WATCHED[I].has_exit)
        _exit(int(160 + I));
}

template <size_t I>
void check_alive()
{
    if (!WATCHED[I].alive())
        _exit(int(190 + I));
}

template <size_t I>
void probe_before()
{
    const Before before = WATCHED[I].before;
    if (before != Before::Unlooked && WATCHED[I].alive() != (before == Before::Present))
        _exit(int(100 + I));
    std::atexit(check_after_teardown<I>);
}

template <size_t I>
void probe_after()
{
    if (!WATCHED[I].alive())
        _exit(int(130 + I));
    std::atexit(check_alive<I>);
}

// The base toolkit's steps between the probes, then the exit.
template <size_t... I>
void run_probed_startup(std::index_sequence<I...>)
{
    const btkStartupStep before[] = { { WATCHED[I].place, probe_before<I> }... };
    const btkStartupStep after[] = { { WATCHED[I].place, probe_after<I> }... };
    std::atexit(check_ended);
    if (!fill_file_slot())
        _exit(16);
    // At one place the first table's step runs first.
    const btkStartupSteps tables[] = { { before, int32_t(WATCHED_COUNT) },
                                       btkBaselib_StartupSteps(),
                                       { after, int32_t(WATCHED_COUNT) } };
    btk_startup_run(tables, 3);
    // A second start of a started module answers its status and its end
    // leaves the module started: only the start-up's exit step ends it.
    if (btkOSVersion_ModuleStart() != E_OK)
        _exit(13);
    btkOSVersion_ModuleEnd();
    if (btkOSVersion_ModuleStatus() != E_OK)
        _exit(14);
    std::atexit(check_started);
    std::exit(0);
}

TEST(BtkStartup, TeardownRunsInReverseAtExit)
{
    EXPECT_EXIT(run_probed_startup(std::make_index_sequence<WATCHED_COUNT>()), testing::ExitedWithCode(7), "");
}

// An exit function registered before the start-up runs after the whole
// teardown: the shared objects it uses are still answered (made anew where
// their guard is gone) and the process stream still answers, without a
// crash.
void use_after_teardown()
{
    if (btkBinarySerializer::Instance() == nullptr || btkXDRSerializer::Instance() == nullptr ||
        btkAsciiSerializer::Instance() == nullptr)
        _exit(21);
    if (btkDefaultTimeFormat() != "%a %b %d %H:%M:%S %y")
        _exit(22);
    btkProcess::IStream* in = &btkProcess::StdStream;
    btkProcess::OStream* out = &btkProcess::StdStream;
    if (in->NativeReadHandle() != -1 || out->NativeWriteHandle() != -1)
        _exit(23);
    thrLibraryLock();
    thrLibraryUnlock();
    _exit(7);
}

void start_then_exit()
{
    std::atexit(use_after_teardown);
    const btkStartupSteps tables[] = { btkBaselib_StartupSteps() };
    btk_startup_run(tables, 1);
    if (!thrEnableThreading())
        _exit(20);
    std::exit(0);
}

TEST(BtkStartup, ObjectsUsedAfterTheirExitStepsStillAnswer)
{
    EXPECT_EXIT(start_then_exit(), testing::ExitedWithCode(7), "");
}

// A thread that goes on taking the library guard while the process exits
// is not left with a deleted lock.
void exit_under_a_locking_thread()
{
    const btkStartupSteps tables[] = { btkBaselib_StartupSteps() };
    btk_startup_run(tables, 1);
    if (!thrEnableThreading())
        _exit(20);
    static std::atomic<bool> running{false};
    std::thread([] {
        for (;;) {
            thrLibraryLock();
            running = true;
            thrLibraryUnlock();
        }
    }).detach();
    while (!running)
        std::this_thread::yield();
    std::exit(7);
}

TEST(BtkStartup, ExitUnderAThreadTakingTheLibraryGuard)
{
    for (int round = 0; round < 20; ++round)
        EXPECT_EXIT(exit_under_a_locking_thread(), testing::ExitedWithCode(7), "") << round;
}

}  // namespace
