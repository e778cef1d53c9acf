// This module implements the event loop's part of the toolkit's start: the
// binding of the replaceable hooks before the layers start, and the three
// start stages after them.
#include "ui/loop/loop_init.h"

#include "coretools/services/qor_registry.h"
#include "platform/display/plat_message.h"
#include "platform/plat_thread.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_api_internal.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_event.h"
#include "ui/platform/plat_app.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"

namespace {

// The default command lookup bound under "uicmd_cmd_find".
void* uicmd_cmd_find(const char* name)
{
    return _uicmd_command_find(name);
}

void bind_default(const char* name, qor_func function)
{
    if (!qor_is_bound(name))
        (void)qor_bind(name, function);
}

template <typename Fn>
qor_func as_bound(Fn* function)
{
    return _ui_loop_as_bound(function);
}

} // namespace

int _ui_loop_bind_hooks(const char* class_name, const char* application)
{
    _ui_loop_set_manage_hook(_ui_fix_menu_dialog_style);
    bind_default("_ui_activate_device", as_bound(_ui_activate_device));
    bind_default("_ui_event_loop", as_bound(_ui_event_loop));
    bind_default("ui_update", as_bound(ui_update));
    bind_default("_ui_global_do_voperation", as_bound(_ui_global_do_voperation));
    bind_default("_ui_exit_device", as_bound(_ui_exit_device));
    bind_default("uicmd_cmd_find", as_bound(uicmd_cmd_find));
    if (class_name == nullptr || class_name[0] == '\0') {
        uimsg_error(UIMSG_APPLICATION | UIMSG_FATAL, "No class name specified for ui_initialize");
        return -1;
    }
    if (application == nullptr || application[0] == '\0') {
        uimsg_error(UIMSG_APPLICATION | UIMSG_FATAL, "No application name specified for ui_initialize");
        return -1;
    }
    return 0;
}

int _ui_loop_open_toolkit(int32_t* argc, char** argv, const char* class_name, const char* application)
{
    _ui_krn_set_ui_thread(plat_current_thread_id());
    // The wake may come before the first wait: the thread's message queue
    // has to exist for it.
    (void)plat_get_queue_status(0);
    if (_ui_process_args(argc, argv, application) == -1) {
        uimsg_error(UIMSG_APPLICATION | UIMSG_FATAL, "Error in command line arguments");
        return -1;
    }
    if (_ui_initialize(argc, argv, class_name, application) == -1) {
        uimsg_error(UIMSG_USER | UIMSG_FATAL, "Initialization failed");
        return -1;
    }
    // A replaying recorder serves the application window while it waits.
    if (void* window = uiplat::_uint_get_app_window())
        btk_sb_set_thread_window(window);
    const int opened = _ui_open_application(class_name, application);
    if (opened == -1) {
        uimsg_error(UIMSG_UI_INTERNAL | UIMSG_FATAL, "%s - failed to open application", "ui_initialize");
        return -1;
    }
    return opened;
}
