// The inspection tool of a running program: its dialog shows the UI
// database as a tree (classes, the kernel's fonts, colours, images and
// styles, and the component database) and a page of properties for the
// selected node. It lives on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/database/db_handle.h"

// One per open tool; every callback of its dialog receives it.
struct ui_spy_state {
    db_handle current = DB_HANDLE_ERROR; // key of the selected node
    char* item = nullptr;                // owned: the item the finder pointed at
    int32_t attribute = 0;               // attribute the attribute editor edits
    std::string device;                  // device name of this tool's dialog
};

// The database areas the tool knows by number, from "/" (0) and "/UI" (1)
// down to the font cache (14).
inline constexpr int SPY_AREA_COUNT = 15;

// The area's path ("" for a number outside the table).
[[nodiscard]] const char* _ui_spy_root_path(int area);
// 1 when path begins with the area's path, else 0.
[[nodiscard]] int _ui_spy_path_in_root(const char* path, int area);
// The highest area whose path begins path; 0 for every absolute path, -1
// for none.
[[nodiscard]] int _ui_spy_path_kind(const char* path);
// The live key an absolute path names, without a report when there is
// none (a dialog destroyed since it was listed): DB_HANDLE_ERROR then.
[[nodiscard]] db_handle _ui_spy_live_key(const char* path);

// Lists the children of the database key at path under the Tree's item of
// the same name (one level, or the whole branch with recursive), sorting
// them by label where the area asks for it; with expand the item is
// expanded. A path that names no live key leaves the item without the
// children marker.
void _ui_spy_tree_fill(db_handle tree, const char* path, int recursive, int expand);
// Collapses the item at path and deletes its child items, so that the next
// expansion reads the database again.
void _ui_spy_tree_collapse(db_handle tree, const char* path);

// The names of the Tree's selected items.
[[nodiscard]] std::vector<std::string> _ui_spy_selected_items(db_handle tree);
// The selection step: from an action callback the remembered item goes;
// with exactly one node selected its key becomes current, and a plain item
// shows as the current one while the one before shows plain again.
void _ui_spy_selection_changed(ui_spy_state* state, db_handle tree, int from_action);
// Makes the key (at path when given, else at its own path) visible and
// selected in the Tree: every prefix is filled and expanded one level, the
// item is selected and current, item (owned, from new[]) replaces the
// remembered item, and the selection step runs.
void _ui_spy_select_path(ui_spy_state* state, db_handle tree, db_handle key, char* item, const char* path);

// The snapshot of one component the views read, process-wide: the key
// "UI_SPY_CACHE" under "/UI", which the tree never lists.
inline constexpr const char* SPY_CACHE_KEY = "UI_SPY_CACHE";
inline constexpr const char* SPY_CACHE_PATH = "/UI/UI_SPY_CACHE";
// Takes a copy of the component's whole key and its names, deleting the one
// before; DB_HANDLE_ERROR only clears; the component it already holds
// changes nothing.
void _ui_spy_cache_set(db_handle component);
// The copy when both names are the snapshot's, else DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_spy_cache_find(const char* device, const char* component);
// With a handle that is the snapshot's component or its copy, its names and
// 0; else -1.
int _ui_spy_cache_names(db_handle handle, std::string* device, std::string* component);

// Opens a tool: 0, or the failure of making its dialog. With
// text_finder_only set the tool stays hidden, runs its text finder once
// the loop takes over and closes.
[[nodiscard]] int _ui_spy_open(int text_finder_only);

// Fills the kernel's slots of the tool; called from the toolkit's start.
void _ui_spy_start();
