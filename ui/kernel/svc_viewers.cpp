// The ui_viewers_services table with its defaults.
#include "ui/kernel/svc_viewers.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

int default_browserwin_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_drawarea_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_htmlwin_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_nakedwin_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

int default_mzrwin_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return -1;
}

const ui_viewers_services s_defaults = {
    .size = sizeof(ui_viewers_services),
    .browserwin_get_methods = default_browserwin_get_methods,
    .drawarea_get_methods = default_drawarea_get_methods,
    .htmlwin_get_methods = default_htmlwin_get_methods,
    .nakedwin_get_methods = default_nakedwin_get_methods,
    .mzrwin_get_methods = default_mzrwin_get_methods,
};

ui_viewers_services s_table = s_defaults;

} // namespace

void _ui_krn_set_viewers_services(const ui_viewers_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_browserwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.browserwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_drawarea_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.drawarea_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_htmlwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.htmlwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_nakedwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.nakedwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_mzrwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_table.mzrwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
