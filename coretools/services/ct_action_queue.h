// The action queue: one process-wide first-in first-out ring of {type, data}
// records whose types are registered by name with a process and a free
// function. Listeners subscribed through the notification registry (the
// application "action_queue", event 1) may hold processing back. The queue
// has no lock: the UI thread only. Ownership of a record's data travels with
// the record: to the process function, to the free function of a scan that
// removes it, or to the caller of aq_take_queue.
#pragma once

#include <cstdint>

struct aq_action {
    int32_t type;
    void* data;
};

using AqProcessFn = int(int32_t type, void* data);
using AqFreeFn = void(int32_t type, void* data);
// 1 stops the scan, 2 removes the record (after its free function), any
// other value goes on.
using AqScanFn = int(int32_t type, void* data, void* user_data);
// 0 holds processing back.
using AqListenerFn = int(void* listener_data);

inline constexpr int AQ_SCAN_STOP = 1;
inline constexpr int AQ_SCAN_REMOVE = 2;

// The new type number (0, 1, 2, ... in order of registration; a name given
// twice makes two types), or -1 when the registry cannot grow.
int32_t aq_register_action_type(const char* name, AqProcessFn* process, AqFreeFn* free_fn);
// 1 when queued at the tail / at the front; 0 for a type not registered.
int aq_enqueue_action(int32_t type, void* data);
int aq_insert_action(int32_t type, void* data);
// Takes the head off and runs its type's process function, returning its
// result; 0 for an empty queue or when a listener holds processing back.
int aq_process_next();
// The head's type, -1 when empty.
[[nodiscard]] int32_t aq_peek_type();
// 1 and the head's type and data (outputs may be null, untouched when empty); 0 when empty.
int aq_peek_action(int32_t* type, void** data);
[[nodiscard]] int32_t aq_count();
// 0 for a null callback, else 1 after the scan.
int aq_scan_queue(AqScanFn* callback, void* user_data);
// 1 and the queued records, in order, in a new growable array (element
// aq_action) that the caller owns; the queue is emptied. 0 for a null out.
int aq_take_queue(aq_action** out);
// Puts the records of *saved back at the front in their order, frees the
// array and nulls *saved: 1; 0 when they do not fit the current capacity
// (nothing changes then, the array stays the caller's) or saved is null.
int aq_restore_queue(aq_action** saved);
// The registration id, -1 on failure.
int32_t aq_add_listener(AqListenerFn* listener, void* listener_data);
// Removes the most recent registration of listener, whatever its data.
void aq_remove_listener(AqListenerFn* listener);
// 1 when every listener of the event returned non-zero (or there are none),
// 0 as soon as one returns 0.
int aq_call_listeners(int32_t event_id);

// Ring capacity and head position, for tests of the ring's growth.
[[nodiscard]] int32_t aq_capacity();
[[nodiscard]] int32_t aq_head();
