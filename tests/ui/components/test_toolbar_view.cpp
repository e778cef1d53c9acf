// The ToolBar realized headless: one view without a grip, a grip view and
// its room with one, and the items' views in the tool bar's view.
#include <gtest/gtest.h>

#include "tests/ui/components/button_fixture.h"
#include "ui/components/internal/toolbar_internal.h"
#include "ui/components/toolbar.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/style/style.h"

namespace tbv = toolbar;

// Builds a dialog with one layout and one tool bar of two labels, shows it without a screen, and
// lets the tests read the resulting views through the bar's class parts.
struct ToolBarViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        // The base class fills in its own kinds first; the tool bar's methods are then added to
        // the same service table.
        ButtonViewTest::install_kinds(containers, buttons);
        buttons.toolbar_get_methods = _ui_toolbar_get_methods;
    }
    db_handle shown_bar(const std::string& resources, const std::string& style)
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (SubToolBar t)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) t))))\n(ToolBar t (Components (Label a) (Label b)) (Resources (.Style \"" +
                                 style + "\") (a.Label \"a\") (b.Label \"b\") " + resources + "))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        const db_handle tool_bar = component("t");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(tool_bar, DB_HANDLE_ERROR) << printed;
        show_layout();
        return tool_bar;
    }
    // The record is an array of view pointers: 0 is the main view and 1 the grip, which is the
    // main view again when there is no grip. The index is not checked, so callers must stay within
    // the record's three entries.
    static ui_view* part(db_handle tool_bar, int index)
    {
        const auto* parts = static_cast<ui_view* const*>(_ui_attr_retrieve_ptr(tool_bar, tbv::ATTR_CLASS_PARTS));
        return parts != nullptr ? parts[index] : nullptr;
    }
    static std::string grip_style()
    {
        // The counter gives each call a style name of its own, grip1, grip2 and so on, so no test
        // loads a style over one loaded earlier.
        static int loaded = 0;
        const std::string name = "grip" + std::to_string(++loaded);
        testing::internal::CaptureStderr();
        (void)_ui_style_load(name.c_str(), 0, 0, "[ToolBarHorzButton]\nSize = 8, 8\nBGColor = 1 2 3\n");
        (void)testing::internal::GetCapturedStderr();
        return name;
    }
};

TEST_F(ToolBarViewTest, WithoutAGripTheRecordNamesOneViewThreeTimes)
{
    const db_handle tool_bar = shown_bar("", grip_style());
    ui_view* main = part(tool_bar, 0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(part(tool_bar, 1), main);
    EXPECT_EQ(part(tool_bar, 2), main);
    // The items' views hang directly under the bar's main view, with or without a grip.
    EXPECT_EQ(view(component("a"))->parent, main);
    EXPECT_EQ(attr(component("a"), 789), 0);
    // Pointer input can be turned off for the bar's own view.
    EXPECT_EQ(main->ignore_input, 0);
    ASSERT_EQ(change_int(tool_bar, tbv::ATTR_MOUSE_INPUT, 0), 0) << printed;
    EXPECT_EQ(main->ignore_input, 1);
}

TEST_F(ToolBarViewTest, AGripTakesItsWidthAndTwoPixelsBeforeTheFirstItem)
{
    const db_handle tool_bar = shown_bar("(.ValidDragSite True)", grip_style());
    ui_view* main = part(tool_bar, 0);
    ui_view* grip = part(tool_bar, 1);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(grip, nullptr);
    ASSERT_NE(grip, main);
    EXPECT_EQ(grip->parent, main);
    // The style's 8 pixels of grip width plus 2 of space make 10, and the first item's attribute
    // 789 has the same value. In the test without a grip that attribute is 0.
    EXPECT_EQ(attr(tool_bar, tbv::ATTR_LEFT_DECOR), 10);
    EXPECT_EQ(attr(component("a"), 789), 10);
    EXPECT_EQ(grip->x, 0);
    EXPECT_EQ(grip->width, 8);
    EXPECT_EQ(grip->height, attr(tool_bar, 71));
}
