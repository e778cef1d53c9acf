// CascadeButtons on the X server, in dialogs the started toolkit realises
// and shows, the pointer and keys moved through XTest: a stand-alone button
// posts its menu below itself, a sub-menu item opens its menu after the
// show delay and a click there chooses through both menus and gives the
// focus back to the dialog; a gallery menu's own components take the
// pointer while the button holds the grab, and a press outside it closes it;
// Enter on a highlighted CascadeButton item opens its sub-menu at once. The
// arrow glyphs, the split parts and a split item's separator line are read
// back from the screen; over a gallery the focus follows the pointer where
// its items take it so, and a press there after the double-click time is no
// double click.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/menus/internal/cascade_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_screen.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST
namespace {

constexpr int32_t COS_MENU_SHOW_DELAY = 4008;

// What the components saw, as "component:Activate".
std::vector<std::string>& cos_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

int cos_note(intptr_t, intptr_t extra)
{
    cos_seen().push_back(std::string(reinterpret_cast<const char*>(extra)) + ":Activate");
    return 0;
}

void cos_watch(std::initializer_list<const char*> components)
{
    for (const char* component : components)
        (void)ui_add_action(onscreen::running_dialog().c_str(), component, UI_ACTION_ACTIVATE, cos_note, 0,
                            reinterpret_cast<intptr_t>(component));
}

std::vector<std::string> cos_taken()
{
    std::vector<std::string> out;
    out.swap(cos_seen());
    return out;
}

db_handle cos_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

// The menu is on the active menus.
bool cos_open(const char* menu)
{
    const db_handle* menus = nullptr;
    const int32_t count = _ui_get_active_menus(&menus);
    const db_handle wanted = cos_component(menu);
    for (int32_t i = 0; i < count; ++i) {
        if (menus[i] == wanted)
            return true;
    }
    return false;
}

int32_t cos_show_delay()
{
    int32_t delay = 0;
    (void)ui_global_inquire(COS_MENU_SHOW_DELAY, &delay);
    return delay;
}

struct CascadeOnScreen : onscreen::OnScreenTest {
    std::string printed;
    Display* x() const { return reader.display(); }
    void press(bool down) const
    {
        XTestFakeButtonEvent(x(), 1, down ? True : False, 0);
        XSync(x(), False);
    }
    void TearDown() override
    {
        if (onscreen::have_display())
            press(false);
        onscreen::OnScreenTest::TearDown();
    }
};

} // namespace

// A click on a stand-alone CascadeButton posts its menu below it (with
// the slide code of a pointer post); the
// pointer resting on the sub-menu item opens the sub-menu once the show
// delay has passed; a click on the sub-menu's item fires its Activate,
// closes both menus and the keyboard focus is the dialog's again.
TEST_F(CascadeOnScreen, AClickChoosesAnItemOfASubMenuThroughBothMenusAndTheFocusComesBack)
{
    const std::string text =
        "(Dialog CosWire (Components (SubLayout l) (Menu top) (Menu sub)) (Resources (.Label \"Wiring\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton file top) (PushButton other)) (Resources (.Layout (Grid (Rows 0) "
        "(Cols 0 0) file other)) (file.Label \"File\") (other.Label \"Other\")))\n"
        "(MenuPane top (Components (PushButton open) (CascadeButton recent sub)) (Resources (open.Label \"Open\") "
        "(recent.Label \"Recent\")))\n"
        "(MenuPane sub (Components (PushButton first) (PushButton second)) (Resources (first.Label \"First\") "
        "(second.Label \"Second\")))\n";
    const int32_t delay = cos_show_delay();
    ui_rect button{};
    ui_rect menu{};
    bool posted = false;
    int32_t slide = -1;
    bool sub_before_delay = true;
    bool sub_after_delay = false;
    bool top_closed = false;
    bool sub_closed = false;
    bool focus_in_dialog = false;
    const int answer = onscreen::run_dialog(
        "CosWire", "CosWire", text,
        [&] {
            cos_watch({"open", "first", "second"});
            button = onscreen::screen_rect("file");
            onscreen::run_steps({
                {100, [&] { onscreen::click_centre(x(), button); }},
                {50, [&] { return cos_open("top"); },
                 [&] {
                     posted = true;
                     menu = onscreen::screen_rect("top");
                     slide = _ui_attr_retrieve_int(cos_component("top"), cascade::ATTR_RESIZING);
                     onscreen::move_to(x(), button.x + 2, button.y + button.height / 2);
                 }},
                {50, [&] {
                     const ui_rect recent = onscreen::screen_rect("recent");
                     onscreen::move_to(x(), recent.x + recent.width / 2, recent.y + recent.height / 2);
                 }},
                {delay > 100 ? delay / 2 : 10, [&] { sub_before_delay = delay > 100 ? cos_open("sub") : false; }},
                {delay + 100, [&] { return cos_open("sub"); },
                 [&] {
                     sub_after_delay = cos_open("sub");
                     onscreen::click_centre(x(), onscreen::screen_rect("second"));
                 }},
                {300, [&] {
                     top_closed = !cos_open("top");
                     sub_closed = !cos_open("sub");
                     const ui_view* focus = _ui_view_get_focus();
                     const db_handle focused = focus != nullptr ? focus->component : DB_HANDLE_ERROR;
                     focus_in_dialog = focused != DB_HANDLE_ERROR &&
                                       _ui_krn_get_device(focused) == _ui_krn_get_device(cos_component("file")) &&
                                       _ui_view_root_window(_ui_view_get_focus()) ==
                                           _ui_view_root_window(cascade::view_of(cos_component("file")));
                     (void)ui_exit_device("CosWire", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(posted) << printed;
    EXPECT_EQ(menu.x, button.x);
    EXPECT_EQ(menu.y, button.y + button.height);
    // Posted by the pointer: the slide code of a menu below the button.
    EXPECT_EQ(slide, 8);
    EXPECT_FALSE(sub_before_delay) << "show delay " << delay;
    EXPECT_TRUE(sub_after_delay);
    EXPECT_EQ(cos_taken(), (std::vector<std::string>{"second:Activate"}));
    EXPECT_TRUE(top_closed);
    EXPECT_TRUE(sub_closed);
    EXPECT_TRUE(focus_in_dialog);
}

// While a gallery menu is posted from a button, the button's grab gives
// way over the menu, where a component of the gallery takes its own click;
// off the menu the grab comes back, and a press there closes the menu.
TEST_F(CascadeOnScreen, AGallerysOwnComponentsTakeThePointerAndAPressOffItCloses)
{
    const std::string text =
        "(Dialog CosGallery (Components (SubLayout l) (Menu gallery)) (Resources (.Label \"Gallery\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton colours gallery) (Label far)) (Resources (.Layout (Grid (Rows 0) "
        "(Cols 0 0) colours far)) (colours.Label \"Colours\") (far.Label \"Far away from the menu\")))\n"
        "(MenuPane gallery (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
        "(Layout tiles (Components (PushButton red) (PushButton blue)) (Resources (.Layout (Grid (Rows 0) (Cols 0 "
        "0) red blue)) (red.Label \"Red\") (blue.Label \"Blue\")))\n";
    bool posted = false;
    bool grabbed_on_post = false;
    bool grabbed_over_menu = true;
    bool grabbed_off_menu = false;
    std::vector<std::string> clicked;
    bool reopened = false;
    bool closed_by_press_off = false;
    const int answer = onscreen::run_dialog(
        "CosGallery", "CosGallery", text,
        [&] {
            cos_watch({"red", "blue"});
            onscreen::run_steps({
                {100, [&] { (void)ui_do_operation("CosGallery", "colours", UI_OP_MENU_POPUP); }},
                {50, [&] { return cos_open("gallery"); },
                 [&] {
                     posted = true;
                     grabbed_on_post = _ui_view_get_grab() == cascade::view_of(cos_component("colours"));
                     const ui_rect blue = onscreen::screen_rect("blue");
                     onscreen::move_to(x(), blue.x + blue.width / 2, blue.y + blue.height / 2);
                 }},
                {200, [&] {
                     grabbed_over_menu = _ui_view_get_grab() == cascade::view_of(cos_component("colours"));
                     onscreen::click_centre(x(), onscreen::screen_rect("blue"));
                 }},
                {300, [&] {
                     clicked = cos_taken();
                     (void)ui_do_operation("CosGallery", "colours", UI_OP_MENU_POPUP);
                 }},
                {50, [&] { return cos_open("gallery"); },
                 [&] {
                     reopened = true;
                     const ui_rect red = onscreen::screen_rect("red");
                     onscreen::move_to(x(), red.x + red.width / 2, red.y + red.height / 2);
                 }},
                {200, [&] {
                     const ui_rect far = onscreen::screen_rect("far");
                     onscreen::move_to(x(), far.x + far.width - 4, far.y + far.height / 2);
                 }},
                {200, [&] {
                     grabbed_off_menu = _ui_view_get_grab() == cascade::view_of(cos_component("colours"));
                     press(true);
                     press(false);
                 }},
                {300, [&] {
                     closed_by_press_off = !cos_open("gallery");
                     (void)ui_exit_device("CosGallery", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(posted) << printed;
    EXPECT_TRUE(grabbed_on_post);
    EXPECT_FALSE(grabbed_over_menu);
    EXPECT_TRUE(grabbed_off_menu);
    EXPECT_EQ(clicked, (std::vector<std::string>{"blue:Activate"})) << printed;
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(closed_by_press_off);
    EXPECT_TRUE(cos_taken().empty());
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// A press held where the menu then appears (posted by its operation, the
// pointer inside its rectangle): the release of that press chooses nothing
// and the menu stays, though the pointer moved onto an item; a click on
// the item then chooses it.
TEST_F(CascadeOnScreen, TheReleaseOverAMenuThatAppearedUnderThePointerChoosesNothing)
{
    const std::string text =
        "(Dialog CosRelease (Components (SubLayout l) (Menu m)) (Resources (.Label \"Release\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton file m)) (Resources (.Layout (Grid (Rows 0) (Cols 0) file)) "
        "(file.Label \"File\")))\n"
        "(MenuPane m (Components (PushButton open) (PushButton save)) (Resources (open.Label \"Open\") "
        "(save.Label \"Save\")))\n";
    ui_rect button{};
    bool opened = false;
    int32_t status = -1;
    std::vector<std::string> after_release;
    bool open_after_release = false;
    std::vector<std::string> after_click;
    const int answer = onscreen::run_dialog(
        "CosRelease", "CosRelease", text,
        [&] {
            cos_watch({"open", "save"});
            button = onscreen::screen_rect("file");
            onscreen::run_steps({
                {100, [&] {
                     onscreen::move_to(x(), button.x + 12, button.y + button.height + 8);
                     press(true);
                 }},
                {100, [&] { (void)ui_do_operation("CosRelease", "file", UI_OP_MENU_POPUP); }},
                {50, [&] { return cos_open("m"); },
                 [&] {
                     opened = true;
                     status = _ui_attr_retrieve_int(cos_component("file"), cascade::ATTR_CASCADE_STATUS);
                     onscreen::move_to(x(), button.x + 14, button.y + button.height + 9);
                 }},
                {100, [&] { press(false); }},
                {300, [&] {
                     after_release = cos_taken();
                     open_after_release = cos_open("m");
                     onscreen::click_centre(x(), onscreen::screen_rect("open"));
                 }},
                {300, [&] {
                     after_click = cos_taken();
                     (void)ui_exit_device("CosRelease", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(opened) << printed;
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(after_release.empty()) << after_release.front();
    EXPECT_TRUE(open_after_release);
    EXPECT_EQ(after_click, (std::vector<std::string>{"open:Activate"}));
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// Along a row of MenuOpen buttons the pointer alone opens the menus: over
// the first its menu opens; moving on to the next closes the first menu and
// opens the second, without a click.
TEST_F(CascadeOnScreen, MovingAlongARowOfMenuOpenButtonsSwitchesTheOpenMenuWithoutAClick)
{
    const std::string text =
        "(Dialog CosRow (Components (SubLayout l) (Menu ma) (Menu mb)) (Resources (.Label \"Row\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton a ma) (CascadeButton b mb)) (Resources (.Layout (Grid (Rows 0) "
        "(Cols 0 0) a b)) (a.Label \"First\") (a.MenuOpen True) (b.Label \"Second\") (b.MenuOpen True)))\n"
        "(MenuPane ma (Components (PushButton a1)) (Resources (a1.Label \"One\")))\n"
        "(MenuPane mb (Components (PushButton b1)) (Resources (b1.Label \"Two\")))\n";
    const int32_t delay = cos_show_delay();
    bool first_open = false;
    bool first_closed = false;
    bool second_open = false;
    const int answer = onscreen::run_dialog(
        "CosRow", "CosRow", text,
        [&] {
            onscreen::run_steps({
                {100, [&] {
                     const ui_rect a = onscreen::screen_rect("a");
                     onscreen::move_to(x(), a.x + 3, a.y + a.height / 2);
                 }},
                {20, [&] {
                     const ui_rect a = onscreen::screen_rect("a");
                     onscreen::move_to(x(), a.x + a.width / 2, a.y + a.height / 2);
                 }},
                {delay + 100, [&] { return cos_open("ma"); },
                 [&] {
                     first_open = cos_open("ma");
                     const ui_rect b = onscreen::screen_rect("b");
                     onscreen::move_to(x(), b.x + 3, b.y + b.height / 2);
                 }},
                {20, [&] {
                     const ui_rect b = onscreen::screen_rect("b");
                     onscreen::move_to(x(), b.x + b.width / 2, b.y + b.height / 2);
                 }},
                {2 * delay + 200, [&] { return cos_open("mb") && !cos_open("ma"); },
                 [&] {
                     first_closed = !cos_open("ma");
                     second_open = cos_open("mb");
                     (void)ui_exit_device("CosRow", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(first_open) << printed;
    EXPECT_TRUE(first_closed);
    EXPECT_TRUE(second_open);
}

// A press outside the posted gallery menu (which leaves the pointer to the
// button off the menu) closes it; with ReplayDismissEvent the press goes
// on to the component under the pointer, which is clicked too.
TEST_F(CascadeOnScreen, APressOutsideClosesTheMenuAndReachesTheComponentThereOnlyWithReplayDismissEvent)
{
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replayed" : "not replayed");
        const std::string text =
            "(Dialog CosReplay (Components (SubLayout l) (Menu m)) (Resources (.Label \"Replay\")\n"
            "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
            "(Layout l (Components (CascadeButton file m) (PushButton ok)) (Resources (.Layout (Grid (Rows 0) "
            "(Cols 0 0) file ok)) (file.Label \"File\") (ok.Label \"OK button\")))\n"
            "(MenuPane m (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
            "(Layout tiles (Components (PushButton open)) (Resources (.Layout (Grid (Rows 0) (Cols 0) open)) "
            "(open.Label \"Open\")))\n";
        bool opened = false;
        bool closed = false;
        std::vector<std::string> fired;
        const int answer = onscreen::run_dialog(
            "CosReplay", "CosReplay", text,
            [&] {
                cos_watch({"ok", "open"});
                // The resource text is kept by its name from the first run.
                (void)_ui_attr_modify_int(cos_component("file"), cascade::ATTR_REPLAY_DISMISS_EVENT, replay ? 1 : 0);
                onscreen::run_steps({
                    {100, [&] { onscreen::click_centre(x(), onscreen::screen_rect("file")); }},
                    {50, [&] { return cos_open("m"); },
                     [&] {
                         opened = true;
                         const ui_rect ok = onscreen::screen_rect("ok");
                         onscreen::move_to(x(), ok.x + ok.width - 4, ok.y + ok.height / 2);
                     }},
                    {150, [&] {
                         press(true);
                         press(false);
                     }},
                    {300, [&] {
                         closed = !cos_open("m");
                         fired = cos_taken();
                         (void)ui_exit_device("CosReplay", 1);
                     }},
                });
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_TRUE(opened) << printed;
        EXPECT_TRUE(closed);
        EXPECT_EQ(fired, replay ? std::vector<std::string>{"ok:Activate"} : std::vector<std::string>{}) << printed;
    }
}

// In a menu the keys reach a CascadeButton item through the menu: Down
// highlights it and Enter opens its sub-menu at once, without the slide
// code and well before the show delay, and activates nothing.
TEST_F(CascadeOnScreen, EnterOnAHighlightedItemOpensItsSubMenuAtOnce)
{
    const std::string text =
        "(Dialog CosEnter (Components (SubLayout l) (Menu top) (Menu sub)) (Resources (.Label \"Enter\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton file top)) (Resources (.Layout (Grid (Rows 0) (Cols 0) file)) "
        "(file.Label \"File\")))\n"
        "(MenuPane top (Components (PushButton open) (CascadeButton recent sub)) (Resources (open.Label \"Open\") "
        "(recent.Label \"Recent\")))\n"
        "(MenuPane sub (Components (PushButton first)) (Resources (first.Label \"First\")))\n";
    // Far longer than the steps after Enter take.
    const int32_t delay = 2000;
    int32_t old_delay = 0;
    ui_rect button{};
    bool opened = false;
    bool highlighted = false;
    bool sub_open = false;
    int32_t slide = -1;
    std::vector<std::string> fired;
    const int answer = onscreen::run_dialog(
        "CosEnter", "CosEnter", text,
        [&] {
            old_delay = cos_show_delay();
            cos_watch({"recent", "open", "first"});
            button = onscreen::screen_rect("file");
            onscreen::run_steps({
                {100, [&] { onscreen::click_centre(x(), button); }},
                {50, [&] { return cos_open("top"); },
                 [&] {
                     opened = true;
                     // The pointer's post is done; a delayed one would now wait long.
                     (void)ui_global_modify(COS_MENU_SHOW_DELAY, delay);
                 }},
                {50, [&] { onscreen::key(x(), XK_Down); }},
                {100, [&] { onscreen::key(x(), XK_Down); }},
                {100, [&] {
                     highlighted = _ui_attr_retrieve_int(cos_component("recent"), comp::ATTR_HIGHLIGHT) == 1;
                     onscreen::key(x(), XK_Return);
                 }},
                {200, [&] {
                     sub_open = cos_open("sub");
                     slide = _ui_attr_retrieve_int(cos_component("sub"), cascade::ATTR_RESIZING);
                     fired = cos_taken();
                     (void)ui_global_modify(COS_MENU_SHOW_DELAY, old_delay);
                     (void)ui_exit_device("CosEnter", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(opened) << printed;
    EXPECT_TRUE(highlighted) << printed;
    EXPECT_TRUE(sub_open) << printed;
    EXPECT_EQ(slide, 0);
    EXPECT_EQ(fired, std::vector<std::string>{}) << printed;
}
// A menu that would leave the work area on the right opens left of its
// button, one that would leave it at the bottom opens above, each inside
// the area.
TEST_F(CascadeOnScreen, AtTheWorkAreasRightAndBottomEdgesTheMenuOpensLeftOrAbove)
{
    constexpr int32_t SET_COMPONENT_POS = 2157;
    const auto text = [](const char* name, const char* direction) {
        const std::string n = name;
        return "(Dialog " + n + " (Components (SubLayout l) (Menu top)) (Resources (.Label \"Edges\")\n"
               "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
               "(Layout l (Components (PushButton other) (CascadeButton file top)) (Resources (.Layout (Grid (Rows 0) "
               "(Cols 0 0) other file)) (file.Label \"File\") (other.Label \"Other\") (file.CascadeDirection " +
               std::string(direction) + ")))\n"
               "(MenuPane top (Components (PushButton open) (PushButton save) (PushButton close)) (Resources "
               "(open.Label \"Open the file\") (save.Label \"Save\") (close.Label \"Close\")))\n";
    };
    struct seen {
        ui_rect work{};
        ui_rect button{};
        ui_rect menu{};
        int32_t slide = -1;
    };
    // The dialog moved so that its far corner touches the work area's
    // right (or bottom) edge, then the button clicked.
    const auto run = [&](const char* name, const char* direction, bool right_edge) {
        seen out;
        const int answer = onscreen::run_dialog(
            name, name, text(name, direction),
            [&, name, right_edge] {
                (void)_ui_monitor_of_component(cos_component("file"), nullptr, nullptr, &out.work, nullptr, nullptr);
                const ui_rect whole = onscreen::screen_rect(name);
                const int32_t to_x = right_edge ? out.work.x + out.work.width - whole.width : whole.x;
                const int32_t to_y = right_edge ? whole.y : out.work.y + out.work.height - whole.height;
                (void)ui_do_operation(name, name, SET_COMPONENT_POS, to_x, to_y);
                onscreen::run_steps({
                    {200,
                     [&] {
                         out.button = onscreen::screen_rect("file");
                         onscreen::click_centre(x(), out.button);
                     }},
                    {50, [&] { return cos_open("top"); },
                     [&] {
                         out.menu = onscreen::screen_rect("top");
                         out.slide = _ui_attr_retrieve_int(cos_component("top"), cascade::ATTR_RESIZING);
                         onscreen::key(x(), XK_Escape);
                     }},
                    {0, [&] { return !cos_open("top"); }, [&, name] { (void)ui_exit_device(name, 1); }},
                });
            },
            &printed);
        EXPECT_EQ(answer, 1) << printed;
        return out;
    };
    // Beside the button to the right (direction 6) at the right edge.
    const seen right = run("CosRightEdge", "6", true);
    ASSERT_GT(right.menu.width, 0) << printed;
    EXPECT_GT(right.button.x + right.button.width + right.menu.width, right.work.x + right.work.width)
        << "no room right of the button";
    EXPECT_EQ(right.menu.x + right.menu.width, right.button.x) << "left of the button";
    EXPECT_EQ(right.slide, 4);
    EXPECT_GE(right.menu.x, right.work.x);
    // Below the button (the default) at the bottom edge.
    const seen bottom = run("CosBottomEdge", "8", false);
    ASSERT_GT(bottom.menu.height, 0) << printed;
    EXPECT_GT(bottom.button.y + bottom.button.height + bottom.menu.height, bottom.work.y + bottom.work.height)
        << "no room below the button";
    EXPECT_EQ(bottom.menu.y + bottom.menu.height, bottom.button.y) << "above the button";
    EXPECT_EQ(bottom.slide, 2);
    EXPECT_LE(bottom.menu.x + bottom.menu.width, bottom.work.x + bottom.work.width);
}

// A press over a gallery within the double-click time of the click on its
// button that posted it is a double click on the button: the gallery
// closes and LButtonDblClk fires.
TEST_F(CascadeOnScreen, ASecondPressOverTheGalleryWithinTheDoubleClickTimeIsADoubleClick)
{
    const std::string text =
        "(Dialog CosGalleryTwice (Components (SubLayout l) (Menu gallery)) (Resources (.Label \"Gallery\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton colours gallery) (Label far)) (Resources (.Layout (Grid (Rows 0) "
        "(Cols 0 0) colours far)) (colours.Label \"Colours\") (far.Label \"Far away from the menu\")))\n"
        "(MenuPane gallery (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
        "(Layout tiles (Components (PushButton red) (PushButton blue)) (Resources (.Layout (Grid (Rows 0) (Cols 0 "
        "0) red blue)) (red.Label \"Red\") (blue.Label \"Blue\")))\n";
    static int double_clicks = 0;
    double_clicks = 0;
    const int32_t twice = _ui_get_double_click_time();
    bool quick_posted = false;
    bool quick_closed = false;
    int quick_double_clicks = -1;
    const auto post_by_click = [this] { onscreen::click_centre(x(), onscreen::screen_rect("colours")); };
    const auto onto_blue = [this] {
        const ui_rect blue = onscreen::screen_rect("blue");
        onscreen::move_to(x(), blue.x + blue.width / 2, blue.y + blue.height / 2);
    };
    const int answer = onscreen::run_dialog(
        "CosGalleryTwice", "CosGalleryTwice", text,
        [&] {
            (void)ui_add_action("CosGalleryTwice", "colours", UI_ACTION_L_BUTTON_DBL_CLK,
                                [](intptr_t, intptr_t) {
                                    ++double_clicks;
                                    return 0;
                                },
                                0, 0);
            onscreen::run_steps({
                {100, [&] { post_by_click(); }},
                {0, [&] { return cos_open("gallery"); },
                 [&] {
                     quick_posted = true;
                     onto_blue();
                 }},
                {30, [&] { press(true); }},
                {0, [&] { return !cos_open("gallery"); },
                 [&] {
                     quick_closed = !cos_open("gallery");
                     press(false);
                 }},
                {100, [&] { quick_double_clicks = double_clicks; }},
                {200, [&] { (void)ui_exit_device("CosGalleryTwice", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(quick_posted) << printed;
    EXPECT_TRUE(quick_closed);
    EXPECT_EQ(quick_double_clicks, 1) << "double-click time " << twice;
}

#endif

#ifdef ON_SCREEN_HAVE_XTEST
namespace {

// The ink of a glyph read back from the screen: for each row of the
// rectangle that holds pixels other than the background, its first and last
// such column and how many there are.
struct cos_ink_row {
    int32_t row;
    int32_t first;
    int32_t last;
    int32_t count;
};

std::vector<cos_ink_row> cos_ink(XPixelReader& reader, const ui_rect& area, uint32_t background)
{
    const std::vector<uint32_t> pixels = reader.Pixels(area.x, area.y, area.width, area.height);
    std::vector<cos_ink_row> rows;
    if (pixels.size() != static_cast<size_t>(area.width) * static_cast<size_t>(area.height))
        return rows;
    for (int32_t y = 0; y < area.height; ++y) {
        cos_ink_row row{y, -1, -1, 0};
        for (int32_t x = 0; x < area.width; ++x) {
            if (pixels[static_cast<size_t>(y * area.width + x)] == background)
                continue;
            if (row.first < 0)
                row.first = x;
            row.last = x;
            ++row.count;
        }
        if (row.count > 0)
            rows.push_back(row);
    }
    return rows;
}

// The widths of the solid rows, one after the other from the top (a row
// with a gap, or rows that do not follow each other, give an empty shape).
std::vector<int32_t> cos_shape(const std::vector<cos_ink_row>& rows)
{
    std::vector<int32_t> widths;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].last - rows[i].first + 1 != rows[i].count || (i > 0 && rows[i].row != rows[i - 1].row + 1))
            return {};
        widths.push_back(rows[i].count);
    }
    return widths;
}

// The rows' first columns relative to the first row's.
std::vector<int32_t> cos_indents(const std::vector<cos_ink_row>& rows)
{
    std::vector<int32_t> indents;
    for (const cos_ink_row& row : rows)
        indents.push_back(row.first - (rows.empty() ? 0 : rows.front().first));
    return indents;
}

// The rows as plain numbers, to compare.
std::vector<std::array<int32_t, 4>> cos_rows(const std::vector<cos_ink_row>& rows)
{
    std::vector<std::array<int32_t, 4>> out;
    for (const cos_ink_row& row : rows)
        out.push_back({row.row, row.first, row.last, row.count});
    return out;
}

constexpr uint32_t COS_WHITE = 0xFFFFFF;

} // namespace

// The arrow glyphs as the image store holds them, read back from the
// screen. A plain button with neither label, bitmap nor glyph images shows
// the built-in 7 x 4 arrow alone; with a label it grows by the width of the
// arrow part of its style and shows in that strip at its right the
// FlyOutButton's downward arrow when the style has no image for the part,
// and the style's image when it has one; with its label at the right it
// has no strip.
TEST_F(CascadeOnScreen, ThePlainButtonsArrowIsTheBuiltInGlyphOrTheStylesImageOfItsArrowPart)
{
    // The style's image is found among the toolkit's images: it starts first.
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    testing::internal::CaptureStderr();
    const int32_t plain = _ui_style_load("cos_arrow_plain", 0, 0,
                                         "[ToggleButton]\nBGColor = 255 255 255\nContentMargins = 4, 4, 4, 4\n"
                                         "[SplitButtonVertButton]\nBGColor = 255 255 255\nSize = 15, 15\n");
    const int32_t imaged = _ui_style_load("cos_arrow_imaged", 0, 0,
                                          "[ToggleButton]\nBGColor = 255 255 255\nContentMargins = 4, 4, 4, 4\n"
                                          "[SplitButtonVertButton]\nBGColor = 255 255 255\nSize = 15, 15\n"
                                          "Glyph = UI FlyOutButton horz unsel image\n");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_GT(plain, 0) << printed;
    ASSERT_GT(imaged, 0) << printed;
    ASSERT_NE(_ui_style_get_image(imaged, 12, 0), DB_HANDLE_ERROR) << printed;
    const std::string text =
        "(Dialog CosArrows (Components (SubLayout l) (Menu m)) (Resources (.Label \"Arrows\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton first) (CascadeButton bare m) (CascadeButton labelled m) (CascadeButton "
        "right m) (CascadeButton imaged m)) (Resources (.Layout (Grid (Rows 0) (Cols 0 0 0 0 0) first bare labelled "
        "right imaged)) (first.Label \"First\") (bare.Style \"cos_arrow_plain\") (labelled.Label \"Menu\") "
        "(labelled.Style \"cos_arrow_plain\") (right.Label \"Menu\") (right.LabelAlignment 1) (right.Style "
        "\"cos_arrow_plain\") (imaged.Label \"Menu\") (imaged.Style \"cos_arrow_imaged\")))\n"
        "(MenuPane m (Components (PushButton item)) (Resources (item.Label \"Item\")))\n";
    struct seen {
        ui_rect rect{};
        int32_t arrow_size = -2;
        std::vector<cos_ink_row> whole;
        std::vector<cos_ink_row> body;
        std::vector<cos_ink_row> strip;
    };
    seen bare;
    seen labelled;
    seen right;
    seen imaged_seen;
    const auto look = [this](const char* name, seen* out) {
        out->rect = onscreen::screen_rect(name);
        out->arrow_size = _ui_attr_retrieve_int(cos_component(name), cascade::ATTR_CASCADE_ARROW_SIZE);
        // Clear of the face's outermost pixels.
        const ui_rect inside = {out->rect.x + 1, out->rect.y + 1, out->rect.width - 2, out->rect.height - 2};
        out->whole = cos_ink(reader, inside, COS_WHITE);
        out->body = cos_ink(reader, {inside.x, inside.y, inside.width - std::max(0, out->arrow_size), inside.height},
                            COS_WHITE);
        if (out->arrow_size > 0)
            out->strip = cos_ink(reader,
                                 {out->rect.x + out->rect.width - out->arrow_size, inside.y, out->arrow_size - 1,
                                  inside.height},
                                 COS_WHITE);
    };
    const int answer = onscreen::run_dialog(
        "CosArrows", "CosArrows", text,
        [&] {
            onscreen::move_to(x(), 0, 0);
            onscreen::run_steps({
                {300, [&] {
                     look("bare", &bare);
                     look("labelled", &labelled);
                     look("right", &right);
                     look("imaged", &imaged_seen);
                     (void)ui_exit_device("CosArrows", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    // The built-in arrow alone, centred.
    EXPECT_EQ(cos_shape(bare.whole), (std::vector<int32_t>{7, 5, 3, 1})) << printed;
    EXPECT_EQ(cos_indents(bare.whole), (std::vector<int32_t>{0, 1, 2, 3}));
    if (!bare.whole.empty()) {
        EXPECT_LE(std::abs(2 * (bare.whole.front().first + 1) + 7 - bare.rect.width), 1) << "centred";
    }
    // The label's button is wider by the arrow part, which shows the
    // FlyOutButton's downward arrow.
    EXPECT_EQ(right.arrow_size, 0);
    EXPECT_EQ(labelled.arrow_size, 15);
    EXPECT_EQ(labelled.rect.width, right.rect.width + 15);
    EXPECT_EQ(cos_shape(labelled.strip), (std::vector<int32_t>{5, 3, 1}));
    EXPECT_EQ(cos_indents(labelled.strip), (std::vector<int32_t>{0, 1, 2}));
    // With the label at the right no arrow is drawn: its ink is the label's
    // alone, where the other button draws its label left of its strip.
    ASSERT_FALSE(right.whole.empty());
    EXPECT_EQ(cos_rows(right.whole), cos_rows(labelled.body));
    // The style's image of the arrow part: the rightward arrow.
    EXPECT_EQ(imaged_seen.arrow_size, 15);
    EXPECT_EQ(cos_shape(imaged_seen.strip), (std::vector<int32_t>{1, 2, 3, 2, 1}));
    EXPECT_EQ(cos_indents(imaged_seen.strip), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// Split buttons on the screen: the body and the arrow part of each in the
// part of the style its label place, its default status and its flat style
// choose; with the label at the left the arrow part shows the
// FlyOutButton's downward arrow over its own face. A split item of a menu
// draws a one-pixel line, in the mean of the light and the dark 3D shadow,
// four pixels left of the menu's arrow column.
TEST_F(CascadeOnScreen, SplitButtonsDrawTheirPartsAndASplitItemItsSeparatorLine)
{
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    testing::internal::CaptureStderr();
    const int32_t style = _ui_style_load(
        "cos_split_parts", 0, 0,
        "[SplitButton]\nBGColor = 10 0 0\nTextColor = 0 0 0\nContentMargins = 6, 6, 6, 6\n"
        "[SplitButtonRightButton]\nBGColor = 20 0 0\nTextColor = 0 0 0\nSize = 12, 12\nContentMargins = 4, 4, 4, 4\n"
        "[SplitButtonVertButton]\nBGColor = 30 0 0\nSize = 15, 15\nContentMargins = 4, 4, 4, 4\n"
        "[SplitDefaultButton]\nBGColor = 40 0 0\nTextColor = 0 0 0\nContentMargins = 6, 6, 6, 6\n"
        "[SplitDefaultButtonRightButton]\nBGColor = 50 0 0\nTextColor = 0 0 0\nSize = 12, 12\n"
        "ContentMargins = 4, 4, 4, 4\n"
        "[SplitDownButton]\nBGColor = 60 0 0\nTextColor = 0 0 0\nContentMargins = 6, 6, 6, 6\n"
        "[SplitDownButtonBottomButton]\nBGColor = 70 0 0\nTextColor = 0 0 0\nSize = 12, 12\n"
        "ContentMargins = 4, 4, 4, 4\n"
        "[SplitToolButton]\nBGColor = 80 0 0\nTextColor = 0 0 0\nContentMargins = 6, 6, 6, 6\n"
        "[SplitToolButtonRightButton]\nBGColor = 90 0 0\nTextColor = 0 0 0\nSize = 12, 12\n"
        "ContentMargins = 4, 4, 4, 4\n");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_GT(style, 0) << printed;
    const std::string text =
        "(Dialog CosSplits (Components (SubLayout l) (Menu m) (Menu items) (Menu sub)) (Resources (.Label "
        "\"Splits\") (.DefaultButton \"def\")\n  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton first) (CascadeButton right m) (CascadeButton def m) (CascadeButton "
        "bottom m) (CascadeButton flat m) (CascadeButton left m) (CascadeButton opener items)) (Resources (.Layout "
        "(Grid (Rows 0) (Cols 0 0 0 0 0 0 0) first right def bottom flat left opener)) (first.Label \"First\") "
        "(right.Label \"R\") (right.AllowActivate True) (right.LabelAlignment 1) (right.Style \"cos_split_parts\") "
        "(def.Label \"D\") (def.AllowActivate True) (def.LabelAlignment 1) (def.Style \"cos_split_parts\") "
        "(bottom.Label \"B\") (bottom.AllowActivate True) (bottom.LabelAlignment 4) (bottom.Style "
        "\"cos_split_parts\") (flat.Label \"F\") (flat.AllowActivate True) (flat.LabelAlignment 1) (flat.ButtonStyle "
        "3) (flat.Style \"cos_split_parts\") (left.Label \"L\") (left.AllowActivate True) (left.Style "
        "\"cos_split_parts\") (opener.Label \"Open\")))\n"
        "(MenuPane m (Components (PushButton item)) (Resources (item.Label \"Item\")))\n"
        "(MenuPane items (Components (PushButton plain) (CascadeButton split sub)) (Resources (plain.Label "
        "\"Plain item\") (split.Label \"Split item\") (split.AllowActivate True)))\n"
        "(MenuPane sub (Components (PushButton inner)) (Resources (inner.Label \"Inner\")))\n";
    struct part_seen {
        const char* name;
        uint32_t body = 0;
        uint32_t arrow = 0;
        int32_t arrow_size = -1;
        ui_rect rect{};
    };
    std::vector<part_seen> parts = {{"right"}, {"def"}, {"bottom"}, {"flat"}, {"left"}};
    std::vector<cos_ink_row> left_strip;
    bool posted = false;
    ui_rect item{};
    int32_t line_x = -1;
    std::vector<uint32_t> line;
    std::vector<uint32_t> beside_line;
    const auto split_look = [this](part_seen* seen) {
        seen->rect = onscreen::screen_rect(seen->name);
        seen->arrow_size = _ui_attr_retrieve_int(cos_component(seen->name), cascade::ATTR_CASCADE_ARROW_SIZE);
        seen->body = reader.Pixel(seen->rect.x + 1, seen->rect.y + 1);
        seen->arrow = std::string(seen->name) == "bottom"
                          ? reader.Pixel(seen->rect.x + 1, seen->rect.y + seen->rect.height - 2)
                          : reader.Pixel(seen->rect.x + seen->rect.width - 2, seen->rect.y + 1);
    };
    const int answer = onscreen::run_dialog(
        "CosSplits", "CosSplits", text,
        [&] {
            onscreen::move_to(x(), 0, 0);
            onscreen::run_steps({
                {300, [&] {
                     for (part_seen& seen : parts)
                         split_look(&seen);
                     const part_seen& left = parts.back();
                     if (left.arrow_size > 1)
                         left_strip = cos_ink(reader,
                                              {left.rect.x + left.rect.width - left.arrow_size, left.rect.y + 1,
                                               left.arrow_size - 1, left.rect.height - 2},
                                              0x1E0000);
                     (void)ui_do_operation("CosSplits", "opener", UI_OP_MENU_POPUP);
                 }},
                {50, [&] { return cos_open("items"); },
                 [&] {
                     posted = true;
                     // Away from the items, so that none is drawn highlighted.
                     onscreen::move_to(x(), 0, 0);
                 }},
                {300, [&] {
                     item = onscreen::screen_rect("split");
                     line_x = item.x + _ui_attr_retrieve_int(cos_component("split"), cascade::ATTR_CASCADE_ARROW_SIZE);
                     line = reader.Pixels(line_x, item.y, 1, item.height);
                     beside_line = reader.Pixels(line_x + 1, item.y, 1, item.height);
                     (void)ui_do_operation("CosSplits", "opener", UI_OP_MENU_CLOSE);
                     (void)ui_exit_device("CosSplits", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    // Body and arrow part colours, by label place, default and flat style.
    const struct {
        uint32_t body;
        uint32_t arrow;
    } wanted[] = {{0x0A0000, 0x140000}, {0x280000, 0x320000}, {0x3C0000, 0x460000}, {0x500000, 0x5A0000},
                  {0x0A0000, 0x1E0000}};
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].name);
        EXPECT_GE(parts[i].arrow_size, 0);
        EXPECT_EQ(parts[i].body, wanted[i].body) << std::hex << parts[i].body;
        EXPECT_EQ(parts[i].arrow, wanted[i].arrow) << std::hex << parts[i].arrow;
    }
    EXPECT_EQ(parts.back().arrow_size, 15);
    EXPECT_EQ(cos_shape(left_strip), (std::vector<int32_t>{5, 3, 1}));
    EXPECT_EQ(cos_indents(left_strip), (std::vector<int32_t>{0, 1, 2}));
    // The separator line of the split item.
    ASSERT_TRUE(posted) << printed;
    ASSERT_GT(line_x, item.x) << printed;
    const uint32_t light = onscreen::screen_rgb(17);
    const uint32_t dark = onscreen::screen_rgb(18);
    uint32_t mean = 0;
    for (int shift = 0; shift < 24; shift += 8)
        mean |= ((((light >> shift) & 0xFF) + ((dark >> shift) & 0xFF)) / 2) << shift;
    const int32_t in_line = onscreen::count_of(line, mean);
    EXPECT_GE(in_line, item.height / 2) << std::hex << mean << " " << (line.empty() ? 0 : line[line.size() / 2]);
    EXPECT_LE(in_line, item.height - 2);
    EXPECT_EQ(line[line.size() / 2], mean);
    EXPECT_EQ(onscreen::count_of(beside_line, mean), 0) << "one pixel wide";
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
namespace {

// The component whose view holds the keyboard focus.
std::string cos_focus_name()
{
    const ui_view* focus = _ui_view_get_focus();
    const db_handle component = focus != nullptr ? focus->component : DB_HANDLE_ERROR;
    const char* name = component != DB_HANDLE_ERROR ? _ui_krn_get_name(component) : nullptr;
    return name != nullptr ? name : "";
}

// The pointer onto the component's centre, as a hand moves it: in more
// than one step.
void cos_point_at(Display* x, const char* component)
{
    const ui_rect at = onscreen::screen_rect(component);
    onscreen::move_to(x, at.x + at.width / 2 - 2, at.y + at.height / 2);
    onscreen::move_to(x, at.x + at.width / 2, at.y + at.height / 2);
}

} // namespace

// While a gallery menu is posted, the pointer moving over its items moves
// the keyboard focus onto an item only where the items take the focus by
// the pointer; Esc then closes the gallery.
TEST_F(CascadeOnScreen, OverAGalleryTheFocusFollowsThePointerOnlyWhereItsItemsTakeItSo)
{
    constexpr int32_t FOCUS_FOLLOWS_POINTER = 129;
    const std::string text =
        "(Dialog CosGalleryFocus (Components (SubLayout l) (Menu gallery)) (Resources (.Label \"Gallery\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton colours gallery) (PushButton other)) (Resources (.Layout (Grid (Rows "
        "0) (Cols 0 0) colours other)) (colours.Label \"Colours\") (other.Label \"Other\")))\n"
        "(MenuPane gallery (Components (PushButton red) (PushButton blue) (PushButton green)) (Resources "
        "(.GalleryEventHandling True) (red.Label \"Red\") (blue.Label \"Blue\") (green.Label \"Green\")))\n";
    std::string at_post;
    std::string over_blue;
    std::string over_green;
    bool gallery_closed = false;
    const int answer = onscreen::run_dialog(
        "CosGalleryFocus", "CosGalleryFocus", text,
        [&] {
            onscreen::run_steps({
                {100, [&] { (void)ui_do_operation("CosGalleryFocus", "colours", UI_OP_MENU_POPUP); }},
                {50, [&] { return cos_open("gallery"); },
                 [&] {
                     at_post = cos_focus_name();
                     // The items read the setting from their menu.
                     (void)_ui_attr_modify_int(cos_component("gallery"), FOCUS_FOLLOWS_POINTER, 0);
                     cos_point_at(x(), "blue");
                 }},
                {200, [&] {
                     over_blue = cos_focus_name();
                     (void)_ui_attr_modify_int(cos_component("gallery"), FOCUS_FOLLOWS_POINTER, 1);
                     cos_point_at(x(), "green");
                 }},
                {200, [&] {
                     over_green = cos_focus_name();
                     onscreen::key(x(), XK_Escape);
                 }},
                {200, [&] {
                     gallery_closed = !cos_open("gallery");
                     (void)ui_exit_device("CosGalleryFocus", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_NE(at_post, "blue");
    EXPECT_EQ(over_blue, at_post) << "blue does not take the focus by the pointer";
    EXPECT_EQ(over_green, "green");
    EXPECT_TRUE(gallery_closed);
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// A press over the gallery once the double-click time of the click that
// posted it has passed is no double click: the gallery stays and
// LButtonDblClk does not fire.
TEST_F(CascadeOnScreen, APressOverTheGalleryAfterTheDoubleClickTimeIsNoDoubleClick)
{
    const std::string text =
        "(Dialog CosGalleryLate (Components (SubLayout l) (Menu gallery)) (Resources (.Label \"Gallery\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton colours gallery) (Label far)) (Resources (.Layout (Grid (Rows 0) "
        "(Cols 0 0) colours far)) (colours.Label \"Colours\") (far.Label \"Far away from the menu\")))\n"
        "(MenuPane gallery (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
        "(Layout tiles (Components (Label red) (Label blue)) (Resources (.Layout (Grid (Rows 0) (Cols 0 0) red "
        "blue)) (red.Label \"Red\") (blue.Label \"Blue\")))\n";
    static int double_clicks = 0;
    double_clicks = 0;
    // Asked once the toolkit runs, in the dialog's first step, before the
    // steps (whose waits are read as they are built): before the start the
    // setting answers 0, which would make the wait below too short.
    int32_t twice = 0;
    bool posted = false;
    bool open_after_press = false;
    int late_double_clicks = -1;
    const int answer = onscreen::run_dialog(
        "CosGalleryLate", "CosGalleryLate", text,
        [&] {
            twice = _ui_get_double_click_time();
            (void)ui_add_action("CosGalleryLate", "colours", UI_ACTION_L_BUTTON_DBL_CLK,
                                [](intptr_t, intptr_t) {
                                    ++double_clicks;
                                    return 0;
                                },
                                0, 0);
            onscreen::run_steps({
                {100, [&] { onscreen::click_centre(x(), onscreen::screen_rect("colours")); }},
                {0, [&] { return cos_open("gallery"); },
                 [&] {
                     posted = true;
                     cos_point_at(x(), "blue");
                 }},
                {twice + 200, [&] { press(true); }},
                {100, [&] { press(false); }},
                {200, [&] {
                     open_after_press = cos_open("gallery");
                     late_double_clicks = double_clicks;
                     (void)ui_exit_device("CosGalleryLate", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(twice, 0);
    ASSERT_TRUE(posted) << printed;
    EXPECT_EQ(late_double_clicks, 0) << "double-click time " << twice;
    EXPECT_TRUE(open_after_press);
}
#endif
