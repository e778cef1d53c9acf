// The Windows row's slots of a window's existence and frame: the toolkit's
// classes, creation (a dialog template for dialog frames, a hidden owner
// for top-level windows, hosting inside a foreign window), destruction,
// re-creation after the system destroyed a window, icons, minimising,
// maximising, full screen and the changeable flags.
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_dialog.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_thread.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_theme.h"
#include "ui/platform/plat_winsvc.h"

namespace {

// Creates, destroys and re-creates the native window behind a ui_window and changes its frame
// state. Creation turns the record's flags into styles, measures the frame into the insets, may
// add a hidden owner window and attaches the record at the end; later calls find their window
// through native and hidden_owner. The registered class atoms and the owner switch are shared by
// the process. State changes go through system commands or show calls, with flags raised in the
// record while they run so that code reached from them can tell the cause.
constexpr ui_hidden_name kOwnerSwitch = ui_hide_name("UI_WINDOW_HIDDEN_OWNER");

constexpr uint32_t DIALOG_FRAME_MASK = 0xB063;
// Together with the mask this asks for the bits 0x8021 to be set and the bits 0x3042 to be clear;
// bits outside the mask do not matter.
constexpr uint32_t DIALOG_FRAME_FLAGS = 0x8021;
constexpr uint32_t CS_PARENTDC = 0x0080;
constexpr uint32_t ICON_SMALL = 0;
constexpr uint32_t ICON_BIG = 1;
constexpr uint32_t IACE_DEFAULT = 0x0010;
constexpr uint32_t DWMWA_TRANSITIONS_FORCEDISABLED = 3;
constexpr uint32_t GR_GDIOBJECTS = 0;
constexpr uint32_t GR_USEROBJECTS = 1;
constexpr uint32_t GR_GDIOBJECTS_PEAK = 2;
constexpr uint32_t GR_USEROBJECTS_PEAK = 4;

// The classes, registered once per process.
struct ToolkitClasses {
    uint16_t owner = 0;  // "DIZ16139"
    uint16_t child = 0;  // "DIZ16139C"
    uint16_t popup = 0;  // "DIZ16139P"
    uint16_t save = 0;   // "DIZ16139S"
    uint16_t shadow = 0; // "DIZ16139D"
    uint16_t both = 0;   // "DIZ16139M"
    uint16_t property = 0;
    // Set once and not taken back, so a class whose registration failed keeps the atom 0 and is
    // not tried again.
    bool registered = false;
};

ToolkitClasses s_classes;
// Below zero the environment has not been asked yet; afterwards 0 or 1.
int s_owner_switch = -1;

uint16_t register_class(PlatHinstance instance, const char16_t* name, uint32_t style)
{
    PlatWndClassW wc{};
    wc.style = style;
    wc.wnd_proc = _uint_main_window_proc;
    wc.instance = instance;
    wc.icon = plat_load_icon_w(nullptr, plat_make_int_resource(PLAT_IDI_APPLICATION));
    wc.cursor = plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW));
    // A class background may be a system colour index plus one in place of a brush handle; the one
    // keeps colour 0 apart from no brush.
    wc.background = reinterpret_cast<PlatHbrush>(static_cast<uintptr_t>(PLAT_COLOR_BTNFACE + 1));
    wc.class_name = name;
    const uint16_t atom = plat_register_class_w(&wc);
    // The base name has eight characters, so index 8 is its terminator and a letter in the longer
    // names. The hidden owner's class is thereby left out of this registration.
    if (atom != 0 && name[8] != u'\0')
        (void)_uint_register_window_proc(_uint_main_window_proc, atom);
    return atom;
}

// Carries the way chosen by suppress_animation to undo_suppression, so that the undo matches it
// even if composition is switched in between.
struct Dwm {
    bool composition = false;
};

// Keeps the system from animating the next show: transitions off under
// composition, else no redraw while the window changes state.
Dwm suppress_animation(PlatHwnd hwnd, PlatRect* noted)
{
    Dwm dwm;
    int32_t enabled = 0;
    // Both the call and its answer must be positive; a failing query takes the way without
    // composition, the one that fills in the noted rectangle.
    dwm.composition = _uint_DwmIsCompositionEnabled(&enabled) == UINT_S_OK && enabled;
    if (dwm.composition) {
        const int32_t on = 1;
        (void)_uint_DwmSetWindowAttribute(hwnd, DWMWA_TRANSITIONS_FORCEDISABLED, &on, sizeof on);
    } else {
        (void)plat_get_window_rect(hwnd, noted);
        (void)plat_send_message_w(hwnd, PLAT_WM_SETREDRAW, 0, 0);
    }
    return dwm;
}

// With redrawing off, the place the window had before the change may still show its old picture.
// The desktop is therefore redrawn over the noted rectangle, with all windows in it.
void undo_suppression(PlatHwnd hwnd, const Dwm& dwm, const PlatRect& noted)
{
    if (dwm.composition) {
        const int32_t off = 0;
        (void)_uint_DwmSetWindowAttribute(hwnd, DWMWA_TRANSITIONS_FORCEDISABLED, &off, sizeof off);
        return;
    }
    (void)plat_send_message_w(hwnd, PLAT_WM_SETREDRAW, 1, 0);
    (void)plat_redraw_window(plat_get_desktop_window(), &noted, nullptr,
                             PLAT_RDW_FRAME | PLAT_RDW_ERASENOW | PLAT_RDW_ALLCHILDREN | PLAT_RDW_ERASE |
                                 PLAT_RDW_INVALIDATE);
}

// Calls the window's procedure and returns its result, so flags the callers set around a command
// are in force while it is handled.
PlatLresult system_command(PlatHwnd hwnd, uint32_t command)
{
    return uiplat::_uint_call_window_proc(hwnd, PLAT_WM_SYSCOMMAND, command, 0);
}

// The monitor holding the largest part of the window.
// Screen coordinates to the workspace's (the work area's origin) unless the
// window is a tool window, whose placement is in screen coordinates.
PlatRect placement_rect(PlatHwnd hwnd, PlatRect rect)
{
    if (_uint_ex_style(hwnd) & PLAT_WS_EX_TOOLWINDOW)
        return rect;
    const PlatMonitorInfo info = _ui_window_monitor_of(hwnd);
    // With a bar 40 high at the top of the monitor, work.top - monitor.top is 40, and a window at
    // screen y 100 has its placement at y 60.
    const int32_t dx = info.work.left - info.monitor.left;
    const int32_t dy = info.work.top - info.monitor.top;
    return PlatRect{rect.left - dx, rect.top - dy, rect.right - dx, rect.bottom - dy};
}

void destroy_icons(ui_window* window, PlatHwnd hwnd)
{
    const PlatHicon application = plat_load_icon_w(nullptr, plat_make_int_resource(PLAT_IDI_APPLICATION));
    // Dialog frames get no small icon from _uint_window_set_icons, so there is none to ask for.
    const bool small_too = !_uint_window_is_dialog_frame(window->flags);
    for (uint32_t which : {ICON_BIG, ICON_SMALL}) {
        if (which == ICON_SMALL && !small_too)
            continue;
        auto icon = reinterpret_cast<PlatHicon>(plat_send_message_w(hwnd, PLAT_WM_GETICON, which, 0));
        // The stock application icon belongs to the system and is shared, so it must not be
        // destroyed here.
        if (icon != nullptr && icon != application)
            (void)plat_destroy_icon(icon);
    }
}

// An icon of the image at the system size of its kind, scaled to the user's
// DPI; null when the image store makes no bitmaps of it.
PlatHicon make_icon(int32_t image, bool big)
{
    const int32_t width = _uint_scale_user_dpi(plat_get_system_metrics(big ? PLAT_SM_CXICON : PLAT_SM_CXSMICON));
    const int32_t height = _uint_scale_user_dpi(plat_get_system_metrics(big ? PLAT_SM_CYICON : PLAT_SM_CYSMICON));
    void* color = nullptr;
    void* mask = nullptr;
    // Both an unset image handle and an image without a colour bitmap end here, and WM_SETICON
    // with the resulting null takes an icon away.
    if (image == static_cast<int32_t>(DB_HANDLE_ERROR) ||
        _ui_image_icon_bitmaps(image, width, height, &color, &mask) != 0 || color == nullptr)
        return nullptr;
    // An icon needs a mask bitmap even if the image has none, so a monochrome one of the same size
    // stands in.
    if (mask == nullptr)
        mask = plat_create_bitmap(width, height, 1, 1, nullptr);
    PlatIconInfo info{};
    info.icon = 1;
    info.color = static_cast<PlatHbitmap>(color);
    info.mask = static_cast<PlatHbitmap>(mask);
    // The system copies both bitmaps into the icon, so they remain this function's to delete,
    // whether or not the icon was made.
    PlatHicon icon = plat_create_icon_indirect(&info);
    (void)plat_delete_object(static_cast<PlatHgdiobj>(color));
    (void)plat_delete_object(static_cast<PlatHgdiobj>(mask));
    return icon;
}

void report_failed_creation()
{
    char line[64];
    const auto values = [](uint32_t* out) {
        // The error code is read first, before the resource queries could replace it.
        out[0] = plat_get_last_error();
        out[1] = plat_get_gui_resources(nullptr, GR_GDIOBJECTS);
        out[2] = plat_get_gui_resources(nullptr, GR_GDIOBJECTS_PEAK);
        out[3] = plat_get_gui_resources(nullptr, GR_USEROBJECTS);
        out[4] = plat_get_gui_resources(nullptr, GR_USEROBJECTS_PEAK);
    };
    uint32_t v[5];
    values(v);
    std::snprintf(line, sizeof line, "%08x %04x %04x %04x %04x", v[0], v[1], v[2], v[3], v[4]);
    (void)_ui_trail_write_comment(line);
    values(v);
    (void)dbg_err_crash("_uint_window_create", "Error %08x (%04x %04x %04x %04x)", v[0], v[1], v[2], v[3], v[4]);
}

// Answers zero, meaning not handled, to what arrives while the dialog is being made;
// _uint_window_create then puts the toolkit's procedure on the window.
intptr_t dialog_procedure(PlatHwnd, uint32_t, PlatWparam, PlatLparam)
{
    return 0;
}

// The 24-byte dialog template of a dialog frame: no controls, menu, class
// or title.
PlatHwnd create_from_template(PlatHinstance instance, uint32_t style, uint32_t ex_style, int32_t x, int32_t y,
                              int32_t width, int32_t height, PlatHwnd owner)
{
    uint8_t bytes[24] = {};
    const uint32_t dialog_style = style | PLAT_DS_ABSALIGN | PLAT_DS_MODALFRAME | PLAT_DS_NOIDLEMSG;
    const int16_t box[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                            static_cast<int16_t>(height)};
    // Style goes to offset 0, extended style to 4 and the four 16-bit box values to 10 through 17.
    // The zeros left at 8 are the control count, those from 18 on the empty menu, class and title.
    std::memcpy(bytes, &dialog_style, 4);
    std::memcpy(bytes + 4, &ex_style, 4);
    std::memcpy(bytes + 10, box, sizeof box);
    return plat_create_dialog_indirect_param_w(instance, bytes, owner, dialog_procedure, 0);
}

// Enumeration callback whose last argument is the window to copy to; returning 1 goes on to the
// next property.
int32_t copy_property(PlatHwnd, const char16_t* name, intptr_t value, uintptr_t target)
{
    (void)plat_set_prop_w(reinterpret_cast<PlatHwnd>(target), name, value);
    return 1;
}

// The system menu's window commands enabled as the button flags among
// those of the mask say.
void sync_system_menu(PlatHwnd hwnd, uint32_t flags, uint32_t mask)
{
    static constexpr struct {
        uint32_t flag;
        uint32_t command;
    } items[] = {{UI_WINDOW_MINIMIZE_BUTTON, PLAT_SC_MINIMIZE},
                 {UI_WINDOW_MAXIMIZE_BUTTON, PLAT_SC_MAXIMIZE},
                 {UI_WINDOW_HELP_BUTTON, PLAT_SC_CONTEXTHELP},
                 {UI_WINDOW_CLOSE_BUTTON, PLAT_SC_CLOSE}};
    // Callers pass the buttons to look at as the mask. Creation passes the missing ones, which
    // greys them, and _uint_window_set_flags the changed ones, which may go either way.
    if (!(mask & 0xF000))
        return;
    const PlatHmenu menu = plat_get_system_menu(hwnd, 0);
    for (const auto& item : items) {
        if (mask & item.flag)
            (void)plat_enable_menu_item(menu, item.command,
                                        PLAT_MF_BYCOMMAND | ((flags & item.flag) ? PLAT_MF_ENABLED : PLAT_MF_GRAYED));
    }
}

} // namespace

// Falls back to the nearest monitor, so a window lying off every screen still gets one. The size
// field must be filled in before the query.
PlatMonitorInfo _ui_window_monitor_of(PlatHwnd hwnd)
{
    PlatMonitorInfo info{};
    info.size = sizeof info;
    (void)plat_get_monitor_info_w(plat_monitor_from_window(hwnd, PLAT_MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

// ---- Classes ----------------------------------------------------------------------------

uint16_t _uint_window_prop_atom()
{
    // Gives 0 until the classes are registered, so no property name exists before the first call
    // of _uint_window_class_atom with an instance.
    return s_classes.registered ? uiplat::_uint_kept_unique_atom(&s_classes.property, u"DIZ16139A") : 0;
}

uint16_t _uint_window_class_atom(PlatHinstance instance, int32_t top_level, uint32_t flags)
{
    if (!s_classes.registered && instance != nullptr) {
        // Set before the atoms are filled in, because _uint_window_prop_atom at the end of this
        // block answers 0 while it is false.
        s_classes.registered = true;
        s_classes.owner = register_class(instance, u"DIZ16139", 0);
        s_classes.child = register_class(instance, u"DIZ16139C", CS_PARENTDC);
        s_classes.popup = register_class(instance, u"DIZ16139P", 0);
        s_classes.save = register_class(instance, u"DIZ16139S", PLAT_CS_SAVEBITS);
        s_classes.shadow = register_class(instance, u"DIZ16139D", PLAT_CS_DROPSHADOW);
        s_classes.both = register_class(instance, u"DIZ16139M", PLAT_CS_DROPSHADOW | PLAT_CS_SAVEBITS);
        (void)_uint_window_prop_atom();
    }
    if (!top_level)
        return s_classes.child;
    const bool shadow = (flags & UI_WINDOW_DROP_SHADOW) != 0;
    const bool save = (flags & UI_WINDOW_SAVE_BITS) != 0;
    // Each pair of shadow and save has a class of its own, since both are class styles and cannot
    // be chosen per window. Neither flag gives the plain popup class.
    return shadow && save ? s_classes.both : shadow ? s_classes.shadow : save ? s_classes.save : s_classes.popup;
}

int _uint_is_toolkit_class(PlatHwnd hwnd)
{
    const auto atom = static_cast<uint16_t>(plat_get_class_long_ptr_w(hwnd, PLAT_GCW_ATOM));
    // A failed query must stop here: an atom of 0 would equal the entries of classes not
    // registered yet.
    if (atom == 0)
        return 0;
    if (_uint_is_child(hwnd))
        return atom == s_classes.child ? 1 : 0;
    // The hidden owner's class is not in this list, so such a window does not count as a toolkit
    // window. Neither does a dialog frame made from the template, which has the system's dialog
    // class.
    return atom == s_classes.popup || atom == s_classes.save || atom == s_classes.shadow || atom == s_classes.both
               ? 1
               : 0;
}

int _uint_window_is_dialog_frame(uint32_t flags)
{
    // 0x8121 passes, because 0x0100 is outside the mask; 0x9021 does not, because 0x1000 is inside
    // it and must be clear.
    return (flags & DIALOG_FRAME_MASK) == DIALOG_FRAME_FLAGS ? 1 : 0;
}

int _uint_owner_switch()
{
    if (s_owner_switch < 0) {
        const char* value = _ui_getenv_hidden(kOwnerSwitch);
        // Only the first letter counts: "false" turns the switch off, while "0", an empty value or
        // no variable leaves it on.
        s_owner_switch = value != nullptr && (value[0] == 'F' || value[0] == 'f') ? 0 : 1;
    }
    return s_owner_switch;
}

// A value set here before the first query also keeps the environment from being read at all.
void _uint_set_owner_switch(int on)
{
    s_owner_switch = on ? 1 : 0;
}

namespace {

// The window the record's window belongs to through the toolkit (its
// hidden owner's owner, else its own owner), or null.
PlatHwnd owned_by(const ui_window* window)
{
    // _uint_window_set_owner writes the owner onto the hidden owner where there is one, so it has
    // to be read from the same place.
    const PlatHwnd held = window->hidden_owner != nullptr ? window->hidden_owner : window->native;
    const auto owner = reinterpret_cast<PlatHwnd>(plat_get_window_long_ptr_w(held, PLAT_GWLP_HWNDPARENT));
    return owner != uiplat::_uint_get_app_window() ? owner : nullptr;
}

} // namespace

// ---- Creation and destruction ---------------------------------------------------------------

int _uint_window_create(ui_window* window, PlatHwnd parent)
{
    const PlatHinstance instance = uiplat::_uint_get_instance();
    // Asked for first because the call may register the classes, and the hidden owner below needs
    // its class atom.
    const uint16_t atom = _uint_window_class_atom(instance, parent == nullptr, window->flags);
    const uint32_t flags = window->flags;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    PlatHwnd owner = nullptr;
    if (parent != nullptr) {
        style = PLAT_WS_CHILD | PLAT_WS_CLIPSIBLINGS | PLAT_WS_CLIPCHILDREN;
        // A foreign parent becomes the host, and the window fills its client area whatever
        // rectangle the record had. Inside an own parent the record's rectangle stands.
        if (!_uint_is_own_window(parent)) {
            // Hosting inside another thread's window would need its
            // connection: each thread talks to the display on its own.
            if (plat_get_window_thread_process_id(parent, nullptr) != plat_current_thread_id()) {
                // No system call has failed here, so the error is set by hand for
                // report_failed_creation to read.
                plat_set_last_error(PLAT_ERROR_ACCESS_DENIED_WINDOW);
                report_failed_creation();
                return 0;
            }
            window->host = parent;
            PlatRect client{};
            (void)plat_get_client_rect(parent, &client);
            window->rect = ui_rect{0, 0, client.right - client.left, client.bottom - client.top};
        }
    } else {
        style = PLAT_WS_CLIPSIBLINGS | PLAT_WS_CLIPCHILDREN | PLAT_WS_POPUP;
        if (flags & UI_WINDOW_DECORATED) {
            style |= PLAT_WS_BORDER;
            // The sizing border needs both directions; a window that resizes in one direction
            // keeps the plain border.
            if ((flags & (UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V)) == (UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V))
                style |= PLAT_WS_THICKFRAME;
        }
        if (flags & (UI_WINDOW_SYSTEM_MENU | UI_WINDOW_CLOSE_BUTTON))
            style |= PLAT_WS_SYSMENU;
        if (flags & UI_WINDOW_TITLE_BAR)
            style |= PLAT_WS_CAPTION;
        if (flags & UI_WINDOW_MINIMIZE_BUTTON)
            style |= PLAT_WS_MINIMIZEBOX;
        if (flags & UI_WINDOW_MAXIMIZE_BUTTON)
            style |= PLAT_WS_MAXIMIZEBOX;
        if (flags & UI_WINDOW_TASK_BAR)
            ex_style |= PLAT_WS_EX_APPWINDOW;
        else if (!(flags & UI_WINDOW_NO_TOOL_WINDOW))
            ex_style |= PLAT_WS_EX_TOOLWINDOW;
        if (flags & UI_WINDOW_HELP_BUTTON)
            ex_style |= 0x00000400; // WS_EX_CONTEXTHELP
        if (!(flags & UI_WINDOW_ACTIVATABLE))
            ex_style |= PLAT_WS_EX_NOACTIVATE;
        // Starts at 1 and is tested together with the call's result, so accelerators and focus
        // marks are shown if the setting cannot be read.
        int32_t cues = 1;
        if (!plat_system_parameters_info_w(PLAT_SPI_GETKEYBOARDCUES, 0, &cues, 0) || cues)
            window->flags |= UI_WINDOW_SHOW_ACCELERATORS | UI_WINDOW_SHOW_FOCUS;
        if ((flags & (UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR)) && !(flags & UI_WINDOW_OWN_FRAME)) {
            // Adjusting an empty rectangle yields the frame alone. A result of -8, -31, 8, 8 gives
            // the insets 8, 31, 8, 8, so a 400 by 300 content makes an outer window of 416 by 339.
            PlatRect frame{0, 0, 0, 0};
            (void)plat_adjust_window_rect_ex(&frame, style, 0, ex_style);
            window->insets[0] = -frame.left;
            window->insets[1] = -frame.top;
            window->insets[2] = frame.right;
            window->insets[3] = frame.bottom;
        }
        if (_uint_owner_switch()) {
            // Stays the owner if no hidden window is wanted or its creation fails.
            owner = uiplat::_uint_get_app_window();
            if ((flags & (UI_WINDOW_SYSTEM_MENU_BUTTON | UI_WINDOW_TASK_BAR | UI_WINDOW_NO_TOOL_WINDOW)) ||
                uiplat::_uint_get_os_version() >= 0x601) {
                // The hidden owner takes over the caption and sizing border but not the visible
                // style, so it does not appear.
                const uint32_t owner_style = style & (PLAT_WS_POPUP | PLAT_WS_CAPTION | PLAT_WS_THICKFRAME);
                PlatHwnd hidden = plat_create_window_ex_w(
                    0, _ui_window_atom_name(s_classes.owner), nullptr, owner_style, window->rect.x, window->rect.y,
                    window->rect.width + window->insets[0] + window->insets[2],
                    window->rect.height + window->insets[1] + window->insets[3], nullptr, 0, instance, nullptr);
                // Its class names the toolkit's main procedure; the default one replaces it, since
                // this window has no record of its own.
                if (hidden != nullptr) {
                    (void)plat_set_window_long_ptr_w(hidden, PLAT_GWLP_WNDPROC,
                                                     reinterpret_cast<intptr_t>(plat_def_window_proc_w));
                    window->hidden_owner = hidden;
                    owner = hidden;
                }
            }
        }
    }
    if (!window->hidden)
        style |= PLAT_WS_VISIBLE;
    if (window->disabled)
        style |= PLAT_WS_DISABLED;
    // Computed after the insets were measured; they are added so that the content keeps the size
    // the record asks for.
    const int32_t outer_width = window->rect.width + window->insets[0] + window->insets[2];
    const int32_t outer_height = window->rect.height + window->insets[1] + window->insets[3];
    PlatHwnd native = nullptr;
    // Such a frame is made as a real dialog, whose class brings its own procedure, so the
    // toolkit's is set afterwards. The other windows get it from their class.
    if (parent == nullptr && (window->flags & UI_WINDOW_CLOSE_BUTTON) && _uint_window_is_dialog_frame(window->flags)) {
        native = create_from_template(instance, style, ex_style, window->rect.x, window->rect.y, outer_width,
                                      outer_height, owner);
        if (native != nullptr)
            _uint_set_window_proc(native, _uint_main_window_proc);
    } else {
        native = plat_create_window_ex_w(ex_style, _ui_window_atom_name(atom), nullptr, style, window->rect.x, window->rect.y,
                                         outer_width, outer_height, parent != nullptr ? parent : owner, 0, instance,
                                         nullptr);
    }
    if (native == nullptr) {
        report_failed_creation();
        return 0;
    }
    // Messages sent during the creation call arrive before these fields and the window's record
    // are set.
    window->native = native;
    window->drawing = native;
    window->instance = instance;
    // Menus, lists, tips and drag images: the toolkit puts them exactly
    // where they belong, and no window manager frames or moves them. Their
    // makers may name the kind more closely before showing them.
    if (parent == nullptr && !(flags & UI_WINDOW_MOVABLE))
        (void)plat_set_window_kind(native, (flags & UI_WINDOW_ACTIVATABLE) ? PLAT_WINDOW_KIND_POPUP_MENU
                                                                            : PLAT_WINDOW_KIND_TOOLTIP);
    // A frame made without a button's flag shows that command greyed.
    if (parent == nullptr && (style & PLAT_WS_SYSMENU))
        sync_system_menu(native, window->flags, ~window->flags & 0xF000);
    (void)plat_imm_associate_context(native, nullptr);
    // The record is attached last, when its handles are in place, and the result of that step is
    // the result of the creation.
    return _uint_window_set_record(native, window);
}

int _uint_window_destroy(ui_window* window)
{
    const PlatHwnd native = window->native;
    if (native == nullptr)
        return 0;
    // A window that still belongs to this one is let go first: the system
    // would destroy it with its owner, under its record.
    for (ui_window* other = _ui_window_stack_top(1, 1); other != nullptr; other = _ui_window_stack_below(other, 1, 1)) {
        // owned_by looks through hidden owners, so windows tied to this one by way of theirs are
        // found too.
        if (other != window && other->native != nullptr && owned_by(other) == native)
            (void)_uint_window_set_owner(other, nullptr);
    }
    // From here on the messages of the destruction go to the system default and no longer reach
    // the toolkit's procedure with a record that is being taken apart.
    _uint_set_window_proc(native, plat_def_window_proc_w);
    // Must come before the window goes, because destroy_icons asks the window itself for the
    // handles.
    if (window->flags & (UI_WINDOW_SYSTEM_MENU_BUTTON | UI_WINDOW_TASK_BAR | UI_WINDOW_NO_TOOL_WINDOW) ||
        window->hidden_owner != nullptr)
        destroy_icons(window, native);
    window->host = nullptr;
    if (window->hidden_owner != nullptr) {
        (void)plat_destroy_window(window->hidden_owner);
        window->hidden_owner = nullptr;
    }
    const int32_t done = plat_destroy_window(native);
    window->native = nullptr;
    window->drawing = nullptr;
    return done;
}

// Makes a new window with the class, styles, procedure, user data and properties of the old one
// and moves the children over. The old handle must still answer queries. If the creation fails,
// the record keeps the old handle.
void _uint_window_recreate(ui_window* window, PlatHwnd owner)
{
    const PlatHwnd old = window->native;
    PlatRect client{};
    (void)plat_get_client_rect(old, &client);
    const auto atom = static_cast<uint16_t>(plat_get_class_long_ptr_w(old, PLAT_GCW_ATOM));
    const auto instance = reinterpret_cast<PlatHinstance>(plat_get_window_long_ptr_w(old, PLAT_GWLP_HINSTANCE));
    const PlatHwnd made = plat_create_window_ex_w(_uint_ex_style(old), _ui_window_atom_name(atom), nullptr, _uint_style(old), 0, 0,
                                                  client.right - client.left, client.bottom - client.top, owner, 0,
                                                  instance, nullptr);
    if (made == nullptr)
        return;
    (void)plat_enum_props_ex_w(old, copy_property, reinterpret_cast<uintptr_t>(made));
    (void)plat_set_window_long_ptr_w(made, PLAT_GWLP_WNDPROC, plat_get_window_long_ptr_w(old, PLAT_GWLP_WNDPROC));
    (void)plat_set_window_long_ptr_w(made, PLAT_GWLP_USERDATA, plat_get_window_long_ptr_w(old, PLAT_GWLP_USERDATA));
    (void)plat_imm_associate_context(made, nullptr);
    // Goes from the lowest child to the topmost. A child given a new parent lands on top of its
    // siblings, so this order keeps their stacking. Without children the first lookup is null and
    // the loop does not run.
    for (PlatHwnd child = plat_get_window(plat_get_window(old, PLAT_GW_CHILD), PLAT_GW_HWNDLAST); child != nullptr;) {
        // Read before the move, since afterwards the child's neighbours are those in the new
        // window.
        const PlatHwnd above = plat_get_window(child, PLAT_GW_HWNDPREV);
        (void)plat_set_parent(child, made);
        child = above;
    }
    window->native = made;
    window->drawing = made;
}

// ---- Frames -----------------------------------------------------------------------------

int _uint_window_set_icons(ui_window* window)
{
    if (!(window->flags & (UI_WINDOW_SYSTEM_MENU_BUTTON | UI_WINDOW_TASK_BAR | UI_WINDOW_NO_TOOL_WINDOW)) &&
        window->hidden_owner == nullptr)
        return 0;
    // The old icons go first: once the new ones are set, the window no longer knows the old
    // handles.
    destroy_icons(window, window->native);
    const bool dialog_frame = _uint_window_is_dialog_frame(window->flags) != 0;
    PlatHicon big = make_icon(window->frame_icon, true);
    PlatHicon small = nullptr;
    // Without a small icon of its own the window shows the frame icon at the small size.
    if (!dialog_frame)
        small = make_icon(window->small_icon != static_cast<int32_t>(DB_HANDLE_ERROR) ? window->small_icon
                                                                                      : window->frame_icon,
                          false);
    // Window and hidden owner share the same handles, which is why destroy_icons asks just one of
    // them.
    for (PlatHwnd target : {window->native, window->hidden_owner}) {
        if (target == nullptr)
            continue;
        (void)uiplat::_uint_call_window_proc(target, PLAT_WM_SETICON, ICON_BIG, reinterpret_cast<PlatLparam>(big));
        if (!dialog_frame)
            (void)uiplat::_uint_call_window_proc(target, PLAT_WM_SETICON, ICON_SMALL,
                                                 reinterpret_cast<PlatLparam>(small));
    }
    return 0;
}

int _uint_window_set_minimized(ui_window* window, int32_t on)
{
    const PlatHwnd hwnd = window->native;
    if (_uint_is_child(hwnd))
        return 0;
    PlatRect noted{};
    if (on) {
        if (plat_is_iconic(hwnd))
            return 0;
        // The active window is minimised the usual way, which passes activation on. For another
        // window the state changes without touching activation and without animation.
        if (plat_get_active_window() == hwnd) {
            (void)plat_show_window(hwnd, PLAT_SW_MINIMIZE);
            return 0;
        }
        const Dwm dwm = suppress_animation(hwnd, &noted);
        (void)plat_show_window(hwnd, PLAT_SW_SHOWMINNOACTIVE);
        undo_suppression(hwnd, dwm, noted);
        return 0;
    }
    if (!plat_is_iconic(hwnd))
        return 0;
    int32_t enabled = 0;
    const bool composition = _uint_DwmIsCompositionEnabled(&enabled) == UINT_S_OK && enabled;
    if (composition) {
        const int32_t yes = 1;
        (void)_uint_DwmSetWindowAttribute(hwnd, DWMWA_TRANSITIONS_FORCEDISABLED, &yes, sizeof yes);
        (void)plat_show_window(hwnd, PLAT_SW_SHOWNOACTIVATE);
        const int32_t no = 0;
        (void)_uint_DwmSetWindowAttribute(hwnd, DWMWA_TRANSITIONS_FORCEDISABLED, &no, sizeof no);
        return 0;
    }
    // Tells the handlers of the messages sent by the hide and show calls below that a restore is
    // under way, so it is cleared only after the last of them.
    window->flags |= UI_WINDOW_RESTORING;
    (void)plat_send_message_w(hwnd, PLAT_WM_SETREDRAW, 0, 0);
    (void)plat_show_window(hwnd, PLAT_SW_HIDE);
    (void)plat_show_window(hwnd, PLAT_SW_SHOWNOACTIVATE);
    (void)plat_send_message_w(hwnd, PLAT_WM_SETREDRAW, 1, 0);
    (void)plat_show_window(hwnd, PLAT_SW_SHOWNA);
    window->flags &= ~UI_WINDOW_RESTORING;
    return 0;
}

int _uint_window_set_maximized(ui_window* window, int32_t on)
{
    const PlatHwnd hwnd = window->native;
    if (hwnd == nullptr || _uint_is_child(hwnd))
        return 0;
    if (window->hidden || window->full_screen) {
        // Takes effect when the window is shown or leaves full screen.
        window->maximised = on;
        return 0;
    }
    // Both sides are reduced to yes or no first, since either may be any non-zero number; a window
    // already in the wanted state gets no command.
    if ((plat_is_zoomed(hwnd) != 0) != (on != 0))
        (void)system_command(hwnd, on ? PLAT_SC_MAXIMIZE : PLAT_SC_RESTORE);
    return 0;
}

// The caller has already put the wanted state into window->full_screen; this makes the native
// window follow it.
int _uint_window_set_full_screen(ui_window* window)
{
    const PlatHwnd hwnd = window->native;
    if (hwnd == nullptr || _uint_is_child(hwnd))
        return 0;
    // A window with the system's frame is just maximised for full screen and restored afterwards.
    if (!(window->flags & UI_WINDOW_OWN_FRAME)) {
        (void)system_command(hwnd, window->full_screen ? PLAT_SC_MAXIMIZE : PLAT_SC_RESTORE);
        return 0;
    }
    PlatRect noted{};
    if (window->full_screen) {
        const PlatMonitorInfo info = _ui_window_monitor_of(hwnd);
        window->rect = ui_rect{info.monitor.left, info.monitor.top, info.monitor.right - info.monitor.left,
                               info.monitor.bottom - info.monitor.top};
        if (window->maximised) {
            // Restoring a maximised window moves it to its normal rectangle, so that is set to the
            // whole monitor first and the restore then ends in full screen.
            const PlatRect normal = placement_rect(hwnd, info.monitor);
            (void)plat_set_window_normal_rect(hwnd, &normal);
            window->flags |= UI_WINDOW_FULL_SCREEN_CHANGE;
            const Dwm dwm = suppress_animation(hwnd, &noted);
            (void)system_command(hwnd, PLAT_SC_RESTORE);
            undo_suppression(hwnd, dwm, noted);
            window->flags &= ~UI_WINDOW_FULL_SCREEN_CHANGE;
        }
    } else if (window->maximised) {
        window->flags |= UI_WINDOW_FULL_SCREEN_CHANGE;
        const Dwm dwm = suppress_animation(hwnd, &noted);
        (void)system_command(hwnd, PLAT_SC_MAXIMIZE);
        undo_suppression(hwnd, dwm, noted);
        window->flags &= ~UI_WINDOW_FULL_SCREEN_CHANGE;
        // Done after maximising, which notes the full-screen rectangle as the normal one. The
        // remembered 100, 50, 800 by 600 becomes the edges 100, 50, 900, 650, and a later restore
        // goes there.
        const ui_rect& n = window->normal_rect;
        const PlatRect normal = placement_rect(hwnd, PlatRect{n.x, n.y, n.x + n.width, n.y + n.height});
        (void)plat_set_window_normal_rect(hwnd, &normal);
    } else {
        window->rect = window->normal_rect;
    }
    // Without maximising no system command has moved the window, so the new rectangle is applied
    // and the resize reported here.
    if (!window->maximised) {
        (void)_uint_window_set_geometry(window, 1, 1, 0);
        (void)window->handlers.resized(window);
    }
    return 0;
}

// A child or a record without a window has no kind to set and counts as success; -1 means that the
// display refused the kind.
int _uint_window_set_kind(ui_window* window, int32_t kind)
{
    if (window->native == nullptr || _uint_is_child(window->native))
        return 0;
    return plat_set_window_kind(window->native, kind) ? 0 : -1;
}

int _uint_window_set_owner(ui_window* window, ui_window* owner)
{
    if (window->native == nullptr || _uint_is_child(window->native))
        return 0;
    // The native owner must be a top-level window, so an owner that is a child is replaced by the
    // one it lies in.
    const PlatHwnd owner_top = owner != nullptr ? _uint_window_top_level(owner) : nullptr;
    // The hidden owner (the window's own owner, which keeps it off the task
    // bar) is owned in turn, so that the pair stays above the owner.
    if (window->hidden_owner != nullptr) {
        (void)plat_set_window_long_ptr_w(window->hidden_owner, PLAT_GWLP_HWNDPARENT,
                                         reinterpret_cast<intptr_t>(owner_top));
        return 0;
    }
    const PlatHwnd plain = _uint_owner_switch() ? uiplat::_uint_get_app_window() : nullptr;
    (void)plat_set_window_long_ptr_w(window->native, PLAT_GWLP_HWNDPARENT,
                                     reinterpret_cast<intptr_t>(owner_top != nullptr ? owner_top : plain));
    return 0;
}

int _uint_window_set_flags(ui_window* window, uint32_t flags)
{
    const PlatHwnd hwnd = window->native;
    // Taken against the old flags, which is why the record gets the new ones only at the end.
    const uint32_t changed = window->flags ^ flags;
    if (hwnd != nullptr && !_uint_is_child(hwnd)) {
        if ((changed & (UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V)) && (flags & UI_WINDOW_DECORATED)) {
            const bool sizing =
                (flags & (UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V)) == (UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V);
            const uint32_t style = _uint_style(hwnd);
            // Only the sizing border is switched; the other style bits are kept, and an unchanged
            // style is not written.
            const uint32_t wanted = sizing ? style | PLAT_WS_THICKFRAME : style & ~PLAT_WS_THICKFRAME;
            if (wanted != style)
                (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWL_STYLE, static_cast<intptr_t>(wanted));
        }
        sync_system_menu(hwnd, flags, changed);
    }
    // With the default flag the system's own input context comes back; with 0 and a null context
    // the window is left without one, and no input method composes there.
    if (hwnd != nullptr && (changed & UI_WINDOW_TEXT_INPUT))
        (void)plat_imm_associate_context_ex(hwnd, nullptr, (flags & UI_WINDOW_TEXT_INPUT) ? IACE_DEFAULT : 0);
    window->flags = flags;
    return 0;
}
