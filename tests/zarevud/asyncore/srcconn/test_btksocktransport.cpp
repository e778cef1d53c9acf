#include "zarevud/asyncore/srcconn/btksocktransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/plat_socket.h"
#include "platform/plat_sockevent.h"
#include "tests/support/ev_harness.h"
#include "tests/support/sink_record.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcconn/btksockconn.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestPool;

namespace {

// What the sinks saw.
struct Record : SinkRecord {
    int pending = 0;
    int errors = 0;
    int finished = 0;
    int ending = 0;
    int inputs = 0;
    std::vector<int64_t> completed;
};

struct AcceptorSink : btkAcceptor::EventSink {
    Record* record;
    explicit AcceptorSink(Record* r) : record(r) {}
    void OnConnectionPending(btkAcceptor*) override { record->bump(record->pending); }
    void OnError(btkAcceptor*) override { record->bump(record->errors); }
    void OnFinished(btkAcceptor*) override { record->bump(record->finished); }
};

struct ConnectorSink : btkConnector::EventSink {
    Record* record;
    explicit ConnectorSink(Record* r) : record(r) {}
    void OnConnectionPending(btkConnector*) override { record->bump(record->pending); }
    void OnError(btkConnector*) override { record->bump(record->errors); }
    void OnFinished(btkConnector*) override { record->bump(record->finished); }
};

struct ConnectionSink : btkConnection::EventSink {
    Record* record;
    explicit ConnectionSink(Record* r) : record(r) {}
    void OnInput(btkConnection*, int64_t) override { record->bump(record->inputs); }
    void OnOutputCompleted(btkConnection*, int64_t data) override
    {
        record->bump([&] { record->completed.push_back(data); });
    }
    void OnEnding(btkConnection*) override { record->bump(record->ending); }
    void OnError(btkConnection*) override { record->bump(record->errors); }
    void OnFinished(btkConnection*) override { record->bump(record->finished); }
};

// A pool and a bus installed in the event context, and the transport. At
// the end the pool's workers end first, then the context lets go of pool
// and bus, then the bus goes.
struct NetFixture : ::testing::Test {
    std::unique_ptr<btkEvBusImpl> bus{new btkEvBusImpl};
    TestPool pool{3};
    EventContextScope scope{nullptr, &pool, bus.get()};
    btkSockTransport transport;

    // The objects' last steps on the pool and on threads of their own
    // (letting go of their handlers and subscriptions) still ask the event
    // context and post to the pool: they end first.
    ~NetFixture() override { pool.StopAndAwaitThreads(); }

    // A started acceptor of kind 1 on the loopback address.
    btkAcceptor* listen(AcceptorSink* sink, const char* address = nullptr)
    {
        btkAcceptor* acceptor = nullptr;
        EXPECT_EQ(transport.NewAcceptor(&acceptor, address, 1, nullptr), E_OK);
        if (acceptor == nullptr)
            return nullptr;
        btkEvHandler* none = nullptr;
        EXPECT_TRUE(acceptor->SetEventSink(sink, 1, &none));
        EXPECT_EQ(acceptor->Start(0, 0), E_OK);
        return acceptor;
    }
    static int32_t port_of(btkAcceptor* acceptor) { return static_cast<btkSockAcceptor*>(acceptor)->Port(); }

    // Connects `peer` from outside the transport and takes the connection
    // the acceptor made for it, with `sink` in thread mode 1; null when any
    // step fails.
    static btkConnection* accept_peer(btkAcceptor* acceptor, Record* acceptor_record, btkSocketStream* peer,
                                      ConnectionSink* sink)
    {
        EXPECT_TRUE(peer->Connect(btkNetAddress(port_of(acceptor), "127.0.0.1"), btkTimeValue{5, 0}));
        EXPECT_TRUE(acceptor_record->wait([&] { return acceptor_record->pending >= 1; }));
        btkConnection* connection = nullptr;
        EXPECT_EQ(acceptor->GetConnection(&connection, nullptr), E_OK);
        if (connection == nullptr)
            return nullptr;
        btkEvHandler* none = nullptr;
        EXPECT_TRUE(connection->SetEventSink(sink, 1, &none, nullptr));
        return connection;
    }

    btkConnector* connect(ConnectorSink* sink, int32_t port, int32_t* start_code = nullptr)
    {
        btkConnector* connector = nullptr;
        const btkString address = btkString::Format("elsewhere:%d", port);
        EXPECT_EQ(transport.NewConnector(&connector, address.Text(), 1, nullptr), E_OK);
        if (connector == nullptr)
            return nullptr;
        btkEvHandler* none = nullptr;
        EXPECT_TRUE(connector->SetEventSink(sink, 1, &none));
        const int32_t code = connector->Start(0, 0);
        if (start_code != nullptr)
            *start_code = code;
        else
            EXPECT_EQ(code, E_OK);
        return connector;
    }

    // Ends an object through its sink's finished notice, then drops it.
    static void finish(btkEvObject* object, Record* record)
    {
        (void)object->Close();
        EXPECT_TRUE(record->wait([&] { return record->finished == 1; }));
        object->Release();
    }
};

// A connected pair: client from a connector, server from the acceptor.
struct PairFixture : NetFixture {
    Record acceptor_record, connector_record, client_record, server_record;
    AcceptorSink acceptor_sink{&acceptor_record};
    ConnectorSink connector_sink{&connector_record};
    ConnectionSink client_sink{&client_record};
    ConnectionSink server_sink{&server_record};
    btkAcceptor* acceptor = nullptr;
    btkConnector* connector = nullptr;
    btkConnection* client = nullptr;
    btkConnection* server = nullptr;

    void SetUp() override
    {
        acceptor = listen(&acceptor_sink);
        ASSERT_NE(acceptor, nullptr);
        connector = connect(&connector_sink, port_of(acceptor));
        ASSERT_NE(connector, nullptr);
        ASSERT_TRUE(connector_record.wait([&] { return connector_record.pending == 1; }));
        ASSERT_EQ(connector->GetConnection(&client, nullptr), E_OK);
        ASSERT_TRUE(acceptor_record.wait([&] { return acceptor_record.pending >= 1; }));
        ASSERT_EQ(acceptor->GetConnection(&server, nullptr), E_OK);
        btkEvHandler* none = nullptr;
        ASSERT_TRUE(client->SetEventSink(&client_sink, 1, &none, nullptr));
        // Thread mode 2: the server's input goes through its pipe.
        none = nullptr;
        ASSERT_TRUE(server->SetEventSink(&server_sink, 2, &none, nullptr));
    }
    void TearDown() override
    {
        if (client != nullptr)
            finish(client, &client_record);
        if (server != nullptr)
            finish(server, &server_record);
        if (acceptor != nullptr)
            finish(acceptor, &acceptor_record);
        if (connector != nullptr) {
            EXPECT_TRUE(connector_record.wait([&] { return connector_record.finished == 1; }));
            connector->Release();
        }
    }

    // Sends one message of int32 values from the client.
    void send(const std::vector<int32_t>& values, bool notify, int64_t data)
    {
        btkConnection::OStream* out = nullptr;
        ASSERT_EQ(client->NewOutputStream(&out, false, nullptr, nullptr, notify, data), E_OK);
        for (int32_t value : values)
            out->WriteInt32(value);
        out->Release();
    }
    // Reads n int32 values from the server's input (big-endian on the
    // wire): the pipe's stream waits for what has not arrived yet.
    std::vector<int32_t> receive(size_t n)
    {
        btkConnection::IStream* in = nullptr;
        for (;;) {
            int seen = 0;
            server_record.bump([&] { seen = server_record.inputs; });
            const int32_t code = server->GetInputStream(&in, nullptr, nullptr);
            if (code != E_EMPTY) {
                EXPECT_EQ(code, E_OK);
                break;
            }
            if (!server_record.wait([&] { return server_record.inputs > seen; }))
                return {};
        }
        std::vector<int32_t> values;
        if (in == nullptr)
            return values;
        std::vector<unsigned char> bytes(n * 4);
        size_t got = 0;
        while (got < bytes.size()) {
            const int count = in->Read(bytes.data() + got, static_cast<int>(bytes.size() - got));
            if (count <= 0)
                break;
            got += static_cast<size_t>(count);
        }
        in->Release();
        for (size_t i = 0; i + 4 <= got; i += 4)
            values.push_back(static_cast<int32_t>(uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                                                  uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]));
        return values;
    }
    int64_t in_pipe() { return static_cast<btkSockConnection*>(server)->Pipe().Unread(); }
};

} // namespace

TEST(BtkSockTransport, AddressTextsAndEndpoints)
{
    struct Case {
        const char* address;
        int32_t port;
    };
    const Case cases[] = {{"x:5000", 5000}, {":5000", 5000}, {"x:abc", 0}, {"x", 0}, {"x:12:3", 12}, {"x:", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(btk_sock_port_of(c.address), c.port) << c.address;

    btkSockTransport transport;
    btkString text;
    EXPECT_EQ(transport.AddressOf(text, "net://host:7"), E_OK);
    EXPECT_STREQ(text.Text(), "host:7");
    EXPECT_EQ(transport.LocatorOf(text, "host:7"), E_OK);
    EXPECT_STREQ(text.Text(), "net://host:7");

    btkCommEndpoint* endpoint = nullptr;
    ASSERT_EQ(transport.NewEndpoint(&endpoint, "somehost:4321"), E_OK);
    EXPECT_STREQ(endpoint->Locator().Text(), "net://somehost:4321");
    EXPECT_EQ(endpoint->Kind(), 3);
    btkCommEndpoint* copy = endpoint->CloneEndpoint();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->AddressText(text), E_OK);
    EXPECT_STREQ(text.Text(), "localhost:4321");
    EXPECT_STREQ(copy->Locator().Text(), "net://somehost:4321");

    // Endpoints travel as their locator and come back through the registry.
    btk_sock_transport_init();
    btkMemStream stream;
    ASSERT_TRUE(stream.Open(64, btkXDRSerializer::Instance()));
    EXPECT_EQ(copy->Write(&stream), E_OK);
    btkCommEndpoint* read = nullptr;
    ASSERT_EQ(btk_read_comm_endpoint(&read, &stream), E_OK);
    EXPECT_STREQ(read->Locator().Text(), "net://somehost:4321");
    EXPECT_EQ(copy->Write(nullptr), E_INVALID_ARG);
    read->Release();
    copy->Release();
    endpoint->Release();
    EXPECT_EQ(btk_find_comm_transport("net", 0, 0), btk_sock_transport_init());
}

TEST(BtkSockTransport, WithoutABusNothingStartsAndShutdownFails)
{
    btkSockTransport transport;
    btkAcceptor* acceptor = nullptr;
    // No shutdown subscription: the handler cannot be opened.
    EXPECT_EQ(transport.NewAcceptor(&acceptor, nullptr, 1, nullptr), E_NO_MEMORY);
    EXPECT_EQ(transport.MakeAcceptor(&acceptor, nullptr, 1), E_OK);
    EXPECT_EQ(acceptor->Start(0, 0), E_NOT_INITIALIZED);
    acceptor->Release();
    EXPECT_EQ(transport.Shutdown(nullptr, 0), E_ERROR);
    // A kind of 0 needs the handler slot.
    EXPECT_EQ(transport.NewAcceptor(&acceptor, nullptr, 0, nullptr), E_INVALID_ARG);
    btkConnector* connector = nullptr;
    EXPECT_EQ(transport.NewConnector(&connector, nullptr, 1, nullptr), E_INVALID_ARG);
}

TEST_F(NetFixture, AcceptorsListenOnTheLoopbackAddress)
{
    Record record;
    AcceptorSink sink(&record);
    btkAcceptor* chosen = listen(&sink);
    ASSERT_NE(chosen, nullptr);
    const int32_t port = port_of(chosen);
    ASSERT_GT(port, 0);
    btkCommEndpoint* endpoint = nullptr;
    ASSERT_EQ(chosen->GetEndpoint(&endpoint), E_OK);
    btkString host;
    ASSERT_TRUE(btkResolveLocalHost(host));
    EXPECT_STREQ(endpoint->Locator().Text(), btkString::Format("net://%s:%d", host.Text(), port).Text());
    endpoint->Release();
    EXPECT_EQ(chosen->Start(0, 0), E_IN_PROGRESS);

    // The port is taken: an acceptor for it fails; once free, one acceptor
    // gets it and a second fails again.
    btkAcceptor* second = nullptr;
    const btkString address = btkString::Format(":%d", port);
    EXPECT_EQ(transport.NewAcceptor(&second, address.Text(), 1, nullptr), E_PORT_IN_USE);
    finish(chosen, &record);
    Record again_record;
    AcceptorSink again_sink(&again_record);
    btkAcceptor* again = listen(&again_sink, address.Text());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(port_of(again), port);
    EXPECT_EQ(transport.NewAcceptor(&second, address.Text(), 1, nullptr), E_PORT_IN_USE);
    finish(again, &again_record);
}

TEST_F(NetFixture, RefusedConnectEndsTheConnectorInError)
{
    // A port that was just free: nothing listens on it.
    Record listen_record;
    AcceptorSink listen_sink(&listen_record);
    btkAcceptor* probe = listen(&listen_sink);
    ASSERT_NE(probe, nullptr);
    const int32_t port = port_of(probe);
    finish(probe, &listen_record);

    Record record;
    ConnectorSink sink(&record);
    btkConnector* connector = connect(&sink, port);
    ASSERT_NE(connector, nullptr);
    EXPECT_TRUE(record.wait([&] { return record.errors == 1 && record.finished == 1; }));
    EXPECT_EQ(record.pending, 0);
    btkConnection* none = nullptr;
    EXPECT_EQ(connector->GetConnection(&none, nullptr), E_NOT_CONNECTED);
    connector->Release();
}

TEST_F(NetFixture, ShutdownIsPublishedOnceAndClosesTheObjects)
{
    Record record;
    AcceptorSink sink(&record);
    btkAcceptor* acceptor = listen(&sink);
    ASSERT_NE(acceptor, nullptr);
    EXPECT_EQ(transport.Shutdown(nullptr, 0), E_OK);
    EXPECT_TRUE(record.wait([&] { return record.finished == 1; }));
    EXPECT_EQ(transport.Shutdown(nullptr, 0), E_FINISHED);
    acceptor->Release();
}

TEST_F(PairFixture, MessagesArriveInOrderAndEachCompletionIsSignalledOnce)
{
    EXPECT_STREQ(client->GetPeerEndpoint()->Locator().Text(),
                 btkString::Format("net://localhost:%d", port_of(acceptor)).Text());
    send({1, 2, 3}, true, 11);
    send({4}, false, 12);
    send({5, 6}, true, 13);
    EXPECT_EQ(receive(6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(client_record.wait([&] { return client_record.completed.size() == 2; }));
    EXPECT_EQ(client_record.completed, (std::vector<int64_t>{11, 13}));
    EXPECT_EQ(client->StatusCode(), E_OK);

    // The peer closes: the server's input ends, it goes ENDING and then
    // finishes; nothing more can be read.
    finish(client, &client_record);
    client = nullptr;
    ASSERT_TRUE(server_record.wait([&] { return server_record.ending == 1 && server_record.finished == 1; }))
        << server_record.ending << " " << server_record.finished << " " << server_record.errors;
    EXPECT_TRUE(static_cast<btkSockConnection*>(server)->Pipe().Ended());
    btkConnection::IStream* in = nullptr;
    EXPECT_EQ(server->GetInputStream(&in, nullptr, nullptr), E_NOT_CONNECTED);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(server->StatusCode(), E_NOT_CONNECTED);
}

// A message taken back before its release sends nothing and fails nothing:
// the messages around it arrive as they were sent, and only theirs are
// completed.
TEST_F(PairFixture, ADiscardedMessageSendsNothingAndFailsNothing)
{
    send({1, 2}, true, 11);
    btkConnection::OStream* out = nullptr;
    ASSERT_EQ(client->NewOutputStream(&out, false, nullptr, nullptr, true, 12), E_OK);
    out->WriteInt32(99);
    EXPECT_TRUE(out->Discard());
    out->Release();
    send({3}, true, 13);
    EXPECT_EQ(receive(3), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_TRUE(client_record.wait([&] { return client_record.completed.size() == 2; }));
    EXPECT_EQ(client_record.completed, (std::vector<int64_t>{11, 13}));
    EXPECT_EQ(client->StatusCode(), E_OK);
}

// Output buffers go back to the connection with the chunks they made: a
// message written into one that held a larger message (or a discarded one)
// carries only its own bytes, whatever the sizes in turn.
TEST_F(PairFixture, AMessageAfterALargerOneCarriesOnlyItsOwnBytes)
{
    struct Case {
        int32_t count; // values in the message, 4 bytes each
        bool discarded;
    };
    // 16384 values fill a chunk of the connection's buffers.
    const Case cases[] = {{50000, false}, {3, false}, {20000, false}, {16384, false}, {70000, true},
                          {1, false},     {16385, false}, {40000, true}, {0, false}, {5, false}};
    std::vector<int32_t> expected;
    int32_t next = 1;
    for (const Case& c : cases) {
        std::vector<int32_t> values;
        for (int32_t i = 0; i < c.count; ++i)
            values.push_back(next++);
        if (c.discarded) {
            btkConnection::OStream* out = nullptr;
            ASSERT_EQ(client->NewOutputStream(&out, false, nullptr, nullptr, false, 0), E_OK);
            for (int32_t value : values)
                out->WriteInt32(value);
            EXPECT_TRUE(out->Discard());
            out->Release();
            continue;
        }
        send(values, false, 0);
        expected.insert(expected.end(), values.begin(), values.end());
    }
    EXPECT_EQ(receive(expected.size()), expected);
    EXPECT_EQ(client->StatusCode(), E_OK);
}

TEST_F(PairFixture, SubStreamOnABrokenSocketFailsTheConnection)
{
    // The socket stream has already failed when the message is released.
    btkConnection::OStream* out = nullptr;
    ASSERT_EQ(client->NewOutputStream(&out, false, nullptr, nullptr, true, 21), E_OK);
    out->WriteInt32(1);
    static_cast<btkSockConnection*>(client)->Stream().SetState(BTK_STREAM_BAD);
    out->Release();
    ASSERT_TRUE(client_record.wait([&] { return client_record.errors == 1; }));
    EXPECT_TRUE(client_record.completed.empty());
    EXPECT_NE(client->StatusCode(), E_OK);
}

TEST_F(PairFixture, LargeMessageArrivesWholeThroughThePipe)
{
    constexpr int32_t COUNT = 1024 * 1024; // 4 MB of values
    std::vector<int32_t> values(COUNT);
    for (int32_t i = 0; i < COUNT; ++i)
        values[static_cast<size_t>(i)] = i * 7;
    std::thread writer([&] { send(values, true, 31); });
    EXPECT_EQ(receive(COUNT), values);
    writer.join();
    EXPECT_TRUE(client_record.wait([&] { return client_record.completed.size() == 1; }));
}

TEST(BtkMemPipeBuf, WriterWaitsAboveTheHighWaterMarkUntilTheReaderDrainsBelowTheLowOne)
{
    btkMemPipeBuf pipe;
    constexpr int64_t TOTAL = 3 * 1024 * 1024;
    std::atomic<int64_t> committed{0};
    std::atomic<int64_t> committed_when_resumed{-1};
    std::atomic<int64_t> read_when_resumed{-1};
    std::atomic<int64_t> read_total{0};
    std::thread writer([&] {
        int64_t value = 0;
        while (value < TOTAL) {
            int64_t room = 0;
            const bool was_waiting_possible = committed.load() > BTK_PIPE_HIGH_WATER;
            char* space = pipe.WriteSpace(&room);
            ASSERT_NE(space, nullptr);
            if (was_waiting_possible && committed_when_resumed.load() < 0) {
                committed_when_resumed = committed.load();
                read_when_resumed = read_total.load();
            }
            const int64_t count = std::min(room, TOTAL - value);
            for (int64_t i = 0; i < count; ++i)
                space[i] = static_cast<char>((value + i) % 251);
            pipe.Commit(count);
            value += count;
            committed = value;
        }
        pipe.Commit(-1);
    });
    // The writer stops a chunk past the high-water mark.
    const auto until = std::chrono::steady_clock::now() + SINK_WAIT_LIMIT;
    while (!pipe.WriterWaiting() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(pipe.WriterWaiting());
    EXPECT_GT(pipe.Written(), BTK_PIPE_HIGH_WATER);
    EXPECT_LE(pipe.Written(), BTK_PIPE_HIGH_WATER + BTK_PIPE_CHUNK);

    // The reader gets every byte in order; the writer went on only once
    // fewer than 512 KB were unread.
    std::vector<char> piece(10000);
    int64_t position = 0;
    bool intact = true;
    for (;;) {
        const std::streamsize count = pipe.sgetn(piece.data(), static_cast<std::streamsize>(piece.size()));
        for (std::streamsize i = 0; i < count; ++i)
            intact = intact && piece[static_cast<size_t>(i)] == static_cast<char>((position + i) % 251);
        position += count;
        read_total = position;
        if (count < static_cast<std::streamsize>(piece.size()))
            break;
    }
    writer.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(position, TOTAL);
    // Read to the end of a whole chunk: nothing counts as unread.
    EXPECT_EQ(pipe.Unread(), 0);
    ASSERT_GE(committed_when_resumed.load(), 0);
    EXPECT_LT(committed_when_resumed.load() - read_when_resumed.load(), BTK_PIPE_LOW_WATER + 10000);
}

TEST(BtkMemPipeBuf, ReaderWaitingAtAChunkEndLeavesNothingUnread)
{
    btkMemPipeBuf pipe;
    int64_t room = 0;
    char* space = pipe.WriteSpace(&room);
    ASSERT_EQ(room, BTK_PIPE_CHUNK);
    std::memset(space, 'a', static_cast<size_t>(room));
    pipe.Commit(room);
    std::thread reader([&] {
        std::vector<char> bytes(static_cast<size_t>(BTK_PIPE_CHUNK) + 1);
        EXPECT_EQ(pipe.sgetn(bytes.data(), static_cast<std::streamsize>(bytes.size())),
                  static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(bytes.back(), 'b');
    });
    const auto until = std::chrono::steady_clock::now() + SINK_WAIT_LIMIT;
    while (!pipe.ReaderWaiting() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(pipe.ReaderWaiting());
    EXPECT_EQ(pipe.Unread(), 0); // the pump re-arms its socket only then
    space = pipe.WriteSpace(&room);
    ASSERT_NE(space, nullptr);
    *space = 'b';
    pipe.Commit(1);
    reader.join();
    EXPECT_EQ(pipe.Unread(), 0);
}

// A pipe reuses the chunks its reader is done with, and those of the body
// before once it is emptied: bodies of sizes around the chunk edges, and one
// of more chunks than it keeps, each written and read in uneven pieces that
// overlap, arrive whole and in order with nothing of an earlier body in them.
TEST(BtkMemPipeBuf, ReusedChunksCarryEachBodyWholeAndInOrder)
{
    btkMemPipeBuf pipe;
    const int64_t sizes[] = {1,
                             BTK_PIPE_CHUNK - 1,
                             BTK_PIPE_CHUNK,
                             BTK_PIPE_CHUNK + 1,
                             (BTK_PIPE_SPARE_CHUNKS + 5) * BTK_PIPE_CHUNK + 7,
                             3 * BTK_PIPE_CHUNK,
                             (BTK_PIPE_SPARE_CHUNKS + 1) * BTK_PIPE_CHUNK - 1};
    const auto byte_at = [](int64_t body, int64_t at) { return static_cast<char>((at * 7 + body * 31 + at / 251) & 0xFF); };
    std::vector<char> got(70001);
    for (int64_t body = 0; body < static_cast<int64_t>(std::size(sizes)); ++body) {
        SCOPED_TRACE(sizes[body]);
        const int64_t size = sizes[body];
        int64_t written = 0;
        int64_t read = 0;
        while (read < size) {
            // Up to 70,001 bytes in, in pieces of at most 5,003, then up to
            // 50,021 out.
            for (int64_t goal = std::min(size, written + 70001); written < goal;) {
                int64_t room = 0;
                char* space = pipe.WriteSpace(&room);
                ASSERT_NE(space, nullptr);
                const int64_t count = std::min({room, goal - written, int64_t{5003}});
                for (int64_t i = 0; i < count; ++i)
                    space[i] = byte_at(body, written + i);
                pipe.Commit(count);
                written += count;
            }
            if (written == size)
                pipe.Commit(-1);
            const auto want = static_cast<std::streamsize>(std::min<int64_t>(written - read, 50021));
            ASSERT_EQ(pipe.sgetn(got.data(), want), want);
            for (std::streamsize i = 0; i < want; ++i)
                ASSERT_EQ(got[static_cast<size_t>(i)], byte_at(body, read + i)) << "at " << read + i;
            read += want;
        }
        EXPECT_EQ(pipe.sgetn(got.data(), 1), 0); // ended after its last byte
        EXPECT_EQ(pipe.Written(), size);
        pipe.Reset();
    }
}

// The pump asks how much is unread while the reader takes bytes one by one
// and the writer commits: every answer lies between what was written and
// nothing, and what the reader got is every byte in order. Under the thread
// sanitizer this also shows that the reader's position is read under the
// pipe's lock only.
TEST(BtkMemPipeBuf, UnreadIsAskedWhileTheReaderConsumes)
{
    btkMemPipeBuf pipe;
    constexpr int64_t TOTAL = 3 * BTK_PIPE_CHUNK + 123;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int64_t value = 0;
        while (value < TOTAL) {
            int64_t room = 0;
            char* space = pipe.WriteSpace(&room);
            ASSERT_NE(space, nullptr);
            const int64_t count = std::min({room, TOTAL - value, int64_t{777}});
            for (int64_t i = 0; i < count; ++i)
                space[i] = static_cast<char>((value + i) % 253);
            pipe.Commit(count);
            value += count;
        }
        pipe.Commit(-1);
    });
    std::atomic<bool> sane{true};
    std::thread pump([&] {
        while (!done.load()) {
            const int64_t unread = pipe.Unread();
            if (unread < 0 || unread > TOTAL)
                sane = false;
        }
    });
    int64_t position = 0;
    bool intact = true;
    for (;;) {
        const int c = (position % 3 == 0) ? pipe.sgetc() : 0;
        const int taken = pipe.sbumpc();
        if (taken == std::char_traits<char>::eof())
            break;
        if (position % 3 == 0)
            intact = intact && c == taken;
        intact = intact && static_cast<char>(taken) == static_cast<char>(position % 253);
        ++position;
    }
    done = true;
    writer.join();
    pump.join();
    EXPECT_TRUE(sane.load());
    EXPECT_TRUE(intact);
    EXPECT_EQ(position, TOTAL);
    EXPECT_EQ(pipe.Unread(), 0);
}

// ---- side streams --------------------------------------------------------------------------

namespace {

// The three numbers of a side-stream key.
struct Key {
    int32_t port = -1, id = -1, number = -1;
};
Key parse(const btkString& key)
{
    Key parts;
    if (std::sscanf(key.Text(), "%d|%d|%d", &parts.port, &parts.id, &parts.number) != 3)
        return Key{};
    return parts;
}

// Everything a stream yields until it ends.
std::string drain(btkIStream* in)
{
    std::string bytes;
    char piece[4096];
    for (;;) {
        const int count = in->Read(piece, static_cast<int>(sizeof piece));
        if (count <= 0)
            break;
        bytes.append(piece, static_cast<size_t>(count));
    }
    return bytes;
}

struct SidebandFixture : PairFixture {
    // Writes text into a new side stream of the client to host.
    btkString send_side(const char* host, const std::string& text, bool notify = false, int64_t data = 0)
    {
        btkConnection::OStream* out = nullptr;
        btkString key;
        EXPECT_EQ(client->NewOutputStream(&out, true, host, &key, notify, data), E_OK);
        if (out == nullptr)
            return key;
        if (!text.empty())
            out->Write(text.data(), static_cast<int>(text.size()));
        out->Release();
        return key;
    }
    std::string receive_side(const char* host, const btkString& key)
    {
        btkConnection::IStream* in = nullptr;
        EXPECT_EQ(server->GetInputStream(&in, host, key.Text()), E_OK);
        if (in == nullptr)
            return "<none>";
        std::string bytes = drain(in);
        in->Release();
        return bytes;
    }
};

} // namespace

TEST_F(SidebandFixture, SideStreamsToOneHostReuseItsTunnel)
{
    const std::string big(600000, 'x'); // several transfer pieces and pipe chunks
    const btkString first = send_side("peer", big, true, 41);
    EXPECT_EQ(receive_side("peer", first), big);
    ASSERT_TRUE(client_record.wait([&] { return client_record.completed.size() == 1; }));
    EXPECT_EQ(client_record.completed[0], 41);

    const btkString second = send_side("peer", "second", true, 42);
    const Key a = parse(first);
    const Key b = parse(second);
    EXPECT_GT(a.port, 0);
    EXPECT_EQ(b.port, a.port);
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(a.number, 0);
    EXPECT_EQ(b.number, 1);
    EXPECT_EQ(receive_side("peer", second), "second");
    ASSERT_TRUE(client_record.wait([&] { return client_record.completed.size() == 2; }));

    // Another host gets a tunnel of its own; a send copies its input.
    btkMemStream* source = new btkMemStream;
    source->AddRef();
    ASSERT_TRUE(source->OpenDefault(nullptr));
    source->Write("sent", 4);
    source->Flush();
    btkString third;
    EXPECT_EQ(client->Send(source, 4, true, nullptr, &third), E_OK);
    source->Release();
    const Key c = parse(third);
    EXPECT_EQ(c.port, a.port);
    EXPECT_NE(c.id, a.id);
    EXPECT_EQ(c.number, 0);
    EXPECT_EQ(receive_side(nullptr, third), "sent");
}

TEST_F(SidebandFixture, EmptySideStreamArrivesEnded)
{
    const btkString key = send_side("h", "");
    btkConnection::IStream* in = nullptr;
    ASSERT_EQ(server->GetInputStream(&in, "h", key.Text()), E_OK);
    char byte = 0;
    EXPECT_EQ(in->Read(&byte, 1), 0);
    EXPECT_NE(in->StateOf() & BTK_STREAM_EOF, 0);
    in->Release();
}

TEST_F(SidebandFixture, KeysThatNameNoSideStreamAreRefused)
{
    int32_t low = 0, high = 0;
    ASSERT_TRUE(plat_socket_ephemeral_range(&low, &high));
    // The first good key fixes the port this connection's keys may name.
    const btkString good = send_side("h", "ok");
    EXPECT_EQ(receive_side("h", good), "ok");
    const Key k = parse(good);
    const int32_t other_port = k.port == high ? k.port - 1 : k.port + 1;
    const struct {
        btkString key;
    } cases[] = {
        {btkString::Format("%d|%d", k.port, k.id)},
        {btkString::Format("%d|%d|0|1", k.port, k.id)},
        {btkString::Format("%d|x|0", k.port)},
        {btkString::Format("%d|%d|0z", k.port, k.id)},
        {btkString::Format(" %d|%d|0", k.port, k.id)},
        {btkString::Format("+%d|%d|0", k.port, k.id)},
        {btkString::Format("%d||0", k.port)},
        {btkString::Format("%d|%d|", k.port, k.id)},
        {btkString::Format("%d|%d|-", k.port, k.id)},
        {btkString::Format("%d|%d|0", other_port, k.id)},
        {btkString::Format("%d|%d|0", low - 1, k.id)},
        {btkString::Format("99999999999|%d|0", k.id)},
    };
    for (const auto& c : cases) {
        btkConnection::IStream* in = nullptr;
        EXPECT_EQ(server->GetInputStream(&in, "h", c.key.Text()), E_NOT_FOUND) << c.key.Text();
        EXPECT_EQ(in, nullptr);
    }
}

// The tunnel's bytes as the sending side writes them, seen by a receiver of
// our own: its id must come back first; one that no tunnel waits for is
// dropped.
TEST_F(SidebandFixture, TunnelWireFormat)
{
    const btkString key = send_side("wire", "abc");
    const Key k = parse(key);

    btkSocketStream stranger;
    ASSERT_TRUE(stranger.Connect(btkNetAddress(k.port, "127.0.0.1"), btkTimeValue{5, 0}));
    stranger.WriteInt32(k.id ^ 1);
    stranger.Flush();
    int32_t nothing = 0;
    stranger.ReadInt32(nothing);
    EXPECT_TRUE(stranger.IsBad());

    btkSocketStream tunnel;
    ASSERT_TRUE(tunnel.Connect(btkNetAddress(k.port, "127.0.0.1"), btkTimeValue{5, 0}));
    tunnel.WriteInt32(k.id);
    tunnel.Flush();
    unsigned char bytes[15] = {};
    ASSERT_EQ(tunnel.Read(bytes, sizeof bytes), static_cast<int>(sizeof bytes));
    const unsigned char id[4] = {static_cast<unsigned char>(k.id >> 24), static_cast<unsigned char>(k.id >> 16),
                                 static_cast<unsigned char>(k.id >> 8), static_cast<unsigned char>(k.id)};
    EXPECT_EQ(std::memcmp(bytes, id, 4), 0);
    const unsigned char rest[11] = {0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(bytes + 4, rest, sizeof rest), 0);
}

// Bodies of many sizes, from each kind of source, reach a tunnel reader of
// our own in the tunnel's form: number, length and the bytes, one body after
// another. The sources: the side stream's own memory; a memory stream sent
// from its read position with bytes still in its put area, in chunks that
// do not divide the pieces a tunnel sends at once; a stream whose
// serializer reads by operations (taken through a transfer buffer).
TEST_F(SidebandFixture, BodiesOfEverySizeAndSourceKeepTheTunnelsForm)
{
    enum Source { OWN, MEMORY, OTHER };
    const struct {
        size_t size;
        Source source;
    } cases[] = {
        {4096, OWN},      {4097, MEMORY},   {4097, OTHER},   {65536, OWN},  {65536, MEMORY}, {65537, OTHER},
        {1 << 20, OWN},   {1 << 20, MEMORY}, {1 << 20, OTHER}, {1, MEMORY},  {3, OWN},        {262143, MEMORY},
        {262145, MEMORY}, {524289, OWN},    {100003, OTHER},  {999999, MEMORY},
    };
    std::map<int32_t, std::unique_ptr<btkSocketStream>> tunnels; // by id: each tunnel a body went through
    int32_t port = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const size_t size = cases[i].size;
        std::string body(size, '\0');
        for (size_t at = 0; at < size; ++at)
            body[at] = static_cast<char>((at * 131 + at / 251 + i) % 256);
        btkString key;
        if (cases[i].source == OWN) {
            key = send_side("form", body);
        } else {
            auto* source = new btkMemStream;
            source->AddRef();
            btkIOSerializer* serializer = btkBinarySerializer::Instance();
            if (cases[i].source == OTHER)
                serializer = btkAsciiSerializer::Instance();
            ASSERT_TRUE(source->Open(1000, serializer));
            source->Write("ahead", 5);
            source->Write(body.data(), static_cast<int>(size));
            char ahead[5];
            ASSERT_EQ(source->Read(ahead, 5), 5);
            source->Write("behind", 6); // past the length sent
            EXPECT_EQ(client->Send(source, static_cast<int64_t>(size), true, "form", &key), E_OK);
            source->Release();
        }
        const Key k = parse(key);
        ASSERT_GE(k.number, 0) << key.Text();
        if (port == 0)
            port = k.port;
        std::unique_ptr<btkSocketStream>& tunnel = tunnels[k.id];
        if (tunnel == nullptr) {
            tunnel = std::make_unique<btkSocketStream>();
            ASSERT_TRUE(tunnel->Connect(btkNetAddress(port, "127.0.0.1"), btkTimeValue{5, 0}));
            tunnel->WriteInt32(k.id);
            tunnel->Flush();
            int32_t echo = 0;
            tunnel->ReadInt32(echo);
            ASSERT_EQ(echo, k.id);
        }
        std::string got(8 + size, '\0');
        ASSERT_EQ(tunnel->Read(got.data(), static_cast<int>(got.size())), static_cast<int>(got.size()))
            << "body " << i << " of " << size << " bytes";
        const auto word = [](uint32_t value) {
            return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)};
        };
        EXPECT_TRUE(got == word(static_cast<uint32_t>(k.number)) + word(static_cast<uint32_t>(size)) + body)
            << "body " << i << " of " << size << " bytes";
    }
}

// The receiving side against a sending side of our own: bodies in chunks
// ended by a zero count, and a wrong id echoed back ends the stream empty.
TEST_F(SidebandFixture, ReceiverReadsChunksAndChecksTheEcho)
{
    btkServerSocket listener;
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    std::thread sender([&] {
        for (int round = 0; round < 2; ++round) {
            btkSocketStream tunnel;
            if (!listener.Accept(tunnel, btkTimeValue{10, 0}))
                return;
            int32_t id = 0;
            tunnel.ReadInt32(id);
            if (round == 0) {
                tunnel.WriteInt32(id + 1); // not what it sent
                tunnel.Flush();
                continue;
            }
            tunnel.WriteInt32(id);
            tunnel.WriteInt32(0);
            tunnel.WriteInt32(-1);
            tunnel.WriteInt32(2);
            tunnel.Write("hi", 2);
            tunnel.WriteInt32(5);
            tunnel.Write("there", 5);
            tunnel.WriteInt32(0);
            tunnel.Flush();
            char end = 0;
            (void)tunnel.Read(&end, 1); // until the receiver lets go
        }
    });
    const btkString wrong = btkString::Format("%d|%d|0", listener.Port(), 7);
    EXPECT_EQ(receive_side("s", wrong), "");
    const btkString right = btkString::Format("%d|%d|0", listener.Port(), 8);
    EXPECT_EQ(receive_side("s", right), "hithere");
    finish(server, &server_record);
    server = nullptr;
    sender.join();
}

// The receiving side against a sending side of our own that sends the id's
// echo and every head and body in one piece: bodies of sizes around what one
// receive takes each arrive whole, whatever a receive took of the heads and
// bodies behind them.
TEST_F(SidebandFixture, BodiesSentBackToBackArriveWhole)
{
    constexpr int32_t ID = 9;
    const size_t sizes[] = {1, 4088, 4089, 16375, 16376, 16377, 0, 70000, 5, 16384, 32768};
    std::vector<std::string> bodies;
    std::string wire;
    const auto add_word = [&wire](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            wire += static_cast<char>((value >> shift) & 0xFF);
    };
    add_word(ID);
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string body(sizes[i], '\0');
        for (size_t at = 0; at < body.size(); ++at)
            body[at] = static_cast<char>((at * 7 + i) % 251);
        add_word(static_cast<uint32_t>(i));
        add_word(static_cast<uint32_t>(body.size()));
        wire += body;
        bodies.push_back(std::move(body));
    }
    btkServerSocket listener;
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    std::thread sender([&] {
        btkSocketStream tunnel;
        if (!listener.Accept(tunnel, btkTimeValue{10, 0}))
            return;
        int32_t id = 0;
        tunnel.ReadInt32(id);
        PlatSendPiece all{wire.data(), wire.size()};
        if (id != ID || !btk_sock_send_all(&tunnel, &all, 1))
            return;
        char end = 0;
        (void)tunnel.Read(&end, 1); // until the receiver lets go
    });
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const btkString key = btkString::Format("%d|%d|%d", listener.Port(), ID, static_cast<int>(i));
        EXPECT_TRUE(receive_side("s", key) == bodies[i]) << "body " << i << " of " << sizes[i] << " bytes";
    }
    finish(server, &server_record);
    server = nullptr;
    sender.join();
}

// A same-user process that connects to the sideband listener and sends
// nothing is dropped after a bounded wait: the tunnel behind it still comes
// and carries its side stream.
TEST_F(SidebandFixture, SilentClientDoesNotHoldUpTheTunnelsBehindIt)
{
    const btkString key = send_side("h", "after", true, 7);
    const Key k = parse(key);
    btkSocketStream silent;
    ASSERT_TRUE(silent.Connect(btkNetAddress(k.port, "127.0.0.1"), btkTimeValue{5, 0}));

    btkConnection::IStream* in = nullptr;
    ASSERT_EQ(server->GetInputStream(&in, "h", key.Text()), E_OK);
    const bool sent = client_record.wait([&] { return client_record.completed.size() == 1; });
    EXPECT_TRUE(sent);
    if (sent) {
        EXPECT_EQ(drain(in), "after");
    }
    in->Release();
    // The listener let go of the silent one.
    char byte = 0;
    EXPECT_LE(silent.Read(&byte, 1), 0);
}

// When the reader of a new incoming tunnel cannot be started, the side
// stream asked for is refused and goes back onto the free ones; later side
// streams still arrive. A tunnel whose writer cannot be started is no
// tunnel at all.
TEST_F(SidebandFixture, TunnelWithoutItsThreadIsRefused)
{
    const btkString key = send_side("h", "later");
    btk_sock_fail_tunnel_threads(true);
    btkConnection::IStream* in = nullptr;
    EXPECT_EQ(server->GetInputStream(&in, "h", key.Text()), E_NOT_FOUND);
    EXPECT_EQ(in, nullptr);
    btkConnection::OStream* out = nullptr;
    btkString other;
    EXPECT_EQ(client->NewOutputStream(&out, true, "elsewhere", &other, false, 0), E_NO_MEMORY);
    EXPECT_EQ(out, nullptr);
    btk_sock_fail_tunnel_threads(false);
    EXPECT_EQ(receive_side("h", key), "later");
}

// A tunnel's bodies come off it as they arrive, whether asked for yet or
// not: one asked for after the next one's body arrives whole.
TEST_F(SidebandFixture, BodiesAskedForOutOfOrderArriveWhole)
{
    const std::string big(300000, 'b'); // more than the socket buffers
    const btkString first = send_side("h", big, true, 1);
    EXPECT_EQ(receive_side("h", first), big);
    ASSERT_TRUE(client_record.wait([&] { return client_record.completed.size() == 1; }));
    const btkString second = send_side("h", "second", true, 2);
    ASSERT_TRUE(client_record.wait([&] { return client_record.completed.size() == 2; }));
    const btkString third = send_side("h", big, true, 3);
    ASSERT_TRUE(client_record.wait([&] { return client_record.completed.size() == 3; }));
    ASSERT_EQ(parse(third).id, parse(first).id);
    EXPECT_EQ(receive_side("h", third), big);
    EXPECT_EQ(receive_side("h", second), "second");
}

// Side streams waiting for their bodies hold no worker of the event pool
// (three here): more of them than workers, on tunnels of their own, all
// arrive when their writers let go in the opposite order.
TEST_F(SidebandFixture, WaitingSideStreamsHoldNoPoolWorker)
{
    constexpr int COUNT = 8;
    std::vector<btkConnection::OStream*> outs(COUNT, nullptr);
    std::vector<btkString> keys(COUNT);
    for (int i = 0; i < COUNT; ++i) {
        ASSERT_EQ(client->NewOutputStream(&outs[i], true, "h", &keys[i], false, 0), E_OK);
        const std::string text = "body " + std::to_string(i);
        outs[i]->Write(text.data(), static_cast<int>(text.size()));
    }
    std::vector<btkConnection::IStream*> ins(COUNT, nullptr);
    for (int i = 0; i < COUNT; ++i)
        ASSERT_EQ(server->GetInputStream(&ins[i], "h", keys[i].Text()), E_OK);
    for (int i = COUNT - 1; i >= 0; --i)
        outs[i]->Release();
    for (int i = 0; i < COUNT; ++i) {
        EXPECT_EQ(parse(keys[i]).number, 0);
        EXPECT_EQ(drain(ins[i]), "body " + std::to_string(i));
        ins[i]->Release();
    }
}

// ---- what a peer can make the receiving side hold -------------------------------------------

namespace {

// Threads of this process.
int thread_count()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// A sending side of the test's own: its listener accepts every tunnel and
// keeps it open until the peer goes; echo tells whether it answers the id,
// and then body sends the bodies.
struct TestPeer {
    btkServerSocket listener;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::unique_ptr<btkSocketStream>> held;
    std::thread accepting;

    TestPeer(bool echo, std::function<void(btkSocketStream&)> bodies)
    {
        EXPECT_TRUE(listener.Listen(0, "127.0.0.1"));
        accepting = std::thread([this, echo, bodies] {
            while (!stop) {
                auto tunnel = std::make_unique<btkSocketStream>();
                if (!listener.Accept(*tunnel, btkTimeValue{0, 50000}))
                    continue;
                if (echo) {
                    int32_t id = 0;
                    tunnel->ReadInt32(id);
                    tunnel->WriteInt32(id);
                    bodies(*tunnel);
                    tunnel->Flush();
                }
                std::lock_guard<std::mutex> hold(lock);
                held.push_back(std::move(tunnel));
            }
        });
    }
    ~TestPeer() { go(); }
    // Ends the peer: its tunnels close.
    void go()
    {
        stop = true;
        if (accepting.joinable())
            accepting.join();
        std::lock_guard<std::mutex> hold(lock);
        held.clear();
    }
    btkString key(int32_t id, int32_t number) const { return btkString::Format("%d|%d|%d", listener.Port(), id, number); }
};

void write_body(btkSocketStream& tunnel, int32_t number, const std::string& bytes)
{
    tunnel.WriteInt32(number);
    tunnel.WriteInt32(static_cast<int32_t>(bytes.size()));
    tunnel.Write(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

// Each tunnel id a peer names keeps a tunnel and a reader thread: past the
// limit the keys are refused and the connection fails.
TEST_F(SidebandFixture, ManyTunnelIdsFailTheConnectionAndHoldFewThreads)
{
    TestPeer peer(false, nullptr);
    const int before = thread_count();
    constexpr int KEYS = 200;
    std::vector<btkConnection::IStream*> ins;
    int refused = 0;
    for (int32_t id = 1; id <= KEYS; ++id) {
        btkConnection::IStream* in = nullptr;
        if (server->GetInputStream(&in, "s", peer.key(id, 0).Text()) == E_OK)
            ins.push_back(in);
        else
            ++refused;
    }
    EXPECT_EQ(static_cast<int>(ins.size()), BTK_SIDE_MAX_TUNNELS);
    EXPECT_EQ(refused, KEYS - BTK_SIDE_MAX_TUNNELS);
    EXPECT_LE(thread_count(), before + BTK_SIDE_MAX_TUNNELS + 4);
    EXPECT_TRUE(server_record.wait([&] { return server_record.errors >= 1; })) << "the connection did not fail";
    for (btkConnection::IStream* in : ins)
        in->Release();
}

// A reader whose tunnel id never comes back lets go after a bounded wait,
// while the sending side still holds the tunnel open: its stream ends
// empty.
TEST_F(SidebandFixture, ATunnelIdNeverEchoedEndsItsStream)
{
    TestPeer peer(false, nullptr);
    btkConnection::IStream* in = nullptr;
    ASSERT_EQ(server->GetInputStream(&in, "s", peer.key(3, 0).Text()), E_OK);
    std::mutex done_lock;
    std::condition_variable done;
    bool finished = false;
    std::thread reader([&] {
        EXPECT_EQ(drain(in), "");
        std::lock_guard<std::mutex> hold(done_lock);
        finished = true;
        done.notify_all();
    });
    {
        std::unique_lock<std::mutex> hold(done_lock);
        EXPECT_TRUE(done.wait_for(hold, std::chrono::seconds(40), [&] { return finished; }))
            << "the reader still waits for an echo";
    }
    peer.go(); // lets a waiting reader go in any case
    reader.join();
    in->Release();
    EXPECT_EQ(server_record.errors, 0) << "a silent sending side is no failure of the connection";
}

// Bodies nobody asked for are kept for their numbers only up to a limit of
// bodies and of bytes, and a number whose body waits unread is not sent
// again: each fails the connection.
TEST_F(SidebandFixture, UnrequestedBodiesAreBoundedAndNoNumberComesTwice)
{
    const struct {
        const char* what;
        std::function<void(btkSocketStream&)> bodies;
    } cases[] = {
        {"more bodies than the limit",
         [](btkSocketStream& tunnel) {
             for (int32_t number = 1; number <= BTK_SIDE_MAX_UNREQUESTED_BODIES + 8; ++number)
                 write_body(tunnel, number, "small");
         }},
        {"more bytes than the limit",
         [](btkSocketStream& tunnel) {
             const std::string megabyte(1 << 20, 'm');
             for (int32_t number = 1; number <= (BTK_SIDE_MAX_UNREQUESTED_BYTES >> 20) + 2; ++number)
                 write_body(tunnel, number, megabyte);
         }},
        {"one number twice",
         [](btkSocketStream& tunnel) {
             write_body(tunnel, 5, "first");
             write_body(tunnel, 5, "again");
         }},
    };
    for (const auto& c : cases) {
        // A connection of its own for each case, from a peer outside the
        // transport: each case fails it.
        Record own_record;
        AcceptorSink own_sink{&own_record};
        btkAcceptor* own = listen(&own_sink);
        ASSERT_NE(own, nullptr);
        btkSocketStream far_end;
        Record record;
        ConnectionSink sink{&record};
        btkConnection* fresh = accept_peer(own, &own_record, &far_end, &sink);
        ASSERT_NE(fresh, nullptr) << c.what;
        TestPeer peer(true, c.bodies);
        btkConnection::IStream* in = nullptr;
        ASSERT_EQ(fresh->GetInputStream(&in, "s", peer.key(9, 0).Text()), E_OK) << c.what;
        EXPECT_TRUE(record.wait([&] { return record.errors >= 1; })) << c.what << ": the connection did not fail";
        peer.go();
        EXPECT_EQ(drain(in), "") << c.what;
        in->Release();
        finish(fresh, &record);
        finish(own, &own_record);
    }
}

// A connection the acceptor made for a peer outside the transport.
struct RawPeerFixture : NetFixture {
    Record acceptor_record, record;
    AcceptorSink acceptor_sink{&acceptor_record};
    ConnectionSink sink{&record};
    btkAcceptor* acceptor = nullptr;
    btkSocketStream peer;
    btkConnection* connection = nullptr;

    void SetUp() override
    {
        acceptor = listen(&acceptor_sink);
        ASSERT_NE(acceptor, nullptr);
        connection = accept_peer(acceptor, &acceptor_record, &peer, &sink);
        ASSERT_NE(connection, nullptr);
    }
};

// Messages of several threads, some through output streams and some through
// Send, go from a connection to a peer that reads slowly through small
// socket buffers, so that gathered writes end short and go on where they
// stopped: every message arrives whole and once, each thread's in the order
// it released them, and each asked completion is signalled.
TEST_F(RawPeerFixture, ConcurrentMessagesToASlowPeerArriveWholeAndInOrder)
{
    // (The peer's receive buffer stays as it is: shrunk on a connected
    // socket, the window it advertised already goes stale.)
    const int32_t small = 4096;
    ASSERT_EQ(plat_setsockopt(static_cast<btkSockConnection*>(connection)->Stream().Socket()->Handle(), PLAT_SOL_SOCKET,
                              PLAT_SO_SNDBUF, reinterpret_cast<const char*>(&small), int(sizeof small)),
              0);

    constexpr int THREADS = 4;
    constexpr int EACH = 60;
    // Message i of thread t: t, i, n, then n values t * 1000003 + i + k;
    // n crosses the output buffers' chunk size now and then.
    auto count_of = [](int t, int i) { return int32_t((i * 7919 + t * 131) % 20000); };
    auto value_of = [](int t, int i, int k) { return int32_t(t * 1000003 + i + k); };
    std::atomic<int> notified{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                std::vector<int32_t> values{t, i, count_of(t, i)};
                for (int k = 0; k < count_of(t, i); ++k)
                    values.push_back(value_of(t, i, k));
                if (t == 0) {
                    // Send copies a stream as a message of its own.
                    btkMemStream input;
                    ASSERT_TRUE(input.Open(1024, btkXDRSerializer::Instance()));
                    for (int32_t value : values)
                        input.WriteInt32(value);
                    input.Flush();
                    input.Seek(0, std::ios_base::in);
                    ASSERT_EQ(connection->Send(&input, int64_t(values.size() * 4), false, nullptr, nullptr), E_OK);
                    continue;
                }
                const bool notify = i % 2 == 0;
                if (notify)
                    ++notified;
                btkConnection::OStream* out = nullptr;
                ASSERT_EQ(connection->NewOutputStream(&out, false, nullptr, nullptr, notify, int64_t(t) << 32 | i),
                          E_OK);
                for (int32_t value : values)
                    out->WriteInt32(value);
                out->Release();
            }
        });

    // The peer reads a few kilobytes at a time.
    std::vector<int> next(THREADS, 0);
    std::vector<unsigned char> pending;
    size_t at = 0;
    auto read_value = [&](int32_t* value) {
        while (pending.size() - at < 4) {
            unsigned char piece[3000];
            const int count = plat_recv(peer.Socket()->Handle(), reinterpret_cast<char*>(piece), int(sizeof piece), 0);
            if (count <= 0)
                return false;
            pending.erase(pending.begin(), pending.begin() + long(at));
            at = 0;
            pending.insert(pending.end(), piece, piece + count);
        }
        const unsigned char* b = pending.data() + at;
        at += 4;
        *value = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
        return true;
    };
    for (int m = 0; m < THREADS * EACH; ++m) {
        int32_t t = -1, i = -1, n = -1;
        ASSERT_TRUE(read_value(&t) && read_value(&i) && read_value(&n)) << "message " << m;
        ASSERT_TRUE(t >= 0 && t < THREADS) << "message " << m << " thread " << t;
        ASSERT_EQ(i, next[size_t(t)]) << "thread " << t;
        ASSERT_EQ(n, count_of(t, i));
        for (int k = 0; k < n; ++k) {
            int32_t value = 0;
            ASSERT_TRUE(read_value(&value));
            ASSERT_EQ(value, value_of(t, i, k)) << "thread " << t << " message " << i << " value " << k;
        }
        ++next[size_t(t)];
    }
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_TRUE(record.wait([&] { return int(record.completed.size()) == notified.load(); }));
    EXPECT_EQ(connection->StatusCode(), E_OK);
    finish(connection, &record);
    finish(acceptor, &acceptor_record);
}

// A connection closed while several threads write to it: a write in
// progress ends before the socket closes, the threads' later messages are
// refused, and the peer reads what went out up to the end of the stream.
TEST_F(RawPeerFixture, ClosingWhileThreadsWriteRefusesTheLaterMessages)
{

    std::atomic<int64_t> received{0};
    std::thread reader([&] {
        char piece[8192];
        for (int count; (count = plat_recv(peer.Socket()->Handle(), piece, int(sizeof piece), 0)) > 0;)
            received += count;
    });
    constexpr int THREADS = 3;
    std::atomic<int> refused{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t)
        senders.emplace_back([&] {
            const std::vector<char> bytes(size_t(3000), 'x');
            for (;;) {
                btkConnection::OStream* out = nullptr;
                if (connection->NewOutputStream(&out, false, nullptr, nullptr, true, 1) != E_OK) {
                    ++refused;
                    return;
                }
                out->Write(bytes.data(), int(bytes.size()));
                out->Release();
            }
        });
    for (int i = 0; i < 1000 && received.load() <= 1000000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    (void)connection->Close();
    for (std::thread& sender : senders)
        sender.join();
    reader.join();
    EXPECT_EQ(refused.load(), THREADS);
    EXPECT_GT(received.load(), 1000000);
    EXPECT_TRUE(record.wait([&] { return record.finished == 1; }));
    connection->Release();
    finish(acceptor, &acceptor_record);
}
