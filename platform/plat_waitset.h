// Waitable descriptors and the wait on several of them: events are eventfds
// (manual or auto reset), waitable timers are timerfds, and any other
// descriptor (a pipe, a socket, a display connection) is waitable for
// input. A wait polls up to 64 handles and, beside them, an optional input
// descriptor that it only watches (input is left unread). A signalled
// auto-reset event or timer is consumed by the wait that reports it.
// Thread-safe; a handle belongs to its creator, who closes it. An input set
// watches any number of descriptors and reports each one once per arm, to
// one of the threads waiting on it; arms may come from any thread, also
// while waits run.
#pragma once

#include <cstdint>

// The most handles one wait takes.
constexpr int32_t PLAT_MAXIMUM_WAIT_HANDLES = 64;

// Results of plat_wait_handles besides PLAT_WAIT_OBJECT_0 + index (the
// first signalled handle) and PLAT_WAIT_OBJECT_0 + count (input on the
// watched descriptor): PLAT_WAIT_TIMEOUT and PLAT_WAIT_FAILED of plat_sync.h.

// An event: -1 on failure.
[[nodiscard]] int64_t plat_wait_event_create(bool manual_reset, bool initially_set);
bool plat_wait_event_set(int64_t event);
bool plat_wait_event_reset(int64_t event);

// A waitable timer: -1 on failure. Set arms it once: a negative due time is
// relative (100-nanosecond units), a positive one an absolute file time
// (100-nanosecond units since 1601); a period in milliseconds repeats it.
[[nodiscard]] int64_t plat_waitable_timer_create(bool manual_reset);
bool plat_waitable_timer_set(int64_t timer, int64_t due_time, int32_t period_milliseconds);

// Closes an event, a timer or a descriptor; -1 is ignored.
void plat_wait_handle_close(int64_t handle);

// The handles of a wait are waitable descriptors (below 65536), or events
// of plat_event_create given as their address (a set event wakes the wait
// through a descriptor of the waiting thread; an auto-reset one is
// consumed). Anything else fails the wait (last error 6, invalid handle).
// Waits until one of count handles is signalled, input arrives on
// input_descriptor (-1: none), or milliseconds pass (PLAT_INFINITE from
// plat_sync.h: no limit; 0 only tests). count 0 waits for input or time.
[[nodiscard]] uint32_t plat_wait_handles(const int64_t* handles, int32_t count, uint32_t milliseconds,
                                         int64_t input_descriptor);
// True when the descriptor has input now (nothing is read).
[[nodiscard]] bool plat_descriptor_has_input(int64_t descriptor);

// An input set: descriptors watched for input, each with a key the caller
// chooses. An armed descriptor is reported once, when input (or a hang-up
// or an error: a read would not block) is there, and then rests until it
// is armed again; an event or timer of this module so armed wakes a wait
// when it is set or due (the wait does not consume it). A descriptor closed
// while watched leaves the set, unless a duplicate keeps its file open: that
// file is still reported under its key. A new descriptor that gets the
// number is watched anew when armed.
struct PlatInputSet;

// A new set, or null (last error set).
[[nodiscard]] PlatInputSet* plat_input_set_create();
// Closes the set; null is ignored.
void plat_input_set_close(PlatInputSet* set);
// Watches descriptor (again) and reports key when it has input. False
// (last error set) when the descriptor cannot be watched: not open, or of
// a kind that is always ready (a plain file).
bool plat_input_set_arm(PlatInputSet* set, int64_t descriptor, uint64_t key);
// Stops watching descriptor; one that is not watched is ignored.
void plat_input_set_remove(PlatInputSet* set, int64_t descriptor);
// Waits until armed descriptors have input or milliseconds pass
// (PLAT_INFINITE: no limit; 0 only tests); up to capacity keys of
// descriptors with input go to keys. Answers how many (0 after a time-out),
// or -1 on failure (last error set). Several threads may wait at once: a
// report wakes one of them.
[[nodiscard]] int32_t plat_input_set_wait(PlatInputSet* set, uint64_t* keys, int32_t capacity,
                                          uint32_t milliseconds);
