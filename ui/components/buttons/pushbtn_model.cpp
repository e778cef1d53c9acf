// This module implements the PushButton's class record and life, shared by
// the StdButton: its registration, the adjustments at creation (menus,
// links, standard width, keyboard input), attribute changes with their
// hooks, the steps around Activate callbacks, mnemonic, accelerator and
// menu activation, its operations, and unrealizing and destruction. Also
// the menu look, attachment, accelerator and key steps the label-like
// kinds share.
#include <cstring>
#include <initializer_list>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/buttons/internal/pushbtn_internal.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/style/style.h"

using namespace btn;

namespace btn {

// One side set is enough for a yes. pushbtn_create asks this before it puts a button in the
// standard width group, because a button attached on any side keeps the width its attachments give
// it.
bool attached(db_handle component)
{
    for (int32_t attribute : {ATTR_ATTACH_LEFT, ATTR_ATTACH_RIGHT, ATTR_ATTACH_TOP, ATTR_ATTACH_BOTTOM}) {
        if (flag(component, attribute))
            return true;
    }
    return false;
}

// The colours change only where they still hold a default, so a colour the application chose
// survives. PushButton passes 36 as its own text colour: a foreground of 36 becomes
// COLOR_MENU_TEXT, while a foreground of 40 stays 40. The font class has no such test and is set
// to 1 in each case.
void take_menu_look(db_handle component, int32_t own_text_colour)
{
    (void)_ui_attr_modify_int(component, ATTR_FONT_CLASS, 1);
    if (int_or(component, ATTR_FOREGROUND, 0) == own_text_colour)
        (void)_ui_attr_modify_int(component, ATTR_FOREGROUND, COLOR_MENU_TEXT);
    if (int_or(component, ATTR_BACKGROUND, 0) == COLOR_WINDOW_BACKGROUND)
        (void)_ui_attr_modify_int(component, ATTR_BACKGROUND, COLOR_MENU_BACKGROUND);
}

// A code of 0 means that the component has no accelerator, so nothing is registered for it.
void add_accelerator(db_handle component)
{
    if (const int32_t code = int_or(component, ATTR_ACCELERATOR_CODE, 0); code != 0)
        (void)_ui_krn_set_accelerator(component, code);
}

// The code to remove is read from the attribute itself. Call this while the attribute still holds
// the registered code: once a new code is stored, the old registration can no longer be found from
// here.
void remove_accelerator(db_handle component)
{
    if (const int32_t code = int_or(component, ATTR_ACCELERATOR_CODE, 0); code != 0)
        (void)_ui_krn_remove_accelerator(component, code);
}

void pass_unused_key(db_handle component)
{
    // The two attributes are compared to learn what the Key callback did: equal values mean the
    // key was left alone and may travel on.
    const int32_t key = int_or(component, ATTR_KEY_PRESSED, 0);
    // A callback that replaced the key took it.
    if (key != int_or(component, ATTR_LAST_KEY_PRESSED, 0))
        return;
    // The key code sits in bits 16 to 23 and the mask drops whatever lies above: 0x01200000 gives
    // 0x20. Tab moves the focus, so it goes to the focus code; other keys go on as ordinary
    // component input.
    if (((key >> 16) & 0xFF) == KEY_TAB) {
        (void)_ui_focus_process_key(component, key);
        (void)_ui_help_notify(component, HELP_PRESS);
    } else {
        _ui_component_key_input(component, key);
    }
}

} // namespace btn

namespace {

// STYLE_TOGGLE is the class default of the button style, thus the ordinary push button here, and
// the one style that pushbtn_create puts in the standard width group.
enum : int32_t {
    STYLE_CHECK = 0,
    STYLE_TOGGLE = 1,
};

// Both the default foreground and the mark of a foreground nobody chose: the menu and link looks
// replace the colour only while it equals this value.
constexpr int32_t BUTTON_TEXT = 36;
constexpr int32_t LINK_TEXT = 42;
// The width group given at creation to ordinary buttons that name no group of their own.
constexpr int32_t STANDARD_WIDTH_GROUP = -32768;

// The flag is raised by pushbtn_pre_callback and lowered by pushbtn_post_callback. The view reads
// it to draw the button as activated or pressed while the Activate callbacks run.
const ui_krn_private_attr s_pushbtn_private_attrs[] = {
    {PUSHBTN_ATTR_IN_CALLBACK, "_InCallback"},
    {UI_ATTR_LIST_END, nullptr},
};

// Some defaults stand for a choice made later. KeyboardInput 2 is turned into 0 or 1 by
// pushbtn_create, and UseStandardWidth 2 counts as wanted because only 0 declines it. FontSize
// holds the address of a shared constant, not a number. The list must end with UI_ATTR_END.
const auto s_pushbtn_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_BITMAP, text_default("")}, {ATTR_SYSTEM_FUNCTION, 0}, {ATTR_STYLE_AWARE, 0},
    {ATTR_STYLE_ID, 0}, {ATTR_STYLE_STATES, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_LABEL, reinterpret_cast<intptr_t>(u"")},
    {ATTR_RICH_TEXT, 0}, {ATTR_IMAGE_FG, -1}, {ATTR_IMAGE_BG, -1}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0},
    {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'}, {ATTR_BUTTON_STYLE, STYLE_TOGGLE}, {ATTR_KEYBOARD_INPUT, 2},
    {PUSHBTN_ATTR_IN_CALLBACK, 0}, {ATTR_HIGHLIGHT, 0}, {ATTR_ALWAYS_AVAILABLE, 0},
    {ATTR_ACCELERATOR, reinterpret_cast<intptr_t>(u"")}, {ATTR_ACCELERATOR_CODE, 0}, {ATTR_FOREGROUND, BUTTON_TEXT},
    {ATTR_BACKGROUND, COLOR_NONE}, {ATTR_BUTTON_ALIGNMENT, 551}, {ATTR_ALIGNMENT, 0}, {ATTR_WRAP, 0},
    {ATTR_TRUNCATE_LABEL, 1}, {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")}, {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")},
    {ATTR_BOLD_SHADOW, 0}, {ATTR_DEFAULT_BUTTON_ACTION, 0}, {ATTR_RESIZEABLE, 0}, {ATTR_RESIZE_HORZ, 0},
    {ATTR_RESIZE_VERT, 0}, {ATTR_MAPPED, 0}, {ATTR_USE_STANDARD_WIDTH, 2}, {ATTR_KEY_PRESSED, 0},
    {ATTR_LAST_KEY_PRESSED, 0}, {ATTR_COLUMNS, 0}, {ATTR_MAX_COLUMNS, 0}, {ATTR_ACTIVATE_COMMAND, text_default("")},
    {ATTR_ACTIVATE_COMMAND_ID, 0}, {ATTR_EXT_ACTIVATE_COMMAND, text_default("")}, {ATTR_EXT_ACTIVATE_COMMAND_ID, 0},
    {ATTR_OVERLAY_PLANE, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_HTML_ID, text_default("")}, {ATTR_HTML_ACTION, text_default("")},
    {ATTR_TRAIL_TAG_LIST, 0}, {ATTR_CLASS_PARTS, 0}, {UI_ATTR_END, 0},
});

// The attributes open to the application. Working values that have defaults above, such as the
// highlight, the style id, the stored style states and the in-callback flag, are left out on
// purpose of this list. Unlike the private attribute list it carries no end marker.
const int32_t s_pushbtn_appl_attrs[] = {
    ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_HELP_TEXT, ATTR_MOUSE_INPUT, ATTR_SENSITIVE, ATTR_STYLE,
    ATTR_STYLE_AWARE, ATTR_FONT_CLASS, ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_VISIBLE, ATTR_LABEL,
    ATTR_RICH_TEXT, ATTR_IMAGE_FG, ATTR_IMAGE_BG, ATTR_MODAL_OVERRIDE, ATTR_SYMBOL_NAMES, ATTR_SYMBOL_IMAGES,
    ATTR_TOKEN_START, ATTR_TOKEN_END, ATTR_BUTTON_STYLE, ATTR_ALWAYS_AVAILABLE, ATTR_FOREGROUND, ATTR_BACKGROUND,
    ATTR_BITMAP, ATTR_ALIGNMENT, ATTR_WRAP, ATTR_USER_DATA, ATTR_ACCELERATOR, ATTR_ACCELERATOR_CODE,
    ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID, ATTR_CURSOR, ATTR_SYSTEM_FUNCTION, ATTR_VALID_DRAG_SITE,
    ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR, ATTR_TRUNCATE_LABEL,
    ATTR_BOLD_SHADOW, ATTR_KEYBOARD_INPUT, ATTR_DEFAULT_BUTTON_ACTION, ATTR_BUTTON_ALIGNMENT, ATTR_RESIZEABLE,
    ATTR_MAPPED, ATTR_USE_STANDARD_WIDTH, ATTR_KEY_PRESSED, ATTR_COLUMNS, ATTR_MAX_COLUMNS,
    ATTR_EXT_ACTIVATE_COMMAND, ATTR_EXT_ACTIVATE_COMMAND_ID, ATTR_TRAIL_TAG_LIST, ATTR_HTML_ID, ATTR_HTML_ACTION,
    ATTR_OVERLAY_PLANE,
};

// Only these three are registered here; pushbtn_do_operation also answers the menu, tool bar, drag
// and focus operations that reach it.
const int32_t s_pushbtn_operations[] = {OP_SET_FONT, OP_GET_IMAGE_SIZE, OP_GET_STRING_SIZE};

const int32_t s_pushbtn_trail_actions[] = {UI_ACTION_KEY,       UI_ACTION_ACTIVATE,        UI_ACTION_ARM,
                                   UI_ACTION_DISARM,    UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK,
                                   UI_ACTION_FOCUS_IN,  UI_ACTION_FOCUS_OUT,       UI_ACTION_ENTER,
                                   UI_ACTION_EXIT,      UI_ACTION_HTML_ENTER,      UI_ACTION_HTML_EXIT,
                                   UI_ACTION_HTML_ACTIVATE, UI_ACTION_HTML_R_BUTTON_ARM};

// The same four attributes that pushbtn_create loads images for. An image attribute added to the
// loading there has to be added here too, or pushbtn_destroy will not release it.
constexpr int32_t s_pushbtn_image_attrs[] = {ATTR_BITMAP, ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};

bool pushbtn_in_menu(db_handle button)
{
    // The menu that is found is dropped here; the view has its own variant that hands it on. Only
    // an answer of exactly 1 counts as being in a menu.
    db_handle menu = DB_HANDLE_ERROR;
    return _ui_krn_in_menu(button, &menu) == 1;
}

// ---- Creation --------------------------------------------------------------------------------

int pushbtn_init_resource(db_handle button, db_handle)
{
    // The dialog places its standard buttons, so their attachments are cleared whatever was given.
    // As a result attached() does not keep a StdButton out of the standard width group.
    if (krn_get_class_id(button) == KRN_CLASS_STD_BUTTON) {
        for (int32_t attribute : {ATTR_ATTACH_LEFT, ATTR_ATTACH_RIGHT, ATTR_ATTACH_TOP, ATTR_ATTACH_BOTTOM})
            (void)_ui_attr_modify_int(button, attribute, 0);
    }
    // The menu look comes before the link step, which therefore tests the foreground as the menu
    // look left it.
    if (pushbtn_in_menu(button))
        take_menu_look(button, BUTTON_TEXT);
    // A link gets its own cursor only if none was named, and its own colour only if the foreground
    // is still the default 36, so explicit settings win.
    if (int_or(button, ATTR_BUTTON_STYLE, STYLE_TOGGLE) == STYLE_LINK) {
        const char* cursor = text_or_null(button, ATTR_CURSOR);
        if (cursor == nullptr || cursor[0] == 0)
            (void)_ui_attr_modify_str(button, ATTR_CURSOR, "UI link cursor image");
        if (int_or(button, ATTR_FOREGROUND, 0) == BUTTON_TEXT)
            (void)_ui_attr_modify_int(button, ATTR_FOREGROUND, LINK_TEXT);
    }
    return 0;
}

// A failed image load does not stop creation: the input and width settings below are still
// resolved, and the load's result is returned at the end.
int pushbtn_create(db_handle, db_handle button, const char*)
{
    static constexpr int32_t cursors[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
    static constexpr int32_t images[] = {ATTR_BITMAP};
    const int result = load_images(button, cursors, count_of(cursors), images, count_of(images));
    const int32_t style = int_or(button, ATTR_BUTTON_STYLE, STYLE_TOGGLE);
    // The value 2 means undecided. Tool, flat and link buttons then get 0 and stay out of keyboard
    // input, the other styles get 1. An explicit 0 or 1 is kept.
    if (int_or(button, ATTR_KEYBOARD_INPUT, 2) == 2) {
        const bool compact = style == STYLE_TOOL || style == STYLE_FLAT || style == STYLE_LINK;
        (void)_ui_attr_modify_int(button, ATTR_KEYBOARD_INPUT, compact ? 0 : 1);
    }
    // All the conditions must hold: standard width wanted, ordinary style, no attachment, not in a
    // menu, and no width group yet. A free-standing button with group 0 thus gets -32768, while
    // one with group 3 keeps 3.
    if (int_or(button, ATTR_USE_STANDARD_WIDTH, 0) != 0 && style == STYLE_TOGGLE && !attached(button) &&
        !pushbtn_in_menu(button) && int_or(button, ATTR_WIDTH_GROUP, 0) == 0)
        (void)_ui_attr_modify_int(button, ATTR_WIDTH_GROUP, STANDARD_WIDTH_GROUP);
    return result;
}

int pushbtn_setup(db_handle, db_handle button, const char*)
{
    (void)_ui_style_update_component_style_id(button);
    (void)_ui_font_reset_component(button);
    // Paired with remove_accelerator in pushbtn_pre_modify and pushbtn_destroy, which look the
    // registration up by the code stored now.
    add_accelerator(button);
    // The 1 sets the mnemonic; pushbtn_validate and pushbtn_destroy pass 0 to take it off again.
    checkbtn_set_mnemonic(button, 1);
    return 0;
}

// ---- Modify hooks ----------------------------------------------------------------------------

int pushbtn_validate(db_handle button, int32_t attribute, const void* value, int32_t)
{
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
        // The old mnemonic is taken off here because the attribute still holds its old value
        // during validation, before the new label or alignment is stored.
        checkbtn_set_mnemonic(button, 0);
        return 0;
    case ATTR_BUTTON_STYLE:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
        // Style and font settle the button's size and look, so the shared check decides whether
        // they may still change, and its answer is the hook's result.
        return comp::refuse_once_managed(button, attribute, "PushButton");
    case ATTR_SYSTEM_FUNCTION: {
        const int32_t now = int_or(button, ATTR_SYSTEM_FUNCTION, 0);
        // Only a step between zero and non-zero makes a title-bar element appear or go. A change
        // from 0 to 4 continues below; a change from 4 to 36 merely alters the element's look and
        // needs no new layout.
        if (!is_managed(button) || ((now == 0) == (integer_of(value) == 0)))
            return 0;
        // A title-bar element appearing or going: the dialog lays its
        // title bar out again.
        (void)_ui_attr_modify_int(button, ATTR_SYSTEM_FUNCTION, integer_of(value));
        // The new value is stored already at this point, so a dialog that reads its elements while
        // laying them out finds the new role.
        const db_handle device = _ui_krn_get_device(button);
        // A button without a device, or one that is its own device, has no dialog to tell.
        if (device != DB_HANDLE_ERROR && device != button)
            (void)_ui_krn_class_modify(device, ATTR_SYSTEM_FUNCTION, nullptr, 1);
        return 0;
    }
    default:
        return 0;
    }
}

// Both steps depend on the old value still being stored. The old bitmap must stop being followed
// before another replaces it, and the old accelerator is removed by its old code. The bitmap
// conditions mirror those under which pushbtn_resize starts to follow it.
int pushbtn_pre_modify(db_handle button, int32_t attribute, const void*, int32_t)
{
    if (attribute == ATTR_BITMAP && shown_and_sensitive(button) && is_realized(button))
        pushbtn_follow_bitmap(button, false);
    if (attribute == ATTR_ACCELERATOR_CODE)
        remove_accelerator(button);
    return 0;
}

void pushbtn_resize_when_managed(db_handle button, bool force)
{
    if (is_managed(button))
        pushbtn_resize_to_content(button, force);
}

// Gives the shared modify step a resize function without the force argument. Since force is false,
// a button that is not Resizeable keeps its size.
void pushbtn_fit(db_handle button)
{
    pushbtn_resize_to_content(button, false);
}

// The step shared with the other buttons runs first and reports through handled whether it dealt
// with the attribute. Only what it leaves reaches the switch.
int pushbtn_post_modify(db_handle button, int32_t attribute)
{
    bool handled = false;
    const int result = button_post_modify(button, attribute, pushbtn_follow_bitmap, pushbtn_fit, &handled);
    if (handled)
        return result;
    switch (attribute) {
    case ATTR_STYLE_ID:
        // Another style can bring other margins and so another content size. The resize is forced,
        // which makes it apply even to buttons that are not Resizeable.
        pushbtn_resize_when_managed(button, true);
        return 0;
    case ATTR_SYSTEM_FUNCTION:
        // The view is told of a Style change, not of SystemFunction: pushbtn_redraws lists the
        // former but not the latter, and the new role needs a repaint because it selects another
        // style part.
        if (is_realized(button))
            (void)pushbtn_platform_notify(button, ATTR_STYLE);
        return 0;
    default:
        return 0;
    }
}

// Ties the hooks above to the generic modify: validation, the step on the old value, the step on
// the new value, and the notification of the platform view.
int pushbtn_modify(db_handle button, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(button, attribute, value, count, pushbtn_validate, pushbtn_pre_modify,
                               pushbtn_post_modify, pushbtn_platform_notify);
}

// ---- Callbacks -------------------------------------------------------------------------------

int pushbtn_pre_callback(db_handle button, int32_t action)
{
    if (action != UI_ACTION_ACTIVATE)
        return 0;
    // The flag is raised before the redraw, so that the look drawn for the running callback
    // already contains it. A failed redraw is reported and gives -1, but the focus is still
    // reverted.
    int result = 0;
    (void)_ui_attr_modify_int(button, PUSHBTN_ATTR_IN_CALLBACK, 1);
    if (is_realized(button) && pushbtn_platform_redraw(button, false) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to draw pushbutton: %s, prior to callback", "pushbtn_pre_callback",
                    path(button));
        result = -1;
    }
    (void)_ui_krn_revert_focus(button);
    return result;
}

// Undoes what pushbtn_pre_callback set up. The flag is lowered before the redraw here, otherwise
// the button would be drawn once more as if its callback were running.
int pushbtn_post_callback(db_handle button, int32_t action, int32_t value)
{
    int result = 0;
    switch (action) {
    case UI_ACTION_ARM:
        (void)_ui_attr_modify_int(button, ATTR_DEFAULT_BUTTON_ACTION, 0);
        break;
    case UI_ACTION_ACTIVATE:
        (void)_ui_attr_modify_int(button, PUSHBTN_ATTR_IN_CALLBACK, 0);
        if (is_realized(button) && pushbtn_platform_redraw(button, true) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to redraw pushbutton: %s, after callback",
                        "pushbtn_post_callback", path(button));
            result = -1;
        }
        (void)_ui_attr_modify_int(button, ATTR_DEFAULT_BUTTON_ACTION, 0);
        break;
    case UI_ACTION_KEY:
        // A key goes on only when value is non-zero and no trail is playing.
        if (value != 0 && _ui_krn_trail_is_playing() == 0)
            pass_unused_key(button);
        break;
    default:
        break;
    }
    return result;
}

// ---- Mnemonic, accelerator and events --------------------------------------------------------

int pushbtn_mnemonic(db_handle button, int32_t)
{
    // A hidden button, or one whose UserInput is non-zero, ignores its mnemonic. The result is 0
    // either way.
    if (!flag(button, ATTR_VISIBLE) || int_or(button, ATTR_USER_INPUT, 0) != 0)
        return 0;
    menu_item_chosen(button, nullptr);
    pushbtn_activate(button);
    return 0;
}

// Unlike the mnemonic, this involves no menu step: the accelerator fires the button directly, and
// only if it is sensitive, visible and has a UserInput of 0.
int pushbtn_accelerator(db_handle button, int32_t)
{
    if (flag(button, ATTR_SENSITIVE) && flag(button, ATTR_VISIBLE) && int_or(button, ATTR_USER_INPUT, 0) == 0)
        pushbtn_activate(button);
    return 0;
}

int pushbtn_allow_event(db_handle button, void*)
{
    // The two flag bits for maximised and inactive are stripped before the range test. A value of
    // 102 (6 + 32 + 64) becomes 6 and is allowed; 73 becomes 9 and is not, and neither is a plain
    // button's 0.
    const int32_t function = int_or(button, ATTR_SYSTEM_FUNCTION, 0) & ~(32 | 64);
    return is_realized(button) && function >= 1 && function <= 7 ? 1 : 0;
}

// ---- Operations ------------------------------------------------------------------------------

template <typename T>
T* pushbtn_out_arg(const ui_attr_slot* slots, int index)
{
    // The slot carries the address of a variable of the caller as an integer. A zero slot gives a
    // null pointer, which is why the callers test it before writing.
    return reinterpret_cast<T*>(static_cast<intptr_t>(slots[index]));
}

// A return ends the operation here, while a break hands it to the superclass. A new case must
// choose between the two with care: breaking after the work is done would have the superclass act
// as well.
int pushbtn_do_operation(db_handle button, int32_t operation, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_MENU_SELECTION:
        // Slot 0 is the new highlight. Slot 1, if given, receives whether the item is sensitive.
        set_highlight(button, static_cast<int32_t>(slots[0]));
        if (auto* out = pushbtn_out_arg<int32_t>(slots, 1))
            *out = flag(button, ATTR_SENSITIVE) ? 1 : 0;
        return 0;
    case OP_MENU_ACTIVATE:
        if (!takes_input(button))
            return 0;
        // The highlight and the menu are settled first and the activation comes last, since its
        // callbacks may destroy the button. Nothing touches the button after it.
        set_highlight(button, 0);
        menu_item_chosen(button, nullptr);
        pushbtn_activate(button);
        return 0;
    case OP_MENU_KEYPRESS:
        return menu_item_keypress(button, slots);
    case OP_GET_IMAGE_SIZE:
        // Both measuring operations use the neutral look of pushbtn_measuring_content, so the
        // answer does not depend on hover or focus.
        return measure_image_op(button, pushbtn_measuring_content, arguments);
    case OP_GET_STRING_SIZE:
        return measure_string_op(button, pushbtn_measuring_content, arguments);
    case OP_SET_FONT:
        return set_font_op(
            button, arguments, [](db_handle b) { pushbtn_resize_to_content(b, false); }, pushbtn_platform_notify);
    case OP_DRAG_FINISHED:
        btn_redraw_view(button);
        return 0;
    case OP_TAKE_FOCUS_ON_ACTION: {
        const auto action = static_cast<int32_t>(slots[0]);
        // Only for Enter and Exit does the button answer that it takes no focus; the superclass
        // decides on other actions.
        if (action != UI_ACTION_ENTER && action != UI_ACTION_EXIT)
            break;
        if (auto* out = pushbtn_out_arg<int32_t>(slots, 1))
            *out = 0;
        return 0;
    }
    case OP_TOOLBAR_SELECTION:
        set_highlight(button, static_cast<int32_t>(slots[0]));
        return 0;
    case OP_TOOLBAR_ACTIVATE:
        // The highlight goes even if the button takes no input now, unlike the menu case above,
        // which returns before touching it.
        set_highlight(button, 0);
        if (takes_input(button))
            pushbtn_activate(button);
        return 0;
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR:
        if (!answers_overlay_plane(slots))
            break;
        return 0;
    default:
        break;
    }
    // Whatever was not answered above goes to the method saved at registration; without one the
    // operation fails with -1.
    KrnOperationFn* superclass = pushbtn_superclass().do_operation;
    return superclass != nullptr ? superclass(button, operation, arguments) : -1;
}

// ---- End of life -----------------------------------------------------------------------------

int pushbtn_unrealize(db_handle button)
{
    // Makes a repeated call harmless: pushbtn_destroy runs this for buttons that were never
    // realized or are unrealized already.
    if (!is_realized(button))
        return 0;
    // The bitmap is let go before the view, because each animation frame notifies the view that is
    // about to disappear.
    pushbtn_follow_bitmap(button, false);
    return pushbtn_platform_destroy(button);
}

// A failing step does not stop the others; it only turns the result into -1. The generic destroy
// must stay last, since the steps before it still read the button's accelerator code, images and
// device.
int pushbtn_destroy(db_handle button)
{
    int result = pushbtn_unrealize(button);
    // The dialog's DefaultButton is emptied so that it does not go on naming a button that no
    // longer exists.
    if (pushbtn_is_default(button)) {
        const db_handle device = _ui_krn_get_device(button);
        if (device != DB_HANDLE_ERROR && _ui_attr_modify_str(device, ATTR_DEFAULT_BUTTON, "") == -1)
            result = -1;
    }
    remove_accelerator(button);
    checkbtn_set_mnemonic(button, 0);
    btn_destroy_images(button, s_pushbtn_image_attrs, count_of(s_pushbtn_image_attrs));
    if (_ui_genclass_destroy(button) == -1)
        result = -1;
    return result;
}

} // namespace

// The device holds the default button by name, so the name is looked up and compared with this
// handle. An empty name means no default. The name "/" makes the answer true for whichever button
// is asked about.
bool pushbtn_is_default(db_handle button)
{
    const db_handle device = _ui_krn_get_device(button);
    if (device == DB_HANDLE_ERROR || device == button)
        return false;
    const char* name = text_or_null(device, ATTR_DEFAULT_BUTTON);
    if (name == nullptr || name[0] == 0)
        return false;
    return std::strcmp(name, "/") == 0 || krn_find_in_device_hash(device, name) == button;
}

// One record serves PushButton and StdButton, and each registration writes it anew. It starts out
// with null methods, so callers test a method before they call it.
pushbtn_saved_methods& pushbtn_superclass()
{
    static pushbtn_saved_methods s_saved{};
    return s_saved;
}

// The superclass methods must be saved before the assignments overwrite them; saved afterwards,
// do_operation would be the button's own and would call itself without end. If the class record
// fails to register, -1 is returned before any method is replaced.
int _ui_pushbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_pushbtn_private_attrs,
        .defaults = s_pushbtn_class_defaults.data(),
        .defaults_mode = comp::DefaultsMode::Replace,
        .application_attrs = s_pushbtn_appl_attrs,
        .operations = s_pushbtn_operations,
        .trail_actions = s_pushbtn_trail_actions,
    };
    if (comp::register_class_record("_ui_pushbtn_get_methods", class_key, record) != 0)
        return -1;
    btn::register_html_trail_values(krn_get_class_id(class_key));
    // The superclass's trail data methods stay: only the operations and
    // the parent's background are called through.
    pushbtn_superclass() = {methods->do_operation, methods->parent_draw_background};
    class_methods->init_resource = pushbtn_init_resource;
    setup_methods->init_instance = pushbtn_setup;
    setup_methods->create_platform = pushbtn_create;
    methods->modify = pushbtn_modify;
    methods->do_operation = pushbtn_do_operation;
    methods->pre_callback = pushbtn_pre_callback;
    methods->post_callback = pushbtn_post_callback;
    methods->destroy = pushbtn_destroy;
    // Resize also realizes: the first call of pushbtn_resize creates the platform view.
    methods->resize = pushbtn_resize;
    methods->mnemonic = pushbtn_mnemonic;
    methods->accelerator = pushbtn_accelerator;
    methods->allow_event = pushbtn_allow_event;
    methods->get_size = pushbtn_get_size;
    methods->unrealize = pushbtn_unrealize;
    methods->draw_foreground = pushbtn_draw_foreground;
    return 0;
}
