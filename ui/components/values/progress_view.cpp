// This module implements the ProgressBar's platform level: its one view,
// the drawing of the background, the filled bar, the pulse or marquee and
// the label through the style manager, and the animation's timer.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/progress_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"

namespace progress {
namespace {

int32_t along(db_handle bar, const ui_size& size)
{
    return is_vertical(bar) ? size.height : size.width;
}

// The size the style gives a part along the bar's direction, or 0 when it gives none. Callers take
// 0 as the sign to use a fallback.
int32_t part_length(db_handle bar, int32_t part)
{
    ui_size size = {0, 0};
    if (_ui_style_get_size(int_of(bar, ATTR_STYLE_ID), part, &size) != 0)
        return 0;
    return along(bar, size);
}

// Added to a horizontal part id to get its vertical counterpart, so the rest of the drawing names
// only the horizontal parts.
int32_t vertical_shift(db_handle bar)
{
    return is_vertical(bar) ? int32_t{VERTICAL} : 0;
}

// Takes the margins as left, top, right, bottom: 100 by 20 with margins 2, 3, 2, 3 leaves 96 by 14
// at 2, 3. Without margins from the style the whole rectangle is used, and a size never falls
// below 0.
ui_rect content_of(db_handle bar, int32_t part, const ui_rect& rect)
{
    int32_t margins[4] = {0, 0, 0, 0};
    if (_ui_style_query_content_margins(int_of(bar, ATTR_STYLE_ID), part, margins) != 0)
        return rect;
    return {rect.x + margins[0], rect.y + margins[1], std::max(0, rect.width - margins[0] - margins[2]),
            std::max(0, rect.height - margins[1] - margins[3])};
}

// The moving piece and how many: the marquee, five chunks, or five
// character widths; the pulse without infinite range (0 without one).
struct piece {
    int32_t part;
    // Measured along the bar, in the same pixels as the frame counter.
    int32_t length;
    int32_t count;
};

// Used both to plan the run and to draw it. The two must agree, because _ProgressFrames was worked
// out from this length and count.
piece moving_piece(db_handle bar)
{
    const int32_t shift = vertical_shift(bar);
    if (int_of(bar, ATTR_INFINITE_RANGE) == 0)
        return {PART_PULSE + shift, part_length(bar, PART_PULSE + shift), 1};
    // Tried in order of preference: the style's own marquee first, then chunks, then a width taken
    // from the font. A chunk of a single pixel is passed over, as is a font width of 0, which
    // gives way to 128.
    if (const int32_t marquee = part_length(bar, PART_MARQUEE + shift); marquee > 0)
        return {PART_MARQUEE + shift, marquee, 1};
    if (const int32_t chunk = part_length(bar, PART_CHUNK + shift); chunk > 1)
        return {PART_CHUNK + shift, chunk, 5};
    const int32_t width = 5 * _ui_font_get_char_width(int_of(bar, ATTR_FONT));
    return {PART_MARQUEE + shift, width > 0 ? width : 128, 1};
}

void draw_pieces(db_handle bar, ui_gfx* gfx, const ui_rect& content, const ui_rect& clip)
{
    const int32_t frames = int_of(bar, ATTR_PROGRESS_FRAMES);
    if (frames <= 0)
        return;
    const piece p = moving_piece(bar);
    // tick only adds to the frame, so it is wrapped here and stored back, which keeps the counter
    // small.
    const int32_t offset = int_of(bar, ATTR_PROGRESS_FRAME) % frames;
    (void)_ui_attr_modify_int(bar, ATTR_PROGRESS_FRAME, offset);
    const int32_t c = p.length;
    const int32_t style = int_of(bar, ATTR_STYLE_ID);
    const bool single = p.count == 1;
    if (is_vertical(bar)) {
        // The vertical piece travels upward. A single one starts with just its top pixel inside
        // the bottom edge; chunks start with the first one fully inside.
        int32_t top = content.y + content.height + (single ? c - 1 : 0) - offset - c;
        for (int32_t i = 0; i < p.count; ++i, top -= c) {
            // A chunk that has left at the top comes in again at the bottom. A single piece never
            // gets here, as its run ends while one pixel still shows.
            if (top + c <= content.y)
                top += content.height;
            const ui_rect r = {content.x, top, content.width, c};
            (void)_ui_style_draw_background(gfx, style, p.part, STATE_NORMAL, &r, &clip, nullptr);
        }
        return;
    }
    // A single piece begins c - 1 pixels before the content, so at offset 0 only its last pixel
    // shows.
    int32_t left = content.x + offset - (single ? c - 1 : 0);
    for (int32_t i = 0; i < p.count; ++i, left += c) {
        // With chunks of 8 in 100 pixels and an offset of 88, the five start at 88, 96, 4, 12 and
        // 20. The one at 96 reaches past the end and is cut by the clip.
        if (left >= content.x + content.width)
            left -= content.width;
        const ui_rect r = {left, content.y, c, content.height};
        (void)_ui_style_draw_background(gfx, style, p.part, STATE_NORMAL, &r, &clip, nullptr);
    }
}

// Centres the label over the whole content, not over the filled part. It is drawn by XOR because
// it may lie across the edge between the two. The copy mode is set again afterwards, so that later
// drawing in the same context is not combined with what lies below.
void draw_label(db_handle bar, ui_gfx* gfx, int32_t bar_part, const ui_rect& content)
{
    char16_t text[24];
    if (!label_text(bar, text))
        return;
    const ui_font font = int_of(bar, ATTR_FONT);
    ui_size size = {0, 0};
    if (_ui_text_measure(text, -1, 0, font, &size) != 0)
        return;
    const int32_t style = int_of(bar, ATTR_STYLE_ID);
    const ui_point at = {content.x + (content.width - size.width) / 2, content.y + (content.height - size.height) / 2};
    (void)_ui_gfx_set_native_fg_color(gfx, _ui_style_get_text_color(style, bar_part, STATE_NORMAL));
    (void)_ui_gfx_set_native_bg_color(gfx, _ui_style_get_background_color(style, bar_part, STATE_NORMAL));
    (void)_ui_gfx_set_drawing_mode(gfx, UI_GFX_ROP_XOR);
    (void)_ui_text_draw(text, 0, font, &at, &size, 0, gfx);
    (void)_ui_gfx_set_drawing_mode(gfx, UI_GFX_ROP_COPY);
}

// Moves the animation on by one step and asks for a redraw; the wrap at the end of the run is left
// to draw_pieces. The timer passes back the handle given to it in progressbar_start_animation.
int tick(intptr_t component, intptr_t)
{
    const auto bar = static_cast<db_handle>(component);
    (void)_ui_attr_modify_int(bar, ATTR_PROGRESS_FRAME,
                              int_of(bar, ATTR_PROGRESS_FRAME) + int_of(bar, ATTR_PROGRESS_FRAME_SIZE));
    redraw(bar);
    return 1;
}

// ---- The native row ---------------------------------------------------------------------------

int draw_view(ui_view* view, void* argument)
{
    // The view draws from its own origin. As this is the picture on screen, progressbar_draw also
    // records its extent and fill for value_change_shows.
    const ui_rect rect = {0, 0, view->width, view->height};
    return progressbar_draw(view->component, rect, static_cast<ui_gfx*>(argument), true);
}

int help_crossing(ui_view* view, void* argument)
{
    const auto* event = static_cast<ui_view_event*>(argument);
    const int32_t help = event->type == UI_EVENT_ENTER ? HELP_ENTER
                         : event->type == UI_EVENT_LEAVE ? HELP_LEAVE
                                                         : HELP_MOTION;
    (void)_ui_help_notify(view->component, help);
    return 0;
}

const ui_view_handler_table& view_table()
{
    // Built once, on first use, and shared by all bars. It is static because every view is given
    // its address.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, draw_view},
        {UI_EVENT_ENTER, help_crossing},
        {UI_EVENT_MOTION, help_crossing},
        {UI_EVENT_LEAVE, help_crossing},
    });
    return table;
}

// Cursor and MouseInput may have been set while there was no view to take them, so they are
// applied now. Showing the view is left to native_set_geometry.
int native_create(db_handle parent, db_handle bar)
{
    if (comp::create_single_view(parent, bar, &view_table()) != 0)
        return -1;
    ui_view* view = comp::single_view(bar);
    comp::show_cursor(view, text_or_null(bar, ATTR_CURSOR));
    comp::apply_mouse_input(bar, view);
    return 0;
}

int native_attribute_changed(db_handle bar, int32_t attribute)
{
    ui_view* view = comp::single_view(bar);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(bar, view);
        return 0;
    case ATTR_STYLE_AWARE:
    // A new bound moves the fill and the percentage even when Integer stays the same, so it is
    // redrawn without comparing. Integer itself is absent here because progress_post_modify
    // decides about it.
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_STYLE:
        _ui_view_invalidate(view, nullptr);
        return 0;
    case ATTR_CURSOR:
        comp::show_cursor(view, text_or_null(bar, ATTR_CURSOR));
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(bar, view);
        return 0;
    default:
        return 0;
    }
}

int native_destroy(db_handle bar)
{
    return comp::destroy_single_view(bar);
}

int native_set_geometry(db_handle bar, const ui_rect* rect)
{
    ui_view* view = comp::single_view(bar);
    if (view == nullptr)
        return -1;
    _ui_view_set_geometry(view, rect, 1, 1);
    // Shown only after the geometry is set, so the view first appears in its right place.
    // Components overlapping it are then redrawn. With Visible off it stays hidden.
    if (int_of(bar, ATTR_VISIBLE) != 0 && view->hidden != 0) {
        _ui_view_set_hidden(view, 0);
        (void)_ui_krn_redraw_overlapping(bar, nullptr);
    }
    return 0;
}

// A display kind without views: every slot left empty does nothing.
constexpr progress_platform_row s_idle_row = {};
// Indexed by the display kind from _ui_get_sysdep_row, so the order and the number of rows matter.
// Only the last row has views.
constexpr progress_platform_row s_progress_rows[] = {
    s_idle_row, s_idle_row, s_idle_row, s_idle_row,
    {native_create, native_attribute_changed, native_destroy, native_set_geometry},
};

} // namespace

const progress_platform_row& progress_platform()
{
    return comp::row_for(s_progress_rows, _ui_get_sysdep_row());
}

// progressbar_draw and value_change_shows both round with this length. If they used different
// ones, a redraw could be missed or made for nothing.
int32_t chunk_length(db_handle bar)
{
    const int32_t chunk = part_length(bar, PART_CHUNK + vertical_shift(bar));
    return chunk > 0 ? chunk : _ui_font_get_char_width(int_of(bar, ATTR_FONT));
}

// Paints from back to front: the parent where the background lets it through, the background, the
// filled bar, the pulse inside it and the label on top. An indeterminate bar gets moving pieces
// instead of fill and label.
int progressbar_draw(db_handle bar, const ui_rect& rect, ui_gfx* gfx, bool on_screen)
{
    const int32_t style = int_of(bar, ATTR_STYLE_ID);
    const int32_t shift = vertical_shift(bar);
    const bool infinite = int_of(bar, ATTR_INFINITE_RANGE) != 0;
    const int32_t look = int_of(bar, ATTR_PROGRESS_STYLE);
    const bool chunked = (look & 0xF) == STYLE_CHUNKED;
    const int32_t background = (infinite || chunked ? PART_CHUNK : PART_BACKGROUND) + shift;
    // The second four bits of ProgressStyle pick the look: 0x21 has label bits 1 and variant 2,
    // which gives background + 3. A variant outside 1 to 3 falls back to the plain bar at
    // background + 1.
    const int32_t variant = (look >> 4) & 0xF;
    const int32_t bar_part = background + 1 + (variant >= 1 && variant <= 3 ? variant : 0);
    if (on_screen && _ui_style_part_is_opaque(style, background, STATE_NORMAL) == 0) {
        const ui_point origin = {rect.x, rect.y};
        const ui_rect area = {0, 0, rect.width, rect.height};
        (void)_ui_krn_parent_draw_background(bar, &area, nullptr, &origin, gfx);
    }
    (void)_ui_style_draw_background(gfx, style, background, STATE_NORMAL, &rect, nullptr, nullptr);
    const ui_rect content = content_of(bar, background, rect);
    // These stay at -1 for an indeterminate bar. Once recorded, they make value_change_shows
    // report a change for every new value until a determinate picture is drawn.
    int32_t extent = -1;
    int32_t d = -1;
    if (infinite) {
        draw_pieces(bar, gfx, content, content);
    } else {
        extent = is_vertical(bar) ? content.height : content.width;
        d = filled_length(bar, extent, chunk_length(bar));
        // A vertical bar grows from the bottom: with content from y 2, a height of 100 and a fill
        // of 30, the filled part starts at y 72.
        const ui_rect filled = is_vertical(bar)
                                   ? ui_rect{content.x, content.y + content.height - d, content.width, d}
                                   : ui_rect{content.x, content.y, d, content.height};
        if (d > 0) {
            (void)_ui_style_draw_background(gfx, style, bar_part, STATE_NORMAL, &filled, nullptr, nullptr);
            // Clipped to the filled part, so the pulse runs the whole length but shows only where
            // the bar is filled.
            draw_pieces(bar, gfx, content, filled);
        }
        draw_label(bar, gfx, bar_part, content);
    }
    // Drawing into another context may use another size, so it must not replace what is known of
    // the picture on screen.
    if (on_screen) {
        (void)_ui_attr_modify_int(bar, ATTR_PROGRESS_SIZE, extent);
        (void)_ui_attr_modify_int(bar, ATTR_PROGRESS_POSITION, d);
    }
    return 0;
}

void kill_animation(db_handle bar)
{
    value::kill_timer(bar, ATTR_PROGRESS_TIMER);
}

// Plans the run for the given size and starts its timer. It is called again on each resize and
// each InfiniteRange change, so the old timer is killed first; otherwise its handle would be
// overwritten and two timers would advance one bar.
void progressbar_start_animation(db_handle bar, const ui_rect& rect)
{
    kill_animation(bar);
    const piece p = moving_piece(bar);
    const ui_rect content = content_of(bar, PART_BACKGROUND + vertical_shift(bar), rect);
    const animation_plan plan =
        p.length > 0 ? plan_animation(p.length, p.count, is_vertical(bar) ? content.height : content.width)
                     : animation_plan{0, 0, 0};
    // With no piece or no room there is no timer, and frames of 0 make draw_pieces draw nothing.
    if (plan.frames <= 0) {
        for (int32_t attribute : {ATTR_PROGRESS_FRAMES, ATTR_PROGRESS_FRAME, ATTR_PROGRESS_FRAME_SIZE})
            (void)_ui_attr_modify_int(bar, attribute, 0);
        return;
    }
    (void)_ui_attr_modify_int(bar, ATTR_PROGRESS_FRAME, int_of(bar, ATTR_PROGRESS_FRAME) % plan.frames);
    ui_timer* timer = _ui_timer_start(plan.period, tick, static_cast<intptr_t>(bar), 0);
    (void)_ui_attr_modify_ptr(bar, ATTR_PROGRESS_TIMER, timer);
    (void)_ui_attr_modify_int(bar, ATTR_PROGRESS_FRAMES, plan.frames);
    (void)_ui_attr_modify_int(bar, ATTR_PROGRESS_FRAME_SIZE, plan.step);
}

void redraw(db_handle bar)
{
    if (ui_view* view = comp::single_view(bar))
        _ui_view_invalidate(view, nullptr);
}

int progressbar_draw_foreground(db_handle bar, ui_gfx* gfx, const ui_rect* area)
{
    // Draws into the caller's area with on_screen false, so the parent's background is not painted
    // and the recorded picture stays as it was.
    return progressbar_draw(bar, *area, gfx, false);
}

} // namespace progress
