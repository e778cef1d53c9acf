#include "platform/plat_sync.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_thread.h"

#include "tests/support/on_other_thread.h"

#include <gtest/gtest.h>

TEST(PlatSync, CriticalSectionIsReentrantForItsOwnerOnly)
{
    PlatCriticalSection section;
    plat_critical_section_init(&section);
    plat_critical_section_enter(&section);
    ASSERT_TRUE(plat_critical_section_try_enter(&section));
    plat_critical_section_leave(&section);
    // Still held once: another thread cannot enter.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_critical_section_try_enter(&section); }), 0u);
    plat_critical_section_leave(&section);
    EXPECT_EQ(on_other_thread([&]() -> uint32_t {
                  const bool entered = plat_critical_section_try_enter(&section);
                  if (entered)
                      plat_critical_section_leave(&section);
                  return entered;
              }),
              1u);
    plat_critical_section_delete(&section);
}

TEST(PlatSync, SrwLockSharesReadersAndExcludesWriters)
{
    PlatSrwLock lock;
    plat_srwlock_init(&lock);
    plat_srwlock_acquire_shared(&lock);
    EXPECT_EQ(on_other_thread([&]() -> uint32_t {
                  uint32_t result = 0;
                  if (plat_srwlock_try_acquire_shared(&lock)) {
                      result |= 1;
                      plat_srwlock_release_shared(&lock);
                  }
                  if (!plat_srwlock_try_acquire_exclusive(&lock))
                      result |= 2;
                  return result;
              }),
              3u);
    plat_srwlock_release_shared(&lock);
    plat_srwlock_acquire_exclusive(&lock);
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_srwlock_try_acquire_shared(&lock); }), 0u);
    plat_srwlock_release_exclusive(&lock);
    ASSERT_TRUE(plat_srwlock_try_acquire_exclusive(&lock));
    plat_srwlock_release_exclusive(&lock);
}

TEST(PlatSync, ConditionSleepTimesOutAndWakes)
{
    PlatCriticalSection section;
    plat_critical_section_init(&section);
    PlatConditionVariable condition;
    plat_condition_init(&condition);

    plat_critical_section_enter(&section);
    plat_set_last_error(0);
    EXPECT_FALSE(plat_condition_sleep_cs(&condition, &section, 0));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_TIMEOUT);
    EXPECT_FALSE(plat_condition_sleep_cs(&condition, &section, 1));
    plat_critical_section_leave(&section);

    // A ping-pong of turns: each side waits (no time-out) until the other
    // has handed the turn over, so no wake can be lost.
    struct Shared {
        PlatCriticalSection* section;
        PlatConditionVariable* condition;
        int turn;
    } shared{&section, &condition, 0};
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            Shared* s = static_cast<Shared*>(data);
            for (int round = 0; round < 100; round++) {
                plat_critical_section_enter(s->section);
                while (s->turn % 2 == 0)
                    (void)plat_condition_sleep_cs(s->condition, s->section, PLAT_INFINITE);
                s->turn++;
                plat_condition_wake_all(s->condition);
                plat_critical_section_leave(s->section);
            }
            return 0;
        },
        &shared);
    ASSERT_NE(thread, nullptr);
    for (int round = 0; round < 100; round++) {
        plat_critical_section_enter(&section);
        while (shared.turn % 2 == 1)
            (void)plat_condition_sleep_cs(&condition, &section, PLAT_INFINITE);
        shared.turn++;
        plat_condition_wake_one(&condition);
        plat_critical_section_leave(&section);
    }
    ASSERT_TRUE(plat_thread_join(thread, nullptr));
    EXPECT_EQ(shared.turn, 200);
    plat_critical_section_delete(&section);
}

TEST(PlatSync, ConditionSleepOnSrwLockRetakesTheMode)
{
    PlatSrwLock lock;
    plat_srwlock_init(&lock);
    PlatConditionVariable condition;
    plat_condition_init(&condition);
    plat_srwlock_acquire_shared(&lock);
    EXPECT_FALSE(plat_condition_sleep_srw(&condition, &lock, 0, PlatSrwMode::Shared));
    // Back in shared mode: another reader gets in, a writer does not.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t {
                  const bool reader = plat_srwlock_try_acquire_shared(&lock);
                  if (reader)
                      plat_srwlock_release_shared(&lock);
                  return reader && !plat_srwlock_try_acquire_exclusive(&lock);
              }),
              1u);
    plat_srwlock_release_shared(&lock);

    struct Shared {
        PlatSrwLock* lock;
        PlatConditionVariable* condition;
        bool ready;
    } shared{&lock, &condition, false};
    plat_srwlock_acquire_exclusive(&lock);
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            Shared* s = static_cast<Shared*>(data);
            plat_srwlock_acquire_exclusive(s->lock);
            s->ready = true;
            plat_condition_wake_all(s->condition);
            plat_srwlock_release_exclusive(s->lock);
            return 0;
        },
        &shared);
    ASSERT_NE(thread, nullptr);
    while (!shared.ready)
        (void)plat_condition_sleep_srw(&condition, &lock, PLAT_INFINITE, PlatSrwMode::Exclusive);
    plat_srwlock_release_exclusive(&lock);
    ASSERT_TRUE(plat_thread_join(thread, nullptr));
}

TEST(PlatSync, EventsFollowTheirResetKind)
{
    PlatEvent* manual = plat_event_create(PLAT_EVENT_MANUAL_RESET | PLAT_EVENT_INITIAL_SET);
    PlatEvent* automatic = plat_event_create(0);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);

    EXPECT_EQ(plat_event_wait(manual, 0), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_event_wait(manual, PLAT_INFINITE), PLAT_WAIT_OBJECT_0);
    ASSERT_TRUE(plat_event_reset(manual));
    EXPECT_EQ(plat_event_wait(manual, 0), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(plat_event_wait(manual, 5), PLAT_WAIT_TIMEOUT);

    EXPECT_EQ(plat_event_wait(automatic, 0), PLAT_WAIT_TIMEOUT);
    ASSERT_TRUE(plat_event_set(automatic));
    EXPECT_EQ(plat_event_wait(automatic, 0), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_event_wait(automatic, 0), PLAT_WAIT_TIMEOUT);

    // Another thread's set releases an infinite wait.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_event_set(manual); }), 1u);
    EXPECT_EQ(plat_event_wait(manual, PLAT_INFINITE), PLAT_WAIT_OBJECT_0);
    PlatThread* setter = plat_thread_create(
        [](void* event) -> uint32_t { return plat_event_set(static_cast<PlatEvent*>(event)); }, automatic);
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(plat_event_wait(automatic, PLAT_INFINITE), PLAT_WAIT_OBJECT_0);
    ASSERT_TRUE(plat_thread_join(setter, nullptr));

    EXPECT_EQ(plat_event_wait(nullptr, 0), PLAT_WAIT_FAILED);
    plat_event_close(manual);
    plat_event_close(automatic);
    plat_event_close(nullptr);
}
