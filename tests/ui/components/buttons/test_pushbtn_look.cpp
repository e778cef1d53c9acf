// The PushButton's look realized headless: title-bar elements drawn in
// their maximised parts (pixels read back), a link's state whatever the
// pointer does, the width MaxColumns caps, and a window title centred
// over the window.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/buttons/internal/pushbtn_internal.h"
#include "ui/graphics/gfx_font.h"

namespace {

enum : int32_t {
    PBL_SENSITIVE = 5,
    PBL_STYLE_ID = 520,
    PBL_SYSTEM_FUNCTION = 524,
    PBL_FONT = 791,
};

using PushButtonLookTest = ButtonViewTest;

TEST_F(PushButtonLookTest, MaximisedTitleBarButtonsDrawTheirRestoreParts)
{
    const int32_t style = load_style("[MaxButton]\nBGColor = 1 2 3\n[RestoreButton]\nBGColor = 10 20 30\n"
                                     "[InactiveMaxButton]\nBGColor = 4 5 6\n"
                                     "[InactiveRestoreButton]\nBGColor = 40 50 60\n");
    ASSERT_GT(style, 0);
    build("(PushButton b)", "(b.Label \"x\") (.Layout (Grid (Rows 0) (Cols 0) b))");
    const db_handle button = component("b");
    ASSERT_EQ(_ui_attr_modify_int(button, PBL_STYLE_ID, style), 0);
    show_layout();
    const struct {
        int32_t function;
        uint32_t color;
    } cases[] = {{6, plat_rgb(1, 2, 3)}, {6 | 32, plat_rgb(10, 20, 30)}, {70, plat_rgb(4, 5, 6)},
                 {70 | 32, plat_rgb(40, 50, 60)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(_ui_attr_modify_int(button, PBL_SYSTEM_FUNCTION, c.function), 0);
        const ui_rect area = {0, 0, attr(button, 70), attr(button, 71)};
        ui_gfx gfx{};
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
        ASSERT_EQ(change_int(link, PBL_SENSITIVE, sensitive), 0) << printed;
        for (int32_t view_state : {0, 1, 3}) {
            SCOPED_TRACE(view_state);
            ui_label_content record{};
            (void)pushbtn_fill_content(link, {0, sensitive, 0, 0, view_state}, &record);
            EXPECT_EQ(record.format.part_state, sensitive != 0 ? 0u : 4u);
            EXPECT_EQ(record.format.style_part, 3);
        }
    }
}

TEST_F(PushButtonLookTest, MaxColumnsCapsTheWidth)
{
    build("(PushButton w) (PushButton n)",
          "(w.Label \"" + std::string(60, 'w') + "\") (w.MaxColumns 10) (n.Label \"" + std::string(60, 'w') +
              "\") (.Layout (Grid (Rows 0 0) (Cols 0) w n))");
    const db_handle capped = component("w");
    const int32_t char_width = _ui_font_get_char_width(attr(capped, PBL_FONT));
    ASSERT_GT(char_width, 0);
    ui_size natural{};
    ASSERT_EQ(_ui_krn_get_size(capped, &natural, nullptr), 0);
    EXPECT_EQ(natural.width, 10 * char_width);
    ui_size free{};
    ASSERT_EQ(_ui_krn_get_size(component("n"), &free, nullptr), 0);
    EXPECT_GT(free.width, natural.width);
}

} // namespace

namespace {

// The stand-in dialog with a window width, which titles are centred over.
struct PushButtonTitleTest : ButtonViewTest {
    using get_methods = decltype(ui_dialogs_services{}.dialog_get_methods);
    static get_methods& shown_dialog()
    {
        static get_methods methods = nullptr;
        return methods;
    }
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        ui_dialogs_services dialogs{};
        _ui_krn_get_dialogs_services(&dialogs);
        shown_dialog() = dialogs.dialog_get_methods;
        dialogs.dialog_get_methods = [](db_handle key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods) {
            if (shown_dialog()(key, class_methods, setup_methods, methods) != 0)
                return -1;
            static const ui_attr_default width[] = {{70, 0}, {UI_ATTR_END, 0}};
            return _ui_attr_replace_defaults(key, 1, width);
        };
        _ui_krn_set_dialogs_services(&dialogs);
    }
};

// The first and last columns of the context holding a pixel other than
// the colour given (-1 when none).
std::pair<int32_t, int32_t> pbl_ink_columns(const ui_gfx& gfx, const ui_rect& area, int32_t paper)
{
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t x = area.x; x < area.x + area.width; ++x) {
        for (int32_t y = area.y; y < area.y + area.height; ++y) {
            if (ButtonViewTest::color_at(gfx, x, y) != paper) {
                if (first == -1)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// A window title narrower than its button is centred over the whole
// window, where the button sits in it, but never leaves the button's
// content area.
TEST_F(PushButtonTitleTest, ATitleIsCentredOverTheWindowWithinItsContent)
{
    const int32_t style = load_style("[Title]\nBGColor = 255 255 255\nFGColor = 0 0 0\nContentMargins = 4, 0, 4, 0\n");
    ASSERT_GT(style, 0);
    build("(PushButton b)", "(b.Label \"Hi\") (b.SystemFunction 3) (.Layout (Grid (Rows 0) (Cols 0) b))");
    const db_handle title = component("b");
    ASSERT_EQ(_ui_attr_modify_int(title, PBL_STYLE_ID, style), 0);
    show_layout();
    // The dialog's window is 400 wide; the button 200 by 20, its content
    // 192 wide.
    const db_handle dialog = _ui_krn_get_device(title);
    ASSERT_EQ(_ui_attr_modify_int(dialog, 70, 400), 0);
    const int32_t layout_x = attr(component("l"), 789);
    const ui_rect area = {0, 0, 200, 20};
    const auto paper = static_cast<int32_t>(plat_rgb(255, 255, 255));
    // Where the ink lies with the button at x in the window.
    const auto ink_at = [&](int32_t x) {
        EXPECT_EQ(_ui_attr_modify_int(title, 789, x - layout_x), 0);
        ui_gfx gfx{};
        open(&gfx, area.width, area.height);
        EXPECT_EQ(_ui_krn_draw_foreground(title, &area, &gfx), 0);
        const std::pair<int32_t, int32_t> ink = pbl_ink_columns(gfx, area, paper);
        (void)_ui_gfx_close(&gfx);
        return ink;
    };
    const std::pair<int32_t, int32_t> middle = ink_at(100);
    ASSERT_GE(middle.first, 4) << "the title is drawn";
    // The window's centre, 200, is the text's centre.
    EXPECT_NEAR(100 + (middle.first + middle.second) / 2.0, 200.0, 2.0);
    // Moved 50 to the left in the window, the text moves 50 to the right
    // in the button.
    const std::pair<int32_t, int32_t> left = ink_at(50);
    EXPECT_EQ(left.first - middle.first, 50);
    // Far right in the window it stays at the start of the content, far
    // left at its end.
    const std::pair<int32_t, int32_t> start = ink_at(300);
    EXPECT_EQ(ink_at(250), start);
    EXPECT_GE(start.first, 4);
    EXPECT_LE(start.first, 4 + 2);
    const std::pair<int32_t, int32_t> end = ink_at(0);
    EXPECT_EQ(ink_at(-20), end);
    EXPECT_LE(end.second, 200 - 4);
    EXPECT_GE(end.second, 200 - 4 - 3);
}
