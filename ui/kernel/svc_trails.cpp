// The ui_trails_services table with its defaults.
#include "ui/kernel/svc_trails.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

// Connects the kernel to the recording and replay of trail files through one table, s_table. The
// setter merges the trail subsystem's functions over the defaults, and each wrapper makes a single
// indirect call, adding no checks or state. Most defaults answer -1; the convert function's does
// nothing and the tutorial mode's answers 0. _ui_process_args uses the file and enabling wrappers
// for the command line, and _ui_open_application then starts the output.
int default_trail_set_input_file(const char*)
{
    return -1;
}

int default_trail_input_start()
{
    return -1;
}

int default_trail_set_output_file(const char*)
{
    return -1;
}

int default_trail_set_output_enabled(int)
{
    return -1;
}

int default_trail_output_start(const char*)
{
    return -1;
}

// Drops the function: one handed over before the trail slots are filled is not remembered for a
// later install.
void default_tc_set_convert_func(UiConvertFn*)
{
}

int default_trail_register_class_action(int32_t, int32_t, int32_t, const int32_t*)
{
    return -1;
}

int default_trail_register_class_action_attr(int32_t, int32_t, int32_t)
{
    return -1;
}

int default_trl_put_drop(db_handle)
{
    return -1;
}

int default_trl_put_drag_over(db_handle)
{
    return -1;
}

int default_trl_put_screen_position(db_handle)
{
    return -1;
}

int default_trl_put_key_pressed(db_handle)
{
    return -1;
}

int default_trl_get_drop(db_handle, int32_t, const char16_t*)
{
    return -1;
}

int default_trl_get_drag_over(db_handle, int32_t, const char16_t*)
{
    return -1;
}

int default_trl_get_focus(db_handle, int32_t, const char16_t*)
{
    return -1;
}

int default_trl_get_key_pressed(db_handle, int32_t, const char16_t*)
{
    return -1;
}

int default_trl_get_screen_position(db_handle, int32_t, const char16_t*)
{
    return -1;
}

int default_trl_read_action(db_handle, int32_t, const char16_t*)
{
    return -1;
}

// 0 means the mode is off, a normal answer; -1 would read as on to a caller that tests for
// non-zero.
int default_trail_tutorial_mode()
{
    return 0;
}

int default_trail_write_action(db_handle, int32_t)
{
    return -1;
}

// Several slots share one signature, so two swapped functions would still compile; the named
// initializers tie each function to its slot. C++ wants them in the order in which the struct
// declares its members.
const ui_trails_services s_defaults = {
    .size = sizeof(ui_trails_services),
    .trail_set_input_file = default_trail_set_input_file,
    .trail_input_start = default_trail_input_start,
    .trail_set_output_file = default_trail_set_output_file,
    .trail_set_output_enabled = default_trail_set_output_enabled,
    .trail_output_start = default_trail_output_start,
    .tc_set_convert_func = default_tc_set_convert_func,
    .trail_register_class_action = default_trail_register_class_action,
    .trail_register_class_action_attr = default_trail_register_class_action_attr,
    .trl_put_drop = default_trl_put_drop,
    .trl_put_drag_over = default_trl_put_drag_over,
    .trl_put_screen_position = default_trl_put_screen_position,
    .trl_put_key_pressed = default_trl_put_key_pressed,
    .trl_get_drop = default_trl_get_drop,
    .trl_get_drag_over = default_trl_get_drag_over,
    .trl_get_focus = default_trl_get_focus,
    .trl_get_key_pressed = default_trl_get_key_pressed,
    .trl_get_screen_position = default_trl_get_screen_position,
    .trl_read_action = default_trl_read_action,
    .trail_tutorial_mode = default_trail_tutorial_mode,
    .trail_write_action = default_trail_write_action,
};

// Starts with the defaults, so the wrappers can call their slots before any install.
ui_trails_services s_table = s_defaults;

} // namespace

void _ui_krn_set_trails_services(const ui_trails_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

// Only names the file. _ui_process_args calls _ui_krn_trail_input_start next, and reports the same
// error when either one answers -1.
int _ui_krn_trail_set_input_file(const char* name)
{
    return s_table.trail_set_input_file(name);
}

int _ui_krn_trail_input_start()
{
    return s_table.trail_input_start();
}

int _ui_krn_trail_set_output_file(const char* name)
{
    return s_table.trail_set_output_file(name);
}

// For -uinolog the result is ignored, so that switch is accepted even in a program without trails.
int _ui_krn_trail_set_output_enabled(int on)
{
    return s_table.trail_set_output_enabled(on);
}

// -1 makes _ui_open_application fail; any other value becomes that function's own result, so it
// must be kept as it is.
int _ui_krn_trail_output_start(const char* application)
{
    return s_table.trail_output_start(application);
}

void _ui_krn_tc_set_convert_func(UiConvertFn* function)
{
    s_table.tc_set_convert_func(function);
}

// count and attributes go on unchecked: the caller must keep count in step with the array.
int _ui_krn_trail_register_class_action(int32_t class_id, int32_t action, int32_t count, const int32_t* attributes)
{
    return s_table.trail_register_class_action(class_id, action, count, attributes);
}

int _ui_krn_trail_register_class_action_attr(int32_t class_id, int32_t action, int32_t attribute)
{
    return s_table.trail_register_class_action_attr(class_id, action, attribute);
}

int _ui_krn_trl_put_drop(db_handle component)
{
    return s_table.trl_put_drop(component);
}

int _ui_krn_trl_put_drag_over(db_handle component)
{
    return s_table.trl_put_drag_over(component);
}

int _ui_krn_trl_put_screen_position(db_handle component)
{
    return s_table.trl_put_screen_position(component);
}

int _ui_krn_trl_put_key_pressed(db_handle component)
{
    return s_table.trl_put_key_pressed(component);
}

// This wrapper, the other trl_get ones and trl_read_action pass data on as it came, null included;
// what a null means is up to the installed function.
int _ui_krn_trl_get_drop(db_handle component, int32_t action, const char16_t* data)
{
    return s_table.trl_get_drop(component, action, data);
}

int _ui_krn_trl_get_drag_over(db_handle component, int32_t action, const char16_t* data)
{
    return s_table.trl_get_drag_over(component, action, data);
}

int _ui_krn_trl_get_focus(db_handle component, int32_t action, const char16_t* data)
{
    return s_table.trl_get_focus(component, action, data);
}

int _ui_krn_trl_get_key_pressed(db_handle component, int32_t action, const char16_t* data)
{
    return s_table.trl_get_key_pressed(component, action, data);
}

int _ui_krn_trl_get_screen_position(db_handle component, int32_t action, const char16_t* data)
{
    return s_table.trl_get_screen_position(component, action, data);
}

int _ui_krn_trl_read_action(db_handle component, int32_t action, const char16_t* data)
{
    return s_table.trl_read_action(component, action, data);
}

int _ui_krn_trail_tutorial_mode()
{
    return s_table.trail_tutorial_mode();
}

int _ui_krn_trail_write_action(db_handle component, int32_t action)
{
    return s_table.trail_write_action(component, action);
}
