// Toolkit windows on a real X server (the test command's Xvfb, no window
// manager): the stacking order the server shows, animated shows with and
// without a compositing manager, WM_DELETE_WINDOW from another client, and
// the capture taken while the left button is held down by XTest. Skipped, saying so, without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_input.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/platform/window_fixture.h"

namespace {

// Drives toolkit windows against a live X server and judges them by what the server reports over a
// second connection, not by the toolkit's own records. The set-up opens that connection and takes
// the server lock before the inherited set-up creates the application window. Each test then makes
// a request through the toolkit, pumps messages so that it can take effect, and asks the server
// for stacking, mapping or position. The two connections share no ordering, which is why pumping,
// syncing or retrying stands between a request and its check.
struct WindowOnX : NativeWindowTest {
    // Null also marks a skipped test: TearDown reads it to know whether there is anything to undo.
    Display* probe = nullptr;
    XServerLock lock;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0' || (probe = XOpenDisplay(nullptr)) == nullptr)
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        ASSERT_TRUE(lock.Take());
        // Must be cleared before the inherited SetUp, which otherwise removes DISPLAY from the
        // environment and leaves the windows without a server.
        headless = false;
        NativeWindowTest::SetUp();
        ASSERT_TRUE(plat_open_display());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped, and then the inherited set-up has not
        // run.
        if (probe == nullptr)
            return;
        NativeWindowTest::TearDown();
        XCloseDisplay(probe);
    }
    // Makes a window at rect, shows it and pumps for 50 ms. A failed creation comes back as null,
    // so callers assert on the result.
    ui_window* shown(ui_rect rect)
    {
        ui_window* window = make(UI_WINDOW_ACTIVATABLE, nullptr, rect);
        if (window != nullptr)
            _ui_window_set_hidden_many(&window, 1, 0, 1);
        pump_for(50);
        return window;
    }
    void pump_for(uint32_t milliseconds)
    {
        const uint32_t start = plat_get_tick_count();
        // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10
        // gives 32. Each wait is capped at 10 ms so that an idle queue cannot hold the loop far
        // past its deadline.
        while (plat_get_tick_count() - start < milliseconds) {
            PlatMsg msg;
            while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE)) {
                plat_translate_message(&msg);
                plat_dispatch_message_w(&msg);
            }
            (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10, PLAT_QS_ALLINPUT, 0);
        }
    }
    // The process that owns a window, from its _NET_WM_PID; 0 when unknown.
    long window_pid(::Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = 0;
        // A missing property still returns Success, with no items, so the item count is what tells
        // a real answer. Xlib hands out format 32 data as longs, even where a long has 64 bits,
        // hence the cast below.
        if (XGetWindowProperty(probe, window, XInternAtom(probe, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &items, &after, &data) == Success &&
            data != nullptr && items == 1)
            pid = *reinterpret_cast<long*>(data);
        if (data != nullptr)
            XFree(data);
        return pid;
    }
    // The server's shown top-level windows of this process, bottom first,
    // by their x position.
    std::vector<int> server_order()
    {
        // Syncs the probe's connection only; requests the toolkit has not yet sent are unaffected,
        // so callers pump first.
        XSync(probe, False);
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(probe, DefaultRootWindow(probe), &root, &parent, &children, &count);
        std::vector<int> order;
        for (unsigned i = 0; i < count; ++i) {
            // Leaves out windows of other clients on the display. An unknown owner gives 0, which
            // matches no process of ours.
            const bool ours = window_pid(children[i]) == static_cast<long>(getpid());
            XWindowAttributes attributes{};
            if (ours && XGetWindowAttributes(probe, children[i], &attributes) && attributes.map_state == IsViewable)
                order.push_back(attributes.x);
        }
        XFree(children);
        return order;
    }
    ::Window server_window_at(int x)
    {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(probe, DefaultRootWindow(probe), &root, &parent, &children, &count);
        ::Window found = 0;
        // Children come bottom first and the loop does not stop at a match, so the topmost
        // viewable window at x wins; 0 means there is none. Owners are not checked here.
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(probe, children[i], &attributes) && attributes.x == x &&
                attributes.map_state == IsViewable)
                found = children[i];
        }
        XFree(children);
        return found;
    }
};

} // namespace

TEST_F(WindowOnX, TheServerStacksAsTheWindowStack)
{
    std::vector<ui_window*> w;
    // The distinct x positions 100, 110, 120 and 130 serve as the windows' names in the server's
    // list.
    for (int i = 0; i < 4; ++i)
        w.push_back(shown(ui_rect{100 + 10 * i, 100 + 10 * i, 200, 150}));
    for (ui_window* window : w)
        ASSERT_NE(window, nullptr);
    // Windows 3 and 0 go, in that order, directly behind window 1, while window 2 stays in front.
    ui_window* moved[] = {w[3], w[0]};
    _ui_window_restack(moved, 2, 1, w[1]);
    pump_for(50);
    // The stack from the top: 2, 1, 3, 0; the server lists the bottom first.
    EXPECT_EQ(server_order(), (std::vector<int>{100, 130, 110, 120}));
}

// The toolkit's animated show: at once without a compositing manager; with
// one a blend (direction 0) passes through opacities between clear and
// opaque, and a slide (direction 6, to the right) comes in from the left and
// ends at the window's place. The hide names no animation and is at once.
TEST_F(WindowOnX, AnAnimatedShowBlendsOrSlidesUnderACompositorAndIsAtOnceWithoutOne)
{
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    if (reader.CompositorRuns())
        GTEST_SKIP() << "a compositing manager runs on this display";
    const ui_rect place{300, 220, 160, 100};
    // Created without the fixture's shown(), because the first show is itself under test.
    ui_window* window = make(UI_WINDOW_ACTIVATABLE, nullptr, place);
    ASSERT_NE(window, nullptr);
    const ::Window xid = plat_window_x_window(window->native);
    ASSERT_NE(xid, 0u);
    // Whether the server comes to show the window as wanted within a
    // second (the toolkit's requests and the reader's meet in no set order).
    const auto shows = [&](bool wanted) {
        // 200 tries with 5 ms of pumping make up the second. A failed attribute query counts as a
        // miss for either wanted state.
        for (int tries = 0; tries < 200; ++tries) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(reader.display(), xid, &attributes) &&
                (attributes.map_state == IsViewable) == wanted)
                return true;
            pump_for(5);
        }
        return false;
    };
    const auto timed = [](const std::function<void()>& call) {
        const uint32_t start = plat_get_tick_count();
        call();
        return plat_get_tick_count() - start;
    };
    // The call asks for 2000 ms, so returning in under 1000 shows that the animation was left out.
    EXPECT_LT(timed([&] { _ui_window_set_hidden_animated(window, 0, 2000, 0); }), 1000u);
    EXPECT_TRUE(shows(true));
    _ui_window_set_hidden_animated(window, 1, 2000, 0);
    EXPECT_TRUE(shows(false));

    Compositor compositor;
    if (!compositor.Start(reader))
        GTEST_SKIP() << "xcompmgr is not installed or did not take the screen";
    // The show blocks for its whole duration, so the watcher has to be sampling before the call
    // starts and is stopped only after it returns.
    XValueWatcher opacity([&](Display* display) { return x_window_opacity(display, xid); });
    EXPECT_GE(timed([&] { _ui_window_set_hidden_animated(window, 0, 200, 0); }), 200u);
    int between = 0;
    // Both ends are excluded: 0 is clear and 0xFFFFFFFF opaque. The 64-bit type keeps -1 distinct
    // from opaque.
    for (int64_t value : opacity.Stop())
        between += value > 0 && value < 0xFFFFFFFF;
    EXPECT_GE(between, 3);
    EXPECT_TRUE(shows(true));
    // -1 lies outside the 32-bit opacity range: the finished blend leaves no opacity value on the
    // window.
    EXPECT_EQ(reader.Opacity(xid), -1);
    EXPECT_LT(timed([&] { _ui_window_set_hidden_animated(window, 1, 2000, 0); }), 1000u);
    EXPECT_TRUE(shows(false));

    XValueWatcher left([&](Display* display) { return x_window_left(display, xid); });
    _ui_window_set_hidden_animated(window, 0, 200, 6);
    int coming = 0;
    // With the place at 300 and a width of 160, only positions strictly between 140 and 300 count,
    // so neither the starting point nor the final place can pass for movement.
    for (int64_t x : left.Stop())
        coming += x > place.x - place.width && x < place.x;
    EXPECT_GE(coming, 3);
    EXPECT_EQ(x_window_left(reader.display(), xid), place.x);
    EXPECT_TRUE(shows(true));
    EXPECT_EQ(window->hidden, 0);
}

TEST_F(WindowOnX, DeleteWindowFromAnotherClientOnlyCallsTheCloseHandler)
{
    ui_window* window = shown(ui_rect{230, 170, 200, 150});
    ASSERT_NE(window, nullptr);
    const ::Window target = server_window_at(230);
    ASSERT_NE(target, 0u);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(probe, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(probe, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, so no window manager is needed to pass it on.
    XSendEvent(probe, target, False, NoEventMask, &event);
    // Xlib buffers requests; without this the message could still sit in the probe's buffer while
    // the toolkit pumps.
    XSync(probe, False);
    pump_for(100);
    EXPECT_EQ(window_log_count("close"), 1);
    // The recording handler only logs the call, so the window must survive, and the server must
    // still show the same X window.
    EXPECT_TRUE(plat_is_window(window->native));
    EXPECT_EQ(server_window_at(230), target);
}

TEST_F(WindowOnX, ACaptureTakenWithTheLeftButtonDownMakesADrag)
{
    // Static because the window procedure is a plain function pointer, and a lambda converts to
    // one only if it captures nothing.
    static PlatHwnd s_pressed = nullptr;
    PlatWndClassW wc{};
    wc.wnd_proc = [](PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam) -> PlatLresult {
        if (message == PLAT_WM_LBUTTONDOWN) {
            // A foreign control captures as it is pressed.
            s_pressed = hwnd;
            (void)plat_set_capture(hwnd);
        }
        return plat_def_window_proc_w(hwnd, message, wparam, lparam);
    };
    wc.class_name = u"ForeignPressed";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    const PlatHwnd foreign = plat_create_window_ex_w(0, u"ForeignPressed", u"", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 500,
                                                     100, 100, 100, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    ui_window* window = shown(ui_rect{100, 100, 300, 200});
    ASSERT_NE(window, nullptr);
    pump_for(50);
    // The point (550, 150) is the middle of the foreign window, which spans 500 to 600 by 100 to
    // 200 and does not overlap the toolkit window.
    XTestFakeMotionEvent(probe, -1, 550, 150, 0);
    XTestFakeButtonEvent(probe, 1, True, 0);
    XSync(probe, False);
    pump_for(100);
    ASSERT_EQ(s_pressed, foreign);
    ASSERT_EQ(plat_get_capture(), foreign);
    // Takes the capture over from the foreign window in mid-press. The press itself went to that
    // window, so the toolkit has to learn of the held button some other way.
    ASSERT_EQ(_ui_window_set_capture(window, 1), 1);
    EXPECT_EQ(plat_get_capture(), window->native);
    EXPECT_EQ(_ui_window_get_pressed_button(), UI_BUTTON_LEFT) << "the pressed button follows the hardware";
    // Drops earlier events so that only the motion below can supply the drag.
    window_log().events.clear();
    XTestFakeMotionEvent(probe, -1, 300, 200, 0);
    XSync(probe, False);
    // The motion is dispatched before the release is sent, so the button is still down when the
    // toolkit handles it.
    pump_for(100);
    XTestFakeButtonEvent(probe, 1, False, 0);
    XSync(probe, False);
    bool dragged = false;
    for (const ui_view_event& event : window_log().events) {
        // Event positions are relative to the window: screen (300, 200) less its origin (100, 100)
        // gives (200, 100).
        if (event.type == UI_EVENT_LEFT_DRAG && (event.buttons & UI_BUTTON_LEFT) && event.x == 200 && event.y == 100)
            dragged = true;
    }
    EXPECT_TRUE(dragged);
    // Lets the release be handled while the window still holds the capture.
    pump_for(50);
    (void)_ui_window_set_capture(window, 0);
    (void)plat_destroy_window(foreign);
}
