// The Tree's do_operation: every operation the kernel hands a Tree, its
// arguments decoded and checked, the work done here or by the front ends
// of items, rows, cells, columns, node types and selections; the obsolete
// operations announce themselves and do the new ones' work; anything else
// goes to the superclass.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/platform/plat_drag.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

namespace {

// The operation numbers this module tells apart. They are the values callers pass in, so they must
// not be renumbered; the order of the lines has no meaning. Other operations in the switch, such
// as OP_COLUMN_MODIFY, come from the included headers.
enum : int32_t {
    OP_TREE_SET_SASH_POS = 2028,
    OP_TREE_ENUM_NODES = 2039,
    OP_TREE_GET_NODES_OF_TYPE = 2045,
    OP_GET_CURSOR_POS = 2075,
    OP_GET_KEY_PRESSED = 2076,
    OP_TREE_GET_SASH_POS = 2104,
    OP_DELETE_COLUMNS = 2133,
    OP_RECORDS_ACTION = 2137,
    OP_TREE_NODETYPE_ADD = 2139,
    OP_TREE_NODETYPE_MODIFY = 2140,
    OP_TREE_NODETYPE_DELETE = 2141,
    OP_GET_ITEM_RECT = 2148,
    OP_CELL_MODIFY = 2160,
    OP_CELL_INQUIRE = 2161,
    OP_CELL_RETRIEVE = 2162,
    OP_RIGHT_BUTTON_MENU = 2172,
    OP_GET_COLUMN_INDEX = 2179,
    OP_ROW_MODIFY = 2186,
    OP_ROW_INQUIRE = 2187,
    OP_ROW_RETRIEVE = 2188,
    OP_ITEM_MODIFY = 2201,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_RETRIEVE = 2203,
    OP_DELETE_ITEMS = 2205,
    OP_GET_LAST_ENTERED_CELL = 2214,
    OP_TREE_NODE_EXIST = 2219,
    OP_GET_DRAG_CELL = 2221,
    OP_GET_DROP_CELL = 2222,
    OP_SET_DRAG_CELL = 2223,
    OP_SET_DROP_CELL = 2224,
    OP_MOVE_COLUMNS = 2226,
    OP_INSERT_COLUMNS_BY_INDEX = 2228,
    OP_TREE_NODETYPE_INQUIRE = 2242,
    OP_TREE_NODETYPE_EXIST = 2243,
    OP_TREE_SET_NODE_SCROLL_POS = 2265,
    OP_MOVE_COLUMNS_BY_INDEX = 2303,
    OP_DELETE_COLUMNS_BY_INDEX = 2306,
    OP_STATE_QUERY = 2312,
    OP_TREE_DELETE_ATTR_COL = 2008,
    OP_TREE_NODE_ADD = 2029,
    OP_TREE_NODE_ADD_BEFORE = 2030,
    OP_TREE_NODE_MODIFY = 2033,
    OP_TREE_NODE_INQUIRE = 2034,
    OP_TREE_CREATE_ATTR_COL = 2040,
    OP_TREE_MODIFY_ATTR_COL = 2041,
    OP_TREE_INQUIRE_ATTR_COL = 2042,
    OP_TREE_SET_NODE_DISPLAY_ATTR = 2043,
    OP_TREE_GET_NODE_DISPLAY_ATTR = 2044,
    OP_TREE_GET_VIEWABLE_NODES = 2308,
    OP_GET_POPUP_SCREEN_RECT = 2088,
    OP_TREE_NODE_DELETE = 2031,
    OP_TREE_NODE_MOVE = 2032,
    OP_TREE_NODE_RENAME = 2035,
    OP_TREE_NODE_EXPAND = 2036,
    OP_TREE_NODE_COLLAPSE = 2037,
    OP_ADD_COMPONENT = 2053,
    OP_DRAG_START = 2112,
    OP_DRAG_OVER_MENU = 2122,
    OP_DRAG_OVER = 2123,
    OP_DRAG_END = 2124,
    OP_DROP_END = 2125,
    OP_SHOW_CHILD = 2183,
    OP_POPUP_NOTICE = 2198,
    OP_CELL_COMPONENT_MODIFY = 2163,
    OP_CELL_COMPONENT_INQUIRE = 2164,
    OP_CELL_COMPONENT_RETRIEVE = 2165,
    OP_CELL_COMPONENT_DO_OPERATION = 2166,
    OP_GET_ITEM_FROM_POSITION = 2101,
    OP_GET_DISPLAY_TEXT = 2309,
    OP_REPLAY_ACTION = 2182,
    OP_DELETE_COMPONENT = 2085,
    OP_CELL_ADD_COMPONENT = 2167,
    OP_CELL_DELETE_COMPONENT = 2169,
    OP_TREE_SET_NODE_DISPLAY_COMP = 2195,
    OP_INSERT_ITEM = 2331,
    OP_INSERT_ITEM_BY_INDEX = 2332,
    OP_INSERT_COLUMN = 2335,
    OP_INSERT_COLUMN_BY_INDEX = 2336,
    OP_DELETE_ITEM = 2341,
    OP_DELETE_COLUMN = 2345,
    OP_DELETE_COLUMN_BY_INDEX = 2346,
};

// Reads the argument slots from the given one on as an attribute list. The cast works only as long
// as a slot and an intptr_t have the same size and layout.
const intptr_t* list_at(const ui_attr_slot* a, int32_t slot)
{
    return reinterpret_cast<const intptr_t*>(a + slot);
}

int fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats a message, reports it and returns -1, so a check can end with "return fail(...)". The
// obsolete operations use it as a mere announcement: they drop the result and carry on.
int fail(const char* format, ...)
{
    // vsnprintf cuts a longer message to 511 characters and still ends it with a zero.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    (void)vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    (void)uimsg_error(UIMSG_APPLICATION, "%s", text);
    return -1;
}

// Runs a step inside one update batch, the panes laid out again when the
// attribute pane appeared or disappeared through it.
template <typename Step>
int batched(uiTreeData* data, Step step)
{
    uiGraphTop* graph = data->graph;
    // Read before the step runs, to be compared with the state after it; a step that deletes the
    // last attribute column could change the answer.
    const bool showed = attribute_pane_shows(data);
    _ui_graph_begin_batch(graph);
    const int result = step();
    (void)_ui_graph_end_batch(graph);
    tree_flush(data);
    // The new layout comes after the batch has ended and been flushed, and only for a Tree that is
    // realized.
    if (showed != attribute_pane_shows(data) && is_realized(data))
        (void)tree_layout_again(data);
    return result;
}

// ---- Items --------------------------------------------------------------------------------

int insert_item(db_handle tree, uiTreeData* data, const char* relative, int32_t index, const char* name,
                const intptr_t* list)
{
    // All three checks come before the insertion: a relative item, if given, must exist, the new
    // name must not be empty, and it must not be taken. An empty relative name counts as none and
    // is passed on as null.
    uiGraphTop* graph = data->graph;
    if (given(relative) && _ui_graph_find_node(graph, relative) == nullptr)
        return fail("Tree: %s does not contain an item named %s", path(tree), relative);
    if (!given(name))
        return fail("Tree InsertItem: No item specified");
    if (_ui_graph_find_node(graph, name) != nullptr)
        return fail("Tree: %s already contains an item named %s", path(tree), name);
    return tree_insert_item(tree, graph, given(relative) ? relative : nullptr, index, name, list);
}

// The item operations' common check of the name; the item's node or null.
uiGraphNode* named_item(db_handle tree, uiTreeData* data, const char* caller, const char* name)
{
    if (name == nullptr) {
        (void)fail("Tree %s: Item name is NULL for %s", caller, path(tree));
        return nullptr;
    }
    // Either failure has been reported by the time null comes back, so callers return -1 without a
    // message of their own.
    uiGraphNode* node = _ui_graph_find_node(data->graph, name);
    if (node == nullptr)
        (void)fail("Tree: %s does not contain an item named %s", path(tree), name);
    return node;
}

// Serves the six item and row operations. The name is checked once here, and the work is done by
// the item or row front end, which gets the name rather than the node.
int item_operation(db_handle tree, uiTreeData* data, int32_t operation, const char* name, const intptr_t* list)
{
    static const struct {
        int32_t operation;
        const char* caller;
    } callers[] = {{OP_ITEM_MODIFY, "ItemModify"}, {OP_ITEM_INQUIRE, "ItemInquire"}, {OP_ITEM_RETRIEVE, "ItemRetrieve"},
                   {OP_ROW_MODIFY, "RowModify"},   {OP_ROW_INQUIRE, "RowInquire"},   {OP_ROW_RETRIEVE, "RowRetrieve"}};
    const char* caller = "";
    // The table serves the messages only; it does not choose the work.
    for (const auto& c : callers) {
        if (c.operation == operation)
            caller = c.caller;
    }
    if (named_item(tree, data, caller, name) == nullptr)
        return -1;
    uiGraphTop* graph = data->graph;
    switch (operation) {
    case OP_ITEM_MODIFY: return tree_item_modify(tree, graph, name, list);
    case OP_ITEM_INQUIRE:
    case OP_ITEM_RETRIEVE: return tree_item_inquire(tree, graph, name, list);
    case OP_ROW_MODIFY: return tree_row_modify(tree, graph, name, list);
    // Reached by RowInquire and RowRetrieve, which share one reader just as ItemInquire and
    // ItemRetrieve do above.
    default: return tree_row_inquire(tree, graph, name, list);
    }
}

// Deletes several items in one batch, so the display is brought up to date once. A count of 0 is a
// success even with a null array; a negative count is an error.
int delete_items(db_handle tree, uiTreeData* data, int32_t count, const char* const* names)
{
    if (count == 0)
        return 0;
    if (count < 0 || names == nullptr)
        return fail("Tree DeleteItems: No items specified");
    if (data->root == nullptr)
        return fail("Tree: %s does not contain any items", path(tree));
    return batched(data, [&] { return tree_delete_items(tree, count, names); });
}

// ---- Cells --------------------------------------------------------------------------------

int cell_operation(db_handle tree, int32_t operation, const char* item, const char* column, const intptr_t* list)
{
    // Inquire and retrieve differ only in the name shown in messages; both go to
    // tree_cell_inquire.
    const char* caller = operation == OP_CELL_MODIFY    ? "CellModify"
                         : operation == OP_CELL_INQUIRE ? "CellInquire"
                                                        : "CellRetrieve";
    if (item == nullptr)
        return fail("Tree %s: Node name is NULL", caller);
    if (column == nullptr)
        return fail("Tree %s: Column name is NULL", caller);
    return operation == OP_CELL_MODIFY ? tree_cell_modify(tree, item, column, list)
                                       : tree_cell_inquire(tree, item, column, list);
}

// Answers with copies that the caller frees, an empty string standing for no item or no column.
int last_entered_cell(uiTreeData* data, char** item, char** column)
{
    if (item == nullptr)
        return fail("Tree GetLastEnteredCell: Node name is NULL");
    if (column == nullptr)
        return fail("Tree GetLastEnteredCell: Column name is NULL");
    // tree_do_operation calls this before it tests for a Tree record, so the record may be null
    // here.
    if (data == nullptr) {
        *item = nullptr;
        *column = nullptr;
        return -1;
    }
    *item = cstr_dup(data->pointer_item != nullptr ? data->pointer_item->name : "");
    *column = cstr_dup(data->pointer_column != nullptr ? data->pointer_column->name : "");
    return 0;
}

// Sets the item and column that count as last entered. One half may be empty: item "A" with an
// empty column sets the item and clears the column. An unknown name gives -1 and changes nothing.
int set_last_entered_cell(uiTreeData* data, const char* item, const char* column)
{
    // A null in either place, or two empty names, clears the cell.
    if (item == nullptr || column == nullptr || (item[0] == 0 && column[0] == 0)) {
        data->pointer_item = nullptr;
        data->pointer_column = nullptr;
        data->graph->hover = nullptr;
        return 0;
    }
    uiGraphNode* node = item[0] != 0 ? _ui_graph_find_node(data->graph, item) : nullptr;
    TreeColumn* found = column[0] != 0 ? find_column(data, column) : nullptr;
    if ((item[0] != 0 && node == nullptr) || (column[0] != 0 && found == nullptr))
        return -1;
    data->pointer_item = node;
    data->pointer_column = found;
    // The graph keeps its own hover item, which has to match the Tree's pointer item here and in
    // the clearing branch above.
    data->graph->hover = node;
    return 0;
}

// Checks the addresses of the drag and drop cells; both are always empty.
int no_cell(int32_t operation, char** item, char** column)
{
    // Used only in the messages; the two get operations are answered alike.
    const char* caller = operation == OP_GET_DRAG_CELL ? "GetDragCell" : "GetDropCell";
    if (item == nullptr)
        return fail("Tree %s: Node name is NULL", caller);
    if (column == nullptr)
        return fail("Tree %s: Column name is NULL", caller);
    *item = nullptr;
    *column = nullptr;
    return 0;
}

// ---- Columns ------------------------------------------------------------------------------

int column_operation(db_handle tree, uiTreeData* data, int32_t operation, const char* name, const intptr_t* list)
{
    const char* caller = operation == OP_COLUMN_MODIFY    ? "ColumnModify"
                         : operation == OP_COLUMN_INQUIRE ? "ColumnInquire"
                                                          : "ColumnRetrieve";
    if (name == nullptr)
        return fail("Tree %s: Column name is NULL", caller);
    // Found out here so that the message can name the operation; the front end is then given the
    // name, not the column.
    if (find_column(data, name) == nullptr)
        return fail("Tree %s: Column does not exist", caller);
    return operation == OP_COLUMN_MODIFY ? tree_column_modify(tree, name, list) : tree_column_inquire(tree, name, list);
}

// Turns the index into a column name and goes on as the operations by name do.
int column_index_operation(db_handle tree, uiTreeData* data, int32_t operation, int32_t index, const intptr_t* list)
{
    const char* caller = operation == OP_COLUMN_INDEX_MODIFY    ? "ColumnIndexModify"
                         : operation == OP_COLUMN_INDEX_INQUIRE ? "ColumnIndexInquire"
                                                                : "ColumnIndexRetrieve";
    const char* name = tree_column_by_index(data, index);
    if (name == nullptr)
        return fail("Tree %s: Column does not exist", caller);
    return operation == OP_COLUMN_INDEX_MODIFY ? tree_column_modify(tree, name, list)
                                               : tree_column_inquire(tree, name, list);
}

// The common end of the four insert operations. With single set, the one name must be non-empty;
// for a list only the array itself is checked here.
int insert_columns(db_handle tree, uiTreeData* data, const char* caller, const char* relative, int32_t count,
                   const char* const* names, const intptr_t* list, bool single)
{
    // An empty list is a success with nothing to do, while a single insertion has to name its
    // column.
    if (count == 0 && !single)
        return 0;
    if (count <= 0 || names == nullptr || (single && !given(names[0])))
        return fail(single ? "Tree %s: No column specified" : "Tree %s: No columns specified", caller);
    if (given(relative) && find_column(data, relative) == nullptr)
        return fail("Tree %s: Column does not exist", caller);
    return tree_insert_columns(tree, given(relative) ? relative : nullptr, count, names, list);
}

// Deletes the named (or indexed) columns from the last to the first; the
// first failure stops the loop, the columns deleted before it staying
// deleted.
int delete_columns(db_handle tree, uiTreeData* data, int32_t count, const char* const* names, const int32_t* indices,
                   bool by_index)
{
    // Deleting nothing succeeds before any other check, so a count of 0 is accepted with a null
    // array or on a Tree without columns.
    if (count == 0)
        return 0;
    if (count < 0 || (by_index ? indices == nullptr : names == nullptr))
        return fail(by_index ? "Tree DeleteColumnsByIndex: No columns specified"
                             : "Tree DeleteColumns: No columns specified");
    if (tree_column(data) == nullptr)
        return fail("Tree: %s does not contain any columns", path(tree));
    return batched(data, [&] {
        // Going backwards keeps ascending indices valid: for 1 and 3, column 3 goes first and
        // column 1 is still at 1. Forwards, deleting 1 would move the old column 3 to 2.
        for (int32_t i = count - 1; i >= 0; --i) {
            const char* name = nullptr;
            if (by_index) {
                // Looked up inside the loop, so each index refers to the columns as they stand
                // after the deletions before it.
                name = indices[i] >= 0 ? tree_column_by_index(data, indices[i]) : nullptr;
                // A return here leaves only the lambda; batched still ends the batch and flushes.
                if (name == nullptr)
                    return fail("Tree DeleteColumnsByIndex: Column does not exist");
            } else {
                name = names[i];
                if (name == nullptr)
                    return fail("Tree DeleteColumns: Column name if NULL");
            }
            // The tree column shows the items: it cannot go.
            TreeColumn* column = find_column(data, name);
            if (column == nullptr || (column->flags & COLUMN_TREE) != 0 || _ui_tree_col_delete(data, name) != 1)
                return fail("Tree: %s does not contain a column named %s", path(tree), name);
        }
        return 0;
    });
}

// Moves the named columns next to the anchor column; an empty or null anchor is passed on as null.
int move_columns(db_handle tree, uiTreeData* data, const char* caller, const char* anchor, int32_t count,
                 const char* const* names)
{
    if (count == 0)
        return 0;
    if (count < 0 || names == nullptr)
        return fail("Tree %s: No columns specified", caller);
    if (given(anchor) && find_column(data, anchor) == nullptr)
        return fail("Tree %s: Column does not exist", caller);
    // Without an attribute window there is nothing to reorder, and the call succeeds.
    if ((data->flags & TREE_ATTRIBUTE_WINDOW) == 0)
        return 0;
    (void)tree;
    // _ui_tree_col_order answers 1 for success, which is turned into 0; any other answer becomes
    // -1.
    return batched(data, [&] { return _ui_tree_col_order(data, given(anchor) ? anchor : nullptr, names, count) == 1 ? 0 : -1; });
}

// Turns every index into a name before the first move, because a move changes the positions the
// other indices refer to. One bad index therefore leaves all columns in place.
int move_columns_by_index(db_handle tree, uiTreeData* data, int32_t anchor, int32_t count, const int32_t* indices)
{
    if (count == 0)
        return 0;
    if (count < 0 || indices == nullptr)
        return fail("Tree MoveColumnsByIndex: No columns specified");
    const char* anchor_name = nullptr;
    // A negative anchor index means no anchor; one past the last column is an error.
    if (anchor >= 0) {
        anchor_name = tree_column_by_index(data, anchor);
        if (anchor_name == nullptr)
            return fail("Tree MoveColumnsByIndex: Column does not exist");
    }
    std::vector<const char*> names(static_cast<size_t>(count));
    for (int32_t i = count - 1; i >= 0; --i) {
        names[static_cast<size_t>(i)] = indices[i] >= 0 ? tree_column_by_index(data, indices[i]) : nullptr;
        if (names[static_cast<size_t>(i)] == nullptr)
            return fail("Tree MoveColumnsByIndex: Column does not exist");
    }
    // The order of the names is that of the indices, although the loop filled them from the end.
    return move_columns(tree, data, "MoveColumnsByIndex", anchor_name, count, names.data());
}

int column_index(db_handle tree, uiTreeData* data, const char* name, int32_t* index)
{
    (void)tree;
    (void)fail("Tree UI_get_column_index_Op is obsolete - use UI_column_inquire_Op");
    if (name == nullptr)
        return fail("Tree GetColumnIndex: Column name is NULL");
    // Without an address for the answer the call succeeds and does not even check that the column
    // exists.
    if (index == nullptr)
        return 0;
    int32_t before = 0;
    // The columns form a ring closed by the head record, which is no column itself. The tree
    // column is not counted: with the tree column, A and B in the ring, A gives 0 and B gives 1.
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if ((column->flags & COLUMN_TREE) != 0)
            continue;
        if (std::strcmp(column->name, name) == 0) {
            *index = before;
            return 0;
        }
        ++before;
    }
    *index = -1;
    return fail("Tree GetColumnIndex: Column does not exist");
}

// ---- Obsolete item and column operations -----------------------------------------------------

int node_request(uiTreeData* data, int32_t kind, const char* name, const char* parent, const char* before,
                 const char* new_name)
{
    // The braces zero the whole request, so mask and fields not set here read as not given. Names
    // a request has no use for are passed as null.
    TreeNodeRequest request{};
    request.info.request = kind;
    request.info.name = name;
    request.info.parent_name = parent;
    request.info.before_name = before;
    request.new_name = new_name;
    return tree_node_request(data, &request);
}

// Serves the expand and collapse operations. Expanding everything goes straight to the subtree
// walk; the other forms become a modify with the expansion bit alone, which refuses an item that
// has children but is not shown.
int node_expansion(uiTreeData* data, const char* name, bool expand, bool all)
{
    if (expand && all) {
        uiGraphNode* node = name != nullptr ? _ui_graph_find_node(data->graph, name) : nullptr;
        if (node == nullptr)
            return -1;
        tree_expand_subtree(data, node, true);
        tree_flush(data);
        return 0;
    }
    TreeNodeRequest request{};
    request.info.request = NODE_REQ_MODIFY;
    request.info.name = name;
    request.info.mask = GINFO_EXPANDED;
    request.info.expanded = expand ? 1 : 0;
    return tree_node_request(data, &request);
}

// The old node attribute lists: {mask, value} pairs ended by mask 0. Each
// mask names one field of the node description; the name is what the
// obsolete forms report it as (none: reported by neither form).
struct NodeMask {
    uint64_t mask;
    const char* name;
    bool modify_names; // the modify form reports it
    bool inquire_names;
};
// Every mask the old lists may use; node_mask finds an entry by its exact value, so the order is
// free. An entry with both flags false is still a known mask, only without an announcement.
constexpr NodeMask kNodeMasks[] = {
    {GINFO_LABEL, "UI_TREE_NODE_LABEL", true, true},
    {GINFO_HELP, "UI_TREE_NODE_HELPTEXT", true, true},
    {GINFO_PARENTS, "UI_TREE_NODE_PARENT", false, true},
    {GINFO_TYPE, "UI_TREE_NODE_TYPE", true, true},
    {GINFO_CHILD_COUNT, "UI_TREE_NODE_NUM_CHILDREN", false, true},
    {GINFO_CHILDREN, "UI_TREE_NODE_CHILDREN", false, true},
    {GINFO_INDICATE_CHILDREN, "UI_TREE_NODE_HAS_CHILDREN", true, false},
    {GINFO_VISIBLE, "UI_TREE_NODE_VISIBLE", true, true},
    {GINFO_EXPANDED, "UI_TREE_NODE_EXPANDED", true, true},
    {GINFO_SELECTED, "UI_TREE_NODE_SELECTED", true, true},
    {GINFO_USER_DATA, "UI_TREE_NODE_USER_DATA", true, true},
    {GINFO_IMAGE_SHOWN, "", false, false},
    {GINFO_SENSITIVE, "UI_TREE_NODE_SENSITIVE", true, true},
    {GINFO_TYPE_MAKER, "", false, false},
};

// The comparison is for equality, so two masks joined in one pair are not recognised.
const NodeMask* node_mask(uint64_t mask)
{
    for (const NodeMask& known : kNodeMasks) {
        if (known.mask == mask)
            return &known;
    }
    return nullptr;
}

// Puts the pairs of an add (or modify) into the request; -1 after a
// report at the first mask the form cannot set.
int node_pairs(TreeNodeRequest* request, const ui_attr_slot* pairs, bool adding)
{
    uiGraphNodeInfo& info = request->info;
    // The list runs in steps of two slots, mask then value, to the first zero mask; a null list
    // counts as empty.
    for (; pairs != nullptr && pairs[0] != 0; pairs += 2) {
        const auto mask = static_cast<uint64_t>(pairs[0]);
        const ui_attr_slot value = pairs[1];
        const NodeMask* known = node_mask(mask);
        // Only an announcement: the pair is still taken over below. Additions are not announced
        // here, since obsolete_node_add has already reported the whole operation.
        if (!adding && known != nullptr && known->modify_names)
            (void)fail("UI_tree_node_modify_Op of %s is obsolete - use UI_item_modify_Op", known->name);
        switch (mask) {
        case GINFO_LABEL: info.label = out_arg<const char16_t>(value); break;
        case GINFO_HELP: info.help = out_arg<const char16_t>(value); break;
        case GINFO_TYPE: info.type_name = text_arg(value); break;
        case GINFO_INDICATE_CHILDREN: info.indicate_children = int_arg(value); break;
        case GINFO_VISIBLE: info.visible = int_arg(value); break;
        case GINFO_EXPANDED: info.expanded = int_arg(value); break;
        case GINFO_SELECTED: info.selected = int_arg(value); break;
        case GINFO_USER_DATA: info.user_data = out_arg<void>(value); break;
        case GINFO_IMAGE_SHOWN: info.image_shown = int_arg(value); break;
        case GINFO_SENSITIVE: info.sensitive = int_arg(value); break;
        case GINFO_TYPE_MAKER:
            info.type_maker = reinterpret_cast<GraphNodeTypeMakerFn*>(static_cast<intptr_t>(value));
            break;
        case GINFO_PARENTS:
            // The parent of a new item only; a move changes an item's parent.
            if (adding) {
                info.parent_name = text_arg(value);
                // Skips the line that sets the mask bit, because the parent travels in its own
                // field and not as a masked attribute.
                continue;
            }
            // When modifying, a parent is refused like any mask the switch does not handle, such
            // as the number of children.
            [[fallthrough]];
        default:
            return fail("Tree: Node attribute mask 0x%llx cannot be %s", static_cast<unsigned long long>(mask),
                        adding ? "given to a new item" : "modified");
        }
        // Reached only for a value that has been stored, so a set bit means its field is valid.
        info.mask |= mask;
    }
    return 0;
}

int obsolete_node_add(uiTreeData* data, const ui_attr_slot* a, bool before)
{
    (void)fail(before ? "Tree UI_tree_node_add_before_Op is obsolete - use UI_insert_item_Op"
                      : "Tree UI_tree_node_add_Op is obsolete - use UI_insert_item_Op");
    // The slots are name, label, parent, type, then for the "before" form the sibling, and last
    // the pairs, which thus start at slot 4 or 5. The pairs are read last, so a label or type
    // among them replaces the one from the fixed slots.
    TreeNodeRequest request{};
    request.info.request = before ? NODE_REQ_INSERT : NODE_REQ_ADD;
    request.info.name = text_arg(a[0]);
    request.info.label = out_arg<const char16_t>(a[1]);
    // The mask bit is set only for a label that was given; a null one leaves the graph's default.
    if (request.info.label != nullptr)
        request.info.mask |= GINFO_LABEL;
    request.info.parent_name = text_arg(a[2]);
    request.info.type_name = text_arg(a[3]);
    if (given(request.info.type_name))
        request.info.mask |= GINFO_TYPE;
    if (before)
        request.info.before_name = text_arg(a[4]);
    if (node_pairs(&request, a + (before ? 5 : 4), true) == -1)
        return -1;
    return tree_node_request(data, &request);
}

int obsolete_node_modify(uiTreeData* data, const char* name, const ui_attr_slot* pairs)
{
    TreeNodeRequest request{};
    request.info.request = NODE_REQ_MODIFY;
    request.info.name = name;
    // The whole list is read before the request is sent, so one refused pair means that the item
    // is not changed at all.
    if (node_pairs(&request, pairs, false) == -1)
        return -1;
    return tree_node_request(data, &request);
}

// A names array of new copies, ended by none; the caller frees it.
char** copied_names(char* const* names)
{
    // Counts up to the closing null; a null input counts as no names and gives an array holding
    // just the terminator.
    size_t count = 0;
    while (names != nullptr && names[count] != nullptr)
        ++count;
    // One slot more than there are names, for the closing null: two names take three slots.
    auto** copy = static_cast<char**>(getmem_null(sizeof(char*) * (count + 1)));
    if (copy == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        copy[i] = cstr_dup(names[i]);
    copy[count] = nullptr;
    return copy;
}

// Answers the pairs of an inquire through their addresses: texts and name
// arrays as new copies the caller frees.
int obsolete_node_inquire(db_handle tree, const char* name, const ui_attr_slot* pairs)
{
    // Goes over the pairs twice: first to gather all masks into one inquiry, then to hand out the
    // answers. No address is written to unless every mask was accepted and the inquiry succeeded.
    TreeNodeRequest request{};
    request.info.request = NODE_REQ_INQUIRE;
    request.info.name = name;
    for (const ui_attr_slot* at = pairs; at != nullptr && at[0] != 0; at += 2) {
        const auto mask = static_cast<uint64_t>(at[0]);
        const NodeMask* known = node_mask(mask);
        // The type maker can be set but not asked for, so it is refused along with unknown masks.
        if (known == nullptr || mask == GINFO_TYPE_MAKER)
            return fail("Tree: Node attribute mask 0x%llx cannot be inquired", static_cast<unsigned long long>(mask));
        if (known->inquire_names)
            (void)fail("UI_tree_node_inquire_Op of %s is obsolete - use UI_item_inquire_Op", known->name);
        request.info.mask |= mask;
    }
    if (tree_inquire_node(tree, &request) == -1)
        return -1;
    const uiGraphNodeInfo& info = request.info;
    for (const ui_attr_slot* at = pairs; at != nullptr && at[0] != 0; at += 2) {
        const ui_attr_slot address = at[1];
        // A pair without an address was still inquired, but its answer is dropped.
        if (out_arg<void>(address) == nullptr)
            continue;
        switch (static_cast<uint64_t>(at[0])) {
        case GINFO_LABEL: *out_arg<char16_t*>(address) = wcstr_dup(info.label != nullptr ? info.label : u""); break;
        case GINFO_HELP: *out_arg<char16_t*>(address) = wcstr_dup(info.help != nullptr ? info.help : u""); break;
        case GINFO_PARENTS:
            *out_arg<char*>(address) = cstr_dup(info.parent_name != nullptr ? info.parent_name : "");
            break;
        case GINFO_TYPE: *out_arg<char*>(address) = cstr_dup(info.type_name != nullptr ? info.type_name : ""); break;
        case GINFO_CHILD_COUNT: *out_arg<int32_t>(address) = info.child_count; break;
        // An item without children gives an array with only the closing null, not a null pointer,
        // unless memory runs out.
        case GINFO_CHILDREN: *out_arg<char**>(address) = copied_names(info.children); break;
        case GINFO_INDICATE_CHILDREN: *out_arg<int32_t>(address) = info.indicate_children; break;
        case GINFO_VISIBLE: *out_arg<int32_t>(address) = info.visible; break;
        case GINFO_EXPANDED: *out_arg<int32_t>(address) = info.expanded; break;
        case GINFO_SELECTED: *out_arg<int32_t>(address) = info.selected; break;
        case GINFO_USER_DATA: *out_arg<void*>(address) = info.user_data; break;
        case GINFO_IMAGE_SHOWN: *out_arg<int32_t>(address) = info.image_shown; break;
        // Only the sensitive mask can arrive here: the others have their own case, and unknown
        // ones were refused in the first pass.
        default: *out_arg<int32_t>(address) = info.sensitive; break;
        }
    }
    return 0;
}

int set_node_display_attr(uiTreeData* data, const char* item, const char16_t* text, const char* column)
{
    (void)fail("Tree UI_tree_set_node_display_attr_Op is obsolete - use UI_cell_modify_Op");
    // The request holds the address of this local value. That works because the request is carried
    // out before the function returns.
    intptr_t value = reinterpret_cast<intptr_t>(text);
    TreeNodeRequest request{};
    request.info.request = NODE_REQ_MODIFY;
    // The cell bit must be the only one, as tree_node_request compares the whole mask to choose
    // the cell path.
    request.info.mask = GINFO_CELL;
    request.info.name = item;
    request.column = column;
    request.cell_attribute = ATTR_LABEL;
    request.cell_value = &value;
    return tree_node_request(data, &request);
}

// The items shown from the upper of two to the lower in display order,
// both included: their count and a new array of copies of their names.
int viewable_nodes(db_handle tree, uiTreeData* data, const char* first, const char* last, int32_t* count,
                   char*** names)
{
    // The two ends may come in either order and may be the same item. Both must be shown and
    // neither may be the hidden root, or the answer is -1 with a count of 0.
    if (!given(first) || !given(last))
        return fail("Tree GetViewableNodes: Node name is NULL for %s", path(tree));
    if (count == nullptr)
        return fail("Tree GetViewableNodes: Count is NULL for %s", path(tree));
    *count = 0;
    if (names != nullptr)
        *names = nullptr;
    uiGraphNode* ends[] = {_ui_graph_find_node(data->graph, first), _ui_graph_find_node(data->graph, last)};
    for (uiGraphNode* end : ends) {
        if (end == nullptr || !tree_item_shown(end) || (end->flags & NODE_HIDDEN_ROOT) != 0)
            return -1;
    }
    std::vector<const char*> found;
    bool inside = false;
    // The walk goes down the display order and collects between the two ends. For items A, B, C, D
    // and the ends C and A it starts at A, takes B, and stops after C, giving 3.
    for (uiGraphNode* node = data->root; node != nullptr; node = tree_next_shown(node)) {
        const bool end = node == ends[0] || node == ends[1];
        // The first end met opens the range, whichever argument it came from. The continue keeps
        // it from being added again below or taken for the closing end.
        if (end && !inside) {
            inside = true;
            found.push_back(node->name);
            if (ends[0] == ends[1])
                break;
            continue;
        }
        if (!inside || (node->flags & NODE_HIDDEN_ROOT) != 0 || !tree_item_shown(node))
            continue;
        found.push_back(node->name);
        if (end)
            break;
    }
    *count = static_cast<int32_t>(found.size());
    // A caller may ask for the count alone by passing no address for the names.
    if (names != nullptr) {
        // Added after the count was stored, so the closing null that copied_names needs is not
        // counted.
        found.push_back(nullptr);
        *names = copied_names(const_cast<char* const*>(found.data()));
    }
    return *count >= 1 ? 0 : -1;
}

int delete_attr_col(db_handle tree, uiTreeData* data, const char* name)
{
    (void)fail("Tree UI_tree_delete_attr_col_Op is obsolete - use UI_delete_column_Op");
    if (name == nullptr)
        return fail("Tree DeleteAttrCol: Column name is NULL for %s", path(tree));
    TreeColumn* column = find_column(data, name);
    // The tree column shows the items and is treated as if no such column existed.
    if (column == nullptr || (column->flags & COLUMN_TREE) != 0)
        return fail("Tree: %s does not contain a column named %s", path(tree), name);
    // Runs as a batch so that the panes are laid out again if this was the last column that kept
    // the attribute pane open.
    return batched(data, [&] { return _ui_tree_col_delete(data, name) == 1 ? 0 : -1; });
}

// Scrolls the item whose cell shows the child into view (the child listed
// first when it is not yet).
int show_child(uiTreeData* data, db_handle child)
{
    if (!is_realized(data) || child == DB_HANDLE_ERROR)
        return -1;
    const int32_t index = tree_add_cell_component(data, child);
    db_handle component = DB_HANDLE_ERROR;
    uiGraphNode* node = nullptr;
    TreeColumn* column = nullptr;
    // The lookup may succeed for a component that belongs to no item, in which case there is
    // nothing to scroll to.
    if (!tree_cell_component_at(data, index, &component, &node, &column) || node == nullptr)
        return -1;
    return graph_find_node(data->component, node->name, 0);
}

// ---- Drag and drop ------------------------------------------------------------------------

// Marks the item under a point of the Tree as the drop position: whether
// the point lies inside the visible tree pane.
int drag_over(db_handle tree, uiTreeData* data, int32_t point_x, int32_t point_y, int32_t* inside)
{
    uiGraphTop* graph = data->graph;
    // Takes the left decoration and one item height off the point to get a position within the
    // tree pane. With a decoration of 10 and a height of 20, the point 30, 50 becomes 20, 30.
    const int32_t x = point_x - int_or(tree, ATTR_LEFT_DECOR, 0);
    const int32_t y = point_y - int_or(tree, ATTR_LIST_ITEM_HEIGHT, 0);
    const bool in = x >= 0 && y >= 0 && x < graph->visible_width && y < graph->visible_height;
    // The scroll offset is added to turn the pane position into one in the whole graph: y 30
    // scrolled by 100 looks at 130. The real x only decides whether the point is inside and is not
    // passed on.
    uiGraphNode* over = in ? graph->hooks.node_at(graph, -9999, y + graph->v_offset) : nullptr;
    // The marks are redrawn only when the item under the pointer changes, as this runs again and
    // again during a drag.
    if (over != graph->drop) {
        uiGraphNode* old = graph->drop;
        graph->drop = over;
        if (flag(tree, ATTR_AUTO_HIGHLIGHT)) {
            // The new drop item is stored before the redraw, so the old item is drawn without the
            // mark and the new one with it. Either can be null.
            for (uiGraphNode* node : {old, over}) {
                if (node != nullptr)
                    _ui_graph_redraw_node(graph, node);
            }
            tree_flush(data);
        }
    }
    (void)_ui_attr_modify_str(tree, ATTR_TREE_DROP_NODE, over != nullptr ? over->name : "");
    if (inside != nullptr)
        *inside = in ? 1 : 0;
    return 0;
}

int drop_marks_cleared(db_handle tree, uiTreeData* data)
{
    uiGraphTop* graph = data->graph;
    uiGraphNode* old = graph->drop;
    // Cleared before the redraw, or the old item would be drawn as the drop position once more.
    graph->drop = nullptr;
    if (old != nullptr) {
        _ui_graph_redraw_node(graph, old);
        tree_flush(data);
    }
    (void)_ui_graph_drag_finish(graph, 1);
    (void)_ui_attr_modify_str(tree, ATTR_TREE_DROP_NODE, "");
    return 0;
}

// A drag from the pressed item: the item selected alone unless it is
// selected, and the selection reported at once. The Tree stays a drag
// site: the drag layer ends a drag whose source stops being one.
int drag_start(db_handle tree, uiTreeData* data)
{
    uiGraphTop* graph = data->graph;
    uiGraphNode* pressed = graph->pressed;
    // With no pressed item, or a Tree that is no drag site, there is nothing to do, and that is
    // not an error.
    if (pressed == nullptr || !flag(tree, ATTR_VALID_DRAG_SITE))
        return 0;
    // A drag from an item that is already selected leaves the selection as it is, so several
    // selected items can be dragged together.
    if ((pressed->flags & NODE_SELECTED) == 0)
        (void)_ui_graph_select_node(graph, pressed, 1, 1);
    tree_flush(data);
    // With menu selection on, the selection made above is not reported from here.
    if (flag(tree, ATTR_MENU_SELECTION))
        return 0;
    (void)_ui_graph_sync_selected_names(graph);
    (void)_ui_graph_fire_action(graph, 131);
    return 0;
}

// ---- Cell components -----------------------------------------------------------------------

// The component shown in a cell after the checks of the names, or the
// invalid handle after a report.
db_handle cell_child(uiTreeData* data, const char* caller, const char* item, const char* column, bool must_have)
{
    if (item == nullptr) {
        (void)fail("Tree %s: Node name is NULL", caller);
        return static_cast<db_handle>(DB_HANDLE_ERROR);
    }
    if (column == nullptr) {
        (void)fail("Tree %s: Column name is NULL", caller);
        return static_cast<db_handle>(DB_HANDLE_ERROR);
    }
    uiGraphNode* node = _ui_graph_find_node(data->graph, item);
    // An empty column name stands for the tree column, the one that shows the items.
    TreeColumn* found = column[0] != 0 ? find_column(data, column) : tree_column(data);
    // An unknown item or column gives the same invalid handle as an empty cell.
    const db_handle child = node != nullptr && found != nullptr ? tree_cell_component(data, node, found)
                                                                 : static_cast<db_handle>(DB_HANDLE_ERROR);
    // Operations on a present component ask for this report; CellAddComponent does not, since for
    // it an empty cell is the wanted case.
    if (must_have && child == DB_HANDLE_ERROR)
        (void)fail("Tree %s: Cell does not contain a component", caller);
    return child;
}

// Creates a component from the slots after item and column and then ties it to the cell through
// the cell's component attribute.
int cell_add_component(db_handle tree, uiTreeData* data, const ui_attr_slot* a)
{
    const char* item = text_arg(a[0]);
    const char* column = text_arg(a[1]);
    if (item == nullptr)
        return fail("Tree CellAddComponent: Node name is NULL");
    if (column == nullptr)
        return fail("Tree CellAddComponent: Column name is NULL");
    // A cell holds one component, so the check comes before the new one is created.
    if (cell_child(data, "CellAddComponent", item, column, false) != DB_HANDLE_ERROR)
        return fail("Tree CellAddComponent: Cell already contains a component");
    const char* name = text_arg(a[2]);
    // The component must exist before the cell can refer to it by name; if its creation fails the
    // cell is not touched.
    if (tree_add_component(tree, name, static_cast<intptr_t>(a[3]), a + 4) == -1)
        return -1;
    const intptr_t list[] = {ATTR_COMPONENT, reinterpret_cast<intptr_t>(name), 0};
    // The empty column name accepted above is replaced by the tree column's own name for the cell
    // modify.
    return tree_cell_modify(tree, item, column[0] != 0 ? column : TREE_COLUMN_NAME, list);
}

// The kernel's modify, inquire or retrieve of the cell's component, or an
// operation run on it.
int cell_component_operation(uiTreeData* data, int32_t operation, const ui_attr_slot* a)
{
    const char* caller = operation == OP_CELL_COMPONENT_MODIFY    ? "CellComponentModify"
                         : operation == OP_CELL_COMPONENT_INQUIRE ? "CellComponentInquire"
                         : operation == OP_CELL_COMPONENT_RETRIEVE ? "CellComponentRetrieve"
                                                                   : "CellComponentDoOperation";
    // Slots 0 and 1 name the cell; what follows belongs to the component. A missing component has
    // already been reported when -1 is returned.
    const db_handle child = cell_child(data, caller, text_arg(a[0]), text_arg(a[1]), true);
    if (child == DB_HANDLE_ERROR)
        return -1;
    switch (operation) {
    case OP_CELL_COMPONENT_MODIFY: return _ui_krn_appl_vmodify(child, 0, a + 2);
    case OP_CELL_COMPONENT_INQUIRE: return _ui_krn_vinquire(child, a + 2);
    case OP_CELL_COMPONENT_RETRIEVE: return _ui_krn_vretrieve(child, a + 2);
    // For an operation, slot 2 holds its number and its arguments start at slot 3, one later than
    // the attribute lists of the other three.
    default: return _ui_krn_class_do_voperation(child, int_arg(a[2]), const_cast<ui_attr_slot*>(a + 3));
    }
}

int cell_delete_component(db_handle tree, uiTreeData* data, const char* item, const char* column)
{
    const db_handle child = cell_child(data, "CellDeleteComponent", item, column, true);
    if (child == DB_HANDLE_ERROR)
        return -1;
    // The cell leads to the component, which is then deleted by name like any other component of
    // the Tree.
    const char* name = _ui_krn_get_name(child);
    return tree_delete_component(tree, name);
}

// ---- Other small operations -----------------------------------------------------------------

int cursor_pos(db_handle tree, uiTreeData* data, ui_point* point)
{
    // Also called for a Tree without a record; the answer is then 0, 0, as it is when no drop item
    // is marked.
    if (point == nullptr)
        return -1;
    *point = {0, 0};
    const int32_t* pos = nullptr;
    const int32_t count = comp::ints_of(tree, ATTR_CURSOR_POS, &pos);
    uiGraphNode* drop = data != nullptr ? data->graph->drop : nullptr;
    if (count >= 2 && drop != nullptr) {
        // The cursor attribute holds thousandths of the drop item's size: 250 on an item 200 wide
        // gives 50. The product is formed in 64 bits so that a large size cannot overflow before
        // the division.
        point->x = static_cast<int32_t>(static_cast<int64_t>(drop->width) * pos[0] / 1000);
        point->y = static_cast<int32_t>(static_cast<int64_t>(drop->height) * pos[1] / 1000);
    }
    return 0;
}

// The answer goes to the address; the return value only tells whether the question could be asked,
// so an unknown name still returns 0.
int node_exists(uiTreeData* data, const char* name, int32_t* found)
{
    if (name == nullptr || found == nullptr)
        return -1;
    *found = _ui_graph_find_node(data->graph, name) != nullptr ? 1 : 0;
    return 0;
}

int nodetype_exists(uiTreeData* data, const char* name, int32_t* found)
{
    if (name == nullptr || found == nullptr)
        return -1;
    *found = _ui_graph_find_node_type(data->graph, name) != nullptr ? 1 : 0;
    return 0;
}

// Packs the arguments into a record for tree_enum_nodes. A null start name asks for all items.
int enum_nodes(db_handle tree, const char* start, TreeEnumFn* callback, void* user1, void* user2)
{
    TreeEnumRecord record{};
    const char* device = _ui_krn_get_device_name(tree, nullptr);
    const char* name = _ui_krn_get_name(tree);
    // Device and Tree names are copied for the length of the walk and freed after it, so a
    // callback that wants to keep them has to make its own copies.
    record.device = cstr_dup(device != nullptr ? device : "");
    record.tree = cstr_dup(name != nullptr ? name : "");
    record.start = start;
    record.callback = callback;
    record.user1 = user1;
    record.user2 = user2;
    const int result = tree_enum_nodes(tree, &record);
    freemem(record.device);
    freemem(record.tree);
    return result;
}

int item_rect(db_handle tree, uiTreeData* data, const char* name, ui_rect* rect)
{
    (void)fail("Tree UI_get_item_rect_Op is obsolete - use UI_item_inquire_Op");
    // The old operation is an ItemInquire of the rectangle: a list of one attribute with its
    // address, ended by 0.
    const intptr_t list[] = {ATTR_RECTANGLE, reinterpret_cast<intptr_t>(rect), 0};
    return item_operation(tree, data, OP_ITEM_INQUIRE, name, list);
}

// The operations that work on the Tree record: -1 without one.
constexpr int32_t kNeedRecord[] = {
    OP_TREE_SET_SELECTED, OP_INSERT_KEY, OP_INSERT_ITEM, OP_INSERT_ITEM_BY_INDEX, OP_DELETE_ITEM, OP_DELETE_ITEMS,
    OP_ITEM_MODIFY, OP_ITEM_INQUIRE, OP_ITEM_RETRIEVE, OP_ROW_MODIFY, OP_ROW_INQUIRE, OP_ROW_RETRIEVE,
    OP_GET_ITEM_RECT, OP_TREE_ENUM_NODES, OP_TREE_GET_NODES_OF_TYPE, OP_SET_LAST_ENTERED_CELL, OP_TREE_NODE_EXIST,
    OP_TREE_NODETYPE_EXIST, OP_TREE_NODETYPE_ADD, OP_TREE_NODETYPE_MODIFY, OP_TREE_NODETYPE_INQUIRE,
    OP_TREE_NODETYPE_DELETE, OP_TREE_SET_NODE_SCROLL_POS, OP_CELL_MODIFY, OP_CELL_INQUIRE, OP_CELL_RETRIEVE,
    OP_COLUMN_MODIFY, OP_COLUMN_INQUIRE, OP_COLUMN_RETRIEVE, OP_COLUMN_INDEX_MODIFY, OP_COLUMN_INDEX_INQUIRE,
    OP_COLUMN_INDEX_RETRIEVE, OP_INSERT_COLUMN, OP_INSERT_COLUMN_BY_INDEX, OP_INSERT_COLUMNS,
    OP_INSERT_COLUMNS_BY_INDEX, OP_DELETE_COLUMN, OP_DELETE_COLUMNS, OP_DELETE_COLUMN_BY_INDEX,
    OP_DELETE_COLUMNS_BY_INDEX, OP_MOVE_COLUMNS, OP_MOVE_COLUMNS_BY_INDEX, OP_GET_COLUMN_INDEX,
    OP_TREE_SET_NODE_DISPLAY_COMP, OP_CELL_ADD_COMPONENT, OP_CELL_DELETE_COMPONENT, OP_CELL_COMPONENT_MODIFY,
    OP_CELL_COMPONENT_INQUIRE, OP_CELL_COMPONENT_RETRIEVE, OP_CELL_COMPONENT_DO_OPERATION, OP_TREE_DELETE_ATTR_COL,
    OP_TREE_NODE_DELETE, OP_TREE_NODE_MOVE, OP_TREE_NODE_RENAME, OP_TREE_NODE_EXPAND, OP_TREE_NODE_COLLAPSE,
    OP_POPUP_NOTICE, OP_SHOW_CHILD, OP_DRAG_OVER_MENU, OP_DRAG_OVER, OP_DRAG_END, OP_DROP_END, OP_DRAG_START,
    OP_TREE_NODE_ADD, OP_TREE_NODE_ADD_BEFORE, OP_TREE_NODE_MODIFY, OP_TREE_NODE_INQUIRE, OP_TREE_CREATE_ATTR_COL,
    OP_TREE_MODIFY_ATTR_COL, OP_TREE_INQUIRE_ATTR_COL,
    OP_TREE_SET_NODE_DISPLAY_ATTR, OP_TREE_GET_NODE_DISPLAY_ATTR, OP_TREE_GET_VIEWABLE_NODES, OP_GET_POPUP_SCREEN_RECT,
};

} // namespace

// Carries out one operation with its arguments in slots whose meaning depends on the operation.
// The first switch holds those that can be answered without a Tree record, then comes the test for
// the record, and the second switch holds the rest.
int tree_do_operation(db_handle tree, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    uiTreeData* data = tree_data(tree);
    switch (operation) {
    case OP_TREE_RESET_SASH_POS:
        return tree_reset_sash_pos(tree, int_arg(a[0]));
    case OP_TREE_GET_SASH_POS:
        (void)fail("Tree UI_tree_get_sash_pos_Op is obsolete - use UI_sash_position_Attr");
        // The old sash operations are answered through the sash position attribute, so both ways
        // see the same value.
        return tree_inquire(tree, ATTR_SASH_POSITION, out_arg<int32_t>(a[0]), nullptr);
    case OP_TREE_SET_SASH_POS:
        (void)fail("Tree UI_tree_set_sash_pos_Op is obsolete - use UI_sash_position_Attr");
        // The position travels in the pointer argument itself and is not an address.
        return tree_modify(tree, ATTR_SASH_POSITION, reinterpret_cast<const void*>(static_cast<intptr_t>(int_arg(a[0]))), 1);
    case OP_GET_KEY_PRESSED:
        if (out_arg<int32_t>(a[0]) == nullptr)
            return -1;
        *out_arg<int32_t>(a[0]) = int_or(tree, ATTR_KEY_PRESSED, 0);
        return 0;
    case OP_GET_CURSOR_POS:
        return cursor_pos(tree, data, out_arg<ui_point>(a[0]));
    case OP_SET_DRAG_CELL:
    case OP_SET_DROP_CELL:
        return 0;
    case OP_GET_DRAG_CELL:
    case OP_GET_DROP_CELL:
        return no_cell(operation, out_arg<char*>(a[0]), out_arg<char*>(a[1]));
    case OP_GET_LAST_ENTERED_CELL:
        return last_entered_cell(data, out_arg<char*>(a[0]), out_arg<char*>(a[1]));
    case OP_RECORDS_ACTION:
        // A trigger is answered here with 0; other actions leave the switch and go on towards the
        // superclass.
        if (int_arg(a[0]) == UI_ACTION_TRIGGER)
            return 0;
        break;
    case OP_STATE_QUERY:
        // Only this query has an answer of its own; the others go on like any operation the Tree
        // does not know.
        if (int_arg(a[0]) == 3)
            return int_or(tree, ATTR_CLOSING, 0);
        break;
    case OP_RIGHT_BUTTON_MENU:
        return 0;
    case OP_GET_ITEM_FROM_POSITION:
        return tree_get_item_from_position(tree, out_arg<const ui_point>(a[0]), out_arg<char*>(a[1]));
    case OP_GET_DISPLAY_TEXT:
        return tree_get_display_text(tree, out_arg<const ui_point>(a[0]), out_arg<ui_rect>(a[1]),
                                     out_arg<char16_t*>(a[2]), out_arg<char16_t*>(a[3]));
    default:
        break;
    }
    // Without a record or graph, operations in kNeedRecord fail with -1 and the others go to the
    // superclass. A new case below that must not reach the superclass in that state has to be
    // added to the list.
    if (data == nullptr || data->graph == nullptr)
        return std::find(std::begin(kNeedRecord), std::end(kNeedRecord), operation) != std::end(kNeedRecord)
                   ? -1
                   : tree_super_do_operation(tree, operation, arguments);
    switch (operation) {
    case OP_TREE_SET_SELECTED: {
        const TreeSelectRequest request{out_arg<const char* const>(a[0]), int_arg(a[1]), int_arg(a[2]), int_arg(a[3])};
        return tree_modify_tree_selections(tree, &request);
    }
    case OP_INSERT_KEY:
        (void)tree_process_key(data, int_or(tree, ATTR_TREE_ATTRIBUTE_FOCUS, 0), 0, static_cast<uint32_t>(a[0]));
        return 0;
    case OP_INSERT_ITEM:
        // The smallest integer is passed as the index because the place is given by the relative
        // item; InsertItemByIndex does the opposite, passing an index and no item.
        return insert_item(tree, data, text_arg(a[0]), INT32_MIN, text_arg(a[1]), list_at(a, 2));
    case OP_INSERT_ITEM_BY_INDEX:
        return insert_item(tree, data, nullptr, int_arg(a[0]), text_arg(a[1]), list_at(a, 2));
    // A single deletion is a list of one, so a null name is left to tree_delete_items to judge.
    case OP_DELETE_ITEM: {
        const char* name = text_arg(a[0]);
        return delete_items(tree, data, 1, &name);
    }
    case OP_DELETE_ITEMS:
        return delete_items(tree, data, int_arg(a[0]), out_arg<const char* const>(a[1]));
    case OP_ITEM_MODIFY:
    case OP_ITEM_INQUIRE:
    case OP_ITEM_RETRIEVE:
    case OP_ROW_MODIFY:
    case OP_ROW_INQUIRE:
    case OP_ROW_RETRIEVE:
        return item_operation(tree, data, operation, text_arg(a[0]), list_at(a, 1));
    case OP_GET_ITEM_RECT:
        return item_rect(tree, data, text_arg(a[0]), out_arg<ui_rect>(a[1]));
    case OP_TREE_ENUM_NODES:
        return enum_nodes(tree, text_arg(a[0]), reinterpret_cast<TreeEnumFn*>(static_cast<intptr_t>(a[1])),
                          out_arg<void>(a[2]), out_arg<void>(a[3]));
    case OP_TREE_GET_NODES_OF_TYPE:
        // The slots hold the names before the count, while the function takes them the other way
        // round.
        return tree_inquire_nodes_of_type(tree, text_arg(a[0]), out_arg<int32_t>(a[2]), out_arg<char**>(a[1]));
    case OP_SET_LAST_ENTERED_CELL:
        return set_last_entered_cell(data, text_arg(a[0]), text_arg(a[1]));
    case OP_TREE_NODE_EXIST:
        return node_exists(data, text_arg(a[0]), out_arg<int32_t>(a[1]));
    case OP_TREE_NODETYPE_EXIST:
        return nodetype_exists(data, text_arg(a[0]), out_arg<int32_t>(a[1]));
    case OP_TREE_NODETYPE_ADD:
        return tree_nodetype_add(tree, out_arg<const ui_tree_ntype_t>(a[0]));
    case OP_TREE_NODETYPE_MODIFY:
        return _ui_tree_modify_nodetype_op(tree, out_arg<const ui_tree_ntype_t>(a[0]));
    case OP_TREE_NODETYPE_INQUIRE:
        return tree_nodetype_inquire(tree, out_arg<ui_tree_ntype_t>(a[0]));
    case OP_TREE_NODETYPE_DELETE:
        return _ui_tree_delete_nodetype_op(tree, out_arg<const ui_tree_ntype_t>(a[0]));
    case OP_TREE_SET_NODE_SCROLL_POS:
        if (text_arg(a[0]) == nullptr)
            return fail("Tree ScrollPos: Node name is NULL for %s", path(tree));
        return graph_find_node(tree, text_arg(a[0]), int_arg(a[1]));
    case OP_CELL_MODIFY:
    case OP_CELL_INQUIRE:
    case OP_CELL_RETRIEVE:
        return cell_operation(tree, operation, text_arg(a[0]), text_arg(a[1]), list_at(a, 2));
    case OP_COLUMN_MODIFY:
    case OP_COLUMN_INQUIRE:
    case OP_COLUMN_RETRIEVE:
        return column_operation(tree, data, operation, text_arg(a[0]), list_at(a, 1));
    case OP_COLUMN_INDEX_MODIFY:
    case OP_COLUMN_INDEX_INQUIRE:
    case OP_COLUMN_INDEX_RETRIEVE:
        return column_index_operation(tree, data, operation, int_arg(a[0]), list_at(a, 1));
    case OP_INSERT_COLUMN: {
        const char* name = text_arg(a[1]);
        return insert_columns(tree, data, "InsertColumn", text_arg(a[0]), 1, &name, list_at(a, 2), true);
    }
    case OP_INSERT_COLUMN_BY_INDEX: {
        const char* name = text_arg(a[1]);
        const int32_t index = int_arg(a[0]);
        // A negative index means no relative column, while one that finds no column is refused.
        // This keeps a wrong index from passing as the "no place given" case.
        const char* relative = index >= 0 ? tree_column_by_index(data, index) : nullptr;
        if (index >= 0 && relative == nullptr)
            return fail("Tree InsertColumnByIndex: Column does not exist");
        return insert_columns(tree, data, "InsertColumnByIndex", relative, 1, &name, list_at(a, 2), true);
    }
    case OP_INSERT_COLUMNS:
        return insert_columns(tree, data, "InsertColumns", text_arg(a[0]), int_arg(a[1]),
                              out_arg<const char* const>(a[2]), list_at(a, 3), false);
    case OP_INSERT_COLUMNS_BY_INDEX: {
        const int32_t index = int_arg(a[0]);
        // Read in the same way as for a single column inserted by index.
        const char* relative = index >= 0 ? tree_column_by_index(data, index) : nullptr;
        if (index >= 0 && relative == nullptr)
            return fail("Tree InsertColumnsByIndex: Column does not exist");
        return insert_columns(tree, data, "InsertColumnsByIndex", relative, int_arg(a[1]),
                              out_arg<const char* const>(a[2]), list_at(a, 3), false);
    }
    case OP_DELETE_COLUMN: {
        const char* name = text_arg(a[0]);
        return delete_columns(tree, data, 1, &name, nullptr, false);
    }
    case OP_DELETE_COLUMNS:
        return delete_columns(tree, data, int_arg(a[0]), out_arg<const char* const>(a[1]), nullptr, false);
    case OP_DELETE_COLUMN_BY_INDEX: {
        // The address of this local serves as a list of one index, with the names left null.
        const int32_t index = int_arg(a[0]);
        return delete_columns(tree, data, 1, nullptr, &index, true);
    }
    case OP_DELETE_COLUMNS_BY_INDEX:
        return delete_columns(tree, data, int_arg(a[0]), nullptr, out_arg<const int32_t>(a[1]), true);
    case OP_MOVE_COLUMNS:
        return move_columns(tree, data, "MoveColumns", text_arg(a[0]), int_arg(a[1]), out_arg<const char* const>(a[2]));
    case OP_MOVE_COLUMNS_BY_INDEX:
        return move_columns_by_index(tree, data, int_arg(a[0]), int_arg(a[1]), out_arg<const int32_t>(a[2]));
    case OP_GET_COLUMN_INDEX:
        return column_index(tree, data, text_arg(a[0]), out_arg<int32_t>(a[1]));
    case OP_REPLAY_ACTION: {
        const int result = tree_replay_action(tree, int_arg(a[0]), a + 1);
        // The replay answers -2 for an action that is not its own, which passes the operation on;
        // other results are final.
        return result == -2 ? tree_super_do_operation(tree, operation, arguments) : result;
    }
    case OP_DRAG_OVER_MENU:
        // The drag menu is the component's or its nearest ancestor's.
        (void)uiplat::_ui_dnd_show_drag_menu(tree);
        return drag_over(tree, data, int_arg(a[0]), int_arg(a[1]), out_arg<int32_t>(a[2]));
    case OP_DRAG_OVER:
        return drag_over(tree, data, int_arg(a[0]), int_arg(a[1]), out_arg<int32_t>(a[2]));
    case OP_DRAG_END:
    case OP_DROP_END:
        return drop_marks_cleared(tree, data);
    case OP_DRAG_START:
        return drag_start(tree, data);
    case OP_POPUP_NOTICE:
        // The selection the menu is about comes first.
        (void)tree_action_notify(tree);
        (void)_ui_graph_fire_action(data->graph, UI_ACTION_R_BUTTON_ARM);
        return 0;
    case OP_SHOW_CHILD:
        return show_child(data, static_cast<db_handle>(a[0]));
    case OP_TREE_DELETE_ATTR_COL:
        return delete_attr_col(tree, data, text_arg(a[0]));
    case OP_TREE_NODE_ADD:
    case OP_TREE_NODE_ADD_BEFORE:
        // One function serves both forms; the flag decides whether slot 4 is a sibling name or the
        // start of the pairs.
        return obsolete_node_add(data, a, operation == OP_TREE_NODE_ADD_BEFORE);
    case OP_TREE_NODE_MODIFY:
        return obsolete_node_modify(data, text_arg(a[0]), a + 1);
    case OP_TREE_NODE_INQUIRE:
        return obsolete_node_inquire(tree, text_arg(a[0]), a + 1);
    case OP_TREE_CREATE_ATTR_COL:
        return tree_obsolete_column(tree, CDESC_CREATE, text_arg(a[0]), a + 1);
    case OP_TREE_MODIFY_ATTR_COL:
        (void)fail("Tree UI_tree_modify_attr_col_Op is obsolete - use UI_column_modify_Op");
        return tree_obsolete_column(tree, CDESC_MODIFY, text_arg(a[0]), a + 1);
    case OP_TREE_INQUIRE_ATTR_COL:
        (void)fail("Tree UI_tree_inquire_attr_col_Op is obsolete - use UI_column_inquire_Op");
        return tree_obsolete_column(tree, CDESC_INQUIRE, text_arg(a[0]), a + 1);
    case OP_TREE_SET_NODE_DISPLAY_ATTR:
        return set_node_display_attr(data, text_arg(a[0]), out_arg<const char16_t>(a[1]), text_arg(a[2]));
    case OP_TREE_GET_NODE_DISPLAY_ATTR: {
        (void)fail("Tree UI_tree_get_node_display_attr_Op is obsolete - use UI_cell_inquire_Op");
        const int copied = tree_get_node_display_attr(tree, text_arg(a[0]), text_arg(a[1]),
                                                      out_arg<char16_t>(a[2]), int_arg(a[3]));
        // The number copied is both stored, if an address was given, and returned.
        if (out_arg<int32_t>(a[4]) != nullptr)
            *out_arg<int32_t>(a[4]) = copied;
        return copied;
    }
    case OP_GET_POPUP_SCREEN_RECT:
        return tree_column_menu_rect(data, out_arg<ui_rect>(a[0]));
    case OP_TREE_GET_VIEWABLE_NODES:
        return viewable_nodes(tree, data, text_arg(a[0]), text_arg(a[1]), out_arg<int32_t>(a[2]),
                              out_arg<char**>(a[3]));
    case OP_TREE_NODE_DELETE:
        return node_request(data, NODE_REQ_DELETE, text_arg(a[0]), nullptr, nullptr, nullptr);
    case OP_TREE_NODE_MOVE:
        return node_request(data, NODE_REQ_MOVE, text_arg(a[0]), text_arg(a[1]), text_arg(a[2]), nullptr);
    case OP_TREE_NODE_RENAME:
        (void)fail("Tree UI_tree_node_rename_Op is obsolete - use UI_item_modify_Op");
        return node_request(data, NODE_REQ_RENAME, text_arg(a[0]), nullptr, nullptr, text_arg(a[1]));
    case OP_TREE_NODE_EXPAND:
        // Only the one-level form is announced as obsolete; expanding a whole subtree is not.
        if (int_arg(a[1]) == 0)
            (void)fail("UI_tree_node_expand_Op is obsolete - use UI_item_modify_Op");
        return node_expansion(data, text_arg(a[0]), true, int_arg(a[1]) != 0);
    case OP_TREE_NODE_COLLAPSE:
        (void)fail("UI_tree_node_collapse_Op is obsolete - use UI_item_modify_Op");
        // The last argument has no effect here, as node_expansion looks at it only when expanding.
        return node_expansion(data, text_arg(a[0]), false, false);
    case OP_ADD_COMPONENT:
        return tree_add_component(tree, text_arg(a[0]), static_cast<intptr_t>(a[1]), a + 2);
    case OP_DELETE_COMPONENT:
        return tree_delete_component(tree, text_arg(a[0]));
    case OP_TREE_SET_NODE_DISPLAY_COMP:
        (void)fail("Tree UI_tree_set_node_display_comp_Op is obsolete - use UI_item_modify_Op or UI_cell_modify_Op");
        return tree_set_node_display_component(tree, text_arg(a[0]), text_arg(a[1]), text_arg(a[2]));
    case OP_CELL_ADD_COMPONENT:
        return cell_add_component(tree, data, a);
    case OP_CELL_COMPONENT_MODIFY:
    case OP_CELL_COMPONENT_INQUIRE:
    case OP_CELL_COMPONENT_RETRIEVE:
    case OP_CELL_COMPONENT_DO_OPERATION:
        return cell_component_operation(data, operation, a);
    case OP_CELL_DELETE_COMPONENT:
        return cell_delete_component(tree, data, text_arg(a[0]), text_arg(a[1]));
    default:
        // Operations with no case here go to the superclass with their arguments untouched.
        return tree_super_do_operation(tree, operation, arguments);
    }
}

} // namespace tree
