// What the RadioGroup's files share: its attribute ids, the per-item
// arrays read as lists, which items are shown and may be chosen, the
// selection, mnemonics and accelerators of items, the saved superclass
// methods, the platform level (group view and button views), item sizes
// and the row and column layout, the item events and the look of an item.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/items/internal/name_list.h"
#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_class.h"
#include "ui/platform/plat_view.h"

namespace radio {

using namespace btn;

// Attribute ids the kind reads and writes beside the shared ones.
enum : int32_t {
    ATTR_ITEM_HELP_TEXT = 41,
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_SELECTABLE_NAMES = 73,
    ATTR_MIXED_VALUE = 177,
    ATTR_FOCUS_ITEM = 295,
    ATTR_LAST_ENTERED_ID = 347,
    ATTR_SELECT_REGARDLESS = 367,
    ATTR_BOLD_SHADOW_NAMES = 390,
    ATTR_VISIBLE_NAMES = 394,
    ATTR_SELECTABLE_ITEMS = 406,
    ATTR_DRAG_ITEM_INDEX = 425,
    ATTR_DROP_ITEM_INDEX = 427,
    ATTR_UNSELECTED_IMAGES = 444,
    ATTR_ITEM_FOREGROUND = 451,
    ATTR_ITEM_BACKGROUND = 452,
    ATTR_LABEL_MSG_ID = 455,
    ATTR_SELECTED_IMAGES = 466,
    ATTR_ITEM_USER_DATA = 472,
    ATTR_SELECTED = 516,
    ATTR_INDEX = 554,
    ATTR_ITEM_ACCELERATORS = 566,
    ATTR_MAC_ACCELERATOR = 572,
    ATTR_MAC_ACCELERATOR_CODE = 573,
    ATTR_ITEM_MAC_ACCELERATORS = 574,
    // The RadioGroup's own (ids from 600, named by the class).
    ATTR_ITEM_STYLE_IDS = 696,
    ATTR_VISIBLE_ITEMS = 697,
    ATTR_ITEM_WIDTH = 698,
    ATTR_ITEM_HEIGHT = 699,
    ATTR_ITEM_STYLE_NAMES = 728,
};

// Operations the kind answers beside the shared ones.
enum : int32_t {
    OP_GET_ITEM_FROM_POSITION = 2101,
    OP_DRAG_ENTER = 2122,
    OP_DRAG_OVER = 2123,
    OP_GET_ITEM_RECT = 2148,
    OP_POPUP_MENU_NOTICE = 2198,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_RETRIEVE = 2203,
    OP_ITEM_INDEX_MODIFY = 2279,
    OP_ITEM_INDEX_INQUIRE = 2280,
    OP_ITEM_INDEX_RETRIEVE = 2281,
    OP_GET_HELP_TEXT = 2113,
    OP_GET_DISPLAY_TEXT = 2309,
};

inline constexpr int32_t STYLE_CHECK = 0;
inline constexpr int32_t STYLE_LINK = 4;

// ---- Items (radio_model.cpp) ---------------------------------------------------------------
using comp::index_in;
using comp::name_list;
using comp::names_of;
[[nodiscard]] int32_t item_count(db_handle group);
// An integer array attribute's entry, fallback where it has none.
[[nodiscard]] int32_t int_entry(db_handle group, int32_t attribute, int32_t index, int32_t fallback);
// The index of the selected name in Names, -1 when none.
[[nodiscard]] int32_t selected_item(db_handle group);
[[nodiscard]] bool radio_item_visible(db_handle group, int32_t index);
// In _SelectableItems, or that list empty.
[[nodiscard]] bool item_selectable(db_handle group, int32_t index);
// 0 when the group is insensitive or blocked. An index outside Names is
// replaced by the first item that is visible and may be chosen, and the
// answer is whether one was found; one inside is acceptable when visible
// and selectable. The chosen index is written back.
[[nodiscard]] int radio_item_acceptable(db_handle group, int32_t* index);
[[nodiscard]] bool in_menu_item(db_handle group);
// Sets or removes the mnemonics and accelerators of the visible items.
void radio_set_mnemonics(db_handle group, bool add);
void radio_set_accelerators(db_handle group, bool add);
// The mnemonic character of the item's label (upper case), 0 for none.
[[nodiscard]] char16_t item_mnemonic(db_handle group, int32_t index);
// The group's HelpText follows the item's entry of ItemHelpText.
void radio_show_item_help(db_handle group, int32_t index);
// Resizeable, or inside a menu.
[[nodiscard]] bool radio_is_resizable(db_handle group);
// A natural size that changed becomes the group's initial and minimum
// size and its parent is told: 1, else 0.
int radio_fit_size(db_handle group);
// The post-modify step, and the platform notification followed by it (for
// changes the kind makes itself).
int radio_post_modify(db_handle group, int32_t attribute);
void radio_attr_changed(db_handle group, int32_t attribute);
// The selection by name through the class modify (its checks included).
int select_name(db_handle group, const char* name);

// The superclass methods the kind still calls.
struct saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] saved_methods& superclass();

// ---- Platform level, sizes, layout, input (radio_view.cpp) ------------------------------------
// The parts record in _ClassParts: the group view (three times, as every
// kind's record starts) and a button view per item (null for invisible
// items).
struct button_view {
    ui_view view;
    int32_t item;
};
struct radio_parts {
    ui_view* views[3];
    button_view** buttons;
    int32_t count;
};
[[nodiscard]] radio_parts* parts_of(db_handle group);
[[nodiscard]] ui_view* button_view_of(db_handle group, int32_t item);

int platform_notify(db_handle group, int32_t attribute);
int platform_destroy(db_handle group);
// Gives the keyboard focus to the group view of a realized group.
int platform_set_focus(db_handle group);

// Measures the items (uniform: all alike) into _ItemWidth and _ItemHeight.
void radio_item_sizes(db_handle group, bool uniform);
[[nodiscard]] ui_size radio_natural_size(db_handle group);
// The item rectangles for the group's width and height: count entries, or
// -1 when the sizes are not measured yet (0 without names).
int radio_layout(db_handle group, int32_t width, int32_t height, ui_rect** rects);
// The item's rectangle in the layout for _Width by _Height (zeros without).
[[nodiscard]] ui_rect radio_item_rect(db_handle group, int32_t index);
// The item under the point, clamped to the nearest one when asked.
[[nodiscard]] int32_t radio_item_at(db_handle group, int32_t x, int32_t y, bool clamp);

// Item events: kinds 3 Select, 13 Press, 21 right press, FocusIn,
// FocusOut, Enter, Exit, and focus previous (128) and next (129).
enum : int32_t { EVENT_PRESS = 13, EVENT_FOCUS_PREVIOUS = 128, EVENT_FOCUS_NEXT = 129 };
int _ui_radio_action(db_handle group, int32_t kind, int32_t item);
// Redraws the item's button view.
void redraw_item(db_handle group, int32_t item);
void redraw_all(db_handle group);

int radio_resize(db_handle group, const ui_rect* rectangle);
int radio_draw_foreground(db_handle group, ui_gfx* gfx, const ui_rect* area);

// The look of item i for these inputs: the drawing flags.
struct item_look {
    int32_t selected;
    int32_t mixed;
    int32_t highlight;
    int32_t sensitive;
    int32_t focus;
    int32_t view_state;
    bool operator==(const item_look&) const = default;
};
inline constexpr int32_t LOOK_VALUES = 6;
int32_t _ui_radio_fill_label(db_handle group, int32_t item, const item_look& input, ui_label_content* record);
[[nodiscard]] int32_t radio_item_style_part(db_handle group, int32_t item, int32_t image_index);
[[nodiscard]] bool radio_item_style_has_state(db_handle group, int32_t item, int32_t state);
// _StyleStates as six -1 values per item (nothing drawn yet).
void reset_style_states(db_handle group);

// ---- Operations (radio_ops.cpp) -------------------------------------------------------------
int radio_do_operation(db_handle group, int32_t operation, void* arguments);
int radio_mnemonic(db_handle group, int32_t character);
int radio_accelerator(db_handle group, int32_t key_code);
int radio_focus_traversal(db_handle group, db_handle from, int32_t key_code);
int radio_item_modify(db_handle group, int32_t index, const ui_attr_slot* list);
// The check of a _SelectedNames value (reports under its own messages):
// 0, or -1.
int check_selection(db_handle group, int32_t count, const char* const* names);
// The highlight cleared without notification (outside menus the platform
// is told), then the post-modify step of _Highlight.
void clear_highlight(db_handle group);

} // namespace radio
