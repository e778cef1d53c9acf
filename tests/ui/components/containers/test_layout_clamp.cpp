// Keeping a popup rectangle on the monitor of a component: the work area of
// the monitor holding most of the component (or of the rectangle given in
// it), the rectangle moved in and never resized.
#include "tests/ui/kernel/settings_fixture.h"
#include "ui/components/containers/layout.h"

namespace {

// Two monitors side by side; the work areas leave 40 pixels at the bottom
// of the first and 30 at the top of the second.
int32_t clamp_monitors(ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas)
{
    const ui_rect whole[2] = {{0, 0, 1000, 800}, {1000, 0, 800, 600}};
    const ui_rect work[2] = {{0, 0, 1000, 760}, {1000, 30, 800, 570}};
    if (work_area != nullptr)
        *work_area = work[0];
    for (int i = 0; i < 2; ++i) {
        if (monitors != nullptr)
            monitors[i] = whole[i];
        if (work_areas != nullptr)
            work_areas[i] = work[i];
    }
    return 2;
}

std::string text_of(const ui_rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

} // namespace

TEST_F(SettingsTest, APopupRectangleIsKeptOnItsComponentsMonitor)
{
    row().monitors = clamp_monitors;
    // A dialog mostly on the second monitor.
    const db_handle dialog = make_dialog("popup_owner");
    add_value(dialog, 21, 1100);
    add_value(dialog, 22, 100);
    add_value(dialog, 70, 200);
    add_value(dialog, 71, 100);
    const struct {
        ui_rect in;
        const char* want;
    } cases[] = {
        {{1200, 200, 100, 50}, "1200,200,100,50"}, // inside: unchanged
        {{900, 200, 100, 50}, "1000,200,100,50"},  // left of the work area: its left edge
        {{1750, 200, 100, 50}, "1700,200,100,50"}, // past the right edge
        {{1700, 200, 100, 50}, "1700,200,100,50"}, // reaching the right edge exactly
        {{1200, 10, 100, 50}, "1200,30,100,50"},   // above the work area (the second's starts at 30)
        {{1200, 580, 100, 50}, "1200,550,100,50"}, // past the bottom
        {{1900, 700, 100, 50}, "1700,550,100,50"}, // both
        {{1200, 200, 900, 50}, "900,200,900,50"},  // wider than the work area: the size is kept
    };
    for (const auto& c : cases) {
        ui_rect r = c.in;
        EXPECT_EQ(_ui_clamp_rect_to_monitor(dialog, nullptr, &r), 0);
        EXPECT_EQ(text_of(r), c.want) << text_of(c.in);
    }
    // A rectangle of the component (its own coordinates) lying mostly on
    // the first monitor decides for the first monitor's work area.
    const ui_rect part = {-200, 0, 150, 100};
    ui_rect r = {1100, 780, 100, 50};
    EXPECT_EQ(_ui_clamp_rect_to_monitor(dialog, &part, &r), 0);
    EXPECT_EQ(text_of(r), "900,710,100,50");
}
