// Virtual channels between two transports: this test program runs again as
// a child process whose transport serves an acceptor, announced to the
// parent over a loopback transport channel; the parent opens a virtual
// channel to it through the announcement's proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ev_harness.h"
#include "tests/support/mem_stream.h"
#include "tests/support/spawn_child.h"
#include "tests/zarevud/asyncore/srcmsgtpimpl/channel_record.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcconn/btksocktransport.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgvchannel.h"
#include "zarevud/baselib/srcnet/btksocket.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

constexpr int COUNT = 10000;
constexpr const char* PORT_VARIABLE = "ZV_MTP_CHILD_PORT";

// One side's harness, transport and peers.
struct Side {
    TestPool pool{4};
    btkEvBusImpl bus;
    EventContextScope scope{nullptr, &pool, &bus};
    btkMsgTransportImpl* mtp = btk_msg_transport_init();
    btkSockTransport* net = btk_sock_transport_init();

    btkMsgPeer* peer(const char* id, const char* instance)
    {
        btkMsgPeer* made = nullptr;
        EXPECT_EQ(mtp->NewPeer(&made, id, instance, "dev"), E_OK);
        return made;
    }
};

void send_all(btkMsgChannel* from)
{
    for (int i = 1; i <= COUNT; ++i) {
        const std::string body = std::to_string(i);
        TestMemStream input(body);
        btkMsgEnvelopeImpl* envelope = nullptr;
        ASSERT_EQ(from->CreateEnvelope(&envelope, input.s, body.size()), E_OK);
        ASSERT_EQ(from->Send(envelope, false), E_OK);
        envelope->Release();
    }
}

// Takes COUNT envelopes: each carries its own sequence number as its body,
// and they come in order.
void receive_all(btkMsgChannel* to, Record& record)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int expected = 1; expected <= COUNT;) {
        btkMsgEnvelopeImpl* got = nullptr;
        ASSERT_EQ(to->Receive(&got), E_OK);
        if (got == nullptr) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "stalled at " << expected;
            std::unique_lock<std::mutex> hold(record.lock);
            record.changed.wait_for(hold, std::chrono::milliseconds(100));
            continue;
        }
        ASSERT_EQ(got->GetSequence(), uint64_t(expected));
        TestMemStream body;
        ASSERT_NE(got->Message(), nullptr);
        ASSERT_EQ(got->Message()->WriteTo(body.s), E_OK);
        ASSERT_EQ(body.bytes(), std::to_string(expected));
        got->Release();
        ++expected;
    }
}

} // namespace

// The child: a transport-channel acceptor on the given port and a local
// virtual-channel acceptor "acc", announced on the channel it accepts.
TEST(VChannelRemoteChild, ServesAnAcceptorOverATransportChannel)
{
    const char* port_text = std::getenv(PORT_VARIABLE);
    if (port_text == nullptr)
        GTEST_SKIP() << "run by VChannelRemote.TenThousandEnvelopesEachWayBetweenTwoTransports";
    Side side;
    btkMsgPeer* local = side.peer("server", "childinst");
    btkMsgPeer* target = side.peer("acc", "childinst");
    btkAcceptor* listener = nullptr;
    ASSERT_EQ(side.net->NewAcceptor(&listener, (std::string(":") + port_text).c_str(), 1, nullptr), E_OK);
    Record channel_record, vc_record, record;
    AcceptorSink channel_sink(&channel_record);
    AcceptorSink vc_sink(&vc_record);
    ChannelSink sink(&record);
    btkChannelAcceptor* channels = nullptr;
    ASSERT_EQ(side.mtp->NewAcceptor(&channels, listener, local, 1, nullptr, 0), E_OK);
    listener->Release();
    ASSERT_TRUE(channels->SetEventSink(&channel_sink, 1, nullptr));
    ASSERT_EQ(channels->Start(0, 0), E_OK);
    btkChannelAcceptor* acceptor = nullptr;
    ASSERT_EQ(side.mtp->NewAcceptor(&acceptor, nullptr, target, 1, nullptr, 1), E_OK);
    ASSERT_TRUE(acceptor->SetEventSink(&vc_sink, 1, nullptr));
    ASSERT_EQ(acceptor->Start(0, 0), E_OK);

    ASSERT_TRUE(channel_record.wait([&] { return channel_record.pending > 0; }));
    btkMsgChannel* tunnel = nullptr;
    ASSERT_EQ(channels->TakeChannel(&tunnel, nullptr), E_OK);
    ASSERT_EQ(tunnel->MakeDefaultRoute(), E_OK); // announces "acc"

    ASSERT_TRUE(vc_record.wait([&] { return vc_record.pending > 0; }));
    btkMsgChannel* channel = nullptr;
    ASSERT_EQ(acceptor->TakeChannel(&channel, nullptr), E_OK);
    ASSERT_TRUE(channel->SetEventSink(&sink, 1, nullptr));
    std::thread sender([&] { send_all(channel); });
    receive_all(channel, record);
    sender.join();
    // The parent closes when it has all it wanted.
    EXPECT_TRUE(record.wait([&] { return record.finished > 0; }));
    {
        std::lock_guard<std::mutex> hold(record.lock);
        EXPECT_EQ(record.errors, 0);
    }
    // Closing the tunnel tells the parent its close went through.
    (void)tunnel->Close();
    (void)acceptor->Close();
    (void)channels->Close();
    EXPECT_TRUE(vc_record.wait([&] { return vc_record.finished > 0; }));
    EXPECT_TRUE(channel_record.wait([&] { return channel_record.finished > 0; }));
    for (btkRefCountable* object : std::initializer_list<btkRefCountable*>{channel, tunnel, acceptor, channels,
                                                                          local, target})
        object->Release();
}

TEST(VChannelRemote, TenThousandEnvelopesEachWayBetweenTwoTransports)
{
    int32_t port = 0;
    {
        btkServerSocket probe; // a free port for the child
        ASSERT_TRUE(probe.Listen(0, "127.0.0.1"));
        port = probe.Port();
    }
    std::vector<std::string> environment = spawn_child::environment_without({PORT_VARIABLE});
    environment.push_back(std::string(PORT_VARIABLE) + "=" + std::to_string(port));
    spawn_child::Run child;
    std::thread runner([&] { child = spawn_child::run(environment, "VChannelRemoteChild.*"); });

    {
        Side side;
        btkMsgPeer* local = side.peer("client", "parentinst");
        btkMsgPeer* mine = side.peer("con", "parentinst");
        btkMsgPeer* far = side.peer("acc", "childinst");
        Record channel_record, connector_record, record, tunnel_record;
        ConnectorSink channel_sink(&channel_record);
        ConnectorSink connector_sink(&connector_record);
        ChannelSink sink(&record);
        ChannelSink tunnel_sink(&tunnel_record);

        // The child listens once it is up, which a loaded machine may take
        // a while to get to.
        btkChannelConnector* dialer = nullptr;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto connected = [&] {
            std::lock_guard<std::mutex> hold(channel_record.lock);
            return channel_record.connected > 0;
        };
        while (!connected() && std::chrono::steady_clock::now() < give_up) {
            if (dialer != nullptr) {
                dialer->Release();
                dialer = nullptr;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            btkConnector* socket_connector = nullptr;
            ASSERT_EQ(side.net->NewConnector(&socket_connector, ("x:" + std::to_string(port)).c_str(), 1, nullptr),
                      E_OK);
            ASSERT_EQ(side.mtp->NewConnector(&dialer, socket_connector, nullptr, local, 1, nullptr, 0), E_OK);
            socket_connector->Release();
            ASSERT_TRUE(dialer->SetEventSink(&channel_sink, 1, nullptr));
            ASSERT_EQ(dialer->Start(0, 0), E_OK);
            channel_record.wait([&] { return channel_record.connected > 0 || channel_record.errors > 0; });
            std::lock_guard<std::mutex> hold(channel_record.lock);
            channel_record.errors = 0;
        }
        ASSERT_TRUE(connected());
        btkMsgChannel* tunnel = nullptr;
        ASSERT_EQ(dialer->TakeChannel(&tunnel, nullptr), E_OK);
        ASSERT_TRUE(tunnel->SetEventSink(&tunnel_sink, 1, nullptr));

        // The child's announcement makes a proxy of its acceptor here.
        for (int i = 0; i < 200 && !side.mtp->FindAcceptor(nullptr, "acc"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(side.mtp->FindAcceptor(nullptr, "acc"));

        btkChannelConnector* connector = nullptr;
        ASSERT_EQ(side.mtp->NewConnector(&connector, nullptr, far, mine, 1, nullptr, 1), E_OK);
        ASSERT_TRUE(connector->SetEventSink(&connector_sink, 1, nullptr));
        ASSERT_EQ(connector->Start(0, 0), E_OK);
        ASSERT_TRUE(connector_record.wait([&] { return connector_record.connected > 0; }));
        btkMsgChannel* channel = nullptr;
        ASSERT_EQ(connector->TakeChannel(&channel, nullptr), E_OK);
        ASSERT_TRUE(channel->SetEventSink(&sink, 1, nullptr));
        EXPECT_STREQ(channel->GetRemotePeer()->GetPeerId(), "acc");

        std::thread sender([&] { send_all(channel); });
        receive_all(channel, record);
        sender.join();
        (void)channel->Close();
        EXPECT_TRUE(record.wait([&] { return record.finished > 0; }));
        // A virtual channel is through with its close once the close is
        // queued on the tunnel, and a tunnel that is ending sends no other
        // channel's close: closing the tunnel here could keep the child from
        // ever hearing of it. The child closes the tunnel once its channel has
        // finished, and this side's tunnel finishes with that handshake.
        EXPECT_TRUE(tunnel_record.wait([&] { return tunnel_record.finished > 0; }));
        {
            std::lock_guard<std::mutex> hold(tunnel_record.lock);
            EXPECT_EQ(tunnel_record.errors, 0);
        }
        // Both connectors finish once connected; their sinks outlive that.
        EXPECT_TRUE(channel_record.wait([&] { return channel_record.finished > 0; }));
        EXPECT_TRUE(connector_record.wait([&] { return connector_record.finished > 0; }));
        for (btkRefCountable* object : std::initializer_list<btkRefCountable*>{channel, tunnel, connector, dialer,
                                                                              local, mine, far})
            object->Release();
    }
    runner.join();
    spawn_child::expect_passed(child);
}
