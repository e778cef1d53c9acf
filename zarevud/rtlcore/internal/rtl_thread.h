// Per-thread runtime data as the start-up and the module list see it.
#pragma once

#include <cstdint>

struct btkThreadData;

// A module leaves: runs and removes the callbacks that record keeps for the
// module at base, in its own entries and in its per-module record of slot.
// The caller holds the runtime lock and the slot lock.
void rtl_thread_module_leaves(btkThreadData* record, int32_t slot, uint64_t base);

// The thread-local key's destructor: a thread with a record has ended.
void rtl_thread_data_key_destructor(void* value);
