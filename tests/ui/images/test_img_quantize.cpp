// The octree quantiser: exact palettes for few colours, the leaf limit for
// many, the transparent slot and the refused arguments.
#include "tests/ui/images/img_test_support.h"
#include "ui/images/img_quantize.h"

#include <set>

#include <gtest/gtest.h>

namespace {

// Packs each pixel whose alpha is not 0 into one number, first byte lowest, and lets the set drop
// repeats, so its size is the count of distinct visible colours.
std::set<uint32_t> opaque_colors(const std::vector<uint8_t>& pixels)
{
    std::set<uint32_t> colors;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i + 3] != 0)
            colors.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
    return colors;
}

} // namespace

TEST(Quantize, FewColoursStayExact)
{
    std::vector<uint8_t> pixels;
    // Ten colours, each written three times; the last, i = 9, is 225, 138, 64, so no channel
    // wraps.
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(i * 25), static_cast<uint8_t>(255 - i * 13),
                                         static_cast<uint8_t>(i * 7 + 1), 255});
    // The call reads and writes the same buffer, so the expected pixels have to be copied first.
    const std::vector<uint8_t> before = pixels;
    EXPECT_EQ(_ui_image_quantize(pixels.data(), static_cast<int64_t>(pixels.size() / 4), pixels.data(), 256, 8, 0), 256);
    EXPECT_EQ(pixels, before);
}

TEST(Quantize, ManyColoursFitTheLimit)
{
    std::vector<uint8_t> pixels;
    // All 300 colours differ although red wraps at 256: i = 256 gives 0, 0, 128 where i = 0 gives
    // 0, 0, 0.
    for (int i = 0; i < 300; ++i)
        pixels.insert(pixels.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i / 2), 255});
    pixels.insert(pixels.end(), {10, 20, 30, 0});
    std::vector<uint8_t> out(pixels.size());
    EXPECT_EQ(_ui_image_quantize(out.data(), static_cast<int64_t>(out.size() / 4), pixels.data(), 256, 8, 0), 256);
    // One of the 256 entries is left to the transparent pixel. The lower bound below catches a
    // reduction that merges far too much.
    EXPECT_LE(opaque_colors(out).size(), 255u);
    EXPECT_GE(opaque_colors(out).size(), 100u);
    EXPECT_EQ(out[out.size() - 1], 0) << "a transparent pixel keeps its alpha";
}

TEST(Quantize, LowestBitSplitsAtTheLastLevel)
{
    ui_octree* tree = _ui_image_quantize_octree_create(256, 8, 1);
    ASSERT_NE(tree, nullptr);
    // The two colours differ only in bit 0 of the low byte, so they share seven levels and part at
    // the eighth.
    ASSERT_EQ(_ui_image_quantize_octree_add(tree, 0xFF000010u), 0);
    ASSERT_EQ(_ui_image_quantize_octree_add(tree, 0xFF000011u), 0);
    uint32_t palette[256] = {};
    EXPECT_EQ(_ui_image_quantize_octree_reduce(tree, palette), 2);
    EXPECT_NE(_ui_image_quantize_octree_index(tree, 0xFF000010u), _ui_image_quantize_octree_index(tree, 0xFF000011u));
    EXPECT_EQ(palette[0], 0xFF000010u);
    EXPECT_EQ(palette[1], 0xFF000011u);
    _ui_image_quantize_octree_free(tree);
}

TEST(Quantize, RefusedArguments)
{
    struct Case {
        int32_t colors, levels;
        bool made;
    };
    // 257 is one past the colour limit; 0 and 9 lie just outside the accepted levels 1 to 8.
    const Case cases[] = {{257, 8, false}, {256, 0, false}, {256, 9, false}, {256, 1, true}, {2, 8, true}};
    for (const Case& c : cases) {
        ui_octree* tree = _ui_image_quantize_octree_create(c.colors, c.levels, 0);
        EXPECT_EQ(tree != nullptr, c.made) << c.colors << " " << c.levels;
        _ui_image_quantize_octree_free(tree);
    }
    uint8_t pixel[4] = {1, 2, 3, 255};
    EXPECT_EQ(_ui_image_quantize(pixel, 1, pixel, 257, 8, 0), -1);
}
