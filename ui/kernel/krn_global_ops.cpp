// The global operations: argument checks with their messages, then the
// kernel's own work or the service that owns it.
#include "ui/kernel/krn_global.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_time.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_global_args.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_builtin_classes.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_support.h"
#include "ui/kernel/svc_spy.h"
#include "ui/kernel/krn_trace.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t GHOST_GLOBAL_OPERATION = 12;
constexpr int32_t MIN_START_LOCATION = 100;
// Events of the dialog notifiers.
constexpr int32_t DIALOG_CREATED = 0;
constexpr int32_t DIALOG_DESTROYED = 1;
constexpr int32_t DIALOG_MANAGED = 2;

using Arguments = krn_global_args;

int refuse(const char* format, const char* name)
{
    return krn_global_refuse(format, name);
}

bool empty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// A new wide copy of a key's text (the caller frees it), null when the
// loop gives none.
char16_t* key_text_copy(int32_t key, int symbols, int translated)
{
    const char* text = _ui_key_to_text(key, symbols, translated);
    if (text == nullptr)
        return nullptr;
    // The first pass has no buffer and only counts units. Its status may be nonzero as long as a
    // count came back; it is fatal only when the count is 0 for a text that is not empty. A count
    // of 2 leads to room for 3 units, 6 bytes.
    size_t count = 0;
    if (btk_utf8_to_wide_buf(nullptr, 0, &count, text, std::strlen(text)) != 0 && count == 0 && text[0] != '\0')
        return nullptr;
    auto* copy = static_cast<char16_t*>(getmem((count + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    // The second pass must succeed outright; on failure the buffer is freed here, since the caller
    // gets null and could not free it.
    if (btk_utf8_to_wide_buf(copy, count + 1, &count, text, std::strlen(text)) != 0) {
        freemem(copy);
        return nullptr;
    }
    return copy;
}

// The status is 0 in each case: a caller learns of a key without text from the null stored in its
// output. With no output nothing is allocated, as there would be no one to free it.
int key_text(Arguments& in, int symbols, int translated)
{
    const int32_t key = in.integer();
    auto** out = in.pointer<char16_t*>();
    if (out != nullptr)
        *out = key_text_copy(key, symbols, translated);
    return 0;
}

// A null function is accepted and does nothing; otherwise the service's own status is returned.
// The matching remove operation takes function and data again, so a caller has to keep both
// values.
int add_dialog_notifier(Arguments& in, int32_t event)
{
    auto* function = in.pointer<KrnDialogNotifierFn>();
    const intptr_t data = static_cast<intptr_t>(in.next());
    return function != nullptr ? _ui_krn_add_dialog_notifier(event, function, data) : 0;
}

int remove_dialog_notifier(Arguments& in, int32_t event)
{
    auto* function = in.pointer<KrnDialogNotifierFn>();
    const intptr_t data = static_cast<intptr_t>(in.next());
    return function != nullptr ? _ui_krn_remove_dialog_notifier(event, function, data) : 0;
}

// The notifier lists: a null function does nothing.
template <typename Fn>
int add_notifier(Arguments& in, int (*add)(Fn* function, intptr_t data))
{
    auto* function = in.pointer<Fn>();
    const intptr_t data = static_cast<intptr_t>(in.next());
    return function != nullptr ? add(function, data) : 0;
}

// Fn is deduced from the service function passed in, which fixes the type the argument is read as.
// A null function counts as nothing to do and answers 0. Only a -1 from remove is refused with a
// message, unlike in remove_dialog_notifier, which hands the service's status back and adds no
// message.
template <typename Fn>
int remove_notifier(Arguments& in, int (*remove)(Fn* function, intptr_t data), const char* caller)
{
    auto* function = in.pointer<Fn>();
    const intptr_t data = static_cast<intptr_t>(in.next());
    if (function == nullptr || remove(function, data) != -1)
        return 0;
    return refuse("%s: No matching callback to remove", caller);
}

// The class checks of the user-action operations: 0 when the class exists.
int checked_class(const char* name, const char* caller)
{
    if (name == nullptr)
        return refuse("%s: class name is NULL", caller);
    if (_ui_krn_get_class_key_by_name(name) == DB_HANDLE_ERROR)
        return refuse("%s: class not found", caller);
    return 0;
}

int start_location(Arguments& in)
{
    static const char* const name = "UI_global_add_start_location_func_Op";
    const int32_t code = in.integer();
    auto* function = in.pointer<UiStartLocationFn>();
    // Codes below 100 are the Dialog kind's own placements; the text keeps
    // its historic "> 100" although 100 itself is accepted.
    if (code < MIN_START_LOCATION)
        return refuse("%s: Invalid start_location code specified, must be > 100", name);
    if (function == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: NULL function specified for startlocation %d", name, code);
        return -1;
    }
    return add_start_location_func(code, function);
}

// A component that is not found is an answer, not an error: *status becomes 0 and the operation
// returns 0. The -1 is kept for a null argument, and then *status is not written.
int component_exist(Arguments& in)
{
    static const char* const name = "UI_global_component_exist_Op";
    const char* device = in.text();
    const char* component = in.text();
    auto* status = in.pointer<int32_t>();
    if (device == nullptr)
        return refuse("%s: No device name specified", name);
    if (component == nullptr)
        return refuse("%s: No component name specified", name);
    if (status == nullptr)
        return refuse("%s: No status pointer specified", name);
    *status = _ui_krn_mgr_find_component(device, component) != DB_HANDLE_ERROR ? 1 : 0;
    return 0;
}

int create_dialog(Arguments& in)
{
    const char* name = in.text();
    if (empty(name))
        return refuse("%s: NULL dialog name specified", "UI_create_dialog_component_Op");
    // Once the name is read, in.at stands at the slot after it; the rest of the arguments go to
    // the new component from there.
    return _ui_krn_create_dialog_component(name, in.at) != DB_HANDLE_ERROR ? 0 : -1;
}

int create_virtual_dialog(Arguments& in)
{
    static const char* const name = "UI_create_virtual_dialog_component_Op";
    // All three names are read before any check, so that in.at is past them when it is handed to
    // the new component. The reference dialog comes before its component, though the message below
    // prints them as component@dialog.
    const char* dialog = in.text();
    const char* reference_dialog = in.text();
    const char* reference = in.text();
    if (empty(dialog))
        return refuse("%s: NULL dialog name specified", name);
    if (empty(reference_dialog))
        return refuse("%s: NULL reference dialog name specified", name);
    if (empty(reference))
        return refuse("%s: NULL reference component name specified", name);
    const db_handle host = _ui_krn_mgr_find_component(reference_dialog, reference);
    if (host == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Failed to find referenced component '%s@%s'", name, reference,
                    reference_dialog);
        return -1;
    }
    if (_ui_krn_create_virtual_dialog_component(dialog, host, in.at) == DB_HANDLE_ERROR)
        return refuse("%s: Failed to create component", name);
    return 0;
}

int register_class(Arguments& in)
{
    static const char* const name = "UI_register_component_class_Op";
    const char* class_name = in.text();
    auto* describe = in.pointer<KrnDescribeClassFn>();
    auto* id = in.pointer<int32_t>();
    // The value starts as -1 so that a null class name and a failed registration end the same way:
    // -1 goes to the id output, when there is one, and to the caller. On success the id is in the
    // output only and the return is 0.
    int32_t registered = -1;
    if (class_name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: class name is NULL", name);
    } else {
        registered = _ui_krn_register_component_class(class_name, describe);
        if (registered == -1)
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to create class '%s'", name, class_name);
    }
    if (id != nullptr)
        *id = registered;
    return registered == -1 ? -1 : 0;
}

int register_class_attribute(Arguments& in)
{
    static const char* const name = "UI_register_component_class_attribute_Op";
    const char* class_name = in.text();
    const int32_t attribute = in.integer();
    const char* attribute_name = in.text();
    if (checked_class(class_name, name) != 0)
        return -1;
    // checked_class tells only whether the class exists, so its key is looked up again here.
    return _ui_krn_register_component_attr(_ui_krn_get_class_key_by_name(class_name), attribute, attribute_name);
}

int screen_cursor_pos(Arguments& in)
{
    static const char* const name = "UI_get_screen_cursor_pos_Op";
    uimsg_info(UIMSG_APPLICATION, "UI_get_screen_cursor_pos_Op is obsolete - use %s UI_get_cursor_pos_Op",
               "UI Desktop");
    auto* out = in.pointer<ui_point>();
    if (out == nullptr)
        return refuse("%s: NULL point specified", name);
    return _ui_krn_cursor_get_pos(out) == 0 ? 0 : -1;
}

// The flag picks both the name in the message and the direction. Once a record is given the answer
// is 0; what the stack call returns is not looked at.
int backup_actions(Arguments& in, bool restore)
{
    auto* record = in.pointer<ui_action_backup>();
    if (record == nullptr)
        return refuse("%s: NULL action pointer specified",
                      restore ? "UI_global_restore_actions_Op" : "UI_global_backup_actions_Op");
    (void)(restore ? qormenu_restore_stack(record) : qormenu_backup_stack(record));
    return 0;
}

// Picks the work by operation id. Simple operations are done in their case, those with more checks
// go to the helpers above, and ids with no case are offered to the graphics and service groups.
// The reads from in must follow the order of the operation's arguments. A result of -1 means
// failure to the caller and also keeps the operation from the ghost hook, so a new case should
// return it for failure only.
int run(int32_t operation, Arguments& in)
{
    switch (operation) {
    case 6001: {
        const db_handle dialog = _ui_default_button_dialog(DB_HANDLE_ERROR);
        // Without a live dialog there is no button to press, and that is not a failure: the answer
        // is 0 in both cases.
        if (krn_live(dialog))
            (void)krn_press_default_button(dialog);
        return 0;
    }
    case 6004:
        return _ui_krn_start_callback_values() == -1 ? -1 : 0;
    case 6005:
        return _ui_krn_finish_callback_values() == -1 ? -1 : 0;
    case 6006:
        return component_exist(in);
    case 6007:
        return start_location(in);
    // An add and its remove must name the same event: 6008 goes with 6038, 6009 with 6083 and 6013
    // with 6085.
    case 6008:
        return add_dialog_notifier(in, DIALOG_CREATED);
    case 6009:
        return add_dialog_notifier(in, DIALOG_DESTROYED);
    case 6013:
        return add_dialog_notifier(in, DIALOG_MANAGED);
    case 6038:
        return remove_dialog_notifier(in, DIALOG_CREATED);
    case 6083:
        return remove_dialog_notifier(in, DIALOG_DESTROYED);
    case 6085:
        return remove_dialog_notifier(in, DIALOG_MANAGED);
    case 6010:
        return add_notifier(in, _ui_krn_add_action_notifier);
    case 6050:
        return remove_notifier(in, _ui_krn_remove_action_notifier, "UI_global_remove_action_notifier_Op");
    case 6077:
        return add_notifier(in, _ui_krn_add_mapkey_command_notifier);
    case 6078:
        return remove_notifier(in, _ui_krn_remove_mapkey_command_notifier,
                               "UI_global_remove_mapkey_command_notifier_Op");
    case 6011:
        return 0;
    case 6012:
        return screen_cursor_pos(in);
    case 6014:
        return key_text(in, 0, 0);
    case 6015:
        return key_text(in, 0, 1);
    case 6036:
        return key_text(in, 1, 0);
    case 6039:
        _ui_init_invisible_pick_mode(in.integer());
        return 0;
    case 6045:
        return create_dialog(in);
    case 6079:
        return create_virtual_dialog(in);
    case 6052:
        return backup_actions(in, false);
    case 6053:
        return backup_actions(in, true);
    case 6056:
        (void)_ui_redraw_list_flush();
        return 0;
    case 6057:
        // Handles the queue until it is empty. A 0 from _ui_krn_process_queued_action also ends
        // the loop, even with actions still waiting; without that test it could spin on a queue
        // that no longer moves.
        while (_ui_actions_waiting() != 0 && _ui_krn_process_queued_action() != 0) {
        }
        return 0;
    case 6060:
        _ui_krn_set_trail_hook(in.pointer<KrnTrailHookFn>());
        return 0;
    case 6061:
        _ui_krn_set_trail_playing_func(in.pointer<KrnTrailPlayingFn>());
        return 0;
    case 6062:
        _ui_set_mapkey_hook(in.pointer<KrnMapkeyRunningFn>());
        return 0;
    case 6067: {
        auto* out = in.pointer<int32_t>();
        if (out != nullptr)
            *out = static_cast<int32_t>(ct_elapsed_msec());
        return 0;
    }
    case 6072:
        return register_class(in);
    case 6073:
        return register_class_attribute(in);
    case 6074:
        // Registering user actions of a class this way is not carried out:
        // the class is checked, and the answer is a failure either way.
        (void)checked_class(in.text(), "UI_register_component_class_user_action_Op");
        return -1;
    case 6075:
        (void)checked_class(in.text(), "UI_set_component_class_action_trail_attrs_Op");
        return -1;
    case 6084:
        return _ui_krn_spy_open(0);
    case 6089:
        return _ui_krn_spy_open(1);
    case 6070:
        return _ui_krn_style_remove(in.text());
    case 6076: {
        const char* name = in.text();
        auto* count = in.pointer<int32_t>();
        auto* names = in.pointer<char**>();
        // The count is required, the names are optional: without a names output the service gets
        // null instead of a list to fill.
        if (count == nullptr)
            return -1;
        char** list = nullptr;
        const int32_t total = _ui_krn_style_list_images(name, names != nullptr ? &list : nullptr);
        // A negative total is a failure and leaves both outputs untouched. A total of 0 counts as
        // success, with the list the service gave, or null if it gave none.
        if (total < 0)
            return -1;
        *count = total;
        if (names != nullptr)
            *names = list;
        return 0;
    }
    case 6082: {
        const int32_t count = in.integer();
        const auto* names = in.pointer<const char* const>();
        return _ui_krn_style_set_prefixes(count, names, in.pointer<const char* const>());
    }
    case 6086: {
        const int32_t key = in.integer();
        auto* out = in.pointer<int32_t>();
        if (out != nullptr)
            *out = _ui_key_is_shortcut(key);
        return 0;
    }
    // Both ids do the same. A null text is not refused: it stores 0, and the status is 0 too.
    case 6095:
    case 6096: {
        const char* text = in.text();
        auto* out = in.pointer<int32_t>();
        if (out != nullptr)
            *out = text != nullptr ? _ui_key_from_text(text) : 0;
        return 0;
    }
    default: {
        int result = -1;
        // The graphics group is asked first and the service group only if the first does not know
        // the id. A known operation that fails returns its -1 from here, so the report below is
        // reached only by ids neither group knows.
        if (krn_global_graphics_operation(operation, in, &result) ||
            krn_global_service_operation(operation, in, &result))
            return result;
        uimsg_error(UIMSG_APPLICATION, "Found unknown global operation: (%d)", operation);
        (void)dbg_err_crash("ui_global_do_operation", "Found unknown global operation: (%d)", operation);
        return -1;
    }
    }
}

} // namespace

// Reports and fails in one step, so a check can return this call directly. The format must hold
// exactly one %s, which name fills.
int krn_global_refuse(const char* format, const char* name)
{
    uimsg_error(UIMSG_APPLICATION, format, name);
    return -1;
}

int _ui_krn_global_do_voperation(int32_t operation, const ui_attr_slot* arguments)
{
    // The reads move in along the slots, while arguments keeps the first slot, which the hook
    // below needs.
    Arguments in{arguments};
    // Ids outside 6001 to 6098 meet no case and are reported as unknown.
    const int result = run(operation, in);
    // The hook runs after the operation, and only for a result other than -1 while recording is
    // on: 6011 returns 0 and is reported, 6074 returns -1 and is not. The hook's own answer is
    // dropped and cannot change the result.
    if (result != -1 && _ui_krn_ghost_recording() != 0)
        (void)_ui_krn_ghost_hook(GHOST_GLOBAL_OPERATION, DB_HANDLE_ERROR, operation,
                                 reinterpret_cast<intptr_t>(arguments), 0);
    return result;
}
