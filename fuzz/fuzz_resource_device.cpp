// Resource files from outside, the whole road of a device made from one:
// each input is the resource file F.res, found along the search path,
// parsed, resolved into one tree, built into the resource database and
// copied into an instance whose placeholders are fixed up against a layout
// file in the search path (common.res); then the device and every resource
// the input left are destroyed. Whatever the bytes, nothing reads or writes
// outside its memory, and the databases hold what they held before.
#include "fuzz/fuzz_resource_start.h"
#include "fuzz/fuzz_target.h"

#include "platform/plat_env.h"
#include "tests/ui/resources/parser_classes.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_pholder.h"
#include "ui/resources/res_start.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>
#include <string>

namespace {

const char* const COMMON = "(Layout common (Components (Label c) (PushButton p)) (Resources (c.Label \"shared\")\n"
                           "  (.Layout (Grid (Rows 1 0) (Cols 1) c p))))\n";

// Push buttons hold their text as the kind does.
int button_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default button[] = {{2, reinterpret_cast<intptr_t>(u"")}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, button);
}

// A placeholder holds the file and the layout it stands for.
int pholder_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default holder[] = {{263, reinterpret_cast<intptr_t>("")}, {264, reinterpret_cast<intptr_t>("")},
                                             {415, 0}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, holder);
}

// Every kind as fill gives it, with the managed mark that destruction
// clears (without it each destroyed component would report twice).
template <KrnGetMethodsFn* fill>
int with_managed_mark(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup,
                      ui_krn_inst_methods* methods)
{
    static const ui_attr_default managed[] = {{313, 0}, {UI_ATTR_END, 0}};
    if (fill(key, class_methods, setup, methods) != 0)
        return -1;
    return _ui_attr_add_defaults(key, managed);
}

int32_t s_instances = 0; // the instance root's keys after the start

// The database, the kernel with its classes, the resource manager, and a
// search path whose system folder holds common.res and each input; once
// per process.
void start_once()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    plat_env_set("UI_MSG_AUDIENCE", "COMMAND");
    parser_classes::install();
    auto buttons =
        parser_classes::every_slot<ui_buttons_services>(with_managed_mark<ui_fill_detail::kind_get_methods>);
    buttons.label_get_methods = with_managed_mark<parser_classes::label_get_methods>;
    buttons.pushbtn_get_methods = with_managed_mark<button_methods>;
    _ui_krn_set_buttons_services(&buttons);
    auto dialogs = parser_classes::every_slot<ui_dialogs_services>(ui_fill_detail::kind_get_methods);
    dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
    dialogs.dialog_get_methods = with_managed_mark<parser_classes::dialog_get_methods>;
    // The blocking stack and the size groups are no method fillers.
    dialogs.blocking_dialog_top = nullptr;
    dialogs.group_width = nullptr;
    dialogs.group_height = nullptr;
    _ui_krn_set_dialogs_services(&dialogs);
    auto containers =
        parser_classes::every_slot<ui_containers_services>(with_managed_mark<ui_fill_detail::kind_get_methods>);
    containers.layout_get_methods = with_managed_mark<parser_classes::container_get_methods>;
    containers.scrlayout_get_methods = with_managed_mark<parser_classes::container_get_methods>;
    containers.pholder_get_methods = with_managed_mark<pholder_methods>;
    _ui_krn_set_containers_services(&containers);
    _ui_resources_start();
    zv_fuzz_start_resources(COMMON);
    s_instances = db_subkey_count(_ui_mgr_instance_db());
}

// Destroys every dialog resource and placeholder file the input left.
void forget_resources()
{
    for (db_handle key = db_first_subkey(_ui_mgr_resource_db()); key != DB_HANDLE_ERROR;
         key = db_first_subkey(_ui_mgr_resource_db())) {
        const std::string name = db_key_name(key);
        if (_ui_msg_destroy_dialog_resource(name.c_str()) != 0)
            ZV_FUZZ_CHECK(db_del_key(key) == 1);
    }
    for (db_handle key = db_first_subkey(_ui_mgr_pholder_db()); key != DB_HANDLE_ERROR;
         key = db_first_subkey(_ui_mgr_pholder_db())) {
        const std::string name = db_key_name(key);
        if (_ui_mgr_destroy_pholder_resource(name.c_str(), "") != 0)
            ZV_FUZZ_CHECK(db_del_key(key) == 1);
    }
}

} // namespace

ZV_FUZZ_TARGET(resource_device)
{
    if (size > (1u << 16))
        return;
    start_once();
    zv_fuzz_write_file(zv_fuzz_folder() + "/system/text/resource/F.res", data, size);
    const db_handle device = _ui_mgr_create_device_with_context("fuzz", "F", 0);
    if (device != DB_HANDLE_ERROR)
        ZV_FUZZ_CHECK(_ui_mgr_destroy(device) == 0);
    forget_resources();
    ZV_FUZZ_CHECK(db_subkey_count(_ui_mgr_instance_db()) == s_instances);
    ZV_FUZZ_CHECK(db_subkey_count(_ui_mgr_resource_db()) == 0);
    ZV_FUZZ_CHECK(db_subkey_count(_ui_mgr_pholder_db()) == 0);
}
