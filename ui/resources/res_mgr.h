// The resource manager's databases: the three roots of parsed dialog
// definitions, live instances and placeholder definitions, the lookups by
// name, the tree walks the whole toolkit runs over components, the
// destruction of dialogs and parsed definitions, and the management of a
// dialog with the bookkeeping of blocking dialogs by dialog style. Handles
// are DB handles; DB_HANDLE_ERROR means none. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_input.h"

// 1 for the blocking dialog styles; a value above 6 counts as modeless.
[[nodiscard]] bool res_style_is_blocking(int32_t style);

// A filter or visitor of the walks: the key and the caller's word.
using MgrWalkFn = int(db_handle key, void* data);

// ---- Roots and lookups ------------------------------------------------------------------
// Adds "_UI_RESOURCE_DB", "_UI_INSTANCE_DB" and "_UI_PHOLDER_DB" under root: 0, or -1.
int _ui_mgr_init(db_handle root);
[[nodiscard]] db_handle _ui_mgr_resource_db();
[[nodiscard]] db_handle _ui_mgr_instance_db();
[[nodiscard]] db_handle _ui_mgr_pholder_db();
[[nodiscard]] int _ui_mgr_is_db_root(db_handle key);
// 1 under the instance root, 0 under another root, DB_HANDLE_ERROR elsewhere.
[[nodiscard]] db_handle _ui_mgr_is_instance(db_handle key);
[[nodiscard]] db_handle _ui_mgr_find_resource(db_handle root, const char* name);
// The device itself when component is the same pointer as device.
[[nodiscard]] db_handle _ui_mgr_find_component(const char* device, const char* component);
[[nodiscard]] db_handle _ui_mgr_find_menu(db_handle device, const char* name);
[[nodiscard]] db_handle _ui_mgr_first_device();
[[nodiscard]] db_handle _ui_mgr_next_device(db_handle device);
// The number of top-level devices; *devices (when given) a new block (freemem).
[[nodiscard]] int32_t res_mgr_list_devices(db_handle** devices);
[[nodiscard]] db_handle _ui_mgr_get_device_value(db_handle key);
[[nodiscard]] db_handle _ui_mgr_parent_or_device(db_handle key);
[[nodiscard]] db_handle _ui_mgr_get_resource(db_handle key);
[[nodiscard]] db_handle res_mgr_resource_device(db_handle key);
[[nodiscard]] db_handle _ui_mgr_find_instance_of_resource(const char* name);
[[nodiscard]] db_handle _ui_mgr_first_std_button(db_handle device);
[[nodiscard]] db_handle _ui_mgr_find_pholder_file(const char* file);
// The file's key for an empty name; an empty file searches every file.
[[nodiscard]] db_handle _ui_mgr_find_pholder_resource(const char* file, const char* name);
// 1 for a generated name ("_%...").
[[nodiscard]] int _ui_mgr_is_auto_name(db_handle key, void* data);
// Frees *text when given: 0.
int _ui_mgr_free_string(char** text);

// ---- Walks ------------------------------------------------------------------------------
// The visitor answers 0 or -1 to stop, 1 to go on; the pre-order walk also
// takes 2 (skip the subkeys) and 3 (the visitor changed the tree: the walk
// goes on at the visited key's former position).
// Post-order over the subkeys admitted by include (all without one): the
// key where it stopped, else DB_HANDLE_ERROR; *status the last answer.
db_handle _ui_mgr_walk_tree(db_handle key, MgrWalkFn* include, MgrWalkFn* visitor, void* data, int* status);
// Post-order from the last subkey to the first; keys exclude answers
// non-zero for are skipped with their sub-trees (the start key too).
db_handle _ui_mgr_walk_tree_reverse(db_handle key, MgrWalkFn* exclude, MgrWalkFn* visitor, void* data,
                                    int* status);
// The walks above: *stop the key where they stopped (or DB_HANDLE_ERROR);
// -1 when the last answer was -1, else 0.
int _ui_mgr_traverse(db_handle key, db_handle* stop, MgrWalkFn* include, MgrWalkFn* visitor, void* data);
int _ui_mgr_traverse_reverse(db_handle key, db_handle* stop, MgrWalkFn* exclude, MgrWalkFn* visitor, void* data);
int res_mgr_descend(db_handle key, db_handle* stop, MgrWalkFn* exclude, MgrWalkFn* visitor, void* data);
// Filters: private sub-components; MenuPanes and keys of unknown class.
[[nodiscard]] int res_mgr_skip_private(db_handle key, void* data);
[[nodiscard]] int _ui_mgr_skip_menu_panes(db_handle key, void* data);

// ---- Destruction ------------------------------------------------------------------------
int _ui_mgr_destroy(db_handle device);
int _ui_mgr_destroy_sub_tree(db_handle key);
int _ui_mgr_notify_destroy(db_handle device);
int _ui_msg_destroy_dialog_resource(const char* name);
int _ui_mgr_destroy_pholder_resource(const char* file, const char* name);
// Every dialog destroyed, topmost blocking dialogs first; the instance root ends empty.
int _ui_mgr_destroy_all();
int _ui_mgr_term();
// Global operation 6054.
int _ui_global_destroy_dialog_resource(const char* name);

// ---- Management -------------------------------------------------------------------------
int res_mgr_manage(const char* device);
int res_mgr_unmanage(const char* device);
