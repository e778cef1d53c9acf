// This module implements the firing of actions, the processing of an
// action's callbacks and of commands, the action context stack, and Enter
// and the middle button.
#include "ui/loop/loop_dispatch.h"

#include <algorithm>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_queue.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// One entry of the action context stack.
struct context_entry {
    db_handle device;
    char* device_name;     // made on demand, freed on pop
    db_handle component;
    char* component_name;  // made on demand, freed on pop
    // A null command marks an entry pushed for a plain action. _ui_krn_trail_current_action_now
    // relies on this to refuse entries that belong to a command.
    void* command;
    void* palette;
    void* context;
    // Entries pushed by _ui_krn_process_command hold 0 here, so 0 means that no action can be
    // written to the trail from this entry.
    int32_t action;
    // Nonzero once the action counts as written to the trail. It is set at push time by the
    // caller, or later by _ui_krn_trail_current_action_now, which uses it to avoid writing the
    // same action twice.
    int32_t written;
    db_handle parent_device; // where dialogs made meanwhile are parented
};

// Growable array whose last element is the innermost action or command being processed. A push or
// pop may move or shrink it, so a pointer from top() must not be kept across a call that can
// process another action.
context_entry* s_stack = nullptr;

constexpr int32_t POPUP_ANCESTOR_ATTR = 459;
constexpr int32_t PALETTE_ID_ATTR = 266;
constexpr int32_t EDITABLE_ATTR = 14;
constexpr int32_t SENSITIVE_ATTR = 5;
constexpr int32_t DEFAULT_BUTTON_ACTION_ATTR = 393;
constexpr int32_t AUTO_COPY_ATTR = 415;
constexpr int32_t ITEM_VISIBLE_ATTR = 33;
constexpr int32_t MAPPED_ATTR = 43;
// Byte size of an event. The same size serves for the buffer that carries a command value in
// _ui_krn_callback_regardless, so an event passed in must have at least this many readable bytes.
constexpr int32_t EVENT_SIZE = 24;

enum : int32_t {
    CLASS_BROWSER_WINDOW = 1,
    CLASS_CASCADE_BUTTON = 2,
    CLASS_FLYOUT_BUTTON = 6,
    CLASS_INPUT_PANEL = 9,
    CLASS_LIST = 12,
    CLASS_OPTION_MENU = 16,
    CLASS_PUSH_BUTTON = 20,
    CLASS_SPIN_BOX = 28,
    CLASS_TEXT_AREA = 32,
    CLASS_TOOL_BAR = 34,
    CLASS_TREE = 36,
};

// Returns a pointer into the array itself, so changes made through it stay in the stack. An empty
// stack gives null, which callers must test.
context_entry* top()
{
    const int32_t count = xar_count(&s_stack);
    return count > 0 ? &s_stack[count - 1] : nullptr;
}

// Reads an int attribute the component holds: false when it holds none or
// it cannot be read.
bool read_int(db_handle component, int32_t attribute, int32_t* value)
{
    // The presence test comes first, so an attribute the component lacks is not retrieved and
    // *value stays as the caller set it. Callers here look at the value only after a true result.
    return _ui_krn_has_attr(component, attribute) && _ui_attr_retrieve(component, attribute, value) != -1;
}

// The callbacks of an action as they were when collected: a few in the
// list itself, more in memory of their own.
class callback_list {
public:
    callback_list() = default;
    callback_list(const callback_list&) = delete;
    callback_list& operator=(const callback_list&) = delete;
    ~callback_list()
    {
        // Only memory taken by collect is released; the inline array is part of the object.
        // Because m_entries may point into the object itself, copying is disabled above: a copied
        // pointer would refer to another list's storage.
        if (m_entries != m_inline)
            freemem(m_entries);
    }
    // False when the component has no list (the list is then empty).
    bool collect(db_handle component, int32_t action)
    {
        // The call fills at most INLINE entries but returns the full number, which is how a list
        // that did not fit is noticed. With 11 callbacks it returns 11, which is more than 8, so
        // room for 11 is allocated and the callbacks are fetched again.
        int32_t count = _ui_krn_action_callbacks_into(component, action, m_inline, INLINE);
        if (count > INLINE) {
            auto* more = static_cast<krn_action_callback*>(getmem(sizeof(krn_action_callback) * static_cast<size_t>(count)));
            // Without memory the list is cut to the first eight callbacks, which the first call
            // already placed in m_inline, so processing goes on with those.
            if (more == nullptr)
                count = INLINE;
            else {
                m_entries = more;
                // The second fetch may report a different number than the first. Taking the
                // smaller one keeps the count within the allocated block, and a -1 from the second
                // fetch passes through as a failure.
                count = std::min(count, _ui_krn_action_callbacks_into(component, action, more, count));
            }
        }
        // The stored count is never negative, so loops over a failed list simply do nothing. The
        // -1 itself survives only in the return value.
        m_count = count > 0 ? count : 0;
        return count != -1;
    }
    int32_t count() const { return m_count; }
    krn_action_callback& operator[](int32_t i) { return m_entries[i]; }

private:
    static constexpr int32_t INLINE = 8;
    krn_action_callback m_inline[INLINE];
    krn_action_callback* m_entries = m_inline;
    int32_t m_count = 0;
};

// A function still registered for the action on the component.
bool still_registered(db_handle component, int32_t action, KrnActionCallbackFn* function)
{
    // Takes a fresh list from the component instead of looking at the caller's copy, since the
    // caller wants to know what a callback has changed in the meantime.
    callback_list current;
    if (!current.collect(component, action))
        return false;
    for (int32_t i = 0; i < current.count(); ++i) {
        // Only the function is compared, not its data. If the same function was registered twice
        // with different data and one registration is removed, both old entries still count as
        // registered.
        if (current[i].function == function)
            return true;
    }
    return false;
}

// Passed to _uicmd_command_enum_components with the command as data, so it runs for the components
// of a command before that command executes.
void call_pre_callback_of(db_handle component, void* data)
{
    auto* command = static_cast<void*>(data);
    const int32_t action = _ui_krn_command_action(component, command);
    const db_handle parent = _ui_krn_get_parent(component);
    // When the component sits in a tool bar below a flyout button whose auto copy attribute is
    // nonzero, the tool bar's visible item is set to this component's name. This happens before
    // the pre callback runs.
    if (_ui_krn_get_class_id(parent) == CLASS_TOOL_BAR) {
        const db_handle flyout = _ui_krn_get_parent(parent);
        if (_ui_krn_get_class_id(flyout) == CLASS_FLYOUT_BUTTON && _ui_krn_has_attr(flyout, AUTO_COPY_ATTR) &&
            _ui_attr_retrieve_int(flyout, AUTO_COPY_ATTR) != 0)
            (void)_ui_attr_modify_str(parent, ITEM_VISIBLE_ATTR, _ui_krn_get_name(component));
    }
    (void)_ui_krn_do_pre_callback(component, action);
}

// Counterpart of call_pre_callback_of, run after the command has executed. The action is worked
// out again from the component and the command, as nothing is carried over from the earlier pass.
void call_post_callback_of(db_handle component, void* data)
{
    (void)_ui_krn_do_post_callback(component, _ui_krn_command_action(component, data), 1);
}

// Finds the device a command belongs to by trying the component, then the palette, then the
// context, and at last the list of devices. It may still return DB_HANDLE_ERROR; pushing that on
// the context stack makes the entry inherit its parent device from the one below.
db_handle device_for_command(db_handle component, void* palette, void* context)
{
    if (_ui_loop_live(component))
        return _ui_krn_get_device(component);
    db_handle device = _uicmd_palette_get_device(palette);
    if (device != DB_HANDLE_ERROR)
        return device;
    device = _uicmd_context_get_device(context);
    if (device != DB_HANDLE_ERROR)
        return device;
    db_handle* devices = nullptr;
    const int32_t count = _ui_krn_seam_get_device_list(&devices);
    db_handle found = DB_HANDLE_ERROR;
    // Walks from the end of the list, so the last matching device wins. A match must be managed,
    // mapped, open to user input and in the same context as the palette. A count of zero or less
    // skips the loop.
    for (int32_t i = count - 1; i >= 0 && found == DB_HANDLE_ERROR; --i) {
        const db_handle candidate = devices[i];
        if (_ui_krn_is_managed(candidate) && _ui_loop_int_attr(candidate, MAPPED_ATTR, 0) != 0 &&
            _ui_dlg_can_get_user_input(candidate) == UI_INPUT_ALLOWED &&
            _ui_krn_component_context(candidate) == _uicmd_palette_get_context(palette))
            found = candidate;
    }
    if (devices != nullptr)
        _ui_krn_free(devices);
    return found;
}

} // namespace

// ---- Support shared with the queue -----------------------------------------------------------------

bool _ui_loop_in_popup(db_handle component)
{
    // The attribute holds the handle of another component. Holding the attribute is not enough,
    // since the handle may refer to something already destroyed, so it is also checked for being
    // live.
    return _ui_krn_has_attr(component, POPUP_ANCESTOR_ATTR) &&
           _ui_loop_live(static_cast<db_handle>(_ui_attr_retrieve_int(component, POPUP_ANCESTOR_ATTR)));
}

// Asks the component's class whether the action should move the focus. *failed is set to 1 on an
// error but not cleared on success, so the caller must set it to 0 first.
bool _ui_loop_takes_focus_on_action(db_handle component, int32_t action, int* failed)
{
    int32_t takes = 0;
    // The second slot carries the address of the local variable, through which the class operation
    // gives its answer. The variable must therefore outlive the call below.
    ui_attr_slot arguments[2] = {action, reinterpret_cast<intptr_t>(&takes)};
    if (_ui_krn_class_do_operation(component, UI_OP_TAKE_FOCUS_ON_ACTION, arguments) == -1) {
        if (failed != nullptr)
            *failed = 1;
        // A class that cannot answer is treated as taking the focus, so the caller goes on to its
        // availability check.
        return true;
    }
    return takes != 0;
}

int32_t _ui_loop_int_attr(db_handle component, int32_t attribute, int32_t fallback)
{
    // A retrieve that fails may have touched value, so the failing path returns fallback itself
    // and not value.
    int32_t value = fallback;
    if (!_ui_loop_live(component) || !_ui_krn_has_attr(component, attribute) || _ui_attr_retrieve(component, attribute, &value) == -1)
        return fallback;
    return value;
}

int _ui_loop_set_int_attr(db_handle component, int32_t attribute, int32_t value)
{
    if (!_ui_loop_live(component))
        return -1;
    if (_ui_krn_has_attr(component, attribute))
        return _ui_attr_modify_int(component, attribute, value);
    // The component does not hold the attribute yet, so a new value is added to it. Its storage
    // type comes from the attribute's definition, and an attribute without a known type is refused
    // with -1.
    int32_t type = 0;
    if (_ui_krn_attr_value_class(attribute, &type) == -1)
        return -1;
    return db_add_value(component, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), db_int_data(value), 0) ==
                   DB_HANDLE_ERROR
               ? -1
               : 0;
}

int _ui_loop_beep()
{
    // Playback of a trail stays silent and still reports success.
    if (_ui_krn_trail_is_playing())
        return 0;
    const ui_system_settings_table* row = _ui_system_settings(_ui_get_display_kind());
    return row != nullptr && row->beep != nullptr ? row->beep(0) : 0;
}

// ---- Firing ------------------------------------------------------------------------------------

int _ui_krn_fire_action(db_handle component, int32_t action)
{
    // Mode 0 puts the action in the queue; mode 1, available through _ui_krn_fire_action_flag,
    // processes it before returning.
    return _ui_krn_fire_action_flag(component, action, 0);
}

int _ui_krn_fire_action_flag(db_handle component, int32_t action, int32_t mode)
{
    // In tutorial mode, actions fired from code are dropped with a result of 0, except those of
    // sub components.
    if (_ui_krn_trail_tutorial_mode() && !_ui_krn_is_sub_component(component))
        return 0;
    const unsigned char event[EVENT_SIZE] = {};
    return _ui_krn_callback_regardless(component, action, nullptr, nullptr, event, mode);
}

int _ui_krn_fire_action_event(db_handle component, int32_t action, void* context, void* command, const void* event)
{
    // The event is copied into a local buffer, so a null event reaches _ui_krn_callback_regardless
    // as 24 zero bytes and not as a null pointer.
    unsigned char copy[EVENT_SIZE] = {};
    if (event != nullptr)
        std::memcpy(copy, event, EVENT_SIZE);
    return _ui_krn_callback_regardless(component, action, context, command, copy, 0);
}

// Common end of the firing functions. It first decides whether the action stands for a command; if
// so the command is queued, otherwise the action is queued or, in mode 1, processed at once. A
// result of 0 covers both a fired action and one that was ignored; -1 means the command could not
// be queued.
int _ui_krn_callback_regardless(db_handle component, int32_t action, void* context, void* command,
                                const void* event, int32_t mode)
{
    const int trail_on = _ui_trail_output_enabled(component);
    _ui_krn_clear_macro_for_action(component, action);
    bool forced = false;
    bool failed_value = false;
    alignas(8) unsigned char value[EVENT_SIZE] = {};
    // True when value was filled from the component and must be freed here. A value copied from
    // event still belongs to the caller and is left alone.
    bool component_value = false;
    bool takes_focus = false;
    if (component == DB_HANDLE_ERROR) {
        // Without a component, a given command takes its value from the event bytes, and a missing
        // context is replaced by the current one.
        if (command == nullptr) {
            forced = true;
        } else {
            if (event != nullptr)
                std::memcpy(value, event, EVENT_SIZE);
            if (context == nullptr)
                context = _ui_krn_current_context();
        }
    } else if (!_ui_krn_is_sub_component(component)) {
        // Comes before the focus is moved below, because it has to find the component that held
        // the focus until now and tell it, and its owner, about the action.
        _ui_krn_notify_focus_of_action(component);
        int failed = 0;
        takes_focus = _ui_loop_takes_focus_on_action(component, action, &failed);
        if (failed != 0)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error doing %s for component %s", "_ui_krn_callback_regardless",
                        "ui_take_focus_on_action_Op", _ui_msg_component_path(component));
        // For an ordinary component this replaces whatever command the caller passed: the
        // component's own binding for the action decides, and null means it is a plain action.
        command = _ui_krn_command_for_action(component, action);
        if (command != nullptr) {
            component_value = true;
            if (_uicmd_command_get_component_value(command, component, value) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting command value for comopnent <%s>",
                            "_ui_krn_callback_regardless", _ui_msg_component_path(component));
                // The failure is only noted here. The focus change and the palette check still
                // take place, and the command is then given up before it is queued.
                failed_value = true;
            }
        } else if (takes_focus && !_ui_krn_is_available(component, 0)) {
            // An action that would take the focus is ignored on a component that is not available,
            // and this counts as success. Actions that do not take the focus pass without this
            // check.
            uimsg_info(UIMSG_UI_INTERNAL, "%s - component: ignoring action %d for unavailable component: %s",
                       "_ui_krn_callback_regardless", action, _ui_msg_component_path(component));
            return 0;
        } else if (!takes_focus) {
            forced = true;
        }
        // The focus moves only if the component does not have it already, can take it and is not
        // in a menu.
        if (takes_focus && _ui_krn_loop_get_device_focus(_ui_krn_get_device(component)) != component &&
            _ui_krn_seam_is_focusable(component) && !_ui_krn_seam_in_menu(component))
            (void)_ui_krn_loop_focus_set(component);
        // A command found through the component must run in that component's context, so the
        // caller's context is cleared here and looked up again below.
        if (command == nullptr)
            forced = true;
        else
            context = nullptr;
    }
    if (command != nullptr) {
        // A context that cannot be found is reported, yet the palette search still runs with a
        // null context. The command is given up only if that search finds nothing.
        if (context == nullptr) {
            context = _ui_krn_component_context(component);
            if (context == nullptr)
                uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to find context for command '%s' on component '%s'",
                            "_ui_krn_callback_regardless", _uicmd_command_name(command),
                            _ui_msg_component_path(component));
        }
        // The palette is needed to queue the command, and _ui_krn_process_command later checks
        // that it is still valid, as it may have gone by the time the queue is worked off.
        void* palette = _ui_krn_find_palette(context, command);
        if (palette == nullptr) {
            uimsg_error(UIMSG_USER | UIMSG_FATAL, "%s : No palette found for command '%s' in context '%s'",
                        "Invalid trail file line", _uicmd_command_name(command), _uicmd_context_name(context));
            if (component_value)
                uicmd_value_free(value);
            return -1;
        }
        if (failed_value)
            return -1;
        (void)_ui_krn_push_command(command, palette, context, value, 0, nullptr, component, action, trail_on);
        if (component_value)
            uicmd_value_free(value);
        return 0;
    }
    const int is_set = _ui_krn_action_is_set(component, action);
    const bool private_component = component != DB_HANDLE_ERROR && _ui_krn_is_sub_component(component);
    if (is_set != 1 && !private_component && !forced && !_ui_krn_action_supported(component, action))
        return 0;
    // Decides whether the action goes to the trail. Trail output must be on and the component must
    // allow it for this action. Beyond that, an action that is set qualifies directly; one that is
    // not set qualifies only on an ordinary component that has no command set for it or whose
    // command output is off.
    const bool record =
        trail_on != 0 && _ui_krn_get_trail_output(component, action) == 1 &&
        (is_set == 1 || (!private_component && (!_ui_krn_command_is_set(component, action) ||
                                                !_ui_trail_cmd_output_enabled(component))));
    // Mode 1 bypasses the queue. The trail entry is made before the callbacks run, and the flag
    // handed on is 1 only if that step succeeded.
    if (mode == 1) {
        const bool written = record && process_dialog_action(component, action, 0, 1) == 0;
        (void)_ui_krn_process_act_prepost(component, action, 0, 0, 0, written ? 1 : 0);
        return 0;
    }
    (void)_ui_krn_push_action(component, action, record ? 1 : 0, 0);
    return 0;
}

// ---- Processing --------------------------------------------------------------------------------

int _ui_krn_process_act_prepost(db_handle component, int32_t action, int32_t stamp, int32_t command_hooks,
                                int32_t application, int32_t written)
{
    // 1 lets the callbacks run and 0 holds them back. With command_hooks set, the pre hook may
    // change it and the post hook supplies the final value that is returned.
    int result = 1;
    db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device of component: %s", "_ui_krn_process_act_prepost",
                    _ui_msg_component_path(component));
        return 1;
    }
    // The callbacks are copied before anything runs, so callbacks that add or remove registrations
    // do not disturb the loop. A component without a list gives zero entries, and the hooks still
    // run.
    callback_list collected;
    (void)collected.collect(component, action);
    const int32_t n = collected.count();
    // The context entry and the callback values are set up only when there are callbacks. The same
    // test on n near the end undoes both, so n must not change in between.
    if (n > 0) {
        _ui_krn_push_action_context_full(device, component, nullptr, nullptr, nullptr, action, written);
        (void)_ui_krn_start_callback_values();
    }
    const bool private_component = _ui_krn_is_sub_component(component) != 0;
    int64_t extra = 0;
    bool run_callbacks = true;
    bool hooks = command_hooks != 0;
    if (private_component) {
        (void)_ui_krn_do_pre_callback(component, action);
    } else {
        // Notifiers are for actions with callbacks. Actions from UI_ACTION_USER_FIRST up to
        // UI_ACTION_COMMAND_FIRST also need component flags, and actions from
        // UI_ACTION_COMMAND_FIRST on are left out.
        if (n > 0 && action < UI_ACTION_COMMAND_FIRST &&
            (action < UI_ACTION_USER_FIRST || _ui_krn_has_component_flags(component))) {
            (void)_ui_krn_call_action_notifiers(action);
            (void)_ui_krn_global_invoke_action(UI_GLOBAL_ACTION_UPDATE);
        }
        // The notifiers above may have destroyed the component. In that case neither callbacks nor
        // command hooks run, and the result becomes 0.
        if (!_ui_loop_live(component)) {
            run_callbacks = false;
            hooks = false;
            result = 0;
        } else if (hooks) {
            result = _ui_call_pre_CB_func(component, device, action, stamp, &extra);
        } else {
            (void)_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, component, action, 0, 1);
        }
    }
    // Worked out after the pre hooks, since they too may destroy the component; a dead component
    // counts as not supporting the action.
    const bool supported = _ui_loop_live(component) && _ui_krn_action_supported(component, action);
    if (run_callbacks && n > 0 && supported && !private_component &&
        (application != 0 || _ui_krn_valid_trail_action(_ui_krn_get_class_id(component), action))) {
        _ui_usage_info_log(UI_USAGE_BUSY, 0);
        _ui_usage_info_log(UI_USAGE_ACTION, component);
    }
    for (int32_t i = 0; run_callbacks && i < n; ++i) {
        KrnActionCallbackFn* function = collected[i].function;
        // A result of 0 from the pre hook holds back callbacks of supported actions only;
        // callbacks of an action the class does not support still run. Entries cleared further
        // down are skipped here as well.
        if (function == nullptr || (result == 0 && supported))
            continue;
        char* name = application != 0 && _ui_get_debug_functions()
                         ? _ui_function_name(reinterpret_cast<const void*>(function))
                         : nullptr;
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Entering %d callback %s()\n", action, name);
        (void)function(collected[i].data, collected[i].extra);
        if (name != nullptr) {
            uimsg_info(UIMSG_APPLICATION, "Leaving %d callback %s()\n", action, name);
            freemem(name);
        }
        // A callback may destroy its own component. The rest of the callbacks are then dropped,
        // and the handle is replaced so that the post hooks do not receive a dead one.
        if (!_ui_loop_live(component)) {
            component = DB_HANDLE_ERROR;
            break;
        }
        if (n > 1) {
            // After a callback has run, the ones still to come are checked against the current
            // registrations. With callbacks A, B and C, if A removes C, entry 2 is cleared right
            // after A, so B runs and C is skipped.
            for (int32_t j = i + 1; j < n; ++j) {
                if (collected[j].function != nullptr && !still_registered(component, action, collected[j].function))
                    collected[j].function = nullptr;
            }
        }
    }
    if (!run_callbacks)
        component = DB_HANDLE_ERROR;
    if (private_component && _ui_loop_live(component)) {
        (void)_ui_krn_do_post_callback(component, action, 1);
    } else if (!private_component) {
        // The device is checked apart from the component, because a callback may close the whole
        // dialog. Once the device is gone, the component handle is dropped too.
        if (!_ui_loop_live(device)) {
            device = DB_HANDLE_ERROR;
            component = DB_HANDLE_ERROR;
        }
        if (!_ui_loop_live(component))
            component = DB_HANDLE_ERROR;
        if (hooks) {
            result = _ui_call_post_CB_func(component, device, action, stamp, result, static_cast<int32_t>(extra));
        } else {
            (void)_ui_krn_ghost_hook(UI_GHOST_POST_CALLBACK, component, action, 0, 2);
            if (application != 0)
                (void)_ui_krn_ghost_hook(15, component, action, 0, 2);
        }
    }
    // Undone in reverse order of the setup, after the post hooks, so the hooks still see this
    // action as the current one.
    if (n > 0) {
        (void)_ui_krn_finish_callback_values();
        _ui_krn_pop_action_context();
    }
    if (command_hooks != 0)
        (void)_ui_krn_seam_flush_pending();
    return result;
}

int _ui_krn_process_action(db_handle component, int32_t action)
{
    // The trail setting of the component stands in for the written flag here; nothing is written
    // by this call itself.
    return _ui_krn_process_act_prepost(component, action, 0, 0, 0,
                                       _ui_krn_get_trail_output(component, action) == 1 ? 1 : 0);
}

int _ui_krn_process_action_value(db_handle component, int32_t action, int32_t value)
{
    // Turns the command hooks on and hands value over as the stamp that the pre and post hooks
    // receive.
    return _ui_krn_process_act_prepost(component, action, value, 1, 0, 0);
}

// Runs one command between its pre and post hooks with a context entry on the stack. It returns 0
// when the pre hook refuses the command and 1 otherwise, which includes a palette that is no
// longer valid.
int _ui_krn_process_command(void* command, void* palette, void* context, const void* value, intptr_t user_data,
                            void* discard, int32_t c, int32_t stamp, db_handle component, int32_t trail_flag)
{
    const int32_t priority = _uicmd_command_get_priority(command);
    if (!_uicmd_palette_is_valid(palette)) {
        uimsg_error(UIMSG_APPLICATION, "%s: Cannot execute command, palette is invalid", "_ui_krn_process_command");
        return 1;
    }
    // The hook gets a copy of the value, while the execution below uses the caller's value. A null
    // value leaves the copy zeroed.
    ui_command_value copy = {};
    if (value != nullptr)
        (void)_uicmd_value_copy(value, &copy);
    int64_t token = 0;
    // Asked before anything is pushed, so a refusal needs no cleanup of the context stack. The
    // token it fills in is handed to _ui_post_command_func.
    if (_ui_pre_command_func(command, palette, context, copy, user_data, discard, priority, c, stamp, trail_flag,
                             component, &token) == 0)
        return 0;
    db_handle device = device_for_command(component, palette, context);
    // From here on the command is the current entry until the matching pop below, so code run by
    // the command can ask for its device, component and palette.
    _ui_krn_push_action_context_full(device, component, command, palette, context, 0, trail_flag);
    (void)_ui_krn_start_callback_values();
    _ui_usage_info_log(UI_USAGE_BUSY, 0);
    _ui_usage_info_log(UI_USAGE_COMMAND, reinterpret_cast<intptr_t>(command));
    (void)_ui_krn_call_action_notifiers(0);
    (void)_ui_krn_global_invoke_action(UI_GLOBAL_ACTION_UPDATE);
    (void)_uicmd_command_enum_components(command, palette, call_pre_callback_of, command);
    // A group and a single command take the same arguments but go through different functions.
    if (_uicmd_command_is_group(command))
        (void)_uicmd_cmd_group_execute(command, palette, context, value, user_data);
    else
        (void)_uicmd_cmd_execute(command, palette, context, value, user_data);
    // The command may have destroyed its own dialog, so both handles are checked again before the
    // post hook gets them.
    if (!_ui_loop_live(device))
        device = DB_HANDLE_ERROR;
    if (!_ui_loop_live(component))
        component = DB_HANDLE_ERROR;
    (void)_ui_post_command_func(priority, stamp, component, device, token);
    (void)_uicmd_command_enum_components(command, palette, call_post_callback_of, command);
    (void)_ui_krn_finish_callback_values();
    // Popped after the post callbacks, so these still find the command on the stack. Pending work
    // is flushed after the pop, outside the command's entry.
    _ui_krn_pop_action_context();
    uicmd_value_free(&copy);
    (void)_ui_krn_seam_flush_pending();
    return 1;
}

// ---- The action context stack -------------------------------------------------------------------

void _ui_krn_push_action_context_full(db_handle device, db_handle component, void* command, void* palette,
                                      void* context, int32_t action, int32_t written)
{
    // Zeroing leaves both name pointers null, which tells _ui_krn_current_action_names that they
    // still have to be made.
    context_entry entry = {};
    entry.device = device;
    entry.component = component;
    entry.command = command;
    entry.palette = palette;
    entry.context = context;
    entry.action = action;
    entry.written = written;
    // Read before the append, since the append adds a new top and may move the array.
    const context_entry* below = top();
    // An entry without a device takes the parent device of the one below. If a dialog's action
    // runs a command with no device of its own, dialogs made by the command are still parented to
    // that first dialog. On an empty stack the value stays DB_HANDLE_ERROR.
    entry.parent_device = device != DB_HANDLE_ERROR || below == nullptr ? device : below->parent_device;
    xar_alloc_or_append(&s_stack, 1, sizeof(context_entry), 4, &entry);
}

void _ui_krn_push_action_context(db_handle device, db_handle component, void* command, void* palette, void* context)
{
    _ui_krn_push_action_context_full(device, component, command, palette, context, 0, 0);
}

void _ui_krn_push_action_context_value(db_handle device, db_handle component, int32_t action)
{
    _ui_krn_push_action_context_full(device, component, nullptr, nullptr, nullptr, action, 0);
}

void _ui_krn_pop_action_context()
{
    context_entry* entry = top();
    if (entry == nullptr)
        return;
    // The names belong to the entry and must be freed before it is cut off the array, as nothing
    // else refers to them.
    freemem(entry->device_name);
    freemem(entry->component_name);
    xar_shrink(&s_stack, 1);
    // The entry that comes back on top may hold a parent device destroyed in the meantime. Setting
    // it to its own value again leaves a live one unchanged and replaces a dead one with a
    // fallback.
    if (const context_entry* next = top())
        (void)_ui_krn_set_action_context_component(next->parent_device);
}

int _ui_krn_current_action_entry(db_handle* device, db_handle* component, void** command, void** palette,
                                 void** context, int32_t* action)
{
    // Each output may be null if it is not wanted. On an empty stack the outputs are still filled,
    // with null, 0 or DB_HANDLE_ERROR, and -1 is returned.
    const context_entry* entry = top();
    if (device != nullptr)
        *device = entry != nullptr ? entry->device : DB_HANDLE_ERROR;
    if (component != nullptr)
        *component = entry != nullptr ? entry->component : DB_HANDLE_ERROR;
    if (command != nullptr)
        *command = entry != nullptr ? entry->command : nullptr;
    if (palette != nullptr)
        *palette = entry != nullptr ? entry->palette : nullptr;
    if (context != nullptr)
        *context = entry != nullptr ? entry->context : nullptr;
    if (action != nullptr)
        *action = entry != nullptr ? entry->action : 0;
    return entry != nullptr ? 0 : -1;
}

int _ui_krn_current_action_names(const char** device, const char** component)
{
    // The strings returned belong to the stack entry and last until it is popped, so callers must
    // neither free nor keep them. On failure the outputs are not touched.
    context_entry* entry = top();
    if (entry == nullptr || entry->device == DB_HANDLE_ERROR || entry->component == DB_HANDLE_ERROR)
        return -1;
    // Copied on the first request and reused later, so a name changed while the action runs does
    // not show here.
    if (entry->device_name == nullptr)
        entry->device_name = cstr_dup(_ui_krn_get_name(entry->device));
    if (entry->component_name == nullptr)
        entry->component_name = cstr_dup(_ui_krn_get_name(entry->component));
    if (device != nullptr)
        *device = entry->device_name;
    if (component != nullptr)
        *component = entry->component_name;
    return 0;
}

// Returns the written flag of the current entry, not the number of its action; -1 means that
// nothing is being processed.
int32_t _ui_krn_current_action_type()
{
    const context_entry* entry = top();
    return entry != nullptr ? entry->written : -1;
}

// Returns the device under which new dialogs are parented, which may differ from the device and
// the component of the entry itself.
db_handle _ui_krn_current_action_component()
{
    const context_entry* entry = top();
    return entry != nullptr ? entry->parent_device : DB_HANDLE_ERROR;
}

int _ui_krn_set_action_context_component(db_handle device)
{
    context_entry* entry = top();
    if (entry == nullptr)
        return -1;
    // A live device is taken as given. Otherwise the entry falls back to its own device, and an
    // entry without one takes the parent device of the entry below, as a push does.
    if (_ui_loop_live(device)) {
        entry->parent_device = device;
    } else if (entry->device != DB_HANDLE_ERROR) {
        entry->parent_device = entry->device;
    } else {
        const int32_t count = xar_count(&s_stack);
        entry->parent_device = count > 1 ? s_stack[count - 2].parent_device : DB_HANDLE_ERROR;
    }
    return 0;
}

int32_t _ui_krn_action_context_depth()
{
    return xar_count(&s_stack);
}

int _ui_krn_trail_current_action_now(db_handle component)
{
    // Lets a running callback write its action to the trail now. It is refused with -1 if the
    // current entry is for another component, for a command or for a sub component, if the action
    // is not valid for the class, or if it has already been written.
    context_entry* entry = top();
    if (entry == nullptr || entry->component != component || entry->action == 0 || entry->command != nullptr ||
        _ui_krn_is_sub_component(component) ||
        !_ui_krn_valid_trail_action(_ui_krn_get_class_id(component), entry->action) || entry->written != 0)
        return -1;
    // Marked before the two calls that follow, so a nested request for the same entry is refused
    // and the action is not written twice. The mark stays even if the write fails.
    entry->written = 1;
    _ui_krn_notify_focus_of_action(DB_HANDLE_ERROR);
    return _ui_krn_trail_write_action(component, entry->action) == -1 ? -1 : 0;
}

void* _ui_krn_current_context()
{
    if (UiCurrentContextFn* function = _ui_krn_get_current_context_function())
        return function();
    return uicmd_get_default_context();
}

// ---- Other entries ------------------------------------------------------------------------------

void _ui_krn_notify_focus_of_action(db_handle component)
{
    // During playback the focus is taken from the device of the component that fired, since the
    // recorded action need not be in the dialog that holds the focus at that moment. Otherwise the
    // focus component of the whole interface is used.
    db_handle focus = DB_HANDLE_ERROR;
    if (_ui_krn_trail_is_playing() && component != DB_HANDLE_ERROR && component != _ui_krn_get_desktop())
        focus = _ui_krn_loop_get_device_focus(_ui_krn_get_device(component));
    else
        focus = _ui_get_focus_component();
    // Nothing is announced when there is no live focus, or when the action comes from the focused
    // component itself or, as tested next, from one with the same owner: the focus is not being
    // left then.
    if (!_ui_loop_live(focus) || focus == component)
        return;
    const db_handle owner = _ui_krn_get_owner(focus);
    if (component != DB_HANDLE_ERROR && owner == _ui_krn_get_owner(component))
        return;
    (void)_ui_krn_action_notify(focus);
    // Checked after the first notification, which may have destroyed the owner. The test against
    // focus avoids telling the same component twice.
    if (_ui_loop_live(owner) && owner != focus)
        (void)_ui_krn_action_notify(owner);
}

void* _ui_krn_component_context(db_handle component)
{
    // Without a registered finder the result is null, even if the component names a palette.
    UiComponentContextFn* finder = _ui_krn_get_component_context_finder();
    if (finder == nullptr || !_ui_loop_live(component))
        return nullptr;
    // The search goes from the most specific source to the least: the palette named on the
    // component, then the finder with the device's name, then the palette named on the device. An
    // empty or unknown palette name moves on to the next source.
    if (_ui_krn_has_attr(component, PALETTE_ID_ATTR)) {
        const char* palette_name = static_cast<const char*>(_ui_attr_retrieve_ptr(component, PALETTE_ID_ATTR));
        if (palette_name != nullptr && palette_name[0] != '\0') {
            if (void* palette = _uicmd_palette_find(palette_name))
                return _uicmd_palette_get_context(palette);
        }
    }
    const db_handle device = _ui_krn_get_device(component);
    if (void* found = finder(_ui_krn_get_name(device)))
        return found;
    if (_ui_krn_has_attr(device, PALETTE_ID_ATTR)) {
        const char* palette_name = static_cast<const char*>(_ui_attr_retrieve_ptr(device, PALETTE_ID_ATTR));
        if (palette_name != nullptr && palette_name[0] != '\0') {
            if (void* palette = _uicmd_palette_find(palette_name))
                return _uicmd_palette_get_context(palette);
        }
    }
    return nullptr;
}

void* _ui_krn_find_palette(void* context, void* command)
{
    using FindPaletteFn = void*(void* context, void* command);
    // Kept between calls. The first call settles on the bound function or the default, and later
    // calls do not look again, so a function bound afterwards is not picked up.
    static FindPaletteFn* s_find = nullptr;
    if (s_find == nullptr)
        s_find = _ui_loop_bound<FindPaletteFn>("_dui_find_palette");
    if (s_find == nullptr)
        s_find = _uicmd_find_palette_default;
    return s_find(context, command);
}

int _ui_krn_process_CR(db_handle component)
{
    // The class is taken from the owner, because the component that received Enter may be a part
    // inside a larger one.
    const db_handle owner = _ui_krn_get_owner(component);
    const int32_t class_id = _ui_krn_get_class_id(owner);
    if (class_id == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting type of component: %s", "_ui_krn_process_CR",
                    _ui_msg_component_path(component));
        return -1;
    }
    int32_t editable = 0;
    // These classes use Enter themselves, so the default button is left alone. A text area does so
    // only while it is editable; one that is read-only, or whose setting cannot be read, lets
    // Enter go to the default button.
    const bool responds = (class_id == CLASS_TEXT_AREA && read_int(owner, EDITABLE_ATTR, &editable) && editable != 0) ||
                          class_id == CLASS_BROWSER_WINDOW || class_id == CLASS_INPUT_PANEL ||
                          class_id == CLASS_LIST || class_id == CLASS_OPTION_MENU || class_id == CLASS_TREE;
    if (responds) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Component <%s> responds to <CR> - Not pressing DefaultButton",
                   "_ui_krn_process_CR", _ui_msg_component_path(owner));
        return 0;
    }
    // Enter that comes while keyboard macro input is active does not press the button.
    if (_ui_keyboard_macro_input() != 0)
        return 0;
    return _ui_krn_press_default_button(owner);
}

int _ui_krn_process_button2(db_handle component)
{
    if (_ui_krn_get_button2_default() == 0 || !_ui_loop_live(component))
        return 0;
    const db_handle owner = _ui_krn_get_owner(component);
    const int32_t class_id = _ui_krn_get_class_id(owner);
    int32_t value = 0;
    bool press = true;
    // Decides whether the middle button may stand for the default button or is used by the
    // component itself. Buttons leave press at true.
    switch (class_id) {
    case CLASS_CASCADE_BUTTON:
    case CLASS_PUSH_BUTTON:
        break;
    case CLASS_INPUT_PANEL:
    case CLASS_OPTION_MENU:
    case CLASS_TEXT_AREA:
        // These components keep the middle button while they can take input. The default button is
        // pressed if they are insensitive or not editable; a setting that is missing or unreadable
        // does not count as 0.
        press = (read_int(owner, SENSITIVE_ATTR, &value) && value == 0) ||
                (read_int(owner, EDITABLE_ATTR, &value) && value == 0);
        break;
    case CLASS_SPIN_BOX:
        press = read_int(owner, SENSITIVE_ATTR, &value) && value == 0;
        break;
    default:
        // Other classes can opt out by holding this attribute with the value 0. Without the
        // attribute the default button is pressed.
        if (read_int(owner, DEFAULT_BUTTON_ACTION_ATTR, &value) && value == 0)
            return 0;
        break;
    }
    if (!press) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Component <%s> responds to MB2 - Not pressing DefaultBtn",
                   "_ui_krn_process_button2", _ui_msg_component_path(owner));
        return 0;
    }
    // A failed press is made audible to the user, and the -1 is still passed on to the caller.
    const int result = _ui_krn_press_default_button(owner);
    if (result == -1)
        (void)_ui_loop_beep();
    return result;
}
