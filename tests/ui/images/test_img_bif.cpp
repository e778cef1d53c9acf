// BIF text images: reading the sections, the run prefixes and the LZSS
// stream, refusing malformed images, and writing the exact text back.
#include "tests/ui/images/img_test_support.h"
#include "ui/images/img_codec.h"
#include "ui/images/internal/img_lzss.h"

#include <gtest/gtest.h>

namespace {

// Checks the BIF reader, the BIF writer and the LZSS coder beneath them. The helpers build image
// text from a size and data lines, read it into a record that frees its pixels, and return written
// text as a string. Reader tests fix which text is accepted, which is refused and how far the
// input is consumed. Writer tests compare exact text and then read it back, so the two sides must
// agree on sizes, runs and hot spots.
std::string bif(int width, int height, int depth, const std::string& data_lines, const std::string& extra = "")
{
    // The extra lines land after the three sizes inside Resources, so a hot spot given there
    // already has a size to be checked against. Data lines bring their own indent and newline.
    return "(Image test\n    (Resources\n        (.Width " + std::to_string(width) + ")\n        (.Height " +
           std::to_string(height) + " )\n        (.Depth " + std::to_string(depth) + ")\n" + extra +
           "    )\n    (Data\n" + data_lines + "    )\n)\n";
}

int read_text(const std::string& text, OwnedInfo& out, size_t* used = nullptr)
{
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    size_t size = text.size();
    // The reader moves data and size past what it consumed, which is how used is found. OwnedInfo
    // overloads the address operator, so &out is the ui_image_info inside it.
    const int result = _ui_image_read_bif(&data, &size, &out);
    if (used != nullptr)
        *used = text.size() - size;
    return result;
}

std::string write_text(const ui_image_info& info, const char* name = "pic")
{
    uint8_t* text = nullptr;
    size_t size = 0;
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value; the null
    // test below covers a failed call.
    EXPECT_EQ(_ui_image_format_bif(name, &info, &text, &size), 0);
    if (text == nullptr)
        return {};
    // The size counts the closing zero byte, so the string is made one shorter. The text belongs
    // to the caller and goes back through freemem.
    EXPECT_EQ(text[size - 1], 0);
    std::string out(reinterpret_cast<char*>(text), size - 1);
    freemem(text);
    return out;
}

} // namespace

TEST(BifRead, RunPrefixesDecode)
{
    struct Case {
        int width, height;
        const char* data;
        std::vector<uint8_t> want;
    };
    // The low five bits of each prefix form a base-32 digit, lowest first, and three is added.
    // C507 is 5 + 3 = 8 sevens, and C1C305 is 1 + 3 * 32 + 3 = 100 fives. FF is a plain pixel.
    // Words after a blank and a lone last digit are ignored.
    const Case cases[] = {
        {2, 2, "        C1FF\n", {255, 255, 255, 255}},
        {8, 1, "        C507\n", std::vector<uint8_t>(8, 7)},
        {22, 1, "        D3FF\n", std::vector<uint8_t>(22, 255)},
        {100, 1, "        C1C305\n", std::vector<uint8_t>(100, 5)},
        {3, 1, "        0102\n        03 trailing words\n", {1, 2, 3}},
        {2, 1, "        0A0B1\n", {10, 11}},
    };
    for (const Case& c : cases) {
        OwnedInfo info;
        ASSERT_EQ(read_text(bif(c.width, c.height, 8, c.data), info), 0) << c.data;
        EXPECT_EQ(info->flags, UI_IMGINFO_DECODED) << c.data;
        EXPECT_EQ(info.bytes(), c.want) << c.data;
    }
}

TEST(BifRead, RefusesMalformedImages)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Each row breaks one rule. In a 2 x 2 picture C201 asks for five pixels where four fit, and
    // hot spots run from 0 to 3. The short LZSS stream announces eight literals with FF but brings
    // seven. Sizes changed after the data are refused when no new data follows.
    const Case cases[] = {
        {"depth 16", bif(2, 2, 16, "        C1FF\n")},
        {"width 0", bif(0, 2, 8, "        C1FF\n")},
        {"width 16385", bif(16385, 1, 8, "        C1FF\n")},
        {"too few pixels", bif(2, 2, 8, "        0101\n")},
        {"too many pixels", bif(2, 2, 8, "        C20101\n")},
        {"a run past the end", bif(2, 2, 8, "        C201\n")},
        {"prefixes without a value", bif(3, 1, 8, "        C0\n")},
        {"hot spot outside", bif(2, 2, 8, "        C1FF\n", "        (.HotSpot 4)\n")},
        {"negative hot spot", bif(2, 2, 8, "        C1FF\n", "        (.HotSpot -1)\n")},
        {"hot spot before the size",
         "(Image a\n (Resources\n (.HotSpot 1)\n (.Width 2)\n (.Height 2)\n (.Depth 8)\n )\n (Data\n C1FF\n )\n)\n"},
        {"no data", "(Image a\n (Resources\n (.Width 2)\n (.Height 2)\n (.Depth 8)\n )\n)\n"},
        {"ends inside the data", "(Image a\n (Resources\n (.Width 1)\n (.Height 1)\n (.Depth 8)\n )\n (Data\n 01\n"},
        {"data without a depth", "(Image a\n (Resources\n (.Width 1)\n (.Height 1)\n )\n (Data\n 01\n )\n)\n"},
        {"short LZSS stream", bif(2, 1, 32, "        FF01020304050607\n")},
        {"height changed after the data",
         "(Image a\n (Resources\n (.Width 2)\n (.Height 1)\n (.Depth 8)\n )\n (Data\n FF01\n )\n"
         " (Resources\n (.Height 2)\n )\n)\n"},
        {"depth changed after the data",
         "(Image a\n (Resources\n (.Width 2)\n (.Height 1)\n (.Depth 8)\n )\n (Data\n FF01\n )\n"
         " (Resources\n (.Depth 32)\n )\n)\n"},
    };
    for (const Case& c : cases) {
        OwnedInfo info;
        EXPECT_EQ(read_text(c.text, info), -1) << c.what;
        // A refused image must leave no pixels in the record, even when the fault comes after the
        // data was decoded.
        EXPECT_EQ(info->pixels, nullptr) << c.what;
    }
}

TEST(BifRead, FindsTheImageAndStopsAfterIt)
{
    const std::string first = bif(1, 1, 8, "        05\n", "        (.HotSpot   0)\n");
    // Unknown lines and another section come before the image, and a second image follows it, to
    // show where reading starts and stops.
    const std::string text = "junk line\n(Other\n" + first + bif(1, 1, 8, "        06\n");
    OwnedInfo info;
    size_t used = 0;
    ASSERT_EQ(read_text(text, info, &used), 0);
    EXPECT_EQ(info.bytes(), std::vector<uint8_t>{5});
    EXPECT_EQ(info->flags, UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT);
    // The second image must stay unread. Its length is that of an image without data lines plus
    // its one data line.
    EXPECT_EQ(used, text.size() - bif(1, 1, 8, "").size() - std::string("        06\n").size());

    OwnedInfo none;
    size_t untouched = 7;
    // -2 means that no image was found, unlike -1 for a malformed one. The word must match whole,
    // so Imagery does not count. The 7 turning into 0 shows that nothing was consumed.
    EXPECT_EQ(read_text("no image here\n(Imagery\n", none, &untouched), -2);
    EXPECT_EQ(untouched, 0u);

    // The string form fails where the reader declines.
    const char* plain = "nothing";
    EXPECT_EQ(_ui_image_parse_bif_string("n", &plain, &none), -1);
    const char* image = first.c_str();
    EXPECT_EQ(_ui_image_parse_bif_string("n", &image, &none), 0);
    // The caller's pointer ends just past the image, final newline included.
    EXPECT_EQ(image, first.c_str() + first.size());
}

// Sizes given again after the data hold the pixels when they are the same,
// and new data after changed sizes makes the picture again.
TEST(BifRead, ResourcesAfterTheDataKeepOrRemakeThePicture)
{
    // The closing bracket of the image is left off so that each case can add more sections. FF01
    // is the two pixels 255 and 1.
    const std::string head = "(Image a\n (Resources\n (.Width 2)\n (.Height 1)\n (.Depth 8)\n )\n (Data\n FF01\n )\n";
    OwnedInfo same;
    ASSERT_EQ(read_text(head + " (Resources\n (.Height 1)\n (.HotSpot 1)\n )\n)\n", same), 0);
    EXPECT_EQ(same.bytes(), (std::vector<uint8_t>{255, 1}));
    OwnedInfo remade;
    // The new height makes the picture 2 x 2, and C102 fills it with four twos.
    ASSERT_EQ(read_text(head + " (Resources\n (.Height 2)\n )\n (Data\n C102\n )\n)\n", remade), 0);
    EXPECT_EQ(remade->height, 2);
    EXPECT_EQ(remade.bytes(), (std::vector<uint8_t>{2, 2, 2, 2}));
}

TEST(BifRead, HotSpotFromItsIndex)
{
    OwnedInfo info;
    // The index counts pixels row by row: 511 = 16 * 31 + 15, so x is 15 and y is 16. CCD0 is 12 +
    // 16 * 32 + 3 = 527, which is 31 * 17 pixels.
    ASSERT_EQ(read_text(bif(31, 17, 8, "        CCD0FF\n", "        (.HotSpot 511)\n"), info), 0);
    EXPECT_EQ(info->hot_x, 15);
    EXPECT_EQ(info->hot_y, 16);
}

TEST(BifWrite, ExactTextOfSmallDepths)
{
    std::vector<uint8_t> hundred(100, 5);
    // The hot spot is written as one index, here 0 * 100 + 3 = 3.
    ui_image_info info = borrowed_info(100, 1, 8, hundred, UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT);
    info.hot_x = 3;
    info.hot_y = 0;
    EXPECT_EQ(write_text(info, "fives"), "(Image fives\n"
                                        "    (Resources\n"
                                        "        (.Width     100)\n"
                                        "        (.Height    1)\n"
                                        "        (.Depth     8)\n"
                                        "        (.HotSpot   3)\n"
                                        "    )\n"
                                        "    (Data\n"
                                        "        C1C305\n"
                                        "    )\n"
                                        ")\n");

    // 33 single pixels: the 33rd pair opens a second data line.
    std::vector<uint8_t> singles;
    // Alternating values keep runs from forming, so every pixel takes a pair of its own.
    for (uint8_t i = 0; i < 33; ++i)
        singles.push_back(i % 2);
    const std::string text = write_text(borrowed_info(33, 1, 4, singles));
    std::string pairs_one;
    for (int i = 0; i < 32; ++i)
        pairs_one += i % 2 ? "01" : "00";
    EXPECT_NE(text.find("    (Data\n        " + pairs_one + "\n        00\n    )\n)\n"), std::string::npos) << text;

    // Runs of two stay two pairs; a run of 35 takes a second prefix.
    std::vector<uint8_t> runs = {7, 7};
    // 35 is 0 + 1 * 32 + 3, hence the prefixes C0 C1 before the value 09.
    runs.insert(runs.end(), 35, 9);
    EXPECT_NE(write_text(borrowed_info(37, 1, 8, runs)).find("\n        0707C0C109\n"), std::string::npos);
}

TEST(BifWrite, ReadsBackEqualAtEveryDepth)
{
    for (const int depth : {1, 2, 3, 4, 8, 24, 32}) {
        for (const int width : {1, 3, 5, 40}) {
            const int height = 3;
            const size_t each = depth >= 24 ? 4 : 1;
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * each);
            // The small depths get runs of three with values 0 to 3, even at depth 1, so pixels
            // must come back as whole bytes and not cut to the depth. From 24 up the bytes vary
            // more and go through all four bytes of a pixel.
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = depth >= 24 ? static_cast<uint8_t>((i * 7) % 5 + (i / 40)) : static_cast<uint8_t>((i / 3) % 4);
            ui_image_info info = borrowed_info(width, height, depth, pixels, UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT);
            // The last pixel of the picture is the highest hot spot the reader accepts.
            info.hot_x = width - 1;
            info.hot_y = 2;
            const std::string text = write_text(info);
            OwnedInfo back;
            ASSERT_EQ(read_text(text, back), 0) << depth << " " << width << "\n" << text;
            EXPECT_EQ(back->width, width);
            EXPECT_EQ(back->height, height);
            EXPECT_EQ(back->depth, depth);
            EXPECT_EQ(back->hot_x, width - 1);
            EXPECT_EQ(back->hot_y, 2);
            EXPECT_EQ(back.bytes(), pixels) << depth << " " << width;
        }
    }
}

// A side the reader refuses is refused when writing, through every way in;
// the largest side writes and reads back.
TEST(BifWrite, SidesTheReaderRefusesAreRefused)
{
    struct Case {
        int32_t width, height;
        int result;
    };
    // 16384 is the largest side either way, and the rows beside it go one over. Both directions
    // are tried because width and height are separate checks.
    const Case cases[] = {{16385, 1, -1}, {1, 16385, -1}, {0, 1, -1}, {16384, 1, 0}, {1, 16384, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height, 7);
        // The shift is done before the or, so the format number goes in from bit 24 up and the
        // decoded flag stays in place.
        const ui_image_info info = borrowed_info(c.width, c.height, 8, pixels, UI_IMGINFO_DECODED | UI_IMAGE_FORMAT_BIF << 24);
        uint8_t* text = nullptr;
        size_t size = 0;
        EXPECT_EQ(_ui_image_format_bif("wide", &info, &text, &size), c.result) << c.width << " x " << c.height;
        char* written = nullptr;
        EXPECT_EQ(_ui_image_write_bif("wide", &info, &written), c.result) << c.width << " x " << c.height;
        uint8_t* dispatched = nullptr;
        EXPECT_EQ(_ui_image_write("wide", &info, &dispatched, &size), c.result) << c.width << " x " << c.height;
        if (c.result == 0) {
            OwnedInfo back;
            // Making a string from written stops at its zero byte, so this also needs the text to
            // be terminated.
            ASSERT_EQ(read_text(written, back), 0) << c.width << " x " << c.height;
            EXPECT_EQ(back.bytes(), pixels);
        } else {
            // A refusal must leave the caller's pointers null, with nothing to free.
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(written, nullptr);
            EXPECT_EQ(dispatched, nullptr);
        }
        freemem(text);
        freemem(written);
        freemem(dispatched);
    }
}

TEST(BifLzss, RoundTripsAndReferencesOnlyWrittenBytes)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> long_text;
    // The modulus changes from 1 to 7 with i, which mixes repeats with changing bytes over a long
    // input. The largest square, 19999 * 19999, still fits an int.
    for (int i = 0; i < 20000; ++i)
        long_text.push_back(static_cast<uint8_t>((i * i) % 251 % (i % 7 + 1)));
    // The repeated word allows a copy from three bytes back that is longer than three, so its
    // source overlaps the bytes being written.
    const Case cases[] = {
        {"three bytes", {1, 2, 3}},
        {"blanks only", std::vector<uint8_t>(40, ' ')},
        {"a repeated word", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'x'}},
        {"past the ring", long_text},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stream;
        // The encoder hands over one byte value at a time, not hex digits, so the collected stream
        // can go straight to the decoder.
        _ui_image_encode_lzss_hex(
            c.bytes.data(), c.bytes.size(),
            [](void* context, uint8_t value) { static_cast<std::vector<uint8_t>*>(context)->push_back(value); },
            &stream);
        std::vector<uint8_t> out(c.bytes.size());
        // The output starts as zeros of the right length, so the returned count is what shows a
        // decode that ended early.
        EXPECT_EQ(_ui_image_decode_lzss(stream.data(), stream.size(), out.data(), out.size()), c.bytes.size()) << c.what;
        EXPECT_EQ(out, c.bytes) << c.what;
    }
    // Blanks compress only against blanks already written: the first three
    // are literals, whatever the ring's initial blanks hold.
    std::vector<uint8_t> stream;
    const std::vector<uint8_t> blanks(3, ' ');
    _ui_image_encode_lzss_hex(
        blanks.data(), blanks.size(),
        [](void* context, uint8_t value) { static_cast<std::vector<uint8_t>*>(context)->push_back(value); }, &stream);
    // The first byte holds the flags of the items after it, lowest bit first, with 1 for a
    // literal: three literals give binary 111, or 07.
    EXPECT_EQ(stream, (std::vector<uint8_t>{0x07, ' ', ' ', ' '}));
}
