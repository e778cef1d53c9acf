// The ui_lists_services table with its defaults.
#include "ui/kernel/svc_lists.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Sends the kernel's requests for the list and table kinds through one process-wide table,
// s_lists. It starts as a copy of the constant defaults, the setter refills it, and the wrappers
// forward arguments and results unchanged.
const ui_lists_services s_lists_defaults = {
    .size = sizeof(ui_lists_services),
    .list_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .table_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .lists_close = ui_query_default<>{},
};

// Every slot is callable from the start, so the wrappers test none for null.
ui_lists_services s_lists = s_lists_defaults;

} // namespace

void _ui_krn_set_lists_services(const ui_lists_services* table)
{
    ui_query_table_install_sized(s_lists, s_lists_defaults, table);
}

int _ui_krn_lists_services_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_lists, s_lists_defaults, at);
}

const ui_lists_services* _ui_krn_lists_services()
{
    // Points at the live table, so a later install shows through it; a filler copies it and edits
    // the copy.
    return &s_lists;
}

int _ui_krn_list_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_lists.list_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_table_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_lists.table_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

void _ui_krn_lists_close()
{
    s_lists.lists_close();
}
