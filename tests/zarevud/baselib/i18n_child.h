// Runs a test again in a child process of the same test program with a chosen
// environment: the text layer takes its decisions once, when the process
// starts, so tests of those decisions need a fresh process.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/plat_locale.h"
#include "platform/plat_sysinfo.h"

namespace i18n_test {

struct ChildRun {
    int status;          // the shell's status of the child
    std::string output;  // standard output and error
};

// True inside a child started by run_child.
inline bool in_child()
{
    return std::getenv("ZV_I18N_CHILD") != nullptr;
}

// Runs this program with `env` (space-separated NAME=value assignments) on a
// clean locale environment, running only the tests `filter` selects.
inline ChildRun run_child(const std::string& env, const std::string& filter)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // One output file per parent process and run: tests run side by side.
    static int s_runs = 0;
    const testing::TestInfo* parent = testing::UnitTest::GetInstance()->current_test_info();
    const std::string out = testing::TempDir() + "zv_i18n_" + parent->test_suite_name() + "." + parent->name() + "."
        + std::to_string(plat_process_id()) + "." + std::to_string(++s_runs) + ".out";
    const std::string command =
        "env -u LANG -u QOR_LANG -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANGUAGE -u BTK_UNICODE_DISABLED"
        " -u BTK_UNICODE_PRINT_INIT_STATUS -u BTK_UNICODE_ALWAYS_USE_FALLBACK ZV_I18N_CHILD=1 "
        + env + " '" + exe + "' --gtest_filter='" + filter + "' > '" + out + "' 2>&1";
    ChildRun run{std::system(command.c_str()), {}};
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    run.output = text.str();
    std::filesystem::remove(out);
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
