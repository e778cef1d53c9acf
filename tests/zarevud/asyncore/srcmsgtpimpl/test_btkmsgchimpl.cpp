/*
 * Tests the channel, acceptor and connector bases through small subclasses that supply a handler,
 * a fixed transport and do-nothing start and end steps, so no real connection is needed. Most
 * channel tests share a fixture that builds a channel between two peers, then force its state word
 * or post envelopes under its lock and check what Receive, CreateEnvelope and Send answer. Several
 * of them run receivers on other threads to check order and freedom from loss. The event tests set
 * up a pool and a bus first, attach a sink that records what it hears, and wait for each notice
 * before letting go of the object.
 */
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ev_harness.h"
#include "tests/support/mem_stream.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

// The longest a test waits for another thread. A wait ends as soon as its condition holds, so the
// full time is spent only when a test is about to fail.
constexpr auto CH_LIMIT = std::chrono::seconds(10);

// An identity only: no transport object lies at this address. The tests hand the pointer out and
// publish it but never look through it.
btkMsgTransport* const OWN_TRANSPORT = reinterpret_cast<btkMsgTransport*>(uintptr_t(0x1000));

// An event object whose own handler is a proxy made on first use.
template <class Base>
class WithOwnHandler : public Base {
public:
    template <class... A>
    explicit WithOwnHandler(A... arguments) : Base(arguments...)
    {
    }
    // Makes the proxy handler on the first call and returns the same one afterwards. A null out is
    // allowed and just makes sure that the handler exists.
    bool OpenHandler(btkEvBaseHandler** out) override
    {
        if (m_own == nullptr)
            m_own = new btkEvProxyHandler(this, 1, nullptr);
        if (out != nullptr) {
            // The caller gets a reference of its own, apart from the one m_own keeps until
            // ReleaseHandler.
            m_own->AddRef();
            *out = m_own;
        }
        return true;
    }
    // Returns the pointer without adding a reference, and null until OpenHandler has been called.
    btkEvBaseHandler* GetHandler() override { return m_own; }
    // Stops the handler before dropping the reference. Clearing m_own makes a second call do
    // nothing and lets a later OpenHandler make a new handler.
    void ReleaseHandler() override
    {
        if (m_own != nullptr) {
            btkEv::Stop(m_own, false);
            m_own->Release();
            m_own = nullptr;
        }
    }
    void Deactivate() override {}
    void Activate() override {}
    int32_t EndImpl() override { return E_OK; }
    // Replaces the whole state word under the lock, rather than adding a bit to it, and signals
    // nothing itself. A test can thus put an object in any state without going through the steps
    // that lead there.
    void SetWord(int32_t word)
    {
        this->Lock();
        this->m_state = word;
        this->Unlock();
    }

private:
    btkEvProxyHandler* m_own = nullptr;
};

// A channel whose sends are kept, over the channel base.
class TestChannel : public WithOwnHandler<btkMsgChannelImpl> {
public:
    TestChannel(btkMsgPeer* remote, btkMsgPeer* local, const void* data = nullptr, int32_t size = 0)
        : WithOwnHandler(remote, local, 1, data, size)
    {
    }
    // Gives back the references DoSend took.
    ~TestChannel() override
    {
        for (btkMsgEnvelopeImpl* envelope : sent)
            envelope->Release();
    }
    btkMsgTransport* GetTransport() override { return OWN_TRANSPORT; }
    int32_t DoSend(btkMsgEnvelopeImpl* envelope, bool, btkEvHandler*) override
    {
        // Keeps the envelope alive for the test's checks even after the sender has released it.
        envelope->AddRef();
        sent.push_back(envelope);
        return E_OK;
    }

    std::vector<btkMsgEnvelopeImpl*> sent;
};

// The caller owns the returned reference. Peers made here differ only in the last part of their
// address, which is the id they report. The check is an EXPECT because an ASSERT cannot be used in
// a function that returns a value.
btkMsgPeer* make_peer(const char* id)
{
    auto* peer = new btkMsgPeer();
    EXPECT_TRUE(peer->FormatAddress("mtp", "d", "i", id));
    return peer;
}

// The members are initialised in the order declared, so both peers must stay above the channel
// that is built from them. The remote peer is the first argument.
struct ChannelTest : ::testing::Test {
    btkMsgPeer* local = make_peer("local");
    btkMsgPeer* remote = make_peer("remote");
    TestChannel* channel = new TestChannel(remote, local, "cd", 2);

    void TearDown() override
    {
        // Whatever state a test left the channel in, it is marked finished before the fixture's
        // reference goes.
        channel->SetWord(BTK_EVS_FINISHED);
        channel->Release();
        local->Release();
        remote->Release();
    }
};

TEST_F(ChannelTest, ReceiveHandsOutQueuedEnvelopesInOrder)
{
    btkMsgEnvelopeImpl* out = nullptr;
    // With a live channel, E_OK alone does not mean that an envelope came: the caller must also
    // look at whether out was filled.
    EXPECT_EQ(channel->Receive(&out), E_OK); // live and empty
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(channel->Receive(nullptr), E_INVALID_ARG);

    auto* numbered = new btkMsgEnvelopeImpl();
    numbered->SetSequence(40);
    auto* blank = new btkMsgEnvelopeImpl();
    // The channel's lock is held around PostEnvelope here and in every other test that posts.
    channel->Lock();
    channel->PostEnvelope(numbered, false);
    channel->PostEnvelope(blank, false);
    channel->Unlock();
    EXPECT_EQ(channel->QueuedEnvelopes(), 2);
    ASSERT_EQ(channel->Receive(&out), E_OK);
    EXPECT_EQ(out, numbered);
    EXPECT_EQ(out->GetSequence(), 40u);
    btkMsgEnvelopeImpl* second = nullptr;
    // The out still holds the first envelope, so the call is refused before anything is taken. The
    // next call shows that the blank envelope was not lost.
    EXPECT_EQ(channel->Receive(&out), E_INVALID_ARG); // out must be empty
    ASSERT_EQ(channel->Receive(&second), E_OK);
    EXPECT_EQ(second, blank);
    EXPECT_EQ(second->GetSequence(), 1u); // the first receive number
    // Each envelope is released twice: once for the reference that Receive handed out and once for
    // the one the test has had since creating it.
    out->Release();
    second->Release();
    numbered->Release();
    blank->Release();

    struct Case {
        int32_t word;
        int32_t code;
    };
    // The queue is empty by now, so the state word alone decides the answer. An ending channel
    // still answers E_OK without an envelope, while the other three states give an error code.
    for (const Case& c : {Case{BTK_EVS_NOT_STARTED, E_NOT_CONNECTED}, Case{BTK_EVS_ERROR, E_ERROR},
                          Case{BTK_EVS_EXPIRED, E_TIMEDOUT}, Case{BTK_EVS_ENDING, E_OK}}) {
        channel->SetWord(c.word);
        btkMsgEnvelopeImpl* none = nullptr;
        EXPECT_EQ(channel->Receive(&none), c.code) << c.word;
        EXPECT_EQ(none, nullptr);
    }
}

// Envelopes posted while two threads receive are each taken once, each
// thread sees them in the order posted, and the receive numbers go to them
// one each, as when one receiver takes them all.
TEST_F(ChannelTest, ThreadsReceivingWhileEnvelopesArriveTakeEachOnceInOrder)
{
    // Also the number of envelopes at which both receivers stop, counted over the two of them
    // together.
    constexpr int COUNT = 20000;
    std::vector<btkMsgEnvelopeImpl*> posted(COUNT);
    for (btkMsgEnvelopeImpl*& envelope : posted)
        envelope = new btkMsgEnvelopeImpl();
    std::atomic<int> taken{0};
    std::vector<std::vector<btkMsgEnvelopeImpl*>> got(2);
    auto receiver = [&](std::vector<btkMsgEnvelopeImpl*>* mine) {
        while (taken.load() < COUNT) {
            btkMsgEnvelopeImpl* out = nullptr;
            // An empty queue gives E_OK and a null out, so the thread simply looks again. Any
            // other code ends it early, and the total below then falls short.
            if (channel->Receive(&out) != E_OK)
                return;
            if (out != nullptr) {
                mine->push_back(out);
                taken.fetch_add(1);
            }
        }
    };
    std::thread first(receiver, &got[0]);
    std::thread second(receiver, &got[1]);
    for (btkMsgEnvelopeImpl* envelope : posted) {
        channel->Lock();
        channel->PostEnvelope(envelope, false);
        channel->Unlock();
    }
    first.join();
    second.join();
    EXPECT_EQ(channel->QueuedEnvelopes(), 0);
    // Indexed by receive number. Numbers start at 1, so slot 0 stays unused.
    std::vector<int> numbered(COUNT + 1, 0);
    size_t total = 0;
    for (const auto& mine : got) {
        total += mine.size();
        int last = -1;
        for (btkMsgEnvelopeImpl* envelope : mine) {
            // The search starts just after the last envelope this thread took. If a thread took
            // positions 0, 3 and then 2, the last search would start at 4, find nothing and give
            // 20000, which is COUNT and fails the check below.
            const auto at = int(std::find(posted.begin() + last + 1, posted.end(), envelope) - posted.begin());
            ASSERT_LT(at, COUNT) << "taken twice or out of order";
            last = at;
            const uint64_t sequence = envelope->GetSequence();
            ASSERT_GE(sequence, 1u);
            ASSERT_LE(sequence, uint64_t(COUNT));
            ++numbered[size_t(sequence)];
            envelope->Release();
        }
    }
    EXPECT_EQ(total, size_t(COUNT));
    // Each number from 1 to COUNT must have been seen exactly once. A number given out twice
    // leaves a 2 in its slot, and one left out leaves a 0.
    EXPECT_EQ(std::count(numbered.begin() + 1, numbered.end(), 1), COUNT);
    for (btkMsgEnvelopeImpl* envelope : posted)
        envelope->Release();
}

// A receiver that finds the queue of a live channel empty is answered
// while another thread holds the channel's lock (a reader delivering a
// burst), instead of waiting for it to learn that nothing is there.
TEST_F(ChannelTest, AnEmptyLiveChannelAnswersAReceiverWhileItsLockIsHeld)
{
    // Held by this thread until the answer has come or the time is up, so a receiver that needs
    // the lock cannot answer in time.
    channel->Lock();
    std::promise<int32_t> answered;
    std::future<int32_t> answer = answered.get_future();
    std::thread receiver([&] {
        btkMsgEnvelopeImpl* out = nullptr;
        answered.set_value(channel->Receive(&out));
        EXPECT_EQ(out, nullptr);
    });
    const bool in_time = answer.wait_for(CH_LIMIT) == std::future_status::ready;
    // The lock is freed and the thread joined before the first ASSERT. A failing ASSERT returns at
    // once, and destroying a thread that was not joined would end the whole program.
    channel->Unlock();
    receiver.join();
    ASSERT_TRUE(in_time) << "the receiver waited for the lock";
    EXPECT_EQ(answer.get(), E_OK);
}

// A receiver that looks at the queue, finds it empty, and then sees the
// channel stopped, still takes the envelope that was queued in between
// (before the channel stopped) and only then hears the channel's status.
TEST_F(ChannelTest, AReceiverSeeingTheChannelStopTakesWhatWasQueuedBefore)
{
    constexpr int ROUNDS = 5000;
    int missed = 0;
    // Stops at the first round that loses an envelope, since one loss is enough to fail the test.
    for (int round = 0; round < ROUNDS && missed == 0; ++round) {
        // Makes the channel live again, as the round before left it in ERROR.
        channel->SetWord(BTK_EVS_WAITING);
        auto* envelope = new btkMsgEnvelopeImpl();
        std::atomic<bool> go{false};
        std::vector<btkMsgEnvelopeImpl*> got;
        int32_t last = E_OK;
        std::thread receiver([&] {
            go.store(true);
            // Looks back to back, so that the poster's steps often fall
            // between a look's two reads; now and then it lets the poster
            // run, when both share one processor.
            for (int looks = 1; last == E_OK; ++looks) {
                btkMsgEnvelopeImpl* out = nullptr;
                // The loop ends when this first gives something other than E_OK, which happens
                // once the channel is stopped and its queue is empty.
                last = channel->Receive(&out);
                if (out != nullptr)
                    got.push_back(out);
                else if (looks % 64 == 0)
                    std::this_thread::yield();
            }
        });
        // Posting waits until the receiver runs. Otherwise the channel could be stopped before the
        // first look, and the steps would not fall between two reads.
        while (!go.load())
            std::this_thread::yield();
        channel->Lock();
        channel->PostEnvelope(envelope, false);
        channel->Unlock();
        // Must come after the post: the test is about an envelope that was in the queue before the
        // channel stopped.
        channel->SetWord(BTK_EVS_ERROR);
        receiver.join();
        EXPECT_EQ(last, E_ERROR);
        // The receiver must have got this one envelope, exactly once, before it heard the error.
        if (got.size() != 1 || got[0] != envelope)
            ++missed;
        for (btkMsgEnvelopeImpl* taken : got)
            taken->Release();
        envelope->Release();
    }
    EXPECT_EQ(missed, 0) << "an envelope queued before the channel stopped was not received";
}

// The same without a race: a receiver that finds a stopped channel's queue
// empty waits for the lock, which the poster holds, and looks at the queue
// again under it, so that the envelope queued meanwhile is handed out
// before the channel's status is.
TEST_F(ChannelTest, AReceiverOfAStoppedChannelLooksAgainUnderTheLock)
{
    channel->SetWord(BTK_EVS_ERROR);
    auto* envelope = new btkMsgEnvelopeImpl();
    channel->Lock();
    btkMsgEnvelopeImpl* out = nullptr;
    int32_t code = E_OK;
    // The thread writes code and out, so both are read only after the join.
    std::thread receiver([&] { code = channel->Receive(&out); });
    // Gives the receiver time to find the queue empty and reach the lock. If it starts later than
    // that, it finds the envelope already queued and the checks below still hold; only the second
    // look goes untested in that run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel->PostEnvelope(envelope, false);
    channel->Unlock();
    receiver.join();
    EXPECT_EQ(code, E_OK);
    EXPECT_EQ(out, envelope);
    if (out != nullptr)
        out->Release();
    btkMsgEnvelopeImpl* none = nullptr;
    // With the envelope gone, the same stopped channel now answers with its status.
    EXPECT_EQ(channel->Receive(&none), E_ERROR);
    EXPECT_EQ(none, nullptr);
    envelope->Release();
}

TEST_F(ChannelTest, CreateEnvelopeNumbersAndAddressesEachEnvelope)
{
    TestMemStream body("hello world");
    btkMsgEnvelopeImpl* first = nullptr;
    btkMsgEnvelopeImpl* second = nullptr;
    // The size limits how much of the stream becomes the body: 5 of the 11 bytes here. The next
    // call passes no stream and gives an envelope without a message.
    ASSERT_EQ(channel->CreateEnvelope(&first, body.s, 5), E_OK);
    ASSERT_EQ(channel->CreateEnvelope(&second, nullptr, 0), E_OK);
    EXPECT_EQ(first->GetSequence(), 1u);
    EXPECT_EQ(second->GetSequence(), 2u);
    EXPECT_STREQ(first->GetSenderId(), "local");
    EXPECT_STREQ(first->GetReceiverId(), "remote");
    EXPECT_NE(first->Sender(), local); // copies
    EXPECT_EQ(first->GetBodySize(), 5);
    EXPECT_EQ(second->Message(), nullptr);
    // Refused because first still points to an envelope, which would otherwise be overwritten and
    // its reference lost.
    EXPECT_EQ(channel->CreateEnvelope(&first, nullptr, 0), E_INVALID_ARG);
    first->Release();
    second->Release();

    // A stream at its end fails before the channel's state is looked at.
    channel->SetWord(BTK_EVS_NOT_STARTED);
    btkMsgEnvelopeImpl* none = nullptr;
    body.s->SetState(BTK_STREAM_EOF);
    EXPECT_EQ(channel->CreateEnvelope(&none, body.s, 1), E_STREAM_CLOSED);
    TestMemStream failed("x");
    failed.s->SetState(BTK_STREAM_BAD);
    EXPECT_EQ(channel->CreateEnvelope(&none, failed.s, 1), E_BAD_STREAM_STATE);
    // With no stream that could fail, the state set above decides the answer.
    EXPECT_EQ(channel->CreateEnvelope(&none, nullptr, 0), E_NOT_CONNECTED);
    EXPECT_EQ(none, nullptr);
}

// A peer's plain wire form, to compare peers by their values.
std::string form_of(btkMsgPeer* peer)
{
    if (peer == nullptr)
        return "(none)";
    uint8_t bytes[512];
    // A negative length means that no form was written. It is caught before the cast to size_t,
    // which would turn it into a huge size.
    const int32_t length = peer->WritePlainForm(bytes, int32_t(sizeof bytes));
    return length < 0 ? "(no plain form)" : std::string(reinterpret_cast<const char*>(bytes), size_t(length));
}

// The envelopes share the channel's copies of its peers until a peer is
// asked for: each envelope's peers hold the channel's peers' values as they
// were when it was made, whatever changes the channel's peers later, and a
// change to an envelope's peer reaches neither the channel's nor another
// envelope's.
TEST_F(ChannelTest, AnEnvelopesPeersAreCopiesOfThePeersAsTheyWereWhenItWasMade)
{
    struct Case {
        const char* what;
        void (*change)(btkMsgPeer*);
    };
    // Each entry changes another part of a peer. The fixture's peers are kept from case to case,
    // so the changes add up, and only the address entry changes the id.
    const Case cases[] = {
        {"name", [](btkMsgPeer* peer) { peer->SetName("renamed"); }},
        {"words", [](btkMsgPeer* peer) { peer->SetWords(3, -4); }},
        {"data", [](btkMsgPeer* peer) { EXPECT_TRUE(peer->SetData("data", 4)); }},
        {"address", [](btkMsgPeer* peer) { EXPECT_TRUE(peer->FormatAddress("mtp", "d", "i", "moved")); }},
    };
    for (const Case& c : cases) {
        // Runs each change once on the local peer, seen as the envelope's sender, and once on the
        // remote peer, seen as its receiver.
        for (const bool sending : {true, false}) {
            btkMsgPeer* peer = sending ? local : remote;
            const auto peer_of = [sending](btkMsgEnvelopeImpl* envelope) {
                return sending ? envelope->Sender() : envelope->Receiver();
            };
            const auto id_of = [sending](btkMsgEnvelopeImpl* envelope) {
                return std::string(sending ? envelope->GetSenderId() : envelope->GetReceiverId());
            };
            btkMsgEnvelopeImpl* before = nullptr;
            btkMsgEnvelopeImpl* after = nullptr;
            btkMsgEnvelopeImpl* later = nullptr;
            ASSERT_EQ(channel->CreateEnvelope(&before, nullptr, 0), E_OK);
            // Taken after the first envelope is made and before the change, so it is the form that
            // envelope must keep.
            const std::string old_form = form_of(peer);
            const std::string old_id = peer->GetPeerId();
            c.change(peer);
            ASSERT_EQ(channel->CreateEnvelope(&after, nullptr, 0), E_OK);
            // The ids are read before any envelope's peer is asked for, so they are answered while
            // the peers are still shared.
            EXPECT_EQ(id_of(before), old_id) << c.what;
            EXPECT_EQ(id_of(after), peer->GetPeerId()) << c.what;
            // The first time this envelope's peer is asked for is after the channel's peer has
            // changed. The copy must still show the values from when the envelope was made.
            EXPECT_EQ(form_of(peer_of(before)), old_form) << c.what;
            EXPECT_EQ(form_of(peer_of(after)), form_of(peer)) << c.what;
            EXPECT_NE(peer_of(after), peer) << c.what;
            EXPECT_EQ(peer_of(after), peer_of(after)) << c.what; // made once

            // Changes the copy that belongs to one envelope. An envelope made afterwards must
            // match the channel's peer and not this name.
            peer_of(after)->SetName("mine");
            ASSERT_EQ(channel->CreateEnvelope(&later, nullptr, 0), E_OK);
            EXPECT_EQ(form_of(peer_of(later)), form_of(peer)) << c.what;
            EXPECT_NE(form_of(peer_of(later)), form_of(peer_of(after))) << c.what;
            before->Release();
            after->Release();
            later->Release();
        }
    }
}

// What an envelope tells of a shared peer is what its own copy tells: the
// ids and uuids, and a reply addressed to the copy.
TEST_F(ChannelTest, ASharedPeerAnswersAsTheEnvelopesOwnCopy)
{
    ASSERT_TRUE(local->FormatAddress("mtp", "d", "i", "0123456789abcdef0123456789abcdef"));
    btkMsgEnvelopeImpl* envelope = nullptr;
    ASSERT_EQ(channel->CreateEnvelope(&envelope, nullptr, 0), E_OK);
    uint8_t want[BTK_UUID_SIZE];
    uint8_t got[BTK_UUID_SIZE];
    (void)local->GetUuid(want);
    // Asked before Sender is called, so the uuid comes from the shared peer and not from a copy of
    // the envelope's own.
    EXPECT_EQ(std::memcmp(envelope->GetSenderUuid(got), want, sizeof want), 0);
    EXPECT_STREQ(envelope->GetSenderId(), "0123456789abcdef0123456789abcdef");
    btkMsgEnvelope* reply = nullptr;
    ASSERT_TRUE(envelope->MakeReply(&reply));
    auto* impl = static_cast<btkMsgEnvelopeImpl*>(reply);
    // The reply points to the very same peer object as the envelope's sender, which is by now the
    // envelope's own copy and not the channel's peer.
    EXPECT_EQ(impl->Receiver(), envelope->Sender());
    EXPECT_NE(envelope->Sender(), local);
    reply->Release();
    envelope->Release();
}

TEST_F(ChannelTest, SendFillsWhatTheEnvelopeLacks)
{
    auto* blank = new btkMsgEnvelopeImpl();
    auto* numbered = new btkMsgEnvelopeImpl();
    numbered->SetSequence(99);
    btkMsgPeer* other = make_peer("other");
    ASSERT_TRUE(numbered->SetReceiver(other, false));
    // Makes the published transport the one that the channel's GetTransport returns. The sends
    // below succeed only while the two agree.
    btk_msg_transport_publish(OWN_TRANSPORT);
    EXPECT_EQ(channel->Send(numbered, false), E_OK);
    EXPECT_EQ(channel->Send(blank, false), E_OK);
    ASSERT_EQ(channel->sent.size(), 2u);
    EXPECT_EQ(numbered->GetSequence(), 99u);
    EXPECT_STREQ(numbered->GetReceiverId(), "other");
    EXPECT_EQ(numbered->Sender(), local); // shared, not copied
    // This envelope is sent second and still gets number 1: the 99 that was already set on the
    // other one neither used nor moved the channel's counter.
    EXPECT_EQ(blank->GetSequence(), 1u);
    // Filled in with the channel's own remote peer, since the envelope had no receiver. The other
    // envelope kept the one it was given.
    EXPECT_EQ(blank->Receiver(), remote);

    // An envelope of another transport goes nowhere.
    btk_msg_transport_publish(nullptr);
    EXPECT_EQ(channel->Send(blank, false), E_NO_ROUTE);
    EXPECT_EQ(channel->Send(nullptr, false), E_INVALID_ARG);
    // Neither refused send got as far as DoSend.
    EXPECT_EQ(channel->sent.size(), 2u);
    blank->Release();
    numbered->Release();
    other->Release();
}

TEST_F(ChannelTest, ConnectDataAndUnsupportedOperations)
{
    int32_t size = 0;
    const uint8_t* data = channel->GetConnectData(&size);
    ASSERT_EQ(size, 2);
    // The length is given because the data is a counted run of bytes, not text known to end in a
    // zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 2), "cd");
    channel->ClearConnectData();
    EXPECT_EQ(channel->GetConnectData(&size), nullptr);
    // The size is reset together with the pointer, so the 2 from the earlier call does not remain.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(channel->SetRecoveryPolicy(nullptr), E_UNSUPPORTED);
    EXPECT_EQ(channel->MakeDefaultRoute(), E_UNSUPPORTED);
    // The last entry is an id without a name of its own, which gets a fixed text instead of a
    // null.
    const struct {
        int64_t id;
        const char* name;
    } names[] = {{4161, "INPUT_PENDING"},      {4162, "OUTPUT_COMPLETED"},   {4231, "RECOVERY_STARTED"},
                 {4232, "RECOVERY_FAILED"},    {4233, "RECOVERY_COMPLETED"}, {4160, "UNKNOWN"}};
    for (const auto& n : names)
        EXPECT_STREQ(channel->EventName(n.id), n.name) << n.id;
}

// What a channel's sink heard.
struct ChHeard {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;

    void add(const std::string& event)
    {
        // Sinks add events while the test thread waits, so the list is touched only under this
        // lock.
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
        changed.notify_all();
    }
    // Looks through everything heard so far, so an event that came before the call counts too.
    // Nothing is removed, which means that a second event of the same name cannot be told from the
    // first, and the order of events is not checked.
    bool wait_for(const std::string& event)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, CH_LIMIT, [&] {
            for (const std::string& e : events)
                if (e == event)
                    return true;
            return false;
        });
    }
};

// Writes each notice down by name in a ChHeard that it does not own and that must outlive it.
struct Sink : btkMsgChannel::EventSink {
    ChHeard* heard;
    explicit Sink(ChHeard* h) : heard(h) {}
    void OnInputPending(btkMsgChannel*, int64_t) override { heard->add("input"); }
    void OnRecoveryStarted(btkMsgChannel*, int64_t) override { heard->add("recovery started"); }
    void OnRecoveryFailed(btkMsgChannel*, int64_t) override { heard->add("recovery failed"); }
    void OnRecoveryCompleted(btkMsgChannel*, int64_t) override { heard->add("recovery completed"); }
    void OnError(btkMsgChannel*, int64_t) override { heard->add("error"); }
    void OnFinished(btkMsgChannel*, int64_t) override { heard->add("finished"); }
};

TEST(ChannelEvents, InputAndRecoveryReachTheSink)
{
    // Declared in this order so that the scope, which refers to the pool and the bus, is destroyed
    // before them.
    TestPool pool(2);
    btkEvBusImpl bus;
    EventContextScope scope(nullptr, &pool, &bus);
    btkMsgPeer* local = make_peer("l");
    btkMsgPeer* remote = make_peer("r");
    auto* channel = new TestChannel(remote, local);
    ChHeard heard;
    Sink sink(&heard);
    ASSERT_TRUE(channel->SetEventSink(&sink, 1, nullptr));

    auto* envelope = new btkMsgEnvelopeImpl();
    channel->Lock();
    channel->PostEnvelope(envelope, false);
    channel->Unlock();
    // The queue keeps a reference of its own, so the envelope is still there to be received at the
    // end of the test.
    envelope->Release();
    EXPECT_TRUE(heard.wait_for("input"));

    channel->Lock();
    channel->Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
    // The flag changes within Signal, while the lock is still held. The sink's notice is waited
    // for only after unlocking.
    EXPECT_TRUE(channel->Recovering());
    channel->Unlock();
    EXPECT_TRUE(heard.wait_for("recovery started"));
    channel->Lock();
    channel->Signal(BTK_MSG_EV_RECOVERY_COMPLETED, nullptr, nullptr, false);
    EXPECT_FALSE(channel->Recovering());
    // Recovery is started a second time so that it can fail, as the first one has been completed.
    channel->Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
    channel->Signal(BTK_MSG_EV_RECOVERY_FAILED, nullptr, nullptr, false);
    EXPECT_FALSE(channel->Recovering());
    channel->Unlock();
    EXPECT_TRUE(heard.wait_for("recovery completed"));
    EXPECT_TRUE(heard.wait_for("recovery failed"));
    // A failed recovery ends the channel in ERROR.
    EXPECT_TRUE(heard.wait_for("finished"));
    channel->Lock();
    // Tests one bit because the word is a set of flags: the channel has finished as well, and the
    // error must remain visible beside that.
    EXPECT_NE(channel->StateWord() & BTK_EVS_ERROR, 0);
    channel->Unlock();
    btkMsgEnvelopeImpl* queued = nullptr;
    EXPECT_EQ(channel->Receive(&queued), E_OK); // the queued envelope is still there
    ASSERT_NE(queued, nullptr);
    queued->Release();
    queued = nullptr;
    // Once the queue is empty the state decides again. The answer is E_NOT_CONNECTED and not the
    // E_ERROR of a channel whose word is ERROR alone.
    EXPECT_EQ(channel->Receive(&queued), E_NOT_CONNECTED); // finished after the error
    channel->Release();
    local->Release();
    remote->Release();
}

// ---- instantiators -----------------------------------------------------------------------

template <class Base>
class TestInstantiator : public WithOwnHandler<Base> {
public:
    template <class... A>
    explicit TestInstantiator(A... arguments) : WithOwnHandler<Base>(arguments...)
    {
    }
    btkMsgTransport* GetTransport() override { return OWN_TRANSPORT; }
    // Succeeds without doing anything, so Start leaves the object running with no channel to
    // offer.
    int32_t StartStep(int64_t, int32_t) override { return E_OK; }
    void Finish() { this->SetWord(BTK_EVS_FINISHED); }
};

using ChTestAcceptor = TestInstantiator<btkChannelAcceptorImpl>;
using TestConnector = TestInstantiator<btkChannelConnectorImpl>;

TEST(ChannelInstantiators, EmptyTakesAnswerByKind)
{
    btkMsgPeer* local = make_peer("l");
    auto* acceptor = new ChTestAcceptor(local, 1);
    auto* connector = new TestConnector(nullptr, local, 1);
    btkMsgChannel* channel = nullptr;
    // Nothing was queued or connected, and the two kinds say so with different codes. TakeChannel
    // passes on the code that TakePending gives.
    EXPECT_EQ(acceptor->TakePending(&channel), E_ERROR);
    EXPECT_EQ(connector->TakePending(&channel), E_NOT_CONNECTED);
    EXPECT_EQ(acceptor->TakeChannel(&channel, nullptr), E_ERROR);
    EXPECT_EQ(connector->TakeChannel(&channel, nullptr), E_NOT_CONNECTED);
    EXPECT_EQ(channel, nullptr);
    EXPECT_EQ(acceptor->TakeChannel(nullptr, nullptr), E_INVALID_ARG);
    EXPECT_EQ(acceptor->GetLocalPeer(), local);

    // A take that succeeds without a channel is no channel.
    class Hollow : public ChTestAcceptor {
    public:
        using ChTestAcceptor::ChTestAcceptor;
        // Stands in for the base's take, to give TakeChannel a success with a null channel.
        int32_t TakePending(btkMsgChannel** out) override
        {
            *out = nullptr;
            return E_OK;
        }
    };
    auto* hollow = new Hollow(local, 1);
    EXPECT_EQ(hollow->TakeChannel(&channel, nullptr), E_NOT_CONNECTED);
    // The cast gives both entries one type, which a braced list in a range-for needs.
    for (auto* object : {static_cast<ChTestAcceptor*>(hollow), acceptor}) {
        object->Finish();
        object->Release();
    }
    connector->Finish();
    connector->Release();
    local->Release();
}

TEST(ChannelInstantiators, AcceptorQueueGrowsByFoursAndHandsOutInOrder)
{
    TestPool pool(1);
    EventContextScope scope(nullptr, &pool, nullptr);
    btkMsgPeer* local = make_peer("l");
    btkMsgPeer* remote = make_peer("r");
    auto* acceptor = new ChTestAcceptor(local, 1);
    std::vector<TestChannel*> channels;
    // The expected capacity after each of five additions: the first makes room for 4, the next
    // three fit, and the fifth raises it to 8.
    const int32_t capacities[] = {4, 4, 4, 4, 8};
    for (int32_t expected : capacities) {
        auto* channel = new TestChannel(remote, local);
        channels.push_back(channel);
        // QueueChannel takes over this reference and a take hands it on to the caller. The test
        // keeps the one from new for its checks.
        channel->AddRef(); // the queue's
        ASSERT_TRUE(acceptor->QueueChannel(channel));
        EXPECT_EQ(acceptor->PendingCapacity(), expected);
    }
    for (TestChannel* expected : channels) {
        btkMsgChannel* taken = nullptr;
        btkEvBaseHandler* handler = nullptr;
        ASSERT_EQ(acceptor->TakeChannel(&taken, &handler), E_OK);
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(handler, expected->GetHandler());
        // TakeChannel gave out one reference to the handler and one to the channel, and each is
        // released separately.
        handler->Release();
        taken->Release();
    }
    EXPECT_EQ(acceptor->PendingCount(), 0);
    for (TestChannel* channel : channels) {
        channel->SetWord(BTK_EVS_FINISHED);
        // Taking a channel with a handler opened the channel's own proxy, so it is stopped and
        // dropped before the test's last reference goes.
        channel->ReleaseHandler();
        channel->Release();
    }
    acceptor->Finish();
    acceptor->Release();
    local->Release();
    remote->Release();
}

struct ChAcceptorSink : btkChannelAcceptor::EventSink {
    ChHeard* heard;
    explicit ChAcceptorSink(ChHeard* h) : heard(h) {}
    void OnExpired(btkChannelAcceptor*, int64_t) override { heard->add("expired"); }
    void OnFinished(btkChannelAcceptor*, int64_t) override { heard->add("finished"); }
};

TEST(ChannelInstantiators, AcceptorTimeoutExpiresOnceArmed)
{
    TestPool pool(2);
    btkEvBusImpl bus;
    EventContextScope scope(nullptr, &pool, &bus);
    btkMsgPeer* local = make_peer("l");
    auto* acceptor = new ChTestAcceptor(local, 1);
    ChHeard heard;
    ChAcceptorSink sink(&heard);
    ASSERT_TRUE(acceptor->SetEventSink(&sink, 1, nullptr));
    // The start itself sets no expiry that the test relies on; the one it waits for is armed
    // below.
    ASSERT_EQ(acceptor->Start(0, 0), E_OK);
    acceptor->Lock();
    // A null time succeeds without arming anything, which is why the next call can still set a
    // timeout.
    EXPECT_TRUE(acceptor->SetTimeout(nullptr, false)); // nothing armed
    const btkTimeValue soon{0, 50000};
    EXPECT_TRUE(acceptor->SetTimeout(&soon, false));
    // Refused while the first timeout is pending, rather than replacing it.
    EXPECT_FALSE(acceptor->SetTimeout(&soon, false)); // one at a time
    acceptor->Unlock();
    EXPECT_TRUE(heard.wait_for("expired"));
    acceptor->Lock();
    EXPECT_NE(acceptor->StateWord() & BTK_EVS_EXPIRED, 0);
    acceptor->CancelTimeout();
    acceptor->Unlock();
    // The expiry ends the acceptor; its sink must outlive that notice.
    EXPECT_TRUE(heard.wait_for("finished"));
    acceptor->Release();
    local->Release();
}

TEST(ChannelInstantiators, ConnectorConnectData)
{
    btkMsgPeer* local = make_peer("l");
    auto* connector = new TestConnector(nullptr, local, 1);
    EXPECT_EQ(connector->SetConnectData("abc", 3), E_OK);
    // Null data with a size, and data with a size of 0, are both accepted and not treated as bad
    // arguments.
    EXPECT_EQ(connector->SetConnectData(nullptr, 3), E_OK);
    EXPECT_EQ(connector->SetConnectData("abc", 0), E_OK);
    // A connector may be made without a remote peer, and then reports none.
    EXPECT_EQ(connector->RemotePeer(), nullptr);
    connector->Finish();
    connector->Release();
    local->Release();
}

} // namespace
