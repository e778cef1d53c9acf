// The single-line ToolBar's chevron with the real MenuPane and
// CascadeButton at display kind 0: which items a narrow bar hides, the
// chevron menu (or, with PopupType 1, the tool bar nested in it) that the
// menu's update fills with them in their order, the names the bar answers,
// and the items given back when the bar is wide enough again.
#include <string>
#include <vector>

#include "tests/ui/components/container_items.h"
#include "tests/ui/components/buttons/toolbar_fixture.h"
#include "ui/components/menus/cascade.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tbc = toolbar;

namespace {

struct ToolBarChevronTest : ToolBarTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ToolBarTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.cascadebtn_get_methods = _ui_cascadebtn_get_methods;
    }
    void SetUp() override
    {
        ToolBarTest::SetUp();
        // The chevron's glyph is 12 pixels wide.
        layout_fixture::every_image_loads(12);
    }
    void TearDown() override
    {
        _ui_img_set_queries(nullptr);
        ToolBarTest::TearDown();
    }
    static int32_t child_name_count(db_handle tool_bar)
    {
        int32_t count = -1;
        (void)_ui_krn_class_inquire(tool_bar, tbc::ATTR_CHILD_NAMES, nullptr, &count);
        return count;
    }
};

} // namespace

TEST_F(ToolBarChevronTest, TheMenuUpdateMovesTheHiddenItemsInOrderAndWideningBringsThemBack)
{
    for (const int32_t popup_type : {0, 1}) {
        SCOPED_TRACE("PopupType " + std::to_string(popup_type));
        const std::string device = "C" + std::to_string(popup_type);
        // Each case's definitions under names of their own.
        const std::string tag = std::to_string(popup_type);
        const std::string text = "(Dialog " + device + "Dlg (Components (SubLayout l" + tag +
                                 ")) (Resources (.Layout (Grid (Rows 1) (Cols 1) l" + tag + "))))\n(Layout l" + tag +
                                 " (Components (SubToolBar t" + tag + ")) (Resources (.Layout (Grid (Rows 1) (Cols 1) t" +
                                 tag + "))))\n(ToolBar t" + tag +
                                 " (Components (Label a) (Label b) (Label c) (Label d) (Label e)) (Resources (.Style \"" +
                                 style_name + "\") " + four_boxes() +
                                 " (e.Columns 30) (e.Rows 20) (.Collapsable False) (.PopupType " + tag + ")))\n";
        testing::internal::CaptureStderr();
        ASSERT_NE(_ui_mgr_create_device_from_string(device.c_str(), (device + "Dlg").c_str(), text.c_str()),
                  DB_HANDLE_ERROR);
        printed = testing::internal::GetCapturedStderr();
        const db_handle tool_bar = component(("t" + tag).c_str(), device.c_str());
        const db_handle menu = _ui_krn_get_sub_component(tool_bar, tbc::SUB_MENU);
        const db_handle cascade = _ui_krn_get_sub_component(tool_bar, tbc::SUB_CASCADE);
        ASSERT_NE(menu, DB_HANDLE_ERROR) << printed;
        ASSERT_NE(cascade, DB_HANDLE_ERROR) << printed;
        manage(component(("l" + tag).c_str(), device.c_str()));
        testing::internal::CaptureStderr();
        place(tool_bar, 100, 20);
        printed = testing::internal::GetCapturedStderr();
        // The fourth item misfits first; with the chevron's room taken the
        // third does not fit either.
        const int32_t chevron = attr(cascade, tbc::ATTR_WIDTH);
        ASSERT_GT(chevron, 10) << printed;
        ASSERT_LE(chevron, 40);
        EXPECT_EQ(attr(tool_bar, tbc::ATTR_FIRST_OBSCURED_CHILD), 2);
        EXPECT_EQ(attr(cascade, comp::ATTR_VISIBLE), 1);
        EXPECT_EQ(geometry(cascade), std::to_string(100 - chevron) + ",0," + std::to_string(chevron) + ",20");
        // The menu's update first moves the hidden items into it.
        EXPECT_EQ(operate(tool_bar, tbc::OP_ITEM_DO_OPERATION, ".ToolBarMenu", tbc::OP_UPDATE_COMPONENTS), 0)
            << printed;
        EXPECT_EQ(container_items(tool_bar), (std::vector<std::string>{"a", "b"}));
        const db_handle holder = popup_type == 1 ? _ui_krn_get_sub_component(menu, 0) : menu;
        ASSERT_NE(holder, DB_HANDLE_ERROR);
        if (popup_type == 1) {
            EXPECT_STREQ(db_key_name(holder), ".ToolBarMenuToolbar");
            EXPECT_EQ(attr(holder, comp::ATTR_COLLAPSABLE), 0);
        }
        EXPECT_EQ(container_items(holder), (std::vector<std::string>{"c", "d", "e"}));
        EXPECT_EQ(child_name_count(tool_bar), 5);
        // Wide enough again: every item back in its order, no chevron.
        testing::internal::CaptureStderr();
        place(tool_bar, 200, 20);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(container_items(tool_bar), (std::vector<std::string>{"a", "b", "c", "d", "e"})) << printed;
        EXPECT_TRUE(container_items(holder).empty());
        EXPECT_EQ(attr(tool_bar, tbc::ATTR_FIRST_OBSCURED_CHILD), -1);
        EXPECT_EQ(attr(cascade, comp::ATTR_VISIBLE), 0);
        EXPECT_EQ(geometry(component("e", device.c_str())), "120,0,30,20");
    }
}

// Replayed from a trail, Open posts the chevron's menu through the chevron
// button (a Select replayed on it), and the menu's update moves the hidden
// items into it; a replayed Activate does nothing; a tool bar without a
// chevron refuses Open.
TEST_F(ToolBarChevronTest, AReplayedOpenPostsTheChevronMenuThroughItsButton)
{
    const std::string text = "(Dialog RDlg (Components (SubLayout lr)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                             "lr))))\n(Layout lr (Components (SubToolBar tr) (SubToolBar fr)) (Resources (.Layout "
                             "(Grid (Rows 1 1) (Cols 1) tr fr))))\n(ToolBar tr (Components (Label a) (Label b) (Label c) "
                             "(Label d) (Label e)) (Resources (.Style \"" +
                             style_name + "\") " + four_boxes() +
                             " (e.Columns 30) (e.Rows 20) (.Collapsable False)))\n(ToolBar fr (Components (Label f)) "
                             "(Resources (f.Columns 30) (f.Rows 20)))\n";
    testing::internal::CaptureStderr();
    const db_handle device = _ui_mgr_create_device_from_string("R", "RDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    const db_handle tool_bar = component("tr", "R");
    const db_handle menu = _ui_krn_get_sub_component(tool_bar, tbc::SUB_MENU);
    ASSERT_NE(menu, DB_HANDLE_ERROR) << printed;
    testing::internal::CaptureStderr();
    manage(component("lr", "R"));
    place(tool_bar, 100, 20);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(attr(tool_bar, tbc::ATTR_FIRST_OBSCURED_CHILD), 2) << printed;
    EXPECT_EQ(operate(tool_bar, comp::OP_REPLAY_ACTION, UI_ACTION_ACTIVATE, 0), 0);
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0) << "a replayed Activate posts nothing";
    EXPECT_EQ(operate(tool_bar, comp::OP_REPLAY_ACTION, UI_ACTION_OPEN, 0), 0) << printed;
    EXPECT_EQ(_ui_top_active_menu(), menu) << printed;
    EXPECT_EQ(container_items(menu), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(container_items(tool_bar), (std::vector<std::string>{"a", "b"}));
    testing::internal::CaptureStderr();
    (void)_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0) << printed;
    EXPECT_EQ(operate(component("fr", "R"), comp::OP_REPLAY_ACTION, UI_ACTION_OPEN, 0), -1)
        << "without a chevron there is nothing to open";
}
