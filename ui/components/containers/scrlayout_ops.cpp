// This module implements the operations a ScrolledLayout answers: making,
// removing, showing, finding and counting template instances, adding and
// removing templates, scrolling an instance into view, reconciling the
// instances with a new Names value, and the internal operations of drag
// scrolling. Arguments arrive as the operation's run of 8-byte slots.
#include <algorithm>
#include <cstring>
#include <utility>

#include "ui/components/class_steps/internal/comp_copy.h"
#include "ui/components/containers/internal/scrlayout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_timer.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

using namespace scrlayout;

namespace {

// The null and empty tests come before strchr, which needs a real string. A slash anywhere in the
// name refuses it.
bool valid_name(const char* name)
{
    return name != nullptr && name[0] != 0 && std::strchr(name, '/') == nullptr;
}

// A template by name: a child of the layout, else a menu of the device.
struct template_ref {
    db_handle key;
    int32_t position;
    bool menu;
};

// The result has two independent parts: key says whether something was found, and position says
// where it stands in its list. A menu can come back with a usable key and position -1, which is
// enough for copying but is refused by delete_template.
template_ref find_template(db_handle layout, const char* name)
{
    template_ref found = {DB_HANDLE_ERROR, -1, false};
    if (name == nullptr || name[0] == 0)
        return found;
    // Sub-components such as scroll bars are skipped without being counted, so the index can be
    // compared with ATTR_TEMPLATE_COUNT. With children bar (a sub-component), A and B, template B
    // gets position 1, not 2.
    int32_t index = 0;
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR; child = db_next_subkey(layout, child)) {
        if (_ui_krn_is_sub_component(child) == 1)
            continue;
        const char* child_name = db_key_name(child);
        if (child_name != nullptr && std::strcmp(child_name, name) == 0)
            return {child, index, false};
        ++index;
    }
    const db_handle menu = krn_find_in_device_hash(_ui_krn_get_device(layout), name);
    if (menu == DB_HANDLE_ERROR || !is_menu_class(menu))
        return found;
    // The key is stored before the list of menu names is searched, so a menu of the device that
    // the list does not name is still returned, with position -1 and an error reported.
    found = {menu, -1, true};
    const char* const* menus = nullptr;
    // The smaller of the stored count and the retrieved length bounds the loop. When the layout
    // holds no ATTR_MENU_NAMES the bound is at most 0, so the null menus pointer is never read.
    const int32_t count = std::min(int_or(layout, ATTR_TEMPLATE_MENU_COUNT, 0),
                                   holds(layout, ATTR_MENU_NAMES) ? _ui_attr_retrieve(layout, ATTR_MENU_NAMES, &menus) : 0);
    for (int32_t i = 0; i < count; ++i) {
        if (menus[i] != nullptr && std::strcmp(menus[i], name) == 0) {
            found.position = i;
            return found;
        }
    }
    uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to find template menu with name '%s' for %s", "scrlayout_find_template",
                name, path(layout));
    return found;
}

// A copy of the template named after the instance, its geometry reset.
db_handle copy_template(db_handle layout, const template_ref& source, const char* name)
{
    // A menu is copied under the device and a child under the layout, matching where find_template
    // found each of them. Code that removes a copy must therefore not assume that the layout is
    // its parent.
    const db_handle parent = source.menu ? _ui_krn_get_device(layout) : layout;
    const db_handle copy = _ui_krn_copy_sub_tree(parent, '.', name, source.key);
    if (copy != DB_HANDLE_ERROR)
        (void)_ui_krn_reset_geometry(copy);
    return copy;
}

void destroy_copy(db_handle copy)
{
    // The parent is asked of the copy itself because it may be the device or the layout, depending
    // on the template. ATTR_NAMES and ATTR_SELECTED_ITEMS are not touched here, so callers must
    // drop or rewrite the entry themselves.
    const db_handle parent = _ui_krn_get_db_parent(copy);
    if (parent != DB_HANDLE_ERROR)
        (void)_ui_krn_delete_component_by_handle(parent, copy);
}

void append_entry(db_handle layout, const char* name, db_handle copy)
{
    // ATTR_NAMES and ATTR_SELECTED_ITEMS are parallel lists, and ATTR_INSTANCE_POS on the copy is
    // its index in them. The count is read before the inserts so that it equals the index of the
    // new last entry: with three instances present, the new one gets position 3.
    const int32_t position = instance_count(layout);
    const int32_t handle = static_cast<int32_t>(copy);
    (void)_ui_attr_insert_array(layout, ATTR_NAMES, &name, 1, -1);
    (void)_ui_attr_insert_array(layout, ATTR_SELECTED_ITEMS, &handle, 1, -1);
    (void)_ui_attr_modify_int(copy, ATTR_INSTANCE_POS, position);
}

// Removes count entries from index and numbers the later instances down.
void scrolled_remove_entries(db_handle layout, int32_t index, int32_t count)
{
    (void)_ui_attr_remove_array(layout, ATTR_NAMES, count, index);
    (void)_ui_attr_remove_array(layout, ATTR_SELECTED_ITEMS, count, index);
    // The count is read again after the removal, when the later entries have already moved down to
    // index. With five entries, removing two from index 1 leaves three, and the old entries 3 and
    // 4 are numbered 1 and 2.
    const int32_t total = instance_count(layout);
    for (int32_t i = index; i < total; ++i) {
        const db_handle instance = instance_at(layout, i);
        if (instance != DB_HANDLE_ERROR)
            (void)_ui_attr_modify_int(instance, ATTR_INSTANCE_POS, i);
    }
}

void manage_instances(db_handle layout)
{
    const int32_t count = instance_count(layout);
    for (int32_t i = 0; i < count; ++i) {
        const db_handle instance = instance_at(layout, i);
        // An instance that holds no ATTR_VISIBLE counts as visible. Only one explicitly hidden, as
        // show_instance does with a visible argument of 0, is left unmanaged here.
        if (instance != DB_HANDLE_ERROR && (!holds(instance, ATTR_VISIBLE) || flag(instance, ATTR_VISIBLE)))
            (void)_ui_krn_manage_sub_tree(instance);
    }
}

// The instance of that name: for each template menu, then each template
// child, "<template>.<name>" in the device.
db_handle find_instance(db_handle layout, const char* name)
{
    const db_handle device = _ui_krn_get_device(layout);
    char full[NAME_ROOM];
    const char* const* menus = nullptr;
    const int32_t menu_count = std::min(int_or(layout, ATTR_TEMPLATE_MENU_COUNT, 0),
                                        holds(layout, ATTR_MENU_NAMES) ? _ui_attr_retrieve(layout, ATTR_MENU_NAMES, &menus) : 0);
    for (int32_t i = 0; i < menu_count; ++i) {
        btk_snprintf(full, sizeof full, "%s.%s", menus[i], name);
        if (const db_handle found = _ui_krn_find_component(device, full); found != DB_HANDLE_ERROR)
            return found;
    }
    const int32_t templates = int_or(layout, ATTR_TEMPLATE_COUNT, 0);
    // Copies of child templates are themselves children of the layout, so the walk stops after the
    // first ATTR_TEMPLATE_COUNT real children. With a count of 2 and children A, B and A.x, it
    // builds names from A and B and never treats A.x as a template.
    int32_t seen = 0;
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR && seen < templates;
         child = db_next_subkey(layout, child)) {
        if (_ui_krn_is_sub_component(child) == 1)
            continue;
        ++seen;
        btk_snprintf(full, sizeof full, "%s.%s", db_key_name(child), name);
        if (const db_handle found = _ui_krn_find_component(device, full); found != DB_HANDLE_ERROR)
            return found;
    }
    // Without templates the children are the instances, by their own names.
    if (!flag(layout, ATTR_USE_TEMPLATES)) {
        const db_handle child = db_subkey_by_name(layout, name);
        // A child counts as an instance only if it carries a position of 0 or more. A child
        // without ATTR_INSTANCE_POS reads as -1 and is not returned, even when its name matches.
        if (child != DB_HANDLE_ERROR && int_or(child, ATTR_INSTANCE_POS, -1) >= 0)
            return child;
    }
    return DB_HANDLE_ERROR;
}

// ---- Operations ------------------------------------------------------------------------------

int add_instance(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const caller = "scrlayout_add_instance_op";
    const char* name = text_arg(arguments[0]);
    const char* template_name = text_arg(arguments[1]);
    if (!valid_name(name) || template_name == nullptr || template_name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s - Invalid name passed to component '%s'", caller, path(layout));
        return -1;
    }
    // Only the key and the menu flag of the result matter for copying, so a template menu found
    // with position -1 is still accepted here.
    const template_ref source = find_template(layout, template_name);
    if (source.key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s - template does not exist on component '%s'", caller, path(layout));
        return -1;
    }
    const db_handle copy = copy_template(layout, source, name);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Error copying sub-tree", caller);
        return -1;
    }
    // The lists are extended only once the copy exists, so a failed copy leaves them as they were.
    // Laying out the new instance is left to scrlayout_do_operation, which does it after a result
    // of 0.
    append_entry(layout, name, copy);
    return 0;
}

// The instance is looked up by its full name "<template>.<name>", and its own ATTR_INSTANCE_POS
// then tells which list entry to remove. The lists are not searched for the name.
int del_instance(db_handle layout, const char* name, const char* template_name)
{
    static const char* const caller = "scrlayout_del_instance_op";
    if (name == nullptr || name[0] == 0 || template_name == nullptr || template_name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s - Invalid name passed to component '%s'", caller, path(layout));
        return -1;
    }
    char full[NAME_ROOM];
    const int written = btk_snprintf(full, sizeof full, "%s.%s", template_name, name);
    // A length of NAME_ROOM or more means the full name did not fit in the buffer. Looking up a
    // shortened name could find, and then destroy, a different component.
    if (written < 0 || written >= NAME_ROOM) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to generated instance name", caller);
        return -1;
    }
    const db_handle instance = _ui_krn_mgr_find_component(_ui_krn_get_name(_ui_krn_get_device(layout)), full);
    if (instance == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - could not find instance '%s'", caller, full);
        return -1;
    }
    // The position has to be read before destroy_copy, because it is an attribute of the component
    // being destroyed.
    const int32_t position = int_or(instance, ATTR_INSTANCE_POS, -1);
    destroy_copy(instance);
    if (position < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get instance index", caller);
        return -1;
    }
    scrolled_remove_entries(layout, position, 1);
    return 0;
}

// A first index outside the Names list is an error, but the count is forgiving: a negative or too
// large count means everything up to the end. With 10 instances and first 7, a count of 5 and a
// count of -1 both remove 3. A count of 0 removes nothing and succeeds.
int del_instance_range(db_handle layout, int32_t first, int32_t count)
{
    const int32_t total = holds(layout, ATTR_NAMES) ? _ui_attr_count(layout, ATTR_NAMES) : 0;
    if (first < 0 || first >= total) {
        uimsg_error(UIMSG_APPLICATION, "%s - Invalid index value on component '%s'", "scrlayout_del_instance_range_op",
                    path(layout));
        return -1;
    }
    const int32_t items = instance_count(layout);
    if (count < 0 || count > items - first)
        count = std::max(0, items - first);
    // All instances of the range are unmanaged before the first one is destroyed. Both loops use
    // instance_at with the original indexes, so the list entries must stay in place until the
    // loops are done; removing them earlier would shift later instances into the range.
    for (int32_t i = first; i < first + count; ++i) {
        const db_handle instance = instance_at(layout, i);
        if (instance != DB_HANDLE_ERROR && _ui_krn_is_managed(instance) == 1)
            (void)_ui_krn_unmanage_sub_tree(instance);
    }
    for (int32_t i = first; i < first + count; ++i) {
        const db_handle instance = instance_at(layout, i);
        if (instance != DB_HANDLE_ERROR)
            destroy_copy(instance);
    }
    scrolled_remove_entries(layout, first, count);
    return 0;
}

int show_instance(db_handle layout, const char* name, int32_t visible)
{
    static const char* const caller = "scrlayout_show_instance_op";
    // The null test must come first, since find_instance formats the name and compares it with
    // strings.
    const db_handle instance = name != nullptr ? find_instance(layout, name) : DB_HANDLE_ERROR;
    if (instance == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to find instance of '%s' on component '%s'", caller,
                    name != nullptr ? name : "", path(layout));
        return -1;
    }
    if (_ui_krn_class_modify(instance, ATTR_VISIBLE, db_int_data(visible != 0 ? 1 : 0), 1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to set instance visibility on '%s' for inst '%s'", caller,
                    path(layout), name);
        return -1;
    }
    // With redraw off, only the visibility attribute changes. Otherwise stacking starts at the
    // position of this instance, since hiding or showing it does not move the ones before it, and
    // a resizeable layout also reports that its size may have changed.
    if (flag(layout, ATTR_REDRAW)) {
        stack_instances(layout, int_or(instance, ATTR_INSTANCE_POS, 0), content_width(layout));
        if (flag(layout, ATTR_RESIZEABLE))
            (void)_ui_krn_child_resized_notify(layout);
    }
    return 0;
}

int get_inst_comp_name(db_handle layout, const char* name, const char** out)
{
    // A null name is answered with success and leaves *out untouched, so a caller that needs the
    // result should set its variable beforehand.
    if (name == nullptr)
        return 0;
    const db_handle instance = find_instance(layout, name);
    if (instance == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "Couldn't find instance '%s' in ScrolledLayout '%s'", name, path(layout));
        return -1;
    }
    // The caller receives the scratch copy rather than the pointer to the key's own name. A null
    // out is allowed and makes the call a plain test of whether the instance exists.
    const char* copied = _ui_text_scratch_copy(db_key_name(instance));
    if (copied == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get instance name", "scrlayout_find_id_of_name");
        return -1;
    }
    if (out != nullptr)
        *out = copied;
    return 0;
}

int scrolled_add_component(db_handle layout, ui_attr_slot* arguments)
{
    static const char* const caller = "scrlayout_add_component_op";
    // Without templates the children themselves are the instances, so children still pending are
    // entered before the new one is created and added behind them.
    if (!flag(layout, ATTR_USE_TEMPLATES))
        enter_pending_children(layout);
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (!comp::new_component_given("ScrolledLayout AddComponent", name, klass))
        return -1;
    // Slots 0 and 1 hold the name and the class; everything from slot 2 on is handed to the
    // creation call as its argument run.
    const db_handle child = _ui_krn_vcreate_child_component(layout, name, klass, &arguments[2]);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create new component in ScrolledLayout '%s'", caller,
                    path(layout));
        return -1;
    }
    // If the layout does not accept the child, the component just created is deleted again, so a
    // failed operation does not leave it under the layout.
    if (add_child(layout, child) == -1) {
        (void)_ui_krn_delete_component_by_handle(layout, child);
        return -1;
    }
    return 0;
}

int delete_template(db_handle layout, const char* name)
{
    static const char* const caller = "scrlayout_delete_template";
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "ScrolledLayout AddComponent: Component name to delete is NULL");
        return -1;
    }
    const template_ref found = find_template(layout, name);
    // find_template matches instances too, as their copies are also children of the layout, so the
    // position decides. With a template count of 2 and children A, B and A.x, positions 0 and 1
    // pass and A.x at 2 is refused. A menu must have been found in ATTR_MENU_NAMES, as its
    // position is needed to remove the name.
    if (found.key == DB_HANDLE_ERROR ||
        (!found.menu && found.position >= int_or(layout, ATTR_TEMPLATE_COUNT, 0)) ||
        (found.menu && found.position < 0)) {
        uimsg_error(UIMSG_APPLICATION, "ScrolledLayout AddComponent: Component name is not a template");
        return -1;
    }
    // The bookkeeping is done before the component is destroyed. For a menu both the name and its
    // count go, since find_template and find_instance use the two together as the bound of the
    // list. Instances already made from the template keep their list entries.
    if (found.menu) {
        (void)_ui_attr_remove_array(layout, ATTR_MENU_NAMES, 1, found.position);
        (void)_ui_attr_modify_int(layout, ATTR_TEMPLATE_MENU_COUNT, int_or(layout, ATTR_TEMPLATE_MENU_COUNT, 0) - 1);
    } else {
        (void)_ui_attr_modify_int(layout, ATTR_TEMPLATE_COUNT, int_or(layout, ATTR_TEMPLATE_COUNT, 0) - 1);
    }
    // The order is notify, unmanage, destroy: the component must still be intact when it hears of
    // its destruction, and it is taken off a managed layout before its tree is removed. A failure
    // at one step ends the operation before the next.
    if (_ui_krn_mgr_notify_destroy(found.key) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to notify component instance of %s under %s of impending destruction",
                    caller, name, path(layout));
        return -1;
    }
    if (is_managed(layout) && _ui_krn_unmanage_sub_tree(found.key) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to unmanage component instance of %s under %s", caller, name,
                    path(layout));
        return -1;
    }
    if (_ui_krn_destroy_sub_tree(found.key) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s", caller, name,
                    path(layout));
        return -1;
    }
    return 0;
}

// Scrolls the instance (or the sub-component of it) into view.
int scroll_to(db_handle layout, db_handle component, db_handle part, const char* name, int32_t placement)
{
    // A given component takes precedence over the name argument. OP_SHOW_CHILD passes a handle and
    // no name, OP_SCROLL_TO_COMPONENT a name and no handle.
    if (component != DB_HANDLE_ERROR)
        name = db_key_name(component);
    if (name == nullptr)
        return -1;
    // Instances made from templates are called "<template>.<name>", so a name without a dot is no
    // such instance. The request is ignored and counts as success.
    if (std::strchr(name, '.') == nullptr)
        return 0;
    const int32_t count = instance_count(layout);
    if (count == 0 || !is_realized(layout))
        return -1;
    const db_handle bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    // If the vertical bar is hidden or insensitive, there is nothing to scroll, which counts as
    // success rather than an error.
    if (provides_vertical(layout) && (!bar_shown(bar) || !flag(bar, ATTR_SENSITIVE)))
        return 0;
    if (component == DB_HANDLE_ERROR) {
        component = _ui_krn_find_component(_ui_krn_get_device(layout), name);
        if (component == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Nonexistant component given '%s'", "scrlayout_scroll_to_comp_op",
                        name);
            return -1;
        }
    }
    // The component must itself be in the instance list. Something inside an instance has to be
    // passed as part, together with its instance.
    bool listed = false;
    for (int32_t i = 0; i < count && !listed; ++i)
        listed = instance_at(layout, i) == component;
    if (!listed || bar == DB_HANDLE_ERROR)
        return -1;
    int32_t y = int_or(component, ATTR_Y, 0);
    int32_t height = int_or(component, ATTR_HEIGHT, 0);
    // The height becomes that of the part, while y sums the offsets on the way up to the instance,
    // whose own y was already taken. An instance at 100 holding a group at 20 with a part at 5
    // gives 125.
    if (part != DB_HANDLE_ERROR && part != component) {
        height = int_or(part, ATTR_HEIGHT, 0);
        for (db_handle up = part; up != DB_HANDLE_ERROR && up != component; up = _ui_krn_get_db_parent(up))
            y += int_or(up, ATTR_Y, 0);
    }
    const frame_margins frame = scrolled_frame_of(layout);
    const int32_t view = int_or(layout, ATTR_HEIGHT, 0) - shown_thickness(layout, BAR_HORIZONTAL) - frame.top -
                         frame.bottom;
    // The bar's ATTR_INTEGER holds the bottom edge of the visible stretch, that is offset plus
    // view, so the view is subtracted to get the offset. With a view of 200, a value of 350 means
    // offset 150, and an ATTR_MIN_INTEGER of 1000 gives 800 as the largest offset.
    const int32_t current = int_or(bar, ATTR_INTEGER, 0) - view;
    const int32_t largest = int_or(bar, ATTR_MIN_INTEGER, 0) - view;
    // Outside 1 to 9 the code picks the smallest move that shows the target. Take view 200 and
    // offset 150: a target at y 100 is above, so it goes to the top (2); one at 400 with height 50
    // ends at 450, past 350, so it goes to the bottom (8). A target already in view, or one below
    // that is as tall as the view, leaves the offset alone.
    if (placement < 1 || placement > 9) {
        if (y < current)
            placement = 2;
        else if (y + height > int_or(bar, ATTR_INTEGER, 0) && height < view)
            placement = 8;
        else
            placement = 0;
    }
    // Placements 1 to 3 align the top, 4 to 6 the middle and 7 to 9 the bottom. The middle case
    // averages the top and bottom offsets: for y 400, height 50 and view 200 these are 400 and
    // 250, so the offset is 325 and both centres fall on 425.
    int32_t offset = current;
    if (placement >= 1 && placement <= 3)
        offset = std::min(y, largest);
    else if (placement >= 4 && placement <= 6)
        offset = std::min((y + height - view + y) / 2, largest);
    else if (placement >= 7 && placement <= 9)
        offset = std::min(y + height - view, largest);
    // The lower limit is applied last because largest is negative when the content is shorter than
    // the view, and a target near the start can also give a negative bottom offset.
    offset = std::max(0, offset);
    // In a trail played as a tutorial the bar is asked to replay the action with the new value,
    // and this function then neither sets the bar nor moves the content itself.
    if (_ui_krn_trail_is_playing() != 0 && _ui_krn_trail_tutorial_mode() != 0) {
        ui_attr_slot slots[] = {UI_ACTION_UPDATE, view + offset, 0};
        (void)_ui_krn_class_do_operation(bar, OP_REPLAY_ACTION, slots);
        return 0;
    }
    (void)_ui_krn_class_modify(bar, ATTR_INTEGER, db_int_data(view + offset), 1);
    // The content takes the bare offset, while the bar was given view plus offset. Both must be
    // updated together or the next call would compute current from a bar that does not match the
    // content.
    show_content_at(layout, 0, offset);
    return 0;
}

int drag_entered(db_handle layout, int32_t x, int32_t y)
{
    // At most one timer is kept per layout. Entering again while it is stored only updates the
    // pointer position, so ticks do not come at double speed.
    if (!holds(layout, ATTR_DRAG_TIMER) || _ui_attr_retrieve_ptr(layout, ATTR_DRAG_TIMER) == nullptr) {
        ui_timer* timer = _ui_timer_start(DRAG_SCROLL_MS, drag_scroll_tick, static_cast<intptr_t>(layout), 0);
        (void)_ui_attr_modify_ptr(layout, ATTR_DRAG_TIMER, timer);
    }
    (void)_ui_attr_modify_int(layout, ATTR_DRAG_X, x);
    (void)_ui_attr_modify_int(layout, ATTR_DRAG_Y, y);
    return 0;
}

int drag_left(db_handle layout)
{
    // The stored timer is killed and then the attribute is set to null; drag_entered tests that
    // pointer to decide whether to start a new timer. The coordinates go to -1 so that no old
    // pointer position remains.
    if (auto* timer = holds(layout, ATTR_DRAG_TIMER) ? static_cast<ui_timer*>(_ui_attr_retrieve_ptr(layout, ATTR_DRAG_TIMER))
                                                     : nullptr)
        (void)_ui_timer_kill(timer);
    if (holds(layout, ATTR_DRAG_TIMER))
        (void)_ui_attr_modify_ptr(layout, ATTR_DRAG_TIMER, nullptr);
    (void)_ui_attr_modify_int(layout, ATTR_DRAG_X, -1);
    (void)_ui_attr_modify_int(layout, ATTR_DRAG_Y, -1);
    return 0;
}

} // namespace

namespace scrlayout {

// Works in two phases: all copies are made first, and the lists are extended only when no copy
// failed. An invalid instance name is reported and skipped, while a null or unknown template
// refuses the whole call. Names "a", "b/c" and "d" with good templates give two instances and a
// result of 0.
int add_instances(const char* caller, db_handle layout, int32_t count, const char* const* names,
                  const char* const* templates)
{
    if (names == nullptr || templates == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s - Invalid names passed to component '%s'", caller, path(layout));
        return -1;
    }
    // At least one element is requested, so a count of zero or less neither asks for an empty
    // block nor turns into a huge unsigned size. The loops then do nothing and the call succeeds.
    auto* made = static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(std::max(count, 1))));
    auto* made_names = static_cast<const char**>(getmem(sizeof(char*) * static_cast<size_t>(std::max(count, 1))));
    if (made == nullptr || made_names == nullptr) {
        freemem(made);
        freemem(made_names);
        return -1;
    }
    int32_t used = 0;
    int result = 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        if (!valid_name(names[i])) {
            uimsg_error(UIMSG_APPLICATION, "%s - Invalid instance name, '%s'", caller,
                        names[i] != nullptr ? names[i] : "<NULL>");
            continue;
        }
        if (templates[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s - NULL template name in array", caller);
            result = -1;
            break;
        }
        const template_ref source = find_template(layout, templates[i]);
        if (source.key == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "%s - template does not exist on component '%s'", caller, path(layout));
            result = -1;
            break;
        }
        const db_handle copy = copy_template(layout, source, names[i]);
        if (copy == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Error copying sub-tree", caller);
            result = -1;
            break;
        }
        made[used] = copy;
        // Only the pointer is kept, so the caller's strings must stay valid until append_entry has
        // used them. The used counter keeps both arrays dense when names are skipped.
        made_names[used] = names[i];
        ++used;
    }
    // A refused operation leaves nothing behind: copies kept as components
    // would take the names later instances need.
    for (int32_t i = 0; i < used; ++i) {
        if (result == 0)
            append_entry(layout, made_names[i], made[i]);
        else
            destroy_copy(made[i]);
    }
    freemem(made);
    freemem(made_names);
    return result;
}

// Old instances whose names are still wanted are kept, the others are destroyed, and missing ones
// are copied from the template; then everything is numbered in the new order. From a, b, c to c,
// d, a: b goes, d is made, and c, d, a get positions 0, 1, 2. On success only ATTR_SELECTED_ITEMS
// is written here.
int modify_names(db_handle layout, const char* const* names, int32_t count)
{
    static const char* const caller = "scrlayout_modify_names";
    db_handle source = DB_HANDLE_ERROR;
    // The first child that is not a sub-component serves as the template for all new instances.
    // Without one, existing instances can still be reused, but a new name fails.
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR; child = db_next_subkey(layout, child)) {
        if (_ui_krn_is_sub_component(child) != 1) {
            source = child;
            break;
        }
    }
    const char* template_name = source != DB_HANDLE_ERROR ? db_key_name(source) : nullptr;
    if (names == nullptr)
        count = 0;
    // Copies of the old list: the new names may point into the layout's own
    // Names, which only the generic modify replaces, after this step.
    char** old_names = nullptr;
    const int32_t old_count = holds(layout, ATTR_NAMES) ? _ui_attr_inquire(layout, ATTR_NAMES, &old_names) : 0;
    // Only this many old names have a matching handle in the items array. Names beyond it are
    // handled by name instead.
    const int32_t old_items = std::min(instance_count(layout), std::max(old_count, 0));
    auto* items = static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(std::max(old_items, 1))));
    auto* order = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(std::max(count, 1))));
    // If either block is missing, every later loop is skipped through result, and the restoring
    // branch is skipped too, so the old instances stay untouched.
    int result = items != nullptr && order != nullptr ? 0 : -1;
    for (int32_t i = 0; i < old_items && result == 0; ++i)
        items[i] = instance_at(layout, i);
    const auto wanted = [&](const char* name) {
        for (int32_t j = 0; j < count; ++j) {
            if (names[j] != nullptr && name != nullptr && std::strcmp(names[j], name) == 0)
                return true;
        }
        return false;
    };
    // Unwanted instances are destroyed before new ones are made. Their slots in items become
    // DB_HANDLE_ERROR, which keeps the later search from reusing them and tells the restoring step
    // what is gone.
    for (int32_t i = 0; i < old_count && result == 0; ++i) {
        if (wanted(old_names[i])) {
            uimsg_info(UIMSG_UI_INTERNAL, "reusing an existing instance <%s> of the template\n", old_names[i]);
            continue;
        }
        if (i < old_items) {
            if (items[i] != DB_HANDLE_ERROR)
                destroy_copy(items[i]);
            items[i] = DB_HANDLE_ERROR;
        } else if (template_name != nullptr && old_names[i] != nullptr) {
            (void)del_instance(layout, old_names[i], template_name);
        }
    }
    int32_t used = 0;
    for (int32_t j = 0; j < count && result == 0; ++j) {
        db_handle instance = DB_HANDLE_ERROR;
        for (int32_t i = 0; i < old_items && instance == DB_HANDLE_ERROR; ++i) {
            if (items[i] != DB_HANDLE_ERROR && old_names[i] != nullptr && names[j] != nullptr &&
                std::strcmp(old_names[i], names[j]) == 0)
                instance = items[i];
        }
        if (instance == DB_HANDLE_ERROR) {
            if (!valid_name(names[j])) {
                uimsg_error(UIMSG_APPLICATION, "%s: Invalid name for instance, '%s'", caller,
                            names[j] != nullptr ? names[j] : "");
                // The bad name is left out without failing the call. Positions follow used rather
                // than j, so the instances stay numbered without gaps.
                continue;
            }
            uimsg_info(UIMSG_UI_INTERNAL, "creating a new instance <%s> of the template\n", names[j]);
            // Only key and menu are read by copy_template; the position of 0 is a filler.
            const template_ref found = {source, 0, false};
            instance = source != DB_HANDLE_ERROR ? copy_template(layout, found, names[j]) : DB_HANDLE_ERROR;
            if (instance == DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: Error copying sub-tree", "scrlayout_validate_names");
                result = -1;
                break;
            }
        }
        (void)_ui_attr_modify_int(instance, ATTR_INSTANCE_POS, used);
        order[used++] = static_cast<int32_t>(instance);
    }
    if (result == 0) {
        (void)_ui_attr_modify(layout, ATTR_SELECTED_ITEMS, order, used);
    } else if (items != nullptr && order != nullptr) {
        // The refused value is not written: the copies made for it go, and
        // the lists keep the old instances that still exist, under their
        // old names, so that no entry names a destroyed copy.
        for (int32_t j = 0; j < used; ++j) {
            bool old = false;
            for (int32_t i = 0; i < old_items && !old; ++i)
                old = order[j] == static_cast<int32_t>(items[i]);
            if (!old)
                destroy_copy(static_cast<db_handle>(order[j]));
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < old_items; ++i) {
            if (items[i] == DB_HANDLE_ERROR)
                continue;
            (void)_ui_attr_modify_int(items[i], ATTR_INSTANCE_POS, kept);
            // Survivors move down to close the gaps. If b of a, b, c is gone, c moves to slot 1.
            // The names are swapped, not overwritten, so that old_names still holds each pointer
            // exactly once when the whole array is freed below.
            if (kept != i) {
                items[kept] = items[i];
                std::swap(old_names[kept], old_names[i]);
            }
            ++kept;
        }
        // The survivors are copied into 32-bit integers because ATTR_SELECTED_ITEMS is written as
        // an integer array throughout, while items holds db_handle values.
        auto* handles = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(std::max(kept, 1))));
        if (handles != nullptr) {
            for (int32_t i = 0; i < kept; ++i)
                handles[i] = static_cast<int32_t>(items[i]);
            (void)_ui_attr_modify(layout, ATTR_SELECTED_ITEMS, handles, kept);
            (void)_ui_attr_modify(layout, ATTR_NAMES, old_names, kept);
            freemem(handles);
        }
    }
    // The full old_count is freed, not kept, since the swapped-out names at the end of the array
    // belong to the same copy.
    if (old_count > 0)
        (void)_ui_attr_free(ATTR_NAMES, &old_names, old_count);
    freemem(items);
    freemem(order);
    return result;
}

int relayout_after_change(db_handle layout)
{
    // With redraw off or the layout not managed, neither managing nor layout happens; the lists
    // are already up to date by then.
    if (!flag(layout, ATTR_REDRAW) || !is_managed(layout))
        return 0;
    const bool resizeable = flag(layout, ATTR_RESIZEABLE);
    // A layout that cannot resize and has a fixed width keeps its own size when instances change.
    // It only manages them and lays out again if it is marked as resized.
    if (!resizeable && flag(layout, ATTR_FIXED_WIDTH)) {
        manage_instances(layout);
        if (_ui_krn_is_resized(layout) == 1)
            (void)scrolled_relayout(layout, 0);
        return 0;
    }
    if (!resizeable)
        manage_instances(layout);
    // DB_HANDLE_ERROR stands for no particular child, as one operation may have added or removed
    // several instances.
    return scrlayout_child_resized(layout, DB_HANDLE_ERROR);
}

// Cases that change the set of instances set result and changed and break, so they reach the
// common relayout at the end. The others return at once and get no relayout here; a new case must
// choose between the two.
int scrlayout_do_operation(db_handle layout, int32_t operation, void* data)
{
    auto* arguments = static_cast<ui_attr_slot*>(data);
    int result = 0;
    bool changed = false;
    switch (operation) {
    case OP_SCROLL_TO_COMPONENT:
        return scroll_to(layout, DB_HANDLE_ERROR, DB_HANDLE_ERROR, text_arg(arguments[0]), int_arg(arguments[1]));
    case OP_SHOW_CHILD:
        // Both slots are handles here, and the placement of -1 lies outside 1 to 9, so scroll_to
        // makes the smallest move that shows the part.
        return scroll_to(layout, static_cast<db_handle>(arguments[0]), static_cast<db_handle>(arguments[1]), nullptr,
                         -1);
    case OP_ADD_INSTANCE:
        result = add_instance(layout, arguments);
        changed = true;
        break;
    case OP_ADD_INSTANCES:
        result = add_instances("scrlayout_add_instances_op", layout, int_arg(arguments[0]),
                               out_arg<const char* const>(arguments[1]),
                               out_arg<const char* const>(arguments[2]));
        changed = true;
        break;
    case OP_DEL_INSTANCE:
        result = del_instance(layout, text_arg(arguments[0]), text_arg(arguments[1]));
        changed = true;
        break;
    case OP_DEL_INSTANCE_RANGE:
        result = del_instance_range(layout, int_arg(arguments[0]), int_arg(arguments[1]));
        changed = true;
        break;
    case OP_NUM_INSTANCES:
        // The count is the whole purpose of this operation, so a null output pointer is a failure.
        // OP_SCROLLING_CONTAINER, in contrast, succeeds without one.
        if (auto* out = out_arg<int32_t>(arguments[0])) {
            *out = instance_count(layout);
            return 0;
        }
        return -1;
    case OP_SHOW_INSTANCE:
        return show_instance(layout, text_arg(arguments[0]), int_arg(arguments[1]));
    case OP_GET_INST_COMP_NAME:
        return get_inst_comp_name(layout, text_arg(arguments[0]), out_arg<const char*>(arguments[1]));
    case OP_ADD_COMPONENT:
        result = scrolled_add_component(layout, arguments);
        // With templates in use the new component is itself a template and not an instance, so the
        // visible stack is unchanged and no relayout is needed.
        changed = !flag(layout, ATTR_USE_TEMPLATES);
        break;
    case OP_DELETE_COMPONENT:
        return delete_template(layout, text_arg(arguments[0]));
    case OP_REFUSED:
        return -1;
    case OP_SCROLLING_CONTAINER:
        if (auto* out = out_arg<db_handle>(arguments[0]))
            *out = layout;
        return 0;
    case OP_DRAG_ENTERED:
        return drag_entered(layout, int_arg(arguments[0]), int_arg(arguments[1]));
    case OP_DRAG_MOVED:
        (void)_ui_attr_modify_int(layout, ATTR_DRAG_X, int_arg(arguments[0]));
        (void)_ui_attr_modify_int(layout, ATTR_DRAG_Y, int_arg(arguments[1]));
        // A move only records the pointer position; the timer started by drag_entered keeps
        // running and is not restarted.
        return 0;
    case OP_DRAG_LEFT:
        return drag_left(layout);
    default:
        return scrolled_superclass().do_operation != nullptr ? scrolled_superclass().do_operation(layout, operation, data) : -1;
    }
    // A failed operation is not followed by a relayout, and the outcome of the relayout does not
    // alter the result reported for the operation.
    if (result == 0 && changed)
        (void)relayout_after_change(layout);
    return result;
}

} // namespace scrlayout
