// Rich-text documents: recognition, the boxes the tags make (and the ones
// they may not), the style state they carry, and the plain text with its
// runs that the documents give.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_html.h"
#include "ui/richtext/rt_start.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Gives each document test the graphics setup of its base and one set of parse parameters, which a
// test may change before it calls parse.
struct RichDocumentTest : GraphicsTest {
    ui_html_params params{};

    void SetUp() override
    {
        // The base goes first because root comes from it. The fonts are then reset and Arial
        // added, so that the face named in params can be found.
        GraphicsTest::SetUp();
        graphics_reset_fonts(root);
        (void)_ui_krn_font_add("Arial", UI_FONT_ANY_STYLE, 0, nullptr);
        params.zoom = 100;
        // Throughout params -1 stands for "not given", so colours, margins and style parts come
        // from the defaults or from the markup.
        params.style_id = params.style_part = params.style_state = -1;
        for (int32_t& margin : params.margins)
            margin = -1;
        params.text_color = params.background_color = params.link_color = -1;
        params.base_font = static_cast<int32_t>(UI_FONT_NONE);
        params.face = "Arial";
        params.size = 12;
        // The starting step for FONT SIZE; FontSizesAndHeadings counts up and down from the same
        // 7.
        params.size_index = 7;
    }

    // The tree belongs to the caller, who ends it with _ui_html_document_free.
    rt_box* parse(const char* html) { return _ui_html_parse(html, &params); }

    // The plain text of the markup.
    std::u16string text_of(const char* html)
    {
        rt_box* document = parse(html);
        char16_t* characters = nullptr;
        // A document without text returns non-zero, which is turned into "(none)" so that a case
        // can expect it. The three null arguments decline the runs, lengths and serials.
        std::u16string out = _ui_html_get_text(document, &characters, nullptr, nullptr, nullptr) == 0
                                 ? std::u16string(characters)
                                 : u"(none)";
        // The text was copied into out, so the array and the document can both go, on either path.
        xar_free(&characters);
        _ui_html_document_free(&document, 0);
        return out;
    }
};

// K{children} with K the kind, "text" for text boxes.
std::string doc_dump(const rt_box* box)
{
    // Indexed by the box kind, so the order must follow the RT_ constants. "T" is not printed, as
    // text boxes return their quoted characters first.
    static const char* const kinds[] = {"?", "T", "IMG", "PE", "BR", "HR", "Q", "BLK", "TBL",
                                        "TR", "TD", "L", "LI", "DL", "DT", "DD", "DOC"};
    if (box->kind == RT_TEXT) {
        std::string text;
        for (const char16_t* c = box->text; *c != 0; ++c)
            text += static_cast<char>(*c < 128 ? *c : '?');
        return "\"" + text + "\"";
    }
    std::string out = kinds[box->kind];
    const int32_t count = _ui_html_child_count(box);
    // A box without children is printed without braces, which is how an empty cell shows as TD and
    // an empty document as DOC.
    if (count > 0) {
        out += "{";
        for (int32_t i = 0; i < count; ++i) {
            // Every dump also checks the links back to the parent, so each shape test covers them
            // for its whole tree.
            EXPECT_EQ(box->children[i]->parent, box);
            out += (i > 0 ? " " : "") + doc_dump(box->children[i]);
        }
        out += "}";
    }
    return out;
}

// The text boxes in pre-order.
void doc_texts(rt_box* box, std::vector<rt_box*>* texts)
{
    // The vector borrows the boxes; they are gone once the document is freed.
    if (box->kind == RT_TEXT)
        texts->push_back(box);
    for (int32_t i = 0; i < _ui_html_child_count(box); ++i)
        doc_texts(box->children[i], texts);
}

// The first box of kind in pre-order, or null.
rt_box* doc_find(rt_box* box, int32_t kind)
{
    // A null box comes straight back, so the result of a failed parse may be passed in and the
    // caller need only check what it gets.
    if (box == nullptr || box->kind == kind)
        return box;
    for (int32_t i = 0; i < _ui_html_child_count(box); ++i) {
        if (rt_box* found = doc_find(box->children[i], kind))
            return found;
    }
    return nullptr;
}

TEST(RichTextRecognition, OnlyALeadingHtmlTagIsRich)
{
    // The tag must stand at the very start and be complete: a leading blank or a missing ">" makes
    // the text plain. Letter case does not matter.
    const struct {
        const char16_t* text;
        int rich;
    } cases[] = {{u"<html><b>x", 1}, {u"<HtMl>", 1}, {u"text <HTML>", 0}, {u" <HTML>", 0}, {u"<HTM", 0}, {u"", 0}};
    for (const auto& c : cases) {
        // The function takes the address of the pointer, so it gets a local one and the table
        // stays as it is.
        const char16_t* text = c.text;
        EXPECT_EQ(_ui_html_is_html_text(&text), c.rich);
    }
    const char16_t* none = nullptr;
    EXPECT_EQ(_ui_html_is_html_text(&none), 0);
    EXPECT_EQ(_ui_html_parse(nullptr, nullptr), nullptr);
}

TEST_F(RichDocumentTest, ShapesOfTheBoxTree)
{
    // PE is a paragraph end and BLK a block. Closing a list adds PE BR after it, and each item is
    // followed by its own PE. Only blocks followed by another P end in PE BR, as in BLK{"one" PE
    // BR} BLK{"two"}. An empty heading leaves nothing, and two empty cells leave a single TD.
    const struct {
        const char* html;
        const char* want;
    } cases[] = {
        {"<html><body></body></html>", "DOC"},
        // Text straight inside a table or a list, and a cell outside any
        // table, make nothing.
        {"<html><table>loose<tr><td>x</td></tr></table>", "DOC{TBL{TR{TD{\"x\"}}}}"},
        {"<html><ul>loose<li>item</ul>", "DOC{L{LI{\"item\"} PE} PE BR}"},
        {"<html><td>cell</td>after", "DOC{\"after\"}"},
        // Two unclosed items nest in the markup but are siblings here.
        {"<html><ul><li>a<li>b</ul>", "DOC{L{LI{\"a\"} PE LI{\"b\"} PE} PE BR}"},
        // A P first in a container makes no block; blocks never nest.
        {"<html><p align=right>first", "DOC{\"first\"}"},
        {"<html>a<p>one<p>two", "DOC{\"a\" PE BR BLK{\"one\" PE BR} BLK{\"two\"}}"},
        {"<html><table><tr><td><p>in cell</td></tr></table>", "DOC{TBL{TR{TD{\"in cell\"}}}}"},
        {"<html><head><title>T</title><script>x</script></head><select><option>o</select>body", "DOC{\"body\"}"},
        {"<html><table><tr><td></td><td width=5></td></tr></table>", "DOC{TBL{TR{TD}}}"},
        {"<html>a<br>b<br clear=all>", "DOC{\"a\" BR \"b\" BR}"},
        {"<html><dl><dt>term<dd>text</dl>", "DOC{DL{DT{\"term\"} DD{\"text\"}} PE BR}"},
        {"<html><h1></h1>x", "DOC{\"x\"}"},
        {"<html><unknown title=t>u</unknown>", "DOC{\"u\"}"},
    };
    for (const auto& c : cases) {
        rt_box* document = parse(c.html);
        // Stops the test on null, because doc_dump reads the box without checking it.
        ASSERT_NE(document, nullptr) << c.html;
        EXPECT_EQ(doc_dump(document), c.want) << c.html;
        _ui_html_document_free(&document, 0);
        // Freeing also clears the caller's pointer.
        EXPECT_EQ(document, nullptr);
    }
}

TEST_F(RichDocumentTest, TagAttributesReachTheBoxes)
{
    // The markup puts everything straight under the document, so one pass over its children
    // reaches all the boxes checked below.
    rt_box* document = parse("<html><ol><li>n</ol><ol type=1><li>a<li type=i>b</ol><hr size=0><hr>"
                             "<br clear><a href=x id=L>link</a><span title='&lt;t&gt;'>tip</span>");
    ASSERT_NE(document, nullptr);
    rt_box* first_list = doc_find(document, RT_LIST);
    ASSERT_NE(first_list, nullptr);
    EXPECT_EQ(first_list->list_type, RT_LIST_DISC);
    // An OL without TYPE gives its list the disc type; the second list shows that TYPE=1 makes it
    // decimal.
    int lists = 0;
    int rules = 0;
    for (int32_t i = 0; i < _ui_html_child_count(document); ++i) {
        rt_box* child = document->children[i];
        if (child->kind == RT_LIST && ++lists == 2) {
            // The children run LI PE LI PE, so the items sit at 0 and 2. The second item's own
            // TYPE changes its marker but not the count, and it is still number 2.
            ASSERT_EQ(_ui_html_child_count(child), 4);
            EXPECT_EQ(child->children[0]->list_type, RT_LIST_DECIMAL);
            EXPECT_EQ(child->children[0]->number, 1);
            EXPECT_EQ(child->children[2]->list_type, RT_LIST_LOWER_ROMAN);
            EXPECT_EQ(child->children[2]->number, 2);
        }
        if (child->kind == RT_RULE) {
            // The first rule keeps its SIZE of 0 and the second, without SIZE, gets 2, so a zero
            // must not be taken for "not given".
            EXPECT_EQ(child->image_height, ++rules == 1 ? 0 : 2);
        }
        // The breaks added after the two lists have no clear, so this test picks out the one from
        // the BR tag.
        if (child->kind == RT_LINE_BREAK && child->clear != 0) {
            EXPECT_EQ(child->float_kind, RT_FLOAT_CLEAR);
        }
        // The A tag makes no box of its own; its address, id and underline are carried by the text
        // inside it.
        if (child->kind == RT_TEXT && child->href != nullptr) {
            EXPECT_STREQ(child->id, "L");
            EXPECT_EQ(child->text_color, 42);
            EXPECT_EQ(child->run_flags & RT_RUN_UNDERLINE, RT_RUN_UNDERLINE);
        }
        if (child->kind == RT_TEXT && child->title != nullptr) {
            // Entities in an attribute are decoded too, once the quoted value has been cut out.
            EXPECT_EQ(std::u16string(child->title), u"<t>");
        }
    }
    // The checks in the loop run only for boxes that exist, so these counts make sure that the
    // lists and rules were there at all.
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(rules, 2);
    _ui_html_document_free(&document, 0);
}

TEST_F(RichDocumentTest, FontSizesAndHeadings)
{
    // A signed size counts from the current step and a bare one is absolute; both are held to 0 to
    // 14. So 7 + 5 gives 12, 7 - 9 gives 0 and 12 + 9 gives 14. Text that is no number keeps the
    // current step.
    const struct {
        const char* size;
        int32_t from;
        int32_t want;
    } sizes[] = {{"3", 7, 7}, {"+5", 7, 12}, {"-9", 7, 0}, {"+9", 12, 14}, {"20", 7, 14}, {"x", 7, 7}};
    for (const auto& s : sizes)
        EXPECT_EQ(_ui_html_parse_font_size(s.size, s.from), s.want) << s.size;
    rt_box* document = parse("<html><h1 style='color:red' class=c>Title</h1><font size=+5>big</font>");
    // The first text box in pre-order is the heading's, as the H1 comes before the FONT text.
    rt_box* heading = doc_find(document, RT_TEXT);
    ASSERT_NE(heading, nullptr);
    double size = 0;
    int32_t font_style = 0;
    ASSERT_EQ(_ui_font_get_info(heading->font, nullptr, &font_style, &size), 0);
    EXPECT_DOUBLE_EQ(size, 22);
    // The weight must be in the font itself as well as in the run flags, for the flags alone would
    // not make the glyphs bold.
    EXPECT_EQ(font_style & UI_FONT_BOLD, UI_FONT_BOLD);
    EXPECT_EQ(heading->run_flags & RT_RUN_BOLD, RT_RUN_BOLD);
    EXPECT_EQ(heading->text_color, -1); // headings read no STYLE
    _ui_html_document_free(&document, 0);
}

TEST_F(RichDocumentTest, StyleSheetsAndCharacterSets)
{
    // Three things meet here: p.x must match the second word of class 'y x', the STYLE attribute
    // must win over the span rule, and the byte 80 depends on the character set in force.
    rt_box* document = parse("<html><head><style type=text/css>p.x { color: #102030 } span {font-weight: bold}</style>"
                             "<meta name=charset content=nonsense><meta name=charset content=utf-8></head>"
                             "<p>a</p><p class='y x'>b\x80</p><span style='font-weight: normal'>c</span>");
    ASSERT_NE(document, nullptr);
    std::vector<rt_box*> boxes;
    doc_texts(document, &boxes);
    std::u16string texts;
    for (const rt_box* box : boxes) {
        texts += box->text;
        // The first letter tells the boxes apart, so each paragraph in the markup starts with its
        // own.
        if (box->text[0] == u'b') {
            EXPECT_EQ(box->text_color, static_cast<int32_t>(ui_color_rgb(0x10, 0x20, 0x30)));
            // The unknown character set reads as Windows 1252; the second
            // META comes too late.
            EXPECT_EQ(box->text[1], u'\u20ac');
        }
        if (box->text[0] == u'c') {
            EXPECT_EQ(box->run_flags & RT_RUN_BOLD, 0);
        }
    }
    // Comparing the joined text also shows that neither the sheet nor the head added any text box.
    EXPECT_EQ(texts, u"ab\u20acc");
    _ui_html_document_free(&document, 0);
}

// A linked sheet is read only from a plain file of a few megabytes at
// most; a pipe, a device or a huge sparse file is skipped at once. Each
// document is read in a child process that a hang ends.
TEST_F(RichDocumentTest, LinkedStyleSheetsComeOnlyFromPlainFilesOfASheetsSize)
{
    ScratchDir dir;
    // This directory is the base for relative links, so "../sheet.css" leads back to the sheet
    // beside it.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    const std::string rule = "p { color: #102030 }";
    ASSERT_TRUE(write_file(dir / "sheet.css", rule));
    // The rule at the front of a sparse file past the sheet bound.
    ASSERT_TRUE(write_file(dir / "long.css", rule));
    // Growing the file by truncate fills it with zeros without writing them. At 8388608 bytes its
    // rule still stands at the front, so a partial read would show up as an applied colour.
    ASSERT_EQ(truncate((dir / "long.css").c_str(), 8 * 1024 * 1024), 0);
    // Opening a pipe for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo((dir / "pipe.css").c_str(), 0600), 0);
    const std::string base = dir / "sub";
    // Points into base, which must outlive the parsing; the pointer is set back to null at the end
    // of the test.
    params.base_directory = base.c_str();
    struct Case {
        std::string href;
        bool applied;
    };
    const Case cases[] = {
        {dir / "sheet.css", true}, {"../sheet.css", true},    {dir / "pipe.css", false},
        {"/dev/zero", false},      {dir / "long.css", false},
    };
    for (const Case& c : cases) {
        const ForkResult child = run_in_child([&] {
            // The alarm's default action ends the child after 20 seconds, so a hang reaches the
            // parent as a signal and not as an exit code.
            alarm(20);
            const std::string html =
                "<html><head><link rel=stylesheet type=text/css href='" + c.href + "'></head><p>a</p>";
            rt_box* document = parse(html.c_str());
            if (document == nullptr)
                return 2;
            std::vector<rt_box*> boxes;
            doc_texts(document, &boxes);
            // The linked rule is the sole source of this colour, so the first text box tells
            // whether the sheet was read.
            const bool applied =
                !boxes.empty() && boxes[0]->text_color == static_cast<int32_t>(ui_color_rgb(0x10, 0x20, 0x30));
            _ui_html_document_free(&document, 0);
            // Exit code 1 means that the sheet was applied when it should not be, or the reverse;
            // 2 means there was no document.
            return applied == c.applied ? 0 : 1;
        });
        EXPECT_EQ(child.signal, 0) << c.href << ": the sheet read hung";
        EXPECT_EQ(child.exit_code, 0) << c.href << "\n" << child.err;
    }
    params.base_directory = nullptr;
}

TEST_F(RichDocumentTest, PlainText)
{
    // Cells are parted by a space and rows by a line feed, with one more after the table. Items
    // get their marker and a space, so type i counts i, ii, iii, and a list ends in four line
    // feeds. An image has no text to give.
    const struct {
        const char* html;
        const char16_t* want;
    } cases[] = {
        {"<html><table><tr><td>a<td>b</tr><tr><td>c<td>d</tr></table>", u"a b\nc d\n\n"},
        {"<html><ol type=i><li>x<li>y<li>z</ol>", u"i x\nii y\niii z\n\n\n\n"},
        {"<html><ol type=A><li>x<li>y</ol>", u"A x\nB y\n\n\n\n"},
        {"<html><ul><li>x</ul>", u"o x\n\n\n\n"},
        {"<html><img src=none.png width=3>", u"(none)"},
        {"<html>", u"(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.html), c.want) << c.html;
    const std::u16string rule = text_of("<html><hr>");
    EXPECT_EQ(rule, std::u16string(80, u'-') + u"\n\n");
}

TEST_F(RichDocumentTest, RunsOfHeadingAndParagraph)
{
    // The runs are asked for through the graphics layer, so rich text has to be started first.
    _ui_richtext_start();
    char16_t* characters = nullptr;
    ui_rtext_run* runs = nullptr;
    int32_t* lengths = nullptr;
    int32_t* serials = nullptr;
    ASSERT_EQ(_ui_gfx_html_text_runs(u"<html><h2>Head</h2>body <i>it</i>", &characters, &runs, &lengths, &serials), 0);
    EXPECT_EQ(std::u16string(characters), u"Head\n\nbody it\n");
    ASSERT_GE(xar_count(&runs), 3);
    // The three arrays run in parallel, with one length and one serial for each run.
    ASSERT_EQ(xar_count(&runs), xar_count(&lengths));
    ASSERT_EQ(xar_count(&runs), xar_count(&serials));
    EXPECT_EQ(runs[0].flags & UI_RTEXT_BOLD, UI_RTEXT_BOLD);
    // The heading's four letters and the first line feed after them.
    EXPECT_EQ(runs[0].length, 5);
    EXPECT_EQ(runs[1].flags & UI_RTEXT_BOLD, 0u);
    EXPECT_EQ(runs[xar_count(&runs) - 1].flags & UI_RTEXT_ITALIC, UI_RTEXT_ITALIC);
    int32_t total = 0;
    for (int32_t i = 0; i < xar_count(&lengths); ++i)
        total += lengths[i];
    // The runs cover the text without gaps: 4 letters, 2 line feeds, the 7 characters of "body it"
    // and a last line feed make 14.
    EXPECT_EQ(total, 14);
    xar_free(&characters);
    xar_free(&runs);
    xar_free(&lengths);
    xar_free(&serials);
    // A text without characters frees every array.
    characters = reinterpret_cast<char16_t*>(1);
    // The character pointer holds a made-up address at this point, so the call must overwrite it
    // without reading or freeing it. The null checks below then show that all four outputs were
    // set.
    EXPECT_EQ(_ui_gfx_html_text_runs(u"<html><img width=4>", &characters, &runs, &lengths, &serials), -1);
    EXPECT_EQ(characters, nullptr);
    EXPECT_EQ(runs, nullptr);
    EXPECT_EQ(lengths, nullptr);
    EXPECT_EQ(serials, nullptr);
    // Leaves no queries set for the tests that run after this one.
    _ui_gfx_set_queries(nullptr);
}

TEST_F(RichDocumentTest, NumberingAndSelectionPoints)
{
    rt_box* document = parse("<html>word<hr>");
    rt_box** boxes = nullptr;
    ASSERT_EQ(_ui_html_number_boxes(document, &boxes), 4); // document, text, paragraph end, rule
    EXPECT_EQ(boxes[0], document);
    // A box's serial is its index in the array, so the array leads from a serial back to its box.
    EXPECT_EQ(boxes[1]->serial, 1);
    rt_box* text = boxes[1];
    int32_t anchor = 0;
    int32_t focus = 0;
    // "word" has four characters, so 99 lies past its end and is stored as 0x7FFFFFFF, the mark
    // for "to the end".
    _ui_html_set_selection(text, 1, 99);
    ASSERT_EQ(_ui_html_get_selection(text, &anchor, &focus), 0);
    EXPECT_EQ(anchor, 1);
    EXPECT_EQ(focus, 0x7FFFFFFF);
    // A negative point leaves that side as it was: the anchor stays at 1 while the focus moves to
    // 2.
    _ui_html_set_selection(text, -1, 2);
    (void)_ui_html_get_selection(text, &anchor, &focus);
    EXPECT_EQ(anchor, 1);
    EXPECT_EQ(focus, 2);
    rt_box* rule = boxes[3];
    // A rule has no characters to count, so a point is either 0, before it, or the end mark, which
    // is what 5 becomes.
    _ui_html_set_selection(rule, 5, 0);
    (void)_ui_html_get_selection(rule, &anchor, &focus);
    EXPECT_EQ(anchor, 0x7FFFFFFF);
    EXPECT_EQ(focus, 0);
    (void)_ui_html_get_selection(document, &anchor, &focus);
    // The document box was given no selection, and -1 says so.
    EXPECT_EQ(anchor, -1);
    EXPECT_EQ(_ui_html_get_selection(nullptr, &anchor, &focus), -1);
    // Frees the array alone; the boxes still belong to the document.
    xar_free(&boxes);
    _ui_html_document_free(&document, 0);
    const struct {
        int32_t type;
        int32_t number;
        const char16_t* want;
    } markers[] = {{RT_LIST_LOWER_ROMAN, 1994, u"mcmxciv"}, {RT_LIST_UPPER_ROMAN, 49, u"XLIX"},
                   {RT_LIST_SQUARE, 3, u"x"},              {RT_LIST_CIRCLE, 3, u"o"},
                   {RT_LIST_LOWER_ALPHA, 2, u"b"},         {RT_LIST_DECIMAL, 12, u"12"}};
    for (const auto& m : markers)
        EXPECT_EQ(std::u16string(_ui_html_list_marker(m.type, m.number)), m.want);
}

TEST_F(RichDocumentTest, DeeplyNestedItemsBuildLayOutAndFree)
{
    // Deep enough that code calling itself once for each open item would be likely to run out of
    // stack.
    constexpr int items = 100000;
    std::string html = "<html><ul>";
    for (int i = 0; i < items; ++i)
        html += "<li>x";
    rt_box* document = parse(html.c_str());
    rt_box* list = doc_find(document, RT_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(_ui_html_child_count(list), 2 * items); // every item with its paragraph end
    // With an item and a paragraph end for each LI, the last item is the one before the last
    // child, at index 199998, and carries the number 100000.
    EXPECT_EQ(list->children[2 * items - 2]->number, items);
    _ui_html_layout(document, 300);
    // The height starts at 0, so a value above it must have come from the layout just made.
    ui_rect rect{0, 0, 300, 0};
    _ui_html_get_extent(document, &rect);
    EXPECT_GT(rect.height, 0);
    _ui_html_document_free(&document, 0);
}

} // namespace
