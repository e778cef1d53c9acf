// The Table's class record and cell store: the defaults of a Table made
// with no attributes, its trail actions, the unchanged-value hook that
// lets the three policies through, the failed registration, the cell
// position values, the conversions between selection names and indices,
// the Labels write and the texts a cell keeps.
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_trail_actions.h"
#include "zarevud/rtlcore/memmgr.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

using list_fixture::counting_modify;
using list_fixture::modify_calls;

TEST_F(TableTest, ATableMadeWithNoAttributesHasTheDefaultsAndNoCells)
{
    const db_handle t = make_table("");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The values the class itself gives, as no resource line sets them. On a mismatch the
    // attribute's name is printed, since the loop gives no other hint of which entry failed.
    const struct {
        int32_t attribute;
        int32_t want;
    } cases[] = {
        {ATTR_SELECTION_POLICY, 1},   {ATTR_ROW_SELECTION_POLICY, 0}, {ATTR_COLUMN_SELECTION_POLICY, 0},
        {ATTR_VISIBLE_ROWS, 4},       {ATTR_TABLE_HORZ_SPACING, 3},   {ATTR_TABLE_VERT_SPACING, 1},
        {ATTR_TRUNCATE_LABEL, 1},     {ATTR_LINK_COLOR, 42},          {ATTR_SCROLL_BAR_POSITION, 9},
        {ATTR_LAST_ENTERED_ITEM_ID, -1}, {ATTR_TABLE_HOT_AREA, -1},   {ATTR_TABLE_COLUMN_MENU_OPEN, -1},
        {ATTR_DEFAULT_COLUMN_WIDTH, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attr(t, c.attribute), c.want) << _ui_krn_attr_name(t, c.attribute);
    // Asking for a cell while there is no store gives null, so callers can probe a Table that has
    // no names yet.
    EXPECT_EQ(table_cell_record(t, 0, 0), nullptr);
    EXPECT_EQ(table_cell_record(t, -1, 0), nullptr);

    // Rows alone make no cells; columns with them do.
    ASSERT_EQ(change(t, ATTR_ROW_NAMES, 2, std::vector<const char*>{"a", "b"}.data()), 0) << printed;
    EXPECT_EQ(table_cell_record(t, 0, 0), nullptr);
    ASSERT_EQ(change(t, ATTR_COLUMN_NAMES, 3, std::vector<const char*>{"x", "y", "z"}.data()), 0) << printed;
    const TableCellRecord* cell = table_cell_record(t, 1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->component, DB_HANDLE_ERROR);
    EXPECT_EQ(cell->foreground, -1);
    // The flags are compared as a whole, so a default flag that is added or dropped fails here and
    // not just one that is missing.
    EXPECT_EQ(cell->flags, CELL_SENSITIVE | CELL_TRUNCATE_LABEL | CELL_ATTACH_LEFT | CELL_VALID_DRAG_SITE |
                               CELL_INHERIT_POPUP_MENU);
    // Row and column are each checked against their own range. In a 2 by 3 Table {0, 3} would work
    // out as position 3, which is the cell at row 1, column 0, and {1, -1} as position 2; neither
    // may reach that other cell.
    const struct {
        int32_t row;
        int32_t column;
    } outside[] = {{2, 0}, {0, 3}, {-1, 1}, {1, -1}};
    for (const auto& c : outside)
        EXPECT_EQ(table_cell_record(t, c.row, c.column), nullptr) << c.row << "," << c.column;
}

TEST_F(TableTest, ATableMadeWithItsNamesHasItsCells)
{
    // The names come with the resource here and no modify follows, so the cells have to be built
    // while the Table is made.
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_NE(table_cell_record(t, 2, 1), nullptr);
    EXPECT_EQ(table_cell_record(t, 3, 0), nullptr);
}

TEST_F(TableTest, TrailActionsRunFromArmToFocus)
{
    const db_handle t = make_table("");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The place in this array is the bit number in the action list: UI_ACTION_ARM is bit 0 and
    // UI_ACTION_FOCUS is bit 11. Changing the order here breaks the test even if the set of
    // actions stays the same.
    const int32_t in_order[] = {UI_ACTION_ARM,        UI_ACTION_DISARM,     UI_ACTION_SELECT,
                                UI_ACTION_ACTIVATE,   UI_ACTION_KEY,        UI_ACTION_FOCUS_IN,
                                UI_ACTION_FOCUS_OUT,  UI_ACTION_TRIGGER,    UI_ACTION_R_BUTTON_ARM,
                                UI_ACTION_ROW_SELECT, UI_ACTION_COLUMN_SELECT, UI_ACTION_FOCUS};
    constexpr int32_t TRAIL_ACTION_LIST = 782;
    // Taken before any action is switched off, as the value each round is compared with.
    const uint32_t all = static_cast<uint32_t>(attr(t, TRAIL_ACTION_LIST));
    for (int32_t bit = 0; bit < 12; ++bit) {
        ASSERT_EQ(_ui_krn_set_trail_output(t, in_order[bit], 0), 0) << bit;
        EXPECT_EQ(static_cast<uint32_t>(attr(t, TRAIL_ACTION_LIST)), all & ~(1u << bit)) << bit;
        // Switched on again so that the next round starts from the full list and differs from it
        // by one bit only.
        ASSERT_EQ(_ui_krn_set_trail_output(t, in_order[bit], 1), 0) << bit;
    }
}

TEST_F(TableTest, OnlyThePoliciesReachTheModifyWithTheirOwnValue)
{
    const db_handle t = make_table("(t.SelectionPolicy 3) (t.Columns 9)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(t);
    ASSERT_NE(methods, nullptr);
    // Keeps the Table's own modify so that it can be put back at the end. It must be saved before
    // the slot is overwritten, or counting_modify would be saved in its place.
    list_fixture::counted_slot() = methods->modify;
    methods->modify = counting_modify;
    // All but the last entry write a value the Table already has: 3 and 9 from the resource, 0 and
    // 4 from the defaults. Policies are passed on all the same, while the others stop before the
    // modify. The change of Columns from 9 to 10 shows that the counter does see other attributes.
    const struct {
        int32_t attribute;
        int32_t value;
        int32_t calls;
    } cases[] = {
        {ATTR_SELECTION_POLICY, 3, 1}, {ATTR_ROW_SELECTION_POLICY, 0, 1}, {ATTR_COLUMN_SELECTION_POLICY, 0, 1},
        {ATTR_COLUMNS, 9, 0},          {ATTR_VISIBLE_ROWS, 4, 0},         {ATTR_COLUMNS, 10, 1},
    };
    for (const auto& c : cases) {
        // The counter runs on between calls, so it is reset for each case.
        modify_calls() = 0;
        // An unchanged value that is not passed on still counts as success for the caller.
        EXPECT_EQ(change(t, c.attribute, c.value, 0), 0) << printed;
        EXPECT_EQ(modify_calls(), c.calls) << _ui_krn_attr_name(t, c.attribute) << " " << c.value;
    }
    methods->modify = list_fixture::counted_slot();
}

TEST_F(TableTest, AFailedClassRecordIsReported)
{
    // The records start zeroed, so the null modify checked at the end shows that the methods were
    // not filled in after the failure.
    ui_krn_class_methods class_methods{};
    ui_krn_setup_methods setup_methods{};
    ui_krn_inst_methods methods{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_table_get_methods(DB_HANDLE_ERROR, &class_methods, &setup_methods, &methods), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_table_get_methods: Failed to create class record")) << printed;
    EXPECT_EQ(methods.modify, nullptr);
}

// Plain arithmetic on positions, so no Table is needed. Headers carry a high bit that tells their
// kind plus an index, as in 0x20000000 + 2; a cell is row * columns + column, as in 2 * 4 + 1 = 9.
TEST(TablePositions, HeadersAndCellsHaveTheirValues)
{
    EXPECT_EQ(row_header_position(0), 0x10000000);
    EXPECT_EQ(column_header_position(2), 0x20000002);
    EXPECT_EQ(cell_position(2, 1, 4), 9);
    EXPECT_TRUE(is_row_header(row_header_position(5)));
    // The value for no position must not pass for a header, or code that branches on the kind
    // would go on to use an index taken from it.
    EXPECT_FALSE(is_row_header(NO_POSITION_VALUE));
    EXPECT_FALSE(is_column_header(9));
    EXPECT_EQ(position_index(column_header_position(7)), 7);
}

TEST_F(TableTest, SelectedNamesHoldPairsInSelectedItemsOrder)
{
    const db_handle t = grid(3, 4);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // With four columns item 9 is row 2, column 1 and item 2 is row 0, column 2. The pairs keep
    // the order of the items and are not sorted. The twelve cells end at 11, so 12 is left out and
    // the pair for 0 still comes through.
    const struct {
        std::vector<int32_t> items;
        std::vector<std::string> names;
    } cases[] = {
        {{9, 2}, {"r2", "c1", "r0", "c2"}},
        {{11}, {"r2", "c3"}},
        // A cell index past the store names nothing.
        {{12, 0}, {"r0", "c0"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_ints(t, ATTR_SELECTED_ITEMS, c.items), 0);
        ASSERT_EQ(table_sync_selected_names(t), 0);
        EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), c.names) << c.items.size();
    }
}

TEST_F(TableTest, IndicesFromNamesSkipMissingNamesAndComeOutAscending)
{
    const db_handle t = grid(3, 4);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The first list reads as pairs: r2 c1 is 9, r0 c3 is 3, the repeated r2 c1 adds nothing, and
    // the pairs with zz lack a row or a column. Sorted, that leaves 3 and 9. Rows and columns are
    // single names and follow the same rules.
    const struct {
        int32_t names_attribute;
        std::vector<const char*> given;
        int32_t (*sync)(db_handle);
        int32_t indices_attribute;
        std::vector<int32_t> want;
    } cases[] = {
        {ATTR_SELECTED_NAMES, {"r2", "c1", "r0", "c3", "r2", "c1", "zz", "c0", "r1", "zz"},
         table_sync_selected_items, ATTR_SELECTED_ITEMS, {3, 9}},
        // An odd element left over pairs with nothing.
        {ATTR_SELECTED_NAMES, {"r1", "c0", "r2"}, table_sync_selected_items, ATTR_SELECTED_ITEMS, {4}},
        {ATTR_SELECTED_ROW_NAMES, {"r2", "q", "r0", "r2"}, table_sync_selected_rows, ATTR_SELECTED_ROWS, {0, 2}},
        {ATTR_SELECTED_COLUMN_NAMES, {"c3", "", "c1"}, table_sync_selected_columns, ATTR_SELECTED_COLUMNS, {1, 3}},
    };
    for (const auto& c : cases) {
        // Writes the names straight into the attribute; the sync called next then works out the
        // indices from them.
        ASSERT_EQ(_ui_attr_modify(t, c.names_attribute, c.given.data(), static_cast<int32_t>(c.given.size())), 0);
        ASSERT_EQ(c.sync(t), 0);
        EXPECT_EQ(ints(t, c.indices_attribute), c.want) << c.given.size();
    }

    // From indices to names the given order is kept, so 2, 0 gives r2, r0. This differs from the
    // other direction, which sorts. Index 7 below is past the four columns and is left out.
    ASSERT_EQ(set_ints(t, ATTR_SELECTED_ROWS, {2, 0}), 0);
    ASSERT_EQ(table_sync_selected_row_names(t), 0);
    EXPECT_EQ(texts(t, ATTR_SELECTED_ROW_NAMES), (std::vector<std::string>{"r2", "r0"}));
    ASSERT_EQ(set_ints(t, ATTR_SELECTED_COLUMNS, {3, 7}), 0);
    ASSERT_EQ(table_sync_selected_column_names(t), 0);
    EXPECT_EQ(texts(t, ATTR_SELECTED_COLUMN_NAMES), (std::vector<std::string>{"c3"}));
}

TEST_F(TableTest, LabelsFillTheCellsRowByRow)
{
    const db_handle t = grid(3, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // A text already in the cell, to show that the write replaces it: the same cell holds "n"
    // afterwards.
    ASSERT_EQ(table_set_cell_text(&table_cell_record(t, 1, 2)->label, u"old"), 0);
    // Each text fills one row and tabs separate its columns. A short text leaves the rest of its
    // row empty, and "extra" in the second is a fourth field for three columns and is dropped.
    const std::vector<const char16_t*> labels = {u"a\tb", u"\tm\tn\textra", u""};
    ASSERT_EQ(change(t, ATTR_LABELS, static_cast<int32_t>(labels.size()), labels.data()), 0) << printed;
    const struct {
        int32_t row;
        int32_t column;
        std::u16string want;
    } cases[] = {
        {0, 0, u"a"}, {0, 1, u"b"}, {0, 2, u""}, {1, 0, u""}, {1, 1, u"m"}, {1, 2, u"n"}, {2, 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(label_of(t, c.row, c.column), c.want) << c.row << "," << c.column;
    // Empty fields are kept as no label at all.
    EXPECT_EQ(table_cell_record(t, 0, 2)->label, nullptr);
    EXPECT_EQ(table_cell_record(t, 1, 0)->label, nullptr);
}

TEST_F(TableTest, EmptyTextsAreStoredAsNoneAndReadAsEmpty)
{
    const db_handle t = grid(1, 1);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    TableCellRecord* cell = table_cell_record(t, 0, 0);
    ASSERT_NE(cell, nullptr);
    // The setters take the address of the field because they replace the pointer in it, which is
    // how an empty text can turn it back to null.
    ASSERT_EQ(table_set_cell_text(&cell->label, u"label"), 0);
    ASSERT_EQ(table_set_cell_text(&cell->help_text, u"help"), 0);
    ASSERT_EQ(table_set_cell_link(&cell->link, "link"), 0);
    EXPECT_EQ(std::u16string(cell_text(cell->help_text)), u"help");
    EXPECT_EQ(std::string(cell_link(cell->link)), "link");
    // Both ways of giving no text are tried over an existing one: an empty string and null lead to
    // the same null field.
    ASSERT_EQ(table_set_cell_text(&cell->label, u""), 0);
    ASSERT_EQ(table_set_cell_text(&cell->help_text, nullptr), 0);
    ASSERT_EQ(table_set_cell_link(&cell->link, ""), 0);
    EXPECT_EQ(cell->label, nullptr);
    EXPECT_EQ(cell->help_text, nullptr);
    EXPECT_EQ(cell->link, nullptr);
    // Reading goes through cell_text and cell_link, which turn the null field into an empty
    // string, so readers need no null check of their own.
    EXPECT_EQ(std::u16string(cell_text(cell->label)), u"");
    EXPECT_EQ(std::string(cell_link(cell->link)), "");
}

// New names, even the same ones again, give a store of empty cells.
TEST_F(TableTest, NewNamesGiveAStoreOfEmptyCells)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(table_set_cell_text(&table_cell_record(t, 1, 1)->label, u"gone"), 0);
    ASSERT_EQ(change(t, ATTR_ROW_NAMES, 2, std::vector<const char*>{"r0", "r1"}.data()), 0) << printed;
    EXPECT_EQ(label_of(t, 1, 1), u"");
    // The label is set again before each change, because the step before has emptied the store and
    // the next check would otherwise pass without proving anything.
    ASSERT_EQ(table_set_cell_text(&table_cell_record(t, 1, 1)->label, u"gone"), 0);
    ASSERT_EQ(change(t, ATTR_ROW_NAMES, 2, std::vector<const char*>{"p", "q"}.data()), 0) << printed;
    EXPECT_EQ(label_of(t, 1, 1), u"");
    ASSERT_EQ(table_set_cell_text(&table_cell_record(t, 1, 1)->label, u"gone"), 0);
    ASSERT_EQ(change(t, ATTR_COLUMN_NAMES, 3, std::vector<const char*>{"x", "y", "z"}.data()), 0) << printed;
    EXPECT_EQ(label_of(t, 1, 1), u"");
    // The new store has the new width: column 2 did not exist while the Table had two columns.
    EXPECT_NE(table_cell_record(t, 1, 2), nullptr);
    // With no row names left there are no cells at all, although the three column names remain.
    ASSERT_EQ(change(t, ATTR_ROW_NAMES, 0, std::vector<const char*>{}.data()), 0) << printed;
    EXPECT_EQ(table_cell_record(t, 0, 0), nullptr);
}

TEST_F(TableTest, TheLastEnteredColumnPairsWithTheKeptRow)
{
    const db_handle t = grid(3, 4);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The row has to come first. Its name is only kept until a column name arrives; the two
    // together then give the position, here 2 * 4 + 1 = 9.
    ASSERT_EQ(change(t, ATTR_TABLE_LAST_ENTERED_ROW, "r2"), 0) << printed;
    ASSERT_EQ(change(t, ATTR_TABLE_LAST_ENTERED_COLUMN, "c1"), 0) << printed;
    EXPECT_EQ(attr(t, ATTR_LAST_ENTERED_ITEM_ID), 9);
    // The kept name is cleared once it has been used, so it cannot pair with a later column by
    // mistake.
    EXPECT_EQ(std::string(text_or_null(t, ATTR_TABLE_LAST_ENTERED_ROW)), "");
    // The row name was used: a second column alone names no row.
    EXPECT_EQ(change(t, ATTR_TABLE_LAST_ENTERED_COLUMN, "c0"), -1);
    EXPECT_TRUE(reported("Table: Row name is NULL for")) << printed;
    // The refused write leaves the last entered cell as it was.
    EXPECT_EQ(attr(t, ATTR_LAST_ENTERED_ITEM_ID), 9);
}

TEST_F(TableTest, FreeingTheStoreFreesEveryRowAndText)
{
    const db_handle t = grid(2, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const std::vector<const char16_t*> labels = {u"a\tb\tc", u"d"};
    ASSERT_EQ(change(t, ATTR_LABELS, 2, labels.data()), 0) << printed;
    // The fifth text: the labels above give a, b, c and d.
    ASSERT_EQ(table_set_cell_link(&table_cell_record(t, 1, 2)->link, "link"), 0);
    // The memory manager counts its blocks unless it hands each one to the
    // system's allocator (then a leak checker watches them instead).
    int64_t before = 0;
    int64_t after = 0;
    int64_t unused = 0;
    // The result tells whether the counts can be used at all. Only the first value matters here,
    // so the other three share one variable.
    const bool counted = memmgr_statistics(&before, &unused, &unused, &unused) == 0;
    table_free_cell_store(t);
    if (counted) {
        ASSERT_EQ(memmgr_statistics(&after, &unused, &unused, &unused), 0);
        // Two rows and five texts at least.
        EXPECT_GE(before - after, 7);
    }
    EXPECT_EQ(table_cell_record(t, 0, 0), nullptr);
    // A second free finds nothing to free.
    table_free_cell_store(t);

    // The Table's destroy frees a store it still has.
    ASSERT_EQ(table_ensure_cell_store(t), 0);
    // Gives the rebuilt store a text of its own, so that the destroy has more to free than empty
    // cells.
    ASSERT_EQ(table_set_cell_text(&table_cell_record(t, 0, 0)->label, u"x"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_delete_component_by_handle(component("l"), t), 0);
    printed = testing::internal::GetCapturedStderr();
    // The name no longer leads to a component, which shows that the Table itself is gone and not
    // just its store.
    EXPECT_EQ(component("t"), DB_HANDLE_ERROR) << printed;
}

} // namespace table
