// Depth conversion and palette reduction over the colour table.
#include "tests/ui/images/img_store_fixture.h"
#include "ui/images/img_depth.h"
#include "ui/images/internal/img_color.h"

#include <gtest/gtest.h>

namespace imgstore {

namespace {

struct DepthTest : ImageStoreTest {
    // Converts a copy of the pixels; the pixels after, and the depth reached.
    static std::vector<uint8_t> convert(int32_t from, int32_t to, const std::vector<uint8_t>& pixels, int32_t width,
                                        int32_t height, int32_t* reached, int32_t diffuse = 0)
    {
        uint8_t* out = nullptr;
        *reached = _ui_image_convert_depth(from, to, pixel_copy(pixels), &out, width, height, diffuse);
        // From depth 24 up a pixel takes four bytes, below that one. The depth reached decides,
        // not the one asked for: a request for 16 ends at 24.
        const size_t each = *reached >= 24 ? 4 : 1;
        std::vector<uint8_t> result(out, out + static_cast<size_t>(width) * height * each);
        freemem(out);
        return result;
    }
};

} // namespace

TEST_F(DepthTest, AlphaBlendsOverTheWindowBackground)
{
    // Blending reads the window background through colour 20, so the alias fixes the result. It is
    // reset at the end so that later tests do not inherit it.
    ASSERT_EQ(_ui_color_set_alias(20, 15), 0); // a white window background
    int32_t reached = 0;
    const auto out = convert(32, 24, {200, 100, 0, 128, 1, 2, 3, 0, 4, 5, 6, 255}, 3, 1, &reached);
    EXPECT_EQ(reached, 24);
    // Integer blending at alpha 128 over 255. For 200 it is (32385 + 25600) / 255 = 227, for 100
    // it is 177 and for 0 it is 127.
    const auto over_white = [](int c) { return static_cast<uint8_t>((127 * 255 + 128 * c) / 255); };
    // Only partial alpha is blended. Alpha 0 keeps its colour and gets kind 3, and alpha 255 keeps
    // its colour with kind 1.
    EXPECT_EQ(out, (std::vector<uint8_t>{over_white(200), over_white(100), over_white(0), 1, 1, 2, 3, 3, 4, 5, 6, 1}));
    (void)_ui_color_reset(20);
}

TEST_F(DepthTest, PaletteDepthsAndColourIndices)
{
    struct Case {
        const char* what;
        int32_t from, to;
        std::vector<uint8_t> pixels;
        int32_t want_depth;
        std::vector<uint8_t> want;
    };
    // Below depth 8 a window colour has to become a fixed one; the expected index comes from the
    // palette map, so it is not tied to a theme.
    const uint8_t grey = static_cast<uint8_t>(_ui_image_palette_map()[20]);
    // Indices are translated by colour, not by number: white is 1 at depth 1, 3 at depth 2, 7 at
    // depth 3 and 15 at depth 4. Index 255 stays transparent throughout. In 24-bit output a kind
    // byte of 0 means that the first byte is a colour index.
    const Case cases[] = {
        {"4 to 8 keeps colours and 255", 4, 8, {9, 255}, 8, {9, 255}},
        {"1 to 4", 1, 4, {0, 1}, 4, {0, 15}},
        {"2 to 3 through the colours", 2, 3, {3, 255}, 3, {7, 255}},
        {"8 to 4 maps window colours and drops user colours", 8, 4, {9, 20, 130, 255}, 4, {9, grey, 255, 255}},
        {"8 to 24 indexed", 8, 24, {20}, 24, {20, 0, 0, 0}},
        {"1 to 16 is indexed 24", 1, 16, {1}, 24, {15, 0, 0, 0}},
        {"same depth changes nothing", 8, 8, {44}, 8, {44}},
    };
    for (const Case& c : cases) {
        int32_t reached = 0;
        const auto out = convert(c.from, c.to, c.pixels, static_cast<int32_t>(c.pixels.size()), 1, &reached);
        EXPECT_EQ(reached, c.want_depth) << c.what;
        const size_t take = reached >= 24 ? c.want.size() : c.pixels.size();
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(take)), c.want) << c.what;
    }
}

TEST_F(DepthTest, ReductionKeepsWindowColoursAboveDepthFour)
{
    // An indexed window colour 20, a direct red and a transparent pixel.
    const std::vector<uint8_t> mixed = {20, 0, 0, 0, 255, 0, 0, 1, 9, 9, 9, 3};
    int32_t reached = 0;
    EXPECT_EQ(convert(24, 8, mixed, 3, 1, &reached), (std::vector<uint8_t>{20, 9, 255}));
    EXPECT_EQ(reached, 8);
    // Depth 4 cannot hold index 20, so it goes through the palette map, while the red and the
    // transparent pixel come out as they do at depth 8.
    const uint8_t follows = static_cast<uint8_t>(_ui_image_palette_map()[20]);
    EXPECT_EQ(convert(24, 4, mixed, 3, 1, &reached), (std::vector<uint8_t>{follows, 9, 255}));
    // Depth 1: white and black only.
    EXPECT_EQ(convert(32, 1, {250, 250, 250, 255, 5, 5, 5, 255}, 2, 1, &reached), (std::vector<uint8_t>{1, 0}));

    // 32 to 16 in place: exact cube colours stay direct, a basic colour
    // outside the cube becomes its index.
    const uint32_t dark_grey = img_color_value(8);
    // Colour values hold red in the lowest byte, so shifting by 0, 8 and 16 gives the pixel's byte
    // order.
    const std::vector<uint8_t> two = {255, 0, 0, 255, static_cast<uint8_t>(dark_grey), static_cast<uint8_t>(dark_grey >> 8),
                                      static_cast<uint8_t>(dark_grey >> 16), 255};
    EXPECT_EQ(convert(32, 16, two, 2, 1, &reached), (std::vector<uint8_t>{255, 0, 0, 1, 8, 0, 0, 0}));
    EXPECT_EQ(reached, 24);
}

TEST_F(DepthTest, DiffusionSpreadsTheErrorAndPlainReductionDoesNot)
{
    const auto grey = rgba_fill(64, 128, 128, 128, 255);
    int32_t reached = 0;
    const auto plain = convert(32, 1, grey, 8, 8, &reached, 0);
    // Compares with the first pixel, so the test asks for one uniform colour without saying
    // whether grey 128 turns black or white.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), plain[0]), 64);
    const auto diffused = convert(32, 1, grey, 8, 8, &reached, 1);
    const auto whites = std::count(diffused.begin(), diffused.end(), 1);
    // An even spread of grey 128 makes about 64 * 128 / 255 = 32 white pixels. The bounds leave 11
    // either way, so the exact pattern may change.
    EXPECT_GT(whites, 20);
    EXPECT_LT(whites, 44);
}

} // namespace imgstore
