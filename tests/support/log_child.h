// Test helper: runs the current test again in a child process of the same
// test program, in a chosen working directory and with logging switched on
// (logging decides once, when the process starts). The child's gtest result
// comes back through its exit status and output.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn_child.h"

namespace log_child {

// True inside a child started by run.
inline bool in_child()
{
    return std::getenv("ZV_LOG_CHILD") != nullptr;
}

using Run = spawn_child::Run;

// Runs the current test in a child in directory with HOME there (unless env
// names one), the logging variables cleared and then `env` (space-separated
// NAME=value) added.
inline Run run(const std::string& directory, const std::string& env)
{
    std::vector<std::string> environment =
        spawn_child::environment_without({ "KVX_LOG_", "BTK_LOG_", "QOR_DIRECTORY=", "HOME=", "TZ=" });
    environment.emplace_back("ZV_LOG_CHILD=1");
    if (env.find("HOME=") == std::string::npos)
        environment.emplace_back("HOME=" + directory);
    std::istringstream assignments(env);
    for (std::string assignment; assignments >> assignment;)
        environment.push_back(assignment);

    return spawn_child::run(environment, spawn_child::current_test(), directory);
}

// Runs the current test in a child and expects it to pass there.
inline void expect_child_passes(const std::string& directory, const std::string& env)
{
    spawn_child::expect_passed(run(directory, env));
}

}  // namespace log_child
