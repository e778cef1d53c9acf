// The file selection dialog opened on a folder of 10,000 entries with a
// file type of two patterns ("*.c,*.h"), under the X server of DISPLAY,
// until its folder and file lists are filled and shown, then its file list
// scrolled to its end and drawn, and the dialog closed. The peer is GTK 3's
// GtkFileChooserWidget (a new one each time, in a window of the dialog's
// size) showing the same folder through a GtkFileFilter of the same two
// patterns, waited for until its list holds every matching file, then its
// list scrolled to its end; after each step its pending frame is drawn and
// the display synchronised.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/gtk_peer.h"
#include "bench/list_paint.h"
#include "bench/toolkit_session.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_file_select.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int ENTRIES = 10000;
constexpr const char* PATTERNS = "*.c,*.h";
constexpr int32_t KEY_END = comp::KEY_END;

// The folder: half C sources, a quarter headers, a quarter texts; the
// type's two patterns match three quarters of it.
struct Folder {
    std::string path;
    int matching = 0;
    std::string error;
    Folder()
    {
        std::string pattern = "/tmp/zv_bench_files_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "no scratch folder";
            return;
        }
        path = pattern;
        for (int i = 0; i < ENTRIES; ++i) {
            const char* extension = i % 4 == 0 ? ".txt" : (i % 4 == 1 ? ".h" : ".c");
            const std::string name = path + "/file" + std::to_string(i) + extension;
            std::FILE* file = std::fopen(name.c_str(), "w");
            if (file == nullptr) {
                error = "the folder was not filled";
                return;
            }
            std::fclose(file);
            if (i % 4 != 0)
                ++matching;
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        if (path.empty())
            return;
        for (int i = 0; i < ENTRIES; ++i) {
            const char* extension = i % 4 == 0 ? ".txt" : (i % 4 == 1 ? ".h" : ".c");
            (void)std::remove((path + "/file" + std::to_string(i) + extension).c_str());
        }
        (void)rmdir(path.c_str());
    }
};

Folder& folder()
{
    static Folder made;
    return made;
}

// ---- Ours ----------------------------------------------------------------------------------

bench::ToolkitSession& session()
{
    static bench::ToolkitSession made{"BenchFileList", "(Dialog Unused)\n"};
    return made;
}

// What the dialog's loop saw the last time: the files listed, the rows in
// view and the first row shown after the scroll.
struct Seen {
    int32_t files = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t top = 0;
    std::string error;
};

Seen& seen()
{
    static Seen s;
    return s;
}

// Inside the dialog's loop, once it is shown: both lists drawn, the file
// list scrolled to its end and drawn, the dialog cancelled.
void scroll_and_close(intptr_t, intptr_t)
{
    (void)ui_update();
    const db_handle files = _ui_mgr_find_component(UI_FILE_SELECT_DIALOG, "files");
    const db_handle dirs = _ui_mgr_find_component(UI_FILE_SELECT_DIALOG, "dirs");
    if (files == DB_HANDLE_ERROR || dirs == DB_HANDLE_ERROR || list::list_views(files) == nullptr) {
        seen().error = "the dialog's lists were not shown";
    } else {
        bench::paint_list(dirs);
        bench::paint_list(files);
        (void)list::list_scroll_vertically(files, KEY_END << 16, 1, 0, true);
        bench::paint_list(files);
        int32_t count = 0;
        char** names = nullptr;
        if (ui_inquire(UI_FILE_SELECT_DIALOG, "files", comp::ATTR_NAMES, &count, &names) == 0)
            (void)ui_free(comp::ATTR_NAMES, count, names);
        seen().files = count;
        seen().width = _ui_attr_retrieve_int(files, comp::ATTR_WIDTH);
        seen().height = _ui_attr_retrieve_int(files, comp::ATTR_HEIGHT);
        seen().top = _ui_attr_retrieve_int(files, list::ATTR_LIST_V_SCROLL_POS);
    }
    (void)ui_push_action(UI_FILE_SELECT_DIALOG, "cancel", UI_ACTION_ACTIVATE);
}

// Opens the dialog on the folder: false (with the reason) when the lists
// were not shown or the dialog answered a path.
bool open_scroll_close()
{
    const char* const types[] = {PATTERNS};
    const char16_t* const descriptions[] = {u"C sources and headers"};
    const std::string initial = folder().path + "/";
    if (_main_thread_add_callback(scroll_and_close, 0, 0) != 1) {
        seen().error = "the loop's callback was not queued";
        return false;
    }
    char* chosen = ui_file_select_dialog(u"Bench", 1, types, descriptions, PATTERNS, initial.c_str(), nullptr,
                                         UI_FSEL_KEEP_CUR_DIR);
    const bool closed = chosen == nullptr;
    freemem(chosen);
    if (!closed && seen().error.empty())
        seen().error = "the dialog answered a path";
    return closed && seen().error.empty();
}

bool ours_ready(benchmark::State& state)
{
    if (!folder().error.empty()) {
        state.SkipWithError(folder().error.c_str());
        return false;
    }
    if (!session().error.empty()) {
        state.SkipWithError(session().error.c_str());
        return false;
    }
    return true;
}

void BM_FileList_ours_OpenScrollToEnd(benchmark::State& state)
{
    if (!ours_ready(state))
        return;
    // The first call makes the dialog's device, which later calls reuse.
    if (!open_scroll_close()) {
        state.SkipWithError(seen().error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!open_scroll_close()) {
            state.SkipWithError(seen().error.c_str());
            return;
        }
    }
    if (seen().files != folder().matching)
        state.SkipWithError("the file list does not hold every matching file");
    state.counters["files"] = seen().files;
    state.counters["top_row"] = seen().top;
    state.counters["width"] = seen().width;
    state.counters["height"] = seen().height;
}
BENCHMARK(BM_FileList_ours_OpenScrollToEnd)->Unit(benchmark::kMillisecond)->MinTime(3);

// ---- The peer ----------------------------------------------------------------------------

struct Gtk {
    GtkWidget* window = nullptr;
    std::string error;
    Gtk()
    {
        // The chooser writes its settings when it goes: kept in memory,
        // they touch neither the user's settings nor the timing.
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        if (!gtk_init_check(nullptr, nullptr)) {
            error = "GTK could not open the display";
            return;
        }
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        gtk_widget_show(window);
        drain();
    }
    static void drain()
    {
        bench::gtk_settle();
    }
};

Gtk& gtk()
{
    static Gtk made;
    return made;
}

GtkTreeView* find_tree_view(GtkWidget* widget)
{
    if (GTK_IS_TREE_VIEW(widget))
        return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkTreeView* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        GtkWidget* inner = GTK_WIDGET(child->data);
        // The chooser's places sidebar holds no tree view of files; its
        // file list is the first tree view showing.
        if (gtk_widget_get_visible(inner))
            found = find_tree_view(inner);
    }
    g_list_free(children);
    return found;
}

// A chooser on the folder through the filter, shown, its list filled with
// every matching file and scrolled to the end; destroyed after. The rows
// listed, -1 when it never filled.
int chooser_open_scroll_close()
{
    GtkWidget* chooser = gtk_file_chooser_widget_new(GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "C sources and headers");
    gtk_file_filter_add_pattern(filter, "*.c");
    gtk_file_filter_add_pattern(filter, "*.h");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
    (void)gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder().path.c_str());
    gtk_container_add(GTK_CONTAINER(gtk().window), chooser);
    gtk_widget_show_all(chooser);
    int rows = -1;
    GtkTreeView* view = nullptr;
    const gint64 give_up = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < give_up) {
        gtk_main_iteration_do(FALSE);
        if (view == nullptr)
            view = find_tree_view(chooser);
        GtkTreeModel* model = view != nullptr ? gtk_tree_view_get_model(view) : nullptr;
        if (model != nullptr && gtk_tree_model_iter_n_children(model, nullptr) >= folder().matching) {
            rows = gtk_tree_model_iter_n_children(model, nullptr);
            break;
        }
        if (!gtk_events_pending())
            g_usleep(100);
    }
    if (rows >= 0) {
        Gtk::drain();
        GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
        gtk_adjustment_set_value(vertical, gtk_adjustment_get_upper(vertical) - gtk_adjustment_get_page_size(vertical));
        Gtk::drain();
    }
    gtk_widget_destroy(chooser);
    Gtk::drain();
    return rows;
}

void BM_FileList_peer_OpenScrollToEnd(benchmark::State& state)
{
    if (!folder().error.empty()) {
        state.SkipWithError(folder().error.c_str());
        return;
    }
    if (!gtk().error.empty()) {
        state.SkipWithError(gtk().error.c_str());
        return;
    }
    // The first chooser loads the icon theme and the file system's modules.
    int rows = chooser_open_scroll_close();
    for (auto _ : state) {
        rows = chooser_open_scroll_close();
        if (rows < 0) {
            state.SkipWithError("the chooser's list never held every matching file");
            return;
        }
    }
    state.counters["files"] = rows;
}
BENCHMARK(BM_FileList_peer_OpenScrollToEnd)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
