// This module implements the filling of the image database with the
// toolkit's own images at the application's start, and the menu glyphs
// drawn again at the system's menu check size.
#include <cmath>
#include <cstring>

#include "ui/graphics/gfx_color.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_store.h"
#include "ui/images/internal/img_builtin_data.h"
#include "ui/images/internal/img_objects.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// Fills the image database at start-up and then replaces small menu glyphs with ones drawn for the
// system's size. Logo and table images go in first, because the glyph functions look their targets
// up by name and do nothing if one is missing. A glyph function scales coordinates from a 13-pixel
// grid, draws on a temporary canvas and stores a copy of it, leaving the built-in image in place
// when the system size is unknown or not larger.
constexpr const char* LOGO_ICON = "KVX logo icon";
constexpr const char* LOGO_IMAGE = "KVX logo image";
constexpr const char* SMALL_LOGO_IMAGE = "KVX small logo image";
// The height of the built-in menu glyphs the generated ones replace.
constexpr int32_t REFERENCE_GLYPH = 13;
constexpr int32_t DRAWN = 0;

// A static copy of the draw record's picture under another name.
void copy_logo(const ui_image_draw_rec& draw, const char* name, db_handle source)
{
    const db_handle image = _ui_image_db_add(name, 1);
    if (image == DB_HANDLE_ERROR || draw.pixels == nullptr)
        return;
    const size_t size = static_cast<size_t>(draw.width) * draw.height * (draw.depth >= 24 ? 4 : 1);
    // The database entry gets its own buffer, as the caller goes on to rescale the record. The
    // extra byte keeps the request above zero.
    auto* pixels = static_cast<uint8_t*>(getmem(size + 1));
    std::memcpy(pixels, draw.pixels, size);
    (void)_ui_image_db_set_geometry(image, draw.width, draw.height, draw.depth, -1, pixels);
    (void)_ui_image_db_set_source(image, source);
}

void init_logo()
{
    const db_handle icon = _ui_image_db_add(LOGO_ICON, 1);
    size_t size = 0;
    const uint8_t* png = img_logo_png(&size);
    ui_image_draw_rec draw{};
    draw.ref = {icon, LOGO_ICON};
    draw.hot_x = draw.hot_y = -1;
    if (icon == DB_HANDLE_ERROR || _ui_image_ref_load_data(&draw, png, size) != 0)
        return;
    if (draw.width != 32 || draw.height != 32)
        (void)_ui_image_ref_scale(&draw, 32, 32, 1);
    // Has to happen before the record is scaled to 16 x 16, or the larger logo would be taken from
    // the small picture.
    copy_logo(draw, LOGO_IMAGE, icon);
    draw.ref = {icon, LOGO_ICON};
    if (_ui_image_ref_scale(&draw, 16, 16, 1) == 1)
        copy_logo(draw, SMALL_LOGO_IMAGE, icon);
}

void init_table(int32_t look, int32_t depth)
{
    const ui_builtin_image* table = _ui_image_builtin_table();
    // The low-colour variant is for looks 5 and 6 below 24 bits. Either variant stands in when the
    // other is absent.
    const bool low_color = (look == 5 || look == 6) && depth < 24;
    for (int32_t i = 0; i < UI_BUILTIN_IMAGE_COUNT; ++i) {
        const ui_builtin_image& row = table[i];
        const char* text = low_color && row.low_color != nullptr ? row.low_color : row.normal;
        if (text == nullptr)
            text = row.low_color;
        ui_image_info info{0, 0, 0, 0, -1, -1, nullptr};
        const char* cursor = text;
        if (_ui_image_parse_bif_string(row.name, &cursor, &info) != 0)
            continue;
        const db_handle image = _ui_image_db_add(row.name, 1);
        if (image == DB_HANDLE_ERROR) {
            freemem(info.pixels);
            continue;
        }
        uint8_t* old = nullptr;
        (void)_ui_image_db_get_geometry(image, nullptr, nullptr, nullptr, nullptr, &old);
        // Releases the pixels of an entry that existed before, unless they are the very buffer
        // about to be stored.
        if (old != info.pixels)
            freemem(old);
        // A hot spot is stored as one number, x + y * width: (7, 2) in an image 32 wide becomes
        // 71. -1 stands for none.
        const bool hot = (info.flags & UI_IMGINFO_HOTSPOT) != 0 && info.hot_x >= 0 && info.hot_y >= 0;
        (void)_ui_image_db_set_geometry(image, info.width, info.height, info.depth,
                                        hot ? info.hot_x + info.hot_y * info.width : -1, info.pixels);
        // A class may have asked for the image before the built-in images
        // existed, which left a placeholder of that name: it is the
        // built-in image now.
        (void)_ui_image_db_set_flags(image, UI_IMG_STATIC);
    }
}

// The glyph size the system uses for menu check marks, 0 when unknown.
int32_t menu_glyph_size()
{
    // The width is asked for but not used; glyphs are square with the height as their side.
    int32_t width = 0, height = 0;
    if (_ui_image_current_driver()->menu_check_size(&width, &height) != 0 || height <= 0)
        return 0;
    return height;
}

// An s x s depth-1 canvas, all transparent.
struct glyph {
    int32_t size;
    uint8_t* pixels;
    explicit glyph(int32_t s) : size(s), pixels(static_cast<uint8_t*>(getmem(static_cast<size_t>(s) * s + 1)))
    {
        std::memset(pixels, UI_IMG_TRANSPARENT_INDEX, static_cast<size_t>(s) * s);
    }
    ~glyph() { freemem(pixels); }
    // The destructor frees the canvas, so a copy would free it a second time.
    glyph(const glyph&) = delete;
    glyph& operator=(const glyph&) = delete;
    // Points off the canvas are dropped, which lets the run functions and their callers draw past
    // an edge without checks of their own.
    void set(int32_t x, int32_t y)
    {
        if (x >= 0 && y >= 0 && x < size && y < size)
            pixels[static_cast<size_t>(y) * size + x] = DRAWN;
    }
    void run_down(int32_t x, int32_t y, int32_t length)
    {
        for (int32_t i = 0; i < length; ++i)
            set(x, y + i);
    }
    void run_across(int32_t x, int32_t y, int32_t length)
    {
        for (int32_t i = 0; i < length; ++i)
            set(x + i, y);
    }
};

// Stores a copy of the glyph in the image: s x s, depth 1, unscaled, its
// hot spot kept.
void store_glyph(db_handle image, const glyph& drawn)
{
    int32_t width = 0, hot_spot = -1;
    uint8_t* old = nullptr;
    (void)_ui_image_db_get_geometry(image, &width, nullptr, nullptr, &hot_spot, &old);
    // The pixels are copied because the glyph frees its canvas when it goes out of scope, and one
    // glyph may be stored in several images.
    const size_t size = static_cast<size_t>(drawn.size) * drawn.size;
    auto* pixels = static_cast<uint8_t*>(getmem(size + 1));
    std::memcpy(pixels, drawn.pixels, size);
    // Re-encodes the hot spot for the new width, keeping x and y. From width 13 to size 20, 70
    // means (5, 5) and becomes 5 + 5 * 20 = 105.
    if (hot_spot >= 0 && width > 0)
        hot_spot = hot_spot % width + hot_spot / width * drawn.size;
    (void)_ui_image_destroy_objects(image);
    (void)_ui_image_db_set_geometry(image, drawn.size, drawn.size, 1, hot_spot, pixels);
    (void)_ui_image_db_set_flags(image, _ui_image_db_get_flags(image) | UI_IMG_UNSCALED);
    // Freed last, once the entry refers to the new pixels.
    freemem(old);
}

// The images of the names, or false when one is missing or the built-in
// glyph is already at least size s.
template <size_t N>
bool glyph_images(const char* const (&names)[N], db_handle (&images)[N], int32_t s)
{
    for (size_t i = 0; i < N; ++i) {
        images[i] = _ui_image_db_find(names[i]);
        if (images[i] == DB_HANDLE_ERROR)
            return false;
    }
    return REFERENCE_GLYPH < s;
}

} // namespace

// Draws the two scroll arrows as triangles. The first name is not redrawn; its image supplies the
// height that coordinates are scaled from.
int _ui_image_make_menu_arrows()
{
    const int32_t s = menu_glyph_size();
    const char* const names[] = {"UI Menu CheckButton unsel image", "UI Menu ScrollBar up image",
                                 "UI Menu ScrollBar down image"};
    db_handle images[3];
    if (s == 0 || !glyph_images(names, images, s))
        return 0;
    int32_t reference = 0;
    (void)_ui_image_db_get_geometry(images[0], nullptr, &reference, nullptr, nullptr, nullptr);
    const int32_t r = reference > 0 ? reference : REFERENCE_GLYPH;
    // An image already at the system size, as after _ui_image_make_menu_check has stored its
    // glyph, ends the function without drawing.
    if (r >= s)
        return 0;
    // The base of the triangle is m + 1 pixels and must be odd to shrink to a single pixel. For s
    // = 20 and r = 13, 15 - 6 = 9 is lowered to 8, giving 5 rows of lengths 9, 7, 5, 3 and 1.
    int32_t m = 10 * s / r - 4 * s / r;
    if (m % 2 != 0)
        --m;
    const int32_t rows = (m + 2) / 2;
    glyph up(s);
    glyph down(s);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t x = 4 * s / r + i;
        const int32_t length = m + 1 - 2 * i;
        // In that example the up arrow's rows run from y = 10 to 6, widest at the bottom, and the
        // down arrow's from 7 to 11, widest at the top.
        up.run_across(x, 5 * s / r + m / 2 - 1 - i, length);
        down.run_across(x, 5 * s / r + i, length);
    }
    store_glyph(images[1], up);
    store_glyph(images[2], down);
    return 0;
}

int _ui_image_make_menu_cascade()
{
    const int32_t s = menu_glyph_size();
    const char* const names[] = {"UI Menu Cascade unsel image", "UI Menu Cascade sel image"};
    db_handle images[2];
    if (s == 0 || !glyph_images(names, images, s))
        return 0;
    const int32_t r = REFERENCE_GLYPH;
    glyph drawn(s);
    int32_t i = 4 * s / r;
    int32_t j = 10 * s / r - i;
    if (j % 2 != 0)
        --j;
    int32_t k = 5 * s / r;
    // Draws a right-pointing triangle column by column, each one shorter by a pixel at both ends.
    // At s = 20 it starts at x = 7, y = 6 with 9 pixels and ends at x = 11 with one, which needs j
    // to be even.
    while (j >= 0) {
        drawn.run_down(k, i, j + 1);
        j -= 2;
        ++k;
        ++i;
    }
    store_glyph(images[0], drawn);
    store_glyph(images[1], drawn);
    return 0;
}

int _ui_image_make_menu_check()
{
    const int32_t s = menu_glyph_size();
    const char* const names[] = {"UI Menu CheckButton unsel image", "UI Menu CheckButton sel image",
                                 "UI Menu CheckButton mv image"};
    db_handle images[3];
    if (s == 0 || !glyph_images(names, images, s))
        return 0;
    const int32_t r = REFERENCE_GLYPH;
    glyph empty(s);
    glyph mixed(s);
    // The mixed state is a filled square; at s = 20 it covers 4 to 13 in both directions.
    for (int32_t y = 3 * s / r; y <= 9 * s / r; ++y)
        mixed.run_across(3 * s / r, y, 9 * s / r - 3 * s / r + 1);
    glyph check(s);
    // The height of the vertical runs the mark is made of: 10 - 7 + 1 = 4 at s = 20. The short arm
    // then starts at y = 7, 8, 9, 10 and the long one climbs from 11 to 6.
    const int32_t stroke = 7 * s / r - 5 * s / r + 1;
    int32_t top = 5 * s / r;
    for (int32_t x = 3 * s / r; x <= 5 * s / r; ++x, ++top)
        check.run_down(x, top, stroke);
    // The long arm starts one row below the short arm's last start.
    for (int32_t x = 5 * s / r + 1; x <= 9 * s / r; ++x, --top)
        check.run_down(x, top, stroke);
    store_glyph(images[0], empty);
    store_glyph(images[1], check);
    store_glyph(images[2], mixed);
    return 0;
}

int _ui_image_make_menu_radio()
{
    const int32_t s = menu_glyph_size();
    const char* const names[] = {"UI Menu RadioGroup unsel image", "UI Menu RadioGroup sel image"};
    db_handle images[2];
    if (s == 0 || !glyph_images(names, images, s))
        return 0;
    const int32_t r = REFERENCE_GLYPH;
    const int32_t x0 = 4 * s / r;
    const int32_t y0 = 5 * s / r;
    int32_t w = 8 * s / r - x0;
    int32_t h = 9 * s / r - y0;
    // Odd extents give the ellipse a middle pixel, so it comes out symmetric.
    if (w % 2 == 0)
        --w;
    if (h % 2 == 0)
        --h;
    // Too small for a recognisable ellipse, so the built-in images stay. At s = 20 the height is
    // 13 - 7 = 6, lowered to 5, and nothing is drawn; at s = 26 it is 7.
    if (h <= 5)
        return 0;
    // Integer division is intended: 7 gives a radius of 3, and the added 0.5 puts the centre in
    // the middle of a pixel. At s = 26 columns 8 to 14 are reached around cx = 11.5.
    const double a = w / 2;
    const double b = h / 2;
    const double cx = x0 + a + 0.5;
    const double cy = y0 + b + 0.5;
    // Boundary points every degree, thinned to steps of one pixel.
    struct point {
        int32_t x, y;
    };
    // The loop takes 361 angles and stores at most one point for each, so the array cannot
    // overflow.
    point points[362];
    int32_t count = 0;
    int32_t axis = 0; // of the step before: 0 across, 1 down
    for (int32_t degree = 0; degree <= 360; ++degree) {
        const double angle = degree * M_PI / 180;
        const double cosine = std::cos(angle);
        const double sine = std::sin(angle);
        // The distance from the centre to the ellipse at this angle, from its polar form.
        const double radius = a * b / std::sqrt(b * b * cosine * cosine + a * a * sine * sine);
        const point p{static_cast<int32_t>(cx + radius * cosine), static_cast<int32_t>(cy + radius * sine)};
        if (count > 0) {
            point& previous = points[count - 1];
            const int32_t dx = std::abs(p.x - previous.x);
            const int32_t dy = std::abs(p.y - previous.y);
            if (dx == 0 && dy == 0)
                continue;
            // A jump of two or more pixels is narrowed by moving the previous point halfway
            // towards the new one.
            if (dx >= 2) {
                previous.x += (p.x - previous.x) / 2;
            } else if (dy >= 2) {
                previous.y += (p.y - previous.y) / 2;
            } else if (dx == 1 && dy == 1) {
                // A single step that turns a corner: the point farther out
                // along the axis moved before stays.
                const bool farther = axis == 0 ? std::fabs(p.x - cx) > std::fabs(previous.x - cx)
                                               : std::fabs(p.y - cy) > std::fabs(previous.y - cy);
                if (farther)
                    previous = p;
                continue;
            } else {
                axis = dx != 0 ? 0 : 1;
            }
        }
        points[count++] = p;
    }
    glyph empty(s);
    glyph dot(s);
    for (int32_t y = y0; y <= y0 + h; ++y) {
        // Starting values no point can have, so a row without boundary points leaves right below
        // left and is skipped. Other rows are filled between their outermost points.
        int32_t left = s, right = -1;
        for (int32_t i = 0; i < count; ++i)
            if (points[i].y == y) {
                left = points[i].x < left ? points[i].x : left;
                right = points[i].x > right ? points[i].x : right;
            }
        if (right >= left)
            dot.run_across(left, y, right - left + 1);
    }
    store_glyph(images[0], empty);
    store_glyph(images[1], dot);
    return 0;
}

// The table has to be loaded before the glyph functions run, since they only replace images that
// exist.
int _ui_image_init_builtin()
{
    const int32_t look = _ui_krn_seam_get_look_and_feel();
    const int32_t depth = _ui_krn_color_get_depth();
    init_logo();
    init_table(look, depth);
    (void)_ui_image_create_system_cursors();
    // The arrows come before the check mark because they take their reference height from an image
    // the check mark function replaces. In the other order that height would equal the system size
    // and the arrows would stay undrawn.
    if (look == 4 || look == 5 || look == 6) {
        (void)_ui_image_make_menu_arrows();
        (void)_ui_image_make_menu_check();
        (void)_ui_image_make_menu_cascade();
        (void)_ui_image_make_menu_radio();
    }
    if (_ui_get_sysdep_row() == UI_SYSDEP_ROW_NATIVE)
        img_start_clean_timer();
    return 0;
}

} // namespace imgstore
