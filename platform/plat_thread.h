// Threads of the host: identity (32-bit ids), yield and sleep, creating and
// joining threads, and fiber-local storage (per-thread slots whose
// destructor runs with the slot's non-null value when a thread ends).
// Everything here is thread-safe. A PlatThread handle belongs to its
// creator, who releases it with plat_thread_join.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatThread;

using PlatThreadFn = uint32_t(void* argument);
using PlatFlsDestructor = void(void* value);

// The index plat_fls_alloc returns when no slot is left.
constexpr uint32_t PLAT_FLS_OUT_OF_INDEXES = 0xFFFFFFFF;

// Identity. Thread ids are the host's (gettid); the main thread's id equals
// the process id.
[[nodiscard]] uint32_t plat_current_thread_id();
// A pseudo handle meaning "the calling thread" wherever a handle is taken;
// it needs no release.
[[nodiscard]] PlatThread* plat_current_thread();
// The id of a thread, 0 for null. The pseudo handle gives the caller's id.
[[nodiscard]] uint32_t plat_thread_id(PlatThread* thread);
// Adds a function that a forked child runs first thing, once its thread
// id is its own (in the order they were added; at most 8). False when no
// room is left.
bool plat_thread_at_fork_child(void (*function)());

// Gives the processor to another ready thread; returns true.
bool plat_yield();
void plat_sleep(uint32_t milliseconds);

// Starts function(argument) on a new thread; null (last error set) on
// failure. The thread's id is known when this returns.
[[nodiscard]] PlatThread* plat_thread_create(PlatThreadFn* function, void* argument);
// The same with a stack of stack_size bytes (0: the default size; a size
// below the host's minimum is raised to it).
[[nodiscard]] PlatThread* plat_thread_create_ex(PlatThreadFn* function, void* argument, size_t stack_size);
// Lets the thread end on its own: releases the handle without waiting; the
// thread may detach its own handle. False for null or the pseudo handle.
bool plat_thread_detach(PlatThread* thread);
// Thread priorities in the Windows scale (-2 lowest .. 2 highest, 0 normal)
// as per-thread nice values. Raising above normal, or back up from a lowered
// priority, needs the privilege to do so; without it the call fails (last
// error set) and the priority stays as it was.
bool plat_thread_set_priority(uint32_t thread_id, int32_t priority);
// The priority of a thread by id, in the same scale; 0 when it cannot be read.
[[nodiscard]] int32_t plat_thread_priority(uint32_t thread_id);
// Waits for the thread to end, stores its result through exit_code (may be
// null) and releases the handle. False for null or the pseudo handle.
bool plat_thread_join(PlatThread* thread, uint32_t* exit_code);

// Fiber-local storage: a slot per thread, null until set. The destructor
// (may be null) runs at thread end for each non-null value, after the slot
// has been cleared. Free does not run destructors.
[[nodiscard]] uint32_t plat_fls_alloc(PlatFlsDestructor* destructor);
[[nodiscard]] void* plat_fls_get(uint32_t index);
bool plat_fls_set(uint32_t index, void* value);
bool plat_fls_free(uint32_t index);
