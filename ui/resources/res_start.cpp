// Filling the table of the layers below with the resource operations.
#include "ui/resources/res_start.h"

#include "ui/resources/res_queries.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_search.h"
#include "ui/resources/res_trans.h"

void _ui_resources_start()
{
    const ui_res_queries queries = {
        .size = sizeof(ui_res_queries),
        .trans_load_file = res_trans_load_file,
        .trans_translate = res_trans_translate_compiled,
        .trans_tag_help_text = res_trans_tag_help_text,
        .search_path_init = _ui_search_path_init,
        .resdll_unload_all = _ui_resdll_unload_all,
        .mgr_init = nullptr,
        .mgr_term = nullptr,
        .create_search_path = _ui_create_search_path,
        .list_devices = nullptr,
        .descend = nullptr,
        .mgr_instance_db = nullptr,
        .mgr_find_component = nullptr,
        .mgr_resource_device = nullptr,
        .mgr_copy_sub_tree = nullptr,
        .mgr_destroy = nullptr,
        .mgr_destroy_sub_tree = nullptr,
        .mgr_notify_destroy = nullptr,
        .mgr_fixup_pholders = nullptr,
        .mgr_create_device_with_context = nullptr,
        .mgr_create_device_from_string = nullptr,
        .mgr_manage = nullptr,
        .mgr_unmanage = nullptr,
    };
    _ui_res_set_queries(&queries);
}
