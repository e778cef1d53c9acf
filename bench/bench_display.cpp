// The message queue and the paint path against a bare Xlib loop doing the
// same work: messages posted and read back per second (our queue in memory
// against X client messages through the server), and one paint round trip
// (an exposure to the end of the paint) under the display. The display
// cases need DISPLAY (the test command's Xvfb); they report an error
// without one.
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

namespace {

constexpr int BATCH = 64;

PlatLresult paint_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

PlatHwnd bench_window()
{
    static PlatHwnd hwnd = [] {
        PlatWndClassW wc{};
        wc.wnd_proc = paint_proc;
        wc.class_name = u"BenchWindow";
        plat_register_class_w(&wc);
        return plat_create_window_ex_w(0, u"BenchWindow", u"bench", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 0, 0, 200, 200,
                                       nullptr, 0, nullptr, nullptr);
    }();
    return hwnd;
}

void drain(PlatHwnd hwnd)
{
    PlatMsg msg;
    while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
        plat_dispatch_message_w(&msg);
    (void)hwnd;
}

void BM_QueuePostGet(benchmark::State& state)
{
    PlatHwnd hwnd = bench_window();
    drain(hwnd);
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i)
            plat_post_message_w(hwnd, PLAT_WM_USER, static_cast<PlatWparam>(i), 0);
        PlatMsg msg;
        for (int i = 0; i < BATCH; ++i) {
            (void)plat_get_message_w(&msg, hwnd, PLAT_WM_USER, PLAT_WM_USER);
            benchmark::DoNotOptimize(msg.wparam);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_QueuePostGet);

struct BareX {
    Display* display = nullptr;
    Window window = 0;
    Atom message = 0;
    BareX()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        XSetWindowAttributes attributes{};
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask, &attributes);
        XMapWindow(display, window);
        message = XInternAtom(display, "BENCH_MESSAGE", False);
        XSync(display, False);
        XEvent event;
        while (XPending(display))
            XNextEvent(display, &event);
    }
    ~BareX()
    {
        if (display)
            XCloseDisplay(display);
    }
};

void BM_XlibClientMessages(benchmark::State& state)
{
    BareX x;
    if (!x.display) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = x.window;
            event.xclient.message_type = x.message;
            event.xclient.format = 32;
            event.xclient.data.l[0] = i;
            XSendEvent(x.display, x.window, False, NoEventMask, &event);
        }
        XFlush(x.display);
        for (int i = 0; i < BATCH; ++i) {
            XEvent event;
            XNextEvent(x.display, &event);
            benchmark::DoNotOptimize(event.xclient.data.l[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_XlibClientMessages);

// An exposure made by the server, read by the layer, turned into WM_PAINT
// and painted (BeginPaint/EndPaint through the default procedure).
void BM_PaintRoundTrip(benchmark::State& state)
{
    PlatHwnd hwnd = bench_window();
    Display* display = plat_window_x_display(hwnd);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    const ::Window xid = plat_window_x_window(hwnd);
    drain(hwnd);
    for (auto _ : state) {
        XClearArea(display, xid, 10, 10, 50, 50, True);
        PlatMsg msg;
        do {
            (void)plat_get_message_w(&msg, nullptr, 0, 0);
            plat_dispatch_message_w(&msg);
        } while (msg.message != PLAT_WM_PAINT);
    }
}
BENCHMARK(BM_PaintRoundTrip);

void BM_XlibExposeRoundTrip(benchmark::State& state)
{
    BareX x;
    if (!x.display) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        XClearArea(x.display, x.window, 10, 10, 50, 50, True);
        XEvent event;
        do
            XNextEvent(x.display, &event);
        while (event.type != Expose);
        benchmark::DoNotOptimize(event.xexpose.width);
    }
}
BENCHMARK(BM_XlibExposeRoundTrip);

} // namespace

BENCHMARK_MAIN();
