// Shared set-up of the platform layer's tests: the reports printed to the
// standard error (the internal audience, single-step run mode), fills of
// the kernel's, loop's and command layer's tables that tests steer through
// platform_fill(), and the capture of what a call printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"

struct platform_fill_record {
    int single_step = 0;
    int actions_waiting = 0;
    int32_t language = 0;
    int32_t menu_show_delay = 0;
    int menu_grab = 1;
    std::vector<std::string> calls; // "name:argument" in call order
    std::vector<std::pair<intptr_t, intptr_t>> main_thread_callbacks; // key, data
    std::vector<UiMainThreadFn*> main_thread_functions;
};

inline platform_fill_record& platform_fill()
{
    static platform_fill_record record;
    return record;
}

inline bool platform_called(const std::string& call)
{
    for (const std::string& c : platform_fill().calls) {
        if (c == call)
            return true;
    }
    return false;
}

namespace platform_fill_detail {

inline void note(const std::string& call)
{
    platform_fill().calls.push_back(call);
}

} // namespace platform_fill_detail

// Installs the fills of the tables the platform layer calls up through.
inline void platform_fill_install()
{
    using namespace platform_fill_detail;
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.get_language = [] { return platform_fill().language; };
    seams.get_menu_show_delay = [] { return platform_fill().menu_show_delay; };
    seams.get_menu_grab = [] { return platform_fill().menu_grab; };
    seams.set_input_layout = [](int32_t language) {
        note("set_input_layout:" + std::to_string(language));
        return 0;
    };
    seams.global_modify = [](int32_t attribute, intptr_t value) {
        note("global_modify:" + std::to_string(attribute) + "=" + std::to_string(value));
        return 0;
    };
    seams.set_attr_default = [](int32_t attribute, intptr_t value) {
        note("set_attr_default:" + std::to_string(attribute) + "=" + std::to_string(value));
        return 0;
    };
    seams.flush_pending = [] {
        note("flush_pending");
        return 0;
    };
    _ui_krn_set_seams(&seams);

    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.actions_waiting = [] { return platform_fill().actions_waiting; };
    loop.global_invoke = [](int32_t action) {
        note("global_invoke:" + std::to_string(action));
        return 0;
    };
    _ui_loop_set_queries(&loop);

    ui_cmd_queries commands{};
    commands.size = sizeof commands;
    commands.trail_single_step_active = [] { return platform_fill().single_step; };
    commands.main_thread_add_callback = [](UiMainThreadFn* function, intptr_t key, intptr_t data) {
        platform_fill().main_thread_functions.push_back(function);
        platform_fill().main_thread_callbacks.emplace_back(key, data);
        return 1;
    };
    _uicmd_set_queries(&commands);
}

// Trail playback as the kernel's flag says it.
inline void platform_set_trail_playing(int on)
{
    _ui_krn_set_trail_playing(on);
}

inline void platform_fill_remove()
{
    _ui_krn_set_trail_playing(0);
    _ui_krn_set_seams(nullptr);
    _ui_loop_set_queries(nullptr);
    _uicmd_set_queries(nullptr);
    platform_fill() = platform_fill_record{};
}

// Drawing contexts load fonts: the project's font configuration keeps them
// the same on every host.
inline void platform_use_test_fonts()
{
    plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
}

// Reports of the internal audience go to the standard error.
inline void platform_show_reports()
{
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    set_run_mode(1111);
}

// What body printed to the standard error.
template <typename Body>
std::string printed_by(Body body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}
