// This module implements the CascadeButton's class record and life: its
// registration, the menu it posts found by name and watched for its
// destruction and sensitivity, the adjustments at creation, attribute
// changes with their hooks, Visible and sensitivity following the menu of
// an item, its size, realizing on the first resize, unmanaging and
// destruction.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "coretools/services/ct_flags.h"
#include "ui/components/menus/cascade.h"
#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/menus/internal/cascade_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/style/style.h"

namespace cascade {
using namespace btn;

namespace {

inline constexpr int32_t STYLE_CHECK = 0;
inline constexpr int32_t STYLE_TOGGLE = 1;

constexpr int32_t BUTTON_TEXT = 36;
constexpr int32_t STANDARD_WIDTH_GROUP = -32768;
constexpr int32_t MENU_SENSITIVITY_ACTION = 128;

const ui_krn_private_attr s_cascade_private_attrs[] = {
    {ATTR_CASCADE_ANIMATED, "_CascadeAnimated"},
    {ATTR_CASCADE_ALLOW_REPLAY, "_CascadeAllowReplay"},
    {ATTR_CASCADE_GALLERY_GRAB, "_CascadeGalleryGrab"},
    {ATTR_CASCADE_ACTIVATING, "_CascadeActivating"},
    {ATTR_CASCADE_BUTTON_PRESSED, "_CascadeButtonPressed"},
    {ATTR_CASCADE_FORCE_OPEN, "_CascadeForceOpen"},
    {ATTR_IN_CALLBACK, "_InCallback"},
    {ATTR_CASCADE_ARROW_SIZE, "_CascadeArrowSize"},
    {ATTR_CASCADE_ARROW_PART, "_CascadeArrowPart"},
    {ATTR_CASCADE_STATUS, "_CascadeStatus"},
    {UI_ATTR_LIST_END, nullptr},
};

const auto s_cascade_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_DEFAULT_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_CASCADE_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_CASCADE_SENSITIVE, 2}, {ATTR_VISIBLE, 1},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_PART, text_default("")},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_BITMAP, text_default("")}, {ATTR_STYLE_AWARE, 0},
    {ATTR_STYLE_ID, 0}, {ATTR_STYLE_PART_ID, -1}, {ATTR_STYLE_STATES, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT, INVALID}, {ATTR_FONT_STYLE, 0}, {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_LABEL, reinterpret_cast<intptr_t>(u"")}, {ATTR_RICH_TEXT, 0}, {ATTR_IMAGE_FG, -1}, {ATTR_IMAGE_BG, -1},
    {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0}, {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'},
    {ATTR_BUTTON_STYLE, STYLE_TOGGLE}, {ATTR_UNSELECTED_IMAGE, text_default("")},
    {ATTR_SELECTED_IMAGE, text_default("")}, {ATTR_BUTTON_ALIGNMENT, 651}, {ATTR_ALIGNMENT, 0},
    {ATTR_LABEL_ALIGNMENT, ALIGN_LEFT}, {ATTR_WRAP, 0}, {ATTR_TRUNCATE_LABEL, 1}, {ATTR_ORIENTATION, 1},
    {ATTR_CASCADE_DIRECTION, 5}, {ATTR_AUTO_HIGHLIGHT, 1}, {ATTR_HIGHLIGHT, 0}, {ATTR_KEYBOARD_INPUT, 1},
    {ATTR_KEY_PRESSED, 0}, {ATTR_LAST_KEY_PRESSED, 0}, {ATTR_ACCELERATOR, reinterpret_cast<intptr_t>(u"")},
    {ATTR_ACCELERATOR_CODE, 0}, {ATTR_FOREGROUND, BUTTON_TEXT}, {ATTR_BACKGROUND, COLOR_NONE},
    {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_BOLD_SHADOW, 0},
    {ATTR_DEFAULT_BUTTON_ACTION, 0}, {ATTR_RESIZEABLE, 0}, {ATTR_MAPPED, 0}, {ATTR_USE_STANDARD_WIDTH, 0},
    {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_ACTIVATE_COMMAND_ID, 0},
    {ATTR_EXT_ACTIVATE_COMMAND, text_default("")}, {ATTR_EXT_ACTIVATE_COMMAND_ID, 0}, {ATTR_MODAL_OVERRIDE, 0},
    {ATTR_TRAIL_TAG_LIST, 0}, {ATTR_ALLOW_ACTIVATE, 0}, {ATTR_ALLOW_CHECK, 0}, {ATTR_SET, 0},
    {ATTR_AUTO_OPEN, 0}, {ATTR_MENU_OPEN, 0}, {ATTR_CLICK_OPEN, 0}, {ATTR_REPLAY_DISMISS_EVENT, 0},
    {ATTR_CASCADE_UPDATE_MODE, 0}, {ATTR_ALLOW_MOUSE_WHEEL, 0}, {ATTR_CHILD_MENU, text_default("")},
    {ATTR_CHILD_MENU_ID, INVALID}, {ATTR_POPUP_MENU, text_default("")}, {ATTR_POPUP_MENU_ID, INVALID},
    {ATTR_SHOWN, 1}, {ATTR_MENU_SENSITIVE, 1}, {ATTR_DISPLAY_FLAGS, 0}, {ATTR_CLOSING, 0},
    {ATTR_VALUE_CHANGED, 0}, {ATTR_FOCUS_ITEM, INVALID}, {ATTR_CLASS_PARTS, 0},
    {ATTR_CASCADE_ANIMATED, 1}, {ATTR_CASCADE_ALLOW_REPLAY, 0}, {ATTR_CASCADE_GALLERY_GRAB, 0},
    {ATTR_CASCADE_ACTIVATING, 0}, {ATTR_CASCADE_BUTTON_PRESSED, 0}, {ATTR_CASCADE_FORCE_OPEN, 0},
    {ATTR_IN_CALLBACK, 0}, {ATTR_CASCADE_ARROW_SIZE, -1}, {ATTR_CASCADE_ARROW_PART, -1}, {ATTR_CASCADE_STATUS, 0},
    {UI_ATTR_END, 0},
});

const int32_t s_cascade_appl_attrs[] = {
    ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_MOUSE_INPUT, ATTR_SENSITIVE,
    ATTR_CASCADE_SENSITIVE, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_STYLE_PART, ATTR_FONT_CLASS, ATTR_FONT_NAME,
    ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_VISIBLE, ATTR_LABEL, ATTR_RICH_TEXT, ATTR_BITMAP, ATTR_BUTTON_STYLE,
    ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_ALIGNMENT, ATTR_LABEL_ALIGNMENT, ATTR_WRAP,
    ATTR_MODAL_OVERRIDE, ATTR_SYMBOL_NAMES, ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START, ATTR_TOKEN_END, ATTR_USER_DATA,
    ATTR_IMAGE_FG, ATTR_IMAGE_BG, ATTR_CURSOR, ATTR_VALID_DRAG_SITE, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES,
    ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR, ATTR_HELP_TEXT, ATTR_ORIENTATION, ATTR_CASCADE_DIRECTION,
    ATTR_TRUNCATE_LABEL, ATTR_AUTO_HIGHLIGHT, ATTR_BUTTON_ALIGNMENT, ATTR_RESIZEABLE, ATTR_CHILD_MENU,
    ATTR_MAPPED, ATTR_BOLD_SHADOW, ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID, ATTR_ALLOW_ACTIVATE,
    ATTR_ALLOW_CHECK, ATTR_SET, ATTR_USE_STANDARD_WIDTH, ATTR_DEFAULT_BUTTON_ACTION, ATTR_ALLOW_MOUSE_WHEEL,
    ATTR_AUTO_OPEN, ATTR_MENU_OPEN, ATTR_CLICK_OPEN, ATTR_KEYBOARD_INPUT, ATTR_KEY_PRESSED, ATTR_ACCELERATOR,
    ATTR_ACCELERATOR_CODE, ATTR_CLOSING, ATTR_CASCADE_HELP_TEXT, ATTR_DEFAULT_HELP_TEXT,
    ATTR_REPLAY_DISMISS_EVENT, ATTR_EXT_ACTIVATE_COMMAND, ATTR_EXT_ACTIVATE_COMMAND_ID, ATTR_TRAIL_TAG_LIST,
    ATTR_CASCADE_UPDATE_MODE,
};

const int32_t s_cascade_operations[] = {OP_MENU_POPUP,  OP_MENU_CLOSE,     OP_GET_POPUP_SCREEN_RECT,
                                        OP_SET_FONT,    OP_GET_IMAGE_SIZE, OP_GET_STRING_SIZE};

const int32_t s_cascade_trail_actions[] = {UI_ACTION_KEY,    UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT, UI_ACTION_ACTIVATE,
                                           UI_ACTION_SELECT, UI_ACTION_CLOSE,    UI_ACTION_COLLAPSE,  UI_ACTION_ENTER,
                                           UI_ACTION_EXIT,   UI_ACTION_L_BUTTON_DBL_CLK};

constexpr int32_t s_cascade_destroyed_images[] = {ATTR_BITMAP, ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
constexpr int32_t s_cascade_glyph_images[] = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE};

bool label_empty(const char* text)
{
    return text == nullptr || text[0] == 0;
}

// The MenuPane of that name in the button's device, DB_HANDLE_ERROR when
// there is none.
db_handle menu_named(db_handle button, const char* name)
{
    const db_handle device = _ui_krn_get_device(button);
    if (label_empty(name) || device == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const db_handle menu = krn_find_in_device_hash(device, name);
    return menu != DB_HANDLE_ERROR && krn_get_class_id(menu) == KRN_CLASS_MENU_PANE ? menu : DB_HANDLE_ERROR;
}

// ---- The watched menu ----------------------------------------------------------------------------

int cascade_menu_destroyed_CB(intptr_t data, intptr_t)
{
    const auto button = static_cast<db_handle>(data);
    const db_handle menu = child_menu(button);
    if (menu != DB_HANDLE_ERROR && is_managed(menu))
        (void)close_menu(button, menu);
    // The destroyed menu is the one watched: forget its handle.
    (void)_ui_attr_modify_int(button, ATTR_CHILD_MENU_ID, INVALID);
    return 0;
}

int cascade_menu_sensitivity_CB(intptr_t data, intptr_t)
{
    const auto button = static_cast<db_handle>(data);
    const db_handle menu = child_menu(button);
    if (menu == DB_HANDLE_ERROR)
        return 0;
    const int32_t wanted = int_or(menu, ATTR_MENU_SENSITIVE, 1) != 0 && int_or(button, ATTR_MENU_SENSITIVE, 1) != 0;
    const int32_t attribute =
        flag(button, ATTR_ALLOW_ACTIVATE) ? ATTR_CASCADE_SENSITIVE : static_cast<int32_t>(ATTR_SENSITIVE);
    if (int_or(button, attribute, 1) != wanted) {
        (void)_ui_attr_modify_int(button, attribute, wanted);
        (void)platform_notify(button, attribute);
    }
    return 0;
}

void watch_menu(db_handle button, db_handle menu)
{
    if (menu == DB_HANDLE_ERROR)
        return;
    const auto data = static_cast<intptr_t>(button);
    (void)_ui_krn_add_action(menu, UI_ACTION_DESTROY_NOTIFY, cascade_menu_destroyed_CB, data, 0);
    if (!flag(menu, ATTR_CMD_UPDATE_ON_OPEN) && !in_menu(button))
        (void)_ui_krn_add_action(menu, MENU_SENSITIVITY_ACTION, cascade_menu_sensitivity_CB, data, 0);
}

void unwatch_menu(db_handle button, db_handle menu)
{
    if (menu == DB_HANDLE_ERROR)
        return;
    const auto data = static_cast<intptr_t>(button);
    (void)_ui_krn_class_remove_action_callback(menu, UI_ACTION_DESTROY_NOTIFY, cascade_menu_destroyed_CB, data, 0);
    (void)_ui_krn_class_remove_action_callback(menu, MENU_SENSITIVITY_ACTION, cascade_menu_sensitivity_CB, data, 0);
}

// The menu of that name in the button's device, DB_HANDLE_ERROR after the
// report of the caller.
db_handle find_menu(db_handle button, const char* name, const char* caller)
{
    const db_handle menu = menu_named(button, name);
    if (menu == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to find menu pane '%s'", caller, name);
    return menu;
}

// Clears the menu's logical parent when it is the button: 0, or -1 after
// the report under the caller's name.
int detach_menu(db_handle button, db_handle menu, const char* caller)
{
    if (menu == DB_HANDLE_ERROR || _ui_krn_get_parent(menu) != button)
        return 0;
    if (_ui_krn_class_modify(menu, ATTR_PARENT, db_int_data(INVALID), 1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_parent_Attr of menu: %s", caller, path(button));
        return -1;
    }
    return 0;
}

// ---- Creation --------------------------------------------------------------------------------

int cascadebtn_init_resource(db_handle button, db_handle)
{
    if (in_menu(button))
        take_menu_look(button, BUTTON_TEXT);
    if (int_or(button, ATTR_BUTTON_STYLE, STYLE_TOGGLE) == STYLE_CHECK) {
        uimsg_error(UIMSG_APPLICATION, "UI_CHECK_STYLE is not allowed for CascadeButton %s",
                    _ui_krn_get_name(button));
        (void)_ui_attr_modify_int(button, ATTR_BUTTON_STYLE, STYLE_TOGGLE);
    }
    const char16_t* help = wide_text_or_null(button, ATTR_HELP_TEXT);
    (void)_ui_attr_modify(button, ATTR_DEFAULT_HELP_TEXT, help != nullptr ? help : u"", 1);
    return 0;
}

int cascadebtn_create_instance(db_handle, db_handle button, const char*)
{
    static const char* const caller = "cascadebtn_create_instance";
    static constexpr int32_t cursors[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
    static constexpr int32_t images[] = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_BITMAP};
    (void)load_images(button, cursors, count_of(cursors), images, count_of(images));
    bool missing = false;
    const char* popup_name = text_or_null(button, ATTR_POPUP_MENU);
    db_handle popup = DB_HANDLE_ERROR;
    if (!label_empty(popup_name)) {
        popup = find_menu(button, popup_name, caller);
        if (popup == DB_HANDLE_ERROR)
            missing = true;
        else
            (void)_ui_attr_modify_int(button, ATTR_POPUP_MENU_ID, static_cast<int32_t>(popup));
    }
    if (child_menu(button) == DB_HANDLE_ERROR) {
        const char* name = text_or_null(button, ATTR_CHILD_MENU);
        // The popup menu stands in for a missing child menu; it was looked
        // for (and reported) above.
        const db_handle menu = !label_empty(name) ? find_menu(button, name, caller) : popup;
        if (!label_empty(name) && menu == DB_HANDLE_ERROR)
            missing = true;
        if (menu != DB_HANDLE_ERROR)
            (void)_ui_attr_modify_int(button, ATTR_CHILD_MENU_ID, static_cast<int32_t>(menu));
    }
    watch_menu(button, child_menu(button));
    const int32_t standard = int_or(button, ATTR_USE_STANDARD_WIDTH, 0);
    if (int_or(button, ATTR_WIDTH_GROUP, 0) == 0 &&
        (standard == 1 || (standard != 0 && int_or(button, ATTR_BUTTON_STYLE, STYLE_TOGGLE) == STYLE_TOGGLE)) &&
        !attached(button) && !in_menu(button))
        (void)_ui_attr_modify_int(button, ATTR_WIDTH_GROUP, STANDARD_WIDTH_GROUP);
    return missing ? -1 : 0;
}

void copy_menu_sensitivity(db_handle button, int32_t attribute)
{
    const bool split = flag(button, ATTR_ALLOW_ACTIVATE);
    if ((attribute == ATTR_SENSITIVE && !split) || (attribute == ATTR_CASCADE_SENSITIVE && split))
        (void)modify_int(button, ATTR_MENU_SENSITIVE, int_or(button, attribute, 1) != 0 ? 1 : 0);
}

int cascadebtn_setup(db_handle, db_handle button, const char*)
{
    (void)_ui_style_update_component_style_id(button);
    (void)_ui_style_update_component_part_id(button);
    (void)_ui_font_reset_component(button);
    copy_menu_sensitivity(button, flag(button, ATTR_ALLOW_ACTIVATE) ? ATTR_CASCADE_SENSITIVE : ATTR_SENSITIVE);
    // A Visible the resource gives is the application's wish as much as
    // one modified later: an item hidden there stays hidden when its menu
    // shows.
    (void)modify_int(button, ATTR_SHOWN, int_or(button, ATTR_VISIBLE, 1) != 0 ? 1 : 0);
    add_accelerator(button);
    checkbtn_set_mnemonic(button, 1);
    return 0;
}

// ---- Modify hooks ----------------------------------------------------------------------------

int cascadebtn_pre_modify(db_handle button, int32_t attribute, const void*, int32_t)
{
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
        checkbtn_set_mnemonic(button, 0);
        return 0;
    case ATTR_ACCELERATOR_CODE:
        remove_accelerator(button);
        return 0;
    case ATTR_SET:
        if (flag(button, ATTR_ALLOW_ACTIVATE) && flag(button, ATTR_ALLOW_CHECK))
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s for CascadeButton: %s", _ui_krn_attr_name(button, attribute),
                    path(button));
        return -1;
    case ATTR_BUTTON_STYLE:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
        return comp::refuse_once_managed(button, attribute, "CascadeButton");
    default:
        return 0;
    }
}

int cascadebtn_menu_changed(db_handle button, int32_t attribute, const void* value, int32_t)
{
    const bool follows =
        attribute == ATTR_CHILD_MENU || (attribute == ATTR_POPUP_MENU && label_empty(text_or_null(button, ATTR_CHILD_MENU)));
    const db_handle old_menu = child_menu(button);
    if (!follows || old_menu == DB_HANDLE_ERROR)
        return 0;
    unwatch_menu(button, old_menu);
    const db_handle next = menu_named(button, static_cast<const char*>(value));
    if (next != old_menu && _ui_krn_get_parent(old_menu) == button)
        (void)_ui_krn_class_modify(old_menu, ATTR_PARENT, db_int_data(INVALID), 1);
    return 0;
}

// A new menu named by PopupMenu or _ChildMenu: stored, watched, and taken
// out of the dialog when it was managed there.
db_handle take_named_menu(db_handle button, int32_t attribute)
{
    const char* name = text_or_null(button, attribute);
    return menu_named(button, name);
}

void leave_dialog(db_handle menu, db_handle old_menu)
{
    if (menu != DB_HANDLE_ERROR && menu != old_menu && is_managed(menu) && _ui_krn_in_popup(menu) != 1)
        (void)_ui_krn_unmanage_sub_tree(menu);
}

void fire_highlight_action(db_handle button, int32_t action)
{
    if (get_always_push_actions() != 0) {
        (void)_ui_krn_fire_action(button, action);
        return;
    }
    if (_ui_krn_action_is_set(button, action) == 1 && _ui_dialog_accepts_input(button) == 1)
        (void)_ui_krn_push_action_simple(button, action);
}

int cascadebtn_modify_notify(db_handle button, int32_t attribute)
{
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
        checkbtn_set_mnemonic(button, 1);
        [[fallthrough]];
    case ATTR_BITMAP:
    case ATTR_SELECTED_IMAGE:
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_STYLE_AWARE:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_LABEL_ALIGNMENT:
    case ATTR_FONT_CLASS:
    case ATTR_ALLOW_ACTIVATE:
    case ATTR_STYLE:
    case ATTR_STYLE_PART:
        if (attribute == ATTR_STYLE)
            (void)_ui_style_update_component_style_id(button);
        if (attribute == ATTR_STYLE_PART)
            (void)_ui_style_update_component_part_id(button);
        if (is_managed(button))
            size_update(button);
        return 0;
    case ATTR_VISIBLE:
        (void)modify_int(button, ATTR_SHOWN, flag(button, ATTR_VISIBLE) ? 1 : 0);
        if (!flag(button, ATTR_MAPPED) && is_managed(button))
            (void)_ui_krn_child_resized_notify(button);
        return 0;
    case ATTR_MAPPED:
        if (!flag(button, ATTR_VISIBLE) && is_managed(button))
            (void)_ui_krn_child_resized_notify(button);
        return 0;
    case ATTR_SENSITIVE:
    case ATTR_CASCADE_SENSITIVE:
        copy_menu_sensitivity(button, attribute);
        return 0;
    case ATTR_ORIENTATION:
    case ATTR_SET:
        if (is_realized(button))
            (void)platform_notify(button, ATTR_STYLE);
        return 0;
    case ATTR_HELP_TEXT: {
        const char16_t* help = wide_text_or_null(button, ATTR_HELP_TEXT);
        (void)_ui_attr_modify(button, ATTR_DEFAULT_HELP_TEXT, help != nullptr ? help : u"", 1);
        return 0;
    }
    case ATTR_HIGHLIGHT:
        if (flag(button, ATTR_HIGHLIGHT)) {
            if (!post_pending_for(button) && !posted_by(button, child_menu(button)))
                (void)_ui_help_notify(button, HELP_ENTER);
            fire_highlight_action(button, UI_ACTION_ENTER);
        } else {
            (void)_ui_help_notify(button, HELP_LEAVE);
            fire_highlight_action(button, UI_ACTION_EXIT);
        }
        return 0;
    case ATTR_POPUP_MENU: {
        const db_handle old_menu = static_cast<db_handle>(int_or(button, ATTR_POPUP_MENU_ID, INVALID));
        const db_handle menu = take_named_menu(button, ATTR_POPUP_MENU);
        (void)_ui_attr_modify_int(button, ATTR_POPUP_MENU_ID, static_cast<int32_t>(menu));
        leave_dialog(menu, old_menu);
        if (label_empty(text_or_null(button, ATTR_CHILD_MENU))) {
            (void)_ui_attr_modify_int(button, ATTR_CHILD_MENU_ID, static_cast<int32_t>(menu));
            watch_menu(button, menu);
        }
        return 0;
    }
    case ATTR_CHILD_MENU: {
        const db_handle old_menu = child_menu(button);
        const db_handle menu = take_named_menu(button, ATTR_CHILD_MENU);
        (void)_ui_attr_modify_int(button, ATTR_CHILD_MENU_ID, static_cast<int32_t>(menu));
        if (menu != DB_HANDLE_ERROR) {
            watch_menu(button, menu);
            leave_dialog(menu, old_menu);
        }
        return 0;
    }
    case ATTR_ACCELERATOR_CODE:
        add_accelerator(button);
        return 0;
    default:
        return 0;
    }
}

int cascadebtn_modify(db_handle button, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(button, attribute, value, count, cascadebtn_pre_modify, cascadebtn_menu_changed,
                               cascadebtn_modify_notify, platform_notify);
}

// A modify bringing the value the key holds still goes through where it
// restates the application's wish kept in _Shown or _MenuSensitive.
int cascadebtn_value_unchanged(db_handle button, int32_t attribute, const void* value, int32_t)
{
    const bool split = flag(button, ATTR_ALLOW_ACTIVATE);
    const int32_t wanted = integer_of(value) != 0 ? 1 : 0;
    if (attribute == ATTR_VISIBLE)
        return wanted != int_or(button, ATTR_SHOWN, 1) ? 1 : 0;
    if ((attribute == ATTR_SENSITIVE && !split) || (attribute == ATTR_CASCADE_SENSITIVE && split))
        return wanted != int_or(button, ATTR_MENU_SENSITIVE, 1) ? 1 : 0;
    return 0;
}

// ---- Size --------------------------------------------------------------------------------------

// Whether the menu has a sensitive shown item, asked through the menu's
// class: a menu works that and whether it shows anything out from its items
// as it answers, where its keys alone hold what it found when it was last
// measured (or the defaults, before it ever was). Its items may open the
// menu being asked again (an item of a menu opening that menu or one
// holding it): while a menu is asked, what its keys hold is the answer.
bool ask_menu_sensitive(db_handle menu)
{
    static std::vector<db_handle> asking;
    if (std::find(asking.begin(), asking.end(), menu) != asking.end())
        return int_or(menu, ATTR_MENU_SENSITIVE, 1) != 0;
    asking.push_back(menu);
    int32_t answer = 1;
    const int asked = _ui_krn_class_inquire(menu, ATTR_MENU_SENSITIVE, &answer, nullptr);
    asking.pop_back();
    return (asked == 0 ? answer : int_or(menu, ATTR_MENU_SENSITIVE, 1)) != 0;
}

// Visible and the sensitivity of an item follow its menu: 0, or -1 after a
// report.
int cascadebtn_set_hidden(db_handle button)
{
    db_handle menu_of_item = DB_HANDLE_ERROR;
    const int inside = _ui_krn_in_menu(button, &menu_of_item);
    if (inside == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determining if CascadeButton <%s> is in a menu",
                    "cascadebtn_set_hidden", path(button));
        return -1;
    }
    const db_handle menu = child_menu(button);
    if (inside != 1) {
        const db_handle popup = _ui_krn_get_popup_ancestor(button);
        if (popup == DB_HANDLE_ERROR || flag(popup, ATTR_CMD_UPDATE_MODE) || menu == DB_HANDLE_ERROR)
            return 0;
    }
    if (menu == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "No menu associated with CascadeButton <%s>", path(button));
        return -1;
    }
    const bool menu_sensitive = ask_menu_sensitive(menu);
    const bool menu_shown = int_or(menu, ATTR_SHOWN, 1) != 0;
    int32_t visible = 0;
    int32_t sensitivity = 1;
    if (menu_shown && !(flag(button, ATTR_CASCADE_UPDATE_MODE) && !menu_sensitive)) {
        visible = int_or(button, ATTR_SHOWN, 1);
        if (menu_sensitive)
            sensitivity = int_or(button, ATTR_MENU_SENSITIVE, 1);
    }
    (void)_ui_attr_modify_int(button, ATTR_VISIBLE, visible);
    (void)_ui_attr_modify_int(button,
                              flag(button, ATTR_ALLOW_ACTIVATE) ? ATTR_CASCADE_SENSITIVE : static_cast<int32_t>(ATTR_SENSITIVE),
                              sensitivity);
    if (visible == 0 && is_realized(button))
        (void)platform_notify(button, ATTR_VISIBLE);
    return 0;
}

int cascadebtn_get_size(db_handle button, ui_size* natural, ui_size* minimum)
{
    const ui_size size = natural_size(button);
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = size;
    if (cascadebtn_set_hidden(button) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to determine if CascadeButton <%s> should be hidden",
                    "cascadebtn_get_size", path(button));
        return -1;
    }
    return 0;
}

int cascadebtn_resize(db_handle button, const ui_rect* rectangle)
{
    static const char* const caller = "cascadebtn_resize";
    if (_ui_krn_is_realized(button) != 1 && platform_can_realize()) {
        int32_t unset[STATE_VALUES];
        for (int32_t& value : unset)
            value = -1;
        (void)_ui_attr_modify(button, ATTR_STYLE_STATES, unset, STATE_VALUES);
        if (platform_realize(button) != 0)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to realize CascadeButton: %s", caller, path(button));
    }
    if (_ui_krn_is_realized(button) != 1)
        return 0;
    if (platform_geometry(button, rectangle) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to resize CascadeButton: %s", caller, path(button));
        return -1;
    }
    return 0;
}

// ---- End of life -----------------------------------------------------------------------------

int cascadebtn_unrealize(db_handle button)
{
    return is_realized(button) ? platform_destroy(button) : 0;
}

int cascadebtn_unmanage(db_handle button)
{
    btn_destroy_images(button, s_cascade_glyph_images, count_of(s_cascade_glyph_images));
    kill_timer_of(0, button);
    kill_timer_of(1, button);
    return detach_menu(button, child_menu(button), "cascadebtn_unmanage");
}

int cascadebtn_destroy(db_handle button)
{
    int result = cascadebtn_unrealize(button);
    kill_timer_of(0, button);
    kill_timer_of(1, button);
    forget_input_state(button);
    const db_handle menu = child_menu(button);
    unwatch_menu(button, menu);
    if (detach_menu(button, menu, "cascadebtn_destroy") == -1)
        result = -1;
    const db_handle device = _ui_krn_get_device(button);
    const char* default_name = device != DB_HANDLE_ERROR && device != button ? text_or_null(device, ATTR_DEFAULT_BUTTON)
                                                                             : nullptr;
    if (!label_empty(default_name) && krn_find_in_device_hash(device, default_name) == button &&
        _ui_attr_modify_str(device, ATTR_DEFAULT_BUTTON, "") == -1)
        result = -1;
    btn_destroy_images(button, s_cascade_destroyed_images, count_of(s_cascade_destroyed_images));
    remove_accelerator(button);
    checkbtn_set_mnemonic(button, 0);
    if (_ui_genclass_destroy(button) == -1)
        result = -1;
    return result;
}

} // namespace


saved_methods& superclass()
{
    static saved_methods s_saved{};
    return s_saved;
}

bool outside_menus(db_handle button)
{
    db_handle menu = DB_HANDLE_ERROR;
    if (!in_menu(button, &menu))
        return true;
    db_handle parent = DB_HANDLE_ERROR;
    return _ui_krn_in_toolbar(menu, &parent) == 1;
}

bool is_split(db_handle button)
{
    return flag(button, ATTR_ALLOW_ACTIVATE) && child_menu(button) != DB_HANDLE_ERROR;
}

db_handle child_menu(db_handle button)
{
    const auto menu = static_cast<db_handle>(int_or(button, ATTR_CHILD_MENU_ID, INVALID));
    return menu != DB_HANDLE_ERROR && _ui_krn_comp_is_deleted(menu) != 1 ? menu : DB_HANDLE_ERROR;
}

db_handle named_menu(db_handle button)
{
    const db_handle menu = child_menu(button);
    if (menu != DB_HANDLE_ERROR)
        return menu;
    const char* name = text_or_null(button, ATTR_CHILD_MENU);
    return menu_named(button, label_empty(name) ? text_or_null(button, ATTR_POPUP_MENU) : name);
}

bool menu_part_sensitive(db_handle button)
{
    int32_t value = int_or(button, ATTR_SENSITIVE, 1);
    if (flag(button, ATTR_ALLOW_ACTIVATE)) {
        const int32_t own = int_or(button, ATTR_CASCADE_SENSITIVE, 2);
        if (own == 0 || own == 1)
            value = own;
    }
    return value != 0 || flag(button, ATTR_CASCADE_FORCE_OPEN);
}

bool body_sensitive(db_handle button)
{
    return flag(button, ATTR_SENSITIVE);
}

int32_t direction(db_handle button)
{
    const int32_t value = int_or(button, ATTR_CASCADE_DIRECTION, 5);
    if (value != 5)
        return value;
    return _ui_get_menu_drop_alignment() == 1 ? 7 : 9;
}

bool vertical_cascade(db_handle button)
{
    if (in_menu(button))
        return false;
    const int32_t value = direction(button);
    if (value == 2 || value == 8)
        return true;
    if (value == 4 || value == 6)
        return false;
    return flag(button, ATTR_ORIENTATION);
}

void size_update(db_handle button)
{
    const ui_size size = natural_size(button);
    if (!flag(button, ATTR_RESIZEABLE))
        return;
    apply_content_size(button, size, false, false);
}

void put_int(db_handle component, int32_t attribute, int32_t value)
{
    if (int_or(component, attribute, value == 0 ? 1 : 0) != value)
        (void)_ui_attr_modify_int(component, attribute, value);
}

int modify_int(db_handle component, int32_t attribute, int32_t value)
{
    if (holds(component, attribute) && int_or(component, attribute, 0) == value)
        return 0;
    return _ui_krn_class_modify(component, attribute, db_int_data(value), 1);
}


} // namespace cascade

int _ui_cascadebtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                               ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    using namespace cascade;
    static const comp::class_record record = {
        .private_attrs = s_cascade_private_attrs,
        .defaults = s_cascade_class_defaults.data(),
        .defaults_mode = comp::DefaultsMode::Replace,
        .application_attrs = s_cascade_appl_attrs,
        .operations = s_cascade_operations,
        .trail_actions = s_cascade_trail_actions,
    };
    if (comp::register_class_record("_ui_cascadebtn_get_methods", class_key, record) != 0)
        return -1;
    superclass() = {methods->do_operation, methods->parent_draw_background, methods->write_trail_data,
                    methods->read_trail_data};
    class_methods->init_resource = cascadebtn_init_resource;
    setup_methods->init_instance = cascadebtn_setup;
    setup_methods->create_platform = cascadebtn_create_instance;
    methods->same_value = cascadebtn_value_unchanged;
    methods->modify = cascadebtn_modify;
    methods->do_operation = do_operation;
    methods->pre_callback = pre_callback;
    methods->post_callback = post_callback;
    methods->unmanage = cascadebtn_unmanage;
    methods->destroy = cascadebtn_destroy;
    methods->resize = cascadebtn_resize;
    methods->mnemonic = mnemonic;
    methods->accelerator = accelerator;
    methods->traverse_focus = focus_traversal;
    methods->get_size = cascadebtn_get_size;
    methods->mousewheel = mousewheel;
    methods->unrealize = cascadebtn_unrealize;
    methods->write_trail_data = write_trail_data;
    methods->read_trail_data = read_trail_data;
    methods->draw_foreground = draw_foreground;
    return 0;
}
