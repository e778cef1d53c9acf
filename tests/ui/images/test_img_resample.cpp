// Copies between rectangles, the nine-slice copy, the line selection and
// the reductions and filters of resizing; and modifying image records:
// resizing, hot spots, depth changes and pastes.
#include "tests/ui/images/img_store_fixture.h"
#include "ui/images/img_resample.h"
#include "ui/images/img_store.h"

#include <gtest/gtest.h>

namespace imgstore {

namespace {

// A one-byte-per-pixel row 0, 1, 2 ... of the width.
std::vector<uint8_t> counting_row(int32_t width)
{
    std::vector<uint8_t> row(static_cast<size_t>(width));
    // Values repeat after 255, so a row wider than 256 would no longer tell its pixels apart; the
    // tests here use at most 4.
    for (int32_t i = 0; i < width; ++i)
        row[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return row;
}

// Pixel records whose lines (columns) are the given values, one row high
// per value in each column.
std::vector<ui_image_pixel_rec> lines_of(const std::vector<uint32_t>& lines, int32_t height)
{
    std::vector<ui_image_pixel_rec> pixels;
    // Rows are stored one after another, and each adds 100 to its line's value. Two columns are
    // therefore equal in every row exactly when their line values are equal, which is what makes a
    // repeat in the selection test.
    for (int32_t y = 0; y < height; ++y)
        for (const uint32_t line : lines)
            pixels.push_back({line + static_cast<uint32_t>(y) * 100, 0.0, 1});
    return pixels;
}

using ResampleTest = ImageStoreTest;

} // namespace

TEST(ImageBlit, StretchAndTileByColumns)
{
    struct Case {
        const char* what;
        int32_t source_width;
        ui_rect destination;
        ui_rect clip;
        int32_t mode;
        std::vector<uint8_t> want;
    };
    // In the tiling row the destination starts at -1 and the clip at 0, so the first visible pixel
    // is source column 1. Shrinking 4 to 2 takes the second pixel of each pair, 1 and 3. In the
    // last row the clip starts at column 2, so columns 0 and 1 are never written.
    const Case cases[] = {
        {"stretch 2 to 4", 2, {0, 0, 4, 1}, {0, 0, 4, 1}, UI_IMAGE_STRETCH, {0, 0, 1, 1}},
        {"tile 3 into 8 from phase 1", 3, {-1, 0, 9, 1}, {0, 0, 8, 1}, UI_IMAGE_TILE_HORIZONTAL,
         {1, 2, 0, 1, 2, 0, 1, 2}},
        {"shrink 4 to 2 takes the far pixels", 4, {0, 0, 2, 1}, {0, 0, 2, 1}, UI_IMAGE_STRETCH, {1, 3}},
        {"clip leaves the right part", 2, {0, 0, 4, 1}, {2, 0, 2, 1}, UI_IMAGE_STRETCH, {9, 9, 1, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> source = counting_row(c.source_width);
        // The fill of 9 is no value of the source rows, which hold at most 3, so a pixel the copy
        // left alone can be told from a written one.
        std::vector<uint8_t> out(c.want.size(), 9);
        const ui_rect from = {0, 0, c.source_width, 1};
        _ui_image_blit_rect(out.data(), static_cast<int32_t>(out.size()), &c.destination, source.data(),
                            c.source_width, &from, &c.clip, c.mode, 0);
        EXPECT_EQ(out, c.want) << c.what;
    }
}

TEST(ImageBlit, TilesRowsAndKeepsLargeSourcesRight)
{
    // Three rows 10, 20, 30 tiled into seven rows from phase 2.
    const std::vector<uint8_t> source = {10, 20, 30};
    std::vector<uint8_t> out(7, 0);
    // Two rows lie above the clip, so row 0 shows source row 2, the 30, and the pattern then
    // starts again at 10; the height of 9 ends exactly at the clip's last row.
    const ui_rect destination = {0, -2, 1, 9};
    const ui_rect from = {0, 0, 1, 3};
    const ui_rect clip = {0, 0, 1, 7};
    _ui_image_blit_rect(out.data(), 1, &destination, source.data(), 1, &from, &clip, UI_IMAGE_TILE_VERTICAL, 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{30, 10, 20, 30, 10, 20, 30}));

    // A 20000-pixel source stretched to half: 32-bit products would wrap.
    std::vector<uint8_t> wide(20000);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<uint8_t>(i / 100);
    std::vector<uint8_t> half(10000, 0);
    const ui_rect to = {0, 0, 10000, 1};
    const ui_rect whole = {0, 0, 20000, 1};
    _ui_image_blit_rect(half.data(), 10000, &to, wide.data(), 20000, &whole, &to, UI_IMAGE_STRETCH, 0);
    // Output pixel x reads source pixel 2x + 1, the far one of its pair as in the shrink from 4 to
    // 2. The values expected are 199 here and 100 below.
    EXPECT_EQ(half[9999], wide[19999]);
    EXPECT_EQ(half[5000], wide[10001]);
}

TEST(ImageBlit, NineSliceKeepsCornersAndClipsLargeMargins)
{
    // A 3 x 3 source 1..9 into 5 x 5 with margins of 1: corners stay, edges
    // and centre stretch.
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> out(25, 0);
    const ui_rect destination = {0, 0, 5, 5};
    const ui_rect size = {0, 0, 3, 3};
    const ui_image_margins margins = {1, 1, 1, 1};
    EXPECT_EQ(_ui_image_resample_rect(out.data(), 5, &destination, source.data(), 3, &size, nullptr, &margins, 0, 0,
                                      0),
              0);
    // The middle three columns and rows all come from the single middle pixel of the source: the
    // top edge repeats 2, the left edge 4, the centre 5.
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 2, 2, 3, 4, 5, 5, 5, 6, 4, 5, 5, 5, 6, 4, 5, 5, 5, 6, 7, 8, 8, 8, 9}));

    // Margins larger than the destination: only the corners, clipped; the
    // bottom-right one, anchored at the source's far edges, comes last.
    std::vector<uint8_t> small(4, 0);
    const ui_rect two = {0, 0, 2, 2};
    const ui_image_margins wide = {5, 5, 5, 5};
    const ui_rect source_size = {0, 0, 3, 3};
    (void)_ui_image_resample_rect(small.data(), 2, &two, source.data(), 3, &source_size, nullptr, &wide, 0, 0, 0);
    // The last corner covers the whole 2 x 2 destination and overwrites the earlier ones, so what
    // remains is the lower right 2 x 2 of the source: 5, 6 over 8, 9.
    EXPECT_EQ(small, (std::vector<uint8_t>{5, 6, 8, 9}));
}

TEST(ImageSelection, MergesRepeatsBeforeSpreading)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> lines;
        int32_t target;
        // The target column of each source column, or -1 for a column that is dropped.
        std::vector<int32_t> want;
    };
    // Only as many repeats are dropped as the target needs, and the earlier copy goes: in the
    // first row 8 columns must become 6, so the first A B pair gets -1. Three equal columns with
    // one to lose drop just one. When exactly half the columns must go, as in A A B B and in the
    // ten different ones, neighbours share a target and nothing is marked -1.
    const Case cases[] = {
        {"X Y A B A B Z W to 6", {1, 2, 3, 4, 3, 4, 5, 6}, 6, {0, 1, -1, -1, 2, 3, 4, 5}},
        {"X Y A A A Z W to 6", {1, 2, 3, 3, 3, 5, 6}, 6, {0, 1, -1, 2, 3, 4, 5}},
        {"X A A Y to 3", {1, 3, 3, 6}, 3, {0, -1, 1, 2}},
        {"A A B B to 2", {3, 3, 4, 4}, 2, {0, 0, 1, 1}},
        {"ten different to 5", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
        {"n = t", {3, 3, 3}, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const auto n = static_cast<int32_t>(c.lines.size());
        const std::vector<ui_image_pixel_rec> pixels = lines_of(c.lines, 2);
        std::vector<int32_t> map(c.lines.size());
        // Starts at zero, so the check below proves that the selection gave each target column at
        // least one source column.
        std::vector<int32_t> used(static_cast<size_t>(c.target));
        ASSERT_EQ(_ui_image_select_columns(pixels.data(), n, 2, c.target, map.data(), used.data()), 0) << c.what;
        EXPECT_EQ(map, c.want) << c.what;
        for (const int32_t flag : used)
            EXPECT_EQ(flag, 1) << c.what;
    }
}

TEST(ImageFilters, BoxAndBicubic)
{
    // Two opaque reds and two transparent pixels reduce to red at half alpha.
    std::vector<uint8_t> block = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    _ui_image_box_reduce(block.data(), 1, 1, block.data(), 2, 2);
    // Alpha is the plain mean, (255 + 255 + 0 + 0) / 4 = 127 rounded down. Colour is weighted by
    // alpha, so the blue of the two transparent pixels does not tint the red.
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 127}));
    // With no alpha at all there is no weight to divide by; the result is all zero and the colour
    // 9 is not kept.
    std::vector<uint8_t> clear = rgba_fill(4, 9, 9, 9, 0);
    _ui_image_box_reduce(clear.data(), 1, 1, clear.data(), 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(clear.begin(), clear.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A flat picture stays flat; a step stays within its two values.
    const std::vector<uint8_t> flat = rgba_fill(9, 40, 80, 120, 200);
    std::vector<uint8_t> big(6 * 6 * 4);
    _ui_image_bicubic(big.data(), 6, 6, flat.data(), 3, 3);
    EXPECT_EQ(big, rgba_fill(36, 40, 80, 120, 200));
    std::vector<uint8_t> step = rgba_fill(1, 0, 0, 0, 255);
    const std::vector<uint8_t> white = rgba_fill(1, 255, 255, 255, 255);
    step.insert(step.end(), white.begin(), white.end());
    std::vector<uint8_t> row(8 * 4);
    _ui_image_bicubic(row.data(), 8, 1, step.data(), 2, 1);
    // The outermost pixels must hit the two source values exactly, and the row may never fall from
    // left to right, so an overshoot of the cubic curve near the step would fail here.
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[7 * 4], 255);
    for (int32_t x = 1; x < 8; ++x)
        EXPECT_GE(row[static_cast<size_t>(x) * 4], row[static_cast<size_t>(x - 1) * 4]);
}

TEST(ImageFilters, ReductionKeepsThinLines)
{
    // A one-pixel black line in a white 8-bit picture survives halving.
    std::vector<uint8_t> pixels(8 * 8, 15);
    for (int32_t y = 0; y < 8; ++y)
        pixels[static_cast<size_t>(y) * 8 + 3] = 0;
    ui_image_info info{UI_IMGINFO_DECODED, 8, 8, 8, -1, -1, pixel_copy(pixels)};
    ASSERT_EQ(_ui_image_reduce(&info, 8, 8, 4, 4), 0);
    // The result is read and freed through the record's own pointer after the call, not through
    // one saved before it. Its 16 bytes are 4 x 4 pixels of one byte, copied before they are
    // freed.
    const std::vector<uint8_t> out(info.pixels, info.pixels + 16);
    freemem(info.pixels);
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(std::count(out.begin() + y * 4, out.begin() + y * 4 + 4, 0), 1) << "row " << y;
}

TEST_F(ResampleTest, ResizingKeepsAspectMovesHotSpotsAndPads)
{
    const db_handle wide = add_image("wide", 100, 50, 32, rgba_fill(5000, 1, 2, 3, 255));
    // Fitting 100 x 50 into 40 x 40 gives ratios of 0.4 and 0.8; the smaller one wins, hence 40 x
    // 20.
    ui_image_info fit{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_SCALE | UI_IMGINFO_KEEP_ASPECT, 40, 40, 0,
                      -1, -1, nullptr};
    ASSERT_EQ(_ui_image_modify(wide, &fit, nullptr), 0);
    EXPECT_EQ(_ui_image_get_width("wide"), 40);
    EXPECT_EQ(_ui_image_get_height("wide"), 20);

    struct Case {
        const char* name;
        int32_t flags;
        int32_t want_x, want_y;
    };
    // The hot spot starts at 10, 10 in a 20 x 20 image. Scaling halves it to 5, 5; cropping to 10
    // x 10 leaves it outside, so it is pulled back to the last pixel, 9, 9.
    const Case cases[] = {{"scaled", UI_IMGINFO_SCALE, 5, 5}, {"cropped", 0, 9, 9}};
    for (const Case& c : cases) {
        // The store takes the hot spot as one number, x + y * width, here 210.
        const db_handle image = add_image(c.name, 20, 20, 8, std::vector<uint8_t>(400, 4), 10 + 10 * 20);
        ui_image_info half{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | c.flags, 10, 10, 0, -1, -1, nullptr};
        ASSERT_EQ(_ui_image_modify(image, &half, nullptr), 0);
        ui_image_info out{UI_IMGINFO_HOTSPOT, 0, 0, 0, -1, -1, nullptr};
        ASSERT_EQ(GetImageInfo(c.name, &out, nullptr), 0);
        EXPECT_EQ(out.hot_x, c.want_x) << c.name;
        EXPECT_EQ(out.hot_y, c.want_y) << c.name;
    }

    // Without scaling, 16 x 16 to 20 x 16 adds transparent columns.
    const db_handle padded = add_image("padded", 16, 16, 8, std::vector<uint8_t>(256, 7));
    // Only the width flag is set, so the height of 0 is ignored and stays 16, making 20 * 16 = 320
    // bytes.
    ui_image_info wider{UI_IMGINFO_WIDTH, 20, 0, 0, -1, -1, nullptr};
    ASSERT_EQ(_ui_image_modify(padded, &wider, nullptr), 0);
    const std::vector<uint8_t> pixels = pixels_of(padded);
    ASSERT_EQ(pixels.size(), 320u);
    EXPECT_EQ(pixels[15], 7);
    // Index 16 is the first added column of row 0 and 319 the last one of row 15; 255 is the
    // transparent value at this depth.
    EXPECT_EQ(pixels[16], 255);
    EXPECT_EQ(pixels[319], 255);
}

TEST_F(ResampleTest, PastesBlendCopyAndClip)
{
    // A blended alpha-128 paste over opaque gives alpha 255.
    const db_handle image = add_image("canvas", 3, 1, 32, rgba_fill(3, 100, 100, 100, 255));
    std::vector<uint8_t> half = rgba_fill(1, 200, 0, 100, 128);
    ui_image_info paste{UI_IMGINFO_DECODED | UI_IMGINFO_RECT | UI_IMGINFO_BLEND, 1, 1, 32, -1, -1, half.data()};
    // Only the position is given; with -32768 for width and height the paste lands at its own
    // size.
    const ui_rect at = {1, 0, -32768, -32768};
    ASSERT_EQ(_ui_image_modify(image, &paste, &at), 0);
    // The factors are 128 * 255 and 127 * 255 over 255 * 255, truncated: 200 over 100 gives 150, 0
    // over 100 gives 49, and 100 over 100 stays 100.
    const auto mix = [](int s, int d) { return static_cast<uint8_t>((s * 32640 + d * 32385) / 65025); };
    std::vector<uint8_t> want = rgba_fill(3, 100, 100, 100, 255);
    want[4] = mix(200, 100);
    want[5] = mix(0, 100);
    want[6] = mix(100, 100);
    EXPECT_EQ(pixels_of(image), want);

    // A negative x skips source columns; transparent pixels are left out
    // unless the paste copies them.
    const db_handle bytes = add_image("bytes", 4, 1, 8, {1, 1, 1, 1});
    std::vector<uint8_t> source = {7, 255, 9};
    ui_image_info small{UI_IMGINFO_DECODED | UI_IMGINFO_RECT, 3, 1, 8, -1, -1, source.data()};
    const ui_rect left = {-1, 0, -32768, -32768};
    ASSERT_EQ(_ui_image_modify(bytes, &small, &left), 0);
    // The 7 falls off the left edge, the transparent 255 lands on column 0 and leaves its 1 in
    // place, and the 9 reaches column 1.
    EXPECT_EQ(pixels_of(bytes), (std::vector<uint8_t>{1, 9, 1, 1}));
    small.flags |= UI_IMGINFO_COPY;
    const ui_rect right = {2, 0, -32768, -32768};
    ASSERT_EQ(_ui_image_modify(bytes, &small, &right), 0);
    // With the copy flag the 255 is written too; the 9 would land on column 4 and is clipped.
    EXPECT_EQ(pixels_of(bytes), (std::vector<uint8_t>{1, 9, 7, 255}));

    // A paste past the image changes nothing.
    const ui_rect outside = {4, 0, -32768, -32768};
    ASSERT_EQ(_ui_image_modify(bytes, &small, &outside), 0);
    EXPECT_EQ(pixels_of(bytes), (std::vector<uint8_t>{1, 9, 7, 255}));
    EXPECT_EQ(_ui_image_modify(DB_HANDLE_ERROR, &small, nullptr), -1);
}

TEST_F(ResampleTest, ADepthWithoutAPixelLayoutIsRefusedAndChangesNothing)
{
    // Converting an 8-bit image to 12 bits read the palette of a depth the
    // store has none for; pixels given at such a depth fare the same.
    const std::vector<uint8_t> start = {1, 2, 3, 4};
    const db_handle image = add_image("deep", 2, 2, 8, start);
    std::vector<uint8_t> given(4, 5);
    struct Case {
        const char* what;
        ui_image_info info;
        int want;
    };
    const Case cases[] = {
        {"depth 12 alone", {UI_IMGINFO_DEPTH, 0, 0, 12, -1, -1, nullptr}, -1},
        {"depth 5 alone", {UI_IMGINFO_DEPTH, 0, 0, 5, -1, -1, nullptr}, -1},
        {"pixels at 12", {UI_IMGINFO_DECODED, 2, 2, 12, -1, -1, given.data()}, -1},
        {"pixels at 16", {UI_IMGINFO_DECODED, 2, 2, 16, -1, -1, given.data()}, -1},
        {"a paste at 12", {UI_IMGINFO_DECODED | UI_IMGINFO_RECT, 1, 1, 12, -1, -1, given.data()}, -1},
    };
    const ui_rect at = {0, 0, -32768, -32768};
    // Each row is copied, so the call works on a record of its own and the table stays as written.
    for (Case c : cases) {
        EXPECT_EQ(_ui_image_modify(image, &c.info, &at), c.want) << c.what;
        ui_image_info out{UI_IMGINFO_DEPTH, 0, 0, 0, -1, -1, nullptr};
        ASSERT_EQ(GetImageInfo("deep", &out, nullptr), 0);
        // All rows share one image, so depth and pixels are checked after each refusal; a change
        // let through would otherwise spoil the rows after it.
        EXPECT_EQ(out.depth, 8) << c.what;
        EXPECT_EQ(pixels_of(image), start) << c.what;
    }
    // The known depths and the 256-colour target still convert.
    for (const int32_t depth : {4, 16, 24, 32, 8}) {
        ui_image_info to{UI_IMGINFO_DEPTH, 0, 0, depth, -1, -1, nullptr};
        EXPECT_EQ(_ui_image_modify(image, &to, nullptr), 0) << depth;
    }
    // A new image is made only at a depth the store keeps.
    ui_image_info fresh{UI_IMGINFO_DECODED, 2, 2, 12, -1, -1, given.data()};
    EXPECT_EQ(_ui_image_set_info("fresh", &fresh, nullptr), -1);
    // Only the depth changes between the two calls, so the refusal above can only have come from
    // it.
    fresh.depth = 8;
    EXPECT_EQ(_ui_image_set_info("fresh", &fresh, nullptr), 0);
}

} // namespace imgstore
