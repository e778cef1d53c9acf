// Test helpers: an X server of the test's own (Xvfb started with
// -displayfd, whose answer says it is ready) and uim's XIM server on it,
// either as installed or with the uim's Korean method (which composes
// hangul syllables and hands its composition over) registered in a folder
// of the test's own, so that the host's module list does not matter. Both
// stop when the helper goes out of scope.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/spawn_child.h"

extern char** environ;

namespace x_input_method {

// Ends a child started here and waits for it.
inline void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    (void)waitpid(pid, &status, 0);
}

// Our environment for a child of the test that talks to the input method
// on the display: the display, XMODIFIERS naming uim, the extra NAME=value
// entries in place of ours, none of the variables that start with one of
// the dropped prefixes, and the mark that tells the child it is one.
inline std::vector<std::string> child_environment(const std::string& display, const char* mark,
                                                  std::vector<std::string> extra,
                                                  std::vector<std::string> dropped = {})
{
    std::vector<std::string> environment = spawn_child::environment_without({"DISPLAY=", "XMODIFIERS=", "LIBUIM_"});
    for (const std::string& entry : extra)
        dropped.push_back(entry.substr(0, entry.find('=') + 1));
    std::erase_if(environment, [&](const std::string& entry) {
        return std::any_of(dropped.begin(), dropped.end(),
                           [&](const std::string& prefix) { return entry.rfind(prefix, 0) == 0; });
    });
    environment.push_back("DISPLAY=" + display);
    environment.emplace_back("XMODIFIERS=@im=uim");
    for (std::string& entry : extra)
        environment.push_back(std::move(entry));
    environment.push_back(std::string(mark) + "=1");
    return environment;
}

} // namespace x_input_method

class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // -noreset: properties set by one client outlive its connection.
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
                              nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        char number[16] = {};
        size_t got = 0;
        while (m_pid > 0 && got < sizeof number - 1) {
            const ssize_t n = read(ready[0], number + got, 1);
            if (n <= 0 || number[got] == '\n')
                break;
            got += static_cast<size_t>(n);
        }
        close(ready[0]);
        if (got > 0)
            m_name = ":" + std::string(number, got);
    }
    ~PrivateDisplay() { x_input_method::stop(m_pid); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Empty when the server did not start.
    [[nodiscard]] const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// uim-xim on the display; registered once its name is on the root window.
class UimServer {
public:
    enum class Method { INSTALLED, KOREAN };

    UimServer(const std::string& display, Method method)
    {
        std::vector<std::string> environment = spawn_child::environment_without({"DISPLAY=", "LIBUIM_"});
        environment.push_back("DISPLAY=" + display);
        std::vector<const char*> argv{"uim-xim"};
        if (method == Method::KOREAN) {
            if (!register_korean())
                return;
            environment.push_back(scm_files());
            argv.push_back("--engine=byeoru");
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "uim-xim", &actions, nullptr, const_cast<char**>(argv.data()), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        const std::string query = "xprop -display " + display + " -root XIM_SERVERS 2>/dev/null | grep -q @server=uim";
        for (int tries = 0; m_pid > 0 && tries < 100 && !m_ready; ++tries) {
            m_ready = std::system(query.c_str()) == 0;
            if (!m_ready)
                usleep(50000);
        }
    }
    ~UimServer() { x_input_method::stop(m_pid); }
    UimServer(const UimServer&) = delete;
    UimServer& operator=(const UimServer&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }
    // The entry that points uim's library (in the server and in clients) at
    // the test's module folder.
    [[nodiscard]] std::string scm_files() const { return "LIBUIM_SCM_FILES=" + m_scm.path(); }

private:
    // uim's own files, with a module list naming the Korean method only.
    bool register_korean()
    {
        namespace fs = std::filesystem;
        const fs::path installed = "/usr/share/uim";
        std::error_code error;
        if (!fs::exists(installed / "byeoru.scm", error))
            return false;
        for (const fs::directory_entry& entry : fs::directory_iterator(installed, error)) {
            const std::string name = entry.path().filename().string();
            if (name != "installed-modules.scm" && name != "loader.scm")
                fs::create_symlink(entry.path(), fs::path(m_scm.path()) / name, error);
        }
        const std::string command = "uim-module-manager --register byeoru --path " + m_scm.path() + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 && fs::exists(fs::path(m_scm.path()) / "installed-modules.scm");
    }

    ScratchDir m_scm;
    pid_t m_pid = -1;
    bool m_ready = false;
};
