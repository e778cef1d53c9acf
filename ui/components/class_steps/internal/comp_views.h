// What the kinds with one view share (Label, PushButton, Separator,
// Layout, Tab): the parts record naming that view, its creation in the
// parent's nursery and its destruction; and what every kind's platform
// level does alike: the view handler tables built from (event, handler)
// entries, the platform row picked for the display kind, a row's slots
// (a missing slot does nothing), a view's pointer input and cursor as the
// component's attributes say, and drawing under the desktop's drag
// feedback. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/platform/plat_view.h"

struct ui_gfx;

namespace comp {

// The parts record of a kind with one view (in _ClassParts).
struct view_parts {
    ui_view* views[3]; // outer view, spare reference, content view: the one view
};

// The view the parent keeps for the component's views (its nursery), null
// when the parent gives none.
[[nodiscard]] ui_view* parent_nursery(db_handle parent, db_handle component);
// The component's view, null while it has none.
[[nodiscard]] ui_view* single_view(db_handle component);
// Creates the view in the parent's nursery with the handlers and stores the
// parts record: 0, or -1.
int create_single_view(db_handle parent, db_handle component, const ui_view_handler_table* handlers);
// Destroys the view and the parts record and clears _ClassParts: 0.
int destroy_single_view(db_handle component);

struct view_handler {
    int32_t event;             // UI_EVENT_*
    UiViewHandlerFn* handler;
};
// A handler table with the entries' handlers in their events' slots.
[[nodiscard]] ui_view_handler_table view_handlers(std::initializer_list<view_handler> entries);

// A kind's platform row for the display kind row (_ui_get_sysdep_row()):
// the first row where the kind has none for it.
template <typename Row, size_t N>
[[nodiscard]] const Row& row_for(const Row (&rows)[N], int32_t row)
{
    return rows[row >= 0 && row < static_cast<int32_t>(N) ? row : 0];
}
// Calls a platform row's slot: its result, 0 when the row has none.
template <typename Slot, typename... Arguments>
int call_row_slot(Slot* slot, Arguments... arguments)
{
    return slot != nullptr ? slot(arguments...) : 0;
}
// Destroys the component's platform level through the row's slot and
// clears _ClassParts: the slot's result (0 without one).
template <typename Slot>
int drop_platform_level(db_handle component, Slot* destroy)
{
    const int result = call_row_slot(destroy, component);
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, nullptr);
    return result;
}

// Shows or hides the view as Visible says; what overlaps the component is
// redrawn when that changes.
void apply_visible(db_handle component, ui_view* view);
// Lets the view take pointer input only while MouseInput is on.
inline void apply_mouse_input(db_handle component, ui_view* view)
{
    _ui_view_set_ignore_input(view, flag(component, ATTR_MOUSE_INPUT) ? 0 : 1);
}
// Shows the named cursor over the view (only while shown); none for a
// missing or empty name.
inline void show_cursor(ui_view* view, const char* cursor, bool shown)
{
    _ui_view_set_cursor(view, shown && cursor != nullptr && cursor[0] != 0 ? cursor : nullptr);
}
inline void show_cursor(ui_view* view, const char* cursor)
{
    show_cursor(view, cursor, true);
}

// Draws a component's look as it changes: cross-faded from the earlier look
// over duration milliseconds when duration is positive and the graphics
// layer takes the transition, else once through a double buffer. draw(gfx,
// true) draws the new look, draw(gfx, false) the earlier one; stored() runs
// once the new look is drawn, and what overlaps the component is redrawn.
// Nothing at all when no buffer can be opened.
void draw_look_change(db_handle component, ui_gfx* paint, const ui_rect& bounds, int32_t duration,
                      const std::function<void(ui_gfx* gfx, bool now)>& draw, const std::function<void()>& stored);

// Runs step with the drag feedback of the desktop (_ui_krn_get_desktop(),
// or DB_HANDLE_ERROR: none) taken down, and puts the feedback back after
// it; a desktop that fills no rectangles shows none.
void under_drag_feedback(db_handle desktop, const std::function<void()>& step);

// The input method's font query (a text event of kind UI_TEXT_QUERY_FONT)
// answered with the component's _Font; without one the platform's own
// answer stays.
void answer_font_query(db_handle component, ui_view_event* event);

} // namespace comp

// The platform reaction of a window-like kind (one view, first in
// _ClassParts) to a changed attribute: Visible shows or hides the view,
// Sensitive and Cursor give it the Cursor image while sensitive (none
// otherwise), the colours repaint it, MouseInput lets it take the pointer
// or not; any other attribute changes nothing. 0 (a modify hook).
int _ui_window_modify_notify(db_handle component, int32_t attribute);

// The platform focus slot of the kinds whose parts record holds their views
// in order with the body second (List, Table, Tree, the viewers): gives the
// keyboard focus to the body view. 0; nothing without a parts record.
int _ui_focus_body_view(db_handle component);
