// The ui_platform_services table with its defaults.
#include "ui/kernel/svc_platform.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

// Stands between the kernel and the window system: opening and closing it, timers, and operations
// on views. Calls go through s_table, which holds failing defaults until the setter installs the
// platform's functions. In ui_init.cpp the native display level uses the open and close wrappers,
// while the timer wrappers are called for every display kind, so even a start without graphics
// needs timer_init filled.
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

// Failure is null here, not -1, because the result is the timer's handle.
void* default_timer_start(int32_t, UiTimerFn*, intptr_t, intptr_t)
{
    return nullptr;
}

int default_timer_kill(void*)
{
    return -1;
}

int default_view_get_geometry(void*, ui_rect*)
{
    return -1;
}

// The failure value is non-zero, so a caller that tests only for zero or non-zero takes the view
// as hidden; compare with -1 first where that matters.
int default_view_is_hidden(void*)
{
    return -1;
}

int default_view_set_geometry(void*, const ui_rect*, int32_t)
{
    return -1;
}

int default_view_set_hidden(void*, int32_t)
{
    return -1;
}

int default_view_invalidate(void*, const ui_rect*)
{
    return -1;
}

int default_view_set_focus(void*)
{
    return -1;
}

int default_view_set_position(void*, const ui_point*, int32_t)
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
    .view_get_geometry = default_view_get_geometry,
    .view_is_hidden = default_view_is_hidden,
    .view_set_geometry = default_view_set_geometry,
    .view_set_hidden = default_view_set_hidden,
    .view_invalidate = default_view_invalidate,
    .view_set_focus = default_view_set_focus,
    .view_set_position = default_view_set_position,
};

// Each slot the wrappers call holds a default from the start, so they go without null tests.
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

// A -1 from here does not stop _ui_close, which logs it and goes on to the fonts.
int _ui_krn_timer_close()
{
    return s_table.timer_close();
}

// value1 and value2 pass through untouched, so pointers cast to intptr_t keep their full width.
void* _ui_krn_timer_start(int32_t milliseconds, UiTimerFn* function, intptr_t value1, intptr_t value2)
{
    return s_table.timer_start(milliseconds, function, value1, value2);
}

int _ui_krn_timer_kill(void* timer)
{
    return s_table.timer_kill(timer);
}

int _ui_krn_view_get_geometry(void* view, ui_rect* geometry)
{
    return s_table.view_get_geometry(view, geometry);
}

int _ui_krn_view_is_hidden(void* view)
{
    return s_table.view_is_hidden(view);
}

int _ui_krn_view_set_geometry(void* view, const ui_rect* geometry, int32_t redraw)
{
    return s_table.view_set_geometry(view, geometry, redraw);
}

int _ui_krn_view_set_hidden(void* view, int32_t hidden)
{
    return s_table.view_set_hidden(view, hidden);
}

int _ui_krn_view_invalidate(void* view, const ui_rect* area)
{
    return s_table.view_invalidate(view, area);
}

int _ui_krn_view_set_focus(void* view)
{
    return s_table.view_set_focus(view);
}

int _ui_krn_view_set_position(void* view, const ui_point* position, int32_t redraw)
{
    return s_table.view_set_position(view, position, redraw);
}
