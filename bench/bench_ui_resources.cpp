// A dialog of 200 components (100 labels and 100 push buttons, each with
// its text, in a grid of two columns inside a sub-layout) made again and
// again over the started toolkit and its real component kinds: from its
// text resource (the file found along the search path, read, parsed, the
// tree resolved and built into the resource database, the device copied
// from it, then both destroyed), from its compiled form (the compiled file
// read into the resource database, the device copied, both destroyed), and
// as a copy of a resource already loaded. The peer builds the same tree
// from a GtkBuilder description (a window holding a grid of labels and
// buttons) and destroys it. Neither side maps its window. Both run under
// the X server of DISPLAY. Each benchmark reports ms per dialog through its
// iteration time; run them interleaved with repetitions
// (--benchmark_enable_random_interleaving=true --benchmark_repetitions=N)
// so that a change of the machine's load falls on all.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/plat_env.h"
#include "platform/plat_resource.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_compiled.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int ROWS = 100;
// The program's module, which the toolkit's windows are made for.
constexpr int32_t GLOBAL_NATIVE_INSTANCE = 4041;
constexpr int32_t ATTR_LABEL = 2;

std::string resource_text()
{
    std::string components;
    std::string settings;
    std::string cells;
    std::string rows;
    for (int i = 0; i < ROWS; ++i) {
        const std::string n = std::to_string(i);
        components += " (Label l" + n + ") (PushButton b" + n + ")";
        settings += " (l" + n + ".Label \"Label number " + n + "\") (b" + n + ".Label \"Button " + n + "\")";
        cells += " l" + n + " b" + n;
        rows += " 0";
    }
    return "(Dialog Bench (Components (SubLayout Body)) (Resources (.Label \"Bench\")))\n"
           "(Layout Body (Components" +
           components + ")\n (Resources" + settings + "\n  (.Layout (Grid (Rows" + rows + ") (Cols 0 0)" + cells +
           "))))\n";
}

std::string builder_text()
{
    std::string ui = "<interface><object class=\"GtkWindow\" id=\"Bench\"><property name=\"title\">Bench</property>"
                     "<child><object class=\"GtkGrid\" id=\"Body\">";
    for (int i = 0; i < ROWS; ++i) {
        const std::string n = std::to_string(i);
        ui += "<child><object class=\"GtkLabel\" id=\"l" + n + "\"><property name=\"label\">Label number " + n +
              "</property></object><packing><property name=\"left-attach\">0</property>"
              "<property name=\"top-attach\">" +
              n + "</property></packing></child>";
        ui += "<child><object class=\"GtkButton\" id=\"b" + n + "\"><property name=\"label\">Button " + n +
              "</property></object><packing><property name=\"left-attach\">1</property>"
              "<property name=\"top-attach\">" +
              n + "</property></packing></child>";
    }
    return ui + "</object></child></object></interface>";
}

bool write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

// The toolkit started on DISPLAY as a program starts it, and a folder of
// the application's resources (the current folder) holding Bench.res and
// its compiled form Bench.bin; once.
struct Toolkit {
    std::string folder;
    std::string compiled;
    std::string error;

    Toolkit()
    {
        char pattern[] = "/tmp/zv_bench_res_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            error = "no scratch folder";
            return;
        }
        folder = pattern;
        if (chdir(folder.c_str()) != 0 || !write_text(folder + "/Bench.res", resource_text())) {
            error = "the resource file was not written";
            return;
        }
        (void)plat_env_set("BENCHRES_DIRECTORY", folder.c_str());
        (void)ui_global_modify(GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
        static std::string program = "bench_ui_resources";
        static char* argv[] = {program.data(), nullptr};
        int32_t argc = 1;
        if (ui_initialize(&argc, argv, "BenchRes", "BenchRes") != 0) {
            error = "the toolkit did not start";
            return;
        }
        // The dialog is whole: its last button holds its text.
        if (ui_create_device("BenchDlg", "Bench") != 0) {
            error = "no device from the resource";
            return;
        }
        const std::string last = std::to_string(ROWS - 1);
        char16_t* label = nullptr;
        std::string text;
        if (ui_inquire("BenchDlg", ("b" + last).c_str(), ATTR_LABEL, &label) == 0 && label != nullptr)
            for (const char16_t* c = label; *c != 0; ++c)
                text += static_cast<char>(*c);
        if (text != "Button " + last)
            error = "the dialog is not whole";
        if (label != nullptr)
            (void)ui_free(ATTR_LABEL, label);
        if (ui_destroy_device("BenchDlg") != 0 || _ui_global_destroy_dialog_resource("Bench") != 0)
            error = "the first dialog was not destroyed";
        if (!error.empty())
            return;
        // The compiled form, written from the text (which leaves no dialog resource).
        void* buffer = nullptr;
        int32_t size = 0;
        if (WriteCompiledResourceFile((folder + "/Bench.res").c_str(), &buffer, &size) != 0 ||
            !write_text(folder + "/Bench.bin", std::string(static_cast<const char*>(buffer), size)))
            error = "the compiled form was not written";
        else
            compiled = folder + "/Bench.bin";
        freemem(buffer);
    }
    ~Toolkit()
    {
        if (!folder.empty()) {
            (void)std::remove((folder + "/Bench.res").c_str());
            (void)std::remove((folder + "/Bench.bin").c_str());
            (void)rmdir(folder.c_str());
        }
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

// One device copied from the loaded resource Bench, then destroyed.
bool copy_and_destroy(benchmark::State& state)
{
    if (ui_create_device("BenchDlg", "Bench") != 0) {
        state.SkipWithError("no device from the resource");
        return false;
    }
    if (ui_destroy_device("BenchDlg") != 0) {
        state.SkipWithError("the device was not destroyed");
        return false;
    }
    return true;
}

void BM_Dialog_TextResource(benchmark::State& state)
{
    if (!started(state))
        return;
    for (auto _ : state) {
        if (!copy_and_destroy(state))
            return;
        (void)_ui_global_destroy_dialog_resource("Bench");
    }
}
BENCHMARK(BM_Dialog_TextResource)->Unit(benchmark::kMillisecond);

void BM_Dialog_CompiledResource(benchmark::State& state)
{
    if (!started(state))
        return;
    for (auto _ : state) {
        int32_t status = 0;
        if (_ui_global_read_compiled_resource(toolkit().compiled.c_str(), "Bench", &status) != 0 || status != 1) {
            state.SkipWithError("the compiled resource was not read");
            return;
        }
        if (!copy_and_destroy(state))
            return;
        (void)_ui_global_destroy_dialog_resource("Bench");
    }
}
BENCHMARK(BM_Dialog_CompiledResource)->Unit(benchmark::kMillisecond);

// The resource read once: each dialog is a copy of it.
void BM_Dialog_CopyOfLoadedResource(benchmark::State& state)
{
    if (!started(state))
        return;
    for (auto _ : state) {
        if (!copy_and_destroy(state))
            return;
    }
    (void)_ui_global_destroy_dialog_resource("Bench");
}
BENCHMARK(BM_Dialog_CopyOfLoadedResource)->Unit(benchmark::kMillisecond);

void BM_Dialog_GtkBuilder(benchmark::State& state)
{
    static const bool gtk_started = std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr);
    if (!gtk_started) {
        state.SkipWithError("GTK needs the X server of DISPLAY");
        return;
    }
    const std::string ui = builder_text();
    for (auto _ : state) {
        GtkBuilder* builder = gtk_builder_new_from_string(ui.c_str(), static_cast<gssize>(ui.size()));
        GtkWidget* window = GTK_WIDGET(gtk_builder_get_object(builder, "Bench"));
        gtk_widget_destroy(window);
        g_object_unref(builder);
    }
}
BENCHMARK(BM_Dialog_GtkBuilder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
