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
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "platform/display/plat_gdi.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_image_info.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_instances.h"
#include "ui/loop/loop_focus.h"
#include "ui/images/img_store.h"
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
    DOS_OP_DRAW_IMAGE = 2069,
    DOS_OP_DRAW_STRING = 2071,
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

// Paints the canvas's window white, past the area's drawing and buffer.
void dos_paint_over()
{
    const drawarea::host_parts* parts = drawarea::area_parts_of(dos_area());
    ui_gfx gfx{};
    if (parts == nullptr || _ui_open_view_gfx(static_cast<ui_view*>(parts->base.second_view), 0, &gfx) != 0)
        return;
    ui_gfx_brush white = _ui_gfx_brush_create(&gfx, 0x01FFFFFF, 0);
    (void)_ui_gfx_fill_rect(&gfx, white, 0, 0, AREA_W, AREA_H);
    (void)_ui_gfx_brush_delete(&white);
    (void)_ui_gfx_close(&gfx);
}

std::vector<int32_t>& dos_seen()
{
    static std::vector<int32_t> seen;
    return seen;
}

int dos_note(intptr_t action, intptr_t)
{
    dos_seen().push_back(static_cast<int32_t>(action));
    return 0;
}

int dos_count(intptr_t counter, intptr_t)
{
    ++*reinterpret_cast<int32_t*>(counter);
    return 0;
}

struct DrawingAreaOnScreen : onscreen::OnScreenTest {
    std::string printed;
    ui_rect area{};

    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        dos_seen().clear();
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
                 dos_paint_over();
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

namespace {

int dos_take_key(intptr_t, intptr_t)
{
    dos_seen().push_back(UI_ACTION_KEY);
    (void)ui_modify(dos_dialog(), "a", drawarea::ATTR_KEY_PRESSED, 0);
    return 0;
}

int dos_blue_square(intptr_t, intptr_t)
{
    (void)ui_modify(dos_dialog(), "a", drawarea::ATTR_FG_COLOR, DOS_BLUE);
    (void)dos_fill(10, 10, 20, 20);
    return 0;
}

} // namespace

// Presses and releases of the X server's pointer: a release outside the
// canvas fires the disarm alone; two clicks within the double-click time
// and distance make the second release a double click; the grab taken away
// with the middle button down fires its disarm; a wheel notch carries Ctrl.
TEST_F(DrawingAreaOnScreen, PointerEventsOfTheServerBecomeTheAreasActions)
{
    std::vector<int32_t> outside;
    std::vector<int32_t> twice;
    std::vector<int32_t> grab_gone;
    std::vector<int32_t> wheel;
    bool held_grab = false;
    int32_t wheel_key = 0;
    int32_t one_step_key = 0;
    const int answer = run(
        "DosInput", dos_text("DosInput"),
        {
            {100,
             [&] {
                 for (int32_t action : {UI_ACTION_L_BUTTON_ARM, UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_ACTIVATE,
                                        UI_ACTION_L_BUTTON_DBL_CLK, UI_ACTION_M_BUTTON_ARM, UI_ACTION_M_BUTTON_DISARM,
                                        UI_ACTION_M_BUTTON_ACTIVATE, UI_ACTION_WHEEL})
                     (void)ui_add_action(dos_dialog(), "a", action, dos_note, action, 0);
                 press(1, 50, 50);
             }},
            {60, [&] { release(1, AREA_W + 40, 50); }},
            {100,
             [&] {
                 outside.swap(dos_seen());
             }},
            {600, [&] { press(1, 60, 60); }},
            {30, [&] { release(1, 60, 60); }},
            {60, [&] { press(1, 61, 60); }},
            {30, [&] { release(1, 61, 60); }},
            {100,
             [&] {
                 twice.swap(dos_seen());
                 press(2, 30, 30);
             }},
            {80,
             [&] {
                 const drawarea::host_parts* parts = drawarea::area_parts_of(dos_area());
                 held_grab = parts != nullptr && _ui_view_get_grab() == parts->base.second_view;
                 // Another view takes the pointer.
                 const db_handle b = _ui_mgr_find_component(dos_dialog(), "b");
                 const auto* button = static_cast<const ui_class_parts*>(_ui_attr_retrieve_ptr(b, 787));
                 if (button != nullptr)
                     _ui_view_grab(static_cast<ui_view*>(button->main_view), 1);
             }},
            {80,
             [&] {
                 grab_gone.swap(dos_seen());
                 _ui_view_grab(nullptr, 0);
                 XTestFakeButtonEvent(reader.display(), 2, False, 0);
                 XTestFakeMotionEvent(reader.display(), -1, area.x + 40, area.y + 40, 0);
                 XTestFakeButtonEvent(reader.display(), 4, True, 0);
                 XTestFakeButtonEvent(reader.display(), 4, False, 0);
                 XSync(reader.display(), False);
             }},
            {150,
             [&] {
                 (void)ui_do_operation(dos_dialog(), "a", DOS_OP_GET_KEY_PRESSED, &wheel_key);
                 // A notch scrolls the system's three lines; a turn of exactly
                 // one step, as the kernel passes it on, carries Ctrl.
                 db_handle taker = DB_HANDLE_ERROR;
                 wheel.swap(dos_seen());
                 (void)_ui_krn_mousewheel(dos_area(), area.x + 40, area.y + 40, wheel_key, 1, &taker);
                 (void)ui_do_operation(dos_dialog(), "a", DOS_OP_GET_KEY_PRESSED, &one_step_key);
                 (void)ui_exit_device(dos_dialog(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(outside, (std::vector<int32_t>{UI_ACTION_L_BUTTON_ARM, UI_ACTION_L_BUTTON_DISARM}));
    EXPECT_EQ(twice, (std::vector<int32_t>{UI_ACTION_L_BUTTON_ARM, UI_ACTION_L_BUTTON_DISARM,
                                           UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_ARM,
                                           UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_DBL_CLK}));
    EXPECT_TRUE(held_grab) << "the press takes the pointer for the canvas";
    EXPECT_EQ(grab_gone, (std::vector<int32_t>{UI_ACTION_M_BUTTON_ARM, UI_ACTION_M_BUTTON_DISARM}));
    EXPECT_EQ(wheel, (std::vector<int32_t>{UI_ACTION_WHEEL}));
    EXPECT_EQ((wheel_key >> 16) & 0xFF, 6) << std::hex << wheel_key;
    EXPECT_EQ(static_cast<uint32_t>(wheel_key) & 0x02000000u, 0u) << std::hex << wheel_key;
    EXPECT_EQ(one_step_key, static_cast<int32_t>(static_cast<uint32_t>(wheel_key) | 0x02000000u)) << std::hex
                                                                                                 << one_step_key;
}

// A Tab on the focused canvas: Key fires only with KeyboardInput and a
// callback; a key the callbacks leave, or no callback, moves the focus on.
TEST_F(DrawingAreaOnScreen, KeysGoToKeyCallbacksOrMoveTheFocus)
{
    struct Case {
        const char* name;
        int (*callback)(intptr_t, intptr_t);
        bool fires;
        bool focus_stays;
    };
    const Case cases[] = {
        {"no callback", nullptr, false, false},
        {"a callback that takes the key", dos_take_key, true, true},
        {"a callback that leaves the key", dos_note, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dos_seen().clear();
        bool focused_first = false;
        bool focused_after = false;
        const int answer = run(
            "DosKeys", dos_text("DosKeys", "(.KeyboardInput 1)"),
            {
                {100,
                 [&] {
                     if (c.callback != nullptr)
                         (void)ui_add_action(dos_dialog(), "a", UI_ACTION_KEY, c.callback, UI_ACTION_KEY, 0);
                     press(1, 20, 20);
                     release(1, 20, 20);
                 }},
                {100,
                 [&] {
                     focused_first = uiloop::_ui_get_focus_component() == dos_area();
                     onscreen::key(reader.display(), XK_Tab);
                 }},
                {100,
                 [&] {
                     focused_after = uiloop::_ui_get_focus_component() == dos_area();
                     (void)ui_exit_device(dos_dialog(), 1);
                 }},
            });
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_TRUE(focused_first) << "a press gives the canvas the focus";
        EXPECT_EQ(dos_seen(), c.fires ? std::vector<int32_t>{UI_ACTION_KEY} : std::vector<int32_t>{});
        EXPECT_EQ(focused_after, c.focus_stays);
    }
}

// The buffer: a repaint copies it without asking Update; a new size and
// DoubleBuffered turned on rebuild it through Update; with _Redraw off a
// change shows only at the next repaint.
TEST_F(DrawingAreaOnScreen, TheBufferIsCopiedAndRebuiltOnlyWhenItMustBe)
{
    int32_t updates = 0;
    int32_t before = -1;
    int32_t after_repaint = -1;
    int32_t after_resize = -1;
    int32_t after_buffer_on = -1;
    uint32_t repainted = 0;
    uint32_t while_off = 0;
    uint32_t redrawn = 0;
    const int answer = run(
        "DosBuffer", dos_text("DosBuffer"),
        {
            {100,
             [&] {
                 (void)ui_add_action(dos_dialog(), "a", UI_ACTION_UPDATE, dos_count,
                                     reinterpret_cast<intptr_t>(&updates), 0);
                 before = updates;
                 dos_set(drawarea::ATTR_FG_COLOR, DOS_BLUE);
                 (void)dos_fill(0, 0, AREA_W, AREA_H);
                 dos_repaint();
             }},
            {80,
             [&] {
                 after_repaint = updates;
                 repainted = at(50, 50);
                 (void)ui_do_operation(dos_dialog(), "a", DOS_OP_SET_CONTENT_SIZE, AREA_W + 20, -1);
             }},
            {80,
             [&] {
                 after_resize = updates;
                 dos_set(drawarea::ATTR_DOUBLE_BUFFERED, 0);
                 dos_set(drawarea::ATTR_DOUBLE_BUFFERED, 1);
                 after_buffer_on = updates;
                 (void)dos_fill(0, 0, AREA_W, AREA_H);
             }},
            {80,
             [&] {
                 // _Redraw stays off until the loop takes over again: the
                 // change goes into the buffer only, and the repaint that
                 // turning it on again asks for shows it.
                 dos_set(drawarea::ATTR_REDRAW, 0);
                 dos_set(drawarea::ATTR_FG_COLOR, DOS_GREEN);
                 (void)dos_fill(10, 10, 20, 20);
                 (void)plat_gdi_flush();
                 while_off = at(15, 15);
             }},
            {80,
             [&] {
                 redrawn = at(15, 15);
                 (void)ui_exit_device(dos_dialog(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(after_repaint, before) << "a repaint copies the buffer";
    EXPECT_EQ(repainted, BLUE_PX);
    EXPECT_EQ(after_resize, before + 1);
    EXPECT_EQ(after_buffer_on, after_resize + 1);
    EXPECT_EQ(while_off, BLUE_PX) << std::hex << while_off;
    EXPECT_EQ(redrawn, GREEN_PX) << std::hex << redrawn;
}

// Without a buffer and with no BackgroundColor the parent shows wherever
// the Update callbacks do not draw.
TEST_F(DrawingAreaOnScreen, UnbufferedWithoutABackgroundTheParentShowsThrough)
{
    uint32_t parent = 0;
    uint32_t outside = 0;
    uint32_t inside = 0;
    const int answer = run(
        "DosClear", dos_text("DosClear", "(.DoubleBuffered 0) (.BackgroundColor 255)"),
        {
            {100,
             [&] {
                 (void)ui_add_action(dos_dialog(), "a", UI_ACTION_UPDATE, dos_blue_square, 0, 0);
                 dos_repaint();
             }},
            {80,
             [&] {
                 const ui_rect button = onscreen::screen_rect("b");
                 parent = reader.Pixel(area.x + 2, button.y + button.height / 2);
                 outside = at(60, 60);
                 inside = at(15, 15);
                 (void)ui_exit_device(dos_dialog(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(inside, BLUE_PX);
    EXPECT_EQ(outside, parent) << std::hex << outside << " " << parent;
}

namespace {

constexpr int32_t DOS_OP_REPLAY_ACTION = 2182;
constexpr int32_t DOS_ATTR_DELAY = 122;

// The Update callback that draws 16 and 17 points in blue.
int dos_points_update(intptr_t, intptr_t)
{
    std::vector<ui_point> sixteen;
    std::vector<ui_point> seventeen;
    for (int32_t i = 0; i < 17; ++i) {
        if (i < 16)
            sixteen.push_back({i, 50});
        seventeen.push_back({20 + i, 52});
    }
    (void)ui_modify(dos_dialog(), "a", drawarea::ATTR_FG_COLOR, DOS_BLUE);
    (void)ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_POINTS, sixteen.data(), 16);
    (void)ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_POINTS, seventeen.data(), 17);
    return 0;
}

} // namespace

// Points drawn by the Update callbacks while the buffer is rebuilt: 16 go
// through the shared scratch buffer, 17 through one of their own, alike.
TEST_F(DrawingAreaOnScreen, UpdateCallbacksDrawLongAndShortListsIntoTheBuffer)
{
    std::vector<uint32_t> sixteen;
    std::vector<uint32_t> seventeen;
    const int answer = run("DosPoints", dos_text("DosPoints"),
                           {
                               {100,
                                [&] {
                                    (void)ui_add_action(dos_dialog(), "a", UI_ACTION_UPDATE, dos_points_update, 0, 0);
                                    // A new size rebuilds the buffer through Update.
                                    (void)ui_do_operation(dos_dialog(), "a", DOS_OP_SET_CONTENT_SIZE, AREA_W + 10, -1);
                                }},
                               {80,
                                [&] {
                                    // Shown from the buffer.
                                    dos_repaint();
                                }},
                               {80,
                                [&] {
                                    sixteen = pixels(0, 50, 17, 1);
                                    seventeen = pixels(19, 52, 19, 1);
                                    (void)ui_exit_device(dos_dialog(), 1);
                                }},
                           });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(sixteen.size(), 17u);
    EXPECT_EQ(std::vector<uint32_t>(sixteen.begin(), sixteen.begin() + 16), std::vector<uint32_t>(16, BLUE_PX));
    EXPECT_NE(sixteen[16], BLUE_PX);
    ASSERT_EQ(seventeen.size(), 19u);
    EXPECT_NE(seventeen.front(), BLUE_PX);
    EXPECT_EQ(std::vector<uint32_t>(seventeen.begin() + 1, seventeen.end() - 1), std::vector<uint32_t>(17, BLUE_PX));
    EXPECT_NE(seventeen.back(), BLUE_PX);
}

// A capture copies the buffer, whatever the window shows; one that starts
// outside the content is refused.
TEST_F(DrawingAreaOnScreen, ACaptureCopiesTheBufferAndRefusesAStartOutsideTheContent)
{
    int inside = -1;
    int outside = -1;
    int negative = -1;
    ui_image_info image{};
    const int answer = run(
        "DosCapture", dos_text("DosCapture"),
        {
            {100,
             [&] {
                 dos_set(drawarea::ATTR_FG_COLOR, DOS_RED);
                 (void)dos_fill(0, 0, AREA_W, AREA_H);
                 dos_set(drawarea::ATTR_FG_COLOR, DOS_BLUE);
                 (void)dos_fill(10, 10, 5, 5);
                 // The window painted over: the capture reads the buffer.
                 dos_paint_over();
                 const ui_rect asked = {8, 8, 10, 10};
                 inside = ui_do_operation(dos_dialog(), "a", DOS_OP_CAPTURE_IMAGE, &asked, &image);
                 ui_image_info unused{};
                 const ui_rect beyond = {AREA_W + 1, 0, 10, 10};
                 outside = ui_do_operation(dos_dialog(), "a", DOS_OP_CAPTURE_IMAGE, &beyond, &unused);
                 const ui_rect before_start = {-2, 0, 10, 10};
                 negative = ui_do_operation(dos_dialog(), "a", DOS_OP_CAPTURE_IMAGE, &before_start, &unused);
                 (void)ui_exit_device(dos_dialog(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(outside, -1);
    EXPECT_EQ(negative, -1);
    ASSERT_EQ(inside, 0);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 10);
    ASSERT_GE(image.depth, 24);
    // Four bytes a pixel, red first: blue at (2, 2) to (6, 6), red around.
    const auto rgb = [&](int32_t x, int32_t y) {
        const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
        return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(rgb(0, 0), RED_PX);
    EXPECT_EQ(rgb(2, 2), BLUE_PX);
    EXPECT_EQ(rgb(6, 6), BLUE_PX);
    EXPECT_EQ(rgb(7, 7), RED_PX);
    freemem(image.pixels);
}

// Trail playback of a press: the pointer goes to the recorded position
// and the playback waits its delay.
TEST_F(DrawingAreaOnScreen, AReplayedPressMovesThePointerAndWaitsThePlaybackDelay)
{
    bool have_desktop = false;
    int x = -1;
    int y = -1;
    uint32_t waited = 0;
    const int answer = run(
        "DosReplay", dos_text("DosReplay"),
        {
            {100,
             [&] {
                 XTestFakeMotionEvent(reader.display(), -1, 0, 0, 0);
                 XSync(reader.display(), False);
                 // A delay of 4500 waits a fifteenth of it for a press.
                 const db_handle desktop = _ui_krn_get_desktop();
                 have_desktop = desktop != DB_HANDLE_ERROR;
                 const int32_t saved_delay = _ui_attr_retrieve_int(desktop, DOS_ATTR_DELAY);
                 (void)_ui_attr_modify_int(desktop, DOS_ATTR_DELAY, 4500);
                 const int32_t position[] = {30, 40};
                 (void)_ui_attr_modify(dos_area(), drawarea::ATTR_CURSOR_POS, position, 2);
                 const uint32_t start = plat_get_tick_count();
                 (void)ui_do_operation(dos_dialog(), "a", DOS_OP_REPLAY_ACTION, UI_ACTION_L_BUTTON_ARM);
                 waited = plat_get_tick_count() - start;
                 (void)_ui_attr_modify_int(desktop, DOS_ATTR_DELAY, saved_delay);
                 Window root = 0;
                 Window child = 0;
                 int wx = 0;
                 int wy = 0;
                 unsigned mask = 0;
                 (void)XQueryPointer(reader.display(), DefaultRootWindow(reader.display()), &root, &child, &x, &y,
                                     &wx, &wy, &mask);
                 (void)ui_exit_device(dos_dialog(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(have_desktop);
    EXPECT_EQ(x, area.x + 30);
    EXPECT_EQ(y, area.y + 40);
    EXPECT_GE(waited, 290u);
}

// A repaint into a context of another colour depth than the buffer's
// rebuilds the buffer first, which asks Update for the picture; one of the
// same depth copies it.
TEST_F(DrawingAreaOnScreen, ARepaintOfAnotherColourDepthRebuildsTheBuffer)
{
    int32_t updates = 0;
    int32_t settled = -1;
    int32_t same_depth = -1;
    int32_t other_depth = -1;
    int32_t again = -1;
    const int answer = run(
        "DosDepth", dos_text("DosDepth"),
        {
            {100,
             [&] {
                 (void)ui_add_action(dos_dialog(), "a", UI_ACTION_UPDATE, dos_count,
                                     reinterpret_cast<intptr_t>(&updates), 0);
                 const drawarea::host_parts* parts = drawarea::area_parts_of(dos_area());
                 if (parts == nullptr)
                     return;
                 auto* canvas = static_cast<ui_view*>(parts->base.second_view);
                 ui_gfx gfx{};
                 if (_ui_open_view_gfx(canvas, 0, &gfx) != 0)
                     return;
                 const auto repaint = [&] { (void)canvas->handlers[UI_EVENT_DRAW - 2](canvas, &gfx); };
                 settled = updates;
                 repaint();
                 same_depth = updates;
                 const uint32_t depth = gfx.depth;
                 gfx.depth = depth == 16 ? 24 : 16;
                 repaint();
                 other_depth = updates;
                 repaint();
                 again = updates;
                 gfx.depth = depth;
                 (void)_ui_gfx_close(&gfx);
                 (void)ui_exit_device(dos_dialog(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GE(settled, 0);
    EXPECT_EQ(same_depth, settled);
    EXPECT_EQ(other_depth, settled + 1);
    EXPECT_EQ(again, settled + 1) << "the rebuilt buffer has the context's depth";
}

namespace {

// A 4-bit picture of the 16-colour palette: a black frame round a grey
// field with a white middle.
constexpr const char* DOS_FOUR_BIT_IMAGE = "Dos Four Bit Picture";

int dos_register_four_bit_image()
{
    constexpr int32_t side = 12;
    std::vector<uint8_t> pixels(side * side, 7);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            if (x == 0 || y == 0 || x == side - 1 || y == side - 1)
                pixels[static_cast<size_t>(y * side + x)] = 0;
            else if (x > 3 && x < 8 && y > 3 && y < 8)
                pixels[static_cast<size_t>(y * side + x)] = 15;
    ui_image_info info{};
    info.flags = UI_IMGINFO_DECODED;
    info.width = side;
    info.height = side;
    info.depth = 4;
    info.pixels = pixels.data();
    return imgstore::_ui_image_set_info(DOS_FOUR_BIT_IMAGE, &info, nullptr);
}

} // namespace

// An operation's colours are the area's for that operation alone. Drawn
// outside a paint (through the buffer's memory context), a picture or a
// string in yellow leaves nothing behind in the contexts the toolkit hands
// out next: a Label with no colour of its own still draws its new text dark.
TEST_F(DrawingAreaOnScreen, AnOperationsColoursLeaveTheTextOfALabelDrawnNextDark)
{
    struct drawn {
        const char* what;
        int (*draw)();
    };
    const drawn cases[] = {
        {"a 4-bit picture",
         [] { return ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_IMAGE, DOS_FOUR_BIT_IMAGE, dos_point(4, 4), 0); }},
        {"a string",
         [] {
             return ui_do_operation(dos_dialog(), "a", DOS_OP_DRAW_STRING,
                                    static_cast<const char16_t*>(u"Yellow words"), dos_point(4, 30));
         }},
    };
    for (const drawn& c : cases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        int registered = -1;
        int drew = -1;
        std::vector<uint32_t> label;
        std::vector<uint32_t> area_pixels;
        const std::string text =
            "(Dialog DosInk (Components (SubLayout lDosInk)) (Resources (.Label \"Draw\") (.Layout "
            "(Grid (Rows 1) (Cols 1) lDosInk))))\n(Layout lDosInk (Components (DrawingArea a) (Label l)) (Resources "
            "(l.Label \"Before\") (.Layout (Grid (Rows 1 0) (Cols 1) a l))))\n(DrawingAreaLayout a (Components) "
            "(Resources (.Decorated 0) (.DrawingWidth " +
            std::to_string(AREA_W) + ") (.DrawingHeight " + std::to_string(AREA_H) + ")))\n";
        const int answer = run(
            "DosInk", text,
            {
                {100,
                 [&] {
                     registered = dos_register_four_bit_image();
                     dos_set(drawarea::ATTR_FG_COLOR, DOS_YELLOW);
                     dos_set(drawarea::ATTR_BG_COLOR, DOS_BLUE);
                     drew = c.draw();
                     (void)ui_modify(dos_dialog(), "l", UI_ATTR_LABEL,
                                     static_cast<const char16_t*>(u"WWWW MMMM"));
                 }},
                {150,
                 [&] {
                     area_pixels = pixels(0, 0, AREA_W, AREA_H);
                     const ui_rect l = onscreen::screen_rect("l");
                     label = reader.Pixels(l.x, l.y, l.width, l.height);
                     (void)ui_exit_device(dos_dialog(), 1);
                 }},
            });
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(registered, 0);
        EXPECT_EQ(drew, 0);
        ASSERT_FALSE(label.empty());
        // The operation itself drew: black frame or yellow letters.
        EXPECT_GT(onscreen::count_of(area_pixels, 0x000000) + onscreen::count_of(area_pixels, YELLOW_PX), 0);
        EXPECT_LT(onscreen::darkest_of(label), 0x50u) << "the label's text is not dark";
        EXPECT_EQ(onscreen::count_of(label, YELLOW_PX), 0);
    }
}

#endif
