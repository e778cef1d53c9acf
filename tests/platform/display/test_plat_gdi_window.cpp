// Window contexts: drawing on a window's back buffer at the client's place,
// limited to what is visible, and shown in the window. The X tests run on
// the test command's Xvfb and skip, saying so, without a display.
#include <gtest/gtest.h>

#include "platform/display/internal/gdi_internal.h"
#include "platform/display/internal/gdi_window.h"
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "tests/support/plat_message_pump.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cstdlib>

namespace {

using namespace plat_gdi;

TEST(PlatGdiWindow, ContextsDrawAtTheirOriginInsideWhatIsVisible)
{
    // A buffer without an X side: the same contexts, nothing shown.
    WindowBuffer* buffer = window_buffer_create(nullptr, 0, nullptr, 0, 20, 10);
    ASSERT_NE(buffer, nullptr);
    pixman_region32_t visible;
    pixman_region32_init_rect(&visible, 4, 2, 10, 6);  // buffer pixels
    PlatHdc dc = window_dc_open(buffer, nullptr, {4, 2}, &visible);
    ASSERT_NE(dc, nullptr);
    PlatRect box{};
    EXPECT_EQ(plat_get_clip_box(dc, &box), PLAT_SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 6);
    plat_select_object(dc, plat_get_stock_object(PLAT_BLACK_BRUSH));
    ASSERT_TRUE(plat_pat_blt(dc, -5, -5, 100, 100, PLAT_WHITENESS));
    ASSERT_TRUE(plat_set_pixel_v(dc, 0, 0, plat_rgb(255, 0, 0)));
    // Client (0, 0) is buffer (4, 2); nothing lands outside the visible area.
    EXPECT_EQ(plat_get_pixel(dc, 0, 0), plat_rgb(255, 0, 0));
    PlatHdc probe = window_dc_open(buffer, nullptr, {0, 0}, nullptr);
    EXPECT_EQ(plat_get_pixel(probe, 4, 2), plat_rgb(255, 0, 0));
    EXPECT_EQ(plat_get_pixel(probe, 13, 7), plat_rgb(255, 255, 255));
    EXPECT_EQ(plat_get_pixel(probe, 14, 7), 0u);
    EXPECT_EQ(plat_get_pixel(probe, 3, 2), 0u);
    // A window context is released by its window layer, not deleted.
    EXPECT_FALSE(plat_delete_dc(dc));
    EXPECT_TRUE(window_dc_release(dc, true));
    EXPECT_FALSE(window_dc_release(dc, true));
    // Growing keeps the pixels both sizes share.
    ASSERT_TRUE(window_buffer_resize(buffer, 30, 12));
    EXPECT_EQ(plat_get_pixel(probe, 4, 2), plat_rgb(255, 0, 0));
    EXPECT_EQ(plat_get_pixel(probe, 25, 11), 0u);
    pixman_region32_fini(&visible);
    window_buffer_destroy(buffer);  // closes the probe context too
}

class GdiOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !(m_probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        // Its shown windows take the focus and may cover another test's.
        ASSERT_TRUE(m_server_lock.Take());
    }
    void TearDown() override {
        if (!m_probe) return;
        settle_windows_on_x();
        XCloseDisplay(m_probe);
    }
    // The window's pixel as the server holds it.
    uint32_t pixel(Window window, int x, int y) {
        XSync(m_probe, False);
        XImage* image = XGetImage(m_probe, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xDEADBEEF;
        uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0x00FFFFFF;
        XDestroyImage(image);
        return p;
    }
    Display* m_probe = nullptr;
    XServerLock m_server_lock;
};

// A context of the desktop window reads the screen only when it is drawn
// on or read from: one taken for the screen's facts copies no pixels; one
// drawn on writes what it changed back to the screen at its release.
TEST_F(GdiOnX, AScreenContextReadsTheScreenOnlyWhenDrawnOn)
{
    const PlatHwnd desktop = plat_get_desktop_window();
    PlatHdc facts = plat_get_dc(desktop);
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(plat_get_device_caps(facts, PLAT_LOGPIXELSY), 96);
    EXPECT_EQ(plat_get_device_caps(facts, PLAT_HORZRES), DisplayWidth(m_probe, DefaultScreen(m_probe)));
    const PlatSize unread = window_buffer_size(facts->buffer);
    EXPECT_EQ(unread.cx, 1);
    EXPECT_EQ(unread.cy, 1);
    EXPECT_EQ(plat_release_dc(desktop, facts), 1);

    const Window root = DefaultRootWindow(m_probe);
    const uint32_t before = pixel(root, 7, 5);
    PlatHdc drawn = plat_get_dc(desktop);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(plat_get_pixel(drawn, 7, 5) & 0xFFFFFF, before);
    ASSERT_TRUE(plat_pat_blt(drawn, 7, 5, 1, 1, PLAT_DSTINVERT));
    const PlatSize read = window_buffer_size(drawn->buffer);
    EXPECT_EQ(read.cx, DisplayWidth(m_probe, DefaultScreen(m_probe)));
    EXPECT_EQ(plat_release_dc(desktop, drawn), 1);
    EXPECT_EQ(pixel(root, 7, 5), ~before & 0xFFFFFF);
    // Inverted back.
    PlatHdc again = plat_get_dc(desktop);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(plat_pat_blt(again, 7, 5, 1, 1, PLAT_DSTINVERT));
    EXPECT_EQ(plat_release_dc(desktop, again), 1);
    EXPECT_EQ(pixel(root, 7, 5), before);
}

TEST_F(GdiOnX, BufferInSharedMemoryIsShownAndKeptAcrossResizes)
{
    int screen = DefaultScreen(m_probe);
    Window window = XCreateSimpleWindow(m_probe, RootWindow(m_probe, screen), 0, 0, 32, 24, 0, 0, 0);
    XSelectInput(m_probe, window, StructureNotifyMask);
    XMapWindow(m_probe, window);
    XEvent event;
    do XNextEvent(m_probe, &event);
    while (event.type != MapNotify);
    WindowBuffer* buffer = window_buffer_create(m_probe, window, DefaultVisual(m_probe, screen),
                                                DefaultDepth(m_probe, screen), 32, 24);
    ASSERT_NE(buffer, nullptr);
    // A local server attaches the segment: the buffer is shared with it.
    EXPECT_TRUE(window_buffer_uses_shared_memory(buffer));
    PlatHdc dc = window_dc_open(buffer, nullptr, {0, 0}, nullptr);
    PlatRect r{4, 4, 12, 10};
    PlatHbrush green = plat_create_solid_brush(plat_rgb(0, 255, 0));
    plat_fill_rect(dc, &r, green);
    EXPECT_EQ(pixel(window, 5, 5), 0u) << "not shown before the context is released";
    ASSERT_TRUE(window_dc_release(dc, true));
    EXPECT_EQ(pixel(window, 5, 5), 0x0000FF00u);
    EXPECT_EQ(pixel(window, 12, 5), 0u);
    ASSERT_TRUE(window_buffer_resize(buffer, 64, 48));
    XResizeWindow(m_probe, window, 64, 48);
    dc = window_dc_open(buffer, nullptr, {0, 0}, nullptr);
    PlatRect far{50, 40, 60, 46};
    plat_fill_rect(dc, &far, green);
    // GdiFlush shows what the open contexts drew.
    plat_gdi_flush();
    EXPECT_EQ(pixel(window, 55, 42), 0x0000FF00u);
    EXPECT_EQ(pixel(window, 11, 9), 0x0000FF00u) << "the resize kept the drawn pixels";
    window_dc_release(dc, false);
    plat_delete_object(green);
    window_buffer_destroy(buffer);
    XDestroyWindow(m_probe, window);
}

int s_paints = 0;
PlatHdc s_source = nullptr;  // a 4x4 image the paint stretches to 8x8

PlatLresult painting_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam) {
    if (message != PLAT_WM_PAINT) return plat_def_window_proc_w(hwnd, message, wparam, lparam);
    PlatPaintStruct ps{};
    PlatHdc dc = plat_begin_paint(hwnd, &ps);
    if (dc) {
        PlatRect all{0, 0, 64, 48};
        PlatHbrush white = plat_create_solid_brush(plat_rgb(255, 255, 255));
        plat_fill_rect(dc, &all, white);
        plat_delete_object(white);
        PlatRect red{10, 5, 30, 20};
        PlatHbrush brush = plat_create_solid_brush(plat_rgb(255, 0, 0));
        plat_fill_rect(dc, &red, brush);
        plat_delete_object(brush);
        plat_set_stretch_blt_mode(dc, PLAT_COLORONCOLOR);
        plat_stretch_blt(dc, 40, 30, 8, 8, s_source, 0, 0, 4, 4, PLAT_SRCCOPY);
        ++s_paints;
    }
    plat_end_paint(hwnd, &ps);
    return 0;
}

TEST_F(GdiOnX, PaintedPixelsReachTheWindow)
{
    // The stretched source: a 4x4 checker of blue and green.
    s_source = plat_create_compatible_dc(nullptr);
    PlatBitmapInfo info{};
    info.bmiHeader = {sizeof(PlatBitmapInfoHeader), 4, -4, 1, 32, PLAT_BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    PlatHbitmap image = plat_create_dib_section(s_source, &info, PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i) px[i] = ((i / 4 + i % 4) % 2) ? 0x000000FF : 0x0000FF00;
    PlatHgdiobj old = plat_select_object(s_source, image);

    ASSERT_NE(test_window_class(u"GdiPaintTest", painting_proc), 0);
    PlatHwnd hwnd = plat_create_window_ex_w(0, u"GdiPaintTest", u"paint", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 50, 50, 64,
                                            48, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(pump_messages_until([] { return s_paints > 0; }));
    Window xid = plat_window_x_window(hwnd);
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(pixel(xid, 10, 5), 0x00FF0000u);
    EXPECT_EQ(pixel(xid, 29, 19), 0x00FF0000u);
    EXPECT_EQ(pixel(xid, 30, 19), 0x00FFFFFFu);
    EXPECT_EQ(pixel(xid, 9, 5), 0x00FFFFFFu);
    // Twice the size with COLORONCOLOR: each source pixel is a 2x2 block.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(xid, 40 + x, 30 + y), px[(y / 2) * 4 + x / 2] & 0x00FFFFFF) << x << "," << y;

    // An exposure is answered from the buffer without another paint.
    int before = s_paints;
    XClearArea(m_probe, xid, 0, 0, 64, 48, True);
    XSync(m_probe, False);
    pump_messages_until([] { return false; }, 300);
    EXPECT_EQ(s_paints, before);
    EXPECT_EQ(pixel(xid, 12, 6), 0x00FF0000u);

    // GetDC draws too, shown when released.
    PlatHdc dc = plat_get_dc(hwnd);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(plat_set_pixel_v(dc, 2, 2, plat_rgb(0, 0, 255)));
    EXPECT_EQ(plat_release_dc(hwnd, dc), 1);
    EXPECT_EQ(pixel(xid, 2, 2), 0x000000FFu);

    // Layered content comes from the source context, from its given corner.
    PlatHwnd layered = plat_create_window_ex_w(PLAT_WS_EX_LAYERED, u"GdiPaintTest", u"layered",
                                               PLAT_WS_POPUP | PLAT_WS_VISIBLE, 150, 50, 8, 8, nullptr, 0, nullptr,
                                               nullptr);
    ASSERT_NE(layered, nullptr);
    PlatPoint corner{2, 0};
    PlatSize size{2, 4};
    PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, 255, PLAT_AC_SRC_ALPHA};
    ASSERT_TRUE(plat_update_layered_window(layered, nullptr, nullptr, &size, s_source, &corner, 0, &blend,
                                           PLAT_ULW_ALPHA));
    Window layered_xid = plat_window_x_window(layered);
    EXPECT_EQ(pixel(layered_xid, 0, 0), px[2] & 0x00FFFFFF);
    EXPECT_EQ(pixel(layered_xid, 1, 3), px[15] & 0x00FFFFFF);
    plat_destroy_window(layered);

    plat_destroy_window(hwnd);
    plat_select_object(s_source, old);
    plat_delete_object(image);
    plat_delete_dc(s_source);
}

TEST_F(GdiOnX, AColourKeyShapesTheLayeredWindowToItsOtherPixels)
{
    // A 6 x 4 source in the key colour with a 2 x 2 block and one more pixel
    // of red: the window keeps those five pixels.
    const PlatColorRef key = plat_rgb(0, 0, 8);
    PlatHdc source = plat_create_compatible_dc(nullptr);
    PlatBitmapInfo info{};
    info.bmiHeader = {sizeof(PlatBitmapInfoHeader), 6, -4, 1, 32, PLAT_BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    PlatHbitmap image = plat_create_dib_section(source, &info, PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 24; ++i) px[i] = 0x00000008;
    for (int i : {7, 8, 13, 14, 23}) px[i] = 0x00FF0000;
    PlatHgdiobj old = plat_select_object(source, image);
    ASSERT_NE(test_window_class(u"GdiKeyTest", plat_def_window_proc_w), 0);
    PlatHwnd layered = plat_create_window_ex_w(PLAT_WS_EX_LAYERED | PLAT_WS_EX_TOOLWINDOW, u"GdiKeyTest", u"key",
                                               PLAT_WS_POPUP | PLAT_WS_VISIBLE, 200, 60, 6, 4, nullptr, 0, nullptr,
                                               nullptr);
    ASSERT_NE(layered, nullptr);
    const PlatPoint origin{0, 0};
    const PlatSize size{6, 4};
    const PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, 255, 0};
    ASSERT_TRUE(plat_update_layered_window(layered, nullptr, nullptr, &size, source, &origin, key, &blend,
                                           PLAT_ULW_COLORKEY | PLAT_ULW_ALPHA));
    const Window xid = plat_window_x_window(layered);
    auto shape_area = [&](int* count) {
        XSync(m_probe, False);
        int ordering = 0;
        XRectangle* rects = XShapeGetRectangles(m_probe, xid, ShapeBounding, count, &ordering);
        int area = 0;
        for (int i = 0; i < *count; ++i) area += rects[i].width * rects[i].height;
        if (rects) XFree(rects);
        return area;
    };
    int count = 0;
    EXPECT_EQ(shape_area(&count), 5);
    EXPECT_EQ(count, 2) << "the block and the lone pixel, banded";
    // A move alone keeps the shape; new pixels without the key drop it.
    const PlatPoint moved{220, 70};
    ASSERT_TRUE(plat_update_layered_window(layered, nullptr, &moved, nullptr, nullptr, nullptr, key, &blend,
                                           PLAT_ULW_ALPHA));
    EXPECT_EQ(shape_area(&count), 5);
    ASSERT_TRUE(plat_update_layered_window(layered, nullptr, nullptr, &size, source, &origin, 0, &blend,
                                           PLAT_ULW_ALPHA));
    EXPECT_EQ(shape_area(&count), 24);
    // SetLayeredWindowAttributes with the key shapes from the pixels held.
    ASSERT_TRUE(plat_set_layered_window_attributes(layered, key, 255, PLAT_LWA_COLORKEY));
    EXPECT_EQ(shape_area(&count), 5);
    plat_destroy_window(layered);
    plat_select_object(source, old);
    plat_delete_object(image);
    plat_delete_dc(source);
}

}  // namespace
