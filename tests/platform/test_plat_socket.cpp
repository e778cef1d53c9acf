/*
 * Drives the socket calls over real loopback TCP connections: exchange, select, gathered sends,
 * options, name lookups and library start-up. A helper connects a client to its own listener and
 * accepts the server end; the tests then mostly send from the client and read at the server. If a
 * set-up step fails, the server socket stays invalid, which is why the tests that use the helper
 * assert on it first. Socket errors are read from errno, but a clean-up without a start-up is read
 * from the last-error value.
 */
#include "platform/plat_socket.h"
#include "platform/plat_lasterror.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <vector>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A connected pair over the loopback interface.
struct LoopbackPair {
    // All three start out invalid, so the destructor can tell which ones were opened when the
    // constructor returned early.
    PlatSocket listener = PLAT_INVALID_SOCKET;
    PlatSocket client = PLAT_INVALID_SOCKET;
    PlatSocket server = PLAT_INVALID_SOCKET;

    LoopbackPair()
    {
        listener = plat_socket(PLAT_AF_INET, PLAT_SOCK_STREAM, PLAT_IPPROTO_TCP);
        PlatSockAddrIn address{};
        address.family = PLAT_AF_INET;
        // The port stays 0, so the system picks a free one; plat_getsockname below writes it into
        // this same address for the connect.
        address.address = htonl(PLAT_INADDR_LOOPBACK);
        if (plat_bind(listener, reinterpret_cast<PlatSockAddr*>(&address), sizeof address) != 0
            || plat_listen(listener, PLAT_SOMAXCONN) != 0)
            return;
        int length = sizeof address;
        if (plat_getsockname(listener, reinterpret_cast<PlatSockAddr*>(&address), &length) != 0)
            return;
        client = plat_socket(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
        // Connecting before the accept does not block this single thread: the kernel completes the
        // connection in the listener's queue.
        if (plat_connect(client, reinterpret_cast<PlatSockAddr*>(&address), sizeof address) != 0)
            return;
        server = plat_accept(listener, nullptr, nullptr);
    }
    ~LoopbackPair()
    {
        for (PlatSocket s : {listener, client, server}) {
            if (s != PLAT_INVALID_SOCKET)
                plat_closesocket(s);
        }
    }
};

}  // namespace

TEST(PlatSocket, LoopbackExchangeWithSelect)
{
    LoopbackPair pair;
    ASSERT_NE(pair.server, PLAT_INVALID_SOCKET);

    PlatFdSet read{};
    read.count = 1;
    read.sockets[0] = pair.server;
    const PlatTimeVal no_wait = {0, 0};
    // The zero time-out only polls. With nothing sent, select must also empty the set it was
    // given.
    EXPECT_EQ(plat_select(0, &read, nullptr, nullptr, &no_wait), 0);
    EXPECT_EQ(read.count, 0u);

    ASSERT_EQ(plat_send(pair.client, "hello", 5, 0), 5);
    // Select rewrites its sets, so the one emptied above has to be filled again.
    read.count = 1;
    read.sockets[0] = pair.server;
    PlatFdSet write{};
    write.count = 1;
    write.sockets[0] = pair.client;
    // The result counts ready sockets over all sets: one readable plus one writable makes 2.
    EXPECT_EQ(plat_select(0, &read, &write, nullptr, nullptr), 2);
    EXPECT_EQ(plat_fd_isset(pair.server, &read), 1);
    EXPECT_EQ(plat_fd_isset(pair.client, &write), 1);
    uint32_t waiting = 0;
    EXPECT_EQ(plat_socket_bytes_waiting(pair.server, &waiting), 0);
    EXPECT_EQ(waiting, 5u);
    // Zeroed and larger than the 5 bytes expected, so the received text ends in a zero for the
    // string compare.
    char buffer[8] = {0};
    EXPECT_EQ(plat_recv(pair.server, buffer, sizeof buffer, 0), 5);
    EXPECT_STREQ(buffer, "hello");

    // The stream is now drained, and a blocking receive would wait forever.
    ASSERT_EQ(plat_socket_set_nonblocking(pair.server, 1), 0);
    EXPECT_EQ(plat_recv(pair.server, buffer, sizeof buffer, 0), PLAT_SOCKET_ERROR);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);

    PlatSockAddrIn peer{};
    int length = sizeof peer;
    ASSERT_EQ(plat_getpeername(pair.server, reinterpret_cast<PlatSockAddr*>(&peer), &length), 0);
    EXPECT_EQ(ntohl(peer.address), PLAT_INADDR_LOOPBACK);

    // A closed peer reads as readable, then as the end of the stream.
    ASSERT_EQ(plat_shutdown(pair.client, PLAT_SD_SEND), 0);
    read.count = 1;
    read.sockets[0] = pair.server;
    EXPECT_EQ(plat_select(0, &read, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(plat_socket_set_nonblocking(pair.server, 0), 0);
    EXPECT_EQ(plat_recv(pair.server, buffer, sizeof buffer, 0), 0);
}

// A gathered send puts its pieces on the wire in order, as one run; more
// pieces than one call takes are sent in part; bad arguments fail.
TEST(PlatSocket, GatheredSendKeepsThePiecesInOrder)
{
    LoopbackPair pair;
    ASSERT_NE(pair.server, PLAT_INVALID_SOCKET);
    // The empty piece must neither end the run nor count: 2 + 0 + 3 + 1 = 6.
    const PlatSendPiece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}, {"f", 1}};
    ASSERT_EQ(plat_sendv(pair.client, pieces, 4, 0), 6);
    EXPECT_EQ(plat_sendv(pair.client, pieces, 0, 0), 0);
    char buffer[8] = {0};
    int got = 0;
    // TCP keeps no message borders, so the six bytes may arrive in several reads.
    while (got < 6) {
        const int n = plat_recv(pair.server, buffer + got, 6 - got, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_STREQ(buffer, "abcdef");

    std::vector<PlatSendPiece> many(1500, PlatSendPiece{"x", 1});
    // One call takes at most 1024 pieces. With one byte each it returns 1024, and the caller would
    // have to send the other 476 itself.
    EXPECT_EQ(plat_sendv(pair.client, many.data(), static_cast<int>(many.size()), 0), 1024);

    EXPECT_EQ(plat_sendv(pair.client, nullptr, 1, 0), PLAT_SOCKET_ERROR);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(plat_sendv(PLAT_INVALID_SOCKET, pieces, 1, 0), PLAT_SOCKET_ERROR);
}

TEST(PlatSocket, SignalsDoNotStretchASelectTimeOut)
{
    LoopbackPair pair;
    ASSERT_NE(pair.server, PLAT_INVALID_SOCKET);
    // A handler without SA_RESTART: every signal interrupts the wait.
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    // Taken here because pthread_self inside the lambda would name the storm thread, not the one
    // waiting in select.
    const pthread_t waiter = pthread_self();
    std::atomic<bool> done{false};
    // Signals every 20 ms for up to three seconds: restarting the whole
    // 100 ms wait after each would last until the storm ends.
    std::thread storm([&] {
        for (int i = 0; i < 150 && !done; ++i) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    PlatFdSet read{};
    read.count = 1;
    read.sockets[0] = pair.server;
    const PlatTimeVal timeout = {0, 100000};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat_select(0, &read, nullptr, nullptr, &timeout), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The storm must be joined before the old action returns: under the default action, a late
    // SIGUSR1 would end the process.
    done = true;
    storm.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    // Far above 100 ms to allow for a slow machine, yet below the three seconds that a restarted
    // wait would take.
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

TEST(PlatSocket, OptionsInWindowsSocketsShapes)
{
    PlatSocket s = plat_socket(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
    ASSERT_NE(s, PLAT_INVALID_SOCKET);
    // Windows Sockets passes this time-out as a 32-bit count of milliseconds, where POSIX uses a
    // timeval: 1500 corresponds to 1 s and 500000 µs.
    const uint32_t timeout_ms = 1500;
    ASSERT_EQ(plat_setsockopt(s, PLAT_SOL_SOCKET, PLAT_SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), 4), 0);
    uint32_t read_back = 0;
    int length = 4;
    ASSERT_EQ(plat_getsockopt(s, PLAT_SOL_SOCKET, PLAT_SO_RCVTIMEO, reinterpret_cast<char*>(&read_back), &length), 0);
    EXPECT_EQ(read_back, 1500u);
    // Two 16-bit values, the on switch and the seconds, 4 bytes together; the POSIX struct holds
    // two ints instead.
    const uint16_t linger_on[2] = {1, 7};
    ASSERT_EQ(plat_setsockopt(s, PLAT_SOL_SOCKET, PLAT_SO_LINGER, reinterpret_cast<const char*>(linger_on), 4), 0);
    uint16_t linger_back[2] = {0, 0};
    length = 4;
    ASSERT_EQ(plat_getsockopt(s, PLAT_SOL_SOCKET, PLAT_SO_LINGER, reinterpret_cast<char*>(linger_back), &length), 0);
    EXPECT_EQ(linger_back[0], 1);
    EXPECT_EQ(linger_back[1], 7);
    const int on = 1;
    ASSERT_EQ(plat_setsockopt(s, PLAT_IPPROTO_TCP, PLAT_TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on), 0);
    EXPECT_EQ(plat_closesocket(s), 0);
    // No descriptor is opened between the two closes, so the number cannot have been reused and
    // the second must fail.
    EXPECT_EQ(plat_closesocket(s), PLAT_SOCKET_ERROR);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(plat_closesocket(PLAT_INVALID_SOCKET), PLAT_SOCKET_ERROR);
    PlatFdSet empty{};
    // With no sets and no time-out, a POSIX select would wait for good; here it must fail at once.
    EXPECT_EQ(plat_select(0, nullptr, nullptr, nullptr, nullptr), PLAT_SOCKET_ERROR);
    EXPECT_EQ(errno, EINVAL);
    // One more than the array holds: a count taken on trust would read past its end.
    empty.count = PLAT_FD_SETSIZE + 1;
    EXPECT_EQ(plat_select(0, &empty, nullptr, nullptr, nullptr), PLAT_SOCKET_ERROR);
}

TEST(PlatSocket, NameLookups)
{
    PlatAddrInfo hints{};
    hints.family = PLAT_AF_INET;
    // Numeric only, so the lookup needs no name server.
    hints.flags = PLAT_AI_NUMERICHOST;
    PlatAddrInfo* result = nullptr;
    ASSERT_EQ(plat_getaddrinfo("127.0.0.1", "80", &hints, &result), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->family, PLAT_AF_INET);
    auto* address = reinterpret_cast<PlatSockAddrIn*>(result->address);
    EXPECT_EQ(ntohs(address->port), 80);
    char host[PLAT_NI_MAXHOST];
    char service[PLAT_NI_MAXSERV];
    ASSERT_EQ(plat_getnameinfo(result->address, result->address_length, host, sizeof host, service, sizeof service,
                               PLAT_NI_NUMERICHOST | PLAT_NI_NUMERICSERV),
              0);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_STREQ(service, "80");
    plat_freeaddrinfo(result);
    plat_freeaddrinfo(nullptr);

    PlatHostEnt* entry = plat_gethostbyname("127.0.0.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->address_type, PLAT_AF_INET);
    EXPECT_EQ(entry->length, 4);
    ASSERT_NE(entry->address_list[0], nullptr);
    uint32_t first;
    // Copied out because the list holds plain byte pointers; the address is in network order.
    std::memcpy(&first, entry->address_list[0], 4);
    EXPECT_EQ(ntohl(first), PLAT_INADDR_LOOPBACK);
    // An IPv4 address takes 4 bytes, so a length of 3 is refused.
    EXPECT_EQ(plat_gethostbyaddr("abc", 3, PLAT_AF_INET), nullptr);
    char name[256];
    EXPECT_EQ(plat_gethostname(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
}

TEST(PlatSocket, LibraryStartsAndEndsAreCounted)
{
    // Relies on a count of zero, so no earlier test in the process may leave a start-up open.
    EXPECT_EQ(plat_socket_cleanup(), PLAT_SOCKET_ERROR);
    EXPECT_EQ(plat_get_last_error(), PLAT_WSANOTINITIALISED);
    // A refused version returns its error code directly and is not counted, so the clean-up after
    // it still fails.
    EXPECT_EQ(plat_socket_startup(0x0001), static_cast<int>(PLAT_WSAVERNOTSUPPORTED));
    EXPECT_EQ(plat_socket_cleanup(), PLAT_SOCKET_ERROR);
    // The count goes 1, 2, 1, 0, and the third clean-up finds nothing left to end.
    ASSERT_EQ(plat_socket_startup(0x0202), 0);
    ASSERT_EQ(plat_socket_startup(0x0101), 0);
    EXPECT_EQ(plat_socket_cleanup(), 0);
    EXPECT_EQ(plat_socket_cleanup(), 0);
    EXPECT_EQ(plat_socket_cleanup(), PLAT_SOCKET_ERROR);
}
