// What the graph engine's files share: the attribute ids it reads, its
// reports, the wrappers of the platform graph table and of the Tree's
// steps, the ring walk, and the node flags it tests most. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/trees/graph.h"

namespace graph {

// Attribute ids of the Tree component.
enum : int32_t {
    ATTR_LABEL = 2,
    ATTR_SELECTION_POLICY = 10,
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_DONT_CARE_IMAGE = 46,
    ATTR_TREE_CURRENT_NODE = 53,
    ATTR_INITIAL_NODE_NUM = 55,
    ATTR_INC_NODE_NUM = 56,
    ATTR_SELECTED_NAMES = 72,
    ATTR_LIST_TYPE = 88,
    ATTR_LINK_STYLE = 98,
    ATTR_CHILD_INDENT = 99,
    ATTR_CHILD_ORDER = 100,
    ATTR_INDICATE_CHILDREN = 101,
    ATTR_COLUMNS_NAMES = 102,
    ATTR_ATTRIBUTE_WINDOW = 106,
    ATTR_SASH_PERCENT = 107,
    ATTR_TYPE_NAMES = 109,
    ATTR_TYPE_HELP_TEXTS = 110,
    ATTR_TYPE_PREFIXS = 111,
    ATTR_TYPE_APPENDS = 112,
    ATTR_TYPE_EXPANDED_IMAGES = 164,
    ATTR_TYPE_COLLAPSED_IMAGES = 165,
    ATTR_TREE_DRAG_NODE = 171,
    ATTR_TREE_DROP_NODE = 172,
    ATTR_TREE_EXP_COL_NODE = 175,
    ATTR_MIXED_VALUE = 177,
    ATTR_TREE_DRAG_ENABLED = 178,
    ATTR_MENU_SELECTION = 180,
    ATTR_POPUP_MENU = 207,
    ATTR_SELECT_BY_CELL = 231,
    ATTR_TREE_CELL_SEL_NODE = 232,
    ATTR_LAST_MODIFIER = 267,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_SYMBOL_IMAGES = 278,
    ATTR_FIXED_HEIGHT = 331,
    ATTR_LABEL_ALIGNMENT = 339,
    ATTR_AUTO_HIGHLIGHT = 344,
    ATTR_SELECT_ON_RMB = 355,
    ATTR_SELECT_CB_REGARDLESS = 367,
    ATTR_SHOW_GRID = 373,
    ATTR_VALID_DRAG_SITE = 423,
    ATTR_IMAGE_WIDTH = 470,
    ATTR_IMAGE_HEIGHT = 471,
    ATTR_AUTO_OPEN = 477,
    ATTR_RICH_TEXT = 505,
    ATTR_STYLE_ID = 520,
    ATTR_AUTO_HORZ_SCROLL = 526,
    ATTR_AUTO_CHECK = 540,
    // Class-own ids of the Tree (the id ranges give their types).
    ATTR_TREE_DRAGGING = 600,
    ATTR_TREE = 680,
};

// The Tree's action codes and selection reports.
enum : int32_t {
    ACTION_SELECT = 3,
    ACTION_ACTIVATE = 4,
    ACTION_UPDATE = 7,
    ACTION_EXPAND = 29,
    ACTION_COLLAPSE = 30,
    REPORT_PLAIN = 128,
    REPORT_LEFT_PRESS = 129,
    REPORT_RIGHT_PRESS = 130,
    REPORT_KEYBOARD = 131,
    REPORT_LEFT_CLICK = 132,
    REPORT_RIGHT_CLICK = 133,
    REPORT_KEY_MOVE = 134,
};

inline constexpr int32_t NODE_TYPE_ADD_OPERATION = 2139;
inline constexpr int32_t HASH_PRIME_MAX = 25165843;

// ---- Attributes of the owning component (silent when it lacks them) ----------------------
[[nodiscard]] int32_t attr_int(db_handle component, int32_t attribute, int32_t fallback = 0);
[[nodiscard]] const char* attr_text(db_handle component, int32_t attribute);
void set_attr_int(db_handle component, int32_t attribute, int32_t value);
void set_attr_text(db_handle component, int32_t attribute, const char* text);
// The array's element block and count (0 and null when absent or empty).
[[nodiscard]] int32_t attr_array(db_handle component, int32_t attribute, const void** elements);
[[nodiscard]] inline bool is_tree(const uiGraphTop* graph)
{
    return (graph->flags & GRAPH_TREE) != 0;
}

// ---- Reports ---------------------------------------------------------------------------
// Every text's first argument is the reporting function's name.
void report(const char* format, ...);
void inform(const char* format, ...);

// ---- Platform graph table ------------------------------------------------------------------
[[nodiscard]] const ui_graph_sysdep_row& sysdep();
int sysdep_destroy(uiGraphTop* graph);
int sysdep_draw_link(uiGraphTop* graph, uiGraphLink* link, const ui_point* points, int32_t count, int32_t width);
int sysdep_draw_node(uiGraphTop* graph, uiGraphNode* node);
int sysdep_erase_link(uiGraphTop* graph, const ui_point* points, int32_t count, int32_t width);
int sysdep_erase_node(uiGraphTop* graph, uiGraphNode* node);
int sysdep_scroll(uiGraphTop* graph, int32_t kind, int32_t amount);
void* sysdep_create(void* window, db_handle component, uiGraphTop* graph);

// ---- The Tree's steps ------------------------------------------------------------------------
[[nodiscard]] const ui_tree_graph_services& tree();

// ---- Process-wide drawing state ------------------------------------------------------------------
[[nodiscard]] bool& painting();

// ---- Rings and flags ---------------------------------------------------------------------------
[[nodiscard]] inline bool visible(const uiGraphNode* node)
{
    return (node->flags & NODE_VISIBLE) != 0;
}
[[nodiscard]] inline bool expanded(const uiGraphNode* node)
{
    return (node->flags & NODE_EXPANDED) != 0;
}
[[nodiscard]] inline bool sensitive(const uiGraphNode* node)
{
    return (node->flags & NODE_SENSITIVE) != 0;
}
[[nodiscard]] inline bool placed(const uiGraphNode* node)
{
    return node->x != -1;
}
[[nodiscard]] inline bool destroying_or_batched(const uiGraphTop* graph)
{
    return graph->batch > 0 || (graph->flags & GRAPH_DESTROYING) != 0;
}
// The expand indicator: an expander hook and something to expand or collapse.
[[nodiscard]] bool shows_expander(const uiGraphTop* graph, const uiGraphNode* node);
// The node's first incoming link (ring order), null for a root.
[[nodiscard]] uiGraphLink* incoming(const uiGraphNode* node);
void mark_for_remeasure(uiGraphTop* graph, uiGraphNode* node);
void set_link_redraw_for_style(uiGraphTop* graph, int32_t style);
void grow_extents(uiGraphTop* graph, const uiGraphNode* node);
void shrink_check(uiGraphTop* graph, const uiGraphNode* node);
void stop_auto_scroll(uiGraphTop* graph);
[[nodiscard]] db_handle load_image(db_handle component, const char* name);
void image_size(db_handle image, int32_t* width, int32_t* height);
int32_t scale(int32_t n);

// ---- Record bookkeeping (graph_records.cpp) ---------------------------------------------------
void graph_forget_type(uiGraphNodeType* type);
void graph_unhash_node(uiGraphTop* graph, uiGraphNode* node);
// Enters the node under its current name (after a rename).
void graph_hash_node(uiGraphTop* graph, uiGraphNode* node);
void graph_leave_type(uiGraphNode* node);
void graph_join_type(uiGraphNode* node, uiGraphNodeType* type);
void graph_free_node_slot(uiGraphTop* graph, uiGraphNode* node);
void graph_free_link_slot(uiGraphTop* graph, uiGraphLink* link);

} // namespace graph
