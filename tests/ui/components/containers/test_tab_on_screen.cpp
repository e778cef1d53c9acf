// A decorated Tab on the X server, read back by pixels: a page change
// draws the whole Tab again, the strip beside the buttons in the parent's
// colour and the frame around the page, so that nothing of the page shown
// before stays on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
namespace {

constexpr const char* kTabDialog = "TosDlg";
// The layout's colour, which the strip beside the buttons shows.
constexpr int32_t PARENT_COLOR = 4;

// A Tab of a List page full of white rows and a page of one Label.
std::string tos_text()
{
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += " \"row " + std::to_string(i) + "\"";
    return "(Dialog TosDlg (Components (SubLayout l)) (Resources (.Label \"Tab\") (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
           "(Layout l (Components (Tab t lp bp)) (Resources (.BackgroundColor " +
           std::to_string(PARENT_COLOR) +
           ") (t.Decorated 1) (.Layout (Grid (Rows 1) (Cols 1) t))))\n"
           "(Layout lp (Components (List li)) (Resources (.Label \"List\") (li.VisibleRows 12) (li.Columns 40) "
           "(li.Names" + rows + ") (.Layout (Grid (Rows 1) (Cols 1) li))))\n"
           "(Layout bp (Components (Label b)) (Resources (.Label \"Other\") (b.Label \"b\") "
           "(.Layout (Grid (Rows 1) (Cols 1) b))))\n";
}

ui_rect tos_button(int32_t index)
{
    const ui_rect b = tab::button_rect(_ui_mgr_find_component(kTabDialog, "t"), index);
    const ui_rect t = onscreen::screen_rect("t");
    return {t.x + b.x, t.y + b.y, b.width, b.height};
}

} // namespace

struct TabOnScreen : onscreen::OnScreenTest {};

// After each click on the other button the Tab's pixels are those a full
// drawing of the window gives, and the strip right of the last button
// shows the parent's colour.
TEST_F(TabOnScreen, APageChangeDrawsTheWholeTabAgain)
{
    Display* x = reader.display();
    std::string printed;
    ui_rect tab{};
    ui_rect strip{};
    std::vector<std::vector<uint32_t>> shown;
    std::vector<std::vector<uint32_t>> redrawn;
    std::vector<std::vector<uint32_t>> strips;
    auto read_tab = [&] { return reader.Pixels(tab.x, tab.y, tab.width, tab.height); };
    auto switch_to = [&](int32_t index) {
        return std::vector<onscreen::step>{
            {50, [&, index] { onscreen::click_centre(x, tos_button(index)); }},
            {200,
             [&] {
                 shown.push_back(read_tab());
                 strips.push_back(reader.Pixels(strip.x, strip.y, strip.width, strip.height));
                 onscreen::repaint_window_at(tab.x + tab.width / 2, tab.y + tab.height / 2);
             }},
            {150, [&] { redrawn.push_back(read_tab()); }},
        };
    };
    const int answer = onscreen::run_dialog(
        kTabDialog, kTabDialog, tos_text(),
        [&] {
            tab = onscreen::screen_rect("t");
            const ui_rect last = tos_button(1);
            strip = {last.x + last.width + 4, last.y + 2, tab.x + tab.width - last.x - last.width - 8, last.height - 4};
            std::vector<onscreen::step> steps = switch_to(1);
            for (onscreen::step& s : switch_to(0))
                steps.push_back(std::move(s));
            for (onscreen::step& s : switch_to(1))
                steps.push_back(std::move(s));
            steps.emplace_back(0, [] { (void)ui_exit_device(kTabDialog, 1); });
            onscreen::run_steps(std::move(steps));
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(strip.width, 20) << "room beside the buttons";
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(redrawn.size(), 3u);
    const uint32_t parent = onscreen::screen_rgb(PARENT_COLOR);
    for (size_t i = 0; i < shown.size(); ++i) {
        int32_t stale = 0;
        for (size_t p = 0; p < shown[i].size(); ++p)
            stale += shown[i][p] != redrawn[i][p] ? 1 : 0;
        EXPECT_EQ(stale, 0) << "page change " << i << ": pixels left from before";
        EXPECT_EQ(onscreen::count_of(strips[i], parent), static_cast<int32_t>(strips[i].size()))
            << "page change " << i << ": the strip beside the buttons";
    }
}
#endif
