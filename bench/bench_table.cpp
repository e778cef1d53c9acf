// A Table of 10 text columns with row and column headers and a grid,
// filling a 1280 x 1024 window under the X server of DISPLAY: filled with
// 10,000 rows (each with its row label and ten cell labels), drawn fully,
// paged from the top to the end (each page drawn), and every row selected
// by a press on the first row header and a Shift+press on the last one
// (the view scrolled to it and drawn), over the started toolkit. Then the
// scale rows, at 1,000, 10,000 and 100,000 rows: the Table opened (filled
// and drawn), jumped from the top to its end (drawn), and one row inserted
// in the middle of the rows in view (drawn).
// The peer is GTK 3's GtkTreeView over a GtkListStore, with grid lines and
// a multiple GtkTreeSelection, in a scrolled window of the Table's size,
// using its fast paths (the model detached while it fills, fixed-height
// rows): its first column shows the row labels (our row headers), the ten
// others the cells at our columns' pixel widths, all in our cell font
// (DejaVu Sans 9 points, through CSS). Every column fits the window, so
// neither side scrolls sideways. Each step is a row of its own; drawing is
// waited for on both sides (ours paints what is pending through its loop's
// update, which shows it at once; the peer's pending frame is drawn and the
// display synchronised after its updates).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/gtk_peer.h"
#include "bench/toolkit_session.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

constexpr int ROWS = 10000;
// The largest Table the scale rows make; the rows are made once for it.
constexpr int MOST_ROWS = 100000;
constexpr int COLUMNS = 10;
// The Table's size comes from its rows and average characters (about
// 1280 x 1024 with the toolkit's fonts); the peer's window takes the size
// the Table got.
constexpr int VISIBLE_ROWS = 60;
constexpr int VISIBLE_COLUMNS = 115;

// The rows' names, row labels, cell labels joined by tabs, and the cell
// texts one by one for the peer.
struct Rows {
    std::vector<std::string> names;
    std::vector<const char*> name_pointers;
    std::vector<std::u16string> headers;
    std::vector<const char16_t*> header_pointers;
    std::vector<std::u16string> labels;
    std::vector<const char16_t*> label_pointers;
    std::vector<std::string> cells; // ROWS x COLUMNS, row by row
    Rows()
    {
        for (int i = 0; i < MOST_ROWS; ++i) {
            names.push_back("r" + std::to_string(i));
            const std::string header = std::to_string(i + 1);
            headers.emplace_back(header.begin(), header.end());
            std::u16string joined;
            for (int c = 0; c < COLUMNS; ++c) {
                const std::string cell = c == 0   ? "Item " + std::to_string(i)
                                         : c == 1 ? std::to_string((i * 7919) % 100000) + " KB"
                                         : c == 2 ? (i % 3 == 0 ? "Document" : (i % 3 == 1 ? "Picture" : "Archive"))
                                                  : "v" + std::to_string(i % 97) + "." + std::to_string(c);
                cells.push_back(cell);
                if (c > 0)
                    joined += u'\t';
                joined += std::u16string(cell.begin(), cell.end());
            }
            labels.push_back(joined);
        }
        for (int i = 0; i < MOST_ROWS; ++i) {
            name_pointers.push_back(names[static_cast<size_t>(i)].c_str());
            header_pointers.push_back(headers[static_cast<size_t>(i)].c_str());
            label_pointers.push_back(labels[static_cast<size_t>(i)].c_str());
        }
    }
    const char* cell(int row, int column) const
    {
        return cells[static_cast<size_t>(row) * COLUMNS + static_cast<size_t>(column)].c_str();
    }
};

const Rows& rows()
{
    static const Rows made;
    return made;
}

// A dialog holding the Table t with its ten labelled columns and no rows.
std::string resource()
{
    std::string names;
    std::string labels;
    std::string widths;
    for (int c = 0; c < COLUMNS; ++c) {
        names += " \"c" + std::to_string(c) + "\"";
        labels += " \"Column " + std::to_string(c) + "\"";
        widths += " 12";
    }
    return "(Dialog Bench (Components (Table t)) (Resources (.Label \"Bench\") "
           "(.Layout (Grid (Rows 1) (Cols 1) t)) (t.Columns " +
           std::to_string(VISIBLE_COLUMNS) + ") (t.VisibleRows " + std::to_string(VISIBLE_ROWS) +
           ") (t.ShowGrid 1) (t.SelectionPolicy 4) (t.RowSelectionPolicy 4) "
           "(t.ColumnNames" +
           names + ") (t.ColumnLabels" + labels + ") (t.ColumnWidths" + widths + ")))\n";
}

// The toolkit started on DISPLAY with a shown dialog holding the Table t.
struct Toolkit {
    bench::ToolkitSession session{"BenchTable", resource()};
    std::string& error = session.error;
    db_handle table = DB_HANDLE_ERROR;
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
        table = _ui_mgr_find_component("BenchDlg", "t");
        if (table == DB_HANDLE_ERROR)
            error = "no Table";
    }
    // Inside the shown dialog's loop: the Table realised and its size known.
    void shown()
    {
        if (!error.empty())
            return;
        if (table::table_parts_of(table) == nullptr)
            error = "the Table was not realised";
        width = _ui_attr_retrieve_int(table, comp::ATTR_WIDTH);
        height = _ui_attr_retrieve_int(table, comp::ATTR_HEIGHT);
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

// What the Table's steps left to repaint, drawn and shown now through the
// loop's own paint (a view painted directly while its window still waits
// for a paint would not reach the screen).
void paint(db_handle)
{
    (void)ui_update();
}

// The whole Table (frame, headers, cells and bars: every view of it lies
// under its root view) repainted and shown.
void paint_all(db_handle t)
{
    if (const table::table_parts* parts = table::table_parts_of(t); parts != nullptr)
        _ui_view_invalidate(parts->root, nullptr);
    paint(t);
}

constexpr int32_t REDRAW_ALL = table::UPDATE_CELLS | table::UPDATE_COLUMN_HEADERS | table::UPDATE_ROW_HEADERS |
                               table::UPDATE_CELLS_TOO;

// How many of the made rows the Table holds (the rows from the first on).
int& held()
{
    static int count = 0;
    return count;
}

// The first count rows inserted into the empty Table and laid out.
bool fill(benchmark::State& state, int count = ROWS)
{
    const db_handle t = toolkit().table;
    const Rows& r = rows();
    const ui_attr_slot list[] = {table::ATTR_ROW_LABELS,
                                 count,
                                 reinterpret_cast<intptr_t>(r.header_pointers.data()),
                                 table::ATTR_LABELS,
                                 count,
                                 reinterpret_cast<intptr_t>(r.label_pointers.data()),
                                 0};
    if (table::table_insert_rows(t, -1, count, r.name_pointers.data(), list) != 0) {
        state.SkipWithError("the rows were not inserted");
        return false;
    }
    held() = count;
    (void)table::table_update(t, table::UPDATE_LAYOUT | REDRAW_ALL);
    return true;
}

bool emptied(benchmark::State& state)
{
    const db_handle t = toolkit().table;
    const int32_t count = table::row_count(t);
    held() = 0;
    if (count == 0)
        return true;
    std::vector<int32_t> all(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        all[static_cast<size_t>(i)] = i;
    if (table::table_delete_rows(t, count, all.data(), nullptr) != 0) {
        state.SkipWithError("the rows were not deleted");
        return false;
    }
    (void)table::table_update(t, table::UPDATE_LAYOUT | REDRAW_ALL);
    return true;
}

// The Table holding the first count rows and no others.
bool filled(benchmark::State& state, int count = ROWS)
{
    if (table::row_count(toolkit().table) == count && held() == count)
        return true;
    return emptied(state) && fill(state, count);
}

// The Table emptied (untimed), then filled with count rows and drawn, in
// each iteration.
void open_rows(benchmark::State& state, int count)
{
    if (!started(state))
        return;
    const db_handle t = toolkit().table;
    for (auto _ : state) {
        state.PauseTiming();
        if (!emptied(state))
            return;
        paint(t);
        state.ResumeTiming();
        if (!fill(state, count))
            return;
        paint_all(t);
    }
    state.counters["rows"] = table::row_count(t);
    state.counters["rows_in_view"] = _ui_attr_retrieve_int(t, table::ATTR_VISIBLE_LINES);
    state.counters["row_height"] = _ui_attr_retrieve_int(t, table::ATTR_LIST_ITEM_HEIGHT);
}

void BM_Table_ours_Fill(benchmark::State& state)
{
    open_rows(state, ROWS);
    state.counters["width"] = toolkit().width;
    state.counters["height"] = toolkit().height;
}
BENCHMARK(BM_Table_ours_Fill)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Table_ours_Draw(benchmark::State& state)
{
    if (!started(state) || !filled(state))
        return;
    const db_handle t = toolkit().table;
    for (auto _ : state) {
        (void)table::table_update(t, REDRAW_ALL);
        paint_all(t);
    }
}
BENCHMARK(BM_Table_ours_Draw)->Unit(benchmark::kMillisecond);

constexpr int32_t key_code(int32_t key)
{
    return key << 16;
}

void BM_Table_ours_PageToEnd(benchmark::State& state)
{
    if (!started(state) || !filled(state))
        return;
    const db_handle t = toolkit().table;
    int32_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)table::table_scroll_vertically(t, key_code(comp::KEY_HOME), 1, 0, true);
        paint(t);
        state.ResumeTiming();
        pages = 0;
        while (table::table_scroll_vertically(t, key_code(comp::KEY_PAGE_DOWN), 1, 0, false) == 1) {
            (void)table::table_update(t, table::UPDATE_CELLS | table::UPDATE_VERTICAL_BAR);
            paint(t);
            ++pages;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Table_ours_PageToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Table_ours_ShiftClickAll(benchmark::State& state)
{
    if (!started(state) || !filled(state))
        return;
    const db_handle t = toolkit().table;
    int32_t selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)table::table_select_cell(t, -1, 0, false);
        (void)table::table_scroll_vertically(t, key_code(comp::KEY_HOME), 1, 0, true);
        paint(t);
        state.ResumeTiming();
        (void)table::table_select_header_row(t, 0, 0, true);
        paint(t);
        (void)table::table_scroll_vertically(t, key_code(comp::KEY_END), 1, 0, true);
        (void)table::table_select_header_row(t, ROWS - 1, comp::MODIFIER_SHIFT, true);
        paint(t);
        selected = _ui_attr_count(t, table::ATTR_SELECTED_ROWS);
    }
    state.counters["selected"] = selected;
}
BENCHMARK(BM_Table_ours_ShiftClickAll)->Unit(benchmark::kMillisecond);

// ---- Scale rows: the same steps at each size ------------------------------------------------------

// The open rows run for a few seconds each: the first open of a process
// also pays for its heap's growth (the largest three times over on either
// side), which a single iteration would time alone.
void scale_sizes(benchmark::internal::Benchmark* row)
{
    row->Arg(1000)->Arg(10000)->Arg(MOST_ROWS)->Unit(benchmark::kMillisecond);
}

// The name, row label and cell labels of the row the insert rows add.
constexpr const char* INSERTED_NAME = "inserted";
constexpr const char16_t* INSERTED_HEADER = u"new";
constexpr const char16_t* INSERTED_LABELS = u"New\t1 KB\tDocument\tv1.3\tv1.4\tv1.5\tv1.6\tv1.7\tv1.8\tv1.9";

// The row a scale row puts at the top of the view for its middle steps.
int middle_top(int count)
{
    return count / 2 - VISIBLE_ROWS / 2;
}

void BM_Table_ours_ScaleOpen(benchmark::State& state)
{
    open_rows(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Table_ours_ScaleOpen)->Apply(scale_sizes)->MinTime(3);

void BM_Table_ours_ScaleJumpToEnd(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!started(state) || !filled(state, count))
        return;
    const db_handle t = toolkit().table;
    for (auto _ : state) {
        state.PauseTiming();
        (void)table::table_scroll_vertically(t, key_code(comp::KEY_HOME), 1, 0, true);
        paint(t);
        state.ResumeTiming();
        if (table::table_scroll_vertically(t, key_code(comp::KEY_END), 1, 0, false) != 1) {
            state.SkipWithError("the Table did not scroll");
            return;
        }
        (void)table::table_update(t, table::UPDATE_CELLS | table::UPDATE_VERTICAL_BAR);
        paint(t);
    }
    state.counters["top_row"] = _ui_attr_retrieve_int(t, table::ATTR_VERT_SCROLL);
}
BENCHMARK(BM_Table_ours_ScaleJumpToEnd)->Apply(scale_sizes);

void BM_Table_ours_ScaleInsertMiddle(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!started(state) || !filled(state, count))
        return;
    const db_handle t = toolkit().table;
    (void)table::table_scroll_vertically(t, 0, 1, middle_top(count), true);
    paint(t);
    const char* const names[] = {INSERTED_NAME};
    const char* const* row_names = names;
    const char16_t* const headers[] = {INSERTED_HEADER};
    const char16_t* const labels[] = {INSERTED_LABELS};
    const ui_attr_slot list[] = {table::ATTR_ROW_LABELS, 1, reinterpret_cast<intptr_t>(headers),
                                 table::ATTR_LABELS,     1, reinterpret_cast<intptr_t>(labels),
                                 0};
    for (auto _ : state) {
        if (table::table_insert_rows(t, count / 2, 1, row_names, list) != 0) {
            state.SkipWithError("the row was not inserted");
            return;
        }
        paint(t);
        state.PauseTiming();
        if (table::table_delete_rows(t, 1, nullptr, row_names) != 0) {
            state.SkipWithError("the row was not deleted");
            return;
        }
        paint(t);
        state.ResumeTiming();
    }
    state.counters["top_row"] = _ui_attr_retrieve_int(t, table::ATTR_VERT_SCROLL);
}
BENCHMARK(BM_Table_ours_ScaleInsertMiddle)->Apply(scale_sizes);

// ---- The peer -------------------------------------------------------------------------------------

// The peer's model columns: the row label first, then the ten cells.
constexpr int MODEL_COLUMNS = COLUMNS + 1;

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
        std::vector<GType> types(MODEL_COLUMNS, G_TYPE_STRING);
        store = gtk_list_store_newv(MODEL_COLUMNS, types.data());
        view = gtk_tree_view_new();
        // Our columns' pixel widths as the Table laid them out, the row
        // headers' first.
        const db_handle t = toolkit().table;
        std::vector<int32_t> widths = table::ints_vector(t, table::ATTR_FINE_COLUMN_WIDTHS);
        widths.insert(widths.begin(), table::int_of(t, table::ATTR_TABLE_ROW_HEADER_WIDTH));
        const int32_t row_height = table::int_of(t, table::ATTR_LIST_ITEM_HEIGHT);
        for (int c = 0; c < MODEL_COLUMNS; ++c) {
            const std::string title = c == 0 ? std::string() : "Column " + std::to_string(c - 1);
            GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
            // Our cells' spacing (3 pixels each side) and our rows' height
            // (the peer adds a pixel for its grid line below the cell), so
            // that a page shows as many rows.
            gtk_cell_renderer_set_padding(renderer, 3, 1);
            gtk_cell_renderer_set_fixed_size(renderer, -1, std::max(1, row_height - 1));
            GtkTreeViewColumn* column =
                gtk_tree_view_column_new_with_attributes(title.c_str(), renderer, "text", c, nullptr);
            gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
            const int32_t width = static_cast<size_t>(c) < widths.size() && widths[static_cast<size_t>(c)] > 0
                                      ? widths[static_cast<size_t>(c)]
                                      : 100;
            gtk_tree_view_column_set_fixed_width(column, width);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
        }
        bench::gtk_rows_like_ours(view);
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
        gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(view), GTK_TREE_VIEW_GRID_LINES_BOTH);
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
    int rows() const
    {
        return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr);
    }
    // The rows in view: the page over the height of a row.
    double rows_in_view() const
    {
        const int count = rows();
        return count == 0 ? 0.0
                          : gtk_adjustment_get_page_size(vertical) /
                                std::max(1.0, gtk_adjustment_get_upper(vertical) / count);
    }
    void fill(int count = ROWS) const
    {
        // Detached while it fills: the view is told once.
        g_object_ref(store);
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), nullptr);
        gint columns[MODEL_COLUMNS];
        GValue values[MODEL_COLUMNS];
        for (int c = 0; c < MODEL_COLUMNS; ++c) {
            columns[c] = c;
            values[c] = G_VALUE_INIT;
            g_value_init(&values[c], G_TYPE_STRING);
        }
        const Rows& r = ::rows();
        for (int i = 0; i < count; ++i) {
            const std::u16string& header = r.headers[static_cast<size_t>(i)];
            const std::string label(header.begin(), header.end());
            g_value_set_string(&values[0], label.c_str());
            for (int c = 0; c < COLUMNS; ++c)
                g_value_set_static_string(&values[c + 1], r.cell(i, c));
            gtk_list_store_insert_with_valuesv(store, nullptr, -1, columns, values, MODEL_COLUMNS);
        }
        for (GValue& value : values)
            g_value_unset(&value);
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
    // Row row at the top of the view.
    void scroll_to_row(int row) const
    {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, TRUE, 0, 0);
        gtk_tree_path_free(path);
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

// The peer holding the first count rows and no others.
bool gtk_filled(int count = ROWS)
{
    if (gtk().rows() != count) {
        gtk().empty();
        gtk().fill(count);
    }
    gtk().settle();
    return true;
}

// The peer emptied (untimed), then filled with count rows and drawn, in
// each iteration.
void gtk_open_rows(benchmark::State& state, int count)
{
    if (!gtk_started(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        gtk().empty();
        gtk().settle();
        state.ResumeTiming();
        gtk().fill(count);
        gtk().settle();
    }
    state.counters["rows"] = gtk().rows();
    state.counters["rows_in_view"] = gtk().rows_in_view();
    state.counters["row_height"] = bench::gtk_row_height(gtk().view);
}

void BM_Table_peer_Fill(benchmark::State& state)
{
    gtk_open_rows(state, ROWS);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(gtk().window, &allocation);
    state.counters["width"] = allocation.width;
    state.counters["height"] = allocation.height;
}
BENCHMARK(BM_Table_peer_Fill)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Table_peer_Draw(benchmark::State& state)
{
    if (!gtk_started(state) || !gtk_filled())
        return;
    for (auto _ : state)
        gtk().redraw();
}
BENCHMARK(BM_Table_peer_Draw)->Unit(benchmark::kMillisecond);

void BM_Table_peer_PageToEnd(benchmark::State& state)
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
BENCHMARK(BM_Table_peer_PageToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Table_peer_ShiftClickAll(benchmark::State& state)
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
        GtkTreePath* last = gtk_tree_path_new_from_indices(ROWS - 1, -1);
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
BENCHMARK(BM_Table_peer_ShiftClickAll)->Unit(benchmark::kMillisecond);

void BM_Table_peer_ScaleOpen(benchmark::State& state)
{
    gtk_open_rows(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Table_peer_ScaleOpen)->Apply(scale_sizes)->MinTime(3);

void BM_Table_peer_ScaleJumpToEnd(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!gtk_started(state) || !gtk_filled(count))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        gtk().scroll_to(0);
        state.ResumeTiming();
        gtk().scroll_to(gtk_adjustment_get_upper(gtk().vertical) - gtk_adjustment_get_page_size(gtk().vertical));
    }
    GtkTreePath* top = nullptr;
    if (gtk_tree_view_get_visible_range(GTK_TREE_VIEW(gtk().view), &top, nullptr) && top != nullptr) {
        state.counters["top_row"] = gtk_tree_path_get_indices(top)[0];
        gtk_tree_path_free(top);
    }
}
BENCHMARK(BM_Table_peer_ScaleJumpToEnd)->Apply(scale_sizes);

void BM_Table_peer_ScaleInsertMiddle(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!gtk_started(state) || !gtk_filled(count))
        return;
    gtk().scroll_to_row(middle_top(count));
    gint columns[MODEL_COLUMNS];
    GValue values[MODEL_COLUMNS];
    const char* const texts[MODEL_COLUMNS] = {"new",  "New",  "1 KB", "Document", "v1.3", "v1.4",
                                              "v1.5", "v1.6", "v1.7", "v1.8",     "v1.9"};
    for (int c = 0; c < MODEL_COLUMNS; ++c) {
        columns[c] = c;
        values[c] = G_VALUE_INIT;
        g_value_init(&values[c], G_TYPE_STRING);
        g_value_set_static_string(&values[c], texts[c]);
    }
    for (auto _ : state) {
        GtkTreeIter inserted;
        // After the row count / 2, as ours.
        gtk_list_store_insert_with_valuesv(gtk().store, &inserted, count / 2 + 1, columns, values, MODEL_COLUMNS);
        gtk().settle();
        state.PauseTiming();
        (void)gtk_list_store_remove(gtk().store, &inserted);
        gtk().settle();
        state.ResumeTiming();
    }
    for (GValue& value : values)
        g_value_unset(&value);
    GtkTreePath* top = nullptr;
    if (gtk_tree_view_get_visible_range(GTK_TREE_VIEW(gtk().view), &top, nullptr) && top != nullptr) {
        state.counters["top_row"] = gtk_tree_path_get_indices(top)[0];
        gtk_tree_path_free(top);
    }
}
BENCHMARK(BM_Table_peer_ScaleInsertMiddle)->Apply(scale_sizes);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_rows_in_dialog(
        argc, argv,
        [] {
            (void)rows();
            return toolkit().error.empty();
        },
        [] { toolkit().shown(); });
}
