// The state collector on the toolkit started without graphics: the items a
// component gets, the text saved for the ticked attributes, loading with
// and without the attributes of the file, removal, "show all", the file
// round trip and the modal run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "coretools/services/qor_registry.h"
#include "platform/plat_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/spy/spy_state_fixture.h"
#include "ui/spy/spy_collector.h"
#include "ui/spy/spy_find.h"
#include "ui/spy/spy_state_file.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

// Drives the collector dialog from code and checks it through the graph behind its tree, not
// through anything drawn. SetUp makes the dialog without its modal loop; the tests then add, load
// or remove components and read the items back with the helpers. Component items are children of
// "root" named "device/component", and their attribute items carry that name, a space and the
// attribute. The helpers that read the graph depend on m_tree, so a test that destroys and remakes
// the dialog has to look the tree up again before using them.
constexpr int32_t COL_ATTR_MODAL_OVERRIDE = 42;
constexpr int32_t COL_ATTR_SET = 31;

class SpyCollector : public SpyStateDialogTest {
protected:
    void SetUp() override
    {
        SpyStateDialogTest::SetUp();
        ASSERT_EQ(_ui_spy_collector_make(), 0);
        m_tree = _ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree");
        ASSERT_NE(m_tree, DB_HANDLE_ERROR);
    }
    // The result is dropped because a test that stops at a failed assertion may already have
    // destroyed the dialog.
    void TearDown() override { (void)ui_destroy_device(SPY_COLLECTOR_DEVICE); }

    // Looked up at each call so that it follows m_tree, which must name a live tree: the data is
    // used without a check.
    uiGraphTop* graph() const { return tree::tree_data(m_tree)->graph; }
    const uiGraphNode* node(const std::string& name) const { return _ui_graph_find_node(graph(), name.c_str()); }
    // The names of the attribute items of the component item, ticked ones
    // only when asked.
    std::set<std::string> attributes(const std::string& item, bool ticked_only) const
    {
        // An item that does not exist gives the empty set, the same as an item without attributes.
        std::set<std::string> names;
        const uiGraphNode* parent = node(item);
        for (const uiGraphNode* child = parent != nullptr ? _ui_graph_first_child(parent) : nullptr; child != nullptr;
             child = _ui_graph_next_sibling(child)) {
            // The cut takes off the parent's name and the space: for "d/ok Label" under "d/ok" it
            // drops 4 + 1 characters and leaves "Label".
            if (!ticked_only || _ui_graph_check_state(child) == 1)
                names.insert(std::string(child->name).substr(item.size() + 1));
        }
        return names;
    }
    size_t component_count() const
    {
        // Counts direct children of the root, so the attribute items below each component do not
        // add to it.
        size_t count = 0;
        const uiGraphNode* root = node("root");
        for (const uiGraphNode* child = root != nullptr ? _ui_graph_first_child(root) : nullptr; child != nullptr;
             child = _ui_graph_next_sibling(child))
            ++count;
        return count;
    }
    int sensitive(const char* button) const
    {
        return _ui_attr_retrieve_int(_ui_mgr_find_component(SPY_COLLECTOR_DEVICE, button), 5);
    }
    void tick(const std::string& item, int value)
    {
        // Attribute list of id and value pairs, ended by 0. A failed assertion here leaves only
        // this helper, and the test goes on.
        const intptr_t list[] = {COL_ATTR_SET, value, 0};
        ASSERT_EQ(tree::tree_item_modify(m_tree, graph(), item.c_str(), list), 0) << item;
    }
    std::set<std::string> modified_names() const
    {
        // Asks the live component instead of keeping a fixed list, so the expectations follow
        // whatever the fixture's button has modified.
        std::vector<ui_spy_attr_entry> entries;
        (void)_ui_spy_collect_attrs(m_ok, &entries);
        std::set<std::string> names;
        for (const ui_spy_attr_entry& entry : entries)
            if (entry.modified != 0)
                names.insert(entry.name);
        return names;
    }
    void load(const std::string& text, int with_attrs)
    {
        _ui_spy_collector_load_text(text.data(), text.size(), with_attrs);
    }

    db_handle m_tree = DB_HANDLE_ERROR;
};

TEST_F(SpyCollector, SavesExactlyTheTickedAttributesOfTheTickedComponents)
{
    // Nothing is listed yet, so there is nothing to save.
    EXPECT_EQ(sensitive("save"), 0);
    const int32_t ids[] = {SPY_FIXTURE_ATTR_LABEL, SPY_FIXTURE_ATTR_VISIBLE};
    ASSERT_EQ(_ui_spy_collector_add(nullptr, m_ok, ids, 2), 0);
    const uiGraphNode* item = node("d/ok");
    ASSERT_NE(item, nullptr);
    // The label puts the component first, "ok@d", while the item's name puts the device first,
    // "d/ok".
    EXPECT_EQ(std::u16string(item->label), u"ok@d");
    EXPECT_EQ(std::u16string(item->help), u"Device: d\nComponent: ok\nClass: PushButton");
    EXPECT_EQ(attributes("d/ok", true), (std::set<std::string>{"Label", "Visible"}));
    EXPECT_EQ(sensitive("save"), 1);
    // One block for the component: its class and item name, then a line for each ticked attribute,
    // with text quoted and numbers bare, and an empty line after the closing bracket.
    EXPECT_EQ(_ui_spy_collector_state_text(), "(PushButton d/ok\n    (ok.Label \"OK\")\n    (ok.Visible 1)\n)\n\n");

    // With every tick cleared the component is not written.
    tick("d/ok Label", 0);
    tick("d/ok Visible", 0);
    EXPECT_EQ(_ui_spy_collector_state_text(), "");
}

TEST_F(SpyCollector, LoadTicksTheModifiedAttributesAndLoadAttrsThoseTheFileNames)
{
    // The first block names a device that does not exist and the second an attribute the component
    // lacks. Both are passed over, and the rest of the text still loads.
    const std::string text = "(PushButton nodevice/ok\n    (ok.Label \"x\")\n)\n\n"
                             "(PushButton d/ok\n    (ok.Visible 1)\n    (ok.ModalOveride 0)\n    (ok.Nothing 3)\n)\n\n";
    load(text, 1);
    EXPECT_EQ(node("nodevice/ok"), nullptr);
    EXPECT_EQ(attributes("d/ok", true), (std::set<std::string>{"ModalOveride", "Visible"}));
    // A ticked attribute is written even when its value is 0.
    EXPECT_NE(_ui_spy_collector_state_text().find("    (ok.ModalOveride 0)\n"), std::string::npos);

    // A new dialog starts with an empty tree, so the ticks of the first load cannot mix with those
    // of the second.
    ASSERT_EQ(ui_destroy_device(SPY_COLLECTOR_DEVICE), 0);
    ASSERT_EQ(_ui_spy_collector_make(), 0);
    m_tree = _ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree");
    load(text, 0);
    // Without this check the comparisons below could pass with two empty sets.
    EXPECT_FALSE(modified_names().empty());
    EXPECT_EQ(attributes("d/ok", true), modified_names());
    // Unmodified attributes are listed only with "show all".
    EXPECT_EQ(attributes("d/ok", false), modified_names());
    // The function below takes no argument and goes by the state of this switch, so the switch has
    // to be set before the call.
    ASSERT_EQ(ui_modify(SPY_COLLECTOR_DEVICE, "show_all", COL_ATTR_SET, 1), 0);
    _ui_spy_collector_show_all();
    EXPECT_GT(attributes("d/ok", false).size(), modified_names().size());
    // Listing the unmodified attributes adds items but no ticks.
    EXPECT_EQ(attributes("d/ok", true), modified_names());
    ASSERT_EQ(ui_modify(SPY_COLLECTOR_DEVICE, "show_all", COL_ATTR_SET, 0), 0);
    _ui_spy_collector_show_all();
    EXPECT_EQ(attributes("d/ok", false), modified_names());
}

TEST_F(SpyCollector, ALabelWithAQuoteSurvivesTheFileRoundTrip)
{
    // Quotes and brackets also shape the file's own syntax, so this label shows whether the text
    // is escaped on saving and read back whole.
    ASSERT_EQ(_ui_attr_modify_str(m_ok, SPY_FIXTURE_ATTR_LABEL, u"a \"(b)\""), 0);
    const int32_t ids[] = {SPY_FIXTURE_ATTR_LABEL, COL_ATTR_MODAL_OVERRIDE};
    ASSERT_EQ(_ui_spy_collector_add(nullptr, m_ok, ids, 2), 0);
    const db_handle list = _ui_mgr_find_component("d", "names");
    const int32_t visible[] = {SPY_FIXTURE_ATTR_VISIBLE};
    ASSERT_EQ(_ui_spy_collector_add(nullptr, list, visible, 1), 0);
    ScratchDir dir;
    const std::string path = dir.path() + "/state.uis";
    ASSERT_EQ(_ui_spy_collector_save(path.c_str()), 0);
    std::ifstream in(path);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Inside the quoted text only the quotes get a backslash. The blocks stand in the order the
    // components were added, although "names" sorts before "ok".
    EXPECT_EQ(saved, "(PushButton d/ok\n    (ok.Label \"a \\\"(b)\\\"\")\n    (ok.ModalOveride 0)\n)\n\n"
                     "(List d/names\n    (names.Visible 1)\n)\n\n");

    // After this the ticks can only come from the file.
    ASSERT_EQ(ui_destroy_device(SPY_COLLECTOR_DEVICE), 0);
    ASSERT_EQ(_ui_spy_collector_make(), 0);
    m_tree = _ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree");
    ASSERT_EQ(_ui_spy_collector_load(path.c_str(), 1), 0);
    EXPECT_EQ(attributes("d/ok", true), (std::set<std::string>{"Label", "ModalOveride"}));
    // Finding the second block shows that the reader got past the escaped quotes of the first.
    EXPECT_EQ(attributes("d/names", true), (std::set<std::string>{"Visible"}));
    EXPECT_EQ(_ui_spy_collector_load((dir.path() + "/missing.uis").c_str(), 1), -1);
    // The scratch directory has no folder "no/such", so the file cannot be created.
    EXPECT_EQ(_ui_spy_collector_save((dir.path() + "/no/such/folder.uis").c_str()), -1);
}

TEST_F(SpyCollector, AddWithoutAComponentAsksTheFinder)
{
    // The add does not return until the finder closes, so the step that answers the finder is set
    // up first.
    msgbox_when_shown([] {
        EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "device", 250, "d"), 0);
        EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "component", 250, "ok"), 0);
        EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "component", 364, 1), 0);
        EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "ok", UI_ACTION_ACTIVATE), 0);
    });
    ASSERT_EQ(_ui_spy_collector_add(nullptr, DB_HANDLE_ERROR, nullptr, 0), 0);
    EXPECT_NE(node("d/ok"), nullptr);
    msgbox_when_shown([] { EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE), 0); });
    EXPECT_EQ(_ui_spy_collector_add(nullptr, DB_HANDLE_ERROR, nullptr, 0), -1);
    // The cancelled finder added nothing: the one item is from the first add.
    EXPECT_EQ(component_count(), 1u);
}

TEST_F(SpyCollector, RemoveDeletesTheSelectedComponents)
{
    ASSERT_EQ(_ui_spy_collector_add(nullptr, m_ok, nullptr, 0), 0);
    ASSERT_EQ(_ui_spy_collector_add(nullptr, _ui_mgr_find_component("d", "names"), nullptr, 0), 0);
    EXPECT_EQ(sensitive("remove"), 0);
    // The selection is made in the graph directly, so the button does not follow it until the next
    // add.
    ASSERT_GE(_ui_graph_select_node(graph(), _ui_graph_find_node(graph(), "d/ok"), 1, 1), 0);
    // Adding again takes the sensitivities from the selection.
    ASSERT_EQ(_ui_spy_collector_add(nullptr, m_ok, nullptr, 0), 0);
    EXPECT_EQ(sensitive("remove"), 1);
    // d/ok was added twice, yet one removal leaves no item of that name.
    _ui_spy_collector_remove();
    EXPECT_EQ(node("d/ok"), nullptr);
    EXPECT_NE(node("d/names"), nullptr);
    // The selection went with the removed item.
    EXPECT_EQ(sensitive("remove"), 0);
}

TEST_F(SpyCollector, OpensModallyWithTheComponentAndGoesWhenClosed)
{
    // The one made for the other tests is not the one the run makes.
    ASSERT_EQ(ui_destroy_device(SPY_COLLECTOR_DEVICE), 0);
    std::set<std::string> listed;
    msgbox_when_shown([&] {
        const db_handle tree = _ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree");
        ASSERT_NE(tree, DB_HANDLE_ERROR);
        // attributes() reads through m_tree, so it has to point at the tree of this run.
        m_tree = tree;
        // Copied out now, because the tree is gone by the time the open call returns.
        listed = attributes("d/ok", true);
        EXPECT_EQ(ui_push_action(SPY_COLLECTOR_DEVICE, "close", UI_ACTION_ACTIVATE), 0);
    });
    EXPECT_EQ(_ui_spy_collector_open(m_ok), 0);
    // Opening with a component ticks what it has modified, as loading without the file's
    // attributes does.
    EXPECT_EQ(listed, modified_names());
    EXPECT_EQ(_ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree"), DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_spy_collector_make(), 0);
}

} // namespace

namespace {

// What it returns plays no part: the test needs only a function to bind to the name.
intptr_t col_find_palette(...)
{
    return 0;
}

// Binds the name for the rest of the process: the test runs alone.
TEST_F(SpyCollector, ALockedProgramDeniesAccessUntilTheSwitchIsSet)
{
    // If the name were bound already, the next check could not show the unlocked case.
    ASSERT_EQ(qor_is_bound("_dui_find_palette"), 0);
    EXPECT_EQ(_ui_spy_collector_allowed(), 1);
    ASSERT_EQ(qor_bind("_dui_find_palette", col_find_palette), 1);
    EXPECT_EQ(_ui_spy_collector_allowed(), 0);

    // With the dialog gone, the last lookup of the tree can show that the refused open made none.
    ASSERT_EQ(ui_destroy_device(SPY_COLLECTOR_DEVICE), 0);
    std::string message;
    // The refusal waits in a message box inside the open call, so its answer is queued beforehand.
    msgbox_when_shown([&] {
        message = msgbox_wide_text(UI_MESSAGE_DIALOG_NAME, "message.0", SPY_FIXTURE_ATTR_LABEL);
        EXPECT_EQ(ui_push_action(UI_MESSAGE_DIALOG_NAME, "cancel", UI_ACTION_ACTIVATE), 0);
    });
    EXPECT_EQ(_ui_spy_collector_open(m_ok), -1);
    EXPECT_EQ(message, "Access denied");
    EXPECT_EQ(_ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree"), DB_HANDLE_ERROR);

    // The switch outweighs the bound name, which stays bound here.
    plat_env_set(SPY_COLLECTOR_SWITCH, "1");
    EXPECT_EQ(_ui_spy_collector_allowed(), 1);
    (void)plat_env_unset(SPY_COLLECTOR_SWITCH);
    // Works with the switch unset and the name still bound: access is checked on opening, not on
    // making the dialog.
    ASSERT_EQ(_ui_spy_collector_make(), 0);
}

} // namespace
