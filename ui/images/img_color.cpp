// Colour indices through the colour table, as the image formats store them.
#include "ui/images/internal/img_color.h"

#include "ui/graphics/gfx_color.h"

uint32_t img_color_value(int32_t index)
{
    uint32_t rgb = 0;
    if (_ui_color_get_rgb(index, &rgb) != 0)
        return IMG_DIRECT;
    return IMG_DIRECT | (rgb & 0x00FFFFFFu);
}
