// Small working fills of the service tables the UI kernel calls upward
// through, for tests of the kernel and of the subsystems above it: each
// slot keeps the contract its subsystem gives (the component kinds fill
// nothing of their own, the resource manager keeps its roots, the trail
// layer records what it is asked), and records its calls in ui_fill_log.
// Install them all with ui_fill_install_all(); results of the trail and
// platform slots can be steered through ui_fill_log before a call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/svc_containers.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/svc_entries.h"
#include "ui/kernel/svc_lists.h"
#include "ui/kernel/svc_trees.h"
#include "ui/kernel/svc_viewers.h"

struct ui_fill_record {
    std::vector<std::string> calls;        // "name" or "name:argument" in call order
    std::vector<std::string> search_paths; // folders given to the search-path builder
    int trail_input_result = 0;            // what the input-trail slots answer
    int trail_output_result = 0;           // what the output-trail file slot answers
    int sysdep_open_result = 0;            // what the native level's open answers
    int32_t scale_of_100 = 100;            // what the display scaling makes of 100
    int kind_result = 0;                   // what every kind's method filler answers
    int32_t desktop_class_key = -1;
    db_handle instance_root = DB_HANDLE_ERROR; // the instance database's root the manager made
};

inline ui_fill_record& ui_fill_log()
{
    static ui_fill_record record;
    return record;
}

namespace ui_fill_detail {

inline void note(const std::string& call)
{
    ui_fill_log().calls.push_back(call);
}

// A kind that keeps every superclass default.
inline int kind_get_methods(db_handle, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return ui_fill_log().kind_result;
}

inline int ok()
{
    return 0;
}

inline int32_t scale_init(int32_t size)
{
    return size == 100 ? ui_fill_log().scale_of_100 : size;
}

inline int32_t get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t*)
{
    if (rectangles != nullptr)
        rectangles[0] = {0, 0, 1280, 1024};
    if (work_areas != nullptr)
        work_areas[0] = {0, 0, 1280, 1000};
    return 1;
}

inline const ui_font_role_entry* role_table()
{
    static const ui_font_role_entry rows[] = {{0, 11}, {1, 12}, {6, 17}, {100, 0}};
    return rows;
}

// The manager's roots: an instance root under the key it is given.
inline int mgr_init(db_handle key)
{
    note("mgr_init");
    ui_fill_log().instance_root = db_add_subkey(key, "_UI_INSTANCE_DB", DB_KEYCLASS_PLAIN);
    return ui_fill_log().instance_root != DB_HANDLE_ERROR ? 0 : -1;
}

// The desktop and dialog kinds: devices hold their name hash, the virtual
// flag, the parent device and the dialog style (the input state is every
// class's).
inline int device_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*,
                              ui_krn_inst_methods*)
{
    static const ui_attr_default device_attributes[] = {
        {779, 0}, {147, 0}, {157, static_cast<int64_t>(DB_HANDLE_ERROR)}, {16, 1}, {UI_ATTR_END, 0},
    };
    if (_ui_attr_add_defaults(class_key, device_attributes) != 0)
        return -1;
    return ui_fill_log().kind_result;
}

// The desktop's kind notes what it is told of modifications.
inline int desktop_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                               ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    if (device_get_methods(class_key, class_methods, setup_methods, methods) != 0)
        return -1;
    methods->modify_notify = [](db_handle, int32_t attribute) {
        note("modify_notify:" + std::to_string(attribute));
        return 0;
    };
    return ui_fill_log().kind_result;
}

inline int create_search_path(int32_t count, const char* const* folders)
{
    for (int32_t i = 0; i < count; ++i)
        ui_fill_log().search_paths.emplace_back(folders[i]);
    return 0;
}

} // namespace ui_fill_detail

// Installs the dialogs table given and one kind for every other class.
inline void ui_fill_install_kinds(const ui_dialogs_services& dialogs, KrnGetMethodsFn* kind)
{
    const ui_containers_services containers = {sizeof containers, kind, kind, kind, kind, kind, kind, kind, nullptr};
    const ui_buttons_services buttons = {sizeof buttons, kind, kind, kind, kind, kind, kind,
                                         kind,           kind, kind, kind, kind, kind};
    const ui_entries_services entries = {sizeof entries, kind, kind, kind, kind, kind, kind, kind};
    const ui_lists_services lists = {sizeof lists, kind, kind, nullptr};
    const ui_trees_services trees = {sizeof trees, kind};
    const ui_viewers_services viewers = {sizeof viewers, kind, kind, kind, kind, kind};
    _ui_krn_set_dialogs_services(&dialogs);
    _ui_krn_set_containers_services(&containers);
    _ui_krn_set_buttons_services(&buttons);
    _ui_krn_set_entries_services(&entries);
    _ui_krn_set_lists_services(&lists);
    _ui_krn_set_trees_services(&trees);
    _ui_krn_set_viewers_services(&viewers);
}

inline void ui_fill_install_all()
{
    using namespace ui_fill_detail;
    ui_fill_log() = ui_fill_record{};
    auto* kind = kind_get_methods;
    ui_dialogs_services dialogs{};
    dialogs.size = sizeof dialogs;
    dialogs.desktop_get_methods = desktop_get_methods;
    dialogs.dialog_get_methods = device_get_methods;
    dialogs.dock_get_methods = kind;
    ui_fill_install_kinds(dialogs, kind);

    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.scale_init = scale_init;
    seams.get_display_config = [] { return int32_t{0}; };
    seams.get_monitors = get_monitors;
    seams.get_language = [] { return int32_t{0}; };
    seams.get_look_and_feel = [] { return int32_t{6}; };
    _ui_krn_set_seams(&seams);

    ui_res_queries resources{};
    resources.size = sizeof resources;
    resources.search_path_init = [] { note("search_path_init"); };
    resources.resdll_unload_all = [] { note("resdll_unload_all"); };
    resources.mgr_init = mgr_init;
    resources.mgr_instance_db = [] { return ui_fill_log().instance_root; };
    resources.mgr_term = [] { note("mgr_term"); return 0; };
    resources.create_search_path = create_search_path;
    _ui_res_set_queries(&resources);

    ui_gfx_queries graphics{};
    graphics.size = sizeof graphics;
    graphics.color_init = [] { note("color_init"); return 0; };
    graphics.font_init = [] { note("font_init"); return 0; };
    graphics.font_close = [] { note("font_close"); return 0; };
    graphics.font_get_role_table = role_table;
    _ui_gfx_set_queries(&graphics);

    ui_plat_queries platform{};
    platform.size = sizeof platform;
    platform.sysdep_open = [](int32_t*, char**, const char*) { note("sysdep_open"); return ui_fill_log().sysdep_open_result; };
    platform.sysdep_close = [] { note("sysdep_close"); return 0; };
    platform.timer_init = [] { note("timer_init"); return 0; };
    platform.timer_close = [] { note("timer_close"); return 0; };
    platform.timer_kill = [](void*) { note("timer_kill"); return 0; };
    _ui_plat_set_queries(&platform);

    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.help_text_init = [] { note("help_text_init"); return 0; };
    loop.help_text_close = [] { note("help_text_close"); return 0; };
    loop.wake_event_loop = ok;
    _ui_loop_set_queries(&loop);

    ui_img_queries images{};
    images.size = sizeof images;
    images.image_init_builtin = [] { note("image_init_builtin"); return 0; };
    images.image_destroy_all_sysdep = [] { note("image_destroy_all_sysdep"); return 0; };
    _ui_img_set_queries(&images);

    ui_style_queries style{};
    style.size = sizeof style;
    style.style_init = [](int32_t look) { note("style_init:" + std::to_string(look)); return 0; };
    _ui_style_set_queries(&style);

    ui_cmd_queries trails{};
    trails.size = sizeof trails;
    trails.trail_set_input_file = [](const char* name) { note(std::string("trail_set_input_file:") + name); return ui_fill_log().trail_input_result; };
    trails.trail_input_start = [] { note("trail_input_start"); return ui_fill_log().trail_input_result; };
    trails.trail_set_output_file = [](const char* name) { note(std::string("trail_set_output_file:") + name); return ui_fill_log().trail_output_result; };
    trails.trail_set_output_enabled = [](int on) { note("trail_set_output_enabled:" + std::to_string(on)); return 1; };
    trails.trail_output_start = [](const char* application) { note(std::string("trail_output_start:") + application); return 0; };
    trails.main_thread_set_wakeup_func = [](UiWakeupFn*) { note("main_thread_set_wakeup_func"); };
    trails.trail_register_class_action = [](int32_t class_id, int32_t action, int32_t count, const int32_t*) {
        note("register_class_action:" + std::to_string(class_id) + "/" + std::to_string(action) + "/" + std::to_string(count));
        return 0;
    };
    trails.trail_register_class_action_attr = [](int32_t class_id, int32_t action, int32_t attribute) {
        note("register_class_action_attr:" + std::to_string(class_id) + "/" + std::to_string(action) + "/" + std::to_string(attribute));
        return 0;
    };
    _uicmd_set_queries(&trails);
}

// Puts every default back.
inline void ui_fill_remove_all()
{
    _ui_krn_set_dialogs_services(nullptr);
    _ui_krn_set_containers_services(nullptr);
    _ui_krn_set_buttons_services(nullptr);
    _ui_krn_set_entries_services(nullptr);
    _ui_krn_set_lists_services(nullptr);
    _ui_krn_set_trees_services(nullptr);
    _ui_krn_set_viewers_services(nullptr);
    _ui_krn_set_seams(nullptr);
    _ui_res_set_queries(nullptr);
    _ui_gfx_set_queries(nullptr);
    _ui_plat_set_queries(nullptr);
    _ui_loop_set_queries(nullptr);
    _ui_img_set_queries(nullptr);
    _ui_style_set_queries(nullptr);
    _uicmd_set_queries(nullptr);
}
