// This module implements ui_initialize, the one place that starts every
// layer of the toolkit in order, once per process.
#include "ui/toolkit/ui_toolkit.h"

#include "ui/commands/cmd_start.h"
#include "ui/components/comp_start.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_start.h"
#include "ui/graphics/gfx_color.h"
#include "ui/images/img_start.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_init.h"
#include "ui/loop/loop_start.h"
#include "ui/platform/plat_start.h"
#include "ui/resources/res_start.h"
#include "ui/richtext/rt_start.h"
#include "ui/spy/spy.h"
#include "ui/style/style_start.h"
#include "ui/trees/tree.h"

namespace {

bool s_initialized = false;
// What the first call answered; a call made while the first one runs
// finds no success yet.
int s_first_result = -1;

} // namespace

void _ui_toolkit_start_layers()
{
    _ui_graphics_install();
    _ui_platform_start();
    _ui_images_start();
    _ui_style_start();
    _ui_resources_start();
    _ui_commands_start();
    _ui_dialogs_start();
    _ui_richtext_start();
    _ui_components_start();
    _ui_trees_start();
    _ui_spy_start();
    _ui_loop_start();
}

namespace {

int initialize(int32_t* argc, char** argv, const char* class_name, const char* application)
{
    if (_ui_loop_bind_hooks(class_name, application) == -1)
        return -1;
    _ui_toolkit_start_layers();
    return _ui_loop_open_toolkit(argc, argv, class_name, application);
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
