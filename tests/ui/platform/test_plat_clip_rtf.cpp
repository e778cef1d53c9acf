// The clipboard's RTF writer and reader: what the writer puts in a
// document, runs surviving a round trip, and documents written the way
// other programs write them.
#include "ui/platform/internal/plat_clip_rtf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zarevud/rtlcore/memmgr.h"

namespace {

// A run's attributes and length, for comparing lists.
struct RunView {
    // UI_RTEXT_ bits, 0 for a plain run.
    uint32_t flags;
    // -1 stands for no colour of its own, here and for the background.
    int32_t foreground;
    int32_t background;
    // Counted in UTF-16 units; 0 on the last run means that it reaches to the end of the text.
    int32_t length;
    // Lets whole vectors of runs be compared in one expectation.
    bool operator==(const RunView&) const = default;
};

// Reads the document; "(failed)" as the text when the reader refuses it.
std::u16string read_rtf(const std::string& document, std::vector<RunView>* runs)
{
    // The head of the list is this local; the reader links further runs behind it through next.
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    char16_t* plain = nullptr;
    if (_uint_rtf_read(document, &first, &plain) != 0)
        return u"(failed)";
    for (const ui_rtext_run* run = &first; run != nullptr; run = run->next)
        runs->push_back(RunView{run->flags, run->foreground, run->background, run->length});
    // Only the runs behind the head are freed, as the head is on the stack. This has to follow the
    // loop that copies them.
    _ui_rtext_free_runs(&first.next);
    std::u16string text = plain;
    freemem(plain);
    return text;
}

// The low byte is red, then green, then blue: 0x010000FF is \red255\green0\blue0, and 0x01808000
// below is \red0\green128\blue128.
constexpr int32_t RED = 0x010000FF;
constexpr int32_t TEAL = 0x01808000;

} // namespace

TEST(ClipboardRtf, EveryAttributeSurvivesARoundTrip)
{
    // "plain " bold-italic "two" red-on-teal "three" super "4" sub "5",
    // underline, strike and capitals "six", then the rest plain.
    ui_rtext_run runs[8] = {};
    // The lengths must match the text below: 6 + 3 + 5 + 1 + 1 + 3 puts the start of the last run
    // at offset 19, right after "six", and its 0 takes in the rest.
    const RunView expected[] = {
        {0, -1, -1, 6},
        {UI_RTEXT_BOLD | UI_RTEXT_ITALIC, -1, -1, 3},
        {0, RED, TEAL, 5},
        {UI_RTEXT_SUPERSCRIPT, -1, -1, 1},
        {UI_RTEXT_SUBSCRIPT, -1, -1, 1},
        {UI_RTEXT_UNDERLINE | UI_RTEXT_STRIKE | UI_RTEXT_CAPITALS, -1, -1, 3},
        {0, -1, -1, 0},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        runs[i] = UI_RTEXT_DEFAULT_RUN;
        runs[i].flags = expected[i].flags;
        runs[i].foreground = expected[i].foreground;
        runs[i].background = expected[i].background;
        runs[i].length = expected[i].length;
        // The last run used gets a null next, which ends the list before the spare eighth element.
        runs[i].next = i + 1 < std::size(expected) ? &runs[i + 1] : nullptr;
    }
    // After "six" come the characters that RTF cannot hold as they are: a line feed, braces, a
    // backslash, two characters beyond ASCII and one that takes a surrogate pair.
    const char16_t* text = u"plain twothree45six\n{back\\slash} \u00e9\u20ac\U0001F600 end";
    const std::string document = _uint_rtf_write(text, runs, ui_rtf_font{"DejaVu Sans", 0, 400});
    EXPECT_EQ(document.compare(0, 6, "{\\rtf1"), 0) << document;
    EXPECT_NE(document.find("{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}"), std::string::npos) << document;
    // The table opens with an empty entry, so red has index 1 and teal index 2, in the order in
    // which the runs use them.
    EXPECT_NE(document.find("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue128;}"), std::string::npos)
        << document;
    // A run's attributes are written inside a group, so the closing brace ends them without
    // switching each one off.
    EXPECT_NE(document.find("{\\b\\i two}"), std::string::npos) << document;
    EXPECT_TRUE(std::all_of(document.begin(), document.end(), [](char c) { return (c & 0x80) == 0; }))
        << "the document is 7-bit";

    std::vector<RunView> back;
    EXPECT_EQ(read_rtf(document, &back), text);
    // The runs come back one for one, the closing 0 length included, so the reader neither splits
    // nor merges them.
    EXPECT_EQ(back, std::vector<RunView>(std::begin(expected), std::end(expected)));
}

TEST(ClipboardRtf, DocumentsOfOtherProgramsAreRead)
{
    struct Case {
        const char* what;
        std::string document;
        std::u16string text;
        std::vector<RunView> runs;
    };
    const Case cases[] = {
        {"tables, generator and ignorable groups skipped; code page bytes; paragraphs",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\*\\generator Writer 1.0;}"
         "{\\stylesheet{\\s0 Normal;}}\\pard\\plain caf\\'e9 \\'80\\par\n{\\*\\unknownthing hidden}next\\line end}",
         u"caf\u00e9 \u20ac\nnext\nend",
         {{0, -1, -1, 0}}},
        {"unicode with fallbacks of \\uc1 and \\uc0",
         "{\\rtf1\\ansi \\u8364?\\u-10179\\'3f\\u-8704\\'3f{\\uc0\\u233}x}",
         u"\u20ac\U0001F600\u00e9x",
         {{0, -1, -1, 0}}},
        {"toggles with 0, groups restoring, \\plain, colours by table index",
         "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}a{\\b b\\b0 c}\\ul d\\ulnone\\cf1 e\\plain f\\cf0 g}",
         u"abcdefg",
         {{0, -1, -1, 1}, {UI_RTEXT_BOLD, -1, -1, 1}, {0, -1, -1, 1}, {UI_RTEXT_UNDERLINE, -1, -1, 1},
          {0, RED, -1, 1}, {0, -1, -1, 0}}},
        {"super, sub and back, escaped symbols, a field's result without its instruction",
         "{\\rtf1 x\\super 2\\sub 3\\nosupersub \\{\\}\\\\{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt link}}}",
         u"x23{}\\link",
         {{0, -1, -1, 1}, {UI_RTEXT_SUPERSCRIPT, -1, -1, 1}, {UI_RTEXT_SUBSCRIPT, -1, -1, 1}, {0, -1, -1, 0}}},
        {"NUL bytes, \\'00 and \\u0 are no text (a fallback NUL still counts as skipped)",
         std::string("{\\rtf1 a\0b{\\b \\'00c}\\u0?d\\u233\\'00e}", 36),
         u"abcd\u00e9e",
         {{0, -1, -1, 2}, {UI_RTEXT_BOLD, -1, -1, 1}, {0, -1, -1, 0}}},
    };
    for (const Case& c : cases) {
        // read_rtf appends to the list it is given, so each case needs an empty one.
        std::vector<RunView> runs;
        EXPECT_EQ(read_rtf(c.document, &runs), c.text) << c.what;
        EXPECT_EQ(runs, c.runs) << c.what;
    }
    std::vector<RunView> none;
    EXPECT_EQ(read_rtf("plain text, not a document", &none), u"(failed)");
    // A missing closing brace is tolerated, and a trailing \b with no text after it adds none. The
    // runs gathered in none are not compared.
    EXPECT_EQ(read_rtf("{\\rtf1 unclosed \\b", &none), u"unclosed ");
}

// Escaped and plain bytes are in the code page of the run's font
// character set, else of the document: a double-byte character written as
// two escapes (the second may be a plain or escaped ASCII byte) is one
// character, and a \uN's fallback bytes are skipped as bytes.
TEST(ClipboardRtf, BytesReadInTheCodePageOfTheRunsFontOrOfTheDocument)
{
    struct Case {
        const char* what;
        std::string document;
        std::u16string text;
    };
    const Case cases[] = {
        {"the document's Japanese code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'83\\\\\\'83\\'5cx}",
         u"\u3042\u30BD\u30BDx"},
        {"a Japanese font in a Western document",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset128 "
         "\\'82\\'6c\\'82\\'72 Mincho;}}caf\\'e9 {\\f1 \\'82\\'a0}\\'e9\\f1\\'82\\'a2\\plain\\'e9}",
         u"caf\u00e9 \u3042\u00e9\u3044\u00e9"},
        {"a Cyrillic document", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", u"\u0410\u0431"},
        {"the fallback of \\uN skipped byte by byte", "{\\rtf1\\ansi\\ansicpg932\\uc2 \\u12354\\'82\\'a0x}",
         u"\u3042x"},
        {"the Western code page as before, its undefined bytes kept",
         "{\\rtf1\\ansi\\ansicpg1252 \\'80\\'81\\'e9\\'9f}", u"\u20ac\u0081\u00e9\u0178"},
    };
    for (const Case& c : cases) {
        std::vector<RunView> runs;
        EXPECT_EQ(read_rtf(c.document, &runs), c.text) << c.what;
    }
    // The double-byte character takes its run's attributes once.
    std::vector<RunView> runs;
    EXPECT_EQ(read_rtf("{\\rtf1\\ansicpg932 a{\\b \\'82\\'a0}b}", &runs), u"a\u3042b");
    // The two escapes make one UTF-16 unit, so the bold run has length 1, not 2.
    EXPECT_EQ(runs, (std::vector<RunView>{{0, -1, -1, 1}, {UI_RTEXT_BOLD, -1, -1, 1}, {0, -1, -1, 0}}));
}

TEST(ClipboardRtf, ABoldDefaultFontMakesTheWholeDocumentBold)
{
    // The run itself carries no bold bit; the weight of 700 in the font below is the only source
    // of it.
    ui_rtext_run run = UI_RTEXT_DEFAULT_RUN;
    const std::string document = _uint_rtf_write(u"all", &run, ui_rtf_font{"Sans", 0, 700});
    std::vector<RunView> runs;
    EXPECT_EQ(read_rtf(document, &runs), u"all");
    // A single run of length 0 covers the whole text, so the font's weight comes back as an
    // attribute of the run.
    EXPECT_EQ(runs, (std::vector<RunView>{{UI_RTEXT_BOLD, -1, -1, 0}}));
    // Without a face there is no font table.
    EXPECT_EQ(_uint_rtf_write(u"x", &run, ui_rtf_font{"", 0, 400}).find("fonttbl"), std::string::npos);
}
