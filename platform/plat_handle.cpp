// This module implements the tagged handles of the layer.
#include "platform/plat_handle.h"

#include "platform/plat_lasterror.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The kind sits above bit 48 and the payload below it, so descriptor 5 becomes 0x0001000000000005.
constexpr int KIND_SHIFT = 48;
constexpr uintptr_t PAYLOAD_MASK = (uintptr_t{1} << KIND_SHIFT) - 1;

}  // namespace

PlatHandle plat_handle_make(PlatHandleKind kind, uintptr_t payload)
{
    // The mask keeps an oversized payload from spilling into the kind bits; its upper bits are
    // dropped.
    return reinterpret_cast<PlatHandle>((static_cast<uintptr_t>(kind) << KIND_SHIFT) | (payload & PAYLOAD_MASK));
}

PlatHandleKind plat_handle_kind(PlatHandle handle)
{
    const auto value = reinterpret_cast<uintptr_t>(handle);
    // Null and raw socket values shift down to 0 and the invalid value to 0xFFFF, so they all
    // reach the default.
    switch (value >> KIND_SHIFT) {
    case 1: return PlatHandleKind::Descriptor;
    case 2: return PlatHandleKind::Process;
    case 3: return PlatHandleKind::Thread;
    case 4: return PlatHandleKind::Find;
    case 5: return PlatHandleKind::ChangeWatch;
    default: return PlatHandleKind::Empty;
    }
}

uintptr_t plat_handle_payload(PlatHandle handle)
{
    return reinterpret_cast<uintptr_t>(handle) & PAYLOAD_MASK;
}

int plat_handle_descriptor(PlatHandle handle)
{
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (plat_handle_kind(handle) == PlatHandleKind::Descriptor)
        return static_cast<int>(plat_handle_payload(handle));
    // Any tagged handle is at least 1 << 48, so one of another kind cannot pass for a socket here,
    // nor can the all-ones invalid value.
    if (value <= static_cast<uintptr_t>(INT_MAX))
        return static_cast<int>(value);
    return -1;
}

int32_t plat_close_handle(PlatHandle handle)
{
    switch (plat_handle_kind(handle)) {
    case PlatHandleKind::Descriptor:
        if (close(static_cast<int>(plat_handle_payload(handle))) != 0) {
            plat_set_last_error_from_errno(errno);
            return 0;
        }
        return 1;
    case PlatHandleKind::Process: {
        // A child that has ended is collected here so that it does not stay
        // behind as a zombie; one still running is left alone.
        int status = 0;
        (void)waitpid(static_cast<pid_t>(plat_handle_payload(handle)), &status, WNOHANG);
        return 1;
    }
    // The payload is a process id, and collecting that process is left to its Process handle.
    case PlatHandleKind::Thread:
        return 1;
    // Raw socket values also end here, although plat_handle_descriptor accepts them.
    default:
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
}

int plat_set_handle_inherit(PlatHandle handle, int inherit)
{
    const int fd = plat_handle_descriptor(handle);
    if (fd < 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFD);
    // Inheriting means clearing close-on-exec; the other descriptor flags keep the values just
    // read. A failed read skips the write, so errno still belongs to the call that failed.
    if (flags < 0 || fcntl(fd, F_SETFD, inherit ? (flags & ~FD_CLOEXEC) : (flags | FD_CLOEXEC)) < 0) {
        plat_set_last_error_from_errno(errno);
        return -1;
    }
    return 0;
}
