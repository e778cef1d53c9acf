// TextAreas drawn on the X server and read back by pixels: the Label of an
// empty TextArea as a placeholder, the selection by lines, a TextArea
// without a background of its own, and the colour of an insensitive one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

constexpr const char* kDrawDialog = "TadDlg";
// The layout's own colour, which a TextArea without a background shows.
constexpr int32_t PARENT_COLOR = 4;

std::string tad_text()
{
    return "(Dialog TadDlg (Components (SubLayout l)) (Resources (.Label \"TextArea\")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
           "(Layout l (Components (TextArea e) (TextArea s) (TextArea b) (TextArea d))\n"
           "  (Resources (.BackgroundColor " +
           std::to_string(PARENT_COLOR) +
           ") (e.Label \"Hgjp\") (e.Rows 5) (e.CaretVisible 0) (s.SelectionVisible 1) (s.Rows 2)\n"
           "  (b.BackgroundColor 255) (b.ScrollBarsWhenNeeded 0) (b.ScrollBarPosition 9) (b.Rows 2)\n"
           "  (d.Sensitive 0) (d.AutoSensitive 0) (d.ForegroundColor 2) (d.Value \"WWWW\") (d.Rows 1)\n"
           "  (.Layout (Grid (Rows 1 1 1 1) (Cols 1) e s b d))))\n";
}

db_handle tad_area(const char* name)
{
    return _ui_mgr_find_component(kDrawDialog, name);
}

// Where the lines of the TextArea go, on the screen.
ui_rect tad_text_rect(const char* name)
{
    const db_handle area = tad_area(name);
    const ui_rect screen = onscreen::screen_rect(name);
    textarea::split_rects split{};
    (void)textarea::split_rect(area, {0, 0, screen.width, screen.height}, &split);
    const int32_t shadow = _ui_attr_retrieve_int(area, textarea::ATTR_INNER_SHADOW);
    const int32_t dx = shadow + _ui_attr_retrieve_int(area, textarea::ATTR_HORZ_SPACING);
    const int32_t dy = shadow + _ui_attr_retrieve_int(area, textarea::ATTR_VERT_SPACING);
    return {screen.x + split.content.x + dx, screen.y + split.content.y + dy, split.content.width - 2 * dx,
            split.content.height - 2 * dy};
}

bool dark(uint32_t pixel)
{
    return ((pixel >> 8) & 0xFF) < 0x80;
}

// The rows of the rectangle (top first) that hold a pixel of the colour,
// or with the colour 0xFFFFFFFF a dark one (ink, whole or smoothed).
std::vector<int32_t> rows_with(XPixelReader& reader, const ui_rect& rect, uint32_t colour)
{
    std::vector<int32_t> rows;
    const std::vector<uint32_t> pixels = reader.Pixels(rect.x, rect.y, rect.width, rect.height);
    const auto wanted = [colour](uint32_t pixel) { return colour == 0xFFFFFFFF ? dark(pixel) : pixel == colour; };
    for (int32_t row = 0; row < rect.height; ++row) {
        const auto begin = pixels.begin() + static_cast<std::ptrdiff_t>(row) * rect.width;
        if (std::find_if(begin, begin + rect.width, wanted) != begin + rect.width)
            rows.push_back(row);
    }
    return rows;
}

int32_t dark_pixels(const std::vector<uint32_t>& pixels)
{
    return static_cast<int32_t>(std::count_if(pixels.begin(), pixels.end(), dark));
}

} // namespace

struct TextAreaDrawOnScreen : onscreen::OnScreenTest {};

// The placeholder Label, in colour 23 and vertically centred, until a
// character is typed, and a second character drawn beside the first; a selection ending at column 0 of a line leaves the
// line out, one ending at column 1 takes it in; a TextArea with background
// 255 shows its parent through body and bar corner; an insensitive one
// that is not AutoSensitive draws in the Disabled colour, not its own.
TEST_F(TextAreaDrawOnScreen, PlaceholderSelectionClearBackgroundAndDisabledText)
{
    Display* x = reader.display();
    std::string printed;
    ui_rect placeholder_at{};
    int32_t line_height = 0;
    std::vector<int32_t> placeholder_rows;
    std::vector<int32_t> typed_placeholder_rows;
    std::vector<int32_t> typed_text_rows;
    int32_t one_typed = 0;
    int32_t two_typed = 0;
    std::vector<uint32_t> selected_first;
    std::vector<uint32_t> selected_second;
    std::vector<uint32_t> selected_into_second;
    std::vector<uint32_t> clear_body;
    std::vector<uint32_t> clear_corner;
    std::vector<uint32_t> plain_body;
    std::vector<int32_t> disabled_rows;
    std::vector<int32_t> own_color_rows;
    onscreen::move_to(x, 1200, 1000);
    const int answer = onscreen::run_dialog(
        kDrawDialog, kDrawDialog, tad_text(),
        [&] {
            const db_handle s = tad_area("s");
            // A new Value is drawn without a request of the test's; the
            // selection setter asks for no drawing.
            (void)_ui_krn_class_modify(s, textarea::ATTR_VALUE, u"abcd\nefgh", 1);
            textarea_set_selection(s, 0, 5);
            onscreen::run_steps({
                {100,
                 [&] {
                     placeholder_at = tad_text_rect("e");
                     line_height = textarea::line_height(tad_area("e"));
                     placeholder_rows = rows_with(reader, placeholder_at, onscreen::screen_rgb(23));
                     const ui_rect s_text = tad_text_rect("s");
                     selected_first = reader.Pixels(s_text.x, s_text.y + 1, s_text.width, 1);
                     selected_second = reader.Pixels(s_text.x, s_text.y + line_height + 1, s_text.width, 1);
                     const ui_rect b_text = tad_text_rect("b");
                     clear_body = reader.Pixels(b_text.x, b_text.y, b_text.width, b_text.height);
                     plain_body = reader.Pixels(s_text.x, s_text.y + line_height + 1, s_text.width, 1);
                     const db_handle b = tad_area("b");
                     const ui_rect b_screen = onscreen::screen_rect("b");
                     textarea::split_rects split{};
                     (void)textarea::split_rect(b, {0, 0, b_screen.width, b_screen.height}, &split);
                     if (split.horizontal_taken && split.vertical_taken)
                         clear_corner = reader.Pixels(b_screen.x + split.vertical.x, b_screen.y + split.horizontal.y,
                                                      split.vertical.width, split.horizontal.height);
                     const ui_rect d_text = tad_text_rect("d");
                     disabled_rows = rows_with(reader, d_text, onscreen::screen_rgb(23));
                     own_color_rows = rows_with(reader, d_text, onscreen::screen_rgb(2));
                     textarea_set_selection(tad_area("s"), 0, 6);
                     (void)textarea_redraw(tad_area("s"), textarea::REDRAW_TEXT);
                     onscreen::click_centre(x, onscreen::screen_rect("e"));
                 }},
                {150, [&] { onscreen::key(x, XK_w); }},
                {150,
                 [&] {
                     typed_placeholder_rows = rows_with(reader, placeholder_at, onscreen::screen_rgb(23));
                     typed_text_rows = rows_with(reader, placeholder_at, 0xFFFFFFFF);
                     one_typed = dark_pixels(
                         reader.Pixels(placeholder_at.x, placeholder_at.y, placeholder_at.width, line_height));
                     // A character typed into the line draws that line again.
                     onscreen::key(x, XK_m);
                 }},
                {150,
                 [&] {
                     two_typed = dark_pixels(
                         reader.Pixels(placeholder_at.x, placeholder_at.y, placeholder_at.width, line_height));
                     const ui_rect s_text = tad_text_rect("s");
                     selected_into_second =
                         reader.Pixels(s_text.x, s_text.y + line_height + 1, s_text.width, 1);
                     (void)ui_exit_device(kDrawDialog, 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    const uint32_t parent = onscreen::screen_rgb(PARENT_COLOR);
    ASSERT_NE(onscreen::screen_rgb(23), onscreen::screen_rgb(21));
    ASSERT_NE(parent, onscreen::screen_rgb(22));
    ASSERT_GT(line_height, 0);
    ASSERT_GT(placeholder_at.height, 4 * line_height);

    ASSERT_FALSE(placeholder_rows.empty());
    const int32_t ink_middle = (placeholder_rows.front() + placeholder_rows.back()) / 2;
    EXPECT_NEAR(ink_middle, placeholder_at.height / 2, line_height / 2)
        << placeholder_rows.front() << ".." << placeholder_rows.back() << " of " << placeholder_at.height;
    EXPECT_TRUE(typed_placeholder_rows.empty()) << typed_placeholder_rows.size();
    ASSERT_FALSE(typed_text_rows.empty()) << printed;
    EXPECT_LT(typed_text_rows.back(), line_height) << "the typed text stands on the first line";
    EXPECT_GT(two_typed, one_typed);

    const uint32_t selection = onscreen::screen_rgb(26);
    EXPECT_GT(onscreen::count_of(selected_first, selection), 0) << printed;
    EXPECT_EQ(onscreen::count_of(selected_second, selection), 0);
    EXPECT_GT(onscreen::count_of(selected_into_second, selection), 0) << printed;

    ASSERT_FALSE(clear_body.empty());
    EXPECT_EQ(onscreen::count_of(clear_body, parent), static_cast<int32_t>(clear_body.size()));
    ASSERT_FALSE(clear_corner.empty()) << "both bars take space";
    EXPECT_EQ(onscreen::count_of(clear_corner, parent), static_cast<int32_t>(clear_corner.size()));
    EXPECT_EQ(onscreen::count_of(plain_body, parent), 0) << "a TextArea with a background hides its parent";

    EXPECT_FALSE(disabled_rows.empty());
    EXPECT_TRUE(own_color_rows.empty());
}
#endif
