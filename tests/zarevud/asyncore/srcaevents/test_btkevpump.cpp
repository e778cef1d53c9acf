/*
 * Checks the event pump's function table against real platform events, pipes and toolkit events,
 * and the sliced wait against a faked clock. The Pump fixture owns one wait set: a test adds
 * handles to it, signals some, then calls Wait or Poll and looks at the results and at the set's
 * own arrays. The FakeTime fixture replaces two process-wide function pointers and puts them back
 * afterwards, so slice lengths can be compared exactly without real time passing. Its recorded
 * waits and scripted results live in file-level variables that are reset before each of its tests.
 */
#include "zarevud/asyncore/srcaevents/btkevpump.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/plat_sync.h"
#include "platform/plat_waitset.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// A clock that only the fake wait moves, and the waits it was asked for.
uint64_t s_clock = 0;
// One entry for each fake wait, in call order; tests compare the whole list, so an extra or
// missing slice fails.
std::vector<uint32_t> s_waits;
// The input descriptor passed with each wait, parallel to s_waits; -1 marks a wait that did not
// watch input.
std::vector<int64_t> s_watched;
// Results the fake wait gives in turn; PLAT_WAIT_TIMEOUT once they run out.
std::vector<uint32_t> s_script;

uint64_t fake_clock()
{
    return s_clock;
}

// Stands in for the platform wait and ignores the handles it gets, so tests can pass made-up
// numbers for them.
uint32_t fake_wait(const int64_t*, int32_t, uint32_t milliseconds, int64_t input)
{
    s_waits.push_back(milliseconds);
    s_watched.push_back(input);
    // A scripted result returns before the clock moves, so even a scripted timeout takes no time.
    if (!s_script.empty()) {
        const uint32_t result = s_script.front();
        s_script.erase(s_script.begin());
        return result;
    }
    // The clock counts units of 100 nanoseconds, 10000 to the millisecond: a 100 ms wait adds
    // 1000000. An infinite wait has no length to add.
    if (milliseconds != PLAT_INFINITE)
        s_clock += static_cast<uint64_t>(milliseconds) * 10000;
    return PLAT_WAIT_TIMEOUT;
}

struct FakeTime : ::testing::Test {
    // Read while the fixture is constructed, before SetUp installs the fake, so this holds the
    // real clock.
    btkSystemTimeFn* real_clock = btkBaselibOps.system_time;
    void SetUp() override
    {
        s_clock = 130000000000000000ULL;
        s_waits.clear();
        s_watched.clear();
        s_script.clear();
        btkBaselibOps.system_time = fake_clock;
        btkEvPumpWait = fake_wait;
    }
    void TearDown() override
    {
        btkBaselibOps.system_time = real_clock;
        // Restored by name, not from a saved pointer, so plat_wait_handles is what later tests
        // wait with.
        btkEvPumpWait = plat_wait_handles;
    }
};

struct Pump : ::testing::Test {
    btkEvPumpAPI_Win32Wait* api = btk_ev_pump_api();
    // Must stay below api: members are initialised in declaration order and this one calls through
    // it.
    btkEvWaitSet* set = api->NewWaitSet();
    std::vector<int64_t> events;

    // Adds a fresh, unsignalled event and returns it so the test can signal it. It checks with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    int64_t add_event(int16_t flags, void* user)
    {
        const int64_t event = plat_wait_event_create(true, false);
        // Recorded before AddHandle, so TearDown closes the event even when the add fails.
        events.push_back(event);
        btkEvWaitItem* item = nullptr;
        int32_t error = 0;
        EXPECT_EQ(api->AddHandle(set, event, flags, user, &item, &error), 1);
        return event;
    }
    void TearDown() override
    {
        // The set goes first, so it never holds handles that are already closed.
        api->FreeWaitSet(set);
        for (int64_t event : events)
            plat_wait_handle_close(event);
    }
};

} // namespace

TEST_F(Pump, AddHandleChecksItsArgumentsAndTheLimit)
{
    struct Case {
        btkEvWaitSet* set;
        int64_t handle;
        int16_t flags;
        bool item_slot;
        int32_t result;
        int32_t error;
    };
    // Each row spoils one argument and leaves the others valid. Both 0 and -1 are refused as
    // handles, while flags of 0 give a different error from the bad pointers and handles.
    const Case cases[] = {
        {nullptr, 5, BTK_EV_ITEM_WAITABLE, true, -1, E_INVALID_ARG},
        {set, -1, BTK_EV_ITEM_WAITABLE, true, -1, E_INVALID_ARG},
        {set, 0, BTK_EV_ITEM_WAITABLE, true, -1, E_INVALID_ARG},
        {set, 5, BTK_EV_ITEM_WAITABLE, false, -1, E_INVALID_ARG},
        {set, 5, 0, true, -1, E_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        btkEvWaitItem* item = nullptr;
        int32_t error = 0;
        EXPECT_EQ(api->AddHandle(c.set, c.handle, c.flags, nullptr, c.item_slot ? &item : nullptr, &error), c.result);
        EXPECT_EQ(error, c.error);
    }
    // Indexes starting at 0 show that the refused adds left nothing behind. The handles are plain
    // numbers, which works because this test never waits on them.
    for (int i = 0; i < BTK_EV_MAX_HANDLES; ++i) {
        btkEvWaitItem* item = nullptr;
        ASSERT_EQ(api->AddHandle(set, 100 + i, BTK_EV_ITEM_WAITABLE, nullptr, &item, nullptr), 1);
        EXPECT_EQ(item->index, i);
    }
    btkEvWaitItem* item = nullptr;
    int32_t error = 0;
    // A full set is not an error: the result is 0, not -1, and both the error and the item slot
    // stay untouched. Callers must tell three results apart.
    EXPECT_EQ(api->AddHandle(set, 200, BTK_EV_ITEM_WAITABLE, nullptr, &item, &error), 0); // the 65th
    EXPECT_EQ(error, 0);
    EXPECT_EQ(item, nullptr);
}

TEST_F(Pump, WaitChecksItsArguments)
{
    btkEvWaitResult results[4];
    // Starts at -1 so that the 0 checked at the end must have been written by Wait.
    int32_t count = -1;
    int32_t error = 0;
    EXPECT_EQ(api->Wait(set, results, 4, &count, 0, &error), -1);
    EXPECT_EQ(error, E_EMPTY);
    add_event(BTK_EV_ITEM_WAITABLE, nullptr);
    EXPECT_EQ(api->Wait(nullptr, results, 4, &count, 0, &error), -1);
    EXPECT_EQ(error, E_INVALID_ARG);
    // Cleared between calls, as the same error code left from the last one would hide a call that
    // set nothing.
    error = 0;
    EXPECT_EQ(api->Wait(set, nullptr, 4, &count, 0, &error), -1);
    EXPECT_EQ(error, E_INVALID_ARG);
    error = 0;
    EXPECT_EQ(api->Wait(set, results, 0, &count, 0, &error), -1);
    EXPECT_EQ(error, E_INVALID_ARG);
    // A timeout counts as success, so a caller has to look at the count and not just at the return
    // value.
    EXPECT_EQ(api->Wait(set, results, 4, &count, 0, &error), 1);
    EXPECT_EQ(count, 0); // timed out
}

TEST_F(Pump, SignalledHandlesLeaveAndReArmItemsComeBackAtTheEnd)
{
    int a = 0, b = 0, c = 0, d = 0;
    const int64_t ea = add_event(BTK_EV_ITEM_WAITABLE | BTK_EV_ITEM_REARM, &a);
    const int64_t eb = add_event(BTK_EV_ITEM_WAITABLE, &b);
    add_event(BTK_EV_ITEM_WAITABLE, &c);
    const int64_t ed = add_event(BTK_EV_ITEM_WAITABLE | BTK_EV_ITEM_REARM, &d);
    plat_wait_event_set(ea);
    plat_wait_event_set(eb);
    plat_wait_event_set(ed);

    btkEvWaitResult results[8];
    int32_t count = 0;
    // With room for two results the wait takes a and b in set order. d is signalled too but stays
    // in the set for a later wait.
    ASSERT_EQ(api->Wait(set, results, 2, &count, -1, nullptr), 1);
    ASSERT_EQ(count, 2); // stops at n
    EXPECT_EQ(results[0].user_data, &a);
    EXPECT_EQ(results[1].user_data, &b);
    EXPECT_EQ(results[0].type, BTK_EV_RESULT_HANDLE);
    // b is gone; a came back behind the others.
    ASSERT_EQ(set->length, 3);
    EXPECT_EQ(set->items[0]->user_data, &c);
    EXPECT_EQ(set->items[1]->user_data, &d);
    EXPECT_EQ(set->items[2]->user_data, &a);
    // Indexes are renumbered to match the new places: c moves from 2 to 0, d from 3 to 1 and a
    // from 0 to 2.
    for (int i = 0; i < set->length; ++i)
        EXPECT_EQ(set->items[i]->index, i);
}

TEST_F(Pump, PollTurnsASignalledHandleIntoAPendingResult)
{
    int a = 0;
    const int64_t ea = add_event(BTK_EV_ITEM_WAITABLE, &a);
    // A deadline of -1 is no deadline, so only a signalled handle or a pending result can make
    // Poll true.
    EXPECT_FALSE(api->Poll(set, -1));
    EXPECT_TRUE(api->Poll(set, 1)); // a deadline long passed
    plat_wait_event_set(ea);
    EXPECT_TRUE(api->Poll(set, -1));
    // The poll has already moved the item out of the handle array. The result is kept in the set
    // until Wait hands it over.
    EXPECT_EQ(set->pending, 1);
    EXPECT_EQ(set->length, 0);
    EXPECT_TRUE(api->Poll(set, -1));
    btkEvWaitResult results[2];
    int32_t count = 0;
    // No handles are left, yet this is not E_EMPTY: a pending result is enough for Wait to
    // succeed.
    ASSERT_EQ(api->Wait(set, results, 2, &count, 0, nullptr), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(results[0].user_data, &a);
    EXPECT_FALSE(api->Poll(set, -1)); // empty now
}

TEST_F(FakeTime, FiniteSliceWaitGoesInSlicesOfAtMostOneHundredMilliseconds)
{
    const int64_t handle = 42;
    uint8_t seen = 0;
    EXPECT_EQ(btk_ev_slice_wait(&handle, 1, 250, &seen, -1), PLAT_WAIT_TIMEOUT);
    // The wait of 0 looks at the handles before any time is spent. The 250 ms then go as 100, 100
    // and the remaining 50.
    EXPECT_EQ(s_waits, (std::vector<uint32_t>{0, 100, 100, 50}));
    s_waits.clear();
    EXPECT_EQ(btk_ev_slice_wait(&handle, 1, 0, &seen, -1), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(s_waits, (std::vector<uint32_t>{0}));
    EXPECT_EQ(seen, 0);
}

TEST_F(FakeTime, InputDuringAnInfiniteWaitIsNotedAndNotWatchedAgain)
{
    const int64_t handles[] = {42, 43};
    // Nothing at first, input in the first slice, a slice out, then handle 1.
    s_script = {PLAT_WAIT_TIMEOUT, PLAT_WAIT_OBJECT_0 + 2, PLAT_WAIT_TIMEOUT, PLAT_WAIT_OBJECT_0 + 1};
    uint8_t seen = 0;
    EXPECT_EQ(btk_ev_slice_wait(handles, 2, -1, &seen, 7), PLAT_WAIT_OBJECT_0 + 1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(s_waits, (std::vector<uint32_t>{0, 100, 100, 100}));
    // The first look does not watch input and the first slice does. Once input is noted, -1 is
    // passed for the rest, or unread input would end every later slice at once.
    EXPECT_EQ(s_watched, (std::vector<int64_t>{-1, 7, -1, -1}));
}

TEST(PumpInput, RealInputIsLeftForItsReader)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "m", 1), 1);
    const int64_t event = plat_wait_event_create(true, false);
    uint8_t seen = 0;
    // The byte is readable all along, yet the wait still runs to its timeout and only reports the
    // input through seen.
    EXPECT_EQ(btk_ev_slice_wait(&event, 1, 30, &seen, ends[0]), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(seen, 1);
    char byte = 0;
    // The write end is still open, so this read would block if the wait had consumed the byte.
    EXPECT_EQ(read(ends[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'm');
    plat_wait_handle_close(event);
    close(ends[0]);
    close(ends[1]);
}

TEST_F(Pump, MessageSourceDispatchesInputAndItsResultsCount)
{
    // Feeds the pump from a pipe: a byte written to one end makes the descriptor readable, and
    // Dispatch takes it out again.
    class PipeSource : public btkEvMessageSource {
    public:
        int ends[2] = {-1, -1};
        int dispatched = 0;
        int64_t produce = 0;
        PipeSource() { EXPECT_EQ(pipe(ends), 0); }
        ~PipeSource() override
        {
            close(ends[0]);
            close(ends[1]);
        }
        uint32_t WakeMask() override { return 0xFF; }
        bool HandlesMessages() override { return true; }
        bool MessagesPending() override { return false; }
        int32_t Dispatch(btkAsyncoreModule*, btkEvWaitSet*, int64_t) override
        {
            char byte = 0;
            EXPECT_EQ(read(ends[0], &byte, 1), 1);
            ++dispatched;
            // A handler it runs signals a handle of the set.
            if (produce != 0)
                plat_wait_event_set(produce);
            return 1;
        }
        int64_t Descriptor() override { return ends[0]; }
    } source;
    set->source = &source;
    int a = 0;
    const int64_t ea = add_event(BTK_EV_ITEM_WAITABLE, &a);
    source.produce = ea;
    ASSERT_EQ(write(source.ends[1], "m", 1), 1);
    btkEvWaitResult results[2];
    int32_t count = 0;
    // No handle is signalled when this endless wait begins. It can return only because Dispatch
    // signals ea and the pump then looks at its handles again.
    ASSERT_EQ(api->Wait(set, results, 2, &count, -1, nullptr), 1);
    EXPECT_EQ(source.dispatched, 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(results[0].user_data, &a);
}

// The pump waits on the base toolkit's events (btkHandle) as on descriptors.
TEST_F(Pump, WaitsOnEventsOfTheBaseToolkit)
{
    btkHandle event = nullptr;
    ASSERT_NE(btkEvent_Create(&event, false, false), nullptr);
    int descriptor_user = 0;
    int event_user = 0;
    add_event(BTK_EV_ITEM_WAITABLE, &descriptor_user);
    btkEvWaitItem* item = nullptr;
    int32_t error = 0;
    // Added without add_event, because this handle is a pointer cast to an integer and must be
    // closed by btkHandle_Close, not by TearDown.
    ASSERT_EQ(api->AddHandle(set, reinterpret_cast<int64_t>(event), BTK_EV_ITEM_WAITABLE, &event_user, &item, &error),
              1);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        btkEvent_Set(&event);
    });
    btkEvWaitResult results[2];
    int32_t count = 0;
    // The limit of 5000 ms turns a missed wake into a failed check instead of a hang.
    ASSERT_EQ(api->Wait(set, results, 2, &count, 5000, nullptr), 1);
    setter.join();
    ASSERT_EQ(count, 1);
    EXPECT_EQ(results[0].user_data, &event_user);
    EXPECT_EQ(results[0].handle, reinterpret_cast<int64_t>(event));
    EXPECT_EQ(set->length, 1); // the event left the set
    btkHandle_Close(&event);
}

// A re-arm item that a poll took out waits for room when the set filled up
// meanwhile: it is neither lost nor waited on twice.
TEST_F(Pump, ReArmItemsWaitForRoomInAFullSet)
{
    int a = 0;
    const int64_t ea = add_event(BTK_EV_ITEM_WAITABLE | BTK_EV_ITEM_REARM, &a);
    plat_wait_event_set(ea);
    ASSERT_TRUE(api->Poll(set, -1));
    ASSERT_EQ(set->length, 0);
    // Sized once, so the addresses handed out as user data stay valid.
    std::vector<int> users(BTK_EV_MAX_HANDLES);
    for (int& user : users)
        add_event(BTK_EV_ITEM_WAITABLE, &user);
    ASSERT_EQ(set->length, BTK_EV_MAX_HANDLES);

    btkEvWaitResult results[2];
    int32_t count = 0;
    // This result is the one the poll left pending. Delivering it would re-arm a, but all 64
    // places are taken, so a goes to rearm_items.
    ASSERT_EQ(api->Wait(set, results, 1, &count, 0, nullptr), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(results[0].user_data, &a);
    EXPECT_EQ(set->length, BTK_EV_MAX_HANDLES);
    ASSERT_NE(set->rearm_items, nullptr); // still waiting for room
    EXPECT_EQ(set->rearm_items->user_data, &a);

    // The next wait with a result makes room and brings it back, once.
    plat_wait_event_set(events[1]);
    ASSERT_EQ(api->Wait(set, results, 1, &count, 0, nullptr), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(results[0].user_data, &users[0]);
    ASSERT_EQ(set->length, BTK_EV_MAX_HANDLES);
    EXPECT_EQ(set->items[BTK_EV_MAX_HANDLES - 1]->user_data, &a);
    EXPECT_EQ(set->rearm_items, nullptr);
}
