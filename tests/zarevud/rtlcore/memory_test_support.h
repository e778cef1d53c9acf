// Helpers of the memory tests: the manager's reports go to standard output,
// while a death test matches what the dying child writes to standard error.
#pragma once

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "zarevud/rtlcore/memmgr.h"

// In a death test's child: from here on standard output goes to standard
// error, so the short reports can be matched.
inline void send_stdout_to_stderr()
{
    std::fflush(stdout);
    dup2(2, 1);
}

// A death test whose statement's output on standard output is matched.
#define EXPECT_REPORTED_DEATH(statement, pattern) \
    do { \
        GTEST_FLAG_SET(death_test_style, "threadsafe"); \
        EXPECT_DEATH( \
            { \
                send_stdout_to_stderr(); \
                statement; \
            }, \
            pattern); \
    } while (0)

// A test of what only the pool manager does (block headers, rounding, fills,
// clumps, growth codes) skips under the plain-heap manager, and the other
// way round.
#define SKIP_UNLESS_POOL_MANAGER() \
    do { \
        if (memmgr_is_plain()) \
            GTEST_SKIP() << "checks the pool manager"; \
    } while (0)
#define SKIP_UNLESS_PLAIN_MANAGER() \
    do { \
        if (!memmgr_is_plain()) \
            GTEST_SKIP() << "checks the plain-heap manager (KVX_MEMMGR_STYLE=slim)"; \
    } while (0)
