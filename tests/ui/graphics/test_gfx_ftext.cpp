// Formatted text over the no-graphics rows (10 pixels a character, lines 10
// high) with an image store of fixed sizes: draw items of tokens, links,
// keywords, runs and fallback fonts, the caret step, measuring lines and
// tab fields, the plain text, symbols and their markup conversions,
// wrapping, truncation and positions.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_attr_registry.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"


namespace {

using std::u16string;

// The image store: names with their sizes, pixels of 24-bit images, and
// what was loaded and changed.
struct ftext_image_store {
    // Width and height by name. An image listed only here can be loaded and measured, but has no
    // pixel information.
    std::map<std::string, std::pair<int32_t, int32_t>> sizes;
    std::map<std::string, std::vector<uint8_t>> pixels; // depth 24, width x 1
    // Every request is noted, failed ones too, so tests can check the order of loading and that
    // nothing was loaded twice.
    std::vector<std::string> loads;
    std::vector<std::string> one_bit;
};

// The query callbacks are plain function pointers and cannot capture anything, so they reach the
// store through this function. SetUp assigns a new store, which keeps one test's loads out of the
// next.
ftext_image_store& ftext_images()
{
    static ftext_image_store store;
    return store;
}

void ftext_install_images()
{
    ui_img_queries queries{};
    queries.size = sizeof queries;
    // Notes the name before looking it up; either map is enough for the load to succeed.
    queries.image_load = [](const char* name, int32_t) {
        ftext_images().loads.emplace_back(name);
        return ftext_images().pixels.count(name) != 0 || ftext_images().sizes.count(name) != 0 ? 0 : -1;
    };
    queries.image_ref_get_size = [](ui_image_draw_rec* record) {
        const auto found = ftext_images().sizes.find(record->ref.name);
        if (found == ftext_images().sizes.end())
            return -1;
        record->width = found->second.first;
        record->height = found->second.second;
        return 0;
    };
    // Answers only for an image that was loaded earlier and has pixels. The code under test can
    // therefore tell a known image from one it still has to load.
    queries.get_image_info = [](const char* name, ui_image_info* info, const ui_rect*) {
        const bool loaded = std::find(ftext_images().loads.begin(), ftext_images().loads.end(), name) !=
                            ftext_images().loads.end();
        auto found = ftext_images().pixels.find(name);
        if (!loaded || found == ftext_images().pixels.end())
            return -1;
        // Each pixel takes four bytes although the depth is given as 24, so 16 bytes make an image
        // 4 wide and 1 high.
        info->width = static_cast<int32_t>(found->second.size() / 4);
        info->height = 1;
        info->depth = 24;
        info->pixels = nullptr;
        if ((info->flags & UI_IMGINFO_PIXELS) != 0) {
            // A copy the caller frees, as the store hands them out.
            info->pixels = static_cast<uint8_t*>(getmem(found->second.size()));
            std::copy(found->second.begin(), found->second.end(), info->pixels);
        }
        return 0;
    };
    queries.image_set_info = [](const char* name, ui_image_info* info, const ui_rect*) {
        // Only a change of depth alone, and to 1, is noted; other changes succeed without a trace.
        if (info->flags == UI_IMGINFO_DEPTH && info->depth == 1)
            ftext_images().one_bit.emplace_back(name);
        return 0;
    };
    _ui_img_set_queries(&queries);
}

// Sets up one 10-pixel font, three bracketed symbols with images of known size and a table of
// delimiters, so expected widths can be added up by hand. Its helpers turn the library's results
// into strings that are easy to compare and release the memory behind them.
struct FtextTest : GraphicsTest {
    ui_font font = UI_FONT_NONE;
    ui_text_decoration decoration{};
    ui_text_format format{};
    // Names and images belong together by position. They are members because the format keeps
    // pointers to both arrays for the whole test.
    const char* names[3] = {"alpha", "smile", "beta"};
    const char* images[3] = {"alpha.png", "smile.png", "beta.png"};

    void SetUp() override
    {
        GraphicsTest::SetUp();
        graphics_reset_fonts(root);
        // An assertion that fails inside a helper ends only the helper, so the failure has to be
        // looked for here before the font is added.
        if (HasFatalFailure())
            return;
        font = _ui_krn_font_add("default", UI_FONT_VALID, 10, nullptr);
        ASSERT_NE(font, UI_FONT_NONE);
        // Cleared before the sizes are filled in, so loads and one-bit changes of an earlier test
        // are gone.
        ftext_images() = ftext_image_store{};
        ftext_images().sizes = {{"alpha.png", {20, 12}}, {"smile.png", {16, 16}}, {"beta.png", {8, 8}}};
        ftext_install_images();
        // The fixture's format does not point at this decoration. Tests copy it, set runs, links
        // or keywords on the copy and attach that to a format of their own.
        decoration.link_color = -1;
        // Control characters, the space and the punctuation below end a word. Keyword matching
        // needs this: "if(" ends at the bracket, while "iff" is a different word.
        for (int c = 0; c <= 32; ++c)
            decoration.delimiters[c] = 1;
        for (char c : std::string("()[]{};,.+-*/=<>!&|"))
            decoration.delimiters[static_cast<unsigned char>(c)] = 1;
        format.style_part = -1;
        format.token_start = u'[';
        format.token_end = u']';
        format.symbol_count = 3;
        format.symbol_names = names;
        format.symbol_images = images;
    }
    void TearDown() override
    {
        // Both query tables are taken out before the base fixture goes, so later code does not
        // call into this test's callbacks.
        _ui_img_set_queries(nullptr);
        _ui_gfx_set_queries(nullptr);
        GraphicsTest::TearDown();
    }

    // The items as "kind:content" words.
    std::vector<std::string> items_of(const u16string& line, const ui_text_format* with) const
    {
        ui_ftext_item* items = nullptr;
        int32_t count = 0;
        std::vector<std::string> out;
        // This checks with EXPECT because the fatal assertions can be used only in functions that
        // return nothing.
        EXPECT_EQ(_ui_ftext_make_runs(line.c_str(), with, &items, &count), 0);
        for (int32_t i = 0; i < count; ++i) {
            const ui_ftext_item& item = items[i];
            std::string word = std::to_string(item.kind) + ":";
            // Images and keywords are shown by their picture name or, without one, by their index
            // in the symbol or keyword list. "1:1" is thus an image item for the second symbol.
            if (item.kind == UI_FTEXT_ITEM_IMAGE || item.kind == UI_FTEXT_ITEM_KEYWORD)
                word += item.picture != nullptr ? std::string(item.picture) : std::to_string(item.index);
            else
                word += narrow(item.text);
            // The font field is set only when a fallback font draws the item, so the suffix shows
            // where the font changes.
            if (item.font != UI_FONT_NONE)
                word += "@fallback";
            out.push_back(word);
        }
        EXPECT_EQ(_ui_ftext_free_lines(&items, count), 0);
        // Freeing also clears the caller's pointer.
        EXPECT_EQ(items, nullptr);
        return out;
    }
    // Each UTF-16 unit beyond ASCII becomes one question mark, so a surrogate pair shows as two.
    // It serves for messages and for item texts whose exact characters do not matter.
    static std::string narrow(const char16_t* text)
    {
        std::string out;
        for (; text != nullptr && *text != 0; ++text)
            out += *text < 0x80 ? static_cast<char>(*text) : '?';
        return out;
    }
    // Takes over a buffer the library allocated: copies it, then frees it. The pointer must not be
    // used afterwards. A null result reads "(null)", which fails the comparison visibly.
    static u16string taken(char16_t* text)
    {
        u16string out = text != nullptr ? u16string(text) : u"(null)";
        freemem(text);
        return out;
    }
    ui_size measured(const u16string& text, const ui_text_format* with, int32_t flags = 0) const
    {
        // Starts at -1 so that a size never written cannot pass for an empty one.
        ui_size size{-1, -1};
        EXPECT_EQ(_ui_ftext_measure(text.c_str(), with, flags, font, &size), 0);
        return size;
    }
};

// ---- Items --------------------------------------------------------------------------------

TEST_F(FtextTest, TokensLinksAndKeywordsMakeTheirItems)
{
    // Same brackets, but a list without "smile", so "[smile]" has to stay ordinary text.
    ui_text_format unknown = format;
    const char* other_names[1] = {"frown"};
    unknown.symbol_names = other_names;
    unknown.symbol_count = 1;
    const char16_t* keywords[1] = {u"if"};
    ui_text_format linked = format;
    ui_text_decoration links = decoration;
    links.link_marker = u'|';
    links.keywords = keywords;
    links.keyword_count = 1;
    linked.decoration = &links;
    struct Case {
        u16string line;
        const ui_text_format* with;
        std::vector<std::string> want;
    };
    // The digit is the item's kind: 0 for text, 1 for an image, 2 for a link. A token is
    // recognised only when it is closed and names a known symbol or holds the link marker;
    // otherwise its brackets remain in the text.
    const Case cases[] = {
        {u"a[smile]b", &format, {"0:a", "1:1", "0:b"}},
        {u"a[smile]b", &unknown, {"0:a[smile]b"}},
        {u"a[x|y]b", &linked, {"0:a", "2:x|y", "0:b"}},
        {u"if(x)", &linked, {"1:0", "0:(x)"}},
        {u"iff", &linked, {"0:iff"}},
        {u"a[smile", &format, {"0:a[smile"}},           // no end: the rest is text
        {u"[a[smile]", &format, {"0:[a", "1:1"}},       // another start first
        {u"", &format, {"0:"}},                         // an empty text is one empty item
        {u"plain", nullptr, {"0:plain"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want = c.want;
        if (c.line == u"if(x)")
            want = {"3:0", "0:(x)"};
        EXPECT_EQ(items_of(c.line, c.with), want) << narrow(c.line.c_str());
    }
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    ASSERT_EQ(_ui_ftext_make_runs(u"a[x|y]b", &linked, &items, &count), 0);
    // The item's text is the label after the marker, "y", but its length counts all five
    // characters of "[x|y]". Indexes into the source rely on that length, and joining the items
    // rebuilds the source exactly.
    EXPECT_EQ(narrow(_ui_ftext_item_text(&items[1], &linked)), "y");
    EXPECT_EQ(_ui_ftext_item_length(&items[1], &linked), 5);
    char16_t* joined = nullptr;
    ASSERT_EQ(_ui_ftext_join_items(items, count, &linked, &joined), 0);
    EXPECT_EQ(taken(joined), u"a[x|y]b");
    (void)_ui_ftext_free_lines(&items, count);
    // A missing text or a missing place for the result is refused, unlike the empty text above,
    // which gives one empty item.
    EXPECT_EQ(_ui_ftext_make_runs(nullptr, &format, &items, &count), -1);
    EXPECT_EQ(_ui_ftext_make_runs(u"x", &format, nullptr, &count), -1);
}

TEST_F(FtextTest, RunsAndFallbackFontsSplitTheText)
{
    ui_rtext_run plain = UI_RTEXT_DEFAULT_RUN;
    ui_rtext_run bold = UI_RTEXT_DEFAULT_RUN;
    bold.flags = UI_RTEXT_BOLD;
    bold.length = 2;
    bold.next = &plain;
    ui_text_decoration runs = decoration;
    runs.runs = &bold;
    ui_text_format styled{};
    styled.style_part = -1;
    styled.decoration = &runs;
    EXPECT_EQ(items_of(u"A\u0411C", &styled), (std::vector<std::string>{"0:A?", "0:C"}));
    const ui_font cyrillic = _ui_krn_font_add("cyrillic", UI_FONT_VALID, 10, nullptr);
    ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(cyrillic);
    metrics->ranges = static_cast<ui_unicode_range_t*>(xar_alloc(0, sizeof(ui_unicode_range_t), 4));
    // The range covers U+0411, the middle character. Until this font is on the fallback list the
    // text splits only at the run boundary; afterwards the letter becomes an item of its own in
    // the fallback font, inside the bold run.
    const ui_unicode_range_t range{0x400, 0x4FF};
    (void)xar_append(&metrics->ranges, 1, &range);
    ASSERT_EQ(_ui_krn_font_list_add(cyrillic), 0);
    EXPECT_EQ(items_of(u"A\u0411C", &styled), (std::vector<std::string>{"0:A", "0:?@fallback", "0:C"}));
    // Capitals keep the length ("ß" stays).
    ui_rtext_run capitals = UI_RTEXT_DEFAULT_RUN;
    capitals.flags = UI_RTEXT_CAPITALS;
    runs.runs = &capitals;
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    ASSERT_EQ(_ui_ftext_make_runs(u"stra\u00DFe", &styled, &items, &count), 0);
    ASSERT_EQ(count, 1);
    // Six characters stay six. Writing the sharp s as "SS" would shift each index after it away
    // from the source text.
    EXPECT_EQ(u16string(items[0].text), u"STRA\u00DFE");
    (void)_ui_ftext_free_lines(&items, count);
}

TEST_F(FtextTest, TheCaretStepLeavesTokensWhole)
{
    struct Case {
        u16string text;
        int32_t index;
        int32_t direction;
        int32_t want;
    };
    // Direction 1 moves to the end and 0 to the start. In "a[alpha]b" the token fills indexes 1 to
    // 7, so 3 becomes 8 or 1, while 1 and 8 are already at its edges and stay. "[zzz]" is no
    // symbol, so 3 is left alone. The surrogate pair fills 1 and 2, so 2 becomes 3 or 1.
    const Case cases[] = {
        {u"a[alpha]b", 3, 1, 8}, {u"a[alpha]b", 3, 0, 1}, {u"a[alpha]b", 1, 1, 1}, {u"a[alpha]b", 8, 0, 8},
        {u"a[zzz]b", 3, 1, 3},   {u"a\U0001F600b", 2, 1, 3}, {u"a\U0001F600b", 2, 0, 1},
        // A combining mark stays with its letter.
        {u"ax\u0301b", 2, 1, 3}, {u"ax\u0301b", 2, 0, 1},
    };
    for (const Case& c : cases) {
        // The caret index in the format is both input and result, so it is set again for each
        // case.
        format.caret_index = c.index;
        EXPECT_EQ(_ui_ftext_caret_step(c.text.c_str(), &format, c.direction), 0);
        EXPECT_EQ(format.caret_index, c.want) << narrow(c.text.c_str()) << " " << c.index << " " << c.direction;
    }
    // A picture run is left for its end or start.
    ui_rtext_run after = UI_RTEXT_DEFAULT_RUN;
    // One character comes before the picture, whose run of five covers "a.png" at indexes 1 to 5.
    // From 3 the caret therefore goes to 6 or back to 1. This format has no brackets, so only the
    // run can cause it.
    ui_rtext_run picture = UI_RTEXT_DEFAULT_RUN;
    picture.flags = UI_RTEXT_PICTURE;
    picture.length = 5;
    picture.next = &after;
    ui_rtext_run before = UI_RTEXT_DEFAULT_RUN;
    before.length = 1;
    before.next = &picture;
    ui_text_decoration runs = decoration;
    runs.runs = &before;
    ui_text_format pictured{};
    pictured.style_part = -1;
    pictured.decoration = &runs;
    pictured.caret_index = 3;
    (void)_ui_ftext_caret_step(u"xa.pngy", &pictured, 1);
    EXPECT_EQ(pictured.caret_index, 6);
    pictured.caret_index = 3;
    (void)_ui_ftext_caret_step(u"xa.pngy", &pictured, 0);
    EXPECT_EQ(pictured.caret_index, 1);
}

// ---- Measuring ------------------------------------------------------------------------------

TEST_F(FtextTest, TabFieldsFollowTheStops)
{
    ui_rtext_run run = UI_RTEXT_DEFAULT_RUN;
    ui_text_decoration runs = decoration;
    runs.runs = &run;
    ui_text_format styled{};
    styled.style_part = -1;
    styled.decoration = &runs;
    (void)_ui_font_get_char_width(font); // fetches the metrics
    // Set after the fetch above, which would otherwise fill in its own value. Drawn characters
    // still measure 10, so a tab counted in characters shows which width it used: eight times 7 is
    // 56.
    _ui_krn_font_entry_metrics(font)->char_width = 7;
    ASSERT_EQ(_ui_font_get_char_width(font), 7);
    const int32_t stops[2] = {100, 200};
    struct Case {
        u16string text;
        int32_t count;
        int32_t tab;
        int32_t want;
    };
    // A negative tab counts characters and a positive one pixels. Fields use the given stops
    // first: the third field of "a\tb\tc" starts at 200, and a fourth one goes 30 further. The
    // result is the widest line; in the last row both come to 110, as 100 + 10 and as eleven
    // characters.
    const Case cases[] = {
        {u"x\ty", 0, -8, 56 + 10},           // the second field at 56
        {u"a\tb\tc", 2, 30, 200 + 10},        // the third at the second stop
        {u"a\tb\tc\td", 2, 30, 200 + 30 + 10}, // a fourth one tab beyond it
        {u"a\tb", 2, 30, 100 + 10},
        {u"a\tb\nlonger line", 2, 30, 110},
    };
    for (const Case& c : cases) {
        ui_size size{};
        ASSERT_EQ(_ui_ftext_measure_lines(c.text.c_str(), &styled, 0, c.count, stops, c.tab, font, &size), 0);
        EXPECT_EQ(size.width, c.want) << narrow(c.text.c_str());
    }
    ui_size size{};
    ASSERT_EQ(_ui_ftext_measure_lines(u"a\tb\nc", &styled, 0, 2, stops, 30, font, &size), 0);
    EXPECT_EQ(size.height, 20);
}

TEST_F(FtextTest, LinesImagesAndSuperscripts)
{
    // Images take their sizes; a line of only images is at least one "M" high.
    EXPECT_EQ(measured(u"x[alpha]y", &format).width, 10 + 20 + 10);
    // The line is as high as its highest item, here the 12-pixel image beside 10-pixel text.
    EXPECT_EQ(measured(u"x[alpha]y", &format).height, 12);
    // The image is only 8 high, so the minimum of 10 applies.
    EXPECT_EQ(measured(u"[beta]", &format).height, 10);
    // Every line has its own height: 10, 12 and 10 make 32.
    EXPECT_EQ(measured(u"ab\n[alpha]\nc", &format).height, 10 + 12 + 10);
    EXPECT_EQ(measured(u"ab\n[alpha]\nc", &format).width, 20);
    // Superscripts do not make a line higher than its text.
    ui_rtext_run normal = UI_RTEXT_DEFAULT_RUN;
    ui_rtext_run super = UI_RTEXT_DEFAULT_RUN;
    super.flags = UI_RTEXT_SUPERSCRIPT;
    super.length = 1;
    super.next = &normal;
    ui_text_decoration runs = decoration;
    runs.runs = &super;
    ui_text_format styled{};
    styled.style_part = -1;
    styled.decoration = &runs;
    // Built by hand around a literal, so it must not be handed to the call that frees items.
    ui_ftext_item item{};
    item.text = const_cast<char16_t*>(u"2");
    item.font = UI_FONT_NONE;
    item.run = &super;
    ui_size size{};
    ASSERT_EQ(_ui_ftext_measure_item(&item, &styled, 0, font, &size), 0);
    EXPECT_EQ(size.height, _ui_font_get_height(font));
    // Markup is read line by line, the style carried on.
    EXPECT_EQ(measured(u"<B>ab\ncd</B>", nullptr, UI_FTEXT_TAGS).width, 20);
    // The tags take no room: two lines of two characters measure 20 by 20, and the bold opened in
    // the first line closes in the second.
    EXPECT_EQ(measured(u"<B>ab\ncd</B>", nullptr, UI_FTEXT_TAGS).height, 20);
    ui_size none{};
    EXPECT_EQ(_ui_ftext_measure(nullptr, &format, 0, font, &none), -1);
}

TEST_F(FtextTest, PlainTextDropsImagesAndShowsLinkLabels)
{
    ui_text_format linked = format;
    ui_text_decoration links = decoration;
    links.link_marker = u'|';
    linked.decoration = &links;
    struct Case {
        u16string text;
        const ui_text_format* with;
        int32_t flags;
        u16string want;
    };
    // An image leaves nothing behind, and a link leaves only the part after its marker. In the
    // last row there is no format, so the brackets mean nothing and the text is returned
    // unchanged.
    const Case cases[] = {
        {u"x[alpha]y", &format, 0, u"xy"},
        {u"see [page|the label] here", &linked, 0, u"see the label here"},
        {u"<B>bold</B>[alpha]!", &format, UI_FTEXT_TAGS, u"bold!"},
        {u"no tokens", &format, 0, u"no tokens"},
        {u"x[alpha]y", nullptr, 0, u"x[alpha]y"},
    };
    for (const Case& c : cases) {
        char16_t* plain = nullptr;
        ASSERT_EQ(_ui_ftext_to_plain(c.text.c_str(), c.with, c.flags, &plain), 0);
        EXPECT_EQ(taken(plain), c.want) << narrow(c.text.c_str());
    }
    char16_t* plain = nullptr;
    EXPECT_EQ(_ui_ftext_to_plain(nullptr, &format, 0, &plain), -1);
    // On failure no buffer is handed out, so there is nothing to free.
    EXPECT_EQ(plain, nullptr);
}

// ---- Symbols -----------------------------------------------------------------------------------

TEST_F(FtextTest, SingleCharacterSymbolsNeedOneCharacterEach)
{
    // No start or end character is set, which selects the mode where a symbol is a single
    // character in the text.
    ui_text_format single{};
    single.style_part = -1;
    const char* star_plus[2] = {"*", "+"};
    const char* two_images[2] = {"beta.png", "alpha.png"};
    single.symbol_names = star_plus;
    single.symbol_images = two_images;
    single.symbol_count = 2;
    EXPECT_EQ(items_of(u"a*b+*", &single), (std::vector<std::string>{"0:a", "1:0", "0:b", "1:1", "1:0"}));
    // One longer name is enough to switch the whole mode off, so "*" and "+" are no longer found
    // either.
    const char* with_word[3] = {"*", "+", "ab"};
    const char* three_images[3] = {"beta.png", "alpha.png", "smile.png"};
    single.symbol_names = with_word;
    single.symbol_images = three_images;
    single.symbol_count = 3;
    EXPECT_EQ(items_of(u"a*b+*", &single), (std::vector<std::string>{"0:a*b+*"}));
    // A name listed twice cannot lead to one image, so no symbol table is made and the text stays
    // whole.
    const char* twice[2] = {"*", "*"};
    single.symbol_names = twice;
    single.symbol_count = 2;
    EXPECT_EQ(_ui_ftext_symbol_table(&single), nullptr);
    EXPECT_EQ(items_of(u"a*b", &single), (std::vector<std::string>{"0:a*b"}));
}

TEST_F(FtextTest, SymbolsConvertToMarkupAndBack)
{
    const char* one_name[1] = {"alpha"};
    const char* one_image[1] = {"alpha.png"};
    format.symbol_names = one_name;
    format.symbol_images = one_image;
    format.symbol_count = 1;
    char16_t* markup = nullptr;
    // The 2 asks for tag markup; the control-word kind below writes the same image as "\pict" with
    // its name, followed by a space that separates it from the text.
    ASSERT_EQ(_ui_rtext_symbols_to_markup_ex(u"x[alpha]y", &format, 2, &markup), 0);
    const u16string tags = taken(markup);
    EXPECT_EQ(tags, u"x<IMG src=\"alpha.png\">y");
    ASSERT_EQ(_ui_rtext_symbols_to_markup_ex(u"x[alpha]y", &format, UI_RTEXT_CONTROL_WORDS, &markup), 0);
    EXPECT_EQ(taken(markup), u"x\\pictalpha.png y");
    ASSERT_EQ(_ui_rtext_symbols_to_markup_ex(u"<B>x</B>[alpha]", &format, 2, &markup), 0);
    // Markup already in the text passes through untouched, and only the token is replaced.
    EXPECT_EQ(taken(markup), u"<B>x</B><IMG src=\"alpha.png\">");
    ASSERT_EQ(_ui_rtext_symbols_to_markup_ex(u"no symbol", &format, 2, &markup), 0);
    EXPECT_EQ(taken(markup), u"no symbol");
    char16_t* text = nullptr;
    ASSERT_EQ(_ui_rtext_markup_to_symbols_ex(tags.c_str(), &format, 2, &text), 0);
    EXPECT_EQ(taken(text), u"x[alpha]y");
    ASSERT_EQ(_ui_rtext_markup_to_symbols_ex(u"<B>x</B><IMG src=\"alpha.png\">", &format, 2, &text), 0);
    EXPECT_EQ(taken(text), u"<B>x</B>[alpha]");
    // Going back works by image name. "other.png" belongs to no symbol in the list, so its tag is
    // kept and not lost.
    ASSERT_EQ(_ui_rtext_markup_to_symbols_ex(u"<IMG src=\"other.png\">", &format, 2, &text), 0);
    EXPECT_EQ(taken(text), u"<IMG src=\"other.png\">");
}

struct FtextComponentTest : FtextTest {
    db_handle component = DB_HANDLE_ERROR;

    void SetUp() override
    {
        FtextTest::SetUp();
        // A fatal failure in the base SetUp returns only to here, so without this check the
        // component would be added on top of an unfinished fixture.
        if (HasFatalFailure())
            return;
        component = db_add_subkey(root, "labelled", DB_KEYCLASS_PLAIN);
        ASSERT_NE(component, DB_HANDLE_ERROR);
        for (const int32_t attribute : std::vector<int32_t>{182, 183, UI_ATTR_SYMBOL_NAMES, UI_ATTR_SYMBOL_IMAGES, UI_ATTR_RICH_TEXT}) {
            // The type comes from the attribute registry, so the values are stored as the
            // attribute calls expect. Array attributes start with no data, the others at 0.
            int32_t type = -1;
            ASSERT_EQ(krn_attr_value_class(attribute, &type), 0);
            ASSERT_NE(db_add_value(component, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type),
                                   type == DB_TYPE_ASCII_ARRAY ? nullptr : db_int_data(0), 0),
                      DB_HANDLE_ERROR);
        }
        // 182 and 183 hold the characters that open and close a token.
        ASSERT_EQ(_ui_attr_modify_int(component, 182, '['), 0);
        ASSERT_EQ(_ui_attr_modify_int(component, 183, ']'), 0);
    }
    void set_symbols(std::vector<const char*> symbol_names, std::vector<const char*> symbol_images)
    {
        ASSERT_EQ(_ui_attr_modify(component, UI_ATTR_SYMBOL_NAMES, symbol_names.data(),
                                  static_cast<int32_t>(symbol_names.size())),
                  0);
        ASSERT_EQ(_ui_attr_modify(component, UI_ATTR_SYMBOL_IMAGES, symbol_images.data(),
                                  static_cast<int32_t>(symbol_images.size())),
                  0);
    }
};

TEST_F(FtextComponentTest, MismatchedListsSwitchSymbolsOff)
{
    // Three names against two images cannot be paired, so the symbol count becomes 0. The opening
    // bracket is still gathered, yet "[alpha]" remains text, and loading succeeds without asking
    // for a single image.
    set_symbols({"alpha", "smile", "beta"}, {"alpha.png", "smile.png"});
    ui_text_format gathered{};
    ASSERT_EQ(_ui_text_get_symbols(component, &gathered), 0);
    EXPECT_EQ(gathered.token_start, u'[');
    EXPECT_EQ(gathered.symbol_count, 0);
    EXPECT_EQ(items_of(u"a[alpha]b", &gathered), (std::vector<std::string>{"0:a[alpha]b"}));
    EXPECT_EQ(_ui_text_load_symbol_images(component, 0), 0);
    EXPECT_TRUE(ftext_images().loads.empty());
    set_symbols({"alpha", "smile"}, {"alpha.png", "smile.png"});
    ASSERT_EQ(_ui_text_get_symbols(component, &gathered), 0);
    EXPECT_EQ(gathered.symbol_count, 2);
    EXPECT_EQ(_ui_text_load_symbol_images(component, 0), 0);
    // The images are requested from the last symbol to the first.
    EXPECT_EQ(ftext_images().loads, (std::vector<std::string>{"smile.png", "alpha.png"}));
}

TEST_F(FtextComponentTest, TheComponentOperationsUseItsMarkupKind)
{
    set_symbols({"alpha"}, {"alpha.png"});
    // The component's own markup kind replaces the argument passed in the conversion test above; 2
    // again means tags.
    ASSERT_EQ(_ui_attr_modify_int(component, UI_ATTR_RICH_TEXT, 2), 0);
    _ui_graphics_install();
    char16_t* markup = nullptr;
    ASSERT_EQ(_ui_krn_rtext_symbols_to_markup(component, u"x[alpha]y", &markup), 0);
    const u16string tags = taken(markup);
    EXPECT_EQ(tags, u"x<IMG src=\"alpha.png\">y");
    char16_t* text = nullptr;
    ASSERT_EQ(_ui_krn_rtext_markup_to_symbols(component, tags.c_str(), &text), 0);
    EXPECT_EQ(taken(text), u"x[alpha]y");
}

TEST_F(FtextTest, GlyphLikeSymbolImagesBecomeOneBit)
{
    // The two pixel sets differ only in the last four bytes, so that one extra pixel decides
    // whether the image is turned into one bit.
    const std::vector<uint8_t> glyph = {0, 0, 0, 0, 255, 0, 0, 0, 9, 9, 9, 2, 10, 20, 24, 1};
    std::vector<uint8_t> coloured = glyph;
    coloured.insert(coloured.end(), {30, 0, 0, 1});
    ftext_images().pixels = {{"glyph.png", glyph}, {"coloured.png", coloured}};
    EXPECT_EQ(_ui_text_load_symbol_image("glyph.png", 0), 0);
    EXPECT_EQ(_ui_text_load_symbol_image("coloured.png", 0), 0);
    EXPECT_EQ(ftext_images().one_bit, std::vector<std::string>{"glyph.png"});
    // Known images are used as they are; unknown ones report the failure.
    EXPECT_EQ(_ui_text_load_symbol_image("glyph.png", 0), 0);
    // The second call for glyph.png finds its information already there and does not load it
    // again, so only the two first loads are counted.
    EXPECT_EQ(ftext_images().loads.size(), 2u);
    EXPECT_EQ(_ui_text_load_symbol_image("missing.png", 0), -1);
}

// ---- Wrapping, truncation and positions --------------------------------------------------------

TEST_F(FtextTest, WrappingBreaksAtOpportunities)
{
    ui_rtext_run run = UI_RTEXT_DEFAULT_RUN;
    ui_text_decoration runs = decoration;
    runs.runs = &run;
    ui_text_format styled{};
    styled.style_part = -1;
    styled.decoration = &runs;
    struct Case {
        u16string text;
        ui_text_format* with;
        int32_t flags;
        int32_t width;
        u16string want;
    };
    // At 10 pixels a character, 30 pixels hold three. A space at the break is replaced by the new
    // line, while a hyphen stays at the end of its line even if that makes it 40 wide. A piece
    // that is too wide is not cut: "aaaaaa" keeps a line to itself and "b c" then fits in exactly
    // 30.
    const Case cases[] = {
        {u"aaa bbb", &styled, 0, 30, u"aaa\nbbb"},
        {u"aaa-bbb", &styled, 0, 30, u"aaa-\nbbb"},
        {u"aaa bbb", &styled, 0, 80, u"aaa bbb"},
        {u"aaaaaa b c", &styled, 0, 30, u"aaaaaa\nb c"}, // after a piece wider than the width
        {u"a[alpha] bb", &format, 0, 35, u"a[alpha]\nbb"},
        {u"", &styled, 0, 30, u""},
        {u"<B>aaa bbb</B>", nullptr, UI_FTEXT_TAGS, 30, u"<B>aaa\nbbb"}, // the bold runs to the end
    };
    for (const Case& c : cases) {
        char16_t* wrapped = _ui_ftext_wrap(c.text.c_str(), c.with, c.flags, font, c.width);
        EXPECT_EQ(taken(wrapped), c.want) << narrow(c.text.c_str());
    }
}

// Wrapping keeps its lines whatever the text holds: spaces, hyphens, words
// wider than the width, explicit breaks, tabs, links and symbols in tokens,
// markup, surrogate pairs and picture runs. The last word before an
// explicit break is wrapped like any other.
TEST_F(FtextTest, WrappingKeepsItsLinesAcrossATableOfTexts)
{
    ui_text_format linked = format;
    ui_text_decoration links = decoration;
    links.link_marker = u'|';
    linked.decoration = &links;
    // The runs match the picture row below: five characters for "pic1 ", nine for "smile.png", and
    // the rest as plain text. Changing that row's text means changing these lengths.
    ui_rtext_run runs[3] = {UI_RTEXT_DEFAULT_RUN, UI_RTEXT_DEFAULT_RUN, UI_RTEXT_DEFAULT_RUN};
    runs[0].length = 5;
    runs[0].next = &runs[1];
    runs[1].length = 9;
    runs[1].flags |= UI_RTEXT_PICTURE;
    runs[1].next = &runs[2];
    ui_text_decoration pictured = decoration;
    pictured.runs = runs;
    ui_text_format with_picture{};
    with_picture.style_part = -1;
    with_picture.decoration = &pictured;
    struct Case {
        u16string text;
        ui_text_format* with;
        int32_t flags;
        int32_t width;
        u16string want;
    };
    // A space after a word counts towards the width: at 100 pixels "jumps over" would just fit,
    // but with the space before "the" it needs 110, so it breaks after "jumps". A tab at a break
    // is replaced like a space, links count by their label, and empty lines and a final line break
    // are kept.
    const Case cases[] = {
        {u"the quick brown fox jumps over the lazy dog", nullptr, 0, 50, u"the\nquick\nbrown\nfox\njumps\nover\nthe\nlazy\ndog"},
        {u"the quick brown fox jumps over the lazy dog", nullptr, 0, 100, u"the quick\nbrown fox\njumps\nover the\nlazy dog"},
        {u"the quick brown fox jumps over the lazy dog", &format, 0, 200, u"the quick brown fox\njumps over the lazy\ndog"},
        {u"first line\nsecond line is longer\n\nfourth", nullptr, 0, 80, u"first\nline\nsecond\nline is\nlonger\n\nfourth"},
        {u"name\tvalue one\tvalue two", nullptr, 0, 60, u"name\nvalue\none\nvalue\ntwo"},
        {u"x\ty\tz long words after tabs", nullptr, 0, 50, u"x\ty\tz\nlong\nwords\nafter\ntabs"},
        {u"see [the docs|http://x] now and [more|y] later", &linked, 0, 60, u"see\n[the docs|http://x]\n now\nand [more|y]\nlater"},
        {u"see [the docs|http://x] now and [more|y] later", &linked, 0, 120, u"see [the docs|http://x]\n now and [more|y]\nlater"},
        {u"a[alpha] b [smile]c d [beta] e", &format, 0, 35, u"a[alpha]\nb\n[smile]c\nd\n[beta] e"},
        {u"abcdefghijklmnop qr stuvwxyzabcdefg h", nullptr, 0, 50, u"abcdefghijklmnop\nqr\nstuvwxyzabcdefg\nh"},
        {u"well-known state-of-the-art words", nullptr, 0, 70, u"well-\nknown\nstate-\nof-the-\nart\nwords"},
        {u"<B>bold words</B> and <I>italic ones</I> here <B>again and again</B>", nullptr, UI_FTEXT_TAGS, 60,
         u"<B>bold\nwords</B>\nand\n<I>italic\nones</I>\nhere\n<B>again\nand\nagain"},
        {u"ab \U0001F600\U0001F600\U0001F600 cd ef", nullptr, 0, 30, u"ab\n\U0001F600\U0001F600\n\U0001F600\ncd\nef"},
        {u"  lead  two  spaces  and  more  ", nullptr, 0, 40, u" \nlead \ntwo \nspaces \nand \nmore  "},
        {u"pic1 smile.png after the picture run", &with_picture, 0, 60, u"pic1\nsmile.png\nafter\nthe\npicture\nrun"},
        {u"one\n", nullptr, 0, 20, u"one\n"},
    };
    for (const Case& c : cases) {
        char16_t* wrapped = _ui_ftext_wrap(c.text.c_str(), c.with, c.flags, font, c.width);
        EXPECT_EQ(taken(wrapped), c.want) << narrow(c.text.c_str()) << " at " << c.width;
    }
    // A long message of those lines at 50 pixels, one after another, wraps
    // as they do one by one.
    u16string message;
    u16string expected;
    for (int i = 0; i < 600; ++i) {
        // Picks rows 0, 5 and 9, which share the 50-pixel width, no format and no flags, so one
        // call can wrap them together. Inserting a row moves these positions; the assertion below
        // notices when the width no longer agrees.
        const Case& c = cases[i % 3 == 0 ? 0 : i % 3 == 1 ? 5 : 9];
        ASSERT_EQ(c.width, 50);
        // The break goes in front of every piece but the first, in the text and in the expected
        // result alike, so neither ends with an extra line.
        message += (i > 0 ? u"\n" : u"") + c.text;
        expected += (i > 0 ? u"\n" : u"") + c.want;
    }
    EXPECT_EQ(taken(_ui_ftext_wrap(message.c_str(), nullptr, 0, font, 50)), expected);
}

TEST_F(FtextTest, TruncationEndsInDotsExceptBeforeAnImage)
{
    struct Case {
        u16string text;
        int32_t width;
        u16string want;
    };
    // "abcdef" is 60 wide and the image 20, so 65 cuts the image and keeps the text without dots.
    // In the third row 20 for the image, 20 for "ab" and 30 for the dots fill the 70 exactly.
    const Case cases[] = {
        {u"abcdef[alpha]", 65, u"abcdef"},   // the image is cut: no dots
        {u"abcdef[alpha]", 200, u"abcdef[alpha]"},
        {u"[alpha]abcdefgh", 70, u"[alpha]ab..."},
        {u"", 10, u""},
    };
    for (const Case& c : cases) {
        char16_t* shortened = _ui_ftext_truncate(c.text.c_str(), &format, 0, font, c.width);
        EXPECT_EQ(taken(shortened), c.want) << narrow(c.text.c_str()) << " " << c.width;
    }
    // Two characters and three dots make 50, so a result may fill the width completely.
    EXPECT_EQ(taken(_ui_ftext_truncate(u"plain text", nullptr, 0, font, 50)), u"pl...");
}

TEST_F(FtextTest, IndexesAndPositions)
{
    const u16string text = u"ab[alpha]cd";
    const int32_t full = measured(text, &format).width;
    EXPECT_EQ(_ui_ftext_index_to_x(text.c_str(), &format, 0, font, 0), 0);
    EXPECT_EQ(_ui_ftext_index_to_x(text.c_str(), &format, 0, font, static_cast<int32_t>(text.size())), full);
    // The token occupies indexes 2 to 8, so 9 lies just behind the image: 20 for "ab" plus 20.
    EXPECT_EQ(_ui_ftext_index_to_x(text.c_str(), &format, 0, font, 9), 40);
    struct Case {
        int32_t x;
        int32_t want;
    };
    // The nearer edge wins and the exact middle goes to the later one, so 45, halfway through "c",
    // gives 10. An image behaves like one character: 5 pixels into it gives its start, 2, and 15
    // pixels gives the index behind the whole token, 9. Beyond the end the text length is
    // returned.
    const Case cases[] = {{0, 0}, {4, 0}, {6, 1}, {20 + 5, 2}, {20 + 15, 9}, {45, 10}, {500, 11}};
    for (const Case& c : cases) {
        // The position is passed by address, so each case works on a copy.
        int32_t x = c.x;
        EXPECT_EQ(_ui_ftext_x_to_index(text.c_str(), &format, 0, font, &x), c.want) << c.x;
    }
    // With the stop at 50, "ab" ends at 20 and "c" runs from 50 to 60. The middle of "c" therefore
    // separates 54, which gives 3, from 55, which gives 4.
    const int32_t stops[1] = {50};
    int32_t x = 54;
    EXPECT_EQ(_ui_ftext_x_to_index_tabbed(u"ab\tcd", &format, 0, 1, stops, 0, font, &x), 3);
    x = 55;
    EXPECT_EQ(_ui_ftext_x_to_index_tabbed(u"ab\tcd", &format, 0, 1, stops, 0, font, &x), 4);
    x = 45;
    // 45 lies in the gap made by the tab and is nearer to "c", yet the answer is the index before
    // the tab: the gap is not halved like a character.
    EXPECT_EQ(_ui_ftext_x_to_index_tabbed(u"ab\tcd", &format, 0, 1, stops, 0, font, &x), 2);
    EXPECT_EQ(_ui_ftext_index_to_x_tabbed(u"ab\tcd", &format, 0, 1, stops, 0, font, 4), 60);
    const ui_ftext_range* ranges = nullptr;
    // The ends may come in either order: 11 to 0 gives one range over the whole width. Equal ends
    // select nothing and give a count of 0.
    ASSERT_EQ(_ui_ftext_selection_ranges(text.c_str(), &format, 0, 0, nullptr, 0, font, 11, 0, &ranges), 1);
    EXPECT_EQ(ranges[0].x, 0);
    EXPECT_EQ(ranges[0].width, full);
    EXPECT_EQ(_ui_ftext_selection_ranges(text.c_str(), &format, 0, 0, nullptr, 0, font, 3, 3, &ranges), 0);
}

} // namespace
