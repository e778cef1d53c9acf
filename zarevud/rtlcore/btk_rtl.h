// The runtime core's start-up. Nothing calls an initialisation function
// first: the lazy entries of the call table and of the allocator tables take a
// runtime reference, and the reference that raises the count from 0 runs the
// start-up; the release that brings it back to 0 runs the shutdown. The count
// is atomic; the start-up itself is meant to run before other threads exist.
#pragma once

#include <cstdint>

struct btkLibsCtx;
struct btk_sync_handle;

// Takes a runtime reference; the first runs the start-up. Returns the status:
// 162 E_IN_PROGRESS while the start-up runs, then its result.
[[nodiscard]] int32_t btk_rtl_init();
// Drops a runtime reference; the last runs the shutdown (status 33
// E_NOT_INITIALIZED afterwards). A release without a reference does nothing.
void btk_rtl_term();
// btk_rtl_init, then registers btk_rtl_term with atexit, on every call.
int32_t btk_rtl_ensure_started();

// The start-up and the shutdown; only the reference count runs them.
[[nodiscard]] int32_t btk_rtl_startup();
void btk_rtl_shutdown();

// The runtime status (33 before the first start and after the last end) and
// the number of runtime references.
[[nodiscard]] int32_t btk_rtl_status();
[[nodiscard]] int32_t btk_rtl_ref_count();

// This module's library context; null before the start-up and after the
// shutdown.
[[nodiscard]] btkLibsCtx* btk_get_libs_ctx();

// The runtime lock (re-entrant; guards the module registry, the hook slots
// and the one-shot flags), the thread-local key of the per-thread runtime
// data, and the runtime mutex over this module's slot, as handles over the
// owner's objects; null without a library context. None owns its object.
[[nodiscard]] btk_sync_handle* btk_runtime_lock();
[[nodiscard]] btk_sync_handle* btk_runtime_key();
[[nodiscard]] btk_sync_handle* btk_slot_lock();

// 1 when narrow text is UTF-8 (BTK_UNICODE_DISABLED did not exist when the
// library started), else 0; 0 before the start-up.
[[nodiscard]] int32_t btk_unicode_enabled();

// The runtime core's power-of-two word: 2 to the power of its exponent (6,
// so 64), stored by the start-up of global objects and kept; 0 until then.
constexpr int32_t BTK_RTL_POW2_EXPONENT = 6;
void btk_rtl_store_pow2();
[[nodiscard]] int32_t btk_rtl_pow2();

// A lazy-start record: a service that starts once, on first use, and whose
// end runs when the module ends.
struct btkLazyStart {
    int32_t (*start)(); // cleared once it has run
    void (*end)(void* data);
    int32_t status; // 33 E_NOT_INITIALIZED until the start has run
};
// When the status is 33: runs the start, keeps its status, and registers end
// with the module's exit callbacks (and the module's exit stub with atexit
// on the module's first registration). Returns the status.
int32_t btk_lazy_start_run(btkLazyStart* record);
// The start and end of a lazy-start record that holds a reference to the
// runtime core itself until its module ends.
int32_t btk_rtl_lazy_start();
void btk_rtl_lazy_end(void* data);

// The "rtlcore" service table published with the module: a reserved word,
// the standard input, output and error stream records, the per-descriptor
// stream table, the stream-operation template, and the call table's four
// operations.
struct btkRtlServices {
    void* reserved;
    void* std_in;
    void* std_out;
    void* std_err;
    void* stream_table;
    void* stream_template;
    void* install_base;
    void* restore_defaults;
    void* install_hooks;
    void* remove_hooks;
};
