// Platform settings and option switches: the values the toolkit takes from
// the system settings row of the display kind (read through the platform
// table), each overridable by an option switch so that trails replay alike
// on every machine; the look-and-feel and graphics kind, the language and
// its tests, the global attribute defaults, sounds, keyboard cues, double
// clicks, scaled waits and a few process-wide values. Every cache fills on
// first use and is kept for the life of the process. Main thread only: the
// caches are plain words without locks.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_attr_defaults.h"
#include "ui/kernel/krn_class.h"

struct ui_system_settings_table;

// Cache states of an overridable setting.
inline constexpr int32_t UI_SETTING_UNREAD = -1;
inline constexpr int32_t UI_SETTING_ASK_PLATFORM = -2;

// Look-and-feel values.
enum : int32_t {
    UI_LOOK_NONE = 0,
    UI_LOOK_WIN98 = 5,
    UI_LOOK_WINXP = 6,
};

// The language id the language watch starts from: no language seen yet.
inline constexpr int32_t UI_LANGUAGE_UNSEEN = 12345;

// The dialog frame adjustment record dialogs read (all zero).
struct ui_dialog_frame_adjust {
    int32_t fields[6];
};

// ---- The settings row --------------------------------------------------------------
// The system settings row of the current display kind, null while the
// platform gives none (every setting then answers as an empty slot).
[[nodiscard]] const ui_system_settings_table* _ui_settings_row();

// ---- Overridable settings ------------------------------------------------------------
[[nodiscard]] int32_t _ui_get_double_click_time();
[[nodiscard]] int32_t _ui_get_caret_blink_time();
[[nodiscard]] int32_t _ui_get_menu_show_delay();
[[nodiscard]] int32_t _ui_get_menu_drop_alignment();
[[nodiscard]] int32_t _ui_use_overlay_plane();
[[nodiscard]] int32_t _ui_get_drag_full_windows();
[[nodiscard]] int32_t _ui_get_snap_to_default_button();
[[nodiscard]] int32_t _ui_get_mouse_vanish();
[[nodiscard]] int32_t _ui_get_drop_shadow();
// 1 when open menus grab the pointer; 0 while a trail plays in tutorial mode.
[[nodiscard]] int _ui_get_menu_grab();
// Stores the grab and answers the effective value before the change.
int _ui_set_menu_grab(int32_t grab);
// 5, 6 or 0: the platform's look unless the look switch names another.
[[nodiscard]] int32_t _ui_get_look_and_feel();
// 1 when dialogs mirror their start location left to right.
[[nodiscard]] int32_t _ui_get_switch_set();

// ---- Platform answers ------------------------------------------------------------------
// The graphics kind (slot 15, asked once while unknown); -1 without a row.
[[nodiscard]] int32_t _ui_get_platform_look();
void _ui_set_graphics_kind(int32_t kind);
// The drag rectangle around the press point: slot 4's result, -1 without it.
int _ui_get_drag_threshold(ui_rect* rectangle);
// The low byte of slot 14 on every call (17 native, 18 no graphics), -1.
[[nodiscard]] int32_t _ui_get_display_device_kind();
// Each output is set to -1 first; slot 18's result, -1 without it.
int _ui_get_menu_metrics(int32_t* bar_height, int32_t* check_width, int32_t* check_height);
// Slot 19, asked once.
[[nodiscard]] int32_t _ui_get_scrollbar_width();
// Both outputs zeroed; 1 when slot 24 exists and answers non-zero.
[[nodiscard]] int _ui_get_platform_effect(int32_t kind, int32_t* slide, int32_t* fade);
// Slot 22, -1 when the row has none.
[[nodiscard]] int32_t _ui_platform_query(int32_t query);
[[nodiscard]] int32_t _ui_get_keyboard_layout();
int _ui_activate_keyboard_layout(int32_t language);
[[nodiscard]] int32_t _ui_get_input_layout();
int _ui_set_input_layout(int32_t language);

// ---- Language ----------------------------------------------------------------------------
// The core's language, reporting a change from the last language seen.
[[nodiscard]] int32_t _ui_get_language();
// Decided on the first call and kept.
[[nodiscard]] int _ui_language_is_rtl();
[[nodiscard]] int _ui_language_is_east_asian();
[[nodiscard]] int _ui_language_is_nonlatin();

// ---- Global attribute defaults ---------------------------------------------------------
// The kept defaults themselves: ui/database/ui_attr_defaults.h.
// Writes the HelpTimer, HelpReset and HelpType defaults into the component.
int _ui_set_help_defaults(db_handle component);

// ---- Sounds --------------------------------------------------------------------------------
[[nodiscard]] int32_t _ui_get_sound_enabled();
void _ui_set_sound_enabled(int32_t on);
int _ui_beep(int32_t kind);
int _ui_message_beep(int32_t kind);
int _ui_play_sound(int32_t kind);

// ---- Keyboard cues ------------------------------------------------------------------------
[[nodiscard]] int _ui_hide_focus_cues(db_handle component);
[[nodiscard]] int _ui_hide_mnemonic_cues(db_handle component);
// 0, or -1 for DB_HANDLE_ERROR or a component without a dialog.
int _ui_device_show_focus_cues(db_handle component, int32_t on);
int _ui_device_show_mnemonic_cues(db_handle component, int32_t on);

// ---- Input ---------------------------------------------------------------------------------
// 1 when the second press (t2, x2, y2) doubles the first.
[[nodiscard]] int _ui_is_double_click(uint32_t t1, int32_t x1, int32_t y1, uint32_t t2, int32_t x2, int32_t y2);
// 1 for an InputPanel, an OptionMenu and an editable TextArea.
[[nodiscard]] int _ui_component_takes_text(db_handle component);
// Waits ms scaled by the desktop's Delay (negative: the default wait).
void _ui_wait_delay(int32_t ms);
[[nodiscard]] int32_t _ui_get_invisible_pick_mode();
void _ui_init_invisible_pick_mode(int32_t mode);

// ---- Process-wide values -----------------------------------------------------------------
[[nodiscard]] int32_t _ui_get_graph_empty_click_flag();
int32_t _ui_set_graph_empty_click_flag(int32_t flag);
[[nodiscard]] int32_t _ui_get_dialog_offset();
void _ui_set_dialog_offset(int32_t offset);
[[nodiscard]] ui_dialog_frame_adjust* _ui_get_dialog_frame_adjust();
[[nodiscard]] int _ui_palette_updates_allowed();
[[nodiscard]] void* _ui_get_native_instance();
// 0 when the platform now holds the handle, -1 otherwise.
int _ui_set_native_instance(void* instance);

// Puts every cache, default and value of this module back to the process
// start (tests only: the product never clears them).
void _ui_settings_reset();
