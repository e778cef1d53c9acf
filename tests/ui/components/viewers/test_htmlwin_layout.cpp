// The HTMLWindow's layout at display kind 0 with the real ScrollBar kind:
// the bars the position and when-needed mode give a measured document,
// the preferred size, the document laid out for its natural width, the
// scroll positions kept to Gravity, scrolling by direction code and the
// vertical bar's inverted scale.
#include <string>

#include "tests/ui/components/viewers/htmlwin_fixture.h"
#include "ui/loop/loop_dispatch.h"

// A namespace of its own keeps the kind's ids out of the neighbouring
// files of a unity batch.
namespace htmlwin_tests {

TEST_F(HtmlWindowTest, TheClassIsFilledByTheStartAndMakesItsBars)
{
    // No resources are given, so the values checked here are the class's own defaults. A focus
    // item of -1 stands for no item.
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(attr(x, ATTR_SCROLL_BAR_POSITION), 9);
    EXPECT_EQ(attr(x, ATTR_RICH_TEXT), 2);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), -1);
    const db_handle horizontal = _ui_krn_get_sub_component(x, BAR_HORIZONTAL);
    const db_handle vertical = _ui_krn_get_sub_component(x, BAR_VERTICAL);
    ASSERT_NE(horizontal, DB_HANDLE_ERROR);
    ASSERT_NE(vertical, DB_HANDLE_ERROR);
    EXPECT_STREQ(db_key_name(horizontal), ".HTMLWindowHorzScroll");
    EXPECT_STREQ(db_key_name(vertical), ".HTMLWindowVertScroll");
    // The vertical bar starts with its minimum above its maximum, 100 against 0. The scale runs
    // upside down, and the code that turns its value into a scroll position depends on that.
    EXPECT_EQ(attr(vertical, ATTR_ORIENTATION), 1);
    EXPECT_EQ(attr(vertical, ATTR_MIN_INTEGER), 100);
    EXPECT_EQ(attr(vertical, ATTR_MAX_INTEGER), 0);
}

TEST_F(HtmlWindowTest, ThePositionAndWhenNeededModeGiveTheBars)
{
    // The sizes are offsets from the area inside the decorations, so a case holds whatever the
    // decorations measure. With 5 and -BAR - 1 the width overflows, the horizontal bar takes BAR
    // from the height, and the document still fits with one pixel to spare. With -BAR + 1 it is
    // one pixel too tall for what is left, so the second bar follows from the first. The cases
    // with 1 as height try the same edge the other way round.
    struct {
        const char* resources;
        int32_t document_width; // beyond the inner width
        int32_t document_height; // beyond the inner height
        bool horizontal;
        bool vertical;
    } const cases[] = {
        // No bars at all: the content is the whole area.
        {"(x.ScrollBarPosition 5)", 500, 500, false, false},
        // Slightly wider: a horizontal bar; and when that bar leaves it
        // taller than the rest, a vertical one too.
        {"", 5, -BAR - 1, true, false},
        {"", 5, -BAR + 1, true, true},
        {"", -5, -5, false, false},
        // A vertical bar alone leaves room for the width.
        {"", -BAR - 1, 1, false, true},
        {"", -BAR + 1, 1, true, true},
        // Without when-needed mode the position's bars are always there.
        {"(x.ScrollBarsWhenNeeded 0)", -50, -50, true, true},
        {"(x.ScrollBarsWhenNeeded 0) (x.ScrollBarPosition 6)", 500, 500, false, true},
    };
    // The counter gives each case a second argument of its own, D1 for the first and D8 for the
    // last, so that no case shares it with another.
    int device = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.resources) + " " + std::to_string(c.document_width) + "," +
                     std::to_string(c.document_height));
        const db_handle x = window(c.resources, "D" + std::to_string(++device));
        ASSERT_NE(x, DB_HANDLE_ERROR);
        // These must use the same 200 by 100 that is passed to resized below, or the offsets of
        // the cases would no longer sit on the one-pixel edges.
        const int32_t inner_width = 200 - decorations_width(x);
        const int32_t inner_height = 100 - decorations_height(x);
        measured(x, inner_width + c.document_width, inner_height + c.document_height);
        const areas placed = resized(x, 200, 100);
        // A bar that is not shown has no thickness, so the height tells for the horizontal bar and
        // the width for the vertical one.
        EXPECT_EQ(placed.horizontal.height > 0, c.horizontal);
        EXPECT_EQ(placed.vertical.width > 0, c.vertical);
        // Each bar takes its thickness from the other dimension: the vertical bar narrows the
        // content and the horizontal bar lowers its height. The origin stays at the decorations,
        // because in these cases the bars lie to the right and below.
        const ui_rect expected = {attr(x, ATTR_LEFT_DECOR), attr(x, ATTR_TOP_DECOR),
                                  inner_width - (c.vertical ? BAR : 0), inner_height - (c.horizontal ? BAR : 0)};
        EXPECT_EQ(text(placed.content), text(expected));
        // The size kept on the window must be that of the content area after the bars are taken
        // off, not the inner size.
        EXPECT_EQ(attr(x, ATTR_HTML_WIDTH), expected.width);
        EXPECT_EQ(attr(x, ATTR_HTML_HEIGHT), expected.height);
        if (c.horizontal && c.vertical) {
            // Position 9: below and to the right of the content.
            EXPECT_EQ(text(placed.horizontal),
                      text({expected.x, expected.y + expected.height, expected.width, BAR}));
            EXPECT_EQ(text(placed.vertical), text({expected.x + expected.width, expected.y, BAR, expected.height}));
        }
        const db_handle horizontal = _ui_krn_get_sub_component(x, BAR_HORIZONTAL);
        // A window whose position gives no horizontal bar may have no such component, so its
        // visibility is compared only where the bar exists.
        if (horizontal != DB_HANDLE_ERROR) {
            EXPECT_EQ(attr(horizontal, ATTR_VISIBLE) != 0, c.horizontal);
        }
    }
}

TEST_F(HtmlWindowTest, BarsOnTheLeftAndTopMoveTheContent)
{
    // With when-needed mode off, both bars take their room although no document size was set, so
    // the shift of the content can be checked alone.
    const db_handle x = window("(x.ScrollBarPosition 1) (x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const areas placed = resized(x, 200, 100);
    const int32_t left = attr(x, ATTR_LEFT_DECOR);
    const int32_t top = attr(x, ATTR_TOP_DECOR);
    EXPECT_EQ(placed.vertical.x, left);
    EXPECT_EQ(placed.horizontal.y, top);
    EXPECT_EQ(placed.content.x, left + BAR);
    EXPECT_EQ(placed.content.y, top + BAR);
    // The content's origin is also stored on the window. Code that maps document points to window
    // points adds it, so it has to include the bars on the left and top.
    EXPECT_EQ(attr(x, ATTR_HTML_X), left + BAR);
    EXPECT_EQ(attr(x, ATTR_HTML_Y), top + BAR);
    areas refused{};
    // A negative width is refused with -1 instead of giving areas of negative size.
    EXPECT_EQ(compute_areas(x, {0, 0, -1, 10}, true, &refused), -1);
}

TEST_F(HtmlWindowTest, ThePreferredSizeCountsCellsDecorationsAndBars)
{
    // Room for bars is counted only when they are always there. In when-needed mode the preferred
    // size is that of a window without bars, so BAR is added for 0 and nothing for 1.
    for (int32_t when_needed : {1, 0}) {
        SCOPED_TRACE(when_needed);
        const db_handle x =
            window("(x.ScrollBarsWhenNeeded " + std::to_string(when_needed) + ")", "D" + std::to_string(when_needed));
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ui_size natural{};
        ui_size minimum{};
        preferred_size(x, &natural, &minimum);
        const int32_t bars = when_needed != 0 ? 0 : BAR;
        // The natural size is 32 columns by 16 rows when the resources name neither, and the
        // minimum is a single cell. Both get the same decorations and bars.
        EXPECT_EQ(natural.width, 32 * KNOWN_CHAR_WIDTH + decorations_width(x) + bars);
        EXPECT_EQ(natural.height, 16 * KNOWN_LINE_HEIGHT + decorations_height(x) + bars);
        EXPECT_EQ(minimum.width, KNOWN_CHAR_WIDTH + decorations_width(x) + bars);
        EXPECT_EQ(minimum.height, KNOWN_LINE_HEIGHT + decorations_height(x) + bars);
    }
}

TEST_F(HtmlWindowTest, SizeByContentsTakesTheNaturalWidth)
{
    const db_handle x = window("(x.SizeByContents 1) (x.MaxColumns 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify_str(x, ATTR_STRING, "<HTML><p>a short line</p><p>and another</p>"), 0);
    ui_size natural{};
    ui_size minimum{};
    preferred_size(x, &natural, &minimum);
    // The document is laid out at a width of 65535, so that lines break only where the markup ends
    // them. The greatest width it then reaches is the natural one, which must come out below that
    // limit.
    EXPECT_EQ(attr(x, ATTR_HTML_WIDTH), 65535);
    const int32_t width = attr(x, ATTR_HTML_MAX_WIDTH);
    EXPECT_GT(width, 0);
    EXPECT_LT(width, 65535);
    EXPECT_EQ(natural.width, width + decorations_width(x));
    EXPECT_EQ(natural.height, attr(x, ATTR_HTML_MAX_HEIGHT) + decorations_height(x));
    // MaxRows limits the height.
    set(x, ATTR_MAX_ROWS, 1);
    preferred_size(x, &natural, &minimum);
    // With one row allowed, the height is the smaller of the document's height and one line. The
    // two paragraphs need more than that, so the line height should win.
    EXPECT_EQ(natural.height, std::min(attr(x, ATTR_HTML_MAX_HEIGHT), KNOWN_LINE_HEIGHT) + decorations_height(x));
}

TEST_F(HtmlWindowTest, GravityNineShowsTheEndAndKeepsTheRightEdge)
{
    const db_handle x = window("(x.Gravity 9) (x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    (void)resized(x, 200, 100);
    ASSERT_EQ(_ui_attr_modify_str(x, ATTR_STRING, "<HTML>text"), 0);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML>text", 1), 0);
    // The size is set by hand, since the single word of the text would leave nothing to scroll.
    measured(x, 1000, 800);
    (void)resized(x, 200, 100);
    // Without this check the comparison that follows could pass with both values at 0.
    EXPECT_GT(attr(x, ATTR_HTML_H_SCROLL_MAX), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), attr(x, ATTR_HTML_H_SCROLL_MAX));
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), attr(x, ATTR_HTML_V_SCROLL_MAX));
    // Narrower by 30: the right edge stays in view.
    const int32_t before = attr(x, ATTR_HTML_H_SCROLL_POS);
    (void)resized(x, 170, 100);
    // The window shrinks from 200 to 170, so 30 more pixels of the document are hidden and the
    // maximum grows by 30. A position that stood at the maximum has to grow with it.
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), before + 30);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), attr(x, ATTR_HTML_H_SCROLL_MAX));

    // Gravity 1 keeps the start.
    set(x, ATTR_GRAVITY, 1);
    // A new text is set after Gravity has changed, so that the position from the earlier Gravity
    // is not carried into this part.
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML>other", 1), 0);
    set(x, ATTR_HTML_H_SCROLL_POS, 0);
    (void)resized(x, 150, 100);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), 0);
}

TEST_F(HtmlWindowTest, ScrollingStopsAtTheMaximumAndReportsOnlyMoves)
{
    const db_handle x = window("(x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    measured(x, 1000, 800);
    (void)resized(x, 200, 100);
    const int32_t maximum = attr(x, ATTR_HTML_V_SCROLL_MAX);
    ASSERT_GT(maximum, 0);
    // Many lines past a page are taken as one line.
    const db_handle vertical = _ui_krn_get_sub_component(x, BAR_VERTICAL);
    ASSERT_NE(vertical, DB_HANDLE_ERROR);
    // The bar is configured before its line step is set, so the 5 used below stands whatever this
    // call writes to the bar.
    configure_bar(x, BAR_VERTICAL);
    set(vertical, ATTR_LINE_INTERVALS, 5);
    // The direction code sits above the low 16 bits, followed by the repeat count. A thousand
    // lines of 5 would be 5000 pixels, far past a page, and the result is one line, 5.
    EXPECT_EQ(scroll(x, BAR_VERTICAL, KEY_DOWN << 16, 1000, 0, false), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 5);
    // The count is not cut down for pages: the move runs past the end and is held at the maximum.
    EXPECT_EQ(scroll(x, BAR_VERTICAL, KEY_PAGE_DOWN << 16, 1000, 0, false), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), maximum);
    // The result is 1 when the position changed and 0 when it did not, so a caller can tell that
    // the end was already reached.
    EXPECT_EQ(scroll(x, BAR_VERTICAL, KEY_DOWN << 16, 1, 0, false), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), maximum);
    EXPECT_EQ(scroll(x, BAR_VERTICAL, KEY_HOME << 16, 1, 0, false), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 0);
    // With a direction code of 0 the fifth argument is the new position itself, here 12.
    EXPECT_EQ(scroll(x, BAR_VERTICAL, 0, 1, 12, false), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 12);
    // Horizontally Up moves right, as the wheel of a window without
    // vertical range turns it.
    const db_handle horizontal = _ui_krn_get_sub_component(x, BAR_HORIZONTAL);
    ASSERT_NE(horizontal, DB_HANDLE_ERROR);
    set(horizontal, ATTR_LINE_INTERVALS, 7);
    // Two lines of 7 give 14, and one line to the left then leaves 14 - 7 = 7.
    EXPECT_EQ(scroll(x, BAR_HORIZONTAL, KEY_UP << 16, 2, 0, false), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), 14);
    EXPECT_EQ(scroll(x, BAR_HORIZONTAL, KEY_LEFT << 16, 1, 0, false), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), 7);
    EXPECT_EQ(scroll(x, BAR_HORIZONTAL, KEY_END << 16, 1, 0, false), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), attr(x, ATTR_HTML_H_SCROLL_MAX));
}

TEST_F(HtmlWindowTest, TheVerticalThumbAtTheTopGivesZeroAndAtTheBottomTheMaximum)
{
    const db_handle x = window("(x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    measured(x, 100, 800);
    (void)resized(x, 200, 100);
    const int32_t maximum = attr(x, ATTR_HTML_V_SCROLL_MAX);
    ASSERT_GT(maximum, 0);
    const db_handle vertical = _ui_krn_get_sub_component(x, BAR_VERTICAL);
    ASSERT_NE(vertical, DB_HANDLE_ERROR);
    configure_bar(x, BAR_VERTICAL);
    // The minimum, which is the bottom end of the scale, carries the document's height of 800.
    EXPECT_EQ(attr(vertical, ATTR_MIN_INTEGER), 800);
    const int32_t page = attr(vertical, ATTR_PAGE_INTERVALS);
    // The page is the visible height. The scroll position is the bar's value less the page: if the
    // page were 80, the maximum would be 720, a value of 800 would give 720 and a value of 80
    // would give 0.
    EXPECT_EQ(page, 800 - maximum);
    // At the bottom: the whole extent.
    set(vertical, ATTR_INTEGER, 800);
    (void)_ui_krn_fire_action(vertical, UI_ACTION_UPDATE);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), maximum);
    // At the top: the page.
    set(vertical, ATTR_INTEGER, page);
    (void)_ui_krn_fire_action(vertical, UI_ACTION_UPDATE);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 0);
}

} // namespace htmlwin_tests
