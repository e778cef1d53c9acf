// The ui_krn_seams table with its defaults.
#include "ui/kernel/krn_seams.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

void* default_name_hash_create(int32_t)
{
    return nullptr;
}

int default_global_device_hash_init()
{
    return -1;
}

int default_create_desktop()
{
    return -1;
}

db_handle default_get_desktop()
{
    return DB_HANDLE_ERROR;
}

int default_modify_notify(db_handle, int32_t)
{
    return -1;
}

int32_t default_scale_init(int32_t)
{
    return 0;
}

int32_t default_get_display_config()
{
    return -1;
}

int32_t default_get_monitors(ui_rect*, ui_rect*, int32_t*)
{
    return 0;
}

int32_t default_get_language()
{
    return -1;
}

int32_t default_get_look_and_feel()
{
    return 0;
}

int default_revert_focus(db_handle)
{
    return -1;
}

int default_has_action_callbacks(db_handle, int32_t)
{
    return 0;
}

int default_class_set_action(db_handle, int32_t, KrnActionCallbackFn*, intptr_t)
{
    return -1;
}

int default_start_callback_values()
{
    return -1;
}

int default_finish_callback_values()
{
    return -1;
}

int default_in_menu(db_handle)
{
    return 0;
}

int default_is_focusable(db_handle)
{
    return 0;
}

int default_traverse_focus(db_handle, db_handle, int32_t)
{
    return -1;
}

int32_t default_build_child_list(db_handle, db_handle**)
{
    return -1;
}

int default_resize(db_handle, const ui_rect*)
{
    return -1;
}

int default_reposition(db_handle, const ui_point*)
{
    return -1;
}

int default_do_operation(db_handle, int32_t, void*)
{
    return -1;
}

const char* default_function_name(const void*)
{
    return nullptr;
}

const ui_krn_seams s_defaults = {
    .size = sizeof(ui_krn_seams),
    .name_hash_create = default_name_hash_create,
    .global_device_hash_init = default_global_device_hash_init,
    .create_desktop = default_create_desktop,
    .get_desktop = default_get_desktop,
    .modify_notify = default_modify_notify,
    .scale_init = default_scale_init,
    .get_display_config = default_get_display_config,
    .get_monitors = default_get_monitors,
    .get_language = default_get_language,
    .get_look_and_feel = default_get_look_and_feel,
    .revert_focus = default_revert_focus,
    .has_action_callbacks = default_has_action_callbacks,
    .class_set_action = default_class_set_action,
    .start_callback_values = default_start_callback_values,
    .finish_callback_values = default_finish_callback_values,
    .in_menu = default_in_menu,
    .is_focusable = default_is_focusable,
    .traverse_focus = default_traverse_focus,
    .build_child_list = default_build_child_list,
    .resize = default_resize,
    .reposition = default_reposition,
    .do_operation = default_do_operation,
    .function_name = default_function_name,
};

ui_krn_seams s_table = s_defaults;

} // namespace

void _ui_krn_set_seams(const ui_krn_seams* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

void* _ui_krn_seam_name_hash_create(int32_t buckets)
{
    return s_table.name_hash_create(buckets);
}

int _ui_krn_seam_global_device_hash_init()
{
    return s_table.global_device_hash_init();
}

int _ui_krn_seam_create_desktop()
{
    return s_table.create_desktop();
}

db_handle _ui_krn_seam_get_desktop()
{
    return s_table.get_desktop();
}

int _ui_krn_seam_modify_notify(db_handle component, int32_t attribute)
{
    return s_table.modify_notify(component, attribute);
}

int32_t _ui_krn_seam_scale_init(int32_t size)
{
    return s_table.scale_init(size);
}

int32_t _ui_krn_seam_get_display_config()
{
    return s_table.get_display_config();
}

int32_t _ui_krn_seam_get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales)
{
    return s_table.get_monitors(rectangles, work_areas, scales);
}

int32_t _ui_krn_seam_get_language()
{
    return s_table.get_language();
}

int32_t _ui_krn_seam_get_look_and_feel()
{
    return s_table.get_look_and_feel();
}

int _ui_krn_seam_revert_focus(db_handle component)
{
    return s_table.revert_focus(component);
}

int _ui_krn_seam_has_action_callbacks(db_handle component, int32_t action)
{
    return s_table.has_action_callbacks(component, action);
}

int _ui_krn_seam_class_set_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data)
{
    return s_table.class_set_action(component, action, function, data);
}

int _ui_krn_seam_start_callback_values()
{
    return s_table.start_callback_values();
}

int _ui_krn_seam_finish_callback_values()
{
    return s_table.finish_callback_values();
}

int _ui_krn_seam_in_menu(db_handle component)
{
    return s_table.in_menu(component);
}

int _ui_krn_seam_is_focusable(db_handle component)
{
    return s_table.is_focusable(component);
}

int _ui_krn_seam_traverse_focus(db_handle component, db_handle origin, int32_t key_code)
{
    return s_table.traverse_focus(component, origin, key_code);
}

int32_t _ui_krn_seam_build_child_list(db_handle component, db_handle** children)
{
    return s_table.build_child_list(component, children);
}

int _ui_krn_seam_resize(db_handle component, const ui_rect* rectangle)
{
    return s_table.resize(component, rectangle);
}

int _ui_krn_seam_reposition(db_handle component, const ui_point* position)
{
    return s_table.reposition(component, position);
}

int _ui_krn_seam_do_operation(db_handle component, int32_t operation, void* arguments)
{
    return s_table.do_operation(component, operation, arguments);
}

const char* _ui_krn_seam_function_name(const void* function)
{
    return s_table.function_name(function);
}
