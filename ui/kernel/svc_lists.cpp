// The ui_lists_services table with its defaults.
#include "ui/kernel/svc_lists.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

int default_list_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_table_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

const ui_lists_services s_defaults = {
    .size = sizeof(ui_lists_services),
    .list_get_methods = default_list_get_methods,
    .table_get_methods = default_table_get_methods,
};

ui_lists_services s_table = s_defaults;

} // namespace

void _ui_krn_set_lists_services(const ui_lists_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_list_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.list_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_table_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.table_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
