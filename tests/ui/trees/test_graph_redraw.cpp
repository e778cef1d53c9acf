// Redraw queues, batches and relayout, the default hooks, labels, extents
// and scrolling.
#include <algorithm>
#include <string>

#include "tests/ui/trees/graph_fixture.h"

namespace {

// Checks when drawing, layout and extents work is done and what it produces. Changes made between
// _ui_graph_begin_batch and _ui_graph_end_batch are only noted, as queue entries or pending flags,
// and carried out when the outermost batch ends. Results are read from the graph's fields or from
// the fixture's log of platform calls, which tests clear before the step they examine so that
// earlier calls can't satisfy a check. The layout counter is static and outlives a test, so it
// must be reset before use.
struct GraphRedrawTest : GraphTest {
    // Returns a reference so that a test can reset the count by assigning to it.
    static int32_t& layouts()
    {
        static int32_t count = 0;
        return count;
    }
    // Installed as the layout hook. It still runs the default layout after counting, since the
    // nodes need real target positions.
    static void counting_layout(uiGraphTop* graph)
    {
        ++layouts();
        _ui_graph_default_layout(graph);
    }
    // Matches a whole log entry, not part of one, so "draw n" is not satisfied by "draw n1".
    static bool called(const std::string& call)
    {
        const auto& calls = graph_fixture::platform_calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(GraphRedrawTest, MarkingANodeTwiceQueuesItOnce)
{
    uiGraphTop* graph = setup();
    uiGraphNode* node = add(graph, "n");
    uiGraphNode* other = add(graph, "o");
    // The open batch keeps the queue from being drained, which lets the test look at it.
    _ui_graph_begin_batch(graph);
    for (uiGraphNode* marked : {node, node, other, node})
        _ui_graph_mark_node(marked);
    EXPECT_EQ(graph->node_redraw_count, 2);
    int32_t queued = 0;
    // Walks the queue itself as well as checking the counter: a node linked in twice could leave
    // the count right and the chain wrong.
    for (uiGraphNode* at = graph->node_redraw; at != nullptr; at = at->redraw_next)
        ++queued;
    EXPECT_EQ(queued, 2);
    (void)_ui_graph_end_batch(graph);
    EXPECT_EQ(graph->node_redraw_count, 0);
    EXPECT_EQ(graph->node_redraw, nullptr);
    // This flag is what stops a second queuing. It has to be cleared when the queue is drained, or
    // the node could not be queued again.
    EXPECT_EQ(node->flags & NODE_ON_REDRAW, 0u);
}

TEST_F(GraphRedrawTest, ARelayoutAskedInsideABatchRunsOnceAtItsEnd)
{
    uiGraphTop* graph = setup();
    // The hook goes in before the first node is added, so any layout run by an add would be
    // counted too.
    graph->hooks.layout = counting_layout;
    layouts() = 0;
    _ui_graph_begin_batch(graph);
    _ui_graph_begin_batch(graph);
    for (int32_t i = 0; i < 5; ++i)
        (void)add(graph, ("n" + std::to_string(i)).c_str());
    // Five adds and this explicit request come to a single pending flag, not a list of requests.
    _ui_graph_relayout(graph);
    EXPECT_EQ(layouts(), 0);
    EXPECT_NE(graph->flags & GRAPH_RELAYOUT_PENDING, 0u);
    (void)_ui_graph_end_batch(graph);
    // Batches nest: the first end only closes the inner one, and the pending layout waits for the
    // outer.
    EXPECT_EQ(layouts(), 0);
    (void)_ui_graph_end_batch(graph);
    EXPECT_EQ(layouts(), 1);
    EXPECT_EQ(graph->flags & GRAPH_RELAYOUT_PENDING, 0u);
    // Every node took its laid-out place.
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        EXPECT_EQ(node->x, node->target_x) << node->name;
        EXPECT_EQ(node->y, node->target_y) << node->name;
    }
    // Outside a batch a relayout runs at once.
    _ui_graph_relayout(graph);
    EXPECT_EQ(layouts(), 2);
}

TEST_F(GraphRedrawTest, ALinkBetweenOverlappingBoxesIsNotDrawn)
{
    uiGraphTop* graph = setup();
    uiGraphNode* parent = add(graph, "p");
    uiGraphNode* child = add(graph, "c");
    uiGraphLink* link = _ui_graph_add_link(graph, nullptr, nullptr, parent, child, nullptr, 1);
    struct Case {
        ui_rect parent;
        ui_rect child;
        const char* call; // none: the overlap report
    };
    // Boxes are x, y, width, height. The first pair spans 0-10 and 5-15 on both axes and so
    // overlaps; the others put the child to the right, below and above, each with a clear gap on
    // one axis.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, nullptr},
        {{0, 0, 10, 10}, {20, 0, 10, 10}, "draw link"},
        {{0, 0, 10, 10}, {0, 30, 10, 10}, "draw link"},
        {{0, 30, 10, 10}, {0, 0, 10, 10}, "draw link"},
    };
    for (const Case& c : cases) {
        // Positions are written straight into the nodes, past the layout, so each case has exactly
        // the geometry it names.
        parent->x = c.parent.x, parent->y = c.parent.y, parent->width = c.parent.width, parent->height = c.parent.height;
        child->x = c.child.x, child->y = c.child.y, child->width = c.child.width, child->height = c.child.height;
        graph_fixture::platform_calls().clear();
        // Marks a paint as in progress, because outside one a redraw invalidates instead of
        // drawing. It is switched off again after the call so that later cases and tests don't
        // start inside a paint.
        graph::painting() = true;
        capture([&] {
            _ui_graph_default_link_redraw(graph, link, 1);
            return 0;
        });
        graph::painting() = false;
        if (c.call == nullptr) {
            EXPECT_TRUE(reported("INFO, _ui_graph_default_link_redraw: Nodes overlap")) << printed;
            // An overlap is reported and nothing at all reaches the platform, not even a partial
            // line.
            EXPECT_TRUE(graph_fixture::platform_calls().empty());
        } else {
            EXPECT_FALSE(reported("overlap")) << printed;
            EXPECT_TRUE(called(c.call)) << c.child.x << "," << c.child.y;
        }
    }
}

TEST_F(GraphRedrawTest, ContentNarrowerThanTheViewHidesTheHorizontalBar)
{
    uiGraphTop* graph = setup();
    graph->view_width = 300;
    graph->view_height = 100;
    graph->h_offset = 40;
    graph->content_width = 200;
    graph->content_height = 500;
    graph->v_bar_width = 15;
    graph_fixture::platform_calls().clear();
    EXPECT_EQ(_ui_graph_update_scrolling(graph, 0), 1);
    // Content of 200 in a view of 300 leaves nothing to scroll, so the old offset of 40 is pulled
    // back to 0.
    EXPECT_EQ(graph->h_offset, 0);
    EXPECT_EQ(graph->h_max, 0);
    EXPECT_TRUE(called("scroll 7 8"));
    EXPECT_TRUE(called("scroll 6 9"));
    // The largest vertical offset is content less visible height: 500 - 100 = 400.
    EXPECT_EQ(graph->v_max, 400);
    EXPECT_EQ(graph->visible_height, 100);
    // Wider content shows the bar and clamps the offset to its largest value.
    graph->content_width = 400;
    graph->h_offset = 200;
    graph_fixture::platform_calls().clear();
    EXPECT_EQ(_ui_graph_update_scrolling(graph, 0), 1);
    EXPECT_TRUE(called("scroll 6 8"));
    // The vertical bar takes 15 of the 300, leaving 285 visible. The largest offset is therefore
    // 400 - 285 = 115, and the offset of 200 is cut down to it.
    EXPECT_EQ(graph->visible_width, 285);
    EXPECT_EQ(graph->h_max, 115);
    EXPECT_EQ(graph->h_offset, 115);
    // Scrolls move within 0 and the largest offset.
    EXPECT_EQ(_ui_graph_process_h_scroll(graph, 3, -500), 1);
    EXPECT_EQ(graph->h_offset, 0);
    EXPECT_EQ(_ui_graph_process_v_scroll(graph, 3, 1000), 1);
    EXPECT_EQ(graph->v_offset, 400);
    // An unknown scroll type returns 0 and is reported, unlike a position out of range, which is
    // clamped and accepted.
    EXPECT_EQ(capture([&] { return _ui_graph_process_v_scroll(graph, 6, 10); }), 0);
    EXPECT_TRUE(reported("_ui_graph_process_v_scroll: unknown type 6")) << printed;
}

TEST_F(GraphRedrawTest, TheDefaultLayoutPutsTwentyNodesInAColumn)
{
    uiGraphTop* graph = setup();
    // 45 nodes fill two columns of 20 and leave 5 in a third, so nodes 0, 20 and 40 head the
    // columns.
    for (int32_t i = 0; i < 45; ++i)
        (void)add(graph, ("n" + std::to_string(i)).c_str());
    auto node = [&](int32_t i) { return _ui_graph_find_node(graph, ("n" + std::to_string(i)).c_str()); };
    // A quarter step in, a quarter row down, one and a quarter rows apart.
    EXPECT_EQ(node(0)->x, 4);
    EXPECT_EQ(node(0)->y, 5);
    // With a row of 20, the first node sits at 20 / 4 = 5 and the next 25 further down, at 30.
    EXPECT_EQ(node(1)->y, 30);
    for (int32_t i = 1; i < 20; ++i)
        EXPECT_EQ(node(i)->x, node(0)->x) << i;
    EXPECT_EQ(node(20)->y, node(0)->y);
    // The same as asking that node 20 starts at or beyond the right edge of node 19, so the
    // columns do not overlap.
    EXPECT_GT(node(20)->x, node(19)->x + node(19)->width - 1);
    EXPECT_EQ(node(40)->y, node(0)->y);
    EXPECT_GT(node(40)->x, node(20)->x);
    // The hit test finds each node at its place.
    EXPECT_EQ(graph->hooks.node_at(graph, node(21)->x + 1, node(21)->y + 1), node(21));
    // An x of -9999 lies outside the boxes, yet node 3 is found: with this value the hit test goes
    // by the row alone.
    EXPECT_EQ(graph->hooks.node_at(graph, -9999, node(3)->y), node(3));
    // Just below node 0 is the gap between rows, which belongs to no node.
    EXPECT_EQ(graph->hooks.node_at(graph, node(0)->x, node(0)->y + node(0)->height + 1), nullptr);
}

TEST_F(GraphRedrawTest, ALabelIsPrefixLabelAppendAndTheMarker)
{
    set(graph::ATTR_INDICATE_CHILDREN, 1);
    uiGraphTop* graph = setup();
    // The type supplies the prefix "<" and the append ">" for its nodes' labels; plain has no such
    // type and shows its text bare.
    const uiGraphNodeTypeDesc folder{"Folder", nullptr, u"<", u">", nullptr, nullptr};
    ASSERT_NE(_ui_graph_add_node_type(graph, &folder), nullptr);
    uiGraphNode* parent = add(graph, "parent", nullptr, "Folder");
    uiGraphNode* leaf = add(graph, "leaf", parent, "Folder");
    uiGraphNode* plain = add(graph, "pl\xc3\xa4in");
    struct Case {
        uiGraphNode* node;
        const char16_t* label;
        bool expanded;
        const char16_t* shown;
    };
    // A null label falls back to the node's name, converted from UTF-8 to UTF-16 as the last case
    // shows. The marker "..." follows the append and appears only on a collapsed node with
    // children, so neither the expanded parent nor leaf gets it. The cases run in order on the
    // same parent, whose label stays "Label" for the check after the loop.
    const Case cases[] = {
        {parent, nullptr, false, u"<parent>..."},
        {parent, u"Label", false, u"<Label>..."},
        {parent, u"Label", true, u"<Label>"},
        {leaf, nullptr, false, u"<leaf>"},
        {plain, nullptr, false, u"pl\u00e4in"},
    };
    for (const Case& c : cases) {
        uiGraphNodeInfo info{};
        info.mask = GINFO_LABEL | GINFO_EXPANDED;
        info.label = c.label;
        info.expanded = c.expanded ? 1 : 0;
        (void)_ui_graph_modify_node(graph, c.node, &info);
        EXPECT_EQ(std::u16string(_ui_graph_node_label(graph, c.node)), std::u16string(c.shown)) << c.node->name;
    }
    // Without TreeIndicateChildren there is no marker.
    graph->flags &= ~GRAPH_INDICATE_CHILDREN;
    (void)_ui_graph_collapse_node(parent);
    // The parent is collapsed and has a child, so only the cleared flag keeps the marker away.
    EXPECT_EQ(std::u16string(_ui_graph_node_label(graph, parent)), u"<Label>");
}

TEST_F(GraphRedrawTest, RedrawsAreDrawnDuringAPaintAndInvalidateOtherwise)
{
    uiGraphTop* graph = setup();
    // Both the view and its visible part are set by hand, so the node lies within what can be
    // seen.
    graph->view_width = graph->visible_width = 400;
    graph->view_height = graph->visible_height = 400;
    uiGraphNode* node = add(graph, "n");
    graph_fixture::platform_calls().clear();
    // No paint is in progress here, so the request only invalidates the node's area; the drawing
    // comes with the expose below.
    _ui_graph_redraw_node(graph, node);
    EXPECT_TRUE(called("erase n"));
    EXPECT_FALSE(called("draw n"));
    graph_fixture::platform_calls().clear();
    EXPECT_EQ(_ui_graph_process_expose(graph, 0, 0, 400, 400), 1);
    EXPECT_TRUE(called("draw n"));
    // A node off the rectangle is not drawn by a paint.
    graph_fixture::platform_calls().clear();
    // The exposed area starts at y 300, well below the single node at the top of the column.
    EXPECT_EQ(_ui_graph_process_expose(graph, 0, 300, 400, 400), 1);
    EXPECT_FALSE(called("draw n"));
    // The extents hold the node plus the margin.
    EXPECT_EQ(graph->content_width, node->x + node->width + 3);
    EXPECT_EQ(graph->content_height, node->y + node->height);
}

TEST_F(GraphRedrawTest, ExtentsShrinkOnceWhenABatchOfChangesEnds)
{
    uiGraphTop* graph = setup();
    for (int32_t i = 0; i < 3; ++i)
        (void)add(graph, ("n" + std::to_string(i)).c_str());
    uiGraphNode* last = _ui_graph_find_node(graph, "n2");
    const int32_t full = graph->content_height;
    // n2 is the lowest node, so the content height depends on it and hiding it must shrink the
    // extents.
    ASSERT_EQ(full, last->y + last->height);
    _ui_graph_begin_batch(graph);
    (void)_ui_graph_set_node_visible(last, 0);
    // Inside the batch the old height stays and only the request is recorded, so several changes
    // cost one recalculation.
    EXPECT_EQ(graph->content_height, full);
    EXPECT_NE(graph->flags & GRAPH_EXTENTS_ASKED, 0u);
    (void)_ui_graph_end_batch(graph);
    const uiGraphNode* middle = _ui_graph_find_node(graph, "n1");
    EXPECT_EQ(graph->content_height, middle->y + middle->height);
    EXPECT_EQ(graph->flags & GRAPH_EXTENTS_ASKED, 0u);
    // Without a relayout too: a stale width goes when the batch ends.
    const int32_t width = graph->content_width;
    // 5000 is planted as a wrong width. Erasing a node asks for new extents without asking for a
    // layout, so getting the saved width back shows that the batch end recomputes them by itself.
    graph->content_width = 5000;
    _ui_graph_begin_batch(graph);
    _ui_graph_erase_node(graph, const_cast<uiGraphNode*>(middle));
    EXPECT_EQ(graph->content_width, 5000);
    (void)_ui_graph_end_batch(graph);
    EXPECT_EQ(graph->content_width, width);
}

} // namespace
