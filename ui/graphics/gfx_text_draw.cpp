// Drawing plain text: shortening to the width, reordering into visual
// order, the right edge of right-to-left text, the driver's run, underline
// and strike-through in the context's colour, and tab fields placed at
// their stops (shortened when a field does not fit its cell, split at a
// backspace into a left and a right-aligned part).
#include <algorithm>

#include "ui/graphics/internal/gfx_text_internal.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// One pixel at the display scale.
int32_t scaled_pixel()
{
    return _ui_krn_seam_scale_init(1);
}

struct TextField {
    const char16_t* text; // into the drawn copy; fields end at a tab or the end
    int32_t length;
    int32_t width;
    int32_t height;
    // The left edge, or the right edge for right-to-left text, which is how _ui_text_draw takes a
    // position.
    int32_t x;
};

int32_t text_field_offset(int32_t i, int32_t stop_count, const int32_t* stops, int32_t tab, int32_t* running)
{
    // Field 0 sits at the position itself, so i must be at least 1. Past the last stop, fields
    // follow at steps of tab: stops {50, 120} with tab 40 put field 3 at 160.
    if (stop_count > 0)
        return i <= stop_count ? stops[i - 1] : stops[stop_count - 1] + (i - stop_count) * tab;
    // *running comes in as the end of the previous field and moves to the next multiple of |tab|
    // strictly beyond it: 100 and 96 both go to 128 for tab -32. It is written back so that the
    // following field counts on from there.
    if (tab < 0) {
        *running = *running - *running % tab - tab;
        return *running;
    }
    return tab == 0 ? *running : i * tab;
}

int draw_span(const char16_t* text, int32_t length, int32_t flags, ui_font font, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t alignment, ui_gfx* gfx)
{
    // A span inside a line has no terminator of its own, and _ui_text_draw reads up to one, hence
    // the copy.
    char16_t* copy = gfx_text_copy(text, length);
    const ui_point position{x, y};
    const ui_size size{width, height};
    const int result = _ui_text_draw(copy, flags, font, &position, &size, alignment, gfx);
    freemem(copy);
    return result;
}

// A field that must end before the next one: shortened, or split at its
// backspace into a left part and a part that ends at the next field.
int draw_bounded_field(const TextField& field, int32_t next_x, int32_t direction, int32_t gap, int32_t flags,
                       ui_font font, int32_t y, int32_t alignment, ui_gfx* gfx)
{
    // Room in the reading direction. Right to left, a field at 300 with the next at 200 and a gap
    // of 10 has -1 * (200 - 300) - 10 = 90.
    const int32_t available = direction * (next_x - field.x) - gap;
    const char16_t* backspace = std::find(field.text, field.text + field.length, u'\b');
    if (backspace != field.text + field.length) {
        const int32_t left_length = static_cast<int32_t>(backspace - field.text);
        const int32_t right_length = field.length - left_length - 1;
        // The right part starts its own width before next_x, so that it ends there; right to left
        // that start is the larger x. The left part gets the rest of the room, but not less than
        // 0.
        ui_size right{};
        (void)gfx_text_measure_span(backspace + 1, right_length, flags | UI_TEXT_CONTINUED, font, &right);
        (void)draw_span(backspace + 1, right_length, flags | UI_TEXT_CONTINUED, font, next_x - direction * right.width,
                        y, right.width, field.height, alignment, gfx);
        return draw_span(field.text, left_length, flags | UI_TEXT_CONTINUED, font, field.x,
                         y, std::max(available - right.width, 0), field.height, alignment, gfx);
    }
    if (available >= field.width)
        return draw_span(field.text, field.length, flags | UI_TEXT_CONTINUED, font, field.x, y, field.width,
                         field.height, alignment, gfx);
    char16_t* copy = gfx_text_copy(field.text, field.length);
    char16_t* shortened = _ui_text_truncate(copy, flags | UI_TEXT_CONTINUED, font, std::max(available, 0));
    freemem(copy);
    const ui_point position{field.x, y};
    const ui_size size{available, field.height};
    const int result = shortened != nullptr ? _ui_text_draw(shortened, flags | UI_TEXT_CONTINUED, font, &position,
                                                            &size, alignment, gfx)
                                            : -1;
    freemem(shortened);
    return result;
}

} // namespace

int _ui_text_draw(const char16_t* text, int32_t flags, ui_font font, const ui_point* position, const ui_size* size,
                  int32_t alignment, ui_gfx* gfx)
{
    text = gfx_text_start(text);
    if (text == nullptr || gfx == nullptr || gfx->native == nullptr || position == nullptr || size == nullptr)
        return -1;
    // Shortening drops the end of the text in reading order, so it must come before the
    // reordering. Clearing the flag keeps the recursion to one level.
    if ((flags & UI_TEXT_ELLIPSIS) != 0) {
        char16_t* shortened = _ui_text_truncate(text, flags, font, size->width);
        const int result = _ui_text_draw(shortened, flags & ~UI_TEXT_ELLIPSIS, font, position, size, alignment, gfx);
        freemem(shortened);
        return result;
    }
    char16_t* reordered = nullptr;
    if (_ui_text_bidi_reorder(text, flags, &reordered) == 1) {
        text = reordered;
        // Keeps the reordered text from being analysed and reversed again further on.
        flags |= UI_TEXT_VISUAL;
    }
    // Conversion reads the text after reordering, so its result replaces the reordered copy. Both
    // copies must outlive draw_run and are freed at the end.
    char16_t* converted = _ui_text_unicode_mode() == 0 ? gfx_text_legacy_to_unicode(text) : nullptr;
    if (converted != nullptr)
        text = converted;
    ui_point at = *position;
    // A right-to-left position names the right edge. The underline and strike-through use the
    // shifted x as well.
    if ((flags & UI_TEXT_RTL) != 0)
        at.x -= size->width;
    const int result = gfx_text_row().draw_run(text, flags, font, &at, size, alignment, gfx);
    if ((flags & UI_TEXT_UNDERLINE) != 0)
        (void)_ui_gfx_fill_rect(gfx, 0, at.x, at.y + _ui_font_get_ascent(font) + 1, size->width, scaled_pixel());
    if ((flags & UI_TEXT_STRIKE) != 0)
        (void)_ui_gfx_fill_rect(gfx, 0, at.x, at.y + _ui_font_get_height(font) / 2, size->width, scaled_pixel());
    freemem(reordered);
    freemem(converted);
    return result;
}

int _ui_text_measure_and_draw(const char16_t* text, int32_t flags, ui_font font, const ui_point* position,
                              int32_t alignment, ui_gfx* gfx)
{
    ui_size size{};
    if (_ui_text_measure(text, UI_TEXT_TO_END, flags, font, &size) != 0)
        return -1;
    return _ui_text_draw(text, flags, font, position, &size, alignment, gfx);
}

int _ui_text_draw_tabbed(const char16_t* text, int32_t flags, int32_t stop_count, const int32_t* stops, int32_t tab,
                         ui_font font, const ui_point* position, int32_t alignment, ui_gfx* gfx)
{
    text = gfx_text_start(text);
    if (text == nullptr || position == nullptr || (stop_count > 0 && stops == nullptr))
        return -1;
    const int32_t length = gfx_text_length(text);
    // Text with a line break is drawn as one block, without tab placement. A missing graphics
    // context also goes this way and ends in -1.
    if (gfx == nullptr || gfx->native == nullptr || std::find(text, text + length, u'\n') != text + length)
        return _ui_text_measure_and_draw(text, flags, font, position, alignment, gfx);
    char16_t* reordered = nullptr;
    // The whole line is reordered before it is split. Tabs keep their places and the length stays
    // the same, so length and the field count hold for either text.
    if (_ui_text_bidi_reorder(text, flags, &reordered) == 1) {
        text = reordered;
        flags |= UI_TEXT_VISUAL;
    }
    int32_t gap = 0;
    if ((flags & UI_TEXT_COLUMNS) != 0) {
        // In column mode tab is the gap kept free before the next field, not a distance between
        // stops.
        gap = tab;
        tab = 0;
    } else if (tab < 0) {
        // A negative tab counts character widths. A width of 0 or a failed lookup makes it 0,
        // which text_field_offset handles without dividing by it.
        tab *= std::max(_ui_font_get_char_width(font), 0);
    }
    const int32_t direction = (flags & UI_TEXT_RTL) != 0 ? -1 : 1;
    int32_t count = 1;
    for (int32_t i = 0; i < length; ++i)
        count += text[i] == u'\t' ? 1 : 0;
    auto* fields = static_cast<TextField*>(getmem(sizeof(TextField) * static_cast<size_t>(count)));
    int32_t n = 0;
    int32_t start = 0;
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != u'\t')
            continue;
        TextField& field = fields[n];
        field.text = text + start;
        field.length = i - start;
        // Starts at zero, so a field that cannot be measured counts as empty. Fields before the
        // last leave out the overhang of their final character.
        ui_size size{};
        (void)gfx_text_measure_span(field.text, field.length, n + 1 < count ? flags | UI_TEXT_CONTINUED : flags, font,
                                    &size);
        field.width = size.width;
        field.height = size.height;
        ++n;
        start = i + 1;
    }
    int32_t running = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            // Has to come before the offset is worked out, because text_field_offset expects the
            // end of the previous field.
            running += fields[i - 1].width;
            fields[i].x = position->x + direction * text_field_offset(i, stop_count, stops, tab, &running);
        } else {
            fields[i].x = position->x;
        }
    }
    int result = -1;
    // The last field has no neighbour and is drawn at its full width. The result returned is that
    // of the last field alone.
    for (int32_t i = 0; i < count; ++i) {
        if (i + 1 < count)
            result = draw_bounded_field(fields[i], fields[i + 1].x, direction, gap, flags, font, position->y, alignment,
                                        gfx);
        else
            result = draw_span(fields[i].text, fields[i].length, flags, font, fields[i].x, position->y,
                               fields[i].width, fields[i].height, alignment, gfx);
    }
    freemem(fields);
    freemem(reordered);
    return result;
}
