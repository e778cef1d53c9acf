// A recording stand-in for the embedded graphics library, bound under the
// library's names in the function registry: what it was asked, one line a
// call, the event its mouse callback was given last, and how it answers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/services/qor_registry.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "zarevud/rtlcore/memmgr.h"

#include <X11/Xlib.h>

namespace mzr_stand_in {

// What the stand-in library was asked, one line per call.
inline std::vector<std::string>& mz_calls()
{
    static std::vector<std::string> list;
    return list;
}

// How the stand-in answers.
struct mz_answers {
    bool create_fails = false;
    int32_t top = 0x00fbfbfc;
    int32_t bottom = 0x00eef0f1;
    uint32_t image_pixel = 0; // the image store's bytes: red, green, blue, alpha
    int (*redraw)(void*, intptr_t) = nullptr;
    int mouse = 0; // what the mouse callback answers
    // A native window of the library's own inside the parent it is given
    // (at 10, 10, 80 x 50), as a real library makes for its drawing.
    bool native_child = false;
    // An X window of the library's own, on a connection of its own, inside
    // the parent's X window (at 10, 10, 80 x 50), selecting no input.
    bool x_child = false;
};
inline mz_answers& mz_answer()
{
    static mz_answers answers;
    return answers;
}

inline int mz_library_window_storage = 0;
inline void* const kLibraryWindow = &mz_library_window_storage;

// The stand-in's native window while it has one, and the messages its own
// procedure was handed.
inline PlatHwnd mz_child = nullptr;
inline std::vector<uint32_t>& mz_child_messages()
{
    static std::vector<uint32_t> messages;
    return messages;
}
inline PlatLresult mz_child_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    mz_child_messages().push_back(message);
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}
inline PlatHwnd mz_make_child(void* parent)
{
    static const bool registered = [] {
        PlatWndClassW wc{};
        wc.wnd_proc = mz_child_proc;
        wc.class_name = u"MzStandInDrawing";
        return plat_register_class_w(&wc) != 0;
    }();
    if (!registered || parent == nullptr)
        return nullptr;
    return plat_create_window_ex_w(0, u"MzStandInDrawing", u"", PLAT_WS_CHILD | PLAT_WS_VISIBLE, 10, 10, 80, 50,
                                   static_cast<PlatHwnd>(parent), 0, nullptr, nullptr);
}

// The stand-in's own X connection and window while it has them.
inline Display* mz_x_display = nullptr;
inline ::Window mz_x_child = 0;
inline void mz_make_x_child(void* parent)
{
    PlatXWindow native{};
    if (parent == nullptr || plat_window_get_x_window(static_cast<PlatHwnd>(parent), &native) != 0)
        return;
    mz_x_display = XOpenDisplay(nullptr);
    if (mz_x_display == nullptr)
        return;
    mz_x_child = XCreateSimpleWindow(mz_x_display, static_cast<::Window>(native.window), 10, 10, 80, 50, 0, 0, 0);
    XMapWindow(mz_x_display, mz_x_child);
    XSync(mz_x_display, False);
}
inline void mz_drop_x_child()
{
    if (mz_x_display == nullptr)
        return;
    XDestroyWindow(mz_x_display, mz_x_child);
    XCloseDisplay(mz_x_display);
    mz_x_display = nullptr;
    mz_x_child = 0;
}

inline int mz_create(void** out, void*, void* parent, int32_t x, int32_t y, int32_t width, int32_t height, intptr_t,
                   intptr_t, int32_t*, double scale)
{
    mz_calls().push_back("create " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                         std::to_string(height) + " scale " + std::to_string(scale).substr(0, 4));
    if (mz_answer().create_fails)
        return -1;
    *out = kLibraryWindow;
    if (mz_answer().native_child)
        mz_child = mz_make_child(parent);
    if (mz_answer().x_child)
        mz_make_x_child(parent);
    return 0;
}
inline int mz_destroy(void* window)
{
    if (mz_child != nullptr) {
        (void)plat_destroy_window(mz_child);
        mz_child = nullptr;
    }
    mz_drop_x_child();
    mz_calls().push_back(window == kLibraryWindow ? "destroy" : "destroy a stranger");
    return 0;
}
inline int mz_resize(void*, int32_t x, int32_t y, int32_t width, int32_t height)
{
    mz_calls().push_back("resize " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                         std::to_string(height));
    return 0;
}
// The event the library's callback was last given.
inline std::vector<uint8_t>& mz_event()
{
    static std::vector<uint8_t> event;
    return event;
}
// Every event the callback was given, in order.
inline std::vector<std::vector<uint8_t>>& mz_events()
{
    static std::vector<std::vector<uint8_t>> events;
    return events;
}
inline int mz_mouse_cb(void* window, const void* event)
{
    mz_calls().push_back(window == kLibraryWindow ? "mouse" : "mouse for a stranger");
    const auto* bytes = static_cast<const uint8_t*>(event);
    mz_event().assign(bytes, bytes + 80);
    mz_events().push_back(mz_event());
    return mz_answer().mouse;
}
inline int mz_blocked_cb(void* window, int32_t blocked)
{
    mz_calls().push_back(std::string(window == kLibraryWindow ? "blocked " : "blocked a stranger ") +
                         std::to_string(blocked));
    return 0;
}
inline int mz_set_redraw_cb(int (*callback)(void*, intptr_t))
{
    mz_answer().redraw = callback;
    return 0;
}
inline int mz_get_bg_colors(void*, int32_t* top, int32_t* bottom)
{
    *top = mz_answer().top;
    *bottom = mz_answer().bottom;
    return 0;
}
inline int mz_get_bg_image(void*, const int32_t*, const int32_t* rectangle, const int32_t*, uint32_t** pixels)
{
    const int32_t count = (rectangle[2] - rectangle[0] + 1) * (rectangle[3] - rectangle[1] + 1);
    auto* buffer = static_cast<uint32_t*>(getmem(static_cast<size_t>(count) * sizeof(uint32_t)));
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = mz_answer().image_pixel;
    *pixels = buffer;
    return 0;
}

// The library's highlight of touched points: each call's three values,
// answered with the next highlight number (from 7).
inline std::vector<std::vector<int32_t>>& mz_highlights()
{
    static std::vector<std::vector<int32_t>> calls;
    return calls;
}
inline int mz_touch_highlight(int32_t first, int32_t second, int32_t button)
{
    mz_highlights().push_back({first, second, button});
    return 6 + static_cast<int>(mz_highlights().size());
}

template <typename Fn>
inline qor_func mz_bound(Fn* function)
{
    return reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(function));
}

struct mz_binding {
    const char* name;
    qor_func function;
};
// Short of a library: MZRWindowUIResize is missing.
inline const mz_binding kWithoutResize[] = {
    {"MZRWindowUICreate", mz_bound(mz_create)},
    {"MZRWindowUIDestroy", mz_bound(mz_destroy)},
};
inline const mz_binding kTheRest[] = {
    {"MZRWindowUIResize", mz_bound(mz_resize)},
    {"MZRWindowUISetRedrawCB", mz_bound(mz_set_redraw_cb)},
    {"MZRWindowUIGetBGColors", mz_bound(mz_get_bg_colors)},
    {"MZRWindowUIGetBGImage", mz_bound(mz_get_bg_image)},
    {"MZRWindowUIMouseCB", mz_bound(mz_mouse_cb)},
    {"MZRWindowUIBlockedCB", mz_bound(mz_blocked_cb)},
    {"put_oa_sel_prhl", mz_bound(mz_touch_highlight)},
};

template <size_t N>
inline void mz_bind(const mz_binding (&bindings)[N])
{
    for (const mz_binding& binding : bindings) {
        if (qor_is_bound(binding.name) == 0)
            (void)qor_bind(binding.name, binding.function);
    }
}

// A field of the event the library was given.
template <typename T>
inline T mz_field(const std::vector<uint8_t>& bytes, size_t at)
{
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

} // namespace mzr_stand_in
