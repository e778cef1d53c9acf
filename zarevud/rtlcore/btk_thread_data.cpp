// Per-thread runtime data, per-module thread records and thread-exit
// callbacks.
#include "zarevud/rtlcore/btk_thread_data.h"

#include <cstring>

#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/rtl_array.h"
#include "zarevud/rtlcore/internal/rtl_dlm.h"
#include "zarevud/rtlcore/internal/rtl_lock.h"
#include "zarevud/rtlcore/internal/rtl_state.h"
#include "zarevud/rtlcore/internal/rtl_thread.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

namespace {

// Only builds the record; storing it under the thread key is left to the caller. Returns null when
// memory runs out.
btkThreadData* new_thread_record(void* thread, uint32_t flags)
{
    auto* record = static_cast<btkThreadData*>(btk_pvt_alloc(sizeof(btkThreadData)));
    if (record == nullptr)
        return nullptr;
    // Zeroing makes the entry array empty and leaves slots null with a slot_count of 0, the state
    // from which btk_thread_module_data_of grows it.
    std::memset(record, 0, sizeof *record);
    record->self = record;
    // The creating module's context is kept because target_entries compares it later: only that
    // module's registrations may go straight into this record.
    record->ctx = btk_get_libs_ctx();
    record->reference = 1;
    record->flags = flags;
    record->thread = thread;
    record->thread_state = 1;
    record->thread_name = "0";
    return record;
}

btkThreadModuleData* new_module_record(btkLibsCtx* ctx)
{
    auto* record = static_cast<btkThreadModuleData*>(btk_pvt_alloc(sizeof(btkThreadModuleData)));
    if (record == nullptr)
        return nullptr;
    std::memset(record, 0, sizeof *record);
    // This one reference belongs to the slot that will hold the record; btk_thread_module_release
    // gives it back.
    record->ref_count = 1;
    record->ctx = ctx;
    constexpr int32_t four = 4;
    record->four_slots = static_cast<void**>(btk_pvt_alloc(four * sizeof(void*)));
    // The outer block is given back too, so the caller gets either a complete record or null.
    if (record->four_slots == nullptr) {
        btk_pvt_free(record);
        return nullptr;
    }
    std::memset(record->four_slots, 0, four * sizeof(void*));
    record->four_capacity = four;
    return record;
}

// Frees the callback lists without running them. Callbacks that still have to run must go through
// run_entries or remove_entry_of first.
void free_entries(btk_thread_exit_array* entries)
{
    for (int32_t i = 0; i < entries->count; ++i)
        btk_pairs_free(&entries->items[i].callbacks);
    rtl_array_free(entries);
}

// Runs every entry from the last to the first, each list newest first,
// freeing each list as it goes; the array is left empty.
void run_entries(btk_thread_exit_array* entries)
{
    while (entries->count > 0) {
        // The entry is copied out and the count lowered before any callback runs. A callback may
        // register another one, which can move items or reuse this position; the loop reads count
        // afresh and runs the new entry too.
        btk_thread_exit_entry entry = entries->items[--entries->count];
        // Clearing the vacated place leaves the local copy as the only holder of the list, so it
        // is freed once.
        entries->items[entries->count] = btk_thread_exit_entry{};
        btk_pairs_run_reverse(&entry.callbacks);
        btk_pairs_free(&entry.callbacks);
    }
}

void run_module_record(btkThreadModuleData* record)
{
    run_entries(&record->entries);
    if (record->end_hook != nullptr) {
        const btk_thread_module_hook hook = record->end_hook;
        // The hook is cleared before the call, so running the same record again does not call it
        // twice.
        record->end_hook = nullptr;
        hook(record);
    }
    rtl_array_free(&record->entries);
}

// Runs and removes the newest entry of base; the array is freed when it
// becomes empty.
void remove_entry_of(btk_thread_exit_array* entries, uint64_t base)
{
    for (int32_t i = entries->count - 1; i >= 0; --i) {
        if (entries->items[i].base != base)
            continue;
        // The list is taken out and the gap closed before the callbacks run, so a callback that
        // registers for the same base starts a new entry instead of changing the one being
        // removed. With 3 entries and a match at 1, the move shifts 3 - 1 - 1 = 1 entry.
        btk_pair_array callbacks = entries->items[i].callbacks;
        std::memmove(&entries->items[i], &entries->items[i + 1],
                     static_cast<size_t>(entries->count - i - 1) * sizeof(btk_thread_exit_entry));
        --entries->count;
        entries->items[entries->count] = btk_thread_exit_entry{};
        btk_pairs_run_reverse(&callbacks);
        btk_pairs_free(&callbacks);
        // Tested after the callbacks, since one of them may have added an entry that must be kept.
        if (entries->count == 0)
            rtl_array_free(entries);
        return;
    }
}

// Appends {function, data} to the entry of base (made when missing).
bool push_callback(btk_thread_exit_array* entries, uint64_t base, btk_exit_fn function, void* data)
{
    // New entries go to the end, so the array keeps the order in which modules first registered,
    // and run_entries, working from the end, takes the latest module first.
    int32_t index = 0;
    while (index < entries->count && entries->items[index].base != base)
        ++index;
    const bool added = index == entries->count;
    if (added) {
        if (!rtl_array_reserve(entries, entries->count + 1))
            return false;
        entries->items[entries->count++] = btk_thread_exit_entry{base, {}};
    }
    if (btk_pairs_push(&entries->items[index].callbacks, function, data) == E_OK)
        return true;
    // Takes back the entry made above, so a failed push leaves no empty entry behind. An entry
    // that existed before stays.
    if (added)
        --entries->count;
    return false;
}

// Thread lists are ordered by record address, which this search depends on. When the record is
// missing, index is where list_thread inserts it.
bool find_thread(const btk_ptr_array* threads, const btkThreadData* record, int32_t* index)
{
    return rtl_sorted_find(threads->items, threads->count, reinterpret_cast<uintptr_t>(record),
                           [](const void* item) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item)); },
                           index);
}

bool list_thread(btk_ptr_array* threads, btkThreadData* record)
{
    int32_t index = 0;
    if (find_thread(threads, record, &index))
        return true;
    // The INT32_MAX test comes first because count + 1 would overflow otherwise. Inserting at
    // index 1 of 3 then moves 2 pointers up, which keeps the address order.
    if (threads->count == INT32_MAX || !btk_ptr_array_reserve(threads, threads->count + 1))
        return false;
    std::memmove(&threads->items[index + 1], &threads->items[index],
                 static_cast<size_t>(threads->count - index) * sizeof(void*));
    threads->items[index] = record;
    ++threads->count;
    return true;
}

// Takes record off the thread list of every module of modules.
void forget_thread(btk_entry_array* modules, const btkThreadData* record)
{
    for (int32_t m = 0; m < modules->count; ++m) {
        btk_ptr_array& threads = modules->items[m].threads;
        // The scan compares pointers and can stop at the first match, because list_thread does not
        // enter a record twice in one list.
        for (int32_t t = threads.count - 1; t >= 0; --t) {
            if (threads.items[t] != record)
                continue;
            std::memmove(&threads.items[t], &threads.items[t + 1], static_cast<size_t>(threads.count - t - 1) * sizeof(void*));
            threads.items[--threads.count] = nullptr;
            break;
        }
    }
}

// Frees what the record owns but not the record itself, which btk_thread_module_release does
// afterwards. The destroy hook still finds four_slots in place, but owned_block is already null.
// Entries left over are freed without being run.
void destroy_module_record(btkThreadModuleData* record)
{
    btk_pvt_free(record->owned_block);
    record->owned_block = nullptr;
    if (record->destroy_hook != nullptr)
        record->destroy_hook(record);
    btk_pvt_free(record->four_slots);
    record->four_slots = nullptr;
    record->four_capacity = 0;
    rtl_array_free(&record->second);
    free_entries(&record->entries);
}

// The array of callbacks that a registration of ctx's module goes to:
// per-module registrations, and those of a module other than the record's
// creator, go to the module's per-module record.
btk_thread_exit_array* target_entries(btkThreadData* record, btkLibsCtx* ctx, int32_t per_module)
{
    if (per_module == 0 && record->ctx == ctx)
        return &record->entries;
    btkThreadModuleData* module_record = btk_thread_module_data_of(record);
    return module_record != nullptr ? &module_record->entries : nullptr;
}

// The runtime reference that btk_is_main_thread takes on first use.
btkLazyStart s_thread_data_runtime = {btk_rtl_lazy_start, btk_rtl_lazy_end, E_NOT_INITIALIZED};

} // namespace

// Does not look for an existing record, unlike btk_thread_data, so it has to come before anything
// else on this thread asks for one.
btkThreadData* btk_thread_data_create(void* thread)
{
    const int32_t key = rtl_thread_key();
    if (key == -1)
        return nullptr;
    btkThreadData* record = new_thread_record(thread, 0);
    plat_fls_set(static_cast<uint32_t>(key), record);
    return record;
}

btkThreadData* btk_thread_data()
{
    const int32_t key = rtl_thread_key();
    if (key == -1)
        return nullptr;
    auto* record = static_cast<btkThreadData*>(plat_fls_get(static_cast<uint32_t>(key)));
    if (record != nullptr)
        return record;
    record = new_thread_record(nullptr, BTK_THREAD_DATA_ON_DEMAND);
    // A record that cannot be stored could not be found again by later calls, so it is freed and
    // the caller gets null.
    if (record != nullptr && !plat_fls_set(static_cast<uint32_t>(key), record)) {
        btk_pvt_free(record);
        record = nullptr;
    }
    return record;
}

btkThreadModuleData* btk_thread_module_data()
{
    btkThreadData* record = btk_thread_data();
    return record != nullptr ? btk_thread_module_data_of(record) : nullptr;
}

btkThreadModuleData* btk_thread_module_data_of(btkThreadData* record)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (record == nullptr || ctx == nullptr)
        return nullptr;
    const int32_t slot = ctx->slot_index;
    if (slot >= record->slot_count) {
        // Rounds up to the next multiple of 8 above slot: slot 5 gives 13 & ~7 = 8, slot 8 gives
        // 16 & ~7 = 16. The new count is thus larger than slot, and neighbouring slots need no
        // further reallocation.
        const int32_t count = (slot + 8) & ~7;
        auto** slots = static_cast<btkThreadModuleData**>(
            btk_pvt_realloc(record->slots, static_cast<size_t>(count) * sizeof(btkThreadModuleData*)));
        if (slots != nullptr) {
            // Only the added tail is cleared, because a null slot means "no record yet" and the
            // older slots may hold live ones.
            std::memset(&slots[record->slot_count], 0,
                        static_cast<size_t>(count - record->slot_count) * sizeof(btkThreadModuleData*));
            record->slots = slots;
            record->slot_count = count;
        }
    }
    // Still true when the reallocation failed; the old array and count then stay in use.
    if (slot >= record->slot_count)
        return nullptr;
    // Made on first use. If that fails the slot stays null, and the next call tries again.
    if (record->slots[slot] == nullptr)
        record->slots[slot] = new_module_record(ctx);
    return record->slots[slot];
}

void btk_thread_module_detach(btkThreadData* record, int32_t slot)
{
    if (record == nullptr)
        return;
    // -1 stands for the calling module's own slot.
    if (slot == -1) {
        btkLibsCtx* ctx = btk_get_libs_ctx();
        if (ctx == nullptr)
            return;
        slot = ctx->slot_index;
    }
    if (slot < 0 || slot >= record->slot_count || record->slots[slot] == nullptr)
        return;
    btkThreadModuleData* module_record = record->slots[slot];
    // The callbacks run while the record is still in its slot, so one that asks for its module
    // data gets this record rather than a fresh one. Only then is the slot emptied and its
    // reference dropped.
    run_module_record(module_record);
    record->slots[slot] = nullptr;
    btk_thread_module_release(module_record);
}

// Destroys the record when the last reference goes; another holder of a reference keeps it alive
// after its slot was emptied.
void btk_thread_module_release(btkThreadModuleData* record)
{
    if (record == nullptr || btk_atomic_dec32(&record->ref_count) != 0)
        return;
    destroy_module_record(record);
    btk_pvt_free(record);
}

void btk_thread_data_cleanup(btkThreadData* record, bool keep_slots)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (record == nullptr || ctx == nullptr)
        return;
    btkLibsSlotTable* table = ctx->slot_table;
    for (int32_t i = 0; i < record->slot_count; ++i) {
        btkThreadModuleData* module_record = record->slots[i];
        if (module_record == nullptr)
            continue;
        {
            RtlLockHolder runtime_lock(rtl_runtime_lock());
            // A slot without a section, because there is no table or i is past BTK_LIBS_SLOTS,
            // gets no holder. Its record is then released below without its callbacks being run.
            PlatCriticalSection* section = table != nullptr && i < BTK_LIBS_SLOTS ? &table->slots[i].section : nullptr;
            if (section != nullptr)
                plat_critical_section_enter(section);
            // Read inside the section. A null holder means no context occupies the slot, so its
            // callbacks are skipped.
            btkLibsCtx* holder = section != nullptr ? table->slots[i].ctx : nullptr;
            if (holder != nullptr) {
                run_module_record(module_record);
                forget_thread(&holder->modules, record);
            }
            if (section != nullptr)
                plat_critical_section_leave(section);
        }
        btk_thread_module_release(module_record);
        record->slots[i] = nullptr;
    }
    // With keep_slots the emptied slot array stays for reuse, and the thread's own entries neither
    // run nor leave the module lists.
    if (keep_slots)
        return;
    btk_pvt_free(record->slots);
    record->slots = nullptr;
    record->slot_count = 0;
    RtlLockHolder runtime_lock(rtl_runtime_lock());
    // The thread's own callbacks come after those of all module records. The runtime lock is taken
    // before the slot lock, the same order as in the loop above.
    run_entries(&record->entries);
    // The record is about to go: no module list may keep naming it.
    RtlLockHolder slot_lock(rtl_slot_lock());
    forget_thread(&ctx->modules, record);
}

void btk_thread_data_destroy(btkThreadData* record)
{
    if (record == nullptr)
        return;
    btk_thread_data_cleanup(record, false);
    // Frees what cleanup left, for example the whole array when it returned early for want of a
    // context. The record itself is still the caller's to free.
    free_entries(&record->entries);
}

void btk_thread_module_remove_module(btkThreadModuleData* record, uint64_t base)
{
    if (record != nullptr)
        remove_entry_of(&record->entries, base);
}

// Runs the leaving module's callbacks in the thread's own entries first, then those in the
// per-module record of slot. record must not be null; a slot out of range or empty is passed over.
void rtl_thread_module_leaves(btkThreadData* record, int32_t slot, uint64_t base)
{
    remove_entry_of(&record->entries, base);
    if (slot >= 0 && slot < record->slot_count)
        btk_thread_module_remove_module(record->slots[slot], base);
}

void rtl_thread_data_key_destructor(void* value)
{
    auto* record = static_cast<btkThreadData*>(value);
    // Clearing the key first keeps the record from being destroyed a second time at thread exit
    // when btk_thread_data_end has already called this.
    if (const int32_t key = rtl_thread_key(); key != -1)
        plat_fls_set(static_cast<uint32_t>(key), nullptr);
    btk_thread_data_destroy(record);
    btk_pvt_free(record);
}

void btk_thread_data_end()
{
    const int32_t key = rtl_thread_key();
    if (key == -1)
        return;
    if (void* record = plat_fls_get(static_cast<uint32_t>(key)); record != nullptr)
        rtl_thread_data_key_destructor(record);
}

int32_t btk_thread_atexit(const void* module_address, btk_exit_fn function, void* data, int32_t per_module)
{
    btkThreadData* record = btk_thread_data();
    uint64_t base = 0;
    if (record == nullptr || function == nullptr || btk_module_of_address(&base, module_address) != E_OK)
        return -1;
    // The lambda below captures nothing, so its values travel through the context pointer.
    struct Registration {
        btkThreadData* record;
        uint64_t base;
        btk_pair callback;
        int32_t per_module;
    } registration{record, base, {function, data}, per_module};
    return rtl_module_register(
        base, [](btk_module_entry* entry, void* context) {
            const auto* r = static_cast<const Registration*>(context);
            // The thread is listed along with the callback because btk_thread_atexit_remove gives
            // up when the module's list does not name the thread.
            if (!list_thread(&entry->threads, r->record))
                return false;
            btk_thread_exit_array* target = target_entries(r->record, btk_get_libs_ctx(), r->per_module);
            return target != nullptr && push_callback(target, r->base, r->callback.function, r->callback.data);
        },
        &registration);
}

// Returns 1 when a callback was removed and 0 in every other case, bad arguments included.
// per_module must be the value used at registration, since it selects the array to search.
int32_t btk_thread_atexit_remove(const void* module_address, btk_exit_fn function, void** data, int32_t per_module)
{
    btkThreadData* record = btk_thread_data();
    uint64_t base = 0;
    if (record == nullptr || function == nullptr || btk_module_of_address(&base, module_address) != E_OK)
        return 0;
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (ctx == nullptr)
        return 0;
    // Held to the end, so the module list cannot shift between finding the index and using it.
    RtlLockHolder slot_lock(rtl_slot_lock());
    int32_t index = 0;
    int32_t thread_index = 0;
    if (!rtl_module_list_find(&ctx->modules, base, &index) ||
        !find_thread(&ctx->modules.items[index].threads, record, &thread_index))
        return 0;
    btk_thread_exit_array* target = target_entries(record, ctx, per_module);
    if (target == nullptr)
        return 0;
    for (int32_t i = 0; i < target->count; ++i) {
        // push_callback keeps one entry for each base, so the first match settles the answer.
        if (target->items[i].base == base)
            return btk_pairs_remove(&target->items[i].callbacks, function, data) ? 1 : 0;
    }
    return 0;
}

void btk_module_exit_stub()
{
    // Its own address names the module that contains this code.
    btk_module_detach(reinterpret_cast<const void*>(&btk_module_exit_stub));
}

int32_t btk_is_main_thread()
{
    const uint32_t id = plat_current_thread_id();
    (void)btk_lazy_start_run(&s_thread_data_runtime);
    btkLibsCtx* ctx = btk_get_libs_ctx();
    // Without a context there is no recorded main thread to compare with, so the answer is yes.
    if (ctx == nullptr)
        return 1;
    return id == ctx->owner->main_thread_id ? 1 : 0;
}
