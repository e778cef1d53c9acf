// What the List's files share: its attribute ids, the entry reference
// (an item index, a group as 0x10000000 plus its index, or -1), the mirrors
// between names and indices, the getters of items and groups, the geometry
// of cells, columns, headings and bars, and the hit tests and entry
// rectangles built on it. Everything is kept as attributes of the List's
// key; nothing here reports. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/items/internal/item_text.h"
#include "ui/database/ui_geometry.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_gfx;
struct ui_view;

namespace list {

using namespace comp;

// Attribute ids the List names beside the shared ones.
enum : int32_t {
    ATTR_SELECTION_POLICY = 10,
    ATTR_ENTRY_FOCUS = 7,
    ATTR_ITEM_ACTIVATE_COMMAND_ID = 23,
    ATTR_USER_INPUT = 30,
    ATTR_VISIBLE_ROWS = 32,
    ATTR_HIGHLIGHT_STYLE = 40,
    ATTR_ITEM_HELP_TEXT = 41,
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_DONT_CARE_IMAGE = 46,
    ATTR_TAB_STOPS = 47,
    ATTR_COLUMN_LABEL = 48,
    ATTR_DEFAULT_TAB = 49,
    ATTR_SELECTABLE_NAMES = 73,
    ATTR_GROUP_NAMES = 77,
    ATTR_GROUP_LABELS = 80,
    ATTR_LIST_TYPE = 88,
    ATTR_GROUP_IMAGES = 130,
    ATTR_GROUP_HELP_TEXT = 170,
    ATTR_MIXED_VALUE = 177,
    ATTR_SEL_ANCHOR_POS = 186,
    ATTR_MIN_COLUMNS = 194,
    ATTR_MIN_ROWS = 195,
    ATTR_SELECTION_VISIBLE = 196,
    ATTR_KEYBOARD_AUTO_SCROLL = 206,
    ATTR_GROUP_STATES = 243,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_SELECT_COMMAND = 272,
    ATTR_SELECT_COMMAND_ID = 273,
    ATTR_GROUP_ITEMS = 280,
    ATTR_FOCUS_GROUP = 281,
    ATTR_HORZ_SCROLL_HEIGHT = 293,
    ATTR_VERT_SCROLL_WIDTH = 294,
    ATTR_FOCUS_ITEM = 295,
    ATTR_DRAG_GROUP = 303,
    ATTR_SHOW_GROUP_HEADING = 312,
    ATTR_VISIBLE_LINES = 318,
    ATTR_DROP_GROUP = 319,
    ATTR_HTML_ACTION = 325,
    ATTR_MAX_COLUMNS = 332,
    ATTR_DEFAULT_HELP_TEXT = 335,
    ATTR_LABEL_ALIGNMENT = 339,
    ATTR_LAST_ENTERED_ITEM_ID = 347,
    ATTR_COLUMN_NAMES = 349,
    ATTR_COLUMN_LABELS = 351,
    ATTR_SELECT_ON_RMB = 355,
    ATTR_ACTIVATE_ON_RETURN = 357,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_SELECT_CB_REGARDLESS = 367,
    ATTR_LAST_ENTERED_GROUP = 371,
    ATTR_DEFAULT_COLUMN_WIDTH = 374,
    ATTR_ITEM_STATES = 403,
    ATTR_SELECTABLE_ITEMS = 406,
    ATTR_DRAG_ITEM_INDEX = 425,
    ATTR_DROP_ITEM = 426,
    ATTR_DROP_ITEM_INDEX = 427,
    ATTR_SELECTED_COLUMNS = 443,
    ATTR_ITEM_FOREGROUND_COLORS = 451,
    ATTR_ITEM_BACKGROUND_COLORS = 452,
    ATTR_KEY_PROCESS_ORDER = 461,
    ATTR_IMAGE_WIDTH = 470,
    ATTR_IMAGE_HEIGHT = 471,
    ATTR_ITEM_USER_DATA = 472,
    ATTR_LINK = 500,
    ATTR_HORZ_CELLS = 522,
    ATTR_VERT_CELLS = 523,
    ATTR_AUTO_SENSITIVE = 536,
    ATTR_ALTERNATE_COLOR = 541,
    ATTR_CLOSING = 542,
    ATTR_HTMLID = 557,
};

// The item, group, column and cell attributes of the List's operations.
enum : int32_t {
    ATTR_EXPANDED = 4,
    ATTR_RELATIVE_PLACEMENT = 24,
    ATTR_SET = 31,
    ATTR_COMPONENT = 140,
    ATTR_CHECK_VISIBLE = 173,
    ATTR_SORT_ARROW = 333,
    ATTR_LABEL_MSG_ID = 455,
    ATTR_SELECTED = 516,
    ATTR_CHECK_SENSITIVE = 544,
    ATTR_INDEX = 554,
};

// The operations the List lists beside the shared ones.
enum : int32_t {
    OP_INSERT_ITEM = 2331,
    OP_INSERT_ITEM_BY_INDEX = 2332,
    OP_INSERT_ITEMS = 2204,
    OP_INSERT_ITEMS_BY_INDEX = 2300,
    OP_DELETE_ITEM = 2341,
    OP_DELETE_ITEM_BY_INDEX = 2342,
    OP_DELETE_ITEMS = 2205,
    OP_DELETE_ITEMS_BY_INDEX = 2304,
    OP_MOVE_ITEMS = 2286,
    OP_MOVE_ITEMS_BY_INDEX = 2301,
    OP_ITEM_INDEX_MODIFY = 2279,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_INDEX_INQUIRE = 2280,
    OP_ITEM_RETRIEVE = 2203,
    OP_ITEM_INDEX_RETRIEVE = 2281,
    OP_COLUMN_INDEX_MODIFY = 2234,
    OP_COLUMN_INDEX_INQUIRE = 2235,
    OP_COLUMN_INDEX_RETRIEVE = 2236,
    OP_CELL_INDEX_MODIFY = 2237,
    OP_CELL_INDEX_INQUIRE = 2238,
    OP_CELL_INDEX_RETRIEVE = 2239,
    OP_INSERT_GROUP = 2337,
    OP_INSERT_GROUPS = 2272,
    OP_DELETE_GROUP = 2347,
    OP_DELETE_GROUPS = 2273,
    OP_GROUP_MODIFY = 2269,
    OP_GROUP_INDEX_MODIFY = 2282,
    OP_GROUP_INQUIRE = 2270,
    OP_GROUP_INDEX_INQUIRE = 2283,
    OP_GROUP_RETRIEVE = 2271,
    OP_GROUP_INDEX_RETRIEVE = 2284,
    OP_CELL_INDEX_ADD_COMPONENT = 2317,
    OP_CELL_INDEX_COPY_COMPONENT = 2318,
    OP_REDRAW_COMPONENT = 2142,
    OP_CELL_INDEX_DELETE_COMPONENT = 2319,
    OP_GET_ANCHOR_CELL_INDEX = 2320,
    OP_GET_FOCUS_CELL_INDEX = 2322,
    OP_GET_LAST_ENTERED_CELL_INDEX = 2324,
    OP_GET_DRAG_CELL_INDEX = 2326,
    OP_GET_ITEM_FROM_POSITION = 2101,
    OP_INSERT_KEY = 2173,
    OP_CHANGE_ITEM_LABEL = 2001,
    OP_SET_ITEM_STATE = 2145,
    OP_GET_ITEM_STATE = 2146,
    OP_GET_ITEM_RECT = 2148,
    OP_GET_DISPLAY_TEXT = 2309,
};

// The List's private attributes.
enum : int32_t {
    ATTR_LIST_GROUP_MENU_SHOWN = 600,
    ATTR_LIST_GROUP_MENU_HOT = 601,
    ATTR_LIST_GROUP_MENU_DOWN = 602,
    ATTR_LIST_SELECTABLE = 603,
    ATTR_LIST_HOT_HEADER = 604,
    ATTR_LIST_H_SCROLL_POS = 616,
    ATTR_LIST_H_SCROLL_MAX = 617,
    ATTR_LIST_V_SCROLL_POS = 618,
    ATTR_LIST_V_SCROLL_SIZE = 619,
    ATTR_LIST_V_SCROLL_MAX = 620,
    ATTR_LIST_CHECK_WIDTH = 621,
    ATTR_LIST_IMAGE_WIDTH = 622,
    ATTR_LIST_HEADER_HEIGHT = 623,
    ATTR_LIST_GROUP_WIDTH = 624,
    ATTR_LIST_GROUP_HEIGHT = 625,
    ATTR_LIST_HOT_ITEM = 626,
    ATTR_LIST_CELL_WIDTH = 627,
    ATTR_LIST_CELL_HEIGHT = 628,
    ATTR_LIST_CELL_ROWS = 629,
    ATTR_LIST_CELL_COLUMNS = 630,
    ATTR_LIST_LABEL_SPACING = 631,
    ATTR_LIST_LINK_HELP_TEXT = 664,
    ATTR_LIST_SELECT_TIMER = 680,
    ATTR_DEPENDENT_DATA = 681,
    ATTR_GROUP_POPUP_MENUS = 696,
    ATTR_GROUP_ITEM_INDICES = 697,
    ATTR_LIST_GROUP_BUTTON_RECT = 698,
    ATTR_LIST_COLUMN_ARROWS = 699,
    ATTR_LIST_CHECK_SENSITIVE = 700,
    ATTR_LIST_CHECK_VISIBLE = 701,
    ATTR_GROUP_SENSITIVITIES = 702,
    ATTR_INIT_SELECTED_ITEMS = 703,
    ATTR_LIST_CHILDREN = 704,
    ATTR_LIST_CHILD_ITEMS = 705,
    ATTR_LIST_CHILD_COLUMNS = 706,
    ATTR_LIST_CHILD_RECTS = 707,
    ATTR_LIST_LABEL_RECTS = 708,
    ATTR_LIST_COLUMN_STOPS = 709,
    ATTR_GROUP_STYLE_IDS = 710,
    ATTR_GROUP_STYLE_NAMES = 728,
    ATTR_LIST_COLUMN_LABELS = 744,
    ATTR_GROUP_USER_DATA = 760,
    ATTR_LIST_CHECK_STATE = 801,
    ATTR_LIST_LAST_COLUMN = 802,
    ATTR_LIST_KEY_TIME = 803,
    ATTR_LIST_INNER_SHADOW = 804,
};

// Style parts and the states of ListItem beside the shared ones.
enum : int32_t {
    STATE_SELECTED_NOT_FOCUS = 2,
    STATE_FOCUSED = 3,
    STATE_HOT_SELECTED = 5,
    PART_HEADER_HORZ_BUTTON = 37,
    PART_HEADER_HORZ_UP_BUTTON = 38,
    PART_HEADER_HORZ_DOWN_BUTTON = 40,
    PART_LIST_BODY = 67,
    PART_HEADER_HORZ_UP_ARROW = 39,
    PART_HEADER_HORZ_DOWN_ARROW = 41,
    PART_LIST = 63,
    PART_LIST_HORZ_SCROLL = 64,
    PART_LIST_VERT_SCROLL = 65,
    PART_LIST_BOTH_SCROLL = 66,
    PART_LIST_ITEM = 68,
    PART_GROUP_HEADER_COLLAPSED = 70,
    PART_GROUP_HEADER_COLLAPSED_LEFT_BUTTON = 71,
    PART_GROUP_HEADER_COLLAPSED_RIGHT_BUTTON = 72,
    PART_GROUP_HEADER_EXPANDED = 74,
    PART_GROUP_HEADER_EXPANDED_LEFT_BUTTON = 75,
    PART_GROUP_HEADER_EXPANDED_RIGHT_BUTTON = 76,
};

// ListType bits, orientations and selection policies.
enum : int32_t {
    UI_STANDARD_LIST = 0,
    LIST_TAB_BIT = 1,
    LIST_CHECK_BIT = 2,
    UI_CHECK_LIST = 2,
    UI_TAB_CHECK_LIST = 3,
    UI_HORIZONTAL = 0,
    UI_VERTICAL = 1,
};

// Sub-component slots of the bars.
enum : int32_t {
    BAR_HORIZONTAL = 0,
    BAR_VERTICAL = 1,
};

inline constexpr int32_t NOT_SET = -32768;        // ImageWidth, ImageHeight and a final stop that stretches
inline constexpr int32_t COMPUTED_SIZE = 0x10000; // ImageWidth, ImageHeight measured from the item images
inline constexpr int32_t PARTIAL_LINE = 0x10000;  // _VisibleLines: a partly visible line follows

// ---- Entry references ----------------------------------------------------------------
inline constexpr int32_t NO_ENTRY = -1;
inline constexpr int32_t GROUP_REFERENCE = 0x10000000;
inline constexpr int32_t REFERENCE_KIND_MASK = 0x70000000;

[[nodiscard]] constexpr bool is_group_reference(int32_t entry)
{
    return (entry & REFERENCE_KIND_MASK) == GROUP_REFERENCE;
}
[[nodiscard]] constexpr int32_t group_reference(int32_t group)
{
    return GROUP_REFERENCE + group;
}
[[nodiscard]] constexpr int32_t group_of_reference(int32_t entry)
{
    return entry & 0x0FFFFFFF;
}

// ---- Reading the List ------------------------------------------------------------------
[[nodiscard]] inline int32_t int_of(db_handle list, int32_t attribute)
{
    return int_or(list, attribute, 0);
}
[[nodiscard]] inline int32_t list_style(db_handle list)
{
    return int_of(list, ATTR_STYLE_ID);
}
[[nodiscard]] int32_t item_count(db_handle list);
[[nodiscard]] int32_t group_count(db_handle list);
[[nodiscard]] bool is_vertical(db_handle list);
// UI_VERTICAL with Wrap: items flow in columns, no group headings.
[[nodiscard]] bool is_column_flow(db_handle list);
[[nodiscard]] bool headings_shown(db_handle list);
// The cell height, at least 1: a List not measured yet divides by it.
[[nodiscard]] int32_t cell_height_divisor(db_handle list);
[[nodiscard]] int32_t cell_width_divisor(db_handle list);

// ---- Name and index mirrors (each 0) -------------------------------------------------------
int list_sync_selected_names(db_handle list);
int list_sync_selected_items(db_handle list);
int list_sync_group_starts(db_handle list);
int list_sync_group_items(db_handle list);

// ---- Whole arrays as copies ------------------------------------------------------------------
[[nodiscard]] inline std::vector<int32_t> int_vector(db_handle list, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    return std::vector<int32_t>(values, values + count);
}
// 0, or -1 when the write fails.
inline int write_int_vector(db_handle list, int32_t attribute, const std::vector<int32_t>& values)
{
    return _ui_attr_modify(list, attribute, values.data(), static_cast<int32_t>(values.size())) == -1 ? -1 : 0;
}

// Replaces one element of a text array; the database copies the new text
// before the old one goes. 0, or -1.
template <typename T>
int replace_text_at(db_handle list, int32_t attribute, int32_t index, const T* text)
{
    const T* const value[] = {text};
    if (_ui_attr_insert_array(list, attribute, value, 1, index) == -1)
        return -1;
    return _ui_attr_remove_array(list, attribute, 1, index + 1) == -1 ? -1 : 0;
}
// One value per entry: value everywhere for a negative index, else fill
// everywhere and value at index.
template <typename T>
std::vector<T> full_array(int32_t count, int32_t index, T value, T fill)
{
    std::vector<T> values(static_cast<size_t>(count), index < 0 ? value : fill);
    if (index >= 0 && index < count)
        values[static_cast<size_t>(index)] = value;
    return values;
}
// The element of a text array, blank where the array does not reach or
// holds null.
template <typename T>
const T* text_at_or(db_handle list, int32_t attribute, int32_t index, const T* blank)
{
    const T* const* values = nullptr;
    const int32_t count = texts_of(list, attribute, &values);
    return index >= 0 && index < count && values[index] != nullptr ? values[index] : blank;
}
// An argument slot's text, the empty text for null.
inline const char16_t* wide_arg_or_empty(ui_attr_slot value)
{
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(value));
    return text != nullptr ? text : u"";
}
inline const char* text_arg_or_empty(ui_attr_slot value)
{
    const char* text = text_arg(value);
    return text != nullptr ? text : "";
}
// DefaultHelpText, the empty text when it has none.
inline const char16_t* list_default_help(db_handle list)
{
    const char16_t* text = wide_text_or_null(list, ATTR_DEFAULT_HELP_TEXT);
    return text != nullptr ? text : u"";
}
// The text of a message handle; null after the report when it has none.
const char16_t* list_message_text(db_handle list, int32_t message);

// ---- Items and groups ------------------------------------------------------------------------
[[nodiscard]] int32_t list_get_type(db_handle list);
// What list_group_info fills (each pointer may be null).
struct group_info_out {
    int32_t* heading = nullptr;
    int32_t* sensitive = nullptr;
    const char** image = nullptr;
    const char16_t** label = nullptr;
    const char16_t** help_text = nullptr;
    int32_t* expanded = nullptr;
    db_handle* popup_menu = nullptr;
};
void list_group_info(db_handle list, int32_t group, const group_info_out& out);
// The item count of a section; its first item through first (may be null).
int32_t list_group_range(db_handle list, int32_t section, int32_t* first);
[[nodiscard]] int32_t list_group_sensitive(db_handle list, int32_t group);
int32_t list_group_style_id(db_handle list, int32_t group, int32_t* style);
[[nodiscard]] int32_t list_group_has_selection(db_handle list, int32_t section);
[[nodiscard]] int32_t list_item_selectable(db_handle list, int32_t item);
[[nodiscard]] int32_t list_item_selected(db_handle list, int32_t item);
[[nodiscard]] int32_t list_item_check_visible(db_handle list, int32_t item);
[[nodiscard]] int32_t list_item_check_enabled(db_handle list, int32_t item);
[[nodiscard]] int32_t list_check_count(db_handle list);

// ---- Kept measures ---------------------------------------------------------------------------
// What a List reads of every entry to lay itself out (the widest and
// tallest label, the most tabs in a label) and its index of item names,
// kept between operations so that one entry added or removed costs one
// entry's work. They hold while the List's key keeps the stamp they were
// confirmed at, or while one of the List's own operations keeps them in
// step with what it changes (a list_kept_scope); anything else that changes
// the key makes them be read afresh.
struct list_label_extents {
    bool known = false;
    std::vector<int32_t> stops; // the column stops the labels were measured with
    int32_t widest = 0;
    int32_t widest_count = 0; // labels that are the widest
    int32_t tallest = 0;
    int32_t tallest_count = 0;
    int32_t first_unmeasured = 0; // new labels not measured yet
    int32_t unmeasured = 0;
};
struct list_tab_extent {
    bool known = false;
    int32_t most = 0;       // tabs in the label with the most
    int32_t most_count = 0; // labels with that many
    int32_t first_uncounted = 0;
    int32_t uncounted = 0;
};
struct list_kept_measures {
    list_label_extents labels;
    list_tab_extent tabs;
};
// The kept measures while they hold, else null.
[[nodiscard]] list_kept_measures* list_kept(db_handle list);
// Keeps the measures in step through one of the List's operations that
// changes its entries: they are confirmed at the key's stamp when the
// operation reports success (nested scopes confirm once, at the outermost)
// or changed nothing, and dropped otherwise.
class list_kept_scope {
public:
    explicit list_kept_scope(db_handle list);
    ~list_kept_scope();
    list_kept_scope(const list_kept_scope&) = delete;
    list_kept_scope& operator=(const list_kept_scope&) = delete;
    void succeeded() { m_succeeded = true; }

private:
    db_handle m_list;
    uint32_t m_opened_at = 0; // the key's stamp when the scope opened
    bool m_succeeded = false;
};
// n new items at p: their names join the index, their labels wait to be
// measured.
void list_kept_items_inserted(db_handle list, int32_t p, int32_t n, const char* const* names);
// The items [first, first + count) are about to go: their names leave the
// index and their labels' measures the extents (read afresh when the widest
// or tallest goes).
void list_kept_items_removing(db_handle list, int32_t first, int32_t count);
// The index of the item named name through the kept index: -1 when no
// item has it, -2 when nothing is kept (the caller reads the array).
[[nodiscard]] int32_t list_kept_index_of_name(db_handle list, const char* name);
// Forgets what was kept for a List going away.
void list_forget_kept(db_handle list);
// The tabs in text (0 for null).
[[nodiscard]] int32_t count_tabs(const char16_t* text);

// ---- Geometry --------------------------------------------------------------------------------
// The ListItem font and its average character width (at least 1).
[[nodiscard]] int32_t list_item_font(db_handle list);
[[nodiscard]] int32_t list_char_width(db_handle list);
int list_compute_cell_size(db_handle list);
int list_split_column_labels(db_handle list);
int list_compute_group_size(db_handle list);
int list_compute_header_height(db_handle list);
[[nodiscard]] ui_size list_item_box_size(db_handle list, ui_size image, ui_size text);
[[nodiscard]] int32_t list_last_column_extent(db_handle list, int32_t count, const int32_t* stops);
// How many of the stops a label's tab fields take: all but a negative last
// one, which only lets the last column reach to the row's end.
[[nodiscard]] int32_t list_label_stop_count(int32_t count, const int32_t* stops);
int list_compute_column_stops(db_handle list, bool keep);
// Keeps the resource copy's stops and TabStops (in average characters of
// the label font) in step with _ListColumnStops. 0, or -1.
int list_sync_column_widths(db_handle list);
// The width a column needs: its header label with margins and sort arrow
// (tab lists) or its widest tab field over the labels, whichever is wider.
[[nodiscard]] int32_t list_column_content_width(db_handle list, int32_t column);
// Sets the cumulative stop of column to width past the previous stop, or
// with automatic to what the column needs; later stops follow. 0, or -1.
int list_set_column_stop(db_handle list, int32_t column, int32_t width, bool automatic, bool redraw);
// by_contents_width and _height: with SizeByContents, which size follows the items;
// room_for_bars: with ScrollBarsWhenNeeded, the bars the size itself needs are added.
int list_compute_preferred_size(db_handle list, ui_size* preferred, ui_size* minimum, bool by_contents_width,
                                bool by_contents_height, bool room_for_bars = true);
struct list_rects {
    ui_rect header;
    ui_rect body;
    ui_rect horizontal_bar;
    ui_rect vertical_bar;
};
// 0, or -1 for a negative size.
int list_layout_rects(db_handle list, ui_size size, list_rects* out);
[[nodiscard]] ui_rect list_content_rect(db_handle list, const ui_rect& rect);
[[nodiscard]] int32_t list_scroll_bar_needed(db_handle list, int32_t width, int32_t height, int32_t which);
int list_fit_cells(db_handle list, const ui_rect& items);
int list_compute_scroll_ranges(db_handle list);
int list_make_scroll_bars(db_handle list, bool manage);
// The bars' shared keyclass is made once per start of the kernel: the
// registration forgets the last one.
void list_forget_shared_bar_keyclass();
// The List's get_size slot: the preferred and minimum size.
int list_get_size(db_handle list, ui_size* natural, ui_size* minimum);

// ---- Hit tests and entry geometry --------------------------------------------------------
enum : int32_t {
    WHERE_LEFT = 4,
    WHERE_RIGHT = 5,
    WHERE_UP = 6,
    WHERE_DOWN = 7,
    WHERE_END = 14,
};
[[nodiscard]] int32_t list_section_height(db_handle list, int32_t section, int32_t per_row);
// What list_entry_from_point fills (each pointer may be null).
struct hit_out {
    int32_t* where = nullptr;
    int32_t* on_marker = nullptr;
    int32_t* on_link = nullptr;
    int32_t* link_help = nullptr;
};
[[nodiscard]] int32_t list_entry_from_point(db_handle list, ui_point point, bool clip, const hit_out& out);
int list_entry_rect(db_handle list, int32_t entry, bool origin, bool scrolled, ui_rect* out);
[[nodiscard]] int32_t list_column_x(db_handle list, int32_t stop);
[[nodiscard]] int32_t list_column_from_x(db_handle list, int32_t x, int32_t* near_border, int32_t* check_column);
[[nodiscard]] int32_t list_link_at(db_handle list, ui_point point, int32_t entry, int32_t* help);
int list_place_label(db_handle list, const ui_rect& cell, ui_size image_size, ui_rect* image, ui_rect* text);
[[nodiscard]] int32_t list_frame_part(db_handle list);
int list_frame_margins(db_handle list, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
int list_measure_text(db_handle list, const char16_t* text, int32_t stop_count, const int32_t* stops, ui_size* out);
// Frees the parsed label document kept between link tests.
void list_forget_link_document();
// How many label fields the link test has parsed in this process.
[[nodiscard]] int32_t list_link_parses();

// ---- Updates and scrolling -------------------------------------------------------------------
// Update flags: 1 and 16 the items view, 2 and 4 the horizontal and
// vertical bar, 8 the header view, 32 a new layout (then 2 and 4).
enum : int32_t {
    UPDATE_ITEMS = 1,
    UPDATE_HORIZONTAL_BAR = 2,
    UPDATE_VERTICAL_BAR = 4,
    UPDATE_HEADER = 8,
    UPDATE_ITEMS_TOO = 16,
    UPDATE_LAYOUT = 32,
};
int list_update(db_handle list, int32_t flags);
// Shows each bar whose rectangle is at least 1 x 1 and gives it the
// rectangle. 0.
int list_place_scroll_bars(db_handle list, const ui_rect& horizontal, const ui_rect& vertical);
// The resize slot: makes the platform level of an unrealised List, then
// lays the views and bars out for the List's size.
int list_resize(db_handle list, const ui_rect* rect);
// _ListGroupButtonRect for the items rectangle. 0.
int list_group_button_rect(db_handle list, const ui_rect& items);
// Grows the List to its preferred size with both bars when smaller, and
// keeps its minimum size in step. 0.
int list_min_size(db_handle list);
void list_sync_horizontal_bar(db_handle list);
void list_sync_vertical_bar(db_handle list);
// Scrolls so that entry is in view (whole: not even partly hidden): 1 when
// it scrolled, 0 with redraw.
int32_t list_show_entry(db_handle list, int32_t entry, bool whole, bool redraw);
// By the key number of key (0: to position), lines at a time: without
// redraw 1 when the position changed; with redraw 0.
int32_t list_scroll_vertically(db_handle list, int32_t key, int32_t lines, int32_t position, bool redraw);
// To position, clamped to 0.._ListHScrollMax: as list_scroll_vertically.
int32_t list_scroll_horizontally_to(db_handle list, int32_t position, bool redraw);
// By the key number of key (0: to position), steps characters (item
// columns in the column flow) at a time, Ctrl to either end: without redraw
// 1 when the position changed; with redraw 0.
int32_t list_hscroll_by_key(db_handle list, int32_t key, int32_t steps, int32_t position, bool redraw);
// Sets HelpText to the entry's help (DefaultHelpText where it has none):
// 1 when it was set or the item has a help entry of its own, else 0.
int32_t list_help_from_entry(db_handle list, int32_t entry);

// ---- Platform level --------------------------------------------------------------------------
// _ClassParts of a realised List: the base view (the whole List), the body
// view (the items) and the header view (tab lists only, else null).
struct list_parts {
    ui_view* base;
    ui_view* body;
    ui_view* header;
};
// The eight slots of a platform row.
struct list_platform_row {
    int (*create)(db_handle parent, db_handle list);                                                     // 0
    int (*attribute_changed)(db_handle list, int32_t attribute);                                          // 1
    int (*destroy)(db_handle list);                                                                       // 2
    int (*geometry)(db_handle list, const ui_rect* base, const ui_rect* body, const ui_rect* header);     // 3
    int (*redraw)(db_handle list, int32_t value);                                                         // 4
    int (*focus)(db_handle list);                                                                         // 5
    int (*allow_event)(db_handle list, void* event);                                                      // 6
    int (*invalidate)(db_handle list, int32_t flags);                                                     // 7
};
// The row of the display kind.
[[nodiscard]] const list_platform_row& list_platform();
// The views, null while the List has no platform level.
[[nodiscard]] list_parts* list_views(db_handle list);
// Draws the List's frame again: where the body paints a background of its
// own, only what of the List the body does not cover; else all of it.
// Nothing without views.
void list_redraw_frame(db_handle list);
// The set_focus, allow_event, modify_notify, unrealize and action_notify
// slots; the platform level's notice of a stored attribute.
int list_set_focus(db_handle list);
int list_allow_event(db_handle list, void* event);
int list_modify_notify(db_handle list, int32_t attribute);
int list_platform_modify_notify(db_handle list, int32_t attribute);
int list_unrealize(db_handle list);
int list_action_notify(db_handle list);
// The get_nursery slot: the base view for the bars, the body view for
// children in cells; null without views.
int list_get_nursery(db_handle list, db_handle child, void** out);

// ---- Events ----------------------------------------------------------------------------------
// The events of list_dispatch_event.
enum : int32_t {
    EVENT_PRESS = 1,
    EVENT_RELEASE = 2,
    EVENT_AUTO_SCROLL = 9,
    EVENT_MOTION = 12,
    EVENT_RIGHT_PRESS = 21,
    EVENT_COLUMN_WIDTH = 27,
    EVENT_FOCUS_IN = 31,
    EVENT_FOCUS_OUT = 32,
    // EVENT_KEY (34) and EVENT_ENTER (39) are the shared view events.
    EVENT_LEAVE = 40,
    EVENT_GRAB_REMOVED = 52,
    EVENT_DRAG_BEGINS = 61,
    EVENT_SELECT_DUE = 128,
    EVENT_FOCUS_ACTION = 0x8000,
    EVENT_HORIZONTAL_BAR = 0x8001,
    EVENT_VERTICAL_BAR = 0x8002,
    EVENT_HEADER_HOVER = 0x8003,
    EVENT_HEADER_PRESS = 0x8004,
    EVENT_HEADER_DRAG = 0x8005,
    EVENT_HEADER_RELEASE = 0x8006,
    EVENT_HEADER_CANCEL = 0x8007,
};
// The codes of list_fire_action beside the action ids: Select now with
// _Closing 1, 0, or 0 and no column (129..131); after SelectDelay likewise
// (132..134).
enum : int32_t {
    FIRE_PENDING = 0,
    FIRE_SELECT_CLOSING = 129,
    FIRE_SELECT_OPEN = 130,
    FIRE_SELECT_NO_COLUMN = 131,
    FIRE_DELAYED_CLOSING = 132,
    FIRE_DELAYED_OPEN = 133,
    FIRE_DELAYED_NO_COLUMN = 134,
};
// Hands an event to the List: modifiers (or the key code of EVENT_KEY, the
// column of EVENT_COLUMN_WIDTH), data the point in body coordinates for
// pointer events or the value (as intptr_t) for the bars. 0 unless the
// event answers otherwise.
int list_dispatch_event(db_handle list, int32_t event, int32_t time, int32_t modifiers, const void* data);
// Fires an action of the List; a pending delayed Select fires first. The
// kernel's answer for the action fired, else 0.
int list_fire_action(db_handle list, int32_t code);
// Clears the gesture, the pending delayed Select and the notes of queued
// Selects of a List going away.
void list_forget_list_gesture(db_handle list);
// The bars' Update callback (data the List, extra the event).
int list_scroll_bar_callback(intptr_t list, intptr_t event);
// The mousewheel slot: 1 when it scrolled, 0 when nothing can scroll.
int list_mousewheel(db_handle list, int32_t screen_x, int32_t screen_y, int32_t direction, int32_t lines);

// ---- Drawing ---------------------------------------------------------------------------------
// The frame over rect (origin: where the List's (0, 0) lies in the
// context), with the parent's background first when asked. 0.
int list_draw_frame(db_handle list, const ui_rect& rect, const ui_rect* clip, ui_point origin, ui_gfx* gfx,
                    bool parent_background);
// Whether the body paints a background of its own over all of itself, so
// that nothing of the frame shows through it.
[[nodiscard]] bool list_body_covers_frame(db_handle list);
// The body in rect; a full paint records where entries and cell children
// were drawn. The focus rectangle through focus (empty when none). 0.
int list_draw_body(db_handle list, const ui_rect& rect, ui_gfx* gfx, bool focused, bool full_paint, ui_rect* focus);
// The column header in rect. 0.
int list_draw_header(db_handle list, const ui_rect& rect, ui_gfx* gfx);
// The draw_foreground and parent_draw_background slots.
int list_draw_foreground(db_handle list, ui_gfx* gfx, const ui_rect* rect);
int list_parent_draw_background(db_handle list, db_handle asking, const ui_rect* rect, const ui_rect* clip,
                                const ui_point* origin, ui_gfx* gfx);
// Tints a one-pixel-per-four-bytes image copy toward tint (RGB): t/2 + c/2
// per channel; 24-bit pixels with the transparent flag stay, colour-index
// pixels take their colour first. depth 24 or 32.
void list_tint_pixels(uint8_t* pixels, int32_t count, int32_t depth, uint32_t tint_rgb);

// ---- Instance set-up and destroy ---------------------------------------------------------------
// The create_platform setup slot: loads the images and cursors the List
// names, sets _ListInnerShadow 0 and the frame widths (the List part's
// content margins when Decorated, else 0). 0.
int list_create_instance(db_handle parent, db_handle list, const char* name);
// The destroy slot: releases those images and cursors, then the generic
// destroy.
int list_destroy(db_handle list);

// ---- Inquire, resource repair and set-up ---------------------------------------------------------
// The inquire slot: Rows as VisibleRows, and the attributes derived from
// the List's state; every other one the generic inquire answers. 0 or -1.
int list_inquire(db_handle list, int32_t attribute, void* value, int32_t* count);
// The init_resource class method: arrays out of step with Names emptied,
// image sizes out of range made automatic, the orientation and wrapping a
// List type allows, each repair reported. 0.
int list_init_resource(db_handle list, db_handle resource);
// The init_instance setup slot: style, font, selectable items, group
// starts, the default selection and the item and group arrays. 0.
int list_setup_instance(db_handle parent, db_handle list, const char* name);
// The first item at least partly in view: item 0 while the List is not
// managed, -1 without items.
[[nodiscard]] int32_t list_first_visible_item(db_handle list);

// ---- Attribute reactions -------------------------------------------------------------------------
// which of list_reset_entry_arrays: ATTR_NAMES the items, ATTR_GROUP_NAMES
// the groups, this both.
inline constexpr int32_t RESET_ITEMS_AND_GROUPS = -1;
// Brings the per-item and per-group arrays in line with Names and
// GroupNames; full discards every per-entry value (new names). 0.
int list_reset_entry_arrays(db_handle list, int32_t which, bool full);
// The reaction to a stored attribute: new Names or GroupNames, the
// selection policy, the selection, and the focus or item in view by name. 0.
int list_post_modify(db_handle list, int32_t attribute);
// What sizing brings in line: the selection (or the default one), then
// the first of ItemVisible, Focus, _FocusGroup and EntryFocus that names
// something is scrolled to or focused. 0.
int list_sizing_reactions(db_handle list);
// Flags of list_refresh_colors: a new style, colours only.
enum : int32_t {
    REFRESH_STYLE = 2,
    REFRESH_COLORS_ONLY = 4,
};
// The refresh_colors_flags slot: group styles loaded again, the views
// redrawn, and with a new style every size measured again and the frame
// read from it (the List grows by a thicker frame). 0, or the platform
// level's answer.
int list_refresh_colors(db_handle list, int32_t flags);
// The modify slot (Rows stored as VisibleRows, each change then reacted
// to) and the modify_notify slot.
int list_modify(db_handle list, int32_t attribute, const void* value, int32_t count);
// Before a value is stored: item commands registered for the new array,
// a selectable set given by the application marks the List as choosing. 0.
int list_pre_modify(db_handle list, int32_t attribute, const void* value, int32_t count);
// The validate method: 0 accepts the value, -1 refuses it (reported).
int list_validate(db_handle list, int32_t attribute, const void* value, int32_t count);
// The index of name in the text array attribute (Names, GroupNames, ...),
// -1 when it is not there or null.
[[nodiscard]] int32_t list_index_of_name(db_handle list, int32_t attribute, const char* name);
// SelectableNames from _SelectableItems. 0, or -1.
int list_sync_selectable_names(db_handle list);
// Whether count values of SelectableNames or _SelectableItems (attribute
// says which) name items of the List; reported when asked. 0 or -1.
int list_check_selectables(db_handle list, int32_t attribute, int32_t count, const void* values, bool report);
// Whether a selection by _SelectedNames or _SelectedItems fits the policy
// and the selectable items; reported when asked. 0 or -1.
int list_check_selection(db_handle list, int32_t attribute, int32_t count, const void* values, bool report);

// ---- Selection -------------------------------------------------------------------------------
// A selectable item or a sensitive group.
[[nodiscard]] bool list_entry_takes_focus(db_handle list, int32_t entry);
// The focus step: a selectable item or a sensitive group takes _FocusItem
// and is scrolled into view; 1 when either changed (0 with redraw).
int32_t list_set_focus_entry(db_handle list, int32_t entry, bool redraw);
// The selection step of a click, drag, key or replay under the policy, with
// the modifier bits of a key code: 1 when the selection changed or the
// focus moved (0 with redraw, which then redraws).
int32_t list_select_item(db_handle list, int32_t entry, int32_t modifiers, bool redraw);
// 1 changed (names synchronised), 0 nothing to do, -1 refused by the policy.
int32_t list_set_item_selected(db_handle list, int32_t item, bool select);
// After Names or SelectionPolicy change: a browse List selects its first
// selectable item, every other List loses its selection. 0.
int list_default_selection(db_handle list);
// The group's items as a range (multiple and extended Lists), then the
// heading takes the focus: 1 when something changed (0 with redraw).
int32_t list_select_group(db_handle list, int32_t group, int32_t key, bool redraw);
// A drag over the entries: browse and extended Lists select as with Shift,
// the others only move the focus.
int32_t list_select_following_pointer(db_handle list, int32_t entry, bool redraw);
// Expands a collapsed group or collapses an expanded one when its heading
// shows and is sensitive, and fires Expand or Collapse: 1 when toggled.
int32_t list_toggle_group(db_handle list, int32_t group);
// Selects every selectable item of a multiple or extended List: 1, or 0
// under another policy.
int32_t list_select_all(db_handle list);
// The List's keyboard: moves the focus entry by the arrows, Home and End,
// expands and collapses groups by Left and Right, selects a heading's group
// by Space and everything by Ctrl+A, and finds items by typed characters
// (KeyboardAutoScroll). keep_names 0 or notify brings
// _SelectedNames up to date after a selection change; notify also raises
// the delayed Select; redraw redraws after a move. 1 when the key is used.
int32_t list_process_key(db_handle list, int32_t key, int32_t time, bool keep_names, bool notify, bool redraw);
// The traverse_focus slot: the focus comes to the List (-1 when it cannot
// take it); arriving by Left or Up the focus entry becomes the last, by
// Right or Down the first. The focus call's result.
int list_focus_traversal(db_handle list, db_handle from, int32_t key);
// Frees the type-ahead text the Lists share.
void list_forget_typed_text();
// The pre-callback slot: Select marks the gesture complete, Activate hands
// the focus back. 0.
int list_pre_callback(db_handle list, int32_t action);
// The post-callback slot: Select forgets the last key; Key hands a key the
// application's callbacks left alone to the List's keys (when they come
// second) and then to the generic key input. 0.
int list_post_callback(db_handle list, int32_t action, int32_t flag);

// ---- Check boxes ---------------------------------------------------------------------------
// Sets item's check state (NO_ENTRY: every item's whose box is enabled, or
// every item with force) to state, -1 toggling it; entered makes the item
// the entered one and gives it the focus. Keeps _ListCheckState, fires
// Update for a toggle. 1, or 0 for a toggle of an unselectable item.
int32_t list_set_check_state(db_handle list, int32_t item, int32_t state, bool entered, bool force, bool redraw);
// A press on an item's check box: the box toggles, and a browse or extended
// List (or any List when the box did not toggle) selects the item and
// reports Select at once. 0.
int32_t list_check_box_click(db_handle list, int32_t item, int32_t modifiers, bool redraw);
// Space on a focused item: a check box out of step with the selection of a
// single or multiple List is realigned, other Lists toggle it; then the item
// is selected with the key's modifiers and Select follows SelectDelay. 1 when
// the key was used.
int32_t list_space_on_item(db_handle list, int32_t item, int32_t key, bool redraw);

// ---- Operations on items and groups ----------------------------------------------------------
// The do_operation slot: the List's own operations, the rest handed to the
// superclass slot saved at registration.
int list_do_operation(db_handle list, int32_t operation, void* arguments);
// The superclass's do_operation slot, kept by the registration.
KrnOperationFn*& list_superclass_operation();
// Reads an attribute/address list for the group (strings as new copies):
// 0, or -1 at the first attribute it refuses.
int list_group_vinquire(db_handle list, int32_t group, const ui_attr_slot* cursor);
// list_group_vinquire, the copies then freed when the current callback ends.
int list_group_retrieve(db_handle list, int32_t group, const ui_attr_slot* cursor);
// Applies an attribute/value list to the group, or to every group for a
// negative index: 0, or -1 at the first failure (earlier values stay).
int list_group_vmodify(db_handle list, int32_t group, const ui_attr_slot* cursor);
// After groups came or went: a managed List measures its headings again
// and, while it redraws, lays itself out again.
void list_relayout_groups(db_handle list);
// The arrays of one kind of entry.
struct entry_arrays {
    int32_t names;
    int32_t labels;
    int32_t images;
    int32_t help_text;
    int32_t user_data;
    bool groups; // the index names a group (its reference is the entry)
};
inline constexpr entry_arrays ITEM_ARRAYS = {ATTR_NAMES, ATTR_LABELS, ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT,
                                             ATTR_ITEM_USER_DATA, false};
inline constexpr entry_arrays GROUP_ARRAYS = {ATTR_GROUP_NAMES, ATTR_GROUP_LABELS, ATTR_GROUP_IMAGES,
                                              ATTR_GROUP_HELP_TEXT, ATTR_GROUP_USER_DATA, true};
// The inquire of what items and groups share (_Index, _Name, Label,
// Bitmap, HelpText, _UserData, Component, _Rectangle) into address: false
// for another attribute. Texts are new copies.
bool list_inquire_entry_attr(db_handle list, const entry_arrays& kind, int32_t index, int32_t attribute,
                             void* address);
// One entry's element of a per-entry array (attribute, count entries), or
// every entry's for a negative index: labels, help texts (an array made for
// a first text, the others DefaultHelpText), image names (loaded for the
// List's device, a replaced one released) and user pointers. Each runs the
// List's reaction to the array; 0, or -1.
int list_set_entry_label(db_handle list, int32_t attribute, int32_t count, int32_t index, const char16_t* text);
int list_set_entry_help(db_handle list, int32_t attribute, int32_t count, int32_t index, const char16_t* text);
int list_set_entry_image(db_handle list, int32_t attribute, int32_t count, int32_t index, const char* name);
int list_set_entry_pointer(db_handle list, int32_t attribute, int32_t count, int32_t index, void* value);
// Places the List's child of that name in the entry's whole row, or empties
// the row for ""; a name that is no child of the List is reported with
// message (path, name). 0, or -1.
int list_set_row_child(db_handle list, int32_t entry, const char* name, const char* message);
// The name of the child placed last in the whole row of the entry (an item
// or a group reference), "" when none.
const char* list_row_child_name(db_handle list, int32_t entry);
// ---- Cells, columns and cell children ----
// Cell and column steps over valid indices: 0, or -1 at the first
// attribute refused.
int list_cell_vinquire(db_handle list, int32_t item, int32_t column, const ui_attr_slot* cursor);
int list_cell_vmodify(db_handle list, int32_t item, int32_t column, const ui_attr_slot* cursor);
int list_column_vinquire(db_handle list, int32_t column, const ui_attr_slot* cursor);
int list_column_vmodify(db_handle list, int32_t column, const ui_attr_slot* cursor);
// The child placed in the cell (column -1: the entry's whole row),
// DB_HANDLE_ERROR when none.
[[nodiscard]] db_handle list_cell_child(db_handle list, int32_t entry, int32_t column);
// The entry whose cell holds the child (its column through column), -1.
int32_t list_child_cell(db_handle list, db_handle child, int32_t* column);
// Places the child in the cell (moving it from any other cell; a child the
// cell held goes out of view); DB_HANDLE_ERROR empties the cell. 0.
int list_set_cell_child(db_handle list, db_handle child, int32_t entry, int32_t column);
// Positions the child over its cell's last drawn rectangle (entry index k,
// -1 to look it up), or out of view while the cell has none.
void list_place_cell_child(db_handle list, db_handle child, int32_t k);
// After a full paint of the body: each child redraws itself and moves over
// the rectangle its cell was just drawn in (or out of view); a focus inside
// a child is given again so that it follows the moved child.
void list_place_cell_children(db_handle list);
// Takes the child out of its cell and out of view. 0.
int list_remove_cell_child(db_handle list, db_handle child);
// UI_add_component_Op (name, class, creation list): a new child of the
// List, unplaced until it is put in a cell. 0, or -1 after the report.
int list_add_component(db_handle list, const ui_attr_slot* arguments);
// UI_copy_component_Op (source device, source component, new name): a
// copy of the source as a child of the List, unplaced until it is put in a
// cell. 0, or -1 after the report.
int list_copy_component(db_handle list, const ui_attr_slot* arguments);
// UI_delete_component_Op: the child leaves its cell, then goes. 0, or -1.
int list_delete_component(db_handle list, const char* name);
// The child component of the List of that name in its device,
// DB_HANDLE_ERROR when there is none.
[[nodiscard]] db_handle list_named_child(db_handle list, const char* name);
// The check balance recounted over the items whose boxes count.
[[nodiscard]] int32_t list_recount_checks(db_handle list);
// Reads an attribute/address list for the item (strings as new copies):
// 0, or -1 at the first attribute it refuses.
int list_item_vinquire(db_handle list, int32_t item, const ui_attr_slot* cursor);
// list_item_vinquire, the copies then freed when the current callback ends.
int list_item_retrieve(db_handle list, int32_t item, const ui_attr_slot* cursor);
// Applies an attribute/value list to the item, or to every item for a
// negative index: 0, or -1 at the first failure (earlier values stay).
int list_item_vmodify(db_handle list, int32_t item, const ui_attr_slot* cursor);
// ---- Replay ----
// Scrolls the item into view through the bars (replayed on them) and moves
// the pointer onto its centre, or its check box, passing value on: the
// pointer move's answer.
int list_point_at_entry(db_handle list, int32_t item, bool check_box, int32_t value);
// Replays an Update of the bar to position when it shows and can scroll.
void list_replay_horizontal_bar(db_handle list, int32_t position);
void list_replay_vertical_bar(db_handle list, int32_t position);
// Reaches the selection of the names by the clicks the policy asks for,
// then reports Select at once.
void list_replay_selection(db_handle list, int32_t action, int32_t count, const char* const* names);
// UI_replay_action_Op: the List's recorded actions replayed, the others
// handed to superclass with the arguments.
int list_replay_action(db_handle list, const ui_attr_slot* a, KrnOperationFn* superclass, void* arguments);
// The trail-data slots: what the List writes after the line head of each
// action it records itself, and how a played line sets it again; the rest
// goes to the superclass slots the List takes over at registration.
int list_write_trail_data(db_handle list, int32_t action);
int list_read_trail_data(db_handle list, int32_t action, const char16_t* data);
void list_take_trail_slots(ui_krn_inst_methods* methods);
// New items at reference + 1 (or at reference with _RelativePlacement 0,
// the end for -1), the attribute list read for them. 0, or -1 with the List
// unchanged.
int list_insert_items(db_handle list, int32_t reference, int32_t count, const char* const* names,
                      const ui_attr_slot* cursor);
// New groups after the group named by reference (first when none). 0, or
// -1 with the List unchanged.
int list_insert_groups(db_handle list, const char* reference, int32_t count, const char* const* names,
                       const ui_attr_slot* cursor);
// Deletes count items by index (indices given) or by name. 0, or -1 with
// nothing deleted.
int list_delete_items(db_handle list, int32_t count, const int32_t* indices, const char* const* names);
int list_delete_groups(db_handle list, int32_t count, const char* const* names);
// The popup menu of the group's heading, made ready to post, or
// DB_HANDLE_ERROR when none is to show.
db_handle list_group_popup_menu(db_handle list, int32_t group);
// Moves count items (by index or by name) to follow the item at target
// (-1: the start), in request order. 0, or -1 with nothing moved.
int list_reorder_items(db_handle list, int32_t target, int32_t count, const int32_t* indices,
                       const char* const* names);

} // namespace list
