// This module implements the measuring the item kinds share: style part
// margins, the rich-text flags, the text format of a part, a label's
// single-line size and a named image's size.
#include "ui/components/items/internal/item_text.h"

#include <algorithm>

#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/style_queries.h"

namespace comp {

// Turns a component's style, font and RichText attributes into margins, text formats and sizes.
// Line measuring builds on the part's text format and the RichText flags, while margins and image
// sizes are queried separately.
margins style_part_margins(db_handle component, int32_t part)
{
    int32_t values[4] = {0, 0, 0, 0};
    (void)_ui_style_query_content_margins(int_or(component, ATTR_STYLE_ID, 0), part, values);
    return {values[0], values[1], values[2], values[3]};
}

int32_t item_rich_text_flags(db_handle component)
{
    switch (int_or(component, ATTR_RICH_TEXT, 0)) {
    case 2:
        return 256;
    case 1:
        return 32;
    default:
        return 0;
    }
}

ui_text_format item_text_format(db_handle component, int32_t part)
{
    ui_text_format format{};
    (void)_ui_text_get_symbols(component, &format);
    // Style and part are set after the symbols call, so these values stand whatever that call
    // wrote into the format.
    format.style = static_cast<uint32_t>(int_or(component, ATTR_STYLE_ID, 0));
    format.style_part = part;
    return format;
}

ui_size item_line_size(db_handle component, const char16_t* text, int32_t part)
{
    ui_size size{0, 0};
    if (text == nullptr)
        return size;
    const ui_text_format format = item_text_format(component, part);
    // A failed measurement returns a fresh 0 x 0, so nothing half written to size gets out.
    if (_ui_ftext_measure(text, &format, item_rich_text_flags(component), int_or(component, ATTR_FONT, 0), &size) !=
        0)
        return {0, 0};
    return size;
}

ui_size named_image_size(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return {0, 0};
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, name};
    record.hot_x = record.hot_y = -1;
    if (_ui_img_ref_get_size(&record) != 0)
        return {0, 0};
    // Negative dimensions are raised to 0, so callers can add the result to a layout sum.
    return {std::max(0, record.width), std::max(0, record.height)};
}

} // namespace comp
