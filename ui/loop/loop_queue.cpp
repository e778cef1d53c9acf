// This module implements the UI's queue entries: pushing, processing and
// freeing dialog actions and commands, the queries over the queue, action
// priorities, the keyboard-macro rule and the deferred trail entries.
#include "ui/loop/loop_queue.h"

#include <cstring>

#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Both type numbers are cached after the first successful registration. The value -1 means not
// registered yet, so when the registry refuses a type the next call tries again.
int32_t s_dialog_type = -1;
int32_t s_cmd_type = -1;

// A deferred trail entry; names only for a Select.
struct deferred_entry {
    db_handle component;
    int32_t action;
    int32_t count;
    // Owned by the entry: both the array and the texts are copies made when the entry is added,
    // and they are released when the list is flushed. Other actions keep null here and a count of
    // 0.
    char** names;
};
// Growable array in the order the actions happened, null while nothing is deferred. An append may
// move it, so a pointer or reference to an element must not be kept across one.
deferred_entry* s_deferred = nullptr;

constexpr int32_t CLASS_DIALOG = 4;
constexpr int32_t CLASS_MENU_PANE = 14;
constexpr int32_t CLASS_DESKTOP = 0;
constexpr int32_t ACTION_ARM = 1;
constexpr int32_t ACTION_ACTIVATE = 4;
constexpr int32_t ACTION_TRAIL = 47;
constexpr int32_t PRIORITY_USER = 0;
constexpr int32_t PRIORITY_PASSIVE = 3;

// The ModalOverride of a private sub-component processes it at once
// unless set to something other than asynchronous.
bool runs_at_once(db_handle component)
{
    // Components that are not private sub-components always take the ordinary path through the
    // queue rules, whatever their override says.
    if (!_ui_krn_is_sub_component(component))
        return false;
    if (!_ui_krn_has_attr(component, UI_ATTR_MODAL_OVERRIDE))
        return true;
    int32_t override_value = 0;
    // A failed read counts the same as a missing attribute, so the action runs at once.
    if (_ui_attr_retrieve(component, UI_ATTR_MODAL_OVERRIDE, &override_value) == -1)
        return true;
    return override_value == UI_ASYNC;
}

ui_dialog_action_record* new_dialog_record(db_handle component, int32_t action, int32_t record, int32_t application)
{
    // The memory comes back uninitialised, so each field must be set here; a new field in the
    // record needs its own line below.
    auto* entry = static_cast<ui_dialog_action_record*>(getmem(sizeof(ui_dialog_action_record)));
    if (entry == nullptr)
        return nullptr;
    entry->component = component;
    entry->action = action;
    entry->stamp = _ui_action_stamp();
    entry->record = record;
    // A snapshot taken at push time that later becomes the flush_deferred argument of
    // process_dialog_action. Entries deferred after this push do not change it: with an empty list
    // now the flag is 0, and processing this record leaves later entries in the list.
    entry->deferred = _ui_krn_no_deferred_actions() ? 0 : 1;
    entry->application = application;
    return entry;
}

void free_names(int32_t count, char** names)
{
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
}

// Writes one deferred entry, with its Select names in place of the current
// ones while the line is written.
void output_defered_action(const deferred_entry& entry)
{
    const auto component = static_cast<db_handle>(entry.component);
    int written = 0;
    if (entry.action == UI_ACTION_SELECT && _ui_krn_has_attr(component, UI_ATTR_SELECTED_NAMES)) {
        // The trail line is written from the attribute, so the order matters: read the present
        // names, put in the deferred ones, write, put the present ones back, then free the list
        // that was read. If {a, b} is selected now and the entry holds {a}, the line is written
        // with {a} and the component ends with {a, b} again.
        char** current = nullptr;
        const int count = _ui_attr_inquire(component, UI_ATTR_SELECTED_NAMES, &current);
        (void)_ui_attr_modify(component, UI_ATTR_SELECTED_NAMES, entry.names, entry.count);
        written = _ui_krn_trail_write_action(component, entry.action);
        (void)_ui_attr_modify(component, UI_ATTR_SELECTED_NAMES, current, count > 0 ? count : 0);
        if (count > 0)
            (void)_ui_attr_free(UI_ATTR_SELECTED_NAMES, &current, count);
    } else {
        written = _ui_krn_trail_write_action(component, entry.action);
    }
    // A failed write is only reported; the flush goes on with the next entry.
    if (written == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error writing action: %d, to trail, for component: %s",
                    "output_defered_action", entry.action, _ui_msg_component_path(component));
}

// The menu a component stands for is marked changed.
bool menu_changed(db_handle component)
{
    const int32_t class_id = _ui_krn_get_class_id(component);
    // Stays at this value for any class other than a cascade button with a child menu or a menu
    // pane. The live test in the return comes first, so attributes are asked only of a live menu.
    db_handle menu = DB_HANDLE_ERROR;
    if (class_id == KRN_CLASS_CASCADE_BUTTON && _ui_krn_has_attr(component, UI_ATTR_CHILD_MENU_ID)) {
        // _ChildMenuID holds the menu's handle.
        menu = static_cast<db_handle>(_ui_attr_retrieve_int(component, UI_ATTR_CHILD_MENU_ID));
    } else if (class_id == CLASS_MENU_PANE) {
        menu = component;
    }
    return _ui_loop_live(menu) && _ui_krn_has_attr(menu, UI_ATTR_CHANGED) && _ui_attr_retrieve_int(menu, UI_ATTR_CHANGED) != 0;
}

struct count_filter {
    db_handle component;
    int32_t action;
    int32_t found;
};

int count_matching(int32_t type, void* data, void* user_data)
{
    auto* filter = static_cast<count_filter*>(user_data);
    // Entries of other types share the queue, and their data has another layout, so the type must
    // be checked before the cast. Returning 0 leaves the entry in place and goes on scanning.
    if (type != _ui_krn_dialog_action_type())
        return 0;
    const auto* record = static_cast<ui_dialog_action_record*>(data);
    if ((filter->component == DB_HANDLE_ERROR || record->component == filter->component) &&
        (filter->action == 0 || record->action == filter->action))
        ++filter->found;
    return 0;
}

struct command_filter {
    void* command;
    void* context;
    int found;
};

int find_command(int32_t type, void* data, void* user_data)
{
    auto* filter = static_cast<command_filter*>(user_data);
    if (type != _ui_krn_cmd_action_type())
        return 0;
    const auto* record = static_cast<ui_cmd_action_record*>(data);
    // Entries with an action of UI_ACTION_COMMAND_FIRST or above are not matched. A null context
    // in the filter matches any record, while a given one is compared with the pointer stored at
    // push time, so a record still holding null, meaning the palette's context, does not match it.
    if (record->action < UI_ACTION_COMMAND_FIRST && record->command == filter->command &&
        (filter->context == nullptr || record->context == filter->context)) {
        filter->found = 1;
        // One match settles the answer, so found is only ever 0 or 1.
        return AQ_SCAN_STOP;
    }
    return 0;
}

int purge_device(int32_t type, void* data, void* user_data)
{
    if (type != _ui_krn_dialog_action_type())
        return 0;
    const auto device = *static_cast<db_handle*>(user_data);
    const auto component = static_cast<db_handle>(static_cast<ui_dialog_action_record*>(data)->component);
    // Liveness is tested first so that the device is asked only of a live component. Dialog
    // entries whose component is gone are therefore removed as well, whichever device it belonged
    // to; command entries stay.
    return !_ui_loop_live(component) || _ui_krn_get_device(component) == device ? AQ_SCAN_REMOVE : 0;
}

} // namespace

// ---- Types -------------------------------------------------------------------------------------

int32_t _ui_krn_dialog_action_type()
{
    // Registering ties the type to its two handlers: one consumes a record when its turn comes,
    // the other releases a record that leaves the queue unprocessed. Both must free the record,
    // since it was allocated by the push.
    if (s_dialog_type == -1)
        s_dialog_type = aq_register_action_type("UI_DIALOG_ACTION", _ui_krn_process_dialog_action_record,
                                                _ui_krn_free_dialog_action_record);
    return s_dialog_type;
}

int32_t _ui_krn_cmd_action_type()
{
    if (s_cmd_type == -1)
        s_cmd_type = aq_register_action_type("UI_CMD_ACTION", _ui_krn_process_cmd_action_record,
                                             _ui_krn_free_cmd_action_record);
    return s_cmd_type;
}

// ---- Queueing ----------------------------------------------------------------------------------

int _ui_krn_push_action(db_handle component, int32_t action, int32_t record, int32_t application)
{
    // This test comes before everything else, so a private sub-component's action never waits
    // behind queued entries, and neither record nor application has any effect on it.
    if (runs_at_once(component)) {
        (void)_ui_krn_process_action(component, action);
        return 0;
    }
    const int is_set = _ui_krn_action_is_set(component, action);
    if (is_set == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determining if action <%d> set for component <%s>",
                    "_ui_krn_push_action", action, _ui_msg_component_path(component));
        return 0;
    }
    // Three reasons to queue: the action must reach the trail, it has a callback, or a popup is
    // active. Without any of them there is nothing to wait for, and the pre and post steps run
    // right here. For example, record 0, is_set 0 and no popup gives no queue entry at all.
    if (record != 0 || is_set == 1 || _ui_loop_in_popup(component)) {
        ui_dialog_action_record* entry = new_dialog_record(component, action, record, application);
        // An answer of 0 means the queue did not take the record, so it still belongs to this
        // function. It is freed directly rather than through the type's free function, so no undo
        // callback runs.
        if (entry != nullptr && aq_enqueue_action(_ui_krn_dialog_action_type(), entry) == 0)
            freemem(entry);
        return 0;
    }
    (void)_ui_krn_do_pre_callback(component, action);
    (void)_ui_krn_do_post_callback(component, action, 1);
    return 0;
}

int _ui_krn_push_action_simple(db_handle component, int32_t action)
{
    return _ui_krn_push_action(component, action, 0, 0);
}

int _ui_krn_push_action_front(db_handle component, int32_t action, int32_t record)
{
    if (runs_at_once(component)) {
        (void)_ui_krn_process_action(component, action);
        return 0;
    }
    // Unlike _ui_krn_push_action, this does not ask whether a callback is set: whatever does not
    // run at once is placed at the head. The application flag is always 0 here.
    ui_dialog_action_record* entry = new_dialog_record(component, action, record, 0);
    if (entry != nullptr && aq_insert_action(_ui_krn_dialog_action_type(), entry) == 0)
        freemem(entry);
    return 0;
}

int _ui_krn_push_command(void* command, void* palette, void* context, const void* value, intptr_t user_data,
                         UiCommandDiscardFn* discard, db_handle component, int32_t action, int32_t trail_flag)
{
    auto* entry = static_cast<ui_cmd_action_record*>(getmem(sizeof(ui_cmd_action_record)));
    if (entry == nullptr)
        return -1;
    entry->command = command;
    entry->palette = palette;
    entry->context = context;
    if (value != nullptr)
        (void)_uicmd_value_copy(value, entry->value);
    entry->user_data = user_data;
    entry->discard = discard;
    entry->component = component;
    entry->action = action;
    entry->stamp = _ui_action_stamp();
    entry->trail_flag = trail_flag;
    entry->deferred = _ui_krn_no_deferred_actions() ? 0 : 1;
    // On refusal the copied value must be released before the record that holds it. The discard
    // function is not called, so after -1 the user data is still the caller's to deal with.
    if (aq_enqueue_action(_ui_krn_cmd_action_type(), entry) == 0) {
        uicmd_value_free(entry->value);
        freemem(entry);
        return -1;
    }
    return 0;
}

// Only an action whose sole effect would be its trail line may be deferred. Each test below rules
// out another reason to process it properly, and a single one is enough to answer 0.
int _ui_krn_should_defer_action(db_handle component, int32_t action)
{
    if (_ui_krn_is_sub_component(component) || _ui_krn_trail_is_playing() || _ui_krn_trail_tutorial_mode())
        return 0;
    // Comparing with 0 rather than 1 also turns away -1, so an action whose callback state cannot
    // be determined is not deferred.
    if (_ui_krn_action_is_set(component, action) != 0 || menu_changed(component))
        return 0;
    if (get_always_push_actions() != 0 || !_ui_trail_cmd_output_enabled(component))
        return 0;
    return _ui_krn_get_trail_output(component, action) == 1 ? 1 : 0;
}

int _ui_krn_queue_or_fire_action(db_handle component, int32_t action, int32_t count, const char* const* names)
{
    if (!_ui_krn_should_defer_action(component, action))
        return _ui_krn_fire_action(component, action);
    // A deferred action never reaches the queue, so the macro rule and the focus notice are
    // applied here by hand. The names are copied when the entry is added, and the caller keeps its
    // own.
    _ui_krn_clear_macro_for_action(component, action);
    _ui_krn_notify_focus_of_action(component);
    (void)_ui_krn_add_deferred_action(component, action, count, names);
    return 0;
}

int _ui_krn_queue_or_fire_close(db_handle component)
{
    const int32_t head = aq_peek_type();
    // Once the dialog type is registered, this is false only when a dialog action is at the head.
    // A command, another type or an empty queue, where the type is -1, allows the shortcut.
    const bool head_allows = _ui_krn_head_is_cmd_action() || (head != _ui_krn_dialog_action_type());
    // The action that brought the menu up and that this Close would undo: Select for a cascade
    // button, Open for anything else.
    const int32_t pair = _ui_krn_get_class_id(component) == KRN_CLASS_CASCADE_BUTTON ? UI_ACTION_SELECT : UI_ACTION_OPEN;
    // If the opening action is still deferred, opening and closing cancel out and neither is
    // written. With Open deferred for a menu pane, its Close empties the list and returns 0. The
    // flush drops all deferred entries, not just the matching one.
    if (_ui_krn_should_defer_action(component, UI_ACTION_CLOSE) && head_allows &&
        _ui_krn_is_deferred_action(component, pair)) {
        _ui_krn_clear_macro_for_action(component, UI_ACTION_CLOSE);
        _ui_krn_notify_focus_of_action(component);
        _ui_krn_flush_deferred_actions(0);
        return 0;
    }
    // Otherwise the Close goes ahead of whatever is queued, with its record flag set so that it
    // can reach the trail.
    return _ui_krn_push_action_front(component, UI_ACTION_CLOSE, 1);
}

// ---- Processing --------------------------------------------------------------------------------

int _ui_krn_process_queued_entry()
{
    const int32_t type = aq_peek_type();
    if (type == -1)
        return 0;
    // For the UI's own two types the process function's result is passed on, and 0 skips the focus
    // and palette steps. Entries of other types count as processed whatever they answer.
    if (type == _ui_krn_dialog_action_type() || type == _ui_krn_cmd_action_type()) {
        const int result = aq_process_next();
        if (result == 0)
            return 0;
        _ui_focus_apply_deferred();
        _ui_krn_set_palette_update(1);
        return result;
    }
    (void)aq_process_next();
    _ui_focus_apply_deferred();
    _ui_krn_set_palette_update(1);
    return 1;
}

int _ui_krn_process_dialog_action_record(int32_t, void* data)
{
    // Copied out and freed before anything else runs, so every return below leaves nothing to
    // release and no callback can work on the queued block.
    const ui_dialog_action_record record = *static_cast<ui_dialog_action_record*>(data);
    freemem(data);
    const auto component = static_cast<db_handle>(record.component);
    // The component may have been destroyed between push and processing. The entry still counts as
    // processed, so the caller moves on to the next one.
    if (!_ui_loop_live(component)) {
        uimsg_info(UIMSG_UI_INTERNAL, "Discarded action (%d) for invalid component", record.action);
        return 1;
    }
    // Only an entry that is to be recorded and carries no stamp goes through the checks and the
    // trail write. A nonzero answer drops the action before its callbacks; other entries go
    // straight to them.
    if (record.record != 0 && record.stamp == 0 &&
        process_dialog_action(component, record.action, 0, record.deferred) != 0)
        return 1;
    // Asked again rather than remembered from the push, because a callback may have been set or
    // removed while the entry waited.
    if (_ui_krn_action_is_set(component, record.action) == 1) {
        (void)_ui_krn_process_act_prepost(component, record.action, record.stamp, 1, record.application,
                                          record.record);
    } else {
        (void)_ui_krn_do_pre_callback(component, record.action);
        (void)_ui_krn_do_post_callback(component, record.action, 1);
    }
    return 1;
}

int _ui_krn_process_cmd_action_record(int32_t, void* data)
{
    // A bytewise copy that includes the value. Only the block is freed on the next line, not what
    // the value may refer to, because the copy is still used for the trail and for running the
    // command.
    ui_cmd_action_record record = *static_cast<ui_cmd_action_record*>(data);
    freemem(data);
    const auto component = static_cast<db_handle>(record.component);
    if (record.stamp == 0 && record.trail_flag != 0) {
        // The command is written as itself when it has no live component or when command output is
        // enabled for that component. The deferred entries are dropped unwritten first. Otherwise
        // the component's dialog action stands for it in the trail.
        if (component == DB_HANDLE_ERROR || !_ui_loop_live(component) || _ui_trail_cmd_output_enabled(component)) {
            _ui_krn_flush_deferred_actions(0);
            void* context = record.context == _ui_krn_current_context() ? nullptr : record.context;
            if (_ui_trail_write_command(context, record.palette, record.command, record.value, record.action) != 0)
                uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to write command to trail file",
                            "_ui_krn_callback_regardless");
        } else {
            (void)process_dialog_action(component, record.action, 1, record.deferred);
        }
    }
    // Resolved only now, so the palette's context at processing time counts, not the one at push
    // time. It must stay after the trail write, which works with the context as pushed.
    if (record.context == nullptr)
        record.context = _uicmd_palette_get_context(record.palette);
    return _uicmd_process_command(record.command, record.palette, record.context, record.value, record.user_data,
                                  reinterpret_cast<void*>(record.discard), 1, record.stamp, component, record.action,
                                  record.trail_flag);
}

void _ui_krn_free_dialog_action_record(int32_t, void* data)
{
    const auto* record = static_cast<ui_dialog_action_record*>(data);
    const auto component = static_cast<db_handle>(record->component);
    // Nothing is undone for a component that is already gone, but its record is freed all the
    // same.
    if (_ui_loop_live(component))
        (void)_ui_krn_undo_callback(component, record->action);
    freemem(data);
}

void _ui_krn_free_cmd_action_record(int32_t, void* data)
{
    auto* record = static_cast<ui_cmd_action_record*>(data);
    // The discard function runs first, while the record is whole. It is the only chance to release
    // user data that belongs to a command which will never run.
    if (record->discard != nullptr)
        record->discard(record->command, record->user_data);
    uicmd_value_free(record->value);
    freemem(data);
}

int process_dialog_action(db_handle component, int32_t action, int32_t skip_focus_test, int32_t flush_deferred)
{
    if (!_ui_loop_live(component)) {
        uimsg_info(UIMSG_UI_INTERNAL, "Discarded action (%d) for invalid component", action);
        return -1;
    }
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting device for component: %s", "process_dialog_action",
                    _ui_msg_component_path(component));
        return -1;
    }
    // Keeps -1 when the device has no dialog style; only a failed read of an existing attribute
    // drops the action.
    int32_t style = -1;
    if (_ui_krn_has_attr(device, UI_ATTR_DIALOG_STYLE) &&
        _ui_attr_retrieve(device, UI_ATTR_DIALOG_STYLE, &style) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_dialog_style_Attr of device: %s",
                    "process_dialog_action", _ui_msg_component_path(device));
        return -1;
    }
    // Earlier deferred actions must reach the trail ahead of this one to keep their order. This
    // comes before the focus checks, so the list is written even if the action itself is then
    // refused.
    if (flush_deferred != 0)
        _ui_krn_flush_deferred_actions(1);
    const bool takes_focus = _ui_loop_takes_focus_on_action(component, action, nullptr);
    // skip_focus_test lifts only this availability check; the blocked-dialog check that follows
    // applies regardless.
    if (skip_focus_test == 0 && takes_focus && !_ui_krn_is_available(component, 0)) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - component: ignoring action %d for unavailable component: %s",
                   "process_dialog_action", action, _ui_msg_component_path(component));
        return -1;
    }
    if (takes_focus && _ui_krn_get_class_id(device) == CLASS_DIALOG &&
        (_ui_dlg_can_get_user_input(component) & UI_INPUT_BLOCKED) != 0) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - component: ignoring action %d for blocked component: %s",
                   "process_dialog_action", action, _ui_msg_component_path(component));
        return -1;
    }
    // Private sub-components may proceed but never get a trail line of their own.
    if (_ui_krn_is_sub_component(component))
        return 0;
    // These cases return 0 as well: leaving an action out of the trail does not stop it from being
    // processed.
    if (style == UI_WORKING || (style == UI_MESSAGE_MODELESS && _ui_trail_skip_message_dialogs() != 0) ||
        _ui_krn_get_trail_output(component, action) != 1)
        return 0;
    // A write error is reported but does not drop the action.
    if (_ui_krn_trail_write_action(component, action) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error writing action: %d, to trail, for component: %s",
                    "process_dialog_action", action, _ui_msg_component_path(component));
    return 0;
}

// ---- Queries -----------------------------------------------------------------------------------

int32_t _ui_krn_actions_pending()
{
    return aq_count();
}

// The answer is the head's recording flag, not a type number as the name suggests; aq_peek_type
// gives the type.
int32_t _ui_krn_queued_action_type()
{
    int32_t type = -1;
    void* data = nullptr;
    if (aq_peek_action(&type, &data) == 0)
        return -1;
    if (type == _ui_krn_dialog_action_type())
        return static_cast<ui_dialog_action_record*>(data)->record;
    if (type == _ui_krn_cmd_action_type())
        return static_cast<ui_cmd_action_record*>(data)->trail_flag;
    return -1;
}

int _ui_krn_peek_dialog_action(db_handle* component, int32_t* action)
{
    int32_t type = -1;
    void* data = nullptr;
    if (aq_peek_action(&type, &data) == 0 || type != _ui_krn_dialog_action_type())
        return 0;
    const auto* record = static_cast<ui_dialog_action_record*>(data);
    // A head whose component is gone answers 0, the same as no dialog action at all. The outputs
    // are untouched unless the answer is 1, and either may be null.
    if (!_ui_loop_live(record->component))
        return 0;
    if (component != nullptr)
        *component = record->component;
    if (action != nullptr)
        *action = record->action;
    return 1;
}

int _ui_krn_peek_cmd_action(void** command, void** value, void** data)
{
    int32_t type = -1;
    void* head = nullptr;
    if (aq_peek_action(&type, &head) == 0 || type != _ui_krn_cmd_action_type())
        return 0;
    auto* record = static_cast<ui_cmd_action_record*>(head);
    if (record->action >= UI_ACTION_COMMAND_FIRST)
        return 0;
    if (command != nullptr)
        *command = record->command;
    if (value != nullptr)
        *value = record->value;
    if (data != nullptr)
        *data = reinterpret_cast<void*>(record->user_data);
    return 1;
}

int _ui_krn_head_is_cmd_action()
{
    const int32_t type = aq_peek_type();
    // The test against -1 is needed because a type that could not be registered is also -1;
    // without it an empty queue would pass for a command.
    return type != -1 && type == _ui_krn_cmd_action_type() ? 1 : 0;
}

int _ui_krn_head_is_ui_action()
{
    const int32_t type = aq_peek_type();
    return type != -1 && (type == _ui_krn_cmd_action_type() || type == _ui_krn_dialog_action_type()) ? 1 : 0;
}

int32_t _ui_krn_count_queued_dialog_actions(db_handle component, int32_t action)
{
    count_filter filter = {component, action, 0};
    (void)aq_scan_queue(count_matching, &filter);
    return filter.found;
}

int _ui_krn_command_queued(void* command, void* context)
{
    command_filter filter = {command, context, 0};
    (void)aq_scan_queue(find_command, &filter);
    return filter.found;
}

void _ui_krn_purge_device_actions(db_handle device)
{
    (void)aq_scan_queue(purge_device, &device);
}

int _ui_krn_take_queue(aq_action** saved)
{
    return aq_take_queue(saved);
}

int _ui_krn_restore_queue(aq_action** saved)
{
    return aq_restore_queue(saved);
}

// ---- Priority and the keyboard macro -----------------------------------------------------------

int _ui_krn_action_priority(db_handle component, int32_t action)
{
    const int32_t class_id = _ui_krn_get_class_id(component);
    // Pairs of action and class that are passive whatever the dialog style, such as action 1 on a
    // text area. Together with the number list below they are settled before the component's
    // liveness matters.
    if ((action == ACTION_ARM && class_id == KRN_CLASS_TEXT_AREA) || (action == ACTION_ACTIVATE && class_id == CLASS_DIALOG) ||
        (action == UI_ACTION_CLOSE && (class_id == CLASS_MENU_PANE || class_id == KRN_CLASS_CASCADE_BUTTON)) ||
        (action == ACTION_TRAIL && class_id == CLASS_DESKTOP))
        return PRIORITY_PASSIVE;
    static const int32_t kPassive[] = {6, 9, 12, 25, 26, 27, 31, 32, 39, 40, 44, 54, 66, 68, 70, 78, 79, 81, 82,
                                       86, 87, 88, 89, 90, 91};
    if (action >= UI_ACTION_COMMAND_FIRST)
        return PRIORITY_PASSIVE;
    for (int32_t passive : kPassive) {
        if (action == passive)
            return PRIORITY_PASSIVE;
    }
    // A component that is gone gets 0, unlike the lookup failures further down, which all answer
    // 3.
    if (!_ui_loop_live(component))
        return PRIORITY_USER;
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting device for component: %s", "_ui_krn_action_priority",
                    _ui_msg_component_path(component));
        return PRIORITY_PASSIVE;
    }
    if (!_ui_krn_has_attr(device, UI_ATTR_DIALOG_STYLE))
        return PRIORITY_PASSIVE;
    int32_t style = 0;
    if (_ui_attr_retrieve(device, UI_ATTR_DIALOG_STYLE, &style) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_dialog_style_Attr of device: %s",
                    "_ui_krn_action_priority", _ui_msg_component_path(device));
        return PRIORITY_PASSIVE;
    }
    // The default when the component has no override, so the dialog style alone then decides.
    int32_t override_value = UI_NORMAL;
    if (_ui_krn_has_attr(component, UI_ATTR_MODAL_OVERRIDE) &&
        _ui_attr_retrieve(component, UI_ATTR_MODAL_OVERRIDE, &override_value) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire modal override status for component: %s",
                    "_ui_krn_action_priority", _ui_msg_component_path(component));
        return PRIORITY_PASSIVE;
    }
    // A blocking style with no override gives 0, and UI_ALWAYS_DISMISS_MENUS gives 0 even under a
    // style that does not block. A blocking style with an override outside the three listed gives
    // 3.
    if (_ui_dialog_style_is_blocking(style) || override_value == UI_ALWAYS_DISMISS_MENUS) {
        return override_value == UI_NORMAL || override_value == UI_CAN_DISMISS_MENUS ||
                       override_value == UI_ALWAYS_DISMISS_MENUS
                   ? PRIORITY_USER
                   : PRIORITY_PASSIVE;
    }
    return PRIORITY_PASSIVE;
}

void _ui_krn_clear_macro_for_action(db_handle component, int32_t action)
{
    // Actions that never clear the macro. This differs from the passive list: 12 is in both and
    // returns here, while 6 is only passive and still clears the macro if it has a callback or
    // trail output.
    static const int32_t kUntouched[] = {12, 31, 32, 34, 39, 40, 43, 44, 45, 46, 47, 48, 49, 63, 64, 68, 73,
                                         77, 78, 79, 81, 82, 86, 87, 88, 89, 90, 91};
    for (int32_t untouched : kUntouched) {
        if (action == untouched)
            return;
    }
    // One reason is enough: a user-level priority, a callback, or a trail line to be written.
    if (_ui_krn_action_priority(component, action) != PRIORITY_PASSIVE ||
        _ui_krn_action_is_set(component, action) == 1 || _ui_krn_get_trail_output(component, action) == 1)
        (void)_ui_keyboard_macro_clear();
}

// ---- Deferred trail entries ----------------------------------------------------------------------

int _ui_krn_add_deferred_action(db_handle component, int32_t action, int32_t count, const char* const* names)
{
    deferred_entry entry = {component, action, 0, nullptr};
    // Names given with any other action are ignored, and so is an empty Select list; the entry is
    // then stored with a count of 0 and null.
    if (action == UI_ACTION_SELECT && count > 0 && names != nullptr) {
        entry.names = static_cast<char**>(getmem(sizeof(char*) * static_cast<size_t>(count)));
        if (entry.names == nullptr)
            return -1;
        entry.count = count;
        for (int32_t i = 0; i < count; ++i)
            entry.names[i] = cstr_dup(names[i]);
    }
    // The entry is copied into the array, which takes over the names; from here on only the flush
    // frees them.
    xar_alloc_or_append(&s_deferred, 1, sizeof(deferred_entry), 4, &entry);
    return 0;
}

int _ui_krn_is_deferred_action(db_handle component, int32_t action)
{
    const int32_t count = xar_count(&s_deferred);
    for (int32_t i = 0; i < count; ++i) {
        if (s_deferred[i].component == component && s_deferred[i].action == action)
            return 1;
    }
    return 0;
}

int _ui_krn_no_deferred_actions()
{
    // Relies on the count being 0 for the null pointer the list starts with.
    return xar_count(&s_deferred) == 0 ? 1 : 0;
}

void _ui_krn_flush_deferred_actions(int32_t write)
{
    const int32_t count = xar_count(&s_deferred);
    for (int32_t i = 0; i < count; ++i) {
        const deferred_entry& entry = s_deferred[i];
        // Entries of components that have since gone are dropped even when writing. The names are
        // freed in every case, and this must happen before the array holding their pointers is
        // released.
        if (write != 0 && _ui_loop_live(entry.component))
            output_defered_action(entry);
        free_names(entry.count, entry.names);
    }
    xar_free(&s_deferred);
}
