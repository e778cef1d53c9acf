// Resolution of parse trees: the definition wanted (the file's one Dialog,
// or a layout by name) gets every reference replaced by the definition it
// names, so that one tree describes the whole dialog; each definition is
// used at most once, the file's menu panes are attached, and references to
// containers another file defines get dummy placeholder layouts. Nodes
// stay in the parse's clusters. Main thread only.
#pragma once

#include <cstdint>

#include "ui/resources/res_parser.h"

// Type codes of definitions, declarations and references.
enum : int32_t {
    UI_TYPE_LAYOUT = -1,
    UI_TYPE_DIALOG = -2,
    UI_TYPE_SUB_LAYOUT = -3,
    UI_TYPE_TAB = -4,
    UI_TYPE_MENU_BAR = -5,
    UI_TYPE_MENU_PANE = -6,
    UI_TYPE_MENU = -7,
    UI_TYPE_CASCADE_BUTTON = -10,
    UI_TYPE_SUB_TOOL_BAR = -11,
    UI_TYPE_TOOL_BAR = -12,
    UI_TYPE_DUMMY_LAYOUT = -13,
    UI_TYPE_SASH_LAYOUT = -14,
    UI_TYPE_SASH = -15,
    UI_TYPE_SCROLLED_LAYOUT = -16,
    UI_TYPE_FLY_OUT_BUTTON = -17,
    UI_TYPE_DRAWING_AREA = -18,
    UI_TYPE_DRAWING_AREA_LAYOUT = -19,
    UI_TYPE_TABLE = -20,
    UI_TYPE_TABLE_LAYOUT = -21,
    UI_TYPE_TREE = -22,
    UI_TYPE_TREE_ATTRIBUTE_WINDOW = -23,
    UI_TYPE_NAKED_WINDOW = -26,
    UI_TYPE_NAKED_WINDOW_LAYOUT = -27,
    UI_TYPE_MZR_WINDOW = -30,
    UI_TYPE_MZR_WINDOW_LAYOUT = -31,
    UI_TYPE_SCR_LAYOUT = -32,
};

// The shared marker of a resolved definition without components.
[[nodiscard]] ui_parse_node* res_no_children();
// The resolved children of a node (null for none or the marker).
[[nodiscard]] ui_parse_node* res_children(const ui_parse_node* node);

// Resolves one definition's tree: 0, or -1 after a message.
int _ui_make_parser_tree(ui_parse_node* definition, ui_parser_context* context);
// Reads text, then picks and resolves the tree (the top node in *out):
// 0, or -1. On the named-layout path the result is 0 and a failure shows
// as a null *out.
int _ui_parser_resource_tree(const char* name, const char* text, ui_parser_context* context, ui_parse_node** out);
// Reads the resource and checks it (names, one Dialog): the resolved top
// node, or null.
[[nodiscard]] ui_parse_node* _ui_parser_check_tree(const char* name, const char* text, ui_parser_context* context);
[[nodiscard]] ui_parse_node* _ui_parser_dialog_tree(ui_parse_node* dialog, ui_parser_context* context);
[[nodiscard]] ui_parse_node* _ui_parser_named_layout_tree(const char* name, ui_parser_context* context);
// A dummy placeholder layout named ".ph.<name>" (or name), also entered in
// the layouts table; null after a report.
[[nodiscard]] ui_parse_node* create_dummy_pholder_layout(const char* name, int32_t cluster, int prefixed,
                                                         ui_parser_context* context);
// Resolves the MenuPane entries from first on and chains them after the
// node's resolved children (after_children) or after the node itself: 0, -1.
int fixup_more_dialog_menu_refs(int32_t first, ui_parse_node* node, const char* name, ui_parser_context* context,
                                int after_children);
[[nodiscard]] ui_parse_node* _ui_parser_find_layout(const char* name, const ui_parser_context* context);
// The index of the one Dialog entry; -1 without, -2 with several.
[[nodiscard]] int32_t _ui_parser_dialog_index(const ui_parser_context* context);
[[nodiscard]] int _ui_parser_has_menu_pane(int32_t first, const ui_parser_context* context);
// 0, or -1 after reporting every duplicate name.
int _ui_parser_check_component_names(const ui_parser_context* context);
// The n-th (from 1) container definition no other definition references:
// 0 (*out a new copy, freemem, when found), or -1.
int _ui_parser_unreferenced_container(const char* file, int32_t n, const ui_parser_context* context, char** out);
