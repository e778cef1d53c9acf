// The inspection tool's menu entries on the X server: each entry of the
// Search and Debug menus and of the tree's popup runs its tool on the tool's
// current component, the keyboard reaches them through accelerators and
// posted menus, and the hotkey's radio group chooses between selecting the
// component under the pointer and the text finder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/db_key.h"
#include "ui/dialogs/dlg_file_select.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_collector.h"
#include "ui/spy/spy_find.h"
#include "ui/spy/spy_highlight.h"
#include "ui/spy/spy_snapshot.h"
#include "ui/spy/spy_views.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

constexpr const char* kSpy = "UI Spy";
constexpr const char* kHost = "SpyMenuEntriesHost";
constexpr const char* kHotkeyHost = "SpyMenuHotkeyHost";
constexpr const char* kFocusDialog = "UI Spy Focus";
constexpr int32_t ATTR_LABEL = 2;
constexpr int32_t ATTR_MAPPED = 43;

struct SpyMenusOnScreen : onscreen::OnScreenTest {};

bool smo_exists(const char* device)
{
    return _ui_mgr_find_component(device, device) != DB_HANDLE_ERROR;
}

// Selects the path in the tool's tree as a click would.
void smo_select(const std::string& path)
{
    const db_handle tree = _ui_mgr_find_component(kSpy, "db");
    _ui_spy_tree_fill(tree, "/", 0, 1);
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        _ui_spy_tree_fill(tree, path.substr(0, slash).c_str(), 0, 1);
    ASSERT_EQ(ui_modify(kSpy, "db", _ui_spy_attr_id("_SelectedName"), path.c_str()), 0);
    ASSERT_EQ(ui_push_action(kSpy, "db", UI_ACTION_SELECT), 0);
}

std::string smo_finder_title()
{
    return smo_exists(SPY_FINDER_DEVICE) ? msgbox_wide_text(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE, ATTR_LABEL)
                                         : "<no finder>";
}

// Whether the collector lists the host's button.
std::string smo_collector_items()
{
    if (!smo_exists(SPY_COLLECTOR_DEVICE))
        return "<no collector>";
    const tree::uiTreeData* data = tree::tree_data(_ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree"));
    if (data == nullptr)
        return "<no tree>";
    const std::string item = std::string(kHost) + "/b";
    return _ui_graph_find_node(data->graph, item.c_str()) != nullptr ? "lists b" : "empty";
}

void smo_push(const char* device, const char* component, int32_t action)
{
    EXPECT_EQ(ui_push_action(device, component, action), 0) << device << " " << component;
}

// The text viewers of the memory report go when the entry's check is done.
void smo_close_viewers()
{
    for (int n = 0; n < 16; ++n) {
        const std::string viewer = "ui_file_dlg_" + std::to_string(n);
        if (smo_exists(viewer.c_str()))
            (void)ui_destroy_device(viewer.c_str());
    }
}

// Runs the steps while the host, a dialog with one button "b" of the label
// given, is on the screen, then ends the host's loop; its answer, 1 when
// every step ran.
int smo_run_over_host(const char* name, const char* label, std::vector<onscreen::step> steps, std::string* printed)
{
    steps.emplace_back(100, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
    const std::string host = std::string("(Dialog ") + name +
                             " (Components (PushButton b)) (Resources (.Label \"Host\") (b.Label \"" + label +
                             "\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    return onscreen::run_dialog(
        name, name, host, [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); }, printed);
}

TEST_F(SpyMenusOnScreen, EachEntryRunsItsToolOnTheCurrentComponent)
{
    ScratchDir dir;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The memory report is written into the working folder.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string report = dir.path() + "/" + SPY_MEMORY_REPORT_FILE;
    struct Case {
        const char* entry;
        // What the entry left open, read while it runs.
        std::function<std::string()> seen;
        std::string want;
        // Ends what the entry opened.
        std::function<void()> close;
        // The dialog that must be gone afterwards, or null.
        const char* dialog;
    };
    const std::vector<Case> cases = {
        {"find", smo_finder_title, "Find Component", [] { smo_push(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE); },
         SPY_FINDER_DEVICE},
        {"find_text", smo_finder_title, "Find Text",
         [] { smo_push(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE); }, SPY_FINDER_DEVICE},
        {"show_focus", [] { return smo_exists(kFocusDialog) ? std::string("focus report") : "<none>"; }, "focus report",
         [] { smo_push(kFocusDialog, "ok", UI_ACTION_ACTIVATE); }, kFocusDialog},
        {"collector", smo_collector_items, "empty",
         [] { smo_push(SPY_COLLECTOR_DEVICE, "close", UI_ACTION_ACTIVATE); }, SPY_COLLECTOR_DEVICE},
        {"collect_state", smo_collector_items, "lists b",
         [] { smo_push(SPY_COLLECTOR_DEVICE, "close", UI_ACTION_ACTIVATE); }, SPY_COLLECTOR_DEVICE},
        // The file dialog is kept for the next one, out of sight.
        {"snapshot", [] { return smo_exists(UI_FILE_SELECT_DIALOG) ? std::string("file dialog") : "<none>"; },
         "file dialog", [] { smo_push(UI_FILE_SELECT_DIALOG, "cancel", UI_ACTION_ACTIVATE); }, nullptr},
        {"component_highlight",
         [] { return _ui_spy_highlight_left(nullptr) > 0 ? std::string("blinking") : "still"; }, "blinking", [] {},
         nullptr},
        {"dump_mem",
         [report] {
             struct stat info{};
             return stat(report.c_str(), &info) == 0 && info.st_size > 0 ? std::string("report written") : "<none>";
         },
         "report written", smo_close_viewers, nullptr},
    };
    // Each entry runs over a host of its own, so that no run takes long.
    std::vector<std::string> seen(cases.size(), "<not run>");
    std::vector<bool> gone(cases.size(), false);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<onscreen::step> steps;
        steps.emplace_back(20, [&] {
            ASSERT_EQ(ui_global_do_operation(6084), 0);
            const db_handle button = _ui_mgr_find_component(kHost, "b");
            ASSERT_NE(button, DB_HANDLE_ERROR);
            smo_select(db_key_path(button));
        });
        steps.emplace_back(100, [&, i] { smo_push(kSpy, cases[i].entry, UI_ACTION_ACTIVATE); });
        steps.emplace_back(400, [&, i] {
            seen[i] = cases[i].seen();
            cases[i].close();
        });
        steps.emplace_back(300, [&, i] { gone[i] = cases[i].dialog == nullptr || !smo_exists(cases[i].dialog); });
        steps.emplace_back(100, [] { smo_push(kSpy, "exit", UI_ACTION_ACTIVATE); });
        std::string printed;
        EXPECT_EQ(smo_run_over_host(kHost, "Go", std::move(steps), &printed), 1) << cases[i].entry << printed;
    }
    ASSERT_EQ(chdir(before), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(seen[i], cases[i].want) << cases[i].entry;
        EXPECT_TRUE(gone[i]) << cases[i].entry;
    }
}

// Presses the key with the modifiers held.
void smo_chord(Display* x, std::initializer_list<KeySym> modifiers, KeySym symbol)
{
    for (const KeySym modifier : modifiers)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), True, 0);
    onscreen::key(x, symbol);
    for (const KeySym modifier : modifiers)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), False, 0);
    XSync(x, False);
}

// The keyboard reaches the entries as a user would: through their
// accelerators, and through the menu bar's menus posted by their mnemonics.
TEST_F(SpyMenusOnScreen, TheKeyboardRunsTheEntriesThroughAcceleratorsAndPostedMenus)
{
    struct Case {
        const char* keys;
        std::function<void(Display*)> press;
        const char* dialog;
        std::string title;
        const char* closer;
    };
    const std::vector<Case> cases = {
        {"Ctrl+F", [](Display* x) { smo_chord(x, {XK_Control_L}, XK_f); }, SPY_FINDER_DEVICE, "Find Component",
         "cancel"},
        {"Ctrl+T", [](Display* x) { smo_chord(x, {XK_Control_L}, XK_t); }, SPY_FINDER_DEVICE, "Find Text", "cancel"},
        {"Alt+E T",
         [](Display* x) {
             smo_chord(x, {XK_Alt_L}, XK_e);
             onscreen::key(x, XK_t);
             XSync(x, False);
         },
         SPY_FINDER_DEVICE, "Find Text", "cancel"},
        {"Alt+D F",
         [](Display* x) {
             smo_chord(x, {XK_Alt_L}, XK_d);
             onscreen::key(x, XK_f);
             XSync(x, False);
         },
         kFocusDialog, "UI Spy Focus", "ok"},
    };
    std::vector<std::string> titles(cases.size(), "<not run>");
    std::vector<bool> gone(cases.size(), false);
    std::vector<onscreen::step> steps;
    steps.emplace_back(20, [&] { ASSERT_EQ(ui_global_do_operation(6084), 0); });
    for (size_t i = 0; i < cases.size(); ++i) {
        steps.emplace_back(200, [&, i] {
            (void)ui_activate_device(kSpy);
            cases[i].press(reader.display());
        });
        steps.emplace_back(400, [&, i] {
            titles[i] = smo_exists(cases[i].dialog)
                            ? msgbox_wide_text(cases[i].dialog, cases[i].dialog, ATTR_LABEL)
                            : "<none>";
            if (smo_exists(cases[i].dialog))
                smo_push(cases[i].dialog, cases[i].closer, UI_ACTION_ACTIVATE);
        });
        steps.emplace_back(300, [&, i] { gone[i] = !smo_exists(cases[i].dialog); });
    }
    steps.emplace_back(100, [] { smo_push(kSpy, "exit", UI_ACTION_ACTIVATE); });
    std::string printed;
    const int answer = smo_run_over_host(kHost, "Go", std::move(steps), &printed);
    EXPECT_EQ(answer, 1) << printed;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(titles[i], cases[i].title) << cases[i].keys;
        EXPECT_TRUE(gone[i]) << cases[i].keys;
    }
}

// The hotkey over the host's button, with the radio group's choice made
// first: "component" selects the button at once, "text" opens the text
// finder on the button's text.
TEST_F(SpyMenusOnScreen, TheHotkeyChoiceSelectsTheComponentOrOpensTheTextFinder)
{
    struct Case {
        const char* choice;
        std::string finder;
        std::string text;
        bool selected;
    };
    const Case cases[] = {
        {"component", "<no finder>", "", true},
        {"text", "Find Text", "Pick me", false},
    };
    for (const Case& c : cases) {
        std::string finder = "<not run>";
        std::string text;
        bool selected = false;
        std::string button_path;
        std::vector<onscreen::step> steps;
        steps.emplace_back(20, [&] {
            ASSERT_EQ(ui_global_do_operation(6084), 0);
            ASSERT_EQ(ui_modify(kSpy, "hotkey", _ui_spy_attr_id("_SelectedName"), c.choice), 0);
            // The tool's dialog would cover the button; its hotkey stays.
            ASSERT_EQ(ui_modify(kSpy, kSpy, ATTR_MAPPED, 0), 0);
            button_path = db_key_path(_ui_mgr_find_component(kHotkeyHost, "b"));
            (void)ui_activate_device(kHotkeyHost);
        });
        steps.emplace_back(200, [&] {
            Display* x = reader.display();
            const ui_rect rect = onscreen::screen_rect("b");
            onscreen::move_to(x, rect.x + rect.width / 2, rect.y + rect.height / 2);
            smo_chord(x, {XK_Control_L, XK_Shift_L}, XK_f);
        });
        steps.emplace_back(400, [&] {
            finder = smo_finder_title();
            if (smo_exists(SPY_FINDER_DEVICE)) {
                text = msgbox_wide_text(SPY_FINDER_DEVICE, "text", 251);
                smo_push(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE);
            }
        });
        steps.emplace_back(300, [&] {
            selected = _ui_spy_selected_items(_ui_mgr_find_component(kSpy, "db")) ==
                       std::vector<std::string>{button_path};
            smo_push(kSpy, kSpy, UI_ACTION_CLOSE);
        });
        std::string printed;
        const int answer = smo_run_over_host(kHotkeyHost, "Pick me", std::move(steps), &printed);
        EXPECT_EQ(answer, 1) << c.choice << printed;
        EXPECT_EQ(finder, c.finder) << c.choice;
        EXPECT_EQ(text, c.text) << c.choice;
        EXPECT_EQ(selected, c.selected) << c.choice;
    }
}

} // namespace
