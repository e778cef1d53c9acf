// This module implements the portable cursor operations over the cursor
// driver, the driver's rows, and the Windows row's shape, grab and position
// slots. The drawn cursor's window and the shape extents are in
// plat_drawn_cursor.cpp.
#include "ui/platform/plat_cursors.h"

#include "coretools/services/ct_strdup.h"
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr ui_hidden_name DRAWN_CURSOR_SWITCH = ui_hide_name("UI_DRAWN_CURSOR");
constexpr int32_t GLOBAL_TRAIL_END = 56;
// WM_SETCURSOR's lParam: HTCLIENT with WM_MOUSEMOVE.
constexpr PlatLparam SETCURSOR_CLIENT_MOVE = 0x2000001;

// Owned here, and handed out as it is by _ui_cursor_get_name, so that pointer is good only until
// the name changes.
char* s_stored_name = nullptr;   // copy of the last name set
char* s_drawn_image = nullptr;   // copy; null after a reset
// Together with the pointer this gives three states: never set (the arrow), set to null (after a
// reset) and set to a name.
bool s_drawn_image_set = false;  // false: the arrow, as at the start
// Where the drawn cursor was last put; it counts only while neither coordinate is the no-position
// value.
ui_point s_simulated{UI_CURSOR_NO_POSITION, UI_CURSOR_NO_POSITION};
// -1 until the first question; after that the cached 0 or 1.
int s_drawn_supported = -1;
// The window that _uint_cursor_grab gave the capture to, or null when no grab is held.
PlatHwnd s_grab_window = nullptr;

// ---- Rows -----------------------------------------------------------------------------

int refuse_set(void*) { return -1; }
int refuse_grab(void*, int32_t) { return -1; }
int refuse_set_pos(int32_t, int32_t) { return -1; }
int refuse_get_pos(ui_point*) { return -1; }
int refuse_extent(int32_t*, int32_t*, int32_t*, int32_t*) { return -1; }
int refuse_show(const char*) { return -1; }
int refuse_move(const char*, int32_t, int32_t) { return -1; }
int never_supported() { return 0; }

int accept_set(void*) { return 0; }
// Answers as the Windows row does when it has nothing to do: 0 for a grab not taken, and the
// release value unchanged for a release without a grab.
int release_answer(void*, int32_t release) { return release; }
int accept_set_pos(int32_t, int32_t) { return 0; }
int origin_pos(ui_point* out)
{
    *out = {0, 0};
    return 0;
}
int accept_show(const char*) { return 0; }

// Reports 0 even when the system does not move the pointer.
int windows_set_pos(int32_t x, int32_t y)
{
    (void)plat_set_cursor_pos(x, y);
    return 0;
}

int windows_supported() { return 1; }

// The rows fill all eight slots, so callers can call through them without testing for null.
const ui_cursor_driver s_refusing_row = {
    .set = refuse_set,
    .grab = refuse_grab,
    .set_pos = refuse_set_pos,
    .get_pos = refuse_get_pos,
    .extent = refuse_extent,
    .drawn_show = refuse_show,
    .drawn_move = refuse_move,
    .drawn_supported = never_supported,
};

const ui_cursor_driver s_no_graphics_row = {
    .set = accept_set,
    .grab = release_answer,
    .set_pos = accept_set_pos,
    .get_pos = origin_pos,
    .extent = refuse_extent,
    .drawn_show = accept_show,
    .drawn_move = refuse_move,
    .drawn_supported = never_supported,
};

const ui_cursor_driver s_windows_row = {
    .set = _uint_cursor_set,
    .grab = _uint_cursor_grab,
    .set_pos = windows_set_pos,
    .get_pos = _uint_cursor_get_pos,
    .extent = _uint_cursor_get_extent,
    .drawn_show = _uint_drawn_cursor_show,
    .drawn_move = _uint_drawn_cursor_move,
    .drawn_supported = windows_supported,
};

const ui_cursor_driver& cursor_row()
{
    // Looked up afresh at each use, so it follows the current display kind.
    return *_ui_cursor_driver(_ui_get_display_kind());
}

// The image the drawn cursor shows, null after a reset.
const char* drawn_image()
{
    return s_drawn_image_set ? s_drawn_image : UI_ARROW_CURSOR_IMAGE;
}

void set_drawn_image(const char* name)
{
    // Frees the old copy before duplicating, so name must not be the string that drawn_image()
    // returns from s_drawn_image.
    freemem_and_null(&s_drawn_image);
    s_drawn_image = name != nullptr ? cstr_dup(name) : nullptr;
    s_drawn_image_set = true;
}

} // namespace

const ui_cursor_driver* _ui_cursor_driver(int32_t display_kind)
{
    switch (display_kind) {
    case UI_DISPLAY_NONE:
        return &s_no_graphics_row;
    case UI_DISPLAY_WINDOWS:
        return &s_windows_row;
    default:
        return &s_refusing_row;
    }
}

// ---- Portable operations --------------------------------------------------------------

int _ui_cursor_set(const char* name, int32_t flags)
{
    if (s_stored_name == nullptr) {
        // Nothing was set and nothing is asked for, so the pointer's shape is left alone.
        if (name == nullptr || name[0] == '\0')
            return 0;
        s_stored_name = cstr_dup(name);
    } else if (name != s_stored_name) {
        (void)_ui_image_destroy_sysdep_by_name(s_stored_name);
        // The pointers are compared, not the characters. A caller passing back the stored name
        // itself skips this branch, since freeing the copy would leave name dangling; an equal
        // string at another address is freed and copied anew.
        freemem_and_null(&s_stored_name);
        s_stored_name = name != nullptr ? cstr_dup(name) : nullptr;
    }
    // Stays null for an empty name or an image that does not load, which lets the Windows row
    // leave the choice of shape to the window.
    void* cursor = nullptr;
    if (name != nullptr && name[0] != '\0' && _ui_image_load_cursor(name, flags) == 0)
        cursor = _ui_image_get_cursor_by_name(name);
    if (_ui_drawn_cursor_active()) {
        set_drawn_image(s_stored_name != nullptr ? s_stored_name : UI_ARROW_CURSOR_IMAGE);
        const int result = cursor_row().drawn_show(drawn_image());
        (void)_ui_krn_seam_refresh_windows();
        (void)_ui_krn_refresh_all();
        return result;
    }
    return cursor_row().set(cursor);
}

const char* _ui_cursor_get_name()
{
    return s_stored_name;
}

int _ui_cursor_get_pos(ui_point* out)
{
    if (out == nullptr)
        return -1;
    // In drawn mode the real pointer does not follow _ui_cursor_set_pos, so the remembered
    // position answers. After a reset the row is asked again.
    if (_ui_drawn_cursor_active() && s_simulated.x != UI_CURSOR_NO_POSITION &&
        s_simulated.y != UI_CURSOR_NO_POSITION) {
        *out = s_simulated;
        return 0;
    }
    return cursor_row().get_pos(out);
}

int _ui_cursor_set_pos(int32_t x, int32_t y)
{
    if (!_ui_drawn_cursor_active())
        return cursor_row().set_pos(x, y);
    s_simulated = {x, y};
    const int result = cursor_row().drawn_move(drawn_image(), x, y);
    // A reset leaves no image, so the first move afterwards brings the arrow back. The answer is
    // still that of the move.
    if (drawn_image() == nullptr) {
        set_drawn_image(UI_ARROW_CURSOR_IMAGE);
        (void)cursor_row().drawn_show(drawn_image());
    }
    return result;
}

// When the row refuses, the caller's variables keep their values, so they should be initialized
// first. Null pointers are skipped.
void _ui_cursor_get_extents(int32_t* left, int32_t* up, int32_t* right, int32_t* down)
{
    int32_t values[4] = {};
    if (cursor_row().extent(&values[0], &values[1], &values[2], &values[3]) != 0)
        return;
    int32_t* outs[4] = {left, up, right, down};
    for (int i = 0; i < 4; ++i)
        if (outs[i] != nullptr)
            *outs[i] = values[i];
}

int _ui_drawn_cursor_supported()
{
    // Decided once: later changes of the display kind or the environment are not noticed. The
    // switch is read only where the row supports a drawn cursor, and a value starting with F or f
    // turns it off.
    if (s_drawn_supported < 0) {
        s_drawn_supported = cursor_row().drawn_supported();
        const char* value = s_drawn_supported == 1 ? _ui_getenv_hidden(DRAWN_CURSOR_SWITCH) : nullptr;
        if (value != nullptr && (value[0] == 'F' || value[0] == 'f'))
            s_drawn_supported = 0;
    }
    return s_drawn_supported;
}

// Decides for the set and position operations whether they act on the drawn cursor or the
// system's. It needs support, a playing trail and tutorial mode all at once.
int _ui_drawn_cursor_active()
{
    if (!_ui_drawn_cursor_supported() || !_ui_krn_trail_is_playing() || !_ui_krn_trail_tutorial_mode())
        return 0;
    // The trail player runs this global action when a trail file ends;
    // registering again only refreshes the entry.
    (void)_ui_krn_loop_global_add_action(GLOBAL_TRAIL_END, _ui_drawn_cursor_reset, 0, 0);
    return 1;
}

int _ui_drawn_cursor_reset(intptr_t, intptr_t)
{
    // Forgets the position and the image, so that later questions go to the real pointer and
    // drawn_show gets null. Both arguments are unused and exist for the action's signature.
    s_simulated = {UI_CURSOR_NO_POSITION, UI_CURSOR_NO_POSITION};
    set_drawn_image(nullptr);
    (void)cursor_row().drawn_show(nullptr);
    return 0;
}

// ---- The Windows row's shape, grab and position ---------------------------------------

int _uint_cursor_set(void* cursor)
{
    if (cursor != nullptr) {
        // Our own grab is given up first, or its capture would make the test below skip the new
        // shape. A capture held by another window still does.
        if (s_grab_window != nullptr)
            (void)cursor_row().grab(s_grab_window, 1);
        if (plat_get_capture() == nullptr)
            (void)plat_set_cursor(static_cast<PlatHcursor>(cursor));
        return 0;
    }
    // Without a shape the window under the pointer chooses its own.
    PlatHwnd window = plat_get_capture();
    if (window == nullptr)
        window = _ui_krn_loop_last_pointer_window();
    // The notify form does not wait for a window of another thread to handle the message.
    if (window != nullptr)
        (void)plat_send_notify_message_w(window, PLAT_WM_SETCURSOR, reinterpret_cast<PlatWparam>(window),
                                         SETCURSOR_CLIENT_MOVE);
    else
        (void)plat_set_cursor(plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW)));
    return 0;
}

int _uint_cursor_grab(void* window, int32_t release)
{
    auto* hwnd = static_cast<PlatHwnd>(window);
    if (release != 0) {
        // Only the window holding the grab can release it; otherwise the nonzero release value
        // comes back, where 0 means released.
        if (hwnd == nullptr || hwnd != s_grab_window)
            return release;
        // The capture may have moved elsewhere since the grab, and then it is not ours to release.
        if (_uint_has_capture(hwnd))
            (void)_uint_release_capture();
        s_grab_window = nullptr;
        return 0;
    }
    // An existing capture is never taken over; 0 says that no grab was made.
    if (s_grab_window != nullptr || plat_get_capture() != nullptr)
        return 0;
    // Captures the mouse for the window and hides the pointer with a null shape; 1 tells the
    // caller that the grab was taken.
    s_grab_window = hwnd;
    (void)_uint_set_capture(hwnd);
    (void)plat_set_cursor(nullptr);
    return 1;
}

int _uint_cursor_get_pos(ui_point* out)
{
    PlatPoint point{};
    // A failed query reads as the origin, and the answer is 0 all the same.
    if (plat_get_cursor_pos(&point) == 0)
        point = {0, 0};
    *out = {point.x, point.y};
    return 0;
}
