// The ToolBar realized headless: one view without a grip, a grip view and
// its room with one, and the items' views in the tool bar's view.
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/buttons/internal/toolbar_internal.h"
#include "ui/components/buttons/toolbar.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/loop/loop_start.h"
#include "ui/platform/plat_drag.h"
#include "ui/style/style.h"

namespace tbv = toolbar;

namespace {

int& tbv_drags()
{
    static int drags = 0;
    return drags;
}

// The tool bar's Drag callback: counts, then leaves the drag unstarted
// (the bar is no drag site any more), so that no drag view shows.
int tbv_note_drag(intptr_t tool_bar, intptr_t)
{
    ++tbv_drags();
    (void)_ui_attr_modify_int(static_cast<db_handle>(tool_bar), tbv::ATTR_VALID_DRAG_SITE, 0);
    return 0;
}

} // namespace

struct ToolBarViewTest : ButtonViewTest {
    // A drag of the bar fires its actions through the event loop.
    void SetUp() override
    {
        ButtonViewTest::SetUp();
        _ui_loop_start();
    }
    void TearDown() override
    {
        _ui_loop_set_queries(nullptr);
        ButtonViewTest::TearDown();
    }
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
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
        EXPECT_NE(tool_bar, DB_HANDLE_ERROR) << printed;
        show_layout();
        return tool_bar;
    }
    static ui_view* part(db_handle tool_bar, int index)
    {
        const auto* parts = static_cast<ui_view* const*>(_ui_attr_retrieve_ptr(tool_bar, tbv::ATTR_CLASS_PARTS));
        return parts != nullptr ? parts[index] : nullptr;
    }
    static std::string grip_style()
    {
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
    EXPECT_EQ(attr(tool_bar, tbv::ATTR_LEFT_DECOR), 10);
    EXPECT_EQ(attr(component("a"), 789), 10);
    EXPECT_EQ(grip->x, 0);
    EXPECT_EQ(grip->width, 8);
    EXPECT_EQ(grip->height, attr(tool_bar, 71));
}

// A press on the grip grabs the pointer and arms a drag of the tool bar;
// dragging inside the bar starts nothing, dragging out of it starts the
// drag (its Drag callback runs once); the release lets the grab go.
TEST_F(ToolBarViewTest, DraggingTheGripOutOfTheBarStartsItsDrag)
{
    const db_handle tool_bar = shown_bar("(.ValidDragSite True)", grip_style());
    ui_view* grip = part(tool_bar, 1);
    ASSERT_NE(grip, nullptr);
    ASSERT_NE(grip, part(tool_bar, 0));
    // The bar's dialog counts as realised and shown.
    const db_handle dialog = _ui_krn_get_device(tool_bar);
    // Realised without views of its own: what the kernel reads through the
    // dialog's parts must be a parts record.
    ui_class_parts realized{};
    ASSERT_EQ(_ui_attr_modify_ptr(dialog, tbv::ATTR_CLASS_PARTS, &realized), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, tbv::ATTR_MAPPED, 1), 0);
    tbv_drags() = 0;
    ASSERT_EQ(_ui_krn_class_add_action(tool_bar, UI_ACTION_DRAG, tbv_note_drag, static_cast<intptr_t>(tool_bar), 0),
              0);
    int32_t x = 2;
    int32_t y = 2;
    _ui_view_translate_coords(nullptr, grip, &x, &y);
    // Not pressed: a drag event arms nothing and starts nothing.
    send(grip, UI_EVENT_LEFT_DRAG, x + 500, y);
    EXPECT_EQ(tbv_drags(), 0);
    send(grip, UI_EVENT_LEFT_PRESS, x, y);
    EXPECT_EQ(_ui_view_get_grab(), grip);
    send(grip, UI_EVENT_LEFT_DRAG, x + 3, y + 1);
    EXPECT_EQ(tbv_drags(), 0);
    const int32_t width = attr(tool_bar, 70);
    send(grip, UI_EVENT_LEFT_DRAG, x + width + 5, y);
    EXPECT_EQ(tbv_drags(), 1);
    send(grip, UI_EVENT_LEFT_RELEASE, x + width + 5, y);
    EXPECT_EQ(_ui_view_get_grab(), nullptr);
    // The drag this test started has no drag loop to end it: the drag's
    // state goes back as the platform's end of a drag leaves it.
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
    (void)uiplat::_ui_dnd_set_drag_component(DB_HANDLE_ERROR);
    (void)uiplat::_ui_dnd_set_type(0);
    ASSERT_EQ(_ui_attr_modify_ptr(dialog, tbv::ATTR_CLASS_PARTS, nullptr), 0);
}

// Painted, the bar shows its style part's background and the grip its own
// part at the bar's left edge, the items' views over the bar's.
TEST_F(ToolBarViewTest, TheBarAndItsGripAreDrawnInTheirParts)
{
    std::string style;
    {
        static int loaded = 0;
        style = "painted" + std::to_string(++loaded);
        testing::internal::CaptureStderr();
        (void)_ui_style_load(style.c_str(), 0, 0,
                             "[ToolBarHorzButton]\nSize = 8, 8\nBGColor = 1 2 3\n[ToolBarHorz]\nBGColor = 90 100 110\n");
        (void)testing::internal::GetCapturedStderr();
    }
    const db_handle tool_bar = shown_bar("(.ValidDragSite True) (.Decorated True)", style);
    ui_view* main = part(tool_bar, 0);
    ui_view* grip = part(tool_bar, 1);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(grip, nullptr);
    ui_gfx canvas{};
    open(&canvas, 600, 400);
    _ui_view_paint(main, &canvas, 1);
    int32_t x = 0;
    int32_t y = 0;
    _ui_view_translate_coords(nullptr, main, &x, &y);
    const int32_t height = attr(tool_bar, 71);
    ASSERT_GT(height, 2);
    // The grip's column, then the bar's own background past the last item.
    EXPECT_EQ(color_at(canvas, x + 3, y + height / 2), static_cast<int32_t>(plat_rgb(1, 2, 3)));
    EXPECT_EQ(color_at(canvas, x + main->width - 2, y + height / 2), static_cast<int32_t>(plat_rgb(90, 100, 110)));
    (void)_ui_gfx_close(&canvas);
}
