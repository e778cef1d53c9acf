// The main-thread callback queue: one run takes what was queued before it,
// skips what a callback removed, leaves what a callback queued for the next
// run, and queuing wakes a waiting loop.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/display/plat_message.h"
#include "platform/plat_thread.h"
#include "tests/ui/loop/loop_fixture.h"
#include "ui/commands/cmd_callbacks.h"
#include "ui/commands/cmd_start.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/loop/loop_event.h"

namespace {

std::vector<intptr_t>& ran_keys()
{
    static std::vector<intptr_t> keys;
    return keys;
}

void note_key(intptr_t key, intptr_t)
{
    ran_keys().push_back(key);
}

// Key 1 queues key 100; key 2 removes the entry of key 3.
void busy_key(intptr_t key, intptr_t data)
{
    note_key(key, data);
    if (key == 1)
        (void)_main_thread_add_callback(note_key, 100, 0);
    if (key == 2) {
        EXPECT_EQ(_main_thread_remove_callback(note_key, 3, 0), 1);
    }
}

int s_nested_result = -2;
void nested_run(intptr_t, intptr_t)
{
    s_nested_result = _main_thread_call_callbacks();
}

// Takes every message left in the thread's queue.
void drain_thread_messages()
{
    PlatMsg message;
    while (plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE) != 0) {
    }
}

struct MainThreadQueueTest : LoopTest {
    void SetUp() override
    {
        LoopTest::SetUp();
        _ui_commands_start();
        // Thread messages need the thread's queue.
        (void)plat_get_queue_status(0);
        ran_keys().clear();
        s_nested_result = -2;
        baseline = _main_thread_callback_count();
    }
    int baseline = 0;
};

TEST_F(MainThreadQueueTest, SeventeenQueuedCallbacksRunInOneCallInTheirOrder)
{
    EXPECT_EQ(_main_thread_add_callback(nullptr, 1, 0), 0);
    for (intptr_t key = 1; key <= 17; ++key)
        ASSERT_EQ(_main_thread_add_callback(note_key, key, 0), 1);
    EXPECT_EQ(_main_thread_callback_count(), baseline + 17);
    EXPECT_EQ(_main_thread_call_callbacks(), 1);
    std::vector<intptr_t> expected;
    for (intptr_t key = 1; key <= 17; ++key)
        expected.push_back(key);
    EXPECT_EQ(ran_keys(), expected);
    EXPECT_EQ(_main_thread_callback_count(), 0);
    EXPECT_EQ(_main_thread_call_callbacks(), 0);
}

TEST_F(MainThreadQueueTest, CallbacksQueuedOrRemovedDuringARunWaitOrNeverRun)
{
    ASSERT_EQ(_main_thread_add_callback(busy_key, 1, 0), 1);
    ASSERT_EQ(_main_thread_add_callback(busy_key, 2, 0), 1);
    ASSERT_EQ(_main_thread_add_callback(note_key, 3, 0), 1);
    ASSERT_EQ(_main_thread_add_callback(note_key, 4, 0), 1);
    // The pump's turn runs the queue; the callback queued meanwhile keeps it
    // from waiting: the thread message posted before is still there.
    drain_thread_messages();
    ASSERT_NE(plat_post_thread_message_w(plat_current_thread_id(), PLAT_WM_APP, 0, 0), 0);
    EXPECT_EQ(_uint_pump_messages(nullptr, nullptr), 1);
    EXPECT_EQ(ran_keys(), (std::vector<intptr_t>{1, 2, 4}));
    EXPECT_EQ(_main_thread_callback_count(), 1);
    PlatMsg message;
    EXPECT_NE(plat_peek_message_w(&message, nullptr, PLAT_WM_APP, PLAT_WM_APP, PLAT_PM_NOREMOVE), 0);
    // The next turn runs it, then waits and takes the message.
    (void)_uint_pump_messages(nullptr, nullptr);
    EXPECT_EQ(ran_keys(), (std::vector<intptr_t>{1, 2, 4, 100}));
    EXPECT_EQ(_main_thread_callback_count(), 0);
    drain_thread_messages();
}

TEST_F(MainThreadQueueTest, EqualEntriesAreQueuedTwiceAndRemovedFirstFirst)
{
    ASSERT_EQ(_main_thread_add_callback(note_key, 7, 70), 1);
    ASSERT_EQ(_main_thread_add_callback(note_key, 8, 80), 1);
    ASSERT_EQ(_main_thread_add_callback(note_key, 7, 70), 1);
    EXPECT_EQ(_main_thread_remove_callback(note_key, 7, 71), 0);
    EXPECT_EQ(_main_thread_remove_callback(note_key, 7, 70), 1);
    EXPECT_EQ(_main_thread_callback_count(), 2);
    EXPECT_EQ(_main_thread_call_callbacks(), 1);
    EXPECT_EQ(ran_keys(), (std::vector<intptr_t>{8, 7}));
}

TEST_F(MainThreadQueueTest, ANestedRunRunsNothing)
{
    ASSERT_EQ(_main_thread_add_callback(nested_run, 1, 0), 1);
    ASSERT_EQ(_main_thread_add_callback(note_key, 2, 0), 1);
    EXPECT_EQ(_main_thread_call_callbacks(), 1);
    EXPECT_EQ(s_nested_result, 0);
    // The nested call ran nothing; the outer run went on with the rest.
    EXPECT_EQ(ran_keys(), (std::vector<intptr_t>{2}));
}

TEST_F(MainThreadQueueTest, QueuingWakesALoopWaitingWithoutGraphics)
{
    drain_thread_messages();
    _ui_krn_set_ui_thread(plat_current_thread_id());
    _main_thread_set_wakeup_func(_ui_krn_wake_event_loop);
    EXPECT_EQ(_main_thread_wakeup(), 1);
    drain_thread_messages();
    std::thread other([] { (void)_main_thread_add_callback(note_key, 5, 0); });
    const uint32_t woke = plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10000, PLAT_QS_ALLINPUT,
                                                                PLAT_MWMO_INPUTAVAILABLE);
    other.join();
    EXPECT_EQ(woke, PLAT_WAIT_OBJECT_0);
    PlatMsg message;
    ASSERT_NE(plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE), 0);
    EXPECT_EQ(message.message, PLAT_WM_APP);
    drain_thread_messages();
    EXPECT_EQ(_main_thread_call_callbacks(), 1);
    EXPECT_EQ(ran_keys(), (std::vector<intptr_t>{5}));
}

} // namespace
