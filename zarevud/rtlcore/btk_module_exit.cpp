// The module list of a library context: per-module exit callbacks, and the
// threads that registered thread-exit callbacks for each module.
#include <cstdlib>
#include <cstring>

#include "platform/plat_sysinfo.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/internal/rtl_array.h"
#include "zarevud/rtlcore/internal/rtl_dlm.h"
#include "zarevud/rtlcore/internal/rtl_lock.h"
#include "zarevud/rtlcore/internal/rtl_state.h"
#include "zarevud/rtlcore/internal/rtl_thread.h"

// Keeps a list of modules sorted by base address, each entry holding the module's exit callbacks
// and the threads registered for it. btk_module_atexit turns an address into a base, and
// rtl_module_register finds or inserts the entry under the slot lock and lets a callback fill it.
// btk_module_detach takes the runtime lock and then the slot lock, makes the threads leave, runs
// the exit callbacks newest first and drops the entry. The btk_rtl_init made for a new entry is
// matched by the btk_rtl_term in the detach.
bool rtl_module_list_find(const btk_entry_array* list, uint64_t base, int32_t* index)
{
    return rtl_sorted_find(list->items, list->count, base, [](const btk_module_entry& entry) { return entry.base; },
                           index);
}

bool rtl_module_list_add(btk_entry_array* list, uint64_t base, int32_t* index, bool* added)
{
    *added = false;
    if (rtl_module_list_find(list, base, index))
        return true;
    btk_module_entry entry{};
    entry.base = base;
    // The failed search left in index the place that keeps the order: adding 20 to 10, 30 inserts
    // at 1.
    if (!btk_entries_insert(list, *index, &entry, 1))
        return false;
    *added = true;
    return true;
}

void rtl_module_list_remove(btk_entry_array* list, int32_t index)
{
    btk_module_entry& entry = list->items[index];
    btk_pairs_free(&entry.callbacks);
    rtl_array_free(&entry.threads);
    // With 4 entries and index 1, 4 - 1 - 1 = 2 entries move down.
    std::memmove(&list->items[index], &list->items[index + 1],
                 static_cast<size_t>(list->count - index - 1) * sizeof(btk_module_entry));
    --list->count;
    // The old last place still holds pointers that now belong to the entry before it.
    list->items[list->count] = btk_module_entry{};
}

// Frees the callbacks without running them.
void rtl_module_list_free(btk_entry_array* list)
{
    for (int32_t i = 0; i < list->count; ++i) {
        btk_pairs_free(&list->items[i].callbacks);
        rtl_array_free(&list->items[i].threads);
    }
    rtl_array_free(list);
}

int32_t btk_module_of_address(uint64_t* base, const void* address)
{
    if (base == nullptr || address == nullptr)
        return E_INVALID_ARG;
    void* module = plat_module_of_address(address);
    if (module == nullptr)
        return E_MODULE_NOT_FOUND;
    *base = reinterpret_cast<uintptr_t>(module);
    return E_OK;
}

int32_t rtl_module_register(uint64_t base, RtlModuleAddFn add, void* context)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (ctx == nullptr)
        return -1;
    bool added = false;
    {
        RtlLockHolder slot_lock(rtl_slot_lock());
        int32_t index = 0;
        if (!rtl_module_list_add(&ctx->modules, base, &index, &added))
            return -1;
        if (!add(&ctx->modules.items[index], context)) {
            // Only an entry made by this call is taken back; an older one keeps what was
            // registered before.
            if (added)
                rtl_module_list_remove(&ctx->modules, index);
            return -1;
        }
    }
    if (!added)
        return 0;
    (void)btk_rtl_init();
    return 1;
}

int32_t btk_module_atexit(const void* address, btk_exit_fn function, void* data)
{
    uint64_t base = 0;
    if (function == nullptr || btk_module_of_address(&base, address) != E_OK)
        return -1;
    // Lives on the stack, which suffices because the add function copies it before
    // rtl_module_register returns.
    btk_pair pair{function, data};
    return rtl_module_register(
        base, [](btk_module_entry* entry, void* context) {
            const auto* callback = static_cast<const btk_pair*>(context);
            return btk_pairs_push(&entry->callbacks, callback->function, callback->data) == E_OK;
        },
        &pair);
}

void btk_module_detach(const void* address)
{
    uint64_t base = 0;
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (ctx == nullptr || btk_module_of_address(&base, address) != E_OK)
        return;
    bool found = false;
    {
        RtlLockHolder runtime_lock(rtl_runtime_lock());
        RtlLockHolder slot_lock(rtl_slot_lock());
        int32_t index = 0;
        found = rtl_module_list_find(&ctx->modules, base, &index);
        if (found) {
            btk_module_entry* entry = &ctx->modules.items[index];
            // Counts down, so an item taken out at t would not shift those still to be visited.
            for (int32_t t = entry->threads.count - 1; t >= 0; --t)
                rtl_thread_module_leaves(static_cast<btkThreadData*>(entry->threads.items[t]), ctx->slot_index, base);
            // A callback may register again for the same module, which can
            // move the list: run from a copy taken off the entry.
            btk_pair_array callbacks = entry->callbacks;
            // The copy now owns the array; leaving it in the entry too would free it twice.
            entry->callbacks = btk_pair_array{};
            btk_pairs_run_reverse(&callbacks);
            btk_pairs_free(&callbacks);
            // The index is looked up again since a callback may have moved the entry; callbacks
            // registered meanwhile are freed with it, not run.
            if (rtl_module_list_find(&ctx->modules, base, &index))
                rtl_module_list_remove(&ctx->modules, index);
        }
    }
    if (found)
        btk_rtl_term();
}
