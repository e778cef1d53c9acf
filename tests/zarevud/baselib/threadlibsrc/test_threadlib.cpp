/*
 * Exercises the library's mutexes, library-wide lock, semaphores, per-thread values, guarded
 * creation and set of statics, both before and after threading is switched on. The switch is
 * process-wide state, so a test that expects threading off, or that makes an object before the
 * switch, needs a process in which thrEnableThreading has not yet run. With threading off, locks
 * record no owner and semaphore waits return false at once; with it on, the same calls block,
 * track the owning thread and end the process on misuse. Results travel back from helper threads
 * through variables captured by reference, which are read once the thread has been joined.
 */
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/plat_thread.h"
#include "tests/zarevud/rtlcore/memory_test_support.h"

namespace {

// Runs body on a new OS thread and waits for it.
template <class Body>
void on_other_thread(Body body)
{
    // The lambdas passed in capture by reference, so their writes land in the caller's locals. The
    // join below makes those writes visible to the caller and keeps the locals alive for as long
    // as the thread uses them.
    std::thread thread(body);
    thread.join();
}

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// wait.
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// ---- threading off ---------------------------------------------------------------------

TEST(ThreadLibOff, EveryThreadIsTheMainThreadAndLocksDoNothing)
{
    // Everything below depends on the switch still being off in this process; if it were on, the
    // double lock further down would end the process.
    ASSERT_FALSE(thrThreadingEnabled());
    thrMutex plain(0);
    thrMutex recursive(1);
    bool main_thread = false;
    uint32_t main_id = 0;
    // Runs on a second OS thread on purpose: with threading off even that thread is told it is the
    // main one, and the main id is the fixed value 1 rather than an OS thread id.
    on_other_thread([&] {
        main_thread = thrIsMainThread();
        main_id = thrMainThreadId();
        // A double lock and an unlock of a free mutex are silent.
        plain.Lock();
        plain.Lock();
        plain.Unlock();
        plain.Unlock();
        recursive.Unlock();
        // Two locks against one unlock: the imbalance has no effect, because nothing is counted
        // while threading is off.
        thrLibraryLock();
        thrLibraryLock();
        thrLibraryUnlock();
    });
    EXPECT_TRUE(main_thread);
    EXPECT_EQ(main_id, 1u);
    // The locks above left no trace, so the owner is still 0, the value that means nobody holds
    // the mutex.
    EXPECT_EQ(plain.Owner(), 0u);
    EXPECT_TRUE(thrIsMainThread());
    EXPECT_EQ(thrIsThreadSafe(), 1);
    EXPECT_GE(thrProcessorCoreCount(), 1);
}

TEST(ThreadLibOff, SemaphoreWaitsFailAtOnce)
{
    thrSemaphore* semaphore = thrCreateSemaphore();
    ASSERT_NE(semaphore, nullptr);
    // Two posts come first, so a semaphore that counted would satisfy the next two waits. They
    // fail all the same, which shows that with threading off the wait does not depend on the
    // posts.
    SemIncrement(semaphore);
    thrSemaphore::Post(semaphore);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SemDecrement(semaphore, btkTimeValue{ 5, 0 }));
    EXPECT_FALSE(SemDecrement(semaphore, BTK_TIME_UNLIMITED));
    thrSemaphore::WaitForever(semaphore);
    // The first wait alone allows 5 seconds and the other two have no limit, so finishing within 1
    // second proves that none of the three blocked.
    EXPECT_LT(seconds_since(start), 1.0);
    thrDeleteObject(semaphore);
    // Deleting null is accepted and does nothing.
    thrDeleteObject(nullptr);
}

// ---- threading on: mutexes ---------------------------------------------------------------

TEST(ThreadLibOn, SwitchOnMakesTheCallerTheMainThread)
{
    ASSERT_TRUE(thrEnableThreading());
    // Switching on a second time also answers true, which lets each test call it without asking
    // whether it has been done.
    ASSERT_TRUE(thrEnableThreading());
    EXPECT_TRUE(thrThreadingEnabled());
    EXPECT_TRUE(thrIsMainThread());
    // Once threading is on, the main id is the real OS id of the thread that switched it on, no
    // longer the fixed 1.
    EXPECT_EQ(thrMainThreadId(), plat_current_thread_id());
    bool other_is_main = true;
    on_other_thread([&] { other_is_main = thrIsMainThread(); });
    EXPECT_FALSE(other_is_main);
}

using ThreadLibOnDeathTest = ::testing::Test;

TEST_F(ThreadLibOnDeathTest, OwnerChecksEndTheProcess)
{
    const char* report = "Thread can't lock non-recursive mutex twice or unlock non-locked mutex";
    // Each block switches threading on for itself, because the owner checks are silent without it.
    // Here the second lock comes from the thread that already owns a non-recursive mutex, and it
    // is reported instead of deadlocking.
    EXPECT_REPORTED_DEATH(
        {
            thrEnableThreading();
            thrMutex mutex(0);
            mutex.Lock();
            mutex.Lock();
        },
        report);
    // Being recursive does not excuse an unlock with no lock before it: the mutex has no owner, so
    // the caller cannot be the owner.
    EXPECT_REPORTED_DEATH(
        {
            thrEnableThreading();
            thrMutex mutex(1);
            mutex.Unlock();
        },
        report);
    // The mutex is locked, but by another thread. Only the owner may unlock, so this gives the
    // same report as unlocking a free mutex.
    EXPECT_REPORTED_DEATH(
        {
            thrEnableThreading();
            thrMutex mutex(0);
            mutex.Lock();
            on_other_thread([&] { mutex.Unlock(); });
        },
        report);
    // The library guard is not recursive.
    EXPECT_REPORTED_DEATH(
        {
            thrEnableThreading();
            thrLibraryLock();
            thrLibraryLock();
        },
        report);
}

TEST(ThreadLibOn, MutexMadeBeforeTheSwitchStartsLocking)
{
    thrMutex early(0);
    // Taken while threading is off, so no owner is recorded. The same object must start to track
    // its owner after the switch, without being made again.
    early.Lock();
    EXPECT_EQ(early.Owner(), 0u);
    early.Unlock();
    ASSERT_TRUE(thrEnableThreading());
    early.Lock();
    EXPECT_EQ(early.Owner(), plat_current_thread_id());
    early.Unlock();
    EXPECT_EQ(early.Owner(), 0u);
}

TEST(ThreadLibOn, RecursiveMutexNeedsOneUnlockPerLock)
{
    ASSERT_TRUE(thrEnableThreading());
    thrMutex* mutex = thrCreateRecursiveMutex();
    ASSERT_NE(mutex, nullptr);
    const uint32_t me = plat_current_thread_id();
    // Three locks need three unlocks: after two of them one level is left and this thread still
    // owns the mutex; the third sets the owner to 0.
    for (int i = 0; i < 3; i++)
        thrMutexLock(mutex);
    thrMutexUnlock(mutex);
    thrMutexUnlock(mutex);
    EXPECT_EQ(mutex->Owner(), me);
    thrMutexUnlock(mutex);
    EXPECT_EQ(mutex->Owner(), 0u);
    // Free again: another thread takes it.
    uint32_t taken_by = 0;
    on_other_thread([&] {
        mutex->Lock();
        taken_by = mutex->Owner();
        mutex->Unlock();
    });
    EXPECT_NE(taken_by, 0u);
    EXPECT_NE(taken_by, me);
    thrDeleteObject(mutex);
}

TEST(ThreadLibOn, MutexExcludesOtherThreads)
{
    ASSERT_TRUE(thrEnableThreading());
    thrMutex mutex(0);
    // A plain integer, so the mutex is its only protection. Four threads adding 20000 each must
    // give exactly 80000; overlapping increments would lose some and leave the sum lower.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                // The guard lives for one loop pass, so the mutex is released and fought over
                // again for each increment.
                thrMutexGuard guard(&mutex);
                counter++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(mutex.Owner(), 0u);
}

TEST(ThreadLibOn, ReleaseThreadMutexesFreesEveryLevel)
{
    ASSERT_TRUE(thrEnableThreading());
    thrMutex plain(0);
    MT_LIBRARY_GUARD guard;
    // Never locked by anyone, to check that the release leaves a free mutex free.
    thrMutex untouched(0);
    on_other_thread([&] {
        plain.Lock();
        guard.Lock();
        guard.Lock();
        guard.Lock();
        // The thread releases its own mutexes by id while still running: one level of plain and
        // three levels of guard, none of which it unlocks itself.
        thrReleaseThreadMutexes(plat_current_thread_id());
    });
    EXPECT_EQ(plain.Owner(), 0u);
    EXPECT_EQ(guard.Owner(), 0u);
    // Both can be taken again, each needing a single unlock.
    plain.Lock();
    // One lock and one unlock must bring the owner back to 0. If any of the three earlier levels
    // had survived the release, the guard would still be owned here.
    guard.Lock();
    guard.Unlock();
    plain.Unlock();
    EXPECT_EQ(guard.Owner(), 0u);
    EXPECT_EQ(untouched.Owner(), 0u);
}

TEST(ThreadLibOn, GuardAndHoldersAndLibraryLock)
{
    ASSERT_TRUE(thrEnableThreading());
    void* holder = nullptr;
    thrMutexHolderCreate(&holder);
    ASSERT_NE(holder, nullptr);
    // The holder is an untyped pointer, so it is first read as the common base; the base's
    // conversion operator then checks the object's real class before giving out a mutex pointer.
    auto* mutex = static_cast<thrMutex*>(*static_cast<thrBaseObject*>(holder));
    {
        thrMutexGuard scope(mutex);
        EXPECT_EQ(mutex->Owner(), plat_current_thread_id());
    }
    EXPECT_EQ(mutex->Owner(), 0u);
    thrObjectHolderDelete(&holder);
    EXPECT_EQ(holder, nullptr);
    // The first delete set the holder to null, so the repeated one finds nothing to delete.
    thrObjectHolderDelete(&holder);

    thrRecursiveMutexHolderCreate(&holder);
    ASSERT_NE(holder, nullptr);
    mutex = static_cast<thrMutex*>(*static_cast<thrBaseObject*>(holder));
    mutex->Lock();
    mutex->Lock();
    mutex->Unlock();
    mutex->Unlock();
    EXPECT_EQ(mutex->Owner(), 0u);
    thrObjectHolderDelete(&holder);

    thrLibraryLock();
    // A plain bool is enough: only the other thread writes it, and it is read after the join.
    bool other_waited = false;
    std::atomic<bool> unlocked{ false };
    std::thread other([&] {
        thrLibraryLock();
        other_waited = unlocked.load();
        thrLibraryUnlock();
    });
    // Gives the other thread time to reach the held lock. The flag is set before the unlock, so
    // the other thread can read false only if it got in while the lock was still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unlocked = true;
    thrLibraryUnlock();
    other.join();
    EXPECT_TRUE(other_waited);
}

// A library guard made before the switch (as the start-up makes it) is the
// one the switch keeps; deleting it leaves the library lock doing nothing.
TEST(ThreadLibOn, SwitchKeepsALibraryGuardMadeBefore)
{
    thrLibraryGuard_Make();
    thrMutex* early = thrLibraryGuard();
    ASSERT_NE(early, nullptr);
    // The second call finds a guard in place and keeps it, so pointers already handed out stay
    // valid.
    thrLibraryGuard_Make();
    EXPECT_EQ(thrLibraryGuard(), early);
    ASSERT_TRUE(thrEnableThreading());
    EXPECT_EQ(thrLibraryGuard(), early);
    thrLibraryLock();
    // The owner shows up on the early mutex itself, which proves that the library lock works
    // through this very object.
    EXPECT_EQ(early->Owner(), plat_current_thread_id());
    thrLibraryUnlock();
    EXPECT_EQ(early->Owner(), 0u);
    thrLibraryGuard_Delete();
    EXPECT_EQ(thrLibraryGuard(), nullptr);
    thrLibraryLock();
    thrLibraryUnlock();
}

// Two creators that both get past the guard (threading off: it holds no one
// back) both make a copy; one is published, the other dropped, and both
// answer the published one.
TEST(ThreadLibOff, GuardedCreatePublishesOneCopy)
{
    // Counts destructor calls, which makes a dropped copy visible to the test.
    struct Counted {
        explicit Counted(std::atomic<int>* gone) : gone(gone) {}
        ~Counted() { gone->fetch_add(1); }
        std::atomic<int>* gone;
    };
    std::atomic<int> gone{ 0 };
    std::atomic<int> made{ 0 };
    Counted* slot = nullptr;
    thrMutex guard(1);
    // Neither creator can leave its factory until the other has entered it, which forces the race.
    // A guard that really held one of them back would leave the other waiting here forever.
    std::barrier both_inside(2);
    Counted* seen[2] = {};
    auto create = [&](int i) {
        seen[i] = thrGuardedCreate(&slot, &guard, [&] {
            both_inside.arrive_and_wait();
            made.fetch_add(1);
            return new Counted(&gone);
        });
    };
    std::thread a(create, 0);
    std::thread b(create, 1);
    a.join();
    b.join();
    // Two made and one gone leaves exactly one copy, the one in the slot, and both callers must
    // have received it.
    EXPECT_EQ(made.load(), 2);
    EXPECT_EQ(gone.load(), 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(seen[0], slot);
    EXPECT_EQ(seen[1], slot);
    // Made: later calls answer it without making.
    EXPECT_EQ(thrGuardedCreate(&slot, &guard, [&] { return new Counted(&gone); }), slot);
    EXPECT_EQ(made.load(), 2);
    delete slot;
}

// With threading on the guard holds a second creator until the first has
// published: only one copy is ever made.
TEST(ThreadLibOn, GuardedCreateMakesOnceUnderTheGuard)
{
    ASSERT_TRUE(thrEnableThreading());
    MT_LIBRARY_GUARD guard;
    int* slot = nullptr;
    std::atomic<int> made{ 0 };
    // Tells the test that the first creator is inside its factory, and so already holds the guard.
    std::atomic<bool> first_inside{ false };
    auto make = [&] {
        made.fetch_add(1);
        first_inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return new int(7);
    };
    int* seen[2] = {};
    std::thread a([&] { seen[0] = thrGuardedCreate(&slot, &guard, make); });
    // The second creator starts only after this, so it usually finds the slot still empty and the
    // guard taken, and has to wait out the factory's 20 ms sleep.
    while (!first_inside)
        std::this_thread::yield();
    std::thread b([&] { seen[1] = thrGuardedCreate(&slot, &guard, make); });
    a.join();
    b.join();
    EXPECT_EQ(made.load(), 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(seen[0], slot);
    EXPECT_EQ(seen[1], slot);
    // A null result is answered and nothing is published.
    int* empty = nullptr;
    EXPECT_EQ(thrGuardedCreate(&empty, &guard, [] { return static_cast<int*>(nullptr); }), nullptr);
    EXPECT_EQ(empty, nullptr);
    delete slot;
}

TEST(ThreadLibDeathTest, WrongConversionEndsTheProcess)
{
    // The conversion is implicit and compiles for any object behind the base reference; the class
    // is checked at run time, and a mismatch ends the process with both class names.
    EXPECT_REPORTED_DEATH(
        {
            thrSemaphore semaphore;
            thrBaseObject& object = semaphore;
            thrMutex* mutex = object;
            (void)mutex;
        },
        "Illegal casting from thrBaseObject to thrMutex");
    EXPECT_REPORTED_DEATH(
        {
            thrMutex mutex;
            thrBaseObject& object = mutex;
            thrLocalObject* local = object;
            (void)local;
        },
        "Illegal casting from thrBaseObject to thrLocalObject");
}

TEST(ThreadLibOn, ConversionsToTheObjectsOwnClass)
{
    thrMutex mutex;
    thrSemaphore semaphore;
    thrLocalObject local;
    // All three are reached through the base type, so a correct answer has to come from the object
    // itself. The pointer returned must be the object's own address.
    thrBaseObject* objects[] = { &mutex, &semaphore, &local };
    EXPECT_EQ(static_cast<thrMutex*>(*objects[0]), &mutex);
    EXPECT_EQ(static_cast<thrSemaphore*>(*objects[1]), &semaphore);
    EXPECT_EQ(static_cast<thrLocalObject*>(*objects[2]), &local);
}

// ---- threading on: semaphores ------------------------------------------------------------

TEST(ThreadLibOn, SemaphoreCountsPostsAndTimesOut)
{
    ASSERT_TRUE(thrEnableThreading());
    thrSemaphore* semaphore = thrCreateSemaphore();
    ASSERT_NE(semaphore, nullptr);
    auto start = std::chrono::steady_clock::now();
    // 50000 microseconds are 0.05 s; the lower bound of 0.04 s leaves a little room for timer
    // rounding.
    EXPECT_FALSE(SemDecrement(semaphore, btkTimeValue{ 0, 50000 }));
    EXPECT_GE(seconds_since(start), 0.04);

    on_other_thread([&] {
        SemIncrement(semaphore);
        thrSemaphore::Post(semaphore);
    });
    // A zero limit polls without blocking. The two posts outlive the thread that made them: this
    // wait takes one, the endless wait takes the other, and the third finds the count at zero.
    EXPECT_TRUE(SemDecrement(semaphore, btkTimeValue{ 0, 0 }));
    thrSemaphore::WaitForever(semaphore);
    EXPECT_FALSE(SemDecrement(semaphore, btkTimeValue{ 0, 0 }));

    // A waiter without limit wakes on a post from another thread.
    std::thread waiter([&] { thrSemaphore::WaitForever(semaphore); });
    // The post is counted, so it makes no difference whether the waiter is already blocked or has
    // yet to arrive.
    SemIncrement(semaphore);
    waiter.join();
    thrDeleteObject(semaphore);
}

// ---- thread-local objects ----------------------------------------------------------------

TEST(ThreadLocal, ValuesArePerThread)
{
    thrLocalObject* first = thrCreateLocalObject();
    thrLocalObject* second = thrCreateLocalObject();
    thrLocalObject own(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(second->GetValue(), nullptr);
    // Setting the higher slot first grows the array with null entries.
    second->SetValue(&b);
    EXPECT_EQ(first->GetValue(), nullptr);
    first->SetValue(&a);
    own.SetValue(&c);
    // Filled with a non-null address, so a null found later must have come from GetValue.
    void* seen[4] = { &a, &a, &a, &a };
    on_other_thread([&] {
        seen[0] = first->GetValue();
        seen[1] = second->GetValue();
        seen[2] = own.GetValue();
        // Stores a different value under the same object, to show that the caller's own value
        // stays as it was.
        first->SetValue(&c);
        seen[3] = first->GetValue();
    });
    EXPECT_EQ(seen[0], nullptr);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_EQ(seen[2], nullptr);
    EXPECT_EQ(seen[3], &c);
    EXPECT_EQ(first->GetValue(), &a);
    EXPECT_EQ(second->GetValue(), &b);
    EXPECT_EQ(own.GetValue(), &c);
    thrDeleteObject(second);
    thrDeleteObject(first);
}

TEST(ThreadLocal, ThreadEndDropsTheCallersValues)
{
    thrLocalObject local;
    int value = 0;
    void* after_end = &value;
    on_other_thread([&] {
        local.SetValue(&value);
        // Called by hand before the thread really ends, so that the same thread can still look at
        // the result.
        thrLocalObject_ThreadEnd();
        after_end = local.GetValue();
    });
    EXPECT_EQ(after_end, nullptr);
    local.SetValue(&value);
    EXPECT_EQ(local.GetValue(), &value);
}

TEST(ThreadLocal, SlotNumbersComeBackFromTheTop)
{
    thrLocalObject* objects[4];
    for (int i = 0; i < 4; i++) {
        objects[i] = thrCreateLocalObject();
        // Expects numbering to start at 0, so no object holding a slot number may be left over
        // from earlier in the process.
        ASSERT_EQ(objects[i]->Slot(), i);
    }
    // 1 and 2 go to the free list; releasing 3, the highest, lowers the
    // counter past both.
    thrDeleteObject(objects[1]);
    thrDeleteObject(objects[2]);
    thrDeleteObject(objects[3]);
    thrLocalObject* next = thrCreateLocalObject();
    // With 3 released, the counter steps down over the free 2 and 1 and stops above 0, which is
    // still in use. The next number given is therefore 1.
    EXPECT_EQ(next->Slot(), 1);
    // A free number below the top is reused before the counter grows.
    thrLocalObject* top = thrCreateLocalObject();
    EXPECT_EQ(top->Slot(), 2);
    thrDeleteObject(next);
    thrLocalObject* reused = thrCreateLocalObject();
    EXPECT_EQ(reused->Slot(), 1);
    // Releasing the last slot-mode object resets the counter.
    thrDeleteObject(reused);
    thrDeleteObject(top);
    thrDeleteObject(objects[0]);
    thrLocalObject* fresh = thrCreateLocalObject();
    EXPECT_EQ(fresh->Slot(), 0);
    thrDeleteObject(fresh);
}

TEST(ThreadLocal, TlsAllocGivesAnIndex)
{
    uint32_t holder = 0xFFFFFFFF;
    // The macro takes its arguments by reference, so holder is compared after the call has stored
    // the new index in it.
    EXPECT_EQ(thrTlsAlloc(&holder), holder);
    ASSERT_NE(holder, 0xFFFFFFFFu);
    // The index works directly with the platform's per-thread storage calls, and the caller gives
    // it back with plat_fls_free.
    EXPECT_TRUE(plat_fls_set(holder, &holder));
    EXPECT_EQ(plat_fls_get(holder), &holder);
    plat_fls_free(holder);
}

// ---- statics under initialisation ---------------------------------------------------------

namespace {
std::vector<std::string> g_entries;
void note_entry(const char* name, int32_t count)
{
    g_entries.push_back(std::string(name) + "=" + std::to_string(count));
}
} // namespace

TEST(ThreadLibStatics, ContainsAndWarnsAtTheEnd)
{
    g_entries.clear();
    // Made on the heap so that the destructor, which prints the warnings, runs exactly between the
    // start and the end of the output capture.
    auto* set = new thrMTSafeStaticsSet;
    EXPECT_FALSE(set->Contains("s_table"));
    set->Set("s_table", 2);
    set->Set("s_cache", 1);
    EXPECT_TRUE(set->Contains("s_table"));
    EXPECT_TRUE(set->Contains("s_cache"));
    // A prefix of a stored name must not match; the whole name is compared.
    EXPECT_FALSE(set->Contains("s_tabl"));
    set->EntryCallback = note_entry;
    testing::internal::CaptureStdout();
    delete set;
    // s_table was entered first but s_cache is reported first: the entries come out in name order.
    // The callback sees the same order.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable s_cache is still in the lock "
              "set, count=1\n"
              "thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable s_table is still in the lock "
              "set, count=2\n");
    EXPECT_EQ(g_entries, (std::vector<std::string>{ "s_cache=1", "s_table=2" }));
}
