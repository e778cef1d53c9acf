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

// Every test starts from the same tree: an expanded root holding one item "a", and the attribute
// columns A, B and C after the tree column "Default". A fatal failure here keeps the test body
// from running, so the bodies rely on that state without checking it again.
struct TreeOperationsTest : UndecoratedTreeTest {
    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        make("(t.TreeAttributeWindow 1)");
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        // Root is expanded so that "a" counts as shown; the viewable-item test and the collapse
        // through the old list both start from that.
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        ASSERT_EQ(insert("a", "root"), 0) << printed;
        const char* names[] = {"A", "B", "C"};
        // With null in place of an existing column's name, the three new ones land after Default
        // in array order.
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 3, names), 0) << printed;
    }
    // The operation run straight through the Tree's method, its own answer.
    template <typename... Args>
    int direct(int32_t operation, Args... args)
    {
        // The arguments are packed in call order and three zero slots follow. The zeros end a
        // variable attribute list that the caller left open, and keep the array from being empty
        // when there are no arguments, as in direct(2172).
        ui_attr_slot slots[] = {krn_slot(args)..., 0, 0, 0};
        // Running inside captured() makes the reports of this one call available to reported() and
        // printed. Output of earlier calls is gone by then, which the check for no "obsolete"
        // report relies on.
        return captured([&] { return tree_do_operation(made, operation, slots); });
    }
};

TEST_F(TreeOperationsTest, ColumnDeletionStopsAtTheFirstFailureKeepingWhatWentBefore)
{
    // "left" is the column list after the row has run. Rows share one tree, so each starts from
    // what the row before it left.
    struct Case {
        std::vector<const char*> names;
        int32_t count;
        int result;
        const char* left;
        const char* report;
    };
    // Order matters here: the third row removes C, so the later ones expect "Default A B". In
    // {"A", nullptr} the null is last and therefore met first, which is why A survives. The final
    // row empties the attribute pane.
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
        // An empty list is passed as a real null pointer, since data() of an empty vector need not
        // be null.
        const int result = operate(made, 2133, c.count, c.names.empty() ? nullptr : c.names.data());
        EXPECT_EQ(result, c.result) << c.count;
        EXPECT_EQ(columns(made), c.left) << c.count;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    // The pane exists for attribute columns alone; with only Default left it is no longer shown.
    EXPECT_FALSE(attribute_pane_shows(data)) << "the last attribute column went";
}

TEST_F(TreeOperationsTest, DeletionByIndexCountsTheAttributeColumnsOnly)
{
    // Index 0 is A and 7 is past the end. A is still there afterwards, so the bad index is met
    // before anything is deleted.
    const int32_t indices[] = {0, 7};
    EXPECT_EQ(operate(made, 2306, 2, indices), -1);
    EXPECT_TRUE(reported("Tree DeleteColumnsByIndex: Column does not exist")) << printed;
    EXPECT_EQ(columns(made), "Default A B C");
    const int32_t second[] = {1};
    // The tree column is not counted: A is 0, B is 1 and C is 2, so index 1 removes B.
    EXPECT_EQ(operate(made, 2306, 1, second), 0) << printed;
    EXPECT_EQ(columns(made), "Default A C");
    // This form takes the index itself instead of a count and an array. Index 0 is A, leaving C.
    EXPECT_EQ(operate(made, 2346, 0), 0) << printed;
    EXPECT_EQ(columns(made), "Default C");
}

TEST_F(TreeOperationsTest, IndexMinusOneNamesTheTreeColumn)
{
    // Attribute columns are numbered from 0, so -1 is free to stand for the tree column, which has
    // no number of its own among them.
    EXPECT_EQ(operate(made, OP_COLUMN_INDEX_MODIFY, -1, ATTR_LABEL, u"Items", 0), 0) << printed;
    // Stops the test before a string is built from a null title, which would be undefined
    // behaviour.
    ASSERT_NE(tree_column(data)->title, nullptr);
    EXPECT_EQ(std::u16string(tree_column(data)->title), u"Items");
    EXPECT_EQ(operate(made, OP_COLUMN_INDEX_MODIFY, 1, ATTR_LABEL, u"Second", 0), 0) << printed;
    EXPECT_EQ(std::u16string(find_column(data, "B")->title), u"Second");
    // Three attribute columns give the indexes 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(operate(made, OP_COLUMN_INDEX_MODIFY, 3, ATTR_LABEL, u"x", 0), -1);
    EXPECT_TRUE(reported("Tree ColumnIndexModify: Column does not exist")) << printed;
}

TEST_F(TreeOperationsTest, SashPercentagesAreClampedWhereverTheyAreKept)
{
    struct Case {
        int32_t asked;
        int32_t kept;
    };
    // The kept percentage stays within 5 to 95: 2 is raised to 5, 120 is lowered to 95, and 40
    // passes unchanged.
    for (const Case& c : {Case{2, 5}, Case{120, 95}, Case{40, 40}}) {
        ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, c.asked), 0) << printed;
        EXPECT_EQ(data->sash_percent, c.kept) << c.asked;
        int32_t answered = 0;
        // The obsolete query answers through its pointer with the clamped value, not the one asked
        // for, and still returns 0 although it reports itself obsolete.
        EXPECT_EQ(direct(2104, &answered), 0);
        EXPECT_EQ(answered, c.kept);
        EXPECT_TRUE(reported("Tree UI_tree_get_sash_pos_Op is obsolete - use UI_sash_position_Attr")) << printed;
    }
    const char* all[] = {"A", "B", "C"};
    // Deleting all attribute columns removes the pane, so the next reset has no sash to move.
    ASSERT_EQ(operate(made, 2133, 3, all), 0) << printed;
    ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, 2), 0);
    // The value is held in the initial-percentage attribute instead, already clamped from 2 to 5.
    // The fallback 0 would show up if the attribute had not been set.
    EXPECT_EQ(int_or(made, ATTR_TREE_INITIAL_SASH_PERCENT, 0), 5) << "without the pane the percentage waits";
}

TEST_F(TreeOperationsTest, AColumnIndexCountsHiddenAttributeColumns)
{
    // B is hidden, not deleted, so it keeps its place in the count and C must still answer 2
    // instead of 1.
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
        // The start value 99 tells the two failures apart: a missing column writes -1 to the
        // answer, while a null name returns before touching it.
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
    // A zero width would make the scaled result 0 as well, and the later comparison would prove
    // nothing.
    ASSERT_GT(item->width, 0);
    // Starting from -1 shows that the 0 expected without a drop item was really written.
    ui_point point{-1, -1};
    EXPECT_EQ(direct(2075, &point), 0);
    EXPECT_EQ(point.x, 0) << "no drop item";
    const int32_t thousandths[] = {500, 250};
    ASSERT_EQ(_ui_attr_modify(made, ATTR_CURSOR_POS, thousandths, 2), 0);
    // The drop item is set directly on the graph, so no drag has to be played through. The cursor
    // attribute alone is not enough: the position is scaled to this item's size.
    data->graph->drop = node("a");
    EXPECT_EQ(direct(2075, &point), 0);
    // The product is formed before the integer division. A width of 90 would give 90 * 500 / 1000
    // = 45, whereas dividing first would give 0.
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
    // For the insertions, the first name is the existing item or column to insert before and the
    // second is the new one. Hence "nope" fails as unknown, a second "a" fails as a duplicate, and
    // a null second name means nothing was specified.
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
        // These four operations take two names ahead of their attribute list, the others one. With
        // the wrong count, the ending 0 would be read as a name or a name as an attribute.
        const bool two = c.operation == 2160 || c.operation == 2161 || c.operation == 2331 || c.operation == 2335;
        const int result = two ? operate(made, c.operation, c.first, c.second, 0) : operate(made, c.operation, c.first, 0);
        EXPECT_EQ(result, -1) << c.operation;
        EXPECT_TRUE(reported(c.report)) << c.operation << ": " << printed;
    }
    // Columns must be as set up: in particular, the refused insertion before "nope" has not added
    // D.
    EXPECT_EQ(columns(made), "Default A B C");
}

TEST_F(TreeOperationsTest, InsertAndDeleteItemsThroughTheOperations)
{
    // "b" is the new item and "a" the sibling it goes before; the parent is named in the attribute
    // list, which the 0 ends.
    EXPECT_EQ(operate(made, 2331, "a", "b", ATTR_PARENT_NAME, "root", 0), 0) << printed;
    int32_t found = 0;
    // Existence is answered through the pointer as 1 or 0, and the call returns 0 in both cases. A
    // null name is an error and returns -1.
    EXPECT_EQ(direct(2219, "b", &found), 0);
    EXPECT_EQ(found, 1);
    // A count of 0 is a valid empty request even with a null list, while a negative count is
    // refused with a report.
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
    // The rows build on each other. After {"a", "B"} is stored, a pair with one unknown name
    // leaves both halves as they were. An empty string is accepted for either half, and a null
    // item clears both, so the "C" beside it is not kept.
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
        // Both answers are strings the caller owns and must release with freemem. A cleared half
        // comes back as an empty string, not null.
        ASSERT_EQ(direct(2214, &item, &column), 0);
        EXPECT_STREQ(item, c.got_item);
        EXPECT_STREQ(column, c.got_column);
        freemem(item);
        freemem(column);
    }
    // The pointers start at a non-null dummy value so the null checks below prove that the
    // operation wrote them. They are never dereferenced or freed.
    char* item = reinterpret_cast<char*>(1);
    char* column = reinterpret_cast<char*>(1);
    EXPECT_EQ(direct(2222, &item, &column), 0);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(column, nullptr);
}

TEST_F(TreeOperationsTest, PrivateQueriesAndAnUnknownIdReachTheirAnswers)
{
    // The closing state is set through its attribute, so the query that follows has something
    // other than 0 to answer.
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
    // A chain root, p, k, g is built with p and k collapsed, so expanding one level and expanding
    // the whole branch give different results.
    ASSERT_EQ(insert("p", "root"), 0) << printed;
    ASSERT_EQ(insert("k", "p"), 0) << printed;
    ASSERT_EQ(insert("g", "k"), 0) << printed;
    // The last argument 0 opens p alone: k appears, but g stays hidden below the collapsed k.
    EXPECT_EQ(direct(2036, "p", 0), 0) << printed;
    EXPECT_TRUE(reported("UI_tree_node_expand_Op is obsolete - use UI_item_modify_Op")) << printed;
    EXPECT_TRUE(tree_item_shown(node("k")));
    EXPECT_FALSE(tree_item_shown(node("g"))) << "one level";
    EXPECT_EQ(direct(2037, "p"), 0) << printed;
    EXPECT_TRUE(reported("UI_tree_node_collapse_Op is obsolete - use UI_item_modify_Op")) << printed;
    EXPECT_FALSE(tree_item_shown(node("k")));
    // With 1, k is opened as well and g becomes visible.
    EXPECT_EQ(direct(2036, "p", 1), 0) << printed;
    EXPECT_FALSE(reported("obsolete")) << "the whole branch is no obsolete form";
    EXPECT_TRUE(tree_item_shown(node("g")));
    EXPECT_EQ(direct(2035, "a", "renamed"), 0) << printed;
    EXPECT_TRUE(reported("Tree UI_tree_node_rename_Op is obsolete - use UI_item_modify_Op")) << printed;
    // The old name must find nothing and the new one must find the item, so the rename leaves no
    // second entry behind.
    EXPECT_EQ(node("a"), nullptr);
    ASSERT_NE(node("renamed"), nullptr);
    // g moves from k to directly below root; the null gives no sibling to go before.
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
    // Only the last row succeeds, so the refused ones can all expect the full column list. Default
    // is refused like an unknown name.
    const Case cases[] = {
        {nullptr, -1, "Default A B C", "Tree DeleteAttrCol: Column name is NULL for"},
        {"nope", -1, "Default A B C", "does not contain a column named nope"},
        {"Default", -1, "Default A B C", "does not contain a column named Default"},
        {"B", 0, "Default A C", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(direct(2008, c.name), c.result);
        EXPECT_EQ(columns(made), c.left);
        // The obsolete notice is given on refused calls too, beside the report of the error
        // itself.
        EXPECT_TRUE(reported("Tree UI_tree_delete_attr_col_Op is obsolete - use UI_delete_column_Op")) << printed;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
}

} // namespace

namespace {

// The old node attribute lists: {mask, value} pairs ended by mask 0.
struct TreeObsoleteNodesTest : TreeOperationsTest {
    std::u16string label_of(const char* name)
    {
        const uiGraphNode* item = node(name);
        return item != nullptr && item->label != nullptr ? std::u16string(item->label) : u"<none>";
    }
};

TEST_F(TreeObsoleteNodesTest, AddingThroughTheOldFormsChecksLikeInsertItem)
{
    struct Case {
        int32_t operation;
        const char* name;
        const char16_t* label;
        const char* parent;
        const char* before; // 2030 only
        uint64_t mask;      // one pair, 0 for none
        intptr_t value;
        int result;
        const char* report;
    };
    // A null parent asks for a second root, so "r2" is refused. "n3" passes the same null but
    // names its parent in the list and is accepted.
    const Case cases[] = {
        {2029, "n1", u"One", "root", nullptr, GINFO_HELP, reinterpret_cast<intptr_t>(u"tip"), 0,
         "Tree UI_tree_node_add_Op is obsolete - use UI_insert_item_Op"},
        {2030, "n0", u"Zero", "root", "a", 0, 0, 0, "Tree UI_tree_node_add_before_Op is obsolete - use UI_insert_item_Op"},
        {2029, "r2", u"x", nullptr, nullptr, 0, 0, -1, "tree_node_add: Root Node already exists"},
        {2029, "n2", u"x", "nope", nullptr, 0, 0, -1, "tree_node_add: Parent Node <nope> not found"},
        // The parent given in the list stands for the argument.
        {2029, "n3", u"Three", nullptr, nullptr, GINFO_PARENTS, reinterpret_cast<intptr_t>("a"), 0, ""},
        // Counts are answers, never given.
        {2029, "n4", u"x", "root", nullptr, GINFO_CHILD_COUNT, 2, -1, "cannot be given to a new item"},
    };
    for (const Case& c : cases) {
        // Operation 2030 has one more argument than 2029, the sibling to insert before, placed
        // ahead of the list. Where a row has no pair, its mask 0 already ends the list and the
        // value after it means nothing.
        const int result = c.operation == 2029
                               ? direct(2029, c.name, c.label, c.parent, nullptr, c.mask, c.value, 0)
                               : direct(2030, c.name, c.label, c.parent, nullptr, c.before, c.mask, c.value, 0);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_TRUE(reported(c.report)) << c.name << ": " << printed;
        // A refused addition must leave no item behind, and an accepted one must be found by its
        // name.
        EXPECT_EQ(node(c.name) != nullptr, c.result == 0) << c.name;
    }
    EXPECT_EQ(label_of("n1"), u"One");
    EXPECT_EQ(std::u16string(node("n1")->help), u"tip");
    EXPECT_EQ(_ui_graph_prev_sibling(node("a")), node("n0")) << "before its sibling";
    EXPECT_EQ(tree_item_parent(node("n3")), node("a"));
}

TEST_F(TreeObsoleteNodesTest, ModifyingThroughTheOldFormNamesEachMaskItChanges)
{
    // Two pairs are given, {label, "New"} and {sensitive, 0}, then the ending 0. Each pair gets
    // its own obsolete notice.
    EXPECT_EQ(direct(2033, "a", GINFO_LABEL, u"New", GINFO_SENSITIVE, 0, 0), 0) << printed;
    EXPECT_TRUE(reported("UI_tree_node_modify_Op of UI_TREE_NODE_LABEL is obsolete - use UI_item_modify_Op"))
        << printed;
    EXPECT_TRUE(reported("UI_tree_node_modify_Op of UI_TREE_NODE_SENSITIVE is obsolete")) << printed;
    EXPECT_EQ(label_of("a"), u"New");
    EXPECT_EQ(node("a")->flags & NODE_SENSITIVE, 0u);
    // A refused mask leaves the whole request undone.
    EXPECT_EQ(direct(2033, "a", GINFO_LABEL, u"Other", GINFO_PARENTS, "root", 0), -1);
    EXPECT_TRUE(reported("cannot be modified")) << printed;
    EXPECT_EQ(label_of("a"), u"New");
    EXPECT_EQ(direct(2033, "nope", GINFO_LABEL, u"x", 0), -1);
    EXPECT_TRUE(reported("tree_node_modify: Node <nope> not found")) << printed;
    // Collapsing through the list goes the way of every item change.
    ASSERT_EQ(direct(2033, "root", GINFO_EXPANDED, 0, 0), 0) << printed;
    EXPECT_FALSE(tree_item_shown(node("a")));
}

TEST_F(TreeObsoleteNodesTest, InquiringThroughTheOldFormAnswersCopies)
{
    ASSERT_EQ(insert("k", "a"), 0) << printed;
    char16_t* label = nullptr;
    char* parent = nullptr;
    char** children = nullptr;
    // Both numbers start at -1, which is neither expected answer, so a value that was never
    // written would be noticed.
    int32_t count = -1;
    int32_t selected = -1;
    // In an inquiry, each mask is followed by the address that receives its answer, where a
    // modification would have the value.
    ASSERT_EQ(direct(2034, "a", GINFO_LABEL, &label, GINFO_PARENTS, &parent, GINFO_CHILD_COUNT, &count,
                     GINFO_CHILDREN, &children, GINFO_SELECTED, &selected, 0),
              0)
        << printed;
    EXPECT_TRUE(reported("UI_tree_node_inquire_Op of UI_TREE_NODE_CHILDREN is obsolete - use UI_item_inquire_Op"))
        << printed;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label), u"") << "no label reads empty";
    ASSERT_NE(parent, nullptr);
    EXPECT_STREQ(parent, "root");
    EXPECT_EQ(count, 1);
    ASSERT_NE(children, nullptr);
    // The children come as an array of names ended by a null pointer: here "k", then null.
    EXPECT_STREQ(children[0], "k");
    EXPECT_EQ(children[1], nullptr);
    EXPECT_EQ(selected, 0);
    freemem(label);
    freemem(parent);
    // Each name is an allocation of its own, so the names are freed before the array that holds
    // them.
    freemem(children[0]);
    freemem(children);
    EXPECT_EQ(direct(2034, "nope", GINFO_LABEL, &label, 0), -1);
    EXPECT_TRUE(reported("tree_inquire_node: Node <nope> not found")) << printed;
    EXPECT_EQ(direct(2034, "a", GINFO_TYPE_MAKER, &label, 0), -1);
}

TEST_F(TreeObsoleteNodesTest, CellTextGoesThroughTheOldFormsIntoABoundedBuffer)
{
    EXPECT_EQ(direct(2043, "a", u"cell", "B"), 0) << printed;
    EXPECT_TRUE(reported("Tree UI_tree_set_node_display_attr_Op is obsolete - use UI_cell_modify_Op")) << printed;
    struct Case {
        int32_t size;
        int copied;
        std::u16string text;
    };
    // The size counts the terminator: 3 leaves room for "ce", 1 for none of the text, and 10 holds
    // all four characters of "cell".
    for (const Case& c : {Case{3, 2, u"ce"}, Case{10, 4, u"cell"}, Case{1, 0, u""}}) {
        // The # filling shows whether the terminator was written at the right place. The 0 in the
        // last element keeps the string read below inside the buffer if it was not.
        char16_t buffer[10] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#', 0};
        int32_t answered = -1;
        // The number of characters copied, without the terminator, is both the return value and
        // the answer through the pointer.
        EXPECT_EQ(direct(2044, "a", "B", buffer, c.size, &answered), c.copied) << c.size;
        EXPECT_EQ(answered, c.copied);
        EXPECT_EQ(std::u16string(buffer), c.text) << c.size;
        EXPECT_TRUE(reported("Tree UI_tree_get_node_display_attr_Op is obsolete - use UI_cell_inquire_Op"));
    }
    EXPECT_EQ(direct(2043, "a", u"x", "Z"), -1);
    EXPECT_TRUE(reported("tree_node_set_cell_attr: Column <Z> does not exist")) << printed;
}

TEST_F(TreeObsoleteNodesTest, OldColumnListsCreateModifyAndInquire)
{
    EXPECT_EQ(direct(2040, "D", CDESC_TITLE, u"Dee", CDESC_WIDTH, 7, 0), 0) << printed;
    EXPECT_EQ(columns(made), "Default A B C D");
    // The width given in the list is kept in the column's chars field.
    EXPECT_EQ(find_column(data, "D")->chars, 7);
    EXPECT_EQ(direct(2041, "D", CDESC_JUSTIFY, 3, 0), 0) << printed;
    EXPECT_TRUE(reported("Tree UI_tree_modify_attr_col_Op is obsolete - use UI_column_modify_Op")) << printed;
    EXPECT_TRUE(reported("UI_tree_modify_attr_col_Op of UI_TREE_COLUMN_JUSTIFY is obsolete")) << printed;
    char16_t* title = nullptr;
    int32_t justify = 0;
    int32_t width = 0;
    // Visibility was not given when D was created; the answer 1 shows that a new column is visible
    // by default.
    int32_t visible = -1;
    EXPECT_EQ(direct(2042, "D", CDESC_TITLE, &title, CDESC_JUSTIFY, &justify, CDESC_WIDTH, &width, CDESC_VISIBLE,
                     &visible, 0),
              0)
        << printed;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::u16string(title), u"Dee");
    freemem(title);
    EXPECT_EQ(justify, 3);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(visible, 1);
    struct Case {
        int32_t operation;
        const char* name;
        int64_t mask;
        const char* report;
    };
    const Case cases[] = {
        {2042, nullptr, CDESC_WIDTH, "tree_inquire_column: Column name is NULL"},
        {2042, "", CDESC_WIDTH, "tree_inquire_column: Illegal zero length column name"},
        {2041, nullptr, CDESC_WIDTH, "tree_modify_column: Column name is NULL"},
        {2041, "D", CDESC_POPUP_MENU, "is not known"},
        {2041, "D", CDESC_JUSTIFY, "Unsupported justification option 9"},
    };
    for (const Case& c : cases) {
        int32_t out = 0;
        // An inquiry needs an address after the mask and a modification a value, so the two calls
        // differ. The value 9 is what the justification report quotes.
        const int result = c.operation == 2042 ? direct(c.operation, c.name, c.mask, &out, 0)
                                               : direct(c.operation, c.name, c.mask, 9, 0);
        EXPECT_EQ(result, -1) << c.report;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    // The refused justification 9 has left the earlier value 3 in place.
    EXPECT_EQ(find_column(data, "D")->justify, 3);
}

TEST_F(TreeObsoleteNodesTest, ViewableItemsRunBetweenTwoShownItemsInDisplayOrder)
{
    // Display order becomes root, a, b, b1, c. The item c1 exists but is hidden, because c is not
    // expanded.
    ASSERT_EQ(insert("b", "root", {ATTR_EXPANDED, 1}), 0) << printed;
    ASSERT_EQ(insert("b1", "b"), 0) << printed;
    ASSERT_EQ(insert("c", "root"), 0) << printed;
    ASSERT_EQ(insert("c1", "c"), 0) << printed; // c stays collapsed
    struct Case {
        const char* first;
        const char* last;
        int result;
        std::vector<std::string> names;
    };
    // Both ends are included and may be given in either order, with the answer always running in
    // display order. A range ending at the hidden c1 fails just as one ending at an unknown name
    // does.
    const Case cases[] = {
        {"a", "c", 0, {"a", "b", "b1", "c"}},
        {"c", "a", 0, {"a", "b", "b1", "c"}},
        {"b1", "b1", 0, {"b1"}},
        {"root", "b", 0, {"root", "a", "b"}},
        {"a", "c1", -1, {}},
        {"a", "nope", -1, {}},
    };
    for (const Case& c : cases) {
        int32_t count = -1;
        char** names = nullptr;
        EXPECT_EQ(direct(2308, c.first, c.last, &count, &names), c.result) << c.first << " " << c.last;
        std::vector<std::string> got;
        // The list ends with a null pointer, and each name is freed once it has been copied. After
        // a failure names is still null, so the loop does not run.
        for (int32_t i = 0; names != nullptr && names[i] != nullptr; ++i) {
            got.emplace_back(names[i]);
            freemem(names[i]);
        }
        freemem(names);
        EXPECT_EQ(got, c.names) << c.first << " " << c.last;
        // Count starts at -1, so the failing rows also check that it is set to 0.
        EXPECT_EQ(count, static_cast<int32_t>(c.names.size()));
    }
    int32_t count = 0;
    EXPECT_EQ(direct(2308, nullptr, "a", &count, nullptr), -1);
    EXPECT_TRUE(reported("Tree GetViewableNodes: Node name is NULL for")) << printed;
    // Both names are valid here, so the null count is what gets the call refused.
    EXPECT_EQ(direct(2308, "a", "b", nullptr, nullptr), -1);
    EXPECT_TRUE(reported("Tree GetViewableNodes: Count is NULL for")) << printed;
}

} // namespace
