// Copying resources into instances: a resource tree becomes a live tree of
// the same shape under the instance root, with the menu panes its layouts
// and cascade buttons name instantiated beside it (an existing menu pane
// of the device is reused); live sub-trees are duplicated with a name
// suffix, and placeholder layouts instantiated under a rename context.
// Handles are DB handles; DB_HANDLE_ERROR is failure. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// How an instantiated placeholder layout names its components.
struct rename_context {
    const char* prefix; // may be empty
    const char* name;   // the placeholder's name
    const char* suffix; // may be empty
    int32_t force;      // prefix references even when the prefixed component does not exist
};

// The new instance of resource (and its sub-tree) under parent; *device
// (DB_HANDLE_ERROR at the top) becomes the first key created.
[[nodiscard]] db_handle _copy_instance(db_handle parent, const char* name, db_handle resource, db_handle* device);
[[nodiscard]] db_handle _ui_mgr_create_instance(db_handle parent, const char* name, db_handle resource,
                                                db_handle* device);
int _ui_mgr_copy_grid(db_handle instance, db_handle resource);
// A copy of a live sub-tree named "<template><separator><suffix>".
[[nodiscard]] db_handle _ui_mgr_copy_sub_tree(db_handle parent, char separator, const char* suffix,
                                              db_handle source);
// Instantiates a resource sub-tree; *collection (a growable array, may be
// null) learns the menu panes created; *created 1 when a key was made.
[[nodiscard]] db_handle _ui_mgr_create_sub_tree(db_handle parent, char separator, const rename_context* rename,
                                                const char* suffix, db_handle resource, int menu_child, int rename_flag,
                                                db_handle** collection, int* created);
int _ui_mgr_create_menus(db_handle device, char separator, const rename_context* rename, const char* suffix,
                         int32_t class_id, db_handle resource, int rename_flag, db_handle** collection);
[[nodiscard]] db_handle _ui_mgr_find_menu_resource(db_handle pholder_file, db_handle dialog_resource,
                                                   const char* name);
// Walk visitor (data: a rename_context): renames one component of an
// instantiated placeholder and the names it refers to.
int _ui_mgr_rename_pholder_comp(db_handle key, void* data);
// Walk visitor: resolves the PHolders of a new instance (3 after a
// replacement, 2 to skip, -1 on failure).
int _ui_mgr_fixup_pholder_visitor(db_handle key, void* data);
int _ui_mgr_fixup_pholders(db_handle device);

// ---- Names referred to -------------------------------------------------------------
// Entries of a string array (or one string) of key rewritten as
// "<prefix><separator><entry>" or "<entry><separator><suffix>" (null: no
// part); empty entries stay. 0, or -1.
int res_rewrite_names(db_handle key, int32_t attribute, char separator, const char* prefix, const char* suffix);
int add_suffix_to_tab_names(db_handle key, char separator, const char* suffix);
int add_suffix_to_menu_names(db_handle key, char separator, const char* suffix);
int add_suffix_to_submenu_name(db_handle key, char separator, const char* suffix);
int add_suffix_to_grid_names(db_handle key, char separator, const char* suffix);
