// The decoding dispatch and the writer table: unknown and refused formats
// with their messages, frame lists and delays, the reduction of decoded
// 32-bit frames, the row converter and the stand-ins of the file functions.
#include "tests/ui/images/img_fixtures.h"
#include "tests/ui/images/img_test_support.h"
#include "ui/database/ui_msg.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_markup.h"
#include "ui/images/internal/img_color.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Captures what the reporter prints.
struct Report {
    Report() { testing::internal::CaptureStderr(); }
    // Reading also ends the capture, so this is called once per object. Only one capture of stderr
    // can run at a time, so a second Report must not be created before the first has been read.
    std::string text() { return testing::internal::GetCapturedStderr(); }
};

// Decodes at construction and owns the result. On failure count is -1, so the loop in the
// destructor frees no pixels. The bytes are used only during the constructor, so a temporary may
// be passed.
struct Decoded {
    int32_t count = 0;
    ui_image_info* frames = nullptr;
    int32_t* delays = nullptr;
    explicit Decoded(const Bytes& bytes, const char* name = "file.x")
    {
        count = _ui_image_decode_frames(name, bytes.data(), bytes.size(), &frames, &delays);
    }
    ~Decoded()
    {
        for (int32_t i = 0; i < count; ++i)
            freemem(frames[i].pixels);
        freemem(frames);
        freemem(delays);
    }
};

// A markup parser that knows one tag per text: the first word after "<".
void* parse_markup(void*, const char* text, int32_t length)
{
    // The text comes with a length, so it is copied by that length and no terminator is assumed.
    std::string source(text, static_cast<size_t>(length));
    const size_t open = source.find('<');
    if (open == std::string::npos)
        return nullptr;
    // For "<svg>" open is 0 and end is 4, which leaves the three characters "svg". With no end
    // character, substr stops at the end of the text.
    const size_t end = source.find_first_of(" >", open);
    return new std::string(source.substr(open + 1, end - open - 1));
}

void* find_markup(void* tree, const char* tag, const char*, const char*)
{
    // The tree doubles as the found element: the tests need a non-null answer for a matching tag
    // and nothing more.
    return *static_cast<std::string*>(tree) == tag ? tree : nullptr;
}

void free_markup(void** tree)
{
    delete static_cast<std::string*>(*tree);
    *tree = nullptr;
}

// The frames of a 4 x 4 animated PNG as the reader gives them, each then
// reduced as the dispatch reduces it: what the dispatch must hand out.
std::vector<Bytes> reduced_reader_frames(const Bytes& file, std::vector<int32_t>* depths)
{
    // The reader moves these local copies and keeps its place in state; as with icons, a null
    // cookie after a success marks the last frame.
    const uint8_t* data = file.data();
    size_t size = file.size();
    ui_image_frame_state state{};
    std::vector<ui_image_info> frames;
    for (;;) {
        ui_image_info info{};
        if (_ui_image_read_png(&data, &size, &info, &state) != 0)
            break;
        frames.push_back(info);
        if (state.cookie == nullptr)
            break;
    }
    std::vector<Bytes> out;
    // Reduction waits until the last frame has been read. It rewrites pixels in the very buffers
    // the reader handed out, and a later frame builds on the picture before it.
    for (ui_image_info& info : frames) {
        _ui_image_reduce_rgba(&info);
        depths->push_back(info.depth);
        // 4 x 4 pixels take 16 bytes at depth 1 and 64 at depths 24 and 32.
        out.emplace_back(info.pixels, info.pixels + (info.depth == 1 ? 16 : 64));
        freemem(info.pixels);
    }
    return out;
}

} // namespace

TEST(ImageDispatch, UnknownAndRefusedFormats)
{
    setenv("UI_MSG_AUDIENCE", "HOOKWORM", 1);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // The struct begins with its own size, followed by the parse, find and free functions defined
    // above.
    const ui_img_markup_services markup = {sizeof markup, parse_markup, find_markup, free_markup};
    _ui_img_set_markup_services(&markup);
    // A format that is recognised but not decoded gives "Unsupported", anything else "Unknown".
    // SVG differs from other markup only through the parser's answer for its tag, and a GIF with
    // no image counts as recognised.
    const Case cases[] = {
        {"unknown", Bytes{'h', 'e', 'l', 'l', 'o'}, "Unknown image format in file \"file.x\""},
        {"TIFF II", Bytes{'I', 'I', 0x2A, 0, 8, 0, 0, 0}, "Unsupported image format in file \"file.x\""},
        {"TIFF MM", Bytes{'M', 'M', 0, 0x2A, 0, 0, 0, 8}, "Unsupported image format in file \"file.x\""},
        {"SVG", Bytes{'<', 's', 'v', 'g', '>', '<', '/', 's', 'v', 'g', '>'}, "Unsupported image format in file \"file.x\""},
        {"other markup", Bytes{'<', 'p', '>'}, "Unknown image format in file \"file.x\""},
        {"GIF without an image", gif_file("89a", 4, 4, gif_palette16(), 0, {}), "Unsupported image format in file \"file.x\""},
    };
    for (const Case& c : cases) {
        Report report;
        const Decoded decoded(c.bytes);
        EXPECT_EQ(decoded.count, -1) << c.what;
        EXPECT_NE(report.text().find(c.message), std::string::npos) << c.what;
    }
    // Without the rich text engine SVG is not recognised.
    _ui_img_set_markup_services(nullptr);
    Report report;
    // Without a parser the same kind of text moves from "Unsupported" to "Unknown".
    EXPECT_EQ(Decoded(Bytes{'<', 's', 'v', 'g', '>'}).count, -1);
    EXPECT_NE(report.text().find("Unknown image format"), std::string::npos);

    ui_image_info info{};
    // The earlier capture has been read by now, so a new one can start.
    Report data_report;
    EXPECT_EQ(_ui_image_decode_data("clip", reinterpret_cast<const uint8_t*>("xyz"), 3, &info), -1);
    EXPECT_NE(data_report.text().find("Could not parse image data for \"clip\""), std::string::npos);
    EXPECT_EQ(_ui_image_decode_data("", reinterpret_cast<const uint8_t*>("xyz"), 3, &info), -1);
}

TEST(ImageDispatch, FramesAndDelays)
{
    GifFrame first;
    first.width = first.height = 1;
    first.indices = {1};
    first.disposal = 1;
    first.delay = 5;
    GifFrame second = first;
    second.delay = 20;
    const Decoded two(gif_file("89a", 1, 1, gif_palette16(), 0, {first, second}));
    ASSERT_EQ(two.count, 2);
    ASSERT_NE(two.delays, nullptr);
    // GIF delays count hundredths of a second, so 20 becomes 200 ms. A delay of 5 would be 50 ms
    // but comes out as 90: short delays are raised.
    EXPECT_EQ(two.delays[0], 90);
    EXPECT_EQ(two.delays[1], 200);

    const Decoded one(gif_file("89a", 1, 1, gif_palette16(), 0, {first}));
    EXPECT_EQ(one.count, 1);
    // A single frame has no delay list, even though the frame itself carries a delay of 5.
    EXPECT_EQ(one.delays, nullptr);

    ui_image_info info{};
    const Bytes gif = gif_file("89a", 1, 1, gif_palette16(), 0, {first, second});
    // Decoding data takes the same two-frame animation but fills one info, so there is one pixel
    // buffer to free.
    ASSERT_EQ(_ui_image_decode_data("anim", gif.data(), gif.size(), &info), 0);
    EXPECT_EQ(info.width, 1);
    freemem(info.pixels);
}

TEST(ImageDispatch, ReductionOfDecodedRgba)
{
    struct Case {
        const char* what;
        Bytes rgba;
        int32_t depth;
        Bytes pixels;
    };
    // Depth 1 is reached when the opaque pixels are white or (0, 0, 1), the black of this depth,
    // and the rest are fully clear, which become 255. Pure (0, 0, 0) stops that, and the result is
    // 24 with kind bytes. One partial alpha keeps the frame at 32 bits, unchanged.
    const Case cases[] = {
        {"black, white, clear", {0, 0, 1, 255, 255, 255, 255, 255, 9, 9, 9, 0}, 1, {0, 1, 255}},
        {"opaque (0, 0, 0) is a colour", {0, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 0}, 24,
         {0, 0, 0, 1, 255, 255, 255, 1, 9, 9, 9, 3}},
        {"alpha 128 stays", {0, 0, 1, 128, 255, 255, 255, 255, 9, 9, 9, 0}, 32,
         {0, 0, 1, 128, 255, 255, 255, 255, 9, 9, 9, 0}},
    };
    for (const Case& c : cases) {
        // The picture is 3 x 1 with 8 bits per channel and colour type 6, which is RGBA, so a row
        // holds 12 bytes.
        const Decoded decoded(concat({png_signature(), png_ihdr(3, 1, 8, 6), png_chunk("IDAT", png_zdata(c.rgba, 12)),
                                      png_chunk("IEND", {})}));
        ASSERT_EQ(decoded.count, 1) << c.what;
        EXPECT_EQ(decoded.frames[0].depth, c.depth) << c.what;
        const size_t bytes = c.depth == 1 ? 3 : 12;
        EXPECT_EQ(Bytes(decoded.frames[0].pixels, decoded.frames[0].pixels + bytes), c.pixels) << c.what;
    }
}

// Every frame of an animation is drawn over the previous frame's own
// pixels, whatever the dispatch does to the frames it has been given: a
// black-and-white frame shrinks to depth 1, opaque and clear pixels become
// kind bytes.
TEST(ImageDispatch, AnimatedPngFramesBuildOnTheirOwnPictures)
{
    // Black is (0, 0, 1) and not (0, 0, 0), because only then can a frame shrink to depth 1.
    const Bytes black = {0, 0, 1, 255};
    const Bytes white = {255, 255, 255, 255};
    const Bytes clear = {9, 9, 9, 0};
    const Bytes grey = {100, 100, 100, 255};
    // Repeats the given pixels in turn until count is reached, so {black, white, clear} over 16
    // pixels puts black at the first and the last place.
    auto pattern = [](std::initializer_list<Bytes> pixels, size_t count) {
        Bytes out;
        for (size_t i = 0; i < count; ++i)
            out.insert(out.end(), std::data(pixels)[i % pixels.size()].begin(), std::data(pixels)[i % pixels.size()].end());
        return out;
    };
    struct Case {
        const char* what;
        Bytes first; // 4 x 4
        Bytes second; // 2 x 2 at (1, 1)
        uint8_t second_blend;
        Bytes third; // 1 x 1 at (0, 0)
        std::vector<int32_t> depths;
    };
    // The cases cover the three depths a frame can reach. In the last one, alpha 128 falls on
    // clear pixels and stays partial, which holds the second frame at 32 bits; the third replaces
    // just the corner (0, 0), so it stays at 32 too.
    const Case cases[] = {
        {"black and white, then colours", pattern({black, white, clear}, 16), rgba_fill(4, 200, 0, 50, 255), 0,
         rgba_fill(1, 9, 8, 7, 255), {1, 24, 24}},
        {"black and white throughout", pattern({white, black}, 16), pattern({clear, white}, 4), 1, black, {1, 1, 1}},
        {"opaque and clear colours, then half alphas over them", pattern({grey, clear}, 16),
         rgba_fill(4, 200, 0, 50, 128), 1, rgba_fill(1, 9, 8, 7, 255), {24, 32, 32}},
    };
    for (const Case& c : cases) {
        // Frame control and frame data chunks share one sequence, here 0 to 4. The first frame
        // uses the ordinary IDAT chunk, which has no sequence number. The row lengths 16, 8 and 4
        // are the frame widths times four bytes.
        const Bytes file = concat({png_signature(), png_ihdr(4, 4, 8, 6), png_actl(3, 0),
                                   png_fctl(0, 4, 4, 0, 0, 1, 10, 0, 0), png_chunk("IDAT", png_zdata(c.first, 16)),
                                   png_fctl(1, 2, 2, 1, 1, 1, 10, 0, c.second_blend), png_fdat(2, png_zdata(c.second, 8)),
                                   png_fctl(3, 1, 1, 0, 0, 1, 10, 0, 0), png_fdat(4, png_zdata(c.third, 4)),
                                   png_chunk("IEND", {})});
        std::vector<int32_t> depths;
        const std::vector<Bytes> want = reduced_reader_frames(file, &depths);
        // Checked before the dispatch runs: a case proves something only if its frames really
        // shrink as planned.
        ASSERT_EQ(depths, c.depths) << c.what;
        const Decoded decoded(file);
        ASSERT_EQ(decoded.count, 3) << c.what;
        for (int32_t f = 0; f < 3; ++f) {
            const ui_image_info& frame = decoded.frames[f];
            EXPECT_EQ(frame.depth, c.depths[static_cast<size_t>(f)]) << c.what << ", frame " << f;
            EXPECT_EQ(Bytes(frame.pixels, frame.pixels + (frame.depth == 1 ? 16 : 64)), want[static_cast<size_t>(f)])
                << c.what << ", frame " << f;
        }
        // The last frame still shows the first frame's corner pixel (3, 3).
        const ui_image_info& last = decoded.frames[2];
        // Pixel (3, 3) lies outside both later frames, so it must survive from the first. It is
        // index 15 at depth 1 and starts at byte 60 otherwise; the fourth byte is left out because
        // it may be a kind or an alpha.
        if (last.depth == 1)
            EXPECT_EQ(last.pixels[15], decoded.frames[0].pixels[15]) << c.what;
        else
            EXPECT_EQ(Bytes(last.pixels + 60, last.pixels + 63), Bytes(c.first.begin() + 60, c.first.begin() + 63)) << c.what;
    }
}

TEST(ImageWriters, TableRowsAndRefusals)
{
    std::vector<uint8_t> pixels = {1, 2};
    // The format number sits in the top byte of the flags. These numbers have no writer that
    // accepts the picture, and the call fails without giving a buffer to free.
    for (const int32_t format : {2, 8, 9, 10, 13, 255}) {
        ui_image_info info = borrowed_info(2, 1, 8, pixels, UI_IMGINFO_DECODED | format << 24);
        uint8_t* out = nullptr;
        size_t size = 0;
        EXPECT_EQ(_ui_image_write("pic", &info, &out, &size), -1) << format;
    }
    for (const int32_t format : {0, 1, 3, 4, 5, 6, 7, 11, 12}) {
        ui_image_info info = borrowed_info(2, 1, 8, pixels, UI_IMGINFO_DECODED | format << 24);
        uint8_t* out = nullptr;
        size_t size = 0;
        ASSERT_EQ(_ui_image_write("pic", &info, &out, &size), 0) << format;
        // The written bytes go back through the decoder, so a file counts as good only if its
        // format is recognised again.
        const Decoded back(Bytes(out, out + size));
        EXPECT_EQ(back.count, 1) << format;
        freemem(out);
        // An empty name is refused even for a format that has just worked. The buffer was freed
        // before this call, and out is not used afterwards.
        EXPECT_EQ(_ui_image_write("", &info, &out, &size), -1) << format;
    }
    // Exact writing refuses window colours everywhere but in BIF.
    std::vector<uint8_t> window = {20, 2};
    // The list is the accepted formats above without 0. Index 20 is a window colour, whose
    // appearance a file with fixed colours cannot follow.
    for (const int32_t format : {1, 3, 4, 5, 6, 7, 11, 12}) {
        ui_image_info info = borrowed_info(2, 1, 8, window, UI_IMGINFO_DECODED | UI_IMGINFO_EXACT | format << 24);
        uint8_t* out = nullptr;
        size_t size = 0;
        EXPECT_EQ(_ui_image_write("pic", &info, &out, &size), -1) << format;
    }
}

TEST(ImageRows, ConversionTable)
{
    struct Case {
        int32_t source_depth;
        Bytes source;
        int32_t target;
        Bytes want;
    };
    // The expected bytes come from the colour table, lowest byte first, so the cases do not repeat
    // its values.
    auto rgb = [](int32_t index) {
        const uint32_t value = img_color_value(index);
        return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16)};
    };
    auto with = [](Bytes bytes, uint8_t alpha) {
        bytes.push_back(alpha);
        return bytes;
    };
    // Palette sources translate their index first: value 1 is colour 15 at depth 1 and colour 8 at
    // depth 2. Black at depth 1 becomes (0, 0, 1), the value the reduction turns back into depth
    // 1. Transparent pixels become four zeros when they come from an index, but keep their colour
    // when they are direct. Going from 32 to 24 drops alpha without blending.
    const Case cases[] = {
        {1, {255}, 32, {0, 0, 0, 0}},
        {1, {0}, 32, {0, 0, 1, 255}},
        {1, {1}, 32, {255, 255, 255, 255}},
        {1, {1}, 24, rgb(15)},
        {2, {1}, 24, rgb(8)},
        {3, {2}, 32, with(rgb(10), 255)},
        {4, {255}, 32, {0, 0, 0, 0}},
        {8, {255}, 32, {0, 0, 0, 0}},
        {8, {20}, 24, rgb(20)},
        {24, {7, 8, 9, 1}, 32, {7, 8, 9, 255}},
        {24, {7, 8, 9, 3}, 32, {7, 8, 9, 0}},
        {24, {5, 0, 0, 0}, 32, with(rgb(5), 255)},
        {24, {255, 0, 0, 0}, 32, {0, 0, 0, 0}},
        {32, {1, 2, 3, 4}, 24, {1, 2, 3}},
        {32, {1, 2, 3, 4}, 32, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Bytes out(4, 0xEE);
        const uint8_t* source = c.source.data();
        _ui_image_convert_row(out.data(), c.target, &source, c.source_depth, 1);
        // A 24-bit target here is three packed bytes without a kind byte, unlike the four-byte
        // pixels of an image at depth 24, so the filler is cut off before comparing.
        out.resize(c.target / 8);
        EXPECT_EQ(out, c.want) << c.source_depth << " to " << c.target;
        // The source pointer is passed by address but does not move, so a caller has to step to
        // the next row itself.
        EXPECT_EQ(source, c.source.data());
    }
    EXPECT_EQ(_ui_image_std_palette(2)[2], 7);
    EXPECT_EQ(_ui_image_std_palette(6)[7], 2);
    EXPECT_EQ(_ui_image_std_palette(9), nullptr);
    // The call returns the previous setting: 1 at first, then the 0 just stored. The second call
    // also puts the flag back for other tests.
    EXPECT_EQ(_ui_image_set_format_flag(0), 1);
    EXPECT_EQ(_ui_image_set_format_flag(1), 0);
}
