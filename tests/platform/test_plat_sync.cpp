/*
 * Tests of critical sections, reader-writer locks, condition variables, events and mutexes. A
 * thread cannot show by itself that a lock keeps others out, so such checks try the lock through
 * on_other_thread and compare the number that comes back. Longer exchanges start a thread with
 * plat_thread_create and share a struct on the test's stack, which is why the thread is joined
 * before the test ends. Failures are judged by the result and often by the last error, read on the
 * thread that made the failing call.
 */
#include "platform/plat_sync.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"

#include "platform/plat_sanitizers.h"
#include "tests/support/on_other_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(PlatSync, CriticalSectionIsReentrantForItsOwnerOnly)
{
    PlatCriticalSection section;
    plat_critical_section_init(&section);
    plat_critical_section_enter(&section);
    // The owner now holds the section twice, so two leaves are needed before another thread can
    // enter.
    ASSERT_TRUE(plat_critical_section_try_enter(&section));
    plat_critical_section_leave(&section);
    // Still held once: another thread cannot enter.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_critical_section_try_enter(&section); }), 0u);
    plat_critical_section_leave(&section);
    // The helper leaves again if it got in, because it ends straight afterwards and the section is
    // deleted below.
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
    // Bit 1 says that a second reader got in, bit 2 that a writer was refused; both together give
    // 3. The helper returns its own shared hold before it tries as a writer, so only the outer
    // thread's hold can be what refuses it.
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
    // An exclusive hold needs the lock entirely free, so this also shows that the tries above left
    // no hold behind.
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
    // Cleared first, so that the time-out read below can only come from the sleep and not from an
    // earlier call.
    plat_set_last_error(0);
    EXPECT_FALSE(plat_condition_sleep_cs(&condition, &section, 0));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_TIMEOUT);
    // A sleep that times out comes back with the section held, which this second sleep and the
    // leave after it depend on.
    EXPECT_FALSE(plat_condition_sleep_cs(&condition, &section, 1));
    plat_critical_section_leave(&section);

    // A ping-pong of turns: each side waits (no time-out) until the other
    // has handed the turn over, so no wake can be lost.
    struct Shared {
        PlatCriticalSection* section;
        PlatConditionVariable* condition;
        // Read and changed only with the section held while the thread runs. Even values are the
        // test's turn and odd ones the worker's.
        int turn;
    } shared{&section, &condition, 0};
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            Shared* s = static_cast<Shared*>(data);
            for (int round = 0; round < 100; round++) {
                plat_critical_section_enter(s->section);
                // The turn is tested again after each sleep, because a condition variable may wake
                // without the turn having changed.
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
        // The worker is the only thread that can be asleep here, so waking one is enough.
        plat_condition_wake_one(&condition);
        plat_critical_section_leave(&section);
    }
    ASSERT_TRUE(plat_thread_join(thread, nullptr));
    // Each side adds 1 in each of its 100 rounds, so the turn ends at 200. The join comes first
    // and makes this read without the section valid.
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
    // The zero time-out makes the sleep give up the shared hold and take it back before it
    // returns.
    EXPECT_FALSE(plat_condition_sleep_srw(&condition, &lock, 0, PlatSrwMode::Shared));
    // Back in shared mode: another reader gets in, a writer does not.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t {
                  const bool reader = plat_srwlock_try_acquire_shared(&lock);
                  if (reader)
                      plat_srwlock_release_shared(&lock);
                  // The writer is tried only after the reader got in and left again, so the result
                  // is 1 just when both answers are right. No exclusive hold is left over in that
                  // case.
                  return reader && !plat_srwlock_try_acquire_exclusive(&lock);
              }),
              1u);
    plat_srwlock_release_shared(&lock);

    struct Shared {
        PlatSrwLock* lock;
        PlatConditionVariable* condition;
        bool ready;
    } shared{&lock, &condition, false};
    // Taken before the thread starts, so the worker cannot set ready until the sleep below gives
    // up the lock. Its wake therefore finds a sleeper.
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
    // The flag is a plain bool guarded by the exclusive lock. The sleep retakes that mode before
    // it returns, so each test of the flag happens under the lock.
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

    // A wait does not use up a manual-reset event, so the second wait succeeds too, and even an
    // infinite one returns at once. Only the reset clears it.
    EXPECT_EQ(plat_event_wait(manual, 0), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_event_wait(manual, PLAT_INFINITE), PLAT_WAIT_OBJECT_0);
    ASSERT_TRUE(plat_event_reset(manual));
    EXPECT_EQ(plat_event_wait(manual, 0), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(plat_event_wait(manual, 5), PLAT_WAIT_TIMEOUT);

    EXPECT_EQ(plat_event_wait(automatic, 0), PLAT_WAIT_TIMEOUT);
    ASSERT_TRUE(plat_event_set(automatic));
    // The first wait consumes the one signal and the second finds the automatic event unset again.
    EXPECT_EQ(plat_event_wait(automatic, 0), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_event_wait(automatic, 0), PLAT_WAIT_TIMEOUT);

    // Another thread's set releases an infinite wait.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_event_set(manual); }), 1u);
    EXPECT_EQ(plat_event_wait(manual, PLAT_INFINITE), PLAT_WAIT_OBJECT_0);
    // The set may come before or during the wait below. Either order works, because an automatic
    // event stays set until a waiter takes it.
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

TEST(PlatSync, MutexHasOneOwnerWhoMayTakeItAgain)
{
    PlatMutex* mutex = plat_mutex_create_a(true, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(plat_wait(mutex, 0), PLAT_WAIT_OBJECT_0);  // the creator owns it: a second take
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_wait(mutex, 0); }), PLAT_WAIT_TIMEOUT);
    // The last error is read inside the lambda, on the thread whose release failed. A release that
    // wrongly succeeds gives 0, which does not match the expected error.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t {
                  return plat_mutex_release(mutex) ? 0 : plat_get_last_error();
              }),
              PLAT_ERROR_NOT_OWNER);

    // A time-out runs its length while the owner holds on.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_wait(mutex, 50); }), PLAT_WAIT_TIMEOUT);
    // The bound lies 5 ms under the requested 50, so small differences between clocks do not fail
    // the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

    // The creator holds the mutex twice, once from creation and once from the wait above. After
    // this release one hold is left and the other thread still times out; the next release frees
    // the mutex, and a third has nothing to give back.
    EXPECT_TRUE(plat_mutex_release(mutex));
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_wait(mutex, 0); }), PLAT_WAIT_TIMEOUT);
    EXPECT_TRUE(plat_mutex_release(mutex));
    EXPECT_FALSE(plat_mutex_release(mutex));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_OWNER);

    // Free now: another thread takes it and, ending with it, abandons it.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_wait(mutex, PLAT_INFINITE); }), PLAT_WAIT_OBJECT_0);
    // An abandoned result still grants ownership, so a release must follow. The mark is reported
    // once: the next wait gives the ordinary result.
    EXPECT_EQ(plat_wait(mutex, 1000), PLAT_WAIT_ABANDONED_0);
    EXPECT_TRUE(plat_mutex_release(mutex));
    EXPECT_EQ(plat_wait(mutex, 0), PLAT_WAIT_OBJECT_0);
    EXPECT_TRUE(plat_mutex_release(mutex));
    plat_mutex_close(mutex);
    plat_mutex_close(nullptr);
}

TEST(PlatSync, NamedMutexIsSharedByName)
{
#if PLAT_SANITIZE_THREAD
    // The thread sanitizer knows a mutex by its address. A named mutex opened
    // twice is one host mutex mapped at two addresses (and at a third in the
    // child), so a hold taken through one handle and released through the
    // other looks to it like the release of a mutex nobody holds.
    GTEST_SKIP() << "the thread sanitizer cannot follow one mutex mapped at two addresses";
#endif
    // The process id in the name keeps test runs going on at the same time from meeting on one
    // mutex.
    const std::string name = "zv_test\\mutex_" + std::to_string(plat_process_id());
    PlatMutex* first = plat_mutex_create_a(true, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_SUCCESS);
    // Widening character by character is enough, since the name holds only ASCII.
    const std::u16string wide_name(name.begin(), name.end());
    PlatMutex* second = plat_mutex_create_w(true, wide_name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ALREADY_EXISTS);

    // The creator's ownership holds through either handle; the opener's
    // initial ownership was not granted.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return plat_wait(second, 20); }), PLAT_WAIT_TIMEOUT);
    // Ownership belongs to the mutex and not to a handle. The single hold taken at creation is
    // given back through the second handle, so the first has nothing left to release.
    EXPECT_TRUE(plat_mutex_release(second));
    EXPECT_FALSE(plat_mutex_release(first));

    // Another process sees the same mutex.
    ASSERT_EQ(plat_wait(first, 0), PLAT_WAIT_OBJECT_0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PlatMutex* opened = plat_mutex_create_a(false, name.c_str());
        const bool shared = opened && plat_get_last_error() == PLAT_ERROR_ALREADY_EXISTS &&
                            plat_wait(opened, 0) == PLAT_WAIT_TIMEOUT;
        // The child reports by its exit status alone. With _exit it skips the exit handlers and
        // the rest of the test run inherited from the parent.
        _exit(shared ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(plat_mutex_release(first));

    plat_mutex_close(second);
    plat_mutex_close(first);
    // The creator's close removed the name: a new creator owns it.
    PlatMutex* again = plat_mutex_create_a(false, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_SUCCESS);
    plat_mutex_close(again);
}

TEST(PlatSync, OneWaitServesEventsAndMutexes)
{
    PlatEvent* event = plat_event_create(PLAT_EVENT_INITIAL_SET);
    PlatMutex* mutex = plat_mutex_create_a(false, nullptr);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(mutex, nullptr);
    PlatWaitable* objects[] = {event, mutex};
    // The conversions check the kind of object and give null for the wrong one, so a caller can
    // ask an object which of the two it is.
    EXPECT_EQ(plat_waitable_event(objects[0]), event);
    EXPECT_EQ(plat_waitable_mutex(objects[0]), nullptr);
    EXPECT_EQ(plat_waitable_mutex(objects[1]), mutex);
    EXPECT_EQ(plat_waitable_event(objects[1]), nullptr);
    EXPECT_EQ(plat_wait(objects[0], 0), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_wait(objects[0], 0), PLAT_WAIT_TIMEOUT);  // auto-reset: consumed
    EXPECT_EQ(plat_wait(objects[1], PLAT_INFINITE), PLAT_WAIT_OBJECT_0);
    EXPECT_TRUE(plat_mutex_release(mutex));
    EXPECT_EQ(plat_wait(nullptr, 0), PLAT_WAIT_FAILED);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    // The mutex converts to a null event, and setting a null event is a failure and not a crash.
    EXPECT_FALSE(plat_event_set(plat_waitable_event(objects[1])));
    for (PlatWaitable* object : objects)
        plat_waitable_close(object);
    plat_waitable_close(nullptr);
}
