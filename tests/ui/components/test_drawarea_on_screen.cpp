// The DrawingArea on the X server, in a dialog the started toolkit shows:
// its drawing operations read back from the screen (through the window and,
// after a repaint, through the buffer), its off-screen buffer and when the
// Update callbacks redraw it, and the pointer, wheel and keys XTest sends
// turned into its actions.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/internal/drawarea_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_image_info.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "zarevud/rtlcore/memmgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

enum : int32_t {
    DOS_OP_COPY_AREA = 2056,
    DOS_OP_DRAW_POINTS = 2058,
    DOS_OP_DRAW_LINE = 2059,
    DOS_OP_FILL_RECT = 2063,
    DOS_OP_CAPTURE_IMAGE = 2285,
    DOS_OP_GET_KEY_PRESSED = 2076,
    DOS_OP_SET_CONTENT_SIZE = 2078,
};

// Colour values and the pixels the screen shows for them.
constexpr int32_t DOS_RED = 0x010000FF;
constexpr int32_t DOS_BLUE = 0x01FF0000;
constexpr int32_t DOS_GREEN = 0x0100FF00;
constexpr int32_t DOS_YELLOW = 0x0100FFFF;
constexpr uint32_t RED_PX = 0xFF0000;
constexpr uint32_t BLUE_PX = 0x0000FF;
constexpr uint32_t GREEN_PX = 0x00FF00;
constexpr uint32_t YELLOW_PX = 0xFFFF00;

constexpr int32_t AREA_W = 160;
constexpr int32_t AREA_H = 100;

// A point passed by value in one argument: x in the low half, y above.
intptr_t dos_point(int32_t x, int32_t y)
{
    const int32_t both[2] = {x, y};
    int64_t packed = 0;
    std::memcpy(&packed, both, sizeof packed);
    return static_cast<intptr_t>(packed);
}

// The area "a" (undecorated, 160 x 100) above the button "b" in layout l.
std::string dos_text(const std::string& dialog, const std::string& area_resources = "")
{
    return "(Dialog " + dialog + " (Components (SubLayout l" + dialog + ")) (Resources (.Label \"Draw\") (.Layout " +
           "(Grid (Rows 1) (Cols 1) l" + dialog + "))))\n(Layout l" + dialog +
           " (Components (DrawingArea a) (PushButton b)) (Resources (b.Label \"button\") (.Layout (Grid (Rows 1 1) "
           "(Cols 1) a b))))\n(DrawingAreaLayout a (Components) (Resources (.Decorated 0) (.DrawingWidth " +
           std::to_string(AREA_W) + ") (.DrawingHeight " + std::to_string(AREA_H) + ") " + area_resources + "))\n";
}

const char* dos_dialog()
{
    return onscreen::running_dialog().c_str();
}

db_handle dos_area()
{
    return _ui_mgr_find_component(dos_dialog(), "a");
}

void dos_set(int32_t attribute, int32_t value)
{
    (void)ui_modify(dos_dialog(), "a", attribute, value);
}

int dos_fill(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const ui_rect rect = {x, y, width, height};
    return ui_do_operation(dos_dialog(), "a", DOS_OP_FILL_RECT, &rect);
}

// Invalidates the canvas view and lets the loop repaint it.
void dos_repaint()
{
    const drawarea::host_parts* parts = drawarea::area_parts_of(dos_area());
    if (parts != nullptr)
        _ui_view_invalidate(static_cast<ui_view*>(parts->base.second_view), nullptr);
    (void)ui_update();
}

struct DrawingAreaOnScreen : onscreen::OnScreenTest {
    std::string printed;
    ui_rect area{};

    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        drawarea::reset_input_state();
    }
    void TearDown() override
    {
        if (reader.display() != nullptr) {
            for (unsigned button : {1u, 2u})
                XTestFakeButtonEvent(reader.display(), button, False, 0);
            XSync(reader.display(), False);
        }
        onscreen::OnScreenTest::TearDown();
    }
    // The screen pixel at a canvas point.
    uint32_t at(int32_t x, int32_t y) { return reader.Pixel(area.x + x, area.y + y); }
    std::vector<uint32_t> pixels(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        return reader.Pixels(area.x + x, area.y + y, width, height);
    }
    // Runs the dialog; first the area's screen rectangle is taken, then the steps.
    int run(const std::string& dialog, const std::string& text, std::vector<onscreen::step> steps)
    {
        return onscreen::run_dialog(
            dialog.c_str(), dialog.c_str(), text,
            [this, steps]() mutable {
                area = onscreen::screen_rect("a");
                onscreen::run_steps(std::move(steps));
            },
            &printed);
    }
    void press(unsigned button, int32_t x, int32_t y)
    {
        XTestFakeMotionEvent(reader.display(), -1, area.x + x, area.y + y, 0);
        XTestFakeButtonEvent(reader.display(), button, True, 0);
        XSync(reader.display(), False);
    }
    void release(unsigned button, int32_t x, int32_t y)
    {
        XTestFakeMotionEvent(reader.display(), -1, area.x + x, area.y + y, 0);
        XTestFakeButtonEvent(reader.display(), button, False, 0);
        XSync(reader.display(), False);
    }
};

// What one pixel of a pattern brush shows: GDI's monochrome patterns draw
// their clear bits in the foreground colour and set bits in the background.
uint32_t dos_pattern_pixel(int32_t fill_mode, int32_t x, int32_t y, uint32_t foreground, uint32_t background)
{
    static constexpr uint8_t rows[3][2] = {{0xEE, 0xBB}, {0x55, 0xAA}, {0x11, 0x44}};
    const uint8_t row = rows[fill_mode - 1][y % 2];
    return ((row >> (7 - x % 8)) & 1) != 0 ? background : foreground;
}

} // namespace

// The drawing operations by their pixels, once as the window shows them at
// once and once as a repaint copies them from the buffer.
TEST_F(DrawingAreaOnScreen, DrawingOperationsShowTheirPixelsInTheWindowAndTheBuffer)
{
    uint32_t parent = 0;
    std::vector<uint32_t> before_xor;
    std::vector<uint32_t> after_one_xor;
    std::vector<uint32_t> after_two_xor;
    std::vector<int> results;
    // What is checked after the drawing, once from the window and once after a repaint.
    struct shot {
        uint32_t erased;
        uint32_t default_fg;
        std::vector<uint32_t> patterns[3];
        std::vector<uint32_t> sixteen;
        std::vector<uint32_t> seventeen;
        std::vector<uint32_t> none_drawn;
        std::vector<uint32_t> copied;
    };
    shot window{};
    shot buffer{};
    const auto take = [this](shot& s) {
        s.erased = at(15, 15);
        s.default_fg = at(45, 15);
        for (int i = 0; i < 3; ++i)
            s.patterns[i] = pixels(70 + 30 * i, 5, 16, 16);
        s.sixteen = pixels(0, 90, 16, 1);
        s.seventeen = pixels(20, 90, 17, 1);
        s.none_drawn = pixels(40, 94, 20, 1);
        s.copied = pixels(0, 70, 40, 1);
    };
    const std::string text = dos_text("DosDraw");
    const int answer = run(
        "DosDraw", text,
        {
            {100,
             [&] {
                 // The parent's background: the layout's beside the button below the area.
                 const ui_rect button = onscreen::screen_rect("b");
                 parent = reader.Pixel(area.x + 2, button.y + button.height / 2);
                 dos_set(drawarea::ATTR_FG_COLOR, DOS_RED);
                 results.push_back(dos_fill(0, 0, AREA_W, AREA_H));
                 // No colour: the parent's background; the default -1: the
                 // context's own foreground.
                 dos_set(drawarea::ATTR_FG_COLOR, 255);
                 results.push_back(dos_fill(10, 10, 20, 20));
                 dos_set(drawarea::ATTR_FG_COLOR, -1);
                 results.push_back(dos_fill(40, 10, 20, 20));
             }},
            {80,
             [&] {
                 before_xor = pixels(0, 40, 60, 25);
                 dos_set(drawarea::ATTR_FG_COLOR, DOS_BLUE);
                 dos_set(drawarea::ATTR_DRAWING_MODE, 4);
                 results.push_back(ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_LINE, dos_point(2, 42),
                                                   dos_point(55, 60)));
             }},
            {80,
             [&] {
                 after_one_xor = pixels(0, 40, 60, 25);
                 results.push_back(ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_LINE, dos_point(2, 42),
                                                   dos_point(55, 60)));
             }},
            {80,
             [&] {
                 after_two_xor = pixels(0, 40, 60, 25);
                 dos_set(drawarea::ATTR_DRAWING_MODE, 0);
                 // The three pattern brushes, blue over yellow.
                 dos_set(drawarea::ATTR_BG_COLOR, DOS_YELLOW);
                 for (int32_t mode = 1; mode <= 3; ++mode) {
                     dos_set(drawarea::ATTR_FILL_MODE, mode);
                     results.push_back(dos_fill(64 + 30 * (mode - 1), 0, 24, 24));
                 }
                 dos_set(drawarea::ATTR_FILL_MODE, 0);
                 // 16 points (the shared buffer) and 17 (an allocation of their own).
                 std::vector<ui_point> points;
                 for (int32_t i = 0; i < 17; ++i)
                     points.push_back({20 + i, 90});
                 std::vector<ui_point> sixteen;
                 for (int32_t i = 0; i < 16; ++i)
                     sixteen.push_back({i, 90});
                 results.push_back(ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_POINTS, sixteen.data(), 16));
                 results.push_back(ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_POINTS, points.data(), 17));
                 // No count, or a negative one: nothing drawn.
                 std::vector<ui_point> none;
                 for (int32_t i = 0; i < 20; ++i)
                     none.push_back({40 + i, 94});
                 results.push_back(ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_POINTS, none.data(), 0));
                 results.push_back(ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_POINTS, none.data(), -1));
                 // Three stripes, copied 5 pixels right over themselves.
                 const int32_t stripes[] = {DOS_BLUE, DOS_YELLOW, DOS_GREEN};
                 for (int32_t i = 0; i < 3; ++i) {
                     dos_set(drawarea::ATTR_FG_COLOR, stripes[i]);
                     results.push_back(dos_fill(10 * i, 70, 10, 10));
                 }
                 const ui_rect source = {0, 70, 30, 10};
                 results.push_back(ui_do_operation(dos_dialog(), "a", DOS_OP_COPY_AREA, &source, dos_point(5, 70)));
             }},
            {80,
             [&] {
                 take(window);
                 // The window's pixels painted over, then the buffer copied in.
                 const drawarea::host_parts* parts = drawarea::area_parts_of(dos_area());
                 ASSERT_NE(parts, nullptr);
                 ui_gfx gfx{};
                 if (_ui_open_view_gfx(static_cast<ui_view*>(parts->base.second_view), 0, &gfx) == 0) {
                     ui_gfx_brush white = _ui_gfx_brush_create(&gfx, 0x01FFFFFF, 0);
                     (void)_ui_gfx_fill_rect(&gfx, white, 0, 0, AREA_W, AREA_H);
                     (void)_ui_gfx_brush_delete(&white);
                     (void)_ui_gfx_close(&gfx);
                 }
                 dos_repaint();
             }},
            {80,
             [&] {
                 take(buffer);
                 (void)ui_exit_device(dos_dialog(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(area.width, 0) << printed;
    ASSERT_GT(area.height, 0) << printed;
    for (int result : results)
        EXPECT_EQ(result, 0);
    EXPECT_NE(parent, RED_PX);
    ASSERT_FALSE(before_xor.empty());
    EXPECT_NE(after_one_xor, before_xor) << "the xor line shows";
    EXPECT_EQ(after_two_xor, before_xor) << "a second xor line restores every pixel";
    for (const shot* s : {&window, &buffer}) {
        SCOPED_TRACE(s == &window ? "window" : "buffer");
        EXPECT_EQ(s->erased, parent);
        EXPECT_EQ(s->default_fg, 0x000000u) << std::hex << s->default_fg;
        for (int32_t mode = 1; mode <= 3; ++mode) {
            SCOPED_TRACE("FillMode " + std::to_string(mode));
            const std::vector<uint32_t>& got = s->patterns[mode - 1];
            ASSERT_EQ(got.size(), 256u);
            std::vector<uint32_t> expected;
            for (int32_t y = 5; y < 21; ++y)
                for (int32_t x = 70 + 30 * (mode - 1); x < 86 + 30 * (mode - 1); ++x)
                    expected.push_back(dos_pattern_pixel(mode, x, y, BLUE_PX, YELLOW_PX));
            EXPECT_EQ(got, expected);
        }
        EXPECT_EQ(s->sixteen, std::vector<uint32_t>(16, BLUE_PX));
        EXPECT_EQ(s->seventeen, std::vector<uint32_t>(17, BLUE_PX));
        EXPECT_EQ(s->none_drawn, std::vector<uint32_t>(20, RED_PX));
        std::vector<uint32_t> copied(40, RED_PX);
        for (int32_t x = 0; x < 35; ++x)
            copied[static_cast<size_t>(x)] = x < 15 ? BLUE_PX : x < 25 ? YELLOW_PX : GREEN_PX;
        EXPECT_EQ(s->copied, copied);
    }
}

#endif
