/*
 * Tests a queue with many producers and one consumer, whose nodes are embedded in the caller's
 * items. Two small subclasses open it up: one exposes the queue's ends, the other logs the hooks
 * that Push and Pop trigger. The single-threaded tests pin the order of nodes, the stub's place
 * and the activity count. The last test runs producers on their own threads against a consumer on
 * the test's thread and checks order and count.
 */
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"

#include "platform/plat_thread.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Item {
    btkMPSCNode node; // first word: the link
    int producer;
    int sequence;
};

Item* item_of(btkMPSCNode* node)
{
    // The cast holds only while node is the first member of Item; a field placed before it would
    // shift the result.
    return reinterpret_cast<Item*>(node);
}

// Exposes the queue's ends to the checks.
class InspectedQueue : public btkMPSCQueueBase {
public:
    // The state of an empty queue at rest: both ends point at the queue's built-in stub node.
    bool ends_on_stub() const { return head == &stub && tail == &stub; }
    bool tail_on_stub() const { return tail == &stub; }
};

// Records the hooks in the order they run.
class RecordingQueue : public btkMPSCQueueImpl {
public:
    std::string calls;
    int32_t activity_now() const { return activity; }

    int32_t OnWake(btkMPSCNode*) override
    {
        calls += "wake ";
        // An arbitrary value that can be followed: it reaches Notify and comes back as the result
        // of Push.
        return 7;
    }
    void Notify(int32_t result) override { calls += "notify(" + std::to_string(result) + ") "; }
    void OnActivate() override { calls += "activate "; }
    void OnDeactivate() override { calls += "deactivate "; }
    void OnStillBusy() override { calls += "busy "; }
};

} // namespace

TEST(BtkMPSCQueue, FirstInFirstOutWithTheStubBackAtTheEnd)
{
    InspectedQueue queue;
    btkMPSCNode* out = nullptr;
    EXPECT_FALSE(queue.Pop(&out));
    EXPECT_TRUE(queue.ends_on_stub());

    Item a{{nullptr}, 0, 1};
    Item b{{nullptr}, 0, 2};
    // The base queue has no hooks, so its Push reports -1 even for the first node.
    EXPECT_EQ(queue.Push(&a.node), -1);
    EXPECT_EQ(queue.Push(&b.node), -1);
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(out, &a.node);
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(out, &b.node);
    EXPECT_TRUE(queue.tail_on_stub());
    // Cleared so that the next check shows a failed Pop leaves the out argument alone.
    out = nullptr;
    EXPECT_FALSE(queue.Pop(&out));
    EXPECT_EQ(out, nullptr);

    // A chain goes in as one step and comes out in chain order.
    Item chain[3] = {{{nullptr}, 0, 0}, {{nullptr}, 0, 1}, {{nullptr}, 0, 2}};
    // The caller links the chain itself; PushChain is given only its two ends.
    chain[0].node.next = &chain[1].node;
    chain[1].node.next = &chain[2].node;
    EXPECT_EQ(queue.PushChain(&chain[0].node, &chain[2].node), -1);
    for (Item& item : chain) {
        ASSERT_TRUE(queue.Pop(&out));
        EXPECT_EQ(out, &item.node);
    }
    EXPECT_FALSE(queue.Pop(&out));
}

TEST(BtkMPSCQueue, ActivityProtocolOfTheImpl)
{
    RecordingQueue queue;
    Item a{{nullptr}, 0, 1};
    Item b{{nullptr}, 0, 2};
    EXPECT_EQ(queue.Push(&a.node), 7);
    // The waking push leaves the activity at 0; it is back at 1 once the consumer has found the
    // queue empty.
    EXPECT_EQ(queue.activity_now(), 0);
    EXPECT_EQ(queue.calls, "wake notify(7) ");
    // Not the first push any more: no hook.
    EXPECT_EQ(queue.Push(&b.node), -1);
    EXPECT_EQ(queue.calls, "wake notify(7) ");

    queue.calls.clear();
    btkMPSCNode* out = nullptr;
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(out, &a.node);
    EXPECT_EQ(queue.calls, "activate ");
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(out, &b.node);
    EXPECT_FALSE(queue.Pop(&out));
    // Two nodes were popped but activate ran once. Deactivate and then busy have followed by the
    // time the Pop that finds nothing returns.
    EXPECT_EQ(queue.calls, "activate deactivate busy ");
    EXPECT_EQ(queue.activity_now(), 1);
}

TEST(BtkMPSCQueue, OnlyNodeAfterFirstPushLeavesActivityAtOne)
{
    RecordingQueue queue;
    Item a{{nullptr}, 0, 1};
    queue.Push(&a.node);
    btkMPSCNode* out = nullptr;
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(out, &a.node);
    EXPECT_FALSE(queue.Pop(&out));
    EXPECT_EQ(queue.activity_now(), 1);
}

TEST(BtkMPSCQueue, EightProducersOneConsumerLoseNothing)
{
    constexpr int PRODUCERS = 8;
    constexpr int PER_PRODUCER = 20000;
    struct Producer {
        btkMPSCQueueBase* queue;
        Item* items;
        int index;
    };
    btkMPSCQueueBase queue;
    // Static because 160000 items, about 2.5 MB with 8-byte pointers, are too much to put on a
    // thread's stack.
    static Item items[PRODUCERS][PER_PRODUCER];
    Producer producers[PRODUCERS];
    PlatThread* threads[PRODUCERS];
    for (int p = 0; p < PRODUCERS; p++) {
        producers[p] = Producer{&queue, items[p], p};
        threads[p] = plat_thread_create(
            [](void* data) -> uint32_t {
                Producer* producer = static_cast<Producer*>(data);
                int i = 0;
                // Steps 0, 1 and 2 push single nodes, 3 to 5 go as a chain, 6 is single, 7 to 9 a
                // chain, and so on. The bound matters at the end: i = 19999 would start a chain,
                // but 19999 + 3 exceeds 20000, so that node goes alone.
                while (i < PER_PRODUCER) {
                    // Every fourth step pushes a chain of three.
                    if (i % 4 == 3 && i + 3 <= PER_PRODUCER) {
                        Item* first = &producer->items[i];
                        for (int k = 0; k < 3; k++) {
                            // The fields are filled in before the push, since the consumer may
                            // read the item as soon as it is in the queue.
                            first[k].producer = producer->index;
                            first[k].sequence = i + k;
                            first[k].node.next = k < 2 ? &first[k + 1].node : nullptr;
                        }
                        producer->queue->PushChain(&first[0].node, &first[2].node);
                        i += 3;
                    } else {
                        Item& item = producer->items[i];
                        item.producer = producer->index;
                        item.sequence = i;
                        producer->queue->Push(&item.node);
                        i++;
                    }
                }
                return 0;
            },
            &producers[p]);
        ASSERT_NE(threads[p], nullptr);
    }

    // The consumer checks that each producer's nodes come in push order,
    // which also proves none came twice; the count proves none was lost.
    int next_expected[PRODUCERS] = {};
    int received = 0;
    bool in_order = true;
    while (received < PRODUCERS * PER_PRODUCER) {
        btkMPSCNode* node = nullptr;
        // A failed Pop does not mean the producers are done, only that nothing can be taken now;
        // the count alone ends the loop.
        if (!queue.Pop(&node)) {
            plat_yield();
            continue;
        }
        const Item* item = item_of(node);
        // The range is tested first because producer then serves as an index into next_expected.
        if (item->producer < 0 || item->producer >= PRODUCERS ||
            item->sequence != next_expected[item->producer]) {
            in_order = false;
            break;
        }
        next_expected[item->producer]++;
        received++;
    }
    // Joined even after an early break, as the producers may still be pushing into the queue,
    // which lives in this function.
    for (PlatThread* thread : threads)
        ASSERT_TRUE(plat_thread_join(thread, nullptr));
    EXPECT_TRUE(in_order);
    EXPECT_EQ(received, PRODUCERS * PER_PRODUCER);
    btkMPSCNode* extra = nullptr;
    EXPECT_FALSE(queue.Pop(&extra));
}
