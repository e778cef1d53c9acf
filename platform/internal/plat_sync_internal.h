// Pieces shared by the layer's synchronisation objects: deadlines on the
// monotonic clock, and the host names of named objects.
#pragma once

#include "platform/plat_sync.h"

#include <cstdint>
#include <ctime>
#include <string>

// The time `milliseconds` from now on clock (the monotonic one unless told).
inline timespec plat_deadline_after(uint32_t milliseconds, clockid_t clock = CLOCK_MONOTONIC)
{
    timespec deadline;
    clock_gettime(clock, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// The host's name for a named object: one leading '/', and '\' and '/' in
// the name taken as '_'.
inline std::string plat_host_object_name(const char* name)
{
    std::string host = "/";
    for (const char* p = name; *p; ++p)
        host += (*p == '\\' || *p == '/') ? '_' : *p;
    return host;
}

// Watching an event from a wait that also sleeps on descriptors (the message
// queue's wait): each set of the event writes 1 to every watching eventfd.
// Watch fails only for null. Unwatch before the descriptor closes or the
// event is closed.
[[nodiscard]] bool plat_event_watch(PlatEvent* event, int event_fd);
void plat_event_unwatch(PlatEvent* event, int event_fd);
// Whether the event is set, without consuming it.
[[nodiscard]] bool plat_event_is_set(PlatEvent* event);
// The live event whose address is handle (as the waits on several handles
// take events beside descriptors), or null.
[[nodiscard]] PlatEvent* plat_event_of_handle(int64_t handle);
