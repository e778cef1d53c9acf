// The settings and screen modules over a started kernel with display kind 0:
// the platform table gives a settings row that starts as the platform's
// no-graphics row (a test may change its slots), a clock that a test steps,
// and every cache of the modules starts afresh.
#pragma once

#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "tests/ui/kernel/component_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_settings.h"

struct SettingsTest : ComponentTest {
    static ui_system_settings_table& row()
    {
        static ui_system_settings_table table;
        return table;
    }
    // The fake clock in ms, stepped by step_ms on every reading.
    static int64_t& clock_ms()
    {
        static int64_t now;
        return now;
    }
    static int64_t& step_ms()
    {
        static int64_t step;
        return step;
    }
    static int& clock_reads()
    {
        static int reads;
        return reads;
    }

    std::vector<std::string> switches; // set by set_switch, unset afterwards

    // The desktop kind of the fills with a Delay of 150 ms by default.
    void install_kinds() override
    {
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = [](db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*,
                                         ui_krn_inst_methods*) {
            static const ui_attr_default attributes[] = {
                {779, 0}, {147, 0}, {157, static_cast<int64_t>(DB_HANDLE_ERROR)}, {16, 1}, {122, 150}, {UI_ATTR_END, 0},
            };
            return _ui_attr_add_defaults(class_key, attributes);
        };
        dialogs.dialog_get_methods = ui_fill_detail::device_get_methods;
        dialogs.dock_get_methods = ui_fill_detail::kind_get_methods;
        _ui_krn_set_dialogs_services(&dialogs);
    }

    void SetUp() override
    {
        ComponentTest::SetUp();
        _ui_set_display_kind(UI_DISPLAY_NONE);
        _ui_krn_set_seams(nullptr); // the kernel's own settings, not the fills'
        row() = *_ui_system_settings_row(UI_DISPLAY_NONE);
        clock_ms() = 1'000'000;
        step_ms() = 1;
        clock_reads() = 0;
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        platform.system_settings = [](int32_t kind) -> const ui_system_settings_table* {
            return kind == UI_DISPLAY_NONE ? &row() : nullptr;
        };
        platform.timer_get_time = [](int32_t* seconds, int32_t* microseconds) {
            ++clock_reads();
            *seconds = static_cast<int32_t>(clock_ms() / 1000);
            *microseconds = static_cast<int32_t>(clock_ms() % 1000 * 1000);
            clock_ms() += step_ms();
            return 0;
        };
        _ui_plat_set_queries(&platform);
        _ui_settings_reset();
    }
    void TearDown() override
    {
        for (const std::string& name : switches)
            (void)plat_env_unset(name.c_str());
        _ui_settings_reset();
        _ui_set_display_kind(-1);
        ComponentTest::TearDown();
    }

    void set_switch(const char* name, const char* value)
    {
        ASSERT_TRUE(plat_env_set(name, value));
        switches.emplace_back(name);
    }
};
