// The inspection tool's screen tools on the X server: the outline blink
// driven by its timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/spy/spy_highlight.h"

namespace {

struct SpyFindOnScreen : onscreen::OnScreenTest {};

TEST_F(SpyFindOnScreen, TheBlinkOfAOnePixelWideComponentRunsEightTicksOfAFivePixelBand)
{
    std::string printed;
    ui_rect label{};
    ui_rect area{};
    int32_t started = -1;
    int32_t midway = -1;
    int32_t ended = -1;
    std::vector<onscreen::step> steps;
    steps.emplace_back(50, [&] {
        label = onscreen::screen_rect("l");
        ASSERT_GT(label.width, 0);
        ASSERT_EQ(_ui_spy_highlight_start({label.x, label.y, 1, label.height}), 0);
        started = _ui_spy_highlight_left(&area);
    });
    // Eight ticks of 125 ms: some have run after 400 ms, all after 1500.
    steps.emplace_back(400, [&] { midway = _ui_spy_highlight_left(nullptr); });
    steps.emplace_back(1100, [&] {
        ended = _ui_spy_highlight_left(nullptr);
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    });
    const std::string host = "(Dialog SpyFindHost (Components (Label l)) (Resources (.Label \"Host\")"
                             " (l.Label \"Outlined\") (.Layout (Grid (Rows 1) (Cols 1) l))))\n";
    const int answer = onscreen::run_dialog(
        "SpyFindHost", "SpyFindHost", host,
        [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); }, &printed);
    EXPECT_EQ(answer, 1) << printed;
    EXPECT_EQ(started, SPY_HIGHLIGHT_TICKS);
    EXPECT_EQ(area.x, label.x - 2);
    EXPECT_EQ(area.width, 5);
    EXPECT_EQ(area.height, label.height);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, SPY_HIGHLIGHT_TICKS);
    EXPECT_EQ(ended, 0);
}

} // namespace
