// Per-thread runtime data and thread-exit callbacks. Every thread that
// touches the runtime gets one record, found through the runtime's
// thread-local key; it holds a per-module record for each module of the
// process that asks, and the callbacks that modules register to run when the
// thread ends or the module is unloaded. A record belongs to its thread;
// only a module detach (holding the runtime lock and the slot lock) runs and
// removes another thread's callbacks.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/btk_pairs.h"

struct btkLibsCtx;
struct btkThreadModuleData;

// The callbacks one module registered for one thread.
struct btk_thread_exit_entry {
    uint64_t base; // allocation base of the module's image
    btk_pair_array callbacks;
};

struct btk_thread_exit_array {
    int32_t count;
    int32_t capacity;
    btk_thread_exit_entry* items;
};

// btkThreadData::flags: the record was made on demand by a getter, not by
// the thread's starter.
constexpr uint32_t BTK_THREAD_DATA_ON_DEMAND = 0x20;

// A node of a thread's pending-callback list (the session recorder's replay
// callbacks, each due at a sequence number).
struct btkThreadCallbackNode {
    btkThreadCallbackNode* next;
    int32_t sequence;
    void (*function)();
};

struct btkThreadData {
    int32_t reserved; // 0
    btkThreadData* self;
    btkLibsCtx* ctx;   // the context of the module that created it
    int32_t reference; // 1
    uint32_t flags;    // BTK_THREAD_DATA_ON_DEMAND
    void* thread;      // the thread library's object; null when made on demand
    btk_thread_exit_array entries; // callbacks of the creating module's own registrations
    int32_t slot_count;
    btkThreadModuleData** slots; // per-module records by module slot index
    int32_t thread_state;    // 1 at creation; the thread library's
    const char* thread_name; // "0" at creation; the thread library's
    void** pool_caches;      // the page pools' block caches, made on the first cached free
    void* current_runnable;  // the run object of the runnable thread running here, or null
    // The session recorder's state of the thread.
    int32_t sb_guard;                    // above 0 while the thread is inside the recorder
    btkThreadCallbackNode* sb_callbacks; // pending callbacks, empty at creation
    const char* sb_replay_directory;     // null at creation; the thread library's
    const char* sb_record_directory;     // null at creation; the thread library's
    void* window;                        // the window the thread serves, null at creation
};

using btk_thread_module_hook = void (*)(btkThreadModuleData* record);

struct btkThreadModuleData {
    int32_t reserved;  // 0
    int32_t ref_count; // 1 at creation
    btkLibsCtx* ctx;   // the context current at creation
    int32_t unused;    // 0
    btk_thread_module_hook end_hook; // called once when the record's callbacks run, then cleared
    unsigned char module_words[128]; // the module's own per-thread words
    btk_thread_exit_array entries;   // the callbacks registered per module for this thread
    btk_ptr_array second;            // freed with the record
    void** four_slots;               // cleared block of four_capacity pointers
    int32_t four_capacity;           // 4
    void* owned_block;               // private-allocator block freed with the record
    btk_thread_module_hook destroy_hook; // called when the record is destroyed
    void* sb_controller; // the session recorder's controller of this thread and module
    int32_t sb_detached; // 1 once that controller was detached: none is made again
};

// Creates the calling thread's record and stores it as the key's value (null
// included); null when out of memory or before the start-up.
btkThreadData* btk_thread_data_create(void* thread);
// The calling thread's record, made on demand; null only when it cannot be.
[[nodiscard]] btkThreadData* btk_thread_data();
// The calling thread's per-module record for the calling module.
[[nodiscard]] btkThreadModuleData* btk_thread_module_data();
// record's per-module record for the calling module's slot, made when
// missing; null when out of memory.
[[nodiscard]] btkThreadModuleData* btk_thread_module_data_of(btkThreadData* record);
// Runs the callbacks of the per-module record in slot (-1: the calling
// module's), releases it and clears the slot.
void btk_thread_module_detach(btkThreadData* record, int32_t slot);
// Drops a reference; at 0 destroys and frees the record.
void btk_thread_module_release(btkThreadModuleData* record);
// Runs the record's callbacks and releases its per-module records; unless
// keep_slots, also frees the slot array and runs the record's own callbacks.
void btk_thread_data_cleanup(btkThreadData* record, bool keep_slots);
// btk_thread_data_cleanup without keeping slots, then frees the own entry
// array; the caller frees the record.
void btk_thread_data_destroy(btkThreadData* record);
// Releases the calling thread's record now, as its end would (its callbacks
// run, its module records go, the key no longer names it): for a thread that
// must be done with the runtime before it lets a shutdown go on. A later use
// makes a record on demand again.
void btk_thread_data_end();
// Runs and removes the callbacks of record registered under base.
void btk_thread_module_remove_module(btkThreadModuleData* record, uint64_t base);

// Registers function(data) to run when the calling thread ends (or the
// module at module_address detaches). per_module non-zero keeps it in the
// module's per-module record. Returns 1 for the module's first registration
// in the process (the caller then registers module_address, its exit stub,
// with atexit), 0 for later ones, -1 on failure.
[[nodiscard]] int32_t btk_thread_atexit(const void* module_address, btk_exit_fn function, void* data,
                                        int32_t per_module);
// Removes the newest registration of function for the calling thread,
// storing its data (data may be null): 1 when removed, else 0.
int32_t btk_thread_atexit_remove(const void* module_address, btk_exit_fn function, void** data,
                                 int32_t per_module);

// The exit stub of this module: runs the module detach for the module that
// holds it. Modules pass it as their module address.
void btk_module_exit_stub();

// 1 on the thread that created the owner context (or before any context
// exists), else 0. Starts the runtime on first use.
[[nodiscard]] int32_t btk_is_main_thread();
