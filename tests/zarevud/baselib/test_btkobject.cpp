/*
 * Checks how reference counting ends an object's life and how a lock holder gives up its mutex.
 * Counted reports its destruction through a caller's int, which stays readable after the object is
 * gone.
 */
#include <gtest/gtest.h>

#include <thread>

#include "zarevud/baselib/btkobject.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

class Counted : public btkObject {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(btkObject, ReleaseBelowOneDestroys)
{
    int destroyed = 0;
    Counted* c = new Counted(&destroyed);
    EXPECT_EQ(c->AddRef(), c);
    EXPECT_EQ(c->AddRef(), c);
    EXPECT_EQ(c->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    // The count starts at 0, and DecRef brings it back there without destroying. The btkObjectRef
    // below raises it to 1, and its release destroys the object.
    EXPECT_EQ(btkObject::DecRef(c), 0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(c->TypeCode(), 32);
    EXPECT_EQ(c->Clone(), nullptr);
    {
        btkObjectRef ref(c);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(btkLockHolder, UnlockLeavesTheMutexOnce)
{
    btk_sync_handle mutex{};
    ASSERT_NE(btk_mutex_init(&mutex, 0), nullptr);
    btk_mutex_lock(&mutex);
    {
        btkLockHolder holder(&mutex);
        holder.Unlock();
        holder.Unlock();
    }
    bool taken = false;
    // The attempt comes from another thread because the locking thread might be let in again while
    // still holding the mutex.
    std::thread other([&] {
        taken = btk_mutex_trylock(&mutex);
        if (taken)
            btk_mutex_unlock(&mutex);
    });
    other.join();
    EXPECT_TRUE(taken);
    btkLockHolder empty;
    empty.Unlock();
    btk_mutex_destroy(&mutex);
}

}  // namespace
