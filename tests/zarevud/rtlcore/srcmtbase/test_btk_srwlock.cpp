/*
 * Tests the reader-writer locks with both back ends, the native one and the custom one, which an
 * environment variable chooses when the lock module starts. Tests of btkSRWLock therefore restart
 * the module with the choice they need before they make a lock. They then look at the lock's
 * flags, at the custom record's counters, and at what try-locks give on this thread or another.
 * The re-entrant lock is tested without a restart, since it is expected to be custom whatever the
 * choice.
 */
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

#include "platform/plat_env.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcmtbase/internal/btk_sync_impl.h"

#include "tests/support/on_other_thread.h"

#include <gtest/gtest.h>

namespace {

// The module is started before main and once more by the first lock's lazy
// start; both references are dropped so that a new start reads the variable.
void restart_lock_module(const char* choice)
{
    static bool s_references_dropped = false;
    if (!s_references_dropped) {
        // Made only to bring about the lazy start, so that there are two references to drop. Later
        // calls drop just the one taken by the previous selection.
        btkSRWLock first;
        btk_srwlock_module_end();
        btk_srwlock_module_end();
        s_references_dropped = true;
    } else {
        btk_srwlock_module_end();
    }
    // Null removes the variable, which is a different case from setting it to an empty string.
    if (choice)
        ASSERT_TRUE(plat_env_set("BTK_USE_NATIVE_SRWLCK", choice));
    else
        ASSERT_TRUE(plat_env_unset("BTK_USE_NATIVE_SRWLCK"));
    // Has to follow the change of the variable, which is read here.
    ASSERT_EQ(btk_srwlock_select_api(), 0);
}

btk_rwlock_custom* custom_record(btk_sync_handle* lock)
{
    // The cast is unchecked: use it only on a lock that has the custom back end.
    return static_cast<btk_rwlock_custom*>(lock->object);
}

const RWLockAPI* api_of(btk_sync_handle* lock)
{
    // With either back end the lock's object begins with a pointer to its function table, so the
    // tests can reach the try-locks that they call through it.
    return *static_cast<const RWLockAPI* const*>(lock->object);
}

enum class Access { Read, Write };

// Whether another thread gets the lock at once; it lets go again.
bool other_thread_gets(btk_sync_handle* lock, Access access)
{
    // The attempt needs a thread of its own, because the custom lock lets its writer in again and
    // a try from the holder would prove nothing. A lock that was obtained is released at once, so
    // the probe leaves the state as it was.
    return on_other_thread([&]() -> uint32_t {
               const RWLockAPI* api = api_of(lock);
               const bool got = access == Access::Read ? api->TryReadLock(lock->object, lock)
                                                       : api->TryWriteLock(lock->object, lock);
               if (got)
                   api->Unlock(lock->object, lock);
               return got;
           }) == 1;
}

int s_releases = 0;

void count_release(void* block)
{
    s_releases++;
    // Stands in for the record's release function, so it must free the block as well as count.
    btk_pvt_free(block);
}

} // namespace

TEST(BtkSRWLock, OnlyExactlyLowerCaseFSelectsTheCustomBackEnd)
{
    struct Case {
        const char* value;
        bool native;
    };
    // "F" would catch a comparison that ignores case, and "ff" one that looks at the first
    // character only.
    const Case cases[] = {
        {nullptr, true}, {"", true}, {"F", true}, {"false", true}, {"0", true}, {"f", false}, {"ff", true},
    };
    for (const Case& c : cases) {
        restart_lock_module(c.value);
        btkSRWLock lock;
        EXPECT_EQ(btk_sync_is_valid(&lock), 1);
        EXPECT_EQ((lock.flags & BTK_SYNC_BUILTIN) != 0, c.native) << (c.value ? c.value : "(unset)");
        lock.WriteLock();
        lock.Unlock();
    }
}

TEST(BtkSRWLock, NativeBackEnd)
{
    restart_lock_module(nullptr);
    btkSRWLock lock;
    ASSERT_TRUE(lock.flags & BTK_SYNC_BUILTIN);
    lock.WriteLock();
    EXPECT_TRUE(lock.flags & BTK_SYNC_EXCLUSIVE);
    lock.Unlock();
    EXPECT_FALSE(lock.flags & BTK_SYNC_EXCLUSIVE);

    // Two readers at once; the other thread would block if reads excluded.
    lock.ReadLock();
    EXPECT_EQ(on_other_thread([&]() -> uint32_t {
                  lock.ReadLock();
                  lock.Unlock();
                  return 1;
              }),
              1u);
    // The other reader has left, but this thread's read lock still keeps writers out.
    EXPECT_FALSE(api_of(&lock)->TryWriteLock(lock.object, &lock));
    lock.Unlock();
    // The shared lock is gone: a writer gets in.
    ASSERT_TRUE(api_of(&lock)->TryWriteLock(lock.object, &lock));
    EXPECT_TRUE(lock.flags & BTK_SYNC_EXCLUSIVE);
    EXPECT_FALSE(api_of(&lock)->TryReadLock(lock.object, &lock));
    lock.Unlock();
}

TEST(BtkSRWLock, NativeLockApartIsReleasedOnlyWhenOwned)
{
    restart_lock_module(nullptr);
    s_releases = 0;
    void* kept_block = nullptr;
    {
        btkSRWLock borrowed(BTK_SYNC_NOT_OWNED | BTK_SYNC_APART);
        ASSERT_EQ(btk_sync_is_valid(&borrowed), 1);
        EXPECT_FALSE(borrowed.flags & BTK_SYNC_OWNED);
        auto* record = static_cast<btk_sync_backend*>(borrowed.object);
        // Saved while the record can still be reached; the lock does not own this block, so the
        // test has to free it after the scope.
        kept_block = record->native;
        record->release = count_release;
    }
    EXPECT_EQ(s_releases, 0);
    btk_pvt_free(kept_block);
    {
        btkSRWLock owned(BTK_SYNC_APART);
        // Ownership is the default, so leaving the scope runs count_release, which frees the
        // block; nothing is left to free here.
        static_cast<btk_sync_backend*>(owned.object)->release = count_release;
    }
    EXPECT_EQ(s_releases, 1);
}

TEST(BtkSRWLock, CustomBackEndLetsTheWriterReenterAndRead)
{
    restart_lock_module("f");
    btkSRWLock lock;
    ASSERT_EQ(btk_sync_is_valid(&lock), 1);
    ASSERT_FALSE(lock.flags & BTK_SYNC_BUILTIN);
    lock.WriteLock();
    lock.WriteLock();
    // Each write lock of the same thread adds one level, and each needs its own Unlock.
    EXPECT_EQ(custom_record(&lock)->writer_depth, 2);
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(custom_record(&lock)->writer_depth, 0);
    // Free for others again.
    EXPECT_TRUE(other_thread_gets(&lock, Access::Write));

    // The writer's read lock does not block: it counts as one more write
    // lock, so it never waits for the reader section under the writer's.
    lock.WriteLock();
    lock.ReadLock();
    EXPECT_TRUE(api_of(&lock)->TryReadLock(lock.object, &lock));
    // One write lock, one read lock and one try-read make depth 3, with no reader counted.
    EXPECT_EQ(custom_record(&lock)->writer_depth, 3);
    EXPECT_EQ(custom_record(&lock)->readers, 0);
    lock.Unlock();
    lock.Unlock();
    // Two of three levels are gone; at depth 1 the lock is still exclusive, so even a reader is
    // refused.
    EXPECT_FALSE(other_thread_gets(&lock, Access::Read));
    lock.Unlock();
    EXPECT_EQ(custom_record(&lock)->writer_depth, 0);
    EXPECT_TRUE(other_thread_gets(&lock, Access::Read));
}

TEST(BtkSRWLock, CustomBackEndReadersHoldOffWriters)
{
    restart_lock_module("f");
    btkSRWLock lock;
    ASSERT_FALSE(lock.flags & BTK_SYNC_BUILTIN);
    lock.ReadLock();
    // A reader cannot turn its read lock into a write lock, not even as the only reader.
    EXPECT_FALSE(api_of(&lock)->TryWriteLock(lock.object, &lock));
    EXPECT_TRUE(other_thread_gets(&lock, Access::Read));

    // A writer waiting for the reader proceeds when it leaves.
    struct Writer {
        btkSRWLock* lock;
        bool wrote;
    } writer{&lock, false};
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            Writer* w = static_cast<Writer*>(data);
            w->lock->WriteLock();
            w->wrote = true;
            w->lock->Unlock();
            return 0;
        },
        &writer);
    ASSERT_NE(thread, nullptr);
    // The writer may or may not have asked for the lock by now. The checks hold either way, and a
    // writer that was never let in would hang the join.
    lock.Unlock();
    ASSERT_TRUE(plat_thread_join(thread, nullptr));
    EXPECT_TRUE(writer.wrote);
    EXPECT_EQ(custom_record(&lock)->readers, 0);
    EXPECT_EQ(custom_record(&lock)->writer_depth, 0);
}

TEST(BtkReRWLock, WriterReentersAndReadersShare)
{
    // No restart here: the next checks expect the custom back end under whatever choice an earlier
    // test left.
    btkReRWLock lock;
    ASSERT_EQ(btk_sync_is_valid(&lock), 1);
    EXPECT_FALSE(lock.flags & BTK_SYNC_BUILTIN);
    lock.WriteLock();
    lock.WriteLock();
    // Under the writer's own lock this read lock is one more level, so three unlocks bring both
    // counters to zero.
    lock.ReadLock();
    lock.Unlock();
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(custom_record(&lock)->writer_depth, 0);
    EXPECT_EQ(custom_record(&lock)->readers, 0);

    lock.ReadLock();
    EXPECT_EQ(on_other_thread([&]() -> uint32_t {
                  lock.ReadLock();
                  lock.Unlock();
                  return 1;
              }),
              1u);
    // Refused while this thread reads; the same call succeeds right after the Unlock.
    EXPECT_FALSE(btk_rerwlock_custom_api.TryWriteLock(lock.object, &lock));
    lock.Unlock();
    EXPECT_TRUE(btk_rerwlock_custom_api.TryWriteLock(lock.object, &lock));
    lock.Unlock();
}

TEST(BtkReRWLockDeathTest, DirectFormIsFatal)
{
    // The lock is made and altered inside the child, so this process keeps its state. The empty
    // pattern accepts any message.
    EXPECT_DEATH(
        {
            btkReRWLock lock;
            lock.flags |= BTK_SYNC_DIRECT;
            lock.ReadLock();
        },
        "");
}
