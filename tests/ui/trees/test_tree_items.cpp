// The Tree's items: the node requests with their refusals, placement of
// inserted items, check states through the item front ends, the cells
// with their defaults and redraw queue, subtree deletion, the lists of
// items of a node type, and the node types kept in step with their six
// arrays. All at display kind 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_instances.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

using namespace tree;

// Fixture of the item tests. insert, request and expand put a change to the Tree and return its
// result; the tests then compare node flags, sibling order and the component's attributes with
// what the change should have done, and match the text in printed when a change is refused. The
// node type tests further down derive from it.
struct TreeItemsTest : UndecoratedTreeTest {
    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        make("(t.TreeAttributeWindow 1)");
        // The first resize realises the graph and ends the set-up's batch.
        const ui_rect area{0, 0, 400, 300};
        // A null or unrealised graph would stop the later tests early, so both checks are ASSERTs;
        // those need a void function, which SetUp is.
        ASSERT_EQ(tree_resize(made, &area), 0);
        ASSERT_EQ(data->graph->batch, 0);
    }
    // The children of an item, joined by spaces.
    std::string children(const char* name)
    {
        // The sibling links are followed from the first child, so the string gives the order in
        // the graph and leaves out grandchildren: after family(), children("root") is "a b c"
        // without a1.
        std::string names;
        for (uiGraphNode* child = _ui_graph_first_child(node(name)); child != nullptr;
             child = _ui_graph_next_sibling(child))
            names += (names.empty() ? "" : " ") + std::string(child->name);
        return names;
    }
    // Goes straight to tree_node_request, past the checks of the insert helper. The request starts
    // zeroed, so a name left out stays null: an insert without a parent asks for a root, a move
    // without a before name puts the item last. new_name matters to a rename alone.
    int request(int32_t kind, const char* name, const char* parent = nullptr, const char* before = nullptr,
                const char* new_name = nullptr)
    {
        TreeNodeRequest r{};
        r.info.request = kind;
        r.info.name = name;
        r.info.parent_name = parent;
        r.info.before_name = before;
        r.new_name = new_name;
        return captured([&] { return tree_node_request(data, &r); });
    }
    // GINFO_EXPANDED is the one bit in the mask, so the expanded state is the one field of the
    // zeroed info that is offered as a change.
    int expand(const char* name, int32_t state)
    {
        TreeNodeRequest r{};
        r.info.request = NODE_REQ_MODIFY;
        r.info.name = name;
        r.info.mask = GINFO_EXPANDED;
        r.info.expanded = state;
        return captured([&] { return tree_node_request(data, &r); });
    }
    // root with children a b c; a has a1.
    void family()
    {
        // The root is expanded and a is not, so a, b and c are shown while a1 starts hidden. The
        // tests on moves, expansion and walks count on this, and on the creation order root, a, b,
        // c, a1.
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(insert(name, "root"), 0) << printed;
        ASSERT_EQ(insert("a1", "a"), 0) << printed;
    }
};

// A second root is refused at two levels with two messages. The insert helper is stopped by the
// missing parent name; the bare request gets as far as tree_node_add, which finds the root in
// place.
TEST_F(TreeItemsTest, ATreeHasOneRoot)
{
    ASSERT_EQ(insert("root", nullptr), 0) << printed;
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_ROOT_NODE), "root");
    EXPECT_EQ(insert("other", nullptr), -1);
    EXPECT_TRUE(reported("Tree: Parent name is NULL for")) << printed;
    EXPECT_EQ(request(NODE_REQ_INSERT, "other"), -1);
    EXPECT_TRUE(reported("tree_node_add: Root Node already exists")) << printed;
    // Neither refusal may leave a half-made node that could be found by name.
    EXPECT_EQ(node("other"), nullptr);
}

// A selection asked for at insertion is dropped when the item comes in hidden, while the same
// request under an expanded parent is honoured.
TEST_F(TreeItemsTest, AChildOfACollapsedParentIsHiddenAndNotSelected)
{
    // Without ATTR_EXPANDED the root is collapsed, which is what hides its first child.
    ASSERT_EQ(insert("root", nullptr), 0) << printed;
    ASSERT_EQ(insert("hidden", "root", {ATTR_SELECTED, 1}), 0) << printed;
    EXPECT_FALSE(tree_item_shown(node("hidden")));
    EXPECT_EQ(node("hidden")->flags & NODE_SELECTED, 0u);
    ASSERT_EQ(expand("root", 1), 0) << printed;
    EXPECT_TRUE(tree_item_shown(node("hidden"))) << "expanding the parent shows it";
    // The same insertion as before, now under the expanded root: the parent's state is the sole
    // difference between the two outcomes.
    ASSERT_EQ(insert("shown", "root", {ATTR_SELECTED, 1}), 0) << printed;
    EXPECT_TRUE(tree_item_shown(node("shown")));
    EXPECT_NE(node("shown")->flags & NODE_SELECTED, 0u);
}

// An index picks a child of the parent to stand next to, and _RelativePlacement picks the side. A
// named child can take the place of the index.
TEST_F(TreeItemsTest, InsertionByIndexCountsTheParentsChildren)
{
    struct Case {
        int32_t index;
        int32_t after; // _RelativePlacement
        const char* want;
    };
    // With children a b c, index 0 is a: placement 1 gives "a new b c", placement 0 "new a b c".
    // An index past the end, such as 7, appends with either placement. With -1 the placement picks
    // the end of the list: 1 puts the item first, 0 puts it last.
    const Case cases[] = {
        {0, 1, "a new b c"}, {0, 0, "new a b c"}, {7, 1, "a b c new"},
        {7, 0, "a b c new"}, {-1, 1, "new a b c"}, {-1, 0, "a b c new"},
    };
    for (const Case& c : cases) {
        // Each case builds its own tree, so an item placed by one case can't shift the indexes of
        // the next.
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(insert(name, "root"), 0) << printed;
        ASSERT_EQ(insert("new", "root", {ATTR_RELATIVE_PLACEMENT, c.after}, nullptr, c.index), 0) << printed;
        EXPECT_EQ(children("root"), c.want) << "index " << c.index << " after " << c.after;
        // Deleting the root takes the children along and makes room for the next round's root,
        // which would be refused while this one stood.
        ASSERT_EQ(tree_delete_items(made, 1, std::vector<const char*>{"root"}.data()), 0);
    }
    // Relative to an item: after it by default, before it with 0.
    family();
    // Starting from a b c, x goes after b for "a b x c", then y goes before b for "a y b x c".
    ASSERT_EQ(insert("x", "root", {}, "b"), 0) << printed;
    ASSERT_EQ(insert("y", "root", {ATTR_RELATIVE_PLACEMENT, 0}, "b"), 0) << printed;
    EXPECT_EQ(children("root"), "a y b x c");
    // The item a1 does exist, but under a. The neighbour has to be a direct child of the given
    // parent, not just an item somewhere in the tree.
    EXPECT_EQ(insert("z", "root", {}, "a1"), -1) << "a1 is no child of root";
    EXPECT_TRUE(reported("Tree: Parent root has no child named a1 for")) << printed;
}

// Each refused move is followed by a look at the order of the children, which must be as it was;
// the moves that succeed come last.
TEST_F(TreeItemsTest, MovesAreCheckedBeforeAnythingChanges)
{
    family();
    // A move to the place the item already has succeeds and changes nothing.
    EXPECT_EQ(request(NODE_REQ_MOVE, "a", "root", "b"), 0) << "b is a's next sibling already";
    EXPECT_EQ(children("root"), "a b c");
    EXPECT_EQ(request(NODE_REQ_MOVE, "b", "root", "b"), -1);
    EXPECT_TRUE(reported("tree_node_move: Cannot move a node before itself")) << printed;
    // The item itself and its child are both refused as new parents with the same message, so an
    // item counts as its own descendant here. Either move would close a loop in the tree.
    for (const char* parent : {"a", "a1"}) {
        EXPECT_EQ(request(NODE_REQ_MOVE, "a", parent), -1) << parent;
        EXPECT_TRUE(reported("tree_node_move: New parent <" + std::string(parent) + "> is descendant of Node <a>"))
            << printed;
    }
    // The target a lies below the root, yet the message is the one about the root: that check
    // speaks before the one on descendants.
    EXPECT_EQ(request(NODE_REQ_MOVE, "root", "a"), -1);
    EXPECT_TRUE(reported("tree_node_move: Node <root> is the root Node")) << printed;
    EXPECT_EQ(children("root"), "a b c");
    // With c put before a, "a b c" becomes "c a b".
    ASSERT_EQ(request(NODE_REQ_MOVE, "c", "root", "a"), 0) << printed;
    EXPECT_EQ(children("root"), "c a b");
    // No before name is given, so b goes behind a1, the child that a already has. It also turns
    // hidden, since its new parent is collapsed.
    ASSERT_EQ(request(NODE_REQ_MOVE, "b", "a"), 0) << printed;
    EXPECT_EQ(children("a"), "a1 b");
    EXPECT_FALSE(tree_item_shown(node("b"))) << "a is collapsed";
}

// A rename must keep three things in step: the lookup by name, the attribute that names the root,
// and the links to the children.
TEST_F(TreeItemsTest, RenamingKeepsNamesUniqueAndTheRootNamed)
{
    family();
    // The name b is taken by a sibling, so the rename fails and a keeps its name; the children
    // listed at the end still read "a b c".
    EXPECT_EQ(request(NODE_REQ_RENAME, "a", nullptr, nullptr, "b"), -1);
    EXPECT_TRUE(reported("tree_node_rename: Node <b> already exists")) << printed;
    ASSERT_EQ(request(NODE_REQ_RENAME, "root", nullptr, nullptr, "top"), 0) << printed;
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_ROOT_NODE), "top");
    EXPECT_EQ(node("root"), nullptr);
    ASSERT_NE(node("top"), nullptr) << "found under the new name";
    EXPECT_EQ(children("top"), "a b c");
}

// The refusal needs an item that is both hidden and has children. Of the two hidden items here, a1
// has a child and is refused, a2 has none and is accepted.
TEST_F(TreeItemsTest, AnInvisibleItemWithChildrenKeepsItsExpandedState)
{
    family(); // a is collapsed under the expanded root, a1 hidden
    ASSERT_EQ(insert("a2", "a1"), 0) << printed;
    // The order counts: a has to be open before a1 can be expanded, as a1 is hidden until then.
    // Closing a afterwards hides a1 while its own expanded flag stays set.
    ASSERT_EQ(expand("a", 1), 0);
    ASSERT_EQ(expand("a1", 1), 0);
    ASSERT_EQ(expand("a", 0), 0);
    EXPECT_EQ(expand("a1", 0), -1);
    EXPECT_TRUE(reported("Cannot change _Expanded for invisible item <a1> whilst modifying component:")) << printed;
    // The flag is still set, so the refused request did not change the item before it failed.
    EXPECT_NE(node("a1")->flags & NODE_EXPANDED, 0u);
    EXPECT_EQ(expand("a2", 0), 0) << "without children the request stands: " << printed;
}

// Set and mixed share one check state. While an item is mixed, asking for its Set value fails and
// only the mixed value can be read.
TEST_F(TreeItemsTest, TheCheckStateOfAMixedItemIsNotASetState)
{
    ASSERT_EQ(insert("root", nullptr, {ATTR_SET, 1, ATTR_MIXED_VALUE, 0}), 0) << printed;
    EXPECT_EQ(_ui_graph_check_state(node("root")), 1) << "_MixedValue 0 leaves the Set given before it";
    ASSERT_EQ(insert("m", "root", {ATTR_MIXED_VALUE, 1}), 0) << printed;
    // The value -1 is no check state the test expects, so finding it after the failed inquiry
    // shows that the output was left alone.
    int32_t set = -1;
    int32_t mixed = -1;
    // Lists are pairs of attribute and value ended by 0. For an inquiry the value is the address
    // that receives the answer.
    const intptr_t set_list[] = {ATTR_SET, reinterpret_cast<intptr_t>(&set), 0};
    const intptr_t mixed_list[] = {ATTR_MIXED_VALUE, reinterpret_cast<intptr_t>(&mixed), 0};
    EXPECT_EQ(tree_item_inquire(made, data->graph, "m", set_list), -1);
    EXPECT_EQ(set, -1);
    EXPECT_EQ(tree_item_inquire(made, data->graph, "m", mixed_list), 0);
    EXPECT_EQ(mixed, 1);
    // Set comes first and _MixedValue 0 second, as at the root's insertion: leaving the mixed
    // state must not undo the Set written just before it.
    const intptr_t modify[] = {ATTR_SET, 1, ATTR_MIXED_VALUE, 0, 0};
    ASSERT_EQ(tree_item_modify(made, data->graph, "m", modify), 0);
    EXPECT_EQ(_ui_graph_check_state(node("m")), 1);
}

// A cell that was never written answers as an empty, sensitive cell without colours, and the same
// list then reads what a modify wrote.
TEST_F(TreeItemsTest, ACellNeverSetReadsItsDefaults)
{
    family();
    const char* columns[] = {"c1"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, columns), 0) << printed;
    char16_t* label = nullptr;
    // The values start at -2, which is neither the expected 1 nor the expected -1, so an answer
    // that was never written can't pass for a default.
    int32_t sensitive = -2;
    int32_t foreground = -2;
    int32_t background = -2;
    const intptr_t list[] = {ATTR_LABEL,      reinterpret_cast<intptr_t>(&label),
                             ATTR_SENSITIVE,  reinterpret_cast<intptr_t>(&sensitive),
                             ATTR_FOREGROUND, reinterpret_cast<intptr_t>(&foreground),
                             ATTR_BACKGROUND, reinterpret_cast<intptr_t>(&background),
                             0};
    ASSERT_EQ(tree_cell_inquire(made, "b", "c1", list), 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label), u"");
    // The inquiry hands out an allocated label that the caller frees. It has to be freed before
    // the list is used again, because the next inquiry overwrites the pointer.
    freemem(label);
    EXPECT_EQ(sensitive, 1);
    EXPECT_EQ(foreground, -1);
    EXPECT_EQ(background, -1);
    const intptr_t set[] = {ATTR_LABEL, reinterpret_cast<intptr_t>(u"cell"), ATTR_SENSITIVE, 0, 0};
    ASSERT_EQ(tree_cell_modify(made, "b", "c1", set), 0) << printed;
    ASSERT_EQ(tree_cell_inquire(made, "b", "c1", list), 0);
    EXPECT_EQ(std::u16string(label), u"cell");
    freemem(label);
    EXPECT_EQ(sensitive, 0);
    // An unknown column is an error and doesn't fall back to the defaults that an unset cell
    // reads.
    EXPECT_EQ(captured([&] { return tree_cell_inquire(made, "b", "nope", list); }), -1);
    EXPECT_TRUE(reported("tree_node_get_cell_attr: Column <nope> does not exist")) << printed;
}

// Writes to one cell are checked one by one: the item's record must be on the redraw queue just
// when the cell would look different.
TEST_F(TreeItemsTest, OnlyAChangeThatShowsQueuesACellRedraw)
{
    family();
    const char* columns[] = {"c1"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, columns), 0) << printed;
    TreeColumn* column = find_column(data, "c1");
    uiGraphNode* b = node("b");
    auto* record = static_cast<uiTreeNode*>(b->tree_node);
    ASSERT_NE(record, nullptr);
    struct Case {
        int32_t attribute;
        intptr_t value;
        bool queued;
    };
    // The cases run in order on the same cell. Colour 3 is a change from none and -1 a change back
    // to none; sensitive 7 equals the default of true, and 0 then differs from it. The help text
    // is not drawn, so it queues nothing.
    const Case cases[] = {
        {ATTR_FOREGROUND, 255, false}, // none to none
        {ATTR_FOREGROUND, 3, true},    {ATTR_FOREGROUND, -1, true},
        {ATTR_SENSITIVE, 7, false},    // still true
        {ATTR_SENSITIVE, 0, true},     {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"h"), false},
    };
    for (const Case& c : cases) {
        // The queue is looked at while the batch is still open; closing the batch and flushing
        // then has to empty it, so the next case starts from a clear flag.
        _ui_graph_begin_batch(data->graph);
        ASSERT_EQ(tree_cell_write(data, b, column, c.attribute, c.value), 1);
        EXPECT_EQ((record->flags & TREE_NODE_ON_REDRAW) != 0, c.queued) << c.attribute << " " << c.value;
        // No other item is written, so the head of the queue is either this record or null.
        EXPECT_EQ(data->cell_redraw == record, c.queued);
        (void)_ui_graph_end_batch(data->graph);
        tree_flush(data);
        EXPECT_EQ(data->cell_redraw, nullptr);
        EXPECT_EQ(record->flags & TREE_NODE_ON_REDRAW, 0u);
    }
}

TEST_F(TreeItemsTest, DeletingAnItemTakesItsSubtreeAndItsRecords)
{
    family();
    const char* columns[] = {"c1"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, columns), 0) << printed;
    const intptr_t set[] = {ATTR_LABEL, reinterpret_cast<intptr_t>(u"cell"), 0};
    ASSERT_EQ(tree_cell_modify(made, "a1", "c1", set), 0) << printed;
    // The count is one for each item, root, a, b, c and a1, although only a1 had a cell written.
    EXPECT_EQ(data->cells_in_use, 5);
    const char* names[] = {"a"};
    ASSERT_EQ(captured([&] { return tree_delete_items(made, 1, names); }), 0) << printed;
    EXPECT_EQ(node("a1"), nullptr);
    EXPECT_EQ(children("root"), "b c");
    // Deleting a took a1 with it, so two of the five records are gone.
    EXPECT_EQ(data->cells_in_use, 3);
    const char* root[] = {"root"};
    ASSERT_EQ(captured([&] { return tree_delete_items(made, 1, root); }), 0) << printed;
    EXPECT_EQ(data->graph->node_count, 0);
    EXPECT_EQ(data->cells_in_use, 0);
    // The attribute and data->root are both cleared with the last item; a name left in either
    // would stand in the way of a new root.
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_ROOT_NODE), "");
    EXPECT_EQ(data->root, nullptr);
    ASSERT_EQ(insert("again", nullptr), 0) << "a new root is allowed: " << printed;
    // A null name in the list is an error with its own message.
    const char* missing[] = {nullptr};
    EXPECT_EQ(captured([&] { return tree_delete_items(made, 1, missing); }), -1);
    EXPECT_TRUE(reported("Tree DeleteItems: Item name if NULL")) << printed;
}

TEST_F(TreeItemsTest, DestroyingATreeWithCellRecordsReportsNothing)
{
    family();
    const char* columns[] = {"c1", "c2"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 2, columns), 0) << printed;
    const intptr_t set[] = {ATTR_LABEL, reinterpret_cast<intptr_t>(u"one"), ATTR_LINK,
                            reinterpret_cast<intptr_t>("target"), ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"h"), 0};
    // The three items are the root, a hidden child and a shown leaf. Only c2 is written, so each
    // of them also has a column without a value when the Tree goes.
    for (const char* item : {"root", "a1", "c"})
        ASSERT_EQ(tree_cell_modify(made, item, "c2", set), 0) << printed;
    ASSERT_GT(data->cells_in_use, 0);
    // The capture starts after the set-up, so whatever printed holds afterwards comes from the
    // destruction.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_destroy_sub_tree(made), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
}

// A child component is listed once for the Tree and then named by a cell. Using it in a cell must
// find that entry, not add a second one.
TEST_F(TreeItemsTest, TheTreesChildrenAreListedForItsCells)
{
    const ui_attr_slot none[] = {0};
    const db_handle label = _ui_krn_vcreate_child_component(made, "k", KRN_CLASS_LABEL, none);
    ASSERT_NE(label, DB_HANDLE_ERROR);
    ASSERT_EQ(tree_create_instance(DB_HANDLE_ERROR, made, "t"), 0);
    EXPECT_EQ(xar_count(&data->cell_components), 1) << "the child, in no cell yet; the scroll bars are not listed";
    ASSERT_EQ(insert("root", nullptr, {ATTR_COMPONENT, reinterpret_cast<intptr_t>("k")}), 0) << printed;
    EXPECT_EQ(tree_cell_component(data, node("root"), tree_column(data)), label);
    EXPECT_EQ(xar_count(&data->cell_components), 1);
    char* name = nullptr;
    const intptr_t list[] = {ATTR_COMPONENT, reinterpret_cast<intptr_t>(&name), 0};
    ASSERT_EQ(tree_item_inquire(made, data->graph, "root", list), 0);
    EXPECT_STREQ(name, "k");
    // The component's name comes back as an allocated copy, to be freed like a cell's label.
    freemem(name);
}

// Each item's cells are kept in an array of their own, so deleting a column has to remove its cell
// there and leave the cells of the other columns.
TEST_F(TreeItemsTest, ADeletedColumnLeavesNoCellsBehind)
{
    family();
    const char* columns[] = {"c1", "c2"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 2, columns), 0) << printed;
    const intptr_t set[] = {ATTR_LABEL, reinterpret_cast<intptr_t>(u"one"), 0};
    ASSERT_EQ(tree_cell_modify(made, "b", "c1", set), 0) << printed;
    ASSERT_EQ(tree_cell_modify(made, "b", "c2", set), 0) << printed;
    auto* record = static_cast<uiTreeNode*>(node("b")->tree_node);
    ASSERT_EQ(xar_count(&record->cells), 2);
    TreeColumn* gone = find_column(data, "c1");
    ASSERT_EQ(_ui_tree_col_delete(data, "c1"), 1);
    EXPECT_EQ(xar_count(&record->cells), 1);
    EXPECT_EQ(_ui_tree_find_cell(record->cells, gone), nullptr);
    EXPECT_NE(_ui_tree_find_cell(record->cells, find_column(data, "c2")), nullptr);
}

// An item's first cell makes room for one in every attribute column, so
// an item given all its cells holds them in one block that never grew;
// columns added later still take cells, and each cell reads back as given
// whatever order the cells came in.
TEST_F(TreeItemsTest, AnItemsCellsFillOneBlockSizedToTheColumns)
{
    family();
    struct Case {
        const char* item;
        std::vector<const char*> first; // cells given while there are two columns
        int32_t room;                   // slots after the first
    };
    // Items a and b fill both columns in opposite orders. Item c gets one cell and still has room
    // for two, as the room follows the number of columns. Item a1 gets none and has no block at
    // all.
    const Case cases[] = {
        {"a", {"c1", "c2"}, 2},
        {"b", {"c2", "c1"}, 2},
        {"c", {"c2"}, 2},
        {"a1", {}, 0},
    };
    const char* columns[] = {"c1", "c2"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 2, columns), 0) << printed;
    // The text names item and column, "b/c2" for instance, so a cell that ended up in the wrong
    // place reads back as a mismatch.
    const auto text = [](const Case& k, const char* column) { return std::string(k.item) + "/" + column; };
    const auto give = [&](const Case& k, const char* column) {
        const std::string narrow = text(k, column);
        // Copying character by character is enough here because the names are plain ASCII.
        const std::u16string wide(narrow.begin(), narrow.end());
        const intptr_t set[] = {ATTR_LABEL, reinterpret_cast<intptr_t>(wide.c_str()), 0};
        ASSERT_EQ(tree_cell_modify(made, k.item, column, set), 0) << printed;
    };
    for (const Case& k : cases) {
        for (const char* column : k.first)
            give(k, column);
        auto* record = static_cast<uiTreeNode*>(node(k.item)->tree_node);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(xar_count(&record->cells), static_cast<int32_t>(k.first.size())) << k.item;
        // The array is null until the first cell arrives, and that counts as no room.
        EXPECT_EQ(record->cells == nullptr ? 0 : xar_reserved_size(&record->cells), k.room) << k.item;
    }
    const char* later[] = {"c3"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, later), 0) << printed;
    // This is the third cell for a and b, whose blocks had two slots, the second for c and the
    // very first for a1.
    for (const Case& k : cases)
        give(k, "c3");
    for (const Case& k : cases) {
        for (const char* column : {"c1", "c2", "c3"}) {
            // The column names are compared as strings; comparing the pointers would depend on
            // where the literals happen to be stored.
            const bool given = std::string(column) == "c3" ||
                               std::find_if(k.first.begin(), k.first.end(), [&](const char* c) {
                                   return std::string(c) == column;
                               }) != k.first.end();
            char16_t* label = nullptr;
            const intptr_t list[] = {ATTR_LABEL, reinterpret_cast<intptr_t>(&label), 0};
            ASSERT_EQ(tree_cell_inquire(made, k.item, column, list), 0);
            ASSERT_NE(label, nullptr);
            // A column that was skipped has to read as empty. For a1 that means "" for c1 and c2
            // but "a1/c3" for the last one.
            const std::string want = given ? text(k, column) : "";
            EXPECT_EQ(std::u16string(label), std::u16string(want.begin(), want.end())) << k.item << " " << column;
            freemem(label);
        }
    }
}

// The list of names belongs to the Tree code, not the caller: it stays valid until the next such
// call, which releases it, or until tree_free_nodes_of_type.
TEST_F(TreeItemsTest, TheItemsOfATypeAreHeldUntilTheNextCall)
{
    ui_tree_ntype_t type{};
    type.name = "leaf";
    ASSERT_EQ(tree_nodetype_add(made, &type), 0);
    ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
    for (const char* name : {"x", "y"})
        ASSERT_EQ(insert(name, "root", {ATTR_CLASS_NAME, reinterpret_cast<intptr_t>("leaf")}), 0) << printed;
    int32_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(tree_inquire_nodes_of_type(made, "leaf", &count, &names), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "x");
    EXPECT_STREQ(names[1], "y");
    // The array has one entry more than count, a null that ends it.
    EXPECT_EQ(names[2], nullptr);
    // Only the number of blocks is compared. The second call builds a list of the same two names,
    // so the number stays the same just when the first list was released.
    int64_t blocks_before = 0;
    int64_t size = 0;
    int64_t total = 0;
    int64_t peak = 0;
    (void)memmgr_statistics(&blocks_before, &size, &total, &peak);
    ASSERT_EQ(tree_inquire_nodes_of_type(made, "leaf", &count, &names), 0);
    int64_t blocks_after = 0;
    (void)memmgr_statistics(&blocks_after, &size, &total, &peak);
    EXPECT_EQ(blocks_after, blocks_before) << "the first result was freed by the second call";
    EXPECT_EQ(captured([&] { return tree_inquire_nodes_of_type(made, "none", &count, &names); }), -1);
    EXPECT_TRUE(reported("tree_inquire_nodes_of_type: No node types with name none")) << printed;
    tree_free_nodes_of_type();
}

// The list of shown items and the walk through a subtree must agree once everything is expanded.
TEST_F(TreeItemsTest, TheGraphListsItsShownItemsAndWalksASubtreeInOrder)
{
    family();
    // Without this a1 would be hidden and missing from the shown items.
    ASSERT_EQ(expand("a", 1), 0) << printed;
    uiGraphNode** nodes = nullptr;
    std::string shown;
    const int32_t count = _ui_graph_visible_nodes(data->graph, &nodes);
    for (int32_t i = 0; i < count; ++i)
        shown += std::string(shown.empty() ? "" : " ") + nodes[i]->name;
    EXPECT_EQ(shown, "root a a1 b c");
    EXPECT_EQ(_ui_graph_visible_nodes(data->graph, nullptr), 5) << "the kept list";
    std::string walked;
    (void)_ui_graph_enum_subtree(
        data->graph, node("root"),
        [](uiGraphTop*, const char* name, void* user) {
            auto* into = static_cast<std::string*>(user);
            *into += std::string(into->empty() ? "" : " ") + name;
            // Returning 1 lets the walk go on to the next item.
            return 1;
        },
        &walked);
    EXPECT_EQ(walked, "root a a1 b c");
}

// The walk has two orders: from a start item it goes down each branch before the next sibling, and
// without one it follows the order of creation.
TEST_F(TreeItemsTest, WalksFromAStartItemVisitParentsBeforeChildren)
{
    family();
    struct Seen {
        std::string names;
        int stop_after;
    } seen{"", 3};
    TreeEnumRecord record{};
    record.start = "root";
    record.user1 = &seen;
    // The callback counts down and returns 0 to stop. From 3 it goes to 2, 1 and 0, so the third
    // item, a1, is the last one seen; stopping early still makes the walk return 0.
    record.callback = [](const char*, const char*, const char* item, void* user, void*) {
        auto* s = static_cast<Seen*>(user);
        s->names += std::string(s->names.empty() ? "" : " ") + item;
        return --s->stop_after > 0 ? 1 : 0;
    };
    ASSERT_EQ(tree_enum_nodes(made, &record), 0);
    EXPECT_EQ(seen.names, "root a a1");
    // The count of 99 is more than the five items, so this walk ends by itself. The same object is
    // assigned anew, which keeps the pointer in user1 valid.
    seen = {"", 99};
    record.start = nullptr;
    ASSERT_EQ(tree_enum_nodes(made, &record), 0);
    EXPECT_EQ(seen.names, "root a b c a1") << "the order of creation";
    record.start = "zz";
    EXPECT_EQ(captured([&] { return tree_enum_nodes(made, &record); }), -1);
}

// ---- Node types -------------------------------------------------------------------------------

struct TreeNodeTypesTest : TreeItemsTest {
    // The names are copied, so a result can still be compared after the attribute has changed.
    std::vector<std::string> names()
    {
        std::vector<std::string> all;
        const void* items = nullptr;
        const int32_t count = comp::array_of(made, ATTR_TREE_NODE_TYPE_NAMES, &items);
        for (int32_t i = 0; i < count; ++i)
            all.emplace_back(static_cast<const char* const*>(items)[i]);
        return all;
    }
    std::u16string wide_element(int32_t attribute, int32_t index)
    {
        const void* items = nullptr;
        if (comp::array_of(made, attribute, &items) <= index)
            return u"<none>";
        return static_cast<const char16_t* const*>(items)[index];
    }
    // Fields that aren't given stay null, so a type added by name alone also tests what the arrays
    // hold for missing texts.
    int add(const char* name, const char16_t* help = nullptr)
    {
        ui_tree_ntype_t type{};
        type.name = name;
        type.help = const_cast<char16_t*>(help);
        return captured([&] { return tree_nodetype_add(made, &type); });
    }
};

// A type's position is its index in all six arrays. A text that wasn't given is therefore stored
// as an empty element instead of being left out, or later types would slip to the wrong index.
TEST_F(TreeNodeTypesTest, AddingKeepsTheSixArraysInStep)
{
    ASSERT_EQ(add("one"), 0) << printed;
    EXPECT_EQ(add("one"), -1);
    EXPECT_TRUE(reported("NodeType \"one\" already exists")) << printed;
    EXPECT_EQ(names(), std::vector<std::string>{"one"});
    for (int32_t attribute : {ATTR_TREE_NODE_TYPE_HELP_TEXTS, ATTR_TREE_NODE_TYPE_PREFIXS,
                              ATTR_TREE_NODE_TYPE_APPENDS})
        EXPECT_EQ(wide_element(attribute, 0), u"") << attribute;
    for (int32_t attribute : {ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES, ATTR_TREE_NODE_TYPE_COLLAPSED_IMAGES})
        EXPECT_EQ(_ui_attr_count(made, attribute), 1) << attribute;
    // A zeroed type has no name and is refused like a null pointer, but with a message of its own.
    ui_tree_ntype_t bad{};
    EXPECT_EQ(captured([&] { return tree_nodetype_add(made, &bad); }), -1);
    EXPECT_TRUE(reported("Bad ui_tree_ntype_t")) << printed;
    EXPECT_EQ(captured([&] { return tree_nodetype_add(made, nullptr); }), -1);
}

TEST_F(TreeNodeTypesTest, AModifyAppliesWhatItCanAndFailsForTheRest)
{
    ASSERT_EQ(add("one", u"old"), 0) << printed;
    ui_tree_ntype_t type{};
    type.name = "one";
    type.help = const_cast<char16_t*>(u"new help");
    // The mask asks for two fields. Its lower bit is the one used alone below to read the help
    // text; the other brings in the prefix, which is null here, so the call applies the help and
    // fails for the prefix.
    type.mask = 3;
    EXPECT_EQ(captured([&] { return _ui_tree_modify_nodetype_op(made, &type); }), -1);
    EXPECT_TRUE(reported("_ui_tree_modify_nodetype_op: Prefix string is NULL")) << printed;
    EXPECT_EQ(wide_element(ATTR_TREE_NODE_TYPE_HELP_TEXTS, 0), u"new help");
    ui_tree_ntype_t asked{};
    asked.name = "one";
    asked.mask = 1;
    ASSERT_EQ(tree_nodetype_inquire(made, &asked), 0);
    ASSERT_NE(asked.help, nullptr);
    EXPECT_EQ(std::u16string(asked.help), u"new help");
    freemem(asked.help);
}

TEST_F(TreeNodeTypesTest, DeletingRemovesOneElementOfEveryArray)
{
    // The test on the letters gives "second" to two alone, so the help texts read other, second,
    // other and show which element a deletion removed.
    for (const char* name : {"one", "two", "three"})
        ASSERT_EQ(add(name, name[0] == 't' && name[1] == 'w' ? u"second" : u"other"), 0) << printed;
    ASSERT_EQ(insert("root", nullptr, {ATTR_CLASS_NAME, reinterpret_cast<intptr_t>("three")}), 0) << printed;
    // A type that still has an item can't be deleted, and all three names stay in place.
    ui_tree_ntype_t used{};
    used.name = "three";
    EXPECT_EQ(captured([&] { return _ui_tree_delete_nodetype_op(made, &used); }), -1);
    EXPECT_TRUE(reported("NodeType \"three\" has nodes associated - Cannot delete")) << printed;
    EXPECT_EQ(names(), (std::vector<std::string>{"one", "two", "three"}));
    ui_tree_ntype_t second{};
    second.name = "two";
    ASSERT_EQ(captured([&] { return _ui_tree_delete_nodetype_op(made, &second); }), 0) << printed;
    EXPECT_EQ(names(), (std::vector<std::string>{"one", "three"}));
    for (int32_t attribute : {ATTR_TREE_NODE_TYPE_HELP_TEXTS, ATTR_TREE_NODE_TYPE_PREFIXS,
                              ATTR_TREE_NODE_TYPE_APPENDS, ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES,
                              ATTR_TREE_NODE_TYPE_COLLAPSED_IMAGES})
        EXPECT_EQ(_ui_attr_count(made, attribute), 2) << attribute;
    // The help of three has moved from index 2 to 1. Had the wrong element been removed, "second"
    // would still be found here.
    EXPECT_EQ(wide_element(ATTR_TREE_NODE_TYPE_HELP_TEXTS, 1), u"other");
    EXPECT_EQ(_ui_graph_find_node_type(data->graph, "two"), nullptr);
}

} // namespace
