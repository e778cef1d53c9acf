// Socket events over epoll: the object is an epoll descriptor holding an
// eventfd (the manual signal) and, while events are selected, the socket.
#include "platform/plat_sockevent.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

struct PlatSockEvent {
    int poller;
    int signal;
    uint32_t selected;
    int watched;                   // the socket in the poller (-1: none)
    std::atomic<bool> set{false}; // a set's write was made and is not read yet
};

namespace {

uint32_t poll_mask(uint32_t events)
{
    uint32_t mask = 0;
    if (events & PLAT_FD_READ)
        mask |= EPOLLIN;
    if (events & PLAT_FD_OOB)
        mask |= EPOLLPRI;
    if (events & PLAT_FD_CLOSE)
        mask |= EPOLLRDHUP;
    return mask;
}

} // namespace

PlatSockEvent* plat_sockevent_create()
{
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    const int signal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event entry{};
    entry.events = EPOLLIN;
    entry.data.fd = signal;
    auto* event = new (std::nothrow) PlatSockEvent{poller, signal, 0, -1};
    if (event == nullptr || poller < 0 || signal < 0 || epoll_ctl(poller, EPOLL_CTL_ADD, signal, &entry) != 0) {
        if (signal >= 0)
            close(signal);
        if (poller >= 0)
            close(poller);
        delete event;
        return nullptr;
    }
    return event;
}

void plat_sockevent_close(PlatSockEvent* event)
{
    if (event == nullptr)
        return;
    close(event->signal);
    close(event->poller);
    delete event;
}

int64_t plat_sockevent_descriptor(const PlatSockEvent* event)
{
    return event != nullptr ? event->poller : -1;
}

bool plat_sockevent_select(PlatSockEvent* event, PlatSocket socket, uint32_t events)
{
    if (event == nullptr || socket == PLAT_INVALID_SOCKET)
        return false;
    const int fd = static_cast<int>(socket);
    if (events == 0) {
        event->selected = 0;
        event->watched = -1;
        return epoll_ctl(event->poller, EPOLL_CTL_DEL, fd, nullptr) == 0 || errno == ENOENT || errno == EBADF;
    }
    epoll_event entry{};
    entry.events = poll_mask(events);
    entry.data.fd = fd;
    // The socket the poller is known to hold is changed, any other added;
    // the other step is the fallback (a socket closed and its number
    // reused, another socket given).
    const int first = event->watched == fd ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(event->poller, first, fd, &entry) != 0) {
        const int expected = first == EPOLL_CTL_MOD ? ENOENT : EEXIST;
        if (errno != expected ||
            epoll_ctl(event->poller, first == EPOLL_CTL_MOD ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &entry) != 0)
            return false;
    }
    event->selected = events;
    event->watched = fd;
    return true;
}

uint32_t plat_sockevent_enumerate(PlatSockEvent* event, PlatSocket socket)
{
    if (event == nullptr)
        return 0;
    // The manual signal is read only when a set was made, which spares a
    // read that finds nothing on every look. A set raises the flag after
    // its write: one that comes between this look and its own flag keeps
    // the object readable, and the look its readiness brings reads it.
    if (event->set.exchange(false, std::memory_order_acq_rel)) {
        uint64_t count = 0;
        (void)!read(event->signal, &count, sizeof count);
    }
    if (socket == PLAT_INVALID_SOCKET)
        return 0;
    pollfd entry{static_cast<int>(socket), static_cast<short>(POLLIN | POLLPRI | POLLRDHUP), 0};
    if (poll(&entry, 1, 0) != 1)
        return 0;
    uint32_t found = 0;
    if (entry.revents & POLLIN)
        found |= PLAT_FD_READ;
    if (entry.revents & POLLPRI)
        found |= PLAT_FD_OOB;
    if (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))
        found |= PLAT_FD_CLOSE;
    return found & event->selected;
}

bool plat_sockevent_set(PlatSockEvent* event)
{
    if (event == nullptr)
        return false;
    const uint64_t one = 1;
    if (write(event->signal, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
        return false;
    event->set.store(true, std::memory_order_release);
    return true;
}

uint32_t plat_current_uid()
{
    return static_cast<uint32_t>(getuid());
}

namespace {

// What the kernel's socket diagnostics tell of one socket.
struct SocketFacts {
    uint8_t state;
    uint32_t inode; // 0: no owner (closed by it, or not yet accepted)
    uint32_t uid;
};

// Looks up the TCP socket whose source is from and whose destination is
// to (a destination port of 0 matches no connection, so the lookup falls
// through to the listener on from); false when there is none.
bool look_up_socket(const sockaddr_storage& from, const sockaddr_storage& to, uint16_t to_port, SocketFacts* facts)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<uint8_t>(from.ss_family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    inet_diag_sockid& id = message.request.id;
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (from.ss_family == AF_INET) {
        const auto* f = reinterpret_cast<const sockaddr_in*>(&from);
        const auto* t = reinterpret_cast<const sockaddr_in*>(&to);
        id.idiag_sport = f->sin_port;
        id.idiag_dport = to_port;
        std::memcpy(id.idiag_src, &f->sin_addr, 4);
        std::memcpy(id.idiag_dst, &t->sin_addr, 4);
    } else if (from.ss_family == AF_INET6) {
        const auto* f = reinterpret_cast<const sockaddr_in6*>(&from);
        const auto* t = reinterpret_cast<const sockaddr_in6*>(&to);
        id.idiag_sport = f->sin6_port;
        id.idiag_dport = to_port;
        std::memcpy(id.idiag_src, &f->sin6_addr, 16);
        std::memcpy(id.idiag_dst, &t->sin6_addr, 16);
    } else {
        return false;
    }

    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        const ssize_t length = recv(diag, buffer, sizeof buffer, 0);
        if (length > 0) {
            auto* reply = reinterpret_cast<nlmsghdr*>(buffer);
            auto remaining = static_cast<unsigned int>(length);
            if (NLMSG_OK(reply, remaining) && reply->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                reply->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                const auto* answer = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
                *facts = SocketFacts{answer->idiag_state, answer->idiag_inode, answer->idiag_uid};
                found = true;
            }
        }
    }
    close(diag);
    return found;
}

// The kernel's state of a connection a listener holds before accepting it
// under TCP_DEFER_ACCEPT (or while its handshake completes).
constexpr uint8_t NEW_SYN_RECV = 12;

} // namespace

bool plat_socket_peer_uid(PlatSocket socket, uint32_t* uid)
{
    if (uid == nullptr || socket == PLAT_INVALID_SOCKET)
        return false;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    const int fd = static_cast<int>(socket);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0 || local.ss_family != peer.ss_family)
        return false;
    const uint16_t local_port = local.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(&local)->sin_port
                                                           : reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port;

    // The peer's socket has the peer's address as its source and ours as
    // its destination. Sockets the kernel keeps for a closed owner
    // (time-wait, orphans) carry no owner and report uid 0: only a live,
    // owned socket's uid counts.
    SocketFacts facts{};
    if (!look_up_socket(peer, local, local_port, &facts))
        return false;
    if (facts.state == TCP_ESTABLISHED && facts.inode != 0) {
        *uid = facts.uid;
        return true;
    }
    // A connection its listener has not accepted yet has no owner either:
    // it goes to the owner of the listener on the peer's address.
    const bool unaccepted = facts.inode == 0 && (facts.state == TCP_ESTABLISHED || facts.state == TCP_SYN_RECV ||
                                                 facts.state == NEW_SYN_RECV);
    if (!unaccepted || !look_up_socket(peer, local, 0, &facts) || facts.state != TCP_LISTEN || facts.inode == 0)
        return false;
    *uid = facts.uid;
    return true;
}

bool plat_socket_ephemeral_range(int32_t* low, int32_t* high)
{
    FILE* file = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
    if (file == nullptr)
        return false;
    int first = 0;
    int last = 0;
    const bool read = std::fscanf(file, "%d %d", &first, &last) == 2;
    std::fclose(file);
    if (!read || first <= 0 || last < first || last > 65535)
        return false;
    *low = first;
    *high = last;
    return true;
}
