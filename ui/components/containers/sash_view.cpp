// This module implements the Sash's platform level: a frame view that is
// the nursery of the children's views and a bar view inside it, their
// realisation and placement, the bar's drawing in its style states, and
// dragging the bar, live or as an inverted outline on the frame view that
// changes the children only on release.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/sash_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace sash;

namespace {

// The platform record: the frame view in the three common places (outer,
// spare, nursery), then the bar view.
struct sash_parts {
    // All three slots hold the same frame view, so teardown destroys views[0] alone; destroying
    // each slot would destroy one view three times.
    ui_view* views[3];
    ui_view* bar;
};

// Gives nullptr before the native create has stored its record and again after destroy has cleared
// it, so callers test the result instead of asking whether the Sash is realised.
sash_parts* sash_parts_of(db_handle sash)
{
    return holds(sash, ATTR_CLASS_PARTS) ? static_cast<sash_parts*>(_ui_attr_retrieve_ptr(sash, ATTR_CLASS_PARTS))
                                         : nullptr;
}

ui_view* sash_frame_view(db_handle sash)
{
    sash_parts* parts = sash_parts_of(sash);
    return parts != nullptr ? parts->views[0] : nullptr;
}

ui_view* sash_bar_view(db_handle sash)
{
    sash_parts* parts = sash_parts_of(sash);
    return parts != nullptr ? parts->bar : nullptr;
}

// Writing the attribute does not go through the class's modify method, so the platform hook is
// called by hand to get the bar redrawn. An unchanged state returns early and causes no redraw.
void sash_set_display_flags(db_handle sash, int32_t state)
{
    if (int_or(sash, ATTR_DISPLAY_FLAGS, 0) == state)
        return;
    (void)_ui_attr_modify_int(sash, ATTR_DISPLAY_FLAGS, state);
    (void)sash_platform_modify_notify(sash, ATTR_DISPLAY_FLAGS);
}

// ---- Dragging ------------------------------------------------------------------------------------

// One bar is dragged at a time: the pointer grab is the process's.
struct sash_drag_state {
    db_handle sash = DB_HANDLE_ERROR;
    // A width of 6 means a 6 wide outline is on the screen now; -6 keeps the same size while
    // nothing is drawn.
    ui_rect rect{0, 0, 0, 0}; // the outline; width negated while none is drawn
    // Distance from the bar's edge to the point where it was pressed. Subtracting it keeps the bar
    // from jumping to the pointer when the drag starts.
    int32_t pointer_offset = 0;
    // The edge the bar has at position 0; an edge minus this value is the position to store.
    int32_t lowest = 0;
    int32_t highest = 0;
    db_handle pressed = DB_HANDLE_ERROR; // the Sash of the last press
    int32_t press_time = 0;
    // True while the last press may still be the first half of a double click.
    bool press_timed = false;
    // Set by the second press and used up by the release, so the action fires when the button
    // comes up.
    bool double_click = false;
};

// One record serves every Sash, so handlers compare its handles with their own Sash before
// trusting the outline or the press.
sash_drag_state& sash_drag()
{
    static sash_drag_state s_drag;
    return s_drag;
}

bool sash_holds_grab(const ui_view* view)
{
    return view != nullptr && _ui_view_get_grab() == view;
}

// The event's coordinate along the split, in the frame view.
int32_t sash_pointer_along(db_handle sash, const ui_view_event* event)
{
    // Copies, because the translation writes its result in place and the event must stay as it
    // came.
    int32_t x = event->x;
    int32_t y = event->y;
    _ui_view_translate_coords(sash_frame_view(sash), nullptr, &x, &y);
    return orientation_of(sash) == 1 ? y : x;
}

// Both the Sash's own tracking attribute and the system's setting must be on. It is asked at every
// drag event rather than kept from the press.
bool sash_live_dragging(db_handle sash)
{
    return flag(sash, ATTR_TRACKING) && _ui_get_drag_full_windows() != 0;
}

// Inverting the same rectangle twice restores the pixels, so this one call both draws and removes
// the outline. It works only if the second call gets exactly the rectangle of the first.
void sash_invert_outline(db_handle sash, const ui_rect& rect)
{
    ui_view* frame = sash_frame_view(sash);
    ui_gfx gfx;
    if (frame == nullptr || _ui_open_view_gfx(frame, 1, &gfx) != 0)
        return;
    (void)_ui_gfx_invert_rect(&gfx, &rect);
    (void)_ui_gfx_close(&gfx);
}

// Takes the rectangle by value and moves it along the split alone; the other coordinate and the
// size stay as they were.
ui_rect sash_with_edge(db_handle sash, ui_rect rect, int32_t edge)
{
    if (orientation_of(sash) == 1)
        rect.y = edge;
    else
        rect.x = edge;
    return rect;
}

int32_t sash_edge_of(db_handle sash, const ui_rect& rect)
{
    return orientation_of(sash) == 1 ? rect.y : rect.x;
}

// An outline still drawn is taken away; the bar goes back to Hot.
void sash_end_drag(db_handle sash)
{
    sash_drag_state& d = sash_drag();
    // The inversion needs the positive width, so the sign is turned only after the outline has
    // been taken off the screen.
    if (d.sash == sash && d.rect.width > 0) {
        sash_invert_outline(sash, d.rect);
        d.rect.width = -d.rect.width;
    }
    sash_set_display_flags(sash, STATE_HOT);
}

// An answer of 0 from the dialog check puts the action in the queue; any other answer runs it at
// once, inside the current event.
void sash_fire(db_handle sash, int32_t action)
{
    if (_ui_dlg_can_get_user_input(sash) == 0)
        (void)_ui_krn_push_action_simple(sash, action);
    else
        (void)_ui_krn_fire_action(sash, action);
}

int sash_bar_left_press(ui_view* view, void* argument)
{
    const db_handle sash = view->component;
    const auto* event = static_cast<const ui_view_event*>(argument);
    sash_drag_state& d = sash_drag();
    // With a limit of 500, presses at 1000 and 1400 on one Sash make a double click. The pair then
    // clears press_timed, so a third press at 1600 starts a new pair instead of counting as
    // another double click.
    if (d.pressed == sash && d.press_timed && event->time - d.press_time <= _ui_get_double_click_time()) {
        d.double_click = true;
        d.press_timed = false;
    } else {
        d.pressed = sash;
        d.press_time = event->time;
        d.press_timed = true;
        d.double_click = false;
    }
    // An insensitive Sash records the press time but takes no grab, and without the grab the drag
    // and release handlers return at once.
    if (!sensitive(sash))
        return 0;
    const int32_t offset = int_or(sash, ATTR_FINE_OFFSET, 0);
    const int32_t position = std::max(0, int_or(sash, ATTR_FINE_POSITION, 0));
    d.sash = sash;
    d.rect = bar_rect(sash);
    // The bar's own rectangle is kept as the starting outline, marked as not drawn until the
    // pointer has moved it.
    d.rect.width = -d.rect.width;
    // With offset 120, position 100 and width 300 the edge may run from 20 to 320. Dropping the
    // bar at edge 150 then gives position 130.
    d.lowest = offset - position;
    // A press at 123 on a bar whose edge is 120 gives 3, so a pointer at 153 later puts the edge
    // at 150.
    d.pointer_offset = sash_pointer_along(sash, event) - offset;
    // The width is held at 0 or more so that highest is not below lowest, which std::clamp
    // requires in the drag and release handlers.
    d.highest = d.lowest + std::max(0, int_or(sash, ATTR_FINE_WIDTH, 0));
    sash_set_display_flags(sash, STATE_PRESSED);
    _ui_view_grab(view, 1);
    return 0;
}

int sash_bar_left_drag(ui_view* view, void* argument)
{
    const db_handle sash = view->component;
    sash_drag_state& d = sash_drag();
    // Moves count only while this view has the grab and the drag belongs to this Sash. The Sash
    // may also have become insensitive since the press.
    if (!sash_holds_grab(view) || !sensitive(sash) || d.sash != sash)
        return 0;
    const auto* event = static_cast<const ui_view_event*>(argument);
    const int32_t edge = std::clamp(sash_pointer_along(sash, event) - d.pointer_offset, d.lowest, d.highest);
    ui_rect drawn = d.rect;
    drawn.width = std::abs(drawn.width);
    const bool outlined = d.rect.width > 0;
    // Live dragging lays the children out at every real change of the edge and leaves the
    // outline's width negative, so the release has no position left to apply. The comparison with
    // the current offset skips moves that change nothing.
    if (sash_live_dragging(sash)) {
        if (edge != int_or(sash, ATTR_FINE_OFFSET, 0))
            set_position(sash, edge - d.lowest);
        return 0;
    }
    if (outlined && edge == sash_edge_of(sash, d.rect))
        return 0;
    // Before the first real move the stored edge is still the bar's own, so a plain click draws no
    // outline and the release will not set a position.
    if (!outlined && edge == sash_edge_of(sash, d.rect))
        return 0;
    // The old outline must be inverted away at its old edge before d.rect takes the new one, or it
    // would stay on the screen.
    if (outlined)
        sash_invert_outline(sash, drawn);
    // Built from the copy with the positive width, which also marks the outline as drawn from here
    // on.
    d.rect = sash_with_edge(sash, drawn, edge);
    sash_invert_outline(sash, d.rect);
    return 0;
}

int sash_bar_left_release(ui_view* view, void* argument)
{
    const db_handle sash = view->component;
    sash_drag_state& d = sash_drag();
    if (!sash_holds_grab(view))
        return 0;
    // The grab is given up before the position is set or an action fires, so code run by those
    // actions does not find the pointer still held.
    _ui_view_grab(view, 0);
    // Read before sash_end_drag, which turns the width negative and would hide that an outline was
    // there.
    const bool outlined = d.sash == sash && d.rect.width > 0;
    sash_end_drag(sash);
    // Cleared after sash_end_drag, because that compares this handle to decide whether the outline
    // is its to remove.
    d.sash = DB_HANDLE_ERROR;
    if (outlined) {
        const auto* event = static_cast<const ui_view_event*>(argument);
        // The limits and the pointer offset from the press still stand; ending the drag changed
        // only the width's sign and the display state.
        const int32_t edge = std::clamp(sash_pointer_along(sash, event) - d.pointer_offset, d.lowest, d.highest);
        set_position(sash, edge - d.lowest);
    } else if (d.double_click) {
        // Cleared before the action runs, so the double click is spent whatever the handler does.
        d.double_click = false;
        d.press_timed = false;
        if (_ui_krn_action_or_command_is_set(sash, UI_ACTION_ACTIVATE) == 1)
            sash_fire(sash, UI_ACTION_ACTIVATE);
    }
    return 0;
}

// Takes the outline away without setting a position, so an outline drag is dropped. Steps already
// made by a live drag stay.
int sash_bar_cancel(ui_view* view, void*)
{
    sash_end_drag(view->component);
    sash_drag().sash = DB_HANDLE_ERROR;
    return 0;
}

// A style without a Hot look for this bar part leaves the display flags alone, which saves a
// redraw each time the pointer crosses the bar.
bool sash_hot_look(db_handle sash)
{
    const int32_t style = int_or(sash, ATTR_STYLE_ID, 0);
    return sensitive(sash) && style != 0 && _ui_style_part_defined(style, bar_part(sash), STATE_HOT) != 0;
}

int sash_bar_enter(ui_view* view, void*)
{
    const db_handle sash = view->component;
    // During a drag the bar stays Pressed even when the pointer slips off it and back;
    // sash_end_drag sets the next state.
    if (!sash_holds_grab(view) && sash_hot_look(sash))
        sash_set_display_flags(sash, STATE_HOT);
    return 0;
}

int sash_bar_leave(ui_view* view, void*)
{
    const db_handle sash = view->component;
    if (!sash_holds_grab(view) && sash_hot_look(sash))
        sash_set_display_flags(sash, STATE_NORMAL);
    return 0;
}

// ---- Drawing ------------------------------------------------------------------------------------

int32_t sash_bar_state(db_handle sash)
{
    // Disabled is worked out here and not stored, so the kept display flags show again once the
    // Sash is sensitive.
    return sensitive(sash) ? int_or(sash, ATTR_DISPLAY_FLAGS, 0) : STATE_DISABLED;
}

// The bar's look in state over rect of gfx; under a part that is not
// opaque, what lies beneath it first.
void sash_draw_bar(db_handle sash, ui_gfx* gfx, const ui_rect& rect, int32_t state, bool background)
{
    const int32_t style = int_or(sash, ATTR_STYLE_ID, 0);
    const int32_t part = bar_part(sash);
    if (background && _ui_style_part_is_opaque(style, part, state) == 0 &&
        sash_superclass().parent_draw_background != nullptr) {
        // The origin is shifted back by the bar's offset so that the parent's background lines up
        // with the Sash as a whole. In the bar view rect.x is 0, and an offset of 120 gives an
        // origin of -120.
        const int32_t offset = int_or(sash, ATTR_FINE_OFFSET, 0);
        const ui_point origin =
            orientation_of(sash) == 1 ? ui_point{rect.x, rect.y - offset} : ui_point{rect.x - offset, rect.y};
        (void)sash_superclass().parent_draw_background(sash, sash, &rect, nullptr, &origin, gfx);
    }
    (void)_ui_style_draw_background(gfx, style, part, state, &rect, nullptr, nullptr);
}

// The value -1 stands for a bar not drawn yet; sash_get_nursery stores it before the views are
// made.
int32_t sash_last_drawn_state(db_handle sash)
{
    const void* states = nullptr;
    return array_of(sash, ATTR_STYLE_STATES, &states) > 0 ? static_cast<const int32_t*>(states)[0] : -1;
}

int sash_bar_draw(ui_view* view, void* argument)
{
    const db_handle sash = view->component;
    auto* paint = static_cast<ui_gfx*>(argument);
    const ui_rect bounds = {0, 0, view->width, view->height};
    const int32_t state = sash_bar_state(sash);
    const int32_t last = sash_last_drawn_state(sash);
    const int32_t style = int_or(sash, ATTR_STYLE_ID, 0);
    const int32_t part = bar_part(sash);
    // A first draw or an unchanged state gets duration 0, so only a real change of state asks the
    // style for a transition time.
    const int32_t duration =
        last >= 0 && last != state ? _ui_style_get_transition_duration(style, part, last, part, state) : 0;
    // The first callback can paint either end of the change: the new state, or the one drawn last.
    // The second stores the new state, which the next draw reads as its starting point.
    comp::draw_look_change(
        sash, paint, bounds, duration,
        [&](ui_gfx* gfx, bool now) { sash_draw_bar(sash, gfx, bounds, now ? state : last, true); },
        [&] { (void)_ui_attr_modify(sash, ATTR_STYLE_STATES, &state, 1); });
    return 0;
}

int sash_frame_draw(ui_view* view, void* argument)
{
    const db_handle sash = view->component;
    auto* paint = static_cast<ui_gfx*>(argument);
    const ui_rect whole = {0, 0, view->width, view->height};
    ui_gfx buffered;
    // If the buffer cannot be opened nothing is painted and the event still counts as handled. The
    // buffer is closed before overlapping components are redrawn, so they come after the
    // background.
    if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
        return 0;
    if (sash_superclass().parent_draw_background != nullptr) {
        const ui_point origin = {0, 0};
        (void)sash_superclass().parent_draw_background(sash, sash, &whole, nullptr, &origin, &buffered);
    }
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(sash, nullptr);
    return 0;
}

const ui_view_handler_table& sash_frame_handlers()
{
    // Built on first use and shared by every frame view; the handlers find their Sash through
    // view->component.
    static const ui_view_handler_table table = comp::view_handlers({{UI_EVENT_DRAW, sash_frame_draw}});
    return table;
}

const ui_view_handler_table& sash_bar_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, sash_bar_draw},
        {UI_EVENT_ENTER, sash_bar_enter},
        {UI_EVENT_LEAVE, sash_bar_leave},
        {UI_EVENT_LEFT_PRESS, sash_bar_left_press},
        {UI_EVENT_LEFT_DRAG, sash_bar_left_drag},
        {UI_EVENT_LEFT_RELEASE, sash_bar_left_release},
        {UI_EVENT_CANCEL, sash_bar_cancel},
    });
    return table;
}

// ---- The native platform row ------------------------------------------------------------------

void sash_apply_bar_cursor(db_handle sash)
{
    ui_view* bar = sash_bar_view(sash);
    if (bar == nullptr)
        return;
    const char* cursor = text_or_null(sash, ATTR_DRAG_CURSOR);
    // A missing or empty drag cursor falls back to the cursor the kernel gives for the Sash.
    if (cursor == nullptr || cursor[0] == 0)
        cursor = _ui_krn_get_cursor(sash);
    comp::show_cursor(bar, cursor, sensitive(sash));
}

void sash_apply_frame_input(db_handle sash)
{
    ui_view* frame = sash_frame_view(sash);
    if (frame == nullptr)
        return;
    comp::apply_mouse_input(sash, frame);
    comp::show_cursor(frame, text_or_null(sash, ATTR_CURSOR));
}

int sash_native_create(db_handle parent, db_handle sash)
{
    void* nursery = nullptr;
    // Without a place in the parent there is nothing to attach to, so this fails before anything
    // is allocated.
    if (_ui_krn_get_nursery(parent, sash, &nursery) == -1 || nursery == nullptr)
        return -1;
    ui_view* frame = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &sash_frame_handlers());
    ui_view* bar = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &sash_bar_handlers());
    auto* parts = static_cast<sash_parts*>(getmem(sizeof(sash_parts)));
    // If one of the three is missing, all are given back. The record is not in the attribute yet,
    // so no other function can reach it half made.
    if (frame == nullptr || bar == nullptr || parts == nullptr) {
        _ui_view_destroy(&bar);
        _ui_view_destroy(&frame);
        freemem(parts);
        return -1;
    }
    // Set before the views join the tree, because every handler here reads component to find its
    // Sash.
    frame->component = bar->component = sash;
    _ui_view_add_child(static_cast<ui_view*>(nursery), frame, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(frame, bar, UI_VIEW_INSERT_AFTER, nullptr);
    // The bar is unhidden at once, but the frame waits for sash_native_set_geometry, which shows
    // it when the Sash is visible.
    _ui_view_set_hidden(bar, 0);
    parts->views[0] = parts->views[1] = parts->views[2] = frame;
    parts->bar = bar;
    (void)_ui_attr_modify_ptr(sash, ATTR_CLASS_PARTS, parts);
    (void)_ui_attr_modify_int(sash, ATTR_TRACKING, 1);
    // Both calls look their view up through ATTR_CLASS_PARTS, so they must follow the store of the
    // record.
    sash_apply_frame_input(sash);
    sash_apply_bar_cursor(sash);
    return 0;
}

int sash_native_modify(db_handle sash, int32_t attribute)
{
    ui_view* frame = sash_frame_view(sash);
    ui_view* bar = sash_bar_view(sash);
    // Without views the change needs no platform work; creation applies the cursors and the input
    // settings from the attributes.
    if (frame == nullptr || bar == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(sash, frame);
        return 0;
    case ATTR_SENSITIVE:
        // Sensitivity decides both the bar's cursor and whether it is drawn as Disabled, so the
        // two are refreshed together.
        sash_apply_bar_cursor(sash);
        _ui_view_invalidate(bar, nullptr);
        return 0;
    case ATTR_DISPLAY_FLAGS: {
        // Redraws just the bar's part of the frame; sash_set_display_flags reaches this on each
        // change of state.
        const ui_rect rect = bar_rect(sash);
        return _ui_component_redraw_rect(sash, frame, rect.x, rect.y, rect.width, rect.height, 1);
    }
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        _ui_view_invalidate(frame, nullptr);
        _ui_view_invalidate(bar, nullptr);
        return 0;
    case ATTR_CURSOR:
    case ATTR_MOUSE_INPUT:
        sash_apply_frame_input(sash);
        return 0;
    case ATTR_DRAG_CURSOR:
        sash_apply_bar_cursor(sash);
        return 0;
    default:
        return 0;
    }
}

int sash_native_destroy(db_handle sash)
{
    sash_parts* parts = sash_parts_of(sash);
    if (parts == nullptr)
        return 0;
    // The drag record outlives the Sash, so its handle is taken out of both fields before it goes
    // stale.
    if (sash_drag().sash == sash)
        sash_drag().sash = DB_HANDLE_ERROR;
    if (sash_drag().pressed == sash)
        sash_drag().pressed = DB_HANDLE_ERROR;
    // The transition is stopped while its view still exists, and the bar goes before the frame
    // that contains it.
    _ui_gfx_transition_cancel(parts->bar, 0);
    _ui_view_destroy(&parts->bar);
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(sash, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int sash_native_set_geometry(db_handle sash, const ui_rect* frame_rect, const ui_rect* bar_rect_in_frame)
{
    ui_view* frame = sash_frame_view(sash);
    ui_view* bar = sash_bar_view(sash);
    if (frame == nullptr || bar == nullptr)
        return -1;
    _ui_view_set_geometry(frame, frame_rect, 1, 1);
    // A running transition was started with the bar's old bounds, so it is cancelled before the
    // size changes.
    _ui_gfx_transition_cancel(bar, 0);
    _ui_view_set_geometry(bar, bar_rect_in_frame, 1, 1);
    // The frame is unhidden after both views have their geometry, so it does not appear at an old
    // place first.
    if (flag(sash, ATTR_VISIBLE)) {
        if (frame->hidden != 0)
            _ui_view_set_hidden(frame, 0);
        (void)_ui_krn_redraw_overlapping(sash, nullptr);
    }
    return 0;
}

// The refusing slots answer -1, so a create through them ends as the error report in
// sash_get_nursery.
int sash_refuse_create(db_handle, db_handle)
{
    return -1;
}
int sash_refuse_attr(db_handle, int32_t)
{
    return -1;
}
int sash_refuse_inst(db_handle)
{
    return -1;
}
int sash_refuse_geometry(db_handle, const ui_rect*, const ui_rect*)
{
    return -1;
}

constexpr sash_platform_row s_sash_refusing = {sash_refuse_create, sash_refuse_attr, sash_refuse_inst, sash_refuse_geometry};
// The position in this table is the row number from _ui_get_sysdep_row. Row 0 has no slots at all,
// which is why callers test a slot for nullptr before using it.
constexpr sash_platform_row s_sash_rows[] = {
    {nullptr, nullptr, nullptr, nullptr},
    s_sash_refusing,
    s_sash_refusing,
    s_sash_refusing,
    {sash_native_create, sash_native_modify, sash_native_destroy, sash_native_set_geometry},
};

} // namespace

namespace sash {

const sash_platform_row& sash_platform()
{
    return comp::row_for(s_sash_rows, _ui_get_sysdep_row());
}

int sash_platform_modify_notify(db_handle sash, int32_t attribute)
{
    return comp::call_row_slot(sash_platform().modify, sash, attribute);
}

// The rectangle places the frame in its parent, while bar_rect is in the frame's own coordinates.
// Before realisation the call does nothing.
void place_views(db_handle sash, const ui_rect& rectangle)
{
    if (!is_realized(sash) || sash_platform().set_geometry == nullptr)
        return;
    const ui_rect bar = bar_rect(sash);
    (void)sash_platform().set_geometry(sash, &rectangle, &bar);
}

// The position is stored and the children laid out before the Move action fires, so its handler
// sees the new layout. A live drag comes here at every step, an outline drag once at release.
void set_position(db_handle sash, int32_t position)
{
    (void)_ui_attr_modify_int(sash, ATTR_FINE_POSITION, position);
    (void)relayout_in_place(sash, DB_HANDLE_ERROR);
    sash_fire(sash, UI_ACTION_MOVE);
}

int sash_get_nursery(db_handle sash, db_handle, void** nursery)
{
    static const char* const caller = "sash_get_nursery";
    if (!is_realized(sash)) {
        // Asking for the nursery is what realises the Sash, and that is refused while it has no
        // child.
        if (db_first_subkey(sash) == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Less than 1 child for Sash - %s", caller, path(sash));
            return -1;
        }
        // Marks the bar as not drawn, so its first draw does not fade in from a state left by
        // earlier views.
        const int32_t none = -1;
        (void)_ui_attr_modify(sash, ATTR_STYLE_STATES, &none, 1);
        if (sash_platform().create == nullptr)
            return -1;
        if (sash_platform().create(_ui_krn_get_parent(sash), sash) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Error realizing Sash - %s", caller, path(sash));
            return -1;
        }
        const ui_rect rect = {int_or(sash, ATTR_X, 0), int_or(sash, ATTR_Y, 0), int_or(sash, ATTR_WIDTH, 0),
                              int_or(sash, ATTR_HEIGHT, 0)};
        // A Sash that has no size yet is realised but not placed; its views get their geometry
        // from a later place_views.
        if (rect.width > 0 && rect.height > 0)
            place_views(sash, rect);
    }
    *nursery = sash_frame_view(sash);
    return *nursery != nullptr ? 0 : -1;
}

// Paints the Sash into a given context without needing its views. Coordinates are relative to the
// Sash, so area's corner is added: a child at x 40 in an area at x 200 is drawn at 240.
int sash_draw_foreground(db_handle sash, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t background = int_or(sash, ATTR_BACKGROUND, NO_COLOR);
    if (background != NO_COLOR) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, area->x, area->y, area->width, area->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    const sash_children kids = children_of(sash);
    // With fewer than two children shown there is no split, and so no bar to paint.
    if (child_shown(kids.first) && child_shown(kids.second)) {
        ui_rect bar = bar_rect(sash);
        bar.x += area->x;
        bar.y += area->y;
        sash_draw_bar(sash, gfx, bar, sash_bar_state(sash), false);
    }
    for (db_handle child : {kids.first, kids.second}) {
        if (!child_shown(child))
            continue;
        const ui_rect inner = {int_or(child, ATTR_X, 0) + area->x, int_or(child, ATTR_Y, 0) + area->y,
                               int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
        (void)_ui_krn_draw_foreground(child, &inner, gfx);
    }
    return 0;
}

int sash_unrealize(db_handle sash)
{
    if (!is_realized(sash))
        return 0;
    // The children are unrealised first, because their views live inside the frame that is
    // destroyed next.
    for (db_handle child = db_first_subkey(sash); child != DB_HANDLE_ERROR; child = db_next_subkey(sash, child))
        (void)_ui_krn_unrealize(child);
    return drop_platform_level(sash, sash_platform().destroy);
}

} // namespace sash
