// The selection of the tool's tree: which key is current, how its item
// looks, and selecting a key from elsewhere (finder, links of the pages).
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/kernel/krn_modify.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

// Keeps the tree's selection, the tool's current key and the properties page in step. A selection
// made in the tree and one made through _ui_spy_select_path both end in _ui_spy_selection_changed,
// which makes the single selected key current and refreshes the page. make_current swaps the item
// types "node" and "current" to move the highlight. The state owns its item string, an array that
// is released whenever it is replaced or dropped.
const char* item_type(db_handle tree, const char* item)
{
    tree::uiTreeData* data = tree::tree_data(tree);
    uiGraphNode* node = data != nullptr ? _ui_graph_find_node(data->graph, item) : nullptr;
    if (node == nullptr || node->type == nullptr)
        return nullptr;
    return node->type->name;
}

// The item's type becomes to when it is from.
void retype(db_handle tree, const char* item, const std::string& from, const char* to)
{
    const char* type = item_type(tree, item);
    // from is a std::string, so this compares characters, not pointers. Items of any other type
    // keep their look.
    if (type == nullptr || from != type)
        return;
    tree::uiTreeData* data = tree::tree_data(tree);
    // Attribute and value alternate, and the 0 ends the list.
    const intptr_t list[] = {tree::ATTR_CLASS_NAME, reinterpret_cast<intptr_t>(to), 0};
    (void)tree::tree_item_modify(tree, data->graph, item, list);
}

// The old current item goes back to a plain one, the new one shows as current.
void make_current(ui_spy_state* state, db_handle tree, db_handle key, const std::string& item);

} // namespace

std::vector<std::string> _ui_spy_selected_items(db_handle tree)
{
    std::vector<std::string> names;
    tree::uiTreeData* data = tree::tree_data(tree);
    char** held = nullptr;
    int32_t count = 0;
    // Here a return of 0 means that there is no selection to read, unlike the calls where 0 is
    // success.
    if (data == nullptr || _ui_graph_get_selected_nodes(data->graph, &held, &count) == 0)
        return names;
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(held[i] != nullptr ? held[i] : "");
    return names;
}

void _ui_spy_selection_changed(ui_spy_state* state, db_handle tree, int from_action)
{
    // A selection by the user drops the item left by an earlier link; _ui_spy_select_path passes 0
    // so that the item it has just stored survives.
    if (from_action != 0) {
        delete[] state->item;
        state->item = nullptr;
    }
    const std::vector<std::string> selected = _ui_spy_selected_items(tree);
    // With no selection or several, the current key and the page stay as they were.
    if (selected.size() != 1)
        return;
    const db_handle key = _ui_spy_live_key(selected[0].c_str());
    // The current key changes before the page is filled, because the style sample draws the
    // current key.
    if (key != state->current)
        make_current(state, tree, key, selected[0]);
    if (!state->device.empty())
        _ui_spy_show_properties(state->device.c_str(), selected[0].c_str(), state->item);
}

namespace {

void make_current(ui_spy_state* state, db_handle tree, db_handle key, const std::string& item)
{
    if (state->current != DB_HANDLE_ERROR) {
        const char* old_path = db_key_path(state->current);
        // The old key may have been deleted meanwhile; without a path there is no item to turn
        // back.
        if (old_path != nullptr) {
            const std::string old(old_path);
            retype(tree, old.c_str(), "current", "node");
        }
    }
    state->current = key;
    retype(tree, item.c_str(), "node", "current");
}

} // namespace

// Takes ownership of item, which must come from new[]: it is freed when the key has no path and
// otherwise handed to the state.
void _ui_spy_select_path(ui_spy_state* state, db_handle tree, db_handle key, char* item, const char* path)
{
    std::string whole;
    if (path != nullptr) {
        whole = path;
    } else {
        const char* own = db_key_path(key);
        if (own == nullptr) {
            delete[] item;
            return;
        }
        whole = own;
    }
    // Fills the ancestors from the top down before the item is selected. The search starts at 1 to
    // skip the leading slash: "/A/B/C" fills "/A", then "/A/B", and the whole path follows after
    // the loop.
    for (size_t slash = whole.find('/', 1); slash != std::string::npos; slash = whole.find('/', slash + 1))
        _ui_spy_tree_fill(tree, whole.substr(0, slash).c_str(), 0, 1);
    _ui_spy_tree_fill(tree, whole.c_str(), 0, 1);
    (void)_ui_krn_modify(tree, tree::ATTR_SELECTED_NAME, whole.c_str(), tree::ATTR_TREE_CURRENT_NODE, whole.c_str());
    delete[] state->item;
    state->item = item;
    _ui_spy_selection_changed(state, tree, 0);
}
