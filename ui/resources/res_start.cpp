// Filling the table of the layers below with the resource operations.
#include "ui/resources/res_start.h"

#include "ui/database/queries/res_queries.h"
#include "ui/images/img_services.h"
#include "ui/resources/res_build.h"
#include "ui/resources/res_compiled.h"
#include "ui/resources/res_copy.h"
#include "ui/resources/res_device.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_search.h"
#include "ui/resources/res_trans.h"

// Connects the layers below and the image store to the resource code by handing them tables of
// functions. It installs the resource operations, carries over the current-directory choice made
// earlier, and then redirects three image services so that images are looked for along the same
// search paths. The order matters: the earlier choice is read before the new table goes in and is
// passed to the search path code after it. No search path is made here, as _ui_search_path_init is
// only entered in the table.
void _ui_resources_start()
{
    // A choice made before the start was kept by the table's default.
    const int32_t current_dir_default = _ui_krn_res_search_current_dir_default(1);
    // A member of ui_res_queries that is not named here gets its default value, so a new operation
    // must be added to this list to be reached.
    const ui_res_queries queries = {
        .size = sizeof(ui_res_queries),
        .trans_load_file = res_trans_load_file,
        .trans_translate = res_trans_translate_compiled,
        .trans_tag_help_text = res_trans_tag_help_text,
        .search_path_init = _ui_search_path_init,
        .resdll_unload_all = _ui_resdll_unload_all,
        .mgr_init = _ui_mgr_init,
        .mgr_term = _ui_mgr_term,
        .create_search_path = _ui_create_search_path,
        .list_devices = res_mgr_list_devices,
        .descend = res_mgr_descend,
        .mgr_instance_db = _ui_mgr_instance_db,
        .mgr_find_component = _ui_mgr_find_component,
        .mgr_resource_device = res_mgr_resource_device,
        .mgr_copy_sub_tree = _ui_mgr_copy_sub_tree,
        .mgr_destroy = _ui_mgr_destroy,
        .mgr_destroy_sub_tree = _ui_mgr_destroy_sub_tree,
        .mgr_notify_destroy = _ui_mgr_notify_destroy,
        .mgr_fixup_pholders = _ui_mgr_fixup_pholders,
        .mgr_create_device_with_context = res_mgr_create_device_with_context,
        .mgr_create_device_from_string = res_mgr_create_device_from_string,
        .mgr_manage = res_mgr_manage,
        .mgr_unmanage = res_mgr_unmanage,
        .search_path_hash = _ui_search_path_hash,
        .compiled_resource_search_path = _ui_compiled_resource_search_path,
        .image_search_path = _ui_image_search_path,
        .files_have_versions = get_ui_files_have_versions,
        .resdll_find_file = _ui_resdll_find_file,
        .id_display_mode = _ui_trans_id_display_mode,
        .show_string_id = _ui_trans_show_string_id,
        .resource_exist = _ui_global_resource_exist,
        .destroy_dialog_resource = _ui_msg_destroy_dialog_resource,
        .check_res_file = _ui_mgr_check_res_file,
        .read_compiled_resource = _ui_global_read_compiled_resource,
        .write_compiled_resource = WriteCompiledResourceFile,
        .create_translation = _ui_global_create_translation,
        .translate_strings = _ui_global_translate_strings,
        .free_translated_strings = _ui_global_free_translated_strings,
        .search_path_set_current_dir_default = _ui_search_path_set_current_dir_default,
        .use_resource_dlls = _ui_mgr_use_resource_dlls,
    };
    _ui_res_set_queries(&queries);
    (void)_ui_search_path_set_current_dir_default(current_dir_default);
    // The image store reads its files along the image search paths; its
    // style slots are the style manager's and stay as installed.
    ui_img_services services{};
    // The services are read, changed in three places and set back as a whole; starting from the
    // empty table would lose the style slots.
    _ui_img_get_services(&services);
    services.mgr_read_image_file = res_mgr_read_image_file;
    services.image_search_path = _ui_image_search_path;
    // The checksum is taken over the directories the keywords stand for, so it can change while
    // the keyword list itself stays the same.
    services.search_path_hash = _ui_search_path_hash;
    _ui_img_set_services(&services);
}
