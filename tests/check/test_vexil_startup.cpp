/*
 * Checks that the start-up work is already done when a test body runs: the global objects exist,
 * the launch texts and the entry point table are empty, and the base library reports success. It
 * then runs the start-up again and compares the event kind once more. The values are process-wide,
 * so the test relies on nothing having changed them earlier.
 */
#include "check/vexil_startup.h"

#include <gtest/gtest.h>

#include "check/vexil_probe.h"
#include "coretools/services/ct_startup.h"
#include "coretools/storage/zst_startup.h"
#include "coretools/storage/zst_support.h"
#include "zarevud/asyncore/btk_asyncore_startup.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// The start-up ran before the test program's entry function.
TEST(VexilStartup, GlobalObjectsExistAtEntry)
{
    // These pointers are asserted, not just expected, because the lines below dereference them.
    ASSERT_NE(vexil_launch_texts[0], nullptr);
    ASSERT_NE(vexil_launch_texts[1], nullptr);
    EXPECT_TRUE(vexil_launch_texts[0]->empty());
    EXPECT_TRUE(vexil_launch_texts[1]->empty());
    EXPECT_EQ(btkEvent::CurrentKind, 2);
    EXPECT_EQ(btk_poller_event_kind(), 1);
    EXPECT_EQ(btkBaselib_Status(), E_OK);
    // Asserted for the same reason: the next line looks inside the table.
    ASSERT_NE(cuda_entry_points, nullptr);
    EXPECT_TRUE(cuda_entry_points->empty());
    EXPECT_NE(ct_event_log()->logger, nullptr);
    // The storage client's places 3 to 13.
    EXPECT_NE(zst_system_prefixes, nullptr);
    EXPECT_NE(zst_temp_prefixes, nullptr);
    EXPECT_NE(zst_root_prefixes, nullptr);
    EXPECT_NE(zst_recorded_paths, nullptr);
    EXPECT_NE(zst_system_texts, nullptr);
    EXPECT_NE(zst_temp_names, nullptr);
    EXPECT_NE(zst_session_mutex, nullptr);
    EXPECT_NE(zst_option_map, nullptr);
    EXPECT_NE(zst_ready_event, nullptr);
    EXPECT_NE(zst_install_root_entry, nullptr);
    EXPECT_NE(zst_ts_entry, nullptr);
    // The module guards and the thread library's library guard.
    EXPECT_NE(btk_fsentry_guard, nullptr);
    EXPECT_NE(btk_serializer_guard, nullptr);
    EXPECT_NE(thrLibraryGuard(), nullptr);
    // A second run changes nothing.
    vexil_run_startup();
    // Still 2, the value found before the second run.
    EXPECT_EQ(btkEvent::CurrentKind, 2);
}

}  // namespace
