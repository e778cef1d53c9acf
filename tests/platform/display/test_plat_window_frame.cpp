// The classic frame the default procedure paints on a real X server (the
// test command's Xvfb, no window manager): caption colours of the active
// and inactive window, the title's ink, the caption buttons' glyphs, and
// XTest clicks that drag the caption and press the close button. Skipped,
// saying so, without a display.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <vector>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"

namespace {

// Holds each message framed_proc is handed, in arrival order. It lives outside the fixture because
// a window procedure gets no pointer to the test; SetUp empties it, and a test that needs a fresh
// record clears it again.
std::vector<PlatMsg> s_frame_seen;

PlatLresult framed_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    // Recorded before the close check, so a swallowed PLAT_WM_CLOSE is in the list too. Time and
    // point are left at zero, as seen() compares just message and wparam.
    s_frame_seen.push_back(PlatMsg{hwnd, message, wparam, lparam, 0, {}});
    if (message == PLAT_WM_CLOSE)
        return 0; // kept, to be looked at
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// A colour reference keeps red in its low byte, while area() and reader.Pixel give red in the high
// one, so the outer bytes change places and green stays: 0x00112233 becomes 0x00332211.
uint32_t rgb_of(PlatColorRef colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

class FrameOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !reader.Open())
            GTEST_SKIP() << "no X display (the test command starts Xvfb on :99)";
        ASSERT_TRUE(lock.Take());
        // Set before a window is made, since how much ink the title has and how far right it
        // reaches depend on the font that fontconfig picks.
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        s_frame_seen.clear();
        PlatWndClassW wc{};
        wc.wnd_proc = framed_proc;
        wc.class_name = u"FramedWindow";
        // The static registers the class once for the whole process; later tests find the same
        // non-zero value here, and TearDown leaves the class registered.
        static const uint16_t s_class = plat_register_class_w(&wc);
        ASSERT_NE(s_class, 0);
        // Screen positions in the tests are worked out from these two metrics and not written as
        // fixed pixels, so they follow the frame's real sizes.
        border = plat_get_system_metrics(PLAT_SM_CXFIXEDFRAME);
        caption = plat_get_system_metrics(PLAT_SM_CYCAPTION);
    }
    // Runs after a skipped SetUp as well, when hwnd is still null. The plat_is_window check covers
    // a window that a test has already lost.
    void TearDown() override
    {
        if (hwnd != nullptr && plat_is_window(hwnd))
            (void)plat_destroy_window(hwnd);
        settle_windows_on_x();
    }
    // Makes, shows and activates the window, then pumps so that it is painted before pixels are
    // read. The origin 100,100 and the width 300 are repeated in button_left, button_top and the
    // tests, and must change together with them.
    void make(const char16_t* title, uint32_t style)
    {
        hwnd = plat_create_window_ex_w(0, u"FramedWindow", title, PLAT_WS_POPUP | PLAT_WS_CAPTION | style, 100, 100,
                                       300, 200, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        (void)plat_show_window(hwnd, PLAT_SW_SHOW);
        (void)plat_set_active_window(hwnd);
        pump_for(150);
    }
    // Dispatches whatever is queued, then waits at most 10 ms for more, until the time is up. The
    // unsigned subtraction stays right when the tick count wraps past zero.
    void pump_for(uint32_t milliseconds)
    {
        const uint32_t start = plat_get_tick_count();
        while (plat_get_tick_count() - start < milliseconds) {
            PlatMsg msg;
            while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE)) {
                plat_translate_message(&msg);
                plat_dispatch_message_w(&msg);
            }
            (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10, PLAT_QS_ALLINPUT, 0);
        }
    }
    // The pixels of a screen area as 0x00RRGGBB, read at once.
    std::vector<uint32_t> area(int x0, int y0, int x1, int y1)
    {
        std::vector<uint32_t> pixels;
        Display* display = reader.display();
        XSync(display, False);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0, static_cast<unsigned>(x1 - x0),
                                  static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
        // On failure the vector stays empty, and count() and dark() then return 0.
        if (image == nullptr)
            return pixels;
        // Row by row from the top left. The mask drops bits above the 24 colour bits, so that
        // values compare equal to what rgb_of returns.
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0x00FFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    // Pixels of a screen area with the given colour.
    int count(int x0, int y0, int x1, int y1, uint32_t rgb)
    {
        int found = 0;
        for (uint32_t p : area(x0, y0, x1, y1))
            found += p == rgb ? 1 : 0;
        return found;
    }
    // Pixels of an area darker than half in every channel: the ink of
    // text, whose edges are grey.
    int dark(int x0, int y0, int x1, int y1)
    {
        int found = 0;
        // All three channels must be below 0x80, so a caption background with one brighter channel
        // is not taken for ink.
        for (uint32_t p : area(x0, y0, x1, y1))
            found += ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80 ? 1 : 0;
        return found;
    }
    // The low four bits of the recorded wparam are masked off, because a system command carries
    // its hit or edge code there: PLAT_SC_MOVE | 2 is found as PLAT_SC_MOVE. The wanted wparam
    // must therefore have those bits clear.
    bool seen(uint32_t message, PlatWparam wparam)
    {
        for (const PlatMsg& m : s_frame_seen)
            if (m.message == message && (m.wparam & 0xFFF0) == wparam)
                return true;
        return false;
    }
    // The caption buttons sit at the right of the caption, each caption - 4
    // high and two wider, the close button 2 from the edge.
    int button_left(int index) const
    {
        const int height = caption - 4;
        const int width = height + 2;
        // Index 0 is close, 1 maximise, 2 minimise. With a border of 3 and a caption of 22 a
        // button is 18 high and 20 wide, and the left edges are 375, 353 and 333: a gap of 2
        // follows the close button, while the other two touch.
        const int right = 100 + 300 - border - 2 - (index == 0 ? 0 : width + 2 + (index - 1) * width);
        return right - width;
    }
    int button_top() const { return 100 + border + 2; }
    int button_size() const { return caption - 4; }
    void click(int x, int y)
    {
        // Coordinates are the screen's, and -1 means the screen the pointer is on. The XSync at
        // the end makes the server handle all three events before the caller starts to pump.
        XTestFakeMotionEvent(reader.display(), -1, x, y, 0);
        XTestFakeButtonEvent(reader.display(), 1, True, 0);
        XTestFakeButtonEvent(reader.display(), 1, False, 0);
        XSync(reader.display(), False);
    }

    XPixelReader reader;
    XServerLock lock;
    PlatHwnd hwnd = nullptr;
    int border = 0;
    int caption = 0;
};

} // namespace

TEST_F(FrameOnX, TheCaptionShowsTheActiveStateAndTheTitle)
{
    make(u"Frame title", PLAT_WS_SYSMENU);
    const int title_y0 = 100 + border;
    const int title_y1 = 100 + border + caption;
    const uint32_t active = rgb_of(plat_get_sys_color(PLAT_COLOR_ACTIVECAPTION));
    const uint32_t inactive = rgb_of(plat_get_sys_color(PLAT_COLOR_INACTIVECAPTION));
    // One pixel in from the caption's corner is plain background, left of where the title's ink is
    // counted.
    EXPECT_EQ(reader.Pixel(100 + border + 1, title_y0 + 1), active);
    EXPECT_GT(dark(100 + border + 4, title_y0, 100 + 150, title_y1), 20) << "the title's ink";
    EXPECT_EQ(dark(100 + 200, title_y0 + 1, 100 + 260, title_y1 - 1), 0) << "nothing past the title";
    (void)plat_send_message_w(hwnd, PLAT_WM_NCACTIVATE, 0, 0);
    // Sending PLAT_WM_NCACTIVATE with 0 asks for the inactive look without moving the real
    // activation; the pump gives the repaint time to reach the server.
    pump_for(50);
    EXPECT_EQ(reader.Pixel(100 + border + 1, title_y0 + 1), inactive);
    // The client area is the procedure's: the frame leaves it alone.
    EXPECT_NE(reader.Pixel(100 + 150, 100 + 120), inactive);
}

TEST_F(FrameOnX, TheButtonsShowTheirGlyphsAndGreyedStates)
{
    // A minimise box without a maximise box: the maximise button is still expected, but drawn
    // grey. The title is empty, so no caption text is involved.
    make(u"", PLAT_WS_SYSMENU | PLAT_WS_MINIMIZEBOX);
    const uint32_t glyph = rgb_of(plat_get_sys_color(PLAT_COLOR_BTNTEXT));
    const uint32_t grey = rgb_of(plat_get_sys_color(PLAT_COLOR_GRAYTEXT));
    const int top = button_top();
    const int size = button_size();
    struct Case {
        const char* name;
        int index;
        bool ink;
        bool greyed;
    };
    const Case cases[] = {{"close", 0, true, false}, {"maximise", 1, false, true}, {"minimise", 2, true, false}};
    for (const Case& c : cases) {
        const int left = button_left(c.index);
        // The area leaves out 2 pixels on each side, so the button's edges do not count as glyph.
        // A button is size + 2 wide, which puts left + size 2 short of its right edge.
        EXPECT_EQ(count(left + 2, top + 2, left + size, top + size - 2, glyph) > 0, c.ink) << c.name;
        EXPECT_EQ(count(left + 2, top + 2, left + size, top + size - 2, grey) > 0, c.greyed) << c.name;
    }
}

TEST_F(FrameOnX, DraggingTheCaptionMovesAndTheCloseButtonCloses)
{
    make(u"Drag", PLAT_WS_SYSMENU);
    Display* display = reader.display();
    // Pressed at 160 and let go at 200 across, and 30 lower down, so the window should go from
    // 100,100 to 140,130. The whole drag, release included, is sent before pumping starts, so the
    // move loop finds its end already on the way.
    XTestFakeMotionEvent(display, -1, 100 + 60, 100 + border + 5, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeMotionEvent(display, -1, 100 + 80, 100 + border + 15, 0);
    XTestFakeMotionEvent(display, -1, 100 + 100, 100 + border + 35, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    pump_for(300);
    EXPECT_TRUE(seen(PLAT_WM_SYSCOMMAND, PLAT_SC_MOVE));
    PlatRect at{};
    ASSERT_TRUE(plat_get_window_rect(hwnd, &at));
    EXPECT_EQ(at.left, 140);
    EXPECT_EQ(at.top, 130);
    // Drops the drag's own messages, so that the checks below see only what the close button
    // causes.
    s_frame_seen.clear();
    // Pressed on the close button and released elsewhere, nothing happens.
    const int close_x = 40 + button_left(0) + button_size() / 2;
    // button_left and button_top reckon from the window's first place at 100,100, so the 40 and 30
    // it was dragged by are added here and above.
    const int close_y = 30 + button_top() + button_size() / 2;
    XTestFakeMotionEvent(display, -1, close_x, close_y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeMotionEvent(display, -1, close_x - 100, close_y + 50, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    pump_for(200);
    EXPECT_FALSE(seen(PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE));
    // The same spot, now released on the button: the default procedure turns PLAT_SC_CLOSE into
    // PLAT_WM_CLOSE, which framed_proc swallows, so the window lives on until TearDown.
    click(close_x, close_y);
    pump_for(200);
    EXPECT_TRUE(seen(PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE));
    EXPECT_TRUE(seen(PLAT_WM_CLOSE, 0));
}
