#include "zarevud/asyncore/srcaevents/btkevbus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/ev_harness.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

// Bumped by the pool's workers as well as by the test's thread.
std::atomic<int> s_released{0};
void count_release(void*, void*, btkNtfRecord*)
{
    ++s_released;
}

struct Delivery {
    int64_t id;
    void* data;
    uint32_t flags;
    btk_ev_bus_deliver_fn deliver;
};

class RecordingBusDispatcher : public btkEvBusDispatcher {
public:
    void Deliver(int64_t id, void* data, uint32_t flags, btk_ev_bus_deliver_fn deliver) override
    {
        deliveries.push_back(Delivery{id, data, flags, deliver});
    }
    std::vector<Delivery> deliveries;
};

void deliver_nothing(int64_t, void*)
{
}

bool make_answer(int64_t, void* data, void** out)
{
    *out = data;
    return true;
}

bool refuse(int64_t, void*, void** out)
{
    *out = reinterpret_cast<void*>(0x10);
    return false;
}

struct BusFixture : ::testing::Test {
    TestPool pool{1};
    btkEvBusImpl* bus = new btkEvBusImpl;
    EventContextScope scope{nullptr, &pool, bus};
    void SetUp() override { s_released = 0; }
    void TearDown() override { delete bus; }
};

} // namespace

TEST_F(BusFixture, RegistrationsAreUniqueAndRequestsNeedOne)
{
    EXPECT_EQ(bus->Register(77912112, deliver_nothing, make_answer, count_release), E_OK);
    EXPECT_EQ(bus->Register(5, nullptr, nullptr, nullptr), E_OK);
    EXPECT_EQ(bus->Register(77912112, nullptr, nullptr, nullptr), E_ALREADY_EXISTS);
    EXPECT_EQ(bus->Register(9, nullptr, refuse, count_release), E_OK);

    int data = 0;
    EXPECT_EQ(bus->Request(1234, &data, 0), E_NOT_FOUND); // unknown id
    EXPECT_EQ(bus->Request(5, &data, 0), E_NOT_FOUND);    // no request function
    EXPECT_EQ(bus->Request(9, &data, 0), E_ERROR);        // declined: its object released
    EXPECT_EQ(s_released.load(), 1);
    EXPECT_EQ(bus->Request(77912112, &data, 0), E_OK); // published to the pool's receiver
    EXPECT_EQ(bus->Request(1234, nullptr, 0), E_OK);   // without data: a plain publish

    EXPECT_TRUE(bus->Unregister(5));
    EXPECT_FALSE(bus->Unregister(5));
    EXPECT_EQ(bus->Register(5, nullptr, nullptr, nullptr), E_OK);
    while (pool.BusRecordsSeen() != 2)
        std::this_thread::yield();
}

TEST_F(BusFixture, PublishRules)
{
    int data = 0;
    // Bit 30 without bit 31: nothing delivered, the data goes at once.
    EXPECT_TRUE(bus->Publish(3, &data, count_release, nullptr, BTK_BUS_NO_POST));
    EXPECT_EQ(s_released.load(), 1);
    EXPECT_EQ(pool.BusRecordsSeen(), 0);

    // Bit 31 without a bus dispatcher and with bit 30: released at once too.
    EXPECT_TRUE(bus->Publish(3, &data, count_release, nullptr, BTK_BUS_IMMEDIATE | BTK_BUS_NO_POST));
    EXPECT_EQ(s_released.load(), 2);

    // Immediate delivery: the bus dispatcher at once, with the registration's
    // delivery callback, and no post with bit 30.
    RecordingBusDispatcher dispatcher;
    scope.Context()->bus_dispatcher = &dispatcher;
    ASSERT_EQ(bus->Register(3, deliver_nothing, nullptr, nullptr), E_OK);
    EXPECT_TRUE(bus->Publish(3, &data, count_release, nullptr, BTK_BUS_IMMEDIATE | BTK_BUS_NO_POST | 0x8000000));
    ASSERT_EQ(dispatcher.deliveries.size(), 1u);
    EXPECT_EQ(dispatcher.deliveries[0].data, &data);
    EXPECT_EQ(dispatcher.deliveries[0].deliver, deliver_nothing);
    EXPECT_EQ(dispatcher.deliveries[0].flags, 0x8000000u);
    EXPECT_EQ(s_released.load(), 3);

    // Immediate and posted: the receiver gets it as well; the data goes once.
    EXPECT_TRUE(bus->Publish(3, &data, count_release, nullptr, BTK_BUS_IMMEDIATE));
    EXPECT_EQ(dispatcher.deliveries.size(), 2u);
    while (pool.BusRecordsSeen() != 1)
        std::this_thread::yield();
    while (s_released != 4)
        std::this_thread::yield();

    // An unregistered id with data is not delivered at once but posted.
    EXPECT_TRUE(bus->Publish(4, &data, count_release, nullptr, BTK_BUS_IMMEDIATE));
    EXPECT_EQ(dispatcher.deliveries.size(), 2u);
    while (pool.BusRecordsSeen() != 2)
        std::this_thread::yield();
    scope.Context()->bus_dispatcher = nullptr;
}

TEST_F(BusFixture, SubscribedHandlerReceivesPublishedIdsOfItsSource)
{
    struct Seen {
        std::atomic<int> count{0};
        std::atomic<int64_t> last{0};
    } seen;
    const btk_ev_handler_fn take = [](btkEvHandler* h, int32_t, int64_t code, void*, void*, int64_t) {
        auto* s = reinterpret_cast<Seen*>(h->Record()->argument);
        s->last = code;
        ++s->count;
        return true;
    };
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, take, &seen, nullptr, 0, 1));
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    int source = 0;
    int other = 0;
    int data = 0;
    ASSERT_TRUE(bus->SubscribeHandler(handler, 77912112, &source, -1, nullptr));
    ASSERT_TRUE(bus->Publish(77912112, &data, count_release, &other, 0)); // another source
    ASSERT_TRUE(bus->Publish(77912111, &data, count_release, &source, 0)); // another id
    ASSERT_TRUE(bus->Publish(77912112, &data, count_release, &source, 0));
    while (seen.count != 1 || s_released != 3)
        std::this_thread::yield();
    EXPECT_EQ(seen.last, 77912112);

    ASSERT_TRUE(bus->UnsubscribeHandler(handler, 77912112, &source));
    ASSERT_TRUE(bus->Publish(77912112, &data, count_release, &source, 0));
    while (pool.BusRecordsSeen() != 6)
        std::this_thread::yield();
    EXPECT_EQ(seen.count, 1);
    EXPECT_TRUE(bus->PostId(8));
    EXPECT_TRUE(bus->Post(8, nullptr, &source));
    while (pool.BusRecordsSeen() != 8)
        std::this_thread::yield();
    btkEv::Stop(handler, true);
    btkEv::WaitIdle(handler->Record());
    handler->Release();
}

TEST(BtkEvBus, WithoutAPoolNothingIsPostedAndNothingLeaks)
{
    EventContextScope scope(nullptr, nullptr, nullptr);
    btkEvBusImpl bus;
    s_released = 0;
    int data = 0;
    EXPECT_FALSE(bus.Publish(1, &data, count_release, nullptr, 0));
    EXPECT_EQ(s_released.load(), 1);
    EXPECT_FALSE(bus.PostId(1));
}

// Subscriptions, publications and removals take effect in the order they
// were posted, also when several workers share the pool: an id published
// right after its handler subscribed reaches the handler, and once more
// after the removal does not.
TEST(BtkEvBusOrder, SubscribePublishAndRemoveKeepTheirOrderOnSeveralWorkers)
{
    constexpr int ROUNDS = 300;
    constexpr int64_t FIRST_ID = 77913000;
    std::atomic<int> seen[ROUNDS] = {};
    const btk_ev_handler_fn take = [](btkEvHandler* h, int32_t, int64_t code, void*, void*, int64_t) {
        auto* counts = reinterpret_cast<std::atomic<int>*>(h->Record()->argument);
        if (code >= FIRST_ID && code < FIRST_ID + ROUNDS)
            ++counts[code - FIRST_ID];
        return true;
    };
    TestPool pool{4};
    btkEvBusImpl bus;
    EventContextScope scope(nullptr, &pool, &bus);
    // A handler per id (armed, it takes one burst of records).
    std::vector<btkEvHandler*> handlers(ROUNDS, nullptr);
    int source = 0;
    for (int i = 0; i < ROUNDS; ++i) {
        const int64_t id = FIRST_ID + i;
        ASSERT_TRUE(btkEv::NewHandler(&handlers[i], take, seen, nullptr, 0, 1));
        ASSERT_TRUE(btkEv::Arm(handlers[i], nullptr, false));
        ASSERT_TRUE(bus.SubscribeHandler(handlers[i], id, &source, -1, nullptr));
        ASSERT_TRUE(bus.Publish(id, nullptr, nullptr, &source, 0));
        ASSERT_TRUE(bus.UnsubscribeHandler(handlers[i], id, &source));
        ASSERT_TRUE(bus.Publish(id, nullptr, nullptr, &source, 0));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.BusRecordsSeen() != 4 * ROUNDS && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    pool.Stop(); // what was delivered has run
    EXPECT_EQ(pool.BusRecordsSeen(), 4 * ROUNDS);
    for (int i = 0; i < ROUNDS; ++i)
        EXPECT_EQ(seen[i].load(), 1) << "id " << FIRST_ID + i;
    for (btkEvHandler* handler : handlers) {
        btkEv::Stop(handler, true);
        handler->Release();
    }
}
