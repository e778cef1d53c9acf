// The file object's extension points beside those of opening files
// (dka_io.h): callbacks registered with the notification registry under the
// "ctdka" application. Callbacks of an event run in registration order; the
// first that answers (a non-zero return) ends the loop. Nothing in the
// system registers them; they let a caller redirect the current directory
// and listings.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"
#include "coretools/services/qor_registry.h"

enum : int32_t {
    DKA_EVENT_GET_CUR_DIR = 1, // DkaCurDirEventFn
    DKA_EVENT_CHDIR = 2, // DkaCurDirEventFn
    DKA_EVENT_CACHE_ALL = 3, // DkaCacheAllEventFn
    DKA_EVENT_BEFORE_DIR_OPEN = 6, // DkaDirOpenEventFn
    DKA_EVENT_AFTER_DIR_OPEN = 7, // DkaDirOpenEventFn
};

// Non-zero with *out set: the object to use instead.
using DkaCurDirEventFn = int32_t(dka* cur_dir, dka** out, void* data);
// A notice; the result is not used.
using DkaCacheAllEventFn = int32_t(int32_t now, int32_t previous, void* data);
// Before a listing: non-zero is an error code to return, or with
// *alternate set (result 0) a folder listed instead. After: a notice.
using DkaDirOpenEventFn = int32_t(dka* directory, int32_t flags, dka** alternate, void* data);

// Registers or removes a callback of the event (any function type above).
int32_t dka_ctdka_add(int32_t event, void* function, void* data);
void dka_ctdka_remove(int32_t event, void* function, void* data);

// Callers loop over an event's callbacks with this: each function handed
// out in order, false at the end.
struct DkaEventLoop {
    int32_t key;
    int32_t event;
    Qor_notify_pos position;
};
void dka_ctdka_loop_start(DkaEventLoop* loop, int32_t event);
bool dka_ctdka_loop_next(DkaEventLoop* loop, void** function, void** data);
