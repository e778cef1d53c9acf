// A single-line ToolBar on the X server with the real MenuPane and
// CascadeButton as its chevron: a bar narrowed below its items shows the
// chevron, whose menu, clicked open, holds exactly the items that did not
// fit and activates the one clicked; widened again, the items come back in
// their order and the chevron goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

// The device and its dialog component share this name, which is why calls that take a device and a
// component pass it twice.
constexpr const char* kTbsDialog = "TbsDlg";
constexpr int32_t TBS_ATTR_VISIBLE = 3;
constexpr int32_t TBS_ATTR_WIDTH = 70;
constexpr int32_t TBS_ATTR_X = 789;
// Holds the zero-based index of the first item that did not fit, or -1 when all of them are on the
// bar.
constexpr int32_t TBS_ATTR_FIRST_OBSCURED = 384;
constexpr int32_t TBS_OP_SET_COMPONENT_SIZE = 2156;
constexpr int32_t TBS_OP_MENU_POPUP = 2024;
constexpr int32_t TBS_OP_ITEM_DO_OPERATION = 2287;
constexpr int32_t TBS_SUB_MENU = 1;
constexpr int32_t TBS_SUB_CASCADE = 2;

// Looks only in the first test's device; the second test has a device of its own and calls the
// manager directly.
db_handle tbs_find(const char* name)
{
    return _ui_mgr_find_component(kTbsDialog, name);
}

void tbs_resize_dialog(int32_t width)
{
    (void)ui_do_operation(kTbsDialog, kTbsDialog, TBS_OP_SET_COMPONENT_SIZE, width, -1);
}

using ToolBarOnScreen = onscreen::OnScreenTest;

} // namespace

// The work runs as a chain of delayed steps inside the dialog's event loop. They only record what
// they see in the locals below, and the checks come after run_dialog has returned. Each step waits
// for the one before it, since a resize, a popup or a click takes effect only once the loop has
// run.
TEST_F(ToolBarOnScreen, TheChevronMenuHoldsTheItemsThatDoNotFitAndGivesThemBack)
{
    const std::vector<const char*> names = {"a", "b", "c", "d", "e"};
    std::string items;
    std::string labels;
    for (const char* name : names) {
        items += std::string(" (PushButton ") + name + ")";
        labels += std::string(" (") + name + ".Label \"Item " + name + "\")";
    }
    // The bar fills a one by one grid in the layout, which fills one in the dialog, so pixels
    // taken from the dialog's width are taken from the bar. The width computed below depends on
    // this.
    const std::string text = "(Dialog TbsDlg (Components (SubLayout l)) (Resources (.Label \"Bar\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                             "(Layout l (Components (SubToolBar t)) (Resources (.Layout (Grid (Rows 1) (Cols 1) t))))\n"
                             "(ToolBar t (Components" +
                             items + ") (Resources (.Collapsable False)" + labels + "))\n";
    int32_t full_width = 0;
    int32_t chevron_width = 0;
    // The flags start at the opposite of what is expected, and the indexes at a value that is not
    // expected, so a step that never ran cannot pass for a good result.
    bool chevron_at_start = true;
    int32_t first_hidden = 0;
    bool chevron_shown = false;
    ui_rect bar{};
    ui_rect chevron{};
    std::vector<std::string> on_bar;
    std::vector<std::string> in_menu;
    bool menu_posted = false;
    bool posted_after_choice = true;
    std::vector<std::string> back_on_bar;
    std::vector<std::string> menu_after;
    int32_t first_hidden_after = 0;
    bool chevron_after = true;
    std::string printed;
    const int answer = onscreen::run_dialog(
        kTbsDialog, kTbsDialog, text,
        [&] {
            onscreen::count_actions(kTbsDialog, UI_ACTION_ACTIVATE, names);
            const db_handle tool_bar = tbs_find("t");
            const db_handle cascade = _ui_krn_get_sub_component(tool_bar, TBS_SUB_CASCADE);
            // The chevron exists as a sub-component even while it is hidden, so its width can be
            // read before it is ever shown.
            chevron_at_start = _ui_attr_retrieve_int(cascade, TBS_ATTR_VISIBLE) != 0;
            full_width = _ui_attr_retrieve_int(tool_bar, TBS_ATTR_WIDTH);
            chevron_width = _ui_attr_retrieve_int(cascade, TBS_ATTR_WIDTH);
            // The bar keeps a and b and room for the chevron: c no longer fits.
            const db_handle b = tbs_find("b");
            // The right edge of b within the bar, which is all the item space that is to remain.
            const int32_t keep = _ui_attr_retrieve_int(b, TBS_ATTR_X) + _ui_attr_retrieve_int(b, TBS_ATTR_WIDTH);
            const ui_rect dialog = onscreen::screen_rect(kTbsDialog);
            // The dialog loses exactly what the bar must lose to become keep + chevron_width + 2
            // wide. If the bar is 250, keep 100 and the chevron 12, the bar must shrink to 114, so
            // a dialog of 270 becomes 270 - 136 = 134.
            tbs_resize_dialog(dialog.width - (full_width - (keep + chevron_width + 2)));
            // The handles and the old rectangle are captured by value because this lambda has
            // returned by the time the step runs; the results outside it are captured by
            // reference.
            onscreen::later(150, [&, tool_bar, cascade, dialog] {
                first_hidden = _ui_attr_retrieve_int(tool_bar, TBS_ATTR_FIRST_OBSCURED);
                chevron_shown = _ui_attr_retrieve_int(cascade, TBS_ATTR_VISIBLE) != 0;
                bar = onscreen::screen_rect("t");
                (void)ui_do_operation(kTbsDialog, "t", TBS_OP_ITEM_DO_OPERATION, ".ToolBarCascade",
                                      onscreen::OP_GET_COMP_SCREEN_RECT,
                                      &chevron);
                // The chevron opens its menu (through the tool bar's item
                // operation: the dialog's own views take no pointer input
                // from the test's connection yet).
                (void)ui_do_operation(kTbsDialog, "t", TBS_OP_ITEM_DO_OPERATION, ".ToolBarCascade",
                                      TBS_OP_MENU_POPUP);
                onscreen::later(200, [&, tool_bar, dialog] {
                    const db_handle menu = _ui_krn_get_sub_component(tool_bar, TBS_SUB_MENU);
                    // Both lists are read while the menu is open and before the click, so together
                    // they show that an item is either on the bar or in the menu, not in both.
                    on_bar = container_items(tool_bar);
                    in_menu = container_items(menu);
                    menu_posted = _ui_top_active_menu() == menu;
                    // The item d has moved into the menu, so its screen rectangle now lies there
                    // and the click lands on the menu's entry.
                    onscreen::click_centre(reader.display(), onscreen::screen_rect("d"));
                    onscreen::later(200, [&, tool_bar, menu, dialog] {
                        // Either sign counts as still open: an active menu of any kind, or the
                        // chevron's menu still being managed.
                        posted_after_choice = _ui_get_active_menus(nullptr) > 0 || _ui_krn_is_managed(menu) == 1;
                        // Uses the width saved before the narrowing, so the bar gets back the
                        // exact room in which everything fitted at first.
                        tbs_resize_dialog(dialog.width);
                        onscreen::later(150, [&, tool_bar, menu] {
                            back_on_bar = container_items(tool_bar);
                            menu_after = container_items(menu);
                            first_hidden_after = _ui_attr_retrieve_int(tool_bar, TBS_ATTR_FIRST_OBSCURED);
                            chevron_after = _ui_attr_retrieve_int(
                                                _ui_krn_get_sub_component(tool_bar, TBS_SUB_CASCADE),
                                                TBS_ATTR_VISIBLE) != 0;
                            (void)ui_exit_device(kTbsDialog, 1);
                        });
                    });
                });
            });
        },
        &printed);
    // The answer 1 is the one passed to ui_exit_device in the last step, so it proves the whole
    // chain ran; without it the recorded values mean nothing.
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_FALSE(chevron_at_start) << "every item fits at first";
    ASSERT_GT(chevron_width, 0);
    // Counting from zero, a and b are 0 and 1, so the first hidden item is c at 2.
    EXPECT_EQ(first_hidden, 2) << printed;
    EXPECT_TRUE(chevron_shown);
    // The chevron sits at the bar's right end, on the screen.
    EXPECT_EQ(chevron.x + chevron.width, bar.x + bar.width);
    EXPECT_EQ(on_bar, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(in_menu, (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_TRUE(menu_posted);
    // The counts stand in the order of the names given to count_actions, so the single 1 at index
    // 3 belongs to d.
    EXPECT_EQ((std::vector<int32_t>(onscreen::counts().begin(), onscreen::counts().begin() + 5)),
              (std::vector<int32_t>{0, 0, 0, 1, 0}))
        << "only the item chosen in the menu is activated";
    EXPECT_FALSE(posted_after_choice);
    EXPECT_EQ(back_on_bar, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(menu_after.empty());
    EXPECT_EQ(first_hidden_after, -1);
    EXPECT_FALSE(chevron_after);
}

namespace {

constexpr int32_t TBS_ATTR_CASCADED = 600;
// The bar in a menu uses a menu and cascade of its own, apart from the pair 1 and 2 that serves
// items which do not fit.
constexpr int32_t TBS_SUB_FLYOUT_MENU = 3;
constexpr int32_t TBS_SUB_FLYOUT_CASCADE = 4;
constexpr int32_t TBS_OP_SET_COMPONENT_POS = 2157;

} // namespace

// A tool bar in a FlyOutButton inside a menu stands as one cascade whose
// menu holds its tools: posted with the menu, the cascade opens that menu,
// a tool clicked there runs, and the menus close.
TEST_F(ToolBarOnScreen, InAMenuTheBarIsACascadeWhoseMenuHoldsItsTools)
{
    const char* dialog = "TbfDlg";
    // The parts are joined by name: the CascadeButton "other" opens the MenuPane m, and the
    // FlyOutButton f in m holds the ToolBar gf. Only "other" is placed in the layout's grid.
    const std::string text = "(Dialog TbfDlg (Components (SubLayout lf)) (Resources (.Label \"Menu\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) lf))))\n"
                             "(Layout lf (Components (CascadeButton other m)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                             "other)) (other.Label \"Other\")))\n"
                             "(MenuPane m (Components (PushButton first) (FlyOutButton f gf)) (Resources (first.Label "
                             "\"First\")))\n"
                             "(ToolBar gf (Components (PushButton a) (PushButton b)) (Resources (a.Label \"Alpha\") "
                             "(b.Label \"Beta\")))\n";
    int32_t cascaded = 0;
    std::vector<std::string> on_bar;
    std::vector<std::string> in_flyout;
    bool menu_posted = false;
    bool flyout_posted = false;
    // Starts at -1 so that the 0 expected at the end can come only from asking for the active
    // menus.
    int32_t still_open = -1;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, text,
        [&] {
            onscreen::count_actions(dialog, UI_ACTION_ACTIVATE, {"a", "b"});
            // The menu is placed 10 pixels inside the dialog's corner before it is popped up, so
            // that it opens at a known place on the screen.
            const ui_rect where = onscreen::screen_rect(dialog);
            (void)ui_do_operation(dialog, "m", TBS_OP_SET_COMPONENT_POS, where.x + 10, where.y + 10);
            (void)ui_do_operation(dialog, "m", TBS_OP_MENU_POPUP);
            onscreen::later(150, [&] {
                const db_handle menu = _ui_mgr_find_component(dialog, "m");
                const db_handle bar = _ui_mgr_find_component(dialog, "gf");
                menu_posted = _ui_top_active_menu() == menu;
                cascaded = _ui_attr_retrieve_int(bar, TBS_ATTR_CASCADED);
                on_bar = container_items(bar);
                const db_handle flyout_menu = _ui_krn_get_sub_component(bar, TBS_SUB_FLYOUT_MENU);
                // Read before the cascade is opened: posting m was enough to move the tools from
                // the bar into this menu.
                in_flyout = container_items(flyout_menu);
                const db_handle cascade = _ui_krn_get_sub_component(bar, TBS_SUB_FLYOUT_CASCADE);
                // The class-level call takes its arguments as an array of slots, and the popup
                // needs none, so an array of zeros is passed.
                ui_attr_slot none[] = {0, 0};
                (void)_ui_krn_class_do_operation(cascade, TBS_OP_MENU_POPUP, none);
                onscreen::later(200, [&, flyout_menu] {
                    flyout_posted = _ui_top_active_menu() == flyout_menu;
                    onscreen::click_centre(reader.display(), onscreen::screen_rect("b"));
                    onscreen::later(200, [&] {
                        // Asked before the dialog is ended, so a count of 0 comes from the click
                        // on b and not from the device going away.
                        still_open = _ui_get_active_menus(nullptr);
                        (void)ui_exit_device(dialog, 1);
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(menu_posted) << printed;
    EXPECT_EQ(cascaded, 1);
    EXPECT_TRUE(on_bar.empty()) << "the tools left the bar";
    EXPECT_EQ(in_flyout, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(flyout_posted);
    // Index 1 is b, the tool clicked, and index 0 is a, which must stay untouched.
    EXPECT_EQ(onscreen::counts()[1], 1) << "the tool clicked in the cascade's menu runs";
    EXPECT_EQ(onscreen::counts()[0], 0);
    EXPECT_EQ(still_open, 0) << "the choice closes the menus";
}

#endif
