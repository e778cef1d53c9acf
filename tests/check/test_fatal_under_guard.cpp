// The core services' fatal path under the check program's entry guard: the
// guard takes the raised exception, writes the automatic traceback and the
// program ends with exit code 1.
#include "check/vexil_modes.h"
#include "coretools/services/ct_diag.h"
#include "platform/plat_guard.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

TEST(FatalAbortUnderEntryGuard, WritesATracebackAndExitsWith1)
{
    ScratchDir folder;
    const ForkResult result = run_in_child([&] {
        if (chdir(folder.path().c_str()) != 0)
            return 90;
        setenv("KVX_TRACELOG_OPT", "0", 1);
        if (plat_guard_run_filtered([](void*) { dbg_fatal_abort(); }, nullptr, vexil_traceback_filter, nullptr,
                                    nullptr) != 0)
            return 1;
        return 0;
    });
    EXPECT_EQ(result.exit_code, 1);
    const std::string path = folder / "traceback_KVXVexil.log";
    EXPECT_EQ(result.out, "Generating automatic traceback in " + path + "...\n");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("EXCEPTION_NONCONTINUABLE_EXCEPTION"), std::string::npos) << text.str();
}

} // namespace
