// Touch and gestures as a Windows program reads them: synthetic XInput 2
// records (the test server has no touch device) given to the translation
// for a window on the X server come out of the queue as the first
// finger's left-button messages with the touch signature, and pinches and
// swipes as WM_GESTURE whose handles GetGestureInfo reads. Skipped, saying
// so, without a display.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_touch.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"

#include <X11/extensions/XTest.h>

#include "tests/support/plat_message_pump.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// GESTUREINFO as GetGestureInfo fills it.
struct TouchGestureInfo {
    uint32_t size;
    uint32_t flags;
    uint32_t id;
    uint32_t pad0;
    void* target;
    int16_t x;
    int16_t y;
    uint32_t instance;
    uint32_t sequence;
    uint32_t pad1;
    uint64_t arguments;
    uint32_t extra;
    uint32_t pad2;
};

// One message the window was handed: for pointer messages the extra
// information then, for gestures what the handle read.
struct TouchSeen {
    uint32_t message;
    PlatWparam wparam;
    PlatLparam lparam;
    PlatLparam extra;
    TouchGestureInfo gesture;
};

std::vector<TouchSeen> s_touch_seen;

PlatLresult touch_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    const bool pointer = message >= PLAT_WM_MOUSEFIRST && message <= PLAT_WM_MOUSELAST;
    if (pointer || message == PLAT_WM_GESTURE || message == PLAT_WM_GESTURENOTIFY) {
        TouchSeen seen{message, wparam, lparam, plat_get_message_extra_info(), {}};
        if (message == PLAT_WM_GESTURE) {
            seen.gesture.size = sizeof seen.gesture;
            EXPECT_EQ(plat_get_gesture_info(reinterpret_cast<PlatHgestureinfo>(lparam), &seen.gesture), 1);
            EXPECT_EQ(plat_close_gesture_info_handle(reinterpret_cast<PlatHgestureinfo>(lparam)), 1);
        }
        s_touch_seen.push_back(seen);
    }
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

class TouchOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !(probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb on :99)";
        ASSERT_TRUE(server_lock.Take());
        s_touch_seen.clear();
        ASSERT_NE(test_window_class(u"TouchWindow", touch_proc), 0);
        hwnd = plat_create_window_ex_w(0, u"TouchWindow", u"t", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 100, 100, 300, 200,
                                       nullptr, 0, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        // The pointer rests away from the window: only the records move it.
        XTestFakeMotionEvent(probe, -1, 1000, 900, 0);
        XSync(probe, False);
        pump_messages_for(100);
        xid = plat_window_from_handle(hwnd)->xid;
        ASSERT_NE(xid, 0u);
        s_touch_seen.clear();
    }
    void TearDown() override
    {
        if (!probe)
            return;
        if (hwnd)
            (void)plat_destroy_window(hwnd);
        settle_windows_on_x();
        XCloseDisplay(probe);
    }
    // A touch record of the finger at the window's point (100, 100 on
    // the screen is the window's corner).
    XIDeviceEvent touch(int type, int finger, double x, double y, int flags = 0) const
    {
        XIDeviceEvent event{};
        event.type = GenericEvent;
        event.display = probe;
        event.evtype = type;
        event.time = 1000;
        event.detail = finger;
        event.root = DefaultRootWindow(probe);
        event.event = xid;
        event.root_x = 100 + x;
        event.root_y = 100 + y;
        event.event_x = x;
        event.event_y = y;
        event.flags = flags;
        return event;
    }
    XIGesturePinchEvent pinch(int type, double scale) const
    {
        XIGesturePinchEvent event{};
        event.type = GenericEvent;
        event.display = probe;
        event.evtype = type;
        event.time = 1000;
        event.detail = 2;
        event.root = DefaultRootWindow(probe);
        event.event = xid;
        event.root_x = 150;
        event.root_y = 160;
        event.event_x = 50;
        event.event_y = 60;
        event.scale = scale;
        return event;
    }
    XIGestureSwipeEvent swipe(int type, double dx, double dy) const
    {
        XIGestureSwipeEvent event{};
        event.type = GenericEvent;
        event.display = probe;
        event.evtype = type;
        event.time = 1000;
        event.detail = 3;
        event.root = DefaultRootWindow(probe);
        event.event = xid;
        event.root_x = 150;
        event.root_y = 160;
        event.delta_x = dx;
        event.delta_y = dy;
        return event;
    }
    void give(const void* record) const
    {
        plat_touch_translate(plat_queue_current(), static_cast<const XIEvent*>(record));
    }
    Display* probe = nullptr;
    XServerLock server_lock;
    PlatHwnd hwnd = nullptr;
    ::Window xid = 0;
};

PlatLparam touch_point_param(int x, int y)
{
    return static_cast<PlatLparam>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x));
}

// The first finger drives the pointer: its begin, move and end come out as
// the left button's press, move and release at the window's points, each
// with the touch signature; a second finger meanwhile gives nothing; a
// click of the mouse afterwards carries no signature.
TEST_F(TouchOnX, TheFirstFingerIsTheLeftButtonWithTheTouchSignature)
{
    const XIDeviceEvent records[] = {
        touch(XI_TouchBegin, 7, 20, 30, XITouchEmulatingPointer),
        touch(XI_TouchBegin, 8, 90, 90),
        touch(XI_TouchUpdate, 8, 95, 95),
        touch(XI_TouchUpdate, 7, 25, 33, XITouchEmulatingPointer),
        touch(XI_TouchEnd, 8, 95, 95),
        touch(XI_TouchEnd, 7, 25, 33, XITouchEmulatingPointer),
    };
    for (const XIDeviceEvent& record : records)
        give(&record);
    XTestFakeMotionEvent(probe, -1, 160, 170, 0);
    XTestFakeButtonEvent(probe, 1, True, 0);
    XTestFakeButtonEvent(probe, 1, False, 0);
    XSync(probe, False);
    const auto releases = [] {
        int count = 0;
        for (const TouchSeen& seen : s_touch_seen)
            count += seen.message == PLAT_WM_LBUTTONUP ? 1 : 0;
        return count == 2;
    };
    ASSERT_TRUE(pump_messages_until(releases));
    struct TouchWant {
        uint32_t message;
        PlatWparam keys;
        PlatLparam at;
        PlatLparam extra;
    };
    const TouchWant wanted[] = {
        {PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, touch_point_param(20, 30), PLAT_TOUCH_SIGNATURE},
        {PLAT_WM_MOUSEMOVE, PLAT_MK_LBUTTON, touch_point_param(25, 33), PLAT_TOUCH_SIGNATURE},
        {PLAT_WM_LBUTTONUP, 0, touch_point_param(25, 33), PLAT_TOUCH_SIGNATURE},
        {PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, touch_point_param(60, 70), 0},
        {PLAT_WM_LBUTTONUP, 0, touch_point_param(60, 70), 0},
    };
    std::vector<TouchSeen> buttons;
    for (const TouchSeen& seen : s_touch_seen) {
        // The mouse's own move to the click is the server's, not the test's.
        if (seen.message == PLAT_WM_MOUSEMOVE && seen.extra == 0)
            continue;
        buttons.push_back(seen);
    }
    ASSERT_EQ(buttons.size(), std::size(wanted));
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i].message, wanted[i].message);
        EXPECT_EQ(buttons[i].wparam & (PLAT_MK_LBUTTON | PLAT_MK_RBUTTON | PLAT_MK_MBUTTON), wanted[i].keys);
        EXPECT_EQ(buttons[i].lparam, wanted[i].at);
        EXPECT_EQ(buttons[i].extra, wanted[i].extra);
    }
}

// A pinch is a zoom and a swipe a pan: the window is notified, then reads
// the gesture's begin, its steps (the zoom's distance the nominal start
// distance times the scale, the pan's point moved by the deltas) and its
// end, all at screen points; a handle closed is no longer read.
TEST_F(TouchOnX, APinchIsAZoomAndASwipeAPan)
{
    constexpr uint32_t GID_BEGIN = 1;
    constexpr uint32_t GID_END = 2;
    constexpr uint32_t GID_ZOOM = 3;
    constexpr uint32_t GID_PAN = 4;
    const XIGesturePinchEvent pinches[] = {pinch(XI_GesturePinchBegin, 1.0), pinch(XI_GesturePinchUpdate, 1.5),
                                           pinch(XI_GesturePinchEnd, 1.25)};
    const XIGestureSwipeEvent swipes[] = {swipe(XI_GestureSwipeBegin, 0, 0), swipe(XI_GestureSwipeUpdate, 10, -4),
                                          swipe(XI_GestureSwipeUpdate, 5, 1), swipe(XI_GestureSwipeEnd, 0, 0)};
    const auto ends = [](int wanted) {
        return [wanted] {
            int count = 0;
            for (const TouchSeen& seen : s_touch_seen)
                count += seen.message == PLAT_WM_GESTURE && seen.wparam == GID_END ? 1 : 0;
            return count == wanted;
        };
    };
    for (const XIGesturePinchEvent& record : pinches)
        give(&record);
    ASSERT_TRUE(pump_messages_until(ends(1)));
    for (const XIGestureSwipeEvent& record : swipes)
        give(&record);
    ASSERT_TRUE(pump_messages_until(ends(2)));
    struct TouchWant {
        uint32_t message;
        uint32_t id;
        uint32_t flags;
        uint64_t arguments;
        int16_t x;
        int16_t y;
    };
    const TouchWant wanted[] = {
        {PLAT_WM_GESTURENOTIFY, 0, 0, 0, 0, 0},
        {PLAT_WM_GESTURE, GID_BEGIN, 1, 0, 150, 160},
        {PLAT_WM_GESTURE, GID_ZOOM, 1, 200, 150, 160},
        {PLAT_WM_GESTURE, GID_ZOOM, 0, 300, 150, 160},
        {PLAT_WM_GESTURE, GID_ZOOM, 4, 250, 150, 160},
        {PLAT_WM_GESTURE, GID_END, 4, 0, 150, 160},
        {PLAT_WM_GESTURENOTIFY, 0, 0, 0, 0, 0},
        {PLAT_WM_GESTURE, GID_BEGIN, 1, 0, 150, 160},
        {PLAT_WM_GESTURE, GID_PAN, 1, 0, 150, 160},
        {PLAT_WM_GESTURE, GID_PAN, 0, 0, 160, 156},
        {PLAT_WM_GESTURE, GID_PAN, 0, 0, 165, 157},
        {PLAT_WM_GESTURE, GID_PAN, 4, 0, 165, 157},
        {PLAT_WM_GESTURE, GID_END, 4, 0, 165, 157},
    };
    std::vector<TouchSeen> gestures;
    for (const TouchSeen& seen : s_touch_seen)
        if (seen.message == PLAT_WM_GESTURE || seen.message == PLAT_WM_GESTURENOTIFY)
            gestures.push_back(seen);
    ASSERT_EQ(gestures.size(), std::size(wanted));
    for (size_t i = 0; i < gestures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gestures[i].message, wanted[i].message);
        if (wanted[i].message != PLAT_WM_GESTURE)
            continue;
        EXPECT_EQ(gestures[i].wparam, wanted[i].id);
        EXPECT_EQ(gestures[i].gesture.id, wanted[i].id);
        EXPECT_EQ(gestures[i].gesture.flags, wanted[i].flags);
        EXPECT_EQ(gestures[i].gesture.arguments, wanted[i].arguments);
        EXPECT_EQ(gestures[i].gesture.x, wanted[i].x);
        EXPECT_EQ(gestures[i].gesture.y, wanted[i].y);
        EXPECT_EQ(gestures[i].gesture.target, static_cast<void*>(hwnd));
    }
    // Each handle was closed as it was read.
    TouchGestureInfo info{};
    info.size = sizeof info;
    plat_set_last_error(0);
    EXPECT_EQ(plat_get_gesture_info(reinterpret_cast<PlatHgestureinfo>(gestures[1].lparam), &info), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_close_gesture_info_handle(reinterpret_cast<PlatHgestureinfo>(gestures[1].lparam)), 0);
}

// SetGestureConfig accepts any configuration of a live window (the server
// sends every pinch and swipe) and refuses a handle that is no window.
TEST_F(TouchOnX, GestureConfigurationIsAcceptedForALiveWindow)
{
    EXPECT_EQ(plat_set_gesture_config(hwnd, 0, 0, nullptr, 0), 1);
    PlatHwnd gone = plat_create_window_ex_w(0, u"TouchWindow", u"g", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr,
                                            nullptr);
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(plat_destroy_window(gone), 0);
    EXPECT_EQ(plat_set_gesture_config(gone, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_WINDOW_HANDLE);
}

// A record for an X window the thread does not know starts no gesture, and
// its steps and end give nothing either.
TEST_F(TouchOnX, AGestureOverAStrangeWindowGivesNothing)
{
    XIGesturePinchEvent records[] = {pinch(XI_GesturePinchBegin, 1.0), pinch(XI_GesturePinchUpdate, 2.0),
                                     pinch(XI_GesturePinchEnd, 2.0)};
    for (XIGesturePinchEvent& record : records) {
        record.event = DefaultRootWindow(probe);
        give(&record);
    }
    pump_messages_for(100);
    for (const TouchSeen& seen : s_touch_seen)
        EXPECT_NE(seen.message, PLAT_WM_GESTURE);
}

} // namespace
