// The Windows drawing row on windows of the test command's X server: paint
// and double-buffered contexts, the window properties and buffers of
// layered windows, and, with a compositing manager started for the test,
// translucent windows and the menu fade as the screen shows them. Without a
// display the tests skip, saying so; without xcompmgr the composited ones do.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "tests/support/plat_message_pump.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"
#include "tests/ui/graphics/drawing_fixture.h"

namespace {

constexpr char16_t kClass[] = u"GfxTestWindow";
uint32_t s_fill = ui_color_rgb(255, 0, 0); // what every window paints itself with
int32_t s_fill_alpha = 0;                   // then, when set, the alpha it gives its pixels
int s_paints = 0;

void paint_client(PlatHwnd hwnd, ui_gfx* gfx)
{
    PlatRect client{};
    (void)plat_get_client_rect(hwnd, &client);
    (void)_ui_gfx_set_fg_color(gfx, static_cast<int32_t>(s_fill));
    (void)_ui_gfx_fill_rect(gfx, 0, 0, 0, client.right, client.bottom);
    if (s_fill_alpha != 0)
        (void)_ui_gfx_fill_rect(gfx, static_cast<ui_gfx_brush>(s_fill_alpha), 0, 0, client.right, client.bottom);
}

PlatLresult procedure(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_PAINT) {
        PlatPaintStruct ps{};
        ui_gfx gfx;
        _ui_gfx_begin_paint(hwnd, &ps, &gfx);
        paint_client(hwnd, &gfx);
        _ui_gfx_end_paint(hwnd, &ps, &gfx);
        ++s_paints;
        return 0;
    }
    if (message == PLAT_WM_PRINT) {
        ui_gfx gfx;
        (void)_ui_gfx_open_native(hwnd, reinterpret_cast<void*>(wparam), &gfx);
        paint_client(hwnd, &gfx);
        (void)_ui_gfx_close(&gfx);
        return 0;
    }
    if (message == PLAT_WM_ERASEBKGND)
        return 1;
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// The process's top-level windows of the class named.
std::vector<PlatHwnd> windows_of_class(const char16_t* name)
{
    struct Search {
        const char16_t* name;
        std::vector<PlatHwnd> found;
    } search{name, {}};
    (void)plat_enum_windows(
        [](PlatHwnd hwnd, PlatLparam data) -> int32_t {
            auto* s = reinterpret_cast<Search*>(data);
            char16_t buffer[64] = {};
            if (plat_get_class_name_w(hwnd, buffer, 64) > 0 && std::u16string_view(buffer) == s->name)
                s->found.push_back(hwnd);
            return 1;
        },
        reinterpret_cast<PlatLparam>(&search));
    return search.found;
}

struct WindowGfxTest : DrawingTest {
    XServerLock lock;
    XPixelReader reader;
    std::vector<PlatHwnd> windows;

    void SetUp() override
    {
        if (!have_display() || !reader.Open())
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        ASSERT_TRUE(lock.Take());
        DrawingTest::SetUp();
        ui_plat_queries queries{};
        drawing_fill_platform_table(&queries);
        queries.call_window_proc = [](void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
            return procedure(static_cast<PlatHwnd>(window), message, wparam, lparam);
        };
        queries.set_window_region = [](void* window, void* region, int32_t redraw) {
            return plat_set_window_rgn(static_cast<PlatHwnd>(window), static_cast<PlatHrgn>(region), redraw) ? 0 : -1;
        };
        _ui_plat_set_queries(&queries);
        ASSERT_NE(test_window_class(kClass, procedure), 0);
        s_fill = ui_color_rgb(255, 0, 0);
        s_fill_alpha = 0;
        s_paints = 0;
    }
    void TearDown() override
    {
        for (PlatHwnd hwnd : windows) {
            (void)win_gfx_window_buffer(hwnd, 0, 0);
            (void)plat_destroy_window(hwnd);
        }
        pump_messages_for(50);
        settle_windows_on_x();
        if (screen != nullptr)
            DrawingTest::TearDown();
    }

    PlatHwnd make(int32_t x, int32_t y, int32_t width, int32_t height, PlatHwnd parent = nullptr, uint32_t ex_style = 0)
    {
        const uint32_t style = (parent != nullptr ? PLAT_WS_CHILD : PLAT_WS_POPUP) | PLAT_WS_VISIBLE;
        PlatHwnd hwnd =
            plat_create_window_ex_w(ex_style, kClass, u"", style, x, y, width, height, parent, 0, nullptr, nullptr);
        if (hwnd != nullptr && parent == nullptr)
            windows.push_back(hwnd);
        return hwnd;
    }
    static bool near(uint32_t pixel, uint32_t expected, int tolerance)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>(pixel >> shift & 0xFF), b = static_cast<int>(expected >> shift & 0xFF);
            if (std::abs(a - b) > tolerance)
                return false;
        }
        return true;
    }
};

TEST_F(WindowGfxTest, AWindowContextFilledRedInItsPaintReadsRed)
{
    PlatHwnd hwnd = make(40, 40, 64, 48);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(pump_messages_until([] { return s_paints > 0; }));
    EXPECT_TRUE(pump_messages_until([&] { return reader.Pixel(70, 60) == 0xFF0000u; }, 1000)) << std::hex << reader.Pixel(70, 60);
    // A double buffer without target opens a window context of its own and
    // closes it with itself, which shows what it drew.
    ui_gfx buffered;
    ASSERT_EQ(_ui_gfx_open_double_buffered(hwnd, nullptr, &buffered), 0);
    EXPECT_NE(buffered.native, nullptr);
    EXPECT_EQ(buffered.flags & UI_GFX_PASS_THROUGH, 0u);
    EXPECT_EQ(buffered.width, 64);
    (void)_ui_gfx_set_fg_color(&buffered, static_cast<int32_t>(ui_color_rgb(0, 0, 255)));
    EXPECT_EQ(_ui_gfx_fill_rect(&buffered, 0, 0, 0, 64, 48), 0);
    EXPECT_EQ(_ui_gfx_close(&buffered), 0);
    EXPECT_TRUE(pump_messages_until([&] { return reader.Pixel(70, 60) == 0x0000FFu; }, 1000)) << std::hex << reader.Pixel(70, 60);
}

TEST_F(WindowGfxTest, LayeredWindowPropertiesAndBuffers)
{
    PlatHwnd top = make(10, 10, 64, 64);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(win_gfx_window_alpha(top, -1), 255) << "never set";
    EXPECT_EQ(win_gfx_window_alpha(top, 0), 0);
    EXPECT_EQ(win_gfx_window_alpha(top, -1), 0);
    (void)win_gfx_window_alpha(top, 255);
    // A resized buffer keeps the pixels both sizes share.
    PlatHbitmap buffer = win_gfx_window_buffer(top, 8, 8);
    ASSERT_NE(buffer, nullptr);
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    ASSERT_EQ(win_gfx_bitmap32_lookup(buffer, &pixels, &stride), 1);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            std::memset(pixels + y * stride + x * 4, 0x40 + x + 8 * y, 4);
    PlatHbitmap resized = win_gfx_window_buffer(top, 4, 12);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(win_gfx_bitmap32_lookup(buffer, nullptr, nullptr), 0) << "the old buffer is gone";
    EXPECT_EQ(win_gfx_window_buffer(top, -32768, 0), resized);
    ASSERT_EQ(win_gfx_bitmap32_lookup(resized, &pixels, &stride), 1);
    EXPECT_EQ(stride, 16);
    EXPECT_EQ(pixels[1 * stride + 3 * 4], 0x40 + 3 + 8);
    EXPECT_EQ(pixels[7 * stride + 0 * 4 + 3], 0x40 + 56);
    EXPECT_EQ(pixels[10 * stride + 2 * 4 + 3], 0) << "new pixels are clear";

    // A child of a buffered top-level with a pending update draws nothing:
    // the coming paint draws everything.
    win_gfx_window_buffer(top, 64, 64);
    PlatHwnd child = make(8, 4, 20, 10, top);
    ASSERT_NE(child, nullptr);
    pump_messages_for(50);
    (void)plat_invalidate_rect(top, nullptr, 0);
    ui_gfx gfx;
    EXPECT_EQ(_ui_gfx_open_window(child, 0, &gfx), 0);
    EXPECT_EQ(gfx.native, nullptr);
    EXPECT_EQ(_ui_gfx_fill_rects(&gfx, 0, nullptr, 0), -1);
    EXPECT_EQ(_ui_gfx_close(&gfx), 0);
    // Without one it draws into the buffer at its place, clipped to itself.
    (void)plat_validate_rect(top, nullptr);
    ASSERT_EQ(_ui_gfx_open_window(child, 0, &gfx), 0);
    ASSERT_NE(gfx.native, nullptr);
    EXPECT_EQ(gfx.depth, 32u);
    EXPECT_EQ(gfx.width, 20);
    (void)_ui_gfx_set_fg_color(&gfx, static_cast<int32_t>(ui_color_rgb(0, 255, 0)));
    EXPECT_EQ(_ui_gfx_fill_rect(&gfx, 0, -5, -5, 100, 100), 0);
    ASSERT_EQ(win_gfx_bitmap32_lookup(win_gfx_window_buffer(top, -32768, -32768), &pixels, &stride), 1);
    auto at = [&](int32_t x, int32_t y) {
        uint32_t value = 0;
        std::memcpy(&value, pixels + y * stride + x * 4, 4);
        return value;
    };
    EXPECT_EQ(at(8, 4), 0xFF00FF00u);
    EXPECT_EQ(at(27, 13), 0xFF00FF00u);
    EXPECT_EQ(at(28, 13), 0xFFFF0000u) << "the top-level's own paint";
    EXPECT_EQ(at(7, 4), 0xFFFF0000u);
    EXPECT_EQ(_ui_gfx_close(&gfx), 0);
    (void)plat_destroy_window(child);
}

TEST_F(WindowGfxTest, WithoutACompositorOnlyTheWindowAlphaIsServed)
{
    if (reader.CompositorRuns())
        GTEST_SKIP() << "a compositing manager runs on this display";
    PlatHwnd hwnd = make(20, 20, 32, 32);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(_ui_gfx_set_window_translucency(hwnd, 32, 32), -1);
    EXPECT_EQ(win_gfx_window_buffer(hwnd, -32768, -32768), nullptr);
    ui_gfx image;
    open(&image, 32);
    ui_gfx_bitmap bitmap = _ui_gfx_detach_bitmap(&image);
    ASSERT_NE(bitmap, nullptr);
    (void)_ui_gfx_close_memory(&image);
    const ui_rect rect{0, 0, 16, 16};
    EXPECT_EQ(_ui_gfx_fade_window(bitmap, &rect, 250), -1);
    EXPECT_EQ(plat_get_object_type(as_bitmap(bitmap)), PLAT_OBJ_BITMAP) << "the caller keeps it";
    EXPECT_EQ(_ui_gfx_bitmap_delete(&bitmap), 0);
    const Window xid = plat_window_x_window(hwnd);
    EXPECT_EQ(reader.Opacity(xid), -1);
    EXPECT_EQ(_ui_gfx_set_window_alpha(hwnd, 255), 0);
    EXPECT_EQ(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_LAYERED, 0) << "opaque stays plain";
    EXPECT_EQ(_ui_gfx_set_window_alpha(hwnd, 128), 0);
    EXPECT_NE(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_LAYERED, 0);
    // The property reaches the server through the layer's own connection.
    const auto expected = static_cast<int64_t>(128ull * 0xFFFFFFFFull / 255);
    EXPECT_TRUE(pump_messages_until([&] { return reader.Opacity(xid) == expected; }, 2000)) << reader.Opacity(xid);
}

TEST(WindowGfxFade, EveryDurationEndsAndTwoHundredFiftyMillisecondsTakeElevenTicks)
{
    const std::pair<int32_t, int32_t> steps[] = {{250, 25}, {100, 63}, {6375, 1}, {6400, 1}, {0, 256}, {-5, 256}};
    for (const auto& [duration, step] : steps)
        EXPECT_EQ(win_gfx_fade_step(duration), step) << duration;
    int32_t alpha = 255, ticks = 0;
    std::vector<int32_t> shown;
    while ((alpha -= win_gfx_fade_step(250)) >= 0) {
        shown.push_back(alpha);
        ++ticks;
    }
    EXPECT_EQ(ticks + 1, 11);
    EXPECT_EQ(shown.front(), 230);
    EXPECT_EQ(shown.back(), 5);
}

struct CompositedTest : WindowGfxTest {
    Compositor compositor;

    void SetUp() override
    {
        WindowGfxTest::SetUp();
        if (IsSkipped())
            return;
        if (!compositor.Start(reader))
            GTEST_SKIP() << "xcompmgr is not installed or did not take the screen";
    }
    void TearDown() override
    {
        WindowGfxTest::TearDown();
        compositor.Stop();
    }
};

TEST_F(CompositedTest, ATranslucentWindowShowsWhatLiesBeneath)
{
    s_fill = ui_color_rgb(255, 255, 255);
    PlatHwnd under = make(300, 300, 128, 128);
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(pump_messages_until([] { return s_paints > 0; }));
    s_fill = ui_color_rgb(255, 0, 0);
    s_fill_alpha = 128;
    PlatHwnd over = make(332, 332, 64, 64);
    ASSERT_NE(over, nullptr);
    pump_messages_for(100);
    ASSERT_EQ(_ui_gfx_set_window_translucency(over, 64, 64), 0);
    EXPECT_NE(win_gfx_window_buffer(over, -32768, -32768), nullptr);
    const bool blended = pump_messages_until([&] { return near(reader.Pixel(360, 360), 0xFF7F7F, 2); }, 3000);
    EXPECT_TRUE(blended) << std::hex << reader.Pixel(360, 360);
    EXPECT_TRUE(near(reader.Pixel(310, 310), 0xFFFFFF, 2)) << std::hex << reader.Pixel(310, 310);
    // Off again: the window is drawn opaque.
    EXPECT_EQ(_ui_gfx_set_window_translucency(over, 0, 0), 0);
    EXPECT_EQ(win_gfx_window_buffer(over, -32768, -32768), nullptr);
    (void)plat_invalidate_rect(over, nullptr, 0);
    s_fill_alpha = 0;
    EXPECT_TRUE(pump_messages_until([&] { return near(reader.Pixel(360, 360), 0xFF0000, 2); }, 3000))
        << std::hex << reader.Pixel(360, 360);
}

TEST_F(CompositedTest, AFadeGrowsFainterEachTickAndNeverTakesTheFocus)
{
    s_fill = ui_color_rgb(255, 255, 255);
    PlatHwnd under = make(500, 500, 64, 64);
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(pump_messages_until([&] { return near(reader.Pixel(530, 530), 0xFFFFFF, 2); }));
    ui_gfx image;
    open(&image, 32, 64, 64);
    (void)_ui_gfx_set_fg_color(&image, static_cast<int32_t>(ui_color_rgb(0, 0, 0)));
    (void)_ui_gfx_fill_rect(&image, 0, 0, 0, 64, 64);
    ui_gfx_bitmap bitmap = _ui_gfx_detach_bitmap(&image);
    (void)_ui_gfx_close_memory(&image);
    const ui_rect rect{500, 500, 64, 64};
    const uint32_t start = plat_get_tick_count();
    // A fade of two seconds keeps its dark frames on screen for half a second,
    // long enough for a compositor slowed by a loaded machine to show one.
    // The fade's window exists once the call returns; an earlier fade's may
    // still be closing. Other test processes on the display may move the
    // focus among their own windows meanwhile, so what is watched is that it
    // never lands on this fade's.
    const std::vector<PlatHwnd> earlier = windows_of_class(u"Fade");
    ASSERT_EQ(_ui_gfx_fade_window(bitmap, &rect, 2000), 0);
    ::Window fade_window = 0;
    for (PlatHwnd hwnd : windows_of_class(u"Fade"))
        if (std::find(earlier.begin(), earlier.end(), hwnd) == earlier.end())
            fade_window = plat_window_x_window(hwnd);
    ASSERT_NE(fade_window, 0u);
    bool fade_focused = false;
    const auto watch_focus = [&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(reader.display(), &focus, &revert);
        fade_focused = fade_focused || focus == fade_window;
    };
    // The shown fade starts black over the white window and lightens to white.
    // Its window is mapped by the fade thread, so the first frame is awaited
    // before the frames are gathered.
    std::vector<int> levels;
    const bool began = pump_messages_until([&] { return (reader.Pixel(530, 530) & 0xFF) < 64; }, 3000);
    ASSERT_TRUE(began) << "the fade never showed its first frame";
    const bool ended = pump_messages_until(
        [&] {
            watch_focus();
            const int level = static_cast<int>(reader.Pixel(530, 530) & 0xFF);
            if (levels.empty() || level != levels.back())
                levels.push_back(level);
            return level >= 253;
        },
        10000);
    const uint32_t took = plat_get_tick_count() - start;
    // The end is awaited for a bounded time above; how long past the fade's
    // own two seconds it takes depends on the machine's load, so only the lower
    // bound says that the duration was kept.
    EXPECT_TRUE(ended);
    EXPECT_GE(took, 1800u);
    ASSERT_GE(levels.size(), 3u) << "several frames in between";
    EXPECT_LT(levels.front(), 64);
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_GE(levels[i] + 2, levels[i - 1]) << "frame " << i << " is darker than the one before";
    EXPECT_FALSE(fade_focused);
}

} // namespace
