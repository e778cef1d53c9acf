#include "platform/display/plat_gdi.h"

#include "platform/display/internal/plat_gdi_faults.h"

#include "platform/plat_lasterror.h"

#include <cstring>
#include <gtest/gtest.h>
#include <pixman.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kSize = 16;

// A memory context over a 16x16 top-down 32-bit section whose bytes the
// tests read directly.
class Canvas {
public:
    explicit Canvas(int32_t width = kSize, int32_t height = kSize, bool bottom_up = false)
        : m_width(width), m_height(height) {
        m_dc = plat_create_compatible_dc(nullptr);
        PlatBitmapInfo info{};
        info.bmiHeader.biSize = sizeof(PlatBitmapInfoHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = bottom_up ? height : -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = PLAT_BI_RGB;
        void* bits = nullptr;
        m_bitmap = plat_create_dib_section(m_dc, &info, PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_old = plat_select_object(m_dc, m_bitmap);
    }
    ~Canvas() {
        plat_select_object(m_dc, m_old);
        plat_delete_object(m_bitmap);
        plat_delete_dc(m_dc);
    }
    PlatHdc dc() const { return m_dc; }
    PlatHbitmap bitmap() const { return m_bitmap; }
    uint32_t* bits() const { return m_bits; }
    uint32_t& at(int32_t x, int32_t y) const { return m_bits[y * m_width + x]; }
    void fill(uint32_t pixel) const { std::fill(m_bits, m_bits + m_width * m_height, pixel); }
    // Distinct bytes everywhere, alpha included.
    void scramble() const {
        for (int32_t i = 0; i < m_width * m_height; ++i) m_bits[i] = 0x9E3779B9u * uint32_t(i + 1);
    }
    std::vector<uint32_t> snapshot() const { return {m_bits, m_bits + m_width * m_height}; }

private:
    int32_t m_width, m_height;
    PlatHdc m_dc = nullptr;
    PlatHbitmap m_bitmap = nullptr;
    PlatHgdiobj m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

// The pixels that differ from a snapshot, as (x, y) pairs.
std::vector<std::pair<int, int>> changed(const Canvas& c, const std::vector<uint32_t>& before) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (c.at(x, y) != before[size_t(y * kSize + x)]) out.push_back({x, y});
    return out;
}

}  // namespace

TEST(PlatGdiLines, LineToLeavesOutItsLastPixel)
{
    Canvas c;
    c.fill(0x00FFFFFF);
    auto before = c.snapshot();
    ASSERT_TRUE(plat_move_to_ex(c.dc(), 2, 2, nullptr));
    ASSERT_TRUE(plat_line_to(c.dc(), 10, 2));
    auto pixels = changed(c, before);
    ASSERT_EQ(pixels.size(), 8u);
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], std::make_pair(int(2 + i), 2));
    EXPECT_EQ(c.at(2, 2), 0u);  // black pen, alpha byte 0
    PlatPoint at{};
    plat_get_current_position_ex(c.dc(), &at);
    EXPECT_EQ(at.x, 10);

    // Diagonals and verticals likewise stop one short, in every direction.
    struct Case {
        PlatPoint from, to;
        size_t count;
    };
    const Case cases[] = {{{3, 3}, {3, 12}, 9}, {{12, 12}, {3, 3}, 9}, {{0, 15}, {15, 0}, 15}, {{5, 5}, {5, 5}, 0}};
    for (const Case& k : cases) {
        c.fill(0x00FFFFFF);
        plat_move_to_ex(c.dc(), k.from.x, k.from.y, nullptr);
        plat_line_to(c.dc(), k.to.x, k.to.y);
        auto drawn = changed(c, before);
        EXPECT_EQ(drawn.size(), k.count);
        if (k.count) {
            EXPECT_EQ(c.at(k.from.x, k.from.y), 0u);
            EXPECT_EQ(c.at(k.to.x, k.to.y), 0x00FFFFFFu);
        }
    }
}

TEST(PlatGdiLines, XorPenTwiceRestoresEveryByte)
{
    Canvas c;
    c.scramble();
    auto before = c.snapshot();
    PlatHpen pen = plat_create_pen(PLAT_PS_SOLID, 1, plat_rgb(0x12, 0x34, 0x56));
    PlatHgdiobj old = plat_select_object(c.dc(), pen);
    EXPECT_EQ(plat_set_rop2(c.dc(), PLAT_R2_XORPEN), PLAT_R2_COPYPEN);
    for (int pass = 0; pass < 2; ++pass) {
        plat_move_to_ex(c.dc(), 1, 3, nullptr);
        plat_line_to(c.dc(), 14, 11);
        if (pass == 0) {
            EXPECT_FALSE(changed(c, before).empty());
        }
    }
    EXPECT_EQ(c.snapshot(), before);
    // The pen's colour went into the pixels as 0x00RRGGBB.
    plat_move_to_ex(c.dc(), 0, 0, nullptr);
    plat_line_to(c.dc(), 1, 0);
    EXPECT_EQ(c.at(0, 0), before[0] ^ 0x00123456u);
    plat_select_object(c.dc(), old);
    EXPECT_TRUE(plat_delete_object(pen));
}

TEST(PlatGdiLines, BinaryRasterOperations)
{
    struct Case {
        int32_t rop2;
        uint32_t want;  // pen 0x00F0CC0F over destination 0xAA55AA33
    };
    const uint32_t p = 0x00F0CC0F, d = 0xAA55AA33;
    const Case cases[] = {
        {PLAT_R2_BLACK, 0},           {PLAT_R2_WHITE, 0x00FFFFFF},  {PLAT_R2_NOP, d},
        {PLAT_R2_NOT, ~d},            {PLAT_R2_COPYPEN, p},         {PLAT_R2_NOTCOPYPEN, ~p},
        {PLAT_R2_MASKPEN, p & d},     {PLAT_R2_MERGEPEN, p | d},    {PLAT_R2_XORPEN, p ^ d},
        {PLAT_R2_NOTXORPEN, ~(p ^ d)}, {PLAT_R2_MASKNOTPEN, ~p & d}, {PLAT_R2_MERGEPENNOT, p | ~d},
    };
    Canvas c;
    PlatHpen pen = plat_create_pen(PLAT_PS_SOLID, 1, plat_rgb(0xF0, 0xCC, 0x0F));
    plat_select_object(c.dc(), pen);
    for (const Case& k : cases) {
        c.fill(d);
        plat_set_rop2(c.dc(), k.rop2);
        plat_move_to_ex(c.dc(), 4, 4, nullptr);
        plat_line_to(c.dc(), 5, 4);
        EXPECT_EQ(c.at(4, 4), k.want) << "rop2 " << k.rop2;
        EXPECT_EQ(c.at(5, 4), d);
    }
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_BLACK_PEN));
    plat_delete_object(pen);
}

TEST(PlatGdiLines, StyledPenDrawsGapsInBackgroundWhenOpaque)
{
    Canvas c;
    c.fill(0x00FFFFFF);
    PlatHpen pen = plat_create_pen(PLAT_PS_DOT, 1, plat_rgb(255, 0, 0));
    plat_select_object(c.dc(), pen);
    plat_set_bk_color(c.dc(), plat_rgb(0, 0, 255));
    plat_move_to_ex(c.dc(), 0, 0, nullptr);
    plat_line_to(c.dc(), 12, 0);
    // Three on, three off.
    const uint32_t red = 0x00FF0000, blue = 0x000000FF;
    const uint32_t want[12] = {red, red, red, blue, blue, blue, red, red, red, blue, blue, blue};
    for (int x = 0; x < 12; ++x) EXPECT_EQ(c.at(x, 0), want[x]) << x;
    plat_set_bk_mode(c.dc(), PLAT_TRANSPARENT);
    plat_move_to_ex(c.dc(), 0, 1, nullptr);
    plat_line_to(c.dc(), 6, 1);
    EXPECT_EQ(c.at(4, 1), 0x00FFFFFFu);
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_BLACK_PEN));
    plat_delete_object(pen);
}

TEST(PlatGdiLines, LineDdaStepsAsLineTo)
{
    std::vector<PlatPoint> points;
    auto collect = [](int32_t x, int32_t y, PlatLparam data) {
        reinterpret_cast<std::vector<PlatPoint>*>(data)->push_back({x, y});
    };
    ASSERT_TRUE(plat_line_dda(5, 5, 5, 15, collect, reinterpret_cast<PlatLparam>(&points)));
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points.front().y, 5);
    EXPECT_EQ(points.back().y, 14);

    // The same pixels as a drawn line.
    points.clear();
    plat_line_dda(1, 2, 13, 9, collect, reinterpret_cast<PlatLparam>(&points));
    Canvas c;
    c.fill(0x00FFFFFF);
    plat_move_to_ex(c.dc(), 1, 2, nullptr);
    plat_line_to(c.dc(), 13, 9);
    for (const PlatPoint& p : points) EXPECT_EQ(c.at(p.x, p.y), 0u) << p.x << "," << p.y;
    EXPECT_EQ(changed(c, std::vector<uint32_t>(kSize * kSize, 0x00FFFFFF)).size(), points.size());
    EXPECT_FALSE(plat_line_dda(0, 0, 1, 1, nullptr, 0));

    // A line whose ends lie far outside steps the same pixels where it is
    // seen (and costs only those).
    struct Far {
        PlatPoint from, to;
    };
    const Far lines[] = {{{-1000003, -500001}, {1000001, 500007}},
                         {{700000, -1300000}, {-700001, 1300011}},
                         {{5, -2000000}, {9, 2000000}}};
    for (const Far& f : lines) {
        std::vector<PlatPoint> inside;
        auto keep = [](int32_t x, int32_t y, PlatLparam data) {
            if (x >= 0 && x < kSize && y >= 0 && y < kSize)
                reinterpret_cast<std::vector<PlatPoint>*>(data)->push_back({x, y});
        };
        plat_line_dda(f.from.x, f.from.y, f.to.x, f.to.y, keep, reinterpret_cast<PlatLparam>(&inside));
        ASSERT_FALSE(inside.empty());
        c.fill(0x00FFFFFF);
        plat_move_to_ex(c.dc(), f.from.x, f.from.y, nullptr);
        plat_line_to(c.dc(), f.to.x, f.to.y);
        auto drawn = changed(c, std::vector<uint32_t>(kSize * kSize, 0x00FFFFFF));
        EXPECT_EQ(drawn.size(), inside.size());
        for (const PlatPoint& p : inside) EXPECT_EQ(c.at(p.x, p.y), 0u) << p.x << "," << p.y;
    }
    c.fill(0x00FFFFFF);
    plat_move_to_ex(c.dc(), INT32_MIN / 2, INT32_MIN / 2 + 3, nullptr);
    EXPECT_TRUE(plat_line_to(c.dc(), INT32_MAX / 2, INT32_MAX / 2 - 7));
}

TEST(PlatGdiShapes, RectangleKeepsPenInsideAndNullPenOneSmaller)
{
    Canvas c;
    c.fill(0x00FFFFFF);
    PlatHbrush brush = plat_create_solid_brush(plat_rgb(0, 255, 0));
    plat_select_object(c.dc(), brush);
    ASSERT_TRUE(plat_rectangle(c.dc(), 2, 3, 8, 7));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            bool inside = x >= 2 && x < 8 && y >= 3 && y < 7;
            bool border = inside && (x == 2 || x == 7 || y == 3 || y == 6);
            uint32_t want = border ? 0u : inside ? 0x0000FF00u : 0x00FFFFFFu;
            ASSERT_EQ(c.at(x, y), want) << x << "," << y;
        }
    c.fill(0x00FFFFFF);
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_NULL_PEN));
    plat_rectangle(c.dc(), 2, 3, 8, 7);
    EXPECT_EQ(c.at(2, 3), 0x0000FF00u);
    EXPECT_EQ(c.at(6, 5), 0x0000FF00u);
    EXPECT_EQ(c.at(7, 5), 0x00FFFFFFu);
    EXPECT_EQ(c.at(6, 6), 0x00FFFFFFu);
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_WHITE_BRUSH));
    plat_delete_object(brush);
}

TEST(PlatGdiShapes, EllipseIsSymmetricAboutBothAxes)
{
    Canvas c;
    c.fill(0x00FFFFFF);
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_BLACK_BRUSH));
    ASSERT_TRUE(plat_ellipse(c.dc(), 0, 0, 8, 8));
    int drawn = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(c.at(x, y), c.at(7 - x, y)) << x << "," << y;
            EXPECT_EQ(c.at(x, y), c.at(x, 7 - y)) << x << "," << y;
            drawn += c.at(x, y) == 0;
        }
    // It touches all four sides of its box, not the corners, and nothing outside.
    EXPECT_EQ(c.at(3, 0), 0u);
    EXPECT_EQ(c.at(0, 3), 0u);
    EXPECT_EQ(c.at(0, 0), 0x00FFFFFFu);
    EXPECT_GT(drawn, 40);
    for (int i = 0; i < kSize; ++i) {
        EXPECT_EQ(c.at(8, i), 0x00FFFFFFu);
        EXPECT_EQ(c.at(i, 8), 0x00FFFFFFu);
    }
}

TEST(PlatGdiShapes, PenOutlineAndBrushInteriorOfEllipseChordAndPie)
{
    Canvas c;
    PlatHpen pen = plat_create_pen(PLAT_PS_SOLID, 1, plat_rgb(255, 0, 0));
    PlatHbrush brush = plat_create_solid_brush(plat_rgb(0, 0, 255));
    plat_select_object(c.dc(), pen);
    plat_select_object(c.dc(), brush);
    c.fill(0x00FFFFFF);
    plat_ellipse(c.dc(), 0, 0, 16, 16);
    EXPECT_EQ(c.at(8, 0), 0x00FF0000u);  // outline
    EXPECT_EQ(c.at(8, 8), 0x000000FFu);  // interior
    EXPECT_EQ(c.at(0, 0), 0x00FFFFFFu);

    // A pie from the right (3 o'clock) counter-clockwise to the top covers
    // the upper right quarter only.
    c.fill(0x00FFFFFF);
    plat_pie(c.dc(), 0, 0, 16, 16, 16, 8, 8, 0);
    EXPECT_EQ(c.at(11, 4), 0x000000FFu);
    EXPECT_EQ(c.at(4, 4), 0x00FFFFFFu);
    EXPECT_EQ(c.at(11, 11), 0x00FFFFFFu);
    // Clockwise, the same points take the other three quarters.
    c.fill(0x00FFFFFF);
    plat_set_arc_direction(c.dc(), PLAT_AD_CLOCKWISE);
    plat_pie(c.dc(), 0, 0, 16, 16, 16, 8, 8, 0);
    EXPECT_EQ(c.at(11, 4), 0x00FFFFFFu);
    EXPECT_EQ(c.at(4, 4), 0x000000FFu);
    EXPECT_EQ(c.at(11, 11), 0x000000FFu);
    // A chord cuts along the line between its points: from the right round
    // the top to the left is the upper half.
    c.fill(0x00FFFFFF);
    plat_set_arc_direction(c.dc(), PLAT_AD_COUNTERCLOCKWISE);
    plat_chord(c.dc(), 0, 0, 16, 16, 16, 8, 0, 8);
    EXPECT_EQ(c.at(8, 4), 0x000000FFu);
    EXPECT_EQ(c.at(8, 7), 0x00FF0000u);  // the chord's line
    EXPECT_EQ(c.at(8, 11), 0x00FFFFFFu);
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_BLACK_PEN));
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_WHITE_BRUSH));
    plat_delete_object(pen);
    plat_delete_object(brush);
}

TEST(PlatGdiShapes, PolygonFillModes)
{
    // A five-pointed star: its centre is outside under alternate filling.
    const PlatPoint star[] = {{8, 0}, {13, 15}, {0, 5}, {15, 5}, {3, 15}};
    Canvas c;
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_NULL_PEN));
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_BLACK_BRUSH));
    const int32_t modes[] = {PLAT_ALTERNATE, PLAT_WINDING};
    for (int32_t mode : modes) {
        c.fill(0x00FFFFFF);
        plat_set_poly_fill_mode(c.dc(), mode);
        ASSERT_TRUE(plat_polygon(c.dc(), star, 5));
        EXPECT_EQ(c.at(8, 8), mode == PLAT_ALTERNATE ? 0x00FFFFFFu : 0u) << mode;
        EXPECT_EQ(c.at(8, 3), 0u);
    }
    EXPECT_FALSE(plat_polygon(c.dc(), star, 1));
}

TEST(PlatGdiShapes, WindowOriginMovesDrawingAndConvertsPoints)
{
    Canvas c;
    c.fill(0x00FFFFFF);
    PlatPoint previous{};
    plat_set_window_org_ex(c.dc(), 4, -2, &previous);
    EXPECT_EQ(previous.x, 0);
    ASSERT_TRUE(plat_set_pixel_v(c.dc(), 5, 1, plat_rgb(1, 2, 3)));
    EXPECT_EQ(c.at(1, 3), 0x00010203u);
    EXPECT_EQ(plat_get_pixel(c.dc(), 5, 1), plat_rgb(1, 2, 3));
    PlatPoint p[1] = {{5, 1}};
    plat_lp_to_dp(c.dc(), p, 1);
    EXPECT_EQ(p[0].x, 1);
    EXPECT_EQ(p[0].y, 3);
    plat_dp_to_lp(c.dc(), p, 1);
    EXPECT_EQ(p[0].x, 5);
    EXPECT_EQ(p[0].y, 1);
    // Outside the bitmap nothing is read or written.
    EXPECT_EQ(plat_get_pixel(c.dc(), 100, 0), PLAT_CLR_INVALID);
    EXPECT_FALSE(plat_set_pixel_v(c.dc(), -100, 0, 0));
}

TEST(PlatGdiShapes, FocusRectangleTwiceRemovesItself)
{
    Canvas c;
    c.scramble();
    auto before = c.snapshot();
    PlatRect r{2, 2, 12, 9};
    plat_draw_focus_rect(c.dc(), &r);
    auto drawn = changed(c, before);
    ASSERT_FALSE(drawn.empty());
    for (auto [x, y] : drawn) EXPECT_TRUE(x == 2 || x == 11 || y == 2 || y == 8) << x << "," << y;
    plat_draw_focus_rect(c.dc(), &r);
    EXPECT_EQ(c.snapshot(), before);
}

TEST(PlatGdiBlits, PatBltDstInvertInvertsExactlyTheRectangle)
{
    Canvas c;
    c.scramble();
    auto before = c.snapshot();
    ASSERT_TRUE(plat_pat_blt(c.dc(), 3, 4, 5, 6, PLAT_DSTINVERT));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            bool inside = x >= 3 && x < 8 && y >= 4 && y < 10;
            uint32_t old = before[size_t(y * kSize + x)];
            ASSERT_EQ(c.at(x, y), inside ? ~old : old) << x << "," << y;
        }
}

TEST(PlatGdiBlits, RasterCodesFollowTheirBooleanDefinitions)
{
    struct Case {
        const char* name;
        uint32_t rop;
        uint32_t (*want)(uint32_t p, uint32_t s, uint32_t d);
    };
    const Case cases[] = {
        {"SRCCOPY", PLAT_SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {"SRCPAINT", PLAT_SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {"SRCAND", PLAT_SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {"SRCINVERT", PLAT_SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {"MERGECOPY", PLAT_MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {"PATCOPY", PLAT_PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {"NOTSRCCOPY", PLAT_NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {"SRCERASE", PLAT_SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {"PATINVERT", PLAT_PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {"PSDPxax", 0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return ((p ^ d) & s) ^ p; }},
    };
    // Source, pattern and destination bytes of every combination of bits.
    const uint32_t sources[] = {0x00CC33F0, 0x80FF0000};
    const uint32_t patterns[] = {0x00F0AA55, 0x000000FF};
    const uint32_t dests[] = {0x7FAA5533, 0x00000000, 0xFFFFFFFF};
    Canvas src, dst;
    for (const Case& k : cases)
        for (uint32_t s : sources)
            for (uint32_t p : patterns)
                for (uint32_t d : dests) {
                    src.fill(s);
                    dst.fill(d);
                    PlatHbrush brush = plat_create_solid_brush(
                        plat_rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
                    PlatHgdiobj old = plat_select_object(dst.dc(), brush);
                    ASSERT_TRUE(plat_bit_blt(dst.dc(), 2, 2, 4, 4, src.dc(), 0, 0, k.rop));
                    EXPECT_EQ(dst.at(3, 3), k.want(p, s, d)) << k.name << std::hex << " s " << s << " p " << p
                                                             << " d " << d;
                    EXPECT_EQ(dst.at(6, 3), d) << k.name;
                    plat_select_object(dst.dc(), old);
                    plat_delete_object(brush);
                }
}

TEST(PlatGdiBlits, OverlappingCopyWithinOneBitmap)
{
    Canvas c;
    c.scramble();
    auto before = c.snapshot();
    ASSERT_TRUE(plat_bit_blt(c.dc(), 2, 3, 10, 10, c.dc(), 0, 0, PLAT_SRCCOPY));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(c.at(x + 2, y + 3), before[size_t(y * kSize + x)]);
}

TEST(PlatGdiBlits, OperationsOfOneColourFillOnlyTheClippedRectangleInEitherRowOrder)
{
    struct Case {
        const char* name;
        uint32_t rop;
        uint32_t want;
    };
    const uint32_t pattern = 0x00F0AA55;
    const Case cases[] = {
        {"BLACKNESS", PLAT_BLACKNESS, 0},
        {"WHITENESS", PLAT_WHITENESS, 0x00FFFFFF},
        {"PATCOPY", PLAT_PATCOPY, pattern},
        {"NOTPATCOPY", 0x000F0001, ~pattern},
    };
    for (bool bottom_up : {false, true})
        for (const Case& k : cases) {
            Canvas c(kSize, kSize, bottom_up);
            c.scramble();
            const std::vector<uint32_t> before = c.snapshot();
            // An L of two rectangles: the fill is cut into three pieces.
            PlatHrgn clip = plat_create_rect_rgn(2, 2, 10, 6);
            PlatHrgn more = plat_create_rect_rgn(6, 6, 14, 12);
            plat_combine_rgn(clip, clip, more, PLAT_RGN_OR);
            plat_select_clip_rgn(c.dc(), clip);
            PlatHbrush brush = plat_create_solid_brush(plat_rgb(0xF0, 0xAA, 0x55));
            PlatHgdiobj old = plat_select_object(c.dc(), brush);
            ASSERT_TRUE(plat_pat_blt(c.dc(), 1, 3, 12, 8, k.rop));
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    const bool clipped =
                        (x >= 2 && x < 10 && y >= 2 && y < 6) || (x >= 6 && x < 14 && y >= 6 && y < 12);
                    const bool inside = clipped && x >= 1 && x < 13 && y >= 3 && y < 11;
                    const int memory_row = bottom_up ? kSize - 1 - y : y;
                    const uint32_t old_pixel = before[size_t(memory_row * kSize + x)];
                    ASSERT_EQ(c.at(x, memory_row), inside ? k.want : old_pixel)
                        << k.name << (bottom_up ? " bottom-up " : " top-down ") << x << "," << y;
                }
            plat_select_object(c.dc(), old);
            plat_delete_object(brush);
            plat_delete_object(more);
            plat_delete_object(clip);
        }
}

TEST(PlatGdiBlits, MonochromeSourceTakesTextAndBackgroundColours)
{
    // Rows of bits padded to 16 bits: 1010 0000 in the first row.
    const uint8_t bits[4] = {0xA0, 0, 0x50, 0};
    PlatHbitmap mono = plat_create_bitmap(4, 2, 1, 1, bits);
    ASSERT_NE(mono, nullptr);
    PlatHdc mdc = plat_create_compatible_dc(nullptr);
    PlatHgdiobj old = plat_select_object(mdc, mono);
    Canvas c;
    c.fill(0);
    plat_set_text_color(c.dc(), plat_rgb(255, 0, 0));
    plat_set_bk_color(c.dc(), plat_rgb(0, 0, 255));
    ASSERT_TRUE(plat_bit_blt(c.dc(), 0, 0, 4, 2, mdc, 0, 0, PLAT_SRCCOPY));
    // Set bits (white) take the background colour, clear bits the text colour.
    EXPECT_EQ(c.at(0, 0), 0x000000FFu);
    EXPECT_EQ(c.at(1, 0), 0x00FF0000u);
    EXPECT_EQ(c.at(1, 1), 0x000000FFu);
    // And back: the source's background colour becomes white, the rest black.
    c.at(0, 0) = 0x00123456;
    plat_set_bk_color(c.dc(), plat_rgb(0x12, 0x34, 0x56));
    ASSERT_TRUE(plat_bit_blt(mdc, 0, 0, 4, 1, c.dc(), 0, 0, PLAT_SRCCOPY));
    uint8_t out[4] = {};
    EXPECT_EQ(plat_get_bitmap_bits(mono, 4, out), 4);
    EXPECT_EQ(out[0] & 0xF0, 0x80);
    plat_select_object(mdc, old);
    plat_delete_dc(mdc);
    EXPECT_TRUE(plat_delete_object(mono));
}

TEST(PlatGdiBlits, MaskBltPicksOperationByMaskBit)
{
    const uint8_t mask_bits[2] = {0xF0, 0};  // first four pixels set
    PlatHbitmap mask = plat_create_bitmap(8, 1, 1, 1, mask_bits);
    Canvas src, dst;
    src.fill(0x00111111);
    dst.fill(0x00EEEEEE);
    // Where the mask is clear copy the source; where set keep the destination.
    ASSERT_TRUE(plat_mask_blt(dst.dc(), 0, 0, 8, 1, src.dc(), 0, 0, mask, 0, 0, plat_make_rop4(0x00AA0029, PLAT_SRCCOPY)));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, 0), x < 4 ? 0x00EEEEEEu : 0x00111111u) << x;
    // Without a mask the foreground operation applies everywhere.
    ASSERT_TRUE(plat_mask_blt(dst.dc(), 0, 1, 8, 1, src.dc(), 0, 0, nullptr, 0, 0,
                              plat_make_rop4(PLAT_SRCCOPY, PLAT_SRCCOPY)));
    EXPECT_EQ(dst.at(0, 1), 0x00111111u);
    // A colour mask or one too small fails.
    EXPECT_FALSE(plat_mask_blt(dst.dc(), 0, 0, 8, 1, src.dc(), 0, 0, src.bitmap(), 0, 0, PLAT_SRCCOPY));
    EXPECT_FALSE(plat_mask_blt(dst.dc(), 0, 0, 9, 1, src.dc(), 0, 0, mask, 0, 0, PLAT_SRCCOPY));
    plat_delete_object(mask);
}

TEST(PlatGdiBlits, StretchBltColorOnColorDuplicatesPixels)
{
    Canvas src, dst;
    src.scramble();
    dst.fill(0);
    plat_set_stretch_blt_mode(dst.dc(), PLAT_COLORONCOLOR);
    ASSERT_TRUE(plat_stretch_blt(dst.dc(), 0, 0, 16, 16, src.dc(), 0, 0, 8, 8, PLAT_SRCCOPY));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(dst.at(x, y), src.at(x / 2, y / 2)) << x << "," << y;
    // A negative destination width mirrors.
    ASSERT_TRUE(plat_stretch_blt(dst.dc(), 8, 0, -8, 1, src.dc(), 0, 0, 8, 1, PLAT_SRCCOPY));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, 0), src.at(7 - x, 0)) << x;
    // Shrinking black-on-white keeps black wherever a dropped pixel had it.
    src.fill(0x00FFFFFF);
    src.at(1, 0) = 0;
    plat_set_stretch_blt_mode(dst.dc(), PLAT_BLACKONWHITE);
    plat_stretch_blt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 2, PLAT_SRCCOPY);
    EXPECT_EQ(dst.at(0, 0), 0u);
    EXPECT_FALSE(plat_stretch_blt(dst.dc(), 0, 0, 4, 4, src.dc(), 10, 10, 8, 8, PLAT_SRCCOPY));
}

TEST(PlatGdiBlits, PatternBrushFollowsBrushOrigin)
{
    // A 2x2 one-bit pattern: clear bits in the text colour, set bits in the background.
    const uint8_t bits[4] = {0x40, 0, 0x80, 0};  // 01 / 10
    PlatHbitmap tile = plat_create_bitmap(2, 2, 1, 1, bits);
    PlatHbrush brush = plat_create_pattern_brush(tile);
    ASSERT_TRUE(plat_delete_object(tile));  // the brush keeps its own copy
    Canvas c;
    plat_set_text_color(c.dc(), plat_rgb(255, 0, 0));
    plat_set_bk_color(c.dc(), plat_rgb(0, 255, 0));
    plat_select_object(c.dc(), brush);
    plat_pat_blt(c.dc(), 0, 0, 4, 1, PLAT_PATCOPY);
    EXPECT_EQ(c.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(c.at(1, 0), 0x0000FF00u);
    EXPECT_EQ(c.at(2, 0), 0x00FF0000u);
    plat_set_brush_org_ex(c.dc(), 1, 0, nullptr);
    plat_pat_blt(c.dc(), 0, 0, 4, 1, PLAT_PATCOPY);
    EXPECT_EQ(c.at(0, 0), 0x0000FF00u);
    EXPECT_EQ(c.at(1, 0), 0x00FF0000u);
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_WHITE_BRUSH));
    plat_delete_object(brush);
}

TEST(PlatGdiBlits, AlphaBlendPerPixelAndConstant)
{
    Canvas src, dst;
    PlatBlendFunction per_pixel{PLAT_AC_SRC_OVER, 0, 255, PLAT_AC_SRC_ALPHA};
    // Premultiplied 50% white over opaque black.
    src.fill(0x80808080);
    dst.fill(0xFF000000);
    ASSERT_TRUE(plat_alpha_blend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, per_pixel));
    for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR(int((dst.at(1, 1) >> shift) & 0xFF), 0x80, 1) << shift;
    EXPECT_EQ(dst.at(5, 5), 0xFF000000u);
    // Constant alpha 128 without per-pixel alpha: white over black.
    src.fill(0x00FFFFFF);
    dst.fill(0x00000000);
    PlatBlendFunction constant{PLAT_AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(plat_alpha_blend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, constant));
    for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR(int((dst.at(2, 2) >> shift) & 0xFF), 0x80, 1) << shift;
    // Stretched, inside the clip only.
    dst.fill(0);
    PlatHrgn clip = plat_create_rect_rgn(0, 0, 8, 2);
    plat_select_clip_rgn(dst.dc(), clip);
    src.fill(0xFFFFFFFF);
    ASSERT_TRUE(plat_alpha_blend(dst.dc(), 0, 0, 16, 16, src.dc(), 0, 0, 4, 4, per_pixel));
    EXPECT_EQ(dst.at(7, 1), 0xFFFFFFFFu);
    EXPECT_EQ(dst.at(8, 1), 0u);
    EXPECT_EQ(dst.at(0, 2), 0u);
    plat_delete_object(clip);
    // A source rectangle outside the source fails, as do negative sizes.
    EXPECT_FALSE(plat_alpha_blend(dst.dc(), 0, 0, 4, 4, src.dc(), 14, 0, 4, 4, per_pixel));
    EXPECT_FALSE(plat_alpha_blend(dst.dc(), 0, 0, -4, 4, src.dc(), 0, 0, 4, 4, per_pixel));
}

TEST(PlatGdiBlits, AlphaBlendGivesThePixelsOfTheCompositingLibrarysOver)
{
    // Sources of one colour (opaque, translucent, not premultiplied so that
    // channels saturate) and of mixed pixels, per-pixel alpha or not, under
    // constant alphas from 0 to 255, blended at a moved origin through a
    // clip of two rectangles, over rows long and short: each pixel as
    // pixman's OVER through a solid mask gives it, whether the blend may
    // take wide vector registers or not.
    struct Case {
        uint32_t pixel;  // the source's colour; 0: mixed pixels
        uint8_t alpha;
        uint8_t format;
    };
    const Case cases[] = {
        {0xFF3366CCu, 128, PLAT_AC_SRC_ALPHA}, {0xFF3366CCu, 255, PLAT_AC_SRC_ALPHA}, {0x80402010u, 1, PLAT_AC_SRC_ALPHA},
        {0x10FFFFFFu, 200, PLAT_AC_SRC_ALPHA}, {0x10FFFFFFu, 77, 0},                    {0, 128, PLAT_AC_SRC_ALPHA},
        {0, 0, PLAT_AC_SRC_ALPHA},             {0, 254, 0},                             {0, 255, PLAT_AC_SRC_ALPHA},
    };
    constexpr int32_t kWide = 48;
    for (size_t n = 0; n < 2 * std::size(cases); ++n) {
        const size_t i = n % std::size(cases);
        const Case& k = cases[i];
        const bool wide = n < std::size(cases);
        plat_gdi_allow_wide_lanes(wide);
        Canvas src(kWide, kSize), dst(kWide, kSize);
        src.scramble();
        for (int32_t y = 0; y < kSize && k.pixel != 0; ++y)
            for (int32_t x = 0; x < kWide; ++x)
                // Runs of the colour broken by one other pixel on some rows.
                src.at(x, y) = (y % 5 == 4 && x == 21) ? 0x7F00FF00u : k.pixel;
        dst.scramble();
        for (int32_t p = 0; p < kWide * kSize; ++p) dst.bits()[p] = dst.bits()[p] * 0x2545F491u + p;
        std::vector<uint32_t> want = dst.snapshot();
        // The same blend through the library: destination (1, 2) to (46, 15)
        // from source (0, 1), within the clip.
        pixman_region32_t clip;
        const pixman_box32_t boxes[] = {{0, 0, kWide, 5}, {3, 7, 12, 14}, {14, 7, 40, 14}};
        pixman_region32_init_rects(&clip, boxes, 3);
        pixman_image_t* from = pixman_image_create_bits(k.format ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kWide, kSize,
                                                        src.bits(), kWide * 4);
        pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWide, kSize, want.data(), kWide * 4);
        pixman_color_t colour{0, 0, 0, uint16_t(k.alpha * 257)};
        pixman_image_t* mask = k.alpha != 255 ? pixman_image_create_solid_fill(&colour) : nullptr;
        pixman_image_set_clip_region32(to, &clip);
        pixman_image_composite32(PIXMAN_OP_OVER, from, mask, to, 0, 1, 0, 0, 1, 2, 45, 13);
        pixman_image_unref(from);
        pixman_image_unref(to);
        if (mask != nullptr) pixman_image_unref(mask);
        pixman_region32_fini(&clip);

        PlatHrgn region = plat_create_rect_rgn(0, 0, kWide, 5);
        for (const pixman_box32_t& b : {boxes[1], boxes[2]}) {
            PlatHrgn more = plat_create_rect_rgn(b.x1, b.y1, b.x2, b.y2);
            plat_combine_rgn(region, region, more, PLAT_RGN_OR);
            plat_delete_object(more);
        }
        plat_select_clip_rgn(dst.dc(), region);
        plat_set_window_org_ex(dst.dc(), -5, 4, nullptr);
        const PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, k.alpha, k.format};
        ASSERT_TRUE(plat_alpha_blend(dst.dc(), -4, 6, 45, 13, src.dc(), 0, 1, 45, 13, blend)) << i << wide;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kWide; ++x)
                ASSERT_EQ(dst.at(x, y), want[size_t(y * kWide + x)]) << i << wide << " at " << x << "," << y;
        plat_delete_object(region);
    }
    plat_gdi_allow_wide_lanes(true);
}

TEST(PlatGdiBlits, FillPixelsWritesEachRectangleAndNothingAround)
{
    // Every width from 1 to 70 (each leftover of four and eight pixels,
    // below, at and past one, two and four registers) at each start within
    // 32 bytes, one to three rows, rows running down and up, whether the
    // fill may take wide vector registers or not: exactly the rectangle's
    // pixels change, to the value.
    constexpr int32_t kWide = 96;
    constexpr int32_t kTall = 6;
    constexpr uint32_t kValue = 0xFF3366CCu;
    std::vector<uint32_t> pixels(kWide * kTall);
    for (const bool wide : {true, false}) {
        plat_gdi_allow_wide_lanes(wide);
        for (const bool up : {false, true}) {
            // Rows down: row 0 first; up: the last row first, stride negative.
            uint8_t* bits = reinterpret_cast<uint8_t*>(pixels.data()) + (up ? (kTall - 1) * kWide * 4 : 0);
            const ptrdiff_t stride = up ? -kWide * 4 : kWide * 4;
            for (int32_t width = 1; width <= 70; ++width)
                for (int32_t left = 0; left < 8; ++left)
                    for (int32_t height = 1; height <= 3; ++height) {
                        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x9E3779B9u * uint32_t(i + 1);
                        const std::vector<uint32_t> before = pixels;
                        const PlatRect area{left + 9, 1, left + 9 + width, 1 + height};
                        plat_gdi_fill_pixels(bits, stride, PlatGdiRects(&area, 1), kValue);
                        for (int32_t y = 0; y < kTall; ++y)
                            for (int32_t x = 0; x < kWide; ++x) {
                                const size_t at = size_t((up ? kTall - 1 - y : y) * kWide + x);
                                const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                                ASSERT_EQ(pixels[at], inside ? kValue : before[at])
                                    << "wide " << wide << " up " << up << " width " << width << " left " << left
                                    << " height " << height << " at " << x << "," << y;
                            }
                    }
        }
        // A list: empty rectangles (no width, no height, turned around) are
        // skipped, the others written whatever their order.
        std::fill(pixels.begin(), pixels.end(), 0u);
        const PlatRect list[] = {{3, 0, 3, 4}, {70, 4, 5, 5}, {2, 3, 40, 3}, {50, 2, 53, 4}, {0, 0, 96, 1}, {10, 5, 11, 6}};
        plat_gdi_fill_pixels(reinterpret_cast<uint8_t*>(pixels.data()), kWide * 4,
                             PlatGdiRects(list, int32_t(std::size(list))), kValue);
        for (int32_t y = 0; y < kTall; ++y)
            for (int32_t x = 0; x < kWide; ++x) {
                const bool inside = y == 0 || (x >= 50 && x < 53 && y >= 2 && y < 4) || (x == 10 && y == 5);
                ASSERT_EQ(pixels[size_t(y * kWide + x)], inside ? kValue : 0u) << wide << " at " << x << "," << y;
            }
    }
    plat_gdi_allow_wide_lanes(true);
}

TEST(PlatGdiBlits, GradientFillInterpolatesSixteenBitChannels)
{
    Canvas c(256, 2);
    PlatTriVertex v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {256, 2, 0, 0, 0xFF00, 0}};
    PlatGradientRect r{0, 1};
    ASSERT_TRUE(plat_gradient_fill(c.dc(), v, 2, &r, 1, PLAT_GRADIENT_FILL_RECT_H));
    struct Case {
        int x;
        uint32_t want;
    };
    // Pixel i: t = i * 65535 / 255; channel = (c1 (65535 - t) + c2 t) / 65535 >> 8.
    const Case cases[] = {{0, 0x00FF0000}, {1, 0x00FE0001}, {128, 0x007F0080}, {254, 0x000100FE}, {255, 0x000000FF}};
    for (const Case& k : cases) {
        EXPECT_EQ(c.at(k.x, 0), k.want) << k.x;
        EXPECT_EQ(c.at(k.x, 1), k.want) << k.x;
    }
    EXPECT_FALSE(plat_gradient_fill(c.dc(), v, 2, &r, 1, PLAT_GRADIENT_FILL_TRIANGLE));
    PlatGradientRect bad{0, 2};
    EXPECT_FALSE(plat_gradient_fill(c.dc(), v, 2, &bad, 1, PLAT_GRADIENT_FILL_RECT_V));
}

TEST(PlatGdiRegions, CombineGivesBandedRectangles)
{
    PlatHrgn a = plat_create_rect_rgn(0, 0, 10, 10);
    PlatHrgn b = plat_create_rect_rgn(5, 5, 15, 15);
    PlatHrgn out = plat_create_rect_rgn(0, 0, 0, 0);
    struct Case {
        int32_t mode;
        int32_t kind;
        PlatRect box;
        std::vector<PlatRect> rects;
    };
    const Case cases[] = {
        {PLAT_RGN_AND, PLAT_SIMPLEREGION, {5, 5, 10, 10}, {{5, 5, 10, 10}}},
        {PLAT_RGN_OR, PLAT_COMPLEXREGION, {0, 0, 15, 15}, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {PLAT_RGN_XOR,
         PLAT_COMPLEXREGION,
         {0, 0, 15, 15},
         {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
        {PLAT_RGN_DIFF, PLAT_COMPLEXREGION, {0, 0, 10, 10}, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(plat_combine_rgn(out, a, b, k.mode), k.kind) << k.mode;
        PlatRect box{};
        plat_get_rgn_box(out, &box);
        EXPECT_EQ(std::memcmp(&box, &k.box, sizeof box), 0) << k.mode;
        uint32_t size = plat_get_region_data(out, 0, nullptr);
        ASSERT_EQ(size, sizeof(PlatRgnDataHeader) + k.rects.size() * sizeof(PlatRect));
        std::vector<uint8_t> data(size);
        auto* rd = reinterpret_cast<PlatRgnData*>(data.data());
        ASSERT_EQ(plat_get_region_data(out, size, rd), size);
        ASSERT_EQ(rd->rdh.nCount, k.rects.size());
        EXPECT_EQ(rd->rdh.iType, PLAT_RDH_RECTANGLES);
        for (size_t i = 0; i < k.rects.size(); ++i)
            EXPECT_EQ(std::memcmp(&rd->Buffer[i], &k.rects[i], sizeof(PlatRect)), 0) << k.mode << " rect " << i;
        // The data makes the same region again.
        PlatHrgn again = plat_ext_create_region(nullptr, size, rd);
        EXPECT_TRUE(plat_equal_rgn(again, out));
        plat_delete_object(again);
    }
    // Too small a buffer is refused.
    PlatRgnData small{};
    EXPECT_EQ(plat_get_region_data(out, sizeof small - 1, &small), 0u);
    EXPECT_EQ(plat_combine_rgn(out, a, nullptr, PLAT_RGN_AND), PLAT_RGN_ERROR);
    plat_delete_object(a);
    plat_delete_object(b);
    plat_delete_object(out);
}

namespace {

// The rectangles of a region in the order the region data gives them.
std::vector<PlatRect> rects_of(PlatHrgn region) {
    const uint32_t size = plat_get_region_data(region, 0, nullptr);
    std::vector<uint8_t> data(size);
    auto* rd = reinterpret_cast<PlatRgnData*>(data.data());
    if (size == 0 || plat_get_region_data(region, size, rd) != size) return {};
    return {rd->Buffer, rd->Buffer + rd->rdh.nCount};
}

// The rectangles the drawing layer lists where it keeps them.
std::vector<PlatRect> listed(const PlatGdiRects& rects) {
    std::vector<PlatRect> out;
    for (const PlatRect& r : rects) out.push_back(r);
    return out;
}

bool same_rects(const std::vector<PlatRect>& a, const std::vector<PlatRect>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(PlatRect)) == 0);
}

// Overlapping rectangles in no order, scattered by a fixed seed.
std::vector<PlatRect> scattered_rects(uint32_t seed, int count, int32_t extent) {
    std::vector<PlatRect> out;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t((seed >> 8) % uint32_t(extent)), w = 1 + int32_t((seed >> 20) % 12);
        seed = seed * 1103515245u + 12345u;
        const int32_t y = int32_t((seed >> 8) % uint32_t(extent)), h = 1 + int32_t((seed >> 20) % 12);
        out.push_back({x, y, x + w, y + h});
    }
    return out;
}

// A region made by adding the rectangles one by one.
PlatHrgn union_one_by_one(const std::vector<PlatRect>& rects) {
    PlatHrgn out = plat_create_rect_rgn(0, 0, 0, 0);
    for (const PlatRect& r : rects) {
        PlatHrgn one = plat_create_rect_rgn_indirect(&r);
        plat_combine_rgn(out, out, one, PLAT_RGN_OR);
        plat_delete_object(one);
    }
    return out;
}

}  // namespace

TEST(PlatGdiRegions, CombiningIntoASourceGivesWhatAFreshDestinationGets) {
    // Each mode with the destination a fresh region, the first source, the
    // second, or both: the same kind, rectangles, order and box.
    for (uint32_t seed : {1u, 7u, 42u}) {
        PlatHrgn first = union_one_by_one(scattered_rects(seed, 12, 40));
        PlatHrgn second = union_one_by_one(scattered_rects(seed + 100, 12, 40));
        for (int32_t mode : {PLAT_RGN_AND, PLAT_RGN_OR, PLAT_RGN_XOR, PLAT_RGN_DIFF, PLAT_RGN_COPY}) {
            PlatHrgn fresh = plat_create_rect_rgn(0, 0, 0, 0);
            const int32_t kind = plat_combine_rgn(fresh, first, second, mode);
            ASSERT_NE(kind, PLAT_RGN_ERROR);
            const std::vector<PlatRect> want = rects_of(fresh);
            PlatRect want_box{};
            plat_get_rgn_box(fresh, &want_box);
            for (int into = 0; into < 3; ++into) {
                PlatHrgn a = plat_create_rect_rgn(0, 0, 0, 0), b = plat_create_rect_rgn(0, 0, 0, 0);
                plat_combine_rgn(a, first, nullptr, PLAT_RGN_COPY);
                plat_combine_rgn(b, second, nullptr, PLAT_RGN_COPY);
                PlatHrgn out = into == 1 ? b : a;
                // into 2: both sources are the destination itself.
                const int32_t got = into == 2 ? plat_combine_rgn(a, a, a, mode) : plat_combine_rgn(out, a, b, mode);
                if (into == 2) {
                    PlatHrgn self = plat_create_rect_rgn(0, 0, 0, 0);
                    plat_combine_rgn(self, first, first, mode);
                    EXPECT_TRUE(same_rects(rects_of(a), rects_of(self))) << seed << " mode " << mode;
                    plat_delete_object(self);
                } else {
                    EXPECT_EQ(got, kind) << seed << " mode " << mode << " into " << into;
                    EXPECT_TRUE(same_rects(rects_of(out), want)) << seed << " mode " << mode << " into " << into;
                    PlatRect box{};
                    plat_get_rgn_box(out, &box);
                    EXPECT_EQ(std::memcmp(&box, &want_box, sizeof box), 0) << seed << " mode " << mode;
                }
                plat_delete_object(a);
                plat_delete_object(b);
            }
            plat_delete_object(fresh);
        }
        plat_delete_object(first);
        plat_delete_object(second);
    }
}

// A region made of the rectangles as region data.
PlatHrgn region_of_data(const std::vector<PlatRect>& rects) {
    std::vector<uint8_t> data(sizeof(PlatRgnDataHeader) + rects.size() * sizeof(PlatRect));
    auto* rd = reinterpret_cast<PlatRgnData*>(data.data());
    rd->rdh = PlatRgnDataHeader{sizeof(PlatRgnDataHeader), PLAT_RDH_RECTANGLES, uint32_t(rects.size()),
                                uint32_t(rects.size() * sizeof(PlatRect)), {0, 0, 0, 0}};
    std::memcpy(rd->Buffer, rects.data(), rects.size() * sizeof(PlatRect));
    return plat_ext_create_region(nullptr, uint32_t(data.size()), rd);
}

TEST(PlatGdiRegions, ManyRectanglesInAnyOrderMakeTheRegionOfTheirUnion) {
    for (int count : {1, 2, 9, 300}) {
        const std::vector<PlatRect> rects = scattered_rects(uint32_t(count) * 31u, count, 60);
        PlatHrgn made = region_of_data(rects);
        ASSERT_NE(made, nullptr);
        PlatHrgn added = union_one_by_one(rects);
        EXPECT_TRUE(same_rects(rects_of(made), rects_of(added))) << count;
        for (int32_t y = -1; y <= 72; ++y)
            for (int32_t x = -1; x <= 72; ++x) {
                bool inside = false;
                for (const PlatRect& r : rects)
                    inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                ASSERT_EQ(plat_pt_in_region(made, x, y) != 0, inside) << count << " at " << x << "," << y;
            }
        plat_delete_object(made);
        plat_delete_object(added);
    }
}

TEST(PlatGdiRegions, RectanglesAlreadyInBandsOrNearlySoMakeTheRegionOfTheirUnion) {
    // The rectangles a region lists are taken as they are; those that only
    // look banded (touching in a band, bands to be joined, a band of mixed
    // heights, overlapping or unordered bands) are merged as any others;
    // empty rectangles among banded ones are left out.
    PlatHrgn listed = union_one_by_one(scattered_rects(77u, 200, 60));
    const std::vector<std::vector<PlatRect>> cases = {
        rects_of(listed),
        {{0, 0, 4, 2}, {5, 5, 5, 9}, {6, 0, 8, 2}, {2, 3, 6, 3}, {0, 4, 8, 6}},
        {{0, 0, 2, 2}, {2, 0, 4, 2}},
        {{0, 0, 4, 2}, {0, 2, 4, 4}},
        {{0, 0, 4, 2}, {6, 0, 8, 2}, {0, 2, 4, 4}, {6, 2, 8, 4}},
        {{0, 0, 4, 2}, {0, 2, 3, 4}},
        {{0, 0, 2, 2}, {3, 0, 5, 3}},
        {{0, 0, 4, 3}, {0, 2, 4, 5}},
        {{0, 4, 4, 6}, {0, 0, 4, 2}},
        {{3, 0, 5, 2}, {0, 0, 2, 2}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<PlatRect>& rects = cases[c];
        PlatHrgn made = region_of_data(rects);
        ASSERT_NE(made, nullptr) << c;
        PlatHrgn added = union_one_by_one(rects);
        EXPECT_TRUE(same_rects(rects_of(made), rects_of(added))) << c;
        PlatRect got_box{}, want_box{};
        EXPECT_EQ(plat_get_rgn_box(made, &got_box), plat_get_rgn_box(added, &want_box)) << c;
        EXPECT_EQ(std::memcmp(&got_box, &want_box, sizeof got_box), 0) << c;
        // The region serves the operations as one made any other way.
        EXPECT_EQ(plat_equal_rgn(made, added), 1) << c;
        plat_offset_rgn(made, 3, -2);
        plat_offset_rgn(made, -3, 2);
        EXPECT_EQ(plat_combine_rgn(made, made, added, PLAT_RGN_XOR), PLAT_NULLREGION) << c;
        plat_delete_object(made);
        plat_delete_object(added);
    }
    plat_delete_object(listed);
}

TEST(PlatGdiRegions, TheClipsKindAndBoxAreThoseOfTheClipWithinTheSurface) {
    // Clips inside the surface, reaching out of it, wholly outside and
    // empty, under a moved origin: the kind and box each selection and
    // the clip box report are those of the part the surface holds, as
    // the clip's rectangles draw it.
    struct Case {
        std::vector<PlatRect> rects;
        int32_t kind;
        PlatRect box; // logical, with the origin at (2, 3)
    };
    const Case cases[] = {
        {{{4, 4, 10, 10}}, PLAT_SIMPLEREGION, {6, 7, 12, 13}},
        {{{1, 1, 3, 3}, {5, 1, 8, 2}}, PLAT_COMPLEXREGION, {3, 4, 10, 6}},
        {{{-4, 2, 6, 6}}, PLAT_SIMPLEREGION, {2, 5, 8, 9}},
        {{{0, 0, 4, 4}, {kSize - 2, 8, kSize + 6, 12}}, PLAT_COMPLEXREGION, {2, 3, kSize + 2, 15}},
        {{{kSize + 1, 0, kSize + 9, 4}}, PLAT_NULLREGION, {2, 3, 2, 3}},
        {{}, PLAT_NULLREGION, {2, 3, 2, 3}},
    };
    Canvas c;
    plat_set_window_org_ex(c.dc(), 2, 3, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        PlatHrgn clip = k.rects.empty() ? plat_create_rect_rgn(0, 0, 0, 0) : union_one_by_one(k.rects);
        EXPECT_EQ(plat_select_clip_rgn(c.dc(), clip), k.kind) << i;
        PlatRect box{};
        EXPECT_EQ(plat_get_clip_box(c.dc(), &box), k.kind) << i;
        if (k.kind == PLAT_NULLREGION) box = PlatRect{2, 3, 2, 3};
        EXPECT_EQ(std::memcmp(&box, &k.box, sizeof box), 0)
            << i << ": " << box.left << "," << box.top << "," << box.right << "," << box.bottom;
        // Drawing through the clip afterwards meets the same rectangles.
        EXPECT_EQ(plat_ext_select_clip_rgn(c.dc(), clip, PLAT_RGN_AND), k.kind) << i;
        plat_delete_object(clip);
    }
}

TEST(PlatGdiRegions, TheClipsRectanglesAreReadWhereTheContextKeepsThemWhenItIsTheRegionAsked) {
    // A clip (device pixels) asked for by the same region in logical
    // coordinates, by the region itself under the moved origin, by another
    // region, and by none: the rectangles the clip draws within the surface
    // or -1.
    struct Case {
        std::vector<PlatRect> clip;   // none when empty
        std::vector<PlatRect> asked;  // logical; null region when empty
        int32_t count;
        std::vector<PlatRect> drawn;  // device
    };
    const Case cases[] = {
        {{{4, 4, 10, 10}, {12, 4, 14, 6}}, {{6, 7, 12, 13}, {14, 7, 16, 9}}, 3,
         {{4, 4, 10, 6}, {12, 4, 14, 6}, {4, 6, 10, 10}}},
        {{{4, 4, 10, 10}, {12, 4, 14, 6}}, {{4, 4, 10, 10}, {12, 4, 14, 6}}, -1, {}},
        {{{4, 4, 10, 10}, {12, 4, 14, 6}}, {{6, 7, 12, 13}}, -1, {}},
        {{{0, 0, 4, 4}, {kSize - 2, 8, kSize + 6, 12}}, {}, 2, {{0, 0, 4, 4}, {kSize - 2, 8, kSize, 12}}},
        {{{0, 0, 4, 4}, {kSize - 2, 8, kSize + 6, 12}}, {{2, 3, 6, 7}, {kSize, 11, kSize + 8, 15}}, 2,
         {{0, 0, 4, 4}, {kSize - 2, 8, kSize, 12}}},
        {{{kSize + 1, 0, kSize + 9, 4}}, {{kSize + 3, 3, kSize + 11, 7}}, 0, {}},
        {{}, {}, -1, {}},
        {{}, {{6, 7, 12, 13}}, -1, {}},
    };
    Canvas c;
    plat_set_window_org_ex(c.dc(), 2, 3, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        PlatHrgn clip = k.clip.empty() ? nullptr : union_one_by_one(k.clip);
        plat_select_clip_rgn(c.dc(), clip);
        PlatHrgn asked = k.asked.empty() ? nullptr : union_one_by_one(k.asked);
        PlatGdiRects rects;
        const int32_t count = plat_gdi_clip_rects_of(c.dc(), asked, &rects);
        EXPECT_EQ(count, k.count) << i;
        if (count > 0 && count == k.count) {
            EXPECT_TRUE(same_rects(listed(rects), k.drawn)) << i;
        }
        if (clip != nullptr) plat_delete_object(clip);
        if (asked != nullptr) plat_delete_object(asked);
    }
    // A context or region that is not one fails.
    PlatGdiRects rects;
    EXPECT_EQ(plat_gdi_clip_rects_of(nullptr, nullptr, &rects), -1);
    PlatHbrush brush = plat_create_solid_brush(0);
    EXPECT_EQ(plat_gdi_clip_rects_of(c.dc(), brush, &rects), -1);
    plat_delete_object(brush);
}

TEST(PlatGdiRegions, TheDrawStateIsWhatTheCallsOneByOneRead) {
    // Under a moved origin, another raster operation and text colour, with
    // no clip and with clips of one rectangle, several, one reaching out of
    // the surface and one wholly outside: the state read at once is what
    // the calls one at a time give.
    const std::vector<std::vector<PlatRect>> clips = {
        {}, {{4, 4, 10, 10}}, {{1, 1, 3, 3}, {5, 1, 8, 2}}, {{-4, 2, 6, 6}}, {{kSize + 1, 0, kSize + 9, 4}}};
    Canvas c(kSize, kSize + 4);
    plat_set_window_org_ex(c.dc(), 2, -3, nullptr);
    plat_set_rop2(c.dc(), PLAT_R2_XORPEN);
    plat_set_text_color(c.dc(), plat_rgb(10, 20, 30));
    for (size_t i = 0; i < clips.size(); ++i) {
        PlatHrgn clip = clips[i].empty() ? nullptr : union_one_by_one(clips[i]);
        plat_select_clip_rgn(c.dc(), clip);
        PlatGdiDrawState state{};
        ASSERT_EQ(plat_gdi_get_draw_state(c.dc(), &state), 1) << i;
        EXPECT_EQ(state.bitmap, plat_get_current_object(c.dc(), PLAT_OBJ_BITMAP)) << i;
        EXPECT_EQ(state.width, kSize);
        EXPECT_EQ(state.height, kSize + 4);
        PlatPoint origin{};
        plat_get_window_org_ex(c.dc(), &origin);
        EXPECT_EQ(state.origin.x, origin.x);
        EXPECT_EQ(state.origin.y, origin.y);
        EXPECT_EQ(state.rop2, plat_get_rop2(c.dc()));
        EXPECT_EQ(state.text_color, plat_get_text_color(c.dc()));
        PlatRect box{};
        EXPECT_EQ(state.clip_kind, plat_get_clip_box(c.dc(), &box)) << i;
        EXPECT_EQ(std::memcmp(&state.clip_box, &box, sizeof box), 0) << i;
        if (clip != nullptr) plat_delete_object(clip);
    }
    // A context that is none or deleted gives nothing and leaves the
    // state as it was.
    PlatHdc gone = plat_create_compatible_dc(nullptr);
    plat_delete_dc(gone);
    for (PlatHdc bad : {PlatHdc(nullptr), gone}) {
        PlatGdiDrawState untouched{};
        untouched.rop2 = 77;
        plat_set_last_error(0);
        EXPECT_EQ(plat_gdi_get_draw_state(bad, &untouched), 0);
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
        EXPECT_EQ(untouched.rop2, 77);
    }
}

TEST(PlatGdiRegions, ARegionOfSizedRectanglesIsWhatTheSameEdgesMake) {
    // Rectangles as x, y, width and height: none, one, one without area,
    // several in bands already, overlapping in no order, some of negative
    // size, and some far out of any surface. Made afresh, and set into a
    // region that held another shape, they give the region the edges give.
    struct Sized {
        int32_t x, y, width, height;
    };
    const std::vector<std::vector<Sized>> cases = {
        {},
        {{2, 3, 4, 5}},
        {{2, 3, 0, 5}},
        {{0, 0, 4, 2}, {6, 0, 2, 2}, {0, 2, 8, 3}, {1, 9, 2, 1}},
        {{10, 10, 2, 2}, {0, 0, 4, 4}, {1, 1, 6, 6}, {4, 0, 4, 4}},
        {{0, 0, 0, 4}, {3, 3, -2, 2}, {5, 5, 1, 1}, {6, 5, 2, -1}},
        {{-100000, -5, 100004, 9}, {1 << 29, 1 << 29, 7, 3}, {-3, 1 << 28, 2, 2}},
    };
    PlatHrgn kept = union_one_by_one({{1, 1, 30, 3}, {4, 8, 9, 20}});
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<Sized>& sized = cases[i];
        std::vector<uint8_t> data(sizeof(PlatRgnDataHeader) + sized.size() * sizeof(PlatRect));
        auto* rd = reinterpret_cast<PlatRgnData*>(data.data());
        rd->rdh = PlatRgnDataHeader{sizeof(PlatRgnDataHeader), PLAT_RDH_RECTANGLES, uint32_t(sized.size()),
                                    uint32_t(sized.size() * sizeof(PlatRect)), PlatRect{0, 0, 0, 0}};
        for (size_t k = 0; k < sized.size(); ++k) {
            const Sized& s = sized[k];
            const PlatRect edges{s.x, s.y, s.x + s.width, s.y + s.height};
            std::memcpy(data.data() + sizeof(PlatRgnDataHeader) + k * sizeof(PlatRect), &edges, sizeof edges);
        }
        PlatHrgn want = plat_ext_create_region(nullptr, uint32_t(data.size()), rd);
        ASSERT_NE(want, nullptr) << i;
        const int32_t count = int32_t(sized.size());
        PlatHrgn made = plat_gdi_create_sized_rect_rgn(sized.data(), count);
        ASSERT_NE(made, nullptr) << i;
        EXPECT_TRUE(same_rects(rects_of(made), rects_of(want))) << i;
        PlatRect box{}, want_box{};
        EXPECT_EQ(plat_gdi_set_sized_rect_rgn(kept, sized.data(), count), plat_get_rgn_box(want, &want_box)) << i;
        EXPECT_TRUE(same_rects(rects_of(kept), rects_of(want))) << i;
        EXPECT_EQ(plat_get_rgn_box(kept, &box), plat_get_rgn_box(want, &want_box)) << i;
        EXPECT_EQ(std::memcmp(&box, &want_box, sizeof box), 0) << i;
        plat_delete_object(made);
        plat_delete_object(want);
    }
    // No region, a deleted one or another object refuses as every region
    // call does; a count below zero or rectangles missing are refused.
    const Sized one{1, 1, 2, 2};
    PlatHrgn gone = plat_create_rect_rgn(0, 0, 1, 1);
    plat_delete_object(gone);
    PlatHbrush brush = plat_create_solid_brush(0);
    for (PlatHgdiobj bad : {PlatHgdiobj(nullptr), gone, brush}) {
        plat_set_last_error(0);
        EXPECT_EQ(plat_gdi_set_sized_rect_rgn(bad, &one, 1), PLAT_RGN_ERROR);
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    }
    plat_delete_object(brush);
    for (int32_t count : {-1, 2}) {
        plat_set_last_error(0);
        EXPECT_EQ(plat_gdi_set_sized_rect_rgn(kept, count < 0 ? &one : nullptr, count), PLAT_RGN_ERROR) << count;
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER) << count;
        plat_set_last_error(0);
        EXPECT_EQ(plat_gdi_create_sized_rect_rgn(count < 0 ? &one : nullptr, count), nullptr) << count;
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER) << count;
    }
    EXPECT_EQ(plat_gdi_set_sized_rect_rgn(kept, nullptr, 0), PLAT_NULLREGION);
    plat_delete_object(kept);
}

TEST(PlatGdiRegions, TheFillStateIsWhatTheCallsOneByOneRead) {
    // Clips of every shape (none, empty, one rectangle, many bands, one
    // reaching out of the surface, one wholly outside), selected from a
    // logical region with and without a moved origin, asked with no region,
    // with that region, with another and with an empty one: the state read
    // at once is what plat_gdi_get_draw_state, plat_get_rgn_box and
    // plat_gdi_clip_rects_of read one at a time.
    const std::vector<std::vector<PlatRect>> clips = {
        {},
        {{3, 3, 3, 9}},
        {{4, 4, 10, 10}},
        {{1, 1, 3, 3}, {5, 1, 8, 2}, {2, 5, 12, 7}, {0, 9, 4, 14}, {6, 9, 9, 14}},
        {{-4, 2, 6, 6}, {kSize - 2, 8, kSize + 6, 12}},
        {{kSize + 1, 0, kSize + 9, 4}},
    };
    const PlatPoint origins[] = {{0, 0}, {2, -3}};
    enum Asked { none, same, other, empty };
    for (const PlatPoint& origin : origins) {
        Canvas c;
        plat_set_window_org_ex(c.dc(), origin.x, origin.y, nullptr);
        for (size_t i = 0; i < clips.size(); ++i) {
            PlatHrgn logical = union_one_by_one(clips[i]);
            plat_gdi_select_logical_clip_rgn(c.dc(), i == 0 ? nullptr : logical, PLAT_RGN_COPY);
            for (Asked asked : {none, same, other, empty}) {
                const std::string where = std::to_string(origin.x) + " clip " + std::to_string(i) + " asked " +
                                          std::to_string(int(asked));
                PlatHrgn region = asked == same    ? logical
                                  : asked == other ? union_one_by_one({{1, 1, 5, 5}, {7, 2, 9, 12}})
                                  : asked == empty ? plat_create_rect_rgn(0, 0, 0, 0)
                                                   : nullptr;
                PlatGdiFillState state{};
                ASSERT_EQ(plat_gdi_get_fill_state(c.dc(), region, &state), 1) << where;
                PlatGdiDrawState draw{};
                ASSERT_EQ(plat_gdi_get_draw_state(c.dc(), &draw), 1) << where;
                EXPECT_EQ(std::memcmp(&state.draw, &draw, sizeof draw), 0) << where;
                PlatRect box{};
                const int32_t kind = region ? plat_get_rgn_box(region, &box) : PLAT_RGN_ERROR;
                EXPECT_EQ(state.region_kind, kind) << where;
                EXPECT_EQ(std::memcmp(&state.region_box, &box, sizeof box), 0) << where;
                if (draw.clip_kind == PLAT_COMPLEXREGION || kind == PLAT_COMPLEXREGION) {
                    PlatGdiRects rects;
                    EXPECT_EQ(state.clip_count, plat_gdi_clip_rects_of(c.dc(), region, &rects)) << where;
                    if (state.clip_count >= 0) {
                        EXPECT_TRUE(same_rects(listed(state.clip_rects), listed(rects))) << where;
                    }
                } else {
                    EXPECT_EQ(state.clip_count, -1) << where;
                }
                if (region != nullptr && region != logical) plat_delete_object(region);
            }
            plat_delete_object(logical);
        }
    }
    // A context or region that is none, deleted or of another kind gives
    // nothing, sets no error and leaves the state as it was.
    Canvas c;
    PlatHdc gone_dc = plat_create_compatible_dc(nullptr);
    plat_delete_dc(gone_dc);
    // The records of deleted regions serve the next ones: the live region
    // is made first so that it cannot take the deleted one's.
    PlatHrgn region = plat_create_rect_rgn(0, 0, 4, 4);
    PlatHbrush brush = plat_create_solid_brush(0);
    PlatHrgn gone_region = plat_create_rect_rgn(0, 0, 4, 4);
    plat_delete_object(gone_region);
    const struct {
        PlatHdc dc;
        PlatHgdiobj region;
    } bad[] = {{nullptr, nullptr}, {nullptr, region}, {gone_dc, nullptr}, {gone_dc, region},
               {c.dc(), gone_region}, {c.dc(), brush}};
    for (size_t i = 0; i < std::size(bad); ++i) {
        PlatGdiFillState untouched{};
        untouched.region_kind = 77;
        plat_set_last_error(12345);
        EXPECT_EQ(plat_gdi_get_fill_state(bad[i].dc, bad[i].region, &untouched), 0) << i;
        EXPECT_EQ(plat_get_last_error(), 12345u) << i;
        EXPECT_EQ(untouched.region_kind, 77) << i;
    }
    plat_delete_object(brush);
    plat_delete_object(region);
}

TEST(PlatGdiRegions, ALogicalClipRegionIsTakenAsTheSameRegionMovedToDevicePixels) {
    // Each mode, over a clip and over none, under a moved origin: the clip
    // is the one the region moved by hand selects, and the region given
    // stays where it was.
    const std::vector<PlatRect> logical = {{3, 4, 9, 8}, {12, 6, 15, 11}};
    const int32_t modes[] = {PLAT_RGN_COPY, PLAT_RGN_AND, PLAT_RGN_OR, PLAT_RGN_DIFF, PLAT_RGN_XOR};
    for (int32_t mode : modes) {
        for (bool earlier : {false, true}) {
            Canvas by_hand, given;
            PlatHrgn before = plat_create_rect_rgn(0, 0, 10, 10);
            for (const Canvas* c : {&by_hand, &given}) {
                plat_set_window_org_ex(c->dc(), 2, -3, nullptr);
                if (earlier) plat_select_clip_rgn(c->dc(), before);
            }
            PlatHrgn region = union_one_by_one(logical);
            PlatHrgn moved = union_one_by_one(logical);
            plat_offset_rgn(moved, -2, 3);
            const int32_t want = plat_ext_select_clip_rgn(by_hand.dc(), moved, mode);
            EXPECT_EQ(plat_gdi_select_logical_clip_rgn(given.dc(), region, mode), want) << mode << earlier;
            PlatHrgn got_clip = plat_create_rect_rgn(0, 0, 0, 0);
            PlatHrgn want_clip = plat_create_rect_rgn(0, 0, 0, 0);
            EXPECT_EQ(plat_get_clip_rgn(given.dc(), got_clip), plat_get_clip_rgn(by_hand.dc(), want_clip));
            EXPECT_EQ(plat_equal_rgn(got_clip, want_clip), 1) << mode << earlier;
            PlatHrgn unmoved = union_one_by_one(logical);
            EXPECT_EQ(plat_equal_rgn(region, unmoved), 1) << mode << earlier;
            for (PlatHrgn r : {before, region, moved, got_clip, want_clip, unmoved}) plat_delete_object(r);
        }
    }
    // A null region removes the clip; a handle that is no region fails.
    Canvas c;
    PlatHrgn clip = plat_create_rect_rgn(1, 1, 4, 4);
    plat_select_clip_rgn(c.dc(), clip);
    EXPECT_EQ(plat_gdi_select_logical_clip_rgn(c.dc(), nullptr, PLAT_RGN_COPY), PLAT_SIMPLEREGION);
    EXPECT_EQ(plat_get_clip_rgn(c.dc(), clip), 0);
    PlatHbrush brush = plat_create_solid_brush(0);
    EXPECT_EQ(plat_gdi_select_logical_clip_rgn(c.dc(), brush, PLAT_RGN_COPY), PLAT_RGN_ERROR);
    EXPECT_EQ(plat_gdi_select_logical_clip_rgn(nullptr, clip, PLAT_RGN_COPY), PLAT_RGN_ERROR);
    plat_delete_object(brush);
    plat_delete_object(clip);
}

TEST(PlatGdiRegions, ASelectedClipIsTheContextsOwnCopyAndSavedStatesKeepTheirs) {
    Canvas c;
    PlatHrgn first = plat_create_rect_rgn(0, 0, 4, 4);
    PlatHrgn second = plat_create_rect_rgn(8, 8, 12, 12);
    PlatHrgn read = plat_create_rect_rgn(0, 0, 0, 0);
    auto clip_is = [&](PlatHrgn want) {
        return plat_get_clip_rgn(c.dc(), read) == 1 && plat_equal_rgn(read, want) != 0;
    };
    ASSERT_EQ(plat_select_clip_rgn(c.dc(), first), PLAT_SIMPLEREGION);
    const int32_t level = plat_save_dc(c.dc());
    // Selected over a clip no saved state holds, and over one a saved
    // state holds: either way the saved state keeps the first.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(plat_select_clip_rgn(c.dc(), second), PLAT_SIMPLEREGION);
        EXPECT_TRUE(clip_is(second)) << round;
        ASSERT_EQ(plat_select_clip_rgn(c.dc(), second), PLAT_SIMPLEREGION);
        // Changing the region afterwards leaves the context's clip alone.
        plat_offset_rgn(second, 1, 1);
        plat_offset_rgn(second, -1, -1);
        PlatHrgn moved = plat_create_rect_rgn(9, 9, 13, 13);
        plat_combine_rgn(second, moved, nullptr, PLAT_RGN_COPY);
        EXPECT_FALSE(clip_is(second)) << round;
        plat_set_rect_rgn(second, 8, 8, 12, 12);
        plat_delete_object(moved);
    }
    ASSERT_TRUE(plat_restore_dc(c.dc(), level));
    EXPECT_TRUE(clip_is(first));
    // Only the clip's pixels take a fill.
    c.fill(0);
    PlatHbrush brush = plat_create_solid_brush(plat_rgb(255, 0, 0));
    const PlatRect all{0, 0, kSize, kSize};
    plat_fill_rect(c.dc(), &all, brush);
    EXPECT_NE(c.at(3, 3), 0u);
    EXPECT_EQ(c.at(4, 4), 0u);
    plat_delete_object(brush);
    plat_delete_object(first);
    plat_delete_object(second);
    plat_delete_object(read);
}

TEST(PlatGdiRegions, PointsEdgesOffsetAndShapes)
{
    PlatHrgn r = plat_create_rect_rgn(2, 3, 6, 8);
    // Right and bottom edges are outside.
    EXPECT_TRUE(plat_pt_in_region(r, 2, 3));
    EXPECT_TRUE(plat_pt_in_region(r, 5, 7));
    EXPECT_FALSE(plat_pt_in_region(r, 6, 7));
    EXPECT_FALSE(plat_pt_in_region(r, 5, 8));
    EXPECT_EQ(plat_offset_rgn(r, 10, -3), PLAT_SIMPLEREGION);
    PlatRect box{};
    plat_get_rgn_box(r, &box);
    EXPECT_EQ(box.left, 12);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 16);
    EXPECT_EQ(box.bottom, 5);
    PlatRect probe{15, 4, 20, 9}, away{0, 0, 12, 12};
    EXPECT_TRUE(plat_rect_in_region(r, &probe));
    EXPECT_FALSE(plat_rect_in_region(r, &away));
    plat_delete_object(r);

    PlatHrgn e = plat_create_elliptic_rgn(0, 0, 10, 10);
    plat_get_rgn_box(e, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_TRUE(plat_pt_in_region(e, 5, 5));
    EXPECT_FALSE(plat_pt_in_region(e, 0, 0));
    plat_delete_object(e);

    const PlatPoint triangle[] = {{0, 0}, {8, 0}, {0, 8}};
    PlatHrgn t = plat_create_polygon_rgn(triangle, 3, PLAT_ALTERNATE);
    EXPECT_TRUE(plat_pt_in_region(t, 1, 1));
    EXPECT_FALSE(plat_pt_in_region(t, 6, 6));
    plat_delete_object(t);
    EXPECT_EQ(plat_create_polygon_rgn(triangle, 1, PLAT_ALTERNATE), nullptr);
}

TEST(PlatGdiRegions, ClipRegionLimitsDrawingAndCanBeReadBack)
{
    Canvas c;
    c.fill(0x00FFFFFF);
    PlatHrgn clip = plat_create_rect_rgn(4, 4, 8, 8);
    EXPECT_EQ(plat_select_clip_rgn(c.dc(), clip), PLAT_SIMPLEREGION);
    plat_offset_rgn(clip, 100, 100);  // the context keeps its own copy
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_BLACK_BRUSH));
    plat_pat_blt(c.dc(), 0, 0, 16, 16, PLAT_PATCOPY);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
            ASSERT_EQ(c.at(x, y), inside ? 0u : 0x00FFFFFFu) << x << "," << y;
        }
    EXPECT_EQ(plat_get_clip_rgn(c.dc(), clip), 1);
    PlatRect box{};
    plat_get_rgn_box(clip, &box);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(plat_exclude_clip_rect(c.dc(), 4, 4, 6, 8), PLAT_SIMPLEREGION);
    c.fill(0x00FFFFFF);
    plat_pat_blt(c.dc(), 0, 0, 16, 16, PLAT_PATCOPY);
    EXPECT_EQ(c.at(5, 5), 0x00FFFFFFu);
    EXPECT_EQ(c.at(6, 5), 0u);
    // Removing the clip draws everywhere again.
    plat_select_clip_rgn(c.dc(), nullptr);
    EXPECT_EQ(plat_get_clip_rgn(c.dc(), clip), 0);
    plat_pat_blt(c.dc(), 0, 0, 16, 16, PLAT_PATCOPY);
    EXPECT_EQ(c.at(0, 0), 0u);
    plat_delete_object(clip);
}

TEST(PlatGdiRegions, FillInvertAndFrameRegion)
{
    Canvas c;
    c.fill(0);
    PlatHrgn r = plat_create_rect_rgn(2, 2, 10, 10);
    PlatHbrush red = plat_create_solid_brush(plat_rgb(255, 0, 0));
    ASSERT_TRUE(plat_frame_rgn(c.dc(), r, red, 2, 1));
    EXPECT_EQ(c.at(2, 5), 0x00FF0000u);
    EXPECT_EQ(c.at(3, 5), 0x00FF0000u);
    EXPECT_EQ(c.at(4, 5), 0u);
    EXPECT_EQ(c.at(5, 2), 0x00FF0000u);
    EXPECT_EQ(c.at(5, 3), 0u);
    ASSERT_TRUE(plat_invert_rgn(c.dc(), r));
    EXPECT_EQ(c.at(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(1, 1), 0u);
    ASSERT_TRUE(plat_fill_rgn(c.dc(), r, red));
    EXPECT_EQ(c.at(5, 5), 0x00FF0000u);
    plat_delete_object(red);
    plat_delete_object(r);
}

TEST(PlatGdiPaths, PathToRegionAndFill)
{
    Canvas c;
    ASSERT_TRUE(plat_begin_path(c.dc()));
    plat_rectangle(c.dc(), 2, 2, 6, 5);
    plat_move_to_ex(c.dc(), 8, 8, nullptr);
    plat_line_to(c.dc(), 12, 8);
    plat_line_to(c.dc(), 12, 12);
    plat_line_to(c.dc(), 8, 12);
    ASSERT_TRUE(plat_end_path(c.dc()));
    PlatHrgn r = plat_path_to_region(c.dc());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(plat_pt_in_region(r, 2, 2));
    EXPECT_TRUE(plat_pt_in_region(r, 5, 4));
    EXPECT_FALSE(plat_pt_in_region(r, 6, 4));
    EXPECT_TRUE(plat_pt_in_region(r, 11, 11));
    EXPECT_FALSE(plat_pt_in_region(r, 7, 7));
    plat_delete_object(r);
    // The path is used up; drawing while recording draws nothing.
    EXPECT_EQ(plat_path_to_region(c.dc()), nullptr);
    c.fill(0x00FFFFFF);
    auto before = c.snapshot();
    plat_begin_path(c.dc());
    plat_ellipse(c.dc(), 0, 0, 8, 8);
    EXPECT_EQ(c.snapshot(), before);
    plat_end_path(c.dc());
    plat_select_object(c.dc(), plat_get_stock_object(PLAT_BLACK_BRUSH));
    ASSERT_TRUE(plat_fill_path(c.dc()));
    EXPECT_EQ(c.at(4, 4), 0u);
    EXPECT_EQ(c.at(9, 9), 0x00FFFFFFu);
    EXPECT_TRUE(plat_abort_path(c.dc()));
}

TEST(PlatGdiObjects, HandlesSelectionAndDeletion)
{
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    PlatHbrush brush = plat_create_solid_brush(plat_rgb(1, 2, 3));
    PlatHgdiobj old = plat_select_object(dc, brush);
    EXPECT_EQ(old, plat_get_stock_object(PLAT_WHITE_BRUSH));
    // A selected object stays alive.
    EXPECT_FALSE(plat_delete_object(brush));
    plat_select_object(dc, old);
    EXPECT_TRUE(plat_delete_object(brush));
    // A deleted handle is refused, not used.
    plat_set_last_error(0);
    EXPECT_FALSE(plat_delete_object(brush));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_select_object(dc, brush), nullptr);
    EXPECT_EQ(plat_get_object_type(brush), 0u);
    // Stock objects survive deletion.
    EXPECT_TRUE(plat_delete_object(plat_get_stock_object(PLAT_BLACK_PEN)));
    EXPECT_EQ(plat_get_object_type(plat_get_stock_object(PLAT_BLACK_PEN)), PLAT_OBJ_PEN);
    EXPECT_EQ(plat_get_object_type(reinterpret_cast<PlatHgdiobj>(dc)), PLAT_OBJ_MEMDC);

    // A bitmap lives in one context at a time.
    PlatHbitmap bm = plat_create_compatible_bitmap(dc, 4, 4);
    PlatHdc other = plat_create_compatible_dc(nullptr);
    ASSERT_NE(plat_select_object(dc, bm), nullptr);
    EXPECT_EQ(plat_select_object(other, bm), nullptr);
    plat_delete_dc(dc);
    EXPECT_TRUE(plat_delete_dc(other));
    EXPECT_FALSE(plat_delete_dc(dc));
    EXPECT_TRUE(plat_delete_object(bm));

    // Saved states come back, objects and clip included.
    Canvas c;
    PlatHpen pen = plat_create_pen(PLAT_PS_SOLID, 3, plat_rgb(9, 9, 9));
    int32_t level = plat_save_dc(c.dc());
    plat_select_object(c.dc(), pen);
    plat_set_text_color(c.dc(), plat_rgb(1, 1, 1));
    ASSERT_TRUE(plat_restore_dc(c.dc(), level));
    EXPECT_EQ(plat_get_current_object(c.dc(), PLAT_OBJ_PEN), plat_get_stock_object(PLAT_BLACK_PEN));
    EXPECT_EQ(plat_get_text_color(c.dc()), 0u);
    EXPECT_FALSE(plat_restore_dc(c.dc(), level));
    EXPECT_TRUE(plat_delete_object(pen));
}

// Thousands of handles made and deleted out of order (the live sets grow
// and close the gaps deletions leave): every live one is still taken, every
// deleted one refused, and a region is never taken for a context.
TEST(PlatGdiObjects, OnlyLiveHandlesAreTakenAmongThousands)
{
    constexpr int kCount = 5000;
    std::vector<PlatHrgn> regions;
    std::vector<PlatHdc> dcs;
    for (int i = 0; i < kCount; ++i) {
        regions.push_back(plat_create_rect_rgn(i, 0, i + 1 + i % 7, 3));
        if (i % 5 == 0) dcs.push_back(plat_create_compatible_dc(nullptr));
    }
    // Every third, then every seventh of the rest, then the rest of one half.
    std::vector<bool> gone(kCount, false);
    for (int pass : {3, 7, 2})
        for (int i = 0; i < kCount; ++i)
            if (!gone[size_t(i)] && i % pass == 0 && (pass != 2 || i < kCount / 2)) {
                ASSERT_TRUE(plat_delete_object(regions[size_t(i)])) << i;
                gone[size_t(i)] = true;
            }
    std::vector<bool> dc_gone(dcs.size(), false);
    for (size_t i = 0; i < dcs.size(); i += 2) {
        ASSERT_TRUE(plat_delete_dc(dcs[i])) << i;
        dc_gone[i] = true;
    }
    for (int i = 0; i < kCount; ++i) {
        PlatRect box{};
        plat_set_last_error(0);
        if (gone[size_t(i)]) {
            ASSERT_EQ(plat_get_rgn_box(regions[size_t(i)], &box), PLAT_RGN_ERROR) << i;
            ASSERT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE) << i;
            ASSERT_EQ(plat_get_object_type(regions[size_t(i)]), 0u) << i;
        } else {
            ASSERT_EQ(plat_get_rgn_box(regions[size_t(i)], &box), PLAT_SIMPLEREGION) << i;
            ASSERT_EQ(box.left, i) << i;
            ASSERT_EQ(box.right, i + 1 + i % 7) << i;
        }
    }
    for (size_t i = 0; i < dcs.size(); ++i) {
        plat_set_last_error(0);
        ASSERT_EQ(plat_set_bk_mode(dcs[i], PLAT_TRANSPARENT) != 0, !dc_gone[i]) << i;
        if (dc_gone[i]) {
            ASSERT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE) << i;
        }
    }
    // A live region is no context, a live context no drawing object.
    const PlatHrgn kept = regions[1];
    EXPECT_EQ(plat_set_bk_mode(reinterpret_cast<PlatHdc>(kept), PLAT_TRANSPARENT), 0);
    EXPECT_EQ(plat_delete_object(reinterpret_cast<PlatHgdiobj>(dcs[1])), 0);
    EXPECT_EQ(plat_get_object_type(reinterpret_cast<PlatHgdiobj>(dcs[1])), PLAT_OBJ_MEMDC);
    for (int i = 0; i < kCount; ++i)
        if (!gone[size_t(i)]) {
            EXPECT_TRUE(plat_delete_object(regions[size_t(i)])) << i;
        }
    for (size_t i = 0; i < dcs.size(); ++i)
        if (!dc_gone[i]) {
            EXPECT_TRUE(plat_delete_dc(dcs[i])) << i;
        }
}

TEST(PlatGdiObjects, RegionsMadeOnOneThreadAndDeletedOnAnotherLeaveTheNextRegionsWhole)
{
    // A deleted region's record is kept for the next region the deleting
    // thread makes; a thread that ends frees what it kept. Regions made on
    // one thread and deleted on another, then made again on both, are each
    // the rectangle asked for; under the sanitizers nothing leaks or is
    // used after it was freed.
    constexpr int kCount = 100;
    std::vector<PlatHrgn> made(kCount);
    std::thread maker([&made] {
        for (int i = 0; i < kCount; ++i) made[size_t(i)] = plat_create_rect_rgn(i, 0, i + 2, 3);
    });
    maker.join();
    int failures = 0;
    std::thread deleter([&made, &failures] {
        for (PlatHrgn region : made) failures += plat_delete_object(region) ? 0 : 1;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kCount; ++i) {
                PlatHrgn again = plat_create_rect_rgn(0, i, 5, i + 1);
                PlatRect box{};
                failures += plat_get_rgn_box(again, &box) == PLAT_SIMPLEREGION && box.top == i && box.right == 5 ? 0 : 1;
                failures += plat_delete_object(again) ? 0 : 1;
            }
    });
    deleter.join();
    EXPECT_EQ(failures, 0);
    for (int i = 0; i < kCount; ++i) {
        PlatHrgn region = plat_create_rect_rgn(i, i, i + 1, i + 4);
        PlatRect box{};
        EXPECT_EQ(plat_get_rgn_box(region, &box), PLAT_SIMPLEREGION);
        EXPECT_EQ(box.bottom, i + 4);
        EXPECT_TRUE(plat_delete_object(region));
    }
}

TEST(PlatGdiObjects, DescriptionsAndDeviceCaps)
{
    Canvas c(5, 3, true);
    PlatBitmap bm{};
    ASSERT_EQ(plat_get_object_w(c.bitmap(), sizeof bm, &bm), int32_t(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidthBytes, 20);
    EXPECT_EQ(bm.bmBits, c.bits());
    PlatDibSection ds{};
    ASSERT_EQ(plat_get_object_w(c.bitmap(), sizeof ds, &ds), int32_t(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    // A bottom-up section keeps its last row first in memory.
    plat_set_pixel_v(c.dc(), 0, 2, plat_rgb(0, 0, 0x7F));
    EXPECT_EQ(c.bits()[0], 0x0000007Fu);

    PlatHpen pen = plat_create_pen(PLAT_PS_SOLID, 4, plat_rgb(1, 2, 3));
    PlatLogPen lp{};
    ASSERT_EQ(plat_get_object_w(pen, sizeof lp, &lp), int32_t(sizeof lp));
    EXPECT_EQ(lp.lopnWidth.x, 4);
    EXPECT_EQ(lp.lopnColor, plat_rgb(1, 2, 3));
    plat_delete_object(pen);
    EXPECT_EQ(plat_get_object_w(plat_get_stock_object(PLAT_WHITE_BRUSH), 0, nullptr), int32_t(sizeof(PlatLogBrush)));

    EXPECT_EQ(plat_get_device_caps(c.dc(), PLAT_BITSPIXEL), 32);
    EXPECT_EQ(plat_get_device_caps(c.dc(), PLAT_LOGPIXELSY), 96);
    EXPECT_FALSE(plat_get_device_caps(c.dc(), PLAT_RASTERCAPS) & PLAT_RC_PALETTE);
    // A new memory context holds a one-bit bitmap, and so do the bitmaps
    // made compatible with it; the device stays 32-bit.
    PlatHdc fresh = plat_create_compatible_dc(nullptr);
    EXPECT_EQ(plat_get_device_caps(fresh, PLAT_BITSPIXEL), 32);
    PlatHbitmap mono = plat_create_compatible_bitmap(fresh, 4, 4);
    PlatBitmap info{};
    plat_get_object_w(mono, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    plat_delete_object(mono);
    plat_delete_dc(fresh);
}

TEST(PlatGdiBitmaps, DeviceIndependentRowsBothWays)
{
    Canvas c(3, 2);
    c.fill(0);
    // A bottom-up 24-bit image: the first row in memory is the bottom row.
    PlatBitmapInfo info{};
    info.bmiHeader = {sizeof(PlatBitmapInfoHeader), 3, 2, 1, 24, PLAT_BI_RGB, 0, 0, 0, 0, 0};
    const uint8_t rows[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}};
    ASSERT_EQ(plat_set_di_bits(c.dc(), c.bitmap(), 0, 2, rows, &info, PLAT_DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.at(0, 1), 0x00030201u);
    EXPECT_EQ(c.at(2, 0), 0x00121110u);
    // Read back top-down as 32-bit rows, alpha byte included.
    c.at(1, 0) = 0x80AABBCC;
    PlatBitmapInfo out{};
    out.bmiHeader = {sizeof(PlatBitmapInfoHeader), 3, -2, 1, 32, PLAT_BI_RGB, 0, 0, 0, 0, 0};
    uint32_t pixels[6] = {};
    ASSERT_EQ(plat_get_di_bits(c.dc(), c.bitmap(), 0, 2, pixels, &out, PLAT_DIB_RGB_COLORS), 2);
    EXPECT_EQ(pixels[1], 0x80AABBCCu);
    EXPECT_EQ(pixels[3], 0x00030201u);
    // With no bits the header is described.
    PlatBitmapInfo describe{};
    describe.bmiHeader.biSize = sizeof(PlatBitmapInfoHeader);
    ASSERT_TRUE(plat_get_di_bits(c.dc(), c.bitmap(), 0, 2, nullptr, &describe, PLAT_DIB_RGB_COLORS));
    EXPECT_EQ(describe.bmiHeader.biWidth, 3);
    EXPECT_EQ(describe.bmiHeader.biBitCount, 32);
    // StretchDIBits ORs a one-pixel image over a rectangle: the alpha repair.
    PlatBitmapInfo one{};
    one.bmiHeader = {sizeof(PlatBitmapInfoHeader), 1, -1, 1, 32, PLAT_BI_RGB, 0, 0, 0, 0, 0};
    const uint32_t opaque = 0xFF000000;
    ASSERT_TRUE(plat_stretch_di_bits(c.dc(), 0, 0, 3, 2, 0, 0, 1, 1, &opaque, &one, PLAT_DIB_RGB_COLORS, PLAT_SRCPAINT));
    EXPECT_EQ(c.at(0, 1), 0xFF030201u);
    EXPECT_EQ(c.at(1, 0), 0xFFAABBCCu);
    // A header the layer cannot read is refused.
    PlatBitmapInfo bad = info;
    bad.bmiHeader.biBitCount = 7;
    EXPECT_EQ(plat_set_di_bits(c.dc(), c.bitmap(), 0, 2, rows, &bad, PLAT_DIB_RGB_COLORS), 0);
}

TEST(PlatGdiBitmaps, ANewSectionsPixelsAreZeroEvenInTheMemoryOfOneDeleted)
{
    // Callers take a new section's pixels as cleared and clear them no
    // more: a section made where one just written whole was deleted still
    // starts at zero.
    for (int round = 0; round < 2; ++round) {
        Canvas c(64, 48);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                ASSERT_EQ(c.at(x, y), 0u) << round << " at " << x << "," << y;
                c.at(x, y) = 0xFFFFFFFFu;
            }
    }
}

TEST(PlatGdiBitmaps, MonochromeBitsRoundTrip)
{
    const uint8_t bits[4] = {0xC0, 0x00, 0x3F, 0xFF};  // rows padded to 16 bits
    PlatHbitmap mono = plat_create_bitmap(10, 2, 1, 1, bits);
    uint8_t out[4] = {};
    EXPECT_EQ(plat_get_bitmap_bits(mono, 0, nullptr), 4);
    ASSERT_EQ(plat_get_bitmap_bits(mono, 4, out), 4);
    EXPECT_EQ(out[0], 0xC0);
    EXPECT_EQ(out[2], 0x3F);
    EXPECT_EQ(out[3], 0xC0);  // only the ten pixels of the row come back
    PlatBitmap bm{};
    plat_get_object_w(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidthBytes, 2);
    plat_delete_object(mono);
    EXPECT_EQ(plat_create_bitmap(4, 4, 1, 8, nullptr), nullptr);
    EXPECT_EQ(plat_create_bitmap(-4, 4, 1, 32, nullptr), nullptr);
}

TEST(PlatGdiPalettes, IndicesResolveThroughTheSelectedPalette)
{
    struct {
        PlatLogPalette head;
        PlatPaletteEntry more[1];
    } pal{{0x300, 2, {{10, 20, 30, PLAT_PC_RESERVED}}}, {{40, 50, 60, 0}}};
    PlatHpalette palette = plat_create_palette(&pal.head);
    ASSERT_NE(palette, nullptr);
    Canvas c;
    plat_select_palette(c.dc(), palette, 0);
    plat_realize_palette(c.dc());
    plat_set_pixel_v(c.dc(), 0, 0, plat_palette_index(1));
    EXPECT_EQ(c.at(0, 0), 0x0028323Cu);
    EXPECT_EQ(plat_get_nearest_color(c.dc(), plat_palette_index(0)), plat_rgb(10, 20, 30));
    // Animating changes reserved entries only.
    const PlatPaletteEntry changes[2] = {{1, 1, 1, 0}, {2, 2, 2, 0}};
    ASSERT_TRUE(plat_animate_palette(palette, 0, 2, changes));
    PlatPaletteEntry got[2] = {};
    ASSERT_EQ(plat_get_palette_entries(palette, 0, 2, got), 2u);
    EXPECT_EQ(got[0].peRed, 1);
    EXPECT_EQ(got[1].peRed, 40);
    EXPECT_EQ(plat_get_palette_entries(palette, 0, 0, nullptr), 2u);
    plat_select_palette(c.dc(), plat_get_stock_object(PLAT_DEFAULT_PALETTE), 0);
    EXPECT_TRUE(plat_delete_object(palette));
}
