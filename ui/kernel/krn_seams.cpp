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
