// Keyboard focus: the last focus target and each device's Focus, the scope
// Tab moves in, which components may take the focus, the focus order over
// the scope's pre-order walk, arrow movement through the containers, the
// revert rules with their deferred flush, and the first StdButton.
#include "ui/kernel/krn_focus.h"

#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"

namespace {

constexpr int32_t FOCUS = 29;
constexpr int32_t ITEM_VISIBLE = 33;
constexpr int32_t DECORATED = 34;
constexpr int32_t WIDTH = 70;
constexpr int32_t HEIGHT = 71;
constexpr int32_t SELECTABLE_NAMES = 73;
constexpr int32_t FOCUS_FOLLOWS_POINTER = 129;
constexpr int32_t INSTANCE_POS = 334;
constexpr int32_t CHILD_MENU_ID = 432;

db_handle s_last_focus = DB_HANDLE_ERROR;
// Each of these two holds a single pending request, not a queue: a second one made before the
// flush replaces the first.
db_handle s_scheduled_focus = DB_HANDLE_ERROR;
db_handle s_scheduled_dialog = DB_HANDLE_ERROR;

bool invisible(db_handle key)
{
    // The default of 1 makes a component without the attribute count as visible.
    return krn_int_or(key, KRN_ATTR_VISIBLE, 1) == 0;
}

// ---- Focusability ---------------------------------------------------------------------------

bool class_takes_focus(db_handle component, int32_t class_id)
{
    switch (class_id) {
    case KRN_CLASS_BROWSER_WINDOW:
    case KRN_CLASS_CASCADE_BUTTON:
    case KRN_CLASS_CHECK_BUTTON:
    case KRN_CLASS_DRAWING_AREA:
    case KRN_CLASS_HTML_WINDOW:
    case KRN_CLASS_INPUT_PANEL:
    case KRN_CLASS_LIST:
    case KRN_CLASS_NAKED_WINDOW:
    case KRN_CLASS_OPTION_MENU:
    case KRN_CLASS_MZR_WINDOW:
    case KRN_CLASS_PUSH_BUTTON:
    case KRN_CLASS_RADIO_GROUP:
    case KRN_CLASS_SCROLL_BAR:
    case KRN_CLASS_SLIDER:
    case KRN_CLASS_SPIN_BOX:
    case KRN_CLASS_STD_BUTTON:
    case KRN_CLASS_TABLE:
    case KRN_CLASS_TEXT_AREA:
    case KRN_CLASS_DOCK:
    case KRN_CLASS_TREE:
        return true;
    case KRN_CLASS_TAB:
        // A tab needs its decoration and at least two names. Exactly one selectable name rules it
        // out, while a count of zero does not: three names with none listed as selectable pass,
        // three with one listed fail.
        return krn_int_or(component, DECORATED, 0) != 0 && krn_array_count(component, KRN_ATTR_NAMES) >= 2 &&
               krn_array_count(component, SELECTABLE_NAMES) != 1;
    default:
        return false;
    }
}

bool sensitive_enough(db_handle component, int32_t class_id)
{
    // A component that does not hold the attribute counts as sensitive. For a cascade button this
    // also skips the activation and menu tests below.
    if (!krn_holds(component, KRN_ATTR_SENSITIVE))
        return true;
    const bool sensitive = _ui_attr_retrieve_int(component, KRN_ATTR_SENSITIVE) != 0;
    if (class_id != KRN_CLASS_CASCADE_BUTTON)
        return sensitive;
    const bool activates = krn_int_or(component, KRN_ATTR_ALLOW_ACTIVATE, 0) != 0;
    const bool has_menu = krn_live(krn_handle_or_error(component, CHILD_MENU_ID));
    // A sensitive cascade button still needs something to do with the focus, either an activation
    // or a live child menu.
    if (sensitive)
        return activates || has_menu;
    // An insensitive cascade button can take the focus only if it has both activation and a live
    // menu, and its cascade sensitivity is exactly 1.
    return activates && has_menu && krn_int_or(component, KRN_ATTR_CASCADE_SENSITIVE, 0) == 1;
}

bool drawing_area_like(int32_t class_id)
{
    return class_id == KRN_CLASS_DRAWING_AREA || class_id == KRN_CLASS_NAKED_WINDOW || class_id == KRN_CLASS_MZR_WINDOW;
}

// The child lies inside the ancestor's area on one axis.
bool placed_within(db_handle child, db_handle ancestor, int32_t position, int32_t extent)
{
    const int32_t at = krn_int_or(child, position, UI_UNPLACED);
    const int32_t room = krn_int_or(ancestor, extent, 0);
    const int32_t size = krn_int_or(child, extent, 0);
    // Any overlap with the ancestor's span is enough; full containment is not required. With room
    // 100 and size 20, position -10 passes because 10 is above 0, whereas -20 and 100 both fail.
    // An unplaced child or a zero extent on either side fails too.
    return at != UI_UNPLACED && room > 0 && at < room && size > 0 && at + size > 0;
}

// The answer of one ancestor: 1 focusable, 0 not, -1 go on up.
int ancestor_answer(db_handle ancestor, db_handle child)
{
    const int32_t class_id = krn_get_class_id(ancestor);
    // The child is the link just below this ancestor on the way up, which need not be the
    // component whose focusability was asked for. Dialogs, the desktop and an id of -1 settle the
    // question at once; a plain visible container passes it on upwards.
    switch (class_id) {
    case -1:
    case KRN_CLASS_DESKTOP:
        return 0;
    case KRN_CLASS_DIALOG:
        return 1;
    case KRN_CLASS_MENU_PANE:
        // A menu pane decides only for a child whose popup ancestor it is; otherwise the climb
        // goes on past it.
        if (_ui_krn_get_popup_ancestor(child) != ancestor)
            return -1;
        return (krn_int_or(ancestor, KRN_ATTR_GALLERY_EVENT_HANDLING, 0) != 0 || krn_get_class_id(child) == KRN_CLASS_LAYOUT) &&
                       _ui_krn_is_managed(ancestor) != 0
                   ? 1
                   : 0;
    case KRN_CLASS_SCROLLED_LAYOUT:
        // A negative instance position blocks the whole branch below this child. A child without
        // the attribute reads as 0 and is let through.
        return invisible(ancestor) || krn_int_or(child, INSTANCE_POS, 0) < 0 ? 0 : -1;
    case KRN_CLASS_TOOL_BAR: {
        if (invisible(ancestor))
            return 0;
        const char* shown = krn_text_or_null(ancestor, ITEM_VISIBLE);
        // When the tool bar names a shown item, only the branch through that item stays focusable.
        // The name counts only if it resolves to a live direct child of this tool bar, so a stale
        // or foreign name blocks nothing.
        if (shown != nullptr && shown[0] != '\0') {
            const db_handle item = krn_find_in_device_hash(krn_get_device(ancestor), shown);
            if (krn_live(item) && krn_get_db_parent(item) == ancestor && item != child)
                return 0;
        }
        return -1;
    }
    default:
        // The overlap test applies only inside a popup, and both axes must pass. Outside one,
        // visibility alone decides for these containers.
        if (drawing_area_like(class_id) && _ui_krn_in_popup(child) != 0 &&
            !(placed_within(child, ancestor, KRN_ATTR_POSITION_X, WIDTH) && placed_within(child, ancestor, KRN_ATTR_POSITION_Y, HEIGHT)))
            return 0;
        return invisible(ancestor) ? 0 : -1;
    }
}

// ---- Focus order ---------------------------------------------------------------------------

using Order = KrnWalkOrder;

bool focusable_on_device(db_handle key, db_handle origin_device)
{
    return krn_get_device(key) == origin_device && _ui_krn_is_focusable(key) != 0;
}

db_handle focus_walk(db_handle component, Order order)
{
    const db_handle device = krn_get_device(component);
    if (!krn_live(component) || !krn_live(device))
        return DB_HANDLE_ERROR;
    // Nothing comes before the device when the walk starts at the top, so a step back from it
    // wraps round to the last candidate.
    if (component == device && order == Order::Previous)
        order = Order::Last;
    const db_handle root = _ui_krn_get_tab_root(component);
    if (!krn_live(root))
        return DB_HANDLE_ERROR;
    return krn_ordered_walk(root, component, order, focusable_on_device);
}

// The revert target: the RevertFocus component of the RevertDialogFocus
// dialog, else of the component's own device.
db_handle revert_target(db_handle component)
{
    const db_handle dialog = _ui_krn_get_revert_focus_dialog(component);
    db_handle target = krn_live(dialog) ? _ui_krn_get_revert_focus_comp(dialog) : DB_HANDLE_ERROR;
    if (!krn_live(target))
        target = _ui_krn_get_revert_focus_comp(component);
    // Folds every dead handle into DB_HANDLE_ERROR, so that ordered_focus can test for a target
    // with one comparison.
    return krn_live(target) ? target : DB_HANDLE_ERROR;
}

// With the revert switch set, the revert target comes first; without one
// the walk runs from the revert dialog when one is named.
db_handle ordered_focus(db_handle component, Order order)
{
    // Last bypasses the revert rules altogether and walks from the component that was passed in.
    if (_ui_krn_revert_focus_off() == 0 && order != Order::Last) {
        const db_handle target = revert_target(component);
        if (target != DB_HANDLE_ERROR)
            return target;
        const db_handle dialog = _ui_krn_get_revert_focus_dialog(component);
        // Starting from the dialog also moves the scope, since focus_walk derives the tab root
        // from the component it is given.
        if (krn_live(dialog))
            component = dialog;
    }
    return focus_walk(component, order);
}

void dialog_rule(db_handle component)
{
    const db_handle dialog = _ui_krn_get_revert_focus_dialog(component);
    // Only records the dialog; the activation waits for _ui_krn_revert_focus_flush. A dialog that
    // can already get user input is left out.
    if (krn_live(dialog) && _ui_dlg_can_get_user_input(dialog) == 0)
        s_scheduled_dialog = dialog;
}

// Answers 0 on a match and 1 otherwise. The data pointer must refer to a db_handle, as it is
// written through without a check.
int std_button_visitor(db_handle key, void* data)
{
    if (krn_get_class_id(key) != KRN_CLASS_STD_BUTTON)
        return 1;
    *static_cast<db_handle*>(data) = key;
    return 0;
}

// The slot wrapper shape: -1 without instance methods, a slot or a dialog
// that takes input.
ui_krn_inst_methods* input_methods(const char* caller, db_handle component)
{
    ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, component);
    if (methods == nullptr || _ui_dialog_accepts_input(component) == 0)
        return nullptr;
    return methods;
}

} // namespace

// ---- Focus ------------------------------------------------------------------------------------

int _ui_krn_set_focus(db_handle component)
{
    // Recorded before anything can fail, so _ui_krn_last_focus names this component even when the
    // call returns -1. Passing DB_HANDLE_ERROR clears the record and counts as success.
    s_last_focus = component;
    if (component == DB_HANDLE_ERROR)
        return 0;
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_set_focus", component);
    if (methods == nullptr)
        return -1;
    // A component without this method is not an error: the call succeeds and only the record above
    // changes.
    if (methods->set_focus == nullptr)
        return 0;
    if (methods->set_focus(component) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set focus onto component: %s", "_ui_krn_set_focus",
                    _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

db_handle _ui_krn_last_focus()
{
    return s_last_focus;
}

db_handle _ui_krn_get_device_focus(db_handle component)
{
    const db_handle device = krn_get_device(component);
    if (!krn_live(device))
        return DB_HANDLE_ERROR;
    const char* name = krn_text_or_null(device, FOCUS);
    // The device stores its focus as a name, and an empty name means that no component has it. The
    // handle is looked up afresh on each call.
    if (name == nullptr || name[0] == '\0')
        return DB_HANDLE_ERROR;
    return krn_find_in_device_hash(device, name);
}

int _ui_krn_set_device_focus(db_handle component)
{
    const db_handle device = krn_get_device(component);
    const char* name = krn_get_name(component);
    if (name == nullptr || !krn_live(device))
        return -1;
    return _ui_attr_modify_str(device, FOCUS, name) == 0 ? 0 : -1;
}

int _ui_krn_focus_follows_pointer(db_handle component)
{
    return krn_int_or(component, FOCUS_FOLLOWS_POINTER, 0);
}

// Finds the top of the scope that Tab stays in: the popup around the component, else the device.
// The climb differs for virtual devices, whose parent chain can lead out to a component on another
// device.
db_handle _ui_krn_get_tab_root(db_handle component)
{
    const db_handle device = krn_get_device(component);
    if (!krn_live(device))
        return device;
    const auto ends_at = [device](db_handle at) {
        return _ui_krn_in_popup(at) != 0 ? _ui_krn_get_popup_ancestor(at) : device;
    };
    if (_ui_krn_is_virtual(device) == 0) {
        // On a real device the climb ends at the device or at the first component in a popup. A
        // chain that breaks off, or a component that is its own parent, falls back to the device.
        for (db_handle at = component; krn_live(at);) {
            if (at == device || _ui_krn_in_popup(at) != 0)
                return ends_at(at);
            const db_handle parent = _ui_krn_get_parent(at);
            if (parent == at)
                break;
            at = parent;
        }
        return device;
    }
    db_handle last = DB_HANDLE_ERROR;
    db_handle at = component;
    // On a virtual device the climb also ends on leaving that device, and last then holds the
    // topmost component still on it. That one becomes the root, so Tab does not wander into the
    // surrounding device.
    while (krn_live(at) && krn_get_device(at) == device && at != device && _ui_krn_in_popup(at) == 0) {
        last = at;
        const db_handle parent = _ui_krn_get_parent(at);
        if (parent == at)
            return device;
        at = parent;
    }
    if (!krn_live(at))
        return device;
    if (at == device || _ui_krn_in_popup(at) != 0)
        return ends_at(at);
    return last != DB_HANDLE_ERROR ? last : _ui_krn_get_real_device(at);
}

int _ui_krn_is_focusable(db_handle component)
{
    if (!krn_live(component))
        return 0;
    const int32_t class_id = krn_get_class_id(component);
    // The component's own conditions come first, and all must hold before any ancestor is asked.
    if (!class_takes_focus(component, class_id) || !sensitive_enough(component, class_id) || invisible(component) ||
        _ui_krn_accepts_keyboard_input(component) == 0)
        return 0;
    // Climbs the database parents and asks each about the link below it until one answers 0 or 1.
    // For a push button in a visible layout inside a dialog, the layout says -1 and the dialog
    // says 1. A chain that ends without an answer gives 0.
    for (db_handle child = component;;) {
        const db_handle ancestor = krn_get_db_parent(child);
        if (!krn_live(ancestor) || ancestor == child)
            return 0;
        const int answer = ancestor_answer(ancestor, child);
        if (answer != -1)
            return answer;
        child = ancestor;
    }
}

db_handle _ui_krn_get_first_focus(db_handle component)
{
    return ordered_focus(component, Order::First);
}

db_handle _ui_krn_get_next_focus(db_handle component)
{
    return ordered_focus(component, Order::Next);
}

db_handle _ui_krn_get_last_focus(db_handle component)
{
    return ordered_focus(component, Order::Last);
}

db_handle _ui_krn_get_prev_focus(db_handle component)
{
    return ordered_focus(component, Order::Previous);
}

int _ui_krn_move_focus(db_handle component, int32_t key_code)
{
    const db_handle root = _ui_krn_get_tab_root(component);
    // Inside a popup the key may be offered to each container up to the popup root. Elsewhere the
    // stop is the component's own parent, so only that one container is asked.
    const db_handle stop = _ui_krn_in_popup(root) != 0 ? root : _ui_krn_get_parent(component);
    int result = -1;
    for (db_handle child = component; krn_live(child);) {
        const db_handle parent = _ui_krn_get_parent(child);
        if (!krn_live(parent) || parent == child)
            break;
        result = _ui_krn_traverse_focus(parent, child, key_code);
        // A result of 0 means that the container dealt with the key, which ends the climb.
        // Otherwise the next container up is asked, with this one as its child.
        if (result == 0 || parent == stop)
            break;
        child = parent;
    }
    return result;
}

// Answers -1 when the container has no such method or its dialog takes no input, which
// _ui_krn_move_focus reads as a reason to try further up.
int _ui_krn_traverse_focus(db_handle container, db_handle child, int32_t key_code)
{
    const ui_krn_inst_methods* methods = input_methods("_ui_krn_traverse_focus", container);
    if (methods == nullptr || methods->traverse_focus == nullptr)
        return -1;
    return methods->traverse_focus(container, child, key_code);
}

int _ui_krn_mnemonic(db_handle component, int32_t key_number)
{
    const ui_krn_inst_methods* methods = input_methods("_ui_krn_mnemonic", component);
    if (methods == nullptr || methods->mnemonic == nullptr)
        return -1;
    return methods->mnemonic(component, key_number);
}

int _ui_krn_accelerator(db_handle component, int32_t key_code)
{
    const ui_krn_inst_methods* methods = input_methods("_ui_krn_accelerator", component);
    if (methods == nullptr || methods->accelerator == nullptr)
        return -1;
    return methods->accelerator(component, key_code);
}

// ---- Revert rules -------------------------------------------------------------------------------

db_handle _ui_krn_get_revert_focus(db_handle component)
{
    return _ui_krn_revert_focus_off() != 0 ? revert_target(component) : DB_HANDLE_ERROR;
}

int _ui_krn_revert_focus(db_handle component)
{
    const db_handle focus = _ui_get_focus_component();
    // The focus is given back only if this component owns the one holding it. Otherwise the focus
    // stays where it is and just the dialog rule applies.
    if (krn_live(focus) && krn_get_owner(focus) == component)
        return _ui_krn_revert_focus_to(component);
    dialog_rule(component);
    return 0;
}

int _ui_krn_revert_focus_to(db_handle component)
{
    const db_handle target = _ui_krn_get_revert_focus_comp(component);
    // A component that names itself as its revert target is treated as having none, which leaves
    // the dialog rule.
    if (!krn_live(target) || target == component)
        dialog_rule(component);
    else
        s_scheduled_focus = target;
    return 0;
}

int _ui_krn_revert_focus_flush()
{
    // Both requests are copied and cleared before either is carried out. A request made while the
    // focus is being set or the dialog activated therefore stays pending for the next flush
    // instead of being wiped.
    const db_handle focus = s_scheduled_focus;
    const db_handle dialog = s_scheduled_dialog;
    s_scheduled_focus = DB_HANDLE_ERROR;
    s_scheduled_dialog = DB_HANDLE_ERROR;
    // By now the slots are empty, so requests pending at this point are dropped, not postponed.
    if (_ui_krn_revert_focus_off() != 0)
        return 0;
    // Liveness is tested again because a target may have been destroyed since it was scheduled.
    // The focus is set before the dialog is activated.
    if (krn_live(focus))
        (void)_ui_krn_loop_focus_set(focus);
    if (krn_live(dialog))
        (void)_ui_krn_class_do_operation(dialog, UI_OP_ACTIVATE_DIALOG, nullptr);
    return 0;
}

db_handle _ui_krn_get_first_std_button(db_handle component)
{
    // The search covers the component's whole device, not just the part below the component.
    const db_handle device = krn_get_device(component);
    if (!krn_live(device))
        return DB_HANDLE_ERROR;
    // Stays DB_HANDLE_ERROR when the descent meets no StdButton, which is how callers learn that
    // there is none.
    db_handle found = DB_HANDLE_ERROR;
    db_handle stop = DB_HANDLE_ERROR;
    (void)_ui_mgr_descend(device, &stop, nullptr, std_button_visitor, &found);
    return found;
}
