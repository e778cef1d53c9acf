// Popup help: the tooltip of the toolkit. Every component kind reports
// pointer events to one state machine, which runs the help delays on UI
// timers, lets the component's Help callbacks update the text, builds and
// places the popup and shows or hides it through the popup help driver of
// the system-dependent row; the same text may go to the application's
// status-line hook. Also the help tag of a component and the kernel's help
// flags. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Events of the state machine.
enum : int32_t {
    UI_HELP_ENTER = 1,
    UI_HELP_LEAVE = 2,
    UI_HELP_MOTION = 3,
    UI_HELP_PRESS = 4,
    UI_HELP_END = 5,
    UI_HELP_DELAY_FIRED = 6,
    UI_HELP_ITEM_CHANGED = 7,
    UI_HELP_STRING_ID_FIRED = 8,
    UI_HELP_SHOW_FAILED = -1,
};

// Show kinds of the driver.
enum : int32_t {
    UI_HELP_SHOW_NOW = 2,
    UI_HELP_SHOW_ABOVE = 3,
    UI_HELP_SHOW_BELOW = 4,
};

// The popup help driver: one row per system-dependent row.
struct ui_help_driver {
    int (*open)();
    int (*close)();
    int (*show)(db_handle source, uint32_t style, int32_t part, uint32_t state, const ui_rect* rect, int32_t kind);
    int (*hide)(int32_t fade);
};

// Row 0 answers 0, rows 1 to 3 -1, row 4 is the Windows driver.
[[nodiscard]] const ui_help_driver* _ui_help_driver(int32_t row);

// The layers below reach this through the forwarder of the same name in
// ui/loop/loop_queries.h.
namespace uiloop {
int _ui_help_notify(db_handle component, int32_t event);
} // namespace uiloop

// The driver's open at the application start and its close at shutdown
// (the last popup content freed first): 0, or -1.
int _ui_help_open();
int _ui_help_close();

// ---- Flags of the kernel's global attributes ---------------------------------------------------
[[nodiscard]] int32_t _ui_help_get_enabled();
void _ui_help_set_enabled(int32_t on);
[[nodiscard]] int32_t _ui_help_get_show_names();
void _ui_help_set_show_names(int32_t on);
[[nodiscard]] int32_t _ui_help_get_keep_source_labels();
void _ui_help_set_keep_source_labels(int32_t on);
// The names of the current status-line help component and its device
// (pointers into the database, valid until it changes): 0, or -1 and
// nulls when there is none.
int _ui_help_get_current(const char** device, const char** component);
// While set (not copied; null clears it), the text replaces the HelpText of
// whatever component shows help. The previous text.
const char16_t* _ui_help_set_tooltip_text(const char16_t* text);
// The help tag (a new string the caller frees with freemem, or null): 0, or
// -1 when the device has no resource name.
int _ui_help_get_helptag(db_handle component, char** tag);

// ---- Status line ----------------------------------------------------------------------------------
using UiStatusHelpFn = void(const char16_t* text, const char* device);
// Installs the application's status-line help hook (null removes it).
void _ui_set_status_help_hook(UiStatusHelpFn* hook);
// Calls the hook when one is installed.
void _ui_show_status_help(const char16_t* text, const char* device);

// ---- What the popup shows (tests and the draw handler) --------------------------------------------
struct ui_help_popup {
    int32_t shown;          // the state machine counts a popup as shown
    db_handle current;      // the current component, DB_HANDLE_ERROR for none
    char16_t* text;         // the last text built (plain or wrapped), null for none
    ui_size size;           // its measured size
    ui_rect rect;           // the window's rectangle on the screen
    int32_t placement;      // UI_HELP_SHOW_ABOVE or _BELOW
    int32_t wrap_width;     // the width limit in pixels, 0 for none
};
[[nodiscard]] const ui_help_popup* _ui_help_popup_state();
// The delay timer and the 50 ms show timer (null when not running).
[[nodiscard]] void* _ui_help_delay_timer();
[[nodiscard]] void* _ui_help_show_timer();
// Forgets every state (the toolkit's close and tests).
void _ui_help_reset();
