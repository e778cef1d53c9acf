// The ui_containers_services table with its defaults.
#include "ui/kernel/svc_containers.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Forwards the kernel's calls for the container and layout kinds through one replaceable table,
// s_containers. Seven slots fill in the methods of a kind and default to KRN_KIND_UNAVAILABLE; the
// last one does actual layout work and defaults to -1. The install function merges a filler's
// table with these defaults into the live copy, and the wrappers read only that copy.
const ui_containers_services s_containers_defaults = {
    .size = sizeof(ui_containers_services),
    .layout_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .pholder_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .sash_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .scrlayout_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .shadow_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .tab_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .user_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .adjust_layout = ui_query_default<-1>{},
};

ui_containers_services s_containers = s_containers_defaults;

} // namespace

void _ui_krn_set_containers_services(const ui_containers_services* table)
{
    // The defaults are passed along because a slot the filler leaves null, or that lies past its
    // size, is set from them and not from the table installed before.
    ui_query_table_install_sized(s_containers, s_containers_defaults, table);
}

int _ui_krn_containers_services_slot_is_default(size_t at)
{
    // With 8-byte members adjust_layout is at offset 64, after the size field and seven fillers,
    // so passing 64 asks whether the grid layout is still absent.
    return ui_query_table_slot_is_default(s_containers, s_containers_defaults, at);
}

const ui_containers_services* _ui_krn_containers_services()
{
    // The caller gets a view and not a snapshot: to change a slot, copy the struct and install the
    // copy.
    return &s_containers;
}

int _ui_krn_layout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_containers.layout_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_pholder_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_containers.pholder_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_sash_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_containers.sash_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_scrlayout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_containers.scrlayout_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_shadow_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_containers.shadow_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_tab_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_containers.tab_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_user_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_containers.user_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_adjust_layout(db_handle component, int32_t mode, ui_rect* rectangle, db_handle* child)
{
    // Unlike the fillers above, this runs on a component and not on a class. A caller must test
    // for -1 before it relies on child, since without the layout kind no grid was laid out.
    return s_containers.adjust_layout(component, mode, rectangle, child);
}
