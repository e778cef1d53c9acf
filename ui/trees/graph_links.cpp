// Links and their rings under the four child orders, node types, and the
// structural queries (parent, children, siblings, display order, name
// arrays, enumeration).
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/trees/internal/graph_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

using namespace graph;

// A link sits in two rings at once: its parent's through p_next/p_prev and its child's through
// c_next/c_prev. Which pair to follow depends on the node whose ring is being walked. Walks read a
// header's p_next and p_prev directly, so a header has to name its own node as parent for this
// choice to agree with them.
uiGraphLink*& next_ref(const uiGraphNode* node, uiGraphLink* link)
{
    return link->parent == node ? link->p_next : link->c_next;
}

uiGraphLink*& prev_ref(const uiGraphNode* node, uiGraphLink* link)
{
    return link->parent == node ? link->p_prev : link->c_prev;
}

// Threads the link into the node's ring in front of at (a link of the ring
// or its header).
void insert_before(uiGraphNode* node, uiGraphLink* link, uiGraphLink* at)
{
    // The link's parent must already be set when this runs, since next_ref and prev_ref choose the
    // pointer pair by comparing it with node. In an empty ring at and before are both the header,
    // and the same four writes make a ring of one.
    uiGraphLink* before = prev_ref(node, at);
    next_ref(node, link) = at;
    prev_ref(node, link) = before;
    next_ref(node, before) = link;
    prev_ref(node, at) = link;
}

// The counts and the child side common to every child order.
void finish_link(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphLink* child_at)
{
    // A self-link counts as one child and one parent but is threaded only once, so self_links
    // records the overlap. A node with one ordinary child and one self-link has children 2,
    // parents 1 and self_links 1, and a ring of two links.
    ++parent->children;
    if (parent == child) {
        ++parent->self_links;
        // With the parent side already threaded, a second insertion into the same ring would
        // corrupt it, so the child pair stays null and child_at is ignored.
        link->c_next = link->c_prev = nullptr;
    } else {
        insert_before(child, link, child_at);
        // visible_children counts links rather than distinct nodes, and leaves self-links out.
        if (visible(child))
            ++parent->visible_children;
    }
    ++child->parents;
}

// Case-blind with ties by unsigned bytes (3), or unsigned bytes (4).
int compare_names(const char* a, const char* b, int32_t order)
{
    if (order == 3) {
        for (const auto *x = reinterpret_cast<const unsigned char*>(a), *y = reinterpret_cast<const unsigned char*>(b);;
             ++x, ++y) {
            // Only ASCII A to Z are folded, so 'B' (66) compares as 98. "apple" against "Bob"
            // gives 97 - 98, a negative result, although plain bytes would put "Bob" first.
            const int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
            const int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
            if (cx != cy)
                return cx - cy;
            if (*x == 0)
                break;
        }
    }
    // For order 3 this is reached only when the folded names are equal: "Abc" and "abc" tie above,
    // and the byte comparison then puts "Abc" first.
    return std::strcmp(a, b);
}

// Where a link to a node named name goes in the node's ring by name order;
// null after a corruption report.
uiGraphLink* alpha_position(uiGraphNode* node, const char* name, int32_t order)
{
    uiGraphLink* header = &node->ring;
    for (uiGraphLink* link = header->p_next; link != header; link = _ui_graph_ring_next(node, link)) {
        // A link that names node at neither end cannot belong to this ring, and following its
        // pointers would lead off into some other one.
        if (link->parent != node && link->child != node) {
            report("%s: Link list is corrupt (1) (<%s>, <%s> - <%s>)", "_ui_graph_link_link_alpha", node->name,
                   link->parent != nullptr ? link->parent->name : "", link->child != nullptr ? link->child->name : "");
            return nullptr;
        }
        // The ring mixes incoming and outgoing links, so the sort key is the name at the far end,
        // whichever end that is.
        const uiGraphNode* other = link->parent == node ? link->child : link->parent;
        // The strict comparison places a new link behind those with an equal name, so equal names
        // keep the order in which they were linked.
        if (compare_names(other->name, name, order) > 0)
            return link;
    }
    return header;
}

// Gives back the strings before the slot. The link must not be threaded in a ring when it gets
// here, because nothing in this function unhooks it from its neighbours.
void discard_link(uiGraphTop* graph, uiGraphLink* link)
{
    freemem_and_null(&link->name);
    freemem_and_null(&link->label);
    graph_free_link_slot(graph, link);
}

char* dup_or_null(const char* text)
{
    return text != nullptr ? cstr_dup(text) : nullptr;
}

char16_t* wdup_or_null(const char16_t* text)
{
    return text != nullptr ? wcstr_dup(text) : nullptr;
}

// Yields null for incoming links and for self-links. The child and sibling walks rely on this to
// step over both, so a node never shows up as its own child.
const uiGraphNode* child_of_outgoing(const uiGraphNode* node, const uiGraphLink* link)
{
    return link->parent == node && link->child != node ? link->child : nullptr;
}

} // namespace

// The node passed has to be the one whose ring is being walked. With the other end of the link,
// the step would carry on in that other node's ring and miss the header the loop is waiting for.
uiGraphLink* _ui_graph_ring_next(const uiGraphNode* node, const uiGraphLink* link)
{
    return link->parent == node ? link->p_next : link->c_next;
}

uiGraphLink* _ui_graph_ring_prev(const uiGraphNode* node, const uiGraphLink* link)
{
    return link->parent == node ? link->p_prev : link->c_prev;
}

// A node reaches its graph only through its type, so a node without a type yields null.
uiGraphTop* _ui_graph_of_node(const uiGraphNode* node)
{
    return node != nullptr && node->type != nullptr ? node->type->graph : nullptr;
}

// Appends the link to the parent's ring, or puts it ahead of the parent's link to before. That
// position concerns the parent alone; in the child's ring the link always goes last.
int _ui_graph_link_link_end(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphNode* before,
                            int before_given)
{
    link->parent = parent;
    link->child = child;
    uiGraphLink* at = &parent->ring;
    if (before_given) {
        at = nullptr;
        for (uiGraphLink* l = parent->ring.p_next; l != &parent->ring; l = _ui_graph_ring_next(parent, l)) {
            // Only an outgoing link to before counts as a position, since the ring also holds
            // links from the parent's own parents.
            if (l != link && l->parent == parent && l->child == before) {
                at = l;
                break;
            }
        }
        if (at == nullptr) {
            report("%s: \"Before\" Node <%s> not a child of parent <%s>\n", "_ui_graph_link_link_end",
                   before != nullptr ? before->name : "", parent->name);
            // Nothing has been threaded or counted yet, so clearing both ends is enough to leave
            // the link unattached.
            link->parent = link->child = nullptr;
            return 0;
        }
    }
    insert_before(parent, link, at);
    finish_link(link, parent, child, &child->ring);
    return 1;
}

int _ui_graph_link_link_start(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphNode*, int)
{
    link->parent = parent;
    link->child = child;
    uiGraphLink* first = parent->ring.p_next;
    // On an empty ring first is the header itself, which is a valid insertion point and is exempt
    // from the check.
    if (first != &parent->ring && first->parent != parent && first->child != parent) {
        report("%s: Link list is corrupt (1)", "_ui_graph_link_link_start");
        return 0;
    }
    insert_before(parent, link, first);
    uiGraphLink* child_first = child->ring.p_next;
    if (child != parent && child_first != &child->ring && child_first->parent != child &&
        child_first->child != child) {
        report("%s: Link list is corrupt (2)", "_ui_graph_link_link_start");
        return 0;
    }
    finish_link(link, parent, child, child_first);
    return 1;
}

// Sorts the link into both rings: by the child's name among the parent's links and by the parent's
// name among the child's. The before arguments are ignored, as the names alone decide the place.
int _ui_graph_link_link_alpha(uiGraphLink* link, uiGraphNode* parent, uiGraphNode* child, uiGraphNode*, int)
{
    uiGraphTop* graph = _ui_graph_of_node(parent);
    const int32_t order = graph != nullptr ? graph->child_order : 3;
    uiGraphLink* at = alpha_position(parent, child->name, order);
    // Both places are found before either ring changes, so a corrupt ring makes the call fail with
    // nothing threaded. A self-link needs just one place, and finish_link ignores the header
    // passed for it.
    uiGraphLink* child_at = parent == child ? &child->ring : alpha_position(child, parent->name, order);
    if (at == nullptr || child_at == nullptr)
        return 0;
    link->parent = parent;
    link->child = child;
    insert_before(parent, link, at);
    finish_link(link, parent, child, child_at);
    return 1;
}

// Finds the first link running from parent to child; one in the opposite direction does not match.
// A null name accepts any such link, while a given name never matches a link without one.
uiGraphLink* _ui_graph_find_link(uiGraphTop*, uiGraphNode* parent, uiGraphNode* child, const char* name)
{
    for (uiGraphLink* link = parent->ring.p_next; link != &parent->ring; link = _ui_graph_ring_next(parent, link)) {
        if (link->parent != parent && link->child != parent) {
            report("%s: Link queue corrupt", "_ui_graph_find_link");
            return nullptr;
        }
        if (link->parent == parent && link->child == child &&
            (name == nullptr || (link->name != nullptr && std::strcmp(link->name, name) == 0)))
            return link;
    }
    return nullptr;
}

// Allocates a link, has the child-order hook thread it, then repaints what the new link altered.
// Returns null, with the new link discarded, when the hook refuses the position.
uiGraphLink* _ui_graph_add_link(uiGraphTop* graph, const char* name, const char16_t* label, uiGraphNode* parent,
                                uiGraphNode* child, uiGraphNode* before, int refuse_duplicate)
{
    if (refuse_duplicate && _ui_graph_find_link(graph, parent, child, name) != nullptr) {
        report("%s: Link <%s> (Or one with no name) exists between nodes <%s> & <%s>", "_ui_graph_add_link",
               name != nullptr ? name : "", parent->name, child->name);
        return nullptr;
    }
    uiGraphLink* link = _ui_graph_alloc_link(graph, name);
    if (link == nullptr) {
        report("%s: Failed to allocate Link <%s>", "_ui_graph_add_link", name != nullptr ? name : "");
        return nullptr;
    }
    link->label = wdup_or_null(label);
    // Both states have to be read before linking, because the tests below repaint the parent only
    // when the marker or expander goes from absent to present.
    const int marker_before = _ui_graph_shows_marker(graph, parent);
    const bool expander_before = shows_expander(graph, parent);
    // The hook is the one _ui_graph_set_childorder installed. A null before is passed on as "not
    // given", so under order 1 the link is simply appended.
    if (graph->hooks.link_link(link, parent, child, before, before != nullptr) == 0) {
        discard_link(graph, link);
        return nullptr;
    }
    if ((link->flags & LINK_DRAWABLE) != 0 && visible(parent) && visible(child))
        _ui_graph_redraw_link(graph, link);
    if (!marker_before && _ui_graph_shows_marker(graph, parent)) {
        // A newly shown marker affects the label, so the label hook runs before the redraw. A
        // newly shown expander needs the redraw alone.
        graph->hooks.label_changed(parent);
        _ui_graph_redraw_node(graph, parent);
    } else if (graph->hooks.expander_at != nullptr && !expander_before && shows_expander(graph, parent)) {
        _ui_graph_redraw_node(graph, parent);
    }
    return link;
}

// Takes the link out of both rings and reverses the counts made by finish_link. The link itself
// survives with its parent and child still set, and its four ring pointers become null.
int _ui_graph_unlink_link(uiGraphLink* link)
{
    if ((link->flags & LINK_HEADER) != 0) {
        report("%s: Unlinking header", "_ui_graph_unlink_link");
        return 0;
    }
    uiGraphNode* parent = link->parent;
    uiGraphNode* child = link->child;
    // A link that was never threaded, or is already unlinked, counts as success, so a repeated
    // call does not lower the counts twice.
    if (parent == nullptr || link->p_next == nullptr)
        return 1;
    // Both neighbours must point back at the link. All these checks come before the first write,
    // so a failed call leaves the rings and counts as they were.
    if (next_ref(parent, link->p_prev) != link) {
        report("%s: Bad link queue (1)", "_ui_graph_unlink_link");
        return 0;
    }
    if (prev_ref(parent, link->p_next) != link) {
        report("%s: Bad link queue (2)", "_ui_graph_unlink_link");
        return 0;
    }
    // A self-link has null child pointers, so the child-side checks and unhooking must be skipped
    // for it.
    if (parent != child) {
        if (next_ref(child, link->c_prev) != link) {
            report("%s: Bad link queue (3)", "_ui_graph_unlink_link");
            return 0;
        }
        if (prev_ref(child, link->c_next) != link) {
            report("%s: Bad link queue (4)", "_ui_graph_unlink_link");
            return 0;
        }
        next_ref(child, link->c_prev) = link->c_next;
        prev_ref(child, link->c_next) = link->c_prev;
        // This tests the child's visibility as it is now, so code that shows or hides a node must
        // keep visible_children of its parents in step, or the count drifts.
        if (visible(child))
            --parent->visible_children;
    } else {
        --parent->self_links;
    }
    next_ref(parent, link->p_prev) = link->p_next;
    prev_ref(parent, link->p_next) = link->p_prev;
    --parent->children;
    --child->parents;
    link->p_next = link->p_prev = link->c_next = link->c_prev = nullptr;
    return 1;
}

// Erases, unhooks and frees a link, in that order. When unhooking fails the link is kept, since
// neighbours may still point to it.
int _ui_graph_release_link(uiGraphTop* graph, uiGraphLink* link)
{
    if ((link->flags & LINK_DRAWN) != 0)
        _ui_graph_erase_link(graph, link);
    if (_ui_graph_unlink_link(link) == 0)
        return 0;
    if ((link->flags & LINK_ON_REDRAW) != 0) {
        // The redraw queue is singly linked. Walking the address of each pointer lets the head and
        // later entries be removed the same way. This must precede the discard, or the queue would
        // keep a pointer to a freed slot.
        uiGraphLink** at = &graph->link_redraw;
        while (*at != nullptr && *at != link)
            at = &(*at)->redraw_next;
        if (*at == link) {
            *at = link->redraw_next;
            --graph->link_redraw_count;
        } else {
            report("%s: Link marked for redraw but not on redraw queue", "_ui_graph_release_link");
        }
    }
    discard_link(graph, link);
    return 1;
}

// Chooses the hook that threads new links. Existing rings are not re-sorted, hence the refusal
// once the graph has nodes.
int _ui_graph_set_childorder(uiGraphTop* graph, int32_t order)
{
    if (graph->node_count > 0) {
        report("%s: Cannot change, there are active nodes", "_ui_graph_set_childorder");
        return 0;
    }
    switch (order) {
    case 1: graph->hooks.link_link = _ui_graph_link_link_end; break;
    case 2: graph->hooks.link_link = _ui_graph_link_link_start; break;
    // Orders 3 and 4 share one function, which reads child_order at link time to decide how names
    // compare.
    case 3:
    case 4: graph->hooks.link_link = _ui_graph_link_link_alpha; break;
    default:
        report("%s: Unknown child order flag %d", "_ui_graph_set_childorder", order);
        return 0;
    }
    // Stored only after the switch accepts the value, so an unknown order leaves both the hook and
    // the old setting in place.
    graph->child_order = order;
    return 1;
}

// ---- Node types ----------------------------------------------------------------------------

uiGraphNodeType* _ui_graph_add_node_type(uiGraphTop* graph, const uiGraphNodeTypeDesc* desc)
{
    if (desc->name == nullptr) {
        report("%s: No name for node type", "_ui_graph_add_node_type");
        return nullptr;
    }
    uiGraphNodeType* type = _ui_graph_find_node_type(graph, desc->name);
    // Bit 0x1 marks a default type, the only kind that may be defined again under an existing
    // name. It is then modified in place, so its nodes keep their type pointer.
    if (type != nullptr && (type->flags & 0x1) == 0) {
        report("%s: Node type of name <%s> already exists", "_ui_graph_add_node_type", desc->name);
        return nullptr;
    }
    if (type != nullptr)
        inform("%s: Modifying default NodeType \"%s\"", "_ui_graph_add_node_type", desc->name);
    else if ((type = _ui_graph_alloc_node_type(graph, desc->name)) == nullptr)
        return nullptr;
    // The type owns copies of the descriptor's strings, so each old copy is released before its
    // replacement. A null field in the descriptor clears the old value instead of keeping it.
    freemem(type->help);
    type->help = wdup_or_null(desc->help);
    freemem(type->prefix);
    type->prefix = wdup_or_null(desc->prefix);
    freemem(type->append);
    type->append = wdup_or_null(desc->append);
    freemem(type->expanded_image);
    type->expanded_image = dup_or_null(desc->expanded_image);
    freemem(type->collapsed_image);
    type->collapsed_image = dup_or_null(desc->collapsed_image);
    // Nodes already using a modified type have labels built on the old strings. Each is refreshed,
    // with the redraws gathered into one batch.
    _ui_graph_begin_batch(graph);
    for (uiGraphNode* node = type->first; node != nullptr; node = node->type_next) {
        graph->hooks.label_changed(node);
        _ui_graph_redraw_node(graph, node);
    }
    (void)_ui_graph_end_batch(graph);
    return type;
}

// The force flag overrides only the check for nodes still in use; a default type is refused either
// way.
int _ui_graph_delete_node_type(uiGraphNodeType* type, int force)
{
    if ((type->flags & 0x1) != 0) {
        report("%s: May not delete default", "_ui_graph_delete_node_type");
        return 0;
    }
    if (type->node_count > 0 && !force) {
        inform("%s: There are node on Node type queue - Node type not deleted", "_ui_graph_delete_node_type");
        return 0;
    }
    return _ui_graph_release_node_type(type, 0);
}

int _ui_graph_release_node_type(uiGraphNodeType* type, int quiet)
{
    uiGraphTop* graph = type->graph;
    // Nodes of other types fall back to the default, so it can go only when the graph has no nodes
    // left.
    if ((type->flags & 0x1) != 0 && graph->node_count > 0) {
        report("%s: Cannot delete default Node Type: Nodes are in use", "_ui_graph_release_node_type");
        return 0;
    }
    if (type->first != nullptr) {
        if (!quiet)
            inform("%s: node queue not empty. Moving to default", "_ui_graph_release_node_type");
        // Each pass moves the head node away, which is what ends the loop. That depends on
        // graph->types being a different type from the one released.
        while (type->first != nullptr)
            (void)_ui_graph_set_node_type(type->first, graph->types);
    }
    graph_forget_type(type);
    return 1;
}

int _ui_graph_set_node_type(uiGraphNode* node, uiGraphNodeType* type)
{
    // The graph has to be fetched first, because it is reached through the type the node is about
    // to leave.
    uiGraphTop* graph = _ui_graph_of_node(node);
    graph_leave_type(node);
    graph_join_type(node, type);
    if (graph != nullptr) {
        graph->hooks.label_changed(node);
        _ui_graph_redraw_node(graph, node);
    }
    return 1;
}

// ---- Queries ----------------------------------------------------------------------------------

namespace graph {

// Returns the first incoming link in ring order, skipping self-links. The parent and sibling
// queries all build on it, so a node with several parents is treated as belonging to that one: the
// earliest linked under order 1, the latest under order 2, the lowest name under 3 and 4.
uiGraphLink* incoming(const uiGraphNode* node)
{
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        if (link->child == node && link->parent != node)
            return link;
    }
    return nullptr;
}

} // namespace graph

uiGraphNode* _ui_graph_parent(const uiGraphNode* node)
{
    uiGraphLink* link = incoming(node);
    return link != nullptr ? link->parent : nullptr;
}

uiGraphNode* _ui_graph_first_child(const uiGraphNode* node)
{
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        if (const uiGraphNode* child = child_of_outgoing(node, link))
            return const_cast<uiGraphNode*>(child);
    }
    return nullptr;
}

uiGraphNode* _ui_graph_last_child(const uiGraphNode* node)
{
    for (uiGraphLink* link = node->ring.p_prev; link != &node->ring; link = _ui_graph_ring_prev(node, link)) {
        if (const uiGraphNode* child = child_of_outgoing(node, link))
            return const_cast<uiGraphNode*>(child);
    }
    return nullptr;
}

uiGraphNode* _ui_graph_next_sibling(const uiGraphNode* node)
{
    uiGraphLink* in = incoming(node);
    if (in == nullptr)
        return nullptr;
    const uiGraphNode* parent = in->parent;
    // Here in->parent is the parent, so p_next is the step within the parent's ring. The walk goes
    // on from there past incoming links and self-links to the next child.
    for (uiGraphLink* link = in->p_next; link != &parent->ring; link = _ui_graph_ring_next(parent, link)) {
        if (const uiGraphNode* child = child_of_outgoing(parent, link))
            return const_cast<uiGraphNode*>(child);
    }
    return nullptr;
}

uiGraphNode* _ui_graph_prev_sibling(const uiGraphNode* node)
{
    uiGraphLink* in = incoming(node);
    if (in == nullptr)
        return nullptr;
    const uiGraphNode* parent = in->parent;
    // The mirror of the forward walk, starting from p_prev in the parent's ring.
    for (uiGraphLink* link = in->p_prev; link != &parent->ring; link = _ui_graph_ring_prev(parent, link)) {
        if (const uiGraphNode* child = child_of_outgoing(parent, link))
            return const_cast<uiGraphNode*>(child);
    }
    return nullptr;
}

// Steps forward in display order: first a visible child, then a later visible sibling, then a
// later visible sibling of each ancestor in turn. Where A has children B and C, and B has child D,
// the node after D is found by climbing to B and taking C.
uiGraphNode* _ui_graph_next_visible(const uiGraphNode* node)
{
    // A hidden child is passed over together with everything below it.
    for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
        if (visible(child))
            return child;
    }
    for (const uiGraphNode* at = node; at != nullptr; at = _ui_graph_parent(at)) {
        for (uiGraphNode* sibling = _ui_graph_next_sibling(at); sibling != nullptr;
             sibling = _ui_graph_next_sibling(sibling)) {
            if (visible(sibling))
                return sibling;
        }
    }
    return nullptr;
}

// Steps backward in display order. The predecessor is the last visible node under the nearest
// earlier visible sibling, or the parent if there is none. Where A has children B and C, and B has
// child D, C leads to B and then down to D.
uiGraphNode* _ui_graph_prev_visible(const uiGraphNode* node)
{
    for (uiGraphNode* sibling = _ui_graph_prev_sibling(node); sibling != nullptr;
         sibling = _ui_graph_prev_sibling(sibling)) {
        if (!visible(sibling))
            continue;
        uiGraphNode* deepest = sibling;
        for (bool descended = true; descended;) {
            descended = false;
            // Tries the children from last to first and goes down into the first visible one. The
            // descent ends at a node with no visible child.
            for (uiGraphNode* child = _ui_graph_last_child(deepest); child != nullptr;
                 child = _ui_graph_prev_sibling(child)) {
                if (visible(child)) {
                    deepest = child;
                    descended = true;
                    break;
                }
            }
        }
        return deepest;
    }
    return _ui_graph_parent(node);
}

// The array ends at a null entry. The caller's pointer is nulled as well, so a second call does
// nothing.
void free_offspring_array(char*** held)
{
    if (*held == nullptr)
        return;
    for (char** name = *held; *name != nullptr; ++name)
        freemem(*name);
    freemem_and_null(held);
}

// Replaces *held with a fresh array of copied names, which free_offspring_array releases. The old
// array goes first, so names taken from it are invalid even if this call then fails.
int make_offspring_array(const uiGraphNode* node, char*** held, int32_t kind)
{
    free_offspring_array(held);
    int32_t expected = 0;
    const char* what = "";
    switch (kind) {
    case 1: expected = node->parents; what = "parents"; break;
    case 2: expected = node->children; what = "children"; break;
    // A self-link is counted under both parents and children, yet appears once in the ring. With
    // children 3, parents 1 and self_links 1, the ring holds 3 links.
    case 3: expected = node->children + node->parents - node->self_links; what = "Links"; break;
    default:
        report("%s: Bad flag", "make_offspring_array");
        return 0;
    }
    int32_t in_ring = 0;
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link))
        ++in_ring;
    // Sized from the ring itself rather than the counters, so a wrong counter cannot make the fill
    // loop overrun. The extra slot is the terminator, and nothing here writes it, so the block has
    // to arrive zeroed.
    auto** names = static_cast<char**>(getmem_null(sizeof(char*) * static_cast<size_t>(in_ring + 1)));
    if (names == nullptr)
        return 0;
    int32_t found = 0;
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        if (link->parent != node && link->child != node) {
            report("%s: bad link", "make_offspring_array");
            break;
        }
        const char* name = nullptr;
        if (kind == 1 && link->child == node)
            name = link->parent->name;
        else if (kind == 2 && link->parent == node)
            name = link->child->name;
        else if (kind == 3)
            name = link->name != nullptr ? link->name : "";
        if (name != nullptr)
            names[found++] = cstr_dup(name);
    }
    *held = names;
    // A mismatch between the counters and the ring is only reported; the caller still gets the
    // names that were found.
    if (found != expected)
        report("%s: expected %d %s, found %d", "make_offspring_array", expected, what, found);
    return 1;
}

int _ui_graph_enum_nodes(uiGraphTop* graph, GraphEnumFn* callback, void* user)
{
    for (uiGraphNode* node = graph->active->next; node != graph->active;) {
        // Read before the callback, so the callback may remove the node it was given. The
        // following node has to stay, as the walk resumes from it.
        uiGraphNode* next = node->next;
        if (callback(graph, node->name, user) == 0)
            break;
        node = next;
    }
    return 1;
}

// Visits node and its descendants, parents before children, by collecting every name first and
// calling back afterwards. A callback result of 0 stops further calls, but the return value is 1
// either way.
int _ui_graph_enum_subtree(uiGraphTop* graph, uiGraphNode* node, GraphEnumFn* callback, void* user)
{
    // Names first, so that the callback may change the graph underneath.
    auto** stack = static_cast<uiGraphNode**>(xar_alloc(0, sizeof(uiGraphNode*), 64));
    auto** names = static_cast<char**>(xar_alloc(0, sizeof(char*), 64));
    // The mark means a node has already been stacked. It keeps nodes with several parents from
    // being listed twice and makes the walk end when links form a cycle.
    node->flags |= NODE_MARK;
    xar_append(&stack, 1, &node);
    while (xar_count(&stack) > 0) {
        uiGraphNode* at = stack[xar_count(&stack) - 1];
        xar_shrink(&stack, 1);
        char* copy = cstr_dup(at->name);
        xar_append(&names, 1, &copy);
        // Pushed last child first, so that the first child comes out next.
        for (uiGraphLink* link = at->ring.p_prev; link != &at->ring; link = _ui_graph_ring_prev(at, link)) {
            uiGraphNode* child = const_cast<uiGraphNode*>(child_of_outgoing(at, link));
            if (child != nullptr && (child->flags & NODE_MARK) == 0) {
                child->flags |= NODE_MARK;
                xar_append(&stack, 1, &child);
            }
        }
    }
    bool going = true;
    for (int32_t i = 0; i < xar_count(&names); ++i) {
        // The node is looked up again by name because an earlier callback may have deleted it;
        // such a name is skipped.
        uiGraphNode* found = _ui_graph_find_node(graph, names[i]);
        if (found != nullptr) {
            // Clearing goes on after the callback has asked to stop, since a mark left behind
            // would hide that node from a later enumeration.
            found->flags &= ~NODE_MARK;
            if (going && callback(graph, names[i], user) == 0)
                going = false;
        }
        freemem(names[i]);
    }
    xar_free(&stack);
    xar_free(&names);
    return 1;
}
