// Where input goes: the default button a press goes to and its press,
// the allow-event slot, mouse-wheel delivery, the first press on an
// inactive dialog, keyboard input and the popup-help settings.
#include "ui/kernel/krn_focus.h"

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"

namespace {

// Decides which component gets a default-button press, a wheel turn, a first press or keyboard
// input by reading database attributes and class slots; nothing is kept here between calls. A
// wheel event passes the key-code check, then wheel_target picks a component with takes_wheel, and
// that component's mousewheel slot gives the result. Finding the default button and pressing it
// are separate paths: the press runs an action on the device and does not call the finder itself.
// The keyboard and help queries answer with a fixed value when an attribute is not held.
constexpr int32_t HELP_TIMER = 26;
constexpr int32_t HELP_RESET = 27;
constexpr int32_t HELP_TYPE = 28;
constexpr int32_t KEYBOARD_INPUT = 201;
constexpr int32_t DEFAULT_BUTTON = 234;
constexpr int32_t ALLOW_MOUSE_WHEEL = 428;
constexpr int32_t SYSTEM_FUNCTION = 524;
constexpr int32_t SYSTEM_FUNCTION_IGNORED = 0x60;

// A component that does not hold the attribute counts as sensitive. Held at 0 it is insensitive,
// except for a cascade button whose KRN_ATTR_CASCADE_SENSITIVE is exactly 1 and whose
// KRN_ATTR_ALLOW_ACTIVATE is not 0.
bool is_sensitive(db_handle component)
{
    if (!krn_holds(component, KRN_ATTR_SENSITIVE) || _ui_attr_retrieve_int(component, KRN_ATTR_SENSITIVE) != 0)
        return true;
    return krn_get_class_id(component) == KRN_CLASS_CASCADE_BUTTON &&
           krn_int_or(component, KRN_ATTR_CASCADE_SENSITIVE, 0) == 1 && krn_int_or(component, KRN_ATTR_ALLOW_ACTIVATE, 0) != 0;
}

// A wheel target: allows the wheel, is sensitive and its dialog takes input.
bool takes_wheel(db_handle component, bool exactly_one)
{
    const int32_t allows = krn_int_or(component, ALLOW_MOUSE_WHEEL, 0);
    // With allows at 2 the strict test fails and the loose one passes, so such a component can
    // take the wheel as the focus or its owner, but not when wheel_target reaches it on the docked
    // chain.
    return (exactly_one ? allows == 1 : allows != 0) && is_sensitive(component) &&
           _ui_dialog_accepts_input(component) != 0;
}

// Tries the component and then its docked parents with the strict test. Only when that walk finds
// nothing do the focus component and, last, its owner get the loose test.
db_handle wheel_target(db_handle component)
{
    for (db_handle at = component; krn_live(at);) {
        if (takes_wheel(at, true))
            return at;
        const db_handle docked = _ui_krn_get_docked_parent(at);
        // A component that is its own docked parent ends the chain; without this test the loop
        // would stay on it.
        if (docked == at)
            break;
        at = docked;
    }
    const db_handle focus = _ui_get_focus_component();
    if (!krn_live(focus))
        return DB_HANDLE_ERROR;
    if (takes_wheel(focus, false))
        return focus;
    const db_handle owner = krn_get_owner(focus);
    return krn_live(owner) && takes_wheel(owner, false) ? owner : DB_HANDLE_ERROR;
}

bool keyboard_class(int32_t class_id)
{
    return class_id == KRN_CLASS_DRAWING_AREA || class_id == KRN_CLASS_NAKED_WINDOW ||
           class_id == KRN_CLASS_MZR_WINDOW;
}

} // namespace

// ---- Default button -----------------------------------------------------------------------------

db_handle _ui_krn_find_default_button(db_handle component)
{
    const char* caller = "_ui_krn_find_default_button";
    const db_handle dialog = _ui_call_default_button_dialog(component);
    if (!krn_live(dialog))
        return DB_HANDLE_ERROR;
    // The device is only tested here; the button itself is looked up from the dialog.
    if (!krn_live(krn_get_device(component))) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get device of component <%s>", caller,
                    _ui_msg_component_path(component));
        return DB_HANDLE_ERROR;
    }
    if (!krn_holds(dialog, DEFAULT_BUTTON)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get default button for dialog <%s>", caller,
                    _ui_msg_component_path(dialog));
        return DB_HANDLE_ERROR;
    }
    const char* name = krn_text_or_null(dialog, DEFAULT_BUTTON);
    // A dialog that names no default button is a normal case and gets no report, unlike a name
    // that matches no component below.
    if (name == nullptr || name[0] == '\0')
        return DB_HANDLE_ERROR;
    const db_handle button = krn_find_in_device_hash(dialog, name);
    if (!krn_live(button)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to find component for button <%s> in dialog <%s>", caller, name,
                    _ui_msg_component_path(dialog));
        return DB_HANDLE_ERROR;
    }
    // An inactive or insensitive button cancels the press with an information message, not an
    // error. A button that does not hold the sensitivity attribute counts as sensitive.
    if (_ui_krn_is_active(button) == 0 || krn_int_or(button, KRN_ATTR_SENSITIVE, 1) == 0) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - ignoring default button press in dialog <%s>", caller,
                   _ui_msg_component_path(dialog));
        return DB_HANDLE_ERROR;
    }
    return button;
}

int krn_press_default_button(db_handle component)
{
    (void)_ui_krn_dismiss_active_menus(component);
    const db_handle device = krn_get_device(component);
    // The mode picks between firing and processing the action. Either way a result of -1, or a
    // device that is not live, is reported as a failed press; other results become 1.
    const int result = _ui_default_button_mode() != 0
                           ? _ui_krn_loop_fire_action(device, UI_ACTION_DEFAULT_BUTTON)
                           : _ui_krn_loop_process_action(device, UI_ACTION_DEFAULT_BUTTON);
    if (!krn_live(device) || result == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to press default button over component <%s>",
                    "_ui_krn_press_default_button", _ui_msg_component_path(component));
        return -1;
    }
    return 1;
}

// ---- Input delivery -------------------------------------------------------------------------------

int _ui_krn_allow_event(db_handle component, void* event)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_allow_event", component);
    if (methods == nullptr || methods->allow_event == nullptr)
        return 0;
    return methods->allow_event(component, event);
}

int _ui_krn_mousewheel(db_handle component, int32_t x, int32_t y, int32_t key_code, int32_t count, db_handle* target)
{
    *target = DB_HANDLE_ERROR;
    // The key number is in bits 16-23: 0x00060000 gives 6 and goes on, while 0x04000000 holds only
    // a modifier, gives 0 and is dropped with the target still DB_HANDLE_ERROR.
    if (((static_cast<uint32_t>(key_code) >> 16) & 0xFF) == 0 || count <= 0)
        return 0;
    const db_handle chosen = wheel_target(component);
    if (chosen == DB_HANDLE_ERROR)
        return 0;
    *target = chosen;
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_mousewheel", chosen);
    if (methods == nullptr)
        return 0;
    // A target without the slot still counts as having taken the wheel, so the result is 1 and
    // target stays set.
    if (methods->mousewheel == nullptr)
        return 1;
    return methods->mousewheel(chosen, x, y, key_code, count);
}

// ---- Small tests ------------------------------------------------------------------------------------

int _ui_krn_accept_first_mouse(db_handle component, int* activate)
{
    *activate = 1;
    // Without a system function, or when insensitive, the first press is accepted only on a
    // component that is its own device.
    if (!krn_holds(component, SYSTEM_FUNCTION) || krn_int_or(component, KRN_ATTR_SENSITIVE, 1) == 0)
        return krn_get_device(component) == component ? 1 : 0;
    // The bits of 0x60 are cleared before the comparisons: 0x61 becomes 1 and is accepted with
    // activate left at 1, 0x64 becomes 4 and is accepted with activate 0, and 0x68 becomes 8 and
    // is refused.
    const int32_t function = _ui_attr_retrieve_int(component, SYSTEM_FUNCTION) & ~SYSTEM_FUNCTION_IGNORED;
    if (function < 1 || function > 12 || function == 8)
        return 0;
    if (function == 4 || function == 5 || function == 9 || function == 10)
        *activate = 0;
    return 1;
}

int _ui_krn_accepts_keyboard_input(db_handle component)
{
    // Inside a popup, a component outside the three keyboard classes accepts input whatever its
    // own attribute says. The three classes, and components outside popups, follow the attribute,
    // which counts as 1 when not held.
    if (!keyboard_class(krn_get_class_id(component)) && _ui_krn_in_popup(component) != 0)
        return 1;
    return krn_int_or(component, KEYBOARD_INPUT, 1);
}

int32_t _ui_krn_help_timer(db_handle component)
{
    return krn_int_or(krn_get_device(component), HELP_TIMER, -1);
}

int32_t _ui_krn_help_reset(db_handle component)
{
    return krn_int_or(krn_get_device(component), HELP_RESET, -1);
}

int32_t _ui_krn_help_type(db_handle component)
{
    // The component's own value wins over the device's, whereas the timer and reset settings are
    // read from the device alone.
    if (krn_holds(component, HELP_TYPE))
        return _ui_attr_retrieve_int(component, HELP_TYPE);
    return krn_int_or(krn_get_device(component), HELP_TYPE, -1);
}
