// Rich-text runs and markup: both writers, both readers, round trips
// through each form, and the colour and hexadecimal conversions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/graphics/gfx_rtext.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using std::u16string;

// Gives one output character per UTF-16 unit, so positions in a failure message still match the
// markup. Units of 0x80 and above become a question mark, and a surrogate pair therefore shows as
// two. The result is for messages; comparisons use the full text.
std::string narrow(const u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A run list owned by the test: each run's style and length.
struct Runs {
    // The next pointers inside these runs mean nothing until first() has set them, because growing
    // or copying the vector leaves them pointing at old storage.
    std::vector<ui_rtext_run> runs;

    // Starts from the default run, so the user values and the link keep their defaults and a row
    // names just what differs. A colour of -1 stands for no colour. Returns the object, so that a
    // whole list can be built in one expression.
    Runs& add(uint32_t flags, int32_t length, int32_t foreground = -1, int32_t background = -1)
    {
        ui_rtext_run run = UI_RTEXT_DEFAULT_RUN;
        run.flags = flags;
        run.length = length;
        run.foreground = foreground;
        run.background = background;
        runs.push_back(run);
        return *this;
    }
    // Changes the run added last, so add() must come first: back() on an empty vector is
    // undefined. The number n counts from 1 to 8, while the flag bits and the array count from 0.
    // For example, user(3, 255) sets UI_RTEXT_USER1 shifted left by 2 and stores 255 in user[2].
    Runs& user(int32_t n, int32_t value)
    {
        runs.back().flags |= UI_RTEXT_USER1 << (n - 1);
        runs.back().user[n - 1] = value;
        return *this;
    }
    // Links the vector's elements into the list form the writers take. This has to happen anew
    // after any add() or copy, so it is done at the moment of use. The pointer holds as long as
    // the object lives and gets no more runs. An empty list gives null, which the writer treats as
    // plain text.
    const ui_rtext_run* first()
    {
        for (size_t i = 0; i + 1 < runs.size(); ++i)
            runs[i].next = &runs[i + 1];
        if (!runs.empty())
            runs.back().next = nullptr;
        return runs.empty() ? nullptr : runs.data();
    }
};

// Takes the runs by value, because first() writes the links and the test tables are const. The
// copy lives until the function returns, which covers the writer's use of the list.
u16string write(const u16string& text, int32_t kind, Runs runs, const ui_text_format* symbols = nullptr)
{
    char16_t* markup = nullptr;
    // An EXPECT is used because the fatal ASSERT macros cannot return from a function that has a
    // result.
    EXPECT_EQ(_ui_rtext_to_markup_ex(text.c_str(), symbols, kind == UI_RTEXT_CONTROL_WORDS ? 0x20 : 0, runs.first(),
                                     nullptr, &markup),
              0);
    // A null result turns into a visible string, so that a failed writer shows up as a mismatch in
    // the caller instead of a crash here.
    u16string out = markup != nullptr ? u16string(markup) : u"(null)";
    freemem(markup);
    return out;
}

// What a reader made: the text and each run's flags, length and colours.
struct Read {
    u16string text;
    std::vector<ui_rtext_run> runs;
};

// Reads markup with a run list and returns copies of what came back, so callers have nothing to
// free. The copied runs still hold their old next pointers, which lead to freed runs after the
// return; go through the vector, not the links.
Read read(const u16string& markup, int32_t kind, const ui_text_format* symbols = nullptr)
{
    Read result;
    // The head of the list belongs to the caller and lives on the stack. The reader fills it in
    // and hangs further runs behind it.
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    ui_rtext_run* last = nullptr;
    char16_t* plain = nullptr;
    EXPECT_EQ(_ui_rtext_parse(markup.c_str(), symbols, kind == UI_RTEXT_CONTROL_WORDS ? 0x20 : 0, &first, &last,
                              &plain),
              0);
    result.text = plain != nullptr ? u16string(plain) : u"(null)";
    freemem(plain);
    for (const ui_rtext_run* run = &first; run != nullptr; run = run->next)
        result.runs.push_back(*run);
    EXPECT_EQ(last, result.runs.size() == 1 ? &first : first.next != nullptr ? last : nullptr);
    // The last run has length 0, meaning that it covers the rest of the text. The expected length
    // lists in the tests end in 0 for this reason.
    EXPECT_EQ(result.runs.back().length, 0);
    // Freeing starts at the second run, since the first is a local variable and was never
    // allocated. The copies above must be made before this point.
    ui_rtext_run* appended = first.next;
    EXPECT_EQ(_ui_rtext_free_runs(&appended), 0);
    EXPECT_EQ(appended, nullptr);
    return result;
}

// Gathers one field of the runs into a vector, so that a single comparison checks the values and
// the number of runs together.
std::vector<uint32_t> flags_of(const Read& r)
{
    std::vector<uint32_t> out;
    for (const ui_rtext_run& run : r.runs)
        out.push_back(run.flags);
    return out;
}

std::vector<int32_t> lengths_of(const Read& r)
{
    std::vector<int32_t> out;
    for (const ui_rtext_run& run : r.runs)
        out.push_back(run.length);
    return out;
}

// Markups with the text and the runs' flags and lengths they give.
struct ReadCase {
    // The flags and lengths have one entry per run. A letter before, inside and after a bold tag
    // gives the flags 0, B, 0 and the lengths 1, 1, 0.
    u16string markup;
    u16string text;
    std::vector<uint32_t> flags;
    std::vector<int32_t> lengths;
};

void expect_reads(const std::vector<ReadCase>& cases, int32_t kind)
{
    for (const ReadCase& c : cases) {
        // The markup goes through the reader without a symbol table, so bracketed names in these
        // cases are ordinary text.
        const Read r = read(c.markup, kind);
        EXPECT_EQ(r.text, c.text) << narrow(c.markup);
        EXPECT_EQ(flags_of(r), c.flags) << narrow(c.markup);
        EXPECT_EQ(lengths_of(r), c.lengths) << narrow(c.markup);
    }
}

constexpr int32_t kTags = 0;
constexpr int32_t kWords = UI_RTEXT_CONTROL_WORDS;
constexpr uint32_t B = UI_RTEXT_BOLD;
constexpr uint32_t I = UI_RTEXT_ITALIC;

// ---- Writers ------------------------------------------------------------------------------

TEST(RichTextWriters, OneDefaultRunOnlyEscapes)
{
    // Holds the special characters of both forms. The tag writer escapes the ampersand and the
    // angle brackets and leaves the backslash alone; the control word writer does the reverse and
    // doubles the backslash.
    const u16string text = u"a&b <c> d\\e";
    EXPECT_EQ(write(text, kTags, Runs().add(0, 0)), u"a&amp;b &lt;c&gt; d\\e");
    EXPECT_EQ(write(text, kWords, Runs().add(0, 0)), u"a&b <c> d\\\\e");
    // Here first() returns null. Without a run list even the ampersand and the angle brackets pass
    // through unescaped, unlike with one default run.
    EXPECT_EQ(write(text, kTags, Runs()), text) << "no runs: a plain copy";
}

TEST(RichTextWriters, StyleChanges)
{
    // One run list with the markup expected from each writer, so a row also shows where the two
    // forms differ.
    struct Case {
        const char* what;
        u16string text;
        Runs runs;
        u16string tags;
        u16string words;
    };
    // Colours keep red in the low byte and have 0x01 in the top byte, while the markup writes red
    // first. The digits ff0000 therefore belong to 0x010000FF.
    const int32_t red = 0x010000FF;
    const int32_t green = 0x0100FF00;
    const Case cases[] = {
        {"bold, then bold italic", u"textmore", Runs().add(B, 4).add(B | I, 0), u"<B>text<I>more", u"\\b text\\i more"},
        {"bold off, italic on", u"xy", Runs().add(B | I, 1).add(I, 0), u"<B><I>x</I></B><I>y", u"\\b\\i x\\b0 y"},
        {"background alone", u"xy", Runs().add(0, 1, red, green).add(0, 0, red, red),
         u"<FONT color=#ff0000><SPAN style=\"background:#00ff00\">x</SPAN><SPAN style=\"background:#ff0000\">y",
         u"\\cfff0000\\cb00ff00 x\\cbff0000 y"},
        {"foreground reopens the background", u"xy", Runs().add(0, 1, red, green).add(0, 0, green, green),
         u"<FONT color=#ff0000><SPAN style=\"background:#00ff00\">x</SPAN></FONT><FONT color=#00ff00>"
         u"<SPAN style=\"background:#00ff00\">y",
         u"\\cfff0000\\cb00ff00 x\\cf00ff00 y"},
        {"user attribute on and off", u"xy", Runs().add(0, 1).user(3, 255).add(0, 0), u"<USER3000000ff>x<USER3>y",
         u"\\user3000000ff x\\user3 y"},
        {"underlines", u"abc", Runs().add(UI_RTEXT_SPELLCHECK | UI_RTEXT_UNDERLINE, 1).add(UI_RTEXT_UNDERLINE, 1).add(0, 0),
         u"<U><U spellcheck=true>a</U><U>b</U>c", u"\\ul\\ulspell a\\ul b\\ulnone c"},
        {"plain underline, then spell check", u"ab", Runs().add(UI_RTEXT_UNDERLINE, 1).add(UI_RTEXT_SPELLCHECK, 0),
         u"<U>a</U><U spellcheck=true>b", u"\\ul a\\ulnone\\ulspell b"},
        {"scripts, strike and capitals", u"abc",
         Runs().add(UI_RTEXT_SUPERSCRIPT | UI_RTEXT_STRIKE, 1).add(UI_RTEXT_SUBSCRIPT | UI_RTEXT_CAPITALS, 1).add(0, 0),
         u"<STRIKE><SUP>a</SUP></STRIKE><SUB><SPAN style=\"text-transform:uppercase\">b</SPAN></SUB>c",
         u"\\strike\\super a\\strike0\\sub\\caps b\\nosupersub\\caps0 c"},
        {"kept users stay open", u"xy", Runs().add(0, 1).user(1, 1).user(2, 2).add(0, 0).user(1, 1).user(2, 3),
         u"<USER100000001><USER200000002>x<USER2><USER200000003>y", u"\\user100000001\\user200000002 x\\user200000003 y"},
        {"a picture", u"my\\~imgrest", Runs().add(UI_RTEXT_PICTURE, 7).add(0, 0),
         u"<IMG src=\"my\\~img\">rest", u"\\pictmy\\~img rest"},
        {"runs past the text", u"ab", Runs().add(B, 5).add(I, 0), u"<B>ab", u"\\b ab"},
        {"text past the runs", u"abcd", Runs().add(B, 2), u"<B>ab", u"\\b ab"},
    };
    for (const Case& c : cases) {
        // Each write() call gets its own copy of the row's runs, so the second form starts from
        // the same list as the first.
        EXPECT_EQ(write(c.text, kTags, c.runs), c.tags) << c.what;
        EXPECT_EQ(write(c.text, kWords, c.runs), c.words) << c.what;
    }
}

TEST(RichTextWriters, SymbolsAreWrittenAsTokens)
{
    // A symbol in the text is a character whose code is its place in this table, counted from 1.
    // The character 2 below is therefore "beta".
    const char* const names[] = {"alpha", "beta"};
    // The braces set the fields not assigned here to zero.
    ui_text_format symbols{};
    symbols.token_start = u'[';
    symbols.token_end = u']';
    symbols.symbol_count = 2;
    symbols.symbol_names = names;
    const u16string text = u"a\x02z";
    // The symbol run has length 1, the single symbol character, though the markup shows a token of
    // six characters. Its italic flag opens before the token and closes after it, like the style
    // of ordinary text.
    Runs runs = Runs().add(B, 1).add(UI_RTEXT_PICTURE | UI_RTEXT_SYMBOL | B | I, 1).add(0, 0);
    EXPECT_EQ(write(text, kTags, runs, &symbols), u"<B>a<I>[beta]</I></B>z");
    // The words end in a space before the token, so that it is not read as
    // part of the last word.
    EXPECT_EQ(write(text, kWords, runs, &symbols), u"\\b a\\i [beta]\\b0\\i0 z");
    // Without a symbol table the token comes back as plain text. The space ended the last word and
    // is not part of the text.
    EXPECT_EQ(read(u"\\b\\i [beta]", kWords).text, u"[beta]");
}

TEST(RichTextWriters, TheStyleStateCarriesOver)
{
    // The state set by the writer is a pointer to one of these runs and not a copy, so this object
    // has to outlive the later calls that are given the state.
    Runs first_line = Runs().add(B, 0);
    const ui_rtext_run* state = nullptr;
    char16_t* markup = nullptr;
    ASSERT_EQ(_ui_rtext_to_markup(u"one", kTags, first_line.first(), &state, &markup), 0);
    EXPECT_EQ(u16string(markup), u"<B>one");
    EXPECT_EQ(state, first_line.runs.data());
    freemem(markup);
    Runs second_line = Runs().add(B, 0);
    // A second list with the same style is compared with the run in the state. Both are bold, so
    // no tag is written and the state keeps pointing into the first line.
    ASSERT_EQ(_ui_rtext_to_markup(u"two", kTags, second_line.first(), &state, &markup), 0);
    EXPECT_EQ(u16string(markup), u"two") << "bold is still open";
    EXPECT_EQ(state, first_line.runs.data()) << "nothing new was written";
    freemem(markup);
    // A call without runs resets the state to null, so that the next line would start with no
    // style open.
    ASSERT_EQ(_ui_rtext_to_markup(u"three", kTags, nullptr, &state, &markup), 0);
    EXPECT_EQ(state, nullptr);
    freemem(markup);
    // A null text and a null place for the result are both refused with -1. The runs and the state
    // may be null.
    EXPECT_EQ(_ui_rtext_to_markup(nullptr, kTags, nullptr, nullptr, &markup), -1);
    EXPECT_EQ(_ui_rtext_to_markup(u"x", kTags, nullptr, nullptr, nullptr), -1);
}

// ---- Readers --------------------------------------------------------------------------------

TEST(RichTextReaders, TagForm)
{
    const uint32_t S = UI_RTEXT_SUPERSCRIPT;
    // Unknown or unfinished tags stay in the text, while a known tag with a bad value, such as
    // USER3zz, vanishes without effect. The entity for the double quote is not decoded. Tags with
    // no text between them share one run, and opening bold twice adds none. SUB replaces SUP
    // instead of joining it, and one closing U ends both kinds of underline. The picture name
    // counts as text: nine characters, hence the length 9.
    expect_reads({
        {u"a<B>b</B>c", u"abc", {0, B, 0}, {1, 1, 0}},
        {u"<B><I>x", u"x", {B | I}, {0}},
        {u"<b>x</b>", u"x", {B, 0}, {1, 0}},
        {u"a < b", u"a < b", {0}, {0}},
        {u"<X>", u"<X>", {0}, {0}},
        {u"<UNKNOWNTAG>", u"<UNKNOWNTAG>", {0}, {0}},
        {u"<USER3zz>", u"", {0}, {0}},
        {u"&lt;&gt;&amp;&quot;", u"<>&&quot;", {0}, {0}},
        {u"<B>a<B>b", u"ab", {B}, {0}},
        {u"<SUP>a<SUB>b</SUB>", u"ab", {S, UI_RTEXT_SUBSCRIPT, 0}, {1, 1, 0}},
        {u"<U>a<U spellcheck=true>b</U>", u"ab", {UI_RTEXT_UNDERLINE, UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK, 0}, {1, 1, 0}},
        {u"<IMG src=\"my\\~image\">rest", u"my\\~imagerest", {UI_RTEXT_PICTURE, 0}, {9, 0}},
        {u"a<IMG src=\">b", u"ab", {0}, {0}},
        {u"a<IMG src=\"\">b", u"ab", {0}, {0}}, // no name: no picture run (length 0 would cover the rest)
        {u"a<IMG src=\"", u"a<IMG src=\"", {0}, {0}},
        {u"<B>", u"", {B}, {0}},
        {u"x<B", u"x<B", {0}, {0}},
        {u"<<B>x", u"<x", {0, B}, {1, 0}},
    }, kTags);
}

TEST(RichTextReaders, TagColoursAndUsers)
{
    struct Case {
        u16string markup;
        int32_t foreground;
        int32_t background;
    };
    // Three digits are doubled, so f00 equals ff0000. With four digits the first pair is red and
    // the second green, and blue stays 0; with two there is red alone. Colour names and five
    // digits set nothing. A space after "background:" keeps the colour from being recognised.
    const Case cases[] = {
        {u"<FONT color=#f00>x", 0x010000FF, -1},
        {u"<FONT COLOR=#FF0000 size=2>x", 0x010000FF, -1},
        {u"<FONT color=red>x", -1, -1},
        {u"<FONT color=#12345>x", -1, -1},
        {u"<FONT color=#f00>x</FONT>", -1, -1},
        {u"<SPAN style=\"background:#00ff00\">x", -1, 0x0100FF00},
        {u"<SPAN style=\"background: #00ff00\">x", -1, -1},
        {u"<FONT color=#1234>x", 0x00003412 | 0x01000000, -1},
        {u"<FONT color=#ab>x", 0x010000AB, -1},
    };
    for (const Case& c : cases) {
        const Read r = read(c.markup, kTags);
        // The last run holds the style in force at the end of the markup, so a closing FONT tag
        // shows here as -1.
        EXPECT_EQ(r.runs.back().foreground, c.foreground) << narrow(c.markup);
        EXPECT_EQ(r.runs.back().background, c.background) << narrow(c.markup);
    }
    // The digit after USER picks the attribute and the next eight are its value in hexadecimal.
    // The number alone switches the attribute off and sets its value back to 0. Eight f digits
    // give -1, because the value is stored as signed.
    const Read users = read(u"<USER3000000ff>a<USER3>b<user8ffffffff>", kTags);
    ASSERT_EQ(users.runs.size(), 3u);
    EXPECT_EQ(users.runs[0].flags, UI_RTEXT_USER1 << 2);
    EXPECT_EQ(users.runs[0].user[2], 255);
    EXPECT_EQ(users.runs[1].flags, 0u);
    EXPECT_EQ(users.runs[1].user[2], 0);
    EXPECT_EQ(users.runs[2].user[7], -1);
}

TEST(RichTextReaders, ASpanClosesTheLatestOpened)
{
    // Capitals and background both use SPAN and share one closing tag, so the reader has to
    // remember which of them was opened last.
    const u16string capitals = u"<SPAN style=\"text-transform:uppercase\">";
    const u16string green = u"<SPAN style=\"background:#00ff00\">";
    // The first closing tag ends the background, so "b" keeps the capitals; the second ends those
    // too, and "c" is plain.
    const Read inner_background = read(capitals + green + u"a</SPAN>b</SPAN>c", kTags);
    ASSERT_EQ(inner_background.runs.size(), 3u);
    EXPECT_EQ(inner_background.runs[1].flags, UI_RTEXT_CAPITALS);
    EXPECT_EQ(inner_background.runs[1].background, -1);
    EXPECT_EQ(inner_background.runs[2].flags, 0u);
    // With the order turned round, the one closing tag ends the capitals and the background stays.
    const Read inner_capitals = read(green + capitals + u"a</SPAN>b", kTags);
    ASSERT_EQ(inner_capitals.runs.size(), 2u);
    EXPECT_EQ(inner_capitals.runs[1].flags, 0u);
    EXPECT_EQ(inner_capitals.runs[1].background, 0x0100FF00);
}

TEST(RichTextReaders, ASupTagThatIsASymbolNameStaysText)
{
    const char* const names[] = {"SUP"};
    ui_text_format symbols{};
    // The token signs are the same as those around a tag, so the markup could be read either way.
    // The symbol name wins, and superscript is not switched on.
    symbols.token_start = u'<';
    symbols.token_end = u'>';
    symbols.symbol_count = 1;
    symbols.symbol_names = names;
    const Read r = read(u"x<SUP>", kTags, &symbols);
    EXPECT_EQ(r.text, u"x<SUP>");
    EXPECT_EQ(flags_of(r), std::vector<uint32_t>{0});
}

TEST(RichTextReaders, ControlWordForm)
{
    // A space after a word ends it and is swallowed. The words with a 0 at the end need no space:
    // after b0 the text "xyz" starts at once. An unknown word is dropped up to its space, and a
    // lone backslash at the end is dropped too. The word ul clears the spell check underline,
    // whereas ulspell adds to what is there, so the pair must come in the order ul, ulspell to
    // give both.
    expect_reads({
        {u"\\b0xyz", u"xyz", {0}, {0}},
        {u"\\b x\\b0xyz", u"xxyz", {B, 0}, {1, 0}},
        {u"\\bold x", u"x", {B}, {0}},
        {u"\\pictmy\\~image rest", u"my\\~imagerest", {UI_RTEXT_PICTURE, 0}, {9, 0}},
        {u"a\\", u"a", {0}, {0}},
        {u"a\\\\b", u"a\\b", {0}, {0}},
        {u"\\unknown x", u"x", {0}, {0}},
        {u"\\i\\b x", u"x", {B | I}, {0}},
        {u"\\strike0x", u"x", {0}, {0}},
        {u"\\caps0 x\\caps y", u"xy", {0, UI_RTEXT_CAPITALS}, {1, 0}},
        {u"\\ulspell a\\ul b", u"ab", {UI_RTEXT_SPELLCHECK, UI_RTEXT_UNDERLINE}, {1, 0}},
        {u"\\ul\\ulspell a\\ulnone b", u"ab", {UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK, 0}, {1, 0}},
        {u"\\super a\\sub b\\nosupersub c", u"abc", {UI_RTEXT_SUPERSCRIPT, UI_RTEXT_SUBSCRIPT, 0}, {1, 1, 0}},
        {u"\\pict x", u"x", {0}, {0}},
    }, kWords);
}

TEST(RichTextReaders, ControlWordColoursAndUsers)
{
    struct Case {
        u16string markup;
        int32_t foreground;
        int32_t background;
        u16string text;
    };
    // A colour word followed by 0 removes the colour. Digits that cannot be read set none, but the
    // word and its space are still taken out of the text.
    const Case cases[] = {
        {u"\\cf00ff00 x", 0x0100FF00, -1, u"x"},
        {u"\\cf00ff00 x\\cf0 y", -1, -1, u"xy"},
        {u"\\cf0z", -1, -1, u"z"},
        {u"\\cbff0000 x", -1, 0x010000FF, u"x"},
        {u"\\cb0 x", -1, -1, u"x"},
        {u"\\cfzz x", -1, -1, u"x"},
    };
    for (const Case& c : cases) {
        const Read r = read(c.markup, kWords);
        EXPECT_EQ(r.runs.back().foreground, c.foreground) << narrow(c.markup);
        EXPECT_EQ(r.runs.back().background, c.background) << narrow(c.markup);
        EXPECT_EQ(r.text, c.text) << narrow(c.markup);
    }
    // Attribute 9 does not exist and the digits ending in "g" are no number, so both words
    // disappear without starting a run. The letters b, c and d therefore share the second run, and
    // two runs remain.
    const Read users = read(u"\\user3000000ff a\\user3 b\\user9 c\\user30000000g d", kWords);
    ASSERT_EQ(users.runs.size(), 2u);
    EXPECT_EQ(users.runs[0].user[2], 255);
    EXPECT_EQ(users.runs[1].flags, 0u);
    EXPECT_EQ(users.text, u"abcd");
}

TEST(RichTextReaders, WithoutRunsOnlyTheTextComesBack)
{
    struct Case {
        u16string markup;
        int32_t kind;
        u16string text;
    };
    // With a null first run the markup is just stripped. The picture names go too, although they
    // would be part of the text if runs were wanted. The unknown tag stays, as it does when runs
    // are read.
    const Case cases[] = {
        {u"a<B>b</B><IMG src=\"pic\">c<X>", kTags, u"abc<X>"},
        {u"a\\b b\\pictpic c", kWords, u"abc"},
    };
    for (const Case& c : cases) {
        char16_t* plain = nullptr;
        ui_rtext_run* last = nullptr;
        ASSERT_EQ(_ui_rtext_from_markup(c.markup.c_str(), c.kind, nullptr, &last, &plain), 0);
        EXPECT_EQ(u16string(plain), c.text);
        // No run exists to point at, so the last run is null.
        EXPECT_EQ(last, nullptr);
        freemem(plain);
    }
    char16_t* plain = nullptr;
    EXPECT_EQ(_ui_rtext_from_markup(nullptr, kTags, nullptr, nullptr, &plain), -1);
    EXPECT_EQ(_ui_rtext_from_markup(u"x", kTags, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(_ui_rtext_free_runs(nullptr), -1);
}

TEST(RichTextReaders, TheLastRunContinuesTheStyle)
{
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    ui_rtext_run* last = nullptr;
    char16_t* plain = nullptr;
    ASSERT_EQ(_ui_rtext_from_markup(u"a<B>b", kTags, &first, &last, &plain), 0);
    freemem(plain);
    // The copy must be made before the appended runs are freed, because the last run is one of
    // them. Its link is cleared so that the copy starts a list of its own.
    ui_rtext_run carried = *last;
    carried.next = nullptr;
    ui_rtext_run* appended = first.next;
    (void)_ui_rtext_free_runs(&appended);
    // The reader takes the given first run as its starting style instead of resetting it. "c" is
    // therefore bold from the start, and the closing tag begins a plain run for "d".
    ASSERT_EQ(_ui_rtext_from_markup(u"c</B>d", kTags, &carried, &last, &plain), 0);
    EXPECT_EQ(carried.flags, B);
    EXPECT_EQ(carried.length, 1);
    ASSERT_NE(carried.next, nullptr);
    EXPECT_EQ(carried.next->flags, 0u);
    freemem(plain);
    (void)_ui_rtext_free_runs(&carried.next);
}

// ---- Round trips -------------------------------------------------------------------------------

TEST(RichTextRoundTrips, BothFormsGiveBackTextAndRuns)
{
    const char* const names[] = {"alpha"};
    ui_text_format symbols{};
    symbols.token_start = u'[';
    symbols.token_end = u']';
    symbols.symbol_count = 1;
    symbols.symbol_names = names;
    struct Case {
        const char* what;
        u16string text;
        Runs runs;
    };
    // Lengths count characters of the plain text, not of the markup. In the first row the run "a&"
    // has length 2 even though the tag form writes the ampersand as five characters. The underline
    // rows go through the changes in both directions, since ul and ulspell affect each other.
    const Case cases[] = {
        {"styles", u"a&<b>\\c", Runs().add(B, 2).add(B | I | UI_RTEXT_UNDERLINE, 2).add(UI_RTEXT_STRIKE, 0)},
        {"capitals and background", u"abc",
         Runs().add(UI_RTEXT_CAPITALS, 1, -1, 0x0100FF00).add(UI_RTEXT_CAPITALS, 1, -1, 0x010000FF).add(0, 0, -1, 0x010000FF)},
        {"spell check then plain underline", u"ab", Runs().add(UI_RTEXT_SPELLCHECK, 1).add(UI_RTEXT_UNDERLINE, 0)},
        {"plain underline then spell check", u"ab", Runs().add(UI_RTEXT_UNDERLINE, 1).add(UI_RTEXT_SPELLCHECK, 0)},
        {"both underlines, then each alone", u"abc",
         Runs().add(UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK, 1).add(UI_RTEXT_SPELLCHECK, 1).add(UI_RTEXT_UNDERLINE, 0)},
        {"each underline, then both", u"abcd",
         Runs().add(UI_RTEXT_SPELLCHECK, 1).add(UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK, 1).add(UI_RTEXT_UNDERLINE, 1)
             .add(UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK, 0)},
        {"users", u"ab", Runs().add(0, 1).user(5, 77).add(0, 0).user(5, 78)},
        {"colours", u"ab", Runs().add(0, 1, 0x01123456, 0x01ABCDEF).add(0, 0, -1, 0x01ABCDEF)},
    };
    for (int32_t kind : {kTags, kWords}) {
        for (const Case& c : cases) {
            Runs runs = c.runs;
            const u16string markup = write(c.text, kind, runs, &symbols);
            const Read back = read(markup, kind, &symbols);
            EXPECT_EQ(back.text, c.text) << c.what << ": " << narrow(markup);
            const size_t n = std::min(back.runs.size(), runs.runs.size());
            // A fatal check, because the loop below indexes both lists with the same number.
            ASSERT_EQ(back.runs.size(), runs.runs.size()) << c.what << ": " << narrow(markup);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(back.runs[i].flags, runs.runs[i].flags) << c.what << " run " << i << ": " << narrow(markup);
                EXPECT_EQ(back.runs[i].foreground, runs.runs[i].foreground) << c.what << " run " << i;
                EXPECT_EQ(back.runs[i].background, runs.runs[i].background) << c.what << " run " << i;
                // Compares the eight values whole, so an attribute that was not set must also come
                // back with its default.
                EXPECT_EQ(std::vector<int32_t>(back.runs[i].user, back.runs[i].user + 8),
                          std::vector<int32_t>(runs.runs[i].user, runs.runs[i].user + 8))
                    << c.what << " run " << i;
                EXPECT_EQ(back.runs[i].length, runs.runs[i].length) << c.what << " run " << i;
            }
        }
    }
    // A style change right before a symbol token in the control words.
    Runs symbol = Runs().add(B, 1).add(UI_RTEXT_PICTURE | UI_RTEXT_SYMBOL | B, 1).add(0, 0);
    const u16string words = write(u"a\x01z", kWords, symbol, &symbols);
    // Read without the symbols, so that the token shows as text and proves to be separate from any
    // control word before it.
    EXPECT_EQ(read(words, kWords).text, u"a[alpha]z");
}

// ---- Colours ----------------------------------------------------------------------------------

TEST(RichTextColours, DigitsToColours)
{
    struct Case {
        u16string digits;
        int32_t colour;
    };
    // Two, three, four or six digits make a colour; other lengths give -1. Signs and the prefix 0x
    // are refused, as they are not hexadecimal digits. "123456" gives 0x01563412, with the first
    // pair in the low byte.
    const Case cases[] = {
        {u"ff0000", 0x010000FF}, {u"00FF00", 0x0100FF00}, {u"123456", 0x01563412}, {u"f00", 0x010000FF},
        {u"abc", 0x01CCBBAA},    {u"1234", 0x01003412},   {u"7f", 0x0100007F},     {u"", -1},
        {u"1", -1},              {u"12345", -1},          {u"1234567", -1},        {u"12g", -1},
        {u"-12", -1},            {u"0x1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_rtext_parse_color(c.digits.c_str(), static_cast<int32_t>(c.digits.size())), c.colour)
            << narrow(c.digits);
    // The value 7 is a mark: a call that fails must leave it alone, which the last check confirms.
    uint32_t value = 7;
    EXPECT_EQ(_ui_rtext_parse_hex(u"ffffffff", 8, &value), 0);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(_ui_rtext_parse_hex(u"aBc9", 4, &value), 0);
    EXPECT_EQ(value, 0xABC9u);
    value = 7;
    // Eight digits fill the 32 bits, so a ninth is refused.
    EXPECT_EQ(_ui_rtext_parse_hex(u"123456789", 9, &value), -1);
    EXPECT_EQ(_ui_rtext_parse_hex(u"12 4", 4, &value), -1);
    EXPECT_EQ(value, 7u);
}

} // namespace
