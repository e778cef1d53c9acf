#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/plat_socket.h"
#include "tests/support/ev_harness.h"
#include "tests/support/mem_stream.h"
#include "tests/support/spawn_child.h"
#include "tests/zarevud/asyncore/srcmsgtpimpl/channel_record.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcconn/btksockconn.h"
#include "zarevud/asyncore/srcconn/btksocktransport.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtcinst.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtcrecovery.h"
#include "zarevud/baselib/srcnet/btksockstream.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

constexpr auto LIMIT = std::chrono::seconds(10);

btkMsgPeer* make_peer(const char* instance, const char* id)
{
    btkMsgPeer* peer = nullptr;
    EXPECT_EQ(btk_msg_transport_init()->NewPeer(&peer, id, instance, "dev"), E_OK);
    return peer;
}

// The event harness with a bus, the "net" transport and the message
// transport of the process.
struct TChannelTest : ::testing::Test {
    TestPool pool{4};
    btkEvBusImpl bus;
    std::unique_ptr<EventContextScope> scope;
    btkMsgTransportImpl* mtp = nullptr;
    btkSockTransport* net = nullptr;
    int32_t users_before = 0;      // the transport's users as the test begins
    bool shut_down_before = false; // whether an earlier test shut it down

    void SetUp() override
    {
        scope = std::make_unique<EventContextScope>(nullptr, &pool, &bus);
        mtp = btk_msg_transport_init();
        net = btk_sock_transport_init();
        users_before = mtp->Users();
        shut_down_before = mtp->ShuttingDown();
    }
    // The objects' last steps on the pool and on threads of their own
    // (letting go of their handlers and subscriptions) still ask the event
    // context and post to the pool: they end first. Every transport object
    // the test made has finished by then: one still running would never
    // finish once its pool is gone, and as a user of the process's transport
    // it would hold up a later shutdown of the transport until it times out.
    void TearDown() override
    {
        pool.StopAndAwaitThreads();
        scope.reset();
        // A shutdown gives up the transport's own place among its users.
        const int32_t own_place = mtp->ShuttingDown() && !shut_down_before ? 1 : 0;
        EXPECT_EQ(mtp->Users(), users_before - own_place) << "a transport object outlives the test";
    }

    // A transport-channel acceptor listening on a loopback port.
    btkChannelAcceptor* listen(btkMsgPeer* local, int32_t* port)
    {
        btkAcceptor* socket_acceptor = nullptr;
        EXPECT_EQ(net->NewAcceptor(&socket_acceptor, nullptr, 1, nullptr), E_OK);
        if (socket_acceptor == nullptr)
            return nullptr;
        *port = static_cast<btkSockAcceptor*>(socket_acceptor)->Port();
        btkChannelAcceptor* acceptor = nullptr;
        EXPECT_EQ(mtp->NewAcceptor(&acceptor, socket_acceptor, local, 1, nullptr, 0), E_OK);
        socket_acceptor->Release();
        return acceptor;
    }
    btkChannelConnector* connect(btkMsgPeer* local, int32_t port)
    {
        btkConnector* socket_connector = nullptr;
        EXPECT_EQ(net->NewConnector(&socket_connector, ("x:" + std::to_string(port)).c_str(), 1, nullptr), E_OK);
        if (socket_connector == nullptr)
            return nullptr;
        btkChannelConnector* connector = nullptr;
        EXPECT_EQ(mtp->NewConnector(&connector, socket_connector, nullptr, local, 1, nullptr, 0), E_OK);
        socket_connector->Release();
        return connector;
    }
};

// Two transport channels over one loopback connection.
struct Pair {
    TChannelTest* test;
    btkMsgPeer* a = make_peer("insta", "pa"); // the accepting side's peer
    btkMsgPeer* b = make_peer("instb", "pb"); // the connecting side's peer
    Record acceptor_record, connector_record, record_a, record_b;
    AcceptorSink acceptor_sink{&acceptor_record};
    ConnectorSink connector_sink{&connector_record};
    ChannelSink sink_a{&record_a};
    ChannelSink sink_b{&record_b};
    btkChannelAcceptor* acceptor = nullptr;
    btkChannelConnector* connector = nullptr;
    btkMsgTChannel* ca = nullptr;
    btkMsgTChannel* cb = nullptr;

    explicit Pair(TChannelTest* t) : test(t) {}
    bool open(const char* connect_data)
    {
        int32_t port = 0;
        acceptor = test->listen(a, &port);
        if (acceptor == nullptr || !acceptor->SetEventSink(&acceptor_sink, 1, nullptr) ||
            acceptor->Start(0, 0) != E_OK)
            return false;
        connector = test->connect(b, port);
        if (connector == nullptr || !connector->SetEventSink(&connector_sink, 1, nullptr))
            return false;
        if (connect_data != nullptr) {
            EXPECT_EQ(connector->SetConnectData(connect_data, int64_t(strlen(connect_data))), E_OK);
        }
        if (connector->Start(0, 0) != E_OK)
            return false;
        if (!acceptor_record.wait([&] { return acceptor_record.pending > 0; }) ||
            !connector_record.wait([&] { return connector_record.connected > 0; }))
            return false;
        btkMsgChannel* taken_a = nullptr;
        btkMsgChannel* taken_b = nullptr;
        if (acceptor->TakeChannel(&taken_a, nullptr) != E_OK || connector->TakeChannel(&taken_b, nullptr) != E_OK)
            return false;
        ca = dynamic_cast<btkMsgTChannel*>(taken_a);
        cb = dynamic_cast<btkMsgTChannel*>(taken_b);
        return ca != nullptr && cb != nullptr && ca->SetEventSink(&sink_a, 1, nullptr) &&
               cb->SetEventSink(&sink_b, 1, nullptr);
    }
    ~Pair()
    {
        for (btkMsgTChannel* channel : {ca, cb})
            if (channel != nullptr) {
                (void)channel->Close();
                (channel == ca ? record_a : record_b).wait([&] {
                    return (channel == ca ? record_a : record_b).finished > 0;
                });
                channel->Release();
            }
        if (acceptor != nullptr) {
            (void)acceptor->Close();
            acceptor_record.wait([&] { return acceptor_record.finished > 0; });
            acceptor->Release();
        }
        if (connector != nullptr) {
            // Once connected (or failed) the connector finishes by itself;
            // its sink must outlive that notice.
            connector_record.wait([&] {
                return connector_record.finished > 0 || connector_record.connected + connector_record.errors == 0;
            });
            connector->Release();
        }
        a->Release();
        b->Release();
    }
    // Sends body from one channel and takes it from the other.
    btkMsgEnvelopeImpl* pass(btkMsgTChannel* from, const std::string& body, btkMsgEnvelopeImpl** sent = nullptr)
    {
        btkMsgTChannel* to = from == ca ? cb : ca;
        Record& record = from == ca ? record_b : record_a;
        TestMemStream input(body);
        btkMsgEnvelopeImpl* envelope = nullptr;
        EXPECT_EQ(from->CreateEnvelope(&envelope, body.empty() ? nullptr : input.s, body.size()), E_OK);
        if (envelope == nullptr)
            return nullptr;
        int before = 0;
        {
            std::lock_guard<std::mutex> hold(record.lock);
            before = record.inputs;
        }
        EXPECT_EQ(from->Send(envelope, false), E_OK);
        if (sent != nullptr)
            *sent = envelope;
        else
            envelope->Release();
        if (!record.wait([&] { return record.inputs > before; }))
            return nullptr;
        btkMsgEnvelopeImpl* received = nullptr;
        EXPECT_EQ(to->Receive(&received), E_OK);
        return received;
    }
};

std::string body_of(btkMsgEnvelopeImpl* envelope)
{
    TestMemStream out;
    if (envelope->Message() != nullptr) {
        EXPECT_EQ(envelope->Message()->WriteTo(out.s), E_OK);
    }
    return out.bytes();
}

TEST_F(TChannelTest, OpeningExchangeNamesThePeersAndCarriesTheConnectData)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open("hello"));
    EXPECT_STREQ(pair.ca->GetRemotePeer()->GetPeerId(), "pb");
    // The VACK carries no message: its sender (the acceptor's peer) is the remote peer.
    EXPECT_STREQ(pair.cb->GetRemotePeer()->GetPeerId(), "pa");
    int32_t size = 0;
    const uint8_t* data = pair.ca->GetConnectData(&size);
    ASSERT_EQ(size, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 5), "hello");
    EXPECT_EQ(pair.cb->GetConnectData(&size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_STREQ(pair.ca->TypeName(), "MsgTChannel");
    EXPECT_STREQ(pair.acceptor->TypeName(), "MsgTCAcceptor");
    EXPECT_STREQ(pair.connector->TypeName(), "MsgTCConnector");
}

TEST_F(TChannelTest, EnvelopesForNoLinkQueueOnTheChannelBothWays)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    for (btkMsgTChannel* from : {pair.cb, pair.ca, pair.cb}) {
        const std::string body = std::string("from ") + from->GetLocalPeer()->GetPeerId();
        btkMsgEnvelopeImpl* got = pair.pass(from, body);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(body_of(got), body);
        EXPECT_STREQ(got->GetSenderId(), from->GetLocalPeer()->GetPeerId());
        got->Release();
    }
}

TEST_F(TChannelTest, BodiesAboveTheThresholdTravelBySideband)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    struct Case {
        size_t size;
        bool aside;
    };
    for (const Case& c : {Case{4096, false}, Case{4097, true}, Case{65536, true}, Case{300000, true},
                          Case{100003, true}, Case{1 << 20, true}}) {
        std::string body(c.size, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = char('a' + i % 23);
        btkMsgEnvelopeImpl* sent = nullptr;
        btkMsgEnvelopeImpl* got = pair.pass(pair.cb, body, &sent);
        ASSERT_NE(got, nullptr) << c.size;
        EXPECT_EQ(sent->JumboKey().Length() != 0, c.aside) << c.size;
        EXPECT_EQ(got->GetBodySize(), int64_t(c.size));
        EXPECT_EQ(body_of(got), body) << c.size;
        sent->Release();
        got->Release();
    }
}

// An envelope holds a copy of its body: the caller's stream written anew
// after the envelope was made changes nothing of what arrives, aside or not.
TEST_F(TChannelTest, ABodyChangedAfterItsEnvelopeWasMadeArrivesAsItWas)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    for (const size_t size : {size_t{100}, size_t{4097}, size_t{1 << 20}}) {
        const std::string body(size, 'o');
        TestMemStream input(body);
        btkMsgEnvelopeImpl* envelope = nullptr;
        ASSERT_EQ(pair.cb->CreateEnvelope(&envelope, input.s, size), E_OK);
        input.s->Seek(0, std::ios_base::out);
        const std::string changed(size, 'c');
        input.s->Write(changed.data(), int(size));
        input.s->Flush();
        int before = 0;
        {
            std::lock_guard<std::mutex> hold(pair.record_a.lock);
            before = pair.record_a.inputs;
        }
        EXPECT_EQ(pair.cb->Send(envelope, false), E_OK);
        envelope->Release();
        ASSERT_TRUE(pair.record_a.wait([&] { return pair.record_a.inputs > before; })) << size;
        btkMsgEnvelopeImpl* got = nullptr;
        ASSERT_EQ(pair.ca->Receive(&got), E_OK);
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(body_of(got) == body) << size;
        got->Release();
    }
}

TEST_F(TChannelTest, CloseEndsBothSides)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    EXPECT_EQ(pair.ca->Close(), E_IN_PROGRESS);
    EXPECT_TRUE(pair.record_a.wait([&] { return pair.record_a.finished > 0; }));
    EXPECT_TRUE(pair.record_b.wait([&] { return pair.record_b.finished > 0; }));
    EXPECT_EQ(pair.record_a.errors + pair.record_b.errors, 0);
    EXPECT_GE(pair.ca->CloseCount(), 2);
    EXPECT_GE(pair.cb->CloseCount(), 2);
    btkMsgEnvelopeImpl* none = nullptr;
    EXPECT_EQ(pair.ca->Receive(&none), E_NOT_CONNECTED);
}

TEST_F(TChannelTest, SendWithoutConnectionOrWhileRecoveringIsReported)
{
    btkMsgPeer* local = make_peer("i", "l");
    btkMsgPeer* remote = make_peer("j", "r");
    auto* channel = new btkMsgTChannel(nullptr, remote, local, 1, nullptr, 0);
    auto* envelope = new btkMsgEnvelopeImpl();
    channel->Lock();
    EXPECT_EQ(channel->DoSend(envelope, false, nullptr), E_NOT_CONNECTED);
    channel->Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
    EXPECT_EQ(channel->DoSend(envelope, false, nullptr), E_NO_ROUTE);
    channel->Unlock();
    // A retained envelope waits for the recovery instead.
    EXPECT_EQ(channel->SendAndRetain(envelope), E_OK);
    // An open while recovering leaves no link.
    auto* open = new btkMsgEnvelopeImpl(btkMsgControl::VCONNECT, true);
    ASSERT_TRUE(open->SetSender(local, false));
    ASSERT_TRUE(open->SetReceiver(remote, false));
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, 0, 1));
    EXPECT_EQ(channel->OpenLink(open, handler, false), E_NO_ROUTE);
    channel->Lock();
    EXPECT_EQ(channel->LinkCount(), 0);
    channel->Unlock();
    EXPECT_EQ(channel->OpenVirtual(nullptr, handler, false, false), E_INVALID_ARG);
    handler->Release();
    open->Release();
    envelope->Release();
    channel->Lock();
    channel->SetFinished();
    channel->Unlock();
    channel->Release();
    local->Release();
    remote->Release();
}

// ---- the opening exchange against a raw peer ------------------------------------------------

struct RawClient {
    btkSocketStream stream;
    explicit RawClient(int32_t port)
    {
        EXPECT_TRUE(stream.Connect(btkNetAddress(port, "127.0.0.1"), btkTimeValue{5, 0}));
        stream.SetTimeout(btkTimeValue{0, 300000});
    }
    void send(btkMsgEnvelopeImpl* envelope) { EXPECT_EQ(envelope->WriteTo(&stream), E_OK); }
    // The next envelope, or null when none came within the time-out.
    btkMsgEnvelopeImpl* answer()
    {
        auto* envelope = new btkMsgEnvelopeImpl(&stream);
        if (stream.StateOf() != 0) {
            envelope->Release();
            return nullptr;
        }
        return envelope;
    }
};

TEST_F(TChannelTest, AcceptorAnswersOnlyAnOpenRequestWithASender)
{
    btkMsgPeer* local = make_peer("insta", "pa");
    btkMsgPeer* other = make_peer("instb", "pb");
    int32_t port = 0;
    btkChannelAcceptor* acceptor = listen(local, &port);
    ASSERT_NE(acceptor, nullptr);
    Record record, channel_record;
    AcceptorSink sink(&record);
    ChannelSink channel_sink(&channel_record);
    ASSERT_TRUE(acceptor->SetEventSink(&sink, 1, nullptr));
    ASSERT_EQ(acceptor->Start(0, 0), E_OK);

    // No sender: no answer, and the connection stays.
    {
        RawClient client(port);
        auto* anonymous = new btkMsgEnvelopeImpl(btkMsgControl::VCONNECT, true);
        client.send(anonymous);
        anonymous->Release();
        EXPECT_EQ(client.answer(), nullptr);
    }
    // A sender but not an open request: closed unanswered.
    {
        RawClient client(port);
        auto* data = new btkMsgEnvelopeImpl();
        ASSERT_TRUE(data->SetSender(other, false));
        client.send(data);
        data->Release();
        client.stream.SetTimeout(btkTimeValue{5, 0});
        EXPECT_EQ(client.answer(), nullptr);
        EXPECT_NE(client.stream.StateOf() & BTK_STREAM_EOF, 0); // closed, not timed out
    }
    // An open request: a VACK from the acceptor's peer, and a channel.
    btkMsgChannel* channel = nullptr;
    {
        RawClient client(port);
        auto* open = new btkMsgEnvelopeImpl(btkMsgControl::VCONNECT, true);
        ASSERT_TRUE(open->SetSender(other, false));
        client.send(open);
        open->Release();
        client.stream.SetTimeout(btkTimeValue{5, 0});
        btkMsgEnvelopeImpl* answer = client.answer();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetControlCode(), btkMsgControl::VACK);
        EXPECT_STREQ(answer->GetSenderId(), "pa");
        EXPECT_STREQ(answer->GetReceiverId(), "pb");
        answer->Release();
        EXPECT_TRUE(record.wait([&] { return record.pending == 1; }));
        ASSERT_EQ(acceptor->TakeChannel(&channel, nullptr), E_OK);
        EXPECT_STREQ(channel->GetRemotePeer()->GetPeerId(), "pb");
        ASSERT_TRUE(channel->SetEventSink(&channel_sink, 1, nullptr));
        (void)channel->Close();
    }
    // The far side has gone: the channel finishes. Its last steps run on the
    // test's pool, which ends with the test.
    EXPECT_TRUE(channel_record.wait([&] { return channel_record.finished > 0; }));
    channel->Release();
    EXPECT_EQ(record.pending, 1);
    (void)acceptor->Close();
    EXPECT_TRUE(record.wait([&] { return record.finished > 0; }));
    acceptor->Release();
    local->Release();
    other->Release();
}

TEST_F(TChannelTest, RefusedOpenFailsTheConnector)
{
    btkServerSocket server;
    ASSERT_TRUE(server.Listen(0, "127.0.0.1"));
    std::thread refuser([&] {
        btkSocketStream stream;
        ASSERT_TRUE(server.Accept(stream, btkTimeValue{10, 0}));
        auto* open = new btkMsgEnvelopeImpl(&stream);
        EXPECT_EQ(open->GetControlCode(), btkMsgControl::VCONNECT);
        auto* refusal = new btkMsgEnvelopeImpl(btkMsgControl::VNACK, false);
        EXPECT_EQ(refusal->WriteTo(&stream), E_OK);
        refusal->Release();
        open->Release();
        uint8_t byte = 0;
        stream.SetTimeout(btkTimeValue{10, 0});
        stream.ReadByte(byte); // until the connector lets go
    });
    btkMsgPeer* local = make_peer("instb", "pb");
    btkChannelConnector* connector = connect(local, server.Port());
    ASSERT_NE(connector, nullptr);
    Record record;
    ConnectorSink sink(&record);
    ASSERT_TRUE(connector->SetEventSink(&sink, 1, nullptr));
    ASSERT_EQ(connector->Start(0, 0), E_OK);
    EXPECT_TRUE(record.wait([&] { return record.errors > 0; }));
    EXPECT_EQ(record.connected, 0);
    EXPECT_TRUE(record.wait([&] { return record.finished > 0; }));
    refuser.join();
    connector->Release();
    local->Release();
}

} // namespace

// ---- recovery ----------------------------------------------------------------------------

namespace {

// A policy that recovers through a recovery acceptor on a listener made in
// advance, or a recovery connector to that listener's port.
class TestPolicy : public btkMsgChannel::RecoveryPolicy {
public:
    TestPolicy(btkAcceptor* listener, int32_t port, int32_t token) : m_listener(listener), m_port(port), m_token(token)
    {
        if (m_listener != nullptr)
            m_listener->AddRef();
    }
    ~TestPolicy() override
    {
        if (m_made != nullptr)
            m_made->Release();
        if (m_listener != nullptr)
            m_listener->Release();
    }
    bool Start(int32_t* token, btkMsgChannel*, btkMsgChannel::RecoveryFactory* factory) override
    {
        *token = m_token;
        ++starts;
        if (m_listener != nullptr) {
            btkChannelAcceptor* acceptor = nullptr;
            if (factory->CreateAcceptor(&acceptor, m_listener, 0, m_token) != E_OK)
                return false;
            m_made = acceptor;
            return acceptor->Start(0, 0) == E_OK;
        }
        btkConnector* connector = nullptr;
        if (btk_sock_transport_init()->NewConnector(&connector, ("x:" + std::to_string(m_port)).c_str(), 1,
                                                    nullptr) != E_OK)
            return false;
        btkChannelConnector* made = nullptr;
        const int32_t code = factory->CreateConnector(&made, connector, nullptr, m_token);
        connector->Release();
        if (code != E_OK)
            return false;
        m_made = made;
        return made->Start(0, 0) == E_OK;
    }
    bool Accept(int32_t token, btkMsgChannel*, int64_t) override
    {
        ++accepts;
        return token == m_token;
    }
    std::atomic<int> starts{0};
    std::atomic<int> accepts{0};

private:
    btkAcceptor* m_listener;
    int32_t m_port;
    int32_t m_token;
    btkChannelInstantiator* m_made = nullptr;
};

} // namespace

TEST_F(TChannelTest, LostConnectionRecoversAndRetainedEnvelopesGoAgain)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    btkAcceptor* listener = nullptr;
    ASSERT_EQ(net->NewAcceptor(&listener, nullptr, 1, nullptr), E_OK);
    const int32_t port = static_cast<btkSockAcceptor*>(listener)->Port();
    auto* policy_a = new TestPolicy(listener, 0, 7);
    auto* policy_b = new TestPolicy(nullptr, port, 7);
    listener->Release();
    ASSERT_EQ(pair.ca->SetRecoveryPolicy(policy_a), E_OK);
    ASSERT_EQ(pair.cb->SetRecoveryPolicy(policy_b), E_OK);

    // An envelope kept to be sent again after a recovery.
    btkMsgEnvelopeImpl* kept = nullptr;
    ASSERT_EQ(pair.ca->CreateEnvelope(&kept, nullptr, 0), E_OK);
    ASSERT_EQ(pair.ca->SendAndRetain(kept), E_OK);
    ASSERT_TRUE(pair.record_b.wait([&] { return pair.record_b.inputs == 1; }));
    btkMsgEnvelopeImpl* got = nullptr;
    ASSERT_EQ(pair.cb->Receive(&got), E_OK);
    got->Release();

    // Both ends of the connection see it end.
    auto* socket_connection = dynamic_cast<btkSockConnection*>(pair.ca->Connection());
    ASSERT_NE(socket_connection, nullptr);
    // The connection's socket is the lock holder's: its end closes it on a
    // worker.
    socket_connection->Lock();
    const PlatSocket handle = socket_connection->Socket()->Handle();
    socket_connection->Unlock();
    ASSERT_EQ(plat_shutdown(handle, 2), 0);
    EXPECT_TRUE(pair.record_a.wait([&] { return pair.record_a.recovery_completed > 0; }));
    EXPECT_TRUE(pair.record_b.wait([&] { return pair.record_b.recovery_completed > 0; }));
    EXPECT_EQ(pair.record_a.recovery_started, 1);
    EXPECT_EQ(pair.record_b.recovery_started, 1);
    EXPECT_FALSE(pair.ca->Recovering());
    EXPECT_EQ(pair.ca->RecoveryToken(), 7);

    // The retained envelope arrives again, and traffic goes on both ways.
    ASSERT_TRUE(pair.record_b.wait([&] { return pair.record_b.inputs == 2; }));
    got = nullptr;
    ASSERT_EQ(pair.cb->Receive(&got), E_OK);
    EXPECT_EQ(got->GetSequence(), kept->GetSequence());
    got->Release();
    kept->Release();
    for (btkMsgTChannel* from : {pair.ca, pair.cb}) {
        btkMsgEnvelopeImpl* passed = pair.pass(from, "after");
        ASSERT_NE(passed, nullptr);
        EXPECT_EQ(body_of(passed), "after");
        passed->Release();
    }
    EXPECT_EQ(pair.record_a.errors + pair.record_b.errors, 0);
}

TEST_F(TChannelTest, RecoveryFromAnotherPeerIsRefused)
{
    btkMsgPeer* local = make_peer("i", "l");
    btkMsgPeer* remote = make_peer("j", "r");
    btkMsgPeer* stranger = make_peer("k", "r"); // same id, another instance
    auto* channel = new btkMsgTChannel(nullptr, remote, local, 1, nullptr, 0);
    btkConnection* connection = new btkSockConnection(1, net);
    EXPECT_FALSE(channel->ReplaceConnection(connection, stranger));
    EXPECT_EQ(channel->Connection(), nullptr);
    EXPECT_TRUE(channel->ReplaceConnection(connection, remote));
    EXPECT_EQ(channel->Connection(), connection);
    // Without a policy no attempt is accepted.
    EXPECT_FALSE(channel->AcceptRecovery(1, 0, 0));
    channel->Lock();
    channel->SetFinished();
    channel->Unlock();
    channel->Release();
    connection->Release();
    for (btkMsgPeer* peer : {local, remote, stranger})
        peer->Release();
}

// ---- the control protocol against a raw far side -------------------------------------------

namespace {

btkMsgEnvelopeImpl* control_envelope(uint8_t code, bool argument, btkMsgPeer* from, btkMsgPeer* to)
{
    auto* envelope = new btkMsgEnvelopeImpl(code, argument);
    EXPECT_TRUE(envelope->SetSender(from, false));
    EXPECT_TRUE(envelope->SetReceiver(to, false));
    return envelope;
}

// What a link's handler heard.
struct LinkListener {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int64_t> codes;
    btkEvHandler* handler = nullptr;

    LinkListener()
    {
        EXPECT_TRUE(btkEv::NewHandler(&handler, on_event, this, nullptr, 0, 1));
        EXPECT_TRUE(btkEv::Arm(handler, nullptr, false));
    }
    ~LinkListener()
    {
        btkEv::Stop(handler, true);
        handler->Release();
    }
    static bool on_event(btkEvHandler*, int32_t, int64_t code, void*, void*, int64_t argument)
    {
        auto* self = reinterpret_cast<LinkListener*>(argument);
        std::lock_guard<std::mutex> hold(self->lock);
        self->codes.push_back(code & 0xFFFFFFFF);
        self->changed.notify_all();
        return true;
    }
    bool wait_for(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, LIMIT, [&] { return codes.size() >= count; });
    }
};

// A transport channel whose far side is this test, speaking frames itself.
struct RawFarSide {
    TChannelTest* test;
    btkMsgPeer* local = make_peer("insta", "pa");
    btkMsgPeer* far = make_peer("instf", "pf");
    Record record;
    AcceptorSink sink{&record};
    Record channel_record;
    ChannelSink channel_sink{&channel_record};
    btkChannelAcceptor* acceptor = nullptr;
    btkMsgTChannel* channel = nullptr;
    std::unique_ptr<RawClient> client;

    explicit RawFarSide(TChannelTest* t) : test(t) {}
    // sink_mode: the thread mode of the channel sink's handler.
    bool open(int32_t sink_mode = 1)
    {
        int32_t port = 0;
        acceptor = test->listen(local, &port);
        if (acceptor == nullptr || !acceptor->SetEventSink(&sink, 1, nullptr) || acceptor->Start(0, 0) != E_OK)
            return false;
        client = std::make_unique<RawClient>(port);
        client->stream.SetTimeout(btkTimeValue{5, 0});
        btkMsgEnvelopeImpl* open = control_envelope(btkMsgControl::VCONNECT, true, far, nullptr);
        client->send(open);
        open->Release();
        btkMsgEnvelopeImpl* answer = client->answer();
        if (answer == nullptr)
            return false;
        answer->Release();
        if (!record.wait([&] { return record.pending > 0; }))
            return false;
        btkMsgChannel* taken = nullptr;
        if (acceptor->TakeChannel(&taken, nullptr) != E_OK)
            return false;
        channel = dynamic_cast<btkMsgTChannel*>(taken);
        return channel != nullptr && channel->SetEventSink(&channel_sink, sink_mode, nullptr);
    }
    ~RawFarSide()
    {
        client.reset(); // the connection ends: the channel fails and finishes
        if (channel != nullptr) {
            channel_record.wait([&] { return channel_record.finished > 0; });
            channel->Release();
        }
        if (acceptor != nullptr) {
            (void)acceptor->Close();
            record.wait([&] { return record.finished > 0; });
            acceptor->Release();
        }
        local->Release();
        far->Release();
    }
    int32_t link_flags(const char* local_id, const char* remote_id)
    {
        channel->Lock();
        btkMsgTChannel::PeerT* link = channel->FindLink(local_id, remote_id);
        const int32_t flags = link != nullptr ? link->flags : -1;
        channel->Unlock();
        return flags;
    }
};

} // namespace

TEST_F(TChannelTest, RemoteOpensAreAcceptedOnceAndDuplicatesRefused)
{
    RawFarSide side(this);
    ASSERT_TRUE(side.open());
    btkMsgPeer* target = make_peer("insta", "vacc");
    btkChannelAcceptor* acceptor = nullptr;
    ASSERT_EQ(mtp->NewAcceptor(&acceptor, nullptr, target, 1, nullptr, 1), E_OK);
    Record record;
    AcceptorSink sink(&record);
    ASSERT_TRUE(acceptor->SetEventSink(&sink, 1, nullptr));
    ASSERT_EQ(acceptor->Start(0, 0), E_OK);

    btkMsgEnvelopeImpl* open = control_envelope(btkMsgControl::VCONNECT, true, side.far, target);
    side.client->send(open);
    btkMsgEnvelopeImpl* answer = side.client->answer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetControlCode(), btkMsgControl::VACK);
    EXPECT_TRUE(answer->ControlArgument());
    EXPECT_STREQ(answer->GetSenderId(), "vacc");
    answer->Release();
    EXPECT_TRUE(record.wait([&] { return record.pending == 1; }));
    EXPECT_EQ(side.link_flags("vacc", "pf"),
              BTK_MTC_LINK_CONNECTED | BTK_MTC_LINK_RECOVERABLE | BTK_MTC_LINK_PASSIVE);

    // The same open again is refused and leaves the link alone.
    side.client->send(open);
    answer = side.client->answer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetControlCode(), btkMsgControl::VNACK);
    answer->Release();
    EXPECT_EQ(side.link_flags("vacc", "pf"),
              BTK_MTC_LINK_CONNECTED | BTK_MTC_LINK_RECOVERABLE | BTK_MTC_LINK_PASSIVE);
    // An open for a peer without acceptor is refused too.
    btkMsgEnvelopeImpl* stray = control_envelope(btkMsgControl::VCONNECT, true, side.far, side.far);
    side.client->send(stray);
    answer = side.client->answer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetControlCode(), btkMsgControl::VNACK);
    answer->Release();
    stray->Release();
    open->Release();

    btkMsgChannel* virtual_channel = nullptr;
    ASSERT_EQ(acceptor->TakeChannel(&virtual_channel, nullptr), E_OK);
    (void)virtual_channel->Close();
    virtual_channel->Release();
    (void)acceptor->Close();
    EXPECT_TRUE(record.wait([&] { return record.finished > 0; }));
    acceptor->Release();
    target->Release();
}

TEST_F(TChannelTest, AcceptsClearRecoverableAndRecoveryKeepsOnlyWhatCanRecover)
{
    RawFarSide side(this);
    ASSERT_TRUE(side.open());
    btkMsgPeer* mine[3] = {make_peer("insta", "l1"), make_peer("insta", "l2"), make_peer("insta", "l3")};
    LinkListener listeners[3];
    // Three links opened from this side: the far side accepts the first
    // recoverably, the second without, and leaves the third opening.
    for (int i = 0; i < 3; ++i) {
        btkMsgEnvelopeImpl* open = control_envelope(btkMsgControl::VCONNECT, true, mine[i], side.far);
        ASSERT_EQ(side.channel->OpenLink(open, listeners[i].handler, false), E_OK);
        open->Release();
        btkMsgEnvelopeImpl* seen = side.client->answer();
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->GetControlCode(), btkMsgControl::VCONNECT);
        seen->Release();
    }
    for (int i = 0; i < 2; ++i) {
        btkMsgEnvelopeImpl* accept = control_envelope(btkMsgControl::VACK, i == 0, side.far, mine[i]);
        side.client->send(accept);
        accept->Release();
        EXPECT_TRUE(listeners[i].wait_for(1));
    }
    EXPECT_EQ(side.link_flags("l1", "pf"), BTK_MTC_LINK_CONNECTED | BTK_MTC_LINK_RECOVERABLE);
    EXPECT_EQ(side.link_flags("l2", "pf"), BTK_MTC_LINK_CONNECTED); // the accept said 0
    EXPECT_EQ(side.link_flags("l3", "pf"), BTK_MTC_LINK_RECOVERABLE);

    // Recovery starts: the recoverable link waits, the other connected one
    // goes (its handler hears only 4231), the opening one hears VERROR.
    side.channel->Lock();
    side.channel->Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
    EXPECT_EQ(side.link_flags("l1", "pf"),
              BTK_MTC_LINK_CONNECTED | BTK_MTC_LINK_RECOVERABLE | BTK_MTC_LINK_RECOVERING);
    EXPECT_EQ(side.link_flags("l2", "pf"), -1);
    EXPECT_EQ(side.link_flags("l3", "pf"), 0);
    side.channel->Unlock();
    ASSERT_TRUE(listeners[1].wait_for(2));
    ASSERT_TRUE(listeners[2].wait_for(2));
    EXPECT_EQ(listeners[1].codes, (std::vector<int64_t>{BTK_MTC_EV_ACK, BTK_MSG_EV_RECOVERY_STARTED}));
    EXPECT_EQ(listeners[2].codes, (std::vector<int64_t>{BTK_MSG_EV_RECOVERY_STARTED, BTK_MTC_EV_ERROR}));

    // Completed: only this (active) side asks again, for the recoverable link.
    side.channel->Lock();
    side.channel->Signal(BTK_MSG_EV_RECOVERY_COMPLETED, nullptr, nullptr, false);
    side.channel->Unlock();
    btkMsgEnvelopeImpl* request = side.client->answer();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetControlCode(), btkMsgControl::VRECOVER);
    EXPECT_STREQ(request->GetSenderId(), "l1");
    EXPECT_STREQ(request->GetReceiverId(), "pf");
    request->Release();

    // A re-open request for a live link is answered again (a request for
    // another link would have come first).
    for (int round = 0; round < 2; ++round) {
        btkMsgEnvelopeImpl* again = control_envelope(btkMsgControl::VRECOVER, true, side.far, mine[0]);
        side.client->send(again);
        again->Release();
        btkMsgEnvelopeImpl* answer = side.client->answer();
        ASSERT_NE(answer, nullptr) << round;
        EXPECT_EQ(answer->GetControlCode(), btkMsgControl::VRECOVER_ACK) << round;
        answer->Release();
    }
    for (btkMsgPeer* peer : mine)
        peer->Release();
}

TEST(TChannelDeathTest, BridgedOpenIsNotSupported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            dup2(2, 1);
            auto* channel = new btkMsgTChannel(nullptr, nullptr, nullptr, 1, nullptr, 0);
            (void)channel->OnProxyEvent(BTK_EV_REASON_RECORD, BTK_MTC_EV_PUSH_CONNECT, nullptr, nullptr, 0);
        },
        "Bridging of VCONNECT is not yet supported");
}

TEST_F(TChannelTest, TenThousandEnvelopesEachWayArriveInOrder)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    constexpr int COUNT = 10000;
    auto send_all = [](btkMsgTChannel* from) {
        for (int i = 1; i <= COUNT; ++i) {
            const std::string body = std::to_string(i);
            TestMemStream input(body);
            btkMsgEnvelopeImpl* envelope = nullptr;
            ASSERT_EQ(from->CreateEnvelope(&envelope, input.s, body.size()), E_OK);
            ASSERT_EQ(from->Send(envelope, false), E_OK);
            envelope->Release();
        }
    };
    auto receive_all = [](btkMsgTChannel* to, Record& record, std::vector<int>* order) {
        while (order->size() < size_t(COUNT)) {
            btkMsgEnvelopeImpl* got = nullptr;
            ASSERT_EQ(to->Receive(&got), E_OK);
            if (got == nullptr) {
                std::unique_lock<std::mutex> hold(record.lock);
                record.changed.wait_for(hold, std::chrono::milliseconds(50));
                continue;
            }
            order->push_back(int(got->GetSequence()));
            EXPECT_EQ(body_of(got), std::to_string(got->GetSequence()));
            got->Release();
        }
    };
    std::vector<int> at_a;
    std::vector<int> at_b;
    std::thread to_b([&] { send_all(pair.ca); });
    std::thread to_a([&] { send_all(pair.cb); });
    std::thread reader_a([&] { receive_all(pair.ca, pair.record_a, &at_a); });
    receive_all(pair.cb, pair.record_b, &at_b);
    to_b.join();
    to_a.join();
    reader_a.join();
    ASSERT_EQ(at_a.size(), size_t(COUNT));
    ASSERT_EQ(at_b.size(), size_t(COUNT));
    for (int i = 0; i < COUNT; ++i) {
        ASSERT_EQ(at_a[size_t(i)], i + 1);
        ASSERT_EQ(at_b[size_t(i)], i + 1);
    }
}

namespace {

// The body of sender thread's envelope i: "thread:i", then padding bytes.
std::string numbered_body(int thread, int i, size_t padding)
{
    return std::to_string(thread) + ":" + std::to_string(i) + std::string(padding, char('a' + (thread + i) % 26));
}

// Sender `thread` sends `each` numbered envelopes on b's channel.
void send_numbered(Pair* pair, int thread, int each, size_t padding)
{
    for (int i = 0; i < each; ++i) {
        const std::string body = numbered_body(thread, i, padding);
        TestMemStream input(body);
        btkMsgEnvelopeImpl* envelope = nullptr;
        ASSERT_EQ(pair->cb->CreateEnvelope(&envelope, input.s, body.size()), E_OK);
        ASSERT_EQ(pair->cb->Send(envelope, false), E_OK);
        envelope->Release();
    }
}

// Receives on a's channel what `threads` numbered senders sent: every
// envelope once, each sender's in its order, and no body of `too_long`
// bytes or more; with padding, each body whole.
void receive_numbered(Pair* pair, int threads, int each, size_t too_long = SIZE_MAX, size_t padding = 0)
{
    std::vector<int> next(size_t(threads), 0);
    int received = 0;
    while (received < threads * each) {
        int seen = 0;
        {
            std::lock_guard<std::mutex> hold(pair->record_a.lock);
            seen = pair->record_a.inputs;
        }
        btkMsgEnvelopeImpl* got = nullptr;
        ASSERT_EQ(pair->ca->Receive(&got), E_OK);
        if (got == nullptr) {
            if (!pair->record_a.wait([&] { return pair->record_a.inputs != seen; }))
                break;
            continue;
        }
        const std::string body = body_of(got);
        got->Release();
        ASSERT_LT(body.size(), too_long) << "a body that could not go out arrived";
        ++received;
        const size_t colon = body.find(':');
        ASSERT_NE(colon, std::string::npos) << body;
        const int thread = std::stoi(body.substr(0, colon));
        ASSERT_TRUE(thread >= 0 && thread < threads) << body;
        EXPECT_EQ(std::stoi(body.substr(colon + 1)), next[size_t(thread)]) << body;
        next[size_t(thread)] = std::stoi(body.substr(colon + 1)) + 1;
        if (padding != 0) {
            EXPECT_EQ(body, numbered_body(thread, next[size_t(thread)] - 1, padding));
        }
    }
    EXPECT_EQ(received, threads * each);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(next[size_t(t)], each);
}

}  // namespace

// Sends of several threads on one channel gather into shared writes: every
// envelope arrives once, and each thread's envelopes in the order it sent
// them.
TEST_F(TChannelTest, ConcurrentSendsArriveOnceAndInEachSendersOrder)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    constexpr int THREADS = 4;
    constexpr int EACH = 1500;
    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t)
        senders.emplace_back(send_numbered, &pair, t, EACH, size_t{0});
    receive_numbered(&pair, THREADS, EACH);
    for (std::thread& sender : senders)
        sender.join();
}

// The writing thread encodes what gathered with the channel's lock free, so
// senders go on meanwhile and what they send waits for its next round:
// every envelope arrives once, whole, and each sender's in the order it
// sent them, for many threads of small bodies and for bodies long enough
// that a round takes a while.
TEST_F(TChannelTest, SendsWhileABatchIsEncodedArriveOnceAndInEachSendersOrder)
{
    struct Case {
        int threads;
        int each;
        size_t padding;
    };
    const Case cases[] = {{8, 800, 0}, {6, 300, 3000}, {3, 500, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, padding " << c.padding);
        Pair pair(this);
        ASSERT_TRUE(pair.open(nullptr));
        std::vector<std::thread> senders;
        for (int t = 0; t < c.threads; ++t)
            senders.emplace_back(send_numbered, &pair, t, c.each, c.padding);
        receive_numbered(&pair, c.threads, c.each, SIZE_MAX, c.padding);
        for (std::thread& sender : senders)
            sender.join();
    }
}

namespace {

// A memory buffer that runs a step the first time a reader finds its get
// area empty.
struct SteppingBuf : btkMemoryBuf {
    std::function<void()> on_read;

protected:
    int underflow() override
    {
        if (on_read) {
            const std::function<void()> step = std::move(on_read);
            on_read = nullptr;
            step();
        }
        return btkMemoryBuf::underflow();
    }
};

// The length of a stepping body.
constexpr size_t STEPPING_BODY = 200;

// A body of STEPPING_BODY bytes written into buffer (1 KB chunks) through a
// new memory stream (one reference) and set to be read from its start, so
// that encoding it runs the buffer's step.
btkMemStream* stepping_body(SteppingBuf& buffer)
{
    if (buffer.SetChunkSize(1024, 0) == nullptr)
        return nullptr;
    auto* body = new btkMemStream();
    body->AddRef();
    body->Attach(&buffer, btkXDRSerializer::Instance());
    const std::string bytes(STEPPING_BODY, 'd');
    body->Write(bytes.data(), int(bytes.size()));
    body->Flush();
    body->Seek(0, std::ios_base::in);
    return body;
}

} // namespace

// A recovery that begins while the writing thread encodes a batch with the
// lock free drops what it encoded, as it drops what still waits: the far
// side never sees it, and the connection stays good for what is sent once
// the recovery is over.
TEST_F(TChannelTest, ARecoveryBegunWhileABatchIsEncodedDropsTheBatch)
{
    SteppingBuf buffer;
    btkMemStream* body = stepping_body(buffer);
    ASSERT_NE(body, nullptr);
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    buffer.on_read = [&] {
        pair.cb->Lock();
        pair.cb->Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
        pair.cb->Unlock();
    };
    btkMsgEnvelopeImpl* envelope = nullptr;
    ASSERT_EQ(pair.cb->CreateEnvelope(&envelope, nullptr, 0), E_OK);
    auto* message = new btkMessage();
    EXPECT_EQ(message->SetStream(body, STEPPING_BODY), E_OK);
    EXPECT_EQ(envelope->SetMessage(message), E_OK);
    message->Release();
    EXPECT_EQ(pair.cb->Send(envelope, false), E_OK);
    envelope->Release();
    ASSERT_TRUE(pair.record_b.wait([&] { return pair.record_b.recovery_started > 0; }));

    pair.cb->Lock();
    pair.cb->Signal(BTK_MSG_EV_RECOVERY_COMPLETED, nullptr, nullptr, false);
    pair.cb->Unlock();
    ASSERT_TRUE(pair.record_b.wait([&] { return pair.record_b.recovery_completed > 0; }));
    btkMsgEnvelopeImpl* passed = pair.pass(pair.cb, "after");
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(body_of(passed), "after");
    passed->Release();
    btkMsgEnvelopeImpl* none = nullptr;
    EXPECT_EQ(pair.ca->Receive(&none), E_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(pair.record_a.errors + pair.record_b.errors, 0);
    body->Detach();
    body->Release();
}

namespace {

// A connection that keeps nothing but counts: each output released counts
// as sent, or as discarded when it was taken back first.
class CountingConnection : public btkConnectionImpl {
public:
    CountingConnection() : btkConnectionImpl(1) { m_state = BTK_EVS_WAITING; }
    bool OpenHandler(btkEvBaseHandler**) override { return false; }
    btkEvBaseHandler* GetHandler() override { return nullptr; }
    void Deactivate() override {}
    void Activate() override {}
    int32_t EndImpl() override { return E_OK; }
    int32_t DoNewOutputStream(OStream** out, bool, const char*, btkString*, bool, int64_t) override
    {
        auto* stream = new Output(this);
        stream->AddRef();
        *out = stream;
        return E_OK;
    }
    int32_t DoSend(btkIStream*, int64_t, bool, const char*, btkString*) override { return E_UNSUPPORTED; }
    int32_t DoGetInputStream(IStream**, const char*, const char*) override { return E_UNSUPPORTED; }

    std::atomic<int> sent{0};
    std::atomic<int> discarded{0};
    // Run as each output goes, before its count, so that a waiter that sees
    // the count knows the hook has returned.
    std::function<void()> on_sent;

private:
    class Output : public OStream {
    public:
        explicit Output(CountingConnection* connection) : m_connection(connection)
        {
            EXPECT_NE(m_buffer.SetChunkSize(1024, 0), nullptr);
            m_out = &m_buffer;
            m_serializer = btkXDRSerializer::Instance();
            m_attached = true;
        }
        ~Output() override
        {
            m_out = nullptr;
            if (!m_discarded && m_connection->on_sent)
                m_connection->on_sent();
            ++(m_discarded ? m_connection->discarded : m_connection->sent);
        }
        bool Discard() override
        {
            m_discarded = true;
            return true;
        }

    private:
        CountingConnection* m_connection;
        btkMemoryBuf m_buffer;
        bool m_discarded = false;
    };
};

// A live transport channel over a counting connection, which a test can
// move into the states a send may meet.
struct CountingChannel : btkMsgTChannel {
    CountingChannel(CountingConnection* connection, btkMsgPeer* remote, btkMsgPeer* local)
        : btkMsgTChannel(connection, remote, local, 1, nullptr, 0)
    {
        m_state = BTK_EVS_WAITING;
    }
    // The next send follows a write that has only just ended.
    void follow_a_write() { m_last_written_ns.store(INT64_MAX); }
    void stop() { m_state = BTK_EVS_FINISHED; }
    // The envelopes queued for a write.
    size_t outgoing()
    {
        Lock();
        const size_t count = m_outgoing.size();
        Unlock();
        return count;
    }
    void lose_connection()
    {
        Lock();
        m_connection->Release();
        m_connection = nullptr;
        Unlock();
    }
};

// Sends a small envelope; Send's answer.
int32_t send_small(btkMsgChannel* channel)
{
    const std::string body = "small";
    TestMemStream input(body);
    btkMsgEnvelopeImpl* envelope = nullptr;
    int32_t code = channel->CreateEnvelope(&envelope, input.s, body.size());
    if (code == E_OK) {
        code = channel->Send(envelope, false);
        envelope->Release();
    }
    return code;
}

// An envelope from local to remote (one reference) whose body is the
// stepping body, lent to its message.
btkMsgEnvelopeImpl* stepping_envelope(btkMsgPeer* local, btkMsgPeer* remote, btkMemStream* body)
{
    auto* envelope = new btkMsgEnvelopeImpl();
    EXPECT_TRUE(envelope->SetSender(local, false));
    EXPECT_TRUE(envelope->SetReceiver(remote, false));
    auto* message = new btkMessage();
    EXPECT_EQ(message->SetStream(body, STEPPING_BODY), E_OK);
    EXPECT_EQ(envelope->SetMessage(message), E_OK);
    message->Release();
    return envelope;
}

bool wait_until(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + LIMIT;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The channel lets go of the connection (whose sink binding holds the
// channel) and goes.
void close_counting(CountingChannel* channel, CountingConnection* connection)
{
    channel->ReleaseHandler();
    (void)connection->SetEventSink(nullptr, 1, nullptr, nullptr);
    channel->Lock();
    channel->SetFinished();
    channel->Unlock();
    channel->Release();
    connection->Release();
}

// A counting channel between two new peers, its handler open and holding
// its events back until armed again; closed with its peers at the end.
struct HeldCountingChannel {
    btkMsgPeer* local = make_peer("i", "l");
    btkMsgPeer* remote = make_peer("j", "r");
    CountingConnection* connection = new CountingConnection();
    CountingChannel* channel = new CountingChannel(connection, remote, local);
    HeldCountingChannel()
    {
        EXPECT_TRUE(channel->OpenHandler(nullptr));
        channel->Deactivate();
    }
    ~HeldCountingChannel()
    {
        close_counting(channel, connection);
        local->Release();
        remote->Release();
    }
    HeldCountingChannel(const HeldCountingChannel&) = delete;
    HeldCountingChannel& operator=(const HeldCountingChannel&) = delete;
};

} // namespace

// A batch dropped because a recovery began or the connection went while it
// was encoded is answered as a send is answered at that point: 297 while
// recovering, with or without a connection, else 292. A retained envelope
// waits for the recovery to go again, so its send answers 0 then.
TEST_F(TChannelTest, ABatchDroppedWhileEncodedIsAnsweredAsTheRouteNowIs)
{
    struct Case {
        const char* name;
        bool recover;
        bool lose;
        int32_t sent;     // DoSend's answer
        int32_t retained; // SendAndRetain's
    };
    const Case cases[] = {
        {"recovery", true, false, E_NO_ROUTE, E_OK},
        {"recovery and lost connection", true, true, E_NO_ROUTE, E_OK},
        {"lost connection", false, true, E_NOT_CONNECTED, E_NOT_CONNECTED},
    };
    btkMsgPeer* local = make_peer("i", "l");
    btkMsgPeer* remote = make_peer("j", "r");
    for (const Case& c : cases) {
        for (const bool retain : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (retain ? ", retained" : ""));
            auto* connection = new CountingConnection();
            auto* channel = new CountingChannel(connection, remote, local);
            SteppingBuf buffer;
            btkMemStream* body = stepping_body(buffer);
            ASSERT_NE(body, nullptr);
            buffer.on_read = [&] {
                channel->Lock();
                if (c.recover)
                    channel->Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
                if (c.lose)
                    channel->lose_connection();
                channel->Unlock();
            };
            btkMsgEnvelopeImpl* envelope = stepping_envelope(local, remote, body);
            if (retain) {
                EXPECT_EQ(channel->SendAndRetain(envelope), c.retained);
            } else {
                channel->Lock();
                EXPECT_EQ(channel->DoSend(envelope, false, nullptr), c.sent);
                channel->Unlock();
            }
            EXPECT_EQ(connection->sent.load(), 0);
            EXPECT_EQ(connection->discarded.load(), 1);
            envelope->Release();
            close_counting(channel, connection);
            body->Detach();
            body->Release();
        }
    }
    local->Release();
    remote->Release();
}

// The write event a burst asked of the own handler goes with the handler:
// the envelopes waiting for it go out when it is released (or are dropped
// once the channel has stopped), and a handler opened again writes the next
// burst instead of waiting for that event.
TEST_F(TChannelTest, AReleasedHandlerLeavesNoSendWaitingForItsEvent)
{
    struct Case {
        const char* name;
        bool stopped;
        int sent; // outputs once the handler is released
    };
    const Case cases[] = {{"live", false, 2}, {"stopped", true, 1}};
    btkMsgPeer* local = make_peer("i", "l");
    btkMsgPeer* remote = make_peer("j", "r");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* connection = new CountingConnection();
        auto* channel = new CountingChannel(connection, remote, local);
        ASSERT_TRUE(channel->OpenHandler(nullptr));
        // The handler holds its events back: the second send's write
        // event stays queued.
        channel->Deactivate();
        ASSERT_EQ(send_small(channel), E_OK);
        EXPECT_EQ(connection->sent.load(), 1);
        channel->follow_a_write();
        ASSERT_EQ(send_small(channel), E_OK);
        EXPECT_EQ(connection->sent.load(), 1);
        if (c.stopped)
            channel->stop();
        channel->ReleaseHandler();
        EXPECT_EQ(connection->sent.load(), c.sent);
        if (!c.stopped) {
            ASSERT_TRUE(channel->OpenHandler(nullptr));
            channel->follow_a_write();
            ASSERT_EQ(send_small(channel), E_OK);
            EXPECT_TRUE(wait_until([&] { return connection->sent.load() == 3; }))
                << "the send waits for the released handler's event";
        }
        EXPECT_EQ(connection->discarded.load(), 0);
        close_counting(channel, connection);
    }
    local->Release();
    remote->Release();
}

// A send made while another thread writes the channel's queue joins that
// write: the writing thread takes it along before it stops, even when the
// send follows a write that has only just ended, so that no write event
// is asked of the handler (held back here, it would keep the envelope).
TEST_F(TChannelTest, ASendWhileAnotherThreadWritesGoesOutWithThatWrite)
{
    SteppingBuf buffer;
    const HeldCountingChannel held;
    CountingChannel* channel = held.channel;
    CountingConnection* connection = held.connection;
    btkMemStream* body = stepping_body(buffer);
    ASSERT_NE(body, nullptr);
    // Encoding the first envelope's body waits for another thread's send.
    int32_t joined = -1;
    buffer.on_read = [&] {
        std::thread other([&] {
            channel->follow_a_write();
            joined = send_small(channel);
        });
        other.join();
    };
    btkMsgEnvelopeImpl* envelope = stepping_envelope(held.local, held.remote, body);
    EXPECT_EQ(channel->Send(envelope, false), E_OK);
    envelope->Release();
    EXPECT_EQ(joined, E_OK);
    EXPECT_EQ(connection->sent.load(), 2) << "the joining send waits for a write event";
    EXPECT_EQ(connection->discarded.load(), 0);
    body->Detach();
    body->Release();
}

// A thread that writes the channel's queue while other threads keep filling
// it leaves the rest to the own handler's write event after a share of its
// own, so that its send ends however long the others go on: here each write
// has another thread send one more envelope, up to FED of them. The event
// (held back until the handler is armed again) then writes the rest.
TEST_F(TChannelTest, AWriterThatOthersKeepFeedingHandsTheRestOnAndItsSendEnds)
{
    for (const bool recovery : {false, true}) {
        SCOPED_TRACE(recovery ? "a recovery begins before the event" : "the event writes the rest");
        const HeldCountingChannel held;
        CountingChannel* channel = held.channel;
        CountingConnection* connection = held.connection;
        constexpr int FED = 2000;
        std::atomic<int> fed{0};
        std::atomic<bool> feeding{true};
        connection->on_sent = [&] {
            if (!feeding.load() || fed.load() >= FED)
                return;
            std::thread other([&] {
                if (send_small(channel) == E_OK)
                    ++fed;
            });
            other.join();
        };
        EXPECT_EQ(send_small(channel), E_OK);
        feeding = false;
        EXPECT_LT(fed.load(), FED) << "the writer's send ended only when the others stopped";
        EXPECT_LT(connection->sent.load(), 1 + fed.load()) << "nothing was left to the event";
        EXPECT_GT(channel->outgoing(), 0u);
        if (recovery) {
            // What was left goes nowhere, as what a writer meets then.
            channel->Lock();
            channel->Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
            channel->Unlock();
            EXPECT_EQ(channel->outgoing(), 0u);
            continue;
        }
        channel->Activate();
        EXPECT_TRUE(wait_until([&] { return connection->sent.load() == 1 + fed.load(); }))
            << connection->sent.load() << " of " << 1 + fed.load() << " written";
        EXPECT_EQ(connection->discarded.load(), 0);
        connection->on_sent = nullptr;
    }
}

// One thread's bursts are gathered into shared writes while envelopes sent
// alone go at once: bursts, envelopes sent singly right after a burst (some
// posted ones may still wait then) and bursts again arrive whole and in the
// order they were sent.
TEST_F(TChannelTest, BurstsAndSingleEnvelopesOfOneThreadArriveWholeAndInOrder)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    const auto body_for = [](int i) { return std::to_string(i) + ":" + std::string(size_t(i % 97), char('a' + i % 26)); };
    constexpr int BURST = 400;
    constexpr int SINGLE = 40;
    constexpr int COUNT = 2 * BURST + SINGLE;
    std::thread sender([&] {
        for (int i = 0; i < COUNT; ++i) {
            if (i >= BURST && i < BURST + SINGLE)
                std::this_thread::sleep_for(std::chrono::microseconds(i % 2 == 0 ? 200 : 5));
            const std::string body = body_for(i);
            TestMemStream input(body);
            btkMsgEnvelopeImpl* envelope = nullptr;
            ASSERT_EQ(pair.cb->CreateEnvelope(&envelope, input.s, body.size()), E_OK);
            ASSERT_EQ(pair.cb->Send(envelope, false), E_OK);
            envelope->Release();
        }
    });
    int received = 0;
    while (received < COUNT) {
        int seen = 0;
        {
            std::lock_guard<std::mutex> hold(pair.record_a.lock);
            seen = pair.record_a.inputs;
        }
        btkMsgEnvelopeImpl* got = nullptr;
        if (pair.ca->Receive(&got) != E_OK)
            break;
        if (got == nullptr) {
            if (!pair.record_a.wait([&] { return pair.record_a.inputs != seen; }))
                break;
            continue;
        }
        const std::string body = body_of(got);
        got->Release();
        if (body != body_for(received)) {
            ADD_FAILURE() << "envelope " << received << " arrived as " << body.substr(0, body.find(':'));
            break;
        }
        ++received;
    }
    sender.join();
    EXPECT_EQ(received, COUNT);
}

// A burst whose last envelopes still wait to be written when the sender
// closes the channel goes out whole before the close: the other side holds
// every envelope, in order, once both sides have finished.
TEST_F(TChannelTest, ABurstSentJustBeforeCloseArrivesWholeBeforeTheEnd)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    constexpr int COUNT = 300;
    for (int i = 0; i < COUNT; ++i) {
        const std::string body = std::to_string(i);
        TestMemStream input(body);
        btkMsgEnvelopeImpl* envelope = nullptr;
        ASSERT_EQ(pair.cb->CreateEnvelope(&envelope, input.s, body.size()), E_OK);
        ASSERT_EQ(pair.cb->Send(envelope, false), E_OK);
        envelope->Release();
    }
    EXPECT_EQ(pair.cb->Close(), E_IN_PROGRESS);
    ASSERT_TRUE(pair.record_a.wait([&] { return pair.record_a.finished > 0; }));
    ASSERT_TRUE(pair.record_b.wait([&] { return pair.record_b.finished > 0; }));
    for (int i = 0; i < COUNT; ++i) {
        btkMsgEnvelopeImpl* got = nullptr;
        ASSERT_EQ(pair.ca->Receive(&got), E_OK);
        ASSERT_NE(got, nullptr) << "envelope " << i << " is missing";
        EXPECT_EQ(body_of(got), std::to_string(i));
        got->Release();
    }
    btkMsgEnvelopeImpl* none = nullptr;
    EXPECT_EQ(pair.ca->Receive(&none), E_NOT_CONNECTED);
}

// An envelope that cannot go out (its body needs a side stream and none can
// be made) fails alone: the envelopes other threads queued behind it in the
// same write still go.
TEST_F(TChannelTest, AnEnvelopeThatCannotGoOutDoesNotTakeOthersWithIt)
{
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    btk_sock_fail_tunnel_threads(true);
    constexpr int SMALL_THREADS = 3;
    constexpr int EACH = 800;
    std::atomic<bool> done{false};
    std::thread big([&] {
        const std::string body(5000, 'b');
        while (!done.load()) {
            TestMemStream input(body);
            btkMsgEnvelopeImpl* envelope = nullptr;
            if (pair.cb->CreateEnvelope(&envelope, input.s, body.size()) != E_OK)
                break;
            (void)pair.cb->Send(envelope, false);
            envelope->Release();
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < SMALL_THREADS; ++t)
        senders.emplace_back(send_numbered, &pair, t, EACH, size_t{0});
    receive_numbered(&pair, SMALL_THREADS, EACH, 100);
    done = true;
    big.join();
    for (std::thread& sender : senders)
        sender.join();
    btk_sock_fail_tunnel_threads(false);
}

// The shutdown is the process-wide transport's, for good, and waits for
// every channel the process has open: it runs in a fresh process.
TEST_F(TChannelTest, ShutdownClosesEveryChannelAndWaitsForThem)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    Pair pair(this);
    ASSERT_TRUE(pair.open(nullptr));
    EXPECT_GE(mtp->Users(), 4); // the transport, two channels, the acceptor
    EXPECT_EQ(mtp->Shutdown(nullptr, 0), E_OK);
    EXPECT_EQ(mtp->Users(), 0);
    EXPECT_TRUE(pair.record_a.wait([&] { return pair.record_a.finished > 0; }));
    EXPECT_TRUE(pair.record_b.wait([&] { return pair.record_b.finished > 0; }));
    EXPECT_TRUE(pair.acceptor_record.wait([&] { return pair.acceptor_record.finished > 0; }));
    EXPECT_EQ(mtp->Shutdown(nullptr, 0), E_FINISHED);
}

// A recovery acceptor answers only the far side its channel talked to: an
// open request from any other peer is refused with nothing sent back, and
// the channel keeps its connection.
TEST_F(TChannelTest, RecoveryOpenFromAnotherPeerHearsNothing)
{
    btkMsgPeer* local = make_peer("i", "l");
    btkMsgPeer* remote = make_peer("j", "r");
    btkMsgPeer* stranger = make_peer("k", "s");
    auto* channel = new btkMsgTChannel(nullptr, remote, local, 1, nullptr, 0);
    ASSERT_EQ(channel->SetRecoveryPolicy(new TestPolicy(nullptr, 0, 7)), E_OK);
    btkAcceptor* listener = nullptr;
    ASSERT_EQ(net->NewAcceptor(&listener, nullptr, 1, nullptr), E_OK);
    const int32_t port = static_cast<btkSockAcceptor*>(listener)->Port();
    auto* recovery = new btkMsgTCRecoveryAcceptor(channel, listener, 7);
    listener->Release();
    Record record;
    AcceptorSink sink(&record);
    btkEvBaseHandler* handler = nullptr;
    ASSERT_TRUE(recovery->OpenHandler(&handler));
    handler->Release();
    ASSERT_TRUE(recovery->SetEventSink(&sink, 1, nullptr));
    ASSERT_EQ(recovery->Start(0, 0), E_OK);
    {
        RawClient client(port);
        client.stream.SetTimeout(btkTimeValue{5, 0}); // the acceptor's close ends the wait
        btkMsgEnvelopeImpl* open = control_envelope(btkMsgControl::VCONNECT, true, stranger, local);
        client.send(open);
        open->Release();
        btkMsgEnvelopeImpl* answer = client.answer();
        EXPECT_EQ(answer, nullptr) << "answered with control code " << int(answer->GetControlCode());
        if (answer != nullptr)
            answer->Release();
    }
    EXPECT_FALSE(recovery->Accepted());
    EXPECT_EQ(channel->Connection(), nullptr);
    (void)recovery->Close();
    EXPECT_TRUE(record.wait([&] { return record.finished > 0; }));
    recovery->Release();
    channel->Lock();
    channel->SetFinished();
    channel->Unlock();
    channel->Release();
    for (btkMsgPeer* peer : {local, remote, stranger})
        peer->Release();
}

namespace {

// The frame of a data envelope from one peer to another with the body.
std::string data_frame(btkMsgPeer* from, btkMsgPeer* to, const std::string& body)
{
    auto* envelope = new btkMsgEnvelopeImpl();
    EXPECT_TRUE(envelope->SetSender(from, false));
    EXPECT_TRUE(envelope->SetReceiver(to, false));
    if (!body.empty()) {
        TestMemStream input(body);
        auto* message = new btkMessage();
        EXPECT_EQ(message->Load(input.s, body.size()), E_OK);
        EXPECT_EQ(envelope->SetMessage(message), E_OK);
        message->Release();
    }
    TestMemStream frame;
    EXPECT_EQ(envelope->WriteTo(frame.s), E_OK);
    envelope->Release();
    return frame.bytes();
}

// The bytes onto the raw side's socket in one write.
void send_bytes(RawClient* client, const std::string& bytes)
{
    client->stream.Write(bytes.data(), int(bytes.size()));
    client->stream.Flush();
    EXPECT_EQ(client->stream.StateOf(), 0);
}

// The bodies of the envelopes queued on the channel, oldest first.
std::vector<std::string> take_bodies(btkMsgTChannel* channel)
{
    std::vector<std::string> bodies;
    for (;;) {
        btkMsgEnvelopeImpl* got = nullptr;
        const int32_t code = channel->Receive(&got);
        if (got == nullptr)
            return bodies; // the channel's status once the queue is empty
        EXPECT_EQ(code, E_OK);
        bodies.push_back(body_of(got));
        got->Release();
    }
}

// The frames of a burst, with control frames between them, and frames cut
// short, sent to a channel whose sink has the thread mode: each envelope is
// announced once, whole and in order.
void frames_arrive_whole_in_order(TChannelTest* test, int32_t sink_mode)
{
    RawFarSide side(test);
    ASSERT_TRUE(side.open(sink_mode));
    const auto body_for = [](int i) { return std::to_string(i) + ":" + std::string(size_t(i * 37 % 300), char('a' + i % 26)); };
    constexpr int BURST = 150;
    std::string burst;
    for (int i = 0; i < BURST; ++i) {
        burst += data_frame(side.far, side.local, body_for(i));
        if (i % 40 == 7) {
            // An accept for no link: dropped, between the envelopes.
            btkMsgEnvelopeImpl* stray = control_envelope(btkMsgControl::VACK, false, side.far, side.local);
            TestMemStream frame;
            EXPECT_EQ(stray->WriteTo(frame.s), E_OK);
            stray->Release();
            burst += frame.bytes();
        }
    }
    send_bytes(side.client.get(), burst);
    Record& record = side.channel_record;
    ASSERT_TRUE(record.wait([&] { return record.inputs >= BURST; }));
    std::vector<std::string> bodies = take_bodies(side.channel);
    ASSERT_EQ(bodies.size(), size_t(BURST));
    for (int i = 0; i < BURST; ++i)
        ASSERT_EQ(bodies[size_t(i)], body_for(i)) << "envelope " << i;

    // A whole frame, then the start of the next one: the first is handed on
    // while the second has not arrived whole.
    const std::string lone = data_frame(side.far, side.local, "lone");
    const std::string next = data_frame(side.far, side.local, "next" + std::string(200, 'n'));
    int before = BURST;
    for (size_t cut : {size_t(2), size_t(4), size_t(60), next.size() - 1}) {
        send_bytes(side.client.get(), lone + next.substr(0, cut));
        ASSERT_TRUE(record.wait([&] { return record.inputs >= before + 1; })) << "cut after " << cut;
        EXPECT_EQ(take_bodies(side.channel), std::vector<std::string>{"lone"}) << "cut after " << cut;
        send_bytes(side.client.get(), next.substr(cut));
        ASSERT_TRUE(record.wait([&] { return record.inputs >= before + 2; })) << "cut after " << cut;
        EXPECT_EQ(take_bodies(side.channel), std::vector<std::string>{"next" + std::string(200, 'n')});
        before += 2;
    }
    {
        std::lock_guard<std::mutex> hold(record.lock);
        EXPECT_EQ(record.inputs, BURST + 8);
        EXPECT_EQ(record.errors, 0);
    }
}

// A sink that takes the envelope each notice announces and keeps its body.
struct TakingSink : btkMsgChannel::EventSink {
    Record* r;
    std::vector<std::string> bodies; // under r's lock
    explicit TakingSink(Record* record) : r(record) {}
    void OnInputPending(btkMsgChannel* channel, int64_t) override
    {
        btkMsgEnvelopeImpl* got = nullptr;
        (void)channel->Receive(&got);
        const std::string body = got != nullptr ? body_of(got) : "(none)";
        if (got != nullptr)
            got->Release();
        r->bump([&] {
            bodies.push_back(body);
            ++r->inputs;
        });
    }
};

} // namespace

// Frames that arrive together are read in one go: each envelope arrives
// whole, once and in order, with one input notice each (control frames
// between them act as they would alone); an envelope whose frame is whole
// is handed on while the frame after it is still arriving; a lone frame
// needs no second. Alike for a sink the pool serves, told on the thread
// that read the frames, and for one on a thread of its own, told through
// its handler.
TEST_F(TChannelTest, FramesArrivingTogetherArriveWholeInOrderAndNoneWaitsForALaterOne)
{
    for (const int32_t sink_mode : {1, 2}) {
        SCOPED_TRACE("sink thread mode " + std::to_string(sink_mode));
        frames_arrive_whole_in_order(this, sink_mode);
    }
}

// A sink that takes the envelope each notice announces, as a reader that
// keeps no queue of its own does, gets every envelope of a burst in order.
TEST_F(TChannelTest, ASinkTakingOneEnvelopePerNoticeGetsABurstInOrder)
{
    for (const int32_t sink_mode : {1, 2}) {
        SCOPED_TRACE("sink thread mode " + std::to_string(sink_mode));
        RawFarSide side(this);
        ASSERT_TRUE(side.open(sink_mode));
        TakingSink taking(&side.channel_record);
        ASSERT_TRUE(side.channel->SetEventSink(&taking, sink_mode, nullptr));
        constexpr int BURST = 120;
        std::string burst;
        for (int i = 0; i < BURST; ++i)
            burst += data_frame(side.far, side.local, "t" + std::to_string(i));
        send_bytes(side.client.get(), burst);
        Record& record = side.channel_record;
        ASSERT_TRUE(record.wait([&] { return record.inputs >= BURST; }));
        std::lock_guard<std::mutex> hold(record.lock);
        ASSERT_EQ(taking.bodies.size(), size_t(BURST));
        for (int i = 0; i < BURST; ++i)
            ASSERT_EQ(taking.bodies[size_t(i)], "t" + std::to_string(i));
        // The closing connection finishes the channel: the first sink hears it.
        ASSERT_TRUE(side.channel->SetEventSink(&side.channel_sink, sink_mode, nullptr));
    }
}

// A sink change made on another thread while an input notice runs on the
// reading thread returns only once that notice has returned, so that the
// sink it replaces may go at once.
TEST_F(TChannelTest, ASinkChangeWaitsForTheInputNoticeRunning)
{
    RawFarSide side(this);
    ASSERT_TRUE(side.open(1));
    struct HoldingSink : btkMsgChannel::EventSink {
        SinkRecord state;
        bool entered = false;
        bool changing = false;
        bool changed = false;
        bool changed_while_running = false;
        void OnInputPending(btkMsgChannel*, int64_t) override
        {
            std::unique_lock<std::mutex> hold(state.lock);
            entered = true;
            state.changed.notify_all();
            (void)state.changed.wait_for(hold, SINK_WAIT_LIMIT, [&] { return changing; });
            // Long enough for a change that does not wait to be seen done.
            (void)state.changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return changed; });
            changed_while_running = changed;
        }
    } holding;
    ASSERT_TRUE(side.channel->SetEventSink(&holding, 1, nullptr));
    send_bytes(side.client.get(), data_frame(side.far, side.local, "held"));
    ASSERT_TRUE(holding.state.wait([&] { return holding.entered; }));
    std::thread changer([&] {
        holding.state.bump([&] { holding.changing = true; });
        EXPECT_TRUE(side.channel->SetEventSink(&side.channel_sink, 1, nullptr));
        holding.state.bump([&] { holding.changed = true; });
    });
    changer.join();
    std::lock_guard<std::mutex> hold(holding.state.lock);
    EXPECT_FALSE(holding.changed_while_running);
}
// A malformed frame behind whole ones: the envelopes before it arrive, then
// the channel fails, as when each frame came alone.
TEST_F(TChannelTest, AMalformedFrameAfterABurstFailsTheChannelAfterTheBurstArrived)
{
    RawFarSide side(this);
    ASSERT_TRUE(side.open());
    std::string bytes;
    for (int i = 0; i < 5; ++i)
        bytes += data_frame(side.far, side.local, "b" + std::to_string(i));
    // A frame whose length ends inside its own header.
    bytes += be32(10) + std::string(10, '\0');
    send_bytes(side.client.get(), bytes);
    Record& record = side.channel_record;
    ASSERT_TRUE(record.wait([&] { return record.errors > 0; }));
    {
        std::lock_guard<std::mutex> hold(record.lock);
        EXPECT_EQ(record.inputs, 5);
    }
    EXPECT_EQ(take_bodies(side.channel), (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4"}));
}

namespace {

// A sink told on the reading thread that looks at the channel in its first
// input notice: how many envelopes are queued, and, when asked to, closes
// the channel then.
struct FirstNoticeSink : ChannelSink {
    int32_t queued_at_first = -1; // under r's lock
    bool close_at_first = false;
    int take_at_first = 0;                   // envelopes the first notice takes before a close
    std::vector<std::string> taken_at_first; // their bodies
    explicit FirstNoticeSink(Record* record) : ChannelSink(record) {}
    void OnInputPending(btkMsgChannel* channel, int64_t data) override
    {
        bool first = false;
        r->bump([&] { first = r->inputs == 0; });
        if (first) {
            const int32_t queued = static_cast<btkMsgTChannel*>(channel)->QueuedEnvelopes();
            r->bump([&] { queued_at_first = queued; });
            for (int i = 0; i < take_at_first; ++i) {
                btkMsgEnvelopeImpl* got = nullptr;
                if (channel->Receive(&got) != E_OK || got == nullptr)
                    break;
                taken_at_first.push_back(body_of(got));
                got->Release();
            }
            if (close_at_first)
                (void)channel->Close();
        }
        ChannelSink::OnInputPending(channel, data);
    }
};

std::string small_burst(RawFarSide* side, int count)
{
    std::string burst;
    for (int i = 0; i < count; ++i)
        burst += data_frame(side->far, side->local, "s" + std::to_string(i));
    return burst;
}

} // namespace

// The envelopes of frames read together join the channel's queue at once:
// a receiver finds all of them there while the first is being announced,
// and each is still announced once, in order.
TEST_F(TChannelTest, EnvelopesReadTogetherAreQueuedTogetherAndEachAnnouncedOnce)
{
    RawFarSide side(this);
    ASSERT_TRUE(side.open(1));
    FirstNoticeSink first(&side.channel_record);
    ASSERT_TRUE(side.channel->SetEventSink(&first, 1, nullptr));
    constexpr int BURST = 6; // small frames: one read takes them all
    send_bytes(side.client.get(), small_burst(&side, BURST));
    Record& record = side.channel_record;
    ASSERT_TRUE(record.wait([&] { return record.inputs >= BURST; }));
    {
        std::lock_guard<std::mutex> hold(record.lock);
        EXPECT_EQ(first.queued_at_first, BURST);
        EXPECT_EQ(record.inputs, BURST);
    }
    EXPECT_EQ(take_bodies(side.channel), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5"}));
    // The closing connection finishes the channel: the first sink hears it.
    ASSERT_TRUE(side.channel->SetEventSink(&side.channel_sink, 1, nullptr));
}

// A sink that closes the channel in the first notice of a burst ends its
// input there: the envelopes read with that one and not yet announced are
// taken back and dropped, as those read after the close would be, and
// nothing more is announced. What the sink took before the close (some
// of the envelopes not yet announced among them) stays taken, once.
TEST_F(TChannelTest, ASinkClosingTheChannelInABurstsFirstNoticeDropsTheRest)
{
    struct Case {
        int take;
        std::vector<std::string> taken;
        std::vector<std::string> left;
    };
    for (const Case& c : {Case{0, {}, {"s0"}}, Case{2, {"s0", "s1"}, {}}}) {
        SCOPED_TRACE(c.take);
        RawFarSide side(this);
        ASSERT_TRUE(side.open(1));
        FirstNoticeSink first(&side.channel_record);
        first.close_at_first = true;
        first.take_at_first = c.take;
        ASSERT_TRUE(side.channel->SetEventSink(&first, 1, nullptr));
        send_bytes(side.client.get(), small_burst(&side, 6));
        // The far side answers the channel's close; the channel reads that
        // after the burst, and finishes.
        btkMsgEnvelopeImpl* close = side.client->answer();
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->GetControlCode(), btkMsgControl::VCLOSE);
        close->Release();
        btkMsgEnvelopeImpl* reply = control_envelope(btkMsgControl::VCLOSE, false, side.far, side.local);
        side.client->send(reply);
        reply->Release();
        Record& record = side.channel_record;
        ASSERT_TRUE(record.wait([&] { return record.finished > 0; }));
        {
            std::lock_guard<std::mutex> hold(record.lock);
            EXPECT_EQ(record.inputs, 1);
        }
        EXPECT_EQ(first.taken_at_first, c.taken);
        EXPECT_EQ(take_bodies(side.channel), c.left);
    }
}
