// The Tab's scrolled strip: a decorated Tab that does not wrap makes its
// .TabScroll bar, shows the window of buttons that fits and keeps the
// selected button in it, follows moves of the bar, hides the bar when all
// buttons fit, places it by the side of the strip, reports rectangles it
// cannot shift, and fires the bar's Arm and Disarm on the Tab.
#include <string>
#include <vector>

#include "tests/ui/components/values/scrollbar_fixture.h"
#include "tests/ui/components/containers/tab_fixture.h"
#include "ui/loop/loop_dispatch.h"

namespace {

struct TabScrollTest : TabTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        TabTest::install_kinds(containers, buttons);
        scrollbar_fixture::install_scroll_bar_kind();
    }
    void install_dialogs(ui_dialogs_services& dialogs) override
    {
        dialogs.dialog_get_methods = scrollbar_fixture::shown_dialog_methods;
    }

    // A managed Tab of count items p1 ... whose strip does not wrap, with
    // buttons of the widths in one row and room for room pixels of them
    // beside its bar of 20 x 20.
    db_handle scrolled(const std::vector<int32_t>& widths, int32_t room, const std::string& settings = "")
    {
        std::vector<page> pages;
        for (size_t i = 0; i < widths.size(); ++i)
            pages.push_back({"p" + std::to_string(i + 1), 100, 50, ""});
        const db_handle t = tab_with(pages, "(t.Decorated True) (t.Wrap False) " + settings);
        if (t == DB_HANDLE_ERROR)
            return t;
        manage(component("l"));
        strip_of(t, widths);
        bar = tab::tab_scroll_bar(t);
        EXPECT_NE(bar, DB_HANDLE_ERROR);
        EXPECT_EQ(_ui_attr_modify_int(bar, tab::ATTR_WIDTH, 20), 0);
        EXPECT_EQ(_ui_attr_modify_int(bar, tab::ATTR_HEIGHT, 20), 0);
        // Its geometry places the bar and asks for the window anew.
        const tab::margins d = tab::decoration(t);
        const ui_rect rect = {0, 0, room + d.left + d.right + 20 + 4, 200};
        EXPECT_EQ(_ui_krn_resize(t, &rect), 0);
        EXPECT_EQ(attr(t, tab::ATTR_TAB_RESIZED), 1);
        return t;
    }

    // The window a drawing shows now, and the left edges of its buttons.
    struct shown_window {
        int32_t first;
        int32_t end;
        std::vector<int32_t> lefts;
    };
    static shown_window window_of(db_handle t, bool drawing = true)
    {
        tab::button_layout layout{};
        EXPECT_EQ(tab::button_rects(t, &layout), 0);
        const tab::button_window window = tab::visible_buttons(t, &layout, drawing);
        shown_window shown{window.first, window.end, {}};
        for (int32_t i = window.first; i < window.end; ++i)
            shown.lefts.push_back(layout.rects[i].x);
        tab::free_layout(&layout);
        return shown;
    }

    db_handle bar = DB_HANDLE_ERROR;
};

const std::vector<int32_t> ten_equal(10, 50);

} // namespace

TEST_F(TabScrollTest, TheBarIsMadeWithTheRangeOfAllButTheFirstButton)
{
    const db_handle t = scrolled(ten_equal, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_MAX), 9);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_INTEGER), 0);
    EXPECT_EQ(attr(bar, tab::ATTR_ORIENTATION), 0);
    // Undecorated, the Tab has no bar.
    ASSERT_EQ(_ui_attr_modify_int(t, tab::ATTR_DECORATED, 0), 0);
    tab::create_scroll_bar(t, true);
    EXPECT_EQ(tab::tab_scroll_bar(t), DB_HANDLE_ERROR);
}

TEST_F(TabScrollTest, TheWindowHoldsWhatFitsAndMovesToShowTheSelection)
{
    // Room for four buttons of 50.
    const db_handle t = scrolled(ten_equal, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    shown_window shown = window_of(t);
    EXPECT_EQ(shown.first, 0);
    EXPECT_EQ(shown.end, 4);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_MAX), 6);
    EXPECT_EQ(attr(bar, 3), 1) << "the bar shows";
    const int32_t start = shown.lefts[0];
    // Selecting the ninth item moves the window to the sixth to ninth
    // buttons, the selected one last, shifted to the strip's start.
    ASSERT_EQ(change(t, tab::ATTR_SELECTED_NAME, "p9"), 0) << printed;
    shown = window_of(t);
    EXPECT_EQ(shown.first, 5);
    EXPECT_EQ(shown.end, 9);
    EXPECT_EQ(shown.lefts, (std::vector<int32_t>{start, start + 50, start + 100, start + 150}));
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_INTEGER), 5);
    EXPECT_EQ(attr(t, tab::ATTR_PREV_SCROLL_VAL), 5);
    // The hit test finds the shifted buttons, and none past the window.
    const int32_t y = tab::button_rect(t, 0).y + 5;
    EXPECT_EQ(tab::button_at(t, start + 10, y), 5);
    EXPECT_EQ(tab::button_at(t, start + 160, y), 8);
    EXPECT_EQ(tab::button_at(t, start + 210, y), -1);
    // Selecting inside the window leaves it where it is.
    ASSERT_EQ(change(t, tab::ATTR_SELECTED_NAME, "p7"), 0) << printed;
    shown = window_of(t);
    EXPECT_EQ(shown.first, 5);
    EXPECT_EQ(shown.end, 9);
    // Selecting before it makes the selected button the first.
    ASSERT_EQ(change(t, tab::ATTR_SELECTED_NAME, "p2"), 0) << printed;
    shown = window_of(t);
    EXPECT_EQ(shown.first, 1);
    EXPECT_EQ(shown.end, 5);
}

TEST_F(TabScrollTest, MovingTheBarShowsTheButtonsFromItsValue)
{
    const std::vector<int32_t> widths = {50, 50, 50, 50, 50, 30, 30, 30, 30, 100};
    const db_handle t = scrolled(widths, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    shown_window shown = window_of(t);
    ASSERT_EQ(shown.end, 4);
    // Forward to 2: the window ends where it would (2 ... 5 fit 200 of
    // 200), and nothing behind fits more.
    ASSERT_EQ(_ui_attr_modify_int(bar, tab::ATTR_SCROLL_INTEGER, 2), 0);
    ASSERT_EQ(tab::tab_scroll_callback(static_cast<intptr_t>(t), UI_ACTION_UPDATE), 0);
    EXPECT_EQ(attr(t, tab::ATTR_TAB_RESIZED), 0);
    shown = window_of(t);
    EXPECT_EQ(shown.first, 2);
    EXPECT_EQ(shown.end, 6);
    EXPECT_EQ(attr(t, tab::ATTR_TAB_RESIZED), 1);
    // Forward to 4: four buttons from there end at 8; backwards from that
    // end as many as fit (3 ... 7: 2 x 50 + 3 x 30), and the bar follows.
    ASSERT_EQ(_ui_attr_modify_int(bar, tab::ATTR_SCROLL_INTEGER, 4), 0);
    (void)tab::tab_scroll_callback(static_cast<intptr_t>(t), UI_ACTION_UPDATE);
    shown = window_of(t);
    EXPECT_EQ(shown.first, 3);
    EXPECT_EQ(shown.end, 8);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_MAX), 5);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_INTEGER), 3);
    // Back to 1: from there as many as fit.
    ASSERT_EQ(_ui_attr_modify_int(bar, tab::ATTR_SCROLL_INTEGER, 1), 0);
    (void)tab::tab_scroll_callback(static_cast<intptr_t>(t), UI_ACTION_UPDATE);
    shown = window_of(t);
    EXPECT_EQ(shown.first, 1);
    EXPECT_EQ(shown.end, 5);
    EXPECT_EQ(shown.lefts.front(), window_of(t, false).lefts.front());
}

TEST_F(TabScrollTest, WhenEveryButtonFitsTheBarHidesAndNothingShifts)
{
    const db_handle t = scrolled(ten_equal, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(window_of(t).end, 4);
    ASSERT_EQ(change(t, tab::ATTR_SELECTED_NAME, "p9"), 0) << printed;
    ASSERT_EQ(window_of(t).first, 5);
    // Widened by 300 the strip holds all ten, the bar's room included.
    const int32_t narrow = attr(t, tab::ATTR_WIDTH);
    ASSERT_EQ(_ui_attr_modify_int(t, tab::ATTR_WIDTH, narrow + 300), 0);
    testing::internal::CaptureStderr();
    const shown_window shown = window_of(t);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "") << "the bar's range goes without a report";
    EXPECT_EQ(shown.first, 0);
    EXPECT_EQ(shown.end, 10);
    EXPECT_EQ(attr(bar, 3), 0) << "the bar hides";
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_INTEGER), 0);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_MAX), 0);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_INTERVALS), 0);
    // The hit test, which follows the bar's value, finds the unshifted buttons.
    const int32_t y = tab::button_rect(t, 0).y + 5;
    EXPECT_EQ(tab::button_at(t, shown.lefts[0] + 10, y), 0);
    EXPECT_EQ(tab::button_at(t, shown.lefts[9] + 10, y), 9);
    // Narrowed again, the bar comes back with a range in as many intervals.
    ASSERT_EQ(_ui_attr_modify_int(t, tab::ATTR_WIDTH, narrow), 0);
    EXPECT_EQ(window_of(t).end - window_of(t).first, 4);
    EXPECT_EQ(attr(bar, 3), 1) << "the bar shows";
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_MAX), 6);
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_INTERVALS), 6);
}

TEST_F(TabScrollTest, TheBarSitsByTheSideOfTheStrip)
{
    const db_handle t = scrolled(ten_equal, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const tab::margins d = tab::decoration(t);
    const struct {
        int32_t side;
        int32_t x;
        int32_t y;
    } cases[] = {
        {tab::SIDE_TOP, 300 - d.right - 20 - 2, d.top + 2},
        {tab::SIDE_BOTTOM, 300 - d.right - 20 - 2, 200 - 20 - d.bottom - 2},
        {tab::SIDE_RIGHT, 300 - 20 - 2, 200 - 20 - 2},
        // On the left the bar's own width from the edge.
        {tab::SIDE_LEFT, 20 + 2, 200 - 20 - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        ASSERT_EQ(_ui_attr_modify_int(t, tab::ATTR_LABEL_ALIGNMENT, c.side), 0);
        const ui_rect rect = tab::scroll_bar_rect(t, {0, 0, 300, 200});
        EXPECT_EQ(rect.x, c.x);
        EXPECT_EQ(rect.y, c.y);
        EXPECT_EQ(rect.width, 20);
        EXPECT_EQ(rect.height, 20);
    }
}

TEST_F(TabScrollTest, RectanglesThatCannotBeShiftedAreReported)
{
    const db_handle t = scrolled(ten_equal, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify_int(bar, tab::ATTR_SCROLL_INTEGER, 3), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tab::update_btn_rects(t, nullptr, 4), -1);
    tab::button_layout layout{};
    ASSERT_EQ(tab::button_rects(t, &layout), 0);
    int32_t first = -1;
    int32_t end = -1;
    EXPECT_EQ(tab::calc_scrolled_btns(t, {0, 0, 0, 200}, &layout, &end, &first), -1);
    EXPECT_EQ(tab::calc_scroll_resized_btns(t, layout.outer, &layout, nullptr, &first), -1);
    tab::free_layout(&layout);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("tab_update_btn_rects: Bad button rectangles data for scrolled Tab")) << printed;
    EXPECT_TRUE(reported("tab_calc_scrolled_btns: Failed to update buttons after scroll for Tab")) << printed;
    EXPECT_TRUE(reported("tab_calc_scroll_resized_btns: Failed to update buttons for scrolled Tab")) << printed;
}

// On a Tab that is not realized a Wrap change remakes nothing: the strip
// keeps its bar until the Tab is measured again.
TEST_F(TabScrollTest, AWrapChangeOnATabThatIsNotRealizedKeepsTheBar)
{
    const db_handle t = scrolled(ten_equal, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    const int32_t width = attr(t, tab::ATTR_WIDTH);
    ASSERT_EQ(change(t, tab::ATTR_WRAP, 1), 0) << printed;
    EXPECT_EQ(tab::tab_scroll_bar(t), bar);
    EXPECT_EQ(attr(t, tab::ATTR_WIDTH), width);
}

namespace {

// The actions that reached the Tab's own callbacks, in order.
std::vector<intptr_t>& tab_scroll_heard()
{
    static std::vector<intptr_t> heard;
    return heard;
}

int tab_scroll_hear(intptr_t, intptr_t action)
{
    tab_scroll_heard().push_back(action);
    return 0;
}

} // namespace

// The bar's Update, Arm and Disarm reach the Tab: Update shows the window
// from the bar's value; Arm and Disarm are fired on the Tab when it holds
// callbacks for them and nothing is fired where it holds none. The Tab's
// class takes no Arm or Disarm from the application (they are not among
// its actions), so the callbacks are entered on its list directly.
TEST_F(TabScrollTest, TheBarsActionsReachTheTab)
{
    const db_handle t = scrolled(ten_equal, 200);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    tab_scroll_heard().clear();
    const auto drain = [] {
        for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
        }
    };
    // Shown once, the window starts at the first button.
    ASSERT_EQ(window_of(t).first, 0);
    ASSERT_EQ(_ui_attr_modify_int(bar, tab::ATTR_SCROLL_INTEGER, 2), 0);
    EXPECT_EQ(_ui_krn_fire_action(bar, UI_ACTION_UPDATE), 0);
    drain();
    EXPECT_EQ(attr(t, tab::ATTR_TAB_RESIZED), 0);
    EXPECT_EQ(window_of(t).first, 2);
    EXPECT_EQ(_ui_krn_fire_action(bar, UI_ACTION_ARM), 0);
    EXPECT_EQ(_ui_krn_fire_action(bar, UI_ACTION_DISARM), 0);
    drain();
    EXPECT_TRUE(tab_scroll_heard().empty());
    EXPECT_EQ(_ui_krn_add_action(t, UI_ACTION_ARM, tab_scroll_hear, 0, UI_ACTION_ARM), -1);
    ASSERT_EQ(_ui_krn_class_add_action(t, UI_ACTION_ARM, tab_scroll_hear, 0, UI_ACTION_ARM), 0);
    ASSERT_EQ(_ui_krn_class_add_action(t, UI_ACTION_DISARM, tab_scroll_hear, 0, UI_ACTION_DISARM), 0);
    EXPECT_EQ(_ui_krn_fire_action(bar, UI_ACTION_ARM), 0);
    EXPECT_EQ(_ui_krn_fire_action(bar, UI_ACTION_DISARM), 0);
    drain();
    EXPECT_EQ(tab_scroll_heard(), (std::vector<intptr_t>{UI_ACTION_ARM, UI_ACTION_DISARM}));
}
