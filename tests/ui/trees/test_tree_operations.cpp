// The Tree's operations at display kind 0: the checks of their arguments
// with the reports they give, column deletion that stops at the first
// failure, the sash and column index operations, the obsolete ones, the
// cursor position scaled to the drop item, and the superclass's share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using namespace tree;

struct TreeOperationsTest : UndecoratedTreeTest {
    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        make("(t.TreeAttributeWindow 1)");
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        ASSERT_EQ(insert("a", "root"), 0) << printed;
        const char* names[] = {"A", "B", "C"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 3, names), 0) << printed;
    }
    // The operation run straight through the Tree's method, its own answer.
    template <typename... Args>
    int direct(int32_t operation, Args... args)
    {
        ui_attr_slot slots[] = {krn_slot(args)..., 0, 0, 0};
        return captured([&] { return tree_do_operation(made, operation, slots); });
    }
};

TEST_F(TreeOperationsTest, ColumnDeletionStopsAtTheFirstFailureKeepingWhatWentBefore)
{
    struct Case {
        std::vector<const char*> names;
        int32_t count;
        int result;
        const char* left;
        const char* report;
    };
    const Case cases[] = {
        {{"A"}, 0, 0, "Default A B C", ""},
        {{}, -1, -1, "Default A B C", "Tree DeleteColumns: No columns specified"},
        // From the last name to the first: C goes, the missing one stops it.
        {{"A", "missing", "C"}, 3, -1, "Default A B", "does not contain a column named missing"},
        {{"A", nullptr}, 2, -1, "Default A B", "Tree DeleteColumns: Column name if NULL"},
        // The tree column shows the items: it is refused like a missing one.
        {{"Default"}, 1, -1, "Default A B", "does not contain a column named Default"},
        {{"B", "A"}, 2, 0, "Default", ""},
    };
    for (const Case& c : cases) {
        const int result = operate(made, 2133, c.count, c.names.empty() ? nullptr : c.names.data());
        EXPECT_EQ(result, c.result) << c.count;
        EXPECT_EQ(columns(made), c.left) << c.count;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    EXPECT_FALSE(attribute_pane_shows(data)) << "the last attribute column went";
}

TEST_F(TreeOperationsTest, DeletionByIndexCountsTheAttributeColumnsOnly)
{
    const int32_t indices[] = {0, 7};
    EXPECT_EQ(operate(made, 2306, 2, indices), -1);
    EXPECT_TRUE(reported("Tree DeleteColumnsByIndex: Column does not exist")) << printed;
    EXPECT_EQ(columns(made), "Default A B C");
    const int32_t second[] = {1};
    EXPECT_EQ(operate(made, 2306, 1, second), 0) << printed;
    EXPECT_EQ(columns(made), "Default A C");
    EXPECT_EQ(operate(made, 2346, 0), 0) << printed;
    EXPECT_EQ(columns(made), "Default C");
}

TEST_F(TreeOperationsTest, IndexMinusOneNamesTheTreeColumn)
{
    EXPECT_EQ(operate(made, OP_COLUMN_INDEX_MODIFY, -1, ATTR_LABEL, u"Items", 0), 0) << printed;
    ASSERT_NE(tree_column(data)->title, nullptr);
    EXPECT_EQ(std::u16string(tree_column(data)->title), u"Items");
    EXPECT_EQ(operate(made, OP_COLUMN_INDEX_MODIFY, 1, ATTR_LABEL, u"Second", 0), 0) << printed;
    EXPECT_EQ(std::u16string(find_column(data, "B")->title), u"Second");
    EXPECT_EQ(operate(made, OP_COLUMN_INDEX_MODIFY, 3, ATTR_LABEL, u"x", 0), -1);
    EXPECT_TRUE(reported("Tree ColumnIndexModify: Column does not exist")) << printed;
}

TEST_F(TreeOperationsTest, SashPercentagesAreClampedWhereverTheyAreKept)
{
    struct Case {
        int32_t asked;
        int32_t kept;
    };
    for (const Case& c : {Case{2, 5}, Case{120, 95}, Case{40, 40}}) {
        ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, c.asked), 0) << printed;
        EXPECT_EQ(data->sash_percent, c.kept) << c.asked;
        int32_t answered = 0;
        EXPECT_EQ(direct(2104, &answered), 0);
        EXPECT_EQ(answered, c.kept);
        EXPECT_TRUE(reported("Tree UI_tree_get_sash_pos_Op is obsolete - use UI_sash_position_Attr")) << printed;
    }
    const char* all[] = {"A", "B", "C"};
    ASSERT_EQ(operate(made, 2133, 3, all), 0) << printed;
    ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, 2), 0);
    EXPECT_EQ(int_or(made, ATTR_TREE_INITIAL_SASH_PERCENT, 0), 5) << "without the pane the percentage waits";
}

TEST_F(TreeOperationsTest, AColumnIndexCountsHiddenAttributeColumns)
{
    ASSERT_EQ(operate(made, OP_COLUMN_MODIFY, "B", ATTR_VISIBLE, 0, 0), 0) << printed;
    struct Case {
        const char* name;
        int result;
        int32_t index;
        const char* report;
    };
    const Case cases[] = {
        {"A", 0, 0, ""},
        {"C", 0, 2, ""},
        {"missing", -1, -1, "Tree GetColumnIndex: Column does not exist"},
        {nullptr, -1, 99, "Tree GetColumnIndex: Column name is NULL"},
    };
    for (const Case& c : cases) {
        int32_t index = 99;
        EXPECT_EQ(direct(2179, c.name, &index), c.result);
        EXPECT_EQ(index, c.index) << (c.name != nullptr ? c.name : "null");
        EXPECT_TRUE(reported("Tree UI_get_column_index_Op is obsolete - use UI_column_inquire_Op")) << printed;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
}

TEST_F(TreeOperationsTest, TheCursorPositionIsInThousandthsOfTheDropItem)
{
    const uiGraphNode* item = node("a");
    ASSERT_GT(item->width, 0);
    ui_point point{-1, -1};
    EXPECT_EQ(direct(2075, &point), 0);
    EXPECT_EQ(point.x, 0) << "no drop item";
    const int32_t thousandths[] = {500, 250};
    ASSERT_EQ(_ui_attr_modify(made, ATTR_CURSOR_POS, thousandths, 2), 0);
    data->graph->drop = node("a");
    EXPECT_EQ(direct(2075, &point), 0);
    EXPECT_EQ(point.x, item->width * 500 / 1000);
    EXPECT_EQ(point.y, item->height * 250 / 1000);
    EXPECT_EQ(direct(2075, nullptr), -1);
}

TEST_F(TreeOperationsTest, ItemAndCellOperationsCheckTheirNames)
{
    struct Case {
        int32_t operation;
        const char* first;
        const char* second;
        const char* report;
    };
    const Case cases[] = {
        {2201, nullptr, nullptr, "Tree ItemModify: Item name is NULL for"},
        {2202, "nope", nullptr, "does not contain an item named nope"},
        {2187, nullptr, nullptr, "Tree RowInquire: Item name is NULL for"},
        {2160, nullptr, "A", "Tree CellModify: Node name is NULL"},
        {2161, "a", nullptr, "Tree CellInquire: Column name is NULL"},
        {2189, nullptr, nullptr, "Tree ColumnModify: Column name is NULL"},
        {2190, "nope", nullptr, "Tree ColumnInquire: Column does not exist"},
        {2331, "nope", "x", "does not contain an item named nope"},
        {2331, "a", "a", "already contains an item named a"},
        {2331, "a", nullptr, "Tree InsertItem: No item specified"},
        {2335, nullptr, nullptr, "Tree InsertColumn: No column specified"},
        {2335, "nope", "D", "Tree InsertColumn: Column does not exist"},
        {2221, nullptr, nullptr, "Tree GetDragCell: Node name is NULL"},
    };
    for (const Case& c : cases) {
        const bool two = c.operation == 2160 || c.operation == 2161 || c.operation == 2331 || c.operation == 2335;
        const int result = two ? operate(made, c.operation, c.first, c.second, 0) : operate(made, c.operation, c.first, 0);
        EXPECT_EQ(result, -1) << c.operation;
        EXPECT_TRUE(reported(c.report)) << c.operation << ": " << printed;
    }
    EXPECT_EQ(columns(made), "Default A B C");
}

TEST_F(TreeOperationsTest, InsertAndDeleteItemsThroughTheOperations)
{
    EXPECT_EQ(operate(made, 2331, "a", "b", ATTR_PARENT_NAME, "root", 0), 0) << printed;
    int32_t found = 0;
    EXPECT_EQ(direct(2219, "b", &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(operate(made, 2205, 0, nullptr), 0) << "no items: nothing to do";
    EXPECT_EQ(operate(made, 2205, -1, nullptr), -1);
    EXPECT_TRUE(reported("Tree DeleteItems: No items specified")) << printed;
    EXPECT_EQ(operate(made, 2341, "b"), 0) << printed;
    EXPECT_EQ(direct(2219, "b", &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(direct(2219, nullptr, &found), -1);
}

TEST_F(TreeOperationsTest, TheLastEnteredCellIsSetWholeOrNotAtAll)
{
    struct Case {
        const char* item;
        const char* column;
        int result;
        const char* got_item;
        const char* got_column;
    };
    const Case cases[] = {
        {"a", "B", 0, "a", "B"},
        {"nope", "B", -1, "a", "B"},
        {"a", "nope", -1, "a", "B"},
        {"", "C", 0, "", "C"},
        {"root", "", 0, "root", ""},
        {nullptr, "C", 0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(direct(2215, c.item, c.column), c.result);
        char* item = nullptr;
        char* column = nullptr;
        ASSERT_EQ(direct(2214, &item, &column), 0);
        EXPECT_STREQ(item, c.got_item);
        EXPECT_STREQ(column, c.got_column);
        freemem(item);
        freemem(column);
    }
    char* item = reinterpret_cast<char*>(1);
    char* column = reinterpret_cast<char*>(1);
    EXPECT_EQ(direct(2222, &item, &column), 0);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(column, nullptr);
}

TEST_F(TreeOperationsTest, PrivateQueriesAndAnUnknownIdReachTheirAnswers)
{
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_CLOSING, 1), 0);
    EXPECT_EQ(direct(2312, 3), 1) << "the closing state";
    EXPECT_EQ(direct(2137, UI_ACTION_TRIGGER), 0) << "Trigger is not recorded";
    EXPECT_EQ(direct(2172), 0);
    // The generic operations are the superclass's.
    EXPECT_EQ(direct(2003, nullptr, nullptr), -1);
    EXPECT_TRUE(reported("GetComponentSize: Arguments are NULL for")) << printed;
}

} // namespace

namespace {

TEST_F(TreeOperationsTest, TheObsoleteItemOperationsAnnounceThemselvesAndStillWork)
{
    ASSERT_EQ(insert("p", "root"), 0) << printed;
    ASSERT_EQ(insert("k", "p"), 0) << printed;
    ASSERT_EQ(insert("g", "k"), 0) << printed;
    EXPECT_EQ(direct(2036, "p", 0), 0) << printed;
    EXPECT_TRUE(reported("UI_tree_node_expand_Op is obsolete - use UI_item_modify_Op")) << printed;
    EXPECT_TRUE(tree_item_shown(node("k")));
    EXPECT_FALSE(tree_item_shown(node("g"))) << "one level";
    EXPECT_EQ(direct(2037, "p"), 0) << printed;
    EXPECT_TRUE(reported("UI_tree_node_collapse_Op is obsolete - use UI_item_modify_Op")) << printed;
    EXPECT_FALSE(tree_item_shown(node("k")));
    EXPECT_EQ(direct(2036, "p", 1), 0) << printed;
    EXPECT_FALSE(reported("obsolete")) << "the whole branch is no obsolete form";
    EXPECT_TRUE(tree_item_shown(node("g")));
    EXPECT_EQ(direct(2035, "a", "renamed"), 0) << printed;
    EXPECT_TRUE(reported("Tree UI_tree_node_rename_Op is obsolete - use UI_item_modify_Op")) << printed;
    EXPECT_EQ(node("a"), nullptr);
    ASSERT_NE(node("renamed"), nullptr);
    EXPECT_EQ(direct(2032, "g", "root", nullptr), 0) << printed;
    EXPECT_EQ(tree_item_parent(node("g")), node("root"));
    EXPECT_EQ(direct(2031, "renamed"), 0) << printed;
    EXPECT_EQ(node("renamed"), nullptr);
    EXPECT_EQ(direct(2031, "nope"), -1);
}

TEST_F(TreeOperationsTest, TheObsoleteColumnDeletionChecksItsName)
{
    struct Case {
        const char* name;
        int result;
        const char* left;
        const char* report;
    };
    const Case cases[] = {
        {nullptr, -1, "Default A B C", "Tree DeleteAttrCol: Column name is NULL for"},
        {"nope", -1, "Default A B C", "does not contain a column named nope"},
        {"Default", -1, "Default A B C", "does not contain a column named Default"},
        {"B", 0, "Default A C", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(direct(2008, c.name), c.result);
        EXPECT_EQ(columns(made), c.left);
        EXPECT_TRUE(reported("Tree UI_tree_delete_attr_col_Op is obsolete - use UI_delete_column_Op")) << printed;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
}

} // namespace
