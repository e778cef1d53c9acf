// This module implements the RadioGroup's class record and model: its
// registration, the adjustments at creation (item counts, menus, keyboard
// input, the images it draws), setup of the index lists and the default
// selection, the checks that keep every per-item array as long as Names and
// the selection on one visible, selectable item, the steps around each
// change, mnemonics and accelerators of items, refitting, trail data and
// destruction.
#include "ui/components/buttons/radio.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "coretools/services/ct_sorted.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/buttons/internal/radio_internal.h"
#include "ui/components/items/item_lists.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/style/style.h"
#include "ui/trails/trl_family.h"

namespace radio {

namespace {

// The foreground that radio_init_resource gives to every style but check outside menus, and trades
// for the menu text colour inside them.
constexpr int32_t BUTTON_TEXT = 36;
constexpr int32_t DISPLAY_MAC = 23;

// Attributes the class keeps for itself, with names that start with an underscore. _VisibleItems
// is the index form of VisibleNames and _ItemStyleIDs holds the ids loaded for _ItemStyleNames, so
// both must be rebuilt when their source changes. The list ends at UI_ATTR_LIST_END.
const ui_krn_private_attr s_radio_private_attrs[] = {
    {ATTR_ITEM_STYLE_IDS, "_ItemStyleIDs"}, {ATTR_VISIBLE_ITEMS, "_VisibleItems"},
    {ATTR_ITEM_WIDTH, "_ItemWidth"},        {ATTR_ITEM_HEIGHT, "_ItemHeight"},
    {ATTR_ITEM_STYLE_NAMES, "_ItemStyleNames"}, {UI_ATTR_LIST_END, nullptr},
};

// Several defaults are markers that later code tests. KeyboardInput 2 means undecided and becomes
// 0 or 1 in radio_create_instance; -1 in the menu selection and last entered ids means no item.
// Empty per-item arrays are valid, and empty visible or selectable lists put no limit on the
// items. The list ends at UI_ATTR_END.
const ui_attr_default s_radio_defaults[] = {
    {ATTR_ATTACH_LEFT, 1},  {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1},  {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1},
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0},
    {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1},
    {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_FONT_NAME, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_STYLE_STATES, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")},
    {ATTR_NAMES, 0}, {ATTR_LABELS, 0}, {ATTR_SELECTED_NAMES, 0}, {ATTR_SELECTABLE_NAMES, 0},
    {ATTR_SELECTABLE_ITEMS, 0}, {ATTR_VISIBLE_NAMES, 0}, {ATTR_MIXED_VALUE, 0}, {ATTR_FOCUS_ITEM, 0},
    {ATTR_BUTTON_STYLE, STYLE_CHECK}, {ATTR_UNSELECTED_IMAGE, text_default("")},
    {ATTR_SELECTED_IMAGE, text_default("")}, {ATTR_UNSELECTED_IMAGES, 0}, {ATTR_SELECTED_IMAGES, 0},
    {ATTR_ITEM_IMAGE, 0}, {ATTR_ITEM_IMAGE_FG, 0}, {ATTR_ITEM_IMAGE_BG, 0}, {ATTR_ITEM_HELP_TEXT, 0},
    {ATTR_ITEM_FOREGROUND, 0}, {ATTR_ITEM_BACKGROUND, 0}, {ATTR_ITEM_ACCELERATORS, 0},
    {ATTR_ITEM_MAC_ACCELERATORS, 0}, {ATTR_ITEM_USER_DATA, 0}, {ATTR_BOLD_SHADOW_NAMES, 0},
    {ATTR_ORIENTATION, 0}, {ATTR_ROWS, -1}, {ATTR_COLUMNS, -1}, {ATTR_KEYBOARD_INPUT, 2}, {ATTR_HIGHLIGHT, 0},
    {ATTR_MENU_SELECTION, -1}, {ATTR_LAST_ENTERED_ID, -1}, {ATTR_DRAG_ITEM_INDEX, -1}, {ATTR_DROP_ITEM_INDEX, -1},
    {ATTR_SELECT_REGARDLESS, 0}, {ATTR_RESIZEABLE, 0}, {ATTR_REDRAW, 1}, {ATTR_FOREGROUND, COLOR_WINDOW_TEXT},
    {ATTR_BACKGROUND, COLOR_NONE}, {ATTR_BUTTON_ALIGNMENT, 4}, {ATTR_ALIGNMENT, 0}, {ATTR_WRAP, 0},
    {ATTR_TRUNCATE_LABEL, 1}, {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'}, {ATTR_RICH_TEXT, 0},
    {ATTR_MODAL_OVERRIDE, 0}, {ATTR_MAPPED, 0}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0},
    {ATTR_TRAIL_TAG_LIST, 0}, {ATTR_CLASS_PARTS, 0}, {ATTR_ITEM_STYLE_IDS, 0}, {ATTR_VISIBLE_ITEMS, 0},
    {ATTR_ITEM_WIDTH, 0}, {ATTR_ITEM_HEIGHT, 0}, {ATTR_ITEM_STYLE_NAMES, 0},
    {UI_ATTR_END, 0},
};


// These five ids are used here only to publish the attributes to applications; the defaults above
// hold no entry for them.
constexpr int32_t ATTR_DRAG_ITEM = 424;
constexpr int32_t ATTR_DROP_ITEM = 426;
constexpr int32_t ATTR_SELECTED_ITEMS_OF_NAMES = 289;
constexpr int32_t ATTR_SELECT_COMMAND = 272;
constexpr int32_t ATTR_SELECT_COMMAND_ID = 273;

const int32_t s_radio_appl_attrs[] = {
    ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_HELP_TEXT, ATTR_MOUSE_INPUT, ATTR_SENSITIVE, ATTR_STYLE,
    ATTR_STYLE_AWARE, ATTR_FONT_CLASS, ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_VISIBLE,
    ATTR_VALID_DRAG_SITE, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR,
    ATTR_DRAG_ITEM, ATTR_DROP_ITEM, ATTR_NAMES, ATTR_VISIBLE_NAMES, ATTR_LABELS, ATTR_RICH_TEXT,
    ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS_OF_NAMES, ATTR_SELECTED_NAME, ATTR_SELECTED_ITEM,
    ATTR_SELECTABLE_NAMES, ATTR_MIXED_VALUE, ATTR_BUTTON_STYLE, ATTR_ITEM_IMAGE, ATTR_ITEM_IMAGE_FG,
    ATTR_ITEM_IMAGE_BG, ATTR_ITEM_HELP_TEXT, ATTR_ITEM_USER_DATA, ATTR_ITEM_FOREGROUND, ATTR_ITEM_BACKGROUND,
    ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_UNSELECTED_IMAGES, ATTR_SELECTED_IMAGES, ATTR_SYMBOL_NAMES,
    ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START, ATTR_TOKEN_END, ATTR_ORIENTATION, ATTR_ROWS, ATTR_COLUMNS,
    ATTR_ALIGNMENT, ATTR_WRAP, ATTR_MODAL_OVERRIDE, ATTR_USER_DATA, ATTR_SELECT_COMMAND, ATTR_SELECT_COMMAND_ID,
    ATTR_CURSOR, ATTR_TRUNCATE_LABEL, ATTR_LAST_ENTERED_ITEM, ATTR_BOLD_SHADOW_NAMES, ATTR_KEYBOARD_INPUT,
    ATTR_SELECT_REGARDLESS, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_BUTTON_ALIGNMENT, ATTR_MAPPED,
    ATTR_RESIZEABLE, ATTR_TRAIL_TAG_LIST, ATTR_ITEM_ACCELERATORS, ATTR_ITEM_MAC_ACCELERATORS, ATTR_REDRAW,
};
// Pins the length of the list above: an attribute added or dropped there stops the build until
// this number is changed with it.
static_assert(std::size(s_radio_appl_attrs) == 69);

// Each row ties one per-item array to Names. Labels is the only row with a 1; it is also the only
// counted array that radio_check_modify refuses to empty while the group has names.
const ui_krn_attr_dependency s_radio_dependencies[] = {
    {ATTR_NAMES, ATTR_LABELS, 1},           {ATTR_NAMES, ATTR_UNSELECTED_IMAGES, 0},
    {ATTR_NAMES, ATTR_SELECTED_IMAGES, 0},  {ATTR_NAMES, ATTR_ITEM_IMAGE, 0},
    {ATTR_NAMES, ATTR_ITEM_IMAGE_FG, 0},    {ATTR_NAMES, ATTR_ITEM_IMAGE_BG, 0},
    {ATTR_NAMES, ATTR_ITEM_HELP_TEXT, 0},   {ATTR_NAMES, ATTR_ITEM_USER_DATA, 0},
    {ATTR_NAMES, ATTR_ITEM_FOREGROUND, 0},  {ATTR_NAMES, ATTR_ITEM_BACKGROUND, 0},
    {ATTR_NAMES, ATTR_ITEM_ACCELERATORS, 0}, {ATTR_NAMES, ATTR_ITEM_MAC_ACCELERATORS, 0},
};

// The six item operations here also need a row in s_radio_item_attrs that says which item
// attributes they accept; the other four have none.
const int32_t s_radio_operations[] = {OP_SET_FONT,          OP_GET_IMAGE_SIZE,        OP_GET_STRING_SIZE,
                                      OP_ITEM_MODIFY,       OP_ITEM_INDEX_MODIFY,     OP_ITEM_INQUIRE,
                                      OP_ITEM_INDEX_INQUIRE, OP_ITEM_RETRIEVE,        OP_ITEM_INDEX_RETRIEVE,
                                      OP_GET_ITEM_FROM_POSITION};

constexpr int32_t ATTR_HELP_TEXT_MSG = 456;
// What can be read of one item. Index and rectangle appear here but not in the modify list, so
// they are read-only.
const int32_t s_radio_inquire_items[] = {
    ATTR_INDEX,     ATTR_NAME,          ATTR_LABEL,      ATTR_BITMAP,          ATTR_HELP_TEXT,
    ATTR_FOREGROUND, ATTR_BACKGROUND,   ATTR_BOLD_SHADOW, ATTR_STYLE,          ATTR_SELECTED,
    ATTR_SENSITIVE, ATTR_VISIBLE,       ATTR_ACCELERATOR_CODE, ATTR_MAC_ACCELERATOR_CODE, ATTR_ACCELERATOR,
    ATTR_MAC_ACCELERATOR, ATTR_USER_DATA, ATTR_RECTANGLE,
};
// What can be set on one item. The message id forms of the label and the help text appear only
// here, so they can be written but not read back.
const int32_t s_radio_modify_items[] = {
    ATTR_NAME,       ATTR_LABEL,      ATTR_LABEL_MSG_ID, ATTR_BITMAP,           ATTR_HELP_TEXT,
    ATTR_HELP_TEXT_MSG, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_BOLD_SHADOW,     ATTR_STYLE,
    ATTR_SELECTED,   ATTR_SENSITIVE,  ATTR_VISIBLE,      ATTR_ACCELERATOR_CODE, ATTR_MAC_ACCELERATOR_CODE,
    ATTR_ACCELERATOR, ATTR_MAC_ACCELERATOR, ATTR_USER_DATA,
};
// Access by name and access by index share one list, and so do inquire and retrieve; a change to
// either list therefore reaches every operation that uses it.
const ui_krn_op_item_attrs s_radio_item_attrs[] = {
    {OP_ITEM_MODIFY, s_radio_modify_items, count_of(s_radio_modify_items)},
    {OP_ITEM_INDEX_MODIFY, s_radio_modify_items, count_of(s_radio_modify_items)},
    {OP_ITEM_INQUIRE, s_radio_inquire_items, count_of(s_radio_inquire_items)},
    {OP_ITEM_INDEX_INQUIRE, s_radio_inquire_items, count_of(s_radio_inquire_items)},
    {OP_ITEM_RETRIEVE, s_radio_inquire_items, count_of(s_radio_inquire_items)},
    {OP_ITEM_INDEX_RETRIEVE, s_radio_inquire_items, count_of(s_radio_inquire_items)},
};

// The two focus actions have no case of their own in radio_write_trail_data and
// radio_read_trail_data, so their data is left to the superclass methods.
const int32_t s_radio_trail_actions[] = {UI_ACTION_SELECT, UI_ACTION_R_BUTTON_ARM, UI_ACTION_TRIGGER,
                                         UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT};

// The per-item arrays whose length must follow Names.
constexpr int32_t s_counted_arrays[] = {ATTR_LABELS,           ATTR_ITEM_IMAGE,        ATTR_ITEM_IMAGE_FG,
                                        ATTR_ITEM_IMAGE_BG,    ATTR_ITEM_HELP_TEXT,    ATTR_ITEM_USER_DATA,
                                        ATTR_ITEM_ACCELERATORS, ATTR_ITEM_MAC_ACCELERATORS,
                                        ATTR_UNSELECTED_IMAGES, ATTR_SELECTED_IMAGES};
// The arrays whose length radio_check_modify compares with Names on a later change. Unlike the
// creation list above it includes the item foreground and background and leaves out both
// accelerator arrays; radio_set_accelerators walks the accelerators by their own count and skips
// indices beyond Names.
constexpr int32_t s_modify_counted[] = {ATTR_ITEM_HELP_TEXT,  ATTR_LABELS,          ATTR_ITEM_IMAGE_BG,
                                        ATTR_ITEM_IMAGE_FG,   ATTR_ITEM_IMAGE,      ATTR_UNSELECTED_IMAGES,
                                        ATTR_ITEM_FOREGROUND, ATTR_ITEM_BACKGROUND, ATTR_SELECTED_IMAGES,
                                        ATTR_ITEM_USER_DATA};
// What a new Names value empties on a managed group.
constexpr int32_t s_item_arrays[] = {
    ATTR_VISIBLE_NAMES,     ATTR_LABELS,          ATTR_ITEM_IMAGE,        ATTR_ITEM_IMAGE_FG,
    ATTR_ITEM_IMAGE_BG,     ATTR_ITEM_HELP_TEXT,  ATTR_ITEM_USER_DATA,    ATTR_ITEM_FOREGROUND,
    ATTR_ITEM_BACKGROUND,   ATTR_ITEM_STYLE_NAMES, ATTR_ITEM_STYLE_IDS,   ATTR_ITEM_ACCELERATORS,
    ATTR_ITEM_MAC_ACCELERATORS, ATTR_UNSELECTED_IMAGES, ATTR_SELECTED_IMAGES, ATTR_SELECTABLE_NAMES,
    ATTR_SELECTABLE_ITEMS, ATTR_VISIBLE_ITEMS,
};

// An unset style reads as check, the same value as the class default, so every branch on the style
// has a definite case to take.
int32_t button_style(db_handle group)
{
    return int_or(group, ATTR_BUTTON_STYLE, STYLE_CHECK);
}

int32_t array_count(db_handle group, int32_t attribute)
{
    const void* elements = nullptr;
    return array_of(group, attribute, &elements);
}

const char* name_of(db_handle group, int32_t attribute)
{
    return _ui_krn_attr_name(group, attribute);
}

// ---- Images --------------------------------------------------------------------------------

constexpr int32_t s_cursor_attrs[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};

// The item images the style draws: the indicator arrays in the check style,
// ItemImage in the toggle, tool and flat styles, none for links.
void item_image_arrays(db_handle group, std::vector<int32_t>* arrays)
{
    const int32_t style = button_style(group);
    if (style == STYLE_CHECK) {
        arrays->push_back(ATTR_UNSELECTED_IMAGES);
        arrays->push_back(ATTR_SELECTED_IMAGES);
    } else if (style != STYLE_LINK) {
        arrays->push_back(ATTR_ITEM_IMAGE);
    }
}

// Loads the cursors and, in the check style, the two group-wide indicators, then every image named
// in the per-item arrays. A failure turns the result into -1 but does not stop the loop, so the
// remaining images are still tried.
int load_item_images(db_handle group)
{
    std::vector<int32_t> indicators;
    if (button_style(group) == STYLE_CHECK)
        indicators = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE};
    // Outside the check style the indicator list is empty and a count of 0 is passed, so only the
    // cursors are loaded by this call.
    int result = load_images(group, s_cursor_attrs, count_of(s_cursor_attrs), indicators.data(),
                             static_cast<int32_t>(indicators.size()));
    std::vector<int32_t> arrays;
    item_image_arrays(group, &arrays);
    const int32_t place = _ui_krn_get_res_search_id(group);
    for (int32_t attribute : arrays) {
        const name_list images = names_of(group, attribute);
        for (int32_t i = 0; i < images.count; ++i) {
            // A null or empty entry means that the item has no image; it is skipped and is not a
            // failure.
            if (images.items[i] != nullptr && images.items[i][0] != 0 && _ui_image_load(images.items[i], place) != 0)
                result = -1;
        }
    }
    return result;
}

// Gives back the images of the per-item arrays and withdraws the items' mnemonics and
// accelerators. The work is derived from the current attribute values, so this must run before
// Names, the arrays or the button style are replaced. Cursors and group-wide indicators are left
// to radio_destroy.
int radio_release_items(db_handle group)
{
    std::vector<int32_t> arrays;
    item_image_arrays(group, &arrays);
    for (int32_t attribute : arrays) {
        const name_list images = names_of(group, attribute);
        for (int32_t i = 0; i < images.count; ++i) {
            if (images.items[i] != nullptr && images.items[i][0] != 0)
                (void)_ui_image_destroy_sysdep_by_name(images.items[i]);
        }
    }
    radio_set_mnemonics(group, false);
    radio_set_accelerators(group, false);
    return 0;
}

// ---- Creation ------------------------------------------------------------------------------

int radio_check_counts(db_handle group)
{
    // The creation check: an empty array is accepted, any other length must equal Names. With
    // three names, no labels or three labels pass and two labels are reported. The loop goes on
    // after a mismatch, so one pass reports all of them.
    const int32_t names = item_count(group);
    int result = 0;
    for (int32_t attribute : s_counted_arrays) {
        const int32_t count = array_count(group, attribute);
        if (count > 0 && count != names) {
            uimsg_error(UIMSG_USER, "Number of: %s does not match number of Names for radio resource: %s",
                        name_of(group, attribute), path(group));
            result = -1;
        }
    }
    if (result != 0)
        return -1;
    // The image colours follow the images: cut or padded with -1.
    const int32_t images = array_count(group, ATTR_ITEM_IMAGE);
    for (int32_t attribute : {int32_t{ATTR_ITEM_IMAGE_FG}, int32_t{ATTR_ITEM_IMAGE_BG}}) {
        const void* elements = nullptr;
        const int32_t count = array_of(group, attribute, &elements);
        if (images == 0 || count == 0 || count == images)
            continue;
        std::vector<int32_t> colours(static_cast<size_t>(images), -1);
        std::copy_n(static_cast<const int32_t*>(elements), std::min(count, images), colours.begin());
        (void)_ui_attr_modify(group, attribute, colours.data(), images);
    }
    return 0;
}

// On the Mac display, merges the Mac accelerators into ItemAccelerators, which is the array
// radio_set_accelerators registers from. A Mac code of 0 leaves the general code in place: {10,
// 20, 30} with Mac codes {0, 99, 0} becomes {10, 99, 30}.
void radio_mirror_mac_accelerators(db_handle group)
{
    if (_ui_get_display_kind() != DISPLAY_MAC)
        return;
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_ITEM_MAC_ACCELERATORS, &elements);
    if (count == 0)
        return;
    const auto* mac = static_cast<const int32_t*>(elements);
    // The result takes the length of the Mac array. Where ItemAccelerators is shorter or empty,
    // int_entry supplies 0, so the merge also works when only Mac codes were given.
    std::vector<int32_t> codes(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
        codes[i] = int_entry(group, ATTR_ITEM_ACCELERATORS, i, 0);
    for (int32_t i = 0; i < count; ++i) {
        if (mac[i] != 0)
            codes[i] = mac[i];
    }
    (void)_ui_attr_modify(group, ATTR_ITEM_ACCELERATORS, codes.data(), count);
}

// A count mismatch does not end the method: accelerators and colours are still adjusted and the -1
// is returned at the end. The accelerators are merged here because radio_setup registers whatever
// ItemAccelerators holds by then.
int radio_init_resource(db_handle group, db_handle)
{
    const int result = radio_check_counts(group);
    radio_mirror_mac_accelerators(group);
    if (in_menu_item(group)) {
        take_menu_look(group, COLOR_WINDOW_TEXT);
        // Button text colour does not belong to a menu, so a group that carries it gets the menu
        // text colour.
        if (int_or(group, ATTR_FOREGROUND, 0) == BUTTON_TEXT)
            (void)_ui_attr_modify_int(group, ATTR_FOREGROUND, COLOR_MENU_TEXT);
    } else {
        // Outside a menu the menu look is taken back: font class 1 becomes 0, menu text becomes
        // window text and the menu background becomes none. Other values stay as they were set.
        if (int_or(group, ATTR_FONT_CLASS, 0) == 1)
            (void)_ui_attr_modify_int(group, ATTR_FONT_CLASS, 0);
        // Read once and kept, because the attribute may be rewritten just below while the last
        // test still needs the value the group came with.
        const int32_t foreground = int_or(group, ATTR_FOREGROUND, 0);
        if (foreground == COLOR_MENU_TEXT)
            (void)_ui_attr_modify_int(group, ATTR_FOREGROUND, COLOR_WINDOW_TEXT);
        if (int_or(group, ATTR_BACKGROUND, 0) == COLOR_MENU_BACKGROUND)
            (void)_ui_attr_modify_int(group, ATTR_BACKGROUND, COLOR_NONE);
        // The styles drawn as buttons or links take the button text colour, but only in place of
        // one of the two stock text colours. A toggle group created with menu text is first set to
        // window text and then to button text; a foreground chosen by the application matches
        // neither and is kept.
        if (button_style(group) != STYLE_CHECK &&
            (foreground == COLOR_WINDOW_TEXT || foreground == COLOR_MENU_TEXT))
            (void)_ui_attr_modify_int(group, ATTR_FOREGROUND, BUTTON_TEXT);
    }
    return result;
}

// Settles the undecided KeyboardInput: tool and flat groups get 0, the other styles 1. An explicit
// 0 or 1 is not touched. The result is that of the image loading, so one image that fails makes it
// -1.
int radio_create_instance(db_handle, db_handle group, const char*)
{
    const int32_t style = button_style(group);
    if (int_or(group, ATTR_KEYBOARD_INPUT, 2) == 2)
        (void)_ui_attr_modify_int(group, ATTR_KEYBOARD_INPUT, style == STYLE_TOOL || style == STYLE_FLAT ? 0 : 1);
    return load_item_images(group);
}

// The first visible item among _SelectableItems (in their order), or
// without them the first visible item; -1 when none qualifies.
int32_t first_choosable(db_handle group)
{
    const void* elements = nullptr;
    const int32_t selectable = array_of(group, ATTR_SELECTABLE_ITEMS, &elements);
    const auto* indices = static_cast<const int32_t*>(elements);
    // A non-empty list is binding: when none of its items is visible the answer is -1, even if
    // other items of the group are visible.
    if (selectable > 0) {
        for (int32_t i = 0; i < selectable; ++i) {
            if (radio_item_visible(group, indices[i]))
                return indices[i];
        }
        return -1;
    }
    for (int32_t i = 0; i < item_count(group); ++i) {
        if (radio_item_visible(group, i))
            return i;
    }
    return -1;
}

// Stores the selection by index, straight into the attribute. It does not test whether the item is
// visible or selectable; that is up to the caller.
void write_selection(db_handle group, int32_t index)
{
    const name_list items = names_of(group, ATTR_NAMES);
    // An index outside Names empties the selection. This is what happens when radio_post_modify
    // selects item 0 after Names was set to an empty list.
    if (index < 0 || index >= items.count) {
        (void)_ui_attr_modify(group, ATTR_SELECTED_NAMES, nullptr, 0);
        return;
    }
    const char* name = items.items[index];
    (void)_ui_attr_modify(group, ATTR_SELECTED_NAMES, &name, 1);
}

// The index lists must be built before the rest: first_choosable reads both of them, and the
// mnemonic and accelerator loops skip items missing from _VisibleItems. No new names are passed
// here, unlike in radio_pre_modify, which hands over the incoming value.
int radio_setup(db_handle, db_handle group, const char*)
{
    (void)_ui_style_update_component_style_id(group);
    (void)_ui_font_reset_component(group);
    (void)_ui_visible_items_from_names(group, -1, nullptr);
    (void)_ui_selectable_items_from_names(group, -1, nullptr);
    // A selection given at creation is kept as it is. Without one the first choosable item is
    // taken, and when nothing qualifies item 0, so that a group with names does not start without
    // a selection.
    if (array_count(group, ATTR_SELECTED_NAMES) == 0 && item_count(group) > 0) {
        const int32_t first = first_choosable(group);
        write_selection(group, first >= 0 ? first : 0);
    }
    radio_set_mnemonics(group, true);
    radio_set_accelerators(group, true);
    return 0;
}

// ---- Inquiry -------------------------------------------------------------------------------

int radio_inquire(db_handle group, int32_t attribute, void* value, int32_t* count)
{
    return inquire_unless_mixed(group, ATTR_SELECTED_NAMES, "radio_inquire", attribute, value, count);
}

// ---- Modify hooks --------------------------------------------------------------------------

// SelectableNames and VisibleNames: every name given and known.
int check_name_set(db_handle group, int32_t attribute, const char* const* names, int32_t count)
{
    // The attribute only picks the word for the reports; both lists obey the same rules. A count
    // of 0 passes every test, because an empty list means that no item is excluded.
    const char* word = attribute == ATTR_SELECTABLE_NAMES ? "selectable" : "visible";
    if (count > 0 && names == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to set: %d buttons %s without giving any names in RadioGroup: %s",
                    count, word, path(group));
        return -1;
    }
    const name_list items = names_of(group, ATTR_NAMES);
    if (count > 0 && items.count == 0) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to set: %d buttons %s in empty RadioGroup: %s", count, word,
                    path(group));
        return -1;
    }
    int result = 0;
    // A list may hold many nulls, so only the first is reported, while each unknown name gets its
    // own report. Either kind makes the whole list refused.
    bool null_reported = false;
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) {
            if (!null_reported)
                uimsg_error(UIMSG_APPLICATION, "NULL found as item: #%d, setting buttons %s in RadioGroup: %s", i,
                            word, path(group));
            null_reported = true;
            result = -1;
        } else if (index_in(items, names[i]) < 0) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to set %s non-existent entry: %s, in RadioGroup: %s", word,
                        names[i], path(group));
            result = -1;
        }
    }
    return result;
}

int check_names(db_handle group, int32_t attribute, const char* const* names, int32_t count)
{
    // New names change the size the group needs, so once it is managed they are taken only if it
    // may be resized, that is in a menu or with Resizeable set. The test does not look at the new
    // list: even one of the same length is refused.
    if (is_managed(group) && !radio_is_resizable(group)) {
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s of RadioGroup: %s, component is not resizeable",
                    name_of(group, attribute), path(group));
        return -1;
    }
    if (count > 0 && names == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s is NULL modifying RadioGroup: %s", name_of(group, attribute), path(group));
        return -1;
    }
    // Every null entry is reported before the list is refused. An empty list passes and leaves the
    // group without items.
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying RadioGroup: %s", name_of(group, attribute), i,
                        path(group));
            result = -1;
        }
    }
    return result;
}

// Decides on a change before anything is stored: 0 accepts it and -1 refuses it after a report.
// Attributes without a case and outside s_modify_counted are accepted without a test.
int radio_check_modify(db_handle group, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_ROWS:
    case ATTR_COLUMNS:
    case ATTR_ORIENTATION:
        // In a menu the arrangement of the items is not open to change, so rows, columns and
        // orientation are refused there and free elsewhere.
        if (in_menu_item(group)) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s of RadioGroup <%s> in menu", name_of(group, attribute),
                        path(group));
            return -1;
        }
        return 0;
    case ATTR_BUTTON_STYLE:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
        return comp::refuse_once_managed(group, attribute, "RadioGroup");
    case ATTR_NAMES:
        return check_names(group, attribute, static_cast<const char* const*>(value), count);
    case ATTR_SELECTED_NAMES:
        // The mixed state is ended only after the new selection has passed its checks, so a
        // refused name leaves it standing. It has to be cleared by the time radio_post_modify
        // runs, which would otherwise put the focus on item 0 instead of the selected one.
        if (check_selection(group, count, static_cast<const char* const*>(value)) != 0)
            return -1;
        if (flag(group, ATTR_MIXED_VALUE))
            (void)_ui_attr_modify_int(group, ATTR_MIXED_VALUE, 0);
        return 0;
    case ATTR_SELECTABLE_NAMES:
    case ATTR_VISIBLE_NAMES:
        return check_name_set(group, attribute, static_cast<const char* const*>(value), count);
    default:
        break;
    }
    if (std::find(std::begin(s_modify_counted), std::end(s_modify_counted), attribute) !=
        std::end(s_modify_counted)) {
        // An array may be emptied at any time, except Labels, which must match Names. With three
        // names, 0 images or 3 images pass, while 2 images or 0 labels are refused; with no names,
        // 0 labels pass because the counts agree.
        const bool allowed_empty = count == 0 && attribute != ATTR_LABELS;
        if (!allowed_empty && count != item_count(group)) {
            uimsg_error(UIMSG_APPLICATION, "Number of: %s, does not match number of: %s, modifying RadioGroup: %s",
                        name_of(group, attribute), name_of(group, ATTR_NAMES), path(group));
            return -1;
        }
    }
    return 0;
}

// Undoes what was derived from the old value while that value can still be read; radio_post_modify
// does the matching work for the new one. A case that removes something here needs its counterpart
// there, or the mnemonics and accelerators no longer agree with the items.
int radio_pre_modify(db_handle group, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_NAMES:
        radio_set_accelerators(group, false);
        if (is_managed(group)) {
            if (radio_release_items(group) != 0)
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error destroying RadioGroup <%s>", "radio_pre_modify",
                            path(group));
            // The arrays are indexed like Names, so old entries would land on the wrong new items.
            // They are emptied only after radio_release_items, which reads them to find the images
            // and keys to give back. Empty visible and selectable lists make every new item
            // visible and selectable. A group not yet managed keeps its arrays.
            for (int32_t array : s_item_arrays)
                (void)_ui_attr_modify(group, array, nullptr, 0);
        }
        return 0;
    case ATTR_LABELS:
    case ATTR_BUTTON_ALIGNMENT:
        // Removal has to see the old labels and the old alignment: the characters are computed
        // again from Labels, and nothing is removed if the labels are not shown at that moment.
        radio_set_mnemonics(group, false);
        return 0;
    case ATTR_SELECTABLE_NAMES:
        // Builds the index list from the incoming names, not from the stored ones, and passes a
        // failure on to the caller.
        return _ui_selectable_items_from_names(group, count, static_cast<const char* const*>(value));
    case ATTR_VISIBLE_NAMES:
        // The keys are withdrawn before _VisibleItems is rebuilt, because removal skips hidden
        // items. If item 2 were hidden first, its accelerator would be passed over here and stay
        // registered.
        radio_set_mnemonics(group, false);
        radio_set_accelerators(group, false);
        return _ui_visible_items_from_names(group, count, static_cast<const char* const*>(value));
    case ATTR_ITEM_ACCELERATORS:
        radio_set_accelerators(group, false);
        return 0;
    default:
        return 0;
    }
}

// After a change of what is shown or may be chosen: a selection that
// fell out moves to the first visible choosable item, or the first name.
void reselect_when_lost(db_handle group)
{
    // A selection that is still visible and selectable is left alone, so most changes of the two
    // lists do not touch SelectedNames.
    const int32_t selected = selected_item(group);
    if (selected >= 0 && radio_item_visible(group, selected) && item_selectable(group, selected))
        return;
    // Without names there is nothing to select, and the access to the first entry below relies on
    // at least one being there.
    if (item_count(group) == 0)
        return;
    const int32_t first = first_choosable(group);
    const char* name = names_of(group, ATTR_NAMES).items[first >= 0 ? first : 0];
    (void)_ui_krn_class_modify(group, ATTR_SELECTED_NAMES, &name, 1);
}

// Asks for the Resizeable flag itself and not for radio_is_resizable, so being in a menu is not
// enough for a refit here.
void refit_when_managed(db_handle group)
{
    if (is_managed(group) && flag(group, ATTR_RESIZEABLE))
        (void)radio_fit_size(group);
}

// Redraw is a single value and has no array length. Reporting the item count for it makes it pass
// the length test in relayout_after_content like a completely filled array.
int32_t attribute_count(db_handle group, int32_t attribute)
{
    return attribute == ATTR_REDRAW ? item_count(group) : array_count(group, attribute);
}

void relayout_after_content(db_handle group, int32_t attribute)
{
    const int32_t count = attribute_count(group, attribute);
    // While Redraw is off nothing is laid out, so several arrays can be changed in a row; turning
    // Redraw on comes back here through its own case and lays out once. An array that is neither
    // empty nor as long as Names is not laid out.
    if (!flag(group, ATTR_REDRAW) || !is_managed(group) || !radio_is_resizable(group) ||
        (count != 0 && count != item_count(group)))
        return;
    // radio_fit_size returns 1 when it had a new size to apply, and then the work is done. Only an
    // unchanged size on a realized group goes on, since the contents differ even though the size
    // does not.
    if (radio_fit_size(group) != 0 || !is_realized(group))
        return;
    // The size is read before the width is overwritten. With -1 stored, the resize request differs
    // from the recorded width, although it asks for the size the group already had.
    const ui_size size = {int_or(group, ATTR_WIDTH, 0), int_or(group, ATTR_HEIGHT, 0)};
    (void)_ui_attr_modify_int(group, ATTR_WIDTH, -1);
    (void)_ui_krn_child_resize(group, &size);
}

} // namespace

// Brings dependent state in line with a value that is already stored: focus item, selection, keys,
// help and size. It runs after radio_pre_modify on an ordinary change, and alone when called
// through radio_attr_changed.
int radio_post_modify(db_handle group, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        // A group that is not yet managed has nothing to show or hide, so the call is left out and
        // the change succeeds. Only -1 from the call counts as a failure.
        return is_managed(group) && _ui_visible_post_modify(group, attribute) == -1 ? -1 : 0;
    case ATTR_ITEM_HELP_TEXT:
        // If an item is entered at this moment, the help on display came from the old array and is
        // replaced at once; with -1 no item is entered and nothing needs refreshing.
        if (int_or(group, ATTR_LAST_ENTERED_ID, -1) >= 0)
            radio_show_item_help(group, int_or(group, ATTR_LAST_ENTERED_ID, -1));
        return 0;
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_SELECTED_IMAGE:
    case ATTR_STYLE_AWARE:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_STYLE:
        refit_when_managed(group);
        return 0;
    case ATTR_NAMES:
        (void)_ui_attr_modify_int(group, ATTR_FOCUS_ITEM, 0);
        // The old selection is a name that may be gone from the new list, so the first item is
        // selected and the focus goes back to it. With an empty list this clears the selection.
        write_selection(group, 0);
        if (is_realized(group))
            reset_style_states(group);
        radio_set_mnemonics(group, true);
        radio_set_accelerators(group, true);
        return 0;
    case ATTR_LABELS:
        // Besides their mnemonics, new labels can change the room the items need, so this case
        // goes on into the layout step shared with the images.
        radio_set_mnemonics(group, true);
        [[fallthrough]];
    case ATTR_ITEM_IMAGE:
    case ATTR_REDRAW:
    case ATTR_UNSELECTED_IMAGES:
    case ATTR_SELECTED_IMAGES:
        relayout_after_content(group, attribute);
        return 0;
    case ATTR_SELECTED_NAMES:
    case ATTR_MIXED_VALUE: {
        // The focus item follows the selection. In the mixed state no item counts as selected, and
        // the -1 is raised to 0: with item 2 selected the focus is 2, and with MixedValue set it
        // is 0.
        const int32_t selected = flag(group, ATTR_MIXED_VALUE) ? -1 : selected_item(group);
        (void)_ui_attr_modify_int(group, ATTR_FOCUS_ITEM, std::max(selected, 0));
        return 0;
    }
    case ATTR_SELECTABLE_NAMES:
        reselect_when_lost(group);
        return 0;
    case ATTR_VISIBLE_NAMES:
        // radio_pre_modify has already rebuilt _VisibleItems and withdrawn the old keys. The
        // selection is moved off a hidden item first, then the keys of the items now visible are
        // registered.
        reselect_when_lost(group);
        radio_set_mnemonics(group, true);
        radio_set_accelerators(group, true);
        return 0;
    case ATTR_HIGHLIGHT:
        // On highlight the item's help text is put into HelpText before the enter notice goes out.
        // When the highlight ends, both item indices return to -1, so a later change of
        // ItemHelpText does not show help for an item that was left.
        if (flag(group, ATTR_HIGHLIGHT)) {
            const int32_t item = int_or(group, ATTR_MENU_SELECTION, -1);
            if (item >= 0)
                radio_show_item_help(group, item);
            (void)_ui_help_notify(group, HELP_ENTER);
        } else {
            (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, -1);
            (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, -1);
            (void)_ui_help_notify(group, HELP_LEAVE);
        }
        // Fires for both directions, on gaining and on losing the highlight, after the indices
        // above are up to date.
        if (_ui_krn_action_is_set(group, UI_ACTION_TRIGGER) == 1)
            (void)_ui_krn_fire_action(group, UI_ACTION_TRIGGER);
        return 0;
    case ATTR_BUTTON_ALIGNMENT:
        radio_set_mnemonics(group, true);
        // Uses radio_is_resizable, so a group in a menu is refitted as well, even without
        // Resizeable.
        if (is_managed(group) && radio_is_resizable(group))
            (void)radio_fit_size(group);
        return 0;
    case ATTR_ITEM_ACCELERATORS:
        radio_set_accelerators(group, true);
        return 0;
    case ATTR_ITEM_MAC_ACCELERATORS:
        radio_mirror_mac_accelerators(group);
        return 0;
    default:
        return 0;
    }
}

// For values that were stored without going through radio_modify: it tells the platform part, if
// there is one, and then runs the follow-up step. The check and pre steps are not run, so the
// caller must have made sure that the value is valid.
void radio_attr_changed(db_handle group, int32_t attribute)
{
    if (is_realized(group))
        (void)platform_notify(group, attribute);
    (void)radio_post_modify(group, attribute);
}

namespace {

// Hands the class's steps to the general modify routine. They depend on their order: the check
// before anything changes, the pre step while the old value is stored and the post step once the
// new one is.
int radio_modify(db_handle group, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(group, attribute, value, count, radio_check_modify, radio_pre_modify,
                               radio_post_modify, platform_notify);
}

int radio_pre_callback(db_handle group, int32_t action)
{
    if (action == UI_ACTION_SELECT)
        (void)_ui_krn_revert_focus(group);
    return 0;
}

// Acts only when bit 2 of the flags is set, and then loads the items' styles again by name. The id
// array is as long as the name array; an item without a style name keeps -1, so {"a", "", "b"}
// gives an id, -1 and an id.
int radio_refresh_colors(db_handle group, int32_t flags)
{
    if ((flags & 2) == 0)
        return 0;
    const name_list styles = names_of(group, ATTR_ITEM_STYLE_NAMES);
    if (styles.count == 0)
        return 0;
    std::vector<int32_t> ids(static_cast<size_t>(styles.count), -1);
    for (int32_t i = 0; i < styles.count; ++i) {
        if (styles.items[i] != nullptr && styles.items[i][0] != 0)
            ids[i] = _ui_style_load_for_component(group, styles.items[i]);
    }
    (void)_ui_attr_modify(group, ATTR_ITEM_STYLE_IDS, ids.data(), styles.count);
    return 0;
}

// The group does not shrink below its contents: minimum and natural size are the same. Either
// pointer may be null when the caller needs only one of them.
int radio_get_size(db_handle group, ui_size* natural, ui_size* minimum)
{
    (void)_ui_selectable_items_from_names(group, -1, nullptr);
    const ui_size size = radio_natural_size(group);
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = size;
    return 0;
}

int radio_unrealize(db_handle group)
{
    return is_realized(group) ? platform_destroy(group) : 0;
}

// The platform part goes first, then the images it draws with, and the class data last, because
// the steps before it still read attributes to learn what to release. A failure is remembered but
// does not stop the remaining steps.
int radio_destroy(db_handle group)
{
    int result = radio_unrealize(group);
    (void)radio_release_items(group);
    // The cursors, the symbol images and (check style) the indicators, in
    // one pass: the symbol images are released once.
    std::vector<int32_t> loaded(std::begin(s_cursor_attrs), std::end(s_cursor_attrs));
    if (button_style(group) == STYLE_CHECK) {
        loaded.push_back(ATTR_UNSELECTED_IMAGE);
        loaded.push_back(ATTR_SELECTED_IMAGE);
    }
    btn_destroy_images(group, loaded.data(), static_cast<int32_t>(loaded.size()));
    if (_ui_genclass_destroy(group) == -1)
        result = -1;
    return result;
}

// An unrealized or empty group has no button that could take the focus; this counts as success and
// nothing is done.
int radio_set_focus(db_handle group)
{
    if (!is_realized(group) || item_count(group) == 0)
        return 0;
    return platform_set_focus(group);
}

// ---- Trail data ----------------------------------------------------------------------------

int radio_class_init(db_handle, int32_t class_id)
{
    // A Select line carries the selected name.
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_SELECT, ATTR_SELECTED_NAMES);
    return 0;
}

// Writes what a trail line holds after its head. Each case here must match the case of the same
// action in radio_read_trail_data, which reads the line back.
int radio_write_trail_data(db_handle group, int32_t action)
{
    switch (action) {
    case UI_ACTION_SELECT:
        return -1; // the registered selected name follows the head
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
        return uitrl::_ui_trl_put_entered_item(group);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return _ui_krn_trl_put_drop(group);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return _ui_krn_trl_put_drag_over(group);
    default:
        break;
    }
    // Other actions go to the method that stood in the record before this class replaced it. If
    // there was none, 0 is returned and nothing is written.
    KrnActionFn* parent = superclass().write_trail_data;
    return parent != nullptr ? parent(group, action) : 0;
}

// The reading side of radio_write_trail_data, with the same grouping of actions. A Select line
// without data is an error, since the selected name is needed to repeat the action.
int radio_read_trail_data(db_handle group, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_SELECT:
        return data != nullptr ? _ui_krn_trl_read_action(group, action, data) : -1;
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
        return uitrl::_ui_trl_get_entered_item(group, action, data);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return _ui_krn_trl_get_drop(group, action, data);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return _ui_krn_trl_get_drag_over(group, action, data);
    default:
        break;
    }
    KrnReadTrailFn* parent = superclass().read_trail_data;
    return parent != nullptr ? parent(group, action, data) : 0;
}

} // namespace

// ---- Items ---------------------------------------------------------------------------------

int32_t item_count(db_handle group)
{
    return array_count(group, ATTR_NAMES);
}

// Lets a caller index an array that may be empty or shorter than Names: any index outside it
// yields the fallback instead of a read past the end.
int32_t int_entry(db_handle group, int32_t attribute, int32_t index, int32_t fallback)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, attribute, &elements);
    return index >= 0 && index < count ? static_cast<const int32_t*>(elements)[index] : fallback;
}

// Turns the selected name into its index. Zero or several names give -1, and a name that is not in
// Names gives a negative value too, so callers need only test for >= 0.
int32_t selected_item(db_handle group)
{
    const name_list selected = names_of(group, ATTR_SELECTED_NAMES);
    return selected.count == 1 ? index_in(names_of(group, ATTR_NAMES), selected.items[0]) : -1;
}

bool radio_item_visible(db_handle group, int32_t index)
{
    if (index < 0 || index >= item_count(group))
        return false;
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_VISIBLE_ITEMS, &elements);
    // An empty list means that all items are visible. Otherwise the lookup is a binary search, so
    // _VisibleItems must be kept in ascending order. With {0, 2} item 1 is hidden; an index
    // outside Names was refused above, whatever the list holds.
    return count == 0 || int_array_bsearch(count, static_cast<const int32_t*>(elements), index) >= 0;
}

// An empty list makes every item selectable. The search is linear and asks for no order in the
// list. The index itself is not checked against Names, which is why callers pair this with
// radio_item_visible.
bool item_selectable(db_handle group, int32_t index)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_SELECTABLE_ITEMS, &elements);
    const auto* indices = static_cast<const int32_t*>(elements);
    return count == 0 || std::find(indices, indices + count, index) != indices + count;
}

// Tests one item or finds one. A valid *index is only tested and left unchanged; a null pointer or
// an index outside Names asks for the first item that would do, and that item is written back.
// With three names, item 0 hidden and *index -1, it sets *index to 1 and returns 1.
int radio_item_acceptable(db_handle group, int32_t* index)
{
    // An insensitive group, or one whose input is blocked, accepts no item, whatever the lists
    // say.
    if (!flag(group, ATTR_SENSITIVE) || input_blocked(group))
        return 0;
    const int32_t items = item_count(group);
    const name_list selectable = names_of(group, ATTR_SELECTABLE_NAMES);
    const name_list names = names_of(group, ATTR_NAMES);
    auto named = [&](int32_t i) { return selectable.count == 0 || index_in(selectable, names.items[i]) >= 0; };
    int32_t at = index != nullptr ? *index : -1;
    if (at < 0 || at >= items) {
        // Searches in the order of Names, unlike first_choosable, which follows the order of the
        // selectable list.
        for (int32_t i = 0; i < items; ++i) {
            if (radio_item_visible(group, i) && named(i)) {
                if (index != nullptr)
                    *index = i;
                return 1;
            }
        }
        return 0;
    }
    return radio_item_visible(group, at) && named(at) ? 1 : 0;
}

bool in_menu_item(db_handle group)
{
    return in_menu(group);
}

// The character that stands for an item, or 0 when it has no label or no mnemonic in it.
char16_t item_mnemonic(db_handle group, int32_t index)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_LABELS, &elements);
    if (index < 0 || index >= count)
        return 0;
    const char16_t* label = static_cast<const char16_t* const*>(elements)[index];
    char16_t character = 0;
    if (label == nullptr || _ui_text_find_mnemonic(label, &character) < 0)
        return 0;
    // Only a to z are raised to capitals, so "f" and "F" count as one mnemonic; other characters
    // are returned as found. Adding and removing both take the character from here and therefore
    // agree on it.
    return character >= u'a' && character <= u'z' ? static_cast<char16_t>(character - u'a' + u'A') : character;
}

// Adds or removes one registration for each visible item with a mnemonic. Nothing is remembered
// between calls: the set is worked out from the current labels and visible items, so a removal
// must come before these change and an addition after.
void radio_set_mnemonics(db_handle group, bool add)
{
    if (_ui_label_is_shown(group) != 1)
        return;
    for (int32_t i = 0; i < item_count(group); ++i) {
        const char16_t character = item_mnemonic(group, i);
        if (character == 0 || !radio_item_visible(group, i))
            continue;
        if (add)
            (void)_ui_krn_add_mnemonic(group, character);
        else
            (void)_ui_krn_remove_mnemonic(group, character);
    }
}

// Like the mnemonics, the set is derived from current values, so remove before a change and add
// after it. A code of 0 means no accelerator, and entries beyond Names are skipped because
// radio_item_visible refuses their index.
void radio_set_accelerators(db_handle group, bool add)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_ITEM_ACCELERATORS, &elements);
    const auto* codes = static_cast<const int32_t*>(elements);
    for (int32_t i = 0; i < count; ++i) {
        if (codes[i] == 0 || !radio_item_visible(group, i))
            continue;
        if (add)
            (void)_ui_krn_add_accelerator(group, codes[i]);
        else
            (void)_ui_krn_remove_accelerator(group, codes[i]);
    }
}

void radio_show_item_help(db_handle group, int32_t index)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_ITEM_HELP_TEXT, &elements);
    // Without texts per item the group's own HelpText stays. As soon as the array exists, an item
    // without a text, or an index outside the array, shows an empty help instead.
    if (count == 0)
        return;
    const char16_t* text = index >= 0 && index < count ? static_cast<const char16_t* const*>(elements)[index] : u"";
    if (text == nullptr)
        text = u"";
    const char16_t* now = wide_text_or_null(group, ATTR_HELP_TEXT);
    // The comparison includes the closing zero, so that a text which is merely the beginning of
    // the present one counts as different: "Save" against "Save as" is compared over five
    // characters and fails at the last. An equal text is not written again.
    if (now != nullptr && std::char_traits<char16_t>::compare(now, text, std::char_traits<char16_t>::length(text) + 1) == 0)
        return;
    (void)_ui_attr_modify(group, ATTR_HELP_TEXT, text, 1);
}

// A group in a menu may always change its size, whatever Resizeable says.
bool radio_is_resizable(db_handle group)
{
    return in_menu_item(group) || flag(group, ATTR_RESIZEABLE);
}

// Returns 0 when the group already has its natural size and 1 when a new size had to be applied;
// relayout_after_content depends on this difference.
int radio_fit_size(db_handle group)
{
    const ui_size size = radio_natural_size(group);
    if (size.width == int_or(group, ATTR_WIDTH, -1) && size.height == int_or(group, ATTR_HEIGHT, -1)) {
        // The size can be right while the recorded minimum is out of date. Then only the minimum
        // is corrected and the parent is told, without a resize.
        if (size.width != int_or(group, ATTR_MIN_WIDTH, -1) || size.height != int_or(group, ATTR_MIN_HEIGHT, -1)) {
            (void)_ui_krn_set_min_size(group, size.width, size.height);
            (void)_ui_krn_child_min_resized(group);
        }
        return 0;
    }
    apply_content_size(group, size, false, false);
    // Goes on only if the natural size is now the one recorded. Storing -1 as the width makes the
    // following request differ from the record, so it stands for a real change.
    if (is_realized(group) && size.width == int_or(group, ATTR_WIDTH, -1) &&
        size.height == int_or(group, ATTR_HEIGHT, -1)) {
        (void)_ui_attr_modify_int(group, ATTR_WIDTH, -1);
        (void)_ui_krn_child_resize(group, &size);
    }
    return 1;
}

// Uses the same class modify call as reselect_when_lost, not the direct store of write_selection.
int select_name(db_handle group, const char* name)
{
    return _ui_krn_class_modify(group, ATTR_SELECTED_NAMES, &name, 1);
}

// Accepts exactly one name that exists, is visible and is selectable. A count of 0 is refused like
// a count of 2, so a selection cannot be cleared this way. The tests build on each other: the
// visibility test needs the index found before it.
int check_selection(db_handle group, int32_t count, const char* const* names)
{
    if (count != 1) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select %d button(s) in RadioGroup: %s (single select only)", count,
                    path(group));
        return -1;
    }
    const char* name = names != nullptr ? names[0] : nullptr;
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "No name found, modifying selection for RadioGroup: %s", path(group));
        return -1;
    }
    const name_list items = names_of(group, ATTR_NAMES);
    if (items.count == 0) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select %s in empty RadioGroup: %s", name, path(group));
        return -1;
    }
    const int32_t index = index_in(items, name);
    if (index < 0) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select non-existent entry: %s, in RadioGroup: %s", name,
                    path(group));
        return -1;
    }
    if (!radio_item_visible(group, index)) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select invisible entry: %s, in RadioGroup: %s", name, path(group));
        return -1;
    }
    // An empty list allows every item. With names a, b and c and SelectableNames a and c,
    // selecting b is refused here.
    const name_list selectable = names_of(group, ATTR_SELECTABLE_NAMES);
    if (selectable.count > 0 && index_in(selectable, name) < 0) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select non-selectable entry: %s, in RadioGroup: %s", name,
                    path(group));
        return -1;
    }
    return 0;
}

// The methods that stood in the class record before this class put in its own. It is filled once,
// in _ui_radio_get_methods; until then, and wherever the superclass had none, an entry is null, so
// it must be tested before a call.
saved_methods& superclass()
{
    static saved_methods s_saved{};
    return s_saved;
}

} // namespace radio

int _ui_radio_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    using namespace radio;
    static const comp::class_record record = {
        .private_attrs = s_radio_private_attrs,
        .defaults = s_radio_defaults,
        .application_attrs = s_radio_appl_attrs,
        .dependencies = s_radio_dependencies,
        .operations = s_radio_operations,
        .item_attrs = s_radio_item_attrs,
        .trail_actions = s_radio_trail_actions,
    };
    // Registration comes first, so when it fails the method tables are still as they were handed
    // in.
    if (comp::register_class_record("_ui_radio_get_methods", class_key, record) != 0)
        return -1;
    // Must come before the assignments below, which overwrite three of these entries. Saved
    // afterwards, the entries would point to this class's own functions, and
    // radio_write_trail_data would call itself without end for an action it has no case for.
    superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data,
                    methods->parent_draw_background};
    class_methods->init_resource = radio_init_resource;
    class_methods->class_init = radio_class_init;
    // radio_setup fills the instance step and radio_create_instance the platform step. The latter
    // makes no native object itself: it only settles KeyboardInput and loads the images.
    setup_methods->init_instance = radio_setup;
    setup_methods->create_platform = radio_create_instance;
    methods->modify = radio_modify;
    methods->inquire = radio_inquire;
    methods->do_operation = radio_do_operation;
    methods->pre_callback = radio_pre_callback;
    methods->destroy = radio_destroy;
    methods->refresh_colors_flags = radio_refresh_colors;
    methods->resize = radio_resize;
    methods->set_focus = radio_set_focus;
    methods->mnemonic = radio_mnemonic;
    methods->accelerator = radio_accelerator;
    methods->traverse_focus = radio_focus_traversal;
    methods->get_size = radio_get_size;
    methods->unrealize = radio_unrealize;
    methods->write_trail_data = radio_write_trail_data;
    methods->read_trail_data = radio_read_trail_data;
    methods->draw_foreground = radio_draw_foreground;
    return 0;
}
