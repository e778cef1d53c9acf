// Handles of the layer's Windows-shaped calls: one pointer-sized value that
// names an open descriptor, a started process (or its first thread) or a
// directory search. The kind lives in the top 16 bits, so a handle never
// needs a table or a lock; null and PLAT_INVALID_HANDLE_VALUE name nothing.
// Closing is the caller's: each handle is closed once, by its kind's close.
#pragma once

#include <cstdint>

using PlatHandle = void*;

inline PlatHandle const PLAT_INVALID_HANDLE_VALUE = reinterpret_cast<PlatHandle>(~uintptr_t{0});

enum class PlatHandleKind : uint16_t {
    Empty = 0,       // null, the invalid value, or a raw socket value
    Descriptor = 1,  // payload: a host file descriptor
    Process = 2,     // payload: a process id
    Thread = 3,      // payload: the process id of the process whose first thread it names
    Find = 4,        // payload: the address of a directory search record
    ChangeWatch = 5, // payload: a change-notification slot (plat_dirwatch.h)
};

// A handle of the kind over payload; payload must fit in 48 bits.
[[nodiscard]] PlatHandle plat_handle_make(PlatHandleKind kind, uintptr_t payload);
[[nodiscard]] PlatHandleKind plat_handle_kind(PlatHandle handle);
[[nodiscard]] uintptr_t plat_handle_payload(PlatHandle handle);

// The descriptor behind a descriptor handle, or behind a socket value that
// was passed where a handle is taken (sockets are their descriptors);
// -1 for anything else.
[[nodiscard]] int plat_handle_descriptor(PlatHandle handle);

// CloseHandle: closes a descriptor handle, collects an ended process of a
// process handle; a thread handle needs nothing. Returns 1, or 0 with last
// error PLAT_ERROR_INVALID_HANDLE for anything else (searches end with their
// own close).
int32_t plat_close_handle(PlatHandle handle);

// Whether processes started later inherit the descriptor behind handle
// (a descriptor handle or a socket value). 0 on success, -1 on failure with
// the last error set.
int plat_set_handle_inherit(PlatHandle handle, int inherit);
