// The toolkit started on DISPLAY for a benchmark as a program starts it:
// a scratch folder, made the current folder and the application's resource
// folder, holds the dialog resource "Bench.res"; the folder goes when the
// session does.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/plat_env.h"
#include "platform/plat_resource.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"

namespace bench {

inline bool write_text(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return static_cast<bool>(out);
}

struct ToolkitSession {
    std::string folder;
    std::string error; // empty once started

    // application names the program's class and title and, upper-cased,
    // its resource-folder variable (<APPLICATION>_DIRECTORY).
    ToolkitSession(const std::string& application, const std::string& resource)
    {
        std::string pattern = "/tmp/zv_bench_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "no scratch folder";
            return;
        }
        folder = pattern;
        if (chdir(folder.c_str()) != 0 || !write_text(folder + "/Bench.res", resource)) {
            error = "the resource file was not written";
            return;
        }
        std::string variable;
        for (const char c : application)
            variable += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        (void)plat_env_set((variable + "_DIRECTORY").c_str(), folder.c_str());
        constexpr int32_t GLOBAL_NATIVE_INSTANCE = 4041;
        (void)ui_global_modify(GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
        static std::string program;
        program = "bench_" + application;
        static char* argv[] = {program.data(), nullptr};
        int32_t argc = 1;
        if (ui_initialize(&argc, argv, application.c_str(), application.c_str()) != 0)
            error = "the toolkit did not start";
    }
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;
    ~ToolkitSession()
    {
        if (!folder.empty()) {
            (void)std::remove((folder + "/Bench.res").c_str());
            (void)rmdir(folder.c_str());
        }
    }
};

namespace dialog_rows {

inline void*& start_timer()
{
    static void* timer = nullptr;
    return timer;
}
inline std::function<void()>& before_rows()
{
    static std::function<void()> step;
    return step;
}
// The rows update the windows, which runs due timers: the starting timer
// goes first and runs the rows once, else it would start them again from
// inside a row.
inline int run_rows(intptr_t, intptr_t)
{
    static bool running = false;
    if (running)
        return 0;
    running = true;
    (void)ui_kill_timer(start_timer());
    start_timer() = nullptr;
    if (before_rows())
        before_rows()();
    benchmark::RunSpecifiedBenchmarks();
    (void)ui_exit_device("BenchDlg", 1);
    return 0;
}
inline void when_shown(intptr_t, intptr_t)
{
    (void)ui_update();
    start_timer() = ui_set_timer(500, run_rows, 0, 0);
}

} // namespace dialog_rows

// The main of a benchmark over the toolkit: start() makes the session and
// answers whether it runs; then the rows run inside the loop of the dialog
// "BenchDlg" once the window system has shown it (before_rows first), and
// the dialog ends. Without a session every row runs at once and reports why
// it could not run.
inline int run_rows_in_dialog(int argc, char** argv, const std::function<bool()>& start,
                              std::function<void()> before_rows = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    dialog_rows::before_rows() = std::move(before_rows);
    if (start() && _main_thread_add_callback(dialog_rows::when_shown, 0, 0) == 1)
        (void)ui_activate_device("BenchDlg");
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
