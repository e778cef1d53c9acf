// Selection under the policies, clicks, presses and releases, check boxes
// with AutoCheck, and the keyboard moves, over a small laid-out tree:
//   r (expanded)
//     a (expanded): a1, a2
//     b (collapsed): b1 (hidden)
//     c
// one 20-pixel row each from y 0, in a view of 200 x 100.
#include <string>

#include "tests/ui/trees/graph_fixture.h"
#include "ui/kernel/krn_settings.h"

namespace {

// Key numbers that key() hands unchanged to _ui_graph_process_key.
enum : int32_t { KEY_LEFT = 4, KEY_DOWN = 7, KEY_PAGE_DOWN = 11 };

// The graph is null until build() runs, and node(), click(), key() and current() all go through
// it, so build() comes first in each test. Attributes that the setup has to see, such as AutoCheck
// or the valid drag site, are set before build().
struct GraphSelectTest : GraphTest {
    uiGraphTop* graph = nullptr;

    // Stands in as the graph's layout hook. One y runs through all the roots, so a later root such
    // as "solo" starts below the rows of the tree before it.
    static void tree_layout(uiGraphTop* graph)
    {
        int32_t y = 0;
        // The node list is circular and graph->active is its head, not a node: the walk starts
        // after it and ends on coming back to it.
        for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
            // A call for a root places its visible descendants too, so children are passed over
            // here.
            if (_ui_graph_parent(node) == nullptr)
                _ui_graph_tree_layout_node(graph, node, 0, &y, 12, 0);
        }
    }

    // The policy is stored before setup(), which makes the graph under it. Nodes are added,
    // expanded and hidden inside one batch, so the layout at its end sees the finished tree, and
    // the scroll range is worked out after that.
    uiGraphTop* build(int32_t policy)
    {
        set(graph::ATTR_SELECTION_POLICY, policy);
        graph = setup();
        // Installed before the first node is added, so that the layout at the end of the batch is
        // this one.
        graph->hooks.layout = tree_layout;
        graph->flags |= GRAPH_TREE_LAYOUT;
        graph->view_width = 200;
        // Six visible rows of 20 pixels make 120, so the tree is 20 pixels taller than the view.
        graph->view_height = 100;
        _ui_graph_begin_batch(graph);
        uiGraphNode* r = add(graph, "r");
        uiGraphNode* a = add(graph, "a", r);
        (void)add(graph, "a1", a);
        (void)add(graph, "a2", a);
        uiGraphNode* b = add(graph, "b", r);
        // Kept by name because b stays collapsed, and the node is marked not visible below.
        uiGraphNode* b1 = add(graph, "b1", b);
        (void)add(graph, "c", r);
        (void)_ui_graph_set_expanded(r, 1);
        (void)_ui_graph_set_expanded(a, 1);
        (void)_ui_graph_set_node_visible(b1, 0);
        (void)_ui_graph_end_batch(graph);
        (void)_ui_graph_update_scrolling(graph, 0);
        // Forgets callbacks fired while building, so fired() reports what the test itself caused.
        graph_fixture::fired().clear();
        return graph;
    }
    uiGraphNode* node(const char* name) const { return _ui_graph_find_node(graph, name); }
    // Clicks 2 pixels inside the node's top left corner. The node must exist and be laid out,
    // because its own x and y give the point. The return value tells whether the selection
    // changed; capture() keeps the printed text for reported().
    int click(const char* name, int32_t modifiers = 0, int32_t report = 129)
    {
        int32_t result = 0;
        uiGraphNode* clicked = node(name);
        return capture([&] {
            return _ui_graph_process_select_action(graph, clicked, clicked->x + 2, clicked->y + 2, modifiers, report,
                                                   &result);
        });
    }
    int key(int32_t number, int32_t modifiers = 0)
    {
        return capture([&] { return _ui_graph_process_key(graph, number, modifiers); });
    }
    std::string current() const { return graph->current != nullptr ? graph->current->name : "(none)"; }
    // Joins the callback codes in firing order with single blanks: 7 then 4 gives "7 4", and an
    // empty text means that nothing fired.
    static std::string fired()
    {
        std::string codes;
        // The namespace is needed here: a plain fired() would be this function calling itself.
        for (int32_t code : graph_fixture::fired())
            codes += (codes.empty() ? "" : " ") + std::to_string(code);
        return codes;
    }
};

TEST_F(GraphSelectTest, TheLayoutGivesOneRowEachInDisplayOrder)
{
    build(3);
    std::string order;
    // The walk down enters a, which is expanded, but steps from b to c, since b1 lies under a
    // collapsed node.
    for (uiGraphNode* at = node("r"); at != nullptr; at = _ui_graph_next_visible(at))
        order += std::string(at->name) + "@" + std::to_string(at->y) + " ";
    EXPECT_EQ(order, "r@0 a@20 a1@40 a2@60 b@80 c@100 ");
    std::string back;
    for (uiGraphNode* at = node("c"); at != nullptr; at = _ui_graph_prev_visible(at))
        back += std::string(at->name) + " ";
    EXPECT_EQ(back, "c b a2 a1 a r ");
    // 6 rows x 20 - 100 of view = 20.
    EXPECT_EQ(graph->v_max, 20);
}

TEST_F(GraphSelectTest, PolicyZeroRefusesEverySelection)
{
    build(0);
    // Both ways in are tried, the direct call and the click below; neither may select or fire.
    EXPECT_EQ(capture([&] { return _ui_graph_select_node(graph, node("a"), 1, 0); }), 0);
    EXPECT_TRUE(reported("INFO, _ui_graph_select_node: Selection disabled")) << printed;
    EXPECT_EQ(graph->sel_count, 0);
    EXPECT_EQ(click("a"), 0);
    EXPECT_EQ(selection(graph), "");
    EXPECT_EQ(fired(), "");
}

TEST_F(GraphSelectTest, BrowsePolicyKeepsTheCurrentNodeSelected)
{
    build(2);
    // Under policy 2 the first node is already selected when the graph has been built, without a
    // click.
    EXPECT_EQ(selection(graph), "r");
    EXPECT_EQ(click("a"), 1);
    EXPECT_EQ(selection(graph), "a");
    EXPECT_EQ(fired(), "132");
    // Taking the selection off the current node would leave nothing selected, so the call is
    // refused and a stays.
    EXPECT_EQ(capture([&] { return _ui_graph_select_node(graph, node("a"), 0, 0); }), 0);
    EXPECT_TRUE(reported("INFO, _ui_graph_select_node: Cannot unselect current Node in browse selection mode"))
        << printed;
    EXPECT_EQ(selection(graph), "a");
    // Clicking the only selected node again fires nothing, unless asked to.
    graph_fixture::fired().clear();
    EXPECT_EQ(click("a"), 0);
    EXPECT_EQ(fired(), "");
    set(graph::ATTR_SELECT_CB_REGARDLESS, 1);
    // The return value still says that nothing changed; the attribute affects just the callback.
    EXPECT_EQ(click("a"), 0);
    EXPECT_EQ(fired(), "132");
    // Down makes the next node current and selected, and reports it.
    graph_fixture::fired().clear();
    // a is expanded, so the next visible node is its first child a1, not its sibling b.
    EXPECT_EQ(key(KEY_DOWN), 1);
    EXPECT_EQ(current(), "a1");
    EXPECT_EQ(selection(graph), "a1");
    EXPECT_EQ(fired(), "134");
}

TEST_F(GraphSelectTest, ExtendedPolicyExtendsWithShiftAndMovesWithCtrl)
{
    build(4);
    EXPECT_EQ(click("a"), 1);
    EXPECT_EQ(selection(graph), "a");
    struct Case {
        int32_t modifiers;
        const char* current;
        const char* selection;
    };
    // The rows build on each other. Shift and Down extend from the anchor a: first to a1, then to
    // a2. Ctrl and Down move the current node to b and c and leave the three selected. The plain
    // click then replaces them all with c.
    const Case cases[] = {
        {GRAPH_MOD_SHIFT, "a1", "a a1"},
        {GRAPH_MOD_SHIFT, "a2", "a a1 a2"},
        {GRAPH_MOD_CTRL, "b", "a a1 a2"},
        {GRAPH_MOD_CTRL, "c", "a a1 a2"},
        {0, "c", "c"},
    };
    for (const Case& c : cases) {
        // No modifier stands for a mouse click on c; the other rows press Down.
        if (c.modifiers == 0) {
            EXPECT_EQ(click("c"), 1);
        } else {
            EXPECT_EQ(key(KEY_DOWN, c.modifiers), 1);
        }
        EXPECT_EQ(current(), c.current) << c.modifiers;
        EXPECT_EQ(selection(graph), c.selection) << c.modifiers;
    }
    // The plain click also moved the anchor, from which a later Shift would extend.
    EXPECT_EQ(graph->anchor, node("c"));
}

TEST_F(GraphSelectTest, SiblingPolicyIgnoresAShiftClickUnderAnotherParent)
{
    build(5);
    EXPECT_EQ(click("a1"), 1);
    // a1 lies under a and b under r, so the range would cross parents: the click changes nothing.
    EXPECT_EQ(click("b", GRAPH_MOD_SHIFT), 0);
    EXPECT_EQ(selection(graph), "a1");
    EXPECT_EQ(click("a2", GRAPH_MOD_SHIFT), 1);
    EXPECT_EQ(selection(graph), "a1 a2");
    // Extending to a2 leaves the anchor where the range began.
    EXPECT_EQ(graph->anchor, node("a1"));
}

TEST_F(GraphSelectTest, APressOnASelectedDragSiteWaitsForTheRelease)
{
    set(graph::ATTR_VALID_DRAG_SITE, 1);
    build(4);
    EXPECT_EQ(click("a1"), 1);
    // Ctrl adds a2 to the selection, so that the press below meets one of two selected nodes.
    EXPECT_EQ(click("a2", GRAPH_MOD_CTRL), 1);
    EXPECT_EQ(selection(graph), "a1 a2");
    graph_fixture::fired().clear();
    uiGraphNode* a1 = node("a1");
    // Collapsing the selection now would leave a drag with a1 alone. The press therefore keeps
    // both, remembers a1 in pressed and fills the Tree's drag attributes.
    EXPECT_EQ(capture([&] { return _ui_graph_process_press(graph, a1->x + 2, a1->y + 2, 0); }), 0);
    EXPECT_EQ(selection(graph), "a1 a2");
    EXPECT_EQ(graph->pressed, a1);
    EXPECT_EQ(graph::attr_int(tree, graph::ATTR_TREE_DRAG_ENABLED), 1);
    EXPECT_EQ(std::string(graph::attr_text(tree, graph::ATTR_TREE_DRAG_NODE)), "a1");
    // Released at the same point, no drag took place, so the postponed selection of a1 alone
    // happens now. It returns 0 although the selection changes.
    EXPECT_EQ(capture([&] { return _ui_graph_process_release(graph, a1->x + 2, a1->y + 2, 0); }), 0);
    EXPECT_EQ(selection(graph), "a1");
    EXPECT_EQ(fired(), "131");
    EXPECT_EQ(graph->pressed, nullptr);
    // An unselected drag site is selected at the press.
    uiGraphNode* c = node("c");
    // With c not yet selected there is nothing to preserve, so no release is needed.
    EXPECT_EQ(capture([&] { return _ui_graph_process_press(graph, c->x + 2, c->y + 2, 0); }), 0);
    EXPECT_EQ(selection(graph), "c");
}

TEST_F(GraphSelectTest, AnUnknownPolicyIsRefused)
{
    build(3);
    // The refused value is reported and the policy in force stays 3.
    EXPECT_EQ(capture([&] { return _ui_graph_set_selpol(graph, 7); }), 0);
    EXPECT_TRUE(reported("_ui_graph_set_selpol: Unknown policy flag 7")) << printed;
    EXPECT_EQ(graph->policy, 3);
}

TEST_F(GraphSelectTest, TogglingADontCareBoxSetsItAndFiresUpdate)
{
    build(3);
    uiGraphNode* a1 = node("a1");
    (void)_ui_graph_set_check_state(graph, a1, 2, 0);
    // State 2 goes to 1 and not to 0; from there the toggle alternates, 1 to 0. It also makes the
    // node the hover node.
    EXPECT_EQ(_ui_graph_toggle_check(graph, a1), 1);
    EXPECT_EQ(_ui_graph_check_state(a1), 1);
    EXPECT_EQ(graph->hover, a1);
    // The single 7 is the toggle's: setting state 2 beforehand fired nothing.
    EXPECT_EQ(fired(), "7");
    EXPECT_EQ(_ui_graph_toggle_check(graph, a1), 1);
    EXPECT_EQ(_ui_graph_check_state(a1), 0);
}

TEST_F(GraphSelectTest, AutoCheckPushesStatesDownAndUp)
{
    set(graph::ATTR_AUTO_CHECK, 1);
    build(3);
    // One digit for each node in the order r a a1 a2 b b1 c, so a whole tree of states compares as
    // one text.
    auto states = [&] {
        std::string text;
        for (const char* name : {"r", "a", "a1", "a2", "b", "b1", "c"})
            text += std::to_string(_ui_graph_check_state(node(name)));
        return text;
    };
    // Goes through the general node modify; the mask names the check state as the one field to
    // take from the zeroed record.
    auto change = [&](const char* name, int32_t state) {
        uiGraphNodeInfo info{};
        info.mask = GINFO_CHECK_STATE;
        info.check_state = state;
        (void)_ui_graph_modify_node(graph, node(name), &info);
    };
    struct Case {
        const char* name;
        int32_t state;
        const char* states; // r a a1 a2 b b1 c
    };
    // Each row starts from the states the row before left. Checking a1 leaves a2 clear, so a and
    // then r become 2. Checking a fills both children, while r stays 2 because b and c are clear.
    // Clearing b1, hidden though it is, clears its parent b, whose one child it is, and turns r to
    // 2. Asking for 2 on a with both children clear leaves it at 0.
    const Case cases[] = {
        {"a1", 1, "2210000"},
        {"a", 1, "2111000"},
        {"r", 1, "1111111"},
        {"b1", 0, "2111001"},
        {"r", 0, "0000000"},
        {"a", 2, "0000000"},
    };
    for (const Case& c : cases) {
        change(c.name, c.state);
        EXPECT_EQ(states(), c.states) << c.name << "=" << c.state;
    }
}

TEST_F(GraphSelectTest, LeftGoesToTheNearestSensitiveAncestor)
{
    build(3);
    // A second root without a parent: Left has nowhere to go from it, yet the key still counts as
    // taken.
    uiGraphNode* solo = add(graph, "solo");
    struct Case {
        const char* from;
        const char* insensitive;
        const char* to;
    };
    const Case cases[] = {{"b", nullptr, "r"}, {"a2", nullptr, "a"}, {"a2", "a", "r"}, {"solo", nullptr, "solo"}};
    for (const Case& c : cases) {
        // Undoes the insensitive node of the row before.
        for (uiGraphNode* at = graph->active->next; at != graph->active; at = at->next)
            at->flags |= NODE_SENSITIVE;
        if (c.insensitive != nullptr)
            node(c.insensitive)->flags &= ~NODE_SENSITIVE;
        // Making the current node current again returns 0, so this holds because no row starts
        // where the one before ended.
        ASSERT_EQ(_ui_graph_set_current_node(graph, node(c.from), 0, -1), 1);
        EXPECT_EQ(key(KEY_LEFT), 1);
        EXPECT_EQ(current(), c.to) << c.from;
    }
    (void)solo;
    // Without the Tree layout the keys are not taken.
    graph->flags &= ~GRAPH_TREE_LAYOUT;
    EXPECT_EQ(key(KEY_DOWN), 0);
}

TEST_F(GraphSelectTest, PageDownPutsTheChosenNodeAQuarterRowBelowTheTop)
{
    build(3);
    // Three rows fit now, and 120 - 60 gives the scroll range of 60.
    graph->view_height = 60;
    (void)_ui_graph_update_scrolling(graph, 0);
    ASSERT_EQ(graph->v_max, 60);
    ASSERT_EQ(_ui_graph_set_current_node(graph, node("a1"), 0, -1), 1);
    EXPECT_EQ(key(KEY_PAGE_DOWN), 1);
    EXPECT_EQ(current(), "a2");
    // a2 lies at y 60 with a height of 20, so the view scrolls to 60 - 20 / 4 = 55, still inside
    // the range of 60.
    EXPECT_EQ(node("a2")->y - graph->v_offset, node("a2")->height / 4);
}

TEST_F(GraphSelectTest, AnEmptyClickClearsTheSelection)
{
    build(3);
    EXPECT_EQ(click("a"), 1);
    graph_fixture::fired().clear();
    (void)_ui_set_graph_empty_click_flag(1);
    int32_t result = -1;
    // The null node makes the click an empty one; the point itself lies at the height of row b, y
    // 80 to 99. It returns 0 although the selection is cleared. The flag is not part of the graph,
    // so it is put back before the checks.
    EXPECT_EQ(capture([&] { return _ui_graph_process_select_action(graph, nullptr, 150, 95, 0, 129, &result); }), 0);
    (void)_ui_set_graph_empty_click_flag(0);
    EXPECT_EQ(selection(graph), "");
    EXPECT_EQ(fired(), "131");
}

TEST_F(GraphSelectTest, ActivationTogglesAVisibleCheckBoxOrSelectsAndActivates)
{
    build(3);
    graph->checks_shown = 1;
    // The box takes the node's first 10 pixels: an offset of 2 hits it and 12 falls past it.
    graph->check_width = 10;
    uiGraphNode* a1 = node("a1");
    struct Case {
        int32_t dx;          // from the node's left edge
        int32_t modifiers;
        int result;
        const char* fired;
        int32_t check;
        const char* selection;
    };
    // The rows share one node, so the box checked in the first row stays 1 through the others, and
    // the a1 selected in the second is still selected in the third.
    const Case cases[] = {
        {2, 0, 1, "7", 1, ""},                       // on the box: toggled, Update
        {2, GRAPH_MOD_RIGHT, 1, "4", 1, "a1"},       // the right button never toggles
        {12, 0, 1, "4", 1, "a1"},                    // past the box: selected, Activate
    };
    for (const Case& c : cases) {
        graph_fixture::fired().clear();
        EXPECT_EQ(capture([&] {
            return _ui_graph_process_activate_action(graph, a1, a1->x + c.dx, a1->y + 2, c.modifiers);
        }), c.result) << c.dx;
        EXPECT_EQ(fired(), c.fired) << c.dx;
        EXPECT_EQ(_ui_graph_check_state(a1), c.check) << c.dx;
        EXPECT_EQ(selection(graph), c.selection) << c.dx;
    }
    // A box that is not sensitive takes the press and does nothing.
    a1->flags &= ~NODE_CHECK_SENSITIVE;
    graph_fixture::fired().clear();
    EXPECT_EQ(_ui_graph_process_activate_action(graph, a1, a1->x + 2, a1->y + 2, 0), 0);
    EXPECT_EQ(_ui_graph_check_state(a1), 1);
    EXPECT_EQ(fired(), "");
}

TEST_F(GraphSelectTest, AHiddenRootPassesTheFocusToTheNextNode)
{
    build(3);
    uiGraphNode* r = node("r");
    r->flags |= NODE_HIDDEN_ROOT;
    (void)_ui_graph_set_current_node(graph, nullptr, 0, -1);
    // The hidden root cannot hold the focus itself, and the move counts as a change because no
    // node was current before.
    EXPECT_EQ(_ui_graph_set_current_node(graph, r, 0, -1), 1);
    EXPECT_EQ(current(), "a");
    // Passed on to the node that is already current: refused.
    EXPECT_EQ(_ui_graph_set_current_node(graph, r, 0, -1), 0);
    EXPECT_EQ(current(), "a");
}

} // namespace
