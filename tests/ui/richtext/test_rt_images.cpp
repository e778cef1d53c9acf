// The images rich text makes in the real image store: the zoomed copies
// of backgrounds and the placeholder of images that failed to load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/images/img_store_fixture.h"
#include "ui/database/queries/img_queries.h"
#include "ui/images/img_record.h"
#include "ui/richtext/internal/rt_engine.h"

namespace {

// Checks images that rich text adds to the store by registering a small source image under a name,
// looking up its handle, passing that to the engine and reading back the result's size, depth and
// pixels. Handles carry the outcome: a new one means an image was made, an equal one means it was
// reused.
struct RichImageStoreTest : ImageStoreTest {
    struct Geometry {
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 0;
        uint8_t* pixels = nullptr;
    };
    // A failed query is recorded but does not stop the test, so the caller may get a zero size and
    // null pixels.
    static Geometry geometry_of(db_handle image)
    {
        Geometry g;
        EXPECT_EQ(_ui_img_db_get_geometry(image, &g.width, &g.height, &g.depth, nullptr, &g.pixels), 0);
        return g;
    }
};

TEST_F(RichImageStoreTest, AZoomedCopyIsANewImageOfTheZoomedSize)
{
    // Each pixel takes four bytes although the depth is given as 24; the loop sets the fourth byte
    // of each.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    for (size_t i = 0; i < 64; ++i)
        pixels[i * 4 + 3] = UI_IMG_KIND_DIRECT;
    ui_image_info info{UI_IMGINFO_DECODED, 8, 8, 24, -1, -1, pixels.data()};
    ASSERT_EQ(_ui_gfx_image_set_info("tile", &info, nullptr), 0);
    const db_handle tile = _ui_image_db_find("tile");
    ASSERT_NE(tile, DB_HANDLE_ERROR);
    rt_style style{};
    // 150 percent of 8 pixels gives the 12 expected below.
    style.params.zoom = 150;
    const db_handle zoomed = _ui_html_zoomed_image(tile, &style);
    ASSERT_NE(zoomed, tile);
    const std::string name = _ui_img_db_get_name(zoomed);
    EXPECT_EQ(name.rfind("UI HTML Scaled Image ", 0), 0u) << name;
    EXPECT_EQ(geometry_of(zoomed).width, 12);
    EXPECT_EQ(geometry_of(zoomed).height, 12);
    EXPECT_EQ(geometry_of(tile).width, 8) << "the source stays as it was";
    // The next copy takes the next number.
    const db_handle again = _ui_html_zoomed_image(tile, &style);
    const std::string next = _ui_img_db_get_name(again);
    // The prefix is 21 characters long, so the rest is the number. Comparing the two numbers
    // avoids relying on where the count starts.
    EXPECT_EQ(std::stoi(next.substr(21)), std::stoi(name.substr(21)) + 1);
    style.params.zoom = 100;
    EXPECT_EQ(_ui_html_zoomed_image(tile, &style), tile);
    // Back to a scaling zoom, since 100 returns its input and would yield 0 anyway.
    style.params.zoom = 150;
    EXPECT_EQ(_ui_html_zoomed_image(0, &style), 0u);
}

TEST_F(RichImageStoreTest, ThePlaceholderFramesTheFileImage)
{
    db_handle file = _ui_image_db_find("UI file image");
    // The image is registered only if the store has none by this name, so its size and depth may
    // vary.
    if (file == DB_HANDLE_ERROR) {
        std::vector<uint8_t> pixels(16 * 16, 3);
        ui_image_info info{UI_IMGINFO_DECODED, 16, 16, 8, -1, -1, pixels.data()};
        ASSERT_EQ(_ui_gfx_image_set_info("UI file image", &info, nullptr), 0);
        file = _ui_image_db_find("UI file image");
    }
    const Geometry source = geometry_of(file);
    ASSERT_GT(source.width, 0);
    const db_handle broken = _ui_html_broken_image();
    ASSERT_NE(broken, DB_HANDLE_ERROR);
    EXPECT_STREQ(_ui_img_db_get_name(broken), "UI HTML Image");
    const Geometry made = geometry_of(broken);
    ASSERT_EQ(made.width, source.width + 4);
    ASSERT_EQ(made.height, source.height + 4);
    EXPECT_EQ(made.depth, source.depth > 8 ? source.depth : 8);
    // One byte per pixel is assumed below, so deeper images get only the size and depth checks.
    if (made.depth == 8 && source.depth == 8) {
        const auto at = [&](const Geometry& g, int32_t x, int32_t y) { return g.pixels[y * g.width + x]; };
        EXPECT_EQ(at(made, 0, 0), 18);
        EXPECT_EQ(at(made, 0, made.height - 1), 17);
        EXPECT_EQ(at(made, made.width - 3, 1), 17);
        // The source sits at (1, 2): a 16 by 16 source fills columns 1 to 16 and rows 2 to 17 of a
        // 20 by 20 result.
        for (int32_t y = 0; y < source.height; ++y)
            for (int32_t x = 0; x < source.width; ++x)
                ASSERT_EQ(at(made, x + 1, y + 2), at(source, x, y)) << x << "," << y;
    }
    EXPECT_EQ(_ui_html_broken_image(), broken) << "made once";
    EXPECT_TRUE(_ui_html_image_failed(0));
    EXPECT_FALSE(_ui_html_image_failed(broken));
}

} // namespace
