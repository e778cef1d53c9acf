// The ui_dialogs_services table with its defaults.
#include "ui/kernel/svc_dialogs.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

int default_desktop_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_dialog_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_dock_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

const ui_dialogs_services s_defaults = {
    .size = sizeof(ui_dialogs_services),
    .desktop_get_methods = default_desktop_get_methods,
    .dialog_get_methods = default_dialog_get_methods,
    .dock_get_methods = default_dock_get_methods,
};

ui_dialogs_services s_table = s_defaults;

} // namespace

void _ui_krn_set_dialogs_services(const ui_dialogs_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_desktop_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.desktop_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_dialog_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.dialog_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_dock_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.dock_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
