// This module implements touch and gestures over XInput 2. A Windows
// program reads touch as the pointer messages Windows promotes it to (the
// first finger's begin, moves and end as the left button's, with the touch
// signature as their extra information) and gestures as WM_GESTURE whose
// handle GetGestureInfo reads. X gives the first finger's touch events
// (XI 2.2) and a touchpad's pinch and swipe (XI 2.4); a pinch becomes a
// zoom, whose distance is the nominal start distance times the pinch's
// scale (X reports no fingers' distance), and a swipe a pan that moves its
// point by the swipe's deltas. A pinch's rotation, two-finger taps and
// press-and-tap have no X source and never arrive.
#include "platform/display/internal/plat_touch.h"

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/plat_lasterror.h"

#include <cmath>
#include <cstring>
#include <deque>

namespace {

constexpr uint32_t GID_BEGIN = 1;
constexpr uint32_t GID_END = 2;
constexpr uint32_t GID_ZOOM = 3;
constexpr uint32_t GID_PAN = 4;
constexpr uint32_t GF_BEGIN = 1;
constexpr uint32_t GF_END = 4;
// Handles of gesture records stay readable for this many later gestures
// even unclosed (a window procedure that passes WM_GESTURE on closes none).
constexpr size_t KEPT_GESTURES = 64;

// GESTUREINFO as GetGestureInfo fills it (56 bytes).
struct GestureInfo {
    uint32_t size;
    uint32_t flags;
    uint32_t id;
    uint32_t pad0;
    PlatHwnd target;
    int16_t x;  // screen
    int16_t y;
    uint32_t instance;
    uint32_t sequence;
    uint32_t pad1;
    uint64_t arguments;
    uint32_t extra;
    uint32_t pad2;
};
static_assert(sizeof(GestureInfo) == 56);

// GESTURENOTIFYSTRUCT, what WM_GESTURENOTIFY points to.
struct GestureNotify {
    uint32_t size;
    uint32_t flags;
    PlatHwnd target;
    int16_t x;
    int16_t y;
    uint32_t instance;
};

struct KeptGesture {
    uintptr_t handle;
    GestureInfo info;
};

// One thread's state: its connection's extension, the touch that drives
// the pointer, the gesture in progress and the records handed out.
struct TouchState {
    Display* display = nullptr;
    int opcode = -1;             // the extension's major opcode, -1 without it
    int minor = 0;               // the XInput 2 minor version the server speaks
    int touch = -1;              // the finger that drives the pointer, -1 none
    uint32_t gesture = 0;        // GID_ZOOM or GID_PAN in progress, 0 none
    PlatHwnd gesture_window = nullptr;
    double pan_x = 0;            // the pan's point, moved by the deltas
    double pan_y = 0;
    uint32_t instance = 0;
    uint32_t sequence = 0;
    uintptr_t next_handle = 0x67650000;
    std::deque<KeptGesture> kept;
};

thread_local TouchState t_state;

int16_t screen_short(double value)
{
    return static_cast<int16_t>(std::lround(value));
}

// The first finger's touch as the core pointer event it stands for, given
// to the pointer translation with the touch signature attached.
void post_as_pointer(PlatThreadQueue* queue, const XIDeviceEvent& touch, int type, unsigned state)
{
    XEvent core{};
    const int root_x = static_cast<int>(std::lround(touch.root_x));
    const int root_y = static_cast<int>(std::lround(touch.root_y));
    const int x = static_cast<int>(std::lround(touch.event_x));
    const int y = static_cast<int>(std::lround(touch.event_y));
    if (type == MotionNotify) {
        XMotionEvent& motion = core.xmotion;
        motion = XMotionEvent{MotionNotify, 0, True, touch.display, touch.event, touch.root, touch.child, touch.time,
                              x, y, root_x, root_y, state, NotifyNormal, True};
    } else {
        XButtonEvent& button = core.xbutton;
        button = XButtonEvent{type, 0, True, touch.display, touch.event, touch.root, touch.child, touch.time,
                              x, y, root_x, root_y, state, Button1, True};
    }
    queue->posting_extra = PLAT_TOUCH_SIGNATURE;
    (void)plat_input_handle_x_event(queue, &core);
    queue->posting_extra = 0;
}

void translate_touch(PlatThreadQueue* queue, const XIDeviceEvent& touch)
{
    TouchState& s = t_state;
    const auto modifiers = static_cast<unsigned>(touch.mods.effective);
    switch (touch.evtype) {
    case XI_TouchBegin:
        // Further fingers are the gestures' business.
        if (s.touch != -1)
            return;
        s.touch = touch.detail;
        post_as_pointer(queue, touch, ButtonPress, modifiers);
        return;
    case XI_TouchUpdate:
        if (touch.detail == s.touch)
            post_as_pointer(queue, touch, MotionNotify, modifiers | Button1Mask);
        return;
    case XI_TouchEnd:
        if (touch.detail != s.touch)
            return;
        s.touch = -1;
        post_as_pointer(queue, touch, ButtonRelease, modifiers | Button1Mask);
        return;
    default:
        return;
    }
}

// A WM_GESTURE to the gesture's window, its record kept for the handle.
void post_gesture(PlatThreadQueue* queue, uint32_t id, uint32_t flags, double x, double y, uint64_t arguments,
                  Time time)
{
    TouchState& s = t_state;
    GestureInfo info{};
    info.size = sizeof info;
    info.flags = flags;
    info.id = id;
    info.target = s.gesture_window;
    info.x = screen_short(x);
    info.y = screen_short(y);
    info.instance = s.instance;
    info.sequence = ++s.sequence;
    info.arguments = arguments;
    const uintptr_t handle = s.next_handle++;
    s.kept.push_back(KeptGesture{handle, info});
    if (s.kept.size() > KEPT_GESTURES)
        s.kept.pop_front();
    const PlatPoint pt{info.x, info.y};
    plat_queue_post_input(queue, PlatMsg{s.gesture_window, PLAT_WM_GESTURE, id, static_cast<PlatLparam>(handle),
                                         plat_x_time_to_tick(queue, time), pt});
}

// The window the gesture's X window belongs to is told (WM_GESTURENOTIFY)
// and the gesture begins there; false without such a window.
bool begin_gesture(PlatThreadQueue* queue, uint32_t kind, ::Window xid, double x, double y, Time time)
{
    TouchState& s = t_state;
    PlatWindow* window = plat_window_from_xid(queue, xid);
    if (!window)
        return false;
    s.gesture = kind;
    s.gesture_window = window->handle;
    ++s.instance;
    GestureNotify notify{sizeof(GestureNotify), 0, window->handle, screen_short(x), screen_short(y), s.instance};
    (void)plat_window_call(window, PLAT_WM_GESTURENOTIFY, 0, reinterpret_cast<PlatLparam>(&notify));
    // The notified window may have gone.
    if (!plat_window_from_handle(s.gesture_window)) {
        s.gesture = 0;
        return false;
    }
    post_gesture(queue, GID_BEGIN, GF_BEGIN, x, y, 0, time);
    return true;
}

void end_gesture(PlatThreadQueue* queue, double x, double y, uint64_t arguments, Time time)
{
    TouchState& s = t_state;
    post_gesture(queue, s.gesture, GF_END, x, y, arguments, time);
    post_gesture(queue, GID_END, GF_END, x, y, 0, time);
    s.gesture = 0;
    s.gesture_window = nullptr;
}

uint64_t pinch_distance(double scale)
{
    return static_cast<uint64_t>(std::max<long>(0, std::lround(PLAT_PINCH_START_DISTANCE * scale)));
}

void translate_pinch(PlatThreadQueue* queue, const XIGesturePinchEvent& pinch)
{
    TouchState& s = t_state;
    const uint64_t distance = pinch_distance(pinch.scale);
    switch (pinch.evtype) {
    case XI_GesturePinchBegin:
        if (s.gesture != 0 || !begin_gesture(queue, GID_ZOOM, pinch.event, pinch.root_x, pinch.root_y, pinch.time))
            return;
        post_gesture(queue, GID_ZOOM, GF_BEGIN, pinch.root_x, pinch.root_y, distance, pinch.time);
        return;
    case XI_GesturePinchUpdate:
        if (s.gesture == GID_ZOOM)
            post_gesture(queue, GID_ZOOM, 0, pinch.root_x, pinch.root_y, distance, pinch.time);
        return;
    case XI_GesturePinchEnd:
        if (s.gesture == GID_ZOOM)
            end_gesture(queue, pinch.root_x, pinch.root_y, distance, pinch.time);
        return;
    default:
        return;
    }
}

void translate_swipe(PlatThreadQueue* queue, const XIGestureSwipeEvent& swipe)
{
    TouchState& s = t_state;
    switch (swipe.evtype) {
    case XI_GestureSwipeBegin:
        if (s.gesture != 0 || !begin_gesture(queue, GID_PAN, swipe.event, swipe.root_x, swipe.root_y, swipe.time))
            return;
        s.pan_x = swipe.root_x;
        s.pan_y = swipe.root_y;
        post_gesture(queue, GID_PAN, GF_BEGIN, s.pan_x, s.pan_y, 0, swipe.time);
        return;
    case XI_GestureSwipeUpdate:
        if (s.gesture != GID_PAN)
            return;
        s.pan_x += swipe.delta_x;
        s.pan_y += swipe.delta_y;
        post_gesture(queue, GID_PAN, 0, s.pan_x, s.pan_y, 0, swipe.time);
        return;
    case XI_GestureSwipeEnd:
        if (s.gesture == GID_PAN)
            end_gesture(queue, s.pan_x, s.pan_y, 0, swipe.time);
        return;
    default:
        return;
    }
}

KeptGesture* kept_gesture(PlatHgestureinfo handle)
{
    for (KeptGesture& kept : t_state.kept)
        if (kept.handle == reinterpret_cast<uintptr_t>(handle))
            return &kept;
    return nullptr;
}

} // namespace

void plat_touch_open(PlatThreadQueue* queue)
{
    TouchState& s = t_state;
    s = TouchState{};
    s.display = queue->display;
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    if (!XQueryExtension(queue->display, "XInputExtension", &opcode, &event_base, &error_base))
        return;
    int major = 2;
    int minor = 4;
    if (XIQueryVersion(queue->display, &major, &minor) != Success || major < 2)
        return;
    s.opcode = opcode;
    s.minor = minor;
}

void plat_touch_select(PlatThreadQueue* queue, ::Window xid)
{
    const TouchState& s = t_state;
    if (s.opcode < 0 || s.display != queue->display || s.minor < 2 || !xid)
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_TouchBegin);
    XISetMask(bits, XI_TouchUpdate);
    XISetMask(bits, XI_TouchEnd);
    if (s.minor >= 4) {
        for (int type : {XI_GesturePinchBegin, XI_GesturePinchUpdate, XI_GesturePinchEnd, XI_GestureSwipeBegin,
                         XI_GestureSwipeUpdate, XI_GestureSwipeEnd})
            XISetMask(bits, type);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    (void)XISelectEvents(queue->display, xid, &mask, 1);
}

int plat_touch_handle_x_event(PlatThreadQueue* queue, XEvent* event)
{
    const TouchState& s = t_state;
    if (s.opcode < 0 || s.display != queue->display || event->xcookie.extension != s.opcode)
        return 0;
    XGenericEventCookie* cookie = &event->xcookie;
    if (XGetEventData(queue->display, cookie)) {
        plat_touch_translate(queue, static_cast<const XIEvent*>(cookie->data));
        XFreeEventData(queue->display, cookie);
    }
    return 1;
}

void plat_touch_translate(PlatThreadQueue* queue, const XIEvent* event)
{
    switch (event->evtype) {
    case XI_TouchBegin:
    case XI_TouchUpdate:
    case XI_TouchEnd:
        translate_touch(queue, *reinterpret_cast<const XIDeviceEvent*>(event));
        return;
    case XI_GesturePinchBegin:
    case XI_GesturePinchUpdate:
    case XI_GesturePinchEnd:
        translate_pinch(queue, *reinterpret_cast<const XIGesturePinchEvent*>(event));
        return;
    case XI_GestureSwipeBegin:
    case XI_GestureSwipeUpdate:
    case XI_GestureSwipeEnd:
        translate_swipe(queue, *reinterpret_cast<const XIGestureSwipeEvent*>(event));
        return;
    default:
        return;
    }
}

int32_t plat_set_gesture_config(PlatHwnd hwnd, uint32_t, uint32_t, void*, uint32_t)
{
    // The server sends every pinch and swipe: there is nothing to configure.
    return plat_window_checked(hwnd) ? 1 : 0;
}

int32_t plat_get_gesture_info(PlatHgestureinfo handle, void* gesture)
{
    const KeptGesture* kept = kept_gesture(handle);
    if (!kept) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    uint32_t size = 0;
    std::memcpy(&size, gesture, sizeof size);
    if (size < sizeof(GestureInfo)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(gesture, &kept->info, sizeof kept->info);
    return 1;
}

int32_t plat_close_gesture_info_handle(PlatHgestureinfo handle)
{
    std::deque<KeptGesture>& kept = t_state.kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->handle == reinterpret_cast<uintptr_t>(handle)) {
            kept.erase(it);
            return 1;
        }
    }
    plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return 0;
}
