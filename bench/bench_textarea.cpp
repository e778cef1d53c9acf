// A TextArea holding a text of 100,000 lines of about 145 characters, one
// line in a hundred holding the word "needle": finding each occurrence in
// turn (find_text after the selection, until it wraps to the first),
// replacing them all by "pin" (find_replace_text, replace-all) and
// wrapping the whole text at 60 average characters (Wrap on), over the
// started toolkit. The peer is GTK 3's GtkTextView on the same text:
// gtk_text_iter_forward_search from each match, the buffer's delete and
// insert for each replacement, and GTK_WRAP_WORD at the same width, its
// layout walked display line by display line. Both sides use DejaVu Sans
// at 9 points and run under the X server of DISPLAY. Each row reports ms
// per pass through its iteration time; the text is set again outside the
// timing.
// A second TextArea of 40 rows and 80 columns in the shown dialog edits a
// text of 100,000 lines of 80 characters, drawn at each step: set up
// (the text set, measured and drawn), 1,000 characters typed one by one
// in the middle of the text, and a scroll from the top to the bottom by
// pages. Its peer is a second GtkTextView of the same size without
// wrapping, in a window of its own: the text set and laid out whole (the
// view's validation run to its end) and drawn, the characters inserted at
// the cursor as typed, the view paged through its adjustment; drawing is
// waited for on both sides (ours draws when asked to update, the peer's
// display is synchronised after its updates).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/gtk_peer.h"
#include "bench/toolkit_session.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int LINES = 100000;
constexpr int NEEDLE_EVERY = 100;
constexpr int WRAP_COLUMNS = 60;
constexpr int EDIT_COLUMNS = 80;
constexpr int EDIT_ROWS = 40;
constexpr int TYPED = 1000;
constexpr int32_t OP_FIND_TEXT = 2117;
constexpr int32_t OP_FIND_REPLACE_TEXT = 2118;
constexpr int32_t FIND_AFTER_SELECTION = 2;
constexpr int32_t FIND_REPLACE_ALL = 8;
constexpr int32_t FIND_MATCH_CASE = 0x20;

const char* const WORDS[] = {"the", "driver", "reports", "memory", "of", "each", "card", "and", "its", "version",
                             "which", "check", "compares", "with", "what", "feature", "needs", "before", "shows"};

// The text, as UTF-8 for the peer and UTF-16 for the toolkit.
struct Text {
    std::string utf8;
    std::u16string wide;
    Text()
    {
        uint32_t state = 4242;
        const auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return state >> 16;
        };
        constexpr uint32_t count = sizeof WORDS / sizeof WORDS[0];
        for (int i = 0; i < LINES; ++i) {
            std::string line;
            while (line.size() < 140) {
                if (!line.empty())
                    line += ' ';
                line += WORDS[next() % count];
            }
            if (i % NEEDLE_EVERY == NEEDLE_EVERY / 2)
                line += " needle";
            if (i > 0)
                utf8 += '\n';
            utf8 += line;
        }
        wide.assign(utf8.begin(), utf8.end());
    }
};

const Text& text()
{
    static const Text s_text;
    return s_text;
}

// The text of the editing rows: lines of exactly EDIT_COLUMNS characters.
struct EditText {
    std::string utf8;
    std::u16string wide;
    EditText()
    {
        uint32_t state = 2424;
        const auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return state >> 16;
        };
        constexpr uint32_t count = sizeof WORDS / sizeof WORDS[0];
        utf8.reserve(static_cast<size_t>(LINES) * (EDIT_COLUMNS + 1));
        for (int i = 0; i < LINES; ++i) {
            std::string line;
            while (line.size() < EDIT_COLUMNS) {
                if (!line.empty())
                    line += ' ';
                line += WORDS[next() % count];
            }
            line.resize(EDIT_COLUMNS);
            if (i > 0)
                utf8 += '\n';
            utf8 += line;
        }
        wide.assign(utf8.begin(), utf8.end());
    }
};

const EditText& edit_text()
{
    static const EditText s_text;
    return s_text;
}

// Where the characters are typed: the middle of the middle line.
constexpr int32_t TYPING_AT = (LINES / 2) * (EDIT_COLUMNS + 1) + EDIT_COLUMNS / 2;

// A dialog holding the TextArea t of the searching rows and e of the
// editing rows.
std::string resource()
{
    return "(Dialog Bench (Components (SubLayout Body)) (Resources (.Label \"Bench\") (.DialogStyle 3) "
           "(.Layout (Grid (Rows 1) (Cols 1) Body))))\n"
           "(Layout Body (Components (TextArea t) (TextArea e)) (Resources (t.MaxLen 100000000) "
           "(t.FontName \"DejaVu Sans\") (t.FontSize 9.0) (e.MaxLen 100000000) (e.FontName \"DejaVu Sans\") "
           "(e.FontSize 9.0) (e.Rows " +
           std::to_string(EDIT_ROWS) + ") (e.Columns " + std::to_string(EDIT_COLUMNS) +
           ") (.Layout (Grid (Rows 0 0) (Cols 0) t e))))\n";
}

// The toolkit started on DISPLAY with a dialog holding the TextAreas.
struct Toolkit {
    bench::ToolkitSession session{"BenchTA", resource()};
    std::string& error = session.error;
    db_handle area = DB_HANDLE_ERROR;
    db_handle editor = DB_HANDLE_ERROR;
    int32_t text_width = 0;
    int32_t text_height = 0;
    Toolkit()
    {
        if (!error.empty())
            return;
        if (ui_create_device("BenchDlg", "Bench") != 0) {
            error = "no device from the resource";
            return;
        }
        area = _ui_mgr_find_component("BenchDlg", "t");
        editor = _ui_mgr_find_component("BenchDlg", "e");
        if (area == DB_HANDLE_ERROR || editor == DB_HANDLE_ERROR)
            error = "no TextArea";
    }
    // Inside the shown dialog's loop: the editing TextArea realised and its
    // text area's size known.
    void shown()
    {
        if (!error.empty())
            return;
        if (textarea::text_view(editor) == nullptr) {
            error = "the TextArea was not realised";
            return;
        }
        text_width = _ui_attr_retrieve_int(editor, textarea::ATTR_LEFT_POS);
        text_height = _ui_attr_retrieve_int(editor, textarea::ATTR_VISIBLE_LINES) * textarea::line_height(editor);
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

// The text set again, unwrapped (the wrapping row leaves Wrap on).
bool set_text(benchmark::State& state)
{
    if (ui_modify("BenchDlg", "t", textarea::ATTR_WRAP, 0) != 0 ||
        ui_modify("BenchDlg", "t", textarea::ATTR_VALUE, text().wide.c_str()) != 0 ||
        ui_do_operation("BenchDlg", "t", 2090, 0) != 0) {
        state.SkipWithError("the text was not set");
        return false;
    }
    return true;
}

void BM_TextArea_ours_FindEach(benchmark::State& state)
{
    if (!started(state) || !set_text(state))
        return;
    int32_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)ui_do_operation("BenchDlg", "t", 2090, 0);
        state.ResumeTiming();
        found = 0;
        int32_t first = -1;
        for (;;) {
            int32_t count = 0;
            (void)ui_do_operation("BenchDlg", "t", OP_FIND_TEXT, u"needle", 1, FIND_AFTER_SELECTION | FIND_MATCH_CASE,
                                  &count);
            const int32_t at = _ui_attr_retrieve_int(toolkit().area, textarea::ATTR_SEL_ANCHOR_POS);
            if (count == 0 || at == first)
                break;
            if (first < 0)
                first = at;
            ++found;
        }
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_TextArea_ours_FindEach)->Unit(benchmark::kMillisecond);

void BM_TextArea_ours_ReplaceAll(benchmark::State& state)
{
    if (!started(state))
        return;
    int32_t replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!set_text(state))
            return;
        state.ResumeTiming();
        (void)ui_do_operation("BenchDlg", "t", OP_FIND_REPLACE_TEXT, u"needle", u"pin", 1,
                              FIND_REPLACE_ALL | FIND_MATCH_CASE, &replaced);
    }
    state.counters["replaced"] = replaced;
}
BENCHMARK(BM_TextArea_ours_ReplaceAll)->Unit(benchmark::kMillisecond);

void BM_TextArea_ours_Wrap(benchmark::State& state)
{
    if (!started(state))
        return;
    const db_handle area = toolkit().area;
    int32_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!set_text(state))
            return;
        (void)_ui_attr_modify_int(area, textarea::ATTR_LEFT_POS, WRAP_COLUMNS * textarea::char_width(area));
        state.ResumeTiming();
        (void)ui_modify("BenchDlg", "t", textarea::ATTR_WRAP, 1);
        lines = textarea::store_of(area)->count();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_TextArea_ours_Wrap)->Unit(benchmark::kMillisecond);

// The editing TextArea's text set again and drawn, at the top.
bool set_edit_text(benchmark::State& state)
{
    if (ui_modify("BenchDlg", "e", textarea::ATTR_VALUE, edit_text().wide.c_str()) != 0) {
        state.SkipWithError("the text was not set");
        return false;
    }
    (void)ui_update();
    return true;
}

void BM_TextArea_ours_SetUp(benchmark::State& state)
{
    if (!started(state))
        return;
    const db_handle editor = toolkit().editor;
    for (auto _ : state) {
        state.PauseTiming();
        (void)ui_modify("BenchDlg", "e", textarea::ATTR_VALUE, u"");
        (void)ui_update();
        state.ResumeTiming();
        if (!set_edit_text(state))
            return;
    }
    state.counters["lines"] = textarea::store_of(editor)->count();
    state.counters["max_width"] = _ui_attr_retrieve_int(editor, textarea::ATTR_MAX_WIDTH);
}
BENCHMARK(BM_TextArea_ours_SetUp)->Unit(benchmark::kMillisecond);

void BM_TextArea_ours_TypeInTheMiddle(benchmark::State& state)
{
    if (!started(state))
        return;
    const db_handle editor = toolkit().editor;
    for (auto _ : state) {
        state.PauseTiming();
        if (!set_edit_text(state))
            return;
        textarea_set_selection(editor, TYPING_AT, TYPING_AT);
        (void)textarea_show_caret(editor, nullptr, 0);
        (void)textarea_redraw(editor, textarea::REDRAW_TEXT);
        (void)ui_update();
        state.ResumeTiming();
        // Each character through the dispatcher as the window system's text
        // input delivers it, drawn before the next.
        for (int i = 0; i < TYPED; ++i) {
            const char16_t typed[2] = {static_cast<char16_t>(u'a' + i % 26), 0};
            (void)textarea::textarea_event(editor, UI_ACTION_INPUT, 0, 0, typed);
            (void)ui_update();
        }
    }
    state.counters["length"] = _ui_attr_retrieve_int(editor, textarea::ATTR_VALUE_LENGTH);
}
BENCHMARK(BM_TextArea_ours_TypeInTheMiddle)->Unit(benchmark::kMillisecond);

void BM_TextArea_ours_PageToEnd(benchmark::State& state)
{
    if (!started(state))
        return;
    const db_handle editor = toolkit().editor;
    int32_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!set_edit_text(state))
            return;
        state.ResumeTiming();
        pages = 0;
        while (textarea_scroll_vert(editor, textarea::key_code_of(comp::KEY_PAGE_DOWN), 1, 0, 1) == 1) {
            (void)ui_update();
            ++pages;
        }
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = _ui_attr_retrieve_int(editor, textarea::ATTR_VISIBLE_LINES);
}
BENCHMARK(BM_TextArea_ours_PageToEnd)->Unit(benchmark::kMillisecond);

// ---- The peer -------------------------------------------------------------------------------------

struct Gtk {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GtkTextBuffer* buffer = nullptr;
    bool ok = false;
    Gtk()
    {
        if (!gtk_init_check(nullptr, nullptr))
            return;
        window = gtk_offscreen_window_new();
        view = gtk_text_view_new();
        buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkCssProvider* css = gtk_css_provider_new();
        (void)gtk_css_provider_load_from_data(css, "textview { font: 9pt \"DejaVu Sans\"; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        // The toolkit's width of 60 average characters, in pixels.
        if (!toolkit().error.empty())
            return;
        const int width = WRAP_COLUMNS * textarea::char_width(toolkit().area);
        // In a scrolled window of a fixed size, so that the window does not
        // grow to the text's height.
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
        gtk_widget_set_size_request(scrolled, width, 400);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
        gtk_widget_show_all(window);
        while (gtk_events_pending())
            gtk_main_iteration();
        ok = true;
    }
    void set_text() const
    {
        gtk_text_buffer_set_text(buffer, text().utf8.c_str(), static_cast<gint>(text().utf8.size()));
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

void BM_TextArea_peer_FindEach(benchmark::State& state)
{
    if (!gtk_started(state))
        return;
    gtk().set_text();
    int32_t found = 0;
    for (auto _ : state) {
        found = 0;
        GtkTextIter at;
        gtk_text_buffer_get_start_iter(gtk().buffer, &at);
        GtkTextIter start;
        GtkTextIter end;
        while (gtk_text_iter_forward_search(&at, "needle", GTK_TEXT_SEARCH_TEXT_ONLY, &start, &end, nullptr)) {
            gtk_text_buffer_select_range(gtk().buffer, &start, &end);
            at = end;
            ++found;
        }
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_TextArea_peer_FindEach)->Unit(benchmark::kMillisecond);

void BM_TextArea_peer_ReplaceAll(benchmark::State& state)
{
    if (!gtk_started(state))
        return;
    int32_t replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gtk().set_text();
        state.ResumeTiming();
        replaced = 0;
        GtkTextIter at;
        gtk_text_buffer_get_start_iter(gtk().buffer, &at);
        GtkTextIter start;
        GtkTextIter end;
        while (gtk_text_iter_forward_search(&at, "needle", GTK_TEXT_SEARCH_TEXT_ONLY, &start, &end, nullptr)) {
            gtk_text_buffer_delete(gtk().buffer, &start, &end);
            gtk_text_buffer_insert(gtk().buffer, &start, "pin", 3);
            at = start;
            ++replaced;
        }
    }
    state.counters["replaced"] = replaced;
}
BENCHMARK(BM_TextArea_peer_ReplaceAll)->Unit(benchmark::kMillisecond);

void BM_TextArea_peer_Wrap(benchmark::State& state)
{
    if (!gtk_started(state))
        return;
    GtkTextView* view = GTK_TEXT_VIEW(gtk().view);
    int32_t lines = 0;
    for (auto _ : state) {
        // The text set and laid out, then its layout dropped: the width
        // stays the one allocated.
        state.PauseTiming();
        gtk().set_text();
        while (gtk_events_pending())
            gtk_main_iteration();
        gtk_text_view_set_wrap_mode(view, GTK_WRAP_CHAR);
        state.ResumeTiming();
        gtk_text_view_set_wrap_mode(view, GTK_WRAP_WORD);
        // The layout of every line at the width, one display line at a time.
        GtkTextIter at;
        gtk_text_buffer_get_start_iter(gtk().buffer, &at);
        lines = 1;
        while (gtk_text_view_forward_display_line(view, &at))
            ++lines;
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_TextArea_peer_Wrap)->Unit(benchmark::kMillisecond);

// The peer of the editing TextArea: a GtkTextView without wrapping in a
// scrolled window of the TextArea's text size, in a window of its own.
struct GtkEditor {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GtkTextBuffer* buffer = nullptr;
    GtkAdjustment* vertical = nullptr;
    bool ok = false;
    GtkEditor()
    {
        if (!gtk().ok || !toolkit().error.empty())
            return;
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view = gtk_text_view_new();
        buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkCssProvider* css = gtk_css_provider_new();
        (void)gtk_css_provider_load_from_data(css, "textview { font: 9pt \"DejaVu Sans\"; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_widget_set_size_request(scrolled, std::max(toolkit().text_width, 1), std::max(toolkit().text_height, 1));
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
        gtk_widget_show_all(window);
        settle();
        ok = true;
    }
    // Every pending update (the view's validation of its lines included)
    // run and drawn, and the display caught up.
    void settle() const
    {
        bench::gtk_settle();
    }
    void set_text() const
    {
        gtk_text_buffer_set_text(buffer, edit_text().utf8.c_str(), static_cast<gint>(edit_text().utf8.size()));
        settle();
    }
};

GtkEditor& gtk_editor()
{
    static GtkEditor made;
    return made;
}

bool gtk_editor_started(benchmark::State& state)
{
    if (gtk_editor().ok)
        return true;
    state.SkipWithError("GTK did not start (is DISPLAY set?)");
    return false;
}

void BM_TextArea_peer_SetUp(benchmark::State& state)
{
    if (!gtk_editor_started(state))
        return;
    const GtkEditor& editor = gtk_editor();
    for (auto _ : state) {
        state.PauseTiming();
        gtk_text_buffer_set_text(editor.buffer, "", 0);
        editor.settle();
        state.ResumeTiming();
        editor.set_text();
    }
    state.counters["lines"] = gtk_text_buffer_get_line_count(editor.buffer);
}
BENCHMARK(BM_TextArea_peer_SetUp)->Unit(benchmark::kMillisecond);

void BM_TextArea_peer_TypeInTheMiddle(benchmark::State& state)
{
    if (!gtk_editor_started(state))
        return;
    const GtkEditor& editor = gtk_editor();
    for (auto _ : state) {
        state.PauseTiming();
        editor.set_text();
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(editor.buffer, &at, TYPING_AT);
        gtk_text_buffer_place_cursor(editor.buffer, &at);
        gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(editor.view), gtk_text_buffer_get_insert(editor.buffer));
        editor.settle();
        state.ResumeTiming();
        for (int i = 0; i < TYPED; ++i) {
            const char typed = static_cast<char>('a' + i % 26);
            (void)gtk_text_buffer_insert_interactive_at_cursor(editor.buffer, &typed, 1, TRUE);
            gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(editor.view),
                                               gtk_text_buffer_get_insert(editor.buffer));
            editor.settle();
        }
    }
    state.counters["length"] = gtk_text_buffer_get_char_count(editor.buffer);
}
BENCHMARK(BM_TextArea_peer_TypeInTheMiddle)->Unit(benchmark::kMillisecond);

void BM_TextArea_peer_PageToEnd(benchmark::State& state)
{
    if (!gtk_editor_started(state))
        return;
    const GtkEditor& editor = gtk_editor();
    int32_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.set_text();
        gtk_adjustment_set_value(editor.vertical, 0);
        editor.settle();
        state.ResumeTiming();
        pages = 0;
        for (;;) {
            const double page = gtk_adjustment_get_page_size(editor.vertical);
            const double last = gtk_adjustment_get_upper(editor.vertical) - page;
            const double now = gtk_adjustment_get_value(editor.vertical);
            if (now >= last)
                break;
            gtk_adjustment_set_value(editor.vertical, std::min(last, now + page));
            editor.settle();
            ++pages;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_TextArea_peer_PageToEnd)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_rows_in_dialog(argc, argv, [] { return toolkit().error.empty(); }, [] { toolkit().shown(); });
}
