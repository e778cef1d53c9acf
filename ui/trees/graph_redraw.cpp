// How changes reach the screen: the redraw queues, batches and relayout,
// the paint entry, the default hooks, node sizes and labels, the content
// extents, scrolling and the cache of the nodes on screen.
#include <algorithm>
#include <cstring>
#include <string>

#include "ui/style/style.h"
#include "ui/trees/internal/graph_internal.h"
#include "zarevud/rtlcore/xar.h"

namespace {

using namespace graph;

// The style parts whose content margins add to a node's height in _ui_graph_node_size.
constexpr int32_t kRowPart = 173;
constexpr int32_t kNodePart = 174;

// The composed label; one buffer serves every measurement and drawing.
char16_t* s_label = nullptr;

// Set while _ui_graph_update_scrolling runs, so that a call arriving from inside it returns at
// once.
bool s_updating_scrolling = false;

// Takes an entry off its redraw queue wherever it stands.
template <typename T>
void remove_from_queue(T** queue, int32_t* count, T* entry, uint32_t flag)
{
    T** at = queue;
    while (*at != nullptr && *at != entry)
        at = &(*at)->redraw_next;
    if (*at == entry) {
        *at = entry->redraw_next;
        // The count drops only if the entry was really found, while the flag is cleared in either
        // case.
        --*count;
    }
    entry->redraw_next = nullptr;
    entry->flags &= ~flag;
}

void remove_node_from_queue(uiGraphTop* graph, uiGraphNode* node)
{
    remove_from_queue(&graph->node_redraw, &graph->node_redraw_count, node, NODE_ON_REDRAW);
}

void remove_link_from_queue(uiGraphTop* graph, uiGraphLink* link)
{
    remove_from_queue(&graph->link_redraw, &graph->link_redraw_count, link, LINK_ON_REDRAW);
}

// Takes links off one at a time, so a link queued while another is being drawn is handled in the
// same loop. It must not run inside a batch: _ui_graph_redraw_link would put each link straight
// back and the loop would not end.
void flush_links(uiGraphTop* graph)
{
    while (graph->link_redraw != nullptr) {
        uiGraphLink* link = graph->link_redraw;
        graph->link_redraw = link->redraw_next;
        --graph->link_redraw_count;
        link->redraw_next = nullptr;
        link->flags &= ~LINK_ON_REDRAW;
        _ui_graph_redraw_link(graph, link);
    }
}

void flush_nodes(uiGraphTop* graph)
{
    // The whole queue is detached first, so nodes marked during the drawing collect on a new queue
    // and wait for the next flush.
    uiGraphNode* queue = graph->node_redraw;
    graph->node_redraw = nullptr;
    graph->node_redraw_count = 0;
    while (queue != nullptr) {
        uiGraphNode* node = queue;
        queue = node->redraw_next;
        node->redraw_next = nullptr;
        // The flag decides, not the place in the queue: a node whose flag has been cleared
        // meanwhile is passed over.
        if ((node->flags & NODE_ON_REDRAW) == 0)
            continue;
        node->flags &= ~NODE_ON_REDRAW;
        // A hidden root is not drawn but queued again, where the next relayout finds it and can
        // move it to its target. As the old queue is detached, this does not loop.
        if ((node->flags & NODE_HIDDEN_ROOT) != 0)
            _ui_graph_mark_node(node);
        else
            _ui_graph_redraw_node(graph, node);
    }
}

// Whether a Tree row at the node's height lies in the visible rows.
bool row_in_view(const uiGraphTop* graph, const uiGraphNode* node)
{
    // Tests the height alone, so a row scrolled out sideways still counts. With an offset of 100
    // and 50 visible, rows starting at 149 are in view, while one starting at 150 or ending at 100
    // is not.
    return is_tree(graph) && node->y < graph->v_offset + graph->visible_height &&
           node->y + node->height > graph->v_offset;
}

// Records where the node should go but leaves x and y alone, since the old position is still
// needed to erase it. The move itself is made by _ui_graph_relayout or the default node redraw.
void place_target(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t y)
{
    node->target_x = x;
    node->target_y = y;
    if (node->x == x && node->y == y)
        return;
    _ui_graph_mark_node(node);
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        // Leaves just the links that come in from other nodes; outgoing links and links from a
        // node to itself are skipped.
        if (link->child != node || link->parent == node)
            continue;
        // Erased now, while both ends still have the coordinates the line was drawn with.
        if ((link->flags & LINK_DRAWN) != 0)
            _ui_graph_erase_link(graph, link);
        _ui_graph_mark_link(link);
    }
}

// Adds the text without its terminator, so pieces can follow one another; _ui_graph_node_label
// adds the single terminator at the end.
void append_wide(const char16_t* text)
{
    if (text == nullptr)
        return;
    xar_append(&s_label, static_cast<int32_t>(std::char_traits<char16_t>::length(text)), text);
}

// UTF-8 to UTF-16, one code unit per byte for bytes that do not decode.
void append_narrow(const char* text)
{
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    while (*at != 0) {
        char32_t code = *at;
        // The lead byte tells how many bytes follow, and the mask then keeps its payload bits. For
        // C3 A9, one byte follows, C3 & 1F gives 3, and (3 << 6) | 29 gives U+00E9.
        int32_t extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        bool valid = true;
        if (extra > 0) {
            code &= 0x3F >> extra;
            for (int32_t i = 1; i <= extra; ++i) {
                // The terminating zero fails this test too, so a sequence cut off at the end of
                // the text does not read beyond it.
                if ((at[i] & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                code = (code << 6) | (at[i] & 0x3F);
            }
        }
        if (!valid) {
            // Falls back to the lead byte alone; the bytes after it are looked at afresh in the
            // next rounds.
            code = *at;
            extra = 0;
        }
        at += extra + 1;
        // Code points beyond 16 bits need a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction, which splits into D83D and DE00.
        if (code >= 0x10000) {
            const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
                                      static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
            xar_append(&s_label, 2, pair);
        } else {
            const auto unit = static_cast<char16_t>(code);
            xar_append(&s_label, 1, &unit);
        }
    }
}

// Text as rich-text markup: the three characters markup gives a meaning.
void append_escaped(const char16_t* text)
{
    for (; text != nullptr && *text != 0; ++text) {
        switch (*text) {
        case u'<': append_wide(u"&lt;"); break;
        case u'>': append_wide(u"&gt;"); break;
        case u'&': append_wide(u"&amp;"); break;
        default: xar_append(&s_label, 1, text); break;
        }
    }
}

// Compares without regard to ASCII case, so <HTML> matches as well. The caller makes sure there
// are at least six characters.
bool starts_with_html(const char16_t* text)
{
    static constexpr char16_t kTag[] = u"<html>";
    for (int32_t i = 0; i < 6; ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        if (c != kTag[i])
            return false;
    }
    return true;
}

// The label's width and text height: the Tree's measurement, else the
// average character width by the number of characters.
void measure_label(uiGraphTop* graph, uiGraphNode* node)
{
    // This is the shared label buffer, so the text holds only until the next label is composed.
    const char16_t* text = _ui_graph_node_label(graph, node);
    int32_t width = 0;
    int32_t height = 0;
    if (tree().measure_label != nullptr) {
        tree().measure_label(graph, node, text, &width, &height);
    } else {
        const int32_t length = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
        // Seven units stand in for a character width that is not known yet, so ten characters then
        // measure 70.
        width = length * (graph->char_width > 0 ? graph->char_width : 7);
        height = graph->font_height;
    }
    // Zero means not measured in _ui_graph_node_size, so an empty label is given width 1 to keep
    // it from being measured again at each call.
    node->label_width = width > 0 ? width : 1;
    node->text_height = height;
}

// Uses the graph's hook if there is one, otherwise walks the active list for the highest or lowest
// node on screen. Of several nodes at the same y the first in the list wins. Null means that
// nothing is on screen.
uiGraphNode* on_screen_end(uiGraphTop* graph, bool last)
{
    GraphVisibleEndFn* hook = last ? graph->hooks.last_visible : graph->hooks.first_visible;
    if (hook != nullptr)
        return hook(graph);
    uiGraphNode* found = nullptr;
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (!_ui_graph_node_on_screen(graph, node) || (node->flags & NODE_HIDDEN_ROOT) != 0)
            continue;
        if (found == nullptr || (last ? node->y > found->y : node->y < found->y))
            found = node;
    }
    return found;
}

} // namespace

namespace graph {

// Style 1 shows no links. It swaps in an empty hook, so the callers need no test of the style.
void set_link_redraw_for_style(uiGraphTop* graph, int32_t style)
{
    graph->hooks.link_redraw = style == 1 ? _ui_graph_no_link_redraw : _ui_graph_default_link_redraw;
}

// Can only enlarge the content size, which takes no walk over the nodes. The flag lets the end of
// the batch adjust the scroll bars once.
void grow_extents(uiGraphTop* graph, const uiGraphNode* node)
{
    const int32_t width = node->x + node->width + scale(3);
    const int32_t height = node->y + node->height;
    if (width > graph->content_width) {
        graph->content_width = width;
        graph->flags |= GRAPH_EXTENTS_CHANGED;
    }
    if (height > graph->content_height) {
        graph->content_height = height;
        graph->flags |= GRAPH_EXTENTS_CHANGED;
    }
}

// Only a node that reaches the right or bottom edge of the content can have set its size, so the
// costly walk is made for such nodes alone. The node itself is left out, as it is about to go or
// to change. The margin must match the one in grow_extents.
void shrink_check(uiGraphTop* graph, const uiGraphNode* node)
{
    if (node->x + node->width + scale(3) >= graph->content_width || node->y + node->height >= graph->content_height)
        _ui_graph_recompute_extents(graph, const_cast<uiGraphNode*>(node));
}

} // namespace graph

// Queues the node for the next flush. The flag keeps it from entering twice, which would tie the
// queue into a loop. Entries go in at the head, so they are drawn in the reverse order of marking.
void _ui_graph_mark_node(uiGraphNode* node)
{
    uiGraphTop* graph = _ui_graph_of_node(node);
    if ((node->flags & NODE_ON_REDRAW) != 0 || graph == nullptr)
        return;
    node->flags |= NODE_ON_REDRAW;
    node->redraw_next = graph->node_redraw;
    graph->node_redraw = node;
    ++graph->node_redraw_count;
}

// The graph is reached through the parent node, so the link must already have one.
void _ui_graph_mark_link(uiGraphLink* link)
{
    uiGraphTop* graph = _ui_graph_of_node(link->parent);
    if ((link->flags & LINK_ON_REDRAW) != 0 || graph == nullptr)
        return;
    link->flags |= LINK_ON_REDRAW;
    link->redraw_next = graph->link_redraw;
    graph->link_redraw = link;
    ++graph->link_redraw_count;
}

// Draws at once, or queues the link while the graph is in a batch or being destroyed. Links with a
// hidden end are left alone and do not get LINK_DRAWN.
void _ui_graph_redraw_link(uiGraphTop* graph, uiGraphLink* link)
{
    if (destroying_or_batched(graph)) {
        _ui_graph_mark_link(link);
        return;
    }
    // Taken off the queue before drawing, so that a later flush does not draw it a second time.
    if ((link->flags & LINK_ON_REDRAW) != 0)
        remove_link_from_queue(graph, link);
    if ((link->flags & LINK_DRAWABLE) != 0 && visible(link->parent) && visible(link->child)) {
        graph->hooks.link_redraw(graph, link, 1);
        // Graphs with an expander hook have the child redrawn together with its link.
        if (graph->hooks.expander_at != nullptr)
            _ui_graph_redraw_node(graph, link->child);
        link->flags |= LINK_DRAWN;
    }
}

void _ui_graph_redraw_node(uiGraphTop* graph, uiGraphNode* node)
{
    // Tested before the batch, so nodes that cannot be seen do not enter the queue from here.
    if (!visible(node) || (node->flags & NODE_HIDDEN_ROOT) != 0)
        return;
    if (destroying_or_batched(graph)) {
        _ui_graph_mark_node(node);
        return;
    }
    if ((node->flags & NODE_ON_REDRAW) != 0)
        remove_node_from_queue(graph, node);
    graph->hooks.node_redraw(graph, node);
}

// Acts at once, even inside a batch, since the link's line is worked out from the present
// positions of its nodes. Links that were not drawn are skipped, so repeated calls are harmless.
void _ui_graph_erase_link(uiGraphTop* graph, uiGraphLink* link)
{
    if ((link->flags & LINK_DRAWN) == 0)
        return;
    graph->hooks.link_redraw(graph, link, 0);
    link->flags &= ~LINK_DRAWN;
}

void _ui_graph_erase_node(uiGraphTop* graph, uiGraphNode* node)
{
    if (!placed(node))
        return;
    if ((_ui_graph_node_on_screen(graph, node) || row_in_view(graph, node)) && sysdep_erase_node(graph, node) != 1)
        report("%s: sysdep_GraphEraseNode FAILED for Node <%s>)", "_ui_graph_erase_node", node->name);
    // Made for nodes off screen as well, because the content size covers the whole graph and not
    // just the window.
    shrink_check(graph, node);
}

void _ui_graph_erase_node_and_links(uiGraphTop* graph, uiGraphNode* node)
{
    if (!visible(node))
        return;
    // The links go first, while the node still has the position and size their lines were computed
    // from.
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link))
        _ui_graph_erase_link(graph, link);
    _ui_graph_erase_node(graph, node);
}

// Turns the putting off of extent walks on or off and returns the former state, which the caller
// passes back at the end so that nested uses work.
int _ui_graph_freeze_extents(uiGraphTop* graph, int on)
{
    const int before = (graph->flags & GRAPH_EXTENTS_DEFERRED) != 0 ? 1 : 0;
    if (on) {
        graph->flags |= GRAPH_EXTENTS_DEFERRED;
    } else {
        graph->flags &= ~GRAPH_EXTENTS_DEFERRED;
        if ((graph->flags & GRAPH_EXTENTS_ASKED) != 0) {
            // Cleared before the call, because inside an open batch the recomputation only sets it
            // again for later.
            graph->flags &= ~GRAPH_EXTENTS_ASKED;
            _ui_graph_recompute_extents(graph, nullptr);
        }
    }
    return before;
}

void _ui_graph_recompute_extents(uiGraphTop* graph, uiGraphNode* except)
{
    // A walk over every node per erased node would make a batch of changes
    // quadratic: inside a batch it is noted and done once at its end.
    if ((graph->flags & GRAPH_EXTENTS_DEFERRED) != 0 || destroying_or_batched(graph)) {
        graph->flags |= GRAPH_EXTENTS_ASKED;
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        // The targets are used instead of x and y, so nodes that have a new place but have not
        // moved yet count where they are going. The excepted node is the one being erased or
        // resized.
        if (node == except || !visible(node) || node->target_x == -1)
            continue;
        width = std::max(width, node->target_x + node->width + scale(3));
        height = std::max(height, node->target_y + node->height);
    }
    // The change flag is raised only for a real difference, which spares the scroll bars needless
    // updates. With no node left both sizes become 0.
    if (width != graph->content_width || height != graph->content_height) {
        graph->content_width = width;
        graph->content_height = height;
        graph->flags |= GRAPH_EXTENTS_CHANGED;
    }
}

// Runs in three passes: the layout hook sets targets and queues the nodes that change place, then
// those nodes are erased and moved, and then the queues are drawn. Inside a batch it is only
// noted, and _ui_graph_end_batch runs it once.
void _ui_graph_relayout(uiGraphTop* graph)
{
    if (destroying_or_batched(graph)) {
        graph->flags |= GRAPH_RELAYOUT_PENDING;
        return;
    }
    _ui_graph_drop_visible_cache(graph);
    graph->hooks.layout(graph);
    graph->flags &= ~GRAPH_RELAYOUT_PENDING;
    // Each erased node could ask for a walk over the whole graph. With the extents frozen the
    // requests shrink to a single walk when the former state is restored.
    const int before = _ui_graph_freeze_extents(graph, 1);
    // The queue is read but not emptied here. All queued nodes must stand at their targets before
    // the first link is drawn, or a line could end where its other node used to be.
    for (uiGraphNode* node = graph->node_redraw; node != nullptr; node = node->redraw_next) {
        if (node->x == node->target_x && node->y == node->target_y)
            continue;
        if (placed(node))
            _ui_graph_erase_node_and_links(graph, node);
        node->x = node->target_x;
        node->y = node->target_y;
    }
    flush_links(graph);
    flush_nodes(graph);
    (void)_ui_graph_freeze_extents(graph, before);
}

// Only the end of the outermost batch does the work: positions and drawing, then extents, then
// scroll bars, then the current node, each step relying on the one before. An end without a
// matching begin does not push the count below zero.
int _ui_graph_end_batch(uiGraphTop* graph)
{
    if (graph->batch > 0)
        --graph->batch;
    if (graph->batch > 0 || (graph->flags & GRAPH_DESTROYING) != 0)
        return 1;
    if ((graph->flags & GRAPH_RELAYOUT_PENDING) != 0) {
        _ui_graph_relayout(graph);
    } else {
        flush_links(graph);
        flush_nodes(graph);
    }
    // True when a walk was asked for and is not being held back. If it is still frozen, the
    // request stays for _ui_graph_freeze_extents.
    if ((graph->flags & (GRAPH_EXTENTS_ASKED | GRAPH_EXTENTS_DEFERRED)) == GRAPH_EXTENTS_ASKED) {
        graph->flags &= ~GRAPH_EXTENTS_ASKED;
        _ui_graph_recompute_extents(graph, nullptr);
    }
    if ((graph->flags & GRAPH_EXTENTS_CHANGED) != 0) {
        graph->flags &= ~GRAPH_EXTENTS_CHANGED;
        (void)_ui_graph_update_scrolling(graph, 1);
    }
    // Making a node current was put off during the batch; by now the layout and the scroll ranges
    // are settled.
    if ((graph->flags & GRAPH_CURRENT_PENDING) != 0) {
        graph->flags &= ~GRAPH_CURRENT_PENDING;
        if (graph->current != nullptr)
            (void)_ui_graph_set_current_node(graph, graph->current, 1, -1);
    }
    return 1;
}

int _ui_graph_process_expose(uiGraphTop* graph, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The default redraws draw while this is set and erase otherwise. The batch merely gathers
    // what the hook selects and the drawing happens when it ends, so the state must last until
    // after that call.
    painting() = true;
    _ui_graph_begin_batch(graph);
    graph->hooks.redraw_rect(graph, x1, y1, x2, y2);
    (void)_ui_graph_end_batch(graph);
    painting() = false;
    return 1;
}

// ---- Default hooks ------------------------------------------------------------------------

void _ui_graph_default_node_redraw(uiGraphTop* graph, uiGraphNode* node)
{
    // The width comes first, since the drawing and the extents below use it.
    if ((node->flags & NODE_NEW_WIDTH) != 0) {
        int32_t width = 0;
        _ui_graph_node_size(graph, node, &width, nullptr);
        node->width = width;
        node->flags &= ~NODE_NEW_WIDTH;
    }
    if (node->x != node->target_x || node->y != node->target_y) {
        // Erased with the old coordinates, then moved. A node without a position yet has nothing
        // to erase.
        if (placed(node))
            _ui_graph_erase_node_and_links(graph, node);
        node->x = node->target_x;
        node->y = node->target_y;
    } else if ((node->flags & NODE_REMEASURE) != 0 && placed(node)) {
        // The erasing and the extent check need the old width, so both come before the new
        // measurement.
        if (_ui_graph_node_on_screen(graph, node))
            (void)sysdep_erase_node(graph, node);
        shrink_check(graph, node);
        node->flags &= ~NODE_REMEASURE;
        // Zero forces _ui_graph_node_size to measure the label again.
        node->label_width = 0;
        int32_t width = 0;
        _ui_graph_node_size(graph, node, &width, nullptr);
        node->width = width;
    }
    if (!placed(node))
        return;
    if (_ui_graph_node_on_screen(graph, node) || row_in_view(graph, node)) {
        // Outside a paint the node is not drawn directly: its area is passed to the erase call
        // instead.
        const int drawn = painting() ? sysdep_draw_node(graph, node) : sysdep_erase_node(graph, node);
        if (drawn != 1)
            report("%s: sysdep_GraphDrawNode FAILED for node %s", "_ui_graph_default_node_redraw", node->name);
    }
    // Also done for nodes off screen, which still make the content larger.
    grow_extents(graph, node);
}

void _ui_graph_default_link_redraw(uiGraphTop* graph, uiGraphLink* link, int draw)
{
    const uiGraphNode* p = link->parent;
    const uiGraphNode* c = link->child;
    if (p == c) {
        inform("%s: Parent & child are same Node (%s)", "_ui_graph_default_link_redraw", p->name);
        return;
    }
    ui_point points[2];
    // The line joins the sides that face each other, trying child to the right, to the left, below
    // and above in that order. A parent at (10, 0) of size 50 by 20 and a child at (100, 40) of
    // height 20 give a line from (60, 10) to (100, 50).
    if (p->x + p->width < c->x) {
        points[0] = {p->x + p->width, p->y + p->height / 2};
        points[1] = {c->x, c->y + c->height / 2};
    } else if (c->x + c->width < p->x) {
        points[0] = {p->x, p->y + p->height / 2};
        points[1] = {c->x + c->width, c->y + c->height / 2};
    } else if (p->y + p->height < c->y) {
        points[0] = {p->x + p->width / 2, p->y + p->height};
        // Neither beside nor below, and reaching down to the parent's top: the two overlap, and no
        // line fits between them.
        points[1] = {c->x + c->width / 2, c->y};
    } else if (c->y + c->height >= p->y) {
        inform("%s: Nodes overlap", "_ui_graph_default_link_redraw");
        return;
    } else {
        points[0] = {c->x + c->width / 2, c->y + c->height};
        points[1] = {p->x + p->width / 2, p->y};
    }
    // Node positions are in content coordinates; subtracting the scroll offsets turns them into
    // window coordinates.
    for (ui_point& point : points) {
        point.x -= graph->h_offset;
        point.y -= graph->v_offset;
    }
    // The same line serves for drawing and erasing. It is rebuilt from the nodes' present
    // positions, so an erase must come before they move.
    if (draw && painting()) {
        if (sysdep_draw_link(graph, link, points, 2, 2) != 1)
            report("%s: sysdep_GraphDrawLinkAsLine FAILED", "_ui_graph_default_link_redraw");
    } else if (sysdep_erase_link(graph, points, 2, 2) != 1) {
        report("%s: sysdep_GraphEraseLinkAsLine FAILED", "_ui_graph_default_link_redraw");
    }
}

void _ui_graph_no_link_redraw(uiGraphTop*, uiGraphLink*, int) {}

// Fills columns of 20 visible nodes from top to bottom. With a row height of 20 the first node
// stands at y 5 and the next ones 25 further down each, so the twentieth is at 480 and the next
// starts a new column. The links play no part in the placing.
void _ui_graph_default_layout(uiGraphTop* graph)
{
    const int32_t quarter_step = graph->h_step > 0 ? graph->h_step / 4 : 0;
    const int32_t top = graph->row_height > 0 ? graph->row_height / 4 : 0;
    int32_t x = quarter_step;
    int32_t y = top;
    int32_t in_column = 0;
    int32_t widest = 0;
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (!visible(node))
            continue;
        // Measured before it is placed, because the node's size decides the next row and the
        // column width.
        if (node->height == -1 || (node->flags & NODE_REMEASURE) != 0)
            (void)_ui_graph_measure_node(graph, node);
        place_target(graph, node, x, y);
        widest = std::max(widest, node->width);
        // Without a common row height the node's own height is used, at least 1 so that rows still
        // advance.
        const int32_t row = graph->row_height > 0 ? graph->row_height : std::max(node->height, 1);
        y += row + row / 4;
        if (++in_column == 20) {
            x += widest + quarter_step;
            y = top;
            in_column = 0;
            widest = 0;
        }
    }
}

// Returns the first match in list order, so of overlapping nodes the earlier one is found. The
// position is in content coordinates, and the right and bottom edges do not belong to the node.
uiGraphNode* _ui_graph_default_node_at(uiGraphTop* graph, int32_t x, int32_t y)
{
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (!visible(node) || (node->flags & NODE_HIDDEN_ROOT) != 0 || !placed(node))
            continue;
        if (y < node->y || y >= node->y + node->height)
            continue;
        // An x of -1 or -9999 asks for the row alone, and then any node at that height matches.
        if (x == -1 || x == -9999 || (x >= node->x && x < node->x + node->width))
            return node;
    }
    return nullptr;
}

// Tests the box around both nodes and not the line itself. It may therefore accept a link whose
// line misses the rectangle, which costs no more than an extra redraw.
int _ui_graph_default_link_in_rect(uiGraphTop*, uiGraphLink* link, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const uiGraphNode* p = link->parent;
    const uiGraphNode* c = link->child;
    const int32_t left = std::min(p->x, c->x);
    const int32_t right = std::max(p->x + p->width, c->x + c->width);
    const uiGraphNode* upper = p->y <= c->y ? p : c;
    const uiGraphNode* lower = upper == p ? c : p;
    const int32_t top = upper->y;
    const int32_t bottom = lower->y + lower->height;
    return left < x2 && right > x1 && top < y2 && bottom > y1 ? 1 : 0;
}

// Only leaves a mark. The new measurement is made by the next layout or redraw, which still needs
// the old width for erasing.
void _ui_graph_default_label_changed(uiGraphNode* node)
{
    node->flags |= NODE_REMEASURE;
}

// Links are handled before nodes, so when drawn at once the nodes paint over the ends of the
// lines.
void _ui_graph_default_redraw_rect(uiGraphTop* graph, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (!visible(node) || node->children == 0)
            continue;
        for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
            // A link is taken from its parent's side only, so it is not handled a second time from
            // the child's ring.
            if (link->parent == node && graph->hooks.link_in_rect(graph, link, x1, y1, x2, y2))
                _ui_graph_redraw_link(graph, link);
        }
    }
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (visible(node) && _ui_graph_node_in_rect(graph, node, x1, y1, x2, y2))
            _ui_graph_redraw_node(graph, node);
    }
}

// ---- Node geometry ------------------------------------------------------------------------------

int _ui_graph_node_in_rect(uiGraphTop* graph, uiGraphNode* node, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // A node that ends exactly at y1 is still let through, while one that starts at y2 is not.
    if (node->y >= y2 || node->y + node->height < y1)
        return 0;
    if (node->x < x2 && node->x + node->width > x1)
        return 1;
    // From here on the node itself lies to the side of the rectangle, but its row may paint there:
    // a background of its own, the colour strip in the leftmost 16 scaled units, or the grid
    // lines.
    if ((node->flags & NODE_OWN_BACKGROUND) != 0)
        return 1;
    if (node->color_strip != -1 && x1 < scale(16))
        return 1;
    return attr_int(graph->component, ATTR_SHOW_GRID, 0) != 0 ? 1 : 0;
}

// The scroll offsets and the visible size make up the window in content coordinates, the system
// node positions are kept in.
int _ui_graph_node_on_screen(uiGraphTop* graph, uiGraphNode* node)
{
    return visible(node) && _ui_graph_node_in_rect(graph, node, graph->h_offset, graph->v_offset,
                                                   graph->h_offset + graph->visible_width,
                                                   graph->v_offset + graph->visible_height)
               ? 1
               : 0;
}

const char16_t* _ui_graph_node_label(uiGraphTop* graph, uiGraphNode* node)
{
    if (s_label == nullptr)
        s_label = static_cast<char16_t*>(xar_alloc(0, sizeof(char16_t), 81));
    else
        xar_resize(&s_label, 0);
    const char16_t* prefix = _ui_graph_get_node_prefix(node);
    const char16_t* append = _ui_graph_get_node_append(node);
    // Rich text needs both the component's setting and a label that begins with the tag; other
    // labels are taken as plain text.
    const bool rich = node->label != nullptr && attr_int(graph->component, ATTR_RICH_TEXT, 0) == 2 &&
                      std::char_traits<char16_t>::length(node->label) >= 6 && starts_with_html(node->label);
    if (rich) {
        // The tag has to stay in front for the result to count as markup, so the prefix goes in
        // behind it. Prefix and append are plain text and are escaped, while the label's own body
        // is markup already.
        xar_append(&s_label, 6, node->label);
        append_escaped(prefix);
        append_wide(node->label + 6);
        append_escaped(append);
    } else {
        append_wide(prefix);
        if (node->label != nullptr)
            append_wide(node->label);
        else
            append_narrow(node->name);
        append_wide(append);
    }
    if (_ui_graph_shows_marker(graph, node))
        append_wide(graph->collapsed_marker);
    const char16_t end = 0;
    xar_append(&s_label, 1, &end);
    return s_label;
}

// Either result may be null if it is not wanted. With a label of 70, an image of 16 and a scale
// factor of 1 the width is 70 + 4 + 16 + 2 = 92, and a check box of 16 adds another 20.
void _ui_graph_node_size(uiGraphTop* graph, uiGraphNode* node, int32_t* width_out, int32_t* height_out)
{
    // The label's width is kept in the node, so the text is measured only when it is missing or
    // marked as outdated.
    if (node->label_width == 0 || (node->flags & NODE_REMEASURE) != 0)
        measure_label(graph, node);
    if (width_out != nullptr) {
        int32_t width = node->label_width;
        if (graph->image_width > 0) {
            if (node->image == UI_GRAPH_NO_HANDLE) {
                const uiGraphNodeType* type = node->type;
                // Room for an image is kept only if the type names both an expanded and a
                // collapsed one.
                if (type != nullptr && type->expanded_image != nullptr && type->expanded_image[0] != 0 &&
                    type->collapsed_image != nullptr && type->collapsed_image[0] != 0)
                    width += scale(4) + graph->image_width;
            } else {
                int32_t image_width = 0;
                int32_t image_height = 0;
                image_size(node->image, &image_width, &image_height);
                // A smaller image still takes the common width, while a larger one widens the
                // node.
                width += scale(4) + std::max(image_width, graph->image_width);
            }
        }
        width += scale(2);
        if (graph->checks_shown && (node->flags & NODE_CHECK_VISIBLE) != 0)
            width += scale(4) + graph->check_width;
        *width_out = width;
    }
    if (height_out == nullptr)
        return;
    // A node has a height of its own if it is flagged so, or if the component does not ask for
    // fixed heights.
    const bool own = (node->flags & NODE_OWN_HEIGHT) != 0 || attr_int(graph->component, ATTR_FIXED_HEIGHT, 0) == 0;
    if (graph->row_height > 0 && own) {
        int32_t image_width = 0;
        int32_t image_height = 0;
        image_size(node->image, &image_width, &image_height);
        int32_t height = std::max(std::max(node->text_height, graph->font_height),
                                  std::max(image_height, graph->image_height));
        // The node's style counts only if it defines the node part itself or by what the style
        // call accepts as defined; otherwise the graph's style supplies the margins.
        const int32_t style = node->style > 0 && _ui_style_part_defined(node->style, kNodePart, 0)
                                  ? node->style
                                  : graph->style_id;
        ui_style_margins margins{};
        if (style > 0)
            (void)_ui_style_get_content_margins(style, kNodePart, &margins);
        height += std::max(margins.top, 1) + std::max(margins.bottom, 1);
        // The row part adds margins only when the node's own style is its owner, so a part owned
        // by another style adds nothing here.
        if (node->style > 0 && _ui_style_part_owner(node->style, kRowPart, 0) == node->style) {
            ui_style_margins row{};
            (void)_ui_style_get_content_margins(node->style, kRowPart, &row);
            height += row.top + row.bottom;
        }
        // Rounds up to an even height: 21 becomes 22 and 22 stays.
        height += height & 1;
        *height_out = std::max(height, graph->row_height);
    } else {
        *height_out = graph->row_height;
        node->text_height = 0;
    }
}

// Stores the height in any case, but the width only under NODE_NEW_WIDTH. After a label change the
// old width must survive until the redraw has erased the node, so NODE_REMEASURE is left set here.
int32_t _ui_graph_measure_node(uiGraphTop* graph, uiGraphNode* node)
{
    int32_t width = 0;
    int32_t height = 0;
    // Throws away the kept label width, so that the text is measured afresh.
    if ((node->flags & (NODE_REMEASURE | NODE_NEW_WIDTH)) != 0)
        node->label_width = 0;
    _ui_graph_node_size(graph, node, &width, &height);
    if ((node->flags & NODE_NEW_WIDTH) != 0) {
        node->width = width;
        node->flags &= ~NODE_NEW_WIDTH;
    }
    node->height = height;
    return height;
}

// ---- Scrolling ----------------------------------------------------------------------------------

int _ui_graph_update_scrolling(uiGraphTop* graph, int32_t recompute)
{
    if (s_updating_scrolling)
        return 0;
    s_updating_scrolling = true;
    bool reset = false;
    bool changed = false;
    struct Axis {
        int32_t view;
        int32_t bar;
        int32_t content;
        int32_t* visible;
        int32_t* offset;
        int32_t* maximum;
        int32_t* shown;
        int32_t notification_bar;
    };
    // Each axis gives up the thickness of the other bar, as the vertical bar takes away width and
    // the horizontal one height. The last value, 8 for horizontal and 9 for vertical, is passed on
    // with the notifications.
    Axis axes[2] = {
        {graph->view_width, graph->v_bar_width, graph->content_width, &graph->visible_width, &graph->h_offset,
         &graph->h_max, &graph->h_bar_shown, 8},
        {graph->view_height, graph->h_bar_height, graph->content_height, &graph->visible_height, &graph->v_offset,
         &graph->v_max, &graph->v_bar_shown, 9},
    };
    for (Axis& axis : axes) {
        const int32_t room = axis.view - axis.bar;
        // With a view of 200, a bar of 16 and content of 190, the room is 184, so the bar is shown
        // with a maximum of 6. Content of 184 fits, and the whole 200 counts as visible.
        const int32_t show = room < axis.content ? 1 : 0;
        if (show) {
            *axis.visible = room;
            *axis.maximum = axis.content - room;
            // After the content has shrunk the offset may lie past the new end, so it is pulled
            // back and the window has to be refreshed.
            if (*axis.offset > *axis.maximum) {
                *axis.offset = *axis.maximum;
                reset = true;
            }
        } else {
            *axis.visible = axis.view;
            if (*axis.offset != 0)
                reset = true;
            *axis.offset = 0;
            *axis.maximum = 0;
        }
        // The result tells whether a bar appeared or went away, not whether the offset moved.
        if (*axis.shown != show)
            changed = true;
        *axis.shown = show;
        (void)sysdep_scroll(graph, show ? 6 : 7, axis.notification_bar);
        if (is_tree(graph) && tree().scroll_bar != nullptr)
            tree().scroll_bar(graph, show ? 6 : 7, axis.notification_bar);
    }
    // A recompute value of -1 forces the refresh even if no offset was corrected. The cached list
    // depends on the offsets, so it is dropped first.
    if (reset || recompute == -1) {
        _ui_graph_drop_visible_cache(graph);
        (void)sysdep_scroll(graph, 8, graph->visible_width);
    }
    s_updating_scrolling = false;
    return changed ? 1 : 0;
}

int _ui_graph_process_h_scroll(uiGraphTop* graph, int32_t, int32_t amount)
{
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow. From offset 10 with a maximum of 50, an amount of 100 gives 50, and the window is
    // moved by 40.
    const int32_t target = std::clamp(graph->h_offset + amount, 0, std::max(graph->h_max, 0));
    const int32_t moved = target - graph->h_offset;
    graph->h_offset = target;
    if (moved != 0)
        (void)sysdep_scroll(graph, 8, moved);
    (void)_ui_graph_update_scrolling(graph, 0);
    return 1;
}

// Kinds 1 and 2 move by one node up or down, and kinds 3 to 5 move by the given amount, which may
// be negative.
int _ui_graph_process_v_scroll(uiGraphTop* graph, int32_t kind, int32_t amount)
{
    switch (kind) {
    case 1:
    case 2: {
        uiGraphNode* end = on_screen_end(graph, kind == 2);
        if (end == nullptr)
            return 1;
        uiGraphNode* step = kind == 1 ? _ui_graph_prev_visible(end) : _ui_graph_next_visible(end);
        // At either end of the graph there is no further node, so the outermost one is brought
        // fully into view instead.
        return _ui_graph_make_node_visible(graph, step != nullptr ? step : end, 0, 1);
    }
    case 3:
    case 4:
    case 5: {
        const int32_t target = std::clamp(graph->v_offset + amount, 0, std::max(graph->v_max, 0));
        const int32_t moved = target - graph->v_offset;
        // Stored, and the cache dropped, before the Tree and the window are told, so that both
        // work with the new offset.
        graph->v_offset = target;
        _ui_graph_drop_visible_cache(graph);
        if (moved != 0) {
            if (is_tree(graph) && tree().scroll_attribute_area != nullptr)
                tree().scroll_attribute_area(graph, moved);
            (void)sysdep_scroll(graph, 9, moved);
        }
        (void)_ui_graph_update_scrolling(graph, 0);
        return 1;
    }
    default:
        report("%s: unknown type %d", "_ui_graph_process_v_scroll", kind);
        return 0;
    }
}

// ---- The nodes on screen --------------------------------------------------------------------

void _ui_graph_drop_visible_cache(uiGraphTop* graph)
{
    // Sets the count to zero, which makes _ui_graph_visible_nodes rebuild the list when it is next
    // asked.
    if (graph->visible_cache != nullptr)
        xar_resize(&graph->visible_cache, 0);
}

// Builds the list on demand and keeps it until _ui_graph_drop_visible_cache. The array handed out
// belongs to the graph, so callers must not free it or hold it across a scroll or relayout. An
// empty list is not remembered as such and is worked out again at the next call.
int32_t _ui_graph_visible_nodes(uiGraphTop* graph, uiGraphNode*** out)
{
    if (xar_count(&graph->visible_cache) == 0) {
        uiGraphNode* first = graph->hooks.first_visible != nullptr ? graph->hooks.first_visible(graph) : nullptr;
        uiGraphNode* last = graph->hooks.last_visible != nullptr ? graph->hooks.last_visible(graph) : nullptr;
        if (first != nullptr && last != nullptr) {
            // The range is widened by one node at either end if that neighbour is on screen too.
            uiGraphNode* before = _ui_graph_prev_visible(first);
            if (before != nullptr && _ui_graph_node_on_screen(graph, before))
                first = before;
            uiGraphNode* after = _ui_graph_next_visible(last);
            if (after != nullptr && _ui_graph_node_on_screen(graph, after))
                last = after;
            if (graph->visible_cache == nullptr)
                graph->visible_cache = static_cast<uiGraphNode**>(xar_alloc(0, sizeof(uiGraphNode*), 64));
            // Runs from first to last inclusive. The null test ends the walk if last is not
            // reached.
            for (uiGraphNode* node = first; node != nullptr; node = _ui_graph_next_visible(node)) {
                xar_append(&graph->visible_cache, 1, &node);
                if (node == last)
                    break;
            }
        }
    }
    const int32_t count = xar_count(&graph->visible_cache);
    if (out != nullptr)
        *out = count > 0 ? graph->visible_cache : nullptr;
    return count;
}

// ---- The Tree layout step -------------------------------------------------------------------

void _ui_graph_tree_layout_node(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t* y, int32_t indent,
                                int32_t row_gap)
{
    // An invisible node takes no row, and its children are skipped with it; y stays as it was.
    if (!visible(node))
        return;
    const bool hidden_root = (node->flags & NODE_HIDDEN_ROOT) != 0;
    if ((node->target_x != x || node->target_y != *y) && !hidden_root) {
        place_target(graph, node, x, *y);
        _ui_graph_mark_node(node);
        // The link of the next sibling is queued as well, even if that sibling keeps its place.
        if (uiGraphNode* sibling = _ui_graph_next_sibling(node)) {
            if (uiGraphLink* link = incoming(sibling))
                _ui_graph_mark_link(link);
        }
    }
    // Set outside the test above, so that a hidden root gets a target too although it is not
    // queued here.
    node->target_x = x;
    node->target_y = *y;
    if (node->height == -1 || (node->flags & NODE_REMEASURE) != 0)
        (void)_ui_graph_measure_node(graph, node);
    // y is shared by the whole recursion and ends below the last visible descendant. From y 0, a
    // height of 20 and a gap of 2 put the first child at 22, one indent further right.
    int32_t child_x = x + indent;
    // A hidden root uses no row, so its children begin at its own y. They are indented only when
    // the graph has expanders, which need the space.
    if (hidden_root)
        child_x = x + (graph->hooks.expander_at != nullptr ? indent : 0);
    else
        *y += node->height + row_gap;
    if (!expanded(node) || node->children == 0)
        return;
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        // The ring also holds the incoming link, which must not be followed back up, and a link
        // from the node to itself would recurse without end.
        if (link->parent == node && link->child != node)
            _ui_graph_tree_layout_node(graph, link->child, child_x, y, indent, row_gap);
    }
}

// Walks the parent's ring backwards from the link to the nearest child that has a target, passing
// over the parent's own incoming links. Null means that the link is the first one placed.
uiGraphLink* _ui_graph_prev_placed_sibling(uiGraphLink* link)
{
    const uiGraphNode* parent = link->parent;
    for (uiGraphLink* at = link->p_prev; at != &parent->ring; at = _ui_graph_ring_prev(parent, at)) {
        if (at->parent == parent && at->child != parent && at->child->target_x != -1)
            return at;
    }
    return nullptr;
}

// Takes the largest width and the largest height separately, so images of 16 by 12 and 10 by 20
// give 16 by 20. The result is a static that the next call overwrites, for whatever graph, so it
// should be used or copied at once.
const ui_size* _ui_graph_symbol_image_size(uiGraphTop* graph)
{
    static ui_size s_largest{};
    // The static keeps its value between calls, and without this reset an earlier graph's larger
    // images would still count. With no images the size is 0 by 0.
    s_largest = {};
    const void* names = nullptr;
    const int32_t count = attr_array(graph->component, ATTR_SYMBOL_IMAGES, &names);
    for (int32_t i = 0; i < count; ++i) {
        int32_t width = 0;
        int32_t height = 0;
        image_size(load_image(graph->component, static_cast<const char* const*>(names)[i]), &width, &height);
        s_largest.width = std::max(s_largest.width, width);
        s_largest.height = std::max(s_largest.height, height);
    }
    return &s_largest;
}
