// Posting and closing a CascadeButton's menu, realized headless: a
// replayed collapse, the close operation and a recorded Close each take the
// menu down; the keyboard and operation posts open at once without the
// slide; an insensitive menu part still opens through UI_menu_popup_Op; the
// pointer entering a MenuOpen button starts the delayed post and a second
// button starts none while it waits; UI_get_display_text_Op answers the
// arrow strip on a split button. The posting and closing cases run over
// the MenuPane stand-in and over the real MenuPane; a close of a menu that
// is not posted is reported; the action-queue listener closes the menu of
// a stand-alone button.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/ui/components/menus/cascade_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_queue.h"
#include "ui/kernel/krn_actions.h"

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

template <typename Base>
struct CascadePostCases : Base {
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

    void operation_posts_at_once()
    {
        this->make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                              "(c.Label \"Menu\") (.Layout (Grid (Rows 0) (Cols 0) c))");
        const db_handle button = this->component("c");
        const db_handle menu = this->component("m");
        this->show_layout();
        ASSERT_EQ(this->operate(button, 2024), 0) << this->printed;
        ASSERT_TRUE(this->posted(button)) << this->printed;
        EXPECT_EQ(this->attr(menu, CBP_RESIZING), 0);
        EXPECT_EQ(_ui_top_active_menu(), menu);
        // Where on the screen it goes is the on-screen test's (MenusOnScreen):
        // this set-up's windows are not on any screen.
        // A second popup while posted is refused; the close takes it down.
        EXPECT_EQ(this->operate(button, 2024), -1);
        ASSERT_EQ(this->operate(button, 2025), 0) << this->printed;
        EXPECT_FALSE(this->posted(button));
        EXPECT_EQ(_ui_top_active_menu(), DB_HANDLE_ERROR);
    }

    void each_close_takes_the_menu_down()
    {
        this->make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                              "(c.Label \"Menu\") (.Layout (Grid (Rows 0) (Cols 0) c))");
        const db_handle button = this->component("c");
        this->show_layout();
        const struct {
            const char* step;
            std::function<int()> close;
        } cases[] = {
            {"replay", [&] { return this->operate(button, 2182, UI_ACTION_COLLAPSE, 0); }},
            {"operation", [&] { return this->operate(button, 2025); }},
            {"recorded close", [&] { return _ui_krn_read_trail_data(button, UI_ACTION_CLOSE, u""); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.step);
            ASSERT_EQ(this->operate(button, 2024), 0) << this->printed;
            ASSERT_TRUE(this->posted(button));
            EXPECT_EQ(c.close(), 0) << this->printed;
            EXPECT_FALSE(this->posted(button));
            EXPECT_EQ(_ui_top_active_menu(), DB_HANDLE_ERROR);
        }
        // A close of the menu no longer posted is reported and changes nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(cascade::close(button, 0), 1);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("cascadebtn_close: menu already closed for cascade c@D"), std::string::npos) << told;
        EXPECT_FALSE(this->posted(button));
    }

    void insensitive_menu_part_opens_through_the_operation()
    {
        this->make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                              "(c.Label \"Menu\") (c.Sensitive False) (.Layout (Grid (Rows 0) (Cols 0) c))");
        const db_handle button = this->component("c");
        this->show_layout();
        ASSERT_EQ(this->operate(button, 2024), 0) << this->printed;
        EXPECT_TRUE(this->posted(button));
        EXPECT_EQ(this->attr(button, 605), 0);
        EXPECT_EQ(this->attr(this->component("m"), CBP_RESIZING), 0);
    }

    // The pointer entering a MenuOpen button selects it: its post waits for
    // the show delay. Entering the next MenuOpen button of the row while
    // it is pending starts no post of its own; leaving the first before
    // the delay calls its post off.
    void pointer_post_waits_and_another_starts_none()
    {
        this->make_with_menus("(MenuPane m) (MenuPane n)", "(CascadeButton a m) (CascadeButton b n)",
                              "(a.Label \"A\") (a.MenuOpen True) (b.Label \"B\") (b.MenuOpen True) "
                              "(.Layout (Grid (Rows 0) (Cols 0 0) a b))");
        const db_handle first = this->component("a");
        const db_handle second = this->component("b");
        this->show_layout();
        this->send(this->view(first), UI_EVENT_ENTER, 2, 2);
        ASSERT_TRUE(cascade::post_pending_for(first)) << this->printed;
        EXPECT_FALSE(this->posted(first));
        const ui_point at = screen_of(second);
        const ui_point origin = screen_of(first);
        this->send(this->view(second), UI_EVENT_ENTER, at.x - origin.x + 2, 2);
        EXPECT_TRUE(cascade::post_pending_for(first));
        EXPECT_FALSE(cascade::post_pending_for(second));
        EXPECT_FALSE(this->posted(second));
        this->send(this->view(first), UI_EVENT_LEAVE, -1, -1);
        EXPECT_FALSE(cascade::post_pending_for(first));
        EXPECT_FALSE(this->posted(first));
        EXPECT_FALSE(this->posted(second));
    }
};

using CascadePostTest = CascadePostCases<CascadeViewTest>;
using CascadePostOverMenuPaneTest = CascadePostCases<CascadeOverMenuPaneTest>;

TEST_F(CascadePostTest, AnOperationPostsAtOnceWithoutTheSlide)
{
    operation_posts_at_once();
}

TEST_F(CascadePostOverMenuPaneTest, AnOperationPostsAtOnceWithoutTheSlide)
{
    operation_posts_at_once();
}

TEST_F(CascadePostTest, ACollapseReplayAndTheCloseOperationEachTakeTheMenuDown)
{
    each_close_takes_the_menu_down();
}

TEST_F(CascadePostOverMenuPaneTest, ACollapseReplayAndTheCloseOperationEachTakeTheMenuDown)
{
    each_close_takes_the_menu_down();
}

TEST_F(CascadePostTest, AnInsensitiveMenuPartStillOpensThroughThePopupOperation)
{
    insensitive_menu_part_opens_through_the_operation();
}

TEST_F(CascadePostOverMenuPaneTest, AnInsensitiveMenuPartStillOpensThroughThePopupOperation)
{
    insensitive_menu_part_opens_through_the_operation();
}

TEST_F(CascadePostTest, ThePointersPostWaitsForTheDelayAndAnotherButtonStartsNoneMeanwhile)
{
    pointer_post_waits_and_another_starts_none();
}

TEST_F(CascadePostOverMenuPaneTest, ThePointersPostWaitsForTheDelayAndAnotherButtonStartsNoneMeanwhile)
{
    pointer_post_waits_and_another_starts_none();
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

namespace {

const char* const kCbpMenuText =
    "(Dialog DDlg (Components (SubLayout l) (Menu m) (Menu sub)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
    "(Layout l (Components (CascadeButton c m)) (Resources (c.Label \"Menu\") (.Layout (Grid (Rows 0) (Cols 0) "
    "c))))\n(MenuPane m (Components (PushButton item) (CascadeButton more sub)) (Resources (item.Label \"Item\") "
    "(more.Label \"More\")))\n(MenuPane sub (Components (PushButton inner)) (Resources (inner.Label \"Inner\")))\n";

struct CascadePostMenuTest : CascadePostOverMenuPaneTest {
    void make_menus()
    {
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", kCbpMenuText);
        printed = testing::internal::GetCapturedStderr();
    }
};

} // namespace

// An action queued by a component inside the posted menu of a stand-alone
// button closes the menu; Select of a CascadeButton in it does not.
TEST_F(CascadePostMenuTest, AnActionQueuedInThePostedMenuClosesItButACascadeButtonsSelectDoesNot)
{
    make_menus();
    const db_handle button = component("c");
    show_layout();
    ASSERT_EQ(operate(button, 2024), 0) << printed;
    ASSERT_TRUE(posted(button));
    ASSERT_EQ(_ui_krn_push_action_simple(component("more"), UI_ACTION_SELECT), 0);
    EXPECT_TRUE(posted(button)) << printed;
    for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
    }
    EXPECT_TRUE(posted(button)) << printed;
    testing::internal::CaptureStderr();
    ASSERT_EQ(_ui_krn_push_action_simple(component("item"), UI_ACTION_ACTIVATE), 0);
    for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
    }
    printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(posted(button)) << printed;
}

namespace {

// A drag in progress as the drag layer tells it: its source and its type.
struct CascadeDragTest : CascadeOverMenuPaneTest {
    static db_handle& drag_source()
    {
        static db_handle source = DB_HANDLE_ERROR;
        return source;
    }
    static int32_t& drag_type()
    {
        static int32_t type = -1;
        return type;
    }
    void SetUp() override
    {
        CascadeOverMenuPaneTest::SetUp();
        if (IsSkipped())
            return;
        ui_plat_queries queries{};
        drawing_fill_platform_table(&queries);
        queries.system_settings = _ui_system_settings_row;
        queries.dnd_get_source = [] { return drag_source(); };
        queries.dnd_get_type = [] { return drag_type(); };
        _ui_plat_set_queries(&queries);
    }
};

const char* const kCbpDragText =
    "(Dialog DDlg (Components (SubLayout l) (Menu files) (Menu others) (Menu hidden) (Menu outer) (Menu inner)) "
    "(Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
    "(Layout l (Components (PushButton source) (CascadeButton to_files files) (CascadeButton to_others others) "
    "(CascadeButton to_hidden hidden) (CascadeButton to_outer outer)) (Resources (source.Label \"Source\") "
    "(to_files.Label \"Files\") (to_others.Label \"Others\") (to_hidden.Label \"Hidden\") (to_outer.Label "
    "\"Outer\") (.Layout (Grid (Rows 0) (Cols 0 0 0 0 0) source to_files to_others to_hidden to_outer))))\n"
    "(MenuPane files (Components (PushButton takes)) (Resources (takes.Label \"Takes\") (takes.ValidDropTypes 4)))\n"
    "(MenuPane others (Components (PushButton texts)) (Resources (texts.Label \"Texts\") (texts.ValidDropTypes "
    "8)))\n"
    "(MenuPane hidden (Components (PushButton shown) (PushButton unseen)) (Resources (shown.Label \"Shown\") "
    "(unseen.Label \"Unseen\") (unseen.ValidDropTypes 4) (unseen.Visible False)))\n"
    "(MenuPane outer (Components (PushButton plain) (CascadeButton deeper inner)) (Resources (plain.Label "
    "\"Plain\") (deeper.Label \"Deeper\")))\n"
    "(MenuPane inner (Components (PushButton deep)) (Resources (deep.Label \"Deep\") (deep.ValidDropTypes 4)))\n";

} // namespace

// A file dragged onto a CascadeButton opens its menu only when a visible
// component of the menu, or of a sub-menu in it, takes files (the menus
// never opened before, so that their items are not made yet); nothing
// opens while no drag runs.
TEST_F(CascadeDragTest, AFileDraggedOntoAButtonOpensItsMenuOnlyWhereSomethingInItTakesFiles)
{
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("D", "DDlg", kCbpDragText);
    printed = testing::internal::GetCapturedStderr();
    show_layout();
    const struct {
        const char* button;
        bool dragging;
        bool opens;
    } cases[] = {
        {"to_files", true, true},   {"to_others", true, false}, {"to_hidden", true, false},
        {"to_outer", true, true},   {"to_files", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.dragging ? "" : " without a drag"));
        const db_handle button = component(c.button);
        ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
        drag_source() = c.dragging ? component("source") : DB_HANDLE_ERROR;
        drag_type() = c.dragging ? 4 : -1;
        const auto menu = static_cast<db_handle>(_ui_attr_retrieve_int(button, 432));
        (void)operate(button, 2122);
        EXPECT_EQ(_ui_krn_is_managed(menu) == 1, c.opens) << printed;
        if (_ui_krn_is_managed(menu) == 1)
            (void)operate(button, 2025);
        EXPECT_NE(_ui_krn_is_managed(menu), 1);
    }
    drag_source() = DB_HANDLE_ERROR;
}
