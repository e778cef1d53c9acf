// The tool opened through the kernel's global operation on the X server:
// the names of further tools, the tree's first levels and the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/resources/res_mgr.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

constexpr int32_t OP_OPEN_SPY = 6084;
constexpr int32_t OP_COMPONENT_EXIST = 6006;

// Both name arguments are the device, so the question is about the tool's dialog itself. A failed
// operation leaves exists at 0 and reads as absent.
bool device_exists(const char* device)
{
    int32_t exists = 0;
    return ui_global_do_operation(OP_COMPONENT_EXIST, device, device, &exists) == 0 && exists == 1;
}

// The labels of the children of a tool's tree item, sorted.
std::vector<std::string> child_labels(const char* device, const char* item)
{
    tree::uiTreeData* data = tree::tree_data(_ui_mgr_find_component(device, "db"));
    // A missing tree and a missing item both end in "<no item>", which keeps them apart from an
    // item that is there but has no children and gives an empty list.
    const uiGraphNode* parent = data != nullptr ? _ui_graph_find_node(data->graph, item) : nullptr;
    if (parent == nullptr)
        return {"<no item>"};
    std::vector<std::string> labels;
    for (uiGraphNode* child = _ui_graph_first_child(parent); child != nullptr; child = _ui_graph_next_sibling(child)) {
        std::string label;
        // Each character is cut to one byte, which keeps ASCII labels whole. A null label becomes
        // an empty entry.
        for (const char16_t* c = child->label; c != nullptr && *c != 0; ++c)
            label += static_cast<char>(*c);
        labels.push_back(label);
    }
    std::sort(labels.begin(), labels.end());
    return labels;
}

struct SpyOnScreen : onscreen::OnScreenTest {};

TEST_F(SpyOnScreen, EachFurtherToolIsNumberedListsTheDatabaseTopLevelsAndGoesOnClose)
{
    // The first tool takes the bare name and the numbering starts at 0 with the second, so the
    // third is "UI Spy 1".
    const char* const names[] = {"UI Spy", "UI Spy 0", "UI Spy 1"};
    std::string printed;
    std::vector<onscreen::step> steps;
    // The steps hold the locals by reference and run inside run_dialog, while this function's
    // frame is still there. An ASSERT that fails leaves just its own step.
    steps.emplace_back(20, [&] {
        for (const char* name : names) {
            ASSERT_EQ(ui_global_do_operation(OP_OPEN_SPY), 0) << name;
            ASSERT_TRUE(device_exists(name)) << name;
            EXPECT_EQ(child_labels(name, "/UI"),
                      (std::vector<std::string>{"Classes", "Component Database", "Kernel Database"}))
                << name;
        }
        // Three openings use up the bare name, 0 and 1, so a 2 would mean that a number was
        // skipped.
        EXPECT_FALSE(device_exists("UI Spy 2"));
        for (const char* name : names)
            EXPECT_EQ(ui_push_action(name, name, UI_ACTION_CLOSE), 0) << name;
    });
    steps.emplace_back(100, [&] {
        for (const char* name : names)
            EXPECT_FALSE(device_exists(name)) << name;
        // With the first name free again, the next tool takes it.
        ASSERT_EQ(ui_global_do_operation(OP_OPEN_SPY), 0);
        EXPECT_TRUE(device_exists("UI Spy"));
        EXPECT_EQ(ui_push_action("UI Spy", "exit", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(100, [&] {
        EXPECT_FALSE(device_exists("UI Spy"));
        EXPECT_FALSE(device_exists("UI Spy 2"));
        (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
    });
    const std::string host =
        "(Dialog SpyHost (Components (Label l)) (Resources (.Label \"Host\") (.Layout (Grid (Rows 1) (Cols 1) l))))\n";
    const int answer = onscreen::run_dialog(
        "SpyHost", "SpyHost", host, [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
        &printed);
    // The last step ends the host with 1, so another answer means that the loop ended some other
    // way.
    EXPECT_EQ(answer, 1) << printed;
}

} // namespace
