// A dialog on the X server resized by another client (as a window manager
// or a user's tool does): the toolkit takes the new size, lays the dialog
// out anew and draws all of the window, leaving nothing of the old layout
// behind and no part of the window unpainted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/plat_window.h"
#include "tests/ui/components/on_screen_fixture.h"

#ifdef ON_SCREEN_HAVE_XTEST
namespace {

constexpr const char* kResizeDialog = "LrsDlg";

// A SpinBox and an OptionMenu beside their captions.
std::string lrs_text()
{
    return "(Dialog LrsDlg (Components (SubLayout l)) (Resources (.Label \"Resize\") (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
           "(Layout l (Components (Label l1) (SpinBox s) (Label l2) (OptionMenu o)) (Resources (l1.Label \"Spin\") "
           "(l2.Label \"Option\") (o.Names \"a\" \"b\") (o.Labels \"Alpha\" \"Beta\") "
           "(.Layout (Grid (Rows 1 1) (Cols 0 1) l1 s l2 o))))\n";
}

// The part of the rectangle that lies on the screen: a window grown past
// the screen's edge can be read only there.
ui_rect on_screen(Display* display, const ui_rect& rect)
{
    const int32_t right = std::min(rect.x + rect.width, DisplayWidth(display, DefaultScreen(display)));
    const int32_t bottom = std::min(rect.y + rect.height, DisplayHeight(display, DefaultScreen(display)));
    const int32_t x = std::max(rect.x, 0);
    const int32_t y = std::max(rect.y, 0);
    return {x, y, std::max(right - x, 0), std::max(bottom - y, 0)};
}

} // namespace

struct LayoutResizeOnScreen : onscreen::OnScreenTest {};

// XResizeWindow to 800x600 once the dialog has been shown: the window's
// client area follows, the OptionMenu ends inside it, all of the new area
// is shown and painted (the dialog's background between its old bottom
// and the layout, which keeps its natural size in the middle of the
// window), and a full drawing of the window changes no pixel of it
// (nothing of the old places stays).
TEST_F(LayoutResizeOnScreen, AResizeByAnotherClientLaysOutAndDrawsTheWholeWindow)
{
    Display* x = reader.display();
    std::string printed;
    Window window = 0;
    PlatRect client{};
    ui_rect option_after{};
    ui_rect layout_after{};
    ui_rect area{};
    int32_t old_height = 0;
    std::vector<uint32_t> shown;
    std::vector<uint32_t> redrawn;
    std::vector<uint32_t> below_old;
    std::vector<uint32_t> lower_left;
    ui_rect spin{};
    ui_rect band{};
    const int answer = onscreen::run_dialog(
        kResizeDialog, kResizeDialog, lrs_text(),
        [&] {
            onscreen::run_steps({
                // The dialog is shown and drawn, its window shaped for its
                // first size.
                {400,
                 [&] {
                     window = reader.Titled("Resize");
                     XWindowAttributes before{};
                     if (window != 0 && XGetWindowAttributes(x, window, &before) != 0)
                         old_height = before.height;
                     XResizeWindow(x, window, 800, 600);
                     XSync(x, False);
                 }},
                {400,
                 [&] {
                     option_after = onscreen::screen_rect("o");
                     layout_after = onscreen::screen_rect("l");
                     ui_window* record = _ui_window_at_screen_point({option_after.x + 2, option_after.y + 2}, 0, 0);
                     if (record != nullptr)
                         (void)plat_get_client_rect(record->native, &client);
                     int wx = 0;
                     int wy = 0;
                     Window child = 0;
                     XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
                     area = on_screen(x, {wx, wy, 800, 600});
                     shown = reader.Pixels(area.x, area.y, area.width, area.height);
                     // Between the old bottom and the layout, inside the
                     // frame: only the dialog's background.
                     band = {area.x + 8, wy + old_height + 4, area.width - 16, layout_after.y - 4 - (wy + old_height + 4)};
                     below_old = reader.Pixels(band.x, band.y, band.width, band.height);
                     lower_left = reader.Pixels(area.x, area.y + area.height - 20, 20, 20);
                     spin = onscreen::screen_rect("s");
                     onscreen::repaint_window_at(option_after.x + 2, option_after.y + 2);
                 }},
                {200,
                 [&] {
                     redrawn = reader.Pixels(area.x, area.y, area.width, area.height);
                     (void)ui_exit_device(kResizeDialog, 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_NE(window, 0u);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    EXPECT_LE(option_after.x + option_after.width, area.x + area.width) << "the OptionMenu ends inside the window";
    ASSERT_GT(old_height, 0);
    ASSERT_GT(band.width, 100);
    ASSERT_GT(band.height, 100) << "the layout keeps its natural size in the middle of the grown window";
    ASSERT_EQ(below_old.size(), static_cast<size_t>(band.width) * static_cast<size_t>(band.height));
    EXPECT_TRUE(onscreen::uniform(below_old)) << "only the background lies between the old bottom and the layout";
    EXPECT_EQ(onscreen::count_of(below_old, 0x000000), 0) << "the area below the old bottom is shown and painted";
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.size(), redrawn.size());
    // The SpinBox's caret blinks by itself.
    int32_t stale = 0;
    for (int32_t row = 0; row < area.height; ++row) {
        for (int32_t column = 0; column < area.width; ++column) {
            const int32_t sx = area.x + column;
            const int32_t sy = area.y + row;
            const bool blinking = sx >= spin.x && sx < spin.x + spin.width && sy >= spin.y && sy < spin.y + spin.height;
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(area.width) + static_cast<size_t>(column);
            stale += !blinking && shown[at] != redrawn[at] ? 1 : 0;
        }
    }
    EXPECT_EQ(stale, 0) << "pixels left from before the resize";
    ASSERT_FALSE(lower_left.empty());
    EXPECT_EQ(onscreen::count_of(lower_left, 0x000000), 0) << "the lower left corner is painted";
}
#endif
