// This module implements the UserDefined kind's children: sub-components
// added and destroyed through operations, kept out of their device's name
// hash and reached by the item operations; their nurseries, their
// placement at the positions and sizes the application gives, and their
// stacking order with the AlwaysOnTop children in front.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/components/viewers/drawarea.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/userdef_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/platform/plat_view.h"

using namespace userdef;

namespace {

// The position counts the component's subkeys from 0 and is the number under which a leaf's
// placement is reserved, created and destroyed. A handle that is not a direct child gives -1.
int32_t userdef_position(db_handle component, db_handle child)
{
    int32_t at = 0;
    for (db_handle key = db_first_subkey(component); key != DB_HANDLE_ERROR; key = db_next_subkey(component, key), ++at) {
        if (key == child)
            return at;
    }
    return -1;
}

// Only an answer of exactly 1 counts, so any other answer is taken as "not a leaf".
bool is_leaf(db_handle child)
{
    return _ui_is_leaf_or_cascade(child) == 1;
}

void forget_sub_component(db_handle component, db_handle child)
{
    const int32_t* entries = nullptr;
    const int32_t count = holds(component, ATTR_SUB_COMPONENTS) ? _ui_attr_retrieve(component, ATTR_SUB_COMPONENTS, &entries) : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (static_cast<db_handle>(entries[i]) == child) {
            (void)_ui_attr_remove_array(component, ATTR_SUB_COMPONENTS, 1, i);
            return;
        }
    }
}

// A grandchild added through an item's operation leaves the list when it
// goes (data: the UserDefined; extra: the grandchild).
int forget_when_destroyed(intptr_t data, intptr_t extra)
{
    forget_sub_component(static_cast<db_handle>(data), static_cast<db_handle>(extra));
    return 0;
}

// These values mark a child as not yet placed: place_child keeps a child with NO_POSITION hidden,
// and userdef_child_reposition leaves one with a negative size alone.
void unplace(db_handle child)
{
    (void)_ui_attr_modify_int(child, ATTR_X, NO_POSITION);
    (void)_ui_attr_modify_int(child, ATTR_Y, NO_POSITION);
    (void)_ui_attr_modify_int(child, ATTR_WIDTH, -1);
    (void)_ui_attr_modify_int(child, ATTR_HEIGHT, -1);
}

} // namespace

namespace userdef {

db_handle find_sub_component(db_handle component, const char* name)
{
    const int32_t* entries = nullptr;
    const int32_t count = holds(component, ATTR_SUB_COMPONENTS) ? _ui_attr_retrieve(component, ATTR_SUB_COMPONENTS, &entries) : 0;
    for (int32_t i = 0; i < count && name != nullptr; ++i) {
        const auto child = static_cast<db_handle>(entries[i]);
        // The list holds plain handles, so each is tested to be a live key before its name is
        // read.
        if (child == DB_HANDLE_ERROR || db_is_key_handle(child) == 0)
            continue;
        const char* own = db_key_name(child);
        // The first entry with the name settles the search: if it is not a sub-component, the
        // answer is DB_HANDLE_ERROR and later entries are not tried.
        if (own != nullptr && std::strcmp(own, name) == 0)
            return _ui_krn_is_sub_component(child) == 1 ? child : DB_HANDLE_ERROR;
    }
    return DB_HANDLE_ERROR;
}

void adopt_sub_component(db_handle component, db_handle child)
{
    // The private bit is added to the class id and the other bits are kept.
    const int32_t class_id = int_or(child, ATTR_CLASS_ID, 0);
    (void)_ui_attr_modify_int(child, ATTR_CLASS_ID, class_id | KRN_CLASS_ID_PRIVATE);
    const db_handle device = _ui_krn_get_device(child);
    // The name may belong to another component in the device's hash, so the entry is removed only
    // if it leads to this very child.
    if (device != DB_HANDLE_ERROR && krn_find_in_device_hash(device, db_key_name(child)) == child)
        (void)_ui_krn_device_hash_remove(device, child);
    const int32_t handle = static_cast<int32_t>(child);
    (void)_ui_attr_insert_array(component, ATTR_SUB_COMPONENTS, &handle, 1, -1);
}

int add_sub_component(db_handle component, const ui_attr_slot* arguments)
{
    // Slot 0 holds the name and slot 1 the class; the slots from 2 on are passed to the new
    // component as its creation arguments.
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "UserDefined AddComponent: New component name is NULL");
        return -1;
    }
    if (klass == 0) {
        uimsg_error(UIMSG_APPLICATION, "UserDefined AddComponent: New component class is NULL");
        return -1;
    }
    const db_handle child = _ui_krn_class_vcreate_component(component, name, klass, arguments + 2);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", "userdef_do_operation",
                    _ui_krn_class_name(klass), path(component), name);
        return -1;
    }
    // Whatever position and size creation left are wiped, so the child stays hidden until the
    // application places it.
    unplace(child);
    if (is_managed(component)) {
        (void)_ui_krn_manage_sub_tree(child);
        // A child without the redraw attribute counts as having it switched on; with it switched
        // off, the component's size is not worked out again here.
        if (!holds(child, ATTR_REDRAW) || flag(child, ATTR_REDRAW))
            (void)userdef_child_resized(component, child);
    }
    // Adoption comes last, so the failures above leave the sub-component list and the device's
    // hash as they were.
    adopt_sub_component(component, child);
    return 0;
}

int destroy_child(db_handle component, const char* name)
{
    // Only direct children are looked up here, so a grandchild taken in by adopt_grandchild is not
    // found by this operation.
    const db_handle child = name != nullptr ? db_subkey_by_name(component, name) : DB_HANDLE_ERROR;
    // The position has to be read before the deletion, because the child is no longer among the
    // subkeys afterwards and its placement is destroyed by this number.
    const int32_t position = child != DB_HANDLE_ERROR ? userdef_position(component, child) : -1;
    if (child == DB_HANDLE_ERROR || _ui_krn_is_sub_component(child) != 1 || position < 0) {
        uimsg_error(UIMSG_APPLICATION, "UserDefined DeleteComponent: Could not find component named <%s>",
                    name != nullptr ? name : "");
        return -1;
    }
    // The child leaves the stacking order while its key and view still exist, since stack_child
    // needs both to hide it.
    stack_child(component, child, false, nullptr);
    if (_ui_krn_delete_component_by_handle(component, child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s",
                    "userdef_destroy_child", name, path(component));
        return -1;
    }
    if (is_realized(component))
        (void)comp::call_row_slot(userdef_platform().destroy_placement, component, position);
    forget_sub_component(component, child);
    return 0;
}

// The entries belong to the attribute and may change when it is written, so a caller that modifies
// the order must copy them first. A failed retrieve counts as an empty order.
int32_t stacking_order(db_handle component, const int32_t** entries)
{
    *entries = nullptr;
    const int32_t count = holds(component, ATTR_STACK_ORDER) ? _ui_attr_retrieve(component, ATTR_STACK_ORDER, entries) : 0;
    return std::max(count, 0);
}

// The order runs from front to back. The child is taken out, put in again if it is visible, and
// the result is stored; a realized component then has the child's view moved to match.
void stack_child(db_handle component, db_handle child, bool visible, const ui_rect* placement)
{
    const int32_t* entries = nullptr;
    const int32_t count = stacking_order(component, &entries);
    std::vector<int32_t> order(entries, entries + count);
    // Removing the child first keeps it from standing in the order twice and makes at an index
    // among the others.
    order.erase(std::remove(order.begin(), order.end(), static_cast<int32_t>(child)), order.end());
    size_t at = order.size();
    if (visible) {
        if (flag(child, ATTR_ALWAYS_ON_TOP)) {
            at = 0;
        } else {
            for (size_t i = 0; i < order.size(); ++i) {
                const auto entry = static_cast<db_handle>(order[i]);
                // A child that is not AlwaysOnTop goes before the first entry that has the
                // attribute switched off. With T1 and T2 on top and A and B not, the order T1, T2,
                // A, B becomes T1, T2, C, A, B; if no such entry exists, the child goes last.
                if (holds(entry, ATTR_ALWAYS_ON_TOP) && !flag(entry, ATTR_ALWAYS_ON_TOP)) {
                    at = i;
                    break;
                }
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), static_cast<int32_t>(child));
    }
    (void)_ui_attr_modify(component, ATTR_STACK_ORDER, order.empty() ? nullptr : order.data(),
                          static_cast<int32_t>(order.size()));
    // The order is stored even while there are no views yet, so it is not lost before the
    // component is realized.
    if (!is_realized(component))
        return;
    // A leaf is shown through the placement view the component holds for it, while other children
    // have a view of their own as the first of their class parts.
    const auto view_of = [component](db_handle entry) -> ui_view* {
        if (is_leaf(entry))
            return placement_view(component, userdef_position(component, entry));
        ui_view* const* parts = static_cast<ui_view* const*>(ptr_or_null(entry, ATTR_CLASS_PARTS));
        return parts != nullptr ? parts[0] : nullptr;
    };
    ui_view* view = view_of(child);
    if (view == nullptr)
        return;
    // The sibling is the entry directly in front of the child, and null when the child is in front
    // or hidden. The rectangle goes along only for a leaf, as the other children are positioned by
    // their own resize and reposition.
    ui_view* sibling = visible && at > 0 ? view_of(static_cast<db_handle>(order[at - 1])) : nullptr;
    (void)comp::call_row_slot(userdef_platform().place, component, view, is_leaf(child) ? placement : nullptr,
                              sibling);
}

int userdef_get_nursery(db_handle component, db_handle child, void** nursery)
{
    // The component's own view has to exist first, as it is either the nursery itself or what the
    // placements belong to.
    if (realize(component) == -1)
        return -1;
    const int32_t position = userdef_position(component, child);
    reserve_placement(component, position);
    // A leaf gets a placement view of its own, made on first demand and used again later; the
    // other children share the component's view.
    if (child != DB_HANDLE_ERROR && is_leaf(child)) {
        if (placement_view(component, position) == nullptr)
            (void)comp::call_row_slot(userdef_platform().create_placement, component, position);
        *nursery = placement_view(component, position);
    } else {
        *nursery = component_view(component);
    }
    return *nursery != nullptr ? 0 : -1;
}

// Places a child at its stored position, after giving it the wanted size if resize_child is set,
// and then puts it into the stacking order with the resulting rectangle.
int place_child(db_handle child, const ui_size& wanted, bool resize_child)
{
    const db_handle component = _ui_krn_get_parent(child);
    ui_point at = {int_or(child, ATTR_X, NO_POSITION), int_or(child, ATTR_Y, NO_POSITION)};
    // One missing coordinate is enough to count as unplaced.
    const bool unplaced = at.x == NO_POSITION || at.y == NO_POSITION;
    ui_size size = wanted;
    if (resize_child) {
        if (is_leaf(child)) {
            // A leaf fills its placement view, so it is resized at {0, 0} and the view carries the
            // position. X and Y are written back afterwards, so that they still hold what the
            // application gave, NO_POSITION included.
            const ui_rect rect = {0, 0, wanted.width, wanted.height};
            (void)_ui_krn_resize(child, &rect);
            (void)_ui_attr_modify_int(child, ATTR_X, at.x);
            (void)_ui_attr_modify_int(child, ATTR_Y, at.y);
        } else {
            const ui_rect rect = {unplaced ? 0 : at.x, unplaced ? 0 : at.y, wanted.width, wanted.height};
            (void)_ui_krn_resize(child, &rect);
        }
        // The size is read back, as the child may have settled on another one than was wanted.
        size = {int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
    }
    if (unplaced)
        at = {0, 0};
    // A child at {10, 20} of 100 by 30 gets the placement {10, 20, 100, 30}; one that is unplaced
    // or invisible gets an empty one and leaves the stacking order.
    const bool visible = !unplaced && flag(child, ATTR_VISIBLE);
    const ui_rect placement = visible ? ui_rect{at.x, at.y, size.width, size.height} : ui_rect{0, 0, 0, 0};
    stack_child(component, child, visible, &placement);
    return 0;
}

int userdef_child_reposition(db_handle child, const ui_point* position)
{
    const ui_size size = {int_or(child, ATTR_WIDTH, -1), int_or(child, ATTR_HEIGHT, -1)};
    // A child without a size, as unplace leaves it, has nothing to show yet.
    if (size.width < 0 || size.height < 0)
        return 0;
    const db_handle component = _ui_krn_get_parent(child);
    // As in place_child, a leaf stays at {0, 0} inside its placement view, and the real position
    // goes into X and Y afterwards. A child that is not realized is resized instead of moved.
    if (is_leaf(child)) {
        if (is_realized(child)) {
            const ui_point origin = {0, 0};
            (void)_ui_krn_reposition(child, &origin);
        } else {
            const ui_rect rect = {0, 0, size.width, size.height};
            (void)_ui_krn_resize(child, &rect);
        }
        (void)_ui_attr_modify_int(child, ATTR_X, position->x);
        (void)_ui_attr_modify_int(child, ATTR_Y, position->y);
    } else if (is_realized(child)) {
        (void)_ui_krn_reposition(child, position);
    } else {
        const ui_rect rect = {position->x, position->y, size.width, size.height};
        (void)_ui_krn_resize(child, &rect);
    }
    // An invisible child keeps its position here but gets a width and height of 0.
    const bool visible = flag(child, ATTR_VISIBLE);
    const ui_rect placement =
        visible ? ui_rect{position->x, position->y, size.width, size.height} : ui_rect{position->x, position->y, 0, 0};
    stack_child(component, child, visible, &placement);
    return 0;
}

int userdef_child_resize(db_handle child, const ui_size* size)
{
    return place_child(child, *size, true);
}

int userdef_child_resized(db_handle component, db_handle child)
{
    ui_size natural = {0, 0};
    ui_size minimum = {0, 0};
    // The old sizes are read before the calls below overwrite them, as the comparisons at the end
    // need them.
    const ui_size before = {int_or(component, ATTR_WIDTH, -1), int_or(component, ATTR_HEIGHT, -1)};
    const ui_size least_before = {int_or(component, ATTR_MIN_WIDTH, -1), int_or(component, ATTR_MIN_HEIGHT, -1)};
    if (_ui_krn_get_size(component, &natural, &minimum) == -1)
        return -1;
    (void)_ui_krn_set_initial_size(component, natural.width, natural.height);
    (void)_ui_attr_modify_int(component, ATTR_INIT_WIDTH, natural.width);
    (void)_ui_attr_modify_int(component, ATTR_INIT_HEIGHT, natural.height);
    (void)_ui_krn_set_min_size(component, minimum.width, minimum.height);
    if (child != DB_HANDLE_ERROR) {
        // A newly added child has a size of -1, which is raised to 0 here before it is passed on.
        const ui_size current = {std::max(0, int_or(child, ATTR_WIDTH, 0)), std::max(0, int_or(child, ATTR_HEIGHT, 0))};
        (void)userdef_child_resize(child, &current);
    }
    // The parent is told of a change of the natural size first; a change of the minimum is
    // reported only when the natural size stayed the same, so at most one notice goes out.
    if (natural.width != before.width || natural.height != before.height)
        return _ui_krn_child_resized_notify(component) == -1 ? -1 : 0;
    if (minimum.width != least_before.width || minimum.height != least_before.height)
        return _ui_krn_child_min_resized(component);
    return 0;
}

// destroy_child takes its own children off the list, but a grandchild is destroyed through its own
// parent. The destroy action therefore removes it, so that no dead handle stays in the component's
// list.
void adopt_grandchild(db_handle component, db_handle grandchild)
{
    adopt_sub_component(component, grandchild);
    (void)_ui_krn_add_action(grandchild, UI_ACTION_DESTROY_NOTIFY, forget_when_destroyed,
                             static_cast<intptr_t>(component), static_cast<intptr_t>(grandchild));
}

} // namespace userdef
