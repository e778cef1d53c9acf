// Views on a real X server (the test command's Xvfb): paints merged during
// trail playback, and a scrolled view's pixels moved in the window's back
// buffer. Skipped, saying so, without a display.
#include "tests/ui/platform/view_fixture.h"
#include "tests/ui/platform/x_window_fixture.h"
#include "ui/platform/plat_start.h"

namespace {

uint32_t& test_clock()
{
    static uint32_t now = 1000;
    return now;
}

std::vector<ui_rect>& painted_areas()
{
    static std::vector<ui_rect> areas;
    return areas;
}

int record_paint(ui_view*, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    painted_areas().push_back(view_region_box(gfx->clip));
    return 0;
}

struct ViewsOnX : OnXServer<> {
    ui_window* top = nullptr;
    ui_view* root = nullptr;

    void SetUp() override
    {
        OnXServer::SetUp();
        if (probe == nullptr || HasFatalFailure())
            return;
        _ui_platform_start();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        painted_areas().clear();
        top = make(UI_WINDOW_ACTIVATABLE, nullptr, {100, 100, 120, 80});
        ASSERT_NE(top, nullptr);
        _ui_window_set_hidden_many(&top, 1, 0, 1);
        pump();
        ui_view_handler_table table{};
        table.slots[0] = record_paint;
        root = view_make(nullptr, {0, 0, 120, 80}, &table);
        _ui_view_set_window(root, top);
    }
    void TearDown() override
    {
        if (probe == nullptr)
            return;
        platform_set_trail_playing(0);
        _ui_view_set_paint_clock(nullptr);
        _ui_view_reset_paint_deferral();
        _ui_view_release_paint_buffer();
        _ui_view_set_window(root, nullptr);
        _ui_view_destroy(&root);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_plat_set_queries(nullptr);
        OnXServer::TearDown();
    }
    // What the window system has for the window (its mapping, exposure).
    static void pump()
    {
        const uint32_t start = plat_get_tick_count();
        while (plat_get_tick_count() - start < 100) {
            PlatMsg message;
            while (plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE))
                (void)plat_dispatch_message_w(&message);
            (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10, PLAT_QS_ALLINPUT, 0);
        }
    }
    // Offers the deferral a paint of rect: whether it kept it.
    int offer(ui_rect rect)
    {
        ui_view_event paint{};
        paint.type = UI_EVENT_DRAW;
        paint.window = top;
        paint.gfx.clip = _ui_gfx_region_create_rect(&rect);
        const int kept = _ui_view_defer_paint(&paint);
        (void)_ui_gfx_region_delete(&paint.gfx.clip);
        return kept;
    }
};

TEST_F(ViewsOnX, PlaybackPaintsMergeIntoOnePaintOfTheirUnion)
{
    platform_set_trail_playing(1);
    _ui_view_reset_paint_deferral();
    _ui_view_set_paint_clock([] { return test_clock(); });
    // The first paint of playback goes through and starts the interval.
    EXPECT_EQ(offer({0, 0, 1, 1}), 0);
    EXPECT_EQ(offer({0, 0, 10, 10}), 1);
    test_clock() += 40;
    EXPECT_EQ(offer({20, 0, 10, 10}), 1);
    test_clock() += 40;
    EXPECT_EQ(offer({0, 20, 5, 5}), 1);
    EXPECT_TRUE(painted_areas().empty());
    _ui_view_flush_paint();
    ASSERT_EQ(painted_areas().size(), 1u);
    EXPECT_EQ(painted_areas()[0].x, 0);
    EXPECT_EQ(painted_areas()[0].y, 0);
    EXPECT_EQ(painted_areas()[0].width, 30);
    EXPECT_EQ(painted_areas()[0].height, 25);
    // Once the interval is over the paint goes through with what waits.
    EXPECT_EQ(offer({0, 0, 10, 10}), 1);
    test_clock() += 150;
    painted_areas().clear();
    EXPECT_EQ(offer({50, 50, 10, 10}), 0);
    EXPECT_EQ(painted_areas().size(), 1u);
    // Outside playback nothing is kept.
    platform_set_trail_playing(0);
    EXPECT_EQ(offer({0, 0, 10, 10}), 0);
    _ui_view_set_paint_clock(nullptr);
}

TEST_F(ViewsOnX, ScrollingMovesTheWindowsPixels)
{
    // Drawn again until the window shows what was drawn (it may still be
    // on its way to the screen).
    for (int attempt = 0; attempt < 50; ++attempt) {
        ui_gfx gfx{};
        ASSERT_EQ(_ui_view_open_gfx(root, nullptr, 0, &gfx), 0);
        ASSERT_NE(gfx.native, nullptr);
        (void)_ui_gfx_set_native_fg_color(&gfx, static_cast<int32_t>(plat_rgb(255, 0, 0)));
        (void)_ui_gfx_fill_rect(&gfx, 0, 0, 0, 120, 80);
        (void)_ui_gfx_set_native_fg_color(&gfx, static_cast<int32_t>(plat_rgb(0, 0, 255)));
        (void)_ui_gfx_fill_rect(&gfx, 0, 0, 0, 120, 5);
        (void)_ui_gfx_region_delete(&gfx.clip);
        (void)_ui_gfx_close(&gfx);
        PlatHdc dc = plat_get_dc(top->native);
        const PlatColorRef seen = plat_get_pixel(dc, 60, 40) & 0xFFFFFF;
        (void)plat_release_dc(top->native, dc);
        if (seen == plat_rgb(255, 0, 0))
            break;
        pump();
    }
    (void)plat_validate_rect(top->native, nullptr);
    const ui_rect all{0, 0, 120, 80};
    _ui_view_scroll(root, &all, 0, 10);
    PlatHdc dc = plat_get_dc(top->native);
    ASSERT_NE(dc, nullptr);
    // The blue band moved down by 10 rows; below it the red stayed.
    EXPECT_EQ(plat_get_pixel(dc, 60, 12) & 0xFFFFFF, plat_rgb(0, 0, 255));
    EXPECT_EQ(plat_get_pixel(dc, 60, 16) & 0xFFFFFF, plat_rgb(255, 0, 0));
    (void)plat_release_dc(top->native, dc);
}

} // namespace
