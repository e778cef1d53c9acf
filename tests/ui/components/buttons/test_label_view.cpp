// The Label realized headless: its sizes in the project's fonts, the
// style part and state it draws (pixels read back), its margins when
// decorated, and the animated image it follows only while shown.
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/graphics/gfx_font.h"
#include "ui/images/img_anim.h"
#include "ui/images/img_record.h"

namespace {

// Attribute ids again. Width and height are read through the plain numbers 70 and 71.
enum : int32_t {
    LBV_LABEL = 2,
    LBV_VISIBLE = 3,
    LBV_SENSITIVE = 5,
    LBV_DECORATED = 34,
    LBV_SELECTED_NAMES = 72,
    LBV_STYLE_ID = 520,
    LBV_FONT = 791,
};

// Status, ToolButton and its Disabled look each in a colour of their own.
const char* const s_label_style = "[Status]\nBGColor = 10 20 30\nContentMargins = 3, 4, 5, 6\n"
                                  "[ToolButton]\nBGColor = 40 50 60\n[ToolButton(Disabled)]\nBGColor = 70 80 90\n";

struct LabelViewTest : ButtonViewTest {
    // The component drawn into a fresh context of its size: the colour
    // of a pixel near its top left corner.
    int32_t drawn_color(db_handle label)
    {
        // The size comes from the Label itself, so the tests call show_layout before they draw.
        const ui_rect area = {0, 0, attr(label, 70), attr(label, 71)};
        ui_gfx gfx{};
        open(&gfx, area.width, area.height);
        EXPECT_EQ(_ui_krn_draw_foreground(label, &area, &gfx), 0);
        // Pixel 1, 1 shows the background and so tells which style part was drawn. In the Status
        // part the margins, 3 at the left and 4 at the top, keep the text away from it. It is read
        // while the context is still open.
        const int32_t color = color_at(gfx, 1, 1);
        (void)_ui_gfx_close(&gfx);
        return color;
    }
};

// Three Labels, each sized by another rule: w wraps at MaxColumns, c is widened by Columns, and n
// takes room for its longest entry.
TEST_F(LabelViewTest, SizeFromColumnsMaxColumnsAndEntries)
{
    std::string text;
    // 100 times five characters gives 500, ten times what a line of 50 columns holds, so w has to
    // wrap.
    for (int i = 0; i < 100; ++i)
        text += "word ";
    build("(Label w) (Label c) (Label n)",
          "(w.Label \"" + text + "\") (w.MaxColumns 50) (c.Label \"ab\") (c.Columns 20) "
          "(n.Names \"s\" \"l\") (n.Labels \"x\" \"" + std::string(30, 'x') + "\") "
          "(.Layout (Grid (Rows 0 0 0) (Cols 0) w c n))");
    const db_handle wrapped = component("w");
    const db_handle widened = component("c");
    const db_handle entries = component("n");
    // The width measured in w's font serves for c and n too. This holds because no Label here sets
    // a font of its own; give one a font and its expected widths need their own measure.
    const int32_t char_width = _ui_font_get_char_width(attr(wrapped, LBV_FONT));
    ASSERT_GT(char_width, 0);
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(_ui_krn_get_size(wrapped, &natural, &minimum), 0);
    // The width is bounded on both sides: 50 columns is the cap, and more than 10 shows that the
    // text was not squeezed into a narrow column. An exact width would depend on where the words
    // break.
    EXPECT_LE(natural.width, 50 * char_width);
    EXPECT_GT(natural.width, 10 * char_width);
    EXPECT_EQ(minimum.width, natural.width);
    ui_size one_line{};
    ASSERT_EQ(_ui_krn_get_size(widened, &one_line, nullptr), 0);
    // The text "ab" needs about two columns, so a width of exactly 20 can only come from Columns.
    EXPECT_EQ(one_line.width, 20 * char_width);
    // 500 characters wrap onto three lines at least.
    EXPECT_GE(natural.height, 3 * one_line.height);

    // The short entry shown, the Label is as large as its longest one.
    ui_size with_entries{};
    ASSERT_EQ(_ui_krn_get_size(entries, &with_entries, nullptr), 0);
    ASSERT_EQ(wide_attr(entries, LBV_LABEL), u"x");
    // The text shown is a single "x", so a width above five characters must come from the hidden
    // entry of 30.
    EXPECT_GT(with_entries.width, 5 * char_width);
    // Selecting the long entry must not change the size, or a layout would shift with every
    // selection.
    EXPECT_EQ(change_names(entries, LBV_SELECTED_NAMES, {"l"}), 0) << printed;
    ui_size after{};
    ASSERT_EQ(_ui_krn_get_size(entries, &after, nullptr), 0);
    EXPECT_EQ(after.width, with_entries.width);
    EXPECT_EQ(after.height, with_entries.height);
}

// Two Labels with the same text and style differ only in Decorated, so the difference in size is
// the margins alone and the difference in colour is the style part alone.
TEST_F(LabelViewTest, DecoratedDrawsTheStatusPartWithItsMargins)
{
    const int32_t style = load_style(s_label_style);
    ASSERT_GT(style, 0);
    build("(Label plain) (Label framed)",
          "(plain.Label \"status\") (framed.Label \"status\") (framed.Decorated 1) "
          "(.Layout (Grid (Rows 0 0) (Cols 0) plain framed))");
    const db_handle plain = component("plain");
    const db_handle framed = component("framed");
    // The style is set on both before any size is asked for, since its margins enter the size.
    for (db_handle label : {plain, framed})
        ASSERT_EQ(_ui_attr_modify_int(label, LBV_STYLE_ID, style), 0);
    ui_size bare{};
    ui_size decorated{};
    ASSERT_EQ(_ui_krn_get_size(plain, &bare, nullptr), 0);
    ASSERT_EQ(_ui_krn_get_size(framed, &decorated, nullptr), 0);
    // ContentMargins 3, 4, 5, 6 run left, top, right, bottom: 3 + 5 adds 8 to the width and 4 + 6
    // adds 10 to the height.
    EXPECT_EQ(decorated.width, bare.width + 8);
    EXPECT_EQ(decorated.height, bare.height + 10);

    show_layout();
    // 10 20 30 is the colour of Status and 40 50 60 that of ToolButton, so an undecorated Label
    // draws as a ToolButton.
    EXPECT_EQ(drawn_color(framed), static_cast<int32_t>(plat_rgb(10, 20, 30)));
    EXPECT_EQ(drawn_color(plain), static_cast<int32_t>(plat_rgb(40, 50, 60)));
}

TEST_F(LabelViewTest, AnInsensitiveLabelDrawsDisabled)
{
    build("(Label a)", "(a.Label \"text\") (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle label = component("a");
    const int32_t style = load_style(s_label_style);
    ASSERT_GT(style, 0);
    ASSERT_EQ(_ui_attr_modify_int(label, LBV_STYLE_ID, style), 0);
    show_layout();
    ASSERT_NE(view(label), nullptr);
    // The last pass turns the Label sensitive again, to show that the Disabled look is taken back
    // and does not stick.
    for (int32_t sensitive : {1, 0, 1}) {
        SCOPED_TRACE(sensitive);
        ASSERT_EQ(change_int(label, LBV_SENSITIVE, sensitive), 0) << printed;
        EXPECT_EQ(drawn_color(label),
                  static_cast<int32_t>(sensitive != 0 ? plat_rgb(40, 50, 60) : plat_rgb(70, 80, 90)));
    }
}

TEST_F(LabelViewTest, AHiddenLabelStopsFollowingItsAnimatedImageAndShowingResumes)
{
    // Two frames with delays: an animated image.
    const db_handle first = imgstore::_ui_image_db_add("spinner", 0);
    const db_handle second = imgstore::_ui_image_db_add("spinner:1", 0);
    ASSERT_NE(first, DB_HANDLE_ERROR);
    ASSERT_NE(second, DB_HANDLE_ERROR);
    // The first image is itself frame 0 of its own list, and the animation is looked up by that
    // image, not by the second one.
    const int32_t frames[] = {static_cast<int32_t>(first), static_cast<int32_t>(second)};
    const int32_t delays[] = {40, 40};
    // The count of 2 covers both arrays, so frames and delays must stay equally long.
    ASSERT_EQ(imgstore::_ui_image_db_set_lists(first, 2, frames, delays), 0);
    build("(Label a)", "(a.Bitmap \"spinner\") (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle label = component("a");
    show_layout();
    ASSERT_NE(view(label), nullptr);
    int32_t at = -1;
    // The result is 1 while the image is being followed and 0 once it is not; each change of
    // Visible or Sensitive below is checked through it.
    EXPECT_EQ(_ui_image_find_animation(first, &at), 1) << "followed while shown";
    ASSERT_EQ(change_int(label, LBV_VISIBLE, 0), 0) << printed;
    EXPECT_EQ(_ui_image_find_animation(first, &at), 0) << "no redraws while hidden";
    ASSERT_EQ(change_int(label, LBV_VISIBLE, 1), 0) << printed;
    EXPECT_EQ(_ui_image_find_animation(first, &at), 1) << "resumed when shown";
    // Insensitive it stops as well.
    ASSERT_EQ(change_int(label, LBV_SENSITIVE, 0), 0) << printed;
    EXPECT_EQ(_ui_image_find_animation(first, &at), 0);
    // The Label is hidden before the animation is dropped, so the test ends with nothing shown
    // that follows the image.
    ASSERT_EQ(change_int(label, LBV_VISIBLE, 0), 0) << printed;
    _ui_image_forget_animation(first);
}

} // namespace

