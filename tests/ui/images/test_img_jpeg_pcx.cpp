// JPEG and PCX: colour spaces, cut and empty JPEG data, the quality-100
// writer; PCX palettes, planes, run-length lines and their limits.
#include "tests/ui/graphics/graphics_fixture.h"
#include "tests/ui/images/img_fixtures.h"
#include "tests/ui/images/img_test_support.h"
#include "ui/graphics/gfx_color.h"
#include "ui/images/img_codec.h"
#include "ui/images/internal/img_color.h"

#include <gtest/gtest.h>

namespace {

// The reader takes the data pointer and size by address, so it gets local copies and the caller's
// file stays whole. The tests tell two failures apart by the returned code: -2 for data that does
// not start like a JPEG, -1 for data that does but cannot be decoded.
int read_jpeg(const Bytes& file, OwnedInfo& info)
{
    const uint8_t* data = file.data();
    size_t size = file.size();
    return _ui_image_read_jpeg(&data, &size, &info.info);
}

int read_pcx(const Bytes& file, OwnedInfo& info)
{
    const uint8_t* data = file.data();
    size_t size = file.size();
    return _ui_image_read_pcx(&data, &size, &info.info);
}

// An empty result stands for a refused write, so callers test empty() instead of a code. The
// writer's buffer has to be released by its caller, so it is copied and freed here.
Bytes write_pcx(ui_image_info info)
{
    uint8_t* out = nullptr;
    size_t size = 0;
    if (_ui_image_write_pcx("pic", &info, &out, &size) != 0)
        return {};
    Bytes bytes(out, out + size);
    freemem(out);
    return bytes;
}

// A PCX header of width x height with planes of bits and line bytes.
Bytes pcx_header(int width, int height, uint8_t bits, uint8_t planes, uint16_t line_bytes, uint8_t version = 5)
{
    // The zero fill counts: xmin and ymin at bytes 4 to 7 stay 0, and the palette at bytes 16 to
    // 63 stays black until a test sets it.
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = version;
    out[2] = 1;
    out[3] = bits;
    // The header holds the last column and row rather than the counts, low byte first: a width of
    // 1000 is stored as 999, the bytes 0xE7 and 0x03.
    out[8] = static_cast<uint8_t>(width - 1);
    out[9] = static_cast<uint8_t>((width - 1) >> 8);
    out[10] = static_cast<uint8_t>(height - 1);
    out[11] = static_cast<uint8_t>((height - 1) >> 8);
    out[65] = planes;
    out[66] = static_cast<uint8_t>(line_bytes);
    out[67] = static_cast<uint8_t>(line_bytes >> 8);
    return out;
}

// The header has room for 16 entries of three bytes, so i must stay within 0 to 15. The low byte
// goes first: 0x123456 is stored as 0x56, 0x34, 0x12.
void set_palette_entry(Bytes& header, int i, uint32_t value)
{
    header[16 + i * 3] = static_cast<uint8_t>(value);
    header[17 + i * 3] = static_cast<uint8_t>(value >> 8);
    header[18 + i * 3] = static_cast<uint8_t>(value >> 16);
}

} // namespace

TEST(JpegReader, ColourSpaces)
{
    Bytes grey(8 * 8, 90);
    OwnedInfo info;
    ASSERT_EQ(read_jpeg(jpeg_file(8, 8, JCS_GRAYSCALE, 1, grey), info), 0);
    EXPECT_EQ(info->depth, 24);
    EXPECT_EQ(info->flags, UI_IMGINFO_DECODED);
    for (size_t i = 0; i < 64; ++i) {
        const uint8_t* p = info->pixels + i * 4;
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_NEAR(p[0], 90, 2);
        EXPECT_EQ(p[3], 1);
    }
    OwnedInfo cmyk;
    EXPECT_EQ(read_jpeg(jpeg_file(8, 8, JCS_CMYK, 4, Bytes(8 * 8 * 4, 40)), cmyk), -1);
    EXPECT_EQ(cmyk->pixels, nullptr);
}

TEST(JpegReader, CutAndEmptyData)
{
    Bytes rgb;
    for (int i = 0; i < 64 * 64; ++i)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 64 * 4), 50});
    const Bytes whole = jpeg_file(64, 64, JCS_RGB, 3, rgb);
    OwnedInfo cut;
    // Half a file still counts as read, with the size of the whole picture: missing picture data
    // is no error, while a cut inside the header, as in the last case below, is one.
    ASSERT_EQ(read_jpeg(Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)), cut), 0);
    EXPECT_EQ(cut->width, 64);
    EXPECT_EQ(cut->height, 64);
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
    };
    // It takes three bytes to tell a JPEG, which is why two correct ones give -2.
    const Case cases[] = {
        {"signature only", Bytes{0xFF, 0xD8, 0xFF}, -1},
        {"two bytes", Bytes{0xFF, 0xD8}, -2},
        {"not JPEG", Bytes{0xFF, 0xD9, 0xFF}, -2},
        {"header only", Bytes(whole.begin(), whole.begin() + 40), -1},
    };
    for (const Case& c : cases) {
        OwnedInfo info;
        EXPECT_EQ(read_jpeg(c.bytes, info), c.result) << c.what;
    }
}

TEST(JpegWriter, WritesOpaqueImagesAndRefusesWhatItCannotHold)
{
    std::vector<uint8_t> pixels = rgba_fill(16 * 16, 200, 100, 50, 255);
    ui_image_info info = borrowed_info(16, 16, 32, pixels);
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(_ui_image_write_jpeg("pic", &info, &out, &size), 0);
    OwnedInfo back;
    ASSERT_EQ(read_jpeg(Bytes(out, out + size), back), 0);
    EXPECT_NEAR(back->pixels[0], 200, 2);
    EXPECT_NEAR(back->pixels[1], 100, 2);
    EXPECT_NEAR(back->pixels[2], 50, 2);
    freemem(out);

    std::vector<uint8_t> clear = rgba_fill(4, 1, 2, 3, 0);
    // With the exact flag the writer refuses whatever the format would lose: JPEG has neither
    // transparency nor a 1-bit depth. The 1-bit image passes below once that flag is cleared.
    ui_image_info transparent = borrowed_info(2, 2, 32, clear, UI_IMGINFO_DECODED | UI_IMGINFO_EXACT);
    EXPECT_EQ(_ui_image_write_jpeg("pic", &transparent, &out, &size), -1);
    std::vector<uint8_t> bits(4, 0);
    ui_image_info one_bit = borrowed_info(2, 2, 1, bits, UI_IMGINFO_DECODED | UI_IMGINFO_EXACT);
    EXPECT_EQ(_ui_image_write_jpeg("pic", &one_bit, &out, &size), -1);
    one_bit.flags &= ~UI_IMGINFO_EXACT;
    ASSERT_EQ(_ui_image_write_jpeg("pic", &one_bit, &out, &size), 0);
    freemem(out);
}

// The 16-colour palette of old PCX files is the colour table's basic colours,
// so these run with the table started.
struct PcxWithColours : GraphicsTest {
    void SetUp() override
    {
        GraphicsTest::SetUp();
        ASSERT_EQ(_ui_color_init(), 0);
    }
};

TEST_F(PcxWithColours, ReaderPalettesAndDepths)
{
    // 1 bit: black and transparent.
    Bytes one = pcx_header(8, 1, 1, 1, 2);
    // A line has two bytes: 0xC1 is a count of one for 0xA5, and 0x00 fills up the line. 0xA5 is
    // 10100101 in bits; a set bit comes out as 255, a clear one as 0.
    one.insert(one.end(), {0xC1, 0xA5, 0x00});
    OwnedInfo info;
    ASSERT_EQ(read_pcx(one, info), 0);
    EXPECT_EQ(info->depth, 1);
    EXPECT_EQ(info.bytes(), (std::vector<uint8_t>{255, 0, 255, 0, 0, 255, 0, 255}));

    // Four 1-bit planes over the 16 basic colours in reverse order: depth 4.
    Bytes basic = pcx_header(2, 1, 1, 4, 2, 2);
    // Entry i holds basic colour 15 - i, so the reader has to look the values up instead of
    // passing them on: value 1 gives 14 and value 8 gives 7.
    for (int i = 0; i < 16; ++i)
        set_palette_entry(basic, i, img_color_value(15 - i));
    // Pixel 0 has value 1 (plane 0 set), pixel 1 value 8 (plane 3 set).
    const Bytes planes = {0x80, 0, 0, 0, 0, 0, 0x40, 0};
    Bytes file = basic;
    file.insert(file.end(), planes.begin(), planes.end());
    file[2] = 0;
    OwnedInfo four;
    ASSERT_EQ(read_pcx(file, four), 0);
    EXPECT_EQ(four->depth, 4);
    EXPECT_EQ(four.bytes(), (std::vector<uint8_t>{14, 7}));
    // Neither pixel uses entry 3, yet one colour outside the basic set turns the whole image from
    // indexes into direct pixels.
    set_palette_entry(file, 3, 0x123456);
    OwnedInfo changed;
    ASSERT_EQ(read_pcx(file, changed), 0);
    EXPECT_EQ(changed->depth, 24);

    // 8 bits in one plane of version 5: the palette at the end.
    Bytes eight = pcx_header(2, 1, 8, 1, 2);
    // Index 2 stands for itself, but 0xC5 has both top bits set and would read as a count, so it
    // needs 0xC1 in front.
    eight.insert(eight.end(), {0x02, 0xC1, 0xC5});
    Bytes palette(768, 0);
    palette[2 * 3] = 11;
    palette[0xC5 * 3 + 2] = 99;
    eight.insert(eight.end(), palette.begin(), palette.end());
    OwnedInfo indexed;
    ASSERT_EQ(read_pcx(eight, indexed), 0);
    EXPECT_EQ(indexed.bytes(), (std::vector<uint8_t>{11, 0, 0, 1, 0, 0, 99, 1}));

    // Three 8-bit planes: direct pixels.
    Bytes direct = pcx_header(1, 1, 8, 3, 2);
    direct.insert(direct.end(), {7, 0, 8, 0, 9, 0});
    OwnedInfo rgb;
    ASSERT_EQ(read_pcx(direct, rgb), 0);
    EXPECT_EQ(rgb.bytes(), (std::vector<uint8_t>{7, 8, 9, 1}));
}

TEST(PcxReader, StaysInsideItsData)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
    };
    Bytes negative = pcx_header(1, 1, 8, 3, 2);
    negative[4] = 9; // xmin past xmax
    Bytes run_past_line = pcx_header(2, 2, 8, 3, 2);
    // Two rows of three planes with 2 bytes each need 12 bytes. The first count, 63, exceeds them
    // all, and still the file must fail: what a run has left over at the end of a line may not
    // fill later lines.
    run_past_line.insert(run_past_line.end(), {0xFF, 1, 0xC4, 2});
    // The lines need 1000 x 3 x 1000 bytes, but a single count and value can give 63 at most.
    Bytes too_short = pcx_header(1000, 1000, 8, 3, 1000);
    too_short.insert(too_short.end(), {0xFF, 1});
    const Case cases[] = {
        {"negative width", negative, -1},
        {"data ends in a line", run_past_line, -1},
        {"file shorter than its lines", too_short, -1},
        {"no end palette", concat({pcx_header(1, 1, 8, 1, 2), Bytes{1, 2}}), -1},
        {"version 6", pcx_header(1, 1, 1, 1, 2, 6), -2},
        {"line too short for the row", pcx_header(64, 1, 8, 3, 2), -1},
    };
    for (const Case& c : cases) {
        OwnedInfo info;
        EXPECT_EQ(read_pcx(c.bytes, info), c.result) << c.what;
    }
}

TEST_F(PcxWithColours, WriterRunsAndPlanes)
{
    // 100 equal bytes: runs of 63 and 37; a lone 200 takes a count of one.
    std::vector<uint8_t> hundred = rgba_fill(100, 5, 5, 5, 255);
    const Bytes file = write_pcx(borrowed_info(100, 1, 32, hundred));
    ASSERT_GT(file.size(), 128u);
    // The green plane is also all fives, yet the second count is 37 and not 63: a run ends with
    // its plane's line.
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 132), (Bytes{0xC0 | 63, 5, 0xC0 | 37, 5}));

    std::vector<uint8_t> lone = {200, 1, 1, 1, 7, 8, 9, 1};
    const Bytes two = write_pcx(borrowed_info(2, 1, 24, lone));
    ASSERT_GT(two.size(), 128u);
    EXPECT_EQ(Bytes(two.begin() + 128, two.begin() + 131), (Bytes{0xC1, 0xC8, 7}));

    // A 3-pixel-wide depth-8 image: 4 bytes per plane line.
    std::vector<uint8_t> three = {1, 2, 3};
    const Bytes eight = write_pcx(borrowed_info(3, 1, 8, three));
    ASSERT_GT(eight.size(), 128u);
    // Plane lines are padded to an even length, so 3 pixels take 4 bytes. The indexes are written
    // as colours, hence three planes.
    EXPECT_EQ(eight[66] | eight[67] << 8, 4);
    EXPECT_EQ(eight[65], 3);

    // Depth 4 writes four 1-bit planes and reads back as depth 4.
    std::vector<uint8_t> small = {0, 5, 15, 9};
    const Bytes planar = write_pcx(borrowed_info(4, 1, 4, small));
    OwnedInfo back;
    ASSERT_EQ(read_pcx(planar, back), 0);
    EXPECT_EQ(back->depth, 4);
    EXPECT_EQ(back.bytes(), small);

    // Transparency is refused only when writing exactly.
    std::vector<uint8_t> clear = {255, 1};
    EXPECT_TRUE(write_pcx(borrowed_info(2, 1, 8, clear, UI_IMGINFO_DECODED | UI_IMGINFO_EXACT)).empty());
    EXPECT_FALSE(write_pcx(borrowed_info(2, 1, 8, clear)).empty());
}
