// This module implements the Slider's platform level: the track view with
// the thumb view inside it, their rectangles from the style parts and the
// value, the drawing of the bar, the focus rectangle and the thumb through
// the style manager, and the reactions of the views to attribute changes.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/slider_internal.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace slider {
namespace {

// The parts record of _ClassParts: the track view, the thumb view twice.
struct slider_parts {
    // The outer view and the parent of the thumb, so the thumb's rectangle is relative to it.
    ui_view* track;
    ui_view* thumb;
    // Holds the same pointer as thumb and owns nothing: native_destroy destroys the view through
    // thumb alone.
    ui_view* thumb_again;
};

// Null before native_create has stored the record and after native_destroy has cleared it, so
// callers must test the result.
slider_parts* parts_of(db_handle slider)
{
    return static_cast<slider_parts*>(ptr_or_null(slider, ATTR_CLASS_PARTS));
}

ui_size part_size(db_handle slider, int32_t part)
{
    ui_size size = {0, 0};
    // On failure the part counts as empty, whatever the call may have left in size, and the
    // geometry is computed with zero for it.
    if (_ui_style_get_size(int_of(slider, ATTR_STYLE_ID), part, &size) != 0)
        return {0, 0};
    return size;
}

int32_t bar_part(db_handle slider)
{
    return is_vertical(slider) ? PART_VERT_BAR : PART_HORZ_BAR;
}

// (value - Min) × t / (Max - Min), truncated toward zero.
int32_t position(db_handle slider, int32_t t)
{
    // The bounds are widened to 64 bits so that the product with t cannot overflow an int32. In a
    // reversed range both differences are negative and cancel out: from 100 down to 0, value 25
    // with t = 200 gives -75 * 200 / -100 = 150.
    const int64_t minimum = int_of(slider, ATTR_MIN_INTEGER);
    const int64_t maximum = int_of(slider, ATTR_MAX_INTEGER);
    const int32_t value = int_of(slider, ATTR_INTEGER);
    // Equal bounds would divide by zero, and an unset value has no place, so both put the thumb at
    // the minimum end.
    if (maximum == minimum || value == UNSET_VALUE)
        return 0;
    return static_cast<int32_t>((value - minimum) * t / (maximum - minimum));
}

bool slider_sensitive(db_handle slider)
{
    return int_of(slider, ATTR_SENSITIVE) != 0;
}

// The focus must be on this slider and on its own device, cues must not be hidden, and the slider
// must not be in a popup. The device is tested for an error first so that a failed lookup cannot
// match the focus device.
bool shows_focus(db_handle slider)
{
    const db_handle device = _ui_krn_get_device(slider);
    return _ui_get_focus_component() == slider && device != DB_HANDLE_ERROR && _ui_get_focus_device() == device &&
           _ui_hide_focus_cues(slider) == 0 && _ui_krn_in_popup(slider) != 1;
}

// ---- Drawing ----------------------------------------------------------------------------------

// The track's look at origin: the bar part, then the focus rectangle.
void draw_track(db_handle slider, ui_gfx* gfx, const ui_point& origin, const ui_size& size, bool focus)
{
    // The geometry is relative to the slider, so the bar is shifted by origin to fit the context,
    // which may belong to the track, the thumb or another drawing.
    const geometry g = slider_geometry(slider, size);
    ui_rect bar = g.bar;
    bar.x += origin.x;
    bar.y += origin.y;
    (void)_ui_style_draw_background(gfx, int_of(slider, ATTR_STYLE_ID), bar_part(slider),
                                    slider_sensitive(slider) ? STATE_NORMAL : STATE_DISABLED, &bar, nullptr, nullptr);
    if (!focus)
        return;
    // The colours are set just for the focus rectangle; a slider without a background colour uses
    // the window's.
    const int32_t background = int_of(slider, ATTR_BACKGROUND);
    (void)_ui_gfx_set_fg_color(gfx, int_of(slider, ATTR_FOREGROUND));
    (void)_ui_gfx_set_bg_color(gfx, background == NO_COLOR ? WINDOW_BACKGROUND : background);
    const ui_rect whole = {origin.x, origin.y, size.width, size.height};
    (void)_ui_gfx_draw_focus_rect(gfx, &whole);
}

// The first match wins: disabled, pressed, hot, focused, normal. A pressed thumb therefore stays
// pressed while it has the focus.
int32_t thumb_state(db_handle slider, int32_t bits)
{
    if (!slider_sensitive(slider))
        return STATE_DISABLED;
    if ((bits & UI_VIEW_STATE_PRESSED) != 0)
        return STATE_PRESSED;
    const int32_t style = int_of(slider, ATTR_STYLE_ID);
    const int32_t part = thumb_part(slider);
    // If the style defines no hot look for this part, a thumb under the pointer falls through to
    // the focused or normal state.
    if ((bits & UI_VIEW_STATE_INSIDE) != 0 && _ui_style_part_defined(style, part, STATE_HOT) != 0)
        return STATE_HOT;
    if (_ui_get_focus_component() == slider)
        return _ui_focused_draw_state(slider, part, STATE_FOCUSED);
    return STATE_NORMAL;
}

// One look of the thumb at rect of a context whose slider origin is origin:
// the track under a transparent part, the part over it.
void draw_thumb_look(db_handle slider, ui_gfx* gfx, const ui_point& origin, const ui_rect& rect, int32_t state,
                     bool live)
{
    const int32_t style = int_of(slider, ATTR_STYLE_ID);
    const int32_t part = thumb_part(slider);
    // Only a live drawing with a see-through part needs the layers beneath it.
    // slider_draw_foreground passes false because it has already drawn the track.
    if (live && _ui_style_part_is_opaque(style, part, state) == 0) {
        // Turns the rectangle back into slider coordinates. For a thumb at 40, 2 the origin is
        // -40, -2 and the rectangle starts at 0, 0, which gives an area at 40, 2.
        const ui_rect area = {rect.x - origin.x, rect.y - origin.y, rect.width, rect.height};
        (void)_ui_krn_parent_draw_background(slider, &area, nullptr, &origin, gfx);
        draw_track(slider, gfx, origin, {int_of(slider, ATTR_WIDTH), int_of(slider, ATTR_HEIGHT)},
                   shows_focus(slider));
    }
    (void)_ui_style_draw_background(gfx, style, part, state, &rect, nullptr, nullptr);
}

// ---- The native row ---------------------------------------------------------------------------

void invalidate_both(db_handle slider)
{
    if (slider_parts* parts = parts_of(slider)) {
        _ui_view_invalidate(parts->track, nullptr);
        _ui_view_invalidate(parts->thumb, nullptr);
    }
}

// Applies an attribute already stored to the views and does nothing while there are none.
// Visibility, cursor and mouse input are applied to the track view.
int native_attribute_changed(db_handle slider, int32_t attribute)
{
    slider_parts* parts = parts_of(slider);
    if (parts == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(slider, parts->track);
        return 0;
    case ATTR_SENSITIVE:
        // The cursor display depends on sensitivity as well, so it is refreshed here along with
        // the redrawing in the new state.
        comp::show_cursor(parts->track, text_or_null(slider, ATTR_CURSOR), slider_sensitive(slider));
        invalidate_both(slider);
        return 0;
    case ATTR_STYLE_AWARE:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_STYLE:
        invalidate_both(slider);
        return 0;
    case ATTR_INTEGER:
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
    case ATTR_INTERVALS:
        // place_thumb reads the value and bounds from the attributes, so they must be stored
        // before this call.
        place_thumb(slider);
        return 0;
    case ATTR_CURSOR:
        comp::show_cursor(parts->track, text_or_null(slider, ATTR_CURSOR), slider_sensitive(slider));
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(slider, parts->track);
        return 0;
    default:
        return 0;
    }
}

// Builds the track under the parent's nursery and the thumb inside the track, then stores the
// record that the other functions look up. Mouse input and cursor are applied last, because
// native_attribute_changed ignores a slider without that record.
int native_create(db_handle parent, db_handle slider)
{
    ui_view* nursery = comp::parent_nursery(parent, slider);
    if (nursery == nullptr)
        return -1;
    auto* parts = static_cast<slider_parts*>(getmem(sizeof(slider_parts)));
    ui_view* track = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &track_handlers());
    ui_view* thumb = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &thumb_handlers());
    // The three allocations are checked together, so the failure of one releases the others and
    // leaves no record on the slider.
    if (parts == nullptr || track == nullptr || thumb == nullptr) {
        _ui_view_destroy(&thumb);
        _ui_view_destroy(&track);
        freemem(parts);
        return -1;
    }
    // The drawing functions receive just a view and find their slider through this field.
    track->component = slider;
    thumb->component = slider;
    // Shown once it has its geometry.
    _ui_view_set_hidden(track, 1);
    // The thumb is never hidden on its own; it appears together with its parent, the track.
    _ui_view_set_hidden(thumb, 0);
    _ui_view_add_child(nursery, track, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(track, thumb, UI_VIEW_INSERT_AFTER, nullptr);
    *parts = {track, thumb, thumb};
    (void)_ui_attr_modify_ptr(slider, ATTR_CLASS_PARTS, parts);
    (void)native_attribute_changed(slider, ATTR_MOUSE_INPUT);
    (void)native_attribute_changed(slider, ATTR_CURSOR);
    return 0;
}

// A second call finds no record and returns 0, because the attribute is cleared once the record is
// freed.
int native_destroy(db_handle slider)
{
    slider_parts* parts = parts_of(slider);
    if (parts == nullptr)
        return 0;
    // A transition still running would go on drawing to a view that no longer exists, so it ends
    // first. The thumb is then destroyed before the track that contains it.
    _ui_gfx_transition_cancel(parts->thumb, 0);
    _ui_view_destroy(&parts->thumb);
    _ui_view_destroy(&parts->track);
    freemem(parts);
    (void)_ui_attr_modify_ptr(slider, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// Places the track in its parent and the thumb inside the track. It needs the record from
// native_create and returns -1 without it.
int native_set_geometry(db_handle slider, const ui_rect* whole)
{
    slider_parts* parts = parts_of(slider);
    if (parts == nullptr)
        return -1;
    _ui_view_set_geometry(parts->track, whole, 1, 1);
    // A running transition belongs to the thumb's old size and place.
    _ui_gfx_transition_cancel(parts->thumb, 0);
    const geometry g = slider_geometry(slider, {whole->width, whole->height});
    _ui_view_set_geometry(parts->thumb, &g.thumb, 1, 1);
    // native_create leaves the track hidden, and this shows it once both views have their
    // rectangles. An invisible slider stays hidden, and a track already shown skips the step.
    if (int_of(slider, ATTR_VISIBLE) != 0 && parts->track->hidden != 0) {
        _ui_view_set_hidden(parts->track, 0);
        (void)_ui_krn_redraw_overlapping(slider, nullptr);
    }
    return 0;
}

// A display kind without views: every slot left empty does nothing.
constexpr slider_platform_row s_idle_row = {};
// Indexed by the system-dependent row number, so the order counts: the first four entries are idle
// and the fifth has the view functions.
constexpr slider_platform_row s_slider_rows[] = {
    s_idle_row, s_idle_row, s_idle_row, s_idle_row,
    {native_create, native_attribute_changed, native_destroy, native_set_geometry},
};

} // namespace


// Alignments 0 and 1 matter to a vertical slider, 3 and 4 to a horizontal one. Other values, such
// as the default 2, give the plain thumb.
int32_t thumb_part(db_handle slider)
{
    const int32_t alignment = int_of(slider, ATTR_ALIGNMENT);
    if (is_vertical(slider))
        return alignment == 0 ? PART_VERT_LEFT_THUMB : alignment == 1 ? PART_VERT_RIGHT_THUMB : PART_VERT_THUMB;
    return alignment == 3 ? PART_HORZ_TOP_THUMB : alignment == 4 ? PART_HORZ_BOTTOM_THUMB : PART_HORZ_THUMB;
}

// Computes bar, travel and thumb relative to the slider, inside a margin of 2. For a size of 204
// by 28, a bar 4 high and a thumb 10 wide, the bar is at 2, 12 and 200 wide, the travel starts at
// x = 7 and is 190 wide, and at half the range the thumb is at x = 2 + 95 = 97.
geometry slider_geometry(db_handle slider, const ui_size& size)
{
    const ui_rect inner = {2, 2, size.width - 4, size.height - 4};
    const ui_size bar_size = part_size(slider, bar_part(slider));
    const ui_size thumb_size = part_size(slider, thumb_part(slider));
    geometry g{};
    if (is_vertical(slider)) {
        g.bar = {inner.x + (inner.width - bar_size.width) / 2, inner.y, bar_size.width, inner.height};
        // The travel is the path of the thumb's centre, shorter than the bar by one thumb and
        // inset by half of one. A point on it therefore maps in value_at_point to the value whose
        // thumb is centred there.
        g.travel = {g.bar.x, g.bar.y + thumb_size.height / 2, g.bar.width, g.bar.height - thumb_size.height};
        const int32_t travel = inner.height - thumb_size.height;
        // The position is subtracted because y grows downward: the minimum lies at the bottom and
        // larger positions move the thumb up.
        g.thumb = {2, 2 + inner.height - thumb_size.height - position(slider, travel), inner.width,
                   thumb_size.height};
    } else {
        g.bar = {inner.x, inner.y + (inner.height - bar_size.height) / 2, inner.width, bar_size.height};
        g.travel = {g.bar.x + thumb_size.width / 2, g.bar.y, g.bar.width - thumb_size.width, g.bar.height};
        g.thumb = {2 + position(slider, inner.width - thumb_size.width), 2, thumb_size.width, inner.height};
    }
    return g;
}

const slider_platform_row& slider_platform()
{
    return comp::row_for(s_slider_rows, _ui_get_sysdep_row());
}

ui_view* track_view(db_handle slider)
{
    const slider_parts* parts = parts_of(slider);
    return parts != nullptr ? parts->track : nullptr;
}

ui_view* thumb_view(db_handle slider)
{
    const slider_parts* parts = parts_of(slider);
    return parts != nullptr ? parts->thumb : nullptr;
}

// Moves the thumb view alone, using the slider's stored width and height, and leaves the track as
// it is.
void place_thumb(db_handle slider)
{
    ui_view* thumb = thumb_view(slider);
    if (thumb == nullptr)
        return;
    const geometry g = slider_geometry(slider, {int_of(slider, ATTR_WIDTH), int_of(slider, ATTR_HEIGHT)});
    _ui_view_set_geometry(thumb, &g.thumb, 1, 1);
}

int draw_track_view(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    auto* gfx = static_cast<ui_gfx*>(argument);
    ui_gfx buffer;
    // The layers are put together offscreen and copied in one step, which avoids flicker. If no
    // buffer can be opened, they are drawn straight into the view's context.
    const bool buffered = _ui_gfx_open_offscreen(gfx, view->width, view->height, &buffer) == 0;
    ui_gfx* into = buffered ? &buffer : gfx;
    const ui_rect whole = {0, 0, view->width, view->height};
    const ui_point origin = {0, 0};
    (void)_ui_krn_parent_draw_background(slider, &whole, nullptr, &origin, into);
    draw_track(slider, into, origin, {view->width, view->height}, shows_focus(slider));
    if (buffered) {
        constexpr int32_t copy = 0xCC0020;
        (void)_ui_gfx_copy_area(gfx, 0, 0, view->width, view->height, &buffer, 0, 0, copy);
        (void)_ui_gfx_close_memory(&buffer);
    }
    return 0;
}

// Draws the thumb's current state and compares it with the state of the last drawing to decide
// whether to run a transition between the two.
int draw_thumb_view(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    auto* gfx = static_cast<ui_gfx*>(argument);
    // A result of 1 means that a running transition has drawn this frame itself.
    if (_ui_gfx_transition_draw(gfx) == 1)
        return 0;
    const int32_t state = thumb_state(slider, view->state);
    int32_t* states = nullptr;
    const int count = holds(slider, ATTR_STYLE_STATES) ? _ui_attr_retrieve(slider, ATTR_STYLE_STATES, &states) : 0;
    // An empty or missing record counts as -1, the same mark that slider_resize stores for a thumb
    // never drawn.
    const int32_t old = count >= 1 && states != nullptr ? states[0] : -1;
    const ui_rect rect = {0, 0, view->width, view->height};
    // The slider's origin seen from the thumb view, which lets the track beneath a transparent
    // thumb line up with the track view.
    const ui_point origin = {-view->x, -view->y};
    const int32_t style = int_of(slider, ATTR_STYLE_ID);
    const int32_t part = thumb_part(slider);
    // Only a change from a known earlier state takes time; a first drawing or a repaint in the
    // same state gets a duration of 0.
    const int32_t duration =
        old != -1 && old != state ? _ui_style_get_transition_duration(style, part, old, part, state) : 0;
    // The first callback can draw the old or the new look. The second records the new state, which
    // the next drawing reads as its old one.
    comp::draw_look_change(
        slider, gfx, rect, duration,
        [&](ui_gfx* into, bool now) { draw_thumb_look(slider, into, origin, rect, now ? state : old, true); },
        [&] { (void)_ui_attr_modify(slider, ATTR_STYLE_STATES, &state, 1); });
    return 0;
}

// Draws the slider into a given context without using its views, laid out for the size of the
// area. The view state is passed as 0, so the thumb never appears pressed or hot, and the focus
// rectangle is left out.
int slider_draw_foreground(db_handle slider, ui_gfx* gfx, const ui_rect* area)
{
    const ui_size size = {area->width, area->height};
    const ui_point origin = {area->x, area->y};
    draw_track(slider, gfx, origin, size, false);
    geometry g = slider_geometry(slider, size);
    g.thumb.x += area->x;
    g.thumb.y += area->y;
    draw_thumb_look(slider, gfx, origin, g.thumb, thumb_state(slider, 0), false);
    return 0;
}

} // namespace slider
