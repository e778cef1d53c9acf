// Build tool: draws the theme's pictures and writes each one as a 32-bit
// RGBA PNG file through libpng.
//
//   make_theme_images <output folder>
//
// Every picture is a few flat shapes: rounded frames around flat faces (so
// that a stretched face keeps its exact colour), a title-bar gradient and
// the close button's cross. The file names are the ones the theme's
// resource script lists.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr Rgba CLEAR = {0, 0, 0, 0};
constexpr Rgba WHITE = {255, 255, 255, 255};

constexpr Rgba rgb(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 255};
}

struct Picture {
    int width;
    int height;
    std::vector<Rgba> pixels;

    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), CLEAR) {}
    Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

// A frame of the given thickness around a flat face, its four corner
// pixels cut away (a rounded look that stays exact under stretching).
// open_bottom leaves the bottom edge without a frame, as a tab header that
// joins its pane.
Picture framed(int w, int h, Rgba border, int thickness, Rgba face, bool open_bottom = false)
{
    Picture picture(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool edge = x < thickness || x >= w - thickness || y < thickness ||
                              (!open_bottom && y >= h - thickness);
            picture.at(x, y) = edge ? border : face;
        }
    }
    const int bottom = open_bottom ? -1 : h - 1;
    for (int y : {0, bottom}) {
        if (y < 0)
            continue;
        picture.at(0, y) = CLEAR;
        picture.at(w - 1, y) = CLEAR;
    }
    return picture;
}

// A push button's face: its frame, and a one-pixel highlight under the top edge.
Picture button(Rgba border, int thickness, Rgba face, Rgba highlight)
{
    Picture picture = framed(16, 22, border, thickness, face);
    for (int x = thickness; x < picture.width - thickness; ++x)
        picture.at(x, thickness) = highlight;
    return picture;
}

// A vertical gradient from top to bottom over the whole picture.
Picture gradient(int w, int h, Rgba top, Rgba bottom)
{
    Picture picture(w, h);
    for (int y = 0; y < h; ++y) {
        const double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0.0;
        auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        const Rgba colour = {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
        for (int x = 0; x < w; ++x)
            picture.at(x, y) = colour;
    }
    return picture;
}

// The close button: a background (CLEAR for none) and a two-pixel cross.
Picture close_glyph(Rgba background, Rgba cross)
{
    Picture picture = background.a != 0 ? framed(18, 16, background, 1, background) : Picture(18, 16);
    for (int i = 0; i < 8; ++i) {
        for (int d = 0; d < 2; ++d) {
            picture.at(5 + i + d, 4 + i) = cross;
            picture.at(12 - i + d, 4 + i) = cross;
        }
    }
    return picture;
}

// A window frame: a band of the border colour around a clear middle.
Picture frame(Rgba border, Rgba inner)
{
    Picture picture(12, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const int depth = std::min(std::min(x, 11 - x), std::min(y, 11 - y));
            picture.at(x, y) = depth == 0 ? border : depth < 4 ? inner : CLEAR;
        }
    }
    return picture;
}

Picture separator()
{
    Picture picture(8, 2);
    for (int x = 0; x < 8; ++x) {
        picture.at(x, 0) = rgb(0xC3CCD8);
        picture.at(x, 1) = WHITE;
    }
    return picture;
}

bool write_png(const std::string& path, const Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    const int written = png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr);
    if (written == 0)
        std::fprintf(stderr, "make_theme_images: %s: %s\n", path.c_str(), image.message);
    png_image_free(&image);
    return written != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_theme_images <output folder>\n");
        return 2;
    }
    const Rgba face = rgb(0xE6EEF8);
    const Rgba title_top = rgb(0x3A6DAF);
    const Rgba title_bottom = rgb(0x27548D);
    struct Named {
        const char* file;
        Picture picture;
    };
    const Named pictures[] = {
        {"button_normal.png", button(rgb(0x6F8BB0), 1, face, WHITE)},
        {"button_hot.png", button(rgb(0x3F78C4), 1, rgb(0xD6E6FA), WHITE)},
        {"button_pressed.png", button(rgb(0x2C5E9E), 1, rgb(0xBCD3F2), rgb(0xA9C4EA))},
        {"button_disabled.png", button(rgb(0xBFC5CC), 1, rgb(0xF2F3F5), rgb(0xF2F3F5))},
        {"button_focused.png", button(rgb(0x2F6DB5), 1, face, WHITE)},
        {"button_default.png", button(rgb(0x2F6DB5), 2, face, WHITE)},
        {"titlebar.png", gradient(8, 26, title_top, title_bottom)},
        {"titlebar_inactive.png", gradient(8, 26, rgb(0x9AABC1), rgb(0x8596AD))},
        {"frame.png", frame(rgb(0x1E4274), title_bottom)},
        {"frame_inactive.png", frame(rgb(0x6C7D94), rgb(0x8596AD))},
        {"close_normal.png", close_glyph(CLEAR, WHITE)},
        {"close_hot.png", close_glyph(rgb(0xC8403A), WHITE)},
        {"close_pressed.png", close_glyph(rgb(0x9E2D28), WHITE)},
        {"close_inactive.png", close_glyph(CLEAR, rgb(0xE3E8EF))},
        {"tab_normal.png", framed(12, 22, rgb(0xA6B3C4), 1, rgb(0xE4E9F0), true)},
        {"tab_hot.png", framed(12, 22, rgb(0x7F9BC0), 1, rgb(0xEEF3FA), true)},
        {"tab_selected.png", framed(12, 22, rgb(0x8EA0B8), 1, WHITE, true)},
        {"tab_pane.png", framed(12, 12, rgb(0x8EA0B8), 1, WHITE)},
        {"separator.png", separator()},
    };
    const std::string folder = argv[1];
    for (const Named& named : pictures) {
        if (!write_png(folder + "/" + named.file, named.picture))
            return 1;
    }
    return 0;
}
