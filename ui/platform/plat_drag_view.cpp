// This module implements the drag view: a view with a small native window
// of its own that takes the keyboard and grabs the pointer while a drag
// runs inside the program, turning pointer motion, the release and Esc into
// the machine's DragOver, Drop and Exit steps; and the drag view table
// whose native row shows it, removes it and sets its cursor.
#include "ui/platform/plat_drag.h"

#include <iterator>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

namespace {

using uiplat::dnd_live;

using uiplat::DragState;

constexpr int32_t KEY_ESCAPE = 1;
// The drag window stays out of sight: it only holds the grab.
constexpr ui_rect DRAG_WINDOW_RECT = {-16, -16, 1, 1};

ui_window* s_window = nullptr;       // the drag view's window (the creator's reference)
ui_window* s_focus_before = nullptr; // the window that had the focus when the drag began (held)

// Takes bits 16 to 23 of the key code: 0x00010000 gives 1, which is KEY_ESCAPE. The other bits
// don't affect the comparison.
int32_t key_number(int32_t key_code)
{
    return (key_code >> 16) & 0xFF;
}

// The component that takes input at a screen point, or none.
db_handle component_at(ui_point point)
{
    // The drag window itself never counts as a target, nor does a window without a root view.
    ui_window* window = _ui_window_from_point(nullptr, point);
    if (window == nullptr || window == s_window || window->root_view == nullptr)
        return DB_HANDLE_ERROR;
    int32_t x = point.x;
    int32_t y = point.y;
    // The first argument is the target space and the second the source, with null for the screen,
    // so this goes from screen to window; pointer_handler makes the opposite conversion.
    _ui_window_translate_coords(window, nullptr, &x, &y);
    auto* root = static_cast<ui_view*>(window->root_view);
    // Climbs from the view that was hit to its parents until one has a live component. That
    // component alone decides: if it takes no input the answer is none, and its parents are not
    // tried.
    for (ui_view* view = _ui_view_hit_test(root, ui_point{x, y}); view != nullptr; view = view->parent) {
        if (dnd_live(view->component))
            return _ui_dialog_accepts_input(view->component) == 1 ? view->component : DB_HANDLE_ERROR;
    }
    return DB_HANDLE_ERROR;
}

int pointer_handler(ui_view* view, void* argument)
{
    auto* event = static_cast<ui_view_event*>(argument);
    // Events count only while this view holds the grab and is still the current drag view, so one
    // that arrives after remove_view has cleared the state does nothing.
    if (_ui_view_get_grab() != view || view != uiplat::dnd_state().drag_view)
        return 0;
    int32_t x = event->x;
    int32_t y = event->y;
    _ui_window_translate_coords(nullptr, event->window != nullptr ? event->window : s_window, &x, &y);
    DragState& s = uiplat::dnd_state();
    // The stored pointer plus the target position is compared with the new screen point: (5, 7)
    // and (100, 200) stand for (105, 207). Motion to the same point is dropped, but a release
    // always goes on to the drop.
    const ui_point before{s.pointer.x + s.target_position.x, s.pointer.y + s.target_position.y};
    if (event->type == UI_EVENT_LEFT_DRAG && before.x == x && before.y == y)
        return 0;
    // The pointer and modifiers are stored before the action, which is passed only the component
    // and the kind of step.
    s.pointer = ui_point{x, y};
    s.modifiers = event->key;
    const db_handle under = component_at(s.pointer);
    (void)uiplat::_ui_dnd_action(under, event->type == UI_EVENT_LEFT_DRAG ? UI_ACTION_DRAG_OVER : UI_ACTION_DROP);
    return 0;
}

int key_handler(ui_view*, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (key_number(event->key) == KEY_ESCAPE) {
        (void)uiplat::_ui_dnd_action(uiplat::dnd_state().source, UI_ACTION_EXIT);
        return 0;
    }
    uiplat::dnd_state().modifiers = event->key;
    return 0;
}

int cancel_handler(ui_view*, void*)
{
    (void)uiplat::_ui_dnd_action(uiplat::dnd_state().source, UI_ACTION_EXIT);
    return 0;
}

// Reports success without a view, so rows without native windows don't make the caller's show step
// fail.
int show_none(int32_t)
{
    return 0;
}

int set_cursor_none(const char*)
{
    return 0;
}

// Undoes show_native and does nothing when no view is shown. The shared pointers are cleared
// before the calls that tear things down, so a handler or a second removal running meanwhile finds
// no drag view.
void remove_view()
{
    DragState& s = uiplat::dnd_state();
    ui_view* view = s.drag_view;
    if (view == nullptr)
        return;
    s.drag_view = nullptr;
    _ui_view_grab(view, 0);
    ui_window* window = s_window;
    s_window = nullptr;
    if (window != nullptr) {
        _ui_window_set_key_grab(window, 0);
        _ui_window_set_hidden_many(&window, 1, 1, 0);
        // The view is detached before its window is destroyed, and is then destroyed on its own.
        _ui_view_set_window(view, nullptr);
        _ui_window_destroy(&window);
    }
    _ui_view_destroy(&view);
    // The focus goes back once the drag window is gone. The reference taken in show_native is
    // dropped here, even when the window has no root view left to focus.
    ui_window* before = s_focus_before;
    s_focus_before = nullptr;
    if (before != nullptr) {
        if (before->root_view != nullptr)
            _ui_view_set_focus(static_cast<ui_view*>(before->root_view));
        _ui_window_release(before);
    }
}

// Zero removes the view and always succeeds; any other value creates it, and fails with -1 if one
// is already shown.
int show_native(int32_t show)
{
    DragState& s = uiplat::dnd_state();
    if (show == 0) {
        remove_view();
        return 0;
    }
    if (s.drag_view != nullptr)
        return -1;
    ui_view_handler_table table = {};
    // A handler's slot is its event type minus 2, so type 2 would use slot 0.
    table.slots[UI_EVENT_LEFT_DRAG - 2] = pointer_handler;
    table.slots[UI_EVENT_LEFT_RELEASE - 2] = pointer_handler;
    table.slots[UI_EVENT_KEY_DOWN - 2] = key_handler;
    table.slots[UI_EVENT_CANCEL - 2] = cancel_handler;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &table);
    if (view == nullptr)
        return -1;
    _ui_view_set_cursor(view, uiplat::_ui_dnd_cursor_name());
    ui_window* window = _ui_window_create(static_cast<int32_t>(sizeof(ui_window)), nullptr, 0, nullptr);
    // Neither the state nor s_window has been set yet, so the view is all there is to undo.
    if (window == nullptr) {
        _ui_view_destroy(&view);
        return -1;
    }
    _ui_window_set_kind(window, UI_WINDOW_KIND_DRAG_IMAGE);
    ui_window* focus = _ui_window_get_focus();
    if (focus != nullptr && focus != window) {
        // The reference keeps the window object valid until remove_view, however long the drag
        // runs.
        _ui_window_retain(focus);
        s_focus_before = focus;
    }
    // The state is filled before the window is shown and the grab taken, because pointer_handler
    // ignores events for a view that is not the recorded one.
    s.drag_view = view;
    s_window = window;
    _ui_window_set_rect(window, &DRAG_WINDOW_RECT);
    _ui_view_set_window(view, window);
    _ui_window_set_hidden_many(&window, 1, 0, 1);
    _ui_window_set_key_grab(window, 1);
    _ui_view_set_focus(view);
    _ui_view_grab(view, 1);
    return 0;
}

int set_cursor_native(const char* name)
{
    ui_view* view = uiplat::dnd_state().drag_view;
    if (view == nullptr)
        return -1;
    _ui_view_set_cursor(view, name);
    // The new cursor is applied at once only while the view holds the grab; otherwise it is just
    // set on the view.
    if (_ui_view_get_grab() == view)
        _ui_view_apply_cursor(view);
    return 0;
}

// The position in the array is the row number, so the order of the entries must not change.
constexpr uiplat::ui_drag_view_ops s_view_rows[] = {
    {.show = show_none, .set_cursor = set_cursor_none}, // 0: no graphics
    {.show = show_none, .set_cursor = set_cursor_none}, // 1
    {.show = show_none, .set_cursor = set_cursor_none}, // 2
    {.show = show_none, .set_cursor = set_cursor_none}, // 3
    {.show = show_native, .set_cursor = set_cursor_native}, // 4: native windows
};

} // namespace

namespace uiplat {

const ui_drag_view_ops* _ui_drag_view_ops(int32_t row)
{
    // A row outside the table falls back to row 0, so the result is never null: 4 gives the native
    // row, and 5 or -1 gives row 0.
    return row >= 0 && row < static_cast<int32_t>(std::size(s_view_rows)) ? &s_view_rows[row] : &s_view_rows[0];
}

void _ui_dnd_show_cursor(DragShown shown)
{
    // The new value enters the state before the cursor name is asked for. The row's result is
    // dropped, since -1 only means that no drag view is up.
    dnd_state().shown = shown;
    (void)_ui_drag_view_ops(_ui_get_sysdep_row())->set_cursor(_ui_dnd_cursor_name());
}

} // namespace uiplat
