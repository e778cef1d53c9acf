// Declarations shared by the runtime core's start-up files and the
// allocation entries: how the start-up fills the allocator tables and how a
// lazy entry waits for a start-up that another thread is running.
#pragma once

#include <cstdint>

struct PlatHeap;

// Points the private allocator table at the private heap (null: every
// allocation fails) and keeps the handle for btk_pvt_heap().
void rtl_alloc_use_private_heap(PlatHeap* heap);
// Fills the memory-manager allocator table with its real functions.
void rtl_alloc_use_memory_manager();

// The private heap behind the private allocator, null before the start-up.
[[nodiscard]] PlatHeap* rtl_private_heap();

// This module's view of the shared runtime objects (null, or -1 for the key,
// without a library context): the runtime lock (re-entrant; guards the module
// registry, the hook slots and the one-shot flags), the critical section of
// this module's slot, and the index of the thread-local key of the
// per-thread runtime data.
struct PlatCriticalSection;
[[nodiscard]] PlatCriticalSection* rtl_runtime_lock();
[[nodiscard]] PlatCriticalSection* rtl_slot_lock();
[[nodiscard]] int32_t rtl_thread_key();

// After btk_rtl_ensure_started: returns once no other thread is inside the
// start-up. The starting thread itself (a call made from inside its own
// start-up) returns at once.
void rtl_await_startup();
