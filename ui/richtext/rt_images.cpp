// The images of rich text beyond loading: the zoomed copies a document
// makes of its background images, the placeholder drawn for images that
// failed to load, and the tiling of backgrounds over an area.
#include <algorithm>
#include <cstdio>

#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Colour indexes of the placeholder's sunk frame.
constexpr int32_t FRAME_DARK = 18;
constexpr int32_t FRAME_LIGHT = 17;
constexpr uint8_t TRANSPARENT = 255;
constexpr char PLACEHOLDER_NAME[] = "UI HTML Image";
constexpr char FILE_IMAGE_NAME[] = "UI file image";

int32_t s_scaled_images = 0; // the last number given to a zoomed copy

bool known(db_handle image)
{
    return image != 0 && image != DB_HANDLE_ERROR;
}

} // namespace

bool _ui_html_image_failed(db_handle image)
{
    return !known(image) || (_ui_img_db_get_flags(image) & UI_IMG_PLACEHOLDER) != 0;
}

db_handle _ui_html_zoomed_image(db_handle image, const rt_style* style)
{
    const int32_t zoom = style->params.zoom;
    if (!known(image) || zoom <= 0 || zoom == 100)
        return image;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    uint8_t* pixels = nullptr;
    if (_ui_img_db_get_geometry(image, &width, &height, &depth, nullptr, &pixels) != 0 || width <= 0 ||
        height <= 0 || pixels == nullptr)
        return image;
    char name[48];
    (void)std::snprintf(name, sizeof name, "UI HTML Scaled Image %d", ++s_scaled_images);
    // The store copies the pixels into the new record, then resizes it.
    ui_image_info copy{UI_IMGINFO_DECODED, width, height, depth, -1, -1, pixels};
    if (_ui_gfx_image_set_info(name, &copy, nullptr) != 0)
        return image;
    ui_image_info resize{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_SCALE,
                         std::max(1, _ui_html_zoom(style, width)),
                         std::max(1, _ui_html_zoom(style, height)),
                         0,
                         -1,
                         -1,
                         nullptr};
    (void)_ui_gfx_image_set_info(name, &resize, nullptr);
    const db_handle zoomed = _ui_image_db_find(name);
    return known(zoomed) ? zoomed : image;
}

db_handle _ui_html_broken_image()
{
    // Made once; the store keeps it under its name.
    if (const db_handle kept = _ui_image_db_find(PLACEHOLDER_NAME); known(kept))
        return kept;
    int32_t file_width = 0;
    int32_t file_height = 0;
    int32_t file_depth = 0;
    uint8_t* file_pixels = nullptr;
    const db_handle file_image = _ui_image_db_find(FILE_IMAGE_NAME);
    if (known(file_image))
        (void)_ui_img_db_get_geometry(file_image, &file_width, &file_height, &file_depth, nullptr, &file_pixels);
    file_width = std::max(0, file_width);
    file_height = std::max(0, file_height);
    const int32_t width = file_width + 4;
    const int32_t height = file_height + 4;
    auto* frame = static_cast<uint8_t*>(getmem(static_cast<size_t>(width) * height));
    if (frame == nullptr)
        return DB_HANDLE_ERROR;
    std::fill(frame, frame + static_cast<size_t>(width) * height, TRANSPARENT);
    const auto at = [&](int32_t x, int32_t y) -> uint8_t& { return frame[static_cast<size_t>(y) * width + x]; };
    // A sunk frame: dark along the top and down the left, light down the
    // right and along the bottom.
    for (int32_t x = 0; x < width - 3; ++x)
        at(x, 0) = FRAME_DARK;
    for (int32_t y = 0; y < height - 1; ++y) {
        at(0, y) = FRAME_DARK;
        at(width - 3, y) = FRAME_LIGHT;
    }
    for (int32_t x = 0; x < width - 2; ++x)
        at(x, height - 1) = FRAME_LIGHT;
    ui_image_info info{UI_IMGINFO_DECODED, width, height, 8, -1, -1, frame};
    const int stored = _ui_gfx_image_set_info(PLACEHOLDER_NAME, &info, nullptr);
    freemem(frame);
    if (stored != 0)
        return DB_HANDLE_ERROR;
    if (file_depth > 8) {
        ui_image_info deeper{UI_IMGINFO_DEPTH, 0, 0, file_depth, -1, -1, nullptr};
        (void)_ui_gfx_image_set_info(PLACEHOLDER_NAME, &deeper, nullptr);
    }
    if (file_pixels != nullptr && file_width > 0 && file_height > 0) {
        ui_image_info picture{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_RECT |
                                  UI_IMGINFO_PIXELS,
                              file_width,
                              file_height,
                              file_depth,
                              -1,
                              -1,
                              file_pixels};
        const ui_rect into{1, 2, file_width, file_height};
        (void)_ui_gfx_image_set_info(PLACEHOLDER_NAME, &picture, &into);
    }
    return _ui_image_db_find(PLACEHOLDER_NAME);
}

void _ui_html_tile_image(ui_gfx* gfx, db_handle image, const ui_rect& area, int32_t origin_x, int32_t origin_y)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!known(image) || area.width <= 0 || area.height <= 0 ||
        _ui_img_db_get_geometry(image, &width, &height, nullptr, nullptr, nullptr) != 0 || width <= 0 || height <= 0)
        return;
    // The first tile at the origin, or moved back by whole tiles to the
    // last one that still starts at the area's corner or before it.
    const auto first = [](int32_t origin, int32_t edge, int32_t tile) {
        return origin >= edge ? origin : origin + (edge - origin) / tile * tile;
    };
    const int32_t x = first(origin_x, area.x, width);
    const int32_t y = first(origin_y, area.y, height);
    const ui_rect tiles{x, y, area.x + area.width - x, area.y + area.height - y};
    if (tiles.width <= 0 || tiles.height <= 0)
        return;
    ui_gfx_region clip = _ui_gfx_region_create_rect(&area);
    (void)_ui_image_draw_stretched(image, gfx, 0, &tiles, clip, nullptr, 1, 1);
    if (clip != nullptr)
        (void)_ui_gfx_region_delete(&clip);
}
