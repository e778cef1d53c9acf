// The ui_platform_services table with its defaults.
#include "ui/kernel/svc_platform.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

int default_sysdep_open(int32_t*, char**, const char*)
{
    return -1;
}

int default_sysdep_close()
{
    return -1;
}

int default_timer_init()
{
    return -1;
}

int default_timer_close()
{
    return -1;
}

void* default_timer_start(int32_t, UiTimerFn*, intptr_t, intptr_t)
{
    return nullptr;
}

int default_timer_kill(void*)
{
    return -1;
}

const ui_platform_services s_defaults = {
    .size = sizeof(ui_platform_services),
    .sysdep_open = default_sysdep_open,
    .sysdep_close = default_sysdep_close,
    .timer_init = default_timer_init,
    .timer_close = default_timer_close,
    .timer_start = default_timer_start,
    .timer_kill = default_timer_kill,
};

ui_platform_services s_table = s_defaults;

} // namespace

void _ui_krn_set_platform_services(const ui_platform_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_sysdep_open(int32_t* argc, char** argv, const char* class_name)
{
    return s_table.sysdep_open(argc, argv, class_name);
}

int _ui_krn_sysdep_close()
{
    return s_table.sysdep_close();
}

int _ui_krn_timer_init()
{
    return s_table.timer_init();
}

int _ui_krn_timer_close()
{
    return s_table.timer_close();
}

void* _ui_krn_timer_start(int32_t milliseconds, UiTimerFn* function, intptr_t value1, intptr_t value2)
{
    return s_table.timer_start(milliseconds, function, value1, value2);
}

int _ui_krn_timer_kill(void* timer)
{
    return s_table.timer_kill(timer);
}
