/*
 * Tests the handle-based mutexes, condition variables and thread-local keys. The thread running
 * through them is ownership: a handle's flags say whether its object lies apart from its record,
 * whether the handle owns it and whether it is valid, and destroy acts on those flags. Many cases
 * destroy a handle twice, because destroy must turn the handle invalid and then do nothing more.
 * Work that must not run on the test's own thread goes through on_other_thread or a platform
 * thread.
 */
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include "tests/support/on_other_thread.h"

#include <gtest/gtest.h>

namespace {

int s_sync_releases = 0;

void count_sync_release(void*)
{
    // Only counts and frees nothing, since the section it is given is a local variable of the
    // test.
    s_sync_releases++;
}

} // namespace

TEST(BtkSync, MutexIsReentrantAndExcludesOtherThreads)
{
    btk_sync_handle mutex;
    btk_mutex_init(&mutex, 0);
    ASSERT_EQ(btk_sync_is_valid(&mutex), 1);
    // Compared for equality, so an unexpected extra flag fails too.
    EXPECT_EQ(mutex.flags, BTK_SYNC_BUILTIN | BTK_SYNC_OWNED | BTK_SYNC_VALID);
    EXPECT_EQ(btk_mutex_lock(&mutex), 0);
    EXPECT_TRUE(btk_mutex_trylock(&mutex));
    // Undoes only the second entry; the first still holds the mutex, which is why the other thread
    // is refused next.
    EXPECT_EQ(btk_mutex_unlock(&mutex), 0);
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return btk_mutex_trylock(&mutex); }), 0u);
    EXPECT_EQ(btk_mutex_unlock(&mutex), 0);
    EXPECT_NE(btk_mutex_native(&mutex), nullptr);
    btk_mutex_destroy(&mutex);
    EXPECT_EQ(btk_sync_is_valid(&mutex), 0);
    EXPECT_EQ(btk_mutex_native(&mutex), nullptr);
    // A second destroy finds the handle invalid and frees nothing twice.
    btk_mutex_destroy(&mutex);
}

TEST(BtkSync, OwnershipDecidesWhetherDestroyDeletes)
{
    PlatCriticalSection section;
    plat_critical_section_init(&section);
    s_sync_releases = 0;

    btk_sync_handle borrowed;
    btk_mutex_init_wrap(&borrowed, &section, count_sync_release, BTK_SYNC_NOT_OWNED);
    // Not owned shows as the missing BTK_SYNC_OWNED flag; the request bit itself is not kept.
    EXPECT_EQ(borrowed.flags, BTK_SYNC_BUILTIN | BTK_SYNC_APART | BTK_SYNC_VALID);
    btk_mutex_destroy(&borrowed);
    EXPECT_EQ(s_sync_releases, 0);
    // Still alive: it can be entered and left.
    ASSERT_TRUE(plat_critical_section_try_enter(&section));
    plat_critical_section_leave(&section);

    btk_sync_handle adopted;
    // The same section can be wrapped again because the borrowing handle left it alive.
    btk_mutex_init_wrap(&adopted, &section, count_sync_release, BTK_SYNC_NOT_OWNED);
    EXPECT_TRUE(btk_sync_set_owned(&adopted, true));
    btk_mutex_destroy(&adopted);
    btk_mutex_destroy(&adopted);
    // Two destroys, one release: the first took the valid state away, so the second had nothing to
    // release.
    EXPECT_EQ(s_sync_releases, 1);

    // An object inside its record cannot be given away; an apart one can.
    btk_sync_handle inside;
    btk_mutex_init(&inside, 0);
    EXPECT_FALSE(btk_sync_set_owned(&inside, false));
    EXPECT_TRUE(inside.flags & BTK_SYNC_OWNED);
    btk_mutex_destroy(&inside);
    // Once destroyed, a handle refuses any change of ownership, even the one it would have allowed
    // before.
    EXPECT_FALSE(btk_sync_set_owned(&inside, true));
    btk_sync_handle apart;
    btk_mutex_init(&apart, BTK_SYNC_APART);
    EXPECT_TRUE(apart.flags & BTK_SYNC_APART);
    EXPECT_TRUE(btk_sync_set_owned(&apart, false));
    EXPECT_TRUE(btk_sync_set_owned(&apart, true));
    btk_mutex_destroy(&apart);

    // A wrap without a section makes and owns one.
    btk_sync_handle made;
    btk_mutex_init_wrap(&made, nullptr, nullptr, 0);
    ASSERT_EQ(btk_sync_is_valid(&made), 1);
    btk_mutex_lock(&made);
    btk_mutex_unlock(&made);
    btk_mutex_destroy(&made);
}

TEST(BtkSync, NewMutexLivesInOneBlock)
{
    int32_t error = -1;
    btk_sync_handle* mutex = btk_mutex_new(&error);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(error, E_OK);
    // BTK_SYNC_SHARED_STORAGE marks that the handle and its mutex share one allocation, which a
    // single delete gives back.
    EXPECT_EQ(mutex->flags, BTK_SYNC_BUILTIN | BTK_SYNC_SHARED_STORAGE | BTK_SYNC_OWNED | BTK_SYNC_VALID);
    btk_mutex_lock(mutex);
    btk_mutex_unlock(mutex);
    // Takes the address of the pointer and sets the pointer to null, so the repeated delete below
    // finds nothing to do.
    btk_mutex_delete(&mutex);
    EXPECT_EQ(mutex, nullptr);
    btk_mutex_delete(&mutex);
    btk_mutex_delete(nullptr);
    btk_sync_handle* unreported = btk_mutex_new(nullptr); // the error argument may be null
    ASSERT_NE(unreported, nullptr);
    btk_mutex_delete(&unreported);
}

TEST(BtkSync, ConditionWaitsWithAndWithoutTimeOut)
{
    int32_t error = -1;
    btk_sync_handle* mutex = btk_mutex_new(&error);
    btk_sync_handle* condition = nullptr;
    ASSERT_EQ(btk_cond_create(&condition, 0), E_OK);
    ASSERT_NE(mutex, nullptr);

    btk_mutex_lock(mutex);
    // Nobody signals, so a zero time-out reports false. The mutex is held again on return and
    // still needs its unlock.
    EXPECT_FALSE(btk_cond_timedwait(condition, mutex, 0));
    btk_mutex_unlock(mutex);

    // Lacks BTK_SYNC_VALID, so the wait must be refused at once; if it were not, this thread could
    // block with nobody to wake it.
    btk_sync_handle invalid{BTK_SYNC_BUILTIN, nullptr};
    EXPECT_FALSE(btk_cond_wait(condition, &invalid));
    EXPECT_FALSE(btk_cond_timedwait(condition, nullptr, -1));

    struct Shared {
        btk_sync_handle* mutex;
        btk_sync_handle* condition;
        bool ready;
    } shared{mutex, condition, false};
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            Shared* s = static_cast<Shared*>(data);
            btk_mutex_lock(s->mutex);
            s->ready = true;
            btk_cond_broadcast(s->condition);
            btk_mutex_unlock(s->mutex);
            return 0;
        },
        &shared);
    ASSERT_NE(thread, nullptr);
    btk_mutex_lock(mutex);
    // The flag is tested under the mutex before each wait. If the thread has already broadcast, no
    // wait happens and the wake-up is not missed; a wake-up without cause just loops.
    while (!shared.ready)
        EXPECT_TRUE(btk_cond_timedwait(condition, mutex, -1));
    btk_mutex_unlock(mutex);
    ASSERT_TRUE(plat_thread_join(thread, nullptr));
    btk_cond_signal(condition);

    btk_cond_destroy(condition);
    // Destroy ends the condition but leaves the handle's memory, so the handle can still be
    // inspected until btk_pvt_free below.
    btk_cond_destroy(condition);
    EXPECT_EQ(btk_sync_is_valid(condition), 0);
    btk_pvt_free(condition);
    btk_mutex_delete(&mutex);

    btk_sync_handle* apart = nullptr;
    ASSERT_EQ(btk_cond_create(&apart, BTK_SYNC_APART), E_OK);
    btk_cond_destroy(apart);
    btk_pvt_free(apart);
}

TEST(BtkSync, ThreadLocalKeys)
{
    btk_sync_handle key;
    btk_tls_key_init(&key, 0);
    ASSERT_EQ(btk_sync_is_valid(&key), 1);
    EXPECT_EQ(key.flags,
              BTK_SYNC_BUILTIN | BTK_SYNC_DIRECT | BTK_SYNC_APART | BTK_SYNC_OWNED | BTK_SYNC_VALID);
    const int32_t index = btk_tls_key_index(&key);
    EXPECT_GE(index, 0);
    int value = 0;
    EXPECT_EQ(btk_tls_get(&key), nullptr);
    ASSERT_TRUE(btk_tls_set(&key, &value));
    EXPECT_EQ(btk_tls_get(&key), &value);
    // The slot is per thread: the value set here reads as null elsewhere.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return btk_tls_get(&key) == nullptr; }), 1u);

    // A second handle over the same index sees the same slot; not owning
    // it, its destroy leaves the index alive.
    btk_sync_handle attached;
    btk_tls_key_attach(&attached, static_cast<uint32_t>(index), BTK_SYNC_NOT_OWNED);
    EXPECT_EQ(btk_tls_get(&attached), &value);
    btk_tls_key_destroy(&attached);
    // A destroyed handle reports index -1, while the owning key still reads its value through the
    // same index.
    EXPECT_EQ(btk_tls_key_index(&attached), -1);
    EXPECT_EQ(btk_tls_get(&key), &value);
    EXPECT_TRUE(btk_sync_set_owned(&key, false));
    // Taken back so that the destroy below deletes the index.
    EXPECT_TRUE(btk_sync_set_owned(&key, true));
    ASSERT_TRUE(btk_tls_set(&key, nullptr));
    btk_tls_key_destroy(&key);
    btk_tls_key_destroy(&key);
    EXPECT_EQ(btk_tls_key_index(&key), -1);
}

namespace {

int s_destroyed = 0;

void destroy_value(void* value)
{
    // Adds the value instead of counting calls: with 7 stored each time, the sums 7 and 14 show
    // exactly one run per thread.
    s_destroyed += *static_cast<int*>(value);
}

} // namespace

TEST(BtkSync, NewKeyRunsItsDestructorAtThreadEnd)
{
    int32_t error = -1;
    btk_sync_handle* key = btk_tls_key_new(destroy_value, &error);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(error, E_OK);
    EXPECT_TRUE(key->flags & BTK_SYNC_SHARED_STORAGE);
    // Static, so it is still there when the destructor reads it at the thread's end.
    static int seven = 7;
    // Only the other thread stores a value, so the destructor runs when that thread ends and not
    // for this one.
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return btk_tls_set(key, &seven); }), 1u);
    EXPECT_EQ(s_destroyed, 7);

    btk_sync_handle with_callback;
    btk_tls_key_init_cb(&with_callback, destroy_value, 0);
    EXPECT_EQ(on_other_thread([&]() -> uint32_t { return btk_tls_set(&with_callback, &seven); }), 1u);
    EXPECT_EQ(s_destroyed, 14);
    btk_tls_key_destroy(&with_callback);
    btk_tls_key_destroy(key);
    // Only the key made by btk_tls_key_new is on the heap; with_callback is a local handle and
    // needs no free.
    btk_pvt_free(key);
}
