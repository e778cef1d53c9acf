// Posting and closing a CascadeButton's menu, realized headless: a
// replayed collapse, the close operation and a recorded Close each take the
// menu down; the keyboard and operation posts open at once without the
// slide; an insensitive menu part still opens through UI_menu_popup_Op; a
// press starts the delayed post (or posts at once where no timer runs) and a
// second button's post waits for it; UI_get_display_text_Op answers the
// arrow strip on a split button.
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/components/cascade_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"

namespace {

enum : int32_t {
    CBP_SENSITIVE = 5,
    CBP_WIDTH = 70,
    CBP_HEIGHT = 71,
    CBP_RESIZING = 440,
    CBP_HELP_TEXT = 25,
    CBP_CASCADE_HELP_TEXT = 558,
    CBP_MENU_OPEN = 535,
    CBP_STYLE_ID = 520,
};

struct CascadePostTest : CascadeViewTest {
    static ui_point screen_of(db_handle component)
    {
        ui_point at{};
        (void)_ui_component_screen_position(component, &at.x, &at.y);
        return at;
    }
    static ui_rect usable_of(db_handle component)
    {
        ui_rect screen{};
        ui_rect work{};
        ui_rect usable{};
        int32_t scale = 0;
        (void)_ui_monitor_of_component(component, nullptr, &screen, &work, &usable, &scale);
        return usable.width > 0 ? usable : work.width > 0 ? work : screen;
    }
};

TEST_F(CascadePostTest, AnOperationPostsAtOnceWithoutTheSlide)
{
    make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                    "(c.Label \"Menu\") (.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    const db_handle menu = component("m");
    show_layout();
    ASSERT_EQ(operate(button, 2024), 0) << printed;
    ASSERT_TRUE(posted(button)) << printed;
    EXPECT_EQ(attr(menu, CBP_RESIZING), 0);
    // Where on the screen it goes is the on-screen test's (MenusOnScreen):
    // this set-up's windows are not on any screen.
    // A second popup while posted is refused; the close takes it down.
    EXPECT_EQ(operate(button, 2024), -1);
    ASSERT_EQ(operate(button, 2025), 0) << printed;
    EXPECT_FALSE(posted(button));
}

TEST_F(CascadePostTest, ACollapseReplayAndTheCloseOperationEachTakeTheMenuDown)
{
    make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                    "(c.Label \"Menu\") (.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    show_layout();
    const struct {
        const char* step;
        std::function<int()> close;
    } cases[] = {
        {"replay", [&] { return operate(button, 2182, UI_ACTION_COLLAPSE, 0); }},
        {"operation", [&] { return operate(button, 2025); }},
        {"recorded close", [&] { return _ui_krn_read_trail_data(button, UI_ACTION_CLOSE, u""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(operate(button, 2024), 0) << printed;
        ASSERT_TRUE(posted(button));
        EXPECT_EQ(c.close(), 0) << printed;
        EXPECT_FALSE(posted(button));
        EXPECT_EQ(_ui_top_active_menu(), DB_HANDLE_ERROR);
    }
}

TEST_F(CascadePostTest, AnInsensitiveMenuPartStillOpensThroughThePopupOperation)
{
    make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                    "(c.Label \"Menu\") (c.Sensitive False) (.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    show_layout();
    ASSERT_EQ(operate(button, 2024), 0) << printed;
    EXPECT_TRUE(posted(button));
    EXPECT_EQ(attr(button, 605), 0);
}

TEST_F(CascadePostTest, APressStartsTheDelayedPostAndAnotherButtonsPostWaits)
{
    make_with_menus("(MenuPane m) (MenuPane n)", "(CascadeButton a m) (CascadeButton b n)",
                    "(a.Label \"A\") (b.Label \"B\") (b.MenuOpen True) (.Layout (Grid (Rows 0) (Cols 0 0) a b))");
    const db_handle first = component("a");
    const db_handle second = component("b");
    show_layout();
    send(view(first), UI_EVENT_LEFT_PRESS, 2, 2);
    if (!cascade::post_pending_for(first)) {
        // Where no timer can run the post is not lost: it happens at once.
        EXPECT_TRUE(posted(first));
        return;
    }
    EXPECT_FALSE(posted(first));
    // The pointer over the second MenuOpen button starts nothing more.
    const ui_point at = screen_of(second);
    const ui_point origin = screen_of(first);
    send(view(second), UI_EVENT_ENTER, at.x - origin.x + 2, 2);
    EXPECT_TRUE(cascade::post_pending_for(first));
    EXPECT_FALSE(cascade::post_pending_for(second));
    EXPECT_FALSE(posted(second));
}

TEST_F(CascadePostTest, TheDisplayTextOfASplitButtonsArrowStripIsItsCascadeHelp)
{
    const int32_t style = load_style("[SplitButton]\nBGColor = 1 2 3\n[SplitButtonVertButton]\nSize = 10, 10\n");
    ASSERT_GT(style, 0);
    make_with_menus("(MenuPane m)", "(CascadeButton s m)",
                    "(s.Label \"Split\") (s.AllowActivate True) (s.HelpText \"Body\") (s.CascadeHelpText \"Arrow\") "
                    "(.Layout (Grid (Rows 0) (Cols 0) s))");
    const db_handle split = component("s");
    ASSERT_EQ(_ui_attr_modify_int(split, CBP_STYLE_ID, style), 0);
    show_layout();
    const int32_t width = attr(split, CBP_WIDTH);
    const int32_t height = attr(split, CBP_HEIGHT);
    const struct {
        int32_t x;
        std::u16string help;
        int32_t rect_x;
        int32_t rect_width;
    } cases[] = {{2, u"Body", 0, width}, {width - 2, u"Arrow", width - 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        int32_t point[2] = {c.x, height / 2};
        int32_t rect[4] = {-1, -1, -1, -1};
        const char16_t* label = nullptr;
        const char16_t* help = nullptr;
        ASSERT_EQ(operate(split, 2309, point, rect, &label, &help), 0) << printed;
        EXPECT_EQ(rect[0], c.rect_x);
        EXPECT_EQ(rect[2], c.rect_width);
        EXPECT_EQ(rect[3], height);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(std::u16string(help), c.help);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(std::u16string(label), u"Split");
    }
}

} // namespace
