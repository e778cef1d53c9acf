// The DrawingArea realized headless (the Windows row over memory contexts
// and the project's fonts): its views, and the drawing step as the Update
// callbacks run it when the area's foreground is drawn, pixels read back.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/viewers/drawarea.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/platform/plat_settings.h"
#include "ui/kernel/svc_viewers.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"

namespace {

// Operation numbers for _ui_krn_class_do_voperation, which dac_update passes on from a step
// unchanged.
enum : int32_t {
    DAC_FILL_RECT = 2063,
    DAC_FILL_RECTS = 2064,
    DAC_DRAW_POINTS = 2058,
    DAC_DRAW_RECT = 2061,
    DAC_FILL_ELLIPSE = 2067,
};

// The high byte matters: without its 01 this red would be 255, the value the tests below set as
// the foreground when they want an erase.
constexpr int32_t DAC_RED = 0x010000FF;
constexpr int32_t DAC_BLUE = 0x01FF0000;

// What the Update callback draws: a list of steps run in order.
struct dac_step {
    // Any other number is the attribute to set to value; the operation and both lists are then
    // ignored.
    int32_t attribute; // 0: an operation
    int32_t value;
    int32_t operation;
    // Used only when points is empty; a step with both lists would draw its points alone.
    std::vector<ui_rect> rects;
    std::vector<ui_point> points;
};

std::vector<dac_step>& dac_steps()
{
    // Static because the test fills the list and the callback, which receives nothing but the
    // area's handle, has to find it again.
    static std::vector<dac_step> steps;
    return steps;
}

// Replays the steps on the area whose handle was registered as the callback's data. An attribute
// set by one step holds for the operations after it, so the order of the list is part of each
// test. Results are dropped, so a step that fails shows only in the pixels.
int dac_update(intptr_t data, intptr_t)
{
    const auto area = static_cast<db_handle>(data);
    for (const dac_step& step : dac_steps()) {
        if (step.attribute != 0) {
            (void)_ui_krn_class_modify(area, step.attribute, reinterpret_cast<const void*>(static_cast<intptr_t>(step.value)),
                                       1);
            continue;
        }
        // An operation takes the address of its items in the first slot and their number in the
        // second; the items stay owned by the step, which outlives the call.
        ui_attr_slot slots[4] = {0, 0, 0, 0};
        if (!step.points.empty()) {
            slots[0] = reinterpret_cast<intptr_t>(step.points.data());
            slots[1] = static_cast<ui_attr_slot>(step.points.size());
        } else {
            slots[0] = reinterpret_cast<intptr_t>(step.rects.data());
            slots[1] = static_cast<ui_attr_slot>(step.rects.size());
        }
        (void)_ui_krn_class_do_voperation(area, step.operation, slots);
    }
    return 0;
}

struct DrawingAreaViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        // Starts from the table already installed and replaces only the DrawingArea's entry, so
        // the other viewers are left as they were.
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.drawarea_get_methods = _ui_drawarea_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    void TearDown() override
    {
        // The list is static and outlives the fixture; left filled, it would be replayed by the
        // next test that draws an area before setting steps of its own.
        dac_steps().clear();
        ButtonViewTest::TearDown();
        _ui_krn_set_viewers_services(nullptr);
    }
    // The undecorated area "a" of 60 x 40 without a buffer, shown.
    db_handle shown_area(const std::string& resources = "")
    {
        // The caller's resources come after the defaults, so a test can state one of them again,
        // as the frame test does with Decorated.
        make("(DrawingArea a)", "(a.Decorated 0) (a.DoubleBuffered 0) (a.DrawingWidth 60) (a.DrawingHeight 40) " +
                                    resources + " (.Layout (Grid (Rows 0) (Cols 0) a))");
        const db_handle area = component("a");
        EXPECT_NE(area, DB_HANDLE_ERROR) << printed;
        show_layout();
        // The handle doubles as the callback's data, which is how dac_update knows the area to
        // draw on.
        EXPECT_EQ(_ui_krn_add_action(area, UI_ACTION_UPDATE, dac_update, static_cast<intptr_t>(area), 0), 0);
        return area;
    }
    // The area's foreground drawn into a fresh context over a white ground.
    std::vector<int32_t> drawn(db_handle area, std::initializer_list<ui_point> at)
    {
        // Attributes 70 and 71 are the area's outer width and height, so the context is exactly as
        // large as the area.
        const ui_rect whole = {0, 0, attr(area, 70), attr(area, 71)};
        ui_gfx gfx{};
        open(&gfx, whole.width, whole.height);
        // Gives pixels that no step touches a known colour, neither the red nor the blue the tests
        // look for.
        ui_gfx_brush white = _ui_gfx_brush_create(&gfx, 0x01FFFFFF, 0);
        (void)_ui_gfx_fill_rect(&gfx, white, 0, 0, whole.width, whole.height);
        (void)_ui_gfx_brush_delete(&white);
        // This call runs the Update callback and with it the steps, so dac_steps has to be filled
        // before drawn is called.
        EXPECT_EQ(_ui_krn_draw_foreground(area, &whole, &gfx), 0);
        // Colours come back in the order of the points asked for, so colors[2] belongs to the
        // third point.
        std::vector<int32_t> colors;
        for (const ui_point& p : at)
            colors.push_back(color_at(gfx, p.x, p.y));
        (void)_ui_gfx_close(&gfx);
        return colors;
    }
};

// Pixels read back carry no high byte, so they are compared with these values and not with DAC_RED
// and DAC_BLUE.
constexpr int32_t RED_PIXEL = 0x0000FF;
constexpr int32_t BLUE_PIXEL = 0xFF0000;

TEST_F(DrawingAreaViewTest, TheAreaIsAFrameViewWithACanvasInside)
{
    const db_handle area = shown_area("(a.Decorated 1)");
    // Attribute 787 yields the area's own record of its views; the test only reads through the
    // pointer and never frees it.
    const auto* parts = static_cast<const drawarea::host_parts*>(_ui_attr_retrieve_ptr(area, 787));
    ASSERT_NE(parts, nullptr);
    const auto* frame = static_cast<const ui_view*>(parts->base.main_view);
    const auto* canvas = static_cast<const ui_view*>(parts->base.second_view);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->parent, frame);
    // The frame follows the outer width and the canvas its own width attribute, since a decorated
    // area may keep room for its border between the two.
    EXPECT_EQ(frame->width, attr(area, 70));
    EXPECT_EQ(canvas->width, attr(area, drawarea::ATTR_CANVAS_WIDTH));
    EXPECT_EQ(frame->hidden, 0);
}

TEST_F(DrawingAreaViewTest, FillsTakeTheForegroundAndNoColourErases)
{
    const db_handle area = shown_area();
    // Red over the canvas, then an erase of the middle, then blue points.
    dac_steps() = {
        {drawarea::ATTR_FG_COLOR, DAC_RED, 0, {}, {}},
        {0, 0, DAC_FILL_RECT, {{0, 0, 60, 40}}, {}},
        {drawarea::ATTR_FG_COLOR, 255, 0, {}, {}},
        {0, 0, DAC_FILL_RECT, {{20, 10, 20, 20}}, {}},
        {drawarea::ATTR_FG_COLOR, DAC_BLUE, 0, {}, {}},
        {0, 0, DAC_DRAW_POINTS, {}, {{2, 2}, {3, 2}}},
    };
    // (30, 20) lies in the erased block, x 20 to 39 and y 10 to 29, while (10, 5) is outside it.
    // (4, 2) is the pixel right after the second blue point and shows that a point is one pixel
    // wide.
    const std::vector<int32_t> colors = drawn(area, {{10, 5}, {30, 20}, {2, 2}, {3, 2}, {4, 2}});
    EXPECT_EQ(colors[0], RED_PIXEL);
    EXPECT_NE(colors[1], RED_PIXEL); // the parent's background shows there
    EXPECT_EQ(colors[2], BLUE_PIXEL);
    EXPECT_EQ(colors[3], BLUE_PIXEL);
    EXPECT_EQ(colors[4], RED_PIXEL);
}

TEST_F(DrawingAreaViewTest, OutlinesWithoutAPenEraseTheirBand)
{
    const db_handle area = shown_area();
    dac_steps() = {
        {drawarea::ATTR_FG_COLOR, DAC_RED, 0, {}, {}},
        {0, 0, DAC_FILL_RECT, {{0, 0, 60, 40}}, {}},
        {drawarea::ATTR_FG_COLOR, 255, 0, {}, {}},
        {drawarea::ATTR_LINE_WIDTH, 3, 0, {}, {}},
        {0, 0, DAC_DRAW_RECT, {{10, 10, 30, 20}}, {}},
    };
    // With a line width of 3 the band lies inward from the rectangle's edge: on the left it covers
    // x 10, 11 and 12, so (12, 15) is its innermost column. A band centred on the edge would end
    // at 11 and leave that pixel red.
    const std::vector<int32_t> colors = drawn(area, {{11, 11}, {12, 15}, {25, 20}, {5, 5}});
    EXPECT_NE(colors[0], RED_PIXEL); // inside the band
    EXPECT_NE(colors[1], RED_PIXEL);
    EXPECT_EQ(colors[2], RED_PIXEL); // the middle keeps the red
    EXPECT_EQ(colors[3], RED_PIXEL);
}

TEST_F(DrawingAreaViewTest, LongListsLeaveTheScratchBuffersFree)
{
    const db_handle area = shown_area();
    std::vector<ui_rect> many;
    // Strips 2 pixels wide start every 3 pixels, from 0 to 48, which leaves a gap column after
    // each one, such as x = 2.
    for (int32_t i = 0; i < 17; ++i)
        many.push_back({i * 3, 0, 2, 40});
    // One strip fewer than the blue list, so the red pass covers all but the strip at x = 48 and
    // the last blue strip stays visible.
    std::vector<ui_rect> sixteen(many.begin(), many.begin() + 16);
    dac_steps() = {
        {drawarea::ATTR_FG_COLOR, DAC_BLUE, 0, {}, {}},
        {0, 0, DAC_FILL_RECTS, many, {}},
        {drawarea::ATTR_FG_COLOR, DAC_RED, 0, {}, {}},
        {0, 0, DAC_FILL_RECTS, sixteen, {}},
        // A second long list after the first: the shared buffer was given back.
        {0, 0, DAC_FILL_RECTS, {{58, 0, 2, 40}}, {}},
    };
    const std::vector<int32_t> colors = drawn(area, {{0, 5}, {45, 5}, {48, 5}, {58, 5}, {2, 5}});
    EXPECT_EQ(colors[0], RED_PIXEL);
    EXPECT_EQ(colors[1], RED_PIXEL);
    EXPECT_EQ(colors[2], BLUE_PIXEL); // the 17th of the long list only
    EXPECT_EQ(colors[3], RED_PIXEL);
    EXPECT_NE(colors[4], RED_PIXEL); // between the strips
}

// The Windows settings row at 150 percent.
ui_system_settings_table& dac_scaled_row()
{
    // Static so that the lambda installed below, which captures nothing, can reach the row and the
    // address it returns stays valid.
    static ui_system_settings_table row{};
    return row;
}

TEST_F(DrawingAreaViewTest, CoordinatesAreScaledUnlessHighDPIEnabled)
{
    dac_scaled_row() = *_ui_system_settings_row(UI_DISPLAY_WINDOWS);
    // Integer arithmetic cuts fractions off: 10 becomes 15 and 60 becomes 90, but 21 becomes 31
    // and not 31.5.
    dac_scaled_row().dpi_scale = [](int32_t value) { return value * 384 / 256; };
    ui_plat_queries queries{};
    // The table is filled with the platform's own functions first; only the settings query is then
    // replaced, and the reverse order could overwrite it.
    drawing_fill_platform_table(&queries);
    queries.system_settings = [](int32_t) -> const ui_system_settings_table* { return &dac_scaled_row(); };
    _ui_plat_set_queries(&queries);
    // Has to follow the new queries and precede the area: a scale remembered from earlier would
    // otherwise be used for its sizes.
    krn_scale_reset();
    testing::internal::CaptureStderr();
    ASSERT_EQ(_ui_scale(256), 384);
    (void)testing::internal::GetCapturedStderr();
    const db_handle area = shown_area();
    // 60 x 40 at 150 percent.
    EXPECT_EQ(attr(area, drawarea::ATTR_CANVAS_WIDTH), 90);
    dac_steps() = {
        {drawarea::ATTR_FG_COLOR, DAC_BLUE, 0, {}, {}},
        {0, 0, DAC_DRAW_RECT, {{10, 10, 20, 20}}, {}},
    };
    // (10, 10) lands at 15; a side of 20 is 31 - 1 = 30 pixels long.
    std::vector<int32_t> colors = drawn(area, {{15, 15}, {14, 14}, {44, 15}, {45, 15}, {15, 44}});
    EXPECT_EQ(colors[0], BLUE_PIXEL);
    EXPECT_NE(colors[1], BLUE_PIXEL);
    EXPECT_EQ(colors[2], BLUE_PIXEL);
    EXPECT_NE(colors[3], BLUE_PIXEL);
    EXPECT_EQ(colors[4], BLUE_PIXEL);
    // With HighDPIEnabled the arguments are device pixels already.
    ASSERT_EQ(_ui_attr_modify_int(area, drawarea::ATTR_HIGH_DPI_ENABLED, 1), 0);
    // The same steps run again, now unscaled: the outline covers 10 to 29, and (15, 15), a corner
    // before, falls in its empty middle.
    colors = drawn(area, {{10, 10}, {29, 29}, {15, 15}});
    EXPECT_EQ(colors[0], BLUE_PIXEL);
    EXPECT_EQ(colors[1], BLUE_PIXEL);
    EXPECT_NE(colors[2], BLUE_PIXEL);
    krn_scale_reset();
}

TEST_F(DrawingAreaViewTest, LeafChildrenGetNurseryViewsInStackingOrder)
{
    make("(DrawingArea a)", "(a.Decorated 0) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle area = component("a");
    ASSERT_NE(area, DB_HANDLE_ERROR) << printed;
    show_layout();
    const auto add = [&](const char* name) {
        // Operation 2053 takes the new child's name and its class name; the two slots left at zero
        // ask for nothing more.
        ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>("Label"), 0, 0};
        return _ui_krn_class_do_voperation(area, 2053, slots);
    };
    ASSERT_EQ(add("p"), 0);
    ASSERT_EQ(add("q"), 0);
    // q stays on top; the plain child added after it goes directly below it.
    ASSERT_EQ(_ui_attr_modify_int(component("q"), drawarea::ATTR_ALWAYS_ON_TOP, 1), 0);
    const ui_point at = {5, 5};
    // Repositioning a child also raises it in the stack, so q is lifted to the top here, before r
    // arrives.
    ASSERT_EQ(_ui_krn_child_reposition(component("q"), &at), 0);
    ASSERT_EQ(add("r"), 0);
    const auto* parts = static_cast<const drawarea::host_parts*>(_ui_attr_retrieve_ptr(area, 787));
    ASSERT_NE(parts, nullptr);
    // Index 0 is the top of the stack. A plain new child would go there, so r in second place
    // shows that q's flag was obeyed.
    ASSERT_EQ(parts->stack_count, 3);
    // The AlwaysOnTop child first, the later plain child directly below it.
    EXPECT_EQ(parts->stack[0], component("q"));
    EXPECT_EQ(parts->stack[1], component("r"));
    EXPECT_EQ(parts->stack[2], component("p"));
    ASSERT_GE(parts->child_capacity, 3);
    // Unlike the stack, children is kept in the order of creation: p, q, r, so index 2 is r's view
    // although r is second in the stack.
    ui_view* third = parts->children[2];
    ASSERT_NE(third, nullptr);
    ui_attr_slot remove[] = {reinterpret_cast<intptr_t>("q"), 0};
    ASSERT_EQ(_ui_krn_class_do_voperation(area, 2085, remove), 0);
    // With q gone from index 1, r's view moves into its place. The same pointer is expected, so
    // the view is moved and not built anew.
    EXPECT_EQ(parts->children[1], third);
    EXPECT_EQ(parts->stack_count, 2);
}

// The data is the address of the test's counter, not a handle as in dac_update.
int dac_count_update(intptr_t data, intptr_t)
{
    ++*reinterpret_cast<int32_t*>(data);
    return 0;
}

TEST_F(DrawingAreaViewTest, ARefreshAsksForThePictureAndNotForCues)
{
    const db_handle area = shown_area();
    int32_t updates = 0;
    ASSERT_EQ(_ui_krn_add_action(area, UI_ACTION_UPDATE, dac_count_update, reinterpret_cast<intptr_t>(&updates), 0),
              0);
    // Counting starts here, so an update caused by the showing or by adding the action does not
    // disturb the comparison.
    const int32_t before = updates;
    // Both calls return 1, so the result alone does not tell whether the picture was asked for;
    // only the counter does.
    EXPECT_EQ(krn_refresh_colors(area, 4), 1); // focus cues only
    EXPECT_EQ(updates, before);
    EXPECT_EQ(krn_refresh_colors(area, 1), 1);
    EXPECT_EQ(updates, before + 1);
}

} // namespace

namespace {

// Adds a Label of the given name to the area and passes on the kernel's result, 0 for success.
int dac_add(db_handle area, const char* name)
{
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>("Label"), 0, 0};
    return _ui_krn_class_do_voperation(area, 2053, slots);
}

} // namespace

TEST_F(DrawingAreaViewTest, AlwaysAboveKeepsAChildDirectlyOverItsSibling)
{
    make("(DrawingArea a)", "(a.Decorated 0) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle area = component("a");
    ASSERT_NE(area, DB_HANDLE_ERROR) << printed;
    show_layout();
    for (const char* name : {"p", "q", "r"})
        ASSERT_EQ(dac_add(area, name), 0) << name;
    const auto* parts = static_cast<const drawarea::host_parts*>(_ui_attr_retrieve_ptr(area, 787));
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->stack_count, 3);
    // New children go on top, so the stack reads backwards from the order of adding: r, q, p.
    EXPECT_EQ(parts->stack[0], component("r"));
    EXPECT_EQ(parts->stack[2], component("p"));
    // p stays above q: when q is raised to the top, p follows directly over it.
    ASSERT_EQ(_ui_attr_modify(component("p"), drawarea::ATTR_ALWAYS_ABOVE, "q", 1), 0);
    const ui_point at = {4, 4};
    ASSERT_EQ(_ui_krn_child_reposition(component("q"), &at), 0);
    ASSERT_EQ(parts->stack_count, 3);
    // Raising q alone would give q, r, p; p is pulled along from the bottom to stay directly over
    // q, and r drops to last.
    EXPECT_EQ(parts->stack[0], component("p"));
    EXPECT_EQ(parts->stack[1], component("q"));
    EXPECT_EQ(parts->stack[2], component("r"));
}

TEST_F(DrawingAreaViewTest, DeletingAChildMovesTheLaterNurseryViewsDown)
{
    make("(DrawingArea a)", "(a.Decorated 0) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle area = component("a");
    ASSERT_NE(area, DB_HANDLE_ERROR) << printed;
    show_layout();
    for (const char* name : {"p", "q", "r", "s"})
        ASSERT_EQ(dac_add(area, name), 0) << name;
    const auto* parts = static_cast<const drawarea::host_parts*>(_ui_attr_retrieve_ptr(area, 787));
    ASSERT_NE(parts, nullptr);
    // Guards the reads at index 1 and 3 below: the test stops here if the array is shorter.
    ASSERT_GE(parts->child_capacity, 4);
    ui_view* second = parts->children[1];
    ui_view* fourth = parts->children[3];
    ASSERT_NE(fourth, nullptr);
    ui_attr_slot remove[] = {reinterpret_cast<intptr_t>("r"), 0};
    ASSERT_EQ(_ui_krn_class_do_voperation(area, 2085, remove), 0);
    // Removing index 2 leaves the views before it alone and shifts the later ones by one, so s
    // goes from 3 to 2.
    EXPECT_EQ(parts->children[1], second);
    EXPECT_EQ(parts->children[2], fourth);
    EXPECT_EQ(parts->stack_count, 3);
}

TEST_F(DrawingAreaViewTest, AChildOfARefusedClassIsNotReparented)
{
    // The button belongs to the dialog and the Label b to the layout beside the area, so neither
    // is a child of a at the start and both would have to change parents.
    const std::string text = "(Dialog RDlg (Components (SubLayout l) (StdButton std)) (Resources (.Layout (Grid (Rows "
                             "1) (Cols 1) l))))\n(Layout l (Components (DrawingArea a) (Label b)) (Resources "
                             "(a.Decorated 0) (.Layout (Grid (Rows 1 1) (Cols 1) a b))))\n";
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("R", "RDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    const db_handle area = component("a", "R");
    const db_handle button = component("std", "R");
    ASSERT_NE(area, DB_HANDLE_ERROR) << printed;
    ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
    const db_handle before = _ui_krn_get_db_parent(button);
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>("std"), 0, 0};
    testing::internal::CaptureStderr();
    // A refusal still returns 0, so it can be told only from the message and from the unchanged
    // parent checked below.
    EXPECT_EQ(_ui_krn_class_do_voperation(area, 2368, slots), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("DrawingArea ReparentComponent: Component <std@R> of class <StdButton> not allowed as child "
                           "of DrawingArea <a@R>"),
              std::string::npos)
        << printed;
    EXPECT_EQ(_ui_krn_get_db_parent(button), before);
    // A Label is taken.
    ui_attr_slot label[] = {reinterpret_cast<intptr_t>("b"), 0, 0};
    // The same operation with a class the area accepts: it shows that the button was turned down
    // for its class and not because reparenting fails in general.
    ASSERT_EQ(_ui_krn_class_do_voperation(area, 2368, label), 0);
    EXPECT_EQ(_ui_krn_get_db_parent(component("b", "R")), area);
}
