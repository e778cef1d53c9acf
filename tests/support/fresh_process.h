// Test helper: while one of these lives, the death tests of the test
// re-execute the test program (the framework's "threadsafe" style) instead
// of forking it, so that their statement runs in a process that starts
// afresh. A forked child inherits what this process already keeps for its
// whole life (a value read once, a table filled at its first use), which
// an earlier test of the same process may have set.
#pragma once

#include <gtest/gtest.h>

#include <string>

class FreshProcessDeathTests {
public:
    FreshProcessDeathTests() : m_style(GTEST_FLAG_GET(death_test_style))
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~FreshProcessDeathTests() { GTEST_FLAG_SET(death_test_style, m_style); }
    FreshProcessDeathTests(const FreshProcessDeathTests&) = delete;
    FreshProcessDeathTests& operator=(const FreshProcessDeathTests&) = delete;

private:
    std::string m_style;
};
