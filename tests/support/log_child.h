// Test helper: runs the current test again in a child process of the same
// test program, in a chosen working directory and with logging switched on
// (logging decides once, when the process starts). The child's gtest result
// comes back through its exit status and output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace log_child {

// True inside a child started by run.
inline bool in_child()
{
    return std::getenv("ZV_LOG_CHILD") != nullptr;
}

struct Run {
    int status;          // exit code; 128 + signal; -1 when it did not start
    std::string output;  // standard output and error
};

// Runs the current test in a child in directory with HOME there (unless env
// names one), the logging variables cleared and then `env` (space-separated
// NAME=value) added.
inline Run run(const std::string& directory, const std::string& env)
{
    static const char* const s_cleared[] = { "KVX_LOG_", "BTK_LOG_", "QOR_DIRECTORY=", "HOME=", "TZ=" };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        bool cleared = false;
        for (const char* name : s_cleared)
            cleared = cleared || std::strncmp(*entry, name, std::strlen(name)) == 0;
        if (!cleared)
            environment.emplace_back(*entry);
    }
    environment.emplace_back("ZV_LOG_CHILD=1");
    if (env.find("HOME=") == std::string::npos)
        environment.emplace_back("HOME=" + directory);
    std::istringstream assignments(env);
    for (std::string assignment; assignments >> assignment;)
        environment.push_back(assignment);

    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = "--gtest_filter=" + std::string(info->test_suite_name()) + "." + info->name();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{ const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr };
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    Run result{ -1, {} };
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            result.output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Runs the current test in a child and expects it to pass there.
inline void expect_child_passes(const std::string& directory, const std::string& env)
{
    const Run result = run(directory, env);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << "child output:\n" << result.output;
}

}  // namespace log_child
