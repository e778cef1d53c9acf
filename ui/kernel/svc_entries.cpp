// The ui_entries_services table with its defaults.
#include "ui/kernel/svc_entries.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Gives the kernel one fixed set of functions for the input, text, scrolling and value kinds,
// whatever code stands behind them. A call goes from a wrapper through the matching slot of
// s_entries to the installed filler, and the filler's result comes back unchanged. These defaults
// serve both as the first contents of s_entries and as the reference for installing and for the
// slot test. A new kind needs a slot, a default here and a wrapper.
const ui_entries_services s_entries_defaults = {
    .size = sizeof(ui_entries_services),
    .input_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .progressbar_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .scrollbar_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .slider_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .spinbox_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .textarea_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .thumbwheel_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
};

// The one mutable object here, with no lock around it, so installs and wrapper calls must not run
// at the same time.
ui_entries_services s_entries = s_entries_defaults;

} // namespace

void _ui_krn_set_entries_services(const ui_entries_services* table)
{
    // Installing writes into s_entries itself, so its address stays the same and pointers handed
    // out earlier remain valid.
    ui_query_table_install_sized(s_entries, s_entries_defaults, table);
}

int _ui_krn_entries_services_slot_is_default(size_t at)
{
    // Compares against the defaults object, so the answer follows the latest install and not
    // whether one ever took place.
    return ui_query_table_slot_is_default(s_entries, s_entries_defaults, at);
}

const ui_entries_services* _ui_krn_entries_services()
{
    // The result is const: changes go through _ui_krn_set_entries_services, which applies the
    // defaults where needed.
    return &s_entries;
}

int _ui_krn_input_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_entries.input_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_progressbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_entries.progressbar_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_scrollbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_entries.scrollbar_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_slider_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_entries.slider_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_spinbox_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_entries.spinbox_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_textarea_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_entries.textarea_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_thumbwheel_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    // The result must be checked for KRN_KIND_UNAVAILABLE, which is an ordinary return value here
    // and not an error raised in some other way.
    return s_entries.thumbwheel_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
