// PNG and animated PNG: the pixel formats that come out, the frames of an
// animation with their regions, blending, disposal and delays, damaged
// files, and the writer's round trip.
#include "tests/ui/images/img_fixtures.h"
#include "tests/ui/images/img_test_support.h"
#include "ui/images/img_codec.h"

#include <gtest/gtest.h>

namespace {

// Reads a file frame by frame and keeps every frame that came out, with its delay. Data pointer,
// size and state live across the calls, since each call goes on where the one before stopped. The
// run ends at the first non-zero result or when no cookie is left; frames read before a failure
// stay available, and "last" holds the final code.
struct PngRun {
    std::vector<OwnedInfo*> frames;
    std::vector<int32_t> delays;
    int last = 0;
    bool cookie_after_first = false;

    explicit PngRun(const Bytes& file, bool with_state = true)
    {
        const uint8_t* data = file.data();
        size_t size = file.size();
        ui_image_frame_state state{};
        for (;;) {
            auto* info = new OwnedInfo;
            last = _ui_image_read_png(&data, &size, &info->info, with_state ? &state : nullptr);
            if (last != 0) {
                delete info;
                break;
            }
            frames.push_back(info);
            delays.push_back(state.delay);
            if (frames.size() == 1)
                cookie_after_first = state.cookie != nullptr;
            // A cookie means that more frames may follow. Without a state passed in it stays null,
            // so the loop ends after one frame.
            if (state.cookie == nullptr)
                break;
        }
    }
    ~PngRun()
    {
        for (OwnedInfo* info : frames)
            delete info;
    }
    // Pixels take four bytes at any depth: the fourth is alpha at depth 32 and the kind, 1, at
    // depth 24. Rows are as wide as the frame's own info says; x and y are not checked, while a
    // wrong frame number throws.
    std::vector<uint8_t> pixel(size_t f, int x, int y) const
    {
        const ui_image_info& info = frames.at(f)->info;
        const uint8_t* p = info.pixels + (static_cast<size_t>(y) * info.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

Bytes rgba_png(uint32_t width, uint32_t height, const Bytes& rgba)
{
    return concat({png_signature(), png_ihdr(width, height, 8, 6), png_chunk("IDAT", png_zdata(rgba, width * 4)),
                   png_chunk("IEND", {})});
}

} // namespace

TEST(PngReader, PixelFormats)
{
    struct Case {
        const char* what;
        Bytes file;
        int32_t depth;
        std::vector<uint8_t> first_pixel;
    };
    const Bytes palette = png_chunk("PLTE", {10, 20, 30, 40, 50, 60});
    const Bytes grey16_raw = {0x12, 0x34, 0xAB, 0xCD};
    // Both palette files start with index 1, the entry (40, 50, 60). A tRNS of one byte covers
    // entry 0 alone, so entry 1 stays opaque, but the image as a whole moves to depth 32. 16-bit
    // samples keep their high byte, 0x1234 giving 0x12. The 2-bit sample in 0xC0 is 3, the
    // maximum, and becomes 255. Grey with alpha loses its alpha of 9.
    const Case cases[] = {
        {"RGBA", rgba_png(1, 1, {1, 2, 3, 200}), 32, {1, 2, 3, 200}},
        {"palette", concat({png_signature(), png_ihdr(2, 1, 8, 3), palette, png_chunk("IDAT", png_zdata({1, 0}, 2)),
                            png_chunk("IEND", {})}),
         24, {40, 50, 60, 1}},
        {"palette with tRNS",
         concat({png_signature(), png_ihdr(2, 1, 8, 3), palette, png_chunk("tRNS", {0}),
                 png_chunk("IDAT", png_zdata({1, 0}, 2)), png_chunk("IEND", {})}),
         32, {40, 50, 60, 255}},
        {"16-bit grey", concat({png_signature(), png_ihdr(2, 1, 16, 0), png_chunk("IDAT", png_zdata(grey16_raw, 4)),
                                png_chunk("IEND", {})}),
         24, {0x12, 0x12, 0x12, 1}},
        {"grey and alpha", concat({png_signature(), png_ihdr(1, 1, 8, 4), png_chunk("IDAT", png_zdata({77, 9}, 2)),
                                   png_chunk("IEND", {})}),
         24, {77, 77, 77, 1}},
        {"2-bit grey", concat({png_signature(), png_ihdr(1, 1, 2, 0), png_chunk("IDAT", png_zdata({0xC0}, 1)),
                               png_chunk("IEND", {})}),
         24, {255, 255, 255, 1}},
    };
    for (const Case& c : cases) {
        const PngRun run(c.file);
        ASSERT_EQ(run.frames.size(), 1u) << c.what;
        EXPECT_FALSE(run.cookie_after_first) << c.what;
        EXPECT_EQ(run.frames[0]->info.depth, c.depth) << c.what;
        EXPECT_EQ(run.pixel(0, 0, 0), c.first_pixel) << c.what;
    }
}

// Three-channel images come out as canvas pixels: every pixel of every row
// gets its colour and the direct-colour kind (or its alpha, where tRNS
// gives one), whatever the sample depth.
TEST(PngReader, ColourRowsBecomeCanvasPixels)
{
    struct Case {
        const char* what;
        Bytes file;
        int32_t width;
        int32_t depth;
        std::vector<std::vector<uint8_t>> pixels; // row by row
    };
    // For RGB, tRNS names one colour in three 16-bit samples, here (1, 2, 3). The pixel of that
    // colour gets alpha 0 and keeps its channels; the other gets 255.
    const Case cases[] = {
        {"RGB", concat({png_signature(), png_ihdr(2, 2, 8, 2),
                        png_chunk("IDAT", png_zdata({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6)), png_chunk("IEND", {})}),
         2, 24, {{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}, {10, 11, 12, 1}}},
        {"16-bit RGB", concat({png_signature(), png_ihdr(2, 1, 16, 2),
                               png_chunk("IDAT", png_zdata({1, 0, 2, 0, 3, 0, 0xF0, 0, 0xF1, 0, 0xF2, 0}, 12)),
                               png_chunk("IEND", {})}),
         2, 24, {{1, 2, 3, 1}, {0xF0, 0xF1, 0xF2, 1}}},
        {"RGB with tRNS", concat({png_signature(), png_ihdr(2, 1, 8, 2), png_chunk("tRNS", {0, 1, 0, 2, 0, 3}),
                                  png_chunk("IDAT", png_zdata({1, 2, 3, 4, 5, 6}, 6)), png_chunk("IEND", {})}),
         2, 32, {{1, 2, 3, 0}, {4, 5, 6, 255}}},
    };
    for (const Case& c : cases) {
        const PngRun run(c.file);
        ASSERT_EQ(run.frames.size(), 1u) << c.what;
        EXPECT_EQ(run.frames[0]->info.depth, c.depth) << c.what;
        // The list runs row by row: with a width of 2, index 3 is x = 1, y = 1.
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(run.pixel(0, static_cast<int>(i) % c.width, static_cast<int>(i) / c.width), c.pixels[i])
                << c.what << ", pixel " << i;
    }
}

TEST(PngReader, AnimationFramesDelaysAndBlending)
{
    // Frame 1: 20 x 20 opaque (100, 100, 100); frame 2: 2 x 2 at (10, 10)
    // of (200, 0, 50, 128) blended over; frame 3: 1 x 1 at (0, 0) replaced.
    const Bytes first = rgba_fill(400, 100, 100, 100, 255);
    const Bytes second = rgba_fill(4, 200, 0, 50, 128);
    const Bytes third = rgba_fill(1, 9, 8, 7, 255);
    // The fcTL and fdAT chunks share one sequence, 0 to 4, while the first frame's IDAT has no
    // number. After size and position, png_fctl takes the delay as a fraction of a second, then
    // disposal and blending. 1/10 gives 100 ms; a denominator of 0 counts as 100, so 3/0 gives 30
    // ms.
    const Bytes file = concat({png_signature(), png_ihdr(20, 20, 8, 6), png_actl(3, 0),
                               png_fctl(0, 20, 20, 0, 0, 1, 10, 0, 0), png_chunk("IDAT", png_zdata(first, 80)),
                               png_fctl(1, 2, 2, 10, 10, 0, 0, 0, 1), png_fdat(2, png_zdata(second, 8)),
                               png_fctl(3, 1, 1, 0, 0, 3, 0, 0, 0), png_fdat(4, png_zdata(third, 4)),
                               png_chunk("IEND", {})});
    const PngRun run(file);
    ASSERT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.delays, (std::vector<int32_t>{100, 0, 30}));
    // Repeats the reader's integer blending for alpha 128, with the division cutting off: red is
    // (100 x 127 + 200 x 128) / 255 = 150, green 49 and blue 74.
    const auto blended = [](int canvas, int source) { return static_cast<uint8_t>((canvas * 127 + source * 128) / 255); };
    EXPECT_EQ(run.pixel(1, 10, 10), (std::vector<uint8_t>{blended(100, 200), blended(100, 0), blended(100, 50), 255}));
    EXPECT_EQ(run.pixel(1, 11, 11), run.pixel(1, 10, 10));
    EXPECT_EQ(run.pixel(1, 9, 9), (std::vector<uint8_t>{100, 100, 100, 255}));
    EXPECT_EQ(run.pixel(2, 0, 0), (std::vector<uint8_t>{9, 8, 7, 255}));
    // Frame 3 covers one corner pixel; the rest must still show what frame 2 left on the canvas.
    EXPECT_EQ(run.pixel(2, 10, 10), run.pixel(1, 10, 10));

    // Without a frame state only the first frame is decoded.
    const PngRun single(file, false);
    EXPECT_EQ(single.frames.size(), 1u);
}

TEST(PngReader, DisposeToBackgroundClearsOutsideTheNextRegion)
{
    // The 1 near the end of the first png_fctl asks for the frame's area to be cleared once it has
    // been shown. The 2 x 2 frame at (2, 2) then covers one quarter, and the rest is transparent
    // black.
    const Bytes file = concat({png_signature(), png_ihdr(4, 4, 8, 6), png_actl(2, 0),
                               png_fctl(0, 4, 4, 0, 0, 0, 0, 1, 0), png_chunk("IDAT", png_zdata(rgba_fill(16, 5, 5, 5, 255), 16)),
                               png_fctl(1, 2, 2, 2, 2, 0, 0, 0, 0), png_fdat(2, png_zdata(rgba_fill(4, 7, 7, 7, 255), 8)),
                               png_chunk("IEND", {})});
    const PngRun run(file);
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_EQ(run.pixel(1, 0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(run.pixel(1, 1, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(run.pixel(1, 3, 3), (std::vector<uint8_t>{7, 7, 7, 255}));
}

TEST(PngReader, FramesOffTheCanvasAndBrokenAnimations)
{
    struct Case {
        const char* what;
        Bytes later; // the chunks after the first frame
        size_t frames;
    };
    const Bytes part = png_zdata(rgba_fill(9, 1, 2, 3, 255), 12);
    // A region off the canvas is cut, and a frame that misses it entirely still counts. The other
    // cases lose frame 2: fdAT 3 comes where 2 is due, no fcTL follows at all, or 9 pixels of data
    // are given for 16.
    const Case cases[] = {
        // 3 x 3 at (3, 3) on a 4 x 4 canvas: one pixel lands.
        {"partly outside", concat({png_fctl(1, 3, 3, 3, 3, 0, 0, 0, 0), png_fdat(2, part)}), 2},
        {"wholly outside", concat({png_fctl(1, 3, 3, 9, 9, 0, 0, 0, 0), png_fdat(2, part)}), 2},
        {"missing fdAT number", concat({png_fctl(1, 3, 3, 0, 0, 0, 0, 0, 0), png_fdat(3, part), png_fctl(4, 1, 1, 0, 0, 0, 0, 0, 0)}), 1},
        {"no fcTL for frame 2", Bytes{}, 1},
        {"fdAT data too short for its frame", concat({png_fctl(1, 4, 4, 0, 0, 0, 0, 0, 0), png_fdat(2, part)}), 1},
    };
    // The first frame is good in each file, so a count of 1 shows that a broken later frame does
    // not take it away.
    for (const Case& c : cases) {
        const Bytes file = concat({png_signature(), png_ihdr(4, 4, 8, 6), png_actl(2, 0),
                                   png_fctl(0, 4, 4, 0, 0, 0, 0, 0, 0),
                                   png_chunk("IDAT", png_zdata(rgba_fill(16, 5, 5, 5, 255), 16)), c.later,
                                   png_chunk("IEND", {})});
        const PngRun run(file);
        EXPECT_EQ(run.frames.size(), c.frames) << c.what;
        if (c.frames == 2 && std::string(c.what) == "partly outside") {
            EXPECT_EQ(run.pixel(1, 3, 3), (std::vector<uint8_t>{1, 2, 3, 255}));
            EXPECT_EQ(run.pixel(1, 2, 3), (std::vector<uint8_t>{5, 5, 5, 255}));
        }
    }
}

TEST(PngReader, SignaturesAndDamage)
{
    const Bytes good = rgba_png(2, 2, rgba_fill(4, 1, 2, 3, 255));
    Bytes no_cr = good;
    // Byte 4 of the signature is the carriage return, which text-mode transfers drop. Such a file
    // is reported as a damaged PNG, -1, and not as some other format, -2.
    no_cr.erase(no_cr.begin() + 4);
    Bytes bad_crc = good;
    bad_crc[8 + 8 + 13] ^= 1; // the IHDR's CRC
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
    };
    // Cutting 20 bytes removes the 12-byte IEND and reaches 8 bytes into the IDAT chunk. The huge
    // image would need 60000 x 60000 x 4 = 14,400,000,000 bytes of pixels.
    const Case cases[] = {
        {"carriage return lost", no_cr, -1},
        {"not PNG", Bytes{'P', 'N', 'G', 0, 0, 0, 0, 0, 0}, -2},
        {"too short", Bytes(good.begin(), good.begin() + 5), -2},
        {"bad CRC", bad_crc, -1},
        {"cut", Bytes(good.begin(), good.end() - 20), -1},
        {"huge", concat({png_signature(), png_ihdr(60000, 60000, 8, 6), png_chunk("IEND", {})}), -1},
    };
    for (const Case& c : cases) {
        const PngRun run(c.bytes);
        EXPECT_EQ(run.frames.size(), 0u) << c.what;
        EXPECT_EQ(run.last, c.result) << c.what;
    }
}

TEST(PngWriter, OneBitImagesComeBackOneBit)
{
    std::vector<uint8_t> pixels = {0, 1, 255, 0, 1, 1};
    ui_image_info info = borrowed_info(3, 2, 1, pixels);
    uint8_t* png = nullptr;
    size_t size = 0;
    ASSERT_EQ(_ui_image_write_png("one", &info, &png, &size), 0);
    ui_image_info* frames = nullptr;
    // This path turns the picture back into depth 1; the plain reader below gives depth 32 for the
    // same bytes. The pixels and the array of frames are freed separately.
    ASSERT_EQ(_ui_image_decode_frames("one.png", png, size, &frames, nullptr), 1);
    EXPECT_EQ(frames[0].depth, 1);
    EXPECT_EQ(std::vector<uint8_t>(frames[0].pixels, frames[0].pixels + 6), pixels);
    freemem(frames[0].pixels);
    freemem(frames);

    // The 32-bit form as the reader gives it: black is (0, 0, 1, 255).
    const uint8_t* data = png;
    size_t left = size;
    OwnedInfo raw;
    ASSERT_EQ(_ui_image_read_png(&data, &left, &raw, nullptr), 0);
    EXPECT_EQ(raw->depth, 32);
    // The blue of 1 sets the black of a 1-bit image apart from ordinary black; 255 in the source
    // became fully transparent.
    EXPECT_EQ(std::vector<uint8_t>(raw->pixels, raw->pixels + 12), (std::vector<uint8_t>{0, 0, 1, 255, 255, 255, 255, 255, 0, 0, 0, 0}));
    freemem(png);
}

TEST(PngWriter, OpaqueImagesAreRgbAndHotSpotsRefusedWhenExact)
{
    std::vector<uint8_t> pixels = {1, 2, 3, 1, 4, 5, 6, 1};
    ui_image_info info = borrowed_info(2, 1, 24, pixels);
    uint8_t* png = nullptr;
    size_t size = 0;
    ASSERT_EQ(_ui_image_write_png("rgb", &info, &png, &size), 0);
    // 8 signature bytes, 8 of chunk length and type, then 9 into the IHDR, past width, height and
    // bit depth.
    EXPECT_EQ(png[8 + 8 + 9], 2) << "colour type RGB";
    const uint8_t* data = png;
    OwnedInfo back;
    ASSERT_EQ(_ui_image_read_png(&data, &size, &back, nullptr), 0);
    EXPECT_EQ(back.bytes(), pixels);
    freemem(png);

    // PNG has no place for a hot spot, so an exact write must fail; without the exact flag the
    // image is written all the same.
    info.flags |= UI_IMGINFO_EXACT | UI_IMGINFO_HOTSPOT;
    info.hot_x = info.hot_y = 0;
    EXPECT_EQ(_ui_image_write_png("rgb", &info, &png, &size), -1);
    info.flags &= ~UI_IMGINFO_EXACT;
    ASSERT_EQ(_ui_image_write_png("rgb", &info, &png, &size), 0);
    freemem(png);
}

TEST(PngWriter, LargeImagesGrowTheBuffer)
{
    // Noise compresses worse than its raw size: the first buffer of
    // max(4 x width x height, 1024) bytes must grow.
    std::vector<uint8_t> pixels(64 * 64 * 4);
    // A fixed seed gives the same noise on every run. The bytes come from bits 16 to 23, because
    // the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (uint8_t& byte : pixels) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    ui_image_info info = borrowed_info(64, 64, 32, pixels);
    uint8_t* png = nullptr;
    size_t size = 0;
    ASSERT_EQ(_ui_image_write_png("noise", &info, &png, &size), 0);
    // The raw pixels take 16384 bytes, which is also the size of the first buffer, so a larger
    // result proves that it grew. Reading it back shows that nothing was lost on the way.
    EXPECT_GT(size, pixels.size());
    const uint8_t* data = png;
    OwnedInfo back;
    ASSERT_EQ(_ui_image_read_png(&data, &size, &back, nullptr), 0);
    EXPECT_EQ(back.bytes(), pixels);
    freemem(png);
}
