// Test helper: reads what the X server shows, through a connection of its
// own (so that the code under test keeps its connection to itself): a
// pixel of the screen or of a window, the pixels of a rectangle of the
// screen, a window by its title, a window's opacity and place, and whether
// a compositing manager runs; watches such a value from another thread
// while a call runs; and starts xcompmgr on the display for the tests of
// translucency, stopping it again at the end.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

// _NET_WM_WINDOW_OPACITY of a window, -1 when it has none.
inline int64_t x_window_opacity(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    int64_t value = -1;
    if (XGetWindowProperty(display, window, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1)
        value = static_cast<int64_t>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul);
    if (data != nullptr)
        XFree(data);
    return value;
}

// The window's left edge on the screen.
inline int64_t x_window_left(Display* display, Window window)
{
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return -100000;
    return x;
}

// Samples a value of the X server (such as the two above) from a connection
// of its own every millisecond until stopped, keeping each distinct one, so
// that a test can watch what the server shows while the code under test
// holds its own thread; the first sample is taken before the constructor
// returns.
class XValueWatcher {
public:
    explicit XValueWatcher(std::function<int64_t(Display*)> sample) : m_sample(std::move(sample))
    {
        m_thread = std::thread([this] {
            Display* display = XOpenDisplay(nullptr);
            while (display != nullptr && !m_stop) {
                const int64_t value = m_sample(display);
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_values.insert(value);
                }
                m_started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_started = true;
            if (display != nullptr)
                XCloseDisplay(display);
        });
        while (!m_started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // bounded by the thread's first sample
    }
    XValueWatcher(const XValueWatcher&) = delete;
    XValueWatcher& operator=(const XValueWatcher&) = delete;
    ~XValueWatcher() { Stop(); }
    // Stops sampling: the values seen.
    std::set<int64_t> Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard<std::mutex> hold(m_lock);
        return m_values;
    }

private:
    std::function<int64_t(Display*)> m_sample;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_started{false};
    std::mutex m_lock;
    std::set<int64_t> m_values;
    std::thread m_thread;
};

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
    // The first window under from (the root window when 0), from itself
    // down, whose name is the title: under a window manager the client
    // inside its frame. 0 when none.
    Window Titled(const std::string& title, Window from = 0)
    {
        if (from == 0)
            from = DefaultRootWindow(m_display);
        char* name = nullptr;
        if (XFetchName(m_display, from, &name) != 0 && name != nullptr) {
            const bool found = title == name;
            XFree(name);
            if (found)
                return from;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_display, from, &root, &parent, &children, &count) == 0)
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = Titled(title, children[i]);
        if (children != nullptr)
            XFree(children);
        return found;
    }
    // _NET_WM_WINDOW_OPACITY of a window, -1 when it has none.
    int64_t Opacity(Window window)
    {
        XSync(m_display, False);
        return x_window_opacity(m_display, window);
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
