// The Windows row of the window back-end: the record property, the test
// for the toolkit's own windows, and the small slots (geometry, parent,
// region, cursor, enabling, input blocking, title, redrawing, scrolling,
// the system menu, move and size, coordinates).
#include <cstring>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "ui/graphics/gfx_text.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_winsvc.h"

namespace {

// The menu slot treats these two event kinds specially; any other kind opens it plainly.
constexpr int32_t KIND_KEYBOARD = 19;
constexpr int32_t KIND_RIGHT_PRESS = 12;
constexpr uint32_t VK_DOWN = 0x28;

// Right and bottom are exclusive edges: 5,6 sized 10 by 20 becomes 5,6,15,26.
PlatRect rect_of(const ui_rect& rect)
{
    return PlatRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

} // namespace

// ---- Helpers ------------------------------------------------------------------------------

uint32_t _uint_style(PlatHwnd hwnd)
{
    return static_cast<uint32_t>(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_STYLE));
}

uint32_t _uint_ex_style(PlatHwnd hwnd)
{
    return static_cast<uint32_t>(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE));
}

// The style decides, not the parent handle, because a top-level window with an owner also reports
// a parent.
bool _uint_is_child(PlatHwnd hwnd)
{
    return (_uint_style(hwnd) & PLAT_WS_CHILD) != 0;
}

// The record pointer lives in a window property named by an atom. Null comes back for a null
// handle, an atom not yet available or a window without the property, so callers must test the
// result.
ui_window* _uint_window_record(PlatHwnd hwnd)
{
    const uint16_t atom = _uint_window_prop_atom();
    if (hwnd == nullptr || atom == 0)
        return nullptr;
    return reinterpret_cast<ui_window*>(plat_get_prop_w(hwnd, _ui_window_atom_name(atom)));
}

// Returns 0 when there is no atom or the property cannot be set. Storing null makes the window
// read as having no record.
int32_t _uint_window_set_record(PlatHwnd hwnd, ui_window* window)
{
    const uint16_t atom = _uint_window_prop_atom();
    return atom != 0 ? plat_set_prop_w(hwnd, _ui_window_atom_name(atom), reinterpret_cast<intptr_t>(window)) : 0;
}

int _uint_is_own_window(PlatHwnd hwnd)
{
    if (hwnd == nullptr || !plat_is_window(hwnd))
        return 0;
    // Toolkit windows of another thread do not count as own, which keeps callers from using
    // records that belong to that thread.
    if (plat_get_window_thread_process_id(hwnd, nullptr) != plat_current_thread_id())
        return 0;
    const auto instance = reinterpret_cast<PlatHinstance>(plat_get_window_long_ptr_w(hwnd, PLAT_GWLP_HINSTANCE));
    if (instance != uiplat::_uint_get_instance())
        return 0;
    // Either a toolkit class or the main window procedure is enough, so a window of another class
    // that uses this procedure also qualifies.
    return _uint_is_toolkit_class(hwnd) || _uint_get_window_proc(hwnd) == _uint_main_window_proc ? 1 : 0;
}

// The walk does not stop at the first record: each later hit replaces it, so for a toolkit child
// inside a toolkit top-level window the top-level one is returned. Foreign windows in between are
// passed over.
ui_window* _uint_outer_window(PlatHwnd hwnd)
{
    ui_window* outer = nullptr;
    for (PlatHwnd at = hwnd; at != nullptr; at = plat_get_parent(at)) {
        if (_uint_is_own_window(at)) {
            if (ui_window* record = _uint_window_record(at))
                outer = record;
        }
        if (!_uint_is_child(at))
            break;
    }
    return outer;
}

// Null gives null, and a child whose parent cannot be read is returned itself.
PlatHwnd _uint_top_level_ancestor(PlatHwnd hwnd)
{
    PlatHwnd at = hwnd;
    while (at != nullptr && _uint_is_child(at)) {
        const PlatHwnd parent = plat_get_parent(at);
        if (parent == nullptr)
            break;
        at = parent;
    }
    return at;
}

PlatHwnd _uint_window_top_level(const ui_window* window)
{
    if (window == nullptr)
        return nullptr;
    // A hosted window is itself a child, so its top level is found from the host; otherwise the
    // native window is used as it is.
    return window->host != nullptr ? _uint_top_level_ancestor(window->host) : window->native;
}

// ---- Slots ------------------------------------------------------------------------------

int _uint_window_from_native(PlatHwnd native, ui_window** window)
{
    // Unlike _uint_is_own_window, this does not compare thread or instance. The output is written
    // only when the result is 1.
    if (native == nullptr || !plat_is_window(native))
        return 0;
    if (!_uint_is_toolkit_class(native) && _uint_get_window_proc(native) != _uint_main_window_proc)
        return 0;
    ui_window* record = _uint_window_record(native);
    if (record == nullptr)
        return 0;
    *window = record;
    return 1;
}

int _uint_window_set_geometry(ui_window* window, int32_t move, int32_t resize, int32_t host_update)
{
    if (!move && !resize)
        return 0;
    // A window inside its host fills the host's client area, whatever rectangle was asked for,
    // unless the host update supplies both position and size. If the client area cannot be read,
    // the recorded rectangle is used.
    if (window->host != nullptr && plat_get_parent(window->native) == window->host &&
        !(move && resize && host_update)) {
        PlatRect client{};
        if (plat_get_client_rect(window->host, &client))
            window->rect = ui_rect{0, 0, client.right - client.left, client.bottom - client.top};
    }
    // The size is negotiated by messages sent during the native call. Lowering or raising the
    // minimum to the requested size keeps it from altering the request: with a minimum of 200 by
    // 100, a request for 120 by 80 meets a minimum of 120 by 80. The old minimum returns right
    // after.
    const ui_size kept = window->min_size;
    if (resize)
        window->min_size = ui_size{window->rect.width, window->rect.height};
    // Insets run left, top, right, bottom. A 400 by 300 content with insets 8,30,8,8 needs an
    // outer size of 416 by 338.
    const int32_t outer_width = window->rect.width + window->insets[0] + window->insets[2];
    const int32_t outer_height = window->rect.height + window->insets[1] + window->insets[3];
    const uint32_t flags = PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE | (resize ? 0 : PLAT_SWP_NOSIZE) |
                           (move ? 0 : PLAT_SWP_NOMOVE);
    // The record's position is that of the outer frame, as the window
    // procedure reads it back from the native positions.
    const int32_t x = window->rect.x;
    const int32_t y = window->rect.y;
    // The result is kept because the later move of the hidden owner does not affect what is
    // returned.
    const int32_t done = plat_set_window_pos(window->native, nullptr, x, y, outer_width, outer_height, flags);
    if (resize)
        window->min_size = kept;
    // The hidden owner is always given both position and size, even if only one of them changed
    // for the window.
    if (window->hidden_owner != nullptr)
        (void)plat_set_window_pos(window->hidden_owner, nullptr, x, y, outer_width, outer_height,
                                  PLAT_SWP_NOACTIVATE | PLAT_SWP_NOZORDER);
    return done ? 0 : -1;
}

int _uint_window_reparent(ui_window* window, PlatHwnd parent)
{
    if (plat_get_parent(window->native) == parent)
        return 0;
    // The native call hands back the previous parent, and null is taken as failure.
    return plat_set_parent(window->native, parent) != nullptr ? 0 : -1;
}

int _uint_window_set_region(ui_window* window, void* region)
{
    return uiplat::_uint_set_window_region(window->native, static_cast<PlatHrgn>(region),
                                           _uint_is_child(window->native) ? 1 : 0) != 0
               ? 0
               : -1;
}

int _uint_window_set_cursor(ui_window* window)
{
    const ui_window_input_state& input = _ui_window_module().input;
    // The cursor is shared by the whole screen, so a window that neither has the pointer nor the
    // capture just keeps its new cursor in the record.
    if (window == input.pointer || window == input.capture)
        (void)plat_set_cursor(window->cursor);
    return 0;
}

int _uint_window_hide_cursor(ui_window*, int32_t hide)
{
    // Only hiding acts here. With hide at 0 nothing is restored, and the cursor returns when one
    // is next set.
    if (hide)
        (void)plat_set_cursor(nullptr);
    return 0;
}

int _uint_window_update_enabled(ui_window* window)
{
    // Two independent reasons can disable the window, and both must be gone before it is enabled
    // again.
    const bool must_disable = window->disabled || window->disabled_by_application;
    // Enabled differing from must_disable means the native state is already right: enabled 1 with
    // must_disable 0 returns here.
    if ((plat_is_window_enabled(window->native) != 0) != must_disable)
        return 0;
    // The native call sends its messages before it returns, so the flag lets code run from them
    // recognise a change started here.
    window->flags |= UI_WINDOW_ENABLING;
    (void)plat_enable_window(window->native, must_disable ? 0 : 1);
    window->flags &= ~UI_WINDOW_ENABLING;
    return 0;
}

int _uint_window_update_input_blocked(ui_window* window)
{
    if (uiplat::_uint_get_os_version() < 0x601 || _uint_is_child(window->native))
        return 0;
    const uint32_t style = _uint_style(window->native);
    // Blocking input takes the minimise box away. Unblocking brings it back only if the window's
    // own flags ask for one, and the style is written only when it differs.
    uint32_t wanted = style;
    if (window->input_blocked)
        wanted &= ~PLAT_WS_MINIMIZEBOX;
    else if (window->flags & UI_WINDOW_MINIMIZE_BUTTON)
        wanted |= PLAT_WS_MINIMIZEBOX;
    if (wanted != style)
        (void)plat_set_window_long_ptr_w(window->native, PLAT_GWL_STYLE, static_cast<intptr_t>(wanted));
    return 0;
}

int _uint_window_set_title(ui_window* window, const char16_t* title)
{
    // Children are reported as a success without any change to their text.
    if (_uint_is_child(window->native))
        return 0;
    // The native form: line feeds as CR LF, direction marks and CRs dropped,
    // ampersands left single (a title has no mnemonic).
    const char16_t* native = title != nullptr ? _ui_text_to_native(nullptr, title, UI_TEXT_TO_END, 0) : nullptr;
    // A missing title or a failed conversion sets an empty title, so the previous one does not
    // linger.
    return plat_set_window_text_w(window->native, native != nullptr ? native : u"") ? 0 : -1;
}

int _uint_window_redraw(ui_window* window, void* region, int32_t invalidate, int32_t paint_first)
{
    const auto area = static_cast<PlatHrgn>(region);
    // Pending damage inside the area is painted now, because validating the area below would
    // discard it unpainted.
    if (paint_first) {
        // The update region is copied into an existing region, so an empty one has to be created
        // first; it is deleted again at the end of this block.
        PlatHrgn pending = plat_create_rect_rgn(0, 0, 0, 0);
        (void)plat_get_update_rgn(window->native, pending, 0);
        if (area != nullptr)
            (void)plat_combine_rgn(pending, pending, area, PLAT_RGN_AND);
        PlatRect box{};
        // With no damage left after the intersection there is nothing to paint.
        if (plat_get_rgn_box(pending, &box) != PLAT_NULLREGION)
            (void)plat_redraw_window(window->native, nullptr, pending,
                                     PLAT_RDW_ERASENOW | PLAT_RDW_UPDATENOW | PLAT_RDW_ALLCHILDREN | PLAT_RDW_ERASE |
                                         PLAT_RDW_INVALIDATE);
        (void)plat_delete_object(pending);
    }
    // A null area makes this apply to the whole window. Without the invalidate request the area is
    // marked as up to date instead.
    const uint32_t flags =
        PLAT_RDW_ALLCHILDREN | PLAT_RDW_NOERASE | (invalidate ? PLAT_RDW_INVALIDATE : PLAT_RDW_VALIDATE);
    return plat_redraw_window(window->native, nullptr, area, flags) ? 0 : -1;
}

int _uint_window_scroll(ui_window* window, void* region, int32_t dx, int32_t dy)
{
    PlatRect box{};
    const PlatRect* area = nullptr;
    // Scrolling works on the bounding box, so an irregular region also moves the pixels between
    // its shape and that box. No region, or one that cannot be read, scrolls the whole client
    // area.
    if (region != nullptr && plat_get_rgn_box(static_cast<PlatHrgn>(region), &box) != PLAT_RGN_ERROR)
        area = &box;
    return plat_scroll_window(window->native, dx, dy, area, nullptr) ? 0 : -1;
}

int _uint_window_system_menu(ui_window* window, const ui_rect* exclude, int32_t kind)
{
    if (_uint_is_child(window->native))
        return 0;
    PlatPoint at{};
    PlatTpmParams params{};
    params.size = sizeof params;
    const PlatTpmParams* excluded = nullptr;
    // The rectangle's corner sets the menu position even if the rectangle is empty, but only one
    // with an extent is kept uncovered. Without a rectangle the menu opens at the pointer.
    if (exclude != nullptr) {
        at = PlatPoint{exclude->x, exclude->y};
        if (exclude->width > 0 && exclude->height > 0) {
            params.exclude = rect_of(*exclude);
            excluded = &params;
        }
    } else {
        (void)plat_get_cursor_pos(&at);
    }
    uint32_t flags = PLAT_TPM_RETURNCMD | PLAT_TPM_VERTICAL;
    // The key is posted before the menu opens, since tracking blocks until the menu closes and its
    // loop has to find the key in the queue. The scan code goes into bits 16 to 23: 0x50 gives
    // 0x1500001.
    if (kind == KIND_KEYBOARD) {
        // The first item comes selected, as a Down key would select it.
        const uint32_t scan = plat_map_virtual_key_w(VK_DOWN, PLAT_MAPVK_VK_TO_VSC);
        (void)plat_post_message_w(plat_get_focus(), PLAT_WM_KEYDOWN, VK_DOWN,
                                  static_cast<PlatLparam>(0x1000001u | ((scan & 0xFF) << 16)));
        flags |= PLAT_TPM_NOANIMATION;
    } else {
        flags |= PLAT_TPM_VERPOSANIMATION;
    }
    if (kind == KIND_RIGHT_PRESS)
        flags |= PLAT_TPM_RIGHTBUTTON;
    // The handle is copied first, so nothing after the menu's message loop reads the record again.
    const PlatHwnd native = window->native;
    const int32_t command =
        plat_track_popup_menu_ex(plat_get_system_menu(native, 0), flags, at.x, at.y, native, excluded);
    // Close is posted, so this call and its callers unwind before the window handles it; other
    // commands run at once. Zero means nothing was chosen.
    if (command == static_cast<int32_t>(PLAT_SC_CLOSE))
        (void)plat_post_message_w(native, PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE, 0);
    else if (command != 0)
        (void)uiplat::_uint_call_window_proc(native, PLAT_WM_SYSCOMMAND, static_cast<PlatWparam>(command), 0);
    return 0;
}

int _uint_window_begin_move_size(ui_window* window, int32_t zone)
{
    if (_uint_is_child(window->native))
        return 0;
    // On these system versions a maximised window is left where it is.
    if (plat_is_zoomed(window->native) && uiplat::_uint_get_os_version() <= 0x600)
        return 0;
    static constexpr uint32_t commands[10] = {0xF012, 0xF004, 0xF003, 0xF005, 0xF001,
                                              0xF012, 0xF002, 0xF007, 0xF006, 0xF008};
    // Zones 1 to 9 index the table and everything else gets 0xF012. Zone 9 gives 0xF008, while
    // zone 5 gives the same command as the fallback; entry 0 only keeps the indexes aligned.
    const uint32_t command = zone >= 1 && zone <= 9 ? commands[zone] : 0xF012;
    PlatPoint pointer{};
    (void)plat_get_cursor_pos(&pointer);
    // Each coordinate is cut to 16 bits, or the sign bits of a negative x would overwrite y. The
    // pointer at -5,300 packs to 0x012CFFFB.
    const PlatLparam position = static_cast<PlatLparam>((static_cast<uint32_t>(pointer.x) & 0xFFFF) |
                                                        ((static_cast<uint32_t>(pointer.y) & 0xFFFF) << 16));
    (void)uiplat::_uint_call_window_proc(window->native, PLAT_WM_SYSCOMMAND, command, position);
    return 0;
}

int _uint_window_map_point(ui_window* to, ui_window* from, int32_t* x, int32_t* y)
{
    // A null window on either side stands for screen coordinates, so the same slot converts to and
    // from the screen. The caller's values are replaced in place.
    PlatPoint point{*x, *y};
    (void)plat_map_window_points(from != nullptr ? from->native : nullptr, to != nullptr ? to->native : nullptr,
                                 &point, 1);
    *x = point.x;
    *y = point.y;
    return 0;
}

const ui_window_backend* _uint_window_backend()
{
    // The table is static, so the returned pointer stays valid and is the same on every call.
    // Designated initialisers must follow the member order of ui_window_backend, so a new slot has
    // to be added at the matching place.
    static constexpr ui_window_backend row = {
        .create = _uint_window_create,
        .destroy = _uint_window_destroy,
        .from_native = _uint_window_from_native,
        .set_geometry = _uint_window_set_geometry,
        .restack = _uint_window_restack,
        .reparent = _uint_window_reparent,
        .set_region = _uint_window_set_region,
        .set_cursor = _uint_window_set_cursor,
        .hide_cursor = _uint_window_hide_cursor,
        .show_many = _uint_window_show_many,
        .show_animated = _uint_window_show_animated,
        .update_enabled = _uint_window_update_enabled,
        .update_input_blocked = _uint_window_update_input_blocked,
        .redirect_child_input = _uint_window_redirect_child_input,
        .set_icons = _uint_window_set_icons,
        .set_title = _uint_window_set_title,
        .set_minimized = _uint_window_set_minimized,
        .set_maximized = _uint_window_set_maximized,
        .set_full_screen = _uint_window_set_full_screen,
        .set_flags = _uint_window_set_flags,
        .set_capture = _uint_window_set_capture,
        .focus = _uint_window_focus,
        .redraw = _uint_window_redraw,
        .scroll = _uint_window_scroll,
        .system_menu = _uint_window_system_menu,
        .begin_move_size = _uint_window_begin_move_size,
        .map_point = _uint_window_map_point,
        .translate_message = _uint_window_translate_message,
        .at_point = _uint_window_at_point,
        .foreground = _uint_window_foreground,
        .focus_child = _uint_window_focus_child,
        .set_kind = _uint_window_set_kind,
        .set_owner = _uint_window_set_owner,
    };
    return &row;
}
