// The tool's snapshot of one component: the copy under "/UI", the names it
// answers for, and what a new component or none does to the copy before.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/db_key.h"
#include "ui/spy/spy.h"

namespace {

struct SpyCacheTest : TreeTest {
    void TearDown() override
    {
        _ui_spy_cache_set(DB_HANDLE_ERROR);
        TreeTest::TearDown();
    }
};

TEST_F(SpyCacheTest, TheCopyAnswersForItsComponentUntilAnotherOrNoneIsSet)
{
    const db_handle first = make_tree("(t.Rows 7)", "D");
    const db_handle second = make_tree("(t.Rows 9)", "E");
    ASSERT_NE(first, DB_HANDLE_ERROR);
    ASSERT_NE(second, DB_HANDLE_ERROR);

    _ui_spy_cache_set(first);
    const db_handle copy = _ui_spy_cache_find("D", "t");
    ASSERT_NE(copy, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_spy_live_key(SPY_CACHE_PATH), copy);
    EXPECT_EQ(db_subkey_count(copy), db_subkey_count(first));
    EXPECT_EQ(_ui_spy_cache_find("E", "t"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_spy_cache_find("D", "other"), DB_HANDLE_ERROR);
    for (const db_handle handle : {first, copy}) {
        std::string device;
        std::string component;
        ASSERT_EQ(_ui_spy_cache_names(handle, &device, &component), 0);
        EXPECT_EQ(device, "D");
        EXPECT_EQ(component, "t");
    }
    EXPECT_EQ(_ui_spy_cache_names(second, nullptr, nullptr), -1);

    // The component it holds already keeps the copy taken first.
    _ui_spy_cache_set(first);
    EXPECT_EQ(_ui_spy_cache_find("D", "t"), copy);

    _ui_spy_cache_set(second);
    EXPECT_EQ(_ui_spy_cache_find("D", "t"), DB_HANDLE_ERROR);
    EXPECT_NE(_ui_spy_cache_find("E", "t"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_spy_cache_names(first, nullptr, nullptr), -1);

    _ui_spy_cache_set(DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_spy_live_key(SPY_CACHE_PATH), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_spy_cache_find("E", "t"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_spy_cache_names(second, nullptr, nullptr), -1);
}

} // namespace
