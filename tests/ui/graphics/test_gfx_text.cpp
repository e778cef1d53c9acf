// Plain text over the no-graphics rows (10 pixels a character, lines 10
// high): measuring with the width caches, overhangs and kerning pairs,
// tab fields, shortening, mnemonics, the native form, bidirectional runs
// and reordering, fallback fonts, scratch buffers and message references.
#include <string>
#include <vector>

#include "coretools/services/ct_textorigin.h"
#include "tests/support/spawn_child.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

using std::u16string;

// Gives each test one font named "default" on top of the graphics fixture, along with helpers that
// measure and shorten text in it. Tests may change the font's metrics freely, since SetUp resets
// the fonts before adding it.
struct TextTest : GraphicsTest {
    ui_font font = UI_FONT_NONE;

    void SetUp() override
    {
        GraphicsTest::SetUp();
        graphics_reset_fonts(root);
        // A fatal failure inside a called function returns from that function alone, so it has to
        // be asked for here before going on to add a font.
        if (HasFatalFailure())
            return;
        font = _ui_krn_font_add("default", UI_FONT_VALID, 10, nullptr);
        ASSERT_NE(font, UI_FONT_NONE);
    }
    void TearDown() override
    {
        _ui_gfx_set_queries(nullptr);
        GraphicsTest::TearDown();
    }

    ui_size measure(const u16string& text, int32_t flags = 0, int32_t length = UI_TEXT_TO_END) const
    {
        // Starts at -1, a size no measurement in these tests gives, so a result that was never
        // filled in is noticed.
        ui_size size{-1, -1};
        EXPECT_EQ(_ui_text_measure(text.c_str(), length, flags, font, &size), 0) << "measuring";
        return size;
    }
    u16string truncated(const u16string& text, int32_t width, int32_t flags = 0) const
    {
        char16_t* result = _ui_text_truncate(text.c_str(), flags, font, width);
        u16string out = result != nullptr ? u16string(result) : u"(null)";
        // The shortened text is allocated for the caller, so it is copied into a string first and
        // then freed.
        freemem(result);
        return out;
    }
    // The font's cache with pairs installed (before anything fetched them).
    ui_font_metrics_t* with_pairs(std::vector<ui_kern_pair_t> pairs) const
    {
        ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
        // Installs a growable array in place of the pairs the cache would fetch. Each pair holds
        // the two characters, the amount in sixteenths of a pixel and the mark that says whether
        // it has been verified.
        metrics->kerning = static_cast<ui_kern_pair_t*>(xar_alloc(0, sizeof(ui_kern_pair_t), 8));
        for (const ui_kern_pair_t& pair : pairs)
            (void)xar_append(&metrics->kerning, 1, &pair);
        return metrics;
    }
};

// Makes text printable in failure messages, with a question mark for each unit that is not ASCII.
std::string text_narrow(const u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// ---- Measuring ----------------------------------------------------------------------

TEST_F(TextTest, WidthsAndHeights)
{
    struct Case {
        u16string text;
        int32_t flags;
        int32_t length;
        int32_t width;
        int32_t height;
    };
    // The width is that of the widest line, and a newline at the end starts another line: "ab",
    // "cde" and an empty line make 30 by 30. Empty text still has the height of one line. With
    // mnemonics on, a marker takes no room and a doubled ampersand counts as one character, so
    // "a&&b" is 30 wide.
    const Case cases[] = {
        {u"", 0, UI_TEXT_TO_END, 0, 10},
        {u"abc", 0, UI_TEXT_TO_END, 30, 10},
        {u"A&B", UI_TEXT_MNEMONIC, UI_TEXT_TO_END, 20, 10},
        {u"A&B", 0, UI_TEXT_TO_END, 30, 10},
        {u"a&&b", UI_TEXT_MNEMONIC, UI_TEXT_TO_END, 30, 10},
        {u"abcdef", 0, 3, 30, 10},
        {u"ab\ncde\n", 0, UI_TEXT_TO_END, 30, 30},
        {u"\xD800", 0, UI_TEXT_TO_END, 0, 10},          // a lone surrogate
        {u"a\xDC00" u"b", 0, UI_TEXT_TO_END, 20, 10},
        {u"a\U0001F600", 0, UI_TEXT_TO_END, 20, 10},   // a pair is one character
        {u"a\u200Eb\u202B\u05B0\t", 0, UI_TEXT_TO_END, 20, 10}, // marks, points and controls take no room
    };
    for (const Case& c : cases) {
        const ui_size size = measure(c.text, c.flags, c.length);
        EXPECT_EQ(size.width, c.width) << text_narrow(c.text);
        EXPECT_EQ(size.height, c.height) << text_narrow(c.text);
    }
    // The short form returns the width itself and -1 for a null text or a missing font.
    EXPECT_EQ(_ui_text_width(u"abcd", UI_TEXT_TO_END, 0, font), 40);
    EXPECT_EQ(_ui_text_width(nullptr, UI_TEXT_TO_END, 0, font), -1);
    EXPECT_EQ(_ui_text_width(u"abcd", UI_TEXT_TO_END, 0, UI_FONT_NONE), -1);
}

TEST_F(TextTest, TheLastOverhangCountsUnlessMoreTextFollows)
{
    ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
    ASSERT_NE(metrics, nullptr);
    // Advances and overhangs are in sixteenths of a pixel, so 160 is 10 pixels. They are set
    // before the first measurement, which then takes them from the cache.
    metrics->advance[size_t{'x'}] = 160;
    metrics->overhang[size_t{'x'}] = 48; // 3 pixels reach into the next character
    // A character adds its advance less its overhang, here 10 - 3 = 7, and the overhang of the
    // last one is added back at the end: 7 + 3 = 10. Text marked as continued leaves that out and
    // gives 7. Two make 7 + 7 + 3 = 17.
    EXPECT_EQ(measure(u"x").width, 10);
    EXPECT_EQ(measure(u"x", UI_TEXT_CONTINUED).width, 7);
    EXPECT_EQ(measure(u"xx").width, 17);
    EXPECT_EQ(measure(u"xa").width, 17) << "the last character's own overhang (0) is added";
}

TEST_F(TextTest, KerningPairsAreCheckedOnceAndKept)
{
    // The first pair is not verified yet and the second is. The amounts are -2 and -1 pixels.
    ui_font_metrics_t* metrics = with_pairs({{'a', 'b', -32, 0}, {'b', 'b', -16, 1}});
    EXPECT_EQ(measure(u"ab").width, 18);
    EXPECT_EQ(metrics->kerning[0].verified, 1) << "the no-graphics row applies every pair";
    // Both pairs apply here: 30 - 2 - 1 = 27.
    EXPECT_EQ(measure(u"abb").width, 27);
    EXPECT_EQ(measure(u"ba").width, 20) << "pairs are ordered";
}

TEST_F(TextTest, TabbedLines)
{
    struct Case {
        u16string text;
        std::vector<int32_t> stops;
        int32_t tab;
        int32_t flags;
        int32_t width;
        int32_t height;
    };
    // A positive tab width sets the distance of the stops after the listed ones; a negative one
    // counts characters, so -8 is 80 pixels in this font. In the row with thirteen letters after
    // the tab, the field starts at 100 and would reach 230, but the measured width ends at the
    // next stop, 200. With several lines the widest counts: "dd" starts at 80 and ends at 100.
    const Case cases[] = {
        {u"a\tb\tc\td", {100, 200}, 50, 0, 260, 10},  // fields at 0, 100, 200, 250
        {u"abc", {100, 200}, 50, 0, 30, 10},          // one field measures as itself
        {u"abc", {}, 50, 0, 30, 10},
        {u"a\tb", {100, 200}, 50, 0, 110, 10},
        {u"a\tbcdefghijklmn", {100, 200}, 50, 0, 200, 10},
        {u"a\tb\tc", {100, 200}, 50, 0, 210, 10},
        {u"a\tb\tc", {}, 50, 0, 110, 10},
        {u"a\tb\tc", {}, 50, UI_TEXT_COLUMNS, 10, 10}, // columns: the tab is a gap, no room
        {u"abc\tb", {}, -8, 0, 90, 10},                // eight characters: the next multiple of 80
        {u"abcdefgh\tb", {}, -8, 0, 170, 10},          // strictly beyond
        {u"a\t", {}, -8, 0, 80, 10},                   // a tab at the end moves once more
        {u"a\tb\nccc\tdd", {}, -8, 0, 100, 20},
    };
    for (const Case& c : cases) {
        ui_size size{-1, -1};
        // Without stops the count is 0 and the pointer null.
        EXPECT_EQ(_ui_text_measure_tabbed(c.text.c_str(), c.flags, static_cast<int32_t>(c.stops.size()),
                                          c.stops.empty() ? nullptr : c.stops.data(), c.tab, font, &size),
                  0)
            << text_narrow(c.text);
        EXPECT_EQ(size.width, c.width) << text_narrow(c.text);
        EXPECT_EQ(size.height, c.height) << text_narrow(c.text);
    }
}

TEST_F(TextTest, ShorteningKeepsWhatFitsAndDegradesTheEllipsis)
{
    struct Case {
        u16string text;
        int32_t width;
        int32_t flags;
        u16string want;
    };
    // The dots are paid for first. At 59 they take 30 and leave 29, enough for two characters.
    // Below 30 the dots themselves are cut to two, then one, then none. A surrogate pair counts as
    // one character and is not split.
    const Case cases[] = {
        {u"abcdef", 60, 0, u"abcdef"}, // exactly as wide
        {u"abcdef", 59, 0, u"ab..."},
        {u"abcdef", 50, 0, u"ab..."},
        {u"abcdef", 40, 0, u"a..."},
        {u"abcdef", 30, 0, u"..."},
        {u"abcdef", 29, 0, u".."},
        {u"abcdef", 19, 0, u"."},
        {u"abcdef", 9, 0, u""},
        {u"a&bcdef", 59, UI_TEXT_MNEMONIC, u"a&b..."}, // the marker is kept without room
        {u"a\U0001F600cdef", 59, 0, u"a\U0001F600..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncated(c.text, c.width, c.flags), c.want) << text_narrow(c.text) << " in " << c.width;
}

TEST_F(TextTest, ShorteningLooksAheadAtTheKerningBeforeTheDots)
{
    (void)with_pairs({{'b', '.', 32, 1}}); // a 'b' before a dot takes 2 more pixels
    // "ab..." would need 50 + 2 = 52 pixels, so the "b" goes as well. Without the pair the same
    // width gives "ab...", as in the test above.
    EXPECT_EQ(truncated(u"abcdef", 50, 0), u"a...");
}

TEST_F(TextTest, DrawingNeedsAContext)
{
    const ui_point at{0, 0};
    const ui_size size{50, 10};
    // An empty context is refused in the same way as a null one, so a drawing call needs more than
    // a valid pointer.
    ui_gfx none{};
    EXPECT_EQ(_ui_text_draw(u"abc", 0, font, &at, &size, 0, &none), -1);
    EXPECT_EQ(_ui_text_draw(u"abc", 0, font, &at, &size, 0, nullptr), -1);
    EXPECT_EQ(_ui_text_draw(nullptr, 0, font, &at, &size, 0, &none), -1);
    const int32_t stops[] = {100};
    EXPECT_EQ(_ui_text_draw_tabbed(u"a\tb", 0, 1, stops, 0, font, &at, 0, &none), -1);
}

// ---- Mnemonics and the native form -----------------------------------------------------

TEST_F(TextTest, Mnemonics)
{
    struct Case {
        u16string label;
        int32_t index;
        char16_t character;
        u16string stripped;
        int32_t stripped_index;
    };
    // The index is that of the character after the marker, not of the marker. In "a&&b&c" the
    // doubled ampersand takes places 1 and 2, the marker 4 and the "c" 5; stripping leaves "a&bc"
    // with the "c" at 3. An ampersand before a space or at the end marks nothing and stays.
    const Case cases[] = {
        {u"a&&b&c", 5, u'c', u"a&bc", 3},
        {u"&File", 1, u'F', u"File", 0},
        {u"Save & exit", -1, 0, u"Save & exit", -1},
        {u"a&", -1, 0, u"a&", -1},
        {u"&&", -1, 0, u"&", -1},
        {u"plain", -1, 0, u"plain", -1},
    };
    for (const Case& c : cases) {
        // The question mark and the 99 below are preset so that a label without a mnemonic must
        // really store 0 and -1.
        char16_t character = u'?';
        EXPECT_EQ(_ui_text_find_mnemonic(c.label.c_str(), &character), c.index) << text_narrow(c.label);
        EXPECT_EQ(character, c.character) << text_narrow(c.label);
        int32_t index = 99;
        character = u'?';
        const char16_t* stripped = _ui_text_strip_mnemonic(c.label.c_str(), UI_TEXT_TO_END, &character, &index);
        ASSERT_NE(stripped, nullptr);
        EXPECT_EQ(u16string(stripped), c.stripped) << text_narrow(c.label);
        EXPECT_EQ(index, c.stripped_index) << text_narrow(c.label);
        EXPECT_EQ(character, c.character) << text_narrow(c.label);
    }
    const char16_t* label = u"no markers";
    // A label with nothing to strip comes back as the same pointer and not as a copy, so the
    // result can be the caller's own text.
    EXPECT_EQ(_ui_text_strip_mnemonic(label, UI_TEXT_TO_END, nullptr, nullptr), label);
}

TEST_F(TextTest, NativeForms)
{
    struct Case {
        u16string text;
        int32_t flags;
        int32_t override_directions;
        const char16_t* newline;
        u16string want;
    };
    // An ampersand that marks nothing is doubled, so that the native side shows it instead of
    // taking it for a marker. Direction marks and carriage returns are dropped. Right-to-left text
    // is turned line by line, with surrogate pairs kept whole. When directions are overridden, the
    // override sign is repeated after a plain newline, but not after one replaced by a carriage
    // return and a newline.
    const Case cases[] = {
        {u"Save & exit", UI_TEXT_MNEMONIC, 0, nullptr, u"Save && exit"},
        {u"&Save &", UI_TEXT_MNEMONIC, 0, nullptr, u"&Save &&"},
        {u"\x91q\x92 \x93q\x94", UI_TEXT_PLAIN_QUOTES, 0, nullptr, u"'q' \"q\""},
        {u"\x91q\x92", 0, 0, nullptr, u"\x91q\x92"},
        {u"a\u200E\u200Fb\u202A\u202B\u202C\u202D\u202Ec\r", 0, 0, nullptr, u"abc"},
        {u"abc\nd\U0001F600", UI_TEXT_RTL, 0, nullptr, u"cba\n\U0001F600d"},
        {u"ab\ncd", 0, 0, u"\r\n", u"ab\r\ncd"},
        {u"a\u05D0b", 0, 1, nullptr, u"\u202D\u200Ea\u202D\u05D0\u200Eb"},
        {u"\u05D0\n\u05D1", 0, 1, nullptr, u"\u202D\u05D0\n\u202D\u05D1"},
        {u"\u05D0\n\u05D1", 0, 1, u"\r\n", u"\u202D\u05D0\r\n\u05D1"},
    };
    for (const Case& c : cases) {
        const char16_t* native =
            _ui_text_to_native_ex(c.text.c_str(), UI_TEXT_TO_END, c.flags, c.override_directions, c.newline);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(u16string(native), c.want) << text_narrow(c.text);
    }
    char16_t destination[64] = {};
    // This form writes into the caller's buffer and returns it. It replaces newlines without being
    // asked, so the buffer must have room for one more character per line break.
    EXPECT_EQ(_ui_text_to_native(destination, u"a\nb", UI_TEXT_TO_END, 0), destination);
    EXPECT_EQ(u16string(destination), u"a\r\nb");
    int32_t length = 3;
    // The ampersand before "b" is a real marker, so there is nothing to double. Null then means
    // unchanged, and the length stays as it was.
    EXPECT_EQ(_ui_text_double_ampersands(u"a&b", &length), nullptr);
    EXPECT_EQ(length, 3);
}

// ---- Bidirectional text ------------------------------------------------------------------

TEST_F(TextTest, RunsAndGroupsOfALeftToRightLine)
{
    ASSERT_TRUE(btk_unicode_enabled());
    // The Hebrew letters are at 4 to 6, the space at 7 and the number at 8 to 10.
    const u16string line = u"abc \u05D3\u05D4\u05D5 123";
    int32_t* boundaries = nullptr;
    int32_t group_count = 0;
    int32_t* groups = nullptr;
    ASSERT_EQ(_ui_text_bidi_runs(line.c_str(), 0, &boundaries, &group_count, &groups), 1);
    EXPECT_EQ(boundaries[0], 4);
    // The groups are pairs of start and length in one flat array, and the count is of integers,
    // not of pairs. The single group, the number, is therefore 8 and 3.
    ASSERT_EQ(group_count, 2);
    EXPECT_EQ(groups[0], 8);
    EXPECT_EQ(groups[1], 3);
    freemem(boundaries);
    freemem(groups);
    char16_t* reordered = nullptr;
    ASSERT_EQ(_ui_text_bidi_reorder(line.c_str(), 0, &reordered), 1);
    // The number is reversed first and then again with the whole right-to-left run, so its digits
    // end up in their usual order while the letters are turned.
    EXPECT_EQ(u16string(reordered), u"abc 123 \u05D5\u05D4\u05D3");
    freemem(reordered);
    // Text marked as visual is already in display order, so it is not analysed.
    EXPECT_EQ(_ui_text_bidi_runs(line.c_str(), UI_TEXT_VISUAL, &boundaries, nullptr, nullptr), 0);
}

TEST_F(TextTest, Reordering)
{
    struct Case {
        u16string text;
        int32_t flags;
        int result;
        u16string want;
    };
    // The result is 1 when a new text was made and 0 when the line can be used as it is. In the
    // row that starts with "x", the run from the first Hebrew letter to the second is turned and
    // the bracket inside it mirrored. The closing bracket after the run belongs to the base
    // direction and keeps its shape.
    const Case cases[] = {
        // Right-to-left lines of letters and brackets need nothing.
        {u"(\u05D0\u05D1)", UI_TEXT_RTL, 0, u""},
        // A number in one is a group, reversed first; the brackets are mirrored.
        {u"(\u05D0\u05D1 12)", UI_TEXT_RTL, 1, u")\u05D0\u05D1 21("},
        // Left-to-right text in a right-to-left line is reversed for the native form.
        {u"\u05D0 abc", UI_TEXT_RTL, 1, u"\u05D0 cba"},
        // Brackets inside a right-to-left run of a left-to-right line; the
        // trailing neutral returns to the base direction.
        {u"x \u05D0(\u05D1)", 0, 1, u"x \u05D1)\u05D0)"},
        // Tabs stay where they are; the pieces between them turn.
        {u"\u05D0\u05D1\t\u05D2\u05D3", 0, 1, u"\u05D1\u05D0\t\u05D3\u05D2"},
        // Only the first line is reordered.
        {u"\u05D0\u05D1\n\u05D2\u05D3", 0, 1, u"\u05D1\u05D0\n\u05D2\u05D3"},
        // A mark makes a neutral right-to-left.
        {u"ab\u200F-cd", 0, 1, u"ab\u200F-cd"},
        // An override turns letters.
        {u"\u202Eabc", 0, 1, u"cba\u202E"},
        {u"plain text", 0, 0, u""},
    };
    for (const Case& c : cases) {
        char16_t* out = nullptr;
        EXPECT_EQ(_ui_text_bidi_reorder(c.text.c_str(), c.flags, &out), c.result) << text_narrow(c.text);
        if (c.result == 1 && out != nullptr) {
            EXPECT_EQ(u16string(out), c.want) << text_narrow(c.text);
        }
        // No buffer is handed out when nothing was reordered, so a caller has to go on using its
        // own text.
        EXPECT_EQ(out == nullptr, c.result == 0);
        freemem(out);
    }
}

TEST_F(TextTest, NumberAndMarkGroups)
{
    // Hebrew points join the letter before them; trailing number signs
    // stay outside a number.
    const u16string line = u"\u05D0\u05B0\u05D1 12. \u05D2";
    int32_t* boundaries = nullptr;
    int32_t group_count = 0;
    int32_t* groups = nullptr;
    // The result is 0 because the line has no run against its base direction, yet the groups are
    // still filled in and have to be freed.
    EXPECT_EQ(_ui_text_bidi_runs(line.c_str(), UI_TEXT_RTL, &boundaries, &group_count, &groups), 0);
    ASSERT_EQ(group_count, 4);
    // The first pair covers the letter at 0 with its point. The second covers the two digits at 4
    // and 5 and leaves out the full stop at 6.
    EXPECT_EQ(std::vector<int32_t>(groups, groups + 4), (std::vector<int32_t>{0, 2, 4, 2}));
    freemem(groups);
    EXPECT_EQ(boundaries, nullptr);
}

TEST_F(TextTest, CharacterClasses)
{
    struct Case {
        uint32_t c;
        int32_t direction; // with the default -1
        int neutral;
        int number;
        int mark;
    };
    // Direction 0 is left to right and 1 is right to left; -1 is the default passed in, returned
    // for characters with no direction of their own, such as digits and points. The classes
    // overlap: the dollar sign and the colon are both neutral and number characters.
    const Case cases[] = {
        {u'a', 0, 0, 0, 0},    {u'5', -1, 0, 1, 0},   {u' ', 0, 1, 0, 0},    {u'(', 0, 1, 0, 0},
        {u'$', 0, 1, 1, 0},    {u':', 0, 1, 1, 0},    {0x05D0, 1, 0, 0, 0},  {0x05B0, -1, 0, 0, 1},
        {0x05F0, -1, 0, 0, 0}, {0x0627, 1, 0, 0, 0},  {0x00E9, 0, 0, 0, 0},  {0x2014, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_ui_text_char_direction(c.c, -1), c.direction) << std::hex << c.c;
        EXPECT_EQ(_ui_text_is_neutral(c.c), c.neutral) << std::hex << c.c;
        EXPECT_EQ(_ui_text_is_number_char(c.c), c.number) << std::hex << c.c;
        EXPECT_EQ(_ui_text_is_hebrew_mark(c.c), c.mark) << std::hex << c.c;
    }
}

// Without the right-to-left language, Unicode or a right-to-left base nothing
// is analysed (the child starts with the runtime's Unicode mode off).
TEST_F(TextTest, WithoutUnicodeNothingIsAnalysed)
{
    // The test runs in two processes. The parent finds the variable missing, starts this same test
    // again with it set and passes on the outcome. The child finds it set and goes on to the
    // checks below.
    if (std::getenv("BTK_UNICODE_DISABLED") == nullptr) {
        std::vector<std::string> environment = spawn_child::environment_without({"BTK_UNICODE_DISABLED="});
        environment.emplace_back("BTK_UNICODE_DISABLED=1");
        spawn_child::expect_passed(spawn_child::run(environment, spawn_child::current_test()));
        return;
    }
    ASSERT_FALSE(btk_unicode_enabled());
    const u16string line = u"abc \u05D3\u05D4\u05D5 123";
    int32_t* boundaries = nullptr;
    char16_t* out = nullptr;
    EXPECT_EQ(_ui_text_bidi_runs(line.c_str(), 0, &boundaries, nullptr, nullptr), 0);
    EXPECT_EQ(_ui_text_bidi_reorder(line.c_str(), 0, &out), 0);
    // A right-to-left base is enough for the analysis, even with Unicode off and another language.
    EXPECT_EQ(_ui_text_bidi_runs(line.c_str(), UI_TEXT_RTL, &boundaries, nullptr, nullptr), 2);
    freemem(boundaries);
    // Set after the calls above, which depend on the language not being right-to-left. From here
    // on the left-to-right line that gave 0 is analysed.
    graphics_test_settings().language = 12; // hebrew
    EXPECT_EQ(_ui_text_bidi_runs(line.c_str(), 0, &boundaries, nullptr, nullptr), 1);
    freemem(boundaries);
}

// ---- Fonts, buffers and references ---------------------------------------------------------

TEST_F(TextTest, FallbackFontsByUnicodeRange)
{
    const ui_font cyrillic = _ui_krn_font_add("cyrillic", UI_FONT_VALID, 10, nullptr);
    const ui_font other = _ui_krn_font_add("other", UI_FONT_VALID, 10, nullptr);
    // The two fonts overlap from 0x400 to 0x40F, so 0x401 shows that the earlier font in the order
    // wins.
    const std::vector<std::pair<ui_font, std::vector<ui_unicode_range_t>>> fonts = {
        {cyrillic, {{0x400, 0x4FF}}}, {other, {{0x370, 0x3FF}, {0x400, 0x40F}, {0x590, 0x5FF}}}};
    for (const auto& [entry, ranges] : fonts) {
        ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(entry);
        metrics->ranges = static_cast<ui_unicode_range_t*>(xar_alloc(0, sizeof(ui_unicode_range_t), 4));
        for (const ui_unicode_range_t& range : ranges)
            (void)xar_append(&metrics->ranges, 1, &range);
    }
    const ui_font order[] = {cyrillic, other};
    struct Case {
        uint32_t c;
        ui_font want;
    };
    // Both ends of a range belong to it: 0x5FF is found and 0x600 is not. A character that no
    // listed font covers gives UI_FONT_NONE, and the choice of a font is left to the caller.
    const Case cases[] = {{0x5D0, other}, {0x401, cyrillic}, {0x3A9, other}, {u'a', UI_FONT_NONE},
                          {0x3000, UI_FONT_NONE}, {0x4E00, UI_FONT_NONE}, {0x5FF, other}, {0x600, UI_FONT_NONE}};
    for (const Case& c : cases)
        EXPECT_EQ(_ui_text_fallback_font_for_char(c.c, 2, order), c.want) << std::hex << c.c;
}

TEST_F(TextTest, ScratchBuffers)
{
    char* narrow_buffer = _ui_text_scratch_buffer(10);
    ASSERT_NE(narrow_buffer, nullptr);
    // Two requests in a row get the same memory, so a scratch result may be overwritten by a later
    // call. The checks below copy each result into a string at once for that reason.
    EXPECT_EQ(_ui_text_scratch_buffer(1000), narrow_buffer) << "the first buffer holds 1024 bytes";
    char* large = _ui_text_scratch_buffer(70000);
    ASSERT_NE(large, nullptr);
    // Writes the last byte asked for, to show that a request above the first buffer's size is met
    // in full.
    large[69999] = 'x';
    EXPECT_NE(_ui_text_scratch_buffer(10), nullptr);
    EXPECT_EQ(std::string(_ui_text_scratch_copy("h\xC3\xA9llo")), "h\xC3\xA9llo");
    EXPECT_EQ(u16string(_ui_text_to_wide_scratch("h\xC3\xA9llo")), u"h\u00E9llo");
    EXPECT_EQ(std::string(_ui_text_to_narrow_scratch(u"h\u00E9llo\u20AC")), "h\xC3\xA9llo\xE2\x82\xAC");
    EXPECT_EQ(u16string(_ui_text_wcopy_scratch(u"copy")), u"copy");
    // A carriage return is removed just before a newline; the lone one between "b" and "c" stays.
    // With a null destination the result goes into a buffer of the library, otherwise into the
    // caller's, whose address is returned.
    EXPECT_EQ(u16string(_ui_text_strip_cr(u"a\r\nb\rc\r\n", nullptr)), u"a\nb\rc\n");
    char16_t own[16] = {};
    EXPECT_EQ(_ui_text_strip_cr(u"x\r\ny", own), own);
    EXPECT_EQ(u16string(own), u"x\ny");
    EXPECT_EQ(_ui_text_scratch_copy(nullptr), nullptr);
}

TEST_F(TextTest, MessageReferencesSurviveEncodingAndDecoding)
{
    // The values include ones with the top bit set, which are negative as int32_t and must keep
    // their sign through the text form. Zero is left out because decoding uses it for "no
    // reference".
    for (int32_t message : {1, 0x12345678, static_cast<int32_t>(0xFFFFFFFFu), static_cast<int32_t>(0x80000001u)}) {
        const char16_t* text = _ui_text_encode_pointer(message);
        ASSERT_NE(text, nullptr);
        // The leading carriage return is what tells a reference from ordinary text. Digits without
        // it, or the sign without digits after it, decode to 0.
        EXPECT_EQ(text[0], u'\r');
        EXPECT_EQ(_ui_text_decode_pointer(text), message);
    }
    EXPECT_EQ(_ui_text_decode_pointer(u"12345678L"), 0);
    EXPECT_EQ(_ui_text_decode_pointer(u"\rnothing"), 0);
    EXPECT_EQ(_ui_text_decode_pointer(nullptr), 0);
    EXPECT_EQ(_ui_text_of_message(0, 0), nullptr);
    EXPECT_EQ(_ui_krn_text_of_message(0), nullptr);
}

} // namespace
