// The ui_buttons_services table with its defaults.
#include "ui/kernel/svc_buttons.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Routes the kernel's requests for the methods of the button, label and menu kinds to whichever
// functions are installed at the time. Each wrapper below passes its four arguments unchanged
// through one slot of the live table s_buttons and returns that slot's answer. The live table
// starts as a copy of these defaults, which stay const so that an install can fall back on them
// slot by slot. A wrapper may be called before any install, but it then finds its kind
// unavailable.
const ui_buttons_services s_buttons_defaults = {
    .size = sizeof(ui_buttons_services),
    .cascadebtn_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .checkbtn_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .flyout_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .gifwin_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .label_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .menubar_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .menu_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .option_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .pushbtn_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .radio_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .separator_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .toolbar_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
};

// Declared after the defaults because it is initialised from them, and objects in one file are
// initialised in order of declaration. With a callable in each slot from the start, the wrappers
// need no null test.
ui_buttons_services s_buttons = s_buttons_defaults;

} // namespace

void _ui_krn_set_buttons_services(const ui_buttons_services* table)
{
    // The size in table limits what is taken. With 8-byte pointers and size_t, a filler whose
    // struct ends at label_get_methods passes 48, so menubar_get_methods, at offset 48, and the
    // slots after it get their defaults. New slots therefore belong at the end of the struct.
    ui_query_table_install_sized(s_buttons, s_buttons_defaults, table);
}

int _ui_krn_buttons_services_slot_is_default(size_t at)
{
    // The argument is an offsetof value, not an index: with 8-byte members the fifth slot,
    // label_get_methods, is at 40. Offset 0 is the size field, not a slot.
    return ui_query_table_slot_is_default(s_buttons, s_buttons_defaults, at);
}

const ui_buttons_services* _ui_krn_buttons_services()
{
    // This points at the live table, so later installs show through it. A filler copies the
    // struct, sets its own slots in the copy and installs that; starting from an empty struct
    // would put the other slots back to their defaults.
    return &s_buttons;
}

int _ui_krn_cascadebtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    // The slot is read at each call, so an install takes effect from the next call on.
    return s_buttons.cascadebtn_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_checkbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.checkbtn_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_flyout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.flyout_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_gifwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.gifwin_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_label_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.label_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_menubar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.menubar_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_menu_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.menu_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_option_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.option_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_pushbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.pushbtn_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_radio_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.radio_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_separator_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.separator_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_toolbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_buttons.toolbar_get_methods(class_key, class_methods, setup_methods, inst_methods);
}
