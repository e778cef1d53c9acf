#include "platform/plat_waitset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/plat_sync.h"

TEST(PlatWaitset, AutoResetEventsAreConsumedManualOnesStay)
{
    const int64_t manual = plat_wait_event_create(true, false);
    const int64_t automatic = plat_wait_event_create(false, true);
    ASSERT_GE(manual, 0);
    ASSERT_GE(automatic, 0);
    const int64_t handles[] = {manual, automatic};
    EXPECT_EQ(plat_wait_handles(handles, 2, 0, -1), PLAT_WAIT_OBJECT_0 + 1);
    EXPECT_EQ(plat_wait_handles(handles, 2, 0, -1), PLAT_WAIT_TIMEOUT); // consumed
    ASSERT_TRUE(plat_wait_event_set(manual));
    ASSERT_TRUE(plat_wait_event_set(manual)); // still one signal
    EXPECT_EQ(plat_wait_handles(handles, 2, 0, -1), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_wait_handles(handles, 2, 0, -1), PLAT_WAIT_OBJECT_0);
    ASSERT_TRUE(plat_wait_event_reset(manual));
    EXPECT_EQ(plat_wait_handles(handles, 2, 0, -1), PLAT_WAIT_TIMEOUT);
    plat_wait_handle_close(manual);
    plat_wait_handle_close(automatic);
}

TEST(PlatWaitset, TimerFiresAfterItsRelativeDueTime)
{
    const int64_t timer = plat_waitable_timer_create(false);
    ASSERT_GE(timer, 0);
    EXPECT_EQ(plat_wait_handles(&timer, 1, 0, -1), PLAT_WAIT_TIMEOUT); // not armed
    ASSERT_TRUE(plat_waitable_timer_set(timer, -100000, 0));        // 10 ms
    EXPECT_EQ(plat_wait_handles(&timer, 1, PLAT_INFINITE, -1), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_wait_handles(&timer, 1, 0, -1), PLAT_WAIT_TIMEOUT); // auto reset
    plat_wait_handle_close(timer);
}

TEST(PlatWaitset, InputIsReportedAfterTheHandlesAndLeftUnread)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int64_t event = plat_wait_event_create(false, false);
    ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
    EXPECT_EQ(plat_wait_handles(&event, 1, PLAT_INFINITE, pipe_ends[0]), PLAT_WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(plat_descriptor_has_input(pipe_ends[0]));
    EXPECT_EQ(plat_wait_handles(nullptr, 0, 0, pipe_ends[0]), PLAT_WAIT_OBJECT_0);
    plat_wait_event_set(event);
    EXPECT_EQ(plat_wait_handles(&event, 1, 0, pipe_ends[0]), PLAT_WAIT_OBJECT_0);
    int64_t too_many[PLAT_MAXIMUM_WAIT_HANDLES + 1] = {};
    EXPECT_EQ(plat_wait_handles(too_many, PLAT_MAXIMUM_WAIT_HANDLES + 1, 0, -1), PLAT_WAIT_FAILED);
    plat_wait_handle_close(event);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

// Events of the layer wait beside descriptors, given by their address: a set
// from another thread wakes the wait, an auto-reset event is consumed by the
// wait that reports it, a manual one stays; a handle that is neither fails.
TEST(PlatWaitset, EventsWaitBesideDescriptors)
{
    const int64_t descriptor = plat_wait_event_create(false, false);
    PlatEvent* automatic = plat_event_create(0);
    PlatEvent* manual = plat_event_create(PLAT_EVENT_MANUAL_RESET);
    ASSERT_GE(descriptor, 0);
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(manual, nullptr);
    const int64_t handles[3] = {descriptor, reinterpret_cast<int64_t>(automatic), reinterpret_cast<int64_t>(manual)};
    EXPECT_EQ(plat_wait_handles(handles, 3, 0, -1), PLAT_WAIT_TIMEOUT);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        plat_event_set(automatic);
    });
    EXPECT_EQ(plat_wait_handles(handles, 3, PLAT_INFINITE, -1), PLAT_WAIT_OBJECT_0 + 1);
    setter.join();
    EXPECT_EQ(plat_wait_handles(handles, 3, 20, -1), PLAT_WAIT_TIMEOUT);

    plat_event_set(manual);
    EXPECT_EQ(plat_wait_handles(handles, 3, 0, -1), PLAT_WAIT_OBJECT_0 + 2);
    EXPECT_EQ(plat_wait_handles(handles, 3, 0, -1), PLAT_WAIT_OBJECT_0 + 2);
    plat_event_reset(manual);
    ASSERT_TRUE(plat_wait_event_set(descriptor));
    EXPECT_EQ(plat_wait_handles(handles, 3, 0, -1), PLAT_WAIT_OBJECT_0);

    PlatEvent* closed = plat_event_create(0);
    const int64_t gone[1] = {reinterpret_cast<int64_t>(closed)};
    plat_event_close(closed);
    EXPECT_EQ(plat_wait_handles(gone, 1, 0, -1), PLAT_WAIT_FAILED);

    plat_event_close(automatic);
    plat_event_close(manual);
    plat_wait_handle_close(descriptor);
}

// An input set reports an armed descriptor's key once when input comes and
// then leaves it alone until it is armed again; the input stays unread.
TEST(PlatWaitset, InputSetReportsEachArmOnce)
{
    int first[2];
    int second[2];
    ASSERT_EQ(pipe(first), 0);
    ASSERT_EQ(pipe(second), 0);
    PlatInputSet* set = plat_input_set_create();
    ASSERT_NE(set, nullptr);
    uint64_t keys[4] = {};
    ASSERT_TRUE(plat_input_set_arm(set, first[0], 11));
    ASSERT_TRUE(plat_input_set_arm(set, second[0], 22));
    EXPECT_EQ(plat_input_set_wait(set, keys, 4, 0), 0);

    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(write(second[1], "x", 1), 1);
    });
    EXPECT_EQ(plat_input_set_wait(set, keys, 4, PLAT_INFINITE), 1);
    EXPECT_EQ(keys[0], 22u);
    writer.join();
    EXPECT_TRUE(plat_descriptor_has_input(second[0]));
    EXPECT_EQ(plat_input_set_wait(set, keys, 4, 0), 0); // rests until armed

    ASSERT_TRUE(plat_input_set_arm(set, second[0], 23)); // again, with a new key
    ASSERT_EQ(write(first[1], "y", 1), 1);
    ASSERT_EQ(plat_input_set_wait(set, keys, 4, 0), 2);
    EXPECT_EQ(keys[0] + keys[1], 11u + 23u);

    // A removed descriptor is not reported; a hang-up counts as input.
    ASSERT_TRUE(plat_input_set_arm(set, first[0], 11));
    plat_input_set_remove(set, first[0]);
    close(second[1]);
    char byte = 0;
    ASSERT_EQ(read(second[0], &byte, 1), 1);
    ASSERT_TRUE(plat_input_set_arm(set, second[0], 24));
    ASSERT_EQ(plat_input_set_wait(set, keys, 4, 0), 1);
    EXPECT_EQ(keys[0], 24u);

    // Only one key fits: the other stays for the next wait.
    ASSERT_TRUE(plat_input_set_arm(set, first[0], 11));
    ASSERT_TRUE(plat_input_set_arm(set, second[0], 24));
    EXPECT_EQ(plat_input_set_wait(set, keys, 1, 0), 1);
    EXPECT_EQ(plat_input_set_wait(set, keys, 1, 0), 1);
    EXPECT_EQ(plat_input_set_wait(set, keys, 1, 0), 0);
    plat_input_set_close(set);
    for (int end : {first[0], first[1], second[0]})
        close(end);
}

// An event set from another thread ends a wait without limit and is left
// set; each report goes to one of the threads waiting; a time-out ends a
// wait after its time; descriptors that cannot be watched are refused.
TEST(PlatWaitset, InputSetWakesOneWaiterPerReportAndRefuses)
{
    PlatInputSet* set = plat_input_set_create();
    ASSERT_NE(set, nullptr);
    const int64_t event = plat_wait_event_create(false, false);
    ASSERT_GE(event, 0);
    ASSERT_TRUE(plat_input_set_arm(set, event, 7));
    uint64_t key = 0;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(plat_wait_event_set(event));
    });
    EXPECT_EQ(plat_input_set_wait(set, &key, 1, PLAT_INFINITE), 1);
    EXPECT_EQ(key, 7u);
    setter.join();
    EXPECT_TRUE(plat_descriptor_has_input(event));
    ASSERT_TRUE(plat_wait_event_reset(event));

    // Two waiters, two reports: each waiter wakes with one of them.
    const int64_t other = plat_wait_event_create(false, false);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(plat_input_set_arm(set, event, 7));
    ASSERT_TRUE(plat_input_set_arm(set, other, 8));
    uint64_t got[2] = {};
    int32_t counts[2] = {};
    std::thread first([&] { counts[0] = plat_input_set_wait(set, &got[0], 1, 5000); });
    std::thread second([&] { counts[1] = plat_input_set_wait(set, &got[1], 1, 5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(plat_wait_event_set(event));
    ASSERT_TRUE(plat_wait_event_set(other));
    first.join();
    second.join();
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(got[0] + got[1], 15u);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat_input_set_wait(set, &key, 1, 40), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(39));

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    close(ends[0]);
    EXPECT_FALSE(plat_input_set_arm(set, ends[0], 1)); // closed
    char path[] = "/tmp/plat_input_set_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    unlink(path);
    EXPECT_FALSE(plat_input_set_arm(set, file, 1)); // always ready
    close(file);
    EXPECT_FALSE(plat_input_set_arm(nullptr, 0, 1));
    EXPECT_EQ(plat_input_set_wait(set, nullptr, 1, 0), -1);
    plat_input_set_close(set);
    plat_input_set_close(nullptr);
    plat_wait_handle_close(event);
    plat_wait_handle_close(other);
}

// Several threads wait on one set while others set its events: each waiter
// reads what its reports tell and arms the event again, so that every set is
// read exactly once and no waiter sleeps on a report that another took.
TEST(PlatWaitset, InputSetUnderManyWaitersAndSettersLosesNoSet)
{
    constexpr int EVENTS = 16;
    constexpr int WAITERS = 4;
    constexpr int SETTERS = 4;
    constexpr int SETS_PER_SETTER = 20000;
    PlatInputSet* set = plat_input_set_create();
    ASSERT_NE(set, nullptr);
    int64_t events[EVENTS];
    for (int i = 0; i < EVENTS; ++i) {
        events[i] = plat_wait_event_create(true, false);
        ASSERT_GE(events[i], 0);
        ASSERT_TRUE(plat_input_set_arm(set, events[i], uint64_t(i)));
    }
    std::atomic<int64_t> read_total{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> waiters;
    for (int w = 0; w < WAITERS; ++w)
        waiters.emplace_back([&] {
            uint64_t keys[4];
            while (!done) {
                const int32_t count = plat_input_set_wait(set, keys, 4, 20);
                for (int32_t k = 0; k < count; ++k) {
                    uint64_t value = 0;
                    if (read(static_cast<int>(events[keys[k]]), &value, sizeof value) == sizeof value)
                        read_total += int64_t(value);
                    (void)plat_input_set_arm(set, events[keys[k]], keys[k]);
                }
            }
        });
    std::vector<std::thread> setters;
    for (int s = 0; s < SETTERS; ++s)
        setters.emplace_back([&, s] {
            for (int i = 0; i < SETS_PER_SETTER; ++i)
                (void)plat_wait_event_set(events[(s * 7 + i) % EVENTS]);
        });
    for (std::thread& t : setters)
        t.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_total != int64_t(SETTERS) * SETS_PER_SETTER && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(read_total, int64_t(SETTERS) * SETS_PER_SETTER);
    done = true;
    for (std::thread& t : waiters)
        t.join();
    plat_input_set_close(set);
    for (int64_t event : events)
        plat_wait_handle_close(event);
}

// A descriptor closed while armed leaves the set, and a new descriptor that
// gets its number is armed anew under its own key; a file still open through
// a duplicate stays watched under the key it was armed with, beside the new
// one.
TEST(PlatWaitset, InputSetWatchesAReusedNumberAnew)
{
    PlatInputSet* set = plat_input_set_create();
    ASSERT_NE(set, nullptr);
    uint64_t keys[4] = {};
    for (const bool duplicated : {false, true}) {
        SCOPED_TRACE(duplicated);
        int old_ends[2];
        ASSERT_EQ(pipe(old_ends), 0);
        ASSERT_TRUE(plat_input_set_arm(set, old_ends[0], 1));
        const int duplicate = duplicated ? dup(old_ends[0]) : -1;
        const int number = old_ends[0];
        close(old_ends[0]);
        int new_ends[2];
        ASSERT_EQ(pipe(new_ends), 0);
        ASSERT_EQ(new_ends[0], number); // the lowest free number comes back
        ASSERT_TRUE(plat_input_set_arm(set, new_ends[0], 2));
        if (duplicated) {
            ASSERT_EQ(write(old_ends[1], "x", 1), 1); // the old pipe is still open
        }
        ASSERT_EQ(write(new_ends[1], "y", 1), 1);
        ASSERT_EQ(plat_input_set_wait(set, keys, 4, 0), duplicated ? 2 : 1);
        EXPECT_EQ(keys[0] + (duplicated ? keys[1] : 0), duplicated ? 3u : 2u);
        plat_input_set_remove(set, new_ends[0]);
        for (int end : {old_ends[1], new_ends[0], new_ends[1], duplicate})
            if (end >= 0)
                close(end);
    }
    plat_input_set_close(set);
}
