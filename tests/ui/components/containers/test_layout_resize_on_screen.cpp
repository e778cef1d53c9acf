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

// The X top-level under the screen point, seen from the test's connection.
Window top_level_at(Display* display, int32_t at_x, int32_t at_y)
{
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, DefaultRootWindow(display), DefaultRootWindow(display), at_x, at_y, &x, &y, &child);
    return child;
}

} // namespace

struct LayoutResizeOnScreen : onscreen::OnScreenTest {};

// XResizeWindow to 800x600: the window's client area follows, the
// OptionMenu ends inside it, the lower left corner is painted, and a full
// drawing of the window changes no
// pixel of it (nothing of the old places stays; the new area is painted).
TEST_F(LayoutResizeOnScreen, AResizeByAnotherClientLaysOutAndDrawsTheWholeWindow)
{
    Display* x = reader.display();
    std::string printed;
    Window window = 0;
    PlatRect client{};
    ui_rect option_before{};
    ui_rect option_after{};
    ui_rect area{};
    std::vector<uint32_t> shown;
    std::vector<uint32_t> redrawn;
    const int answer = onscreen::run_dialog(
        kResizeDialog, kResizeDialog, lrs_text(),
        [&] {
            option_before = onscreen::screen_rect("o");
            onscreen::run_steps({
                {50,
                 [&] {
                     window = top_level_at(x, option_before.x + 2, option_before.y + 2);
                     XResizeWindow(x, window, 800, 600);
                     XSync(x, False);
                 }},
                {400,
                 [&] {
                     option_after = onscreen::screen_rect("o");
                     ui_window* record = _ui_window_at_screen_point({option_after.x + 2, option_after.y + 2}, 0, 0);
                     if (record != nullptr)
                         (void)plat_get_client_rect(record->native, &client);
                     int wx = 0;
                     int wy = 0;
                     Window child = 0;
                     XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
                     area = {wx, wy, 800, 600};
                     shown = reader.Pixels(area.x, area.y, area.width, area.height);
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
    ASSERT_EQ(shown.size(), redrawn.size());
    int32_t stale = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        stale += shown[i] != redrawn[i] ? 1 : 0;
    EXPECT_EQ(stale, 0) << "pixels left from before the resize";
    const std::vector<uint32_t> lower_left = reader.Pixels(area.x, area.y + area.height - 20, 20, 20);
    EXPECT_EQ(onscreen::count_of(lower_left, 0x000000), 0) << "the lower left corner is painted";
}
#endif
