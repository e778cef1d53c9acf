// This module implements the OptionMenu's class record: the registration
// of its private attributes, defaults, application attributes, array
// dependencies, operations and trail actions, the three private
// sub-components made at set-up with keyclasses whose listed attributes
// the OptionMenu holds, the resource check, the validation of application
// changes, the pre-modify step, the inquiry and the instance slots that
// pass focus, undo and trail data on.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/items/internal/name_list.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/components/items/item_lists.h"
#include "ui/components/menus/option.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/krn_validate.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/style/style.h"

namespace option {

namespace {

// The ids name the classes the private sub-components are made from. LIST_CLASS serves twice, for
// the one-row list in the frame and for the popup list, which differ by keyclass, by sub-component
// slot and by the attribute values given at creation.
constexpr int32_t TEXT_AREA_CLASS = 32;
constexpr int32_t LIST_CLASS = 12;
constexpr const char* INPUT_NAME = ".OptionMenuInput";
constexpr const char* LIST_NAME = ".OptionMenuList";
constexpr const char* POPUP_LIST_NAME = ".OptionMenuPopupList";

enum : int32_t {
    ATTR_ROWS_ID = 11,
    ATTR_CHILD_CURSOR = 242,
};

// The three doubles stand at namespace scope because s_defaults stores their addresses, not their
// values: a slot of the table is an integer as wide as a pointer. They have to outlive the table,
// so they cannot become locals or temporaries.
constexpr double ZERO = 0.0;
constexpr double MIN_DOUBLE_DEFAULT = -DOUBLE_LIMIT;
constexpr double MAX_DOUBLE_DEFAULT = DOUBLE_LIMIT;

// Puts a wide string into the integer slot of a default by storing its pointer. That works for
// string literals, which live as long as the program; a pointer into a temporary string would be
// left dangling in the table.
intptr_t wide_default(const char16_t* text)
{
    return reinterpret_cast<intptr_t>(text);
}

// These attributes also need a row in s_defaults, where they stand in the group that applications
// cannot set. The UI_ATTR_LIST_END row closes the table and has to stay last.
const ui_krn_private_attr s_private_attrs[] = {
    {ATTR_IN_CALLBACK, "_InCallback"},
    {ATTR_HAS_SELECTED_IMAGE, "_HasSelectedImage"},
    {ATTR_SELECTED_IMAGE_WIDTH, "_SelectedImageWidth"},
    {UI_ATTR_LIST_END, nullptr},
};

// The second field is either the value itself or a pointer cast to an integer, as for texts and
// doubles, so a row has to follow the type of its attribute. In the index attributes such as
// FOCUS_ITEM, -1 means no item, because 0 is already the first one. The integer range is
// symmetric, from -2147483647 to 2147483647, and its two ends differ, as check_bound demands of
// later changes. The UI_ATTR_END row closes the table.
const ui_attr_default s_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_EDITABLE, 0}, {ATTR_INPUT_TYPE, TYPE_WIDE_STRING}, {ATTR_VALUE, wide_default(u"")},
    {ATTR_DECORATED, 1}, {ATTR_AUTO_OPEN, 1}, {ATTR_MENU_OPEN, 0}, {ATTR_SHOWN, 0}, {ATTR_VISIBLE_ROWS, 4},
    {ATTR_COLUMNS, 16}, {ATTR_MIN_COLUMNS, 4}, {ATTR_MAX_COLUMNS, 0}, {ATTR_MAX_LEN, 32},
    {ATTR_MATCH_LENGTH, 0}, {ATTR_MATCH_CASE, 1}, {ATTR_COMPLETE_MATCH, 0}, {ATTR_TRUNCATE_LABEL, 0},
    {ATTR_INTEGER, 0}, {ATTR_MIN_INTEGER, -2147483647}, {ATTR_MAX_INTEGER, 2147483647},
    {ATTR_DOUBLE, reinterpret_cast<intptr_t>(&ZERO)},
    {ATTR_MIN_DOUBLE, reinterpret_cast<intptr_t>(&MIN_DOUBLE_DEFAULT)},
    {ATTR_MAX_DOUBLE, reinterpret_cast<intptr_t>(&MAX_DOUBLE_DEFAULT)}, {ATTR_DIGITS, -1},
    {ATTR_DOUBLE_FORMAT, text_default(DEFAULT_DOUBLE_FORMAT)}, {ATTR_SHOW_SIGN, 0},
    {ATTR_STRING, text_default("")}, {ATTR_IMAGE_WIDTH, IMAGE_SIZE_AUTOMATIC},
    {ATTR_IMAGE_HEIGHT, IMAGE_SIZE_AUTOMATIC}, {ATTR_MIXED_VALUE, 0}, {ATTR_LAST_ENTERED_ITEM_ID, -1},
    {ATTR_FOCUS_ITEM, -1}, {ATTR_CHANGED, 0}, {ATTR_VALUE_CHANGED, 0}, {ATTR_TEXT_CHANGED, 0},
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 22}, {ATTR_LINK_COLOR, 42}, {ATTR_TOKEN_START, 60},
    {ATTR_TOKEN_END, 62}, {ATTR_BUTTON_ALIGNMENT, 441}, {ATTR_GRAVITY, 9}, {ATTR_FIXED_WIDTH, 1},
    {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_UNDO_BUFFER_SIZE, 1}, {ATTR_COMPRESS_UNDOS, 1},
    {ATTR_HELP_TEXT, wide_default(u"")}, {ATTR_DEFAULT_HELP_TEXT, wide_default(u"")},
    {ATTR_TREE_CURRENT_NODE, text_default("")}, {ATTR_LABEL, wide_default(u"")}, {ATTR_BITMAP, text_default("")},
    {ATTR_HIGHLIGHT_STYLE, 0}, {ATTR_SELECTION_VISIBLE, 0}, {ATTR_CARET_VISIBLE, 1}, {ATTR_READ_ONLY, 0},
    {ATTR_SIZE_BY_CONTENTS, 0}, {ATTR_READING_ORDER, 0}, {ATTR_RICH_TEXT, 0}, {ATTR_TOKEN_LINK, 0},
    {ATTR_LINK, text_default("")}, {ATTR_KEY_PRESSED, 0}, {ATTR_RESIZEABLE, 0}, {ATTR_SENSITIVE, 1},
    {ATTR_AUTO_SENSITIVE, 0}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_MOUSE_INPUT, 1},
    {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_WIDTH_GROUP, 0},
    {ATTR_HEIGHT_GROUP, 0}, {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_ACTIVATE_COMMAND_ID, 0},
    {ATTR_SELECT_COMMAND, text_default("")}, {ATTR_SELECT_COMMAND_ID, 0},
    {ATTR_UPDATE_COMMAND, text_default("")}, {ATTR_UPDATE_COMMAND_ID, 0}, {ATTR_CURSOR, text_default("")},
    {ATTR_REDRAW, 1}, {ATTR_CARET_ROW, 0}, {ATTR_CARET_COLUMN, 0}, {ATTR_SEL_ANCHOR_ROW, 0},
    {ATTR_SEL_ANCHOR_COLUMN, 0}, {ATTR_DROP_ITEM, text_default("")}, {ATTR_LAST_ENTERED_ITEM, text_default("")},
    // The item arrays start empty.
    {ATTR_NAMES, 0}, {ATTR_LABELS, 0}, {ATTR_ITEM_IMAGE, 0}, {ATTR_ITEM_HELP_TEXT, 0}, {ATTR_ITEM_USER_DATA, 0},
    {ATTR_ITEM_FOREGROUNDS, 0}, {ATTR_ITEM_BACKGROUNDS, 0}, {ATTR_GROUP_NAMES, 0}, {ATTR_GROUP_LABELS, 0},
    {ATTR_GROUP_IMAGES, 0}, {ATTR_GROUP_HELP_TEXT, 0}, {ATTR_GROUP_STATES, 0}, {ATTR_GROUP_ITEMS, 0},
    {ATTR_SELECTED_NAMES, 0}, {ATTR_SELECTED_ITEMS, 0}, {ATTR_SELECTABLE_NAMES, 0}, {ATTR_SELECTABLE_ITEMS, 0},
    {ATTR_INTEGERS, 0}, {ATTR_DOUBLES, 0}, {ATTR_STRINGS, 0}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0},
    // What the sub-components share beside the application attributes.
    {ATTR_POPUP_MENU, text_default("")}, {ATTR_POPUP_WHEN_INSEN, 0}, {ATTR_INHERIT_POPUP_MENU, 0},
    {ATTR_FONT, -1}, {ATTR_STYLE_ID, 0},
    // Not settable by applications.
    {ATTR_IN_CALLBACK, 0}, {ATTR_HAS_SELECTED_IMAGE, 0}, {ATTR_SELECTED_IMAGE_WIDTH, 0},
    {ATTR_LEFT_POS, 0}, {ATTR_DISPLAY_FLAGS, 0}, {ATTR_HIGHLIGHT, 0}, {ATTR_TOP_DECOR, 0},
    {ATTR_BOTTOM_DECOR, 0}, {ATTR_LEFT_DECOR, 0}, {ATTR_RIGHT_DECOR, 0}, {ATTR_CLASS_PARTS, 0},
    {ATTR_DROP_ITEM_INDEX, -1},
    {UI_ATTR_END, 0},
};

const int32_t s_appl_attrs[] = {
    188, 189, 25,  335, 576, 5,   536, 14,  314, 519, 76,  360, 307, 308, 309, 505, 3,   42,  260, 261, 262, 272,
    273, 420, 421, 242, 34,  137, 405, 404, 426, 210, 211, 277, 278, 182, 183, 12,  194, 32,  67,  68,  87,  41,
    472, 451, 452, 77,  80,  130, 170, 243, 280, 72,  289, 468, 492, 73,  406, 177, 2,   15,  1,   470, 471, 408,
    409, 414, 13,  375, 320, 196, 40,  477, 535, 286, 364, 346, 330, 259, 115, 116, 117, 462, 252, 253, 254, 463,
    271, 416, 514, 250, 464, 43,  324, 340, 450, 498, 499, 500, 332, 428, 202, 160, 377, 391, 235, 569, 570, 315,
    316,
};
// The ids are bare numbers, so a line lost or doubled in an edit would not show. The asserted
// count stops the build then, and an intended change to the list has to change the count as well.
// The three shared lists below are guarded in the same way.
static_assert(std::size(s_appl_attrs) == 111);

// A row names the leading array, the array that goes with it, and a flag. The flag is 1 for
// LABELS, whose count option_init_resource wants equal to that of NAMES even when one of them is
// empty, and 0 for images, help texts and colours, which that check allows to be absent.
const ui_krn_attr_dependency s_dependencies[] = {
    {ATTR_NAMES, ATTR_LABELS, 1},
    {ATTR_NAMES, ATTR_ITEM_IMAGE, 0},
    {ATTR_NAMES, ATTR_ITEM_FOREGROUNDS, 0},
    {ATTR_NAMES, ATTR_ITEM_BACKGROUNDS, 0},
    {ATTR_NAMES, ATTR_ITEM_HELP_TEXT, 0},
    {ATTR_NAMES, ATTR_ITEM_USER_DATA, 0},
    {ATTR_GROUP_NAMES, ATTR_GROUP_LABELS, 1},
    {ATTR_GROUP_NAMES, ATTR_GROUP_ITEMS, 1},
    {ATTR_GROUP_NAMES, ATTR_GROUP_IMAGES, 0},
    {ATTR_GROUP_NAMES, ATTR_GROUP_HELP_TEXT, 0},
    {ATTR_GROUP_NAMES, ATTR_GROUP_STATES, 0},
};

// get_methods hands this list to the kernel as a separate step after the class record is
// registered, so it is not part of the record and has a failure path of its own.
const int32_t s_trail_actions[] = {
    UI_ACTION_SELECT, UI_ACTION_ACTIVATE, UI_ACTION_INPUT, UI_ACTION_LINK,     UI_ACTION_UPDATE,    UI_ACTION_MOVE,
    UI_ACTION_KEY,    UI_ACTION_OPEN,     UI_ACTION_CLOSE, UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT, UI_ACTION_TRIGGER,
};

// What each sub-component's keyclass leaves to the OptionMenu.
const int32_t s_input_shared[] = {
    25,  5,   519, 76,  520, 360, 307, 308, 309, 791, 505, 277, 278, 182, 183, 12,  194, 2,   15,  408, 409, 414,
    13,  364, 320, 196, 137, 210, 211, 207, 388, 405, 404, 30,  330, 324, 340, 450, 498, 499, 500, 202, 377, 391,
    569, 570, 315, 316,
};
static_assert(std::size(s_input_shared) == 48);
const int32_t s_list_shared[] = {
    25, 5, 536, 242, 519, 76, 520, 360, 307, 308, 309, 791, 505, 277, 278, 182, 183, 235, 12, 194, 210, 405, 404,
    30, 324, 388, 202,
};
static_assert(std::size(s_list_shared) == 27);
const int32_t s_popup_shared[] = {
    25,  335, 5,   536, 242, 519, 76,  520, 360, 307, 308, 309, 791, 505, 277, 278, 182, 183, 235, 67,  73,  406,
    68,  87,  41,  472, 451, 452, 210, 211, 40,  405, 404, 30,  324, 77,  80,  130, 170, 243, 280,
};
static_assert(std::size(s_popup_shared) == 41);

// Per start of the toolkit: the sub-components' keyclasses and the
// superclass's slots.
struct class_state {
    // KRN_NO_KEYCLASS marks a keyclass that is not made yet. The first OptionMenu set up fills the
    // three fields through keyclass_for, and later ones reuse them, so the shared lists are handed
    // over once per start and not once per component.
    uint16_t input_keyclass = KRN_NO_KEYCLASS;
    uint16_t list_keyclass = KRN_NO_KEYCLASS;
    uint16_t popup_keyclass = KRN_NO_KEYCLASS;
    // A copy of the method table as get_methods received it, taken before the OptionMenu's
    // functions overwrite the entries. The superclass_ functions call through this copy.
    ui_krn_inst_methods superclass{};
};

// The record is built on the first call and shared by all OptionMenus. get_methods assigns a fresh
// one, so keyclasses from an earlier start of the toolkit are not carried into the next.
class_state& state()
{
    static class_state s_state;
    return s_state;
}

const char* name_of(db_handle menu, int32_t attribute)
{
    return _ui_krn_attr_name(menu, attribute);
}

// The caller passes a field of class_state by reference as kept, so the result is remembered
// there. If the kernel hands back KRN_NO_KEYCLASS, the field still counts as empty: the caller
// sees the failure, and the next call tries again.
uint16_t keyclass_for(db_handle menu, uint16_t& kept, int32_t class_id, const int32_t* shared, int32_t count)
{
    if (kept == KRN_NO_KEYCLASS)
        kept = _ui_krn_make_shared_attr_keyclass(menu, class_id, count, shared);
    return kept;
}

// The one-row list follows the OptionMenu's HighlightStyle only where the
// style gives the frame's Selected state a colour of its own.
int32_t one_row_highlight_style(db_handle menu)
{
    // The part depends on the decoration, so a decorated and an undecorated menu may get different
    // answers from the same style. The result is only used among the values the one-row list is
    // created with; where the style has no Selected colour, the list gets the fixed style 2.
    const int32_t part = flag(menu, ATTR_DECORATED) ? PART_OPTION_MENU : PART_COMBO_BOX;
    const int32_t colour = _ui_style_get_background_color(int_of(menu, ATTR_STYLE_ID), part, STATE_SELECTED);
    return colour != NO_COLOR ? int_of(menu, ATTR_HIGHLIGHT_STYLE) : 2;
}

// Makes whichever of the three sub-components is missing, so a repeated call does not make a
// second one. It stops at the first failure and leaves those already made in place; option_setup
// reports the failure and returns -1.
bool make_sub_components(db_handle menu)
{
    class_state& s = state();
    if (input_of(menu) == DB_HANDLE_ERROR) {
        const uint16_t keyclass = keyclass_for(menu, s.input_keyclass, TEXT_AREA_CLASS, s_input_shared,
                                               count_of(s_input_shared));
        // The list holds attribute and value in turn and ends with a single 0 in the place of an
        // attribute. Here it keeps the input to one row without decoration, scroll bars, Return,
        // Tab or wheel, so the field behaves as a line of the menu and not as a text area.
        const ui_attr_slot list[] = {ATTR_DECORATED, 0, ATTR_ROWS_ID, 1, ATTR_MIN_ROWS, 1,
                                     ATTR_SCROLL_BARS_WHEN_NEEDED, 0, ATTR_SCROLL_BAR_POSITION, 5,
                                     ATTR_AUTO_HIGHLIGHT, 1, ATTR_ACTIVATE_ON_RETURN, 1, ATTR_ALLOW_RETURN, 0,
                                     ATTR_ALLOW_TAB, 0, ATTR_ALLOW_MOUSE_WHEEL, 0, 0};
        if (keyclass == KRN_NO_KEYCLASS ||
            _ui_krn_create_sub_component(menu, INPUT_NAME, TEXT_AREA_CLASS, keyclass, SUB_INPUT, list) ==
                DB_HANDLE_ERROR)
            return false;
    }
    if (list_of(menu) == DB_HANDLE_ERROR) {
        const uint16_t keyclass =
            keyclass_for(menu, s.list_keyclass, LIST_CLASS, s_list_shared, count_of(s_list_shared));
        // Decoration and wheel are off here because the OptionMenu has its own frame and its own
        // mousewheel method. The highlight style is worked out per menu, since it depends on that
        // menu's style and decoration.
        const ui_attr_slot list[] = {ATTR_BACKGROUND, NO_COLOR, ATTR_DECORATED, 0, ATTR_VISIBLE_ROWS, 1,
                                     ATTR_MIN_ROWS, 1, ATTR_SCROLL_BARS_WHEN_NEEDED, 0,
                                     ATTR_SCROLL_BAR_POSITION, 5, ATTR_SELECTION_POLICY, 1,
                                     ATTR_ALLOW_MOUSE_WHEEL, 0, ATTR_KEY_PROCESS_ORDER, 1,
                                     ATTR_HIGHLIGHT_STYLE, one_row_highlight_style(menu), 0};
        if (keyclass == KRN_NO_KEYCLASS ||
            _ui_krn_create_sub_component(menu, LIST_NAME, LIST_CLASS, keyclass, SUB_LIST, list) == DB_HANDLE_ERROR)
            return false;
    }
    // This is the same class as the one-row list but with a keyclass of its own, because the popup
    // leaves 41 attributes to the OptionMenu and the one-row list only 27.
    if (popup_list_of(menu) == DB_HANDLE_ERROR) {
        const uint16_t keyclass =
            keyclass_for(menu, s.popup_keyclass, LIST_CLASS, s_popup_shared, count_of(s_popup_shared));
        // Columns 1: the popup gives the list the width of its items, which
        // a wider own preference would override.
        const ui_attr_slot list[] = {ATTR_DECORATED, 0, ATTR_COLUMNS, 1, ATTR_MIN_COLUMNS, 0, ATTR_MIN_ROWS, 0,
                                     ATTR_VISIBLE_ROWS, int_of(menu, ATTR_VISIBLE_ROWS),
                                     ATTR_SCROLL_BARS_WHEN_NEEDED, 1, ATTR_SCROLL_BAR_POSITION, 6,
                                     ATTR_SELECTION_POLICY, 2, ATTR_KEYBOARD_AUTO_SCROLL, 1,
                                     ATTR_ALLOW_MOUSE_WHEEL, 1, 0};
        if (keyclass == KRN_NO_KEYCLASS ||
            _ui_krn_create_sub_component(menu, POPUP_LIST_NAME, LIST_CLASS, keyclass, SUB_POPUP_LIST, list) ==
                DB_HANDLE_ERROR)
            return false;
    }
    // The routing comes after the three blocks, so it is reached only when the input and both
    // lists exist.
    route_sub_component_actions(menu);
    return true;
}

// ---- Set-up -----------------------------------------------------------------------------------

int option_setup(db_handle, db_handle menu, const char*)
{
    if (!make_sub_components(menu)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create the sub-components of OptionMenu: %s", "option_setup",
                    path(menu));
        return -1;
    }
    // The order matters: the items are rebuilt first, then the selection is brought in line with
    // them, then the selectable names are turned into item indexes. The results of the calls after
    // the rebuild are dropped, so a missing sub-component is the only thing that makes set-up
    // fail.
    option_rebuild_items(menu);
    (void)option_sync_selection(menu, false);
    (void)_ui_selectable_items_from_names(menu, -1, nullptr);
    (void)_ui_krn_set_trail_output(menu, UI_ACTION_KEY, 0);
    return 0;
}

// The order of sides has to stay that of decoration_widths: left, top, right, bottom. Swapping two
// entries in one place alone would store, say, the top width as the left one.
void store_decoration(db_handle menu)
{
    int32_t widths[4];
    decoration_widths(menu, widths);
    const int32_t sides[] = {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR};
    for (int32_t i = 0; i < 4; ++i)
        (void)_ui_attr_modify_int(menu, sides[i], widths[i]);
}

// Prepares what the platform object may need, then creates the menu's own object and those of the
// sub-components. The first -1 ends the creation and is passed up, with the objects made until
// then left in place.
int option_create_instance(db_handle, db_handle menu, const char*)
{
    if (const char16_t* help = wide_text_or_null(menu, ATTR_HELP_TEXT); help != nullptr && help[0] != 0) {
        // help points at a text held for the menu, and the next line writes to that same menu. The
        // copy keeps the text valid whatever the write does to the stored values.
        const std::u16string copy = help;
        (void)_ui_attr_modify(menu, ATTR_DEFAULT_HELP_TEXT, copy.c_str(), 1);
    }
    // The image is loaded here under its name, and option_destroy gives its platform data back
    // under the same test for a name that is neither null nor empty. The two have to stay in step.
    if (const char* bitmap = text_or_null(menu, ATTR_BITMAP); bitmap != nullptr && bitmap[0] != 0)
        (void)_ui_image_load(bitmap, _ui_krn_get_res_search_id(menu));
    // The widths are stored before option_platform_create runs, so the decoration attributes no
    // longer hold their default 0 when the platform object is made.
    store_decoration(menu);
    // The sub-components' platform objects go into the frame: the popup
    // list's leave it again at once and come back in the popup window each
    // time the list opens.
    if (option_platform_create(menu) == -1)
        return -1;
    for (const db_handle sub : {input_of(menu), list_of(menu), popup_list_of(menu)})
        if (sub != DB_HANDLE_ERROR && _ui_krn_create_instance(sub) == -1)
            return -1;
    if (const db_handle popup = popup_list_of(menu); popup != DB_HANDLE_ERROR)
        (void)_ui_krn_unrealize(popup);
    return 0;
}

// ---- Resource check ---------------------------------------------------------------------------

// An item array with elements, but not one per name, is reported and
// emptied.
void check_item_array(db_handle menu, int32_t attribute, int32_t names)
{
    // A count of 0 or less means that the array is not set, which is allowed. With 3 names, an
    // array of 3 passes, an unset one passes, and an array of 2 is reported and emptied, since its
    // entries could no longer be matched to names by index.
    const int32_t count = _ui_attr_count(menu, attribute);
    if (count <= 0 || count == names)
        return;
    uimsg_error(UIMSG_USER, "Number of: %s, does not match number of: %s, for OptionMenu resource: %s",
                name_of(menu, attribute), name_of(menu, ATTR_NAMES), path(menu));
    (void)_ui_attr_modify(menu, attribute, nullptr, 0);
}

void check_image_size(db_handle menu, int32_t attribute)
{
    // The cast to unsigned folds two tests into one: -5 becomes 4294967291 and fails like 65536,
    // while 0 to 65535 pass. IMAGE_SIZE_AUTOMATIC is compared first and so passes whatever its
    // number is.
    const int32_t size = int_of(menu, attribute);
    if (size == IMAGE_SIZE_AUTOMATIC || static_cast<uint32_t>(size) <= 65535u)
        return;
    uimsg_error(UIMSG_USER, "Cannot set %s to %d: %s", name_of(menu, attribute), size, path(menu));
    (void)_ui_attr_modify_int(menu, attribute, IMAGE_SIZE_AUTOMATIC);
}

// 0 when the names are all items (and not more than there are), else -1
// after the report at the audience.
int check_selectable_names(db_handle menu, int32_t count, const char* const* names, int32_t audience)
{
    const name_list items = names_of(menu, ATTR_NAMES);
    // The count is compared before the look-up, so a list longer than NAMES fails even if all its
    // entries are items. A name given twice is not refused as such: with 3 items, a list holding
    // the same item twice passes.
    if (count > items.count) {
        uimsg_error(audience, "OptionMenu has %d items, but trying to set %d selectables", items.count, count);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (index_in(items, names[i]) < 0) {
            // A null name that was not found is printed as an empty text, because a null must not
            // reach %s.
            uimsg_error(audience, "Did not find item <%s> in OptionMenu %s", names[i] != nullptr ? names[i] : "",
                        path(menu));
            return -1;
        }
    }
    return 0;
}

// Tells whether the resource itself carries a value for the attribute, as opposed to one the menu
// has from its defaults. Without a resource the answer is false.
bool resource_defines(db_handle resource, int32_t attribute)
{
    db_scalar value{};
    return resource != DB_HANDLE_ERROR && db_read_own_values(resource, &attribute, 1, &value) != 0;
}

// Repairs instead of refusing: a bad setting is reported and replaced by one the component can
// work with, and the result is 0 in every case. Changes made later by the application go through
// option_validate, which refuses them instead.
int option_init_resource(db_handle menu, db_handle resource)
{
    const char* format = text_or_null(menu, ATTR_DOUBLE_FORMAT);
    // The format is tried out on 0.0, and an empty result counts as invalid. This comes first
    // because the TYPE_DOUBLE case below formats the initial value with the stored format, which
    // is valid or the default by then.
    if (typed_value::format_double(0.0, format, int_of(menu, ATTR_DIGITS), false).empty()) {
        uimsg_error(UIMSG_USER, "Invalid %s %s for component: %s", name_of(menu, ATTR_DOUBLE_FORMAT),
                    format != nullptr ? format : "", path(menu));
        (void)_ui_attr_modify_str(menu, ATTR_DOUBLE_FORMAT, DEFAULT_DOUBLE_FORMAT);
    }
    switch (input_type(menu)) {
    case TYPE_WIDE_STRING: {
        const int32_t names = _ui_attr_count(menu, ATTR_NAMES);
        const int32_t labels = _ui_attr_count(menu, ATTR_LABELS);
        // Both counts are raised to at least 0 first, so a negative count and an empty array
        // compare as equal. After a mismatch the labels are dropped as a whole; the step further
        // down gives every name an empty label.
        if (std::max(names, 0) != std::max(labels, 0)) {
            uimsg_error(UIMSG_USER, "Number of: %s, does not match number of: %s, for OptionMenu resource: %s",
                        name_of(menu, ATTR_LABELS), name_of(menu, ATTR_NAMES), path(menu));
            (void)_ui_attr_modify(menu, ATTR_LABELS, nullptr, 0);
        }
        for (int32_t attribute : std::initializer_list<int32_t>{ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT, ATTR_ITEM_FOREGROUNDS, ATTR_ITEM_BACKGROUNDS})
            check_item_array(menu, attribute, std::max(names, 0));
        break;
    }
    // The value is clamped before it is formatted, so VALUE shows the number that INTEGER holds.
    // With a range of 1 to 10 and a resource value of 12, INTEGER becomes 10 and the text is made
    // from 10.
    case TYPE_INTEGER: {
        (void)_ui_attr_modify_int(menu, ATTR_INTEGER, _ui_clamp_int_to_range(menu, int_of(menu, ATTR_INTEGER)));
        // VALUE is replaced only when the resource gives INTEGER. Otherwise the default 0 would be
        // formatted over a VALUE that the resource may have set directly.
        if (resource_defines(resource, ATTR_INTEGER)) {
            const std::u16string text =
                typed_value::widened(option_format_integer(menu, int_of(menu, ATTR_INTEGER)));
            (void)_ui_attr_modify(menu, ATTR_VALUE, text.c_str(), 1);
        }
        const int32_t* values = nullptr;
        const int32_t count = ints_of(menu, ATTR_INTEGERS, &values);
        if (count > 0) {
            // The string of integers serves as a plain buffer. values points at the stored array,
            // so the elements are clamped in a copy, which then replaces the array with the same
            // count.
            std::basic_string<int32_t> clamped(values, static_cast<size_t>(count));
            for (int32_t& value : clamped)
                value = _ui_clamp_int_to_range(menu, value);
            (void)_ui_attr_modify(menu, ATTR_INTEGERS, clamped.data(), count);
        }
        break;
    }
    case TYPE_DOUBLE: {
        (void)_ui_attr_modify_double(menu, ATTR_DOUBLE,
                                     _ui_clamp_double_to_range(menu, double_of(menu, ATTR_DOUBLE)));
        // The rule is that of the integer case: the text is derived only from a DOUBLE the
        // resource gives. The format is read again here, since the check at the top may have
        // replaced it.
        if (resource_defines(resource, ATTR_DOUBLE)) {
            const std::u16string text = typed_value::widened(
                option_format_double(menu, double_of(menu, ATTR_DOUBLE), text_or_null(menu, ATTR_DOUBLE_FORMAT)));
            (void)_ui_attr_modify(menu, ATTR_VALUE, text.c_str(), 1);
        }
        const void* raw = nullptr;
        const int32_t count = array_of(menu, ATTR_DOUBLES, &raw);
        if (count > 0) {
            // As with the integers, the clamping is done on a copy because raw points at the
            // stored array.
            std::basic_string<double> clamped(static_cast<const double*>(raw), static_cast<size_t>(count));
            for (double& value : clamped)
                value = _ui_clamp_double_to_range(menu, value);
            (void)_ui_attr_modify(menu, ATTR_DOUBLES, clamped.data(), count);
        }
        break;
    }
    default:
        break;
    }
    // The remaining checks stand outside the switch because they hold for all input types.
    check_image_size(menu, ATTR_IMAGE_WIDTH);
    check_image_size(menu, ATTR_IMAGE_HEIGHT);
    // Attached at both top and bottom, a component takes its height from its surroundings. A
    // decorated menu gives up both attachments and not just one, and this is reported as
    // information, not as an error.
    if (flag(menu, ATTR_DECORATED) && flag(menu, ATTR_ATTACH_TOP) && flag(menu, ATTR_ATTACH_BOTTOM)) {
        uimsg_info(UIMSG_USER, "Resetting vertical attachments for OptionMenu %s", path(menu));
        (void)_ui_attr_modify_int(menu, ATTR_ATTACH_TOP, 0);
        (void)_ui_attr_modify_int(menu, ATTR_ATTACH_BOTTOM, 0);
    }
    // Every name gets a label: the missing ones (the whole array emptied
    // above, or null texts) become empty.
    const int32_t names = std::max(_ui_attr_count(menu, ATTR_NAMES), 0);
    // The labels are read anew because the check above may have emptied them.
    const char16_t* const* labels = nullptr;
    const int32_t label_count = texts_of(menu, ATTR_LABELS, &labels);
    if (names > 0 && (label_count != names || std::find(labels, labels + label_count, nullptr) != labels + label_count)) {
        // The label texts are copied, since labels points into the array about to be replaced. For
        // 3 names with the labels A, null and C this gives A, an empty text and C. If the counts
        // differ, labels is not indexed at all and all three become empty.
        std::vector<std::u16string> kept;
        for (int32_t i = 0; i < names; ++i)
            kept.emplace_back(label_count == names && labels[i] != nullptr ? labels[i] : u"");
        // The pointers are collected in a second loop, once kept has its final size. Taken while
        // kept still grows, they could dangle: a reallocation moves the strings, and a short text
        // is stored inside the string object itself.
        std::vector<const char16_t*> filled;
        for (const std::u16string& label : kept)
            filled.push_back(label.c_str());
        (void)_ui_attr_modify(menu, ATTR_LABELS, filled.data(), names);
    }
    // Names and item indexes describe the same set, so both are emptied when one name is unknown.
    // option_setup derives the indexes from the names again.
    const name_list selectable = names_of(menu, ATTR_SELECTABLE_NAMES);
    if (selectable.count > 0 &&
        check_selectable_names(menu, selectable.count, selectable.items, UIMSG_APPLICATION) != 0) {
        (void)_ui_attr_modify(menu, ATTR_SELECTABLE_NAMES, nullptr, 0);
        (void)_ui_attr_modify(menu, ATTR_SELECTABLE_ITEMS, nullptr, 0);
    }
    return 0;
}

// ---- Validation ---------------------------------------------------------------------------------

// The family an attribute of the typed value belongs to; -1 for the others.
int32_t type_of_attribute(int32_t attribute)
{
    switch (attribute) {
    case ATTR_INTEGER:
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
    case ATTR_INTEGERS:
        return TYPE_INTEGER;
    case ATTR_STRING:
    case ATTR_STRINGS:
        return TYPE_STRING;
    case ATTR_DOUBLE:
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE:
    case ATTR_DOUBLES:
        return TYPE_DOUBLE;
    default:
        return -1;
    }
}

// Returns -1 after the report, so a check can return the call itself as its refusal. refuse_double
// does the same for doubles.
int refuse_integer(db_handle menu, int32_t attribute, int32_t value)
{
    uimsg_error(UIMSG_APPLICATION, "Invalid integer value %d for attribute: %s, component: %s", value,
                name_of(menu, attribute), path(menu));
    return -1;
}

int refuse_double(db_handle menu, int32_t attribute, double value)
{
    uimsg_error(UIMSG_APPLICATION, "Invalid double value %g for attribute: %s, component: %s", value,
                name_of(menu, attribute), path(menu));
    return -1;
}

// A bound equal to the other end is refused; ranges in either order work.
template <typename T>
int check_bound(db_handle menu, bool minimum, T wanted, T other)
{
    // Only equality counts: with a maximum of 10, a new minimum of 10 is refused, while 20 passes
    // and gives a reversed range. An application can therefore move both ends one after the other
    // without the first step failing for crossing the second.
    if (wanted != other)
        return 0;
    uimsg_error(UIMSG_APPLICATION,
                minimum ? "Cannot set the minimum value to be the same as the maximum value: %s"
                        : "Cannot set the maximum value to be the same as the minimum value: %s",
                path(menu));
    return -1;
}

int check_selectable_items(db_handle menu, const int32_t* items, int32_t count)
{
    // Items are indexes from 0, so with 3 names the values 0 to 2 pass, and -1 and 3 are refused.
    // With a count of 0 nothing is read from items, so it may be null.
    const int32_t names = name_count(menu);
    if (count > names) {
        uimsg_error(UIMSG_APPLICATION, "OptionMenu has %d items, but trying to set %d selectables", names, count);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] < 0 || items[i] >= names) {
            uimsg_error(UIMSG_APPLICATION, "Did not find item %d in OptionMenu %s", items[i], path(menu));
            return -1;
        }
    }
    return 0;
}

// Expects that the caller has already matched the attribute's family to the input type, as
// option_validate does. It checks the value alone; ATTR_STRING has no case and so passes.
int validate_typed(db_handle menu, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_INTEGER: {
        const int32_t wanted = integer_of(value);
        // Clamping doubles as the range test: a value that it changes lies outside. For a range of
        // 1 to 10, 12 clamps to 10 and is refused, while 7 stays 7 and passes. The clamped number
        // is not stored here.
        return _ui_clamp_int_to_range(menu, wanted) != wanted ? refuse_integer(menu, attribute, wanted) : 0;
    }
    case ATTR_INTEGERS: {
        const auto* values = static_cast<const int32_t*>(value);
        // The loop goes on after a bad element, so one call reports all of them, and result keeps
        // the -1 whatever follows. A null array passes without being read.
        int result = 0;
        for (int32_t i = 0; values != nullptr && i < count; ++i)
            if (_ui_clamp_int_to_range(menu, values[i]) != values[i])
                result = refuse_integer(menu, attribute, values[i]);
        return result;
    }
    case ATTR_DOUBLE: {
        const double wanted = typed_value::double_of_data(value);
        return _ui_clamp_double_to_range(menu, wanted) != wanted ? refuse_double(menu, attribute, wanted) : 0;
    }
    case ATTR_DOUBLES: {
        const auto* values = static_cast<const double*>(value);
        int result = 0;
        for (int32_t i = 0; values != nullptr && i < count; ++i)
            if (_ui_clamp_double_to_range(menu, values[i]) != values[i])
                result = refuse_double(menu, attribute, values[i]);
        return result;
    }
    case ATTR_STRINGS: {
        const auto* values = static_cast<const char* const*>(value);
        int result = 0;
        for (int32_t i = 0; i < count; ++i) {
            // Unlike the number arrays, a null array with a count above 0 is refused here, with
            // one report for each element that was announced. A count of 0 passes.
            if (values == nullptr || values[i] == nullptr) {
                uimsg_error(UIMSG_APPLICATION, "Invalid NULL string value for attribute: %s, component: %s",
                            name_of(menu, attribute), path(menu));
                result = -1;
            }
        }
        return result;
    }
    case ATTR_MIN_INTEGER:
        // The wanted bound is compared with the stored opposite one, since only one attribute
        // changes per call.
        return check_bound(menu, true, integer_of(value), int_of(menu, ATTR_MAX_INTEGER));
    case ATTR_MAX_INTEGER:
        return check_bound(menu, false, integer_of(value), int_of(menu, ATTR_MIN_INTEGER));
    case ATTR_MIN_DOUBLE:
        return check_bound(menu, true, typed_value::double_of_data(value), double_of(menu, ATTR_MAX_DOUBLE));
    case ATTR_MAX_DOUBLE:
        return check_bound(menu, false, typed_value::double_of_data(value), double_of(menu, ATTR_MIN_DOUBLE));
    default:
        return 0;
    }
}

// Typed text still in the field is committed under the settings in force
// before a range or format changes.
bool commits_pending_after(int32_t attribute)
{
    switch (attribute) {
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE:
    case ATTR_DIGITS:
    case ATTR_DOUBLE_FORMAT:
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns 0 to let a change through and -1 to refuse it. Most cases return directly; only a new
// double format and the typed attributes that passed their checks leave the switch and reach the
// commit of pending text at the end.
int option_validate(db_handle menu, int32_t attribute, const void* value, int32_t count)
{
    const db_handle popup = popup_list_of(menu);
    switch (attribute) {
    case ATTR_VALUE: {
        const db_handle input = input_of(menu);
        // The input holds the text, so it judges it, by the rules of its own class. Before the
        // input exists, any text is accepted.
        return input != DB_HANDLE_ERROR ? _ui_krn_validate(input, attribute, value, count) : 0;
    }
    case ATTR_ITEM_HELP_TEXT:
    case ATTR_NAMES:
    case ATTR_LABELS:
    case ATTR_ITEM_IMAGE:
    case ATTR_ITEM_FOREGROUNDS:
    case ATTR_ITEM_BACKGROUNDS:
    case ATTR_ITEM_USER_DATA:
        // The popup list decides on the item arrays, so they are bound by the rules of the list
        // class. Without a popup list they are accepted.
        return popup != DB_HANDLE_ERROR ? _ui_krn_validate(popup, attribute, value, count) : 0;
    case ATTR_SELECTED_NAMES:
        // Emptying the selection needs no look-up, so the popup list is not asked, and a
        // mixed-value state stays as it is.
        if (count == 0)
            return 0;
        if (popup != DB_HANDLE_ERROR && _ui_krn_validate(popup, attribute, value, count) != 0)
            return -1;
        // Accepting a selection also ends the mixed-value state, in which option_inquire would
        // refuse to read SELECTED_NAMES. This is a write made during validation, so it has to stay
        // behind the popup list's check: a refused name must not clear the state.
        if (flag(menu, ATTR_MIXED_VALUE))
            (void)_ui_attr_modify_int(menu, ATTR_MIXED_VALUE, 0);
        return 0;
    case ATTR_SELECTABLE_NAMES:
        return check_selectable_names(menu, count, static_cast<const char* const*>(value), UIMSG_APPLICATION);
    case ATTR_SELECTABLE_ITEMS:
        return check_selectable_items(menu, static_cast<const int32_t*>(value), count);
    // An application's write to SHOWN is refused without a message, whatever the value.
    case ATTR_SHOWN:
        return -1;
    case ATTR_IMAGE_WIDTH:
    case ATTR_IMAGE_HEIGHT: {
        const int32_t wanted = integer_of(value);
        // The limits are those of check_image_size: 65535 passes and 65536 does not. Here the
        // change is refused and the old size stays, while at set-up the size falls back to
        // automatic.
        if (wanted == IMAGE_SIZE_AUTOMATIC || static_cast<uint32_t>(wanted) < 65536u)
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s to %d: %s", name_of(menu, attribute), wanted, path(menu));
        return -1;
    }
    case ATTR_DOUBLE_FORMAT: {
        const auto* format = static_cast<const char*>(value);
        // The new format is tried on 0.0 together with the DIGITS in force, and an empty result
        // refuses it. The stored format is not touched here.
        if (typed_value::format_double(0.0, format, int_of(menu, ATTR_DIGITS), false).empty()) {
            uimsg_error(UIMSG_APPLICATION, "Invalid value '%s' given for attribute: %s, component: %s",
                        format != nullptr ? format : "", name_of(menu, attribute), path(menu));
            return -1;
        }
        break;
    }
    default: {
        // An attribute without a family is accepted at once. One with a family has to match the
        // input type, so MIN_DOUBLE is refused on an integer menu before its value is looked at.
        const int32_t family = type_of_attribute(attribute);
        if (family < 0)
            return 0;
        if (family != input_type(menu)) {
            uimsg_error(UIMSG_APPLICATION,
                        "Attribute: %s cannot be modified for the current input type for component: %s",
                        name_of(menu, attribute), path(menu));
            return -1;
        }
        if (validate_typed(menu, attribute, value, count) != 0)
            return -1;
        break;
    }
    }
    // This is reached only after the change was accepted, so a refused one does not commit what
    // the user is typing. The new value is not stored yet, which is why the text is still read
    // under the old settings.
    if (commits_pending_after(attribute))
        commit_pending(menu);
    return 0;
}

namespace {

// ---- Modify and inquire ---------------------------------------------------------------------

int option_pre_modify(db_handle menu, int32_t attribute, const void* value, int32_t)
{
    // The list is closed while the menu is still sensitive, as this step runs before the new value
    // is stored. Without it an open list would be left standing for a menu that no longer takes
    // input.
    if (attribute == ATTR_SENSITIVE && integer_of(value) == 0 && is_realized(menu))
        (void)option_show_popup(menu, 0, false);
    if (attribute == ATTR_MATCH_LENGTH) {
        // The old length is read from the input, not from the menu. Without an input it counts as
        // 0.
        const db_handle input = input_of(menu);
        const int32_t old = input != DB_HANDLE_ERROR ? int_of(input, ATTR_MATCH_LENGTH) : 0;
        const int32_t now = integer_of(value);
        // Only the switch between zero and non-zero matters: going from 0 to 3 or from 3 to 0
        // refreshes the completion, going from 3 to 5 does not.
        if ((old == 0) != (now == 0)) {
            // The completion list follows the new length.
            (void)_ui_attr_modify_int(menu, ATTR_MATCH_LENGTH, now);
            refresh_completion(menu);
        }
    }
    return 0;
}

int option_same_value(db_handle, int32_t attribute, const void*, int32_t)
{
    switch (attribute) {
    case ATTR_VALUE:
    case ATTR_INTEGER:
    case ATTR_STRING:
    case ATTR_DOUBLE:
        return 1;
    default:
        return 0;
    }
}

int option_inquire(db_handle menu, int32_t attribute, void* out, int32_t* count)
{
    switch (attribute) {
    case ATTR_SELECTED_NAMES:
        // In the mixed-value state there is no single selection to report, so the inquiry fails
        // with a message instead of giving a misleading name.
        if (flag(menu, ATTR_MIXED_VALUE)) {
            uimsg_error(UIMSG_UI_INTERNAL,
                        "%s - Cannot inquire attribute %s, of component: %s when it is in mixed-value state",
                        "option_inquire", name_of(menu, attribute), path(menu));
            return -1;
        }
        break;
    case ATTR_INTEGER:
    case ATTR_STRING:
    case ATTR_DOUBLE:
        // Reading a typed value can change the menu: text still in the field is committed first,
        // so the caller gets what the user sees. An attribute of another type than the menu's does
        // not trigger this.
        if (type_allows(menu, attribute))
            commit_pending(menu);
        break;
    case ATTR_IMAGE_WIDTH:
    case ATTR_IMAGE_HEIGHT: {
        if (out == nullptr)
            return -1;
        int32_t size = int_of(menu, attribute);
        // The stored size can carry the IMAGE_SIZE_COMPUTED bit, which is for internal use and is
        // removed from the answer only. A negative size goes out untouched, because clearing a bit
        // in it could turn it into another number.
        if (size >= 0)
            size &= ~IMAGE_SIZE_COMPUTED;
        *static_cast<int32_t*>(out) = size;
        return 0;
    }
    default:
        break;
    }
    if (_ui_genclass_inquire(menu, attribute, out, count) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "option_inquire",
                    name_of(menu, attribute), path(menu));
        return -1;
    }
    return 0;
}

// The step option_modify passes to the generic class for the platform part. It leaves out
// option_post_modify, which is passed there separately and would otherwise be called from two
// places.
int platform_notify(db_handle menu, int32_t attribute)
{
    return option_platform_modify(menu, attribute);
}

// Does the platform part and the post-modify step in one call, for attributes that changed without
// going through option_modify. Only the result of the post-modify step is returned.
int option_modify_notify(db_handle menu, int32_t attribute)
{
    (void)option_platform_modify(menu, attribute);
    return option_post_modify(menu, attribute);
}

// ---- Callbacks, focus, life ---------------------------------------------------------------------

int option_pre_callback(db_handle menu, int32_t action)
{
    // The focus goes back before the ACTIVATE callback runs, not after it, so a focus the
    // application sets in its callback is not taken away again.
    if (action == UI_ACTION_ACTIVATE)
        (void)_ui_krn_revert_focus(menu);
    return 0;
}

int option_post_callback(db_handle menu, int32_t action, int32_t value)
{
    // A SELECT with the value 0 changes nothing here. Otherwise FOCUS_ITEM is reset, since
    // option_undo_callback reads it as the previous choice and an old index must not serve a later
    // undo. An editable menu keeps the focus, so that typing can go on.
    if (action != UI_ACTION_SELECT || value == 0)
        return 0;
    (void)_ui_attr_modify_int(menu, ATTR_FOCUS_ITEM, -1);
    if (!flag(menu, ATTR_EDITABLE))
        (void)_ui_krn_revert_focus(menu);
    return 0;
}

int option_undo_callback(db_handle menu, int32_t action)
{
    if (action != UI_ACTION_SELECT)
        return 0;
    // The previous index is read before it is reset. It is also checked against the present names,
    // which may have changed in the meantime: with 3 names left, an index of 4 leaves the
    // selection as it is.
    const int32_t previous = int_of(menu, ATTR_FOCUS_ITEM);
    (void)_ui_attr_modify_int(menu, ATTR_FOCUS_ITEM, -1);
    const name_list names = names_of(menu, ATTR_NAMES);
    if (previous >= 0 && previous < names.count)
        (void)modify_names(menu, ATTR_SELECTED_NAMES, names.items[previous]);
    return 0;
}

int option_unmanage(db_handle menu)
{
    // The open list sits in a popup window of its own, so it has to be closed explicitly when the
    // menu is no longer managed.
    if (is_realized(menu))
        (void)option_show_popup(menu, 0, false);
    return 0;
}

int option_destroy(db_handle menu)
{
    // An open list is closed even without windows, so that the active
    // menus keep no handle of a destroyed OptionMenu.
    if (is_realized(menu) || flag(menu, ATTR_SHOWN))
        (void)option_show_popup(menu, 0, false);
    (void)option_platform_destroy(menu);
    // The bitmap's name is an attribute of the menu, so the image is released while that can still
    // be read. The generic destroy has to stay last for the same reason.
    if (const char* bitmap = text_or_null(menu, ATTR_BITMAP); bitmap != nullptr && bitmap[0] != 0)
        (void)_ui_image_destroy_sysdep_by_name(bitmap);
    return _ui_genclass_destroy(menu);
}

int option_set_focus(db_handle menu)
{
    // A menu that is not editable and has its list open leaves the focus where it is and reports
    // success. In the other cases the field part takes it.
    if (!flag(menu, ATTR_EDITABLE) && flag(menu, ATTR_SHOWN))
        return 0;
    return option_set_focus_to_field(menu);
}
int option_mnemonic(db_handle menu, int32_t)
{
    // The focus is moved before the list is opened. A menu that cannot take the focus skips that
    // step but can still open, provided MENU_OPEN is set and it has its window. The answer is 1
    // either way.
    if (_ui_krn_is_focusable(menu) == 1)
        (void)_ui_krn_set_focus(menu);
    if (flag(menu, ATTR_MENU_OPEN) && is_realized(menu))
        (void)option_show_popup(menu, 1, false);
    return 1;
}

} // namespace

int option_set_focus_to_field(db_handle menu)
{
    // The part that shows the value takes the focus: the input if the menu is editable, else the
    // one-row list. The part's own set_focus method is called directly; if the part or the method
    // is missing, the result is 0 and the focus does not move.
    const db_handle target = flag(menu, ATTR_EDITABLE) ? input_of(menu) : list_of(menu);
    if (target == DB_HANDLE_ERROR)
        return 0;
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(target);
    return methods != nullptr && methods->set_focus != nullptr ? methods->set_focus(target) : 0;
}

// The generic class does the modification and gets the OptionMenu's steps as arguments:
// validation, pre-modify, post-modify and the platform part. Their positions matter, as the
// compiler may not notice two steps of the same signature being swapped.
int option_modify(db_handle menu, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(menu, attribute, value, count, option_validate, option_pre_modify, option_post_modify,
                               platform_notify);
}

int superclass_operation(db_handle menu, int32_t operation, void* arguments)
{
    // An operation the superclass has no function for is an error, -1. The two trail functions
    // below return 0 in that case, as having nothing to add to the trail is no failure.
    KrnOperationFn* parent = state().superclass.do_operation;
    return parent != nullptr ? parent(menu, operation, arguments) : -1;
}

int superclass_write_trail_data(db_handle menu, int32_t action)
{
    KrnActionFn* parent = state().superclass.write_trail_data;
    return parent != nullptr ? parent(menu, action) : 0;
}

int superclass_read_trail_data(db_handle menu, int32_t action, const char16_t* data)
{
    KrnReadTrailFn* parent = state().superclass.read_trail_data;
    return parent != nullptr ? parent(menu, action, data) : 0;
}

double double_of(db_handle menu, int32_t attribute)
{
    return typed_value::attribute_double(menu, attribute);
}

// The sub-component is looked up on each call and not cached, so the answer is right before set-up
// too. It is then DB_HANDLE_ERROR, which callers have to test for; the same holds for list_of and
// popup_list_of.
db_handle input_of(db_handle menu)
{
    return _ui_krn_get_sub_component(menu, SUB_INPUT);
}

db_handle list_of(db_handle menu)
{
    return _ui_krn_get_sub_component(menu, SUB_LIST);
}

db_handle popup_list_of(db_handle menu)
{
    return _ui_krn_get_sub_component(menu, SUB_POPUP_LIST);
}

// Attributes outside the typed families are allowed for all input types, so a true result does not
// mean that the attribute is a typed one.
bool type_allows(db_handle menu, int32_t attribute)
{
    const int32_t family = type_of_attribute(attribute);
    return family < 0 || family == input_type(menu);
}

int32_t name_count(db_handle menu)
{
    // Raised to at least 0, so callers can use it as a loop or index limit without testing for a
    // failed count.
    return std::max(_ui_attr_count(menu, ATTR_NAMES), 0);
}

// Gives the popup list's choice as an index into the menu's NAMES. The match is by name, so it
// does not rely on the popup list keeping the same positions. The result is -1 when nothing or
// more than one name is selected, or when there is no popup list.
int32_t popup_choice(db_handle menu)
{
    const db_handle popup = popup_list_of(menu);
    if (popup == DB_HANDLE_ERROR)
        return -1;
    const name_list selected = names_of(popup, ATTR_SELECTED_NAMES);
    return selected.count == 1 ? index_in(names_of(menu, ATTR_NAMES), selected.items[0]) : -1;
}

// The counterpart of popup_choice for the menu's own SELECTED_NAMES. Both give indexes into the
// same array, so the two can be compared directly.
int32_t own_choice(db_handle menu)
{
    const name_list selected = names_of(menu, ATTR_SELECTED_NAMES);
    return selected.count == 1 ? index_in(names_of(menu, ATTR_NAMES), selected.items[0]) : -1;
}

// A null name empties the attribute: null goes out with a count of 0, not an array of one null
// entry.
int modify_names(db_handle component, int32_t attribute, const char* name)
{
    const char* names[] = {name};
    return _ui_krn_class_modify(component, attribute, name != nullptr ? names : nullptr, name != nullptr ? 1 : 0);
}

int modify_int(db_handle component, int32_t attribute, int32_t value)
{
    return _ui_krn_class_modify(component, attribute, db_int_data(value), 1);
}

// Fills in the OptionMenu's class. On entry methods holds the superclass's table, and a slot not
// assigned below keeps that function. If registering the record or the trail actions fails, -1 is
// returned before the shared state and the method tables are changed.
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_option_get_methods";
    int32_t operation_count = 0;
    const int32_t* operations = operation_list(&operation_count);
    int32_t item_attr_count = 0;
    const ui_krn_op_item_attrs* item_attrs = operation_item_attrs(&item_attr_count);
    comp::class_record record = {
        .private_attrs = s_private_attrs,
        .defaults = s_defaults,
        .application_attrs = s_appl_attrs,
        .dependencies = s_dependencies,
    };
    // The operation tables come from functions with a separate count, so they are added as pointer
    // and length, unlike the local arrays given to the record above.
    record.operations.entries = operations;
    record.operations.count = operation_count;
    record.item_attrs.entries = item_attrs;
    record.item_attrs.count = item_attr_count;
    if (comp::register_class_record(caller, class_key, record) != 0)
        return -1;
    register_trail_attributes(KRN_CLASS_OPTION_MENU);
    if (_ui_krn_set_trail_actions(class_key, s_trail_actions, count_of(s_trail_actions)) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    // The copy has to be taken before the assignments below. Otherwise the superclass_ functions
    // would find the OptionMenu's own methods in it, and a call meant for the superclass would
    // come back to the OptionMenu.
    state() = class_state{};
    state().superclass = *methods;
    class_methods->init_resource = option_init_resource;
    setup_methods->init_instance = option_setup;
    setup_methods->create_platform = option_create_instance;
    methods->same_value = option_same_value;
    methods->modify = option_modify;
    methods->inquire = option_inquire;
    methods->do_operation = option_do_operation;
    methods->pre_callback = option_pre_callback;
    methods->post_callback = option_post_callback;
    methods->undo_callback = option_undo_callback;
    methods->unmanage = option_unmanage;
    methods->destroy = option_destroy;
    methods->set_focus = option_set_focus;
    methods->mnemonic = option_mnemonic;
    methods->modify_notify = option_modify_notify;
    methods->validate = option_validate;
    methods->get_size = option_get_size;
    methods->mousewheel = option_mousewheel;
    methods->resize = option_resize;
    methods->get_child_nursery = option_get_child_nursery;
    methods->child_resized = option_child_resized;
    methods->unrealize = option_unrealize;
    methods->refresh_colors_flags = option_refresh_colors;
    methods->parent_draw_background = option_parent_draw_background;
    methods->draw_foreground = option_draw_foreground;
    methods->write_trail_data = option_write_trail_data;
    methods->read_trail_data = option_read_trail_data;
    return 0;
}

void decoration_widths(db_handle menu, int32_t widths[4])
{
    // The widths come in the order left, top, right, bottom. A decorated frame gets at least 1 on
    // each side, so style margins of 0, 3, 0, 3 give 1, 3, 1, 3. Without decoration, or when the
    // style gives no margins, all four are 0.
    ui_style_margins got{};
    if (flag(menu, ATTR_DECORATED) &&
        _ui_style_get_content_margins(int_of(menu, ATTR_STYLE_ID), frame_part(menu), &got) == 0) {
        widths[0] = std::max(got.left, 1);
        widths[1] = std::max(got.top, 1);
        widths[2] = std::max(got.right, 1);
        widths[3] = std::max(got.bottom, 1);
        return;
    }
    widths[0] = widths[1] = widths[2] = widths[3] = 0;
}

} // namespace option

int _ui_option_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return option::get_methods(class_key, class_methods, setup_methods, methods);
}
