/*
 * Tests address parsing, address records, and listening and connected sockets, using real sockets
 * on the local machine. Most connection tests listen on port 0, so that the system picks a free
 * port, and then connect to the port the server reports. Failures are checked through return codes
 * and, for connects, through the thread's last error, which has to be read before another socket
 * call can change it.
 */
#include "zarevud/baselib/srcnet/btksocket.h"

#include "platform/plat_lasterror.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Copies the generic address into an IPv4 structure and prints its four bytes in memory order.
// That is network order, so the first byte is the first dotted part on hosts of either byte order.
std::string ipv4_text(const btkAddrInfo& record)
{
    PlatSockAddrIn in;
    std::memcpy(&in, record.address, sizeof in);
    const auto* b = reinterpret_cast<const uint8_t*>(&in.address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

}  // namespace

TEST(BtkNetAddress, ParsesHostColonPort)
{
    struct Case {
        const char* text;
        const char* host;   // null: unset
        int32_t port;
    };
    // A colon with nothing after it stays in the host, and a port ends at its first non-digit, so
    // "12x" gives 12. The parser does not check the range: 65536 is kept here and refused later by
    // the btk_addr functions.
    const Case cases[] = {
        { "host:1234", "host", 1234 },
        { ":80", nullptr, 80 },
        { "host", "host", 0 },
        { "host:", "host:", 0 },
        { "a::1", "a:", 0 },
        { "h:12x", "h", 12 },
        { "h:65536", "h", 65536 },
    };
    for (const Case& c : cases) {
        btkNetAddress address(c.text);
        EXPECT_EQ(address.GetPort(), c.port) << c.text;
        EXPECT_EQ(address.HostIsSet(), c.host != nullptr) << c.text;
        // GetHost() fills in an unset host, so it is called here just for the cases that expect
        // one.
        if (c.host) {
            EXPECT_STREQ(address.GetHost().Text(), c.host) << c.text;
        }
    }
}

TEST(BtkNetAddress, UnsetHostBecomesLocalShortName)
{
    btkString expected;
    ASSERT_TRUE(btkResolveLocalHost(expected));
    EXPECT_GT(expected.Length(), 0);
    // A short name has no domain part, hence no dot.
    EXPECT_EQ(std::strchr(expected.Text(), '.'), nullptr);

    btkNetAddress address(8080, nullptr);
    EXPECT_FALSE(address.HostIsSet());
    // This first GetHost() call stores the local name in the address, which is why HostIsSet()
    // changes from false to true around it.
    EXPECT_STREQ(address.GetHost().Text(), expected.Text());
    EXPECT_TRUE(address.HostIsSet());

    // Copied after the name was filled in, so the copy holds both that name and the port.
    btkNetAddress copy(address);
    EXPECT_STREQ(copy.GetHost().Text(), expected.Text());
    EXPECT_EQ(copy.GetPort(), 8080);
}

TEST(BtkAddr, PortsOutOfRangeAndNullRecordsAreRefused)
{
    btkAddrInfo record;
    // The values just outside the 16-bit port range 0 to 65535, one on either side.
    for (int32_t port : { 65536, -1 }) {
        EXPECT_EQ(btk_addr_loopback(&record, PLAT_AF_INET, port), E_INVALID_ARG);
        EXPECT_EQ(btk_addr_any(&record, PLAT_AF_INET, port), E_INVALID_ARG);
        EXPECT_EQ(btk_addr_resolve(&record, PLAT_AF_UNSPEC, "localhost", port), E_INVALID_ARG);
        // This name cannot resolve, which would give E_ERROR; E_INVALID_ARG shows that the bad
        // port is reported instead.
        EXPECT_EQ(btk_addr_for(&record, PLAT_AF_UNSPEC, "example.invalid", port), E_INVALID_ARG);
        EXPECT_EQ(btk_addr_for(&record, PLAT_AF_UNSPEC, nullptr, port), E_INVALID_ARG);
    }
    EXPECT_EQ(btk_addr_loopback(nullptr, PLAT_AF_INET, 80), E_INVALID_ARG);
    EXPECT_EQ(btk_addr_resolve(&record, PLAT_AF_INET, nullptr, 80), E_INVALID_ARG);
    // 99 is not one of the address families used here, so no record can be built for it.
    EXPECT_EQ(btk_addr_any(&record, 99, 80), E_INVALID_ARG);
}

TEST(BtkAddr, LoopbackAndWildcardRecords)
{
    btkAddrInfo record;
    // "LOCALHOST" never reaches name resolution and is 127.0.0.1 on a machine
    // with IPv4.
    ASSERT_FALSE(btk_host_lacks_ipv4());
    for (const char* host : { "LOCALHOST", "localhost", "" }) {
        ASSERT_EQ(btk_addr_for(&record, PLAT_AF_UNSPEC, host, 4321), E_OK) << host;
        EXPECT_EQ(record.family, PLAT_AF_INET);
        // The size of an IPv4 socket address; the IPv6 one below takes 28 bytes.
        EXPECT_EQ(record.address_length, 16);
        EXPECT_EQ(ipv4_text(record), "127.0.0.1");
        EXPECT_EQ(btk_addr_port(&record), 4321);
        EXPECT_EQ(record.next, nullptr);
    }

    ASSERT_EQ(btk_addr_loopback(&record, PLAT_AF_INET6, 7), E_OK);
    EXPECT_EQ(record.family, PLAT_AF_INET6);
    EXPECT_EQ(record.address_length, 28);
    EXPECT_EQ(btk_addr_port(&record), 7);

    ASSERT_EQ(btk_addr_any(&record, PLAT_AF_INET, 99), E_OK);
    EXPECT_EQ(ipv4_text(record), "0.0.0.0");
    // With no family given, the wildcard record falls back to IPv4.
    ASSERT_EQ(btk_addr_any(&record, PLAT_AF_UNSPEC, 99), E_OK);
    EXPECT_EQ(record.family, PLAT_AF_INET);
    EXPECT_EQ(btk_addr_port(&record), 99);

    // Setting a port returns the one it replaces, here 99. A port out of range or a null record
    // gives -1.
    EXPECT_EQ(btk_addr_set_port(&record, 100), 99);
    EXPECT_EQ(btk_addr_port(&record), 100);
    EXPECT_EQ(btk_addr_set_port(&record, 65536), -1);
    EXPECT_EQ(btk_addr_set_port(nullptr, 1), -1);
    // A record without a concrete family has no port field to read, so the result is -1.
    record.family = PLAT_AF_UNSPEC;
    EXPECT_EQ(btk_addr_port(&record), -1);
}

TEST(BtkAddr, ResolvesNamesAndReportsFailures)
{
    btkAddrInfo record;
    ASSERT_EQ(btk_addr_resolve(&record, PLAT_AF_UNSPEC, "127.0.0.1", 80), E_OK);
    EXPECT_EQ(ipv4_text(record), "127.0.0.1");
    btk_addr_release(&record);
    EXPECT_EQ(record.canonical_name, nullptr);
    // The .invalid domain is reserved and never resolves, so the failure does not depend on the
    // network's names.
    EXPECT_EQ(btk_addr_resolve(&record, PLAT_AF_UNSPEC, "no-such-host.invalid", 80), E_ERROR);

    PlatAddrInfo hints{};
    hints.family = PLAT_AF_INET;
    btkAddrInfo* resolved = nullptr;
    ASSERT_EQ(btk_resolve_address("127.0.0.1", "8080", &hints, &resolved), 0);
    EXPECT_EQ(btk_addr_port(resolved), 8080);
    // The resolved record points at an address kept outside its own storage array.
    EXPECT_NE(resolved->address, reinterpret_cast<PlatSockAddr*>(resolved->storage));
    btk_resolve_address_free(resolved);
    btk_resolve_address_free(nullptr);
    // Cleared first, so that the check below can tell that a failed lookup hands out no list.
    resolved = nullptr;
    EXPECT_NE(btk_resolve_address("no-such-host.invalid", nullptr, &hints, &resolved), 0);
    EXPECT_EQ(resolved, nullptr);
}

TEST(BtkServerSocket, ListensOnChosenPortAndWaitsForConnections)
{
    btkServerSocket server;
    ASSERT_TRUE(server.Listen(0, "localhost"));
    ASSERT_GT(server.Port(), 0);
    EXPECT_EQ(server.Listener()->Port(), server.Port());
    PlatSockAddrIn bound{};
    int length = sizeof bound;
    ASSERT_EQ(btk_getsockname(server.Listener()->Handle(), reinterpret_cast<PlatSockAddr*>(&bound), &length), 0);
    // The system keeps the port in network order, so the two bytes are swapped on a little-endian
    // host. Port 8080 is 0x1F90 and reads as 0x901F; the low byte 0x1F moves up and the high byte
    // 0x90 moves down, giving 0x1F90 again.
    EXPECT_EQ(((bound.port & 0xFF) << 8) | (bound.port >> 8), server.Port());

    // The time is seconds and microseconds, so this waits 20 ms with no client around.
    EXPECT_FALSE(server.WaitForConnection({ 0, 20000 }));

    btkStreamSocket client;
    ASSERT_TRUE(client.ConnectTo("LOCALHOST", server.Port(), PLAT_AF_UNSPEC, { 5, 0 }));
    EXPECT_EQ(client.Family(), PLAT_AF_INET);
    // The connect has already completed, so the connection is queued and the unlimited wait can
    // return.
    EXPECT_TRUE(server.WaitForConnection(BTK_TIME_UNLIMITED));
    btkStreamSocket* accepted = server.AcceptStream();
    ASSERT_NE(accepted, nullptr);
    int sent = 0;
    ASSERT_TRUE(client.Send("ping", 4, &sent, false));
    EXPECT_EQ(sent, 4);
    char buffer[8] = {};
    int received = 0;
    ASSERT_TRUE(accepted->Receive(buffer, sizeof buffer, &received, false));
    EXPECT_EQ(std::string(buffer, size_t(received)), "ping");
    // AcceptStream() returns a heap object that belongs to the caller.
    delete accepted;
}

TEST(BtkServerSocket, PortInUseFailsWithSystemError)
{
    btkServerSocket first;
    ASSERT_TRUE(first.Listen(0, "localhost"));
    btkServerSocket second;
    EXPECT_FALSE(second.Listen(first.Port(), "localhost"));
    EXPECT_EQ(second.GetError(), E_SYSTEM_ERROR);
    // A failed Listen() leaves no listener behind, and the wait below has to cope with that by
    // returning false.
    EXPECT_EQ(second.Listener(), nullptr);
    EXPECT_FALSE(second.WaitForConnection({ 0, 0 }));
}

TEST(BtkStreamSocket, FailedConnectsLeaveTheSocketClosed)
{
    // The inner block listens just to learn a free port. Once the server is gone nothing listens
    // there, so a connect is refused.
    int port;
    {
        btkServerSocket server;
        ASSERT_TRUE(server.Listen(0, "localhost"));
        port = server.Port();
    }
    btkStreamSocket socket;
    // Connecting with and without a time limit must end in the same error and the same closed
    // state.
    for (btkTimeValue timeout : { BTK_TIME_UNLIMITED, btkTimeValue{ 2, 0 } }) {
        EXPECT_FALSE(socket.ConnectTo("localhost", port, PLAT_AF_UNSPEC, timeout));
        EXPECT_EQ(plat_get_last_error(), PLAT_WSAECONNREFUSED);
        EXPECT_FALSE(socket.IsOpen());
        EXPECT_EQ(socket.Family(), 0);
    }
    // A missing host, a name that does not resolve and a port out of range fail before there is an
    // address to connect to.
    EXPECT_FALSE(socket.ConnectTo(nullptr, port, PLAT_AF_UNSPEC, BTK_TIME_UNLIMITED));
    EXPECT_FALSE(socket.ConnectTo("no-such-host.invalid", port, PLAT_AF_UNSPEC, BTK_TIME_UNLIMITED));
    EXPECT_FALSE(socket.ConnectTo("localhost", 65536, PLAT_AF_UNSPEC, BTK_TIME_UNLIMITED));
    EXPECT_FALSE(socket.IsOpen());
}

TEST(BtkStreamSocket, ConnectEndsAtItsTimeOut)
{
    // A listener whose queue is full drops further connection requests, so
    // their connects would wait for the system's own long retry limit.
    btkAcceptSocket listener;
    btkAddrInfo record;
    ASSERT_EQ(btk_addr_loopback(&record, PLAT_AF_INET, 0), E_OK);
    ASSERT_TRUE(listener.Open(PLAT_AF_INET, PLAT_SOCK_STREAM, &record));
    // The record went in with port 0 and is the connect target below, so after the bind it has to
    // hold the port the system chose.
    ASSERT_TRUE(listener.BindAddr(&record));
    // A backlog of 0 asks for the shortest queue the system offers, so that few clients fill it.
    ASSERT_EQ(btk_listen(listener.Handle(), 0), 0);

    // The connected clients stay open until the loop is over, because closing them early could
    // free places in the queue.
    std::vector<btkStreamSocket*> clients;
    bool timed_out = false;
    double seconds = 0;
    for (int i = 0; i < 16 && !timed_out; ++i) {
        auto* client = new btkStreamSocket();
        clients.push_back(client);
        const auto start = std::chrono::steady_clock::now();
        const bool connected = client->ConnectAddr(&record, { 1, 0 });
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!connected) {
            // The last error is read before anything else can replace it. A failure other than a
            // time-out is a test failure.
            timed_out = plat_get_last_error() == PLAT_WSAETIMEDOUT;
            EXPECT_TRUE(timed_out) << plat_get_last_error();
            EXPECT_FALSE(client->IsOpen());
            break;
        }
    }
    for (btkStreamSocket* client : clients)
        delete client;
    if (!timed_out)
        GTEST_SKIP() << "this host accepts every queued connection";
    // The limit was 1 second; the lower bound leaves some room for timer granularity, the upper
    // one for a busy machine.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 3.0);
}

TEST(BtkSocket, ReadinessOfSingleSockets)
{
    btkServerSocket server;
    ASSERT_TRUE(server.Listen(0, nullptr));
    btkStreamSocket client;
    ASSERT_TRUE(client.ConnectTo("", server.Port(), PLAT_AF_UNSPEC, BTK_TIME_UNLIMITED));
    btkStreamSocket* accepted = server.AcceptStream();
    ASSERT_NE(accepted, nullptr);

    EXPECT_FALSE(btkSocket_IsReadable(accepted->Handle()));
    EXPECT_TRUE(btkSocket_IsWritable(client.Handle()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(btkSocket_WaitReadable(accepted->Handle(), { 0, 200000 }));
    // The wait asked for 200 ms; 150 leaves room for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

    int sent = 0;
    ASSERT_TRUE(btkSocket_Send(client.Handle(), "x", 1, &sent, false));
    // Waiting first gives the byte time to arrive, so the immediate check that follows cannot run
    // ahead of it.
    EXPECT_TRUE(btkSocket_WaitReadable(accepted->Handle(), BTK_TIME_UNLIMITED));
    EXPECT_TRUE(btkSocket_IsReadable(accepted->Handle()));
    // A peer that closed reads as readable, with a receive of 0 bytes after
    // the data.
    client.Close();
    char buffer[4];
    int received = -1;
    ASSERT_TRUE(btkSocket_Receive(accepted->Handle(), buffer, sizeof buffer, &received, false));
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(btkSocket_IsReadable(accepted->Handle()));
    ASSERT_TRUE(btkSocket_Receive(accepted->Handle(), buffer, sizeof buffer, &received, false));
    EXPECT_EQ(received, 0);
    delete accepted;

    // A value no call here would produce, to show that failed calls leave the count untouched.
    int count = 7;
    EXPECT_FALSE(btkSocket_Receive(PLAT_INVALID_SOCKET, buffer, 1, &count, false));
    EXPECT_FALSE(btkSocket_Send(PLAT_INVALID_SOCKET, buffer, 1, &count, false));
    EXPECT_EQ(count, 7);
}

TEST(BtkSocket, SocketLibraryStartAndEnd)
{
    testing::internal::CaptureStdout();
    {
        // The inner scope ends the library object before the output is collected, so messages from
        // both its start and its end would be caught.
        WSAInitializer library;
        EXPECT_TRUE(library.Started());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The object's end was the library's last.
    EXPECT_EQ(plat_socket_cleanup(), PLAT_SOCKET_ERROR);
}
