// The action queue: ring growth in place, front inserts, listeners, scans,
// taking and restoring the queue, and the type checks. Every test runs in a
// process of its own, so each starts with the empty queue of 256 positions.
#include "coretools/services/ct_action_queue.h"

#include "coretools/services/ct_diag.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Both process functions append here, so this holds the payloads in the order they ran. The
// payloads are integers packed into pointers by tag.
std::vector<intptr_t> s_processed;
std::vector<intptr_t> s_freed;
int32_t s_type = -1;
int32_t s_other_type = -1;

int record_process(int32_t, void* data)
{
    s_processed.push_back(reinterpret_cast<intptr_t>(data));
    // A result other than 0 or 1, so a test can tell that aq_process_next passes on the process
    // function's own value.
    return 7;
}

void record_free(int32_t, void* data)
{
    s_freed.push_back(reinterpret_cast<intptr_t>(data));
}

// A process function that puts an urgent action at the front.
int insert_urgent(int32_t, void* data)
{
    s_processed.push_back(reinterpret_cast<intptr_t>(data));
    // Runs while aq_process_next is still busy with the current action, so the queue has to accept
    // an insert in the middle of processing.
    aq_insert_action(s_type, reinterpret_cast<void*>(intptr_t{999}));
    return 1;
}

// Packs an integer into the data pointer. Nothing is allocated, so the free function has only to
// record what it was given.
void* tag(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

struct ActionQueue : ::testing::Test {
    void SetUp() override
    {
        s_processed.clear();
        s_freed.clear();
        s_type = aq_register_action_type("UI_DIALOG_ACTION", record_process, record_free);
        s_other_type = aq_register_action_type("UI_CMD_ACTION", insert_urgent, record_free);
    }

    // Runs the queue until it is empty and returns what ran during this call alone, since earlier
    // records are cleared first. The loop ends only if each step removes an action: a listener
    // that holds the head would keep it going forever.
    static std::vector<intptr_t> drain()
    {
        s_processed.clear();
        while (aq_count() > 0)
            aq_process_next();
        return s_processed;
    }
};

// The upper end is left out: sequence(0, 3) gives 0, 1, 2.
std::vector<intptr_t> sequence(intptr_t from, intptr_t to)
{
    std::vector<intptr_t> values;
    for (intptr_t v = from; v < to; ++v)
        values.push_back(v);
    return values;
}

} // namespace

TEST_F(ActionQueue, AFullRingGrowsBy16AndKeepsOrder)
{
    ASSERT_EQ(aq_capacity(), 256);
    for (intptr_t i = 0; i < 256; ++i)
        ASSERT_EQ(aq_enqueue_action(s_type, tag(i)), 1);
    // A ring that is exactly full has not grown yet. Only the push that finds no room, the 257th,
    // adds the 16 positions.
    EXPECT_EQ(aq_capacity(), 256);
    EXPECT_EQ(aq_enqueue_action(s_type, tag(256)), 1);
    EXPECT_EQ(aq_capacity(), 272);
    EXPECT_EQ(aq_count(), 257);
    EXPECT_EQ(drain(), sequence(0, 257));
}

TEST_F(ActionQueue, GrowthAfterTheHeadWrappedKeepsOrder)
{
    // These 100 actions serve only to move the head. Once drained, the queue is empty with its
    // head at 100, so later records run up to position 255 and go on from 0.
    for (intptr_t i = 0; i < 100; ++i)
        aq_enqueue_action(s_type, tag(-1));
    drain();
    ASSERT_EQ(aq_head(), 100);
    for (intptr_t i = 0; i < 290; ++i) // two growths, the first with the head at 100
        ASSERT_EQ(aq_enqueue_action(s_type, tag(i)), 1);
    // The first 256 records fit; numbers 257, 273 and 289 each find the ring full and add 16,
    // giving 272, 288 and 304.
    EXPECT_EQ(aq_capacity(), 304);
    // Front inserts into a full, wrapped ring grow it at the head too.
    for (intptr_t i = 0; i < 20; ++i)
        ASSERT_EQ(aq_insert_action(s_type, tag(-2 - i)), 1);
    // The last front insert runs first. The inserts gave -2 down to -21, so the expected order
    // starts at -21 and climbs to -2, followed by 0 to 289.
    std::vector<intptr_t> want;
    for (intptr_t i = 19; i >= 0; --i)
        want.push_back(-2 - i);
    const std::vector<intptr_t> rest = sequence(0, 290);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(drain(), want);
}

TEST_F(ActionQueue, FrontInsertsStepTheHeadBackAndWrap)
{
    EXPECT_EQ(aq_insert_action(s_type, tag(1)), 1);
    EXPECT_EQ(aq_head(), 0); // an empty queue takes the record at the head
    EXPECT_EQ(aq_insert_action(s_type, tag(2)), 1);
    // One step back from position 0 wraps to the last of the 256 positions. Record 2 now sits at
    // 255, 1 at 0, and the 3 queued next goes to position 1.
    EXPECT_EQ(aq_head(), 255);
    EXPECT_EQ(aq_enqueue_action(s_type, tag(3)), 1);
    EXPECT_EQ(drain(), (std::vector<intptr_t>{2, 1, 3}));
}

TEST_F(ActionQueue, AnActionInsertedByAProcessFunctionRunsNext)
{
    aq_enqueue_action(s_other_type, tag(1));
    aq_enqueue_action(s_type, tag(2));
    aq_enqueue_action(s_type, tag(3));
    EXPECT_EQ(aq_process_next(), 1); // the process function's result
    // The head must now be the urgent action. If the finished action were removed by dropping
    // whatever is at the head afterwards, 999 would be lost here.
    EXPECT_EQ(aq_peek_type(), s_type);
    void* data = nullptr;
    EXPECT_EQ(aq_peek_action(nullptr, &data), 1);
    EXPECT_EQ(data, tag(999));
    EXPECT_EQ(aq_process_next(), 7);
    // Checked before drain, which clears the record.
    EXPECT_EQ(s_processed, (std::vector<intptr_t>{1, 999}));
    EXPECT_EQ(drain(), (std::vector<intptr_t>{2, 3}));
}

namespace {

int s_listener_calls;

// Reads its verdict through the pointer on every call, so the test can change the answer while the
// listener stays registered. Zero holds the action, nonzero lets it run.
int hold(void* data)
{
    ++s_listener_calls;
    return *static_cast<int*>(data);
}

} // namespace

TEST_F(ActionQueue, AListenerReturningZeroHoldsTheHead)
{
    int verdict = 0;
    ASSERT_GE(aq_add_listener(hold, &verdict), 0);
    aq_enqueue_action(s_type, tag(5));
    // Zero is also the result for an empty queue, so the count and the type at the head are
    // checked to show that the action is still waiting.
    EXPECT_EQ(aq_process_next(), 0);
    EXPECT_EQ(aq_process_next(), 0);
    EXPECT_EQ(aq_count(), 1);
    EXPECT_EQ(aq_peek_type(), s_type);
    EXPECT_TRUE(s_processed.empty());
    // One call for each aq_process_next; counting and peeking do not ask the listener.
    EXPECT_EQ(s_listener_calls, 2);

    verdict = 1;
    EXPECT_EQ(aq_process_next(), 7);
    // With the verdict back at 0 the listener would hold action 6, so the 7 below shows that it is
    // really gone.
    verdict = 0;
    aq_enqueue_action(s_type, tag(6));
    aq_remove_listener(hold);
    EXPECT_EQ(aq_call_listeners(1), 1);
    EXPECT_EQ(aq_process_next(), 7);
    EXPECT_EQ(s_processed, (std::vector<intptr_t>{5, 6}));
}

namespace {

int s_scan_calls;

int remove_all(int32_t, void*, void*)
{
    ++s_scan_calls;
    return AQ_SCAN_REMOVE;
}

int stop_at_first(int32_t, void*, void*)
{
    ++s_scan_calls;
    return AQ_SCAN_STOP;
}

int remove_odd(int32_t, void* data, void*)
{
    // Compares with 0 because the remainder of a negative odd number is -1 in C++. Returning 0
    // keeps the record and lets the scan go on.
    return reinterpret_cast<intptr_t>(data) % 2 != 0 ? AQ_SCAN_REMOVE : 0;
}

} // namespace

TEST_F(ActionQueue, ScansRemoveThroughTheFreeFunction)
{
    for (intptr_t i = 0; i < 6; ++i)
        aq_enqueue_action(s_type, tag(i));
    // A null scan function gives 0, while a scan that is stopped early still counts as done and
    // gives 1.
    EXPECT_EQ(aq_scan_queue(nullptr, nullptr), 0);
    EXPECT_EQ(aq_scan_queue(stop_at_first, nullptr), 1);
    EXPECT_EQ(s_scan_calls, 1);
    EXPECT_EQ(aq_scan_queue(remove_odd, nullptr), 1);
    EXPECT_EQ(s_freed, (std::vector<intptr_t>{1, 3, 5}));
    EXPECT_EQ(aq_count(), 3);
    // Reset so that the next count covers only the three even records left: 0, 2 and 4.
    s_scan_calls = 0;
    EXPECT_EQ(aq_scan_queue(remove_all, nullptr), 1);
    EXPECT_EQ(s_scan_calls, 3);
    EXPECT_EQ(s_freed, (std::vector<intptr_t>{1, 3, 5, 0, 2, 4}));
    EXPECT_EQ(aq_count(), 0);
    EXPECT_EQ(aq_process_next(), 0);
}

TEST_F(ActionQueue, AnEmptyQueueLeavesPeekOutputsAlone)
{
    int32_t type = 42;
    void* data = tag(42);
    EXPECT_EQ(aq_peek_type(), -1);
    EXPECT_EQ(aq_peek_action(&type, &data), 0);
    EXPECT_EQ(type, 42);
    EXPECT_EQ(data, tag(42));
    EXPECT_EQ(aq_process_next(), 0);
}

TEST_F(ActionQueue, TakeAndRestoreKeepOrder)
{
    for (intptr_t i = 0; i < 3; ++i)
        aq_enqueue_action(s_type, tag(i));
    aq_action* saved = nullptr;
    EXPECT_EQ(aq_take_queue(nullptr), 0);
    ASSERT_EQ(aq_take_queue(&saved), 1);
    EXPECT_EQ(aq_count(), 0);
    ASSERT_EQ(xar_count(&saved), 3);
    EXPECT_EQ(saved[2].data, tag(2));

    set_run_mode(1); // the warning is an information note, printed outside the normal mode
    testing::internal::CaptureStdout();
    EXPECT_EQ(aq_restore_queue(&saved), 1);
    // A successful restore uses up the array and clears the caller's pointer, so there is nothing
    // left to free.
    EXPECT_EQ(saved, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // nothing was waiting
    ASSERT_EQ(aq_take_queue(&saved), 1);

    aq_enqueue_action(s_type, tag(10));
    aq_enqueue_action(s_type, tag(11));
    testing::internal::CaptureStdout();
    EXPECT_EQ(aq_restore_queue(&saved), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Warning! queue is not empty, restored actions will be added at the start."),
              std::string::npos);
    EXPECT_EQ(drain(), (std::vector<intptr_t>{0, 1, 2, 10, 11}));
    EXPECT_EQ(aq_restore_queue(nullptr), 0);
}

TEST_F(ActionQueue, ARestoreBeyondTheCapacityIsRefused)
{
    aq_action* saved = static_cast<aq_action*>(xar_alloc(200, sizeof(aq_action), 1));
    for (int i = 0; i < 200; ++i)
        saved[i] = aq_action{s_type, tag(i)};
    for (intptr_t i = 0; i < 60; ++i)
        aq_enqueue_action(s_type, tag(1000 + i));
    // 200 saved and 60 waiting make 260, more than 256. A push would grow the ring, but a restore
    // refuses and leaves both the queue and the array as they were.
    EXPECT_EQ(aq_restore_queue(&saved), 0);
    ASSERT_NE(saved, nullptr); // still the caller's
    EXPECT_EQ(aq_count(), 60);
    EXPECT_EQ(aq_capacity(), 256);
    xar_free(&saved);
    drain();
}

TEST_F(ActionQueue, TypesAreNumberedInOrderAndCheckedOnPush)
{
    // Registering a name again does not look up the old type: it takes the next number.
    const int32_t again = aq_register_action_type("UI_DIALOG_ACTION", record_process, nullptr);
    EXPECT_NE(again, s_type);
    EXPECT_EQ(again, s_other_type + 1);
    EXPECT_EQ(aq_enqueue_action(again + 1, tag(1)), 0); // equal to the number of types
    EXPECT_EQ(aq_insert_action(again + 1, tag(1)), 0);
    EXPECT_EQ(aq_enqueue_action(-1, tag(1)), 0);
    EXPECT_EQ(aq_count(), 0);
    EXPECT_EQ(aq_enqueue_action(again, tag(1)), 1);
    EXPECT_EQ(aq_scan_queue(remove_all, nullptr), 1); // a type without a free function
    EXPECT_EQ(aq_count(), 0);
}
