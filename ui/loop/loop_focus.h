// Component focus: which component and which dialog hold the keyboard
// focus, which component gets it next, and when components and dialogs run
// their FocusIn and FocusOut actions. A focus-out waits 100 ms on a UI
// timer, so that a focus-in arriving meanwhile sends it first with the new
// dialog known (a dialog's own FocusOut runs only when the focus leaves
// it); a change asked for while a blocking dialog restricts input waits
// until the queued actions have run. Tab, Shift+Tab, F6 and Shift+F6 move
// through components and dialogs. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_timer;

// The layers below reach the functions of this namespace through the
// forwarders of the same names in ui/loop/loop_queries.h.
namespace uiloop {

// The deferred focus when live, else the focus component when live (a dead
// one is cleared), else DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_get_focus_component();
// The focus target's device when it takes input now (or the target has
// ModalOverride), else the focus device (cleared when dead).
[[nodiscard]] db_handle _ui_get_focus_device();
[[nodiscard]] db_handle _ui_focus_next_component(db_handle component);
[[nodiscard]] db_handle _ui_focus_prev_component(db_handle component);
int _ui_focus_tab_forward(db_handle component);

} // namespace uiloop

// ---- Queries ------------------------------------------------------------------------------------
[[nodiscard]] db_handle _ui_get_focus_target();
// The component the Focus attribute of the component's device names, else
// DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_get_device_focus(db_handle component);
// 3, or 1 for a component in a popup whose part looks the same in state and 3.
[[nodiscard]] int32_t _ui_focused_draw_state(db_handle component, int32_t part, int32_t state);

// ---- Notices from components ------------------------------------------------------------------------
// The component got the native focus: 0, or -1 when its device is missing.
int _ui_focus_in(db_handle component);
// The component lost the native focus; FocusOut follows after 100 ms unless
// a focus-in comes first: 0, or -1.
int _ui_focus_out(db_handle component);
int _ui_focus_out_now(db_handle component);

// ---- Moving the focus ---------------------------------------------------------------------------
int _ui_focus_set(db_handle component);
int _ui_focus_take(db_handle component);
int _ui_focus_activate_device(db_handle component);
// The component given the focus in the dialog, or DB_HANDLE_ERROR.
db_handle _ui_focus_first_component(db_handle dialog);
void _ui_focus_apply_deferred();
void _ui_focus_drop_deferred(db_handle component);
void _ui_focus_clear_target();
void _ui_focus_cancel_timer();
void _ui_focus_cancel_timer_for(db_handle device);
int _ui_focus_update_device(db_handle component);

// ---- Traversal ------------------------------------------------------------------------------------
int _ui_focus_tab_backward(db_handle component);
// 0, or -1 when there is no other dialog.
int _ui_focus_next_device(db_handle component);
int _ui_focus_prev_device(db_handle component);
// Tab and F6 (with Shift backward): 0 when it moved or nothing needed
// moving, -1 for other keys or nowhere to go.
int _ui_focus_process_key(db_handle component, int32_t key_code);

// The pending focus-out timer, null when none (for the loop's tests).
[[nodiscard]] ui_timer* _ui_focus_pending_timer();
// Forgets every focus record (the toolkit's close).
void _ui_focus_reset();
