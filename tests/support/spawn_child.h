// Test helper: runs this test program again in a fresh child process with a
// chosen environment (and working directory), running only the tests a
// filter selects; for decisions a module takes once per process. The child
// writes into a pipe that is read to its end before the child is reaped: no
// file that other processes could remove, truncate or read early.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace spawn_child {

struct Run {
    int status;          // the child's exit code; 128 + the signal that ended it; -1 when it did not start
    std::string output;  // standard output and error
};

// Our environment without the entries that start with one of the prefixes.
inline std::vector<std::string> environment_without(std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        bool cleared = false;
        for (const char* prefix : prefixes)
            cleared = cleared || std::strncmp(*entry, prefix, std::strlen(prefix)) == 0;
        if (!cleared)
            environment.emplace_back(*entry);
    }
    return environment;
}

// environment holds NAME=value entries; an empty directory keeps ours.
inline Run run(std::vector<std::string> environment, const std::string& filter, const std::string& directory = "")
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter_argument = "--gtest_filter=" + filter;
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), filter_argument.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    Run result{-1, {}};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (!directory.empty())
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

// The filter that selects the running test.
inline std::string current_test()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// A child that ran one test must have passed it.
inline void expect_passed(const Run& run)
{
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << "child output:\n" << run.output;
}

// For a test whose checks hold only in a process that has not yet started
// what it starts (process-wide state that nothing can take back). In the
// test's own process: runs the test again in a fresh child, expects it to
// pass there and returns true, and the caller returns. In that child:
// returns false, and the caller goes on with its checks.
inline bool ran_in_fresh_process()
{
    static const char* const MARK = "ZV_TEST_IN_FRESH_PROCESS=";
    if (std::getenv("ZV_TEST_IN_FRESH_PROCESS") != nullptr)
        return false;
    std::vector<std::string> environment = environment_without({MARK});
    environment.push_back(std::string(MARK) + "1");
    expect_passed(run(environment, current_test()));
    return true;
}

}  // namespace spawn_child
