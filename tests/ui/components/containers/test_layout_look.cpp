// The Layout realized headless with the project's fonts: the group frame
// with its label in the top border (pixels of the painted view read back),
// the label's mnemonic, pointer input passing through a layout that takes
// none, Enter and Exit given to the application only through its
// callbacks, and sizes counted in character cells of the layout's font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_trace.h"

using namespace layout;

namespace {

// The group frame's ring and the label's text each in a colour of their
// own, the body left to the parent (nothing: the context stays clear).
const char* const s_frame_style = "[Layout]\nBGColor = 200 0 0\nContentMargins = 2, 2, 2, 2\n"
                                  "TextColor = 0 0 250\n";

std::vector<std::string>& look_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

int note_look_callback(intptr_t action, intptr_t)
{
    look_calls().push_back("callback " + std::to_string(action));
    return 0;
}

void note_look_notifier(int32_t action, intptr_t)
{
    look_calls().push_back("notifier " + std::to_string(action));
}

// The shown dialog of the button tests, holding a shortcut table too.
decltype(ui_dialogs_services::dialog_get_methods)& look_shown_dialog()
{
    static decltype(ui_dialogs_services::dialog_get_methods) methods = nullptr;
    return methods;
}

struct LayoutLookTest : ButtonViewTest {
    int32_t style = 0;

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        ui_dialogs_services dialogs{};
        _ui_krn_get_dialogs_services(&dialogs);
        look_shown_dialog() = dialogs.dialog_get_methods;
        dialogs.dialog_get_methods = [](db_handle key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods) {
            if (look_shown_dialog()(key, class_methods, setup_methods, methods) != 0)
                return -1;
            static const ui_attr_default shortcuts[] = {{799, 0}, {UI_ATTR_END, 0}};
            return _ui_attr_add_defaults(key, shortcuts);
        };
        _ui_krn_set_dialogs_services(&dialogs);
    }

    // The layout "g" filling the dialog's layout, decorated, labelled and
    // centred (Alignment 2 is UI_CENTER),
    // holding one label; the dialog's layout placed at width x 300.
    db_handle framed(int32_t width)
    {
        style = load_style(s_frame_style);
        EXPECT_GT(style, 0);
        make("(.Decorated 1) (.Label \"&Options\") (.Alignment 2) (.AttachLeft 1) (.AttachRight 1) (.AttachTop 1) "
             "(.AttachBottom 1)");
        const db_handle group = component("g");
        EXPECT_NE(group, DB_HANDLE_ERROR) << printed;
        EXPECT_EQ(_ui_attr_modify_int(group, ATTR_STYLE_ID, style), 0);
        const db_handle layout = component("l");
        manage(layout);
        place(layout, width, 300);
        const db_handle device = _ui_krn_get_device(layout);
        EXPECT_EQ(_ui_attr_modify_int(device, 3, 1), 0);
        EXPECT_EQ(_ui_attr_modify_int(device, 313, 1), 0);
        return group;
    }

    // The dialog's layout l holding the layout g with its own resources,
    // which holds the label a.
    void make(const std::string& resources)
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) l))))\n(Layout l (Components (SubLayout g)) (Resources (.Layout (Grid "
                                 "(Rows 1) (Cols 1) g))))\n(Layout g (Components (Label a)) (Resources " +
                                 resources + " (a.Label \"inside\") (.Layout (Grid (Rows 1) (Cols 1) a))))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
    }
};

// The painted view: every pixel of the component's rectangle in the root,
// as 0x00BBGGRR values, row by row.
struct painted {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> pixels;

    int32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    // The first and last column of row y holding the colour (-1, -1 when none).
    std::pair<int32_t, int32_t> span(int32_t y, int32_t color, int32_t from = 0) const
    {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = from; x < width; ++x) {
            if (at(x, y) != color)
                continue;
            if (first == -1)
                first = x;
            last = x;
        }
        return {first, last};
    }
    // The first row holding the colour in column x (-1 when none).
    int32_t first_row(int32_t x, int32_t color) const
    {
        for (int32_t y = 0; y < height; ++y) {
            if (at(x, y) == color)
                return y;
        }
        return -1;
    }
};

// The view's draw handler run on a context of the view's size.
painted paint_of(LayoutLookTest& test, db_handle component)
{
    ui_view* shown = LayoutLookTest::view(component);
    EXPECT_NE(shown, nullptr);
    painted out;
    if (shown == nullptr || shown->handlers[UI_EVENT_DRAW - 2] == nullptr)
        return out;
    ui_gfx canvas{};
    test.open(&canvas, shown->width, shown->height);
    (void)shown->handlers[UI_EVENT_DRAW - 2](shown, &canvas);
    out.width = shown->width;
    out.height = shown->height;
    for (int32_t row = 0; row < out.height; ++row) {
        for (int32_t column = 0; column < out.width; ++column)
            out.pixels.push_back(LayoutLookTest::color_at(canvas, column, row));
    }
    (void)_ui_gfx_close(&canvas);
    return out;
}

const auto k_ring = static_cast<int32_t>(plat_rgb(200, 0, 0));
// The style's text colour, smoothed at the glyphs' edges (0x00BBGGRR).
bool text_ink(int32_t color)
{
    const int32_t red = color & 0xFF;
    const int32_t green = (color >> 8) & 0xFF;
    const int32_t blue = (color >> 16) & 0xFF;
    return blue > 120 && red < 90 && green < 90;
}

} // namespace

// The label sits in the top border, centred while the layout is wider than
// the label plus ten border units, else six border units from the left;
// the frame line runs through the label's middle and stops either side of
// it; O is the layout's mnemonic.
TEST_F(LayoutLookTest, TheFrameLabelSitsInTheTopBorderCentredWhenThereIsRoom)
{
    const db_handle group = framed(400);
    db_handle found = DB_HANDLE_ERROR;
    int duplicate = 0;
    EXPECT_EQ(_ui_krn_find_mnemonic(_ui_krn_get_device(group), _ui_krn_mnemonic_code('O'), &found, &duplicate), 1);
    EXPECT_EQ(found, group);
    // 1: as narrow as the layout lets itself be made.
    for (const int32_t width : {400, 1}) {
        SCOPED_TRACE(width);
        place(component("l"), width, 300);
        ui_rect label = {0, 0, 0, 0};
        const int32_t w = attr(group, ATTR_WIDTH);
        ASSERT_TRUE(label_rect(group, w, &label));
        const int32_t border = attr(group, ATTR_BORDER_OFFSET);
        ASSERT_GT(border, 0);
        const bool centred = label.width < w - 10 * border;
        EXPECT_EQ(centred, width != 1) << w << " " << label.width;
        EXPECT_EQ(label.x, centred ? border + (w - label.width) / 2 : border + 6 * border);

        const painted drawn = paint_of(*this, group);
        ASSERT_EQ(drawn.width, w);
        // The frame's top line: label height / 2 - border / 2 down, drawn
        // up to the label, not through it, and on after it.
        const int32_t line = label.height / 2 - border / 2;
        EXPECT_EQ(drawn.first_row(1, k_ring), line);
        for (int32_t x = 0; x < w; ++x) {
            const bool in_label = x >= label.x && x < label.x + label.width;
            EXPECT_EQ(drawn.at(x, line) == k_ring, !in_label) << x;
        }
        // The text's ink inside the label's rectangle: about the layout's
        // middle when centred, else at the rectangle's left.
        int32_t left = w;
        int32_t right = -1;
        for (int32_t y = 0; y < drawn.height; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                if (!text_ink(drawn.at(x, y)))
                    continue;
                EXPECT_LT(y, label.height) << x;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        ASSERT_GE(right, 0) << "no text drawn";
        EXPECT_GE(left, label.x);
        EXPECT_LT(right, label.x + label.width);
        if (centred)
            EXPECT_LE(std::abs((left + right) / 2 - w / 2), 2 * border + 2) << left << " " << right;
        else
            EXPECT_LE(left, label.x + 2 * border + 2);
    }
}

// With MouseInput False a press inside the layout reaches the view below
// it (the layout around it).
TEST_F(LayoutLookTest, APressPassesThroughALayoutThatTakesNoMouseInput)
{
    const db_handle group = framed(400);
    ui_view* shown = view(group);
    ASSERT_NE(shown, nullptr);
    // A point of the frame's body that no child covers: its lower left.
    int32_t x = 3;
    int32_t y = shown->height - 3;
    _ui_view_translate_coords(nullptr, shown, &x, &y);
    for (const int32_t input : {1, 0, 1}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(change_int(group, ATTR_MOUSE_INPUT, input), 0) << printed;
        ui_view_event event{};
        event.type = UI_EVENT_LEFT_PRESS;
        event.x = x;
        event.y = y;
        event.time = ++button_clock();
        event.window = &window;
        _ui_view_dispatch_event(button_root(), &event);
        EXPECT_EQ(_ui_view_get_pressed(), input != 0 ? shown : view(component("l")));
        event.type = UI_EVENT_LEFT_RELEASE;
        event.buttons = UI_BUTTON_LEFT;
        _ui_view_dispatch_event(button_root(), &event);
    }
}

// Enter and Exit mark the hover state always, but reach the application
// (its callbacks and the action notifiers) only when it registered a
// callback for them, and never while a trail plays.
TEST_F(LayoutLookTest, EnterAndExitReachTheApplicationOnlyThroughItsCallbacks)
{
    const db_handle group = framed(400);
    ui_view* shown = view(group);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(_ui_krn_add_action_notifier(note_look_notifier, 0), 0);
    const struct {
        bool registered;
        bool playing;
        std::vector<std::string> want;
    } cases[] = {
        {false, false, {}},
        {true, false,
         {"notifier " + std::to_string(UI_ACTION_ENTER), "callback " + std::to_string(UI_ACTION_ENTER),
          "notifier " + std::to_string(UI_ACTION_EXIT), "callback " + std::to_string(UI_ACTION_EXIT)}},
        {true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.registered) + std::to_string(c.playing));
        for (const int32_t action : {UI_ACTION_ENTER, UI_ACTION_EXIT}) {
            (void)_ui_krn_class_remove_action(group, action, nullptr);
            if (c.registered) {
                ASSERT_EQ(_ui_krn_class_add_action(group, action, note_look_callback, action, 0), 0);
            }
        }
        _ui_krn_set_trail_playing(c.playing ? 1 : 0);
        look_calls().clear();
        send(shown, UI_EVENT_ENTER, 5, 5);
        EXPECT_EQ(attr(group, ATTR_DISPLAY_FLAGS), 1);
        send(shown, UI_EVENT_LEAVE, 5, 5);
        EXPECT_EQ(attr(group, ATTR_DISPLAY_FLAGS), 0);
        _ui_krn_set_trail_playing(0);
        EXPECT_EQ(look_calls(), c.want);
    }
    (void)_ui_krn_remove_action_notifier(note_look_notifier, 0);
}

// Columns and MinRows count character cells of the layout's font: the
// natural width is at least Columns cells, the minimum height MinRows.
TEST_F(LayoutLookTest, ColumnsAndRowsCountCharacterCellsOfTheFont)
{
    make("(.Columns 40) (.MinRows 6)");
    const db_handle group = component("g");
    ASSERT_NE(group, DB_HANDLE_ERROR) << printed;
    const int32_t font = attr(group, ATTR_FONT);
    int32_t cw = 0;
    int32_t ch = 0;
    ASSERT_EQ(_ui_font_get_metrics(font, &cw, &ch), 0);
    ASSERT_GT(cw, 0);
    ASSERT_GT(ch, 0);
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(_ui_krn_get_size(group, &natural, &minimum), 0);
    // The one label "inside" is narrower than 40 cells and lower than 6.
    EXPECT_EQ(natural.width, 40 * cw);
    EXPECT_EQ(minimum.height, 6 * ch);
    EXPECT_EQ(natural.height, 6 * ch);
    EXPECT_LT(minimum.width, natural.width);
}
