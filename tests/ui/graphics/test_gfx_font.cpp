// Fonts over the no-graphics driver row: the font database, font texts,
// matching, derivation, roles, fallbacks, component fonts and private fonts.
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "tests/support/child_process.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_class.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Exercises the font layer against a font database that each test fills itself. SetUp replaces the
// kernel's font key with a fresh one, so a test starts with no families; it then adds entries,
// asks for a font by name, words, role or derivation, and reads the answer back through family_of
// and size_of. Families have to be added before the roles or lookups that use them. The component
// fixture further down puts font attributes on a database key and checks which font the change
// handlers store there.
struct FontTest : GraphicsTest {
    // The font keys made the way the kernel's start makes them with this
    // layer's role table, and the roles of an earlier test forgotten.
    void SetUp() override
    {
        // Has to come first: root, which the lines below search for the kernel key, belongs to the
        // base fixture.
        GraphicsTest::SetUp();
        _ui_graphics_install();
        (void)_ui_font_close();
        const db_handle kernel = db_subkey_by_name(root, "UI_KERNEL");
        // Exactly one key has to go, so the base fixture must already have made a UI_FONT key.
        // Deleting it drops entries and creation numbers together, which the tests that compare
        // key names and counts depend on.
        ASSERT_EQ(db_del_key(db_subkey_by_name(kernel, "UI_FONT")), 1);
        ASSERT_EQ(_ui_krn_init_font_db(kernel), 0);
    }
    // A family of one regular face that makes every style.
    static ui_font add_scalable(const char* family)
    {
        return _ui_krn_font_add(family, UI_FONT_ANY_STYLE, 0, nullptr);
    }
    // Gives "(none)" when the font has no info, so a failed lookup shows up as a readable mismatch
    // instead of building a string from a null pointer.
    static std::string family_of(ui_font font)
    {
        const char* name = nullptr;
        return _ui_font_get_info(font, &name, nullptr, nullptr) == 0 ? name : "(none)";
    }
    static double size_of(ui_font font)
    {
        // The return code is ignored, so the starting value marks a call that stored nothing; no
        // test here expects a size of -1.
        double size = -1;
        (void)_ui_font_get_info(font, nullptr, nullptr, &size);
        return size;
    }
};

TEST_F(FontTest, EntriesStaySortedBySizeThenStyleAndKeepTheirCreationNames)
{
    const db_handle family = _ui_krn_font_family("Sorted");
    struct Case {
        int32_t style;
        double size;
    };
    // The position in this table is also the creation number that becomes the key's name. Sorting
    // by size and then style gives 8/1 (number 4), 10/1 (2), 10/9 (1), 12/1 (0) and 12/5 (3),
    // which is the order listed below.
    const Case added[] = {{1, 12}, {9, 10}, {1, 10}, {5, 12}, {1, 8}};
    std::vector<ui_font> fonts;
    for (const Case& c : added)
        fonts.push_back(_ui_krn_font_add_entry(family, c.style, c.size, nullptr));
    const char* order[] = {"4", "2", "1", "0", "3"};
    ASSERT_EQ(db_subkey_count(family), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(db_key_name(db_subkey_by_index(family, i)), order[i]) << i;
    // Adding the same style and size again has to hand back the existing entry, so the count stays
    // at five and handles held by callers remain valid.
    for (size_t i = 0; i < fonts.size(); ++i)
        EXPECT_EQ(_ui_krn_font_add_entry(family, added[i].style, added[i].size, nullptr), fonts[i]) << i;
    EXPECT_EQ(db_subkey_count(family), 5);
    EXPECT_EQ(_ui_krn_font_family("Sorted"), family);
    // The exact find respects case, unlike the family match used for lookups, so "Sorted" and
    // "sorted" are different families to it.
    EXPECT_EQ(_ui_krn_font_family_find("sorted"), DB_HANDLE_ERROR);
}

TEST_F(FontTest, StyleWords)
{
    struct Case {
        int32_t base;
        const char* word;
        int32_t style;
    };
    // Weights replace each other: light on 0x9 drops 0x8 and sets 0x10, giving 0x11. A minus sign
    // removes a bit, roman clears only the slant (0xD to 0x9), and regular clears both. A word
    // that is no style gives 0, which lets a caller try it as something else. The bits above the
    // low word are carried through, as the last row shows.
    const Case cases[] = {
        {1, "bold", 0x9},          {1, "bold italic", 0xD},     {0x9, "light", 0x11},
        {0x9, "semibold", 0x21},   {0x9, "-bold", 0x1},         {0xD, "roman", 0x9},
        {0x9, "regular", 0x1},     {1, "underlined", 0x8001},   {0x8001, "-underlined", 0x1},
        {1, "condensed strikeout", 0x4003}, {1, "arial", 0},    {0x0B000001, "italic", 0x0B000005},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_font_parse_style(c.base, c.word), c.style) << c.word;
}

TEST_F(FontTest, SizeWords)
{
    struct Case {
        double base;
        const char* word;
        double size;
    };
    // Signed words are relative to the base and add up: "+1 +1" makes 12 from 10. "-9" stops at 4
    // instead of reaching 1. Comparisons move the base only when it breaks them: ">12" lifts 10 to
    // 12, while ">=8" leaves it. Words that are not sizes, "12pt" among them, give 0.
    const Case cases[] = {{10, "12", 12}, {10, "+2", 12},  {10, "-9", 4},  {10, ">12", 12}, {10, "<8", 8},
                          {10, ">=8", 10}, {10, "<=12", 10}, {10, "9.5", 9.5}, {10, "+1 +1", 12}, {10, "bold", 0},
                          {10, "12pt", 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(_ui_font_parse_size(c.base, c.word), c.size) << c.word;
    // Subtraction leaves sizes alone in a multibyte language.
    graphics_test_settings().language = 1;
    EXPECT_DOUBLE_EQ(_ui_font_parse_size(10, "-9"), 10);
    // Only subtraction depends on the language; addition works as before.
    EXPECT_DOUBLE_EQ(_ui_font_parse_size(10, "+2"), 12);
}

TEST_F(FontTest, SpecificationsResolveOverTheEntries)
{
    add_scalable("Courier");
    add_scalable("Arial");
    // The base supplies whatever the words leave out, so "+2" alone keeps Arial and style 1 and
    // only turns 10 into 12.
    const ui_font base = _ui_font_lookup("Arial", 1, 10);
    ASSERT_NE(base, UI_FONT_NONE);
    struct Case {
        const char* words;
        const char* family;
        int32_t style;  // low bits
        double size;
    };
    // Commas separate items and spaces join words within one. "bold italic" is one item and gives
    // 0xD, while in "bold, italic" the second item starts again from the base style and gives 0x5.
    // The first installed family wins together with the size after it, so "arial, 14" is not used
    // once Courier is found, and helvetica is passed over because nothing by that name was added.
    const Case cases[] = {
        {"arial, bold, 12", "Arial", 0x9, 12},
        {"bold, italic", "Arial", 0x5, 10},
        {"bold italic", "Arial", 0xD, 10},
        {"courier, 10, arial, 14", "Courier", 0x1, 10},
        {"+2", "Arial", 0x1, 12},
        {"helvetica, courier", "Courier", 0x1, 10},
    };
    for (const Case& c : cases) {
        const ui_font font = _ui_font_parse_spec(base, c.words, nullptr);
        EXPECT_EQ(family_of(font), c.family) << c.words;
        // The mask leaves out the high bits, where the character set sits, since the expected
        // values hold only the style.
        EXPECT_EQ(_ui_font_get_style(font) & 0xFFFF, c.style) << c.words;
        EXPECT_DOUBLE_EQ(size_of(font), c.size) << c.words;
    }
    // Underlining is drawn over the text and is not part of a font entry. It comes back through
    // this out parameter, and the returned font has no decoration bits even when the caller passes
    // null for it.
    int32_t decoration = 0;
    (void)_ui_font_parse_spec(base, "underlined", &decoration);
    EXPECT_EQ(decoration, UI_FONT_UNDERLINED);
    EXPECT_EQ(_ui_font_get_style(_ui_font_parse_spec(base, "underlined", nullptr)) & UI_FONT_DECORATION, 0);
}

TEST_F(FontTest, RoleWordsTakeTheRolesFontWithSizesRelativeToTheBase)
{
    add_scalable("Arial");
    add_scalable("Menu Face");
    const ui_font base = _ui_font_lookup("Arial", 1, 10);
    // The role's font differs from the base in family, style and size, so each check below can
    // tell which of the two a value came from.
    ASSERT_EQ(_ui_krn_set_logical_font(UI_FONT_ROLE_MENU, _ui_font_lookup("Menu Face", 9, 8)), 0);
    const ui_font menu = _ui_font_parse_spec(base, "menufont", nullptr);
    EXPECT_EQ(family_of(menu), "Menu Face");
    EXPECT_DOUBLE_EQ(size_of(menu), 8);
    const ui_font larger = _ui_font_parse_spec(base, "menufont, +2", nullptr);
    EXPECT_EQ(family_of(larger), "Menu Face");
    // The relative size counts from the base, 10 + 2 = 12, and not from the role's 8, while family
    // and bold still come from the role.
    EXPECT_DOUBLE_EQ(size_of(larger), 12);
    EXPECT_EQ(_ui_font_get_style(larger) & 0xFF, 0x9);
}

TEST_F(FontTest, SizesAreRoundedBeforeTheSearch)
{
    add_scalable("Arial");
    struct Case {
        double asked;
        double found;
    };
    // Sizes are cut down, not rounded to nearest: below ten to a tenth (9.87 to 9.8), from ten up
    // to a whole number (12.6 to 12). Requests that differ by less can therefore share one entry.
    const Case cases[] = {{9.87, 9.8}, {12.6, 12}, {10, 10}, {9.05, 9.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(size_of(_ui_font_find_family("arial", 1, c.asked)), c.found) << c.asked;
}

TEST_F(FontTest, FamilyMatching)
{
    add_scalable("Arial Narrow");
    add_scalable("Arial Black");
    // No family is called just "arial", so a partial match decides, and it picks Arial Black
    // although Arial Narrow was added first.
    EXPECT_STREQ(db_key_name(_ui_krn_font_family_match("arial")), "Arial Black");
    EXPECT_STREQ(db_key_name(_ui_krn_font_family_match("ARIAL NARROW")), "Arial Narrow");
    // No such family: the fallback families, matched by substring too.
    EXPECT_STREQ(db_key_name(_ui_krn_font_family_match("zapf")), "Arial Black");
    add_scalable("Courier New");
    // A list takes an item other than the last only when it names a family.
    EXPECT_EQ(family_of(_ui_font_find_family("arial, courier", 1, 10)), "Courier New");
    // "arial black" names a family in full, ignoring case, so it is taken at once. The plain
    // "arial" above was only part of a name and was skipped in favour of the last item.
    EXPECT_EQ(family_of(_ui_font_find_family("arial black, courier", 1, 10)), "Arial Black");
}

TEST_F(FontTest, WithoutAFallbackFamilyTheFirstFamilyServes)
{
    add_scalable("Zeta");
    add_scalable("Beta");
    // First means first added, not first in the alphabet: Zeta comes before Beta here.
    EXPECT_STREQ(db_key_name(_ui_krn_font_family_match("zapf")), "Zeta");
    // Both names contain "eta", so this goes through the partial match and not the first-family
    // rule, and the answer is Beta.
    EXPECT_STREQ(db_key_name(_ui_krn_font_family_match("eta")), "Beta");
}

TEST_F(FontTest, EmptyDatabaseGivesNoFont)
{
    // SetUp leaves the database without families, so there is nothing to fall back on. Each kind
    // of call has its own failure value: the error handle, UI_FONT_NONE or -1.
    EXPECT_EQ(_ui_krn_font_family_match("arial"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_font_find_family("arial", 1, 10), UI_FONT_NONE);
    EXPECT_EQ(_ui_font_get_info(UI_FONT_NONE, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(_ui_font_get_height(UI_FONT_NONE), -1);
}

TEST_F(FontTest, AnAnyStyleFamilyMakesOneEntryPerStyle)
{
    add_scalable("Arial");
    const db_handle family = _ui_krn_font_family_find("Arial");
    const ui_font bold = _ui_font_lookup("Arial", 9, 12);
    // The any-style entry stays as a template and the lookup adds a concrete bold 12 entry beside
    // it, so one becomes two. The same lookup later finds that entry and adds nothing.
    EXPECT_EQ(db_subkey_count(family), 2);
    EXPECT_EQ(_ui_font_get_style(bold) & UI_FONT_ANY_STYLE, 9);
    EXPECT_EQ(_ui_font_lookup("Arial", 9, 12), bold);
    EXPECT_EQ(db_subkey_count(family), 2);
    // Null, 0 and 0 mean "keep the family, style and size", so deriving gives back the same
    // handle, as does naming the values the font already has.
    EXPECT_EQ(_ui_font_derive(bold, nullptr, 0, 0), bold);
    EXPECT_EQ(_ui_font_derive(bold, "arial", 9, 12), bold);
    EXPECT_NE(_ui_font_derive(bold, nullptr, 0, 14), bold);
}

TEST_F(FontTest, CharacterSetsChooseAmongFamilies)
{
    (void)_ui_krn_font_add("Cyrillic Face", 0x24000000 | UI_FONT_ANY_STYLE, 0, nullptr);
    (void)_ui_krn_font_add("Latin Face", 0x19000000 | UI_FONT_ANY_STYLE, 0, nullptr);
    // A Russian request prefers the face with the Russian set over the name.
    EXPECT_EQ(family_of(_ui_font_lookup("latin face", 0x0F000001, 10)), "Cyrillic Face");
    // The high byte of the style carries the character set. With this one the family named in the
    // request is kept, so only the set separates this call from the one above.
    EXPECT_EQ(family_of(_ui_font_lookup("latin face", 0x0B000001, 10)), "Latin Face");
    // With the language's set unknown the matched family is kept.
    graphics_test_settings().language = 99;
    EXPECT_EQ(family_of(_ui_font_lookup("latin face", 1, 10)), "Latin Face");
}

TEST_F(FontTest, WithStyleOfIsRemembered)
{
    add_scalable("Arial");
    add_scalable("Symbol Face");
    const ui_font model = _ui_font_lookup("Arial", 0xD, 14);
    const ui_font family = _ui_font_lookup("Symbol Face", 1, 10);
    // Style and size come from the first argument and the family from the second: Symbol Face in
    // bold italic 14. Repeating the call returns the same handle, and with no family the model
    // itself comes back.
    const ui_font styled = _ui_font_with_style_of(model, family);
    EXPECT_EQ(family_of(styled), "Symbol Face");
    EXPECT_EQ(_ui_font_get_style(styled) & 0xFF, 0xD);
    EXPECT_DOUBLE_EQ(size_of(styled), 14);
    EXPECT_EQ(_ui_font_with_style_of(model, family), styled);
    EXPECT_EQ(_ui_font_with_style_of(model, UI_FONT_NONE), model);
}

TEST_F(FontTest, NoGraphicsGivesEveryRoleTheDefaultPseudoFont)
{
    ASSERT_EQ(_ui_color_init(), 0);
    ASSERT_EQ(_ui_font_init(), 0);
    for (int32_t role = 0; role < UI_FONT_ROLE_COUNT; ++role) {
        const ui_font font = _ui_krn_logical_font(role);
        EXPECT_EQ(family_of(font), "default") << role;
        EXPECT_DOUBLE_EQ(size_of(font), 10) << role;
    }
    const ui_font font = _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT);
    // Every character is as wide as the size, and the height splits into ascent and descent, 8 + 2
    // = 10.
    EXPECT_EQ(_ui_font_get_char_width(font), 10);
    EXPECT_EQ(_ui_font_get_height(font), 10);
    EXPECT_EQ(_ui_font_get_ascent(font), 8);
    EXPECT_EQ(_ui_font_get_descent(font), 2);
    // The count is 0, yet the pointer must still be set, so a caller gets a usable array address
    // even when there are no pairs.
    const ui_kern_pair_t* pairs = nullptr;
    EXPECT_EQ(_ui_font_get_kerning_pairs(font, &pairs), 0);
    EXPECT_NE(pairs, nullptr);
    EXPECT_EQ(_ui_font_get_unicode_ranges(font, nullptr), 0);
    // Refreshing fails on this row and leaves the roles.
    EXPECT_EQ(_ui_font_refresh_roles(), 0);
    // The menu role still holds the very handle the default role had before the refresh, so all
    // that was lost is the refresh itself.
    EXPECT_EQ(_ui_krn_logical_font(UI_FONT_ROLE_MENU), font);
    EXPECT_EQ(_ui_font_close(), 0);
    // Closing empties the roles but leaves the table readable, so a role asked for afterwards is
    // UI_FONT_NONE.
    EXPECT_EQ(_ui_font_get_role_table()[0].value, UI_FONT_NONE);
}

TEST_F(FontTest, FallbackFamiliesQueueBeforeStartAndMustBeInstalledAfter)
{
    // Before the start, names are only queued and nothing checks that they are installed, which is
    // why Ghost is accepted further down. A repeated name in another case also succeeds without
    // being queued twice; an empty one is refused.
    EXPECT_EQ(_ui_font_add_fallback("Arial"), 0);
    EXPECT_EQ(_ui_font_add_fallback("arial"), 0);
    EXPECT_EQ(_ui_font_add_fallback(""), -1);
    EXPECT_EQ(_ui_font_add_fallback("Ghost"), 0);
    EXPECT_EQ(_ui_font_remove_fallback("ghost"), 0);
    add_scalable("Arial");
    ASSERT_EQ(_ui_font_init(), 0);
    const ui_font* fonts = nullptr;
    // The return value is the number of fonts. One is left because the two spellings of Arial
    // merged and Ghost was removed before the start.
    ASSERT_EQ(_ui_font_get_fallbacks(&fonts), 1);
    EXPECT_EQ(family_of(fonts[0]), "Arial");
    // After the start a name must lead to an installed font, so Ghost now fails. Adding a present
    // family again succeeds and leaves the count at 1.
    EXPECT_EQ(_ui_font_add_fallback("Ghost"), -1);
    EXPECT_EQ(_ui_font_add_fallback("ARIAL"), 0);
    EXPECT_EQ(_ui_font_get_fallbacks(nullptr), 1);
    EXPECT_EQ(_ui_font_remove_fallback("Arial"), 0);
    EXPECT_EQ(_ui_font_get_fallbacks(nullptr), 0);
    (void)_ui_font_close();
}

TEST_F(FontTest, ListingFamiliesStylesAndSizes)
{
    (void)_ui_krn_font_add("Beta", 1, 12, nullptr);
    (void)_ui_krn_font_add("Beta", 9, 10, nullptr);
    (void)_ui_krn_font_add("Beta", 1, 10, nullptr);
    (void)_ui_krn_font_add("Beta", UI_FONT_ANY_STYLE, 0, nullptr);
    (void)_ui_krn_font_add("Alpha", 1, 10, nullptr);
    (void)_ui_krn_font_add("alpha", 1, 10, nullptr);
    int32_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(_ui_font_list_families(0, 0, &count, &names), 0);
    ASSERT_EQ(count, 3);
    // The order is by character code, so capitals come before small letters, and "Alpha" and
    // "alpha" count as two families.
    EXPECT_STREQ(names[0], "Alpha");
    EXPECT_STREQ(names[1], "Beta");
    EXPECT_STREQ(names[2], "alpha");
    // The caller owns both the names and the array holding them, and frees the names first because
    // the array is the only way to reach them. The style and size lists are single blocks.
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
    int32_t* styles = nullptr;
    ASSERT_EQ(_ui_font_list_styles("Beta", 0, &count, &styles), 0);
    // Style 1 has entries at two sizes but is listed once.
    EXPECT_EQ(std::vector<int32_t>(styles, styles + count), (std::vector<int32_t>{1, 9, UI_FONT_ANY_STYLE}));
    freemem(styles);
    double* sizes = nullptr;
    ASSERT_EQ(_ui_font_list_sizes("Beta", 9, &count, &sizes), 0);
    // The 0 comes from the any-style entry, which serves style 9 as well as its own 10-point entry
    // does.
    EXPECT_EQ(std::vector<double>(sizes, sizes + count), (std::vector<double>{0, 10}));
    freemem(sizes);
    // Style -1 takes in every style, giving 0, 10 and 12. A null list asks for the count alone,
    // and an unknown family is a success with a count of 0.
    ASSERT_EQ(_ui_font_list_sizes("Beta", -1, &count, nullptr), 0);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(_ui_font_list_sizes("Nobody", -1, &count, nullptr), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(FontTest, PrivateFontsRegisterOnceWhateverTheCase)
{
    // The child process lets the test collect what the start prints, and keeps the registered
    // private fonts out of this process.
    const ForkResult child = run_in_child([] {
        (void)_ui_font_add_private_file("/fonts/Private.ttf");
        (void)_ui_font_add_private_file("/FONTS/private.TTF");
        // The same bytes are registered twice, first without a name and then as "other". With the
        // two spellings of one path that makes four registrations but only two fonts.
        static const char image[] = "font image";
        (void)_ui_font_add_private(nullptr, image, sizeof image);
        (void)_ui_font_add_private("other", image, sizeof image);
        return _ui_font_init() == 0 ? 0 : 1;
    });
    ASSERT_EQ(child.exit_code, 0) << child.err;
    const std::string all = child.out + child.err;
    size_t loaded = 0;
    for (size_t at = all.find("Loaded private font"); at != std::string::npos;
         at = all.find("Loaded private font", at + 1))
        ++loaded;
    EXPECT_EQ(loaded, 2u) << all;
    // The spelling registered first is the one kept and reported.
    EXPECT_NE(all.find("Loaded private font \"/fonts/Private.ttf\""), std::string::npos) << all;
    EXPECT_NE(all.find("Loaded private font from 0x"), std::string::npos) << all;
}

// A component's key with the font attributes, read through the kernel's
// attribute test.
struct ComponentFontTest : FontTest {
    db_handle component = DB_HANDLE_ERROR;
    void SetUp() override
    {
        FontTest::SetUp();
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        queries.display_device_kind = [] { return graphics_test_settings().display_device; };
        // An attribute counts as present exactly when the key holds a value for it, so the
        // handlers see only the ones SetUp adds below.
        queries.has_attr = [](db_handle key, int32_t attribute) {
            return db_value_by_name(key, attribute) != DB_HANDLE_ERROR ? 1 : 0;
        };
        _ui_krn_set_queries(&queries);
        add_scalable("Arial");
        // The two roles differ in style and size, regular 9 against bold 10, so a test can tell
        // which role a component's font was taken from.
        ASSERT_EQ(_ui_krn_set_logical_font(UI_FONT_ROLE_DEFAULT, _ui_font_lookup("Arial", 1, 9)), 0);
        ASSERT_EQ(_ui_krn_set_logical_font(UI_FONT_ROLE_MENU, _ui_font_lookup("Arial", 9, 10)), 0);
        component = db_add_subkey(root, "component", DB_KEYCLASS_PLAIN);
        const double no_size = 0;
        // All start out unset. The tests use 307 as the family, 308 as the style, 309 as the size,
        // 360 as the role and 791 as the place where the resulting font is stored.
        ASSERT_NE(db_add_value(component, 307, DB_TYPE_ASCII, "", 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(component, 308, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(component, 309, DB_TYPE_FLOAT, &no_size, 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(component, 360, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(component, 791, DB_TYPE_INT32, db_int_data(UI_FONT_NONE), 0), DB_HANDLE_ERROR);
    }
    // The change handlers return only whether something changed, so the chosen font has to be read
    // back from the key.
    ui_font font() const
    {
        int32_t value = 0;
        (void)db_retrieve_value(db_value_by_name(component, 791), &value);
        return value;
    }
    void set_size(double size) const
    {
        ASSERT_EQ(db_modify_value_by_name(component, 309, &size, 0), 1);
    }
};

TEST_F(ComponentFontTest, ClassChangeUnderForcedScalingScalesTheSizeOnce)
{
    graphics_test_settings().scale_of_100 = 150;
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.scale_init = [](int32_t size) { return size * 3 / 2; };
    seams.get_scale_setting = [] { return int32_t{384}; };
    _ui_krn_set_seams(&seams);
    set_size(10);
    ASSERT_EQ(db_modify_value_by_name(component, 360, db_int_data(UI_FONT_ROLE_MENU), 0), 1);
    EXPECT_EQ(_ui_font_class_changed(component), 1);
    // The class change scales the given size, 10 * 3 / 2 = 15, and takes bold from the menu role.
    EXPECT_DOUBLE_EQ(size_of(font()), 15);
    EXPECT_EQ(_ui_font_get_style(font()) & 0xFF, 0x9);
    set_size(10);
    // An attribute change takes the size as it stands, so 10 stays 10 and is not scaled again. A
    // second call with nothing altered reports 0.
    EXPECT_EQ(_ui_font_attrs_changed(component), 1);
    EXPECT_DOUBLE_EQ(size_of(font()), 10);
    EXPECT_EQ(_ui_font_attrs_changed(component), 0);
    const char* family = nullptr;
    int32_t style = 0;
    int32_t size = 0;
    ASSERT_EQ(_ui_font_get_component_info(component, &family, &style, &size), 0);
    EXPECT_STREQ(family, "Arial");
    EXPECT_EQ(size, 10);
}

TEST_F(ComponentFontTest, NothingSetKeepsTheRolesFont)
{
    EXPECT_EQ(_ui_font_class_changed(component), 1);
    EXPECT_EQ(font(), _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT));
    ASSERT_EQ(db_modify_value_by_name(component, 307, "arial", 0), 1);
    ASSERT_EQ(db_modify_value_by_name(component, 308, db_int_data(0x5), 0), 1);
    EXPECT_EQ(_ui_font_attrs_changed(component), 1);
    EXPECT_EQ(_ui_font_get_style(font()) & 0xFF, 0x5);
    // The size attribute is still 0, so the role's 9 fills it in while family and style come from
    // the component.
    EXPECT_DOUBLE_EQ(size_of(font()), 9);
}

} // namespace
