// Bevels drawn on memory contexts of the Windows drawing row: ring counts
// of the inner and outer groups by style, and the colour block of width 1.
#include "ui/kernel/krn_redraw.h"

#include "tests/ui/graphics/drawing_fixture.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_superclass.h"

#include <gtest/gtest.h>

namespace {

struct BevelTest : DrawingTest {
    ui_gfx gfx{};

    void SetUp() override
    {
        DrawingTest::SetUp();
        _ui_graphics_install();
        open(&gfx, 32);
        paint(gfx, 0xFFFFFFFFu);
    }
    void TearDown() override
    {
        (void)_ui_gfx_close(&gfx);
        DrawingTest::TearDown();
    }

    // A colour index as the 0x00RRGGBB a pixel reads.
    static uint32_t shown(int32_t index)
    {
        const auto native = static_cast<uint32_t>(_ui_color_to_native(index));
        return ((native & 0xFF) << 16) | (native & 0xFF00) | ((native >> 16) & 0xFF);
    }
};

} // namespace

TEST_F(BevelTest, WidthThreeSplitsItsRingsByStyle)
{
    ASSERT_NE(shown(16), shown(17));
    ASSERT_NE(shown(18), shown(19));
    struct Case {
        int32_t style;
        uint32_t columns[3]; // x = 0, 1, 2 on the left side
        uint32_t bottom[3];  // y = 15, 14, 13 on the bottom side
    };
    const Case cases[] = {
        {UI_SHADOW_IN, {shown(18), shown(18), shown(19)}, {shown(16), shown(16), shown(17)}},
        {UI_SHADOW_OUT, {shown(17), shown(16), shown(16)}, {shown(19), shown(18), shown(18)}},
    };
    graphics_test_settings().look_and_feel = 0;
    const ui_rect area = {0, 0, 16, 16};
    for (const Case& c : cases) {
        paint(gfx, 0xFFFFFFFFu);
        ASSERT_EQ(_ui_draw_bevel(nullptr, &gfx, &area, 3, c.style), 0);
        for (int32_t ring = 0; ring < 3; ++ring) {
            EXPECT_EQ(rgb(gfx, ring, 8), c.columns[ring]) << c.style << " ring " << ring;
            EXPECT_EQ(rgb(gfx, 8, 15 - ring), c.bottom[ring]) << c.style << " ring " << ring;
        }
        EXPECT_EQ(rgb(gfx, 3, 8), 0xFFFFFFu) << c.style; // inside the bevel
    }
}

TEST_F(BevelTest, WidthOneTakesTheFirstBlockWhateverTheLook)
{
    const ui_rect area = {0, 0, 16, 16};
    graphics_test_settings().look_and_feel = 5; // the third block would draw colour 19 here
    ASSERT_EQ(_ui_draw_bevel(nullptr, &gfx, &area, 1, UI_SHADOW_BUTTON_IN), 0);
    EXPECT_EQ(rgb(gfx, 0, 8), shown(18));
    paint(gfx, 0xFFFFFFFFu);
    ASSERT_EQ(_ui_draw_bevel(nullptr, &gfx, &area, 2, UI_SHADOW_BUTTON_IN), 0);
    EXPECT_EQ(rgb(gfx, 0, 8), shown(19));
    paint(gfx, 0xFFFFFFFFu);
    ASSERT_EQ(_ui_draw_bevel(nullptr, &gfx, &area, 2, 6), 0); // no such style: nothing drawn
    EXPECT_EQ(rgb(gfx, 0, 8), 0xFFFFFFu);
    // Without a context or a view nothing can be opened.
    EXPECT_EQ(_ui_draw_bevel(nullptr, nullptr, &area, 2, UI_SHADOW_IN), -1);
}

TEST_F(BevelTest, ADeviceWithoutABackgroundColourPaintsTheWindowColourAroundALeftOutArea)
{
    const db_handle desktop = _ui_krn_get_desktop();
    ASSERT_NE(desktop, DB_HANDLE_ERROR);
    const ui_rect area = {0, 0, 16, 16};
    const ui_rect left_out = {4, 4, 4, 4};
    paint(gfx, 0xFF000000u);
    ASSERT_NE(shown(20), 0u);
    ASSERT_EQ(superclass_parent_draw_background(desktop, DB_HANDLE_ERROR, &area, &left_out, nullptr, &gfx), 0);
    EXPECT_EQ(rgb(gfx, 1, 1), shown(20));
    EXPECT_EQ(rgb(gfx, 5, 5), 0u); // left out
    paint(gfx, 0xFF000000u);
    ASSERT_EQ(superclass_parent_draw_background(desktop, DB_HANDLE_ERROR, &area, nullptr, nullptr, &gfx), 0);
    EXPECT_EQ(rgb(gfx, 5, 5), shown(20));
}
