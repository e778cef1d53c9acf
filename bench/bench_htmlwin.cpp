// An HTMLWindow holding a page of 10,000 paragraphs, each with a bold run
// and a link, one in a hundred holding the word "needle", and a table of
// 1,000 rows: setting the page as String and laying it out at 800 pixels,
// scrolling it from the top to the bottom by pages of 600 pixels with each
// page drawn off screen, and finding each "needle" in turn (find_text
// after the selection, without wrapping). The scale rows open pages of 100,
// 1,000 and 10,000 such paragraphs (with a table of a tenth as many rows):
// set, laid out and the first page drawn. The peer is Qt 5's QTextBrowser
// on the offscreen platform with the same page at the same width: setHtml
// and the document's layout, its pages drawn into an image as the viewport
// shows them, and QTextDocument::find from each match. Both sides draw with
// the base font "Times" at 12 points, yet the two lay the same page out to
// different heights, so the scrolling rows report the time per page drawn
// (us_per_page) beside the whole pass, and the pair compares that; the
// toolkit runs under the X server of DISPLAY. Each row reports ms per pass.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/display/plat_gdi.h"
#include "platform/plat_env.h"
#include "platform/plat_resource.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

constexpr int PARAGRAPHS = 10000;
constexpr int NEEDLE_EVERY = 100;
constexpr int WIDTH = 800;
constexpr int PAGE = 600;
constexpr int32_t GLOBAL_NATIVE_INSTANCE = 4041;

const char* const WORDS[] = {"the", "driver", "reports", "memory", "of", "each", "card", "and", "its", "version",
                             "which", "check", "compares", "with", "what", "feature", "needs", "before", "shows"};

// The markup of a page of the given paragraphs and a table of a tenth as
// many rows.
std::string make_page(int paragraphs)
{
    {
        uint32_t state = 4242;
        const auto word = [&state] {
            state = state * 1103515245u + 12345u;
            return WORDS[(state >> 16) % (sizeof WORDS / sizeof WORDS[0])];
        };
        std::string html = "<HTML><BODY>";
        for (int i = 0; i < paragraphs; ++i) {
            html += "<P>";
            for (int w = 0; w < 8; ++w)
                html += std::string(word()) + " ";
            html += "<B>" + std::string(word()) + " " + word() + "</B> ";
            for (int w = 0; w < 6; ++w)
                html += std::string(word()) + " ";
            html += "<A HREF=\"#p" + std::to_string(i) + "\">" + word() + " " + word() + "</A>";
            if (i % NEEDLE_EVERY == NEEDLE_EVERY / 2)
                html += " needle";
            html += " " + std::string(word()) + ".</P>";
        }
        html += "<TABLE BORDER=1>";
        for (int r = 0; r < paragraphs / 10; ++r)
            html += "<TR><TD>row " + std::to_string(r) + "</TD><TD>" + word() + "</TD><TD>" + word() + " " +
                    word() + "</TD></TR>";
        html += "</TABLE></BODY></HTML>";
        return html;
    }
}

// The page of the whole-document rows.
const std::string& page()
{
    static const std::string text = make_page(PARAGRAPHS);
    return text;
}

bool write_text(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return static_cast<bool>(out);
}

// The toolkit started on DISPLAY with a dialog holding the HTMLWindow h.
struct Toolkit {
    std::string folder;
    std::string error;
    db_handle window = DB_HANDLE_ERROR;
    Toolkit()
    {
        char pattern[] = "/tmp/zv_bench_hw_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            error = "no scratch folder";
            return;
        }
        folder = pattern;
        const std::string resource =
            "(Dialog Bench (Components (SubLayout Body)) (Resources (.Label \"Bench\")))\n"
            "(Layout Body (Components (HTMLWindow h)) (Resources (h.FontName \"Times\") (h.FontSize 12.0) "
            "(.Layout (Grid (Rows 0) (Cols 0) h))))\n";
        if (chdir(folder.c_str()) != 0 || !write_text(folder + "/Bench.res", resource)) {
            error = "the resource file was not written";
            return;
        }
        (void)plat_env_set("BENCHHW_DIRECTORY", folder.c_str());
        (void)ui_global_modify(GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
        static std::string program = "bench_htmlwin";
        static char* argv[] = {program.data(), nullptr};
        int32_t argc = 1;
        if (ui_initialize(&argc, argv, "BenchHW", "BenchHW") != 0) {
            error = "the toolkit did not start";
            return;
        }
        if (ui_create_device("BenchDlg", "Bench") != 0) {
            error = "no device from the resource";
            return;
        }
        window = _ui_mgr_find_component("BenchDlg", "h");
        if (window == DB_HANDLE_ERROR)
            error = "no HTMLWindow";
    }
    ~Toolkit()
    {
        if (!folder.empty()) {
            (void)std::remove((folder + "/Bench.res").c_str());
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

// The page set as String (which drops the document) and laid out at the
// width: the document is parsed on its first need.
bool load(benchmark::State& state, const std::string& markup = page())
{
    const db_handle window = toolkit().window;
    if (ui_modify("BenchDlg", "h", htmlwin::ATTR_STRING, markup.c_str()) != 0) {
        state.SkipWithError("the page was not set");
        return false;
    }
    (void)_ui_attr_modify_int(window, htmlwin::ATTR_HTML_WIDTH, WIDTH);
    (void)_ui_attr_modify_int(window, htmlwin::ATTR_HTML_HEIGHT, PAGE);
    htmlwin::layout_document(window);
    return true;
}

void BM_HtmlWindow_ours_LoadAndLayOut(benchmark::State& state)
{
    if (!started(state))
        return;
    for (auto _ : state)
        if (!load(state))
            return;
    state.counters["height"] = _ui_attr_retrieve_int(toolkit().window, htmlwin::ATTR_HTML_MAX_HEIGHT);
}
BENCHMARK(BM_HtmlWindow_ours_LoadAndLayOut)->Unit(benchmark::kMillisecond);

// An off-screen page compatible with the screen, as the window's own
// drawing makes one.
struct OffscreenPage {
    PlatHdc screen = plat_create_compatible_dc(nullptr);
    PlatHbitmap screen_pixels = plat_create_bitmap(1, 1, 1, 32, nullptr);
    ui_gfx gfx{};
    bool ok = false;
    OffscreenPage()
    {
        (void)plat_select_object(screen, screen_pixels);
        ui_gfx base{};
        (void)_ui_gfx_open_native(nullptr, screen, &base);
        base.depth = 32;
        ok = _ui_gfx_open_offscreen(&base, WIDTH, PAGE, &gfx) == 0;
    }
    ~OffscreenPage()
    {
        if (ok)
            (void)_ui_gfx_close_memory(&gfx);
        (void)plat_delete_dc(screen);
        (void)plat_delete_object(screen_pixels);
    }
    OffscreenPage(const OffscreenPage&) = delete;
    OffscreenPage& operator=(const OffscreenPage&) = delete;
};

// The time per page drawn, in microseconds, from the pages a pass draws.
benchmark::Counter per_page(int32_t pages)
{
    return benchmark::Counter(pages * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_HtmlWindow_ours_ScrollByPagesDrawn(benchmark::State& state)
{
    if (!started(state) || !load(state))
        return;
    const db_handle window = toolkit().window;
    const int32_t height = _ui_attr_retrieve_int(window, htmlwin::ATTR_HTML_MAX_HEIGHT);
    OffscreenPage offscreen;
    if (!offscreen.ok) {
        state.SkipWithError("no off-screen context");
        return;
    }
    int32_t pages = 0;
    for (auto _ : state) {
        pages = 0;
        for (int32_t top = 0;; top = std::min(top + PAGE, std::max(height - PAGE, 0))) {
            (void)_ui_attr_modify_int(window, htmlwin::ATTR_HTML_V_SCROLL_POS, top);
            htmlwin::draw_content(window, &offscreen.gfx, {0, 0, WIDTH, PAGE});
            ++pages;
            if (top >= height - PAGE)
                break;
        }
    }
    state.counters["pages"] = pages;
    state.counters["us_per_page"] = per_page(pages);
}
BENCHMARK(BM_HtmlWindow_ours_ScrollByPagesDrawn)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HtmlWindow_ours_Open(benchmark::State& state)
{
    if (!started(state))
        return;
    const std::string markup = make_page(static_cast<int>(state.range(0)));
    OffscreenPage offscreen;
    if (!offscreen.ok) {
        state.SkipWithError("no off-screen context");
        return;
    }
    const db_handle window = toolkit().window;
    for (auto _ : state) {
        if (!load(state, markup))
            return;
        (void)_ui_attr_modify_int(window, htmlwin::ATTR_HTML_V_SCROLL_POS, 0);
        htmlwin::draw_content(window, &offscreen.gfx, {0, 0, WIDTH, PAGE});
    }
    state.counters["height"] = _ui_attr_retrieve_int(window, htmlwin::ATTR_HTML_MAX_HEIGHT);
}
BENCHMARK(BM_HtmlWindow_ours_Open)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HtmlWindow_ours_FindEach(benchmark::State& state)
{
    if (!started(state) || !load(state))
        return;
    const db_handle window = toolkit().window;
    int32_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)_ui_attr_modify_int(window, htmlwin::ATTR_HTML_SEL_ANCHOR_POS, 0);
        (void)_ui_attr_modify_int(window, htmlwin::ATTR_HTML_CARET_POS, 0);
        state.ResumeTiming();
        found = 0;
        while (htmlwin::find_text(window, u"needle", 1, htmlwin::FIND_CONTINUE | htmlwin::FIND_NO_WRAP) == 1)
            ++found;
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_HtmlWindow_ours_FindEach)->Unit(benchmark::kMillisecond);

// ---- The peer -------------------------------------------------------------------------------------

struct Qt5Browser {
    QTextBrowser* browser = nullptr;
    Qt5Browser()
    {
        static int argc = 1;
        static char name[] = "bench_htmlwin";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication application(argc, argv);
        browser = new QTextBrowser;
        browser->document()->setDefaultFont(QFont("Times", 12));
        browser->setFrameStyle(0);
        browser->resize(WIDTH + browser->verticalScrollBar()->sizeHint().width(), PAGE);
        browser->show();
    }
    void load(const std::string& markup = page()) const
    {
        browser->setHtml(QString::fromStdString(markup));
        browser->document()->setTextWidth(WIDTH);
        (void)browser->document()->size();
    }
};

Qt5Browser& qt5()
{
    static Qt5Browser made;
    return made;
}

void BM_HtmlWindow_peer_LoadAndLayOut(benchmark::State& state)
{
    for (auto _ : state)
        qt5().load();
    state.counters["height"] = qt5().browser->document()->size().height();
}
BENCHMARK(BM_HtmlWindow_peer_LoadAndLayOut)->Unit(benchmark::kMillisecond);

// The page at the scroll position as the browser's viewport shows it:
// background, then the document moved up by the position.
void draw_peer_page(QImage* image, QTextDocument* document, int32_t top)
{
    QPainter painter(image);
    painter.fillRect(image->rect(), Qt::white);
    painter.translate(0, -top);
    document->drawContents(&painter, QRectF(0, top, WIDTH, PAGE));
}

void BM_HtmlWindow_peer_ScrollByPagesDrawn(benchmark::State& state)
{
    qt5().load();
    QTextDocument* document = qt5().browser->document();
    const auto height = static_cast<int32_t>(document->size().height());
    QImage image(WIDTH, PAGE, QImage::Format_RGB32);
    int32_t pages = 0;
    for (auto _ : state) {
        pages = 0;
        for (int32_t top = 0;; top = std::min(top + PAGE, std::max(height - PAGE, 0))) {
            draw_peer_page(&image, document, top);
            ++pages;
            if (top >= height - PAGE)
                break;
        }
    }
    state.counters["pages"] = pages;
    state.counters["us_per_page"] = per_page(pages);
}
BENCHMARK(BM_HtmlWindow_peer_ScrollByPagesDrawn)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HtmlWindow_peer_Open(benchmark::State& state)
{
    const std::string markup = make_page(static_cast<int>(state.range(0)));
    QImage image(WIDTH, PAGE, QImage::Format_RGB32);
    for (auto _ : state) {
        qt5().load(markup);
        draw_peer_page(&image, qt5().browser->document(), 0);
    }
    state.counters["height"] = qt5().browser->document()->size().height();
}
BENCHMARK(BM_HtmlWindow_peer_Open)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HtmlWindow_peer_FindEach(benchmark::State& state)
{
    qt5().load();
    QTextDocument* document = qt5().browser->document();
    int32_t found = 0;
    for (auto _ : state) {
        found = 0;
        QTextCursor at(document);
        for (;;) {
            at = document->find(QStringLiteral("needle"), at);
            if (at.isNull())
                break;
            qt5().browser->setTextCursor(at);
            ++found;
        }
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_HtmlWindow_peer_FindEach)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
