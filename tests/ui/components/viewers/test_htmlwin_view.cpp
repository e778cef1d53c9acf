// The HTMLWindow realized with views over the recording window backend:
// the content drawn by pixels (the background without a document, the
// document over it), the frame part by the bars shown and the square
// between two bars in the "ScrolledArea" colour, and a selection or focus
// item left past a new, shorter document counting as none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/viewers/htmlwin.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/svc_viewers.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"

namespace htmlwin_view_tests {

using namespace htmlwin;

namespace {

// The frame 2 pixels wide everywhere, the corner in its own colour.
const char* const s_framed_style = "[List]\nBGColor = 200 200 200\nContentMargins = 2, 2, 2, 2\n"
                                   "[ScrolledArea]\nBGColor = 10 20 30\n";
const char* const s_plain_frame_style = "[List]\nBGColor = 200 200 200\nContentMargins = 2, 2, 2, 2\n";

struct HtmlWindowViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        scrollbar_fixture::install_scroll_bar_kind();
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.htmlwin_get_methods = _ui_htmlwin_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    void TearDown() override
    {
        ButtonViewTest::TearDown();
        _ui_krn_set_viewers_services(nullptr);
    }
    // The window "x" in a style of the text, realized in the shown layout.
    db_handle window(const char* style, const std::string& resources)
    {
        const std::string name = layout_fixture::load_named_style("htmlwin", style);
        make("(HTMLWindow x)", "(x.Style \"" + name + "\") " + resources + " (.Layout (Grid (Rows 0) (Cols 0) x))");
        const db_handle x = component("x");
        EXPECT_NE(x, DB_HANDLE_ERROR) << printed;
        if (x != DB_HANDLE_ERROR)
            show_layout();
        return x;
    }
    // The view drawn into a fresh context of its size: the pixel's colour.
    int32_t drawn(ui_view* v, int32_t width, int32_t height, int32_t x, int32_t y)
    {
        EXPECT_NE(v, nullptr);
        if (v == nullptr)
            return -1;
        ui_gfx gfx{};
        open(&gfx, width, height);
        (void)v->handlers[UI_EVENT_DRAW - 2](v, &gfx);
        const int32_t color = color_at(gfx, x, y);
        (void)_ui_gfx_close(&gfx);
        return color;
    }
    static int32_t native(int32_t color) { return _ui_color_to_native(color); }
    void check_frame_and_corner(const char* style, int32_t corner);
};

} // namespace

TEST_F(HtmlWindowViewTest, TheContentIsTheBackgroundWithoutADocumentAndTheTextOverIt)
{
    const db_handle x = window(s_framed_style, "(x.BackgroundColor 22) (x.ForegroundColor 21)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_TRUE(is_realized(x));
    ui_view* inner = inner_view(x);
    ASSERT_NE(inner, nullptr);
    const int32_t width = attr(x, ATTR_HTML_WIDTH);
    const int32_t height = attr(x, ATTR_HTML_HEIGHT);
    ASSERT_GT(width, 20);
    ASSERT_GT(height, 20);
    EXPECT_EQ(drawn(inner, width, height, 5, 5), native(22));
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_BACKGROUND, db_int_data(10), 1), 0);
    EXPECT_EQ(drawn(inner, width, height, 5, 5), native(10));

    // A block of solid text: somewhere in its first line a pixel differs.
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><p>WWWWWWWW MMMMMMMM WWWWWWWW</p>", 1), 0);
    ui_gfx gfx{};
    open(&gfx, width, height);
    (void)inner->handlers[UI_EVENT_DRAW - 2](inner, &gfx);
    bool inked = false;
    for (int32_t y = 0; y < std::min(height, 40) && !inked; ++y)
        for (int32_t px = 0; px < width && !inked; ++px)
            inked = color_at(gfx, px, y) != native(10);
    (void)_ui_gfx_close(&gfx);
    EXPECT_TRUE(inked);
}

// Every pixel of the inner view drawn into ctx at the size given.
std::vector<int32_t> drawn_pixels(ui_view* inner, ui_gfx* ctx, int32_t width, int32_t height)
{
    (void)inner->handlers[UI_EVENT_DRAW - 2](inner, ctx);
    std::vector<int32_t> out;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out.push_back(HtmlWindowViewTest::color_at(*ctx, x, y));
    return out;
}

// The page the content is drawn on outlives a paint: scrolled from text to
// blank lines, the next paint holds nothing of the text; with no
// background colour at all nothing of the text stays either (the text in a
// light colour, which shows on a fresh page).
TEST_F(HtmlWindowViewTest, APaintAfterScrollingKeepsNothingOfTheLastOne)
{
    const db_handle x = window(s_framed_style, "(x.ForegroundColor 10)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    std::string markup = "<HTML><p>WWWWWWWW MMMMMMMM WWWWWWWW</p><p>MMMMMMMM WWWWWWWW</p>";
    for (int i = 0; i < 80; ++i)
        markup += "<br>";
    markup += "<p>end</p>";
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, markup.c_str(), 1), 0);
    ui_view* inner = inner_view(x);
    ASSERT_NE(inner, nullptr);
    const int32_t width = attr(x, ATTR_HTML_WIDTH);
    const int32_t height = std::min(attr(x, ATTR_HTML_HEIGHT), 60);
    ASSERT_GT(width, 20);
    for (int32_t background : {int32_t{22}, int32_t{NO_COLOR}}) {
        SCOPED_TRACE("background " + std::to_string(background));
        ASSERT_EQ(_ui_krn_class_modify(x, ATTR_BACKGROUND, db_int_data(background), 1), 0);
        (void)_ui_attr_modify_int(x, ATTR_HTML_V_SCROLL_POS, 0);
        ui_gfx gfx{};
        open(&gfx, width, height);
        const std::vector<int32_t> text = drawn_pixels(inner, &gfx, width, height);
        EXPECT_NE(std::count(text.begin(), text.end(), text[0]), static_cast<ptrdiff_t>(text.size()));
        (void)_ui_attr_modify_int(x, ATTR_HTML_V_SCROLL_POS, 300);
        const std::vector<int32_t> blank = drawn_pixels(inner, &gfx, width, height);
        EXPECT_EQ(std::count(blank.begin(), blank.end(), blank[0]), static_cast<ptrdiff_t>(blank.size()));
        (void)_ui_gfx_close(&gfx);
    }
}

// The page follows the size of the content drawn: after a paint of a
// smaller window, a paint at the first size shows all that a paint on a
// new page shows.
TEST_F(HtmlWindowViewTest, APaintAtAnotherSizeMakesThePageAgain)
{
    const db_handle x = window(s_framed_style, "(x.BackgroundColor 22) (x.ForegroundColor 21)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    std::string markup = "<HTML>";
    for (int i = 0; i < 20; ++i)
        markup += "<p>WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM " + std::to_string(i) + "</p>";
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, markup.c_str(), 1), 0);
    ui_view* inner = inner_view(x);
    ASSERT_NE(inner, nullptr);
    const int32_t width = attr(x, ATTR_HTML_WIDTH);
    const int32_t height = attr(x, ATTR_HTML_HEIGHT);
    ASSERT_GT(width, 40);
    ASSERT_GT(height, 40);
    ui_gfx full{};
    open(&full, width, height);
    drop_page(x);
    const std::vector<int32_t> before = drawn_pixels(inner, &full, width, height);
    drop_page(x);
    ui_gfx small{};
    open(&small, width / 2, height / 2);
    draw_content(x, &small, {0, 0, width / 2, height / 2});
    (void)_ui_gfx_close(&small);
    (void)_ui_gfx_close(&full);
    ui_gfx again{};
    open(&again, width, height);
    const std::vector<int32_t> after = drawn_pixels(inner, &again, width, height);
    (void)_ui_gfx_close(&again);
    EXPECT_EQ(after, before);
    // The lower right quarter holds text, which a page of the smaller size
    // would have cut off.
    int32_t inked = 0;
    for (int32_t y = height / 2; y < height; ++y)
        for (int32_t px = width / 2; px < width; ++px)
            inked += before[static_cast<size_t>(y) * width + px] != native(22) ? 1 : 0;
    EXPECT_GT(inked, 0);
}

// A paint on a page of its own (no background colour to fill a kept one
// with) frees that page: twenty paints hold no more memory than one.
TEST_F(HtmlWindowViewTest, APaintOnAPageOfItsOwnFreesIt)
{
    const db_handle x = window(s_framed_style, "(x.BackgroundColor 255) (x.ForegroundColor 21)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><p>WWWWWWWW MMMMMMMM</p>", 1), 0);
    ui_view* inner = inner_view(x);
    ASSERT_NE(inner, nullptr);
    const int32_t width = attr(x, ATTR_HTML_WIDTH);
    const int32_t height = attr(x, ATTR_HTML_HEIGHT);
    ASSERT_GT(width * height, 10000);
    ui_gfx gfx{};
    open(&gfx, width, height);
    const auto in_use = [] {
        int64_t size = 0;
        (void)memmgr_statistics(nullptr, &size, nullptr, nullptr);
        return size;
    };
    (void)inner->handlers[UI_EVENT_DRAW - 2](inner, &gfx);
    const int64_t after_one = in_use();
    for (int i = 0; i < 20; ++i)
        (void)inner->handlers[UI_EVENT_DRAW - 2](inner, &gfx);
    const int64_t after_twenty_more = in_use();
    (void)_ui_gfx_close(&gfx);
    // A page is four bytes a pixel; what the paints keep stays below one.
    EXPECT_LT(after_twenty_more - after_one, int64_t{width} * height * 4);
}

// Position 9 with both bars: the "ListBothScroll" part and the corner in
// the colour expected (native); then the parts of positions 6 and 5.
void HtmlWindowViewTest::check_frame_and_corner(const char* style, int32_t corner)
{
    const db_handle x = window(style, "(x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(frame_part(x), PART_LIST_BOTH_SCROLL);
    const int32_t width = attr(x, ATTR_WIDTH);
    const int32_t height = attr(x, ATTR_HEIGHT);
    areas placed{};
    ASSERT_EQ(compute_areas(x, {0, 0, width, height}, false, &placed), 0);
    ASSERT_GT(placed.vertical.width, 0);
    ASSERT_GT(placed.horizontal.height, 0);
    const int32_t corner_x = placed.vertical.x + placed.vertical.width / 2;
    const int32_t corner_y = placed.horizontal.y + placed.horizontal.height / 2;
    EXPECT_EQ(drawn(outer_view(x), width, height, corner_x, corner_y), corner);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_SCROLL_BAR_POSITION, db_int_data(6), 1), 0);
    EXPECT_EQ(frame_part(x), PART_LIST_VERT_SCROLL);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_SCROLL_BAR_POSITION, db_int_data(5), 1), 0);
    EXPECT_EQ(frame_part(x), PART_LIST);
}

TEST_F(HtmlWindowViewTest, BothBarsTakeTheBothScrollFrameAndTheScrolledAreaColourInTheCorner)
{
    check_frame_and_corner(s_framed_style, static_cast<int32_t>(plat_rgb(10, 20, 30)));
}

TEST_F(HtmlWindowViewTest, ACornerWithoutAScrolledAreaColourTakesColourTwenty)
{
    check_frame_and_corner(s_plain_frame_style, native(WINDOW_BACKGROUND));
}

TEST_F(HtmlWindowViewTest, ASelectionOrFocusItemPastAShorterDocumentCountsAsNone)
{
    const db_handle x = window(s_framed_style, "");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><p>one</p><p>two</p><p>three</p><p>four</p>", 1), 0);
    const int32_t long_count = display_list(x, nullptr);
    ASSERT_GT(long_count, 4);
    // Left over from the longer document, as a new format keeps them.
    (void)_ui_attr_modify_int(x, ATTR_HTML_SEL_ANCHOR_POS, long_count - 2);
    (void)_ui_attr_modify_int(x, ATTR_HTML_CARET_POS, long_count - 1);
    (void)_ui_attr_modify_int(x, ATTR_FOCUS_ITEM, long_count - 1);
    (void)_ui_attr_modify_str(x, ATTR_STRING, "<HTML>x");
    free_document(x, false);
    ASSERT_NE(document_of(x), nullptr);
    const int32_t short_count = display_list(x, nullptr);
    ASSERT_LT(short_count, long_count - 2);
    ui_view* inner = inner_view(x);
    ASSERT_NE(inner, nullptr);
    (void)drawn(inner, attr(x, ATTR_HTML_WIDTH), attr(x, ATTR_HTML_HEIGHT), 1, 1);
    EXPECT_EQ(attr(x, ATTR_HTML_SEL_ANCHOR_POS), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_CARET_POS), 0);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), -1);
    // Within the list they stay.
    (void)_ui_attr_modify_int(x, ATTR_HTML_CARET_POS, short_count - 1);
    EXPECT_EQ(drop_stale_indexes(x), short_count);
    EXPECT_EQ(attr(x, ATTR_HTML_CARET_POS), short_count - 1);
}


// A selection made backwards (the anchor after the caret) is drawn from
// the caret's point in its box to the anchor's in its own: the caret box's
// text before its point stays unselected whatever the box's other point
// holds.
TEST_F(HtmlWindowViewTest, ABackwardSelectionIsDrawnFromTheCaretToTheAnchor)
{
    const db_handle x = window(s_framed_style, "(x.BackgroundColor 22) (x.ForegroundColor 21)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><p>WWWWWWWW</p><p>MMMMMMMM</p>", 1), 0);
    ui_view* inner = inner_view(x);
    ASSERT_NE(inner, nullptr);
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(x, &boxes);
    std::vector<int32_t> texts;
    for (int32_t i = 0; i < count; ++i)
        if (_ui_html_box_text(boxes[i]) != nullptr)
            texts.push_back(i);
    ASSERT_EQ(texts.size(), 2u);
    const int32_t first = texts[0];
    const int32_t second = texts[1];
    ui_rect rect{};
    ASSERT_EQ(_ui_html_box_rect(boxes[first], &rect), 0);
    ASSERT_GT(rect.width, 8);
    const int32_t width = attr(x, ATTR_HTML_WIDTH);
    const int32_t height = attr(x, ATTR_HTML_HEIGHT);
    // The pixels of the first box's left and right quarters.
    auto quarters = [&]() {
        ui_gfx gfx{};
        open(&gfx, width, height);
        (void)inner->handlers[UI_EVENT_DRAW - 2](inner, &gfx);
        std::vector<int32_t> left;
        std::vector<int32_t> right;
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y)
            for (int32_t dx = 0; dx < rect.width / 4; ++dx) {
                left.push_back(color_at(gfx, rect.x + dx, y));
                right.push_back(color_at(gfx, rect.x + rect.width - 1 - dx, y));
            }
        (void)_ui_gfx_close(&gfx);
        return std::make_pair(left, right);
    };
    const auto plain = quarters();
    // The caret came back to the middle of the first box from a new anchor
    // in the middle of the second; the first box's anchor point is older.
    _ui_html_set_selection(boxes[first], 0, 4);
    _ui_html_set_selection(boxes[second], 4, 4);
    (void)_ui_attr_modify_int(x, ATTR_HTML_SEL_ANCHOR_POS, second);
    (void)_ui_attr_modify_int(x, ATTR_HTML_CARET_POS, first);
    const auto selected = quarters();
    EXPECT_EQ(selected.first, plain.first);
    EXPECT_NE(selected.second, plain.second);
    EXPECT_EQ(selected_text(x).substr(0, 4), u"WWWW");
}


// The bars' Enter and Exit light the frame when its style has a hot look,
// as the pointer over the window itself does.
TEST_F(HtmlWindowViewTest, TheBarsEnterAndExitLightAFrameThatHasAHotLook)
{
    const char* const hot_style = "[ListBothScroll]\nBGColor = 200 200 200\nContentMargins = 2, 2, 2, 2\n"
                                  "[ListBothScroll(Hot)]\nBGColor = 250 0 0\n"
                                  "[List]\nBGColor = 200 200 200\nContentMargins = 2, 2, 2, 2\n";
    const db_handle x = window(hot_style, "(x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const db_handle bar = _ui_krn_get_sub_component(x, BAR_VERTICAL);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    ASSERT_EQ(frame_part(x), PART_LIST_BOTH_SCROLL);
    ASSERT_EQ(attr(x, ATTR_HIGHLIGHT), 0);
    (void)_ui_krn_fire_action(bar, UI_ACTION_ENTER);
    EXPECT_EQ(attr(x, ATTR_HIGHLIGHT), 1);
    (void)_ui_krn_fire_action(bar, UI_ACTION_EXIT);
    EXPECT_EQ(attr(x, ATTR_HIGHLIGHT), 0);
}

} // namespace htmlwin_view_tests
