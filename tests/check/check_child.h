// Runs the check program as a child process with a chosen environment and
// working directory, and collects its output and exit code.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

struct ChildResult {
    std::string out;
    std::string err;
    int exit_code = -1; // -1 when the child did not exit normally
};

struct ChildSetup {
    std::vector<std::string> arguments;   // after the program's path
    std::vector<std::string> environment; // "NAME=value" added to a clean base
    std::string library_dir;              // LD_LIBRARY_PATH; empty: a folder with no driver
    std::string directory;                // working directory; empty: the test's
    bool no_display = false;              // DISPLAY left out
    std::string program{};                // the program run; empty: the one built
};

inline std::string read_all(int descriptor)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(descriptor);
    return text;
}

inline ChildResult run_gpucheck(const ChildSetup& setup)
{
    std::vector<std::string> environment;
    // A variable the setup names takes the place of the test's own.
    const auto named_by_setup = [&setup](const char* entry) {
        for (const std::string& added : setup.environment) {
            const size_t name = added.find('=');
            if (name != std::string::npos && std::strncmp(entry, added.c_str(), name + 1) == 0)
                return true;
        }
        return false;
    };
    for (char** entry = environ; *entry; entry++) {
        // The child's diagnostics and driver come from the setup alone (the
        // toolkit's tests of this process point its reports elsewhere).
        if (std::strncmp(*entry, "VEXILDBG=", 9) != 0 && std::strncmp(*entry, "LD_LIBRARY_PATH=", 16) != 0
            && std::strncmp(*entry, "UI_MSG_AUDIENCE=", 16) != 0
            && std::strncmp(*entry, "FAKE_CUDA_", 10) != 0 && std::strncmp(*entry, "KVX_TRACELOG_OPT=", 17) != 0
            && !(setup.no_display && std::strncmp(*entry, "DISPLAY=", 8) == 0) && !named_by_setup(*entry))
            environment.emplace_back(*entry);
    }
    environment.push_back("LD_LIBRARY_PATH=" + (setup.library_dir.empty() ? std::string("/nonexistent") : setup.library_dir));
    for (const std::string& entry : setup.environment)
        environment.push_back(entry);

    const std::string program = setup.program.empty() ? std::string(GPUCHECK_PATH) : setup.program;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : setup.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    ChildResult result;
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    if (!setup.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, setup.directory.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    // Standard error is small; reading standard output first cannot block the child for long.
    result.out = read_all(out_pipe[0]);
    result.err = read_all(err_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    return result;
}

// A fresh empty folder under the system's temporary folder, removed with
// its files at the end of the test.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/gpucheck_XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~ScratchFolder()
    {
        if (!m_path.empty()) {
            const std::string command = "rm -rf '" + m_path + "'";
            if (std::system(command.c_str()) != 0)
                return;
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string read_file_or_missing(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY);
    return descriptor < 0 ? std::string("<missing>") : read_all(descriptor);
}

inline std::string host_name()
{
    char name[256] = "";
    gethostname(name, sizeof name);
    return name;
}
