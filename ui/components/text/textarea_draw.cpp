// This module implements the TextArea's drawing: the frame with its
// scroll-bar corner, the body, the visible lines with their runs and the
// selection, the placeholder Label of an empty text, the blinking caret
// with its input-language flag, the colours of each state, and the font
// of a style part for a component.
#include <algorithm>

#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"

namespace textarea {

namespace {

// Handed unchanged to the line-drawing call for each line of text.
constexpr int32_t DRAW_TAB_CHARACTERS = -8;
// The placeholder keeps this colour in every state: neither the style nor the Foreground attribute
// is consulted for it.
constexpr int32_t PLACEHOLDER_COLOR = 23;
// Compared with the current input layout in draw_caret; a match adds the small flag to the caret.
constexpr int32_t HEBREW_LANGUAGE = 12;

bool focused(db_handle area)
{
    return _ui_get_focus_component() == area;
}

int32_t style_of(db_handle area)
{
    return int_of(area, ATTR_STYLE_ID);
}

// A style answers -1 when it has no text colour for the state; the caller's fallback then stands
// in, so colors_of never ends up with -1 from here unless it passes -1 itself.
int32_t style_text(db_handle area, int32_t state, int32_t fallback)
{
    const int32_t color = _ui_style_get_text_color(style_of(area), PART_CONTENT, state);
    return color != -1 ? color : fallback;
}

// The fallback covers two cases: the style does not define the part in this state, or defines it
// without a background colour (-1).
int32_t style_background(db_handle area, int32_t part, int32_t state, int32_t fallback)
{
    if (_ui_style_part_defined(style_of(area), part, state) == 0)
        return fallback;
    const int32_t color = _ui_style_get_background_color(style_of(area), part, state);
    return color != -1 ? color : fallback;
}

// The order of the tests is the priority: disabled beats focused, and focused beats the pointer
// being over the area. The hot state is dropped back to normal when the focus follows the pointer.
int32_t frame_state(db_handle area)
{
    if (!sensitive(area))
        return STATE_DISABLED;
    if (focused(area))
        return _ui_focused_draw_state(area, frame_part(area), STATE_FOCUSED);
    const int32_t hover = int_of(area, ATTR_DISPLAY_FLAGS) == 1 ? int32_t{STATE_HOT} : int32_t{STATE_NORMAL};
    return hover == STATE_HOT && _ui_krn_focus_follows_pointer(area) != 0 ? int32_t{STATE_NORMAL} : hover;
}

// Disabled beats read-only. Focus and hover play no part here, so the body and the text keep their
// look when the frame changes.
int32_t body_state(db_handle area)
{
    if (!sensitive(area))
        return STATE_DISABLED;
    return int_of(area, ATTR_EDITABLE) == 0 ? int32_t{STATE_READ_ONLY} : int32_t{STATE_NORMAL};
}

// Empty rectangles and both "no colour" values end here before a brush is made, so callers may
// pass the result of intersection or an unset colour without testing it.
void fill(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0 || color == NO_COLOR || color == -1)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// The frame over the outer rectangle (at origin), with the parent's
// background first when asked.
void draw_frame(db_handle area, ui_gfx* gfx, const ui_point& origin, bool with_parent)
{
    const ui_rect outer = {origin.x, origin.y, int_of(area, ATTR_WIDTH), int_of(area, ATTR_HEIGHT)};
    split_rects split{};
    if (split_rect(area, outer, &split) < 0)
        return;
    // Is -1 when the area has no decoration at all; then no style frame is drawn, but the corner
    // between the scroll bars still is.
    const int32_t part = frame_part(area);
    const int32_t state = frame_state(area);
    const int32_t background = int_of(area, ATTR_BACKGROUND);
    // The parent must be painted before the frame part, and only when something of it can show
    // through: there is no frame part, or the part is not opaque.
    if (with_parent && (part < 0 || _ui_style_part_is_opaque(style_of(area), part, state) == 0))
        (void)_ui_krn_parent_draw_background(area, &outer, nullptr, &origin, gfx);
    if (part >= 0)
        (void)_ui_style_draw_background(gfx, style_of(area), part, state, &outer, nullptr, nullptr);
    // Only when both bars take room is there a square that neither covers. It has the column of
    // the vertical bar and the row of the horizontal one: bars at x 180, width 20 and y 80, height
    // 20 leave the corner {180, 80, 20, 20}.
    if (split.horizontal_taken && split.vertical_taken) {
        const ui_rect corner = {split.vertical.x, split.horizontal.y, split.vertical.width, split.horizontal.height};
        // A transparent area shows its parent in the corner too; when the caller did not ask for
        // the parent, the corner is left as it is.
        if (background == NO_COLOR) {
            if (with_parent)
                (void)_ui_krn_parent_draw_background(area, &corner, nullptr, &origin, gfx);
        } else {
            fill(gfx, style_background(area, PART_SCROLLED_AREA, state, WINDOW_BACKGROUND), corner);
        }
    }
}

// What the line functions share during one pass of draw_lines. It goes by reference because
// draw_line_text rewrites the runs and the part state for every line it draws.
struct line_painter {
    db_handle area;
    ui_gfx* gfx;
    ui_text_format format;
    ui_text_decoration decoration;
    ui_font font;
    area_colors colors;
    int32_t flags;
    ui_rect box;  // where the lines are laid in gfx
    ui_rect clip; // the part of box drawn: nothing is drawn outside it
};

// Whether what is drawn in gfx lands in a bitmap first (a memory or
// double-buffered context) rather than on the screen.
bool draws_off_screen(const ui_gfx* gfx)
{
    return gfx->bitmap != nullptr || gfx->target != nullptr;
}

// Rectangles that do not meet give a width or height of 0, never a negative one: {0, 0, 10, 10}
// and {20, 0, 5, 5} give left 20 and right 10, hence width 0. Callers test for that or leave it to
// fill.
ui_rect intersection(const ui_rect& a, const ui_rect& b)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// Draws the whole line in one colour and state; showing only a part of it is left to the clip the
// caller has set.
void draw_line_text(line_painter& painter, int32_t line, const ui_rect& rect, int32_t color, int32_t state)
{
    // Not tested for null here: draw_body returns before building a painter when the area has no
    // line store.
    line_store* store = store_of(painter.area);
    painter.decoration.runs = store->at(line).runs;
    painter.format.part_state = static_cast<uint32_t>(state);
    (void)_ui_gfx_set_fg_color(painter.gfx, color);
    // A copy, because the drawing call takes a pointer it could write through, while draw_line
    // uses the same rectangle again for its second pass.
    ui_rect box = rect;
    (void)_ui_ftext_draw_lines(displayed_line(painter.area, line), &painter.format, painter.flags, 0, nullptr,
                               DRAW_TAB_CHARACTERS, painter.font, &box, right_to_left(painter.area) ? 1 : 0, 3,
                               nullptr, painter.gfx);
}

// low and high are text positions with low <= high. A line outside the selection is drawn once; a
// line touched by it is drawn in the normal colours first and then again in the selected ones,
// clipped to the selected band.
void draw_line(line_painter& painter, int32_t line, const ui_rect& rect, bool selection_shown, int32_t low,
               int32_t high)
{
    const db_handle area = painter.area;
    int32_t start_line = 0;
    int32_t start_column = 0;
    int32_t end_line = 0;
    int32_t end_column = 0;
    line_column_of(area, low, &start_line, &start_column);
    line_column_of(area, high, &end_line, &end_column);
    const int32_t columns = column_count(area, line);
    const bool selected = selection_shown && low != high &&
                          !(end_line < line || (end_line == line && end_column == 0)) &&
                          !(start_line > line || (start_line == line && start_column >= columns && columns > 0));
    if (!selected) {
        draw_line_text(painter, line, rect, painter.colors.text, body_state(area));
        return;
    }
    // The selection is cut to this line: it starts at column 0 when it began on an earlier line,
    // and runs to the last column when it ends on a later one.
    const int32_t from = start_line == line ? start_column : 0;
    const int32_t to = end_line == line ? end_column : columns;
    const int32_t selected_state = sensitive(area) ? STATE_SELECTED : STATE_DISABLED;
    const int32_t x0 = x_of_column(area, line, from);
    int32_t x1 = x_of_column(area, line, to);
    // A fully selected line without width, such as an empty one, would have no band to see, so it
    // gets a mark half a character wide and at least one pixel: with a character width of 9, 4
    // pixels.
    if (from == 0 && to >= columns && x1 == x0)
        x1 = x0 + std::max(char_width(area) / 2, 1);
    // Column offsets are measured from the line's leading edge, which is the right one in
    // right-to-left text. With rect at x 0, width 200, and offsets 30 to 50, the band starts at
    // 150 and is 20 wide.
    const ui_rect band = right_to_left(area) ? ui_rect{rect.x + rect.width - x1, rect.y, x1 - x0, rect.height}
                                             : ui_rect{rect.x + x0, rect.y, x1 - x0, rect.height};
    // The normal pass is needed only when some columns stay unselected; otherwise the selected
    // pass draws all of the text.
    if (from > 0 || to < columns)
        draw_line_text(painter, line, rect, painter.colors.text, body_state(area));
    // The band may reach beyond the part being painted, so it is cut to the painter's clip before
    // it becomes the clip itself; the painter's own clip is put back afterwards for the next line.
    const ui_rect clip = intersection(band, painter.clip);
    fill(painter.gfx, painter.colors.selected_background, clip);
    (void)_ui_gfx_set_clip_rects(painter.gfx, &clip, 1);
    // The full line is drawn again, not just the selected characters, so that they land exactly
    // where the normal pass put them.
    draw_line_text(painter, line, rect, painter.colors.selected_text, selected_state);
    (void)_ui_gfx_set_clip_rects(painter.gfx, &painter.clip, 1);
}

// The visible lines into painter's box, the first at its top; only those
// crossing its clip are drawn.
void draw_lines(line_painter& painter)
{
    const db_handle area = painter.area;
    line_store* store = store_of(area);
    const ui_rect& box = painter.box;
    // At least 1, so that each line is placed below the one before it, which the early exit from
    // the loop relies on.
    const int32_t height = std::max(line_height(area), 1);
    const int32_t first = int_of(area, ATTR_VERT_SCROLL);
    const int32_t visible = int_of(area, ATTR_VISIBLE_LINES);
    const int32_t scroll = int_of(area, ATTR_HORZ_SCROLL);
    const int32_t caret = int_of(area, ATTR_CARET_POS);
    const int32_t anchor = int_of(area, ATTR_SEL_ANCHOR_POS);
    // The selection stays visible without the focus only when the SelectionVisible attribute asks
    // for it.
    const bool selection_shown = int_of(area, ATTR_SELECTION_VISIBLE) != 0 || focused(area);
    const ui_rect& clip = painter.clip;
    (void)_ui_gfx_set_clip_rects(painter.gfx, &clip, 1);
    for (int32_t line = first; line < first + visible && line < store->count(); ++line) {
        const int32_t y = box.y + (line - first) * height;
        if (y + height <= clip.y)
            continue;
        // Lines only go further down from here, so the loop can end, whereas a line above the clip
        // is merely skipped.
        if (y >= clip.y + clip.height)
            break;
        const int32_t width = std::max(store->at(line).width, box.width) + scroll;
        const ui_rect rect = right_to_left(area) ? ui_rect{box.x + box.width + scroll - width, y, width, height}
                                                 : ui_rect{box.x - scroll, y, width, height};
        // A line scrolled out of sight sideways draws nothing, its
        // selection mark (half a character past an empty line) included.
        const int32_t reach = std::max(store->at(line).width, char_width(area) / 2 + 1);
        if (right_to_left(area) ? rect.x + rect.width - reach >= clip.x + clip.width : rect.x + reach <= clip.x)
            continue;
        // The caret may stand before or after the anchor; draw_line needs the two in text order.
        draw_line(painter, line, rect, selection_shown, std::min(caret, anchor), std::max(caret, anchor));
    }
    (void)_ui_gfx_set_clip_rects(painter.gfx, nullptr, 0);
}

} // namespace

// Picks the frame part from the bars that can be seen, so the frame changes when a bar is shown or
// hidden. Without any decoration it is -1, which draw_frame takes as no frame.
int32_t frame_part(db_handle area)
{
    if (int_of(area, ATTR_LEFT_DECOR) == 0 && int_of(area, ATTR_TOP_DECOR) == 0 && int_of(area, ATTR_RIGHT_DECOR) == 0 &&
        int_of(area, ATTR_BOTTOM_DECOR) == 0)
        return -1;
    const bar_placement placement = placement_of(area);
    // A bar that does not exist counts as hidden.
    auto visible_bar = [area](int32_t which) {
        const db_handle bar = _ui_krn_get_sub_component(area, which);
        return bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE);
    };
    const bool horizontal = visible_bar(BAR_HORIZONTAL);
    const bool vertical = visible_bar(BAR_VERTICAL);
    // Position 6 looks at the vertical bar alone, 8 at the horizontal one alone, and 9 at both;
    // any other position gets the plain part whatever bars are visible.
    switch (placement.position) {
    case 6:
        return vertical ? PART_VERT_SCROLL : PART_TEXTAREA;
    case 8:
        return horizontal ? PART_HORZ_SCROLL : PART_TEXTAREA;
    case 9:
        if (horizontal && vertical)
            return PART_BOTH_SCROLL;
        return horizontal ? PART_HORZ_SCROLL : (vertical ? PART_VERT_SCROLL : PART_TEXTAREA);
    default:
        return PART_TEXTAREA;
    }
}

// Works in layers, each overriding the one before: the attributes and the style, then the look and
// feel, then the disabled or read-only state. Changing the order changes which colour wins.
area_colors colors_of(db_handle area)
{
    area_colors colors{};
    const int32_t foreground = int_of(area, ATTR_FOREGROUND);
    colors.text = foreground == -1 ? style_text(area, STATE_NORMAL, 21) : foreground;
    colors.background = int_of(area, ATTR_BACKGROUND);
    colors.selected_text = style_text(area, STATE_SELECTED, 27);
    colors.selected_background = style_background(area, PART_CONTENT, STATE_SELECTED, 26);
    // This look inverts the selection: text and background trade places. It uses the text colour
    // as it is at this point, before the disabled or read-only colours replace it.
    if (_ui_get_look_and_feel() == 1) {
        colors.selected_text = colors.background == NO_COLOR ? 20 : colors.background;
        colors.selected_background = colors.text;
    }
    const bool is_sensitive = sensitive(area);
    const bool editable = int_of(area, ATTR_EDITABLE) != 0;
    // Read-only text changes colour only when the style really names one; otherwise the normal
    // text colour stays, and an explicit Foreground keeps its say in the flags below.
    const bool read_only_text = _ui_style_get_text_color(style_of(area), PART_CONTENT, STATE_READ_ONLY) != -1;
    // Selected text takes the disabled colour as well, so it does not stand out by its letters;
    // only the selection background remains different.
    if (!is_sensitive) {
        colors.text = colors.selected_text = style_text(area, STATE_DISABLED, 23);
        // NO_COLOR means a transparent area and must survive here, as draw_body decides by it
        // whether to paint the parent.
        if (colors.background != NO_COLOR)
            colors.background = style_background(area, PART_CONTENT, STATE_DISABLED, 20);
    } else if (!editable) {
        if (read_only_text)
            colors.text = style_text(area, STATE_READ_ONLY, colors.text);
        if (colors.background != NO_COLOR)
            colors.background = style_background(area, PART_CONTENT, STATE_READ_ONLY, 20);
    }
    // The value 21 counts as not explicit: it is the same colour the text falls back to when
    // Foreground is unset.
    const bool explicit_color = foreground != -1 && foreground != 21;
    // An explicit Foreground sets the flag on a sensitive area, except when the area is read-only
    // and the style has a read-only text colour. An insensitive area sets it only when
    // AutoSensitive is off, whatever its Foreground.
    if ((explicit_color && is_sensitive && (editable || !read_only_text)) ||
        (!is_sensitive && int_of(area, ATTR_AUTO_SENSITIVE) == 0))
        colors.text_flags |= UI_FTEXT_RUN_COLOR;
    if (right_to_left(area))
        colors.text_flags |= UI_FTEXT_RTL;
    return colors;
}

// Draws the body of the content rectangle, its lines only where they cross
// paint (all of them without): -1 when it is empty.
int draw_body(db_handle area, ui_gfx* gfx, const ui_rect& content, const ui_point& origin, const ui_rect* paint)
{
    const int32_t shadow = int_of(area, ATTR_INNER_SHADOW);
    // The shadow takes room on both sides: content 100 wide with a shadow of 2 leaves 96, starting
    // 2 further in.
    const ui_rect inner = {content.x + shadow, content.y + shadow, content.width - 2 * shadow,
                           content.height - 2 * shadow};
    if (inner.width <= 0 || inner.height <= 0)
        return -1;
    const area_colors colors = colors_of(area);
    const int32_t state = body_state(area);
    const bool body_defined = _ui_style_part_defined(style_of(area), PART_BODY, state) != 0;
    // Something must lie under a body part that is missing or not opaque: the area's own colour,
    // or the parent for a transparent area. The style's part then goes over it.
    if (!(body_defined && _ui_style_part_is_opaque(style_of(area), PART_BODY, state) != 0)) {
        if (colors.background != NO_COLOR)
            fill(gfx, colors.background, inner);
        else
            (void)_ui_krn_parent_draw_background(area, &inner, nullptr, &origin, gfx);
    }
    if (body_defined)
        (void)_ui_style_draw_background(gfx, style_of(area), PART_BODY, state, &inner, nullptr, nullptr);
    const int32_t spacing_x = int_of(area, ATTR_HORZ_SPACING);
    const int32_t spacing_y = int_of(area, ATTR_VERT_SPACING);
    const ui_rect text = {inner.x + spacing_x, inner.y + spacing_y, inner.width - 2 * spacing_x,
                          inner.height - 2 * spacing_y};
    // With no room left for text the call still succeeds, because the body itself has been painted
    // by now; -1 is kept for a body without any area.
    if (text.width <= 0 || text.height <= 0)
        return 0;
    const int32_t max_width = int_of(area, ATTR_MAX_WIDTH);
    const char16_t* label = wide_text_or_null(area, ATTR_LABEL);
    // The Label stands in only while there is no text and no line has any width.
    if (max_width < 1 && int_of(area, ATTR_VALUE_LENGTH) == 0 && label != nullptr && label[0] != 0) {
        const int32_t form = int_of(area, ATTR_RICH_TEXT);
        int32_t flags = UI_FTEXT_RUN_COLOR | (right_to_left(area) ? UI_FTEXT_RTL : 0);
        if (form == 1)
            flags |= UI_FTEXT_CONTROL_WORDS;
        else if (form == 2)
            flags |= UI_FTEXT_TAGS;
        ui_text_format format{};
        ui_text_decoration decoration{};
        fill_format(area, &format, &decoration, nullptr);
        ui_size size{0, 0};
        (void)_ui_ftext_measure(label, &format, flags, content_font(area), &size);
        (void)_ui_gfx_set_fg_color(gfx, PLACEHOLDER_COLOR);
        // Centred vertically: a label 20 high in a text area 100 high starts 40 down. A label
        // higher than the area gets a negative offset and is cut at both ends by the clip.
        ui_rect box = {text.x, text.y + (text.height - size.height) / 2, text.width, size.height};
        (void)_ui_gfx_set_clip_rects(gfx, &text, 1);
        (void)_ui_ftext_draw(label, &format, flags, content_font(area), &box, right_to_left(area) ? 1 : 0, 3, nullptr,
                             gfx);
        (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
        return 0;
    }
    if (store_of(area) == nullptr)
        return 0;
    // The lines are drawn off the screen and copied at once, so that a
    // selection drawn over a line never shows half done. Lines narrower
    // than the text area need a buffer only as wide as the widest of them
    // and the mark of a selected empty line, half a character wide.
    const int32_t reach = std::max(max_width, 0) + std::max(char_width(area) / 2, 1);
    // With a text area 400 wide, a widest line of 120 and a character width of 8, the buffer is
    // 124 wide.
    const int32_t buffer_width = std::min(text.width, reach);
    const ui_rect placed = {right_to_left(area) ? text.x + text.width - buffer_width : text.x, text.y, buffer_width,
                            text.height};
    // Only the overlap with the paint is buffered and copied, so a small repaint costs a small
    // buffer.
    const ui_rect shown = paint != nullptr ? intersection(placed, *paint) : placed;
    if (shown.width <= 0 || shown.height <= 0)
        return 0;
    // A context that already draws into a bitmap shows nothing half done
    // by itself.
    ui_gfx buffer;
    // When the buffer cannot be opened, the lines are drawn directly into gfx: the result is the
    // same, only the steps may be seen.
    const bool buffered =
        !draws_off_screen(gfx) && _ui_gfx_open_offscreen(gfx, shown.width, shown.height, &buffer) == 0;
    const ui_rect in_buffer = {0, 0, shown.width, shown.height};
    line_painter painter{area,
                         buffered ? &buffer : gfx,
                         {},
                         {},
                         content_font(area),
                         colors,
                         colors.text_flags,
                         buffered ? ui_rect{placed.x - shown.x, placed.y - shown.y, placed.width, placed.height} : placed,
                         buffered ? in_buffer : shown};
    fill_format(area, &painter.format, &painter.decoration, nullptr);
    if (buffered) {
        // The body background under the lines: a plain colour is filled,
        // anything else (a style's, the parent's) is already in gfx.
        if (colors.background != NO_COLOR && !body_defined)
            fill(&buffer, colors.background, in_buffer);
        else
            (void)_ui_gfx_copy_area(&buffer, 0, 0, shown.width, shown.height, gfx, shown.x, shown.y,
                                    UI_GFX_ROP_COPY);
    }
    // Must run between filling the buffer's background and copying it back, since the copy
    // replaces everything in shown.
    draw_lines(painter);
    if (buffered) {
        (void)_ui_gfx_copy_area(gfx, shown.x, shown.y, shown.width, shown.height, &buffer, 0, 0, UI_GFX_ROP_COPY);
        (void)_ui_gfx_close_memory(&buffer);
    }
    return 0;
}

// A view callback whose argument is the context to draw in. The outer view starts at the
// component's corner, hence the origin 0, 0.
int draw_frame_view(ui_view* view, void* argument)
{
    const db_handle area = view->component;
    draw_frame(area, static_cast<ui_gfx*>(argument), {0, 0}, true);
    return 0;
}

// A view callback for the text view. The order matters: shadow and body first, then the buffer is
// closed, then the overlapping components are redrawn, and the caret goes on top at the end.
int draw_text_view(ui_view* view, void* argument)
{
    const db_handle area = view->component;
    auto* given = static_cast<ui_gfx*>(argument);
    // Without a background of its own the body is the parent's drawing
    // and a style's over it: drawn in steps straight on the window, the
    // parent would show alone for a moment.
    const bool layered = !draws_off_screen(given) && (int_of(area, ATTR_BACKGROUND) == NO_COLOR ||
                                                      _ui_style_part_defined(style_of(area), PART_BODY, STATE_NORMAL) != 0);
    ui_gfx buffered;
    // If the double buffer cannot be opened, everything is drawn straight into the given context.
    const bool double_buffered = layered && _ui_gfx_open_double_buffered(nullptr, given, &buffered) == 0;
    ui_gfx* gfx = double_buffered ? &buffered : given;
    const int32_t shadow = int_of(area, ATTR_INNER_SHADOW);
    const ui_rect whole = {0, 0, view->width, view->height};
    if (shadow > 0)
        (void)_ui_draw_bevel(view, gfx, &whole, shadow, 0);
    set_int(area, ATTR_CAN_DRAW, 1);
    // The component's corner seen from this view: a view at 3, 3 gives -3, -3. The parent's
    // background is lined up by it.
    const ui_point origin = {-view->x, -view->y};
    // What the paint asks for: the lines outside it are not drawn.
    ui_rect paint = whole;
    // Without a clip region, or when its box cannot be read, the whole view counts as asked for.
    if (given->clip != nullptr && _ui_gfx_region_get_box(given->clip, &paint) != 0)
        paint = whole;
    (void)draw_body(area, gfx, whole, origin, &paint);
    if (double_buffered)
        (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(area, nullptr);
    // Drawn into the given context, not the buffer, because it inverts what is already there and
    // so needs the finished text beneath it.
    if (_ui_view_get_focus() == view)
        draw_caret(area, given);
    return 0;
}

// Inverts the pixels under the caret, so drawing it a second time at the same place removes it. It
// does nothing while the caret is in its off phase, has no timer or is hidden by its attribute.
void draw_caret(db_handle area, ui_gfx* gfx)
{
    const area_record* record = area_of(area);
    if (record == nullptr || !record->caret_on || ptr_or_null(area, ATTR_CARET_TIMER) == nullptr ||
        int_of(area, ATTR_CARET_VISIBLE) == 0)
        return;
    const int32_t row = record->caret.row;
    const int32_t first = int_of(area, ATTR_VERT_SCROLL);
    // Counts at least one visible line, so an area too low for a full line still shows its caret.
    // With first 10 and 5 visible lines, rows 10 to 14 qualify.
    if (row < first || row >= first + std::max(int_of(area, ATTR_VISIBLE_LINES), 1))
        return;
    const ui_rect rect = caret_rect(area);
    ui_gfx_region region = _ui_gfx_region_create_rect(&rect);
    if (_ui_get_input_layout() == HEBREW_LANGUAGE) {
        const int32_t h = rect.height;
        const int32_t edge = right_to_left(area) ? rect.x + rect.width : rect.x;
        const int32_t out = right_to_left(area) ? h / 8 : -(h / 8);
        // A triangle at the top of the caret, pointing against the reading direction. For a caret
        // 28 high it is 4 high and 3 deep: left of the left edge, or right of the right edge in
        // right-to-left text.
        const ui_point flag[3] = {{edge, rect.y}, {edge, rect.y + h / 7}, {edge + out, rect.y + h / 7 / 2}};
        // Combined with the caret's region before the inversion, so that caret and flag appear and
        // vanish in one step.
        ui_gfx_region triangle = _ui_gfx_region_create_polygon(flag, 3, 0);
        (void)_ui_gfx_region_combine(&region, region, triangle, 3);
        (void)_ui_gfx_region_delete(&triangle);
    }
    (void)_ui_gfx_invert_region(gfx, region);
    (void)_ui_gfx_region_delete(&region);
    if (ui_view* view = text_view(area))
        _ui_view_set_caret(view, &rect, &rect);
}

// Draws the whole component into any context at rect, without its views: frame, visible bars, then
// body. The frame leaves out the parent's background, there is no paint limit, and the caret is
// not drawn.
int textarea_draw_foreground(db_handle area, ui_gfx* gfx, const ui_rect* rect)
{
    const ui_point origin = {rect->x, rect->y};
    draw_frame(area, gfx, origin, false);
    split_rects split{};
    if (split_rect(area, *rect, &split) < 0)
        return -1;
    // Both arrays are indexed by the bar constants, so BAR_HORIZONTAL must be 0 and BAR_VERTICAL
    // 1.
    const ui_rect bars[2] = {split.horizontal, split.vertical};
    const bool taken[2] = {split.horizontal_taken, split.vertical_taken};
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const db_handle bar = _ui_krn_get_sub_component(area, which);
        if (taken[which] && bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE))
            (void)_ui_krn_draw_foreground(bar, &bars[which], gfx);
    }
    return draw_body(area, gfx, split.content, origin, nullptr);
}

// Gives what lies behind a component inside the area: the frame and the scroll-bar corner, limited
// to rect by the clip, but not the body. A null origin means 0, 0.
int textarea_parent_draw_background(db_handle area, db_handle, const ui_rect* rect, const ui_rect*,
                                    const ui_point* origin, ui_gfx* gfx)
{
    (void)_ui_gfx_set_clip_rects(gfx, rect, 1);
    draw_frame(area, gfx, origin != nullptr ? *origin : ui_point{0, 0}, true);
    (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
    return 0;
}

} // namespace textarea

ui_font _ui_component_style_font(db_handle component, int32_t part)
{
    // A component without a style or a font attribute still gets an answer: style 0 and
    // UI_FONT_NONE are passed in their place.
    return _ui_style_get_font(comp::int_or(component, comp::ATTR_STYLE_ID, 0), part,
                              comp::int_or(component, comp::ATTR_FONT, static_cast<int32_t>(UI_FONT_NONE)));
}
