// The BrowserWindow realized headless, as it looks with no browser over
// it: the style's Border part around a content area in BackgroundColor,
// and the content alone once it is not Decorated.
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/viewers/browserwin.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/svc_viewers.h"

namespace {

// Numbers passed to the kernel's modify and retrieve calls; they have to equal the ones the
// BrowserWindow answers to.
enum : int32_t {
    BWL_DECORATED = 34,
    BWL_BACKGROUND = 211,
    BWL_NAKED_WIDTH = 162,
    BWL_NAKED_MIN_WIDTH = 326,
};

struct BrowserWindowLook : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        // Works on a copy of the current table and swaps one entry, so the other viewers keep the
        // methods they had.
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.browserwin_get_methods = _ui_browserwin_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    void TearDown() override
    {
        // The base teardown goes first, so anything it still does to the window happens with the
        // viewers table in place.
        ButtonViewTest::TearDown();
        _ui_krn_set_viewers_services(nullptr);
    }
};

TEST_F(BrowserWindowLook, TheBorderPartSurroundsTheBackgroundColor)
{
    // The four margins act as left 3, top 4, right 5 and bottom 6: the width grows by 3 + 5 and
    // the content starts at (3, 4).
    const std::string style =
        layout_fixture::load_named_style("browser", "[Border]\nBGColor = 10 20 30\nContentMargins = 3, 4, 5, 6\n");
    ASSERT_FALSE(style.empty());
    make("(BrowserWindow b)", "(b.Style \"" + style + "\") (.Layout (Grid (Rows 0) (Cols 0) b))");
    const db_handle window = component("b");
    ASSERT_NE(window, DB_HANDLE_ERROR) << printed;
    ASSERT_EQ(_ui_attr_modify_int(window, BWL_BACKGROUND, static_cast<int32_t>(ui_color_rgb(200, 100, 50))), 0);
    show_layout();
    // The border widens the content's size, and a minimum only when there is one.
    ui_size natural{};
    ui_size least{};
    ASSERT_EQ(_ui_krn_get_size(window, &natural, &least), 0);
    EXPECT_EQ(natural.width, _ui_attr_retrieve_int(window, BWL_NAKED_WIDTH) + 3 + 5);
    // A negative size means no minimum, so the border must not be added blindly: a marker of -1
    // plus 3 + 5 would read as a minimum of 7.
    EXPECT_LT(least.width, 0);
    EXPECT_LT(least.height, 0);
    ASSERT_EQ(_ui_krn_class_modify(window, BWL_NAKED_MIN_WIDTH, reinterpret_cast<const void*>(intptr_t{50}), 1), 0);
    ASSERT_EQ(_ui_krn_get_size(window, &natural, &least), 0);
    EXPECT_EQ(least.width, 50 + 3 + 5);
    EXPECT_LT(least.height, 0);
    const auto border = static_cast<int32_t>(plat_rgb(10, 20, 30));
    const auto content = static_cast<int32_t>(plat_rgb(200, 100, 50));
    const ui_rect area = {0, 0, 40, 30};
    struct Case {
        int32_t decorated;
        int32_t x;
        int32_t y;
        int32_t want;
    };
    // The points sit close to the edges. In 40 x 30 the content spans x 3 to 34 (40 - 5 - 1) and y
    // 4 to 23 (30 - 6 - 1), so column 35 and row 24 are border again.
    const Case cases[] = {
        {1, 0, 0, border},   {1, 2, 15, border},   {1, 3, 4, content}, {1, 34, 23, content},
        {1, 35, 23, border}, {1, 20, 24, border},  {0, 0, 0, content}, {0, 39, 29, content},
    };
    // Each setting draws into a context of its own, so no border pixel of the decorated pass can
    // be read in the undecorated one.
    for (const int32_t decorated : {1, 0}) {
        ASSERT_EQ(_ui_krn_class_modify(window, BWL_DECORATED, reinterpret_cast<const void*>(intptr_t{decorated}), 1), 0);
        ui_size natural{};
        ASSERT_EQ(_ui_krn_get_size(window, &natural, nullptr), 0);
        ui_gfx gfx{};
        open(&gfx, area.width, area.height);
        ASSERT_EQ(_ui_krn_draw_foreground(window, &area, &gfx), 0);
        for (const Case& c : cases) {
            if (c.decorated != decorated)
                continue;
            SCOPED_TRACE(testing::Message() << "decorated " << decorated << " at " << c.x << "," << c.y);
            EXPECT_EQ(color_at(gfx, c.x, c.y), c.want);
        }
        (void)_ui_gfx_close(&gfx);
    }
}

} // namespace
