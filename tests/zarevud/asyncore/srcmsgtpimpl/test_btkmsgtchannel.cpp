#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"

#include <gtest/gtest.h>

#include <atomic>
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

// Counters the sinks bump, with a wait for a condition on them.
struct Record {
    std::mutex lock;
    std::condition_variable changed;
    int pending = 0;
    int connected = 0;
    int errors = 0;
    int expired = 0;
    int finished = 0;
    int ending = 0;
    int inputs = 0;
    int recovery_started = 0;
    int recovery_completed = 0;

    void bump(int& counter)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++counter;
        changed.notify_all();
    }
    bool wait(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, LIMIT, done);
    }
};

struct AcceptorSink : btkChannelAcceptor::EventSink {
    Record* r;
    explicit AcceptorSink(Record* record) : r(record) {}
    void OnChannelPending(btkChannelAcceptor*, int64_t) override { r->bump(r->pending); }
    void OnError(btkChannelAcceptor*, int64_t) override { r->bump(r->errors); }
    void OnFinished(btkChannelAcceptor*, int64_t) override { r->bump(r->finished); }
};

struct ConnectorSink : btkChannelConnector::EventSink {
    Record* r;
    explicit ConnectorSink(Record* record) : r(record) {}
    void OnConnected(btkChannelConnector*, int64_t) override { r->bump(r->connected); }
    void OnError(btkChannelConnector*, int64_t) override { r->bump(r->errors); }
    void OnExpired(btkChannelConnector*, int64_t) override { r->bump(r->expired); }
    void OnFinished(btkChannelConnector*, int64_t) override { r->bump(r->finished); }
};

struct ChannelSink : btkMsgChannel::EventSink {
    Record* r;
    explicit ChannelSink(Record* record) : r(record) {}
    void OnInputPending(btkMsgChannel*, int64_t) override { r->bump(r->inputs); }
    void OnEnding(btkMsgChannel*, int64_t) override { r->bump(r->ending); }
    void OnError(btkMsgChannel*, int64_t) override { r->bump(r->errors); }
    void OnFinished(btkMsgChannel*, int64_t) override { r->bump(r->finished); }
    void OnRecoveryStarted(btkMsgChannel*, int64_t) override { r->bump(r->recovery_started); }
    void OnRecoveryCompleted(btkMsgChannel*, int64_t) override { r->bump(r->recovery_completed); }
};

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

    void SetUp() override
    {
        scope = std::make_unique<EventContextScope>(nullptr, &pool, &bus);
        mtp = btk_msg_transport_init();
        net = btk_sock_transport_init();
    }
    void TearDown() override { scope.reset(); }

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
        if (connector != nullptr)
            connector->Release();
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
    for (const Case& c : {Case{4096, false}, Case{4097, true}, Case{300000, true}}) {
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
    Record record;
    AcceptorSink sink(&record);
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
        btkMsgChannel* channel = nullptr;
        ASSERT_EQ(acceptor->TakeChannel(&channel, nullptr), E_OK);
        EXPECT_STREQ(channel->GetRemotePeer()->GetPeerId(), "pb");
        (void)channel->Close();
        channel->Release();
    }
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
    ASSERT_EQ(plat_shutdown(socket_connection->Socket()->Handle(), 2), 0);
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
