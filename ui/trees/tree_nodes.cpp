// This module implements the Tree's node requests over its graph: adding
// the root or a child, deleting an item with its subtree, modifying,
// moving and renaming, the cell-text requests, inquiring an item, listing
// the items of a node type and walking the items; and the item helpers the
// requests share (ancestry, subtree walks, expansion and collapse).
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace tree {

namespace {

// Lets the error reports pass a name that may be null to %s, where a null pointer would be
// undefined behaviour.
const char* or_empty(const char* text)
{
    return text != nullptr ? text : "";
}

bool is_expanded(const uiGraphNode* node)
{
    return (node->flags & NODE_EXPANDED) != 0;
}

int32_t check_state(const uiGraphNode* node)
{
    return _ui_graph_check_state(node);
}

bool auto_check(const uiTreeData* data)
{
    return flag(data->component, ATTR_AUTO_CHECK);
}

// Runs a check-state change through the graph's modify, so that AutoCheck
// carries it through the item's relatives.
void apply_check_state(uiGraphTop* graph, uiGraphNode* node, int32_t state)
{
    uiGraphNodeInfo info{};
    info.mask = GINFO_CHECK_STATE;
    info.name = node->name;
    info.check_state = state;
    (void)_ui_graph_modify_node(graph, node, &info);
}

// Closes one update batch and flushes the Tree. Each _ui_graph_begin_batch in this module is
// paired with one call of it on every way out, early failures included; a new return between the
// two needs its own call. The recursive delete nests such pairs.
void end_batch(uiTreeData* data)
{
    (void)_ui_graph_end_batch(data->graph);
    tree_flush(data);
}

// The first item below the node in display order that is shown.
uiGraphNode* first_shown_below(uiGraphNode* node)
{
    for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
        if ((child->flags & NODE_VISIBLE) != 0)
            return child;
    }
    return nullptr;
}

// The user pointer is read as a yes or no only: non-null expands, null collapses. It returns 1
// whatever the graph answers, so one item that fails does not cut the walk short.
int set_expanded_visitor(uiGraphNode* node, void* on)
{
    (void)(on != nullptr ? _ui_graph_expand_node(node) : _ui_graph_collapse_node(node));
    return 1;
}

// Children hidden while their parent was collapsed are shown once every
// ancestor is expanded: the layout places visible items only, and nothing
// else would ever show an item added under a collapsed parent.
void reveal_children(uiGraphNode* node)
{
    // The descent ends at a collapsed or hidden item, so what lies below it stays as it is until
    // that item is expanded in its turn.
    if (!is_expanded(node) || !tree_item_shown(node))
        return;
    for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
        // The flag has to be set before the recursive call, because that call begins by testing
        // whether the child is shown and would return at once for a hidden one.
        if ((child->flags & NODE_VISIBLE) == 0)
            (void)_ui_graph_set_node_visible(child, 1);
        reveal_children(child);
    }
}

// Appends a copy of the item's name to the array behind the user pointer; whoever started the walk
// owns the copies and the array. A failed append returns 0, which ends the walk with the names
// gathered so far.
int collect_visitor(uiGraphNode* node, void* user)
{
    auto** names = static_cast<char***>(user);
    char* copy = cstr_dup(node->name);
    return xar_alloc_or_append(names, 1, sizeof(char*), 16, &copy) != nullptr ? 1 : 0;
}

// The answer of the latest tree_inquire_nodes_of_type, shared by all Trees. Callers receive this
// very array, so their pointer holds only until the next inquiry or a call of
// tree_free_nodes_of_type.
char** s_nodes_of_type = nullptr;

} // namespace

// ---- Item helpers ------------------------------------------------------------------------------

uiGraphNode* tree_item_parent(const uiGraphNode* node)
{
    return _ui_graph_parent(node);
}

// The climb starts at the node itself, so a node counts as its own ancestor. With A over B over C,
// asking for A and C passes C and B and ends at A with true. tree_node_move relies on this to
// refuse an item as its own parent.
bool tree_is_ancestor(const uiGraphNode* ancestor, const uiGraphNode* node)
{
    for (const uiGraphNode* at = node; at != nullptr; at = tree_item_parent(at)) {
        if (at == ancestor)
            return true;
    }
    return false;
}

// The climb starts at the parent, so the node's own expansion does not matter, and a root, having
// no parent, gives true.
bool tree_ancestors_expanded(const uiGraphNode* node)
{
    for (const uiGraphNode* at = tree_item_parent(node); at != nullptr; at = tree_item_parent(at)) {
        if (!is_expanded(at))
            return false;
    }
    return true;
}

// Gives the next item in display order, or null after the last. With an expanded root over A and
// B, and A expanded over A1, the steps are root, A, A1, B, null: from A1 the second loop finds no
// later sibling, climbs to A and finds B there.
uiGraphNode* tree_next_shown(const uiGraphNode* node)
{
    // The children come before any sibling; a collapsed node, or one without a visible child,
    // falls through to the climb.
    if (is_expanded(node)) {
        for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
            if ((child->flags & NODE_VISIBLE) != 0)
                return child;
        }
    }
    for (const uiGraphNode* at = node; at != nullptr; at = tree_item_parent(at)) {
        for (uiGraphNode* sibling = _ui_graph_next_sibling(at); sibling != nullptr;
             sibling = _ui_graph_next_sibling(sibling)) {
            if ((sibling->flags & NODE_VISIBLE) != 0)
                return sibling;
        }
    }
    return nullptr;
}

// Both halves are needed: an item can keep its visible flag while an ancestor is collapsed, and it
// can lie under expanded ancestors with the flag still off.
bool tree_item_shown(const uiGraphNode* node)
{
    return (node->flags & NODE_VISIBLE) != 0 && tree_ancestors_expanded(node);
}

// Visits the node before its children, and a 0 from the visitor ends the whole walk, passed up
// through each level. The next sibling is read from the child after its visit, so a visitor must
// not delete items; tree_enum_nodes gathers the names first for that reason.
int tree_walk_subtree(uiGraphNode* node, TreeVisitFn* visit, void* user)
{
    if (visit(node, user) == 0)
        return 0;
    for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
        if (tree_walk_subtree(child, visit, user) == 0)
            return 0;
    }
    return 1;
}

// Deletes the children first, each with its own subtree, then the node, and returns nonzero for
// success. A failure ends the work at that point: the descendants deleted before it stay deleted,
// and the node itself stays.
int _ui_tree_delete_node(uiTreeData* data, uiGraphNode* node)
{
    uiGraphTop* graph = data->graph;
    _ui_graph_begin_batch(graph);
    // Each round searches the ring from its start again, since deleting a child takes its link out
    // of the ring and a link kept from the round before could be gone.
    for (;;) {
        uiGraphNode* child = nullptr;
        for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
            // The test keeps only links that lead down from this node, passing over the one to its
            // own parent and any link from the node to itself, which would make the recursion
            // endless.
            if (link->parent == node && link->child != node) {
                child = link->child;
                break;
            }
        }
        if (child == nullptr)
            break;
        if (_ui_tree_delete_node(data, child) == 0) {
            report("_ui_tree_delete_node: failed to delete node %s", child->name);
            end_batch(data);
            return 0;
        }
    }
    // The Tree record and the graph both hold bare pointers to items. Those that name this node
    // are cleared while it still exists, so that none is left pointing at a deleted item.
    if (data->pointer_item == node)
        data->pointer_item = nullptr;
    if (data->pressed_item == node)
        data->pressed_item = nullptr;
    for (uiGraphNode** held : {&graph->pressed, &graph->hover, &graph->hover2, &graph->hover3}) {
        if (*held == node)
            *held = nullptr;
    }
    // Noted before the deletion, as the node must not be used after it.
    const bool root = data->root == node;
    tree_forget_cell_components(data, node);
    const int result = _ui_graph_delete_node(graph, node);
    // Only a root that is really gone clears the root pointer and the attribute. tree_node_add
    // refuses a second root while the pointer is set, so this is what lets a new root be added.
    if (root && result != 0) {
        data->root = nullptr;
        (void)_ui_attr_modify_str(data->component, ATTR_TREE_ROOT_NODE, "");
        data->flags |= TREE_ROW_COLORS_PENDING;
    }
    end_batch(data);
    return result;
}

// Expands the node, or with recursive the node and all its descendants, and then shows the
// children that were hidden until now. The reveal has to come second, because reveal_children
// returns at once for a node that is not expanded.
void tree_expand_subtree(uiTreeData* data, uiGraphNode* node, bool recursive)
{
    _ui_graph_begin_batch(data->graph);
    // The visitor takes data only as a non-null pointer, which it reads as expand.
    if (recursive)
        (void)tree_walk_subtree(node, set_expanded_visitor, data);
    else
        (void)_ui_graph_expand_node(node);
    reveal_children(node);
    end_batch(data);
}

// Collapses the node and everything below it, so that a later expansion of the node opens one
// level only. Selections that would end up on a hidden item are then mended: the selected cell is
// dropped and the current item moves up to the node.
void tree_collapse_subtree(uiTreeData* data, uiGraphNode* node)
{
    uiGraphTop* graph = data->graph;
    _ui_graph_begin_batch(graph);
    (void)tree_walk_subtree(node, set_expanded_visitor, nullptr);
    const char* cell_item = comp::text_or_null(data->component, ATTR_TREE_CELL_SEL_NODE);
    // The cell selection is held by item name, so the name is looked up first; an empty attribute,
    // or a name the graph does not know, leaves the selection alone.
    uiGraphNode* cell_node = given(cell_item) ? _ui_graph_find_node(graph, cell_item) : nullptr;
    if (cell_node != nullptr && !tree_item_shown(cell_node))
        (void)_ui_tree_set_cell_selected(data, "", "");
    end_batch(data);
    // Moves the current item to the collapsed one if there is none or if the old one has just been
    // hidden. A current item elsewhere that is still shown keeps its place.
    if (graph->current == nullptr || !tree_item_shown(graph->current))
        (void)_ui_graph_set_current_node(graph, node, 0, -1);
}

// ---- Requests ------------------------------------------------------------------------------------

int tree_node_request(uiTreeData* data, TreeNodeRequest* request)
{
    // The requests answer 0 for success and -1 for failure, the reverse of the graph calls below
    // them, where 0 means failure.
    if (data == nullptr || data->graph == nullptr || request == nullptr)
        return -1;
    uiGraphTop* graph = data->graph;
    switch (request->info.request) {
    case NODE_REQ_ADD:
    case NODE_REQ_INSERT:
        return tree_node_add(data, graph, request);
    case NODE_REQ_DELETE:
        return tree_node_delete(data, graph, request);
    case NODE_REQ_MOVE:
        return tree_node_move(data, graph, request);
    case NODE_REQ_MODIFY:
        // The mask is compared as a whole: a request is a cell request only if GINFO_CELL is its
        // single bit. A missing cell value is written as 0.
        if (request->info.mask == GINFO_CELL)
            return tree_node_set_cell_attr(data, graph, request->info.name, request->column, request->cell_attribute,
                                           request->cell_value != nullptr ? *request->cell_value : 0);
        return tree_node_modify(data, graph, request);
    case NODE_REQ_RENAME:
        return tree_node_rename(data, graph, request);
    default:
        return -1;
    }
}

// Adds an item under a named parent, or as the root if no parent is named, and builds its Tree
// part last. The names are resolved before the batch opens, so a wrong parent or sibling name
// changes nothing.
int tree_node_add(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request)
{
    uiGraphNodeInfo& info = request->info;
    uiGraphNode* parent = nullptr;
    if (given(info.parent_name)) {
        parent = _ui_graph_find_node(graph, info.parent_name);
        if (parent == nullptr) {
            report("tree_node_add: Parent Node <%s> not found", info.parent_name);
            return -1;
        }
    } else if (data->root != nullptr) {
        report("tree_node_add: Root Node already exists");
        return -1;
    }
    uiGraphNode* before = nullptr;
    if (given(info.before_name)) {
        before = _ui_graph_find_node(graph, info.before_name);
        if (before == nullptr) {
            report("%s: \"Before\" Node <%s> not found", "tree_node_add", info.before_name);
            return -1;
        }
    }
    // The visible flag follows from the place and overrides what the caller gave: a root is shown,
    // a child only if its parent is shown and expanded. A child added under a collapsed parent
    // starts hidden, and reveal_children shows it later.
    const bool shown = parent == nullptr || (is_expanded(parent) && tree_item_shown(parent));
    info.visible = shown ? 1 : 0;
    info.mask |= GINFO_VISIBLE;
    // A hidden item must not start out selected.
    if (!shown)
        info.selected = 0;
    _ui_graph_begin_batch(graph);
    int created = 0;
    uiGraphNode* node = _ui_graph_add_node(graph, &info, &created);
    if (node == nullptr) {
        end_batch(data);
        return -1;
    }
    int result = 0;
    if (parent == nullptr) {
        data->root = node;
        (void)_ui_attr_modify_str(data->component, ATTR_TREE_ROOT_NODE, node->name);
        // A root that is not to be displayed stays in the graph as the parent of all other items
        // and is only marked; other code tests the mark to pass over it.
        if (!flag(data->component, ATTR_TREE_DISPLAY_ROOT))
            node->flags |= NODE_HIDDEN_ROOT;
    } else if (_ui_graph_add_link(graph, nullptr, nullptr, parent, node, before, 0) == nullptr) {
        // An item without its link would stand as a second root.
        (void)_ui_graph_delete_node(graph, node);
        end_batch(data);
        return -1;
    }
    // Brings the parent's check state in line with its new child. With parent 0 and child 1 the
    // child's state is applied again through the graph; with both at 1 there is nothing to do, and
    // a parent already at 2 is left alone.
    if (parent != nullptr && auto_check(data) && check_state(parent) != 2) {
        const int32_t state = check_state(node);
        if (state == 2 || state != check_state(parent)) {
            // Both check bits are flipped before the same state is applied again, so the modify
            // starts from bits other than those the item already had.
            node->flags ^= NODE_CHECK_SET | NODE_CHECK_MIXED;
            apply_check_state(graph, node, state);
        }
    }
    node->tree_node = _ui_tree_node_tree_alloc(data, node);
    if (node->tree_node == nullptr)
        result = -1;
    end_batch(data);
    return result;
}

// Deletes the item with its subtree and, under AutoCheck, works out the parent's check state again
// from what is left.
int tree_node_delete(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request)
{
    uiGraphNode* node = _ui_graph_find_node(graph, request->info.name);
    if (node == nullptr) {
        report("tree_node_delete: Node <%s> not found", or_empty(request->info.name));
        return -1;
    }
    // Parent and check state are read now, as the node is gone after the deletion. Without
    // AutoCheck the parent stays null, and that alone switches off the later step.
    uiGraphNode* parent = auto_check(data) ? tree_item_parent(node) : nullptr;
    const int32_t state = check_state(node);
    _ui_graph_begin_batch(graph);
    const int deleted = _ui_tree_delete_node(data, node);
    if (deleted != 0 && parent != nullptr) {
        const int32_t parent_state = check_state(parent);
        // A parent at 1 that loses a child at 1 needs no change. A parent at 2, or one whose state
        // differs from the lost child's, has its bits cleared and is put through the graph's
        // modify.
        if (parent_state == 2 || parent_state != state) {
            parent->flags &= ~(NODE_CHECK_SET | NODE_CHECK_MIXED);
            apply_check_state(graph, parent, 2);
        }
    }
    end_batch(data);
    // Turns the delete's nonzero for success into the requests' 0.
    return deleted != 0 ? 0 : -1;
}

// Handles the expansion first and passes the other masked fields to the graph's modify afterwards.
// A refused expansion makes the result -1, yet the other fields are still applied.
int tree_node_modify(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request)
{
    uiGraphNodeInfo& info = request->info;
    uiGraphNode* node = _ui_graph_find_node(graph, info.name);
    if (node == nullptr) {
        report("tree_node_modify: Node <%s> not found", or_empty(info.name));
        return -1;
    }
    int result = 0;
    if ((info.mask & GINFO_EXPANDED) != 0) {
        const int32_t wanted = info.expanded;
        const bool now = is_expanded(node);
        // True when the request would alter the state: wanted 0 on an expanded item gives true ==
        // true, wanted 1 on a collapsed one gives false == false. Wanted 1 on an expanded item
        // gives false == true, so no change.
        const bool changes = (wanted == 0) == now;
        // An item that is not shown may not be expanded or collapsed if it has children. Asking
        // for the state it already has passes without an error.
        if (!tree_item_shown(node) && node->children > 0 && changes) {
            (void)uimsg_error(UIMSG_APPLICATION, "Cannot change %s for invisible item <%s> whilst modifying component: %s",
                              "_Expanded", node->name, path(data->component));
            result = -1;
        } else if (wanted == 0) {
            if (now && _ui_graph_collapse_node(node) == 0)
                result = -1;
        } else if (wanted == -1 || !now) {
            tree_expand_subtree(data, node, wanted == -1);
            // A hidden root cannot serve as the current item, so its first shown child takes that
            // place.
            if ((node->flags & NODE_HIDDEN_ROOT) != 0) {
                if (uiGraphNode* below = first_shown_below(node))
                    (void)_ui_graph_set_current_node(graph, below, 1, -1);
            }
        }
        // With nothing but the expansion asked for, the graph's modify is left out.
        if (info.mask == GINFO_EXPANDED) {
            tree_flush(data);
            return result;
        }
    }
    // Works on a copy so that the caller's mask keeps its expansion bit. The bit must go from the
    // copy, since the expansion has been dealt with above.
    uiGraphNodeInfo rest = info;
    rest.mask &= ~static_cast<uint64_t>(GINFO_EXPANDED);
    if (_ui_graph_modify_node(graph, node, &rest) == 0)
        result = -1;
    tree_flush(data);
    return result;
}

// Hangs the item, with its subtree, under another parent or at another place under the same one.
// The existing link is taken out and joined again, so the item itself is neither deleted nor
// created. All checks come before the batch.
int tree_node_move(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request)
{
    const uiGraphNodeInfo& info = request->info;
    uiGraphNode* node = _ui_graph_find_node(graph, info.name);
    if (node == nullptr) {
        report("tree_node_move: Node <%s> not found", or_empty(info.name));
        return -1;
    }
    if (node == data->root) {
        report("tree_node_move: Node <%s> is the root Node", node->name);
        return -1;
    }
    if (info.parent_name == nullptr) {
        report("tree_node_move: Parent is NULL");
        return -1;
    }
    uiGraphNode* parent = _ui_graph_find_node(graph, info.parent_name);
    if (parent == nullptr) {
        report("tree_node_move: New parent <%s> not found", info.parent_name);
        return -1;
    }
    uiGraphNode* before = nullptr;
    if (given(info.before_name)) {
        before = _ui_graph_find_node(graph, info.before_name);
        // The sibling to stand before must already be a child of the new parent; otherwise the
        // place would have no meaning there.
        if (before == nullptr || tree_item_parent(before) != parent) {
            report("tree_node_move: \"Before\" Node <%s> not found", info.before_name);
            return -1;
        }
        if (before == node) {
            report("tree_node_move: Cannot move a node before itself");
            return -1;
        }
    }
    // Moving an item below itself would close the tree into a ring. The test also catches the item
    // named as its own parent.
    if (tree_is_ancestor(node, parent)) {
        report("tree_node_move: New parent <%s> is descendant of Node <%s>", parent->name, node->name);
        return -1;
    }
    // Read before the link is taken out. If the item already stands right before the wanted
    // sibling, which was checked to be under the new parent, the move is finished here with
    // success.
    uiGraphNode* old_next = _ui_graph_next_sibling(node);
    if (before != nullptr && before == old_next)
        return 0;
    uiGraphLink* link = graph::incoming(node);
    if (link == nullptr)
        return -1;
    // Taken while the item is still at its old place; after the move the answer would concern the
    // new one.
    const bool was_shown = tree_item_shown(node);
    int result = 0;
    _ui_graph_begin_batch(graph);
    _ui_graph_erase_link(graph, link);
    if (_ui_graph_unlink_link(link) == 0 ||
        graph->hooks.link_link(link, parent, node, before, before != nullptr ? 1 : 0) == 0) {
        end_batch(data);
        return -1;
    }
    // The flag is matched to the new place. Under a shown and expanded parent the item becomes
    // visible; if it was shown and now lies under a collapsed or hidden parent, it is collapsed
    // and hidden.
    if (is_expanded(parent) && tree_item_shown(parent)) {
        if ((node->flags & NODE_VISIBLE) == 0 && _ui_graph_set_node_visible(node, 1) == 0)
            result = -1;
    } else if (was_shown) {
        (void)_ui_graph_collapse_node(node);
        if (_ui_graph_set_node_visible(node, 0) == 0)
            result = -1;
    }
    _ui_graph_relayout(graph);
    // The sibling that used to follow has a new predecessor, so its link is marked as well.
    if (old_next != nullptr) {
        if (uiGraphLink* next_link = graph::incoming(old_next))
            _ui_graph_mark_link(next_link);
    }
    end_batch(data);
    return result;
}

// Gives the item a new name that no item may hold yet; the item's present name is refused too,
// because the search finds the item itself.
int tree_node_rename(uiTreeData* data, uiGraphTop* graph, TreeNodeRequest* request)
{
    uiGraphNode* node = _ui_graph_find_node(graph, request->info.name);
    if (node == nullptr) {
        report("tree_node_rename: Node <%s> not found", or_empty(request->info.name));
        return -1;
    }
    const char* name = request->new_name;
    if (!given(name)) {
        report("tree_node_rename: Node <%s> not found", or_empty(name));
        return -1;
    }
    if (_ui_graph_find_node(graph, name) != nullptr) {
        report("tree_node_rename: Node <%s> already exists", name);
        return -1;
    }
    // The copy is made before the old name is touched, so running out of memory leaves the item as
    // it was.
    char* copy = cstr_dup(name);
    if (copy == nullptr)
        return -1;
    // The graph finds items by a hash of their names. The node has to leave the table while it
    // still has the old name and enter it again under the new one, or later searches would miss
    // it.
    graph::graph_unhash_node(graph, node);
    freemem(node->name);
    node->name = copy;
    graph::graph_hash_node(graph, node);
    // The root's name is also kept as an attribute and has to follow.
    if (node == data->root)
        (void)_ui_attr_modify_str(data->component, ATTR_TREE_ROOT_NODE, node->name);
    return 0;
}

// ---- Cell text ------------------------------------------------------------------------------------

namespace {

// The checks shared by reading and writing a cell. On 0 both the item and the column are set and
// non-null; on -1 a message naming the caller has been given and neither may be relied on.
int find_cell_target(uiTreeData* data, uiGraphTop* graph, const char* caller, const char* item, const char* column,
                     uiGraphNode** node, TreeColumn** found)
{
    // Cells other than the items themselves need the attribute window, so without it the request
    // is only noted and refused.
    if ((data->flags & TREE_ATTRIBUTE_WINDOW) == 0) {
        inform("%s: No attribute window - Ignored", caller);
        return -1;
    }
    *node = _ui_graph_find_node(graph, item);
    if (*node == nullptr) {
        report("%s: Node <%s> does not exist", caller, or_empty(item));
        return -1;
    }
    *found = find_column(data, column);
    if (*found == nullptr) {
        report("%s: Column <%s> does not exist", caller, or_empty(column));
        return -1;
    }
    return 0;
}

} // namespace

// Reads one attribute of a cell into the caller's value, turning the reader's nonzero for success
// into 0.
int tree_node_get_cell_attr(uiTreeData* data, uiGraphTop* graph, const char* item, const char* column,
                            int32_t attribute, intptr_t* value)
{
    uiGraphNode* node = nullptr;
    TreeColumn* found = nullptr;
    if (find_cell_target(data, graph, "tree_node_get_cell_attr", item, column, &node, &found) != 0)
        return -1;
    return tree_cell_read(data, node, found, attribute, value) != 0 ? 0 : -1;
}

// The flush runs whether or not the write succeeded; the write's own result is returned after it.
int tree_node_set_cell_attr(uiTreeData* data, uiGraphTop* graph, const char* item, const char* column,
                            int32_t attribute, intptr_t value)
{
    uiGraphNode* node = nullptr;
    TreeColumn* found = nullptr;
    if (find_cell_target(data, graph, "tree_node_set_cell_attr", item, column, &node, &found) != 0)
        return -1;
    const int written = tree_cell_write(data, node, found, attribute, value);
    tree_flush(data);
    return written != 0 ? 0 : -1;
}

// ---- Inquiries and walks ------------------------------------------------------------------------------

int tree_inquire_node(db_handle component, TreeNodeRequest* request)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr)
        return -1;
    uiGraphNodeInfo& info = request->info;
    uiGraphNode* node = _ui_graph_find_node(data->graph, info.name);
    if (node == nullptr) {
        inform("tree_inquire_node: Node <%s> not found", info.name != nullptr ? info.name : "NULL");
        return -1;
    }
    // As in tree_node_request, the cell bit has to stand alone to be taken as a cell inquiry.
    if (info.mask == GINFO_CELL)
        return tree_node_get_cell_attr(data, data->graph, info.name, request->column, request->cell_attribute,
                                       request->cell_value);
    const int result = _ui_graph_get_node_info(node, &info) != 0 ? 0 : -1;
    // An item's parents come as an array; its first entry is handed out as the parent's name, or
    // null if there is no array, as for an item without a parent.
    if ((info.mask & GINFO_PARENTS) != 0)
        info.parent_name = info.parents != nullptr ? info.parents[0] : nullptr;
    return result;
}

// Frees the names and then the array that the latest inquiry by type handed out; pointers into it
// are dead afterwards.
void tree_free_nodes_of_type()
{
    for (int32_t i = 0, n = xar_count(&s_nodes_of_type); i < n; ++i)
        freemem(s_nodes_of_type[i]);
    xar_free(&s_nodes_of_type);
}

// Lists the names of all items of one type. The array belongs to this module and lasts until the
// next inquiry, on any Tree, so a caller that wants to keep the names must copy them and must not
// free them.
int tree_inquire_nodes_of_type(db_handle component, const char* type_name, int32_t* count, char*** names)
{
    tree_free_nodes_of_type();
    *count = 0;
    *names = nullptr;
    uiTreeData* data = tree_data(component);
    uiGraphNodeType* type = data != nullptr ? _ui_graph_find_node_type(data->graph, type_name) : nullptr;
    if (type == nullptr) {
        report("tree_inquire_nodes_of_type: No node types with name %s", or_empty(type_name));
        return -1;
    }
    // A known type without items is a success with count 0 and a null array.
    if (type->node_count <= 0)
        return 0;
    int32_t found = 0;
    for (uiGraphNode* node = type->first; node != nullptr; node = node->type_next) {
        char* copy = cstr_dup(node->name);
        (void)xar_alloc_or_append(&s_nodes_of_type, 1, sizeof(char*), 16, &copy);
        ++found;
    }
    // A null entry closes the array but is not counted: three items give a count of 3 and four
    // entries.
    char* end = nullptr;
    (void)xar_alloc_or_append(&s_nodes_of_type, 1, sizeof(char*), 16, &end);
    *count = found;
    *names = s_nodes_of_type;
    // The type keeps its own count of nodes; if the walk disagrees the call returns -1, although
    // count and names are already filled in with what was found.
    if (found != type->node_count) {
        report("%s: Num of nodes %d does not match stored count %d", "tree_inquire_nodes_of_type", found,
               type->node_count);
        return -1;
    }
    return 0;
}

// Calls back for every item of the Tree, or from a start item for its subtree in display order,
// until the callback returns 0. Being stopped that way still counts as success.
int tree_enum_nodes(db_handle component, TreeEnumRecord* record)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr || record == nullptr || record->callback == nullptr)
        return -1;
    uiGraphTop* graph = data->graph;
    if (record->start == nullptr) {
        // Without a start item the graph's list of active nodes is walked, a ring that ends where
        // it began. The next node is read before the callback, so the walk does not go back to a
        // node the callback may have deleted.
        for (uiGraphNode* node = graph->active->next; node != graph->active;) {
            uiGraphNode* next = node->next;
            if (record->callback(record->device, record->tree, node->name, record->user1, record->user2) == 0)
                break;
            node = next;
        }
        return 0;
    }
    uiGraphNode* start = _ui_graph_find_node(graph, record->start);
    if (start == nullptr) {
        report("tree_enum_nodes: Node <%s> not found", record->start);
        return -1;
    }
    // The names first: the callback may delete items as the walk goes.
    char** names = nullptr;
    (void)tree_walk_subtree(start, collect_visitor, &names);
    bool going = true;
    // The loop runs to the end even after the callback has asked to stop, because the remaining
    // names still have to be freed. Looking each name up again passes over items deleted by
    // earlier callbacks.
    for (int32_t i = 0, n = xar_count(&names); i < n; ++i) {
        if (going && _ui_graph_find_node(graph, names[i]) != nullptr)
            going = record->callback(record->device, record->tree, names[i], record->user1, record->user2) != 0;
        freemem(names[i]);
    }
    xar_free(&names);
    return 0;
}

} // namespace tree
