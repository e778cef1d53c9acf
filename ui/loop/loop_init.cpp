// This module implements ui_initialize: the binding of the replaceable
// hooks, the start of the layers' tables and the three start stages, once
// per process.
#include "coretools/services/qor_registry.h"
#include "platform/display/plat_message.h"
#include "platform/plat_thread.h"
#include "ui/commands/cmd_queries.h"
#include "ui/commands/cmd_start.h"
#include "ui/components/comp_start.h"
#include "ui/dialogs/dlg_start.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_color.h"
#include "ui/images/img_start.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_api_internal.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_event.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_start.h"
#include "ui/resources/res_start.h"
#include "ui/richtext/rt_start.h"
#include "ui/style/style_start.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"

namespace {

bool s_initialized = false;
// What the first call answered; a call made while the first one runs
// finds no success yet.
int s_first_result = -1;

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

int initialize(int32_t* argc, char** argv, const char* class_name, const char* application)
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
    // The layers above the kernel fill the tables it calls them through
    // before it starts.
    _ui_graphics_install();
    _ui_platform_start();
    _ui_images_start();
    _ui_style_start();
    _ui_resources_start();
    _ui_commands_start();
    _ui_dialogs_start();
    _ui_richtext_start();
    _ui_components_start();
    _ui_loop_start();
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

} // namespace

int ui_initialize(int32_t* argc, char** argv, const char* class_name, const char* application)
{
    uimsg_clear_last_error();
    if (s_initialized)
        return s_first_result;
    s_initialized = true;
    const int result = initialize(argc, argv, class_name, application);
    s_first_result = result == -1 ? -1 : 0;
    if (result != -1 && _ui_ghost_playback() && _ui_krn_trail_is_playing())
        (void)ui_main_loop();
    return result;
}
