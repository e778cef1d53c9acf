// How a module of the process joins the asynchronous core: the counted start
// and end of the core's module context, the event contexts (one root for the
// process, held by the owner library context, and a child per secondary
// module) with the two critical sections they share, the one-shot callbacks
// for the module "asyncore", and the small pointer arrays of the shared
// record. Start and end run while a module initialises and while the
// process exits; reference counts change atomically. Event contexts and
// shared records come from the private allocator and are freed by whoever
// drops their last reference.
#pragma once

#include <cstdint>

#include "platform/plat_sync.h"

struct btkLibsCtx;
struct btk_sync_handle;

// ---- Types -------------------------------------------------------------------------------

// A pointer array of the shared record: items from the private allocator,
// null while the capacity is 0; the capacity is always even.
struct btk_ev_array {
    int32_t count;
    int32_t capacity;
    void** items;
};

class btkEvBaseHandler;
class btkEvBusImpl;
class btkEvDispatcher;
class btkThrPool;
class btkEvBusDispatcher;

// The shared record of a root event context, common to the root and all its
// children.
struct btkEvCtxShared {
    int32_t reserved;
    int32_t ref_count;
    btk_ev_array arrays[3];
    btkEvBaseHandler* extension_timer; // the dynamic-extension timer, null until one is made
    PlatCriticalSection* shared_lock; // set by the module start
    PlatCriticalSection section; // the record's own section
};

// Event context bit set when KVXSRC has a non-empty value at the start.
constexpr uint32_t BTK_EV_CTX_KVXSRC = 1;

struct btkEvCtx {
    int32_t reserved;
    int32_t ref_count;
    btkLibsCtx* libs_ctx; // holds a reference on the library context
    btkEvCtx* root; // itself for a root
    uint32_t flags; // BTK_EV_CTX_*
    btkEvCtxShared* shared;
    btk_ev_array events; // the event machinery's own lists
    btk_ev_array handlers;
    PlatCriticalSection* event_lock; // a child's is its root's
};

// The asynchronous core's context record (the event context): one per
// process, held by every library context that started the core. The system
// makes no pool, dispatcher or bus; their users install them.
struct btkAsyncoreCtx {
    int32_t reserved;
    int32_t ref_count;
    btkThrPool* thread_pool;                // posts records of thread modes 1 and 2 and bus records
    btkEvBusImpl* event_bus;                // deleted with the context
    btkEvDispatcher* default_dispatcher;    // for handlers bound without a dispatcher
    btkEvBusDispatcher* bus_dispatcher;     // immediate delivery of published records
};

// One module's state of the asynchronous core.
struct btkAsyncoreModule {
    int32_t ctx_start_count; // the core's module context
    int32_t ctx_status;
    int32_t start_count; // the module start
    int32_t status; // 33 before the start and after the end, 162 while it runs
    btkEvCtx* event_ctx; // the root for the owner module, a child otherwise
    btk_sync_handle* event_lock; // handles over the shared sections; neither owns its section
    btk_sync_handle* shared_lock;
    int32_t attach_id; // one-shot callbacks, -1 when there is none
    int32_t detach_id;
    btkLibsCtx* libs_ctx; // the module's library context
};
#define BTK_ASYNCORE_MODULE_INIT {0, 33, 0, 33, nullptr, nullptr, nullptr, -1, -1, nullptr}

// The calling library context's event context, or null before the start.
[[nodiscard]] btkAsyncoreCtx* btk_ev_context();
// The event context's bus, or null when there is no context or no bus.
[[nodiscard]] btkEvBusImpl* btkEvContextBus();
// The event context's thread pool, or null when there is no context.
[[nodiscard]] btkThrPool* btk_ev_context_pool();
// The clock of event times and deadlines: the system time in 100 ns units.
[[nodiscard]] int64_t btk_ev_now();

// ---- Pointer arrays ------------------------------------------------------------------------
// Room for n items: true when the capacity is n or more afterwards. Grows
// to the smallest even capacity not below n; a failed reallocation changes
// nothing.
[[nodiscard]] bool btk_ev_array_reserve(btk_ev_array* array, int32_t n);
// Appends one item (reserve count + 1, then store); false when the reserve
// failed.
bool btk_ev_array_append(btk_ev_array* array, void* item);
// Frees the item block; the items are the caller's.
void btk_ev_array_release(btk_ev_array* array);

// ---- Event contexts -------------------------------------------------------------------------
// Fills a record from the private allocator: count 1, the root and shared
// record taken from the parent (both counts rise) or made anew; with a
// context, stores itself in the context's event-context word and takes a
// context reference. Returns the record.
btkEvCtx* btk_ev_ctx_construct(btkEvCtx* record, btkEvCtx* parent, btkLibsCtx* context);
// Releases what the record holds and its shared record and context
// references; neither deletes its event lock nor frees the record.
void btk_ev_ctx_destruct(btkEvCtx* record);
// Fills a new shared record: count 1, one record of its own in the third and
// second arrays, a null item in the first, its own section.
btkEvCtxShared* btk_ev_shared_construct(btkEvCtxShared* record);

// ---- The core's module context ----------------------------------------------------------------
// Counted start: the first caller runs the context's start (a runtime
// reference, the process-wide context record, the core count for the job
// system) and keeps its status (162 while it runs); later callers get it.
int32_t btk_asyncore_ctx_start();
// Counted end: the last release drops the record's reference and the
// runtime reference; the status becomes 33.
void btk_asyncore_ctx_release();
// The processor-core count (at least 2) that the job system reads.
[[nodiscard]] int32_t btk_asyncore_job_cores();

// ---- The module start and end ------------------------------------------------------------------
// The module's counted start (runs btk_asyncore_init on the first call and
// registers the end with atexit on every call); returns the status.
int32_t btk_asyncore_start();
// The module's counted end (the last runs btk_asyncore_term).
void btk_asyncore_end();
// The start and end themselves; only the counted entries call them.
int32_t btk_asyncore_init();
void btk_asyncore_term();

// The same for a given module state and library context (a secondary
// module's, or the owner's; null: the module's own, taken once the runtime
// has started); btk_asyncore_init and btk_asyncore_term use this module's.
// Returns 0, or 112 E_NO_MEMORY after undoing what was made.
int32_t btk_asyncore_module_init(btkAsyncoreModule* module, btkLibsCtx* context);
void btk_asyncore_module_term(btkAsyncoreModule* module);
// This module's state.
[[nodiscard]] btkAsyncoreModule* btk_asyncore_this_module();
