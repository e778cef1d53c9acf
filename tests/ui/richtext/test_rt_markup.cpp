// The markup element tree: tree shapes of tolerant HTML and XML input,
// attributes, lookups, the nesting limit and pooled against heap trees.
#include "ui/richtext/rt_markup.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/images/img_markup.h"
#include "ui/richtext/rt_start.h"
#include "zarevud/rtlcore/memmgr_managed.h"

namespace {

// NAME{children} for elements, NAME/ for empty ones, ?name{...} for
// instructions, "text" for text nodes; attributes as [NAME=value].
std::string markup_dump(const markup_element* element)
{
    if (element->kind == MARKUP_TEXT)
        return "\"" + std::string(element->text) + "\"";
    std::string out = element->kind == MARKUP_INSTRUCTION ? "?" : "";
    out += element->text;
    for (int32_t i = 0; i < element->attribute_count; ++i)
        out += std::string("[") + element->attributes[i].name + "=" + element->attributes[i].value + "]";
    if (element->kind == MARKUP_EMPTY)
        return out + "/";
    if (element->child_count > 0) {
        out += "{";
        for (int32_t i = 0; i < element->child_count; ++i) {
            EXPECT_EQ(element->children[i]->parent, element);
            out += (i > 0 ? " " : "") + markup_dump(element->children[i]);
        }
        out += "}";
    }
    return out;
}

struct MarkupPool {
    memmgr_area* area = manage_memory(nullptr, 0, MANAGED_OVERSIZE);
    ~MarkupPool() { manage_memory_free(area); }
};

struct ShapeCase {
    const char* input;
    const char* want;
};

const ShapeCase s_shapes[] = {
    {"", "HTML"},
    {"plain", "HTML{\"plain\"}"},
    // Names are upper-cased; end tags match whatever case was written.
    {"<b>one</B>two", "HTML{B{\"one\"} \"two\"}"},
    // A new LI does not close the previous one; the UL end closes both.
    {"<ul><li>a<li>b</ul>c", "HTML{UL{LI{\"a\" LI{\"b\"}}} \"c\"}"},
    // An I end while B (opened inside I) is current is ignored.
    {"<i><b>x</i>y", "HTML{I{B{\"x\" \"y\"}}}"},
    {"a<br>b<br/>c", "HTML{\"a\" BR \"b\" BR/ \"c\"}"},
    {"<p class=\"big note\" id=x hidden>t", "HTML{P[CLASS=big note][ID=x][HIDDEN=]{\"t\"}}"},
    {"<!-- <b>x</b> -->a<!DOCTYPE html>b", "HTML{\"a\" \"b\"}"},
    // A comment without its end swallows the rest of the input.
    {"a<!-- <b>x</b>", "HTML{\"a\"}"},
    {"<!---->z", "HTML{\"z\"}"},
    {"junk<html><body>x</body></html>after", "HTML{BODY{\"x\"}}"},
    {"<HTML>a</HTML><HTML>b", "HTML{\"a\"}"},
    {"<html>a<html>b</html>", "HTML{\"a\" HTML{\"b\"}}"},
    {"<?xml version=\"1.0\"?><Svg Width=3><g/></Svg>", "?xml[version=1.0]{Svg[Width=3]{g/}}"},
    // A tag broken by another "<" is dropped; a quoted ">" stays inside.
    {"<b <i>x", "HTML{I{\"x\"}}"},
    {"<a title=\"1>2\">x</a>", "HTML{A[TITLE=1>2]{\"x\"}}"},
    {"<=x>t<\"q\">u<a==b>v", "HTML{\"t\" \"u\" \"v\"}"},
    {"<td>a</tr>b", "HTML{TD{\"a\" \"b\"}}"},
    {"x<", "HTML{\"x\"}"},
    {"<b>open", "HTML{B{\"open\"}}"},
    // Names whose capitals take more bytes than they do (U+029D, two bytes,
    // becomes U+A7B2, three) grow instead of running past their room.
    {"<b\xca\x9d x\xca\x9d\xca\x9d=1>t", "HTML{B\xea\x9e\xb2[X\xea\x9e\xb2\xea\x9e\xb2=1]{\"t\"}}"},
    {"<html:\xca\x9d>", "HTML{HTML:\xea\x9e\xb2}"},
};

TEST(MarkupTree, ShapesOfTolerantInput)
{
    for (const ShapeCase& c : s_shapes) {
        MarkupPool pool;
        markup_element* pooled = _markup_parse(pool.area, c.input, -1);
        ASSERT_NE(pooled, nullptr) << c.input;
        EXPECT_EQ(markup_dump(pooled), c.want) << c.input;
        markup_element* heap = _markup_parse_text(nullptr, c.input);
        ASSERT_NE(heap, nullptr) << c.input;
        EXPECT_EQ(markup_dump(heap), c.want) << c.input;
        _markup_free(&heap);
        EXPECT_EQ(heap, nullptr);
    }
    EXPECT_EQ(_markup_parse(nullptr, nullptr, -1), nullptr);
}

TEST(MarkupTree, LengthBoundsTheInput)
{
    const char text[] = "<b>abc</b>";
    markup_element* root = _markup_parse(nullptr, text, 5);
    EXPECT_EQ(markup_dump(root), "HTML{B{\"ab\"}}");
    _markup_free(&root);
    markup_element* wide = _markup_parse_wide(nullptr, u"<i>\u00e9t\u00e9</i>");
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->child_count, 1);
    EXPECT_STREQ(wide->children[0]->text, "I");
    _markup_free(&wide);
    _markup_free(nullptr);
}

TEST(MarkupTree, FindAndAttributes)
{
    MarkupPool pool;
    markup_element* root =
        _markup_parse_text(pool.area, "<div id=a><p>t</p><svg viewBox=1><path d=x/></svg></div><SVG class=b></SVG>");
    markup_element* svg = _markup_find(root, "svg", nullptr, nullptr);
    ASSERT_NE(svg, nullptr);
    EXPECT_STREQ(svg->text, "SVG");
    EXPECT_EQ(_markup_find(root, "SVG", "viewbox", "1"), svg);
    EXPECT_STREQ(_markup_find(root, "svg", "CLASS", "")->attributes[0].value, "b");
    EXPECT_EQ(_markup_find(root, "svg", "class", "B"), nullptr);
    EXPECT_EQ(_markup_find(root, nullptr, "id", "a")->text, std::string("DIV"));
    EXPECT_EQ(_markup_find(root, "", nullptr, nullptr), root);
    EXPECT_EQ(_markup_find(root, "t", nullptr, nullptr), nullptr); // text nodes have no name
    EXPECT_EQ(_markup_attr_index(svg, "VIEWBOX"), 0);
    EXPECT_EQ(_markup_attr_index(svg, "d"), -1);
    EXPECT_EQ(_markup_attr_index(nullptr, "d"), -1);
    EXPECT_EQ(_markup_attr_get(svg, "d"), nullptr);
}

TEST(MarkupTree, AttributeTokenizerWithColons)
{
    struct Case {
        const char* text;
        int colon;
        const char* want; // name=value pairs, "|" after each
    };
    const Case cases[] = {
        {"color: red; x", 1, "color=red;|x=|"},
        {"color:red", 0, "color:red=|"},
        {"a = 'q r' b=c=d", 0, "a=q r|b=c=d|"},
        {"a==b c", 0, ""},
        {"'a'=b", 0, ""},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        const char* end = c.text + std::char_traits<char>::length(c.text);
        std::string got;
        markup_attr pair{};
        MarkupPool pool;
        while (_markup_next_attr(pool.area, &cursor, end, c.colon, &pair) == 0)
            got += std::string(pair.name) + "=" + pair.value + "|";
        EXPECT_EQ(got, c.want) << c.text;
    }
}

// Unclosed markup nests only down to the limit; what follows stays there.
TEST(MarkupTree, DeepNestingStopsAtTheLimit)
{
    // Far past the limit; the deepest element then gathers the rest as
    // leaves, one append each, in arrays that grow by their own size.
    constexpr int items = 100000;
    std::string text;
    for (int i = 0; i < items; ++i)
        text += "<li>";
    text += "end";
    for (memmgr_area* area : {manage_memory(nullptr, 0, MANAGED_OVERSIZE), static_cast<memmgr_area*>(nullptr)}) {
        markup_element* root = _markup_parse(area, text.c_str(), -1);
        int32_t depth = 1;
        const markup_element* at = root;
        while (at->child_count > 0 && at->children[0]->kind == MARKUP_TAG && at->children[0]->child_count > 0) {
            at = at->children[0];
            ++depth;
        }
        EXPECT_EQ(depth, MARKUP_MAX_DEPTH);
        // The deepest element holds the remaining items as leaves and the text.
        EXPECT_EQ(at->child_count, items - (MARKUP_MAX_DEPTH - 1) + 1);
        _markup_free(&root);
        manage_memory_free(area);
    }
}

TEST(MarkupTree, TheEngineServesTheSvgProbe)
{
    _ui_img_set_markup_services(nullptr);
    EXPECT_EQ(_ui_img_markup_available(), 0);
    _ui_richtext_start();
    ASSERT_EQ(_ui_img_markup_available(), 1);
    void* tree = _ui_img_markup_parse("<?xml version='1.0'?><svg width='4'/>", -1);
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(_ui_img_markup_find(tree, "SVG"), nullptr);
    _ui_img_markup_free(&tree);
    EXPECT_EQ(tree, nullptr);
    _ui_img_set_markup_services(nullptr);
}

} // namespace
