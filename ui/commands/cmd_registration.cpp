// This module implements the registrations of components on commands:
// their records and queue, registering and unregistering with the listen
// functions, the lookups, the walk and a component's change of palette.
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/internal/cmd_attr_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_commands.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uicmd {

namespace {

// Ties components to commands through records kept in a circular doubly linked queue whose head is
// embedded in the command. Registering looks for an existing record first, then allocates one,
// links it at the tail and tells the listen functions. Unregistering repeats the lookup until it
// finds nothing, and for each record tells the listen functions, unlinks and frees, in that order.
// Each record also caches its component's palette, which the walk uses to choose the records it
// hands out and a palette change overwrites.
bool same_item(const char* a, const char* b)
{
    // A null item matches nothing, not even another null, so an item lookup never returns a record
    // made without an item.
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

template <typename Match>
_uiCmdComponent* first_registration(uicmd_command* command, Match match)
{
    // The queue ends at its own head, not at null; an empty queue's head points to itself and the
    // loop does not run. Records are linked at the tail, so the oldest match wins.
    for (_uiCmdComponent* r = command->queue.forward; r != &command->queue; r = r->forward) {
        if (match(r))
            return r;
    }
    return nullptr;
}

// Registers a new record for (component, item, action) unless the lookup
// found one.
int register_new(const char* caller, uicmd_command* command, db_handle component, const char* item, int32_t action)
{
    _uiCmdComponent* registration = _uicmd_component_alloc(component, item, action);
    if (registration == nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: _uiCmdComponent allocation failed", caller);
        return -1;
    }
    // Linked before the listen functions run, so a listener that looks the registration up already
    // finds it.
    _uicmd_component_link(command, registration);
    _uicmd_command_do_component_listen_funcs(command, component, item, 1);
    return 0;
}

// Removes the registrations the lookup finds one by one. The number
// removed in *removed; -1 when an unlink or free failed.
template <typename Find>
int remove_each(const char* caller, uicmd_command* command, db_handle component, const char* item, Find find,
                int32_t* removed)
{
    int result = 0;
    *removed = 0;
    // Each round searches again from the head because the record just handled has been freed. With
    // two matching records the third lookup returns null and *removed is 2.
    for (_uiCmdComponent* registration = find(); registration != nullptr; registration = find()) {
        // Told while the record is still linked and its item string still exists. Without an item
        // from the caller, listeners get the record's own, since a lookup by action alone can also
        // find item records.
        _uicmd_command_do_component_listen_funcs(command, component, item != nullptr ? item : registration->item, 0);
        if (_uicmd_component_unlink(registration) != 0) {
            uimsg_error(UIMSG_COMMAND, "%s: Could not unlink component \"%s\"", caller,
                        _ui_msg_component_path(component));
            // Still in the queue: the next lookup would find it again.
            return -1;
        }
        if (_uicmd_component_free(registration) != 0) {
            uimsg_error(UIMSG_COMMAND, "%s: Could not free component \"%s\"", caller,
                        _ui_msg_component_path(component));
            // The record has already left the queue here, so the loop can go on; only the result
            // remembers the failure.
            result = -1;
        }
        ++*removed;
    }
    return result;
}

// The context of a palette, null for none and for an invalid handle,
// without a report.
uicmd_context* quiet_context(uicmd_palette_handle palette)
{
    const uicmd_palette* record = _uicmd_lookup_palatte(palette);
    return record != nullptr ? record->context : nullptr;
}

// Callback for _uicmd_component_palette_changed. data points to that function's parameter, so it
// is valid only during the call. A null palette empties the cache, and registration_palette then
// reads the attribute again.
int give_palette(db_handle component, void* command, int32_t, void* data)
{
    auto* owner = static_cast<uicmd_command*>(command);
    const auto palette = *static_cast<uicmd_palette_handle*>(data);
    for (_uiCmdComponent* r = owner->queue.forward; r != &owner->queue; r = r->forward) {
        if (r->component == component)
            r->palette = palette;
    }
    return 0;
}

} // namespace

// ---- Records ----

_uiCmdComponent* _uicmd_component_alloc(db_handle component, const char* item, int32_t action)
{
    static const char* const caller = "_uicmd_component_alloc";
    if (component == 0) {
        uimsg_error(UIMSG_COMMAND, "%s: Null component id", caller);
        return nullptr;
    }
    auto* registration = static_cast<_uiCmdComponent*>(getmem_null(sizeof(_uiCmdComponent)));
    // The record owns its copy of the item, so the caller's string may go away after registering;
    // _uicmd_component_free releases the copy.
    char* copy = registration != nullptr && item != nullptr ? cstr_dup(item) : nullptr;
    // Covers both failures: no record, or a record whose item could not be copied, which is given
    // back here.
    if (registration == nullptr || (item != nullptr && copy == nullptr)) {
        freemem(registration);
        uimsg_error(UIMSG_COMMAND, "%s: Failed to allocate memory", caller);
        return nullptr;
    }
    registration->component = component;
    registration->action = action;
    registration->item = copy;
    uicmd_value_init(&registration->last_value, UI_CMD_VAL_NONE);
    return registration;
}

int _uicmd_component_free(_uiCmdComponent* registration)
{
    static const char* const caller = "_uicmd_component_free";
    // The head is a member of the command, not a block of its own, so it must never reach freemem.
    if ((registration->flags & UICMD_COMPONENT_QUEUE_HEAD) != 0) {
        uimsg_error(UIMSG_COMMAND, "%s: Cannot free queue head", caller);
        return -1;
    }
    // Links still set are reported but do not stop the free. Unlink first, or the neighbours keep
    // pointing at released memory.
    if (registration->forward != nullptr)
        uimsg_error(UIMSG_COMMAND, "%s: Component is not unliked from com_flink", caller);
    if (registration->backward != nullptr)
        uimsg_error(UIMSG_COMMAND, "%s: Component is not unliked from com_blink", caller);
    freemem(registration->item);
    uicmd_value_free(&registration->last_value);
    freemem(registration);
    return 0;
}

void _uicmd_component_link(uicmd_command* command, _uiCmdComponent* registration)
{
    _uiCmdComponent* head = &command->queue;
    // The new record reads head->backward before that is overwritten. In an empty queue
    // head->backward is the head itself, so afterwards both of the head's links point to the new
    // record.
    registration->forward = head;
    registration->backward = head->backward;
    head->backward->forward = registration;
    head->backward = registration;
    registration->command = command;
    ++command->com_count;
}

int _uicmd_component_unlink(_uiCmdComponent* registration)
{
    if ((registration->flags & UICMD_COMPONENT_QUEUE_HEAD) != 0) {
        uimsg_error(UIMSG_COMMAND, "%s: Cannot unlink queue head", "_uicmd_component_unlink");
        return -1;
    }
    // A null forward link marks a record that is in no queue, so unlinking twice is harmless and
    // the count drops only once.
    if (registration->forward == nullptr)
        return 0;
    registration->backward->forward = registration->forward;
    registration->forward->backward = registration->backward;
    // Has to come before command is cleared below, as the count is reached through it.
    --registration->command->com_count;
    registration->forward = nullptr;
    registration->backward = nullptr;
    registration->command = nullptr;
    return 0;
}

// ---- Registering ----

int _uicmd_cmd_register_action(uicmd_command* command, db_handle component, int32_t action)
{
    // Registering the same pair again succeeds without a second record and without telling the
    // listen functions. The lookup ignores items, so an item record for this component and action
    // counts as well.
    if (_uicmd_command_find_component(command, component, action) != nullptr)
        return 0;
    return register_new("_uicmd_cmd_register_action", command, component, nullptr, action);
}

int _uicmd_cmd_register_item_action(uicmd_command* command, db_handle component, const char* item, int32_t action)
{
    if (_uicmd_command_find_component_item(command, component, item, action) != nullptr)
        return 0;
    return register_new("_uicmd_cmd_register_item_action", command, component, item, action);
}

int _uicmd_cmd_unregister_action(uicmd_command* command, db_handle component, int32_t action)
{
    static const char* const caller = "_uicmd_cmd_unregister_action";
    int32_t removed = 0;
    // Removes every record of this component and action, those with an item included.
    const int result = remove_each(
        caller, command, component, nullptr,
        [&] { return _uicmd_command_find_component(command, component, action); }, &removed);
    // Duplicates are reported only after all of them are gone; the report does not change the
    // result.
    if (removed > 1)
        uimsg_error(UIMSG_COMMAND, "%s: Multiple registrations of component \"%s\" on command \"%s\"", caller,
                    _ui_msg_component_path(component), _uicmd_command_debug_name(command));
    // Finding nothing is no failure: it is only noted, and the result stays 0.
    if (removed == 0)
        uimsg_info(UIMSG_COMMAND, "%s: Could not find component \"%s\" on command \"%s\"", caller,
                   _ui_msg_component_path(component), _uicmd_command_debug_name(command));
    return result;
}

int _uicmd_cmd_unregister_item_action(uicmd_command* command, db_handle component, const char* item, int32_t action)
{
    // The count is needed only by remove_each; unlike the variant without an item, missing or
    // multiple records go unreported.
    int32_t removed = 0;
    return remove_each(
        "_uicmd_cmd_unregister_item_action", command, component, item,
        [&] { return _uicmd_command_find_component_item(command, component, item, action); }, &removed);
}

_uiCmdComponent* _uicmd_command_find_component(uicmd_command* command, db_handle component, int32_t action)
{
    return first_registration(command,
                              [&](const _uiCmdComponent* r) { return r->component == component && r->action == action; });
}

_uiCmdComponent* _uicmd_command_find_component_item(uicmd_command* command, db_handle component, const char* item,
                                                    int32_t action)
{
    return first_registration(command, [&](const _uiCmdComponent* r) {
        return r->component == component && r->action == action && same_item(r->item, item);
    });
}

// ---- Walks ----

uicmd_palette_handle registration_palette(_uiCmdComponent* registration)
{
    // Null means not looked up yet or no palette set. A found palette is cached, so later changes
    // of the attribute show only after give_palette has updated the record; a component without
    // the attribute is asked again each time.
    if (registration->palette == nullptr && _ui_krn_has_attr(registration->component, CMD_ATTR_PALETTE_ID) != 0)
        registration->palette = _ui_attr_retrieve_ptr(registration->component, CMD_ATTR_PALETTE_ID);
    return registration->palette;
}

// Returns -1 as soon as the function answers 0, and 0 when the walk reaches the end, also for an
// empty queue. A null palette hands out every record.
int _uicmd_command_enum_components(uicmd_command* command, uicmd_palette_handle palette,
                                   UicmdComponentVisitFn* function, void* datum)
{
    uicmd_context* context = palette != nullptr ? _uicmd_palette_get_context(palette) : nullptr;
    for (_uiCmdComponent* r = command->queue.forward; r != &command->queue;) {
        // The function may unregister the record it is handed.
        _uiCmdComponent* next = r->forward;
        bool handed = true;
        if (palette != nullptr) {
            const uicmd_palette_handle own = registration_palette(r);
            uicmd_context* own_context = quiet_context(own);
            // Palettes sharing a context count as one: if P and Q both have context C, a walk for
            // P also hands out Q's records. When the given palette has no context, its own records
            // and those without any context are handed out.
            handed = context != nullptr ? own_context == context : own == palette || own_context == nullptr;
        }
        if (handed && function(command, palette, r, datum) == 0)
            return -1;
        r = next;
    }
    return 0;
}

int _uicmd_component_palette_changed(db_handle component, uicmd_palette_handle palette)
{
    const int result = _ui_krn_for_each_command(component, give_palette, &palette);
    // An inactive palette is switched on and off again, so it ends inactive as before; an active
    // one is left alone. Both answers are dropped, and the result is that of the walk over the
    // commands.
    if (palette != nullptr && _uicmd_palette_is_active(palette) == 0) {
        (void)_uicmd_palette_set_active(palette, 1);
        (void)_uicmd_palette_set_active(palette, 0);
    }
    return result;
}

void _uicmd_command_do_component_listen_funcs(uicmd_command* command, db_handle component, const char* item,
                                              int32_t registered)
{
    // Without a valid component or device no listener is told. The function returns nothing, so
    // registering or unregistering still goes ahead.
    if (component == DB_HANDLE_ERROR)
        return;
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR)
        return;
    uicmd_func_node* head = &command->listen_functions;
    for (uicmd_func_node* node = head->next; node != head;) {
        // A listen function may take itself off the list.
        uicmd_func_node* next = node->next;
        uimsg_info(UIMSG_COMMAND, "%s: Invoking listen function '%s'", "_uicmd_command_do_component_listen_funcs",
                   func_node_name(node));
        // Nodes store the function under a general type, so whatever is put on this list must
        // really have the UicmdListenFn signature. registered is 1 after linking and 0 before
        // unlinking; item may be null.
        reinterpret_cast<UicmdListenFn*>(node->function)(command, _ui_krn_get_name(device),
                                                          _ui_krn_get_name(component), item, registered,
                                                          node->user_data);
        node = next;
    }
}

} // namespace uicmd
