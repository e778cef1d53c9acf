// The state collector of the inspection tool: a modal dialog whose
// checklist tree gathers components and the attributes that matter, saves
// their values as a state file ("*.uis") and loads a saved file back into
// the list. One collector at a time, alive while its loop runs; the steps
// below work on the collector's dialog while it exists. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/database/db_handle.h"

inline constexpr const char* SPY_COLLECTOR_DEVICE = "uispy_collector";
// The variable whose being set opens the collector in a program that keeps
// it locked (see the developers' guide).
inline constexpr const char* SPY_COLLECTOR_SWITCH = "UI_SPY_COLLECTOR";

// 1 when the collector may open: a trail plays back, or the program does
// not lock it, or the switch is set; else 0.
[[nodiscard]] int _ui_spy_collector_allowed();
// Opens the collector modally with the component (none: DB_HANDLE_ERROR)
// and destroys it when its loop ends: 0; -1 when access is refused (after
// the "Access denied" message) or the dialog exists already; the failure of
// making the dialog.
[[nodiscard]] int _ui_spy_collector_open(db_handle handle);
// Makes the collector's dialog with its actions bound and its root item,
// without running it: 0, or the failure of making it.
[[nodiscard]] int _ui_spy_collector_make();

// Adds the component, or lists its attributes again: each listed attribute
// is one ticked by the given ids (count of them; null for none), one
// ticked before, a modified one, or with "show all" set any. Without a
// handle the finder (its parent device, or the collector's) is asked for
// one. 0, or -1 when there is no collector or no component.
int _ui_spy_collector_add(const char* device, db_handle handle, const int32_t* ids, int32_t count);
// Deletes the selected component items.
void _ui_spy_collector_remove();
// Lists every component's attributes again as "show all" says.
void _ui_spy_collector_show_all();
// The state file text of the ticked attributes of the ticked components.
[[nodiscard]] std::string _ui_spy_collector_state_text();
// Writes that text to path: 0, or -1 when the file cannot be written.
int _ui_spy_collector_save(const char* path);
// Adds the live components a state file's text names; with_attrs ticks
// exactly the attributes the file names, else the modified ones. Values in
// the text are not applied.
void _ui_spy_collector_load_text(const char* text, size_t length, int with_attrs);
// The same from a file: 0, or -1 when it cannot be read.
int _ui_spy_collector_load(const char* path, int with_attrs);
