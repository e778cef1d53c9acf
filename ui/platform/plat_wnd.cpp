// Window records and the front end of the window back-end table: each
// operation keeps the record's state and then calls its slot in the row of
// the display kind. The rows of the kinds without windows do nothing.
#include "ui/platform/plat_wnd.h"

#include <cstring>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/img_queries.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The image handle that stands for none, in the int32_t of the icon fields. As a cursor image it
// selects the cursor of the defaults record.
constexpr int32_t NO_IMAGE = static_cast<int32_t>(DB_HANDLE_ERROR);
// One more than the highest replaceable kind: kinds 1 to 3 index the row table directly, and entry
// 0 stays unused.
constexpr int32_t DISPLAY_KINDS = 4;

int nothing_window(ui_window*)
{
    return 0;
}

int nothing_state(ui_window*, intptr_t, ui_window*)
{
    return 0;
}

int nothing_event(ui_view_event*)
{
    return 0;
}

// Every slot is filled. Since a creation replaces a slot only by a non-null handler, a created
// record never holds a null one.
constexpr ui_window_handlers s_default_handlers = {
    .move_begin = nothing_window,
    .move_end = nothing_window,
    .moved = nothing_window,
    .resize_begin = nothing_window,
    .resize_end = nothing_window,
    .resized = nothing_window,
    .minimised = nothing_state,
    .restored = nothing_state,
    .maximised = nothing_state,
    .unmaximised = nothing_state,
    .context_help = nothing_window,
    .close = nothing_window,
    .cues_changed = nothing_state,
    .activated = nothing_state,
    .deactivated = nothing_state,
    .query = nothing_event,
    .event = nothing_event,
};

// The fields not set here are zero or null. A window starts hidden, so invalidating, validating
// and scrolling do not reach the back end until it is shown.
ui_window make_window_defaults()
{
    ui_window defaults{};
    defaults.handlers = s_default_handlers;
    defaults.hidden = 1;
    defaults.small_icon = NO_IMAGE;
    defaults.large_icon = NO_IMAGE;
    defaults.frame_icon = NO_IMAGE;
    defaults.component = DB_HANDLE_ERROR;
    return defaults;
}

// The record every new window is copied from. Its cursor stays null until the first creation, and
// a change made through _ui_window_defaults reaches only the windows created afterwards.
ui_window s_window_defaults = make_window_defaults();

// The function that does nothing and answers 0, in the shape of any slot.
template <typename Result, typename... Args>
Result nothing(Args...)
{
    // Gives 0 for the slots that answer int and null for foreground, which answers a window
    // pointer.
    return Result{};
}

// No slot is null, so the front end can call this row without testing. A row put in its place must
// fill its slots too; only set_kind and set_owner are tested before their calls.
constexpr ui_window_backend s_nothing_row = {
    .create = nothing,
    .destroy = nothing,
    .from_native = nothing,
    .set_geometry = nothing,
    .restack = nothing,
    .reparent = nothing,
    .set_region = nothing,
    .set_cursor = nothing,
    .hide_cursor = nothing,
    .show_many = nothing,
    .show_animated = nothing,
    .update_enabled = nothing,
    .update_input_blocked = nothing,
    .redirect_child_input = nothing,
    .set_icons = nothing,
    .set_title = nothing,
    .set_minimized = nothing,
    .set_maximized = nothing,
    .set_full_screen = nothing,
    .set_flags = nothing,
    .set_capture = nothing,
    .focus = nothing,
    .redraw = nothing,
    .scroll = nothing,
    .system_menu = nothing,
    .begin_move_size = nothing,
    .map_point = nothing,
    .translate_message = nothing,
    .at_point = nothing,
    .foreground = nothing,
    .focus_child = nothing,
    .set_kind = nothing,
    .set_owner = nothing,
};

// A null entry means that the built-in row of the kind applies.
const ui_window_backend* s_rows[DISPLAY_KINDS] = {};

// The arrow the defaults record shows: the image store's, or the layer's
// own while no image store answers.
PlatHcursor default_cursor()
{
    if (auto* cursor = static_cast<PlatHcursor>(_ui_image_get_cursor_by_name("UI arrow cursor image")))
        return cursor;
    return plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW));
}

void copy_rect_to_normal(ui_window* window)
{
    // While maximised or full screen the rectangle is not the one to come back to, so the normal
    // one is left alone. A window of 800 x 600 that is maximised and then given 1920 x 1080 keeps
    // 800 x 600 here.
    if (!window->maximised && !window->full_screen)
        window->normal_rect = window->rect;
}

} // namespace

ui_window_module& _ui_window_module()
{
    // Built on the first call and shared by all callers. The event types are set explicitly
    // because UI_EVENT_NONE is 1, so a zeroed record would not count as empty.
    static ui_window_module module = [] {
        ui_window_module made{};
        made.input.last_pointer = ui_point{-32768, -32768};
        made.input.current.type = UI_EVENT_NONE;
        made.input.deferred.type = UI_EVENT_NONE;
        made.gesture_kind = 1;
        return made;
    }();
    return module;
}

const ui_window_backend* _ui_window_backend(int32_t display_kind)
{
    // The range is tested before the table is indexed. Kinds such as 0 or 4 fall through to the
    // built-in choice, which is the row that does nothing.
    if (display_kind >= 1 && display_kind < DISPLAY_KINDS && s_rows[display_kind] != nullptr)
        return s_rows[display_kind];
    return display_kind == UI_DISPLAY_WINDOWS ? _uint_window_backend() : &s_nothing_row;
}

void _ui_window_set_backend(int32_t display_kind, const ui_window_backend* row)
{
    // Only the pointer is kept, so the row must outlive its use. A kind out of range is ignored.
    if (display_kind >= 1 && display_kind < DISPLAY_KINDS)
        s_rows[display_kind] = row;
}

const ui_window_backend& _ui_window_row()
{
    // Looked up again for each operation, so a replaced row or a changed display kind takes effect
    // with the next call.
    return *_ui_window_backend(_ui_get_display_kind());
}

ui_window* _ui_window_defaults()
{
    return &s_window_defaults;
}

// ---- Records -------------------------------------------------------------------------

ui_window* _ui_window_create(int32_t size, const ui_window_handlers* handlers, uint32_t flags, PlatHwnd parent)
{
    // A larger size leaves room for the caller's own data behind the record. A size that is zero,
    // negative or too small gives exactly one record. The copy of the defaults below covers only
    // the record, not the bytes behind it.
    const size_t bytes = size > static_cast<int32_t>(sizeof(ui_window)) ? static_cast<size_t>(size) : sizeof(ui_window);
    auto* window = static_cast<ui_window*>(getmem_null(bytes));
    if (window == nullptr)
        return nullptr;
    // Made once and kept in the defaults, so all later records share the same cursor handle.
    if (s_window_defaults.cursor == nullptr)
        s_window_defaults.cursor = default_cursor();
    *window = s_window_defaults;
    window->defaults = &s_window_defaults;
    // The creator's reference, given up by _ui_window_destroy. The window stack holds one of its
    // own.
    window->references = 1;
    if (handlers != nullptr) {
        using Slot = void (*)();
        // The merge below treats the handlers as 17 plain function pointers. A handler added to
        // the struct stops the build here until the three other uses of 17 are changed as well.
        static_assert(sizeof(ui_window_handlers) == 17 * sizeof(Slot));
        Slot given[17];
        Slot into[17];
        // The slots have three different function types. Copying their bytes into arrays of one
        // pointer type lets a single loop merge them without reading the struct through a foreign
        // type.
        std::memcpy(given, handlers, sizeof given);
        std::memcpy(into, &window->handlers, sizeof into);
        for (int slot = 0; slot < 17; ++slot) {
            // A null handler keeps the default in its slot, so a caller fills in only the handlers
            // it needs.
            if (given[slot] != nullptr)
                into[slot] = given[slot];
        }
        std::memcpy(&window->handlers, into, sizeof into);
    }
    // Stored before the create slot runs, because that slot receives no flags of its own and can
    // find them only in the record.
    window->flags = flags;
    (void)_ui_window_row().create(window, parent);
    // A plain child window is not stacked. One with a parent is stacked only when the back end has
    // set a host for it, which is why this test follows the creation.
    if (parent == nullptr || window->host != nullptr)
        _ui_window_stack_insert(window, nullptr);
    return window;
}

void _ui_window_destroy(ui_window** address)
{
    if (address == nullptr || *address == nullptr)
        return;
    ui_window* window = *address;
    if (window->native != nullptr) {
        // From here no message the destruction causes reaches the owner.
        window->handlers = s_window_defaults.handlers;
        // The stack and the input state let go of the window before its native window is
        // destroyed. This gives up the stack's reference; the creator's is released last and keeps
        // the record valid during the destroy slot.
        _ui_window_stack_remove(window);
        _ui_window_forget(window);
        (void)_ui_window_row().destroy(window);
        // Others may still hold a reference. Marked hidden, the record makes their later
        // invalidate, validate and scroll calls do nothing.
        window->hidden = 1;
    }
    _ui_window_release(window);
    *address = nullptr;
}

void _ui_window_retain(ui_window* window)
{
    if (window != nullptr)
        ++window->references;
}

void _ui_window_release(ui_window* window)
{
    if (window == nullptr)
        return;
    // Only the memory is freed here. The native window must be gone by then, which
    // _ui_window_destroy sees to before it releases the creator's reference.
    if (--window->references == 0)
        freemem(window);
}

int _ui_window_from_native(PlatHwnd native, ui_window** window)
{
    ui_window* found = nullptr;
    // Both the answer and the pointer must report a find. The row that does nothing answers 0, so
    // no native window is recognised with it.
    if (_ui_window_row().from_native(native, &found) == 0 || found == nullptr)
        return 0;
    // The caller may pass null to ask only whether the native window belongs to the toolkit.
    if (window != nullptr)
        *window = found;
    return 1;
}

// ---- State operations ----------------------------------------------------------------

void _ui_window_set_rect(ui_window* window, const ui_rect* rect)
{
    if (window == nullptr || rect == nullptr)
        return;
    // The back end is told separately what changed. Going from 10, 10, 200 x 100 to 10, 10, 300 x
    // 100 passes 0 for the move and 1 for the resize.
    const bool moved = rect->x != window->rect.x || rect->y != window->rect.y;
    const bool resized = rect->width != window->rect.width || rect->height != window->rect.height;
    if (!moved && !resized)
        return;
    window->rect = *rect;
    copy_rect_to_normal(window);
    (void)_ui_window_row().set_geometry(window, moved, resized, 0);
}

void _ui_window_set_size(ui_window* window, int32_t width, int32_t height)
{
    if (window == nullptr || (window->rect.width == width && window->rect.height == height))
        return;
    window->rect.width = width;
    window->rect.height = height;
    copy_rect_to_normal(window);
    (void)_ui_window_row().set_geometry(window, 0, 1, 0);
}

void _ui_window_set_min_size(ui_window* window, int32_t width, int32_t height)
{
    if (window == nullptr || (window->min_size.width == width && window->min_size.height == height))
        return;
    // The current size is not adjusted here, even when it is below the new minimum. The call asks
    // for neither a move nor a resize, only for the host update.
    window->min_size = ui_size{width, height};
    (void)_ui_window_row().set_geometry(window, 0, 0, 1);
}

void _ui_window_reparent(ui_window* window, PlatHwnd parent)
{
    if (window != nullptr)
        (void)_ui_window_row().reparent(window, parent);
}

void _ui_window_set_region(ui_window* window, void* region)
{
    // Removing a region from a window without one changes nothing. Setting the same region again
    // still reaches the back end, unlike a repeated value in most setters here.
    if (window == nullptr || (region == nullptr && window->region == nullptr))
        return;
    window->region = region;
    (void)_ui_window_row().set_region(window, region);
}

void _ui_window_set_cursor(ui_window* window, int32_t image)
{
    if (window == nullptr)
        return;
    PlatHcursor cursor = image == NO_IMAGE ? s_window_defaults.cursor : static_cast<PlatHcursor>(_ui_image_get_cursor(image));
    // Handles are compared, not images: two images that give the same cursor cause no call.
    if (cursor == window->cursor)
        return;
    window->cursor = cursor;
    (void)_ui_window_row().set_cursor(window);
}

void _ui_window_set_cursor_hidden(ui_window* window, int32_t hide)
{
    if (window != nullptr)
        (void)_ui_window_row().hide_cursor(window, hide);
}

void _ui_window_update_enabled(ui_window* window, int32_t disable)
{
    // Both sides are reduced to true or false first, so that 1 and another non-zero value count as
    // the same state.
    if (window == nullptr || (window->disabled != 0) == (disable != 0))
        return;
    window->disabled = disable != 0 ? 1 : 0;
    ui_window_input_state& state = _ui_window_input();
    if (window->disabled) {
        // Read before _ui_window_forget, which takes the window out of the input state. The window
        // to refocus is recorded after that call for the same reason.
        const bool had_focus = state.focus == window;
        _ui_window_forget(window);
        if (had_focus)
            state.refocus = window;
        // A disabled window shows the default cursor. The previous one is not remembered, so
        // enabling the window does not bring it back.
        _ui_window_set_cursor(window, NO_IMAGE);
    }
    (void)_ui_window_row().update_enabled(window);
    // Disabling takes the focus from the window (a dialog busy in a
    // callback); enabled again with the focus gone nowhere meanwhile, it
    // gets it back, or keys would reach no window at all.
    if (!window->disabled && state.refocus == window) {
        // Cleared even when another window has the focus by now, so the wish to get it back is
        // used up by this one enabling.
        state.refocus = nullptr;
        if (state.focus == nullptr)
            _ui_window_activate(window);
    }
}

void _ui_window_set_input_blocked(ui_window* window, int32_t blocked)
{
    if (window == nullptr || (window->input_blocked != 0) == (blocked != 0))
        return;
    window->input_blocked = blocked != 0 ? 1 : 0;
    (void)_ui_window_row().update_input_blocked(window);
}

void _ui_window_set_child_input(ui_window* window, int32_t on)
{
    if (window == nullptr || (window->child_input_redirected != 0) == (on != 0))
        return;
    window->child_input_redirected = on != 0 ? 1 : 0;
    (void)_ui_window_row().redirect_child_input(window);
}

void _ui_window_set_icons(ui_window* window, int32_t small_image, int32_t large_image, int32_t frame_image)
{
    if (window == nullptr || (window->small_icon == small_image && window->large_icon == large_image &&
                              window->frame_icon == frame_image))
        return;
    window->small_icon = small_image;
    window->large_icon = large_image;
    window->frame_icon = frame_image;
    (void)_ui_window_row().set_icons(window);
}

void _ui_window_set_title(ui_window* window, const char16_t* title)
{
    if (window != nullptr)
        (void)_ui_window_row().set_title(window, title);
}

void _ui_window_set_minimized(ui_window* window, int32_t on)
{
    // Without the button flag the call does nothing, for restoring as well. The record's minimised
    // field is not written here; the slot gets the wanted state as an argument.
    if (window == nullptr || !(window->flags & UI_WINDOW_MINIMIZE_BUTTON) || (window->minimised != 0) == (on != 0))
        return;
    (void)_ui_window_row().set_minimized(window, on != 0 ? 1 : 0);
}

void _ui_window_set_maximized(ui_window* window, int32_t on)
{
    if (window == nullptr || !(window->flags & UI_WINDOW_MAXIMIZE_BUTTON) || (window->maximised != 0) == (on != 0))
        return;
    (void)_ui_window_row().set_maximized(window, on != 0 ? 1 : 0);
}

void _ui_window_set_full_screen(ui_window* window, int32_t on)
{
    if (window == nullptr || (window->full_screen != 0) == (on != 0))
        return;
    // Written before the call, because the slot has no argument for the state and must read it
    // from the record. A rectangle set from then on also leaves normal_rect untouched.
    window->full_screen = on != 0 ? 1 : 0;
    (void)_ui_window_row().set_full_screen(window);
}

void _ui_window_set_flags(ui_window* window, uint32_t flags)
{
    if (window == nullptr)
        return;
    // Bits outside the changeable set keep their old value, whatever the caller passes. With flags
    // 0x10221 and an argument of 0x408, the record keeps 0x10021, takes 0x400, ignores 0x8 and
    // ends at 0x10421.
    const uint32_t merged = (window->flags & ~UI_WINDOW_CHANGEABLE_FLAGS) | (flags & UI_WINDOW_CHANGEABLE_FLAGS);
    if (merged == window->flags)
        return;
    (void)_ui_window_row().set_flags(window, merged);
    // Stored only after the slot has run, so during the call the back end can compare the old
    // flags in the record with the new ones in its argument.
    window->flags = merged;
}

void _ui_window_set_kind(ui_window* window, int32_t kind)
{
    if (window != nullptr && _ui_window_row().set_kind != nullptr)
        (void)_ui_window_row().set_kind(window, kind);
}

void _ui_window_set_owner(ui_window* window, ui_window* owner)
{
    // A window cannot own itself. A null owner is passed on, as it removes the present one.
    if (window != nullptr && owner != window && _ui_window_row().set_owner != nullptr)
        (void)_ui_window_row().set_owner(window, owner);
}

void _ui_window_invalidate(ui_window* window, void* region)
{
    if (window != nullptr && !window->hidden)
        (void)_ui_window_row().redraw(window, region, 1, 0);
}

bool _ui_window_update_covers(const ui_window* window, const ui_rect* rect)
{
    // False for anything that cannot be covered, an empty rectangle included. The rectangle itself
    // must not be null.
    if (window == nullptr || window->native == nullptr || window->hidden || rect->width <= 0 || rect->height <= 0)
        return false;
    // Turns position and size into edges: 10, 20 with 30 x 40 becomes left 10, top 20, right 40,
    // bottom 60.
    const PlatRect area{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    return plat_update_rgn_holds_rect(window->native, &area) != 0;
}

void _ui_window_validate(ui_window* window, void* region, int32_t paint_pending_first)
{
    if (window != nullptr && !window->hidden)
        (void)_ui_window_row().redraw(window, region, 0, paint_pending_first);
}

void _ui_window_scroll(ui_window* window, void* region, int32_t dx, int32_t dy)
{
    if (window != nullptr && !window->hidden)
        (void)_ui_window_row().scroll(window, region, dx, dy);
}

void _ui_window_show_system_menu(ui_window* window, const ui_rect* exclude, int32_t kind)
{
    if (window == nullptr || window->hidden)
        return;
    // While a window has the pointer, a leave event at x -1 is dispatched before the menu opens,
    // so the handlers learn of it first.
    if (_ui_window_module().input.pointer != nullptr) {
        ui_view_event leave{};
        leave.type = UI_EVENT_LEAVE;
        leave.window = window;
        leave.x = -1;
        _ui_window_dispatch_event(&leave);
    }
    (void)_ui_window_row().system_menu(window, exclude, kind);
}

void _ui_window_begin_move_size(ui_window* window, int32_t zone)
{
    if (window != nullptr && !window->hidden && !window->full_screen)
        (void)_ui_window_row().begin_move_size(window, zone);
}

void _ui_window_translate_coords(ui_window* to, ui_window* from, int32_t* x, int32_t* y)
{
    // Equal windows share their coordinates, and this includes null with null, screen to screen.
    // Otherwise the slot converts both values in place.
    if (to == from || x == nullptr || y == nullptr)
        return;
    (void)_ui_window_row().map_point(to, from, x, y);
}

ui_window* _ui_window_from_point(void* ignored, ui_point point)
{
    // Starts as null because a row may leave it unwritten, as the one that does nothing does; the
    // slot's answer is not looked at.
    ui_window* found = nullptr;
    (void)_ui_window_row().at_point(ignored, point, &found);
    return found;
}

void _ui_window_translate_message(const PlatMsg* message, ui_view_event* event)
{
    if (event == nullptr)
        return;
    // Clears what a reused record still holds. The type needs its own line, since UI_EVENT_NONE is
    // not 0; with a null message the event stays in this state.
    std::memset(event, 0, sizeof *event);
    event->type = UI_EVENT_NONE;
    if (message != nullptr)
        (void)_ui_window_row().translate_message(message, event);
}

ui_window* _ui_window_get_foreground()
{
    return _ui_window_row().foreground();
}
