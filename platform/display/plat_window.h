// Windows in the shape of the Windows window calls: classes and window
// procedures, creation and destruction with the Windows message order,
// properties and global atoms, text, the parent/child/owner tree, placement,
// stacking and showing (with deferred positions), invalidation and the
// BeginPaint/EndPaint bookkeeping, window regions and layered attributes.
//
// A window belongs to the thread that made it: only that thread changes
// it (other threads post or send to it). On a thread with a display
// connection every window but a message-only one has an X window (children
// are X subwindows); without a display, windows live without one and every
// non-drawing path works the same. Placement is the layer's own: a window
// is where SetWindowPos put it.
#pragma once

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_wintypes.h"

#include <cstdint>

// Window styles.
constexpr uint32_t PLAT_WS_OVERLAPPED = 0x00000000;
constexpr uint32_t PLAT_WS_POPUP = 0x80000000;
constexpr uint32_t PLAT_WS_CHILD = 0x40000000;
constexpr uint32_t PLAT_WS_MINIMIZE = 0x20000000;
constexpr uint32_t PLAT_WS_VISIBLE = 0x10000000;
constexpr uint32_t PLAT_WS_DISABLED = 0x08000000;
constexpr uint32_t PLAT_WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t PLAT_WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t PLAT_WS_MAXIMIZE = 0x01000000;
constexpr uint32_t PLAT_WS_CAPTION = 0x00C00000;
constexpr uint32_t PLAT_WS_BORDER = 0x00800000;
constexpr uint32_t PLAT_WS_DLGFRAME = 0x00400000;
constexpr uint32_t PLAT_WS_VSCROLL = 0x00200000;
constexpr uint32_t PLAT_WS_HSCROLL = 0x00100000;
constexpr uint32_t PLAT_WS_SYSMENU = 0x00080000;
constexpr uint32_t PLAT_WS_THICKFRAME = 0x00040000;
constexpr uint32_t PLAT_WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t PLAT_WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t PLAT_WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Extended styles.
constexpr uint32_t PLAT_WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t PLAT_WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr uint32_t PLAT_WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t PLAT_WS_EX_ACCEPTFILES = 0x00000010;
constexpr uint32_t PLAT_WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t PLAT_WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t PLAT_WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t PLAT_WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t PLAT_WS_EX_CONTROLPARENT = 0x00010000;
constexpr uint32_t PLAT_WS_EX_STATICEDGE = 0x00020000;
constexpr uint32_t PLAT_WS_EX_APPWINDOW = 0x00040000;
constexpr uint32_t PLAT_WS_EX_LAYERED = 0x00080000;
constexpr uint32_t PLAT_WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr uint32_t PLAT_CS_VREDRAW = 0x0001;
constexpr uint32_t PLAT_CS_HREDRAW = 0x0002;
constexpr uint32_t PLAT_CS_DBLCLKS = 0x0008;
constexpr uint32_t PLAT_CS_OWNDC = 0x0020;
constexpr uint32_t PLAT_CS_NOCLOSE = 0x0200;
constexpr uint32_t PLAT_CS_SAVEBITS = 0x0800;
constexpr uint32_t PLAT_CS_GLOBALCLASS = 0x4000;
constexpr uint32_t PLAT_CS_DROPSHADOW = 0x00020000;

// CreateWindowEx's "use the default" position and size.
constexpr int32_t PLAT_CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// Special window handles.
inline PlatHwnd const PLAT_HWND_TOP = nullptr;
inline PlatHwnd const PLAT_HWND_BOTTOM = reinterpret_cast<PlatHwnd>(uintptr_t{1});
inline PlatHwnd const PLAT_HWND_TOPMOST = reinterpret_cast<PlatHwnd>(~uintptr_t{0});
inline PlatHwnd const PLAT_HWND_NOTOPMOST = reinterpret_cast<PlatHwnd>(~uintptr_t{1});
inline PlatHwnd const PLAT_HWND_MESSAGE = reinterpret_cast<PlatHwnd>(~uintptr_t{2});
inline PlatHwnd const PLAT_HWND_BROADCAST = reinterpret_cast<PlatHwnd>(uintptr_t{0xFFFF});

// SetWindowPos flags.
constexpr uint32_t PLAT_SWP_NOSIZE = 0x0001;
constexpr uint32_t PLAT_SWP_NOMOVE = 0x0002;
constexpr uint32_t PLAT_SWP_NOZORDER = 0x0004;
constexpr uint32_t PLAT_SWP_NOREDRAW = 0x0008;
constexpr uint32_t PLAT_SWP_NOACTIVATE = 0x0010;
constexpr uint32_t PLAT_SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t PLAT_SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t PLAT_SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t PLAT_SWP_NOCOPYBITS = 0x0100;
constexpr uint32_t PLAT_SWP_NOOWNERZORDER = 0x0200;
constexpr uint32_t PLAT_SWP_NOSENDCHANGING = 0x0400;
constexpr uint32_t PLAT_SWP_DEFERERASE = 0x2000;
constexpr uint32_t PLAT_SWP_ASYNCWINDOWPOS = 0x4000;

// ShowWindow commands.
constexpr int32_t PLAT_SW_HIDE = 0;
constexpr int32_t PLAT_SW_SHOWNORMAL = 1;
constexpr int32_t PLAT_SW_SHOWMINIMIZED = 2;
constexpr int32_t PLAT_SW_SHOWMAXIMIZED = 3;
constexpr int32_t PLAT_SW_SHOWNOACTIVATE = 4;
constexpr int32_t PLAT_SW_SHOW = 5;
constexpr int32_t PLAT_SW_MINIMIZE = 6;
constexpr int32_t PLAT_SW_SHOWMINNOACTIVE = 7;
constexpr int32_t PLAT_SW_SHOWNA = 8;
constexpr int32_t PLAT_SW_RESTORE = 9;
constexpr int32_t PLAT_SW_SHOWDEFAULT = 10;

// WM_SIZE kinds.
constexpr uint32_t PLAT_SIZE_RESTORED = 0;
constexpr uint32_t PLAT_SIZE_MINIMIZED = 1;
constexpr uint32_t PLAT_SIZE_MAXIMIZED = 2;

// GetWindow relations.
constexpr uint32_t PLAT_GW_HWNDFIRST = 0;
constexpr uint32_t PLAT_GW_HWNDLAST = 1;
constexpr uint32_t PLAT_GW_HWNDNEXT = 2;
constexpr uint32_t PLAT_GW_HWNDPREV = 3;
constexpr uint32_t PLAT_GW_OWNER = 4;
constexpr uint32_t PLAT_GW_CHILD = 5;

// GetAncestor relations.
constexpr uint32_t PLAT_GA_PARENT = 1;
constexpr uint32_t PLAT_GA_ROOT = 2;
constexpr uint32_t PLAT_GA_ROOTOWNER = 3;

// GetWindowLongPtr indexes (0 and up: the window's extra bytes).
constexpr int32_t PLAT_GWLP_WNDPROC = -4;
constexpr int32_t PLAT_GWLP_HINSTANCE = -6;
constexpr int32_t PLAT_GWLP_HWNDPARENT = -8;
constexpr int32_t PLAT_GWLP_ID = -12;
constexpr int32_t PLAT_GWL_STYLE = -16;
constexpr int32_t PLAT_GWL_EXSTYLE = -20;
constexpr int32_t PLAT_GWLP_USERDATA = -21;

// GetClassLongPtr indexes.
constexpr int32_t PLAT_GCLP_HBRBACKGROUND = -10;
constexpr int32_t PLAT_GCLP_HCURSOR = -12;
constexpr int32_t PLAT_GCLP_HICON = -14;
constexpr int32_t PLAT_GCLP_HMODULE = -16;
constexpr int32_t PLAT_GCLP_WNDPROC = -24;
constexpr int32_t PLAT_GCL_STYLE = -26;
constexpr int32_t PLAT_GCW_ATOM = -32;

// RedrawWindow flags.
constexpr uint32_t PLAT_RDW_INVALIDATE = 0x0001;
constexpr uint32_t PLAT_RDW_INTERNALPAINT = 0x0002;
constexpr uint32_t PLAT_RDW_ERASE = 0x0004;
constexpr uint32_t PLAT_RDW_VALIDATE = 0x0008;
constexpr uint32_t PLAT_RDW_NOINTERNALPAINT = 0x0010;
constexpr uint32_t PLAT_RDW_NOERASE = 0x0020;
constexpr uint32_t PLAT_RDW_NOCHILDREN = 0x0040;
constexpr uint32_t PLAT_RDW_ALLCHILDREN = 0x0080;
constexpr uint32_t PLAT_RDW_UPDATENOW = 0x0100;
constexpr uint32_t PLAT_RDW_ERASENOW = 0x0200;
constexpr uint32_t PLAT_RDW_FRAME = 0x0400;
constexpr uint32_t PLAT_RDW_NOFRAME = 0x0800;

// Region kinds (GetUpdateRgn, GetWindowRgn answers) are the drawing
// layer's PLAT_NULLREGION and its neighbours.

// Layered window flags.
constexpr uint32_t PLAT_LWA_COLORKEY = 0x00000001;
constexpr uint32_t PLAT_LWA_ALPHA = 0x00000002;

// GetDCEx flags the layer honours.
constexpr uint32_t PLAT_DCX_WINDOW = 0x00000001;
constexpr uint32_t PLAT_DCX_CACHE = 0x00000002;
constexpr uint32_t PLAT_DCX_CLIPCHILDREN = 0x00000008;
constexpr uint32_t PLAT_DCX_PARENTCLIP = 0x00000020;
constexpr uint32_t PLAT_DCX_EXCLUDERGN = 0x00000040;
constexpr uint32_t PLAT_DCX_INTERSECTRGN = 0x00000080;

// ChildWindowFromPointEx flags.
constexpr uint32_t PLAT_CWP_ALL = 0x0000;
constexpr uint32_t PLAT_CWP_SKIPINVISIBLE = 0x0001;
constexpr uint32_t PLAT_CWP_SKIPDISABLED = 0x0002;
constexpr uint32_t PLAT_CWP_SKIPTRANSPARENT = 0x0004;

// WM_ACTIVATE states.
constexpr uint32_t PLAT_WA_INACTIVE = 0;
constexpr uint32_t PLAT_WA_ACTIVE = 1;
constexpr uint32_t PLAT_WA_CLICKACTIVE = 2;

// WM_NCHITTEST answers.
constexpr int32_t PLAT_HTNOWHERE = 0;
constexpr int32_t PLAT_HTCLIENT = 1;
constexpr int32_t PLAT_HTCAPTION = 2;
constexpr int32_t PLAT_HTTRANSPARENT = -1;

// WM_SYSCOMMAND commands (the low four bits carry the command's detail).
constexpr uint32_t PLAT_SC_SIZE = 0xF000;
constexpr uint32_t PLAT_SC_MOVE = 0xF010;
constexpr uint32_t PLAT_SC_MINIMIZE = 0xF020;
constexpr uint32_t PLAT_SC_MAXIMIZE = 0xF030;
constexpr uint32_t PLAT_SC_KEYMENU = 0xF100;
constexpr uint32_t PLAT_SC_CLOSE = 0xF060;
constexpr uint32_t PLAT_SC_RESTORE = 0xF120;
constexpr uint32_t PLAT_SC_CONTEXTHELP = 0xF180;

// WM_SIZING edges (also the low bits of SC_SIZE).
constexpr uint32_t PLAT_WMSZ_LEFT = 1;
constexpr uint32_t PLAT_WMSZ_RIGHT = 2;
constexpr uint32_t PLAT_WMSZ_TOP = 3;
constexpr uint32_t PLAT_WMSZ_TOPLEFT = 4;
constexpr uint32_t PLAT_WMSZ_TOPRIGHT = 5;
constexpr uint32_t PLAT_WMSZ_BOTTOM = 6;
constexpr uint32_t PLAT_WMSZ_BOTTOMLEFT = 7;
constexpr uint32_t PLAT_WMSZ_BOTTOMRIGHT = 8;

// Errors of this area.
constexpr uint32_t PLAT_ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t PLAT_ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr uint32_t PLAT_ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr uint32_t PLAT_ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr uint32_t PLAT_ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr uint32_t PLAT_ERROR_INVALID_INDEX = 1413;
constexpr uint32_t PLAT_ERROR_ACCESS_DENIED_WINDOW = 5;
constexpr uint32_t PLAT_ERROR_NOT_CHILD_WINDOW = 1442;

struct PlatWndClassW {
    uint32_t style;
    PlatWndProc wnd_proc;
    int32_t cls_extra;
    int32_t wnd_extra;
    PlatHinstance instance;
    PlatHicon icon;
    PlatHcursor cursor;
    PlatHbrush background;
    const char16_t* menu_name;
    const char16_t* class_name;   // a name, or an atom as a pointer value below 0x10000
};

// lParam of WM_NCCREATE and WM_CREATE, in Windows order.
struct PlatCreateStructW {
    void* create_params;
    PlatHinstance instance;
    uintptr_t menu;
    PlatHwnd parent;
    int32_t cy;
    int32_t cx;
    int32_t y;
    int32_t x;
    int32_t style;
    const char16_t* name;
    const char16_t* class_name;
    uint32_t ex_style;
};

// lParam of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED.
struct PlatWindowPos {
    PlatHwnd hwnd;
    PlatHwnd insert_after;
    int32_t x;
    int32_t y;
    int32_t cx;
    int32_t cy;
    uint32_t flags;
};

// lParam of WM_NCCALCSIZE when wParam is 1.
struct PlatNcCalcSizeParams {
    PlatRect rgrc[3];
    PlatWindowPos* pos;
};

// lParam of WM_GETMINMAXINFO.
struct PlatMinMaxInfo {
    PlatPoint reserved;
    PlatPoint max_size;
    PlatPoint max_position;
    PlatPoint min_track_size;
    PlatPoint max_track_size;
};

struct PlatPaintStruct {
    PlatHdc hdc;
    int32_t erase;          // the background still needs erasing
    PlatRect paint;         // the invalid rectangle, client coordinates
    int32_t restore;
    int32_t inc_update;
    uint8_t reserved[32];
};

using PlatWndEnumProc = int32_t (*)(PlatHwnd, PlatLparam);
using PlatPropEnumProcExW = int32_t (*)(PlatHwnd, const char16_t*, intptr_t, uintptr_t);

// Global atoms (names compare without case); 0 with last error set on failure.
uint16_t plat_global_add_atom_w(const char16_t* name);
[[nodiscard]] uint16_t plat_global_find_atom_w(const char16_t* name);
uint16_t plat_global_delete_atom(uint16_t atom);
uint32_t plat_global_get_atom_name_w(uint16_t atom, char16_t* buffer, int32_t size);

// Classes: the atom, or 0 with last error 1410 (exists) / 87. Unregister
// fails with 1412 while windows of the class exist.
uint16_t plat_register_class_w(const PlatWndClassW* wc);
int32_t plat_unregister_class_w(const char16_t* class_name, PlatHinstance instance);
int32_t plat_get_class_info_w(PlatHinstance instance, const char16_t* class_name, PlatWndClassW* wc);

// Creation and destruction in the Windows order: WM_GETMINMAXINFO (sizable
// top-levels), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
// WM_PARENTNOTIFY to the parent, then showing for WS_VISIBLE. A
// WM_NCCREATE answering 0 or WM_CREATE answering -1 destroys the window and
// CreateWindowEx answers null. Destruction hides the window, destroys its
// owned windows, sends WM_DESTROY (parent first) and WM_NCDESTROY (children
// first). Only the owning thread destroys (1408 otherwise).
PlatHwnd plat_create_window_ex_w(uint32_t ex_style, const char16_t* class_name, const char16_t* window_name,
                                 uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                 PlatHwnd parent, uintptr_t menu, PlatHinstance instance, void* param);
int32_t plat_destroy_window(PlatHwnd hwnd);

// What a top-level window is among the windows of all programs. An ordinary
// window is framed and may be placed by a window manager; the other kinds
// are placed exactly where the program puts them and are never framed or
// moved (a popup window that never activates is one of them whatever its
// kind). The kind names the window for a compositor or manager that treats
// such windows apart; it takes effect when the window is next shown.
constexpr int32_t PLAT_WINDOW_KIND_ORDINARY = 0;
constexpr int32_t PLAT_WINDOW_KIND_DROPDOWN_MENU = 1;  // a menu opened from a bar or a button
constexpr int32_t PLAT_WINDOW_KIND_POPUP_MENU = 2;     // a menu opened at a point
constexpr int32_t PLAT_WINDOW_KIND_TOOLTIP = 3;
constexpr int32_t PLAT_WINDOW_KIND_COMBO = 4;          // the list of a choice box
constexpr int32_t PLAT_WINDOW_KIND_DRAG_IMAGE = 5;     // what follows the pointer in a drag
// 1, or 0 for a child window, a handle of no window or an unknown kind.
int32_t plat_set_window_kind(PlatHwnd hwnd, int32_t kind);

// WM_GETTITLEBARINFOEX (lparam the record, cbSize set by the caller): the
// default procedure answers it from the layer's own frame, in screen
// coordinates: element 0 the title bar, 2 minimize, 3 maximize, 4 help and
// 5 close; an element the frame lacks is invisible with an empty
// rectangle, a greyed button unavailable.
constexpr uint32_t PLAT_WM_GETTITLEBARINFOEX = 0x033F;
constexpr uint32_t PLAT_STATE_SYSTEM_UNAVAILABLE = 0x00000001;
constexpr uint32_t PLAT_STATE_SYSTEM_INVISIBLE = 0x00008000;
constexpr int32_t PLAT_CCHILDREN_TITLEBAR = 5;
struct PlatTitleBarInfoEx {
    uint32_t size;
    PlatRect title_bar;
    uint32_t state[PLAT_CCHILDREN_TITLEBAR + 1];
    PlatRect element[PLAT_CCHILDREN_TITLEBAR + 1];
};

// The default procedure and calling one (CallWindowProc checks nothing but
// the procedure).
PlatLresult plat_def_window_proc_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam);
PlatLresult plat_call_window_proc_w(PlatWndProc proc, PlatHwnd hwnd, uint32_t message, PlatWparam wparam,
                                    PlatLparam lparam);

// Queries of state.
[[nodiscard]] int32_t plat_is_window(PlatHwnd hwnd);
[[nodiscard]] int32_t plat_is_window_visible(PlatHwnd hwnd);
[[nodiscard]] int32_t plat_is_window_enabled(PlatHwnd hwnd);
[[nodiscard]] int32_t plat_is_window_unicode(PlatHwnd hwnd);
[[nodiscard]] int32_t plat_is_iconic(PlatHwnd hwnd);
[[nodiscard]] int32_t plat_is_zoomed(PlatHwnd hwnd);
[[nodiscard]] int32_t plat_is_child(PlatHwnd parent, PlatHwnd hwnd);
// IsHungAppWindow: a window of a thread that has not read its queue for 5 s.
[[nodiscard]] int32_t plat_is_hung_app_window(PlatHwnd hwnd);
// EnableWindow: answers whether it was disabled before; sends WM_ENABLE on change.
int32_t plat_enable_window(PlatHwnd hwnd, int32_t enable);
// The thread id of the window's thread (process id through process_id).
uint32_t plat_get_window_thread_process_id(PlatHwnd hwnd, uint32_t* process_id);

// Window words. Setting GWL_STYLE / GWL_EXSTYLE sends WM_STYLECHANGING
// and WM_STYLECHANGED. Bad indexes fail with 1413.
intptr_t plat_get_window_long_ptr_w(PlatHwnd hwnd, int32_t index);
intptr_t plat_set_window_long_ptr_w(PlatHwnd hwnd, int32_t index, intptr_t value);
uintptr_t plat_get_class_long_ptr_w(PlatHwnd hwnd, int32_t index);
int32_t plat_get_class_name_w(PlatHwnd hwnd, char16_t* buffer, int32_t size);

// Properties keyed by name or atom (a pointer value below 0x10000).
int32_t plat_set_prop_w(PlatHwnd hwnd, const char16_t* name, intptr_t value);
[[nodiscard]] intptr_t plat_get_prop_w(PlatHwnd hwnd, const char16_t* name);
intptr_t plat_remove_prop_w(PlatHwnd hwnd, const char16_t* name);
// Calls proc for each property until it answers 0; answers the last
// result, -1 without properties.
int32_t plat_enum_props_ex_w(PlatHwnd hwnd, PlatPropEnumProcExW proc, uintptr_t data);

// Text (WM_SETTEXT / WM_GETTEXT through the procedure; the default keeps it).
int32_t plat_set_window_text_w(PlatHwnd hwnd, const char16_t* text);
int32_t plat_get_window_text_w(PlatHwnd hwnd, char16_t* buffer, int32_t size);
int32_t plat_get_window_text_length_w(PlatHwnd hwnd);

// The tree.
[[nodiscard]] PlatHwnd plat_get_parent(PlatHwnd hwnd);  // parent of a child, owner of a top-level
PlatHwnd plat_set_parent(PlatHwnd hwnd, PlatHwnd new_parent);
[[nodiscard]] PlatHwnd plat_get_window(PlatHwnd hwnd, uint32_t relation);
[[nodiscard]] PlatHwnd plat_get_ancestor(PlatHwnd hwnd, uint32_t relation);
[[nodiscard]] PlatHwnd plat_get_desktop_window();
int32_t plat_enum_windows(PlatWndEnumProc proc, PlatLparam data);
int32_t plat_enum_child_windows(PlatHwnd parent, PlatWndEnumProc proc, PlatLparam data);

// Placement. Rectangles of windows are in screen coordinates; client
// rectangles start at 0,0.
int32_t plat_get_window_rect(PlatHwnd hwnd, PlatRect* rect);
int32_t plat_get_client_rect(PlatHwnd hwnd, PlatRect* rect);
int32_t plat_set_window_pos(PlatHwnd hwnd, PlatHwnd insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                            uint32_t flags);
int32_t plat_move_window(PlatHwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint);
// The window placement's normal position (WINDOWPLACEMENT's
// rcNormalPosition): where restoring a minimised or maximised window puts
// it, else the window's own rectangle; parent client (screen) coordinates.
// 0 with last error 1400 for a stale window.
int32_t plat_get_window_normal_rect(PlatHwnd hwnd, PlatRect* rect);
// Sets it: a minimised or maximised window keeps it for its restore, any
// other window moves there.
int32_t plat_set_window_normal_rect(PlatHwnd hwnd, const PlatRect* rect);
// ShowWindow: answers whether the window was visible before.
int32_t plat_show_window(PlatHwnd hwnd, int32_t command);
PlatHdwp plat_begin_defer_window_pos(int32_t count);
PlatHdwp plat_defer_window_pos(PlatHdwp info, PlatHwnd hwnd, PlatHwnd insert_after, int32_t x, int32_t y,
                               int32_t cx, int32_t cy, uint32_t flags);
int32_t plat_end_defer_window_pos(PlatHdwp info);
// MapWindowPoints: answers the offset as LOWORD dx, HIWORD dy (0 with last
// error set on failure; check it).
int32_t plat_map_window_points(PlatHwnd from, PlatHwnd to, PlatPoint* points, uint32_t count);
int32_t plat_client_to_screen(PlatHwnd hwnd, PlatPoint* point);
int32_t plat_screen_to_client(PlatHwnd hwnd, PlatPoint* point);
// AdjustWindowRectEx with the layer's frame metrics.
int32_t plat_adjust_window_rect_ex(PlatRect* rect, uint32_t style, int32_t menu, uint32_t ex_style);
[[nodiscard]] PlatHwnd plat_window_from_point(PlatPoint point);
[[nodiscard]] PlatHwnd plat_child_window_from_point_ex(PlatHwnd parent, PlatPoint point, uint32_t flags);

// Window regions: the window takes over region (null removes the shape).
// A shaped X window has the same shape. GetWindowRgn copies it into region.
int32_t plat_set_window_rgn(PlatHwnd hwnd, PlatHrgn region, int32_t redraw);
int32_t plat_get_window_rgn(PlatHwnd hwnd, PlatHrgn region);

// 1 while a compositing manager owns the screen's _NET_WM_CM_S<n> (asked
// each time, not watched): top-levels made then take the ARGB visual, and
// their layered content shows its per-pixel alpha.
[[nodiscard]] int32_t plat_has_compositor();

// Layered windows: alpha becomes _NET_WM_WINDOW_OPACITY of the top-level.
// A colour key shapes the window (XShape) to its pixels unlike the key, as
// its buffer holds them when the key is set or UpdateLayeredWindow brings
// new pixels; those pixels also take the pointer. A window region wins.
int32_t plat_set_layered_window_attributes(PlatHwnd hwnd, PlatColorRef key, uint8_t alpha, uint32_t flags);
int32_t plat_get_layered_window_attributes(PlatHwnd hwnd, PlatColorRef* key, uint8_t* alpha, uint32_t* flags);

// UpdateLayeredWindow: moves and sizes the layered window (destination
// and size, null keeps them), copies the source context's pixels into it
// through the drawing layer, and with ULW_ALPHA sets the window's opacity
// to the blend's constant alpha (per-pixel alpha needs a compositor: NOT
// SERVED without one). 0 with last error 87 for a window that is not
// layered, 6 when the source cannot be read.
constexpr uint32_t PLAT_ULW_COLORKEY = 0x00000001;
constexpr uint32_t PLAT_ULW_ALPHA = 0x00000002;
constexpr uint32_t PLAT_ULW_OPAQUE = 0x00000004;
int32_t plat_update_layered_window(PlatHwnd hwnd, PlatHdc destination, const PlatPoint* position,
                                   const PlatSize* size, PlatHdc source, const PlatPoint* source_origin,
                                   PlatColorRef key, const PlatBlendFunction* blend, uint32_t flags);

// Invalidation and painting. Update regions are per window in client
// coordinates; WM_PAINT comes when a window's region is not empty and no
// posted or input message waits.
int32_t plat_invalidate_rect(PlatHwnd hwnd, const PlatRect* rect, int32_t erase);
int32_t plat_validate_rect(PlatHwnd hwnd, const PlatRect* rect);
int32_t plat_redraw_window(PlatHwnd hwnd, const PlatRect* rect, PlatHrgn region, uint32_t flags);
int32_t plat_update_window(PlatHwnd hwnd);
int32_t plat_get_update_rect(PlatHwnd hwnd, PlatRect* rect, int32_t erase);
int32_t plat_get_update_rgn(PlatHwnd hwnd, PlatHrgn region, int32_t erase);
// Whether the window's update region holds the whole rectangle (client
// coordinates; an empty rectangle never): 1 or 0, 0 for a handle that is
// no window. Our own call: it answers what GetUpdateRgn and a region
// difference would, without copying the region.
int32_t plat_update_rgn_holds_rect(PlatHwnd hwnd, const PlatRect* rect);
// ScrollWindow: the drawing layer moves no pixels here; the whole scrolled
// area is invalidated, so it repaints in place.
int32_t plat_scroll_window(PlatHwnd hwnd, int32_t dx, int32_t dy, const PlatRect* rect, const PlatRect* clip);
// BeginPaint: sends WM_NCPAINT / WM_ERASEBKGND as needed, fills ps with the
// invalid rectangle and validates the window. The DC is the drawing
// layer's (null until it is installed).
PlatHdc plat_begin_paint(PlatHwnd hwnd, PlatPaintStruct* ps);
int32_t plat_end_paint(PlatHwnd hwnd, const PlatPaintStruct* ps);
PlatHdc plat_get_dc(PlatHwnd hwnd);
PlatHdc plat_get_dc_ex(PlatHwnd hwnd, PlatHrgn clip, uint32_t flags);
PlatHdc plat_get_window_dc(PlatHwnd hwnd);
int32_t plat_release_dc(PlatHwnd hwnd, PlatHdc hdc);

// AnimateWindow, over a compositing manager: AW_BLEND fades a top-level
// in or out by its opacity; AW_SLIDE (contents moving) or a roll (contents
// in place) reveals or hides the window from the AW_HOR_* / AW_VER_* edges
// or AW_CENTER. It returns after the time given. Without a compositor the
// window is shown or hidden at once (SW_SHOW with AW_ACTIVATE, else
// SW_SHOWNA; SW_HIDE). 1 when it showed or hid the window; 0 when it was
// so already, 0 with last error 87 for a roll or slide without a direction
// or a blend of a child window, 1408 for another thread's window.
constexpr uint32_t PLAT_AW_HOR_POSITIVE = 0x00000001;
constexpr uint32_t PLAT_AW_HOR_NEGATIVE = 0x00000002;
constexpr uint32_t PLAT_AW_VER_POSITIVE = 0x00000004;
constexpr uint32_t PLAT_AW_VER_NEGATIVE = 0x00000008;
constexpr uint32_t PLAT_AW_CENTER = 0x00000010;
constexpr uint32_t PLAT_AW_HIDE = 0x00010000;
constexpr uint32_t PLAT_AW_ACTIVATE = 0x00020000;
constexpr uint32_t PLAT_AW_SLIDE = 0x00040000;
constexpr uint32_t PLAT_AW_BLEND = 0x00080000;
int32_t plat_animate_window(PlatHwnd hwnd, uint32_t time, uint32_t flags);

// Window hooks: only the CBT hook is served, and of its codes only the
// window's creation and destruction. HCBT_CREATEWND comes as the window
// exists, before any message reaches it (lParam a PlatCbtCreateWnd);
// HCBT_DESTROYWND as DestroyWindow starts on it, before WM_DESTROY
// (owned windows each have their own; children go with their parent). A
// hook's non-zero answer refuses the creation (CreateWindowExW gives null)
// or the destruction (DestroyWindow gives 0).
using PlatHookProc = PlatLresult (*)(int32_t, PlatWparam, PlatLparam);
using PlatHhook = void*;
constexpr int32_t PLAT_WH_CBT = 5;
constexpr int32_t PLAT_HCBT_CREATEWND = 3;
constexpr int32_t PLAT_HCBT_DESTROYWND = 4;
struct PlatCbtCreateWnd {
    PlatCreateStructW* create;
    PlatHwnd insert_after;
};
// SetWindowsHookExW: the hook of the thread (0: of every thread of the
// process), run before the hooks set earlier; null with last error 120 for
// a kind other than WH_CBT, 1427 without a procedure.
PlatHhook plat_set_windows_hook_ex_w(int32_t id, PlatHookProc proc, PlatHinstance module, uint32_t thread_id);
// CallNextHookEx: the next hook's answer in the chain running on this
// thread, 0 when none follows. UnhookWindowsHookEx: 1; 0 with last error
// 1404 for a handle that is no hook (unhooked already).
PlatLresult plat_call_next_hook_ex(PlatHhook hook, int32_t code, PlatWparam wparam, PlatLparam lparam);
int32_t plat_unhook_windows_hook_ex(PlatHhook hook);

// The X side of a window, for a program that draws into it with its own
// means: the X connection (Xlib's Display, opaque here so that no X11
// header is needed above this layer) and the X window id. 0 with both
// filled; -1 with both cleared for a handle that names no window or a
// window without an X window (a message-only one, or one made without a
// display). The connection is the one of the thread that made the window.
struct PlatXWindow {
    void* display;
    uint64_t window;
};
int32_t plat_window_get_x_window(PlatHwnd hwnd, PlatXWindow* out);

// Services with no X11 counterpart (NOT SERVED): each answers the failure
// Windows gives when the service is unavailable, and the caller's fallback
// runs.
// ChangeWindowMessageFilterEx: 1; X has no message integrity levels, so
// every message already passes.
int32_t plat_change_window_message_filter_ex(PlatHwnd hwnd, uint32_t message, uint32_t action, void* change);
// NotifyWinEvent: no accessibility listener is reached.
void plat_notify_win_event(uint32_t event, PlatHwnd hwnd, int32_t object, int32_t child);
// GetGuiResources: flags 1 (USER objects) answers the process's windows;
// GDI objects are the drawing layer's and answer 0.
uint32_t plat_get_gui_resources(void* process, uint32_t flags);
