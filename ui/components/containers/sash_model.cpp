// This module implements the Sash's class record and life: the
// registration of its attributes, defaults, operations, trail actions and
// methods, attribute changes and inquiries with the computed-percentage
// mark, the operations on its two children, remembering its size on
// unmanage, and its set-up, creation and destruction.
#include <algorithm>
#include <cstring>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/sash_internal.h"
#include "ui/components/containers/sash.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"

using namespace sash;

namespace {

// Working state kept on the sash beside its public attributes: the swap and move operations read
// and rewrite the fine position against the fine width. UI_ATTR_LIST_END closes the table, so new
// entries go above it.
const ui_krn_private_attr s_sash_private_attrs[] = {
    {ATTR_CHILD_RESIZED, "_ChildResized"},
    {ATTR_FINE_POSITION, "_FineSashPosition"},
    {ATTR_FINE_OFFSET, "_FineSashOffset"},
    {ATTR_FINE_WIDTH, "_FineSashWidth"},
    {UI_ATTR_LIST_END, nullptr},
};

// Several values here mean "nothing yet" to the code below: a width or height of -1 stops
// sash_unmanage from remembering a size, and an UNSET position is left alone by a swap. Gravity 5
// is the centre, which mirroring does not change.
const ui_attr_default s_sash_class_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_SENSITIVE, 1},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0},
    {ATTR_TRACKING, 0}, {ATTR_CURSOR, text_default("")}, {ATTR_DRAG_CURSOR, text_default("")},
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, NO_COLOR}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_ORIENTATION, 0}, {ATTR_GRAVITY, 5},
    {ATTR_RESIZEABLE, 0}, {ATTR_REDRAW, 1}, {ATTR_DECORATED, 0}, {ATTR_SASH_POSITION, UNSET},
    {ATTR_SASH_WIDTH, 6}, {ATTR_REMEMBER_SIZE, 0}, {ATTR_FIXED_WIDTH, 0}, {ATTR_FIXED_HEIGHT, 0},
    {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_ACTIVATE_COMMAND_ID, 0}, {ATTR_DISPLAY_FLAGS, 0},
    {ATTR_STYLE_STATES, 0}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_MANAGED, 0}, {ATTR_CLASS_PARTS, 0},
    {ATTR_FINE_POSITION, UNSET}, {ATTR_FINE_OFFSET, 0}, {ATTR_FINE_WIDTH, 0}, {ATTR_CHILD_RESIZED, 0},
    {UI_ATTR_END, 0},
};

// Shorter than the defaults table: the attachments, offsets, width, height and the four private
// attributes have defaults but are not listed here.
const int32_t s_sash_appl_attrs[] = {
    ATTR_VISIBLE,        ATTR_STYLE,          ATTR_STYLE_AWARE,        ATTR_MOUSE_INPUT,   ATTR_SENSITIVE,
    ATTR_TRACKING,       ATTR_CURSOR,         ATTR_FOREGROUND,         ATTR_BACKGROUND,    ATTR_MODAL_OVERRIDE,
    ATTR_USER_DATA,      ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES,  ATTR_ORIENTATION,   ATTR_GRAVITY,
    ATTR_RESIZEABLE,     ATTR_REDRAW,         ATTR_DRAG_CURSOR,        ATTR_DECORATED,     ATTR_SASH_POSITION,
    ATTR_SASH_WIDTH,     ATTR_REMEMBER_SIZE,  ATTR_MAPPED,             ATTR_FIXED_WIDTH,   ATTR_FIXED_HEIGHT,
    ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID,
};

// OP_REPLAY_ACTION is handled by sash_do_operation too, though it is not listed here.
const int32_t s_sash_operations[] = {OP_SWAP_CHILDREN, OP_ADD_COMPONENT, OP_DELETE_COMPONENT, OP_MOVE_SASH_TO_CHILD};

// On replay, sash_replay_action handles the move itself and passes the activation to the
// superclass.
const int32_t s_sash_trail_actions[] = {UI_ACTION_ACTIVATE, UI_ACTION_MOVE};

int32_t sash_child_count(db_handle sash)
{
    // Every subkey counts, hidden or private ones included, and a sash without subkeys gives 0.
    int32_t count = 0;
    for (db_handle child = db_first_subkey(sash); child != DB_HANDLE_ERROR; child = db_next_subkey(sash, child))
        ++count;
    return count;
}

// ---- Modify and inquire ----------------------------------------------------------------------

int sash_same_value(db_handle sash, int32_t attribute, const void*, int32_t)
{
    // The value itself is not looked at. Answering 1 for the position while a child change is
    // pending is what lets sash_modify see a percentage equal to the stored one.
    return attribute == ATTR_SASH_POSITION && int_or(sash, ATTR_CHILD_RESIZED, 0) != 0 ? 1 : 0;
}

int sash_modify(db_handle sash, int32_t attribute, const void* value, int32_t count)
{
    // The comparison uses the raw stored number, including its COMPUTED mark. A plain 40 therefore
    // does not match a computed 40 and takes the normal path below.
    if (attribute == ATTR_SASH_POSITION && integer_of(value) == int_or(sash, ATTR_SASH_POSITION, UNSET)) {
        // Only a pending child change lets an unchanged value through: the
        // next layout places the bar by the stored percentage.
        store(sash, ATTR_CHILD_RESIZED, 0);
        // Dropping the fine position matters as much as clearing the pending change, since a
        // leftover one would compete with the percentage.
        store(sash, ATTR_FINE_POSITION, UNSET);
        return 0;
    }
    // The generic class code does the change and is handed the sash's own post-modify and platform
    // notify steps as callbacks.
    return _ui_genclass_modify(sash, attribute, value, count, nullptr, nullptr, sash_post_modify,
                               sash_platform_modify_notify);
}

int sash_inquire(db_handle sash, int32_t attribute, void* value, int32_t* count)
{
    if (_ui_genclass_inquire(sash, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "sash_inquire",
                    _ui_krn_attr_name(sash, attribute), path(sash));
        return -1;
    }
    // The stored position may carry the COMPUTED mark, an internal detail. It is stripped from the
    // answer only, so the attribute keeps it; value must point at an int32_t for this attribute.
    if (attribute == ATTR_SASH_POSITION) {
        auto* percent = static_cast<int32_t*>(value);
        *percent = percent_of(*percent, UNSET);
    }
    return 0;
}

// ---- Operations ------------------------------------------------------------------------------

int sash_add_component(db_handle sash, const ui_attr_slot* arguments)
{
    static const char* const caller = "sash_do_operation";
    // Slot 0 holds the name and slot 1 the class; everything from slot 2 on is passed through as
    // creation arguments for the child.
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Sash AddComponent: New component name is NULL");
        return -1;
    }
    if (klass == 0) {
        uimsg_error(UIMSG_APPLICATION, "Sash AddComponent: New component class is NULL");
        return -1;
    }
    // Checked before anything is created, so a refused third child leaves the sash untouched.
    if (sash_child_count(sash) >= 2) {
        uimsg_error(UIMSG_APPLICATION, "Sash AddComponent: Sash <%s> can only have 2 children", path(sash));
        return -1;
    }
    const db_handle child = _ui_krn_vcreate_child_component(sash, name, klass, arguments + 2);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller,
                    _ui_krn_class_name(klass), path(sash), name);
        return -1;
    }
    // Under an unmanaged sash, creating the child is enough; there is no live layout to join yet.
    if (!is_managed(sash))
        return 0;
    // A child that cannot be managed is deleted again, so that a failed add does not use up one of
    // the two places.
    if (_ui_krn_manage_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating instance of Sash <%s>", caller, path(sash));
        (void)db_del_key(child);
        return -1;
    }
    // The bar needs placing only once both children exist. A failure here is reported but the
    // operation still succeeds, because the child has been created and managed.
    if (sash_child_count(sash) == 2 && !is_private(child) && sash_child_resized(sash, child) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to resize Sash <%s>", caller, path(sash));
    return 0;
}

int sash_delete_component(db_handle sash, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Sash DeleteComponent: component name is NULL");
        return -1;
    }
    if (_ui_krn_delete_component(sash, name) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to delete '%s' from Sash '%s'", "sash_do_operation", name,
                    path(sash));
        return -1;
    }
    return 0;
}

// The gravity seen from the other side of the bar.
int32_t sash_mirrored_gravity(int32_t orientation, int32_t gravity)
{
    // Gravities 1 to 9 form a grid of three rows. With orientation 0 the left and right columns
    // trade places, so 1 becomes 3 and 6 becomes 4, while 2, 5 and 8 stay.
    if (orientation == 0) {
        switch (gravity) {
        case 1: case 4: case 7: return gravity + 2;
        case 3: case 6: case 9: return gravity - 2;
        default: return gravity;
        }
    }
    // Otherwise the top and bottom rows trade places: 2 becomes 8 and 9 becomes 3, while 4 to 6
    // stay. In both orientations a second mirroring restores the original, and values outside 1 to
    // 9 pass through unchanged.
    if (gravity >= 1 && gravity <= 3)
        return gravity + 6;
    if (gravity >= 7 && gravity <= 9)
        return gravity - 6;
    return gravity;
}

int sash_swap_children(db_handle sash)
{
    const sash_children kids = children_of(sash);
    // With fewer than two children there is nothing to swap, which counts as success.
    if (kids.first == DB_HANDLE_ERROR || kids.second == DB_HANDLE_ERROR)
        return 0;
    // The reordering comes first because it can fail; on failure the position and gravity still
    // match the old order.
    if (_ui_krn_move_component(kids.second, DB_BEFORE, kids.first) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to swap the children of %s", "sash_do_operation", path(sash));
        return -1;
    }
    // The percentage is measured from one side, so it becomes its complement: 30 turns into 70.
    // The COMPUTED bits are masked out for the arithmetic and put back afterwards, so a computed
    // position stays computed.
    const int32_t stored = int_or(sash, ATTR_SASH_POSITION, UNSET);
    if (stored != UNSET)
        store(sash, ATTR_SASH_POSITION, (100 - percent_of(stored, 0)) | (stored & COMPUTED));
    // The fine position is mirrored within the fine width in the same way: 100 of 300 becomes 200.
    // Without this the bar would keep its old place while the percentage said otherwise.
    if (const int32_t position = int_or(sash, ATTR_FINE_POSITION, UNSET); position >= 0)
        store(sash, ATTR_FINE_POSITION, int_or(sash, ATTR_FINE_WIDTH, 0) - position);
    store(sash, ATTR_GRAVITY, sash_mirrored_gravity(orientation_of(sash), int_or(sash, ATTR_GRAVITY, 5)));
    // The stores above bypass sash_modify, so the post-modify step is called by hand, once, after
    // all the values agree.
    return sash_post_modify(sash, ATTR_REDRAW);
}

int sash_move_sash_to_child(db_handle sash, int32_t index)
{
    const sash_children kids = children_of(sash);
    // Only index 0 and 1 name a child; any other index, or a missing child, ends in the same
    // error.
    const db_handle child = index == 0 ? kids.first : index == 1 ? kids.second : DB_HANDLE_ERROR;
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "MoveSashToChild: Invalid child");
        return -1;
    }
    // A child that is not shown fails without a message, unlike the other refusals here.
    if (!child_shown(child))
        return -1;
    if (!is_managed(sash)) {
        uimsg_error(UIMSG_APPLICATION, "MoveSashToChild: Sash <%s> not managed", path(sash));
        return -1;
    }
    // Orientation 1 measures the children by height, any other by width.
    const bool across = orientation_of(sash) == 1;
    const int32_t range = int_or(sash, ATTR_FINE_WIDTH, 0);
    const int32_t extra = int_or(child, across ? ATTR_INIT_HEIGHT : ATTR_INIT_WIDTH, 0) -
                          int_or(child, across ? ATTR_MIN_HEIGHT : ATTR_MIN_WIDTH, 0);
    // The room a child gets is its initial size less its minimum, held between 0 and the bar's
    // range. The inner max keeps the upper bound from falling below 0, since std::clamp is
    // undefined when its bounds cross.
    const int32_t room = std::clamp(extra, 0, std::max(0, range));
    // The first child's room counts from the start, the second's from the end. With a range of
    // 300, an initial size of 250 and a minimum of 50, the room is 200: the bar goes to 200 for
    // the first child and to 100 for the second.
    const int32_t position = index == 0 ? room : range - room;
    if (position == int_or(sash, ATTR_FINE_POSITION, UNSET))
        return 0;
    // Only the fine position is written before the relayout; the stored percentage is not changed
    // here.
    store(sash, ATTR_FINE_POSITION, position);
    return relayout_in_place(sash, DB_HANDLE_ERROR);
}

int sash_replay_action(db_handle sash, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    // Slot 0 holds the action. Anything but a move belongs to the superclass, with the slots
    // passed on unchanged.
    if (static_cast<int32_t>(slots[0]) != UI_ACTION_MOVE) {
        KrnOperationFn* parent = sash_superclass().do_operation;
        return parent != nullptr ? parent(sash, OP_REPLAY_ACTION, arguments) : -1;
    }
    (void)_ui_krn_display_component(sash);
    // Slot 1 holds the recorded percentage. Calling sash_modify directly means a value equal to
    // the stored one is also handled, through its early branch.
    return sash_modify(sash, ATTR_SASH_POSITION, db_int_data(int_arg(slots[1])), 1);
}

int sash_do_operation(db_handle sash, int32_t operation, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_ADD_COMPONENT:
        return sash_add_component(sash, slots);
    case OP_DELETE_COMPONENT:
        return sash_delete_component(sash, slots);
    case OP_SWAP_CHILDREN:
        return sash_swap_children(sash);
    case OP_MOVE_SASH_TO_CHILD:
        return sash_move_sash_to_child(sash, int_arg(slots[0]));
    case OP_REPLAY_ACTION:
        return sash_replay_action(sash, arguments);
    default:
        break;
    }
    // The saved superclass method has to be used here, because the instance method table now
    // points at this very function.
    KrnOperationFn* parent = sash_superclass().do_operation;
    return parent != nullptr ? parent(sash, operation, arguments) : -1;
}

// ---- Life ---------------------------------------------------------------------------------------

int sash_unmanage(db_handle sash)
{
    // The size is copied to the initial size of both the sash and its resource, so it outlasts
    // this instance.
    if (flag(sash, ATTR_REMEMBER_SIZE)) {
        const db_handle resource = _ui_krn_get_resource(sash);
        const int32_t width = int_or(sash, ATTR_WIDTH, -1);
        const int32_t height = int_or(sash, ATTR_HEIGHT, -1);
        // A width or height still at -1 was never set; if either is missing, neither is
        // remembered.
        if (resource != DB_HANDLE_ERROR && db_is_key_handle(resource) != 0 && width >= 0 && height >= 0) {
            store(sash, ATTR_INIT_WIDTH, width);
            store(sash, ATTR_INIT_HEIGHT, height);
            // The minimum sizes go to the resource along with the initial ones, with -1 standing
            // in for an absent value.
            for (int32_t attribute : {ATTR_INIT_WIDTH, ATTR_INIT_HEIGHT, ATTR_MIN_WIDTH, ATTR_MIN_HEIGHT})
                store(resource, attribute, int_or(sash, attribute, -1));
        }
    }
    // Cleared whether or not the size could be remembered.
    store(sash, ATTR_MANAGED, 0);
    return 0;
}

void sash_release_cursor(db_handle sash, int32_t attribute)
{
    // An empty or absent name means no cursor was loaded, so there is nothing to release.
    if (const char* name = text_or_null(sash, attribute); name != nullptr && name[0] != 0)
        (void)_ui_image_destroy_sysdep_by_name(name);
}

int sash_destroy(db_handle sash)
{
    // The platform level goes first, and the generic destroy last, because the cursor names are
    // still read from the sash in between.
    if (is_realized(sash))
        (void)drop_platform_level(sash, sash_platform().destroy);
    sash_release_cursor(sash, ATTR_CURSOR);
    sash_release_cursor(sash, ATTR_DRAG_CURSOR);
    return _ui_genclass_destroy(sash);
}

// While input to the dialog is blocked, a bar nobody watches may still move.
int sash_allow_event(db_handle sash, void*)
{
    // Only an answer of exactly 1 holds the event back; any other result lets it through.
    return _ui_krn_action_is_set(sash, UI_ACTION_MOVE) == 1 ? 0 : 1;
}

int sash_setup(db_handle, db_handle sash, const char*)
{
    (void)_ui_style_update_component_style_id(sash);
    return 0;
}

int sash_create_instance(db_handle, db_handle sash, const char*)
{
    // Failures are collected rather than returned at once, so a bad cursor does not keep the drag
    // cursor from being set up.
    int result = 0;
    const int32_t search = _ui_krn_get_res_search_id(sash);
    if (const char* cursor = text_or_null(sash, ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        result = _ui_image_load_cursor(cursor, search) != 0 ? -1 : 0;
    const char* drag = text_or_null(sash, ATTR_DRAG_CURSOR);
    if (drag == nullptr || drag[0] == 0) {
        // Without a drag cursor of its own, the sash takes one by orientation: VERT_CURSOR for 0,
        // HORZ_CURSOR for 1, none otherwise. The choice is written back to the attribute, which is
        // where sash_destroy later finds the name to release.
        const int32_t o = orientation_of(sash);
        drag = o == 0 ? VERT_CURSOR : o == 1 ? HORZ_CURSOR : nullptr;
        if (drag != nullptr)
            (void)_ui_attr_modify(sash, ATTR_DRAG_CURSOR, drag, 1);
    }
    if (drag != nullptr && drag[0] != 0 && _ui_image_load_cursor(drag, search) != 0)
        result = -1;
    return result;
}

int sash_class_init(db_handle, int32_t class_id)
{
    // A Move line carries the percentage the drag left.
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_MOVE, ATTR_SASH_POSITION);
    return 0;
}

} // namespace

namespace sash {

// One copy serves the whole class. It is empty until _ui_sash_get_methods fills it, and its
// entries may be null, so callers test them before use.
sash_saved_methods& sash_superclass()
{
    static sash_saved_methods s_saved{};
    return s_saved;
}

} // namespace sash

int _ui_sash_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                         ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    // The record only refers to the tables above, so an entry added to a table is registered
    // without a change here.
    static const comp::class_record record = {
        .private_attrs = s_sash_private_attrs,
        .defaults = s_sash_class_defaults,
        .application_attrs = s_sash_appl_attrs,
        .operations = s_sash_operations,
        .trail_actions = s_sash_trail_actions,
    };
    // Registration precedes any change to the method tables, so a failure leaves the inherited
    // methods in place.
    if (comp::register_class_record("_ui_sash_get_methods", class_key, record) != 0)
        return -1;
    // Must run before the assignments below: once do_operation is replaced, saving it would store
    // sash_do_operation itself, and its fallback would call itself without end.
    sash_superclass() = {methods->do_operation, methods->parent_draw_background};
    class_methods->class_init = sash_class_init;
    setup_methods->init_instance = sash_setup;
    setup_methods->create_platform = sash_create_instance;
    // Slots not assigned here keep the methods they held on entry.
    methods->same_value = sash_same_value;
    methods->modify = sash_modify;
    methods->inquire = sash_inquire;
    methods->do_operation = sash_do_operation;
    methods->unmanage = sash_unmanage;
    methods->destroy = sash_destroy;
    methods->allow_event = sash_allow_event;
    methods->resize = sash_resize;
    methods->get_size = sash_get_size;
    methods->get_child_nursery = sash_get_nursery;
    methods->child_resized = sash_child_resized;
    methods->child_min_resized = sash_child_min_resized;
    methods->unrealize = sash_unrealize;
    methods->draw_foreground = sash_draw_foreground;
    return 0;
}
