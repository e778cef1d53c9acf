// This module implements the List's class record: its private attribute
// names, class defaults, application attributes, array dependencies,
// operations with their item attributes, trail actions and the slots it
// fills, and the mirrors that keep a set by name and by index in step.
#include <cstring>
#include <iterator>
#include <vector>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_trail_actions.h"
#include "zarevud/rtlcore/xar.h"

namespace list {
namespace {

// Each row ties a private attribute number to its registered name, and the list ends at the
// UI_ATTR_LIST_END row with a null name, so new rows go before it. Each attribute here also has a
// row in the Private part of s_list_class_defaults, in the same order; an addition belongs in both
// tables, or the new attribute has no class default.
const ui_krn_private_attr s_list_private_attrs[] = {
    {ATTR_LIST_GROUP_MENU_SHOWN, "_ListGroupMenuShown"},
    {ATTR_LIST_GROUP_MENU_HOT, "_ListGroupMenuHot"},
    {ATTR_LIST_GROUP_MENU_DOWN, "_ListGroupMenuDown"},
    {ATTR_LIST_SELECTABLE, "_ListSelectable"},
    {ATTR_LIST_HOT_HEADER, "_ListHotHeader"},
    {ATTR_LIST_H_SCROLL_POS, "_ListHScrollPos"},
    {ATTR_LIST_H_SCROLL_MAX, "_ListHScrollMax"},
    {ATTR_LIST_V_SCROLL_POS, "_ListVScrollPos"},
    {ATTR_LIST_V_SCROLL_SIZE, "_ListVScrollSize"},
    {ATTR_LIST_V_SCROLL_MAX, "_ListVScrollMax"},
    {ATTR_LIST_CHECK_WIDTH, "_ListCheckWidth"},
    {ATTR_LIST_IMAGE_WIDTH, "_ListImageWidth"},
    {ATTR_LIST_HEADER_HEIGHT, "_ListHeaderHeight"},
    {ATTR_LIST_GROUP_WIDTH, "_ListGroupWidth"},
    {ATTR_LIST_GROUP_HEIGHT, "_ListGroupHeight"},
    {ATTR_LIST_HOT_ITEM, "_ListHotItem"},
    {ATTR_LIST_CELL_WIDTH, "_ListCellWidth"},
    {ATTR_LIST_CELL_HEIGHT, "_ListCellHeight"},
    {ATTR_LIST_CELL_ROWS, "_ListCellRows"},
    {ATTR_LIST_CELL_COLUMNS, "_ListCellColumns"},
    {ATTR_LIST_LABEL_SPACING, "_ListLabelSpacing"},
    {ATTR_LIST_LINK_HELP_TEXT, "_ListLinkHelpText"},
    {ATTR_LIST_SELECT_TIMER, "_ListSelectTimer"},
    {ATTR_DEPENDENT_DATA, "_DependentData"},
    {ATTR_GROUP_POPUP_MENUS, "_GroupPopupMenus"},
    {ATTR_GROUP_ITEM_INDICES, "_GroupItemIndices"},
    {ATTR_LIST_GROUP_BUTTON_RECT, "_ListGroupButtonRect"},
    {ATTR_LIST_COLUMN_ARROWS, "_ListColumnArrows"},
    {ATTR_LIST_CHECK_SENSITIVE, "_ListCheckSensitive"},
    {ATTR_LIST_CHECK_VISIBLE, "_ListCheckVisible"},
    {ATTR_GROUP_SENSITIVITIES, "_GroupSensitivities"},
    {ATTR_INIT_SELECTED_ITEMS, "_InitSelectedItems"},
    {ATTR_LIST_CHILDREN, "_ListChildren"},
    {ATTR_LIST_CHILD_ITEMS, "_ListChildItems"},
    {ATTR_LIST_CHILD_COLUMNS, "_ListChildColumns"},
    {ATTR_LIST_CHILD_RECTS, "_ListChildRects"},
    {ATTR_LIST_LABEL_RECTS, "_ListLabelRects"},
    {ATTR_LIST_COLUMN_STOPS, "_ListColumnStops"},
    {ATTR_GROUP_STYLE_IDS, "_GroupStyleIDs"},
    {ATTR_GROUP_STYLE_NAMES, "_GroupStyleNames"},
    {ATTR_LIST_COLUMN_LABELS, "_ListColumnLabels"},
    {ATTR_GROUP_USER_DATA, "_GroupUserData"},
    {ATTR_LIST_CHECK_STATE, "_ListCheckState"},
    {ATTR_LIST_LAST_COLUMN, "_ListLastColumn"},
    {ATTR_LIST_KEY_TIME, "_ListKeyTime"},
    {ATTR_LIST_INNER_SHADOW, "_ListInnerShadow"},
    {UI_ATTR_LIST_END, nullptr},
};

// The cast to int32_t comes first so that the widening to 64 bits extends the sign: a handle whose
// 32 bits are all ones becomes -1 here, not 4294967295.
constexpr int64_t NO_HANDLE = static_cast<int32_t>(DB_HANDLE_ERROR);
// The literal lives as long as the program, so its address can sit in the defaults table. Rows for
// char16_t texts such as ATTR_LABEL use it through wide_default(), while char texts go through
// text_default().
const char16_t* const NO_WIDE_TEXT = u"";

// The value column of the defaults holds plain numbers and addresses alike, so a text is stored as
// its address cast to an integer. Nothing is copied here: pass only text that outlives the table.
intptr_t wide_default(const char16_t* text)
{
    // A reinterpret_cast is not allowed in a constant expression, so a table that calls this
    // function can be const but not constexpr.
    return reinterpret_cast<intptr_t>(text);
}

// Arrays start empty; the optional per-entry arrays stay empty until an
// entry takes a value of its own.
const ui_attr_default s_list_class_defaults[] = {
    // Content.
    {ATTR_LABEL, wide_default(NO_WIDE_TEXT)}, {ATTR_NAMES, 0}, {ATTR_LABELS, 0}, {ATTR_ITEM_IMAGE, 0},
    {ATTR_ITEM_FOREGROUND_COLORS, 0}, {ATTR_ITEM_BACKGROUND_COLORS, 0}, {ATTR_ITEM_HELP_TEXT, 0},
    {ATTR_DEFAULT_HELP_TEXT, wide_default(NO_WIDE_TEXT)}, {ATTR_HELP_TEXT, wide_default(NO_WIDE_TEXT)},
    {ATTR_ITEM_USER_DATA, 0}, {ATTR_ITEM_ACTIVATE_COMMAND_ID, 0}, {ATTR_GROUP_NAMES, 0}, {ATTR_GROUP_LABELS, 0},
    {ATTR_GROUP_ITEMS, 0}, {ATTR_GROUP_IMAGES, 0}, {ATTR_GROUP_HELP_TEXT, 0}, {ATTR_GROUP_STATES, 0},
    {ATTR_SHOW_GROUP_HEADING, 0}, {ATTR_IMAGE_WIDTH, NOT_SET}, {ATTR_IMAGE_HEIGHT, NOT_SET},
    {ATTR_UNSELECTED_IMAGE, text_default("UI CheckButton unsel image")},
    {ATTR_SELECTED_IMAGE, text_default("UI CheckButton sel image")},
    {ATTR_DONT_CARE_IMAGE, text_default("UI CheckButton mv image")}, {ATTR_ITEM_STATES, 0},
    {ATTR_COLUMN_LABEL, wide_default(NO_WIDE_TEXT)}, {ATTR_TAB_STOPS, 0}, {ATTR_DEFAULT_TAB, 8},
    {ATTR_COLUMN_NAMES, 0}, {ATTR_COLUMN_LABELS, 0}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0},
    {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'}, {ATTR_RICH_TEXT, 0}, {ATTR_LIST_TYPE, 0},
    // Selection and interaction.
    {ATTR_SELECTION_POLICY, 1}, {ATTR_SELECTED_ITEMS, 0}, {ATTR_SELECTED_NAMES, 0}, {ATTR_SELECTABLE_NAMES, 0},
    {ATTR_SELECTABLE_ITEMS, 0}, {ATTR_MIXED_VALUE, 0}, {ATTR_SELECTION_VISIBLE, 1}, {ATTR_HIGHLIGHT_STYLE, 0},
    {ATTR_SELECT_ON_RMB, 1}, {ATTR_SELECT_DELAY, 0}, {ATTR_SELECT_CB_REGARDLESS, 0}, {ATTR_ACTIVATE_ON_RETURN, 1},
    {ATTR_CLOSING, 1}, {ATTR_FOCUS_ITEM, 0}, {ATTR_SEL_ANCHOR_POS, 0}, {ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY},
    {ATTR_DRAG_ITEM_INDEX, NO_ENTRY}, {ATTR_DROP_ITEM_INDEX, NO_ENTRY}, {ATTR_VALID_DRAG_SITE, 0},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_SELECTED_COLUMNS, 0},
    {ATTR_KEY_PRESSED, 0}, {ATTR_LAST_KEY_PRESSED, 0}, {ATTR_KEY_PROCESS_ORDER, 0}, {ATTR_KEYBOARD_AUTO_SCROLL, 0},
    {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_ITEM_VISIBLE, text_default("")}, {ATTR_ENTRY_FOCUS, text_default("")},
    {ATTR_FOCUS, text_default("")}, {ATTR_FOCUS_GROUP, text_default("")}, {ATTR_SELECT_COMMAND, text_default("")},
    {ATTR_SELECT_COMMAND_ID, 0}, {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_ACTIVATE_COMMAND_ID, 0},
    {ATTR_LINK, text_default("")}, {ATTR_HTMLID, text_default("")}, {ATTR_HTML_ACTION, text_default("")},
    {ATTR_MENU_SELECTION, -1}, {ATTR_HIGHLIGHT, 0},
    // Geometry.
    {ATTR_COLUMNS, 16}, {ATTR_MIN_COLUMNS, 4}, {ATTR_VISIBLE_ROWS, 4}, {ATTR_MIN_ROWS, 1}, {ATTR_VISIBLE_LINES, 0},
    {ATTR_HORZ_CELLS, -1}, {ATTR_VERT_CELLS, -1}, {ATTR_SIZE_BY_CONTENTS, 0}, {ATTR_MAX_COLUMNS, 0},
    {ATTR_DEFAULT_COLUMN_WIDTH, 8}, {ATTR_TRUNCATE_LABEL, 0}, {ATTR_BUTTON_ALIGNMENT, 441},
    {ATTR_LABEL_ALIGNMENT, 0}, {ATTR_ALIGNMENT, 0}, {ATTR_SCROLL_BARS_WHEN_NEEDED, 1},
    {ATTR_SCROLL_BAR_POSITION, 9}, {ATTR_HORZ_SCROLL_HEIGHT, 0}, {ATTR_VERT_SCROLL_WIDTH, 0}, {ATTR_DECORATED, 1},
    {ATTR_LEFT_DECOR, 0}, {ATTR_TOP_DECOR, 0}, {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_REDRAW, 1},
    {ATTR_ORIENTATION, UI_VERTICAL}, {ATTR_WRAP, 0},
    // Appearance.
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 22}, {ATTR_ALTERNATE_COLOR, NO_COLOR}, {ATTR_STYLE, text_default("")},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_CURSOR, text_default("")}, {ATTR_STYLE_AWARE, 0},
    {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&FONT_SIZE_DEFAULT)}, {ATTR_FONT, NO_HANDLE},
    {ATTR_AUTO_SENSITIVE, 0}, {ATTR_SENSITIVE, 1}, {ATTR_MOUSE_INPUT, 1}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0},
    {ATTR_RESIZEABLE, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0},
    // The platform level's views.
    {ATTR_CLASS_PARTS, 0},
    // Placement.
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_WIDTH_GROUP, 0},
    {ATTR_HEIGHT_GROUP, 0},
    // Private.
    {ATTR_LIST_GROUP_MENU_SHOWN, 0}, {ATTR_LIST_GROUP_MENU_HOT, 0}, {ATTR_LIST_GROUP_MENU_DOWN, 0},
    {ATTR_LIST_SELECTABLE, 1}, {ATTR_LIST_HOT_HEADER, 0}, {ATTR_LIST_H_SCROLL_POS, 0}, {ATTR_LIST_H_SCROLL_MAX, 0},
    {ATTR_LIST_V_SCROLL_POS, 0}, {ATTR_LIST_V_SCROLL_SIZE, 0}, {ATTR_LIST_V_SCROLL_MAX, 0},
    {ATTR_LIST_CHECK_WIDTH, 0}, {ATTR_LIST_IMAGE_WIDTH, 0}, {ATTR_LIST_HEADER_HEIGHT, 0},
    {ATTR_LIST_GROUP_WIDTH, 0}, {ATTR_LIST_GROUP_HEIGHT, 0}, {ATTR_LIST_HOT_ITEM, NO_ENTRY},
    {ATTR_LIST_CELL_WIDTH, 0}, {ATTR_LIST_CELL_HEIGHT, 0}, {ATTR_LIST_CELL_ROWS, 0}, {ATTR_LIST_CELL_COLUMNS, 0},
    {ATTR_LIST_LABEL_SPACING, 5}, {ATTR_LIST_LINK_HELP_TEXT, wide_default(NO_WIDE_TEXT)},
    {ATTR_LIST_SELECT_TIMER, 0}, {ATTR_DEPENDENT_DATA, 0}, {ATTR_GROUP_POPUP_MENUS, 0},
    {ATTR_GROUP_ITEM_INDICES, 0}, {ATTR_LIST_GROUP_BUTTON_RECT, 0}, {ATTR_LIST_COLUMN_ARROWS, 0},
    {ATTR_LIST_CHECK_SENSITIVE, 0}, {ATTR_LIST_CHECK_VISIBLE, 0}, {ATTR_GROUP_SENSITIVITIES, 0},
    {ATTR_INIT_SELECTED_ITEMS, 0}, {ATTR_LIST_CHILDREN, 0}, {ATTR_LIST_CHILD_ITEMS, 0},
    {ATTR_LIST_CHILD_COLUMNS, 0}, {ATTR_LIST_CHILD_RECTS, 0}, {ATTR_LIST_LABEL_RECTS, 0},
    {ATTR_LIST_COLUMN_STOPS, 0}, {ATTR_GROUP_STYLE_IDS, 0}, {ATTR_GROUP_STYLE_NAMES, 0},
    {ATTR_LIST_COLUMN_LABELS, 0}, {ATTR_GROUP_USER_DATA, 0}, {ATTR_LIST_CHECK_STATE, 0},
    {ATTR_LIST_LAST_COLUMN, -1}, {ATTR_LIST_KEY_TIME, 0}, {ATTR_LIST_INNER_SHADOW, 0},
    {UI_ATTR_END, 0},
};

// In registration order.
const int32_t s_list_appl_attrs[] = {
    ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_LABEL, ATTR_NAMES, ATTR_LABELS, ATTR_ITEM_IMAGE,
    ATTR_ITEM_FOREGROUND_COLORS, ATTR_ITEM_BACKGROUND_COLORS, ATTR_IMAGE_WIDTH, ATTR_IMAGE_HEIGHT,
    ATTR_SELECTION_POLICY, ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS, ATTR_SELECTED_NAME, ATTR_SELECTED_ITEM,
    ATTR_MIXED_VALUE, ATTR_SELECTABLE_NAMES, ATTR_SELECTABLE_ITEMS, ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE,
    ATTR_DONT_CARE_IMAGE, ATTR_ITEM_STATES, ATTR_HELP_TEXT, ATTR_DEFAULT_HELP_TEXT, ATTR_ITEM_HELP_TEXT,
    ATTR_ITEM_USER_DATA, ATTR_GROUP_NAMES, ATTR_GROUP_LABELS, ATTR_GROUP_IMAGES, ATTR_GROUP_HELP_TEXT,
    ATTR_GROUP_STATES, ATTR_GROUP_ITEMS, ATTR_SHOW_GROUP_HEADING, ATTR_LIST_TYPE, ATTR_COLUMN_LABEL, ATTR_TAB_STOPS,
    ATTR_DEFAULT_TAB, ATTR_SYMBOL_NAMES, ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START, ATTR_TOKEN_END, ATTR_COLUMNS,
    ATTR_MIN_COLUMNS, ATTR_MIN_ROWS, ATTR_SCROLL_BARS_WHEN_NEEDED, ATTR_SCROLL_BAR_POSITION, ATTR_BUTTON_ALIGNMENT,
    ATTR_LABEL_ALIGNMENT, ATTR_ORIENTATION, ATTR_WRAP, ATTR_HIGHLIGHT_STYLE, ATTR_SELECTION_VISIBLE,
    ATTR_ACTIVATE_ON_RETURN, ATTR_SELECT_ON_RMB, ATTR_SELECT_DELAY, ATTR_TRUNCATE_LABEL, ATTR_DEFAULT_COLUMN_WIDTH,
    ATTR_REDRAW, ATTR_ALIGNMENT, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_ALTERNATE_COLOR, ATTR_VALID_DRAG_SITE,
    ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR, ATTR_DRAG_ITEM,
    ATTR_DRAG_GROUP, ATTR_DROP_ITEM, ATTR_DROP_GROUP, ATTR_KEY_PROCESS_ORDER, ATTR_KEY_PRESSED,
    ATTR_SIZE_BY_CONTENTS, ATTR_MAX_COLUMNS, ATTR_ITEM_VISIBLE, ATTR_ENTRY_FOCUS, ATTR_FOCUS, ATTR_FOCUS_GROUP,
    ATTR_KEYBOARD_AUTO_SCROLL, ATTR_VISIBLE_ROWS, ATTR_ROWS, ATTR_MOUSE_INPUT, ATTR_SENSITIVE, ATTR_AUTO_SENSITIVE,
    ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_FONT_CLASS, ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE,
    ATTR_RICH_TEXT, ATTR_MODAL_OVERRIDE, ATTR_USER_DATA, ATTR_SELECT_COMMAND, ATTR_SELECT_COMMAND_ID,
    ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID, ATTR_LAST_ENTERED_ITEM, ATTR_LAST_ENTERED_GROUP, ATTR_LINK,
    ATTR_CURSOR, ATTR_DECORATED, ATTR_VISIBLE, ATTR_MAPPED, ATTR_RESIZEABLE, ATTR_COLUMN_NAMES, ATTR_COLUMN_LABELS,
    ATTR_SELECTED_COLUMNS, ATTR_HORZ_CELLS, ATTR_VERT_CELLS, ATTR_ALLOW_MOUSE_WHEEL, ATTR_SELECT_CB_REGARDLESS,
    ATTR_ITEM_ACTIVATE_COMMAND_ID, ATTR_HTMLID, ATTR_HTML_ACTION,
};
// Change the number together with the table. The assertion catches a row lost or added by
// accident, but not a duplicate or a changed order, and the order matters because it is the
// registration order.
static_assert(std::size(s_list_appl_attrs) == 116);

// The dependent arrays follow the master's insertions and removals.
const ui_krn_attr_dependency s_list_dependencies[] = {
    {ATTR_NAMES, ATTR_LABELS, 1},
    {ATTR_NAMES, ATTR_ITEM_IMAGE, 0},
    {ATTR_NAMES, ATTR_ITEM_FOREGROUND_COLORS, 0},
    {ATTR_NAMES, ATTR_ITEM_BACKGROUND_COLORS, 0},
    {ATTR_NAMES, ATTR_ITEM_STATES, 0},
    {ATTR_NAMES, ATTR_ITEM_HELP_TEXT, 0},
    {ATTR_NAMES, ATTR_ITEM_USER_DATA, 0},
    {ATTR_NAMES, ATTR_ITEM_ACTIVATE_COMMAND_ID, 0},
    {ATTR_GROUP_NAMES, ATTR_GROUP_LABELS, 1},
    {ATTR_GROUP_NAMES, ATTR_GROUP_ITEMS, 1},
    {ATTR_GROUP_NAMES, ATTR_GROUP_IMAGES, 0},
    {ATTR_GROUP_NAMES, ATTR_GROUP_HELP_TEXT, 0},
    {ATTR_GROUP_NAMES, ATTR_GROUP_STATES, 0},
};
// Eight arrays depend on Names and five on GroupNames. The index arrays SelectedItems,
// SelectableItems and GroupItemIndices are not among them: they hold positions in Names, not one
// entry per item. After an insertion at position 2 a stored index 5 stands for the item that was
// at 4, so such arrays have to be worked out again from the names.
static_assert(std::size(s_list_dependencies) == 13);

// Most item and group operations come in two forms, one that takes a name and one with INDEX that
// takes a position; columns and cells have only the index form. An operation listed in
// s_list_item_attrs needs its entry here as well. The reverse does not hold: OP_DELETE_ITEM, for
// one, has no attribute row.
const int32_t s_list_operations[] = {
    OP_INSERT_ITEM, OP_INSERT_ITEM_BY_INDEX, OP_INSERT_ITEMS, OP_INSERT_ITEMS_BY_INDEX, OP_DELETE_ITEM,
    OP_DELETE_ITEM_BY_INDEX, OP_DELETE_ITEMS, OP_DELETE_ITEMS_BY_INDEX, OP_MOVE_ITEMS, OP_MOVE_ITEMS_BY_INDEX,
    OP_ITEM_MODIFY, OP_ITEM_INDEX_MODIFY, OP_ITEM_INQUIRE, OP_ITEM_INDEX_INQUIRE, OP_ITEM_RETRIEVE,
    OP_ITEM_INDEX_RETRIEVE, OP_COLUMN_INDEX_MODIFY, OP_COLUMN_INDEX_INQUIRE, OP_COLUMN_INDEX_RETRIEVE,
    OP_CELL_INDEX_MODIFY, OP_CELL_INDEX_INQUIRE, OP_CELL_INDEX_RETRIEVE, OP_INSERT_GROUP, OP_INSERT_GROUPS,
    OP_DELETE_GROUP, OP_DELETE_GROUPS, OP_GROUP_MODIFY, OP_GROUP_INDEX_MODIFY, OP_GROUP_INQUIRE,
    OP_GROUP_INDEX_INQUIRE, OP_GROUP_RETRIEVE, OP_GROUP_INDEX_RETRIEVE, OP_ADD_COMPONENT, OP_COPY_COMPONENT,
    OP_DELETE_COMPONENT, OP_CELL_INDEX_ADD_COMPONENT, OP_CELL_INDEX_COPY_COMPONENT,
    OP_CELL_INDEX_DELETE_COMPONENT, OP_GET_ANCHOR_CELL_INDEX, OP_GET_FOCUS_CELL_INDEX,
    OP_GET_LAST_ENTERED_CELL_INDEX, OP_GET_DRAG_CELL_INDEX, OP_SET_FONT, OP_GET_ITEM_FROM_POSITION,
    OP_GET_STRING_SIZE, OP_INSERT_KEY,
};
// As with the application attributes, this checks only the count; update it with the table.
static_assert(std::size(s_list_operations) == 46);

// The item attributes each operation's list may carry.
const int32_t s_insert_item_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_NAME, ATTR_LABEL, ATTR_LABEL_MSG_ID, ATTR_BITMAP, ATTR_HELP_TEXT,
    ATTR_HELP_TEXT_MSG_ID, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED, ATTR_SENSITIVE, ATTR_USER_DATA,
    ATTR_SET, ATTR_MIXED_VALUE, ATTR_CHECK_SENSITIVE, ATTR_CHECK_VISIBLE, ATTR_COMPONENT, ATTR_ACTIVATE_COMMAND_ID,
};
// The operations that insert several items take whole arrays, such as ATTR_LABELS where the single
// insertion takes ATTR_LABEL. The single ATTR_SELECTED, ATTR_SET and ATTR_MIXED_VALUE have no
// entries here; ATTR_ITEM_STATES is the state array in this list.
const int32_t s_insert_items_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_SELECTABLE_NAMES, ATTR_LABELS, ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT,
    ATTR_ITEM_FOREGROUND_COLORS, ATTR_ITEM_BACKGROUND_COLORS, ATTR_ITEM_USER_DATA, ATTR_ITEM_STATES,
    ATTR_ITEM_ACTIVATE_COMMAND_ID,
};
// What can be read differs from what can be set: ATTR_INDEX and ATTR_RECTANGLE are added as
// results, while the placement and the two message id attributes are left out because they only
// serve to give a value. An attribute added to s_insert_item_attrs that should be readable needs
// an entry here too.
const int32_t s_item_inquire_attrs[] = {
    ATTR_INDEX, ATTR_NAME, ATTR_LABEL, ATTR_BITMAP, ATTR_HELP_TEXT, ATTR_FOREGROUND, ATTR_BACKGROUND,
    ATTR_SELECTED, ATTR_SENSITIVE, ATTR_USER_DATA, ATTR_SET, ATTR_MIXED_VALUE, ATTR_CHECK_SENSITIVE,
    ATTR_CHECK_VISIBLE, ATTR_COMPONENT, ATTR_ACTIVATE_COMMAND_ID, ATTR_RECTANGLE,
};
// Both insertion and modification use this list, the latter through without_placement(). Keep
// ATTR_RELATIVE_PLACEMENT at its head, as in the other insert lists, since that helper is given
// only the operation and the array and not the place of the entry.
const int32_t s_insert_group_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_NAME, ATTR_LABEL, ATTR_LABEL_MSG_ID, ATTR_BITMAP, ATTR_HELP_TEXT,
    ATTR_HELP_TEXT_MSG_ID, ATTR_EXPANDED, ATTR_SENSITIVE, ATTR_POPUP_MENU, ATTR_USER_DATA, ATTR_COMPONENT,
};
// The list has ATTR_GROUP_ITEMS, the first item of each group, but not ATTR_GROUP_NAMES, so a
// caller cannot pass names for the new groups under that attribute.
const int32_t s_insert_groups_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_GROUP_ITEMS, ATTR_GROUP_LABELS, ATTR_GROUP_IMAGES, ATTR_GROUP_HELP_TEXT,
    ATTR_GROUP_STATES,
};
// The same split as for items: index and rectangle can only be asked for, placement and message
// ids can only be given.
const int32_t s_group_inquire_attrs[] = {
    ATTR_INDEX, ATTR_NAME, ATTR_LABEL, ATTR_BITMAP, ATTR_HELP_TEXT, ATTR_EXPANDED, ATTR_SENSITIVE,
    ATTR_POPUP_MENU, ATTR_USER_DATA, ATTR_COMPONENT, ATTR_RECTANGLE,
};
// Only these can be changed on a column; its index and rectangle appear in the inquire list alone.
const int32_t s_column_modify_attrs[] = {ATTR_LABEL, ATTR_LABEL_MSG_ID, ATTR_WIDTH, ATTR_SORT_ARROW};
const int32_t s_column_inquire_attrs[] = {ATTR_INDEX, ATTR_LABEL, ATTR_WIDTH, ATTR_SORT_ARROW, ATTR_RECTANGLE};
// A cell's text can be given directly or by message id, but it is read back only as ATTR_LABEL.
const int32_t s_cell_modify_attrs[] = {ATTR_LABEL, ATTR_LABEL_MSG_ID, ATTR_COMPONENT};
const int32_t s_cell_inquire_attrs[] = {ATTR_LABEL, ATTR_COMPONENT, ATTR_RECTANGLE};
// A single entry is still kept as an array because whole() is passed an array in each row.
const int32_t s_copy_component_attrs[] = {ATTR_COPY_ACTIONS};

// The rows share their arrays, so one edit reaches several operations: a change to
// s_insert_item_attrs affects both insertions and both modifications of an item, and one to
// s_item_inquire_attrs affects the two inquire and the two retrieve operations.
const ui_krn_op_item_attrs s_list_item_attrs[] = {
    whole(OP_INSERT_ITEM, s_insert_item_attrs),
    whole(OP_INSERT_ITEM_BY_INDEX, s_insert_item_attrs),
    whole(OP_INSERT_ITEMS, s_insert_items_attrs),
    whole(OP_INSERT_ITEMS_BY_INDEX, s_insert_items_attrs),
    without_placement(OP_ITEM_MODIFY, s_insert_item_attrs),
    without_placement(OP_ITEM_INDEX_MODIFY, s_insert_item_attrs),
    whole(OP_ITEM_INQUIRE, s_item_inquire_attrs),
    whole(OP_ITEM_INDEX_INQUIRE, s_item_inquire_attrs),
    whole(OP_ITEM_RETRIEVE, s_item_inquire_attrs),
    whole(OP_ITEM_INDEX_RETRIEVE, s_item_inquire_attrs),
    whole(OP_INSERT_GROUP, s_insert_group_attrs),
    whole(OP_INSERT_GROUPS, s_insert_groups_attrs),
    without_placement(OP_GROUP_MODIFY, s_insert_group_attrs),
    without_placement(OP_GROUP_INDEX_MODIFY, s_insert_group_attrs),
    whole(OP_GROUP_INQUIRE, s_group_inquire_attrs),
    whole(OP_GROUP_INDEX_INQUIRE, s_group_inquire_attrs),
    whole(OP_GROUP_RETRIEVE, s_group_inquire_attrs),
    whole(OP_GROUP_INDEX_RETRIEVE, s_group_inquire_attrs),
    whole(OP_COLUMN_INDEX_MODIFY, s_column_modify_attrs),
    whole(OP_COLUMN_INDEX_INQUIRE, s_column_inquire_attrs),
    whole(OP_COLUMN_INDEX_RETRIEVE, s_column_inquire_attrs),
    whole(OP_CELL_INDEX_MODIFY, s_cell_modify_attrs),
    whole(OP_CELL_INDEX_INQUIRE, s_cell_inquire_attrs),
    whole(OP_CELL_INDEX_RETRIEVE, s_cell_inquire_attrs),
    whole(OP_COPY_COMPONENT, s_copy_component_attrs),
};

// Bit number = position.
const int32_t s_list_trail_actions[] = {
    UI_ACTION_SELECT,       UI_ACTION_ACTIVATE,   UI_ACTION_UPDATE,        UI_ACTION_KEY,      UI_ACTION_EXPAND,
    UI_ACTION_COLLAPSE,     UI_ACTION_FOCUS_IN,   UI_ACTION_FOCUS_OUT,     UI_ACTION_TRIGGER,  UI_ACTION_LINK,
    UI_ACTION_R_BUTTON_ARM, UI_ACTION_COLUMN_SELECT, UI_ACTION_FOCUS,      UI_ACTION_GROUP_ACTIVATE,
};
// As the position is the bit number, UI_ACTION_SELECT is bit 0 and UI_ACTION_GROUP_ACTIVATE bit
// 13. Add new actions at the end: a row put in the middle would renumber the bits of those after
// it.
static_assert(std::size(s_list_trail_actions) == 14);

// One set for all four HTML actions registered below; an attribute added here is registered with
// each of them.
const int32_t s_html_trail_attrs[] = {ATTR_LAST_ENTERED_ITEM, ATTR_LAST_ENTERED_GROUP, ATTR_HTMLID,
                                      ATTR_HTML_ACTION};

// A second start of the kernel in one process finds the rows registered
// already: that refusal is no failure.
void register_trail_class_actions()
{
    // These actions have one attribute each, so they go through the call for a single attribute,
    // while the HTML actions need the call that takes a count and an array.
    const struct {
        int32_t action;
        int32_t attribute;
    } single[] = {
        {UI_ACTION_ACTIVATE, ATTR_SELECTED_NAMES},
        {UI_ACTION_COLUMN_SELECT, ATTR_SELECTED_COLUMNS},
        {UI_ACTION_GROUP_ACTIVATE, ATTR_FOCUS_GROUP},
    };
    // The results are dropped on purpose, since a row that is already registered is refused. A
    // real failure therefore goes unreported here as well.
    for (const auto& row : single)
        (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_LIST, row.action, row.attribute);
    for (int32_t action :
         {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE, UI_ACTION_HTML_R_BUTTON_ARM})
        (void)_ui_krn_trail_register_class_action(KRN_CLASS_LIST, action, count_of(s_html_trail_attrs),
                                                  s_html_trail_attrs);
}

// HorzCells and VertCells run the layout again even when written with the
// value they hold; every other unchanged value is skipped.
int list_same_value(db_handle, int32_t attribute, const void*, int32_t)
{
    // The decision rests on the attribute alone; the value is not looked at. 1 lets the write go
    // on and 0 lets it be skipped, so another attribute whose rewriting must have an effect has to
    // be added to this test.
    return attribute == ATTR_HORZ_CELLS || attribute == ATTR_VERT_CELLS ? 1 : 0;
}

// Writes the indices of names found in Names into the int array.
int indices_from_names(db_handle list, int32_t names_attribute, int32_t indices_attribute)
{
    // The names are read from names_attribute but looked up in ATTR_NAMES, so the resulting
    // numbers are positions among all the items. This serves both the selected and the selectable
    // pair.
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, names_attribute, &names);
    int32_t* indices = nullptr;
    // The call hands back an array that this function has to free, and the number of entries in
    // it. That number, not count, is the length to write, because a name without a match yields no
    // index.
    const int32_t found = _ui_indices_from_names(list, ATTR_NAMES, count, names, &indices);
    const int result = _ui_attr_modify(list, indices_attribute, indices, found);
    // The array is freed only after the write has read it, and before the result is tested, so a
    // failed write does not leak it.
    xar_free(&indices);
    // Anything but -1 counts as success, so callers can test for 0 even if the write returns some
    // other value.
    return result == -1 ? -1 : 0;
}

} // namespace

// SelectedItems leads here and SelectedNames follows. The keyboard code calls this after it
// changes the selection and before it fires the action, so that callbacks find names that agree
// with the indices. With Names {a, b, c} and SelectedItems {2, 0, 7} the result is {c, a}: the
// order of the selection is kept and 7, which is past the end, is left out.
int list_sync_selected_names(db_handle list)
{
    // Both arrays are only borrowed from the database, so nothing between these reads and the
    // write may modify the List.
    const int32_t* selected = nullptr;
    const int32_t count = ints_of(list, ATTR_SELECTED_ITEMS, &selected);
    const char* const* names = nullptr;
    const int32_t name_count = texts_of(list, ATTR_NAMES, &names);
    // The database copies the texts before the stored Names can move.
    std::vector<const char*> picked;
    // An index can be out of range when Names has become shorter or when the application set it,
    // so each one is checked before it is used. A bad one is skipped and not replaced by an empty
    // name, which can make SelectedNames shorter than SelectedItems.
    for (int32_t i = 0; i < count; ++i)
        if (selected[i] >= 0 && selected[i] < name_count)
            picked.push_back(names[selected[i]]);
    // With nothing picked the count is 0 and the write empties SelectedNames, so a cleared
    // selection is mirrored too.
    const int result =
        _ui_attr_modify(list, ATTR_SELECTED_NAMES, picked.data(), static_cast<int32_t>(picked.size()));
    return result == -1 ? -1 : 0;
}

// The opposite direction, for when the names have changed: SelectedNames leads and SelectedItems
// is overwritten. Choose between the two by which side was just written; the wrong one replaces
// the new selection with the old.
int list_sync_selected_items(db_handle list)
{
    return indices_from_names(list, ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS);
}

// Turns each group's first item name into its position in Names. The search goes forward from the
// previous group's start, so starts never decrease. With Names {a, b, c, d} and GroupItems {b, d,
// d, ""} the result is {1, 3, 3, 4}: the second group is empty because the third starts at the
// same item, and the last one is empty at the end of the items.
int list_sync_group_starts(db_handle list)
{
    const char* const* firsts = nullptr;
    const int32_t groups = texts_of(list, ATTR_GROUP_ITEMS, &firsts);
    const char* const* names = nullptr;
    const int32_t items = texts_of(list, ATTR_NAMES, &names);
    // There is one entry for each group, even when its item is not found, so the positions in this
    // array match those in GroupItems.
    std::vector<int32_t> starts(static_cast<size_t>(groups));
    int32_t from = 0;
    for (int32_t g = 0; g < groups; ++g) {
        // The item count, one past the last index, stands for a group that starts after all items.
        // It stays in place when the name is null, empty or not found.
        int32_t found = items;
        const char* wanted = firsts[g];
        // An empty name is not searched for, so an item whose own name is empty can never become a
        // group's start.
        if (wanted != nullptr && wanted[0] != 0)
            for (int32_t i = from; i < items; ++i)
                if (names[i] != nullptr && std::strcmp(names[i], wanted) == 0) {
                    found = i;
                    // The first match from the previous start on wins, which settles items with
                    // equal names: one that lies before the preceding group's start is not
                    // considered.
                    break;
                }
        starts[g] = found;
        // The next search begins at this start and not one after it, so that two groups can name
        // the same item. Once a group falls to the end, the later ones do too: GroupItems {"", d}
        // gives {4, 4} for four items, as the search for d begins at 4.
        from = found;
    }
    const int result = _ui_attr_modify(list, ATTR_GROUP_ITEM_INDICES, starts.data(), groups);
    return result == -1 ? -1 : 0;
}

// The reverse of list_sync_group_starts(): the indices lead and the names follow. The starts {1,
// 3, 3, 4} over Names {a, b, c, d} give back {b, d, d, ""}.
int list_sync_group_items(db_handle list)
{
    const int32_t* starts = nullptr;
    const int32_t groups = ints_of(list, ATTR_GROUP_ITEM_INDICES, &starts);
    const char* const* names = nullptr;
    const int32_t items = texts_of(list, ATTR_NAMES, &names);
    // Only the pointers are collected, and they still belong to the stored Names; they are used up
    // by the write below, before this vector goes away.
    std::vector<const char*> firsts(static_cast<size_t>(groups));
    // A start equal to the item count becomes an empty name, which the other direction maps to the
    // item count again, so a group at the end survives the round trip. A negative start also
    // becomes empty and would come back as the item count.
    for (int32_t g = 0; g < groups; ++g)
        firsts[g] = starts[g] >= 0 && starts[g] < items ? names[starts[g]] : "";
    const int result = _ui_attr_modify(list, ATTR_GROUP_ITEMS, firsts.data(), groups);
    return result == -1 ? -1 : 0;
}

// Unlike the sync functions above, this one is also offered outside the namespace, through
// _ui_selectable_items_from_names(). It replaces SelectableItems as a whole with the positions of
// SelectableNames.
int select_items_from_names(db_handle component)
{
    return indices_from_names(component, ATTR_SELECTABLE_NAMES, ATTR_SELECTABLE_ITEMS);
}

// Registers the class's tables and trail actions first and fills the method slots last, so a
// failure returns -1 with no slot changed. The tables passed in already hold the superclass's
// methods where this class inherits them, and a slot not assigned here is left as it is.
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    // The name that error messages give as their source; it is that of the outer function, not of
    // this one.
    static const char* const caller = "_ui_list_get_methods";
    static const class_record record = {
        .private_attrs = s_list_private_attrs,
        .defaults = s_list_class_defaults,
        .application_attrs = s_list_appl_attrs,
        .dependencies = s_list_dependencies,
        .operations = s_list_operations,
        .item_attrs = s_list_item_attrs,
    };
    // Must come first: the trail actions below are set on the record of this class. No message is
    // raised here, unlike for the trail actions, and the helper is given the caller's name.
    if (register_class_record(caller, class_key, record) != 0)
        return -1;
    register_trail_class_actions();
    if (_ui_krn_set_trail_actions(class_key, s_list_trail_actions, count_of(s_list_trail_actions)) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    // Drops what was kept from an earlier start of the kernel in the same process, so that it is
    // looked up anew.
    list_forget_shared_bar_keyclass();
    class_methods->init_resource = list_init_resource;
    // The only slot here whose function is private to this module; without it, writing HorzCells
    // or VertCells with the value they hold would not run the layout again.
    methods->same_value = list_same_value;
    methods->modify = list_modify;
    // The inherited operation method has to be saved before the next line replaces it. In the
    // other order the List's own method would be stored as its superclass's, and passing an
    // operation on would call itself without end.
    list_superclass_operation() = methods->do_operation;
    methods->do_operation = list_do_operation;
    methods->inquire = list_inquire;
    methods->get_size = list_get_size;
    methods->pre_callback = list_pre_callback;
    methods->post_callback = list_post_callback;
    methods->destroy = list_destroy;
    methods->resize = list_resize;
    methods->unrealize = list_unrealize;
    methods->set_focus = list_set_focus;
    // This function sets the focus and then sends a Home or End key through the List's key
    // handling, so an arrow that enters the List lands on its first or last usable entry.
    methods->traverse_focus = list_focus_traversal;
    methods->allow_event = list_allow_event;
    methods->modify_notify = list_modify_notify;
    methods->refresh_colors_flags = list_refresh_colors;
    methods->action_notify = list_action_notify;
    methods->mousewheel = list_mousewheel;
    methods->get_child_nursery = list_get_nursery;
    methods->draw_foreground = list_draw_foreground;
    methods->parent_draw_background = list_parent_draw_background;
    // Gets the whole method table, so it can fill further slots that are not visible in the
    // assignments here; look there as well before adding one.
    list_take_trail_slots(methods);
    setup_methods->create_platform = list_create_instance;
    setup_methods->init_instance = list_setup_instance;
    return 0;
}

} // namespace list

// A plain entry point for callers outside the namespace; the result is 0, or -1 when the write
// fails.
int _ui_selectable_items_from_names(db_handle component)
{
    return list::select_items_from_names(component);
}

// The entry point through which the class is set up; the error messages raised on the way carry
// this name.
int _ui_list_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                         ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return list::get_methods(class_key, class_methods, setup_methods, methods);
}
