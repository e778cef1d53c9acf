// Menus and popups: popup ancestors, menu and tool-bar membership, the
// popup menu of a component, closing and opening the open menus, showing a
// component through its containers, the cascade menus at creation and the
// queued actions taken aside around menu handling.
#include "ui/kernel/krn_menu.h"

#include <vector>

#include "coretools/services/ct_action_queue.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_bound.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_trace.h"

namespace {

// Tells where a component stands among menus and popups, and closes, opens and prepares menus by
// sending operations to component classes. Membership questions climb parents or the
// popup-ancestor chain. Closing reads the top of the active-menu stack, sends a close and reads
// the stack again, so each loop must cope with a menu that does not go away. Showing a component
// first closes unrelated menus, then asks its containers. Cascade preparation walks a menu's
// sub-tree and comes back to itself through the enumerator for the cascades found there.
constexpr int32_t POPUP_ANCESTOR = 459;
constexpr int32_t INHERIT_POPUP_MENU = 529;
// A _PopupAncestor chain longer than this loops.
constexpr int MAX_CHAIN = 256;

int send(db_handle component, int32_t operation, ui_attr_slot* arguments)
{
    return _ui_krn_class_do_operation(component, operation, arguments);
}

int close_menu(db_handle component)
{
    return send(component, UI_OP_MENU_CLOSE, nullptr);
}

// Sends no rectangles and a count of -1. _ui_krn_display_menu calls it before the first close and
// again at the end, under one flag, so the two calls go together.
void clear_desktop_rectangles()
{
    ui_attr_slot arguments[2] = {0, -1};
    (void)send(_ui_krn_get_desktop(), UI_OP_FILL_RECTS, arguments);
}

// Ends the climb of _ui_krn_display_in_container: a parent of these classes is not asked. The -1
// is the failure answer of krn_get_class_id, so a parent of unknown class ends it too.
bool stops_container_walk(int32_t class_id)
{
    switch (class_id) {
    case -1:
    case KRN_CLASS_DESKTOP:
    case KRN_CLASS_CASCADE_BUTTON:
    case KRN_CLASS_DIALOG:
    case KRN_CLASS_FLY_OUT_BUTTON:
    case KRN_CLASS_MENU_BAR:
    case KRN_CLASS_MENU_PANE:
        return true;
    default:
        return false;
    }
}

int skip_private(db_handle key, void*)
{
    return krn_is_sub_component(key);
}

// Children before parents, private sub-components left out; the key where
// the function stopped goes to stop.
int post_order(db_handle key, KrnMenuFn* function, void* data, db_handle* stop)
{
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child)) {
        if (krn_is_sub_component(child) != 0)
            continue;
        const int result = post_order(child, function, data, stop);
        // A stop from deeper down passes straight up, with stop left as that level set it. An
        // answer of 2 skips nothing here, since the children were visited before their parent is
        // asked.
        if (result == 0 || result == -1)
            return result;
    }
    const int result = function(key, data);
    if (result == 0 || result == -1)
        *stop = key;
    return result;
}

// Turns each result but -1 into 1, so the walk neither stops early nor skips a branch because of
// what the creation answered.
int create_visitor(db_handle key, void*)
{
    return _ui_krn_create_instance(key) == -1 ? -1 : 1;
}

// Carries the one-argument function through the walk's untyped data pointer; enum_cascade_menus
// makes the matching cast on the way in.
int enum_visitor(db_handle key, void* data)
{
    return reinterpret_cast<KrnEnumFn*>(data)(key);
}

} // namespace

// Follows the attribute from key to key. With A holding B and B holding B, the answer for A is B;
// a missing or zero link, a dead key or a chain past MAX_CHAIN steps gives DB_HANDLE_ERROR.
db_handle _ui_krn_get_popup_ancestor(db_handle component)
{
    db_handle at = component;
    for (int step = 0; step < MAX_CHAIN && krn_live(at); ++step) {
        const auto next = static_cast<db_handle>(krn_int_or(at, POPUP_ANCESTOR, 0));
        if (next == 0 || next == DB_HANDLE_ERROR)
            return DB_HANDLE_ERROR;
        if (next == at)
            return at;
        at = next;
    }
    return DB_HANDLE_ERROR;
}

int _ui_krn_in_popup(db_handle component)
{
    return _ui_krn_get_popup_ancestor(component) != DB_HANDLE_ERROR ? 1 : 0;
}

int krn_in_menu(db_handle component, db_handle* menu)
{
    *menu = DB_HANDLE_ERROR;
    const db_handle parent = _ui_krn_get_parent(component);
    if (!krn_live(parent)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get parent of component: %s", "_ui_krn_in_menu",
                    _ui_msg_component_path(component));
        return -1;
    }
    const int32_t class_id = krn_get_class_id(parent);
    if (class_id == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get class of parent: %s", "_ui_krn_in_menu",
                    _ui_msg_component_path(parent));
        return -1;
    }
    if (class_id == KRN_CLASS_MENU_PANE) {
        *menu = parent;
        return 1;
    }
    // Only fly-out buttons are climbed through, so a component in a FlyOutButton in a MenuPane
    // finds that pane after one recursion. A key that is its own parent would recurse without end,
    // hence the second test.
    if (class_id == KRN_CLASS_FLY_OUT_BUTTON && parent != component)
        return krn_in_menu(parent, menu);
    return 0;
}

int _ui_krn_in_toolbar(db_handle component, db_handle* parent)
{
    *parent = _ui_krn_get_parent(component);
    if (!krn_live(*parent)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get parent of component: %s", "_ui_krn_in_toolbar",
                    _ui_msg_component_path(component));
        return -1;
    }
    const int32_t class_id = krn_get_class_id(*parent);
    if (class_id == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get class of parent: %s", "_ui_krn_in_toolbar",
                    _ui_msg_component_path(*parent));
        return -1;
    }
    return class_id == KRN_CLASS_DIALOG || class_id == KRN_CLASS_LAYOUT || class_id == KRN_CLASS_SCROLLED_LAYOUT ? 1
                                                                                                                 : 0;
}

db_handle _ui_krn_find_menu(db_handle component, const char* name)
{
    const db_handle device = krn_get_device(component);
    if (!krn_live(device)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting device of component: %s", "_ui_krn_find_menu",
                    _ui_msg_component_path(component));
        return DB_HANDLE_ERROR;
    }
    // A null name skips the lookup and takes the same reported failure as a name that is not found
    // or belongs to another class.
    const db_handle menu = name != nullptr ? krn_find_in_device_hash(device, name) : DB_HANDLE_ERROR;
    if (!krn_live(menu) || krn_get_class_id(menu) != KRN_CLASS_MENU_PANE) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding MenuPane: %s, in device: %s", "_ui_krn_find_menu",
                    name != nullptr ? name : "", _ui_msg_component_path(device));
        return DB_HANDLE_ERROR;
    }
    return menu;
}

// Climbs until some level names a menu that can be found. Inheritance is on unless its attribute
// says 0, and that attribute is read only at levels without a menu name: a name that cannot be
// resolved is reported and the climb goes on to the parent.
db_handle _ui_krn_get_popup_menu(db_handle component)
{
    for (db_handle at = component; krn_live(at);) {
        const char* name = krn_text_or_null(at, KRN_ATTR_POPUP_MENU);
        if (name != nullptr && name[0] != '\0') {
            const db_handle menu = _ui_krn_find_menu(at, name);
            if (menu != DB_HANDLE_ERROR)
                return menu;
        } else if (krn_int_or(at, INHERIT_POPUP_MENU, 1) == 0) {
            return DB_HANDLE_ERROR;
        }
        const db_handle parent = _ui_krn_get_parent(at);
        if (parent == at)
            break;
        at = parent;
    }
    return DB_HANDLE_ERROR;
}

int _ui_krn_menu_gallery_events()
{
    // The menu at the bottom of the stack decides for all open menus; with none open the answer is
    // 0.
    const db_handle menu = _ui_bottom_active_menu();
    return menu != DB_HANDLE_ERROR ? krn_int_or(menu, KRN_ATTR_GALLERY_EVENT_HANDLING, 0) : 0;
}

int _ui_krn_ascend_menu(db_handle menu, KrnMenuFn* function, void* data)
{
    db_handle stop = DB_HANDLE_ERROR;
    // A stop with 0 counts as success, so the function can end the walk early without a report.
    if (post_order(menu, function, data, &stop) != -1)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - error doing kernel function on child: %s. of menu: %s", "_ui_krn_ascend_menu",
                _ui_msg_component_path(stop), _ui_msg_component_path(menu));
    return -1;
}

// ---- Closing and opening ----------------------------------------------------------------------

int _ui_krn_dismiss_active_menus(db_handle component)
{
    // Climbs to the highest ancestor below the device. stopped_at then holds what ended the climb:
    // the device, DB_HANDLE_ERROR, or top_reached itself when that key is its own parent. It stays
    // DB_HANDLE_ERROR when the step limit is reached.
    db_handle top_reached = component;
    db_handle stopped_at = DB_HANDLE_ERROR;
    if (component != DB_HANDLE_ERROR) {
        const db_handle device = krn_get_device(component);
        for (int step = 0; step < MAX_CHAIN; ++step) {
            const db_handle parent = _ui_krn_get_parent(top_reached);
            if (parent == top_reached || parent == device || parent == DB_HANDLE_ERROR) {
                stopped_at = parent;
                break;
            }
            top_reached = parent;
        }
    }
    db_handle previous = DB_HANDLE_ERROR;
    int repeats = 0;
    db_handle last_closed = DB_HANDLE_ERROR;
    // Normally a menu is closed through its parent. If it is still on top it is closed directly,
    // and if it is there a third time it is popped by force, so a menu that ignores its close
    // cannot hold the loop.
    while (_ui_get_active_menus(nullptr) > 0) {
        const db_handle menu = _ui_top_active_menu();
        if (menu == previous) {
            if (++repeats == 1) {
                (void)close_menu(menu);
                last_closed = menu;
            } else {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: menu %s was not dismissed, avoiding loop!",
                            "_ui_krn_dismiss_active_menus", _ui_msg_component_path(menu));
                (void)_ui_pop_active_menu();
                previous = DB_HANDLE_ERROR;
                repeats = 0;
            }
            continue;
        }
        previous = menu;
        repeats = 0;
        if (menu == stopped_at) {
            // For an open menu this is true when the climb ended at a key that is its own parent;
            // it is closed as the last one and the loop ends.
            if (stopped_at == top_reached) {
                (void)close_menu(menu);
                last_closed = menu;
                break;
            }
            if (last_closed != DB_HANDLE_ERROR)
                (void)close_menu(last_closed);
            continue;
        }
        last_closed = _ui_krn_get_parent(menu);
        (void)close_menu(last_closed);
    }
    // When the last close went to a menu bar, its Close action is fired after the loop and gives
    // the result.
    if (krn_live(last_closed) && krn_get_class_id(last_closed) == KRN_CLASS_MENU_BAR)
        return _ui_krn_loop_fire_action(last_closed, UI_ACTION_CLOSE);
    return 0;
}

int _ui_krn_display_menu(db_handle component, db_handle menu)
{
    const db_handle parent = _ui_krn_get_parent(component);
    // Outside a popup reach is just the parent again. An open menu that matches one of these keys
    // is part of the component's own chain and must stay open.
    const db_handle reach = _ui_krn_in_popup(component) != 0 ? _ui_krn_get_popup_ancestor(component) : parent;
    const auto on_chain = [&](db_handle open) { return open == component || open == parent || open == reach; };
    const db_handle top = _ui_top_active_menu();
    // True when a menu off the chain is on top, or when another menu is about to open. With an
    // empty stack and no menu asked for, both halves are false and the desktop is left alone.
    const bool clears = (top != DB_HANDLE_ERROR && top != menu && !on_chain(top)) ||
                        (menu != DB_HANDLE_ERROR && menu != top);
    if (clears)
        clear_desktop_rectangles();
    db_handle previous = DB_HANDLE_ERROR;
    bool closed_directly = false;
    while (_ui_get_active_menus(nullptr) > 0) {
        const db_handle open = _ui_top_active_menu();
        if (open == menu || on_chain(open))
            break;
        // Each menu gets two tries, through its parent and then directly. If it is still on top,
        // the loop gives up and leaves it there, unlike _ui_krn_dismiss_active_menus, which pops
        // it.
        if (open == previous) {
            if (closed_directly)
                break;
            closed_directly = true;
            (void)close_menu(open);
            continue;
        }
        previous = open;
        closed_directly = false;
        (void)close_menu(_ui_krn_get_parent(open));
    }
    if (menu != DB_HANDLE_ERROR && menu != _ui_top_active_menu()) {
        ui_attr_slot arguments[1] = {reinterpret_cast<intptr_t>(krn_get_name(menu))};
        (void)send(component, UI_OP_MENU_POPUP, arguments);
    }
    if (clears)
        clear_desktop_rectangles();
    return 0;
}

// ---- Showing components ------------------------------------------------------------------------

int _ui_krn_display_component(db_handle component)
{
    const db_handle owner = krn_get_owner(component);
    (void)_ui_krn_display_menu(owner, DB_HANDLE_ERROR);
    // The containers between the owner and its device, nearest first; the
    // device ends the chain and is not asked.
    std::vector<db_handle> chain{owner};
    const db_handle top = _ui_top_active_menu();
    if (owner != top && krn_get_device(owner) != owner) {
        for (db_handle at = owner; chain.size() < static_cast<size_t>(MAX_CHAIN);) {
            const db_handle parent = _ui_krn_get_parent(at);
            if (parent == DB_HANDLE_ERROR || parent == owner || parent == top || parent == at ||
                krn_get_device(parent) == parent)
                break;
            chain.push_back(parent);
            at = parent;
        }
    }
    int result = 0;
    // Runs from the outermost container inwards. With chain {owner, A, B}, B is asked to show A,
    // then A to show owner, and A's answer is the result. The chain holds at least the owner, so
    // size() - 1 cannot wrap.
    for (size_t i = chain.size() - 1; i > 0; --i) {
        ui_attr_slot arguments[3] = {static_cast<int64_t>(chain[i - 1]), static_cast<int64_t>(owner), 0};
        result = send(chain[i], UI_OP_SHOW_CHILD, arguments);
    }
    (void)_ui_krn_display_menu(owner, DB_HANDLE_ERROR);
    if (_ui_krn_trail_is_playing() != 0 && _ui_krn_trail_tutorial_mode() != 0) {
        (void)krn_refresh_windows();
        (void)_ui_krn_refresh_all();
    }
    return result;
}

// Asks the nearest container first and works outwards, the reverse of _ui_krn_display_component.
// Results are dropped, so a container that fails does not stop those above it.
int _ui_krn_display_in_container(db_handle component, void* data)
{
    db_handle child = component;
    for (int step = 0; step < MAX_CHAIN; ++step) {
        const db_handle parent = krn_get_db_parent(child);
        if (!krn_live(parent) || parent == child || stops_container_walk(krn_get_class_id(parent)))
            break;
        ui_attr_slot arguments[3] = {static_cast<int64_t>(child), static_cast<int64_t>(component),
                                     reinterpret_cast<intptr_t>(data)};
        (void)send(parent, UI_OP_SHOW_CHILD, arguments);
        child = parent;
    }
    return 0;
}

// ---- Cascade menus ------------------------------------------------------------------------------

int enum_cascade_menus(db_handle menu, KrnEnumFn* function)
{
    db_handle stop = DB_HANDLE_ERROR;
    if (_ui_mgr_descend(menu, &stop, skip_private, enum_visitor, reinterpret_cast<void*>(function)) != -1)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - enum func failed for: %s. Stopped at: %s", "enum_cascade_menus",
                _ui_msg_component_path(menu), _ui_msg_component_path(stop));
    return -1;
}

// Both the entry point and the function enum_cascade_menus calls on the keys of a menu, so
// cascades inside cascades are reached by mutual recursion. The constant 1 keeps that walk going
// past other classes and past failures.
int initialize_cascade_menus(db_handle component)
{
    if (krn_get_class_id(component) != KRN_CLASS_CASCADE_BUTTON)
        return 1;
    // The child menu wins; the popup menu is read only when the first name is missing or empty.
    const char* name = krn_text_or_null(component, KRN_ATTR_CHILD_MENU);
    if (name == nullptr || name[0] == '\0')
        name = krn_text_or_null(component, KRN_ATTR_POPUP_MENU);
    if (name == nullptr || name[0] == '\0')
        return 1;
    const db_handle menu = krn_find_in_device_hash(krn_get_device(component), name);
    if (!krn_live(menu))
        return 1;
    db_handle stop = DB_HANDLE_ERROR;
    // The whole menu is created before its own cascades are looked at. A failed creation ends this
    // branch, and the menus nested in it are not prepared.
    if (_ui_mgr_descend(menu, &stop, skip_private, create_visitor, nullptr) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - _ui_krn_create_instance failed. Stopped at: %s",
                    "initialize_cascade_menus", _ui_msg_component_path(stop));
        return 1;
    }
    if (enum_cascade_menus(menu, initialize_cascade_menus) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - initialize_cascade_menus failed for component %s",
                    "initialize_cascade_menus", _ui_msg_component_path(component));
    return 1;
}

// ---- Queued actions taken aside -----------------------------------------------------------------

int qormenu_backup_stack(ui_action_backup* record)
{
    using BackupFn = int(ui_action_backup* record);
    // The statics keep the outcome of the lookup between calls; a function bound under this name
    // replaces the queue calls below.
    static BackupFn* s_bound = nullptr;
    static bool s_looked = false;
    if (BackupFn* bound = krn_bound_once("qormenu_backup_stack", s_bound, s_looked); bound != nullptr)
        return bound(record);
    auto** saved = reinterpret_cast<aq_action**>(&record->actions);
    return aq_take_queue(saved) == 1 ? 0 : -1;
}

int qormenu_restore_stack(ui_action_backup* record)
{
    using RestoreFn = int(ui_action_backup* record);
    static RestoreFn* s_bound = nullptr;
    static bool s_looked = false;
    if (RestoreFn* bound = krn_bound_once("qormenu_restore_stack", s_bound, s_looked); bound != nullptr)
        return bound(record);
    auto** saved = reinterpret_cast<aq_action**>(&record->actions);
    // A backup that found no actions leaves nothing to put back, which counts as success.
    if (*saved == nullptr)
        return 0;
    return aq_restore_queue(saved) == 1 ? 0 : -1;
}
