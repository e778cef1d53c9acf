// The graph engine beneath the Tree: uniquely named nodes joined by directed,
// optionally named links, each node of a node type, kept in pooled blocks
// and found by name through hash tables; the selection, the current node and
// the anchor; layout positions, two redraw queues and batches; and a table
// of hooks through which the Tree replaces layout, hit testing and drawing.
// Plain functions taking the graph first that answer 1 (done) or 0
// (refused); every refusal is reported to the UI-INTERNAL audience under
// the reporting function's name. The graph owns every string it holds.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"

struct uiGraphTop;
struct uiGraphNode;
struct uiGraphLink;
struct uiGraphNodeType;
struct uiGraphNodeInfo;

inline constexpr db_handle UI_GRAPH_NO_HANDLE = static_cast<db_handle>(0x80000001);

// ---- Flags -----------------------------------------------------------------------------
enum : uint32_t {
    GRAPH_TREE = 0x1,                // the graph belongs to a Tree
    GRAPH_RELAYOUT_PENDING = 0x10,
    GRAPH_EXTENTS_CHANGED = 0x20,    // the scroll bars must be updated
    GRAPH_DESTROYING = 0x40,         // nothing is drawn; relayouts are only noted
    GRAPH_INDICATE_CHILDREN = 0x80,  // collapsed nodes with children show the marker
    GRAPH_TREE_LAYOUT = 0x200,       // keyboard navigation is honoured
    GRAPH_APPL_SELECTING = 0x400,
    GRAPH_EXTENTS_DEFERRED = 0x800,
    GRAPH_EXTENTS_ASKED = 0x1000,
    GRAPH_LABEL_LINK_PRESS = 0x2000,
    GRAPH_CURRENT_PENDING = 0x4000,
    GRAPH_CLEAR_MIXED = 0x8000,
};

enum : uint32_t {
    NODE_EXPANDED = 0x1,
    NODE_SELECTED = 0x2,
    NODE_HEADER = 0x4,
    NODE_VISIBLE = 0x8,
    NODE_MARK = 0x10,
    NODE_ON_REDRAW = 0x20,
    NODE_REMEASURE = 0x40,
    NODE_NEW_WIDTH = 0x80,
    NODE_INDICATE_CHILDREN = 0x100,
    NODE_HIDDEN_ROOT = 0x200,
    NODE_SENSITIVE = 0x400,
    NODE_CHECK_SET = 0x800,
    NODE_CHECK_MIXED = 0x1000,
    NODE_DRAG_SITE = 0x2000,
    NODE_CHECK_SENSITIVE = 0x4000,
    NODE_CHECK_VISIBLE = 0x8000,
    NODE_OWN_HEIGHT = 0x10000,
    NODE_OWN_BACKGROUND = 0x20000,
    NODE_REPAINT_BACKGROUND = 0x40000,
    NODE_HIGHLIGHT_OFF = 0x80000,
    NODE_CREATION_FLAGS = 0xE488,
};

enum : uint32_t {
    LINK_HEADER = 0x2,
    LINK_DRAWABLE = 0x4,
    LINK_ON_REDRAW = 0x10,
    LINK_DRAWN = 0x20,
};

// The mask bits of uiGraphNodeInfo.
enum : uint64_t {
    GINFO_LABEL = 0x1,
    GINFO_HELP = 0x2,
    GINFO_PARENTS = 0x4,
    GINFO_TYPE = 0x8,
    GINFO_CHILD_COUNT = 0x10,
    GINFO_CHILDREN = 0x20,
    GINFO_INDICATE_CHILDREN = 0x40,
    GINFO_VISIBLE = 0x80,
    GINFO_EXPANDED = 0x100,
    GINFO_SELECTED = 0x200,
    GINFO_USER_DATA = 0x400,
    GINFO_FOREGROUND = 0x1000,
    GINFO_FONT_STYLE = 0x2000,
    GINFO_IMAGE_SHOWN = 0x4000,
    GINFO_SENSITIVE = 0x8000,
    GINFO_TYPE_MAKER = 0x10000,
    GINFO_BACKGROUND = 0x80000,
    GINFO_IMAGE = 0x100000,
    GINFO_CHECK_STATE = 0x200000,
    GINFO_UNSELECTED_IMAGE = 0x400000,
    GINFO_SELECTED_IMAGE = 0x800000,
    GINFO_DONT_CARE_IMAGE = 0x1000000,
    GINFO_DRAG_SITE = 0x2000000,
    GINFO_POPUP_MENU = 0x4000000,
    GINFO_CHECK_SENSITIVE = 0x8000000,
    GINFO_CHECK_VISIBLE = 0x10000000,
    GINFO_COLOR_STRIP = 0x20000000,
    GINFO_ROW_BACKGROUND = 0x40000000,
    GINFO_FIXED_HEIGHT = 0x80000000,
    GINFO_HIGHLIGHT_STYLE = 0x100000000,
    GINFO_STYLE = 0x200000000,
};

// ---- Hooks -----------------------------------------------------------------------------
using GraphLinkLinkFn = int(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphNode* before,
                            int before_given);
using GraphNodeRedrawFn = void(uiGraphTop* graph, uiGraphNode* node);
using GraphLinkRedrawFn = void(uiGraphTop* graph, uiGraphLink* link, int draw);
using GraphLayoutFn = void(uiGraphTop* graph);
using GraphNodeAtFn = uiGraphNode*(uiGraphTop* graph, int32_t x, int32_t y);
using GraphLinkInRectFn = int(uiGraphTop* graph, uiGraphLink* link, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using GraphLabelChangedFn = void(uiGraphNode* node);
using GraphRedrawRectFn = void(uiGraphTop* graph, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using GraphVisibleEndFn = uiGraphNode*(uiGraphTop* graph);
using GraphFreeNodeDataFn = void(uiGraphTop* graph, uiGraphNode* node);

struct uiGraphHooks {
    GraphLinkLinkFn* link_link;
    GraphNodeRedrawFn* node_redraw;
    GraphLinkRedrawFn* link_redraw;
    GraphLayoutFn* layout;
    GraphNodeAtFn* node_at;
    GraphNodeAtFn* expander_at;          // null: none installed
    GraphLinkInRectFn* link_in_rect;
    GraphLabelChangedFn* label_changed;
    GraphRedrawRectFn* redraw_rect;
    GraphVisibleEndFn* first_visible;    // null: none
    GraphVisibleEndFn* last_visible;     // null: none
    GraphFreeNodeDataFn* free_node_data; // null: none
};

// ---- Records ---------------------------------------------------------------------------
struct uiGraphLink {
    uiGraphLink* p_next;       // in the parent's ring
    uiGraphLink* p_prev;
    uiGraphNode* parent;
    uiGraphLink* c_next;       // in the child's ring; none for a link to itself
    uiGraphLink* c_prev;
    uiGraphNode* child;
    uiGraphLink* redraw_next;
    char* name;                // may be none
    char16_t* label;
    uint32_t flags;
};

struct uiGraphNode {
    uiGraphNode* next;         // active ring; next free node while free
    uiGraphNode* prev;
    uiGraphNode* hash_next;
    uiGraphNode* type_next;
    uiGraphNode* type_prev;
    uiGraphNode* redraw_next;
    uiGraphNodeType* type;
    uiGraphLink ring;          // header of the node's link ring (parent: the node, flags 2)
    uiGraphNode* sel_prev;
    uiGraphNode* sel_next;
    char* name;
    char* style_name;
    int32_t style;             // 0 none
    db_handle image;
    char16_t* label;           // none: the name is shown
    int32_t children;
    int32_t visible_children;
    int32_t parents;
    int32_t self_links;
    char16_t* help;
    db_handle check_images[3]; // unselected, selected, don't-care
    int32_t foreground;
    int32_t background;
    int32_t row_background;
    int32_t color_strip;
    int32_t font_style;
    int32_t image_shown;
    db_handle popup_menu;
    int32_t x;                 // as drawn, -1 until placed
    int32_t y;
    int32_t target_x;          // as laid out, -1 until laid out
    int32_t target_y;
    int32_t width;
    int32_t height;
    int32_t label_width;       // 0 asks for a measurement
    int32_t text_height;
    void* user_data;
    void* tree_node;           // the Tree's record, freed through free_node_data
    uint32_t flags;
};

struct uiGraphNodeType {
    uiGraphNodeType* next;
    uiGraphTop* graph;
    uiGraphNode* first;        // its nodes, in order of joining
    uiGraphNode* last;
    uiGraphNodeType* hash_next;
    int32_t node_count;
    char16_t* help;
    int32_t reserved;
    uint32_t flags;            // 0x1: the Default type
    char* name;
    char16_t* prefix;
    char16_t* append;
    char* expanded_image;
    char* collapsed_image;
};

struct uiGraphBlock {
    uiGraphBlock* next;
    int32_t kind;              // 1 nodes, 2 links, 1234 the Tree's node records
    int32_t sequence;          // 1 for the first block of its list
    int32_t count;
    int32_t elem_size;
};
enum : int32_t { GRAPH_BLOCK_NODES = 1, GRAPH_BLOCK_LINKS = 2, GRAPH_BLOCK_TREE_NODES = 1234 };

// A node-type maker: called with the device name, the component name and a
// zeroed record holding the missing type's name; non-zero when it made it.
using GraphNodeTypeMakerFn = int(const char* device, const char* component, uiGraphNodeInfo* record);

struct uiGraphNodeInfo {
    uint64_t mask;
    const char* name;
    const char* style_name;
    db_handle image;
    const char16_t* label;
    const char16_t* help;
    int32_t sensitive;
    int32_t check_state;       // 0 unset, 1 set, 2 don't-care
    int32_t foreground;
    int32_t background;
    int32_t row_background;
    int32_t color_strip;
    int32_t font_style;
    int32_t image_shown;
    int32_t drag_site;
    int32_t fixed_height;
    int32_t highlight_style;
    const char* parent_name;   // add: the parent
    char** parents;            // inquire: held by the engine until the next inquire
    const char* type_name;
    GraphNodeTypeMakerFn* type_maker;
    const char* before_name;
    int32_t child_count;
    char** children;           // inquire: held by the engine until the next inquire
    int32_t indicate_children;
    int32_t visible;
    int32_t expanded;
    int32_t selected;
    int32_t check_sensitive;
    int32_t check_visible;
    db_handle check_images[3];
    db_handle popup_menu;
    void* user_data;
    int32_t request;
};

// A node type's description for _ui_graph_add_node_type.
struct uiGraphNodeTypeDesc {
    const char* name;
    const char16_t* help;
    const char16_t* prefix;
    const char16_t* append;
    const char* expanded_image;
    const char* collapsed_image;
};

struct uiGraphTop {
    db_handle component;
    int32_t first_node_block;
    int32_t later_node_block;
    int32_t node_blocks;
    int32_t node_slots;
    int32_t node_count;
    uiGraphBlock* node_block_list;
    uiGraphNode* free_nodes;
    uiGraphNode* active;               // the ring's header (header_node below)
    int32_t node_buckets;
    uiGraphNode** node_hash;
    uiGraphNode* node_redraw;
    int32_t node_redraw_count;
    int32_t first_link_block;
    int32_t later_link_block;
    int32_t link_blocks;
    int32_t link_slots;
    int32_t link_count;
    uiGraphBlock* link_block_list;
    uiGraphLink* free_links;
    uiGraphLink* link_redraw;
    int32_t link_redraw_count;
    uiGraphNodeType* types;            // Default first
    int32_t type_count;
    int32_t type_buckets;
    uiGraphNodeType** type_hash;
    uiGraphNode* sel_first;
    uiGraphNode* sel_last;
    int32_t sel_count;
    int32_t policy;
    uiGraphNode* anchor;
    uiGraphNode* current;
    uiGraphNode* pressed;
    uiGraphNode* drop;
    uiGraphNode* hover;
    uiGraphNode* hover2;
    uiGraphNode* hover3;
    void* tree;                        // the Tree record that owns the graph
    int32_t h_step;                    // -1 until the Tree computes it
    int32_t row_height;
    int32_t content_width;
    int32_t content_height;
    int32_t view_width;
    int32_t view_height;
    int32_t visible_width;
    int32_t visible_height;
    int32_t v_bar_width;
    int32_t h_bar_height;
    int32_t attr_bar_width;
    int32_t attr_bar_height;
    int32_t h_offset;
    int32_t h_max;
    int32_t v_offset;
    int32_t v_max;
    int32_t char_width;
    int32_t font_height;
    int32_t image_height;
    int32_t image_width;
    uiGraphHooks hooks;
    int32_t link_style;
    int32_t style_id;
    int32_t checks_shown;
    int32_t check_width;
    int32_t check_height;
    db_handle check_images[3];
    void* sysdep;                      // the platform graph object
    int32_t batch;
    uint32_t flags;
    char16_t* collapsed_marker;
    uiGraphNode** visible_cache;       // growable array, display order
    // Private to the engine.
    int32_t child_order;
    int32_t link_style_created;        // TreeLinkStyle as read at creation
    uiGraphBlock* node_block_last;
    uiGraphBlock* link_block_last;
    char** selected_names;             // held array of _ui_graph_get_selected_nodes
    char** parents_names;              // held arrays of _ui_graph_get_node_info
    char** children_names;
    void* auto_scroll_timer;
    int32_t auto_scroll_direction;
    uint32_t selection_serial;         // moves with every selection change
    int32_t h_bar_shown;               // -1 until the first scrolling update
    int32_t v_bar_shown;
    uiGraphNode header_node;
};

// ---- The platform graph table ---------------------------------------------------------
// One row a display kind's back-end; slots answer 1 when done. The engine
// calls them only through the wrappers of graph_internal.h.
struct ui_graph_sysdep_row {
    int (*destroy)(uiGraphTop* graph);                                                 // 0
    int (*draw_link)(uiGraphTop* graph, uiGraphLink* link, const ui_point* points, int32_t count, int32_t width); // 1
    int (*draw_node)(uiGraphTop* graph, uiGraphNode* node);                            // 2
    int (*erase_link)(uiGraphTop* graph, const ui_point* points, int32_t count, int32_t width); // 3
    int (*erase_node)(uiGraphTop* graph, uiGraphNode* node);                           // 4
    int (*scroll)(uiGraphTop* graph, int32_t kind, int32_t amount);                    // 5
    void* (*create)(void* window, db_handle component, uiGraphTop* graph);             // 6: the object, or null
};
// Replaces one row (0 to 4; null restores the built-in one).
void _ui_graph_set_sysdep_row(int32_t row, const ui_graph_sysdep_row* table);

// ---- The Tree's steps ------------------------------------------------------------------
// What the engine asks of the Tree that owns a graph; the Tree fills them
// at its start. Empty slots answer nothing.
struct ui_tree_setup {
    int32_t column_count;      // TreeColumnsNames items
    int32_t attribute_window;
    int32_t sash_percent;      // 5..95
    int32_t h_bar_place;
    int32_t v_bar_place;
    int32_t node_column_just;
};
struct ui_tree_graph_services {
    size_t size; // sizeof the Tree's table
    // The Tree record made at set-up from the checked values (columns,
    // node column, layout hooks, free_node_data); null: none.
    void* (*create_record)(db_handle component, const ui_tree_setup* setup, uiGraphTop* graph);
    uiGraphTop* (*graph_of_record)(void* record);
    void (*free_record)(db_handle component, void* record);
    // The Tree's action entry (after _SelectedNames was synchronised).
    int (*fire_action)(uiGraphTop* graph, int32_t code);
    // The label font sizes, the horizontal step and the row height.
    void (*font_metrics)(uiGraphTop* graph);
    // The columns and attribute window at realisation, with the link style.
    void (*realise)(uiGraphTop* graph, int32_t link_style);
    void (*clear_cell_selection)(uiGraphTop* graph, uiGraphNode* node);
    void (*refresh_row_colors)(uiGraphTop* graph);
    // Input of the attribute area: 1 when the Tree took it.
    int (*cell_input)(uiGraphTop* graph, int32_t kind, int32_t x, int32_t y, int32_t modifiers);
    void (*pressed_row)(uiGraphTop* graph, uiGraphNode* node);
    void (*drop)(uiGraphTop* graph);
    void (*drag_over)(uiGraphTop* graph);
    // A scroll-bar visibility change (6 show, 7 hide; 8 horizontal, 9 vertical).
    void (*scroll_bar)(uiGraphTop* graph, int32_t change, int32_t bar);
    void (*scroll_attribute_area)(uiGraphTop* graph, int32_t amount);
    // The width and text height of a node's composed label; empty: the
    // average character width by the number of characters.
    void (*measure_label)(uiGraphTop* graph, uiGraphNode* node, const char16_t* text, int32_t* width,
                          int32_t* height);
};
void _ui_graph_set_tree_services(const ui_tree_graph_services* table);
// 1 when the slot at byte offset at is still empty (the Tree's start left
// it), else 0.
[[nodiscard]] int _ui_graph_tree_services_slot_is_default(size_t at);

// ---- Records, pools and hashing ----------------------------------------------------------
[[nodiscard]] uiGraphTop* _ui_graph_alloc_top(int32_t expected_nodes);
[[nodiscard]] uiGraphNode* _ui_graph_alloc_node(uiGraphTop* graph, const char* name, const char* type_name,
                                                GraphNodeTypeMakerFn* maker);
[[nodiscard]] uiGraphLink* _ui_graph_alloc_link(uiGraphTop* graph, const char* name);
[[nodiscard]] uiGraphNodeType* _ui_graph_alloc_node_type(uiGraphTop* graph, const char* name);
[[nodiscard]] uiGraphNode* _ui_graph_find_node(uiGraphTop* graph, const char* name);
[[nodiscard]] uiGraphNodeType* _ui_graph_find_node_type(uiGraphTop* graph, const char* name);
int unlink_active_node(uiGraphTop* graph, uiGraphNode* node);
int unlink_node_type(uiGraphNodeType* type);
int free_node_block(uiGraphTop* graph, uiGraphBlock* block);
int free_link_block(uiGraphTop* graph, uiGraphBlock* block);
void _ui_graph_free_top(uiGraphTop* graph);
// The block a node or link slot lies in, null for none.
[[nodiscard]] uiGraphBlock* _ui_graph_block_of(const uiGraphTop* graph, const void* element);
[[nodiscard]] uint32_t _ui_graph_hash(const char* name);

// ---- Creation and destruction -----------------------------------------------------------
int _ui_tree_setup_graph(db_handle component);
int _uiGraphCreate(db_handle component);
void* _uiTreeCreate(void* window, db_handle component);
void* _ui_graph_create_sysdep(void* window, db_handle component, uiGraphTop* graph);
void _ui_graph_destroy_sysdep(uiGraphTop* graph);
int _uiTreeDestroy(db_handle component);
int _uiGraphDestroy(db_handle component);
// The graph of a Tree component (through its Tree record), null for none.
[[nodiscard]] uiGraphTop* _ui_tree_graph(db_handle component);
void _ui_graph_release_all_nodes(uiGraphTop* graph);

// ---- Nodes ---------------------------------------------------------------------------------
[[nodiscard]] uiGraphNode* _ui_graph_add_node(uiGraphTop* graph, const uiGraphNodeInfo* info, int* created);
int _ui_graph_delete_node(uiGraphTop* graph, uiGraphNode* node);
int _ui_graph_release_node(uiGraphTop* graph, uiGraphNode* node);
int _ui_graph_modify_node(uiGraphTop* graph, uiGraphNode* node, const uiGraphNodeInfo* info);
int _ui_graph_get_node_info(uiGraphNode* node, uiGraphNodeInfo* info);
[[nodiscard]] const char16_t* _ui_graph_get_node_prefix(uiGraphNode* node);
[[nodiscard]] const char16_t* _ui_graph_get_node_append(uiGraphNode* node);
[[nodiscard]] const char16_t* _ui_graph_get_node_helptext(uiGraphNode* node);
int _ui_graph_set_expanded(uiGraphNode* node, int on);
int _ui_graph_expand_node(uiGraphNode* node);
int _ui_graph_collapse_node(uiGraphNode* node);
int _ui_graph_set_node_visible(uiGraphNode* node, int on);
int _ui_graph_set_node_type(uiGraphNode* node, uiGraphNodeType* type);
[[nodiscard]] uiGraphTop* _ui_graph_of_node(const uiGraphNode* node);

// ---- Links ----------------------------------------------------------------------------------
[[nodiscard]] uiGraphLink* _ui_graph_add_link(uiGraphTop* graph, const char* name, const char16_t* label,
                                              uiGraphNode* parent, uiGraphNode* child, uiGraphNode* before,
                                              int refuse_duplicate);
[[nodiscard]] uiGraphLink* _ui_graph_find_link(uiGraphTop* graph, uiGraphNode* parent, uiGraphNode* child,
                                               const char* name);
int _ui_graph_unlink_link(uiGraphLink* link);
int _ui_graph_release_link(uiGraphTop* graph, uiGraphLink* link);
int _ui_graph_set_childorder(uiGraphTop* graph, int32_t order);
int _ui_graph_link_link_end(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphNode* before,
                            int before_given);
int _ui_graph_link_link_start(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphNode* before,
                              int before_given);
int _ui_graph_link_link_alpha(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphNode* before,
                              int before_given);
// The link after (before) one in a node's ring; the ring's header ends it.
[[nodiscard]] uiGraphLink* _ui_graph_ring_next(const uiGraphNode* node, const uiGraphLink* link);
[[nodiscard]] uiGraphLink* _ui_graph_ring_prev(const uiGraphNode* node, const uiGraphLink* link);

// ---- Node types ------------------------------------------------------------------------------
[[nodiscard]] uiGraphNodeType* _ui_graph_add_node_type(uiGraphTop* graph, const uiGraphNodeTypeDesc* desc);
int _ui_graph_delete_node_type(uiGraphNodeType* type, int force);
int _ui_graph_release_node_type(uiGraphNodeType* type, int quiet);
int _ui_graph_create_node_types(db_handle component, uiGraphTop* graph);

// ---- Queries --------------------------------------------------------------------------------
[[nodiscard]] uiGraphNode* _ui_graph_parent(const uiGraphNode* node);
[[nodiscard]] uiGraphNode* _ui_graph_first_child(const uiGraphNode* node);
[[nodiscard]] uiGraphNode* _ui_graph_last_child(const uiGraphNode* node);
[[nodiscard]] uiGraphNode* _ui_graph_next_sibling(const uiGraphNode* node);
[[nodiscard]] uiGraphNode* _ui_graph_prev_sibling(const uiGraphNode* node);
[[nodiscard]] uiGraphNode* _ui_graph_next_visible(const uiGraphNode* node);
[[nodiscard]] uiGraphNode* _ui_graph_prev_visible(const uiGraphNode* node);
// A NULL-terminated array of copies of the names (1 parents, 2 children, 3
// links), replacing the one *held points at (which it frees): 1, or 0.
int make_offspring_array(const uiGraphNode* node, char*** held, int32_t kind);
void free_offspring_array(char*** held);
using GraphEnumFn = int(uiGraphTop* graph, const char* name, void* user);
int _ui_graph_enum_nodes(uiGraphTop* graph, GraphEnumFn* callback, void* user);
int _ui_graph_enum_subtree(uiGraphTop* graph, uiGraphNode* node, GraphEnumFn* callback, void* user);

// ---- Batches, redraw, layout -----------------------------------------------------------------
inline void _ui_graph_begin_batch(uiGraphTop* graph)
{
    ++graph->batch;
}
int _ui_graph_end_batch(uiGraphTop* graph);
void _ui_graph_mark_node(uiGraphNode* node);
void _ui_graph_mark_link(uiGraphLink* link);
void _ui_graph_redraw_node(uiGraphTop* graph, uiGraphNode* node);
void _ui_graph_redraw_link(uiGraphTop* graph, uiGraphLink* link);
void _ui_graph_erase_node(uiGraphTop* graph, uiGraphNode* node);
void _ui_graph_erase_link(uiGraphTop* graph, uiGraphLink* link);
void _ui_graph_erase_node_and_links(uiGraphTop* graph, uiGraphNode* node);
void _ui_graph_relayout(uiGraphTop* graph);
int _ui_graph_freeze_extents(uiGraphTop* graph, int on);
int _ui_graph_process_expose(uiGraphTop* graph, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int _ui_graph_update_scrolling(uiGraphTop* graph, int32_t recompute);
int _ui_graph_process_h_scroll(uiGraphTop* graph, int32_t kind, int32_t amount);
int _ui_graph_process_v_scroll(uiGraphTop* graph, int32_t kind, int32_t amount);
int32_t _ui_graph_visible_nodes(uiGraphTop* graph, uiGraphNode*** out);
void _ui_graph_drop_visible_cache(uiGraphTop* graph);
void _ui_graph_node_size(uiGraphTop* graph, uiGraphNode* node, int32_t* width, int32_t* height);
int32_t _ui_graph_measure_node(uiGraphTop* graph, uiGraphNode* node);
// The composed label in a pooled buffer, valid until the next call.
[[nodiscard]] const char16_t* _ui_graph_node_label(uiGraphTop* graph, uiGraphNode* node);
[[nodiscard]] int _ui_graph_node_on_screen(uiGraphTop* graph, uiGraphNode* node);
[[nodiscard]] int _ui_graph_node_in_rect(uiGraphTop* graph, uiGraphNode* node, int32_t x1, int32_t y1, int32_t x2,
                                         int32_t y2);
void _ui_graph_tree_layout_node(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t* y, int32_t indent,
                                int32_t row_gap);
[[nodiscard]] uiGraphLink* _ui_graph_prev_placed_sibling(uiGraphLink* link);
// The largest width and height of the Tree's SymbolImages images, kept in
// one process-wide pair (valid until the next call).
[[nodiscard]] const ui_size* _ui_graph_symbol_image_size(uiGraphTop* graph);
void _ui_graph_recompute_extents(uiGraphTop* graph, uiGraphNode* except);
// Whether the node shows the collapsed marker.
[[nodiscard]] int _ui_graph_shows_marker(const uiGraphTop* graph, const uiGraphNode* node);

// The default hooks.
void _ui_graph_default_node_redraw(uiGraphTop* graph, uiGraphNode* node);
void _ui_graph_default_link_redraw(uiGraphTop* graph, uiGraphLink* link, int draw);
void _ui_graph_default_layout(uiGraphTop* graph);
[[nodiscard]] uiGraphNode* _ui_graph_default_node_at(uiGraphTop* graph, int32_t x, int32_t y);
int _ui_graph_default_link_in_rect(uiGraphTop* graph, uiGraphLink* link, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void _ui_graph_default_label_changed(uiGraphNode* node);
void _ui_graph_default_redraw_rect(uiGraphTop* graph, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void _ui_graph_no_link_redraw(uiGraphTop* graph, uiGraphLink* link, int draw);

// ---- Selection, navigation and pointer input ------------------------------------------------
enum : int32_t {
    GRAPH_MOD_SHIFT = 0x1,
    GRAPH_MOD_CTRL = 0x2,
    GRAPH_MOD_ALT = 0x4,
    GRAPH_MOD_ATTRIBUTE_AREA = 0x8,
    GRAPH_MOD_RIGHT = 0x10,
};
int _ui_graph_set_selpol(uiGraphTop* graph, int32_t policy);
int _ui_graph_select_node(uiGraphTop* graph, uiGraphNode* node, int select, int exclusive);
int _ui_graph_clear_node_selection(uiGraphTop* graph);
int _ui_graph_add_node_select(uiGraphTop* graph, uiGraphNode* node);
int _ui_graph_remove_node_select(uiGraphTop* graph, uiGraphNode* node);
// The held array of copies of the selected names in selection order: 1, or 0.
int _ui_graph_get_selected_nodes(uiGraphTop* graph, char*** names, int32_t* count);
int _ui_graph_sync_selected_names(uiGraphTop* graph);
int _ui_graph_fire_action(uiGraphTop* graph, int32_t code);
int _ui_graph_set_current_node(uiGraphTop* graph, uiGraphNode* node, int scroll, int select_follow);
int _ui_graph_make_node_visible(uiGraphTop* graph, uiGraphNode* node, int horizontally, int vertically);
int _ui_graph_show_node(uiGraphTop* graph, uiGraphNode* node, int horizontally, int vertically, int32_t position);
int _ui_graph_click_select(uiGraphTop* graph, uiGraphNode* node, int32_t modifiers, int32_t report);
int _ui_tree_range_select_siblings(uiGraphTop* graph, uiGraphNode* anchor, uiGraphNode* node);
int _ui_graph_process_key(uiGraphTop* graph, int32_t key, int32_t modifiers);
int _ui_graph_process_press(uiGraphTop* graph, int32_t x, int32_t y, int32_t modifiers);
int _ui_graph_process_release(uiGraphTop* graph, int32_t x, int32_t y, int32_t modifiers);
int _ui_graph_process_drag_motion(uiGraphTop* graph, int32_t x, int32_t y, int32_t modifiers, int inside);
int _ui_graph_drag_finish(uiGraphTop* graph, int keep);
int _ui_graph_process_activate_action(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t y, int32_t modifiers);
int _ui_graph_process_select_action(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t y, int32_t modifiers,
                                    int32_t report, int32_t* result);
int _ui_graph_toggle_check(uiGraphTop* graph, uiGraphNode* node);
int _ui_graph_request_expand(uiGraphTop* graph, uiGraphNode* node);
int _ui_graph_request_collapse(uiGraphTop* graph, uiGraphNode* node);
// Sets a node's check state (0, 1, 2), pushing it through the hierarchy
// when AutoCheck is on.
int _ui_graph_set_check_state(uiGraphTop* graph, uiGraphNode* node, int32_t state, int auto_check);
[[nodiscard]] int32_t _ui_graph_check_state(const uiGraphNode* node);
