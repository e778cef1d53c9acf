// The values of one parse node as the build stores them, and the tab,
// menu-bar and menu names it gathers. Main thread.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/resources/res_parser.h"

// Stores the node's settings in key (texts translated): 0, or -1.
int res_store_settings(db_handle key, ui_parse_node* node, int32_t class_id, ui_parser_context* context);
// A CascadeButton's menu pane (the first entry's name) as PopupMenu, or as
// _ChildMenu when PopupMenu is already set.
void res_store_cascade_menu(db_handle key, const ui_parse_node* entries);
// Gathers the Menu references among children into _MenuNames: 0, or -1.
int res_menu_names(db_handle key, const ui_parse_node* children);
// Tab pages or menu-bar panes into Names, Labels, ItemImage, ItemHelpText
// and the item colour arrays: 0, or -1.
int _ui_parser_build_names(db_handle key, const ui_parse_node* entries, int background);
// Names, Labels, ItemImage and ItemHelpText created or emptied, the item
// colour arrays emptied: 0, or -1.
int clean_arrays(db_handle key);
