// This module implements how a module joins the asynchronous core: the
// counted start and end of the core's module context and of the module
// itself, the event contexts with their shared record and sections, the
// one-shot callbacks for "asyncore", and the shared record's pointer arrays.
#include "zarevud/asyncore/btk_asyncore.h"

#include <cstdlib>
#include <cstring>

#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcaevents/btkevextlib.h"
#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcthreads/btkthread.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_sysinfo.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

// Handles made over a new section that they do not own (the section lives
// apart, from the private allocator).
constexpr uint32_t NEW_SECTION_OPTIONS = 0x30040;

btkAsyncoreModule s_module = BTK_ASYNCORE_MODULE_INIT;
int32_t s_job_cores = 2;

// The first record of every shared record.
struct SharedEntry {
    void* reserved[2];
};

void delete_section(PlatCriticalSection* section)
{
    if (section == nullptr)
        return;
    plat_critical_section_delete(section);
    btk_pvt_free(section);
}

// ---- The core's module context ------------------------------------------------------------
int32_t ctx_init(btkAsyncoreModule* module)
{
    (void)btk_rtl_init();
    if (module->libs_ctx == nullptr)
        module->libs_ctx = btk_get_libs_ctx();
    btkLibsCtx* context = module->libs_ctx;
    if (context != nullptr) {
        btkLibsCtx* owner = context->owner != nullptr ? context->owner : context;
        auto* record = static_cast<btkAsyncoreCtx*>(owner->asyncore_ctx);
        if (record != nullptr) {
            btk_atomic_inc32(&record->ref_count);
        } else {
            record = static_cast<btkAsyncoreCtx*>(btk_pvt_alloc(sizeof(btkAsyncoreCtx)));
            if (record != nullptr) {
                *record = btkAsyncoreCtx{.reserved = 0,
                                         .ref_count = 1,
                                         .thread_pool = nullptr,
                                         .event_bus = nullptr,
                                         .default_dispatcher = nullptr,
                                         .bus_dispatcher = nullptr};
                owner->asyncore_ctx = record;
            }
        }
        context->asyncore_ctx = record;
    }
    const int32_t cores = btk_num_processor_cores();
    __atomic_store_n(&s_job_cores, cores < 2 ? 2 : cores, __ATOMIC_RELEASE);
    return 0;
}

void ctx_term(btkLibsCtx* context)
{
    auto* record = context != nullptr ? static_cast<btkAsyncoreCtx*>(context->asyncore_ctx) : nullptr;
    if (record != nullptr && btk_atomic_dec32(&record->ref_count) == 0) {
        delete record->thread_pool;
        delete record->event_bus;
        btkLibsCtx* owner = context->owner != nullptr ? context->owner : context;
        if (owner->asyncore_ctx == record)
            owner->asyncore_ctx = nullptr;
        btk_pvt_free(record);
    }
    if (context != nullptr)
        context->asyncore_ctx = nullptr;
    btk_rtl_term();
}

int32_t ctx_start(btkAsyncoreModule* module)
{
    if (btk_atomic_inc32(&module->ctx_start_count) == 1) {
        btk_store32_release(&module->ctx_status, E_IN_PROGRESS);
        btk_store32_release(&module->ctx_status, ctx_init(module));
    }
    return btk_load32_acquire(&module->ctx_status);
}

void ctx_release(btkAsyncoreModule* module)
{
    if (btk_atomic_dec32(&module->ctx_start_count) != 0)
        return;
    ctx_term(module->libs_ctx);
    btk_store32_release(&module->ctx_status, E_NOT_INITIALIZED);
}

// ---- The one-shot callbacks ---------------------------------------------------------------
void on_attach(const char*, void*, void*, void*)
{
    // The timer that sweeps unused dynamic extensions, kept by the shared
    // record until the record goes.
    btkEvCtx* context = s_module.event_ctx;
    btkEvCtxShared* shared = context != nullptr ? context->shared : nullptr;
    if (shared != nullptr && shared->extension_timer == nullptr)
        shared->extension_timer = btk_dlext_timer_create(shared);
    s_module.attach_id = -1;
}

void on_detach(const char*, void*, void*, void*)
{
    btkEvCtx* context = s_module.event_ctx;
    btkEvBaseHandler* timer =
        context != nullptr && context->shared != nullptr ? context->shared->extension_timer : nullptr;
    if (timer != nullptr)
        btkEv::Stop(timer, false);
    s_module.detach_id = -1;
}

// ---- Handles over the shared sections -------------------------------------------------------
btk_sync_handle* new_handle()
{
    return static_cast<btk_sync_handle*>(btk_pvt_alloc(sizeof(btk_sync_handle)));
}

// A handle over a new section, or null.
btk_sync_handle* handle_over_new_section()
{
    btk_sync_handle* handle = new_handle();
    if (handle == nullptr)
        return nullptr;
    if (!btk_sync_is_valid(btk_mutex_init(handle, NEW_SECTION_OPTIONS))) {
        btk_pvt_free(handle);
        return nullptr;
    }
    return handle;
}

// A handle over an existing section, or null.
btk_sync_handle* handle_over(PlatCriticalSection* section)
{
    btk_sync_handle* handle = new_handle();
    if (handle == nullptr)
        return nullptr;
    if (!btk_sync_is_valid(btk_mutex_init_wrap(handle, section, btk_pvt_free, BTK_SYNC_NOT_OWNED))) {
        btk_pvt_free(handle);
        return nullptr;
    }
    return handle;
}

// Wraps the section a slot names, or makes a new one and stores it there.
btk_sync_handle* handle_for(PlatCriticalSection** slot)
{
    if (*slot != nullptr)
        return handle_over(*slot);
    btk_sync_handle* handle = handle_over_new_section();
    if (handle != nullptr)
        *slot = btk_mutex_native(handle);
    return handle;
}

void drop_handle(btk_sync_handle** handle)
{
    if (*handle == nullptr)
        return;
    btk_mutex_destroy(*handle);
    btk_pvt_free(*handle);
    *handle = nullptr;
}

// For sections that no context took over.
void drop_handle_and_section(btk_sync_handle** handle)
{
    if (*handle == nullptr)
        return;
    PlatCriticalSection* section = btk_mutex_native(*handle);
    drop_handle(handle);
    delete_section(section);
}

btkEvCtx* new_event_ctx(btkEvCtx* parent, btkLibsCtx* context)
{
    auto* record = static_cast<btkEvCtx*>(btk_pvt_alloc(sizeof(btkEvCtx)));
    if (record == nullptr)
        return nullptr;
    btk_ev_ctx_construct(record, parent, context);
    if (record->shared == nullptr) {
        btk_ev_ctx_destruct(record);
        btk_pvt_free(record);
        return nullptr;
    }
    return record;
}

// Ends the module: drops its callbacks, its context, its handles and its
// reference to the root; safe on a start that stopped half way.
void undo_module(btkAsyncoreModule* module)
{
    if (module->detach_id != -1) {
        btk_dlm_unregister_callback(module->detach_id);
        module->detach_id = -1;
    }
    if (module->attach_id != 0 && module->attach_id != -1) {
        btk_dlm_unregister_callback(module->attach_id);
        module->attach_id = -1;
    }
    btkEvCtx* context = module->event_ctx;
    btkEvCtx* root = context != nullptr ? context->root : nullptr;
    if (context != nullptr && context != root && btk_atomic_dec32(&context->ref_count) == 0) {
        if (context->libs_ctx != nullptr && context->libs_ctx->event_ctx == context)
            context->libs_ctx->event_ctx = nullptr;
        btk_ev_ctx_destruct(context);
        btk_pvt_free(context);
    }
    module->event_ctx = nullptr;
    drop_handle(&module->event_lock);
    drop_handle(&module->shared_lock);
    if (root != nullptr && btk_atomic_dec32(&root->ref_count) == 0) {
        delete_section(root->event_lock);
        root->event_lock = nullptr;
        // The word would otherwise name a freed record.
        if (root->libs_ctx != nullptr && root->libs_ctx->event_ctx == root)
            root->libs_ctx->event_ctx = nullptr;
        btk_ev_ctx_destruct(root);
        btk_pvt_free(root);
    }
}

bool kvxsrc_set()
{
    const char* value = std::getenv("KVXSRC");
    return value != nullptr && value[0] != '\0';
}

} // namespace

// ---- Pointer arrays -------------------------------------------------------------------------

bool btk_ev_array_reserve(btk_ev_array* array, int32_t n)
{
    if (n <= array->capacity)
        return true;
    const int64_t wanted = (int64_t{n} + 1) & ~int64_t{1};
    if (wanted > INT32_MAX)
        return false;
    auto* items = static_cast<void**>(btk_pvt_realloc(array->items, static_cast<size_t>(wanted) * sizeof(void*)));
    if (items == nullptr)
        return false;
    for (int64_t i = array->capacity; i < wanted; ++i)
        items[i] = nullptr;
    array->items = items;
    array->capacity = static_cast<int32_t>(wanted);
    return true;
}

bool btk_ev_array_append(btk_ev_array* array, void* item)
{
    if (!btk_ev_array_reserve(array, array->count + 1))
        return false;
    array->items[array->count++] = item;
    return true;
}

void btk_ev_array_release(btk_ev_array* array)
{
    btk_pvt_free(array->items);
    *array = btk_ev_array{};
}

// ---- Event contexts ---------------------------------------------------------------------------

btkEvCtxShared* btk_ev_shared_construct(btkEvCtxShared* record)
{
    std::memset(record, 0, sizeof *record);
    record->ref_count = 1;
    auto* own = static_cast<SharedEntry*>(btk_pvt_alloc(sizeof(SharedEntry)));
    if (own != nullptr) {
        *own = SharedEntry{};
        const bool in_third = btk_ev_array_append(&record->arrays[2], own);
        const bool in_second = btk_ev_array_append(&record->arrays[1], own);
        if (!in_third && !in_second)
            btk_pvt_free(own);
    }
    btk_ev_array_append(&record->arrays[0], nullptr);
    plat_critical_section_init(&record->section);
    return record;
}

namespace {

void destroy_shared(btkEvCtxShared* shared)
{
    if (btkEvBaseHandler* timer = shared->extension_timer) {
        shared->extension_timer = nullptr;
        btkEv::Stop(timer, false);
        timer->Release();
    }
    delete_section(shared->shared_lock);
    shared->shared_lock = nullptr;
    // The record's own entry sits in the second and third arrays.
    void* own = shared->arrays[2].count > 0 ? shared->arrays[2].items[0]
                : shared->arrays[1].count > 0 ? shared->arrays[1].items[0]
                                               : nullptr;
    btk_pvt_free(own);
    for (btk_ev_array& array : shared->arrays)
        btk_ev_array_release(&array);
    plat_critical_section_delete(&shared->section);
}

} // namespace

btkEvCtx* btk_ev_ctx_construct(btkEvCtx* record, btkEvCtx* parent, btkLibsCtx* context)
{
    std::memset(record, 0, sizeof *record);
    record->ref_count = 1;
    record->libs_ctx = context;
    if (parent != nullptr) {
        record->root = parent;
        btk_atomic_inc32(&parent->ref_count);
        record->shared = parent->shared;
        if (record->shared != nullptr)
            btk_atomic_inc32(&record->shared->ref_count);
    } else {
        record->root = record;
        auto* shared = static_cast<btkEvCtxShared*>(btk_pvt_alloc(sizeof(btkEvCtxShared)));
        record->shared = shared != nullptr ? btk_ev_shared_construct(shared) : nullptr;
    }
    if (context != nullptr) {
        context->event_ctx = record;
        btk_libs_ctx_addref(context);
    }
    return record;
}

void btk_ev_ctx_destruct(btkEvCtx* record)
{
    btk_ev_array_release(&record->events);
    btk_ev_array_release(&record->handlers);
    btkEvCtxShared* shared = record->shared;
    record->shared = nullptr;
    if (shared != nullptr && btk_atomic_dec32(&shared->ref_count) == 0) {
        destroy_shared(shared);
        btk_pvt_free(shared);
    }
    if (record->libs_ctx != nullptr) {
        btk_libs_ctx_release(record->libs_ctx);
        record->libs_ctx = nullptr;
    }
}

// ---- The core's module context of this module -------------------------------------------------

int32_t btk_asyncore_ctx_start()
{
    return ctx_start(&s_module);
}

void btk_asyncore_ctx_release()
{
    ctx_release(&s_module);
}

int32_t btk_asyncore_job_cores()
{
    return __atomic_load_n(&s_job_cores, __ATOMIC_ACQUIRE);
}

// ---- The module start and end -------------------------------------------------------------------

int32_t btk_asyncore_module_init(btkAsyncoreModule* module, btkLibsCtx* context)
{
    if (context != nullptr)
        module->libs_ctx = context;
    (void)ctx_start(module);
    context = module->libs_ctx;
    if (context == nullptr)
        return E_NO_MEMORY;

    if (context->flags & BTK_CTX_OWNER) {
        auto* existing = static_cast<btkEvCtx*>(context->event_ctx);
        if (existing != nullptr) {
            // A secondary module that started first made the root: the
            // owner takes it over with its initial reference.
            module->event_ctx = existing;
            module->event_lock = handle_over(existing->event_lock);
            module->shared_lock = handle_over(existing->shared->shared_lock);
        } else {
            module->event_lock = handle_over_new_section();
            module->shared_lock = handle_over_new_section();
            if (module->event_lock != nullptr && module->shared_lock != nullptr) {
                module->event_ctx = new_event_ctx(nullptr, context);
                if (module->event_ctx != nullptr) {
                    module->event_ctx->event_lock = btk_mutex_native(module->event_lock);
                    module->event_ctx->shared->shared_lock = btk_mutex_native(module->shared_lock);
                }
            }
            if (module->event_ctx == nullptr) {
                drop_handle_and_section(&module->event_lock);
                drop_handle_and_section(&module->shared_lock);
            }
        }
        if (module->event_ctx == nullptr || module->event_lock == nullptr || module->shared_lock == nullptr) {
            undo_module(module);
            return E_NO_MEMORY;
        }
        module->attach_id = 0;
        const int32_t attach_id = btk_dlm_on_attach("asyncore", on_attach, nullptr, nullptr, nullptr);
        if (module->attach_id == 0)
            module->attach_id = attach_id;
        module->detach_id = btk_dlm_on_detach("asyncore", on_detach, nullptr, nullptr, nullptr);
    }

    btkLibsCtx* owner = context->owner != nullptr ? context->owner : context;
    if (owner->event_ctx == nullptr && new_event_ctx(nullptr, owner) == nullptr) {
        undo_module(module);
        return E_NO_MEMORY;
    }

    if (!(context->flags & BTK_CTX_OWNER)) {
        auto* root = static_cast<btkEvCtx*>(owner->event_ctx);
        module->event_ctx = new_event_ctx(root, context);
        if (module->event_ctx == nullptr) {
            undo_module(module);
            return E_NO_MEMORY;
        }
        module->event_lock = handle_for(&root->event_lock);
        module->shared_lock = handle_for(&root->shared->shared_lock);
        module->event_ctx->event_lock = root->event_lock;
        if (module->event_lock == nullptr || module->shared_lock == nullptr) {
            undo_module(module);
            return E_NO_MEMORY;
        }
    }

    if (kvxsrc_set())
        module->event_ctx->flags |= BTK_EV_CTX_KVXSRC;
    return 0;
}

void btk_asyncore_module_term(btkAsyncoreModule* module)
{
    undo_module(module);
    ctx_release(module);
}

btkAsyncoreModule* btk_asyncore_this_module()
{
    return &s_module;
}

int32_t btk_asyncore_init()
{
    return btk_asyncore_module_init(&s_module, nullptr);
}

void btk_asyncore_term()
{
    btk_asyncore_module_term(&s_module);
}

int32_t btk_asyncore_start()
{
    if (btk_atomic_inc32(&s_module.start_count) == 1) {
        btk_store32_release(&s_module.status, E_IN_PROGRESS);
        btk_store32_release(&s_module.status, btk_asyncore_init());
    }
    std::atexit(btk_asyncore_end);
    return btk_load32_acquire(&s_module.status);
}

void btk_asyncore_end()
{
    if (btk_atomic_dec32(&s_module.start_count) != 0)
        return;
    btk_asyncore_term();
    btk_store32_release(&s_module.status, E_NOT_INITIALIZED);
}

btkAsyncoreCtx* btk_ev_context()
{
    btkLibsCtx* context = btk_get_libs_ctx();
    return context != nullptr ? static_cast<btkAsyncoreCtx*>(context->asyncore_ctx) : nullptr;
}

btkThrPool* btk_ev_context_pool()
{
    btkAsyncoreCtx* context = btk_ev_context();
    return context != nullptr ? context->thread_pool : nullptr;
}

int64_t btk_ev_now()
{
    return static_cast<int64_t>(btk_get_system_filetime());
}

btkEvBusImpl* btkEvContextBus()
{
    btkAsyncoreCtx* context = btk_ev_context();
    return context != nullptr ? context->event_bus : nullptr;
}
