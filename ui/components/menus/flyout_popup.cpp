// This module implements the FlyOutButton's pop-up tool bar: the style
// parts and the layout of face, arrow part and pop-up (placed beside a
// horizontal group, below or above a vertical one, on the monitor's usable
// area), opening the pop-up filled with copies of the group's visible
// tools and closing it empty again, and the input of the arrow part and
// the pop-up (tracking the tool under the pointer, choosing a tool, a
// drag of a tool, its popup menu, Esc and the keys of the desktop).
#include <algorithm>
#include <cstring>
#include <utility>

#include "ui/components/menus/internal/flyout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_popup.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_drag.h"
#include "ui/style/style.h"

namespace flyout {

namespace {

// Turns presses, releases, motion and keys on the button into an open or closed pop-up, with
// ATTR_SHOWN as the state that decides between the two. event() takes the input and hands it to
// press, release, right_press and key, which go through flyout_popup to open or close. The pop-up
// holds copies, so track finds the copy under a point and source_of leads back to the group's own
// tool, on which activation, drags and menus work. Two function statics are shared by all buttons:
// armed_item links a press to the motion after it, and closing_button keeps a close from
// re-entering itself.
constexpr int32_t KEY_NUMBER_ESC = 1;
// The pop-up tool bar's copies take the slots after those a tool bar
// keeps for its own chevron and flyout parts, in the order of the tools.
constexpr int32_t COPY_SLOTS = 5;

// The attributes the pop-up tool bar takes from the group's tool bar.
constexpr int32_t s_flyout_copied_attrs[] = {ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_ORIENTATION, ATTR_ROWS,
                                             ATTR_COLUMNS,    ATTR_RESIZEABLE, ATTR_WRAP,        ATTR_FIXED_WIDTH,
                                             ATTR_FIXED_HEIGHT, ATTR_MAX_WIDTH, 292 /* _MaxHeight */};

// The group's tool pressed in the pop-up, the candidate of a drag.
db_handle& armed_item()
{
    // Holds DB_HANDLE_ERROR when nothing is armed, the button itself after a press that opened the
    // pop-up, or the group's tool after a press on its copy. Code that starts a drag or a menu has
    // to rule out the button first.
    static db_handle s_armed = DB_HANDLE_ERROR;
    return s_armed;
}

// Handles kept in statics and attributes can outlast their component. The tests run from cheap to
// specific, so the deletion state is asked only of a handle that passes as a key handle.
bool live(db_handle component)
{
    return component != DB_HANDLE_ERROR && db_is_key_handle(component) != 0 && _ui_krn_comp_is_deleted(component) != 1;
}

// A zero orientation counts as horizontal. A button without a child tool bar gives false, so its
// parts and its pop-up's place are then those of a vertical group.
bool horizontal_group(db_handle button)
{
    const db_handle child = child_tool_bar(button);
    return child != DB_HANDLE_ERROR && !flag(child, ATTR_ORIENTATION);
}

bool dragging()
{
    return uiplat::_ui_dnd_get_source() != DB_HANDLE_ERROR;
}

void set_selection(db_handle tool_bar, int32_t on, int32_t x, int32_t y)
{
    ui_attr_slot slots[] = {on, x, y, 0};
    (void)_ui_krn_class_do_operation(tool_bar, OP_TOOLBAR_SELECTION, slots);
}

// The pop-up tool bar's item at its point (tracked as the entered one):
// the item, DB_HANDLE_ERROR off the items.
db_handle track(db_handle popup, int32_t x, int32_t y)
{
    // The operation reports a hit through the address in the third slot. Starting from 0 makes an
    // operation that writes nothing count as a point off the items.
    int32_t on_item = 0;
    ui_attr_slot slots[] = {x, y, reinterpret_cast<intptr_t>(&on_item), 0};
    (void)_ui_krn_class_do_operation(popup, OP_TRACK_POINTER, slots);
    if (on_item == 0)
        return DB_HANDLE_ERROR;
    // The item itself is not returned by the operation but read back from the attribute it keeps,
    // hence the test that the handle is still live.
    const auto item = static_cast<db_handle>(int_or(popup, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM));
    return live(item) ? item : DB_HANDLE_ERROR;
}

// The group's tool a copy in the pop-up stands for.
db_handle source_of(db_handle button, db_handle copy)
{
    const db_handle source = _ui_krn_get_sub_comp_copy(copy);
    if (live(source))
        return source;
    // Without a live link from the copy, the group's children are compared by key name and the
    // first equal name wins. An item or copy without a name matches nothing.
    const db_handle child = child_tool_bar(button);
    const char* name = db_key_name(copy);
    for (db_handle item = child != DB_HANDLE_ERROR ? db_first_subkey(child) : DB_HANDLE_ERROR;
         item != DB_HANDLE_ERROR; item = db_next_subkey(child, item)) {
        const char* item_name = db_key_name(item);
        if (name != nullptr && item_name != nullptr && std::strcmp(name, item_name) == 0)
            return item;
    }
    return DB_HANDLE_ERROR;
}

void fire(db_handle button, int32_t action)
{
    (void)_ui_krn_fire_action(button, action);
}

void grab(db_handle button, int32_t on)
{
    // The row entry can be null, menu grabs can be switched off by the setting, and an unrealized
    // button has no view to grab with; in these cases the call does nothing.
    PlatGrabFn* set_grab = flyout_platform().popup_grab;
    if (set_grab != nullptr && _ui_get_menu_grab() != 0 && is_realized(button))
        (void)set_grab(button, on);
}

// ---- Opening and closing ----------------------------------------------------------------------

void fill_popup(db_handle button, db_handle child, db_handle popup)
{
    // A value is taken over only when both tool bars hold the attribute, so the default 0 in
    // int_or never overwrites a pop-up attribute for want of a source.
    for (int32_t attribute : s_flyout_copied_attrs) {
        if (holds(child, attribute) && holds(popup, attribute))
            (void)_ui_attr_modify_int(popup, attribute, int_or(child, attribute, 0));
    }
    (void)_ui_attr_modify_int(popup, ATTR_REDRAW, 0);
    // Skipped tools still advance the index, so a copy's slot follows the tool's position in the
    // group. With three tools of which the second is hidden, the copies get slots 5 + 0 = 5 and 5
    // + 2 = 7.
    int32_t index = 0;
    for (db_handle item = db_first_subkey(child); item != DB_HANDLE_ERROR; item = db_next_subkey(child, item), ++index) {
        if (is_private(item) || _ui_krn_is_sub_component(item) == 1)
            continue;
        // A tool that has no visible attribute at all is copied; only one that holds it with a
        // zero value is left out.
        if (holds(item, ATTR_VISIBLE) && !flag(item, ATTR_VISIBLE))
            continue;
        // A failed copy is reported and the loop goes on, so the pop-up opens with the remaining
        // tools.
        if (_ui_krn_create_sub_component_copy(item, popup, COPY_SLOTS + index) == DB_HANDLE_ERROR)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Cannot copy '%s' into the popup toolbar of '%s'", "flyout_popup",
                        db_key_name(item), path(button));
    }
    (void)_ui_attr_modify_int(popup, ATTR_REDRAW, 1);
    (void)_ui_krn_manage_sub_tree(popup);
}

void empty_popup(db_handle popup)
{
    (void)_ui_attr_modify_int(popup, ATTR_REDRAW, 0);
    // Items go from last to first, and the predecessor is fetched before the item is destroyed
    // because the destroyed key can no longer be used to step on.
    for (db_handle item = db_last_subkey(popup); item != DB_HANDLE_ERROR;) {
        const db_handle previous = db_prev_subkey(popup, item);
        (void)_ui_krn_mgr_notify_destroy(item);
        (void)_ui_krn_unmanage_sub_tree(item);
        (void)_ui_krn_destroy_sub_tree(item);
        item = previous;
    }
    (void)_ui_attr_modify_int(popup, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM);
    (void)_ui_attr_modify_int(popup, ATTR_REDRAW, 1);
}

int open_popup(db_handle button, int32_t animate)
{
    const db_handle child = child_tool_bar(button);
    // Opening an open pop-up returns here, which keeps the copies from being made twice and the
    // active menu from being pushed twice.
    if (flag(button, ATTR_SHOWN) || child == DB_HANDLE_ERROR)
        return 0;
    const db_handle popup = popup_tool_bar(button);
    if (popup == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Cannot retrieve Popup Toolbar subcomponent for '%s'", "flyout_popup",
                    path(button));
        return 0;
    }
    fill_popup(button, child, popup);
    // The layout has to come after the fill and before width and height are set to -1. It reads
    // both from the pop-up tool bar and raises negative values to 0, so a later call would yield a
    // pop-up of margins alone.
    ui_rect screen{};
    (void)layout(button, nullptr, nullptr, nullptr, &screen);
    (void)_ui_attr_modify_int(popup, ATTR_WIDTH, -1);
    (void)_ui_attr_modify_int(popup, ATTR_HEIGHT, -1);
    const margins edges = popup_margins(button);
    // The tool bar lies inside the margins, in the pop-up view's coordinates. A pop-up of 106 by
    // 30 with margins of 3 on each side gives {3, 3, 100, 24}.
    const ui_rect place = {edges.left, edges.top, screen.width - edges.left - edges.right,
                           screen.height - edges.top - edges.bottom};
    (void)_ui_attr_modify_int(button, ATTR_ALLOW_MOUSE_WHEEL, 1);
    (void)_ui_push_active_menu(child);
    (void)_ui_help_notify(button, HELP_LEAVE);
    (void)_ui_krn_resize(popup, &place);
    int result = 0;
    if (is_realized(button) && flyout_platform().show_popup != nullptr) {
        const bool decorated = flag(button, ATTR_DECORATED);
        // An undecorated pop-up passes -1 for style and part; the native row shapes the window
        // only for a part of 0 or more.
        result = flyout_platform().show_popup(button, decorated ? int_or(button, ATTR_STYLE_ID, 0) : -1,
                                              decorated ? popup_part(button) : -1, animate, &screen);
    }
    (void)_ui_attr_modify_int(button, ATTR_SHOWN, 1);
    // ATTR_SHOWN is already set here, so a callback of the open action sees the pop-up as open.
    // While a drag is under way neither the action nor the grab takes place.
    if (!dragging()) {
        fire(button, UI_ACTION_OPEN);
        grab(button, 1);
    }
    return result;
}

// The button whose pop-up is being closed: hiding the pop-up's window
// cancels its pointer grab, and the cancel asks for the same close again.
db_handle& closing_button()
{
    static db_handle s_closing = DB_HANDLE_ERROR;
    return s_closing;
}

int close_popup(db_handle button)
{
    // Hiding the window can bring a cancel, which event() turns into a press at -1, -1 and so into
    // another close. ATTR_SHOWN is still 1 at that moment, so only the closing_button test stops
    // the second pass.
    if (!flag(button, ATTR_SHOWN) || closing_button() == button)
        return 0;
    // The earlier value is kept and put back at the end, so closing one button from within the
    // close of another does not lift the outer guard.
    const db_handle outer = std::exchange(closing_button(), button);
    (void)_ui_help_notify(button, HELP_RESET);
    // While the button is destroyed its tool bars may be gone already.
    const db_handle child = child_tool_bar(button);
    if (child != DB_HANDLE_ERROR)
        set_selection(child, 0, 0, 0);
    int result = 0;
    if (is_realized(button) && flyout_platform().hide_popup != nullptr)
        result = flyout_platform().hide_popup(button);
    // The copies are destroyed after the window has been hidden, so the emptying does not happen
    // in a pop-up that is still on the screen.
    if (const db_handle popup = popup_tool_bar(button); live(popup))
        empty_popup(popup);
    // The menu stack is popped only if its top is this group's tool bar, the handle that
    // open_popup pushed. When the tool bar is already gone it can't be compared, and a top that is
    // no longer live is taken for it.
    const db_handle top = _ui_top_active_menu();
    if (top != DB_HANDLE_ERROR && (top == child || (child == DB_HANDLE_ERROR && !live(top))))
        (void)_ui_pop_active_menu();
    (void)_ui_attr_modify_int(button, ATTR_ALLOW_MOUSE_WHEEL, 0);
    (void)_ui_attr_modify_int(button, ATTR_SHOWN, 0);
    if (!dragging()) {
        fire(button, UI_ACTION_CLOSE);
        grab(button, 0);
    }
    // The guard is lifted after the close action and the ungrab, so a close requested during
    // either of them still returns at once.
    closing_button() = outer;
    return result;
}

// ---- Input ------------------------------------------------------------------------------------

int popup_closed_CB(intptr_t data, intptr_t menu);

// The pop-up's point in the pop-up tool bar's coordinates.
ui_point in_tool_bar(db_handle button, int32_t x, int32_t y)
{
    const margins edges = popup_margins(button);
    return {x - edges.left, y - edges.top};
}

// One routine serves three cases: a closed pop-up opens, a press on a copy arms the group's tool
// for a drag, and a press off the items closes the pop-up. A tool is activated by release, not
// here.
int press(db_handle button, int32_t x, int32_t y)
{
    if (!flag(button, ATTR_SHOWN)) {
        // A press on the arrow part opens the group at once.
        armed_item() = button;
        // The button was armed before this call. The motion code compares against it, so the press
        // that opened the pop-up does not begin a drag of a tool.
        const int result = flyout_popup(button, 1, 1);
        (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
        return result;
    }
    armed_item() = DB_HANDLE_ERROR;
    const db_handle popup = popup_tool_bar(button);
    const ui_point point = in_tool_bar(button, x, y);
    const db_handle copy = popup != DB_HANDLE_ERROR ? track(popup, point.x, point.y) : DB_HANDLE_ERROR;
    if (copy == DB_HANDLE_ERROR)
        return flyout_popup(button, 0, 0);
    const db_handle source = source_of(button, copy);
    // A copy that can't be traced back to a tool arms nothing and leaves the pop-up open.
    if (source == DB_HANDLE_ERROR)
        return 0;
    armed_item() = source;
    // The drag is armed for the group's tool but with the copy's rectangle, since the copy is what
    // lies under the pointer; point and rectangle both belong to the pop-up tool bar's
    // coordinates.
    const ui_rect rect = {int_or(copy, ATTR_X, 0), int_or(copy, ATTR_Y, 0), int_or(copy, ATTR_WIDTH, 0),
                          int_or(copy, ATTR_HEIGHT, 0)};
    (void)uiplat::_ui_dnd_arm(source, point.x, point.y, &rect);
    return 0;
}

int release(db_handle button, int32_t x, int32_t y)
{
    // Disarming comes before the early returns, so a release ends the drag candidate even when it
    // hits no tool.
    armed_item() = DB_HANDLE_ERROR;
    const db_handle popup = popup_tool_bar(button);
    const db_handle child = child_tool_bar(button);
    if (!flag(button, ATTR_SHOWN) || popup == DB_HANDLE_ERROR || child == DB_HANDLE_ERROR)
        return 0;
    const ui_point point = in_tool_bar(button, x, y);
    const db_handle copy = track(popup, point.x, point.y);
    // A release off the items keeps the pop-up open. The release that ends the opening press
    // therefore doesn't close it again when it falls outside the tools.
    if (copy == DB_HANDLE_ERROR)
        return 0;
    // An insensitive copy is not activated, yet the pop-up still closes at the end of the routine.
    if (sensitive(copy)) {
        const db_handle source = source_of(button, copy);
        if (source != DB_HANDLE_ERROR) {
            char name[NAME_ROOM];
            const char* source_name = db_key_name(source);
            // The name goes into a local buffer so that it doesn't hang on the database's string
            // while the pop-up is closed below. A longer name is cut to NAME_ROOM - 1 characters
            // to leave space for the final zero.
            const size_t length = source_name != nullptr ? std::min(std::strlen(source_name), sizeof name - 1) : 0;
            std::memcpy(name, source_name != nullptr ? source_name : "", length);
            name[length] = 0;
            set_selection(child, 0, 0, 0);
            // With ATTR_AUTO_COPY the pop-up closes first and the chosen tool is made the visible
            // item of the group, before it is activated. Without it the tool is activated while
            // the pop-up is still open, and the last line closes it.
            if (flag(button, ATTR_AUTO_COPY)) {
                (void)flyout_popup(button, 0, 0);
                (void)_ui_krn_class_modify(child, ATTR_ITEM_VISIBLE, name, 1);
            }
            (void)_ui_attr_modify_int(child, ATTR_LAST_ENTERED_ITEM_ID, static_cast<int32_t>(source));
            // The operation has no slot for the tool: it works on the item just written to
            // ATTR_LAST_ENTERED_ITEM_ID, so that write must come first.
            ui_attr_slot none[] = {0, 0};
            (void)_ui_krn_class_do_operation(child, OP_ACTIVATE_ENTERED, none);
        }
    }
    // After an automatic copy ATTR_SHOWN is already 0, and this call does nothing unless the
    // activated tool has opened the pop-up again.
    return flyout_popup(button, 0, 0);
}

int right_press(db_handle button, int32_t x, int32_t y)
{
    (void)press(button, x, y);
    // The press before this leaves its result in armed_item. It may also have closed the pop-up or
    // opened it, and the next test drops both cases, so a menu comes up only for a tool of the
    // group.
    const db_handle item = armed_item();
    if (!flag(button, ATTR_SHOWN) || !live(item) || item == button)
        return 0;
    db_handle menu = DB_HANDLE_ERROR;
    if (_ui_krn_popup_menu_query(item, &menu) == -1 || menu == DB_HANDLE_ERROR)
        return 0;
    (void)_ui_krn_add_action(menu, UI_ACTION_CLOSE, popup_closed_CB, static_cast<intptr_t>(button),
                             static_cast<intptr_t>(menu));
    return 0;
}

int key(db_handle button, int32_t key_code)
{
    if (!flag(button, ATTR_SHOWN))
        return 0;
    // Bits 16 to 23 of the key code carry the key number: 0x00010000 >> 16 is 1 and closes the
    // pop-up. Bits outside that byte play no part, so modifiers there do not prevent the close.
    if (((key_code >> 16) & 0xFF) == KEY_NUMBER_ESC)
        return flyout_popup(button, 0, 0);
    db_handle owner = DB_HANDLE_ERROR;
    if (_ui_krn_has_local_accelerator(button, key_code) == 1 &&
        _ui_krn_find_accelerator(button, key_code, &owner) == 1 && owner != DB_HANDLE_ERROR) {
        // Among accelerators found from the button, only one whose owner's device is the desktop
        // is processed; others are dropped while the pop-up is open.
        const db_handle device = _ui_krn_get_device(owner);
        if (device != DB_HANDLE_ERROR && _ui_krn_get_class_id(device) == KRN_CLASS_DESKTOP)
            (void)_ui_process_key(button, key_code, 0);
    }
    return 0;
}

int popup_closed_CB(intptr_t data, intptr_t menu)
{
    // The callback takes itself off the menu with the same data pair it was added with. Otherwise
    // each right press on a tool would leave one more callback on that menu.
    const auto button = static_cast<db_handle>(data);
    (void)_ui_krn_class_remove_action_callback(static_cast<db_handle>(menu), UI_ACTION_CLOSE, popup_closed_CB, data,
                                               menu);
    return event(button, FLY_POPUP_CLOSED, 0, 0, 0);
}

} // namespace

int32_t arrow_part(db_handle button)
{
    const bool flat = int_or(button, ATTR_BUTTON_STYLE, 2) == STYLE_FLAT;
    if (horizontal_group(button))
        return flat ? PART_SPLIT_TOOL_HORZ : PART_SPLIT_HORZ;
    return flat ? PART_SPLIT_TOOL_VERT : PART_SPLIT_VERT;
}

int32_t arrow_width(db_handle button)
{
    ui_size size = {0, 0};
    // A style that reports no size, or a width of 0 or less, falls back to the fixed ARROW_WIDTH,
    // so the arrow keeps a positive width to be clicked.
    if (_ui_style_get_size(int_or(button, ATTR_STYLE_ID, 0), arrow_part(button), &size) != 0 || size.width <= 0)
        return ARROW_WIDTH;
    return size.width;
}

int32_t popup_part(db_handle button)
{
    return horizontal_group(button) ? PART_POPUP_HORZ : PART_POPUP_VERT;
}

margins popup_margins(db_handle button)
{
    // No decoration means no frame around the tools. Layout, placing and hit testing take their
    // margins from here, so they stay in step.
    if (!flag(button, ATTR_DECORATED))
        return {0, 0, 0, 0};
    ui_style_margins edges{};
    if (_ui_style_get_content_margins(int_or(button, ATTR_STYLE_ID, 0), popup_part(button), &edges) != 0)
        return {0, 0, 0, 0};
    return {edges.left, edges.top, edges.right, edges.bottom};
}

// A null output is skipped, so callers ask only for what they need. Face and arrow are in the
// coordinates of the given rectangle, or start at 0, 0 without one, while the pop-up is in screen
// coordinates. A negative size returns -1 and writes nothing.
int layout(db_handle button, const ui_rect* rectangle, ui_rect* face, ui_rect* arrow, ui_rect* popup)
{
    const ui_rect whole = rectangle != nullptr
                              ? *rectangle
                              : ui_rect{0, 0, int_or(button, ATTR_WIDTH, 0), int_or(button, ATTR_HEIGHT, 0)};
    if (whole.width < 0 || whole.height < 0)
        return -1;
    if (face != nullptr || arrow != nullptr) {
        ui_rect face_part = whole;
        // In a menu the arrow keeps this zero width at the right edge and the face takes the whole
        // rectangle.
        ui_rect arrow_part_rect = {whole.x + whole.width, whole.y, 0, whole.height};
        if (!in_menu(button)) {
            // The arrow is capped at the button's width so the face can't become negative. A
            // button of 60 by 22 with an arrow of 12 gives the face {0, 0, 48, 22} and the arrow
            // {48, 0, 12, 22}; one of 8 gives an arrow of 8 and a face of 0.
            const int32_t width = std::min(arrow_width(button), whole.width);
            if (int_or(button, ATTR_ALIGNMENT, 1) == 0) {
                arrow_part_rect = {whole.x, whole.y, width, whole.height};
                face_part = {whole.x + width, whole.y, whole.width - width, whole.height};
            } else {
                arrow_part_rect = {whole.x + whole.width - width, whole.y, width, whole.height};
                face_part = {whole.x, whole.y, whole.width - width, whole.height};
            }
        }
        if (face != nullptr)
            *face = face_part;
        if (arrow != nullptr)
            *arrow = arrow_part_rect;
    }
    if (popup == nullptr)
        return 0;
    ui_rect area{};
    (void)_ui_monitor_of_component(button, nullptr, nullptr, nullptr, &area, nullptr);
    int32_t x = 0;
    int32_t y = 0;
    (void)_ui_component_screen_position(button, &x, &y);
    const db_handle tool_bar = popup_tool_bar(button);
    const margins edges = popup_margins(button);
    // A tool bar size of -1, as set while opening, counts as 0 here.
    const int32_t width = std::max(0, tool_bar != DB_HANDLE_ERROR ? int_or(tool_bar, ATTR_WIDTH, 0) : 0) +
                          edges.left + edges.right;
    const int32_t height = std::max(0, tool_bar != DB_HANDLE_ERROR ? int_or(tool_bar, ATTR_HEIGHT, 0) : 0) +
                           edges.top + edges.bottom;
    const int32_t button_width = int_or(button, ATTR_WIDTH, 0);
    const int32_t button_height = int_or(button, ATTR_HEIGHT, 0);
    const int32_t right_edge = area.x + area.width;
    const int32_t bottom_edge = area.y + area.height;
    ui_rect placed = {x, y, width, height};
    if (horizontal_group(button)) {
        const int32_t left = x - width;
        const int32_t right = x + button_width;
        // With this alignment the pop-up goes to the left, and to the right only if the left lacks
        // room and the right has it. For x 100, button width 40, pop-up width 120 and an area from
        // 0 to 1000, left is -20 and right + 120 is 260, so it is placed at 140.
        if (_ui_get_menu_drop_alignment() == 1) {
            placed.x = left < area.x && right_edge >= right + width ? right : left;
        } else {
            const bool fits_right = right + width <= right_edge;
            // Here the right is preferred, also when neither side has room. For x 900 with the
            // same widths, 940 + 120 = 1060 passes 1000 and left is 780, so the pop-up goes to
            // 780.
            placed.x = fits_right || left < area.x ? right : left;
        }
        // Moving up by the top margin brings the first tool, not the frame, level with the
        // button's top.
        placed.y = y - edges.top;
    } else {
        const int32_t below = y + button_height;
        const int32_t above = y - height;
        // Below is preferred, also when neither place fits. For y 700, button height 24, pop-up
        // height 100 and a bottom edge of 768, 724 + 100 = 824 is too far, so the pop-up goes
        // above at 600.
        placed.y = below + height <= bottom_edge || above < area.y ? below : above;
        placed.x = x - edges.left;
    }
    *popup = placed;
    return 0;
}

int flyout_popup(db_handle button, int32_t open, int32_t animate)
{
    // An open value of -1 toggles: the present state is turned into its opposite before the choice
    // below.
    if (open == -1)
        open = flag(button, ATTR_SHOWN) ? 0 : 1;
    return open != 0 ? open_popup(button, animate) : close_popup(button);
}

// The meaning of value depends on the kind: for enter and leave it is nonzero when the arrow view
// sent the event, for a key it is the key code.
int event(db_handle button, int32_t kind, int32_t x, int32_t y, int32_t value)
{
    const bool shown = flag(button, ATTR_SHOWN);
    switch (kind) {
    case FLY_ENTER:
    case FLY_LEAVE: {
        const int32_t on = kind == FLY_ENTER ? 1 : 0;
        // With the pop-up open, or for the outer view, the button's own highlight changes, and
        // only on a real difference. A crossing of the arrow with the pop-up closed goes to the
        // group's tool bar as a selection instead.
        if (shown || value == 0) {
            if (int_or(button, ATTR_HIGHLIGHT, 0) != on)
                (void)_ui_attr_modify_int(button, ATTR_HIGHLIGHT, on);
        } else if (const db_handle child = child_tool_bar(button); child != DB_HANDLE_ERROR) {
            set_selection(child, on, 0, 0);
        }
        return 0;
    }
    case FLY_MOTION: {
        if (!shown)
            return 0;
        const db_handle popup = popup_tool_bar(button);
        if (popup == DB_HANDLE_ERROR)
            return 0;
        const ui_point point = in_tool_bar(button, x, y);
        const db_handle item = armed_item();
        // The armed button is left out because it stands for the opening press. When the drag
        // check returns 0, tracking moves to -1, -1, so the pointer's real position no longer
        // marks a copy.
        if (live(item) && item != button && uiplat::_ui_dnd_check_start(item, point.x, point.y) == 0) {
            (void)track(popup, -1, -1);
            return 0;
        }
        (void)track(popup, point.x, point.y);
        (void)_ui_help_notify(button, HELP_MOTION);
        return 0;
    }
    case FLY_PRESS:
        return press(button, x, y);
    case FLY_RELEASE:
        return release(button, x, y);
    case FLY_MIDDLE_PRESS: {
        const db_handle popup = popup_tool_bar(button);
        if (!shown || popup == DB_HANDLE_ERROR)
            return 0;
        const ui_point point = in_tool_bar(button, x, y);
        // A middle press on a tool is ignored; off the tools it closes the pop-up.
        if (track(popup, point.x, point.y) != DB_HANDLE_ERROR)
            return 0;
        armed_item() = DB_HANDLE_ERROR;
        return flyout_popup(button, 0, 0);
    }
    case FLY_RIGHT_PRESS:
        return right_press(button, x, y);
    case FLY_POPUP_CLOSED:
        // The popup menu of a tool has closed. If actions are waiting, the pop-up closes too;
        // otherwise it stays open and takes back the grab.
        if (_ui_krn_actions_pending() > 0)
            return flyout_popup(button, 0, 0);
        if (shown)
            grab(button, 1);
        return 0;
    case FLY_KEY:
        return key(button, value);
    case FLY_CANCEL:
        // The point -1, -1 lies off the tools, so press takes its closing branch. The test for
        // shown is needed because press would open a closed pop-up.
        return shown ? press(button, -1, -1) : 0;
    default:
        return 0;
    }
}

void forget_armed(db_handle button)
{
    // The static outlives the button, so a handle of the button or of a tool directly in its tool
    // bar has to be cleared. Tools are recognised by their parent, so the tool bar must still be
    // reachable at this point.
    const db_handle item = armed_item();
    if (item == button || (live(item) && _ui_krn_get_db_parent(item) == child_tool_bar(button)))
        armed_item() = DB_HANDLE_ERROR;
}

} // namespace flyout
