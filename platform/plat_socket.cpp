// This module implements the Windows-Sockets-shaped calls over BSD sockets.
#include "platform/plat_socket.h"

#include "platform/plat_lasterror.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// Each call below turns the 64-bit socket value into a descriptor, makes the matching host call
// and reports failure through one shared path that records errno as the last error. Arguments are
// mostly handed over by cast alone, without translation, and these compile-time checks are what
// make that valid: a host whose constants or record layouts differ stops the build. Only
// time-outs, the short linger record, socket sets and IPv4 host entries are converted, the last
// into storage kept per thread.
static_assert(PLAT_AF_UNSPEC == AF_UNSPEC && PLAT_AF_INET == AF_INET && PLAT_AF_INET6 == AF_INET6);
static_assert(PLAT_SOCK_STREAM == SOCK_STREAM && PLAT_SOCK_DGRAM == SOCK_DGRAM && PLAT_SOCK_RAW == SOCK_RAW);
static_assert(PLAT_IPPROTO_IP == IPPROTO_IP && PLAT_IPPROTO_TCP == IPPROTO_TCP && PLAT_IPPROTO_UDP == IPPROTO_UDP
              && PLAT_IPPROTO_IPV6 == IPPROTO_IPV6);
static_assert(PLAT_SOL_SOCKET == SOL_SOCKET && PLAT_SO_REUSEADDR == SO_REUSEADDR && PLAT_SO_TYPE == SO_TYPE
              && PLAT_SO_ERROR == SO_ERROR && PLAT_SO_BROADCAST == SO_BROADCAST && PLAT_SO_SNDBUF == SO_SNDBUF
              && PLAT_SO_RCVBUF == SO_RCVBUF && PLAT_SO_KEEPALIVE == SO_KEEPALIVE && PLAT_SO_LINGER == SO_LINGER
              && PLAT_SO_RCVTIMEO == SO_RCVTIMEO && PLAT_SO_SNDTIMEO == SO_SNDTIMEO);
static_assert(PLAT_TCP_NODELAY == TCP_NODELAY && PLAT_IPV6_V6ONLY == IPV6_V6ONLY);
static_assert(PLAT_MSG_OOB == MSG_OOB && PLAT_MSG_PEEK == MSG_PEEK && PLAT_MSG_WAITALL == MSG_WAITALL);
static_assert(PLAT_SD_RECEIVE == SHUT_RD && PLAT_SD_SEND == SHUT_WR && PLAT_SD_BOTH == SHUT_RDWR);
static_assert(PLAT_SOMAXCONN == SOMAXCONN);
static_assert(PLAT_AI_PASSIVE == AI_PASSIVE && PLAT_AI_CANONNAME == AI_CANONNAME
              && PLAT_AI_NUMERICHOST == AI_NUMERICHOST && PLAT_AI_NUMERICSERV == AI_NUMERICSERV);
static_assert(PLAT_NI_NUMERICHOST == NI_NUMERICHOST && PLAT_NI_NUMERICSERV == NI_NUMERICSERV
              && PLAT_NI_NAMEREQD == NI_NAMEREQD && PLAT_NI_MAXHOST == NI_MAXHOST && PLAT_NI_MAXSERV == NI_MAXSERV);

// The address records are the host's, so they pass through unchanged.
static_assert(sizeof(PlatSockAddr) == sizeof(sockaddr) && offsetof(PlatSockAddr, data) == offsetof(sockaddr, sa_data));
static_assert(sizeof(PlatSockAddrIn) == sizeof(sockaddr_in) && offsetof(PlatSockAddrIn, port) == offsetof(sockaddr_in, sin_port)
              && offsetof(PlatSockAddrIn, address) == offsetof(sockaddr_in, sin_addr));
static_assert(sizeof(PlatSockAddrIn6) == sizeof(sockaddr_in6)
              && offsetof(PlatSockAddrIn6, address) == offsetof(sockaddr_in6, sin6_addr)
              && offsetof(PlatSockAddrIn6, scope_id) == offsetof(sockaddr_in6, sin6_scope_id));
static_assert(sizeof(PlatSockAddrStorage) == sizeof(sockaddr_storage));
// Look-up lists are allocated by the host and walked by callers through PlatAddrInfo, so each
// field a caller follows, next above all, must lie at the host's offset.
static_assert(sizeof(PlatAddrInfo) == sizeof(addrinfo) && offsetof(PlatAddrInfo, flags) == offsetof(addrinfo, ai_flags)
              && offsetof(PlatAddrInfo, family) == offsetof(addrinfo, ai_family)
              && offsetof(PlatAddrInfo, socket_type) == offsetof(addrinfo, ai_socktype)
              && offsetof(PlatAddrInfo, protocol) == offsetof(addrinfo, ai_protocol)
              && offsetof(PlatAddrInfo, address_length) == offsetof(addrinfo, ai_addrlen)
              && offsetof(PlatAddrInfo, address) == offsetof(addrinfo, ai_addr)
              && offsetof(PlatAddrInfo, canonical_name) == offsetof(addrinfo, ai_canonname)
              && offsetof(PlatAddrInfo, next) == offsetof(addrinfo, ai_next));

namespace {

// Must run straight after the failing call, while errno still holds its error. Where the code
// itself rejects an argument, it assigns errno first and then comes here, hence the "errno =
// EINVAL, fail()" form in many calls.
int fail()
{
    plat_set_last_error_from_errno(errno);
    return PLAT_SOCKET_ERROR;
}

// Non-negative results pass through unchanged, so this serves calls that answer 0 as well as those
// that answer a value.
int checked(int rc)
{
    return rc < 0 ? fail() : rc;
}

// The descriptor of a socket value; -1 (EBADF) for one that cannot be.
int descriptor_of(PlatSocket socket)
{
    // PLAT_INVALID_SOCKET has all bits set, so it lands here too. Without the check the narrowing
    // cast would cut a large value down to some unrelated descriptor number. Only errno is set;
    // the caller still has to go through fail().
    if (socket > static_cast<PlatSocket>(INT_MAX)) {
        errno = EBADF;
        return -1;
    }
    return static_cast<int>(socket);
}

// The counterpart of descriptor_of for calls that create a socket. It reads errno on a negative
// descriptor, so nothing may disturb errno between the host call and this one.
PlatSocket to_socket(int fd)
{
    if (fd < 0) {
        plat_set_last_error_from_errno(errno);
        return PLAT_INVALID_SOCKET;
    }
    return static_cast<PlatSocket>(fd);
}

// The level is compared as well as the name because option numbers are reused from one level to
// another.
bool is_timeout_option(int level, int name)
{
    return level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO);
}

// The linger record of Windows Sockets: two 16-bit words.
struct ShortLinger {
    // Two 16-bit fields make 4 bytes, while the host's linger holds two ints. The length a caller
    // passes therefore tells which of the two shapes it means.
    uint16_t on;
    uint16_t seconds;
};

// Holds a host entry together with all that it points to. The pointers in entry, aliases and
// addresses refer to this same object, so a copy of it would still point into the original.
struct HostEntryStore {
    PlatHostEnt entry;
    char name[NI_MAXHOST];
    char* aliases[1];
    static constexpr int MAX_ADDRESSES = 32;
    // One slot more than MAX_ADDRESSES, so that a full list still ends in a null pointer.
    char* addresses[MAX_ADDRESSES + 1];
    in_addr storage[MAX_ADDRESSES];
};

// One store per thread keeps look-ups on different threads from overwriting each other and needs
// no freeing; a second look-up on the same thread reuses it.
thread_local HostEntryStore s_host_entry;

// Starts a new entry with an empty address list. Must come before host_entry_add, which finds the
// end of the list by its null pointer. A name longer than the buffer is cut and still terminated.
PlatHostEnt* host_entry_reset(const char* name)
{
    HostEntryStore& store = s_host_entry;
    std::snprintf(store.name, sizeof store.name, "%s", name);
    store.aliases[0] = nullptr;
    store.addresses[0] = nullptr;
    // Type and length are fixed because both look-ups that fill this store deal in IPv4 only, with
    // 4 bytes to an address.
    store.entry = PlatHostEnt{store.name, store.aliases, AF_INET, 4, store.addresses};
    return &store.entry;
}

// Appends an address unless it is already listed or the list is full; in both cases it returns
// quietly, so a host with 40 distinct addresses yields the first 32.
void host_entry_add(const in_addr& address)
{
    HostEntryStore& store = s_host_entry;
    int n = 0;
    while (store.addresses[n] != nullptr)
        ++n;
    if (n == HostEntryStore::MAX_ADDRESSES)
        return;
    // With no socket type in the hints, getaddrinfo can return the same address once per socket
    // type. Comparing against those already stored leaves each address in the entry once.
    for (int i = 0; i < n; ++i) {
        if (std::memcmp(&store.storage[i], &address, sizeof address) == 0)
            return;
    }
    // The bytes are copied because the look-up list they come from is freed before the caller sees
    // the entry.
    store.storage[n] = address;
    store.addresses[n] = reinterpret_cast<char*>(&store.storage[n]);
    // Moves the terminator along. The largest n here is 31, so this writes at most index 32, the
    // last slot.
    store.addresses[n + 1] = nullptr;
}

// Look-up codes are not errno values. EAI_SYSTEM means the real cause is in errno, so this has to
// run before anything changes it; codes other than that and EAI_MEMORY become ENOENT.
int lookup_errno(int rc)
{
    return rc == EAI_SYSTEM ? errno : (rc == EAI_MEMORY ? ENOMEM : ENOENT);
}

}  // namespace

namespace {
// Starts not yet matched by a cleanup. It is only counted: the socket calls do not look at it.
std::atomic<int32_t> s_library_starts{0};
}  // namespace

int plat_socket_startup(uint16_t version)
{
    // The low byte is the major number: 0x0202 is 2.2 and 0x0101 is 1.1, both accepted, while
    // 0x0001 is 1.0 and refused. A refused version is not counted and its code is returned
    // directly, without touching the last error.
    const int major = version & 0xFF;
    const int minor = version >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return static_cast<int>(PLAT_WSAVERNOTSUPPORTED);
    s_library_starts.fetch_add(1);
    return 0;
}

int plat_socket_cleanup()
{
    // A compare-and-swap loop rather than a plain subtraction, so that two threads ending the last
    // start together cannot take the count below zero. A failed exchange reloads starts, and the
    // zero test is then made again.
    int32_t starts = s_library_starts.load();
    do {
        if (starts == 0) {
            plat_set_last_error(PLAT_WSANOTINITIALISED);
            return PLAT_SOCKET_ERROR;
        }
    } while (!s_library_starts.compare_exchange_weak(starts, starts - 1));
    return 0;
}

PlatSocket plat_socket(int family, int type, int protocol)
{
    return to_socket(::socket(family, type, protocol));
}

int plat_bind(PlatSocket socket, const PlatSockAddr* address, int length)
{
    const int fd = descriptor_of(socket);
    // A bad descriptor takes precedence over a bad length. The length must be tested while still
    // signed, since a negative one would turn into a huge socklen_t.
    if (fd < 0 || length < 0)
        return fd < 0 ? fail() : (errno = EINVAL, fail());
    return checked(::bind(fd, reinterpret_cast<const sockaddr*>(address), static_cast<socklen_t>(length)));
}

int plat_listen(PlatSocket socket, int backlog)
{
    const int fd = descriptor_of(socket);
    return fd < 0 ? fail() : checked(::listen(fd, backlog));
}

PlatSocket plat_accept(PlatSocket socket, PlatSockAddr* address, int* length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0) {
        fail();
        return PLAT_INVALID_SOCKET;
    }
    // length goes in as the room at address and comes out as the size of the peer's address. It is
    // written back only when a connection was accepted, so a failure leaves the caller's value
    // alone.
    socklen_t host_length = length != nullptr ? static_cast<socklen_t>(*length) : 0;
    int accepted;
    do {
        // A signal that interrupts the wait is hidden from the caller by waiting again.
        accepted = ::accept(fd, reinterpret_cast<sockaddr*>(address), length != nullptr ? &host_length : nullptr);
    } while (accepted < 0 && errno == EINTR);
    if (accepted >= 0 && length != nullptr)
        *length = static_cast<int>(host_length);
    return to_socket(accepted);
}

int plat_connect(PlatSocket socket, const PlatSockAddr* address, int length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || length < 0)
        return fd < 0 ? fail() : (errno = EINVAL, fail());
    // Not repeated on EINTR, unlike accept, send and receive: an interrupted connect carries on in
    // the background, and a second call would report that attempt instead of starting afresh.
    return checked(::connect(fd, reinterpret_cast<const sockaddr*>(address), static_cast<socklen_t>(length)));
}

int plat_send(PlatSocket socket, const char* buffer, int length, int flags)
{
    // A null destination of length 0 makes sendto act as a plain send, which leaves the signal
    // suppression and the retry in one place.
    return plat_sendto(socket, buffer, length, flags, nullptr, 0);
}

int plat_sendto(PlatSocket socket, const char* buffer, int length, int flags, const PlatSockAddr* to, int to_length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || length < 0 || to_length < 0)
        return fd < 0 ? fail() : (errno = EINVAL, fail());
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which by default ends the process. Retrying after EINTR cannot send data twice,
        // as that error means nothing was transferred.
        n = ::sendto(fd, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(to), static_cast<socklen_t>(to_length));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : static_cast<int>(n);
}

int64_t plat_sendv(PlatSocket socket, const PlatSendPiece* pieces, int count, int flags)
{
    constexpr int MOST = 1024; // the host's limit on pieces per call
    // The usual few pieces are listed on the stack. A 16 KB list there
    // would reach pages below what a thread's stack otherwise uses, which
    // the C library hands back when the thread ends (a flush of every
    // processor's translations) and the next thread faults in again.
    constexpr int ON_STACK = 64;
    const int fd = descriptor_of(socket);
    if (fd < 0 || count < 0 || (count > 0 && pieces == nullptr))
        return fd < 0 ? fail() : (errno = EINVAL, fail());
    // Pieces past the first 1024 are left out without an error. The caller learns of it from the
    // byte count alone and has to send the rest itself, as after any short send.
    const int used = std::min(count, MOST);
    iovec near_vectors[ON_STACK];
    std::unique_ptr<iovec[]> far_vectors;
    iovec* vectors = near_vectors;
    if (used > ON_STACK) {
        // The non-throwing form lets a lack of memory come back as ENOMEM like other failures. The
        // unique_ptr frees the list on each way out.
        far_vectors.reset(new (std::nothrow) iovec[size_t(used)]);
        if (far_vectors == nullptr)
            return errno = ENOMEM, fail();
        vectors = far_vectors.get();
    }
    for (int i = 0; i < used; ++i) {
        // iov_base is not const because the same record serves receiving; sendmsg only reads
        // through it.
        vectors[i].iov_base = const_cast<char*>(pieces[i].data);
        vectors[i].iov_len = pieces[i].length;
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = static_cast<size_t>(used);
    ssize_t n;
    do {
        n = ::sendmsg(fd, &message, flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : static_cast<int64_t>(n);
}

int plat_recv(PlatSocket socket, char* buffer, int length, int flags)
{
    return plat_recvfrom(socket, buffer, length, flags, nullptr, nullptr);
}

int plat_recvfrom(PlatSocket socket, char* buffer, int length, int flags, PlatSockAddr* from, int* from_length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || length < 0)
        return fd < 0 ? fail() : (errno = EINVAL, fail());
    socklen_t host_length = from_length != nullptr ? static_cast<socklen_t>(*from_length) : 0;
    ssize_t n;
    do {
        // The host gets a length pointer only when the caller gave both from and from_length; the
        // write-back below tests the same pair.
        n = ::recvfrom(fd, buffer, static_cast<size_t>(length), flags, reinterpret_cast<sockaddr*>(from),
                       from != nullptr && from_length != nullptr ? &host_length : nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return fail();
    if (from != nullptr && from_length != nullptr)
        *from_length = static_cast<int>(host_length);
    return static_cast<int>(n);
}

int plat_closesocket(PlatSocket socket)
{
    const int fd = descriptor_of(socket);
    // Not retried on EINTR: Linux has released the descriptor by then, and a second close could
    // hit one that another thread has just been given under the same number.
    return fd < 0 ? fail() : checked(::close(fd));
}

int plat_shutdown(PlatSocket socket, int how)
{
    const int fd = descriptor_of(socket);
    return fd < 0 ? fail() : checked(::shutdown(fd, how));
}

int plat_getsockopt(PlatSocket socket, int level, int name, char* value, int* length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || value == nullptr || length == nullptr || *length < 0)
        return fd < 0 ? fail() : (errno = EFAULT, fail());
    // Only a 4-byte value is taken as milliseconds. Any other length, such as that of the host's
    // timeval, falls through to the unconverted call at the end.
    if (is_timeout_option(level, name) && *length == static_cast<int>(sizeof(uint32_t))) {
        timeval host{};
        socklen_t n = sizeof host;
        if (::getsockopt(fd, level, name, &host, &n) != 0)
            return fail();
        // 2 s and 500000 µs give 2500. Parts of a millisecond are dropped. *length already equals
        // the 4 bytes written, so it stays as it is.
        const uint32_t milliseconds = static_cast<uint32_t>(host.tv_sec * 1000 + host.tv_usec / 1000);
        std::memcpy(value, &milliseconds, sizeof milliseconds);
        return 0;
    }
    if (level == SOL_SOCKET && name == SO_LINGER && *length == static_cast<int>(sizeof(ShortLinger))) {
        linger host{};
        socklen_t n = sizeof host;
        if (::getsockopt(fd, level, name, &host, &n) != 0)
            return fail();
        // The host's ints are narrowed to 16 bits each, so only the low 16 bits of the linger time
        // reach the caller.
        const ShortLinger shaped = {static_cast<uint16_t>(host.l_onoff), static_cast<uint16_t>(host.l_linger)};
        std::memcpy(value, &shaped, sizeof shaped);
        return 0;
    }
    socklen_t n = static_cast<socklen_t>(*length);
    if (::getsockopt(fd, level, name, value, &n) != 0)
        return fail();
    *length = static_cast<int>(n);
    return 0;
}

int plat_setsockopt(PlatSocket socket, int level, int name, const char* value, int length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || length < 0)
        return fd < 0 ? fail() : (errno = EINVAL, fail());
    if (is_timeout_option(level, name) && length == static_cast<int>(sizeof(uint32_t))) {
        uint32_t milliseconds;
        // Copied rather than read through a cast pointer, because value is a char pointer with no
        // promise of alignment.
        std::memcpy(&milliseconds, value, sizeof milliseconds);
        // 2500 ms becomes 2 s and 500000 µs; the remainder keeps the microseconds below one
        // million, as the host requires. 0 ms gives a zero timeval, which the host takes as no
        // time-out.
        const timeval host = {static_cast<time_t>(milliseconds / 1000),
                              static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
        return checked(::setsockopt(fd, level, name, &host, sizeof host));
    }
    if (level == SOL_SOCKET && name == SO_LINGER && length == static_cast<int>(sizeof(ShortLinger))) {
        ShortLinger shaped;
        std::memcpy(&shaped, value, sizeof shaped);
        const linger host = {shaped.on, shaped.seconds};
        return checked(::setsockopt(fd, level, name, &host, sizeof host));
    }
    return checked(::setsockopt(fd, level, name, value, static_cast<socklen_t>(length)));
}

int plat_getsockname(PlatSocket socket, PlatSockAddr* address, int* length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || length == nullptr || *length < 0)
        return fd < 0 ? fail() : (errno = EFAULT, fail());
    socklen_t n = static_cast<socklen_t>(*length);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(address), &n) != 0)
        return fail();
    *length = static_cast<int>(n);
    return 0;
}

int plat_getpeername(PlatSocket socket, PlatSockAddr* address, int* length)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || length == nullptr || *length < 0)
        return fd < 0 ? fail() : (errno = EFAULT, fail());
    socklen_t n = static_cast<socklen_t>(*length);
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(address), &n) != 0)
        return fail();
    *length = static_cast<int>(n);
    return 0;
}

namespace {

// The monotonic clock does not jump when the time of day is set, so a deadline built on it holds.
// Only differences between two readings mean anything.
int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// Gathers the sets into one poll list, waits, then filters each set down to its ready sockets.
// Every failure returns before the filtering starts, so on an error the caller's sets are
// unchanged; on a time-out they all come back empty.
int plat_select(int count, PlatFdSet* read, PlatFdSet* write, PlatFdSet* except, const PlatTimeVal* timeout)
{
    (void)count;
    if (read == nullptr && write == nullptr && except == nullptr) {
        errno = EINVAL;
        return fail();
    }
    PlatFdSet* sets[3] = {read, write, except};
    const short wanted[3] = {POLLIN, POLLOUT, POLLPRI};
    // Room for three full sets with no socket in common, 192 entries. The count check below is
    // what keeps the filling within it.
    pollfd polls[3 * PLAT_FD_SETSIZE];
    nfds_t n = 0;
    for (int s = 0; s < 3; ++s) {
        if (sets[s] == nullptr)
            continue;
        if (sets[s]->count > PLAT_FD_SETSIZE) {
            errno = EINVAL;
            return fail();
        }
        for (uint32_t i = 0; i < sets[s]->count; ++i) {
            const int fd = descriptor_of(sets[s]->sockets[i]);
            if (fd < 0)
                return fail();
            // A socket in several sets gets one entry with the wishes combined: descriptor 7 in
            // both read and write is polled once for POLLIN | POLLOUT. The search is linear, which
            // the small set size allows.
            nfds_t k = 0;
            while (k < n && polls[k].fd != fd)
                ++k;
            if (k == n)
                polls[n++] = pollfd{fd, 0, 0};
            polls[k].events = static_cast<short>(polls[k].events | wanted[s]);
        }
    }
    // A wait that a signal interrupts goes on for what is left of the
    // deadline, so that signals never stretch the time-out.
    int64_t deadline_ns = 0;
    if (timeout != nullptr) {
        if (timeout->seconds < 0 || timeout->microseconds < 0) {
            errno = EINVAL;
            return fail();
        }
        // Worked out in 64-bit nanoseconds: 1 s and 500000 µs add 1500000000. Microseconds of a
        // million or more are simply added, so 0 s and 2500000 µs wait 2.5 s.
        deadline_ns = monotonic_ns() + static_cast<int64_t>(timeout->seconds) * 1000000000 +
                      static_cast<int64_t>(timeout->microseconds) * 1000;
    }
    int rc;
    do {
        timespec left{};
        if (timeout != nullptr) {
            // Clamped at zero because ppoll rejects a negative time. Once the deadline has passed,
            // or with a zero time-out, the call still looks at the sockets once without waiting.
            const int64_t remaining = std::max<int64_t>(deadline_ns - monotonic_ns(), 0);
            left.tv_sec = static_cast<time_t>(remaining / 1000000000);
            left.tv_nsec = static_cast<long>(remaining % 1000000000);
        }
        rc = ::ppoll(polls, n, timeout != nullptr ? &left : nullptr, nullptr);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return fail();
    // A closed or failed connection reads as readable, as it does for
    // Windows Sockets; a failed connect shows in the exception set.
    const short ready[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT, POLLPRI | POLLERR};
    int total = 0;
    for (int s = 0; s < 3; ++s) {
        if (sets[s] == nullptr)
            continue;
        uint32_t kept = 0;
        // Compacts the set in place. kept never runs ahead of i, so no socket is overwritten
        // before it has been looked at, and the order is preserved.
        for (uint32_t i = 0; i < sets[s]->count; ++i) {
            // The plain cast is enough here, since descriptor_of has accepted these same values in
            // the first pass.
            const int fd = static_cast<int>(sets[s]->sockets[i]);
            for (nfds_t k = 0; k < n; ++k) {
                if (polls[k].fd == fd && (polls[k].revents & ready[s]) != 0) {
                    sets[s]->sockets[kept++] = sets[s]->sockets[i];
                    break;
                }
            }
        }
        sets[s]->count = kept;
        // Counts per set, not per socket: one that is ready for both reading and writing adds 2.
        total += static_cast<int>(kept);
    }
    return total;
}

int plat_fd_isset(PlatSocket socket, PlatFdSet* set)
{
    if (set == nullptr)
        return 0;
    // The second bound keeps the search inside the array even when count holds more than the array
    // does.
    for (uint32_t i = 0; i < set->count && i < PLAT_FD_SETSIZE; ++i) {
        if (set->sockets[i] == socket)
            return 1;
    }
    return 0;
}

int plat_socket_set_nonblocking(PlatSocket socket, int on)
{
    const int fd = descriptor_of(socket);
    if (fd < 0)
        return fail();
    // The present flags are read first so that only O_NONBLOCK changes. The two steps are not
    // atomic, so a flag another thread sets in between would be lost.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return fail();
    return checked(fcntl(fd, F_SETFL, on != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int plat_socket_bytes_waiting(PlatSocket socket, uint32_t* count)
{
    const int fd = descriptor_of(socket);
    if (fd < 0 || count == nullptr)
        return fd < 0 ? fail() : (errno = EFAULT, fail());
    // FIONREAD stores an int, so it goes through a local, and *count is written only on success.
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0)
        return fail();
    *count = static_cast<uint32_t>(n);
    return 0;
}

int plat_gethostname(char* name, int length)
{
    if (name == nullptr || length <= 0) {
        errno = EFAULT;
        return fail();
    }
    return checked(::gethostname(name, static_cast<size_t>(length)));
}

PlatHostEnt* plat_gethostbyname(const char* name)
{
    if (name == nullptr) {
        errno = EINVAL;
        fail();
        return nullptr;
    }
    addrinfo hints{};
    // Restricting the look-up to IPv4 is what makes it valid to read each result's address as a
    // sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &list);
    if (rc != 0) {
        errno = lookup_errno(rc);
        fail();
        return nullptr;
    }
    // The name is copied into the thread's store here, before the list that owns it is freed. The
    // host puts the canonical name on the first result only; when there is none, the name asked
    // for is used.
    PlatHostEnt* entry = host_entry_reset(list->ai_canonname != nullptr ? list->ai_canonname : name);
    for (addrinfo* p = list; p != nullptr; p = p->ai_next)
        host_entry_add(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr);
    ::freeaddrinfo(list);
    return entry;
}

PlatHostEnt* plat_gethostbyaddr(const char* address, int length, int type)
{
    if (address == nullptr || type != AF_INET || length != 4) {
        errno = EINVAL;
        fail();
        return nullptr;
    }
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    std::memcpy(&socket_address.sin_addr, address, 4);
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise the host would return the
    // address in digits as though it were a name.
    const int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address, name,
                                 sizeof name, nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        errno = lookup_errno(rc);
        fail();
        return nullptr;
    }
    PlatHostEnt* entry = host_entry_reset(name);
    // The entry lists just the address that was asked about; no forward look-up is made to find
    // others of the same host.
    host_entry_add(socket_address.sin_addr);
    return entry;
}

int plat_getaddrinfo(const char* node, const char* service, const PlatAddrInfo* hints, PlatAddrInfo** result)
{
    // The host's code is returned as it is and the last error is not set, unlike the host entry
    // calls. The list belongs to the host's allocator, so it must go back through
    // plat_freeaddrinfo.
    return ::getaddrinfo(node, service, reinterpret_cast<const addrinfo*>(hints), reinterpret_cast<addrinfo**>(result));
}

void plat_freeaddrinfo(PlatAddrInfo* info)
{
    // Null is filtered out here, so a caller may free a result pointer that was never filled in,
    // provided it started as null.
    if (info != nullptr)
        ::freeaddrinfo(reinterpret_cast<addrinfo*>(info));
}

int plat_getnameinfo(const PlatSockAddr* address, uint32_t length, char* host, uint32_t host_length, char* service,
                     uint32_t service_length, int flags)
{
    return ::getnameinfo(reinterpret_cast<const sockaddr*>(address), length, host, host_length, service, service_length,
                         flags);
}
