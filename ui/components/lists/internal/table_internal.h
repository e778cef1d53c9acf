// What the Table's files share: its attribute ids, the cell store (one
// TableCellRecord per cell, owned by the _Table pointer array, one element
// per row), the cell position values, the name and index conversions of the
// three selections, the lookups and hit tests, and the geometry that lays
// the header strips, four cell areas and two bars out. Everything else is
// kept as attributes of the Table's key; nothing here reports unless its
// contract says so. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/ui_geometry.h"
#include "ui/kernel/krn_class.h"
#include "ui/platform/plat_view.h"

struct ui_timer;

namespace table {

using namespace comp;

// Attribute ids the Table names beside the shared ones.
enum : int32_t {
    ATTR_ROW_FOREGROUND_COLORS = 6,
    ATTR_ROW_BACKGROUND_COLORS = 8,
    ATTR_COLUMN_FOREGROUND_COLORS = 9,
    ATTR_SELECTION_POLICY = 10,
    ATTR_RELATIVE_PLACEMENT = 24,
    ATTR_USER_INPUT = 30,
    ATTR_VISIBLE_ROWS = 32,
    ATTR_COLUMN_BACKGROUND_COLORS = 66,
    ATTR_COMPONENT = 140,
    ATTR_MIXED_VALUE = 177,
    ATTR_SEL_ANCHOR_POS = 186,
    ATTR_LEFT_POS = 190,
    ATTR_RIGHT_POS = 191,
    ATTR_MIN_COLUMNS = 194,
    ATTR_MIN_ROWS = 195,
    ATTR_SELECTION_VISIBLE = 196,
    ATTR_TOP_POS = 197,
    ATTR_BOTTOM_POS = 198,
    ATTR_HORZ_SCROLL = 199,
    ATTR_VERT_SCROLL = 200,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_SELECT_COMMAND = 272,
    ATTR_SELECT_COMMAND_ID = 273,
    ATTR_TREE_KEY_PRESSED = 285,
    ATTR_LIST_ITEM_HEIGHT = 290,
    ATTR_MAX_HEIGHT = 292,
    ATTR_HORZ_SCROLL_HEIGHT = 293,
    ATTR_VERT_SCROLL_WIDTH = 294,
    ATTR_FOCUS_ITEM = 295,
    ATTR_SEL_ANCHOR_ROW = 315,
    ATTR_SEL_ANCHOR_COLUMN = 316,
    ATTR_VISIBLE_LINES = 318,
    ATTR_HTML_ACTION = 325,
    ATTR_REMEMBER_POSITION = 230,
    ATTR_SORT_ARROW = 333,
    ATTR_DEFAULT_HELP_TEXT = 335,
    ATTR_AUTO_HIGHLIGHT = 344,
    ATTR_LAST_ENTERED_ITEM_ID = 347,
    ATTR_ROW_NAMES = 348,
    ATTR_COLUMN_NAMES = 349,
    ATTR_ROW_LABELS = 350,
    ATTR_COLUMN_LABELS = 351,
    ATTR_SELECT_ON_RMB = 355,
    ATTR_ACTIVATE_ON_RETURN = 357,
    ATTR_ALLOW_RETURN = 358,
    ATTR_ALLOW_TAB = 359,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_COLUMN_WIDTHS = 369,
    ATTR_COLUMN_RESIZINGS = 370,
    ATTR_SHOW_GRID = 373,
    ATTR_DEFAULT_COLUMN_WIDTH = 374,
    ATTR_DRAG_ITEM_INDEX = 425,
    ATTR_DROP_ITEM_INDEX = 427,
    ATTR_CHILD_MENU = 431,
    ATTR_ALLOW_SPACE = 433,
    ATTR_RESIZING = 440,
    ATTR_SELECTED_COLUMN_NAMES = 442,
    ATTR_SELECTED_COLUMNS = 443,
    ATTR_LOCKED_COLUMNS = 445,
    ATTR_LOCKED_ROWS = 447,
    ATTR_LABEL_MSG_ID = 455,
    ATTR_COLUMN_SELECTION_POLICY = 465,
    ATTR_ROW_VISIBILITIES = 486,
    ATTR_COLUMN_VISIBILITIES = 487,
    ATTR_SELECTED_ROW_NAMES = 488,
    ATTR_SELECTED_ROWS = 489,
    ATTR_ROW_SELECTION_POLICY = 491,
    ATTR_LINK_COLOR = 499,
    ATTR_LINK = 500,
    ATTR_COLUMN_RESIZABLES = 509,
    ATTR_SELECTED = 516,
    ATTR_INHERIT_POPUP_MENU = 529,
    ATTR_AUTO_SENSITIVE = 536,
    ATTR_ALTERNATE_COLOR = 541,
    ATTR_CLOSING = 542,
    ATTR_INDEX = 554,
    ATTR_VIEWABLE_NAMES = 556,
    ATTR_HTMLID = 557,
};

// The Table's private attributes.
enum : int32_t {
    ATTR_TABLE_ROW_HEADERS = 600,
    ATTR_TABLE_COLUMN_HEADERS = 601,
    ATTR_TABLE_COLUMN_MENU = 602,
    ATTR_TABLE_ROW_HEADER_WIDTH = 616,
    ATTR_TABLE_COLUMN_HEADER_HEIGHT = 617,
    ATTR_TABLE_ACTIVE_WIDTH = 618,
    ATTR_TABLE_ACTIVE_HEIGHT = 619,
    ATTR_LOCKED_COLUMN_WIDTH = 620,
    ATTR_LOCKED_ROW_HEIGHT = 621,
    ATTR_TABLE_X_OFFSET = 622,
    ATTR_TABLE_Y_OFFSET = 623,
    ATTR_FOCUS_ROW = 624,
    ATTR_FOCUS_COLUMN = 625,
    ATTR_LIST_INNER_SHADOW = 626,
    ATTR_TABLE_HORZ_SPACING = 627,
    ATTR_TABLE_VERT_SPACING = 628,
    ATTR_TABLE_COLUMN_MENU_WIDTH = 629,
    ATTR_TABLE_COLUMN_MENU_OPEN = 630,
    ATTR_TABLE_HOT_AREA = 631,
    ATTR_TABLE_LAST_ENTERED_ROW = 648,
    ATTR_TABLE_LAST_ENTERED_COLUMN = 649,
    ATTR_TABLE_SELECT_TIMER = 680,
    ATTR_INIT_SELECTED_ITEMS = 696,
    ATTR_COLUMN_POPUP_MENUS = 697,
    ATTR_COLUMN_CHILD_MENUS = 698,
    ATTR_COLUMN_SORT_ARROWS = 699,
    ATTR_FINE_COLUMN_WIDTHS = 700,
    ATTR_INIT_COLUMN_WIDTHS = 701,
    ATTR_INIT_SELECTED_ROWS = 702,
    ATTR_INIT_SELECTED_COLUMNS = 703,
    ATTR_COLUMN_HELP_TEXT = 744,
    ATTR_TABLE = 760,
};

// The operations of the Table beside the shared ones.
enum : int32_t {
    OP_INSERT_ROW = 2333,
    OP_INSERT_ROW_BY_INDEX = 2334,
    OP_INSERT_ROWS = 2130,
    OP_INSERT_ROWS_BY_INDEX = 2227,
    OP_DELETE_ROW = 2343,
    OP_DELETE_ROW_BY_INDEX = 2344,
    OP_DELETE_ROWS = 2131,
    OP_DELETE_ROWS_BY_INDEX = 2305,
    OP_MOVE_ROWS = 2225,
    OP_MOVE_ROWS_BY_INDEX = 2302,
    OP_INSERT_COLUMN = 2335,
    OP_INSERT_COLUMN_BY_INDEX = 2336,
    OP_INSERT_COLUMNS = 2132,
    OP_INSERT_COLUMNS_BY_INDEX = 2228,
    OP_DELETE_COLUMN = 2345,
    OP_DELETE_COLUMN_BY_INDEX = 2346,
    OP_DELETE_COLUMNS = 2133,
    OP_DELETE_COLUMNS_BY_INDEX = 2306,
    OP_MOVE_COLUMNS = 2226,
    OP_MOVE_COLUMNS_BY_INDEX = 2303,
    OP_GET_ANCHOR_CELL = 2174,
    OP_GET_FOCUS_CELL = 2175,
    OP_GET_LAST_ENTERED_CELL = 2214,
    OP_GET_DRAG_CELL = 2221,
    OP_GET_DROP_CELL = 2222,
    OP_GET_ANCHOR_CELL_INDEX = 2320,
    OP_GET_FOCUS_CELL_INDEX = 2322,
    OP_GET_LAST_ENTERED_CELL_INDEX = 2324,
    OP_GET_DRAG_CELL_INDEX = 2326,
    OP_GET_DROP_CELL_INDEX = 2328,
    OP_SET_ANCHOR_CELL = 2176,
    OP_SET_FOCUS_CELL = 2177,
    OP_SET_ANCHOR_CELL_BY_INDEX = 2321,
    OP_SET_FOCUS_CELL_BY_INDEX = 2323,
    OP_ROW_MODIFY = 2186,
    OP_ROW_INDEX_MODIFY = 2231,
    OP_ROW_INQUIRE = 2187,
    OP_ROW_INDEX_INQUIRE = 2232,
    OP_ROW_RETRIEVE = 2188,
    OP_ROW_INDEX_RETRIEVE = 2233,
    OP_COLUMN_MODIFY = 2189,
    OP_COLUMN_INDEX_MODIFY = 2234,
    OP_COLUMN_INQUIRE = 2190,
    OP_COLUMN_INDEX_INQUIRE = 2235,
    OP_COLUMN_RETRIEVE = 2191,
    OP_COLUMN_INDEX_RETRIEVE = 2236,
    OP_CELL_MODIFY = 2160,
    OP_CELL_INDEX_MODIFY = 2237,
    OP_CELL_INQUIRE = 2161,
    OP_CELL_INDEX_INQUIRE = 2238,
    OP_CELL_RETRIEVE = 2162,
    OP_CELL_INDEX_RETRIEVE = 2239,
    OP_CELL_COMPONENT_MODIFY = 2163,
    OP_CELL_INDEX_COMPONENT_MODIFY = 2313,
    OP_CELL_COMPONENT_INQUIRE = 2164,
    OP_CELL_INDEX_COMPONENT_INQUIRE = 2314,
    OP_CELL_COMPONENT_RETRIEVE = 2165,
    OP_CELL_INDEX_COMPONENT_RETRIEVE = 2315,
    OP_CELL_COMPONENT_DO_OPERATION = 2166,
    OP_CELL_INDEX_COMPONENT_DO_OPERATION = 2316,
    OP_CELL_ADD_COMPONENT = 2167,
    OP_CELL_INDEX_ADD_COMPONENT = 2317,
    OP_CELL_COPY_COMPONENT = 2168,
    OP_CELL_INDEX_COPY_COMPONENT = 2318,
    OP_CELL_DELETE_COMPONENT = 2169,
    OP_CELL_INDEX_DELETE_COMPONENT = 2319,
    OP_SET_ROW_CELL_LABELS = 2159,
    OP_SET_COLUMN_CELL_LABELS = 2307,
    OP_SELECT_ROW_CELLS = 2199,
    OP_SELECT_ROW_CELLS_BY_INDEX = 2229,
    OP_SELECT_COLUMN_CELLS = 2200,
    OP_SELECT_COLUMN_CELLS_BY_INDEX = 2230,
    OP_INSERT_KEY = 2173,
    OP_GET_POPUP_SCREEN_RECT = 2088,
    OP_SET_LAST_ENTERED_CELL = 2215,
    OP_SET_DRAG_CELL = 2223,
    OP_SET_DROP_CELL = 2224,
    OP_SET_LAST_ENTERED_CELL_BY_INDEX = 2325,
    OP_SET_DRAG_CELL_BY_INDEX = 2327,
    OP_SET_DROP_CELL_BY_INDEX = 2329,
    OP_GET_ROW_INDEX = 2178,
    OP_GET_COLUMN_INDEX = 2179,
    OP_RESET_COLUMN_WIDTH = 2180,
    OP_GET_DISPLAY_TEXT = 2309,
};

// Style parts.
enum : int32_t {
    PART_HEADER_HORZ_BUTTON = 37,
    PART_HEADER_VERT_BUTTON = 44,
    PART_HEADER_HORZ_UP_ARROW = 39,
    PART_HEADER_HORZ_DOWN_ARROW = 41,
    PART_HEADER_HORZ_SPLIT_BUTTON = 42,
    PART_HEADER_HORZ_SPLIT_VERT_BUTTON = 43,
    PART_TABLE = 78,
    PART_TABLE_BODY = 82,
    PART_TABLE_CELL = 83,
};

// Sub-component slots of the bars.
enum : int32_t {
    BAR_HORIZONTAL = 0,
    BAR_VERTICAL = 1,
};

// A ColumnWidths element that sizes its column to its contents.
inline constexpr int32_t CONTENT_WIDTH = -32768;
// The widest column a width in average characters may ask for.
inline constexpr int32_t WIDTH_LIMIT = 512;

// ---- The cell store ----------------------------------------------------------------------
// Flag bits of a cell.
enum : uint8_t {
    CELL_SENSITIVE = 1u << 0,
    CELL_TRUNCATE_LABEL = 1u << 1,
    CELL_ATTACH_LEFT = 1u << 2,
    CELL_ATTACH_TOP = 1u << 3,
    CELL_ATTACH_RIGHT = 1u << 4,
    CELL_ATTACH_BOTTOM = 1u << 5,
    CELL_VALID_DRAG_SITE = 1u << 6,
    CELL_INHERIT_POPUP_MENU = 1u << 7,
};

// One cell. The record owns its three texts (btk_malloc copies; null is
// no text); the store owns the records.
struct TableCellRecord {
    db_handle component;  // the child shown in the cell, DB_HANDLE_ERROR for none
    db_handle popup_menu; // the cell's MenuPane, DB_HANDLE_ERROR for none
    char16_t* label;
    char16_t* help_text;
    char* link;
    int32_t foreground; // colour value, -1 none
    int32_t background; // colour value, -1 none
    void* user_data;    // stored and handed back unchanged
    uint8_t left_offset;
    uint8_t top_offset;
    uint8_t right_offset;
    uint8_t bottom_offset;
    uint8_t flags; // CELL_*
};

// The store holds one row of records per RowNames element and one record
// per ColumnNames element in each row. Replaces the store (and frees the
// old one) when its shape differs from the names' counts: new cells are
// empty, sensitive, attached left, drag sites that inherit the popup menu,
// truncated as TruncateLabel says; cells of a store of the same shape stay.
// 0, or -1 when the records cannot be had (the Table then has no cells).
int table_ensure_cell_store(db_handle table);
// A cell as the store makes it: empty, sensitive, attached left, a drag
// site that inherits the popup menu, truncated as TruncateLabel says.
[[nodiscard]] TableCellRecord table_new_cell(db_handle table);
// A row array (xar) of columns new cells; null without memory.
[[nodiscard]] TableCellRecord* table_new_cell_row(db_handle table, int32_t columns);
// Frees a cell's texts; with hide its managed component leaves sight first.
void table_free_cell_texts(TableCellRecord& cell, bool hide);
// Frees a row array with its cells' texts (hide as table_free_cell_texts).
void table_free_cell_row(TableCellRecord* row, bool hide);
// Frees every record and its texts and empties _Table; with hide the
// managed components shown in cells leave sight first.
void table_free_cell_store(db_handle table, bool hide = false);
// Replaces a text of a cell with a copy of text; an empty or null text is
// stored as none. 0, or -1 without memory (the old text stays).
int table_set_cell_text(char16_t** field, const char16_t* text);
int table_set_cell_link(char** field, const char* link);
// A cell text as inquired: "" for none.
[[nodiscard]] inline const char16_t* cell_text(const char16_t* field)
{
    return field != nullptr ? field : u"";
}
[[nodiscard]] inline const char* cell_link(const char* field)
{
    return field != nullptr ? field : "";
}
// Moves a cell's component out of sight, its size kept (its platform
// parts resized there with resize, else moved). A child of a Table of more
// than HIDDEN_CHILDREN_KEPT children loses its platform parts instead, so
// that a large Table keeps no window per hidden cell; placing it again
// gives them back.
inline constexpr int32_t HIDDEN_CHILDREN_KEPT = 256;
void table_hide_cell_component(db_handle component, bool resize = false);
// Sets the cell labels row by row from Labels-shaped texts: element k the
// labels of row k, tab-separated; every label of those rows is replaced. A
// count past the rows is cut. 0, or -1 without memory.
int table_set_row_labels(db_handle table, int32_t count, const char16_t* const* rows);

// ---- Cell attributes (lists read by the kernel's attribute cursor) ----------------------------
// Answers each listed attribute of the cell into its address (texts as new
// copies, "" for none): 0, or -1 after a report. A row and column that
// name no cell answer 0 and write nothing.
int table_cell_vinquire(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor);
// table_cell_vinquire, the copies then freed when the current callback ends.
int table_cell_retrieve(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor);
// Applies each listed attribute to the cell, stopping at the first failure
// (reported; those before it stay); *redraw says whether anything drawn
// changed. 0, or -1.
int table_cell_apply(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor, bool* redraw);
// table_cell_apply, then the cell repainted once when it is in view and
// anything drawn changed.
int table_cell_vmodify(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor);

// A row's attributes by list, as the cells' (the label, name, visibility,
// colours, selection; the rectangle of its header). Modify ends at the
// first failure, the rows repainted when a colour or the selection
// changed. 0, or -1 after a report.
int table_inquire_row(db_handle table, int32_t row, const ui_attr_slot* cursor);
int table_retrieve_row(db_handle table, int32_t row, const ui_attr_slot* cursor);
int table_modify_row(db_handle table, int32_t row, const ui_attr_slot* cursor);
// Sets HelpText to the help of the cell (row, column) or, for a row below
// 0, of the column's header; DefaultHelpText where there is none. 1 when
// the Table has columns or the text changed, else 0.
int32_t table_help_from_cell(db_handle table, int32_t row, int32_t column);

// The labels of count rows from first, one text a row split at tabs
// (table_set_column_cell_labels: of columns, split at line feeds), each
// field labelling the next cell; every other label of those lines goes.
// Nothing unless the lines all exist and the Table has cells; with redraw
// the cells repainted when those lines are in view. 0.
int table_set_row_cell_labels(db_handle table, int32_t first, int32_t count, const char16_t* const* texts,
                              bool redraw);
int table_set_column_cell_labels(db_handle table, int32_t first, int32_t count, const char16_t* const* texts,
                                 bool redraw);

// A column's attributes by list (its entries in the column arrays, its
// selection, the rectangle of its header). Inquire reports an attribute it
// does not answer; modify ends at the first failure, repainting the Table
// (or only its column headers) for what changed before it. 0, or -1 after
// a report. The column index is the caller's to check.
int table_column_vinquire(db_handle table, int32_t column, const ui_attr_slot* cursor);
int table_column_retrieve(db_handle table, int32_t column, const ui_attr_slot* cursor);
int table_column_vmodify(db_handle table, int32_t column, const ui_attr_slot* cursor);
// The MenuPane of that name in the Table's device, DB_HANDLE_ERROR for an
// empty name or none. Silent.
[[nodiscard]] db_handle table_find_menu_pane(db_handle table, const char* name);
// Whether the column is in _SelectedColumns.
[[nodiscard]] bool table_column_selected(db_handle table, int32_t column);

// ---- Inserting, deleting and moving lines ------------------------------------------------------
// New columns (rows) named names next to the line at position: after it
// (position -1: first) unless the list's _RelativePlacement is 0, then
// before it (position -1: last). The list gives the new lines' attributes.
// Every per-line array, the cell store and the stored positions follow.
// 0, or -1 after a report with the Table unchanged.
int table_insert_columns(db_handle table, int32_t position, int32_t count, const char* const* names,
                         const ui_attr_slot* cursor);
int table_insert_rows(db_handle table, int32_t position, int32_t count, const char* const* names,
                      const ui_attr_slot* cursor);
// Deletes count columns (rows) given by index (indices) or by name (names;
// exactly one given); a repeated entry counts once. 0, or -1 after a
// report of every bad entry with nothing deleted.
int table_delete_columns(db_handle table, int32_t count, const int32_t* indices, const char* const* names);
int table_delete_rows(db_handle table, int32_t count, const int32_t* indices, const char* const* names);
// Moves count rows (columns), by index or by name, to follow the line at
// target (-1: the start), in request order; cells, selections and stored
// references follow their lines. 0, or -1 after a report with nothing moved.
int table_reorder_rows(db_handle table, int32_t target, int32_t count, const int32_t* indices,
                       const char* const* names);
int table_reorder_columns(db_handle table, int32_t target, int32_t count, const int32_t* indices,
                          const char* const* names);

// ---- Cell position values ------------------------------------------------------------------
inline constexpr int32_t NO_POSITION_VALUE = -1;
inline constexpr int32_t ROW_HEADER_BIT = 0x10000000;
inline constexpr int32_t COLUMN_HEADER_BIT = 0x20000000;
inline constexpr int32_t POSITION_INDEX_MASK = 0x0FFFFFFF;

[[nodiscard]] constexpr int32_t cell_position(int32_t row, int32_t column, int32_t columns)
{
    return row * columns + column;
}
[[nodiscard]] constexpr int32_t row_header_position(int32_t row)
{
    return row | ROW_HEADER_BIT;
}
[[nodiscard]] constexpr int32_t column_header_position(int32_t column)
{
    return column | COLUMN_HEADER_BIT;
}
[[nodiscard]] constexpr bool is_row_header(int32_t position)
{
    return position != NO_POSITION_VALUE && (position & ROW_HEADER_BIT) != 0;
}
[[nodiscard]] constexpr bool is_column_header(int32_t position)
{
    return position != NO_POSITION_VALUE && (position & COLUMN_HEADER_BIT) != 0;
}
[[nodiscard]] constexpr int32_t position_index(int32_t position)
{
    return position & POSITION_INDEX_MASK;
}

// ---- Reading the Table ---------------------------------------------------------------------
[[nodiscard]] inline int32_t int_of(db_handle table, int32_t attribute)
{
    return int_or(table, attribute, 0);
}
// An int array attribute's elements as a copy (empty when it has none).
[[nodiscard]] inline std::vector<int32_t> ints_vector(db_handle table, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(table, attribute, &values);
    return values != nullptr && count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
}
[[nodiscard]] int32_t row_count(db_handle table);
[[nodiscard]] int32_t column_count(db_handle table);
// The row height, at least 1: a Table not measured yet divides by it.
[[nodiscard]] int32_t row_height_divisor(db_handle table);

// ---- Selection names and indices (each 0, or -1 when a write fails) ----------------------------
int table_sync_selected_names(db_handle table);
int table_sync_selected_row_names(db_handle table);
int table_sync_selected_column_names(db_handle table);
int table_sync_selected_items(db_handle table);
int table_sync_selected_rows(db_handle table);
int table_sync_selected_columns(db_handle table);

// ---- Names and cells ---------------------------------------------------------------------------
// The index of name in the names attribute (RowNames or ColumnNames), or -1
// for a null or empty name or none equal. Silent.
[[nodiscard]] int32_t table_name_index(db_handle table, int32_t names_attribute, const char* name);
// How the row and column lookups treat the name.
enum class NameLookup {
    MustExist, // a missing name is reported
    MustBeNew, // a present name is reported (and its index given)
};
// The row's index, or -1; reports to the application as NameLookup says
// and always for a null or empty name.
[[nodiscard]] int32_t table_row_index(db_handle table, const char* name, NameLookup lookup);
[[nodiscard]] int32_t table_column_index(db_handle table, const char* name, NameLookup lookup);
// The cell's record, null for a cell outside the store.
[[nodiscard]] TableCellRecord* table_cell_record(db_handle table, int32_t row, int32_t column);
// The cell store read once, for walks over many cells: each cell is then
// had without a look-up of its own. Valid until the store or the columns
// change.
struct table_cell_store {
    TableCellRecord* const* rows = nullptr;
    int32_t row_count = 0;    // rows the store holds
    int32_t column_count = 0; // ColumnNames elements
    // The cell's record, null for a cell outside the store (as
    // table_cell_record).
    [[nodiscard]] TableCellRecord* at(int32_t row, int32_t column) const;
};
[[nodiscard]] table_cell_store table_cells_of(db_handle table);
// Whether a component other than the Table's own scroll bars is a child of
// it: only then may a cell hold one.
[[nodiscard]] bool table_has_cell_children(db_handle table);
// The first cell (rows first) showing component, with its row and column;
// null when none does.
[[nodiscard]] TableCellRecord* table_find_component_cell(db_handle table, db_handle component, int32_t* row,
                                                         int32_t* column);
// Bit 1 when the cell position's column is locked, bit 0 when its row is.
[[nodiscard]] int32_t table_position_locked_area(db_handle table, int32_t position);
// The effective locking: LockedColumns (LockedRows) when below the count,
// else 0.
[[nodiscard]] int32_t table_locked_columns(db_handle table);
[[nodiscard]] int32_t table_locked_rows(db_handle table);

// ---- Kept measures ---------------------------------------------------------------------------
// The widest row label (as the row header strip measures it), kept between
// operations so that one row added or removed costs one row's measure. It
// holds while the Table's key keeps the stamp it was confirmed at, or
// while one of the Table's own row operations keeps it in step (a
// table_kept_scope), and only for the font, symbols and rich-text mode it
// was measured with; anything else that changes the key makes it be
// measured afresh.
class table_kept_scope {
public:
    explicit table_kept_scope(db_handle table);
    ~table_kept_scope();
    table_kept_scope(const table_kept_scope&) = delete;
    table_kept_scope& operator=(const table_kept_scope&) = delete;
    // The operation did what it was asked: what was kept stays.
    void succeeded() { m_succeeded = true; }

private:
    db_handle m_table;
    uint32_t m_opened_at = 0; // the key's stamp when the scope opened
    bool m_succeeded = false;
};
// The width of the widest RowLabels text, measured single-line in the row
// header part.
[[nodiscard]] int32_t table_widest_row_label(db_handle table);
// count rows were inserted at first (their labels in place).
void table_kept_rows_inserted(db_handle table, int32_t first, int32_t count);
// The rows are about to go (their labels still in place).
void table_kept_rows_removing(db_handle table, const std::vector<int32_t>& rows);
// The row labels were written by other means than the row operations.
void table_kept_rows_changed(db_handle table);
// Forgets what was kept for a Table going away.
void table_forget_kept(db_handle table);

// ---- Visible rows and columns ----------------------------------------------------------------
// The index n shown entries on from index (back for a negative n) in the
// visibility array, stopping at either end: the last shown entry reached,
// or index when none is.
[[nodiscard]] int32_t table_visible_step(db_handle table, int32_t visibility_attribute, int32_t index, int32_t n);
[[nodiscard]] int32_t table_visible_row_step(db_handle table, int32_t index, int32_t n);
[[nodiscard]] int32_t table_visible_column_step(db_handle table, int32_t index, int32_t n);
// A visibility array (_RowVisibilities or _ColumnVisibilities) read once,
// for walks over many entries; an entry past its end counts as shown, as
// the first setup fills it. Valid until the array changes.
struct table_shown_entries {
    const int32_t* flags = nullptr;
    int32_t count = 0;
    [[nodiscard]] bool shown(int32_t index) const { return index >= count || flags[index] != 0; }
};
[[nodiscard]] table_shown_entries table_shown_rows(db_handle table);
[[nodiscard]] table_shown_entries table_shown_columns(db_handle table);
// Shown rows with an index below row (all shown rows for a negative row).
[[nodiscard]] int32_t table_visible_rows_before(db_handle table, int32_t row);
[[nodiscard]] bool table_row_shown(db_handle table, int32_t row);
[[nodiscard]] bool table_column_shown(db_handle table, int32_t column);
void table_visible_row_range(db_handle table, int32_t* first, int32_t* last);
void table_visible_column_range(db_handle table, int32_t* first, int32_t* last);

// ---- Hit tests (points in cell-area coordinates: 0 at the locked cells' corner) -------------
[[nodiscard]] int32_t table_row_at_y(db_handle table, ui_point point, bool exact);
// The column under x; *left_edge (may be null) its left edge, 0 off any.
[[nodiscard]] int32_t table_column_at_x(db_handle table, ui_point point, int32_t* left_edge, bool exact);
// The cell index, -1 when the row or the column is; each through its out.
[[nodiscard]] int32_t table_cell_at_point(db_handle table, ui_point point, bool exact, int32_t* row,
                                          int32_t* column);
// Flag bits of the edge tests: the point lies in the locked rows (bit 0)
// or the locked columns (bit 1), in the band's own coordinates.
enum : int32_t {
    EDGE_LOCKED_ROWS = 1,
    EDGE_LOCKED_COLUMNS = 2,
};
// The column whose right edge is nearest x; *resizable (may be null) 1
// within 5 scaled pixels of a resizable column's edge.
[[nodiscard]] int32_t table_column_edge_at_x(db_handle table, int32_t flags, int32_t x, int32_t* resizable);
[[nodiscard]] int32_t table_row_edge_at_y(db_handle table, int32_t flags, int32_t y, int32_t* resizable);

// ---- Positions to pixels ---------------------------------------------------------------------
// The rectangle of a cell, row header or column header, relative to its
// region or to the Table. 0.
int table_position_rectangle(db_handle table, int32_t position, bool relative, ui_rect* out);
[[nodiscard]] int32_t table_row_top(db_handle table, int32_t row);
[[nodiscard]] int32_t table_column_right_edge(db_handle table, int32_t column);

// ---- Geometry ----------------------------------------------------------------------------------
// The TableCell font and its average character width (at least 1).
[[nodiscard]] int32_t table_cell_font(db_handle table);
[[nodiscard]] int32_t table_char_width(db_handle table);
[[nodiscard]] int32_t table_child_height(db_handle table, db_handle child);
[[nodiscard]] int32_t table_row_height(db_handle table, bool force);
int table_compute_column_widths(db_handle table, bool children);
int table_header_sizes(db_handle table);
[[nodiscard]] int32_t table_column_content_width(db_handle table, int32_t column);
int table_row_geometry(db_handle table, bool force);
int table_share_extra_width(db_handle table);
// The rectangles of the layout, all relative to the Table's corner.
struct table_rects {
    ui_rect cell_area[4];     // by area index: 0 main, 1 locked rows, 2 locked columns, 3 corner
    ui_rect column_header[2]; // [0] over area 0, [1] over area 2
    ui_rect row_header[2];    // [0] beside area 0, [1] beside area 1
    ui_rect horizontal_bar;
    ui_rect vertical_bar;
};
// 0, or -1 for a negative width or height; writes _LockedColumnWidth and
// _LockedRowHeight.
int table_layout(db_handle table, ui_size size, table_rects* out);
int table_visible_area(db_handle table);
// Sets VisibleRows to the rows that fit _TopPos, a partly visible one
// counted, and _VisibleLines to the whole ones. 0.
int table_fit_visible_rows(db_handle table);
int table_natural_sizes(db_handle table, ui_size* preferred, ui_size* minimum);
// The child_resized slot: the child of a cell in view is placed in it
// again, resized; a child no cell in view shows goes out of sight. 0.
int table_child_resized(db_handle table, db_handle child);
// The create_platform setup slot: children unplaced, cursors loaded, frame
// widths from the style. 0.
int table_style_setup(db_handle parent, db_handle table, const char* name);

// ---- Attribute changes -----------------------------------------------------------------------
// The which of table_reset_line_arrays at creation: no array is reset
// whole, each empty one is filled.
inline constexpr int32_t LINES_FROM_RESOURCE = 599;
// Flags of table_refresh_colors.
enum : int32_t {
    REFRESH_STYLE = 2,
    REFRESH_COLORS_ONLY = 4,
};
// The validate method: 0 accepts the value, -1 refuses it (reported). New
// row or column names it accepts discard the cell store.
int table_validate(db_handle table, int32_t attribute, const void* value, int32_t count);
// Stores a value (the writes the Table routes itself, else the generic
// store with the platform notification and the sub-components): 0 or -1.
int table_store(db_handle table, int32_t attribute, const void* value, int32_t count);
// The modify method: validate, store, react; each failure reported, -1.
int table_modify(db_handle table, int32_t attribute, const void* value, int32_t count);
int table_modify_notify(db_handle table, int32_t attribute);
// What a stored value changes besides itself. 0.
int table_post_modify(db_handle table, int32_t attribute);
// Brings the per-row and per-column arrays in line with the names: those
// of the replaced names (which: RowNames or ColumnNames) wholly, empty ones
// filled, column widths clamped into 0..512; a store of empty cells when
// there was none. 0.
int table_reset_line_arrays(db_handle table, int32_t which);
int table_refresh_colors(db_handle table, int32_t flags);

// ---- Resource check and inquire ------------------------------------------------------------------
// The number of rows in view (the shown locked rows, then the shown rows of
// the scrolled range; 0 for an unmanaged Table); with names, a new array
// (getmem) of new copies of their names, locked rows first, null for none.
int32_t table_viewable_names(db_handle table, char*** names);
// The init-resource class method: arrays out of step with their names are
// reported (and kept), DefaultHelpText takes a set HelpText, the cell
// spacings scaled to the display. 0.
int table_init_resource(db_handle table, db_handle resource);
int table_inquire(db_handle table, int32_t attribute, void* value, int32_t* count);

// ---- The window layer ------------------------------------------------------------------------
// A cell area or header view: the Table's view record with the view's area
// index (bit 0 the locked rows, bit 1 the locked columns) and, for a
// header, its orientation (1 column header, 0 row header; 0 in cell areas).
struct table_view {
    ui_view base;
    int32_t area;
    int32_t orientation;
};
// The views beside the root and the main cell area, in the record's order.
struct table_more_views {
    ui_view* column_header0;
    ui_view* row_header0;
    ui_view* cell_area2;
    ui_view* cell_area1;
    ui_view* cell_area3;
    ui_view* column_header2;
    ui_view* row_header1;
};
// The platform parts record of a realised Table (in _ClassParts).
struct table_parts {
    ui_view* root;
    table_more_views* more;
    ui_view* cell_area0;
};
// The parts record, null while the Table is not realised.
[[nodiscard]] table_parts* table_parts_of(db_handle table);
// The cell area view of area index area (0..3), null without parts.
[[nodiscard]] ui_view* table_cell_area_view(db_handle table, int32_t area);

// The rectangles the geometry slot places the views at: the root's (null
// keeps it) and then, each null to keep it, cell area 0, column header 0,
// row header 0, cell areas 2, 1 and 3, column header 2 and row header 1.
struct table_view_rects {
    const ui_rect* root;
    const ui_rect* views[8];
};

// The Table's platform row; rows for display kinds without views answer
// -1 in every slot but allow_event, which answers 0.
struct table_platform_row {
    int (*create)(db_handle table);
    int (*attribute_changed)(db_handle table, int32_t attribute);
    int (*destroy)(db_handle table);
    int (*geometry)(db_handle table, const table_view_rects* rects);
    int (*redraw)(db_handle table, int32_t kind);
    int (*focus)(db_handle table);
    int (*allow_event)(db_handle table, void* event);
    int (*redraw_flags)(db_handle table, int32_t flags);
    int (*place_child)(db_handle table, db_handle child, int32_t area);
};
[[nodiscard]] const table_platform_row& table_platform();
// The platform notification of a changed attribute (the generic modify's
// hook for a realised Table). 0.
int table_platform_notify(db_handle table, int32_t attribute);
// Instance methods reaching the platform level.
int table_allow_event(db_handle table, void* event);
// The bars are made in the root view, every other child in the main cell
// area; a Table without views gets them first. *nursery null when it
// still has none.
int table_get_child_nursery(db_handle table, db_handle child, void** nursery);
int table_get_nursery(db_handle table, void** nursery);
int table_set_focus(db_handle table);
// Flags of table_update.
enum : int32_t {
    UPDATE_CELLS = 1,
    UPDATE_HORIZONTAL_BAR = 2,
    UPDATE_VERTICAL_BAR = 4,
    UPDATE_COLUMN_HEADERS = 8,
    UPDATE_ROW_HEADERS = 16,
    UPDATE_CELLS_TOO = 32,
    UPDATE_LAYOUT = 64,
    UPDATE_ALL = -1, // every flag but UPDATE_LAYOUT
};
// Brings a realised Table's views up to date as the flags say: laid out
// again (then both bars), the bars kept in step, and the cell areas and the
// header strips the Table shows repainted. Nothing while Redraw is off,
// without views or for a negative size. The platform level's result, or 0.
int table_update(db_handle table, int32_t flags);
// The get_size method: the geometry measured afresh, then the set size
// (with the set minimum) when both sides are set, else the natural sizes. 0.
int table_get_size(db_handle table, ui_size* preferred, ui_size* minimum);
// Lays a realised Table out for its rectangle (making its views first when
// it has none), places its views and bars, keeps its minimum size and
// places its cells' components, resized: the platform level's result, 0
// without views.
int table_resize(db_handle table, const ui_rect* rectangle);
// A realised Table whose bars come when needed stores the minimum size its
// content asks for (the bars that size needs included) where it differs
// from _MinWidth and _MinHeight, and tells its parent; its own size is
// left as it is. 0.
int table_min_size(db_handle table);
// The unrealize method: the Table's children (its bars and the cells'
// components) lose their platform parts first, then the Table its views;
// resizing makes them again. 0, or the platform level's result.
int table_unrealize(db_handle table);

// ---- Drawing -------------------------------------------------------------------------------------
// A colour value that names a colour: not -1 or 255, nor with both bits
// 24 and 25 set.
[[nodiscard]] constexpr bool table_is_color(int32_t color)
{
    return color != -1 && color != 255 && (color & 0x3000000) != 0x3000000;
}
// Fills rect (nothing when empty) in the colour.
void table_fill_rect(ui_gfx* gfx, int32_t color, const ui_rect& rect);
// The background drawing the Table's superclass gave its class record.
[[nodiscard]] KrnDrawBackgroundFn* table_superclass_background();
// The frame's style part as the decoration sizes and the shown bars give it,
// -1 for none.
[[nodiscard]] int32_t table_frame_part(db_handle table);
// Draws the frame, the bars' meeting box and the header corner over rect
// (the Table's rectangle in the context); with parent_background the parent's
// background under a frame that lets it through. 0, or the drawing's -1.
int table_draw_frame(db_handle table, const ui_rect& rect, const ui_rect* clip, ui_gfx* gfx,
                     bool parent_background);

// The draw_foreground method: the frame, then over area (the Table's
// rectangle in the context) the shown bars, the column headers (locked,
// then scrolling), the row headers likewise and the four cell regions,
// each header band and cell region drawn whole into an off-screen buffer
// of its size and copied in one operation. 0, or the last drawing's
// result.
int table_draw_foreground(db_handle table, ui_gfx* gfx, const ui_rect* area);
// What draw_foreground draws after the frame, in its order.
enum table_band : int32_t {
    BAND_HORIZONTAL_BAR,
    BAND_VERTICAL_BAR,
    BAND_LOCKED_COLUMN_HEADERS,
    BAND_COLUMN_HEADERS,
    BAND_LOCKED_ROW_HEADERS,
    BAND_ROW_HEADERS,
    BAND_LOCKED_CELLS,        // locked rows, locked columns
    BAND_LOCKED_ROW_CELLS,    // locked rows, scrolling columns
    BAND_LOCKED_COLUMN_CELLS, // scrolling rows, locked columns
    BAND_CELLS,               // scrolling rows and columns
};
// Told of each band as draw_foreground starts it: where it lies in the
// context drawn on and the context it is drawn into (a buffer of its own,
// or the context itself for the bars or where no buffer could be opened).
using table_band_watch = void(int32_t band, const ui_rect& placed, const ui_gfx& into);
// Puts watch (null: none) in place for the drawings to come; the one it
// replaces is answered.
table_band_watch* table_watch_bands(table_band_watch* watch);
// The parent_draw_background method: the frame with what lies under it for
// the Table and its bars, the body under a child shown in a cell. 0.
int table_parent_draw_background(db_handle table, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                 const ui_point* offset, ui_gfx* gfx);
// Draws the column (row) headers of one band, the locked or the scrolling
// one, over band of the context; the scrolling band ends in a header
// without a label that fills it. 0.
int table_draw_column_headers(db_handle table, ui_gfx* gfx, const ui_rect& band, bool locked);
int table_draw_row_headers(db_handle table, ui_gfx* gfx, const ui_rect& band, bool locked);
// Draws one cell region (flags: bit 0 the locked rows, bit 1 the locked
// columns) over region of the context: the body, the grid, each cell's
// background, state and label, and the Table's Label where it has no
// cells. focused: the Table has the focus. 0 when the region drew the focus
// (its rectangle into *focus, which may be null), else -1.
int table_draw_cells(db_handle table, const ui_rect& region, ui_gfx* gfx, int32_t flags, bool focused, ui_rect* focus);

// The decoration sizes: no inner shadow, the frame as the content margins
// of the Table part when Decorated (else none), and the room of a column
// menu's split button.
struct table_decoration {
    int32_t inner_shadow;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t column_menu_width;
};
[[nodiscard]] table_decoration table_decoration_dims(db_handle table);
// The row-major index of the first sensitive cell (rows first) with its row
// and column (outs may be null); 0, 0, 0 when no cell is sensitive.
int32_t table_first_sensitive_cell(db_handle table, int32_t* row, int32_t* column);
// Whether a selected cell highlights its whole row: browse or extended
// selection with AutoHighlight on.
[[nodiscard]] bool table_highlights_rows(db_handle table);

// ---- Scroll bars -------------------------------------------------------------------------------
int table_make_scroll_bars(db_handle table, bool manage);
// The horizontal bar over the content width (_MaxWidth) with the page
// beyond _RightPos at _HorzScroll; the vertical bar on the inverted scale
// over the shown scrolling rows with the page beyond _BottomPos at
// _VertScroll. Each takes input only while it can scroll and the Table is
// sensitive. Nothing without the bar.
void table_sync_horizontal_bar(db_handle table);
void table_sync_vertical_bar(db_handle table);
// The bars' shared keyclass is made once per start of the kernel: the
// registration forgets the last one.
void table_forget_shared_bar_keyclass();


// The key number of a key code (bits 16 to 23).
[[nodiscard]] constexpr int32_t key_number(int32_t key)
{
    return (key >> 16) & 0xFF;
}
// The application listens for the action.
[[nodiscard]] bool table_action_heard(db_handle table, int32_t action);

// ---- Focus, scrolling and selection ------------------------------------------------------------
// Moves the focus cell to position (-1: nothing) and scrolls its row and
// column into view (wholly with show). 1 when anything changed and no
// redraw was asked (with redraw the cells are redrawn instead), else 0.
int32_t table_set_focus_cell(db_handle table, int32_t position, bool show, bool redraw);
// Scrolls sideways by the key's number (0: to target; Ctrl takes the arrows
// to either end), amount average characters for the arrows, clamped to
// 0.._RightPos. Without from_key the headers and the bar follow and the
// answer is 1 on a change (the caller repaints the cells); with it the
// cells are repainted too and the answer is 0.
int32_t table_scroll_horizontally(db_handle table, int32_t key, int32_t amount, int32_t target, bool from_key);
// Scrolls to a row position by the key's number (0: to position), lines
// rows for the arrows (at most a page), clamped to 0.._BottomPos. Without
// redraw: 1 when it moved (row headers and bar repainted); with redraw the
// cells are repainted too and the answer is 0.
int32_t table_scroll_vertically(db_handle table, int32_t key, int32_t lines, int32_t position, bool redraw);
// Scrolls a scrolling column (row) into view, wholly with whole; locked
// ones stay. 1 when it scrolled and no redraw was asked, else 0.
int32_t table_show_column(db_handle table, int32_t column, bool whole, bool redraw);
int32_t table_show_row(db_handle table, int32_t row, bool whole_rows, bool redraw);
// Repaints the cells when the cell is in view.
void table_redraw_cell_if_shown(db_handle table, int32_t row, int32_t column);
// The cell selection step under SelectionPolicy with the modifier bits
// (Shift extends the rectangle from the anchor, Ctrl toggles; -1 clears);
// a cell selection without Ctrl clears the column selection. 1 when the
// selection or the focus changed and no redraw was asked, else 0.
int32_t table_select_cell(db_handle table, int32_t cell, int32_t modifiers, bool redraw);
// The row (column) selection step of a header press under
// RowSelectionPolicy (ColumnSelectionPolicy); answers as table_select_cell.
int32_t table_select_header_row(db_handle table, int32_t row, int32_t modifiers, bool redraw);
int32_t table_select_header_column(db_handle table, int32_t column, int32_t modifiers, bool redraw);
// The focus row (column) stored and scrolled into view: as table_set_focus_cell.
int32_t table_focus_row(db_handle table, int32_t row, bool redraw);
int32_t table_set_focus_column(db_handle table, int32_t column, bool redraw);
// A pointer dragged over the cells: browse and extended Tables select as
// with Shift, the others only move the focus.
int32_t table_select_following_pointer(db_handle table, int32_t cell, bool redraw);
// Whether the cell (with Shift under browse or extended selection, the
// whole rectangle from the anchor) is sensitive; false without cells.
[[nodiscard]] bool table_cells_selectable(db_handle table, int32_t cell, int32_t modifiers);

// ---- Columns from the headers ---------------------------------------------------------------------
// Sets a column's pixel width (below 0 counts as 0): it no longer shares
// left-over width, and the initial widths are stored. 1 when it changed and
// no layout was asked (with layout the Table is laid out again), else 0.
int32_t table_set_column_width(db_handle table, int32_t column, int32_t width, bool layout);
// Fits the column to its contents (only wider unless force) and lays the
// Table out again. 0, or -1 for a column without an initial width.
int table_fit_column(db_handle table, int32_t column, bool force);
// ColumnWidths from pixel widths, in average characters of the cell font
// less the cell spacing. 0, or -1 when the write fails.
int table_store_column_widths(db_handle table, const int32_t* widths, int32_t count);
// Opens the drop-down menu of the column's header under its menu button:
// 1 when the menu was shown. The menu's Close brings the headers back.
int32_t table_open_column_menu(db_handle table, int32_t column);
int table_column_menu_closed(db_handle table, int32_t column);

// ---- Operations ----------------------------------------------------------------------------------
// The do_operation slot, and the superclass's slot it hands every
// operation it does not answer.
int table_do_operation(db_handle table, int32_t operation, void* arguments);
KrnOperationFn*& table_superclass_operation();
// The row and column a cell operation's first two arguments name: by
// names, reported by the lookups (the column only looked up when the row
// was found), or by indexes checked silently. False when either is none
// of the Table's.
bool table_cell_argument(db_handle table, const ui_attr_slot* arguments, bool by_index, int32_t* row,
                         int32_t* column);
// The child components: UI_add_component_Op (name, class, creation list)
// and UI_copy_component_Op (source device, source component, new name)
// make a child that waits unplaced, the rows made as tall as it when they
// were shorter; UI_delete_component_Op deletes the named child, empties its
// cell, and lets the Table size its rows again when the child set their
// height. Each check reported. 0, or -1.
int table_add_component(db_handle table, const ui_attr_slot* arguments);
int table_copy_component(db_handle table, const ui_attr_slot* arguments);
int table_delete_component(db_handle table, const char* name);
// Their cell forms (the cell's row and column first): the new child is
// shown in the cell (the cell modify's result); the cell's own child is
// deleted, -1 when it shows none.
int table_cell_add_component(db_handle table, const ui_attr_slot* arguments, bool by_index);
int table_cell_copy_component(db_handle table, const ui_attr_slot* arguments, bool by_index);
int table_cell_delete_component(db_handle table, const ui_attr_slot* arguments, bool by_index);
// Stores a cell position (attribute: _SelAnchorPos, _FocusItem,
// _LastEnteredItemId, _DragItemIndex or _DropItemIndex) from a row and a
// column, either below 0 for none: a cell, a row or column header, or no
// position. -1 without a message, nothing stored, for a row or column
// past the last. The anchor stores no position as 0 and empties the
// initial selection; a managed Table's focus moves as a pointer would.
int table_set_position(db_handle table, int32_t attribute, int32_t row, int32_t column);
// The same by names, an empty or null name standing for none; an unknown
// name is reported and gives -1.
int table_set_position_by_names(db_handle table, int32_t attribute, const char* row_name, const char* column_name);
// Adds every cell of the rows (columns) to the cell selection, or takes
// them out of it, whatever the policy; the names follow, the largest line
// given scrolls into view when selecting on a managed Table, and the cells
// are repainted. 0.
int table_mark_row_cells(db_handle table, int32_t count, const int32_t* rows, bool select);
int table_mark_column_cells(db_handle table, int32_t count, const int32_t* columns, bool select);

// ---- Cell components -----------------------------------------------------------------------------
// Offsets of a cell's component, the Table's where the component's own is
// negative.
struct cell_offsets {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
// Where the component goes in a cell rectangle (cell coordinates before
// scrolling): inside its offsets (scaled) and the grid line (none for a
// Table drawing its own grid), stretched, kept at a side or centred as its
// attachments say, and stretched anyway when it is attached nowhere and
// does not fit.
[[nodiscard]] ui_rect table_fit_in_cell(db_handle component, const ui_rect& cell, const cell_offsets& defaults,
                                        bool grid);
// Moves a rectangle of cell coordinates with the scrolling rows and
// columns; the locked ones stay. The clip zone: EDGE_LOCKED_ROWS and
// EDGE_LOCKED_COLUMNS where it lies in them.
int32_t table_scroll_into_area(db_handle table, ui_rect* rect);
// Places the component fitted into the cell, or out of sight when nothing
// of it shows; resized when resize or its rectangle changed, then clipped
// to its cell area.
void table_place_component_in_rect(db_handle table, db_handle component, const ui_rect& cell,
                                   const cell_offsets& defaults, bool grid, bool resize);
// Places the component of one cell of a realised Table (out of sight when
// its row or column is hidden).
void table_place_cell_component(db_handle table, int32_t row, int32_t column, bool resize);
// Places the component of every cell of a realised Table: those of hidden
// rows and columns out of sight, one shared by adjacent cells of a row
// across them.
void table_place_cell_components(db_handle table, bool resize);

// ---- Replay and trail data ---------------------------------------------------------------------
// UI_replay_action_Op (action, the action's recorded values): Arm, Disarm,
// Select, Activate, RButtonArm, Trigger, Drag, Drop, DragOver and
// DragEnter shown on the Table (the pointer onto the recorded cell and
// the recorded position stored again); any other action goes to the
// superclass with arguments unread.
int table_replay_action(db_handle table, const ui_attr_slot* a, void* arguments);
// Reaches the cell selection the pairs of row and column names make by
// the clicks the selection policy needs, then notifies Select at once.
void table_replay_selection(db_handle table, int32_t count, const char* const* names);
// Brings a cell, row header or column header (a position value) into view
// through the bars' replays, then moves the pointer to its centre with
// value: the move's result, -1 without a rectangle.
int table_point_at_item(db_handle table, int32_t item, int32_t value);
// Replays an Update of a bar to a scroll position, when the bar shows, the
// Table takes input and the bar has room to scroll.
void table_replay_horizontal_bar(db_handle table, int32_t position);
void table_replay_vertical_bar(db_handle table, int32_t position);

// The names of a stored position's row and column ("" where it has none,
// both "" for no position): false when the Table lacks the rows or columns
// the position needs.
bool table_position_names(db_handle table, int32_t value, std::string* row_name, std::string* column_name);
// The write_trail_data and read_trail_data slots: the cells an action
// concerns as their row and column names, the selections as names, the
// drag's position, the key; the superclass's slots (kept at registration)
// take every other action.
void table_keep_superclass_trail(KrnActionFn* write, KrnReadTrailFn* read);
int table_write_trail_data(db_handle table, int32_t action);
int table_read_trail_data(db_handle table, int32_t action, const char16_t* line);

// ---- Input ----------------------------------------------------------------------------------------
// The events of table_dispatch_event.
enum : int32_t {
    EVENT_ARM = 1,
    EVENT_DISARM = 2,
    EVENT_AUTO_SCROLL = 9,
    EVENT_MOVE = 12,
    EVENT_RIGHT_PRESS = 21,
    EVENT_DRAG_START = 27,
    EVENT_FOCUS_IN = 31,
    EVENT_FOCUS_OUT = 32,
    // EVENT_KEY (34) and EVENT_ENTER (39) are the shared view events.
    EVENT_LEAVE = 40,
    EVENT_DRAG_SCROLL = 50,
    EVENT_GRAB_REMOVED = 52,
    EVENT_DRAG_OVER = 59,
    EVENT_DRAG_LEAVE = 60,
    EVENT_SELECT_DUE = 128,
    EVENT_FOCUS_ACTION = 0x8000,
    EVENT_HORIZONTAL_BAR = 0x8001,
    EVENT_VERTICAL_BAR = 0x8002,
    EVENT_ROW_HEADER_HOVER = 0x8003,
    EVENT_ROW_HEADER_PRESS = 0x8004,
    EVENT_ROW_HEADER_DRAG = 0x8005,
    EVENT_ROW_HEADER_RELEASE = 0x8006,
    EVENT_ROW_HEADER_CANCEL = 0x8007,
    EVENT_COLUMN_HEADER_HOVER = 0x8008,
    EVENT_COLUMN_HEADER_PRESS = 0x8009,
    EVENT_COLUMN_HEADER_DRAG = 0x800A,
    EVENT_COLUMN_HEADER_RELEASE = 0x800B,
    EVENT_COLUMN_HEADER_CANCEL = 0x800C,
};
// The codes of table_fire_action beside the action ids: a pending Select
// (0); Select now with _Closing 1 or 0 (129..131); after SelectDelay
// likewise (132..134).
enum : int32_t {
    FIRE_PENDING = 0,
    FIRE_SELECT_CLOSING = 129,
    FIRE_SELECT_OPEN = 130,
    FIRE_SELECT_NO_CLOSING = 131,
    FIRE_DELAYED_CLOSING = 132,
    FIRE_DELAYED_OPEN = 133,
    FIRE_DELAYED_NO_CLOSING = 134,
};
// The pointer's gesture: one pointer, so one record for every Table.
struct table_gesture {
    db_handle press_table = DB_HANDLE_ERROR; // Table of the last press in cells or headers
    uint32_t press_time = 0;                 // 0: the next press cannot double this one
    ui_point press_point{};                  // table coordinates
    int32_t press_modifiers = 0;
    int32_t press_position = NO_POSITION_VALUE;
    bool double_click = false; // from the second press of a double click to its release
    bool tracking = false;     // the left button is down in a cell selection gesture
    bool select_due = false;   // the release (or a drag's start) reports the selection
    bool deferred = false;     // a press on a selected cell of a drag site waits for the release
    ui_timer* auto_scroll = nullptr;
    db_handle auto_scroll_table = DB_HANDLE_ERROR;
    bool resizing = false; // from a press on a resizable column edge
    int32_t resize_column = -1;
    int32_t grab_offset = 0; // pointer x less the edge's x at the press
    int32_t left_limit = 0;  // the column's left edge: the edge stays right of it
    ui_rect resize_line{};   // the inverted line; width and height 0 until drawn
};
[[nodiscard]] table_gesture& table_pointer_gesture();
void table_stop_auto_scroll();
// Clears the gesture, the auto-scroll and the pending Select of a Table
// going away.
void table_forget_gesture(db_handle table);
// Hands an event to the Table: area the view's area index, value the
// event time of presses, key the modifiers of pointer events (the key code
// of EVENT_KEY, the crossing flag of enter and leave, the coordinate along
// the header of the header hovers), data the point in the area's
// coordinates (a header press, drag and release: the view's point, then the
// untranslated one), or the position (as intptr_t) of the bars' events.
// 0 unless the event answers otherwise.
int table_dispatch_event(db_handle table, int32_t area, int32_t event, int32_t value, int32_t key, const void* data);
// The header events of table_dispatch_event.
int table_header_event(db_handle table, int32_t area, int32_t event, int32_t value, int32_t key, const void* data);
// Fires an action of the Table; a pending delayed Select fires first. The
// kernel's answer for the action fired, else 0.
int table_fire_action(db_handle table, int32_t code);
// The action_notify slot: a pending delayed Select fires.
int table_action_notify(db_handle table);
// The Table's keys: 1 when used.
int32_t table_process_key(db_handle table, int32_t key, bool redraw);
// Whether the Table keeps a key it did not use from the generic key input:
// the Menu key or the accelerator of the Table's popup menu while the
// focus cell has no menu of its own and does not inherit the Table's,
// which the generic input would open all the same.
[[nodiscard]] bool table_keeps_popup_key(db_handle table, int32_t key);
// The mousewheel slot: 1 when the Table can scroll some way.
int table_mousewheel(db_handle table, int32_t screen_x, int32_t screen_y, int32_t direction, int32_t lines);
// The bars' Update callback (data the Table, extra the event).
int table_scroll_bar_callback(intptr_t table, intptr_t event);
// The pre_callback and post_callback slots.
int table_pre_callback(db_handle table, int32_t action);
int table_post_callback(db_handle table, int32_t action, int32_t flag);

} // namespace table
