// This module implements the Tree's inquire and modify methods and the
// post-modify step that makes a stored attribute take effect: the
// attributes answered from the live graph and Tree record, those refused,
// those mapped onto others, and the application's update batch.
#include <algorithm>
#include <cstring>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/database/ui_genclass.h"
#include "ui/kernel/krn_validate.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

namespace {

// Turns a null name from the kernel into an empty string, so the result can go straight to a `%s`
// in the error messages below.
const char* attribute_name(db_handle tree, int32_t attribute)
{
    const char* name = _ui_krn_attr_name(tree, attribute);
    return name != nullptr ? name : "";
}

// Reports the attribute by name and yields -1, so a case can return the call directly. Nothing is
// stored.
int refuse_modify(db_handle tree, int32_t attribute)
{
    (void)uimsg_error(UIMSG_APPLICATION, "Cannot modify attribute <%s>", attribute_name(tree, attribute));
    return -1;
}

// `out` must point at an int32_t. Yielding 0 lets an inquire case answer and return success in one
// statement.
int give_int(void* out, int32_t value)
{
    *static_cast<int32_t*>(out) = value;
    return 0;
}

// Hands out a duplicate, so the caller never holds a pointer into a graph node or column. A null
// text is answered as an empty string, not as null.
int give_text(void* out, const char* text)
{
    *static_cast<char**>(out) = cstr_dup(text != nullptr ? text : "");
    return 0;
}

// A new array of copies (getmem), as _ui_attr_free takes it back.
int give_names(void* out, int32_t* count, const std::vector<const char*>& names)
{
    // An empty list is answered with a null array and count 0, without calling getmem for zero
    // bytes. The loop below then has nothing to do.
    auto** copies = names.empty() ? nullptr : static_cast<char**>(getmem(sizeof(char*) * names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        copies[i] = cstr_dup(names[i] != nullptr ? names[i] : "");
    *static_cast<char***>(out) = copies;
    // `count` is optional; a caller that passes null still gets the array.
    if (count != nullptr)
        *count = static_cast<int32_t>(names.size());
    return 0;
}

// The counterpart of give_names for plain integers: one getmem block handed over to the caller, or
// null when the list is empty.
int give_ints(void* out, int32_t* count, const std::vector<int32_t>& values)
{
    auto* copy = values.empty() ? nullptr : static_cast<int32_t*>(getmem(sizeof(int32_t) * values.size()));
    // With no values the range is empty, so the null `copy` is never written through.
    std::copy(values.begin(), values.end(), copy);
    *static_cast<int32_t**>(out) = copy;
    if (count != nullptr)
        *count = static_cast<int32_t>(values.size());
    return 0;
}

// Walks the column ring, whose end is the sentinel `data->head`, and passes over columns marked
// COLUMN_TREE. The name, label, width and visibility inquiries all go through here, so index i
// means the same column in each of their arrays.
template <typename Visit>
void each_attribute_column(uiTreeData* data, Visit visit)
{
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if ((column->flags & COLUMN_TREE) == 0)
            visit(column);
    }
}

// Finds a column by its place in the ring, counted from 0. Unlike each_attribute_column, the count
// includes COLUMN_TREE columns: if one stands first, number 1 is the first attribute column. A
// negative number or one past the end gives null.
TreeColumn* column_at(uiTreeData* data, int32_t number)
{
    int32_t at = 0;
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if (at++ == number)
            return column;
    }
    return nullptr;
}

bool mixed(db_handle tree)
{
    return flag(tree, ATTR_MIXED_VALUE);
}

} // namespace

// Redraws what is on show in both parts of the Tree. Before realization it does nothing, so
// callers need not test for that themselves.
void tree_redraw_panes(uiTreeData* data)
{
    uiGraphTop* graph = data->graph;
    if (!is_realized(data))
        return;
    // The rectangle is in graph coordinates and therefore starts at the scroll offsets: with
    // h_offset 200 and visible_width 300 it spans 200 to 500.
    graph->hooks.redraw_rect(graph, graph->h_offset, graph->v_offset, graph->h_offset + graph->visible_width,
                             graph->v_offset + graph->visible_height);
    if (attribute_pane_shows(data)) {
        // The request has to be recorded in the flags before tree_flush runs, since the flush
        // takes only the Tree record and learns of it from there.
        data->flags |= TREE_ATTR_REDRAW_PENDING;
        tree_flush(data);
    }
}

namespace {

// The application's update batch: 0 opens it, 1 closes it.
void update_batch(uiTreeData* data, bool open)
{
    uiGraphTop* graph = data->graph;
    if (open) {
        // Opening does not nest: a second open changes nothing, and a single close ends the batch
        // however many opens came before it.
        if (data->user_batch != 0)
            return;
        inform("+++++ Enter user batch update");
        data->user_batch = 1;
        // The flag stays on the graph for as long as the application's batch is open; the closing
        // branch takes it off again.
        graph->flags |= GRAPH_DESTROYING;
        return;
    }
    // A close without an open batch must stop here, or it would clear a graph flag that this
    // function had not set.
    if (data->user_batch == 0)
        return;
    inform("----- Leave user batch update");
    data->user_batch = 0;
    // The order matters: the flag comes off first, so that the begin/end pair, the flush and the
    // redraw all run with the graph out of its held state.
    graph->flags &= ~GRAPH_DESTROYING;
    _ui_graph_begin_batch(graph);
    (void)_ui_graph_end_batch(graph);
    tree_flush(data);
    tree_redraw_panes(data);
}

// Reduces a requested link style to 1 or 95. Style 1 stays 1; 95 needs a child indent of at least
// 1 and otherwise becomes 1. Any other style takes the same result as 95 but also asks for
// auto-open when indented: style 0 with indent 1 gives 95 and true, with indent 0 it gives 1 and
// false. An indent that is not set counts as 1.
int32_t normalised_link_style(db_handle tree, int32_t style, bool* auto_open)
{
    const bool indented = int_or(tree, ATTR_TREE_CHILD_INDENT, 1) >= 1;
    *auto_open = false;
    if (style == 1)
        return 1;
    if (style == 95)
        return indented ? 95 : 1;
    *auto_open = indented;
    return indented ? 95 : 1;
}

// Selects columns by name: the names become column numbers, the numbers are checked against the
// selection policy, and only then is ATTR_SELECTED_COLUMNS stored. An early -1 therefore leaves
// the previous selection untouched.
int modify_selected_column_names(db_handle tree, uiTreeData* data, const void* value, int32_t count)
{
    const auto* names = static_cast<const char* const*>(value);
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < count; ++i) {
        // Without a Tree record no name can be resolved, so a non-empty list fails on its first
        // name, while an empty one goes on to the policy check.
        TreeColumn* column = data != nullptr ? find_column(data, names[i]) : nullptr;
        if (column == nullptr)
            return -1;
        numbers.push_back(column_number(data, column));
    }
    // Sorting brings equal numbers together, which std::unique needs. Numbers 3, 1, 3 become 1, 3
    // and n is 2, so the policy counts distinct columns and naming one column twice still passes
    // as a single selection.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const auto n = static_cast<int32_t>(numbers.size());
    // Policy 0 accepts only an empty selection, 1 at most one column, 2 exactly one; other values
    // set no limit. An unset policy counts as 0.
    switch (int_or(tree, ATTR_COLUMN_SELECTION_POLICY, 0)) {
    case 0:
        if (n != 0)
            return -1;
        break;
    case 1:
        if (n > 1)
            return -1;
        break;
    case 2:
        if (n != 1)
            return -1;
        break;
    default:
        break;
    }
    if (_ui_attr_modify(tree, ATTR_SELECTED_COLUMNS, numbers.empty() ? nullptr : numbers.data(), n) == -1)
        return -1;
    if (data != nullptr)
        tree_redraw_panes(data);
    return 0;
}

} // namespace

// ---- Inquire ------------------------------------------------------------------------------------

int tree_inquire(db_handle tree, int32_t attribute, void* value, int32_t* count)
{
    // Both pointers may be null. The scalar cases that need the graph then break out of the switch
    // and are answered from the stored attribute at the end.
    uiTreeData* data = tree_data(tree);
    uiGraphTop* graph = data != nullptr ? data->graph : nullptr;
    // Without a Tree record these attributes are answered as empty arrays, not as errors. Their
    // cases below use `data` or `graph` without a null test, so a new case that does the same must
    // be listed here too.
    const bool arrays = attribute == ATTR_TREE_COLUMNS_NAMES || attribute == ATTR_COLUMN_NAMES ||
                        attribute == ATTR_COLUMN_LABELS || attribute == ATTR_COLUMN_WIDTHS ||
                        attribute == ATTR_COLUMN_VISIBILITIES || attribute == ATTR_SELECTED_COLUMN_NAMES ||
                        attribute == ATTR_VIEWABLE_NAMES;
    if (arrays && data == nullptr) {
        if (count != nullptr)
            *count = 0;
        *static_cast<void**>(value) = nullptr;
        return 0;
    }
    switch (attribute) {
    case ATTR_SELECTION_POLICY:
        if (graph != nullptr)
            return give_int(value, graph->policy);
        break;
    case ATTR_FOCUS:
    case ATTR_TREE_CURRENT_NODE:
        // A graph without a current node answers with an empty string; the stored attribute is
        // consulted only when there is no graph.
        if (graph != nullptr)
            return give_text(value, graph->current != nullptr ? graph->current->name : "");
        break;
    case ATTR_TREE_REDRAW:
        if (graph != nullptr)
            return give_int(value, graph->batch > 0 || data->user_batch != 0 ? 1 : 0);
        break;
    case ATTR_TREE_INITIAL_NODE_NUM:
        if (graph != nullptr)
            return give_int(value, graph->first_node_block);
        break;
    case ATTR_TREE_INC_NODE_NUM:
        if (graph != nullptr)
            return give_int(value, graph->later_node_block);
        break;
    case ATTR_SELECTED_NAMES:
        // The mixed-value test comes before the graph test, so the inquiry is refused in that
        // state even when no graph exists.
        if (mixed(tree)) {
            (void)uimsg_error(UIMSG_UI_INTERNAL,
                              "%s - Cannot inquire attribute %s, of component: %s when it is in mixed-value state",
                              "tree_inquire", attribute_name(tree, attribute), path(tree));
            return -1;
        }
        if (graph != nullptr) {
            char** names = nullptr;
            int32_t n = 0;
            (void)_ui_graph_get_selected_nodes(graph, &names, &n);
            return give_names(value, count, std::vector<const char*>(names, names + n));
        }
        break;
    case ATTR_TREE_COLUMNS_NAMES:
    case ATTR_COLUMN_NAMES: {
        std::vector<const char*> names;
        each_attribute_column(data, [&](TreeColumn* column) { names.push_back(column->name); });
        return give_names(value, count, names);
    }
    case ATTR_COLUMN_LABELS: {
        // The strings are duplicated during the walk and only their pointers are copied into the
        // array below, so array and strings both pass to the caller.
        std::vector<char16_t*> titles;
        each_attribute_column(data, [&](TreeColumn* column) {
            titles.push_back(wcstr_dup(column->title != nullptr ? column->title : u""));
        });
        auto** copies = titles.empty() ? nullptr : static_cast<char16_t**>(getmem(sizeof(char16_t*) * titles.size()));
        std::copy(titles.begin(), titles.end(), copies);
        *static_cast<char16_t***>(value) = copies;
        if (count != nullptr)
            *count = static_cast<int32_t>(titles.size());
        return 0;
    }
    case ATTR_COLUMN_WIDTHS:
    case ATTR_COLUMN_VISIBILITIES: {
        std::vector<int32_t> numbers;
        each_attribute_column(data, [&](TreeColumn* column) {
            // The visibility bit is reduced to 1 or 0, so callers do not depend on the value of
            // COLUMN_VISIBLE.
            numbers.push_back(attribute == ATTR_COLUMN_WIDTHS ? column->chars
                                                              : (column->flags & COLUMN_VISIBLE) != 0 ? 1 : 0);
        });
        return give_ints(value, count, numbers);
    }
    case ATTR_TREE_DRAG_ENABLED:
        // tree_modify redirects this attribute to ATTR_VALID_DRAG_SITE, so the answer has to be
        // read from there.
        return give_int(value, int_or(tree, ATTR_VALID_DRAG_SITE, 0));
    case ATTR_DRAG_ITEM:
        return _ui_genclass_inquire(tree, ATTR_TREE_DRAG_NODE, value, count);
    case ATTR_DROP_ITEM:
        return _ui_genclass_inquire(tree, ATTR_TREE_DROP_NODE, value, count);
    case ATTR_SASH_POSITION:
        // The live percentage counts only while the attribute pane shows; otherwise the initial
        // percentage answers, or 50 if unset. tree_modify makes the same split when writing.
        if (data != nullptr && attribute_pane_shows(data))
            return give_int(value, data->sash_percent);
        return give_int(value, int_or(tree, ATTR_TREE_INITIAL_SASH_PERCENT, 50));
    case ATTR_LAST_ENTERED_ITEM:
        if (value == nullptr) {
            (void)uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL argument found inquiring attribute: %s, for component: %s",
                              "tree_inquire", attribute_name(tree, attribute), path(tree));
            return -1;
        }
        return give_text(value, graph != nullptr && graph->hover != nullptr ? graph->hover->name : "");
    case ATTR_SELECTED_COLUMN_NAMES: {
        const void* items = nullptr;
        // The selection is stored as column numbers, in the numbering that column_at uses, and is
        // translated back to names here.
        const int32_t n = array_of(tree, ATTR_SELECTED_COLUMNS, &items);
        std::vector<const char*> names;
        for (int32_t i = 0; i < n; ++i) {
            // A stored number that no longer matches a column is passed over, so the answer can be
            // shorter than the stored selection.
            if (const TreeColumn* column = column_at(data, static_cast<const int32_t*>(items)[i]))
                names.push_back(column->name);
        }
        return give_names(value, count, names);
    }
    case ATTR_VIEWABLE_NAMES: {
        uiGraphNode** nodes = nullptr;
        const int32_t n = _ui_graph_visible_nodes(graph, &nodes);
        std::vector<const char*> names;
        for (int32_t i = 0; i < n; ++i)
            names.push_back(nodes[i]->name);
        return give_names(value, count, names);
    }
    default:
        break;
    }
    // Reached by attributes without a case of their own and by cases that broke out for want of a
    // graph.
    if (_ui_genclass_inquire(tree, attribute, value, count) == 0)
        return 0;
    (void)uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "tree_inquire",
                      attribute_name(tree, attribute), path(tree));
    return -1;
}

// ---- Modify -----------------------------------------------------------------------------------------

int tree_modify(db_handle tree, int32_t attribute, const void* value, int32_t count)
{
    uiTreeData* data = tree_data(tree);
    const int32_t integer = comp::integer_of(value);
    switch (attribute) {
    case ATTR_ROWS:
    case ATTR_COLUMNS:
    case ATTR_DECORATED:
    case ATTR_MIN_ROWS:
    case ATTR_MIN_COLUMNS:
    case ATTR_SCROLL_BAR_POSITION:
        // These attributes can change only until the Tree is managed. Before that they are
        // validated and stored directly, without passing through tree_post_modify.
        if (is_managed(tree))
            return refuse_modify(tree, attribute);
        if (_ui_krn_validate_int(attribute, integer) == -1)
            return -1;
        return _ui_attr_modify_int(tree, attribute, integer);
    case ATTR_TREE_COLUMNS_NAMES:
    case ATTR_COLUMN_NAMES:
    case ATTR_COLUMN_LABELS:
    case ATTR_COLUMN_WIDTHS:
    case ATTR_COLUMN_VISIBILITIES:
    case ATTR_VIEWABLE_NAMES:
        // tree_inquire builds these answers from the live columns and visible nodes, so there is
        // no stored value for a modify to change.
        return refuse_modify(tree, attribute);
    case ATTR_TREE_NODE_TYPE_NAMES:
    case ATTR_TREE_NODE_TYPE_HELP_TEXTS:
    case ATTR_TREE_NODE_TYPE_PREFIXS:
    case ATTR_TREE_NODE_TYPE_APPENDS:
    case ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES:
    case ATTR_TREE_NODE_TYPE_COLLAPSED_IMAGES:
        (void)uimsg_error(UIMSG_APPLICATION, "Cannot modify attribute <%s>: Use UI_tree_nodetype_modify_Op",
                          attribute_name(tree, attribute));
        return -1;
    case ATTR_TREE_CHILD_INDENT:
    case ATTR_TREE_CHILD_ORDER:
    case ATTR_TREE_INDICATE_CHILDREN:
    case ATTR_TREE_ATTRIBUTE_WINDOW:
    case ATTR_TREE_INITIAL_SASH_PERCENT:
        // Refused with -1 alone; unlike the cases above, no message is reported.
        return -1;
    case ATTR_TREE_LINK_STYLE: {
        // The link style is fixed once the Tree is realized. Until then the normalised style is
        // stored, not the one asked for.
        if (data != nullptr && is_realized(data))
            return refuse_modify(tree, attribute);
        bool auto_open = false;
        const int32_t style = normalised_link_style(tree, integer, &auto_open);
        // Auto-open is only ever switched on here; choosing another style later does not switch it
        // off.
        if (auto_open)
            (void)_ui_attr_modify_int(tree, ATTR_AUTO_OPEN, 1);
        return _ui_attr_modify_int(tree, ATTR_TREE_LINK_STYLE, style);
    }
    case ATTR_FOCUS:
        // Redirected through tree_modify, so the value is stored under ATTR_TREE_CURRENT_NODE and
        // the post-modify step sees that attribute.
        return tree_modify(tree, ATTR_TREE_CURRENT_NODE, value, count);
    case ATTR_TREE_DRAG_ENABLED:
        return tree_modify(tree, ATTR_VALID_DRAG_SITE, value, count);
    case ATTR_TREE_CELL_SEL_NODE:
    case ATTR_TREE_CELL_SEL_COL: {
        const char* name = static_cast<const char*>(value);
        if (data != nullptr) {
            const bool changed = attribute == ATTR_TREE_CELL_SEL_NODE ? _ui_tree_set_cell_selected(data, name, "") != 0
                                                                      : _ui_tree_set_cell_selected(data, "", name) != 0;
            // A redraw is needed only when the selected cell really changed; the attribute is
            // stored in either case.
            if (changed)
                tree_redraw_panes(data);
        }
        return _ui_attr_modify_str(tree, attribute, name != nullptr ? name : "");
    }
    case ATTR_SASH_POSITION: {
        // Out-of-range values are pulled to the nearest limit, not refused.
        const int32_t percent = std::clamp(integer, SASH_LOW, SASH_HIGH);
        if (data == nullptr || !attribute_pane_shows(data))
            return _ui_attr_modify_int(tree, ATTR_TREE_INITIAL_SASH_PERCENT, percent);
        data->sash_percent = percent;
        // The old position is dropped together with the old percentage, so that it cannot stand
        // beside the new one.
        data->sash_position = SASH_UNSET;
        // A Tree that is hidden or not realized just keeps the new percentage in its record, and
        // the call succeeds without a layout.
        if (flag(tree, ATTR_VISIBLE) && is_realized(data))
            return tree_full_relayout(data, false);
        return 0;
    }
    case ATTR_LAST_ENTERED_ITEM: {
        if (data == nullptr)
            return -1;
        uiGraphTop* graph = data->graph;
        // All hover and pointer state is cleared before the name is looked up. Passing no name is
        // thus the way to clear it, and an unknown name returns -1 with the state already cleared.
        graph->hover = graph->hover2 = graph->hover3 = nullptr;
        data->pointer_item = nullptr;
        data->pointer_column = nullptr;
        const char* name = static_cast<const char*>(value);
        if (!given(name))
            return 0;
        uiGraphNode* node = _ui_graph_find_node(graph, name);
        if (node == nullptr)
            return -1;
        graph->hover = node;
        data->pointer_item = node;
        return 0;
    }
    case ATTR_SELECTED_COLUMN_NAMES:
        return modify_selected_column_names(tree, data, value, count);
    default:
        break;
    }
    // For a realized Tree the generic modify receives tree_post_modify as a callback. Otherwise
    // the value is stored first and the step is called here, and a failed store returns before it.
    // tree_post_modify takes no value and reads the stored attribute instead.
    if (comp::is_realized(tree))
        return _ui_genclass_modify(tree, attribute, value, count, nullptr, nullptr, nullptr, tree_post_modify);
    if (_ui_genclass_modify(tree, attribute, value, count, nullptr, nullptr, nullptr, nullptr) == -1)
        return -1;
    return tree_post_modify(tree, attribute);
}

// ---- Post-modify ------------------------------------------------------------------------------------

int tree_post_modify(db_handle tree, int32_t attribute)
{
    uiTreeData* data = tree_data(tree);
    // With no Tree record there is nothing live to update; the stored value stands and the call
    // counts as a success.
    if (data == nullptr)
        return 0;
    uiGraphTop* graph = data->graph;
    switch (attribute) {
    case ATTR_SELECTION_POLICY:
        (void)_ui_graph_set_selpol(graph, int_or(tree, ATTR_SELECTION_POLICY, 1));
        return 0;
    case ATTR_SELECTED_NAMES:
        return tree_apply_selected_names(tree);
    case ATTR_MIXED_VALUE:
        return tree_set_mixed_value(tree, int_or(tree, ATTR_MIXED_VALUE, 0));
    case ATTR_FOCUS:
    case ATTR_TREE_CURRENT_NODE: {
        const char* name = comp::text_or_null(tree, attribute);
        uiGraphNode* node = given(name) ? _ui_graph_find_node(graph, name) : nullptr;
        // A missing name is reported like an unknown one, so this path cannot be used to leave the
        // graph without a current node.
        if (node == nullptr) {
            (void)uimsg_error(UIMSG_UI_INTERNAL, "Node <%s> does not exist - cannot be current Node",
                              name != nullptr ? name : "");
            return -1;
        }
        (void)_ui_graph_set_current_node(graph, node, 1, -1);
        return 0;
    }
    case ATTR_TREE_REDRAW:
        // The value 0 opens the batch and anything else closes it. An unset attribute reads as 1,
        // which does nothing when no batch is open.
        update_batch(data, int_or(tree, ATTR_TREE_REDRAW, 1) == 0);
        return 0;
    case ATTR_TREE_INITIAL_NODE_NUM:
        // Block sizes are kept at 1 or more: a stored 0 or -5 becomes 1. tree_inquire reports this
        // corrected graph value, not the stored one.
        graph->first_node_block = std::max(int_or(tree, attribute, 1), 1);
        return 0;
    case ATTR_TREE_INC_NODE_NUM:
        graph->later_node_block = std::max(int_or(tree, attribute, 1), 1);
        return 0;
    case ATTR_TREE_DRAG_NODE:
    case ATTR_DRAG_ITEM:
    case ATTR_TREE_DROP_NODE:
    case ATTR_DROP_ITEM: {
        const char* name = comp::text_or_null(tree, attribute);
        // Unlike the current node, an unknown or missing name is no error here: it sets the
        // pressed or drop node to null.
        uiGraphNode* node = given(name) ? _ui_graph_find_node(graph, name) : nullptr;
        if (attribute == ATTR_TREE_DRAG_NODE || attribute == ATTR_DRAG_ITEM)
            graph->pressed = node;
        else
            graph->drop = node;
        return 0;
    }
    case ATTR_TREE_DRAG_ENABLED:
    case ATTR_VALID_DRAG_SITE: {
        // Both attributes are served from ATTR_VALID_DRAG_SITE, and the drop site follows it, so
        // enabling drags also enables drops.
        const int32_t on = int_or(tree, ATTR_VALID_DRAG_SITE, 0);
        (void)_ui_attr_modify_int(tree, ATTR_VALID_DROP_SITE, on);
        // Only the bit of value 8 is changed and the other drop types survive: 5 becomes 13 when
        // switched on, and 13 becomes 5 when switched off.
        const int32_t types = int_or(tree, ATTR_VALID_DROP_TYPES, 0);
        (void)_ui_attr_modify_int(tree, ATTR_VALID_DROP_TYPES, on != 0 ? types | 8 : types & ~8);
        return 0;
    }
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_SHOW_GRID:
    case ATTR_AUTO_SENSITIVE:
    case ATTR_ALTERNATE_COLOR:
        if (is_realized(data))
            (void)tree_sysdep().refresh(data, 1);
        return 0;
    case ATTR_SENSITIVE:
        tree_redraw_panes(data);
        return 0;
    case ATTR_HIGHLIGHT:
        // The frame shows the highlight.
        if (is_realized(data))
            (void)tree_sysdep().refresh(data, 0);
        return 0;
    case ATTR_TREE_DISPLAY_ROOT: {
        uiGraphNode* root = data->root;
        if (root == nullptr)
            return 0;
        const bool shown = flag(tree, ATTR_TREE_DISPLAY_ROOT);
        // The node flag means hidden while the attribute means shown, hence the comparison with 0.
        // Returning when they already agree is what makes the XOR below a correct set or clear.
        if (((root->flags & NODE_HIDDEN_ROOT) == 0) == shown)
            return 0;
        _ui_graph_begin_batch(graph);
        root->flags ^= NODE_HIDDEN_ROOT;
        // Hiding or showing the root changes which nodes are visible, so the cached list must go
        // before the layout is computed again.
        _ui_graph_drop_visible_cache(graph);
        _ui_graph_relayout(graph);
        (void)_ui_graph_end_batch(graph);
        tree_flush(data);
        return 0;
    }
    case ATTR_TREE_MULTI_CELL_HLIGHT: {
        const bool on = flag(tree, attribute);
        // Leaves when the flag already has the wanted value; otherwise the XOR below would flip it
        // the wrong way.
        if (((data->flags & TREE_MULTI_CELL_HLIGHT) != 0) == on)
            return 0;
        data->flags ^= TREE_MULTI_CELL_HLIGHT;
        _ui_graph_begin_batch(graph);
        // The selected nodes are queued whether the highlight goes on or off, since their cells
        // look different either way.
        for (uiGraphNode* node = graph->sel_first; node != nullptr; node = node->sel_next)
            tree_queue_cell_redraw(data, node);
        // The node of the selected cell may lie outside the selection list, so it is queued
        // separately, and only when the highlight is switched on.
        if (on) {
            const char* item = comp::text_or_null(tree, ATTR_TREE_CELL_SEL_NODE);
            if (uiGraphNode* node = given(item) ? _ui_graph_find_node(graph, item) : nullptr)
                tree_queue_cell_redraw(data, node);
        }
        (void)_ui_graph_end_batch(graph);
        tree_flush(data);
        return 0;
    }
    case ATTR_TREE_COLOR_STRIP:
        // Before realization nothing has been laid out or drawn, so the stored value is enough.
        if (is_realized(data)) {
            _ui_graph_begin_batch(graph);
            _ui_graph_relayout(graph);
            (void)_ui_graph_end_batch(graph);
            tree_redraw_panes(data);
        }
        return 0;
    case ATTR_LABEL: {
        // The Tree's label is shown as the title of the column named TREE_COLUMN_NAME. The mask
        // limits the change to the title, and the other fields of the descriptor stay zero.
        TreeColumnDesc desc{};
        desc.name = TREE_COLUMN_NAME;
        desc.action = CDESC_MODIFY;
        desc.mask = CDESC_TITLE;
        const char16_t* label = comp::wide_text_or_null(tree, ATTR_LABEL);
        desc.title = label != nullptr ? label : u"";
        // The column call signals success with 1, which is translated to this module's 0; any
        // other result becomes -1.
        return _ui_tree_col_modify(data, &desc) == 1 ? 0 : -1;
    }
    case ATTR_TREE_ATTRIBUTE_FOCUS:
        if (is_realized(data))
            (void)tree_set_focus(tree);
        return 0;
    default:
        // Attributes without a case need no live update; storing them was all there was to do.
        return 0;
    }
}

} // namespace tree
