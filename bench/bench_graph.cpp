// The Tree's graph engine on a hierarchy of 100,000 named nodes, six levels
// deep (seven children a node, the sixth level cut at the total): built,
// every node looked up by name, and every branch node expanded and
// collapsed with the display order walked in between. The peer does the
// same work with GTK 3: a GtkTreeStore of the same rows, a GHashTable of
// the names to row references (a lookup reaches the row's iterator), and
// an unrealised GtkTreeView that expands, collapses and walks its visible
// rows. The GTK rows need the X server of DISPLAY and are skipped without
// it. Each row reports its time per whole pass.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/trees/graph.h"

namespace {

constexpr int32_t kNodes = 100000;
constexpr int32_t kFanOut = 7;

// Node i's parent index (-1 for the roots) in breadth-first order.
struct Shape {
    std::vector<std::string> names;
    std::vector<int32_t> parents;
    std::vector<char> branch;
};

const Shape& shape()
{
    static const Shape built = [] {
        Shape s;
        s.names.reserve(kNodes);
        s.parents.reserve(kNodes);
        for (int32_t i = 0; i < kNodes; ++i) {
            s.names.push_back("node" + std::to_string(i));
            s.parents.push_back(i < kFanOut ? -1 : (i - kFanOut) / kFanOut);
        }
        s.branch.assign(kNodes, 0);
        for (int32_t i = kFanOut; i < kNodes; ++i)
            s.branch[s.parents[i]] = 1;
        return s;
    }();
    return built;
}

uiGraphTop* build_graph()
{
    const Shape& s = shape();
    uiGraphTop* graph = _ui_graph_alloc_top(kNodes);
    std::vector<uiGraphNode*> nodes(kNodes);
    _ui_graph_begin_batch(graph);
    for (int32_t i = 0; i < kNodes; ++i) {
        uiGraphNodeInfo info{};
        info.name = s.names[i].c_str();
        int created = 0;
        nodes[i] = _ui_graph_add_node(graph, &info, &created);
        if (s.parents[i] >= 0) {
            (void)_ui_graph_add_link(graph, nullptr, nullptr, nodes[s.parents[i]], nodes[i], nullptr, 0);
            // Under a collapsed parent, as the Tree keeps its items.
            (void)_ui_graph_set_node_visible(nodes[i], 0);
        }
    }
    (void)_ui_graph_end_batch(graph);
    return graph;
}

void BM_GraphBuild_ours(benchmark::State& state)
{
    for (auto _ : state) {
        uiGraphTop* graph = build_graph();
        benchmark::DoNotOptimize(graph->node_count);
        state.PauseTiming();
        _ui_graph_free_top(graph);
        state.ResumeTiming();
    }
}

void BM_GraphLookup_ours(benchmark::State& state)
{
    uiGraphTop* graph = build_graph();
    const Shape& s = shape();
    for (auto _ : state) {
        int64_t found = 0;
        for (const std::string& name : s.names)
            found += _ui_graph_find_node(graph, name.c_str()) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(found);
        if (found != kNodes)
            state.SkipWithError("a node was not found");
    }
    _ui_graph_free_top(graph);
}

int64_t walk_graph(uiGraphTop* graph)
{
    int64_t rows = 0;
    for (uiGraphNode* root = graph->active->next; root != graph->active && _ui_graph_parent(root) == nullptr;
         root = root->next) {
        for (uiGraphNode* node = root; node != nullptr; node = _ui_graph_next_visible(node))
            ++rows;
    }
    return rows;
}

// Expanding shows the children and collapsing hides them, as the Tree does;
// parents come before their children in the branch list.
void expand_all(uiGraphTop* graph, const std::vector<uiGraphNode*>& branches)
{
    _ui_graph_begin_batch(graph);
    for (uiGraphNode* node : branches) {
        (void)_ui_graph_expand_node(node);
        for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child))
            (void)_ui_graph_set_node_visible(child, 1);
    }
    (void)_ui_graph_end_batch(graph);
}

void collapse_all(uiGraphTop* graph, const std::vector<uiGraphNode*>& branches)
{
    _ui_graph_begin_batch(graph);
    for (auto at = branches.rbegin(); at != branches.rend(); ++at) {
        for (uiGraphNode* child = _ui_graph_first_child(*at); child != nullptr; child = _ui_graph_next_sibling(child))
            (void)_ui_graph_set_node_visible(child, 0);
        (void)_ui_graph_collapse_node(*at);
    }
    (void)_ui_graph_end_batch(graph);
}

void BM_GraphExpandWalkCollapse_ours(benchmark::State& state)
{
    uiGraphTop* graph = build_graph();
    std::vector<uiGraphNode*> branches;
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (node->children > 0)
            branches.push_back(node);
    }
    for (auto _ : state) {
        expand_all(graph, branches);
        const int64_t rows = walk_graph(graph);
        collapse_all(graph, branches);
        benchmark::DoNotOptimize(rows);
        if (rows != kNodes)
            state.SkipWithError("the walk missed nodes");
    }
    _ui_graph_free_top(graph);
}

// ---- GTK 3 ---------------------------------------------------------------------------

bool gtk_ready(benchmark::State& state)
{
    static const bool started = std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr);
    if (!started)
        state.SkipWithError("no X server for GTK");
    return started;
}

struct GtkTree {
    GtkTreeStore* store = nullptr;
    GHashTable* names = nullptr;
    std::vector<GtkTreeRowReference*> references; // in order of making
};

GtkTree build_gtk()
{
    const Shape& s = shape();
    GtkTree tree;
    tree.store = gtk_tree_store_new(1, G_TYPE_STRING);
    tree.names = g_hash_table_new(g_str_hash, g_str_equal);
    tree.references.reserve(kNodes);
    std::vector<GtkTreeIter> iters(kNodes);
    for (int32_t i = 0; i < kNodes; ++i)
        gtk_tree_store_insert_with_values(tree.store, &iters[i], s.parents[i] >= 0 ? &iters[s.parents[i]] : nullptr,
                                          -1, 0, s.names[i].c_str(), -1);
    // The references are made once every row is in: each row inserted
    // later would update every reference made before it.
    for (int32_t i = 0; i < kNodes; ++i) {
        GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(tree.store), &iters[i]);
        GtkTreeRowReference* reference = gtk_tree_row_reference_new(GTK_TREE_MODEL(tree.store), path);
        tree.references.push_back(reference);
        g_hash_table_insert(tree.names, const_cast<char*>(s.names[i].c_str()), reference);
        gtk_tree_path_free(path);
    }
    return tree;
}

void free_gtk(GtkTree& tree)
{
    g_hash_table_destroy(tree.names);
    // The model keeps its references newest first: freed from the newest,
    // each leaves from the head of that list.
    for (auto at = tree.references.rbegin(); at != tree.references.rend(); ++at)
        gtk_tree_row_reference_free(*at);
    g_object_unref(tree.store);
}

void BM_GraphBuild_peer(benchmark::State& state)
{
    if (!gtk_ready(state))
        return;
    for (auto _ : state) {
        GtkTree tree = build_gtk();
        benchmark::DoNotOptimize(tree.store);
        state.PauseTiming();
        free_gtk(tree);
        state.ResumeTiming();
    }
}

void BM_GraphLookup_peer(benchmark::State& state)
{
    if (!gtk_ready(state))
        return;
    GtkTree tree = build_gtk();
    const Shape& s = shape();
    for (auto _ : state) {
        int64_t found = 0;
        for (const std::string& name : s.names) {
            auto* reference = static_cast<GtkTreeRowReference*>(g_hash_table_lookup(tree.names, name.c_str()));
            GtkTreePath* path = gtk_tree_row_reference_get_path(reference);
            GtkTreeIter iter;
            found += gtk_tree_model_get_iter(GTK_TREE_MODEL(tree.store), &iter, path) ? 1 : 0;
            gtk_tree_path_free(path);
        }
        benchmark::DoNotOptimize(found);
        if (found != kNodes)
            state.SkipWithError("a row was not found");
    }
    free_gtk(tree);
}

// Every row the view shows, depth first through the expanded rows.
int64_t walk_gtk(GtkTreeView* view, GtkTreeModel* model, GtkTreeIter* parent, GtkTreePath* path)
{
    int64_t rows = 0;
    GtkTreeIter child;
    if (!gtk_tree_model_iter_children(model, &child, parent))
        return 0;
    gtk_tree_path_down(path);
    do {
        ++rows;
        if (gtk_tree_view_row_expanded(view, path))
            rows += walk_gtk(view, model, &child, path);
        gtk_tree_path_next(path);
    } while (gtk_tree_model_iter_next(model, &child));
    gtk_tree_path_up(path);
    return rows;
}

void BM_GraphExpandWalkCollapse_peer(benchmark::State& state)
{
    if (!gtk_ready(state))
        return;
    GtkTree tree = build_gtk();
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(tree.store));
    g_object_ref_sink(view);
    const Shape& s = shape();
    std::vector<GtkTreePath*> branches;
    for (int32_t i = 0; i < kNodes; ++i) {
        if (!s.branch[i])
            continue;
        auto* reference = static_cast<GtkTreeRowReference*>(g_hash_table_lookup(tree.names, s.names[i].c_str()));
        branches.push_back(gtk_tree_row_reference_get_path(reference));
    }
    for (auto _ : state) {
        for (GtkTreePath* path : branches)
            gtk_tree_view_expand_row(GTK_TREE_VIEW(view), path, FALSE);
        GtkTreePath* path = gtk_tree_path_new();
        const int64_t rows = walk_gtk(GTK_TREE_VIEW(view), GTK_TREE_MODEL(tree.store), nullptr, path);
        gtk_tree_path_free(path);
        // Deepest first: collapsing a row forgets its children's states.
        for (auto at = branches.rbegin(); at != branches.rend(); ++at)
            gtk_tree_view_collapse_row(GTK_TREE_VIEW(view), *at);
        benchmark::DoNotOptimize(rows);
        if (rows != kNodes)
            state.SkipWithError("the walk missed rows");
    }
    for (GtkTreePath* path : branches)
        gtk_tree_path_free(path);
    g_object_unref(view);
    free_gtk(tree);
}

} // namespace

BENCHMARK(BM_GraphBuild_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphBuild_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphLookup_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphLookup_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphExpandWalkCollapse_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphExpandWalkCollapse_peer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
