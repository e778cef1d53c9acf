// This module implements what the dialog's frame window reports: its move
// and size loops, moves and resizes, minimizing and restoring, requests to
// maximize, restore, close and help, activation and the input the frame
// sees first. Each becomes a toolkit action of the dialog, fired at once,
// queued, or (inside a move or size loop) kept for the loop's end; and the
// delayed Select that waits for the frame to be restored or for the loop
// to end.
#include "ui/commands/cmd_callbacks.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/dialogs/internal/dlg_frame_window.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/platform/plat_view.h"

namespace {

// Marks a coordinate as absent, in a reported rectangle and in the stored position alike. A
// missing width or height is marked by a negative value instead.
constexpr int32_t FR_UNSET = -32768;

// _Banding bits: a loop runs, the frame moved in it, it resized in it.
// The Menu key's number and the keyboard as a command's source.
constexpr int32_t FR_MENU_KEY = 27;
constexpr int32_t FR_SOURCE_KEYBOARD = 34;

// Bits of DLG_ATTR_BANDING. ENTER stores the loop bit alone, which drops leftovers of an earlier
// loop; _ui_dialog_resize_CB adds the other two; EXIT reads them and stores 0. A loop that only
// resized therefore ends with 0x1 | 0x4 = 0x5.
enum : int32_t {
    FR_BANDING_LOOP = 0x1,
    FR_BANDING_MOVED = 0x2,
    FR_BANDING_RESIZED = 0x4,
};

// The view layer's event handler, which fr_event calls first. All frames share this one pointer.
UiWindowEventFn* s_view_event = nullptr;

void fr_put(db_handle dialog, int32_t attribute, int32_t value)
{
    (void)_ui_attr_modify_int(dialog, attribute, value);
}

// A null window maps to DB_HANDLE_ERROR, the value native_unrealize also leaves in the window
// before destroying it, so fr_gone covers both cases with one test.
db_handle fr_dialog(const ui_window* window)
{
    return window != nullptr ? window->component : DB_HANDLE_ERROR;
}

// Reports of a frame whose dialog is going (or not yet set) change nothing.
bool fr_gone(const ui_window* window)
{
    return !dlg_live(fr_dialog(window));
}

bool fr_has_callback(db_handle dialog, int32_t action)
{
    return _ui_krn_action_is_set(dialog, action) == 1;
}

void fr_fire(db_handle dialog, int32_t action)
{
    (void)_ui_krn_fire_action_flag(dialog, action, 1);
}

// Leaves the action for later instead of running it inside the current report. Geometry reports
// use this for the program's own changes, for blocked dialogs and for the tracked steps of a loop.
void fr_queue(db_handle dialog, int32_t action)
{
    (void)_ui_krn_fire_action(dialog, action);
}

// The frame's rectangle as the dialog keeps it: outer position, client size.
ui_rect fr_rect(const ui_window* window, bool with_size)
{
    // A size of -1 tells _ui_dialog_resize_CB to keep the stored width and height, which makes the
    // report a pure move.
    return ui_rect{window->rect.x, window->rect.y, with_size ? window->rect.width : -1,
                   with_size ? window->rect.height : -1};
}

// ---- The handlers --------------------------------------------------------------------------------

int fr_move_begin(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    // The type must be stored before ENTER, because _ui_dialog_CB reads it to choose between the
    // move and the resize actions, at the loop's start and again at its end.
    fr_put(dialog, DLG_ATTR_SIZING_TYPE, 0);
    return _ui_dialog_CB(dialog, UI_ACTION_ENTER);
}

int fr_move_end(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    return _ui_dialog_CB(fr_dialog(window), UI_ACTION_EXIT);
}

int fr_moved(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    // Geometry reported by a hidden frame is dropped. fw_place_view allows for this by clearing
    // DLG_ATTR_PROG_RESIZE itself when the window is hidden.
    if (window->hidden)
        return 0;
    const ui_rect rect = fr_rect(window, false);
    return _ui_dialog_resize_CB(fr_dialog(window), &rect);
}

// The opposite corner of the grabbed zone stays put for the loop.
int fr_resize_begin(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    fr_put(dialog, DLG_ATTR_SIZING_TYPE, 1);
    if (dlg_frame_parts* parts = dlg_frame_parts_of(dialog)) {
        parts->saved_gravity = dlg_int(dialog, DLG_ATTR_GRAVITY, 1);
        // Zones run from 1 to 9, and 10 - zone is the opposite one: grabbing zone 9 pins 1, and
        // zone 4 pins 6. A zone outside the range is treated as 9.
        const int32_t zone = window->sizing_zone >= 1 && window->sizing_zone <= 9 ? window->sizing_zone : 9;
        fr_put(dialog, DLG_ATTR_GRAVITY, 10 - zone);
    }
    return _ui_dialog_CB(dialog, UI_ACTION_ENTER);
}

int fr_resize_end(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    // A saved gravity of -1 means that nothing is saved. Resetting it after use keeps a second end
    // report from putting back a stale value over one set since.
    if (dlg_frame_parts* parts = dlg_frame_parts_of(dialog); parts != nullptr && parts->saved_gravity != -1) {
        fr_put(dialog, DLG_ATTR_GRAVITY, parts->saved_gravity);
        parts->saved_gravity = -1;
    }
    return _ui_dialog_CB(dialog, UI_ACTION_EXIT);
}

int fr_resized(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    if (window->hidden)
        return 0;
    const db_handle dialog = fr_dialog(window);
    dlg_size_box_place(dialog);
    // The window's outline is renewed for the new size before _ui_dialog_resize_CB stores that
    // size and lets Resize callbacks run.
    _ui_dialog_frame_shape(dialog, window, window->rect.width, window->rect.height);
    const ui_rect rect = fr_rect(window, true);
    return _ui_dialog_resize_CB(dialog, &rect);
}

int fr_minimised(ui_window* window, intptr_t, ui_window*)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    // The old value tells who minimized the frame. A program's change has stored 129 beforehand,
    // so the test for 0 fails and no Minimize fires; a user's click finds 0 and fires it. Either
    // way the attribute ends as plain 1.
    const int32_t was = dlg_int(dialog, DLG_ATTR_MINIMIZED, 0);
    fr_put(dialog, DLG_ATTR_MINIMIZED, 1);
    if (was == 0)
        fr_fire(dialog, UI_ACTION_MINIMIZE);
    return 0;
}

int fr_restored(ui_window* window, intptr_t, ui_window*)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    // The counterpart of fr_minimised: a program's restore has stored 128, which is not 1, so no
    // Restore fires. The attribute is normalized to 0 before the callback can read it.
    const int32_t was = dlg_int(dialog, DLG_ATTR_MINIMIZED, 0);
    fr_put(dialog, DLG_ATTR_MINIMIZED, 0);
    return was == 1 ? _ui_dialog_CB(dialog, UI_ACTION_RESTORE) : 0;
}

int fr_zoom(ui_window* window, int32_t on)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    // Both sides are reduced to booleans, so a report that agrees with the dialog is ignored. That
    // is the case when the program set the attribute and native_attribute_changed then zoomed the
    // window.
    if ((dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0) == (on != 0))
        return 0;
    dlg_size_box_place(dialog);
    // Any size the frame reports next counts as a change.
    fr_put(dialog, DLG_ATTR_WIDTH, 0);
    (void)_ui_krn_class_modify_list(dialog, DLG_ATTR_MAXIMIZED, on);
    return 0;
}

int fr_maximised(ui_window* window, intptr_t, ui_window*)
{
    return fr_zoom(window, 1);
}

int fr_unmaximised(ui_window* window, intptr_t, ui_window*)
{
    return fr_zoom(window, 0);
}

int fr_help(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    return _ui_dialog_CB(fr_dialog(window), UI_ACTION_HELP);
}

// Nothing is destroyed here. The report only becomes a Close request, and _ui_dialog_CB decides
// between the action and a beep.
int fr_close(ui_window* window)
{
    if (fr_gone(window))
        return 0;
    return _ui_dialog_CB(fr_dialog(window), UI_ACTION_CLOSE);
}

int fr_cues(ui_window* window, intptr_t value, ui_window*)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    const auto flags = static_cast<uint32_t>(value);
    const int32_t before = dlg_int(dialog, DLG_ATTR_DISPLAY_FLAGS, 0);
    // Each cue owns two bits: showing one sets its lower bit, hiding it clears both. From 0xF with
    // accelerators shown and focus hidden the result is 0x3; with both hidden it is 0.
    int32_t after = (flags & UI_WINDOW_SHOW_ACCELERATORS) ? before | 0x1 : before & ~0x3;
    after = (flags & UI_WINDOW_SHOW_FOCUS) ? after | 0x4 : after & ~0xC;
    // An unchanged value returns early, so repeated reports cause no redraw.
    if (after == before)
        return 0;
    fr_put(dialog, DLG_ATTR_DISPLAY_FLAGS, after);
    if (dlg_frame_parts* parts = dlg_frame_parts_of(dialog))
        (void)_ui_view_redraw(parts->views.main_view, 1);
    return 0;
}

int fr_activated(ui_window* window, intptr_t, ui_window*)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    // A frame can be activated while still minimized. Setting the delayed flag and clearing the
    // issued one arms _ui_dialog_issue_delayed_select, which the RESTORE case of _ui_dialog_CB
    // calls for a focused dialog.
    if (window->minimised) {
        // The Select waits for the frame to be restored.
        fr_put(dialog, DLG_ATTR_DELAYED_SELECT, 1);
        fr_put(dialog, DLG_ATTR_ISSUED_SELECT, 0);
    }
    (void)_ui_krn_class_modify_list(dialog, DLG_ATTR_FOCUSED, 1);
    _ui_dialog_restack(dialog);
    (void)_ui_krn_loop_focus_set(dialog);
    return 0;
}

// A menu of the dialog that is the top active menu keeps the dialog's
// focused look while it is open.
int fr_deactivated(ui_window* window, intptr_t, ui_window*)
{
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    const db_handle menu = _ui_top_active_menu();
    if (dlg_live(menu)) {
        const db_handle owner = _ui_krn_get_device(menu);
        // The focused look is also kept when the menu's device is not managed, whichever dialog
        // that device is.
        if (owner == dialog || _ui_krn_is_managed(owner) != 1)
            return 0;
    }
    (void)_ui_krn_class_modify_list(dialog, DLG_ATTR_FOCUSED, 0);
    return 0;
}

// A press on an inactive frame: refused while the dialog's input is
// blocked; taken when AcceptFirstMouse allows it or the component under
// the pointer takes a first click. Without AcceptFirstMouse the
// component's answer decides whether the press also selects the dialog.
bool fr_first_click_taken(db_handle dialog, const ui_view_event* event)
{
    if (event->window->active)
        return true;
    if (_ui_dlg_can_get_user_input(dialog) == UI_INPUT_BLOCKED)
        return false;
    const ui_view* target = _ui_view_event_target(event);
    // Presses that hit no view with a live component are put to the dialog itself.
    const db_handle component = target != nullptr && dlg_live(target->component) ? target->component : dialog;
    int activate = 0;
    // The component is asked before AcceptFirstMouse is looked at, so it gets the question in both
    // cases; its answer counts only when the attribute is off.
    const int accepts = _ui_krn_accept_first_mouse(component, &activate);
    if (dlg_int(dialog, DLG_ATTR_ACCEPT_FIRST_MOUSE, 1) != 0)
        return true;
    // A refused press also clears a Select left waiting from before. An accepted one arms it
    // afresh by resetting the issued flag.
    fr_put(dialog, DLG_ATTR_DELAYED_SELECT, accepts == 1 ? 1 : 0);
    fr_put(dialog, DLG_ATTR_ISSUED_SELECT, 0);
    return accepts == 1;
}

// What the frame asks before it acts: whether a press on the inactive
// frame is taken, the resize zone of a style-drawn frame under the
// pointer, and the Menu key that opens the system menu.
int fr_query(ui_view_event* event)
{
    ui_window* window = event->window;
    if (fr_gone(window))
        return 0;
    const db_handle dialog = fr_dialog(window);
    switch (event->type) {
    case UI_EVENT_LEFT_PRESS:
    case UI_EVENT_MIDDLE_PRESS:
    case UI_EVENT_RIGHT_PRESS:
        // The handler returns 0 in any case; changing the event's type to none is how the refusal
        // is passed on.
        if (!fr_first_click_taken(dialog, event))
            event->type = UI_EVENT_NONE;
        return 0;
    case UI_EVENT_MOTION: {
        const int32_t zone = _ui_dialog_frame_hit_test(dialog, event->x, event->y, nullptr);
        // Zone 5 is the middle of the frame, where there is nothing to resize, so it is reported
        // as direction 0. Any other zone is passed on unchanged: 9 stays 9.
        event->direction = zone != 5 ? zone : 0;
        return 0;
    }
    case UI_EVENT_KEY_DOWN:
        // The key number sits in bits 16 to 23 of the key value: 0x001B0041 gives 0x1B, which is
        // 27.
        if (((event->key >> 16) & 0xFF) == FR_MENU_KEY)
            (void)_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MENU, FR_SOURCE_KEYBOARD);
        return 0;
    default:
        return 0;
    }
}

// Input the frame sees before its views: a release restacks the dialogs;
// over a resize zone of a style-drawn frame the pointer takes the zone's
// cursor.
int fr_event(ui_view_event* event)
{
    ui_window* window = event->window;
    // The view layer's handler runs first, even for a frame whose dialog is gone, and its result
    // is returned unchanged whatever the frame does afterwards.
    const int result = s_view_event != nullptr ? s_view_event(event) : 0;
    if (fr_gone(window))
        return result;
    const db_handle dialog = fr_dialog(window);
    switch (event->type) {
    case UI_EVENT_LEFT_RELEASE:
    case UI_EVENT_MIDDLE_RELEASE:
    case UI_EVENT_RIGHT_RELEASE:
        _ui_dialog_restack(dialog);
        break;
    case UI_EVENT_MOTION:
        // The resize cursor is offered only while the dialog accepts input. Zones 0 and 5, or a
        // zone without a cursor name, leave the current cursor alone.
        if (_ui_dialog_accepts_input(dialog) == 1) {
            const char* cursor = nullptr;
            const int32_t zone = _ui_dialog_frame_hit_test(dialog, event->x, event->y, &cursor);
            if (zone != 0 && zone != 5 && cursor != nullptr)
                _ui_window_set_cursor(window, static_cast<int32_t>(_ui_image_db_find(cursor)));
        }
        break;
    default:
        break;
    }
    return result;
}

// The initializers must follow the order in which ui_window_handlers declares its members, as C++
// requires for designated initializers.
const ui_window_handlers& fr_full_handlers()
{
    static const ui_window_handlers handlers = {
        .move_begin = fr_move_begin,
        .move_end = fr_move_end,
        .moved = fr_moved,
        .resize_begin = fr_resize_begin,
        .resize_end = fr_resize_end,
        .resized = fr_resized,
        .minimised = fr_minimised,
        .restored = fr_restored,
        .maximised = fr_maximised,
        .unmaximised = fr_unmaximised,
        .context_help = fr_help,
        .close = fr_close,
        .cues_changed = fr_cues,
        .activated = fr_activated,
        .deactivated = fr_deactivated,
        .query = fr_query,
        .event = fr_event,
    };
    return handlers;
}

// A dialog in a container window hears only of its geometry, close
// requests, display flags, activation and input.
const ui_window_handlers& fr_reduced_handlers()
{
    // With the begin and end entries null, such a frame starts no ENTER or EXIT itself, so its
    // moves and resizes are normally reported at once instead of being kept for a loop's end.
    static const ui_window_handlers handlers = {
        .move_begin = nullptr,
        .move_end = nullptr,
        .moved = fr_moved,
        .resize_begin = nullptr,
        .resize_end = nullptr,
        .resized = fr_resized,
        .minimised = nullptr,
        .restored = nullptr,
        .maximised = nullptr,
        .unmaximised = nullptr,
        .context_help = nullptr,
        .close = fr_close,
        .cues_changed = fr_cues,
        .activated = fr_activated,
        .deactivated = fr_deactivated,
        .query = fr_query,
        .event = fr_event,
    };
    return handlers;
}

// ---- The delayed Select ----------------------------------------------------------------------------

void fr_run_delayed_select(intptr_t key, intptr_t)
{
    // The key carries the dialog's handle, not a pointer. The callback runs some time after it was
    // registered, so the dialog may have ended by then and is checked first.
    const auto dialog = static_cast<db_handle>(key);
    if (!dlg_live(dialog))
        return;
    // Both flags change before the Select runs. If its callbacks cause another frame report,
    // _ui_dialog_issue_delayed_select sees the Select as issued and does not register it a second
    // time.
    fr_put(dialog, DLG_ATTR_REGISTERED_SELECT, 0);
    fr_put(dialog, DLG_ATTR_ISSUED_SELECT, 1);
    (void)_ui_krn_process_action(dialog, UI_ACTION_SELECT);
}

// Gives the focus back to a component of the dialog.
void fr_restore_focus(db_handle dialog, db_handle focus)
{
    // The focus is given back only if the component still lives on this dialog and has really lost
    // it. During trail playback it stays where the playback put it.
    if (dlg_live(focus) && krn_get_device(focus) == dialog && _ui_krn_trail_is_playing() == 0 &&
        _ui_get_focus_component() != focus)
        (void)_ui_krn_set_focus(focus);
}

} // namespace

const ui_window_handlers* dlg_frame_handlers(int reduced)
{
    return reduced != 0 ? &fr_reduced_handlers() : &fr_full_handlers();
}

void dlg_frame_set_view_event(UiWindowEventFn* handler)
{
    // After a first realize the window's handler may already be fr_event. Storing that as the view
    // layer's handler would make fr_event call itself without end.
    if (handler != fr_event)
        s_view_event = handler;
}

void _ui_dialog_issue_delayed_select(db_handle dialog)
{
    // Three flags guard the Select: it must be wanted, not yet issued and not already registered.
    // Repeated calls from Restore and from a loop's end thus lead to one callback.
    if (dlg_int(dialog, DLG_ATTR_DELAYED_SELECT, 0) == 0 || dlg_int(dialog, DLG_ATTR_ISSUED_SELECT, 0) != 0 ||
        dlg_int(dialog, DLG_ATTR_REGISTERED_SELECT, 0) != 0)
        return;
    // The registered flag is set only when the callback was accepted; otherwise a later call can
    // try again.
    if (_main_thread_add_callback(fr_run_delayed_select, static_cast<intptr_t>(dialog), 0) == 1)
        fr_put(dialog, DLG_ATTR_REGISTERED_SELECT, 1);
}

void _ui_dialog_cancel_delayed_select(db_handle dialog)
{
    // Cancelling removes the callback but leaves the delayed flag set, so a later issue can
    // register the Select once more.
    if (dlg_int(dialog, DLG_ATTR_REGISTERED_SELECT, 0) == 0)
        return;
    (void)_main_thread_remove_callback(fr_run_delayed_select, static_cast<intptr_t>(dialog), 0);
    fr_put(dialog, DLG_ATTR_REGISTERED_SELECT, 0);
}

// Turns a report code into dialog actions. Handled codes return 0, also when the action was
// refused or had no callback; an unknown code logs an error and returns -1.
int _ui_dialog_CB(db_handle dialog, int32_t code)
{
    switch (code) {
    case UI_ACTION_SELECT:
        fr_queue(dialog, UI_ACTION_SELECT);
        return 0;
    case UI_ACTION_CLOSE:
        // A dialog that cannot take input answers the request with a beep.
        if (_ui_dialog_accepts_input(dialog) == 1)
            fr_fire(dialog, UI_ACTION_CLOSE);
        else
            (void)_ui_beep(0);
        return 0;
    case UI_ACTION_RESTORE:
        if (dlg_int(dialog, DLG_ATTR_FOCUSED, 0) != 0) {
            // The Select is issued before its flag is cleared. In the opposite order
            // _ui_dialog_issue_delayed_select would find nothing waiting and return.
            _ui_dialog_issue_delayed_select(dialog);
            fr_put(dialog, DLG_ATTR_DELAYED_SELECT, 0);
        }
        fr_fire(dialog, UI_ACTION_RESTORE);
        return 0;
    case UI_ACTION_ACTIVATE:
    case UI_ACTION_MINIMIZE:
    case UI_ACTION_HELP:
        fr_fire(dialog, code);
        return 0;
    case UI_ACTION_ENTER: {
        // The loop bit is set before the callbacks run, so geometry reports that arrive while they
        // run already count as part of the loop.
        fr_put(dialog, DLG_ATTR_BANDING, FR_BANDING_LOOP);
        if (fr_has_callback(dialog, UI_ACTION_ENTER))
            (void)_ui_krn_process_action(dialog, UI_ACTION_ENTER);
        const int32_t begin =
            dlg_int(dialog, DLG_ATTR_SIZING_TYPE, 0) == 1 ? UI_ACTION_BEGIN_RESIZE : UI_ACTION_BEGIN_MOVE;
        if (fr_has_callback(dialog, begin))
            fr_fire(dialog, begin);
        return 0;
    }
    case UI_ACTION_EXIT: {
        const int32_t banding = dlg_int(dialog, DLG_ATTR_BANDING, 0);
        if (banding != 0) {
            // What the loop collected is reported once, the resize before the move. With banding
            // 0x7 and sizing type 1 the order is Resize, Move, Exit, End Resize, the last two only
            // where a callback is set.
            if (banding & FR_BANDING_RESIZED) {
                fr_put(dialog, DLG_ATTR_USER_RESIZE, 1);
                fr_fire(dialog, UI_ACTION_RESIZE);
            }
            if (banding & FR_BANDING_MOVED) {
                fr_put(dialog, DLG_ATTR_USER_RESIZE, 1);
                fr_fire(dialog, UI_ACTION_MOVE);
            }
        }
        // Cleared after the kept actions have fired but before the Exit action runs, so a geometry
        // change made by an Exit callback no longer counts as part of the loop.
        fr_put(dialog, DLG_ATTR_BANDING, 0);
        if (fr_has_callback(dialog, UI_ACTION_EXIT))
            (void)_ui_krn_process_action(dialog, UI_ACTION_EXIT);
        const int32_t end = dlg_int(dialog, DLG_ATTR_SIZING_TYPE, 0) == 1 ? UI_ACTION_END_RESIZE : UI_ACTION_END_MOVE;
        if (fr_has_callback(dialog, end))
            fr_fire(dialog, end);
        _ui_dialog_issue_delayed_select(dialog);
        return 0;
    }
    default:
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Unsupported action type %d for dialog %s", "_ui_dialog_CB", code,
                    dlg_name(dialog));
        return -1;
    }
}

int _ui_dialog_resize_CB(db_handle dialog, const ui_rect* rectangle)
{
    // Remembered before anything changes, because laying out the children or running callbacks may
    // move the focus. The returns below hand it to fr_restore_focus.
    const db_handle focus = _ui_get_focus_component();
    const bool nothing = rectangle->x == FR_UNSET && rectangle->y == FR_UNSET && rectangle->width < 0 &&
                         rectangle->height < 0;
    // An empty report ends here unless a program's change is pending. In that case the function
    // goes on, so that the pending flag is cleared and the program still gets its Resize and Move.
    if (dlg_int(dialog, DLG_ATTR_PROG_RESIZE, 0) == 0 && nothing) {
        fr_restore_focus(dialog, focus);
        return 0;
    }
    // The pending flag is read once and then cleared, so this report counts as the program's and
    // the next one as the user's.
    const bool program = dlg_int(dialog, DLG_ATTR_PROG_RESIZE, 0) != 0;
    fr_put(dialog, DLG_ATTR_USER_RESIZE, program ? 0 : 1);
    fr_put(dialog, DLG_ATTR_PROG_RESIZE, 0);

    bool moved = false;
    // The position counts only when both coordinates are present and at least one differs. The two
    // attribute pairs are written together so that they do not drift apart.
    if (rectangle->x != FR_UNSET && rectangle->y != FR_UNSET &&
        (rectangle->x != dlg_int(dialog, DLG_ATTR_X_POS, FR_UNSET) ||
         rectangle->y != dlg_int(dialog, DLG_ATTR_Y_POS, FR_UNSET))) {
        fr_put(dialog, DLG_ATTR_X_POS, rectangle->x);
        fr_put(dialog, DLG_ATTR_Y_POS, rectangle->y);
        fr_put(dialog, DLG_ATTR_X, rectangle->x);
        fr_put(dialog, DLG_ATTR_Y, rectangle->y);
        moved = true;
    }
    const int32_t old_width = dlg_int(dialog, DLG_ATTR_WIDTH, 0);
    const int32_t old_height = dlg_int(dialog, DLG_ATTR_HEIGHT, 0);
    // A negative size keeps the old one: a move report {300,200,-1,-1} for a 400 by 300 dialog
    // yields 400 by 300 and takes the equal-size branch below.
    const int32_t width = rectangle->width >= 0 ? rectangle->width : old_width;
    const int32_t height = rectangle->height >= 0 ? rectangle->height : old_height;
    const ui_rect at = {dlg_int(dialog, DLG_ATTR_X_POS, FR_UNSET), dlg_int(dialog, DLG_ATTR_Y_POS, FR_UNSET), width,
                        height};
    if (at.x != FR_UNSET && at.y != FR_UNSET)
        _ui_dialog_note_screen(dialog, &at);
    const bool blocked = _ui_dlg_can_get_user_input(dialog) == UI_INPUT_BLOCKED;
    const bool in_loop = (dlg_int(dialog, DLG_ATTR_BANDING, 0) & FR_BANDING_LOOP) != 0;
    const bool tracking = dlg_int(dialog, DLG_ATTR_TRACKING, 1) != 0;
    const bool managed = _ui_krn_is_managed(dialog) == 1;

    if (width == old_width && height == old_height) {
        if (managed && _ui_dialog_platform()->apply_min_size != nullptr)
            (void)_ui_dialog_platform()->apply_min_size(dialog);
        // A program's change is answered with both Resize and Move even when the size is the same
        // and nothing moved. A user's report falls through to the move handling instead.
        if (program) {
            fr_queue(dialog, UI_ACTION_RESIZE);
            fr_queue(dialog, UI_ACTION_MOVE);
            fr_restore_focus(dialog, focus);
            return 0;
        }
    } else {
        const ui_rect size = {at.x, at.y, width, height};
        // The new size is stored before dialog_resize runs, so code called from there that reads
        // the attributes sees the size it is laying out for.
        fr_put(dialog, DLG_ATTR_WIDTH, width);
        fr_put(dialog, DLG_ATTR_HEIGHT, height);
        (void)dialog_resize(dialog, &size);
        if (dlg_frame_parts* parts = dlg_frame_parts_of(dialog))
            (void)_ui_view_redraw(parts->views.main_view, 1);
        if (program) {
            fr_queue(dialog, UI_ACTION_RESIZE);
            fr_queue(dialog, UI_ACTION_MOVE);
            fr_restore_focus(dialog, focus);
            return 0;
        }
        // A user's resize goes one of three ways. A blocked dialog queues it. A loop records the
        // bit and, when tracking, also queues each step; without tracking EXIT fires the single
        // Resize. Outside a loop it fires at once.
        if (blocked) {
            fr_queue(dialog, UI_ACTION_RESIZE);
        } else if (in_loop) {
            fr_put(dialog, DLG_ATTR_BANDING, dlg_int(dialog, DLG_ATTR_BANDING, 0) | FR_BANDING_RESIZED);
            if (tracking)
                fr_queue(dialog, UI_ACTION_RESIZE);
        } else {
            fr_fire(dialog, UI_ACTION_RESIZE);
        }
    }
    if (moved) {
        if (blocked) {
            fr_queue(dialog, UI_ACTION_MOVE);
        } else if (in_loop) {
            // The same three ways as for the resize, with the moved bit kept for EXIT.
            fr_put(dialog, DLG_ATTR_BANDING, dlg_int(dialog, DLG_ATTR_BANDING, 0) | FR_BANDING_MOVED);
            if (tracking)
                fr_queue(dialog, UI_ACTION_MOVE);
        } else {
            fr_fire(dialog, UI_ACTION_MOVE);
        }
    }
    fr_restore_focus(dialog, focus);
    return 0;
}
