// Thread identity of the base toolkit: the id of a thread given its handle,
// and a yield. Thread-safe.
#pragma once

#include <cstdint>

struct PlatThread;

// The 32-bit id of thread (a handle of the platform layer, or its pseudo
// handle of the calling thread); 0 when it cannot be learned.
[[nodiscard]] uint32_t btk_thread_id_of_handle(PlatThread* thread);

// Offers the processor to another ready thread; returns 1.
int32_t btk_yield();
