// Window tests on the test command's X server: NativeWindowTest with the
// windows made on the server, under the shared X server lock, skipped
// (saying so) without a display.
#pragma once

#include <X11/Xlib.h>

#include <cstdlib>

#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"
#include "tests/ui/platform/window_fixture.h"

template <typename Base = NativeWindowTest>
struct OnXServer : Base {
    Display* probe = nullptr;
    XServerLock lock;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0' || (probe = XOpenDisplay(nullptr)) == nullptr)
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        ASSERT_TRUE(lock.Take());
        this->headless = false;
        Base::SetUp();
        ASSERT_TRUE(plat_open_display());
    }
    void TearDown() override
    {
        if (probe == nullptr)
            return;
        settle_windows_on_x();
        Base::TearDown();
        XCloseDisplay(probe);
    }
};
