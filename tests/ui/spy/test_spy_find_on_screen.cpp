// The inspection tool's screen tools on the X server: the outline blink
// driven by its timer, the text finder run alone by the kernel's operation,
// and the Ctrl+Shift+F hotkey over a button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/db_key.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_find.h"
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

bool sfo_exists(const char* device)
{
    return _ui_mgr_find_component(device, device) != DB_HANDLE_ERROR;
}

bool sfo_hotkey_button()
{
    return _ui_mgr_find_component("UI Desktop", SPY_HOTKEY_BUTTON) != DB_HANDLE_ERROR;
}

int sfo_run(std::vector<onscreen::step> steps, std::string* printed)
{
    const std::string host = "(Dialog SpyFindHost2 (Components (PushButton b)) (Resources (.Label \"Host\")"
                             " (b.Label \"Pick me\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    return onscreen::run_dialog(
        "SpyFindHost2", "SpyFindHost2", host,
        [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); }, printed);
}

TEST_F(SpyFindOnScreen, TheTextFinderAloneRunsInAHiddenToolThatGoesWithIt)
{
    std::string printed;
    int opened = -1;
    int mapped = -1;
    bool hotkey_while_open = false;
    std::string title;
    std::string page;
    std::vector<onscreen::step> steps;
    steps.emplace_back(20, [&] {
        opened = ui_global_do_operation(6089);
        mapped = msgbox_integer("UI Spy", "UI Spy", 43);
        hotkey_while_open = sfo_hotkey_button();
    });
    steps.emplace_back(300, [&] {
        title = msgbox_wide_text(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE, 2);
        page = msgbox_text(SPY_FINDER_DEVICE, "tab", 468);
        EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(300, [&] {
        EXPECT_FALSE(sfo_exists(SPY_FINDER_DEVICE));
        EXPECT_FALSE(sfo_exists("UI Spy"));
        EXPECT_FALSE(sfo_hotkey_button());
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    });
    EXPECT_EQ(sfo_run(std::move(steps), &printed), 1) << printed;
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(mapped, 0);
    EXPECT_TRUE(hotkey_while_open);
    EXPECT_EQ(title, "Find Text");
    EXPECT_EQ(page, "text_layout");
}

TEST_F(SpyFindOnScreen, TheHotkeyOverAButtonSelectsItInTheToolWithoutTheFinder)
{
    std::string printed;
    std::vector<std::string> selected;
    bool finder_shown = false;
    std::string button_path;
    std::vector<onscreen::step> steps;
    steps.emplace_back(20, [&] {
        ASSERT_EQ(ui_global_do_operation(6084), 0);
        const db_handle button = _ui_mgr_find_component("SpyFindHost2", "b");
        button_path = db_key_path(button);
        (void)ui_activate_device("SpyFindHost2");
    });
    steps.emplace_back(200, [&] {
        Display* x = reader.display();
        const ui_rect rect = onscreen::screen_rect("b");
        onscreen::move_to(x, rect.x + rect.width / 2, rect.y + rect.height / 2);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Control_L), True, 0);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Shift_L), True, 0);
        onscreen::key(x, XK_f);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Shift_L), False, 0);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Control_L), False, 0);
        XSync(x, False);
    });
    steps.emplace_back(300, [&] {
        finder_shown = sfo_exists(SPY_FINDER_DEVICE);
        selected = _ui_spy_selected_items(_ui_mgr_find_component("UI Spy", "db"));
        EXPECT_EQ(ui_push_action("UI Spy", "UI Spy", UI_ACTION_CLOSE), 0);
    });
    steps.emplace_back(200, [&] {
        EXPECT_FALSE(sfo_hotkey_button());
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    });
    EXPECT_EQ(sfo_run(std::move(steps), &printed), 1) << printed;
    EXPECT_FALSE(finder_shown);
    EXPECT_EQ(selected, std::vector<std::string>{button_path});
}

TEST_F(SpyFindOnScreen, TheTextFinderPresetOnAButtonShowsItsText)
{
    std::string printed;
    std::string text;
    std::string component;
    db_handle answered = 0;
    std::vector<onscreen::step> steps;
    steps.emplace_back(50, [&] {
        const ui_rect rect = onscreen::screen_rect("b");
        const db_handle button = _ui_mgr_find_component("SpyFindHost2", "b");
        onscreen::later(300, [&] {
            text = msgbox_wide_text(SPY_FINDER_DEVICE, "text", 251);
            component = msgbox_text(SPY_FINDER_DEVICE, "text_component", 250);
            EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "ok", UI_ACTION_ACTIVATE), 0);
        });
        answered = _ui_spy_find_tool(nullptr, button, {rect.width / 2, rect.height / 2}, 1, nullptr);
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    });
    EXPECT_EQ(sfo_run(std::move(steps), &printed), 1) << printed;
    EXPECT_EQ(text, "Pick me");
    EXPECT_EQ(component, "b");
    // The text page answers no component.
    EXPECT_EQ(answered, DB_HANDLE_ERROR);
}

} // namespace
