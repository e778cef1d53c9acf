// The ui_trees_services table with its defaults.
#include "ui/kernel/svc_trees.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Gives the kernel the tree kind's method filler through a one-slot table, s_trees. The wrapper
// passes the three method tables on for the filler to write to, and hands back its answer.
const ui_trees_services s_trees_defaults = {
    .size = sizeof(ui_trees_services),
    .tree_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
};

ui_trees_services s_trees = s_trees_defaults;

} // namespace

void _ui_krn_set_trees_services(const ui_trees_services* table)
{
    ui_query_table_install_sized(s_trees, s_trees_defaults, table);
}

int _ui_krn_trees_services_slot_is_default(size_t at)
{
    // Compares the slot in use with its default; pass an offsetof value, not a slot number.
    return ui_query_table_slot_is_default(s_trees, s_trees_defaults, at);
}

int _ui_krn_tree_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_trees.tree_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
