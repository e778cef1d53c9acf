// This module implements the drawing of placed rich-text documents into
// graphics contexts (backgrounds, text with its decorations, truncation
// and selection, images, rules, table and cell edges, list markers) and
// the box under a point.
#include <algorithm>
#include <cstring>

#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_text.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Colour indexes of the engine.
constexpr int32_t COLOR_SELECTION = 26;
constexpr int32_t COLOR_SELECTED_TEXT = 27;
// Lies above the low 16 bits, which draw_run strips from the box's own flags before it adds this
// one.
constexpr int32_t TEXT_COLOR_SET = 0x10000;
// Travels up through draw_box and stops the whole drawing: once a text or image is cut at the
// right edge, nothing after it is drawn.
constexpr int32_t TRUNCATED = -1;

// What stays fixed during one drawing. Boxes are placed in document coordinates; adding the origin
// gives those of the context, in which the clip is held. The selection ends are box serials,
// negative for no selection, and the end may come before the start when the user selected
// backwards.
struct DrawState {
    ui_gfx* gfx;
    ui_rect clip;
    int32_t origin_x;
    int32_t origin_y;
    int32_t selection_start;
    int32_t selection_end;
    int32_t base_native; // the foreground the caller set, for boxes without a colour of their own
};

// Makes the colour the foreground, or, for -1, the foreground the caller
// set: a box without a colour is drawn in the document's colour, never in
// that of the box drawn before it (a link's colour ends with the link).
// The text flag that says a colour was set, or 0.
int32_t use_color(const DrawState& state, int32_t color)
{
    if (color == -1) {
        (void)_ui_gfx_set_native_fg_color(state.gfx, state.base_native);
        return 0;
    }
    (void)_ui_gfx_set_fg_color(state.gfx, color);
    return TEXT_COLOR_SET;
}

// A colour of -1 means no fill, so callers can pass an unset background without a test of their
// own.
void fill(ui_gfx* gfx, int32_t color, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (color == -1 || width <= 0 || height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, x, y, width, height);
    (void)_ui_gfx_brush_delete(&brush);
}

void line(ui_gfx* gfx, int32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ui_gfx_pen pen = _ui_gfx_pen_create(gfx, color, 0, 1);
    (void)_ui_gfx_draw_line(gfx, pen, x1, y1, x2, y2);
    (void)_ui_gfx_pen_delete(&pen);
}

// A box that ends exactly on the left or top clip edge still counts as inside, while one that
// starts on the right or bottom edge does not. With the clip at x 100, a box from 50 to 100 is
// drawn; the cost is at most a drawing that does not show.
bool outside(const DrawState& state, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return x >= state.clip.x + state.clip.width || x + width < state.clip.x || y >= state.clip.y + state.clip.height ||
           y + height < state.clip.y;
}

// The selected characters of a text box [*from, *to), or false.
bool selected_range(const DrawState& state, const rt_box* box, int32_t length, int32_t* from, int32_t* to)
{
    if (state.selection_start < 0 || state.selection_end < 0)
        return false;
    const int32_t low = std::min(state.selection_start, state.selection_end);
    const int32_t high = std::max(state.selection_start, state.selection_end);
    if (box->serial < low || box->serial > high)
        return false;
    // The anchor belongs to the start box and the focus to the end box. From serial 3, anchor 4,
    // to serial 5, focus 2, box 3 gives 4 to its length, box 4 all of it and box 5 gives 0 to 2.
    // Selected backwards from 5 to 3, box 5 gives 0 to its anchor and box 3 its focus to its
    // length.
    const bool forward = state.selection_start <= state.selection_end;
    if (box->serial == state.selection_start && box->serial == state.selection_end) {
        *from = std::min(box->anchor, box->focus);
        *to = std::max(box->anchor, box->focus);
    } else if (box->serial == state.selection_start) {
        *from = forward ? box->anchor : 0;
        *to = forward ? length : box->anchor;
    } else if (box->serial == state.selection_end) {
        *from = forward ? 0 : box->focus;
        *to = forward ? box->focus : length;
    } else {
        *from = 0;
        *to = length;
    }
    *from = std::clamp(*from, 0, length);
    *to = std::clamp(*to, 0, length);
    // An empty range, such as a bare caret with anchor equal to focus, counts as no selection.
    return *from < *to;
}

// The counterpart of selected_range for images and rules, which have no characters and are
// selected whole or not at all. Their anchor and focus only tell a side: 0 is before the box,
// anything else after it.
bool side_selected(const DrawState& state, const rt_box* box)
{
    if (state.selection_start < 0 || state.selection_end < 0)
        return false;
    const int32_t low = std::min(state.selection_start, state.selection_end);
    const int32_t high = std::max(state.selection_start, state.selection_end);
    if (box->serial < low || box->serial > high)
        return false;
    if (box->serial == state.selection_start && box->serial == state.selection_end)
        return box->anchor != box->focus;
    // A forward selection takes in its first box only if it starts before it (anchor 0); a
    // backward one only if it starts after it. The end box below follows the mirrored rule with
    // its focus.
    if (box->serial == state.selection_start)
        return (state.selection_start <= state.selection_end) == (box->anchor == 0);
    if (box->serial == state.selection_end)
        return (state.selection_start <= state.selection_end) == (box->focus != 0);
    return true;
}

void draw_decorations(const DrawState& state, const rt_box* box, int32_t color, int32_t x, int32_t width,
                      int32_t line_top, int32_t line_height)
{
    // Lines are placed from the line box, not from the glyphs, so neighbouring runs of different
    // sizes line up. With top 0, height 20 and thickness 1, a solid underline lies at 18, a double
    // one at 17 and 19, and a line-through at 10.
    const int32_t t = std::max(1, box->thickness);
    const int32_t bottom = line_top + line_height;
    // If both colours are -1, fill draws nothing, which is why the callers put RT_COLOR_DARK_EDGE
    // in place of an unset text colour.
    const int32_t decoration = box->decoration_color != -1 ? box->decoration_color : color;
    if ((box->run_flags & RT_RUN_UNDERLINE) != 0) {
        if (box->decoration_style == RT_DECORATION_SOLID) {
            fill(state.gfx, decoration, x, bottom - t - 1, width, t);
        } else if (box->decoration_style == RT_DECORATION_DOUBLE) {
            fill(state.gfx, decoration, x, bottom - 2 * t - 1, width, t);
            fill(state.gfx, decoration, x, bottom - 1, width, t);
        } else if (box->decoration_style == RT_DECORATION_WAVY) {
            const ui_rect under{x, bottom, width, t};
            (void)_ui_gfx_draw_squiggle(state.gfx, &under, decoration);
        }
    }
    if ((box->run_flags & RT_RUN_LINE_THROUGH) != 0)
        fill(state.gfx, decoration, x, line_top + (line_height - t + 1) / 2, width, t);
}

// Draws length characters of text at (x, y) in the colour (-1: the
// context's own); visual: the characters are already in display order.
void draw_run(const DrawState& state, const rt_box* box, const char16_t* text, int32_t length, int32_t x, int32_t y,
              int32_t width, int32_t height, int32_t color, int32_t extra_flags, bool visual)
{
    if (length <= 0)
        return;
    // The drawing calls below are given no length, so the slice is copied into a string of its
    // own. Its terminator is the extra unit, which has to come zeroed from getmem.
    auto* piece = static_cast<char16_t*>(getmem((static_cast<size_t>(length) + 1) * sizeof(char16_t)));
    if (piece == nullptr)
        return;
    std::memcpy(piece, text, static_cast<size_t>(length) * sizeof(char16_t));
    // Only the bits from 16 up of the run flags are passed on to the text calls; the low ones are
    // dropped here.
    int32_t flags = (box->run_flags & ~0xFFFF) | extra_flags;
    if (visual)
        flags |= UI_TEXT_VISUAL;
    // This also sets the foreground in the context, so it has to come before either drawing call.
    flags |= use_color(state, color);
    if (rt_has_style(box)) {
        const ui_rect rect{x, y, width, height};
        (void)_ui_style_draw_text(state.gfx, box->style_id, box->style_part, box->style_state, box->font, piece, flags,
                                  &rect);
    } else {
        const ui_point at{x, y};
        const ui_size size{width, height};
        (void)_ui_text_draw(piece, flags, box->font, &at, &size, UI_TEXT_ALIGN_LEFT, state.gfx);
    }
    freemem(piece);
}

// The display-order pieces of fragment f that a mixed line laid out, each
// at its own place; false when the fragment has none.
bool draw_pieces(const DrawState& state, const rt_box* box, int32_t f, int32_t text_dy, int32_t line_dy,
                 int32_t line_height, int32_t text_height)
{
    // The pieces of all fragments share one array, so it is searched in full for each fragment. A
    // true result tells draw_text that the fragment is done and its ordinary drawing must be
    // skipped.
    bool any = false;
    for (int32_t p = 0; p < xar_count(&box->pieces); ++p) {
        const rt_visual_piece& piece = box->pieces[p];
        if (piece.fragment != f)
            continue;
        any = true;
        const int32_t x = piece.rect.x + state.origin_x;
        const int32_t y = piece.rect.y + state.origin_y;
        // The offsets are relative to the piece's own top: line_dy leads to the top of the line
        // for the background, text_dy to the raised or lowered text.
        fill(state.gfx, box->background_color, x, y + line_dy, piece.rect.width, line_height);
        draw_run(state, box, piece.text, piece.length, x, y + text_dy, piece.rect.width, text_height, box->text_color,
                 0, true);
        draw_decorations(state, box, box->text_color != -1 ? box->text_color : RT_COLOR_DARK_EDGE, x,
                         piece.rect.width, y + line_dy, line_height);
    }
    return any;
}

int draw_text(const DrawState& state, const rt_box* box)
{
    const int32_t total = [&] {
        int32_t n = 0;
        while (box->text != nullptr && box->text[n] != 0)
            ++n;
        return n;
    }();
    int32_t selected_from = 0;
    int32_t selected_to = 0;
    const bool any_selected = selected_range(state, box, total, &selected_from, &selected_to);
    for (int32_t f = 0; f < box->fragment_count; ++f) {
        const rt_fragment& fragment = box->fragments[f];
        // Without the arrays the box was never broken: its single fragment starts at 0 and holds
        // the whole text, and the adjustment is zero.
        const int32_t start = box->fragment_starts != nullptr ? box->fragment_starts[f] : 0;
        const int32_t length = box->fragment_lengths != nullptr ? box->fragment_lengths[f] : total;
        const rt_fragment_adjust adjust = box->adjustments != nullptr ? box->adjustments[f] : rt_fragment_adjust{};
        const int32_t x = fragment.x + state.origin_x;
        const int32_t y = fragment.y + state.origin_y;
        int32_t width = fragment.width;
        // Widens the fragment to the full height of its line, so that backgrounds and selections
        // of uneven runs meet. With y 104, dy 4, height 12, descent 3 and to_bottom 1, the line
        // starts at 100 and is 20 high.
        const int32_t line_top = y - adjust.dy;
        const int32_t line_height = adjust.dy + fragment.height + box->descent + adjust.to_bottom;
        // Within that line a subscript sits on the bottom and a superscript at the top: in the
        // same example at 100 + 20 - 3 - 12 = 105 and at 100.
        int32_t text_y = y;
        if ((box->run_flags & RT_RUN_SUBSCRIPT) != 0)
            text_y = line_top + line_height - box->descent - fragment.height;
        else if ((box->run_flags & RT_RUN_SUPERSCRIPT) != 0)
            text_y = line_top;
        if (draw_pieces(state, box, f, text_y - y, line_top - y, line_height, fragment.height + box->descent))
            continue;
        int32_t extra = 0;
        bool truncated = false;
        // The full text is still passed on, with the width cut to what is left before the clip's
        // right edge and the ellipsis flag set. Fragments after this one are not drawn.
        if ((box->run_flags & RT_RUN_TRUNCATE) != 0 && x + width > state.clip.x + state.clip.width) {
            width = std::max(0, state.clip.x + state.clip.width - x);
            extra = UI_TEXT_ELLIPSIS;
            truncated = true;
        }
        // Cuts the selection down to this fragment, still counted in characters from the start of
        // the box's text.
        const int32_t from = std::max(selected_from, start);
        const int32_t to = std::min(selected_to, start + length);
        // A fully selected fragment is drawn once in the selection's colours. A partly selected
        // one is drawn plain first, and the selected part is then painted over it.
        const bool whole = any_selected && from <= start && to >= start + length;
        fill(state.gfx, whole ? COLOR_SELECTION : box->background_color, x, line_top, width, line_height);
        const int32_t color = whole ? COLOR_SELECTED_TEXT : box->text_color;
        const int32_t decoration_color = color != -1 ? color : RT_COLOR_DARK_EDGE;
        // Left-to-right text is passed as already in display order; text marked right-to-left
        // leaves the ordering to the drawing call.
        draw_run(state, box, box->text + start, length, x, text_y, width, fragment.height + box->descent, color, extra,
                 (box->run_flags & RT_RUN_RTL) == 0);
        draw_decorations(state, box, decoration_color, x, width, line_top, line_height);
        if (any_selected && !whole && from < to) {
            // The selected part again, on the selection colour.
            const int32_t before = _ui_html_measure_text(box, start, from - start);
            // For a fragment starting at 10 and a selection from 12 to 15, the offset is the width
            // of the two characters before and the inside that of the three selected.
            const int32_t inside = _ui_html_measure_text(box, from, to - from);
            fill(state.gfx, COLOR_SELECTION, x + before, line_top, inside, line_height);
            draw_run(state, box, box->text + from, to - from, x + before, text_y, inside,
                     fragment.height + box->descent, COLOR_SELECTED_TEXT, 0, (box->run_flags & RT_RUN_RTL) == 0);
            draw_decorations(state, box, COLOR_SELECTED_TEXT, x + before, inside, line_top, line_height);
        }
        if (truncated)
            return TRUNCATED;
    }
    return 0;
}

int draw_image(const DrawState& state, const rt_box* box)
{
    const rt_fragment_adjust adjust = box->adjustments != nullptr ? box->adjustments[0] : rt_fragment_adjust{};
    const int32_t x = box->x + state.origin_x;
    const int32_t y = box->y + state.origin_y;
    // An image cannot be shortened like text: if it would cross the right edge it is left out
    // altogether, and the drawing ends there.
    if ((box->run_flags & RT_RUN_TRUNCATE) != 0 && x + box->width > state.clip.x + state.clip.width)
        return TRUNCATED;
    const bool selected = side_selected(state, box);
    fill(state.gfx, selected ? COLOR_SELECTION : box->background_color, x, y - adjust.dy, box->width,
         box->height + adjust.dy + adjust.to_bottom);
    // The spacing is part of the box, so the background above covers it while the picture starts
    // inside it.
    const int32_t left = x + box->hspace;
    const int32_t top = y + box->vspace;
    if (_ui_html_image_failed(box->image)) {
        // The placeholder at its own size.
        const db_handle broken = _ui_html_broken_image();
        int32_t width = 0;
        int32_t height = 0;
        if (_ui_img_db_get_geometry(broken, &width, &height, nullptr, nullptr, nullptr) == 0 && width > 0 &&
            height > 0) {
            const ui_rect rect{left, top, width, height};
            (void)_ui_image_draw_stretched(broken, state.gfx, 0x40, &rect, nullptr, nullptr, 0, 0);
        }
    } else if (box->image_width > 0 && box->image_height > 0) {
        // A selected image is drawn in the selection's colours (one-bit and
        // mask images take them) and the style's selected look; the
        // context's colours are given back after.
        const int32_t foreground = _ui_gfx_get_native_fg_color(state.gfx);
        const int32_t background = _ui_gfx_get_native_bg_color(state.gfx);
        if (selected) {
            (void)_ui_gfx_set_fg_color(state.gfx, COLOR_SELECTED_TEXT);
            (void)_ui_gfx_set_bg_color(state.gfx, COLOR_SELECTION);
        }
        // The style draws the image when it can; else the image itself.
        const ui_rect rect{left, top, box->image_width, box->image_height};
        const char* name = _ui_img_db_get_name(box->image);
        const int32_t look = selected ? UI_STYLE_SELECTED : box->style_state;
        // The tests run in order: the image is stretched directly when the box has no style, the
        // image has no name, or the style reports failure with a nonzero result.
        if (!rt_has_style(box) || name == nullptr ||
            _ui_style_draw_image(state.gfx, box->style_id, box->style_part, look, name, 0x40, &rect) != 0)
            (void)_ui_image_draw_stretched(box->image, state.gfx, 0x40, &rect, nullptr, nullptr, 0, 0);
        if (selected) {
            (void)_ui_gfx_set_native_fg_color(state.gfx, foreground);
            (void)_ui_gfx_set_native_bg_color(state.gfx, background);
        }
    }
    return 0;
}

void draw_rule(const DrawState& state, const rt_box* box)
{
    const int32_t x = box->x + state.origin_x;
    const int32_t y = box->y + state.origin_y;
    // The selection goes under the bar, so it has to be filled first.
    if (side_selected(state, box))
        fill(state.gfx, COLOR_SELECTION, x, y, box->width, box->height);
    // For a rule image_height holds the thickness of the bar, which is centred in the box: a bar
    // of 2 in a height of 16 starts 7 below the top.
    const int32_t bar = box->image_height;
    const int32_t top = y + (box->height - bar) / 2;
    if (box->shaded != 0)
        _ui_html_draw_3d_border(state.gfx, ui_rect{x, top, box->width, bar}, RT_COLOR_DARK_EDGE, RT_COLOR_LIGHT_EDGE, 0, 1);
    else
        fill(state.gfx, box->text_color, x, top, box->width, bar);
}

void draw_marker(const DrawState& state, const rt_box* item)
{
    // The marker stands to the left of the item's own rectangle: an item at 40 has it at 24. The
    // placement has to leave that room.
    const int32_t x = item->x + state.origin_x - 16;
    const int32_t y = item->y + state.origin_y + 6;
    const int32_t color = item->text_color != -1 ? item->text_color : RT_COLOR_DARK_EDGE;
    if (item->list_type == RT_LIST_DISC) {
        const ui_rect rect{x, y, 5, 5};
        ui_gfx_brush brush = _ui_gfx_brush_create(state.gfx, color, 0);
        (void)_ui_gfx_fill_ellipses(state.gfx, brush, &rect, 1);
        (void)_ui_gfx_brush_delete(&brush);
    } else if (item->list_type == RT_LIST_SQUARE) {
        fill(state.gfx, color, x, y, 5, 5);
    } else if (item->list_type == RT_LIST_CIRCLE) {
        // One pixel larger on each side than the disc, so that the outline keeps the same centre.
        const ui_rect rect{x - 1, y - 1, 7, 7};
        ui_gfx_pen pen = _ui_gfx_pen_create(state.gfx, color, 0, 1);
        (void)_ui_gfx_draw_ellipses(state.gfx, pen, &rect, 1);
        (void)_ui_gfx_pen_delete(&pen);
    } else {
        // Letters and numbers: the marker text, measured and drawn through
        // the item's style when it has one.
        const char16_t* marker = _ui_html_list_marker(item->list_type, item->number);
        const bool styled = rt_has_style(item);
        ui_size size{};
        if (styled)
            (void)_ui_style_measure_text(item->style_id, item->style_part, item->font, marker,
                                         rt_text_length(marker), 0, &size);
        else
            (void)_ui_text_measure(marker, UI_TEXT_TO_END, 0, item->font, &size);
        // Passes the item's colour as it is: -1 gives marker text the caller's foreground, whereas
        // the drawn shapes above need a real colour and take RT_COLOR_DARK_EDGE.
        const int32_t flags = use_color(state, item->text_color);
        if (styled) {
            const ui_rect rect{x, y, size.width, size.height};
            (void)_ui_style_draw_text(state.gfx, item->style_id, item->style_part, item->style_state, item->font,
                                      marker, flags, &rect);
        } else {
            const ui_point at{x, y};
            (void)_ui_text_draw(marker, flags, item->font, &at, &size, UI_TEXT_ALIGN_LEFT, state.gfx);
        }
    }
}

int draw_box(const DrawState& state, const rt_box* box)
{
    const int32_t x = box->x + state.origin_x;
    const int32_t y = box->y + state.origin_y;
    // The children are passed over together with the box, so a child placed outside its parent's
    // rectangle may not show. The result is 0 and not TRUNCATED, so the siblings are still drawn.
    if (outside(state, x, y, box->width, box->height))
        return 0;
    int result = 0;
    switch (box->kind) {
    case RT_DOCUMENT: {
        // The area reaches to the clip's right and bottom edges rather than the document's own, so
        // a short document still colours the rest of its view.
        const int32_t left = std::max(state.clip.x, state.origin_x);
        const int32_t top = std::max(state.clip.y, state.origin_y);
        const ui_rect area{left, top, state.clip.x + state.clip.width - left, state.clip.y + state.clip.height - top};
        if (box->background_color != -1 && box->background_color != 255)
            fill(state.gfx, box->background_color, area.x, area.y, area.width, area.height);
        // The tiles scroll with the document unless the background is fixed.
        const db_handle background = box->zoomed_image != 0 ? box->zoomed_image : box->image;
        if (box->fixed_background != 0)
            _ui_html_tile_image(state.gfx, background, area, area.x, area.y);
        else
            _ui_html_tile_image(state.gfx, background, area, x, y);
        break;
    }
    case RT_TEXT:
        result = draw_text(state, box);
        break;
    case RT_IMAGE:
        result = draw_image(state, box);
        break;
    case RT_RULE:
        draw_rule(state, box);
        break;
    case RT_TABLE:
        fill(state.gfx, box->background_color, x, y, box->width, box->height);
        _ui_html_draw_3d_border(state.gfx, ui_rect{x, y, box->width, box->height}, box->light_edge, box->dark_edge,
                                0, box->border);
        break;
    case RT_CELL:
        fill(state.gfx, box->background_color, x, y, box->width, box->height);
        _ui_html_tile_image(state.gfx, box->zoomed_image != 0 ? box->zoomed_image : box->image,
                            ui_rect{x, y, box->width, box->height}, x, y);
        // The edge colours are passed in the opposite order to the table's: the table has its
        // light edge at the left and top and looks raised, the cell has its dark edge there and
        // looks sunken.
        _ui_html_draw_3d_border(state.gfx, ui_rect{x, y, box->width, box->height}, box->dark_edge, box->light_edge,
                                0, box->cell_border);
        break;
    case RT_LIST_ITEM:
        draw_marker(state, box);
        break;
    default:
        break;
    }
    if (result == TRUNCATED)
        return TRUNCATED;
    // The children that end above the clip or start below it are passed
    // over without a look; where no record of the placement tells, the
    // boxes of a flow still come in order down the page: once a block of it
    // starts below the clip, nothing after it shows.
    const int32_t clip_bottom = state.clip.y + state.clip.height;
    int32_t first = 0;
    int32_t end = 0;
    // The limits are turned back into document coordinates, in which the children are placed. The
    // result is a range from first up to, but not including, end.
    _ui_html_children_between(box, state.clip.y - state.origin_y, clip_bottom - state.origin_y, &first, &end);
    for (int32_t i = first; i < end; ++i) {
        const rt_box* child = box->children[i];
        // Only an unfloated block may end the loop. A float or an inline box can lie below the
        // clip while a later child still shows.
        if (child->block != 0 && child->float_kind == RT_FLOAT_NONE && child->y + state.origin_y >= clip_bottom)
            break;
        if (draw_box(state, child) == TRUNCATED)
            return TRUNCATED;
    }
    return 0;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border of two adjoining boxes matches just one.
bool in_rect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height)
{
    return x >= left && y >= top && x < left + width && y < top + height;
}

} // namespace

// The first colour goes to the left and top, the second to the right and bottom; sunken swaps
// them. A wider border is a set of one-pixel rings drawn inwards, so it takes its room from inside
// the rectangle.
void _ui_html_draw_3d_border(ui_gfx* gfx, const ui_rect& rect, int32_t color_a, int32_t color_b, int32_t sunken,
                             int32_t width)
{
    if (width <= 0 || rect.width <= 0 || rect.height <= 0)
        return;
    const int32_t first = sunken != 0 ? color_b : color_a;
    const int32_t second = sunken != 0 ? color_a : color_b;
    const int32_t right = rect.x + rect.width - 1;
    const int32_t bottom = rect.y + rect.height - 1;
    for (int32_t i = 0; i < width; ++i) {
        line(gfx, first, rect.x + i, bottom - i, rect.x + i, rect.y + i);
        line(gfx, first, rect.x + i, rect.y + i, right - i + 1, rect.y + i);
    }
    // With a height of 1 the bottom edge would fall on the same row as the top one and paint over
    // it.
    if (rect.height < 2)
        return;
    for (int32_t i = 0; i < width; ++i) {
        line(gfx, second, right - i, rect.y + i, right - i, bottom - i);
        line(gfx, second, right - i, bottom - i, rect.x + i - 1, bottom - i);
    }
}

// Returns -1 only when the context cannot be drawn on; a missing document or clip is nothing to
// draw and gives 0, and so does a truncated drawing. A null origin counts as 0, 0.
int _ui_html_draw(ui_gfx* gfx, rt_box* document, const ui_rect* clip, const ui_point* origin,
                  int32_t selection_start, int32_t selection_end)
{
    if (gfx == nullptr || _ui_gfx_is_drawable(gfx) == 0)
        return -1;
    if (document == nullptr || clip == nullptr)
        return 0;
    _ui_html_hover_register(document, clip, origin != nullptr ? *origin : ui_point{0, 0});
    // The values follow the order of the fields in DrawState. The foreground is read before
    // anything is drawn, because use_color changes it during the drawing and it is put back at the
    // end.
    const DrawState state{gfx,
                          *clip,
                          origin != nullptr ? origin->x : 0,
                          origin != nullptr ? origin->y : 0,
                          selection_start,
                          selection_end,
                          _ui_gfx_get_native_fg_color(gfx)};
    (void)draw_box(state, document);
    (void)_ui_gfx_set_native_fg_color(gfx, state.base_native);
    return 0;
}

rt_box* _ui_html_box_at_point(rt_box* box, int32_t x, int32_t y)
{
    if (box == nullptr || !in_rect(x, y, box->x, box->y, box->width, box->height))
        return nullptr;
    const int32_t count = _ui_html_child_count(box);
    // A box with children never answers for itself: a point in the gap between them gives null.
    // Where children overlap, the earlier one in the list wins.
    if (count > 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (rt_box* found = _ui_html_box_at_point(box->children[i], x, y))
                return found;
        }
        return nullptr;
    }
    // The rectangle of a broken box also covers places where none of its text stands, such as the
    // space beside a short last line, so the fragments are tested one by one.
    if (box->fragment_count < 2)
        return box;
    for (int32_t f = 0; f < box->fragment_count; ++f) {
        const rt_fragment& fragment = box->fragments[f];
        if (in_rect(x, y, fragment.x, fragment.y, fragment.width, fragment.height + box->descent))
            return box;
    }
    return nullptr;
}

// The point is in document coordinates, so a caller holding a position in the context has to take
// off the origin it drew with.
rt_box* _ui_html_hit_test(rt_box* document, int32_t x, int32_t y)
{
    return _ui_html_box_at_point(document, x, y);
}

// A null box clears the results, so the outcome of _ui_html_hit_test can be passed straight in.
// The strings still belong to the box and are gone once its document is freed.
void _ui_html_box_link(const rt_box* box, const char** target, const char16_t** help)
{
    if (target != nullptr)
        *target = box != nullptr ? box->href : nullptr;
    if (help != nullptr)
        *help = box != nullptr ? box->title : nullptr;
}

const char* _ui_html_box_name(const rt_box* box)
{
    if (box == nullptr)
        return nullptr;
    return box->name != nullptr ? box->name : box->id;
}

// Gives the rectangle in document coordinates, without the drawing origin; for a broken box it is
// the one around the whole box, not a single fragment.
int _ui_html_box_rect(const rt_box* box, ui_rect* out)
{
    if (box == nullptr || out == nullptr)
        return -1;
    *out = {box->x, box->y, box->width, box->height};
    return 0;
}

// The text is lent, not copied, and ends with the box. One paragraph may be spread over several
// text boxes, since add_text_line starts a new one at each change of font.
const char16_t* _ui_html_box_text(const rt_box* box)
{
    return box != nullptr && box->kind == RT_TEXT ? box->text : nullptr;
}
