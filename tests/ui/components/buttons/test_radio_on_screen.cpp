// A RadioGroup on the X server in a dialog the started toolkit realises
// and shows: a click (XTest) on an item selects it and fires Select, the
// Right arrow key moves the selection on and wraps around past the last
// item, and the selected item's indicator is drawn differently from an
// unselected one, and every item stands on the same background.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

constexpr const char* kRgsDialog = "RgsDlg";
constexpr int32_t RGS_OP_ITEM_INQUIRE = 2202;
constexpr int32_t RGS_ATTR_RECTANGLE = 144;
constexpr int32_t RGS_ATTR_SELECTED_NAMES = 72;

// The item's rectangle on the screen.
ui_rect rgs_item_on_screen(const char* item)
{
    const ui_rect group = onscreen::screen_rect("r");
    ui_rect inside{};
    (void)ui_do_operation(onscreen::running_dialog().c_str(), "r", RGS_OP_ITEM_INQUIRE, item, RGS_ATTR_RECTANGLE,
                          &inside, 0);
    return {group.x + inside.x, group.y + inside.y, inside.width, inside.height};
}

std::string rgs_selected()
{
    const db_handle group = _ui_mgr_find_component(onscreen::running_dialog().c_str(), "r");
    const char* const* names = nullptr;
    return _ui_attr_retrieve(group, RGS_ATTR_SELECTED_NAMES, &names) == 1 ? names[0] : "";
}

// The colour most pixels of the rectangle have.
uint32_t rgs_most_common(XPixelReader& reader, const ui_rect& rect)
{
    std::map<uint32_t, int32_t> seen;
    for (uint32_t pixel : reader.Pixels(rect.x, rect.y, rect.width, rect.height))
        ++seen[pixel];
    uint32_t most = 0;
    int32_t times = -1;
    for (const auto& [pixel, count] : seen) {
        if (count > times) {
            most = pixel;
            times = count;
        }
    }
    return most;
}

using RadioGroupOnScreen = onscreen::OnScreenTest;

} // namespace

TEST_F(RadioGroupOnScreen, AClickSelectsTheItemAndRightMovesOnAndWrapsAround)
{
    const std::string text = "(Dialog RgsDlg (Components (SubLayout l)) (Resources (.Label \"Radio\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                             "(Layout l (Components (RadioGroup r)) (Resources (.Layout (Grid (Rows 1) (Cols 1) r))\n"
                             "  (r.Names \"a\" \"b\" \"c\") (r.Labels \"First\" \"Second\" \"Third\")))\n";
    ui_rect second{};
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
    std::string clicked;
    std::vector<std::string> by_keys;
    int32_t selects = 0;
    std::vector<uint32_t> backgrounds;
    std::string printed;
    const int answer = onscreen::run_dialog(
        kRgsDialog, kRgsDialog, text,
        [&] {
            onscreen::count_actions(kRgsDialog, UI_ACTION_SELECT, {"r"});
            second = rgs_item_on_screen("b");
            // The indicator sits at the item's left, in the middle of its height.
            const int32_t side = second.height;
            before = reader.Pixels(second.x, second.y, side, second.height);
            onscreen::click_centre(reader.display(), second);
            onscreen::later(200, [&, side] {
                clicked = rgs_selected();
                after = reader.Pixels(second.x, second.y, side, second.height);
                onscreen::key(reader.display(), XK_Right);
                onscreen::later(150, [&] {
                    by_keys.push_back(rgs_selected());
                    onscreen::key(reader.display(), XK_Right);
                    onscreen::later(150, [&] {
                        by_keys.push_back(rgs_selected());
                        selects = onscreen::counts()[0];
                        for (const char* item : {"a", "b", "c"})
                            backgrounds.push_back(rgs_most_common(reader, rgs_item_on_screen(item)));
                        (void)ui_exit_device(kRgsDialog, 1);
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(second.width, 0) << printed;
    EXPECT_EQ(clicked, "b") << printed;
    EXPECT_EQ(by_keys, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(selects, 3);
    EXPECT_NE(before, after) << "the selected item's indicator looks different";
    // Every item stands on the same background, the group's surroundings
    // drawn in line with it.
    ASSERT_EQ(backgrounds.size(), 3u);
    EXPECT_EQ(backgrounds[1], backgrounds[0]);
    EXPECT_EQ(backgrounds[2], backgrounds[0]);
    EXPECT_NE(backgrounds[0], 0u);
}

// The group as items of a posted MenuPane: Down lights the item before it
// and then its first item, Enter chooses the lit item and closes the menu;
// posted again, a click on an item chooses that one.
TEST_F(RadioGroupOnScreen, InAPostedMenuKeysAndClicksChooseItsItems)
{
    const std::string text =
        "(Dialog RgsMenu (Components (SubLayout l) (Menu m)) (Resources (.Label \"Radio Menu\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton view m)) (Resources (.Layout (Grid (Rows 0) (Cols 0) view)) "
        "(view.Label \"View\")))\n"
        "(MenuPane m (Components (PushButton top) (RadioGroup r)) (Resources (top.Label \"Top\") "
        "(r.Names \"a\" \"b\" \"c\") (r.Labels \"Small\" \"Medium\" \"Large\")))\n";
    const auto open = [] {
        const db_handle* menus = nullptr;
        return _ui_get_active_menus(&menus) > 0;
    };
    bool posted = false;
    std::string after_keys;
    bool closed = false;
    ui_rect third{};
    std::string after_click;
    std::string printed;
    const int answer = onscreen::run_dialog(
        "RgsMenu", "RgsMenu", text,
        [&] {
            (void)ui_do_operation("RgsMenu", "view", UI_OP_MENU_POPUP);
            onscreen::run_steps({
                {300, [&] {
                     posted = open();
                     for (int i = 0; i < 3; ++i)
                         onscreen::key(reader.display(), XK_Down);
                 }},
                {200, [&] { onscreen::key(reader.display(), XK_Return); }},
                {200, [&] {
                     after_keys = rgs_selected();
                     closed = !open();
                     (void)ui_do_operation("RgsMenu", "view", UI_OP_MENU_POPUP);
                 }},
                {300, [&] {
                     third = rgs_item_on_screen("c");
                     onscreen::move_to(reader.display(), third.x + third.width / 2, third.y + third.height / 2);
                 }},
                {200, [&] { onscreen::click_centre(reader.display(), third); }},
                {200, [&] {
                     after_click = rgs_selected();
                     (void)ui_exit_device("RgsMenu", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(posted) << printed;
    EXPECT_EQ(after_keys, "b") << printed;
    EXPECT_TRUE(closed);
    EXPECT_GT(third.height, 0);
    EXPECT_EQ(after_click, "c") << printed;
}

#endif
