// The inspection tool's screen tools on the X server: the outline blink
// driven by its timer, the text finder run alone by the kernel's operation,
// the Ctrl+Shift+F hotkey over a button, the drag of the Finder Tool over a
// menu bar, and the text of labels drawn after the finder's pictures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "tests/ui/spy/spy_label_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "platform/plat_env.h"
#include "ui/database/db_value.h"
#include "ui/database/ui_msg_settings.h"
#include "ui/database/ui_attr.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_find.h"
#include "ui/spy/spy_highlight.h"
#include "ui/spy/spy_views.h"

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
        // The tool and the host stand apart (the tool in the top left
        // corner, the host towards the bottom right), so that the pointer
        // rests on the host's button and not on the tool.
        ASSERT_EQ(ui_do_operation("UI Spy", "UI Spy", 2157, 0, 0), 0);
        const db_handle button = _ui_mgr_find_component("SpyFindHost2", "b");
        button_path = db_key_path(button);
        (void)ui_activate_device("SpyFindHost2");
        ASSERT_EQ(ui_do_operation("SpyFindHost2", "SpyFindHost2", 2157, 900, 800), 0);
    });
    steps.emplace_back(200, [&] {
        // What the toolkit tells its own developers is printed from here on
        // (the run keeps what is printed).
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        uimsg_forget_settings();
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
        plat_env_set("UI_MSG_AUDIENCE", "USER");
        uimsg_forget_settings();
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
    // The tool reads its hotkey choice as the RadioGroup keeps it.
    EXPECT_NE(printed.find("Ctrl+Shift+F"), std::string::npos) << "the reports were not printed";
    EXPECT_EQ(printed.find("SelectionPolicy"), std::string::npos) << printed;
}

ui_rect sfo_rect(const char* device, const char* component)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(device, component, onscreen::OP_GET_COMP_SCREEN_RECT, &rect);
    return rect;
}

int32_t sfo_selected_panes(const char* device, const char* bar)
{
    const db_handle key = _ui_mgr_find_component(device, bar);
    char** names = nullptr;
    return key != DB_HANDLE_ERROR ? _ui_attr_retrieve(key, 72, &names) : -1;
}

// The drag in small steps from the Finder Tool to the point, then what
// follows.
// Runs next after the milliseconds on a timer of its own, beside the
// fixture's one pending step. The timer is ended before next runs: next
// may run a dialog's loop, in which the timer would come round again.
struct sfo_pending {
    std::function<void()> next;
    void* timer = nullptr;
};

int sfo_run_later(intptr_t value, intptr_t)
{
    auto* pending = reinterpret_cast<sfo_pending*>(value);
    (void)ui_kill_timer(pending->timer);
    std::function<void()> run = std::move(pending->next);
    delete pending;
    run();
    return 0;
}

void sfo_after(int32_t milliseconds, std::function<void()> next)
{
    auto* pending = new sfo_pending{std::move(next), nullptr};
    pending->timer = ui_set_timer(milliseconds, sfo_run_later, reinterpret_cast<intptr_t>(pending), 0);
    if (pending->timer == nullptr) {
        ADD_FAILURE() << "no timer";
        delete pending;
    }
}

// Polls ready every 100 ms, at most tries times, then goes on.
void sfo_until(std::function<bool()> ready, int tries, std::function<void()> then)
{
    if (ready() || tries <= 0) {
        then();
        return;
    }
    sfo_after(100, [ready, tries, then] { sfo_until(ready, tries - 1, then); });
}

void sfo_drag(Display* x, ui_point from, ui_point to, int step, std::function<void()> then)
{
    constexpr int kSteps = 8;
    onscreen::move_to(x, from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps);
    if (step == kSteps) {
        then();
        return;
    }
    sfo_after(50, [x, from, to, step, then] { sfo_drag(x, from, to, step + 1, then); });
}

TEST_F(SpyFindOnScreen, TheTextFinderPresetOnAButtonShowsItsText)
{
    std::string printed;
    std::string text;
    std::string component;
    db_handle answered = 0;
    const auto drive = [&] {
        const ui_rect rect = onscreen::screen_rect("b");
        const db_handle button = _ui_mgr_find_component("SpyFindHost2", "b");
        sfo_after(300, [&] {
            text = msgbox_wide_text(SPY_FINDER_DEVICE, "text", 251);
            component = msgbox_text(SPY_FINDER_DEVICE, "text_component", 250);
            EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "ok", UI_ACTION_ACTIVATE), 0);
        });
        answered = _ui_spy_find_tool(nullptr, button, {rect.width / 2, rect.height / 2}, 1, nullptr);
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    };
    // The finder runs its own loop inside the host's: the steps go on
    // timers of their own.
    const std::string host = "(Dialog SpyFindHost2 (Components (PushButton b)) (Resources (.Label \"Host\")"
                             " (b.Label \"Pick me\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    EXPECT_EQ(onscreen::run_dialog("SpyFindHost2", "SpyFindHost2", host, [&] { sfo_after(50, drive); }, &printed), 1)
        << printed;
    EXPECT_EQ(text, "Pick me");
    EXPECT_EQ(component, "b");
    // The text page answers no component.
    EXPECT_EQ(answered, DB_HANDLE_ERROR);
}

// The finder as it opens shows its tool (the tool image with the cursor
// image over it) and its instructions wrapped in their box; once the names
// of a button are typed in, its caption, class and rectangle show in full.
TEST_F(SpyFindOnScreen, TheFinderShowsItsToolAndTheFactsOfATypedTargetInFull)
{
    std::string printed;
    std::vector<uint32_t> tool_pixels;
    bool intro_scrolls_sideways = true;
    std::vector<std::string> cut;
    std::string caption;
    const auto drive = [&] {
        sfo_after(300, [&] {
            const ui_rect tool = sfo_rect(SPY_FINDER_DEVICE, "tool");
            // Inside the box's frame.
            tool_pixels = reader.Pixels(tool.x + 3, tool.y + 3, tool.width - 6, tool.height - 6);
            const db_handle intro = _ui_mgr_find_component(SPY_FINDER_DEVICE, "intro");
            intro_scrolls_sideways = db_subkey_by_name(intro, ".TextAreaHorzScroll") != DB_HANDLE_ERROR;
            (void)ui_modify(SPY_FINDER_DEVICE, "device", 250, "SpyFindHost2");
            (void)ui_modify(SPY_FINDER_DEVICE, "component", 250, "b");
            EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "component", UI_ACTION_SELECT), 0);
            sfo_after(300, [&] {
                caption = msgbox_wide_text(SPY_FINDER_DEVICE, "caption", 2);
                for (const char* field : {"caption", "class", "rect"})
                    cut.push_back(spy_cut_label(SPY_FINDER_DEVICE, field));
                EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE), 0);
            });
        });
        (void)_ui_spy_find_tool(nullptr, DB_HANDLE_ERROR, {}, 0, nullptr);
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    };
    const std::string host = "(Dialog SpyFindHost2 (Components (PushButton b)) (Resources (.Label \"Host\")"
                             " (b.Label \"Pick me\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    EXPECT_EQ(onscreen::run_dialog("SpyFindHost2", "SpyFindHost2", host, [&] { sfo_after(50, drive); }, &printed), 1)
        << printed;
    ASSERT_FALSE(tool_pixels.empty());
    // The ring and cross-hair of both pictures are black.
    EXPECT_GT(onscreen::count_of(tool_pixels, 0x000000), 20) << "the tool box is blank";
    EXPECT_FALSE(intro_scrolls_sideways);
    EXPECT_EQ(caption, "Pick me");
    EXPECT_EQ(cut, (std::vector<std::string>{"", "", ""}));
}

// The finder draws its tool's pictures into its box as it opens, outside
// a paint. Labels with no colour of their own draw their text dark all the
// same: the finder's while it shows, and the tool's once the finder is left
// by either of its buttons (a caption given new text draws it anew).
TEST_F(SpyFindOnScreen, LabelsDrawTheirTextDarkWhileTheFinderShowsAndAfterItIsLeft)
{
    for (const char* button : {"ok", "cancel"}) {
        SCOPED_TRACE(button);
        std::string printed;
        bool finder_shown = false;
        bool finder_left = false;
        std::vector<uint32_t> finder_label;
        std::vector<uint32_t> caption;
        const auto after_leaving = [&] {
            finder_left = !sfo_exists(SPY_FINDER_DEVICE);
            (void)ui_modify("UI Spy", "color_visual_caption", UI_ATTR_LABEL,
                            static_cast<const char16_t*>(u"WWWW MMMM:"));
            sfo_after(200, [&] {
                const ui_rect shown = sfo_rect("UI Spy", "color_visual_caption");
                caption = reader.Pixels(shown.x, shown.y, shown.width, shown.height);
                EXPECT_EQ(ui_push_action("UI Spy", "exit", UI_ACTION_ACTIVATE), 0);
                sfo_after(100, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
            });
        };
        const auto in_the_finder = [&, button, after_leaving] {
            finder_shown = sfo_exists(SPY_FINDER_DEVICE);
            const ui_rect label = sfo_rect(SPY_FINDER_DEVICE, "tool_label");
            finder_label = reader.Pixels(label.x, label.y, label.width, label.height);
            // OK takes the host's button, typed in.
            (void)ui_modify(SPY_FINDER_DEVICE, "device", 250, "SpyInkHost");
            (void)ui_modify(SPY_FINDER_DEVICE, "component", 250, "b");
            EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "component", UI_ACTION_SELECT), 0);
            sfo_after(200, [button, after_leaving] {
                EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, button, UI_ACTION_ACTIVATE), 0);
                sfo_after(300, after_leaving);
            });
        };
        const auto drive = [&, in_the_finder] {
            ASSERT_EQ(ui_global_do_operation(6084), 0);
            _ui_spy_show_properties("UI Spy", _ui_spy_root_path(12), nullptr);
            sfo_after(300, [in_the_finder] {
                sfo_after(400, in_the_finder);
                // Search > Find Component, as the menu runs it.
                EXPECT_EQ(ui_push_action("UI Spy", "find", UI_ACTION_ACTIVATE), 0);
            });
        };
        const std::string host = "(Dialog SpyInkHost (Components (PushButton b)) (Resources (.Label \"Host\")"
                                 " (b.Label \"Pick me\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
        EXPECT_EQ(onscreen::run_dialog("SpyInkHost", "SpyInkHost", host, [&] { sfo_after(50, drive); }, &printed),
                  1)
            << printed;
        EXPECT_TRUE(finder_shown);
        EXPECT_TRUE(finder_left);
        ASSERT_FALSE(finder_label.empty());
        ASSERT_FALSE(caption.empty());
        EXPECT_LT(onscreen::darkest_of(finder_label), 0x50u) << "the finder's label is not dark";
        EXPECT_LT(onscreen::darkest_of(caption), 0x50u) << "the tool's caption is not dark";
    }
}

TEST_F(SpyFindOnScreen, RestingOnAMenuBarEntryOpensItsMenuAndTheReleaseClosesIt)
{
    std::string printed;
    int32_t while_resting = -1;
    int32_t after_release = -1;
    std::string component_field;
    bool shadow_left = true;
    Display* x = reader.display();
    const auto drive = [&, x] {
        sfo_after(300, [&, x] {
            // The finder keeps clear of the host, whose menu bar the drag
            // must reach.
            (void)ui_modify(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE, 21, 0, 22, 0);
            // A window manager carries the move out a moment later: the
            // drag starts once the finder has kept one place clear of the
            // bar for a poll.
            auto last = std::make_shared<ui_rect>(ui_rect{-1, -1, 0, 0});
            sfo_until([last] {
                const ui_rect finder = sfo_rect(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE);
                const ui_rect bar = sfo_rect("SpyMenuHost", "bar");
                const bool kept = finder.x == last->x && finder.y == last->y;
                *last = finder;
                const bool clear = finder.x + finder.width <= bar.x || bar.x + bar.width <= finder.x ||
                                   finder.y + finder.height <= bar.y || bar.y + bar.height <= finder.y;
                return kept && clear;
            }, 30, [&, x] {
                const ui_rect tool = sfo_rect(SPY_FINDER_DEVICE, "tool");
                const ui_rect bar = sfo_rect("SpyMenuHost", "bar");
                const ui_point from{tool.x + tool.width / 2, tool.y + tool.height / 2};
                onscreen::move_to(x, from.x, from.y);
                XTestFakeButtonEvent(x, 1, True, 0);
                XSync(x, False);
                sfo_drag(x, from, {bar.x + 12, bar.y + bar.height / 2}, 1, [&, x] {
                    // The menu opens once the pointer has rested 500 ms.
                    sfo_until([] { return sfo_selected_panes("SpyMenuHost", "bar") == 1; }, 30, [&, x] {
                        while_resting = sfo_selected_panes("SpyMenuHost", "bar");
                        component_field = msgbox_text(SPY_FINDER_DEVICE, "component", 250);
                        XTestFakeButtonEvent(x, 1, False, 0);
                        XSync(x, False);
                        sfo_after(300, [&] {
                            after_release = sfo_selected_panes("SpyMenuHost", "bar");
                            shadow_left = _ui_mgr_find_component(SPY_FINDER_DEVICE, "shadow") != DB_HANDLE_ERROR;
                            EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE), 0);
                        });
                    });
                });
            });
        });
        (void)_ui_spy_find_tool(nullptr, DB_HANDLE_ERROR, {}, 0, nullptr);
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    };
    const std::string host = "(Dialog SpyMenuHost (Components (MenuBar bar pane1) (Label l)) (Resources"
                             " (.Label \"Menus\") (l.Label \"Body\") (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                             "(MenuPane pane1 (Components (PushButton one)) (Resources (.Label \"&File\")"
                             " (one.Label \"One\")))\n";
    // The finder runs its own loop inside the host's: the steps go on
    // timers of their own.
    const int answer = onscreen::run_dialog("SpyMenuHost", "SpyMenuHost", host, [&] { sfo_after(50, drive); }, &printed);
    EXPECT_EQ(answer, 1) << printed;
    EXPECT_EQ(component_field, "bar") << printed;
    EXPECT_EQ(while_resting, 1);
    EXPECT_EQ(after_release, 0);
    EXPECT_FALSE(shadow_left);
}

} // namespace
