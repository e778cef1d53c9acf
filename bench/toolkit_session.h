// The toolkit started on DISPLAY for a benchmark as a program starts it:
// a scratch folder, made the current folder and the application's resource
// folder, holds the dialog resource "Bench.res"; the folder goes when the
// session does.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/plat_env.h"
#include "platform/plat_resource.h"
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

} // namespace bench
