// The Separator: its attachments and frozen attributes at display kind 0
// (where resizing makes no view), and the line it draws realized headless
// (pixels read back).
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_operation.h"

namespace {

// Attribute numbers passed to attr, change_int and _ui_attr_modify_int below; they must agree with
// those the Separator class uses.
enum : int32_t {
    SEP_VISIBLE = 3,
    SEP_ORIENTATION = 20,
    SEP_MAPPED = 43,
    SEP_WIDTH = 70,
    SEP_HEIGHT = 71,
    SEP_ATTACH_LEFT = 59,
    SEP_ATTACH_TOP = 61,
    SEP_LENGTH = 125,
    SEP_BACKGROUND = 211,
    SEP_FONT_NAME = 307,
    SEP_USE_OFFSETS = 337,
    SEP_STYLE_ID = 520,
    SEP_CLASS_PARTS = 787,
};

using SeparatorModelTest = ButtonKindTest;

// h and v leave their attachments to the class and get them by direction: left for the horizontal
// line, top for the vertical. o is horizontal too, but with UseOffsets True its own AttachLeft
// False stands.
TEST_F(SeparatorModelTest, AttachmentsFollowTheOrientationAndManagingFreezesLengthAndFont)
{
    build("(Separator h) (Separator v) (Separator o)",
          "(v.Orientation 1) (o.UseOffsets True) (o.AttachLeft False) "
          "(.Layout (Grid (Rows 0 0 0) (Cols 0) h v o))");
    const db_handle across = component("h");
    const db_handle down = component("v");
    EXPECT_EQ(attr(across, SEP_ATTACH_LEFT), 1);
    EXPECT_EQ(attr(across, SEP_ATTACH_TOP), 0);
    EXPECT_EQ(attr(down, SEP_ATTACH_LEFT), 0);
    EXPECT_EQ(attr(down, SEP_ATTACH_TOP), 1);
    EXPECT_EQ(attr(component("o"), SEP_ATTACH_LEFT), 0);
    // UseOffsets never changes after creation.
    EXPECT_EQ(change_int(across, SEP_USE_OFFSETS, 1), -1);
    EXPECT_EQ(attr(across, SEP_USE_OFFSETS), 0);

    // Length is first changed with success, so the refusal after it can only come from managing l,
    // the layout that holds the separators.
    EXPECT_EQ(change_int(across, SEP_LENGTH, 4), 0) << printed;
    manage(component("l"));
    EXPECT_EQ(change_int(across, SEP_LENGTH, 5), -1);
    EXPECT_TRUE(reported("Cannot modify Length after managing Separator: ")) << printed;
    EXPECT_EQ(change(across, SEP_FONT_NAME, "Arial"), -1);
    EXPECT_TRUE(reported("Cannot modify FontName after managing Separator: ")) << printed;
    const double size = 12.0;
    // An operation is a second way to set the font, and it must be refused as well, with a message
    // of its own.
    EXPECT_EQ(operate(across, 2121, "Arial", 0, size), -1);
    EXPECT_TRUE(reported("Cannot change the font after managing Separator: ")) << printed;
    // Outside menus the orientation may change at any time.
    EXPECT_EQ(change_int(across, SEP_ORIENTATION, 1), 0) << printed;

    // Without graphics resizing makes no view.
    const ui_rect rect = {0, 0, 100, 10};
    EXPECT_EQ(_ui_krn_resize(down, &rect), 0);
    EXPECT_EQ(_ui_attr_retrieve_ptr(down, SEP_CLASS_PARTS), nullptr);
}

// h turns Visible on while unmapped, v turns Mapped on while hidden. A size planted beforehand
// shows the outcome: it gives way to the natural size while the other switch is off and survives
// when the other is on.
TEST_F(SeparatorModelTest, ShowingItWhileUnmappedOrMappingItWhileHiddenGivesItsOwnSize)
{
    build("(Separator h) (Separator v)",
          "(h.Length 4) (h.Visible False) (v.Length 3) (v.Orientation 1) (.Layout (Grid (Rows 0 0) (Cols 0) h v))");
    const struct {
        const char* name;
        int32_t turned_on;
        int32_t other;
    } cases[] = {{"h", SEP_VISIBLE, SEP_MAPPED}, {"v", SEP_MAPPED, SEP_VISIBLE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const db_handle separator = component(c.name);
        ui_size natural{0, 0};
        ui_size minimum{0, 0};
        ASSERT_EQ(_ui_krn_get_size(separator, &natural, &minimum), 0);
        // 77 is the size planted next. If the natural size were 77 too, the checks would pass
        // without anything having been reset.
        ASSERT_NE(natural.width, 77);
        ASSERT_NE(natural.height, 77);
        ASSERT_EQ(change_int(separator, c.other, 0), 0) << printed;
        ASSERT_EQ(_ui_attr_modify_int(separator, SEP_WIDTH, 77), 0);
        ASSERT_EQ(_ui_attr_modify_int(separator, SEP_HEIGHT, 77), 0);
        ASSERT_EQ(change_int(separator, c.turned_on, 1), 0) << printed;
        EXPECT_EQ(attr(separator, SEP_WIDTH), natural.width);
        EXPECT_EQ(attr(separator, SEP_HEIGHT), natural.height);
        // With the other on as well, turning it on again keeps the size.
        ASSERT_EQ(change_int(separator, c.turned_on, 0), 0) << printed;
        ASSERT_EQ(change_int(separator, c.other, 1), 0) << printed;
        // Only the width is planted again: the height still holds the natural value, so it could
        // not tell a kept size from a reset one.
        ASSERT_EQ(_ui_attr_modify_int(separator, SEP_WIDTH, 77), 0);
        ASSERT_EQ(change_int(separator, c.turned_on, 1), 0) << printed;
        EXPECT_EQ(attr(separator, SEP_WIDTH), 77);
    }
}

using SeparatorViewTest = ButtonViewTest;

TEST_F(SeparatorViewTest, TheLineCrossesItsAreaCentredAndLeavesTheBackgroundAlone)
{
    // The two style parts differ in colour, so a pixel also tells which part was drawn.
    const int32_t style = load_style("[SeparatorHorz]\nBGColor = 10 20 30\nSize = 2, 2\n"
                                     "[SeparatorVert]\nBGColor = 40 50 60\nSize = 2, 2\n");
    ASSERT_GT(style, 0);
    build("(Separator s)", "(.Layout (Grid (Rows 0) (Cols 0) s))");
    const db_handle separator = component("s");
    ASSERT_EQ(_ui_attr_modify_int(separator, SEP_STYLE_ID, style), 0);
    show_layout();
    const ui_rect area = {0, 0, 60, 20};
    ui_gfx gfx{};
    open(&gfx, area.width, area.height);
    const PlatRect whole = {0, 0, area.width, area.height};
    PlatHbrush white = plat_create_solid_brush(plat_rgb(255, 255, 255));
    (void)plat_fill_rect(static_cast<PlatHdc>(gfx.native), &whole, white);
    (void)plat_delete_object(white);
    ASSERT_EQ(attr(separator, SEP_BACKGROUND), 255);
    EXPECT_EQ(_ui_krn_draw_foreground(separator, &area, &gfx), 0);
    const auto line = static_cast<int32_t>(plat_rgb(10, 20, 30));
    const auto blank = static_cast<int32_t>(plat_rgb(255, 255, 255));
    // The line is 2 pixels thick in an area 20 high: (20 - 2) / 2 = 9, so it covers rows 9 and 10,
    // and rows 8 and 11 stay white. Columns 0 and 59 are the outermost ones, so the line must run
    // the full width.
    for (int32_t x : {0, 30, 59}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(color_at(gfx, x, 9), line);
        EXPECT_EQ(color_at(gfx, x, 10), line);
        EXPECT_EQ(color_at(gfx, x, 8), blank);
        EXPECT_EQ(color_at(gfx, x, 11), blank);
    }
    // Vertical: the other part, down the middle.
    ASSERT_EQ(change_int(separator, SEP_ORIENTATION, 1), 0) << printed;
    // The surface is not cleared between the draws, so the points read lie at y 0 and 19, away
    // from the first line. Across, (60 - 2) / 2 = 29 gives columns 29 and 30.
    EXPECT_EQ(_ui_krn_draw_foreground(separator, &area, &gfx), 0);
    EXPECT_EQ(color_at(gfx, 29, 0), static_cast<int32_t>(plat_rgb(40, 50, 60)));
    EXPECT_EQ(color_at(gfx, 30, 19), static_cast<int32_t>(plat_rgb(40, 50, 60)));
    (void)_ui_gfx_close(&gfx);
}

} // namespace
