// Nodes: adding, deleting and releasing them, changing and inquiring them
// through a uiGraphNodeInfo, their texts, and expanding, collapsing,
// showing and hiding them.
#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_strdup.h"
#include "ui/style/style.h"
#include "ui/trees/internal/graph_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using namespace graph;

constexpr int32_t kStylePartTreeRow = 173;

// Both -1 and 255 stand for no color. Callers use this to tell a real color from an unset one, so
// going from -1 to 255 counts as no visible change.
bool is_color(int32_t color)
{
    return color != -1 && color != 255;
}

void set_flag(uiGraphNode* node, uint32_t flag, bool on)
{
    if (on)
        node->flags |= flag;
    else
        node->flags &= ~flag;
}

// The owner lookup has to come back to the same style. A tree row part that belongs to some other
// style therefore does not count, nor does a style handle of zero or less.
bool style_defines_row(int32_t style)
{
    return style > 0 && _ui_style_part_owner(style, kStylePartTreeRow, 0) == style;
}

// Derives the flag afresh from its three causes: a row color, highlighting switched off, or a
// style with its own row part. Taking one cause away must not clear the flag while another still
// holds. For example, resetting row_background from 5 to -1 on a node with NODE_HIGHLIGHT_OFF
// leaves the flag set.
void recompute_own_background(uiGraphNode* node)
{
    const bool own = is_color(node->row_background) || (node->flags & NODE_HIGHLIGHT_OFF) != 0 ||
                     style_defines_row(node->style);
    set_flag(node, NODE_OWN_BACKGROUND, own);
}

// The holder owns its copy: the old text is freed and the new one duplicated, so the caller keeps
// its own buffer. A null text leaves the holder null.
void replace_text(char16_t** held, const char16_t* text)
{
    freemem(*held);
    *held = text != nullptr ? wcstr_dup(text) : nullptr;
}

// Numbers the states 0 for unchecked, 1 for checked and 2 for mixed. Mixed is tested first and so
// wins if both flags are set. The same numbers index check_images.
int32_t check_state_of(const uiGraphNode* node)
{
    if ((node->flags & NODE_CHECK_MIXED) != 0)
        return 2;
    return (node->flags & NODE_CHECK_SET) != 0 ? 1 : 0;
}

// Both flags are cleared before one is set, so at most one remains. A state other than 1 or 2 ends
// up as unchecked.
void set_check_flags(uiGraphNode* node, int32_t state)
{
    node->flags &= ~(NODE_CHECK_SET | NODE_CHECK_MIXED);
    if (state == 1)
        node->flags |= NODE_CHECK_SET;
    else if (state == 2)
        node->flags |= NODE_CHECK_MIXED;
}

// Loads a node's named style: the handle, or -1 when it does not load.
int32_t load_style(uiGraphTop* graph, const char* name)
{
    if (name == nullptr || name[0] == 0 || graph->component == DB_HANDLE_ERROR)
        return -1;
    return _ui_style_load_for_component(graph->component, name);
}

// A text of the node's type, else of the Default type.
const char16_t* type_text(uiGraphNode* node, const char* caller, char16_t* uiGraphNodeType::*field)
{
    uiGraphTop* graph = _ui_graph_of_node(node);
    if (graph == nullptr || graph->types == nullptr) {
        report("%s: Bad Nodetype queue", caller);
        return nullptr;
    }
    if ((graph->types->flags & 0x1) == 0) {
        report("%s: First NodeType not default", caller);
        return nullptr;
    }
    if (node->type != nullptr && node->type->*field != nullptr)
        return node->type->*field;
    return graph->types->*field;
}

// Climbs the chain given by _ui_graph_parent and stops at the first ancestor that is hidden or
// collapsed. The node's own state is not looked at, and a node without a parent passes.
bool ancestors_shown(const uiGraphNode* node)
{
    for (const uiGraphNode* parent = _ui_graph_parent(node); parent != nullptr; parent = _ui_graph_parent(parent)) {
        if (!visible(parent) || !expanded(parent))
            return false;
    }
    return true;
}

// Raises (lowers) the visible-children count of every parent.
void count_in_parents(uiGraphTop* graph, uiGraphNode* node, int32_t delta)
{
    // The ring holds the node's links in both directions. Links leading to its children are
    // skipped, as is a link from the node to itself, which leaves just the links from its parents.
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        if (link->child != node || link->parent == node)
            continue;
        uiGraphNode* parent = link->parent;
        // The expander depends on visible_children, so it is evaluated before and after the
        // change. An expanded parent going from 0 to 1 visible children gains one and is redrawn;
        // going from 1 to 2 changes nothing on screen.
        const bool before = shows_expander(graph, parent);
        parent->visible_children += delta;
        if (graph->hooks.expander_at != nullptr && before != shows_expander(graph, parent))
            _ui_graph_redraw_node(graph, parent);
    }
}

} // namespace

namespace graph {

// A collapsed node counts all its children, while an expanded one needs a visible child. With
// children 2 and visible_children 0, the expander shows when collapsed and disappears once
// expanded, unless NODE_INDICATE_CHILDREN forces it. Graphs without an expander_at hook have no
// expanders.
bool shows_expander(const uiGraphTop* graph, const uiGraphNode* node)
{
    return graph->hooks.expander_at != nullptr &&
           ((node->flags & NODE_INDICATE_CHILDREN) != 0 || node->visible_children > 0 ||
            (!expanded(node) && node->children > 0));
}

void mark_for_remeasure(uiGraphTop* graph, uiGraphNode* node)
{
    graph->hooks.label_changed(node);
}

} // namespace graph

// The marker is text that takes part in a collapsed node's label, which is why expand, collapse
// and delete consult this before calling label_changed. It needs the graph flag, a non-empty
// marker string, and either children or NODE_INDICATE_CHILDREN.
int _ui_graph_shows_marker(const uiGraphTop* graph, const uiGraphNode* node)
{
    return (graph->flags & GRAPH_INDICATE_CHILDREN) != 0 && graph->collapsed_marker != nullptr &&
           graph->collapsed_marker[0] != 0 && !expanded(node) &&
           (node->children > 0 || (node->flags & NODE_INDICATE_CHILDREN) != 0);
}

int32_t _ui_graph_check_state(const uiGraphNode* node)
{
    return check_state_of(node);
}

// Creates a node whose name must be non-empty and not yet in use in the graph, then applies the
// fields of info whose mask bits are set. The label is the exception: it is taken whenever it is
// non-null, without a mask bit. Failures of the optional steps, such as a refused selection or a
// style that does not load, do not undo the node.
uiGraphNode* _ui_graph_add_node(uiGraphTop* graph, const uiGraphNodeInfo* info, int* created)
{
    // Cleared up front so that each early return leaves it at 0; it becomes 1 once the slot is
    // allocated.
    if (created != nullptr)
        *created = 0;
    if (info->name == nullptr) {
        report("%s: No name given for Node", "_ui_graph_add_node");
        return nullptr;
    }
    if (info->name[0] == 0) {
        report("%s: Node name of zero length", "_ui_graph_add_node");
        return nullptr;
    }
    if (_ui_graph_find_node(graph, info->name) != nullptr) {
        report("%s: Node named <%s> already exists", "_ui_graph_add_node", info->name);
        return nullptr;
    }
    const uint64_t mask = info->mask;
    uiGraphNode* node = _ui_graph_alloc_node(graph, info->name, info->type_name,
                                             (mask & GINFO_TYPE_MAKER) != 0 ? info->type_maker : nullptr);
    if (node == nullptr) {
        report("%s: Failed to allocate Node <%s>", "_ui_graph_add_node", info->name);
        return nullptr;
    }
    if (created != nullptr)
        *created = 1;
    if ((mask & GINFO_SELECTED) != 0 && info->selected)
        (void)_ui_graph_select_node(graph, node, 1, 0);
    if ((mask & GINFO_VISIBLE) != 0)
        (void)_ui_graph_set_node_visible(node, info->visible);
    if ((mask & GINFO_EXPANDED) != 0)
        (void)_ui_graph_set_expanded(node, info->expanded);
    if ((mask & GINFO_HELP) != 0)
        replace_text(&node->help, info->help);
    if ((mask & GINFO_USER_DATA) != 0)
        node->user_data = info->user_data;
    if ((mask & GINFO_SENSITIVE) != 0)
        set_flag(node, NODE_SENSITIVE, info->sensitive != 0);
    if ((mask & GINFO_CHECK_SENSITIVE) != 0)
        set_flag(node, NODE_CHECK_SENSITIVE, info->check_sensitive != 0);
    if ((mask & GINFO_CHECK_VISIBLE) != 0)
        set_flag(node, NODE_CHECK_VISIBLE, info->check_visible != 0);
    // Sets the flags directly, whereas _ui_graph_modify_node goes through
    // _ui_graph_set_check_state with the auto-check attribute.
    if ((mask & GINFO_CHECK_STATE) != 0)
        set_check_flags(node, info->check_state);
    if ((mask & GINFO_FOREGROUND) != 0)
        node->foreground = info->foreground;
    if ((mask & GINFO_BACKGROUND) != 0)
        node->background = info->background;
    if ((mask & GINFO_ROW_BACKGROUND) != 0) {
        node->row_background = info->row_background;
        // During creation NODE_OWN_BACKGROUND is only ever raised. Row color, highlight and style
        // are handled one after another, and a later one without a background of its own must not
        // undo an earlier one.
        if (is_color(info->row_background))
            node->flags |= NODE_OWN_BACKGROUND;
    }
    if ((mask & GINFO_COLOR_STRIP) != 0)
        node->color_strip = info->color_strip;
    if ((mask & GINFO_FONT_STYLE) != 0)
        node->font_style = info->font_style;
    if ((mask & GINFO_IMAGE_SHOWN) != 0)
        node->image_shown = info->image_shown != 0 ? 1 : 0;
    if ((mask & GINFO_DRAG_SITE) != 0)
        set_flag(node, NODE_DRAG_SITE, info->drag_site != 0);
    if ((mask & GINFO_POPUP_MENU) != 0)
        node->popup_menu = info->popup_menu;
    if ((mask & GINFO_INDICATE_CHILDREN) != 0)
        set_flag(node, NODE_INDICATE_CHILDREN, info->indicate_children != 0);
    if ((mask & GINFO_IMAGE) != 0)
        node->image = info->image;
    if ((mask & GINFO_UNSELECTED_IMAGE) != 0)
        node->check_images[0] = info->check_images[0];
    if ((mask & GINFO_SELECTED_IMAGE) != 0)
        node->check_images[1] = info->check_images[1];
    if ((mask & GINFO_DONT_CARE_IMAGE) != 0)
        node->check_images[2] = info->check_images[2];
    // The flag has the opposite sense of the field: fixed_height 0 means the node has its own
    // height.
    if ((mask & GINFO_FIXED_HEIGHT) != 0)
        set_flag(node, NODE_OWN_HEIGHT, info->fixed_height == 0);
    if ((mask & GINFO_HIGHLIGHT_STYLE) != 0) {
        if (info->highlight_style != 0)
            node->flags &= ~NODE_HIGHLIGHT_OFF;
        else
            node->flags |= NODE_HIGHLIGHT_OFF | NODE_OWN_BACKGROUND;
    }
    if ((mask & GINFO_STYLE) != 0) {
        const int32_t style = load_style(graph, info->style_name);
        if (style > 0) {
            node->style_name = cstr_dup(info->style_name);
            node->style = style;
            if (style_defines_row(style))
                node->flags |= NODE_OWN_BACKGROUND;
        }
    }
    if (info->label != nullptr)
        replace_text(&node->label, info->label);
    if (visible(node))
        _ui_graph_relayout(graph);
    // The first ordinary node added becomes current. A hidden root holding that place counts as
    // nobody holding it.
    if (graph->current == nullptr || (graph->current->flags & NODE_HIDDEN_ROOT) != 0)
        (void)_ui_graph_set_current_node(graph, node, 1, -1);
    return node;
}

// Works in three stages: hand the current position to another node, release the links, then pass
// the bare node to _ui_graph_release_node. The links must go first because that function refuses a
// node whose ring is not empty. Returns 1 when the node is gone and 0 otherwise.
int _ui_graph_delete_node(uiGraphTop* graph, uiGraphNode* node)
{
    // The cell selection is cleared when it names this node, and also when no node is named at
    // all. A selection on a different node stays.
    if (is_tree(graph) && tree().clear_cell_selection != nullptr) {
        const char* cell_node = attr_text(graph->component, ATTR_TREE_CELL_SEL_NODE);
        if (cell_node == nullptr || cell_node[0] == 0 || std::strcmp(cell_node, node->name) == 0)
            tree().clear_cell_selection(graph, node);
    }
    if (graph->current == node) {
        // The successor is sought near the node first: next sibling, previous sibling, parent.
        // Failing those, the first other node in the active list is taken.
        uiGraphNode* next = _ui_graph_next_sibling(node);
        if (next == nullptr)
            next = _ui_graph_prev_sibling(node);
        if (next == nullptr)
            next = _ui_graph_parent(node);
        if (next == nullptr) {
            next = graph->active->next;
            // The active list is circular with graph->active as its header. If the node is the
            // sole entry, stepping past it reaches the header, which is not a real node, so no
            // successor is left.
            if (next == node)
                next = next->next;
            if (next == graph->active)
                next = nullptr;
        }
        if (next != nullptr)
            (void)_ui_graph_set_current_node(graph, next, 0, -1);
        // A successor that cannot take the focus leaves none.
        if (graph->current == node)
            graph->current = nullptr;
    }
    const bool never_placed = !placed(node);
    // Starts from the ring's head each time because the released link is gone and must not be used
    // to step on. A refused release ends the loop, since the same link would otherwise come up
    // again; _ui_graph_release_node then reports the non-empty ring and returns 0.
    while (node->ring.p_next != &node->ring) {
        uiGraphLink* link = node->ring.p_next;
        if (never_placed)
            link->flags &= ~LINK_DRAWN;
        // A link can lead to a parent or to a child of the node; just a parent needs follow-up.
        // Its pointer and visible count are read now because the link and the count may change in
        // the release.
        uiGraphNode* parent = link->parent != node ? link->parent : nullptr;
        const int32_t visible_before = parent != nullptr ? parent->visible_children : 0;
        if (_ui_graph_release_link(graph, link) == 0)
            break;
        // A parent that lost its last child, or whose visible children fell to zero (say from 1 to
        // 0), may no longer need its expander, so it is measured and drawn again. One that still
        // shows the collapsed marker keeps its label and is left alone.
        if (parent != nullptr &&
            (parent->children == 0 || (visible_before > 0 && parent->visible_children == 0)) &&
            !_ui_graph_shows_marker(graph, parent)) {
            graph->hooks.label_changed(parent);
            _ui_graph_redraw_node(graph, parent);
        }
    }
    return _ui_graph_release_node(graph, node) != 0 ? 1 : 0;
}

// Takes a node without links out of everything that refers to it, then frees its texts and its
// slot. Returns 0 and changes nothing if links remain. The name is freed late because the reports
// on the way still print it.
int _ui_graph_release_node(uiGraphTop* graph, uiGraphNode* node)
{
    if (node->ring.p_next != &node->ring) {
        report("%s: Link db not empty (<%s> - p=%d c=%d)", "_ui_graph_release_node", node->name, node->parents,
               node->children);
        return 0;
    }
    if (node->tree_node != nullptr) {
        if (graph->hooks.free_node_data != nullptr)
            graph->hooks.free_node_data(graph, node);
        else
            report("%s: Freeing Node <%s>, but it has Tree data and no destroy method registered",
                   "_ui_graph_release_node", node->name);
        node->tree_node = nullptr;
    }
    // Remembered here because the flags are zeroed before the slot is freed, yet the relayout at
    // the end depends on it.
    const bool was_visible = visible(node);
    if (was_visible)
        _ui_graph_erase_node_and_links(graph, node);
    (void)unlink_active_node(graph, node);
    graph_unhash_node(graph, node);
    graph_leave_type(node);
    if ((node->flags & NODE_SELECTED) != 0)
        (void)_ui_graph_remove_node_select(graph, node);
    if ((node->flags & NODE_ON_REDRAW) != 0) {
        // Walks the singly linked redraw list by the address of the pointer to each entry, so
        // removing the first entry and removing a later one are the same assignment. A flagged
        // node that is not on the list is reported, except for the hidden root.
        uiGraphNode** at = &graph->node_redraw;
        while (*at != nullptr && *at != node)
            at = &(*at)->redraw_next;
        if (*at == node) {
            *at = node->redraw_next;
            --graph->node_redraw_count;
        } else if ((node->flags & NODE_HIDDEN_ROOT) == 0) {
            report("%s: Node <%s> marked for redraw but not on redraw queue", "_ui_graph_release_node", node->name);
        }
    }
    // Nothing may keep pointing at a free slot.
    for (uiGraphNode** held : {&graph->anchor, &graph->current, &graph->pressed, &graph->drop, &graph->hover,
                               &graph->hover2, &graph->hover3}) {
        if (*held == node)
            *held = nullptr;
    }
    // The cache of visible nodes could still refer to this one, so it is dropped before the slot
    // is given back.
    _ui_graph_drop_visible_cache(graph);
    freemem_and_null(&node->name);
    freemem_and_null(&node->label);
    freemem_and_null(&node->help);
    freemem_and_null(&node->style_name);
    node->flags = 0;
    graph_free_node_slot(graph, node);
    if (was_visible)
        _ui_graph_relayout(graph);
    return 1;
}

void _ui_graph_release_all_nodes(uiGraphTop* graph)
{
    // With no current node, deleting does not go looking for a successor that would itself be
    // deleted next.
    graph->current = nullptr;
    for (uiGraphNode* node = graph->active->next; node != graph->active;) {
        // Taking the visible flag off beforehand spares the erase and the relayout that
        // _ui_graph_release_node does for a visible node, which would be wasted when the whole
        // graph is being emptied.
        node->flags &= ~NODE_VISIBLE;
        node->x = -1;
        node->y = -1;
        // Links to later nodes go with this one; the ring is walked again
        // from the header each time.
        (void)_ui_graph_delete_node(graph, node);
        node = graph->active->next;
    }
}

// Applies the masked fields and gathers what they call for in redraw, remeasure and
// repaint_background, so that the label hook and the redraw run at most once, at the end. Most
// fields are compared with the current value first and cause no work when equal. The return value
// comes from the last of the type, visible, expanded and selected steps that sets it, and is 1 if
// none does.
int _ui_graph_modify_node(uiGraphTop* graph, uiGraphNode* node, const uiGraphNodeInfo* info)
{
    const uint64_t mask = info->mask;
    int result = 1;
    bool redraw = false;
    bool remeasure = false;
    bool repaint_background = false;
    if ((mask & GINFO_LABEL) != 0) {
        replace_text(&node->label, info->label);
        remeasure = redraw = true;
    }
    if ((mask & GINFO_IMAGE) != 0 && info->image != node->image) {
        node->image = info->image;
        // A new image can alter the size only where the height is not fixed. The fixed_height
        // field of this same call is applied further down, so a request to turn it off has to be
        // looked up in info here.
        const bool fixed_off = (mask & GINFO_FIXED_HEIGHT) != 0 && info->fixed_height == 0;
        if ((node->flags & NODE_OWN_HEIGHT) != 0 || fixed_off || attr_int(graph->component, ATTR_FIXED_HEIGHT, 0) == 0)
            remeasure = true;
        redraw = true;
    }
    // Listed in the order of the check states, so index i is both the image and the state that
    // shows it. Changing image 2 redraws the node only while it is mixed and its check box is
    // shown.
    const uint64_t check_bits[3] = {GINFO_UNSELECTED_IMAGE, GINFO_SELECTED_IMAGE, GINFO_DONT_CARE_IMAGE};
    for (int32_t i = 0; i < 3; ++i) {
        if ((mask & check_bits[i]) != 0 && info->check_images[i] != node->check_images[i]) {
            node->check_images[i] = info->check_images[i];
            if (graph->checks_shown && (node->flags & NODE_CHECK_VISIBLE) != 0 && check_state_of(node) == i)
                redraw = true;
        }
    }
    if ((mask & GINFO_TYPE) != 0) {
        uiGraphNodeType* type = _ui_graph_find_node_type(graph, info->type_name);
        if (type == nullptr && info->type_name != nullptr && (mask & GINFO_TYPE_MAKER) != 0 &&
            info->type_maker != nullptr) {
            // An unknown type may be supplied by the maker, which receives a record holding just
            // the name. Its return value is ignored; the second lookup decides whether the type
            // now exists.
            uiGraphNodeInfo record{};
            record.name = info->type_name;
            (void)info->type_maker("", "", &record);
            type = _ui_graph_find_node_type(graph, info->type_name);
        }
        if (type == nullptr) {
            inform("%s: NodeType <%s> unknown", "_ui_graph_modify_node", info->type_name != nullptr ? info->type_name : "");
            result = 0;
        } else if (type != node->type) {
            (void)_ui_graph_set_node_type(node, type);
            result = 1;
        }
    }
    if ((mask & GINFO_VISIBLE) != 0)
        result = _ui_graph_set_node_visible(node, info->visible);
    if ((mask & GINFO_EXPANDED) != 0)
        result = info->expanded ? _ui_graph_expand_node(node) : _ui_graph_collapse_node(node);
    if ((mask & GINFO_SELECTED) != 0)
        result = _ui_graph_select_node(graph, node, info->selected, 0);
    if ((mask & GINFO_HELP) != 0)
        replace_text(&node->help, info->help);
    if ((mask & GINFO_USER_DATA) != 0)
        node->user_data = info->user_data;
    if ((mask & GINFO_SENSITIVE) != 0 && sensitive(node) != (info->sensitive != 0)) {
        set_flag(node, NODE_SENSITIVE, info->sensitive != 0);
        redraw = true;
    }
    if ((mask & GINFO_CHECK_SENSITIVE) != 0 &&
        ((node->flags & NODE_CHECK_SENSITIVE) != 0) != (info->check_sensitive != 0)) {
        set_flag(node, NODE_CHECK_SENSITIVE, info->check_sensitive != 0);
        redraw = true;
    }
    if ((mask & GINFO_CHECK_VISIBLE) != 0 &&
        ((node->flags & NODE_CHECK_VISIBLE) != 0) != (info->check_visible != 0)) {
        // Flipping is correct because the condition has established that the flag differs from the
        // wanted value. The same pattern serves the other toggles below.
        node->flags ^= NODE_CHECK_VISIBLE;
        remeasure = redraw = true;
    }
    struct Color {
        uint64_t bit;
        int32_t uiGraphNode::*field;
        int32_t value;
    };
    const Color colors[] = {{GINFO_FOREGROUND, &uiGraphNode::foreground, info->foreground},
                            {GINFO_BACKGROUND, &uiGraphNode::background, info->background},
                            {GINFO_ROW_BACKGROUND, &uiGraphNode::row_background, info->row_background},
                            {GINFO_COLOR_STRIP, &uiGraphNode::color_strip, info->color_strip}};
    for (const Color& color : colors) {
        if ((mask & color.bit) == 0 || node->*color.field == color.value)
            continue;
        // The new value is stored in any case, but a redraw follows only if the old or the new one
        // is a real color. Going from -1 to 255 is stored silently, while 7 to -1 redraws.
        const bool visibly = is_color(node->*color.field) || is_color(color.value);
        node->*color.field = color.value;
        if (visibly) {
            redraw = true;
            if (color.bit == GINFO_ROW_BACKGROUND)
                repaint_background = true;
        }
    }
    if ((mask & GINFO_FONT_STYLE) != 0 && node->font_style != info->font_style) {
        // Only a difference in bits 1 to 5 affects the measured size. Going from 0 to 1 gives an
        // exclusive-or of 1, which the mask removes, so the node is just redrawn; going from 0 to
        // 2 measures it again as well.
        if (((node->font_style ^ info->font_style) & 0x3E) != 0)
            remeasure = true;
        node->font_style = info->font_style;
        redraw = true;
    }
    if ((mask & GINFO_IMAGE_SHOWN) != 0)
        node->image_shown = info->image_shown != 0 ? 1 : 0;
    if ((mask & GINFO_DRAG_SITE) != 0)
        set_flag(node, NODE_DRAG_SITE, info->drag_site != 0);
    if ((mask & GINFO_POPUP_MENU) != 0)
        node->popup_menu = info->popup_menu;
    if ((mask & GINFO_INDICATE_CHILDREN) != 0 &&
        ((node->flags & NODE_INDICATE_CHILDREN) != 0) != (info->indicate_children != 0)) {
        node->flags ^= NODE_INDICATE_CHILDREN;
        remeasure = redraw = true;
    }
    if ((mask & GINFO_CHECK_STATE) != 0 && info->check_state != check_state_of(node)) {
        const int auto_check = attr_int(graph->component, ATTR_AUTO_CHECK, 0);
        (void)_ui_graph_set_check_state(graph, node, info->check_state, auto_check);
    }
    if ((mask & GINFO_FIXED_HEIGHT) != 0 && ((node->flags & NODE_OWN_HEIGHT) != 0) != (info->fixed_height == 0)) {
        node->flags ^= NODE_OWN_HEIGHT;
        remeasure = redraw = true;
    }
    if ((mask & GINFO_HIGHLIGHT_STYLE) != 0 &&
        ((node->flags & NODE_HIGHLIGHT_OFF) != 0) != (info->highlight_style == 0)) {
        node->flags ^= NODE_HIGHLIGHT_OFF;
        remeasure = redraw = repaint_background = true;
    }
    if ((mask & GINFO_STYLE) != 0) {
        const int32_t style = load_style(graph, info->style_name);
        // Compares handles rather than names. A style that does not load leaves both the old
        // handle and the old name in place.
        if (style > 0 && style != node->style) {
            freemem(node->style_name);
            node->style_name = cstr_dup(info->style_name);
            node->style = style;
            remeasure = redraw = repaint_background = true;
        }
    }
    // Runs after row color, highlight and style have all been applied, because the flag is worked
    // out from the three together.
    if (repaint_background) {
        node->flags |= NODE_REPAINT_BACKGROUND;
        recompute_own_background(node);
    }
    if (remeasure)
        graph->hooks.label_changed(node);
    if (redraw)
        _ui_graph_redraw_node(graph, node);
    return result;
}

// Label, help, type name, child count, parents and children are filled in only when their mask
// bits are set; the other fields are written regardless. The strings are the node's or its type's
// own, not copies, so they last no longer than the text they point to.
int _ui_graph_get_node_info(uiGraphNode* node, uiGraphNodeInfo* info)
{
    uiGraphTop* graph = _ui_graph_of_node(node);
    const uint64_t mask = info->mask;
    int result = 1;
    info->name = node->name;
    if ((mask & GINFO_LABEL) != 0)
        info->label = node->label;
    if ((mask & GINFO_HELP) != 0)
        info->help = node->help;
    if ((mask & GINFO_TYPE) != 0)
        info->type_name = node->type != nullptr ? node->type->name : nullptr;
    if ((mask & GINFO_CHILD_COUNT) != 0)
        info->child_count = node->children;
    if ((mask & GINFO_PARENTS) != 0) {
        // The name arrays hang on the graph, not on info, so a later query on the same graph uses
        // the same holder. If one cannot be built the result is 0, but the remaining fields are
        // still filled in.
        if (make_offspring_array(node, &graph->parents_names, 1) == 0)
            result = 0;
        info->parents = graph->parents_names;
    }
    if ((mask & GINFO_CHILDREN) != 0) {
        if (make_offspring_array(node, &graph->children_names, 2) == 0)
            result = 0;
        info->children = graph->children_names;
    }
    info->style_name = node->style_name;
    info->image = node->image;
    info->sensitive = sensitive(node) ? 1 : 0;
    info->check_state = check_state_of(node);
    info->foreground = node->foreground;
    info->background = node->background;
    info->row_background = node->row_background;
    info->color_strip = node->color_strip;
    info->font_style = node->font_style;
    info->image_shown = node->image_shown;
    info->drag_site = (node->flags & NODE_DRAG_SITE) != 0 ? 1 : 0;
    info->fixed_height = (node->flags & NODE_OWN_HEIGHT) != 0 ? 0 : 1;
    info->highlight_style = (node->flags & NODE_HIGHLIGHT_OFF) != 0 ? 0 : 1;
    info->indicate_children = (node->flags & NODE_INDICATE_CHILDREN) != 0 ? 1 : 0;
    info->visible = visible(node) ? 1 : 0;
    info->expanded = expanded(node) ? 1 : 0;
    info->selected = (node->flags & NODE_SELECTED) != 0 ? 1 : 0;
    info->check_sensitive = (node->flags & NODE_CHECK_SENSITIVE) != 0 ? 1 : 0;
    info->check_visible = (node->flags & NODE_CHECK_VISIBLE) != 0 ? 1 : 0;
    for (int32_t i = 0; i < 3; ++i)
        info->check_images[i] = node->check_images[i];
    info->popup_menu = node->popup_menu;
    info->user_data = node->user_data;
    return result;
}

const char16_t* _ui_graph_get_node_prefix(uiGraphNode* node)
{
    return type_text(node, "_ui_graph_get_node_prefix", &uiGraphNodeType::prefix);
}

const char16_t* _ui_graph_get_node_append(uiGraphNode* node)
{
    return type_text(node, "_ui_graph_get_node_append", &uiGraphNodeType::append);
}

// The node's own help text comes first, then that of its type, then that of the Default type.
const char16_t* _ui_graph_get_node_helptext(uiGraphNode* node)
{
    if (node->help != nullptr)
        return node->help;
    return type_text(node, "_ui_graph_get_node_helptext", &uiGraphNodeType::help);
}

// The plain form used while a node is being created: it flips the flag and asks for a layout,
// without the label hook or the marking done by _ui_graph_expand_node and _ui_graph_collapse_node.
// The flag changes even if the node has no graph.
int _ui_graph_set_expanded(uiGraphNode* node, int on)
{
    if (expanded(node) == (on != 0))
        return 1;
    node->flags ^= NODE_EXPANDED;
    if (uiGraphTop* graph = _ui_graph_of_node(node))
        _ui_graph_relayout(graph);
    return 1;
}

int _ui_graph_expand_node(uiGraphNode* node)
{
    uiGraphTop* graph = _ui_graph_of_node(node);
    if (expanded(node) || graph == nullptr)
        return 1;
    // Must be asked before the flag is set, since the marker exists only on a collapsed node.
    // Expanding removes it, so the label changes.
    if (_ui_graph_shows_marker(graph, node))
        graph->hooks.label_changed(node);
    node->flags |= NODE_EXPANDED;
    if (visible(node))
        _ui_graph_mark_node(node);
    else
        inform("%s: expanding invisible Node %s", "_ui_graph_expand_node", node->name);
    _ui_graph_relayout(graph);
    return 1;
}

int _ui_graph_collapse_node(uiGraphNode* node)
{
    uiGraphTop* graph = _ui_graph_of_node(node);
    if (!expanded(node) || graph == nullptr)
        return 1;
    node->flags &= ~NODE_EXPANDED;
    // Asked after the flag is cleared, the reverse of expanding: the marker appears only now that
    // the node is collapsed.
    if (_ui_graph_shows_marker(graph, node))
        graph->hooks.label_changed(node);
    if (visible(node))
        _ui_graph_mark_node(node);
    _ui_graph_relayout(graph);
    return 1;
}

// Showing a node fails with 0 if an ancestor is hidden or collapsed; hiding has no such condition.
// A node already in the wanted state still gets the cache drop and the relayout.
int _ui_graph_set_node_visible(uiGraphNode* node, int on)
{
    uiGraphTop* graph = _ui_graph_of_node(node);
    if (graph == nullptr)
        return 0;
    if (on) {
        if (!ancestors_shown(node))
            return 0;
        // The count in the parents moves only on a real change of state. Counting a second time
        // for an already visible node would leave visible_children too high and keep an expander
        // that should go.
        if (!visible(node)) {
            node->flags |= NODE_VISIBLE;
            count_in_parents(graph, node, 1);
        }
    } else if (visible(node)) {
        // Erasing comes first, while the node is still flagged visible and still has its position.
        _ui_graph_erase_node_and_links(graph, node);
        node->flags &= ~NODE_VISIBLE;
        node->x = -1;
        node->target_x = -1;
        count_in_parents(graph, node, -1);
    }
    _ui_graph_drop_visible_cache(graph);
    _ui_graph_relayout(graph);
    // A node with no incoming link has no parent row above it; in a tree, showing or hiding such a
    // node has the row colors worked out again.
    if (incoming(node) == nullptr && is_tree(graph) && tree().refresh_row_colors != nullptr)
        tree().refresh_row_colors(graph);
    return 1;
}
