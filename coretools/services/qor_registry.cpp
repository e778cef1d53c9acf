// This module implements the function registry: entries in a red-black tree
// ordered by name case-insensitively over the first 40 characters, allocated
// from a managed area that lives as long as the process.
#include "coretools/services/qor_registry.h"

#include "coretools/services/ct_btree.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "zarevud/baselib/srclog/btkperftimer.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstring>

namespace {

constexpr int32_t TREE_HINT = 500;

// Null until the first binding creates the holder; look-ups before that find no entry.
func_table s_global_table = nullptr;

intptr_t qor_stub(...)
{
    return 0;
}

// Keys are entries, whose name is their first field, or plain names.
int compare_names(const void* first, const void* second)
{
    // An entry's address can be read as its name only because name is its first field, which must
    // stay so. Names equal in their first 40 characters, ignoring case, are one key.
    return btk_strncasecmp(static_cast<const char*>(first), static_cast<const char*>(second), QOR_NAME_LENGTH);
}

bool ensure_holder(func_table* table)
{
    if (*table)
        return true;
    auto* holder = static_cast<qor_func_holder*>(getmem(sizeof(qor_func_holder)));
    if (!holder)
        return false;
    holder->tree = btree_create(TREE_HINT);
    holder->area = manage_memory(nullptr, 0, 0);
    // The holder is stored in the table only when both parts exist, so a non-null table always has
    // a tree and an area. On failure all is given back and a later call can try again.
    if (!holder->tree || !holder->area) {
        btree_free(&holder->tree);
        manage_memory_free(holder->area);
        freemem(holder);
        return false;
    }
    *table = holder;
    return true;
}

} // namespace

qor_func qor_default_func()
{
    return qor_stub;
}

qor_func_entry* find_func_def_entry(func_table* table, const char* name)
{
    if (!table || !*table || !name)
        return nullptr;
    btree_node* node = find_in_btree((*table)->tree, name, compare_names);
    return node ? static_cast<qor_func_entry*>(node->key) : nullptr;
}

qor_func_entry* add_func_def_entry(func_table* table, const char* name)
{
    if (!table) {
        dbg_err_crash("add_func_def_entry", "NULL p_func_table");
        return nullptr;
    }
    if (!name || !ensure_holder(table))
        return nullptr;
    // The slots are not set here, so a new entry counts as unbound only if managed_getmem returns
    // zeroed memory.
    auto* entry = static_cast<qor_func_entry*>(managed_getmem((*table)->area, sizeof(qor_func_entry)));
    if (!entry)
        return nullptr;
    std::strncpy(entry->name, name, QOR_NAME_LENGTH);
    // strncpy writes no terminator for a name of 40 characters or more. A longer name is stored
    // cut to 40, the same length compare_names looks at.
    entry->name[QOR_NAME_LENGTH] = '\0';
    if (!btree_add((*table)->tree, entry, compare_names))
        return nullptr;
    return entry;
}

int32_t qor_bind_tool(func_table* table, const char* name, int32_t slot, qor_func function, int32_t replace,
                      int32_t create, int32_t* was_bound, qor_func* previous)
{
    if (!table) {
        dbg_err_crash("qor_bind_tool", "NULL p_func_table");
        return 0;
    }
    qor_func_entry* entry = find_func_def_entry(table, name);
    // Slots other than 0 and 1 read as unbound and are never written.
    const bool valid_slot = slot >= 0 && slot < QOR_SLOTS;
    // The earlier state is captured before any change, so both outputs are filled even when the
    // call then returns 0.
    const bool bound = entry && valid_slot && entry->slots[slot].bound;
    if (was_bound)
        *was_bound = bound ? 1 : 0;
    if (previous)
        *previous = bound ? entry->slots[slot].function : nullptr;
    // Refusals come before the entry is created, so a refused call leaves no empty entry in the
    // table.
    if (!valid_slot || (bound && !replace))
        return 0;
    if (!entry) {
        if (!create)
            return 0;
        entry = add_func_def_entry(table, name);
        if (!entry)
            return 0;
    }
    // The slot is marked bound even for a null function. qor_is_bound then reports 1 for slot 0
    // while qor_call hands out the stub.
    entry->slots[slot] = qor_func_slot{1, function};
    return 1;
}

namespace {

// The performance timers find the agent's functions by name here.
void* timer_agent_lookup(const char* name)
{
    // The check comes first so that an unbound name gives null. qor_call alone would give the
    // stub, which the timers could not tell from a real function, and might print a warning.
    return qor_is_bound(name) ? reinterpret_cast<void*>(qor_call(name)) : nullptr;
}

// The registry exists from its first binding on: it then fills the timers'
// lookup slot, unless something filled it before.
void offer_timer_agent_lookup()
{
    static bool offered = false;
    if (offered)
        return;
    // Set before the attempt, so the offer is made once per process whatever its result.
    offered = true;
    // The setter returns what the slot held before, so the lookup is first installed and an
    // earlier one, if there was any, is put straight back.
    const PerfTimerLookupFn previous = perf_timer_set_agent_lookup(timer_agent_lookup);
    if (previous != nullptr)
        (void)perf_timer_set_agent_lookup(previous);
}

}  // namespace

int32_t qor_bind(const char* name, qor_func function)
{
    offer_timer_agent_lookup();
    int32_t was_bound = 0;
    // Slot 0 with replace 0 and create 1: the first binding of a name wins, and a second one
    // returns 0 and leaves it alone.
    const int32_t result = qor_bind_tool(&s_global_table, name, 0, function, 0, 1, &was_bound, nullptr);
    if (was_bound && !is_normal_run_mode())
        console_printf("W : qor_bind : attempt to bind function \"%s\" , which is already bound\n", name);
    return result;
}

qor_func qor_call(const char* name)
{
    qor_func_entry* entry = find_func_def_entry(&s_global_table, name);
    // An entry whose slot 0 holds no function, for example one bound only in slot 1, yields the
    // stub without the warning below. The result is therefore never null and can be called
    // directly.
    if (entry)
        return entry->slots[0].function ? entry->slots[0].function : qor_stub;
    if (run_mode_is(RUN_MODE_WARN_UNBOUND))
        console_printf("W : qor_call : attempt to use  function \"%s\" , which wasn't bound\n", name ? name : "");
    return qor_stub;
}

int32_t qor_is_bound(const char* name)
{
    qor_func_entry* entry = find_func_def_entry(&s_global_table, name);
    // Only slot 0 counts, so a name bound just in slot 1 reports 0.
    return entry ? entry->slots[0].bound : 0;
}
