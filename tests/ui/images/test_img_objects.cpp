// System objects of images on the display kind without graphics: the
// clean-up pass, static images, the refresh after colour changes, cursors
// and shutdown; and the built-in images.
#include "platform/plat_env.h"
#include "tests/ui/images/img_store_fixture.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_services.h"
#include "ui/images/img_store.h"

#include <gtest/gtest.h>

#include <string>

namespace imgstore {

namespace {

// Runs the store tests with tracing on, so that tests can count the lines the image code writes to
// stderr. The trace state is reset after each change of the variable, so that the new setting
// takes effect; the base fixture is torn down last.
struct ImageObjectsTest : ImageStoreTest {
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        plat_env_set("UI_IMAGE_TRACE", "True");
        _ui_image_reset_trace();
    }
    void TearDown() override
    {
        plat_env_set("UI_IMAGE_TRACE", nullptr);
        _ui_image_reset_trace();
        ImageStoreTest::TearDown();
    }
    // Makes the image's objects as drawing does.
    static void use(db_handle image)
    {
        // The record names the image by handle and by name and gives no hot spot. A failed ASSERT
        // leaves this helper and not the calling test, which goes on to its own checks.
        ui_image_draw_rec draw{};
        draw.ref = {image, _ui_image_db_get_name(image)};
        draw.hot_x = draw.hot_y = -1;
        ASSERT_EQ(_ui_image_create_sysdep(&draw), 0);
    }
    // Null means that the image has no colour object at the moment; looking does not create one.
    static void* color_object(db_handle image)
    {
        void* color = nullptr;
        (void)_ui_image_db_get_sysdep(image, &color, nullptr, nullptr, nullptr);
        return color;
    }
    static size_t occurrences(const std::string& text, const std::string& line)
    {
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }
};

} // namespace

TEST_F(ImageObjectsTest, CleanUpDropsObjectsUnusedForAPeriod)
{
    const db_handle idle = add_image("idle", 2, 2, 8, {1, 2, 3, 255});
    const db_handle busy = add_image("busy", 2, 2, 8, {1, 2, 3, 4});
    use(idle);
    use(busy);
    // Without graphics there is nothing real to create, so a fixed marker stands for every object
    // made. The tests can therefore tell "made" from "not made", but not one object from another.
    EXPECT_EQ(color_object(idle), UI_IMAGE_NO_GRAPHICS_OBJECT);
    void* mask = nullptr;
    (void)_ui_image_db_get_sysdep(idle, nullptr, &mask, nullptr, nullptr);
    EXPECT_EQ(mask, UI_IMAGE_NO_GRAPHICS_OBJECT); // not opaque: a mask

    ::testing::internal::CaptureStderr();
    // The passes run in minutes 2 and 4. "busy" is used before each of them, while "idle" was last
    // used before the loop, so a whole period goes by without it. The trace must name it once, not
    // once per pass.
    for (int minute = 1; minute <= 5; ++minute) {
        use(busy);
        if (minute % 2 == 0)
            (void)_ui_image_clean_timer_cb();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(color_object(idle), nullptr);
    EXPECT_EQ(color_object(busy), UI_IMAGE_NO_GRAPHICS_OBJECT);
    EXPECT_EQ(occurrences(said, "Cleaning image \"idle\""), 1u) << said;
    EXPECT_EQ(occurrences(said, "Cleaning image \"busy\""), 0u) << said;
    // Dropping is not final: the next use makes the object again from the stored pixels.
    use(idle);
    EXPECT_EQ(color_object(idle), UI_IMAGE_NO_GRAPHICS_OBJECT);
}

TEST_F(ImageObjectsTest, StaticImagesKeepObjectsButNotThroughTheCleanUp)
{
    const db_handle fixed = _ui_image_db_add("fixed", 1);
    (void)_ui_image_db_set_geometry(fixed, 1, 1, 8, -1, pixel_copy({4}));
    use(fixed);
    EXPECT_NE(_ui_image_get_cursor(fixed), nullptr);
    // For a static image the explicit call reports success but leaves the objects alone. The
    // clean-up pass makes no such exception: after two passes without a use the colour object is
    // gone.
    EXPECT_EQ(_ui_image_destroy_sysdep(fixed), 0);
    EXPECT_EQ(color_object(fixed), UI_IMAGE_NO_GRAPHICS_OBJECT);
    (void)_ui_image_clean_timer_cb();
    (void)_ui_image_clean_timer_cb();
    EXPECT_EQ(color_object(fixed), nullptr);
    void* cursor = nullptr;
    (void)_ui_image_db_get_sysdep(fixed, nullptr, nullptr, nullptr, &cursor);
    EXPECT_EQ(cursor, UI_IMAGE_NO_GRAPHICS_OBJECT); // cursors are not cleaned
    EXPECT_EQ(_ui_image_destroy_sysdep(DB_HANDLE_ERROR), -1);
    EXPECT_EQ(_ui_image_destroy_sysdep_by_name(""), -1);
}

TEST_F(ImageObjectsTest, RefreshRebuildsImagesWithWindowColours)
{
    // Three images that differ in how they hold colour: "window" has an index into the colour
    // table, "photo" has direct pixels, and "small" is a depth-4 image.
    const db_handle window = add_image("window", 1, 1, 8, {20});
    const db_handle photo = add_image("photo", 1, 1, 32, rgba_fill(1, 1, 2, 3, 255));
    const db_handle small = add_image("small", 1, 1, 4, {3});
    for (const db_handle image : {window, photo, small})
        use(image);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_image_refresh_all(), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The refresh itself just drops the object, and a later use has to build it with the new
    // colours. The other two keep theirs.
    EXPECT_EQ(color_object(window), nullptr);
    EXPECT_NE(color_object(photo), nullptr);
    EXPECT_NE(color_object(small), nullptr);
    EXPECT_EQ(occurrences(said, "Refreshing image \"window\""), 1u) << said;
}

TEST_F(ImageObjectsTest, CursorsOfImagesAndPlaceholders)
{
    const db_handle arrow = add_image("UI arrow cursor image", 32, 32, 4, std::vector<uint8_t>(1024, 0));
    ::testing::internal::CaptureStderr();
    void* cursor = _ui_image_get_cursor_by_name("UI arrow cursor image");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cursor, UI_IMAGE_NO_GRAPHICS_OBJECT);
    EXPECT_EQ(occurrences(said, "Creating cursor \"UI arrow cursor image\""), 1u) << said;

    // A placeholder stands for the arrow cursor.
    const db_handle missing = _ui_image_db_add("missing", 0);
    (void)imgstore::_ui_image_db_set_flags(missing, UI_IMG_PLACEHOLDER);
    // Every cursor is the same marker here, so equal pointers alone would not show whose cursor
    // came back. The lookup below settles it: the placeholder has no cursor of its own, so the
    // answer was borrowed from the arrow image.
    EXPECT_EQ(_ui_image_get_cursor(missing), cursor);
    void* none = nullptr;
    (void)_ui_image_db_get_sysdep(missing, nullptr, nullptr, nullptr, &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(_ui_image_get_cursor(DB_HANDLE_ERROR), nullptr);

    // Shutdown drops every object and the pixels of images that are not
    // static.
    EXPECT_EQ(_ui_image_destroy_all_sysdep(), 0);
    (void)_ui_image_db_get_sysdep(arrow, nullptr, nullptr, nullptr, &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(pixels_of(arrow).empty());
}

TEST_F(ImageObjectsTest, BuiltInImagesByTheTable)
{
    ASSERT_EQ(_ui_image_init_builtin(), 0);
    // One expected built-in image; a hot spot of -1 means none. Rows are added in the order of the
    // built-in table, because the loop at the end compares the two by index.
    struct Row {
        const char* name;
        int32_t width, height, depth, hot_x, hot_y;
    };
    std::vector<Row> rows;
    const char* cursors[] = {"arrow", "app starting", "busy", "ibeam", "illegal", "link", "help", "drag add",
                             "drag sub", "drag move", "horz size", "vert size", "all size", "NWSE size",
                             "NESW size", "horz sash", "vert sash", "horz header", "vert header"};
    // Runs parallel to the cursor names above: "link", the sixth name, has its hot spot at (12,
    // 5).
    const int32_t hot[][2] = {{0, 0}, {0, 0}, {15, 15}, {15, 15}, {15, 15}, {12, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                              {15, 15}, {15, 15}, {15, 15}, {15, 15}, {15, 15}, {15, 15}, {15, 15}, {16, 16},
                              {16, 16}};
    std::vector<std::string> names;
    for (size_t i = 0; i < 19; ++i)
        names.push_back(std::string("UI ") + cursors[i] + " cursor image");
    for (size_t i = 0; i < 19; ++i)
        rows.push_back({names[i].c_str(), 32, 32, 4, hot[i][0], hot[i][1]});
    for (const char* name : {"UI close image", "UI restore image", "UI minimize image", "UI maximize image"})
        rows.push_back({name, 9, 9, 1, -1, -1});
    rows.push_back({"UI size box image", 13, 13, 8, -1, -1});
    rows.push_back({"UI file select image", 32, 32, 24, -1, -1});
    for (const char* name : {"UI dir open image", "UI dir closed image", "UI dir current image", "UI zipfile image",
                             "UI file image", "UI desktop image", "UI host image", "UI network image",
                             "UI floppy device image", "UI fixed device image", "UI cdrom device image",
                             "UI remote device image", "UI memory device image", "UI removable device image",
                             "UI floppy 5.25 device image"})
        rows.push_back({name, 16, 16, 24, -1, -1});
    for (const char* kind : {"error", "warning", "info", "question"}) {
        names.push_back(std::string("UI ") + kind + " image");
        names.push_back(std::string("UI small ") + kind + " image");
    }
    // The first 19 names were cursors. From there on large and small pictures alternate, so an odd
    // index is a 32-pixel picture and an even one a 16-pixel picture: 19 is "UI error image", 20
    // is "UI small error image".
    for (size_t i = 19; i < names.size(); ++i)
        rows.push_back({names[i].c_str(), i % 2 == 1 ? 32 : 16, i % 2 == 1 ? 32 : 16, 32, -1, -1});
    const Row glyphs[] = {
        {"UI CheckButton unsel image", 13, 13, 8, -1, -1}, {"UI CheckButton sel image", 13, 13, 8, -1, -1},
        {"UI CheckButton mv image", 13, 13, 8, -1, -1}, {"UI Menu CheckButton unsel image", 13, 13, 1, -1, -1},
        {"UI Menu CheckButton sel image", 13, 13, 1, -1, -1}, {"UI Menu CheckButton mv image", 13, 13, 1, -1, -1},
        {"UI RadioGroup unsel image", 12, 12, 8, -1, -1}, {"UI RadioGroup sel image", 12, 12, 8, -1, -1},
        {"UI Menu RadioGroup unsel image", 13, 13, 1, -1, -1}, {"UI Menu RadioGroup sel image", 13, 13, 1, -1, -1},
        {"UI Cascade unsel image", 7, 4, 8, -1, -1}, {"UI Cascade sel image", 7, 4, 8, -1, -1},
        {"UI Menu Cascade unsel image", 13, 13, 1, -1, -1}, {"UI Menu Cascade sel image", 13, 13, 1, -1, -1},
        {"UI SpinBox up image", 3, 2, 8, -1, -1}, {"UI SpinBox down image", 3, 2, 8, -1, -1},
        {"UI ScrollBar up image", 7, 4, 8, -1, -1}, {"UI ScrollBar down image", 7, 4, 8, -1, -1},
        {"UI ScrollBar left image", 4, 7, 8, -1, -1}, {"UI ScrollBar right image", 4, 7, 8, -1, -1},
        {"UI Menu ScrollBar up image", 7, 4, 8, -1, -1}, {"UI Menu ScrollBar down image", 7, 4, 8, -1, -1},
        {"UI OptionMenu image", 7, 4, 8, -1, -1}, {"UI ToolBar up image", 5, 8, 8, -1, -1},
        {"UI ToolBar down image", 5, 8, 8, -1, -1}, {"UI ToolBar left image", 8, 5, 8, -1, -1},
        {"UI ToolBar right image", 8, 5, 8, -1, -1}, {"UI FlyOutButton horz unsel image", 3, 5, 1, -1, -1},
        {"UI FlyOutButton horz sel image", 3, 5, 1, -1, -1}, {"UI FlyOutButton vert unsel image", 5, 3, 1, -1, -1},
        {"UI FlyOutButton vert sel image", 5, 3, 1, -1, -1},
    };
    rows.insert(rows.end(), std::begin(glyphs), std::end(glyphs));
    // An equal count keeps table[i] within the table and makes sure that no built-in image goes
    // unchecked.
    ASSERT_EQ(rows.size(), static_cast<size_t>(UI_BUILTIN_IMAGE_COUNT));
    const ui_builtin_image* table = _ui_image_builtin_table();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_STREQ(table[i].name, row.name) << i;
        const db_handle image = _ui_image_db_find(row.name);
        ASSERT_NE(image, DB_HANDLE_ERROR) << row.name;
        EXPECT_EQ(_ui_image_db_get_flags(image) & UI_IMG_STATIC, UI_IMG_STATIC) << row.name;
        // The flags name the fields to be filled in; pixels are not asked for, so nothing has to
        // be freed.
        ui_image_info info{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_HOTSPOT, 0, 0, 0, 0, 0,
                           nullptr};
        ASSERT_EQ(GetImageInfo(row.name, &info, nullptr), 0) << row.name;
        EXPECT_EQ(info.width, row.width) << row.name;
        EXPECT_EQ(info.height, row.height) << row.name;
        EXPECT_EQ(info.depth, row.depth) << row.name;
        if (row.hot_x >= 0) {
            EXPECT_EQ(info.hot_x, row.hot_x) << row.name;
            EXPECT_EQ(info.hot_y, row.hot_y) << row.name;
        } else {
            EXPECT_EQ(info.hot_x, row.width > 1 ? -1 : 0) << row.name;
        }
        // The bounds follow from the row order: 19 cursors, 4 window buttons, the size box, the
        // file select image and 15 directory and device images make 40. The 8 message pictures at
        // 40 to 47 have both forms, and the glyphs from 48 on have just the low-colour one. A row
        // added in between moves both bounds.
        const bool has_low = i >= 40;
        const bool has_normal = i < 48;
        EXPECT_EQ(table[i].low_color != nullptr, has_low) << row.name;
        EXPECT_EQ(table[i].normal != nullptr, has_normal) << row.name;
    }
    // The logo and its two copies.
    EXPECT_EQ(_ui_image_get_width("KVX logo icon"), 174);
    EXPECT_EQ(_ui_image_get_width("KVX logo image"), 32);
    EXPECT_EQ(_ui_image_get_width("KVX small logo image"), 16);
    // The 32-pixel logo records the icon as the image it was made from.
    EXPECT_EQ(_ui_image_db_get_source(_ui_image_db_find("KVX logo image")), _ui_image_db_find("KVX logo icon"));
    // Both parts of the cascade share the style part.
    EXPECT_EQ(_ui_image_style_part(_ui_image_db_find("UI Cascade sel image")),
              _ui_image_style_part(_ui_image_db_find("UI Cascade unsel image")));
    EXPECT_EQ(_ui_image_style_part(_ui_image_db_find("KVX logo icon")), -1);
}

TEST_F(ImageObjectsTest, LowColourLookTakesTheFourBitPictures)
{
    // Look and depth are set before the built-ins are loaded, since they decide which of an
    // image's two pictures is taken. "UI error image" has depth 32 in the table test and 4 here.
    graphics_test_settings().look_and_feel = 6;
    ASSERT_EQ(_ui_krn_color_set_depth(16), 0);
    ASSERT_EQ(_ui_image_init_builtin(), 0);
    EXPECT_EQ(_ui_image_get_depth("UI error image"), 4);
    EXPECT_EQ(_ui_image_get_depth("UI small info image"), 4);
    // The glyphs have a single picture, so the look does not change their depth.
    EXPECT_EQ(_ui_image_get_depth("UI CheckButton sel image"), 8);
}

// The system's pictures are fitted into the built-ins' sizes around their
// hot spots: a marker at the hot spot (or at the middle without one) shows
// where the picture went.
TEST_F(ImageObjectsTest, SystemPicturesAreFittedAroundTheirHotSpots)
{
    struct Case {
        int32_t picture;
        int32_t hot;   // on both axes; -1 none
        int32_t fitted; // where the marker lands on both axes
    };
    // For a picture larger than the canvas the offset is 16 minus the hot spot, held between 32 -
    // 48 = -16 and 0 so that no edge of the canvas is left bare. A hot spot of 40 asks for -24 and
    // gets -16, which puts the marker at 24; one of 5 asks for 11 and gets 0.
    const Case cases[] = {
        {48, 40, 24}, // the picture's right edge on the canvas's: offset -16
        {48, 20, 16}, // the hot spot at the canvas's middle: offset -4
        {48, 5, 5},   // near the picture's left edge: offset 0
        {16, 3, 11},  // a smaller picture is centred: offset 8
        {48, -1, 16}, // no hot spot: centred, offset -8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " with hot spot " << c.hot);
        // Without a hot spot the marker goes to the middle of the 48-pixel picture, and 24 - 8 =
        // 16 is the middle of the canvas.
        const int32_t marker_at = c.hot >= 0 ? c.hot : 24;
        // The buffer comes from getmem because the record owns it from here on: the fitting may
        // replace it, and the end of the loop frees whatever picture.pixels then points to.
        auto* pixels = static_cast<uint8_t*>(getmem(static_cast<size_t>(c.picture) * c.picture));
        std::memset(pixels, 1, static_cast<size_t>(c.picture) * c.picture);
        pixels[marker_at * c.picture + marker_at] = 7;
        ui_image_info picture{UI_IMGINFO_DECODED, c.picture, c.picture, 8, c.hot, c.hot, pixels};
        _ui_image_fit_picture(&picture, 32, 32);
        ASSERT_EQ(picture.width, 32);
        ASSERT_EQ(picture.height, 32);
        ASSERT_NE(picture.pixels, nullptr);
        EXPECT_EQ(picture.hot_x, c.hot >= 0 ? c.fitted : -1);
        EXPECT_EQ(picture.hot_y, c.hot >= 0 ? c.fitted : -1);
        EXPECT_EQ(picture.pixels[c.fitted * 32 + c.fitted], 7);
        // The neighbour keeps the fill value, so the picture was moved and not scaled.
        EXPECT_EQ(picture.pixels[c.fitted * 32 + c.fitted + 1], 1);
        freemem(picture.pixels);
    }
}

namespace {

// Counts at namespace scope because the service below is a lambda without captures.
int s_style_size_calls = 0;

} // namespace

// The style sizes an image of one of its parts; when no layer does, it
// answers with the image's own size, which the store must then take from
// the image itself instead of asking the style again.
TEST_F(ImageObjectsTest, AStylePartsImageThatTheStyleCannotSizeHasItsOwnSize)
{
    ASSERT_EQ(_ui_image_init_builtin(), 0);
    ui_img_services services{};
    // Starts from the services in force, so that replacing one entry leaves the others working.
    _ui_img_get_services(&services);
    services.style_get_image_size = [](int32_t, const char* image, int32_t, ui_point* size) {
        if (++s_style_size_calls > 3)
            return -1; // asked again and again: give up instead of overflowing the stack
        // Asks the store for the same image by name, which re-enters the function under test. The
        // path is store, style, store: the inner call has to answer 32 x 32 from the image itself,
        // and that size then travels back out through the style.
        ui_image_draw_rec own{};
        own.ref = {DB_HANDLE_ERROR, image};
        if (_ui_image_ref_get_size(&own) != 0)
            return -1;
        *size = {own.width, own.height};
        return 0;
    };
    _ui_img_set_services(&services);
    ui_image_draw_rec draw{};
    draw.ref = {DB_HANDLE_ERROR, "UI info image"};
    // The image must belong to a style part, or the store would have no reason to ask the style.
    ASSERT_GE(_ui_image_style_part(_ui_image_db_find("UI info image")), 0);
    ASSERT_EQ(_ui_image_ref_get_size(&draw), 0);
    EXPECT_EQ(s_style_size_calls, 1);
    EXPECT_EQ(draw.width, 32);
    EXPECT_EQ(draw.height, 32);
    // Ends the use of the counting service, so that later tests do not run through it.
    _ui_img_set_services(nullptr);
}

} // namespace imgstore
