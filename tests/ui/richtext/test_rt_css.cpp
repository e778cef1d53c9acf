// The value layer of rich text: colours, words, style sheets and their
// matching, declarations, entities, white space and text transforms.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_managed.h"

namespace {

// The value tests that need a style share this fixture. Whatever the parsers take from the pool
// goes back when the destructor frees it, so a test releases none of it itself.
struct CssFixture : ::testing::Test {
    memmgr_area* pool = manage_memory(nullptr, 0, MANAGED_OVERSIZE);
    rt_style style{};

    CssFixture()
    {
        // The rt_style starts zeroed, but zero is black as a colour, so the four colours are set
        // to -1 for "not set". StyleSheetsAndMatching reads that -1 as "no rule gave a colour".
        style.pool = pool;
        style.font = UI_FONT_NONE;
        style.params.text_color = -1;
        style.params.background_color = -1;
        style.border_color = -1;
        style.decoration_color = -1;
    }
    ~CssFixture() override { manage_memory_free(pool); }
};

std::u16string css_decoded(const char16_t* text, int collapse, int32_t* rtl = nullptr)
{
    // The decoder gets a getmem block with its terminator, as it needs writable text and a literal
    // is not. Only the pointer it returns is freed here, so the copy must not be used or freed
    // after the call.
    const size_t length = std::char_traits<char16_t>::length(text);
    auto* copy = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
    std::char_traits<char16_t>::copy(copy, text, length + 1);
    char16_t* out = _ui_html_decode_entities(copy, collapse, rtl);
    std::u16string result(out);
    freemem(out);
    return result;
}

TEST(RichTextValues, Colours)
{
    struct Case {
        const char* value;
        int want_result;
        int32_t want; // -7 when the colour stays as it was
    };
    // A value that no row expects as a real colour and that differs from the -1 of an unset style,
    // so a parser that wrote -1 on failure would be noticed.
    constexpr int32_t KEPT = -7;
    // The result and the stored colour are checked apart because they do not go together: "12345"
    // and "#" return 0 and still leave the colour alone. Channels are clamped, so RGB(300, -5, 20)
    // gives 255, 0, 20, and four hex digits fill red and green with blue at 0.
    const Case cases[] = {
        {"abc", 0, static_cast<int32_t>(ui_color_rgb(0xAA, 0xBB, 0xCC))},
        {"#abc", 0, static_cast<int32_t>(ui_color_rgb(0xAA, 0xBB, 0xCC))},
        {"ff0000", 0, static_cast<int32_t>(ui_color_rgb(255, 0, 0))},
        {"#1234", 0, static_cast<int32_t>(ui_color_rgb(0x12, 0x34, 0))},
        {"RGB(300, -5, 20)", 0, static_cast<int32_t>(ui_color_rgb(255, 0, 20))},
        {"rgba(1,2,3,0.5)", 0, static_cast<int32_t>(ui_color_rgb(1, 2, 3))},
        {"navy", 0, static_cast<int32_t>(ui_color_rgb(0, 0, 0x80))},
        {"NaVy", 0, static_cast<int32_t>(ui_color_rgb(0, 0, 0x80))},
        {"lightgrey", 0, static_cast<int32_t>(ui_color_rgb(0xD3, 0xD3, 0xD3))},
        {"yellowgreen", 0, static_cast<int32_t>(ui_color_rgb(0x9A, 0xCD, 0x32))},
        {"lightgray", -1, KEPT},
        {"12345", 0, KEPT},
        {"#", 0, KEPT},
        {"", -1, KEPT},
        {"rgb(1,2)", -1, KEPT},
        {"rgb(1,2,3", -1, KEPT},
    };
    for (const Case& c : cases) {
        // Set again for each row; otherwise a colour from the row before would hide whether this
        // one wrote anything.
        int32_t color = KEPT;
        EXPECT_EQ(_ui_html_parse_color(c.value, &color), c.want_result) << c.value;
        EXPECT_EQ(color, c.want) << c.value;
    }
    int32_t color = 5;
    EXPECT_EQ(_ui_html_parse_color(nullptr, &color), -1);
}

TEST(RichTextValues, Words)
{
    int32_t value = 99;
    EXPECT_EQ(_ui_html_parse_align("abscenter", &value), 0);
    EXPECT_EQ(value, 2);
    // A word that is refused must leave the output alone, so the 2 from "abscenter" is still there
    // afterwards.
    EXPECT_EQ(_ui_html_parse_align("top", &value), -1);
    EXPECT_EQ(value, 2);
    // The attribute and the CSS property use different scales: the same word gives 2 here and 1
    // from the CSS parser below.
    EXPECT_EQ(_ui_html_parse_valign("Middle", &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(_ui_html_parse_css_valign("middle", &value), 0);
    EXPECT_EQ(value, 1);
    const struct {
        const char* word;
        // Case matters for the letters, "A" being 3 and "a" 4, but not for the names. The rows
        // share one value, so "x" expects 7 only because the row before it stored 7; keep these
        // two together.
        int32_t type;
    } lists[] = {{"disc", 0}, {"SQUARE", 1}, {"circle", 2}, {"A", 3}, {"a", 4}, {"I", 5}, {"i", 6}, {"1", 7}, {"x", 7}};
    for (const auto& l : lists) {
        EXPECT_EQ(_ui_html_parse_list_type(l.word, &value), l.word[0] == 'x' ? -1 : 0) << l.word;
        EXPECT_EQ(value, l.type) << l.word;
    }
}

TEST_F(CssFixture, FontWeightAndStyle)
{
    // The rows run in order on one style. 600 is not yet bold and 650 is; 1000 returns -1 and
    // leaves the bold of 650 on. The first "normal" clears it and returns 0, while the second
    // finds nothing to change and returns -1.
    const struct {
        const char* weight;
        int result;
        bool bold;
    } cases[] = {{"bold", 0, true}, {"600", 0, false}, {"650", 0, true}, {"1000", -1, true},
                 {"normal", 0, false}, {"normal", -1, false}, {"100", -1, false}, {"lighter", -1, false}};
    for (const auto& c : cases) {
        // Any font other than UI_FONT_NONE will do. A parser that changes the weight must drop the
        // chosen font so that it is looked up again, and one that returns -1 must leave the 42 in
        // place.
        style.font = 42;
        EXPECT_EQ(_ui_html_parse_font_weight(c.weight, &style), c.result) << c.weight;
        // Bold is held twice, in the font style and in the run flags, and the two must move
        // together.
        EXPECT_EQ((style.params.font_style & RT_RUN_BOLD) != 0, c.bold) << c.weight;
        EXPECT_EQ((style.params.run_flags & RT_RUN_BOLD) != 0, c.bold) << c.weight;
        EXPECT_EQ(style.font == UI_FONT_NONE, c.result == 0) << c.weight;
    }
    EXPECT_EQ(_ui_html_parse_font_style("italic", &style), 0);
    EXPECT_EQ(style.params.font_style & RT_RUN_ITALIC, RT_RUN_ITALIC);
    // The style is italic already, so asking again changes nothing and returns -1, as the second
    // "normal" does above.
    EXPECT_EQ(_ui_html_parse_font_style("italic", &style), -1);
}

TEST_F(CssFixture, DeclarationsSetTheStyle)
{
    // The spacing, the letter case of the values and the missing blanks vary on purpose. The last
    // piece, "color" without a value, must not undo the navy set at the start, and the unknown
    // property must do no harm.
    _ui_html_apply_declarations(pool,
                                "color: navy; background:#ff0000;text-decoration: underline; "
                                "text-align:right; vertical-align: middle; text-transform: UPPERCASE; "
                                "border-color: abc; text-decoration-style: wavy; text-decoration-color: red; "
                                "border-collapse: collapse; unknown: 3; color",
                                &style);
    EXPECT_EQ(style.params.text_color, static_cast<int32_t>(ui_color_rgb(0, 0, 0x80)));
    EXPECT_EQ(style.params.background_color, static_cast<int32_t>(ui_color_rgb(255, 0, 0)));
    EXPECT_EQ(style.params.run_flags & RT_RUN_UNDERLINE, RT_RUN_UNDERLINE);
    // Alignment counts 1 for right and 2 for centre, as the style sheet cases below also expect.
    EXPECT_EQ(style.align, 1);
    EXPECT_EQ(style.valign, 1);
    EXPECT_EQ(style.text_transform, 2);
    EXPECT_EQ(style.border_color, static_cast<int32_t>(ui_color_rgb(0xAA, 0xBB, 0xCC)));
    EXPECT_EQ(style.decoration_style, RT_DECORATION_WAVY);
    EXPECT_EQ(style.decoration_color, static_cast<int32_t>(ui_color_rgb(255, 0, 0)));
    EXPECT_EQ(style.border_collapse, 1);
    // This goes onto the same style, so it shows what a later declaration does to an earlier one:
    // "none" takes the underline off, while a colour that cannot be read keeps the red background.
    _ui_html_apply_declarations(pool, "text-decoration: none; background: nocolour", &style);
    EXPECT_EQ(style.params.run_flags & RT_RUN_UNDERLINE, 0);
    EXPECT_EQ(style.params.background_color, static_cast<int32_t>(ui_color_rgb(255, 0, 0)));
}

TEST_F(CssFixture, StyleSheetsAndMatching)
{
    const int32_t red = static_cast<int32_t>(ui_color_rgb(255, 0, 0));
    const int32_t blue = static_cast<int32_t>(ui_color_rgb(0, 0, 255));
    // Besides plain rules the sheet holds a closed comment, a selector list, a stray word between
    // rules and a comment that never ends; the rules around them must still be found.
    _ui_html_parse_rules(pool,
                         "/* lists */ H1, h2 { color: red }\n"
                         "a:hover { color: red } P{color:red} x\n"
                         "p { font-weight: bold } .x { color: blue } p.note { text-align: center }"
                         " #top { text-align: right } /* open",
                         &style);
    struct Case {
        const char* tag;
        const char* id;
        const char* class_list;
        int32_t color;
        int32_t align;
        bool bold;
    };
    // Tags match without regard to case, and the class list is split into words, so "big note"
    // meets p.note. Several rules can add up: P with class x is bold from p and blue from .x. The
    // DIV has class note too, but p.note asks for a P, so it only gets the right alignment of
    // #top.
    const Case cases[] = {
        {"H1", nullptr, nullptr, -1, 0, false},  // only the last word before the brace forms a rule
        {"H2", nullptr, nullptr, red, 0, false},
        {"A", nullptr, nullptr, -1, 0, false},   // pseudo-classes are dropped
        {"P", nullptr, nullptr, -1, 0, true},    // a selector touching its brace is no rule
        {"P", nullptr, "x", blue, 0, true},
        {"P", nullptr, "big note", -1, 2, true},
        {"DIV", "top", "note", -1, 1, false},
    };
    for (const Case& c : cases) {
        // Each case works on a fresh copy, so what one element matched does not show in the next.
        rt_style element = style;
        _ui_html_match_rules(pool, c.tag, c.id, c.class_list, &element);
        EXPECT_EQ(element.params.text_color, c.color) << c.tag << " " << (c.class_list ? c.class_list : "");
        EXPECT_EQ(element.align, c.align) << c.tag;
        EXPECT_EQ((element.params.run_flags & RT_RUN_BOLD) != 0, c.bold) << c.tag;
    }
    // Rules added to an element's copy never reach the style it came from.
    const int32_t before = rt_pool_count(style.rules);
    rt_style inner = style;
    _ui_html_parse_rules(pool, "B { color: red }", &inner);
    EXPECT_EQ(rt_pool_count(style.rules), before);
    EXPECT_EQ(rt_pool_count(inner.rules), before + 1);
}

TEST(RichTextValues, EntitiesAndWhiteSpace)
{
    // Decoding makes one pass: "&amp;lt;" becomes "&lt;" and is not decoded again. A reference
    // stays as written when it lacks its semicolon, has no digits, names a space or line feed, or
    // exceeds 16 bits as &#x10000; does. Names are case-sensitive, so &AMP; stays. Without
    // collapse a tab still becomes a space, but runs and line feeds are kept.
    const struct {
        const char16_t* in;
        int collapse;
        const char16_t* want;
    } cases[] = {
        {u"&amp;lt;", 1, u"&lt;"},
        {u"&#65;&#x42;&#X43;", 1, u"ABC"},
        {u"&#32;&#x10000;&#;&#12", 1, u"&#32;&#x10000;&#;&#12"},
        {u"&AMP; &amp &unknown; & x", 1, u"&AMP; &amp &unknown; & x"},
        {u"&nbsp;&hearts;&Yuml;&thetasym;&zwnj;", 1, u"\u00a0\u2665\u0178\u03d1\u200c"},
        {u"a  \t\r\nb", 1, u"a b"},
        {u"a\t \nb&#10;", 0, u"a  \nb&#10;"},
        {u"plain", 1, u"plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(css_decoded(c.in, c.collapse), c.want);
    // The flag is not reset between the two calls, so the Latin text has to come first; the Hebrew
    // letter then raises it to 1.
    int32_t rtl = 0;
    (void)css_decoded(u"abc", 1, &rtl);
    EXPECT_EQ(rtl, 0);
    (void)css_decoded(u"ab \u05d0", 1, &rtl);
    EXPECT_EQ(rtl, 1);
}

// Every one of the 252 entity names (the table is the standard's, checked
// against it when made) decodes to its character through the sorted search.
TEST(RichTextValues, EveryEntityNameDecodes)
{
    // The included table fills these fields by position, so their order must match its rows.
    struct Entry {
        const char16_t* name;
        int32_t length;
        char16_t code;
    };
    static const Entry entries[] = {
#include "ui/richtext/internal/rt_entities.inc"
    };
    EXPECT_EQ(std::size(entries), 252u);
    for (const Entry& entry : entries) {
        // For &nbsp; this also shows that collapsing leaves a decoded no-break space alone.
        const std::u16string reference = u"&" + std::u16string(entry.name) + u";";
        EXPECT_EQ(css_decoded(reference.c_str(), 1), std::u16string(1, entry.code)) << entry.length;
        // The stored length is kept beside the name by hand, so a wrong count in one row is caught
        // here.
        EXPECT_EQ(std::char_traits<char16_t>::length(entry.name), static_cast<size_t>(entry.length));
    }
    // Spot checks of the standard's code points at both ends of the table.
    EXPECT_EQ(css_decoded(u"&AElig;&zwnj;&euro;&lang;&rang;&loz;", 1), u"\u00c6\u200c\u20ac\u2329\u232a\u25ca");
}

TEST_F(CssFixture, TextConversionAndTransforms)
{
    // Encoding 1 reads UTF-8 and turns the stray byte FF into "?"; 11 takes the byte E9 as é.
    // Transforms are 1 for capitals at word starts, 2 for upper case and 3 for lower case. Upper
    // case can lengthen a text: the six letters with ß become the seven of STRASSE. That literal
    // is split because "\x9fe" would read as one escape.
    const struct {
        int32_t encoding;
        int32_t transform;
        const char* in;
        const char16_t* want;
    } cases[] = {
        {1, 0, "caf\xc3\xa9 \xff!", u"caf\u00e9 ?!"},
        {1, 2, "stra\xc3\x9f" "e", u"STRASSE"},
        {0, 3, "MiXed", u"mixed"},
        {0, 1, "hello wide world", u"Hello Wide World"},
        {11, 0, "\xe9t\xe9", u"\u00e9t\u00e9"},
    };
    for (const auto& c : cases) {
        style.params.encoding = c.encoding;
        style.text_transform = c.transform;
        int32_t rtl = 0;
        char16_t* out = _ui_html_convert_text(&style, c.in, &rtl);
        // The row must stop here on null, since building a string from a null pointer is
        // undefined.
        ASSERT_NE(out, nullptr) << c.in;
        EXPECT_EQ(std::u16string(out), c.want) << c.in;
        freemem(out);
    }
}

} // namespace
