// The GIF reader: the canvas of each frame, the disposal between frames,
// interlaced rows, transparency, delays, loops, damaged data, and the
// memory a small file can make the frames take.
#include "tests/support/memory_meter.h"
#include "tests/ui/images/img_fixtures.h"
#include "tests/ui/images/img_test_support.h"
#include "ui/images/img_codec.h"
#include "ui/images/internal/img_gif.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every frame of a file through the reader, as the dispatch calls it.
struct GifRun {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int32_t> delays;
    std::vector<int32_t> loops;
    int last = 0;

    explicit GifRun(const Bytes& file)
    {
        const uint8_t* data = file.data();
        size_t size = file.size();
        ui_image_frame_state state{};
        // The reader builds each canvas from the frames before: they live
        // until the file is done.
        std::vector<uint8_t*> kept;
        for (;;) {
            ui_image_info info{};
            last = _ui_image_read_gif(&data, &size, &info, &state);
            if (last != 0 || info.pixels == nullptr)
                break;
            EXPECT_EQ(info.depth, 24);
            frames.emplace_back(info.pixels, info.pixels + static_cast<size_t>(info.width) * info.height * 4);
            kept.push_back(info.pixels);
            delays.push_back(state.delay);
            loops.push_back(state.loop_count);
            if (state.cookie == nullptr)
                break;
        }
        for (uint8_t* pixels : kept)
            freemem(pixels);
    }

    // R, G, B, kind of pixel (x, y) of frame f on a screen width wide.
    std::vector<uint8_t> pixel(size_t f, int width, int x, int y) const
    {
        const uint8_t* p = frames.at(f).data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

std::vector<uint8_t> entry(int i, uint8_t kind = 1)
{
    return {static_cast<uint8_t>(16 * i), 100, static_cast<uint8_t>(255 - 16 * i), kind};
}

GifFrame frame(int left, int top, int width, int height, uint8_t fill)
{
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.indices.assign(static_cast<size_t>(width) * height, fill);
    return f;
}

} // namespace

TEST(GifReader, OneFrameOnTheBackground)
{
    const GifRun run(gif_file("87a", 4, 3, gif_palette16(), 2, {frame(1, 1, 2, 1, 5)}));
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.pixel(0, 4, 0, 0), entry(2));
    EXPECT_EQ(run.pixel(0, 4, 1, 1), entry(5));
    EXPECT_EQ(run.pixel(0, 4, 2, 1), entry(5));
    EXPECT_EQ(run.pixel(0, 4, 3, 1), entry(2));
    EXPECT_EQ(run.delays, std::vector<int32_t>{0});
}

TEST(GifReader, DisposalDecidesTheNextCanvas)
{
    // Frame 1 fills the screen with 1, frame 2 paints (0, 0) with 2, frame 3
    // paints nothing (only its transparent index) at (1, 0).
    struct Case {
        int disposal_1, disposal_2;
        std::vector<uint8_t> frame_3_at_0; // pixel (0, 0) of frame 3
        std::vector<uint8_t> frame_2_at_1; // pixel (1, 0) of frame 2
    };
    const Case cases[] = {
        {1, 1, entry(2), entry(1)},
        {0, 0, entry(2), entry(1)},
        {2, 1, entry(2), entry(3)}, // background 3 after disposal 2
        {1, 3, entry(1), entry(1)}, // frame 3 starts from frame 1's picture
    };
    for (const Case& c : cases) {
        GifFrame f1 = frame(0, 0, 2, 1, 1);
        f1.disposal = c.disposal_1;
        GifFrame f2 = frame(0, 0, 1, 1, 2);
        f2.disposal = c.disposal_2;
        GifFrame f3 = frame(1, 0, 1, 1, 9);
        f3.disposal = 1;
        f3.transparent = 9;
        const GifRun run(gif_file("89a", 2, 1, gif_palette16(), 3, {f1, f2, f3}));
        ASSERT_EQ(run.frames.size(), 3u) << c.disposal_1 << c.disposal_2;
        EXPECT_EQ(run.pixel(1, 2, 1, 0), c.frame_2_at_1) << c.disposal_1 << c.disposal_2;
        EXPECT_EQ(run.pixel(2, 2, 0, 0), c.frame_3_at_0) << c.disposal_1 << c.disposal_2;
    }
}

TEST(GifReader, TransparentIndexStartsATransparentCanvas)
{
    GifFrame f = frame(0, 0, 1, 1, 4);
    f.disposal = 0;
    f.transparent = 7;
    const GifRun run(gif_file("89a", 2, 1, gif_palette16(), 3, {f}));
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.pixel(0, 2, 0, 0), entry(4));
    EXPECT_EQ(run.pixel(0, 2, 1, 0), entry(7, 3));
}

TEST(GifReader, DelaysAndLoops)
{
    GifFrame f = frame(0, 0, 1, 1, 1);
    f.disposal = 1;
    f.delay = 7;
    struct Case {
        int loop;
        int32_t want;
    };
    for (const Case c : {Case{0, -1}, Case{3, 3}, Case{-2, 0}}) {
        const GifRun run(gif_file("89a", 1, 1, gif_palette16(), 0, {f}, c.loop));
        ASSERT_EQ(run.frames.size(), 1u);
        EXPECT_EQ(run.delays, std::vector<int32_t>{70});
        EXPECT_EQ(run.loops, std::vector<int32_t>{c.want}) << c.loop;
    }
}

TEST(GifReader, InterlacedRowsTakeTheirPlaces)
{
    GifFrame f = frame(0, 0, 1, 10, 0);
    f.interlaced = true;
    for (int line = 0; line < 10; ++line)
        f.indices[static_cast<size_t>(line)] = static_cast<uint8_t>(line);
    const GifRun run(gif_file("89a", 1, 10, gif_palette16(), 0, {f}));
    ASSERT_EQ(run.frames.size(), 1u);
    const int order[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int line = 0; line < 10; ++line)
        EXPECT_EQ(run.pixel(0, 1, 0, order[line]), entry(line)) << line;
}

TEST(GifReader, FramesAreClippedToTheScreen)
{
    // 20 wide at 90 on a 100-wide screen: 10 columns; at 100 nothing.
    const GifRun run(gif_file("89a", 100, 2, gif_palette16(), 0, {frame(90, 1, 20, 1, 6), frame(100, 0, 20, 1, 6)}));
    ASSERT_EQ(run.frames.size(), 2u);
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(run.pixel(0, 100, x, 1), x >= 90 ? entry(6) : entry(0)) << x;
        EXPECT_EQ(run.pixel(1, 100, x, 0), entry(0)) << x;
    }
}

TEST(GifReader, CodeSizesAndCodeTables)
{
    struct Case {
        int min_code_size;
        bool decodes;
    };
    for (const Case c : {Case{8, true}, Case{9, false}, Case{12, false}, Case{13, false}}) {
        GifFrame f = frame(0, 0, 2, 2, 3);
        f.min_code_size = c.min_code_size;
        if (c.min_code_size > 8)
            f.indices.clear(); // only the clear and end codes
        const GifRun run(gif_file("89a", 2, 2, gif_palette16(), 0, {f}));
        EXPECT_EQ(run.last == 0 && run.frames.size() == 1, c.decodes) << c.min_code_size;
        if (!c.decodes) {
            EXPECT_EQ(run.last, -1) << c.min_code_size;
        }
    }

    // A stream that fills its code table and goes on without a clear code.
    GifFrame full = frame(0, 0, 200, 200, 0);
    for (size_t i = 0; i < full.indices.size(); ++i)
        full.indices[i] = static_cast<uint8_t>((i * 7 + i / 13) % 16);
    full.clear_when_full = false;
    const GifRun run(gif_file("89a", 200, 200, gif_palette16(), 0, {full}));
    ASSERT_EQ(run.frames.size(), 1u);
    for (size_t i = 0; i < full.indices.size(); i += 997)
        EXPECT_EQ(run.pixel(0, 200, static_cast<int>(i % 200), static_cast<int>(i / 200)), entry(full.indices[i])) << i;
}

TEST(GifReader, DamagedData)
{
    const Bytes good = gif_file("89a", 8, 8, gif_palette16(), 1, {frame(0, 0, 8, 8, 5), frame(0, 0, 8, 8, 6)});
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        size_t frames;
    };
    Bytes bad_block = good;
    bad_block[13 + 48] = 0x99; // where the first image descriptor starts
    Bytes cut_second = good;
    cut_second.resize(good.size() - 6);
    const Case cases[] = {
        {"GIF90a", Bytes{'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0}, -2, 0},
        {"short", Bytes{'G', 'I', 'F', '8', '9'}, -2, 0},
        {"bad block", bad_block, -1, 0},
        {"second frame cut", cut_second, 0, 2},
        {"header only", Bytes(good.begin(), good.begin() + 13 + 48), -1, 0},
    };
    for (const Case& c : cases) {
        const GifRun run(c.bytes);
        EXPECT_EQ(run.frames.size(), c.frames) << c.what;
        if (c.frames == 0) {
            EXPECT_EQ(run.last, c.result) << c.what;
        }
    }
}

// Files of a few hundred bytes whose logical screen is far larger than
// their frames, and files whose frames give their screens, decoded as the
// image store decodes them (every frame kept) while the memory manager's
// statistics are watched: the frames take at most what the file's bytes
// could give, and a screen past that is refused.
TEST(GifReader, FramesTakeMemoryByTheFileSize)
{
    // Beside the canvases: the dispatch's frame list and a row of indices.
    constexpr int64_t FIXED_ALLOWANCE = 64 << 10;
    auto tiny_frames = [](int count) {
        std::vector<GifFrame> frames;
        for (int i = 0; i < count; ++i) {
            GifFrame f = frame(i % 7, 0, 1, 1, static_cast<uint8_t>(i % 16));
            f.disposal = 1;
            frames.push_back(f);
        }
        return frames;
    };
    GifFrame whole = frame(0, 0, 200, 150, 3);
    whole.disposal = 1;
    std::vector<GifFrame> animation = {whole};
    for (int i = 0; i < 30; ++i) {
        GifFrame delta = frame(4 * i, 2 * i, 4, 4, static_cast<uint8_t>(i % 16));
        delta.disposal = 1;
        animation.push_back(delta);
    }
    GifFrame noise = frame(0, 0, 64, 64, 0);
    for (size_t i = 0; i < noise.indices.size(); ++i)
        noise.indices[i] = static_cast<uint8_t>((i * 7 + i / 5) % 16);
    struct Case {
        const char* what;
        Bytes file;
        int32_t first_frames; // the frames decoded, at least; -1: refused
        int32_t frames; // and at most
    };
    const Case cases[] = {
        {"a screen of 12334 x 24579 and one 8 x 8 frame",
         gif_file("89a", 12334, 24579, gif_palette16(), 0, {frame(0, 0, 8, 8, 5)}), -1, -1},
        {"a screen of 4096 x 4096 and one 1 x 1 frame", gif_file("89a", 4096, 4096, gif_palette16(), 0, {frame(0, 0, 1, 1, 5)}),
         -1, -1},
        {"32 frames of 1 x 1 on a screen of 1024 x 512", gif_file("89a", 1024, 512, gif_palette16(), 0, tiny_frames(32)), 1,
         31},
        {"a whole first frame and 30 small ones", gif_file("89a", 200, 150, gif_palette16(), 0, animation), 31, 31},
        {"three frames that give their screen", gif_file("89a", 64, 64, gif_palette16(), 0, {noise, noise, noise}), 3, 3},
    };
    for (const Case& c : cases) {
        ASSERT_LT(c.file.size(), 2048u) << c.what;
        const MeasuredRun run = measure_memory([] { setenv("UI_MSG_AUDIENCE", "HOOKWORM", 1); },
                                               [&c] {
                                                   ui_image_info* frames = nullptr;
                                                   const int32_t count = _ui_image_decode_frames(
                                                       "anim.gif", c.file.data(), c.file.size(), &frames, nullptr);
                                                   for (int32_t i = 0; i < count; ++i)
                                                       freemem(frames[i].pixels);
                                                   freemem(frames);
                                                   return static_cast<int64_t>(count);
                                               });
        ASSERT_TRUE(run.ran) << c.what << "\n" << run.log;
        EXPECT_GE(run.result, c.first_frames) << c.what;
        EXPECT_LE(run.result, c.frames) << c.what;
        if (c.first_frames < 0) {
            EXPECT_NE(run.log.find("Unsupported image format in file \"anim.gif\""), std::string::npos) << c.what;
        }
        if (run.peak < 0)
            continue; // the plain heap keeps no statistics
        EXPECT_LE(run.peak, FIXED_ALLOWANCE + 4 * img_gif_pixel_budget(c.file.size()))
            << c.what << ": took " << run.peak << " for " << c.file.size() << " bytes";
    }
    // What the bytes could give, and a small picture's worth.
    EXPECT_EQ(img_gif_pixel_budget(183), 1 << 20);
    EXPECT_GE(img_gif_pixel_budget(100000), int64_t{100000} * 4096 * 8 / 12);
}
