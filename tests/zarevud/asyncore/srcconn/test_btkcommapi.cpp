/*
 * Exercises the transport registry, the module's counted start, the state rules of connections and
 * acceptors, and the delivery of connection events to sinks. Fakes stand in for real transports
 * and links, so the code under test is the shared base logic, and the fakes' fixed answers make
 * its choices visible. Tests that register transports in the process-wide registry, or that look
 * at the module's start count, run in a fresh process. The sink tests post input from one thread
 * while a dispatcher's thread delivers it, and count notices and context references to find any
 * lost, doubled or kept. Those in which a change could block forever run in a child under an
 * alarm.
 */
#include "zarevud/asyncore/srcconn/btkcommapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/ev_harness.h"
#include "tests/support/spawn_child.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestDispatcher;

namespace {

// A transport that records what it was asked; its endpoints keep the address.
class FakeEndpoint : public btkCommEndpoint {
public:
    // The locator is stored exactly as given, so a test can read back through Locator() which text
    // the registry passed to NewEndpoint.
    explicit FakeEndpoint(const char* address) { m_locator = address; }
    int32_t AddressText(btkString& out) override
    {
        out = m_locator;
        return E_OK;
    }
    int32_t Write(btkOStream*) override { return E_OK; }
    btkCommEndpoint* Clone() override { return new FakeEndpoint(m_locator.Text()); }
};

class FakeTransport : public btkCommTransport {
public:
    int32_t MakeAcceptor(btkAcceptor**, const char*, int32_t) override { return E_ERROR; }
    int32_t MakeConnector(btkConnector**, const char*, int32_t) override { return E_ERROR; }
    int32_t Shutdown(btkEvHandler*, int64_t) override { return E_OK; }
    int32_t AddressOf(btkString& out, const char* locator) override
    {
        out = btkString::Format("addr<%s>", locator);
        return E_OK;
    }
    int32_t LocatorOf(btkString& out, const char* address) override
    {
        out = address;
        return E_OK;
    }
    int32_t NewAcceptor(btkAcceptor**, const char*, int32_t, btkEvBaseHandler**) override { return E_ERROR; }
    int32_t NewConnector(btkConnector**, const char*, int32_t, btkEvBaseHandler**) override { return E_ERROR; }
    int32_t NewEndpoint(btkCommEndpoint** out, const char* address) override
    {
        *out = new FakeEndpoint(address);
        return E_OK;
    }
};

// A connection that does nothing but exist.
class FakeConnection : public btkConnectionImpl {
public:
    explicit FakeConnection(int id) : btkConnectionImpl(1), id(id) {}
    // Refusing to open a handler is what makes GetConnection fail with E_NO_MEMORY in the
    // pending-connections test, while TakePending still hands the connection out.
    bool OpenHandler(btkEvBaseHandler**) override { return false; }
    btkEvBaseHandler* GetHandler() override { return nullptr; }
    void Deactivate() override {}
    void Activate() override {}
    int32_t EndImpl() override { return E_OK; }
    int32_t DoNewOutputStream(OStream**, bool, const char*, btkString*, bool, int64_t) override { return E_OK; }
    int32_t DoSend(btkIStream*, int64_t, bool, const char*, btkString*) override { return E_OK; }
    int32_t DoGetInputStream(IStream**, const char*, const char*) override { return E_OK; }
    // Writes the state directly, so a test can check the answer for any state, even an unknown one
    // such as 0x80, without playing the events that lead to it.
    void SetWord(int32_t word) { m_state = word; }
    int id;
};

class FakeAcceptor : public btkAcceptorImpl {
public:
    FakeAcceptor() : btkAcceptorImpl(1) {}
    bool OpenHandler(btkEvBaseHandler**) override { return false; }
    btkEvBaseHandler* GetHandler() override { return nullptr; }
    void Deactivate() override {}
    void Activate() override { ++activations; }
    int32_t EndImpl() override { return E_OK; }
    bool HandleSignal(int64_t id, void* data, void* unused) override
    {
        return btkCLInstantiatorImpl::HandleSignal(id, data, unused);
    }
    // Start takes its outcome from here, so a test can make one start fail and the next succeed on
    // the same object.
    int32_t StartStep(int64_t, int32_t) override { return start_result; }
    void SetWord(int32_t word) { m_state = word; }
    int32_t start_result = E_OK;
    int activations = 0;
};

} // namespace

TEST(BtkCommRegistry, RegistrationRefusesBadArguments)
{
    FakeTransport transport;
    struct Case {
        const char* name;
        int32_t mask;
        int32_t level;
    };
    // Each row spoils one argument and keeps the others valid: a null, one-character or empty
    // name, a mask of 16 or -1, a level of 4, and a name with bytes above 0x7F. Since every call
    // must be refused, nothing is left registered and the test can share its process.
    const Case cases[] = {
        {nullptr, 2, 1}, {"n", 2, 1}, {"", 2, 1}, {"ok", 16, 1}, {"ok", -1, 1}, {"ok", 2, 4}, {"\xC3\xA9", 2, 1},
    };
    for (const Case& c : cases) {
        // A value no registration is expected to give; finding it unchanged shows that a refused
        // call does not touch the output.
        int32_t id = -7;
        EXPECT_EQ(btk_register_comm_transport(&id, &transport, c.name, c.mask, c.level, 0), E_INVALID_ARG)
            << (c.name ? c.name : "(null)") << " " << c.mask << " " << c.level;
        EXPECT_EQ(id, -7);
    }
}

// The registry and the module are the process's own. A test that registers
// transports of its own, which go when it ends, or that needs a registry
// without the process's "net" or a module not yet started, runs in a fresh
// process: one left behind would answer a later lookup with a dead object.
TEST(BtkCommRegistry, LookupBeforeAnyRegistrationAndWithBadNamesFindsNothing)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    EXPECT_EQ(btk_find_comm_transport("net", -1, -1), nullptr);
    FakeTransport transport;
    // The id output is optional, so null is passed. With "net" really present, the misses below
    // come from the name, mask or level asked for and not from an empty registry; "ne" and "nets"
    // show that a prefix or a longer name is no match.
    ASSERT_EQ(btk_register_comm_transport(nullptr, &transport, "net", 2, 1, 5), E_OK);
    // Names that cannot select a bucket: too short, or bytes above 0x7F.
    for (const char* name : {"n", "", "\xC3\xA9", "\xFF\xFF\xFF"})
        EXPECT_EQ(btk_find_comm_transport(name, -1, -1), nullptr) << name;
    // Names of the registered one's first byte, and of a first byte no name has.
    for (const char* name : {"ne", "nez", "nets", "zz"})
        EXPECT_EQ(btk_find_comm_transport(name, -1, -1), nullptr) << name;
    EXPECT_EQ(btk_find_comm_transport(nullptr, -1, -1), nullptr);
    // The name is right here, but a mask of 16 and a level of 4 are values that registration
    // refuses too, and they find nothing either.
    EXPECT_EQ(btk_find_comm_transport("net", 16, -1), nullptr);
    EXPECT_EQ(btk_find_comm_transport("net", -1, 4), nullptr);
}

TEST(BtkCommRegistry, SecondRegistrationOfANameReplacesTheFirst)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    FakeTransport first;
    FakeTransport second;
    int32_t first_id = 0;
    int32_t second_id = 0;
    ASSERT_EQ(btk_register_comm_transport(&first_id, &first, "net", 2, 1, 5), E_OK);
    ASSERT_EQ(btk_register_comm_transport(&second_id, &second, "net", 2, 1, 5), E_OK);
    // The ids must differ, or unregistering with the replaced one's old id would take out its
    // successor. Unregistering returns the transport it removed, or null when the id is no longer
    // held.
    EXPECT_NE(first_id, second_id);
    EXPECT_EQ(btk_find_comm_transport("net", -1, -1), &second);
    EXPECT_EQ(btk_unregister_comm_transport(first_id), nullptr); // already gone
    EXPECT_EQ(btk_unregister_comm_transport(second_id), &second);
    EXPECT_EQ(btk_find_comm_transport("net", -1, -1), nullptr);
}

TEST(BtkCommRegistry, MaskAndLevelSelectRegistrations)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    FakeTransport m2, m3, m7, net;
    ASSERT_EQ(btk_register_comm_transport(nullptr, &m2, "m2", 2, 1, 0), E_OK);
    ASSERT_EQ(btk_register_comm_transport(nullptr, &m3, "m3", 3, 1, 0), E_OK);
    ASSERT_EQ(btk_register_comm_transport(nullptr, &m7, "m7", 7, 2, 0), E_OK);
    ASSERT_EQ(btk_register_comm_transport(nullptr, &net, "net", 0, 0, 5), E_OK); // mask 2, level 1
    struct Case {
        const char* name;
        int32_t mask;
        int32_t level;
        btkCommTransport* expected;
    };
    // The registered mask must hold all the bits asked for: 7 answers a request for 3, but 2 does
    // not, as it lacks bit 1. A registered level of 1 does not answer a request for 2, which is
    // why m3 drops out where m7 stays. -1 leaves mask or level open, and "net", registered with
    // zeros, is found with zeros as well.
    const Case cases[] = {
        {"m3", 3, -1, &m3},  {"m7", 3, -1, &m7}, {"m2", 3, -1, nullptr}, {"m3", 3, 2, nullptr},
        {"m7", 3, 2, &m7},   {"m2", -1, -1, &m2}, {"net", 0, 0, &net},   {"net", 0, -1, &net},
        {"net", 1, -1, nullptr}, {"nets", -1, -1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(btk_find_comm_transport(c.name, c.mask, c.level), c.expected)
            << c.name << " " << c.mask << " " << c.level;
}

TEST(BtkCommRegistry, LocatorsChooseTheTransportByScheme)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    FakeTransport net;
    ASSERT_EQ(btk_register_comm_transport(nullptr, &net, "net", 2, 1, 5), E_OK);
    btkString address;
    // The caller gets the transport and, through the last argument, the address that transport
    // made of the locator. The calls below pass null there, which is allowed.
    EXPECT_EQ(btk_find_comm_transport_for_url("net://host:5000", -1, -1, &address), &net);
    EXPECT_STREQ(address.Text(), "addr<net://host:5000>");
    EXPECT_EQ(btk_find_comm_transport_for_url("xyz://host:5000", -1, -1, nullptr), nullptr);
    EXPECT_EQ(btk_find_comm_transport_for_url("\xC3\xA9://host:5000", -1, -1, nullptr), nullptr);

    // Endpoints travel as their locator.
    struct Case {
        const char* locator;
        int32_t code;
    };
    const Case cases[] = {{"net://host:5000", E_OK}, {"xyz://host:5000", E_TRANSPORT_NOT_FOUND},
                          {"\xC3\xA9://h:1", E_TRANSPORT_NOT_FOUND}};
    for (const Case& c : cases) {
        btkMemStream stream;
        ASSERT_TRUE(stream.Open(64, btkXDRSerializer::Instance()));
        stream.WriteText(c.locator);
        // Has to start as null, because the reader refuses an output that already points to an
        // endpoint.
        btkCommEndpoint* endpoint = nullptr;
        EXPECT_EQ(btk_read_comm_endpoint(&endpoint, &stream), c.code) << c.locator;
        if (c.code == E_OK) {
            ASSERT_NE(endpoint, nullptr);
            // The addr<> form shows the path taken: the reader finds the transport by the
            // locator's scheme, has it turn the locator into an address, and builds the endpoint
            // from that address.
            EXPECT_STREQ(endpoint->Locator().Text(), "addr<net://host:5000>");
            endpoint->Release();
        } else {
            EXPECT_EQ(endpoint, nullptr);
        }
    }
}

TEST(BtkCommRegistry, ReadingAnEndpointChecksItsArgumentsAndStream)
{
    btkMemStream stream;
    ASSERT_TRUE(stream.Open(64, btkXDRSerializer::Instance()));
    btkCommEndpoint* endpoint = nullptr;
    EXPECT_EQ(btk_read_comm_endpoint(nullptr, &stream), E_INVALID_ARG);
    EXPECT_EQ(btk_read_comm_endpoint(&endpoint, nullptr), E_INVALID_ARG);
    FakeEndpoint held("x");
    // An output that is already set is refused, so an endpoint the caller still holds is not
    // overwritten. The held one lives on the stack and must not be released through this pointer.
    btkCommEndpoint* set = &held;
    EXPECT_EQ(btk_read_comm_endpoint(&set, &stream), E_INVALID_ARG);
    // Nothing written: the read runs past the end.
    EXPECT_EQ(btk_read_comm_endpoint(&endpoint, &stream), E_IO_FAILURE);
    EXPECT_EQ(endpoint, nullptr);
}

TEST(BtkCommModule, CountedStartAndEnd)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    EXPECT_EQ(btk_commapi_status(), E_NOT_INITIALIZED);
    // Two starts need two ends: after the first end the count is still one and the status stays
    // E_OK, and only the second end brings back E_NOT_INITIALIZED.
    EXPECT_EQ(btk_commapi_start(), E_OK);
    EXPECT_EQ(btk_commapi_start(), E_OK);
    btk_commapi_end();
    EXPECT_EQ(btk_commapi_status(), E_OK);
    btk_commapi_end();
    EXPECT_EQ(btk_commapi_status(), E_NOT_INITIALIZED);
}

TEST(BtkCommLink, StatusCodesAndEventNames)
{
    auto* link = new FakeConnection(0);
    EXPECT_EQ(link->StateWord(), BTK_EVS_WAITING);
    struct Case {
        int32_t word;
        int32_t code;
    };
    // A link that is ending still reports E_OK, as does one with the signalled bit added to
    // waiting. Not started and finished both read as not connected, and a word that is none of the
    // known states falls to E_ERROR.
    const Case cases[] = {
        {BTK_EVS_NOT_STARTED, E_NOT_CONNECTED}, {BTK_EVS_FINISHED, E_NOT_CONNECTED}, {BTK_EVS_ERROR, E_ERROR},
        {BTK_EVS_EXPIRED, E_TIMEDOUT},          {BTK_EVS_ENDING, E_OK},              {BTK_EVS_WAITING, E_OK},
        {BTK_EVS_SIGNALLED | BTK_EVS_WAITING, E_OK}, {0x80, E_ERROR},
    };
    for (const Case& c : cases) {
        link->SetWord(c.word);
        EXPECT_EQ(link->StatusCode(), c.code) << c.word;
    }
    // The names depend on the class as well as the number: 4160 is unknown to a connection but is
    // CONNECTION_PENDING for an acceptor, and 4161 is the other way round. The numbers on either
    // side of the connection's two check the range's ends.
    EXPECT_STREQ(link->EventName(4161), "INPUT_PENDING");
    EXPECT_STREQ(link->EventName(4162), "OUTPUT_COMPLETED");
    EXPECT_STREQ(link->EventName(4160), "UNKNOWN");
    EXPECT_STREQ(link->EventName(4163), "UNKNOWN");

    // Operations refused by argument or state change nothing.
    link->SetWord(BTK_EVS_ENDING);
    btkConnection::OStream* out = nullptr;
    // Arguments are checked before the state: the null output gives E_INVALID_ARG although the
    // ending state alone would give E_INVALID_STATE, as the next call shows.
    EXPECT_EQ(link->NewOutputStream(nullptr, false, nullptr, nullptr, false, 0), E_INVALID_ARG);
    EXPECT_EQ(link->NewOutputStream(&out, false, nullptr, nullptr, false, 0), E_INVALID_STATE);
    EXPECT_EQ(link->Send(nullptr, -1, false, nullptr, nullptr), E_INVALID_ARG);
    EXPECT_EQ(link->SetInputNotice(0), E_INVALID_ARG);
    // Once finished, the same valid request is answered with E_NOT_CONNECTED instead of
    // E_INVALID_STATE, so a caller can tell a link that is closing from one that is gone.
    link->SetWord(BTK_EVS_FINISHED);
    EXPECT_EQ(link->NewOutputStream(&out, false, nullptr, nullptr, false, 0), E_NOT_CONNECTED);
    link->Release();
}

TEST(BtkCommInstantiator, StartTwiceAndAfterTheEnd)
{
    auto* acceptor = new FakeAcceptor;
    EXPECT_STREQ(acceptor->EventName(4160), "CONNECTION_PENDING");
    EXPECT_STREQ(acceptor->EventName(4161), "UNKNOWN");
    // A failed start step must put the state back to not started and skip Activate; otherwise the
    // second Start could not succeed and the activation count below would not be 1.
    acceptor->start_result = E_NOT_INITIALIZED;
    EXPECT_EQ(acceptor->Start(0, 0), E_NOT_INITIALIZED);
    EXPECT_EQ(acceptor->StateWord(), BTK_EVS_NOT_STARTED);
    acceptor->start_result = E_OK;
    EXPECT_EQ(acceptor->Start(0, 0), E_OK);
    EXPECT_EQ(acceptor->StateWord(), BTK_EVS_WAITING);
    EXPECT_EQ(acceptor->activations, 1);
    EXPECT_EQ(acceptor->Start(0, 0), E_IN_PROGRESS);
    // A finished acceptor cannot be started again: Start gives E_ERROR, not the E_IN_PROGRESS of a
    // running one, and activates nothing.
    acceptor->SetWord(BTK_EVS_FINISHED);
    EXPECT_EQ(acceptor->Start(0, 0), E_ERROR);
    EXPECT_EQ(acceptor->activations, 1);
    acceptor->Release();
}

TEST(BtkCommInstantiator, PendingConnectionsLeaveOldestFirst)
{
    auto* acceptor = new FakeAcceptor;
    btkConnection* taken = nullptr;
    // With nothing queued GetConnection answers E_NOT_CONNECTED, whereas TakePending further down
    // reports an empty queue as E_OK with a null connection. Callers of TakePending therefore have
    // to test the pointer, not just the code.
    EXPECT_EQ(acceptor->GetConnection(&taken, nullptr), E_NOT_CONNECTED);
    for (int i = 0; i < 6; ++i) // past the first growth step
        ASSERT_TRUE(acceptor->AddPending(new FakeConnection(i)));
    // A null output is refused before anything leaves the queue: the loop below still receives all
    // six, beginning with id 0.
    EXPECT_EQ(acceptor->TakePending(nullptr), E_NOT_CONNECTED);
    for (int i = 0; i < 6; ++i) {
        btkConnection* next = nullptr;
        ASSERT_EQ(acceptor->TakePending(&next), E_OK);
        ASSERT_NE(next, nullptr);
        // The cast holds because this test queues nothing but FakeConnection objects.
        EXPECT_EQ(static_cast<FakeConnection*>(next)->id, i);
        // Taking a connection hands its reference to the caller, who must release it.
        next->Release();
    }
    btkConnection* none = nullptr;
    EXPECT_EQ(acceptor->TakePending(&none), E_OK);
    EXPECT_EQ(none, nullptr);
    // A connection whose handler cannot be opened is released: 112.
    ASSERT_TRUE(acceptor->AddPending(new FakeConnection(9)));
    EXPECT_EQ(acceptor->GetConnection(&taken, nullptr), E_NO_MEMORY);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(acceptor->PendingCount(), 0);
    // Pending connections left at the end go with the acceptor.
    ASSERT_TRUE(acceptor->AddPending(new FakeConnection(10)));
    acceptor->Release();
}

namespace {

// A connection sink that counts its input notices and notes one that comes
// after its owner has let it go.
class CountingSink : public btkConnection::EventSink {
public:
    // Runs on the dispatcher's thread while the test's thread flips released, so the members are
    // atomic. A notice that finds released set came after SetEventSink had already returned from
    // moving the connection elsewhere.
    void OnInput(btkConnection*, int64_t) override
    {
        if (released)
            late = true;
        ++inputs;
    }
    std::atomic<bool> released{false};
    std::atomic<bool> late{false};
    std::atomic<int> inputs{0};
};

} // namespace

// One thread changes the connection's sink (and handler) over and over while
// another posts input that the dispatcher's thread delivers: every notice
// reaches one sink, none reaches a sink after the change away from it has
// returned, and the context references the notices take are all given back.
TEST(BtkCommLink, SinkChangesRaceNoticesOnTheDispatcherThread)
{
    TestDispatcher dispatcher(true);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    btkEvHandler* handlers[2] = {nullptr, nullptr};
    for (btkEvHandler*& handler : handlers)
        ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, BTK_EV_PROXY, 0) &&
                    btkEv::BindDispatcher(handler, &dispatcher) && btkEv::Arm(handler, nullptr, false));
    auto* connection = new FakeConnection(1);
    auto* context = new btkRefCountable;
    CountingSink sinks[2];
    // SetEventSink takes the handler's address and can store one there, so it gets a local copy
    // and the array keeps the pointers needed for the cleanup.
    btkEvHandler* first = handlers[0];
    ASSERT_TRUE(connection->SetEventSink(&sinks[0], 0, &first, context));

    constexpr int POSTS = 3000;
    constexpr int CHANGES = 400;
    std::thread poster([connection] {
        for (int i = 0; i < POSTS; ++i) {
            // The lock is held around each single post and dropped in between, which lets sink
            // changes slip in among the 3000 posts.
            connection->Lock();
            connection->PostInput(i, false);
            connection->Unlock();
        }
    });
    int refused = 0;
    for (int i = 1; i <= CHANGES; ++i) {
        // Sink 0 is installed first, so i = 1 moves to sink 1 and releases sink 0, i = 2 moves
        // back, and i = 400 ends on sink 0.
        const int next = i % 2;
        // Must be cleared before the sink is installed again, since a notice may arrive before
        // SetEventSink even returns and would be counted as late.
        sinks[next].released = false;
        btkEvHandler* handler = handlers[next];
        if (!connection->SetEventSink(&sinks[next], 0, &handler, context))
            ++refused;
        sinks[1 - next].released = true; // its owner lets it go once the change is made
    }
    poster.join();
    const auto pending = [connection] {
        connection->Lock();
        const int32_t count = connection->PendingSignals();
        connection->Unlock();
        return count;
    };
    // One deadline serves both this loop and the later wait for the handler to detach, so the two
    // together take at most about 20 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pending() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(refused, 0);
    // The sum catches both errors: a lost notice leaves it below 3000, and one delivered to both
    // sinks pushes it above. How the notices split between the sinks depends on timing.
    EXPECT_EQ(sinks[0].inputs + sinks[1].inputs, POSTS);
    EXPECT_FALSE(sinks[0].late);
    EXPECT_FALSE(sinks[1].late);

    // Finishing detaches the handler; clearing the sink lets the context go.
    connection->Lock();
    connection->SetFinished();
    connection->Unlock();
    const auto attached = [connection] {
        connection->Lock();
        const bool any = connection->AttachedHandler() != nullptr;
        connection->Unlock();
        return any;
    };
    while (attached() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_FALSE(attached());
    EXPECT_TRUE(connection->SetEventSink(nullptr, 1, nullptr, nullptr));
    // The new object starts with one reference, the test's own, and AddRef returns the raised
    // count. Exactly 2 means that no notice or sink kept one; a single leftover would give 3. Two
    // releases follow, for the original reference and the one added here.
    EXPECT_EQ(context->AddRef(), 2);
    context->Release();
    context->Release();
    connection->Release();
    for (btkEvHandler* handler : handlers) {
        btkEv::Stop(handler, true);
        handler->Release();
    }
}

namespace {

// A connection sink that counts its notices and, when armed, changes the
// sink of a connection (its own or another) from inside the notice.
class ChangingSink : public btkConnection::EventSink {
public:
    void OnInput(btkConnection* connection, int64_t) override
    {
        // Counted before the change is made, so the notice that causes a change belongs to the old
        // sink's count.
        ++inputs;
        if (change_on_input)
            change(connection);
    }
    void OnFinished(btkConnection* connection) override
    {
        ++finished;
        if (change_on_finished)
            change(connection);
    }
    // With alt_next set, even-numbered changes (0, 2, ...) use next and odd ones use alt_next,
    // each with its matching handler. The counter belongs to this sink alone, so two sinks
    // alternate independently of each other.
    void change(btkConnection* self)
    {
        btkConnection* target = other != nullptr ? other : self;
        const bool alternate = alt_next != nullptr && changes % 2 == 1;
        btkEvHandler* handler = alternate ? alt_handler : next_handler;
        btkConnection::EventSink* sink = alternate ? alt_next : next;
        // An own handler (no handler given) comes back in made; clearing
        // needs neither.
        btkEvHandler** slot = sink == nullptr ? nullptr : handler != nullptr ? &handler : &made;
        const bool ok = target->SetEventSink(sink, sink == nullptr ? 1 : 0, slot, context);
        if (!ok)
            ++refused;
        // Raised last, after SetEventSink has returned and refused and made are written. A test
        // thread that sees the new count can therefore read both of them, including made, which is
        // not atomic itself.
        ++changes;
    }
    // The settings from here to context are plain members: they have to be filled in before the
    // sink is given to a connection, after which the dispatcher's thread reads them.
    bool change_on_input = false;
    bool change_on_finished = false;
    btkConnection* other = nullptr;        // null: the connection notified
    btkConnection::EventSink* next = nullptr; // null clears the sink
    btkEvHandler* next_handler = nullptr;  // null: an own handler
    btkConnection::EventSink* alt_next = nullptr; // set: every second change uses these
    btkEvHandler* alt_handler = nullptr;
    btkRefCountable* context = nullptr;
    btkEvHandler* made = nullptr; // an own handler the change made
    std::atomic<int> inputs{0};
    std::atomic<int> finished{0};
    std::atomic<int> changes{0};
    std::atomic<int> refused{0};
};

// Running out of time is reported as false and not as a test failure, so code in a child process
// can turn it into an exit code of its own.
bool wait_until(const std::function<bool()>& done, int seconds = 10)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void post_input(btkConnection* connection, int64_t data)
{
    connection->Lock();
    connection->PostInput(data, false);
    connection->Unlock();
}

} // namespace

// A sink that replaces or clears itself from inside its own input or
// finished notice, on the dispatcher's thread, with a given handler or an
// own one: the change returns at once (it does not wait for the dispatch
// that makes it), a replacement receives what comes next, and the context's
// references all come back.
TEST(BtkCommLink, SinkChangesItselfFromInsideItsNotice)
{
    struct Case {
        const char* name;
        bool on_finished;
        bool replace;
        bool own_handler;
    };
    const Case cases[] = {
        {"input, replaced, given handler", false, true, false},
        {"input, cleared, given handler", false, false, false},
        {"input, replaced, own handler", false, true, true},
        {"input, cleared, own handler", false, false, true},
        {"finished, replaced, given handler", true, true, false},
        {"finished, cleared, given handler", true, false, false},
        {"finished, replaced, own handler", true, true, true},
        {"finished, cleared, own handler", true, false, true},
    };
    for (const Case& c : cases) {
        // A change that waited for its own dispatch would hang for good, so each case runs in a
        // child that the alarm ends; the parent then sees a signal instead of an exit code. The
        // codes from 10 to 17 name the step that failed.
        const ForkResult result = run_in_child([&c]() -> int {
            alarm(10);
            TestDispatcher dispatcher(true);
            EventContextScope scope(&dispatcher, nullptr, nullptr);
            btkEvHandler* handlers[2] = {nullptr, nullptr};
            for (btkEvHandler*& handler : handlers)
                if (!btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, BTK_EV_PROXY, 0) ||
                    !btkEv::BindDispatcher(handler, &dispatcher) || !btkEv::Arm(handler, nullptr, false))
                    return 10;
            auto* connection = new FakeConnection(1);
            auto* context = new btkRefCountable;
            ChangingSink first;
            ChangingSink second;
            // Just one of the two triggers is on, and only one event is posted to this sink, so
            // exactly one change is expected per case.
            first.change_on_input = !c.on_finished;
            first.change_on_finished = c.on_finished;
            first.next = c.replace ? &second : nullptr;
            first.next_handler = c.own_handler ? nullptr : handlers[1];
            first.context = context;
            btkEvHandler* given = c.own_handler ? nullptr : handlers[0];
            // Starts as null: when its address is passed, the connection makes a handler itself
            // and stores it here, and the test has to stop and release that one along with its
            // own.
            btkEvHandler* own = nullptr;
            if (!connection->SetEventSink(&first, 0, c.own_handler ? &own : &given, context))
                return 11;
            if (c.on_finished) {
                connection->Lock();
                connection->SetFinished();
                connection->Unlock();
            } else {
                post_input(connection, 1);
            }
            if (!wait_until([&first] { return first.changes.load() == 1; }))
                return 12;
            if (first.refused != 0)
                return 13;
            // After a finished notice no more input is posted, so only the input cases can check
            // that the replacement gets the second post and that the first sink's count stays at
            // 1.
            if (c.replace && !c.on_finished) {
                post_input(connection, 2);
                if (!wait_until([&second] { return second.inputs.load() == 1; }))
                    return 14;
                if (first.inputs != 1)
                    return 15;
            }
            // Where the sink has already cleared itself this clears an empty place, which must
            // succeed as well.
            if (!connection->SetEventSink(nullptr, 1, nullptr, nullptr))
                return 16;
            if (context->AddRef() != 2)
                return 17;
            context->Release();
            context->Release();
            connection->Release();
            // own is set in the own-handler cases, and first.made only when such a case also
            // installs a replacement; in the others they are null and skipped.
            for (btkEvHandler* made : {own, first.made})
                if (made != nullptr) {
                    btkEv::Stop(made, true);
                    made->Release();
                }
            for (btkEvHandler* handler : handlers) {
                btkEv::Stop(handler, true);
                handler->Release();
            }
            return 0;
        });
        EXPECT_EQ(result.signal, 0) << c.name << " (SIGALRM: the change waited for itself)";
        EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.err;
    }
}

// Two connections dispatched on two threads whose sinks change each
// other's sink from inside their input notices, both at once and many
// times over: no change waits for a dispatch that waits for it.
TEST(BtkCommLink, SinksChangingEachOthersSinkDoNotWaitForEachOther)
{
    const ForkResult result = run_in_child([]() -> int {
        alarm(20);
        TestDispatcher dispatchers[2] = {TestDispatcher(true), TestDispatcher(true)};
        // The scope names the first dispatcher only, so each handler is bound explicitly to the
        // dispatcher of its own side; that is what puts the two connections on two threads.
        EventContextScope scope(&dispatchers[0], nullptr, nullptr);
        // Per connection: two handlers on its own dispatcher, one per sink.
        btkEvHandler* handlers[2][2] = {};
        for (int side = 0; side < 2; ++side)
            for (btkEvHandler*& handler : handlers[side])
                if (!btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, BTK_EV_PROXY, 0) ||
                    !btkEv::BindDispatcher(handler, &dispatchers[side]) || !btkEv::Arm(handler, nullptr, false))
                    return 10;
        FakeConnection* connections[2] = {new FakeConnection(0), new FakeConnection(1)};
        auto* context = new btkRefCountable;
        // sinks[side][k]: sink k of connection side; each one's input moves
        // the other connection to its sink 1, then 0, then 1, ...
        ChangingSink sinks[2][2];
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 2; ++k) {
                // For example, the first input at sinks[0][0] moves connection 1 to sinks[1][1]
                // with handlers[1][1], and its second input moves it back to sinks[1][0] with
                // handlers[1][0]. The handler always belongs to the side being changed, so each
                // connection stays on its own dispatcher.
                ChangingSink& sink = sinks[side][k];
                sink.change_on_input = true;
                sink.other = connections[1 - side];
                sink.next = &sinks[1 - side][1];
                sink.next_handler = handlers[1 - side][1];
                sink.alt_next = &sinks[1 - side][0];
                sink.alt_handler = handlers[1 - side][0];
                sink.context = context;
            }
        for (int side = 0; side < 2; ++side) {
            btkEvHandler* given = handlers[side][0];
            if (!connections[side]->SetEventSink(&sinks[side][0], 0, &given, context))
                return 11;
        }
        constexpr int ROUNDS = 300;
        for (int i = 0; i < ROUNDS; ++i) {
            // Posting to both sides in turn keeps both dispatchers busy together, which is when
            // each may be changing the other's connection from inside a notice.
            post_input(connections[0], i);
            post_input(connections[1], i);
        }
        // Which of a side's two sinks receives a notice depends on the other side's changes, so
        // only their sum is fixed: 300 for each connection.
        const auto delivered = [&sinks](int side) {
            return sinks[side][0].inputs + sinks[side][1].inputs;
        };
        // Fifteen seconds is less than the alarm's twenty, so the wait can give up and return 12
        // before the alarm ends the child.
        if (!wait_until([&] { return delivered(0) == ROUNDS && delivered(1) == ROUNDS; }, 15))
            return 12;
        for (FakeConnection* connection : connections)
            if (!connection->SetEventSink(nullptr, 1, nullptr, nullptr))
                return 13;
        if (context->AddRef() != 2)
            return 14;
        context->Release();
        context->Release();
        for (FakeConnection* connection : connections)
            connection->Release();
        for (auto& pair : handlers)
            for (btkEvHandler* handler : pair) {
                btkEv::Stop(handler, true);
                handler->Release();
            }
        return 0;
    });
    EXPECT_EQ(result.signal, 0) << "SIGALRM: the two changes waited for each other";
    EXPECT_EQ(result.exit_code, 0) << result.err;
}
