// The PushButton's look realized headless: title-bar elements drawn in
// their maximised parts (pixels read back), a link's state whatever the
// pointer does, and the width MaxColumns caps.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/components/button_fixture.h"
#include "ui/components/internal/pushbtn_internal.h"
#include "ui/graphics/gfx_font.h"

namespace {

// Attribute numbers passed to attr, change_int and _ui_attr_modify_int by the tests below.
enum : int32_t {
    PBL_SENSITIVE = 5,
    PBL_STYLE_ID = 520,
    PBL_SYSTEM_FUNCTION = 524,
    PBL_FONT = 791,
};

using PushButtonLookTest = ButtonViewTest;

TEST_F(PushButtonLookTest, MaximisedTitleBarButtonsDrawTheirRestoreParts)
{
    // Each part has a background colour of its own, so a single pixel tells which part was drawn.
    const int32_t style = load_style("[MaxButton]\nBGColor = 1 2 3\n[RestoreButton]\nBGColor = 10 20 30\n"
                                     "[InactiveMaxButton]\nBGColor = 4 5 6\n"
                                     "[InactiveRestoreButton]\nBGColor = 40 50 60\n");
    ASSERT_GT(style, 0);
    build("(PushButton b)", "(b.Label \"x\") (.Layout (Grid (Rows 0) (Cols 0) b))");
    const db_handle button = component("b");
    ASSERT_EQ(_ui_attr_modify_int(button, PBL_STYLE_ID, style), 0);
    show_layout();
    // Bit 32 in the function chooses the restore part: 6 becomes 38 and 70 becomes 102. Functions
    // 6 and 70 differ by 64, which selects the inactive pair.
    const struct {
        int32_t function;
        uint32_t color;
    } cases[] = {{6, plat_rgb(1, 2, 3)}, {6 | 32, plat_rgb(10, 20, 30)}, {70, plat_rgb(4, 5, 6)},
                 {70 | 32, plat_rgb(40, 50, 60)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(_ui_attr_modify_int(button, PBL_SYSTEM_FUNCTION, c.function), 0);
        // Here 70 and 71 are the attributes for width and height; they have nothing to do with
        // function 70 in the table.
        const ui_rect area = {0, 0, attr(button, 70), attr(button, 71)};
        ui_gfx gfx{};
        // Each case draws on a surface of its own, so no pixel of the previous case can satisfy
        // the check.
        open(&gfx, area.width, area.height);
        EXPECT_EQ(_ui_krn_draw_foreground(button, &area, &gfx), 0);
        EXPECT_EQ(color_at(gfx, 1, 1), static_cast<int32_t>(c.color));
        (void)_ui_gfx_close(&gfx);
    }
}

TEST_F(PushButtonLookTest, ALinkIsNormalWhateverThePointerDoesAndDisabledWhenInsensitive)
{
    build("(PushButton k)", "(k.Label \"link\") (k.ButtonStyle 4) (.Layout (Grid (Rows 0) (Cols 0) k))");
    const db_handle link = component("k");
    show_layout();
    for (int32_t sensitive : {1, 0}) {
        // The component's attribute and the state passed to pushbtn_fill_content are kept in
        // agreement.
        ASSERT_EQ(change_int(link, PBL_SENSITIVE, sensitive), 0) << printed;
        for (int32_t view_state : {0, 1, 3}) {
            SCOPED_TRACE(view_state);
            ui_label_content record{};
            (void)pushbtn_fill_content(link, {0, sensitive, 0, 0, view_state}, &record);
            // The pointer's view state must not matter: each of the three gives 0 while the link
            // is sensitive and 4 when it is not.
            EXPECT_EQ(record.format.part_state, sensitive != 0 ? 0u : 4u);
            EXPECT_EQ(record.format.style_part, 3);
        }
    }
}

TEST_F(PushButtonLookTest, MaxColumnsCapsTheWidth)
{
    // Both buttons carry the same 60 letters and only w has MaxColumns, so a difference in width
    // comes from the cap.
    build("(PushButton w) (PushButton n)",
          "(w.Label \"" + std::string(60, 'w') + "\") (w.MaxColumns 10) (n.Label \"" + std::string(60, 'w') +
              "\") (.Layout (Grid (Rows 0 0) (Cols 0) w n))");
    const db_handle capped = component("w");
    const int32_t char_width = _ui_font_get_char_width(attr(capped, PBL_FONT));
    // A character width of 0 would let a natural width of 0 pass the check below.
    ASSERT_GT(char_width, 0);
    ui_size natural{};
    ASSERT_EQ(_ui_krn_get_size(capped, &natural, nullptr), 0);
    // The cap is exact, with nothing added for borders: at 7 pixels a character the button is 70
    // wide.
    EXPECT_EQ(natural.width, 10 * char_width);
    ui_size free{};
    ASSERT_EQ(_ui_krn_get_size(component("n"), &free, nullptr), 0);
    EXPECT_GT(free.width, natural.width);
}

} // namespace
