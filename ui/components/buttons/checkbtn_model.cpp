// This module implements the CheckButton's class record and life: its
// registration, the adjustments at creation (menus, keyboard input, the
// images it draws, the standard width), the value Set with its mixed state
// and toggling, attribute changes with their hooks, the steps around
// Activate callbacks, mnemonic, accelerator and menu activation, its
// operations, trail data, and unrealizing and destruction. Also the
// mnemonic step every label-like kind uses.
#include "ui/components/buttons/checkbtn.h"

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_trace.h"
#include "ui/style/style.h"
#include "ui/trails/trl_family.h"

void checkbtn_set_mnemonic(db_handle component, int32_t add)
{
    const char16_t* text = btn::wide_text_or_null(component, btn::ATTR_LABEL);
    if (text == nullptr || _ui_label_is_shown(component) != 1)
        return;
    char16_t character = 0;
    if (_ui_text_find_mnemonic(text, &character) < 0 || character == 0)
        return;
    if (add != 0)
        (void)_ui_krn_set_mnemonic(component, character);
    else
        (void)_ui_krn_remove_mnemonic(component, character);
}

namespace checkbtn {

using namespace btn;

namespace {

constexpr int32_t STYLE_TOGGLE = 1;

constexpr int32_t BUTTON_TEXT = 36;
constexpr int32_t STANDARD_WIDTH_GROUP = -32768;

const ui_krn_private_attr s_private_attrs[] = {
    {ATTR_IN_CALLBACK, "_InCallback"},
    {UI_ATTR_LIST_END, nullptr},
};

const auto s_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0},
    {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1},
    {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_FONT_NAME, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_STYLE_STATES, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")},
    {ATTR_SET, 0}, {ATTR_THREE_STATE, 0}, {ATTR_MIXED_VALUE, 0}, {ATTR_BUTTON_STYLE, STYLE_CHECK},
    {ATTR_UNSELECTED_IMAGE, text_default("")}, {ATTR_SELECTED_IMAGE, text_default("")},
    {ATTR_DONT_CARE_IMAGE, text_default("")}, {ATTR_BITMAP, text_default("")},
    {ATTR_LABEL, reinterpret_cast<intptr_t>(u"")}, {ATTR_KEYBOARD_INPUT, 2}, {ATTR_USE_STANDARD_WIDTH, 0},
    {ATTR_FOREGROUND, COLOR_WINDOW_TEXT}, {ATTR_BACKGROUND, COLOR_NONE}, {ATTR_BUTTON_ALIGNMENT, 4},
    {ATTR_ALIGNMENT, 0}, {ATTR_WRAP, 0}, {ATTR_TRUNCATE_LABEL, 1}, {ATTR_COLUMNS, 0}, {ATTR_MAX_COLUMNS, 0},
    {ATTR_RESIZEABLE, 0}, {ATTR_ACCELERATOR, reinterpret_cast<intptr_t>(u"")}, {ATTR_ACCELERATOR_CODE, 0},
    {ATTR_KEY_PRESSED, 0}, {ATTR_LAST_KEY_PRESSED, 0}, {ATTR_HIGHLIGHT, 0}, {ATTR_OVERLAY_PLANE, 0},
    {ATTR_BOLD_SHADOW, 0}, {ATTR_IMAGE_FG, -1}, {ATTR_IMAGE_BG, -1}, {ATTR_TOKEN_START, '<'},
    {ATTR_TOKEN_END, '>'}, {ATTR_RICH_TEXT, 0}, {ATTR_IN_CALLBACK, 0}, {ATTR_MODAL_OVERRIDE, 0},
    {ATTR_MAPPED, 0}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0}, {ATTR_TRAIL_TAG_LIST, 0},
    {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_ACTIVATE_COMMAND_ID, 0},
    {ATTR_EXT_ACTIVATE_COMMAND, text_default("")}, {ATTR_EXT_ACTIVATE_COMMAND_ID, 0}, {ATTR_CLASS_PARTS, 0},
    {UI_ATTR_END, 0},
});

const int32_t s_appl_attrs[] = {
    ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_HELP_TEXT, ATTR_MOUSE_INPUT, ATTR_SENSITIVE, ATTR_STYLE,
    ATTR_STYLE_AWARE, ATTR_FONT_CLASS, ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_VISIBLE,
    ATTR_VALID_DRAG_SITE, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR,
    ATTR_LABEL, ATTR_RICH_TEXT, ATTR_BITMAP, ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_DONT_CARE_IMAGE,
    ATTR_THREE_STATE, ATTR_SET, ATTR_BUTTON_STYLE, ATTR_SYMBOL_NAMES, ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START,
    ATTR_TOKEN_END, ATTR_MIXED_VALUE, ATTR_IMAGE_FG, ATTR_IMAGE_BG, ATTR_FOREGROUND, ATTR_BACKGROUND,
    ATTR_ALIGNMENT, ATTR_WRAP, ATTR_MODAL_OVERRIDE, ATTR_USER_DATA, ATTR_ACTIVATE_COMMAND,
    ATTR_ACTIVATE_COMMAND_ID, ATTR_CURSOR, ATTR_TRUNCATE_LABEL, ATTR_BOLD_SHADOW, ATTR_KEYBOARD_INPUT,
    ATTR_BUTTON_ALIGNMENT, ATTR_RESIZEABLE, ATTR_MAPPED, ATTR_USE_STANDARD_WIDTH, ATTR_ACCELERATOR,
    ATTR_ACCELERATOR_CODE, ATTR_KEY_PRESSED, ATTR_EXT_ACTIVATE_COMMAND, ATTR_EXT_ACTIVATE_COMMAND_ID,
    ATTR_TRAIL_TAG_LIST, ATTR_COLUMNS, ATTR_MAX_COLUMNS, ATTR_OVERLAY_PLANE,
};

const int32_t s_operations[] = {OP_SET_FONT, OP_GET_IMAGE_SIZE, OP_GET_STRING_SIZE};

const int32_t s_trail_actions[] = {UI_ACTION_KEY,       UI_ACTION_ACTIVATE,   UI_ACTION_L_BUTTON_ACTIVATE,
                                   UI_ACTION_L_BUTTON_DBL_CLK, UI_ACTION_R_BUTTON_ARM, UI_ACTION_FOCUS_IN,
                                   UI_ACTION_FOCUS_OUT, UI_ACTION_ENTER,      UI_ACTION_EXIT};

constexpr int32_t s_image_attrs[] = {ATTR_BITMAP,          ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE,
                                     ATTR_DONT_CARE_IMAGE, ATTR_CURSOR,           ATTR_DRAG_CURSOR,
                                     ATTR_ILLEGAL_DRAG_CURSOR};

int32_t button_style(db_handle button)
{
    return int_or(button, ATTR_BUTTON_STYLE, STYLE_CHECK);
}

void write_set(db_handle button, int32_t value)
{
    (void)_ui_attr_modify_int(button, ATTR_SET, value);
    if (is_realized(button))
        (void)platform_notify(button, ATTR_SET);
}

// ---- Creation --------------------------------------------------------------------------------

int checkbtn_init_resource(db_handle button, db_handle)
{
    if (in_menu(button)) {
        take_menu_look(button, COLOR_WINDOW_TEXT);
        return 0;
    }
    if (button_style(button) != STYLE_CHECK && int_or(button, ATTR_FOREGROUND, 0) == COLOR_WINDOW_TEXT)
        (void)_ui_attr_modify_int(button, ATTR_FOREGROUND, BUTTON_TEXT);
    return 0;
}

int checkbtn_create_instance(db_handle, db_handle button, const char*)
{
    static constexpr int32_t cursors[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
    static constexpr int32_t bitmap[] = {ATTR_BITMAP};
    static constexpr int32_t indicators[] = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_DONT_CARE_IMAGE};
    const int32_t style = button_style(button);
    if (int_or(button, ATTR_KEYBOARD_INPUT, 2) == 2)
        (void)_ui_attr_modify_int(button, ATTR_KEYBOARD_INPUT, style == STYLE_TOOL || style == STYLE_FLAT ? 0 : 1);
    const int result = style != STYLE_CHECK ? load_images(button, cursors, count_of(cursors), bitmap, count_of(bitmap))
                                            : load_images(button, cursors, count_of(cursors), indicators,
                                                          count_of(indicators));
    if (int_or(button, ATTR_WIDTH_GROUP, 0) == 0) {
        const int32_t standard = int_or(button, ATTR_USE_STANDARD_WIDTH, 0);
        if (standard == 1 ||
            (standard != 0 && style == STYLE_TOGGLE && !attached(button) && !in_menu(button)))
            (void)_ui_attr_modify_int(button, ATTR_WIDTH_GROUP, STANDARD_WIDTH_GROUP);
    }
    return result;
}

int checkbtn_setup(db_handle, db_handle button, const char*)
{
    (void)_ui_style_update_component_style_id(button);
    (void)_ui_font_reset_component(button);
    add_accelerator(button);
    checkbtn_set_mnemonic(button, 1);
    return 0;
}

// ---- Value and inquiry -----------------------------------------------------------------------

int checkbtn_unchanged_value(db_handle button, int32_t attribute, const void*, int32_t)
{
    // Writing Set while mixed ends the mixed state, even with the value
    // Set already holds.
    return attribute == ATTR_SET && flag(button, ATTR_MIXED_VALUE) ? 1 : 0;
}

int checkbtn_inquire(db_handle button, int32_t attribute, void* value, int32_t* count)
{
    return inquire_unless_mixed(button, ATTR_SET, "checkbtn_inquire", attribute, value, count);
}

// ---- Modify hooks ----------------------------------------------------------------------------

int checkbtn_check_modify(db_handle button, int32_t attribute, const void*, int32_t)
{
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
        checkbtn_set_mnemonic(button, 0);
        return 0;
    case ATTR_SET:
        if (flag(button, ATTR_MIXED_VALUE))
            (void)_ui_attr_modify_int(button, ATTR_MIXED_VALUE, 0);
        return 0;
    case ATTR_BUTTON_STYLE:
        return comp::refuse_once_managed(button, attribute, "CheckButton");
    default:
        return 0;
    }
}

int checkbtn_pre_modify(db_handle button, int32_t attribute, const void*, int32_t)
{
    if (attribute == ATTR_BITMAP && shown_and_sensitive(button) && is_realized(button))
        follow_bitmap(button, false);
    if (attribute == ATTR_ACCELERATOR_CODE)
        remove_accelerator(button);
    return 0;
}

void fit_when_managed(db_handle button)
{
    if (is_managed(button))
        fit_size(button);
}

int checkbtn_post_modify(db_handle button, int32_t attribute)
{
    bool handled = false;
    const int result = button_post_modify(button, attribute, follow_bitmap, fit_size, &handled);
    if (handled)
        return result;
    switch (attribute) {
    case ATTR_SELECTED_IMAGE:
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_DONT_CARE_IMAGE:
    case ATTR_STYLE:
        fit_when_managed(button);
        return 0;
    default:
        return 0;
    }
}

int checkbtn_modify(db_handle button, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(button, attribute, value, count, checkbtn_check_modify, checkbtn_pre_modify,
                               checkbtn_post_modify, platform_notify);
}

// ---- Callbacks -------------------------------------------------------------------------------

int checkbtn_pre_callback(db_handle button, int32_t action)
{
    if (action != UI_ACTION_ACTIVATE)
        return 0;
    (void)_ui_attr_modify_int(button, ATTR_IN_CALLBACK, 1);
    if (is_realized(button))
        (void)platform_notify(button, ATTR_LABEL);
    (void)_ui_krn_revert_focus(button);
    return 0;
}

int checkbtn_post_callback(db_handle button, int32_t action, int32_t value)
{
    switch (action) {
    case UI_ACTION_ACTIVATE:
        (void)_ui_attr_modify_int(button, ATTR_IN_CALLBACK, 0);
        if (is_realized(button))
            (void)platform_notify(button, ATTR_LABEL);
        return 0;
    case UI_ACTION_KEY:
        if (value != 0 && _ui_krn_trail_is_playing() == 0)
            pass_unused_key(button);
        return 0;
    default:
        return 0;
    }
}

// ---- Mnemonic and accelerator ----------------------------------------------------------------

int checkbtn_mnemonic(db_handle button, int32_t)
{
    if (!flag(button, ATTR_VISIBLE) || input_blocked(button))
        return 0;
    menu_item_chosen(button, nullptr);
    activate(button);
    return 0;
}

int checkbtn_accelerator(db_handle button, int32_t)
{
    if (flag(button, ATTR_VISIBLE) && takes_input(button))
        activate(button);
    return 0;
}

// ---- Operations ------------------------------------------------------------------------------

void modify_set(db_handle button, int32_t value)
{
    (void)_ui_krn_class_modify(button, ATTR_SET, db_int_data(value), 1);
}

int replay_action(db_handle button, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    const auto action = static_cast<int32_t>(slots[0]);
    switch (action) {
    case UI_ACTION_ACTIVATE:
        (void)_ui_krn_display_component(button);
        move_pointer_onto(button, 1);
        (void)_ui_help_notify(button, HELP_ENTER);
        if (in_menu(button)) {
            set_highlight(button, 1);
            _ui_wait_delay(NO_POSITION);
            modify_set(button, static_cast<int32_t>(slots[1]));
            _ui_wait_delay(NO_POSITION);
            set_highlight(button, 0);
            (void)_ui_krn_dismiss_active_menus(button);
        } else {
            modify_set(button, static_cast<int32_t>(slots[1]));
            _ui_wait_delay(NO_POSITION);
        }
        return 0;
    default:
        if (replay_crossing(button, action, 0))
            return 0;
        break;
    }
    KrnOperationFn* parent = superclass().do_operation;
    return parent != nullptr ? parent(button, OP_REPLAY_ACTION, arguments) : -1;
}

// Menu activation and a FlyOutButton's choice: the highlight goes (the
// platform told outside menus), then the button is pressed.
void unlight(db_handle button)
{
    (void)_ui_attr_modify_int(button, ATTR_HIGHLIGHT, 0);
    if (!in_menu(button) && is_realized(button))
        (void)platform_notify(button, ATTR_HIGHLIGHT);
    (void)checkbtn_post_modify(button, ATTR_HIGHLIGHT);
}

int checkbtn_do_operation(db_handle button, int32_t operation, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_MENU_SELECTION:
        set_highlight(button, static_cast<int32_t>(slots[0]));
        if (auto* out = out_arg<int32_t>(slots[1]))
            *out = flag(button, ATTR_SENSITIVE) ? 1 : 0;
        return 0;
    case OP_MENU_ACTIVATE:
        if (!takes_input(button))
            return 0;
        unlight(button);
        menu_item_chosen(button, nullptr);
        activate(button);
        return 0;
    case OP_MENU_KEYPRESS:
        return menu_item_keypress(button, slots);
    case OP_DRAG_FINISHED:
        (void)_ui_component_redraw(button, nullptr, 0);
        return 0;
    case OP_TOOLBAR_ACTIVATE:
        unlight(button);
        if (takes_input(button))
            activate(button);
        return 0;
    case OP_TOOLBAR_SELECTION:
        set_highlight(button, static_cast<int32_t>(slots[0]));
        return 0;
    case OP_GET_IMAGE_SIZE:
        return measure_image_op(button, measuring_content, arguments);
    case OP_GET_STRING_SIZE:
        return measure_string_op(button, measuring_content, arguments);
    case OP_SET_FONT:
        return set_font_op(button, arguments, fit_size, platform_notify);
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR:
        if (answers_overlay_plane(slots))
            return 0;
        break;
    case OP_REPLAY_ACTION:
        return replay_action(button, arguments);
    default:
        break;
    }
    KrnOperationFn* parent = superclass().do_operation;
    return parent != nullptr ? parent(button, operation, arguments) : -1;
}

// ---- Trail data ------------------------------------------------------------------------------

int checkbtn_class_init(db_handle, int32_t class_id)
{
    // An Activate line carries the value the click left.
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_ACTIVATE, ATTR_SET);
    return 0;
}

int checkbtn_write_trail_data(db_handle button, int32_t action)
{
    switch (action) {
    case UI_ACTION_ACTIVATE:
        return -1; // the registered value follows the head
    case UI_ACTION_L_BUTTON_ACTIVATE:
    case UI_ACTION_L_BUTTON_DBL_CLK:
    case UI_ACTION_R_BUTTON_ARM:
        return _ui_krn_trl_put_key_pressed(button);
    default:
        break;
    }
    KrnActionFn* parent = superclass().write_trail_data;
    return parent != nullptr ? parent(button, action) : 0;
}

int checkbtn_read_trail_data(db_handle button, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_ACTIVATE:
        return uitrl::_ui_trl_get_set_state(button, action, data);
    case UI_ACTION_L_BUTTON_ACTIVATE:
    case UI_ACTION_L_BUTTON_DBL_CLK:
    case UI_ACTION_R_BUTTON_ARM:
        return _ui_krn_trl_get_key_pressed(button, action, data);
    default:
        break;
    }
    KrnReadTrailFn* parent = superclass().read_trail_data;
    return parent != nullptr ? parent(button, action, data) : 0;
}

// ---- End of life -----------------------------------------------------------------------------

int checkbtn_unrealize(db_handle button)
{
    if (!is_realized(button))
        return 0;
    follow_bitmap(button, false);
    return platform_destroy(button);
}

int checkbtn_destroy(db_handle button)
{
    int result = checkbtn_unrealize(button);
    btn_destroy_images(button, s_image_attrs, count_of(s_image_attrs));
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

void toggle(db_handle button)
{
    if (flag(button, ATTR_MIXED_VALUE)) {
        (void)_ui_attr_modify_int(button, ATTR_MIXED_VALUE, 0);
        write_set(button, 1);
        return;
    }
    const int32_t set = int_or(button, ATTR_SET, 0);
    write_set(button, flag(button, ATTR_THREE_STATE) ? (set + 1) % 3 : (set == 0 ? 1 : 0));
}

void fit_size(db_handle button)
{
    if (flag(button, ATTR_RESIZEABLE))
        apply_content_size(button, natural_size(button), false, false);
}

} // namespace checkbtn

int _ui_checkbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    using namespace checkbtn;
    static const comp::class_record record = {
        .private_attrs = s_private_attrs,
        .defaults = s_class_defaults.data(),
        .application_attrs = s_appl_attrs,
        .operations = s_operations,
        .trail_actions = s_trail_actions,
    };
    if (comp::register_class_record("_ui_checkbtn_get_methods", class_key, record) != 0)
        return -1;
    superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data,
                    methods->parent_draw_background};
    class_methods->init_resource = checkbtn_init_resource;
    class_methods->class_init = checkbtn_class_init;
    setup_methods->init_instance = checkbtn_setup;
    setup_methods->create_platform = checkbtn_create_instance;
    methods->same_value = checkbtn_unchanged_value;
    methods->modify = checkbtn_modify;
    methods->inquire = checkbtn_inquire;
    methods->do_operation = checkbtn_do_operation;
    methods->pre_callback = checkbtn_pre_callback;
    methods->post_callback = checkbtn_post_callback;
    methods->destroy = checkbtn_destroy;
    methods->resize = checkbtn_resize;
    methods->mnemonic = checkbtn_mnemonic;
    methods->accelerator = checkbtn_accelerator;
    methods->get_size = [](db_handle button, ui_size* natural, ui_size* minimum) {
        const ui_size size = natural_size(button);
        if (natural != nullptr)
            *natural = size;
        if (minimum != nullptr)
            *minimum = size;
        return 0;
    };
    methods->unrealize = checkbtn_unrealize;
    methods->write_trail_data = checkbtn_write_trail_data;
    methods->read_trail_data = checkbtn_read_trail_data;
    methods->draw_foreground = checkbtn_draw_foreground;
    return 0;
}
