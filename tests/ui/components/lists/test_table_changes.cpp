// How a Table takes new attribute values at display kind 0: the values its
// checks refuse with their reports, what replacing the row or column names
// or the header labels resets, the default selections of the policies, and
// the column widths a creation clamps.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/sub_component_hand_over.h"
#include "tests/ui/components/lists/table_fixture.h"
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

// One value handed to the modify method: an integer array, texts, or
// (scalar) the first integer alone.
struct Value {
    std::vector<int32_t> ints;
    std::vector<const char*> texts;
    bool is_texts = false;
    bool scalar = false;
};

Value numbers(std::vector<int32_t> values)
{
    return {std::move(values), {}, false, false};
}

Value number(int32_t value)
{
    return {{value}, {}, false, true};
}

Value names(std::vector<const char*> values)
{
    return {{}, std::move(values), true, false};
}

} // namespace

struct TableChangesTest : TableTest {
    // Straight to the Table's modify method: the kernel's own checks of
    // dependent counts and private attributes come before it otherwise.
    int set(db_handle t, int32_t attribute, const Value& value)
    {
        testing::internal::CaptureStderr();
        int result = 0;
        if (value.scalar)
            result = table_modify(t, attribute, db_int_data(value.ints[0]), 1);
        else if (value.is_texts)
            result = table_modify(t, attribute, value.texts.data(), static_cast<int32_t>(value.texts.size()));
        else
            result = table_modify(t, attribute, value.ints.data(), static_cast<int32_t>(value.ints.size()));
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
};

// Each check on a Table of 3 rows and 3 columns: the answer and every text
// the refusal reports (a refusal also reports the modify's own failure).
TEST_F(TableChangesTest, ValuesTheChecksRefuseAreReportedAndLeftUnstored)
{
    struct Case {
        const char* what;
        const char* resources;
        int32_t attribute;
        Value value;
        int want;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"bad widths", "", ATTR_COLUMN_WIDTHS, numbers({10, -1, 600}), -1,
         {"ColumnWidths [1] must be >= 0, modifying Table", "ColumnWidths [2] must be <= 512, modifying Table",
          "table_modify - failed validating attributes for Table"}},
        {"widths at the limits", "", ATTR_COLUMN_WIDTHS, numbers({10, -32768, 512}), 0, {}},
        {"no widths", "", ATTR_COLUMN_WIDTHS, numbers({}), -1,
         {"Number of: ColumnWidths, does not match number of: ColumnNames, modifying Table"}},
        {"no column labels", "", ATTR_COLUMN_LABELS, names({}), 0, {}},
        {"too few row colours", "", ATTR_ROW_FOREGROUND_COLORS, numbers({1, 2}), -1,
         {"Number of: _RowForegroundColors, does not match number of: RowNames, modifying Table"}},
        {"default width", "", ATTR_DEFAULT_COLUMN_WIDTH, number(513), -1,
         {"DefaultColumnWidth must be <= 512, modifying Table"}},
        {"a null name", "", ATTR_ROW_NAMES, names({"a", nullptr, ""}), -1, {"RowNames [1] is NULL, modifying Table"}},
        {"odd pairs", "(t.SelectionPolicy 3)", ATTR_SELECTED_NAMES, names({"r0", "c0", "r1"}), -1,
         {"Must set Table selections in row-column pairs"}},
        {"single", "(t.SelectionPolicy 1)", ATTR_SELECTED_NAMES, names({"r0", "c0", "r1", "c1"}), -1,
         {"Table is UI_SINGLE_SELECT, but trying to set 2 selections"}},
        {"missing column", "(t.SelectionPolicy 3)", ATTR_SELECTED_NAMES, names({"r0", "c9"}), -1,
         {"Did not find column <c9> in Table"}},
        {"browse columns", "(t.ColumnSelectionPolicy 2)", ATTR_SELECTED_COLUMN_NAMES, names({}), -1,
         {"Columns are UI_BROWSE_SELECT but trying to set 0 selections"}},
        {"no row selection", "(t.RowSelectionPolicy 0)", ATTR_SELECTED_ROW_NAMES, names({"r0"}), -1,
         {"Rows are UI_NO_SELECT, but trying to set 1 selections"}},
        {"missing row", "(t.RowSelectionPolicy 3)", ATTR_SELECTED_ROW_NAMES, names({"r1", "r7"}), -1,
         {"Did not find row <r7> in Table"}},
        {"viewable names", "", ATTR_VIEWABLE_NAMES, names({"r0"}), -1, {"Cannot modify attribute <_ViewableNames>"}},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        const std::string device = "V" + std::to_string(made++);
        const db_handle t = grid(3, 3, c.resources, device.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR) << c.what;
        const std::vector<int32_t> widths_before = ints(t, ATTR_COLUMN_WIDTHS);
        EXPECT_EQ(set(t, c.attribute, c.value), c.want) << c.what << "\n" << printed;
        for (const std::string& text : c.said)
            EXPECT_TRUE(reported(text)) << c.what << " lacks " << text << "\n" << printed;
        if (c.want == -1) {
            EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), widths_before) << c.what;
        }
    }
}

// A managed Table that may not resize refuses new sizes; Resizeable lets
// them through, Rows standing for VisibleRows.
TEST_F(TableChangesTest, AManagedTableTakesNewRowsOnlyWhenResizeable)
{
    const db_handle fixed = grid(6, 2, "", "F");
    ASSERT_NE(fixed, DB_HANDLE_ERROR);
    manage(component("l", "F"));
    ASSERT_TRUE(is_managed(fixed));
    const int32_t rows = attr(fixed, ATTR_VISIBLE_ROWS);
    EXPECT_EQ(change(fixed, ATTR_VISIBLE_ROWS, 2), -1);
    EXPECT_TRUE(reported("Cannot modify VisibleRows after managing Table")) << printed;
    EXPECT_EQ(attr(fixed, ATTR_VISIBLE_ROWS), rows);

    const db_handle resizeable = grid(6, 2, "(t.Resizeable 1)", "R");
    ASSERT_NE(resizeable, DB_HANDLE_ERROR);
    manage(component("l", "R"));
    EXPECT_EQ(change(resizeable, ATTR_ROWS, 2), 0) << printed;
    EXPECT_EQ(attr(resizeable, ATTR_VISIBLE_ROWS), 2);
}

// New ColumnNames take every per-column setting of the old columns along.
TEST_F(TableChangesTest, NewColumnNamesLeaveNoColumnSettingsBehind)
{
    const db_handle t = grid(2, 3, "(t.ColumnSelectionPolicy 3) (t.DefaultColumnWidth 7) (t.ColumnWidths 3 4 5)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_COLUMN_SORT_ARROWS, {1, 0, 2}), 0);
    const std::vector<const char16_t*> help = {u"a", u"b", u"c"};
    ASSERT_EQ(_ui_attr_modify(t, ATTR_COLUMN_HELP_TEXT, help.data(), 3), 0);
    ASSERT_EQ(change(t, ATTR_SELECTED_COLUMN_NAMES, 1, std::vector<const char*>{"c1"}.data()), 0) << printed;
    ASSERT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{1});

    ASSERT_EQ(change(t, ATTR_COLUMN_NAMES, 2, std::vector<const char*>{"x", "y"}.data()), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_COLUMN_SORT_ARROWS), std::vector<int32_t>{});
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_HELP_TEXT), 0);
    EXPECT_EQ(texts(t, ATTR_SELECTED_COLUMN_NAMES), std::vector<std::string>{});
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{});
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(ints(t, ATTR_COLUMN_RESIZABLES), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(attr(t, ATTR_FOCUS_COLUMN), 0);
}

// New RowNames on browse Tables select the default cell (the first
// sensitive one) and, with browse rows, row 0.
TEST_F(TableChangesTest, NewRowNamesGiveBrowseTablesTheirDefaultSelections)
{
    const db_handle t = grid(2, 2, "(t.SelectionPolicy 2) (t.RowSelectionPolicy 2)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(change(t, ATTR_ROW_NAMES, 3, std::vector<const char*>{"p", "q", "s"}.data()), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), (std::vector<std::string>{"p", "c0"}));
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{0});
    EXPECT_EQ(texts(t, ATTR_SELECTED_ROW_NAMES), std::vector<std::string>{"p"});
    EXPECT_EQ(ints(t, ATTR_SELECTED_ROWS), std::vector<int32_t>{0});

    // An insensitive corner cell passes the default on to the next one.
    table_cell_record(t, 0, 0)->flags &= static_cast<uint8_t>(~CELL_SENSITIVE);
    ASSERT_EQ(change(t, ATTR_SELECTION_POLICY, UI_BROWSE_SELECT), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), (std::vector<std::string>{"p", "c1"}));
}

// Empty labels hide a header strip and give every line an empty label;
// labels show it again.
TEST_F(TableChangesTest, HeaderLabelsShowAndHideTheirStrips)
{
    const db_handle t = grid(2, 2, "(t.ColumnLabels \"x\" \"y\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(attr(t, ATTR_TABLE_COLUMN_HEADERS), 1);
    EXPECT_EQ(attr(t, ATTR_TABLE_ROW_HEADERS), 0);
    ASSERT_EQ(change(t, ATTR_COLUMN_LABELS, 0, nullptr), 0) << printed;
    EXPECT_EQ(attr(t, ATTR_TABLE_COLUMN_HEADERS), 0);
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_LABELS), 2);
    const std::vector<const char16_t*> labels = {u"p", u"q"};
    ASSERT_EQ(change(t, ATTR_ROW_LABELS, 2, labels.data()), 0) << printed;
    EXPECT_EQ(attr(t, ATTR_TABLE_ROW_HEADERS), 1);
}

// A creation clamps the widths it is given into 0..512: a content width
// starts as no width at all; a width set later keeps its meaning.
TEST_F(TableChangesTest, ACreationClampsTheColumnWidths)
{
    const db_handle t = grid(1, 3, "(t.ColumnWidths 4 -32768 9)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{4, 0, 9}));
    ASSERT_EQ(change(t, ATTR_COLUMN_WIDTHS, 3, std::vector<int32_t>{4, -32768, 9}.data()), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{4, -32768, 9}));
}

// A pair named twice is selected once, the pairs kept in cell order; a
// managed Table anchors the last.
TEST_F(TableChangesTest, SelectedNamesKeepEachCellOnceInCellOrder)
{
    const db_handle t = grid(2, 2, "(t.SelectionPolicy 3)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    manage(component("l", "D"));
    const std::vector<const char*> pairs = {"r1", "c0", "r0", "c1", "r1", "c0"};
    ASSERT_EQ(change(t, ATTR_SELECTED_NAMES, 6, pairs.data()), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), (std::vector<std::string>{"r0", "c1", "r1", "c0"}));
    EXPECT_EQ(attr(t, ATTR_SEL_ANCHOR_POS), 2);
}

// Each change reaches the bars once, after the Table's own reactions,
// whichever step stores it.
TEST_F(TableChangesTest, EachChangeReachesTheSubComponentsOnceAfterTheReactions)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    db_handle horizontal = DB_HANDLE_ERROR;
    db_handle vertical = DB_HANDLE_ERROR;
    make_both_bars(t, &horizontal, &vertical);
    const std::vector<const char16_t*> row_labels = {u"p", u"q"};
    struct Case {
        const char* what;
        int32_t attribute;
        const void* value;
        int32_t count;
    };
    const Case cases[] = {
        {"shared with the bars", ATTR_TRACKING, db_int_data(1), 1},
        {"stored by the generic step", ATTR_SENSITIVE, db_int_data(0), 1},
        {"stored by the Table itself", ATTR_LABELS, row_labels.data(), 2},
        {"with a reaction", ATTR_HELP_TEXT, u"new help", 1},
    };
    for (const Case& c : cases) {
        // The Table's own reaction to HelpText sets DefaultHelpText: what
        // the hand-over sees of it shows whether the reactions ran first.
        HandOverLog log(HandOverLog::Pass, ATTR_DEFAULT_HELP_TEXT);
        testing::internal::CaptureStderr();
        EXPECT_EQ(table_modify(t, c.attribute, c.value, c.count), 0) << c.what;
        printed = testing::internal::GetCapturedStderr();
        const std::vector<HandOverLog::Seen> of_table = log.of(t, c.attribute);
        EXPECT_EQ(of_table.size(), 1U) << c.what << "\n" << printed;
        if (c.attribute == ATTR_HELP_TEXT && !of_table.empty()) {
            EXPECT_EQ(of_table[0].watched, u"new help") << "the hand-over came before the reaction";
        }
    }
    EXPECT_EQ(attr(t, ATTR_TRACKING), 1);
    EXPECT_EQ(attr(horizontal, ATTR_TRACKING), 1) << "the bars share Tracking with the Table";
}

// A sub-component that refuses the change fails the Table's modify with
// the Table's own report. The bars take every change they are handed, so
// the refusing one is the fixture's Label made a sub-component of the
// Table: it holds Labels but no Names, and the generic modify refuses
// labels it cannot complete from names, where the Table takes one row
// label per row.
TEST_F(TableChangesTest, ASubComponentRefusingTheChangeFailsTheModify)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    testing::internal::CaptureStderr();
    const db_handle note = _ui_krn_create_sub_component(t, ".Note", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 2, nullptr);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(note, DB_HANDLE_ERROR) << printed;

    const std::vector<const char16_t*> row_labels = {u"p", u"q"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(table_modify(t, ATTR_LABELS, row_labels.data(), 2), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("failed to modify: Labels, for sub-component: t@D (.Note)")) << printed;
    EXPECT_TRUE(reported("table_modify - failed in modifying of attributes for sub-components of Table")) << printed;
    EXPECT_FALSE(reported("failed modifying attributes of Table")) << printed;
}

} // namespace table
