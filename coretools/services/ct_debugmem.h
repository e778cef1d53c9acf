// The debug memory tracker: installed for a memory context (clump), it gives
// every block allocated there a numbered slot recording the block, its size,
// its owner (a name and a thread) and the owner's request number, releases
// the slot when the block is freed, checks all slots on demand, and reports
// the allocations that an earlier run's leak file ("memmgr<n>.dat") names.
// The tracker record lives in the clump's hook cell and begins with the
// memory manager's eight tracking hooks; the context's typed data slots and
// its label record hang off it too. Nothing in the product installs it.
// One thread at a time per context: the busy counter keeps the tracker
// from tracking its own allocations, not threads from each other.
#pragma once

#include <cstdint>

#include "coretools/services/ct_btree.h"
#include "coretools/services/ct_dataslot.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_managed.h"

struct dka;

inline constexpr uint32_t DEBUGMEM_SLOTS_PER_PAGE = 16384;
inline constexpr int32_t DEBUGMEM_EXTENSIONS = 4;
inline constexpr int32_t DEBUGMEM_OWNER_NAME_MAX = 256; // a leak file's owner names, terminator included

// An owner: a name (referenced, not copied) and a thread.
struct debugmem_owner_key {
    const char* name;
    int32_t thread_id;
};
static_assert(sizeof(debugmem_owner_key) == 16);

struct debugmem_known_leak {
    debugmem_known_leak* next;
    int32_t request;
    int32_t size;
};

// An owner's node of the owner tree.
struct debugmem_owner_node {
    btree_node node; // its key is a debugmem_owner_key
    debugmem_known_leak* known_leaks; // a stack: the file's last line for the owner on top
    uint32_t request_counter; // the next request number
};
static_assert(sizeof(debugmem_owner_node) <= 64);

struct debugmem_slot {
    debugmem_owner_node* owner;
    void* block; // null when the slot is free or its block moved
    void* extension[DEBUGMEM_EXTENSIONS];
    uint32_t request; // the owner's request number; for a free slot the next free id
    uint32_t replaced; // the slot this one took over from after a reallocation, 0 none
    uint64_t size; // the block's usable size
};
static_assert(sizeof(debugmem_slot) == 64);

struct debugmem_record {
    memmgr_hook_table hooks; // first: the record is the clump's hook table
    memmgr_area* area; // the tracker's own allocations
    btree* owners;
    debugmem_owner_node* dash_owner; // "-" of the installing thread
    void** pages; // xar of 1 MB pages of slots
    DataSlot* data_slots; // the context's typed data slots
    uint32_t slot_count; // ids handed out so far (0 is reserved)
    uint32_t free_head; // 0: no free slot
    int32_t active; // 1 while tracking
    int32_t file_index; // n of the leak file, -1 none
    uint32_t thread_id; // the installing thread
    int32_t busy; // changed atomically
    int32_t known_leaks_loaded;
};

// ---- The eight hooks, in the manager's slot order ----------------------------------
// Installs the tracker for the context (or refreshes the installing thread
// of an installed one) and reads memmgr<n>.dat for n >= 0.
void debugmem_enable(memmgr_clump* context, int32_t file_index, void* unused);
// The slot id of a new block (0: not tracked); owner null is "~memmgr".
int32_t debugmem_alloc(memmgr_clump* context, debugmem_record* record, void* block, const char* owner);
// A new slot for a moved block, stored through id too; the old slot is
// linked to it, so that releasing the new slot releases both.
int32_t debugmem_realloc(memmgr_clump* context, debugmem_record* record, int32_t* id, void* block,
                         const char* owner);
// Releases the slot of a freed block; the id, or 0 when it has none.
int32_t debugmem_release(memmgr_clump* context, debugmem_record* record, int32_t id);
// Checks every slot and reports the areas and bytes tracked.
void debugmem_check(memmgr_clump* context, debugmem_record* record);
// on: the counter rises (above 10 reports "fishy busy counter"); off: it
// falls (below 0 reports and stops).
void debugmem_pause(memmgr_clump* context, debugmem_record* record, int32_t on);
// The owner name of a slot copied into destination (DEBUGMEM_OWNER_NAME_MAX
// bytes), or null.
const char* debugmem_owner_name(memmgr_clump* context, debugmem_record* record, int32_t id, char* destination);
// Moves the tracker's area to the clump's new owner.
void debugmem_area_hook(memmgr_clump* context, debugmem_record* record, uint32_t thread_id);

// ---- Leak files ----------------------------------------------------------------------
// One line of a leak file: an owner (name and thread) and the request
// number and size of a block it did not release.
using debugmem_leak_fn = void(const char* owner, int32_t thread_id, int32_t request, int32_t size, void* data);
// Reads the lines "<owner> <thread> <request> <size>" of an open leak file
// in order, calling function for each; other lines, and lines whose owner
// name does not fit DEBUGMEM_OWNER_NAME_MAX, are left out whole. Of a line
// longer than 1023 bytes only those are read.
void debugmem_read_leak_file(dka* file, debugmem_leak_fn* function, void* data);

// ---- Walks and access --------------------------------------------------------------------
void debugmem_pause_context(memmgr_clump* context, int32_t on);
// The context's tracker record, or null.
[[nodiscard]] debugmem_record* debugmem_record_of(memmgr_clump* context);
using debugmem_walk_fn = void(memmgr_clump* context, debugmem_record* record, uint32_t id, debugmem_slot* slot,
                              void* data);
// Calls function for every id from 1 below the slot count (only slots
// holding a block unless all), paused.
void debugmem_walk(memmgr_clump* context, debugmem_record* record, int32_t all, debugmem_walk_fn* function,
                   void* data);
// The slot of id: see the tracker's rules for the id equal to the count.
debugmem_slot* debugmem_slot_access(memmgr_clump* context, debugmem_record* record, uint32_t id, int32_t create);
// Three-way order of owner keys: name bytes, then thread id.
int debugmem_owner_compare(const void* first, const void* second);
// The context's typed data slot of the type; with create, a context without
// a tracker gets an inactive one. 1 when *slot was found or made.
int32_t debugmem_record_slot(memmgr_clump* context, int32_t type, int32_t create, void*** slot);

// ---- Labels ----------------------------------------------------------------------------
// The context's label record (made with create when missing), or null.
void* context_label_record(memmgr_clump* context, int32_t create);
// Prints the labels newest first as "! %s\n" (null: the calling thread's clump).
void print_context_labels(memmgr_clump* context);
// Records a label while label recording is on: its stored copy, else null.
const char* context_labels(memmgr_clump* context, const char* label);
[[nodiscard]] int32_t get_label_recording(); // 0 unless switched on
void set_label_recording(int32_t on); // for tests: the product never records labels
