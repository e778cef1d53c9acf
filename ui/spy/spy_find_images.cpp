// The Finder Tool's two pictures, drawn by rule into the image database:
// a framed target whose centre is the hotspot, and the cross-hair cursor
// that follows the pointer while the tool is dragged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/database/ui_image_info.h"
#include "ui/images/img_store.h"
#include "ui/spy/spy_find.h"

namespace {

// Colour indices of the depth-4 palette.
constexpr uint8_t FIND_BLACK = 0;
constexpr uint8_t FIND_GREY = 7;
constexpr uint8_t FIND_WHITE = 15;

struct find_picture {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t hot_x;
    int32_t hot_y;
    bool framed; // the tool's box; the cursor has none
};

constexpr find_picture kFindPictures[] = {
    {SPY_FINDER_TOOL_IMAGE, 31, 28, 15, 16, true},
    {SPY_FINDER_CURSOR_IMAGE, 32, 32, 15, 15, false},
};

// A ring of radius 9 around the hotspot with a cross-hair through it, on a
// grey framed box for the tool and on nothing for the cursor.
std::vector<uint8_t> find_pixels(const find_picture& picture)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height),
                                picture.framed ? FIND_GREY : UI_IMG_TRANSPARENT_INDEX);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            uint8_t& pixel = pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)];
            const int32_t dx = x - picture.hot_x;
            const int32_t dy = y - picture.hot_y;
            const int32_t distance = dx * dx + dy * dy;
            if (picture.framed && (x == 0 || y == 0 || x == picture.width - 1 || y == picture.height - 1))
                pixel = FIND_BLACK;
            else if (distance >= 64 && distance <= 100)
                pixel = FIND_BLACK;
            else if ((dx == 0 || dy == 0) && std::abs(dx) + std::abs(dy) <= 12 && distance > 4)
                pixel = FIND_BLACK;
            else if (picture.framed && distance < 64)
                pixel = FIND_WHITE;
        }
    }
    return pixels;
}

} // namespace

int _ui_spy_find_register_images()
{
    for (const find_picture& picture : kFindPictures) {
        std::vector<uint8_t> pixels = find_pixels(picture);
        ui_image_info info{};
        info.flags = UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT;
        info.width = picture.width;
        info.height = picture.height;
        info.depth = 4;
        info.hot_x = picture.hot_x;
        info.hot_y = picture.hot_y;
        info.pixels = pixels.data();
        if (imgstore::_ui_image_set_info(picture.name, &info, nullptr) != 0)
            return -1;
    }
    return 0;
}
