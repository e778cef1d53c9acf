// This module implements the HTMLWindow's platform level and drawing: the
// outer view that draws frame and background and the inner view inside it
// that shows the document, the row of seven platform slots by display
// kind, the frame's style part and state, the square between two bars,
// and the document drawn off screen at the scroll position and copied in
// one step.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/frames/internal/framed_views.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/richtext/rt_html.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace htmlwin {

namespace {

constexpr int32_t STATE_FOCUSED = 3;

int32_t style_of(db_handle window)
{
    return int_or(window, ATTR_STYLE_ID, 0);
}

bool has_focus(db_handle window)
{
    return _ui_get_focus_component() == window;
}

// The tests run in order of weight: an insensitive window is drawn disabled even when it is
// highlighted or focused, and a hot one is never drawn as merely focused.
int32_t frame_state(db_handle window, int32_t part)
{
    if (!sensitive(window))
        return STATE_DISABLED;
    // A highlight alone is enough when focus does not follow the pointer. When it does, a
    // highlighted window without the focus falls through to the normal state.
    if (flag(window, ATTR_HIGHLIGHT) && (has_focus(window) || _ui_krn_focus_follows_pointer(window) == 0))
        return STATE_HOT;
    if (has_focus(window))
        return _ui_focused_draw_state(window, part, STATE_FOCUSED);
    return STATE_NORMAL;
}

// Draws nothing for an empty rectangle or for either value that means no colour, NO_COLOR and -1,
// so draw_content can pass the Background attribute on unchecked.
void fill(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0 || color == NO_COLOR || color == -1)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// The common part of a and the clip; a null clip leaves a whole. With a = {10, 10, 20, 20} and a
// clip of {0, 0, 15, 40}, the edges are 10, 10, 15 and 30, which gives {10, 10, 5, 20}.
ui_rect intersection(const ui_rect& a, const ui_rect* clip)
{
    if (clip == nullptr)
        return a;
    const int32_t left = std::max(a.x, clip->x);
    const int32_t top = std::max(a.y, clip->y);
    const int32_t right = std::min(a.x + a.width, clip->x + clip->width);
    const int32_t bottom = std::min(a.y + a.height, clip->y + clip->height);
    // Rectangles that do not meet would give a negative size, such as left 20 and right 15; it
    // becomes 0, which fill skips.
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// The page the document is drawn on before one copy to the screen, kept
// from paint to paint at the size and depth it was made for.
struct kept_page {
    // Owned by this record: drop_page deletes the bitmap before it frees the record.
    ui_gfx_bitmap bitmap;
    int32_t width;
    int32_t height;
    // The depth of the context the page was asked for, not that of the bitmap, which open_page
    // limits to 24. Storing the limited value would make a 32-bit target differ on each paint and
    // rebuild the page every time.
    uint32_t depth;
};

// The record hangs on the window as a plain pointer attribute; null means that no page is kept at
// present.
kept_page* page_of(db_handle window)
{
    return static_cast<kept_page*>(ptr_or_null(window, ATTR_HTML_PAGE));
}

// The size of the page for the content rectangle: inside the shadow.
ui_size page_size(db_handle window, const ui_rect& content)
{
    const int32_t shadow = int_or(window, ATTR_LIST_INNER_SHADOW, 0);
    // The shadow takes room on both sides: content of 200 by 100 with a shadow of 2 leaves 196 by
    // 96. Small content can give zero or a negative size, which draw_content rejects before it
    // opens a page.
    return {content.width - 2 * shadow, content.height - 2 * shadow};
}

// A context on the window's kept page of the size, compatible with gfx and
// clipped to its bounds; the page is made, or made again when the size or
// depth asked differs. Close it with _ui_gfx_close_memory, which leaves
// the page. The page is filled before anything is drawn, so it needs no
// alpha of its own: without it text is drawn straight on, and the copy
// makes the pixels opaque in a target that keeps alpha.
int open_page(db_handle window, ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out)
{
    if (_ui_gfx_is_drawable(gfx) == 0)
        return -1;
    kept_page* page = page_of(window);
    if (page != nullptr && (page->width != width || page->height != height || page->depth != gfx->depth)) {
        // Besides freeing the old page this clears the attribute, so a failure further down leaves
        // no pointer to freed memory on the window.
        drop_page(window);
        page = nullptr;
    }
    if (page == nullptr) {
        page = static_cast<kept_page*>(getmem(sizeof(kept_page)));
        if (page == nullptr)
            return -1;
        // A copy, so that lowering the depth does not touch the caller's context.
        ui_gfx like = *gfx;
        // A 32-bit context gets a 24-bit page, while a 16-bit one keeps its 16 bits.
        like.depth = std::min(like.depth, uint32_t{24});
        *page = {_ui_gfx_bitmap_create(&like, width, height), width, height, gfx->depth};
        // The window owns the page only once the attribute is stored. Until then a failure must
        // release the bitmap and the record here, as drop_page could not find them.
        if (page->bitmap == nullptr || _ui_attr_modify_ptr(window, ATTR_HTML_PAGE, page) != 0) {
            (void)_ui_gfx_bitmap_delete(&page->bitmap);
            freemem(page);
            return -1;
        }
    }
    // A failure here leaves the page on the window, so the next paint can try it again.
    if (_ui_gfx_open_memory(gfx, page->bitmap, out) != 0)
        return -1;
    // The context gets the page's own coordinates, starting at 0, 0, wherever the content lies in
    // gfx; draw_content adds the position when it copies.
    out->x = 0;
    out->y = 0;
    out->width = width;
    out->height = height;
    const ui_rect bounds{0, 0, width, height};
    out->clip = _ui_gfx_region_create_rect(&bounds);
    return 0;
}

// ---- View handlers ------------------------------------------------------------------------------

int outer_draw(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    ui_gfx buffered;
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return -1;
    ui_rect bounds = {0, 0, 0, 0};
    (void)_ui_gfx_get_bounds(&buffered, &bounds);
    // No clip, and with the parent's background, because the whole outer view is painted anew and
    // a frame part that is not opaque would otherwise show what was in the buffer.
    draw_frame(window, &buffered, bounds, nullptr, true);
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(window, nullptr);
    return 0;
}

// Needs no double buffering as outer_draw does, since draw_content composes the document on a page
// of its own. The view's bounds serve as the content rectangle, shadow included.
int inner_draw(ui_view* view, void* argument)
{
    ui_rect bounds = {0, 0, 0, 0};
    auto* gfx = static_cast<ui_gfx*>(argument);
    (void)_ui_gfx_get_bounds(gfx, &bounds);
    draw_content(view->component, gfx, bounds);
    return 0;
}

// ---- Input of the inner view -------------------------------------------------------------------

const ui_view_event* event_of(void* argument)
{
    return static_cast<const ui_view_event*>(argument);
}

ui_point content_point(ui_view* view, const ui_view_event* event)
{
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

int32_t modifiers_of(const ui_view_event* event)
{
    return event->key & MODIFIER_MASK;
}

// Asked after a step that can run callbacks, such as process_event or taking the focus: the window
// may be destroyed there, and its attributes must not be read afterwards.
bool live(db_handle window)
{
    return db_is_key_handle(window) == 1;
}

int inner_crossing(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (sensitive(window))
        (void)process_event(window, event_of(argument)->type == UI_EVENT_ENTER ? int32_t{EVENT_ENTER} : int32_t{EVENT_LEAVE},
                            event_of(argument)->time, 0, nullptr);
    return 0;
}

// Serves plain motion and dragging with the left button alike; the table registers it for both.
int inner_motion(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    const ui_point point = content_point(view, event_of(argument));
    (void)process_event(window, EVENT_MOTION, event_of(argument)->time, modifiers_of(event_of(argument)), &point);
    if (!live(window))
        return 0;
    // Over a box the box's cursor, else the window's own.
    const char* cursor = text_or_null(window, ATTR_HTML_CURSOR);
    // The cursor is read after the motion event was processed, so a change made there shows at
    // once. An empty name counts as no box cursor.
    show_cursor(view, cursor != nullptr && cursor[0] != 0 ? cursor : text_or_null(window, ATTR_CURSOR), true);
    return 0;
}

// The order matters: focus first, then the check that the window survived it, then the grab, and
// the press event last.
int inner_left_press(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    if (_ui_view_get_focus() != view)
        (void)_ui_focus_take(window);
    if (!live(window))
        return 0;
    // Taken before the event is processed, because inner_left_release accepts a release only while
    // this view holds the grab.
    _ui_view_grab(view, 1);
    const ui_point point = content_point(view, event_of(argument));
    (void)process_event(window, EVENT_PRESS, event_of(argument)->time, modifiers_of(event_of(argument)), &point);
    return 0;
}

int inner_left_release(ui_view* view, void* argument)
{
    // Without the grab there is no press to finish: it was refused while the window was
    // insensitive, or a loss of focus has already ended it. Sensitivity is not asked again, so a
    // window made insensitive during a press still gets its release.
    if (_ui_view_get_grab() != view)
        return 0;
    // Given up before the event, whose callbacks may destroy the window.
    _ui_view_grab(view, 0);
    const ui_point point = content_point(view, event_of(argument));
    (void)process_event(view->component, EVENT_RELEASE, event_of(argument)->time, modifiers_of(event_of(argument)),
                        &point);
    return 0;
}

// The middle and right buttons only bring the focus here; no press event is processed for them.
int inner_other_press(ui_view* view, void*)
{
    if (sensitive(view->component) && _ui_view_get_focus() != view)
        (void)_ui_focus_take(view->component);
    return 0;
}

int inner_cancel(ui_view* view, void* argument)
{
    (void)process_event(view->component, EVENT_STOP_SELECTING, event_of(argument)->time, 0, nullptr);
    return 0;
}

int inner_focus(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    const ui_view_event* event = event_of(argument);
    if (event->type == UI_EVENT_FOCUS_IN) {
        (void)process_event(window, EVENT_FOCUS_IN, event->time, 0, nullptr);
        return 0;
    }
    // The focus left while the left button was held. The grab goes and selecting stops before the
    // focus-out event, and the release that follows is then ignored by inner_left_release.
    if (_ui_view_get_grab() == view) {
        _ui_view_grab(view, 0);
        (void)process_event(window, EVENT_STOP_SELECTING, event->time, 0, nullptr);
    }
    // The stop event above may have destroyed the window.
    if (live(window))
        (void)process_event(window, EVENT_FOCUS_OUT, event->time, 0, nullptr);
    return 0;
}

int inner_key_down(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    const int32_t key = event_of(argument)->key;
    // A result of 0 means the key was not used, so it goes on to the general key input of
    // components, provided the window still exists.
    if (process_event(window, EVENT_KEY, event_of(argument)->time, key, nullptr) == 0 && live(window))
        _ui_component_key_input(window, key);
    return 0;
}

// Built on the first call and then shared by all windows; the handlers find their window through
// view->component.
const ui_view_handler_table& outer_handlers()
{
    static const ui_view_handler_table table = view_handlers({{UI_EVENT_DRAW, outer_draw}});
    return table;
}

const ui_view_handler_table& inner_handlers()
{
    static const ui_view_handler_table table = view_handlers({
        {UI_EVENT_DRAW, inner_draw},
        {UI_EVENT_ENTER, inner_crossing},
        {UI_EVENT_MOTION, inner_motion},
        {UI_EVENT_LEAVE, inner_crossing},
        {UI_EVENT_LEFT_PRESS, inner_left_press},
        {UI_EVENT_LEFT_DRAG, inner_motion},
        {UI_EVENT_LEFT_RELEASE, inner_left_release},
        {UI_EVENT_MIDDLE_PRESS, inner_other_press},
        {UI_EVENT_RIGHT_PRESS, inner_other_press},
        {UI_EVENT_CANCEL, inner_cancel},
        {UI_EVENT_FOCUS_IN, inner_focus},
        {UI_EVENT_FOCUS_OUT, inner_focus},
        {UI_EVENT_KEY_DOWN, inner_key_down},
    });
    return table;
}

// ---- The native row -------------------------------------------------------------------------------

int native_modify_notify(db_handle window, int32_t attribute);

int native_create(db_handle parent, db_handle window, const char*)
{
    if (create_framed_views(parent, window, &outer_handlers(), &inner_handlers()) != 0)
        return -1;
    // Values set before the views existed had nothing to act on, since native_modify_notify
    // returns early without parts. They are applied now through the same path as later changes.
    for (int32_t attribute : {int32_t{ATTR_MOUSE_INPUT}, int32_t{ATTR_CURSOR}})
        (void)native_modify_notify(window, attribute);
    return 0;
}

// views[0] is the outer view and views[1] the inner one: visibility and mouse input are applied to
// the outer view, the cursor to the inner.
int native_modify_notify(db_handle window, int32_t attribute)
{
    framed_parts* parts = framed_parts_of(window);
    if (parts == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        apply_visible(window, parts->views[0]);
        return 0;
    case ATTR_SENSITIVE:
    case ATTR_CURSOR:
        // Sensitivity shares this case because show_cursor takes it along with the cursor's name.
        // A box's cursor is not looked at here; inner_motion sets it on the next move.
        show_cursor(parts->views[1], text_or_null(window, ATTR_CURSOR), sensitive(window));
        return 0;
    case ATTR_MOUSE_INPUT:
        apply_mouse_input(window, parts->views[0]);
        return 0;
    default:
        return 0;
    }
}

// Nothing to refresh: draw_content and draw_frame read the colours from the attributes and the
// style at each paint.
int native_refresh_colors(db_handle)
{
    return 0;
}

// Invalidates the inner view alone; a change to the frame or the corner needs redraw_frame.
int native_redraw(db_handle window)
{
    if (ui_view* inner = inner_view(window)) {
        _ui_view_invalidate(inner, nullptr);
        (void)_ui_krn_redraw_overlapping(window, nullptr);
    }
    return 0;
}

int refuse_create(db_handle, db_handle, const char*)
{
    return -1;
}
int refuse_attribute(db_handle, int32_t)
{
    return -1;
}
int refuse_window(db_handle)
{
    return -1;
}
int refuse_geometry(db_handle, const ui_rect*, const ui_rect*)
{
    return -1;
}

constexpr platform_row s_refusing_row = {refuse_create,  refuse_attribute, refuse_window, refuse_geometry,
                                         refuse_window, refuse_window,    refuse_window};
// The position in the array is the number from _ui_get_sysdep_row, so rows must not be reordered.
// Row 0 has no functions, rows 1 to 3 answer -1 to every call, and row 4 does the work.
constexpr platform_row s_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    s_refusing_row,
    s_refusing_row,
    s_refusing_row,
    {native_create, native_modify_notify, destroy_framed_views, set_framed_geometry, native_refresh_colors,
     _ui_focus_body_view, native_redraw},
};

} // namespace

const platform_row& platform()
{
    return row_for(s_rows, _ui_get_sysdep_row());
}

ui_view* outer_view(db_handle window)
{
    return framed_outer_view(window);
}

ui_view* inner_view(db_handle window)
{
    return framed_content_view(window);
}

void redraw_frame(db_handle window)
{
    if (ui_view* outer = outer_view(window)) {
        _ui_view_invalidate(outer, nullptr);
        (void)_ui_krn_redraw_overlapping(window, nullptr);
    }
}

// May be called when no page is kept. The attribute is cleared at the end so that page_of does not
// hand out the freed record.
void drop_page(db_handle window)
{
    kept_page* page = page_of(window);
    if (page == nullptr)
        return;
    (void)_ui_gfx_bitmap_delete(&page->bitmap);
    freemem(page);
    (void)_ui_attr_modify_ptr(window, ATTR_HTML_PAGE, nullptr);
}

// Only drops a page of the wrong size, so its memory is not held until the next paint; open_page
// makes the new one then and also compares the depth.
void fit_page(db_handle window, const ui_rect& content)
{
    const kept_page* page = page_of(window);
    const ui_size size = page_size(window, content);
    if (page != nullptr && (page->width != size.width || page->height != size.height))
        drop_page(window);
}

// ---- Drawing ---------------------------------------------------------------------------------------------

int32_t frame_part(db_handle window)
{
    // With all four decoration widths at 0 there is no frame, and -1 tells draw_frame to skip the
    // style part. One width above 0 is enough for a frame.
    if (int_or(window, ATTR_LEFT_DECOR, 0) == 0 && int_or(window, ATTR_TOP_DECOR, 0) == 0 &&
        int_or(window, ATTR_RIGHT_DECOR, 0) == 0 && int_or(window, ATTR_BOTTOM_DECOR, 0) == 0)
        return -1;
    // A bar counts only when it exists and is Visible.
    auto shown = [window](int32_t which) {
        const db_handle bar = _ui_krn_get_sub_component(window, which);
        return bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE);
    };
    const bool horizontal = shown(BAR_HORIZONTAL);
    const bool vertical = shown(BAR_VERTICAL);
    // Position 6 looks only at the vertical bar and 8 only at the horizontal one, so with 6 and
    // both bars shown the part is PART_LIST_VERT_SCROLL. Only 9, also the fallback, can give the
    // part for both.
    switch (int_or(window, ATTR_SCROLL_BAR_POSITION, 9)) {
    case 6:
        return vertical ? PART_LIST_VERT_SCROLL : PART_LIST;
    case 8:
        return horizontal ? PART_LIST_HORZ_SCROLL : PART_LIST;
    case 9:
        if (horizontal && vertical)
            return PART_LIST_BOTH_SCROLL;
        return horizontal ? PART_LIST_HORZ_SCROLL : (vertical ? PART_LIST_VERT_SCROLL : PART_LIST);
    default:
        return PART_LIST;
    }
}

void draw_frame(db_handle window, ui_gfx* gfx, const ui_rect& rect, const ui_rect* clip, bool with_parent)
{
    areas placed{};
    if (compute_areas(window, rect, false, &placed) != 0)
        return;
    const int32_t style = style_of(window);
    const int32_t part = frame_part(window);
    const int32_t state = frame_state(window, part);
    const ui_point origin = {rect.x, rect.y};
    // Goes down before the frame, since a part that is not opaque lets it show through. An opaque
    // part would cover it, so the call is saved.
    if (with_parent && (part < 0 || _ui_style_part_is_opaque(style, part, state) == 0))
        (void)_ui_krn_parent_draw_background(window, &rect, part < 0 ? nullptr : &placed.content, &origin, gfx);
    if (part >= 0)
        (void)_ui_style_draw_background(gfx, style, part, state, &rect, clip, &placed.content);
    // The corner exists only when both bars take up room; with a single bar there is no square to
    // fill.
    if (placed.horizontal.height > 0 && placed.vertical.width > 0) {
        // The column comes from the vertical bar and the row from the horizontal one: a vertical
        // bar at x 180, 17 wide, and a horizontal one at y 80, 17 high, give {180, 80, 17, 17}.
        const ui_rect corner = intersection(
            {placed.vertical.x, placed.horizontal.y, placed.vertical.width, placed.horizontal.height}, clip);
        if (int_or(window, ATTR_BACKGROUND, 22) != NO_COLOR) {
            int32_t color = _ui_style_part_defined(style, PART_SCROLLED_AREA, state) != 0
                                ? _ui_style_get_background_color(style, PART_SCROLLED_AREA, state)
                                : -1;
            // fill skips -1, so without this default the corner would stay unpainted when the
            // style defines no colour.
            if (color == -1)
                color = WINDOW_BACKGROUND;
            fill(gfx, color, corner);
        } else if (with_parent) {
            (void)_ui_krn_parent_draw_background(window, &corner, nullptr, &origin, gfx);
        }
    }
}

void draw_content(db_handle window, ui_gfx* gfx, const ui_rect& rect)
{
    const int32_t shadow = int_or(window, ATTR_LIST_INNER_SHADOW, 0);
    const ui_size size = page_size(window, rect);
    const ui_rect inner = {rect.x + shadow, rect.y + shadow, size.width, size.height};
    // When the shadow leaves no room, nothing at all is drawn, not even the bevel.
    if (inner.width <= 0 || inner.height <= 0)
        return;
    // Drawn straight into gfx, in the border around inner; the copy at the end covers only inner
    // and leaves it intact.
    if (shadow > 0)
        (void)_ui_draw_bevel(nullptr, gfx, &rect, shadow, UI_SHADOW_IN);
    const int32_t background = int_or(window, ATTR_BACKGROUND, 22);
    rt_box* document = document_of(window);
    if (document == nullptr) {
        fill(gfx, background, inner);
        return;
    }
    // A kept page shows the last paint until filled: without a background
    // colour to fill it with, or when none can be kept, the page is a
    // fresh one.
    const bool filled = background != NO_COLOR && background != -1;
    ui_gfx image;
    // The kept page is tried only with a colour to fill it. If the off-screen context fails too,
    // the content shows the plain background without the document.
    if (!(filled && open_page(window, gfx, inner.width, inner.height, &image) == 0) &&
        _ui_gfx_open_offscreen(gfx, inner.width, inner.height, &image) != 0) {
        fill(gfx, background, inner);
        return;
    }
    fill(&image, background, {0, 0, inner.width, inner.height});
    (void)_ui_gfx_set_fg_color(&image, int_or(window, ATTR_FOREGROUND, 21));
    // Nothing indexes past the list: a selection left by an earlier
    // document counts as none.
    (void)drop_stale_indexes(window);
    // Read only after drop_stale_indexes, which may have changed them.
    const int32_t anchor = int_or(window, ATTR_HTML_SEL_ANCHOR_POS, 0);
    const int32_t caret = int_or(window, ATTR_HTML_CARET_POS, 0);
    // Scrolling moves the document the other way: scrolled 30 across and 100 down, the origin is
    // (-30, -100), and the document's point (30, 100) lands on the page's corner.
    const ui_point origin = {-int_or(window, ATTR_HTML_H_SCROLL_POS, 0), -int_or(window, ATTR_HTML_V_SCROLL_POS, 0)};
    const ui_rect clip = {0, 0, inner.width, inner.height};
    // In the engine's terms the selection runs from the anchor's box to the
    // caret's, either way round.
    (void)_ui_html_draw(&image, document, &clip, &origin, anchor, caret);
    ui_rect focus{};
    if (has_focus(window) && focus_item_visible(window, &focus)) {
        // The item's rectangle counts from the content's corner but the page starts inside the
        // shadow: with a shadow of 2, an x of 12 becomes 10 on the page.
        const ui_rect around = {focus.x - shadow, focus.y - shadow, focus.width, focus.height};
        (void)_ui_gfx_draw_focus_rect(&image, &around);
    }
    (void)_ui_gfx_copy_area(gfx, inner.x, inner.y, inner.width, inner.height, &image, 0, 0, UI_GFX_ROP_COPY);
    (void)_ui_gfx_close_memory(&image);
}

} // namespace htmlwin
