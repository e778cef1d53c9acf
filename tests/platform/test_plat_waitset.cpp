#include "platform/plat_waitset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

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
