// The state collector on the X server, used with the pointer: a click on a
// component item makes Remove sensitive and Remove takes the item away.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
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

} // namespace spy_collector_on_screen
