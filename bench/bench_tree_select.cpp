// The Tree's selection on 100,000 items under 100 expanded parents (one
// root above them) under the extended policy: every item selected by its
// node type, a Shift-click range from the first item to the last, and the
// selection cleared. The peer does the same with GTK 3: a GtkTreeView over
// a GtkTreeStore of the same rows, expanded, with GtkTreeSelection's
// select_all, select_range and unselect_all. The GTK rows need the X server
// of DISPLAY and are skipped without it. Each row reports its time per
// selection, the clear that follows it untimed (the clear row times the
// clear alone).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

// The graph, the names and the expected selection counts below are sized from these two numbers,
// so changing one keeps them consistent: 100 parents of 1,000 give 100,000 items.
constexpr int32_t kParents = 100;
constexpr int32_t kPerParent = 1000;
constexpr int32_t kItems = kParents * kPerParent;

// Plain pointers with no destructor: each benchmark that calls build_ours has to end with
// free_ours. The nodes in first and last belong to the graph and are not freed on their own.
struct OurTree {
    uiGraphTop* graph = nullptr;
    tree::uiTreeData* data = nullptr;
    uiGraphNode* first = nullptr;
    uiGraphNode* last = nullptr;
};

// Builds the whole tree before any timing starts. The steps depend on one another: the graph and
// the tree data are linked, the item type is registered, the nodes are added within one batch, and
// the selection policy is set once the batch has ended.
OurTree build_ours()
{
    OurTree t;
    // Room for each node added below: 100,000 items, 100 parents and the root, 100,101 in all.
    t.graph = _ui_graph_alloc_top(kItems + kParents + 1);
    t.data = tree::_ui_tree_alloc_tree_data();
    // The two structures point at each other, here and through graph->tree; free_ours has to undo
    // that link.
    t.data->graph = t.graph;
    t.data->component = DB_HANDLE_ERROR;
    t.graph->tree = t.data;
    // The type has to exist before the nodes that name it. select_by_type later passes the same
    // "Item" string, so the two spellings must agree.
    uiGraphNodeTypeDesc item_type{};
    item_type.name = "Item";
    (void)_ui_graph_add_node_type(t.graph, &item_type);
    _ui_graph_begin_batch(t.graph);
    // Adds one node and, when a parent is given, the link from that parent to it. The name is
    // passed as a pointer into the caller's string, which lives until the call returns even when
    // it is a temporary.
    auto add = [&](const std::string& name, const char* type, uiGraphNode* parent) {
        uiGraphNodeInfo info{};
        info.name = name.c_str();
        info.type_name = type;
        int created = 0;
        uiGraphNode* node = _ui_graph_add_node(t.graph, &info, &created);
        if (parent != nullptr)
            (void)_ui_graph_add_link(t.graph, nullptr, nullptr, parent, node, nullptr, 0);
        return node;
    };
    // The root and the parents get no type name, so a selection by "Item" should count exactly the
    // 100,000 items.
    uiGraphNode* root = add("root", nullptr, nullptr);
    t.data->root = root;
    (void)_ui_graph_expand_node(root);
    for (int32_t p = 0; p < kParents; ++p) {
        uiGraphNode* parent = add("parent" + std::to_string(p), nullptr, root);
        (void)_ui_graph_expand_node(parent);
        for (int32_t i = 0; i < kPerParent; ++i) {
            // The number runs on across parents, so each name is different: parent 2, child 5
            // becomes item2005.
            uiGraphNode* item = add("item" + std::to_string(p * kPerParent + i), "Item", parent);
            if (t.first == nullptr)
                t.first = item;
            // Overwritten on each pass while first is set only once, which leaves first at item0
            // and last at item99999, the two ends of the Shift-click range.
            t.last = item;
        }
    }
    (void)_ui_graph_end_batch(t.graph);
    (void)_ui_graph_set_selpol(t.graph, 4);
    return t;
}

void free_ours(OurTree& t)
{
    // The link is cut before the tree data goes, so the graph is never left holding a pointer to
    // freed data while it is being freed itself.
    t.graph->tree = nullptr;
    tree::_ui_tree_free_tree_data(t.data);
    _ui_graph_free_top(t.graph);
}

// As the selection request does it: under the guard, by the node type.
void select_by_type(OurTree& t)
{
    // The flag is raised only around the call and then masked out again, which leaves the other
    // flag bits as they were.
    t.graph->flags |= GRAPH_APPL_SELECTING;
    (void)tree::tree_set_node_type_selected(t.data, "Item", 1);
    t.graph->flags &= ~GRAPH_APPL_SELECTING;
}

// Puts the anchor on the first item by hand, in place of a plain click, so that the Shift-click on
// the last item always spans the same rows. It is set on each call, so the range doesn't depend on
// what the previous clear left in the anchor.
void shift_range(OurTree& t)
{
    t.graph->anchor = t.first;
    (void)_ui_graph_click_select(t.graph, t.last, GRAPH_MOD_SHIFT, 0);
}

// Times the selection plus one integer comparison. The clear runs with the clock stopped, so each
// pass begins with nothing selected and has the full work to do.
void BM_TreeSelectByType_ours(benchmark::State& state)
{
    OurTree t = build_ours();
    for (auto _ : state) {
        select_by_type(t);
        if (t.graph->sel_count != kItems)
            state.SkipWithError("not every item was selected");
        state.PauseTiming();
        (void)_ui_graph_clear_node_selection(t.graph);
        state.ResumeTiming();
    }
    free_ours(t);
}

void BM_TreeShiftRange_ours(benchmark::State& state)
{
    OurTree t = build_ours();
    for (auto _ : state) {
        shift_range(t);
        // The range takes in the parent rows lying between the items: parent1 to parent99 are
        // inside it, while the root and parent0 come above the first item. That makes 100,000 + 99
        // = 100,099 rows.
        if (t.graph->sel_count != kItems + kParents - 1)
            state.SkipWithError("the range is not every row from the first item to the last");
        state.PauseTiming();
        (void)_ui_graph_clear_node_selection(t.graph);
        state.ResumeTiming();
    }
    free_ours(t);
}

// The reverse of the two above: selecting is the untimed preparation and the clear is what is
// measured. Without selecting again on each pass, later passes would clear an empty selection.
void BM_TreeClear_ours(benchmark::State& state)
{
    OurTree t = build_ours();
    for (auto _ : state) {
        state.PauseTiming();
        select_by_type(t);
        state.ResumeTiming();
        (void)_ui_graph_clear_node_selection(t.graph);
        if (t.graph->sel_count != 0)
            state.SkipWithError("the selection was not cleared");
    }
    free_ours(t);
}

// ---- GTK 3 -----------------------------------------------------------------------------------

bool gtk_ready(benchmark::State& state)
{
    // Evaluated once and shared by the three GTK benchmarks. The && keeps gtk_init_check from
    // being called at all when DISPLAY is unset.
    static const bool started = std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr);
    if (!started)
        state.SkipWithError("GTK needs the X server of DISPLAY");
    return started;
}

// Holds one reference each to the store and the view and owns both paths. The selection object
// belongs to the view and is only borrowed, so it is valid no longer than the view is.
struct GtkTree {
    GtkTreeStore* store = nullptr;
    GtkWidget* view = nullptr;
    GtkTreeSelection* selection = nullptr;
    GtkTreePath* first = nullptr;
    GtkTreePath* last = nullptr;
};

GtkTree build_gtk()
{
    GtkTree t;
    t.store = gtk_tree_store_new(1, G_TYPE_STRING);
    GtkTreeIter root;
    // Position -1 appends the row; the column and value pairs that follow are closed by the final
    // -1.
    gtk_tree_store_insert_with_values(t.store, &root, nullptr, -1, 0, "root", -1);
    for (int32_t p = 0; p < kParents; ++p) {
        GtkTreeIter parent;
        const std::string parent_name = "parent" + std::to_string(p);
        gtk_tree_store_insert_with_values(t.store, &parent, &root, -1, 0, parent_name.c_str(), -1);
        for (int32_t i = 0; i < kPerParent; ++i) {
            GtkTreeIter item;
            const std::string name = "item" + std::to_string(p * kPerParent + i);
            gtk_tree_store_insert_with_values(t.store, &item, &parent, -1, 0, name.c_str(), -1);
        }
    }
    t.view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(t.store));
    // A new widget carries a floating reference, and this one is never put into a container that
    // would take it over. Sinking it makes the reference ours, to be dropped in free_gtk.
    g_object_ref_sink(t.view);
    // Has to follow the filling of the store, since it expands only the rows that exist by then.
    // Items under a collapsed parent would not be rows of the view and so could not be selected.
    gtk_tree_view_expand_all(GTK_TREE_VIEW(t.view));
    t.selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(t.view));
    // Selecting all rows or a range requires the multiple mode; the default mode allows a single
    // row.
    gtk_tree_selection_set_mode(t.selection, GTK_SELECTION_MULTIPLE);
    // Each index picks a child one level further down and -1 ends the list: 0:0:0 is item0, and
    // the last path, 0:99:999, is item99999.
    t.first = gtk_tree_path_new_from_indices(0, 0, 0, -1);
    t.last = gtk_tree_path_new_from_indices(0, kParents - 1, kPerParent - 1, -1);
    return t;
}

void free_gtk(GtkTree& t)
{
    gtk_tree_path_free(t.first);
    gtk_tree_path_free(t.last);
    g_object_unref(t.view);
    g_object_unref(t.store);
}

void BM_TreeSelectAll_gtk(benchmark::State& state)
{
    if (!gtk_ready(state))
        return;
    GtkTree t = build_gtk();
    for (auto _ : state) {
        gtk_tree_selection_select_all(t.selection);
        state.PauseTiming();
        // A lower bound only, because GTK selects the root and the parents too: 100,101 rows
        // against the 100,000 items. Counting is done with the clock stopped, as is the clear.
        if (gtk_tree_selection_count_selected_rows(t.selection) < kItems)
            state.SkipWithError("not every row was selected");
        gtk_tree_selection_unselect_all(t.selection);
        state.ResumeTiming();
    }
    free_gtk(t);
}

void BM_TreeSelectRange_gtk(benchmark::State& state)
{
    if (!gtk_ready(state))
        return;
    GtkTree t = build_gtk();
    for (auto _ : state) {
        gtk_tree_selection_select_range(t.selection, t.first, t.last);
        state.PauseTiming();
        // The same 100,099 rows as in BM_TreeShiftRange_ours, which shows that both ranges cover
        // equal work.
        if (gtk_tree_selection_count_selected_rows(t.selection) != kItems + kParents - 1)
            state.SkipWithError("the range is not every row from the first item to the last");
        gtk_tree_selection_unselect_all(t.selection);
        state.ResumeTiming();
    }
    free_gtk(t);
}

void BM_TreeUnselectAll_gtk(benchmark::State& state)
{
    if (!gtk_ready(state))
        return;
    GtkTree t = build_gtk();
    for (auto _ : state) {
        state.PauseTiming();
        gtk_tree_selection_select_all(t.selection);
        state.ResumeTiming();
        gtk_tree_selection_unselect_all(t.selection);
    }
    free_gtk(t);
}

} // namespace

// Registered in pairs, so each of our rows is printed directly above its GTK counterpart.
BENCHMARK(BM_TreeSelectByType_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeSelectAll_gtk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeShiftRange_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeSelectRange_gtk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeClear_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeUnselectAll_gtk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
