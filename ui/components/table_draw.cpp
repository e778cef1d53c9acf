// This module implements the Table's frame: the style part that frames it
// as its bars show, drawn in the Table's focus and hot state, the box where
// the two bars meet and the corner box over the row headers.
#include "ui/components/internal/table_internal.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/loop/loop_focus.h"
#include "ui/style/style.h"

namespace table {

namespace {

// Frame parts for a Table with one or both bars showing; table_frame_part falls back to PART_TABLE
// when none of them fits.
constexpr int32_t PART_TABLE_HORZ_SCROLL = 79;
constexpr int32_t PART_TABLE_VERT_SCROLL = 80;
constexpr int32_t PART_TABLE_BOTH_SCROLL = 81;

// Bars placed at the right middle, the bottom middle and the bottom right.
enum : int32_t {
    // These are the ScrollBarPosition values for which the frame part depends on the visible bars;
    // other positions use the plain part.
    BARS_MIDDLE_RIGHT = 6,
    BARS_BOTTOM_MIDDLE = 8,
    BARS_BOTTOM_RIGHT = 9,
};

// A bar can exist and still be hidden, so both the sub-component and its Visible flag are checked.
bool bar_shown(db_handle table, int32_t index)
{
    const db_handle bar = _ui_krn_get_sub_component(table, index);
    return bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE);
}

bool is_focus(db_handle table)
{
    return _ui_get_device_focus(table) == table;
}

// Being insensitive overrides everything else. Otherwise the state starts from the display flags
// and is adjusted for focus; a state matching neither branch, such as hot with the focus, is
// returned as it is.
int32_t frame_state(db_handle table, int32_t part)
{
    if (!sensitive(table))
        return STATE_DISABLED;
    int32_t state = int_of(table, ATTR_DISPLAY_FLAGS);
    const bool focused = is_focus(table);
    // Where focus follows the pointer, a hot Table that does not hold the focus is drawn as
    // normal.
    if (state == STATE_HOT && !focused && _ui_krn_focus_follows_pointer(table) != 0)
        state = STATE_NORMAL;
    else if (state == STATE_NORMAL && focused)
        state = _ui_focused_draw_state(table, part, state);
    return state;
}

} // namespace

// An empty or negative rectangle returns before a brush is created; otherwise the brush lives only
// for this one fill.
void table_fill_rect(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// Returns -1, meaning no frame, only when all four decorations are 0; a single non-zero side is
// enough for a frame part.
int32_t table_frame_part(db_handle table)
{
    if (int_of(table, ATTR_LEFT_DECOR) == 0 && int_of(table, ATTR_TOP_DECOR) == 0 &&
        int_of(table, ATTR_RIGHT_DECOR) == 0 && int_of(table, ATTR_BOTTOM_DECOR) == 0)
        return -1;
    const bool horizontal = bar_shown(table, BAR_HORIZONTAL);
    const bool vertical = bar_shown(table, BAR_VERTICAL);
    // The bars' visibility matters as well as the position: at the bottom right, with only the
    // horizontal bar visible, the result is PART_TABLE_HORZ_SCROLL.
    switch (int_of(table, ATTR_SCROLL_BAR_POSITION)) {
    case BARS_MIDDLE_RIGHT:
        return vertical ? PART_TABLE_VERT_SCROLL : PART_TABLE;
    case BARS_BOTTOM_MIDDLE:
        return horizontal ? PART_TABLE_HORZ_SCROLL : PART_TABLE;
    case BARS_BOTTOM_RIGHT:
        if (horizontal && vertical)
            return PART_TABLE_BOTH_SCROLL;
        if (horizontal)
            return PART_TABLE_HORZ_SCROLL;
        return vertical ? PART_TABLE_VERT_SCROLL : PART_TABLE;
    default:
        return PART_TABLE;
    }
}

// Draws the background or frame first, then the box between the bars and the header corner over
// it. The return value reflects only the first step; a failure there (-1) ends the drawing, while
// results of the later pieces are dropped.
int table_draw_frame(db_handle table, const ui_rect& rect, const ui_rect* clip, ui_gfx* gfx, bool parent_background)
{
    const int32_t style = int_of(table, ATTR_STYLE_ID);
    const int32_t part = table_frame_part(table);
    const int32_t state = frame_state(table, part);
    const ui_point origin = {rect.x, rect.y};
    int result = 0;
    // Without a frame part the superclass's background step is used, and only if the parent's
    // background is wanted; otherwise nothing is drawn here and the result stays 0.
    if (parent_background && part == -1) {
        KrnDrawBackgroundFn* inherited = table_superclass_background();
        if (inherited != nullptr)
            result = inherited(table, table, &rect, clip, &origin, gfx);
    } else if (part != -1) {
        // A part that is not opaque lets what lies below show through, so the parent's background
        // has to be painted before it.
        if (parent_background && _ui_style_part_is_opaque(style, part, state) == 0)
            (void)_ui_krn_parent_draw_background(table, &rect, clip, &origin, gfx);
        result = _ui_style_draw_background(gfx, style, part, state, &rect, clip, nullptr);
    }
    if (result == -1)
        return -1;

    table_rects rects{};
    // The layout is given only a size, so its rectangles start at 0,0 and must be moved by rect.x
    // and rect.y before drawing.
    if (table_layout(table, {rect.width, rect.height}, &rects) != 0)
        return result;
    // Takes its column from the vertical bar and its row from the horizontal one. With rect at
    // 10,20, a vertical bar at x 180 and 16 wide, and a horizontal bar at y 90 and 16 high, the
    // box is 16 by 16 at 190,110.
    const ui_rect box = {rect.x + rects.vertical_bar.x, rect.y + rects.horizontal_bar.y, rects.vertical_bar.width,
                         rects.horizontal_bar.height};
    const int32_t background = int_or(table, ATTR_BACKGROUND, NO_COLOR);
    // With neither a background colour of its own nor the parent's background wanted, the box is
    // left untouched.
    if (box.width > 0 && box.height > 0 && (table_is_color(background) || parent_background)) {
        if (!table_is_color(background)) {
            (void)_ui_krn_parent_draw_background(table, &box, clip, &origin, gfx);
        } else {
            // The Table's background attribute only decides that the box is filled; the colour
            // comes from the style, or is WINDOW_BACKGROUND when the style answers with a negative
            // one.
            const int32_t own = _ui_style_get_background_color(style, PART_SCROLLED_AREA, state);
            table_fill_rect(gfx, own >= 0 ? own : WINDOW_BACKGROUND, box);
        }
    }
    // Built like the box: the row header gives the column and width, the column header the row and
    // height, so the corner is skipped if either size is 0.
    const ui_rect corner = {rect.x + rects.row_header[0].x, rect.y + rects.column_header[0].y,
                            rects.row_header[0].width, rects.column_header[0].height};
    if (corner.width > 0 && corner.height > 0)
        (void)_ui_style_draw_background(gfx, style, PART_HEADER_VERT_BUTTON, STATE_NORMAL, &corner, clip,
                                                nullptr);
    return result;
}

} // namespace table
