/*
 * Tests notification records, the side queues that carry them and the handler queue they end up
 * in. A record pushed to a bound side queue puts at most one marker into the handler's queue;
 * TakeNext follows that marker and hands out the side queue's records in order. The fixture never
 * runs a dispatcher, so each test pops markers or takes records itself and sees exactly what was
 * queued. Release callbacks add to file-level counters, which show when records die. The remaining
 * tests cover record counts, reuse across threads and many producers at once.
 */
#include "zarevud/asyncore/srcaevents/btkevqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"

namespace {

int s_queue_released = 0;
std::vector<int64_t> s_released_data;

// The data pointer is really a small integer, kept so that tests can check which records were
// released and in what order.
void count_queue_release(void* data, void*, btkNtfRecord*)
{
    ++s_queue_released;
    s_released_data.push_back(reinterpret_cast<int64_t>(data));
}

// Adds to the caller's counter when destroyed, so a test can see when the last reference went
// without touching a dead object.
struct Counted : btkRefCountable {
    int* destroyed;
    explicit Counted(int* flag) : destroyed(flag) {}
    ~Counted() override { ++*destroyed; }
};

// Passing 0 as data makes a null pointer, and for such a record the release callback does not run.
btkNtfRecord* record_with(int64_t code, int64_t data)
{
    return btk_ntf_new_record(code, nullptr, reinterpret_cast<void*>(data), count_queue_release, BTK_NTF_CODE32);
}

// A queue handler that nobody dispatches: the test takes its records.
struct QueueFixture : ::testing::Test {
    btkEvHandler* handler = nullptr;
    int object_gone = 0;
    Counted* object = new Counted(&object_gone);
    // The side queue takes its own reference to object, so the fixture and the queue each have one
    // to release.
    btkNtfSideQueue* side = new btkNtfSideQueue(object);

    void SetUp() override
    {
        s_queue_released = 0;
        s_released_data.clear();
        ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, 0, 0));
    }
    void TearDown() override
    {
        // Null when a test has already given up its reference.
        if (side != nullptr)
            side->Release();
        object->Release();
        handler->Release();
    }
    EvQueueEventT* record() const { return handler->QueueRecord(); }
    // Pops the handler's own queue without opening markers; with put_back
    // the markers go back in for the dispatch, else they are dropped.
    int count_markers(bool put_back = false)
    {
        std::vector<btkNtfRecord*> markers;
        // PopRecord returns the marker itself, where TakeNext would go through it to the side
        // queue's records.
        while (btkNtfRecord* r = record()->queue.PopRecord()) {
            EXPECT_NE(r->flags & BTK_NTF_MARKER, 0u);
            EXPECT_EQ(r->nested, side);
            markers.push_back(r);
        }
        // Done after the popping loop, because a marker pushed back inside it would be popped
        // again without end.
        for (btkNtfRecord* r : markers) {
            if (put_back) {
                record()->queue.PushRecord(r);
            } else {
                // A dropped marker needs both calls: ReturnMarker lets the next push make a new
                // one, and Release gives up the reference the marker held. That reference has to
                // go last, after the final use of side.
                side->ReturnMarker(r);
                side->Release();
            }
        }
        return static_cast<int>(markers.size());
    }
};

} // namespace

TEST(BtkNtfRecord, NewRecordKeepsCallerFlagsAndCountsOne)
{
    btkNtfRecord* record = btk_ntf_new_record(224, nullptr, nullptr, nullptr, 0xFFFFFFFF);
    ASSERT_NE(record, nullptr);
    // The flags word also holds the reference count in its low bits. Bits outside the caller's
    // mask are dropped and the count starts at 1, even when all bits are passed in.
    EXPECT_EQ(record->flags, BTK_NTF_CALLER_FLAGS | 1);
    EXPECT_EQ(record->owner, record);
    EXPECT_EQ(record->argument, -1);
    EXPECT_TRUE(btk_ntf_release_record(record));
}

TEST(BtkNtfRecord, SecondReleaseOfACountTwoRecordRunsTheCallbackOnce)
{
    s_queue_released = 0;
    btkNtfRecord* record = record_with(7, 42);
    // Adds a reference by hand: the count is in the low bits, so it goes from 1 to 2 and the first
    // release below only lowers it.
    record->flags += 1;
    EXPECT_FALSE(btk_ntf_release_record(record));
    EXPECT_EQ(s_queue_released, 0);
    EXPECT_TRUE(btk_ntf_release_record(record));
    EXPECT_EQ(s_queue_released, 1);
}

TEST(BtkNtfRecord, ReleaseCallbackNeedsDataOrTheSourceFlag)
{
    struct Case {
        void* data;
        void* source;
        uint32_t flags;
        int calls;
    };
    int source = 0;
    // The callback runs for non-null data, or for a source when the flag asks for it. A source
    // without the flag is not enough.
    const Case cases[] = {
        {nullptr, nullptr, 0, 0},
        {nullptr, &source, 0, 0},
        {nullptr, &source, BTK_NTF_RELEASE_SOURCE, 1},
        {&source, nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        s_queue_released = 0;
        btkNtfRecord* record = btk_ntf_new_record(1, c.source, c.data, count_queue_release, c.flags);
        btk_ntf_release_record(record);
        EXPECT_EQ(s_queue_released, c.calls) << c.flags;
    }
}

TEST(BtkNtfRecord, ReleasedRecordsAreReusedFromTheThreadsFreeList)
{
    // Starts from an empty list, so the length read below does not depend on earlier tests.
    btk_ntf_drain_free_list();
    btkNtfRecord* first = record_with(1, 0);
    const int32_t left = btk_ntf_free_list_length(); // a chain from the depot, less the record
    btk_ntf_release_record(first);
    EXPECT_EQ(btk_ntf_free_list_length(), left + 1);
    btkNtfRecord* second = record_with(2, 0);
    // The list gives back the last record released, so the same address returns with its new code.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->code, 2);
    EXPECT_EQ(btk_ntf_free_list_length(), left);
    btk_ntf_release_record(second);
    btk_ntf_drain_free_list();
    EXPECT_EQ(btk_ntf_free_list_length(), 0);
}

// Records made on one thread and released on another come back: the
// releasing thread's drained list waits in the depot, and a thread whose
// own list is empty takes its records from there, the last released first.
TEST(BtkNtfRecord, RecordsReleasedOnAnotherThreadServeTheNextOnesMade)
{
    constexpr int COUNT = 40;
    std::vector<btkNtfRecord*> made;
    for (int i = 0; i < COUNT; ++i)
        made.push_back(record_with(i, 0));
    std::thread releaser([&] {
        for (btkNtfRecord* record : made)
            btk_ntf_release_record(record);
        // A new thread's list is empty, so its length is exactly the number of records released
        // here. Draining then hands them to the depot.
        EXPECT_EQ(btk_ntf_free_list_length(), COUNT);
        btk_ntf_drain_free_list();
        EXPECT_EQ(btk_ntf_free_list_length(), 0);
    });
    // Joined before the maker starts, so that the releaser's chain is already in the depot.
    releaser.join();
    std::thread maker([&] {
        // A fresh thread: its list is empty, so its first record comes with
        // a chain from the depot, the releaser's (the last given).
        btkNtfRecord* record = record_with(7, 0);
        EXPECT_EQ(record, made.back());
        EXPECT_EQ(record->code, 7);
        // At least 39 of the 40 records must remain after the first was taken.
        EXPECT_GE(btk_ntf_free_list_length(), COUNT - 1);
        std::vector<btkNtfRecord*> again{record};
        // With the first record this makes 40, so the chain is used up exactly and each record
        // must be one of the originals.
        for (int i = 0; i < COUNT - 1; ++i) {
            again.push_back(record_with(i, 0));
            EXPECT_NE(std::find(made.begin(), made.end(), again.back()), made.end()) << i;
        }
        for (btkNtfRecord* each : again)
            btk_ntf_release_record(each);
        btk_ntf_drain_free_list();
    });
    maker.join();
}

TEST(BtkNtfRecord, SplitViewsReleaseTheirOwnerWithTheLastCount)
{
    s_queue_released = 0;
    btkNtfRecord* owner = record_with(9, 5);
    // Each view keeps the owner alive, so there are three releases to come: the owner's own and
    // one for each view. The callback waits for the third, whichever record it is made on.
    btkNtfRecord* a = btk_ntf_split_record(owner);
    btkNtfRecord* b = btk_ntf_split_record(owner);
    EXPECT_EQ(a->code, 9);
    EXPECT_EQ(b->data, owner->data);
    btk_ntf_release_record(owner);
    btk_ntf_release_record(a);
    EXPECT_EQ(s_queue_released, 0);
    btk_ntf_release_record(b);
    EXPECT_EQ(s_queue_released, 1);
}

TEST_F(QueueFixture, FirstRecordOfABoundSideQueueMakesExactlyOneMarker)
{
    BindSideQueue(side, record());
    // Binding itself posts a marker for records already waiting.
    EXPECT_EQ(count_markers(), 1);

    for (int i = 1; i <= 3; ++i)
        side->PushRecord(record_with(220 + i, i));
    // Three pushes share one marker. It is put back because the drain below can reach the records
    // only through it.
    EXPECT_EQ(count_markers(true), 1);

    // Drained in place through the marker, in order, later records included.
    side->PushRecord(record_with(224, 4));
    std::vector<int64_t> codes;
    while (btkNtfRecord* r = record()->TakeNext()) {
        codes.push_back(r->code);
        btk_ntf_release_record(r);
    }
    EXPECT_EQ(codes, (std::vector<int64_t>{221, 222, 223, 224}));
    EXPECT_EQ(s_queue_released, 4);

    // Once drained, the next record wakes again.
    side->PushRecord(record_with(225, 5));
    EXPECT_EQ(count_markers(), 1);
    // Unbound while the handler is still alive, since TearDown releases it.
    BindSideQueue(side, nullptr);
}

TEST_F(QueueFixture, UnboundSideQueueKeepsItsRecordsUntilBoundAgain)
{
    btkEvHandler* other = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&other, nullptr, nullptr, nullptr, 0, 0));
    BindSideQueue(side, record());
    EXPECT_EQ(count_markers(), 1);
    // From here the side queue has no handler to wake, so pushes only store their records.
    BindSideQueue(side, nullptr);

    side->PushRecord(record_with(220, 1));
    side->PushRecord(record_with(221, 2));
    EXPECT_EQ(count_markers(), 0);
    EXPECT_EQ(s_queue_released, 0);

    // Binding posts the marker that the two earlier pushes could not, so the new handler finds
    // both records in order.
    BindSideQueue(side, other->QueueRecord());
    std::vector<int64_t> codes;
    while (btkNtfRecord* r = other->QueueRecord()->TakeNext()) {
        codes.push_back(r->code);
        btk_ntf_release_record(r);
    }
    EXPECT_EQ(codes, (std::vector<int64_t>{220, 221}));
    BindSideQueue(side, nullptr);
    other->Release();
}

TEST_F(QueueFixture, DestroyedQueuesReleaseEveryRecord)
{
    // A side queue with records and its object reference.
    side->PushRecord(record_with(1, 11));
    side->PushRecord(record_with(2, 12));
    // This is the last reference, so the queue is destroyed and releases records 11 and 12 without
    // their having been taken.
    side->Release();
    side = nullptr;
    EXPECT_EQ(s_queue_released, 2);
    EXPECT_EQ(object_gone, 0); // the test still holds the object

    // A handler's own queue.
    handler->Notify(nullptr, 3, reinterpret_cast<void*>(13), count_queue_release, 0, nullptr);
    handler->Notify(nullptr, 4, reinterpret_cast<void*>(14), count_queue_release, 0, nullptr);
    handler->Release();
    EXPECT_EQ(s_released_data, (std::vector<int64_t>{11, 12, 13, 14}));
    handler = nullptr;
    // TearDown releases the handler without a null check, so it needs a live one.
    ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, 0, 0));
}

TEST_F(QueueFixture, SideQueueHoldsItsObjectUntilItsLastRelease)
{
    object->Release(); // the side queue's reference is left
    side->AddRef();
    // Only undoes the AddRef above; the object must survive it.
    side->Release();
    EXPECT_EQ(object_gone, 0);
    side->Release();
    side = nullptr;
    EXPECT_EQ(object_gone, 1);
    object = new Counted(&object_gone); // for the tear-down
}

TEST_F(QueueFixture, WakeScopeHoldsTheMarkerUntilItsFlushAndKeepsTheOrder)
{
    BindSideQueue(side, record());
    EXPECT_EQ(count_markers(), 1);
    auto drain = [this] {
        std::vector<int64_t> codes;
        while (btkNtfRecord* r = record()->TakeNext()) {
            codes.push_back(r->code);
            btk_ntf_release_record(r);
        }
        return codes;
    };

    {
        btkNtfWakeScope scope;
        side->PushRecord(record_with(221, 1));
        side->PushRecord(record_with(222, 2));
        // Counting finds nothing because the scope has the marker. The records themselves are
        // already in the side queue.
        EXPECT_EQ(count_markers(), 0); // queued, the handler not yet told
        scope.Flush();
        EXPECT_EQ(count_markers(true), 1);
        EXPECT_EQ(drain(), (std::vector<int64_t>{221, 222}));

        // The scope goes on holding after a flush and its end runs the
        // rest; a record behind a held one needs no wake of its own.
        side->PushRecord(record_with(223, 3));
        {
            // Record 223 is already waiting with its wake held by the outer scope, so 224 adds
            // none and the end of the inner scope sends nothing.
            btkNtfWakeScope inner;
            side->PushRecord(record_with(224, 4));
        }
        EXPECT_EQ(count_markers(), 0);
    }
    EXPECT_EQ(count_markers(true), 1);
    EXPECT_EQ(drain(), (std::vector<int64_t>{223, 224}));

    // A pause runs what every scope holds and holds nothing while it lasts.
    {
        btkNtfWakeScope outer;
        side->PushRecord(record_with(225, 5));
        btkNtfWakeScope inner;
        {
            // The marker for 225 was held by outer, not by inner, so finding it here shows that a
            // pause reaches past the innermost scope.
            const btkNtfWakeScope::Pause pause;
            EXPECT_EQ(count_markers(true), 1);
            EXPECT_EQ(drain(), (std::vector<int64_t>{225}));
            side->PushRecord(record_with(226, 6));
            EXPECT_EQ(count_markers(true), 1);
            EXPECT_EQ(drain(), (std::vector<int64_t>{226}));
        }
        // The pause has ended, so this marker is held again until the scopes close.
        side->PushRecord(record_with(227, 7));
        EXPECT_EQ(count_markers(), 0);
    }
    EXPECT_EQ(count_markers(true), 1);
    EXPECT_EQ(drain(), (std::vector<int64_t>{227}));
    // One release for each record from 221 to 227.
    EXPECT_EQ(s_queue_released, 7);
    BindSideQueue(side, nullptr);
}

// Four threads push 80000 records while this thread is the only one taking them. A lost record
// would keep the taking loop from ending.
TEST(BtkNtfSignalQueue, ManyProducersLoseNoRecordAndKeepEachProducersOrder)
{
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, 0, 0));
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 20000;
    std::vector<std::thread> producers;
    // p is captured by value, because the loop changes it while the threads run.
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&, p] {
            // The code packs the producer into the high 32 bits and its running number into the
            // low ones: producer 2 at number 5 sends 0x200000005.
            for (int i = 0; i < PER_PRODUCER; ++i)
                handler->Notify(nullptr, static_cast<int64_t>(p) << 32 | i, nullptr, nullptr, 0, nullptr);
        });
    int64_t next[PRODUCERS] = {};
    int taken = 0;
    while (taken < PRODUCERS * PER_PRODUCER) {
        btkNtfRecord* r = handler->QueueRecord()->TakeNext();
        // Null means only that nothing is ready yet, as producers may still be running, so the
        // loop tries again.
        if (r == nullptr)
            continue;
        const int p = static_cast<int>(r->code >> 32);
        EXPECT_EQ(r->code & 0xFFFFFFFF, next[p]);
        // Continues from the number received, not the one expected, so a single gap is reported
        // once and not for every later record.
        next[p] = (r->code & 0xFFFFFFFF) + 1;
        btk_ntf_release_record(r);
        ++taken;
    }
    for (std::thread& t : producers)
        t.join();
    // Checked after the joins, when no producer can add more, so a duplicated record would show up
    // here.
    EXPECT_EQ(handler->QueueRecord()->TakeNext(), nullptr);
    handler->Release();
}
