// The real Dialog kind over the loop's test kernel, placed on one monitor
// of 1280 x 1024 whose work area leaves 24 pixels at the bottom, with the
// real Layout algorithm for the dialog's grid and a Label stand-in: a box
// whose natural size is the size it was given. Dialogs keep the native
// frame unless a test lets them draw their own title bar.
#pragma once

#include <vector>

#include "platform/plat_env.h"
#include "tests/ui/dialogs/dialog_fixture.h"
#include "ui/components/containers/layout.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/svc_containers.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_settings.h"

namespace dialog_kind_detail {

inline int box_kind(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default box[] = {
        {43, 1}, {57, -1}, {58, -1}, {214, -1}, {215, -1}, {216, -1}, {217, -1}, {59, 0}, {60, 0},
        {61, 0}, {62, 0},  {70, -1}, {71, -1},  {5, 1},    {137, 1},  {787, 0}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, box);
}

inline ui_system_settings_table& settings()
{
    static ui_system_settings_table table;
    return table;
}

} // namespace dialog_kind_detail

struct DialogKindFixture : DialogListTest {
    void install_kinds() override
    {
        DialogListTest::install_kinds();
        ui_dialogs_services dialogs{};
        _ui_krn_get_dialogs_services(&dialogs);
        dialogs.dialog_get_methods = [](db_handle class_key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup, ui_krn_inst_methods* methods) {
            if (loop_detail::dialog_kind(class_key, class_methods, setup, methods) != 0)
                return -1;
            return _ui_dialog_get_methods(class_key, class_methods, setup, methods);
        };
        _ui_krn_set_dialogs_services(&dialogs);
        ui_containers_services containers = *_ui_krn_containers_services();
        containers.adjust_layout = _ui_adjust_layout;
        _ui_krn_set_containers_services(&containers);
        auto* kind = ui_fill_detail::kind_get_methods;
        ui_buttons_services buttons = {sizeof buttons, kind, kind, kind, kind, kind, kind,
                                       kind,           kind, kind, kind, kind, kind};
        buttons.pushbtn_get_methods = loop_detail::push_button_kind;
        buttons.cascadebtn_get_methods = loop_detail::cascade_kind;
        buttons.label_get_methods = dialog_kind_detail::box_kind;
        _ui_krn_set_buttons_services(&buttons);
    }

    // The switch that lets dialogs draw their own title bar when they have
    // a frame of their own: "F" keeps the native frame these tests look
    // at; null leaves it unset (set, on this platform).
    virtual const char* own_title_bar_switch() const { return "F"; }

    void SetUp() override
    {
        if (const char* own = own_title_bar_switch())
            plat_env_set("UI_DIALOG_OWN_TITLE_BAR", own);
        else
            plat_env_unset("UI_DIALOG_OWN_TITLE_BAR");
        DialogListTest::SetUp();
        using dialog_kind_detail::settings;
        settings() = *_ui_system_settings_row(UI_DISPLAY_NONE);
        settings().monitors = [](ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas) {
            if (work_area != nullptr)
                *work_area = {0, 0, 1280, 1000};
            if (monitors != nullptr)
                monitors[0] = {0, 0, 1280, 1024};
            if (work_areas != nullptr)
                work_areas[0] = {0, 0, 1280, 1000};
            return int32_t{1};
        };
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        platform.system_settings = [](int32_t) -> const ui_system_settings_table* { return &settings(); };
        _ui_plat_set_queries(&platform);
    }

    void TearDown() override
    {
        DialogListTest::TearDown();
        _ui_plat_set_queries(nullptr);
        plat_env_unset("UI_DIALOG_OWN_TITLE_BAR");
    }

    static int operate(db_handle dialog, int32_t operation, std::vector<ui_attr_slot> arguments)
    {
        arguments.push_back(0);
        return _ui_krn_get_inst_methods(dialog)->do_operation(dialog, operation, arguments.data());
    }
};
