// Socket event notification: a pollable object that becomes readable when
// the socket it watches has one of the selected events (input, urgent data,
// the peer's close) or when it is set by hand. Its descriptor is what
// dispatchers poll. One object per socket; select, enumerate and set may run
// on different threads.
#pragma once

#include <cstdint>

#include "platform/plat_socket.h"

// Events that can be selected.
constexpr uint32_t PLAT_FD_READ = 0x01;
constexpr uint32_t PLAT_FD_OOB = 0x04;
constexpr uint32_t PLAT_FD_CLOSE = 0x20;

struct PlatSockEvent;

// A new object, or null.
[[nodiscard]] PlatSockEvent* plat_sockevent_create();
void plat_sockevent_close(PlatSockEvent* event);
// The descriptor to poll for input.
[[nodiscard]] int64_t plat_sockevent_descriptor(const PlatSockEvent* event);
// Watches socket for the events (0: watches nothing). False on failure.
bool plat_sockevent_select(PlatSockEvent* event, PlatSocket socket, uint32_t events);
// The selected events the socket has now, and clears the manual signal.
uint32_t plat_sockevent_enumerate(PlatSockEvent* event, PlatSocket socket);
// Makes the object readable until the next enumerate.
bool plat_sockevent_set(PlatSockEvent* event);

// The user id owning the socket at the other end of a TCP connection on
// this host, found through the kernel's socket diagnostics: a live socket's
// owner, or for a connection its listener has not accepted yet, the
// listener's owner. False when the peer has no owner to tell (the kernel
// keeps it after its owner closed it, and says uid 0 for it), is not a
// socket of this host, or the kernel does not answer.
bool plat_socket_peer_uid(PlatSocket socket, uint32_t* uid);
// The user id of the process.
[[nodiscard]] uint32_t plat_current_uid();
// The host's range of ephemeral ports (where a listen on port 0 lands);
// false when the host does not tell.
bool plat_socket_ephemeral_range(int32_t* low, int32_t* high);
