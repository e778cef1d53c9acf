// Test helper: a window manager (openbox) on an X server of the test's own
// (see PrivateDisplay), started with openbox's installed settings less the
// menu files that are missing: openbox would show a message window of its
// own for each, which takes the focus. Ready once the manager names its
// check window on the root; stopped when the helper goes out of scope.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/spawn_child.h"
#include "tests/support/x_input_method.h"

class WindowManager {
public:
    explicit WindowManager(const std::string& display)
    {
        std::vector<std::string> environment = spawn_child::environment_without({"DISPLAY="});
        environment.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments{"openbox", "--sm-disable"};
        const std::string config = settings();
        if (!config.empty()) {
            arguments.emplace_back("--config-file");
            arguments.push_back(config);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "openbox", &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        const std::string query =
            "xprop -display " + display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
        for (int tries = 0; m_pid > 0 && tries < 100 && !m_ready; ++tries) {
            m_ready = std::system(query.c_str()) == 0;
            if (!m_ready)
                usleep(50000);
        }
    }
    ~WindowManager() { x_input_method::stop(m_pid); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }

private:
    // The installed settings without the <file> lines naming a missing
    // file, in the scratch folder; empty when none are installed.
    std::string settings()
    {
        std::ifstream installed("/etc/xdg/openbox/rc.xml");
        if (!installed)
            return "";
        const std::string path = m_dir.path() + "/rc.xml";
        std::ofstream out(path);
        std::string line;
        while (std::getline(installed, line)) {
            const size_t open = line.find("<file>/");
            const size_t close = line.find("</file>");
            if (open != std::string::npos && close != std::string::npos && close > open) {
                std::error_code error;
                if (!std::filesystem::exists(line.substr(open + 6, close - open - 6), error))
                    continue;
            }
            out << line << '\n';
        }
        return path;
    }

    ScratchDir m_dir;
    pid_t m_pid = -1;
    bool m_ready = false;
};
