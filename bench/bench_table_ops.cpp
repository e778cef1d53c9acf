// A 5-column Table shown under the X server of DISPLAY, starting from 10
// rows with one selected cell, filled with 100,000 rows inserted in blocks
// of 1,000 (each row with its five cell labels), then 1,000 rows moved from
// the end to the start, then every added row deleted in runs of 1,000. The
// peer is GTK 3's GtkListStore of five text columns under a GtkTreeView
// shown in a window on the same server, holding one selected row, doing
// the same inserts, moves and removals. The Table's steps are called as its
// operations call them; each side ends with its last frame drawn and shown.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/gtk_peer.h"
#include "bench/toolkit_session.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

namespace {

constexpr int ROWS = 100000;
constexpr int BLOCK = 1000;
constexpr int MOVED = 1000;
constexpr int BASE = 10;
constexpr int COLUMNS = 5;

// The added rows' names and, per row, its cell labels joined by tabs.
struct Rows {
    std::vector<std::string> names;
    std::vector<const char*> name_pointers;
    std::vector<std::u16string> labels;
    std::vector<const char16_t*> label_pointers;
    std::vector<std::vector<std::string>> cells;
    Rows()
    {
        for (int i = 0; i < ROWS; ++i) {
            names.push_back("row" + std::to_string(i));
            std::u16string joined;
            std::vector<std::string> fields;
            for (int c = 0; c < COLUMNS; ++c) {
                const std::string field = "cell " + std::to_string(i) + "." + std::to_string(c);
                fields.push_back(field);
                if (c > 0)
                    joined += u'\t';
                joined += std::u16string(field.begin(), field.end());
            }
            labels.push_back(joined);
            cells.push_back(fields);
        }
        for (int i = 0; i < ROWS; ++i) {
            name_pointers.push_back(names[static_cast<size_t>(i)].c_str());
            label_pointers.push_back(labels[static_cast<size_t>(i)].c_str());
        }
    }
};

const Rows& rows()
{
    static const Rows made;
    return made;
}

std::string resource()
{
    std::string names;
    for (int i = 0; i < BASE; ++i)
        names += " \"b" + std::to_string(i) + "\"";
    return "(Dialog Bench (Components (Table t)) (Resources (.Label \"Bench\") (.Layout (Grid (Rows 1) (Cols 1) t)) "
           "(t.Width 400) (t.Height 300) (t.SelectionPolicy 2) (t.RowNames" +
           names + ") (t.ColumnNames \"c0\" \"c1\" \"c2\" \"c3\" \"c4\")))\n";
}

struct Toolkit {
    bench::ToolkitSession session{"BenchTableOps", resource()};
    std::string error;
    db_handle table = DB_HANDLE_ERROR;
    Toolkit()
    {
        error = session.error;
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
};

Toolkit& toolkit()
{
    static Toolkit made;
    return made;
}

void BM_TableOps_ours_InsertMoveDelete(benchmark::State& state)
{
    if (!toolkit().error.empty()) {
        state.SkipWithError(toolkit().error.c_str());
        return;
    }
    const db_handle t = toolkit().table;
    const Rows& r = rows();
    std::vector<int32_t> indices(BLOCK);
    for (auto _ : state) {
        for (int first = 0; first < ROWS; first += BLOCK) {
            const ui_attr_slot list[] = {table::ATTR_LABELS, BLOCK,
                                         reinterpret_cast<intptr_t>(r.label_pointers.data() + first), 0};
            // After the last row.
            if (table::table_insert_rows(t, table::row_count(t) - 1, BLOCK, r.name_pointers.data() + first, list) !=
                0) {
                state.SkipWithError("an insertion failed");
                return;
            }
        }
        const int32_t total = table::row_count(t);
        for (int k = 0; k < MOVED; ++k)
            indices[static_cast<size_t>(k)] = total - MOVED + k;
        if (table::table_reorder_rows(t, -1, MOVED, indices.data(), nullptr) != 0) {
            state.SkipWithError("the move failed");
            return;
        }
        // The moved rows first, then the rest of the added ones after the
        // original rows.
        for (int k = 0; k < MOVED; ++k)
            indices[static_cast<size_t>(k)] = k;
        if (table::table_delete_rows(t, MOVED, indices.data(), nullptr) != 0) {
            state.SkipWithError("a deletion failed");
            return;
        }
        for (int left = ROWS - MOVED; left > 0; left -= BLOCK) {
            for (int k = 0; k < BLOCK; ++k)
                indices[static_cast<size_t>(k)] = BASE + k;
            if (table::table_delete_rows(t, BLOCK, indices.data(), nullptr) != 0) {
                state.SkipWithError("a deletion failed");
                return;
            }
        }
        // The last frame drawn and shown.
        (void)ui_update();
    }
    state.counters["rows_left"] = table::row_count(t);
    state.counters["selected"] = _ui_attr_count(t, table::ATTR_SELECTED_ITEMS);
}
BENCHMARK(BM_TableOps_ours_InsertMoveDelete)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: a list store of five text columns under a tree view with one
// selected row.
struct Gtk {
    bool ready = false;
    GtkListStore* store = nullptr;
    GtkWidget* view = nullptr;
    GtkTreeSelection* selection = nullptr;
    Gtk()
    {
        if (!gtk_init_check(nullptr, nullptr))
            return;
        store = gtk_list_store_new(COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                   G_TYPE_STRING);
        for (int i = 0; i < BASE; ++i)
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, ("b" + std::to_string(i)).c_str(), -1);
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        for (int c = 0; c < COLUMNS; ++c)
            gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "c", gtk_cell_renderer_text_new(),
                                                        "text", c, nullptr);
        (void)bench::gtk_show_in_window(view, 400, 300);
        selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
        gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);
        GtkTreePath* selected = gtk_tree_path_new_from_indices(0, -1);
        gtk_tree_selection_select_path(selection, selected);
        gtk_tree_path_free(selected);
        ready = true;
    }
};

Gtk& gtk()
{
    static Gtk made;
    return made;
}

void BM_TableOps_peer_InsertMoveDelete(benchmark::State& state)
{
    if (!gtk().ready) {
        state.SkipWithError("GTK did not start");
        return;
    }
    const Rows& r = rows();
    GtkListStore* store = gtk().store;
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    for (auto _ : state) {
        for (int first = 0; first < ROWS; first += BLOCK)
            for (int i = first; i < first + BLOCK; ++i) {
                const std::vector<std::string>& cells = r.cells[static_cast<size_t>(i)];
                gtk_list_store_insert_with_values(store, nullptr, -1, 0, cells[0].c_str(), 1, cells[1].c_str(), 2,
                                                  cells[2].c_str(), 3, cells[3].c_str(), 4, cells[4].c_str(), -1);
            }
        // The last MOVED rows, each in turn put before the first row.
        GtkTreeIter first;
        for (int k = 0; k < MOVED; ++k) {
            const int total = gtk_tree_model_iter_n_children(model, nullptr);
            GtkTreeIter last;
            if (!gtk_tree_model_iter_nth_child(model, &last, nullptr, total - MOVED + k) ||
                !gtk_tree_model_iter_nth_child(model, &first, nullptr, k)) {
                state.SkipWithError("a move found no row");
                return;
            }
            gtk_list_store_move_before(store, &last, &first);
        }
        GtkTreeIter iter;
        if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, 0)) {
            state.SkipWithError("a removal found no row");
            return;
        }
        for (int k = 0; k < MOVED; ++k)
            (void)gtk_list_store_remove(store, &iter);
        for (int left = ROWS - MOVED; left > 0; left -= BLOCK) {
            if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, BASE)) {
                state.SkipWithError("a removal found no row");
                return;
            }
            for (int k = 0; k < BLOCK; ++k)
                (void)gtk_list_store_remove(store, &iter);
        }
        bench::gtk_settle();
    }
    state.counters["rows_left"] = gtk_tree_model_iter_n_children(model, nullptr);
    state.counters["selected"] = gtk_tree_selection_count_selected_rows(gtk().selection);
}
BENCHMARK(BM_TableOps_peer_InsertMoveDelete)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_rows_in_dialog(argc, argv, [] {
        (void)rows();
        return toolkit().error.empty();
    });
}
