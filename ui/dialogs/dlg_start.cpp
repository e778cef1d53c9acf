// This module implements the filling of the kernel's dialogs table.
#include "ui/dialogs/dlg_start.h"

#include "ui/database/queries/cmd_queries.h"
#include "ui/dialogs/dlg_desktop.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/dlg_dock.h"
#include "ui/dialogs/dlg_single_step.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/kernel/svc_dialogs.h"

namespace {

// DB_HANDLE_ERROR asks for the length instead of a position. The caller gets the live list, valid
// until the z-order next changes.
int32_t zorder_list(const db_handle** dialogs)
{
    return _ui_dialog_zorder_index(DB_HANDLE_ERROR, dialogs);
}

} // namespace

void _ui_dialogs_start()
{
    // The component kinds' slots another filler installed stay.
    ui_dialogs_services services{};
    // The current table is read first so that slots not assigned below go back unchanged when it
    // is stored.
    _ui_krn_get_dialogs_services(&services);
    // Set after the read, so the stored table carries the size of the structure as compiled here.
    services.size = sizeof services;
    services.desktop_get_methods = _ui_desktop_get_methods;
    services.dialog_get_methods = _ui_dialog_get_methods;
    services.dock_get_methods = _ui_dock_get_methods;
    services.blocking_dialog_top = dlg_blocking_dialog_top;
    services.group_width = _ui_dialog_group_width;
    services.group_height = _ui_dialog_group_height;
    services.zorder_list = zorder_list;
    services.dialog_blocker = dlg_dialog_blocker;
    services.dialog_is_blocking = dlg_dialog_is_blocking;
    services.blocking_dialog_list = dlg_blocking_dialog_list;
    services.push_blocking = dlg_push_blocking;
    services.pop_blocking = dlg_pop_blocking;
    services.push_modeless = dlg_push_modeless;
    services.remove_modeless = dlg_remove_modeless;
    _ui_krn_set_dialogs_services(&services);
    // The single-step dialogs answer the coordinator's polls.
    ui_cmd_queries queries{};
    // The same read, change and store, so whatever else the commands table holds is kept and only
    // trail_step_status is replaced.
    _uicmd_get_queries(&queries);
    queries.trail_step_status = _ui_single_step_status;
    _uicmd_set_queries(&queries);
}
