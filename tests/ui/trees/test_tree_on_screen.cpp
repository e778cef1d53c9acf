// Trees on the X server, in dialogs the started toolkit realises and
// shows: the link lines of each style and the colour strip read back as
// pixels, the drop target's frame, scrolling by copying and its absence
// under a style's background, presses delivered to the node canvas, and
// clicks and keys given on the server.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/loop/loop_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_operation.h"
#include "ui/platform/plat_view.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"
#include "ui/trees/internal/tree_internal.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

using namespace tree;

// The static is initialised on the first call, so the style is loaded once per process however
// many dialogs name it. The stderr capture keeps what the loader prints out of the test output.
const char* tos_body_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("tos_body", 0, 0, "[TreeBody]\nBGColor = 200 200 200\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "tos_body" : "";
}

// The Tree is looked up afresh on each call, because each run makes a new dialog. It is meant for
// use from a step, while that dialog is the running one.
db_handle tos_tree()
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), "t");
}

// Inserts one item through the Tree's own node request. A null parent makes it the root, and it is
// marked expanded so that children added later are shown at once. The check is an EXPECT, so a
// refused item does not stop the items after it.
void tos_add(const char* name, const char* parent)
{
    TreeNodeRequest r{};
    r.info.request = NODE_REQ_INSERT;
    r.info.name = name;
    r.info.parent_name = parent;
    r.info.mask = GINFO_EXPANDED;
    r.info.expanded = 1;
    EXPECT_EQ(tree_node_request(tree_data(tos_tree()), &r), 0) << name;
}

struct TreeOnScreen : onscreen::OnScreenTest {
    // run hands this to run_dialog, and the tests add it to their message when the answer is not
    // 1.
    std::string printed;
    // One test may run several dialogs, and each needs a name of its own. The counter separates
    // the runs of one test, and the test's name, added in run, separates the tests, since each
    // test starts again from 0.
    int counter = 0;
    // When set, the dialog holds a menu pane of this name with one entry,
    // for the resources to name as a popup menu.
    std::string menu;

    // Runs a dialog with the Tree t of the resources: build adds its items
    // once it is shown, look runs once they are drawn.
    int run(const std::string& resources, const std::function<void()>& build, std::function<void()> look)
    {
        // Passes an empty list of middle steps, so build is followed directly by the delayed look.
        return run(resources, build, {}, std::move(look));
    }
    // As above with steps between build and look (input given on the
    // server and the loop's time to deliver it).
    int run(const std::string& resources, const std::function<void()>& build, std::vector<onscreen::step> middle,
            std::function<void()> look)
    {
        const std::string name = "TOS" + std::to_string(++counter) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string layout = name + "L";
        // The description is built as text. The caller's resources come after Rows and Columns, so
        // a test can give its own values for those, as TheBarsFollowAScrollToTheCurrentItem does.
        // Decorated is set to 0 unless the resources mention it, and the menu's component and its
        // pane are both added only when menu is set.
        const std::string text = "(Dialog " + name + " (Components (SubLayout " + layout + ")" +
                                 (menu.empty() ? "" : " (Menu " + menu + ")") +
                                 ") (Resources (.Label \"Trees\")\n  (.Layout (Grid (Rows 1) (Cols 1) " + layout +
                                 "))))\n(Layout " + layout +
                                 " (Components (Tree t)) (Resources " +
                                 (resources.find("t.Decorated") == std::string::npos ? "(t.Decorated 0) " : "") +
                                 "(t.Rows 8) (t.Columns 24) " +
                                 resources + " (.Layout (Grid (Rows 1) (Cols 1) t))))\n" +
                                 (menu.empty() ? ""
                                               : "(MenuPane " + menu + " (Components (PushButton e)) (Resources (e.Label \"Entry\")))\n");
        std::vector<onscreen::step> steps;
        // The canvas test goes with this step because build and the helpers it calls work on a
        // realised Tree; the node canvas is the sign that there is one.
        steps.emplace_back(50, [] { return tree_node_canvas(tos_tree()) != nullptr; }, build);
        for (onscreen::step& between : middle)
            steps.push_back(std::move(between));
        // The longer wait gives the loop time to lay out and paint before pixels are read.
        steps.emplace_back(400, std::move(look));
        // Leaves the dialog with the value 1, which run returns. That is why each test first
        // asserts an answer of 1: any other value means the steps did not get to their end, and
        // the captured variables may still hold their starting values.
        steps.emplace_back(20, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        // Parks the pointer at one fixed point before the dialog comes up. The previous run may
        // have left it anywhere, and a pointer resting over the new Tree could change what is
        // drawn there.
        onscreen::move_to(reader.display(), 1200, 1000);
        // The call comes back only when the dialog has ended. The tests rely on this: their steps
        // capture local variables by reference and fill them, and the checks read them after run
        // returns.
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
    // The screen point of a point of the node canvas.
    ui_point on_screen(int32_t x, int32_t y)
    {
        // Adds up three offsets: the Tree on the screen, the tree pane within the Tree, and the
        // point within the canvas. With the Tree at 100, the pane at 2 and x 5 the result is 107.
        // Scrolling is not taken off here, so callers whose view may have moved subtract h_offset
        // and v_offset themselves.
        const ui_rect tree = onscreen::screen_rect("t");
        const db_handle made = tos_tree();
        const TreePaneRegions regions = tree_pane_regions(made, nullptr, tree_data(made));
        return {tree.x + regions.tree.x + x, tree.y + regions.tree.y + y};
    }
    // The canvas rows from top to bottom (exclusive) at column x where the
    // pixel differs from the canvas's background at its left edge.
    std::vector<int32_t> marked_rows(int32_t x, int32_t top, int32_t bottom)
    {
        // The background is sampled one pixel in from the left edge on the last row of the range,
        // so nothing may be drawn at that spot. If something were, its colour would pass for the
        // background and the plain rows would be reported as marked.
        const ui_point origin = on_screen(0, 0);
        const uint32_t background = reader.Pixel(origin.x + 1, origin.y + bottom - 1);
        std::vector<int32_t> rows;
        for (int32_t y = top; y < bottom; ++y) {
            const ui_point at = on_screen(x, y);
            if (reader.Pixel(at.x, at.y) != background)
                rows.push_back(y);
        }
        return rows;
    }
    // Finds the item by name in the running Tree's graph. The pointer belongs to that graph and is
    // good only as long as the item is, so tests fetch it again in each step.
    static uiGraphNode* item(const char* name) { return _ui_graph_find_node(tree_data(tos_tree())->graph, name); }
};

TEST_F(TreeOnScreen, PlainAndBoxLinksDrawTheSameLineAndStyleOneNone)
{
    struct Case {
        int32_t style;
        int32_t top_shift; // the line's top below the parent's bottom
        bool drawn;
    };
    // Style 3 is the box link, whose top is one pixel lower than the plain line's; style 1 draws
    // no link. Both facts are checked at the level of point lists in test_tree_links.cpp, and here
    // as pixels.
    const Case cases[] = {{2, 0, true}, {3, 1, true}, {1, 0, false}};
    for (const Case& c : cases) {
        std::vector<int32_t> rows;
        int32_t parent_bottom = 0;
        int32_t child_middle = 0;
        const int answer = run(
            "(t.TreeLinkStyle " + std::to_string(c.style) + ") (t.TreeChildIndent 3)",
            [] {
                tos_add("r", nullptr);
                tos_add("a", "r");
                tos_add("b", "r");
            },
            [&] {
                // The column scanned is the one the vertical part of the link runs in. The scan
                // begins one row above the parent's bottom, so a line that started too high would
                // show up as well, and it ends at the first child's middle, before the second
                // child's line goes on.
                const uiGraphNode* r = item("r");
                const uiGraphNode* a = item("a");
                parent_bottom = r->y + r->height;
                child_middle = a->y + a->height / 2;
                rows = marked_rows(r->x + _ui_scale(8), parent_bottom - 1, child_middle + 1);
            });
        ASSERT_EQ(answer, 1) << printed;
        if (!c.drawn) {
            EXPECT_TRUE(rows.empty()) << "style " << c.style;
            continue;
        }
        // A polyline leaves out its last point: the line's top, the
        // parent's bottom, is the first pixel it does not cover.
        ASSERT_FALSE(rows.empty()) << "style " << c.style;
        // With the parent's bottom at 20 and the child's middle at 30, style 2 marks rows 21 to
        // 30, ten of them, and style 3 marks rows 22 to 30, nine of them. First, last and count
        // together prove there is no gap.
        EXPECT_EQ(rows.front(), parent_bottom + 1 + c.top_shift) << "style " << c.style;
        EXPECT_EQ(rows.back(), child_middle) << "style " << c.style;
        EXPECT_EQ(static_cast<int32_t>(rows.size()), child_middle - parent_bottom - c.top_shift)
            << "one unbroken line, style " << c.style;
    }
}

TEST_F(TreeOnScreen, TheColourStripIsAnEightPixelBoxInTheMiddleOfSixteen)
{
    std::vector<bool> marked;
    const int answer = run(
        "(t.TreeColorStrip 1)",
        [] {
            tos_add("r", nullptr);
            // An attribute list is written as pairs of attribute and value and ended by a 0. The
            // strip's colour index is 5 here; the test needs only that it differs from the
            // background.
            const intptr_t strip[] = {ATTR_TREE_COLOR_STRIP, 5, 0};
            EXPECT_EQ(tree_row_modify(tos_tree(), tree_data(tos_tree())->graph, "r", strip), 0);
        },
        [&] {
            const uiGraphNode* r = item("r");
            const int32_t y = r->y + r->height / 2;
            const ui_point right = on_screen(_ui_scale(16) + 1, y);
            (void)right;
            // Column 0 serves as the background, which holds because the strip is centred and so
            // begins further right. Sampling on the item's own row keeps the comparison within one
            // row.
            const uint32_t background = reader.Pixel(on_screen(0, y).x, on_screen(0, y).y);
            for (int32_t x = 0; x < _ui_scale(16); ++x) {
                const ui_point at = on_screen(x, y);
                marked.push_back(reader.Pixel(at.x, at.y) != background);
            }
        });
    ASSERT_EQ(answer, 1) << printed;
    // Where _ui_scale returns its argument the left edge is (16 - 8) / 2 = 4, so columns 4 to 11
    // must be marked and 0 to 3 and 12 to 15 must not.
    const int32_t left = (_ui_scale(16) - _ui_scale(8)) / 2;
    for (int32_t x = 0; x < static_cast<int32_t>(marked.size()); ++x)
        EXPECT_EQ(marked[static_cast<size_t>(x)], x >= left && x < left + _ui_scale(8)) << "x " << x;
}

TEST_F(TreeOnScreen, TheDropTargetIsFramedOnePixelOutsideItsLabel)
{
    std::vector<uint32_t> target;
    std::vector<uint32_t> other;
    const int answer = run(
        "(t.AutoHighlight 1)",
        [] {
            tos_add("r", nullptr);
            tos_add("a", "r");
            tos_add("b", "r");
            // The drop target is set straight in the graph instead of by a drag, so that the frame
            // is the one thing that differs between the rows of a and b. The look step sets it
            // back to null before the dialog closes.
            tree_data(tos_tree())->graph->drop = item("a");
            // The frame reaches a pixel past what the erase of a row covers.
            _ui_view_invalidate(tree_node_canvas(tos_tree()), nullptr);
        },
        [&] {
            uiGraphTop* graph = tree_data(tos_tree())->graph;
            // Left of the label box, on it, and right of it, at the middle
            // of the row: the drop target against a plain row.
            for (const char* name : {"a", "b"}) {
                const uiGraphNode* node = item(name);
                const int32_t y = node->y + node->height / 2;
                const int32_t left = node->x - graph->h_offset;
                // Two columns on each side: the outer one must look the same for both rows, the
                // inner one must differ. The positions are taken from each item's own width, so
                // the two labels need not be equally wide.
                for (int32_t x : {left - 2, left - 1, left + node->width + 1, left + node->width + 2}) {
                    const ui_point at = on_screen(x, y);
                    (name[0] == 'a' ? target : other).push_back(reader.Pixel(at.x, at.y));
                }
            }
            graph->drop = nullptr;
        });
    // The samples are in the order outer left, inner left, inner right, outer right, and the
    // checks below index them by that order.
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(target.size(), 4u);
    EXPECT_EQ(target[0], other[0]) << "nothing two pixels out";
    EXPECT_NE(target[1], other[1]) << "the frame one pixel left of the label box";
    EXPECT_NE(target[2], other[2]) << "and one pixel right of it";
    EXPECT_EQ(target[3], other[3]);
}

TEST_F(TreeOnScreen, OnlyAPlainBackgroundScrollsByCopying)
{
    struct Case {
        std::string resources;
        bool copies;
    };
    // The two cases that do not copy give the Tree a background in different ways, one by a colour
    // resource and one by a style, and each alone is enough to rule out copying.
    const Case cases[] = {{"", true},
                          {"(t.BackgroundColor 255)", false},
                          {std::string("(t.Style \"") + tos_body_style() + "\")", false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a look step that never ran cannot
        // pass. No items are added, because the answer is to come from the Tree's resources alone.
        bool copies = !c.copies;
        const int answer = run(c.resources, [] {}, [&] { copies = tree_scrolls_by_copying(tos_tree()); });
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(copies, c.copies) << c.resources;
    }
}

// Presses delivered to the node canvas's handlers as the view layer
// delivers them, at a point of the canvas.
void tos_press(int32_t type, int32_t x, int32_t y, int32_t time)
{
    // Calls the canvas's handlers directly, so the event's type, time and point are exactly those
    // given and no real pointer or clock takes part. The release follows at once, at the same
    // point and time, so the pair is a click and never a drag.
    ui_view* canvas = tree_node_canvas(tos_tree());
    ui_view_event event{};
    event.type = type;
    event.time = time;
    // The handlers take the point in the window of the view tree.
    for (const ui_view* at = canvas; at != nullptr; at = at->parent) {
        x += at->x;
        y += at->y;
    }
    event.x = x;
    event.y = y;
    // The handler table has no entries for types 0 and 1: the handler for a type sits at index
    // type - 2. The same shift is used for the release below.
    canvas->handlers[type - 2](canvas, &event);
    ui_view_event release = event;
    // Only a left press is paired with a left release; a press of any other type is released as a
    // right one, so callers should pass one of those two.
    release.type = type == UI_EVENT_LEFT_PRESS ? UI_EVENT_LEFT_RELEASE : UI_EVENT_RIGHT_RELEASE;
    canvas->handlers[release.type - 2](canvas, &release);
}

// Counts the Tree's actions from 0 on, the first one's as 0.
void tos_count(const std::vector<int32_t>& actions)
{
    // The counters are shared by all tests, so they are emptied first. Each callback gets its
    // position in the list as its data, and the caller reads the count of actions[i] at index i.
    onscreen::counts().fill(0);
    for (size_t i = 0; i < actions.size(); ++i)
        (void)ui_add_action(onscreen::running_dialog().c_str(), "t", actions[i], onscreen::count_action,
                            static_cast<intptr_t>(i), 0);
}

TEST_F(TreeOnScreen, ADoubleClickActivatesOnceWithoutASecondSelection)
{
    // The counts are copied while the dialog still runs, so the checks read values that a later
    // event can no longer change.
    std::array<int32_t, 8> counted{};
    const int answer = run(
        "(t.SelectionPolicy 1)",
        [] {
            tos_add("r", nullptr);
            tos_add("a", "r");
            // Registered after the items are inserted and before the presses, so only what the
            // presses cause is counted. SELECT is counted at 0 and ACTIVATE at 1.
            tos_count({UI_ACTION_SELECT, UI_ACTION_ACTIVATE});
            const uiGraphNode* a = item("a");
            // Twice at one point within the double-click time.
            tos_press(UI_EVENT_LEFT_PRESS, a->x + 2, a->y + a->height / 2, 1000);
            // The second press comes 100 ms after the first by the times written in the events,
            // however long the calls really take.
            tos_press(UI_EVENT_LEFT_PRESS, a->x + 2, a->y + a->height / 2, 1100);
        },
        [&] { counted = onscreen::counts(); });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(counted[1], 1) << "one activation";
    EXPECT_EQ(counted[0], 1) << "the second press runs no selection click";
}

// The codes the graph passes to the Tree's action entry, in order.
std::vector<int32_t>& tos_codes()
{
    // The replacement fire_action lambdas capture nothing, so they write to this list instead of
    // to a local. It outlives the tests; each test clears it before the input it wants to observe.
    static std::vector<int32_t> codes;
    return codes;
}

// A right press leaves the current item where it was and fires no
// RButtonArm of its own: that comes when a menu opens.
TEST_F(TreeOnScreen, ARightPressFiresNoRButtonArmItselfAndKeepsTheCurrentItem)
{
    std::vector<int32_t> codes;
    bool kept = false;
    // A copy of the real services with one entry replaced. The replacement notes the code and then
    // calls tree_fire_action, so the Tree acts as usual while it is watched.
    ui_tree_graph_services recording = tree_graph_services();
    recording.fire_action = [](uiGraphTop* graph, int32_t code) {
        tos_codes().push_back(code);
        return tree_fire_action(graph, code);
    };
    const int answer = run(
        "",
        [&] {
            tos_add("r", nullptr);
            tos_add("a", "r");
            tos_add("b", "r");
            uiGraphTop* graph = tree_data(tos_tree())->graph;
            const uiGraphNode* before = graph->current;
            const uiGraphNode* b = item("b");
            tos_codes().clear();
            // The recording services are in place only around the press. They live in a local
            // variable, so the real ones must be back before this function ends, and nothing fired
            // by other events gets into the list.
            _ui_graph_set_tree_services(&recording);
            tos_press(UI_EVENT_RIGHT_PRESS, b->x + 2, b->y + b->height / 2, 5000);
            _ui_graph_set_tree_services(&tree_graph_services());
            codes = tos_codes();
            // Only a press without the right-button bit makes its item current.
            kept = graph->current == before && before != b;
        },
        [] {});
    ASSERT_EQ(answer, 1) << printed;
    // Only RButtonArm is counted; other codes that the press may fire do not matter here. The
    // second check also demands that b was not current beforehand, since otherwise an unchanged
    // current item would prove nothing.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), UI_ACTION_R_BUTTON_ARM), 0);
    EXPECT_TRUE(kept) << "a right press is not a left one";
}

TEST_F(TreeOnScreen, KeysOnTheServerMoveTheCurrentItemAndTypeAhead)
{
    std::vector<std::string> currents;
    auto note = [&] {
        const uiGraphNode* current = tree_data(tos_tree())->graph->current;
        currents.emplace_back(current != nullptr ? current->name : "<none>");
    };
    const int answer = run(
        "(t.KeyboardAutoScroll 1) (t.SelectionPolicy 2)",
        [] {
            tos_add("r", nullptr);
            // The order matters for what follows: ab comes right after Beta, so Down leads to it,
            // and alpha lies above ab, so typing can reach it only by wrapping round the end.
            for (const char* name : {"alpha", "Beta", "ab", "amber"})
                tos_add(name, "r");
        },
        {
            {300, [this] {
                 const uiGraphNode* beta = item("Beta");
                 const ui_point at = on_screen(beta->x + 2, beta->y + beta->height / 2);
                 onscreen::click(reader.display(), at.x, at.y);
             }},
            {300, [&] {
                 note();
                 onscreen::key(reader.display(), XK_Down);
             }},
            {300, [&] {
                 note();
                 // Both letters are sent in one step, without a pause, so that they arrive as one
                 // typed prefix and not as two separate searches.
                 onscreen::key(reader.display(), XK_a);
                 onscreen::key(reader.display(), XK_l);
             }},
        },
        [&] {
            note();
            currents.emplace_back(item("alpha")->flags & NODE_SELECTED ? "selected" : "not selected");
        });
    ASSERT_EQ(answer, 1) << printed;
    // "a" goes on from ab to amber, "al" wraps round to alpha; the
    // selection follows under browse selection.
    EXPECT_EQ(currents, (std::vector<std::string>{"Beta", "ab", "alpha", "selected"}));
}

TEST_F(TreeOnScreen, AlternateColorBandsAreOneRowHighAlignedToTheRows)
{
    // Per row: the pixel at its top, middle and bottom, right of the labels.
    std::vector<std::array<uint32_t, 3>> rows;
    int32_t above = 0;
    const int answer = run(
        "(t.AlternateColor 5) (t.TreeLinkStyle 1)",
        [] {
            tos_add("r", nullptr);
            for (const char* name : {"a", "b", "c", "d"})
                tos_add(name, "r");
        },
        [&] {
            uiGraphTop* graph = tree_data(tos_tree())->graph;
            // Three pixels in from the right edge of the view, beyond the short labels, so the
            // samples show the band and no text. The link style without lines keeps the connectors
            // out as well.
            const int32_t x = graph->visible_width - 3;
            for (const char* name : {"r", "a", "b", "c", "d"}) {
                const uiGraphNode* node = item(name);
                const int32_t top = node->y - graph->v_offset;
                std::array<uint32_t, 3> samples{};
                // The last sample is at top + height - 1, the last pixel that still belongs to the
                // row. A band that was shifted by even one pixel would give one of the three
                // samples its neighbour's colour.
                const int32_t ys[] = {top, top + node->height / 2, top + node->height - 1};
                for (size_t i = 0; i < 3; ++i) {
                    const ui_point at = on_screen(x, ys[i]);
                    samples[i] = reader.Pixel(at.x, at.y);
                }
                rows.push_back(samples);
            }
            above = item("a")->y - item("r")->y - item("r")->height;
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(above, 0) << "the rows touch";
    // Rows 0, 2 and 4 are compared with row 0, and rows 1 and 3 with row 1. The check after the
    // loop then makes sure that the two colours are different, without which a view in one colour
    // would pass.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], rows[i][1]) << "row " << i << " is one band";
        EXPECT_EQ(rows[i][2], rows[i][1]) << "row " << i << " is one band";
        EXPECT_EQ(rows[i][1], rows[i % 2][1]) << "row " << i << " alternates";
    }
    EXPECT_NE(rows[0][1], rows[1][1]) << "the odd rows take AlternateColor";
}

// The order in which the application's callbacks heard the actions.
std::vector<int32_t>& tos_heard()
{
    // Shared by all tests that register tos_note, and emptied by each of them before it registers
    // its callbacks.
    static std::vector<int32_t> order;
    return order;
}

// The action's code is passed as the callback's data when it is registered, so one function can
// serve several actions and still record which one was heard.
int tos_note(intptr_t action, intptr_t)
{
    tos_heard().push_back(static_cast<int32_t>(action));
    return 0;
}

TEST_F(TreeOnScreen, ASelectWaitingForSelectDelayIsHeardBeforeTheKeyThatFollows)
{
    std::vector<int32_t> heard;
    const int answer = run(
        "(t.SelectDelay 300) (t.SelectionPolicy 1)",
        [] {
            tos_add("r", nullptr);
            tos_add("a", "r");
            tos_heard().clear();
            for (int32_t action : {UI_ACTION_SELECT, UI_ACTION_KEY})
                (void)ui_add_action(onscreen::running_dialog().c_str(), "t", action, tos_note, action, 0);
        },
        {
            {300, [this] {
                 const uiGraphNode* a = item("a");
                 const ui_point at = on_screen(a->x + 2, a->y + a->height / 2);
                 // The click and the key are sent together in one step. The key therefore arrives
                 // while the Select is still waiting out its 300 ms, and the recorded order shows
                 // that the key brings the Select forward instead of overtaking it.
                 onscreen::click(reader.display(), at.x, at.y);
                 onscreen::key(reader.display(), XK_q);
             }},
        },
        [&] { heard = tos_heard(); });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(heard, (std::vector<int32_t>{UI_ACTION_SELECT, UI_ACTION_KEY}));
}

TEST_F(TreeOnScreen, APopupNoticeFiresTheWaitingSelectBeforeRButtonArm)
{
    std::vector<int32_t> heard;
    std::vector<int32_t> codes;
    bool waited = false;
    bool flushed = false;
    // As in the right-press test, the replaced entry notes the code and passes it on, so the popup
    // notice has its usual effect.
    ui_tree_graph_services recording = tree_graph_services();
    recording.fire_action = [](uiGraphTop* graph, int32_t code) {
        tos_codes().push_back(code);
        return tree_fire_action(graph, code);
    };
    const int answer = run(
        "(t.SelectDelay 300) (t.SelectionPolicy 1)",
        [&] {
            tos_add("r", nullptr);
            tos_add("a", "r");
            tos_heard().clear();
            (void)ui_add_action(onscreen::running_dialog().c_str(), "t", UI_ACTION_SELECT, tos_note, UI_ACTION_SELECT,
                                0);
            // The item is selected and the graph's action fired by direct calls, without a press
            // on the server. That leaves the Select waiting on its timer at a known moment, and
            // the notice can be given before the loop has any chance to run the timer out.
            uiGraphTop* graph = tree_data(tos_tree())->graph;
            (void)_ui_graph_select_node(graph, item("a"), 1, 1);
            (void)_ui_graph_fire_action(graph, 132);
            // The timer attribute is set exactly while a Select is waiting, so it is read before
            // and after the notice. Without this first reading a Select that was delivered at once
            // would look like one the notice had fired.
            waited = comp::ptr_or_null(tos_tree(), ATTR_TREE_SELECT_TIMER) != nullptr;
            tos_codes().clear();
            _ui_graph_set_tree_services(&recording);
            // An empty attribute list: just the 0 that ends it.
            const ui_attr_slot none[] = {0};
            (void)tree_do_operation(tos_tree(), 2198, const_cast<ui_attr_slot*>(none));
            _ui_graph_set_tree_services(&tree_graph_services());
            codes = tos_codes();
            // Read before returning to the loop, so a cleared timer is the notice's work and not
            // the result of the delay running out.
            flushed = comp::ptr_or_null(tos_tree(), ATTR_TREE_SELECT_TIMER) == nullptr;
        },
        [&] { heard = tos_heard(); });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(waited) << "the Select waited for SelectDelay";
    EXPECT_TRUE(flushed) << "the notice fired it at once";
    // The Select reaches the application's callback, while the list of codes holds RButtonArm
    // alone: it was cleared after the Select had been fired into the graph, and the waiting Select
    // does not pass through the recorded entry a second time.
    EXPECT_EQ(heard, (std::vector<int32_t>{UI_ACTION_SELECT})) << "fired once, by the notice";
    EXPECT_EQ(codes, (std::vector<int32_t>{UI_ACTION_R_BUTTON_ARM}));
}

TEST_F(TreeOnScreen, DraggingAnItemToTheBottomEdgeScrollsTheTreeByRows)
{
    int32_t before = -1;
    int32_t during = -1;
    int32_t row = 0;
    bool dragging = false;
    std::string drop;
    std::string last_shown;
    const int answer = run(
        "(t.TreeDragEnabled 1) (t.SelectionPolicy 1)",
        [] {
            tos_add("r", nullptr);
            // Forty children and the root are far more than the eight rows asked for, so there is
            // plenty left to scroll to at the bottom.
            for (int32_t i = 0; i < 40; ++i)
                tos_add(("n" + std::to_string(i)).c_str(), "r");
        },
        {
            {300, [&] {
                 uiGraphTop* graph = tree_data(tos_tree())->graph;
                 before = graph->v_offset;
                 const uiGraphNode* n1 = item("n1");
                 const ui_point at = on_screen(n1->x + 2, n1->y - graph->v_offset + n1->height / 2);
                 // Two pixels above the bottom of the visible part: still inside the view, but
                 // close enough to its edge to set off the automatic scrolling.
                 const ui_point edge = on_screen(n1->x + 2, graph->visible_height - 2);
                 // The press on n1 is followed by a move of 20 pixels, which starts the drag, and
                 // only then by the jump to the edge. The -1 means the screen the pointer is on.
                 // The button stays down when the step ends, so the drag goes on while the loop
                 // runs.
                 XTestFakeMotionEvent(reader.display(), -1, at.x, at.y, 0);
                 XTestFakeButtonEvent(reader.display(), 1, True, 0);
                 XTestFakeMotionEvent(reader.display(), -1, at.x, at.y + 20, 0);
                 XTestFakeMotionEvent(reader.display(), -1, edge.x, edge.y, 0);
                 // Waits until the server has taken all the events, so the time before the next
                 // step counts from the real input.
                 XSync(reader.display(), False);
             }},
            // The auto-scroll steps every 150 ms while the pointer rests there.
            {700, [&] {
                 uiGraphTop* graph = tree_data(tos_tree())->graph;
                 during = graph->v_offset;
                 row = graph->row_height;
                 const char* dropped = comp::text_or_null(tos_tree(), ATTR_TREE_DROP_NODE);
                 drop = dropped != nullptr ? dropped : "";
                 // The last item the view shows whole.
                 const int32_t bottom = graph->v_offset + graph->visible_height;
                 // Walks the shown items from the root and overwrites the name for each one that
                 // ends above the view's bottom, so the last one that fits is left at the end.
                 for (uiGraphNode* node = item("r"); node != nullptr; node = tree_next_shown(node)) {
                     if (node->y + node->height <= bottom)
                         last_shown = node->name;
                 }
                 // Read before the button is let go, because the release ends the drag and with it
                 // the state the test wants to see.
                 dragging = comp::int_or(tos_tree(), ATTR_TREE_DRAGGING, 0) != 0;
                 XTestFakeButtonEvent(reader.display(), 1, False, 0);
                 XSync(reader.display(), False);
             }},
        },
        [] {});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(before, 0);
    EXPECT_TRUE(dragging) << "the drag started from the pressed item";
    // Steps of 150 ms fit four times into the 700 ms wait. Only two rows are demanded, which
    // leaves room for a slow start of the drag.
    EXPECT_GE(during, before + 2 * row) << "the view scrolled row by row toward the edge";
    EXPECT_FALSE(drop.empty());
    EXPECT_EQ(drop, last_shown) << "the row each step scrolls in is the drop target";
}

// Two attribute columns for the header tests.
void tos_columns()
{
    // Called inside a dialog whose Tree has TreeAttributeWindow set. Some tests call it before
    // their items are added and some after, and one of them depends on that order.
    const char* names[] = {"c1", "c2"};
    const intptr_t none[] = {0};
    EXPECT_EQ(tree_insert_columns(tos_tree(), nullptr, 2, names, none), 0);
}

TEST_F(TreeOnScreen, ADoublePressOnAColumnEdgeSizesTheColumnToItsTitle)
{
    int32_t before = 0;
    int32_t after = 0;
    int32_t titled = 0;
    const int answer = run(
        "(t.TreeAttributeWindow 1)",
        [] {
            tos_add("r", nullptr);
            tos_columns();
        },
        {
            {300, [&] {
                 uiTreeData* data = tree_data(tos_tree());
                 TreeColumn* c1 = find_column(data, "c1");
                 before = c1->pixels;
                 const ui_rect tree = onscreen::screen_rect("t");
                 const TreePaneRegions regions = tree_pane_regions(tos_tree(), nullptr, data);
                 // The column's right edge within the header, with the sideways scroll taken off.
                 // A column that starts at 100 and is 80 wide has its edge at 150 when the
                 // attribute window is scrolled by 30.
                 const int32_t edge = column_left(data, c1) - data->attr_offset + c1->pixels;
                 const int32_t x = tree.x + regions.attribute_header.x + edge;
                 const int32_t y = tree.y + regions.attribute_header.y + regions.attribute_header.height / 2;
                 // Two clicks at the same point, with nothing in between, reach the Tree as a
                 // double press on the edge.
                 onscreen::click(reader.display(), x, y);
                 onscreen::click(reader.display(), x, y);
             }},
        },
        [&] {
            uiTreeData* data = tree_data(tos_tree());
            TreeColumn* c1 = find_column(data, "c1");
            // The width is read before the modify request below, which changes it again. That
            // request, with a width of -1, sizes the column to its title and so supplies the value
            // to compare with; no font-dependent number has to be written into the test.
            after = c1->pixels;
            TreeColumnDesc desc{};
            desc.name = "c1";
            desc.action = CDESC_MODIFY;
            desc.mask = CDESC_WIDTH;
            desc.width = -1;
            (void)_ui_tree_col_modify(data, &desc);
            titled = c1->pixels;
        });
    ASSERT_EQ(answer, 1) << printed;
    // Were the width already that of the title before the double press, the comparison below would
    // hold without any sizing, so a real change is demanded first.
    EXPECT_NE(after, before) << "the column was sized";
    EXPECT_EQ(after, titled) << "to its title, not dragged";
}

TEST_F(TreeOnScreen, ASashDragMovesThePanesAndFiresMoveAtTheRelease)
{
    std::vector<int32_t> heard_while_dragging;
    std::vector<int32_t> heard;
    int32_t start = 0;
    int32_t end = 0;
    int32_t attribute_x = 0;
    int32_t node_width = 0;
    int32_t graph_width = 0;
    int32_t tree_width = 0;
    int32_t pane_width = 0;
    const int answer = run(
        "(t.TreeAttributeWindow 1)",
        [] {
            tos_add("r", nullptr);
            tos_columns();
            tos_heard().clear();
            (void)ui_add_action(onscreen::running_dialog().c_str(), "t", UI_ACTION_MOVE, tos_note, UI_ACTION_MOVE, 0);
        },
        {
            {300, [&] {
                 uiTreeData* data = tree_data(tos_tree());
                 start = data->sash_position;
                 const ui_rect tree = onscreen::screen_rect("t");
                 const TreePaneRegions regions = tree_pane_regions(tos_tree(), nullptr, data);
                 // The sash is taken at the last pixel column of the tree pane's header, where the
                 // two panes meet.
                 const int32_t x = tree.x + regions.tree_header.x + regions.tree_header.width - 1;
                 const int32_t y = tree.y + regions.tree_header.y + regions.tree_header.height / 2;
                 XTestFakeMotionEvent(reader.display(), -1, x, y, 0);
                 XTestFakeButtonEvent(reader.display(), 1, True, 0);
                 // Two moves of 20 pixels each, so the sash has to add up or follow the pointer
                 // over more than one motion. The total of 40 is what the sash position is checked
                 // against.
                 XTestFakeMotionEvent(reader.display(), -1, x + 20, y, 0);
                 XTestFakeMotionEvent(reader.display(), -1, x + 40, y, 0);
                 XSync(reader.display(), False);
             }},
            {200, [&] {
                 // The list is copied while the button is still down. Comparing it with the copy
                 // made after the release shows that Move is fired by the release and not by each
                 // motion.
                 heard_while_dragging = tos_heard();
                 XTestFakeButtonEvent(reader.display(), 1, False, 0);
                 XSync(reader.display(), False);
             }},
        },
        [&] {
            heard = tos_heard();
            uiTreeData* data = tree_data(tos_tree());
            // All the measures are taken in one step after the release, with no resize in between,
            // so they show what the drag itself has done to the views.
            end = data->sash_position;
            tree_width = data->tree_width;
            graph_width = data->graph->view_width;
            attribute_x = tree_attribute_canvas(tos_tree())->x;
            node_width = tree_node_canvas(tos_tree())->width;
            pane_width = tree_pane_regions(tos_tree(), nullptr, data).tree.width;
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(heard_while_dragging.empty()) << "nothing before the release";
    EXPECT_EQ(heard, (std::vector<int32_t>{UI_ACTION_MOVE}));
    EXPECT_EQ(end - start, 40) << "the sash follows the pointer";
    // The views follow at once, not at the next resize.
    EXPECT_EQ(attribute_x, end) << "the attribute pane starts at the sash";
    EXPECT_EQ(graph_width, tree_width) << "the tree pane's content width";
    EXPECT_EQ(node_width, pane_width) << "the tree pane ends at the sash";
}

// The Tree drawn by draw_foreground into a context of its size: row by
// row the pixels the screen shows (panes, headers and bars), as 0xRRGGBB.
std::vector<std::vector<uint32_t>> tos_drawn_rows(db_handle tree, const std::vector<int32_t>& ys)
{
    const int32_t width = int_or(tree, ATTR_WIDTH, 0);
    const int32_t height = int_or(tree, ATTR_HEIGHT, 0);
    std::vector<std::vector<uint32_t>> rows;
    // The window's context is opened only as the model for the offscreen one; the Tree is drawn
    // into memory and the screen stays as it is. If any of the calls fails the result is an empty
    // list, which callers must check for before they index it.
    ui_gfx window{};
    if (_ui_open_view_gfx(tree_outer_view(tree), 0, &window) != 0)
        return rows;
    ui_gfx memory{};
    if (_ui_gfx_open_offscreen(&window, width, height, &memory) == 0) {
        const ui_rect area{0, 0, width, height};
        if (_ui_krn_draw_foreground(tree, &area, &memory) != -1) {
            for (int32_t y : ys) {
                std::vector<uint32_t> row;
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t bgr = plat_get_pixel(static_cast<PlatHdc>(memory.native), x, y);
                    // plat_get_pixel returns blue in the high byte and red in the low one, the
                    // reverse of what the screen reader gives. Here 0x281EC8 becomes 0xC81E28, so
                    // the two can be compared directly.
                    row.push_back(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
                }
                rows.push_back(std::move(row));
            }
        }
        (void)_ui_gfx_close(&memory);
    }
    (void)_ui_gfx_close(&window);
    return rows;
}

// The header row, an item's row with its cells and the row of the
// horizontal bars, drawn by draw_foreground as the screen shows them.
TEST_F(TreeOnScreen, DrawForegroundDrawsTheTreeAsTheScreenShowsIt)
{
    std::vector<int32_t> ys;
    std::vector<std::vector<uint32_t>> drawn;
    std::vector<std::vector<uint32_t>> shown;
    const int answer = run(
        "(t.TreeAttributeWindow 1) (t.BackgroundColor 7)",
        [] {
            tos_columns();
            tos_add("r", nullptr);
            tos_add("alpha", "r");
            tos_add("beta", "r");
            // Cell labels are UTF-16, and the pointer travels in the list as an integer. The
            // literal has static storage, so it stays valid whatever the Tree does with the
            // pointer.
            const intptr_t label[] = {ATTR_LABEL, reinterpret_cast<intptr_t>(u"cell"), 0};
            EXPECT_EQ(tree_cell_modify(tos_tree(), "alpha", "c1", label), 0);
        },
        [&] {
            const db_handle made = tos_tree();
            uiTreeData* data = tree_data(made);
            const TreePaneRegions regions = tree_pane_regions(made, nullptr, data);
            const uiGraphNode* alpha = item("alpha");
            // All three rows are relative to the Tree and not to the pane, since both
            // tos_drawn_rows and the reader below count from the Tree's top edge. The last one is
            // two pixels above the bottom, within the horizontal bars.
            ys = {regions.tree_header.y + regions.tree_header.height / 2,
                  regions.tree.y + alpha->y - data->graph->v_offset + alpha->height / 2,
                  int_or(made, ATTR_HEIGHT, 0) - 2};
            drawn = tos_drawn_rows(made, ys);
            const ui_rect tree = onscreen::screen_rect("t");
            for (int32_t y : ys)
                shown.push_back(reader.Pixels(tree.x, tree.y + y, tree.width, 1));
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(drawn.size(), ys.size());
    for (size_t i = 0; i < ys.size(); ++i) {
        // The widths must agree before the pixels are compared by index. The mismatches are then
        // counted instead of reported one by one, so a failure names the row and how far it is
        // off.
        ASSERT_EQ(drawn[i].size(), shown[i].size());
        size_t differ = 0;
        for (size_t x = 0; x < drawn[i].size(); ++x)
            differ += drawn[i][x] != shown[i][x] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << "row at " << ys[i];
    }
}

// The shown items in display order, by the plain walk from the root.
std::vector<uiGraphNode*> tos_shown_items(uiTreeData* data)
{
    std::vector<uiGraphNode*> items;
    uiGraphNode* root = data->root;
    // A hidden root is part of the data but not of the display, so the walk starts with the item
    // after it. Without a root the list is empty.
    uiGraphNode* node = root != nullptr && (root->flags & NODE_HIDDEN_ROOT) != 0 ? tree_next_shown(root) : root;
    for (; node != nullptr; node = tree_next_shown(node))
        items.push_back(node);
    return items;
}

// A Tree of four levels (five children an item) scrolled from the top to
// the end, with a subtree collapsed and an item inserted and deleted in
// the middle, in each style of link: at every step the rows the Tree finds
// on screen are those a walk over every shown row finds, and the panes it
// redraws from the rows in view are pixel for pixel those a redraw that
// tests every item and link draws.
TEST_F(TreeOnScreen, RedrawFromTheRowsInViewDrawsWhatTestingEveryItemDraws)
{
    for (const int style : {2, 3, 4, 5}) {
        // Mismatches are collected as text and reported once per style. Each style runs 28 checks,
        // seven scroll positions in each of four states of the Tree, and the first entry is enough
        // to find the step that differs.
        std::vector<std::string> failures;
        const auto check = [&](const std::string& when) {
            const db_handle made = tos_tree();
            uiTreeData* data = tree_data(made);
            uiGraphTop* graph = data->graph;
            const std::vector<uiGraphNode*> shown = tos_shown_items(data);
            // The room for whole rows ends above the horizontal bar, so the bar's height is taken
            // off.
            const int32_t bottom = graph->v_offset + graph->visible_height - graph->h_bar_height;
            uiGraphNode* first = nullptr;
            uiGraphNode* last = nullptr;
            // The plain walk the hooks are measured against. With rows of 20, a scroll of 30 and a
            // bottom at 110, the first row in view is the one at 40, since the one at 20 is cut
            // off at the top. The last is the one at 80: it ends at 100, while the next would end
            // at 120.
            for (uiGraphNode* node : shown) {
                if (first == nullptr && node->y >= graph->v_offset)
                    first = node;
                // The Tree's common row height is used when it has one, and the item's own height
                // otherwise.
                const int32_t height = graph->row_height > 0 ? graph->row_height : node->height;
                if (node->y + height > bottom)
                    break;
                last = node;
            }
            if (graph->hooks.first_visible(graph) != first)
                failures.push_back(when + ": the first row in view");
            if (graph->hooks.last_visible(graph) != last)
                failures.push_back(when + ": the last row in view");
            std::vector<int32_t> ys;
            for (int32_t y = 0; y < int_or(made, ATTR_HEIGHT, 0); ++y)
                ys.push_back(y);
            const std::vector<std::vector<uint32_t>> rows_drawn = tos_drawn_rows(made, ys);
            // The Tree is drawn a second time with the graph's default redraw, which tests every
            // item and link. The Tree's own hook is put back straight away, as the following steps
            // must again go through the code under test.
            GraphRedrawRectFn* own = graph->hooks.redraw_rect;
            graph->hooks.redraw_rect = _ui_graph_default_redraw_rect;
            const std::vector<std::vector<uint32_t>> every_drawn = tos_drawn_rows(made, ys);
            graph->hooks.redraw_rect = own;
            // Two failed drawings would both be empty and so equal; an empty result is therefore a
            // failure in itself.
            if (rows_drawn.empty() || rows_drawn != every_drawn)
                failures.push_back(when + ": the panes drawn");
        };
        const auto scroll_through = [&](const std::string& when) {
            uiGraphTop* graph = tree_data(tos_tree())->graph;
            // The scroll call takes a distance, so the current offset is subtracted from the
            // wanted position. With a maximum of 600 and the view at 100, step 2 aims at 200 and
            // moves by 100. The maximum is read anew at each step because the Tree's height
            // changes between the passes.
            for (int32_t step = 0; step <= 6; ++step) {
                (void)_ui_graph_process_v_scroll(graph, 3, graph->v_max * step / 6 - graph->v_offset);
                (void)ui_update();
                check(when + " at " + std::to_string(step) + "/6 of the way (style " + std::to_string(style) + ")");
            }
        };
        const int answer = run(
            "(t.TreeLinkStyle " + std::to_string(style) + ") (t.TreeAttributeWindow 1)",
            [] {
                tos_columns();
                tos_add("n", nullptr);
                // Item i from 5 on hangs under item i / 5 - 1, so n5 goes under n0 and n154 under
                // n29. That gives 5, 25 and 125 items below the root n, together 155.
                for (int32_t i = 0; i < 155; ++i) {
                    const std::string name = "n" + std::to_string(i);
                    const std::string parent = i < 5 ? "n" : "n" + std::to_string(i / 5 - 1);
                    tos_add(name.c_str(), parent.c_str());
                }
            },
            [&] {
                scroll_through("expanded");
                uiTreeData* data = tree_data(tos_tree());
                // n7 is a child of n0 and holds the five leaves n40 to n44, so collapsing it takes
                // five rows out of the middle of the display.
                TreeNodeRequest collapse{};
                collapse.info.request = NODE_REQ_MODIFY;
                collapse.info.name = "n7";
                collapse.info.mask = GINFO_EXPANDED;
                collapse.info.expanded = 0;
                EXPECT_EQ(tree_node_request(data, &collapse), 0);
                scroll_through("n7 collapsed");
                TreeNodeRequest insert{};
                insert.info.request = NODE_REQ_INSERT;
                insert.info.name = "inserted";
                insert.info.parent_name = "n3";
                // n21 is a child of n3, since 21 / 5 - 1 is 3, so the new item lands between
                // existing siblings and not at the end.
                insert.info.before_name = "n21";
                EXPECT_EQ(tree_node_request(data, &insert), 0);
                scroll_through("an item inserted");
                TreeNodeRequest remove{};
                remove.info.request = NODE_REQ_DELETE;
                // Deleting n4 also takes its five children n25 to n29 and their 25 children, 31
                // items in all. These are the last rows of the display, so the scroll range gets
                // shorter too.
                remove.info.name = "n4";
                EXPECT_EQ(tree_node_request(data, &remove), 0);
                scroll_through("a subtree deleted");
            });
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_TRUE(failures.empty()) << "style " << style << ": " << failures.size() << " steps differ, first "
                                      << (failures.empty() ? "" : failures.front());
    }
}

const char* tos_frame_style()
{
    // Loaded once per process, like tos_body. Four sections get the same colour and margins, so
    // the expected frame is the same whichever of them applies to the Tree as it is shown.
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load(
            "tos_frame", 0, 0,
            "[Tree]\nBGColor = 200 30 40\nContentMargins = 4, 4, 4, 4\n"
            "[TreeHorzScroll]\nBGColor = 200 30 40\nContentMargins = 4, 4, 4, 4\n"
            "[TreeVertScroll]\nBGColor = 200 30 40\nContentMargins = 4, 4, 4, 4\n"
            "[TreeBothScroll]\nBGColor = 200 30 40\nContentMargins = 4, 4, 4, 4\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "tos_frame" : "";
}

// The frame in the style's colour on the screen and in draw_foreground's
// drawing; without decoration no frame at all.
TEST_F(TreeOnScreen, ADecoratedTreeShowsTheStylesFrameAndAnUndecoratedOneNone)
{
    // The style's 200 30 40 written as one number: C8, 1E, 28.
    constexpr uint32_t kFrame = 0xC81E28;
    for (int decorated : {1, 0}) {
        // Within the loop this name hides the fixture's on_screen(). The pixel is therefore taken
        // straight from the Tree's screen rectangle.
        uint32_t on_screen = 0;
        std::vector<std::vector<uint32_t>> drawn;
        // Neither of the two expected margins, 4 and 0, so a look step that did not run cannot
        // pass for either case.
        int32_t left = -1;
        const int answer = run(
            std::string("(t.Decorated ") + std::to_string(decorated) + ") (t.Style \"" + tos_frame_style() + "\")",
            [] { tos_add("r", nullptr); },
            [&] {
                const db_handle made = tos_tree();
                left = int_or(made, ATTR_LEFT_DECOR, -1);
                const ui_rect tree = onscreen::screen_rect("t");
                // One pixel in from the left edge, which is inside the margin of 4 when the Tree
                // is decorated and inside the pane when it is not. The drawn row is sampled at the
                // same x and at the same height.
                on_screen = reader.Pixel(tree.x + 1, tree.y + tree.height / 2);
                drawn = tos_drawn_rows(made, {tree.height / 2});
            });
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_GT(drawn[0].size(), 1u);
        if (decorated == 1) {
            EXPECT_EQ(left, 4) << "the style's margin";
            EXPECT_EQ(on_screen, kFrame);
            EXPECT_EQ(drawn[0][1], kFrame);
        } else {
            EXPECT_EQ(left, 0);
            EXPECT_NE(on_screen, kFrame);
            EXPECT_NE(drawn[0][1], kFrame);
        }
    }
}

// The view of a realised cell component sits in the canvas of its pane:
// it moves into the attribute window's canvas with the component, and
// back into the tree pane's.
TEST_F(TreeOnScreen, ACellComponentsViewMovesWithItIntoTheOtherPane)
{
    std::vector<std::string> parents;
    const int answer = run(
        "(t.TreeAttributeWindow 1)",
        [] {
            tos_columns();
            tos_add("r", nullptr);
            tos_add("alpha", "r");
            // The operation takes a list of component name and class, ended by a 0, and makes a
            // label called k in the running dialog. k is then given to the item alpha; a null
            // column means the item itself, in the tree pane.
            const ui_attr_slot add[] = {reinterpret_cast<intptr_t>("k"), KRN_CLASS_LABEL, 0};
            EXPECT_EQ(_ui_krn_do_operation(tos_tree(), 2053, add), 0);
            EXPECT_EQ(tree_set_node_display_component(tos_tree(), "alpha", "k", nullptr), 0);
        },
        {
            {300, [&] {
                 const db_handle made = tos_tree();
                 const db_handle k = _ui_mgr_find_component(onscreen::running_dialog().c_str(), "k");
                 // Follows the component to its class parts, from there to its main view, and then
                 // compares the view's parent with the two canvases. A component without parts,
                 // view or parent gives "none", so the three readings also prove that the view
                 // exists.
                 const auto where = [&] {
                     const auto* parts = static_cast<const ui_class_parts*>(comp::ptr_or_null(k, ATTR_CLASS_PARTS));
                     const auto* view = parts != nullptr ? static_cast<const ui_view*>(parts->main_view) : nullptr;
                     const ui_view* parent = view != nullptr ? view->parent : nullptr;
                     return parent == nullptr                         ? std::string("none")
                            : parent == tree_node_canvas(made)        ? std::string("tree pane")
                            : parent == tree_attribute_canvas(made)   ? std::string("attribute window")
                                                                      : std::string("elsewhere");
                 };
                 parents.push_back(where());
                 // Each move is followed at once by a reading, without a return to the loop, so
                 // the view must have changed its parent by the time the call returns.
                 EXPECT_EQ(tree_set_node_display_component(made, "alpha", "k", "c1"), 0);
                 parents.push_back(where());
                 EXPECT_EQ(tree_set_node_display_component(made, "alpha", "k", nullptr), 0);
                 parents.push_back(where());
             }},
        },
        [] {});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(parents, (std::vector<std::string>{"tree pane", "attribute window", "tree pane"}));
}

// A style of its own name for each text (loaded once per text).
std::string tos_style(const std::string& prefix, const char* text)
{
    // The counter runs on through the whole process, so even two calls with the same prefix load
    // separate styles and no earlier text is picked up again. The callers assert that a name came
    // back before they start a dialog with it.
    static int loaded = 0;
    const std::string name = prefix + std::to_string(++loaded);
    testing::internal::CaptureStderr();
    const int32_t index = _ui_style_load(name.c_str(), 0, 0, text);
    (void)testing::internal::GetCapturedStderr();
    return index > 0 ? name : "";
}

// With the expander link style the lines take the expanded glyph's text
// colour; a transparent one draws no line at all, neither the links nor
// the connectors of the rows.
TEST_F(TreeOnScreen, ExpanderLinesTakeTheExpandedNodesTextColourAndNoneDrawsNoLine)
{
    constexpr uint32_t kBlue = 0x0000FF;
    struct Case {
        const char* colour;
        bool drawn;
    };
    for (const Case& c : {Case{"0 0 255", true}, Case{"Transparent", false}}) {
        const std::string style =
            tos_style("tos_exp", (std::string("[TreeExpandedNode]\nFGColor = ") + c.colour + "\n").c_str());
        ASSERT_FALSE(style.empty());
        // Pixels in the line colour and pixels in any colour that is neither line nor background
        // are counted apart. The second count must be 0 in both cases, which catches lines drawn
        // in some default colour.
        size_t blue = 0;
        size_t other = 0;
        const int answer = run(
            "(t.TreeLinkStyle 5) (t.Style \"" + style + "\")",
            [] {
                tos_add("r", nullptr);
                tos_add("a", "r");
                tos_add("b", "r");
            },
            [&] {
                const uiGraphNode* r = item("r");
                const uiGraphNode* a = item("a");
                const uiGraphNode* b = item("b");
                // Left of the children's labels, from the parent's bottom to
                // the last child's bottom.
                const ui_point origin = on_screen(0, 0);
                // Sampled 20 pixels below the last item, where there is neither a line nor a
                // label.
                const uint32_t background = reader.Pixel(origin.x + 1, origin.y + b->y + b->height + 20);
                // Begins at the parent's bottom, so the parent's own expander glyph stays outside
                // the area. a and b are leaves, and the area ends where their labels start, so
                // only lines can colour it.
                for (int32_t y = r->y + r->height; y < b->y + b->height; ++y) {
                    for (int32_t x = r->x; x < a->x; ++x) {
                        const ui_point at = on_screen(x, y);
                        const uint32_t pixel = reader.Pixel(at.x, at.y);
                        blue += pixel == kBlue ? 1 : 0;
                        other += pixel != kBlue && pixel != background ? 1 : 0;
                    }
                }
            });
        ASSERT_EQ(answer, 1) << printed;
        if (c.drawn)
            EXPECT_GT(blue, 0u) << "the lines in the glyph's colour";
        else
            EXPECT_EQ(blue + other, 0u) << "no line at all";
        EXPECT_EQ(other, 0u) << c.colour;
    }
}

// A click in the rows gives the Tree the focus; the current item of the
// focused Tree, not selected, is then drawn in the Focused state of
// TreeNode, and the other items are not.
TEST_F(TreeOnScreen, TheCurrentItemOfAFocusedTreeIsDrawnFocused)
{
    // The style's 0 200 0 written as one number.
    constexpr uint32_t kGreen = 0x00C800;
    const std::string style = tos_style("tos_focus", "[TreeNode(Focused)]\nBGColor = 0 200 0\n");
    ASSERT_FALSE(style.empty());
    bool focus_named = false;
    std::vector<size_t> green; // alpha (current), beta (selected), r
    const int answer = run(
        "(t.SelectionPolicy 3) (t.Style \"" + style + "\")",
        [] {
            tos_add("r", nullptr);
            tos_add("alpha", "r");
            tos_add("beta", "r");
        },
        {
            {300, [&] {
                 // A real click on the server, because taking the focus is part of what is tested.
                 // It also selects beta, which gives the test its selected item.
                 const uiGraphNode* beta = item("beta");
                 const ui_point at = on_screen(beta->x + 2, beta->y + beta->height / 2);
                 onscreen::click(reader.display(), at.x, at.y);
             }},
            {300, [] {
                 // alpha is then made current by a direct call that leaves the selection alone.
                 // Current and selected are now different items, as they must be to tell the
                 // Focused look from the selected one.
                 uiGraphTop* graph = tree_data(tos_tree())->graph;
                 (void)_ui_graph_set_current_node(graph, item("alpha"), 1, 0);
             }},
        },
        [&] {
            focus_named = uiloop::_ui_get_focus_component() == tos_tree();
            for (const char* name : {"alpha", "beta", "r"}) {
                const uiGraphNode* row = item(name);
                size_t count = 0;
                // Counts the green pixels along the middle of the item's box. The glyphs cover
                // some of them, so the checks ask for more than none on alpha and for none at all
                // on the others.
                for (int32_t x = row->x; x < row->x + row->width; ++x) {
                    const ui_point at = on_screen(x, row->y + row->height / 2);
                    count += reader.Pixel(at.x, at.y) == kGreen ? 1 : 0;
                }
                green.push_back(count);
            }
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(focus_named) << "the focus component after a click in the rows";
    ASSERT_EQ(green.size(), 3u);
    EXPECT_GT(green[0], 0u) << "the current item in the Focused state";
    EXPECT_EQ(green[1], 0u) << "a selected item";
    EXPECT_EQ(green[2], 0u) << "another item";
}

// Columns that bring the attribute window after the items move the tree
// pane below the new header row: its links show as a full repaint draws
// them.
TEST_F(TreeOnScreen, LinksStayDrawnWhenTheAttributeWindowArrivesAfterTheItems)
{
    int32_t shown = -1;
    int32_t repainted = -1;
    // The number of marked rows in the link's column, from the parent's bottom to the middle of
    // the last child. An unbroken line marks nearly all of them; pixels left behind or lost by
    // moving the pane change the number.
    const auto line_rows = [this] {
        const uiGraphNode* r = item("r");
        const uiGraphNode* b = item("beta");
        return static_cast<int32_t>(marked_rows(r->x + _ui_scale(8), r->y + r->height, b->y + b->height / 2).size());
    };
    const int answer = run(
        "(t.TreeAttributeWindow 1)",
        [] {
            tos_add("r", nullptr);
            tos_add("alpha", "r");
            tos_add("beta", "r");
            // The columns come last on purpose. At this point the items are already laid out, and
            // the arriving header row pushes the tree pane down.
            tos_columns();
        },
        {
            {300, [&] {
                 // The lines are counted first as they stand, and only then is the whole canvas
                 // invalidated. In the opposite order the repaint would hide any line that the
                 // move had lost.
                 shown = line_rows();
                 _ui_view_invalidate(tree_node_canvas(tos_tree()), nullptr);
             }},
        },
        [&] { repainted = line_rows(); });
    ASSERT_EQ(answer, 1) << printed;
    // Without this check a Tree with no lines in either picture would pass the comparison below.
    EXPECT_GT(repainted, 0);
    EXPECT_EQ(shown, repainted) << "the line from the parent down to the last child";
}

// The pointer over a column header makes it the hot column, drawn in the
// header's Hot look under column selection; a right press there fires no
// RButtonArm of its own (that comes when a menu opens).
TEST_F(TreeOnScreen, AHeaderUnderThePointerIsHotAndARightPressThereLeavesRButtonArmToTheMenu)
{
    // The style's 200 0 100 written as one number.
    constexpr uint32_t kHot = 0xC80064;
    const std::string style = tos_style("tos_hot", "[HeaderHorzButton(Hot)]\nBGColor = 200 0 100\n");
    ASSERT_FALSE(style.empty());
    std::string hover;
    size_t hot_pixels = 0;
    std::vector<int32_t> codes;
    ui_tree_graph_services recording = tree_graph_services();
    recording.fire_action = [](uiGraphTop* graph, int32_t code) {
        tos_codes().push_back(code);
        return tree_fire_action(graph, code);
    };
    // The middle of c1's header on the screen, worked out when a step asks for it, since the
    // dialog's position is not known earlier.
    const auto header_point = [] {
        uiTreeData* data = tree_data(tos_tree());
        const ui_rect header = tree_header_rect(data, find_column(data, "c1"));
        const ui_rect tree = onscreen::screen_rect("t");
        return ui_point{tree.x + header.x + header.width / 2, tree.y + header.y + header.height / 2};
    };
    const int answer = run(
        "(t.TreeAttributeWindow 1) (t.ColumnSelectionPolicy 1) (t.Style \"" + style + "\")",
        [] {
            tos_columns();
            tos_add("r", nullptr);
        },
        {
            {300, [&] {
                 const ui_point at = header_point();
                 onscreen::move_to(reader.display(), at.x, at.y);
             }},
            {300, [&] {
                 uiTreeData* data = tree_data(tos_tree());
                 // The pointer is on a header when there is a column under it but no item; with an
                 // item as well it would be on a cell.
                 hover = data->pointer_column != nullptr && data->pointer_item == nullptr ? data->pointer_column->name
                                                                                           : "<none>";
                 const ui_rect header = tree_header_rect(data, find_column(data, "c1"));
                 const ui_rect tree = onscreen::screen_rect("t");
                 // The samples run along the header two pixels below its top, above the title's
                 // letters, and leave out two pixels at either end for the borders.
                 for (int32_t x = header.x + 2; x < header.x + header.width - 2; ++x)
                     hot_pixels += reader.Pixel(tree.x + x, tree.y + header.y + 2) == kHot ? 1 : 0;
                 // Cleared after the pointer has come to rest, so that only the codes of the right
                 // press are recorded.
                 tos_codes().clear();
                 _ui_graph_set_tree_services(&recording);
                 // Button 3 is the right one in X. Press and release are only queued here; the
                 // loop delivers them after this step, which is why the real services are put back
                 // in the following step and not here.
                 XTestFakeButtonEvent(reader.display(), 3, True, 0);
                 XTestFakeButtonEvent(reader.display(), 3, False, 0);
                 XSync(reader.display(), False);
             }},
        },
        [&] {
            _ui_graph_set_tree_services(&tree_graph_services());
            codes = tos_codes();
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(hover, "c1");
    EXPECT_GT(hot_pixels, 0u) << "the header in its Hot look";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), UI_ACTION_R_BUTTON_ARM), 0);
}

// The trail text written meanwhile, caught in place of the trail file.
std::u16string& tos_trail()
{
    // The sink given to the trail is a plain function without data of its own, so it gathers the
    // text here.
    static std::u16string text;
    return text;
}

int tos_catch_trail(const char16_t* text)
{
    tos_trail() += text;
    return 0;
}

// How many lines of the text record the action.
int tos_lines_of(const std::u16string& text, const char* action)
{
    // The head is a tilde, the action's name and a space after it. The closing space keeps an
    // action whose name merely begins the same way from being counted.
    std::u16string head = u"~ ";
    for (const char* at = action; *at != 0; ++at)
        head.push_back(static_cast<char16_t>(*at));
    head.push_back(u' ');
    int lines = 0;
    for (size_t at = text.find(head); at != std::u16string::npos; at = text.find(head, at + 1))
        ++lines;
    return lines;
}

std::string tos_narrow(const std::u16string& text)
{
    // For the failure message only: characters outside ASCII become question marks.
    std::string narrow;
    for (char16_t c : text)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

// Compares the component of that name with the kernel's list of active menus, so it tells whether
// the menu is posted, not merely whether it exists.
bool tos_menu_open(const char* name)
{
    const db_handle wanted = _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
    const db_handle* menus = nullptr;
    const int32_t count = _ui_get_active_menus(&menus);
    for (int32_t i = 0; i < count; ++i) {
        if (menus[i] == wanted)
            return true;
    }
    return false;
}

// A right press on the server over an item of the tree pane, a column
// header or a cell of the attribute window picks the popup menu; when
// there is one to post, the notice of its opening fires RButtonArm, which
// the loop processes once (writing its trail line then) and the menu opens
// behind it; without one nothing is fired. The Tree's class offers no
// RButtonArm to the application: a callback for it is refused, so the
// trail line is where the processed action shows.
TEST_F(TreeOnScreen, ARightPressOnAnItemAHeaderOrACellFiresRButtonArmOnceWhenAMenuOpens)
{
    enum class Where { Item, Header, Cell };
    struct Case {
        Where where;
        bool popup;
        const char* what;
    };
    const Case cases[] = {
        {Where::Item, false, "item"},   {Where::Item, true, "item, popup menu"},
        {Where::Header, false, "header"}, {Where::Header, true, "header, popup menu"},
        {Where::Cell, false, "cell"},   {Where::Cell, true, "cell, popup menu"},
    };
    for (const Case& c : cases) {
        // Set before run, which writes the menu pane into the dialog's text only when there is a
        // name.
        menu = c.popup ? "m" : "";
        int added = 0;
        int switch_before = 0;
        bool posted = false;
        std::u16string written;
        // The screen point for the case, worked out once the dialog is up. For a cell the x comes
        // from the column's header and the y from the attribute region and the item's row, so the
        // point is where c1 and a cross.
        const auto point = [this, where = c.where] {
            uiTreeData* data = tree_data(tos_tree());
            const ui_rect tree = onscreen::screen_rect("t");
            const ui_rect header = tree_header_rect(data, find_column(data, "c1"));
            if (where == Where::Header)
                return ui_point{tree.x + header.x + header.width / 2, tree.y + header.y + header.height / 2};
            const uiGraphNode* a = item("a");
            if (where == Where::Item)
                return on_screen(a->x + 2, a->y + a->height / 2);
            const TreePaneRegions regions = tree_pane_regions(tos_tree(), nullptr, data);
            return ui_point{tree.x + header.x + header.width / 2, tree.y + regions.attribute.y + a->y + a->height / 2};
        };
        const int answer = run(
            std::string("(t.TreeAttributeWindow 1)") + (c.popup ? " (t.PopupMenu \"m\")" : ""),
            [&] {
                tos_columns();
                tos_add("r", nullptr);
                tos_add("a", "r");
                // The result is kept and checked to be -1, which is the refusal. As no callback
                // can hear the action, the trail lines are counted instead.
                added = ui_add_action(onscreen::running_dialog().c_str(), "t", UI_ACTION_R_BUTTON_ARM, tos_note,
                                      UI_ACTION_R_BUTTON_ARM, 0);
            },
            {
                {300, [&] {
                     const ui_point at = point();
                     // The pointer is moved in a step of its own, so the Tree has already seen the
                     // motion when the press arrives.
                     onscreen::move_to(reader.display(), at.x, at.y);
                 }},
                {100, [&] {
                     // The text is emptied and the output switched on just before the press, so
                     // lines written while the dialog was built are not counted. The old state of
                     // the switch is kept for putting back.
                     tos_trail().clear();
                     _ui_trail_set_line_sink(tos_catch_trail);
                     switch_before = uitrl::_ui_trail_set_output_enabled(1);
                     XTestFakeButtonEvent(reader.display(), 3, True, 0);
                     XSync(reader.display(), False);
                 }},
                {300, [&] {
                     // Looked at while the button is still down, so the menu must open on the
                     // press and not on the release.
                     posted = tos_menu_open("m");
                     XTestFakeButtonEvent(reader.display(), 3, False, 0);
                     XSync(reader.display(), False);
                 }},
                {300, [&] {
                     (void)uitrl::_ui_trail_set_output_enabled(switch_before);
                     _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
                     // Copied after the sink is back in place, so the text is final. An open menu
                     // is then closed before the next step leaves the dialog.
                     written = tos_trail();
                     if (tos_menu_open("m"))
                         (void)ui_do_operation(onscreen::running_dialog().c_str(), "m", UI_OP_MENU_CLOSE);
                 }},
            },
            [] {});
        // Done again outside the dialog: if the run ended before its last step, the catching sink
        // would otherwise stay in place for the tests that follow.
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        ASSERT_EQ(answer, 1) << c.what << printed;
        EXPECT_EQ(added, -1) << c.what << ": RButtonArm is not an action of the Tree's class";
        EXPECT_EQ(tos_lines_of(written, "RButtonArm"), c.popup ? 1 : 0) << c.what << ": " << tos_narrow(written);
        EXPECT_EQ(posted, c.popup) << c.what << printed;
    }
    menu.clear();
}

// A scroll bar that asks its parent for the background under it gets the
// Tree's background (LightGrey, 7) over its whole rectangle.
TEST_F(TreeOnScreen, AScrollBarGetsTheTreesBackgroundUnderIt)
{
    constexpr uint32_t kLightGrey = 0xC0C0C0;
    // Filled only when every call below succeeds, so a failed one leaves the list empty and the
    // comparison with three colours fails.
    std::vector<uint32_t> under;
    bool bar_shown = false;
    const int answer = run(
        "(t.BackgroundColor 7) (t.TreeAttributeWindow 1) (t.ScrollBarsWhenNeeded 0)",
        [] {
            tos_columns();
            tos_add("r", nullptr);
            for (int i = 0; i < 30; ++i)
                tos_add(("item" + std::to_string(i)).c_str(), "r");
        },
        [&] {
            const db_handle made = tos_tree();
            // ScrollBarsWhenNeeded is 0 here and there are thirty items besides, so the bar is
            // expected to be visible and to have a real size. The test asserts that before it
            // looks at colours.
            const db_handle bar = tree_scroll_bar(made, BAR_VERTICAL);
            bar_shown = flag(bar, ATTR_VISIBLE);
            const int32_t width = int_or(bar, ATTR_WIDTH, 0);
            const int32_t height = int_or(bar, ATTR_HEIGHT, 0);
            ui_gfx window{};
            if (_ui_open_view_gfx(tree_outer_view(made), 0, &window) != 0)
                return;
            ui_gfx memory{};
            // The bar's size is the size of the picture, and the bar's own origin is passed as 0,
            // 0. The background asked for therefore fills the whole picture.
            if (_ui_gfx_open_offscreen(&window, width, height, &memory) == 0) {
                const ui_rect area{0, 0, width, height};
                const ui_point at{0, 0};
                // The bar asks its parent, the Tree, through the kernel.
                if (_ui_krn_parent_draw_background(bar, &area, nullptr, &at, &memory) == 0) {
                    // Two opposite corners and the middle, so a background that is drawn in the
                    // wrong place or too small leaves at least one of the three in another colour.
                    for (const ui_point p : {ui_point{0, 0}, ui_point{width / 2, height / 2}, ui_point{width - 1, height - 1}}) {
                        const uint32_t bgr = plat_get_pixel(static_cast<PlatHdc>(memory.native), p.x, p.y);
                        under.push_back(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
                    }
                }
                (void)_ui_gfx_close(&memory);
            }
            (void)_ui_gfx_close(&window);
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(bar_shown) << "thirty items need the vertical bar";
    EXPECT_EQ(under, (std::vector<uint32_t>{kLightGrey, kLightGrey, kLightGrey}));
}

// With ScrollBarsWhenNeeded the vertical bar comes when the items grow
// taller than the view, and takes its room from the attribute window.
TEST_F(TreeOnScreen, TheVerticalBarComesWhenTheItemsOutgrowTheView)
{
    std::vector<bool> shown;
    int32_t room = -1;
    const int answer = run(
        "(t.TreeAttributeWindow 1) (t.ScrollBarsWhenNeeded 1)",
        [&] {
            tos_columns();
            tos_add("r", nullptr);
            // Read at once with only the root in the Tree. The second entry is added by the look
            // step after thirty more items have arrived.
            shown.push_back(flag(tree_scroll_bar(tos_tree(), BAR_VERTICAL), ATTR_VISIBLE));
        },
        {
            {300, [] {
                 for (int i = 0; i < 30; ++i)
                     tos_add(("item" + std::to_string(i)).c_str(), "r");
             }},
        },
        [&] {
            const db_handle bar = tree_scroll_bar(tos_tree(), BAR_VERTICAL);
            shown.push_back(flag(bar, ATTR_VISIBLE));
            uiTreeData* data = tree_data(tos_tree());
            const TreePaneRegions regions = tree_pane_regions(tos_tree(), nullptr, data);
            // The right end of the attribute region less the bar's left edge. 0 means they meet
            // exactly; a positive value would mean that the bar covers part of the rows, a
            // negative one that there is a gap.
            room = regions.attribute.x + regions.attribute.width - int_or(bar, ATTR_X, -1);
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(room, 0) << "the bar stands right of the attribute window's rows";
}

// ---- Rich-text links in item labels, label measuring, the cell selection ----

void tos_add_labelled(const char* name, const char* parent, const char16_t* label)
{
    // Like tos_add, but with a label of its own. The name still identifies the item, so a label
    // can hold markup or repeated letters without affecting the lookup.
    TreeNodeRequest r{};
    r.info.request = NODE_REQ_INSERT;
    r.info.name = name;
    r.info.parent_name = parent;
    r.info.label = label;
    r.info.mask = GINFO_EXPANDED;
    r.info.expanded = 1;
    EXPECT_EQ(tree_node_request(tree_data(tos_tree()), &r), 0) << name;
}

// Making a deep item current scrolls the view sideways and down to it; the
// bars then stand where the view is, so that a click on the horizontal
// bar's right arrow moves on from there instead of back towards the left.
TEST_F(TreeOnScreen, TheBarsFollowAScrollToTheCurrentItem)
{
    int32_t scrolled_to = -1;
    int32_t bar_value = -1;
    int32_t down_to = -1;
    int32_t vertical_value = -1;
    int32_t after_click = -1;
    const int answer = run(
        "(t.AutoHorzScroll 1) (t.Columns 12) (t.Rows 6)",
        [&] {
            tos_add_labelled("root", nullptr, u"root");
            for (int i = 0; i < 12; ++i)
                tos_add(("sibling" + std::to_string(i)).c_str(), "root");
            // Wider than the deep item reaches, so the view can scroll on.
            tos_add("a sibling whose name reaches far beyond every other item of the tree", "root");
            // Each item becomes the parent of the next, so the eighth is indented by eight levels.
            // Together with the twelve siblings above it, this puts it out of view both sideways
            // and downwards in a Tree of 12 columns and 6 rows.
            std::string parent = "root";
            for (int depth = 0; depth < 8; ++depth) {
                const std::string name = "a rather long item name at depth " + std::to_string(depth);
                tos_add(name.c_str(), parent.c_str());
                parent = name;
            }
        },
        {
            {300,
             [&] {
                 // The ASSERT leaves only this step. The variables then keep their -1, and the
                 // checks after the run fail on them.
                 ASSERT_EQ(ui_modify(onscreen::running_dialog().c_str(), "t", ATTR_TREE_CURRENT_NODE,
                                     "a rather long item name at depth 7"),
                           0);
                 const uiGraphTop* graph = tree_data(tos_tree())->graph;
                 scrolled_to = graph->h_offset;
                 down_to = graph->v_offset;
                 // Both bars are read in the same step as the offsets, before the loop runs again,
                 // so they must have been moved by the change of the current item itself.
                 bar_value = int_or(tree_scroll_bar(tos_tree(), BAR_TREE_H), ATTR_INTEGER, -1);
                 vertical_value = int_or(tree_scroll_bar(tos_tree(), BAR_VERTICAL), ATTR_INTEGER, -1);
             }},
            {300,
             [&] {
                 const db_handle bar = tree_scroll_bar(tos_tree(), BAR_TREE_H);
                 const ui_rect tree = onscreen::screen_rect("t");
                 // Four pixels in from the bar's right end, which is on its arrow. Had the bar
                 // stayed at 0, a step to the right would start from there and throw the view back
                 // to the left, below the offset noted before.
                 onscreen::click(reader.display(), tree.x + int_or(bar, ATTR_X, 0) + int_or(bar, ATTR_WIDTH, 0) - 4,
                                 tree.y + int_or(bar, ATTR_Y, 0) + int_or(bar, ATTR_HEIGHT, 0) / 2);
             }},
        },
        [&] { after_click = tree_data(tos_tree())->graph->h_offset; });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(scrolled_to, 0);
    ASSERT_GT(down_to, 0);
    EXPECT_EQ(bar_value, scrolled_to);
    EXPECT_EQ(vertical_value, down_to);
    EXPECT_GT(after_click, scrolled_to);
}

// A link in a rich-text item label follows the pointer: moving onto it
// fires HTMLEnter and shows its title, a press on it fires HTMLActivate and
// takes the press from the item (no Select, no selection), and moving on to
// another item fires HTMLExit and takes the title away.
TEST_F(TreeOnScreen, ALinkInAnItemLabelFollowsThePointerAndTakesItsPress)
{
    tos_heard().clear();
    std::vector<std::string> over;
    std::string title_over;
    std::string title_after;
    std::vector<std::string> all;
    // Starts as true, the wrong answer, so that the step which reads the flag has to run for the
    // test to pass.
    bool selected = true;
    Display* x = reader.display();
    // Takes both scroll offsets off the item's position and goes dx pixels into its label, at the
    // middle of its height.
    const auto item_point = [this](const char* name, int32_t dx) {
        uiGraphNode* node = item(name);
        const uiGraphTop* graph = tree_data(tos_tree())->graph;
        return on_screen(node->x - graph->h_offset + dx, node->y - graph->v_offset + node->height / 2);
    };
    // Used as the condition of the later steps, so they run when the listener has the event and
    // not after a guessed delay. If it never comes, the step is not reached in the expected way
    // and the checks show which events there were.
    const auto events_reach = [](size_t count) { return onscreen::link_events().size() >= count; };
    const int answer = run(
        "(t.RichText 2) (t.SelectionPolicy 3) (t.SelectDelay 0)",
        [] {
            tos_add_labelled("r", nullptr, u"root");
            tos_add_labelled("a", "r", u"<HTML><A ID=one TITLE=far ONMOUSEMOVE=over ONCLICK=go>linklinklink</A>");
            tos_add_labelled("b", "r", u"plain");
            // The listener is attached after the items are in and before the pointer moves, so it
            // hears the link's events from the first one on.
            onscreen::listen_to_links("t");
            (void)ui_add_action(onscreen::running_dialog().c_str(), "t", UI_ACTION_SELECT, tos_note,
                                UI_ACTION_SELECT, 0);
        },
        {{300,
          [&] {
              const ui_point root = item_point("r", 4);
              onscreen::move_to(x, root.x, root.y);
          }},
         // Onto the link's first letters, past the label's margin: the
         // item's row is drawn laying the link out, the next motion finds it.
         {150,
          [&] {
              const ui_point link = item_point("a", 10);
              onscreen::move_to(x, link.x, link.y);
          }},
         {150,
          [&] {
              const ui_point link = item_point("a", 12);
              onscreen::move_to(x, link.x, link.y);
          }},
         {0, [&] { return events_reach(1); },
          [&] {
              // Copied before the click, so this list shows that hovering alone gave one event.
              // The title is read at the same moment, while the pointer rests on the link.
              over = onscreen::link_events();
              title_over = onscreen::tooltip_text();
              const ui_point link = item_point("a", 12);
              onscreen::click(x, link.x, link.y);
          }},
         {0, [&] { return events_reach(2); },
          [&] {
              // The activation has been heard by now, so the press has been dealt with and the
              // item's flag shows whether it selected as well.
              selected = (item("a")->flags & NODE_SELECTED) != 0;
              const ui_point plain = item_point("b", 4);
              onscreen::move_to(x, plain.x, plain.y);
          }},
         {0, [&] { return events_reach(3); },
          [&] {
              all = onscreen::link_events();
              title_after = onscreen::tooltip_text();
          }}},
        [] {});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(over, std::vector<std::string>{"enter one"});
    EXPECT_EQ(title_over, "far");
    EXPECT_EQ(all, (std::vector<std::string>{"enter one", "activate one", "exit one"}));
    EXPECT_EQ(title_after, "");
    EXPECT_FALSE(selected) << "a press on the link selected its item";
    EXPECT_EQ(tos_heard(), std::vector<int32_t>{}) << "a press the link took selected the item";
}

// A selected item's label box is as wide as its text, in plain and in rich
// labels: its fill ends a few pixels after the text's last ink (a rich
// label keeps its document's margin), not where the average character
// width by the number of characters (markup included) would end it.
TEST_F(TreeOnScreen, ALabelsSelectionBoxEndsWithItsText)
{
    struct Case {
        const char16_t* label;
        int32_t rich;
    };
    // Very narrow letters, very wide ones, and a label with markup. A width guessed from the
    // average character would be too large for the first, too small for the second, and would
    // count the tags of the third.
    const Case cases[] = {
        {u"iiiiiiiiiiiiiiii", 0},
        {u"WWWWWWWW", 0},
        {u"<HTML><B>iiii</B>iiii", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rich) + " " + std::to_string(c.label[0]));
        int32_t box_end = -1;
        int32_t last_ink = -1;
        const int answer = run(
            "(t.SelectionPolicy 1) (t.RichText " + std::to_string(c.rich) + ")",
            [&] {
                tos_add_labelled("r", nullptr, u"r");
                TreeNodeRequest r{};
                r.info.request = NODE_REQ_INSERT;
                r.info.name = "s";
                r.info.parent_name = "r";
                r.info.label = c.label;
                // The item is inserted already selected, so no click is needed and the pointer
                // stays away from the pixels that are read.
                r.info.mask = GINFO_SELECTED;
                r.info.selected = 1;
                EXPECT_EQ(tree_node_request(tree_data(tos_tree()), &r), 0);
            },
            [&] {
                uiGraphNode* node = item("s");
                const uiGraphTop* graph = tree_data(tos_tree())->graph;
                const int32_t left = node->x - graph->h_offset;
                const int32_t top = node->y - graph->v_offset;
                // The fill's colour just inside the box's left edge, on the
                // row's top line of the box, above the glyphs.
                const ui_point corner = on_screen(left + 1, top + 2);
                const uint32_t fill = reader.Pixel(corner.x, corner.y);
                const ui_point canvas = on_screen(0, 0);
                const uint32_t background = reader.Pixel(canvas.x + 1, canvas.y + 1);
                // If fill and background were the same, the end of the box could not be found.
                // Leaving the step here keeps last_ink at -1, and the check after the run reports
                // it.
                ASSERT_NE(fill, background) << "the selected item shows no fill";
                const db_handle made = tos_tree();
                const int32_t pane = tree_pane_regions(made, nullptr, tree_data(made)).tree.width;
                // One pass over the columns from the box's left edge almost to the edge of the
                // pane. box_end is the last column whose top line has the fill's colour; last_ink
                // is the last one with a pixel that is neither fill nor background. The inner loop
                // leaves out three lines at the top and bottom, away from the box's edges.
                for (int32_t dx = 0; left + dx < pane - 2; ++dx) {
                    const ui_point at = on_screen(left + dx, top + 2);
                    if (reader.Pixel(at.x, at.y) == fill)
                        box_end = dx;
                    for (int32_t dy = 3; dy < node->height - 3; ++dy) {
                        const ui_point ink = on_screen(left + dx, top + dy);
                        const uint32_t pixel = reader.Pixel(ink.x, ink.y);
                        if (pixel != fill && pixel != background)
                            last_ink = std::max(last_ink, dx);
                    }
                }
            });
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_GE(last_ink, 0) << "no text drawn";
        EXPECT_GE(box_end, last_ink - 1) << "the box ends before the text";
        // With the last ink at 60 the box may end anywhere from 59 to 66 for a plain label and up
        // to 76 for a rich one, whose document margin needs the extra room.
        EXPECT_LE(box_end - last_ink, c.rich != 0 ? 16 : 6) << "the box runs on past the text";
    }
}

// Deleting the item that holds the selected cell, or an ancestor of it,
// leaves no cell selected; deleting another item keeps the selected cell.
TEST_F(TreeOnScreen, DeletingTheCellSelectedItemOrItsParentClearsTheCellSelection)
{
    struct Case {
        const char* deleted;
        const char* node_after;
        const char* column_after;
    };
    // The Tree is r with the children p and b, and a below p. The selected cell is always a's, so
    // the three cases delete the item itself, its parent, and an item outside that branch.
    const Case cases[] = {
        {"a", "", ""},
        {"p", "", ""},
        {"b", "a", "c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        std::string node_after;
        std::string column_after;
        const int answer = run(
            "(t.TreeAttributeWindow 1) (t.SelectByCell 1)",
            [&] {
                tos_add("r", nullptr);
                tos_add("p", "r");
                tos_add("a", "p");
                tos_add("b", "r");
                tos_columns();
                uiTreeData* data = tree_data(tos_tree());
                EXPECT_EQ(_ui_tree_set_cell_selected(data, "a", "c1"), 1);
                TreeNodeRequest r{};
                r.info.request = NODE_REQ_DELETE;
                r.info.name = c.deleted;
                EXPECT_EQ(tree_node_request(data, &r), 0);
                // Read right after the request, within the same step, so the selection must be
                // cleared by the delete itself. A null text counts as empty for the comparison.
                const char* node = comp::text_or_null(tos_tree(), ATTR_TREE_CELL_SEL_NODE);
                const char* column = comp::text_or_null(tos_tree(), ATTR_TREE_CELL_SEL_COL);
                node_after = node != nullptr ? node : "";
                column_after = column != nullptr ? column : "";
            },
            [] {});
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(node_after, c.node_after);
        EXPECT_EQ(column_after, c.column_after);
    }
}

} // namespace

#endif
