// The selection under the six policies, the current node and the anchor,
// the click rules, check states with their propagation, and scrolling a
// node into view.
#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_strdup.h"
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/trees/internal/graph_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using namespace graph;

// Selection changes that must not move the current node or the anchor.
struct QuietSelection {
    // While GRAPH_APPL_SELECTING is set, _ui_graph_select_node leaves the current node and the
    // anchor alone, except under policy 2.
    uiGraphTop* graph;
    uint32_t saved;
    // The earlier state of the bit is kept and put back by the destructor, so a guard made while
    // the bit is already set does not clear it too early.
    explicit QuietSelection(uiGraphTop* g) : graph(g), saved(g->flags & GRAPH_APPL_SELECTING)
    {
        graph->flags |= GRAPH_APPL_SELECTING;
    }
    ~QuietSelection() { graph->flags = (graph->flags & ~GRAPH_APPL_SELECTING) | saved; }
};

void unselect_all(uiGraphTop* graph)
{
    // Removal clears the links of the node, so the loop reads sel_first afresh each time instead
    // of following sel_next. It ends only because each listed node carries NODE_SELECTED; without
    // that flag the removal refuses and the head stays in place.
    while (graph->sel_first != nullptr) {
        uiGraphNode* node = graph->sel_first;
        (void)_ui_graph_remove_node_select(graph, node);
        _ui_graph_redraw_node(graph, node);
    }
}

bool selected(const uiGraphNode* node)
{
    return (node->flags & NODE_SELECTED) != 0;
}

// A menu handle on the node itself is enough; otherwise a non-empty menu text on the component
// counts for the node.
bool has_popup_menu(uiGraphTop* graph, const uiGraphNode* node)
{
    if (node->popup_menu != UI_GRAPH_NO_HANDLE && node->popup_menu != DB_HANDLE_ERROR)
        return true;
    const char* menu = attr_text(graph->component, ATTR_POPUP_MENU);
    return menu != nullptr && menu[0] != 0;
}

// The nodes from one to the other in display order, the earlier first;
// false when the walk from either does not reach the other.
template <typename Visit>
bool walk_range(uiGraphNode* from, uiGraphNode* to, Visit visit)
{
    // Next-visible links run one way, so both directions are tried. The first loop only looks for
    // the end, so nothing is visited on a walk that fails. When both ends are the same node, it is
    // visited once.
    for (uiGraphNode* first : {from, to}) {
        uiGraphNode* last = first == from ? to : from;
        uiGraphNode* at = first;
        while (at != nullptr && at != last)
            at = _ui_graph_next_visible(at);
        if (at == nullptr)
            continue;
        for (at = first;; at = _ui_graph_next_visible(at)) {
            visit(at);
            if (at == last)
                break;
        }
        return true;
    }
    return false;
}

// Every sensitive node of the range set to the state.
void set_range(uiGraphTop* graph, uiGraphNode* anchor, uiGraphNode* node, bool state)
{
    QuietSelection quiet(graph);
    (void)walk_range(anchor, node, [&](uiGraphNode* at) {
        // Nodes already in the wanted state are left out, so a range that changes nothing leaves
        // selection_serial as it was.
        if (sensitive(at) && (at->flags & NODE_HIDDEN_ROOT) == 0 && selected(at) != state)
            (void)_ui_graph_select_node(graph, at, state ? 1 : 0, 0);
    });
}

// Gives the state shared by the direct children, or 2 when they differ or there are none. Children
// 1, 1 give 1; children 1, 0 give 2. The starting -1 means that no child has been seen yet.
int32_t common_child_state(const uiGraphNode* node)
{
    int32_t common = -1;
    for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
        const int32_t state = _ui_graph_check_state(child);
        if (common == -1)
            common = state;
        else if (common != state)
            return 2;
    }
    return common == -1 ? 2 : common;
}

void set_state_redrawn(uiGraphTop* graph, uiGraphNode* node, int32_t state)
{
    if (_ui_graph_check_state(node) == state)
        return;
    // Both bits are cleared first so that they cannot be set together; state 0 is neither bit.
    node->flags &= ~(NODE_CHECK_SET | NODE_CHECK_MIXED);
    if (state == 1)
        node->flags |= NODE_CHECK_SET;
    else if (state == 2)
        node->flags |= NODE_CHECK_MIXED;
    _ui_graph_redraw_node(graph, node);
}

// Sets the descendants only; the caller sets the node itself.
void push_down(uiGraphTop* graph, uiGraphNode* node, int32_t state, int32_t depth)
{
    // A deeper walk than any hierarchy has means a cycle of links.
    if (depth > 10000)
        return;
    for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
        push_down(graph, child, state, depth + 1);
        set_state_redrawn(graph, child, state);
    }
}

} // namespace

// Appends the node at the tail, so the list keeps the order of selection. The list links,
// sel_count, selection_serial and NODE_SELECTED have to change together, which is why selecting
// goes through here. Policy checks and redrawing are left to the caller.
int _ui_graph_add_node_select(uiGraphTop* graph, uiGraphNode* node)
{
    if (selected(node)) {
        inform("%s: node %s already selected", "_ui_graph_add_node_select", node->name);
        return 0;
    }
    node->sel_next = nullptr;
    node->sel_prev = graph->sel_last;
    if (graph->sel_last != nullptr)
        graph->sel_last->sel_next = node;
    else
        graph->sel_first = node;
    graph->sel_last = node;
    ++graph->sel_count;
    ++graph->selection_serial;
    node->flags |= NODE_SELECTED;
    return 1;
}

// The reverse of _ui_graph_add_node_select, with the same split of work. The serial goes up here
// too, so it counts changes and not selected nodes.
int _ui_graph_remove_node_select(uiGraphTop* graph, uiGraphNode* node)
{
    if (!selected(node)) {
        inform("%s: node %s not selected", "_ui_graph_remove_node_select", node->name);
        return 0;
    }
    if (node->sel_prev != nullptr)
        node->sel_prev->sel_next = node->sel_next;
    else
        graph->sel_first = node->sel_next;
    if (node->sel_next != nullptr)
        node->sel_next->sel_prev = node->sel_prev;
    else
        graph->sel_last = node->sel_prev;
    node->sel_next = node->sel_prev = nullptr;
    --graph->sel_count;
    ++graph->selection_serial;
    node->flags &= ~NODE_SELECTED;
    return 1;
}

// No policy is consulted, so this can leave nothing selected even under policy 2, where
// _ui_graph_select_node refuses to unselect.
int _ui_graph_clear_node_selection(uiGraphTop* graph)
{
    unselect_all(graph);
    return 1;
}

int _ui_graph_set_selpol(uiGraphTop* graph, int32_t policy)
{
    if (policy < 0 || policy > 5) {
        report("%s: Unknown policy flag %d", "_ui_graph_set_selpol", policy);
        return 0;
    }
    // Setting the same policy again keeps the selection; a real change drops it.
    if (policy == graph->policy)
        return 1;
    // The policy is stored before selecting because _ui_graph_select_node reads it from the graph.
    // Policy 2 then starts with the current node selected, if there is one.
    graph->policy = policy;
    unselect_all(graph);
    if (policy == 2 && graph->current != nullptr)
        (void)_ui_graph_select_node(graph, graph->current, 1, 0);
    return 1;
}

// Returns 0 when the policy refuses the change, and 1 also when the node is already in the wanted
// state. A non-zero exclusive makes the node the only one selected; when unselecting under policy
// 4 or 5 it clears the whole selection.
int _ui_graph_select_node(uiGraphTop* graph, uiGraphNode* node, int select, int exclusive)
{
    // This happens before the policy checks, so even a selection refused under policy 0 resets the
    // mixed value.
    if (select && (graph->flags & GRAPH_CLEAR_MIXED) != 0) {
        graph->flags &= ~GRAPH_CLEAR_MIXED;
        set_attr_int(graph->component, ATTR_MIXED_VALUE, 0);
    }
    const int32_t policy = graph->policy;
    if (!select) {
        if (!selected(node))
            return 1;
        if (policy == 2) {
            inform("%s: Cannot unselect current Node in browse selection mode", "_ui_graph_select_node");
            return 0;
        }
        if ((policy == 4 || policy == 5) && exclusive)
            unselect_all(graph);
        else
            (void)_ui_graph_remove_node_select(graph, node);
        _ui_graph_redraw_node(graph, node);
        return 1;
    }
    if (selected(node)) {
        // An exclusive request on a selected node clears the whole list, this node included, and
        // then adds it again below. The serial therefore moves even if the node was the only one
        // selected.
        if (!exclusive || policy == 2)
            return 1;
        unselect_all(graph);
    } else {
        if (policy == 0) {
            inform("%s: Selection disabled", "_ui_graph_select_node");
            return 0;
        }
        if (policy == 1 || policy == 2 || exclusive)
            unselect_all(graph);
    }
    (void)_ui_graph_add_node_select(graph, node);
    // The node is added first so that _ui_graph_set_current_node finds it selected and, unless it
    // is the hidden root, does not call back here. Under policy 2 the current node follows the
    // selection even inside a QuietSelection.
    if ((graph->flags & GRAPH_APPL_SELECTING) == 0 || policy == 2) {
        (void)_ui_graph_set_current_node(graph, node, 0, -1);
        graph->anchor = node;
    }
    _ui_graph_redraw_node(graph, node);
    return 1;
}

// The names array belongs to the graph: it stays in selected_names and is released by the next
// successful count, so callers must not free it or hold it longer.
int _ui_graph_get_selected_nodes(uiGraphTop* graph, char*** names, int32_t* count)
{
    int32_t found = 0;
    for (uiGraphNode* node = graph->sel_first; node != nullptr; node = node->sel_next)
        ++found;
    // The list is counted and compared with sel_count before the old array is released, so a
    // mismatch leaves the earlier names in place.
    if (found != graph->sel_count) {
        report("%s: bad number of items on selection queue (Found %d, expected %d)", "_ui_graph_get_selected_nodes",
               found, graph->sel_count);
        return 0;
    }
    free_offspring_array(&graph->selected_names);
    // The extra slot also keeps the size above zero for an empty selection.
    auto** held = static_cast<char**>(getmem_null(sizeof(char*) * static_cast<size_t>(found + 1)));
    if (held == nullptr)
        return 0;
    int32_t at = 0;
    for (uiGraphNode* node = graph->sel_first; node != nullptr; node = node->sel_next)
        held[at++] = cstr_dup(node->name);
    graph->selected_names = held;
    *names = held;
    *count = found;
    return 1;
}

int _ui_graph_sync_selected_names(uiGraphTop* graph)
{
    char** names = nullptr;
    int32_t count = 0;
    if (_ui_graph_get_selected_nodes(graph, &names, &count) == 0)
        return 0;
    if (graph->component != DB_HANDLE_ERROR && comp::holds(graph->component, ATTR_SELECTED_NAMES))
        (void)_ui_attr_modify(graph->component, ATTR_SELECTED_NAMES, count > 0 ? names : nullptr, count);
    return 1;
}

// The selected names are brought up to date first, so the callback can read the new selection from
// the component. A failed update does not stop the action.
int _ui_graph_fire_action(uiGraphTop* graph, int32_t code)
{
    (void)_ui_graph_sync_selected_names(graph);
    if (tree().fire_action == nullptr)
        return 0;
    return tree().fire_action(graph, code);
}

// Null clears the current node, and a node that is not visible is ignored with result 1. With
// select_follow 0 the selection stays; 1 lets it follow under policies 2, 4 and 5, and other
// values only under policy 2.
int _ui_graph_set_current_node(uiGraphTop* graph, uiGraphNode* node, int scroll, int select_follow)
{
    if (node == nullptr) {
        uiGraphNode* old = graph->current;
        graph->current = nullptr;
        if (old != nullptr)
            _ui_graph_redraw_node(graph, old);
        return 1;
    }
    if (!visible(node))
        return 1;
    // The hidden root is kept out of this shortcut so that it reaches the step below, which passes
    // on to the next visible node.
    if (node == graph->current && (node->flags & NODE_HIDDEN_ROOT) == 0) {
        if (scroll) {
            // In a batch the scroll is only noted in GRAPH_CURRENT_PENDING.
            if (destroying_or_batched(graph))
                graph->flags |= GRAPH_CURRENT_PENDING;
            else
                (void)_ui_graph_make_node_visible(graph, node,
                                                  attr_int(graph->component, ATTR_AUTO_HORZ_SCROLL, 0), 1);
        }
        return 1;
    }
    if ((node->flags & NODE_HIDDEN_ROOT) != 0) {
        uiGraphNode* next = _ui_graph_next_visible(node);
        if (next == nullptr || next == graph->current)
            return 0;
        node = next;
    }
    uiGraphNode* old = graph->current;
    // The new node is stored before the redraws and before selecting. The old node is then no
    // longer current when redrawn, and the nested call from _ui_graph_select_node stops at the
    // same-node test.
    graph->current = node;
    if (old != nullptr && painting())
        _ui_graph_redraw_node(graph, old);
    if (scroll) {
        if (destroying_or_batched(graph))
            graph->flags |= GRAPH_CURRENT_PENDING;
        else
            (void)_ui_graph_make_node_visible(graph, node, attr_int(graph->component, ATTR_AUTO_HORZ_SCROLL, 0), 1);
    }
    if (old != nullptr && !painting())
        _ui_graph_redraw_node(graph, old);
    const int32_t policy = graph->policy;
    // _ui_graph_select_node redraws the node itself, so the plain redraw is needed only in the
    // other branch.
    if (!selected(node) &&
        ((select_follow != 0 && policy == 2) || (select_follow == 1 && (policy == 4 || policy == 5))))
        (void)_ui_graph_select_node(graph, node, 1, 1);
    else
        _ui_graph_redraw_node(graph, node);
    return 1;
}

// Selects the siblings between two nodes, without descending into their children. Without a common
// parent it returns 0 and leaves the selection untouched.
int _ui_tree_range_select_siblings(uiGraphTop* graph, uiGraphNode* anchor, uiGraphNode* node)
{
    if (anchor == nullptr || _ui_graph_parent(anchor) != _ui_graph_parent(node))
        return 0;
    unselect_all(graph);
    QuietSelection quiet(graph);
    uiGraphNode* low = anchor;
    uiGraphNode* high = node;
    // Sibling links are followed forward only. If the last sibling is reached without meeting the
    // node, the node lies before the anchor and the ends are swapped. With siblings A B C D,
    // anchor C and node A, the walk passes C and D, then low is A and high is C.
    for (uiGraphNode* at = anchor; at != nullptr; at = _ui_graph_next_sibling(at)) {
        if (at == node)
            break;
        if (_ui_graph_next_sibling(at) == nullptr) {
            low = node;
            high = anchor;
        }
    }
    for (uiGraphNode* at = low; at != nullptr; at = _ui_graph_next_sibling(at)) {
        if (sensitive(at) && !selected(at))
            (void)_ui_graph_select_node(graph, at, 1, 0);
        if (at == high)
            break;
    }
    // The loop skips insensitive nodes, but the clicked node is selected even if it is one.
    if (!selected(node))
        (void)_ui_graph_select_node(graph, node, 1, 0);
    return 1;
}

// Returns 1 only if the click was accepted and the selection really changed. A non-zero
// report_code fires the action in that case, or on each click when ATTR_SELECT_CB_REGARDLESS is
// set.
int _ui_graph_click_select(uiGraphTop* graph, uiGraphNode* node, int32_t modifiers, int32_t report_code)
{
    set_attr_int(graph->component, ATTR_LAST_MODIFIER, modifiers & (GRAPH_MOD_SHIFT | GRAPH_MOD_CTRL | GRAPH_MOD_ALT));
    // The serial shows a change that sel_count would miss: replacing one selected node by another
    // leaves the count at 1.
    const uint32_t serial = graph->selection_serial;
    const bool right = (modifiers & GRAPH_MOD_RIGHT) != 0;
    const bool shift = (modifiers & GRAPH_MOD_SHIFT) != 0;
    const bool ctrl = (modifiers & GRAPH_MOD_CTRL) != 0;
    int result = 1;
    bool becomes_anchor = true;
    switch (graph->policy) {
    case 0:
        result = _ui_graph_select_node(graph, node, 1, 0);
        break;
    case 1:
        // A left click on the selected node unselects it, so policy 1 allows none or one. A right
        // click only selects.
        result = right ? _ui_graph_select_node(graph, node, 1, 0)
                       : _ui_graph_select_node(graph, node, selected(node) ? 0 : 1, 0);
        break;
    case 2:
        if (graph->sel_count == 1 && selected(node))
            result = 0;
        else
            result = _ui_graph_select_node(graph, node, 1, 0);
        break;
    default: {
        const int32_t policy = graph->policy;
        // An anchor that is no longer visible is dropped for this click, so a shift click then
        // falls through to the ctrl, alt or plain rules.
        uiGraphNode* anchor = graph->anchor != nullptr && visible(graph->anchor) ? graph->anchor : nullptr;
        if (right) {
            // A right click on a selected node leaves the whole selection as it is. On an
            // unselected one, policy 3 adds the node while 4 and 5 replace the selection.
            if (sensitive(node) && !selected(node) && attr_int(graph->component, ATTR_SELECT_ON_RMB, 0) != 0 &&
                has_popup_menu(graph, node))
                result = _ui_graph_select_node(graph, node, 1, policy != 3);
            else
                result = 0;
        } else if (shift && anchor != nullptr) {
            // Keeping the anchor lets the next shift click measure its range from the same node.
            becomes_anchor = false;
            if (policy == 5) {
                result = _ui_tree_range_select_siblings(graph, anchor, node);
            } else if (policy == 3 || ctrl) {
                // The range takes the state of the anchor, so an unselected anchor unselects it;
                // nodes outside the range keep theirs.
                set_range(graph, anchor, node, selected(anchor));
            } else {
                unselect_all(graph);
                set_range(graph, anchor, node, true);
            }
        } else if (ctrl) {
            result = _ui_graph_select_node(graph, node, selected(node) ? 0 : 1, 0);
        } else if ((modifiers & GRAPH_MOD_ALT) != 0) {
            result = 0;
        } else if (policy == 3) {
            // When the node is already the only one selected, nothing is done and result stays 1.
            // Selecting it exclusively again would move the serial and report a change that is
            // none.
            result = _ui_graph_select_node(graph, node, selected(node) ? 0 : 1, 0);
        } else if (!(graph->sel_count == 1 && selected(node))) {
            result = _ui_graph_select_node(graph, node, 1, 1);
        }
        // Unselecting in _ui_graph_select_node does not touch the anchor, so a node toggled off
        // becomes the anchor here.
        if (becomes_anchor && result)
            graph->anchor = node;
        break;
    }
    }
    const bool changed = graph->selection_serial != serial;
    if (report_code != 0 &&
        ((result != 0 && changed) || attr_int(graph->component, ATTR_SELECT_CB_REGARDLESS, 0) != 0))
        (void)_ui_graph_fire_action(graph, report_code);
    return result != 0 && changed ? 1 : 0;
}

// ---- Check boxes -------------------------------------------------------------------------------

int _ui_graph_set_check_state(uiGraphTop* graph, uiGraphNode* node, int32_t state, int auto_check)
{
    // Without auto_check only this node changes; descendants and parents keep their states.
    if (!auto_check) {
        set_state_redrawn(graph, node, state);
        return 1;
    }
    // The paths below run on to _ui_graph_end_batch; a return added between them would leave the
    // batch open.
    _ui_graph_begin_batch(graph);
    // State 2 is not stored blindly: the node takes what its children say, so with children 1, 1
    // it becomes 1. Without children it becomes 2.
    if (state == 2) {
        set_state_redrawn(graph, node, common_child_state(node));
    } else {
        push_down(graph, node, state, 0);
        set_state_redrawn(graph, node, state);
    }
    // Each parent is worked out from its children, so the node must have its new state first. If a
    // node goes from 0 to 1 beside a sibling in state 1, the parent goes from 2 to 1 and the walk
    // climbs on. A parent that already matches ends it, since nothing above can change through it.
    for (uiGraphNode* parent = _ui_graph_parent(node); parent != nullptr; parent = _ui_graph_parent(parent)) {
        const int32_t common = common_child_state(parent);
        if (_ui_graph_check_state(parent) == common)
            break;
        set_state_redrawn(graph, parent, common);
    }
    (void)_ui_graph_end_batch(graph);
    return 1;
}

int _ui_graph_toggle_check(uiGraphTop* graph, uiGraphNode* node)
{
    graph->hover = node;
    uiGraphNodeInfo info{};
    info.mask = GINFO_CHECK_STATE;
    // A mixed node is checked by the first toggle: 1 becomes 0, while 0 and 2 become 1.
    info.check_state = _ui_graph_check_state(node) == 1 ? 0 : 1;
    (void)_ui_graph_modify_node(graph, node, &info);
    (void)_ui_graph_fire_action(graph, ACTION_UPDATE);
    return 1;
}

// ---- Scrolling into view -------------------------------------------------------------------------

int _ui_graph_make_node_visible(uiGraphTop* graph, uiGraphNode* node, int horizontally, int vertically)
{
    // A node that fits but sticks out on the right is moved just far enough, with a quarter step
    // to spare. With h_offset 0, visible_width 200, h_step 20, x 150 and width 80, the target is
    // 230 + 5 - 200 = 35. A node too wide to fit is aligned by its left edge instead, giving 145
    // for the same x.
    if (horizontally) {
        const int32_t right = node->x + node->width;
        int32_t target = graph->h_offset;
        if (node->width < graph->visible_width && right > graph->h_offset + graph->visible_width)
            target = right + graph->h_step / 4 - graph->visible_width;
        else if (node->x < graph->h_offset || right > graph->h_offset + graph->visible_width)
            target = node->x - graph->h_step / 4;
        // The scroll call is given the distance to move, not the new offset.
        if (target != graph->h_offset)
            (void)_ui_graph_process_h_scroll(graph, 3, target - graph->h_offset);
    }
    if (vertically) {
        // The quarter row is the margin left at the edge. With row_height 16, v_offset 0,
        // visible_height 200, y 300 and height 16, the target is 316 + 4 - 200 = 120, and the node
        // ends 4 units above the bottom.
        const int32_t quarter = graph->row_height > 0 ? graph->row_height / 4 : 0;
        int32_t target = graph->v_offset;
        if (node->y < graph->v_offset)
            target = node->y - (quarter - 1);
        else if (node->y + node->height >= graph->v_offset + graph->visible_height)
            target = node->y + node->height + quarter - graph->visible_height;
        if (target != graph->v_offset)
            (void)_ui_graph_process_v_scroll(graph, 3, target - graph->v_offset);
    }
    return 1;
}

// Places the node at one of nine spots, numbered from the top left across each row. Unlike
// _ui_graph_make_node_visible, it scrolls even when the node is already in view.
int _ui_graph_show_node(uiGraphTop* graph, uiGraphNode* node, int horizontally, int vertically, int32_t position)
{
    if (position < 1 || position > 9)
        return 0;
    // Position 6 gives row 5 / 3 = 1 and column 5 % 3 = 2, the middle of the right side.
    const int32_t row = (position - 1) / 3;
    const int32_t column = (position - 1) % 3;
    if (vertically) {
        // The middle row lines up the centres: y 300, height 20 and visible_height 200 give 300 +
        // 10 - 100 = 210.
        const int32_t target = row == 0   ? node->y
                               : row == 1 ? node->y + node->height / 2 - graph->visible_height / 2
                                          : node->y + node->height - graph->visible_height;
        if (target != graph->v_offset)
            (void)_ui_graph_process_v_scroll(graph, 3, target - graph->v_offset);
    }
    if (horizontally) {
        // The columns measure the node by h_step and not by its width. With x 100, h_step 20 and
        // visible_width 80, the right column gives 100 + 20 - 80 = 40.
        const int32_t target = column == 0   ? node->x
                               : column == 1 ? node->x + graph->h_step / 2 - graph->visible_width / 2
                                             : node->x + graph->h_step - graph->visible_width;
        if (target != graph->h_offset)
            (void)_ui_graph_process_h_scroll(graph, 3, target - graph->h_offset);
    }
    return 1;
}
