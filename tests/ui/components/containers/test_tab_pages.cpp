// The Tab as a page container: the size of a Collapsable Tab following the
// page on show (at once, or over the animation service), a Tab as large
// as its largest page, FixedWidth, the Select action of a switch, and the
// grid column a page that cannot stretch leaves fixed.
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/components/containers/tab_fixture.h"
#include "ui/kernel/krn_grid.h"
#include "ui/loop/loop_queue.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_anim.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_app.h"

namespace {

const std::vector<TabTest::page> short_and_tall = {{"p1", 200, 100, ""}, {"p2", 150, 300, ""}};

struct TabPagesTest : TabTest {
    // The layout "l" managed and placed at the Tab's natural size.
    db_handle shown(const std::string& settings)
    {
        const db_handle t = tab_with(short_and_tall, settings);
        const db_handle l = component("l");
        manage(l);
        place(l, attr(l, 70), attr(l, 71));
        return t;
    }
};

} // namespace

TEST_F(TabPagesTest, ACollapsableTabTakesTheSizeOfThePageOnShow)
{
    const db_handle t = shown("(t.Collapsable True)");
    EXPECT_EQ(size(t), "200x100");
    ASSERT_EQ(change(t, 468, "p2"), 0) << printed;
    EXPECT_EQ(size(t), "150x300");
    EXPECT_EQ(selected_item(t), 1);
    // The dialog answers the new size by laying the layout out again.
    place(component("l"), attr(component("l"), 70), attr(component("l"), 71));
    EXPECT_EQ(attr(component("p2"), 3), 1);
    EXPECT_EQ(attr(component("p1"), 3), 0);
}

TEST_F(TabPagesTest, WithoutCollapsableTheTabHoldsItsLargestPage)
{
    const db_handle t = shown("");
    EXPECT_EQ(size(t), "200x300");
    ASSERT_EQ(change(t, 468, "p2"), 0) << printed;
    EXPECT_EQ(size(t), "200x300");
    EXPECT_EQ(geometry(component("p2")), "0,0,200,300");
}

TEST_F(TabPagesTest, FixedWidthKeepsTheWidestPageWhileTheHeightFollows)
{
    const db_handle t = shown("(t.Collapsable True) (t.FixedWidth True)");
    EXPECT_EQ(size(t), "200x100");
    ASSERT_EQ(change(t, 468, "p2"), 0) << printed;
    EXPECT_EQ(size(t), "200x300");
}

TEST_F(TabPagesTest, ReselectingFiresNoSelectAndASwitchFiresOne)
{
    const db_handle t = shown("");
    select_counter::count() = 0;
    ASSERT_EQ(_ui_krn_add_action(t, UI_ACTION_SELECT, select_counter::callback, 0, 0), 0);
    const auto drain = [] {
        while (_ui_krn_process_queued_entry() == 1) {
        }
    };
    EXPECT_EQ(tab::select_page(t, 0, false, false, true), 0);
    drain();
    EXPECT_EQ(select_counter::count(), 0);
    EXPECT_EQ(tab::select_page(t, 1, false, false, true), 1);
    drain();
    EXPECT_EQ(select_counter::count(), 1);
}

// The Layout "l" with the Tab beside the Label f in columns of
// sizeability 2 and 1; p1's grid has no resizable column, p2's has one.
struct TabSizeabilityTest : TabPagesTest {
    db_handle t = DB_HANDLE_ERROR;
    ui_grid_t* grid = nullptr;

    void SetUp() override
    {
        TabPagesTest::SetUp();
        t = tab_with({{"p1", 200, 100, "(.Layout (Grid (Rows 1) (Cols 0) p1box))"}, {"p2", 150, 300, ""}},
                     "(t.Collapsable True) (f.Columns 10) (f.Rows 10)", "(.Layout (Grid (Rows 1) (Cols 2 1) t f))",
                     " (Label f)");
        ASSERT_NE(t, DB_HANDLE_ERROR);
        manage(component("l"));
        grid = layout::grid_of(component("l"));
        ASSERT_NE(grid, nullptr);
    }
};

TEST_F(TabSizeabilityTest, APageThatCannotStretchFixesTheTabsColumn)
{
    EXPECT_EQ(_ui_grid_get_sizeability(grid, t, 0), 0);
    ASSERT_EQ(change(t, 468, "p2"), 0) << printed;
    EXPECT_EQ(_ui_grid_get_sizeability(grid, t, 0), 2);
}

TEST_F(TabSizeabilityTest, AParentLeftWithoutAResizableColumnTakesTheResourceTotal)
{
    ASSERT_EQ(_ui_grid_set_sizeability(grid, component("f"), 0, 0), 1);
    ASSERT_EQ(change(t, 468, "p2"), 0) << printed;
    ASSERT_EQ(change(t, 468, "p1"), 0) << printed;
    EXPECT_EQ(_ui_grid_get_sizeability(grid, t, 0), 3);
}

namespace {

// The Windows display kind without a display, for the animation's timer.
struct TabAnimationTest : TabPagesTest {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        plat_env_set("UI_ANIMATE_RESIZE", "True");
        _ui_anim_forget_switch();
        plat_env_unset("DISPLAY");
        TabPagesTest::SetUp();
    }
    void TearDown() override
    {
        if (started) {
            (void)_ui_timer_close();
            _uint_app_window_close();
        }
        _ui_krn_set_trail_playing(0);
        TabPagesTest::TearDown();
        plat_env_unset("UI_ANIMATE_RESIZE");
        _ui_anim_forget_switch();
    }
    db_handle animated()
    {
        const db_handle t = shown("(t.Collapsable True)");
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        EXPECT_EQ(_uint_create_app_window(), 0);
        EXPECT_EQ(_ui_timer_init(), 0);
        started = true;
        return t;
    }
    static tab::tab_animation* running(db_handle t)
    {
        return static_cast<tab::tab_animation*>(_ui_attr_retrieve_ptr(t, tab::ATTR_ANIMATION_DATA));
    }
    bool started = false;
};

} // namespace

TEST_F(TabAnimationTest, ASwitchGrowsTheTabOverTheAnimation)
{
    const db_handle t = animated();
    ASSERT_EQ(change(t, 468, "p2"), 0) << printed;
    tab::tab_animation* record = running(t);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->handle, nullptr);
    EXPECT_EQ(record->handle->duration, 150);
    ui_anim* animation = record->handle;
    EXPECT_EQ(animation->step(32768, animation->data), 1);
    EXPECT_EQ(size(t), "175x200");
    EXPECT_EQ(animation->step(65536, animation->data), 1);
    EXPECT_EQ(size(t), "150x300");
    EXPECT_EQ(running(t), nullptr);
}

TEST_F(TabAnimationTest, DuringPlaybackTheSwitchIsImmediate)
{
    const db_handle t = animated();
    _ui_krn_set_trail_playing(1);
    ASSERT_EQ(change(t, 468, "p2"), 0) << printed;
    EXPECT_EQ(running(t), nullptr);
    EXPECT_EQ(size(t), "150x300");
}
