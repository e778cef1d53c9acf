// The markup parser against libxml2's HTML parser on the same generated
// 1 MB document: bytes per second of building the element tree and
// freeing it.
#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>

#include <string>

#include "ui/richtext/rt_markup.h"
#include "zarevud/rtlcore/memmgr_managed.h"

namespace {

// About 1 MB of HTML of the kinds rich texts hold: headings, paragraphs
// with inline styles and entities, links, lists, tables and comments.
const std::string& document_text()
{
    // Built on the first call and then shared, so both parsers read the same bytes. The benchmarks
    // fetch it before their loops, which keeps the building out of the timing.
    static const std::string text = [] {
        std::string out = "<html><head><title>Generated</title><style type=\"text/css\">p.note { color: navy }"
                          "</style></head><body bgcolor=\"#ffffff\">\n";
        // The size is tested before a section is added, so the text ends at or just past 1,048,576
        // bytes, by less than one section plus the closing tags.
        for (int i = 0; out.size() < (1u << 20); ++i) {
            const std::string n = std::to_string(i);
            out += "<h2 align=\"center\">Section " + n + "</h2>\n";
            out += "<p class=\"note\" id=\"p" + n + "\">Some <b>bold</b>, <i>italic</i> and <font color=red size=+1>"
                   "coloured</font> text &amp; an entity &lt;here&gt;, with a <a href=\"#s" + n +
                   "\" title=\"link " + n + "\">link</a>.</p>\n";
            // The items have no closing tags, so a parser has to end each one itself at the next
            // item or at the end of the list.
            out += "<ul><li>first item<li>second item with <code>code</code><li>third</ul>\n";
            out += "<table border=1 cellpadding=2><tr><td width=\"50%\">cell " + n +
                   "</td><td>value</td></tr><tr><td colspan=2>wide</td></tr></table>\n";
            out += "<!-- a comment " + n + " --><br>\n";
        }
        out += "</body></html>\n";
        return out;
    }();
    return text;
}

void BM_MarkupParse(benchmark::State& state)
{
    const std::string& text = document_text();
    for (auto _ : state) {
        // A fresh pool per iteration holds the tree, and freeing the pool is what releases it, so
        // root must not be used after that.
        memmgr_area* pool = manage_memory(nullptr, 0, MANAGED_OVERSIZE);
        markup_element* root = _markup_parse(pool, text.data(), static_cast<int32_t>(text.size()));
        benchmark::DoNotOptimize(root);
        manage_memory_free(pool);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkupParse)->Unit(benchmark::kMillisecond);

void BM_Libxml2HtmlRead(benchmark::State& state)
{
    const std::string& text = document_text();
    for (auto _ : state) {
        // The flags keep error and warning reports out of the timing and forbid network access.
        htmlDocPtr document = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                             HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                                 HTML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        // Frees the document together with its whole node tree, matching the pool release on the
        // other side.
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Libxml2HtmlRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
