#include "zarevud/baselib/srcsys/btkstartup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/srcsys/btktraceback.h"
#include "zarevud/baselib/srcsys/btkuuid.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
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

TEST(BtkStartup, TeardownRunsInReverseAtExit)
{
    EXPECT_EXIT(
        {
            std::atexit(check_ended);
            const btkStartupSteps tables[] = { btkBaselib_StartupSteps() };
            btk_startup_run(tables, 1);
            std::atexit(check_started);
            std::exit(0);
        },
        testing::ExitedWithCode(7), "");
}

}  // namespace
