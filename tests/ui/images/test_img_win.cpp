// The native image driver over memory contexts of the platform's drawing
// layer: the objects it makes, drawing in its looks, software stretching
// where it refuses, display scaling, cursors and the menu glyph size.
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_icon_theme.h"
#include "platform/display/plat_screen.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/images/img_store_fixture.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_services.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace imgstore {

namespace {

struct ImageDriverTest : DrawingTest {
    ui_gfx target{};

    void SetUp() override
    {
        DrawingTest::SetUp();
        _ui_images_start();
        open(&target, 24, 32, 32);
        paint(target, 0xFFFFFFFF);
        (void)_ui_gfx_set_native_bg_color(&target, 0xFFFFFF);
    }
    void TearDown() override
    {
        (void)_ui_gfx_close_memory(&target);
        (void)_ui_image_destroy_all_sysdep();
        free_image_pixels();
        _ui_img_set_queries(nullptr);
        DrawingTest::TearDown();
    }
    int draw(const char* name, int32_t x, int32_t y, int32_t flags = 0)
    {
        ui_image_draw_rec record{};
        record.ref = {DB_HANDLE_ERROR, name};
        record.x = x;
        record.y = y;
        record.hot_x = record.hot_y = -1;
        record.context = &target;
        return _ui_image_draw(&record, flags);
    }
    // A draw record of the image with its geometry, for the driver's slots.
    static ui_image_draw_rec record_of(db_handle image)
    {
        ui_image_draw_rec record{};
        record.ref = {image, _ui_image_db_get_name(image)};
        record.hot_x = record.hot_y = -1;
        (void)_ui_image_db_get_geometry(image, &record.width, &record.height, &record.depth, nullptr, &record.pixels);
        return record;
    }
    static std::vector<uint8_t> bits_of(void* bitmap, size_t size)
    {
        std::vector<uint8_t> bits(size);
        (void)plat_get_bitmap_bits(static_cast<PlatHbitmap>(bitmap), static_cast<int32_t>(size), bits.data());
        return bits;
    }
    // A colour index's native colour as 0xRRGGBB.
    static uint32_t rgb_of_index(int32_t index)
    {
        const auto native = static_cast<uint32_t>(_ui_krn_color_lookup(index));
        return (native & 0xFF) << 16 | (native & 0xFF00) | (native >> 16 & 0xFF);
    }
};

} // namespace

TEST_F(ImageDriverTest, MasksAndColourObjects)
{
    const ui_image_driver& driver = *_ui_image_driver(UI_DISPLAY_WINDOWS);
    ui_image_draw_rec one_bit = record_of(add_image("bits", 2, 2, 1, {255, 0, 1, 255}));
    ASSERT_EQ(driver.create_mask(&one_bit), 0);
    const std::vector<uint8_t> mask = bits_of(one_bit.mask_object, 4);
    EXPECT_EQ(mask[0] & 0xC0, 0x80);
    EXPECT_EQ(mask[2] & 0xC0, 0x40);
    ui_image_draw_rec opaque = record_of(add_image("opaque", 2, 1, 32, rgba_fill(2, 1, 2, 3, 255)));
    ASSERT_EQ(driver.create_mask(&opaque), 0);
    EXPECT_EQ(bits_of(opaque.mask_object, 2)[0] & 0xC0, 0);

    ui_image_draw_rec half = record_of(add_image("half", 1, 1, 32, rgba_fill(1, 200, 100, 50, 128)));
    ASSERT_EQ(driver.create(&half, nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(bits_of(half.color_object, 4), (std::vector<uint8_t>{25, 50, 100, 128}));
    EXPECT_EQ(driver.create(&half, &target, nullptr, nullptr, 0, nullptr), 0); // made already
    ui_image_draw_rec again = half;
    again.color_object = nullptr;
    EXPECT_EQ(driver.create(&again, &target, nullptr, nullptr, 0, nullptr), -1); // 32 bits with a context

    ui_image_draw_rec mixed = record_of(add_image("mixed", 2, 1, 24, {9, 9, 9, 3, 255, 0, 0, 1}));
    ASSERT_EQ(driver.create(&mixed, nullptr, nullptr, nullptr, 0, nullptr), 0);
    const std::vector<uint8_t> colours = bits_of(mixed.color_object, 8);
    EXPECT_EQ(std::vector<uint8_t>(colours.begin(), colours.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(colours.begin() + 4, colours.begin() + 7), (std::vector<uint8_t>{0, 0, 255}));
    for (ui_image_draw_rec* record : {&one_bit, &opaque, &half, &mixed})
        (void)driver.destroy(record);
}

TEST_F(ImageDriverTest, DrawingLooks)
{
    // Fully transparent: nothing; one colour: a fill that keeps the
    // foreground colour.
    (void)add_image("clear", 2, 2, 32, rgba_fill(4, 0, 0, 0, 0));
    EXPECT_EQ(draw("clear", 0, 0), 0);
    EXPECT_EQ(rgb(target, 0, 0), 0xFFFFFFu);
    (void)add_image("red", 3, 3, 8, std::vector<uint8_t>(9, 9));
    const int32_t foreground = _ui_gfx_get_native_fg_color(&target);
    EXPECT_EQ(draw("red", 1, 1), 0);
    EXPECT_EQ(rgb(target, 3, 3), rgb_of_index(9));
    EXPECT_EQ(rgb(target, 4, 4), 0xFFFFFFu);
    EXPECT_EQ(_ui_gfx_get_native_fg_color(&target), foreground);

    // Dimmed on white: half-way.
    (void)add_image("dark", 2, 1, 24, {0, 0, 0, 1, 0, 0, 1, 1});
    EXPECT_EQ(draw("dark", 8, 8, UI_IMGDRAW_DIM), 0);
    const uint32_t dimmed = rgb(target, 8, 8);
    for (const int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>(dimmed >> shift & 0xFF), 127, 1) << std::hex << dimmed;

    // A single colour dimmed on white is half-way too, in each depth that
    // draws one as a fill: a palette index, direct and with alpha.
    struct Solid {
        const char* name;
        int32_t depth;
        std::vector<uint8_t> pixels;
        uint32_t rgb;
    };
    const Solid solids[] = {
        {"solid palette", 8, std::vector<uint8_t>(4, 9), rgb_of_index(9)},
        {"solid direct", 24, {255, 0, 0, 1, 255, 0, 0, 1, 255, 0, 0, 1, 255, 0, 0, 1}, 0xFF0000},
        {"solid alpha", 32, rgba_fill(4, 255, 0, 0, 255), 0xFF0000},
    };
    for (const Solid& solid : solids) {
        SCOPED_TRACE(solid.name);
        paint(target, 0xFFFFFFFF);
        (void)add_image(solid.name, 2, 2, solid.depth, solid.pixels);
        EXPECT_EQ(draw(solid.name, 12, 12, UI_IMGDRAW_DIM), 0);
        const uint32_t half = rgb(target, 13, 13);
        for (const int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>(half >> shift & 0xFF), (static_cast<int>(solid.rgb >> shift & 0xFF) + 255) / 2,
                        1)
                << std::hex << half;
    }
    paint(target, 0xFFFFFFFF);

    // Embossed: dark pixels once at +1, +1 in colour 16 and in place in 18.
    paint(target, 0xFFFFFFFF);
    std::vector<uint8_t> glyph(9, 15);
    glyph[4] = 0;
    (void)add_image("glyph", 3, 3, 8, glyph);
    EXPECT_EQ(draw("glyph", 4, 4, UI_IMGDRAW_EMBOSS), 0);
    EXPECT_EQ(rgb(target, 5, 5), rgb_of_index(18));
    EXPECT_EQ(rgb(target, 6, 6), rgb_of_index(16));
    EXPECT_EQ(rgb(target, 4, 4), 0xFFFFFFu);

    // A black alpha-mask icon takes the foreground colour.
    std::vector<uint8_t> icon = rgba_fill(1, 0, 0, 0, 128);
    const std::vector<uint8_t> solid = rgba_fill(1, 0, 0, 0, 255);
    icon.insert(icon.end(), solid.begin(), solid.end());
    (void)add_image("mask icon", 2, 1, 32, icon);
    (void)_ui_gfx_set_native_fg_color(&target, 0xFF0000); // blue
    EXPECT_EQ(draw("mask icon", 10, 0), 0);
    EXPECT_EQ(rgb(target, 11, 0), 0x0000FFu);
    EXPECT_EQ(draw("mask icon", 10, 2, UI_IMGDRAW_NO_TINT), 0);
    EXPECT_EQ(rgb(target, 11, 2), 0u);
}

TEST_F(ImageDriverTest, StretchingRefusedByTheDriverIsDoneInSoftware)
{
    const db_handle image = add_image("holes", 2, 1, 24, {0, 0, 0, 3, 255, 0, 0, 1});
    ui_image_draw_rec record = record_of(image);
    record.context = &target;
    ASSERT_EQ(_ui_image_create_sysdep(&record), 0);
    const ui_rect rect = {0, 0, 4, 1};
    const ui_rect source = {0, 0, 2, 1};
    EXPECT_EQ(_ui_image_driver(UI_DISPLAY_WINDOWS)
                  ->draw_stretched(&target, &rect, &record, _ui_image_db_get_flags(image), &source, nullptr, nullptr,
                                   0, 0),
              -1);
    EXPECT_EQ(_ui_image_draw_stretched(&record, UI_IMGDRAW_NO_SCALE, &rect, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(rgb(target, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(rgb(target, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(rgb(target, 2, 0), 0xFF0000u);
    EXPECT_EQ(rgb(target, 3, 0), 0xFF0000u);

    // An opaque image tiles from the rectangle's edge.
    (void)add_image("stripes", 2, 1, 24, {0, 0, 255, 1, 0, 255, 0, 1});
    ui_image_draw_rec stripes = record_of(_ui_image_db_find("stripes"));
    stripes.context = &target;
    const ui_rect band = {3, 5, 5, 1};
    EXPECT_EQ(_ui_image_draw_stretched(&stripes, UI_IMGDRAW_NO_SCALE, &band, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(rgb(target, 3, 5), 0x0000FFu);
    EXPECT_EQ(rgb(target, 4, 5), 0x00FF00u);
    EXPECT_EQ(rgb(target, 7, 5), 0x0000FFu);
    EXPECT_EQ(rgb(target, 8, 5), 0xFFFFFFu);
}

TEST_F(ImageDriverTest, DisplayScalingDrawsThroughAKeptVariant)
{
    graphics_test_settings().scale_of_100 = 150;
    std::vector<uint8_t> pixels(256, 9);
    pixels[0] = 12;
    (void)add_image("scaled", 16, 16, 8, pixels);
    (void)add_image("unscaled", 16, 16, 8, pixels);
    EXPECT_EQ(draw("scaled", 0, 0), 0);
    EXPECT_NE(_ui_image_db_find("scaled:24x24"), DB_HANDLE_ERROR);
    EXPECT_EQ(rgb(target, 23, 23), rgb_of_index(9));
    paint(target, 0xFFFFFFFF);
    EXPECT_EQ(draw("unscaled", 0, 0, UI_IMGDRAW_NO_SCALE), 0);
    EXPECT_EQ(_ui_image_db_find("unscaled:24x24"), DB_HANDLE_ERROR);
    EXPECT_EQ(rgb(target, 15, 15), rgb_of_index(9));
    EXPECT_EQ(rgb(target, 16, 16), 0xFFFFFFu);
}

TEST_F(ImageDriverTest, CursorsOfImagesAndSharedSystemCursors)
{
    const db_handle busy = _ui_image_db_add("UI busy cursor image", 1);
    (void)_ui_image_db_set_geometry(busy, 32, 32, 4, 15 + 15 * 32, pixel_copy(std::vector<uint8_t>(1024, 0)));
    PlatHcursor wait = plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_WAIT));
    EXPECT_EQ(_ui_image_get_cursor(busy), wait);
    EXPECT_EQ(_ui_image_destroy_objects(busy), 0);
    EXPECT_EQ(_ui_image_get_cursor(busy), wait);

    std::vector<uint8_t> pixels(256, 0);
    pixels[0] = 255;
    const db_handle own = add_image("pointer", 16, 16, 4, pixels);
    auto* cursor = static_cast<PlatHcursor>(_ui_image_get_cursor(own));
    ASSERT_NE(cursor, nullptr);
    PlatIconInfo info{};
    ASSERT_NE(plat_get_icon_info(cursor, &info), 0);
    EXPECT_EQ(info.x_hotspot, 8u); // no hot spot: the centre
    EXPECT_EQ(info.y_hotspot, 8u);
    PlatBitmap size{};
    (void)plat_get_object_w(info.color, sizeof size, &size);
    EXPECT_EQ(size.bmWidth, plat_get_system_metrics(PLAT_SM_CXCURSOR));
    (void)plat_delete_object(info.mask);
    (void)plat_delete_object(info.color);
}

TEST_F(ImageDriverTest, MenuGlyphsFollowTheMenuCheckSize)
{
    graphics_test_settings().look_and_feel = 6;
    // The scale attributes whose ratio gives the size asked for.
    const auto set_size = [](int32_t wanted) {
        const int32_t metric = plat_get_system_metrics(PLAT_SM_CYMENUCHECK);
        for (int32_t scale = 1; scale < 200; ++scale) {
            (void)_ui_set_attr_default(UI_DEFAULT_DISPLAY_SCALE, scale);
            (void)_ui_set_attr_default(UI_DEFAULT_SYSTEM_DPI_SCALING, metric);
            int32_t width = 0, height = 0;
            if (_ui_image_driver(UI_DISPLAY_WINDOWS)->menu_check_size(&width, &height) == 0 && height == wanted)
                return true;
        }
        return false;
    };
    const char* changed[] = {"UI Menu Cascade sel image", "UI Menu CheckButton sel image",
                             "UI Menu ScrollBar up image", "UI Menu ScrollBar down image"};
    // At the built-in glyphs' own size nothing is drawn again.
    ASSERT_TRUE(set_size(13));
    ASSERT_EQ(_ui_image_init_builtin(), 0);
    EXPECT_EQ(_ui_image_get_width("UI Menu ScrollBar up image"), 7);
    EXPECT_EQ(_ui_image_get_width("UI Menu CheckButton sel image"), 13);

    ASSERT_TRUE(set_size(16));
    for (const auto make : {_ui_image_make_menu_arrows, _ui_image_make_menu_check, _ui_image_make_menu_cascade,
                            _ui_image_make_menu_radio})
        (void)make();
    for (const char* name : changed) {
        const db_handle image = _ui_image_db_find(name);
        EXPECT_EQ(_ui_image_get_width(name), 16) << name;
        EXPECT_EQ(_ui_image_get_height(name), 16) << name;
        EXPECT_EQ(_ui_image_get_depth(name), 1) << name;
        EXPECT_NE(_ui_image_db_get_flags(image) & UI_IMG_UNSCALED, 0) << name;
    }
    EXPECT_EQ(_ui_image_get_width("UI Menu RadioGroup sel image"), 13);
    // The check mark's first stroke: three pixels down from row 6 at column 3.
    const std::vector<uint8_t> check = pixels_of(_ui_image_db_find("UI Menu CheckButton sel image"));
    EXPECT_EQ(check[6 * 16 + 3], 0);
    EXPECT_EQ(check[8 * 16 + 3], 0);
    EXPECT_EQ(check[9 * 16 + 3], 255);
}

// With 48-pixel cursors (checked in a fresh process) a 16 x 16 image makes
// a 24 x 24 picture at the top left of the cursor; the built-in arrow takes
// the theme's picture.
TEST_F(ImageDriverTest, CursorSizeAndTheThemesPictures)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [] {
        setenv("XCURSOR_SIZE", "48", 1);
        const db_handle own = add_image("pointer", 16, 16, 4, std::vector<uint8_t>(256, 15));
        auto* cursor = static_cast<PlatHcursor>(_ui_image_get_cursor(own));
        PlatIconInfo info{};
        if (cursor == nullptr || plat_get_icon_info(cursor, &info) == 0)
            std::exit(1);
        PlatBitmap size{};
        (void)plat_get_object_w(info.color, sizeof size, &size);
        std::vector<uint32_t> bits(48 * 48);
        (void)plat_get_bitmap_bits(info.color, static_cast<int32_t>(bits.size() * 4), bits.data());
        if (size.bmWidth != 48 || (bits[23 * 48 + 23] & 0xFFFFFF) != 0xFFFFFF || (bits[24 * 48 + 24] & 0xFFFFFF) != 0)
            std::exit(2);
        if (info.x_hotspot != 12 || _ui_image_db_find("pointer:24x24") == DB_HANDLE_ERROR)
            std::exit(3);
        (void)plat_delete_object(info.mask);
        (void)plat_delete_object(info.color);
        unsetenv("XCURSOR_SIZE");
        // The theme's arrow replaces the table's: its own soft edges make
        // it a 32-bit picture of the built-in's size.
        if (_ui_image_init_builtin() != 0 || _ui_image_get_depth("UI arrow cursor image") != 32 ||
            _ui_image_get_width("UI arrow cursor image") != 32 || _ui_image_get_depth("UI error image") != 32)
            std::exit(4);
        // Its hot spot is the theme's arrow's, kept through the fitting.
        PlatIconInfo arrow{};
        if (plat_get_icon_info(plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW)), &arrow) == 0)
            std::exit(5);
        (void)plat_delete_object(arrow.mask);
        (void)plat_delete_object(arrow.color);
        int32_t width = 0;
        int32_t hot_spot = -1;
        (void)_ui_image_db_get_geometry(_ui_image_db_find("UI arrow cursor image"), &width, nullptr, nullptr,
                                        &hot_spot, nullptr);
        if (hot_spot != static_cast<int32_t>(arrow.x_hotspot + arrow.y_hotspot * width))
            std::exit(6);
        if (hot_spot < 0)
            std::exit(7);
        std::exit(0);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ImageDriverTest, WindowIconsAreMadeAtTheAskedSize)
{
    std::vector<uint8_t> pixels(256, 9);
    pixels[0] = 255;
    const db_handle image = add_image("window icon", 16, 16, 8, pixels);
    void* color = nullptr;
    void* mask = nullptr;
    ASSERT_EQ(::_ui_image_icon_bitmaps(image, 32, 32, &color, &mask), 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(mask, nullptr);
    PlatBitmap size{};
    (void)plat_get_object_w(static_cast<PlatHgdiobj>(color), sizeof size, &size);
    EXPECT_EQ(size.bmWidth, 32);
    EXPECT_EQ(size.bmHeight, 32);
    (void)plat_delete_object(static_cast<PlatHgdiobj>(color));
    (void)plat_delete_object(static_cast<PlatHgdiobj>(mask));
    EXPECT_EQ(::_ui_image_icon_bitmaps(DB_HANDLE_ERROR, 32, 32, &color, &mask), -1);
    EXPECT_EQ(color, nullptr);
}

} // namespace imgstore

namespace imgstore {

namespace {

int s_style_draw_calls = 0;

} // namespace

// The style draws an image of one of its parts; when no layer does, it
// draws the image itself through the store, which must then draw the
// record instead of asking the style again (the information image of a
// dialog overflowed the stack).
TEST_F(ImageDriverTest, AStylePartsImageThatTheStyleCannotDrawIsDrawnItself)
{
    ASSERT_EQ(_ui_image_init_builtin(), 0);
    ui_img_services services{};
    _ui_img_get_services(&services);
    services.style_get_image_size = [](int32_t, const char*, int32_t, ui_point* size) {
        *size = {32, 32};
        return 0;
    };
    services.style_draw_image = [](ui_gfx* gfx, int32_t, int32_t, const char* image, int32_t flags,
                                   const ui_rect* rect) {
        if (++s_style_draw_calls > 3)
            return -1; // asked again and again: give up instead of overflowing the stack
        ui_image_draw_rec own{};
        own.ref = {DB_HANDLE_ERROR, image};
        own.x = rect->x;
        own.y = rect->y;
        own.hot_x = own.hot_y = -1;
        own.context = gfx;
        return _ui_image_draw(&own, flags);
    };
    _ui_img_set_services(&services);
    ASSERT_GE(_ui_image_style_part(_ui_image_db_find("UI info image")), 0);
    EXPECT_EQ(draw("UI info image", 0, 0), 0);
    EXPECT_EQ(s_style_draw_calls, 1);
    // The picture itself is there: not all of the white ground is left.
    const std::vector<uint8_t> bits = bits_of(target.bitmap, 32 * 32 * 3);
    EXPECT_NE(std::count(bits.begin(), bits.end(), uint8_t{0xFF}), static_cast<long>(bits.size()));
    _ui_img_set_services(nullptr);
}

} // namespace imgstore

namespace imgstore {

namespace {

// The system pictures of the icon theme: the built-in image, the theme's
// picture standing for it, its size.
struct SystemPictureRow {
    const char* image;
    const char* theme_icon;
    int32_t size;
};

constexpr SystemPictureRow kSystemPictures[] = {
    {"UI error image", "dialog-error", 32},
    {"UI small error image", "dialog-error", 16},
    {"UI warning image", "dialog-warning", 32},
    {"UI small warning image", "dialog-warning", 16},
    {"UI info image", "dialog-information", 32},
    {"UI small info image", "dialog-information", 16},
    {"UI question image", "dialog-question", 32},
    {"UI small question image", "dialog-question", 16},
    {"UI dir open image", "folder-open", 16},
    {"UI dir current image", "folder-open", 16},
    {"UI dir closed image", "folder", 16},
    {"UI desktop image", "user-desktop", 16},
    {"UI host image", "computer", 16},
    {"UI network image", "network-workgroup", 16},
    {"UI file select image", "document-open", 32},
    {"UI file image", "text-x-generic", 16},
    {"UI floppy 5.25 device image", "media-floppy", 16},
    {"UI floppy device image", "media-floppy", 16},
    {"UI removable device image", "drive-removable-media", 16},
    {"UI fixed device image", "drive-harddisk", 16},
    {"UI remote device image", "folder-remote", 16},
    {"UI cdrom device image", "media-optical", 16},
    {"UI memory device image", "media-flash", 16},
};

// The pixels of a picture brought to depth 32 (and to the size, when
// given) through a scratch record.
std::vector<uint8_t> at_depth_32(const ui_image_info& picture, int32_t size = 0)
{
    const db_handle scratch =
        add_image("system picture test", picture.width, picture.height, picture.depth,
                  {picture.pixels, picture.pixels + static_cast<size_t>(picture.width) * picture.height *
                                                        (picture.depth >= 24 ? 4 : 1)});
    ui_image_info change{UI_IMGINFO_DEPTH | UI_IMGINFO_SCALE | UI_IMGINFO_SMOOTH, size, size, 32, -1, -1, nullptr};
    if (size > 0)
        change.flags |= UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT;
    (void)_ui_image_modify(scratch, &change, nullptr);
    std::vector<uint8_t> pixels = pixels_of(scratch);
    (void)_ui_image_remove(scratch);
    return pixels;
}

// The pixels an image record holds, at depth 32.
std::vector<uint8_t> shown_at_depth_32(const char* name)
{
    const db_handle image = _ui_image_db_find(name);
    ui_image_info shown{UI_IMGINFO_DECODED, 0, 0, 0, -1, -1, nullptr};
    (void)_ui_image_db_get_geometry(image, &shown.width, &shown.height, &shown.depth, nullptr, &shown.pixels);
    return shown.pixels != nullptr ? at_depth_32(shown) : std::vector<uint8_t>{};
}

// The built-in stand-in of an image at depth 32.
std::vector<uint8_t> built_in_picture(const char* name)
{
    const ui_builtin_image* table = _ui_image_builtin_table();
    for (int32_t i = 0; i < UI_BUILTIN_IMAGE_COUNT; ++i)
        if (std::strcmp(table[i].name, name) == 0) {
            OwnedInfo info;
            const char* text = table[i].normal;
            if (_ui_image_parse_bif_string(name, &text, &info) != 0)
                return {};
            return at_depth_32(info.info);
        }
    return {};
}

// The theme's picture of the name at the size and depth 32.
std::vector<uint8_t> theme_picture(const char* theme_icon, int32_t size)
{
    char path[1024];
    if (plat_icon_theme_find(theme_icon, size, path, sizeof path) != 1)
        return {};
    const std::string bytes = read_file(path);
    OwnedInfo info;
    if (_ui_image_decode_data(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &info) != 0)
        return {};
    return at_depth_32(info.info, size);
}

} // namespace

// Each built-in image that stands for a system icon or shell picture takes
// the icon theme's picture of its row at the row's size: its opaque pixels
// are the theme's, and it is not the built-in stand-in. A shell picture is
// obtained once and kept.
TEST_F(ImageDriverTest, EachSystemPictureComesFromTheIconThemeAtItsRowsSize)
{
    ASSERT_EQ(_ui_image_init_builtin(), 0);
    for (const SystemPictureRow& row : kSystemPictures) {
        const db_handle image = _ui_image_db_find(row.image);
        ASSERT_NE(image, DB_HANDLE_ERROR) << row.image;
        int32_t width = 0, height = 0, depth = 0;
        (void)_ui_image_db_get_geometry(image, &width, &height, &depth, nullptr, nullptr);
        EXPECT_EQ(width, row.size) << row.image;
        EXPECT_EQ(height, row.size) << row.image;
        ASSERT_EQ(depth, 32) << row.image << ": a picture with soft edges";
        const std::vector<uint8_t> shown = pixels_of(image);
        const std::vector<uint8_t> theme = theme_picture(row.theme_icon, row.size);
        ASSERT_EQ(theme.size(), shown.size()) << row.image;
        size_t opaque = 0, same = 0;
        for (size_t i = 0; i < theme.size(); i += 4)
            if (theme[i + 3] == 255) {
                ++opaque;
                same += std::equal(&theme[i], &theme[i + 4], &shown[i]);
            }
        EXPECT_GT(opaque, 0u) << row.image;
        EXPECT_EQ(same, opaque) << row.image << ": the theme's opaque pixels";
        EXPECT_NE(shown, built_in_picture(row.image)) << row.image << ": not the stand-in";
    }
    for (const SystemPictureRow& row : kSystemPictures) {
        ui_image_draw_rec draw = record_of(_ui_image_db_find(row.image));
        int32_t large = -1;
        PlatHicon first = _uint_image_shell_icon(&draw, &large);
        if (first == nullptr)
            continue; // a message image: a system icon
        EXPECT_EQ(large, row.size == 32 ? 1 : 0) << row.image;
        EXPECT_EQ(_uint_image_shell_icon(&draw, &large), first) << row.image << ": obtained once";
    }
}

// In a fresh process (the host's cursor is loaded once): a 48-pixel host
// cursor at a display scale of 150 percent is kept in unscaled units, 32
// pixels with its hot spot two thirds of the host's, unless the scaling
// switch asks for a scale of its own.
TEST_F(ImageDriverTest, TheHostsCursorIsKeptInUnscaledUnitsUnlessTheScalingSwitchScales)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int32_t setting = 256;
    const auto check = [] {
        setenv("XCURSOR_SIZE", "48", 1);
        graphics_test_settings().scale_of_100 = 150;
        ui_krn_seams seams{};
        seams.size = sizeof seams;
        seams.scale_init = [](int32_t size) { return size * graphics_test_settings().scale_of_100 / 100; };
        seams.get_scale_setting = [] { return setting; };
        _ui_krn_set_seams(&seams);
        PlatIconInfo host{};
        if (plat_get_icon_info(plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW)), &host) == 0)
            std::exit(1);
        (void)plat_delete_object(host.mask);
        (void)plat_delete_object(host.color);
        if (host.x_hotspot < 3 || host.y_hotspot < 3)
            std::exit(2); // too near the corner to tell a kept hot spot from a moved one
        if (_ui_image_init_builtin() != 0)
            std::exit(3);
        int32_t width = 0, height = 0, hot_spot = -1;
        (void)_ui_image_db_get_geometry(_ui_image_db_find("UI arrow cursor image"), &width, &height, nullptr,
                                        &hot_spot, nullptr);
        if (width != 32 || height != 32)
            std::exit(4);
        const auto kept = [](uint32_t at) { return setting <= 256 ? static_cast<int32_t>(at) * 32 / 48 : -1; };
        if (setting <= 256 && hot_spot != kept(host.x_hotspot) + kept(host.y_hotspot) * width)
            std::exit(5);
        if (setting > 256 && hot_spot == static_cast<int32_t>(host.x_hotspot * 32 / 48 + host.y_hotspot * 32 / 48 * 32))
            std::exit(6); // the switch's scale keeps the host's size: the picture is not shrunk
        std::exit(0);
    };
    for (const int32_t asked : {256, 384}) {
        setting = asked;
        EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "") << "with the switch at " << asked;
    }
}

// In a fresh process: with the theme in a folder of the test's own, every
// picture is obtained, and a second start (which asks again) keeps them
// after the theme is gone; with no theme installed, every built-in image
// keeps its own picture, and one report says why.
TEST_F(ImageDriverTest, PicturesAreObtainedOnceAndWithoutTheThemeTheBuiltInOnesStay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto kept = [] {
        // The installed theme, reached through a link of the test's own.
        ScratchDir scratch;
        if (mkdir((scratch / "icons").c_str(), 0755) != 0 ||
            symlink("/usr/share/icons/Adwaita", (scratch / "icons/Adwaita").c_str()) != 0)
            std::exit(10);
        setenv("HOME", (scratch / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("XDG_DATA_DIRS", scratch.path().c_str(), 1);
        if (_ui_image_init_builtin() != 0)
            std::exit(11);
        std::vector<std::vector<uint8_t>> first;
        for (const SystemPictureRow& row : kSystemPictures)
            first.push_back(pixels_of(_ui_image_db_find(row.image)));
        if (unlink((scratch / "icons/Adwaita").c_str()) != 0 || _ui_image_init_builtin() != 0)
            std::exit(12);
        for (size_t i = 0; i < std::size(kSystemPictures); ++i)
            if (pixels_of(_ui_image_db_find(kSystemPictures[i].image)) != first[i] ||
                first[i] == built_in_picture(kSystemPictures[i].image))
                std::exit(20 + static_cast<int>(i));
        std::exit(0);
    };
    EXPECT_EXIT(kept(), ::testing::ExitedWithCode(0), "");

    const auto missing = [] {
        ScratchDir scratch;
        setenv("HOME", scratch.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("XDG_DATA_DIRS", scratch.path().c_str(), 1);
        testing::internal::CaptureStderr();
        const int started = _ui_image_init_builtin();
        const std::string printed = testing::internal::GetCapturedStderr();
        if (started != 0)
            std::exit(1);
        const std::string report = "No icon theme is installed";
        const size_t at = printed.find(report);
        if (at == std::string::npos || printed.find(report, at + 1) != std::string::npos)
            std::exit(2);
        for (size_t i = 0; i < std::size(kSystemPictures); ++i)
            if (shown_at_depth_32(kSystemPictures[i].image) != built_in_picture(kSystemPictures[i].image))
                std::exit(20 + static_cast<int>(i));
        std::exit(0);
    };
    EXPECT_EXIT(missing(), ::testing::ExitedWithCode(0), "");
}

} // namespace imgstore
