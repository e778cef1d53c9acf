// What the Tree's files share: the Tree's attribute ids beside the shared
// ones, its own record (uiTreeData) with the circular column list, the
// column description, and the column steps. Main thread only; the Tree
// record owns its columns and their texts.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/graphics/gfx_context.h"
#include "ui/platform/plat_view.h"
#include "ui/trees/graph.h"

namespace tree {

// The shared ids and helpers this folder uses, named here so that they
// win over any other folder's names of the same spelling.
using comp::ATTR_ACTIVATE_COMMAND;
using comp::ATTR_ACTIVATE_COMMAND_ID;
using comp::ATTR_ALIGNMENT;
using comp::ATTR_ALLOW_MOUSE_WHEEL;
using comp::ATTR_ALWAYS_AVAILABLE;
using comp::ATTR_ATTACH_BOTTOM;
using comp::ATTR_ATTACH_LEFT;
using comp::ATTR_ATTACH_RIGHT;
using comp::ATTR_ATTACH_TOP;
using comp::ATTR_BACKGROUND;
using comp::ATTR_BITMAP;
using comp::ATTR_BOTTOM_DECOR;
using comp::ATTR_BOTTOM_OFFSET;
using comp::ATTR_BUTTON_ASPECT;
using comp::ATTR_CLASS_PARTS;
using comp::ATTR_COLUMNS;
using comp::ATTR_COPY_ACTIONS;
using comp::ATTR_CURSOR;
using comp::ATTR_CURSOR_POS;
using comp::ATTR_DECORATED;
using comp::ATTR_DRAG_CURSOR;
using comp::ATTR_DRAG_ITEM;
using comp::ATTR_FIXED_HEIGHT;
using comp::ATTR_FOCUS;
using comp::ATTR_FONT;
using comp::ATTR_FONT_CLASS;
using comp::ATTR_FONT_NAME;
using comp::ATTR_FONT_SIZE;
using comp::ATTR_FONT_STYLE;
using comp::ATTR_FOREGROUND;
using comp::ATTR_HEIGHT;
using comp::ATTR_HEIGHT_GROUP;
using comp::ATTR_HELP_TEXT;
using comp::ATTR_HELP_TEXT_MSG_ID;
using comp::ATTR_HIGHLIGHT;
using comp::ATTR_HORZ_OFFSET;
using comp::ATTR_ILLEGAL_DRAG_CURSOR;
using comp::ATTR_INTEGER;
using comp::ATTR_INTERVALS;
using comp::ATTR_KEYBOARD_INPUT;
using comp::ATTR_KEY_PRESSED;
using comp::ATTR_LABEL;
using comp::ATTR_LAST_ENTERED_ITEM;
using comp::ATTR_LEFT_DECOR;
using comp::ATTR_LEFT_OFFSET;
using comp::ATTR_LENGTH;
using comp::ATTR_LINE_INTERVALS;
using comp::ATTR_MANAGED;
using comp::ATTR_MAPPED;
using comp::ATTR_MAX_INTEGER;
using comp::ATTR_MENU_SELECTION;
using comp::ATTR_MIN_INTEGER;
using comp::ATTR_MODAL_OVERRIDE;
using comp::ATTR_MOUSE_INPUT;
using comp::ATTR_NAME;
using comp::ATTR_ORIENTATION;
using comp::ATTR_PAGE_INTERVALS;
using comp::ATTR_POPUP_MENU;
using comp::ATTR_RECTANGLE;
using comp::ATTR_REDRAW;
using comp::ATTR_RESIZEABLE;
using comp::ATTR_RICH_TEXT;
using comp::ATTR_RIGHT_DECOR;
using comp::ATTR_RIGHT_OFFSET;
using comp::ATTR_ROWS;
using comp::ATTR_SELECTED_NAME;
using comp::ATTR_SELECTED_NAMES;
using comp::ATTR_SENSITIVE;
using comp::ATTR_STYLE;
using comp::ATTR_STYLE_AWARE;
using comp::ATTR_STYLE_ID;
using comp::ATTR_SYMBOL_IMAGES;
using comp::ATTR_SYMBOL_NAMES;
using comp::ATTR_TOKEN_END;
using comp::ATTR_TOKEN_START;
using comp::ATTR_TOP_DECOR;
using comp::ATTR_TOP_OFFSET;
using comp::ATTR_TRACKING;
using comp::ATTR_USER_DATA;
using comp::ATTR_VALID_DRAG_SITE;
using comp::ATTR_VALID_DROP_SITE;
using comp::ATTR_VALID_DROP_TYPES;
using comp::ATTR_VERT_OFFSET;
using comp::ATTR_VISIBLE;
using comp::ATTR_WIDTH;
using comp::ATTR_WIDTH_GROUP;
using comp::ATTR_X;
using comp::ATTR_Y;
using comp::holds;
using comp::margins;
using comp::int_or;
using comp::flag;
using comp::array_of;
using comp::path;
using comp::is_managed;
using comp::text_arg;
using comp::int_arg;
using comp::out_arg;
using comp::text_default;

// Attribute ids only the Tree names.
enum : int32_t {
    ATTR_EXPANDED = 4, // _Expanded
    ATTR_SELECTION_POLICY = 10, // SelectionPolicy
    ATTR_RELATIVE_PLACEMENT = 24, // _RelativePlacement
    ATTR_SET = 31, // Set
    ATTR_HIGHLIGHT_STYLE = 40, // HighlightStyle
    ATTR_SELECTED_IMAGE = 44, // Selected_image
    ATTR_UNSELECTED_IMAGE = 45, // Unselected_image
    ATTR_DONT_CARE_IMAGE = 46, // Dont_care_image
    ATTR_TRAIL_TAG_LIST = 51, // _TrailTagList
    ATTR_TREE_REDRAW = 52, // _TreeRedraw
    ATTR_TREE_CURRENT_NODE = 53, // _TreeCurrentNode
    ATTR_TREE_ROOT_NODE = 54, // _TreeRootNode
    ATTR_TREE_INITIAL_NODE_NUM = 55, // TreeInitialNodeNum
    ATTR_TREE_INC_NODE_NUM = 56, // TreeIncNodeNum
    ATTR_LIST_TYPE = 88, // ListType
    ATTR_TREE_LINK_STYLE = 98, // TreeLinkStyle
    ATTR_TREE_CHILD_INDENT = 99, // TreeChildIndent
    ATTR_TREE_CHILD_ORDER = 100, // TreeChildOrder
    ATTR_TREE_INDICATE_CHILDREN = 101, // TreeIndicateChildren
    ATTR_TREE_COLUMNS_NAMES = 102, // TreeColumnsNames
    ATTR_TREE_COLUMNS_TITLES = 103, // TreeColumnsTitles
    ATTR_TREE_COLUMNS_WIDTHS = 104, // TreeColumnsWidths
    ATTR_TREE_COLUMNS_JUSTS = 105, // TreeColumnsJusts
    ATTR_TREE_ATTRIBUTE_WINDOW = 106, // TreeAttributeWindow
    ATTR_TREE_INITIAL_SASH_PERCENT = 107, // TreeInitialSashPercent
    ATTR_TREE_VERTICAL_SB_POSITION = 108, // TreeVerticalSBPosition
    ATTR_TREE_NODE_TYPE_NAMES = 109, // TreeNodeTypeNames
    ATTR_TREE_NODE_TYPE_HELP_TEXTS = 110, // TreeNodeTypeHelpTexts
    ATTR_TREE_NODE_TYPE_PREFIXS = 111, // TreeNodeTypePrefixs
    ATTR_TREE_NODE_TYPE_APPENDS = 112, // TreeNodeTypeAppends
    ATTR_COMPONENT = 140, // Component
    ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES = 164, // TreeNodeTypeExpandedImages
    ATTR_TREE_NODE_TYPE_COLLAPSED_IMAGES = 165, // TreeNodeTypeCollapsedImages
    ATTR_TREE_DRAG_NODE = 171, // _TreeDragNode
    ATTR_TREE_DROP_NODE = 172, // _TreeDropNode
    ATTR_CHECK_VISIBLE = 173, // CheckVisible
    ATTR_TREE_EXP_COL_NODE = 175, // _TreeExpColNode
    ATTR_MIXED_VALUE = 177, // _MixedValue
    ATTR_TREE_DRAG_ENABLED = 178, // TreeDragEnabled
    ATTR_MIN_COLUMNS = 194, // MinColumns
    ATTR_MIN_ROWS = 195, // MinRows
    ATTR_SELECTION_VISIBLE = 196, // SelectionVisible
    ATTR_KEYBOARD_AUTO_SCROLL = 206, // KeyboardAutoScroll
    ATTR_SELECT_BY_CELL = 231, // SelectByCell
    ATTR_TREE_CELL_SEL_NODE = 232, // _TreeCellSelNode
    ATTR_TREE_CELL_SEL_COL = 233, // _TreeCellSelCol
    ATTR_TREE_CELL_INPUT = 236, // _TreeCellInput
    ATTR_LAST_MODIFIER = 267, // _LastModifier
    ATTR_SCROLL_BAR_POSITION = 270, // ScrollBarPosition
    ATTR_SELECT_COMMAND = 272, // SelectCommand
    ATTR_SELECT_COMMAND_ID = 273, // _SelectCommandID
    ATTR_TREE_DISPLAY_ROOT = 275, // TreeDisplayRoot
    ATTR_TREE_MULTI_CELL_HLIGHT = 279, // _TreeMultiCellHlight
    ATTR_CLASS_NAME = 282, // _ClassName
    ATTR_PARENT_NAME = 283, // _ParentName
    ATTR_CHILD_NAMES = 284, // _ChildNames
    ATTR_TREE_KEY_PRESSED = 285, // _TreeKeyPressed
    ATTR_LIST_ITEM_HEIGHT = 290, // _ListItemHeight
    ATTR_SASH_POSITION = 302, // SashPosition
    ATTR_SEL_ANCHOR_COLUMN = 316, // _SelAnchorColumn
    ATTR_HTML_ACTION = 325, // _HTMLAction
    ATTR_SORT_ARROW = 333, // SortArrow
    ATTR_LABEL_ALIGNMENT = 339, // LabelAlignment
    ATTR_GRAVITY = 340, // Gravity
    ATTR_AUTO_HIGHLIGHT = 344, // AutoHighlight
    ATTR_COLUMN_NAMES = 349, // ColumnNames
    ATTR_COLUMN_LABELS = 351, // ColumnLabels
    ATTR_SELECT_ON_RMB = 355, // SelectOnRMB
    ATTR_ACTIVATE_ON_RETURN = 357, // ActivateOnReturn
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365, // ScrollBarsWhenNeeded
    ATTR_RESIZABLE_COLS = 366, // ResizableCols
    ATTR_SELECT_CB_REGARDLESS = 367, // SelectCBRegardless
    ATTR_COLUMN_WIDTHS = 369, // ColumnWidths
    ATTR_SHOW_GRID = 373, // ShowGrid
    ATTR_POPUP_HELP_ENABLED = 379, // PopupHelpEnabled
    ATTR_TREE_COLOR_STRIP = 413, // TreeColorStrip
    ATTR_TREE_KEYBOARD_INPUT = 417, // TreeKeyboardInput
    ATTR_DROP_ITEM = 426, // _DropItem
    ATTR_CHILD_MENU = 431, // _ChildMenu
    ATTR_SELECTED_COLUMN_NAMES = 442, // _SelectedColumnNames
    ATTR_SELECTED_COLUMNS = 443, // _SelectedColumns
    ATTR_LABEL_MSG_ID = 455, // _LabelMsgID
    ATTR_COLUMN_SELECTION_POLICY = 465, // ColumnSelectionPolicy
    ATTR_IMAGE_WIDTH = 470, // ImageWidth
    ATTR_IMAGE_HEIGHT = 471, // ImageHeight
    ATTR_AUTO_OPEN = 477, // AutoOpen
    ATTR_COLUMN_VISIBILITIES = 487, // _ColumnVisibilities
    ATTR_SELECT_DELAY = 496, // SelectDelay
    ATTR_LINK = 500, // _Link
    ATTR_TREE_ATTRIBUTE_FOCUS = 510, // _TreeAttributeFocus
    ATTR_SELECTED = 516, // _Selected
    ATTR_AUTO_HORZ_SCROLL = 526, // AutoHorzScroll
    ATTR_AUTO_SENSITIVE = 536, // AutoSensitive
    ATTR_AUTO_CHECK = 540, // AutoCheck
    ATTR_ALTERNATE_COLOR = 541, // AlternateColor
    ATTR_CLOSING = 542, // _Closing
    ATTR_CHECK_SENSITIVE = 544, // CheckSensitive
    ATTR_INDEX = 554, // _Index
    ATTR_COLUMN_RESIZABLES = 509, // ColumnResizables
    ATTR_VIEWABLE_NAMES = 556, // _ViewableNames
    ATTR_HTMLID = 557, // _HTMLID
    ATTR_TREE_DRAGGING = 600, // _TreeDragging
    ATTR_FOCUS_COLUMN = 616, // _FocusColumn
    ATTR_TREE = 680, // _Tree
    ATTR_TREE_SELECT_TIMER = 681, // _TreeSelectTimer
    ATTR_DEPENDENT_DATA = 682, // _DependentData
    ATTR_INIT_SELECTED_COLUMNS = 696, // _InitSelectedColumns
};

// Operation ids of the Tree.
enum : int32_t {
    OP_TREE_SET_SELECTED = 2038,
    OP_INSERT_COLUMNS = 2132,
    OP_INSERT_KEY = 2173,
    OP_SET_LAST_ENTERED_CELL = 2215,
    OP_COLUMN_MODIFY = 2189,
    OP_COLUMN_INQUIRE = 2190,
    OP_COLUMN_RETRIEVE = 2191,
    OP_COLUMN_INDEX_MODIFY = 2234,
    OP_COLUMN_INDEX_INQUIRE = 2235,
    OP_COLUMN_INDEX_RETRIEVE = 2236,
    OP_TREE_RESET_SASH_POS = 2266,
};

// Style parts the Tree draws and measures with.
enum : int32_t {
    PART_HEADER_HORZ_BUTTON = 37,
    PART_HEADER_HORZ_UP_ARROW = 39,
    PART_HEADER_HORZ_DOWN_ARROW = 41,
    PART_HEADER_HORZ_SPLIT_BUTTON = 42,
    PART_HEADER_HORZ_SPLIT_VERT_BUTTON = 43,
    PART_TABLE_BODY = 82,
    PART_TABLE_CELL = 83,
    PART_TABLE_CELL_SEPARATOR = 84,
    PART_TREE = 168,
    PART_TREE_BODY = 172,
    PART_TREE_ROW = 173,
    PART_TREE_NODE = 174,
    PART_TREE_COLLAPSED_NODE = 175,
    PART_TREE_EXPANDED_NODE = 176,
};

inline constexpr uint16_t NO_KEYCLASS = 0xFFFF;
inline constexpr const char* TREE_COLUMN_NAME = "Default";
inline constexpr int32_t SASH_UNSET = -32768;
inline constexpr int32_t SASH_RESET = -65536;
inline constexpr int32_t SASH_LOW = 5;
inline constexpr int32_t SASH_HIGH = 95;

// TreeColumn flags.
enum : uint32_t {
    COLUMN_TREE = 0x2,
    COLUMN_VISIBLE = 0x4,
    COLUMN_RESIZABLE = 0x8,
    COLUMN_MENU_HOT = 0x10,
    COLUMN_MENU_OPEN = 0x20,
    COLUMN_PRESSED = 0x40,
};

// uiTreeData flags.
enum : uint32_t {
    TREE_ATTRIBUTE_WINDOW = 0x2,
    TREE_ATTR_REDRAW_PENDING = 0x4,
    TREE_ATTR_RELAYOUT_PENDING = 0x8,
    TREE_MULTI_CELL_HLIGHT = 0x10,
    TREE_ROW_COLORS_PENDING = 0x20,
    TREE_REALISE_BATCH = 0x40, // the batch of the realisation ends at the next resize
};

// Column description mask bits.
enum : uint32_t {
    CDESC_TITLE = 0x1,
    CDESC_WIDTH = 0x2,
    CDESC_VISIBLE = 0x4,
    CDESC_JUSTIFY = 0x8,
    CDESC_PIXELS = 0x10,
    CDESC_DOUBLE_WIDTH = 0x20,
    CDESC_POPUP_MENU = 0x40,
    CDESC_CHILD_MENU = 0x80,
    CDESC_RELATIVE = 0x100,
    CDESC_SORT_ARROW = 0x200,
    CDESC_RESIZABLE = 0x400,
    CDESC_BACKGROUND = 0x800,
    CDESC_FOREGROUND = 0x1000,
    CDESC_BEFORE = 0x2000,
};
enum : int32_t { CDESC_CREATE = 1, CDESC_MODIFY = 2, CDESC_INQUIRE = 3 };

struct TreeColumn {
    TreeColumn* next;
    TreeColumn* prev;
    char* name;          // owned; the list head has none
    char16_t* title;     // owned; none until given
    int32_t chars;       // width in characters
    int32_t pixels;      // width in pixels (-1 on the tree column: size to the content)
    int32_t justify;     // 1 left, 2 centre, 3 right
    int32_t sort_arrow;  // 0 none, 1 up, else down
    int32_t foreground;  // -1 none
    int32_t background;  // -1 none
    db_handle popup_menu;
    db_handle child_menu;
    uint32_t flags;
};

// A request to create, modify or inquire a column; the inquire fills the
// fields its mask names (title: a copy the caller frees).
struct TreeColumnDesc {
    const char* name;
    const char* relative;
    const char16_t* title;
    int32_t width;       // characters, or pixels with CDESC_PIXELS
    int32_t visible;
    int32_t resizable;
    int32_t justify;
    int32_t sort_arrow;
    int32_t foreground;
    int32_t background;
    db_handle popup_menu;
    db_handle child_menu;
    int32_t action;
    uint32_t mask;
    double double_width;
    char16_t* title_out;
};

struct uiTreeData {
    TreeColumn head;         // sentinel of the circular column list
    int32_t column_count;    // the tree column included
    uiGraphTop* graph;
    db_handle component;
    int32_t total_width;     // pixels of the visible attribute columns
    int32_t attr_offset;     // horizontal scroll offset of the attribute window
    int32_t attr_width;
    int32_t attr_range;
    int32_t sash_position;   // SASH_UNSET, SASH_RESET or pixels
    int32_t sash_percent;
    int32_t tree_width;      // the tree pane's width
    int32_t header_height;
    int32_t auto_indent_space;
    int32_t h_start;
    uint32_t flags;
    uiGraphNode* pointer_item;
    TreeColumn* pointer_column;
    TreeColumn* focus_column;
    // The placements ScrollBarPosition gives: the vertical bar at the left
    // (0), at the right edge of the Tree (1) or at the right of the tree
    // pane (2); the horizontal bar above (3), nowhere (2) or below (4).
    int32_t vsb_place;
    int32_t hsb_place;
    int32_t scrolling;       // the scroll handler runs: bar values stay
    int32_t bar_values[3][3]; // per bar: visible size, offset, range last given
    int32_t height;          // the height of the last resize, -1 before it
    uint16_t bar_keyclass;   // the scroll bars' keyclass sharing the Tree's Cursor
    int32_t cells_in_use;    // item cell records still counted
    void* cell_components;   // list of cell components (owned)
    uiGraphNode* root;       // the root item, none in an empty Tree
    // The item records' storage: blocks of kind GRAPH_BLOCK_TREE_NODES,
    // sized like the graph's node blocks, and the free list through them.
    uiGraphBlock* node_block_list;
    uiGraphBlock* node_block_last;
    int32_t node_blocks;
    int32_t node_slots;
    struct uiTreeNode* free_nodes;
    struct uiTreeNode* cell_redraw; // items whose cells wait for a redraw
    int32_t user_batch;      // the application holds its update batch open
    uiGraphNode* pressed_item;   // the cell the last press in the attribute window hit
    TreeColumn* pressed_column;
};

// One cell of an item: the entry exists once any of its attributes was
// given; a cell without one reads as the defaults below.
struct TreeCell {
    TreeColumn* column;
    char16_t* label;         // owned; none
    char* link;              // owned; the cell's hyperlink target, none
    char16_t* help;          // owned; none
    int32_t sensitive;       // 1
    int32_t foreground;      // -1 none
    int32_t background;      // -1 none
    int32_t font_style;      // 0
};

// The Tree's record of one item, kept in the item's graph node.
struct uiTreeNode {
    uiGraphNode* node;       // none while on the free list
    uiTreeNode* next;        // the cell redraw queue, or the free list
    TreeCell* cells;         // growable array
    uint32_t flags;          // TREE_NODE_ON_REDRAW
};
enum : uint32_t { TREE_NODE_ON_REDRAW = 0x1 };

// ---- Reports ----------------------------------------------------------------------------
// Errors and information messages of the Tree's own faults (UI-internal).
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void inform(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name that is given and not empty.
[[nodiscard]] inline bool given(const char* name)
{
    return name != nullptr && name[0] != 0;
}

// The part two rectangles share (empty: no width or height).
[[nodiscard]] inline ui_rect tree_overlap(const ui_rect& a, const ui_rect& b)
{
    const int32_t left = a.x > b.x ? a.x : b.x;
    const int32_t top = a.y > b.y ? a.y : b.y;
    const int32_t right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const int32_t bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

// A colour that draws: neither none (-1) nor transparent (255).
[[nodiscard]] inline bool is_color(int32_t color)
{
    return color != -1 && color != 255;
}
// n pixels at the display's scale.
[[nodiscard]] int32_t scaled(int32_t n);

// ---- The record --------------------------------------------------------------------------
[[nodiscard]] uiTreeData* _ui_tree_alloc_tree_data();
void _ui_tree_free_tree_data(uiTreeData* data);
// The Tree record of a component, null for none.
[[nodiscard]] uiTreeData* tree_data(db_handle component);
[[nodiscard]] bool is_realized(const uiTreeData* data);
[[nodiscard]] int32_t char_width(const uiTreeData* data); // at least 1

// ---- List primitives -------------------------------------------------------------------
[[nodiscard]] TreeColumn* find_column(uiTreeData* data, const char* name);
[[nodiscard]] TreeColumn* tree_column(uiTreeData* data);
void insert_after(TreeColumn* anchor, TreeColumn* column);
void insert_before(TreeColumn* anchor, TreeColumn* column);
int ui_tree_col_insert_start(uiTreeData* data, TreeColumn* column);
int ui_tree_col_insert_end(uiTreeData* data, TreeColumn* column);
int ui_tree_col_unlink(uiTreeData* data, TreeColumn* column);
[[nodiscard]] bool has_visible_attribute_column(uiTreeData* data);
[[nodiscard]] int32_t column_pixels(const TreeColumn* column);
[[nodiscard]] int32_t column_left(uiTreeData* data, const TreeColumn* column);
void recompute_total_width(uiTreeData* data);
void recompute_pixel_widths(uiTreeData* data);
// Position in the full list (the tree column 0), -1 for none.
[[nodiscard]] int32_t column_number(uiTreeData* data, const TreeColumn* column);

// ---- Column steps: 1 done, 0 refused --------------------------------------------------
int _ui_tree_col_create(uiTreeData* data, TreeColumnDesc* desc);
int _ui_tree_col_modify(uiTreeData* data, TreeColumnDesc* desc);
int _ui_tree_col_inquire(uiTreeData* data, TreeColumnDesc* desc);
int _ui_tree_col_delete(uiTreeData* data, const char* name);
int _ui_tree_col_order(uiTreeData* data, const char* anchor, const char* const* names, int32_t count);
int modify_tree_col(uiTreeData* data, TreeColumn* column, const TreeColumnDesc* desc);
void delete_all_columns(uiTreeData* data);

// ---- Front ends of the column operations: 0 or -1 --------------------------------------
int tree_column_modify(db_handle component, const char* name, const intptr_t* list);
int tree_column_inquire(db_handle component, const char* name, const intptr_t* list);
int tree_insert_columns(db_handle component, const char* relative, int32_t count, const char* const* names,
                        const intptr_t* list);
// The obsolete column operations' {mask, value} lists ended by mask 0 (1
// title, 2 width in characters, 4 visible, 8 justification): create (1)
// and modify (2) carry them out, inquire (3) answers through the
// addresses, the title as a copy the caller frees; 0 or -1.
int tree_obsolete_column(db_handle tree, int32_t action, const char* name, const ui_attr_slot* pairs);
// The column a by_index operation names (attribute columns from 0; a
// negative index the tree column), null for none.
[[nodiscard]] const char* tree_column_by_index(uiTreeData* data, int32_t index);

// ---- Life ------------------------------------------------------------------------------
// Fills the Tree's methods after the superclass's were kept.
void tree_install_methods(ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                          ui_krn_inst_methods* methods);
// The graph engine's Tree steps.
[[nodiscard]] const ui_tree_graph_services& tree_graph_services();

// ---- Panes and sash ---------------------------------------------------------------------
// Whether the attribute pane shows: an attribute window with a visible column.
[[nodiscard]] bool attribute_pane_shows(uiTreeData* data);
// The tree_reset_sash_pos operation: 0, or -1 when the relayout fails.
int tree_reset_sash_pos(db_handle component, int32_t percent);
// Puts the sash at x pixels of the Tree and splits the panes there.
void tree_place_sash(uiTreeData* data, int32_t x);

// The sash for a Tree of width pixels (the height changed or not) with
// the panes' widths that follow from it.
int32_t tree_compute_sash(uiTreeData* data, int32_t width, bool height_changed);
// The four scroll-bar extents of the graph from the bars and the content.
void _ui_tree_get_scrollbar_size(uiTreeData* data);

// The attribute window's scroll range and offset after its width or its
// columns changed (recompute: the bar sizes first); the bar follows.
void tree_attribute_layout(uiTreeData* data, bool recompute);
// Scrolls the attribute window by delta pixels within its range.
void tree_scroll_attribute(uiTreeData* data, int32_t delta);
// The sash (when asked) and every pane laid out again: 0, or -1.
int tree_full_relayout(uiTreeData* data, bool with_sash);
// The rectangles of the tree pane, its header, the attribute window and
// its header for a Tree of the size given (null: its own); all empty when
// the size is not positive.
struct TreePaneRegions {
    ui_rect tree;
    ui_rect tree_header;
    ui_rect attribute;
    ui_rect attribute_header;
};
[[nodiscard]] TreePaneRegions tree_pane_regions(db_handle component, const ui_size* size, uiTreeData* data);
[[nodiscard]] bool header_row_shows(uiTreeData* data);

// ---- Scroll bars ----------------------------------------------------------------------
enum : int32_t { BAR_TREE_H = 0, BAR_ATTRIBUTE_H = 1, BAR_VERTICAL = 2 };
// The new bar, or DB_HANDLE_ERROR when it exists already or failed.
db_handle tree_create_scroll_bar(db_handle component, int32_t number);
[[nodiscard]] db_handle tree_scroll_bar(db_handle component, int32_t number);
void tree_set_scroll_values(uiTreeData* data, int32_t number, bool enable);
// Shows a bar along its pane (the tree pane's horizontal bar at its
// bottom, the attribute window's at its bottom from the sash, the vertical
// bar by its placement from below the header row down to the higher
// horizontal bar), or hides it while its pane has no extent; a realised
// Tree resizes it through the kernel.
void tree_place_scroll_bar(uiTreeData* data, int32_t number);
void tree_place_scroll_bars(uiTreeData* data);
// The graph's notices after its offsets moved: a bar shows (6) or hides
// (7), the horizontal (8) or the vertical (9) one.
enum : int32_t { NOTICE_BAR_SHOWN = 6, NOTICE_BAR_HIDDEN = 7, NOTICE_HORIZONTAL_BAR = 8, NOTICE_VERTICAL_BAR = 9 };
// With ScrollBarsWhenNeeded the bars' room is taken again and, when it
// changed, a realised Tree is laid out again at its rectangle; otherwise
// the bar takes the graph's offset, enabled when it shows.
void tree_scroll_bar_notice(uiGraphTop* graph, int32_t change, int32_t bar);

// ---- Layout hooks and finding ------------------------------------------------------------
// The graph's horizontal step and row height from its font and images.
void tree_row_metrics(uiGraphTop* graph);
int _ui_tree_set_root_position(uiTreeData* data);
// The first shown item in display order whose row ends below y (in the
// pane's whole height), found without walking the rows above it; null when
// none does.
[[nodiscard]] uiGraphNode* tree_first_row_below(uiGraphTop* graph, int32_t y);
// Scrolls the item into view through the tree pane's usable bars: 0, or -1.
int graph_find_node(db_handle component, const char* name, int32_t flag);

// ---- Instance methods ------------------------------------------------------------------
// The create_instance step: lists the Tree's children for its cells. 0.
int tree_create_instance(db_handle parent, db_handle component, const char* name);
int tree_manage(db_handle component);
int tree_resize(db_handle component, const ui_rect* rectangle);
// The header row, the sash and every pane laid out again for the Tree's
// own rectangle after the attribute pane came or went: 0, or -1.
int tree_layout_again(uiTreeData* data);
int tree_unrealize(db_handle component);
int tree_pre_callback(db_handle component, int32_t action);
int tree_child_resize(db_handle child, const ui_size* size);
// The graph's platform object made at display kind 0 or later natively;
// the row height and character metrics of manage are kept.
void* tree_realise(uiTreeData* data, void* window);

// ---- The Tree's platform table ------------------------------------------------------------
// One row per display kind's back-end (row 0 no graphics, rows 1 to 3
// refusing, row 4 the native views); slots answer as the row decides.
struct ui_tree_sysdep_row {
    int (*create_attribute_window)(uiTreeData* data);                       // 0
    int (*draw_attribute_header)(uiTreeData* data);                         // 1
    int (*redraw_row)(uiTreeData* data, uiGraphNode* node, int32_t now);    // 2
    int (*scroll_attribute_area)(uiTreeData* data, int32_t kind, int32_t amount); // 3
    int (*relayout)(uiTreeData* data);                                      // 4
    int (*set_focus_canvas)(uiTreeData* data, int32_t attribute_side);      // 5
    int (*refresh)(uiTreeData* data, int32_t flags);                        // 6
    int (*invalidate_headers)(uiTreeData* data);                            // 7
    int (*set_geometry)(uiTreeData* data, const ui_rect* rects);            // 8: outer, node canvas, node header, attribute canvas, attribute header
    int (*attribute_changed)(uiTreeData* data, int32_t attribute);          // 9
    int (*paint)(uiTreeData* data, int32_t variant);                        // 10
};
[[nodiscard]] const ui_tree_sysdep_row& tree_sysdep();
// The native rows of the Tree's table and of the graph's.
[[nodiscard]] const ui_tree_sysdep_row& tree_native_row();
[[nodiscard]] const ui_graph_sysdep_row& tree_native_graph_row();
// The views of a realised Tree, null without them.
[[nodiscard]] ui_view* tree_outer_view(db_handle component);
[[nodiscard]] ui_view* tree_node_canvas(db_handle component);
[[nodiscard]] ui_view* tree_attribute_canvas(db_handle component);
[[nodiscard]] bool tree_scrolls_by_copying(db_handle component);
// Where a child's views go: the scroll bars into the outer view, a cell
// component into the attribute canvas, any other child into the node
// canvas. 0, or -1 without a Tree record or views.
int tree_get_child_nursery(db_handle component, db_handle child, void** nursery);
// Fires a pending delayed Select at once (the select timer's step too).
int tree_action_notify(db_handle component);
// The Tree's action entry: selection reports become Select actions (at
// once or after SelectDelay), other codes the kernel's action.
int tree_fire_action(uiGraphTop* graph, int32_t code);

// A wheel step of the key code: the vertical bar's unless the step goes
// sideways or that bar cannot take it, else a horizontal bar's with Up and
// Down (PgUp and PgDn) exchanged. The bar's answer.
int tree_mousewheel(db_handle component, int32_t screen_x, int32_t screen_y, int32_t key_code, int32_t count);

// The attribute column whose right edge the running width of the shown
// attribute columns reaches at x; null past the last.
[[nodiscard]] TreeColumn* _ui_tree_column_at(uiTreeData* data, int32_t x);

int tree_set_focus(db_handle component);
int tree_refresh_colors(db_handle component, int32_t flags);

// ---- Item records and cells (1 done, 0 refused) -------------------------------------------
// A record for the item from the Tree's free list, a new block when empty.
[[nodiscard]] uiTreeNode* _ui_tree_node_tree_alloc(uiTreeData* data, uiGraphNode* node);
int free_tree_node_block(uiTreeData* data, uiGraphBlock* block);
// The graph's free_node_data hook: the item's cells and its record go.
void tree_free_node_data(uiGraphTop* graph, uiGraphNode* node);
[[nodiscard]] TreeCell* _ui_tree_find_cell(TreeCell* cells, const TreeColumn* column);
// Label and HelpText give the stored wide text, _Link the narrow one (not
// copies), the others an integer; a cell without an entry its defaults.
int tree_cell_read(uiTreeData* data, uiGraphNode* node, TreeColumn* column, int32_t attribute, intptr_t* value);
// Texts are copied (none becomes none); 0 when the column is none or the
// entry cannot be made.
int tree_cell_write(uiTreeData* data, uiGraphNode* node, TreeColumn* column, int32_t attribute, intptr_t value);
void tree_queue_cell_redraw(uiTreeData* data, uiGraphNode* node);
// The graph's queues first, then the Tree's pending cell and attribute
// window work; nothing further inside a batch.
void tree_flush(uiTreeData* data);
// Drops every item's cell of a column that is going away.
void tree_forget_column_cells(uiTreeData* data, const TreeColumn* column);
// Whether the graph is inside a batch or its drawing is suspended.
[[nodiscard]] bool tree_batched(const uiTreeData* data);

int _ui_tree_cell_selected(uiTreeData* data, const char* item, const char* column);
int _ui_tree_cell_is_highlighted(uiTreeData* data, uiGraphNode* node, TreeColumn* column);
int _ui_tree_set_cell_selected(uiTreeData* data, const char* item, const char* column);

// Cell components: a child shown in an item's cell (column none: the tree cell).
int tree_set_cell_component(uiTreeData* data, db_handle child, uiGraphNode* node, TreeColumn* column);
[[nodiscard]] db_handle tree_cell_component(uiTreeData* data, uiGraphNode* node, TreeColumn* column);
// The attribute column whose cell shows the child, null for none.
[[nodiscard]] TreeColumn* tree_cell_component_cell(uiTreeData* data, db_handle child);
// Takes every component out of the item's cells.
void tree_forget_cell_components(uiTreeData* data, uiGraphNode* node);
void tree_free_cell_components(uiTreeData* data);
// The entry of a component, listed unassigned when it was not: its index
// (-1 when it cannot be listed). Removing: 0, or -1 when not listed.
int32_t tree_add_cell_component(uiTreeData* data, db_handle component);
int tree_remove_cell_component(uiTreeData* data, db_handle component);
[[nodiscard]] int32_t tree_cell_component_count(uiTreeData* data);
// An entry's component, item (none while unassigned) and column (none: the
// tree cell); false past the end.
bool tree_cell_component_at(uiTreeData* data, int32_t index, db_handle* component, uiGraphNode** node,
                            TreeColumn** column);
// Puts an entry's component over its cell, centred on the item's row, or
// above the view while the cell does not show.
void tree_place_cell_component(uiTreeData* data, int32_t index);
void tree_place_cell_components(uiTreeData* data);
// The add_component and delete_component operations: 0 or -1.
int tree_add_component(db_handle tree, const char* name, intptr_t klass, const ui_attr_slot* list);
int tree_delete_component(db_handle tree, const char* name);
// Shows the child in the item's tree cell (column none or empty) or in the
// cell of an attribute column: 0, or -1 after the report.
int tree_set_node_display_component(db_handle tree, const char* item, const char* component, const char* column);

// ---- Items ------------------------------------------------------------------------------
[[nodiscard]] uiGraphNode* tree_item_parent(const uiGraphNode* node);
// An item counts as its own ancestor.
[[nodiscard]] bool tree_is_ancestor(const uiGraphNode* ancestor, const uiGraphNode* node);
[[nodiscard]] bool tree_ancestors_expanded(const uiGraphNode* node);
// The next item in display order, descending only into expanded items.
[[nodiscard]] uiGraphNode* tree_next_shown(const uiGraphNode* node);
// Shown in the tree: the visible flag with every ancestor expanded.
[[nodiscard]] bool tree_item_shown(const uiGraphNode* node);
using TreeVisitFn = int(uiGraphNode* node, void* user); // 0 stops the walk
// Depth first, each item before its children: 0 when a visitor stopped it.
int tree_walk_subtree(uiGraphNode* node, TreeVisitFn* visit, void* user);
int _ui_tree_delete_node(uiTreeData* data, uiGraphNode* node);
void tree_expand_subtree(uiTreeData* data, uiGraphNode* node, bool recursive);
void tree_collapse_subtree(uiTreeData* data, uiGraphNode* node);

// ---- Node requests: 0 or -1 ---------------------------------------------------------------
enum : int32_t {
    NODE_REQ_ADD = 1,
    NODE_REQ_DELETE = 2,
    NODE_REQ_MOVE = 3,
    NODE_REQ_MODIFY = 4,
    NODE_REQ_INQUIRE = 5,
    NODE_REQ_RENAME = 6,
    NODE_REQ_INSERT = 7,
};
inline constexpr uint64_t GINFO_CELL = 2048;
// A node request: the graph's description with the Tree's extras.
struct TreeNodeRequest {
    uiGraphNodeInfo info;      // info.request holds the kind
    const char* column;        // cell requests
    int32_t cell_attribute;
    intptr_t* cell_value;      // the value to write, or where to read
    const char* new_name;      // rename
};
int tree_node_request(uiTreeData* data, TreeNodeRequest* request);
int tree_node_add(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request);
int tree_node_delete(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request);
int tree_node_modify(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request);
int tree_node_move(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request);
int tree_node_rename(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request);
int tree_node_get_cell_attr(uiTreeData* data, uiGraphTop* graph, const char* item, const char* column,
                            int32_t attribute, intptr_t* value);
int tree_node_set_cell_attr(uiTreeData* data, uiGraphTop* graph, const char* item, const char* column,
                            int32_t attribute, intptr_t value);
int tree_inquire_node(db_handle component, TreeNodeRequest* request);
// The names stay the Tree kind's until the next call (or the toolkit's end).
int tree_inquire_nodes_of_type(db_handle component, const char* type, int32_t* count, char*** names);
void tree_free_nodes_of_type();
using TreeEnumFn = int(const char* device, const char* tree, const char* item, void* user1, void* user2);
struct TreeEnumRecord {
    char* device;              // copies
    char* tree;
    const char* start;         // may be none
    TreeEnumFn* callback;
    void* user1;
    void* user2;
};
int tree_enum_nodes(db_handle component, TreeEnumRecord* record);

// ---- Item front ends: 0 or -1 ---------------------------------------------------------------
// InsertItem: after (or, with _RelativePlacement 0, before) the relative
// item, else after (before) the parent's child at index, else last; the
// index INT32_MIN names no position.
int tree_insert_item(db_handle tree, uiGraphTop* graph, const char* relative, int32_t index, const char* name,
                     const intptr_t* list);
int tree_item_modify(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list);
// Strings and arrays answered are new copies the caller frees; _ChildNames
// takes two slots, the count and the array.
int tree_item_inquire(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list);
int tree_row_modify(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list);
int tree_row_inquire(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list);
int tree_cell_modify(db_handle tree, const char* item, const char* column, const intptr_t* list);
int tree_cell_inquire(db_handle tree, const char* item, const char* column, const intptr_t* list);
// From the last name to the first, stopping at the first failure.
int tree_delete_items(db_handle tree, int32_t count, const char* const* names);
// The cell label into buffer: at most size - 1 characters and the
// terminator; the count copied (0 when size is below 1).
int tree_get_node_display_attr(db_handle tree, const char* item, const char* column, char16_t* buffer, int32_t size);

// ---- Node types: 0 or -1 -------------------------------------------------------------------
struct ui_tree_ntype_t {
    const char* name;
    char16_t* help;
    char16_t* prefix;
    char16_t* append;
    char* expanded_image;
    char* collapsed_image;
    uint32_t mask;             // 1 help, 2 prefix, 4 append, 8 expanded, 16 collapsed image
};
int tree_nodetype_add(db_handle component, const ui_tree_ntype_t* type);
int _ui_tree_modify_nodetype_op(db_handle component, const ui_tree_ntype_t* type);
int tree_nodetype_inquire(db_handle component, ui_tree_ntype_t* type);
int _ui_tree_delete_nodetype_op(db_handle component, const ui_tree_ntype_t* type);

// ---- Link drawing --------------------------------------------------------------------------
// The link hooks of TreeLinkStyle 2, 3, 4 and the expander style.
void _ui_tree_link_redraw(uiGraphTop* graph, uiGraphLink* link, int draw);
void _ui_tree_boxlink_redraw(uiGraphTop* graph, uiGraphLink* link, int draw);
void _ui_tree_link_arrow_redraw(uiGraphTop* graph, uiGraphLink* link, int draw);
void _ui_tree_95link_redraw(uiGraphTop* graph, uiGraphLink* link, int draw);
// The item whose expander holds the point (x -9999: any x), or none.
[[nodiscard]] uiGraphNode* _ui_tree_expander_at(uiGraphTop* graph, int32_t x, int32_t y);
// The expander's rectangle in view coordinates (empty for none).
[[nodiscard]] ui_rect tree_expander_rect(uiGraphTop* graph, const uiGraphNode* node);
// The link hook of a style (1 keeps the graph's own).
void tree_install_link_hooks(uiGraphTop* graph, int32_t style);

// ---- Row drawing ----------------------------------------------------------------------------
// The link pen: the expander style's alternate pixels in the TreeExpandedNode
// text colour (none: nothing drawn), else colour 18 solid. 1.
int tree_draw_link(uiGraphTop* graph, ui_gfx* gfx, const ui_point* points, int32_t count);
// The style state of an item's row (focused: the Tree has the focus).
[[nodiscard]] int32_t tree_row_state(uiTreeData* data, const uiGraphNode* node, bool focused);
[[nodiscard]] ui_rect tree_color_strip_box(uiTreeData* data, const uiGraphNode* node);
void tree_draw_row(uiTreeData* data, ui_gfx* gfx, bool focused, uiGraphNode* node);
// The width and text height of an item's composed label as its row draws
// it (font, symbols and rich-text flavour); 0 and 0 for an empty label.
void tree_measure_label(uiGraphTop* graph, uiGraphNode* node, const char16_t* text, int32_t* width, int32_t* height);
// Where a cell's text of the width starts (it may start left of the cell).
[[nodiscard]] int32_t tree_cell_text_x(const TreeColumn* column, int32_t cell_x, int32_t text_width);
// The text drawing flags of a cell: 0x40 for a link or underlined item, 0x80 struck.
[[nodiscard]] int32_t tree_cell_text_flags(const uiGraphNode* node, const TreeCell* cell);
void tree_draw_cells(uiTreeData* data, ui_gfx* gfx, bool focused, uiGraphNode* node);
void tree_draw_attribute_background(uiTreeData* data, ui_gfx* gfx, const ui_rect& area);
// The background of an area of a pane (0 the tree pane, 1 the attribute
// window) in the colour: the pane's style part under a background that is
// not opaque, and with AlternateColor bands one row high aligned to the
// rows, the odd ones in AlternateColor.
void tree_fill_background(uiTreeData* data, ui_gfx* gfx, const ui_rect& area, int32_t color, int32_t pane);
// Paints the damaged rectangle of a pane (0 tree pane, 1 attribute window)
// through an off-screen buffer; *kept names the buffer while it is drawn
// into. 0, or -1 when no buffer opens.
int tree_paint(uiTreeData* data, int32_t variant, ui_gfx* target, const ui_rect& damaged, bool focused,
               ui_gfx** kept);

// ---- Attributes ------------------------------------------------------------------------------
// The instance slots: 0 or -1. Inquired texts and arrays are new copies.
int tree_inquire(db_handle tree, int32_t attribute, void* value, int32_t* count);
int tree_modify(db_handle tree, int32_t attribute, const void* value, int32_t count);
// Makes a stored value take effect: 0, or -1 for a current item that
// does not exist.
int tree_post_modify(db_handle tree, int32_t attribute);

// ---- Selections -------------------------------------------------------------------------
enum : int32_t { SELECT_BY_NAMES = 1, SELECT_BY_NODE_TYPE = 2, SELECT_WHOLE_TREE = 3 };
// A selection request: names (a node type: the first), its kind, the
// count of names and whether to select (1) or unselect (0).
struct TreeSelectRequest {
    const char* const* names;
    int32_t kind;
    int32_t count;
    int32_t select;
};
// Ends the mixed-value state, then runs the kind's step under the guard: 0 or -1.
int tree_modify_tree_selections(db_handle tree, const TreeSelectRequest* request);
// Selects (unselects) the named items in turn; an unknown name stops the
// loop. Selecting clears first under the policies 3 to 5 and for no names.
int tree_set_array_selected(uiTreeData* data, const char* const* names, int32_t count, int select);
int tree_set_node_type_selected(uiTreeData* data, const char* type_name, int select);
int tree_set_tree_selected(uiTreeData* data, int select);
// -1 for an item collapsed away or one the graph refused.
int tree_select_shown_item(uiGraphTop* graph, uiGraphNode* node, int select);
void tree_end_mixed_value(uiTreeData* data);
// The post-modify steps of _SelectedNames and _MixedValue.
int tree_apply_selected_names(db_handle tree);
int tree_set_mixed_value(db_handle tree, int32_t value);
// A click on the header of the column at index (the tree column 0) with
// the key-code modifiers: 1 when the selection or the focus column changed.
int tree_select_column(db_handle tree, int32_t index, int32_t modifiers, bool redraw);
int tree_set_focus_column(db_handle tree, int32_t index, bool redraw);
// The tree pane and, while it shows, the attribute pane drawn again.
void tree_redraw_panes(uiTreeData* data);

// ---- Frame and headers -------------------------------------------------------------------
// The border's style part (0: none, the Tree without decoration) and state.
struct TreeBorder {
    int32_t part;
    int32_t state;
};
[[nodiscard]] TreeBorder tree_border(db_handle tree, uiTreeData* data);
// FocusIn and FocusOut redraw the frame when the style gives it a focused
// look; Enter and Exit set _Highlight when it has a hot one.
void tree_highlight_for(uiTreeData* data, int32_t action);
// A header button's part by the column's sort arrow, the arrow's part (0
// when unsorted or when the style gives it no size), and its state: 4
// insensitive, 2 selected, 1 or 7 (pressed) under the pointer unless
// ColumnSelectionPolicy is 0, else 0.
[[nodiscard]] int32_t tree_header_part(const TreeColumn* column);
[[nodiscard]] int32_t tree_header_arrow(int32_t style, const TreeColumn* column);
[[nodiscard]] int32_t tree_header_state(uiTreeData* data, const TreeColumn* column, bool pressed);
void tree_draw_header_button(uiTreeData* data, ui_gfx* gfx, const TreeColumn* column, const ui_rect& rect,
                             int32_t state);
// The header row of a pane (0 the tree pane, 1 the attribute window) over
// the area of its header view.
void tree_draw_header_row(uiTreeData* data, ui_gfx* gfx, int32_t variant, const ui_rect& area);

// ---- Hit tests ----------------------------------------------------------------------------
// The item under a point of the Tree: the row's in the attribute pane, the
// graph's hit in the tree pane; none over the headers.
[[nodiscard]] uiGraphNode* tree_item_at_point(db_handle tree, uiTreeData* data, const ui_point& point);
// A new copy of the item's name (none when no item lies there): 0, or -1.
int tree_get_item_from_position(db_handle tree, const ui_point* point, char** name);
// Input of the attribute window at a content point (kinds: 1 double
// click, 2 click, 3 press): the pressed, selected or activated cell, with
// CellSelect or CellActivate fired. 1.
int tree_cell_input(uiGraphTop* graph, int32_t kind, int32_t x, int32_t y, int32_t modifiers);
// The pointer over the tree pane: the item under it becomes the hover item
// (with PopupHelpEnabled its help the Tree's HelpText) and Trigger fires
// for the application's callbacks; leaving clears it. With the pointer's
// content point, links in rich labels are tracked (HTMLEnter, HTMLExit and
// the link's title shown).
void tree_hover_item(uiTreeData* data, uiGraphNode* under, int32_t modifiers, const ui_point* content = nullptr);
void tree_leave_tree_pane(uiTreeData* data);
// 1 when the Tree's labels are rich text whose links the pointer follows
// (RichText 2).
[[nodiscard]] bool tree_labels_hold_links(db_handle tree);
// The pointer over the attribute window (Move or Enter, Exit) at a content
// point: the hover cell, its help text, and Trigger with Tracking on.
void tree_hover_cell(uiTreeData* data, int32_t action, int32_t x, int32_t y, int32_t modifiers);
// The rectangle, label and help text (each optional, new copies) of the
// column header, cell, tree pane header (the Tree's own) or item under the
// point; nothing found leaves them cleared. 0, or -1.
int tree_get_display_text(db_handle tree, const ui_point* point, ui_rect* rect, char16_t** label, char16_t** help);

// ---- Keys ---------------------------------------------------------------------------------
// A key of the pane that has the focus (attribute_focus: the attribute
// window); extra travels with the Key action as its time. 1 when handled.
int tree_process_key(uiTreeData* data, int32_t attribute_focus, int32_t extra, uint32_t key);
// The Key action of a pane (1 the attribute window): the popup menu key,
// the type-ahead search for the tree pane, else the application's Key
// callbacks. 1 when taken.
int tree_key_action(uiTreeData* data, int32_t pane, int32_t time, uint32_t key);
// The popup menu key over the current item: its menu, else the Tree's,
// opens below the item. 1 when the key was the popup key.
int tree_popup_menu_key(uiTreeData* data, uint32_t key);
// The menu a right press at a content point of a pane (1 the attribute
// window) pops up: the menu of the item in that row, else with no item
// there the menu of the column under the pointer; the invalid handle
// leaves the Tree's own. Stale menus are forgotten.
[[nodiscard]] db_handle tree_right_press_menu(uiTreeData* data, int32_t pane, ui_point content);
// Names the menu for the popup that follows the right press (the invalid
// handle names none).
void tree_name_popup_menu(db_handle menu);
// A menu pane that still exists.
[[nodiscard]] bool tree_live_menu(db_handle menu);

// ---- The pointer over the column headers ----------------------------------------------------
// Panes: 0 the tree pane's header, 1 the attribute window's; x from the
// header's left edge.
// The width of a header's drop-down part (the style's split button).
[[nodiscard]] int32_t tree_header_split_width(uiTreeData* data);
// A column's header rectangle in the Tree's coordinates.
[[nodiscard]] ui_rect tree_header_rect(uiTreeData* data, const TreeColumn* column);
// The column under x becomes the hover column (the last entered cell
// without item) and the drop-down part of a column with a menu hot while x
// lies on it; true when the header was redrawn.
bool tree_header_hover(uiTreeData* data, int32_t pane, int32_t x);
// The pointer left the header: no hover column (unless its menu is open)
// and no hot drop-down part.
void tree_header_leave(uiTreeData* data);
// A press off the column edges: the column's menu on its drop-down part,
// else the column selected under ColumnSelectionPolicy.
int tree_header_press(uiTreeData* data, int32_t pane, int32_t x, int32_t modifiers);
// A right press: the graph's press at the column's content x, then the
// popup menu named as for a right press in the rows (none there: the
// column's, else the Tree's); RButtonArm comes when that menu opens. 0.
int tree_header_right_press(uiTreeData* data, int32_t pane, int32_t x, int32_t modifiers);
// Opens the column's menu below its drop-down part, the column marked as
// having it open until the menu's Close; a menu pane that went away is
// forgotten (0). -1 when the menu could not pop up.
int tree_open_column_menu(uiTreeData* data, TreeColumn* column);
// The screen rectangle of the open column menu: -1 with none open, 0 (and
// nothing written) without an address.
int tree_column_menu_rect(uiTreeData* data, ui_rect* rect);
// An item's _Rectangle: left, top, width and height in the Tree's
// coordinates (all 0 while the Tree is not managed).
void tree_item_rectangle(db_handle tree, const uiGraphTop* graph, const uiGraphNode* node, int32_t* rect);
// The attribute window's navigation keys over the selected cell (with
// SelectByCell): 1 when the key was used.
int tree_cell_keys(uiTreeData* data, char16_t character, int32_t number, uint32_t key);

// ---- Operations ------------------------------------------------------------------------
int tree_do_operation(db_handle component, int32_t operation, void* arguments);
// The trail slots: the action's values after its line head (-1: nothing
// recorded), and a played line's values set again (0, or -1 for bad data).
int tree_write_trail_data(db_handle tree, int32_t action);
int tree_read_trail_data(db_handle tree, int32_t action, const char16_t* line);
int tree_super_write_trail_data(db_handle component, int32_t action);
// Plays back a recorded action (its values as the operation's slots): the
// replay's result, -2 for an action the superclass replays.
int tree_replay_action(db_handle tree, int32_t action, const ui_attr_slot* values);
// Where the user would point: thousandths of the item's rectangle from its
// left and top edges (-32768 the middle), the item scrolled into view; the
// middle of its check box. False for an item not shown.
bool tree_replay_item_point(db_handle tree, uiTreeData* data, uiGraphNode* node, int32_t x_thousandths,
                            int32_t y_thousandths, ui_point* point);
bool tree_replay_check_point(db_handle tree, uiTreeData* data, uiGraphNode* node, ui_point* point);
int tree_super_read_trail_data(db_handle component, int32_t action, const char16_t* line);
// The superclass's do_operation, kept at registration.
int tree_super_do_operation(db_handle component, int32_t operation, void* arguments);
int tree_super_parent_draw_background(db_handle component, db_handle child, const ui_rect* area,
                                      const ui_rect* leave_out, const ui_point* offset, ui_gfx* gfx);

// ---- Drawing into a context of the caller's -------------------------------------------------
// The background of the Tree's rectangle clipped to clip (Tree
// coordinates), the Tree's origin at origin of gfx: the parent's
// background first when allowed and the frame does not cover it, the
// frame, the client area in BackgroundColor when asked, and the square
// between two scroll bars.
void tree_draw_background(uiTreeData* data, ui_gfx* gfx, ui_point origin, const ui_rect& clip, bool parent_allowed,
                          bool fill_client);
// The instance slots: the background under the Tree itself and its scroll
// bars (other children go to the superclass), and the whole realised Tree
// drawn at area of gfx (the answer of the last child drawn).
int tree_parent_draw_background(db_handle tree, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                const ui_point* offset, ui_gfx* gfx);
int tree_draw_foreground(db_handle tree, ui_gfx* gfx, const ui_rect* area);
// A pane's rows (0 the tree pane, 1 the attribute window) painted into
// target at its origin over area; -1 without the views.
int tree_paint_pane(uiTreeData* data, int32_t pane, ui_gfx* target, const ui_rect& area);

} // namespace tree
