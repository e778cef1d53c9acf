// The ui_viewers_services table with its defaults.
#include "ui/kernel/svc_viewers.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Routes the kernel's requests for the method tables of five window kinds through s_viewers. The
// table starts as a copy of the defaults, the setter merges a filler's slots into it, and each
// wrapper forwards its four arguments and returns the filler's answer. The kinds are independent:
// one can be filled while the others still answer KRN_KIND_UNAVAILABLE.
const ui_viewers_services s_viewers_defaults = {
    .size = sizeof(ui_viewers_services),
    .browserwin_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .drawarea_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .htmlwin_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .nakedwin_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .mzrwin_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
};

// Copied whole, so each slot called below holds a function before the first install.
ui_viewers_services s_viewers = s_viewers_defaults;

} // namespace

void _ui_krn_set_viewers_services(const ui_viewers_services* table)
{
    ui_query_table_install_sized(s_viewers, s_viewers_defaults, table);
}

int _ui_krn_viewers_services_slot_is_default(size_t at)
{
    // at counts bytes from the start of the struct: 0 is the size member, so slots are named with
    // offsetof.
    return ui_query_table_slot_is_default(s_viewers, s_viewers_defaults, at);
}

const ui_viewers_services* _ui_krn_viewers_services()
{
    // Read-only view of the live table. A filler copies it and installs the copy, since slots left
    // null in a fresh table go back to their defaults.
    return &s_viewers;
}

int _ui_krn_browserwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_viewers.browserwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_drawarea_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_viewers.drawarea_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_htmlwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_viewers.htmlwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_nakedwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_viewers.nakedwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_mzrwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_viewers.mzrwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
