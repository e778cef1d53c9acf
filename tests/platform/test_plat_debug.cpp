/*
 * Checks that an ordinary test run reports no debugger and that debug output reaches standard
 * error unchanged.
 */
#include "platform/plat_debug.h"

#include <gtest/gtest.h>

TEST(PlatDebug, NoDebuggerUnderTheTestRunner)
{
    // ctest starts the tests untraced.
    EXPECT_FALSE(plat_debugger_present());
}

TEST(PlatDebug, OutputGoesToStandardError)
{
    testing::internal::CaptureStderr();
    plat_debug_output("to the debugger\n");
    // Null is accepted and adds nothing to the captured text.
    plat_debug_output(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the debugger\n");
}
