// Sockets in the shape of Windows Sockets over the host's BSD sockets: a
// socket is a 64-bit value (the host descriptor), failures return
// PLAT_SOCKET_ERROR (or PLAT_INVALID_SOCKET) with errno and the per-thread
// last error set, and socket sets are counted arrays of 64 sockets.
// Address records and the constants have the host's values, so addresses
// pass through unchanged; option values that Windows Sockets shapes
// differently (time-outs in milliseconds, a linger record of two 16-bit
// words) are converted. Sending never raises a broken-pipe signal.
// Thread-safe; host name look-ups keep their result per thread.
#pragma once

#include <cstddef>
#include <cstdint>

using PlatSocket = uint64_t;
constexpr PlatSocket PLAT_INVALID_SOCKET = ~uint64_t{0};
constexpr int PLAT_SOCKET_ERROR = -1;

// Address families, socket types and protocols.
constexpr int PLAT_AF_UNSPEC = 0;
constexpr int PLAT_AF_INET = 2;
constexpr int PLAT_AF_INET6 = 10;
constexpr int PLAT_SOCK_STREAM = 1;
constexpr int PLAT_SOCK_DGRAM = 2;
constexpr int PLAT_SOCK_RAW = 3;
constexpr int PLAT_IPPROTO_IP = 0;
constexpr int PLAT_IPPROTO_TCP = 6;
constexpr int PLAT_IPPROTO_UDP = 17;
constexpr int PLAT_IPPROTO_IPV6 = 41;

// Option levels and names.
constexpr int PLAT_SOL_SOCKET = 1;
constexpr int PLAT_SO_REUSEADDR = 2;
constexpr int PLAT_SO_TYPE = 3;
constexpr int PLAT_SO_ERROR = 4;
constexpr int PLAT_SO_BROADCAST = 6;
constexpr int PLAT_SO_SNDBUF = 7;
constexpr int PLAT_SO_RCVBUF = 8;
constexpr int PLAT_SO_KEEPALIVE = 9;
constexpr int PLAT_SO_LINGER = 13;
constexpr int PLAT_SO_RCVTIMEO = 20;  // value: uint32_t milliseconds
constexpr int PLAT_SO_SNDTIMEO = 21;  // value: uint32_t milliseconds
constexpr int PLAT_TCP_NODELAY = 1;
constexpr int PLAT_IPV6_V6ONLY = 26;

// Flags of send and receive, shutdown directions, listen backlog.
constexpr int PLAT_MSG_OOB = 0x1;
constexpr int PLAT_MSG_PEEK = 0x2;
constexpr int PLAT_MSG_WAITALL = 0x100;
constexpr int PLAT_SD_RECEIVE = 0;
constexpr int PLAT_SD_SEND = 1;
constexpr int PLAT_SD_BOTH = 2;
constexpr int PLAT_SOMAXCONN = 4096;

// Address look-up flags and limits.
constexpr int PLAT_AI_PASSIVE = 0x1;
constexpr int PLAT_AI_CANONNAME = 0x2;
constexpr int PLAT_AI_NUMERICHOST = 0x4;
constexpr int PLAT_AI_NUMERICSERV = 0x400;
constexpr int PLAT_NI_NUMERICHOST = 0x1;
constexpr int PLAT_NI_NUMERICSERV = 0x2;
constexpr int PLAT_NI_NAMEREQD = 0x8;
constexpr size_t PLAT_NI_MAXHOST = 1025;
constexpr size_t PLAT_NI_MAXSERV = 32;

constexpr uint32_t PLAT_INADDR_ANY = 0x00000000;
constexpr uint32_t PLAT_INADDR_LOOPBACK = 0x7F000001;

struct PlatSockAddr {
    uint16_t family;
    char data[14];
};
struct PlatSockAddrIn {
    uint16_t family;
    uint16_t port;     // network byte order
    uint32_t address;  // network byte order
    uint8_t zero[8];
};
struct PlatSockAddrIn6 {
    uint16_t family;
    uint16_t port;  // network byte order
    uint32_t flow_info;
    uint8_t address[16];
    uint32_t scope_id;
};
struct alignas(8) PlatSockAddrStorage {
    uint16_t family;
    char data[126];
};

// An address look-up result; freed with plat_freeaddrinfo.
struct PlatAddrInfo {
    int flags;
    int family;
    int socket_type;
    int protocol;
    uint32_t address_length;
    PlatSockAddr* address;
    char* canonical_name;
    PlatAddrInfo* next;
};

// A host entry; the record and what it points to belong to the calling
// thread until its next host look-up.
struct PlatHostEnt {
    char* name;
    char** aliases;
    int16_t address_type;
    int16_t length;
    char** address_list;
};

constexpr uint32_t PLAT_FD_SETSIZE = 64;
struct PlatFdSet {
    uint32_t count;
    PlatSocket sockets[PLAT_FD_SETSIZE];
};

struct PlatTimeVal {
    int32_t seconds;
    int32_t microseconds;
};

// The socket library's start and end, counted as Windows Sockets counts
// them although the host needs neither: startup answers 0, or
// PLAT_WSAVERNOTSUPPORTED for a version below 1.1 (low byte major, high
// byte minor); cleanup answers 0, or PLAT_SOCKET_ERROR with last error
// PLAT_WSANOTINITIALISED when no start is left to end.
constexpr uint32_t PLAT_WSAVERNOTSUPPORTED = 10092;
[[nodiscard]] int plat_socket_startup(uint16_t version);
int plat_socket_cleanup();

[[nodiscard]] PlatSocket plat_socket(int family, int type, int protocol);
int plat_bind(PlatSocket socket, const PlatSockAddr* address, int length);
int plat_listen(PlatSocket socket, int backlog);
PlatSocket plat_accept(PlatSocket socket, PlatSockAddr* address, int* length);
int plat_connect(PlatSocket socket, const PlatSockAddr* address, int length);
int plat_send(PlatSocket socket, const char* buffer, int length, int flags);
int plat_sendto(PlatSocket socket, const char* buffer, int length, int flags, const PlatSockAddr* to, int to_length);
// One piece of a gathered send.
struct PlatSendPiece {
    const char* data;
    size_t length;
};
// Sends the pieces in order with one call (as many as the host takes at
// once, at most 1024): the byte count sent, which may stop inside a piece,
// or PLAT_SOCKET_ERROR.
int64_t plat_sendv(PlatSocket socket, const PlatSendPiece* pieces, int count, int flags);
int plat_recv(PlatSocket socket, char* buffer, int length, int flags);
int plat_recvfrom(PlatSocket socket, char* buffer, int length, int flags, PlatSockAddr* from, int* from_length);
int plat_closesocket(PlatSocket socket);
int plat_shutdown(PlatSocket socket, int how);
int plat_getsockopt(PlatSocket socket, int level, int name, char* value, int* length);
int plat_setsockopt(PlatSocket socket, int level, int name, const char* value, int length);
int plat_getsockname(PlatSocket socket, PlatSockAddr* address, int* length);
int plat_getpeername(PlatSocket socket, PlatSockAddr* address, int* length);

// select: the sets are rewritten to hold the ready sockets; returns their
// total count, 0 when the time-out passed (null waits without limit), or
// PLAT_SOCKET_ERROR. count is ignored, as Windows Sockets does; three null
// sets fail with EINVAL.
int plat_select(int count, PlatFdSet* read, PlatFdSet* write, PlatFdSet* except, const PlatTimeVal* timeout);
// Non-zero when socket is in set.
[[nodiscard]] int plat_fd_isset(PlatSocket socket, PlatFdSet* set);

// Non-blocking mode on or off; bytes that a receive would return now.
int plat_socket_set_nonblocking(PlatSocket socket, int on);
int plat_socket_bytes_waiting(PlatSocket socket, uint32_t* count);

int plat_gethostname(char* name, int length);
// IPv4 host entries by name or by address (type PLAT_AF_INET, length 4);
// null with errno set when the host is unknown.
PlatHostEnt* plat_gethostbyname(const char* name);
PlatHostEnt* plat_gethostbyaddr(const char* address, int length, int type);

// Address look-ups: 0 or the host's look-up error code.
int plat_getaddrinfo(const char* node, const char* service, const PlatAddrInfo* hints, PlatAddrInfo** result);
void plat_freeaddrinfo(PlatAddrInfo* info);
int plat_getnameinfo(const PlatSockAddr* address, uint32_t length, char* host, uint32_t host_length, char* service,
                     uint32_t service_length, int flags);
