// The state collector's dialog, its checklist tree and its state files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "coretools/services/qor_registry.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/dialogs/dlg_file_select.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/internal/spy_bindings.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_collector.h"
#include "ui/spy/spy_find.h"
#include "ui/spy/spy_state_file.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Runs a dialog whose tree lists components under a root and attributes under each component, with
// ticks choosing what goes into a state file. Opening builds the device, root item and callbacks,
// adds an optional first component, then activates and destroys the device. The tree holds the
// working data: handles and attribute ids sit in the items' user data, and the functions find the
// tree again by name. Loading a file passes its components through the same add step as the Add
// button. Adding and removing also refresh the Remove and Save buttons.
constexpr int32_t COLLECTOR_GLOBAL_TRAIL_PLAYBACK = 4043;
constexpr int32_t COLLECTOR_MODIFIED_COLOR = -1;
constexpr int32_t COLLECTOR_DEFAULT_COLOR = 23; // grey text
constexpr const char* COLLECTOR_ROOT = "root";
constexpr ui_hidden_name COLLECTOR_SWITCH = ui_hide_name("UI_SPY_COLLECTOR");
// A state file larger than this is no state file the collector wrote.
constexpr long COLLECTOR_FILE_MAX = 64L * 1024 * 1024;

// The dialog; help texts are wrapped at 20 columns.
const char kCollectorDefinition[] = R"((Dialog uispy_collector
  (Components (Tree tree) (PushButton load) (PushButton load_attrs) (PushButton add) (PushButton remove)
    (PushButton save) (CheckButton show_all) (PushButton close))
  (Resources (.Label "State Collector") (.AcceleratorCode 65536) (.LowerButton False) (.DialogStyle 3)
    (tree.SelectionPolicy 4) (tree.Columns 16) (tree.ListType 2) (tree.TreeLinkStyle 95)
    (tree.SelectionVisible False) (tree.TreeDisplayRoot False) (tree.AutoCheck True)
    (load.Label "&Load...") (load.Bitmap "UI dir open image")
    (load.HelpText "Load a list of\ncomponents into the\ncollector from a\npreviously-recorded\nstate file")
    (load_attrs.Label "&Load...") (load_attrs.Bitmap "UI dir open image")
    (load_attrs.HelpText "Load a list of\ncomponents into the\ncollector from a\npreviously-recorded\nstate file")
    (add.Label "&Add...") (add.HelpText "Find and add a\ncomponent to the\ncollector")
    (remove.Label "&Remove") (remove.HelpText "Remove the selected\ncomponents from the\ncollector")
    (save.Label "&Save...") (save.HelpText "Save the states of\nthe checked\ncomponents in the\ncollector")
    (show_all.Label "Sho&w unmodified attributes") (show_all.HelpText "Show all attributes\nin the collector")
    (close.Label "Close")
    (.Layout (Grid (Rows 1) (Cols 1 0) tree
      (Grid (Rows 0 0 0 0 0 0 1 0) (Cols 0) load load_attrs add remove save show_all close)))))
)";

// Looked up by name on each call, so no handle outlives the dialog. The lookup also tells whether
// the dialog exists.
db_handle collector_tree()
{
    return _ui_mgr_find_component(SPY_COLLECTOR_DEVICE, "tree");
}

// Null when the tree has no data; the functions built on it take that as nothing to do or as a
// failure.
uiGraphTop* collector_graph(db_handle tree)
{
    tree::uiTreeData* data = tree::tree_data(tree);
    return data != nullptr ? data->graph : nullptr;
}

uiGraphNode* collector_node(uiGraphTop* graph, const std::string& name)
{
    return graph != nullptr ? _ui_graph_find_node(graph, name.c_str()) : nullptr;
}

// A component that cannot be found reads as 0, the same as a flag that is off.
int collector_flag(const char* component, int32_t attribute)
{
    const db_handle key = _ui_mgr_find_component(SPY_COLLECTOR_DEVICE, component);
    return key != DB_HANDLE_ERROR ? _ui_attr_retrieve_int(key, attribute) : 0;
}

void collector_set(const char* component, int32_t attribute, int value)
{
    (void)ui_modify(SPY_COLLECTOR_DEVICE, component, attribute, value);
}

// Attribute lists are arrays of intptr_t, so addresses are stored as integers. The text behind one
// must live until the call that takes the list returns.
intptr_t collector_slot(const void* address)
{
    return reinterpret_cast<intptr_t>(address);
}

// The component items under the root, in tree order.
std::vector<uiGraphNode*> collector_component_items(uiGraphTop* graph)
{
    // Collects the root's direct children only, so attribute items are left out. A missing graph
    // or root gives an empty list.
    std::vector<uiGraphNode*> items;
    const uiGraphNode* root = collector_node(graph, COLLECTOR_ROOT);
    for (uiGraphNode* child = root != nullptr ? _ui_graph_first_child(root) : nullptr; child != nullptr;
         child = _ui_graph_next_sibling(child))
        items.push_back(child);
    return items;
}

void collector_update_remove()
{
    uiGraphTop* graph = collector_graph(collector_tree());
    int selected_component = 0;
    if (graph != nullptr) {
        const uiGraphNode* root = collector_node(graph, COLLECTOR_ROOT);
        // Enables Remove only if a selected item is a direct child of the root. Selecting
        // attributes alone leaves it off, in line with the remove step, which ignores them. The
        // walk ends at the first match.
        for (const uiGraphNode* at = graph->sel_first; at != nullptr && selected_component == 0; at = at->sel_next) {
            for (const uiGraphNode* child = root != nullptr ? _ui_graph_first_child(root) : nullptr; child != nullptr;
                 child = _ui_graph_next_sibling(child)) {
                if (child == at)
                    selected_component = 1;
            }
        }
    }
    collector_set("remove", comp::ATTR_SENSITIVE, selected_component);
}

void collector_update_save()
{
    int ticked = 0;
    // Any nonzero check state of a component counts here, whereas the attribute items are tested
    // for exactly 1. One such component is enough to enable Save.
    for (const uiGraphNode* item : collector_component_items(collector_graph(collector_tree())))
        ticked = ticked != 0 || _ui_graph_check_state(item) != 0 ? 1 : 0;
    collector_set("save", comp::ATTR_SENSITIVE, ticked);
}

std::string collector_exp_col_item(db_handle tree)
{
    // Copies the name of the item that was expanded or collapsed and then releases the inquired
    // text. An empty result means there is no such item.
    char* name = nullptr;
    std::string result;
    if (_ui_attr_inquire(tree, tree::ATTR_TREE_EXP_COL_NODE, &name) == 1 && name != nullptr)
        result = name;
    (void)_ui_attr_free(tree::ATTR_TREE_EXP_COL_NODE, &name, 1);
    return result;
}

// Writes the new state back to the tree item itself, for the item the tree reports as last
// expanded or collapsed.
void collector_set_expanded(int expanded)
{
    const db_handle tree = collector_tree();
    const std::string item = collector_exp_col_item(tree);
    uiGraphTop* graph = collector_graph(tree);
    if (item.empty() || graph == nullptr)
        return;
    // Attribute lists are name and value pairs closed by a 0.
    const intptr_t list[] = {tree::ATTR_EXPANDED, expanded, 0};
    (void)tree::tree_item_modify(tree, graph, item.c_str(), list);
}

// The state file dialog's filters.
const char* const kCollectorPatterns[] = {"*.UIS", "*"};
// Runs parallel to the patterns above: entry i describes pattern i, and both need the length 2
// that the file dialogs are given.
const char16_t* const kCollectorDescriptions[] = {u"UI State Files (*.uis)", u"All Files (*)"};

int collector_on_close(intptr_t, intptr_t)
{
    (void)ui_exit_device(SPY_COLLECTOR_DEVICE, 0);
    return 0;
}

// The binding's data decides how the file is used: 0 adds the components only, 1 also ticks the
// attributes the file names.
int collector_on_load(intptr_t with_attrs, intptr_t)
{
    char* path = ui_file_select_dialog(u"Load State", 2, kCollectorPatterns, kCollectorDescriptions, "*.UIS", nullptr, nullptr,
                                       UI_FSEL_MUST_EXIST | UI_FSEL_KEEP_CUR_DIR);
    // No path means no file was chosen, and the collector stays as it is.
    if (path != nullptr)
        (void)_ui_spy_collector_load(path, static_cast<int>(with_attrs));
    freemem(path);
    return 0;
}

// Passing no handle makes the add step open the find tool to choose a component.
int collector_on_add(intptr_t, intptr_t)
{
    (void)_ui_spy_collector_add(nullptr, DB_HANDLE_ERROR, nullptr, 0);
    return 0;
}

int collector_on_remove(intptr_t, intptr_t)
{
    _ui_spy_collector_remove();
    return 0;
}

int collector_on_save(intptr_t, intptr_t)
{
    char* path = ui_file_select_dialog(u"Save State", 2, kCollectorPatterns, kCollectorDescriptions, "*.UIS", nullptr, nullptr,
                                       UI_FSEL_ASK_REPLACE | UI_FSEL_KEEP_CUR_DIR);
    if (path != nullptr)
        (void)_ui_spy_collector_save(path);
    freemem(path);
    return 0;
}

int collector_on_show_all(intptr_t, intptr_t)
{
    _ui_spy_collector_show_all();
    return 0;
}

int collector_on_expand(intptr_t, intptr_t)
{
    collector_set_expanded(1);
    return 0;
}

int collector_on_collapse(intptr_t, intptr_t)
{
    collector_set_expanded(0);
    return 0;
}

// A changed selection can affect only Remove; ticks have their own callback, which refreshes Save.
int collector_on_select(intptr_t, intptr_t)
{
    collector_update_remove();
    return 0;
}

int collector_on_update(intptr_t, intptr_t)
{
    collector_update_save();
    return 0;
}

// The last column reaches the callback as its first argument. Only the two load buttons use it, to
// share one function.
const spy_action_binding kCollectorBindings[] = {
    {SPY_COLLECTOR_DEVICE, UI_ACTION_CLOSE, collector_on_close, 0},
    {"close", UI_ACTION_ACTIVATE, collector_on_close, 0},
    {"load", UI_ACTION_ACTIVATE, collector_on_load, 0},
    {"load_attrs", UI_ACTION_ACTIVATE, collector_on_load, 1},
    {"add", UI_ACTION_ACTIVATE, collector_on_add, 0},
    {"remove", UI_ACTION_ACTIVATE, collector_on_remove, 0},
    {"save", UI_ACTION_ACTIVATE, collector_on_save, 0},
    {"show_all", UI_ACTION_ACTIVATE, collector_on_show_all, 0},
    {"tree", UI_ACTION_EXPAND, collector_on_expand, 0},
    {"tree", UI_ACTION_COLLAPSE, collector_on_collapse, 0},
    {"tree", UI_ACTION_SELECT, collector_on_select, 0},
    {"tree", UI_ACTION_UPDATE, collector_on_update, 0},
};

// A failed inquiry counts as no playback.
bool collector_trail_plays_back()
{
    int32_t playing = 0;
    return ui_global_inquire(COLLECTOR_GLOBAL_TRAIL_PLAYBACK, &playing) == 0 && playing != 0;
}

// Lists the attributes of the component item: see _ui_spy_collector_add.
void collector_list_attributes(db_handle tree, uiGraphTop* graph, const std::string& item, db_handle values,
                     const int32_t* ids, int32_t count)
{
    // Brings the item's attribute rows in line with the component's present values: it adds,
    // keeps, reticks or deletes rows one by one, in the order the entries were collected.
    std::vector<ui_spy_attr_entry> entries;
    (void)_ui_spy_collect_attrs(values, &entries);
    const int show_all = collector_flag("show_all", tree::ATTR_SET) != 0 ? 1 : 0;
    // Name of the last row kept or inserted. It is the anchor for the next insertion, which keeps
    // the rows in entry order even when some of them existed before.
    std::string previous;
    for (const ui_spy_attr_entry& entry : entries) {
        // The row's name is the component item's name, a space and the attribute name, such as
        // "main/ok Label", so equal attributes of two components do not collide.
        const std::string name = item + " " + entry.name;
        uiGraphNode* existing = collector_node(graph, name);
        const int was_ticked = existing != nullptr && _ui_graph_check_state(existing) == 1 ? 1 : 0;
        // A list with count 0 gives an empty range, so nothing is found in it; that differs from a
        // null list, which means no list was given.
        const bool in_list = ids != nullptr && std::find(ids, ids + count, entry.id) != ids + count;
        // With a list, membership alone decides the tick. Without one, an existing row keeps its
        // tick and a new row is ticked if its value is modified. A modified row the user has
        // unticked therefore stays unticked on a later add.
        const int tick = ids != nullptr ? (in_list ? 1 : 0) : (existing != nullptr ? was_ticked : entry.modified);
        // A row is shown if all are wanted or if it is ticked, modified or in the list. Unticking
        // an unmodified row thus removes it at the next pass while "show all" is off.
        const bool listed = show_all != 0 || was_ticked != 0 || entry.modified != 0 || in_list;
        // Skips the anchor update on purpose, since a deleted row cannot serve as the place to
        // insert after.
        if (existing != nullptr && !listed) {
            const char* names[] = {name.c_str()};
            (void)tree::tree_delete_items(tree, 1, names);
            continue;
        }
        if (!listed)
            continue;
        if (existing != nullptr) {
            // Only an explicit list may change the tick of a row already there.
            if (ids != nullptr) {
                const intptr_t set[] = {tree::ATTR_SET, tick, 0};
                (void)tree::tree_item_modify(tree, graph, name.c_str(), set);
            }
            previous = name;
            continue;
        }
        // Kept in a named local because the list below stores only its address.
        const std::u16string label = typed_value::widened(entry.name);
        const intptr_t list[] = {tree::ATTR_NAME,
                                 collector_slot(name.c_str()),
                                 tree::ATTR_PARENT_NAME,
                                 collector_slot(item.c_str()),
                                 tree::ATTR_LABEL,
                                 collector_slot(label.c_str()),
                                 comp::ATTR_USER_DATA,
                                 entry.id,
                                 tree::ATTR_RELATIVE_PLACEMENT,
                                 previous.empty() ? 0 : 1,
                                 tree::ATTR_SET,
                                 tick,
                                 comp::ATTR_FOREGROUND,
                                 entry.modified != 0 ? COLLECTOR_MODIFIED_COLOR : COLLECTOR_DEFAULT_COLOR,
                                 0};
        // The first listed attribute goes before the item's first child,
        // each later one after the one before it.
        (void)tree::tree_insert_item(tree, graph, previous.empty() ? nullptr : previous.c_str(),
                                     previous.empty() ? 0 : INT32_MIN, nullptr, list);
        // The row just inserted becomes the anchor of the next one.
        previous = name;
    }
}

} // namespace

// Access is granted while a trail plays back, when the named function is not bound, or when the
// switch is set in the environment. One of these is enough.
int _ui_spy_collector_allowed()
{
    if (collector_trail_plays_back())
        return 1;
    return qor_is_bound("_dui_find_palette") == 0 || _ui_getenv_hidden(COLLECTOR_SWITCH) != nullptr ? 1 : 0;
}

// Creates and prepares the dialog without activating it. A creation failure is passed on as the
// toolkit's own code, before anything is bound.
int _ui_spy_collector_make()
{
    const int made = ui_create_device_from_string(SPY_COLLECTOR_DEVICE, SPY_COLLECTOR_DEVICE, kCollectorDefinition);
    if (made != 0)
        return made;
    for (const char* button : {"load", "load_attrs"})
        collector_set(button, comp::ATTR_ALWAYS_AVAILABLE, 1);
    // The two load buttons are alternatives, one visible at a time: "load" during playback, which
    // takes components only, and "load_attrs" otherwise, which takes the ticks as well.
    const bool playing = collector_trail_plays_back();
    collector_set("load", comp::ATTR_VISIBLE, playing ? 1 : 0);
    collector_set("load_attrs", comp::ATTR_VISIBLE, playing ? 0 : 1);
    _ui_spy_bind_actions(SPY_COLLECTOR_DEVICE, kCollectorBindings);
    const db_handle tree = collector_tree();
    uiGraphTop* graph = collector_graph(tree);
    if (graph != nullptr) {
        // The root must exist before any component is added, because component items name it as
        // their parent and the walks start from it.
        const intptr_t root[] = {tree::ATTR_NAME, collector_slot(COLLECTOR_ROOT), tree::ATTR_EXPANDED, 1, 0};
        (void)tree::tree_insert_item(tree, graph, "", INT32_MIN, nullptr, root);
    }
    // With only the root in the tree, both calls turn their buttons off for the start.
    collector_update_remove();
    collector_update_save();
    return 0;
}

int _ui_spy_collector_open(db_handle handle)
{
    if (_ui_spy_collector_allowed() == 0) {
        (void)ui_message_dialog(UI_MESSAGE_ERROR, nullptr, u"Access denied", 0, UI_MESSAGE_CANCEL, UI_MESSAGE_CANCEL);
        return -1;
    }
    // The tree can be found only while a collector exists, so a second open is refused with -1
    // instead of creating the device twice.
    if (collector_tree() != DB_HANDLE_ERROR)
        return -1;
    const int made = _ui_spy_collector_make();
    if (made != 0)
        return made;
    // Added before activation, so the tree already has its first component when the dialog starts.
    // A failed add does not stop the dialog from opening.
    if (handle != DB_HANDLE_ERROR)
        (void)_ui_spy_collector_add(nullptr, handle, nullptr, 0);
    (void)ui_activate_device(SPY_COLLECTOR_DEVICE);
    (void)ui_destroy_device(SPY_COLLECTOR_DEVICE);
    return 0;
}

// Adds a component, or updates its rows if it is already listed. Null ids leave the ticks to the
// defaults and the user; a non-null list, even with count 0, sets them. It returns -1 without
// touching the tree when there is no dialog, no component was found or its names are unknown.
int _ui_spy_collector_add(const char* device_name, db_handle handle, const int32_t* ids, int32_t count)
{
    const db_handle tree = collector_tree();
    uiGraphTop* graph = collector_graph(tree);
    if (graph == nullptr)
        return -1;
    // device_name matters only here, as the device handed to the find tool; with a handle given it
    // is ignored.
    if (handle == DB_HANDLE_ERROR)
        handle = _ui_spy_find_tool(device_name != nullptr ? device_name : SPY_COLLECTOR_DEVICE, DB_HANDLE_ERROR, {}, 0,
                                   nullptr);
    if (handle == DB_HANDLE_ERROR)
        return -1;
    std::string device;
    std::string component;
    if (_ui_spy_component_names(handle, &device, &component) != 0)
        return -1;
    const db_handle copy = _ui_spy_cache_find(device.c_str(), component.c_str());
    // Values come from the snapshot when it is of this component, so the collector shows what the
    // other views show. The item itself still stores the handle it was given.
    const db_handle values = copy != DB_HANDLE_ERROR ? copy : handle;
    // Redrawing stays off while rows change and is turned on again below; an early return added
    // between the two would leave the tree frozen.
    collector_set("tree", tree::ATTR_TREE_REDRAW, 0);
    const std::string item = device + "/" + component;
    // A component already listed keeps its item, tick and expansion; only its attribute rows are
    // brought up to date.
    if (collector_node(graph, item) == nullptr) {
        const char* class_name = _ui_krn_get_type_name(values);
        // The label turns the name round: item "main/ok" is shown as "ok@main".
        const std::u16string label = typed_value::widened(component + "@" + device);
        const std::u16string help = typed_value::widened("Device: " + device + "\nComponent: " + component +
                                                         "\nClass: " + (class_name != nullptr ? class_name : ""));
        const intptr_t list[] = {tree::ATTR_NAME,
                                 collector_slot(item.c_str()),
                                 tree::ATTR_PARENT_NAME,
                                 collector_slot(COLLECTOR_ROOT),
                                 tree::ATTR_LABEL,
                                 collector_slot(label.c_str()),
                                 tree::ATTR_HELP_TEXT,
                                 collector_slot(help.c_str()),
                                 comp::ATTR_USER_DATA,
                                 static_cast<intptr_t>(handle),
                                 tree::ATTR_RELATIVE_PLACEMENT,
                                 0,
                                 tree::ATTR_SET,
                                 1,
                                 tree::ATTR_EXPANDED,
                                 0,
                                 0};
        (void)tree::tree_insert_item(tree, graph, nullptr, INT32_MIN, nullptr, list);
    }
    collector_list_attributes(tree, graph, item, values, ids, count);
    collector_set("tree", tree::ATTR_TREE_REDRAW, 1);
    // Both buttons depend on the items and ticks just changed, so they are refreshed last.
    collector_update_remove();
    collector_update_save();
    return 0;
}

void _ui_spy_collector_remove()
{
    const db_handle tree = collector_tree();
    uiGraphTop* graph = collector_graph(tree);
    if (graph == nullptr)
        return;
    const uiGraphNode* root = collector_node(graph, COLLECTOR_ROOT);
    // The names are copied while walking the selection, and deletion starts only afterwards, so
    // the chain is not changed under the loop.
    std::vector<std::string> doomed;
    for (const uiGraphNode* at = graph->sel_first; at != nullptr; at = at->sel_next) {
        for (const uiGraphNode* child = root != nullptr ? _ui_graph_first_child(root) : nullptr; child != nullptr;
             child = _ui_graph_next_sibling(child)) {
            // Only direct children of the root are taken; selected attribute rows are ignored.
            // Removing a component concerns the list alone, not the component in the database.
            if (child == at)
                doomed.emplace_back(at->name);
        }
    }
    // These pointers refer to the strings in doomed, which must not be changed until the delete
    // call is done.
    std::vector<const char*> names;
    for (const std::string& name : doomed)
        names.push_back(name.c_str());
    if (!names.empty())
        (void)tree::tree_delete_items(tree, static_cast<int32_t>(names.size()), names.data());
    collector_update_remove();
    collector_update_save();
}

void _ui_spy_collector_show_all()
{
    // Handles are gathered before the first add, because adding inserts and deletes rows in the
    // tree.
    std::vector<db_handle> handles;
    for (const uiGraphNode* item : collector_component_items(collector_graph(collector_tree())))
        handles.push_back(static_cast<db_handle>(reinterpret_cast<intptr_t>(item->user_data)));
    collector_set("tree", tree::ATTR_TREE_REDRAW, 0);
    // With no id list, the ticks of existing rows survive. The add step reads the "show all"
    // button itself and decides which rows to show.
    for (const db_handle handle : handles)
        (void)_ui_spy_collector_add(nullptr, handle, nullptr, 0);
    collector_set("tree", tree::ATTR_TREE_REDRAW, 1);
}

// Builds the file's text from the ticks: each ticked component is written with the ids of its
// ticked attributes, in tree order. Nothing ticked gives an empty text.
std::string _ui_spy_collector_state_text()
{
    std::string text;
    for (const uiGraphNode* item : collector_component_items(collector_graph(collector_tree()))) {
        if (_ui_graph_check_state(item) == 0)
            continue;
        std::vector<int32_t> ids;
        for (const uiGraphNode* child = _ui_graph_first_child(item); child != nullptr;
             child = _ui_graph_next_sibling(child)) {
            // The id was stored in the row's user data when it was inserted, so the label need not
            // be parsed.
            if (_ui_graph_check_state(child) == 1)
                ids.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(child->user_data)));
        }
        // A ticked component without ticked attributes is left out.
        if (!ids.empty())
            (void)_ui_spy_state_write_component(&text, static_cast<db_handle>(reinterpret_cast<intptr_t>(item->user_data)),
                                                ids.data(), static_cast<int32_t>(ids.size()));
    }
    return text;
}

int _ui_spy_collector_save(const char* path)
{
    // Opening with "w" empties an existing file at once, before the text is built. A null path
    // ends in the same -1 as a file that cannot be opened.
    FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (file == nullptr)
        return -1;
    const std::string text = _ui_spy_collector_state_text();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && written ? 0 : -1;
}

void _ui_spy_collector_load_text(const char* text, size_t length, int with_attrs)
{
    std::vector<db_handle> found;
    // Lets the scanner ask whether a device and component pair exists at present.
    const auto live = [](const std::string& device, const std::string& component) {
        return _ui_mgr_find_component(device.c_str(), component.c_str()) != DB_HANDLE_ERROR;
    };
    for (const ui_spy_state_block& block : _ui_spy_state_scan(text, length, live)) {
        // The handle is needed here, not just the yes or no given to the scanner. A block whose
        // component cannot be found is skipped and the rest still load.
        const db_handle component = _ui_mgr_find_component(block.device.c_str(), block.component.c_str());
        if (component == DB_HANDLE_ERROR)
            continue;
        std::vector<int32_t> ids;
        for (const std::string& name : block.attributes) {
            const int32_t id = _ui_spy_state_attr_id(component, name);
            // Names the component has no attribute id for are dropped without failing the load.
            if (id >= 0)
                ids.push_back(id);
        }
        // An empty list still is a list: nothing is ticked.
        static const int32_t kNone = 0;
        // data() of an empty vector may be null, which the add step would take as no list and then
        // tick the modified attributes. The address of kNone with count 0 keeps it a list.
        if (with_attrs != 0)
            (void)_ui_spy_collector_add(nullptr, component, ids.empty() ? &kNone : ids.data(),
                                        static_cast<int32_t>(ids.size()));
        else
            (void)_ui_spy_collector_add(nullptr, component, nullptr, 0);
    }
}

// Reads the whole file before using any of it, so a file that is too large or fails midway changes
// nothing in the collector.
int _ui_spy_collector_load(const char* path, int with_attrs)
{
    FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr)
        return -1;
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Tested before appending, so the text never grows past 67108864 bytes; a file of exactly
        // that size is still accepted.
        if (static_cast<long>(text.size() + got) > COLLECTOR_FILE_MAX) {
            (void)std::fclose(file);
            return -1;
        }
        text.append(chunk, got);
    }
    // fread returns 0 both at the end and on an error. ferror tells them apart and must be asked
    // before the file is closed.
    const bool read_whole = std::ferror(file) == 0;
    (void)std::fclose(file);
    if (!read_whole)
        return -1;
    _ui_spy_collector_load_text(text.data(), text.size(), with_attrs);
    return 0;
}
