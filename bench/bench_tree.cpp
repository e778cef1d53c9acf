// A Tree of 10,000 expanded items four levels deep (one root, 21 children
// a node, the last level cut at the total) with two attribute columns and
// plain links, in a window of about 1280 x 1024 under the X server of
// DISPLAY, over the started toolkit: laying it out and redrawing both
// panes in full, and paging from the top to the end one page a frame.
// The peer is GTK 3's GtkTreeView over a GtkTreeStore of the same rows and
// columns, tree lines on, every row expanded, in a scrolled window of the
// same size drawn into an image surface. Each row reports its time per
// frame; a pass of the paging rows is one page. The rows run inside the
// shown dialog's loop.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <unistd.h>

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
constexpr int32_t FAN_OUT = 21;
constexpr int32_t WIDTH = 1280;
constexpr int32_t HEIGHT = 1024;
constexpr int32_t DIALOG_STYLE = 16;
constexpr int32_t APPLICATION_MODAL = 3;

// Item i's name, parent (-1 for the root) and its two cell texts.
struct Shape {
    std::vector<std::string> names;
    std::vector<int32_t> parents;
    Shape()
    {
        for (int32_t i = 0; i < ITEMS; ++i) {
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
    Toolkit()
    {
        if (!error.empty())
            return;
        // Shown as an application-modal dialog, whose loop the rows run in.
        if (ui_create_device("BenchDlg", "Bench") != 0 ||
            ui_modify("BenchDlg", "BenchDlg", DIALOG_STYLE, APPLICATION_MODAL) != 0)
            error = "no dialog from the resource";
    }
    // Once the dialog is shown (inside its loop): the Tree and its items.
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
        fill();
    }
    // The items in one update batch, expanded, each with its two cells.
    void fill()
    {
        const Shape& s = shape();
        (void)ui_modify("BenchDlg", "t", tree::ATTR_TREE_REDRAW, 0);
        for (int32_t i = 0; i < ITEMS; ++i) {
            tree::TreeNodeRequest request{};
            request.info.request = tree::NODE_REQ_INSERT;
            request.info.name = s.names[static_cast<size_t>(i)].c_str();
            request.info.parent_name = i == 0 ? nullptr : s.names[static_cast<size_t>(s.parents[i])].c_str();
            request.info.mask = GINFO_EXPANDED;
            request.info.expanded = 1;
            if (tree::tree_node_request(data, &request) != 0) {
                error = "an item was refused";
                return;
            }
            const std::u16string size = wide(std::to_string(i * 37 % 100000));
            const std::u16string kind = i % 3 == 0 ? u"folder" : u"file";
            (void)tree::tree_node_set_cell_attr(data, data->graph, request.info.name, "size", tree::ATTR_LABEL,
                                                reinterpret_cast<intptr_t>(size.c_str()));
            (void)tree::tree_node_set_cell_attr(data, data->graph, request.info.name, "kind", tree::ATTR_LABEL,
                                                reinterpret_cast<intptr_t>(kind.c_str()));
        }
        (void)ui_modify("BenchDlg", "t", tree::ATTR_TREE_REDRAW, 1);
        // The sash first fitted the empty Tree: the items' pane gets 40 percent,
        // as a user would drag it to read the names.
        tree::tree_place_sash(data, WIDTH * 2 / 5);
        const ui_rect whole{_ui_attr_retrieve_int(tree, tree::ATTR_X), _ui_attr_retrieve_int(tree, tree::ATTR_Y),
                            _ui_attr_retrieve_int(tree, tree::ATTR_WIDTH),
                            _ui_attr_retrieve_int(tree, tree::ATTR_HEIGHT)};
        (void)tree::tree_resize(tree, &whole);
        (void)ui_update();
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

// Both panes painted in full now, through their views.
void paint_panes()
{
    const db_handle tree = toolkit().tree;
    _ui_view_paint_rect_now(tree::tree_node_canvas(tree), nullptr, 1);
    if (ui_view* cells = tree::tree_attribute_canvas(tree))
        _ui_view_paint_rect_now(cells, nullptr, 1);
}

void BM_Tree_ours_LayoutAndRedraw(benchmark::State& state)
{
    if (!started(state))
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
    if (!started(state))
        return;
    uiGraphTop* graph = toolkit().data->graph;
    const int32_t page = std::max(graph->visible_height, 1);
    int32_t pages = 0;
    for (auto _ : state) {
        // One page further, from the top again after the end.
        const int32_t step = graph->v_offset >= graph->v_max ? -graph->v_offset : page;
        (void)_ui_graph_process_v_scroll(graph, 3, step);
        paint_panes();
        ++pages;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Tree_ours_PageToEnd)->Unit(benchmark::kMillisecond);

// ---- The peer -------------------------------------------------------------------------------------

struct Gtk {
    GtkWidget* window = nullptr;
    GtkWidget* scrolled = nullptr;
    GtkWidget* view = nullptr;
    cairo_surface_t* surface = nullptr;
    bool ok = false;
    Gtk()
    {
        if (!gtk_init_check(nullptr, nullptr))
            return;
        GtkTreeStore* store = gtk_tree_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
        const Shape& s = shape();
        std::vector<GtkTreeIter> rows(static_cast<size_t>(ITEMS));
        for (int32_t i = 0; i < ITEMS; ++i) {
            GtkTreeIter* parent = i == 0 ? nullptr : &rows[static_cast<size_t>(s.parents[i])];
            gtk_tree_store_append(store, &rows[static_cast<size_t>(i)], parent);
            const std::string size = std::to_string(i * 37 % 100000);
            gtk_tree_store_set(store, &rows[static_cast<size_t>(i)], 0, s.names[static_cast<size_t>(i)].c_str(), 1,
                               size.c_str(), 2, i % 3 == 0 ? "folder" : "file", -1);
        }
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        g_object_unref(store);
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
        window = gtk_offscreen_window_new();
        scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_size_request(scrolled, WIDTH, HEIGHT);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_tree_view_expand_all(GTK_TREE_VIEW(view));
        gtk_widget_show_all(window);
        while (gtk_events_pending())
            gtk_main_iteration();
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WIDTH, HEIGHT);
        ok = true;
    }
    void draw()
    {
        // An offscreen window is allocated when drawn, not by the main loop.
        GtkAllocation whole{0, 0, WIDTH, HEIGHT};
        gtk_widget_size_allocate(scrolled, &whole);
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(scrolled, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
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

void BM_Tree_peer_LayoutAndRedraw(benchmark::State& state)
{
    if (!peer_started(state))
        return;
    for (auto _ : state) {
        // The columns sized again from every row, then the view drawn.
        gtk_tree_view_columns_autosize(GTK_TREE_VIEW(gtk().view));
        gtk_widget_queue_resize(gtk().view);
        while (gtk_events_pending())
            gtk_main_iteration();
        gtk().draw();
    }
}
BENCHMARK(BM_Tree_peer_LayoutAndRedraw)->Unit(benchmark::kMillisecond);

void BM_Tree_peer_PageToEnd(benchmark::State& state)
{
    if (!peer_started(state))
        return;
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(gtk().view));
    int32_t pages = 0;
    for (auto _ : state) {
        const double page = gtk_adjustment_get_page_size(adjustment);
        const double end = gtk_adjustment_get_upper(adjustment) - page;
        const double now = gtk_adjustment_get_value(adjustment);
        gtk_adjustment_set_value(adjustment, now >= end ? 0.0 : now + page);
        while (gtk_events_pending())
            gtk_main_iteration();
        gtk().draw();
        ++pages;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Tree_peer_PageToEnd)->Unit(benchmark::kMillisecond);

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
