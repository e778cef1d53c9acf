#include "zarevud/rtlcore/btk_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "platform/plat_library.h"
#include "platform/plat_sync.h"
#include "zarevud/rtlcore/btk_guards.h"
#include "zarevud/rtlcore/btk_memop_queue.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

#include "zarevud/rtlcore/btk_refcount.h"
#include "zarevud/rtlcore/btk_rtl.h"

TEST(BtkAlloc, MallocOfZeroGivesAUsableBlockAndFreeAcceptsNull)
{
    void* block = btk_malloc(0);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 1);
    btk_free(block);
    btk_free(nullptr);
    btk_pvt_free(nullptr);
}

TEST(BtkAlloc, ReallocKeepsContents)
{
    auto* block = static_cast<char*>(btk_malloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(btk_realloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    btk_free(block);
}

TEST(BtkAlloc, SizesBeyondThirtyTwoBitsAreRefused)
{
    EXPECT_EQ(btk_malloc(size_t{1} << 33), nullptr);
    void* block = btk_malloc(8);
    EXPECT_EQ(btk_realloc(block, size_t{1} << 33), nullptr);
    btk_free(block);
}

TEST(BtkAlloc, TablesAreFilledOnceStarted)
{
    // GoogleTest has allocated before any test runs, so the library is up.
    EXPECT_GT(btk_rtl_ref_count(), 0);
    EXPECT_EQ(btk_mem_allocator(), &btk_mem_alloc_table);
    void* block = btk_mem_allocator()->allocate(24);
    ASSERT_NE(block, nullptr);
    block = btk_mem_realloc(block, 48);
    ASSERT_NE(block, nullptr);
    btk_mem_allocator()->free(block);
}

TEST(BtkAlloc, OverAlignedNewHonoursTheAlignment)
{
    struct alignas(256) Wide {
        char bytes[300];
    };
    for (int i = 0; i < 4; ++i) {
        auto* wide = new Wide;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
        delete wide;
    }
    auto* array = new (std::nothrow) Wide[3];
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 256, 0u);
    delete[] array;
}

TEST(BtkAlloc, NewGivesTheAlignmentTheLanguagePromises)
{
    // Every size, through every form of new, with the manager the process
    // chose (the pool manager unless the environment asks for another).
    for (size_t size = 1; size <= 200; ++size) {
        void* plain = ::operator new(size);
        void* array = ::operator new[](size);
        void* quiet = ::operator new(size, std::nothrow);
        for (void* block : {plain, array, quiet})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << size;
        ::operator delete(plain);
        ::operator delete[](array);
        ::operator delete(quiet);
    }
}

namespace {

int& destroyed_items()
{
    static int count = 0;
    return count;
}

// Array elements with destructors: new[] gives their arrays a count at the
// start of the block. Alignments of 8, 16 and 64 bytes (the last through
// the over-aligned forms).
template <size_t Align>
struct alignas(Align) Item {
    int64_t value = 1;
    ~Item() { ++destroyed_items(); }
};

template <size_t Align>
void array_goes_back_and_is_written_again(size_t count, bool quiet)
{
    destroyed_items() = 0;
    Item<Align>* items = quiet ? new (std::nothrow) Item<Align>[count] : new Item<Align>[count];
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(items) % Align, 0u);
    delete[] items;
    EXPECT_EQ(destroyed_items(), static_cast<int>(count)) << Align << " " << count;
    // The freed block comes back for requests of its size, through new and
    // the manager alike, and its next owner writes every byte of it.
    const size_t bytes = count * sizeof(Item<Align>) + Align;
    for (int round = 0; round < 3; ++round) {
        auto* plain = static_cast<unsigned char*>(::operator new(bytes));
        std::memset(plain, 0x5A, bytes);
        auto* managed = static_cast<unsigned char*>(getmem(bytes));
        ASSERT_NE(managed, nullptr);
        std::memset(managed, 0xA5, bytes);
        EXPECT_EQ(plain[0], 0x5A);
        freemem(managed);
        ::operator delete(plain);
    }
}

} // namespace

// Arrays of objects with destructors, of each alignment and form of new[],
// go back to the manager, which hands their blocks out again: the count
// the array kept at the start of its block stands neither in the way of
// the manager's own writes nor of the next owner's (a manager that keeps
// blocks runs under the sanitizer with them too).
TEST(BtkAlloc, AnArraysBlockGoesBackAndItsNextOwnerWritesItWhole)
{
    for (const size_t count : {size_t{1}, size_t{3}, size_t{40}, size_t{200}}) {
        for (const bool quiet : {false, true}) {
            array_goes_back_and_is_written_again<8>(count, quiet);
            array_goes_back_and_is_written_again<16>(count, quiet);
            array_goes_back_and_is_written_again<64>(count, quiet);
        }
    }
}

namespace {

class Counted : public btkRefCountable {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

} // namespace

TEST(BtkRefCountable, ReleaseAtZeroDestroys)
{
    int destroyed = 0;
    auto* once = new Counted(&destroyed);
    EXPECT_EQ(once->Release(), 0);
    EXPECT_EQ(destroyed, 1);

    auto* twice = new Counted(&destroyed);
    EXPECT_EQ(twice->AddRef(), 2);
    EXPECT_EQ(twice->Release(), 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(twice->Release(), 0);
    EXPECT_EQ(destroyed, 2);
}

TEST(BtkGuards, GuardsReleaseOnceAndClearTheirHolder)
{
    PlatCriticalSection section;
    plat_critical_section_init(&section);
    plat_critical_section_enter(&section);
    PlatCriticalSection* held = &section;
    btk_cs_release_guard(&held);
    EXPECT_EQ(held, nullptr);
    btk_cs_release_guard(&held);
    // Left once: another thread can now take it.
    bool taken = false;
    std::thread([&] {
        taken = plat_critical_section_try_enter(&section);
        if (taken)
            plat_critical_section_leave(&section);
    }).join();
    EXPECT_TRUE(taken);
    plat_critical_section_delete(&section);

    btkSRWLock lock;
    lock.WriteLock();
    btkSRWLock* locked = &lock;
    btk_srwlock_release_guard(&locked);
    EXPECT_EQ(locked, nullptr);
    btk_srwlock_release_guard(&locked);
    lock.WriteLock(); // released once: free again
    lock.Unlock();
}

TEST(BtkGuards, LibraryHandleGuardSkipsNonHandles)
{
    const struct {
        uintptr_t value;
    } non_handles[] = {{0}, {UINTPTR_MAX}};
    for (const auto& c : non_handles) {
        auto* library = reinterpret_cast<PlatLibrary*>(c.value);
        btk_free_library_handle(&library);
        EXPECT_EQ(library, nullptr);
    }
    PlatLibrary* loaded = plat_library_load("kernel32.dll");
    ASSERT_NE(loaded, nullptr);
    btk_free_library_handle(&loaded);
    EXPECT_EQ(loaded, nullptr);
}

TEST(MemOpQueueT, HandsBlocksOverInOrderAndEndsThroughTheBase)
{
    btkMPSCQueueBase* queue = new MemOpQueueT;
    btkMPSCNode blocks[3] = {};
    for (btkMPSCNode& block : blocks)
        EXPECT_EQ(queue->Push(&block), -1);
    btkMPSCNode* out = nullptr;
    for (btkMPSCNode& block : blocks) {
        ASSERT_TRUE(queue->Pop(&out));
        EXPECT_EQ(out, &block);
    }
    EXPECT_FALSE(queue->Pop(&out));
    delete queue;
}
