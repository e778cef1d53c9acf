// The ui_containers_services table with its defaults.
#include "ui/kernel/svc_containers.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

int default_layout_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_pholder_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_sash_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_scrlayout_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_shadow_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_tab_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_user_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

const ui_containers_services s_defaults = {
    .size = sizeof(ui_containers_services),
    .layout_get_methods = default_layout_get_methods,
    .pholder_get_methods = default_pholder_get_methods,
    .sash_get_methods = default_sash_get_methods,
    .scrlayout_get_methods = default_scrlayout_get_methods,
    .shadow_get_methods = default_shadow_get_methods,
    .tab_get_methods = default_tab_get_methods,
    .user_get_methods = default_user_get_methods,
};

ui_containers_services s_table = s_defaults;

} // namespace

void _ui_krn_set_containers_services(const ui_containers_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_layout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.layout_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_pholder_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.pholder_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_sash_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.sash_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_scrlayout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.scrlayout_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_shadow_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.shadow_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_tab_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.tab_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_user_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.user_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
