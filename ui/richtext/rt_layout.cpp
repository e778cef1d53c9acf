// This module implements the flow layout of rich-text boxes: the measure
// pass that sizes every box for a width and cuts text into line fragments,
// and the placement pass that gives boxes and fragments their positions
// with line alignment, vertical alignment and floats. The measure pass
// keeps the lines it formed in the container, so that placement follows
// exactly the lines that were measured.
#include <algorithm>
#include <cstring>

#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_screen.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t LINE_GROWTH = 16;


// Only these three characters count as trailing space when a piece is trimmed; a no-break space
// keeps its width at the end of a line.
bool is_space(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Ascent and descent of a box's font; 0 without one.
int32_t ascent_of(int32_t font)
{
    const int32_t ascent = _ui_font_get_ascent(font);
    return ascent > 0 ? ascent : 0;
}

int32_t descent_of(int32_t font)
{
    const int32_t descent = _ui_font_get_descent(font);
    return descent > 0 ? descent : 0;
}

// Zero and RT_NATURAL are modes, not sizes: zero cuts text at each possible break and closes the
// line after each child, RT_NATURAL keeps a text whole. Arithmetic on a width has to leave both
// untouched.
bool is_real_width(int32_t width)
{
    return width != 0 && width != RT_NATURAL;
}

// The room narrowed by n on its right, when it is a real width.
rt_room narrowed(const rt_room& room, int32_t n)
{
    // The floor of 1 keeps a narrow room from becoming 0, which would switch the measure to the
    // cut-everywhere mode: a room of 30 narrowed by 40 gives 1.
    rt_room inner = room;
    if (is_real_width(room.width))
        inner.width = std::max(1, room.width - n);
    return inner;
}

// Brings the box back to its single-fragment state, in which fragments points at the box's own
// fields from x on instead of an allocation. Whatever is written to fragments[0] then lands in the
// box itself.
void clear_fragments(rt_box* box)
{
    // The inline fragment is part of the box and must not reach freemem.
    if (box->fragments != reinterpret_cast<rt_fragment*>(&box->x))
        freemem(box->fragments);
    box->fragments = reinterpret_cast<rt_fragment*>(&box->x);
    freemem(box->fragment_starts);
    box->fragment_starts = nullptr;
    freemem(box->fragment_lengths);
    box->fragment_lengths = nullptr;
    // Adjustments are one record per fragment, so they cannot outlive a change of the cuts;
    // placement makes them anew.
    freemem(box->adjustments);
    box->adjustments = nullptr;
    box->fragment_count = 1;
}

// Cuts [start, end) of the text at the last line-break position whose
// piece fits width; the end of the piece, or start when none fits.
int32_t fit_piece(const rt_box* box, btkUBreakIter* breaks, int32_t start, int32_t end, int32_t width)
{
    // Staying at start tells the caller that not even the first piece fits. Without an iterator
    // the only candidate is the whole rest of the text.
    int32_t best = start;
    for (int32_t at = breaks != nullptr ? breaks->Following(start) : end; at > start && at <= end;
         at = breaks->Following(at)) {
        // Trailing spaces do not count against the room: with space for just "abc", the piece "abc
        // " still fits, and the returned end lies after the space.
        int32_t trimmed = at;
        while (trimmed > start && is_space(box->text[trimmed - 1]))
            --trimmed;
        if (_ui_html_measure_text(box, start, trimmed - start) > width)
            break;
        best = at;
        // Without an iterator the loop has to end here, because its step calls through breaks.
        if (breaks == nullptr || at == end)
            break;
    }
    return best;
}

// Parallel arrays: entry i of each describes piece i, so they are appended together and counted by
// starts. _ui_html_measure_text_box copies them into the box and frees them.
struct Fragments {
    int32_t* starts = nullptr; // xar
    int32_t* lengths = nullptr;
    int32_t* widths = nullptr;
};

void add_fragment(Fragments& out, int32_t start, int32_t length, int32_t width)
{
    (void)rt_xar_append(&out.starts, 1, sizeof(int32_t), LINE_GROWTH, &start);
    (void)rt_xar_append(&out.lengths, 1, sizeof(int32_t), LINE_GROWTH, &length);
    (void)rt_xar_append(&out.widths, 1, sizeof(int32_t), LINE_GROWTH, &width);
}

// ---- Lines ---------------------------------------------------------------------------------------------

struct LineMetrics {
    int32_t width = 0;
    // above and below are the largest extents over and under the baseline, taken from the pieces
    // that sit on it.
    int32_t above = 0;      // A
    int32_t below = 0;      // D
    // The text's share is kept apart because line_height centres only the text against the middle
    // boxes.
    int32_t text_above = 0; // T_a
    int32_t text_below = 0; // T_d
    int32_t middle = 0;     // M
    int32_t top = 0;        // P
    // How far under the baseline the middle boxes end; valid only once line_height has run.
    int32_t middle_depth = 0;
    // The line owns the items from first_item up to first_item + items in the container's item
    // array.
    int32_t first_item = 0;
    int32_t items = 0;
};

// A piece of a line: a box, or one fragment of a text box.
struct Piece {
    rt_box* box;
    int32_t fragment; // -1 for the whole box
    int32_t width;
    int32_t above;
    int32_t below;
    int32_t height;
    int32_t valign;
};

Piece piece_of(rt_box* box, int32_t fragment)
{
    // The baseline of a whole box lies descent above its bottom edge, so a box with descent 0
    // stands on the baseline.
    Piece piece{box, fragment, box->width, box->height - box->descent, box->descent, box->height, box->valign};
    if (box->kind == RT_TEXT) {
        const rt_fragment& f = box->fragments[fragment < 0 ? 0 : fragment];
        piece.width = f.width;
        // A fragment's height holds the ascent alone; the descent is the same for all fragments,
        // is stored once in the box and has to be added for the full height.
        piece.above = f.height;
        piece.below = box->descent;
        piece.height = f.height + box->descent;
        // Text stays on the baseline whatever alignment its box carries.
        piece.valign = -1;
    }
    return piece;
}

void line_add(LineMetrics& line, const Piece& piece)
{
    // Middle (1) and top (3) boxes are not tied to the baseline, so they record only their height;
    // line_height decides what they add to the line.
    if (piece.valign == 1) {
        line.middle = std::max(line.middle, piece.height);
    } else if (piece.valign == 3) {
        line.top = std::max(line.top, piece.height);
    } else {
        line.above = std::max(line.above, piece.above);
        line.below = std::max(line.below, piece.below);
        if (piece.box->kind == RT_TEXT) {
            line.text_above = std::max(line.text_above, piece.above);
            line.text_below = std::max(line.text_below, piece.below);
        }
    }
    line.width += piece.width;
    ++line.items;
}

// The line's height, with text centred against the middle boxes.
int32_t line_height(LineMetrics& line)
{
    // Unless the text is shorter than the tallest middle box, middle boxes simply end at the
    // line's lowest depth.
    line.middle_depth = line.below;
    if (line.text_above + line.text_below < line.middle) {
        // With text 12 above and 4 below and a middle box of 40, the text moves to 12 + (40 - 16)
        // / 2 = 24 above, leaving 16 below. Taking below as the remainder keeps an odd pixel: for
        // 41 the split is 24 and 17.
        const int32_t text_above = line.text_above + (line.middle - line.text_above - line.text_below) / 2;
        line.above = std::max(line.above, text_above);
        line.below = std::max(line.below, line.middle - text_above);
        line.middle_depth = line.middle - text_above;
    }
    // Top boxes hang from the upper edge and matter only when they are taller than the rest of the
    // line.
    return std::max(line.above + line.below, line.top);
}

// The flow of a container: its lines with their pieces, kept for the
// placement.
struct Flow {
    // Both arrays pass to the container at the end of _ui_html_measure_flow; the Flow does not
    // free them.
    rt_flow_line* lines = nullptr; // xar
    rt_flow_item* items = nullptr; // xar
    LineMetrics line;
    // Top of the line being formed, relative to the container.
    int32_t y = 0;
    int32_t widest = 0;
    // The float beside the lines: its side, width and the height left.
    int32_t float_side = RT_FLOAT_NONE;
    int32_t float_width = 0;
    int32_t float_left = 0;
    int32_t float_bottom = 0;
};

int32_t flow_indent(const Flow& flow)
{
    // Only a left float pushes lines to the right; a right float just shortens them.
    return flow.float_side == RT_FLOAT_LEFT ? flow.float_width : 0;
}

int32_t flow_room(const Flow& flow, int32_t width)
{
    if (!is_real_width(width))
        return width;
    // A float as wide as the room leaves 0, and a child measured with 0 is cut at each break.
    return flow.float_side != RT_FLOAT_NONE ? std::max(0, width - flow.float_width) : width;
}

void flow_item(Flow& flow, const Piece& piece, int32_t x)
{
    // The y stays 0 because a line's pieces get their height position from the line at placement;
    // only floats store a y of their own.
    const rt_flow_item item{piece.box, piece.fragment, x, 0};
    (void)rt_xar_append(&flow.items, 1, sizeof item, LINE_GROWTH, &item);
}

void end_float(Flow& flow)
{
    // Continues below the float. The current line must be closed first, since y is that line's
    // top. With no float standing nothing moves, as y has already passed the last float's bottom.
    flow.y = std::max(flow.y, flow.float_bottom);
    flow.float_side = RT_FLOAT_NONE;
    flow.float_width = 0;
}

void close_line(Flow& flow)
{
    // An empty line is not recorded and adds no height, so callers may close twice in a row, as a
    // block followed by a clearing line break does.
    if (flow.line.items == 0)
        return;
    // Has to come before the record is built, because it also updates above and middle_depth,
    // which the record copies.
    const int32_t height = line_height(flow.line);
    const rt_flow_line line{flow.y,          height,           flow.line.width, flow.line.above,
                            flow.line.middle_depth, flow_indent(flow), flow.line.first_item, flow.line.items};
    (void)rt_xar_append(&flow.lines, 1, sizeof line, LINE_GROWTH, &line);
    // Lines beside a float need the float's width as well as their own.
    flow.widest = std::max(flow.widest, flow.line.width + (flow.float_side != RT_FLOAT_NONE ? flow.float_width : 0));
    flow.y += height;
    // A float 50 high starting at 0 beside lines of 20 covers three of them; after the third y is
    // 60 and the next line has the full room.
    if (flow.float_side != RT_FLOAT_NONE && flow.y >= flow.float_bottom)
        flow.float_side = RT_FLOAT_NONE;
    flow.line = LineMetrics{};
    flow.line.first_item = xar_count(&flow.items);
}

void place_piece(Flow& flow, const Piece& piece)
{
    // The item's x is the line width so far, so it must be taken before line_add grows that width.
    flow_item(flow, piece, flow.line.width);
    line_add(flow.line, piece);
}

bool floats_aside(const rt_box* box)
{
    // Any other kind of box flows within the lines even when its float_kind is set.
    return (box->kind == RT_IMAGE || box->kind == RT_TABLE) &&
           (box->float_kind == RT_FLOAT_LEFT || box->float_kind == RT_FLOAT_RIGHT);
}

} // namespace

int32_t _ui_html_measure_text(const rt_box* box, int32_t start, int32_t length)
{
    // The range is not checked against the text; callers keep start + length within it. A failed
    // measurement counts as width 0.
    if (length <= 0 || box->text == nullptr)
        return 0;
    if (rt_has_style(box)) {
        ui_size size{0, 0};
        if (_ui_style_measure_text(box->style_id, box->style_part, box->font, box->text + start, length, 0, &size) != 0)
            return 0;
        return size.width > 0 ? size.width : 0;
    }
    const int32_t width = _ui_text_width(box->text + start, length, 0, box->font);
    return width > 0 ? width : 0;
}

void _ui_html_measure_text_box(rt_box* box, const rt_room& room, int32_t position, int32_t at_left_edge,
                               int32_t after_block)
{
    clear_fragments(box);
    const int32_t length = rt_text_length(box->text);
    const int32_t ascent = ascent_of(box->font);
    box->descent = descent_of(box->font);
    int32_t start = 0;
    // In the natural mode a text that follows a block loses one leading space.
    if (room.width == RT_NATURAL && after_block != 0 && length > 0 && box->text[0] == ' ')
        start = 1;
    const int32_t whole = _ui_html_measure_text(box, start, length - start);
    // One fragment is enough when nothing may break or when the text fits right of position: with
    // a room of 100 and position 70, a text of 30 stays whole and one of 31 is cut.
    if (room.width == RT_NATURAL || box->wrap == 0 || (is_real_width(room.width) && whole <= room.width - position)) {
        box->width = whole;
        box->height = ascent + box->descent;
        // These writes go through the inline fragment into the box itself, so they come after the
        // box's own fields; piece_of expects the ascent as the fragment's height.
        box->fragments[0].width = whole;
        box->fragments[0].height = ascent;
        // Start and length arrays are needed only when the single fragment does not cover the
        // whole text; otherwise they stay null.
        if (start > 0) {
            box->fragment_starts = static_cast<int32_t*>(getmem(sizeof(int32_t)));
            box->fragment_lengths = static_cast<int32_t*>(getmem(sizeof(int32_t)));
            if (box->fragment_starts != nullptr && box->fragment_lengths != nullptr) {
                box->fragment_starts[0] = start;
                box->fragment_lengths[0] = length - start;
            }
        }
        return;
    }
    btkUBreakIter* breaks = nullptr;
    // When no iterator can be set up, breaks is tested for null below and the rest of the text
    // counts as one unbreakable piece.
    if (btk_ubrk_open(&breaks, 0, BTK_BREAK_LINE) != 0 || breaks->SetText(reinterpret_cast<const UChar*>(box->text)) != 0)
        btk_ubrk_close(&breaks);
    Fragments out;
    // Only the first piece shares its line with earlier boxes; the later ones get the whole room.
    int32_t available = std::max(0, room.width - position);
    bool first = true;
    while (start < length) {
        int32_t end = length;
        int32_t width = _ui_html_measure_text(box, start, end - start);
        if (width > available || room.width == 0) {
            end = fit_piece(box, breaks, start, length, available);
            if (end == start) {
                const bool single_space = length == 1 && box->text[0] == ' ';
                // On a fresh line waiting brings no more room, so one unbreakable piece is taken
                // even though it is too wide. This also guarantees progress, because first is
                // false from the second round on.
                if (!first || at_left_edge != 0 || single_space) {
                    // A piece wider than the room takes a line of its own.
                    end = breaks != nullptr ? breaks->Following(start) : length;
                    if (end <= start || end > length)
                        end = length;
                    // The width is capped so that an overlong piece does not widen the line. For a
                    // room of 0 the real width is kept instead, which makes the widest piece the
                    // smallest width the text can have.
                    width = std::min(_ui_html_measure_text(box, start, end - start), std::max(available, 0));
                    if (room.width == 0)
                        width = _ui_html_measure_text(box, start, end - start);
                } else {
                    // An empty fragment closes off the current line. With 10 left of a room of 100
                    // and a first word of 28, the cuts are length 0 here and then the text from
                    // offset 0 with all 100.
                    width = 0; // the text starts on the next line
                }
            } else {
                int32_t trimmed = end;
                while (trimmed > start && is_space(box->text[trimmed - 1]))
                    --trimmed;
                // The width leaves out trailing spaces but the length keeps them, so the fragments
                // together still cover each character of the text.
                width = _ui_html_measure_text(box, start, trimmed - start);
            }
        }
        add_fragment(out, start, end - start, width);
        start = end;
        first = false;
        available = room.width;
    }
    btk_ubrk_close(&breaks);
    const int32_t count = xar_count(&out.starts);
    // A single cut always spans the whole text here, so the inline fragment serves and no arrays
    // are stored. An empty text gets width 0 but keeps the font's height.
    if (count <= 1) {
        box->width = count == 1 ? out.widths[0] : 0;
        box->height = ascent + box->descent;
        box->fragments[0].width = box->width;
        box->fragments[0].height = ascent;
    } else {
        box->fragments = static_cast<rt_fragment*>(getmem(sizeof(rt_fragment) * count));
        box->fragment_starts = static_cast<int32_t*>(getmem(sizeof(int32_t) * count));
        box->fragment_lengths = static_cast<int32_t*>(getmem(sizeof(int32_t) * count));
        if (box->fragments == nullptr || box->fragment_starts == nullptr || box->fragment_lengths == nullptr) {
            freemem(box->fragment_starts);
            freemem(box->fragment_lengths);
            box->fragment_starts = box->fragment_lengths = nullptr;
            if (box->fragments != nullptr)
                freemem(box->fragments);
            box->fragments = reinterpret_cast<rt_fragment*>(&box->x);
        } else {
            box->fragment_count = count;
            box->width = 0;
            for (int32_t i = 0; i < count; ++i) {
                box->fragments[i] = rt_fragment{0, 0, out.widths[i], ascent};
                box->fragment_starts[i] = out.starts[i];
                box->fragment_lengths[i] = out.lengths[i];
                box->width = std::max(box->width, out.widths[i]);
            }
            // Provisional size, as if the fragments were stacked; _ui_html_place_flow replaces it
            // with the bounds of the placed fragments.
            box->height = count * (ascent + box->descent);
        }
    }
    xar_free(&out.starts);
    xar_free(&out.lengths);
    xar_free(&out.widths);
}

void _ui_html_measure_flow(rt_box* container, const rt_room& room, int32_t, int32_t fixed)
{
    // The container owns the lines and items of its last measure, and measuring again replaces
    // them.
    xar_free(&container->lines);
    xar_free(&container->items);
    Flow flow;
    const bool natural = room.width == RT_NATURAL;
    const int32_t count = _ui_html_child_count(container);
    const rt_box* previous = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        rt_box* child = container->children[i];
        const int32_t available = flow_room(flow, room.width);
        // A float first on its line stands aside.
        if (!natural && floats_aside(child) && flow.line.items == 0 && flow.float_side == RT_FLOAT_NONE) {
            _ui_html_measure(child, room, 0, fixed);
            flow.float_side = child->float_kind;
            flow.float_width = child->width;
            flow.float_bottom = flow.y + child->height;
            // Fragment -2 marks a float that belongs to no line. Its x is 0 for the left side and
            // -1 for the right, and its y is already final within the container.
            const rt_flow_item item{child, -2, child->float_kind == RT_FLOAT_LEFT ? 0 : -1, flow.y};
            (void)rt_xar_append(&flow.items, 1, sizeof item, LINE_GROWTH, &item);
            // The float's item sits in the same array, so the line's range has to start after it.
            flow.line.first_item = xar_count(&flow.items);
            previous = child;
            continue;
        }
        const rt_room child_room{room.x, room.y, available, room.height};
        if (child->kind == RT_TEXT) {
            // A float counts as a block here, because the text after it starts at the edge of its
            // line.
            const bool after_block = previous == nullptr || previous->block != 0 || floats_aside(previous);
            _ui_html_measure_text_box(child, child_room, flow.line.width,
                                      flow.line.width == 0 ? 1 : 0, after_block ? 1 : 0);
        } else if (child->kind == RT_LINE_BREAK) {
            child->width = 0;
            // A line break gets the font's height only when it opens a line, which makes a blank
            // line; after other pieces it is 0 and leaves the line's height alone.
            const bool at_start = flow.line.items == 0;
            child->descent = at_start ? descent_of(child->font) : 0;
            child->height = at_start ? ascent_of(child->font) + child->descent : 0;
        } else {
            _ui_html_measure(child, child_room, flow.line.width, fixed);
        }
        const Piece first = piece_of(child, child->kind == RT_TEXT ? 0 : -1);
        // An empty first fragment stays on the current line, which the fragment loop then closes,
        // so the text starts on the next one without an extra break here.
        if (flow.line.items > 0 && first.width != 0 && is_real_width(room.width)) {
            // A text with several fragments was already cut to the room left, so only single
            // pieces are tested: with 80 used of 100, an image of 30 moves down.
            const bool too_wide = child->fragment_count == 1 && flow.line.width + first.width > available;
            if (too_wide || flow.line.width >= available) {
                // A piece that does not fit beside the float goes below it, not just to the next
                // line.
                const bool below_float = flow.float_side != RT_FLOAT_NONE && too_wide;
                close_line(flow);
                if (below_float)
                    end_float(flow);
            }
        }
        for (int32_t f = 0; f < child->fragment_count; ++f) {
            place_piece(flow, piece_of(child, child->kind == RT_TEXT ? f : -1));
            // Each fragment but the last ends its line; the last leaves it open for the next
            // child.
            if (f + 1 < child->fragment_count)
                close_line(flow);
        }
        // In a room of 0 each child stands alone, so the widest line becomes the smallest width
        // the container can take.
        if (child->block != 0 || room.width == 0)
            close_line(flow);
        if (child->kind == RT_LINE_BREAK && child->clear != 0) {
            close_line(flow);
            end_float(flow);
        }
        previous = child;
    }
    close_line(flow);
    container->lines = flow.lines;
    container->items = flow.items;
    container->width = flow.widest;
    // A float that reaches below the last line still has to be enclosed.
    container->height = std::max(flow.y, flow.float_side != RT_FLOAT_NONE ? flow.float_bottom : 0);
    // A float without lines beside it never entered widest, so the floats are checked on their
    // own.
    for (int32_t i = 0; i < xar_count(&flow.items); ++i) {
        if (flow.items[i].fragment == -2) {
            container->width = std::max(container->width, flow.items[i].box->width);
            container->height = std::max(container->height, flow.items[i].y + flow.items[i].box->height);
        }
    }
    // A container stands on the baseline of its parent's line with its bottom edge.
    container->descent = 0;
}

void _ui_html_measure(rt_box* box, const rt_room& room, int32_t position, int32_t fixed)
{
    switch (box->kind) {
    case RT_TEXT:
        _ui_html_measure_text_box(box, room, position, position == 0 ? 1 : 0, 0);
        break;
    case RT_IMAGE:
        box->width = std::max(0, box->image_width) + 2 * box->hspace;
        box->height = std::max(0, box->image_height) + 2 * box->vspace;
        // Alignment 2 puts half the image under the baseline: a height of 50 gives 25 above and 25
        // below.
        box->descent = box->valign == 2 ? box->height / 2 : 0;
        break;
    case RT_PARAGRAPH_END:
        box->width = box->height = 0;
        break;
    case RT_LINE_BREAK:
        box->width = 0;
        box->descent = descent_of(box->font);
        box->height = ascent_of(box->font) + box->descent;
        break;
    case RT_RULE:
        // A rule asks for a token width so that it does not widen its container;
        // _ui_html_place_box stretches it to the room.
        box->width = 1;
        box->height = std::max(_ui_font_get_height(box->font), box->image_height);
        break;
    case RT_QUOTATION:
    case RT_LIST:
    case RT_DEFINITION: {
        // A quotation is indented on both sides (twice 40), the others only on the left;
        // _ui_html_place_box uses the same amounts, and the two must agree.
        const int32_t indent = _ui_scale(box->kind == RT_QUOTATION ? 80 : 40);
        _ui_html_measure_flow(box, narrowed(room, indent), position, fixed);
        // The flow was measured without the indent, so it is added back to get the outer width.
        box->width += indent;
        break;
    }
    case RT_TABLE:
        _ui_html_measure_table(box, room, position, fixed);
        break;
    case RT_ROW:
        _ui_html_measure_row(box, room, position, fixed);
        break;
    case RT_CELL:
        _ui_html_measure_cell(box, room, position);
        break;
    case RT_DOCUMENT: {
        const int32_t sides = box->margins[0] + box->margins[2];
        rt_room inner = room;
        if (is_real_width(room.width))
            inner.width = std::max(1, room.width - sides);
        _ui_html_measure_flow(box, inner, 0, fixed);
        box->width += sides;
        box->height += box->margins[1] + box->margins[3];
        break;
    }
    default:
        _ui_html_measure_flow(box, room, position, fixed);
        break;
    }
}

void _ui_html_layout(rt_box* document, int32_t width)
{
    if (document == nullptr)
        return;
    // Width 0 is passed on as it is and selects the cut-everywhere mode.
    if (width < 0)
        width = RT_UNLIMITED;
    const int32_t fixed = width != RT_UNLIMITED ? 1 : 0;
    _ui_html_measure(document, rt_room{0, 0, width, 0}, 0, fixed);
}

// ---- Placement -----------------------------------------------------------------------------------------

namespace {

// Positions one piece of a line.
void position_piece(rt_box* container, const rt_flow_line& line, const rt_flow_item& item, int32_t shift,
                    int32_t left)
{
    rt_box* box = item.box;
    // Computed again from the box, so its sizes must still be those of the measure pass.
    const Piece piece = piece_of(box, item.fragment);
    const int32_t top = container->y + line.y;
    // The baseline lies line.above under the line's top. In the line_height example a middle box
    // of 40 gets 16 + 24 - 40 = 0, exactly the top, while the text starts at 24 - 12 = 12.
    int32_t y = top + line.above - piece.above;
    if (piece.valign == 1)
        y = top + line.middle_depth + line.above - piece.height;
    else if (piece.valign == 3)
        y = top;
    const int32_t x = left + line.indent + item.x + shift;
    if (box->kind == RT_TEXT) {
        // With a single fragment this is the box's own position; with several, the box gets its
        // bounds later in _ui_html_place_flow.
        rt_fragment& f = box->fragments[item.fragment < 0 ? 0 : item.fragment];
        f.x = x;
        f.y = y;
        if (box->adjustments != nullptr) {
            rt_fragment_adjust& a = box->adjustments[item.fragment < 0 ? 0 : item.fragment];
            a.shift = shift;
            // The gaps between the piece and its line: for text of 16 starting at 12 in a line of
            // 40, dy is 12 and to_bottom is 40 - 28 = 12.
            a.dy = y - top;
            a.reserved = 0;
            a.to_bottom = top + line.height - (y + piece.height);
        }
    } else {
        box->x = x;
        box->y = y;
    }
}

} // namespace

void _ui_html_place_flow(rt_box* container, const rt_rect_bounds& rect)
{
    // Room and left edge are taken now because the container's x may move at the end.
    const int32_t room = rect.right - container->x;
    const int32_t left = container->x;
    const int32_t line_count = xar_count(&container->lines);
    const int32_t item_count = xar_count(&container->items);
    // Every text box gets its adjustments before the lines are walked.
    for (int32_t i = 0; i < _ui_html_child_count(container); ++i) {
        rt_box* child = container->children[i];
        if (child->kind == RT_TEXT) {
            _ui_html_free_pieces(child);
            freemem(child->adjustments);
            // One record per fragment of the latest measure; after a failed allocation the pointer
            // is null and position_piece skips the records.
            child->adjustments = static_cast<rt_fragment_adjust*>(getmem(sizeof(rt_fragment_adjust) * child->fragment_count));
        }
    }
    for (int32_t i = 0; i < item_count; ++i) {
        const rt_flow_item& item = container->items[i];
        if (item.fragment == -2) {
            // A float at its side of the room.
            item.box->x = item.x == 0 ? left : rect.right - item.box->width;
            item.box->y = container->y + item.y;
        }
    }
    for (int32_t l = 0; l < line_count; ++l) {
        const rt_flow_line& line = container->lines[l];
        const int32_t free_room = room - line.indent - line.width;
        int32_t shift = 0;
        // Align 1 moves the line to the right and 2 to the centre: 60 free gives a shift of 60 or
        // 30. A line wider than the room gets 0 and starts at the left.
        if (container->align == 1)
            shift = std::max(0, free_room);
        else if (container->align == 2)
            shift = std::max(0, free_room / 2);
        for (int32_t i = line.first_item; i < line.first_item + line.items && i < item_count; ++i)
            position_piece(container, line, container->items[i], shift, left);
    }
    // Needs the positions just set, and runs before the bounds are taken so that these include any
    // fragment it moves.
    _ui_html_bidi_lines(container);
    int32_t smallest_x = container->x;
    for (int32_t i = 0; i < _ui_html_child_count(container); ++i) {
        rt_box* child = container->children[i];
        if (child->kind == RT_TEXT && child->fragment_count > 1) {
            int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
            for (int32_t f = 0; f < child->fragment_count; ++f) {
                const rt_fragment& fr = child->fragments[f];
                x0 = std::min(x0, fr.x);
                y0 = std::min(y0, fr.y);
                x1 = std::max(x1, fr.x + fr.width);
                // The descent is added because a fragment's height ends at the baseline.
                y1 = std::max(y1, fr.y + fr.height + child->descent);
            }
            child->x = x0;
            child->y = y0;
            child->width = x1 - x0;
            child->height = y1 - y0;
        }
        smallest_x = std::min(smallest_x, child->x);
    }
    // The container grows to the left to cover a child that starts before it; its lines are
    // already placed and do not follow.
    container->x = smallest_x;
    for (int32_t i = 0; i < _ui_html_child_count(container); ++i)
        _ui_html_place_box(container->children[i], rect);
    // Comes last, since it reads the children's y and height, which placing them can still change.
    _ui_html_index_reach(container);
}

void _ui_html_place_box(rt_box* box, const rt_rect_bounds& rect)
{
    switch (box->kind) {
    case RT_RULE:
        // The rule runs from its own x, or the room's left edge if that is further right, to the
        // right edge, and is at least 1 wide.
        box->x = rect.left > box->x ? rect.left : box->x;
        box->width = std::max(1, rect.right - box->x);
        break;
    case RT_QUOTATION:
    case RT_DEFINITION:
    case RT_LIST: {
        const int32_t indent = _ui_scale(40);
        const int32_t right = box->kind == RT_QUOTATION ? indent : 0;
        const int32_t outer = box->x;
        box->x += indent;
        _ui_html_place_flow(box, rt_rect_bounds{rect.left, rect.right - right});
        // The content was placed from the indented x; the box then takes its outer edge back, so
        // that it covers the indent its width includes.
        box->x = std::min(box->x, outer);
        break;
    }
    case RT_TABLE:
        _ui_html_place_table(box);
        break;
    case RT_BLOCK:
    case RT_DEFINITION_LIST:
    case RT_TERM:
    case RT_LIST_ITEM:
        _ui_html_place_flow(box, rect);
        break;
    default:
        break;
    }
}

void _ui_html_index_reach(rt_box* box)
{
    const int32_t count = _ui_html_child_count(box);
    // The buffer is kept while the number of children stays the same. When the allocation fails
    // reach_count is 0, and _ui_html_children_between falls back to all children.
    if (count != box->reach_count) {
        freemem(box->reach);
        box->reach = count > 0 ? static_cast<int32_t*>(getmem(2 * sizeof(int32_t) * static_cast<size_t>(count)))
                               : nullptr;
        box->reach_count = box->reach != nullptr ? count : 0;
    }
    // The boxes of a line sit at different depths, so a later child may end
    // above an earlier one or start above it: the running extremes keep
    // both halves sorted.
    const int32_t n = box->reach_count;
    int32_t lowest = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
        const rt_box* child = box->children[i];
        // Entry i is the lowest bottom among children 0 to i: bottoms of 20, 15 and 30 are stored
        // as 20, 20, 30.
        lowest = std::max(lowest, child->y + child->height);
        box->reach[i] = lowest;
    }
    int32_t highest = INT32_MAX;
    for (int32_t i = n - 1; i >= 0; --i) {
        // Entry n + i is the highest top among child i and those after it: tops of 4, 0 and 20 are
        // stored as 0, 0, 20.
        highest = std::min(highest, box->children[i]->y);
        box->reach[n + i] = highest;
    }
}

// Gives the half-open range of children that may touch the band from top to bottom. It can include
// some that do not, so a caller still has to test each one.
void _ui_html_children_between(const rt_box* box, int32_t top, int32_t bottom, int32_t* first, int32_t* end)
{
    const int32_t count = _ui_html_child_count(box);
    *first = 0;
    *end = count;
    // Without an index that matches the present children the whole range stands, which is slower
    // but complete.
    if (box->reach_count == 0 || box->reach_count != count)
        return;
    // With bottoms 20, 20, 30 and tops 0, 5, 20, the band 18 to 20 gives children 0 and 1: the
    // first bottom not less than 18 is at 0, the first top not less than 20 at 2.
    const int32_t* bottoms = box->reach;
    const int32_t* tops = box->reach + count;
    *first = static_cast<int32_t>(std::lower_bound(bottoms, bottoms + count, top) - bottoms);
    *end = std::max(*first, static_cast<int32_t>(std::lower_bound(tops, tops + count, bottom) - tops));
}

// _ui_html_layout must have run for the width first, because placement walks the lines and items
// it left in the boxes.
void _ui_html_get_extent(rt_box* document, ui_rect* rectangle)
{
    if (document == nullptr || rectangle == nullptr)
        return;
    document->x = rectangle->x;
    document->y = rectangle->y;
    // The document fills a wider rectangle but does not shrink below its measured width.
    document->width = std::max(rectangle->width, document->width);
    const int32_t content_x = document->x + document->margins[0];
    const int32_t content_y = document->y + document->margins[1];
    const int32_t right = document->x + document->width - document->margins[2];
    // The content is a left-aligned block at the margins.
    const int32_t x = document->x;
    const int32_t y = document->y;
    // _ui_html_place_flow takes the container's x and y as the content's origin, so the document
    // stands at its margins during the call and gets its own corner back afterwards.
    document->x = content_x;
    document->y = content_y;
    const int32_t align = document->align;
    // Set to 0 for the call only, so that the document's own alignment does not shift its lines.
    document->align = 0;
    _ui_html_place_flow(document, rt_rect_bounds{content_x, right});
    document->align = align;
    document->x = x;
    document->y = y;
    // The callers that size their content read the extent back.
    rectangle->width = document->width;
    rectangle->height = document->height;
}
