// Management, natural sizes and size groups, resizing and repositioning,
// the notifications between a child and its parent, drawing around
// children and docking.
#include "ui/kernel/krn_geometry.h"

#include <cstring>
#include <initializer_list>

#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/svc_dialogs.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// A negative initial width or height means that none has been set since the last reset:
// _ui_krn_reset_geometry writes -1, and _ui_krn_set_initial_size fills in only values below 0.
enum : int32_t {
    ATTR_INIT_WIDTH = 82,
    ATTR_INIT_HEIGHT = 83,
    ATTR_REDRAW = 137,
    ATTR_SHADOW = 146,
    ATTR_WIDTH_GROUP = 188,
    ATTR_HEIGHT_GROUP = 189,
    ATTR_MANAGED = 313,
    ATTR_OVERLAPPING_ANCESTOR = 446,
    ATTR_POPUP_ANCESTOR = 459,
};

// The ids a class may name as its own.
constexpr int32_t KRN_PRIVATE_ATTR_FIRST = 600;
// Private ids come in two runs with a gap: 776 to 800 belong to neither, and private_attr_id steps
// over them.
constexpr int32_t KRN_PRIVATE_ATTR_LAST = 775;
constexpr int32_t KRN_PRIVATE_ATTR_SECOND_FIRST = 801;

// The flag of _ComponentFlags that lets children be sized and placed directly.
constexpr int32_t CHILDREN_PLACED_DIRECTLY = 2;
// The refresh flag that re-resolves the style and fonts first.
constexpr int32_t REFRESH_STYLE = 2;

bool holds(db_handle component, int32_t attribute)
{
    return _ui_krn_has_attr(component, attribute) == 1;
}

int32_t int_or(db_handle component, int32_t attribute, int32_t fallback)
{
    return krn_int_or(component, attribute, fallback);
}

const char* path(db_handle component)
{
    return _ui_msg_component_path(component);
}

// Runs the component's callbacks of a manage notification when its class
// has the action: false when one answered -1.
bool run_manage_notify(db_handle component, int32_t action)
{
    // A class without the action, or a component on which it is not set, counts as agreeing, so
    // managing goes on.
    if (_ui_krn_action_supported(component, action) != 1 || _ui_krn_action_is_set(component, action) != 1)
        return true;
    int32_t count = 0;
    KrnActionCallbackFn** functions = nullptr;
    intptr_t* data = nullptr;
    intptr_t* extra = nullptr;
    // Callbacks that cannot be read are treated like a callback that refused. The first -1 also
    // ends the loop, so the callbacks after it do not run.
    bool ok = _ui_krn_get_action_callbacks(component, action, &count, &functions, &data, &extra) != -1;
    for (int32_t i = 0; ok && i < count; ++i) {
        if (functions[i] != nullptr && functions[i](data[i], extra[i]) == -1)
            ok = false;
    }
    // Reached on success, refusal and failed reading alike, because the three arrays have to be
    // freed by this function.
    xar_free(&functions);
    xar_free(&data);
    xar_free(&extra);
    return ok;
}

// The size-group steps of the natural size.
void widen_by_groups(db_handle component, int32_t width_group, int32_t height_group, ui_size* natural,
                     ui_size* minimum)
{
    // Group 0 means that the component is in no group. A group can only enlarge the natural size;
    // a narrower group leaves it alone.
    if (width_group != 0) {
        const int32_t w = _ui_krn_dialog_group_width(component, width_group, 0);
        if (w > natural->width) {
            // A minimum equal to the natural width rises with it, and the comparison has to come
            // before the natural width changes. With natural 80, minimum 80 and a group of 100,
            // both become 100; with minimum 50, natural becomes 100 and the minimum stays 50.
            if (minimum->width == natural->width)
                minimum->width = w;
            natural->width = w;
        }
    }
    if (height_group != 0) {
        const int32_t h = _ui_krn_dialog_group_height(component, height_group, 0);
        if (h > natural->height) {
            if (minimum->height == natural->height)
                minimum->height = h;
            natural->height = h;
        }
    }
}

// The caller has to make sure that get_size is there: this calls it without a test. Both
// _ui_krn_manage and _ui_krn_get_size check it first, one to take another way, the other to
// report.
int natural_size(db_handle component, const ui_krn_inst_methods* methods, ui_size* natural, ui_size* minimum)
{
    const int32_t width_group = int_or(component, ATTR_WIDTH_GROUP, 0);
    const int32_t height_group = int_or(component, ATTR_HEIGHT_GROUP, 0);
    if (methods->get_size(component, natural, minimum) == -1)
        return -1;
    widen_by_groups(component, width_group, height_group, natural, minimum);
    return 0;
}

// Post-order walk: children (as the filter allows) before their parent;
// stops at the first visit that answers false, naming the key in *stop.
template <typename Filter, typename Visit>
bool walk_post_order(db_handle key, Filter descend_into, Visit visit, db_handle* stop)
{
    // The next sibling is asked for with the child just visited, so a visit must not delete its
    // key. The filter is applied to children only; the starting key is visited whatever its class.
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child)) {
        if (!descend_into(child))
            continue;
        if (!walk_post_order(child, descend_into, visit, stop))
            return false;
    }
    if (!visit(key)) {
        *stop = key;
        return false;
    }
    return true;
}

// Pre-order walk; the visit answers false to skip a key's sub-tree.
template <typename Visit>
void walk_pre_order(db_handle key, Visit visit)
{
    // False leaves out this key's children but not its siblings, so a visit cannot end the walk by
    // itself. Callers that want to stop keep a flag and answer false, or do nothing, from then on.
    if (!visit(key))
        return;
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child))
        walk_pre_order(child, visit);
}

// The id the component's class gives a private attribute name, -1 when none.
int32_t private_attr_id(db_handle component, const char* name)
{
    for (int32_t id = KRN_PRIVATE_ATTR_FIRST; id <= KRN_ATTR_MAX; ++id) {
        if (id > KRN_PRIVATE_ATTR_LAST && id < KRN_PRIVATE_ATTR_SECOND_FIRST)
            continue;
        int named = 0;
        const char* private_name = _ui_krn_class_private_attr_name(component, id, &named);
        // An id for which named comes back 0 ends the whole search, not just this id.
        if (named == 0)
            return -1;
        if (private_name != nullptr && std::strcmp(private_name, name) == 0)
            return id;
    }
    return -1;
}

bool is_private(db_handle key)
{
    return _ui_krn_is_sub_component(key) != 0;
}

bool is_class(db_handle key, int32_t class_id)
{
    return krn_get_class_id(key) == class_id;
}

// Both shadow steps of resize and reposition: a shadow that fails to
// follow is reported only.
int follow_shadow(const char* caller, db_handle component, const char* failure,
                  int (*follow)(db_handle shadow, const void* geometry), const void* geometry)
{
    // A live key holding the value reads it: one look-up.
    int32_t shadow = 0;
    if (!krn_read_int(component, ATTR_SHADOW, &shadow))
        return 0;
    // Both 0 and DB_HANDLE_ERROR mean that there is no shadow.
    const auto shadow_key = static_cast<db_handle>(shadow);
    if (shadow == 0 || shadow_key == DB_HANDLE_ERROR)
        return 0;
    // follow is the public resize or reposition, so a shadow that has a shadow of its own passes
    // the geometry on in turn.
    if (follow(shadow_key, geometry) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, failure, caller, path(shadow_key), path(component));
    return 0;
}

// Asks the child's logical parent to change the child through a child
// slot, which takes the child (as the superclass's does): 0 when the slot
// is absent or succeeded.
template <typename Slot, typename Argument>
int ask_parent(const char* caller, db_handle child, Slot ui_krn_inst_methods::*slot, Argument argument,
               const char* failure)
{
    // The slot belongs to the parent's class, although the call is made for the child. Nothing is
    // written to the child here: size and position change only if the parent's slot changes them.
    const db_handle parent = _ui_krn_get_parent(child);
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, parent);
    if (methods == nullptr)
        return -1;
    const Slot function = methods->*slot;
    if (function != nullptr && function(child, argument) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, failure, caller, path(child), path(parent));
        return -1;
    }
    return 0;
}

} // namespace

// ---- Management --------------------------------------------------------------------------

int _ui_krn_manage(db_handle component)
{
    // Answers 1 when done, 0 when a notify callback refused and -1 when sizing or the manage slot
    // failed. Any answer but 1 stops the walk of krn_manage_sub_tree, but only -1 makes that
    // function fail. A component without methods answers 1 so that the walk can go on.
    static const char* const caller = "_ui_krn_manage";
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, component);
    if (methods == nullptr)
        return 1;
    if (!run_manage_notify(component, UI_ACTION_PRE_MANAGE_NOTIFY)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to call pre-manage callback for component: %s", caller,
                    path(component));
        return 0;
    }
    if (methods->get_size != nullptr) {
        ui_size natural = {0, 0};
        // The unplaced minimum is a mark: if it is still there after get_size, the class gave no
        // minimum, and the one that _ui_krn_set_initial_size chose stands.
        ui_size minimum = {UI_UNPLACED, UI_UNPLACED};
        if (natural_size(component, methods, &natural, &minimum) == -1)
            return -1;
        // This has to precede _ui_krn_set_initial_size, which overwrites the size compared here.
        // If the component held width 100 and now wants 120, _Resized goes to 0, so the next
        // resize cannot be skipped as unchanged and reaches the class's slot. An attribute that is
        // absent counts as equal.
        if (int_or(component, KRN_ATTR_WIDTH, natural.width) != natural.width ||
            int_or(component, KRN_ATTR_HEIGHT, natural.height) != natural.height) {
            if (holds(component, KRN_ATTR_RESIZED))
                (void)_ui_attr_modify_int(component, KRN_ATTR_RESIZED, 0);
        }
        if (_ui_krn_set_initial_size(component, natural.width, natural.height) == -1)
            return -1;
        // The width alone tells whether a minimum was given. With natural 80 by 20 and minimum 40
        // by 20 on a fresh component, the minimum is first set to 80 by 20 and then replaced by 40
        // by 20.
        if (minimum.width != UI_UNPLACED)
            (void)_ui_krn_set_min_size(component, minimum.width, minimum.height);
    } else if (methods->manage != nullptr) {
        // Only for classes without get_size: where a class has both slots, its manage slot is not
        // called from here.
        if (methods->manage(component) == -1)
            return -1;
    }
    if (!run_manage_notify(component, UI_ACTION_POST_MANAGE_NOTIFY)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to call post-manage callback for component: %s", caller,
                    path(component));
        return 0;
    }
    return 1;
}

// Works in two passes. Platform objects are created from the top down, so a parent's creation is
// tried before its children's; then components are managed from the bottom up, so the children
// have their sizes when the parent's get_size runs. The result is 0, or -1 when creating or
// managing failed.
int krn_manage_sub_tree(db_handle component)
{
    static const char* const caller = "_ui_krn_manage_sub_tree";
    bool created = true;
    if (_ui_krn_is_realized(component) != 1) {
        db_handle stopped = DB_HANDLE_ERROR;
        // Private sub-components are left out together with what lies below them, unless the call
        // was made for one directly.
        walk_pre_order(component, [&](db_handle key) {
            if (key != component && is_private(key))
                return false;
            // After the first failure nothing more is created, though the walk goes on through the
            // remaining keys; stopped keeps the key that failed. The failure is reported and the
            // sub-tree is still managed, but the function ends with -1.
            if (created && _ui_krn_create_instance(key) == -1) {
                created = false;
                stopped = key;
            }
            return true;
        });
        if (!created)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create device: %s. Stopped at: %s", caller, path(component),
                        path(stopped));
    }
    db_handle stop = DB_HANDLE_ERROR;
    int managed = 1;
    // Menu panes below the component are not managed along with it. The filter does not see the
    // starting key, so a menu pane is managed when it is the component itself.
    const bool done = walk_post_order(
        component, [](db_handle child) { return !is_private(child) && !is_class(child, KRN_CLASS_MENU_PANE); },
        [&](db_handle key) {
            managed = _ui_krn_manage(key);
            return managed == 1;
        },
        &stop);
    // A callback's refusal leaves managed at 0. The walk stops there as well, but quietly, and the
    // function goes on to its normal end.
    if (!done && managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to manage sub tree: %s. Stopped at: %s", caller, path(component),
                    path(stop));
        return -1;
    }
    // krn_is_managed looks at this attribute first, so after a successful call on a dialog or menu
    // pane it answers 0 until the attribute is written again.
    if (created && (is_class(component, KRN_CLASS_DIALOG) || is_class(component, KRN_CLASS_MENU_PANE)) &&
        holds(component, ATTR_MANAGED))
        (void)_ui_attr_modify_int(component, ATTR_MANAGED, 0);
    return created ? 0 : -1;
}

int _ui_krn_unmanage(db_handle component)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_unmanage", component);
    if (methods == nullptr)
        return 1;
    // A failing slot returns before any attribute is cleared, so the component keeps its managed
    // state and geometry.
    if (methods->unmanage != nullptr && methods->unmanage(component) == -1)
        return 0;
    // The position becomes unplaced, so the component no longer matches the rectangle it had and
    // the next resize does its work again. Width and height are kept.
    const struct {
        int32_t attribute;
        int value;
    } cleared[] = {{ATTR_MANAGED, 0}, {KRN_ATTR_RESIZED, 0}, {KRN_ATTR_POSITION_X, UI_UNPLACED}, {KRN_ATTR_POSITION_Y, UI_UNPLACED}};
    bool ok = true;
    // A failed write does not end the loop: the other attributes are still cleared, and the
    // failure shows only in the result.
    for (const auto& c : cleared) {
        if (holds(component, c.attribute) && _ui_attr_modify_int(component, c.attribute, c.value) == -1)
            ok = false;
    }
    return ok ? 1 : 0;
}

int _ui_krn_unmanage_sub_tree(db_handle component)
{
    // The root loses its managed mark and the focus is taken out of the sub-tree before any
    // unmanage slot runs.
    if (holds(component, ATTR_MANAGED))
        (void)_ui_attr_modify_int(component, ATTR_MANAGED, 0);
    (void)_ui_krn_focus_leave_sub_tree(component);
    db_handle stop = DB_HANDLE_ERROR;
    // The filter differs from the one for managing: private sub-components are unmanaged too, and
    // only menu panes are left out. Children come before their parent, and the first component
    // that does not answer 1 stops the walk.
    const bool done = walk_post_order(
        component, [](db_handle child) { return !is_class(child, KRN_CLASS_MENU_PANE); },
        [](db_handle key) { return _ui_krn_unmanage(key) == 1; }, &stop);
    if (!done) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to unmanage sub tree: %s. Stopped at: %s",
                    "_ui_krn_unmanage_sub_tree", path(component), path(stop));
        return -1;
    }
    return 0;
}

int _ui_krn_unrealize(db_handle component)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_unrealize", component);
    // A class without the slot has nothing to undo and counts as done with 1; otherwise the slot's
    // own result is passed on.
    if (methods == nullptr || methods->unrealize == nullptr)
        return 1;
    return methods->unrealize(component);
}

int krn_is_managed(db_handle component)
{
    static const char* const caller = "_ui_krn_is_managed";
    if (component == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - component is DB_HANDLE_ERROR", caller);
        return -1;
    }
    // Two ways to tell. A component that holds the managed attribute answers by its value. For the
    // others the initial width decides: -1 after a reset means not managed, while 80 written by
    // _ui_krn_set_initial_size means managed. Neither readable gives -1 after a report.
    if (holds(component, ATTR_MANAGED))
        return _ui_attr_retrieve_int(component, ATTR_MANAGED) != 0 ? 1 : 0;
    int32_t width = 0;
    if (!holds(component, ATTR_INIT_WIDTH) || _ui_attr_retrieve(component, ATTR_INIT_WIDTH, &width) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_init_width_Attr of comp: %s", caller,
                    path(component));
        return -1;
    }
    return width >= 0 ? 1 : 0;
}

int krn_is_realized(db_handle component)
{
    // Room for either kind of value the read may store, cleared beforehand. A component is
    // realized when the address in its class parts is not null.
    union {
        void* address;
        double real;
    } parts{};
    // This read signals failure with 0, unlike the _ui_attr_ calls around it, which use -1.
    if (db_read_value(component, UI_ATTR_CLASS_PARTS, &parts) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_class_parts_Attr of device: %s",
                    "_ui_krn_is_realized", path(component));
        return -1;
    }
    return parts.address != nullptr ? 1 : 0;
}

int _ui_krn_is_resized(db_handle component)
{
    static const char* const caller = "_ui_krn_is_resized";
    if (component == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - component is DB_HANDLE_ERROR", caller);
        return -1;
    }
    int32_t value = 0;
    // With the flag held, its value decides and a failed read counts as not resized. Without it
    // the x position decides: any placed x means resized, and here a failed read gives -1.
    if (holds(component, KRN_ATTR_RESIZED)) {
        if (_ui_attr_retrieve(component, KRN_ATTR_RESIZED, &value) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_resized_Attr of comp: %s", caller,
                        path(component));
            return 0;
        }
        return value != 0 ? 1 : 0;
    }
    if (!holds(component, KRN_ATTR_POSITION_X) || _ui_attr_retrieve(component, KRN_ATTR_POSITION_X, &value) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_x_Attr of comp: %s", caller, path(component));
        return -1;
    }
    return value != UI_UNPLACED ? 1 : 0;
}

int _ui_krn_reset_geometry(db_handle component)
{
    walk_pre_order(component, [](db_handle key) {
        const int32_t class_id = krn_get_class_id(key);
        // A menu pane that is its own popup ancestor keeps its geometry, and so does all that lies
        // below it.
        if (class_id == KRN_CLASS_MENU_PANE && holds(key, ATTR_POPUP_ANCESTOR) &&
            static_cast<db_handle>(_ui_attr_retrieve_int(key, ATTR_POPUP_ANCESTOR)) == key)
            return false;
        // Keys without a class and placeholders are not changed themselves, but their children are
        // still visited.
        if (class_id < 0 || class_id == KRN_CLASS_P_HOLDER)
            return true;
        // -1 is what _ui_krn_set_initial_size takes as not set, so the next managing stores the
        // then natural size as initial and minimum size again.
        for (int32_t attribute : std::initializer_list<int32_t>{ATTR_INIT_WIDTH, ATTR_INIT_HEIGHT, KRN_ATTR_WIDTH,
                                                                KRN_ATTR_HEIGHT, KRN_ATTR_MIN_WIDTH, KRN_ATTR_MIN_HEIGHT}) {
            if (holds(key, attribute))
                (void)_ui_attr_modify_int(key, attribute, -1);
        }
        for (int32_t attribute : std::initializer_list<int32_t>{KRN_ATTR_RESIZED, ATTR_MANAGED}) {
            if (holds(key, attribute))
                (void)_ui_attr_modify_int(key, attribute, 0);
        }
        return true;
    });
    return 0;
}

// ---- Sizes ---------------------------------------------------------------------------------

int _ui_krn_get_size(db_handle component, ui_size* natural, ui_size* minimum)
{
    static const char* const caller = "_ui_krn_get_size";
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, component);
    if (methods == nullptr)
        return -1;
    // An error here, though _ui_krn_manage accepts a class without get_size: this caller wants
    // numbers that nothing else can supply. The component's own geometry is not written.
    if (methods->get_size == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - No get_size method defined for component: %s", caller, path(component));
        return -1;
    }
    return natural_size(component, methods, natural, minimum);
}

int _ui_krn_set_initial_size(db_handle component, int32_t width, int32_t height)
{
    // The current size is overwritten each time, but the four values below only while they are
    // negative. Managed first at 80 and later at 120, a component has width 120, while its initial
    // width stays 80, as does a minimum taken from it.
    bool ok = _ui_attr_modify_int(component, KRN_ATTR_WIDTH, width) != -1 &&
              _ui_attr_modify_int(component, KRN_ATTR_HEIGHT, height) != -1;
    const struct {
        int32_t attribute;
        int32_t value;
    } firsts[] = {{ATTR_INIT_WIDTH, width}, {ATTR_INIT_HEIGHT, height}, {KRN_ATTR_MIN_WIDTH, width},
                  {KRN_ATTR_MIN_HEIGHT, height}};
    for (const auto& f : firsts) {
        int32_t current = 0;
        // Each of the four attributes has to be readable, or the call fails, even if nothing would
        // have been written to it.
        if (!ok || _ui_attr_retrieve(component, f.attribute, &current) == -1) {
            ok = false;
            break;
        }
        if (current < 0 && _ui_attr_modify_int(component, f.attribute, f.value) == -1)
            ok = false;
    }
    return ok ? 0 : -1;
}

int _ui_krn_set_min_size(db_handle component, int32_t width, int32_t height)
{
    // A negative number leaves that direction as it is, so width and height can be set
    // independently. A failed write is not passed on.
    if (width >= 0)
        (void)_ui_attr_modify_int(component, KRN_ATTR_MIN_WIDTH, width);
    if (height >= 0)
        (void)_ui_attr_modify_int(component, KRN_ATTR_MIN_HEIGHT, height);
    return 0;
}

int krn_can_set_size_pos(db_handle component)
{
    static const char* const caller = "_ui_krn_can_set_size_pos";
    const db_handle parent = _ui_krn_get_parent(component);
    if (parent == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get parent of component: %s", caller, path(component));
        return 0;
    }
    // The parent decides, not the component. Its flag allows direct placing for any class; without
    // the flag only the three classes named below do. Every failure answers 0, which reads as not
    // allowed.
    if ((int_or(parent, UI_ATTR_COMPONENT_FLAGS, 0) & CHILDREN_PLACED_DIRECTLY) != 0)
        return 1;
    const int32_t class_id = krn_get_class_id(parent);
    if (class_id < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get class of parent: %s", caller, path(component));
        return 0;
    }
    return class_id == KRN_CLASS_DRAWING_AREA || class_id == KRN_CLASS_NAKED_WINDOW ||
                   class_id == KRN_CLASS_MZR_WINDOW
               ? 1
               : 0;
}

// ---- Geometry changes ---------------------------------------------------------------------

namespace {

// What a resize reads of the component before it writes.
constexpr int32_t RESIZE_NAMES = 9;
// The order has to match the enum in resize_component, where bit i of the read mask belongs to
// entry i. The static_assert there compares only the counts, so two swapped entries would go
// unnoticed.
constexpr int32_t s_resize_names[RESIZE_NAMES] = {UI_ATTR_CLASS_ID,    KRN_ATTR_RESIZED,    UI_ATTR_CLASS_PARTS,
                                                  KRN_ATTR_POSITION_X, KRN_ATTR_POSITION_Y, KRN_ATTR_WIDTH,
                                                  KRN_ATTR_HEIGHT,     ATTR_REDRAW,         ATTR_SHADOW};

// What every resize that goes on does: the geometry writes (with _Resized
// at 1 where held), the class's resize slot, then the shadow's resize.
// shadow: what the component held before the writes, when shadow_read; it
// stands while nothing but the writes changed the component.
int write_and_resize(db_handle component, const ui_rect& wanted, bool resized_held, const krn_class_record* record,
                     bool shadow_read, int32_t shadow)
{
    static const char* const caller = "_ui_krn_resize";
    // _Resized has to stay last: a count of 4 in place of 5 leaves it out for a component that
    // does not hold it.
    const int32_t geometry_names[] = {KRN_ATTR_POSITION_X, KRN_ATTR_POSITION_Y, KRN_ATTR_WIDTH, KRN_ATTR_HEIGHT,
                                      KRN_ATTR_RESIZED};
    const int32_t geometry[] = {wanted.x, wanted.y, wanted.width, wanted.height, 1};
    (void)_ui_attr_modify_ints(component, geometry_names, geometry, resized_held ? 5 : 4);
    // Read after the writes, the stamp also parts them from what the slot
    // changes: a change of the slot's takes a tick of its own.
    const uint32_t written = db_key_stamp(component);
    // A record the caller already has spares the look-up, and with it the report for a component
    // without methods.
    const ui_krn_inst_methods* methods =
        record != nullptr ? &record->inst_methods : krn_reported_inst_methods(caller, component);
    if (methods == nullptr)
        return -1;
    if (methods->resize != nullptr) {
        // The slot gets its own copy, so nothing it does with that rectangle can reach wanted,
        // which the shadow is given afterwards.
        const ui_rect copy = wanted;
        if (methods->resize(component, &copy) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to resize component: %s", caller, path(component));
            return -1;
        }
    }
    const auto follow = [](db_handle key, const void* geometry) {
        return _ui_krn_resize(key, static_cast<const ui_rect*>(geometry));
    };
    // The shadow read earlier is used again only if the slot left the component's stamp as it was
    // and the component is still live. Otherwise, or with stamp 0, it is read afresh through
    // follow_shadow.
    if (shadow_read && written != 0 && db_key_stamp(component) == written && krn_live(component)) {
        const auto key = static_cast<db_handle>(shadow);
        if (shadow != 0 && key != DB_HANDLE_ERROR && follow(key, &wanted) == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to resize shadow: %s, of component: %s", caller, path(key),
                        path(component));
        return 0;
    }
    return follow_shadow(caller, component, "%s - failed to resize shadow: %s, of component: %s", follow, &wanted);
}

// A resize a class's slot found settled (see krn_note_settled_resize): the
// component, the rectangle, and the database clock and era it holds for
// (a change of the display scale forgets it). A note is kept once the
// kernel's own steps of that resize are known to change nothing either.
struct SettledResize {
    // DB_HANDLE_ERROR marks an entry as empty, which is why clearing the handle is enough to
    // forget it.
    db_handle component = DB_HANDLE_ERROR;
    ui_rect rectangle{0, 0, 0, 0};
    uint64_t clock = 0; // db_clock_and_era()
};
// Filled by krn_note_settled_resize, typically from within a class's resize slot, and judged by
// resize_component when that slot has returned.
SettledResize s_noted;
// The one resize that _ui_krn_resize may skip. There is a single entry, so settling another
// component replaces it.
SettledResize s_settled;

bool same_rectangle(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The same resize again finds what the last found: nothing to do. Every
// value both the kernel's steps and the slot read lies in the database
// (its clock stands) or in what the note was given with.
bool settled(db_handle component, const ui_rect& wanted)
{
    // The comparison with the component comes first because it turns most calls away at once. Any
    // change of the database moves the clock and ends the entry. The realized test has to be the
    // kernel's own, since a client's may depend on things outside the database.
    return component == s_settled.component && same_rectangle(wanted, s_settled.rectangle) &&
           db_clock_and_era() == s_settled.clock && _ui_krn_realized_test() == krn_is_realized;
}

// The resize past the settled test, out of line so that the test needs
// no stack frame of its own.
[[gnu::noinline]] int resize_component(db_handle component, const ui_rect* rectangle);

} // namespace

void krn_note_settled_resize(db_handle component, const ui_rect* rectangle)
{
    // A client's realized test may answer otherwise with the database
    // unchanged: nothing is kept under it.
    if (!krn_realized_reads_parts()) {
        // The older entries go as well, since they too would be used while the client's test is
        // installed.
        krn_forget_settled_resize();
        return;
    }
    // The clock is taken at the moment of the note, so any database change after it, whether by
    // the slot or the kernel, shows as a difference in resize_component.
    s_noted = {component, *rectangle, db_clock_and_era()};
}

void krn_forget_settled_resize()
{
    s_noted.component = DB_HANDLE_ERROR;
    s_settled.component = DB_HANDLE_ERROR;
}

int _ui_krn_resize(db_handle component, const ui_rect* rectangle)
{
    // Returning early loses no message and no shadow: resizes that report or follow a shadow are
    // not kept as settled.
    if (settled(component, *rectangle))
        return 0;
    return resize_component(component, rectangle);
}

namespace {

int resize_component(db_handle component, const ui_rect* rectangle)
{
    // The rectangle is copied before anything is called, so the slots and reports that run below
    // cannot change it through the caller's storage.
    const ui_rect wanted = *rectangle;
    // What a live component holds itself is read in one look-up of its key
    // (bit i of own: s_resize_names[i] read); the rest goes the checking
    // way, which reads a name held by an ancestor and reports what is
    // missing.
    enum : int32_t { CLASS, RESIZED, PARTS, X, Y, WIDTH, HEIGHT, REDRAW, SHADOW, NAMES };
    static_assert(NAMES == RESIZE_NAMES);
    db_scalar held[NAMES] = {};
    const bool live = krn_live(component);
    // For a component that is not live the mask is 0, so each value below goes through the
    // checking functions.
    const uint32_t own = live ? db_read_own_values(component, s_resize_names, NAMES, held) : 0;
    const auto has = [own](int32_t i) { return ((own >> i) & 1U) != 0; };
    // Takes the value already read, or else asks int_or, which supplies the given fallback when
    // the attribute is absent.
    const auto own_or = [&](int32_t i, int32_t absent) {
        return has(i) ? held[i].integer : int_or(component, s_resize_names[i], absent);
    };
    // A component of a known class is read one look-up an attribute.
    const krn_class_record* record =
        !live ? nullptr
              : has(CLASS) ? krn_class_by_id(held[CLASS].integer & KRN_CLASS_ID_MASK) : krn_class_of_key(component);
    int32_t resized_value = 0;
    bool holds_resized = false;
    // Both branches find out whether _Resized is held. With a record its value is fetched at the
    // same time and used directly below; without one _ui_krn_is_resized has to read it and report
    // failures.
    if (record != nullptr) {
        holds_resized = has(RESIZED) || krn_read_int(component, KRN_ATTR_RESIZED, &resized_value);
        if (has(RESIZED))
            resized_value = held[RESIZED].integer;
    } else {
        holds_resized = holds(component, KRN_ATTR_RESIZED);
    }
    // A component without _Resized is judged by _ui_krn_is_resized, that is by whether its x is
    // placed. The answer may also be -1, which does not pass the test for 1 below.
    const int resized = record != nullptr && holds_resized ? (resized_value != 0 ? 1 : 0) : _ui_krn_is_resized(component);
    // The class parts already read answer the question only while the installed test is one that
    // reads them; otherwise the test itself has to be asked.
    const auto realized = [&] {
        return has(PARTS) && krn_realized_reads_parts() ? held[PARTS].address != nullptr
                                                        : _ui_krn_is_realized(component) == 1;
    };
    // Nothing is done when a realized component that was resized before gets the rectangle it
    // already has, say 10, 20, 100, 30 twice in a row. Containers are excepted: their slot runs
    // again for the same rectangle, and only a settled note can spare it.
    if (resized == 1 &&
        (record != nullptr ? record->kind != KRN_KIND_CONTAINER : _ui_krn_is_container_class(component) != 1) &&
        realized() && own_or(X, UI_UNPLACED) == wanted.x && own_or(Y, UI_UNPLACED) == wanted.y &&
        own_or(WIDTH, -1) == wanted.width && own_or(HEIGHT, -1) == wanted.height)
        return 0;
    // The message is all that happens: the resize goes on. An absent attribute counts as redraw
    // being on.
    const bool redraw_off = own_or(REDRAW, 1) == 0;
    if (redraw_off)
        uimsg_error(UIMSG_APPLICATION, "Component '%s' is being resized when UI_redraw_Attr = FALSE\n",
                    path(component));
    const int result = write_and_resize(component, wanted, holds_resized, record, has(SHADOW), held[SHADOW].integer);
    // The slot's note stands where the kernel's steps of this resize
    // changed nothing either (the clock stood since the note) and would
    // not act again: a resize that reports or follows a shadow does so
    // every time.
    if (s_noted.component == component) {
        int32_t shadow = 0;
        const bool kept = result == 0 && !redraw_off && same_rectangle(s_noted.rectangle, wanted) &&
                          s_noted.clock == db_clock_and_era() &&
                          !(krn_read_int(component, ATTR_SHADOW, &shadow) && shadow != 0 &&
                            static_cast<db_handle>(shadow) != DB_HANDLE_ERROR);
        // The note is used up whether it is kept or not, so it cannot be taken for the result of a
        // later resize. An earlier settled entry, even of another component, is replaced or
        // dropped at the same time.
        s_settled = s_noted;
        if (!kept)
            s_settled.component = DB_HANDLE_ERROR;
        s_noted.component = DB_HANDLE_ERROR;
    }
    return result;
}

} // namespace

int _ui_krn_resize_reads_own(db_handle component)
{
    // Answers 1 only if the component itself holds all nine values that a resize reads: bits 0 to
    // 8 set, or 511. A single one that is missing gives 0.
    db_scalar held[RESIZE_NAMES] = {};
    return krn_live(component) && db_read_own_values(component, s_resize_names, RESIZE_NAMES, held) ==
                                      (1U << RESIZE_NAMES) - 1
               ? 1
               : 0;
}

int _ui_krn_resize_known(db_handle component, const ui_rect* rectangle, const ui_krn_known_geometry* known)
{
    const ui_rect& held = known->geometry;
    // known must describe the component as it is now, since its geometry is compared without
    // reading the database. An unknown class, a container or an unchanged rectangle goes the
    // reading way.
    const krn_class_record* record = krn_class_by_id(known->class_id);
    // The same geometry may need no resize at all, and a resized
    // component's realized state is asked of the realized test a client
    // installed before the geometry is compared: the reading way does both.
    if (record == nullptr || record->kind == KRN_KIND_CONTAINER || (!known->unresized && !krn_realized_reads_parts()) ||
        (rectangle->x == held.x && rectangle->y == held.y && rectangle->width == held.width &&
         rectangle->height == held.height))
        return _ui_krn_resize(component, rectangle);
    // _Resized is written only when known says that it still stands at 0; otherwise it needs no
    // write. The last two arguments state that the component has no shadow, so this way is only
    // for components known to have none.
    return write_and_resize(component, *rectangle, known->unresized, record, true, 0);
}

int _ui_krn_reposition(db_handle component, const ui_point* position)
{
    static const char* const caller = "_ui_krn_reposition";
    const int realized = _ui_krn_is_realized(component);
    if (realized == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determining if component <%s> is realized", caller,
                    path(component));
        return -1;
    }
    // An unrealized component is left as it is: the new position is not stored either, and the
    // call still answers 0.
    if (realized == 0)
        return 0;
    const ui_point wanted = *position;
    // A component not resized yet gets a full resize instead, at its new place with the size it
    // holds. Held at 100 by 30 and moved to 10, 20, it is resized to 10, 20, 100, 30, which also
    // sets _Resized to 1.
    if (holds(component, KRN_ATTR_RESIZED) && _ui_attr_retrieve_int(component, KRN_ATTR_RESIZED) == 0) {
        uimsg_info(UIMSG_UI_INTERNAL, "Component '%s' is being repositioned when UI_resized_Attr = FALSE\n",
                   path(component));
        const ui_rect rectangle = {wanted.x, wanted.y, int_or(component, KRN_ATTR_WIDTH, 0),
                                   int_or(component, KRN_ATTR_HEIGHT, 0)};
        return _ui_krn_resize(component, &rectangle);
    }
    if (int_or(component, KRN_ATTR_POSITION_X, UI_UNPLACED) == wanted.x && int_or(component, KRN_ATTR_POSITION_Y, UI_UNPLACED) == wanted.y)
        return 0;
    (void)_ui_attr_modify_int(component, KRN_ATTR_POSITION_X, wanted.x);
    (void)_ui_attr_modify_int(component, KRN_ATTR_POSITION_Y, wanted.y);
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, component);
    if (methods == nullptr)
        return -1;
    // The new position has been written by now, so the slot finds it in the component. If the slot
    // fails, the written position stays and the shadow is not moved.
    if (methods->reposition != nullptr && methods->reposition(component, &wanted) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to reposition component: %s", caller, path(component));
        return -1;
    }
    return follow_shadow(caller, component, "%s - failed to reposition shadow: %s, of component: %s",
                         [](db_handle shadow, const void* geometry) {
                             return _ui_krn_reposition(shadow, static_cast<const ui_point*>(geometry));
                         },
                         &wanted);
}

int _ui_krn_allow_resize(db_handle component, ui_size* size)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_allow_resize", component);
    // 1 means allowed, and that is the answer for a class without an opinion. The slot gets a size
    // it may change, so a caller should look at *size again afterwards.
    if (methods == nullptr || methods->allow_resize == nullptr)
        return 1;
    return methods->allow_resize(component, size);
}

int _ui_krn_child_resize(db_handle child, const ui_size* size)
{
    // This is a request to the parent, not a resize: a parent class without the slot makes it
    // succeed without any effect.
    return ask_parent("_ui_krn_child_resize", child, &ui_krn_inst_methods::child_resize, size,
                      "%s - failed to resize child '%s' of component '%s'");
}

int _ui_krn_child_reposition(db_handle child, const ui_point* position)
{
    return ask_parent("_ui_krn_child_reposition", child, &ui_krn_inst_methods::child_reposition, position,
                      "%s - failed to reposition child '%s' of component '%s'");
}

// ---- Notifications to the parent ----------------------------------------------------------

int _ui_krn_child_resized(db_handle parent, db_handle child)
{
    static const char* const caller = "_ui_krn_child_resized";
    // A hidden child gives up the focus and keeps its flag. For a visible child that is no
    // container the flag goes to 0, so the parent's next resize reaches the child's slot even with
    // an unchanged rectangle.
    if (holds(child, KRN_ATTR_VISIBLE) && _ui_attr_retrieve_int(child, KRN_ATTR_VISIBLE) == 0)
        (void)_ui_krn_focus_leave_sub_tree(child);
    else if (_ui_krn_is_container_class(child) != 1 && holds(child, KRN_ATTR_RESIZED))
        (void)_ui_attr_modify_int(child, KRN_ATTR_RESIZED, 0);
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, parent);
    if (methods == nullptr)
        return -1;
    // The notification slots take the parent and the child, while the request slots used by
    // ask_parent take the child and the wanted geometry.
    if (methods->child_resized != nullptr && methods->child_resized(parent, child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed notify component '%s' that child '%s' resized", caller,
                    path(parent), path(child));
        return -1;
    }
    return 0;
}

int krn_child_resized_notify(db_handle component)
{
    return _ui_krn_child_resized(_ui_krn_get_parent(component), component);
}

int _ui_krn_child_min_resized(db_handle child)
{
    static const char* const caller = "_ui_krn_child_min_resized";
    const db_handle parent = _ui_krn_get_parent(child);
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, parent);
    if (methods == nullptr)
        return -1;
    // Only the parent is told. Unlike _ui_krn_child_resized this leaves the child's focus and
    // _Resized alone.
    if (methods->child_min_resized != nullptr && methods->child_min_resized(parent, child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed notify component '%s' that child '%s' resized", caller,
                    path(parent), path(child));
        return -1;
    }
    return 0;
}

int krn_child_modified(db_handle child)
{
    const db_handle parent = _ui_krn_get_parent(child);
    // A component without a usable parent is no error here. The methods are also fetched without a
    // report, so this can be called for any component; the slot's result is passed on as it is.
    if (parent == DB_HANDLE_ERROR || !db_is_key_handle(parent))
        return 0;
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(parent);
    if (methods == nullptr || methods->child_modified == nullptr)
        return 0;
    return methods->child_modified(parent, child);
}

// ---- Drawing ---------------------------------------------------------------------------------

int _ui_krn_draw_foreground(db_handle component, const ui_rect* area, ui_gfx* gfx)
{
    // Drawing needs a native context behind gfx. Without one the call fails with -1 before any
    // class is asked.
    if (gfx == nullptr || _ui_krn_gfx_native(gfx) == nullptr)
        return -1;
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_draw_foreground", component);
    if (methods == nullptr)
        return -1;
    return methods->draw_foreground != nullptr ? methods->draw_foreground(component, gfx, area) : 0;
}

int _ui_krn_parent_draw_background(db_handle component, const ui_rect* area, const ui_rect* leave_out,
                                   const ui_point* offset, ui_gfx* gfx)
{
    if (gfx == nullptr || _ui_krn_gfx_native(gfx) == nullptr)
        return -1;
    // The background comes from the key directly above the component in the database.
    const db_handle parent = db_parent_key(component);
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_parent_draw_background", parent);
    if (methods == nullptr)
        return -1;
    const int32_t x = int_or(component, KRN_ATTR_POSITION_X, UI_UNPLACED);
    const int32_t y = int_or(component, KRN_ATTR_POSITION_Y, UI_UNPLACED);
    // Without an area the whole component is drawn, in its own coordinates from 0, 0.
    const ui_rect drawn = area != nullptr ? *area
                                          : ui_rect{0, 0, int_or(component, KRN_ATTR_WIDTH, 0),
                                                    int_or(component, KRN_ATTR_HEIGHT, 0)};
    if (x == UI_UNPLACED || y == UI_UNPLACED || drawn.width <= 0 || drawn.height <= 0)
        return -1;
    // The offset is reduced by the component's position. A component at 10, 20 gives -10, -20
    // without an offset, and -7, -16 with the offset 3, 4.
    const ui_point moved = offset != nullptr ? ui_point{offset->x - x, offset->y - y} : ui_point{-x, -y};
    // A parent that cannot draw a background is a failure here, whereas an absent draw_foreground
    // slot counts as success.
    if (methods->parent_draw_background == nullptr)
        return -1;
    return methods->parent_draw_background(parent, component, &drawn, leave_out, &moved, gfx);
}

int _ui_krn_redraw_overlapping(db_handle component, const ui_rect* rectangle)
{
    db_handle from = component;
    // Whether the key holds its overlapping ancestor and which, in one read:
    // every button redraws through here before and after each callback.
    int32_t held = 0;
    while (from != DB_HANDLE_ERROR && krn_read_int(from, ATTR_OVERLAPPING_ANCESTOR, &held)) {
        const auto ancestor = static_cast<db_handle>(held);
        // The value may be DB_HANDLE_ERROR or name a key that is gone; either ends the search with
        // 0.
        if (ancestor == DB_HANDLE_ERROR || !db_is_key_handle(ancestor))
            break;
        const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(ancestor);
        if (methods != nullptr && methods->redraw_overlapping != nullptr) {
            // Each ancestor gets the component the call began with, not the key the search has
            // reached. 0 lets the search go on upwards; any other answer ends it and is returned.
            const int answer = methods->redraw_overlapping(ancestor, component, rectangle);
            if (answer != 0)
                return answer;
        }
        // The search resumes above the ancestor, so the ancestor's own value is not read to find
        // itself again. A key that is its own parent would keep the loop going for ever, hence the
        // test.
        const db_handle next = db_parent_key(ancestor);
        if (next == ancestor)
            break;
        from = next;
    }
    return 0;
}

int krn_refresh_colors(db_handle component, int32_t flags)
{
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    // The answers are 1 for done or nothing to do and 0 for failure, not the 0 and -1 used by most
    // functions here.
    if (methods == nullptr || (methods->refresh_colors == nullptr && methods->refresh_colors_flags == nullptr))
        return 1;
    // The style and fonts have to be brought up to date before the slot runs, or it would choose
    // its colours by the old ones.
    if ((flags & REFRESH_STYLE) != 0) {
        (void)_ui_style_update_component_style_id(component);
        (void)_ui_font_attrs_changed(component);
    }
    // The slot that takes flags is preferred; the plain one runs only where a class lacks it and
    // cannot see the flags.
    if (methods->refresh_colors_flags != nullptr)
        return methods->refresh_colors_flags(component, flags) == -1 ? 0 : 1;
    return methods->refresh_colors(component) == -1 ? 0 : 1;
}

int _ui_krn_get_nursery(db_handle component, db_handle child, void** nursery)
{
    static const char* const caller = "_ui_krn_get_nursery";
    if (nursery == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - nursery is NULL for component: %s", caller, path(component));
        return -1;
    }
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, component);
    if (methods == nullptr)
        return -1;
    // A class that keeps different nurseries for different children answers first. With neither
    // slot the result is -1 without a report, and *nursery is not touched.
    if (methods->get_child_nursery != nullptr)
        return methods->get_child_nursery(component, child, nursery);
    if (methods->get_nursery == nullptr)
        return -1;
    return methods->get_nursery(component, nursery);
}

// ---- Docking -----------------------------------------------------------------------------------

int _ui_krn_get_dock_notify(db_handle component, int32_t argument, int32_t flag)
{
    static const char* const caller = "_ui_krn_get_dock_notify";
    const ui_krn_inst_methods* methods = krn_reported_inst_methods(caller, component);
    // No methods or no slot counts as success, so a sub-tree may contain components that take no
    // interest in docking.
    if (methods == nullptr || methods->dock_notify == nullptr)
        return 0;
    if (methods->dock_notify(component, argument, flag) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - dock_notify failed on component: %s", caller, path(component));
        return -1;
    }
    return 0;
}

int _ui_krn_dock_notify_sub_tree(db_handle component, int32_t argument, int32_t flag)
{
    int result = 0;
    walk_pre_order(component, [&](db_handle key) {
        // walk_pre_order cannot be ended early, so after a failure each key still reached answers
        // false at once and gets no notification. The -1 is kept as the result.
        if (result == -1)
            return false;
        result = _ui_krn_get_dock_notify(key, argument, flag != 0 ? 1 : 0);
        return result != -1;
    });
    return result;
}

db_handle _ui_krn_get_docked_parent(db_handle component)
{
    // Private attribute ids depend on the class, so the id has to be found by name. Components
    // other than dialogs skip the search and go straight to their ordinary parent.
    const int32_t docked_parent = is_class(component, KRN_CLASS_DIALOG) ? private_attr_id(component, "_DockedParent") : -1;
    if (docked_parent != -1 && holds(component, docked_parent)) {
        const auto docked = static_cast<db_handle>(_ui_attr_retrieve_int(component, docked_parent));
        // 0 and DB_HANDLE_ERROR both mean not docked; the ordinary parent is given then.
        if (docked != DB_HANDLE_ERROR && docked != 0)
            return docked;
    }
    return krn_parent_or_device(component);
}

db_handle krn_parent_or_device(db_handle component)
{
    const db_handle device = _ui_krn_get_device(component);
    // A component that is its own device, such as a top-level dialog, is answered with itself and
    // not with the key above it.
    if (device == component)
        return component;
    return _ui_krn_get_parent(component);
}
