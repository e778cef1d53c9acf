// Each component's callback list (_ActionList): adding, setting and
// removing entries, copying and moving lists, and the questions the event
// loop asks of them.
#include "ui/kernel/krn_actions.h"

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_pointer_list.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_comp_set.h"
#include "ui/kernel/krn_support.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Keeps a component's callbacks as an array of pointers to separately allocated records, which
// belong to the list that holds them. Adding, setting and removing scan that array from the front
// for a record of the same action, then change it in place, append one or take one out; the
// questions walk it through visit_action_entries. The _ui_krn_class_ functions work on the
// component's own list, while _ui_krn_add_action, _ui_krn_set_action and _ui_krn_remove_action
// first check that the action is supported and also serve component sets. A component without a
// list gives -1 in the scans, which differs from an empty list.
db_handle list_of(db_handle component)
{
    return krn_pointer_list(component, UI_ATTR_ACTION_LIST);
}

// Walks the entries of the component's action list, read in one look-up
// where the list allows it, until visit answers true: -1 when the
// component has no list, 1 when visit ended the walk, else 0.
template <typename Visit>
int visit_action_entries(db_handle component, Visit visit)
{
    // The array read here is the stored one and stays valid until the list changes, so visit must
    // not add or remove entries of this component.
    void* const* listed = nullptr;
    int32_t listed_count = 0;
    if (krn_pointer_list_entries(component, UI_ATTR_ACTION_LIST, &listed, &listed_count)) {
        for (int32_t i = 0; i < listed_count; ++i) {
            const auto* entry = static_cast<const ui_action_func_t*>(listed[i]);
            if (entry != nullptr && visit(*entry))
                return 1;
        }
        return 0;
    }
    // Reached when the key is not valid or its value is not an array of addresses. Looking the
    // list up again tells a missing list (-1) from one that has to be read entry by entry.
    const db_handle list = list_of(component);
    if (list == DB_HANDLE_ERROR)
        return -1;
    const int32_t count = krn_pointer_list_count(list);
    for (int32_t i = 0; i < count; ++i) {
        const ui_action_func_t* entry = krn_pointer_list_at<ui_action_func_t>(list, i);
        if (entry != nullptr && visit(*entry))
            return 1;
    }
    return 0;
}

// The list stores the record's address, not its contents, so each entry needs its own allocation.
// Once the append succeeds the list owns the record; if it fails nothing else refers to it and it
// is freed here.
int append_entry(db_handle list, int32_t action, KrnActionCallbackFn* function, intptr_t data, intptr_t extra,
                 int32_t kind)
{
    auto* entry = static_cast<ui_action_func_t*>(getmem(sizeof(ui_action_func_t)));
    *entry = {action, function, data, extra, kind};
    // The append takes the address of the first element to add, and the elements are themselves
    // pointers, hence a pointer to this variable with a count of one.
    const void* address = entry;
    if (!db_append_to_value_array(list, &address, 1)) {
        freemem(entry);
        return -1;
    }
    return 0;
}

// With update_same_function, a second add of a function for the same action refreshes the data and
// extra of the entry already there. With always, it makes another entry, so one function can be
// listed several times with different data.
enum class AddMode { update_same_function, always };

int add_entry(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data, intptr_t extra,
              AddMode mode)
{
    const db_handle list = list_of(component);
    if (list == DB_HANDLE_ERROR)
        return -1;
    // One pass does two jobs: it looks for an entry to update and counts the added entries of this
    // action. Entries of other actions do not count towards the limit.
    int32_t added = 0;
    const int32_t count = krn_pointer_list_count(list);
    for (int32_t i = 0; i < count; ++i) {
        ui_action_func_t* entry = krn_pointer_list_at<ui_action_func_t>(list, i);
        if (entry == nullptr || entry->action != action)
            continue;
        // The entry's kind is not looked at, so a settable entry with the same function is updated
        // too and no added one is made. Since this returns before the limit is tested, an update
        // still works when the action is full.
        if (mode == AddMode::update_same_function && entry->function == function) {
            entry->data = data;
            entry->extra = extra;
            (void)_ui_krn_set_callback(component, action);
            return 0;
        }
        // The one settable entry is not one of the added ones.
        if (entry->kind != UI_ACTION_ENTRY_SETTABLE)
            ++added;
    }
    if (added >= UI_ACTION_MAX_ADDED) {
        uimsg_error(UIMSG_APPLICATION, "Too many funcs for component %s, action %d", _ui_msg_component_path(component),
                    action);
        return -1;
    }
    if (append_entry(list, action, function, data, extra, UI_ACTION_ENTRY_ADDED) != 0)
        return -1;
    (void)_ui_krn_set_callback(component, action);
    return 0;
}

// Removes the first entry that matches; 0 also when none does.
template <typename Match>
int remove_first(db_handle component, Match matches)
{
    // The scan stops after one removal, so the shift of later entries never disturbs the index.
    // With two matches at 1 and 3, the one at 1 goes and the other stays.
    const db_handle list = list_of(component);
    if (list == DB_HANDLE_ERROR)
        return -1;
    const int32_t count = krn_pointer_list_count(list);
    for (int32_t i = 0; i < count; ++i) {
        ui_action_func_t* entry = krn_pointer_list_at<ui_action_func_t>(list, i);
        if (entry == nullptr || !matches(*entry))
            continue;
        // The pointer leaves the array before the record is freed. If the removal fails the list
        // still holds the record, so it must stay allocated.
        if (_ui_attr_remove_array(component, UI_ATTR_ACTION_LIST, 1, i) != 0)
            return -1;
        freemem(entry);
        return 0;
    }
    return 0;
}

} // namespace

int _ui_krn_class_add_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                             intptr_t extra)
{
    return add_entry(component, action, function, data, extra, AddMode::update_same_function);
}

int _ui_krn_class_add_action_callback(db_handle component, int32_t action, KrnActionCallbackFn* function,
                                      intptr_t data, intptr_t extra)
{
    return add_entry(component, action, function, data, extra, AddMode::always);
}

// Rewrites the action's settable entry in place, which keeps its position among the callbacks, and
// appends one when there is none. Added entries of the same action are left alone, and repeated
// calls do not lengthen the list.
int _ui_krn_replace_action_callback(db_handle component, int32_t action, KrnActionCallbackFn* function,
                                    intptr_t data, intptr_t extra)
{
    const db_handle list = list_of(component);
    if (list == DB_HANDLE_ERROR)
        return -1;
    bool replaced = false;
    const int32_t count = krn_pointer_list_count(list);
    for (int32_t i = 0; i < count && !replaced; ++i) {
        ui_action_func_t* entry = krn_pointer_list_at<ui_action_func_t>(list, i);
        if (entry == nullptr || entry->action != action || entry->kind != UI_ACTION_ENTRY_SETTABLE)
            continue;
        entry->function = function;
        entry->data = data;
        entry->extra = extra;
        replaced = true;
    }
    if (!replaced && append_entry(list, action, function, data, extra, UI_ACTION_ENTRY_SETTABLE) != 0)
        return -1;
    (void)_ui_krn_set_callback(component, action);
    return 0;
}

int _ui_krn_class_set_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                             intptr_t extra)
{
    return _ui_krn_replace_action_callback(component, action, function, data, extra);
}

// A null function matches the first entry of the action, whatever its function or kind. The
// _ui_krn_set_callback call after a removal is left to _ui_krn_remove_action.
int _ui_krn_class_remove_action(db_handle component, int32_t action, KrnActionCallbackFn* function)
{
    return remove_first(component, [&](const ui_action_func_t& entry) {
        return entry.action == action && (function == nullptr || entry.function == function);
    });
}

// Data and extra must match as well, which picks out one of several entries that share a function,
// as _ui_krn_class_add_action_callback can create.
int _ui_krn_class_remove_action_callback(db_handle component, int32_t action, KrnActionCallbackFn* function,
                                         intptr_t data, intptr_t extra)
{
    return remove_first(component, [&](const ui_action_func_t& entry) {
        return entry.action == action && entry.data == data && entry.extra == extra &&
               (function == nullptr || entry.function == function);
    });
}

int _ui_krn_add_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                       intptr_t extra)
{
    if (!_ui_krn_action_supported(component, action))
        return -1;
    if (_ui_krn_in_component_set(component))
        return _ui_component_set_add_action(component, action, function, data, extra);
    return _ui_krn_class_add_action(component, action, function, data, extra);
}

int _ui_krn_set_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                       intptr_t extra)
{
    if (!_ui_krn_action_supported(component, action))
        return -1;
    if (_ui_krn_in_component_set(component))
        return _ui_component_set_set_action(component, action, function, data, extra);
    return _ui_krn_class_set_action(component, action, function, data, extra);
}

int _ui_krn_remove_action(db_handle component, int32_t action, KrnActionCallbackFn* function)
{
    if (!_ui_krn_action_supported(component, action))
        return -1;
    // The component's own entry goes first, and a failure here returns before the other members of
    // its set are touched. Finding no match counts as success, so the set is still handled then.
    if (_ui_krn_class_remove_action(component, action, function) != 0)
        return -1;
    (void)_ui_krn_set_callback(component, action);
    // The component has lost its entry already: removing on it again would
    // take a second one (any entry for a null function).
    if (_ui_krn_in_component_set(component))
        (void)krn_component_set_remove_action_from_others(component, action, function);
    return 0;
}

int _ui_krn_set_action_from_list(db_handle component, const ui_attr_slot** cursor)
{
    // The slots hold action, function, data and extra in that order. The cursor moves past all
    // four before anything can fail, so the caller's walk resumes at the next entry either way.
    const ui_attr_slot* slot = *cursor;
    *cursor += 4;
    const auto action = static_cast<int32_t>(slot[0]);
    auto* function = reinterpret_cast<KrnActionCallbackFn*>(static_cast<intptr_t>(slot[1]));
    if (_ui_krn_class_set_action(component, action, function, static_cast<intptr_t>(slot[2]),
                                 static_cast<intptr_t>(slot[3])) != 0) {
        uimsg_error(UIMSG_APPLICATION | UIMSG_FATAL, "Failed to set action on component: %s:",
                    _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _ui_krn_copy_actions(db_handle destination, db_handle source)
{
    const db_handle list = list_of(source);
    if (list == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to inquire action list for component '%s'", "_ui_krn_copy_actions",
                    _ui_msg_component_path(source));
        return -1;
    }
    const int32_t count = krn_pointer_list_count(list);
    if (count == 0)
        return 0;
    // Each record is duplicated because both components free their own lists; sharing the pointers
    // would free a record twice. Data and extra are copied as plain words, so whatever they refer
    // to is shared.
    auto** copies = static_cast<ui_action_func_t**>(getmem(sizeof(ui_action_func_t*) * static_cast<size_t>(count)));
    for (int32_t i = 0; i < count; ++i) {
        copies[i] = static_cast<ui_action_func_t*>(getmem(sizeof(ui_action_func_t)));
        if (const ui_action_func_t* entry = krn_pointer_list_at<ui_action_func_t>(list, i); entry != nullptr)
            *copies[i] = *entry;
    }
    const int result = _ui_attr_insert_array(destination, UI_ATTR_ACTION_LIST, copies, count, -1);
    if (result != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to add action list to dest component '%s'", "_ui_krn_copy_actions",
                    _ui_msg_component_path(destination));
        for (int32_t i = 0; i < count; ++i)
            freemem(copies[i]);
    }
    // This frees just the temporary array of pointers. After a successful insert the records
    // belong to the destination's list.
    freemem(copies);
    return result != 0 ? -1 : 0;
}

int _ui_krn_move_actions(db_handle destination, db_handle source)
{
    const db_handle list = list_of(source);
    if (list == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to inquire action list for component '%s'", "_ui_krn_move_actions",
                    _ui_msg_component_path(source));
        return -1;
    }
    const int32_t count = krn_pointer_list_count(list);
    if (count == 0)
        return 0;
    void** entries = nullptr;
    // The destination receives the source's own record pointers, with no copies made. The source
    // is emptied only after the insert succeeds, so a failed insert leaves it its entries, and a
    // finished move leaves each record with one owner.
    if (db_retrieve_value(list, &entries) == nullptr ||
        _ui_attr_insert_array(destination, UI_ATTR_ACTION_LIST, entries, count, -1) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to add action list to dest component '%s'", "_ui_krn_move_actions",
                    _ui_msg_component_path(destination));
        return -1;
    }
    (void)db_modify_value_array(list, nullptr, 0);
    return 0;
}

// Each output is optional. The arrays asked for grow in step, so the same index in functions, data
// and extra describes one callback. Without a list the result is -1 and count is not written.
int _ui_krn_get_action_callbacks(db_handle component, int32_t action, int32_t* count,
                                 KrnActionCallbackFn*** functions, intptr_t** data, intptr_t** extra)
{
    int32_t found = 0;
    const int walked = visit_action_entries(component, [&](const ui_action_func_t& entry) {
        if (entry.action != action)
            return false;
        if (functions != nullptr)
            xar_alloc_or_append(functions, 1, sizeof(KrnActionCallbackFn*), 8, &entry.function);
        if (data != nullptr)
            xar_alloc_or_append(data, 1, sizeof(intptr_t), 8, &entry.data);
        if (extra != nullptr)
            xar_alloc_or_append(extra, 1, sizeof(intptr_t), 8, &entry.extra);
        ++found;
        // Answering false keeps the walk going, so that every match is collected.
        return false;
    });
    if (walked == -1)
        return -1;
    if (count != nullptr)
        *count = found;
    return 0;
}

// Returns the number of matches, not the number written: with room for 4 and 6 matches, it fills 4
// entries and returns 6. A room of 0 writes nothing, so entries may then be null and the call just
// counts.
int32_t _ui_krn_action_callbacks_into(db_handle component, int32_t action, krn_action_callback* entries,
                                      int32_t room)
{
    int32_t found = 0;
    const int walked = visit_action_entries(component, [&](const ui_action_func_t& entry) {
        if (entry.action != action)
            return false;
        if (found < room)
            entries[found] = {entry.function, entry.data, entry.extra};
        ++found;
        return false;
    });
    return walked == -1 ? -1 : found;
}

int _ui_krn_action_is_set(db_handle component, int32_t action)
{
    // Asked first, so a ghost action gives 1 even for a component that has no list.
    if (_ui_krn_ghost_action_is_set(component, action) == 1)
        return 1;
    const int walked =
        visit_action_entries(component, [action](const ui_action_func_t& entry) { return entry.action == action; });
    if (walked == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to retrieve action list for component: %s", "_ui_krn_action_is_set",
                    _ui_msg_component_path(component));
        return -1;
    }
    return walked;
}

int _ui_krn_action_or_command_is_set(db_handle component, int32_t action)
{
    // A -1 from the list check is not passed on; it leads to the command check like a 0, so the
    // answer here is 0 or 1.
    if (_ui_krn_action_is_set(component, action) == 1)
        return 1;
    return _ui_krn_command_for_action(component, action) != nullptr ? 1 : 0;
}

void _ui_krn_free_actions(db_handle component)
{
    const db_handle list = list_of(component);
    // A missing list counts as 0 entries, which skips both the loop and the emptying.
    const int32_t count = krn_pointer_list_count(list);
    for (int32_t i = 0; i < count; ++i)
        freemem(krn_pointer_list_at<ui_action_func_t>(list, i));
    // The array still holds the freed addresses until this empties it. The list itself remains, so
    // a second call finds no entries to free.
    if (count > 0)
        (void)db_modify_value_array(list, nullptr, 0);
}
