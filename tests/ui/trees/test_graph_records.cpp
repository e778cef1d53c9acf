// The graph's records: node pools in blocks, the name hashes and their
// growth, node allocation and its type fallback, and freeing.
#include <string>

#include "tests/ui/trees/graph_fixture.h"

namespace {

// Drives the graph's low-level record functions directly and checks the counters and lists they
// leave on uiGraphTop. Tests that need exact sizes build a bare graph with _ui_graph_alloc_top and
// free it themselves; the others take one from setup(), which ties it to the fixture's tree. Calls
// expected to complain run inside capture(), whose collected output reported() then searches, so
// reported() only makes sense after a capture.
struct GraphRecordsTest : GraphTest {};

std::string numbered(int32_t i)
{
    return "n" + std::to_string(i);
}

TEST_F(GraphRecordsTest, NodesComeFromBlocksOfTheFirstAndLaterSizes)
{
    // The expected count of 50 sizes the first block and later_node_block sizes those after it, so
    // 101 nodes need 50 + 50 + 1: three blocks and 150 slots, 49 of them unused.
    uiGraphTop* graph = _ui_graph_alloc_top(50);
    ASSERT_NE(graph, nullptr);
    graph->later_node_block = 50;
    std::vector<uiGraphNode*> nodes;
    for (int32_t i = 1; i <= 101; ++i)
        nodes.push_back(_ui_graph_alloc_node(graph, numbered(i).c_str(), nullptr, nullptr));
    // nth counts nodes from 1, hence the c.nth - 1 index below. The cases sit on both sides of
    // each block edge: node 50 is the last of block 1 and node 51 the first of block 2.
    struct Case {
        int32_t nth;
        int32_t sequence;
    };
    for (const Case& c : {Case{1, 1}, Case{50, 1}, Case{51, 2}, Case{100, 2}, Case{101, 3}}) {
        const uiGraphBlock* block = _ui_graph_block_of(graph, nodes[c.nth - 1]);
        ASSERT_NE(block, nullptr) << c.nth;
        EXPECT_EQ(block->sequence, c.sequence) << c.nth;
        EXPECT_EQ(block->kind, GRAPH_BLOCK_NODES);
    }
    EXPECT_EQ(graph->node_blocks, 3);
    EXPECT_EQ(graph->node_slots, 150);
    EXPECT_EQ(graph->node_count, 101);
    _ui_graph_free_top(graph);
}

TEST_F(GraphRecordsTest, NodeBucketsStartFromTheExpectedCountAndGrowPastIt)
{
    struct Case {
        int32_t expected;
        int32_t buckets;
    };
    // The table size picked is the first one above the expected count: 768 still fits 769, but 769
    // itself moves on to 1543. Small counts get the minimum of 769, and 30000000 is capped at
    // 25165843 even though that is less than the count.
    for (const Case& c : {Case{0, 769}, Case{10, 769}, Case{768, 769}, Case{769, 1543}, Case{1000, 1543},
                          Case{100000, 196613}, Case{30000000, 25165843}}) {
        uiGraphTop* graph = _ui_graph_alloc_top(c.expected);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->node_buckets, c.buckets) << c.expected;
        _ui_graph_free_top(graph);
    }
    uiGraphTop* graph = _ui_graph_alloc_top(10);
    // Growth is decided before the new node is counted: the 770th arrives with 769 present and
    // changes nothing, while the 771st finds 770 in 769 buckets and triggers the step to 1543.
    for (int32_t i = 1; i <= 770; ++i)
        (void)_ui_graph_alloc_node(graph, numbered(i).c_str(), nullptr, nullptr);
    EXPECT_EQ(graph->node_buckets, 769);
    (void)_ui_graph_alloc_node(graph, numbered(771).c_str(), nullptr, nullptr);
    EXPECT_EQ(graph->node_buckets, 1543);
    // Every chain was carried over.
    for (int32_t i = 1; i <= 771; ++i) {
        const uiGraphNode* node = _ui_graph_find_node(graph, numbered(i).c_str());
        ASSERT_NE(node, nullptr) << i;
        EXPECT_EQ(std::string(node->name), numbered(i));
    }
    // Both misses must give null: a name that was not added, and a null name, which the lookup has
    // to reject before hashing.
    EXPECT_EQ(_ui_graph_find_node(graph, "n772"), nullptr);
    EXPECT_EQ(_ui_graph_find_node(graph, nullptr), nullptr);
    _ui_graph_free_top(graph);
}

TEST_F(GraphRecordsTest, NamesHashOverSignedBytes)
{
    struct Case {
        const char* name;
        uint32_t hash;
    };
    // Each byte is added to sixteen times the running value, so "ab" gives 97 * 16 + 98 = 1650.
    // The fold first matters at the seventh letter of "abcdefgh": 0x6789ABC7 has top nibble 6,
    // which is xored in as 0x60 and cleared, leaving 0x0789ABA7. The eighth letter makes
    // 0x789ABAD8, which folds to 0x089ABAA8.
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 97 * 16 + 98},
        // A byte above 127 counts as negative: -1 fills every bit, the top
        // nibble folds back into bits 4-7 and is cleared.
        {"\xff", 0x0FFFFF0Fu},
        {"abcdefgh", 0x089ABAA8u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_graph_hash(c.name), c.hash) << c.name;
}

TEST_F(GraphRecordsTest, TypeBucketsGrowWhenTheTypesOutnumberThem)
{
    uiGraphTop* graph = _ui_graph_alloc_top(0);
    EXPECT_EQ(graph->type_buckets, 53);
    // The Default type is the first of 53.
    for (int32_t i = 1; i <= 52; ++i)
        ASSERT_NE(_ui_graph_alloc_node_type(graph, ("t" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(graph->type_buckets, 53);
    // With Default, t53 is the 54th type in 53 buckets. This table grows as soon as the types
    // outnumber the buckets, one entry sooner than the node table, which lets 770 nodes sit in
    // 769.
    ASSERT_NE(_ui_graph_alloc_node_type(graph, "t53"), nullptr);
    EXPECT_EQ(graph->type_buckets, 97);
    for (int32_t i = 1; i <= 53; ++i)
        EXPECT_NE(_ui_graph_find_node_type(graph, ("t" + std::to_string(i)).c_str()), nullptr) << i;
    // Growing rebuilds the buckets but must leave the type list in order, because its head serves
    // as the fallback type.
    EXPECT_EQ(std::string(graph->types->name), "Default");
    EXPECT_EQ(graph->type_count, 54);
    _ui_graph_free_top(graph);
}

TEST_F(GraphRecordsTest, ALinkToItselfCountsOnceEachAndIsThreadedOnce)
{
    uiGraphTop* graph = setup();
    uiGraphNode* node = add(graph, "self");
    ASSERT_NE(_ui_graph_add_link(graph, "loop", nullptr, node, node, nullptr, 1), nullptr);
    EXPECT_EQ(node->children, 1);
    EXPECT_EQ(node->parents, 1);
    EXPECT_EQ(node->self_links, 1);
    // A self link counts as a child and as a parent, but must not make the node look as if it had
    // something to expand.
    EXPECT_EQ(node->visible_children, 0);
    int32_t in_ring = 0;
    // The ring is circular and node->ring is its sentinel, so the walk ends on coming back to it.
    // A link threaded once per end would be counted twice here.
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link))
        ++in_ring;
    EXPECT_EQ(in_ring, 1);
    // Released, every count goes back.
    ASSERT_EQ(_ui_graph_release_link(graph, node->ring.p_next), 1);
    EXPECT_EQ(node->children + node->parents + node->self_links, 0);
    // An empty ring is a sentinel pointing at itself, not a null pointer.
    EXPECT_EQ(node->ring.p_next, &node->ring);
}

TEST_F(GraphRecordsTest, ANodeNeedsAName)
{
    uiGraphTop* graph = setup();
    EXPECT_EQ(capture([&] { return _ui_graph_alloc_node(graph, nullptr, nullptr, nullptr); }), nullptr);
    EXPECT_TRUE(reported("_ui_graph_alloc_node: bad name (Null)")) << printed;
    // The name is checked before anything is counted, so a refused node leaves no trace in the
    // graph.
    EXPECT_EQ(graph->node_count, 0);
}

int s_maker_calls = 0;
std::string s_maker_type;

// Returning 0 tells the allocator that no type was made. The call count and the requested type
// name are kept in globals because a plain function pointer carries no state.
int maker_that_fails(const char*, const char*, uiGraphNodeInfo* record)
{
    ++s_maker_calls;
    s_maker_type = record->name;
    return 0;
}

TEST_F(GraphRecordsTest, AnUnknownTypeFallsBackToDefaultAfterTheMakerAndTheOperation)
{
    uiGraphTop* graph = setup();
    s_maker_calls = 0;
    uiGraphNode* node = capture([&] { return _ui_graph_alloc_node(graph, "n", "Folder", maker_that_fails); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(s_maker_calls, 1);
    EXPECT_EQ(s_maker_type, "Folder");
    // The node-type operation was asked next (this stand-in has no class
    // to run it).
    EXPECT_TRUE(reported("_ui_krn_class_do_voperation")) << printed;
    EXPECT_TRUE(reported("Unknown NodeType <Folder> for node <n>")) << printed;
    // The node is still created when its type can't be resolved. It takes the head of the type
    // list, and that type's node_count rises to 1.
    EXPECT_EQ(node->type, graph->types);
    EXPECT_EQ(graph->types->node_count, 1);
}

TEST_F(GraphRecordsTest, AMadeTypeIsUsed)
{
    uiGraphTop* graph = setup();
    // The lambda captures nothing, so it can be passed as a plain function pointer and reaches the
    // graph through this static. It is assigned in a separate statement because a static's
    // initializer runs only once and would keep the first graph if the test ran again.
    static uiGraphTop* s_graph = nullptr;
    s_graph = graph;
    auto maker = [](const char*, const char*, uiGraphNodeInfo* record) {
        const uiGraphNodeTypeDesc desc{record->name, nullptr, u"<", nullptr, nullptr, nullptr};
        // Returning 1 makes the allocator look for the type again, so it has to be on the graph by
        // then.
        return _ui_graph_add_node_type(s_graph, &desc) != nullptr ? 1 : 0;
    };
    uiGraphNode* node = capture([&] { return _ui_graph_alloc_node(graph, "n", "Folder", maker); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(node->type->name), "Folder");
    EXPECT_FALSE(reported("Unknown NodeType")) << printed;
}

TEST_F(GraphRecordsTest, UnlinkingTheDefaultTypeIsReportedAndDone)
{
    uiGraphTop* graph = _ui_graph_alloc_top(0);
    uiGraphNodeType* other = _ui_graph_alloc_node_type(graph, "Other");
    uiGraphNodeType* fallback = graph->types;
    EXPECT_EQ(capture([&] { return unlink_node_type(fallback); }), 1);
    EXPECT_TRUE(reported("INFO, unlink_node_type: Unlinking default node type")) << printed;
    // The next type in the list moves up to the head, and so becomes what graph->types yields as
    // the fallback.
    EXPECT_EQ(graph->types, other);
    EXPECT_EQ(graph->type_count, 1);
    // Unlinked already: reported, nothing done.
    EXPECT_EQ(capture([&] { return unlink_node_type(fallback); }), 0);
    EXPECT_TRUE(reported("not on queue")) << printed;
    // Once unlinked, the type can't be reached through graph->types, so it is given up by its own
    // call before the graph is freed.
    graph::graph_forget_type(fallback);
    _ui_graph_free_top(graph);
}

TEST_F(GraphRecordsTest, BlocksAreFreedOnlyByTheirKind)
{
    uiGraphTop* graph = _ui_graph_alloc_top(0);
    (void)_ui_graph_alloc_node(graph, "n", nullptr, nullptr);
    (void)_ui_graph_alloc_link(graph, "l");
    // The block's kind is checked before anything is released, so a block of the wrong kind is
    // refused with 0 and both block counts below stay at 1.
    EXPECT_EQ(capture([&] { return free_node_block(graph, graph->link_block_list); }), 0);
    EXPECT_TRUE(reported("free_node_block: Block not of type Node")) << printed;
    EXPECT_EQ(capture([&] { return free_link_block(graph, graph->node_block_list); }), 0);
    EXPECT_TRUE(reported("free_link_block: Block not of type Link")) << printed;
    EXPECT_EQ(capture([&] { return free_node_block(graph, nullptr); }), 0);
    EXPECT_TRUE(reported("free_node_block: bad (Null) parameter")) << printed;
    EXPECT_EQ(graph->node_blocks, 1);
    EXPECT_EQ(graph->link_blocks, 1);
    // The names of nodes and links still in use go with the graph.
    _ui_graph_free_top(graph);
}

TEST_F(GraphRecordsTest, AGraphWithNodesLinksTypesAndASelectionFreesWhole)
{
    uiGraphTop* graph = setup();
    const uiGraphNodeTypeDesc desc{"Folder", u"help", u"[", u"]", "open", "closed"};
    ASSERT_NE(_ui_graph_add_node_type(graph, &desc), nullptr);
    uiGraphNode* root = add(graph, "root", nullptr, "Folder");
    for (int32_t i = 0; i < 120; ++i) {
        uiGraphNode* child = add(graph, numbered(i).c_str(), root);
        uiGraphNodeInfo info{};
        // The mask says which fields of info apply; here the label and the help text are set and
        // the rest of the node is left as it was.
        info.mask = GINFO_LABEL | GINFO_HELP;
        info.label = u"label";
        info.help = u"help";
        (void)_ui_graph_modify_node(graph, child, &info);
        (void)_ui_graph_add_link(graph, "named", u"link label", child, root, nullptr, 1);
    }
    (void)_ui_graph_select_node(graph, root, 1, 0);
    char** names = nullptr;
    int32_t count = 0;
    ASSERT_EQ(_ui_graph_get_selected_nodes(graph, &names, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(graph->node_count, 121);
    // Each child brings two links: the one made by adding it under root, and the named one
    // pointing back from child to root. That is 120 * 2 = 240, and it also puts cycles in the
    // graph that freeing must cope with.
    EXPECT_EQ(graph->link_count, 240);
    // The graph is freed directly here, so the tree's ATTR_TREE is set to null straight afterwards
    // and does not keep the pointer to it.
    _ui_graph_free_top(graph);
    (void)_ui_attr_modify_ptr(tree, graph::ATTR_TREE, nullptr);
}

} // namespace
