// Pieces shared by the layer's synchronisation objects: deadlines on the
// monotonic clock, and the host names of named objects.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The monotonic time `milliseconds` from now.
inline timespec plat_deadline_after(uint32_t milliseconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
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
