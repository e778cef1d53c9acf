// The Tree's link hooks: the point lists each TreeLinkStyle hands to the
// platform level, measured against the laid-out items, the refusal of an
// unplaced parent, and the hooks each style installs; and the measures of
// a row: its state, the colour strip's box and a cell text's start and
// flags. At display kind 0, with the platform row's link slots recording
// what they are given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/kernel/krn_screen.h"

namespace {

using namespace tree;

using Line = std::vector<std::pair<int32_t, int32_t>>;
// The recording slots are lambdas without captures, so they cannot reach the running test and
// append to this list instead. SetUp empties it for each test, and drawn() empties it again before
// each hook call.
std::vector<Line> s_lines;

Line line_of(const ui_point* points, int32_t count)
{
    // The points are copied out, so the record does not depend on the caller's array once the hook
    // has returned.
    Line line;
    for (int32_t i = 0; i < count; ++i)
        line.emplace_back(points[i].x, points[i].y);
    return line;
}

struct TreeLinksTest : UndecoratedTreeTest {
    // The row is registered by its address, so it must live as long as the registration. As a
    // member it does: TearDown withdraws it before the test object goes.
    ui_graph_sysdep_row recording{};
    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        s_lines.clear();
    }
    void TearDown() override
    {
        // Withdrawn before the base class takes the Tree down, so that nothing drawn or erased
        // during the teardown goes through the recording slots.
        _ui_graph_set_sysdep_row(0, nullptr);
        UndecoratedTreeTest::TearDown();
    }
    // A realised Tree with root r (expanded) and children a b, the link
    // slots recording.
    void make_family(const std::string& resources)
    {
        make(resources);
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        // r comes first because a and b name it as their parent; a null parent makes it the root.
        // The recording row is installed only after the loop, so s_lines gets nothing from the
        // inserts and their layout.
        for (const char* name : {"r", "a", "b"}) {
            TreeNodeRequest r{};
            r.info.request = NODE_REQ_INSERT;
            r.info.name = name;
            r.info.parent_name = name[0] == 'r' ? nullptr : "r";
            r.info.mask = GINFO_EXPANDED;
            r.info.expanded = 1;
            ASSERT_EQ(tree_node_request(data, &r), 0) << name;
        }
        // An x of -1 is how an unplaced item looks, the state AnUnplacedParentDrawsNothing sets by
        // hand. A failed ASSERT leaves make_family only; the calling test still runs on.
        ASSERT_NE(node("b")->x, -1) << "laid out";
        recording = {
            .destroy = [](uiGraphTop*) { return 1; },
            .draw_link = [](uiGraphTop*, uiGraphLink*, const ui_point* p, int32_t n, int32_t) {
                s_lines.push_back(line_of(p, n));
                return 1;
            },
            .draw_node = [](uiGraphTop*, uiGraphNode*) { return 1; },
            .erase_link = [](uiGraphTop*, const ui_point* p, int32_t n, int32_t) {
                s_lines.push_back(line_of(p, n));
                return 1;
            },
            .erase_node = [](uiGraphTop*, uiGraphNode*) { return 1; },
            .scroll = [](uiGraphTop*, int32_t, int32_t) { return 1; },
            .create = [](void*, db_handle, uiGraphTop*) -> void* { return nullptr; },
        };
        _ui_graph_set_sysdep_row(0, &recording);
    }
    uiGraphNode* node(const char* name) { return _ui_graph_find_node(data->graph, name); }
    uiGraphLink* link_to(const char* name)
    {
        return _ui_graph_find_link(data->graph, node("r"), node(name), nullptr);
    }
    // Runs one redraw hook on the link from r to the child and returns the first line it handed
    // over, or an empty Line when it drew nothing. Further lines stay in s_lines, so a hook that
    // draws several is called directly.
    Line drawn(GraphLinkRedrawFn* hook, const char* child)
    {
        s_lines.clear();
        hook(data->graph, link_to(child), 0);
        return s_lines.empty() ? Line{} : s_lines[0];
    }
};

TEST_F(TreeLinksTest, PlainAndBoxLinksDrawTheSameLine)
{
    make_family("");
    const uiGraphNode* r = node("r");
    const uiGraphNode* a = node("a");
    const uiGraphNode* b = node("b");
    const int32_t lx = r->x + _ui_scale(8);
    // The first child runs up to its parent's bottom, a later one to its
    // previous sibling's middle less one pixel.
    const Line first = {{a->x, a->y + a->height / 2}, {lx, a->y + a->height / 2},
                                         {lx, r->y + r->height}};
    const Line second = {{b->x, b->y + b->height / 2}, {lx, b->y + b->height / 2},
                                          {lx, a->y + a->height / 2 - 1}};
    EXPECT_EQ(drawn(_ui_tree_link_redraw, "a"), first);
    EXPECT_EQ(drawn(_ui_tree_link_redraw, "b"), second);
    const Line box = drawn(_ui_tree_boxlink_redraw, "b");
    // The box line has the same shape spread over ten points: the child's end, then the corner
    // repeated eight times, then the top. Only the top differs in value, by one pixel in y.
    ASSERT_EQ(box.size(), 10u);
    EXPECT_EQ(box.front(), second[0]);
    for (size_t i = 1; i < 9; ++i)
        EXPECT_EQ(box[i], second[1]) << i;
    EXPECT_EQ(box.back(), std::make_pair(lx, second[2].second + 1)) << "one pixel lower at its top";
}

TEST_F(TreeLinksTest, TheArrowLinkHasSevenPoints)
{
    make_family("");
    const uiGraphNode* a = node("a");
    const uiGraphNode* r = node("r");
    // A fifth of the font height, at least 1. With a font height of 15, an item at x 30 and a
    // middle at y 28, d is 3 and the tip 29. The line then starts (29,28), (26,25), (29,28),
    // (26,31), (29,28): it returns to the tip after each barb, so one polyline draws the whole
    // arrow.
    const int32_t d = std::max(1, data->graph->font_height / 5);
    const int32_t tip = a->x - 1;
    const int32_t cy = a->y + a->height / 2;
    const int32_t lx = r->x + _ui_scale(8);
    const Line want = {{tip, cy}, {tip - d, cy - d}, {tip, cy},           {tip - d, cy + d},
                                        {tip, cy}, {lx, cy},           {lx, r->y + r->height}};
    EXPECT_EQ(drawn(_ui_tree_link_arrow_redraw, "a"), want);
}

TEST_F(TreeLinksTest, AnUnplacedParentDrawsNothing)
{
    make_family("");
    // Only the parent is unplaced; the child keeps its position, so the refusal is the parent's
    // doing.
    node("r")->x = -1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(drawn(_ui_tree_link_redraw, "a").empty());
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_tree_link_redraw: Bad coord <r> -> <a>")) << printed;
}

TEST_F(TreeLinksTest, TheExpanderStyleDrawsTwoLinesAroundTheBox)
{
    make_family("");
    const uiGraphNode* r = node("r");
    const uiGraphNode* b = node("b");
    const uiGraphNode* a = node("a");
    s_lines.clear();
    // Called directly because drawn() would return only the first of the two lines.
    _ui_tree_95link_redraw(data->graph, link_to("b"), 0);
    ASSERT_EQ(s_lines.size(), 2u);
    const int32_t lx = r->x + _ui_scale(8);
    const int32_t cy = b->y + b->height / 2;
    EXPECT_EQ(s_lines[0], (Line{{lx + _ui_scale(4), cy}, {b->x, cy}}));
    // The vertical line's length is kept even by moving its top down. With cy 40 and a top of 25
    // the difference of 15 is odd, so the top becomes 26.
    int32_t top = a->y + a->height / 2 + _ui_scale(4);
    if (((cy - top) & 1) != 0)
        ++top;
    EXPECT_EQ(s_lines[1], (Line{{lx, top}, {lx, cy - _ui_scale(4)}}));
}

TEST_F(TreeLinksTest, EachStyleInstallsItsHook)
{
    struct Case {
        int32_t style;
        GraphLinkRedrawFn* hook;
        bool expander;
    };
    const Case cases[] = {{2, _ui_tree_link_redraw, false},
                          {3, _ui_tree_boxlink_redraw, false},
                          {4, _ui_tree_link_arrow_redraw, false},
                          {95, _ui_tree_95link_redraw, true},
                          {1, _ui_graph_no_link_redraw, false}};
    for (const Case& c : cases) {
        make("(t.TreeLinkStyle " + std::to_string(c.style) + ")");
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        EXPECT_EQ(data->graph->hooks.link_redraw, c.hook) << c.style;
        EXPECT_EQ(data->graph->hooks.expander_at != nullptr, c.expander) << c.style;
        // Each style needs a Tree made from its own resources, so the test is taken down and set
        // up again by hand. The last SetUp is matched by the TearDown that gtest runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(TreeLinksTest, TheRowStateFollowsSelectionFocusAndSensitivity)
{
    make_family("(t.SelectionVisible 0)");
    uiGraphNode* a = node("a");
    a->flags |= NODE_SELECTED;
    // The states checked are 0 for plain, 2 for selected without emphasis, 6 for selected with it
    // and 3 for current with focus. Either focus or SelectionVisible is enough to turn 2 into 6,
    // and taking NODE_SENSITIVE away turns it back.
    EXPECT_EQ(tree_row_state(data, a, false), 2) << "selected, unfocused, SelectionVisible off";
    EXPECT_EQ(tree_row_state(data, a, true), 6);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_SELECTION_VISIBLE, 1), 0);
    EXPECT_EQ(tree_row_state(data, a, false), 6);
    a->flags &= ~NODE_SENSITIVE;
    EXPECT_EQ(tree_row_state(data, a, true), 2) << "an insensitive item draws selected as state 2";
    a->flags &= ~NODE_SELECTED;
    EXPECT_EQ(tree_row_state(data, a, true), 0);
    a->flags |= NODE_SENSITIVE;
    data->graph->current = a;
    EXPECT_EQ(tree_row_state(data, a, true), 3) << "the current item of the focused Tree";
    EXPECT_EQ(tree_row_state(data, a, false), 0);
}

TEST_F(TreeLinksTest, TheColourStripIsCentredInItsBand)
{
    make_family("");
    const uiGraphNode* b = node("b");
    const ui_rect strip = tree_color_strip_box(data, b);
    EXPECT_EQ(strip.width, _ui_scale(8));
    EXPECT_EQ(strip.x * 2 + strip.width, _ui_scale(16)) << "as much room on either side in the s(16) band";
    EXPECT_EQ(strip.y, b->y - data->graph->v_offset);
    EXPECT_EQ(strip.height, b->height);
}

TEST_F(TreeLinksTest, CellTextsStartByTheirJustification)
{
    TreeColumn column{};
    column.pixels = 50;
    // Where _ui_scale returns its argument, room is 48 and texts start from 101. A text of 30
    // starts at 101, at 101 + 9 = 110 when centred and at 119 when right-justified; one of 80
    // starts at 101 - 32 = 69, as the start is not clamped to the cell.
    const int32_t room = 50 - _ui_scale(2);
    struct Case {
        int32_t justify;
        int32_t text;
        int32_t want;
    };
    const Case cases[] = {{1, 30, 100 + _ui_scale(1)},
                          {2, 30, 100 + _ui_scale(1) + (room - 30) / 2},
                          {3, 30, 100 + _ui_scale(1) + room - 30},
                          {3, 80, 100 + _ui_scale(1) + room - 80}};
    for (const Case& c : cases) {
        column.justify = c.justify;
        EXPECT_EQ(tree_cell_text_x(&column, 100, c.text), c.want) << c.justify << " " << c.text;
    }
    EXPECT_LT(tree_cell_text_x(&column, 100, 80), 100) << "a wider text starts left of the cell";
    uiGraphNode item{};
    TreeCell cell{};
    EXPECT_EQ(tree_cell_text_flags(&item, &cell), 0);
    char link[] = "http://x";
    cell.link = link;
    EXPECT_EQ(tree_cell_text_flags(&item, &cell), 0x40) << "a cell with a link";
    cell.link = nullptr;
    // The link is cleared first, so 0x80 comes from the item's font_style alone and not together
    // with 0x40.
    item.font_style = 0x4000;
    EXPECT_EQ(tree_cell_text_flags(&item, &cell), 0x80);
}

} // namespace
