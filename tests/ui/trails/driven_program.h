// What the trail test's small applications share: their "seen: " lines on
// standard output, a user through XTest on an X connection of its own, and
// a main that starts the toolkit, makes the application-modal dialog, lets
// the application add its callbacks, and runs the dialog (driven through
// XTest with "--drive") until a callback ends it with 1.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/plat_resource.h"
#include "ui/kernel/krn_input.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"

namespace driven {

inline constexpr int32_t kAttrDialogStyle = 16;
inline constexpr int32_t kOpGetCompScreenRect = 2348;
inline constexpr int32_t kGlobalNativeInstance = 4041;
inline constexpr int32_t kStuck = 0x7777;

// Each line marked as the application's own, apart from what the toolkit
// prints while it plays a trail.
inline void say(const std::string& line)
{
    std::fputs(("seen: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

inline std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

inline const char*& device()
{
    static const char* name = "";
    return name;
}

inline Display*& x()
{
    static Display* display = nullptr;
    return display;
}

inline ui_rect screen_rect(const char* name)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(device(), name, kOpGetCompScreenRect, &rect);
    return rect;
}

inline void press(unsigned button, int32_t at_x, int32_t at_y)
{
    XTestFakeMotionEvent(x(), -1, at_x, at_y, 0);
    XTestFakeButtonEvent(x(), button, True, 0);
    XTestFakeButtonEvent(x(), button, False, 0);
    XSync(x(), False);
}

inline void click_centre(const char* name)
{
    const ui_rect r = screen_rect(name);
    press(1, r.x + r.width / 2, r.y + r.height / 2);
}

inline void key(KeySym symbol)
{
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), symbol), True, 0);
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), symbol), False, 0);
    XSync(x(), False);
}

inline int give_up(intptr_t, intptr_t)
{
    say("stuck");
    (void)ui_exit_device(device(), kStuck);
    return 0;
}

// The application's main: "--drive" starts drive on a timer, the rest of
// the command line goes to the toolkit. 0 when a callback ended the dialog
// with 1.
inline int run(int argc, char** argv, const char* application, const char* name, const char* dialog,
               const std::function<bool()>& add_callbacks, UiActionFn* drive)
{
    device() = name;
    bool driving = false;
    int32_t count = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--drive") == 0)
            driving = true;
        else
            argv[count++] = argv[i];
    }
    argv[count] = nullptr;
    (void)ui_global_modify(kGlobalNativeInstance, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    if (ui_initialize(&count, argv, application, application) != 0) {
        std::fprintf(stderr, "the toolkit did not start: %s\n", ui_get_last_error());
        return 2;
    }
    if (ui_create_device_from_string(name, name, dialog) != 0 ||
        ui_modify(name, name, kAttrDialogStyle, UI_APPLICATION_MODAL) != 0 || !add_callbacks()) {
        std::fprintf(stderr, "the dialog was not made: %s\n", ui_get_last_error());
        return 3;
    }
    if (driving) {
        x() = XOpenDisplay(nullptr);
        if (x() == nullptr) {
            std::fprintf(stderr, "no X display to drive\n");
            return 4;
        }
        (void)ui_set_timer(500, drive, 0, 0);
    }
    (void)ui_set_timer(30000, give_up, 0, 0);
    const int answer = ui_activate_device(name);
    say("Answer " + std::to_string(answer));
    if (x() != nullptr)
        XCloseDisplay(x());
    return answer == 1 ? 0 : 5;
}

} // namespace driven
