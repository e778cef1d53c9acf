// 100,000 items inserted one at a time into the middle of a List that
// holds a selected item and a focus item, then deleted again in runs of
// 100, over the started toolkit with the List shown under the X server of
// DISPLAY. The peer is GTK 3's GtkListStore under a GtkTreeView shown in a
// window on the same server (the view holding a selected row and its
// cursor), doing the same inserts and removals. Each side starts from the
// same 10 items and ends with them again, its last frame drawn and shown.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/gtk_peer.h"
#include "bench/toolkit_session.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

constexpr int ITEMS = 100000;
constexpr int RUN = 100;
constexpr int BASE = 10;

const std::vector<std::string>& item_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int i = 0; i < ITEMS; ++i)
            made.push_back("item" + std::to_string(i));
        return made;
    }();
    return names;
}

std::string resource()
{
    std::string names;
    for (int i = 0; i < BASE; ++i)
        names += " \"b" + std::to_string(i) + "\"";
    return "(Dialog Bench (Components (SubLayout Body)) (Resources (.Label \"Bench\") (.Layout (Grid (Rows 1) "
           "(Cols 1) Body))))\n(Layout Body (Components (List l)) (Resources (l.SelectionPolicy 3) (l.Names" +
           names + ") (l.Labels" + names + ") (l.Focus \"b6\") (l.VisibleRows 20) "
           "(.Layout (Grid (Rows 1) (Cols 1) l))))\n";
}

// The toolkit started on DISPLAY with a shown dialog holding the List l
// of BASE items, the item b3 selected and b6 the focus item.
struct Toolkit {
    bench::ToolkitSession session{"BenchListOps", resource()};
    std::string error;
    db_handle list = DB_HANDLE_ERROR;
    Toolkit()
    {
        error = session.error;
        if (!error.empty())
            return;
        if (ui_create_device("BenchDlg", "Bench") != 0) {
            error = "no device from the resource";
            return;
        }
        list = _ui_mgr_find_component("BenchDlg", "l");
        const char* const selected[] = {"b3"};
        if (list == DB_HANDLE_ERROR)
            error = "no List";
        else if (ui_modify("BenchDlg", "l", comp::ATTR_SELECTED_NAMES, 1, selected) != 0)
            error = "no selection";
    }
};

Toolkit& toolkit()
{
    static Toolkit made;
    return made;
}

void BM_ListOps_ours_InsertThenDeleteRuns(benchmark::State& state)
{
    if (!toolkit().error.empty()) {
        state.SkipWithError(toolkit().error.c_str());
        return;
    }
    const std::vector<std::string>& names = item_names();
    std::vector<int32_t> run(RUN);
    for (auto _ : state) {
        for (int i = 0; i < ITEMS; ++i) {
            // The middle of what the List holds now.
            const int32_t middle = (BASE + i) / 2;
            if (ui_do_operation("BenchDlg", "l", list::OP_INSERT_ITEM_BY_INDEX, middle, names[i].c_str(), 0) != 0) {
                state.SkipWithError("an insertion failed");
                return;
            }
        }
        for (int left = ITEMS; left > 0; left -= RUN) {
            const int32_t first = (BASE + left - RUN) / 2;
            for (int k = 0; k < RUN; ++k)
                run[k] = first + k;
            if (ui_do_operation("BenchDlg", "l", list::OP_DELETE_ITEMS_BY_INDEX, RUN, run.data()) != 0) {
                state.SkipWithError("a deletion failed");
                return;
            }
        }
        // The last frame drawn and shown.
        (void)ui_update();
    }
    state.counters["items_left"] = _ui_attr_count(toolkit().list, comp::ATTR_NAMES);
    state.counters["selected"] = _ui_attr_count(toolkit().list, comp::ATTR_SELECTED_ITEMS);
}
BENCHMARK(BM_ListOps_ours_InsertThenDeleteRuns)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: a list store of one name column with a tree view's selection.
struct Gtk {
    bool ready = false;
    GtkListStore* store = nullptr;
    GtkWidget* view = nullptr;
    GtkTreeSelection* selection = nullptr;
    Gtk()
    {
        if (!gtk_init_check(nullptr, nullptr))
            return;
        store = gtk_list_store_new(1, G_TYPE_STRING);
        for (int i = 0; i < BASE; ++i)
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, ("b" + std::to_string(i)).c_str(), -1);
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "Name", gtk_cell_renderer_text_new(),
                                                    "text", 0, nullptr);
        (void)bench::gtk_show_in_window(view, 400, 300);
        selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
        gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
        GtkTreePath* selected = gtk_tree_path_new_from_indices(3, -1);
        gtk_tree_selection_select_path(selection, selected);
        gtk_tree_path_free(selected);
        GtkTreePath* cursor = gtk_tree_path_new_from_indices(6, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), cursor, nullptr, FALSE);
        gtk_tree_path_free(cursor);
        ready = true;
    }
};

Gtk& gtk()
{
    static Gtk made;
    return made;
}

void BM_ListOps_peer_InsertThenDeleteRuns(benchmark::State& state)
{
    if (!gtk().ready) {
        state.SkipWithError("GTK did not start");
        return;
    }
    const std::vector<std::string>& names = item_names();
    GtkTreeModel* model = GTK_TREE_MODEL(gtk().store);
    for (auto _ : state) {
        for (int i = 0; i < ITEMS; ++i) {
            const int32_t middle = (BASE + i) / 2;
            gtk_list_store_insert_with_values(gtk().store, nullptr, middle + 1, 0, names[i].c_str(), -1);
        }
        for (int left = ITEMS; left > 0; left -= RUN) {
            const int32_t first = (BASE + left - RUN) / 2;
            GtkTreeIter iter;
            if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, first)) {
                state.SkipWithError("a removal found no row");
                return;
            }
            for (int k = 0; k < RUN; ++k)
                (void)gtk_list_store_remove(gtk().store, &iter);
        }
        bench::gtk_settle();
    }
    state.counters["items_left"] = gtk_tree_model_iter_n_children(model, nullptr);
    state.counters["selected"] = gtk_tree_selection_count_selected_rows(gtk().selection);
}
BENCHMARK(BM_ListOps_peer_InsertThenDeleteRuns)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_rows_in_dialog(argc, argv, [] { return toolkit().error.empty(); });
}
