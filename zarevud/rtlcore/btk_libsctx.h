// The library context: one record per module of the process, the first
// module's record being the owner that all share (its runtime lock, its
// thread-local key, its module registry and its slot table). Contexts find
// each other through process-shared objects: pointers published in the
// process environment. Reference counts are atomic; the slot table is
// guarded by its per-slot critical sections, the rest by the runtime lock.
#pragma once

#include <cstdint>

#include "platform/plat_sync.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_pairs.h"

struct btk_sync_handle;
struct btkLibsCtx;
struct btkDlmCbPage;
struct btkDlmModPage;
struct btkDlmNtfCmd;

// Flag bits of btkLibsCtx::flags.
constexpr uint32_t BTK_CTX_NONINTERACTIVE = 1u << 0; // NOINTERACT existed at the owner's creation
constexpr uint32_t BTK_CTX_DELIVERING = 1u << 10;    // the module registry is delivering notifications
constexpr uint32_t BTK_CTX_ONCE_RUNNING = 1u << 11;  // a process-wide one-shot job is running
constexpr uint32_t BTK_CTX_ONCE_DONE = 1u << 12;     // the one-shot job has finished
constexpr uint32_t BTK_CTX_CONSTRUCTED = 1u << 30;
constexpr uint32_t BTK_CTX_OWNER = 1u << 31;

constexpr int32_t BTK_LIBS_CTX_VERSION = 1;
constexpr int32_t BTK_LIBS_SLOTS = 256; // slot 0 is the owner's

struct btkLibsSlot {
    btkLibsCtx* ctx; // the context holding the slot, null when free
    PlatCriticalSection section;
};

// Owner only, shared by every context of the process.
struct btkLibsSlotTable {
    int64_t count; // BTK_LIBS_SLOTS
    btkLibsSlot slots[BTK_LIBS_SLOTS];
};

// The module registry's tables (kept in the owner context).
struct btkDlmTables {
    int32_t callback_page_count; // page pointers, grown in steps of 8
    btkDlmCbPage** callback_pages;
    int32_t module_page_count;
    btkDlmModPage** module_pages;
    btkDlmNtfCmd* queue_head; // deferred commands, oldest first
    btkDlmNtfCmd* queue_tail;
};

struct btkLibsCtx {
    int32_t header;  // 1
    int32_t version; // BTK_LIBS_CTX_VERSION
    btkLibsCtx* self;
    btkLibsCtx* owner; // itself for the owner
    uint32_t flags;    // BTK_CTX_* bits; a secondary copies the owner's low 8
    int32_t slot_index;
    int32_t ref_count;  // the owner's is raised by every secondary that attaches
    int32_t key_index;  // the shared thread-local key's index, -1 until set
    PlatCriticalSection* lock_object;  // the shared runtime lock
    PlatCriticalSection* slot_section; // the critical section of this context's slot
    uint32_t main_thread_id;           // the thread that created the owner
    btkDlmTables registry;             // used in the owner only
    btk_traceback_hook_fn traceback_hook;
    void* asyncore_ctx; // the asynchronous core's context record
    void* event_ctx;    // the event context made for this context
    btk_entry_array modules; // modules with exit callbacks, sorted by base
    void* crypto_provider;   // the random service's provider record, shared from the owner
    // Owner only.
    btkLibsSlotTable* slot_table;
    char16_t* startup_directory; // the process's current directory at the owner's start-up
    btk_sync_handle* once_condition; // waiters of the one-shot job sleep on it, with the runtime lock
};

// Fills a new record. published is the owner found under "LIBS_CTX" or null
// (the record becomes the owner; a secondary raises the owner's count).
// Returns 0; 155 E_TOO_MANY_MODULES when every secondary slot is taken (the
// owner's count is left as it was); 112 E_NO_MEMORY when the owner's slot
// table cannot be allocated. A record that failed is still given to
// btk_libs_ctx_destruct.
[[nodiscard]] int32_t btk_libs_ctx_construct(btkLibsCtx* record, btkLibsCtx* published);
// Frees what the record holds (for the owner the slot table too), not the record.
void btk_libs_ctx_destruct(btkLibsCtx* record);
// Returns the new count.
int32_t btk_libs_ctx_addref(btkLibsCtx* ctx);
// At 0 frees the context's slot, destructs the record and frees it with the
// private allocator.
void btk_libs_ctx_release(btkLibsCtx* ctx);

// Process-shared objects: "BTK_<key>:<pid>=<pointer in %llx>". An object is
// found only when this process published it: an address inherited through
// the environment is never handed out, so a child process starts on its own.
[[nodiscard]] void* btk_shared_object_get(const char* key);
// Publishes pointer under key (replacing an earlier value).
void btk_shared_object_publish(const char* key, const void* pointer);
// Takes key out of the environment and of the process's record.
void btk_shared_object_remove(const char* key);

// Process-wide one-shot job: true when the caller may run it (and, unless
// probe, now owns it and ends it with btk_process_once_end); false when it
// has finished, after waiting for it when it was running.
[[nodiscard]] bool btk_process_once_begin(bool probe);
