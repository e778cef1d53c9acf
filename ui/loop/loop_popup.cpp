// This module implements popup menus: preparing a menu pane for the
// component that pops it up and posting it, and the right-button press.
#include "ui/loop/loop_popup.h"

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/loop/internal/loop_support.h"

namespace {

constexpr int32_t ATTR_MODAL_OVERRIDE = 42;
constexpr int32_t ATTR_ASSOCIATE = 159;
constexpr int32_t ATTR_MENU_ACTIVATE_COMP = 237;
constexpr int32_t ATTR_POPUP_WHEN_INSEN = 388;
constexpr int32_t OP_MENU_POPS_UP = 2198;
constexpr int32_t OP_POST_POPUP = 2350;
constexpr int32_t OP_MAY_POP_UP = 2172;
constexpr int32_t OP_POPUP_FOR_CHILD = 2193;
constexpr int32_t HELP_PRESS = 4;

// Stays pending across presses until one finds a live menu of that name, or until the setter
// replaces it.
const char* s_pending_name = nullptr;

// A menu pane hanging under a menu bar or a cascade button is a pull-down.
bool pulled_down(db_handle menu)
{
    // The parent's class counts only while the menu is managed; an unmanaged one may be posted
    // wherever it hangs.
    if (_ui_krn_is_managed(menu) == 0)
        return false;
    const int32_t parent_class = _ui_krn_get_class_id(_ui_krn_get_parent(menu));
    return parent_class == KRN_CLASS_MENU_BAR || parent_class == KRN_CLASS_CASCADE_BUTTON;
}

// Steps 4.1 to 4.5: -1 after a report.
int post(db_handle activating, db_handle menu, db_handle* posted)
{
    // The menu takes over the modal override of the component before it is posted, 0 if the
    // component has none.
    if (_ui_loop_set_int_attr(menu, ATTR_MODAL_OVERRIDE, _ui_loop_int_attr(activating, ATTR_MODAL_OVERRIDE, 0)) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "Error setting modal override for popup menu <%s>", _ui_loop_name_of(menu));
        return -1;
    }
    // The component hears of the menu before it appears, so a refusal here ends the call with
    // nothing posted.
    if (_ui_krn_class_do_operation(activating, OP_MENU_POPS_UP, nullptr) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "Error informing component <%s> of menu popup", _ui_loop_name_of(activating));
        return -1;
    }
    if (_ui_attr_modify_str(menu, ATTR_MENU_ACTIVATE_COMP, _ui_loop_name_of(activating)) != 0) {
        uimsg_error(UIMSG_APPLICATION, "Error setting activating component for popup menu <%s>", _ui_loop_name_of(menu));
        return -1;
    }
    // Each failure returns before *posted is written, so the caller still holds the menu. The
    // result, not the handle, tells whether posting worked.
    if (_ui_krn_class_do_operation(menu, OP_POST_POPUP, nullptr) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error popping up Menu: %s", "_ui_krn_popup_menu", _ui_loop_name_of(menu));
        return -1;
    }
    // The notice may have destroyed the component: its menu must not stay.
    if (!_ui_loop_live(activating)) {
        (void)_ui_krn_class_do_operation(menu, UI_OP_MENU_CLOSE, nullptr);
        *posted = DB_HANDLE_ERROR;
    }
    return 0;
}

} // namespace

// Returns the old pointer so that a caller can put it back; null cancels a pending name.
const char* _ui_krn_set_popup_menu_name(const char* name)
{
    const char* previous = s_pending_name;
    s_pending_name = name;
    return previous;
}

int _ui_krn_popup_menu(db_handle component, db_handle menu, db_handle* out)
{
    // The component that acts for the popup is the first live one of the sub-component copy, the
    // owner and the component itself.
    db_handle activating = _ui_krn_get_sub_comp_copy(component);
    if (!_ui_loop_live(activating))
        activating = _ui_krn_get_owner(component);
    if (!_ui_loop_live(activating))
        activating = component;
    db_handle posted = _ui_loop_live(menu) ? menu : _ui_krn_get_popup_menu(component);
    int result = 0;
    // An inactive component pops up nothing unless its attribute allows it. This is no error: the
    // result stays 0, and out gets the menu passed in if that is live, though it was not posted.
    if ((_ui_loop_int_attr(activating, ATTR_POPUP_WHEN_INSEN, 0) == 0 && _ui_krn_is_active(activating) != 1) ||
        !_ui_loop_live(posted)) {
        posted = _ui_loop_live(menu) ? menu : DB_HANDLE_ERROR;
    } else if (pulled_down(posted)) {
        posted = DB_HANDLE_ERROR;
    } else {
        // The handle goes in by value and by address; post writes through the address only when
        // the component died during the notice.
        result = post(activating, posted, &posted);
        // Help is told after a failed post too, but the component must have survived.
        if (_ui_loop_live(activating))
            (void)_ui_help_notify(activating, HELP_PRESS);
    }
    if (out != nullptr)
        *out = posted;
    return result;
}

// Really posts the component's own popup menu besides reporting it, so it is no plain lookup.
int _ui_krn_popup_menu_query(db_handle component, db_handle* out)
{
    return _ui_krn_popup_menu(component, DB_HANDLE_ERROR, out);
}

int _ui_krn_popup_menu_default(db_handle component, db_handle menu)
{
    return _ui_krn_popup_menu(component, menu, nullptr);
}

int _ui_krn_process_button3(db_handle component, db_handle menu)
{
    if (!_ui_loop_live(component))
        return 0;
    // A named menu replaces the one passed in, and being live it also skips the permission and
    // redirection steps below.
    if (s_pending_name != nullptr && s_pending_name[0] != '\0') {
        const db_handle named = _ui_krn_find_menu(component, s_pending_name);
        if (_ui_loop_live(named)) {
            // Cleared before posting, so a failed post uses the name up as well.
            s_pending_name = nullptr;
            menu = named;
        }
    }
    db_handle target = component;
    if (!_ui_loop_live(menu)) {
        // Starts at 1, so a class that leaves the answer alone permits the popup.
        int32_t may = 1;
        const ui_attr_slot answer[] = {_ui_loop_slot_of(&may), 0};
        (void)_ui_krn_class_do_operation(component, OP_MAY_POP_UP, const_cast<ui_attr_slot*>(answer));
        if (may == 0)
            return 0;
        // A shadow passes the press to its associate. A missing attribute reads as
        // DB_HANDLE_ERROR, which is not live, and the shadow stays the target.
        if (_ui_krn_get_class_id(component) == KRN_CLASS_SHADOW) {
            const auto associate = static_cast<db_handle>(
                _ui_loop_int_attr(component, ATTR_ASSOCIATE, static_cast<int32_t>(DB_HANDLE_ERROR)));
            if (_ui_loop_live(associate))
                target = associate;
        }
        // The parent may name another component to pop up for. The answer starts as the target
        // itself, so silence or a dead handle changes nothing. A component that is its own device
        // is not asked about.
        if (_ui_krn_get_device(target) != target) {
            db_handle chosen = target;
            const ui_attr_slot ask[] = {static_cast<int64_t>(target), _ui_loop_slot_of(&chosen), 0};
            (void)_ui_krn_class_do_operation(_ui_krn_get_parent(target), OP_POPUP_FOR_CHILD,
                                             const_cast<ui_attr_slot*>(ask));
            if (_ui_loop_live(chosen))
                target = chosen;
        }
    }
    // Adds a second report naming the target, after the one post made about the failing step.
    if (_ui_krn_popup_menu(target, menu, nullptr) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error popping up menu for component <%s>", "_ui_krn_process_button3",
                    _ui_loop_name_of(target));
        return -1;
    }
    return 0;
}
