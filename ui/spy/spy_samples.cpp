// The sample boxes of the pages: an image or a line of text centred in a
// DrawingArea through the kind's drawing operations.
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/database/db_value.h"
#include "ui/database/ui_geometry.h"
#include "ui/graphics/gfx_font.h"
#include "ui/loop/loop_api.h"
#include "ui/spy/spy_views.h"

namespace {

enum : int32_t {
    OP_GET_COMPONENT_SIZE = 2003,
    OP_CLEAR_AREA = 2055,
    OP_DRAW_IMAGE = 2069,
    OP_DRAW_STRING = 2071,
    OP_GET_IMAGE_SIZE = 2073,
    OP_GET_STRING_SIZE = 2074,
    OP_SET_FONT = 2121,
};

// A point travels in one slot of the argument list.
int64_t point_slot(int32_t x, int32_t y)
{
    const ui_point point{x, y};
    int64_t slot = 0;
    static_assert(sizeof point == sizeof slot);
    std::memcpy(&slot, &point, sizeof slot);
    return slot;
}

int64_t double_slot(double value)
{
    int64_t slot = 0;
    std::memcpy(&slot, &value, sizeof slot);
    return slot;
}

bool box_size(const char* device, const char* box, int32_t* width, int32_t* height)
{
    return ui_do_operation(device, box, OP_GET_COMPONENT_SIZE, width, height) == 0;
}

} // namespace

int _ui_spy_draw_image_in_box(const char* device, const char* box, const char* image)
{
    if (ui_do_operation(device, box, OP_CLEAR_AREA) != 0)
        return -1;
    if (image == nullptr || image[0] == '\0')
        return 0;
    int32_t width = 0;
    int32_t height = 0;
    ui_size size{};
    if (!box_size(device, box, &width, &height) || ui_do_operation(device, box, OP_GET_IMAGE_SIZE, image, &size) != 0)
        return -1;
    return ui_do_operation(device, box, OP_DRAW_IMAGE, image,
                           point_slot((width - size.width) / 2, (height - size.height) / 2), 0);
}

int _ui_spy_draw_font_sample(const char* device, const char* box, const char* family, int32_t flags, double points)
{
    if (ui_do_operation(device, box, OP_CLEAR_AREA) != 0)
        return -1;
    int32_t width = 0;
    int32_t height = 0;
    if (!box_size(device, box, &width, &height))
        return -1;
    const bool no_font = (flags & UI_FONT_ANY_STYLE) == UI_FONT_ANY_STYLE || points == 0.0;
    const char16_t* text = no_font ? u"- n/a -" : u"AaBbYyZz";
    if (no_font)
        _ui_spy_set_int(device, box, "FontClass", 0);
    else
        (void)ui_do_operation(device, box, OP_SET_FONT, family != nullptr ? family : "", flags, double_slot(points));
    ui_size size{};
    if (ui_do_operation(device, box, OP_GET_STRING_SIZE, text, &size) != 0)
        return -1;
    return ui_do_operation(device, box, OP_DRAW_STRING, text,
                           point_slot((width - size.width) / 2, (height - size.height) / 2));
}
