// The component finder of the inspection tool: a modal dialog with a
// Finder Tool the user drags over any component of any dialog, which shows
// the device, component, handle, item, caption, class and screen rectangle
// under the pointer (or, on its text page, the text there and where it
// came from) and answers the component chosen; also run without a dialog
// for the component under the pointer (the Ctrl+Shift+F hotkey) and alone
// for a text (global operation 6089). One finder at a time. Main thread
// only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"

struct ui_spy_state;

inline constexpr const char* SPY_FINDER_DEVICE = "UI Spy Find Component";
inline constexpr const char* SPY_FINDER_TOOL_IMAGE = "UI Spy Finder Tool Image";
inline constexpr const char* SPY_FINDER_CURSOR_IMAGE = "UI Spy Finder Tool Cursor";
inline constexpr const char* SPY_HOTKEY_BUTTON = "spy hotkey";
inline constexpr int32_t SPY_HOTKEY_CODE = 54919238; // Ctrl+Shift+F
inline constexpr const char* SPY_INVALID_HANDLE_TEXT =
    "The specified component handle is not valid.\n"
    "Please enter a valid handle or use the Finder Tool to select a component.";

// Registers the Finder Tool's picture (31 x 28, hotspot (15, 16)) and the
// cursor dragged with it (32 x 32, hotspot (15, 15)), both of depth 4, in
// the image database. 0, or -1.
int _ui_spy_find_register_images();

// Runs the finder: with spy_device, that tool's dialog is the finder's
// parent and never a target. With a handle preset in component mode the
// component under the preset position is answered at once without a
// dialog; otherwise the dialog runs until OK (its target) or Cancel
// (DB_HANDLE_ERROR; the text page never answers one). A finder already
// open is only updated from the preset. *item (when given, new[], the
// caller's) receives the item under the pointer or null.
[[nodiscard]] db_handle _ui_spy_find_tool(const char* spy_device, db_handle handle, ui_point position, int text_mode,
                                          char** item);

// The tool's "find", "find_text" and hotkey entries: run the finder and
// select what it answers in the tool's tree. 0, or -1 when nothing was
// chosen.
int _ui_spy_find_cb(ui_spy_state* state);
int _ui_spy_find_text_cb(ui_spy_state* state);
int _ui_spy_hotkey_cb(ui_spy_state* state);
// Counts the tools that want the desktop's hotkey: the first adds the
// button "spy hotkey" (Ctrl+Shift+F) to "UI Desktop", the last removes it.
void _ui_spy_hotkey_enable(int enable);
// Adds (bind 1) or removes the tool's callback of the hotkey button: the
// ui_ answer.
int _ui_spy_hotkey_bind(ui_spy_state* state, int bind);
