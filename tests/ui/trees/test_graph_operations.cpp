// Graph operations: child orders, refused additions, "before" links, the
// current node after a deletion, node types, and the set-up and
// realisation of a Tree's graph from its attributes.
#include <cstdio>
#include <string>

#include "ui/database/queries/img_queries.h"

#include "tests/ui/trees/graph_fixture.h"

namespace {

// Drives the graph engine through its own functions and checks the return value, the report on
// standard error and the state left behind. Most tests set up a graph, add nodes and links, and
// then make a call that must be refused, wrapped in capture() so that its message can be read.
// Tests about attributes set them on a key before setup(), and those about realisation then call
// _uiTreeCreate() on the same key. Where several cases need different attributes or a fresh graph,
// each case gets a key of its own.
struct GraphOperationsTest : GraphTest {};

TEST_F(GraphOperationsTest, ChildOrdersPlaceTheChildren)
{
    struct Case {
        int32_t order;
        const char* children;
    };
    // The nodes are added as b, B, a. Order 1 keeps that sequence, while order 4 follows the
    // character codes, so B (66) comes before a (97) and b (98).
    const Case cases[] = {{1, "b B a"}, {2, "a B b"}, {3, "a B b"}, {4, "B a b"}};
    int32_t i = 0;
    for (const Case& c : cases) {
        // A new key for each order, because the order cannot be changed once a graph has nodes.
        const db_handle key = make_tree(("order" + std::to_string(i++)).c_str());
        set(graph::ATTR_CHILD_ORDER, c.order, key);
        uiGraphTop* graph = setup(key);
        uiGraphNode* parent = add(graph, "parent");
        for (const char* name : {"b", "B", "a"})
            (void)add(graph, name, parent);
        EXPECT_EQ(children(parent), c.children) << c.order;
        // The children's rings hold the same links: each child's parent.
        for (uiGraphNode* child = _ui_graph_first_child(parent); child != nullptr;
             child = _ui_graph_next_sibling(child))
            EXPECT_EQ(_ui_graph_parent(child), parent) << c.order;
    }
}

TEST_F(GraphOperationsTest, ANodeNamedLikeAnotherIsRefused)
{
    uiGraphTop* graph = setup();
    (void)add(graph, "taken");
    uiGraphNodeInfo info{};
    info.name = "taken";
    // Starts at -1 so that the 0 expected below shows that the refused call wrote it.
    int created = -1;
    EXPECT_EQ(capture([&] { return _ui_graph_add_node(graph, &info, &created); }), nullptr);
    EXPECT_TRUE(reported("_ui_graph_add_node: Node named <taken> already exists")) << printed;
    EXPECT_EQ(created, 0);
    EXPECT_EQ(graph->node_count, 1);
    struct Case {
        const char* name;
        const char* message;
    };
    // A null name and an empty one are both refused, each with a message of its own.
    for (const Case& c : {Case{nullptr, "No name given for Node"}, Case{"", "Node name of zero length"}}) {
        info.name = c.name;
        EXPECT_EQ(capture([&] { return _ui_graph_add_node(graph, &info, &created); }), nullptr);
        EXPECT_TRUE(reported(c.message)) << printed;
        EXPECT_EQ(created, 0);
    }
}

TEST_F(GraphOperationsTest, ASecondLinkIsRefusedWhenDuplicatesAre)
{
    uiGraphTop* graph = setup();
    uiGraphNode* parent = add(graph, "p");
    uiGraphNode* child = add(graph, "c", parent);
    // add() has already made an unnamed link between the two nodes. It does not stand in the way
    // of a named one, even with duplicates refused.
    ASSERT_NE(_ui_graph_add_link(graph, "named", nullptr, parent, child, nullptr, 1), nullptr);
    struct Case {
        const char* name;
        const char* message;
    };
    // No name asks for any link; a name for a link of that name.
    for (const Case& c : {Case{nullptr, "Link <> (Or one with no name) exists between nodes <p> & <c>"},
                          Case{"named", "Link <named> (Or one with no name) exists between nodes <p> & <c>"}}) {
        EXPECT_EQ(capture([&] { return _ui_graph_add_link(graph, c.name, nullptr, parent, child, nullptr, 1); }),
                  nullptr);
        EXPECT_TRUE(reported(std::string("_ui_graph_add_link: ") + c.message)) << printed;
    }
    // The counts are of links, not of distinct nodes: one child joined by two links makes 2. The
    // two links added below bring them to 4.
    EXPECT_EQ(parent->children, 2);
    EXPECT_EQ(graph->link_count, 2);
    // Another name, or duplicates allowed: the link counts.
    EXPECT_NE(_ui_graph_add_link(graph, "other", nullptr, parent, child, nullptr, 1), nullptr);
    // The same name is accepted this time because the last argument is 0, which allows duplicates.
    EXPECT_NE(_ui_graph_add_link(graph, "named", nullptr, parent, child, nullptr, 0), nullptr);
    EXPECT_EQ(parent->children, 4);
    EXPECT_EQ(child->parents, 4);
}

TEST_F(GraphOperationsTest, TheChildOrderIsFixedOnceThereAreNodes)
{
    uiGraphTop* graph = setup();
    // The graph is still empty here, so it is the value 9 that is refused. Further down 3 is a
    // valid order, and the node is what stands in the way.
    EXPECT_EQ(capture([&] { return _ui_graph_set_childorder(graph, 9); }), 0);
    EXPECT_TRUE(reported("_ui_graph_set_childorder: Unknown child order flag 9")) << printed;
    (void)add(graph, "n");
    EXPECT_EQ(capture([&] { return _ui_graph_set_childorder(graph, 3); }), 0);
    EXPECT_TRUE(reported("_ui_graph_set_childorder: Cannot change, there are active nodes")) << printed;
    // Both refusals leave the hook that set-up chose, which puts a new link at the end.
    EXPECT_EQ(graph->hooks.link_link, _ui_graph_link_link_end);
}

TEST_F(GraphOperationsTest, ABeforeNodeThatIsNoChildLeavesTheParentAsItWas)
{
    uiGraphTop* graph = setup();
    uiGraphNode* parent = add(graph, "p");
    (void)add(graph, "first", parent);
    // Added without a parent, so it is a root and has no place among p's children.
    uiGraphNode* stranger = add(graph, "stranger");
    uiGraphNode* child = add(graph, "c");
    const int32_t links = graph->link_count;
    EXPECT_EQ(capture([&] { return _ui_graph_add_link(graph, nullptr, nullptr, parent, child, stranger, 1); }),
              nullptr);
    EXPECT_TRUE(reported("_ui_graph_link_link_end: \"Before\" Node <stranger> not a child of parent <p>")) << printed;
    EXPECT_EQ(parent->children, 1);
    EXPECT_EQ(parent->visible_children, 1);
    EXPECT_EQ(child->parents, 0);
    EXPECT_EQ(children(parent), "first");
    // A ring entry that points to itself is in no list, so the refused link left nothing of the
    // child behind in the parent's ring.
    EXPECT_EQ(child->ring.p_next, &child->ring);
    EXPECT_EQ(graph->link_count, links);
    // A real "before" child places the link in front of it.
    EXPECT_NE(_ui_graph_add_link(graph, nullptr, nullptr, parent, child, _ui_graph_first_child(parent), 1), nullptr);
    EXPECT_EQ(children(parent), "c first");
    // Deleting every node releases every link cleanly.
    _ui_graph_release_all_nodes(graph);
    EXPECT_EQ(graph->node_count, 0);
    EXPECT_EQ(graph->link_count, 0);
}

TEST_F(GraphOperationsTest, DeletingTheCurrentNodeMovesTheFocusNearby)
{
    struct Case {
        const char* children; // under "p"
        const char* deleted;
        const char* current;
    };
    // The focus goes to the next sibling, failing that to the previous one, and to the parent when
    // no sibling is left. With a b c, deleting b gives c and deleting c gives b.
    const Case cases[] = {
        {"a b c", "b", "c"},
        {"a b c", "c", "b"},
        {"a", "a", "p"},
    };
    int32_t i = 0;
    for (const Case& c : cases) {
        const db_handle key = make_tree(("del" + std::to_string(i++)).c_str());
        uiGraphTop* graph = setup(key);
        uiGraphNode* parent = add(graph, "p");
        std::string names = c.children;
        // The names are single letters with a space between them, so every second position starts
        // a name: 0, 2 and 4 for a b c.
        for (size_t at = 0; at < names.size(); at += 2)
            (void)add(graph, names.substr(at, 1).c_str(), parent);
        uiGraphNode* doomed = _ui_graph_find_node(graph, c.deleted);
        // The node must be the current one before it is deleted, otherwise the focus would have no
        // reason to move.
        ASSERT_EQ(_ui_graph_set_current_node(graph, doomed, 0, -1), 1);
        ASSERT_EQ(graph->current, doomed);
        EXPECT_EQ(_ui_graph_delete_node(graph, doomed), 1);
        ASSERT_NE(graph->current, nullptr) << c.deleted;
        EXPECT_EQ(std::string(graph->current->name), c.current) << c.children << " less " << c.deleted;
    }
    // The last node leaves no current node.
    uiGraphTop* graph = setup(make_tree("alone"));
    uiGraphNode* alone = add(graph, "alone");
    // No call has set a current node here: the first node added to an empty graph becomes current
    // by itself.
    EXPECT_EQ(graph->current, alone);
    EXPECT_EQ(_ui_graph_delete_node(graph, alone), 1);
    EXPECT_EQ(graph->current, nullptr);
}

TEST_F(GraphOperationsTest, NodeTypesGiveTextsAndRefuseTheirRemoval)
{
    uiGraphTop* graph = setup();
    // The texts are the help, the prefix and the suffix. A node without a label of its own shows
    // its name between the last two, so n becomes [n].
    const uiGraphNodeTypeDesc folder{"Folder", u"folder help", u"[", u"]", nullptr, nullptr};
    uiGraphNodeType* type = _ui_graph_add_node_type(graph, &folder);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(capture([&] { return _ui_graph_add_node_type(graph, &folder); }), nullptr);
    EXPECT_TRUE(reported("_ui_graph_add_node_type: Node type of name <Folder> already exists")) << printed;
    uiGraphNode* node = add(graph, "n", nullptr, "Folder");
    EXPECT_EQ(std::u16string(_ui_graph_node_label(graph, node)), u"[n]");
    EXPECT_EQ(std::u16string(_ui_graph_get_node_helptext(node)), u"folder help");
    // The 0 asks for removal only if no node uses the type. The Default type is refused below even
    // with 1, since nodes of a removed type are moved to it.
    EXPECT_EQ(capture([&] { return _ui_graph_delete_node_type(type, 0); }), 0);
    EXPECT_TRUE(reported("There are node on Node type queue - Node type not deleted")) << printed;
    EXPECT_EQ(capture([&] { return _ui_graph_delete_node_type(graph->types, 1); }), 0);
    EXPECT_TRUE(reported("_ui_graph_delete_node_type: May not delete default")) << printed;
    // Forced, the node moves to the Default type.
    EXPECT_EQ(capture([&] { return _ui_graph_delete_node_type(type, 1); }), 1);
    EXPECT_TRUE(reported("node queue not empty. Moving to default")) << printed;
    EXPECT_EQ(node->type, graph->types);
    EXPECT_EQ(std::u16string(_ui_graph_node_label(graph, node)), u"n");
    // The Default type is redefined, not added.
    const uiGraphNodeTypeDesc redefined{"Default", nullptr, u"*", nullptr, nullptr, nullptr};
    EXPECT_EQ(capture([&] { return _ui_graph_add_node_type(graph, &redefined); }), graph->types);
    EXPECT_TRUE(reported("INFO, _ui_graph_add_node_type: Modifying default NodeType \"Default\"")) << printed;
    // The node already had this type when the prefix changed, and its label shows the new prefix
    // without any call on the node itself.
    EXPECT_EQ(std::u16string(_ui_graph_node_label(graph, node)), u"*n");
}

TEST_F(GraphOperationsTest, ModifyingAndInquiringANode)
{
    uiGraphTop* graph = setup();
    uiGraphNode* parent = add(graph, "p");
    uiGraphNode* child = add(graph, "c", parent);
    uiGraphNodeInfo change{};
    // The mask names the fields to be applied.
    change.mask = GINFO_LABEL | GINFO_SENSITIVE | GINFO_ROW_BACKGROUND | GINFO_TYPE;
    change.label = u"Child";
    change.sensitive = 0;
    change.row_background = 0x123456;
    change.type_name = "Missing";
    // The unknown type makes the call return 0, yet the label, the sensitivity and the background
    // are changed all the same. A result of 0 therefore does not mean that the node is as it was.
    EXPECT_EQ(capture([&] { return _ui_graph_modify_node(graph, child, &change); }), 0);
    EXPECT_TRUE(reported("INFO, _ui_graph_modify_node: NodeType <Missing> unknown")) << printed;
    EXPECT_EQ(std::u16string(child->label), u"Child");
    EXPECT_EQ(child->flags & NODE_SENSITIVE, 0u);
    EXPECT_NE(child->flags & NODE_OWN_BACKGROUND, 0u);
    uiGraphNodeInfo inquire{};
    inquire.mask = GINFO_PARENTS | GINFO_CHILDREN | GINFO_CHILD_COUNT;
    ASSERT_EQ(_ui_graph_get_node_info(parent, &inquire), 1);
    EXPECT_EQ(inquire.child_count, 1);
    ASSERT_NE(inquire.children, nullptr);
    EXPECT_EQ(std::string(inquire.children[0]), "c");
    // The name lists end with a null entry. For a root the parents list is still there and its
    // first entry is that null, so it can be read without a check for a missing list.
    EXPECT_EQ(inquire.children[1], nullptr);
    EXPECT_EQ(inquire.parents[0], nullptr);
}

TEST_F(GraphOperationsTest, TheSashPercentIsKeptBetweenFiveAndNinetyFive)
{
    // Static because the callback below must convert to a plain function pointer and so cannot
    // capture a local variable.
    static int32_t s_sash = 0;
    ui_tree_graph_services services{};
    services.fire_action = graph_fixture::record_action;
    // Takes the percentage as the engine hands it on, after it has been brought into range.
    // Returning null is no failure: setup() still expects a result of 0.
    services.create_record = [](db_handle, const ui_tree_setup* setup, uiGraphTop*) -> void* {
        s_sash = setup->sash_percent;
        return nullptr;
    };
    _ui_graph_set_tree_services(&services);
    struct Case {
        int32_t given;
        int32_t kept;
        bool reported;
    };
    // Values outside the range move to the nearer limit and are reported: 3 and -7 become 5, 120
    // becomes 95. The limits 5 and 95 belong to the range and pass without a message.
    const Case cases[] = {{3, 5, true}, {120, 95, true}, {-7, 5, true}, {5, 5, false}, {95, 95, false}, {40, 40, false}};
    int32_t i = 0;
    for (const Case& c : cases) {
        const db_handle key = make_tree(("sash" + std::to_string(i++)).c_str());
        set(graph::ATTR_SASH_PERCENT, c.given, key);
        (void)setup(key);
        EXPECT_EQ(s_sash, c.kept) << c.given;
        const std::string message = "Bad SashPercent val " + std::to_string(c.given) + " (not between 5 and 95 inclusive)";
        EXPECT_EQ(reported(message), c.reported) << printed;
    }
}

TEST_F(GraphOperationsTest, NodeTypeArraysMustMatchTheNames)
{
    const char* names[] = {"A", "B", "C"};
    const char16_t* prefixes[] = {u"a", u"b"};
    ASSERT_EQ(_ui_attr_modify(tree, graph::ATTR_TYPE_NAMES, names, 3), 0);
    // Two prefixes for three names: the mismatch is reported and none of the three types is made,
    // which leaves the Default type alone and a count of 1.
    ASSERT_EQ(_ui_attr_modify(tree, graph::ATTR_TYPE_PREFIXS, prefixes, 2), 0);
    uiGraphTop* graph = setup();
    EXPECT_TRUE(reported("Attribute TreeNodeTypePrefixs on component '"));
    EXPECT_TRUE(reported("' has wrong number of items (2), should match TreeNodeTypeNames with (3)")) << printed;
    EXPECT_EQ(graph->type_count, 1);
    // Matching arrays make the types in order.
    const char16_t* three[] = {u"a", u"b", u"c"};
    const db_handle key = make_tree("matching");
    ASSERT_EQ(_ui_attr_modify(key, graph::ATTR_TYPE_NAMES, names, 3), 0);
    ASSERT_EQ(_ui_attr_modify(key, graph::ATTR_TYPE_PREFIXS, three, 3), 0);
    uiGraphTop* made = setup(key);
    // The three named types and the Default type make 4.
    EXPECT_EQ(made->type_count, 4);
    const uiGraphNodeType* b = _ui_graph_find_node_type(made, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::u16string(b->prefix), u"b");
}

TEST_F(GraphOperationsTest, AnIllegalChildIndentIsReportedAtRealisation)
{
    set(graph::ATTR_CHILD_INDENT, -4);
    uiGraphTop* graph = setup();
    // The first argument can be null here because the recording row's create ignores it. The bad
    // indent is reported but does not stop the creation.
    EXPECT_NE(capture([&] { return _uiTreeCreate(nullptr, tree); }), nullptr);
    EXPECT_TRUE(reported("Illegal ChildIndent value -4")) << printed;
    EXPECT_EQ(graph->link_style, 2);
    EXPECT_NE(graph->sysdep, nullptr);
    // An indent of 0 is link style 1: the graph's own drawing of the link
    // style read at creation.
    struct Case {
        int32_t created_style;
        GraphLinkRedrawFn* drawing;
    };
    int32_t i = 0;
    // Both graphs end with link style 1, but the drawing hook still follows the style given as an
    // attribute: 2 keeps the default drawing and 1 draws no links.
    for (const Case& c : {Case{2, _ui_graph_default_link_redraw}, Case{1, _ui_graph_no_link_redraw}}) {
        const db_handle flat = make_tree(("flat" + std::to_string(i++)).c_str());
        set(graph::ATTR_CHILD_INDENT, 0, flat);
        set(graph::ATTR_LINK_STYLE, c.created_style, flat);
        uiGraphTop* lines = setup(flat);
        EXPECT_NE(capture([&] { return _uiTreeCreate(nullptr, flat); }), nullptr);
        EXPECT_FALSE(reported("Illegal ChildIndent"));
        EXPECT_EQ(lines->link_style, 1);
        EXPECT_EQ(lines->hooks.link_redraw, c.drawing) << c.created_style;
    }
}

TEST_F(GraphOperationsTest, AFailedPlatformObjectFreesTheGraph)
{
    // A copy of the recording row in which only create differs, so the failure can come from
    // nowhere else.
    ui_graph_sysdep_row failing = graph_fixture::recording_row();
    failing.create = [](void*, db_handle, uiGraphTop*) -> void* { return nullptr; };
    _ui_graph_set_sysdep_row(0, &failing);
    (void)setup();
    EXPECT_EQ(capture([&] { return _uiTreeCreate(nullptr, tree); }), nullptr);
    EXPECT_TRUE(reported("_uiGraphCreate: sysdep_GraphCreate FAILED")) << printed;
    // The failed creation has freed the graph, so a pointer obtained from setup() would dangle,
    // which is why its result is dropped above. TearDown() finds no graph for this key and skips
    // it.
    EXPECT_EQ(_ui_tree_graph(tree), nullptr);
}

// Images named "<width>x<height>" load with that size.
struct GraphImagesTest : GraphTest {
    void SetUp() override
    {
        GraphTest::SetUp();
        ui_img_queries images{};
        images.size = sizeof images;
        images.image_load = [](const char*, int32_t) { return 0; };
        // Packs the size into the handle, so no table of images is needed: 5x12 becomes 5 * 1000 +
        // 12 + 1 = 5013. The added 1 keeps 0x0 from giving handle 0, and heights must stay below
        // 1000 to be read back correctly.
        images.image_db_find = [](const char* name) -> db_handle {
            int width = 0;
            int height = 0;
            // A name that does not hold two numbers counts as an unknown image, which is how a
            // default image name fails to resolve.
            if (std::sscanf(name, "%dx%d", &width, &height) != 2)
                return DB_HANDLE_ERROR;
            return static_cast<db_handle>(width * 1000 + height + 1);
        };
        // Undoes the packing: (5013 - 1) / 1000 is 5 and the remainder is 12.
        images.image_db_get_geometry = [](db_handle image, int32_t* width, int32_t* height, int32_t* depth, ui_point*,
                                          uint8_t**) {
            *width = static_cast<int32_t>((image - 1) / 1000);
            *height = static_cast<int32_t>((image - 1) % 1000);
            *depth = 32;
            return 0;
        };
        _ui_img_set_queries(&images);
    }
    void TearDown() override
    {
        // The image queries are withdrawn first, then the base fixture destroys the graphs and
        // stops the kernel.
        _ui_img_set_queries(nullptr);
        GraphTest::TearDown();
    }
};

TEST_F(GraphImagesTest, CheckAndSymbolImagesSizeTheGraph)
{
    const char* symbols[] = {"5x12", "30x7"};
    set(graph::ATTR_LIST_TYPE, 2);
    // The two check images are 9x8 and 4x10, so neither has both the width and the height expected
    // below. That shows that the two measures are chosen separately.
    ASSERT_EQ(_ui_attr_modify_str(tree, graph::ATTR_UNSELECTED_IMAGE, "9x8"), 0);
    ASSERT_EQ(_ui_attr_modify_str(tree, graph::ATTR_SELECTED_IMAGE, "4x10"), 0);
    ASSERT_EQ(_ui_attr_modify(tree, graph::ATTR_SYMBOL_IMAGES, symbols, 2), 0);
    uiGraphTop* graph = setup();
    EXPECT_EQ(graph->checks_shown, 1);
    // The width is the unselected image's, the height the largest of the
    // three (the don't-care one is the default name, unknown here).
    EXPECT_EQ(graph->check_width, 9);
    EXPECT_EQ(graph->check_height, 10);
    EXPECT_EQ(graph->image_height, 12);
    // The size is a box that holds every symbol image, not the size of one of them: the width 30
    // comes from 30x7 and the height 12 from 5x12.
    const ui_size* largest = _ui_graph_symbol_image_size(graph);
    EXPECT_EQ(largest->width, 30);
    EXPECT_EQ(largest->height, 12);
    // A node's width holds its label, the margin and its visible check box.
    uiGraphNode* node = add(graph, "abc");
    int32_t width = 0;
    _ui_graph_node_size(graph, node, &width, nullptr);
    // The last 9 is the check box's width. The 30 pixels of the widest symbol image are not part
    // of this node's sum.
    EXPECT_EQ(width, node->label_width + 2 + 4 + 9);
}

} // namespace
