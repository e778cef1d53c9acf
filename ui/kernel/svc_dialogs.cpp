// The ui_dialogs_services table with its defaults.
#include "ui/kernel/svc_dialogs.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Without the dialogs' bookkeeping the stack cannot be read.
int32_t no_blocking_dialogs(db_handle* top)
{
    *top = DB_HANDLE_ERROR;
    // Negative and not 0, because 0 would mean a stack that was read and found empty. The top is
    // still set, so a caller that looks at it first finds no dialog.
    return -1;
}

// Clears the caller's pointer, so that freeing or testing it after the failure does not meet a
// stale value.
int32_t no_blocking_list(db_handle** copy)
{
    // A null copy is accepted here, whereas no_blocking_dialogs writes through its argument
    // unconditionally and needs a valid one.
    if (copy != nullptr)
        *copy = nullptr;
    return -1;
}

// A group of one: the component's own size is the largest, so 120 in gives 120 out. One function
// serves both width and height because the two slots have the same signature.
int32_t size_given(db_handle, int32_t, int32_t size)
{
    return size;
}

// The defaults differ by what a caller can do without dialogs. Questions get a harmless answer (no
// blocker, not blocking, zero dialogs shown), sizes pass through, and changes to the stack or the
// modeless record fail with -1. The two slots with an out value to clear need functions of their
// own.
const ui_dialogs_services s_dialogs_defaults = {
    .size = sizeof(ui_dialogs_services),
    .desktop_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .dialog_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .dock_get_methods = ui_query_default<KRN_KIND_UNAVAILABLE>{},
    .blocking_dialog_top = no_blocking_dialogs,
    .group_width = size_given,
    .group_height = size_given,
    .zorder_list = ui_query_default<0>{},
    .dialog_blocker = ui_query_default<DB_HANDLE_ERROR>{},
    .dialog_is_blocking = ui_query_default<0>{},
    .blocking_dialog_list = no_blocking_list,
    .push_blocking = ui_query_default<-1>{},
    .pop_blocking = ui_query_default<-1>{},
    .push_modeless = ui_query_default<-1>{},
    .remove_modeless = ui_query_default<-1>{},
};

ui_dialogs_services s_dialogs = s_dialogs_defaults;

} // namespace

void _ui_krn_set_dialogs_services(const ui_dialogs_services* table)
{
    // With 8-byte members, a filler whose struct ends at zorder_list passes size 64;
    // dialog_blocker, at offset 64, and the slots after it then keep their defaults.
    ui_query_table_install_sized(s_dialogs, s_dialogs_defaults, table);
}

int _ui_krn_dialogs_services_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_dialogs, s_dialogs_defaults, at);
}

// Copies the whole table into the caller's struct, which must not be null. The copy is a snapshot:
// a later install does not change it, and edits to it count only once it is passed to
// _ui_krn_set_dialogs_services.
void _ui_krn_get_dialogs_services(ui_dialogs_services* table)
{
    *table = s_dialogs;
}

int _ui_krn_desktop_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_dialogs.desktop_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_dialog_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_dialogs.dialog_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int _ui_krn_dock_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return s_dialogs.dock_get_methods(class_key, class_methods, setup_methods, inst_methods);
}

int32_t _ui_blocking_dialog_top(db_handle* top)
{
    return s_dialogs.blocking_dialog_top(top);
}

int32_t _ui_krn_dialog_group_width(db_handle component, int32_t group, int32_t width)
{
    return s_dialogs.group_width(component, group, width);
}

int32_t _ui_krn_dialog_group_height(db_handle component, int32_t group, int32_t height)
{
    return s_dialogs.group_height(component, group, height);
}

int32_t _ui_krn_dialog_zorder_list(const db_handle** dialogs)
{
    // Go by the count before reading the list; it is 0 without the dialogs. The list belongs to
    // the dialogs' side, so the caller must not free it.
    return s_dialogs.zorder_list(dialogs);
}

db_handle _ui_dialog_blocker(db_handle dialog)
{
    return s_dialogs.dialog_blocker(dialog);
}

int _ui_dialog_is_blocking(db_handle dialog)
{
    return s_dialogs.dialog_is_blocking(dialog);
}

int32_t _ui_blocking_dialog_list(db_handle** copy)
{
    return s_dialogs.blocking_dialog_list(copy);
}

int32_t _ui_dialog_push_blocking(db_handle dialog)
{
    return s_dialogs.push_blocking(dialog);
}

int32_t _ui_dialog_pop_blocking(db_handle dialog)
{
    // Passing DB_HANDLE_ERROR pops the top entry, so a failed handle lookup passed on unchecked
    // would remove a dialog the caller did not mean.
    return s_dialogs.pop_blocking(dialog);
}

int32_t _ui_dialog_push_modeless(db_handle dialog)
{
    return s_dialogs.push_modeless(dialog);
}

int32_t _ui_dialog_remove_modeless(db_handle dialog)
{
    return s_dialogs.remove_modeless(dialog);
}
