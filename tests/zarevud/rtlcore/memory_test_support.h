// Helpers of the memory tests: the manager's reports go to standard output,
// while a death test matches what the dying child writes to standard error.
#pragma once

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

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
