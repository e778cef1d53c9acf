// Runs a test again in a child process of the same test program with a chosen
// environment: the text layer takes its decisions once, when the process
// starts, so tests of those decisions need a fresh process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/plat_locale.h"

extern char** environ;

namespace i18n_test {

struct ChildRun {
    int status;          // the child's exit code; 128 + the signal that ended it; -1 when it did not start
    std::string output;  // standard output and error
};

// True inside a child started by run_child.
inline bool in_child()
{
    return std::getenv("ZV_I18N_CHILD") != nullptr;
}

// Runs this program with `env` (space-separated NAME=value assignments) on a
// clean locale environment, running only the tests `filter` selects. The
// child writes into a pipe that is read to its end before the child is
// reaped: no file that other processes could remove, truncate or read early.
inline ChildRun run_child(const std::string& env, const std::string& filter)
{
    static const char* const s_cleared[] = {"LANG=", "QOR_LANG=", "LC_ALL=", "LC_CTYPE=", "LC_MESSAGES=",
                                            "LANGUAGE=", "BTK_UNICODE_DISABLED=", "BTK_UNICODE_PRINT_INIT_STATUS=",
                                            "BTK_UNICODE_ALWAYS_USE_FALLBACK="};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        bool cleared = false;
        for (const char* name : s_cleared)
            cleared = cleared || std::strncmp(*entry, name, std::strlen(name)) == 0;
        if (!cleared)
            environment.emplace_back(*entry);
    }
    environment.emplace_back("ZV_I18N_CHILD=1");
    std::istringstream assignments(env);
    for (std::string assignment; assignments >> assignment;)
        environment.push_back(assignment);

    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter_argument = "--gtest_filter=" + filter;
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), filter_argument.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    ChildRun run{-1, {}};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            run.output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Runs the current test in a child with `env` and expects it to pass there.
inline void expect_child_passes(const std::string& env)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const ChildRun run = run_child(env, filter);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << "child output:\n" << run.output;
}

// True when the host has the locale (the C runtime's locale is left as it was).
inline bool host_has_locale(const char* name)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool has = plat_setlocale(PLAT_LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, before.c_str());
    return has;
}

}  // namespace i18n_test
