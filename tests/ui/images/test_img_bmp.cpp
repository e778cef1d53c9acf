// BMP, ICO and CUR: the bitmap reader and writer, icon entries and their
// order, masks, cursor hot spots with both payloads, and offsets that
// point outside the data.
#include "tests/ui/images/img_fixtures.h"
#include "tests/ui/images/img_test_support.h"
#include "ui/images/img_codec.h"
#include "ui/images/internal/img_color.h"

#include <gtest/gtest.h>

namespace {

// The reader takes the addresses of a data pointer and a size, so both are local copies and the
// caller's file stays as it was. The tests tell two failures apart: -2 for data that is not
// recognised, -1 for data that is recognised but damaged.
int read_bmp(const Bytes& file, OwnedInfo& info)
{
    const uint8_t* data = file.data();
    size_t size = file.size();
    return _ui_image_read_bmp(&data, &size, &info.info);
}

// Turns a writer's result into a Bytes value; a refusal becomes an empty vector, which is what the
// tests check for. The info comes by value so that the writer gets a private struct, though its
// pixels are still the caller's.
Bytes write_with(ImageWriteFn* writer, ui_image_info info)
{
    uint8_t* out = nullptr;
    size_t size = 0;
    if (writer("pic", &info, &out, &size) != 0)
        return {};
    Bytes bytes(out, out + size);
    // The writer hands over its buffer, so it is released here once the bytes are copied.
    freemem(out);
    return bytes;
}

// Runs the icon reader to its end and keeps what it gave. The frames are owned and deleted with
// the object; last is 0 after a normal end and holds the error code otherwise.
struct IcoRun {
    std::vector<OwnedInfo*> frames;
    std::vector<int32_t> delays;
    int last = 0;
    explicit IcoRun(const Bytes& file)
    {
        const uint8_t* data = file.data();
        size_t size = file.size();
        ui_image_frame_state state{};
        // The same state goes into each call, because it carries the reader's position. A null
        // cookie after a successful call marks the last frame; asking again would go past the end.
        // The info of a failed call is dropped, so frames holds successes only.
        for (;;) {
            auto* info = new OwnedInfo;
            last = _ui_image_read_ico(&data, &size, &info->info, &state);
            if (last != 0) {
                delete info;
                break;
            }
            frames.push_back(info);
            delays.push_back(state.delay);
            if (state.cookie == nullptr)
                break;
        }
    }
    ~IcoRun()
    {
        for (OwnedInfo* info : frames)
            delete info;
    }
};


} // namespace

TEST(BmpReader, BitCountsAndAlpha)
{
    // 2 x 2, 32 bits with alpha 7: read opaque.
    std::vector<uint8_t> pixels = {1, 2, 3, 7, 4, 5, 6, 7, 7, 8, 9, 7, 10, 11, 12, 7};
    const Bytes written = write_with(_ui_image_write_bmp, borrowed_info(2, 2, 32, pixels));
    ASSERT_FALSE(written.empty());
    // Byte 28 is the bit count: 14 bytes of file header plus 14 into the info header.
    EXPECT_EQ(written[28], 32);
    OwnedInfo info;
    ASSERT_EQ(read_bmp(written, info), 0);
    EXPECT_EQ(info->depth, 32);
    EXPECT_EQ(info.bytes(), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));

    // Run-length bitmaps are not recognised.
    Bytes compressed = written;
    // Byte 30 starts the compression field, where 1 means 8-bit run-length coding.
    compressed[30] = 1;
    OwnedInfo none;
    EXPECT_EQ(read_bmp(compressed, none), -2);
}

// Patches one little-endian header field at a time in a good file. The offsets are 10 for the
// start of the pixels, 14 for the header size, 18 for the width, 22 for the height and 28 for the
// bit count.
TEST(BmpReader, RefusesDataOutsideTheFile)
{
    std::vector<uint8_t> pixels(16 * 4, 200);
    const Bytes good = write_with(_ui_image_write_bmp, borrowed_info(4, 4, 32, pixels));
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int result;
    };
    const Case cases[] = {
        {"rows past the end", 10, 1000, -1},
        {"huge width", 18, 0x7FFFFFFF, -1},
        {"16 bits", 28, 16, -1},
        {"huge header", 14, 0xFFFFFF00u, -1},
        {"top-down rows", 22, static_cast<uint32_t>(-4), 0},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] = static_cast<uint8_t>(c.value);
        bad[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
        // The bit count is only two bytes wide; the two bytes after it belong to the compression
        // field and must keep their value.
        if (c.at != 28) {
            bad[c.at + 2] = static_cast<uint8_t>(c.value >> 16);
            bad[c.at + 3] = static_cast<uint8_t>(c.value >> 24);
        }
        OwnedInfo info;
        EXPECT_EQ(read_bmp(bad, info), c.result) << c.what;
    }
    OwnedInfo info;
    // Thirty bytes end inside the info header, 16 bytes into its 40. The signature is still there,
    // so the result is -1 and not -2.
    EXPECT_EQ(read_bmp(Bytes(good.begin(), good.begin() + 30), info), -1);
}

TEST(BmpWriter, BitsFollowDepthAndTransparency)
{
    std::vector<uint8_t> opaque = {1, 2, 3, 1, 4, 5, 6, 1};
    Bytes bmp = write_with(_ui_image_write_bmp, borrowed_info(2, 1, 24, opaque));
    ASSERT_FALSE(bmp.empty());
    EXPECT_EQ(bmp[28], 24);
    // 54 is 14 + 40 bytes of headers. Two pixels of 3 bytes make 6, padded to 8 because rows end
    // on a 4-byte boundary.
    EXPECT_EQ(bmp.size(), 54u + 8);

    // The fourth byte of a 24-bit pixel is its kind, and 3 is direct plus transparent. One such
    // pixel raises the file to 32 bits, since 24 bits have no room for alpha.
    std::vector<uint8_t> one_clear = {1, 2, 3, 1, 4, 5, 6, 3};
    bmp = write_with(_ui_image_write_bmp, borrowed_info(2, 1, 24, one_clear));
    ASSERT_FALSE(bmp.empty());
    EXPECT_EQ(bmp[28], 32);
    EXPECT_EQ(bmp[54 + 7], 0) << "alpha 0 at the transparent pixel";

    std::vector<uint8_t> nine(9, 1);
    nine[8] = 255;
    bmp = write_with(_ui_image_write_bmp, borrowed_info(9, 1, 1, nine));
    ASSERT_FALSE(bmp.empty());
    EXPECT_EQ(bmp[28], 1);
    // A two-entry colour table adds 8 bytes to the 54. Nine pixels need 9 bits, so two bytes,
    // padded to 4.
    EXPECT_EQ(bmp.size(), 62u + 4);
    EXPECT_EQ(bmp[62], 0xFF);
    // The leftmost pixel is the top bit. The ninth pixel is 255, the transparent index, and is
    // still written as a set bit.
    EXPECT_EQ(bmp[63], 0x80);
}

TEST(IcoReader, MainEntryFirstThenEveryEntry)
{
    const IcoRun run(icon_file({16, 32, 48}));
    ASSERT_EQ(run.frames.size(), 4u);
    // Three entries give four frames: the 32 entry leads and then comes again at its place in the
    // directory.
    const int want[] = {32, 16, 32, 48};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run.frames[i]->info.width, want[i]) << i;
        EXPECT_EQ(run.frames[i]->info.pixels[0], want[i]) << i;
        EXPECT_EQ(run.delays[i], UI_IMAGE_NO_DELAY);
    }
    const IcoRun one(icon_file({48}));
    ASSERT_EQ(one.frames.size(), 1u);
    EXPECT_EQ(one.frames[0]->info.width, 48);
    // With no 32 entry the 48 one leads, although 16 stands first in the directory.
    const IcoRun no_main(icon_file({16, 48}));
    ASSERT_EQ(no_main.frames.size(), 3u);
    EXPECT_EQ(no_main.frames[0]->info.width, 48);
}

TEST(IcoReader, DamagedDirectories)
{
    const Bytes good = icon_file({16, 32});
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        int result;
    };
    // The directory is a 6-byte header (reserved word, type, count) and 16-byte entries. Setting
    // byte 5 makes the count 0xFF02, and 6 + 16 + 12 + 3 is the top byte of the second entry's
    // data offset.
    const Case cases[] = {
        {"no entries", 4, 0, -1},
        {"more entries than the data", 5, 0xFF, -1},
        {"offset past the end", 6 + 16 + 12 + 3, 0x70, -1},
        {"type 3", 2, 3, -2},
        {"reserved word", 0, 1, -2},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        const IcoRun run(bad);
        EXPECT_EQ(run.frames.size(), 0u) << c.what;
        EXPECT_EQ(run.last, c.result) << c.what;
    }
    // A bitmap entry whose mask is cut off fails the file.
    const IcoRun cut(Bytes(good.begin(), good.end() - 10));
    EXPECT_EQ(cut.last, -1);
}

TEST(IcoWriter, CursorHotSpotsRoundTripWithBothPayloads)
{
    // Index 255 is transparent, so the picture needs a mask as well as colours.
    std::vector<uint8_t> pixels(16 * 16, 3);
    pixels[0] = 255;
    for (ImageWriteFn* writer : {_ui_image_write_cur, _ui_image_write_cur_png}) {
        ui_image_info info = borrowed_info(16, 16, 4, pixels, UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT);
        // Different x and y values, so that swapped coordinates would show.
        info.hot_x = 5;
        info.hot_y = 7;
        const IcoRun run(write_with(writer, info));
        ASSERT_EQ(run.frames.size(), 1u);
        const ui_image_info& back = run.frames[0]->info;
        EXPECT_TRUE(back.flags & UI_IMGINFO_HOTSPOT);
        EXPECT_EQ(back.hot_x, 5);
        EXPECT_EQ(back.hot_y, 7);
        EXPECT_EQ(back.width, 16);
        EXPECT_EQ(back.height, 16);
    }
}

TEST(IcoWriter, ColourTableAscendingAndMask)
{
    // Three colours of an 8-bit image, and a transparent pixel.
    std::vector<uint8_t> pixels = {12, 9, 1, 255};
    const Bytes ico = write_with(_ui_image_write_ico, borrowed_info(2, 2, 8, pixels));
    ASSERT_FALSE(ico.empty());
    // The table follows the 6-byte header, one 16-byte entry and the 40-byte bitmap header. Its
    // entries are blue, green, red and a spare byte, so the ascending order compares blue first.
    const uint8_t* table = ico.data() + 22 + 40;
    std::vector<uint32_t> values;
    for (int i = 0; i < 3; ++i)
        values.push_back(IMG_DIRECT | table[i * 4] << 16 | table[i * 4 + 1] << 8 | table[i * 4 + 2]);
    std::vector<uint32_t> want = {img_color_value(12), img_color_value(9), img_color_value(1)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(values, want);
    // Read back: the colours, and the transparent pixel from the mask.
    const IcoRun run(ico);
    ASSERT_EQ(run.frames.size(), 1u);
    const uint8_t* back = run.frames[0]->info.pixels;
    EXPECT_EQ(IMG_DIRECT | back[2] << 16 | back[1] << 8 | back[0], img_color_value(12));
    // Byte 15 is the kind byte of the fourth pixel: direct plus transparent.
    EXPECT_EQ(back[15], 3);
}

TEST(IcoWriter, TrueColourIsQuantisedAndSizesAreBounded)
{
    std::vector<uint8_t> pixels;
    // The 400 pixels have 400 different colours, more than a 256-entry table can hold. Alpha is 0
    // at each fiftieth pixel, starting with pixel 0, which is the one checked below.
    for (int i = 0; i < 20 * 20; ++i)
        pixels.insert(pixels.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 3), static_cast<uint8_t>(i % 7),
                                     static_cast<uint8_t>(i % 50 == 0 ? 0 : 255)});
    const IcoRun run(write_with(_ui_image_write_ico, borrowed_info(20, 20, 32, pixels)));
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0]->info.depth, 24);
    EXPECT_EQ(run.frames[0]->info.pixels[3], UI_IMG_KIND_DIRECT | UI_IMG_KIND_TRANSPARENT) << "a transparent pixel is masked";

    // An icon entry stores its width in one byte, with 0 standing for 256, so 257 cannot be
    // expressed and 256 is the largest side.
    std::vector<uint8_t> wide(257 * 16, 1);
    for (ImageWriteFn* writer : {_ui_image_write_ico, _ui_image_write_cur, _ui_image_write_ico_png, _ui_image_write_cur_png})
        EXPECT_TRUE(write_with(writer, borrowed_info(257, 16, 8, wide)).empty());
    std::vector<uint8_t> side(256 * 256, 1);
    EXPECT_FALSE(write_with(_ui_image_write_ico_png, borrowed_info(256, 256, 8, side)).empty());
}
