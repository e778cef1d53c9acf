// Filling the platform table of the layers below with the platform layer's
// operations.
#include "ui/platform/plat_start.h"

#include "ui/platform/plat_app.h"
#include "ui/platform/plat_queries.h"
#include "ui/platform/plat_settings.h"
#include "ui/platform/plat_timer.h"

namespace {

void* timer_start(int32_t milliseconds, UiTimerFn* function, intptr_t value1, intptr_t value2)
{
    return _ui_timer_start(milliseconds, function, value1, value2);
}

int timer_kill(void* timer)
{
    return _ui_timer_kill(static_cast<ui_timer*>(timer));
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
    _ui_plat_set_queries(&queries);
}
