// This module implements the drag-and-drop machine: arming a drag source on
// a press and starting the drag once the pointer leaves the armed
// rectangle, the notifications that tell components of the drag (the
// private operations of the source and the targets, the actions fired and
// waited for), drop feedback, the steps of the machine, the Block callback
// that cancels a drag when the source's dialog is blocked, and the drag
// menu. Drops from other programs use the notifications without a source.
#include "ui/platform/plat_drag.h"

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_cursors.h"

namespace {

using uiplat::dnd_int_attr;
using uiplat::dnd_live;

using uiplat::DragShown;
using uiplat::DragState;

// Carries a drag from press to end. _ui_dnd_arm notes a source and a rectangle,
// _ui_dnd_check_start passes the source to _ui_dnd_action once the pointer is outside, and that
// method runs the steps, which look after feedback, cursor and menus and call _ui_dnd_notify to
// find the target and fire actions. All share the record of dnd_state: a live source means a drag
// runs, while under, target and feedback_site follow the pointer. A step expects the pointer in
// screen coordinates; a notification may leave it relative to target_position, so a fresh position
// has to be stored before the next step.
enum : int32_t {
    ATTR_MAPPED = 43,
    ATTR_WIDTH = 70,
    ATTR_HEIGHT = 71,
    ATTR_DRAG_CURSOR = 321,
    ATTR_ILLEGAL_DRAG_CURSOR = 328,
    ATTR_VALID_DRAG_SITE = 423,
    ATTR_CHILD_MENU_ID = 432,
    ATTR_DRAG_MENU_ID = 553,
};

// Operations run through a component's class. Some argument slots carry plain coordinates, others
// the address of a local the class writes its answer to, so each local starts with the value that
// holds when nothing is written.
enum : int32_t {
    OP_GET_COMP_SCREEN_POS = 2005,
    OP_DRAG_BEGIN = 2112,
    OP_DRAG_ENTER = 2122,
    OP_DRAG_OVER = 2123,
    OP_DRAG_LEAVE = 2124,
    OP_DRAG_END = 2125,
    OP_DRAG_POINTER = 2170,
    OP_DROP_TARGET_FOR = 2192,
    OP_DRAG_SOURCE_FOR = 2193,
    OP_FEEDBACK_SITE = 2387,
    OP_FEEDBACK_SHOW = 2388,
    OP_FEEDBACK_UPDATE = 2389,
    OP_FEEDBACK_REMOVE = 2390,
};

// The kernel's action on a dialog whose input state changed.
constexpr int32_t ACTION_INPUT_STATE_CHANGED = 130;
constexpr int32_t HELP_PRESS = 4;
constexpr int32_t NO_POSITION = -32768;
// Bounds fire_and_wait, since a queued action may queue further ones without end.
constexpr int32_t MOST_QUEUED_STEPS = 100000;

// Null for an absent attribute, which the cursor setters turn into their default cursor.
const char* text_attr(db_handle component, int32_t attribute)
{
    return _ui_krn_has_attr(component, attribute) == 1
               ? static_cast<const char*>(_ui_attr_retrieve_ptr(component, attribute))
               : nullptr;
}

ui_attr_slot slot_of(const void* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

// A private operation through the component's class; -1 for a component
// that is gone.
int run_operation(db_handle component, int32_t operation, ui_attr_slot* arguments)
{
    return dnd_live(component) ? _ui_krn_class_do_operation(component, operation, arguments) : -1;
}

int run_operation_at(db_handle component, int32_t operation, ui_point position)
{
    ui_attr_slot arguments[] = {position.x, position.y, 0};
    return run_operation(component, operation, arguments);
}

// The component a drag starts from (by_parent 2193) or a drop goes to
// (2192): the sub-component it was copied from, else its owner, which the
// owner's logical parent may replace.
db_handle resolve(db_handle component, int32_t by_parent)
{
    if (!dnd_live(component))
        return DB_HANDLE_ERROR;
    // A live copy source wins outright: neither the owner nor the logical parent is asked.
    const db_handle copy = _ui_krn_get_sub_comp_copy(component);
    if (dnd_live(copy))
        return copy;
    db_handle result = _ui_krn_get_owner(component);
    if (!dnd_live(result))
        result = component;
    const db_handle parent = _ui_krn_get_parent(result);
    if (dnd_live(parent)) {
        // result goes in by value and comes back through its address. A parent that writes nothing
        // leaves the owner in place, which is why the operation's own result can be ignored.
        ui_attr_slot arguments[] = {static_cast<ui_attr_slot>(result), slot_of(&result), 0};
        (void)_ui_krn_class_do_operation(parent, by_parent, arguments);
    }
    // Tested again, because the parent may have written a handle that is not live.
    return dnd_live(result) ? result : DB_HANDLE_ERROR;
}

bool has_action(db_handle component, int32_t action)
{
    return dnd_live(component) && _ui_krn_action_supported(component, action) == 1;
}

// Fires the action and runs queued actions until that one has run.
void fire_and_wait(db_handle component, int32_t action)
{
    if (_ui_krn_loop_fire_action(component, action) == -1)
        return;
    for (int32_t step = 0; step < MOST_QUEUED_STEPS && _ui_krn_loop_actions_pending() > 0; ++step) {
        db_handle head = DB_HANDLE_ERROR;
        int32_t head_action = 0;
        // Noted before the queue is processed, because afterwards the head is a different action.
        const bool ours = _ui_krn_loop_peek_dialog_action(&head, &head_action) == 1 && head == component &&
                          head_action == action;
        const int32_t before = _ui_krn_loop_actions_pending();
        // Nothing processed and a queue that did not shrink means no progress, so the wait ends
        // instead of spinning to the limit.
        if (_ui_krn_process_queued_action() == 0 && _ui_krn_loop_actions_pending() >= before)
            return;
        if (ours)
            return;
    }
}

// The inverse of make_pointer_relative: a pointer of (15, 5) with the target at (200, 100) is
// (215, 105) on the screen.
ui_point absolute_pointer()
{
    const DragState& s = uiplat::dnd_state();
    return ui_point{s.pointer.x + s.target_position.x, s.pointer.y + s.target_position.y};
}

// Must run once per stored screen position; a second call would subtract the target's position
// again.
void make_pointer_relative()
{
    DragState& s = uiplat::dnd_state();
    s.pointer.x -= s.target_position.x;
    s.pointer.y -= s.target_position.y;
}

void make_pointer_absolute()
{
    DragState& s = uiplat::dnd_state();
    s.pointer = absolute_pointer();
}

// Needs the pointer already relative to the target: (50, 10) in an 80 x 40 target gives zone 3.
void recompute_drop_zone()
{
    DragState& s = uiplat::dnd_state();
    s.drop_zone =
        uiplat::_ui_dnd_zone_of(s.pointer, dnd_int_attr(s.target, ATTR_WIDTH, 0), dnd_int_attr(s.target, ATTR_HEIGHT, 0));
}

// A component that is gone gives (0, 0), so subtracting the result leaves screen coordinates as
// they were.
ui_point screen_position_of(db_handle component)
{
    int32_t x = 0;
    int32_t y = 0;
    if (dnd_live(component)) {
        ui_attr_slot arguments[] = {slot_of(&x), slot_of(&y), 0};
        (void)_ui_krn_class_do_operation(component, OP_GET_COMP_SCREEN_POS, arguments);
    }
    return ui_point{x, y};
}

// Closes the active menus (the component's chain is kept).
void close_menus(db_handle component)
{
    // With no menu open there is nothing to close, and the display call is skipped.
    if (_ui_top_active_menu() == DB_HANDLE_ERROR)
        return;
    const db_handle anchor = dnd_live(component) ? component : _ui_krn_get_desktop();
    if (dnd_live(anchor))
        (void)_ui_krn_display_menu(anchor, DB_HANDLE_ERROR);
}

void apply_shown_cursor()
{
    uiplat::_ui_dnd_show_cursor(uiplat::dnd_state().shown);
}

// The step DragEnter and DragOver share once the target is known: the
// acceptance.
int notify_enter_or_over(int32_t action)
{
    DragState& s = uiplat::dnd_state();
    make_pointer_relative();
    // The menu grab is off while the target's operation and actions run; the former state is put
    // back on the way out of both branches.
    const int32_t menu_grab = _ui_set_menu_grab(0);
    int accepted = uiplat::_ui_dnd_accepts_drag(s.target);
    if (accepted == 1) {
        // The target's dialog is activated only while no menu is open.
        if (_ui_top_active_menu() == DB_HANDLE_ERROR) {
            const db_handle dialog = _ui_krn_get_device(s.target);
            if (dnd_live(dialog))
                (void)_ui_krn_class_do_operation(dialog, UI_OP_ACTIVATE_DIALOG, nullptr);
        }
        // Starts as accepted, so a target that writes nothing keeps the answer of its
        // ValidDropTypes. Writing 0 turns the returned answer, and with it the cursor, to refused;
        // the zone is still computed and the action still fired.
        int32_t result = 1;
        ui_attr_slot arguments[] = {s.pointer.x, s.pointer.y, slot_of(&result), 0};
        (void)run_operation(s.target, action == UI_ACTION_DRAG_ENTER ? OP_DRAG_ENTER : OP_DRAG_OVER, arguments);
        accepted = result != 0 ? 1 : 0;
        // Comes before the action, so that its handler reads the zone of the present pointer.
        recompute_drop_zone();
        if (has_action(s.target, action))
            fire_and_wait(s.target, action);
    } else {
        // Has to precede the zeroing of target_position, which holds the offset to add back.
        // Afterwards pointer and position still add up to the screen point.
        make_pointer_absolute();
        s.target_position = ui_point{0, 0};
        (void)uiplat::_ui_dnd_show_drag_menu(s.target);
        apply_shown_cursor();
        // A drag from another program has no live source; has_action is then false and nothing
        // fires.
        if (has_action(s.source, UI_ACTION_DRAG_OVER_NOTHING))
            fire_and_wait(s.source, UI_ACTION_DRAG_OVER_NOTHING);
    }
    (void)_ui_set_menu_grab(menu_grab);
    return accepted;
}

int notify_leave(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    // While the pointer stays on the same component the target found on entering is used again,
    // without asking the parent anew. Target and under stay set afterwards; drop relies on both.
    s.target = component == s.under ? s.target : resolve(component, OP_DROP_TARGET_FOR);
    make_pointer_relative();
    if (uiplat::_ui_dnd_accepts_drag(s.target) == 1) {
        (void)run_operation_at(s.target, OP_DRAG_LEAVE, s.pointer);
        recompute_drop_zone();
        if (has_action(s.target, UI_ACTION_DRAG_LEAVE))
            fire_and_wait(s.target, UI_ACTION_DRAG_LEAVE);
    }
    // Skipped when called from leave_step, which hides the site first.
    if (dnd_live(s.feedback_site)) {
        (void)run_operation(s.feedback_site, OP_FEEDBACK_REMOVE, nullptr);
        s.feedback_site = DB_HANDLE_ERROR;
    }
    return 0;
}

// The target is resolved afresh and the pointer made relative to target_position, so the pointer
// must be in screen coordinates on entry. Gives -1 when no component takes the drop.
int notify_drop(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    s.under = component;
    s.target = resolve(component, OP_DROP_TARGET_FOR);
    make_pointer_relative();
    recompute_drop_zone();
    if (!dnd_live(s.target))
        return -1;
    // Taken before Drop is fired, so the flush hook gets the queue's length without it.
    const int32_t pending = _ui_krn_loop_actions_pending();
    const int result = _ui_krn_loop_fire_action(s.target, UI_ACTION_DROP);
    _ui_flush_actions_hook(pending);
    return result;
}

// Drop feedback for the component under the pointer (none removes it).
void drop_feedback(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    const db_handle target = resolve(component, OP_DROP_TARGET_FOR);
    // Stays none unless the target names a site, and none differs from a live old site, so
    // feedback is then removed.
    db_handle site = DB_HANDLE_ERROR;
    if (dnd_live(target)) {
        ui_attr_slot arguments[] = {slot_of(&site), 0};
        (void)run_operation(target, OP_FEEDBACK_SITE, arguments);
    }
    if (!dnd_live(site))
        site = DB_HANDLE_ERROR;
    // Read as screen coordinates, so this method must run before a notification makes the pointer
    // relative.
    const ui_point pointer = s.pointer;
    // On a change the old site is cleared before the new one shows. The same site only gets
    // updates: for a pointer at (310, 220) and a site at (300, 200) the operation receives (10,
    // 20).
    if (site != s.feedback_site) {
        if (dnd_live(s.feedback_site))
            (void)run_operation(s.feedback_site, OP_FEEDBACK_REMOVE, nullptr);
        s.feedback_site = site;
        if (dnd_live(site)) {
            const ui_point origin = screen_position_of(site);
            (void)run_operation_at(site, OP_FEEDBACK_SHOW, ui_point{pointer.x - origin.x, pointer.y - origin.y});
        }
        return;
    }
    if (dnd_live(site)) {
        const ui_point origin = screen_position_of(site);
        (void)run_operation_at(site, OP_FEEDBACK_UPDATE, ui_point{pointer.x - origin.x, pointer.y - origin.y});
    }
}

// Accepting the data is not enough for the drag cursor; the target must also be a drop site.
void show_cursor_for(int accepted)
{
    const DragState& s = uiplat::dnd_state();
    uiplat::_ui_dnd_show_cursor(accepted == 1 && uiplat::_ui_dnd_is_drop_site(s.target) == 1 ? DragShown::DRAG
                                                                                           : DragShown::ILLEGAL);
}

// The DragLeave step: the component under the pointer is told, feedback
// and pointer kept.
void leave_step()
{
    DragState& s = uiplat::dnd_state();
    const db_handle site = s.feedback_site;
    const ui_point pointer = s.pointer;
    // Hidden so that notify_leave does not remove the feedback, which drop_feedback may just have
    // put up for the next component.
    s.feedback_site = DB_HANDLE_ERROR;
    (void)uiplat::_ui_dnd_notify(s.under, UI_ACTION_DRAG_LEAVE);
    s.feedback_site = site;
    // The notification made the pointer relative to the old target. Without the screen position
    // back, the following DragEnter would subtract a second offset from it.
    s.pointer = pointer;
}

// data is the source the callback was registered with; removing it passes the same function and
// value again.
int block_callback(intptr_t data, intptr_t)
{
    return uiplat::_ui_dnd_action(static_cast<db_handle>(data), UI_ACTION_BLOCK);
}

// Uses s.source as the callback's data, so it must run before a new source is stored.
void forget_block_callback()
{
    DragState& s = uiplat::dnd_state();
    if (dnd_live(s.blocking_device))
        (void)_ui_krn_class_remove_action_callback(s.blocking_device, ACTION_INPUT_STATE_CHANGED, block_callback,
                                                   static_cast<intptr_t>(s.source), 0);
    s.blocking_device = DB_HANDLE_ERROR;
}

int start_drag(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    (void)uiplat::_ui_dnd_set_type(0);
    // Comes before the assignments below, while s.source still names the component the old
    // callback was registered for.
    forget_block_callback();
    s.dragged = component;
    s.source = component;
    s.drag_component = component;
    s.type = UI_DND_COMPONENT;
    const db_handle device = _ui_krn_get_device(component);
    // The device is noted only when the callback was added, so a live blocking_device means there
    // is one to remove.
    if (dnd_live(device) && _ui_krn_class_add_action_callback(device, ACTION_INPUT_STATE_CHANGED, block_callback,
                                                          static_cast<intptr_t>(component), 0) == 0)
        s.blocking_device = device;
    (void)run_operation(component, OP_DRAG_BEGIN, nullptr);
    (void)uiplat::_ui_dnd_notify(component, UI_ACTION_DRAG);
    // The begin operation and the Drag action run component code, which may have ended this drag
    // or begun another. The state is then no longer this drag's and is left alone.
    if (s.source != component)
        return -1;
    // Read after the Drag action, so a handler can still forbid the drag. Going through
    // DragFinished removes the callback and clears the source.
    if (dnd_int_attr(component, ATTR_VALID_DRAG_SITE, 0) == 0) {
        (void)uiplat::_ui_dnd_action(component, UI_ACTION_DRAG_FINISHED);
        return -1;
    }
    (void)uiplat::_ui_dnd_set_drag_cursor(text_attr(component, ATTR_DRAG_CURSOR));
    (void)uiplat::_ui_dnd_set_illegal_cursor(text_attr(component, ATTR_ILLEGAL_DRAG_CURSOR));
    uiplat::_ui_dnd_show_cursor(DragShown::DRAG);
    (void)uiplat::_ui_drag_view_ops(_ui_get_sysdep_row())->show(1);
    // Kept for finish_drag, which turns the grab on again only if it was on here.
    s.saved_menu_grab = _ui_set_menu_grab(0);
    (void)_ui_help_notify(component, HELP_PRESS);
    // If the driver refuses, the last stored pointer position stays in use.
    ui_point pointer{0, 0};
    if (_ui_cursor_get_pos(&pointer) == 0)
        s.pointer = pointer;
    // A zero offset marks the pointer as a screen position for the first DragOver, which finds
    // what lies under it.
    s.target_position = ui_point{0, 0};
    s.modifiers = 0;
    (void)uiplat::_ui_dnd_action(component, UI_ACTION_DRAG_OVER);
    return 0;
}

void finish_drag(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    if (!dnd_live(component))
        return;
    // Cleared before any component code runs, so a Block callback arriving meanwhile finds no live
    // source and does nothing. The drag's data is not emptied here, so it can still be read in
    // DragFinished.
    s.under = DB_HANDLE_ERROR;
    s.target = DB_HANDLE_ERROR;
    s.source = DB_HANDLE_ERROR;
    (void)run_operation(component, OP_DRAG_END, nullptr);
    const db_handle device = s.blocking_device;
    // Names the component as the callback's data, because s.source is already cleared;
    // forget_block_callback would no longer match.
    if (dnd_live(device))
        (void)_ui_krn_class_remove_action_callback(device, ACTION_INPUT_STATE_CHANGED, block_callback,
                                                   static_cast<intptr_t>(component), 0);
    s.blocking_device = DB_HANDLE_ERROR;
    if (s.saved_menu_grab == 1)
        (void)_ui_set_menu_grab(1);
    // With -1 saved, another finish without a start does not touch the grab.
    s.saved_menu_grab = -1;
    uiplat::_ui_dnd_forget_cursors();
    (void)uiplat::_ui_drag_view_ops(_ui_get_sysdep_row())->show(0);
    (void)uiplat::_ui_dnd_notify(component, UI_ACTION_DRAG_FINISHED);
}

// The component under the pointer moved to component (none: nothing there).
void drag_over(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    // First, while the pointer still holds screen coordinates.
    drop_feedback(component);
    // Moving to another component is a DragLeave followed by a DragEnter. The leave reaches the
    // old component although the new one is passed, since leave_step works on s.under.
    if (component == s.under) {
        show_cursor_for(uiplat::_ui_dnd_notify(component, UI_ACTION_DRAG_OVER));
    } else {
        (void)uiplat::_ui_dnd_action(component, UI_ACTION_DRAG_LEAVE);
        (void)uiplat::_ui_dnd_action(component, UI_ACTION_DRAG_ENTER);
    }
    // The sum is the screen point whether the target accepted (relative pointer plus offset) or
    // refused (screen pointer plus zero).
    if (dnd_live(s.source))
        (void)run_operation_at(s.source, OP_DRAG_POINTER, absolute_pointer());
}

void drop(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    drop_feedback(DB_HANDLE_ERROR);
    // The target hears DragLeave before Drop. The step keeps under and target and restores the
    // screen pointer, all of which the lines below use.
    leave_step();
    close_menus(dnd_live(component) ? component : s.source);
    // Judged after the leave, whose handlers may have changed the data or the target's types.
    // Without a source a refused drop notifies nobody, and the closing DragFinished does nothing.
    if (uiplat::_ui_dnd_accepts_drag(s.target) == 1)
        (void)uiplat::_ui_dnd_notify(s.under, UI_ACTION_DROP);
    else if (dnd_live(s.source))
        (void)uiplat::_ui_dnd_notify(s.source, UI_ACTION_DROP_OVER_NOTHING);
    // A drop on an item of an open menu (the drag menu) chooses it: the
    // menus close as they do after any other choice.
    if (dnd_live(s.source))
        close_menus(s.source);
    (void)uiplat::_ui_dnd_action(s.source, UI_ACTION_DRAG_FINISHED);
}

int cancel(db_handle component)
{
    DragState& s = uiplat::dnd_state();
    drop_feedback(DB_HANDLE_ERROR);
    // Leaving is told only to a live target, so a cancel over nothing goes straight to the menus.
    if (dnd_live(s.target))
        leave_step();
    close_menus(dnd_live(component) ? component : s.source);
    // A drag from another program ends here, with feedback and menus already cleared but no source
    // to tell.
    if (!dnd_live(s.source))
        return -1;
    // Held in a local because the handler of DragCancelled may clear s.source. DragCancelled comes
    // first, then DragFinished with its cleanup.
    const db_handle source = s.source;
    (void)uiplat::_ui_dnd_notify(source, UI_ACTION_DRAG_CANCELLED);
    (void)uiplat::_ui_dnd_action(source, UI_ACTION_DRAG_FINISHED);
    return 0;
}

// Passed through the untyped data pointer of the walk: the menu looked for, and the component that
// posts it.
struct MenuSearch {
    int32_t id;
    db_handle found;
};

// 0 on a match, 1 to go on with the next component.
int find_child_menu(db_handle key, void* data)
{
    auto* search = static_cast<MenuSearch*>(data);
    if (_ui_krn_has_attr(key, ATTR_CHILD_MENU_ID) == 1 && _ui_attr_retrieve_int(key, ATTR_CHILD_MENU_ID) == search->id) {
        search->found = key;
        return 0;
    }
    return 1;
}

} // namespace

namespace uiplat {

int _ui_dnd_arm(db_handle component, int32_t, int32_t, const ui_rect* rectangle)
{
    DragState& s = uiplat::dnd_state();
    // While a drag runs the armed component and its rectangle stay as they are.
    if (dnd_live(s.source))
        return 0;
    s.armed = resolve(component, OP_DRAG_SOURCE_FOR);
    if (!dnd_live(s.armed)) {
        s.armed = DB_HANDLE_ERROR;
        return 0;
    }
    // Copied, so the caller's rectangle need not last. A missing width or height reads as 0, and
    // such a rectangle holds no point, so the first check counts as outside.
    s.arm_rect = rectangle != nullptr
                     ? *rectangle
                     : ui_rect{0, 0, dnd_int_attr(s.armed, ATTR_WIDTH, 0), dnd_int_attr(s.armed, ATTR_HEIGHT, 0)};
    return 0;
}

int _ui_dnd_check_start(db_handle component, int32_t x, int32_t y)
{
    DragState& s = uiplat::dnd_state();
    if (dnd_live(s.source) || !dnd_live(component))
        return -1;
    db_handle subject = s.armed;
    // With a real position the component must be the armed one or resolve to it. If either
    // coordinate is -32768, both this test and the rectangle are skipped, and an unarmed component
    // may be resolved on the spot.
    if (x != NO_POSITION && y != NO_POSITION) {
        if (!dnd_live(subject) || (component != subject && resolve(component, OP_DRAG_SOURCE_FOR) != subject))
            return -1;
        const ui_rect& r = s.arm_rect;
        // Right and bottom edges lie outside: for a rectangle at (10, 10) of 20 x 20, (29, 29)
        // starts nothing and (30, 29) may start the drag.
        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
            return -1;
    } else if (!dnd_live(subject)) {
        subject = resolve(component, OP_DRAG_SOURCE_FOR);
    }
    // An absent ValidDragSite counts as no; a source has to ask for dragging.
    if (!dnd_live(subject) || dnd_int_attr(subject, ATTR_VALID_DRAG_SITE, 0) == 0)
        return -1;
    const db_handle device = _ui_krn_get_device(subject);
    if (!dnd_live(device) || _ui_krn_is_realized(device) != 1 || dnd_int_attr(device, ATTR_MAPPED, 0) == 0)
        return -1;
    // Disarmed before the start, so further pointer moves cannot start it twice. A drag that then
    // fails needs a new press to arm it.
    s.armed = DB_HANDLE_ERROR;
    return _ui_dnd_action(subject, UI_ACTION_DRAG);
}

// Drag, DragEnter, DragOver and DragLeave wait for the actions they fire, because the steps go on
// with what the handlers left behind. The finishing actions are only fired, and their result is
// returned.
int _ui_dnd_notify(db_handle component, int32_t action)
{
    DragState& s = uiplat::dnd_state();
    switch (action) {
    case UI_ACTION_DRAG:
        fire_and_wait(component, UI_ACTION_DRAG);
        return 0;
    case UI_ACTION_DRAG_ENTER: {
        s.under = component;
        if (!dnd_live(component)) {
            s.target = DB_HANDLE_ERROR;
            // With nothing under the pointer the offset is zero, so making the pointer relative
            // does not change it.
            s.target_position = ui_point{0, 0};
        } else {
            s.target = resolve(component, OP_DROP_TARGET_FOR);
            // A sub-component whose target is not its owner is measured from its own corner;
            // otherwise the target's corner is the origin.
            const bool own_position =
                s.target != _ui_krn_get_owner(component) && _ui_krn_is_sub_component(component) != 0;
            s.target_position = screen_position_of(own_position ? component : s.target);
        }
        return notify_enter_or_over(UI_ACTION_DRAG_ENTER);
    }
    case UI_ACTION_DRAG_OVER:
        s.target = component == s.under ? s.target : resolve(component, OP_DROP_TARGET_FOR);
        return notify_enter_or_over(UI_ACTION_DRAG_OVER);
    case UI_ACTION_DRAG_LEAVE:
        return notify_leave(component);
    case UI_ACTION_DROP:
        return notify_drop(component);
    case UI_ACTION_DROP_OVER_NOTHING:
        // The pointer is a screen position here, so the offset must be zero for the two to add up
        // to it.
        s.target_position = ui_point{0, 0};
        [[fallthrough]];
    case UI_ACTION_DRAG_FINISHED:
    case UI_ACTION_DRAG_CANCELLED:
        if (has_action(component, action))
            return _ui_krn_loop_fire_action(component, action);
        return 0;
    default:
        return -1;
    }
}

int _ui_dnd_action(db_handle component, int32_t action)
{
    DragState& s = uiplat::dnd_state();
    switch (action) {
    case UI_ACTION_DRAG:
        return dnd_live(component) ? start_drag(component) : -1;
    case UI_ACTION_DRAG_OVER:
        drag_over(component);
        return 0;
    case UI_ACTION_DRAG_ENTER:
        drop_feedback(component);
        show_cursor_for(_ui_dnd_notify(component, UI_ACTION_DRAG_ENTER));
        return 0;
    // The component passed in plays no part; the one last entered is told.
    case UI_ACTION_DRAG_LEAVE:
        leave_step();
        return 0;
    case UI_ACTION_DROP:
        drop(component);
        return 0;
    case UI_ACTION_EXIT:
    case UI_ACTION_DRAG_CANCELLED:
        return cancel(component);
    case UI_ACTION_BLOCK:
        // The callback comes with every input state change of the dialog, so only a blocked one
        // cancels a running drag.
        if (dnd_live(s.source) && _ui_dlg_can_get_user_input(component) == UI_INPUT_BLOCKED)
            return cancel(component);
        return 0;
    case UI_ACTION_DRAG_FINISHED:
        finish_drag(component);
        return 0;
    default:
        return -1;
    }
}

int _ui_dnd_show_drag_menu(db_handle component)
{
    if (!dnd_live(component))
        return -1;
    // The nearest drag menu named on the way up to the device: every
    // component holds the attribute, most with no menu in it.
    const db_handle device = _ui_krn_get_device(component);
    db_handle carrier = component;
    db_handle menu = DB_HANDLE_ERROR;
    // The depth limit ends the climb even if the parents form a loop.
    for (int32_t depth = 0; dnd_live(carrier) && depth < 256; ++depth) {
        if (_ui_krn_has_attr(carrier, ATTR_DRAG_MENU_ID) == 1) {
            menu = static_cast<db_handle>(_ui_attr_retrieve_int(carrier, ATTR_DRAG_MENU_ID));
            if (dnd_live(menu))
                break;
        }
        // The device's own attribute has been read by now; nothing above it is searched.
        if (carrier == device)
            break;
        carrier = _ui_krn_get_parent(carrier);
    }
    // The menu opens from the component that posts it as its own menu.
    MenuSearch search{static_cast<int32_t>(menu), DB_HANDLE_ERROR};
    db_handle stop = DB_HANDLE_ERROR;
    if (dnd_live(menu))
        (void)_ui_mgr_descend(carrier, &stop, nullptr, find_child_menu, &search);
    // Covers both no menu on the way up and a menu that no component below the carrier posts: the
    // menus off this component's chain are closed.
    if (search.found == DB_HANDLE_ERROR)
        (void)_ui_krn_display_menu(component, DB_HANDLE_ERROR);
    else
        (void)_ui_krn_display_menu(search.found, menu);
    return 0;
}

} // namespace uiplat
