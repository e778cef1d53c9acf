// The state collector on the X server, used with the pointer: a click on a
// component item makes Remove sensitive and Remove takes the item away;
// under a window manager the collector stays in front of the dialog it
// belongs to once its file dialog has gone, and keeps the keys.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/spawn_child.h"
#include "tests/support/x_input_method.h"
#include "tests/support/x_window_manager.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/dialogs/dlg_file_select.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy_collector.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

namespace spy_collector_on_screen {

constexpr const char* kCollectorHost = "SpyCollectorHost";
constexpr int32_t ATTR_SENSITIVE = 5;

struct SpyCollectorOnScreen : onscreen::OnScreenTest {};

// The collector runs its own loop inside the host's: the steps go on
// timers of their own.
void sco_after(int32_t milliseconds, std::function<void()> next)
{
    onscreen::schedule(milliseconds, std::move(next), false);
}

int sco_remove_sensitive()
{
    int32_t sensitive = -1;
    (void)ui_inquire(SPY_COLLECTOR_DEVICE, "remove", ATTR_SENSITIVE, &sensitive);
    return sensitive;
}

// The centre of the collector's item on the screen.
ui_point sco_item_centre(const char* item)
{
    const db_handle tree = _ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree");
    tree::uiTreeData* data = tree::tree_data(tree);
    const uiGraphNode* node = data != nullptr ? _ui_graph_find_node(data->graph, item) : nullptr;
    ui_rect at{-1, -1, 0, 0};
    (void)ui_do_operation(SPY_COLLECTOR_DEVICE, "tree", onscreen::OP_GET_COMP_SCREEN_RECT, &at);
    if (node == nullptr)
        return {-1, -1};
    int32_t rect[4] = {};
    tree::tree_item_rectangle(tree, data->graph, node, rect);
    return {at.x + rect[0] + rect[2] / 2, at.y + rect[1] + rect[3] / 2};
}

TEST_F(SpyCollectorOnScreen, AClickedComponentItemMakesRemoveSensitiveAndRemoveTakesItAway)
{
    std::string printed;
    int before = -1;
    int after_click = -1;
    int after_remove = -1;
    bool listed_after_remove = true;
    const std::string item = std::string(kCollectorHost) + "/b";
    Display* x = reader.display();
    const auto drive = [&, x] {
        sco_after(300, [&, x] {
            before = sco_remove_sensitive();
            const ui_point centre = sco_item_centre(item.c_str());
            onscreen::click(x, centre.x, centre.y);
            sco_after(400, [&] {
                after_click = sco_remove_sensitive();
                EXPECT_EQ(ui_push_action(SPY_COLLECTOR_DEVICE, "remove", UI_ACTION_ACTIVATE), 0);
                sco_after(200, [&] {
                    after_remove = sco_remove_sensitive();
                    tree::uiTreeData* data = tree::tree_data(_ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree"));
                    listed_after_remove = data != nullptr && _ui_graph_find_node(data->graph, item.c_str()) != nullptr;
                    EXPECT_EQ(ui_push_action(SPY_COLLECTOR_DEVICE, "close", UI_ACTION_ACTIVATE), 0);
                });
            });
        });
        EXPECT_EQ(_ui_spy_collector_open(_ui_mgr_find_component(kCollectorHost, "b")), 0);
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    };
    const std::string host = std::string("(Dialog ") + kCollectorHost +
                             " (Components (PushButton b)) (Resources (.Label \"Host\") (b.Label \"Kept\")"
                             " (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    EXPECT_EQ(onscreen::run_dialog(kCollectorHost, kCollectorHost, host, [&] { sco_after(50, drive); }, &printed), 1) << printed;
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after_click, 1);
    EXPECT_FALSE(listed_after_remove);
    EXPECT_EQ(after_remove, 0);
}

// The test runs again in a child on an X server of its own with a window
// manager; the child is the one on the screen.
bool sco_in_child()
{
    return std::getenv("ZV_COLLECTOR_MANAGER_CHILD") != nullptr;
}

struct SpyCollectorUnderManager : onscreen::OnScreenTest {
    void SetUp() override
    {
        if (sco_in_child())
            onscreen::OnScreenTest::SetUp();
    }
    void TearDown() override
    {
        if (sco_in_child())
            onscreen::OnScreenTest::TearDown();
    }
};

// The top-level window (a manager's frame, or the window itself) that
// holds the X window, and its place among the root's children from the
// bottom; -1 when not found.
int sco_stacking_place(Display* x, ::Window window)
{
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    for (int depth = 0; window != 0 && depth < 16; ++depth) {
        if (XQueryTree(x, window, &root, &parent, &children, &count) == 0)
            return -1;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            break;
        window = parent;
    }
    if (XQueryTree(x, root, &root, &parent, &children, &count) == 0)
        return -1;
    int place = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == window)
            place = static_cast<int>(i);
    if (children != nullptr)
        XFree(children);
    return place;
}

// The collector's X window, found under the middle of its tree.
::Window sco_collector_window()
{
    ui_rect tree{-1, -1, 0, 0};
    (void)ui_do_operation(SPY_COLLECTOR_DEVICE, "tree", onscreen::OP_GET_COMP_SCREEN_RECT, &tree);
    ui_window* window = _ui_window_at_screen_point({tree.x + tree.width / 2, tree.y + tree.height / 2}, 0, 0);
    PlatXWindow native{};
    if (window == nullptr || plat_window_get_x_window(window->native, &native) != 0)
        return 0;
    return static_cast<::Window>(native.window);
}

// After Save... and its file dialog, cancelled, the modal collector is in
// front of the dialog it was opened over (the manager keeps an owned
// window above the window it names as its owner) and has the keys.
TEST_F(SpyCollectorUnderManager, AfterItsFileDialogTheCollectorStaysInFrontOfItsDialogWithTheKeys)
{
    if (!sco_in_child()) {
        PrivateDisplay display;
        if (display.name().empty())
            GTEST_SKIP() << "Xvfb cannot be started";
        WindowManager manager(display.name());
        if (!manager.ready())
            GTEST_SKIP() << "no window manager (openbox) on " << display.name();
        spawn_child::expect_passed(spawn_child::run(
            x_input_method::child_environment(display.name(), "ZV_COLLECTOR_MANAGER_CHILD", {}),
            spawn_child::current_test()));
        return;
    }
    std::string printed;
    bool file_dialog_shown = false;
    ::Window collector = 0;
    ::Window owner = 0;
    ::Window owner_before = 0;
    ::Window focus = 0;
    int collector_place = -1;
    int owner_place = -1;
    Display* x = reader.display();
    const auto drive = [&, x] {
        sco_after(400, [&, x] {
            if (const ::Window before = sco_collector_window(); before != 0)
                XGetTransientForHint(x, before, &owner_before);
            sco_after(800, [&, x] {
                file_dialog_shown = _ui_mgr_find_component(UI_FILE_SELECT_DIALOG, UI_FILE_SELECT_DIALOG) != DB_HANDLE_ERROR;
                sco_after(800, [&, x] {
                    collector = sco_collector_window();
                    if (collector != 0)
                        XGetTransientForHint(x, collector, &owner);
                    int revert = 0;
                    XGetInputFocus(x, &focus, &revert);
                    collector_place = sco_stacking_place(x, collector);
                    owner_place = sco_stacking_place(x, owner);
                    EXPECT_EQ(ui_push_action(SPY_COLLECTOR_DEVICE, "close", UI_ACTION_ACTIVATE), 0);
                });
                (void)ui_push_action(UI_FILE_SELECT_DIALOG, "cancel", UI_ACTION_ACTIVATE);
            });
            EXPECT_EQ(ui_push_action(SPY_COLLECTOR_DEVICE, "save", UI_ACTION_ACTIVATE), 0);
        });
        EXPECT_EQ(_ui_spy_collector_open(_ui_mgr_find_component(kCollectorHost, "b")), 0);
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    };
    const std::string host = std::string("(Dialog ") + kCollectorHost +
                             " (Components (PushButton b)) (Resources (.Label \"Host\") (b.Label \"Kept\")"
                             " (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    EXPECT_EQ(onscreen::run_dialog(kCollectorHost, kCollectorHost, host, [&] { sco_after(50, drive); }, &printed), 1)
        << printed;
    EXPECT_TRUE(file_dialog_shown) << printed;
    ASSERT_NE(collector, 0u) << "the collector's window is not found";
    EXPECT_NE(owner_before, 0u) << "the collector named no owner to the manager before Save...";
    EXPECT_NE(owner, 0u) << "the collector names no owner to the manager";
    EXPECT_EQ(owner, owner_before);
    EXPECT_GT(collector_place, owner_place) << "the collector fell behind its dialog";
    EXPECT_EQ(focus, collector) << "the keys go elsewhere";
}

} // namespace spy_collector_on_screen
