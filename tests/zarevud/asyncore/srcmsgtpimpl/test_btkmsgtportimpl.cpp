/*
 * Exercises the message transport through real objects, from peer identities and addresses to
 * shutdown. TransportTest gives each test a scratch adapter tree and registry, then installs an
 * event pool and bus, without which shutdown fails and no event reaches a handler. TestAcceptor
 * and TestRoute are handed to the transport and record what it calls on them, while Listener
 * collects the events it posts, so a test acts on the transport and then checks these records.
 * Objects are reference counted, and a test releases what it made or was given. Cases that depend
 * on values read once per process go through spawn_child first.
 */
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/ev_harness.h"
#include "tests/support/mem_stream.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/spawn_child.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcmsg/btkdeviceid.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"
#include "zarevud/baselib/srcsys/btkregistry.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

// Bounds every wait in these tests, so an event that fails to arrive ends as a failed check
// instead of a hang.
constexpr auto PORT_LIMIT = std::chrono::seconds(10);

// Events that reached a test handler: code and, for envelopes, their
// control code and peers.
struct Heard {
    int64_t code;
    // Stays -1 for events whose data is not read as an envelope.
    int32_t control;
    std::string sender;
    std::string receiver;
    // Kept as an address to compare with; it is not followed after the handler has returned.
    void* data;
};

// Owns an armed handler and stores each event it gets. The lock guards heard between the
// delivering thread and the test's own thread.
struct Listener {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Heard> heard;
    btkEvHandler* handler = nullptr;

    // The object's address travels with the handler and comes back in on_event as the integer
    // argument, so a Listener must stay at one place while its handler is armed.
    Listener()
    {
        EXPECT_TRUE(btkEv::NewHandler(&handler, on_event, this, nullptr, 0, 1));
        EXPECT_TRUE(btkEv::Arm(handler, nullptr, false));
    }
    ~Listener()
    {
        // Stopping comes first because on_event uses the mutex and the vector through a raw
        // pointer, and both are destroyed once this body ends.
        btkEv::Stop(handler, true);
        handler->Release();
    }
    static bool on_event(btkEvHandler*, int32_t, int64_t code, void* data, void*, int64_t argument)
    {
        auto* self = reinterpret_cast<Listener*>(argument);
        Heard entry{code, -1, "", "", data};
        // Only the refusal event is known here to carry an envelope. Others bring different data,
        // such as the address of a handler slot with BTK_MTP_EV_LINK_READY, so the cast must stay
        // behind this check. The ids are copied into strings because no reference to the envelope
        // is kept.
        if (code == BTK_MTP_EV_RECOVER_NACK && data != nullptr) {
            auto* envelope = static_cast<btkMsgEnvelopeImpl*>(data);
            entry.control = envelope->GetControlCode();
            entry.sender = envelope->GetSenderId();
            entry.receiver = envelope->GetReceiverId();
        }
        std::lock_guard<std::mutex> hold(self->lock);
        self->heard.push_back(entry);
        self->changed.notify_all();
        return true;
    }
    // Returns false if fewer than count events came within PORT_LIMIT. The predicate looks at the
    // stored total, so events that arrived before the call count too.
    bool wait_for(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, PORT_LIMIT, [&] { return heard.size() >= count; });
    }
    // Hands out a copy, so a caller can index it without holding the lock while further events
    // come in.
    std::vector<Heard> snapshot()
    {
        std::lock_guard<std::mutex> hold(lock);
        return heard;
    }
};

// An acceptor in the transport's registry that takes every re-open request.
class TestAcceptor : public btkMsgTransportAcceptor {
public:
    // Takes its own reference to the peer, so the test may release the peer before or after the
    // acceptor.
    explicit TestAcceptor(btkMsgPeer* peer, bool recoverable = true) : m_peer(peer), m_recoverable(recoverable)
    {
        m_peer->AddRef();
    }
    ~TestAcceptor() override { m_peer->Release(); }
    // Notes the requester's id and whether the request was relayed: a relayed request from "ra" is
    // stored as "ra relayed". The result is whatever answer holds, and the handler slot is left
    // untouched.
    int32_t AcceptRecovery(btkMsgEnvelopeImpl* request, btkEvHandler*, btkEvHandler**, bool relayed) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        accepted.push_back(std::string(request->GetSenderId()) + (relayed ? " relayed" : ""));
        return answer;
    }
    int32_t AcceptChannel(btkMsgEnvelopeImpl*, btkEvHandler*, btkEvHandler**, bool) override { return E_ERROR; }
    // The transport passes this on: the route test expects it as the control argument of the
    // VACCEPT announcement.
    bool IsRecoverable() override { return m_recoverable; }
    // Lends the pointer without adding a reference, so it is good only as long as the acceptor
    // lives.
    btkMsgPeer* AcceptorPeer() override { return m_peer; }

    std::vector<std::string> accepted;
    int32_t answer = E_OK;

private:
    std::mutex m_lock;
    btkMsgPeer* m_peer;
    bool m_recoverable;
};

// A route that keeps what it was asked to send.
class TestRoute : public btkMsgTransportRoute {
public:
    ~TestRoute() override
    {
        for (btkMsgEnvelopeImpl* envelope : sent)
            envelope->Release();
    }
    // The added reference keeps the envelope readable after the transport has finished with it;
    // the destructor gives it back.
    int32_t SendAndRetain(btkMsgEnvelopeImpl* envelope) override
    {
        envelope->AddRef();
        sent.push_back(envelope);
        return E_OK;
    }
    std::vector<btkMsgEnvelopeImpl*> sent;
};

// Builds the request a requester sends to re-open its link: sender is the requester, receiver the
// acceptor's peer. The caller owns the returned reference.
btkMsgEnvelopeImpl* recover_request(btkMsgPeer* sender, btkMsgPeer* receiver)
{
    auto* request = new btkMsgEnvelopeImpl(btkMsgControl::VRECOVER, true);
    EXPECT_TRUE(request->SetSender(sender, false));
    EXPECT_TRUE(request->SetReceiver(receiver, false));
    return request;
}

// A described adapter tree (one wired PCI adapter, or none) and a registry
// of the test's own, with the event harness's pool and bus.
struct TransportTest : ::testing::Test {
    ScratchDir scratch;
    std::string net = scratch / "net";
    btkEvBusImpl bus;
    TestPool pool{2};
    // Refers to pool and bus, so it is declared after them and would be destroyed before them.
    std::unique_ptr<EventContextScope> scope;

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_EQ(mkdir(net.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((scratch / "registry").c_str(), 0700), 0);
        // The registry directory is set before the modules start and before any test opens a
        // registry, which keeps the test away from the user's own settings.
        setenv("KVX_REGISTRY_DIR", (scratch / "registry").c_str(), 1);
        ASSERT_EQ(btkUuid_ModuleStart(), E_OK);
        scope = std::make_unique<EventContextScope>(nullptr, &pool, &bus);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the event context goes before the UUID module ends.
        scope.reset();
        btkUuid_ModuleEnd();
    }
    // Lays out eth0 the way Linux sysfs describes a network device. Tests call it when the
    // transport must be able to work out a device id from net.
    void adapter()
    {
        const std::string dir = net + "/eth0";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        write(dir + "/addr_len", "6\n");
        write(dir + "/address", "aa:bb:cc:dd:ee:ff\n");
        write(dir + "/type", "1\n");
        ASSERT_EQ(mkdir((dir + "/device").c_str(), 0700), 0);
        // The link's target does not exist in the scratch tree. Only the link's own text, ending
        // in "pci", can tell the bus.
        ASSERT_EQ(symlink("../../../bus/pci", (dir + "/device/subsystem").c_str()), 0);
    }
    static void write(const std::string& path, const std::string& text)
    {
        // A failed ASSERT leaves just this helper, not the test that called adapter(), though the
        // test is still marked as failed.
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
    // Null instance and device texts make the transport fill in its own identity, so this needs a
    // working device id. The caller releases the peer.
    btkMsgPeer* peer(btkMsgTransportImpl* transport, const char* id)
    {
        btkMsgPeer* made = nullptr;
        EXPECT_EQ(transport->NewPeer(&made, id, nullptr, nullptr), E_OK);
        return made;
    }
};

// Accepts exactly 32 lower-case hex digits; upper-case digits or dashes fail.
bool is_hex32(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(TransportTest, NewPeerCarriesTheIdentityAndAFreshPeerId)
{
    // A true result means the body has been dealt with in another process, so it must not run
    // again here.
    if (spawn_child::ran_in_fresh_process())
        return;
    adapter();
    auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
    // Read straight from the same adapter tree, to give an expected value that does not come from
    // the transport.
    char device[BTK_DEVICE_ID_TEXT];
    ASSERT_TRUE(btkDeviceId_Get(device, net.c_str()));
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        btkMsgPeer* made = nullptr;
        ASSERT_EQ(transport->NewPeer(&made, "", "", ""), E_OK);
        const std::string address = made->Address().Text();
        ASSERT_EQ(address.substr(0, 6), "mtp://");
        EXPECT_EQ(address.substr(6, 32), device);
        EXPECT_EQ(address[38], '/');
        EXPECT_TRUE(is_hex32(address.substr(39, 32))) << address;
        EXPECT_EQ(address[71], '/');
        EXPECT_TRUE(is_hex32(address.substr(72))) << address;
        ids.push_back(made->GetPeerId());
        EXPECT_EQ(made->GetTransport(), nullptr); // not the published transport
        EXPECT_EQ(transport->NewPeer(&made, nullptr, nullptr, nullptr), E_INVALID_ARG); // already holds one
        made->Release();
    }
    // Both peers came from one transport, so the peer id must be made per peer and not per
    // transport.
    EXPECT_NE(ids[0], ids[1]);
    // The binary form must turn back into the same compact text that appears in the addresses.
    uint8_t uuid[BTK_UUID_SIZE];
    ASSERT_EQ(transport->GetDeviceUuid(uuid), E_OK);
    char text[BTK_DEVICE_ID_TEXT];
    ASSERT_EQ(btkUuid_ToText(text, sizeof text, nullptr, uuid, BTK_UUID_FORM_COMPACT, 0), E_OK);
    EXPECT_STREQ(text, device);
    EXPECT_EQ(transport->GetDeviceUuid(nullptr), E_INVALID_ARG);

    // Given texts are used as they are.
    btkMsgPeer* given = nullptr;
    ASSERT_EQ(transport->NewPeer(&given, "p", "i", "d"), E_OK);
    // The arguments go peer, instance, device, while the address lists them the other way round:
    // "p", "i", "d" becomes d/i/p.
    EXPECT_STREQ(given->Address().Text(), "mtp://d/i/p");
    given->Release();
    transport->Release();
}

TEST_F(TransportTest, WithoutADeviceIdTheIdentityFailsForGood)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    btkUserRegistry registry;
    btkRegistryKey orvo;
    ASSERT_TRUE(registry.OpenRootDefault(BTK_REG_READ_WRITE));
    ASSERT_TRUE(orvo.Create(registry.RootKey(), "Software\\KVX\\Orvo"));
    // The stored id is one digit short of the 32 that a device id has, and this test adds no
    // adapter to the tree.
    ASSERT_TRUE(orvo.SetString("DeviceID", btkString("0123456789abcdef0123456789abcde"))); // 31 digits
    auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
    // The second round must fail just like the first, so a failed attempt may not leave a partly
    // made identity that later calls accept.
    for (int i = 0; i < 2; ++i) {
        btkMsgPeer* made = nullptr;
        EXPECT_EQ(transport->NewPeer(&made, "", "", ""), E_INIT_FAILED);
        EXPECT_EQ(made, nullptr);
        uint8_t uuid[BTK_UUID_SIZE];
        EXPECT_EQ(transport->GetInstanceUuid(uuid), E_INIT_FAILED);
    }
    // Texts given in full need no identity.
    btkMsgPeer* given = nullptr;
    EXPECT_EQ(transport->NewPeer(&given, "p", "i", "d"), E_OK);
    given->Release();
    transport->Release();
}

TEST_F(TransportTest, StartTakesAFullInstanceFieldOnly)
{
    adapter();
    auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
    const char* instance = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* address_instance;
        bool taken;
    };
    // The lengths are 5, 33 and 32. The 33-character text starts with the valid one, so cutting it
    // short would show up as wrongly taken. The valid text comes last because the transport is
    // shared and an instance taken earlier would spoil the rows after it.
    for (const Case& c : {Case{"short", false}, Case{"0123456789abcdef0123456789abcdef0", false},
                          Case{instance, true}}) {
        btkMsgPeer* given = nullptr;
        ASSERT_EQ(transport->NewPeer(&given, "p", c.address_instance, "d"), E_OK);
        // Start reports E_OK even when it ignores the instance field, so the outcome has to be
        // read from the next peer made.
        EXPECT_EQ(transport->Start(given), E_OK);
        given->Release();
        btkMsgPeer* made = peer(transport, nullptr);
        // Token 2 is the instance: "mtp:" is 0 and the device is 1, as the empty piece between the
        // two slashes is not counted.
        EXPECT_EQ(made->Address().GetToken("/", 2, 0).EqualsText(instance), c.taken) << c.address_instance;
        made->Release();
    }
    uint8_t uuid[BTK_UUID_SIZE];
    uint8_t want[BTK_UUID_SIZE];
    ASSERT_EQ(transport->GetInstanceUuid(uuid), E_OK);
    ASSERT_EQ(btkUuid_FromText(want, instance, BTK_UUID_TERMINATED, nullptr, BTK_UUID_FORM_COMPACT), E_OK);
    EXPECT_EQ(btkUuid_Equal(uuid, want), 1);
    transport->Release();
}

TEST_F(TransportTest, NewEnvelopeAndArgumentChecks)
{
    auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
    TestMemStream body("0123456789");
    btkMsgEnvelopeImpl* envelope = nullptr;
    // The stream holds ten bytes, but the size passed in decides: the body is 4.
    ASSERT_EQ(transport->NewEnvelope(&envelope, body.s, 4), E_OK);
    EXPECT_EQ(envelope->GetBodySize(), 4);
    // The slot still holds the envelope from above, and a filled slot is refused so that its
    // reference is not overwritten.
    EXPECT_EQ(transport->NewEnvelope(&envelope, nullptr, 0), E_INVALID_ARG);
    envelope->Release();
    envelope = nullptr;
    // Without a stream the size of 7 is no error; the envelope simply has no message.
    ASSERT_EQ(transport->NewEnvelope(&envelope, nullptr, 7), E_OK);
    EXPECT_EQ(envelope->Message(), nullptr);
    envelope->Release();
    envelope = nullptr;
    // A stream already at its end is refused, and the slot stays null, so there is nothing to
    // release.
    body.s->SetState(BTK_STREAM_EOF);
    EXPECT_EQ(transport->NewEnvelope(&envelope, body.s, 4), E_BAD_STREAM_STATE);
    EXPECT_EQ(envelope, nullptr);

    // Selector 0 needs an empty handler slot; every maker needs a local peer.
    btkMsgPeer* local = new btkMsgPeer();
    btkChannelAcceptor* acceptor = nullptr;
    btkChannelConnector* connector = nullptr;
    btkEvBaseHandler* handler = nullptr;
    // Each call breaks a rule in turn. The acceptor calls lack the handler slot, the local peer
    // and the result slot; the connector calls lack the handler slot and then one of the two
    // peers.
    EXPECT_EQ(transport->NewAcceptor(&acceptor, nullptr, local, 0, nullptr, 0), E_INVALID_ARG);
    EXPECT_EQ(transport->NewAcceptor(&acceptor, nullptr, nullptr, 1, &handler, 0), E_INVALID_ARG);
    EXPECT_EQ(transport->NewAcceptor(nullptr, nullptr, local, 1, nullptr, 0), E_INVALID_ARG);
    EXPECT_EQ(transport->NewConnector(&connector, nullptr, local, local, 0, nullptr, 0), E_INVALID_ARG);
    EXPECT_EQ(transport->NewConnector(&connector, nullptr, local, nullptr, 1, nullptr, 0), E_INVALID_ARG);
    local->Release();
    transport->Release();
}

TEST(TransportDeathTest, AddRouteIsNotImplemented)
{
    // In this style the child starts the test program anew instead of going on from a bare fork,
    // which matters in a program that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_DEATH matches only what the child writes to stderr, so the statement first points
    // stdout there to catch the message on either stream.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            btkMsgTransportImpl transport;
            (void)transport.AddRoute(nullptr, "peer");
        },
        "Not implemented");
}

TEST_F(TransportTest, RegistriesAnnounceAcceptorsOnTheDefaultRoute)
{
    adapter();
    auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
    btkMsgPeer* first_peer = peer(transport, "a1");
    btkMsgPeer* second_peer = peer(transport, "a2");
    auto* first = new TestAcceptor(first_peer, true);
    auto* second = new TestAcceptor(second_peer, false);
    // No route exists yet, so this registration can be announced only once SetDefaultRoute runs.
    ASSERT_TRUE(transport->RegisterAcceptor(first, "a1"));

    // The default route hears of the acceptors registered before it and after.
    auto* route = new TestRoute();
    ASSERT_TRUE(transport->SetDefaultRoute(route));
    ASSERT_TRUE(transport->RegisterAcceptor(second, "a2"));
    // One envelope comes from SetDefaultRoute for "a1" and one from RegisterAcceptor for "a2", in
    // that order.
    ASSERT_EQ(route->sent.size(), 2u);
    const struct {
        const char* sender;
        bool argument;
    } want[] = {{"a1", true}, {"a2", false}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(route->sent[i]->GetControlCode(), btkMsgControl::VACCEPT);
        EXPECT_STREQ(route->sent[i]->GetSenderId(), want[i].sender);
        EXPECT_EQ(route->sent[i]->ControlArgument(), want[i].argument);
    }

    btkMsgTransportRoute* found = nullptr;
    // No route was added for this peer, so the search falls back to the default one and returns it
    // with a reference to release.
    ASSERT_TRUE(transport->FindRoute(&found, first_peer));
    EXPECT_EQ(found, route);
    found->Release();
    // The default route is not an entry under a peer id, so there is nothing to remove for "a1"
    // even though FindRoute succeeds for it.
    EXPECT_FALSE(transport->RemoveRoute("a1"));

    btkMsgTransportAcceptor* got = nullptr;
    ASSERT_TRUE(transport->FindAcceptor(&got, "a1"));
    EXPECT_EQ(got, first);
    got->Release();
    EXPECT_FALSE(transport->FindAcceptor(nullptr, "zz"));
    got = nullptr;
    // With a slot, the registry's reference moves to the caller; with null, as for "a2" below, the
    // acceptor is only taken out.
    ASSERT_TRUE(transport->RemoveAcceptor(&got, "a1"));
    EXPECT_EQ(got, first); // the registry's reference
    got->Release();
    EXPECT_FALSE(transport->RemoveAcceptor(nullptr, "a1"));
    EXPECT_TRUE(transport->RemoveAcceptor(nullptr, "a2"));

    // Null clears the default route, after which a peer without a route of its own finds none.
    ASSERT_TRUE(transport->SetDefaultRoute(nullptr));
    EXPECT_FALSE(transport->FindRoute(&found, first_peer));
    first->Release();
    second->Release();
    route->Release();
    first_peer->Release();
    second_peer->Release();
    transport->Release();
}

TEST_F(TransportTest, ReopenRequestsWaitForTheirAcceptorWithinTheWindow)
{
    adapter();
    // Must leave time for "acc" to register before the window ends, yet end well within PORT_LIMIT
    // so the refusal of "other" can be awaited.
    constexpr int32_t WINDOW = 400;
    auto* transport = new btkMsgTransportImpl(WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
    btkMsgPeer* acceptor_peer = peer(transport, "acc");
    btkMsgPeer* other_peer = peer(transport, "other");
    btkMsgPeer* requester_a = peer(transport, "ra");
    btkMsgPeer* requester_b = peer(transport, "rb");
    btkMsgEnvelopeImpl* request_a = recover_request(requester_a, acceptor_peer);
    btkMsgEnvelopeImpl* request_b = recover_request(requester_b, other_peer);
    Listener listener_a;
    Listener listener_b;
    btkEvHandler* field_a = nullptr;
    btkEvHandler* field_b = nullptr;

    // Before Start there is no window.
    EXPECT_EQ(transport->AddPendingRecovery("acc", request_a, listener_a.handler, &field_a), E_SUBSYS_IS_NOT_AVAILABLE);
    ASSERT_EQ(transport->Start(nullptr), E_OK);
    // E_NOT_FOUND is the normal result here: no acceptor is registered yet, and the request is
    // kept waiting until one is or the window closes.
    EXPECT_EQ(transport->AddPendingRecovery("acc", request_a, listener_a.handler, &field_a), E_NOT_FOUND);
    EXPECT_EQ(transport->AddPendingRecovery("other", request_b, listener_b.handler, &field_b), E_NOT_FOUND);

    // The acceptor registers: its waiting request is accepted and linked.
    auto* acceptor = new TestAcceptor(acceptor_peer);
    ASSERT_TRUE(transport->RegisterAcceptor(acceptor, "acc"));
    ASSERT_TRUE(listener_a.wait_for(1));
    // A request taken from the waiting list reaches the acceptor with the relayed flag set.
    EXPECT_EQ(acceptor->accepted, (std::vector<std::string>{"ra relayed"}));
    EXPECT_EQ(listener_a.snapshot()[0].code, BTK_MTP_EV_LINK_READY);
    // The event carries the address of the slot given to AddPendingRecovery, so that slot must
    // outlive the wait.
    EXPECT_EQ(listener_a.snapshot()[0].data, &field_a);
    // A registered acceptor answers at once.
    EXPECT_EQ(transport->AddPendingRecovery("acc", request_a, listener_a.handler, &field_a), E_OK);

    // The other one is refused when the window ends.
    ASSERT_TRUE(listener_b.wait_for(1));
    // The refusal travels back, so the ends are swapped: the request went from "rb" to "other",
    // the refusal goes from "other" to "rb".
    const Heard refusal = listener_b.snapshot()[0];
    EXPECT_EQ(refusal.code, BTK_MTP_EV_RECOVER_NACK);
    EXPECT_EQ(refusal.control, btkMsgControl::VRECOVER_NACK);
    EXPECT_EQ(refusal.sender, "other");
    EXPECT_EQ(refusal.receiver, "rb");
    EXPECT_FALSE(transport->RecoveryWindowOpen());
    // Once the window has closed, adding and removing give the same error as before Start.
    EXPECT_EQ(transport->AddPendingRecovery("later", request_b, listener_b.handler, &field_b),
              E_SUBSYS_IS_NOT_AVAILABLE);
    EXPECT_EQ(transport->RemovePendingRecovery("rb", "other"), E_SUBSYS_IS_NOT_AVAILABLE);

    EXPECT_TRUE(transport->RemoveAcceptor(nullptr, "acc"));
    acceptor->Release();
    for (btkRefCountable* object : std::initializer_list<btkRefCountable*>{request_a, request_b, acceptor_peer,
                                                                          other_peer, requester_a, requester_b})
        object->Release();
    transport->Release();
}

TEST_F(TransportTest, RemovedRequestIsNotRefusedLater)
{
    adapter();
    auto* transport = new btkMsgTransportImpl(200, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
    btkMsgPeer* sender = peer(transport, "s");
    btkMsgPeer* receiver = peer(transport, "r");
    btkMsgEnvelopeImpl* request = recover_request(sender, receiver);
    Listener listener;
    ASSERT_EQ(transport->Start(nullptr), E_OK);
    EXPECT_EQ(transport->AddPendingRecovery("r", request, listener.handler, nullptr), E_NOT_FOUND);
    // Named by sender and then receiver, whereas AddPendingRecovery takes the receiver's id first.
    EXPECT_EQ(transport->RemovePendingRecovery("s", "r"), E_OK);
    // A removed request produces no event to wait for, so the test polls until the window has
    // closed. The check after the loop tells a closed window from a spent time limit.
    const auto until = std::chrono::steady_clock::now() + PORT_LIMIT;
    while (transport->RecoveryWindowOpen() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(transport->RecoveryWindowOpen());
    // Meaningful only after the window has closed, since that is when waiting requests are
    // refused.
    EXPECT_TRUE(listener.snapshot().empty());
    request->Release();
    sender->Release();
    receiver->Release();
    transport->Release();
}

TEST_F(TransportTest, ShutdownWaitsForTheLastUser)
{
    // Nobody uses the transport: done at once, and only once.
    {
        auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
        EXPECT_EQ(transport->Shutdown(nullptr, 0), E_OK);
        EXPECT_EQ(transport->Shutdown(nullptr, 0), E_FINISHED);
        transport->Release();
    }
    // One user that leaves while the shutdown waits.
    {
        auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
        // Joins before the thread starts, so Shutdown cannot find a count of zero and return
        // without waiting.
        transport->UserJoined();
        std::thread leaver([&] {
            // Leaving only after the shutdown has begun makes sure that Shutdown is ended by
            // UserLeft and not by an idle transport.
            while (!transport->ShuttingDown())
                std::this_thread::yield();
            transport->UserLeft();
        });
        EXPECT_EQ(transport->Shutdown(nullptr, 0), E_OK);
        leaver.join();
        EXPECT_EQ(transport->Users(), 0);
        transport->Release();
    }
    // One user that stays: the wait ends.
    {
        // The second argument limits the shutdown wait. It is small here because the test has to
        // sit through all of it.
        auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, 100, net.c_str());
        transport->UserJoined();
        EXPECT_EQ(transport->Shutdown(nullptr, 0), E_TIMEDOUT);
        transport->UserLeft();
        transport->Release();
    }
    // With a completion handler: told when the last user goes.
    {
        auto* transport = new btkMsgTransportImpl(BTK_MTP_RECOVERY_WINDOW, BTK_MTP_SHUTDOWN_WAIT, net.c_str());
        Listener listener;
        transport->UserJoined();
        // With a handler the call returns E_OK at once, although a user remains. The number passed
        // along comes back as the event's code.
        EXPECT_EQ(transport->Shutdown(listener.handler, 5150), E_OK);
        EXPECT_TRUE(listener.snapshot().empty());
        transport->UserLeft();
        ASSERT_TRUE(listener.wait_for(1));
        EXPECT_EQ(listener.snapshot()[0].code, 5150);
        transport->Release();
    }
}

TEST(TransportNoBus, ShutdownNeedsTheBus)
{
    // This test does not use the fixture, so no event context is installed. The failed call must
    // also leave the transport not shutting down.
    btkMsgTransportImpl* transport = new btkMsgTransportImpl();
    EXPECT_EQ(transport->Shutdown(nullptr, 0), E_ERROR);
    EXPECT_FALSE(transport->ShuttingDown());
    transport->Release();
}

TEST(TransportGlobal, OneTransportIsPublished)
{
    btkMsgTransportImpl* transport = btk_msg_transport_init();
    EXPECT_EQ(btk_msg_transport_init(), transport);
    EXPECT_EQ(btk_msg_transport(), transport);
    btkMsgPeer peer;
    // A peer made on its own reports the published transport, which is why peers made by the
    // unpublished ones in the tests above report null.
    EXPECT_EQ(peer.GetTransport(), transport);
    EXPECT_STREQ(transport->GetScheme(), "mtp");
}

// The threshold is read once per process: one case per test.
TEST(TransportJumboSize, UnsetIs4096)
{
    // A fresh process is needed because a value read earlier in this one would stay in force
    // whatever the environment says now.
    if (spawn_child::ran_in_fresh_process())
        return;
    unsetenv("BTK_MTP_JUMBO_MSG_SIZE");
    EXPECT_EQ(btk_mtp_jumbo_size(), 4096);
}

TEST(TransportJumboSize, LeadingDigitsCount)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    // Reading stops at the first character that is not a digit, so "8192kb" gives 8192 and the
    // suffix does not scale it.
    setenv("BTK_MTP_JUMBO_MSG_SIZE", "8192kb", 1);
    EXPECT_EQ(btk_mtp_jumbo_size(), 8192);
    setenv("BTK_MTP_JUMBO_MSG_SIZE", "1", 1);
    EXPECT_EQ(btk_mtp_jumbo_size(), 8192); // read once
}

TEST(TransportJumboSize, NoDigitsIsZero)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    // The minus sign comes before any digit, so the number is empty and gives 0, neither -5 nor
    // the 4096 used when the variable is unset.
    setenv("BTK_MTP_JUMBO_MSG_SIZE", "-5", 1);
    EXPECT_EQ(btk_mtp_jumbo_size(), 0);
}

} // namespace
