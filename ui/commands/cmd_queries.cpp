// The table of command-manager queries with its defaults.
#include "ui/commands/cmd_queries.h"

#include "ui/kernel/ui_query_table.h"

namespace {

// Routes the kernel's calls about commands and trails through one table of function pointers, so
// the callers need no direct link to the code that answers. The live table, s_queries, starts as a
// copy of these defaults and is changed only by _uicmd_set_queries. Each function below reads its
// slot at the moment of the call and hands arguments and result through unchanged. None of them
// tests the slot for null, so a slot called here needs an entry in this list. The entries must
// keep the order of the struct's declaration, as designated initializers require.
const ui_cmd_queries s_defaults = {
    .size = sizeof(ui_cmd_queries),
    .move_component_to_palette = ui_query_answer<CmdMovePaletteFn, -1>::call,
    .trail_set_input_file = ui_query_default<-1>{},
    .trail_input_start = ui_query_default<-1>{},
    .trail_set_output_file = ui_query_default<-1>{},
    .trail_set_output_enabled = ui_query_default<-1>{},
    .trail_output_start = ui_query_default<-1>{},
    .tc_set_convert_func = ui_query_default<>{},
    .trail_register_class_action = ui_query_default<-1>{},
    .trail_register_class_action_attr = ui_query_default<-1>{},
    .trl_put_drop = ui_query_default<-1>{},
    .trl_put_drag_over = ui_query_default<-1>{},
    .trl_put_screen_position = ui_query_default<-1>{},
    .trl_put_key_pressed = ui_query_default<-1>{},
    .trl_get_drop = ui_query_default<-1>{},
    .trl_get_drag_over = ui_query_default<-1>{},
    .trl_get_focus = ui_query_default<-1>{},
    .trl_get_key_pressed = ui_query_default<-1>{},
    .trl_get_screen_position = ui_query_default<-1>{},
    .trl_read_action = ui_query_default<-1>{},
    .trail_tutorial_mode = ui_query_default<0>{},
    .trail_write_action = ui_query_default<-1>{},
};

// Must be defined after s_defaults: it is copied from it, and objects of one source file are
// initialized in the order of their definitions.
ui_cmd_queries s_queries = s_defaults;

} // namespace

void _uicmd_set_queries(const ui_cmd_queries* table)
{
    // The defaults travel with the table because a null slot, or a null table, falls back to them.
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

int _uicmd_move_component_to_palette(db_handle component, void* palette)
{
    return s_queries.move_component_to_palette(component, palette);
}

// ---- The kernel's slots ----

int _ui_krn_trail_set_input_file(const char* name)
{
    return s_queries.trail_set_input_file(name);
}

int _ui_krn_trail_input_start()
{
    return s_queries.trail_input_start();
}

int _ui_krn_trail_set_output_file(const char* name)
{
    return s_queries.trail_set_output_file(name);
}

int _ui_krn_trail_set_output_enabled(int on)
{
    // A caller that saves the result to restore it later has to tell the default's -1 from a real
    // earlier setting.
    return s_queries.trail_set_output_enabled(on);
}

int _ui_krn_trail_output_start(const char* application)
{
    return s_queries.trail_output_start(application);
}

void _ui_krn_tc_set_convert_func(UiConvertFn* function)
{
    // The slot returns nothing, so its default carries no answer value and the caller cannot learn
    // here whether the function was kept.
    s_queries.tc_set_convert_func(function);
}

int _ui_krn_trail_register_class_action(int32_t class_id, int32_t action, int32_t count, const int32_t* attributes)
{
    // count and attributes are passed on as given; nothing here compares count with the array's
    // real length.
    return s_queries.trail_register_class_action(class_id, action, count, attributes);
}

int _ui_krn_trail_register_class_action_attr(int32_t class_id, int32_t action, int32_t attribute)
{
    return s_queries.trail_register_class_action_attr(class_id, action, attribute);
}

int _ui_krn_trl_put_drop(db_handle component)
{
    return s_queries.trl_put_drop(component);
}

int _ui_krn_trl_put_drag_over(db_handle component)
{
    return s_queries.trl_put_drag_over(component);
}

int _ui_krn_trl_put_screen_position(db_handle component)
{
    return s_queries.trl_put_screen_position(component);
}

int _ui_krn_trl_put_key_pressed(db_handle component)
{
    return s_queries.trl_put_key_pressed(component);
}

int _ui_krn_trl_get_drop(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_drop(component, action, data);
}

int _ui_krn_trl_get_drag_over(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_drag_over(component, action, data);
}

int _ui_krn_trl_get_focus(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_focus(component, action, data);
}

int _ui_krn_trl_get_key_pressed(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_key_pressed(component, action, data);
}

int _ui_krn_trl_get_screen_position(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_screen_position(component, action, data);
}

int _ui_krn_trl_read_action(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_read_action(component, action, data);
}

int _ui_krn_trail_tutorial_mode()
{
    // The default is 0, not -1 as in the neighbouring slots: callers take any non-zero answer as
    // tutorial playback, so -1 would report playback with no table installed.
    return s_queries.trail_tutorial_mode();
}

int _ui_krn_trail_write_action(db_handle component, int32_t action)
{
    return s_queries.trail_write_action(component, action);
}
