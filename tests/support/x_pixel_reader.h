// Test helper: reads what the X server shows, through a connection of its
// own (so that the code under test keeps its connection to itself): a
// pixel of the screen or of a window, the pixels of a rectangle of the
// screen, a window's opacity, and whether a compositing manager runs; and
// starts xcompmgr on the display for the tests of translucency, stopping it
// again at the end.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

class XPixelReader {
public:
    XPixelReader() = default;
    XPixelReader(const XPixelReader&) = delete;
    XPixelReader& operator=(const XPixelReader&) = delete;
    ~XPixelReader()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    // False without a display.
    bool Open()
    {
        const char* name = std::getenv("DISPLAY");
        m_display = name != nullptr && name[0] != '\0' ? XOpenDisplay(nullptr) : nullptr;
        return m_display != nullptr;
    }
    Display* display() const { return m_display; }

    // The pixel as 0x00RRGGBB (0xDEADBEEF when it cannot be read); window 0
    // is the root window, that is, the screen as composited.
    uint32_t Pixel(int x, int y, Window window = 0)
    {
        XSync(m_display, False);
        XImage* image =
            XGetImage(m_display, window != 0 ? window : DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xDEADBEEF;
        const auto value = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0x00FFFFFF;
        XDestroyImage(image);
        return value;
    }
    // The screen's pixels in the rectangle as 0x00RRGGBB, row by row;
    // empty for an empty rectangle or one that cannot be read.
    std::vector<uint32_t> Pixels(int x, int y, int width, int height)
    {
        std::vector<uint32_t> pixels;
        if (width <= 0 || height <= 0)
            return pixels;
        XSync(m_display, False);
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0x00FFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    // _NET_WM_WINDOW_OPACITY of a window, -1 when it has none.
    int64_t Opacity(Window window)
    {
        XSync(m_display, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom opacity = XInternAtom(m_display, "_NET_WM_WINDOW_OPACITY", False);
        int64_t value = -1;
        if (XGetWindowProperty(m_display, window, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && count == 1)
            value = static_cast<int64_t>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul);
        if (data != nullptr)
            XFree(data);
        return value;
    }
    bool CompositorRuns()
    {
        char name[32];
        std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(m_display));
        return XGetSelectionOwner(m_display, XInternAtom(m_display, name, False)) != None;
    }

private:
    Display* m_display = nullptr;
};

// xcompmgr on the display for the life of the object (client-side
// compositing without shadows); Start is false when it is not installed or
// does not take the screen within two seconds.
class Compositor {
public:
    Compositor() = default;
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    ~Compositor() { Stop(); }
    bool Start(XPixelReader& reader)
    {
        if (access("/usr/bin/xcompmgr", X_OK) != 0)
            return false;
        char program[] = "/usr/bin/xcompmgr";
        char mode[] = "-n";
        char* arguments[] = {program, mode, nullptr};
        if (posix_spawn(&m_pid, program, nullptr, nullptr, arguments, environ) != 0) {
            m_pid = -1;
            return false;
        }
        for (int tries = 0; tries < 200; ++tries) {
            if (reader.CompositorRuns())
                return true;
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr); // bounded wait for the manager to take the screen
        }
        return false;
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        (void)waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};
