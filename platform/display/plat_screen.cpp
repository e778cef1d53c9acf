// This module implements monitors, work areas, the system DPI, system
// metrics, system parameters and colours. Monitors are read from XRandR
// (XRRGetMonitors) over the calling thread's connection, or a short-lived
// one when the thread has none, and kept process-wide; the work area comes
// from _NET_WORKAREA clipped to each monitor. Settings start at the
// Windows 10 defaults and take the registry store's overrides once.
#include "platform/plat_registry.h"

#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/plat_lasterror.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Edges are in root window coordinates, with right and bottom exclusive: a 1920 wide monitor at x
// 0 has right 1920. The work rect is filled in last, once the list is complete.
struct Monitor {
    PlatRect rect;
    PlatRect work;
    bool primary;
};

// The process-wide cache; the mutex guards every other field. Once known is set, the list holds at
// least one monitor and the primary one stands first, which the code below relies on when it takes
// entry 0 without a check.
struct ScreenState {
    std::mutex mutex;
    bool known = false;
    std::vector<Monitor> monitors;
    uint32_t dpi = 96;
    int32_t cursor_size = 0; // the Xcursor.size resource, 0 when unset
};

// Built at the first call, so it does not depend on the order in which globals are initialised.
ScreenState& state()
{
    static ScreenState s;
    return s;
}

// Rectangles that only touch give a result without width or height that keeps its position;
// rectangles apart from each other give all zeros. Either way the area is 0, so callers test the
// area or the sides rather than compare with an empty rectangle.
PlatRect screen_intersect(const PlatRect& a, const PlatRect& b)
{
    PlatRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left || r.bottom < r.top)
        return PlatRect{0, 0, 0, 0};
    return r;
}

// A number of the X resources, or fallback when the resource is unset or
// out of range.
double read_resource(Display* display, const char* name, const char* resource_class, double low, double high,
                     double fallback)
{
    // Xlib hands out the string it received when the connection was opened, so a later change of
    // the resources shows only on a new connection.
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return fallback;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    double result = fallback;
    char* type = nullptr;
    XrmValue value;
    if (database && XrmGetResource(database, name, resource_class, &type, &value) && value.addr) {
        // The value points into the database's own memory, so it is parsed before the database is
        // destroyed. Text that is not a number parses as 0, which lies below the lower bound of
        // every present caller and so leaves the fallback.
        const double parsed = std::atof(value.addr);
        if (parsed >= low && parsed <= high)
            result = parsed;
    }
    if (database)
        XrmDestroyDatabase(database);
    return result;
}

uint32_t read_dpi(Display* display)
{
    // Adding 0.5 before the cast rounds to the nearest whole number: 120.6 becomes 121. Below 48
    // or above 960 the answer is 96.
    return static_cast<uint32_t>(read_resource(display, "Xft.dpi", "Xft.Dpi", 48, 960, 96) + 0.5);
}

// Fills an empty list in three steps: the rectangles, then the order, then the work areas. At
// least one monitor is in the list afterwards, because the whole X screen stands in when XRandR
// reports none.
void read_monitors(Display* display, std::vector<Monitor>* monitors)
{
    const Window root = DefaultRootWindow(display);
    int count = 0;
    // True asks for the active monitors only. The result can be null, hence the check in the loop
    // condition and before the free.
    XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; info && i < count; ++i)
        monitors->push_back(Monitor{PlatRect{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height},
                                    {}, info[i].primary != 0});
    if (info)
        XRRFreeMonitors(info);
    if (monitors->empty()) {
        const int screen = DefaultScreen(display);
        monitors->push_back(Monitor{PlatRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}, {}, true});
    }
    // The first monitor is primary when XRandR names none.
    if (std::none_of(monitors->begin(), monitors->end(), [](const Monitor& m) { return m.primary; }))
        (*monitors)[0].primary = true;
    // Moves the primary monitor to the front and keeps the others in their order: A, B (primary),
    // C becomes B, A, C. Handles are made from these positions, so handle 1 is the primary
    // monitor.
    std::stable_partition(monitors->begin(), monitors->end(), [](const Monitor& m) { return m.primary; });

    // Starts out larger than any screen, so without a usable property the intersection below
    // leaves each monitor's full rectangle as its work area.
    PlatRect workarea{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom net_workarea = XInternAtom(display, "_NET_WORKAREA", False);
    // The property holds four numbers for each virtual desktop; reading four from offset 0 takes
    // those of the first desktop. The format and count are checked because a window manager may
    // leave the property out or set it differently.
    if (XGetWindowProperty(display, root, net_workarea, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && format == 32 && items >= 4) {
        // Xlib returns items of format 32 as longs, which are 8 bytes wide on 64-bit Linux, so the
        // data must not be read as an array of int32_t.
        const long* values = reinterpret_cast<const long*>(data);
        // Turns position and size into edges: 0, 27, 1920, 1053 becomes left 0, top 27, right
        // 1920, bottom 1080.
        workarea = PlatRect{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                            static_cast<int32_t>(values[0] + values[2]), static_cast<int32_t>(values[1] + values[3])};
    }
    if (data)
        XFree(data);
    // One rectangle serves all monitors, each taking its own part of it. A monitor that it does
    // not reach gets an empty work area at 0, 0.
    for (Monitor& monitor : *monitors)
        monitor.work = screen_intersect(monitor.rect, workarea);
}

// Reads the monitors when the calling thread has a connection or nothing
// was read yet; the caller holds the state's mutex.
void refresh_locked(ScreenState& s)
{
    // A thread with a connection reads afresh on each call and so picks up monitor changes for
    // everyone. A thread without one takes the cached state, and opens a connection of its own
    // only while nothing is known.
    Display* display = plat_queue_current()->display;
    if (s.known && !display)
        return;
    bool temporary = false;
    if (!display) {
        display = XOpenDisplay(nullptr);
        // Set only when the open succeeded, so the close below never gets a null display.
        temporary = display != nullptr;
    }
    std::vector<Monitor> monitors;
    if (display) {
        read_monitors(display, &monitors);
        s.dpi = read_dpi(display);
        s.cursor_size = static_cast<int32_t>(read_resource(display, "Xcursor.size", "Xcursor.Size", 1, 512, 0));
    } else {
        // Without any X server a single 1280 by 1024 monitor is assumed. It counts as known too,
        // so threads without a connection do not try to open one again.
        monitors.push_back(Monitor{PlatRect{0, 0, 1280, 1024}, PlatRect{0, 0, 1280, 1024}, true});
        s.dpi = 96;
    }
    if (temporary)
        XCloseDisplay(display);
    // The new list was built apart and replaces the old one in a single step.
    s.monitors = std::move(monitors);
    s.known = true;
}

// Returns a copy taken under the lock, so callers can loop over it, and run callbacks that come
// back into this module, without holding the mutex. The mutex is not recursive: code that already
// holds it must not call this. The result is never empty.
std::vector<Monitor> monitors_now()
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh_locked(s);
    return s.monitors;
}

// The position plus one, so that a null handle can mean no monitor. A handle names a place in the
// current list, not a device: after the monitors change, the same handle may stand for another
// one.
PlatHmonitor handle_of(size_t index)
{
    return reinterpret_cast<PlatHmonitor>(index + 1);
}

// Registry-backed settings, read once.
struct Settings {
    int32_t double_click_width = 4;
    int32_t double_click_height = 4;
    int32_t menu_show_delay = 400;
    int32_t drag_full_windows = 1;
    int32_t snap_to_default = 0;
    // This and the next field are not read from the registry; they start at these values and
    // change only through the setters in plat_system_parameters_info_w.
    int32_t tooltip_fade = 1;
    int32_t selection_fade = 0;   // the chosen menu item fades out after its menu
};

// Takes a number stored either as a DWORD or as decimal text; a missing key, a missing value or
// another type gives the fallback. Text counts up to its first character that is no digit: "400ms"
// gives 400, while "-1" and an empty string give the fallback.
int32_t read_string_number(const char16_t* key_path, const char16_t* value_name, int32_t fallback)
{
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_w(PLAT_HKEY_CURRENT_USER, key_path, 0, PLAT_KEY_READ, &key) != 0)
        return fallback;
    char16_t buffer[32] = {};
    // Offers one character less than the buffer holds. Registry strings may be stored without a
    // terminator, and the zeroed last character then still ends the loop below.
    uint32_t size = sizeof buffer - sizeof(char16_t);
    uint32_t type = 0;
    int32_t result = fallback;
    if (plat_reg_query_value_ex_w(key, value_name, nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &size) == 0) {
        if (type == PLAT_REG_DWORD && size >= 4) {
            // A DWORD is taken as it is, without the limit that the text branch has.
            std::memcpy(&result, buffer, 4);
        } else if (type == PLAT_REG_SZ) {
            int32_t value = 0;
            bool digits = false;
            for (const char16_t* p = buffer; *p >= u'0' && *p <= u'9'; ++p) {
                value = value * 10 + (*p - u'0');
                digits = true;
                // Ends the loop long before an int32_t could overflow. The number read so far is
                // kept: "99999999" stops at 9999999.
                if (value > 1000000)
                    break;
            }
            if (digits)
                result = value;
        }
    }
    plat_reg_close_key(key);
    return result;
}

// The registry is read during the first call, and the setters change only this copy in memory,
// never the registry. Callers hold settings_lock() around the call and the use of the field.
Settings& settings()
{
    static Settings s = [] {
        Settings loaded;
        loaded.double_click_width = read_string_number(u"Control Panel\\Mouse", u"DoubleClickWidth", 4);
        loaded.double_click_height = read_string_number(u"Control Panel\\Mouse", u"DoubleClickHeight", 4);
        loaded.snap_to_default = read_string_number(u"Control Panel\\Mouse", u"SnapToDefaultButton", 0);
        loaded.menu_show_delay = read_string_number(u"Control Panel\\Desktop", u"MenuShowDelay", 400);
        loaded.drag_full_windows = read_string_number(u"Control Panel\\Desktop", u"DragFullWindows", 1);
        return loaded;
    }();
    return s;
}

// Separate from the mutex of ScreenState; nothing that runs under this lock asks for the monitors,
// so the two are never held together.
std::mutex& settings_lock()
{
    static std::mutex lock;
    return lock;
}

int32_t primary_width()
{
    const PlatRect r = plat_screen_primary_rect();
    return r.right - r.left;
}

int32_t primary_height()
{
    const PlatRect r = plat_screen_primary_rect();
    return r.bottom - r.top;
}

// The smallest rectangle around all monitors: {0, 0, 1920, 1080} beside {1920, 0, 3200, 1024}
// gives {0, 0, 3200, 1080}. Parts of it may belong to no monitor.
PlatRect virtual_screen()
{
    const std::vector<Monitor> monitors = monitors_now();
    PlatRect r = monitors[0].rect;
    for (const Monitor& m : monitors) {
        r.left = std::min(r.left, m.rect.left);
        r.top = std::min(r.top, m.rect.top);
        r.right = std::max(r.right, m.rect.right);
        r.bottom = std::max(r.bottom, m.rect.bottom);
    }
    return r;
}

} // namespace

PlatRect plat_screen_primary_rect()
{
    return monitors_now()[0].rect;
}

// Calls proc for each monitor, the primary one first, until it returns 0; the result is 1 in that
// case as well. A device context is refused, so the callback's second argument is always null.
int32_t plat_enum_display_monitors(PlatHdc hdc, const PlatRect* clip, PlatMonitorEnumProc proc, PlatLparam data)
{
    if (hdc || !proc) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::vector<Monitor> monitors = monitors_now();
    for (size_t i = 0; i < monitors.size(); ++i) {
        // A copy of its own for each call: the callback gets a pointer it may write through, and
        // with a clip it sees only the part inside it.
        PlatRect rect = monitors[i].rect;
        if (clip) {
            rect = screen_intersect(rect, *clip);
            // Also drops monitors that merely touch the clip, since their common part has no area.
            if (rect.right <= rect.left || rect.bottom <= rect.top)
                continue;
        }
        if (!proc(handle_of(i), nullptr, &rect, data))
            break;
    }
    return 1;
}

int32_t plat_get_monitor_info_w(PlatHmonitor monitor, PlatMonitorInfo* info)
{
    // A null handle wraps round to the largest size_t here and is then turned away by the range
    // check below, like any handle past the end of the list.
    const size_t index = reinterpret_cast<uintptr_t>(monitor) - 1;
    const std::vector<Monitor> monitors = monitors_now();
    // The caller sets the size before the call, and it decides which of the two structures is
    // filled. It is checked before the handle, so a wrong size is reported even when the handle is
    // wrong too.
    if (!info || (info->size != sizeof(PlatMonitorInfo) && info->size != sizeof(PlatMonitorInfoExW))) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (index >= monitors.size()) {
        plat_set_last_error(1461);  // ERROR_INVALID_MONITOR_HANDLE
        return 0;
    }
    info->monitor = monitors[index].rect;
    info->work = monitors[index].work;
    info->flags = monitors[index].primary ? PLAT_MONITORINFOF_PRIMARY : 0;
    if (info->size == sizeof(PlatMonitorInfoExW)) {
        // The size has shown that the caller's structure is the extended one, which makes the
        // downcast valid.
        auto* extended = static_cast<PlatMonitorInfoExW*>(info);
        // Numbered from 1, so the first monitor ends in DISPLAY1. plat_enum_display_devices_a
        // builds the same names from the same positions, so callers can match the two.
        const std::string name = "\\\\.\\DISPLAY" + std::to_string(index + 1);
        size_t i = 0;
        // Copies at most 31 characters and leaves room for the terminator written after the loop.
        for (; i < name.size() && i < 31; ++i)
            extended->device[i] = static_cast<char16_t>(name[i]);
        extended->device[i] = 0;
    }
    return 1;
}

// Picks the monitor sharing the largest area with the rectangle; the flags matter only when none
// shares any. On equal areas the earlier monitor wins, and so the primary one before all others. A
// null rectangle gives null whatever the flags say.
PlatHmonitor plat_monitor_from_rect(const PlatRect* rect, uint32_t flags)
{
    if (!rect)
        return nullptr;
    const std::vector<Monitor> monitors = monitors_now();
    int64_t best_area = 0;
    // One past the end stands for no monitor found yet.
    size_t best = monitors.size();
    for (size_t i = 0; i < monitors.size(); ++i) {
        const PlatRect overlap = screen_intersect(monitors[i].rect, *rect);
        // One side is widened first so that the product is computed in 64 bits; 65536 by 65536
        // would already overflow 32.
        int64_t area = int64_t{overlap.right - overlap.left} * (overlap.bottom - overlap.top);
        // A rectangle without area counts when its corner is inside.
        if (area == 0 && rect->left >= monitors[i].rect.left && rect->left < monitors[i].rect.right &&
            rect->top >= monitors[i].rect.top && rect->top < monitors[i].rect.bottom)
            area = 1;
        if (area > best_area) {
            best_area = area;
            best = i;
        }
    }
    if (best < monitors.size())
        return handle_of(best);
    if (flags == PLAT_MONITOR_DEFAULTTOPRIMARY)
        return handle_of(0);
    if (flags == PLAT_MONITOR_DEFAULTTONEAREST) {
        int64_t nearest = INT64_MAX;
        for (size_t i = 0; i < monitors.size(); ++i) {
            const PlatRect& m = monitors[i].rect;
            // The horizontal gap, 0 where the two spans overlap. The right edge is exclusive,
            // hence the 1 added on that side: a rectangle starting at 2000 beside a monitor ending
            // at 1920 is 81 away from its last column, 1919. The next line does the same
            // vertically.
            const int64_t dx = rect->right <= m.left ? m.left - rect->right : (rect->left >= m.right ? rect->left - m.right + 1 : 0);
            const int64_t dy = rect->bottom <= m.top ? m.top - rect->bottom : (rect->top >= m.bottom ? rect->top - m.bottom + 1 : 0);
            // Squared distances order the monitors just as real ones would, so no root is needed.
            // A tie stays with the earlier monitor.
            if (dx * dx + dy * dy < nearest) {
                nearest = dx * dx + dy * dy;
                best = i;
            }
        }
        return handle_of(best);
    }
    // Reached with PLAT_MONITOR_DEFAULTTONULL and with any flag value not handled above.
    return nullptr;
}

PlatHmonitor plat_monitor_from_point(PlatPoint point, uint32_t flags)
{
    // A rectangle of one pixel, so a point inside a monitor overlaps it with area 1. On a monitor
    // from 0 to 1920, x 1919 is inside and x 1920 is not.
    const PlatRect rect{point.x, point.y, point.x + 1, point.y + 1};
    return plat_monitor_from_rect(&rect, flags);
}

PlatHmonitor plat_monitor_from_window(PlatHwnd hwnd, uint32_t flags)
{
    PlatRect rect;
    // A window without a rectangle has no place to measure from, so the nearest-monitor flag gives
    // the primary monitor here too.
    if (!plat_get_window_rect(hwnd, &rect))
        return flags == PLAT_MONITOR_DEFAULTTONULL ? nullptr : handle_of(0);
    return plat_monitor_from_rect(&rect, flags);
}

// Meant to be called with a rising index until it returns 0. Running past the last monitor sets no
// error, unlike a bad structure. Naming a device also gives 0, as nothing is listed beneath one.
int32_t plat_enum_display_devices_a(const char* device, uint32_t index, PlatDisplayDeviceA* info, uint32_t)
{
    if (!info || info->size < sizeof(PlatDisplayDeviceA)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (device || index >= monitors_now().size())
        return 0;
    // Clears everything after the size, which the caller has set and which must stay the first
    // member. A larger structure is accepted, but only the part known here is written.
    std::memset(reinterpret_cast<char*>(info) + sizeof info->size, 0, sizeof *info - sizeof info->size);
    std::snprintf(info->device_name, sizeof info->device_name, "\\\\.\\DISPLAY%u", index + 1);
    std::snprintf(info->device_string, sizeof info->device_string, "X11 display");
    // Index 0 is the primary monitor because read_monitors puts it first.
    info->state_flags = PLAT_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? PLAT_DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    return 1;
}

uint32_t plat_get_dpi_for_system()
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh_locked(s);
    return s.dpi;
}

// Reports success without doing anything: the DPI given out here is always the one read from the X
// resources.
int32_t plat_set_process_dpi_aware()
{
    return 1;
}

// The host's cursor size: XCURSOR_SIZE, else the Xcursor.size resource,
// else 32.
int32_t cursor_size()
{
    // The environment wins over the resource. Text that is no number parses as 0 and, like a size
    // above 512, falls through to the next source.
    if (const char* size = std::getenv("XCURSOR_SIZE")) {
        const int parsed = std::atoi(size);
        if (parsed > 0 && parsed <= 512)
            return parsed;
    }
    ScreenState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh_locked(s);
    return s.cursor_size > 0 ? s.cursor_size : 32;
}

// Sizes of the screen and the cursor are worked out on each call; the others are constants that do
// not grow with the DPI, apart from the double-click distances, which come from the settings. An
// unknown index gives 0 without an error, which callers cannot tell from a metric that is 0.
int32_t plat_get_system_metrics(int32_t index)
{
    switch (index) {
    case PLAT_SM_CXSCREEN: return primary_width();
    case PLAT_SM_CYSCREEN: return primary_height();
    case PLAT_SM_CXVSCROLL: case PLAT_SM_CYHSCROLL: case PLAT_SM_CYVTHUMB: case PLAT_SM_CXHTHUMB:
    case PLAT_SM_CYVSCROLL: case PLAT_SM_CXHSCROLL: return 17;
    case PLAT_SM_CYCAPTION: case PLAT_SM_CYSMCAPTION: return 23;
    case PLAT_SM_CXBORDER: case PLAT_SM_CYBORDER: return 1;
    case PLAT_SM_CXFIXEDFRAME: case PLAT_SM_CYFIXEDFRAME: return 3;
    case PLAT_SM_CXICON: case PLAT_SM_CYICON: return 32;
    case PLAT_SM_CXCURSOR: case PLAT_SM_CYCURSOR: return cursor_size();
    case PLAT_SM_CYMENU: return 20;
    case PLAT_SM_CXFULLSCREEN: return primary_width();
    // Takes off the caption height returned above: a 1080 high screen gives 1057. Change both
    // together.
    case PLAT_SM_CYFULLSCREEN: return primary_height() - 23;
    case PLAT_SM_MOUSEPRESENT: case PLAT_SM_MOUSEWHEELPRESENT: case PLAT_SM_SAMEDISPLAYFORMAT:
    case PLAT_SM_IMMENABLED: return 1;
    case PLAT_SM_SWAPBUTTON: return 0;
    case PLAT_SM_CXMIN: case PLAT_SM_CXMINTRACK: return 136;
    case PLAT_SM_CYMIN: case PLAT_SM_CYMINTRACK: return 39;
    case PLAT_SM_CXSIZE: return 36;
    case PLAT_SM_CYSIZE: return 22;
    case PLAT_SM_CXSIZEFRAME: case PLAT_SM_CYSIZEFRAME: return 4;
    case PLAT_SM_CXDOUBLECLK: {
        std::lock_guard<std::mutex> lock(settings_lock());
        return settings().double_click_width;
    }
    case PLAT_SM_CYDOUBLECLK: {
        std::lock_guard<std::mutex> lock(settings_lock());
        return settings().double_click_height;
    }
    case PLAT_SM_CXICONSPACING: case PLAT_SM_CYICONSPACING: return 75;
    case PLAT_SM_CMOUSEBUTTONS: return 5;
    case PLAT_SM_CXEDGE: case PLAT_SM_CYEDGE: return 2;
    case PLAT_SM_CXSMICON: case PLAT_SM_CYSMICON: return 16;
    case PLAT_SM_CXSMSIZE: case PLAT_SM_CYSMSIZE: return 22;
    case PLAT_SM_CXMENUSIZE: case PLAT_SM_CYMENUSIZE: return 19;
    // Measured over all monitors, while the maximized sizes below use the primary one alone: a
    // desktop 3200 wide gives 3212 here, and a primary monitor 1920 wide gives 1936 there.
    case PLAT_SM_CXMAXTRACK: return virtual_screen().right - virtual_screen().left + 12;
    case PLAT_SM_CYMAXTRACK: return virtual_screen().bottom - virtual_screen().top + 12;
    case PLAT_SM_CXMAXIMIZED: return primary_width() + 16;
    case PLAT_SM_CYMAXIMIZED: return primary_height() + 16;
    case PLAT_SM_CXDRAG: case PLAT_SM_CYDRAG: return 4;
    case PLAT_SM_CXMENUCHECK: case PLAT_SM_CYMENUCHECK: return 15;
    case PLAT_SM_XVIRTUALSCREEN: return virtual_screen().left;
    case PLAT_SM_YVIRTUALSCREEN: return virtual_screen().top;
    case PLAT_SM_CXVIRTUALSCREEN: return virtual_screen().right - virtual_screen().left;
    case PLAT_SM_CYVIRTUALSCREEN: return virtual_screen().bottom - virtual_screen().top;
    case PLAT_SM_CMONITORS: return static_cast<int32_t>(monitors_now().size());
    case PLAT_SM_CXFOCUSBORDER: case PLAT_SM_CYFOCUSBORDER: return 1;
    case PLAT_SM_CXPADDEDBORDER: return 4;
    case PLAT_SM_TABLETPC: case PLAT_SM_DIGITIZER: case PLAT_SM_MAXIMUMTOUCHES: case PLAT_SM_REMOTESESSION:
        return 0;
    default:
        return 0;
    }
}

namespace {

// The system font of every role: "Segoe UI" (an extra name of the font
// layer's sans-serif match) at 9 points of the system DPI.
PlatLogFontW system_font(int32_t weight)
{
    PlatLogFontW font{};
    const int32_t dpi = static_cast<int32_t>(plat_get_dpi_for_system());
    // Nine points at 72 points to the inch, with 36 added to round to the nearest pixel: 96 DPI
    // gives 12 and 144 gives 18. The negative sign asks for this character height, without the
    // internal leading.
    font.lfHeight = -((9 * dpi + 36) / 72);
    font.lfWeight = weight;
    font.lfCharSet = 1;  // DEFAULT_CHARSET
    font.lfQuality = 5;  // CLEARTYPE_QUALITY
    const char16_t face[] = u"Segoe UI";
    // The end of the array lies after its terminator, so the terminator is copied too.
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    return font;
}

int32_t non_client_metrics(PlatNonClientMetricsW* metrics)
{
    constexpr uint32_t full = sizeof(PlatNonClientMetricsW);
    // The size of the structure without its last member, padded_border_width, as older callers
    // pass it.
    constexpr uint32_t older = full - sizeof(int32_t);
    if (!metrics || (metrics->size != full && metrics->size != older)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    const uint32_t size = metrics->size;
    PlatNonClientMetricsW m{};
    // The copy at the end covers the size field as well; left at 0, it would wipe out the caller's
    // value.
    m.size = size;
    m.border_width = 1;
    m.scroll_width = plat_get_system_metrics(PLAT_SM_CXVSCROLL);
    m.scroll_height = plat_get_system_metrics(PLAT_SM_CYHSCROLL);
    m.caption_width = plat_get_system_metrics(PLAT_SM_CXSIZE);
    m.caption_height = plat_get_system_metrics(PLAT_SM_CYSIZE);
    m.caption_font = system_font(400);
    m.small_caption_width = plat_get_system_metrics(PLAT_SM_CXSMSIZE);
    m.small_caption_height = plat_get_system_metrics(PLAT_SM_CYSMSIZE);
    m.small_caption_font = system_font(400);
    m.menu_width = plat_get_system_metrics(PLAT_SM_CXMENUSIZE);
    m.menu_height = plat_get_system_metrics(PLAT_SM_CYMENUSIZE);
    m.menu_font = system_font(400);
    m.status_font = system_font(400);
    m.message_font = system_font(400);
    m.padded_border_width = plat_get_system_metrics(PLAT_SM_CXPADDEDBORDER);
    // Copies only as many bytes as the caller declared, so the shorter structure is not overrun.
    // This holds only while padded_border_width stays the last member.
    std::memcpy(metrics, &m, size);
    return 1;
}

} // namespace

// Gives 1 on success, or 0 with the last error set. The unnamed last parameter is ignored: a
// setter changes the value for this process and neither stores it nor tells any window. Getters
// write through pv_param, which must have room for the action's type.
int32_t plat_system_parameters_info_w(uint32_t action, uint32_t ui_param, void* pv_param, uint32_t)
{
    auto put_int = [&](int32_t value) {
        if (!pv_param) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Writes exactly four bytes and puts no demand on the pointer's alignment.
        std::memcpy(pv_param, &value, sizeof value);
        return 1;
    };
    auto put_uint = [&](uint32_t value) { return put_int(static_cast<int32_t>(value)); };
    switch (action) {
    case PLAT_SPI_GETWORKAREA: {
        if (!pv_param) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The primary monitor's work area only; those of the others come from
        // plat_get_monitor_info_w.
        const PlatRect work = monitors_now()[0].work;
        std::memcpy(pv_param, &work, sizeof work);
        return 1;
    }
    case PLAT_SPI_GETMOUSE: {
        if (!pv_param) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Three numbers are written, so the caller's buffer must hold 12 bytes.
        const int32_t values[3] = {6, 10, 1};
        std::memcpy(pv_param, values, sizeof values);
        return 1;
    }
    case PLAT_SPI_GETBEEP: return put_int(1);
    case PLAT_SPI_GETKEYBOARDSPEED: return put_uint(31);
    case PLAT_SPI_GETKEYBOARDDELAY: return put_int(1);
    case PLAT_SPI_GETDRAGFULLWINDOWS: {
        std::lock_guard<std::mutex> lock(settings_lock());
        return put_int(settings().drag_full_windows);
    }
    case PLAT_SPI_SETDRAGFULLWINDOWS: {
        std::lock_guard<std::mutex> lock(settings_lock());
        // Stored as 0 or 1 here, while a value loaded from the registry is handed out as it was
        // found.
        settings().drag_full_windows = ui_param ? 1 : 0;
        return 1;
    }
    case PLAT_SPI_GETSNAPTODEFAULTBUTTON: {
        std::lock_guard<std::mutex> lock(settings_lock());
        return put_int(settings().snap_to_default);
    }
    case PLAT_SPI_SETSNAPTODEFAULTBUTTON: {
        std::lock_guard<std::mutex> lock(settings_lock());
        settings().snap_to_default = ui_param ? 1 : 0;
        return 1;
    }
    case PLAT_SPI_GETMENUSHOWDELAY: {
        std::lock_guard<std::mutex> lock(settings_lock());
        return put_uint(static_cast<uint32_t>(settings().menu_show_delay));
    }
    case PLAT_SPI_SETMENUSHOWDELAY: {
        std::lock_guard<std::mutex> lock(settings_lock());
        // Taken without a limit. A value above INT32_MAX turns negative here and is turned back by
        // the getter's cast.
        settings().menu_show_delay = static_cast<int32_t>(ui_param);
        return 1;
    }
    case PLAT_SPI_GETTOOLTIPFADE: {
        std::lock_guard<std::mutex> lock(settings_lock());
        return put_int(settings().tooltip_fade);
    }
    case PLAT_SPI_SETTOOLTIPFADE: {
        // The value travels in pvParam itself, as with the other effect setters.
        std::lock_guard<std::mutex> lock(settings_lock());
        settings().tooltip_fade = pv_param ? 1 : 0;
        return 1;
    }
    case PLAT_SPI_GETSELECTIONFADE: {
        std::lock_guard<std::mutex> lock(settings_lock());
        return put_int(settings().selection_fade);
    }
    case PLAT_SPI_SETSELECTIONFADE: {
        std::lock_guard<std::mutex> lock(settings_lock());
        // The pointer is the flag itself and is never read through; only null or not null counts.
        settings().selection_fade = pv_param ? 1 : 0;
        return 1;
    }
    case PLAT_SPI_GETSCREENREADER: case PLAT_SPI_GETKEYBOARDCUES:
    case PLAT_SPI_GETACTIVEWINDOWTRACKING: case PLAT_SPI_GETMENUDROPALIGNMENT:
        return put_int(0);
    case PLAT_SPI_GETNONCLIENTMETRICS:
        // The structure's own size member is checked there, null included; ui_param plays no part.
        return non_client_metrics(static_cast<PlatNonClientMetricsW*>(pv_param));
    case PLAT_SPI_GETICONTITLELOGFONT: {
        // A ui_param of 0 passes as a size left unsaid; any other value must match the structure
        // exactly.
        if (!pv_param || (ui_param && ui_param != sizeof(PlatLogFontW))) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return 0;
        }
        const PlatLogFontW font = system_font(400);
        std::memcpy(pv_param, &font, sizeof font);
        return 1;
    }
    case PLAT_SPI_GETMOUSEVANISH:
        return put_int(1);
    case PLAT_SPI_GETMOUSEWHEELROUTING:
        return put_uint(2);  // the wheel goes to the window under the pointer
    case PLAT_SPI_GETHIGHCONTRAST: {
        auto* contrast = static_cast<PlatHighContrastW*>(pv_param);
        if (!contrast || contrast->size != sizeof(PlatHighContrastW)) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Says that high contrast exists but not that it is on, since the flag for that is left
        // out.
        contrast->flags = PLAT_HCF_AVAILABLE;
        contrast->default_scheme = nullptr;
        return 1;
    }
    // Switches reported as on share this case with the caret and focus border sizes, simply
    // because the answer is 1 for all of them.
    case PLAT_SPI_GETFONTSMOOTHING: case PLAT_SPI_GETSHOWIMEUI: case PLAT_SPI_GETMENUANIMATION:
    case PLAT_SPI_GETCOMBOBOXANIMATION: case PLAT_SPI_GETLISTBOXSMOOTHSCROLLING: case PLAT_SPI_GETGRADIENTCAPTIONS:
    case PLAT_SPI_GETHOTTRACKING: case PLAT_SPI_GETMENUFADE: case PLAT_SPI_GETTOOLTIPANIMATION:
    case PLAT_SPI_GETCURSORSHADOW: case PLAT_SPI_GETFLATMENU:
    case PLAT_SPI_GETDROPSHADOW: case PLAT_SPI_GETUIEFFECTS: case PLAT_SPI_GETCLIENTAREAANIMATION:
    case PLAT_SPI_GETCARETWIDTH: case PLAT_SPI_GETFOCUSBORDERWIDTH: case PLAT_SPI_GETFOCUSBORDERHEIGHT:
        return put_int(1);
    case PLAT_SPI_GETFONTSMOOTHINGTYPE: return put_uint(2);
    case PLAT_SPI_GETMOUSEHOVERWIDTH: case PLAT_SPI_GETMOUSEHOVERHEIGHT: return put_uint(4);
    case PLAT_SPI_GETMOUSEHOVERTIME: return put_uint(400);
    case PLAT_SPI_GETWHEELSCROLLLINES: case PLAT_SPI_GETWHEELSCROLLCHARS: return put_uint(3);
    case PLAT_SPI_GETMOUSESPEED: return put_int(10);
    case PLAT_SPI_GETFOREGROUNDLOCKTIMEOUT: return put_uint(200000);
    case PLAT_SPI_GETMESSAGEDURATION: return put_uint(5);
    default:
        // An unknown action is an error, whereas plat_get_system_metrics answers an unknown index
        // with a plain 0.
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// The position in the table is the Windows colour index, so entries must not be moved or left out:
// index 13, the highlight, gives 0, 120, 215. Valid indexes run from 0 to 30; any other gives 0,
// the same value as black, and sets no error.
PlatColorRef plat_get_sys_color(int32_t index)
{
    static const PlatColorRef colours[] = {
        plat_rgb(200, 200, 200), plat_rgb(0, 0, 0),       plat_rgb(153, 180, 209), plat_rgb(191, 205, 219),
        plat_rgb(240, 240, 240), plat_rgb(255, 255, 255), plat_rgb(100, 100, 100), plat_rgb(0, 0, 0),
        plat_rgb(0, 0, 0),       plat_rgb(0, 0, 0),       plat_rgb(180, 180, 180), plat_rgb(244, 247, 252),
        plat_rgb(171, 171, 171), plat_rgb(0, 120, 215),   plat_rgb(255, 255, 255), plat_rgb(240, 240, 240),
        plat_rgb(160, 160, 160), plat_rgb(109, 109, 109), plat_rgb(0, 0, 0),       plat_rgb(0, 0, 0),
        plat_rgb(255, 255, 255), plat_rgb(105, 105, 105), plat_rgb(227, 227, 227), plat_rgb(0, 0, 0),
        plat_rgb(255, 255, 225), plat_rgb(0, 0, 0),       plat_rgb(0, 102, 204),   plat_rgb(185, 209, 234),
        plat_rgb(215, 228, 242), plat_rgb(0, 120, 215),   plat_rgb(240, 240, 240),
    };
    if (index < 0 || static_cast<size_t>(index) >= sizeof colours / sizeof colours[0])
        return 0;
    return colours[index];
}
