/*
 * Tests the sweep that cleans up and unloads extension libraries, called directly and from its
 * two-second timer. Each test loads a real test library, points its clean-up hook at a recorder
 * and registers it; the sweep's effect is then read from the recorded flags and from whether the
 * module pointer went null.
 */
#include "zarevud/asyncore/srcaevents/btkevextlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/plat_library.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "tests/support/ev_harness.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

// The library's clean-up calls, made on the pool's worker or the test's
// thread.
std::mutex s_cleanups_lock;
std::vector<int> s_cleanups;
void record_cleanup(int flag)
{
    std::lock_guard<std::mutex> hold(s_cleanups_lock);
    s_cleanups.push_back(flag);
}
std::vector<int> cleanups()
{
    std::lock_guard<std::mutex> hold(s_cleanups_lock);
    return s_cleanups;
}

// A shared record and the test library registered in it.
struct Sweep : ::testing::Test {
    btkEvCtxShared shared{};
    btkDlExtLibrary library{};
    // Points into the loaded module, so it must not be touched once a sweep has unloaded the
    // library.
    int* used = nullptr;

    void SetUp() override
    {
        s_cleanups.clear();
        btk_ev_shared_construct(&shared);
        plat_critical_section_init(&library.section);
        library.module = plat_library_load(ZV_DLEXT_TEST_LIBRARY);
        ASSERT_NE(library.module, nullptr);
        used = static_cast<int*>(plat_library_symbol(library.module, "dlext_used"));
        auto** hook = static_cast<void (**)(int)>(plat_library_symbol(library.module, "dlext_cleanup_hook"));
        ASSERT_NE(used, nullptr);
        ASSERT_NE(hook, nullptr);
        *hook = record_cleanup;
        ASSERT_TRUE(btk_dlext_register(&shared, &library));
    }
    void TearDown() override
    {
        // A sweep that unloads the library nulls the pointer, so this frees a module that is still
        // loaded and avoids a second free.
        if (library.module != nullptr)
            (void)plat_library_free(library.module);
        plat_critical_section_delete(&library.section);
        // The record's own entry sits in its second and third arrays.
        btk_pvt_free(shared.arrays[2].items[0]);
        for (btk_ev_array& array : shared.arrays)
            btk_ev_array_release(&array);
        plat_critical_section_delete(&shared.section);
    }
};

} // namespace

TEST_F(Sweep, UnusedLibraryIsCleanedUpAndUnloadedUnlessItStays)
{
    *used = 1;
    btk_dlext_sweep(&shared);
    EXPECT_TRUE(cleanups().empty());
    EXPECT_NE(library.module, nullptr);

    *used = 0;
    // The flag holds back the unload but not the clean-up call: this sweep records a 0 and leaves
    // the module in place.
    library.keep_loaded = true;
    btk_dlext_sweep(&shared);
    EXPECT_EQ(cleanups(), (std::vector<int>{0}));
    EXPECT_NE(library.module, nullptr);

    library.keep_loaded = false;
    btk_dlext_sweep(&shared);
    EXPECT_EQ(cleanups(), (std::vector<int>{0, 0}));
    EXPECT_EQ(library.module, nullptr);
    // Asks the loader by name, which proves a real unload and not just a cleared pointer.
    EXPECT_EQ(plat_library_find_loaded(ZV_DLEXT_TEST_LIBRARY), nullptr);
    btk_dlext_sweep(&shared); // nothing left to do
    EXPECT_EQ(cleanups().size(), 2u);
}

TEST_F(Sweep, BusyLibraryIsSkipped)
{
    *used = 0;
    std::atomic<int> phase{0};
    std::thread user([&] {
        plat_critical_section_enter(&library.section);
        phase = 1;
        while (phase != 2)
            std::this_thread::yield();
        plat_critical_section_leave(&library.section);
    });
    while (phase != 1)
        std::this_thread::yield();
    // The other thread leaves the section after phase becomes 2, which is set below; a sweep that
    // waited for the section would hang here.
    btk_dlext_sweep(&shared);
    phase = 2;
    user.join();
    EXPECT_TRUE(cleanups().empty());
    EXPECT_NE(library.module, nullptr);
}

TEST_F(Sweep, TimerSweepsEveryTwoSecondsOnThePool)
{
    TestPool pool(1);
    EventContextScope scope(nullptr, &pool, nullptr);
    *used = 0;
    // Keeps the module loaded after the timed sweep, so the fixture still has it to free.
    library.keep_loaded = true;
    const int64_t before = ev_harness::now_filetime();
    btkEvTimer* timer = btk_dlext_timer_create(&shared);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(btkEv::GetThreadMode(timer), 1);
    // Times count in units of 100 ns, so 20000000 is two seconds.
    EXPECT_GE(timer->Record()->Deadline(), btkEv::RoundDeadline(before + 20000000));
    while (cleanups().empty())
        std::this_thread::yield();
    btkEv::Stop(timer, true);
    // The sweep runs on the pool's worker; waiting for it to end comes before the count is checked
    // and the timer released.
    btkEv::WaitIdle(timer->Record());
    EXPECT_EQ(cleanups(), (std::vector<int>{0}));
    timer->Release();
}
