// Runs a test again in a child process of the same test program with a chosen
// environment: the text layer takes its decisions once, when the process
// starts, so tests of those decisions need a fresh process.
#pragma once

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/plat_locale.h"
#include "tests/support/spawn_child.h"

namespace i18n_test {

using ChildRun = spawn_child::Run;

// True inside a child started by run_child.
inline bool in_child()
{
    return std::getenv("ZV_I18N_CHILD") != nullptr;
}

// Runs this program with `env` (space-separated NAME=value assignments) on a
// clean locale environment, running only the tests `filter` selects.
inline ChildRun run_child(const std::string& env, const std::string& filter)
{
    std::vector<std::string> environment = spawn_child::environment_without(
        {"LANG=", "QOR_LANG=", "LC_ALL=", "LC_CTYPE=", "LC_MESSAGES=", "LANGUAGE=", "BTK_UNICODE_DISABLED=",
         "BTK_UNICODE_PRINT_INIT_STATUS=", "BTK_UNICODE_ALWAYS_USE_FALLBACK="});
    environment.emplace_back("ZV_I18N_CHILD=1");
    std::istringstream assignments(env);
    for (std::string assignment; assignments >> assignment;)
        environment.push_back(assignment);

    return spawn_child::run(environment, filter);
}

// Runs the current test in a child with `env` and expects it to pass there.
inline void expect_child_passes(const std::string& env)
{
    spawn_child::expect_passed(run_child(env, spawn_child::current_test()));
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
