// Filling the platform table of the layers below with the platform layer's
// operations.
#include "ui/platform/plat_start.h"

#include "platform/display/plat_input.h"
#include "platform/plat_resource.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_anim.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_settings.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_winsvc.h"

namespace {

void* timer_start(int32_t milliseconds, UiTimerFn* function, intptr_t value1, intptr_t value2)
{
    return _ui_timer_start(milliseconds, function, value1, value2);
}

int timer_kill(void* timer)
{
    return _ui_timer_kill(static_cast<ui_timer*>(timer));
}

uint16_t kept_unique_atom(uint16_t* slot, const char16_t* name)
{
    return uiplat::_uint_kept_unique_atom(slot, name);
}

int32_t get_os_version()
{
    return uiplat::_uint_get_os_version();
}

void* get_compatible_dc(void* native)
{
    return uiplat::_uint_get_compatible_dc(static_cast<PlatHdc>(native));
}

int release_compatible_dc(void* memory)
{
    return uiplat::_uint_release_compatible_dc(static_cast<PlatHdc>(memory)) != 0 ? 0 : -1;
}

void* get_instance()
{
    return uiplat::_uint_get_instance();
}

int set_native_instance(void* instance)
{
    return _uint_set_native_instance(static_cast<PlatHinstance>(instance));
}

void* get_app_window()
{
    return uiplat::_uint_get_app_window();
}

intptr_t call_window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return uiplat::_uint_call_window_proc(static_cast<PlatHwnd>(window), message, wparam, lparam);
}

// Removing a region the window does not have is no failure.
int set_window_region(void* window, void* region, int32_t redraw)
{
    const int32_t result =
        uiplat::_uint_set_window_region(static_cast<PlatHwnd>(window), static_cast<PlatHrgn>(region), redraw);
    return result != 0 || region == nullptr ? 0 : -1;
}

void* anim_start(int32_t easing, int32_t from, int32_t to, int32_t duration, int32_t fps, UiAnimStepFn* step,
                 void* data)
{
    return uiplat::_ui_anim_start(easing, from, to, duration, fps, step, data);
}

int timer_get_time(int32_t* seconds, int32_t* microseconds)
{
    ui_time_value now{};
    if (_ui_timer_get_time(&now) != 0)
        return -1;
    *seconds = now.seconds;
    *microseconds = now.microseconds;
    return 0;
}

int anim_stop(void* animation)
{
    return uiplat::_ui_anim_stop(static_cast<ui_anim*>(animation));
}

ui_view* as_view(void* view)
{
    return static_cast<ui_view*>(view);
}

int view_get_geometry(void* view, ui_rect* geometry)
{
    if (view == nullptr || geometry == nullptr)
        return -1;
    *geometry = ui_rect{as_view(view)->x, as_view(view)->y, as_view(view)->width, as_view(view)->height};
    return 0;
}

int view_is_hidden(void* view)
{
    return view != nullptr ? as_view(view)->hidden : -1;
}

int view_set_geometry(void* view, const ui_rect* geometry, int32_t redraw)
{
    if (view == nullptr || geometry == nullptr)
        return -1;
    _ui_view_set_geometry(as_view(view), geometry, redraw, redraw);
    return 0;
}

int view_set_position(void* view, const ui_point* position, int32_t redraw)
{
    if (view == nullptr || position == nullptr)
        return -1;
    _ui_view_set_position(as_view(view), position, redraw, redraw);
    return 0;
}

int view_set_hidden(void* view, int32_t hidden)
{
    if (view == nullptr)
        return -1;
    _ui_view_set_hidden(as_view(view), hidden);
    return 0;
}

int view_invalidate(void* view, const ui_rect* area)
{
    if (view == nullptr)
        return -1;
    _ui_view_invalidate(as_view(view), area);
    return 0;
}

int view_set_focus(void* view)
{
    _ui_view_set_focus(as_view(view));
    return 0;
}

int view_retain(void* view)
{
    if (view == nullptr)
        return -1;
    _ui_view_retain(as_view(view));
    return 0;
}

int view_release(void* view)
{
    if (view == nullptr)
        return -1;
    _ui_view_release(as_view(view));
    return 0;
}

int view_redraw_now(void* view, void* region, int32_t all)
{
    if (view == nullptr)
        return -1;
    if (region != nullptr)
        _ui_view_paint_region_now(as_view(view), region, all);
    else
        _ui_view_paint_rect_now(as_view(view), nullptr, all);
    return 0;
}

void* view_get_window(void* view)
{
    return view != nullptr ? as_view(view)->window : nullptr;
}

void* view_get_parent(void* view)
{
    return view != nullptr ? as_view(view)->parent : nullptr;
}

void* window_from_point(const ui_point* position)
{
    return position != nullptr ? _ui_window_from_point(nullptr, *position) : nullptr;
}

int window_translate_coords(void* target, void* source, int32_t* x, int32_t* y)
{
    if (x == nullptr || y == nullptr)
        return -1;
    _ui_window_translate_coords(static_cast<ui_window*>(target), static_cast<ui_window*>(source), x, y);
    return 0;
}

int view_translate_coords(void* target, void* source, int32_t* x, int32_t* y)
{
    if (x == nullptr || y == nullptr || (target == nullptr && source == nullptr))
        return -1;
    _ui_view_translate_coords(as_view(target), as_view(source), x, y);
    return 0;
}

void* view_hit_test(void* root, const ui_point* position)
{
    return position != nullptr ? _ui_view_hit_test(as_view(root), *position) : nullptr;
}

void* window_root_view(void* window)
{
    return window != nullptr ? static_cast<ui_window*>(window)->root_view : nullptr;
}

db_handle view_owner(void* view)
{
    return view != nullptr ? as_view(view)->component : DB_HANDLE_ERROR;
}

int view_reparent(void* view, void* new_parent)
{
    return _ui_view_set_parent(as_view(view), as_view(new_parent));
}

int view_get_opaque(void* view)
{
    return view != nullptr ? as_view(view)->opaque : -1;
}

int view_set_opaque(void* view, int32_t opaque)
{
    if (view == nullptr)
        return -1;
    _ui_view_set_opaque(as_view(view), opaque);
    return 0;
}

int view_defer_paint(void* event)
{
    return _ui_view_defer_paint(static_cast<ui_view_event*>(event));
}

// View transitions of the native row: the graphics layer does the work and
// blends the frames; a frame is shown by redrawing its view, which is kept
// alive while its transition runs. Other rows leave every hook declined.
int transition_begin_declined(ui_gfx*, const ui_rect*, const ui_rect*, int32_t, ui_gfx**, ui_gfx**)
{
    return -1;
}

int transition_end_declined(ui_gfx**, ui_gfx**)
{
    return -1;
}

void transition_cancelled(void*) {}

int transition_draws_nothing(ui_gfx*)
{
    return 0;
}

const ui_view_transition_hooks* view_transition_hooks(int32_t row)
{
    static const ui_view_transition_hooks native = {
        transition_begin_declined, transition_end_declined,  transition_cancelled,
        _uiv_gfx_send_animation,   transition_draws_nothing, _uiv_gfx_retain_view,
    };
    return row == UI_SYSDEP_ROW_NATIVE ? &native : nullptr;
}

} // namespace

void _ui_platform_start()
{
    // An instance handed over before the start was kept by the table's
    // default: the platform keeps it from now on. A program that hands over
    // none has its windows made for its own module, as the module that
    // holds the toolkit would be on the host the toolkit was made for.
    if (void* kept = ::_uint_get_instance())
        (void)_uint_set_native_instance(static_cast<PlatHinstance>(kept));
    else
        (void)_uint_set_native_instance(plat_get_module_handle_w(nullptr));
    ui_plat_queries queries{};
    queries.size = sizeof queries;
    queries.get_instance = get_instance;
    queries.set_native_instance = set_native_instance;
    queries.sysdep_open = _uint_open;
    queries.sysdep_close = _uint_close;
    queries.timer_init = _ui_timer_init;
    queries.timer_close = _ui_timer_close;
    queries.timer_start = timer_start;
    queries.timer_kill = timer_kill;
    queries.app_window_set_handler = uiplat::_uint_app_window_set_handler;
    queries.system_settings = _ui_system_settings_row;
    queries.get_compatible_dc = get_compatible_dc;
    queries.release_compatible_dc = release_compatible_dc;
    queries.kept_unique_atom = kept_unique_atom;
    queries.get_app_window = get_app_window;
    queries.get_os_version = get_os_version;
    queries.call_window_proc = call_window_proc;
    queries.set_window_region = set_window_region;
    queries.anim_start = anim_start;
    queries.anim_stop = anim_stop;
    queries.view_transition_hooks = view_transition_hooks;
    queries.timer_get_time = timer_get_time;
    queries.view_get_geometry = view_get_geometry;
    queries.view_is_hidden = view_is_hidden;
    queries.view_set_geometry = view_set_geometry;
    queries.view_set_hidden = view_set_hidden;
    queries.view_invalidate = view_invalidate;
    queries.view_set_focus = view_set_focus;
    queries.view_set_position = view_set_position;
    queries.view_retain = view_retain;
    queries.view_release = view_release;
    queries.view_redraw_now = view_redraw_now;
    queries.view_get_window = view_get_window;
    queries.view_get_parent = view_get_parent;
    queries.cursor_get_pos = _ui_cursor_get_pos;
    queries.cursor_set = _ui_cursor_set;
    queries.window_from_point = window_from_point;
    queries.window_translate_coords = window_translate_coords;
    queries.view_translate_coords = view_translate_coords;
    queries.view_hit_test = view_hit_test;
    queries.window_root_view = window_root_view;
    queries.view_owner = view_owner;
    queries.view_reparent = view_reparent;
    queries.open_view_gfx = _ui_open_view_gfx;
    queries.view_get_opaque = view_get_opaque;
    queries.view_set_opaque = view_set_opaque;
    queries.view_defer_paint = view_defer_paint;
    queries.cursor_set_pos = _ui_cursor_set_pos;
    uiplat::_ui_dnd_fill_queries(&queries);
    _ui_plat_set_queries(&queries);
}
