// The CascadeButton realized headless: its natural size with the arrow
// part of its style, the strip a split button gives up to its arrow part,
// the pressed look of a posted plain button, and the bold frame; the split
// parts by label place, default status and flat style; a blocked button's
// plain look.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/components/menus/cascade_fixture.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_color.h"

namespace {

enum : int32_t {
    CBV_STYLE_ID = 520,
    // The tests below write 1 here to stand for a posted menu, whatever the name suggests: a plain
    // button then draws its pressed part, and 0 brings the normal part back.
    CBV_ALLOW_MOUSE_WHEEL = 428,
    CBV_BOLD_SHADOW = 389,
    // The strip's width when the arrow stands beside the label, its height when it stands below,
    // and 0 for a button without an arrow part.
    CBV_ARROW_SIZE = 616,
    // The style part that the arrow is drawn with, or -1 when there is none.
    CBV_ARROW_PART = 617,
};

using CascadeViewLookTest = CascadeViewTest;

// All four buttons carry the same label, so any difference in size comes from the arrow part
// alone. The button "none" has no arrow and serves as the baseline for the other three.
TEST_F(CascadeViewLookTest, TheArrowPartWidensTheButtonBesideOrBelowItsLabel)
{
    // Each arrow part gets a size of its own, so the number read back also tells which section was
    // used: 12 for "side", 9 for "down" and 7 for "top".
    const int32_t style = load_style("[SplitButtonHorzButton]\nSize = 12, 12\n[SplitButtonVertButton]\nSize = 9, 9\n"
                                     "[SplitDownButtonVertButton]\nSize = 7, 7\n");
    ASSERT_GT(style, 0);
    make_with_menus("(MenuPane m)",
                    "(CascadeButton none m) (CascadeButton down m) (CascadeButton side m) (CascadeButton top m)",
                    "(none.Label \"Menu\") (none.LabelAlignment 1) (down.Label \"Menu\") (side.Label \"Menu\") "
                    "(side.Orientation False) (top.Label \"Menu\") (top.LabelAlignment 3) "
                    "(.Layout (Grid (Rows 0) (Cols 0 0 0 0) none down side top))");
    for (const char* name : {"none", "down", "side", "top"})
        ASSERT_EQ(_ui_attr_modify_int(component(name), CBV_STYLE_ID, style), 0) << name;
    ui_size plain{};
    ASSERT_EQ(_ui_krn_get_size(component("none"), &plain, nullptr), 0) << printed;
    EXPECT_EQ(attr(component("none"), CBV_ARROW_SIZE), 0);
    EXPECT_EQ(attr(component("none"), CBV_ARROW_PART), -1);
    // Growth is given relative to "none", so the expectations don't depend on the font. The arrow
    // adds to one dimension only: "down" grows 9 in width and nothing in height, "top" 7 in height
    // and nothing in width.
    const struct {
        const char* name;
        int32_t wider;
        int32_t taller;
        int32_t arrow_size;
        int32_t arrow_part;
    } cases[] = {{"down", 9, 0, 9, 12}, {"side", 12, 0, 12, 11}, {"top", 0, 7, 7, 15}};
    for (const auto& c : cases) {
        // Measured again, as a layout does, the button keeps its size.
        for (int measure = 1; measure <= 2; ++measure) {
            SCOPED_TRACE(std::string(c.name) + " measure " + std::to_string(measure));
            ui_size natural{};
            // The second round catches an arrow size added on top of an already widened size:
            // "down" would then measure plain + 18 instead of plain + 9.
            ASSERT_EQ(_ui_krn_get_size(component(c.name), &natural, nullptr), 0);
            EXPECT_EQ(natural.width, plain.width + c.wider);
            EXPECT_EQ(natural.height, plain.height + c.taller);
            EXPECT_EQ(attr(component(c.name), CBV_ARROW_SIZE), c.arrow_size);
            EXPECT_EQ(attr(component(c.name), CBV_ARROW_PART), c.arrow_part);
        }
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
    // The pixel checks below rest on this width, so a different one stops the test here.
    ASSERT_EQ(attr(split, CBV_ARROW_SIZE), 10);
    EXPECT_EQ(drawn_at(split, 1, 1), static_cast<int32_t>(plat_rgb(1, 2, 3)));
    // Negative coordinates count back from the far edge. With a strip of 10, columns -10 to -1
    // belong to the arrow part, so -2 lies inside it and -11 is the last column of the body.
    EXPECT_EQ(drawn_at(split, -2, 1), static_cast<int32_t>(plat_rgb(40, 50, 60)));
    EXPECT_EQ(drawn_at(split, -11, 1), static_cast<int32_t>(plat_rgb(1, 2, 3)));
}

// The expected colours are sampled from the style itself, drawn on a small surface of its own. The
// button is then compared with those samples in its normal, posted and framed looks.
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
    // If both states drew the same colour, the comparisons below could not tell a pressed button
    // from a normal one.
    ASSERT_NE(normal, pressed);
    // The content margins of 6 keep the label away from this point, so the colour read is the
    // background's.
    EXPECT_EQ(drawn_at(button, 3, 2), normal);
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_ALLOW_MOUSE_WHEEL, 1), 0);
    EXPECT_EQ(drawn_at(button, 3, 2), pressed);
    // The posted look is taken back before the frame is turned on, so that the last check can
    // expect the normal background inside the ring.
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_ALLOW_MOUSE_WHEEL, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_BOLD_SHADOW, 1), 0);
    const int32_t frame = _ui_color_to_native(19);
    EXPECT_EQ(drawn_at(button, 0, 0), frame);
    EXPECT_EQ(drawn_at(button, 1, 1), frame);
    // This bounds the ring's thickness: it covers (1, 1) but leaves row 2 to the button's own
    // background.
    EXPECT_EQ(drawn_at(button, 3, 2), normal);
}

} // namespace

namespace {

// Every split part in a colour of its own: the body at the top left, the
// arrow part in its strip (at the right, or at the bottom for UI_BOTTOM).
const char* const kCbvSplitParts =
    "[SplitButton]\nBGColor = 1 0 0\nContentMargins = 6, 6, 6, 6\n"
    "[SplitButtonRightButton]\nBGColor = 2 0 0\nSize = 10, 10\nContentMargins = 4, 4, 4, 4\n"
    "[SplitDefaultButton]\nBGColor = 3 0 0\nContentMargins = 6, 6, 6, 6\n"
    "[SplitDefaultButtonRightButton]\nBGColor = 4 0 0\nSize = 10, 10\nContentMargins = 4, 4, 4, 4\n"
    "[SplitDownButton]\nBGColor = 5 0 0\nContentMargins = 6, 6, 6, 6\n"
    "[SplitDownButtonBottomButton]\nBGColor = 6 0 0\nSize = 10, 10\nContentMargins = 4, 4, 4, 4\n"
    "[SplitToolButton]\nBGColor = 7 0 0\nContentMargins = 6, 6, 6, 6\n"
    "[SplitToolButtonRightButton]\nBGColor = 8 0 0\nSize = 10, 10\nContentMargins = 4, 4, 4, 4\n";

} // namespace

// The parts a split button draws follow where its label stands, whether it
// is the dialog's default button and whether it is flat.
TEST_F(CascadeViewLookTest, ASplitButtonsPartsFollowItsLabelItsDefaultStatusAndItsFlatStyle)
{
    // The red value numbers the parts from 1 to 8, odd for a body and even for its arrow, so a
    // failed check shows by its colour which part was drawn instead.
    const int32_t style = load_style(kCbvSplitParts);
    ASSERT_GT(style, 0);
    // AllowActivate is what gives "right" and "flat" an arrow here: with LabelAlignment 1 and
    // without it, the button "none" of the first test has no arrow part.
    make_with_menus("(MenuPane m)", "(CascadeButton right m) (CascadeButton bottom m) (CascadeButton flat m)",
                    "(right.Label \"Right\") (right.AllowActivate True) (right.LabelAlignment 1) "
                    "(bottom.Label \"Bottom\") (bottom.AllowActivate True) (bottom.LabelAlignment 4) "
                    "(flat.Label \"Flat\") (flat.AllowActivate True) (flat.LabelAlignment 1) (flat.ButtonStyle 3) "
                    "(.Layout (Grid (Rows 0) (Cols 0 0 0) right bottom flat))");
    for (const char* name : {"right", "bottom", "flat"})
        ASSERT_EQ(_ui_attr_modify_int(component(name), CBV_STYLE_ID, style), 0) << name;
    show_layout();
    // The three buttons share one dialog, so its default-button attribute, written through this
    // handle, serves every case.
    const db_handle device = _ui_krn_get_device(component("right"));
    const struct {
        const char* name;
        bool is_default;
        int32_t body;
        int32_t arrow;
        bool strip_at_bottom;
    } cases[] = {
        {"right", false, 1, 2, false}, {"right", true, 3, 4, false}, {"bottom", false, 5, 6, true},
        {"flat", false, 7, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.is_default ? " default" : ""));
        const db_handle button = component(c.name);
        // Written in each round, not just for the default case, so that the status given to
        // "right" in the second round doesn't carry over into the rounds for "bottom" and "flat".
        ASSERT_EQ(_ui_attr_modify_str(device, 234, c.is_default ? c.name : ""), 0);
        ASSERT_GE(attr(button, CBV_ARROW_SIZE), 0);
        EXPECT_EQ(drawn_at(button, 1, 1), static_cast<int32_t>(plat_rgb(c.body, 0, 0)));
        // The strip is 10 deep, so two pixels in from the right or bottom edge falls within the
        // arrow part.
        EXPECT_EQ(c.strip_at_bottom ? drawn_at(button, 1, -2) : drawn_at(button, -2, 1),
                  static_cast<int32_t>(plat_rgb(c.arrow, 0, 0)));
    }
}

// A button whose dialog blocks input draws neither the pointer's hot and
// pressed looks nor the focus, whatever its view says.
TEST_F(CascadeViewLookTest, ABlockedButtonNeverDrawsHotPressedOrFocused)
{
    // Each state has a colour of its own, so a look that slips through the block is identified by
    // the colour it leaves.
    const int32_t style = load_style("[ToggleButton]\nBGColor = 1 2 3\nContentMargins = 6, 6, 6, 6\n"
                                     "[ToggleButton(Hot)]\nBGColor = 4 5 6\n[ToggleButton(Pressed)]\nBGColor = 7 8 9\n"
                                     "[ToggleButton(Focused)]\nBGColor = 10 11 12\n");
    ASSERT_GT(style, 0);
    make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                    "(c.Label \"Menu\") (c.LabelAlignment 1) (.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    ASSERT_EQ(_ui_attr_modify_int(button, CBV_STYLE_ID, style), 0);
    show_layout();
    ui_view* shown = view(button);
    ASSERT_NE(shown, nullptr);
    // Draws through the view's handler (which records what it drew), then
    // paints that record.
    const auto drawn_with = [&](int32_t view_state, bool focus) {
        // The state is written straight into the view, with no pointer events, so the drawing code
        // alone decides what becomes of it. Focus, once set, is not taken back by this helper,
        // which is why the focused case comes last in the table.
        shown->state = view_state;
        if (focus)
            _ui_view_set_focus(shown);
        ui_gfx paint{};
        open(&paint, attr(button, 70), attr(button, 71));
        (void)cascade::draw_handler(shown, &paint);
        (void)_ui_gfx_close(&paint);
        ui_gfx gfx{};
        // The result is read from this second surface, which the handler never touched, so the
        // colour returned is that of the recorded look and not of the handler's own painting.
        open(&gfx, attr(button, 70), attr(button, 71));
        const ui_rect area = {0, 0, attr(button, 70), attr(button, 71)};
        (void)_ui_krn_draw_foreground(button, &area, &gfx);
        const int32_t color = color_at(gfx, 1, 1);
        (void)_ui_gfx_close(&gfx);
        return color;
    };
    const int32_t normal = static_cast<int32_t>(plat_rgb(1, 2, 3));
    // This is the control: while input is not blocked the hot colour does appear, so the plain
    // colour in the loop below is the effect of the block and not of a view state that never
    // reached the drawing.
    EXPECT_EQ(drawn_with(UI_VIEW_STATE_INSIDE, false), static_cast<int32_t>(plat_rgb(4, 5, 6)))
        << "the open dialog draws the pointer's look";
    // The mark goes on after the hot drawing above, so the first blocked case also has to replace
    // a hot look that was already recorded.
    ASSERT_EQ(_ui_attr_modify_int(button, 30, 1), 0);
    const struct {
        const char* how;
        int32_t view_state;
        bool focus;
    } cases[] = {
        {"hot", UI_VIEW_STATE_INSIDE, false},
        {"pressed", UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED, false},
        {"focused", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(drawn_with(c.view_state, c.focus), normal);
    }
    // The state was set by hand, so it is cleared by hand, and the view does not end the test
    // still claiming a pointer.
    shown->state = 0;
}
