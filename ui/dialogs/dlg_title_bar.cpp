// This module implements the dialog's style-drawn title bar: the choice
// between the platform's native frame and a frame the toolkit draws, the
// title bar built out of a Layout and push buttons, the bookkeeping of the
// components that hold the window's system functions (title bar, menu
// button, title, close, minimize, maximize and help), the refresh of their
// look as the dialog changes, and their callback, which turns presses on
// them into the dialog's window commands.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "coretools/messages/msg_format.h"
#include "coretools/services/qor_registry.h"
#include "platform/display/plat_input.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/images/img_record.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/ui_init.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Attributes of the title-bar components.
enum : int32_t {
    TB_ATTR_HELP_TEXT = 25,
    TB_ATTR_ALIGNMENT = 124,
    TB_ATTR_HIGHLIGHT = 187,
    TB_ATTR_KEYBOARD_INPUT = 201,
    TB_ATTR_TRAIL_OUTPUT = 203,
    TB_ATTR_POPUP_MENU = 207,
    TB_ATTR_FOREGROUND_COLOR = 210,
    TB_ATTR_USE_STANDARD_WIDTH = 517,
    TB_ATTR_INHERIT_POPUP_MENU = 529,
    TB_ATTR_RESIZE_HORZ = 78,
};

// The operation that runs a function later on the desktop's turn, and
// the one that redraws a component.
constexpr int32_t TB_OP_SET_APP_ACTION = 2365;
constexpr int32_t TB_OP_REDRAW_COMPONENT = 2142;

// System-function values (the low five bits) and the look bits.
enum : int32_t {
    TB_TITLE_BAR = 1,
    TB_MENU = 2,
    TB_TITLE = 3,
    TB_CLOSE = 4,
    TB_MINIMIZE = 5,
    TB_MAXIMIZE = 6,
    TB_HELP = 7,
    TB_GROUP = 8,
    // The grouped buttons are the single ones plus 5: close is 4 and 9, help is 7 and 12.
    // tb_command and tb_hide_single count on this distance, so both runs must keep the same order.
    TB_GROUP_CLOSE = 9,
    TB_GROUP_MINIMIZE = 10,
    TB_GROUP_MAXIMIZE = 11,
    TB_GROUP_HELP = 12,
    // One more than the highest function, so that a function's value is also its slot index. Slot
    // 0 belongs to no function, which is why the loops over slots start at 1.
    TB_SLOTS = 13,
    // The look bits lie above the function mask, so both fit in one attribute: 0x26 is the
    // maximize button with the maximized look, and 0x26 & 0x1F gives 6 again.
    TB_MAXIMIZED_LOOK = 0x20,
    TB_INACTIVE_LOOK = 0x40,
    TB_FUNCTION_MASK = 0x1F,
};

// The title bar is the dialog's sub-component 1; the group's buttons are
// sub-components of the group, the other buttons of the title bar.
constexpr int32_t TB_TITLE_BAR_SUB = 1;

// The image whose size the menu button's icon takes.
constexpr const char* TB_SMALL_LOGO = "KVX small logo image";

// A title press this close to the title's left end opens the menu.
constexpr int32_t TB_MENU_PRESS_WIDTH = 16;

// Help texts of the buttons: the message's translation, else the fallback.
struct tb_help_text {
    int32_t function;
    uint32_t message;
    const char16_t* fallback;
};
constexpr tb_help_text kHelpTexts[] = {
    {TB_CLOSE, 0x1044010, u"Close"},
    {TB_MINIMIZE, 0x104400D, u"Minimize"},
    {TB_MAXIMIZE, 0x104400E, u"Maximize"},
    {TB_HELP, 0x104400F, u"Help"},
};
// Stands in for the Maximize text while the dialog is maximized or full screen, when the same
// button restores it.
constexpr tb_help_text kRestoreText = {TB_MAXIMIZE, 0x104400C, u"Restore Down"};

// The actions each kind of system-function component reports to the dialog.
constexpr int32_t kPressActions[] = {UI_ACTION_L_BUTTON_ARM, UI_ACTION_R_BUTTON_ARM};
// Entering or leaving the group as a whole is what switches the highlight of all its buttons
// together.
constexpr int32_t kGroupActions[] = {UI_ACTION_ENTER, UI_ACTION_EXIT};
constexpr int32_t kButtonActions[] = {UI_ACTION_DISARM, UI_ACTION_ACTIVATE};

// The value still carries the look bits, so callers mask them off before comparing it with a
// function. A component without the attribute gives 0, which is no function.
int tb_function_of(db_handle component)
{
    return dlg_int(component, DLG_ATTR_SYSTEM_FUNCTION, 0);
}

void tb_set(db_handle component, int32_t attribute, int32_t value)
{
    (void)_ui_krn_class_modify_list(component, attribute, value);
}

void tb_set_text(db_handle component, int32_t attribute, const void* text)
{
    (void)_ui_krn_class_modify_list(component, attribute, text);
}

// Used before writing attributes that not all title-bar components have. A dead handle counts as
// not holding the attribute.
bool tb_holds(db_handle component, int32_t attribute)
{
    return dlg_live(component) && _ui_krn_has_attr(component, attribute) == 1;
}

// ---- The stored slots ------------------------------------------------------------------------

struct tb_slots {
    db_handle at[TB_SLOTS];
};

// Copies the dialog's stored handles into a full set of slots. A missing or short array leaves the
// remaining slots at DB_HANDLE_ERROR, a longer one is cut at TB_SLOTS, and a handle whose
// component has died since it was stored is dropped, so callers see live components or the error
// handle.
tb_slots tb_read_slots(db_handle dialog)
{
    tb_slots slots{};
    for (db_handle& slot : slots.at)
        slot = DB_HANDLE_ERROR;
    const int32_t* stored = nullptr;
    const int count = _ui_attr_retrieve(dialog, DLG_ATTR_SYSTEM_FUNCTIONS, &stored);
    for (int i = 0; stored != nullptr && i < count && i < TB_SLOTS; ++i)
        slots.at[i] = dlg_live(static_cast<db_handle>(stored[i])) ? static_cast<db_handle>(stored[i]) : DB_HANDLE_ERROR;
    return slots;
}

void tb_store_slots(db_handle dialog, const tb_slots& slots)
{
    int32_t stored[TB_SLOTS];
    for (int i = 0; i < TB_SLOTS; ++i)
        stored[i] = static_cast<int32_t>(slots.at[i]);
    (void)_ui_attr_modify(dialog, DLG_ATTR_SYSTEM_FUNCTIONS, stored, TB_SLOTS);
}

// Reads the whole stored array on each call; code that needs several slots should take
// tb_read_slots once instead.
db_handle tb_slot(db_handle dialog, int32_t index)
{
    return index >= 0 && index < TB_SLOTS ? tb_read_slots(dialog).at[index] : DB_HANDLE_ERROR;
}

// ---- Building the title bar --------------------------------------------------------------------

struct tb_presence {
    bool group;
    bool close;
    bool minimize;
    bool maximize;
    bool help;
    // Not set together with group: a title bar starts either with the group of buttons or with the
    // menu button.
    bool menu;
};

// Which buttons the title bar gets; CloseButton becomes 1 where the
// buttons it comes with are present.
tb_presence tb_buttons_present(db_handle dialog)
{
    tb_presence present{};
    present.group = dlg_int(dialog, DLG_ATTR_BUTTON_ALIGNMENT, 1) == 0;
    const bool menu_button = dlg_int(dialog, DLG_ATTR_SYSTEM_MENU_BUTTON, 0) != 0;
    bool all_three = false;
    // With a group, CloseButton brings the three buttons only when the dialog also has a close
    // action.
    if (present.group && _ui_krn_action_is_set(dialog, UI_ACTION_CLOSE) == 1 &&
        dlg_int(dialog, DLG_ATTR_CLOSE_BUTTON, 0) != 0) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_CLOSE_BUTTON, 1);
        all_three = true;
    }
    // Either of minimize and maximize brings the whole set. With only MaximizeButton set,
    // CloseButton is written as 1 and close, minimize and maximize are all made; the minimize
    // button is later made insensitive by _ui_dialog_update_system_function.
    if (dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) != 0 || dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) != 0) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_CLOSE_BUTTON, 1);
        all_three = true;
    }
    present.minimize = all_three;
    present.maximize = all_three;
    // Read after the writes above, so a CloseButton just raised to 1 counts here.
    const int32_t close = dlg_int(dialog, DLG_ATTR_CLOSE_BUTTON, 0);
    // Without a group, close appears for exactly 1 or next to a menu button. A CloseButton of 2
    // with no menu, minimize or maximize button therefore gives no close button.
    present.close = present.group ? all_three && close != 0 : menu_button || close == 1;
    present.menu = !present.group && menu_button;
    present.help = dlg_int(dialog, DLG_ATTR_HELP_BUTTON, 0) != 0;
    return present;
}

// The text alignment of the title's buttons follows LabelAlignment.
int32_t tb_button_alignment(int32_t label_alignment)
{
    switch (label_alignment) {
    case 1: return 661;
    case 2: return 551;
    default: return 441;
    }
}

// A private push button in the next cell of the owner's grid.
db_handle tb_make_button(db_handle owner, const char* name, int32_t function, int32_t sub_index, int32_t column,
                         int32_t label_alignment)
{
    // The title is the one button attached at its top and bottom as well as at its sides, and it
    // is inserted in the grid with a different argument from the others.
    const bool title = function == TB_TITLE;
    const ui_attr_slot attributes[] = {DLG_ATTR_SYSTEM_FUNCTION, function,
                                       TB_ATTR_ALIGNMENT, label_alignment,
                                       DLG_ATTR_BUTTON_ALIGNMENT, tb_button_alignment(label_alignment),
                                       DLG_ATTR_ATTACH_LEFT, 1,
                                       DLG_ATTR_ATTACH_RIGHT, 1,
                                       DLG_ATTR_ATTACH_TOP, title ? 1 : 0,
                                       DLG_ATTR_ATTACH_BOTTOM, title ? 1 : 0,
                                       0};
    const db_handle button =
        _ui_krn_create_sub_component(owner, name, KRN_CLASS_PUSH_BUTTON, KRN_NO_KEYCLASS, sub_index, attributes);
    if (button == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    (void)_ui_krn_grid_insert(button, nullptr, 0, column, 1, 1, title ? 1 : 0, 1);
    return button;
}

// A private Layout with the system function and no offsets.
db_handle tb_make_layout(db_handle owner, const char* name, int32_t function, int32_t sub_index)
{
    const ui_attr_slot attributes[] = {DLG_ATTR_SYSTEM_FUNCTION, function, DLG_ATTR_TOP_OFFSET, 0,
                                       DLG_ATTR_BOTTOM_OFFSET, 0, DLG_ATTR_LEFT_OFFSET, 0,
                                       DLG_ATTR_RIGHT_OFFSET, 0, 0};
    return _ui_krn_create_sub_component(owner, name, KRN_CLASS_LAYOUT, KRN_NO_KEYCLASS, sub_index, attributes);
}

// The title bar: the group of buttons or the menu button, the title, then
// the single buttons.
int tb_build_title_bar(db_handle dialog)
{
    // Has to come before the buttons are made, since it may also change the dialog's CloseButton.
    const tb_presence present = tb_buttons_present(dialog);
    const int32_t alignment = dlg_int(dialog, DLG_ATTR_LABEL_ALIGNMENT, 0);
    const db_handle bar = tb_make_layout(dialog, ".DialogSystemTitleBar", TB_TITLE_BAR, TB_TITLE_BAR_SUB);
    if (bar == DB_HANDLE_ERROR)
        return -1;
    // A button that cannot be made turns the result into -1 but the rest are still built; a
    // missing bar or group ends the build at once.
    int result = 0;
    int32_t column = 0;
    int32_t sub = 0;
    // Takes the next column and sub-component index from the owner's counters. They advance even
    // when the button fails, so the buttons after it keep their places.
    const auto add = [&](db_handle owner, const char* name, int32_t function, int32_t* owner_column,
                         int32_t* owner_sub) {
        if (tb_make_button(owner, name, function, (*owner_sub)++, (*owner_column)++, alignment) == DB_HANDLE_ERROR)
            result = -1;
    };
    if (present.group) {
        const db_handle group = tb_make_layout(bar, ".DialogSystemButtons", TB_GROUP, sub++);
        if (group == DB_HANDLE_ERROR)
            return -1;
        (void)_ui_krn_grid_insert(group, nullptr, 0, column++, 1, 1, 0, 1);
        // The group is a grid of its own, so its buttons count from 0 again, while the group
        // itself took column 0 and sub-component 0 of the bar and the title gets 1 of each.
        int32_t group_column = 0;
        int32_t group_sub = 0;
        if (present.close)
            add(group, ".DialogClose", TB_GROUP_CLOSE, &group_column, &group_sub);
        if (present.minimize)
            add(group, ".DialogMinimize", TB_GROUP_MINIMIZE, &group_column, &group_sub);
        if (present.maximize)
            add(group, ".DialogMaximize", TB_GROUP_MAXIMIZE, &group_column, &group_sub);
        if (present.help)
            add(group, ".DialogHelp", TB_GROUP_HELP, &group_column, &group_sub);
    }
    if (present.menu)
        add(bar, ".DialogMenu", TB_MENU, &column, &sub);
    add(bar, ".DialogTitle", TB_TITLE, &column, &sub);
    // The single buttons follow the title. With a menu button and all the others present the
    // columns are menu 0, title 1, help 2, minimize 3, maximize 4 and close 5; the slot order is a
    // different one.
    if (!present.group) {
        if (present.help)
            add(bar, ".DialogHelp", TB_HELP, &column, &sub);
        if (present.minimize)
            add(bar, ".DialogMinimize", TB_MINIMIZE, &column, &sub);
        if (present.maximize)
            add(bar, ".DialogMaximize", TB_MAXIMIZE, &column, &sub);
        if (present.close)
            add(bar, ".DialogClose", TB_CLOSE, &column, &sub);
    }
    return result;
}

// ---- Collecting ------------------------------------------------------------------------------------

bool tb_is_private(db_handle component)
{
    return _ui_krn_is_sub_component(component) == 1;
}

// The component is registered as its own callback data and the action as the second argument,
// which is how one callback serves all components and actions. Removal names just the action and
// the function.
void tb_callbacks(db_handle component, const int32_t* actions, size_t count, bool add)
{
    for (size_t i = 0; i < count; ++i) {
        if (add)
            (void)_ui_krn_class_add_action(component, actions[i], _ui_dialog_system_function_CB,
                                           static_cast<intptr_t>(component), actions[i]);
        else
            (void)_ui_krn_class_remove_action(component, actions[i], _ui_dialog_system_function_CB);
    }
}

// The component's share of the dialog's callbacks, added or taken away.
void tb_dialog_callbacks(db_handle component, int32_t slot, bool add)
{
    // Presses are reported by all slots. Of the layouts only the group adds enter and exit; push
    // buttons add disarm and activate, whatever their slot.
    tb_callbacks(component, kPressActions, std::size(kPressActions), add);
    if (krn_get_class_id(component) == KRN_CLASS_LAYOUT) {
        if (slot == TB_GROUP)
            tb_callbacks(component, kGroupActions, std::size(kGroupActions), add);
    } else {
        tb_callbacks(component, kButtonActions, std::size(kButtonActions), add);
    }
}

// Gives a component that takes a slot its part in the frame.
void tb_take_slot(db_handle component, int32_t slot)
{
    tb_dialog_callbacks(component, slot, true);
    if (krn_get_class_id(component) == KRN_CLASS_LAYOUT) {
        tb_set(component, DLG_ATTR_DECORATED, 0);
    } else {
        // Anything that is not a Layout is a push button here, since tb_walk accepts no other
        // class.
        if (tb_holds(component, TB_ATTR_USE_STANDARD_WIDTH))
            tb_set(component, TB_ATTR_USE_STANDARD_WIDTH, 0);
        tb_set(component, DLG_ATTR_RESIZEABLE, 0);
        tb_set(component, TB_ATTR_KEYBOARD_INPUT, 0);
    }
    static const char16_t empty_label[] = u"";
    // Label and image are emptied because the frame decides them:
    // _ui_dialog_update_system_function then fills in the title's label and the menu button's
    // icon. Whatever the component had of its own is replaced.
    tb_set_text(component, DLG_ATTR_LABEL, empty_label);
    tb_set_text(component, DLG_ATTR_BITMAP, "");
    tb_set(component, TB_ATTR_TRAIL_OUTPUT, 0);
    if (tb_holds(component, TB_ATTR_POPUP_MENU))
        tb_set_text(component, TB_ATTR_POPUP_MENU, "");
    if (tb_holds(component, TB_ATTR_INHERIT_POPUP_MENU))
        tb_set(component, TB_ATTR_INHERIT_POPUP_MENU, 0);
    tb_set(component, DLG_ATTR_MODAL_OVERRIDE, 1);
}

// Depth first over the dialog's tree, private sub-components included.
void tb_walk(db_handle component, tb_slots* found)
{
    const int32_t function = tb_function_of(component) & ~(TB_MAXIMIZED_LOOK | TB_INACTIVE_LOOK);
    const int32_t class_id = krn_get_class_id(component);
    // The first component found for a function keeps the slot, and a later one with the same
    // function is passed over. A component is tested before what it contains, and its private
    // sub-components before its children. The range test keeps the index inside the slots.
    if (function >= 1 && function <= TB_GROUP_HELP && found->at[function] == DB_HANDLE_ERROR &&
        (class_id == KRN_CLASS_LAYOUT || class_id == KRN_CLASS_PUSH_BUTTON))
        found->at[function] = component;
    db_handle* subs = nullptr;
    const int32_t sub_count = _ui_krn_get_sub_components(component, &subs);
    for (int32_t i = 0; i < sub_count; ++i) {
        if (dlg_live(subs[i]))
            tb_walk(subs[i], found);
    }
    _ui_krn_free(subs);
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_build_child_list(component, &children);
    for (int32_t i = 0; i < count; ++i)
        tb_walk(children[i], found);
    _ui_krn_free(children);
}

// The private components of the frame get their platform level once the
// dialog has its own, and their sizes: the buttons first, then the group
// and the title bar that hold them (the dialog's own management leaves
// private components alone).
void tb_realize_private(db_handle dialog, const tb_slots& slots)
{
    // Before the dialog is realized there is nothing to attach to, so the call does nothing;
    // _ui_dialog_realize_system_functions runs it again from the stored slots.
    if (_ui_krn_is_realized(dialog) != 1)
        return;
    static const int32_t order[] = {TB_MENU,         TB_TITLE,          TB_CLOSE,          TB_MINIMIZE,
                                    TB_MAXIMIZE,     TB_HELP,           TB_GROUP_CLOSE,    TB_GROUP_MINIMIZE,
                                    TB_GROUP_MAXIMIZE, TB_GROUP_HELP,   TB_GROUP,          TB_TITLE_BAR};
    for (int32_t i : order) {
        const db_handle component = slots.at[i];
        // Components that are not sub-components are left out, even when they hold a slot.
        if (!dlg_live(component) || !tb_is_private(component))
            continue;
        // Both steps are skipped when already done, so the function can run after each collection
        // without repeating them.
        if (_ui_krn_is_realized(component) != 1)
            (void)_ui_krn_create_instance(component);
        if (_ui_krn_is_managed(component) != 1)
            (void)_ui_krn_manage(component);
    }
}

int32_t tb_frame_style(db_handle dialog)
{
    // A defined "Frame" style part takes precedence and gives style id 1; otherwise the frame
    // follows the dialog's own style.
    return _ui_style_part_defined(1, _ui_style_part_id("Frame"), 0) == 1 ? 1 : dlg_int(dialog, DLG_ATTR_STYLE_ID, 0);
}

// The translated help text of the function's message, else its fallback.
const char16_t* tb_translated_help(const tb_help_text& entry)
{
    const char16_t* text = nullptr;
    if (msg_translate(entry.message, &text) != 0 && text != nullptr)
        return text;
    return entry.fallback;
}

// Full screen counts as maximized for the look and the help text, though
// _ui_dialog_update_system_function still treats it separately when it decides whether the button
// is sensitive.
bool tb_maximized(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0 || dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0;
}

// The style and help text of a title-bar component.
void tb_apply_style(db_handle dialog, db_handle component, int32_t index)
{
    // Only a component with no style id yet takes over the dialog's frame style, style name and
    // awareness, so one that has a style keeps it. The help text below is handled in either case.
    if (dlg_int(component, DLG_ATTR_STYLE_ID, 0) == 0) {
        const int32_t frame_style = dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0);
        if (frame_style != 0)
            tb_set(component, DLG_ATTR_STYLE_ID, frame_style);
        const char* style = dlg_text(dialog, DLG_ATTR_STYLE);
        // The name is compared first, so an equal style causes no modify.
        if (tb_holds(component, DLG_ATTR_STYLE) && std::strcmp(dlg_text(component, DLG_ATTR_STYLE), style) != 0)
            tb_set_text(component, DLG_ATTR_STYLE, style);
        const int32_t aware = dlg_int(dialog, DLG_ATTR_STYLE_AWARE, 0);
        if (tb_holds(component, DLG_ATTR_STYLE_AWARE) && dlg_int(component, DLG_ATTR_STYLE_AWARE, 0) != aware)
            tb_set(component, DLG_ATTR_STYLE_AWARE, aware);
    }
    // Help texts belong to the single buttons, slots 4 to 7; the grouped buttons, the title and
    // the menu button get none here.
    if (index < TB_CLOSE || index > TB_HELP || !tb_holds(component, TB_ATTR_HELP_TEXT))
        return;
    const bool restore = index == TB_MAXIMIZE && tb_maximized(dialog);
    for (const tb_help_text& entry : kHelpTexts) {
        if (entry.function == index)
            tb_set_text(component, TB_ATTR_HELP_TEXT, tb_translated_help(restore ? kRestoreText : entry));
    }
}

// Sets or clears a look bit in every slot's SystemFunction.
void tb_set_look(db_handle dialog, int32_t bit, bool on)
{
    const tb_slots slots = tb_read_slots(dialog);
    for (int i = 1; i < TB_SLOTS; ++i) {
        const db_handle component = slots.at[i];
        if (!dlg_live(component))
            continue;
        // Only the one bit changes: a close button holding 4 becomes 0x44 with the inactive look
        // and goes back to 4 without it. An unchanged value is skipped, which spares a modify or
        // redraw.
        const int32_t now = tb_function_of(component);
        const int32_t wanted = on ? now | bit : now & ~bit;
        if (wanted == now)
            continue;
        if (krn_get_class_id(component) == KRN_CLASS_LAYOUT) {
            // A layout's modify would hand the value on to its buttons.
            (void)_ui_attr_modify_int(component, DLG_ATTR_SYSTEM_FUNCTION, wanted);
            // The value was written to the database directly, so the layout has to be told to
            // redraw; one that is not realized has nothing on screen yet.
            if (_ui_krn_is_realized(component) == 1)
                (void)_ui_krn_do_operation(component, TB_OP_REDRAW_COMPONENT, nullptr);
        } else {
            tb_set(component, DLG_ATTR_SYSTEM_FUNCTION, wanted);
        }
    }
}

// The single button is hidden while the group holds the same function.
void tb_hide_single(db_handle dialog, const tb_slots& slots, int32_t index)
{
    // Maps either twin to the single button: close gives 4 from both 9 and 4, and single + 5 is
    // then the grouped twin at 9.
    const int32_t single = index >= TB_GROUP_CLOSE ? index - 5 : index;
    // Hides only where the group is in use and both twins are live; otherwise the visibility is
    // left as it is.
    if (dlg_int(dialog, DLG_ATTR_BUTTON_ALIGNMENT, 1) == 0 && dlg_live(slots.at[single + 5]) &&
        dlg_live(slots.at[single]))
        tb_set(slots.at[single], DLG_ATTR_VISIBLE, 0);
}

// The label of the title: the dialog's, a lone carriage return for none.
void tb_set_title(db_handle dialog, db_handle title)
{
    const auto* label = static_cast<const char16_t*>(dlg_ptr(dialog, DLG_ATTR_LABEL));
    static const char16_t empty_title[] = u"\r";
    static const char16_t debug_prefix[] = u"[debug] ";
    const char16_t* text = label != nullptr && label[0] != 0 ? label : empty_title;
    // The prefix needs both conditions: the name bound in the registry and system row 2. In all
    // other cases the label goes in unchanged.
    if (qor_is_bound("_dui_find_palette") != 0 && _ui_get_sysdep_row() == 2) {
        size_t length = 0;
        while (text[length] != 0)
            ++length;
        // std::size counts the terminator, so 1 is taken off, leaving 8 characters. For the label
        // "Ab" the buffer is (8 + 2 + 1) * 2 = 22 bytes, the last unit being the terminator copied
        // along with the text.
        const size_t prefix = std::size(debug_prefix) - 1;
        auto* joined = static_cast<char16_t*>(getmem((prefix + length + 1) * sizeof(char16_t)));
        std::memcpy(joined, debug_prefix, prefix * sizeof(char16_t));
        std::memcpy(joined + prefix, text, (length + 1) * sizeof(char16_t));
        tb_set_text(title, DLG_ATTR_LABEL, joined);
        freemem(joined);
        return;
    }
    tb_set_text(title, DLG_ATTR_LABEL, text);
}

// ---- The callback ------------------------------------------------------------------------------------

bool tb_select_pending(db_handle dialog)
{
    // True between a select being put off and its being issued; tb_command uses it to ignore menu
    // presses in that time.
    return dlg_int(dialog, DLG_ATTR_DELAYED_SELECT, 0) != 0 && dlg_int(dialog, DLG_ATTR_ISSUED_SELECT, 0) == 0;
}

// A left press within the first pixels of the title of a dialog whose
// title bar has no menu button counts as a press on the menu button.
bool tb_press_opens_menu(db_handle dialog, db_handle title)
{
    // Besides a live menu button, a grouped layout rules this out, and so does a dialog with
    // neither minimize nor maximize button.
    if (dlg_live(tb_slot(dialog, TB_MENU)) || dlg_int(dialog, DLG_ATTR_BUTTON_ALIGNMENT, 1) == 0 ||
        (dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) == 0 && dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) == 0))
        return false;
    int32_t x = 0;
    int32_t y = 0;
    PlatPoint pointer{};
    if (_ui_component_screen_position(title, &x, &y) != 1 || plat_get_cursor_pos(&pointer) == 0)
        return false;
    // Pointer and title are both in screen coordinates, so the differences are offsets within the
    // title. The left and top edges count and the far ones do not: if the scaled width is 16, dx
    // from 0 to 15 opens the menu and 16 does not.
    const int32_t dx = pointer.x - x;
    const int32_t dy = pointer.y - y;
    return dx >= 0 && dx < _ui_scale(TB_MENU_PRESS_WIDTH) && dy >= 0 && dy < dlg_int(title, DLG_ATTR_HEIGHT, 0);
}

// The menu button's icon: the image's variant of the small logo's size
// (the image store makes it on first use), the image itself when it has
// that size already or either size is unknown.
constexpr size_t TB_ICON_NAME_MAX = 1600;
// The result may point into sized, so the caller's buffer has to stay alive for as long as the
// name is used.
const char* tb_menu_icon(const char* icon, char (&sized)[TB_ICON_NAME_MAX])
{
    const auto size_of = [](const char* name, int32_t* width, int32_t* height) {
        const db_handle image = imgstore::_ui_image_find(name);
        return image != DB_HANDLE_ERROR &&
               imgstore::_ui_image_db_get_geometry(image, width, height, nullptr, nullptr, nullptr) == 0 && *width > 0 &&
               *height > 0;
    };
    int32_t width = 0;
    int32_t height = 0;
    int32_t wanted_width = 0;
    int32_t wanted_height = 0;
    // The small logo is looked up first, and without its size the icon is not examined at all.
    if (!size_of(TB_SMALL_LOGO, &wanted_width, &wanted_height) || !size_of(icon, &width, &height) ||
        (width == wanted_width && height == wanted_height))
        return icon;
    // For an icon named "app" and a logo of 16 by 16 this makes "app:16x16".
    const int written = std::snprintf(sized, sizeof sized, "%s:%dx%d", icon, wanted_width, wanted_height);
    // snprintf returns the length it needed, so a name that did not fit is recognized and the
    // plain icon is used in place of a cut-off name.
    return written > 0 && static_cast<size_t>(written) < sizeof sized ? sized : icon;
}

// The function's command code for the press (0: nothing to run).
int32_t tb_command(db_handle dialog, db_handle component, int32_t function, int32_t action)
{
    const bool maximized = (function & TB_MAXIMIZED_LOOK) != 0;
    // The inactive look has been masked off by the callback; here the maximized bit goes too, once
    // it has been noted.
    int32_t code = function & ~TB_MAXIMIZED_LOOK;
    // Maximized cases come before the subtraction: 0x2B, the grouped maximize button in the
    // maximized look, must become restore, while the last branch would make it 6, maximize.
    // Without the look, 11 does become 6, and a grouped close goes from 9 to 4.
    if (code == TB_TITLE_BAR && maximized)
        code = UI_SYSTEM_COMMAND_MAXIMIZED_TITLE_BAR;
    else if ((code == TB_MAXIMIZE || code == TB_GROUP_MAXIMIZE) && maximized)
        code = UI_SYSTEM_COMMAND_RESTORE;
    else if (code >= TB_GROUP_CLOSE && code <= TB_GROUP_HELP)
        code -= 5;
    // While a select is waiting, pressing the menu button runs nothing; the title press that
    // stands for it below follows the same rule.
    if (code == TB_MENU && tb_select_pending(dialog))
        return 0;
    if (code == TB_TITLE && action == UI_ACTION_L_BUTTON_ARM && tb_press_opens_menu(dialog, component))
        code = tb_select_pending(dialog) ? 0 : TB_MENU;
    return code;
}

} // namespace

int _ui_dialog_run_system_command(db_handle dialog, int32_t code, int32_t action)
{
    // While the dialog's input is held the command is queued on the desktop and comes back through
    // _ui_dialog_system_function_CB; otherwise it runs at once.
    if ((dlg_int(dialog, DLG_ATTR_USER_INPUT, 0) & 0x1) != 0) {
        // Code and action travel in one value, which the callback splits again: code 4 with action
        // 34 is 4 * 65536 + 34 = 262178. The action must fit in the low 16 bits, or it would
        // change the code.
        const ui_attr_slot arguments[] = {
            static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(_ui_dialog_system_function_CB)),
            static_cast<ui_attr_slot>(dialog), (static_cast<ui_attr_slot>(code) << 16) | action, 0};
        // A 0 here means the command was queued, not that it has run.
        return _ui_krn_do_operation(_ui_krn_get_desktop(), TB_OP_SET_APP_ACTION, arguments) == -1 ? -1 : 0;
    }
    return _ui_dialog_system_command(dialog, code, action);
}

db_handle _ui_dialog_title_bar(db_handle dialog)
{
    // The drawn bar is reported only when the dialog uses it; with SystemTitleBar not 0, the
    // default, the answer is the error handle even if the bar exists.
    if (dlg_int(dialog, DLG_ATTR_SYSTEM_TITLE_BAR, 1) != 0)
        return DB_HANDLE_ERROR;
    const db_handle bar = _ui_krn_get_sub_component(dialog, TB_TITLE_BAR_SUB);
    return dlg_live(bar) ? bar : DB_HANDLE_ERROR;
}

void _ui_dialog_choose_frame_style(db_handle dialog)
{
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_FRAME_STYLE_ID, tb_frame_style(dialog));
}

int _ui_dialog_choose_frame(db_handle dialog)
{
    // A dialog inside a container keeps the system frame, and the own-title requests below are not
    // examined.
    if (dlg_ptr(dialog, DLG_ATTR_CONTAINER) != nullptr) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1);
        return 0;
    }
    bool wanted = false;
    // One setting away from its default is enough to ask for a drawn title, for example a
    // LabelAlignment other than 0.
    const bool asks_own_title = dlg_int(dialog, DLG_ATTR_LABEL_ALIGNMENT, 0) != 0 ||
                                dlg_int(dialog, DLG_ATTR_BUTTON_ALIGNMENT, 1) != 1 ||
                                dlg_int(dialog, DLG_ATTR_TRUNCATE_LABEL, 1) == 0 ||
                                dlg_int(dialog, DLG_ATTR_SYSTEM_TITLE_BAR, 1) == 0;
    const bool title_bar = dlg_int(dialog, DLG_ATTR_TITLE_BAR, 1) != 0;
    const bool tool_title = dlg_int(dialog, DLG_ATTR_TOOL_STYLE, 0) != 0 && title_bar;
    // A tool-style dialog with a title bar and an undecorated dialog keep their frame. A dialog
    // that asks but has TitleBar 0 gives up the system frame without getting a drawn bar, since
    // wanted then stays false.
    if (asks_own_title && dlg_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1) != 0 && !tool_title &&
        dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_SYSTEM_FRAME, 0);
        wanted = title_bar;
    }
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_SYSTEM_TITLE_BAR, wanted ? 0 : 1);
    // A bar made earlier is used again, as the sub-component index has room for one.
    if (wanted && _ui_krn_get_sub_component(dialog, TB_TITLE_BAR_SUB) == DB_HANDLE_ERROR)
        return tb_build_title_bar(dialog);
    return 0;
}

int _ui_dialog_collect_system_functions(db_handle dialog)
{
    // The old slots are kept for comparison: they show who lost its function and who is new, and
    // the store further down overwrites them.
    const tb_slots before = tb_read_slots(dialog);
    for (int i = 1; i < TB_SLOTS; ++i) {
        // A component whose function has been reset to 0 but is still alive gives its callbacks
        // back; a dead one needs no clean-up.
        if (dlg_live(before.at[i]) && (tb_function_of(before.at[i]) & TB_FUNCTION_MASK) == 0)
            tb_dialog_callbacks(before.at[i], i, false);
    }
    tb_slots found{};
    for (db_handle& slot : found.at)
        slot = DB_HANDLE_ERROR;
    tb_walk(dialog, &found);
    for (int i = 1; i < TB_SLOTS; ++i) {
        // A component that stays in its slot is skipped, so collecting again does not register its
        // callbacks twice.
        if (dlg_live(found.at[i]) && found.at[i] != before.at[i])
            tb_take_slot(found.at[i], i);
    }
    // Must come before the updates, because _ui_dialog_update_system_function reads its component
    // from the stored slots, not from found.
    tb_store_slots(dialog, found);
    for (int i = 1; i < TB_SLOTS; ++i) {
        if (found.at[i] != before.at[i] && dlg_live(found.at[i]))
            _ui_dialog_update_system_function(dialog, i, 1);
    }
    // Comes last so that the components are realized with their labels, images and styles already
    // set.
    tb_realize_private(dialog, found);
    return 0;
}

void _ui_dialog_realize_system_functions(db_handle dialog)
{
    tb_realize_private(dialog, tb_read_slots(dialog));
}

void _ui_dialog_update_system_function(db_handle dialog, int32_t index, int with_style)
{
    const tb_slots slots = tb_read_slots(dialog);
    const db_handle component = index >= 0 && index < TB_SLOTS ? slots.at[index] : DB_HANDLE_ERROR;
    // Several cases act beyond the slot named: the maximize ones set a look on all slots, and the
    // default, which also takes TB_TITLE_BAR, refreshes the inactive look of them all.
    switch (index) {
    case TB_MENU:
        if (dlg_live(component)) {
            const char* large = nullptr;
            const char* small = nullptr;
            (void)_ui_dialog_get_icons(dialog, &large, &small);
            // The small icon is preferred, then the large one; with neither the image is emptied.
            // The buffer sized is declared here because the chosen name may lie in it until the
            // image is set.
            const char* icon = small != nullptr ? small : large;
            char sized[TB_ICON_NAME_MAX];
            tb_set_text(component, DLG_ATTR_BITMAP, icon != nullptr ? tb_menu_icon(icon, sized) : "");
        }
        break;
    case TB_TITLE:
        if (dlg_live(component)) {
            // The foreground color is reset only on a full restyle, so a plain label update leaves
            // it alone.
            if (with_style != 0)
                tb_set(component, TB_ATTR_FOREGROUND_COLOR, -1);
            tb_set(component, TB_ATTR_RESIZE_HORZ, 1);
            tb_set_title(dialog, component);
        }
        break;
    case TB_CLOSE:
    case TB_GROUP_CLOSE:
        tb_hide_single(dialog, slots, index);
        // Close can be pressed only when the dialog has a close action to run; help follows the
        // same rule with its own action.
        if (dlg_live(component))
            tb_set(component, DLG_ATTR_SENSITIVE, _ui_krn_action_is_set(dialog, UI_ACTION_CLOSE) == 1 ? 1 : 0);
        break;
    case TB_MINIMIZE:
    case TB_GROUP_MINIMIZE:
        tb_hide_single(dialog, slots, index);
        // Minimize takes its sensitivity from MinimizeButton, and only on an update with style.
        // This is where a button that was made just to complete the set is disabled.
        if (dlg_live(component) && with_style != 0)
            tb_set(component, DLG_ATTR_SENSITIVE, dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) != 0 ? 1 : 0);
        break;
    case TB_MAXIMIZE:
    case TB_GROUP_MAXIMIZE:
        tb_hide_single(dialog, slots, index);
        if (dlg_live(component))
            tb_set(component, DLG_ATTR_SENSITIVE,
                   dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) != 0 && dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) == 0
                       ? 1
                       : 0);
        // Marks all live slots, not just this button: the title bar's value goes from 1 to 0x21,
        // which tb_command later reads as a press on a maximized title bar.
        tb_set_look(dialog, TB_MAXIMIZED_LOOK, tb_maximized(dialog));
        // The single button's help text switches between Maximize and Restore Down here, even when
        // the update is without style or names the grouped button.
        if (dlg_live(slots.at[TB_MAXIMIZE]))
            tb_apply_style(dialog, slots.at[TB_MAXIMIZE], TB_MAXIMIZE);
        break;
    case TB_HELP:
    case TB_GROUP_HELP:
        tb_hide_single(dialog, slots, index);
        if (dlg_live(component))
            tb_set(component, DLG_ATTR_SENSITIVE, _ui_krn_action_is_set(dialog, UI_ACTION_HELP) == 1 ? 1 : 0);
        break;
    case TB_GROUP:
        if (dlg_live(component))
            tb_set(component, DLG_ATTR_VISIBLE, dlg_int(dialog, DLG_ATTR_BUTTON_ALIGNMENT, 1) == 0 ? 1 : 0);
        break;
    default:
        tb_set_look(dialog, TB_INACTIVE_LOOK, dlg_int(dialog, DLG_ATTR_FOCUSED, 0) == 0);
        break;
    }
    if (with_style != 0 && dlg_live(component))
        tb_apply_style(dialog, component, index);
}

void _ui_dialog_refresh_frame_style(db_handle dialog)
{
    // Has to be read before the new frame style is chosen, as the next call overwrites it; the old
    // value tells below which components were following the frame.
    const int32_t old_frame_style = dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0);
    _ui_dialog_choose_frame_style(dialog);
    const int32_t frame_style = dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0);
    const int32_t style = dlg_int(dialog, DLG_ATTR_STYLE_ID, 0);
    const tb_slots slots = tb_read_slots(dialog);
    // The title bar's components are restyled under one held redraw; the
    // child resizes they ask for run once when it is given back.
    const int32_t redraw = dlg_int(dialog, DLG_ATTR_REDRAW, 1);
    (void)_ui_krn_modify(dialog, DLG_ATTR_REDRAW, 0);
    for (int i = 1; i < TB_SLOTS; ++i) {
        const db_handle component = slots.at[i];
        if (!dlg_live(component))
            continue;
        const int32_t own = dlg_int(component, DLG_ATTR_STYLE_ID, 0);
        // Components that had no style, style 1, the dialog's style or the old frame style move to
        // the new one. If the frame goes from 7 to 1, a component at 7 changes, while one at 12
        // keeps its own unless 12 is the dialog's style.
        if (own == 0 || own == 1 || own == style || own == old_frame_style)
            tb_set(component, DLG_ATTR_STYLE_ID, frame_style);
    }
    if (redraw != 0)
        (void)_ui_krn_modify(dialog, DLG_ATTR_REDRAW, redraw);
}

int _ui_dialog_system_function_CB(intptr_t data, intptr_t extra)
{
    const auto component = static_cast<db_handle>(data);
    // The component or dialog may be gone by the time a queued command arrives, so the handle is
    // checked before anything is read from it.
    if (!dlg_live(component))
        return 0;
    // A command the dialog's held input put off: the dialog itself, with
    // the code and the action packed together.
    if (krn_get_class_id(component) == KRN_CLASS_DIALOG)
        return _ui_dialog_system_command(component, static_cast<int32_t>(extra >> 16),
                                         static_cast<int32_t>(extra & 0xFFFF));
    const auto action = static_cast<int32_t>(extra);
    // Only the inactive look is dropped. The maximized bit stays in function because tb_command
    // needs it; base is the bare function for the cases below.
    const int32_t function = tb_function_of(component) & ~TB_INACTIVE_LOOK;
    const int32_t base = function & TB_FUNCTION_MASK;
    if (base < 1 || base > TB_GROUP_HELP)
        return 0;
    const db_handle dialog = _ui_krn_get_device(component);
    if (!dlg_live(dialog))
        return 0;
    switch (base) {
    case TB_MENU:
        // Releasing the menu button issues the select that was put off; a press goes on to the
        // test it shares with the title.
        if (action == UI_ACTION_DISARM) {
            _ui_dialog_issue_delayed_select(dialog);
            return 0;
        }
        [[fallthrough]];
    case TB_TITLE_BAR:
    case TB_TITLE:
        // The menu button, title bar and title act on the press itself, while the other buttons
        // wait for activation.
        if (action != UI_ACTION_L_BUTTON_ARM && action != UI_ACTION_R_BUTTON_ARM)
            return 0;
        break;
    case TB_GROUP: {
        if (action != UI_ACTION_ENTER && action != UI_ACTION_EXIT)
            return 0;
        const tb_slots slots = tb_read_slots(dialog);
        // Entering any part of the group lights all its buttons and leaving it clears them; no
        // window command follows.
        for (int i = TB_GROUP_CLOSE; i <= TB_GROUP_HELP; ++i) {
            if (dlg_live(slots.at[i]) && tb_holds(slots.at[i], TB_ATTR_HIGHLIGHT))
                tb_set(slots.at[i], TB_ATTR_HIGHLIGHT, action == UI_ACTION_ENTER ? 1 : 0);
        }
        return 0;
    }
    case TB_MAXIMIZE:
    case TB_HELP:
    case TB_GROUP_MAXIMIZE:
    case TB_GROUP_HELP:
        // A release issues the delayed select and then ends at the next test, since a disarm is
        // not an activation.
        if (action == UI_ACTION_DISARM)
            _ui_dialog_issue_delayed_select(dialog);
        if (action != UI_ACTION_ACTIVATE)
            return 0;
        break;
    default: // close and minimize
        if (action == UI_ACTION_DISARM) {
            _ui_dialog_issue_delayed_select(dialog);
            return 0;
        }
        if (action != UI_ACTION_ACTIVATE)
            return 0;
        // Unlike maximize and help, closing or minimizing drops a waiting select, so it does not
        // run for a dialog that is going away from the screen.
        _ui_dialog_cancel_delayed_select(dialog);
        break;
    }
    // Commands need a realized dialog. Blocked input stops them as well, except while a trail is
    // being stepped through.
    if (_ui_krn_is_realized(dialog) != 1 ||
        (_ui_dlg_can_get_user_input(dialog) == UI_INPUT_BLOCKED && _ui_trail_single_step_active() == 0))
        return 0;
    const int32_t code = tb_command(dialog, component, function, action);
    // Goes through the common entry, which queues the command if this callback is itself holding
    // the dialog's input.
    return code != 0 ? _ui_dialog_run_system_command(dialog, code, action) : 0;
}
