/*
 * Registers exit callbacks per thread and per module and checks when and in which order they run.
 * Each callback appends its data text to one global string, so the string spells out the order.
 * Modules are named by an address inside their image, and the first registration of a module
 * returns 1, later ones 0, and refused ones -1. Tests that need the runtime restarted as a
 * secondary module do so inside IN_CHILD, apart from the state the other tests share.
 */
#include "zarevud/rtlcore/btk_thread_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "tests/zarevud/rtlcore/rtl_test_support.h"

namespace {

// Has no lock: a test reads what another thread appended only after joining that thread.
std::string g_data_calls;

// data must point to a NUL-terminated string that still exists when the callback runs, hence the
// static arrays in the tests.
void record_data_call(void* data)
{
    g_data_calls += static_cast<const char*>(data);
}

const void* own_module()
{
    return reinterpret_cast<const void*>(&btk_module_exit_stub);
}

// A module of its own: an image that no other code of the test registers
// with.
const void* foreign_module()
{
    return reinterpret_cast<const void*>(&std::bsearch);
}

// Registers for the test program's own module and, when that was the module's first registration,
// puts the exit stub on the process's exit list, so the stub is not added again by later calls.
void register_own(btk_exit_fn function, void* data, int32_t per_module)
{
    const int32_t result = btk_thread_atexit(own_module(), function, data, per_module);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(result, -1);
    if (result == 1)
        std::atexit(btk_module_exit_stub);
}

} // namespace

TEST(BtkThreadData, ExitCallbacksRunNewestFirstWhenTheThreadEnds)
{
    g_data_calls.clear();
    static char a[] = "a", b[] = "b", c[] = "c", m[] = "m";
    std::thread([] {
        register_own(record_data_call, a, 0);
        register_own(record_data_call, b, 0);
        // m is registered third, before c, so a plain reverse order would give "cmba". The
        // expected "mcba" shows that per-module callbacks form a group of their own.
        register_own(record_data_call, m, 1);
        register_own(record_data_call, c, 0);
        EXPECT_EQ(g_data_calls, "");
    }).join();
    EXPECT_EQ(g_data_calls, "mcba") << "per-module callbacks run first, then the thread's own";
}

TEST(BtkThreadData, EndReleasesTheRecordBeforeTheThreadEnds)
{
    g_data_calls.clear();
    static char a[] = "a", m[] = "m";
    std::string at_end;
    std::thread([&] {
        btkThreadData* before = btk_thread_data();
        ASSERT_NE(before, nullptr);
        ASSERT_NE(btk_thread_atexit(foreign_module(), record_data_call, a, 0), -1);
        ASSERT_NE(btk_thread_atexit(foreign_module(), record_data_call, m, 1), -1);
        btk_thread_data_end();
        // Copied right after the end call, so the checks can tell callbacks run by that call from
        // callbacks run later, when the thread really ends.
        at_end = g_data_calls;
        btk_thread_data_end(); // nothing left to release
        EXPECT_EQ(g_data_calls, at_end);
    }).join();
    EXPECT_EQ(at_end, "ma") << "the callbacks run at the end call, not when the thread ends";
    EXPECT_EQ(g_data_calls, "ma") << "nothing runs twice";
}

TEST(BtkThreadData, FirstRegistrationOfAModuleReportsOneAndTakesAReference)
{
    g_data_calls.clear();
    static char first[] = "1", second[] = "2", third[] = "3";
    // Other modules may hold references already, so the test compares with this starting count and
    // not with a fixed number.
    const int32_t count = btk_rtl_ref_count();
    EXPECT_EQ(btk_thread_atexit(foreign_module(), record_data_call, first, 0), 1);
    EXPECT_EQ(btk_rtl_ref_count(), count + 1);
    EXPECT_EQ(btk_thread_atexit(foreign_module(), record_data_call, second, 0), 0);
    int32_t on_other_thread = -1;
    // The module is known to the whole process, so its first registration on another thread still
    // returns 0. That thread's callback runs when it ends, which puts "3" ahead of the main
    // thread's two.
    std::thread([&on_other_thread] {
        on_other_thread = btk_thread_atexit(foreign_module(), record_data_call, third, 0);
    }).join();
    EXPECT_EQ(on_other_thread, 0);
    EXPECT_EQ(g_data_calls, "3");
    EXPECT_EQ(btk_rtl_ref_count(), count + 1);

    // The module leaves: the calling thread's callbacks run, newest first.
    btk_module_detach(foreign_module());
    EXPECT_EQ(g_data_calls, "321");
    EXPECT_EQ(btk_rtl_ref_count(), count);
}

TEST(BtkThreadData, RemovalTakesTheNewestRegistrationFirst)
{
    static char older[] = "older", newer[] = "newer";
    register_own(record_data_call, older, 0);
    register_own(record_data_call, newer, 0);
    void* data = nullptr;
    // The search goes by module and function; the data pointer is an output that tells which of
    // the two equal registrations was taken.
    EXPECT_EQ(btk_thread_atexit_remove(own_module(), record_data_call, &data, 0), 1);
    EXPECT_EQ(data, newer);
    EXPECT_EQ(btk_thread_atexit_remove(own_module(), record_data_call, &data, 0), 1);
    EXPECT_EQ(data, older);
    // Both registrations are gone, so the third removal finds nothing and returns 0.
    EXPECT_EQ(btk_thread_atexit_remove(own_module(), record_data_call, &data, 0), 0);
}

TEST(BtkThreadData, RegistrationChecksItsArguments)
{
    EXPECT_EQ(btk_thread_atexit(own_module(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(btk_thread_atexit(nullptr, record_data_call, nullptr, 0), -1);
    // A local variable lies on the stack, in no loaded module, so its address cannot name one.
    int not_in_a_module = 0;
    EXPECT_EQ(btk_thread_atexit(&not_in_a_module, record_data_call, nullptr, 0), -1);
    // Removal has no error value for a null function here: it reports 0, as for a registration
    // that was not found.
    EXPECT_EQ(btk_thread_atexit_remove(own_module(), nullptr, nullptr, 0), 0);
}

TEST(BtkThreadData, RecordMadeByAGetterIsMarkedOnDemand)
{
    uint32_t flags = 0;
    int32_t slots = -1;
    // A new thread is used because it has no record yet; the first btk_thread_data call has to
    // make one, and the second must return the same.
    std::thread([&] {
        btkThreadData* data = btk_thread_data();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(btk_thread_data(), data);
        flags = data->flags;
        // Has to come before slot_count is read, since asking for the per-module record is what
        // makes the slot array grow.
        ASSERT_NE(btk_thread_module_data(), nullptr);
        slots = data->slot_count;
        EXPECT_STREQ(data->thread_name, "0");
    }).join();
    EXPECT_EQ(flags & BTK_THREAD_DATA_ON_DEMAND, BTK_THREAD_DATA_ON_DEMAND);
    EXPECT_EQ(slots, 8) << "slot 0 grows the per-module array to 8 entries";
}

TEST(BtkThreadData, SlotNineGrowsThePerModuleArrayToSixteen)
{
    // Index 9 needs at least ten entries, so the array of 8 that is enough for slot 0 must grow,
    // here to 16. The new per-module record starts with one reference.
    IN_CHILD({
        btkLibsCtx* owner = btk_get_libs_ctx();
        // Slots 1 to 8 are taken by other modules, so the restarted module gets 9.
        btkLibsCtx others[8];
        for (btkLibsCtx& other : others)
            CHILD_CHECK(btk_libs_ctx_construct(&other, owner) == 0);
        restart_as_secondary_module();
        CHILD_CHECK(btk_get_libs_ctx()->slot_index == 9);
        btkThreadData* data = btk_thread_data();
        CHILD_CHECK(btk_thread_module_data_of(data) != nullptr);
        CHILD_CHECK(data->slot_count == 16);
        CHILD_CHECK(data->slots[9] != nullptr && data->slots[9]->ref_count == 1 && data->slots[9]->four_capacity == 4);
    });
}

TEST(BtkThreadData, ModuleDetachRunsThePerModuleCallbacksOfTheThread)
{
    // The two registrations share a single entry of the per-module record, since both name the
    // same module. The detach runs them newest first, "yx", and takes the entry away.
    IN_CHILD({
        g_data_calls.clear();
        restart_as_secondary_module();
        static char x[] = "x", y[] = "y";
        // The main thread's record was made by the owner, so this module's
        // registrations go to its per-module record.
        CHILD_CHECK(btk_thread_data()->ctx != btk_get_libs_ctx());
        CHILD_CHECK(btk_thread_atexit(foreign_module(), record_data_call, x, 0) == 1);
        CHILD_CHECK(btk_thread_atexit(foreign_module(), record_data_call, y, 0) == 0);
        CHILD_CHECK(btk_thread_module_data()->entries.count == 1);
        btk_module_detach(foreign_module());
        CHILD_CHECK(g_data_calls == "yx");
        CHILD_CHECK(btk_thread_module_data()->entries.count == 0);
    });
}
