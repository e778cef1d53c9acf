// This module implements the X side of windows: the thread's connection
// (one per thread that makes windows, after XInitThreads), the X window of
// each window (children are X subwindows at their client offsets), the
// window-manager hints that stand for styles (WM_CLASS, _NET_WM_NAME,
// _NET_WM_PID, transient-for, skip-taskbar and modal states, no frame,
// override-redirect for popups that never activate), XShape for window
// regions, _NET_WM_WINDOW_OPACITY for layered alpha (and an animated
// blend's), and the reading of
// X events into messages. X errors of the layer's own requests (a focus on
// a window not yet viewable, a window another client destroyed) are
// ignored: they never end the process.
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/internal/plat_touch.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/plat_utf16.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/shape.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

struct AtomCache {
    Display* display;
    PlatAtoms atoms;
};

thread_local AtomCache t_atoms{nullptr, {}};

::Window x_parent_of(PlatWindow* window)
{
    if (window->parent) {
        if (PlatWindow* parent = plat_window_from_handle(window->parent); parent && parent->xid)
            return parent->xid;
    }
    return DefaultRootWindow(window->queue->display);
}

// The X position of a window: children sit at their parent's client offset.
void x_position(PlatWindow* window, int* x, int* y)
{
    *x = window->window_rect.left;
    *y = window->window_rect.top;
    if (window->parent) {
        if (PlatWindow* parent = plat_window_from_handle(window->parent)) {
            *x += parent->client_in_window.left;
            *y += parent->client_in_window.top;
        }
    }
}

bool never_activates(PlatWindow* window)
{
    return !window->parent && (window->style & PLAT_WS_POPUP) && (window->ex_style & PLAT_WS_EX_NOACTIVATE);
}

// A top-level the layer places itself, which no window manager may frame
// or move: override-redirect.
bool placed_by_program(PlatWindow* window)
{
    return !window->parent && (window->kind != PLAT_WINDOW_KIND_ORDINARY || never_activates(window));
}

// The window a manager keeps this one above: the nearest owner that is
// shown. Owners that never show (the hidden owner of a toolkit window, an
// application window) are passed over, as a manager knows nothing of them.
PlatWindow* shown_owner(PlatWindow* window)
{
    PlatWindow* owner = plat_window_from_handle(window->owner);
    for (int depth = 0; owner && depth < 32; ++depth) {
        if (owner->xid && owner->visible && !owner->parent && owner->queue == window->queue)
            return owner;
        owner = plat_window_from_handle(owner->owner);
    }
    return nullptr;
}

Atom window_type(const PlatAtoms& atoms, PlatWindow* window, bool owned)
{
    switch (window->kind) {
    case PLAT_WINDOW_KIND_DROPDOWN_MENU: return atoms.net_wm_window_type_dropdown_menu;
    case PLAT_WINDOW_KIND_POPUP_MENU: return atoms.net_wm_window_type_popup_menu;
    case PLAT_WINDOW_KIND_TOOLTIP: return atoms.net_wm_window_type_tooltip;
    case PLAT_WINDOW_KIND_COMBO: return atoms.net_wm_window_type_combo;
    case PLAT_WINDOW_KIND_DRAG_IMAGE: return atoms.net_wm_window_type_dnd;
    default: break;
    }
    if (never_activates(window))
        return atoms.net_wm_window_type_tooltip;
    return owned ? atoms.net_wm_window_type_dialog : atoms.net_wm_window_type_normal;
}

// The window that a window's _NET_SUPPORTING_WM_CHECK names, 0 when it
// has none (or the window is gone).
::Window supporting_check(Display* display, ::Window window)
{
    const PlatAtoms& atoms = plat_atoms(display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = 0;
    if (XGetWindowProperty(display, window, atoms.net_supporting_wm_check, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        items == 1 && format == 32 && data)
        named = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return named;
}

// The time stamp of focus and activation requests: the user's last press,
// or CurrentTime before the first.
Time user_time(PlatThreadQueue* queue)
{
    return queue->x_user_time != 0 ? static_cast<Time>(queue->x_user_time) : CurrentTime;
}

void x_move_resize(PlatWindow* window)
{
    int x, y;
    x_position(window, &x, &y);
    window->x_configured = NextRequest(window->queue->display);
    XMoveResizeWindow(window->queue->display, window->xid, x, y,
                      static_cast<unsigned>(std::max(1, window->window_rect.right - window->window_rect.left)),
                      static_cast<unsigned>(std::max(1, window->window_rect.bottom - window->window_rect.top)));
}

void set_cardinal(Display* display, ::Window xid, Atom property, const long* values, int count)
{
    XChangeProperty(display, xid, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

void handle_expose(PlatWindow* window, const XExposeEvent& expose)
{
    const PlatRect area{expose.x, expose.y, expose.x + expose.width, expose.y + expose.height};
    const PlatDcHooks* hooks = plat_dc_hooks();
    if (hooks && hooks->present && hooks->present(window->handle, &area) == 0)
        return;
    const PlatRect client{area.left - window->client_in_window.left, area.top - window->client_in_window.top,
                          area.right - window->client_in_window.left, area.bottom - window->client_in_window.top};
    plat_window_invalidate(window, &client, true);
}

void handle_configure(PlatWindow* window, const XConfigureEvent& configure)
{
    // Placement is the layer's own; a window manager's move of a top-level
    // (a synthetic event in root coordinates) is taken over, and so is a
    // size that another client (a window manager, a user's tool) gave it
    // after the layer's own last request: the answer to an older request
    // of ours carries an older serial and is not taken.
    if (window->parent)
        return;
    const int32_t width = window->window_rect.right - window->window_rect.left;
    const int32_t height = window->window_rect.bottom - window->window_rect.top;
    if (!configure.send_event) {
        if (configure.serial >= window->x_configured && configure.width > 0 && configure.height > 0 &&
            (configure.width != width || configure.height != height))
            plat_set_window_pos(window->handle, nullptr, 0, 0, configure.width, configure.height,
                                PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE);
        return;
    }
    if (configure.x == window->window_rect.left && configure.y == window->window_rect.top)
        return;
    plat_set_window_pos(window->handle, nullptr, configure.x, configure.y, width, height,
                        PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE);
}

void handle_xkb(PlatThreadQueue* queue, const XkbEvent& xkb)
{
    if (xkb.any.xkb_type != XkbStateNotify || !(xkb.state.changed & XkbGroupStateMask) ||
        xkb.state.group == queue->xkb_group)
        return;
    queue->xkb_group = xkb.state.group;
    PlatWindow* active = plat_window_from_handle(queue->active);
    if (!active)
        return;
    const uintptr_t layout = plat_input_layout_of_group(queue->display, xkb.state.group);
    // wParam is the character set of the new layout: the default one here.
    plat_window_call(active, PLAT_WM_INPUTLANGCHANGE, 1, static_cast<PlatLparam>(layout));
}

void pump_display(PlatThreadQueue* queue)
{
    Display* display = queue->display;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == queue->xkb_event_base) {
            handle_xkb(queue, reinterpret_cast<const XkbEvent&>(event));
            continue;
        }
        if (plat_input_handle_x_event(queue, &event))
            continue;
        PlatWindow* window = plat_window_from_xid(queue, event.xany.window);
        switch (event.type) {
        case Expose:
            if (window)
                handle_expose(window, event.xexpose);
            break;
        case ConfigureNotify:
            if (window)
                handle_configure(window, event.xconfigure);
            break;
        case ClientMessage: {
            if (plat_dnd_handle_x_event(queue, &event))
                break;
            const PlatAtoms& atoms = plat_atoms(display);
            if (window && event.xclient.message_type == atoms.wm_protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == atoms.wm_delete_window)
                plat_post_message_w(window->handle, PLAT_WM_CLOSE, 0, 0);
            break;
        }
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        default:
            break;
        }
    }
}

} // namespace

const PlatAtoms& plat_atoms(Display* display)
{
    if (t_atoms.display != display) {
        static const char* names[] = {
            "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID",
            "_NET_WM_STATE", "_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
            "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_OPACITY", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
            "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA",
            "_MOTIF_WM_HINTS", "_NET_WM_ICON", "_PLAT_WAKEUP", "_NET_SUPPORTING_WM_CHECK",
            "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_COMBO",
            "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_USER_TIME"};
        constexpr int count = sizeof names / sizeof names[0];
        static_assert(sizeof(PlatAtoms) == count * sizeof(Atom));
        Atom values[count];
        XInternAtoms(display, const_cast<char**>(names), count, False, values);
        std::memcpy(&t_atoms.atoms, values, sizeof values);
        t_atoms.display = display;
    }
    return t_atoms.atoms;
}

Display* plat_x_open_connection()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(ignore_errors);
    });
    return XOpenDisplay(nullptr);
}

Display* plat_display_connection(PlatThreadQueue* queue)
{
    if (queue->display)
        return queue->display;
    Display* display = plat_x_open_connection();
    if (!display)
        return nullptr;
    queue->display = display;
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    // Layout switches (XKB group changes) become WM_INPUTLANGCHANGE.
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &opcode, &queue->xkb_event_base, &error_base, &major, &minor)) {
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
            queue->xkb_group = state.group;
    } else {
        queue->xkb_event_base = -1;
    }
    plat_touch_open(queue);
    // Text input through the locale's input method; dead keys compose there.
    if (XSupportsLocale()) {
        if (!XSetLocaleModifiers(""))
            XSetLocaleModifiers("@im=none");
        queue->im = XOpenIM(display, nullptr, nullptr, nullptr);
        if (!queue->im) {
            XSetLocaleModifiers("@im=none");
            queue->im = XOpenIM(display, nullptr, nullptr, nullptr);
        }
        plat_x_query_im_styles(queue);
    }
    queue->pump_display = pump_display;
    return display;
}

int32_t plat_open_display()
{
    return plat_display_connection(plat_queue_current()) != nullptr ? 1 : 0;
}

const char* plat_display_name()
{
    return XDisplayName(nullptr);
}

uint32_t plat_x_time_to_tick(PlatThreadQueue* queue, Time x_time)
{
    const uint32_t now = plat_get_tick_count();
    if (!queue->x_time_known) {
        queue->x_time_offset = static_cast<int64_t>(now) - static_cast<int64_t>(x_time & 0xFFFFFFFF);
        queue->x_time_known = true;
    }
    return static_cast<uint32_t>(static_cast<int64_t>(x_time & 0xFFFFFFFF) + queue->x_time_offset);
}

bool plat_x_manager_runs(Display* display)
{
    const ::Window check = supporting_check(display, DefaultRootWindow(display));
    return check != 0 && supporting_check(display, check) == check;
}

void plat_x_note_user_time(PlatThreadQueue* queue, ::Window xid, Time time)
{
    if (time == CurrentTime)
        return;
    queue->x_user_time = time;
    PlatWindow* window = plat_window_from_xid(queue, xid);
    for (int depth = 0; window && window->parent && depth < 64; ++depth)
        window = plat_window_from_handle(window->parent);
    if (!window || !window->xid || window->x_override)
        return;
    const long value = static_cast<long>(time);
    set_cardinal(queue->display, window->xid, plat_atoms(queue->display).net_wm_user_time, &value, 1);
}

PlatWindow* plat_window_from_xid(PlatThreadQueue* queue, ::Window xid)
{
    if (!xid)
        return nullptr;
    for (PlatHwnd hwnd : queue->windows) {
        PlatWindow* window = plat_window_from_handle(hwnd);
        if (window && window->xid == xid)
            return window;
    }
    return nullptr;
}

void plat_x_create_window(PlatWindow* window)
{
    if (window->message_only)
        return;
    Display* display = plat_display_connection(window->queue);
    if (!display)
        return;
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask;
    window->x_override = placed_by_program(window);
    attributes.override_redirect = window->x_override ? True : False;
    attributes.bit_gravity = NorthWestGravity;
    attributes.win_gravity = StaticGravity;
    int x, y;
    x_position(window, &x, &y);
    const unsigned width = static_cast<unsigned>(std::max(1, window->window_rect.right - window->window_rect.left));
    const unsigned height = static_cast<unsigned>(std::max(1, window->window_rect.bottom - window->window_rect.top));
    unsigned long mask = CWEventMask | CWOverrideRedirect | CWBitGravity | CWWinGravity;
    int depth = CopyFromParent;
    Visual* visual = CopyFromParent;
    XVisualInfo argb{};
    // Visuals are fixed at creation: a top-level made while a compositor
    // runs takes the ARGB visual, so that it can later show per-pixel alpha.
    if (!window->parent && plat_has_compositor() &&
        XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &argb)) {
        window->x_visual = argb.visual;
        window->x_depth = 32;
        window->x_colormap = XCreateColormap(display, DefaultRootWindow(display), argb.visual, AllocNone);
        attributes.colormap = window->x_colormap;
        attributes.border_pixel = 0;
        attributes.background_pixel = 0;
        mask |= CWColormap | CWBorderPixel | CWBackPixel;
        depth = 32;
        visual = argb.visual;
    }
    window->xid = XCreateWindow(display, x_parent_of(window), x, y, width, height, 0, depth, InputOutput, visual,
                                mask, &attributes);
    plat_touch_select(window->queue, window->xid);
    if (window->queue->im && !window->parent) {
        // One input context per top-level; children share their root's.
        XIC ic = plat_x_create_input_context(window);
        if (ic) {
            window->xic = ic;
            long im_events = 0;
            XGetICValues(ic, XNFilterEvents, &im_events, nullptr);
            XSelectInput(display, window->xid, attributes.event_mask | im_events);
        }
    }
    plat_x_update_hints(window);
    plat_x_set_title(window);
}

void plat_x_destroy_window(PlatWindow* window)
{
    if (!window->xid)
        return;
    Display* display = window->queue->display;
    if (window->xic)
        XDestroyIC(window->xic);
    window->xic = nullptr;
    XDestroyWindow(display, window->xid);
    if (window->x_colormap)
        XFreeColormap(display, window->x_colormap);
    window->x_colormap = 0;
    window->x_visual = nullptr;
    XFlush(display);
    window->xid = 0;
}

void plat_x_update_size_hints(PlatWindow* window)
{
    if (!window->xid || window->parent)
        return;
    // A window without a sizing border keeps its size: the window manager
    // is told so, and then offers neither resizing nor maximising.
    XSizeHints hints{};
    // The toolkit places its windows itself: a manager keeps the place
    // (the client's own, whatever frame the manager adds) instead of
    // choosing one of its own.
    hints.flags = USPosition | PPosition | PWinGravity;
    hints.x = window->window_rect.left;
    hints.y = window->window_rect.top;
    hints.win_gravity = StaticGravity;
    if (!(window->style & PLAT_WS_THICKFRAME)) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = std::max(1, window->window_rect.right - window->window_rect.left);
        hints.min_height = hints.max_height = std::max(1, window->window_rect.bottom - window->window_rect.top);
    }
    XSetWMNormalHints(window->queue->display, window->xid, &hints);
}

void plat_x_configure(PlatWindow* window)
{
    if (!window->xid)
        return;
    plat_x_update_size_hints(window);
    // A window manager takes the changes of a top-level it may manage as
    // requests and carries them out when it gets to them, possibly after
    // the window has become one it leaves alone (its kind is named after
    // it was made): one never shown yet is moved when it first maps, in
    // one change the manager sees in order.
    if (!window->parent && !window->x_shown_once && !window->x_override && plat_x_manager_runs(window->queue->display))
        window->x_moved = true;
    else
        x_move_resize(window);
    // Children sit at the client offset, which a frame change moves.
    for (PlatHwnd child_handle : window->children)
        if (PlatWindow* child = plat_window_from_handle(child_handle))
            if (child->xid) {
                int cx, cy;
                x_position(child, &cx, &cy);
                XMoveWindow(window->queue->display, child->xid, cx, cy);
            }
}

void plat_x_restack(PlatWindow* window)
{
    if (!window->xid)
        return;
    std::vector<::Window> order;
    const std::vector<PlatHwnd> siblings = window->parent
                                               ? (plat_window_from_handle(window->parent)
                                                      ? plat_window_from_handle(window->parent)->children
                                                      : std::vector<PlatHwnd>{})
                                               : plat_top_level_windows();
    for (PlatHwnd hwnd : siblings)
        if (PlatWindow* sibling = plat_window_from_handle(hwnd); sibling && sibling->xid && sibling->queue == window->queue)
            order.push_back(sibling->xid);
    if (!order.empty())
        XRestackWindows(window->queue->display, order.data(), static_cast<int>(order.size()));
}

void plat_x_map(PlatWindow* window, bool mapped)
{
    if (!window->xid || window->x_mapped == mapped)
        return;
    Display* display = window->queue->display;
    if (mapped) {
        // The hints as they stand now (which owner is shown, whether a
        // manager may take the window) and the place are read at the map.
        plat_x_update_hints(window);
        if (window->x_moved) {
            window->x_moved = false;
            x_move_resize(window);
        }
        // A manager weighs the user's last press against the presses it
        // saw itself since before it gives a new window the focus.
        if (!window->parent && !window->x_override && window->queue->x_user_time != 0) {
            const long value = static_cast<long>(window->queue->x_user_time);
            set_cardinal(display, window->xid, plat_atoms(display).net_wm_user_time, &value, 1);
        }
        XMapWindow(display, window->xid);
        window->x_shown_once = true;
    } else {
        XUnmapWindow(display, window->xid);
    }
    window->x_mapped = mapped;
    plat_x_update_owned_hints(window);
    XFlush(display);
}

void plat_x_set_title(PlatWindow* window)
{
    if (!window->xid || window->parent)
        return;
    Display* display = window->queue->display;
    char* utf8 = plat_u16_to_utf8_dup(window->text.c_str());
    if (!utf8)
        return;
    const PlatAtoms& atoms = plat_atoms(display);
    XChangeProperty(display, window->xid, atoms.net_wm_name, atoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<unsigned char*>(utf8), static_cast<int>(std::strlen(utf8)));
    XStoreName(display, window->xid, utf8);
    std::free(utf8);
}

void plat_x_set_icon(PlatWindow* window)
{
    if (!window->xid || window->parent)
        return;
    Display* display = window->queue->display;
    const PlatAtoms& atoms = plat_atoms(display);
    // Each icon as width, height and its rows of 0xAARRGGBB, big one first;
    // format-32 data is an array of long.
    std::vector<long> data;
    const PlatHicon icons[2] = {window->icon_big, window->icon_small != window->icon_big ? window->icon_small : nullptr};
    for (PlatHicon icon : icons) {
        int32_t width = 0, height = 0;
        std::vector<uint32_t> argb;
        if (!icon || !plat_cursor_picture(icon, &width, &height, &argb))
            continue;
        data.push_back(width);
        data.push_back(height);
        data.insert(data.end(), argb.begin(), argb.end());
    }
    if (data.empty())
        XDeleteProperty(display, window->xid, atoms.net_wm_icon);
    else
        XChangeProperty(display, window->xid, atoms.net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(display);
}

void plat_x_update_hints(PlatWindow* window)
{
    if (!window->xid || window->parent)
        return;
    Display* display = window->queue->display;
    const PlatAtoms& atoms = plat_atoms(display);

    // Task bars and window rules know a program by WM_CLASS: its name and
    // that name with a capital, as X programs give them; the window class's
    // name is the toolkit's own.
    std::string name = program_invocation_short_name;
    if (name.empty())
        name = "plat";
    std::string class_name = name;
    class_name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(class_name[0])));
    XClassHint class_hint;
    class_hint.res_name = name.data();
    class_hint.res_class = class_name.data();
    XSetClassHint(display, window->xid, &class_hint);
    plat_x_update_size_hints(window);

    const long pid = static_cast<long>(getpid());
    set_cardinal(display, window->xid, atoms.net_wm_pid, &pid, 1);
    Atom protocols[] = {atoms.wm_delete_window};
    XSetWMProtocols(display, window->xid, protocols, 1);

    // The toolkit draws its own frame.
    const long motif[5] = {2 /* decorations */, 0, 0, 0, 0};
    XChangeProperty(display, window->xid, atoms.motif_wm_hints, atoms.motif_wm_hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);

    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = never_activates(window) ? False : True;
    XSetWMHints(display, window->xid, &hints);

    // A manager keeps an owned window above its owner, raises them together
    // and gives the owner's place on the screen to the pair: it is told the
    // owner that it sees. Only a change is written, as a manager restacks on
    // every new value.
    const bool override_redirect = placed_by_program(window);
    PlatWindow* owner = override_redirect ? nullptr : shown_owner(window);
    const ::Window transient_for = owner ? owner->xid : 0;
    if (transient_for != window->x_transient_for) {
        if (transient_for)
            XSetTransientForHint(display, window->xid, transient_for);
        else
            XDeleteProperty(display, window->xid, XA_WM_TRANSIENT_FOR);
        window->x_transient_for = transient_for;
    }

    Atom states[4];
    int state_count = 0;
    if (window->owner || (window->ex_style & PLAT_WS_EX_TOOLWINDOW)) {
        if (!(window->ex_style & PLAT_WS_EX_APPWINDOW)) {
            states[state_count++] = atoms.net_wm_state_skip_taskbar;
            states[state_count++] = atoms.net_wm_state_skip_pager;
        }
    }
    if (owner && (window->ex_style & PLAT_WS_EX_DLGMODALFRAME))
        states[state_count++] = atoms.net_wm_state_modal;
    if (window->ex_style & PLAT_WS_EX_TOPMOST)
        states[state_count++] = atoms.net_wm_state_above;
    XChangeProperty(display, window->xid, atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), state_count);

    const Atom type = window_type(atoms, window, owner != nullptr);
    XChangeProperty(display, window->xid, atoms.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);

    // Override-redirect is read when the window maps: a shown window keeps
    // what it had until it is shown again.
    if (override_redirect != window->x_override && !window->x_mapped) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = override_redirect ? True : False;
        XChangeWindowAttributes(display, window->xid, CWOverrideRedirect, &attributes);
        window->x_override = override_redirect;
    }
}

void plat_x_update_owned_hints(PlatWindow* owner)
{
    if (!owner->queue->display || owner->parent)
        return;
    std::vector<PlatWindow*> owned{owner};
    for (size_t at = 0; at < owned.size() && owned.size() < 64; ++at) {
        for (PlatHwnd top : plat_top_level_windows()) {
            PlatWindow* other = plat_window_from_handle(top);
            if (other && other->owner == owned[at]->handle && other->queue == owner->queue &&
                std::find(owned.begin(), owned.end(), other) == owned.end())
                owned.push_back(other);
        }
    }
    for (size_t at = 1; at < owned.size(); ++at)
        plat_x_update_hints(owned[at]);
}

void plat_x_set_shape(PlatWindow* window)
{
    if (!window->xid)
        return;
    Display* display = window->queue->display;
    if (!window->shaped && !window->key_shaped) {
        XShapeCombineMask(display, window->xid, ShapeBounding, 0, 0, None, ShapeSet);
        XSync(display, False);
        return;
    }
    std::vector<XRectangle> rects;
    for (const PlatRect& r : window->shaped ? window->shape : window->key_shape) {
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        rects.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                   static_cast<unsigned short>(r.right - r.left),
                                   static_cast<unsigned short>(r.bottom - r.top)});
    }
    XShapeCombineRectangles(display, window->xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, Unsorted);
    // Whoever asks the server next, on any connection, sees the new shape.
    XSync(display, False);
}

void plat_x_set_opacity(PlatWindow* window)
{
    if (!window->xid || window->parent)
        return;
    Display* display = window->queue->display;
    const PlatAtoms& atoms = plat_atoms(display);
    uint32_t alpha = (window->layered_flags & PLAT_LWA_ALPHA) ? window->layered_alpha : 255;
    if (window->blending)
        alpha = alpha * window->blend_alpha / 255;
    if (alpha == 255) {
        XDeleteProperty(display, window->xid, atoms.net_wm_window_opacity);
    } else {
        // The property is a 32-bit fraction of 0xFFFFFFFF.
        const long value = static_cast<long>(uint64_t{alpha} * 0xFFFFFFFFull / 255);
        set_cardinal(display, window->xid, atoms.net_wm_window_opacity, &value, 1);
    }
    XFlush(display);
}

void plat_x_reparent(PlatWindow* window)
{
    if (!window->xid)
        return;
    int x, y;
    x_position(window, &x, &y);
    XReparentWindow(window->queue->display, window->xid, x_parent_of(window), x, y);
    // A child takes the size it was given meanwhile at once: no manager
    // stands between.
    if (window->x_moved && window->parent) {
        window->x_moved = false;
        x_move_resize(window);
    }
    plat_x_update_hints(window);
}

void plat_x_activate(PlatWindow* window, PlatWindow* previous)
{
    if (!window->xid || !window->x_mapped)
        return;
    Display* display = window->queue->display;
    const PlatAtoms& atoms = plat_atoms(display);
    const ::Window root = DefaultRootWindow(display);
    const bool managed = plat_x_manager_runs(display);
    if (managed && window->x_override) {
        // A window the manager does not know of. While one of the thread's
        // windows holds the X focus its keys come here anyway (the layer
        // hands keys to its own focus), and the manager's active window
        // stays the one it framed.
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (!plat_window_from_xid(window->queue, focus))
            XSetInputFocus(display, window->xid, RevertToParent, user_time(window->queue));
    } else if (managed) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window->xid;
        event.xclient.message_type = atoms.net_active_window;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // a request of an application
        // The press that led here: a manager that prevents focus stealing
        // grants the request when the user made no press elsewhere since.
        event.xclient.data.l[1] = static_cast<long>(user_time(window->queue));
        event.xclient.data.l[2] = static_cast<long>(previous && previous->xid ? previous->xid : 0);
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XSetInputFocus(display, window->xid, RevertToParent, user_time(window->queue));
    }
    XFlush(display);
}

Display* plat_window_x_display(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    return window && window->xid ? window->queue->display : nullptr;
}

::Window plat_window_x_window(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    return window ? window->xid : 0;
}

int32_t plat_window_get_x_window(PlatHwnd hwnd, PlatXWindow* out)
{
    if (out == nullptr)
        return -1;
    *out = PlatXWindow{nullptr, 0};
    Display* display = plat_window_x_display(hwnd);
    if (display == nullptr)
        return -1;
    *out = PlatXWindow{display, static_cast<uint64_t>(plat_window_x_window(hwnd))};
    return 0;
}

namespace {

// The top-level whose visual a window's X window shares (children inherit it).
PlatWindow* visual_owner(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    while (window && window->parent)
        window = plat_window_from_handle(window->parent);
    return window;
}

} // namespace

Visual* plat_window_x_visual(PlatHwnd hwnd)
{
    Display* display = plat_window_x_display(hwnd);
    if (!display)
        return nullptr;
    PlatWindow* top = visual_owner(hwnd);
    return top && top->x_visual ? top->x_visual : DefaultVisual(display, DefaultScreen(display));
}

int plat_window_x_depth(PlatHwnd hwnd)
{
    Display* display = plat_window_x_display(hwnd);
    if (!display)
        return 0;
    PlatWindow* top = visual_owner(hwnd);
    return top && top->x_visual ? top->x_depth : DefaultDepth(display, DefaultScreen(display));
}

int32_t plat_has_compositor()
{
    Display* display = plat_display_connection(plat_queue_current());
    if (!display)
        return 0;
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name, False)) != None ? 1 : 0;
}

int plat_window_client_box(PlatHwnd hwnd, PlatRect* client_in_window)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window || !client_in_window)
        return 0;
    *client_in_window = window->client_in_window;
    return 1;
}
