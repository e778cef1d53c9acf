// A Tree of expanded items four levels deep or more (one root, 21 children
// a node, the last level cut at the total) with two attribute columns and
// plain links, in a window of about 1280 x 1024 under the X server of
// DISPLAY, over the started toolkit. At 10,000 items: laying it out and
// redrawing both panes in full, and paging from the top to the end one
// page a frame. At 1,000, 10,000 and 100,000 items: opening it (the items
// added in one batch, laid out and drawn; once untimed first), jumping from the top to the end
// (drawn), and inserting one item in the middle, scrolled into view
// (drawn). The peer is GTK 3's GtkTreeView over a GtkTreeStore of the same
// rows and columns, tree lines on, every row expanded, in a toplevel window
// of the same size on the same X server. Drawing is waited for on both
// sides: ours paints what is pending through its loop's update, which shows
// it at once; the peer's display is synchronised after its updates. Each
// row reports its time per frame; a pass of the paging rows is one page.
// The rows run inside the shown dialog's loop.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/toolkit_session.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

constexpr int32_t ITEMS = 10000;
constexpr int32_t MOST_ITEMS = 100000;
constexpr int32_t FAN_OUT = 21;
constexpr int32_t WIDTH = 1280;
constexpr int32_t HEIGHT = 1024;
constexpr int32_t DIALOG_STYLE = 16;
constexpr int32_t APPLICATION_MODAL = 3;

// Item i's name and parent (-1 for the root); the first n items of the
// shape make the tree of n items.
struct Shape {
    std::vector<std::string> names;
    std::vector<int32_t> parents;
    Shape()
    {
        for (int32_t i = 0; i < MOST_ITEMS; ++i) {
            names.push_back("item" + std::to_string(i));
            parents.push_back(i == 0 ? -1 : (i - 1) / FAN_OUT);
        }
    }
};

const Shape& shape()
{
    static const Shape s_shape;
    return s_shape;
}

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A dialog holding one Tree t with two attribute columns.
const char* const RESOURCE =
    "(Dialog Bench (Components (SubLayout Body)) (Resources (.Label \"Bench\") "
    "(.Layout (Grid (Rows 1) (Cols 1) Body))))\n"
    "(Layout Body (Components (Tree t)) (Resources (t.Decorated 0) (t.TreeLinkStyle 2) "
    "(t.TreeAttributeWindow 1) (t.TreeColumnsNames \"size\" \"kind\") (t.TreeColumnsWidths 20 20) "
    "(t.FontName \"DejaVu Sans\") (t.FontSize 9.0) (t.Rows 56) (t.Columns 180) "
    "(.Layout (Grid (Rows 1) (Cols 1) t))))\n";

// The toolkit started on DISPLAY with a shown dialog holding the Tree t.
struct Toolkit {
    bench::ToolkitSession session{"BenchTree", RESOURCE};
    std::string& error = session.error;
    db_handle tree = DB_HANDLE_ERROR;
    tree::uiTreeData* data = nullptr;
    int32_t items = 0; // the items the Tree holds now
    Toolkit()
    {
        if (!error.empty())
            return;
        // Shown as an application-modal dialog, whose loop the rows run in.
        if (ui_create_device("BenchDlg", "Bench") != 0 ||
            ui_modify("BenchDlg", "BenchDlg", DIALOG_STYLE, APPLICATION_MODAL) != 0)
            error = "no dialog from the resource";
    }
    // Once the dialog is shown (inside its loop): the Tree, holding the
    // benchmark's items, its sash placed.
    void prepare()
    {
        if (!error.empty() || data != nullptr)
            return;
        tree = _ui_mgr_find_component("BenchDlg", "t");
        // The window system shows the dialog some ticks after the loop starts.
        for (int i = 0; i < 300 && tree::tree_node_canvas(tree) == nullptr; ++i) {
            (void)ui_update();
            usleep(10000);
        }
        data = tree::tree_data(tree);
        if (data == nullptr || tree::tree_node_canvas(tree) == nullptr) {
            error = "no realised Tree";
            data = nullptr;
            return;
        }
        if (!fill(ITEMS))
            return;
        // The sash first fitted the empty Tree: the items' pane gets 40 percent,
        // as a user would drag it to read the names.
        tree::tree_place_sash(data, WIDTH * 2 / 5);
        const ui_rect whole{_ui_attr_retrieve_int(tree, tree::ATTR_X), _ui_attr_retrieve_int(tree, tree::ATTR_Y),
                            _ui_attr_retrieve_int(tree, tree::ATTR_WIDTH),
                            _ui_attr_retrieve_int(tree, tree::ATTR_HEIGHT)};
        (void)tree::tree_resize(tree, &whole);
        (void)ui_update();
    }
    // One item added as the application adds it, before the item named
    // before when one is named, with its two cells.
    bool add(const char* name, const char* parent, const char* before, int32_t i)
    {
        tree::TreeNodeRequest request{};
        request.info.request = tree::NODE_REQ_INSERT;
        request.info.name = name;
        request.info.parent_name = parent;
        request.info.before_name = before;
        request.info.mask = GINFO_EXPANDED;
        request.info.expanded = 1;
        if (tree::tree_node_request(data, &request) != 0) {
            error = "an item was refused";
            return false;
        }
        const std::u16string size = wide(std::to_string(i * 37 % 100000));
        const std::u16string kind = i % 3 == 0 ? u"folder" : u"file";
        (void)tree::tree_node_set_cell_attr(data, data->graph, name, "size", tree::ATTR_LABEL,
                                            reinterpret_cast<intptr_t>(size.c_str()));
        (void)tree::tree_node_set_cell_attr(data, data->graph, name, "kind", tree::ATTR_LABEL,
                                            reinterpret_cast<intptr_t>(kind.c_str()));
        return true;
    }
    // The first count items of the shape added to the empty Tree in one
    // update batch, expanded.
    bool fill(int32_t count)
    {
        const Shape& s = shape();
        (void)ui_modify("BenchDlg", "t", tree::ATTR_TREE_REDRAW, 0);
        bool ok = true;
        for (int32_t i = 0; i < count && ok; ++i)
            ok = add(s.names[static_cast<size_t>(i)].c_str(),
                     i == 0 ? nullptr : s.names[static_cast<size_t>(s.parents[i])].c_str(), nullptr, i);
        (void)ui_modify("BenchDlg", "t", tree::ATTR_TREE_REDRAW, 1);
        items = ok ? count : -1;
        return ok;
    }
    // Every item deleted (the root takes the rest with it).
    bool empty()
    {
        if (items == 0)
            return true;
        tree::TreeNodeRequest request{};
        request.info.request = tree::NODE_REQ_DELETE;
        request.info.name = shape().names[0].c_str();
        if (tree::tree_node_request(data, &request) != 0) {
            error = "the items were not deleted";
            items = -1;
            return false;
        }
        items = 0;
        return true;
    }
};

Toolkit& toolkit()
{
    static Toolkit made;
    return made;
}

bool started(benchmark::State& state)
{
    toolkit().prepare();
    if (toolkit().error.empty())
        return true;
    state.SkipWithError(toolkit().error.c_str());
    return false;
}

// What the Tree's steps left to repaint, drawn and shown now through the
// loop's own paint.
void paint_pending()
{
    (void)ui_update();
}

// Both panes repainted in full and shown now.
void paint_panes()
{
    const db_handle tree = toolkit().tree;
    _ui_view_invalidate(tree::tree_node_canvas(tree), nullptr);
    if (ui_view* cells = tree::tree_attribute_canvas(tree))
        _ui_view_invalidate(cells, nullptr);
    paint_pending();
}

// The Tree holding count items, drawn at the top.
bool holding(benchmark::State& state, int32_t count)
{
    Toolkit& t = toolkit();
    if (t.items != count && (!t.empty() || !t.fill(count))) {
        state.SkipWithError(t.error.c_str());
        return false;
    }
    uiGraphTop* graph = t.data->graph;
    (void)_ui_graph_process_v_scroll(graph, 3, -graph->v_offset);
    paint_panes();
    return true;
}

void BM_Tree_ours_LayoutAndRedraw(benchmark::State& state)
{
    if (!started(state) || !holding(state, ITEMS))
        return;
    uiGraphTop* graph = toolkit().data->graph;
    for (auto _ : state) {
        // Every item's place computed again, then both panes drawn.
        for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next)
            node->target_x = node->target_y = -1;
        _ui_graph_relayout(graph);
        paint_panes();
    }
    state.counters["items"] = graph->node_count;
}
BENCHMARK(BM_Tree_ours_LayoutAndRedraw)->Unit(benchmark::kMillisecond);

void BM_Tree_ours_PageToEnd(benchmark::State& state)
{
    if (!started(state) || !holding(state, ITEMS))
        return;
    uiGraphTop* graph = toolkit().data->graph;
    const int32_t page = std::max(graph->visible_height, 1);
    int32_t pages = 0;
    for (auto _ : state) {
        // One page further, from the top again after the end.
        const int32_t step = graph->v_offset >= graph->v_max ? -graph->v_offset : page;
        (void)_ui_graph_process_v_scroll(graph, 3, step);
        paint_pending();
        ++pages;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Tree_ours_PageToEnd)->Unit(benchmark::kMillisecond);

void BM_Tree_ours_Open(benchmark::State& state)
{
    if (!started(state))
        return;
    Toolkit& t = toolkit();
    const auto count = static_cast<int32_t>(state.range(0));
    // The first open at a size takes fresh memory from the system (on both
    // sides), and a row of 100,000 items runs few passes: opened once
    // untimed, every timed pass reopens at a size the memory reached, as
    // the smaller rows' many passes mostly do.
    if (!t.empty() || !t.fill(count)) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    paint_pending();
    for (auto _ : state) {
        state.PauseTiming();
        if (!t.empty()) {
            state.SkipWithError(t.error.c_str());
            return;
        }
        paint_pending();
        state.ResumeTiming();
        if (!t.fill(count)) {
            state.SkipWithError(t.error.c_str());
            return;
        }
        paint_pending();
    }
    state.counters["items"] = t.data->graph->node_count;
}
BENCHMARK(BM_Tree_ours_Open)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Tree_ours_JumpToEnd(benchmark::State& state)
{
    if (!started(state) || !holding(state, static_cast<int32_t>(state.range(0))))
        return;
    uiGraphTop* graph = toolkit().data->graph;
    for (auto _ : state) {
        state.PauseTiming();
        (void)_ui_graph_process_v_scroll(graph, 3, -graph->v_offset);
        paint_pending();
        state.ResumeTiming();
        (void)_ui_graph_process_v_scroll(graph, 3, graph->v_max - graph->v_offset);
        paint_pending();
    }
    if (graph->v_offset != graph->v_max || graph->v_max <= 0)
        state.SkipWithError("the end was not reached");
}
BENCHMARK(BM_Tree_ours_JumpToEnd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Tree_ours_InsertMiddle(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    if (!started(state) || !holding(state, count))
        return;
    Toolkit& t = toolkit();
    uiGraphTop* graph = t.data->graph;
    const Shape& s = shape();
    const char* middle = s.names[static_cast<size_t>(count / 2)].c_str();
    const char* parent = s.names[static_cast<size_t>(s.parents[count / 2])].c_str();
    // The middle item in the middle of the view, where the new one shows.
    if (uiGraphNode* node = _ui_graph_find_node(graph, middle); node != nullptr)
        (void)_ui_graph_process_v_scroll(graph, 3, node->y - graph->visible_height / 2 - graph->v_offset);
    paint_pending();
    for (auto _ : state) {
        if (!t.add("inserted", parent, middle, count)) {
            state.SkipWithError(t.error.c_str());
            return;
        }
        paint_pending();
        state.PauseTiming();
        tree::TreeNodeRequest request{};
        request.info.request = tree::NODE_REQ_DELETE;
        request.info.name = "inserted";
        if (tree::tree_node_request(t.data, &request) != 0) {
            state.SkipWithError("the inserted item was not deleted");
            t.items = -1;
            return;
        }
        paint_pending();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Tree_ours_InsertMiddle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- The peer -------------------------------------------------------------------------------------

struct Gtk {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GtkTreeStore* store = nullptr;
    GtkAdjustment* vertical = nullptr;
    std::vector<GtkTreeIter> rows; // of the items the store holds
    bool ok = false;
    Gtk()
    {
        if (!gtk_init_check(nullptr, nullptr))
            return;
        store = gtk_tree_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        const char* titles[3] = {"Name", "size", "kind"};
        for (int column = 0; column < 3; ++column) {
            GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
            gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, titles[column], renderer, "text",
                                                        column, nullptr);
        }
        gtk_tree_view_set_enable_tree_lines(GTK_TREE_VIEW(view), TRUE);
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), FALSE);
        GtkCssProvider* css = gtk_css_provider_new();
        (void)gtk_css_provider_load_from_data(css, "treeview { font: 9pt \"DejaVu Sans\"; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), WIDTH, HEIGHT);
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
        gtk_widget_show_all(window);
        settle();
        ok = true;
    }
    // Every pending update drawn and the display caught up.
    static void settle()
    {
        while (gtk_events_pending())
            gtk_main_iteration();
        // The one call that draws what is pending now rather than at the
        // next frame; deprecated, still the way to wait for GTK 3's paint.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_all_updates();
        G_GNUC_END_IGNORE_DEPRECATIONS
        gdk_display_sync(gdk_display_get_default());
    }
    void set_row(GtkTreeIter* row, const char* name, int32_t i) const
    {
        const std::string size = std::to_string(i * 37 % 100000);
        gtk_tree_store_set(store, row, 0, name, 1, size.c_str(), 2, i % 3 == 0 ? "folder" : "file", -1);
    }
    // The first count items of the shape, detached from the view while
    // they are added (the view is told once), every row expanded.
    void fill(int32_t count)
    {
        const Shape& s = shape();
        g_object_ref(store);
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), nullptr);
        rows.assign(static_cast<size_t>(count), GtkTreeIter{});
        for (int32_t i = 0; i < count; ++i) {
            GtkTreeIter* parent = i == 0 ? nullptr : &rows[static_cast<size_t>(s.parents[i])];
            gtk_tree_store_append(store, &rows[static_cast<size_t>(i)], parent);
            set_row(&rows[static_cast<size_t>(i)], s.names[static_cast<size_t>(i)].c_str(), i);
        }
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
        g_object_unref(store);
        gtk_tree_view_expand_all(GTK_TREE_VIEW(view));
    }
    void empty()
    {
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), nullptr);
        gtk_tree_store_clear(store);
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
        rows.clear();
    }
    void scroll_to(double value) const
    {
        gtk_adjustment_set_value(vertical, value);
        settle();
    }
    double end() const { return gtk_adjustment_get_upper(vertical) - gtk_adjustment_get_page_size(vertical); }
};

Gtk& gtk()
{
    static Gtk made;
    return made;
}

bool peer_started(benchmark::State& state)
{
    if (gtk().ok)
        return true;
    state.SkipWithError("GTK did not start (no DISPLAY?)");
    return false;
}

// The peer holding count items, drawn at the top.
bool peer_holding(benchmark::State& state, int32_t count)
{
    if (!peer_started(state))
        return false;
    if (static_cast<int32_t>(gtk().rows.size()) != count) {
        gtk().empty();
        gtk().fill(count);
    }
    gtk().scroll_to(0.0);
    return true;
}

void BM_Tree_peer_LayoutAndRedraw(benchmark::State& state)
{
    if (!peer_holding(state, ITEMS))
        return;
    for (auto _ : state) {
        // The columns sized again from every row, then the view drawn.
        gtk_tree_view_columns_autosize(GTK_TREE_VIEW(gtk().view));
        gtk_widget_queue_resize(gtk().view);
        gtk_widget_queue_draw(gtk().view);
        Gtk::settle();
    }
}
BENCHMARK(BM_Tree_peer_LayoutAndRedraw)->Unit(benchmark::kMillisecond);

void BM_Tree_peer_PageToEnd(benchmark::State& state)
{
    if (!peer_holding(state, ITEMS))
        return;
    GtkAdjustment* adjustment = gtk().vertical;
    int32_t pages = 0;
    for (auto _ : state) {
        const double page = gtk_adjustment_get_page_size(adjustment);
        const double now = gtk_adjustment_get_value(adjustment);
        gtk().scroll_to(now >= gtk().end() ? 0.0 : now + page);
        ++pages;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Tree_peer_PageToEnd)->Unit(benchmark::kMillisecond);

void BM_Tree_peer_Open(benchmark::State& state)
{
    if (!peer_started(state))
        return;
    const auto count = static_cast<int32_t>(state.range(0));
    // Opened once untimed, as ours is.
    gtk().empty();
    gtk().fill(count);
    Gtk::settle();
    for (auto _ : state) {
        state.PauseTiming();
        gtk().empty();
        Gtk::settle();
        state.ResumeTiming();
        gtk().fill(count);
        Gtk::settle();
    }
    state.counters["items"] = static_cast<double>(gtk().rows.size());
}
BENCHMARK(BM_Tree_peer_Open)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Tree_peer_JumpToEnd(benchmark::State& state)
{
    if (!peer_holding(state, static_cast<int32_t>(state.range(0))))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        gtk().scroll_to(0.0);
        state.ResumeTiming();
        gtk().scroll_to(gtk().end());
    }
    if (gtk_adjustment_get_value(gtk().vertical) < gtk().end() || gtk().end() <= 0.0)
        state.SkipWithError("the end was not reached");
}
BENCHMARK(BM_Tree_peer_JumpToEnd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Tree_peer_InsertMiddle(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    if (!peer_holding(state, count))
        return;
    Gtk& g = gtk();
    const Shape& s = shape();
    GtkTreeIter middle = g.rows[static_cast<size_t>(count / 2)];
    GtkTreeIter parent = g.rows[static_cast<size_t>(s.parents[count / 2])];
    // The middle item in the middle of the view, where the new one shows.
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(g.store), &middle);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(g.view), path, nullptr, TRUE, 0.5F, 0.0F);
    gtk_tree_path_free(path);
    Gtk::settle();
    for (auto _ : state) {
        GtkTreeIter inserted;
        gtk_tree_store_insert_before(g.store, &inserted, &parent, &middle);
        g.set_row(&inserted, "inserted", count);
        Gtk::settle();
        state.PauseTiming();
        gtk_tree_store_remove(g.store, &inserted);
        Gtk::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Tree_peer_InsertMiddle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void* s_start_timer = nullptr;

// The benchmarks run inside the dialog's loop, which shows the dialog; the
// timer repeats, and the rows' own updates would run it again.
int run_inside(intptr_t, intptr_t)
{
    (void)ui_kill_timer(s_start_timer);
    static bool s_running = false;
    if (s_running)
        return 0;
    s_running = true;
    benchmark::RunSpecifiedBenchmarks();
    (void)ui_exit_device("BenchDlg", 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!toolkit().error.empty()) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        s_start_timer = ui_set_timer(200, run_inside, 0, 0);
        (void)ui_activate_device("BenchDlg");
    }
    benchmark::Shutdown();
    return 0;
}
