// The CascadeButton realized headless: its natural size with the arrow
// part of its style, the strip a split button gives up to its arrow part,
// the pressed look of a posted plain button, and the bold frame.
#include <gtest/gtest.h>

#include "tests/ui/components/cascade_fixture.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_color.h"

namespace {

// Attribute numbers as attr and _ui_attr_modify_int take them. The tests set the first three and
// only read the two arrow ones, which the button works out from its style and label placement.
enum : int32_t {
    CBV_STYLE_ID = 520,
    CBV_ALLOW_MOUSE_WHEEL = 428,
    CBV_BOLD_SHADOW = 389,
    CBV_ARROW_SIZE = 616,
    CBV_ARROW_PART = 617,
};

using CascadeViewLookTest = CascadeViewTest;

TEST_F(CascadeViewLookTest, TheArrowPartWidensTheButtonBesideOrBelowItsLabel)
{
    // Three different sizes, so that the number a button grows by tells which section its arrow
    // came from.
    const int32_t style = load_style("[SplitButtonHorzButton]\nSize = 12, 12\n[SplitButtonVertButton]\nSize = 9, 9\n"
                                     "[SplitDownButtonVertButton]\nSize = 7, 7\n");
    ASSERT_GT(style, 0);
    // All four share the label "Menu", so their sizes can differ only by the arrow. LabelAlignment
    // 1 leaves "none" without one, which makes it the baseline.
    make_with_menus("(MenuPane m)",
                    "(CascadeButton none m) (CascadeButton down m) (CascadeButton side m) (CascadeButton top m)",
                    "(none.Label \"Menu\") (none.LabelAlignment 1) (down.Label \"Menu\") (side.Label \"Menu\") "
                    "(side.Orientation False) (top.Label \"Menu\") (top.LabelAlignment 3) "
                    "(.Layout (Grid (Rows 0) (Cols 0 0 0 0) none down side top))");
    // The baseline gets the style too; otherwise a difference in size could come from the style
    // rather than from the arrow.
    for (const char* name : {"none", "down", "side", "top"})
        ASSERT_EQ(_ui_attr_modify_int(component(name), CBV_STYLE_ID, style), 0) << name;
    ui_size plain{};
    ASSERT_EQ(_ui_krn_get_size(component("none"), &plain, nullptr), 0) << printed;
    EXPECT_EQ(attr(component("none"), CBV_ARROW_SIZE), 0);
    EXPECT_EQ(attr(component("none"), CBV_ARROW_PART), -1);
    // wider and taller are added to the baseline's size: "down" must be plain.width + 9 at the
    // same height, while "top" keeps the width and is 7 taller. "side" takes the 12 of the Horz
    // section because its Orientation is False.
    const struct {
        const char* name;
        int32_t wider;
        int32_t taller;
        int32_t arrow_size;
        int32_t arrow_part;
    } cases[] = {{"down", 9, 0, 9, 12}, {"side", 12, 0, 12, 11}, {"top", 0, 7, 7, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui_size natural{};
        ASSERT_EQ(_ui_krn_get_size(component(c.name), &natural, nullptr), 0);
        EXPECT_EQ(natural.width, plain.width + c.wider);
        EXPECT_EQ(natural.height, plain.height + c.taller);
        EXPECT_EQ(attr(component(c.name), CBV_ARROW_SIZE), c.arrow_size);
        EXPECT_EQ(attr(component(c.name), CBV_ARROW_PART), c.arrow_part);
    }
}

TEST_F(CascadeViewLookTest, ASplitButtonDrawsItsArrowPartInTheStripAtTheRight)
{
    const int32_t style = load_style("[SplitButton]\nBGColor = 1 2 3\n[SplitButtonVertButton]\n"
                                     "BGColor = 40 50 60\nSize = 10, 10\n");
    ASSERT_GT(style, 0);
    make_with_menus("(MenuPane m)", "(CascadeButton s m)",
                    "(s.Label \"Split\") (s.AllowActivate True) (.Layout (Grid (Rows 0) (Cols 0) s))");
    const db_handle split = component("s");
    ASSERT_EQ(_ui_attr_modify_int(split, CBV_STYLE_ID, style), 0);
    show_layout();
    // The columns sampled below rely on a strip of exactly 10, so another size ends the test here.
    ASSERT_EQ(attr(split, CBV_ARROW_SIZE), 10);
    EXPECT_EQ(drawn_at(split, 1, 1), static_cast<int32_t>(plat_rgb(1, 2, 3)));
    // Negative columns fall at the right end: -2 is within the 10 columns of the strip, -11 is the
    // first one left of it and shows the body's colour again.
    EXPECT_EQ(drawn_at(split, -2, 1), static_cast<int32_t>(plat_rgb(40, 50, 60)));
    EXPECT_EQ(drawn_at(split, -11, 1), static_cast<int32_t>(plat_rgb(1, 2, 3)));
}

TEST_F(CascadeViewLookTest, APlainButtonLooksPressedWhileItsMenuIsPostedAndTheBoldFrameRingsIt)
{
    const int32_t style = load_style("[ToggleButton]\nBGColor = 1 2 3\nContentMargins = 6, 6, 6, 6\n"
                                     "[ToggleButton(Pressed)]\nBGColor = 10 20 30\n");
    ASSERT_GT(style, 0);
    make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                    "(c.Label \"Menu\") (c.LabelAlignment 1) (.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_STYLE_ID, style), 0);
    show_layout();
    // The toggle button part (2) as the style draws it in a state.
    const auto part_color = [&](int32_t state) {
        // Draws the part alone on an 8 by 8 surface of its own and reads one inner pixel, giving a
        // reference colour that doesn't depend on the button.
        ui_gfx gfx{};
        open(&gfx, 8, 8);
        const ui_rect rect = {0, 0, 8, 8};
        (void)_ui_style_draw_background(&gfx, style, 2, state, &rect, nullptr, nullptr);
        const int32_t color = color_at(gfx, 3, 3);
        (void)_ui_gfx_close(&gfx);
        return color;
    };
    const int32_t normal = part_color(0);
    const int32_t pressed = part_color(2);
    // With equal colours the checks below could not tell the two looks apart.
    ASSERT_NE(normal, pressed);
    EXPECT_EQ(drawn_at(button, 3, 2), normal);
    // The test opens no menu: setting this attribute to 1 is enough for the pressed look, and 0
    // brings the normal one back before the frame is checked.
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_ALLOW_MOUSE_WHEEL, 1), 0);
    EXPECT_EQ(drawn_at(button, 3, 2), pressed);
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_ALLOW_MOUSE_WHEEL, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_BOLD_SHADOW, 1), 0);
    const int32_t frame = _ui_color_to_native(19);
    EXPECT_EQ(drawn_at(button, 0, 0), frame);
    EXPECT_EQ(drawn_at(button, 1, 1), frame);
    // Pixel 1, 1 belongs to the frame and row 2 already shows the face, so the frame is two pixels
    // thick at the top.
    EXPECT_EQ(drawn_at(button, 3, 2), normal);
}

} // namespace
