#include "zarevud/baselib/srcsys/btkstartup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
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
    _exit(7);
}

// Probes around the steps whose objects can be looked at. A probe placed
// just before a step finds no object yet and registers its exit check
// before the step's clean-up, so that check runs after it and must find the
// object gone; a probe placed just after finds the object, and its check
// runs before the clean-up and must still find it. Each failure has an exit
// code of its own.
struct Watched {
    int32_t place;
    bool (*alive)();
    bool looked_at_before; // false: looking would make it (made on first use)
};

const Watched WATCHED[] = {
    { 41, [] { return btk_fsentry_guard != nullptr; }, true },
    { 47, [] { return btk_dbghelp_lock() != nullptr; }, false },
    { 56, [] { return thrLibraryGuard() != nullptr; }, true },
    { 60, [] { return btk_serializer_guard != nullptr; }, true },
};
constexpr int32_t WATCHED_COUNT = int32_t(sizeof WATCHED / sizeof WATCHED[0]);

template <int I>
void check_gone()
{
    if (WATCHED[I].alive())
        _exit(40 + I);
}

template <int I>
void check_alive()
{
    if (!WATCHED[I].alive())
        _exit(60 + I);
}

template <int I>
void probe_before()
{
    if (WATCHED[I].looked_at_before && WATCHED[I].alive())
        _exit(20 + I);
    std::atexit(check_gone<I>);
}

template <int I>
void probe_after()
{
    if (!WATCHED[I].alive())
        _exit(30 + I);
    std::atexit(check_alive<I>);
}

// The base toolkit's steps between the probes, then the exit.
void run_probed_startup()
{
    static_assert(WATCHED_COUNT == 4);
    const btkStartupStep before[] = { { WATCHED[0].place, probe_before<0> },
                                      { WATCHED[1].place, probe_before<1> },
                                      { WATCHED[2].place, probe_before<2> },
                                      { WATCHED[3].place, probe_before<3> } };
    const btkStartupStep after[] = { { WATCHED[0].place, probe_after<0> },
                                     { WATCHED[1].place, probe_after<1> },
                                     { WATCHED[2].place, probe_after<2> },
                                     { WATCHED[3].place, probe_after<3> } };
    std::atexit(check_ended);
    // At one place the first table's step runs first.
    const btkStartupSteps tables[] = { { before, WATCHED_COUNT }, btkBaselib_StartupSteps(), { after, WATCHED_COUNT } };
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
    EXPECT_EXIT(run_probed_startup(), testing::ExitedWithCode(7), "");
}

}  // namespace
