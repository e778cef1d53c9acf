// Deferred redrawing and the open menus: the redraw list of components
// whose _Redraw is 0 (deepest first, re-enabled on flush), the window
// refresh, the view redraw and reparent operations, 3D bevels, the stack
// of open menus and the pending work flushed before a loop waits. The list
// owns its entries; the stack holds handles. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// The bevel styles (DecoratedStyle values).
enum : int32_t {
    UI_SHADOW_IN = 0,
    UI_SHADOW_OUT = 1,
    UI_SHADOW_BUTTON_IN = 2,
    UI_SHADOW_BUTTON_OUT = 3,
    UI_SHADOW_ETCHED_IN = 4,
    UI_SHADOW_ETCHED_OUT = 5,
};

// ---- Redraw list ------------------------------------------------------------------------------
// Steps up the logical parents to the desktop or a dialog (depth 0); a
// MenuPane in a popup ends the walk one level further.
[[nodiscard]] int32_t _ui_redraw_depth(db_handle component);
// Lists the component once. 0.
int _ui_redraw_list_insert(db_handle component);
// Lists it, drops dead entries and switches off and lists the common
// ancestor it shares with each listed component of its window. 0.
int krn_redraw_list_add(db_handle component);
// 0, or -1 after a report when it is not listed.
int krn_redraw_list_remove(db_handle component);
// Re-enables the listed components of the device (DB_HANDLE_ERROR: all),
// deepest first. 0, or -1 when one failed.
int _ui_redraw_list_enable(db_handle device);
// Enables all and frees the list.
int _ui_redraw_list_flush();
[[nodiscard]] int _ui_redraw_list_pending();
// The listed components, deepest first (for tests and diagnostics): the
// count, with up to capacity handles.
int32_t _ui_redraw_list_components(db_handle* components, int32_t capacity);
// Redraws the top-level windows now, or feeds the playback paint queue
// while a trail plays. 0.
int krn_refresh_windows();

// ---- Views ------------------------------------------------------------------------------------
// Slot 0 of the view operations with no rectangle: bit 0 invalidates, else
// bit 1 repaints at once, else invalidates with what lies beneath.
int _ui_view_redraw(void* view, int32_t flags);
int _ui_component_redraw(db_handle component, void* view, int32_t flags);
int _ui_component_redraw_rect(db_handle component, void* view, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t flags);
// Slot 3 of the view operations. 0, or -1 on the rows that fail.
int _ui_view_reparent(void* view, void* parent);

// ---- Bevels -----------------------------------------------------------------------------------
// Draws width rings of the style around rect (null or empty: the
// context's bounds) into gfx (null: a context opened on the view). A style
// outside 0 to 5 draws nothing. 0, or -1 without a context.
int _ui_draw_bevel(void* view, ui_gfx* gfx, const ui_rect* rect, int32_t width, int32_t style);

// ---- Active menus -----------------------------------------------------------------------------
int _ui_push_active_menu(db_handle menu);
int _ui_pop_active_menu();
[[nodiscard]] db_handle _ui_top_active_menu();
[[nodiscard]] db_handle _ui_bottom_active_menu();
// The depth; the stack's array (not a copy) through menus when given.
int32_t _ui_get_active_menus(const db_handle** menus);
// The topmost managed menu from the top down to lowest (DB_HANDLE_ERROR:
// the bottom) whose rectangle holds the screen point.
[[nodiscard]] db_handle _ui_active_menu_at_point(db_handle lowest, int32_t x, int32_t y);

// Applies colours, the scheduled focus and activation, the default cursor
// and cancels the idle timer. 0.
int krn_flush_pending();
