// Commands bound to components: resolving names, registering, installing
// in palettes, walking and looking up, and updating from commands.
#include "ui/kernel/krn_commands.h"

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_support.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Binds components to command objects that the command manager owns. Fix-up turns the names in a
// component's name attributes into command pointers and stores them in the matching id attributes;
// the walk, the look-ups and the updates then read those id attributes through the shared row
// table. Registering and installing work on a command the caller passes in, and may give the
// component a palette on the way. Nothing is kept in variables here: the state lives in the
// component's attributes and in the command manager, so names must be resolved before the look-ups
// can find anything.
constexpr int32_t UNSET_PRIORITY = 999;
constexpr int32_t PRIORITY_WITH_PALETTE = 0;
constexpr int32_t PRIORITY_WITHOUT_PALETTE = 3;
constexpr int32_t MODAL_OVERRIDE_COMMAND = 3;
constexpr int32_t UI_ATTR_SELECTED_NAMES = 72;
constexpr int32_t OP_ITEM_INQUIRE = 2202;

// A missing attribute, a failed inquiry and a stored null all come back as null, so callers cannot
// tell them apart.
void* pointer_value(db_handle key, int32_t attribute)
{
    void* value = nullptr;
    if (!krn_has_attr(key, attribute) || db_inquire_value_by_name(key, attribute, &value, 0) == nullptr)
        return nullptr;
    return value;
}

// A text attribute's text, null when the key does not hold it.
const char* text_value(db_handle key, int32_t attribute)
{
    if (!krn_has_attr(key, attribute))
        return nullptr;
    const char* text = nullptr;
    return _ui_attr_retrieve(key, attribute, &text) < 0 ? nullptr : text;
}

// Accepts DB_HANDLE_ERROR, so the result of a device look-up can be passed straight in without a
// check.
void* palette_of(db_handle key)
{
    return key != DB_HANDLE_ERROR ? pointer_value(key, UI_ATTR_PALETTE_ID) : nullptr;
}

// The command a row's id attribute holds, null when the component does not
// hold the attribute or holds no command.
void* held_command(db_handle component, const ui_krn_command_row& row)
{
    return pointer_value(component, row.id_attribute);
}

// The command's number as the reports print it.
int command_number(const void* command)
{
    // The pointer is narrowed to an int, so with 64-bit pointers the reports show just its low 32
    // bits: enough to match two messages, not to recover the pointer.
    return static_cast<int>(reinterpret_cast<intptr_t>(command));
}

// A dialog with no palette name, or an empty one, counts as success and keeps whatever palette id
// it had. A name that is given but not found is the failure that gets reported.
int fixup_dialog_palette(db_handle dialog)
{
    const char* name = text_value(dialog, UI_ATTR_PALETTE);
    if (name == nullptr || name[0] == '\0')
        return 0;
    void* palette = _uicmd_palette_find(name);
    if (palette == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Failed to find palette '%s' on component: %s, attribute: %s", name,
                    db_key_name(dialog), _ui_krn_attr_name(dialog, UI_ATTR_PALETTE));
        return -1;
    }
    return _ui_attr_modify_ptr(dialog, UI_ATTR_PALETTE_ID, palette) == 0 ? 0 : -1;
}

// Takes the device's palette when the component has none and puts the
// command in it.
void take_device_palette(db_handle component, void* command)
{
    // A component that already has a palette is left as it is, and the command is not added to
    // that palette here.
    if (palette_of(component) != nullptr)
        return;
    void* palette = palette_of(krn_get_device(component));
    if (palette == nullptr)
        return;
    (void)_ui_attr_modify_ptr(component, UI_ATTR_PALETTE_ID, palette);
    (void)_uicmd_palette_add_command(palette, command);
}

// Turns the update's 0 or -1 into the walk's own answer: 1 carries on, 0 ends the descent at the
// first component that fails.
int update_visitor(db_handle key, void*)
{
    return _ui_krn_update_component_commands(key) == 0 ? 1 : 0;
}

// The position of the action in the class's action list, searched from the
// last entry; -1 when the list is empty or lacks it.
int32_t action_position(db_handle component, int32_t action)
{
    const krn_class_record* record = krn_class_of_key(component);
    if (record == nullptr)
        return -1;
    // With an empty list the index starts at -1 and the loop is skipped. If an action were listed
    // twice the higher position would win; the getter and setter of the update bits both search
    // here, so they agree on the bit.
    for (int32_t i = xar_count(&record->actions) - 1; i >= 0; --i) {
        if (record->actions[i] == action)
            return i;
    }
    return -1;
}

} // namespace

// A dialog has just its palette resolved and its command rows are not looked at. For other classes
// each row is resolved on its own, and rows without a name are passed over.
int krn_fixup_commands(db_handle component)
{
    if (krn_get_class_id(component) == KRN_CLASS_DIALOG)
        return fixup_dialog_palette(component);
    int result = 0;
    const ui_krn_command_row* rows = _ui_krn_command_rows();
    for (int32_t i = 0; i < UI_KRN_COMMAND_ROWS; ++i) {
        const ui_krn_command_row& row = rows[i];
        const char* name = text_value(component, row.name_attribute);
        if (name == nullptr || name[0] == '\0')
            continue;
        void* command = _uicmd_command_find(name);
        // Remembered before a holder is allocated, because the priority step below applies to
        // commands that were found and not to holders made a moment ago.
        const bool existed = command != nullptr;
        if (!existed)
            command = _uicmd_command_alloc_holder(name);
        if (command == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Failed to find command '%s' on component: %s, attribute: %s", name,
                        db_key_name(component), _ui_krn_attr_name(component, row.name_attribute));
            // The failure is kept for the return value while the loop goes on, so one bad name
            // does not leave the later rows unresolved.
            result = -1;
            continue;
        }
        (void)_ui_attr_modify_ptr(component, row.id_attribute, command);
        (void)_ui_attr_modify_int(component, UI_ATTR_MODAL_OVERRIDE, MODAL_OVERRIDE_COMMAND);
        // A found command still at 999 gets its priority from the device: 0 when the device has a
        // palette, 3 when it has none. A command with another priority, say 5, keeps it.
        if (existed && _uicmd_command_get_priority(command) == UNSET_PRIORITY) {
            const db_handle device = _ui_mgr_resource_device(component);
            _uicmd_command_set_priority(command, palette_of(device) != nullptr ? PRIORITY_WITH_PALETTE
                                                                                : PRIORITY_WITHOUT_PALETTE);
        }
    }
    return result;
}

// The palette step comes first and so also runs for a component that turns out to be registered
// already. The look-up by component and action makes a repeated call return 0 without registering
// twice.
int krn_register_command(db_handle component, void* command, int32_t action)
{
    take_device_palette(component, command);
    if (_uicmd_command_find_component(command, component, action) != nullptr)
        return 0;
    if (_uicmd_cmd_register_action(command, component, action) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to register cmd '%d' on component '%s' for action %d",
                    "_ui_krn_register_command", command_number(command), _ui_msg_component_path(component), action);
        return -1;
    }
    return 0;
}

// The item name is part of the look-up, so one component can register the same command and action
// once for each of several items.
int _ui_krn_register_item_command(db_handle component, const char* item, void* command, int32_t action)
{
    take_device_palette(component, command);
    if (_uicmd_command_find_component_item(command, component, item, action) != nullptr)
        return 0;
    if (_uicmd_cmd_register_item_action(command, component, item, action) == -1) {
        // A null item is printed as an empty string, which keeps a null pointer away from the %s.
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to register cmd '%d' on item '%s' in component '%s' for action %d",
                    "_ui_krn_register_command", command_number(command), item != nullptr ? item : "",
                    _ui_msg_component_path(component), action);
        return -1;
    }
    return 0;
}

// Takes back the registration alone: a palette that registering stored on the component stays
// there.
int krn_unregister_command(db_handle component, void* command, int32_t action)
{
    const int result = _uicmd_cmd_unregister_action(command, component, action);
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to unregister cmd '%d' on component '%s' for action %d",
                    "_ui_krn_unregister_command", command_number(command), _ui_msg_component_path(component), action);
    return result;
}

int krn_install_palette_command(db_handle component, void* command, int32_t action)
{
    void* palette = palette_of(component);
    if (palette == nullptr) {
        palette = palette_of(krn_get_device(component));
        // The palette is sought on the component, then on its device, then as the manager's
        // default. The outcome is written to the component even when it is null.
        if (palette == nullptr)
            palette = _uicmd_palette_find_default();
        (void)_ui_attr_modify_ptr(component, UI_ATTR_PALETTE_ID, palette);
    }
    if (palette != nullptr) {
        (void)_uicmd_palette_add_command(palette, command);
        (void)_uicmd_command_set_component_values(command, component);
    }
    // A component not registered on the command for this action stops here with 0: the palette has
    // received the command, but the component is not set from it. Register first to get the full
    // effect.
    if (_uicmd_command_find_component(command, component, action) == nullptr)
        return 0;
    // Both look-up results are dropped, so the calls matter for what they do inside; they are made
    // just when the palette's update flag is 0.
    if (palette != nullptr && _uicmd_palette_update_flag(palette) == 0) {
        (void)_uicmd_palette_find_command(palette, 1);
        (void)_uicmd_palette_find_command(palette, 0);
    }
    const int result = _uicmd_modify_comp_from_palette(command, palette, component);
    void* running = nullptr;
    void* running_palette = nullptr;
    // When the command being installed is the one running now, in a palette with the same context,
    // this component's pre-callback is run as well. Its result is dropped, and the caller still
    // gets the result of setting the component.
    if (palette != nullptr &&
        _ui_krn_current_action(nullptr, nullptr, &running, &running_palette, nullptr, nullptr) == 0 &&
        running == command && running_palette != nullptr &&
        _uicmd_palette_get_context(running_palette) == _uicmd_palette_get_context(palette))
        (void)_ui_krn_do_pre_callback(component, action);
    return result;
}

// A visitor cannot stop the walk, and each call overwrites the result: visits returning -1 and
// then 0 give 0. Rows are read one at a time, so a row's command that an earlier visit cleared is
// not visited.
int _ui_krn_for_each_command(db_handle component, KrnCommandVisitFn* function, void* data)
{
    int result = 0;
    const ui_krn_command_row* rows = _ui_krn_command_rows();
    for (int32_t i = 0; i < UI_KRN_COMMAND_ROWS; ++i) {
        void* command = held_command(component, rows[i]);
        if (command != nullptr)
            result = function(component, command, rows[i].action, data);
    }
    if (!krn_has_attr(component, UI_ATTR_ITEM_ACTIVATE_COMMAND_ID))
        return result;
    void** items = nullptr;
    // A failed retrieval gives a negative count. Then no copy is allocated, both loops are skipped
    // and the result of the rows is returned.
    const int count = _ui_attr_retrieve(component, UI_ATTR_ITEM_ACTIVATE_COMMAND_ID, &items);
    // A callee may change the array: walk a copy.
    void** commands = count > 0 ? static_cast<void**>(xar_alloc(count, sizeof(void*), 4)) : nullptr;
    for (int i = 0; i < count; ++i)
        commands[i] = items[i];
    for (int i = 0; i < count; ++i) {
        // Null entries are items without a command. The copy was taken before the visits, so an
        // item command removed by an earlier visit is still passed on.
        if (commands[i] != nullptr)
            result = function(component, commands[i], UI_ACTION_ACTIVATE, data);
    }
    xar_free(&commands);
    return result;
}

void* _ui_krn_command_for_action(db_handle component, int32_t action)
{
    const int32_t attribute = _ui_krn_command_attr_for_action(action);
    // UI_ATTR_LIST_END means the action has no command attribute. The component must also have the
    // action's own attribute, so a Select without it ends here and never reaches the item
    // fall-back below.
    if (attribute == UI_ATTR_LIST_END || !krn_has_attr(component, attribute))
        return nullptr;
    void* command = pointer_value(component, attribute);
    // The action's own command wins. Only a Select that found none, on a component with item
    // commands, goes on to ask the selected item.
    if (command != nullptr || action != UI_ACTION_SELECT || !krn_has_attr(component, UI_ATTR_ITEM_ACTIVATE_COMMAND_ID))
        return command;
    char** selected = nullptr;
    // At least one selected name is needed. With several selected, the first one alone decides.
    if (_ui_attr_retrieve(component, UI_ATTR_SELECTED_NAMES, &selected) < 1 || selected == nullptr)
        return nullptr;
    void* answer = nullptr;
    // The slots carry the item's name, the attribute wanted, the address the answer is written to,
    // and a closing 0. The operation writes into the local variable during the call.
    ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(selected[0]), _ui_krn_command_attr_for_action(UI_ACTION_ACTIVATE),
                                reinterpret_cast<intptr_t>(&answer), 0};
    if (_ui_krn_class_do_voperation(component, OP_ITEM_INQUIRE, arguments) != 0)
        return nullptr;
    return answer;
}

// A 1 does not promise a command for this very action: if Select's attribute is there but empty
// and another row holds a command, the answer is still 1.
int _ui_krn_command_is_set(db_handle component, int32_t action)
{
    const int32_t attribute = _ui_krn_command_attr_for_action(action);
    return attribute != UI_ATTR_LIST_END && krn_has_attr(component, attribute) && _ui_krn_has_any_command(component)
               ? 1
               : 0;
}

int32_t _ui_krn_command_action(db_handle component, void* command)
{
    const ui_krn_command_row* rows = _ui_krn_command_rows();
    for (int32_t i = 0; i < UI_KRN_COMMAND_ROWS; ++i) {
        // The null test is needed because a row without a command also reads as null, and a null
        // argument would otherwise match it.
        if (command != nullptr && held_command(component, rows[i]) == command)
            return rows[i].action;
    }
    return 0;
}

int32_t krn_command_action_of_attr(int32_t attribute)
{
    const ui_krn_command_row* rows = _ui_krn_command_rows();
    for (int32_t i = UI_KRN_COMMAND_ROWS - 1; i >= 0; --i) {
        if (rows[i].id_attribute == attribute)
            return rows[i].action;
    }
    return 0;
}

int _ui_krn_has_command(db_handle component)
{
    const ui_krn_command_row* rows = _ui_krn_command_rows();
    for (int32_t i = 0; i < UI_KRN_COMMAND_ROWS; ++i) {
        // Rows with no action are passed over, and item commands are not consulted, so a component
        // that has nothing but item commands gives 0.
        if (rows[i].action != UI_ACTION_NONE && held_command(component, rows[i]) != nullptr)
            return 1;
    }
    return 0;
}

int _ui_krn_update_component_commands(db_handle component)
{
    // A private sub-component is passed over as a success, so a descent through it carries on.
    if (_ui_krn_is_sub_component(component) != 0)
        return 0;
    if (_ui_krn_for_each_command(component, _uicmd_command_one_component_update, nullptr) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error updating commands for component <%s>",
                    "_ui_krn_update_component_commands", _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _ui_krn_update_commands(db_handle component)
{
    // A component without children is updated directly and the descent is spared. Its failure is
    // reported by the update itself, not returned.
    if (db_subkey_count(component) == 0) {
        (void)_ui_krn_update_component_commands(component);
        return 0;
    }
    db_handle stop = DB_HANDLE_ERROR;
    (void)_ui_mgr_descend(component, &stop, nullptr, update_visitor, nullptr);
    return 0;
}

int _ui_krn_get_action_cmd_update(db_handle component, int32_t action)
{
    const int32_t position = action_position(component, action);
    if (position < 0)
        return -1;
    const auto bits = static_cast<uint32_t>(_ui_attr_retrieve_int(component, UI_ATTR_ACTION_CMD_UPDATE));
    // Position 5 reads bit 5, and position 37 reads bit 5 too, since 37 % 32 is 5. The word is
    // unsigned so that the shift brings in zeros when the top bit is set.
    return static_cast<int>((bits >> (position % 32)) & 1U);
}

int _ui_krn_set_action_cmd_update(db_handle component, int32_t action, int on)
{
    const int32_t position = action_position(component, action);
    if (position < 0)
        return -1;
    auto bits = static_cast<uint32_t>(_ui_attr_retrieve_int(component, UI_ATTR_ACTION_CMD_UPDATE));
    const uint32_t bit = 1U << (position % 32);
    // Just the one bit changes: with bits 0101 and position 1, on gives 0111, and off then gives
    // 0101 again. Positions 32 apart share a bit, so setting one sets the other.
    bits = on != 0 ? bits | bit : bits & ~bit;
    (void)_ui_attr_modify_int(component, UI_ATTR_ACTION_CMD_UPDATE, static_cast<int>(bits));
    return 0;
}
