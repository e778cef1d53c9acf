// The pixel analysis of images: transparency, single colour, window colours
// and the alpha mask.
#include "tests/ui/images/img_test_support.h"

#include <gtest/gtest.h>

// Runs the flag computation over a table of small pictures and compares the whole flag word, so an
// extra bit fails as much as a missing one. Rows cover empty pictures, 32-bit alpha, indexed
// depths and the mixed pixels of depth 24.
TEST(ImageAnalysis, FlagsByDepthAndPixels)
{
    struct Case {
        const char* what;
        int32_t width, height, depth;
        std::vector<uint8_t> pixels;
        int32_t want;
    };
    const std::vector<uint8_t> black_half = rgba_fill(4, 0, 0, 0, 128);
    std::vector<uint8_t> mixed_32 = rgba_fill(2, 0, 0, 1, 255);
    mixed_32.insert(mixed_32.end(), {0, 0, 0, 0});
    std::vector<uint8_t> red_partial = rgba_fill(1, 255, 0, 0, 128);
    // At depth 24 the fourth byte gives the kind of pixel: {30, 0, 0, 0} is index 30, {1, 2, 3, 1}
    // a direct colour and {0, 0, 0, 3} transparent. Bit 0x400 is expected only for black at
    // partial alpha.
    const Case cases[] = {
        {"empty", 0, 0, 8, {}, 0x36},
        {"empty 32", 0, 5, 32, {}, 0x36},
        {"opaque black 32", 2, 2, 32, rgba_fill(4, 0, 0, 0, 255), 0x34},
        {"black at alpha 128", 2, 2, 32, black_half, 0x420},
        {"all transparent 32", 1, 2, 32, rgba_fill(2, 9, 9, 9, 0), 0x22},
        {"black and transparent, no partial alpha", 3, 1, 32, mixed_32, 0x20},
        {"red at alpha 128 is no alpha mask", 1, 1, 32, red_partial, 0x20},
        {"8-bit colour 20", 2, 1, 8, {20, 20}, 0x14},
        {"8-bit colour 45", 2, 1, 8, {45, 45}, 0x34},
        {"8-bit two colours", 2, 1, 8, {3, 4}, 0x24},
        {"8-bit transparent and colour", 2, 1, 8, {255, 4}, 0x20},
        {"8-bit all transparent", 2, 1, 8, {255, 255}, 0x22},
        {"4-bit position 9 is no window colour", 1, 1, 4, {9}, 0x34},
        {"24 direct single", 2, 1, 24, {1, 2, 3, 1, 1, 2, 3, 1}, 0x34},
        {"24 direct transparent", 2, 1, 24, {1, 2, 3, 1, 0, 0, 0, 3}, 0x20},
        {"24 indexed window colour", 1, 1, 24, {30, 0, 0, 0}, 0x14},
        {"24 indexed transparent", 1, 1, 24, {255, 0, 0, 0}, 0x22},
    };
    for (const Case& c : cases) {
        // Empty rows pass null, so the answer must come from the size alone.
        const uint8_t* pixels = c.pixels.empty() ? nullptr : c.pixels.data();
        EXPECT_EQ(_ui_image_compute_flags(c.width, c.height, c.depth, pixels), c.want) << c.what;
    }
}
