// What the kinds with one view share (Label, PushButton, Separator,
// Layout, Tab): the parts record naming that view, its creation in the
// parent's nursery and its destruction; and the view handler tables every
// kind fills, built from (event, handler) entries. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "ui/database/db_handle.h"
#include "ui/platform/plat_view.h"

struct ui_gfx;

namespace comp {

// The parts record of a kind with one view (in _ClassParts).
struct view_parts {
    ui_view* views[3]; // outer view, spare reference, content view: the one view
};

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

// Draws a component's look as it changes: cross-faded from the earlier look
// over duration milliseconds when duration is positive and the graphics
// layer takes the transition, else once through a double buffer. draw(gfx,
// true) draws the new look, draw(gfx, false) the earlier one; stored() runs
// once the new look is drawn, and what overlaps the component is redrawn.
// Nothing at all when no buffer can be opened.
void draw_look_change(db_handle component, ui_gfx* paint, const ui_rect& bounds, int32_t duration,
                      const std::function<void(ui_gfx* gfx, bool now)>& draw, const std::function<void()>& stored);

} // namespace comp
