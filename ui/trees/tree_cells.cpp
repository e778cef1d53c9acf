// This module implements the Tree's per-item records and their cells: the
// records' blocks and free list, the cell store with its defaults, the
// queue of items whose cells wait for a redraw and its flush, the selected
// cell, and the list of child components shown in cells.
#include <algorithm>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace tree {

namespace {

// Rounded up to a multiple of 16, so that the records start at a 16-byte offset in the block: a
// header of 40 bytes would give (40 + 15) & ~15 = 48, and one of 48 stays 48.
constexpr size_t kBlockHeader = (sizeof(uiGraphBlock) + 15) & ~static_cast<size_t>(15);
// Serves twice: tree_cell_read answers from it when an item has no cell in the column, and
// tree_cell_write copies it into a new cell. Sharing it means that creating a cell does not change
// what its other attributes read as.
constexpr TreeCell kDefaultCell = {nullptr, nullptr, nullptr, nullptr, 1, -1, -1, 0};

uiTreeNode* first_record(uiGraphBlock* block)
{
    return reinterpret_cast<uiTreeNode*>(reinterpret_cast<char*>(block) + kBlockHeader);
}

// A new block of records on the free list: 1, or 0.
int grow_records(uiTreeData* data)
{
    const uiGraphTop* graph = data->graph;
    // The first-block size applies whenever no block is counted, so also after
    // free_tree_node_block has brought node_blocks back to 0.
    int32_t count = data->node_blocks == 0 ? graph->first_node_block : graph->later_node_block;
    if (count < 1)
        count = 1;
    auto* block = static_cast<uiGraphBlock*>(
        getmem_null(kBlockHeader + static_cast<size_t>(count) * sizeof(uiTreeNode)));
    if (block == nullptr)
        return 0;
    block->kind = GRAPH_BLOCK_TREE_NODES;
    block->count = count;
    block->elem_size = static_cast<int32_t>(sizeof(uiTreeNode));
    block->sequence = data->node_block_last != nullptr ? data->node_block_last->sequence + 1 : 1;
    if (data->node_block_last != nullptr)
        data->node_block_last->next = block;
    else
        data->node_block_list = block;
    data->node_block_last = block;
    ++data->node_blocks;
    data->node_slots += count;
    uiTreeNode* records = first_record(block);
    // Pushed from the last to the first, so that the free list hands the records out in address
    // order: with count 3 the pushes are 2, 1, 0, which leaves record 0 at the head.
    for (int32_t i = count - 1; i >= 0; --i) {
        records[i].next = data->free_nodes;
        data->free_nodes = &records[i];
    }
    return 1;
}

void free_cell_strings(TreeCell* cell)
{
    freemem_and_null(&cell->label);
    freemem_and_null(&cell->link);
    freemem_and_null(&cell->help);
}

uiTreeNode* record_of(const uiGraphNode* node)
{
    return static_cast<uiTreeNode*>(node->tree_node);
}

// Takes the record off the cell redraw queue, checking its mark.
void unqueue(uiTreeData* data, uiTreeNode* record)
{
    // Holds the address of the link leading to the current record, the queue's head included, so
    // taking off the first record needs no case of its own.
    uiTreeNode** at = &data->cell_redraw;
    while (*at != nullptr && *at != record)
        at = &(*at)->next;
    // The mark and the presence on the queue must agree. Either mismatch is reported, and in both
    // cases the record ends up off the queue with its mark cleared.
    const bool marked = (record->flags & TREE_NODE_ON_REDRAW) != 0;
    const char* name = record->node != nullptr ? record->node->name : "";
    if (*at == nullptr) {
        if (marked)
            report("TreeNode <%s> marked for redraw but not on redraw queue", name);
    } else {
        *at = record->next;
        record->next = nullptr;
        if (!marked)
            report("TreeNode <%s> on redraw queue but not marked for redraw", name);
    }
    record->flags &= ~TREE_NODE_ON_REDRAW;
}

// A row that shows in part counts: y 80, height 20 and v_offset 90 give a top of -10 and a lower
// edge of 10. With height 10 the lower edge is 0 and the row is out, as is one whose top equals
// visible_height.
bool row_in_view(const uiGraphTop* graph, const uiGraphNode* node)
{
    const int32_t top = node->y - graph->v_offset;
    return top + node->height > 0 && top < graph->visible_height;
}

// Draws at once without looking at batching, which the callers have to check. A row that is hidden
// or scrolled out of view is passed over, and nothing is kept for later.
void draw_cells_now(uiTreeData* data, uiGraphNode* node)
{
    const uiGraphTop* graph = data->graph;
    if (tree_item_shown(node) && node->x != -1 && row_in_view(graph, node) && is_realized(data))
        (void)tree_sysdep().redraw_row(data, node, 1);
}

// Ties a child component to the cell that shows it. A null node means that the child is listed but
// has no place; a node with a null column counts as the tree column in tree_cell_component.
struct CellComponent {
    db_handle component;
    uiGraphNode* node;
    TreeColumn* column;
};

// Gives a reference to the field itself, because the xar calls may move the array and must update
// the pointer there. Pointers to entries therefore must not be held across an append.
CellComponent*& cell_list(uiTreeData* data)
{
    return reinterpret_cast<CellComponent*&>(data->cell_components);
}

const char* text_or_empty(db_handle component, int32_t attribute)
{
    const char* text = comp::text_or_null(component, attribute);
    return text != nullptr ? text : "";
}

} // namespace

// ---- Records ---------------------------------------------------------------------------------

uiTreeNode* _ui_tree_node_tree_alloc(uiTreeData* data, uiGraphNode* node)
{
    if (data->free_nodes == nullptr && grow_records(data) == 0) {
        report("_ui_tree_node_tree_alloc: Allocation failed");
        return nullptr;
    }
    uiTreeNode* record = data->free_nodes;
    data->free_nodes = record->next;
    // A record from the free list still has its next link pointing at a free neighbour and may
    // carry old flags, so these fields are set afresh.
    record->node = node;
    record->next = nullptr;
    record->cells = nullptr;
    record->flags = 0;
    ++data->cells_in_use;
    return record;
}

// Corrects the counts and frees the block, but leaves the block list and the free list as they
// are. The caller must be done with the block's records and have read its next link before.
int free_tree_node_block(uiTreeData* data, uiGraphBlock* block)
{
    if (data == nullptr || block == nullptr) {
        report("free_tree_node_block: bad (Null) parameter");
        return 0;
    }
    if (block->kind != GRAPH_BLOCK_TREE_NODES) {
        report("free_tree_node_block: Bad uiTreeNodeBlock type (%d)", block->kind);
        return 0;
    }
    --data->node_blocks;
    data->node_slots -= block->count;
    freemem(block);
    return 1;
}

// Gives an item's cells, their texts and its record back. A second call for the same item returns
// early, because tree_node is cleared at the end.
void tree_free_node_data(uiGraphTop* graph, uiGraphNode* node)
{
    auto* data = static_cast<uiTreeData*>(graph->tree);
    uiTreeNode* record = record_of(node);
    if (data == nullptr || record == nullptr)
        return;
    for (int32_t i = 0, n = xar_count(&record->cells); i < n; ++i)
        free_cell_strings(&record->cells[i]);
    xar_free(&record->cells);
    // Must come before the record goes on the free list: both lists use the next field, so pushing
    // first would cut the redraw queue. The node must still be set too, as unqueue takes the name
    // for its reports from it.
    if ((record->flags & TREE_NODE_ON_REDRAW) != 0)
        unqueue(data, record);
    record->node = nullptr;
    record->next = data->free_nodes;
    data->free_nodes = record;
    --data->cells_in_use;
    node->tree_node = nullptr;
}

// ---- The cell store ------------------------------------------------------------------------------

TreeCell* _ui_tree_find_cell(TreeCell* cells, const TreeColumn* column)
{
    // A record without cells passes null here and relies on a count of 0. The result points into
    // the array, so it goes stale when the array changes.
    for (int32_t i = 0, n = xar_count(&cells); i < n; ++i) {
        if (cells[i].column == column)
            return &cells[i];
    }
    return nullptr;
}

// Reading adds no cell. Texts are handed out as pointers to the cell's own memory: the caller must
// not free them, and they last until the cell is next written or removed. An attribute not listed
// returns 0 and leaves *value alone.
int tree_cell_read(uiTreeData*, uiGraphNode* node, TreeColumn* column, int32_t attribute, intptr_t* value)
{
    if (node == nullptr || column == nullptr || value == nullptr)
        return 0;
    const uiTreeNode* record = record_of(node);
    const TreeCell* cell = record != nullptr ? _ui_tree_find_cell(record->cells, column) : nullptr;
    if (cell == nullptr)
        cell = &kDefaultCell;
    switch (attribute) {
    case ATTR_LABEL:
        *value = reinterpret_cast<intptr_t>(cell->label);
        return 1;
    case ATTR_HELP_TEXT:
        *value = reinterpret_cast<intptr_t>(cell->help);
        return 1;
    case ATTR_LINK:
        *value = reinterpret_cast<intptr_t>(cell->link);
        return 1;
    case ATTR_SENSITIVE:
        *value = cell->sensitive;
        return 1;
    case ATTR_FOREGROUND:
        *value = cell->foreground;
        return 1;
    case ATTR_BACKGROUND:
        *value = cell->background;
        return 1;
    case ATTR_FONT_STYLE:
        *value = cell->font_style;
        return 1;
    default:
        return 0;
    }
}

// Finds or adds the cell, stores the value and asks for a redraw where the look may change. Texts
// are copied, and a null text clears the old one.
int tree_cell_write(uiTreeData* data, uiGraphNode* node, TreeColumn* column, int32_t attribute, intptr_t value)
{
    if (node == nullptr || column == nullptr)
        return 0;
    uiTreeNode* record = record_of(node);
    if (record == nullptr)
        return 0;
    TreeCell* cell = _ui_tree_find_cell(record->cells, column);
    if (cell == nullptr) {
        if (record->cells == nullptr) {
            // The item's first cell makes room for one in every attribute
            // column: an item whose cells are all given holds them in one
            // block that never grows, with no slots to spare.
            const int32_t room = std::max(data->column_count - 1, 1);
            // The new array already counts room elements; the shrink below takes the count to 0
            // but keeps the memory, which the appends then fill. With 5 columns room is 4, and
            // with 1 it is raised to 1.
            record->cells = static_cast<TreeCell*>(xar_alloc(room, sizeof(TreeCell), 4));
            if (record->cells == nullptr)
                return 0;
            (void)xar_shrink(&record->cells, room);
        }
        TreeCell fresh = kDefaultCell;
        fresh.column = column;
        // The append may move the array, so the cell pointer is taken from its result.
        cell = static_cast<TreeCell*>(xar_alloc_or_append(&record->cells, 1, sizeof(TreeCell), 4, &fresh));
        if (cell == nullptr)
            return 0;
    }
    bool redraw = false;
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_HELP_TEXT: {
        char16_t** held = attribute == ATTR_LABEL ? &cell->label : &cell->help;
        const auto* text = reinterpret_cast<const char16_t*>(value);
        freemem_and_null(held);
        if (text != nullptr)
            *held = wcstr_dup(text);
        redraw = attribute == ATTR_LABEL;
        break;
    }
    case ATTR_LINK: {
        const auto* text = reinterpret_cast<const char*>(value);
        freemem_and_null(&cell->link);
        if (text != nullptr)
            cell->link = cstr_dup(text);
        redraw = true;
        break;
    }
    case ATTR_SENSITIVE:
        // Compared as truth values: writing 5 over 1 changes nothing and asks for no redraw.
        if ((cell->sensitive != 0) != (value != 0)) {
            cell->sensitive = value != 0 ? 1 : 0;
            redraw = true;
        }
        break;
    case ATTR_FONT_STYLE:
        redraw = cell->font_style != static_cast<int32_t>(value);
        cell->font_style = static_cast<int32_t>(value);
        break;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND: {
        int32_t& held = attribute == ATTR_FOREGROUND ? cell->foreground : cell->background;
        // Worked out before held is overwritten. Going from one value that is no colour to another
        // leaves the look as it was, so such a change is stored without a redraw.
        redraw = is_color(held) || is_color(static_cast<int32_t>(value));
        held = static_cast<int32_t>(value);
        break;
    }
    default:
        return 0;
    }
    if (redraw)
        tree_queue_cell_redraw(data, node);
    return 1;
}

void tree_forget_column_cells(uiTreeData* data, const TreeColumn* column)
{
    if (data->graph == nullptr)
        return;
    uiGraphTop* graph = data->graph;
    // The active list is a ring whose head is not an item, so the walk starts behind the head and
    // ends on coming back to it.
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        uiTreeNode* record = record_of(node);
        if (record == nullptr)
            continue;
        // Runs downwards because a removal shifts the later cells down by one; running upwards
        // would skip the cell that moves into the gap.
        for (int32_t i = xar_count(&record->cells) - 1; i >= 0; --i) {
            if (record->cells[i].column != column)
                continue;
            free_cell_strings(&record->cells[i]);
            (void)xar_remove(&record->cells, i, 1, nullptr);
        }
    }
    for (int32_t i = xar_count(&cell_list(data)) - 1; i >= 0; --i) {
        // The entry keeps its node, and since its column is now null, tree_cell_component finds
        // the child under the tree column from here on.
        if (cell_list(data)[i].column == column)
            cell_list(data)[i].column = nullptr;
    }
}

// ---- The redraw queue ------------------------------------------------------------------------------

bool tree_batched(const uiTreeData* data)
{
    return data->graph->batch > 0 || (data->graph->flags & GRAPH_DESTROYING) != 0;
}

void tree_queue_cell_redraw(uiTreeData* data, uiGraphNode* node)
{
    if ((data->flags & TREE_ATTRIBUTE_WINDOW) == 0)
        return;
    uiTreeNode* record = record_of(node);
    if (record == nullptr)
        return;
    // The mark keeps a record from being queued twice: ten writes to one item within a batch lead
    // to one row redraw at the flush. The hidden root is not queued.
    if (tree_batched(data)) {
        if ((record->flags & TREE_NODE_ON_REDRAW) != 0 || (node->flags & NODE_HIDDEN_ROOT) != 0)
            return;
        record->flags |= TREE_NODE_ON_REDRAW;
        record->next = data->cell_redraw;
        data->cell_redraw = record;
        return;
    }
    draw_cells_now(data, node);
    record->flags &= ~TREE_NODE_ON_REDRAW;
}

// Carries out what was put off while batched: first the row colours, then the cells or headers,
// last the relayout. If a batch is still open it returns with the flags and the queue untouched,
// so the work waits for a later call.
void tree_flush(uiTreeData* data)
{
    uiGraphTop* graph = data->graph;
    if (graph == nullptr || tree_batched(data))
        return;
    _ui_graph_begin_batch(graph);
    (void)_ui_graph_end_batch(graph);
    if ((data->flags & TREE_ROW_COLORS_PENDING) != 0) {
        data->flags &= ~TREE_ROW_COLORS_PENDING;
        // The AlternateColor bands follow the row order, which a top-level
        // item coming or going shifted: the panes are drawn anew.
        if (is_color(comp::int_or(data->component, ATTR_ALTERNATE_COLOR, 255)) && is_realized(data))
            (void)tree_sysdep().refresh(data, 0);
    }
    if ((data->flags & TREE_ATTRIBUTE_WINDOW) != 0) {
        if ((data->flags & TREE_ATTR_REDRAW_PENDING) != 0) {
            // Here the repaint goes through invalidate_headers instead of row by row, so the
            // queued rows are taken off undrawn. With a relayout pending as well, that call is
            // left out too, since the relayout follows below.
            data->flags &= ~TREE_ATTR_REDRAW_PENDING;
            while (data->cell_redraw != nullptr)
                unqueue(data, data->cell_redraw);
            if ((data->flags & TREE_ATTR_RELAYOUT_PENDING) == 0 && is_realized(data))
                (void)tree_sysdep().invalidate_headers(data);
        } else {
            while (data->cell_redraw != nullptr) {
                uiTreeNode* record = data->cell_redraw;
                unqueue(data, record);
                if (record->node != nullptr)
                    draw_cells_now(data, record->node);
            }
        }
    }
    if ((data->flags & TREE_ATTR_RELAYOUT_PENDING) != 0) {
        data->flags &= ~TREE_ATTR_RELAYOUT_PENDING;
        if (is_realized(data))
            (void)tree_full_relayout(data, false);
    }
}

// ---- The selected cell ------------------------------------------------------------------------------

int _ui_tree_cell_selected(uiTreeData* data, const char* item, const char* column)
{
    const db_handle component = data->component;
    const char* node = comp::text_or_null(component, ATTR_TREE_CELL_SEL_NODE);
    const char* col = comp::text_or_null(component, ATTR_TREE_CELL_SEL_COL);
    if (node == nullptr) {
        report("%s: Failed to inquire selected Node", "_ui_tree_cell_selected");
        return 0;
    }
    if (col == nullptr) {
        report("%s: Failed to inquire selected Col", "_ui_tree_cell_selected");
        return 0;
    }
    return item != nullptr && column != nullptr && std::strcmp(node, item) == 0 && std::strcmp(col, column) == 0
               ? 1
               : 0;
}

int _ui_tree_cell_is_highlighted(uiTreeData* data, uiGraphNode* node, TreeColumn* column)
{
    const db_handle component = data->component;
    if (!holds(component, ATTR_SELECT_BY_CELL)) {
        report("%s:, _ui_attr_retrieve(1) FAILED", "_ui_tree_cell_is_highlighted");
        return 0;
    }
    if (!flag(component, ATTR_SELECT_BY_CELL) || node == nullptr || column == nullptr)
        return 0;
    // Without the multi-cell flag, the stored item and column must both match. With it the stored
    // item is ignored: a cell is highlighted when its item is selected and its column is the
    // stored one, so several rows can light up in that column.
    if ((data->flags & TREE_MULTI_CELL_HLIGHT) == 0)
        return _ui_tree_cell_selected(data, node->name, column->name);
    const char* col = comp::text_or_null(component, ATTR_TREE_CELL_SEL_COL);
    if (col == nullptr) {
        report("%s:, _ui_attr_retrieve(2) FAILED", "_ui_tree_cell_is_highlighted");
        return 0;
    }
    return (node->flags & NODE_SELECTED) != 0 && std::strcmp(col, column->name) == 0 ? 1 : 0;
}

int _ui_tree_set_cell_selected(uiTreeData* data, const char* item, const char* column)
{
    const db_handle component = data->component;
    uiGraphTop* graph = data->graph;
    const char* given_item = item != nullptr ? item : "";
    const char* given_column = column != nullptr ? column : "";
    if (given_item[0] != 0 && _ui_graph_find_node(graph, given_item) == nullptr) {
        report("%s: Unknown Node <%s>", "_ui_tree_set_cell_selected", given_item);
        given_item = "";
    }
    if (given_column[0] != 0 && find_column(data, given_column) == nullptr) {
        report("%s: Unknown Column <%s>", "_ui_tree_set_cell_selected", given_column);
        given_column = "";
    }
    const char* old_item = text_or_empty(component, ATTR_TREE_CELL_SEL_NODE);
    const char* old_column = text_or_empty(component, ATTR_TREE_CELL_SEL_COL);
    // One half given with the other empty keeps the stored other half.
    if (given_item[0] == 0 && given_column[0] != 0)
        given_item = old_item;
    else if (given_column[0] == 0 && given_item[0] != 0)
        given_column = old_column;
    // With (a, c1) stored and (b, null) given, the pair compared is (b, c1) and just the item is
    // written. With both halves empty neither rule above applies, and the stored pair is cleared.
    const bool item_changed = std::strcmp(old_item, given_item) != 0;
    const bool column_changed = std::strcmp(old_column, given_column) != 0;
    if (!item_changed && !column_changed)
        return 0;
    // Looked up before the attributes are written, because old_item may point into the text that
    // is replaced below.
    uiGraphNode* old_node = old_item[0] != 0 ? _ui_graph_find_node(graph, old_item) : nullptr;
    uiGraphNode* new_node = given_item[0] != 0 ? _ui_graph_find_node(graph, given_item) : nullptr;
    // The texts may point into the attributes being written.
    char* item_copy = cstr_dup(given_item);
    char* column_copy = cstr_dup(given_column);
    if (item_changed)
        (void)_ui_attr_modify_str(component, ATTR_TREE_CELL_SEL_NODE, item_copy);
    if (column_changed)
        (void)_ui_attr_modify_str(component, ATTR_TREE_CELL_SEL_COL, column_copy);
    freemem(item_copy);
    freemem(column_copy);
    // Two different rows are redrawn through one batch and one flush; inside an outer batch that
    // flush returns early and the rows stay queued. When just the column changes, both nodes are
    // the same and one request is enough.
    const bool both = old_node != nullptr && new_node != nullptr && old_node != new_node;
    if (both)
        _ui_graph_begin_batch(graph);
    if (old_node != nullptr)
        tree_queue_cell_redraw(data, old_node);
    if (new_node != nullptr && new_node != old_node)
        tree_queue_cell_redraw(data, new_node);
    if (both) {
        (void)_ui_graph_end_batch(graph);
        tree_flush(data);
    }
    return 1;
}

// ---- Cell components ------------------------------------------------------------------------------

int tree_set_cell_component(uiTreeData* data, db_handle child, uiGraphNode* node, TreeColumn* column)
{
    // A child is looked up first and appended if absent, so it has one entry at most. Null node
    // and column take the child out of its cell but keep its entry. The result is -1 when the list
    // cannot grow.
    CellComponent* entry = nullptr;
    for (int32_t i = 0, n = xar_count(&cell_list(data)); i < n; ++i) {
        if (cell_list(data)[i].component == child)
            entry = &cell_list(data)[i];
    }
    if (entry == nullptr) {
        const CellComponent fresh = {child, nullptr, nullptr};
        entry = static_cast<CellComponent*>(
            xar_alloc_or_append(&cell_list(data), 1, sizeof(CellComponent), 8, &fresh));
        if (entry == nullptr)
            return -1;
    }
    // A null column counts as the tree side, like the tree column itself, so a new entry is taken
    // to start there.
    const auto in_attribute_window = [](const TreeColumn* at) {
        return at != nullptr && (at->flags & COLUMN_TREE) == 0;
    };
    const auto* parts = static_cast<const ui_class_parts*>(comp::ptr_or_null(child, ATTR_CLASS_PARTS));
    void* view = parts != nullptr ? parts->main_view : nullptr;
    if (view != nullptr && entry->node == node && entry->column == column)
        return 0;
    // A realised component's view goes with it into the canvas of its new
    // pane.
    if (view != nullptr && in_attribute_window(entry->column) != in_attribute_window(column)) {
        ui_view* canvas = in_attribute_window(column) ? tree_attribute_canvas(data->component)
                                                      : tree_node_canvas(data->component);
        if (canvas != nullptr)
            (void)_ui_view_reparent(view, canvas);
    }
    entry->node = node;
    entry->column = column;
    return 0;
}

db_handle tree_cell_component(uiTreeData* data, uiGraphNode* node, TreeColumn* column)
{
    for (int32_t i = 0, n = xar_count(&cell_list(data)); i < n; ++i) {
        const CellComponent& entry = cell_list(data)[i];
        // A node is required, since a null one would match the entries without a place. The tree
        // column also accepts entries whose column is null.
        if (node != nullptr && entry.node == node &&
            (entry.column == column || (column != nullptr && (column->flags & COLUMN_TREE) != 0 &&
                                        entry.column == nullptr)))
            return entry.component;
    }
    return static_cast<db_handle>(DB_HANDLE_ERROR);
}

TreeColumn* tree_cell_component_cell(uiTreeData* data, db_handle child)
{
    for (int32_t i = 0, n = xar_count(&cell_list(data)); i < n; ++i) {
        const CellComponent& entry = cell_list(data)[i];
        // Null stands for three cases: the child is not listed, has no column, or sits in the tree
        // column.
        if (entry.component == child)
            return entry.column != nullptr && (entry.column->flags & COLUMN_TREE) == 0 ? entry.column : nullptr;
    }
    return nullptr;
}

void tree_forget_cell_components(uiTreeData* data, uiGraphNode* node)
{
    // Entries are emptied but not removed, so the count holds through the loop and the children
    // stay listed.
    for (int32_t i = 0, n = xar_count(&cell_list(data)); i < n; ++i) {
        CellComponent& entry = cell_list(data)[i];
        if (entry.node == node) {
            entry.node = nullptr;
            entry.column = nullptr;
        }
    }
}

int32_t tree_add_cell_component(uiTreeData* data, db_handle component)
{
    for (int32_t i = 0, n = xar_count(&cell_list(data)); i < n; ++i) {
        if (cell_list(data)[i].component == component)
            return i;
    }
    if (tree_set_cell_component(data, component, nullptr, nullptr) == -1)
        return -1;
    return xar_count(&cell_list(data)) - 1;
}

int tree_remove_cell_component(uiTreeData* data, db_handle component)
{
    // One removal is enough because a child has a single entry. Later entries move down by one, so
    // indexes handed out by tree_add_cell_component shift.
    for (int32_t i = 0, n = xar_count(&cell_list(data)); i < n; ++i) {
        if (cell_list(data)[i].component == component) {
            (void)xar_remove(&cell_list(data), i, 1, nullptr);
            return 0;
        }
    }
    return -1;
}

int32_t tree_cell_component_count(uiTreeData* data)
{
    return xar_count(&cell_list(data));
}

bool tree_cell_component_at(uiTreeData* data, int32_t index, db_handle* component, uiGraphNode** node,
                            TreeColumn** column)
{
    if (index < 0 || index >= xar_count(&cell_list(data)))
        return false;
    const CellComponent& entry = cell_list(data)[index];
    *component = entry.component;
    *node = entry.node;
    *column = entry.column;
    return true;
}

void tree_free_cell_components(uiTreeData* data)
{
    // Frees the list alone; the child components it names are not destroyed here.
    xar_free(&cell_list(data));
}

} // namespace tree
