// The event pump: a wait on up to 64 handles (waitable descriptors, or the
// base toolkit's events, btkHandle, given by their address) at once
// that, while it waits, notices input on its message source without reading
// it. A wait set belongs to one thread; the pump API object holds no state
// and is one per process (btk_ev_pump_api). Items come from the set and go
// back to it: removed ones to its free list, re-arm items (flag 0x200) to its
// re-arm list, from where a wait that produced results adds them back at the
// end of the set.
#pragma once

#include <cstdint>

struct btkAsyncoreModule;
struct btkEvWaitSet;

// Item flags.
constexpr int16_t BTK_EV_ITEM_WAITABLE = 0x4; // must be set to add
constexpr int16_t BTK_EV_ITEM_REARM = 0x200;  // comes back after a wait with results
// A wait result's type.
constexpr int32_t BTK_EV_RESULT_HANDLE = 4;

struct btkEvWaitItem {
    btkEvWaitItem* link;
    int64_t handle;
    void* user_data;
    int16_t index; // in the set's arrays; -1 when out
    int16_t flags;
};

struct btkEvWaitResult {
    int64_t handle;
    void* user_data;
    int32_t type; // BTK_EV_RESULT_HANDLE
};

// The source of window input beside the handles; supplied by the pump's
// user (the display connection, or a pipe in tests).
class btkEvMessageSource {
public:
    virtual ~btkEvMessageSource() = default;
    virtual uint32_t WakeMask() = 0;
    virtual bool HandlesMessages() = 0;
    virtual bool MessagesPending() = 0;
    // Dispatches pending input; handlers it runs may produce results in the
    // set. Returns a count; below 1 ends the wait.
    virtual int32_t Dispatch(btkAsyncoreModule* module, btkEvWaitSet* set, int64_t deadline) = 0;
    // The descriptor that has input when messages wait (-1: none).
    virtual int64_t Descriptor() = 0;
};

constexpr int32_t BTK_EV_MAX_HANDLES = 64;

struct btkEvWaitSet {
    btkEvMessageSource* source; // null by default
    int16_t length;
    int32_t pending; // results found by Poll, handed out by the next Wait
    int64_t handles[BTK_EV_MAX_HANDLES];
    btkEvWaitItem* items[BTK_EV_MAX_HANDLES];
    btkEvWaitItem* free_items;
    btkEvWaitItem* rearm_items;
    uint8_t messages_seen;
    btkEvWaitResult* results; // of the running wait
    int32_t result_count;
    int32_t result_capacity;
    btkEvWaitResult pending_results[BTK_EV_MAX_HANDLES];
};

class btkEvPumpAPI_Win32Wait {
public:
    virtual void Hook0() {}
    virtual void Hook1() {}
    // A zero-filled set, or null when out of memory.
    virtual btkEvWaitSet* NewWaitSet();
    // Frees the items of both lists, those in the set, and the set.
    virtual void FreeWaitSet(btkEvWaitSet* set);
    // 1 added, 0 full, -1 error (*error: E_INVALID_ARG for a null set or
    // item slot or a handle 0 or -1, E_UNSUPPORTED without flag 0x4,
    // E_NO_MEMORY).
    virtual int32_t AddHandle(btkEvWaitSet* set, int64_t handle, int16_t flags, void* user_data, btkEvWaitItem** item,
                              int32_t* error);
    // 1 done (*count results, 0 on time-out), -1 error (*error:
    // E_INVALID_ARG for a null set or results or n < 1, E_EMPTY for an
    // empty set). milliseconds -1: no limit.
    virtual int32_t Wait(btkEvWaitSet* set, btkEvWaitResult* results, int32_t n, int32_t* count, int32_t milliseconds,
                         int32_t* error);
    virtual bool RemoveHandle(btkEvWaitSet* set, btkEvWaitItem* item);
    // True when results are pending, or the deadline (a file time; -1 none)
    // has passed, or a handle is signalled now (it becomes a pending result).
    virtual bool Poll(btkEvWaitSet* set, int64_t deadline);
    virtual ~btkEvPumpAPI_Win32Wait() = default;
};

// The process's pump API object.
[[nodiscard]] btkEvPumpAPI_Win32Wait* btk_ev_pump_api();

// The wait on handles that watches for input: tests the handles once, then
// waits in slices of at most 100 ms until one is signalled or the time
// (milliseconds, -1 none) has passed. Input on input_descriptor sets
// *messages_seen and is left unread (it is not watched again in this
// wait). Returns the last wait's result (PLAT_WAIT_OBJECT_0 + index,
// PLAT_WAIT_TIMEOUT, PLAT_WAIT_FAILED).
uint32_t btk_ev_slice_wait(const int64_t* handles, int32_t count, int32_t milliseconds, uint8_t* messages_seen,
                           int64_t input_descriptor);

// The wait underneath (plat_wait_handles); tests replace it to watch the slices.
using btk_ev_wait_fn = uint32_t (*)(const int64_t* handles, int32_t count, uint32_t milliseconds,
                                    int64_t input_descriptor);
extern btk_ev_wait_fn btkEvPumpWait;
