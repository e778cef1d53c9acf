// AnimateWindow on the test command's X server: with xcompmgr started for
// the test, a blend steps the window's opacity and a slide moves and clips
// its X window, each ending with the window shown at its place; without a
// compositor the window shows at once. What the server shows is watched
// from a connection of the test's own on another thread while the
// animation holds this one. Skipped, saying so, without a display.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "tests/support/plat_message_pump.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"

#include <X11/extensions/shape.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

constexpr int32_t kLeft = 200, kTop = 150, kWidth = 120, kHeight = 80;

PlatLresult red_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_PAINT) {
        PlatPaintStruct ps{};
        PlatHdc dc = plat_begin_paint(hwnd, &ps);
        PlatHbrush red = plat_create_solid_brush(plat_rgb(255, 0, 0));
        PlatRect client{};
        plat_get_client_rect(hwnd, &client);
        plat_fill_rect(dc, &client, red);
        plat_delete_object(red);
        plat_end_paint(hwnd, &ps);
        return 0;
    }
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// The X window's shape: its rectangles' bounding box as {left, top, right, bottom}.
std::vector<int> shape_box(Display* display, ::Window window)
{
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    std::vector<int> box{0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const XRectangle& r = rects[i];
        if (i == 0 || r.x < box[0])
            box[0] = r.x;
        if (i == 0 || r.y < box[1])
            box[1] = r.y;
        if (i == 0 || r.x + r.width > box[2])
            box[2] = r.x + r.width;
        if (i == 0 || r.y + r.height > box[3])
            box[3] = r.y + r.height;
    }
    if (rects != nullptr)
        XFree(rects);
    return box;
}

class Animation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !reader.Open())
            GTEST_SKIP() << "no X display (the test command starts Xvfb on :99)";
        ASSERT_TRUE(lock.Take());
        ASSERT_NE(test_window_class(u"AnimatedWindow", red_proc), 0);
        hwnd = plat_create_window_ex_w(0, u"AnimatedWindow", u"", PLAT_WS_POPUP, kLeft, kTop, kWidth, kHeight,
                                       nullptr, 0, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        xid = plat_window_x_window(hwnd);
        ASSERT_NE(xid, 0u);
    }
    void TearDown() override
    {
        if (hwnd != nullptr)
            plat_destroy_window(hwnd);
        pump_messages_for(20);
        settle_windows_on_x();
        compositor.Stop();
    }
    // Whether the server comes to show the window as wanted within a
    // second (the layer's requests and the reader's meet in no set order).
    bool shows(bool wanted)
    {
        for (int tries = 0; tries < 200; ++tries) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(reader.display(), xid, &attributes) &&
                (attributes.map_state == IsViewable) == wanted)
                return true;
            pump_messages_for(5);
        }
        return false;
    }
    // Runs the animation, with the time it took in milliseconds.
    int32_t animate(uint32_t time, uint32_t flags, long* took)
    {
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = plat_animate_window(hwnd, time, flags);
        *took = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        return result;
    }

    XServerLock lock;
    XPixelReader reader;
    Compositor compositor;
    PlatHwnd hwnd = nullptr;
    ::Window xid = 0;
};

TEST_F(Animation, WithoutACompositorTheWindowShowsAndHidesAtOnce)
{
    if (reader.CompositorRuns())
        GTEST_SKIP() << "a compositing manager runs on this display";
    long took = 0;
    XValueWatcher opacity([this](Display* display) { return x_window_opacity(display, xid); });
    EXPECT_EQ(animate(2000, PLAT_AW_BLEND, &took), 1);
    EXPECT_LT(took, 1000) << "no frames without a compositor";
    EXPECT_EQ(plat_is_window_visible(hwnd), 1);
    EXPECT_TRUE(shows(true));
    EXPECT_EQ(animate(2000, PLAT_AW_BLEND, &took), 0) << "shown already";
    EXPECT_EQ(animate(2000, PLAT_AW_SLIDE | PLAT_AW_HOR_POSITIVE | PLAT_AW_HIDE, &took), 1);
    EXPECT_EQ(plat_is_window_visible(hwnd), 0);
    EXPECT_EQ(opacity.Stop(), (std::set<int64_t>{-1})) << "the opacity is never touched";
    // A slide or roll needs a direction, and a blend a top-level window.
    EXPECT_EQ(animate(200, PLAT_AW_SLIDE, &took), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    PlatHwnd child = plat_create_window_ex_w(0, u"AnimatedWindow", u"", PLAT_WS_CHILD, 0, 0, 10, 10, hwnd, 0,
                                             nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(plat_animate_window(child, 200, PLAT_AW_BLEND), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_is_window_visible(child), 0);
}

TEST_F(Animation, UnderACompositorABlendShowsThroughOpacitiesBetweenAndEndsOpaque)
{
    if (!compositor.Start(reader))
        GTEST_SKIP() << "xcompmgr is not installed or did not take the screen";
    XValueWatcher opacity([this](Display* display) { return x_window_opacity(display, xid); });
    long took = 0;
    ASSERT_EQ(animate(200, PLAT_AW_BLEND, &took), 1);
    const std::set<int64_t> seen = opacity.Stop();
    EXPECT_GE(took, 200);
    int between = 0;
    for (int64_t value : seen)
        between += value > 0 && value < 0xFFFFFFFF;
    EXPECT_GE(between, 3) << "opacities seen: " << seen.size();
    EXPECT_EQ(plat_is_window_visible(hwnd), 1);
    EXPECT_TRUE(shows(true));
    EXPECT_EQ(reader.Opacity(xid), -1) << "opaque: the property is gone";
    EXPECT_TRUE(pump_messages_until([&] { return reader.Pixel(kLeft + 10, kTop + 10) == 0xFF0000u; }, 2000))
        << std::hex << reader.Pixel(kLeft + 10, kTop + 10);

    // A blend out ends hidden, with the window's own opacity back.
    ASSERT_EQ(animate(100, PLAT_AW_BLEND | PLAT_AW_HIDE, &took), 1);
    EXPECT_EQ(plat_is_window_visible(hwnd), 0);
    EXPECT_TRUE(shows(false));
    EXPECT_EQ(reader.Opacity(xid), -1);
}

TEST_F(Animation, UnderACompositorASlideComesInFromItsEdgeAndEndsAtTheWindowsPlace)
{
    if (!compositor.Start(reader))
        GTEST_SKIP() << "xcompmgr is not installed or did not take the screen";
    XValueWatcher left([this](Display* display) { return x_window_left(display, xid); });
    long took = 0;
    ASSERT_EQ(animate(200, PLAT_AW_SLIDE | PLAT_AW_HOR_POSITIVE, &took), 1);
    const std::set<int64_t> lefts = left.Stop();
    EXPECT_GE(took, 200);
    int coming = 0;
    for (int64_t x : lefts)
        coming += x > kLeft - kWidth && x < kLeft;
    EXPECT_GE(coming, 3) << "positions seen: " << lefts.size();
    EXPECT_EQ(*lefts.rbegin(), kLeft) << "never past its place";
    EXPECT_EQ(x_window_left(reader.display(), xid), kLeft);
    EXPECT_EQ(shape_box(reader.display(), xid), (std::vector<int>{0, 0, kWidth, kHeight})) << "unclipped again";
    PlatRect rect{};
    ASSERT_TRUE(plat_get_window_rect(hwnd, &rect));
    EXPECT_EQ(rect.left, kLeft);
    EXPECT_TRUE(shows(true));
    EXPECT_TRUE(pump_messages_until([&] { return reader.Pixel(kLeft + 2, kTop + 2) == 0xFF0000u; }, 2000))
        << std::hex << reader.Pixel(kLeft + 2, kTop + 2);

    // Out to the right: hidden, and back at its place for the next show.
    ASSERT_EQ(animate(100, PLAT_AW_SLIDE | PLAT_AW_HOR_POSITIVE | PLAT_AW_HIDE, &took), 1);
    EXPECT_TRUE(shows(false));
    EXPECT_EQ(x_window_left(reader.display(), xid), kLeft);
    EXPECT_EQ(shape_box(reader.display(), xid), (std::vector<int>{0, 0, kWidth, kHeight}));
}

} // namespace
