// The Table's resource check and inquire at display kind 0: arrays of a
// resource out of step with its names, the attributes the Table answers
// itself, and the names of the rows in view.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "zarevud/rtlcore/memmgr.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

struct TableInquireTest : TableTest {
    template <typename... Addresses>
    int inquire(db_handle t, int32_t attribute, Addresses... addresses)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_inquire(t, attribute, addresses...);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    [[nodiscard]] int32_t occurrences(const std::string& text) const
    {
        int32_t found = 0;
        for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1))
            ++found;
        return found;
    }
    // The names table_viewable_names hands out, freed.
    static std::vector<std::string> viewable(db_handle t)
    {
        char** names = nullptr;
        const int32_t count = table_viewable_names(t, &names);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i) {
            out.emplace_back(names[i]);
            freemem(names[i]);
        }
        freemem(names);
        return out;
    }
};

// A resource's arrays out of step with its names are reported once each
// and the Table is made all the same; empty arrays are no mismatch.
TEST_F(TableInquireTest, AResourceWithArraysOutOfStepIsReportedAndStillMade)
{
    // What the build reports is kept in printed.
    const db_handle t = make_table("(t.RowNames \"a\" \"b\" \"c\") (t.RowLabels \"A\" \"B\") (t.ColumnNames \"x\")");
    ASSERT_NE(t, DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(occurrences("Number of: RowLabels, does not match number of: RowNames, for Table resource"), 1)
        << printed;
    EXPECT_EQ(occurrences("Number of: ColumnWidths"), 0) << printed;
    EXPECT_EQ(occurrences("does not match"), 1) << printed;
    EXPECT_NE(table_cell_record(t, 2, 0), nullptr);
}

// Rows reads VisibleRows; the selected names of a mixed value cannot be
// read; the last entered row is "" while no cell was entered.
TEST_F(TableInquireTest, TheTableAnswersRowsMixedNamesAndTheLastEnteredCell)
{
    const db_handle t = grid(3, 2, "(t.VisibleRows 7) (t.SelectionPolicy 3)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    int32_t rows = -1;
    ASSERT_EQ(inquire(t, ATTR_ROWS, &rows), 0) << printed;
    EXPECT_EQ(rows, 7);

    char* row = nullptr;
    ASSERT_EQ(inquire(t, ATTR_TABLE_LAST_ENTERED_ROW, &row), 0) << printed;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row), "");
    freemem(row);
    row = nullptr;
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_LAST_ENTERED_ITEM_ID, 5), 0);
    ASSERT_EQ(inquire(t, ATTR_TABLE_LAST_ENTERED_ROW, &row), 0) << printed;
    EXPECT_EQ(std::string(row != nullptr ? row : "<none>"), "r2");
    freemem(row);
    char* column = nullptr;
    ASSERT_EQ(inquire(t, ATTR_TABLE_LAST_ENTERED_COLUMN, &column), 0) << printed;
    EXPECT_EQ(std::string(column != nullptr ? column : "<none>"), "c1");
    freemem(column);

    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_MIXED_VALUE, 1), 0);
    char** names = nullptr;
    int32_t count = 0;
    EXPECT_EQ(inquire(t, ATTR_SELECTED_NAMES, &count, &names), -1);
    EXPECT_TRUE(reported("table_inquire - Cannot inquire attribute _SelectedNames")) << printed;
    EXPECT_TRUE(reported("when it is in mixed-value state")) << printed;
}

// An unmanaged Table has no rows in view; a managed one lists its shown
// locked rows first, then the shown rows of the scrolled range.
TEST_F(TableInquireTest, ViewableNamesListTheLockedRowsThenTheScrolledRange)
{
    const db_handle t = grid(8, 2, "(t.LockedRows 1)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(viewable(t), std::vector<std::string>{});
    char** none = reinterpret_cast<char**>(this);
    EXPECT_EQ(table_viewable_names(t, &none), 0);
    EXPECT_EQ(none, nullptr);

    manage(component("l"));
    ASSERT_EQ(set_ints(t, ATTR_ROW_VISIBILITIES, {1, 1, 1, 1, 0, 1, 1, 1}), 0);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 10}, {ATTR_TOP_POS, 30}, {ATTR_VERT_SCROLL, 2}}), 0);
    EXPECT_EQ(viewable(t), (std::vector<std::string>{"r0", "r3", "r5", "r6"}));
    EXPECT_EQ(table_viewable_names(t, nullptr), 4);
}

} // namespace table
