// The ScrolledLayout's templates and instances as set-up and Names make
// them, its frozen attributes, and its sizes, bars and scrolling.
#include "tests/ui/components/containers/scrlayout_fixture.h"

namespace sl = scrlayout;

namespace {

// A 20-pixel row template Row holding the box C.
const char* const kRowTemplate =
    "(Layout Row (Components (Label C)) (Resources (C.Columns 50) (C.Rows 20) (.Layout (Grid (Rows 1) (Cols 1) C))))\n";

} // namespace

// With templates off the children themselves are the instances, under their own names and in their
// own order. Positions count from 0, so the third child is at 2.
TEST_F(ScrolledLayoutTest, WithoutTemplatesTheChildrenAreTheInstances)
{
    const db_handle layout = scrolled("(Label a) (Label b) (Label c)", "(.UseTemplates False)");
    manage(component("l"));
    EXPECT_EQ(instance_total(layout), 3);
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(instances(layout), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(attr(component("c"), sl::ATTR_INSTANCE_POS), 2);
    EXPECT_EQ(attr(layout, sl::ATTR_TEMPLATE_COUNT), 0);
}

TEST_F(ScrolledLayoutTest, NamesOfTheResourceCopyTheTemplateSubTree)
{
    const db_handle layout = scrolled("(SubLayout Row)", "(.Names \"a\" \"b\")", kRowTemplate);
    manage(component("l"));
    EXPECT_EQ(attr(layout, sl::ATTR_TEMPLATE_COUNT), 1);
    EXPECT_EQ(instances(layout), (std::vector<std::string>{"Row.a", "Row.b"})) << printed;
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a", "b"}));
    for (const char* name : {"Row.a", "Row.b", "C.a", "C.b"})
        EXPECT_NE(component(name), DB_HANDLE_ERROR) << name;
    EXPECT_EQ(attr(component("Row.b"), sl::ATTR_INSTANCE_POS), 1);
    EXPECT_EQ(attr(component("Row"), sl::ATTR_INSTANCE_POS), -1);
}

TEST_F(ScrolledLayoutTest, FrozenAttributesAreRefusedOnceManaged)
{
    const db_handle layout = scrolled("(SubLayout Row)", "", kRowTemplate);
    // The same attribute is accepted here, before the layout is managed, and refused below.
    EXPECT_EQ(change(layout, sl::ATTR_DECORATED, 0), 0) << printed;
    manage(component("l"));
    for (int32_t attribute : {sl::ATTR_DECORATED, sl::ATTR_RESIZEABLE, sl::ATTR_FIXED_WIDTH, sl::ATTR_USE_OFFSETS}) {
        const int32_t before = attr(layout, attribute);
        // Asks for the opposite of the present value, so that what is refused is a real change and
        // not a value already there.
        EXPECT_EQ(change(layout, attribute, before != 0 ? 0 : 1), -1) << attribute;
        EXPECT_TRUE(reported("Cannot modify")) << printed;
        EXPECT_EQ(attr(layout, attribute), before) << attribute;
    }
}

TEST_F(ScrolledLayoutTest, NamesThatAreNoComponentNamesAreDropped)
{
    const db_handle layout = scrolled("(SubLayout Row)", "", kRowTemplate);
    manage(component("l"));
    // The empty name and x/y are dropped without failing the call, and positions count the names
    // that are left: b is fourth in the list but gets position 1.
    EXPECT_EQ(set_names(layout, {"a", "", "x/y", "b"}), 0) << printed;
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(instances(layout), (std::vector<std::string>{"Row.a", "Row.b"}));
    EXPECT_EQ(attr(component("Row.b"), sl::ATTR_INSTANCE_POS), 1);
    EXPECT_TRUE(reported("Invalid name for instance, 'x/y'")) << printed;
}

TEST_F(ScrolledLayoutTest, NaturalHeightIsVisibleRowsOfTheTemplate)
{
    struct Case {
        const char* resources;
        bool horizontal_bar;
    };
    const Case cases[] = {
        {"(.VisibleRows 3)", false},
        {"(.VisibleRows 3) (.ScrollBarsWhenNeeded False)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        // Both rounds build components under the same names, so the fixture is taken down and set
        // up again for each.
        TearDown();
        SetUp();
        const db_handle layout = scrolled("(SubLayout Row)", c.resources, kRowTemplate);
        manage(component("l"));
        // The horizontal bar adds to the height when bars do not wait to be needed; the vertical
        // one adds to the width in both cases.
        const int32_t bar = c.horizontal_bar ? attr(layout, sl::ATTR_HORZ_SCROLL) : 0;
        // The bars' thickness comes from the style.
        EXPECT_GE(attr(layout, sl::ATTR_VERT_SCROLL), 16);
        EXPECT_EQ(attr(layout, sl::ATTR_VERT_SCROLL), attr(bar_of(layout, sl::BAR_VERTICAL), 70));
        EXPECT_EQ(attr(layout, sl::ATTR_HORZ_SCROLL), attr(bar_of(layout, sl::BAR_HORIZONTAL), 71));
        // 3 visible rows of 20 make 60; attribute 193 below counts a single row of 20 with the
        // same frame and bar.
        EXPECT_EQ(attr(layout, 71), 60 + frame_height(layout) + bar) << printed;
        EXPECT_EQ(attr(layout, 70), 50 + frame_width(layout) + attr(layout, sl::ATTR_VERT_SCROLL));
        EXPECT_EQ(attr(layout, 193), 20 + frame_height(layout) + bar);
    }
}

TEST_F(ScrolledLayoutTest, BarsShowWhenTheContentPassesTheView)
{
    const db_handle layout =
        scrolled("(SubLayout Row)", "(.VisibleRows 3) (.Decorated False) (.UseOffsets False)", kRowTemplate);
    show(layout, 100, 60);
    const db_handle vertical = bar_of(layout, sl::BAR_VERTICAL);
    ASSERT_NE(vertical, DB_HANDLE_ERROR);
    EXPECT_EQ(attr(vertical, sl::ATTR_VISIBLE), 0);
    EXPECT_EQ(attr(vertical, sl::ATTR_SENSITIVE), 0);
    // 2 rows of 20 fill 40 of the 60 pixels, so the bar stays hidden and a row gets the full width
    // of 100.
    EXPECT_EQ(set_names(layout, {"a", "b"}), 0) << printed;
    EXPECT_EQ(attr(vertical, sl::ATTR_VISIBLE), 0);
    EXPECT_EQ(geometry(component("Row.b")), "0,20,100,20");
    // 4 rows make 80, more than 60: the bar appears and takes its thickness from the rows' width,
    // and the fourth row starts at 3 * 20 = 60.
    EXPECT_EQ(set_names(layout, {"a", "b", "c", "d"}), 0) << printed;
    EXPECT_EQ(attr(vertical, sl::ATTR_VISIBLE), 1);
    EXPECT_EQ(attr(vertical, sl::ATTR_SENSITIVE), 1);
    const int32_t narrower = 100 - attr(layout, sl::ATTR_VERT_SCROLL);
    EXPECT_LT(narrower, 100);
    for (const char* name : {"Row.a", "Row.d"})
        EXPECT_EQ(attr(component(name), 70), narrower) << name;
    EXPECT_EQ(geometry(component("Row.d")), "0,60," + std::to_string(narrower) + ",20");
    // The vertical bar covers the content: a page of the view, at its top.
    EXPECT_EQ(attr(vertical, sl::ATTR_MIN_INTEGER), 80);
    EXPECT_EQ(attr(vertical, sl::ATTR_PAGE_INTERVALS), 60);
    // The value marks the lower edge of the view, so at the top it equals the page, 60, and not 0.
    EXPECT_EQ(attr(vertical, sl::ATTR_INTEGER), 60);
}

TEST_F(ScrolledLayoutTest, WithoutBarsTheWheelStillScrolls)
{
    const db_handle layout =
        scrolled("(SubLayout Row)", "(.VisibleRows 3) (.Decorated False) (.ScrollBarPosition 5) (.UseOffsets False)",
                 kRowTemplate);
    show(layout, 100, 60);
    // 5 rows make 100 pixels in a view of 60, which would bring up the vertical bar if its
    // position allowed one.
    EXPECT_EQ(set_names(layout, {"a", "b", "c", "d", "e"}), 0) << printed;
    const db_handle vertical = bar_of(layout, sl::BAR_VERTICAL);
    EXPECT_EQ(attr(vertical, sl::ATTR_VISIBLE), 0);
    EXPECT_EQ(attr(bar_of(layout, sl::BAR_HORIZONTAL), sl::ATTR_VISIBLE), 0);
    // No bar takes room.
    EXPECT_EQ(attr(component("Row.a"), 70), 100);
    // The wheel method is called directly, with the key in the upper 16 bits of its argument. The
    // hidden bar still holds the scroll value, which goes up by one line interval.
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(layout);
    ASSERT_NE(methods, nullptr);
    const int32_t top = attr(vertical, sl::ATTR_INTEGER);
    EXPECT_EQ(methods->mousewheel(layout, 0, 0, sl::KEY_DOWN << 16, 1), 1);
    EXPECT_EQ(attr(vertical, sl::ATTR_INTEGER), top + attr(vertical, sl::ATTR_LINE_INTERVALS));
    (void)scrollbar_fixture::fired();
}

TEST_F(ScrolledLayoutTest, OffsetsPlaceAnInstanceAttachedOnTheRight)
{
    const char* const right_row =
        "(Layout Row (Components (Label C)) (Resources (C.Columns 30) (C.Rows 20) (.AttachRight True) "
        "(.RightOffset 4) (.TopOffset 0) (.BottomOffset 0) (.Layout (Grid (Rows 1) (Cols 1) C))))\n";
    const db_handle layout = scrolled("(SubLayout Row)", "(.VisibleRows 3) (.Decorated False)", right_row);
    show(layout, 200, 60);
    EXPECT_EQ(set_names(layout, {"a", "b"}), 0) << printed;
    // Its own width, 4 pixels off the right edge, stacked without gaps.
    const int32_t width = attr(component("Row.a"), 70);
    EXPECT_GT(width, 0);
    // The width is read and not assumed; were it 30, x would be 200 - 30 - 4 = 166.
    const std::string x = std::to_string(200 - width - 4);
    EXPECT_EQ(geometry(component("Row.a")), x + ",0," + std::to_string(width) + ",20");
    EXPECT_EQ(geometry(component("Row.b")), x + ",20," + std::to_string(width) + ",20");
}

// The ticks of the 50 ms drag-scroll timer (display kind 0 runs no timers).
TEST_F(ScrolledLayoutTest, DragNearTheTopScrollsUpALineEachTick)
{
    const db_handle layout = scrolled("(SubLayout Row)", "(.VisibleRows 6) (.Decorated False)", kRowTemplate);
    show(layout, 100, 120);
    EXPECT_EQ(set_names(layout, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}), 0) << printed;
    const db_handle vertical = bar_of(layout, sl::BAR_VERTICAL);
    // 10 rows make 200 pixels and the view shows 120, so the value runs from 120 at the top to 200
    // at the end. 180 leaves room for the two lines of 16 that the first ticks go up.
    ASSERT_EQ(_ui_krn_class_modify(vertical, sl::ATTR_INTEGER, db_int_data(180), 1), 0);
    const int32_t line = attr(vertical, sl::ATTR_LINE_INTERVALS);
    EXPECT_EQ(line, 16);
    // Calls the timer's function by hand, with the layout's handle as its argument.
    const auto tick = [&] { return sl::drag_scroll_tick(static_cast<intptr_t>(layout), 0); };
    // y = 10 lies near the top edge, so the first tick goes from 180 to 164 and the second to 148.
    EXPECT_EQ(operate(layout, sl::OP_DRAG_ENTERED, 50, 10), 0);
    EXPECT_EQ(attr(layout, sl::ATTR_DRAG_Y), 10);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(attr(vertical, sl::ATTR_INTEGER), 180 - line);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(attr(vertical, sl::ATTR_INTEGER), 180 - 2 * line);
    // Away from every edge nothing moves; near the bottom it goes down.
    EXPECT_EQ(operate(layout, sl::OP_DRAG_MOVED, 50, 60), 0);
    // The tick returns 1 even when it scrolls nothing, and the value stays at 148.
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(attr(vertical, sl::ATTR_INTEGER), 180 - 2 * line);
    // 110 is 10 short of the bottom edge at 120, so this tick goes down a line, from 148 to 164.
    EXPECT_EQ(operate(layout, sl::OP_DRAG_MOVED, 50, 110), 0);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(attr(vertical, sl::ATTR_INTEGER), 180 - line);
    // The end of the drag clears the timer and sets the pointer's place to -1, which is no place
    // inside the layout.
    EXPECT_EQ(operate(layout, sl::OP_DRAG_LEFT), 0);
    EXPECT_EQ(_ui_attr_retrieve_ptr(layout, sl::ATTR_DRAG_TIMER), nullptr);
    EXPECT_EQ(attr(layout, sl::ATTR_DRAG_Y), -1);
    (void)scrollbar_fixture::fired();
}
