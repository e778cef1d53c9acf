// This module implements the Table's class record: its private attribute
// names, class defaults, application attributes, array dependencies,
// operations with their item attributes, trail actions and the slots it
// fills; the attribute writes it routes before the generic modify; and the
// conversions between the names and the indices of its three selections.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/table.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_trail_actions.h"

namespace table {
namespace {

// Ids the item-attribute lists name and no other file of the Table does.
enum : int32_t {
    // An alias with the same value as ATTR_HELP_TEXT_MSG_ID, so the column and cell lists below
    // carry the ordinary help text message id under this spelling.
    ATTR_HELP_TEXT_MSG_ID_ITEM = ATTR_HELP_TEXT_MSG_ID,
};

// Each attribute here has its start value under "Private" in s_table_class_defaults, in the same
// order, so a new private attribute needs a row in both arrays. The UI_ATTR_LIST_END row closes
// the list and must stay last. ATTR_TABLE_LAST_ENTERED_ROW and ATTR_TABLE_LAST_ENTERED_COLUMN are
// private by name but also stand in s_table_appl_attrs, because the trail replays them as ordinary
// writes.
const ui_krn_private_attr s_table_private_attrs[] = {
    {ATTR_TABLE_ROW_HEADERS, "_TableRowHeaders"},
    {ATTR_TABLE_COLUMN_HEADERS, "_TableColumnHeaders"},
    {ATTR_TABLE_COLUMN_MENU, "_TableColumnMenu"},
    {ATTR_TABLE_ROW_HEADER_WIDTH, "_TableRowHeaderWidth"},
    {ATTR_TABLE_COLUMN_HEADER_HEIGHT, "_TableColumnHeaderHeight"},
    {ATTR_TABLE_ACTIVE_WIDTH, "_TableActiveWidth"},
    {ATTR_TABLE_ACTIVE_HEIGHT, "_TableActiveHeight"},
    {ATTR_LOCKED_COLUMN_WIDTH, "_LockedColumnWidth"},
    {ATTR_LOCKED_ROW_HEIGHT, "_LockedRowHeight"},
    {ATTR_TABLE_X_OFFSET, "_TableXOffset"},
    {ATTR_TABLE_Y_OFFSET, "_TableYOffset"},
    {ATTR_FOCUS_ROW, "_FocusRow"},
    {ATTR_FOCUS_COLUMN, "_FocusColumn"},
    {ATTR_LIST_INNER_SHADOW, "_ListInnerShadow"},
    {ATTR_TABLE_HORZ_SPACING, "_TableHorzSpacing"},
    {ATTR_TABLE_VERT_SPACING, "_TableVertSpacing"},
    {ATTR_TABLE_COLUMN_MENU_WIDTH, "_TableColumnMenuWidth"},
    {ATTR_TABLE_COLUMN_MENU_OPEN, "_TableColumnMenuOpen"},
    {ATTR_TABLE_HOT_AREA, "_TableHotArea"},
    {ATTR_TABLE_LAST_ENTERED_ROW, "_TableLastEnteredRow"},
    {ATTR_TABLE_LAST_ENTERED_COLUMN, "_TableLastEnteredColumn"},
    {ATTR_TABLE_SELECT_TIMER, "_TableSelectTimer"},
    {ATTR_INIT_SELECTED_ITEMS, "_InitSelectedItems"},
    {ATTR_COLUMN_POPUP_MENUS, "_ColumnPopupMenus"},
    {ATTR_COLUMN_CHILD_MENUS, "_ColumnChildMenus"},
    {ATTR_COLUMN_SORT_ARROWS, "_ColumnSortArrows"},
    {ATTR_FINE_COLUMN_WIDTHS, "_FineColumnWidths"},
    {ATTR_INIT_COLUMN_WIDTHS, "_InitColumnWidths"},
    {ATTR_INIT_SELECTED_ROWS, "_InitSelectedRows"},
    {ATTR_INIT_SELECTED_COLUMNS, "_InitSelectedColumns"},
    {ATTR_COLUMN_HELP_TEXT, "_ColumnHelpText"},
    {ATTR_TABLE, "_Table"},
    {UI_ATTR_LIST_END, nullptr},
};

// The handle is narrowed to 32 signed bits before it widens to 64, so a bit pattern of 0xFFFFFFFF
// would become -1 and not 4294967295. ATTR_FONT starts with this value.
constexpr int64_t NO_HANDLE = static_cast<int32_t>(DB_HANDLE_ERROR);

// The default rows hold plain integers, so a UTF-16 text travels as its address. Pass string
// literals: they live as long as the program, while the address of a temporary would dangle in the
// defaults array.
intptr_t wide_default(const char16_t* text)
{
    // The cast drops the type, so nothing checks that a row given a wide text belongs to an
    // attribute that holds one; narrow texts go through text_default instead.
    return reinterpret_cast<intptr_t>(text);
}

// Arrays start empty: the first setup fills the row and column arrays once
// the names are known.
const ui_attr_default s_table_class_defaults[] = {
    // Rows, columns and cells.
    {ATTR_ROW_NAMES, 0}, {ATTR_ROW_LABELS, 0}, {ATTR_ROW_VISIBILITIES, 0}, {ATTR_ROW_FOREGROUND_COLORS, 0},
    {ATTR_ROW_BACKGROUND_COLORS, 0}, {ATTR_COLUMN_NAMES, 0}, {ATTR_COLUMN_LABELS, 0},
    {ATTR_COLUMN_VISIBILITIES, 0}, {ATTR_COLUMN_FOREGROUND_COLORS, 0}, {ATTR_COLUMN_BACKGROUND_COLORS, 0},
    {ATTR_COLUMN_WIDTHS, 0}, {ATTR_COLUMN_RESIZINGS, 0}, {ATTR_COLUMN_RESIZABLES, 0},
    // Selection.
    {ATTR_SELECTION_POLICY, 1}, {ATTR_ROW_SELECTION_POLICY, 0}, {ATTR_COLUMN_SELECTION_POLICY, 0},
    {ATTR_SELECTED_ITEMS, 0}, {ATTR_SELECTED_NAMES, 0}, {ATTR_SELECTED_ROWS, 0}, {ATTR_SELECTED_ROW_NAMES, 0},
    {ATTR_SELECTED_COLUMNS, 0}, {ATTR_SELECTED_COLUMN_NAMES, 0}, {ATTR_MIXED_VALUE, 0}, {ATTR_SEL_ANCHOR_POS, 0},
    {ATTR_SEL_ANCHOR_ROW, 0}, {ATTR_SEL_ANCHOR_COLUMN, 0}, {ATTR_FOCUS_ITEM, 0}, {ATTR_SELECTION_VISIBLE, 1},
    {ATTR_SELECT_ON_RMB, 1}, {ATTR_SELECT_DELAY, 0}, {ATTR_CLOSING, 1}, {ATTR_SELECT_COMMAND, text_default("")},
    {ATTR_SELECT_COMMAND_ID, 0}, {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_ACTIVATE_COMMAND_ID, 0},
    // Geometry and layout.
    {ATTR_COLUMNS, 16}, {ATTR_MIN_COLUMNS, 4}, {ATTR_VISIBLE_ROWS, 4}, {ATTR_MIN_ROWS, 1}, {ATTR_VISIBLE_LINES, 0},
    {ATTR_DEFAULT_COLUMN_WIDTH, 8}, {ATTR_LOCKED_COLUMNS, 0}, {ATTR_LOCKED_ROWS, 0}, {ATTR_LIST_ITEM_HEIGHT, 0},
    {ATTR_MAX_WIDTH, 0}, {ATTR_MAX_HEIGHT, 0}, {ATTR_HORZ_SCROLL, 0}, {ATTR_VERT_SCROLL, 0}, {ATTR_LEFT_POS, 0},
    {ATTR_TOP_POS, 0}, {ATTR_RIGHT_POS, 0}, {ATTR_BOTTOM_POS, 0}, {ATTR_HORZ_SCROLL_HEIGHT, 0},
    {ATTR_VERT_SCROLL_WIDTH, 0}, {ATTR_SCROLL_BARS_WHEN_NEEDED, 1}, {ATTR_SCROLL_BAR_POSITION, 9},
    {ATTR_DECORATED, 1}, {ATTR_LEFT_DECOR, 0}, {ATTR_TOP_DECOR, 0}, {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0},
    {ATTR_SHOW_GRID, 0}, {ATTR_TRUNCATE_LABEL, 1}, {ATTR_SIZE_BY_CONTENTS, 0}, {ATTR_ALIGNMENT, 0},
    {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0}, {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'},
    {ATTR_RICH_TEXT, 0},
    // Interaction.
    {ATTR_LAST_ENTERED_ITEM_ID, NO_POSITION_VALUE}, {ATTR_HIGHLIGHT, 0}, {ATTR_AUTO_HIGHLIGHT, 0},
    {ATTR_DRAG_ITEM_INDEX, NO_POSITION_VALUE}, {ATTR_DROP_ITEM_INDEX, NO_POSITION_VALUE}, {ATTR_CURSOR_POS, 0},
    {ATTR_KEY_PRESSED, 0}, {ATTR_LAST_KEY_PRESSED, 0}, {ATTR_TREE_KEY_PRESSED, 0}, {ATTR_ACTIVATE_ON_RETURN, 1},
    {ATTR_ALLOW_RETURN, 0}, {ATTR_ALLOW_TAB, 0}, {ATTR_ALLOW_SPACE, 0}, {ATTR_TRACKING, 1},
    {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_REDRAW, 1}, {ATTR_DISPLAY_FLAGS, 0}, {ATTR_HTMLID, text_default("")},
    {ATTR_HTML_ACTION, text_default("")}, {ATTR_VIEWABLE_NAMES, 0},
    // Appearance and the common component attributes.
    {ATTR_CLASS_PARTS, 0}, {ATTR_VISIBLE, 1}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_AUTO_SENSITIVE, 0},
    {ATTR_CURSOR, text_default("")}, {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_STYLE, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT, NO_HANDLE},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&FONT_SIZE_DEFAULT)}, {ATTR_FOREGROUND, 21},
    {ATTR_BACKGROUND, 22}, {ATTR_ALTERNATE_COLOR, NO_COLOR}, {ATTR_LINK_COLOR, 42}, {ATTR_MODAL_OVERRIDE, 0},
    {ATTR_USER_DATA, 0}, {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_LABEL, wide_default(u"")}, {ATTR_HELP_TEXT, wide_default(u"")},
    {ATTR_DEFAULT_HELP_TEXT, wide_default(u"")}, {ATTR_MAPPED, 0}, {ATTR_RESIZEABLE, 0},
    {ATTR_REMEMBER_POSITION, 1},
    // Placement.
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_WIDTH_GROUP, 0},
    {ATTR_HEIGHT_GROUP, 0},
    // Private.
    {ATTR_TABLE_ROW_HEADERS, 0}, {ATTR_TABLE_COLUMN_HEADERS, 0}, {ATTR_TABLE_COLUMN_MENU, 0},
    {ATTR_TABLE_ROW_HEADER_WIDTH, 0}, {ATTR_TABLE_COLUMN_HEADER_HEIGHT, 0}, {ATTR_TABLE_ACTIVE_WIDTH, 0},
    {ATTR_TABLE_ACTIVE_HEIGHT, 0}, {ATTR_LOCKED_COLUMN_WIDTH, 0}, {ATTR_LOCKED_ROW_HEIGHT, 0},
    {ATTR_TABLE_X_OFFSET, 0}, {ATTR_TABLE_Y_OFFSET, 0}, {ATTR_FOCUS_ROW, 0}, {ATTR_FOCUS_COLUMN, 0},
    {ATTR_LIST_INNER_SHADOW, 0}, {ATTR_TABLE_HORZ_SPACING, 3}, {ATTR_TABLE_VERT_SPACING, 1},
    {ATTR_TABLE_COLUMN_MENU_WIDTH, 0}, {ATTR_TABLE_COLUMN_MENU_OPEN, -1}, {ATTR_TABLE_HOT_AREA, -1},
    {ATTR_TABLE_LAST_ENTERED_ROW, text_default("")}, {ATTR_TABLE_LAST_ENTERED_COLUMN, text_default("")},
    {ATTR_TABLE_SELECT_TIMER, 0}, {ATTR_INIT_SELECTED_ITEMS, 0}, {ATTR_COLUMN_POPUP_MENUS, 0},
    {ATTR_COLUMN_CHILD_MENUS, 0}, {ATTR_COLUMN_SORT_ARROWS, 0}, {ATTR_FINE_COLUMN_WIDTHS, 0},
    {ATTR_INIT_COLUMN_WIDTHS, 0}, {ATTR_INIT_SELECTED_ROWS, 0}, {ATTR_INIT_SELECTED_COLUMNS, 0},
    {ATTR_COLUMN_HELP_TEXT, 0}, {ATTR_TABLE, 0},
    {UI_ATTR_END, 0},
};

// What an application may set, in registration order.
const int32_t s_table_appl_attrs[] = {
    // Rows and columns.
    ATTR_ROW_NAMES, ATTR_ROW_LABELS, ATTR_ROW_VISIBILITIES, ATTR_ROW_FOREGROUND_COLORS, ATTR_ROW_BACKGROUND_COLORS,
    ATTR_COLUMN_NAMES, ATTR_COLUMN_LABELS, ATTR_COLUMN_VISIBILITIES, ATTR_COLUMN_FOREGROUND_COLORS,
    ATTR_COLUMN_BACKGROUND_COLORS, ATTR_COLUMN_WIDTHS, ATTR_COLUMN_RESIZINGS, ATTR_COLUMN_RESIZABLES, ATTR_LABELS,
    // Selection.
    ATTR_SELECTION_POLICY, ATTR_ROW_SELECTION_POLICY, ATTR_COLUMN_SELECTION_POLICY, ATTR_SELECTED_ITEMS,
    ATTR_SELECTED_NAMES, ATTR_SELECTED_ROWS, ATTR_SELECTED_ROW_NAMES, ATTR_SELECTED_COLUMNS,
    ATTR_SELECTED_COLUMN_NAMES, ATTR_MIXED_VALUE, ATTR_SELECTION_VISIBLE, ATTR_SELECT_ON_RMB, ATTR_SELECT_DELAY,
    ATTR_SELECT_COMMAND, ATTR_SELECT_COMMAND_ID, ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID,
    // Geometry.
    ATTR_COLUMNS, ATTR_MIN_COLUMNS, ATTR_VISIBLE_ROWS, ATTR_MIN_ROWS, ATTR_ROWS, ATTR_DEFAULT_COLUMN_WIDTH,
    ATTR_LOCKED_COLUMNS, ATTR_LOCKED_ROWS, ATTR_SCROLL_BARS_WHEN_NEEDED, ATTR_SCROLL_BAR_POSITION, ATTR_DECORATED,
    ATTR_SHOW_GRID, ATTR_TRUNCATE_LABEL, ATTR_SIZE_BY_CONTENTS, ATTR_ALIGNMENT, ATTR_SYMBOL_NAMES,
    ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START, ATTR_TOKEN_END, ATTR_RICH_TEXT,
    // Interaction, and the trail's replay of the pointer's cell and links.
    ATTR_AUTO_HIGHLIGHT, ATTR_TABLE_LAST_ENTERED_ROW, ATTR_TABLE_LAST_ENTERED_COLUMN, ATTR_KEY_PRESSED,
    ATTR_ACTIVATE_ON_RETURN, ATTR_ALLOW_RETURN, ATTR_ALLOW_TAB, ATTR_ALLOW_SPACE, ATTR_TRACKING,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_REDRAW, ATTR_HTMLID, ATTR_HTML_ACTION,
    // The common ones.
    ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_VISIBLE, ATTR_MAPPED, ATTR_MOUSE_INPUT, ATTR_SENSITIVE,
    ATTR_AUTO_SENSITIVE, ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_FONT_CLASS,
    ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_ALTERNATE_COLOR,
    ATTR_LINK_COLOR, ATTR_MODAL_OVERRIDE, ATTR_USER_DATA, ATTR_VALID_DRAG_SITE, ATTR_VALID_DROP_SITE,
    ATTR_VALID_DROP_TYPES, ATTR_LABEL, ATTR_HELP_TEXT,
};
// Adding or removing an attribute must change this number too, or the build stops. ATTR_LABELS and
// ATTR_ROWS are in the list without a row in the class defaults; a write of ATTR_LABELS is turned
// into a call of table_set_row_labels by table_store.
static_assert(std::size(s_table_appl_attrs) == 90);

// The kernel widens and narrows these with their master.
const ui_krn_attr_dependency s_table_dependencies[] = {
    {ATTR_ROW_NAMES, ATTR_ROW_LABELS, 0},
    {ATTR_ROW_NAMES, ATTR_ROW_VISIBILITIES, 0},
    {ATTR_ROW_NAMES, ATTR_ROW_FOREGROUND_COLORS, 0},
    {ATTR_ROW_NAMES, ATTR_ROW_BACKGROUND_COLORS, 0},
    {ATTR_COLUMN_NAMES, ATTR_COLUMN_LABELS, 0},
    {ATTR_COLUMN_NAMES, ATTR_COLUMN_VISIBILITIES, 0},
    {ATTR_COLUMN_NAMES, ATTR_COLUMN_FOREGROUND_COLORS, 0},
    {ATTR_COLUMN_NAMES, ATTR_COLUMN_BACKGROUND_COLORS, 0},
    {ATTR_COLUMN_NAMES, ATTR_COLUMN_WIDTHS, 0},
    {ATTR_COLUMN_NAMES, ATTR_COLUMN_RESIZINGS, 0},
    {ATTR_COLUMN_NAMES, ATTR_COLUMN_RESIZABLES, 0},
};
// Four arrays follow the row names and seven follow the column names. The private per-column
// arrays, such as ATTR_COLUMN_SORT_ARROWS and ATTR_COLUMN_POPUP_MENUS, are not dependents, so this
// table does not make the kernel resize them with the columns.
static_assert(std::size(s_table_dependencies) == 11);

// Many operations come in two forms, one that takes names and one that takes indices. Every
// operation with a row in s_table_item_attrs is also listed here, and get_methods puts
// table_do_operation in the slot that carries them out. An operation added here without item
// attributes needs no row there.
const int32_t s_table_operations[] = {
    OP_INSERT_ROW, OP_INSERT_ROW_BY_INDEX, OP_INSERT_ROWS, OP_INSERT_ROWS_BY_INDEX, OP_DELETE_ROW,
    OP_DELETE_ROW_BY_INDEX, OP_DELETE_ROWS, OP_DELETE_ROWS_BY_INDEX, OP_MOVE_ROWS, OP_MOVE_ROWS_BY_INDEX,
    OP_INSERT_COLUMN, OP_INSERT_COLUMN_BY_INDEX, OP_INSERT_COLUMNS, OP_INSERT_COLUMNS_BY_INDEX, OP_DELETE_COLUMN,
    OP_DELETE_COLUMN_BY_INDEX, OP_DELETE_COLUMNS, OP_DELETE_COLUMNS_BY_INDEX, OP_MOVE_COLUMNS,
    OP_MOVE_COLUMNS_BY_INDEX, OP_GET_ANCHOR_CELL, OP_GET_FOCUS_CELL, OP_GET_LAST_ENTERED_CELL, OP_GET_DRAG_CELL,
    OP_GET_DROP_CELL, OP_GET_ANCHOR_CELL_INDEX, OP_GET_FOCUS_CELL_INDEX, OP_GET_LAST_ENTERED_CELL_INDEX,
    OP_GET_DRAG_CELL_INDEX, OP_GET_DROP_CELL_INDEX, OP_SET_ANCHOR_CELL, OP_SET_FOCUS_CELL,
    OP_SET_ANCHOR_CELL_BY_INDEX, OP_SET_FOCUS_CELL_BY_INDEX, OP_ROW_MODIFY, OP_ROW_INDEX_MODIFY, OP_ROW_INQUIRE,
    OP_ROW_INDEX_INQUIRE, OP_ROW_RETRIEVE, OP_ROW_INDEX_RETRIEVE, OP_COLUMN_MODIFY, OP_COLUMN_INDEX_MODIFY,
    OP_COLUMN_INQUIRE, OP_COLUMN_INDEX_INQUIRE, OP_COLUMN_RETRIEVE, OP_COLUMN_INDEX_RETRIEVE, OP_CELL_MODIFY,
    OP_CELL_INDEX_MODIFY, OP_CELL_INQUIRE, OP_CELL_INDEX_INQUIRE, OP_CELL_RETRIEVE, OP_CELL_INDEX_RETRIEVE,
    OP_CELL_COMPONENT_MODIFY, OP_CELL_INDEX_COMPONENT_MODIFY, OP_CELL_COMPONENT_INQUIRE,
    OP_CELL_INDEX_COMPONENT_INQUIRE, OP_CELL_COMPONENT_RETRIEVE, OP_CELL_INDEX_COMPONENT_RETRIEVE,
    OP_CELL_COMPONENT_DO_OPERATION, OP_CELL_INDEX_COMPONENT_DO_OPERATION, OP_ADD_COMPONENT, OP_COPY_COMPONENT,
    OP_DELETE_COMPONENT, OP_CELL_ADD_COMPONENT, OP_CELL_INDEX_ADD_COMPONENT, OP_CELL_COPY_COMPONENT,
    OP_CELL_INDEX_COPY_COMPONENT, OP_CELL_DELETE_COMPONENT, OP_CELL_INDEX_DELETE_COMPONENT,
    OP_SET_ROW_CELL_LABELS, OP_SET_COLUMN_CELL_LABELS, OP_SELECT_ROW_CELLS, OP_SELECT_ROW_CELLS_BY_INDEX,
    OP_SELECT_COLUMN_CELLS, OP_SELECT_COLUMN_CELLS_BY_INDEX, OP_SET_FONT, OP_INSERT_KEY, OP_GET_POPUP_SCREEN_RECT,
};
// The count guards against an operation slipping in or out unnoticed, so it changes together with
// the list.
static_assert(std::size(s_table_operations) == 78);

// The item attributes each operation's list may carry.
const int32_t s_insert_row_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_NAME, ATTR_LABEL, ATTR_LABEL_MSG_ID, ATTR_VISIBLE, ATTR_FOREGROUND,
    ATTR_BACKGROUND, ATTR_SELECTED,
};
// The batch form takes one array per property in place of single values. It has no name, message
// id or selection attribute, so rows inserted this way cannot be selected through the item list as
// a single row can.
const int32_t s_insert_rows_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_ROW_LABELS, ATTR_ROW_VISIBILITIES, ATTR_ROW_FOREGROUND_COLORS,
    ATTR_ROW_BACKGROUND_COLORS, ATTR_LABELS,
};
// Shared by the inquire and the retrieve operations, by name and by index. Compared with the
// insert list it adds ATTR_INDEX and ATTR_RECTANGLE, which are results and cannot be set, and
// leaves out the placement and the label's message id, which are inputs.
const int32_t s_row_inquire_attrs[] = {
    ATTR_INDEX, ATTR_NAME, ATTR_LABEL, ATTR_VISIBLE, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED, ATTR_RECTANGLE,
};
// Serves the inserts whole and the two column modifies through without_placement, since a column
// that already exists is not placed again. An attribute added here therefore becomes valid for
// inserting and for modifying at once.
const int32_t s_insert_column_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_NAME, ATTR_LABEL, ATTR_LABEL_MSG_ID, ATTR_HELP_TEXT, ATTR_HELP_TEXT_MSG_ID_ITEM,
    ATTR_WIDTH, ATTR_VISIBLE, ATTR_RESIZEABLE, ATTR_RESIZING, ATTR_SORT_ARROW, ATTR_FOREGROUND, ATTR_BACKGROUND,
    ATTR_SELECTED, ATTR_POPUP_MENU, ATTR_CHILD_MENU,
};
// As with rows, the batch form is narrower than the single one: help text, sort arrow, menus and
// selection have to be set per column afterwards.
const int32_t s_insert_columns_attrs[] = {
    ATTR_RELATIVE_PLACEMENT, ATTR_COLUMN_LABELS, ATTR_COLUMN_WIDTHS, ATTR_COLUMN_VISIBILITIES,
    ATTR_COLUMN_RESIZABLES, ATTR_COLUMN_RESIZINGS, ATTR_COLUMN_FOREGROUND_COLORS, ATTR_COLUMN_BACKGROUND_COLORS,
};
// The insert list without the placement and the two message ids, plus ATTR_INDEX and
// ATTR_RECTANGLE as results. A column property that is added to the insert list and should be
// readable has to be added here as well.
const int32_t s_column_inquire_attrs[] = {
    ATTR_INDEX, ATTR_NAME, ATTR_LABEL, ATTR_HELP_TEXT, ATTR_WIDTH, ATTR_VISIBLE, ATTR_RESIZEABLE, ATTR_RESIZING,
    ATTR_SORT_ARROW, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED, ATTR_POPUP_MENU, ATTR_CHILD_MENU,
    ATTR_RECTANGLE,
};
// The attachments and offsets use the same ids as the Table's own placement attributes. In an item
// list they belong to the cell, while a write of the same attachment on the Table itself goes
// through table_store.
const int32_t s_cell_modify_attrs[] = {
    ATTR_LABEL, ATTR_LABEL_MSG_ID, ATTR_TRUNCATE_LABEL, ATTR_ATTACH_LEFT, ATTR_ATTACH_TOP, ATTR_ATTACH_RIGHT,
    ATTR_ATTACH_BOTTOM, ATTR_LEFT_OFFSET, ATTR_TOP_OFFSET, ATTR_RIGHT_OFFSET, ATTR_BOTTOM_OFFSET, ATTR_LINK,
    ATTR_HELP_TEXT, ATTR_HELP_TEXT_MSG_ID_ITEM, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED, ATTR_SENSITIVE,
    ATTR_USER_DATA, ATTR_POPUP_MENU, ATTR_INHERIT_POPUP_MENU, ATTR_VALID_DRAG_SITE, ATTR_COMPONENT,
};
// Mirrors the modify list without the two message ids and with ATTR_RECTANGLE, which can be read
// but not set. Keep the two lists in step when a cell gains a property.
const int32_t s_cell_inquire_attrs[] = {
    ATTR_LABEL, ATTR_TRUNCATE_LABEL, ATTR_ATTACH_LEFT, ATTR_ATTACH_TOP, ATTR_ATTACH_RIGHT, ATTR_ATTACH_BOTTOM,
    ATTR_LEFT_OFFSET, ATTR_TOP_OFFSET, ATTR_RIGHT_OFFSET, ATTR_BOTTOM_OFFSET, ATTR_LINK, ATTR_HELP_TEXT,
    ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED, ATTR_SENSITIVE, ATTR_USER_DATA, ATTR_POPUP_MENU,
    ATTR_INHERIT_POPUP_MENU, ATTR_VALID_DRAG_SITE, ATTR_COMPONENT, ATTR_RECTANGLE,
};
// Copying a component on the Table itself is the one component operation with an item list; the
// cell forms of the copy have no row in s_table_item_attrs.
const int32_t s_copy_component_attrs[] = {ATTR_COPY_ACTIONS};

// Name and index forms of an operation share one list, so both accept the same attributes. The
// insert lists carry ATTR_RELATIVE_PLACEMENT, and the modify rows reuse them through
// without_placement; both lists passed to it begin with that attribute.
const ui_krn_op_item_attrs s_table_item_attrs[] = {
    whole(OP_INSERT_ROW, s_insert_row_attrs),
    whole(OP_INSERT_ROW_BY_INDEX, s_insert_row_attrs),
    whole(OP_INSERT_ROWS, s_insert_rows_attrs),
    whole(OP_INSERT_ROWS_BY_INDEX, s_insert_rows_attrs),
    without_placement(OP_ROW_MODIFY, s_insert_row_attrs),
    without_placement(OP_ROW_INDEX_MODIFY, s_insert_row_attrs),
    whole(OP_ROW_INQUIRE, s_row_inquire_attrs),
    whole(OP_ROW_INDEX_INQUIRE, s_row_inquire_attrs),
    whole(OP_ROW_RETRIEVE, s_row_inquire_attrs),
    whole(OP_ROW_INDEX_RETRIEVE, s_row_inquire_attrs),
    whole(OP_INSERT_COLUMN, s_insert_column_attrs),
    whole(OP_INSERT_COLUMN_BY_INDEX, s_insert_column_attrs),
    whole(OP_INSERT_COLUMNS, s_insert_columns_attrs),
    whole(OP_INSERT_COLUMNS_BY_INDEX, s_insert_columns_attrs),
    without_placement(OP_COLUMN_MODIFY, s_insert_column_attrs),
    without_placement(OP_COLUMN_INDEX_MODIFY, s_insert_column_attrs),
    whole(OP_COLUMN_INQUIRE, s_column_inquire_attrs),
    whole(OP_COLUMN_INDEX_INQUIRE, s_column_inquire_attrs),
    whole(OP_COLUMN_RETRIEVE, s_column_inquire_attrs),
    whole(OP_COLUMN_INDEX_RETRIEVE, s_column_inquire_attrs),
    whole(OP_CELL_MODIFY, s_cell_modify_attrs),
    whole(OP_CELL_INDEX_MODIFY, s_cell_modify_attrs),
    whole(OP_CELL_INQUIRE, s_cell_inquire_attrs),
    whole(OP_CELL_INDEX_INQUIRE, s_cell_inquire_attrs),
    whole(OP_CELL_RETRIEVE, s_cell_inquire_attrs),
    whole(OP_CELL_INDEX_RETRIEVE, s_cell_inquire_attrs),
    whole(OP_COPY_COMPONENT, s_copy_component_attrs),
};

// Bit number = position.
const int32_t s_table_trail_actions[] = {
    UI_ACTION_ARM,     UI_ACTION_DISARM,    UI_ACTION_SELECT,       UI_ACTION_ACTIVATE,
    UI_ACTION_KEY,     UI_ACTION_FOCUS_IN,  UI_ACTION_FOCUS_OUT,    UI_ACTION_TRIGGER,
    UI_ACTION_R_BUTTON_ARM, UI_ACTION_ROW_SELECT, UI_ACTION_COLUMN_SELECT, UI_ACTION_FOCUS,
};
// Since the position is the bit, UI_ACTION_ARM is bit 0, UI_ACTION_ROW_SELECT bit 9 and
// UI_ACTION_FOCUS bit 11. Inserting an action in the middle would shift the bits of all that
// follow, so a new one goes at the end. The link actions are not in this array:
// register_trail_class_actions registers them on their own.
static_assert(std::size(s_table_trail_actions) == 12);

// The row stands before the column because set_last_entered_column uses up the kept row name when
// the column arrives. Replayed the other way round, the column would be paired with an empty or
// earlier row.
const int32_t s_html_trail_attrs[] = {ATTR_TABLE_LAST_ENTERED_ROW, ATTR_TABLE_LAST_ENTERED_COLUMN, ATTR_HTMLID,
                                      ATTR_HTML_ACTION};

// A second start of the kernel in one process finds the rows registered
// already: that refusal is no failure.
void register_trail_class_actions()
{
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_TABLE, UI_ACTION_ROW_SELECT, ATTR_SELECTED_ROW_NAMES);
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_TABLE, UI_ACTION_COLUMN_SELECT,
                                                   ATTR_SELECTED_COLUMN_NAMES);
    // The four link actions share one attribute list, so the replay of each one restores the cell
    // before the link's id and action.
    for (int32_t action :
         {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE, UI_ACTION_HTML_R_BUTTON_ARM})
        (void)_ui_krn_trail_register_class_action(KRN_CLASS_TABLE, action, count_of(s_html_trail_attrs),
                                                  s_html_trail_attrs);
}

// The three policies run the modify even with the value they hold (it
// re-applies the default selection), and so do the row and column names
// (the same names again empty every cell); every other unchanged value is
// skipped.
int table_same_value(db_handle, int32_t attribute, const void*, int32_t)
{
    // A result of 1 lets the modify run with an equal value, and 0 lets the kernel skip it. An
    // attribute whose modify has effects beyond the stored value belongs in this condition, or
    // writing it again would do nothing.
    return attribute == ATTR_SELECTION_POLICY || attribute == ATTR_ROW_SELECTION_POLICY ||
                   attribute == ATTR_COLUMN_SELECTION_POLICY || attribute == ATTR_ROW_NAMES ||
                   attribute == ATTR_COLUMN_NAMES
               ? 1
               : 0;
}

// The last entered cell becomes (_TableLastEnteredRow, column), as the
// trail replays it; the kept row name is used once.
int set_last_entered_column(db_handle table, const char* column_name)
{
    // The row name was left here by an earlier write of ATTR_TABLE_LAST_ENTERED_ROW, which
    // table_store lets through its default branch like any other value.
    const char* row_name = text_or_null(table, ATTR_TABLE_LAST_ENTERED_ROW);
    // The row is resolved before the kept name is emptied below, as the lookup still needs the
    // text.
    const int32_t row = table_row_index(table, row_name, NameLookup::MustExist);
    // With no valid row the column is not looked up at all; -1 carries the failure to the test
    // below.
    const int32_t column = row < 0 ? -1 : table_column_index(table, column_name, NameLookup::MustExist);
    (void)_ui_attr_modify_str(table, ATTR_TABLE_LAST_ENTERED_ROW, "");
    // The test comes after the kept name has been emptied, so a failed replay also uses it up and
    // a later column cannot be joined to a stale row.
    if (row < 0 || column < 0)
        return -1;
    // Cells are numbered row by row: with 4 columns, row 2 and column 1 give position 2 * 4 + 1 =
    // 9. table_sync_selected_names takes such a number apart again.
    return _ui_attr_modify_int(table, ATTR_LAST_ENTERED_ITEM_ID, cell_position(row, column, column_count(table)));
}

} // namespace

// Writes one attribute and picks the route by its id: the attachments go straight to the database,
// ATTR_LABELS and the last entered column are translated into other writes, and the rest takes the
// generic class modify. The value's real type depends on the attribute, so each branch casts it
// for itself.
int table_store(db_handle table, int32_t attribute, const void* value, int32_t count)
{
    // This runs before the value is stored, and it is not undone if the store then fails.
    if (attribute == ATTR_ROW_LABELS || attribute == ATTR_ROW_NAMES)
        table_kept_rows_changed(table);
    // An attribute that needs its own treatment gets a case here; without one it falls into the
    // generic modify together with its platform notification.
    switch (attribute) {
    // The four attachments are written directly, so neither the generic modify nor
    // table_platform_notify sees them. The database result is reduced to 0 or -1, the convention
    // of the other functions here.
    case ATTR_ATTACH_LEFT:
    case ATTR_ATTACH_RIGHT:
    case ATTR_ATTACH_TOP:
    case ATTR_ATTACH_BOTTOM:
        return _ui_attr_modify(table, attribute, value, count) == -1 ? -1 : 0;
    // The value is an array of count UTF-16 texts. Nothing is stored under ATTR_LABELS by this
    // function itself; the texts are handed on and the helper's result is returned as it is.
    case ATTR_LABELS:
        return table_set_row_labels(table, count, static_cast<const char16_t* const*>(value));
    // The column name completes the pair begun by the row name, so this write ends in
    // ATTR_LAST_ENTERED_ITEM_ID, and ATTR_TABLE_LAST_ENTERED_COLUMN itself is left unchanged.
    case ATTR_TABLE_LAST_ENTERED_COLUMN:
        return set_last_entered_column(table, static_cast<const char*>(value));
    default:
        // table_modify passes the change to the bars after its reactions.
        return _ui_genclass_modify(table, attribute, value, count, nullptr, nullptr, nullptr, table_platform_notify,
                                   GenSubComponents::LeftToKind);
    }
}

namespace {

// The first setup: the style and the font resolved, and a Table made with
// its names has its per-row and per-column arrays and its cells.
int table_init_instance(db_handle, db_handle table, const char*)
{
    (void)_ui_style_update_component_style_id(table);
    (void)_ui_font_reset_component(table);
    // This result alone decides whether the setup succeeds; those of the style and font steps are
    // dropped.
    return table_reset_line_arrays(table, LINES_FROM_RESOURCE);
}

// Takes the Table apart from the outside in: gesture and kept state, platform level, images,
// cells, and last the generic destroy. Each step still works through the table handle, so a new
// one belongs before the final call.
int table_destroy(db_handle table)
{
    // The attributes whose images are released through the Button's helper below. The list is
    // static const because it is the same for every Table.
    static const int32_t loaded[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
    table_forget_gesture(table);
    table_forget_kept(table);
    (void)comp::drop_platform_level(table, table_platform().destroy);
    (void)_ui_text_free_symbol_images(table);
    btn::btn_destroy_images(table, loaded, count_of(loaded));
    table_free_cell_store(table);
    // The generic destroy goes last, since the steps above need the table to exist. Its result is
    // the one reported; a failure in the platform or symbol image step does not stop the teardown.
    return _ui_genclass_destroy(table);
}

// Writes the names at the indices (each one inside names) into the text array.
int names_from_indices(db_handle table, int32_t indices_attribute, int32_t names_attribute, int32_t out_attribute)
{
    const int32_t* indices = nullptr;
    const int32_t count = ints_of(table, indices_attribute, &indices);
    const char* const* names = nullptr;
    const int32_t name_count = texts_of(table, names_attribute, &names);
    // The database copies the texts before the stored names can move.
    std::vector<const char*> picked;
    // Indices outside the names are skipped without an error: with 3 names, the indices 0, 5 and 2
    // yield the first and the third name. Order and duplicates of the index array are kept. This
    // happens when a selection is older than the current names.
    for (int32_t i = 0; i < count; ++i)
        if (indices[i] >= 0 && indices[i] < name_count)
            picked.push_back(names[indices[i]]);
    // The vector holds borrowed pointers and no copies of the texts, so the write must come before
    // anything else changes the names. With nothing picked the count is 0 and the stored array
    // becomes empty.
    return _ui_attr_modify(table, out_attribute, picked.data(), static_cast<int32_t>(picked.size())) == -1 ? -1
                                                                                                           : 0;
}

// The ascending set of the indices found.
int store_found_indices(db_handle table, int32_t attribute, std::vector<int32_t>& indices)
{
    // Sorting has to come first, because std::unique drops equal neighbours and nothing else: 4,
    // 1, 4 becomes 1, 4, 4 and then 1, 4. The caller's vector is changed in place.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // An empty vector writes an array of count 0, which clears the selection instead of leaving
    // the former one.
    return _ui_attr_modify(table, attribute, indices.data(), static_cast<int32_t>(indices.size())) == -1 ? -1 : 0;
}

// The reverse of names_from_indices. A name that is not in the master array is left out without an
// error and the names attribute is not corrected, so afterwards it can hold more entries than the
// indices. The order in which the names were given is lost, as the result is stored ascending.
int indices_from_names(db_handle table, int32_t names_attribute, int32_t master_attribute, int32_t out_attribute)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(table, names_attribute, &names);
    std::vector<int32_t> found;
    for (int32_t i = 0; i < count; ++i) {
        // A negative result means the name was not found; such entries must not reach the index
        // array, where they would stand for no line.
        const int32_t index = table_name_index(table, master_attribute, names[i]);
        if (index >= 0)
            found.push_back(index);
    }
    return store_found_indices(table, out_attribute, found);
}

} // namespace

// The number of row names is the number of rows; no separate count is kept that could drift from
// it. The pointer to the names is not needed and is dropped.
int32_t row_count(db_handle table)
{
    const void* names = nullptr;
    return array_of(table, ATTR_ROW_NAMES, &names);
}

// This is also the factor in the cell numbering. When it changes, every stored cell position means
// another cell: position 9 is row 2, column 1 with 4 columns but row 1, column 4 with 5.
int32_t column_count(db_handle table)
{
    const void* names = nullptr;
    return array_of(table, ATTR_COLUMN_NAMES, &names);
}

int32_t row_height_divisor(db_handle table)
{
    // ATTR_LIST_ITEM_HEIGHT starts at 0 in the class defaults, so the lower bound of 1 keeps a
    // caller from dividing by zero before a height is known.
    return std::max(1, int_of(table, ATTR_LIST_ITEM_HEIGHT));
}

// Rebuilds ATTR_SELECTED_NAMES from the cell positions in ATTR_SELECTED_ITEMS as a flat array of
// row name, column name, row name, column name. The positions are the source here and are not
// changed; table_sync_selected_items works the other way.
int table_sync_selected_names(db_handle table)
{
    const int32_t* selected = nullptr;
    const int32_t count = ints_of(table, ATTR_SELECTED_ITEMS, &selected);
    const char* const* rows = nullptr;
    const int32_t row_total = texts_of(table, ATTR_ROW_NAMES, &rows);
    const char* const* columns = nullptr;
    const int32_t column_total = texts_of(table, ATTR_COLUMN_NAMES, &columns);
    std::vector<const char*> pairs;
    // The test for columns stands in the loop condition because the body divides by their number;
    // a Table without columns ends up with an empty name list.
    for (int32_t i = 0; i < count && column_total > 0; ++i) {
        // Undoes the row by row numbering: with 4 columns, position 9 gives row 9 / 4 = 2 and
        // column 9 % 4 = 1.
        const int32_t row = selected[i] / column_total;
        const int32_t column = selected[i] % column_total;
        // The position itself is tested for being negative, as the row would not show it: C++
        // division rounds toward zero, so -1 with 4 columns gives row 0 and column -1. For other
        // positions the remainder is always a valid column, and the row alone needs an upper
        // limit.
        if (selected[i] < 0 || row >= row_total)
            continue;
        pairs.push_back(rows[row]);
        pairs.push_back(columns[column]);
    }
    // The count passed is the number of texts, two for each selected cell.
    return _ui_attr_modify(table, ATTR_SELECTED_NAMES, pairs.data(), static_cast<int32_t>(pairs.size())) == -1
               ? -1
               : 0;
}

// To be called when the row indices have changed and the names must follow. Calling it after a
// change of the names would overwrite them from the old indices; that case belongs to
// table_sync_selected_rows.
int table_sync_selected_row_names(db_handle table)
{
    return names_from_indices(table, ATTR_SELECTED_ROWS, ATTR_ROW_NAMES, ATTR_SELECTED_ROW_NAMES);
}

int table_sync_selected_column_names(db_handle table)
{
    return names_from_indices(table, ATTR_SELECTED_COLUMNS, ATTR_COLUMN_NAMES, ATTR_SELECTED_COLUMN_NAMES);
}

// Rebuilds the cell positions from the flat name pairs. It reads the column names as they are now,
// so it has to run after a change of columns, not before.
int table_sync_selected_items(db_handle table)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(table, ATTR_SELECTED_NAMES, &names);
    const int32_t columns = column_count(table);
    std::vector<int32_t> found;
    // Names are read in twos, and the bound i + 1 < count ignores a last row name without a
    // column: 5 texts give 2 pairs.
    for (int32_t i = 0; i + 1 < count; i += 2) {
        const int32_t row = table_name_index(table, ATTR_ROW_NAMES, names[i]);
        const int32_t column = table_name_index(table, ATTR_COLUMN_NAMES, names[i + 1]);
        // Both halves must be found. With a column of -1 the arithmetic would still give a
        // believable position, such as 2 * 4 - 1 = 7 with 4 columns, which is a cell of the row
        // before.
        if (row >= 0 && column >= 0)
            found.push_back(cell_position(row, column, columns));
    }
    return store_found_indices(table, ATTR_SELECTED_ITEMS, found);
}

// Here the row names are the source. Since they are looked up in the present ATTR_ROW_NAMES, a
// selection can be carried over by name when rows have moved to other indices.
int table_sync_selected_rows(db_handle table)
{
    return indices_from_names(table, ATTR_SELECTED_ROW_NAMES, ATTR_ROW_NAMES, ATTR_SELECTED_ROWS);
}

int table_sync_selected_columns(db_handle table)
{
    return indices_from_names(table, ATTR_SELECTED_COLUMN_NAMES, ATTR_COLUMN_NAMES, ATTR_SELECTED_COLUMNS);
}

// Returns a reference to the one saved slot, so get_methods can assign through it while
// table_superclass_background hands out its value. It holds null until get_methods has run.
KrnDrawBackgroundFn*& superclass_background()
{
    static KrnDrawBackgroundFn* saved = nullptr;
    return saved;
}

// Registers the class record and fills the method slots. The methods structure must come in
// holding the superclass's functions, because some of them are saved before the Table's own take
// their place.
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_table_get_methods";
    static const class_record record = {
        .private_attrs = s_table_private_attrs,
        .defaults = s_table_class_defaults,
        .application_attrs = s_table_appl_attrs,
        .dependencies = s_table_dependencies,
        .operations = s_table_operations,
        .item_attrs = s_table_item_attrs,
        .trail_actions = s_table_trail_actions,
        .trail_mode = TrailMode::Set,
    };
    // If the record is refused, the function returns before any slot is changed and before the
    // saved superclass functions are replaced.
    if (register_class_record(caller, class_key, record) != 0)
        return -1;
    register_trail_class_actions();
    table_forget_shared_bar_keyclass();
    // This must precede the assignment of parent_draw_background further down. Saved afterwards,
    // the slot would hold the Table's own function, and a call meant for the superclass would come
    // back to the Table.
    superclass_background() = methods->parent_draw_background;
    class_methods->init_resource = table_init_resource;
    setup_methods->init_instance = table_init_instance;
    setup_methods->create_platform = table_style_setup;
    methods->same_value = table_same_value;
    methods->modify = table_modify;
    // table_superclass_operation gives a reference to a saved slot, just as superclass_background
    // does, and the same order applies: save first, then replace on the next line.
    table_superclass_operation() = methods->do_operation;
    methods->do_operation = table_do_operation;
    // Both trail functions are handed over together while the slots still hold the superclass's
    // versions; the two lines below overwrite them.
    table_keep_superclass_trail(methods->write_trail_data, methods->read_trail_data);
    methods->write_trail_data = table_write_trail_data;
    methods->read_trail_data = table_read_trail_data;
    // From here on the former functions are not saved, apart from parent_draw_background, which
    // was taken above. A method that needs the superclass's behaviour has to call it by name, as
    // table_destroy does with _ui_genclass_destroy.
    methods->modify_notify = table_modify_notify;
    methods->inquire = table_inquire;
    methods->validate = table_validate;
    methods->refresh_colors_flags = table_refresh_colors;
    methods->destroy = table_destroy;
    methods->resize = table_resize;
    methods->unrealize = table_unrealize;
    methods->get_size = table_get_size;
    methods->draw_foreground = table_draw_foreground;
    methods->parent_draw_background = table_parent_draw_background;
    methods->set_focus = table_set_focus;
    methods->allow_event = table_allow_event;
    methods->get_nursery = table_get_nursery;
    methods->get_child_nursery = table_get_child_nursery;
    methods->pre_callback = table_pre_callback;
    methods->post_callback = table_post_callback;
    methods->action_notify = table_action_notify;
    methods->mousewheel = table_mousewheel;
    methods->child_resized = table_child_resized;
    return 0;
}

// Gives the rest of the Table the saved function without letting it change the slot. The result is
// null before get_methods has run.
KrnDrawBackgroundFn* table_superclass_background()
{
    return superclass_background();
}

} // namespace table

int _ui_table_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return table::get_methods(class_key, class_methods, setup_methods, methods);
}
