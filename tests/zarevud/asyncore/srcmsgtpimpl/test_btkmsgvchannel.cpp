/*
 * Tests virtual message channels whose two ends live in one transport: an acceptor serves peer a,
 * and a connector reaches it from peer b. The fixture's open() carries the handshake through to
 * two taken channels, pass() moves one envelope across and reads it back, and TearDown ends
 * whatever the test left behind. Events are counted in the Record objects, so the code waits on
 * those counters before it takes a channel or reads an envelope. The last two tests leave open()
 * out and look at refusals.
 */
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgvchannel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/ev_harness.h"
#include "tests/support/mem_stream.h"
#include "tests/zarevud/asyncore/srcmsgtpimpl/channel_record.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

struct VChannelTest : ::testing::Test {
    // The sinks outlive the pool, whose workers may still be dispatching.
    Record acceptor_record, connector_record, record_a, record_b;
    // Each sink keeps a pointer to its record. Members are destroyed in reverse order, so the
    // records stand first and go last.
    AcceptorSink acceptor_sink{&acceptor_record};
    ConnectorSink connector_sink{&connector_record};
    ChannelSink sink_a{&record_a};
    ChannelSink sink_b{&record_b};
    TestPool pool{4};
    btkEvBusImpl bus;
    // Ended by hand as TearDown's last step, after the channels, acceptor, connector and peers
    // have been released.
    std::unique_ptr<EventContextScope> scope;
    btkMsgTransportImpl* mtp = nullptr;
    btkMsgPeer* a = nullptr; // the acceptor's peer
    btkMsgPeer* b = nullptr; // the connector's peer
    btkChannelAcceptor* acceptor = nullptr;
    btkChannelConnector* connector = nullptr;
    // Both stay null in a test that doesn't call open(), and TearDown skips null pointers.
    btkMsgVChannel* ca = nullptr;
    btkMsgVChannel* cb = nullptr;

    void SetUp() override
    {
        scope = std::make_unique<EventContextScope>(nullptr, &pool, &bus);
        mtp = btk_msg_transport_init();
        ASSERT_EQ(mtp->NewPeer(&a, "acc", "inst", "dev"), E_OK);
        ASSERT_EQ(mtp->NewPeer(&b, "con", "inst", "dev"), E_OK);
    }
    void TearDown() override
    {
        // This also runs for a channel the test has closed or whose far end closed it. The result
        // of Close is dropped, and the wait passes at once because finished is already above 0.
        for (btkMsgVChannel* channel : {ca, cb})
            if (channel != nullptr) {
                (void)channel->Close();
                Record& record = channel == ca ? record_a : record_b;
                EXPECT_TRUE(record.wait([&] { return record.finished > 0; }));
                channel->Release();
            }
        if (acceptor != nullptr) {
            (void)acceptor->Close();
            // OpenRequestsNeedASender gives its acceptor no sink, so finished would stay at 0
            // there and the wait could not succeed.
            if (acceptor_record.pending > 0) {
                EXPECT_TRUE(acceptor_record.wait([&] { return acceptor_record.finished > 0; }));
            }
            acceptor->Release();
        }
        if (connector != nullptr)
            connector->Release();
        a->Release();
        b->Release();
        scope.reset();
    }
    // An acceptor for a and a connector from b, with their channels taken.
    void open(int32_t acceptor_mode, int32_t connector_mode)
    {
        // The null second argument asks for a virtual-channel acceptor; one that accepts transport
        // channels is given a socket acceptor there. The last argument says whether this side
        // offers recovery.
        ASSERT_EQ(mtp->NewAcceptor(&acceptor, nullptr, a, 1, nullptr, acceptor_mode), E_OK);
        ASSERT_TRUE(acceptor->SetEventSink(&acceptor_sink, 1, nullptr));
        ASSERT_EQ(acceptor->Start(0, 0), E_OK);
        // The target peer comes first, then the connector's own. The acceptor must exist by the
        // time the connector starts, or Start answers E_NO_ROUTE.
        ASSERT_EQ(mtp->NewConnector(&connector, nullptr, a, b, 1, nullptr, connector_mode), E_OK);
        ASSERT_TRUE(connector->SetEventSink(&connector_sink, 1, nullptr));
        ASSERT_EQ(connector->SetConnectData("cd", 2), E_OK);
        ASSERT_EQ(connector->Start(0, 0), E_OK);
        ASSERT_TRUE(acceptor_record.wait([&] { return acceptor_record.pending > 0; }));
        ASSERT_TRUE(connector_record.wait([&] { return connector_record.connected > 0; }));
        btkMsgChannel* taken_a = nullptr;
        btkMsgChannel* taken_b = nullptr;
        ASSERT_EQ(acceptor->TakeChannel(&taken_a, nullptr), E_OK);
        ASSERT_EQ(connector->TakeChannel(&taken_b, nullptr), E_OK);
        // The cast doubles as a check, since a channel of another kind would give null. It adds no
        // reference: TearDown releases the one that came from TakeChannel.
        ca = dynamic_cast<btkMsgVChannel*>(taken_a);
        cb = dynamic_cast<btkMsgVChannel*>(taken_b);
        ASSERT_NE(ca, nullptr);
        ASSERT_NE(cb, nullptr);
        ASSERT_TRUE(ca->SetEventSink(&sink_a, 1, nullptr));
        ASSERT_TRUE(cb->SetEventSink(&sink_b, 1, nullptr));
    }
    // Sends the body from one channel and receives it on the other.
    std::string pass(btkMsgVChannel* from, const std::string& body)
    {
        btkMsgVChannel* to = from == ca ? cb : ca;
        Record& record = from == ca ? record_b : record_a;
        // Read before the send, so that an event arriving before the wait begins still counts:
        // with before at 2, the wait ends as soon as inputs is 3.
        int before = 0;
        {
            std::lock_guard<std::mutex> hold(record.lock);
            before = record.inputs;
        }
        TestMemStream input(body);
        btkMsgEnvelopeImpl* envelope = nullptr;
        EXPECT_EQ(from->CreateEnvelope(&envelope, input.s, body.size()), E_OK);
        EXPECT_EQ(from->Send(envelope, false), E_OK);
        envelope->Release();
        if (!record.wait([&] { return record.inputs > before; }))
            return "(nothing)";
        btkMsgEnvelopeImpl* got = nullptr;
        EXPECT_EQ(to->Receive(&got), E_OK);
        // Receive can answer E_OK without an envelope. The two bracketed texts match no body sent
        // here, so the caller's comparison fails and shows which step came up empty.
        if (got == nullptr)
            return "(none)";
        TestMemStream out;
        EXPECT_EQ(got->Message()->WriteTo(out.s), E_OK);
        EXPECT_STREQ(got->GetSenderId(), from->GetLocalPeer()->GetPeerId());
        got->Release();
        return out.bytes();
    }
};

TEST_F(VChannelTest, TwoPeersInOneProcessExchangeEnvelopes)
{
    open(1, 1);
    // Each end's tunnel is the other end's own handler.
    EXPECT_EQ(ca->Tunnel(), cb->GetHandler());
    EXPECT_EQ(cb->Tunnel(), ca->GetHandler());
    EXPECT_STREQ(ca->GetRemotePeer()->GetPeerId(), "con");
    EXPECT_STREQ(cb->GetRemotePeer()->GetPeerId(), "acc");
    int32_t size = 0;
    ASSERT_NE(ca->GetConnectData(&size), nullptr);
    EXPECT_EQ(size, 2);
    // Connect data travels one way: the two bytes set on the connector are seen at the acceptor's
    // end, while the connector's own channel has none.
    EXPECT_EQ(cb->GetConnectData(&size), nullptr);
    EXPECT_TRUE(ca->Recoverable());
    EXPECT_TRUE(cb->Recoverable());
    EXPECT_EQ(pass(cb, "to the acceptor"), "to the acceptor");
    EXPECT_EQ(pass(ca, "to the connector"), "to the connector");
    EXPECT_STREQ(ca->TypeName(), "MsgVChannel");
    EXPECT_STREQ(acceptor->TypeName(), "MsgVCAcceptor");
    EXPECT_STREQ(connector->TypeName(), "MsgVCConnector");
    EXPECT_EQ(ca->SetRecoveryPolicy(nullptr), E_UNSUPPORTED);
}

TEST_F(VChannelTest, RecoverableOnlyWhenBothSidesSayso)
{
    open(0, 1); // the acceptor is not recoverable: its VACK says 0
    EXPECT_FALSE(ca->Recoverable());
    EXPECT_FALSE(cb->Recoverable());
}

TEST_F(VChannelTest, CloseAnswersAtOnceAndEndsTheFarEnd)
{
    open(1, 1);
    EXPECT_EQ(cb->Close(), E_OK);
    EXPECT_TRUE(record_b.wait([&] { return record_b.finished > 0; }));
    // Nobody has called Close on ca; it finishes because cb closed. Neither end counts this as an
    // error.
    EXPECT_TRUE(record_a.wait([&] { return record_a.finished > 0; }));
    EXPECT_EQ(record_a.errors + record_b.errors, 0);
    btkMsgEnvelopeImpl* none = nullptr;
    // An ended channel answers with an error, which sets it apart from a live one that merely has
    // nothing to deliver.
    EXPECT_EQ(ca->Receive(&none), E_NOT_CONNECTED);
}

TEST_F(VChannelTest, OpenRequestsNeedASender)
{
    ASSERT_EQ(mtp->NewAcceptor(&acceptor, nullptr, a, 1, nullptr, 1), E_OK);
    auto* vc = dynamic_cast<btkVCAcceptor*>(acceptor);
    ASSERT_NE(vc, nullptr);
    // Built directly instead of through a channel's CreateEnvelope, so it names no sender. Both
    // accept calls must refuse it and leave handler null.
    auto* anonymous = new btkMsgEnvelopeImpl(btkMsgControl::VCONNECT, true);
    btkEvHandler* handler = nullptr;
    EXPECT_EQ(vc->AcceptChannel(anonymous, nullptr, &handler, false), E_INVALID_DATA);
    EXPECT_EQ(vc->AcceptRecovery(anonymous, nullptr, &handler, false), E_INVALID_DATA);
    EXPECT_EQ(handler, nullptr);
    anonymous->Release();
    // The registry knows the acceptor under its peer's id until it ends.
    EXPECT_TRUE(mtp->FindAcceptor(nullptr, "acc"));
    ASSERT_EQ(acceptor->Start(0, 0), E_OK);
    (void)acceptor->Close();
    // No wait stands between Close and this check, so the entry has to be gone when Close returns.
    EXPECT_FALSE(mtp->FindAcceptor(nullptr, "acc"));
}

TEST_F(VChannelTest, ConnectorWithoutAcceptorOrRouteHasNoRoute)
{
    ASSERT_EQ(mtp->NewConnector(&connector, nullptr, a, b, 1, nullptr, 1), E_OK);
    // The failure comes back from Start itself, so the connector needs no sink to hear of it.
    EXPECT_EQ(connector->Start(0, 0), E_NO_ROUTE);
}

} // namespace
