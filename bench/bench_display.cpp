// The message queue and the paint path against peers doing the same work:
// messages posted and read back per second (our queue in memory against a
// std::deque under a mutex and condition variable, and, for scale, X client
// messages through the server); an exposure repaired (ours from the
// window's retained buffer, a bare Xlib client from an image of its own,
// in shared memory where the server offers it, as the layer's buffer is,
// and then waiting as the layer does for the server to have read it), and
// an invalidated area painted through WM_PAINT. The display
// cases need DISPLAY (the test command's Xvfb); they report an error
// without one.
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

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

// The same in-memory work with the standard library: a deque of messages
// under a mutex, a reader that waits on a condition variable.
struct StdQueue {
    struct Message {
        void* window;
        uint32_t message;
        uintptr_t wparam;
        intptr_t lparam;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Message> messages;

    void post(const Message& message)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(message);
        }
        ready.notify_one();
    }
    Message get()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [this] { return !messages.empty(); });
        const Message message = messages.front();
        messages.pop_front();
        return message;
    }
};

void BM_StdDequePostGet(benchmark::State& state)
{
    StdQueue queue;
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i)
            queue.post({&queue, 0x0400, static_cast<uintptr_t>(i), 0});
        for (int i = 0; i < BATCH; ++i)
            benchmark::DoNotOptimize(queue.get().wparam);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_StdDequePostGet);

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
    state.SetLabel("through the X server");
}
BENCHMARK(BM_XlibClientMessages);

// An exposure made by the server and read by the layer, which repairs it
// from the window's retained buffer (no WM_PAINT): from the clearing to the
// server having drawn the repair.
void BM_ExposeRepair(benchmark::State& state)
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
        XSync(display, False);
        drain(hwnd);
        XSync(display, False);
    }
    state.SetLabel("repaired from the retained buffer");
}
BENCHMARK(BM_ExposeRepair);

// An area invalidated by the program: WM_PAINT made, painted through the
// default procedure (BeginPaint/EndPaint) and shown, to the server having
// drawn it.
void BM_InvalidatePaint(benchmark::State& state)
{
    PlatHwnd hwnd = bench_window();
    Display* display = plat_window_x_display(hwnd);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    drain(hwnd);
    const PlatRect area{10, 10, 60, 60};
    for (auto _ : state) {
        plat_invalidate_rect(hwnd, &area, 1);
        PlatMsg msg;
        do {
            (void)plat_get_message_w(&msg, nullptr, 0, 0);
            plat_dispatch_message_w(&msg);
        } while (msg.message != PLAT_WM_PAINT);
        XSync(display, False);
    }
    state.SetLabel("WM_PAINT");
}
BENCHMARK(BM_InvalidatePaint);

// The bare client's repair: the Expose read, the area put back from an
// image of its own, to the server having drawn it. An image in shared
// memory may not be drawn into again before the server has read it: the
// client waits for that after the put, as the layer's repair does.
void BM_XlibExposePutImage(benchmark::State& state)
{
    BareX x;
    if (!x.display) {
        state.SkipWithError("no X display");
        return;
    }
    const int screen = DefaultScreen(x.display);
    const int depth = DefaultDepth(x.display, screen);
    Visual* visual = DefaultVisual(x.display, screen);
    XShmSegmentInfo segment{};
    segment.shmid = -1;
    XImage* image = nullptr;
    if (XShmQueryExtension(x.display)) {
        image = XShmCreateImage(x.display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment, 200, 200);
        if (image)
            segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * 200, IPC_CREAT | 0600);
        if (segment.shmid >= 0) {
            segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
            segment.readOnly = False;
            XShmAttach(x.display, &segment);
            XSync(x.display, False);
            shmctl(segment.shmid, IPC_RMID, nullptr);
        } else if (image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    const bool shared = image != nullptr;
    if (!shared) {
        auto* pixels = static_cast<char*>(std::calloc(200 * 200, 4));
        image = XCreateImage(x.display, visual, static_cast<unsigned>(depth), ZPixmap, 0, pixels, 200, 200, 32, 0);
    }
    GC gc = XCreateGC(x.display, x.window, 0, nullptr);
    for (auto _ : state) {
        XClearArea(x.display, x.window, 10, 10, 50, 50, True);
        XEvent event;
        do
            XNextEvent(x.display, &event);
        while (event.type != Expose);
        const auto width = static_cast<unsigned>(event.xexpose.width);
        const auto height = static_cast<unsigned>(event.xexpose.height);
        if (shared) {
            XShmPutImage(x.display, x.window, gc, image, event.xexpose.x, event.xexpose.y, event.xexpose.x,
                         event.xexpose.y, width, height, False);
            XSync(x.display, False);
        } else {
            XPutImage(x.display, x.window, gc, image, event.xexpose.x, event.xexpose.y, event.xexpose.x,
                      event.xexpose.y, width, height);
        }
        XSync(x.display, False);
    }
    XFreeGC(x.display, gc);
    if (shared) {
        XShmDetach(x.display, &segment);
        XSync(x.display, False);
        shmdt(segment.shmaddr);
        image->data = nullptr;
    }
    XDestroyImage(image); // frees the pixels of an image of our own memory
    state.SetLabel(shared ? "shared memory" : "copied through the connection");
}
BENCHMARK(BM_XlibExposePutImage);

} // namespace

BENCHMARK_MAIN();
