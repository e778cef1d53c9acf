// A check List with three tab columns of about 1280 x 1024 under the X
// server of DISPLAY, filled with 100,000 items, drawn fully, paged through
// from the top to the end (each page drawn), and every item selected by a
// click on the first and a Shift+click on the last (the view scrolled to
// it and drawn), over the started toolkit. The peer is GTK 3's GtkTreeView
// over a GtkListStore of the same three text columns and a toggle column
// (a GtkCellRendererToggle), with a multiple GtkTreeSelection, in a
// scrolled window of the List's size, in our List's font (DejaVu Sans 9
// points, through CSS) and rows of our rows' height; it uses its fast paths
// (the model detached while it fills, fixed-height rows). Each side holds
// the same 100,000 items in every row. Each step is a row of its
// own; drawing is waited for on both sides (ours paints what is pending
// through its loop's update, which shows it at once; the peer's display is
// synchronised after its updates). After each of our rows a band of the
// screen is read back: it must show rows, and the rows a whole repaint of
// the List then shows.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/gtk_peer.h"
#include "bench/list_paint.h"
#include "bench/toolkit_session.h"
#include "platform/display/plat_gdi.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"

// Last: its macros (None, Status) would rename names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int ITEMS = 100000;
// The List's size comes from its rows and columns (about 1280 x 1024 with
// the toolkit's fonts); the peer's window takes the size the List got.
constexpr int VISIBLE_ROWS = 62;
constexpr int32_t KEY_PAGE_DOWN = comp::KEY_PAGE_DOWN;
constexpr int32_t KEY_END = comp::KEY_END;
constexpr int32_t KEY_HOME = comp::KEY_HOME;

// The items: names, and labels of three tab-separated fields.
struct Items {
    std::vector<std::string> names;
    std::vector<std::u16string> labels;
    std::vector<std::string> fields[3];
    Items()
    {
        for (int i = 0; i < ITEMS; ++i) {
            names.push_back("item" + std::to_string(i));
            fields[0].push_back("File " + std::to_string(i));
            fields[1].push_back(std::to_string((i * 7919) % 100000) + " KB");
            fields[2].push_back(i % 3 == 0 ? "Document" : (i % 3 == 1 ? "Picture" : "Archive"));
            const std::string label = fields[0].back() + "\t" + fields[1].back() + "\t" + fields[2].back();
            labels.emplace_back(label.begin(), label.end());
        }
    }
};

const Items& items()
{
    static const Items s_items;
    return s_items;
}

// A dialog holding one check List l with three tab columns.
std::string resource()
{
    return "(Dialog Bench (Components (SubLayout Body)) (Resources (.Label \"Bench\") (.DialogStyle 3) (.Layout (Grid (Rows 1) (Cols 1) Body))))\n"
           "(Layout Body (Components (List l)) (Resources (l.ListType 3) (l.SelectionPolicy 4) "
           "(l.TabStops 40 75 110) (l.Columns 116) (l.VisibleRows " +
           std::to_string(VISIBLE_ROWS) + ") (.Layout (Grid (Rows 1) (Cols 1) l))))\n";
}

// The toolkit started on DISPLAY with a shown dialog holding the List l.
struct Toolkit {
    bench::ToolkitSession session{"BenchList", resource()};
    std::string& error = session.error;
    db_handle list = DB_HANDLE_ERROR;
    int32_t width = 0;
    int32_t height = 0;
    Toolkit()
    {
        if (!error.empty())
            return;
        if (ui_create_device("BenchDlg", "Bench") != 0) {
            error = "no device from the resource";
            return;
        }
        list = _ui_mgr_find_component("BenchDlg", "l");
        if (list == DB_HANDLE_ERROR) {
            error = "no List";
            return;
        }
    }
    // Inside the shown dialog's loop: the List realised and its size known.
    void shown()
    {
        if (!error.empty())
            return;
        if (list::list_views(list) == nullptr)
            error = "the List was not realised";
        width = _ui_attr_retrieve_int(list, comp::ATTR_WIDTH);
        height = _ui_attr_retrieve_int(list, comp::ATTR_HEIGHT);
    }
};

Toolkit& toolkit()
{
    static Toolkit made;
    return made;
}

bool started(benchmark::State& state)
{
    if (toolkit().error.empty())
        return true;
    state.SkipWithError(toolkit().error.c_str());
    return false;
}

bool fill(benchmark::State& state)
{
    std::vector<const char*> names;
    std::vector<const char16_t*> labels;
    names.reserve(ITEMS);
    labels.reserve(ITEMS);
    for (int i = 0; i < ITEMS; ++i) {
        names.push_back(items().names[static_cast<size_t>(i)].c_str());
        labels.push_back(items().labels[static_cast<size_t>(i)].c_str());
    }
    if (ui_modify("BenchDlg", "l", comp::ATTR_NAMES, ITEMS, names.data()) != 0 ||
        ui_modify("BenchDlg", "l", comp::ATTR_LABELS, ITEMS, labels.data()) != 0) {
        state.SkipWithError("the items were not set");
        return false;
    }
    return true;
}

bool emptied(benchmark::State& state)
{
    if (ui_modify("BenchDlg", "l", comp::ATTR_NAMES, 0, nullptr) != 0) {
        state.SkipWithError("the items were not removed");
        return false;
    }
    return true;
}

bool filled(benchmark::State& state)
{
    static bool done = false;
    if (!done && !fill(state))
        return false;
    done = true;
    return true;
}

int32_t rows_in_view(db_handle list)
{
    return _ui_attr_retrieve_int(list, list::ATTR_LIST_V_SCROLL_SIZE);
}

// A band across the middle of the List as the screen shows it, read back on
// a connection of the benchmark's own without running the loop; empty when
// the screen cannot be read.
std::vector<unsigned long> band_on_screen()
{
    static Display* x = XOpenDisplay(nullptr);
    ui_rect rect{-1, -1, 0, 0};
    constexpr int32_t OP_GET_COMP_SCREEN_RECT = 2348;
    if (x == nullptr || ui_do_operation("BenchDlg", "l", OP_GET_COMP_SCREEN_RECT, &rect) != 0 || rect.width < 40 ||
        rect.height < 80)
        return {};
    (void)plat_gdi_flush();
    const int width = rect.width - 40;
    constexpr int HEIGHT = 40;
    XImage* image = XGetImage(x, DefaultRootWindow(x), rect.x + 20, rect.y + rect.height / 2,
                              static_cast<unsigned>(width), HEIGHT, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<unsigned long> band;
    band.reserve(static_cast<size_t>(width) * HEIGHT);
    for (int row = 0; row < HEIGHT; ++row)
        for (int column = 0; column < width; ++column)
            band.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return band;
}

// How many of the band's pixels differ from its most common colour (the
// List's background): text rows give hundreds, an empty List none.
int32_t ink(const std::vector<unsigned long>& band)
{
    std::map<unsigned long, int32_t> colours;
    for (const unsigned long pixel : band)
        ++colours[pixel];
    int32_t most = 0;
    for (const auto& [pixel, count] : colours)
        most = std::max(most, count);
    return static_cast<int32_t>(band.size()) - most;
}

// After the row's last step: the screen shows rows, and the same rows as a
// whole repaint of the List then shows (a step's drawing that never
// reached the screen would leave an earlier picture). Else the row fails.
void check_rows_shown(benchmark::State& state, db_handle list)
{
    const std::vector<unsigned long> shown = band_on_screen();
    bench::paint_list(list);
    const std::vector<unsigned long> whole = band_on_screen();
    state.counters["row_ink"] = ink(shown);
    if (shown.empty())
        state.SkipWithError("the screen could not be read back");
    else if (ink(shown) == 0)
        state.SkipWithError("the List's rows did not reach the screen");
    else if (shown != whole)
        state.SkipWithError("the screen shows other rows than a whole repaint of the List");
}

void BM_List_ours_Fill(benchmark::State& state)
{
    if (!started(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        if (!emptied(state))
            return;
        bench::paint_pending();
        state.ResumeTiming();
        if (!fill(state))
            return;
        bench::paint_list(toolkit().list);
    }
    check_rows_shown(state, toolkit().list);
    state.counters["rows_in_view"] = rows_in_view(toolkit().list);
    state.counters["row_height"] = list::cell_height_divisor(toolkit().list);
    state.counters["width"] = toolkit().width;
    state.counters["height"] = toolkit().height;
}
BENCHMARK(BM_List_ours_Fill)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_List_ours_Draw(benchmark::State& state)
{
    if (!started(state) || !filled(state))
        return;
    const db_handle list = toolkit().list;
    for (auto _ : state) {
        (void)list::list_update(list, -1);
        bench::paint_list(list);
    }
    check_rows_shown(state, toolkit().list);
}
BENCHMARK(BM_List_ours_Draw)->Unit(benchmark::kMillisecond);

void BM_List_ours_PageToEnd(benchmark::State& state)
{
    if (!started(state) || !filled(state))
        return;
    const db_handle list = toolkit().list;
    int32_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)list::list_scroll_vertically(list, KEY_HOME << 16, 1, 0, true);
        bench::paint_pending();
        state.ResumeTiming();
        pages = 0;
        while (list::list_scroll_vertically(list, KEY_PAGE_DOWN << 16, 1, 0, false) == 1) {
            (void)list::list_update(list, list::UPDATE_ITEMS | list::UPDATE_VERTICAL_BAR);
            bench::paint_pending();
            ++pages;
        }
    }
    check_rows_shown(state, toolkit().list);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_List_ours_PageToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_List_ours_ShiftClickAll(benchmark::State& state)
{
    if (!started(state) || !filled(state))
        return;
    const db_handle list = toolkit().list;
    int32_t selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)ui_modify("BenchDlg", "l", comp::ATTR_SELECTED_ITEMS, 0, nullptr);
        (void)list::list_scroll_vertically(list, KEY_HOME << 16, 1, 0, true);
        bench::paint_pending();
        state.ResumeTiming();
        (void)list::list_select_item(list, 0, 0, true);
        bench::paint_pending();
        (void)list::list_scroll_vertically(list, KEY_END << 16, 1, 0, true);
        (void)list::list_select_item(list, ITEMS - 1, list::MODIFIER_SHIFT, true);
        bench::paint_pending();
        selected = _ui_attr_count(list, comp::ATTR_SELECTED_ITEMS);
    }
    check_rows_shown(state, toolkit().list);
    state.counters["selected"] = selected;
}
BENCHMARK(BM_List_ours_ShiftClickAll)->Unit(benchmark::kMillisecond);

// ---- The peer -------------------------------------------------------------------------------------

enum { COLUMN_CHECK, COLUMN_NAME, COLUMN_SIZE, COLUMN_KIND, COLUMNS };

struct Gtk {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GtkListStore* store = nullptr;
    GtkAdjustment* vertical = nullptr;
    bool ok = false;
    Gtk()
    {
        if (!gtk_init_check(nullptr, nullptr))
            return;
        if (!toolkit().error.empty())
            return;
        store = gtk_list_store_new(COLUMNS, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
        view = gtk_tree_view_new();
        // Our rows' height on every cell, so that a page shows as many rows.
        const int32_t row_height = list::cell_height_divisor(toolkit().list);
        GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
        gtk_cell_renderer_set_fixed_size(toggle, -1, row_height);
        GtkTreeViewColumn* check = gtk_tree_view_column_new_with_attributes("", toggle, "active", COLUMN_CHECK, nullptr);
        gtk_tree_view_column_set_sizing(check, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(check, 24);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), check);
        const char* const titles[] = {"Name", "Size", "Kind"};
        for (int c = 0; c < 3; ++c) {
            GtkCellRenderer* text = gtk_cell_renderer_text_new();
            gtk_cell_renderer_set_fixed_size(text, -1, row_height);
            GtkTreeViewColumn* column =
                gtk_tree_view_column_new_with_attributes(titles[c], text, "text", COLUMN_NAME + c, nullptr);
            gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(column, 300);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
        }
        bench::gtk_rows_like_ours(view);
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), GTK_SELECTION_MULTIPLE);
        window = bench::gtk_show_in_window(view, toolkit().width, toolkit().height);
        vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
        ok = true;
    }
    void settle() const
    {
        bench::gtk_settle();
    }
    void redraw() const
    {
        gtk_widget_queue_draw(view);
        settle();
    }
    void fill() const
    {
        // Detached while it fills: the view is told once.
        g_object_ref(store);
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), nullptr);
        for (int i = 0; i < ITEMS; ++i)
            gtk_list_store_insert_with_values(store, nullptr, -1, COLUMN_CHECK, FALSE, COLUMN_NAME,
                                              items().fields[0][static_cast<size_t>(i)].c_str(), COLUMN_SIZE,
                                              items().fields[1][static_cast<size_t>(i)].c_str(), COLUMN_KIND,
                                              items().fields[2][static_cast<size_t>(i)].c_str(), -1);
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
        g_object_unref(store);
    }
    void empty() const
    {
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), nullptr);
        gtk_list_store_clear(store);
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
    }
    void scroll_to(double value) const
    {
        gtk_adjustment_set_value(vertical, value);
        settle();
    }
};

Gtk& gtk()
{
    static Gtk made;
    return made;
}

bool gtk_started(benchmark::State& state)
{
    if (gtk().ok)
        return true;
    state.SkipWithError("GTK did not start (is DISPLAY set?)");
    return false;
}

// The peer holding the items and no others (the Fill row leaves them there
// as well).
bool gtk_filled()
{
    if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(gtk().store), nullptr) != ITEMS) {
        gtk().empty();
        gtk().fill();
    }
    gtk().settle();
    return true;
}

void BM_List_peer_Fill(benchmark::State& state)
{
    if (!gtk_started(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        gtk().empty();
        gtk().settle();
        state.ResumeTiming();
        gtk().fill();
        gtk().settle();
    }
    state.counters["rows_in_view"] =
        gtk_adjustment_get_page_size(gtk().vertical) /
        std::max(1.0, gtk_adjustment_get_upper(gtk().vertical) / std::max(1, ITEMS));
    state.counters["row_height"] = bench::gtk_row_height(gtk().view);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(gtk().window, &allocation);
    state.counters["width"] = allocation.width;
    state.counters["height"] = allocation.height;
}
BENCHMARK(BM_List_peer_Fill)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_List_peer_Draw(benchmark::State& state)
{
    if (!gtk_started(state) || !gtk_filled())
        return;
    for (auto _ : state)
        gtk().redraw();
}
BENCHMARK(BM_List_peer_Draw)->Unit(benchmark::kMillisecond);

void BM_List_peer_PageToEnd(benchmark::State& state)
{
    if (!gtk_started(state) || !gtk_filled())
        return;
    int32_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gtk().scroll_to(0);
        state.ResumeTiming();
        pages = 0;
        for (;;) {
            const double page = gtk_adjustment_get_page_size(gtk().vertical);
            const double last = gtk_adjustment_get_upper(gtk().vertical) - page;
            const double now = gtk_adjustment_get_value(gtk().vertical);
            if (now >= last)
                break;
            gtk().scroll_to(std::min(last, now + page));
            ++pages;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_List_peer_PageToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_List_peer_ShiftClickAll(benchmark::State& state)
{
    if (!gtk_started(state) || !gtk_filled())
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(gtk().view));
    int32_t selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gtk_tree_selection_unselect_all(selection);
        gtk().scroll_to(0);
        state.ResumeTiming();
        GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
        GtkTreePath* last = gtk_tree_path_new_from_indices(ITEMS - 1, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(gtk().view), first, nullptr, FALSE);
        gtk().settle();
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(gtk().view), last, nullptr, FALSE, 0, 0);
        gtk_tree_selection_select_range(selection, first, last);
        gtk().settle();
        gtk_tree_path_free(first);
        gtk_tree_path_free(last);
        selected = gtk_tree_selection_count_selected_rows(selection);
    }
    state.counters["selected"] = selected;
}
BENCHMARK(BM_List_peer_ShiftClickAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_rows_in_dialog(argc, argv, [] { return toolkit().error.empty(); }, [] { toolkit().shown(); });
}
