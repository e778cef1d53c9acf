// The Tab realized headless (the button kinds' drawing set-up, the
// project's fonts, styles from text, pixels read back): the selected
// button is drawn after its neighbours and larger by the strip's margins,
// and the view leaves the page's area to the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/components/containers/tab.h"
#include "ui/graphics/gfx_label.h"

namespace {

// The strip's margins 3 on every side; every button part plain in one
// colour and selected in another; the page in a third.
const char* const s_tab_style =
    "[TabTop]\nContentMargins = 3, 3, 3, 3\n"
    "[TabTopButton]\nBGColor = 10 20 30\n[TabTopButton(Selected)]\nBGColor = 200 100 50\n"
    "[TabTopLeftButton]\nBGColor = 10 20 30\n[TabTopLeftButton(Selected)]\nBGColor = 200 100 50\n"
    "[TabTopRightButton]\nBGColor = 10 20 30\n[TabTopRightButton(Selected)]\nBGColor = 200 100 50\n"
    "[TabTopBothButton]\nBGColor = 10 20 30\n[TabTopBothButton(Selected)]\nBGColor = 200 100 50\n"
    "[TabTopPage]\nBGColor = 1 2 3\n";

struct TabViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        containers.tab_get_methods = _ui_tab_get_methods;
        scrollbar_fixture::install_scroll_bar_kind();
    }
};

} // namespace

TEST_F(TabViewTest, TheSelectedButtonIsDrawnLastAndLargerByTheStripMargins)
{
    const int32_t style = load_style(s_tab_style);
    ASSERT_GT(style, 0);
    const std::string text =
        "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (Tab t a b c)) (Resources (t.Decorated True) "
        "(.Layout (Grid (Rows 1) (Cols 1) t))))\n"
        "(Layout a (Components (Label ax)) (Resources (.Label \"First\") (.Layout (Grid (Rows 1) (Cols 1) ax))))\n"
        "(Layout b (Components (Label bx)) (Resources (.Label \"Second\") (.Layout (Grid (Rows 1) (Cols 1) bx))))\n"
        "(Layout c (Components (Label cx)) (Resources (.Label \"Third\") (.Layout (Grid (Rows 1) (Cols 1) cx))))\n";
    testing::internal::CaptureStderr();
    const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    const db_handle t = component("t");
    ASSERT_NE(t, DB_HANDLE_ERROR) << printed;
    ASSERT_EQ(_ui_attr_modify_int(t, tab::ATTR_STYLE_ID, style), 0);
    show_layout();
    ASSERT_EQ(change(t, tab::ATTR_SELECTED_NAME, "b"), 0) << printed;
    ASSERT_EQ(names_attr(t, tab::ATTR_SELECTED_NAMES), std::vector<std::string>{"b"});
    const ui_rect first = tab::button_rect(t, 0);
    const ui_rect selected = tab::button_rect(t, 1);
    ASSERT_GT(first.width, 6);
    ASSERT_EQ(first.x + first.width, selected.x) << "neighbours touch";
    const ui_rect area = {0, 0, attr(t, 70), attr(t, 71)};
    ui_gfx gfx{};
    open(&gfx, area.width, area.height);
    ASSERT_EQ(_ui_krn_draw_foreground(t, &area, &gfx), 0);
    const auto plain = static_cast<int32_t>(plat_rgb(10, 20, 30));
    const auto chosen = static_cast<int32_t>(plat_rgb(200, 100, 50));
    const int32_t top = first.y + 1;
    EXPECT_EQ(color_at(gfx, first.x + 1, top), plain);
    EXPECT_EQ(color_at(gfx, selected.x + 1, top), chosen);
    // The selected button's margin covers the last pixels of its
    // neighbours on both sides, and reaches above its own rectangle.
    EXPECT_EQ(color_at(gfx, selected.x - 2, top), chosen);
    EXPECT_EQ(color_at(gfx, selected.x - 4, top), plain);
    const ui_rect last = tab::button_rect(t, 2);
    EXPECT_EQ(color_at(gfx, last.x + 2, top), chosen);
    EXPECT_EQ(color_at(gfx, last.x + 4, top), plain);
    if (selected.y >= 2) {
        EXPECT_EQ(color_at(gfx, selected.x + selected.width / 2, selected.y - 2), chosen);
        EXPECT_NE(color_at(gfx, first.x + first.width / 2, first.y - 2), plain);
    }
    (void)_ui_gfx_close(&gfx);
}

// Wrap switched on a realized decorated Tab remakes its strip at once:
// switched off, the .TabScroll bar is made; on again, it goes.
TEST_F(TabViewTest, AWrapChangeRemakesTheBarOfARealizedTab)
{
    const std::string text =
        "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (Tab t a b)) (Resources (t.Decorated True) "
        "(.Layout (Grid (Rows 1) (Cols 1) t))))\n"
        "(Layout a (Components (Label ax)) (Resources (.Label \"First\") (.Layout (Grid (Rows 1) (Cols 1) ax))))\n"
        "(Layout b (Components (Label bx)) (Resources (.Label \"Second\") (.Layout (Grid (Rows 1) (Cols 1) bx))))\n";
    testing::internal::CaptureStderr();
    const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    const db_handle t = component("t");
    show_layout();
    ASSERT_NE(view(t), nullptr) << "realized";
    EXPECT_EQ(tab::tab_scroll_bar(t), DB_HANDLE_ERROR) << "a wrapping strip has no bar";
    ASSERT_EQ(change_int(t, tab::ATTR_WRAP, 0), 0) << printed;
    const db_handle bar = tab::tab_scroll_bar(t);
    ASSERT_NE(bar, DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(attr(bar, tab::ATTR_SCROLL_MAX), 1) << "every button but the first";
    ASSERT_EQ(change_int(t, tab::ATTR_WRAP, 1), 0) << printed;
    EXPECT_EQ(tab::tab_scroll_bar(t), DB_HANDLE_ERROR);
}

// The Tab's view paints the page frame and its buttons around the page
// and leaves the page's own area as it was: the page draws there itself.
// With a page part that is not opaque, the parent's background comes
// first, also around the page only.
TEST_F(TabViewTest, TheViewLeavesThePageAreaToThePage)
{
    const std::string text =
        "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (Tab t a b)) (Resources (t.Decorated True) (.BackgroundColor " +
        std::to_string(ui_color_rgb(90, 90, 90)) + ") (.Layout (Grid (Rows 1) (Cols 1) t))))\n"
        "(Layout a (Components (Label ax)) (Resources (.Label \"First\") (.Layout (Grid (Rows 1) (Cols 1) ax))))\n"
        "(Layout b (Components (Label bx)) (Resources (.Label \"Second\") (.Layout (Grid (Rows 1) (Cols 1) bx))))\n";
    testing::internal::CaptureStderr();
    const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    const db_handle t = component("t");
    ASSERT_NE(t, DB_HANDLE_ERROR) << printed;
    show_layout();
    ui_view* shown = view(t);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->handlers[0], nullptr);
    const std::string opaque_page = s_tab_style;
    const std::string clear_page = opaque_page.substr(0, opaque_page.find("[TabTopPage]"));
    const struct {
        const char* name;
        std::string style;
    } cases[] = {{"opaque page part", opaque_page}, {"page part over the parent's background", clear_page}};
    const auto untouched = static_cast<int32_t>(plat_rgb(7, 8, 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t style = load_style(c.style.c_str());
        ASSERT_GT(style, 0);
        ASSERT_EQ(_ui_attr_modify_int(t, tab::ATTR_STYLE_ID, style), 0);
        tab::button_layout buttons{};
        ASSERT_EQ(tab::button_rects(t, &buttons), 0);
        const ui_rect page = buttons.page;
        const ui_rect second = buttons.rects[1];
        tab::free_layout(&buttons);
        ASSERT_GT(page.width, 4);
        ASSERT_GT(page.height, 4);
        ui_gfx gfx{};
        open(&gfx, attr(t, 70), attr(t, 71));
        ui_gfx_brush brush = _ui_gfx_brush_create(&gfx, static_cast<int32_t>(ui_color_rgb(7, 8, 9)), 0);
        ASSERT_EQ(_ui_gfx_fill_rect(&gfx, brush, 0, 0, attr(t, 70), attr(t, 71)), 0);
        (void)_ui_gfx_brush_delete(&brush);
        (void)shown->handlers[0](shown, &gfx);
        // Inside the page, at its corners and its centre: as it was.
        for (const ui_point p : {ui_point{page.x, page.y}, ui_point{page.x + page.width - 1, page.y},
                                 ui_point{page.x, page.y + page.height - 1},
                                 ui_point{page.x + page.width / 2, page.y + page.height / 2}}) {
            EXPECT_EQ(color_at(gfx, p.x, p.y), untouched) << p.x << ", " << p.y;
        }
        // Around it: painted, the buttons in their colour (the first is
        // selected).
        EXPECT_NE(color_at(gfx, page.x, page.y - 1), untouched);
        EXPECT_EQ(color_at(gfx, second.x + second.width / 2, second.y + 1),
                  static_cast<int32_t>(plat_rgb(10, 20, 30)));
        (void)_ui_gfx_close(&gfx);
    }
}

// Each button is measured with its label in the Tab's font: a label that
// may be cut keeps, as its shortest length, the button without its text.
TEST_F(TabViewTest, EachButtonIsMeasuredWithItsLabel)
{
    const std::string text =
        "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (Tab t a b)) (Resources (t.Decorated True) (t.TruncateLabel True) "
        "(.Layout (Grid (Rows 1) (Cols 1) t))))\n"
        "(Layout a (Components (Label ax)) (Resources (.Label \"I\") (.Layout (Grid (Rows 1) (Cols 1) ax))))\n"
        "(Layout b (Components (Label bx)) (Resources (.Label \"A much longer label\") "
        "(.Layout (Grid (Rows 1) (Cols 1) bx))))\n";
    testing::internal::CaptureStderr();
    const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    const db_handle t = component("t");
    show_layout();
    const int32_t* widths = nullptr;
    const int32_t* without_text = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(t, tab::ATTR_BUTTON_WIDTHS, &widths), 2);
    ASSERT_EQ(_ui_attr_retrieve(t, tab::ATTR_BUTTON_MIN_WIDTHS, &without_text), 2);
    EXPECT_GT(widths[0], without_text[0]);
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_EQ(without_text[1], without_text[0]);
    // The strip is as thick as a line of the font, margins apart.
    ui_label_content empty{};
    const int32_t flags = tab::button_label(t, 0, &empty);
    empty.text = nullptr;
    (void)_ui_label_get_size(&empty, flags);
    EXPECT_GT(attr(t, tab::ATTR_BUTTON_HEIGHT), empty.natural_height);
}

// A press reaches the view in its root's coordinates: the button under it
// is found where the Tab sits, not at the root's corner.
TEST_F(TabViewTest, APressBelowAnotherComponentSelectsTheButtonUnderIt)
{
    const std::string text =
        "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (Label above) (Tab t a b)) (Resources (above.Label \"Above\") (above.Columns 50) "
        "(above.Rows 40) (t.Decorated True) (.Layout (Grid (Rows 0 1) (Cols 1) above t))))\n"
        "(Layout a (Components (Label ax)) (Resources (.Label \"First\") (.Layout (Grid (Rows 1) (Cols 1) ax))))\n"
        "(Layout b (Components (Label bx)) (Resources (.Label \"Second\") (.Layout (Grid (Rows 1) (Cols 1) bx))))\n";
    testing::internal::CaptureStderr();
    const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    const db_handle t = component("t");
    show_layout();
    ui_view* shown = view(t);
    ASSERT_NE(shown, nullptr);
    const ui_rect second = tab::button_rect(t, 1);
    int32_t x = second.x + second.width / 2;
    int32_t y = second.y + second.height / 2;
    _ui_view_translate_coords(nullptr, shown, &x, &y);
    ASSERT_GT(y, second.y + second.height) << "the Tab sits below the label";
    send(shown, UI_EVENT_LEFT_PRESS, x, y);
    send(shown, UI_EVENT_LEFT_RELEASE, x, y);
    EXPECT_EQ(names_attr(t, tab::ATTR_SELECTED_NAMES), std::vector<std::string>{"b"});
}
