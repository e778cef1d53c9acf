// Input over the node area: activation, the select action with its empty
// click, presses, releases and drags with their auto-scroll, the keyboard
// moves, and expand and collapse requests.
#include <algorithm>

#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_timer.h"
#include "ui/richtext/rt_html.h"
#include "ui/trees/internal/graph_internal.h"

namespace {

using namespace graph;

// Milliseconds between two runs of auto_scroll_step. One run brings in one row, so a held drag
// scrolls by about six or seven rows a second.
constexpr int32_t kAutoScrollMs = 150;

// The codes that _ui_graph_process_key takes as its key. The numbers have gaps: 9 and 13, for
// instance, reach the default case of key_target and move nothing.
enum : int32_t {
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_BACKSPACE = 8,
    KEY_PAGE_UP = 10,
    KEY_PAGE_DOWN = 11,
    KEY_HOME = 12,
    KEY_END = 14,
};

// Cell input kinds handed to the Tree.
enum : int32_t { CELL_ACTIVATE = 1, CELL_SELECT = 2, CELL_PRESS = 3 };

void notify_help(uiGraphTop* graph)
{
    if (graph->component != DB_HANDLE_ERROR)
        (void)uiloop::_ui_help_notify(graph->component, UI_HELP_PRESS);
}

// Keeps Shift, Ctrl and Alt and masks out the engine's own bits for the right button and the
// attribute area: 0x13 is stored as 0x3.
void store_modifiers(uiGraphTop* graph, int32_t modifiers)
{
    set_attr_int(graph->component, ATTR_LAST_MODIFIER, modifiers & (GRAPH_MOD_SHIFT | GRAPH_MOD_CTRL | GRAPH_MOD_ALT));
}

// True when a left click in the node area counts as a click on the check box. With policy 0
// nothing can be selected, so the whole node counts, not just the box. Otherwise x is compared in
// the coordinates of node->x: a node at 100 with a check width of 16 is hit at 115 but not at 116.
// The modifier test also matters because attribute_area sets x to -1, which would otherwise pass
// as lying left of that edge.
bool on_check_box(const uiGraphTop* graph, const uiGraphNode* node, int32_t x, int32_t modifiers)
{
    return (modifiers & (GRAPH_MOD_RIGHT | GRAPH_MOD_ATTRIBUTE_AREA)) == 0 && graph->checks_shown &&
           graph->check_width > 0 && (node->flags & NODE_CHECK_VISIBLE) != 0 &&
           (x < node->x + graph->check_width || graph->policy == 0);
}

// The attribute area's input: -1 when SelectByCell cannot be read, 1 when
// the Tree's cell handling took it, 0 to go on with x as -1.
int attribute_area(uiGraphTop* graph, const char* caller, int32_t kind, int32_t* x, int32_t y, int32_t modifiers)
{
    int32_t by_cell = 0;
    if (_ui_attr_retrieve(graph->component, ATTR_SELECT_BY_CELL, &by_cell) == -1) {
        report("%s:, _ui_attr_retrieve(1) FAILED", caller);
        return -1;
    }
    // With SelectByCell on, the answer is 1 even when the Tree installed no cell_input, so the
    // caller never falls back to selecting a row.
    if (by_cell) {
        if (tree().cell_input != nullptr)
            (void)tree().cell_input(graph, kind, *x, y, modifiers);
        return 1;
    }
    *x = -1;
    return 0;
}

// Decides what a click beside all nodes does to the selection. Policy 2 keeps it, policies from 3
// up keep it under Shift, and 4 and 5 also under Ctrl, so Ctrl with policy 3 still clears. The
// report code matters only as zero or non-zero: zero clears silently, and the code fired is
// REPORT_KEYBOARD either way.
void empty_click(uiGraphTop* graph, int32_t modifiers, int32_t report_code)
{
    const int32_t policy = graph->policy;
    if (policy == 2 || (policy >= 3 && (modifiers & GRAPH_MOD_SHIFT) != 0) ||
        ((policy == 4 || policy == 5) && (modifiers & GRAPH_MOD_CTRL) != 0))
        return;
    // A click that clears something is reported as a change. With nothing selected it is reported
    // only when ATTR_SELECT_CB_REGARDLESS asks for that.
    if (graph->sel_count > 0) {
        (void)_ui_graph_clear_node_selection(graph);
        if (report_code != 0)
            (void)_ui_graph_fire_action(graph, REPORT_KEYBOARD);
    } else if (report_code != 0 && attr_int(graph->component, ATTR_SELECT_CB_REGARDLESS, 0) != 0) {
        (void)_ui_graph_fire_action(graph, REPORT_KEYBOARD);
    }
}

// Removes the drag feedback the desktop keeps on the screen.
void clear_desktop_rectangles()
{
    ui_attr_slot arguments[2] = {0, -1};
    const db_handle desktop = _ui_krn_get_desktop();
    if (desktop != DB_HANDLE_ERROR)
        (void)_ui_krn_class_do_operation(desktop, 2064, arguments);
}

// A null node writes the empty text, which is how the callers clear a drag, drop or current node
// attribute.
void set_name(uiGraphTop* graph, int32_t attribute, const uiGraphNode* node)
{
    set_attr_text(graph->component, attribute, node != nullptr ? node->name : "");
}

// Timer step of a drag held near the top or bottom edge. It finds the outermost node on the screen
// in the scroll direction, scrolls its neighbour into view and makes that the drop target, since
// the pointer may rest while the rows move beneath it. Answers 1 after a step and 0 once there is
// nothing left to scroll to.
int auto_scroll_step(intptr_t value1, intptr_t)
{
    auto* graph = reinterpret_cast<uiGraphTop*>(value1);
    uiGraphNode** nodes = nullptr;
    const int32_t count = _ui_graph_visible_nodes(graph, &nodes);
    const bool down = graph->auto_scroll_direction > 0;
    uiGraphNode* end = nullptr;
    if (count > 0) {
        // The array is in display order, so its two ends are the bottom and top rows.
        end = down ? nodes[count - 1] : nodes[0];
    } else {
        // Without a list of visible nodes, the whole active ring is searched for the on-screen
        // node with the largest y (down) or the smallest (up).
        for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
            if (!_ui_graph_node_on_screen(graph, node))
                continue;
            if (end == nullptr || (down ? node->y > end->y : node->y < end->y))
                end = node;
        }
    }
    uiGraphNode* step = end == nullptr ? nullptr : down ? _ui_graph_next_visible(end) : _ui_graph_prev_visible(end);
    // Scrolling ends at the last node in that direction or at the limit of the scroll range,
    // whichever comes first.
    if (step == nullptr || (down ? graph->v_offset >= graph->v_max : graph->v_offset <= 0)) {
        // The handle is forgotten before 0 is returned, so that a later auto_scroll sees no timer
        // and starts a new one.
        graph->auto_scroll_timer = nullptr;
        graph->auto_scroll_direction = 0;
        return 0;
    }
    (void)_ui_graph_make_node_visible(graph, step, 0, 1);
    // The row scrolled in becomes the drop target.
    if (step != graph->drop) {
        const bool highlight = attr_int(graph->component, ATTR_AUTO_HIGHLIGHT, 0) != 0;
        if (highlight)
            clear_desktop_rectangles();
        uiGraphNode* old = graph->drop;
        // The new target is stored before the redraws, so both rows are painted with graph->drop
        // already changed: the old one loses its highlight and the new one gains it. The old
        // target may be null.
        graph->drop = step;
        if (highlight) {
            for (uiGraphNode* node : {old, step}) {
                if (node != nullptr) {
                    node->flags |= NODE_REPAINT_BACKGROUND;
                    _ui_graph_redraw_node(graph, node);
                }
            }
            clear_desktop_rectangles();
        }
    }
    set_name(graph, ATTR_TREE_DROP_NODE, step);
    return 1;
}

// Takes -1 for up, 1 for down and 0 to stop. Drag motion calls this again and again, so a running
// timer is kept and only its direction changes; starting another would lose the handle of the
// first.
void auto_scroll(uiGraphTop* graph, int32_t direction)
{
    if (direction == 0) {
        stop_auto_scroll(graph);
        return;
    }
    graph->auto_scroll_direction = direction;
    if (graph->auto_scroll_timer == nullptr)
        graph->auto_scroll_timer = _ui_timer_start(kAutoScrollMs, auto_scroll_step, reinterpret_cast<intptr_t>(graph), 0);
}

// ---- Keyboard moves ----------------------------------------------------------------------------

uiGraphNode* sensitive_ancestor(const uiGraphNode* node)
{
    // Ancestors that cannot take the focus are passed over rather than ending the search, so Left
    // and Backspace can jump several levels. Null means that no ancestor qualifies.
    for (uiGraphNode* parent = _ui_graph_parent(node); parent != nullptr; parent = _ui_graph_parent(parent)) {
        if (sensitive(parent) && visible(parent) && (parent->flags & NODE_HIDDEN_ROOT) == 0)
            return parent;
    }
    return nullptr;
}

// The condition a node must meet for a keyboard move to end on it. A hidden root is part of the
// hierarchy but never qualifies.
bool can_focus(const uiGraphNode* node)
{
    return sensitive(node) && visible(node) && (node->flags & NODE_HIDDEN_ROOT) == 0;
}

// The search begins beyond the given node and never returns the node itself, so callers test that
// one first when it would do.
uiGraphNode* step_sensitive(uiGraphNode* node, bool down)
{
    for (uiGraphNode* at = down ? _ui_graph_next_visible(node) : _ui_graph_prev_visible(node); at != nullptr;
         at = down ? _ui_graph_next_visible(at) : _ui_graph_prev_visible(at)) {
        if (can_focus(at))
            return at;
    }
    return nullptr;
}

uiGraphNode* topmost(uiGraphNode* node)
{
    for (uiGraphNode* parent = _ui_graph_parent(node); parent != nullptr; parent = _ui_graph_parent(node))
        node = parent;
    return node;
}

// Goes by the order of the active ring. The root found may be insensitive, which is why
// _ui_graph_process_key still checks it with can_focus.
uiGraphNode* first_root(uiGraphTop* graph)
{
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (visible(node) && _ui_graph_parent(node) == nullptr)
            return node;
    }
    return nullptr;
}

// A node flagged NODE_INDICATE_CHILDREN counts as a parent even with no child yet, so that Right
// can still send an expand request for it.
bool has_children(const uiGraphNode* node)
{
    return node->children > 0 || (node->flags & NODE_INDICATE_CHILDREN) != 0;
}

uiGraphNode* page(uiGraphTop* graph, uiGraphNode* current, bool down)
{
    // The room leaves out the current row and the horizontal scroll bar. With a view of 200, a bar
    // of 20 and rows of 20 it is 160: rows up to 140 away are accepted and the one at 160 ends the
    // loop, a move of seven rows.
    const int32_t room = graph->view_height - current->height - graph->h_bar_height;
    uiGraphNode* chosen = nullptr;
    uiGraphNode* at = current;
    while (true) {
        uiGraphNode* next = down ? _ui_graph_next_visible(at) : _ui_graph_prev_visible(at);
        if (next == nullptr)
            break;
        const int32_t distance = down ? next->y - current->y : current->y - next->y;
        if (distance >= room)
            break;
        // The walk advances over nodes that cannot take the focus as well, while chosen keeps the
        // farthest one that can.
        at = next;
        if (can_focus(at))
            chosen = at;
    }
    // Nothing within the page could take the focus, or the very next row was already too far. The
    // search goes on from where the walk stopped, so the key still moves if any node beyond
    // qualifies.
    if (chosen == nullptr)
        chosen = step_sensitive(at, down);
    return chosen;
}

// The key's target, null when it moves nothing; expand and collapse
// requests are made here.
uiGraphNode* key_target(uiGraphTop* graph, uiGraphNode* current, int32_t key, int32_t modifiers)
{
    switch (key) {
    case KEY_LEFT:
        // Left works in two stages: an expanded parent is collapsed and the focus stays, and the
        // next Left goes to the ancestor. Null tells _ui_graph_process_key that there is no move
        // to make.
        if (expanded(current) && has_children(current)) {
            (void)_ui_graph_request_collapse(graph, current);
            return nullptr;
        }
        return sensitive_ancestor(current);
    case KEY_RIGHT: {
        if (!expanded(current) && has_children(current)) {
            (void)_ui_graph_request_expand(graph, current);
            return nullptr;
        }
        uiGraphNode* child = _ui_graph_first_child(current);
        // A first child that cannot take the focus is replaced by its own first child, going down
        // one level at a time; siblings are not tried.
        while (child != nullptr && !can_focus(child))
            child = _ui_graph_first_child(child);
        return child != nullptr && visible(child) ? child : nullptr;
    }
    case KEY_UP: return step_sensitive(current, false);
    case KEY_DOWN: return step_sensitive(current, true);
    case KEY_BACKSPACE: return (modifiers & GRAPH_MOD_CTRL) != 0 ? nullptr : sensitive_ancestor(current);
    case KEY_PAGE_UP: return page(graph, current, false);
    case KEY_PAGE_DOWN: return page(graph, current, true);
    // Home goes to the root of the current node's own tree, which need not be the first root of
    // the graph.
    case KEY_HOME: {
        uiGraphNode* top = topmost(current);
        return can_focus(top) ? top : step_sensitive(top, true);
    }
    case KEY_END: {
        uiGraphNode* deepest = topmost(current);
        // End follows the last children down to the deepest node, whether or not it is shown.
        for (uiGraphNode* last = _ui_graph_last_child(deepest); last != nullptr; last = _ui_graph_last_child(deepest))
            deepest = last;
        // Backs out of the part that is not shown, first through previous siblings and then to the
        // parent. If the chain is R, B, C and C is an invisible only child, the result is B.
        while (deepest != nullptr && !visible(deepest)) {
            uiGraphNode* previous = _ui_graph_prev_sibling(deepest);
            deepest = previous != nullptr ? previous : _ui_graph_parent(deepest);
        }
        if (deepest == nullptr)
            return nullptr;
        return can_focus(deepest) ? deepest : step_sensitive(deepest, false);
    }
    default: return nullptr;
    }
}

} // namespace

// The node's name is published first, so the action can already read which node is meant. The
// graph expands the node itself only under AutoOpen or during playback; otherwise the action alone
// carries the request. The answer is 1 whatever came of it.
int _ui_graph_request_expand(uiGraphTop* graph, uiGraphNode* node)
{
    set_name(graph, ATTR_TREE_EXP_COL_NODE, node);
    if (attr_int(graph->component, ATTR_AUTO_OPEN, 0) != 0 || _ui_ghost_playback() != 0)
        (void)_ui_graph_expand_node(node);
    (void)_ui_graph_fire_action(graph, ACTION_EXPAND);
    return 1;
}

// The mirror of _ui_graph_request_expand, with the same order: name, optional collapse, action.
int _ui_graph_request_collapse(uiGraphTop* graph, uiGraphNode* node)
{
    set_name(graph, ATTR_TREE_EXP_COL_NODE, node);
    if (attr_int(graph->component, ATTR_AUTO_OPEN, 0) != 0 || _ui_ghost_playback() != 0)
        (void)_ui_graph_collapse_node(node);
    (void)_ui_graph_fire_action(graph, ACTION_COLLAPSE);
    return 1;
}

int _ui_graph_process_activate_action(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t y, int32_t modifiers)
{
    notify_help(graph);
    if ((modifiers & GRAPH_MOD_ATTRIBUTE_AREA) != 0) {
        const int taken = attribute_area(graph, "_ui_graph_process_activate_action", CELL_ACTIVATE, &x, y, modifiers);
        // A cell taken by the Tree answers 1 and an unreadable SelectByCell answers 0; either way
        // the node handling below is skipped.
        if (taken != 0)
            return taken > 0 ? 1 : 0;
    }
    // With selection disabled the caller's node is ignored and the position decides, because a
    // click may then only reach a check box.
    if (node == nullptr || graph->policy == 0)
        node = graph->hooks.node_at(graph, x, y);
    if (node == nullptr || !sensitive(node))
        return 0;
    // This comes before the policy test, so check boxes can still be toggled when policy 0
    // disables selection. An insensitive box swallows the click instead of activating the node.
    if (on_check_box(graph, node, x, modifiers)) {
        if ((node->flags & NODE_CHECK_SENSITIVE) == 0)
            return 0;
        return _ui_graph_toggle_check(graph, node);
    }
    store_modifiers(graph, modifiers);
    if (graph->policy == 0) {
        inform("%s: Selection disabled", "_ui_graph_process_activate_action");
        return 0;
    }
    // Under policies 1 and 3 the activated node is selected first, and Ctrl makes that selection
    // non-exclusive. The other policies leave the selection as it stands.
    if (graph->policy == 1 || graph->policy == 3)
        (void)_ui_graph_select_node(graph, node, 1, (modifiers & GRAPH_MOD_CTRL) == 0);
    (void)_ui_graph_fire_action(graph, ACTION_ACTIVATE);
    return 1;
}

// Handles a click on a node, an expander, a check box or empty space. What was hit goes into
// *result: 1 for a label link or an expander, 2 for a node, 2048 for a check box, and 0 for the
// rest, including cells taken by the Tree. The return value is separate; an expander click, for
// example, returns 0 with *result at 1.
int _ui_graph_process_select_action(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t y, int32_t modifiers,
                                    int32_t report_code, int32_t* result)
{
    *result = 0;
    // _ui_graph_process_press set this flag when a link in a label took the press. It is cleared
    // here, so it swallows exactly one select action.
    if ((report_code == REPORT_LEFT_PRESS || report_code == REPORT_RIGHT_PRESS) &&
        (graph->flags & GRAPH_LABEL_LINK_PRESS) != 0) {
        graph->flags &= ~GRAPH_LABEL_LINK_PRESS;
        *result = 1;
        return 0;
    }
    // Turns the code of the press into the one reported for the finished click. Zero stays zero
    // and keeps the whole action silent.
    const int32_t click = report_code == REPORT_LEFT_PRESS    ? REPORT_LEFT_CLICK
                          : report_code == REPORT_RIGHT_PRESS ? REPORT_RIGHT_CLICK
                          : report_code == REPORT_KEYBOARD    ? REPORT_KEY_MOVE
                          : report_code != 0                  ? REPORT_PLAIN
                                                              : 0;
    notify_help(graph);
    if ((modifiers & GRAPH_MOD_ATTRIBUTE_AREA) != 0) {
        const int taken = attribute_area(graph, "_ui_graph_process_select_action", CELL_SELECT, &x, y, modifiers);
        if (taken != 0)
            return taken > 0 ? 1 : 0;
    }
    if (node == nullptr || graph->policy == 0)
        node = graph->hooks.node_at(graph, x, y);
    // The expander is tried only where no node was hit, and only for a left click in the node
    // area. Whatever is left counts as empty space.
    if (node == nullptr) {
        uiGraphNode* expander = nullptr;
        if ((modifiers & (GRAPH_MOD_RIGHT | GRAPH_MOD_ATTRIBUTE_AREA)) == 0 && graph->hooks.expander_at != nullptr)
            expander = graph->hooks.expander_at(graph, x, y);
        if (expander != nullptr) {
            *result = 1;
            if (expanded(expander))
                (void)_ui_graph_request_collapse(graph, expander);
            else
                (void)_ui_graph_request_expand(graph, expander);
        } else if (_ui_get_graph_empty_click_flag() != 0) {
            empty_click(graph, modifiers, click);
        }
        return 0;
    }
    if (!sensitive(node))
        return 0;
    if (on_check_box(graph, node, x, modifiers)) {
        if ((node->flags & NODE_CHECK_SENSITIVE) == 0)
            return 0;
        *result = 2048;
        return _ui_graph_toggle_check(graph, node);
    }
    *result = 2;
    return _ui_graph_click_select(graph, node, modifiers, click);
}

// Settles what a button press begins. graph->pressed stays set only for a left press on a valid
// drag site, and _ui_graph_process_drag_motion needs it to start a drag. A left press answers 0
// when a sensitive node was hit and the policy allows selection, otherwise 1.
int _ui_graph_process_press(uiGraphTop* graph, int32_t x, int32_t y, int32_t modifiers)
{
    notify_help(graph);
    store_modifiers(graph, modifiers);
    const bool right = (modifiers & GRAPH_MOD_RIGHT) != 0;
    if ((modifiers & GRAPH_MOD_ATTRIBUTE_AREA) != 0)
        return tree().cell_input != nullptr ? tree().cell_input(graph, CELL_PRESS, x, y, modifiers) : 0;
    // x and y include the scroll offsets, which are taken off here to give view coordinates: y 500
    // at an offset of 480 becomes 20. A non-zero answer means that the label took the press.
    if (attr_int(graph->component, ATTR_RICH_TEXT, 0) == 2 &&
        _ui_html_pointer_event(graph->component, right ? 21 : 13, x - graph->h_offset, y - graph->v_offset) != 0)
        graph->flags |= GRAPH_LABEL_LINK_PRESS;
    uiGraphNode* pressed = nullptr;
    if ((graph->flags & GRAPH_LABEL_LINK_PRESS) == 0) {
        pressed = graph->hooks.node_at(graph, x, y);
        // A left press on the check box is not a press on the node: it moves no current node,
        // selects nothing and starts no drag.
        if (pressed != nullptr && !right && graph->checks_shown && graph->check_width > 0 &&
            (pressed->flags & NODE_CHECK_VISIBLE) != 0 && x < pressed->x + graph->check_width)
            pressed = nullptr;
        if (pressed != nullptr && sensitive(pressed)) {
            // Records whether the node was selected before this press. It must be read before the
            // selection changes below, because _ui_graph_process_release uses it to decide between
            // a late click and a plain report.
            set_attr_int(graph->component, ATTR_MENU_SELECTION, (pressed->flags & NODE_SELECTED) != 0 ? 1 : 0);
            if (!right)
                (void)_ui_graph_set_current_node(graph, pressed, 1, -1);
        }
    }
    graph->pressed = pressed;
    graph->drop = nullptr;
    set_name(graph, ATTR_TREE_DROP_NODE, nullptr);
    if ((graph->flags & GRAPH_LABEL_LINK_PRESS) != 0) {
        // The flag itself stays set for the select action that follows; only the drag state is
        // cleared.
        graph->pressed = nullptr;
        set_name(graph, ATTR_TREE_DRAG_NODE, nullptr);
        set_attr_int(graph->component, ATTR_TREE_DRAG_ENABLED, 0);
        return 1;
    }
    if (right) {
        // Answers 1 only if the node is sensitive and not yet selected, SelectOnRMB is on, and a
        // popup menu exists, either the node's own or one named by the component.
        const int result = pressed != nullptr && sensitive(pressed) && (pressed->flags & NODE_SELECTED) == 0 &&
                                   attr_int(graph->component, ATTR_SELECT_ON_RMB, 0) != 0 &&
                                   (pressed->popup_menu != UI_GRAPH_NO_HANDLE ||
                                    (attr_text(graph->component, ATTR_POPUP_MENU) != nullptr &&
                                     attr_text(graph->component, ATTR_POPUP_MENU)[0] != 0))
                               ? 1
                               : 0;
        // A right press publishes the node under the pointer in the attribute but leaves
        // graph->current alone.
        set_name(graph, ATTR_TREE_CURRENT_NODE, pressed != nullptr && sensitive(pressed) ? pressed : nullptr);
        if (tree().pressed_row != nullptr)
            tree().pressed_row(graph, pressed);
        graph->pressed = nullptr;
        set_name(graph, ATTR_TREE_DRAG_NODE, nullptr);
        set_attr_int(graph->component, ATTR_TREE_DRAG_ENABLED, 0);
        return result;
    }
    if (pressed != nullptr && sensitive(pressed) && (pressed->flags & NODE_DRAG_SITE) != 0 &&
        attr_int(graph->component, ATTR_VALID_DRAG_SITE, 0) != 0) {
        set_name(graph, ATTR_TREE_DRAG_NODE, pressed);
        // The part of the node's box inside the view, in view coordinates.
        const int32_t left = std::max(pressed->x - graph->h_offset, 0);
        const int32_t top = std::max(pressed->y - graph->v_offset, 0);
        // The box is cut to the view. A node at x 30, 100 wide, with an offset of 50 and a view of
        // 200 gives left 0 and right 80, so a width of 80. A node scrolled out entirely gives a
        // size of 0, not a negative one.
        const int32_t right_edge = std::min(pressed->x + pressed->width - graph->h_offset, graph->visible_width);
        const int32_t bottom = std::min(pressed->y + pressed->height - graph->v_offset, graph->visible_height);
        const ui_rect box = {left, top, std::max(right_edge - left, 0), std::max(bottom - top, 0)};
        (void)uiplat::_ui_dnd_arm(graph->component, x - graph->h_offset, y - graph->v_offset, &box);
        int result = 1;
        if (graph->policy != 0) {
            // A node that is already selected is not clicked yet, since that could reduce a
            // multiple selection the user is about to drag. _ui_graph_process_release makes up for
            // the click.
            if ((pressed->flags & NODE_SELECTED) == 0)
                (void)_ui_graph_click_select(graph, pressed, modifiers, 0);
            result = 0;
        }
        set_attr_int(graph->component, ATTR_TREE_DRAG_ENABLED, 1);
        return result;
    }
    int result = 1;
    if (pressed != nullptr && sensitive(pressed) && graph->policy != 0) {
        (void)_ui_graph_click_select(graph, pressed, modifiers, 0);
        result = 0;
    }
    graph->pressed = nullptr;
    set_name(graph, ATTR_TREE_DRAG_NODE, nullptr);
    // Set after a selection even though no drag can start from here. The selection above was made
    // silently with report code 0, and this attribute makes the release fire the click report.
    set_attr_int(graph->component, ATTR_TREE_DRAG_ENABLED, result == 0 ? 1 : 0);
    return result;
}

int _ui_graph_process_release(uiGraphTop* graph, int32_t, int32_t, int32_t modifiers)
{
    store_modifiers(graph, modifiers);
    int result = 0;
    if (attr_int(graph->component, ATTR_TREE_DRAG_ENABLED, 0) != 0) {
        // Reset before anything is fired, so that one press leads to one report.
        set_attr_int(graph->component, ATTR_TREE_DRAG_ENABLED, 0);
        // The node was selected before the press, so its postponed click is carried out now.
        // Otherwise the press already changed the selection and only the report is due.
        if (graph->pressed != nullptr && attr_int(graph->component, ATTR_MENU_SELECTION, 0) != 0)
            (void)_ui_graph_click_select(graph, graph->pressed, modifiers, REPORT_KEYBOARD);
        else
            (void)_ui_graph_fire_action(graph, REPORT_LEFT_CLICK);
    }
    const int dragging = attr_int(graph->component, ATTR_TREE_DRAGGING, 0);
    set_attr_int(graph->component, ATTR_TREE_DRAGGING, 0);
    // A drop needs both a source and a target; this is the only case that answers 1. It has to
    // come before graph->pressed is cleared below.
    if (dragging && graph->pressed != nullptr && graph->drop != nullptr) {
        if (tree().drop != nullptr)
            tree().drop(graph);
        set_name(graph, ATTR_TREE_DROP_NODE, graph->drop);
        (void)_ui_graph_sync_selected_names(graph);
        result = 1;
    }
    graph->pressed = nullptr;
    stop_auto_scroll(graph);
    return result;
}

int _ui_graph_process_drag_motion(uiGraphTop* graph, int32_t x, int32_t y, int32_t modifiers, int inside)
{
    store_modifiers(graph, modifiers);
    // The component is not the drag target yet, so this motion may have to start the drag. It
    // answers 0 if a drag is already marked as running, no node was pressed, or the drag check
    // does not report a start.
    if (uiplat::_ui_dnd_get_target() != graph->component || graph->component == DB_HANDLE_ERROR) {
        if (attr_int(graph->component, ATTR_TREE_DRAGGING, 0) != 0)
            return 0;
        if (graph->pressed == nullptr ||
            uiplat::_ui_dnd_check_start(graph->component, x - graph->h_offset, y - graph->v_offset) != 0)
            return 0;
        set_attr_int(graph->component, ATTR_TREE_DRAGGING, 1);
        set_name(graph, ATTR_TREE_DRAG_NODE, graph->pressed);
        (void)_ui_graph_sync_selected_names(graph);
    }
    if (inside) {
        // The x is a constant, so the pointer's horizontal position plays no part in choosing the
        // target row.
        uiGraphNode* over = graph->hooks.node_at(graph, -9999, y);
        if (over != graph->drop) {
            const bool highlight = attr_int(graph->component, ATTR_AUTO_HIGHLIGHT, 0) != 0;
            if (highlight)
                clear_desktop_rectangles();
            uiGraphNode* old = graph->drop;
            graph->drop = over;
            if (highlight) {
                for (uiGraphNode* node : {old, over}) {
                    if (node != nullptr) {
                        node->flags |= NODE_REPAINT_BACKGROUND;
                        _ui_graph_redraw_node(graph, node);
                    }
                }
                clear_desktop_rectangles();
            }
        }
        set_name(graph, ATTR_TREE_DROP_NODE, graph->drop);
        if (tree().drag_over != nullptr)
            tree().drag_over(graph);
        // The outermost row height at each edge triggers scrolling. With rows of 20 in a view of
        // 200, a y of 19 scrolls up and 181 scrolls down, while 20 to 180 stops it. A row height
        // not yet known counts as 1.
        const int32_t in_view = y - graph->v_offset;
        const int32_t row = graph->row_height > 0 ? graph->row_height : 1;
        if (in_view < row && graph->v_offset > 0)
            auto_scroll(graph, -1);
        else if (in_view > graph->visible_height - row && graph->v_offset < graph->v_max)
            auto_scroll(graph, 1);
        else
            auto_scroll(graph, 0);
    } else {
        // Outside the area there is no target, so a release there performs no drop.
        graph->drop = nullptr;
        set_name(graph, ATTR_TREE_DROP_NODE, nullptr);
        auto_scroll(graph, 0);
    }
    return 1;
}

int _ui_graph_drag_finish(uiGraphTop* graph, int keep)
{
    // With keep set, only the scrolling stops; the drag and its pressed node live on.
    if (!keep) {
        set_attr_int(graph->component, ATTR_TREE_DRAGGING, 0);
        graph->pressed = nullptr;
    }
    stop_auto_scroll(graph);
    return 1;
}

// Moves the current node by keyboard and lets the selection follow or extend. Answers 0 only when
// the graph has no tree layout; a key that moves nothing still answers 1.
int _ui_graph_process_key(uiGraphTop* graph, int32_t key, int32_t modifiers)
{
    if ((graph->flags & GRAPH_TREE_LAYOUT) == 0)
        return 0;
    if (graph->component != DB_HANDLE_ERROR)
        (void)_ui_device_show_focus_cues(graph->component, 1);
    uiGraphNode* before = graph->current;
    uiGraphNode* current = before;
    if (current == nullptr) {
        uiGraphNode* root = first_root(graph);
        current = root == nullptr ? nullptr : can_focus(root) ? root : step_sensitive(root, true);
        if (current == nullptr)
            return 1;
        // With no current node, these four keys just land on the first node that can take the
        // focus. Left, Right, Backspace and the page keys go on below and use that node as their
        // starting point.
        if (key == KEY_DOWN || key == KEY_UP || key == KEY_HOME || key == KEY_END) {
            (void)_ui_graph_set_current_node(graph, current, 1, (modifiers & GRAPH_MOD_CTRL) != 0 ? 0 : 1);
            if (graph->policy == 2 || graph->policy == 4 || graph->policy == 5)
                (void)_ui_graph_fire_action(graph, REPORT_KEY_MOVE);
            return 1;
        }
    }
    // Shift without Ctrl extends a range under policies 4 and 5, provided a visible anchor exists;
    // otherwise Shift moves like the plain key.
    const bool extend = (modifiers & GRAPH_MOD_CTRL) == 0 && (modifiers & GRAPH_MOD_SHIFT) != 0 &&
                        (graph->policy == 4 || graph->policy == 5) && graph->anchor != nullptr &&
                        visible(graph->anchor);
    uiGraphNode* target = key_target(graph, current, key, modifiers);
    if (target == nullptr)
        return 1;
    // Ctrl moves the current node without selecting. An extension does not follow either, because
    // the click below selects the range.
    const int follow = (modifiers & GRAPH_MOD_CTRL) != 0 || extend ? 0 : 1;
    // PgDn puts a node below the view near the top rather than at the bottom.
    const bool page_down = key == KEY_PAGE_DOWN && target->y + target->height > graph->v_offset + graph->visible_height;
    if (extend) {
        // The anchor is put back after the move, so the range is measured from where it began even
        // if the move shifted it. The batch holds the move and the selection together.
        uiGraphNode* anchor = graph->anchor;
        _ui_graph_begin_batch(graph);
        (void)_ui_graph_set_current_node(graph, target, page_down ? 0 : 1, follow);
        graph->anchor = anchor;
        (void)_ui_graph_click_select(graph, target, modifiers, 0);
        (void)_ui_graph_end_batch(graph);
    } else {
        (void)_ui_graph_set_current_node(graph, target, page_down ? 0 : 1, follow);
    }
    // The amount is counted from the present offset: a target at 600, 20 high, with an offset of
    // 400 gives 195, leaving a quarter of a row above it. Skipped if the target did not become
    // current.
    if (page_down && graph->current == target)
        (void)_ui_graph_process_v_scroll(graph, 3, target->y - target->height / 4 - graph->v_offset);
    // Compared with the node from before the key, so a key that left the current node in place
    // reports nothing. The calls above passed no report code, which makes this the one report of
    // the move.
    if (graph->current != before && graph->current != nullptr &&
        (graph->policy == 2 || graph->policy == 4 || graph->policy == 5))
        (void)_ui_graph_fire_action(graph, REPORT_KEY_MOVE);
    return 1;
}
