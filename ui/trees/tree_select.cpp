// The Tree's selections: items selected by a list of names, by node type
// or all at once under the guard that keeps the current item and anchor
// where they are, the mixed-value state that shows no selection, and the
// columns selected by clicks on their headers under ColumnSelectionPolicy.
#include <algorithm>
#include <vector>

#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// The guard: while it is on, selection changes leave the current item and
// the anchor alone.
void guard(uiGraphTop* graph, bool on)
{
    // The guard is a single flag and not a counter, so turning it off once ends it however often
    // it was turned on.
    if (on)
        graph->flags |= GRAPH_APPL_SELECTING;
    else
        graph->flags &= ~GRAPH_APPL_SELECTING;
}

std::vector<int32_t> column_set(db_handle tree, int32_t attribute)
{
    // The result is a copy, so callers can compare it with a changed set after the attribute has
    // been stored again.
    const int32_t* items = nullptr;
    const int32_t count = comp::ints_of(tree, attribute, &items);
    return std::vector<int32_t>(items, items + count);
}

void store_column_set(db_handle tree, int32_t attribute, const std::vector<int32_t>& set)
{
    (void)_ui_attr_modify(tree, attribute, set.empty() ? nullptr : set.data(), static_cast<int32_t>(set.size()));
}

// The search is binary, so the set must be in ascending order; toggle keeps it that way.
bool contains(const std::vector<int32_t>& set, int32_t index)
{
    return std::binary_search(set.begin(), set.end(), index);
}

void toggle(std::vector<int32_t>& set, int32_t index)
{
    // The lower bound is both the place to look and the place to insert. Toggling 3 in {1, 4}
    // gives {1, 3, 4}, and toggling 4 there gives {1}.
    const auto at = std::lower_bound(set.begin(), set.end(), index);
    if (at != set.end() && *at == index)
        set.erase(at);
    else
        set.insert(at, index);
}

} // namespace

int tree_select_shown_item(uiGraphTop* graph, uiGraphNode* node, int select)
{
    if (!tree_item_shown(node))
        return -1;
    // The graph call reports success as nonzero, which is turned here into the 0 or -1 that the
    // callers return.
    return _ui_graph_select_node(graph, node, select, 0) != 0 ? 0 : -1;
}

int tree_set_array_selected(uiTreeData* data, const char* const* names, int32_t count, int select)
{
    uiGraphTop* graph = data->graph;
    const int32_t policy = graph->policy;
    // Under policies 3, 4 and 5 a selecting list replaces the old selection, so that is cleared
    // first. Under the others only an empty or null list clears it, which is how setting no names
    // deselects everything.
    if (select != 0 && (policy == 3 || policy == 4 || policy == 5 || count <= 0 || names == nullptr))
        (void)_ui_graph_clear_node_selection(graph);
    int result = 0;
    for (int32_t i = 0; i < count && names != nullptr; ++i) {
        const char* name = names[i];
        if (name == nullptr)
            continue;
        uiGraphNode* node = _ui_graph_find_node(graph, name);
        if (node == nullptr) {
            report("%s: Node <%s> not found", "tree_set_array_selected", name);
            if (_ui_krn_trail_is_playing() != 0)
                (void)uimsg_error(UIMSG_USER, "Node <%s> not in Tree <%s>", name, path(data->component));
            // An unknown name stops the list here; the changes made for earlier names stay.
            return -1;
        }
        // Only the last change of a selecting list moves the current item.
        if (select != 0 && i == count - 1)
            guard(graph, false);
        result = tree_select_shown_item(graph, node, select);
    }
    return result;
}

int tree_set_node_type_selected(uiTreeData* data, const char* type_name, int select)
{
    uiGraphTop* graph = data->graph;
    uiGraphNodeType* type = type_name != nullptr ? _ui_graph_find_node_type(graph, type_name) : nullptr;
    if (type == nullptr) {
        report("%s: No node types with name %s", "tree_set_node_type_selected", type_name != nullptr ? type_name : "");
        return -1;
    }
    int result = 0;
    // The result is that of the last node in the type's chain, and a type without nodes gives 0.
    for (uiGraphNode* node = type->first; node != nullptr; node = node->type_next)
        result = tree_select_shown_item(graph, node, select);
    return result;
}

int tree_set_tree_selected(uiTreeData* data, int select)
{
    uiGraphTop* graph = data->graph;
    if (data->root == nullptr) {
        inform("%s: tree has null root", "tree_set_tree_selected");
        return -1;
    }
    int result = 0;
    // The active list is a ring whose head is no item, so the walk starts after the head and ends
    // on reaching it again. Hidden items are refused one by one and do not stop the walk.
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next)
        result = tree_select_shown_item(graph, node, select);
    return result;
}

void tree_end_mixed_value(uiTreeData* data)
{
    // The flag goes off before the attribute is set, so a tree_set_mixed_value call with 0 from
    // then on finds nothing to change and does not apply the policy again.
    data->graph->flags &= ~GRAPH_CLEAR_MIXED;
    (void)_ui_attr_modify_int(data->component, ATTR_MIXED_VALUE, 0);
}

int tree_modify_tree_selections(db_handle tree, const TreeSelectRequest* request)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || data->graph == nullptr)
        return -1;
    uiGraphTop* graph = data->graph;
    tree_end_mixed_value(data);
    guard(graph, true);
    int result = -1;
    switch (request->kind) {
    case SELECT_BY_NAMES:
        result = tree_set_array_selected(data, request->names, request->count, request->select);
        break;
    case SELECT_BY_NODE_TYPE:
        // For a node type the first entry of the names is the type's name, and the count is not
        // looked at.
        result = tree_set_node_type_selected(data, request->names != nullptr ? request->names[0] : nullptr,
                                             request->select);
        break;
    case SELECT_WHOLE_TREE:
        result = tree_set_tree_selected(data, request->select);
        break;
    default:
        report("%s: Illegal flag identifying nodes for selection", "tree_modify_tree_selections");
        break;
    }
    // Selecting by names may already have lifted the guard for its last item, but an unknown name
    // or another kind of request leaves it on, so it is lifted here for every path before the
    // flush.
    guard(graph, false);
    tree_flush(data);
    return result;
}

int tree_apply_selected_names(db_handle tree)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || data->graph == nullptr)
        return 0;
    tree_end_mixed_value(data);
    const char* const* names = nullptr;
    // An empty attribute gives a count of 0, which makes the call below clear the selection.
    const int32_t count = comp::texts_of<char>(tree, ATTR_SELECTED_NAMES, &names);
    uiGraphTop* graph = data->graph;
    guard(graph, true);
    const int result = tree_set_array_selected(data, names, count, 1);
    guard(graph, false);
    tree_flush(data);
    return result;
}

int tree_set_mixed_value(db_handle tree, int32_t value)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || data->graph == nullptr)
        return 0;
    uiGraphTop* graph = data->graph;
    const bool on = value != 0;
    // The graph flag tells whether the state is already on, so a repeated value returns before
    // touching the selection.
    if (on == ((graph->flags & GRAPH_CLEAR_MIXED) != 0))
        return 0;
    guard(graph, true);
    if (on) {
        (void)_ui_attr_modify(tree, ATTR_SELECTED_NAMES, nullptr, 0);
        (void)_ui_graph_clear_node_selection(graph);
        graph->flags |= GRAPH_CLEAR_MIXED;
    } else {
        graph->flags &= ~GRAPH_CLEAR_MIXED;
        // The policy applied again: nothing selected, the current item
        // selected again in browse mode.
        const int32_t policy = graph->policy;
        // With -1 in place the graph sees a change of policy even though it is handed the one it
        // had.
        graph->policy = -1;
        (void)_ui_graph_set_selpol(graph, policy);
    }
    guard(graph, false);
    tree_flush(data);
    return 0;
}

// ---- Columns ------------------------------------------------------------------------------

int tree_set_focus_column(db_handle tree, int32_t index, bool redraw)
{
    // An unset focus column reads as 0, so moving the focus to column 0 then counts as no change.
    if (int_or(tree, ATTR_FOCUS_COLUMN, 0) == index)
        return 0;
    (void)_ui_attr_modify_int(tree, ATTR_FOCUS_COLUMN, index);
    uiTreeData* data = tree_data(tree);
    if (redraw && data != nullptr && is_realized(data))
        tree_redraw_panes(data);
    return 1;
}

// Moves the column focus, works out the new selection from the policy and modifiers, and stores it
// only if it differs. Returns 1 when the focus or the selection changed.
int tree_select_column(db_handle tree, int32_t index, int32_t modifiers, bool redraw)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return 0;
    const bool shift = (static_cast<uint32_t>(modifiers) & UI_KEY_SHIFT) != 0;
    const bool ctrl = (static_cast<uint32_t>(modifiers) & UI_KEY_CTRL) != 0;
    // The focus change is not drawn here, since the panes are redrawn once at the end for both
    // changes.
    bool changed = tree_set_focus_column(tree, index, false) != 0;
    if (!shift) {
        (void)_ui_attr_modify_int(tree, ATTR_SEL_ANCHOR_COLUMN, index);
        // A click without Shift starts a new range: it sets the anchor and drops the snapshot that
        // earlier Shift clicks worked from.
        store_column_set(tree, ATTR_INIT_SELECTED_COLUMNS, {});
    }
    const std::vector<int32_t> before = column_set(tree, ATTR_SELECTED_COLUMNS);
    // Without a header row no column can stay selected, so the set is emptied whatever the policy.
    if (!header_row_shows(data)) {
        store_column_set(tree, ATTR_SELECTED_COLUMNS, {});
        return changed || !before.empty() ? 1 : 0;
    }
    std::vector<int32_t> after = before;
    int32_t policy = int_or(tree, ATTR_COLUMN_SELECTION_POLICY, 0);
    // Policy 3 toggles on a plain click, but with Shift or Ctrl it follows the rules of policy 4.
    if (policy == 3 && (shift || ctrl))
        policy = 4;
    switch (policy) {
    case 1:
        // A second click on the only selected column clears it; policy 2 differs in that it keeps
        // the column selected.
        if (before.size() == 1 && before[0] == index)
            after.clear();
        else
            after = {index};
        break;
    case 2:
        after = {index};
        break;
    case 3:
        toggle(after, index);
        break;
    case 4:
        if (shift) {
            // The first Shift click saves the selection, and later ones start again from it, so a
            // range can shrink. With {2} selected and anchor 2, Shift on 5 gives {2, 3, 4, 5}, and
            // Shift on 3 after that gives {2, 3}.
            const std::vector<int32_t> snapshot = column_set(tree, ATTR_INIT_SELECTED_COLUMNS);
            if (!snapshot.empty())
                after = snapshot;
            else
                store_column_set(tree, ATTR_INIT_SELECTED_COLUMNS, before);
            const int32_t anchor = int_or(tree, ATTR_SEL_ANCHOR_COLUMN, 0);
            // The whole range takes the anchor's state, so it can also deselect. If Ctrl has just
            // removed 3 from {2, 3, 4, 5}, Shift on 5 removes 4 and 5 as well and leaves {2}.
            const bool state = contains(after, anchor);
            for (int32_t at = std::min(anchor, index); at <= std::max(anchor, index); ++at) {
                if (contains(after, at) != state)
                    toggle(after, at);
            }
        } else if (ctrl) {
            toggle(after, index);
        } else {
            after = {index};
        }
        break;
    default:
        break;
    }
    if (after != before) {
        store_column_set(tree, ATTR_SELECTED_COLUMNS, after);
        changed = true;
    }
    if (redraw && changed && is_realized(data))
        tree_redraw_panes(data);
    return changed ? 1 : 0;
}

} // namespace tree
