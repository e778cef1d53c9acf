// The outline blink's rectangle, and the focus report's lines and rows on
// the toolkit started without graphics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/ui/dialogs/message_fixture.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy_highlight.h"

namespace {

// Puts all four numbers into one string, so that a single comparison covers the rectangle and a
// failure prints it whole.
std::string rect_text(const ui_rect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

TEST(SpyHighlightArea, NarrowSidesGrowToFourOrFiveAroundTheirMiddle)
{
    struct Case {
        ui_rect rect;
        const char* want;
    };
    // A side of 1 gains two pixels at each end and a side of 2 or 3 gains one, which keeps the
    // middle in place: height 1 at y 20 becomes 5 at y 18. Sides of 4 or more stay as they are.
    const Case cases[] = {
        {{10, 20, 1, 30}, "8,20 5x30"},
        {{10, 20, 2, 3}, "9,19 4x5"},
        {{10, 20, 3, 1}, "9,18 5x5"},
        {{10, 20, 4, 4}, "10,20 4x4"},
        {{-5, 0, 100, 2}, "-5,-1 100x4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect_text(_ui_spy_highlight_area(c.rect)), c.want) << rect_text(c.rect);
}

class SpyHighlight : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a toolkit that did not start.
    void SetUp() override { ASSERT_EQ(msgbox_start_toolkit(false), 0); }
};

// Counts line ends, so a last line without its newline would be missed.
size_t line_count(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(SpyHighlight, TheFocusReportHasALinePerDialogAndAtMostSixteenRows)
{
    std::vector<std::string> made;
    // The first round creates no dialogs and takes the count as it finds it; the second adds some
    // until the count passes sixteen.
    for (int wanted_rows : {0, 16}) {
        int32_t devices = 0;
        (void)_ui_spy_focus_text(&devices);
        // Enough dialogs for more than sixteen lines in the second round.
        while (wanted_rows == 16 && devices <= 16) {
            const std::string name = "spyfocus" + std::to_string(made.size());
            ASSERT_EQ(ui_create_device_from_string(name.c_str(), name.c_str(),
                                                   ("(Dialog " + name + " (Components (PushButton b)) (Resources "
                                                    "(.Focus \"b\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n")
                                                       .c_str()),
                      0);
            made.push_back(name);
            (void)_ui_spy_focus_text(&devices);
        }
        // Taken before the report's dialog opens, to be compared with what that dialog shows.
        const std::string text = _ui_spy_focus_text(&devices);
        EXPECT_EQ(line_count(text), static_cast<size_t>(devices));
        if (!made.empty()) {
            // The closing newline keeps a name such as spyfocus1 from matching spyfocus10.
            EXPECT_NE(text.find("Focus on b@" + made.back() + "\n"), std::string::npos) << text;
        }
        int rows = -1;
        std::string shown;
        // Set up before the report is opened, because the callback has to read the dialog and push
        // its OK button while it is up. If it never ran, rows would stay -1 and fail below.
        msgbox_when_shown([&] {
            rows = msgbox_integer("UI Spy Focus", "text", 11);
            shown = msgbox_wide_text("UI Spy Focus", "text", 15);
            EXPECT_EQ(ui_push_action("UI Spy Focus", "ok", UI_ACTION_ACTIVATE), 0);
        });
        ASSERT_EQ(_ui_spy_show_focus_cb(), 0);
        // With 17 lines the field has 16 rows, yet its text must still hold all 17.
        EXPECT_EQ(rows, std::min(devices, 16));
        EXPECT_EQ(shown, text);
        EXPECT_EQ(_ui_mgr_find_component("UI Spy Focus", "text"), DB_HANDLE_ERROR);
    }
    for (const std::string& name : made)
        (void)ui_destroy_device(name.c_str());
}

} // namespace
