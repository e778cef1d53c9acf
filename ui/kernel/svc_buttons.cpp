// The ui_buttons_services table with its defaults.
#include "ui/kernel/svc_buttons.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

int default_cascadebtn_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_checkbtn_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_flyout_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_gifwin_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_label_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_menubar_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_menu_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_option_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_pushbtn_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_radio_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_separator_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_toolbar_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

const ui_buttons_services s_defaults = {
    .size = sizeof(ui_buttons_services),
    .cascadebtn_get_methods = default_cascadebtn_get_methods,
    .checkbtn_get_methods = default_checkbtn_get_methods,
    .flyout_get_methods = default_flyout_get_methods,
    .gifwin_get_methods = default_gifwin_get_methods,
    .label_get_methods = default_label_get_methods,
    .menubar_get_methods = default_menubar_get_methods,
    .menu_get_methods = default_menu_get_methods,
    .option_get_methods = default_option_get_methods,
    .pushbtn_get_methods = default_pushbtn_get_methods,
    .radio_get_methods = default_radio_get_methods,
    .separator_get_methods = default_separator_get_methods,
    .toolbar_get_methods = default_toolbar_get_methods,
};

ui_buttons_services s_table = s_defaults;

} // namespace

void _ui_krn_set_buttons_services(const ui_buttons_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_cascadebtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.cascadebtn_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_checkbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.checkbtn_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_flyout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.flyout_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_gifwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.gifwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_label_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.label_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_menubar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.menubar_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_menu_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.menu_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_option_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.option_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_pushbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.pushbtn_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_radio_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.radio_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_separator_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.separator_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_toolbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.toolbar_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
