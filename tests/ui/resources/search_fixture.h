// A scratch system directory, a clean environment of the resource switches
// and the search-path state of a fresh process, for tests of the search
// paths and resource libraries. The search-path keywords of the file layer
// are process-wide and never removed, so every check that defines
// UI_SEARCH_n keywords runs in a forked child (run_fresh), whose findings
// come back as text.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "platform/plat_env.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "ui/resources/res_search.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

inline const char* const RESOURCE_SWITCHES[] = {
    "UI_SEARCH_CURRENT_DIR", "UI_SEARCH_LOWER_CASE",          "UI_RESOURCE_MESSAGES",
    "UI_RESOURCE_DLL_LOOKUP", "UI_RESOURCE_DLL_KEEP_KEYWORDS", "UI_USE_RESOURCE_DLLS",
    "UI_RESOURCE_DLLS",      "UI_USER_DIR",                   "QOR_RES_DIRECTORY",
    "UI_STRING_ID_DISPLAY",
};

inline bool make_dir(const std::string& path)
{
    std::string partial;
    for (size_t at = 0; at != std::string::npos;) {
        const size_t next = path.find('/', at + 1);
        partial = path.substr(0, next);
        mkdir(partial.c_str(), 0755);
        at = next;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline std::string narrow(const char16_t* text)
{
    if (text == nullptr)
        return "<null>";
    char* copy = wstostr_dup(text);
    std::string result = copy != nullptr ? copy : "";
    freemem(copy);
    return result;
}

// Makes folder the system directory of the file layer's search keywords.
inline bool use_system_directory(const std::string& folder)
{
    char16_t* wide = strtows_dup(folder.c_str());
    if (wide == nullptr)
        return false;
    qor_search_component_set(u"SYSTEM_DIRECTORY", wide);
    freemem(wide);
    return true;
}

// A fresh start of the search paths in this process, with no resource
// switch set, the system directory in folder/system and folder as the
// current folder (keep a DirectoryGuard to come back).
inline void start_search_paths_in(const std::string& folder)
{
    for (const char* name : RESOURCE_SWITCHES)
        plat_env_unset(name);
    ASSERT_TRUE(make_dir(folder + "/system"));
    ASSERT_TRUE(use_system_directory(folder + "/system"));
    ASSERT_EQ(chdir(folder.c_str()), 0);
    _ui_search_path_reset();
    _ui_search_path_init();
}

struct SearchPathTest : ::testing::Test {
    ScratchDir scratch;
    std::string system;

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        for (const char* name : RESOURCE_SWITCHES)
            plat_env_unset(name);
        system = scratch / "system";
        ASSERT_TRUE(make_dir(system + "/text/resource"));
        ASSERT_TRUE(make_dir(system + "/text/compiled_resource"));
    }
    void TearDown() override
    {
        for (const char* name : RESOURCE_SWITCHES)
            plat_env_unset(name);
    }

    // Runs body in a fresh child whose system directory is the scratch one;
    // body returns the findings (the child fails with exit code 3 when the
    // directory cannot be set). The reports go to result.err.
    template <typename Body>
    ForkResult run_fresh(Body body)
    {
        const std::string folder = system;
        return run_in_child([&]() -> int {
            if (!use_system_directory(folder))
                return 3;
            _ui_search_path_reset();
            const std::string findings = body();
            std::fputs(findings.c_str(), stdout);
            return 0;
        });
    }
};

// The child's findings, failing the test when the child did not end well.
inline std::string findings_of(const ForkResult& result)
{
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.signal, 0) << result.err;
    return result.out;
}
