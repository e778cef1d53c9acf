// The runtime core's start-up and shutdown, its reference count and status,
// and the lazy-start records of services that start on first use.
#include "zarevud/rtlcore/btk_rtl.h"

#include <cstdlib>
#include <cstring>

#include "platform/plat_env.h"
#include "platform/plat_heap.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "platform/plat_vmem.h"
#include "platform/plat_winfile.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/pvtheap.h"
#include "zarevud/rtlcore/pvtpgm.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_sysinfo.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/internal/rtl_state.h"
#include "zarevud/rtlcore/internal/rtl_thread.h"
#include "zarevud/rtlcore/srcwrappers/btk_string.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

int32_t s_ref_count = 0;
int32_t s_status = E_NOT_INITIALIZED;
uint32_t s_starting_thread = 0; // the thread running the start-up, 0 otherwise

btkLibsCtx* s_ctx = nullptr;
// Handles over the shared runtime objects for the rest of the runtime core.
btk_sync_handle s_lock_handle = {};
btk_sync_handle s_key_handle = {};
btk_sync_handle s_slot_handle = {};

// Read as set before the start-up: narrow text is not taken as UTF-8 until
// the library knows.
int32_t s_unicode_disabled = 1;
int32_t s_pow2 = 0;

int32_t s_rtlcore_id = -1;
int32_t s_i18n_attach_id = -1;
int32_t s_i18n_detach_id = -1;
btkRtlServices s_services = {};

// Blocks taken below the 4 GB line, chained through their first word; they
// are never released.
void* s_low_memory_blocks = nullptr;

constexpr size_t PRIVATE_HEAP_INITIAL_SIZE = 131072;

// Makes every later reservation and heap block of the process lie above
// 4 GB, so that code which keeps addresses in 32 bits fails at once.
void gobble_low_memory()
{
    constexpr size_t reservation = 16777216;
    constexpr uint64_t line = 4294967296ull;
    for (;;) {
        void* region = plat_vmem_reserve(reservation);
        if (region == nullptr || reinterpret_cast<uintptr_t>(region) >= line)
            break;
    }
    for (;;) {
        void* block = std::malloc(1016);
        if (block == nullptr)
            break;
        *static_cast<void**>(block) = s_low_memory_blocks;
        s_low_memory_blocks = block;
        if (reinterpret_cast<uintptr_t>(block) >= line)
            break;
    }
}

// The private heap: kept across a restart of the library (blocks of the
// earlier run are still in it), else the one another module published, else
// a new one.
void start_private_heap()
{
    PlatHeap* heap = rtl_private_heap();
    if (heap == nullptr)
        heap = static_cast<PlatHeap*>(btk_shared_object_get("PVTHEAP"));
    if (heap == nullptr) {
        heap = plat_heap_create(PRIVATE_HEAP_INITIAL_SIZE);
        if (heap != nullptr) {
            plat_heap_set_low_fragmentation(heap);
            btk_shared_object_publish("PVTHEAP", heap);
        }
    }
    rtl_alloc_use_private_heap(heap);
}

int32_t create_context(btkLibsCtx* published)
{
    auto* ctx = static_cast<btkLibsCtx*>(btk_pvt_alloc(sizeof(btkLibsCtx)));
    if (ctx == nullptr)
        return E_NO_MEMORY;
    const int32_t status = btk_libs_ctx_construct(ctx, published);
    if (status != E_OK) {
        btk_libs_ctx_destruct(ctx);
        btk_pvt_free(ctx);
        return status;
    }
    s_ctx = ctx;
    return E_OK;
}

// The runtime lock, the thread-local key of the per-thread data and the
// owner's condition variable: the owner module makes them, every other
// module uses the owner's. Only the last module of the process deletes them,
// so that the first module may end before the others.
void create_shared_objects()
{
    if (s_ctx->owner != s_ctx) {
        s_ctx->key_index = s_ctx->owner->key_index;
        s_ctx->lock_object = s_ctx->owner->lock_object;
        return;
    }
    const uint32_t key = plat_fls_alloc(rtl_thread_data_key_destructor);
    s_ctx->key_index = key == PLAT_FLS_OUT_OF_INDEXES ? -1 : static_cast<int32_t>(key);
    s_ctx->lock_object = static_cast<PlatCriticalSection*>(btk_pvt_alloc(sizeof(PlatCriticalSection)));
    if (s_ctx->lock_object != nullptr)
        plat_critical_section_init(s_ctx->lock_object);
    if (btk_cond_create(&s_ctx->once_condition, 0) != E_OK)
        s_ctx->once_condition = nullptr;
    // A directory longer than the 260 characters a path may have is not kept.
    char16_t directory[261];
    const uint32_t length = plat_get_current_directory_w(261, directory);
    if (length != 0 && length < 261)
        s_ctx->startup_directory = btk_wcsdup_new(directory);
    btk_shared_object_publish("LIBS_CTX", s_ctx);
}

void create_handles()
{
    if (s_ctx->lock_object != nullptr)
        btk_mutex_init_wrap(&s_lock_handle, s_ctx->lock_object, nullptr, BTK_SYNC_NOT_OWNED);
    if (s_ctx->key_index != -1)
        btk_tls_key_attach(&s_key_handle, static_cast<uint32_t>(s_ctx->key_index), BTK_SYNC_NOT_OWNED);
    if (s_ctx->slot_section != nullptr)
        btk_mutex_init_wrap(&s_slot_handle, s_ctx->slot_section, nullptr, BTK_SYNC_NOT_OWNED);
}

void destroy_handles()
{
    btk_mutex_destroy(&s_lock_handle);
    btk_tls_key_destroy(&s_key_handle);
    btk_mutex_destroy(&s_slot_handle);
}

btk_sync_handle* valid_handle(btk_sync_handle* handle)
{
    return btk_sync_is_valid(handle) != 0 ? handle : nullptr;
}

void delete_shared_objects(btkLibsCtx* owner)
{
    if (owner->key_index != -1)
        plat_fls_free(static_cast<uint32_t>(owner->key_index));
    if (owner->lock_object != nullptr) {
        plat_critical_section_delete(owner->lock_object);
        btk_pvt_free(owner->lock_object);
    }
}

// The text layer's converters go into the conversion table while the module
// "i18n" is attached; its service table leads with an int32 flag.
void on_i18n_attach(const char*, void*, void* services, void*)
{
    if (services != nullptr && *static_cast<const int32_t*>(services) != 0)
        btk_text_table_take_i18n(static_cast<const BtkI18nServices*>(services));
    s_i18n_attach_id = -1;
}

void on_i18n_detach(const char*, void*, void* services, void*)
{
    if (services != nullptr && *static_cast<const int32_t*>(services) > 0)
        btk_text_table_reset_native();
    s_i18n_detach_id = -1;
}

} // namespace

int32_t btk_rtl_startup()
{
    if (plat_env_get("KVX_MEMMGR_GOBBLE_LOWMEM") != nullptr)
        gobble_low_memory();

    const char* style = plat_env_get("KVX_MEMMGR_STYLE");
    if (style != nullptr && (std::strcmp(style, "slim") == 0 || std::strcmp(style, "purify") == 0))
        btk_memmgr_fill_plain_manager();
    else
        btk_memmgr_fill_pool_manager();
    btk_text_table_fill();
    btk_calls_startup();
    btk_sysinfo_startup();

    auto* published = static_cast<btkLibsCtx*>(btk_shared_object_get("LIBS_CTX"));
    if (published != nullptr && published->version > BTK_LIBS_CTX_VERSION)
        published = nullptr;

    start_private_heap();

    btk_pool_heaps_start(btk_num_processor_cores());
    (void)btk_num_cpu_threads();

    int32_t status = create_context(published);
    if (s_ctx != nullptr) {
        create_shared_objects();
        create_handles();
    }

    rtl_alloc_use_memory_manager();

    s_unicode_disabled = plat_env_get("BTK_UNICODE_DISABLED") != nullptr ? 1 : 0;

    if (s_ctx != nullptr && s_ctx->key_index != -1 && plat_fls_get(static_cast<uint32_t>(s_ctx->key_index)) == nullptr)
        btk_thread_data_create(nullptr);

    btk_pvtpgm_init(btk_num_processor_cores());
    memmgr_init();
    (void)btk_error_names_build();

    s_services = btkRtlServices{
        .reserved = nullptr,
        .std_in = btk_get_stdin(),
        .std_out = btk_get_stdout(),
        .std_err = btk_get_stderr(),
        .stream_table = btk_fd_stream_table(),
        .stream_template = &btk_stream_ops_template,
        .install_base = reinterpret_cast<void*>(&btk_calls_install_base),
        .restore_defaults = reinterpret_cast<void*>(&btk_calls_restore_defaults),
        .install_hooks = reinterpret_cast<void*>(&btk_calls_install_hooks),
        .remove_hooks = reinterpret_cast<void*>(&btk_calls_remove_hooks),
    };
    if (s_ctx != nullptr) {
        int32_t registered = E_OK;
        s_rtlcore_id = btk_dlm_register_module("rtlcore", s_ctx, &s_services, nullptr, &registered);
        if (status == E_OK)
            status = registered;

        s_i18n_attach_id = 0;
        const int32_t attach_id = btk_dlm_on_attach("i18n", on_i18n_attach, nullptr, nullptr, nullptr);
        if (s_i18n_attach_id == 0)
            s_i18n_attach_id = attach_id;
        s_i18n_detach_id = btk_dlm_on_detach("i18n", on_i18n_detach, nullptr, nullptr, nullptr);
    }
    return status;
}

void btk_rtl_shutdown()
{
    if (s_i18n_detach_id != -1)
        btk_dlm_unregister_callback(s_i18n_detach_id);
    if (s_i18n_attach_id != 0 && s_i18n_attach_id != -1)
        btk_dlm_unregister_callback(s_i18n_attach_id);
    if (s_rtlcore_id != -1)
        btk_dlm_unregister_module(s_rtlcore_id);
    s_i18n_detach_id = -1;
    s_i18n_attach_id = -1;
    s_rtlcore_id = -1;

    if (s_ctx == nullptr)
        return;
    destroy_handles();
    const int32_t key = s_ctx->key_index;
    auto* data = key != -1 ? static_cast<btkThreadData*>(plat_fls_get(static_cast<uint32_t>(key))) : nullptr;
    btkLibsCtx* owner = s_ctx->owner;
    if (btk_atomic_dec32(&owner->ref_count) == 0) {
        // The last module of the process: the shared objects go with it.
        if (key != -1)
            plat_fls_set(static_cast<uint32_t>(key), nullptr);
        if (data != nullptr) {
            btk_thread_data_destroy(data);
            btk_pvt_free(data);
        }
        if (s_ctx != owner)
            btk_libs_ctx_release(s_ctx);
        s_ctx = nullptr;
        btk_shared_object_remove("LIBS_CTX");
        delete_shared_objects(owner);
        btk_libs_ctx_destruct(owner);
        btk_pvt_free(owner);
        return;
    }
    btk_thread_module_detach(data, -1);
    btkLibsCtx* ctx = s_ctx;
    s_ctx = nullptr;
    if (ctx != owner)
        btk_libs_ctx_release(ctx);
}

int32_t btk_rtl_init()
{
    if (btk_atomic_inc32(&s_ref_count) != 1)
        return btk_load32_acquire(&s_status);
    __atomic_store_n(&s_starting_thread, plat_current_thread_id(), __ATOMIC_RELEASE);
    btk_store32_release(&s_status, E_IN_PROGRESS);
    const int32_t status = btk_rtl_startup();
    btk_store32_release(&s_status, status);
    __atomic_store_n(&s_starting_thread, 0, __ATOMIC_RELEASE);
    return status;
}

void btk_rtl_term()
{
    // A release without a reference (an exit-time release after an early
    // explicit shutdown) must not take the count below zero.
    int32_t count = btk_load32_acquire(&s_ref_count);
    for (;;) {
        if (count <= 0)
            return;
        const int32_t seen = btk_atomic_cas32(&s_ref_count, count, count - 1);
        if (seen == count)
            break;
        count = seen;
    }
    if (count == 1) {
        btk_rtl_shutdown();
        btk_store32_release(&s_status, E_NOT_INITIALIZED);
    }
}

int32_t btk_rtl_ensure_started()
{
    const int32_t status = btk_rtl_init();
    std::atexit(btk_rtl_term);
    return status;
}

void rtl_await_startup()
{
    // The count rises before the starter marks the status, so a count above
    // zero with the status still reading "not started" is a start-up too.
    const uint32_t self = plat_current_thread_id();
    for (;;) {
        const int32_t status = btk_load32_acquire(&s_status);
        const bool starting = status == E_IN_PROGRESS ||
                              (status == E_NOT_INITIALIZED && btk_load32_acquire(&s_ref_count) > 0);
        if (!starting || __atomic_load_n(&s_starting_thread, __ATOMIC_ACQUIRE) == self)
            return;
        plat_yield();
    }
}

int32_t btk_rtl_status()
{
    return btk_load32_acquire(&s_status);
}

int32_t btk_rtl_ref_count()
{
    return btk_load32_acquire(&s_ref_count);
}

btkLibsCtx* btk_get_libs_ctx()
{
    return s_ctx;
}

btk_sync_handle* btk_runtime_lock()
{
    return s_ctx != nullptr ? valid_handle(&s_lock_handle) : nullptr;
}

btk_sync_handle* btk_runtime_key()
{
    return s_ctx != nullptr ? valid_handle(&s_key_handle) : nullptr;
}

btk_sync_handle* btk_slot_lock()
{
    return s_ctx != nullptr ? valid_handle(&s_slot_handle) : nullptr;
}

PlatCriticalSection* rtl_runtime_lock()
{
    return s_ctx != nullptr ? s_ctx->lock_object : nullptr;
}

PlatCriticalSection* rtl_slot_lock()
{
    return s_ctx != nullptr ? s_ctx->slot_section : nullptr;
}

int32_t rtl_thread_key()
{
    return s_ctx != nullptr ? s_ctx->key_index : -1;
}

int32_t btk_unicode_enabled()
{
    return s_unicode_disabled != 0 ? 0 : 1;
}

void btk_rtl_store_pow2()
{
    s_pow2 = int32_t(1) << BTK_RTL_POW2_EXPONENT;
}

int32_t btk_rtl_pow2()
{
    return s_pow2;
}

int32_t btk_rtl_lazy_start()
{
    return btk_rtl_init();
}

void btk_rtl_lazy_end(void*)
{
    btk_rtl_term();
}

int32_t btk_lazy_start_run(btkLazyStart* record)
{
    if (btk_atomic_cas32(&record->status, E_NOT_INITIALIZED, E_IN_PROGRESS) != E_NOT_INITIALIZED)
        return btk_load32_acquire(&record->status);
    int32_t status = E_OK;
    if (int32_t (*start)() = record->start; start != nullptr) {
        record->start = nullptr;
        status = start();
    }
    if (record->end != nullptr &&
        btk_module_atexit(reinterpret_cast<const void*>(&btk_module_exit_stub), record->end, nullptr) == 1)
        std::atexit(btk_module_exit_stub);
    btk_store32_release(&record->status, status);
    return status;
}
