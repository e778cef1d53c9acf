// Filling the platform table of the layers below with the platform layer's
// operations.
#include "ui/platform/plat_start.h"

#include "ui/platform/plat_anim.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_queries.h"
#include "ui/platform/plat_settings.h"
#include "ui/platform/plat_timer.h"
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

uint16_t add_unique_atom(const char16_t* name)
{
    return uiplat::_uint_add_unique_atom(name);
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

void* get_app_window()
{
    return uiplat::_uint_get_app_window();
}

void* get_instance()
{
    return uiplat::_uint_get_instance();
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

int set_native_instance(void* instance)
{
    return _uint_set_native_instance(static_cast<PlatHinstance>(instance));
}

int anim_stop(void* animation)
{
    return uiplat::_ui_anim_stop(static_cast<ui_anim*>(animation));
}

} // namespace

void _ui_platform_start()
{
    ui_plat_queries queries{};
    queries.size = sizeof queries;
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
    queries.add_unique_atom = add_unique_atom;
    queries.get_app_window = get_app_window;
    queries.get_instance = get_instance;
    queries.get_os_version = get_os_version;
    queries.call_window_proc = call_window_proc;
    queries.set_window_region = set_window_region;
    queries.anim_start = anim_start;
    queries.anim_stop = anim_stop;
    queries.timer_get_time = timer_get_time;
    queries.set_native_instance = set_native_instance;
    _ui_plat_set_queries(&queries);
}
