// Colour schemes: the built-ins, switching, high contrast, the scheme text
// and the kernel's temporary scheme, over the no-graphics driver row.
#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/graphics/gfx_color.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Brings the colour module up for a chosen display device and then checks schemes from several
// sides: the sorted name list, deletion, the text form, and what a scheme does to the kernel's
// index map and colour table. Tests that need a current scheme or the built-ins call start first,
// while the two that purely read scheme text skip it. current and listed turn the library's raw
// pointers into strings, so results can be compared after the scheme data changes.
struct SchemeTest : GraphicsTest {
    void start(int32_t display_device)
    {
        // The device has to be set before the init call, because init picks the first scheme from
        // it: 18 ends at Modern, 17 at Standard.
        graphics_test_settings().display_device = display_device;
        // A failed ASSERT leaves this function but not the calling test, so later checks would
        // still run on a module that did not start.
        ASSERT_EQ(_ui_color_init(), 0);
    }
    std::string current()
    {
        const char* name = nullptr;
        // A failed lookup gives a visible marker, since building a std::string from a null pointer
        // is undefined.
        return _ui_color_get_scheme_name(&name) == 0 ? name : "(none)";
    }
};

std::vector<std::string> listed()
{
    const char** names = nullptr;
    const int32_t count = _ui_color_list_schemes(&names);
    // The names are copied into strings first, because the array that holds their pointers is
    // released on the next line.
    std::vector<std::string> result(names, names + count);
    freemem(names);
    return result;
}

TEST_F(SchemeTest, StartMakesModernCurrentExceptOnTheWindowsDisplay)
{
    start(18);
    EXPECT_EQ(current(), "Modern");
    // Making Modern current during start does not count as a colour change; a later
    // _ui_color_set_scheme does raise this flag.
    EXPECT_EQ(_ui_color_colors_changed(), 0);
    // Index 17 maps to 136, the entry of the scheme's first user colour, rather than to a low
    // palette number.
    EXPECT_EQ(_ui_krn_color_get_index_map()[UI_COLOR_WINDOW_FIRST + 1], 136);
}

TEST_F(SchemeTest, StartKeepsStandardOnTheWindowsDisplay)
{
    start(17);
    EXPECT_EQ(current(), "Standard");
    // 7 is the second window byte of Standard, the 07 after 0F in its written text, and it goes
    // into the map unchanged.
    EXPECT_EQ(_ui_krn_color_get_index_map()[UI_COLOR_WINDOW_FIRST + 1], 7);
}

TEST_F(SchemeTest, BuiltInsListWithoutRegardToCase)
{
    start(17);
    const std::vector<std::string> names = listed();
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "Brick");
    EXPECT_EQ(names.back(), "Wheat");
    // Each name is compared with the one before it, so the loop starts at 1; equal names are
    // allowed.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(btk_strcasecmp(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];
    // A name differing only in case goes after its equal.
    ui_color_scheme scheme{};
    scheme.name = "brick";
    ASSERT_EQ(_ui_color_add_scheme(&scheme), 0);
    const std::vector<std::string> more = listed();
    EXPECT_EQ(more[0], "Brick");
    EXPECT_EQ(more[1], "brick");
    // Without a place for the array the call answers 0 and not the number of schemes.
    EXPECT_EQ(_ui_color_list_schemes(nullptr), 0);
}

TEST_F(SchemeTest, DeletingStandardFailsAndDeletingTheCurrentMakesStandardCurrent)
{
    start(18);
    struct Case {
        const char* name;
        int result;
    };
    // Null, empty, protected and unknown names all give the same -1, so a caller cannot tell them
    // apart by the result.
    const Case refused[] = {{nullptr, -1}, {"", -1}, {"Standard", -1}, {"Nothing", -1}};
    for (const Case& c : refused)
        EXPECT_EQ(_ui_color_delete_scheme(c.name), c.result) << (c.name ? c.name : "null");
    ASSERT_EQ(_ui_color_delete_scheme("Modern"), 0);
    // With its record gone, the current scheme falls back to Standard, and the index map follows:
    // index 17 goes from 136 back to 7.
    EXPECT_EQ(current(), "Standard");
    EXPECT_EQ(_ui_krn_color_find_scheme("Modern"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_color_get_index_map()[UI_COLOR_WINDOW_FIRST + 1], 7);
}

TEST_F(SchemeTest, StandardWritesItsText)
{
    start(17);
    ui_color_scheme scheme{};
    scheme.name = "Standard";
    ASSERT_EQ(_ui_color_get_scheme_colors(&scheme), 0);
    char* text = nullptr;
    ASSERT_EQ(_ui_color_write_scheme(&scheme, &text), 0);
    // User colours are six hexadecimal digits in red, green, blue order, so FFFFE1 is 255, 255,
    // 225. Window values take two digits each, and the 29 pairs cover indexes 16 to 44.
    EXPECT_STREQ(text, "(Scheme Standard\n    (.User      FFFFE1)\n"
                       "    (.Window    0F07080007000F080700040F8000040F070807070007070707070C0007)\n)\n");
    // The writer allocates the text and the caller must release it with freemem.
    freemem(text);
    EXPECT_EQ(_ui_color_write_scheme(nullptr, &text), -1);
    EXPECT_EQ(_ui_color_write_scheme(&scheme, nullptr), -1);
}

TEST_F(SchemeTest, WrittenSchemesReadBack)
{
    start(17);
    // Names with spaces and commas show that a name runs to the end of its line instead of
    // stopping at the first separator.
    for (const char* name : {"Plum", "Rose", "High Contrast White", "Red, White, and Blue"}) {
        ui_color_scheme scheme{};
        scheme.name = name;
        ASSERT_EQ(_ui_color_get_scheme_colors(&scheme), 0);
        char* text = nullptr;
        ASSERT_EQ(_ui_color_write_scheme(&scheme, &text), 0);
        ui_color_scheme read{};
        const char* cursor = text;
        ASSERT_EQ(_ui_color_parse_scheme(&cursor, &read), 0) << name;
        EXPECT_STREQ(read.name, name);
        // The whole arrays are compared, so unused user slots must come back with the same filler
        // as well.
        EXPECT_EQ(std::memcmp(read.user, scheme.user, sizeof read.user), 0) << name;
        EXPECT_EQ(std::memcmp(read.window, scheme.window, sizeof read.window), 0) << name;
        // The reader moves the cursor past the closing bracket and line end. The cursor points
        // into text, so the buffer must not be freed before this check.
        EXPECT_EQ(*cursor, '\0');
        freemem(text);
    }
}

TEST_F(SchemeTest, SchemeTextReading)
{
    struct Case {
        const char* text;
        int result;
        const char* name;
        std::vector<uint32_t> user;                 // the first colours
        std::vector<std::pair<int32_t, uint32_t>> window; // index, value
    };
    // User slots that the text does not fill hold this mark, which is how the end of a shorter
    // list is recognised.
    const uint32_t end = UI_COLOR_BLACK_RGB;
    // Values run on from one .Window line to the next. In Short, 01 to 05 fill 16 to 20 and 06
    // lands on 21; in Late, twenty 01 values fill 16 to 35, so AA reaches 36 and BB 37. Long has
    // 27 values and then three more: 00 and 07 still go to 43 and 44, and the 30th makes the call
    // fail.
    const Case cases[] = {
        // Values for 16-21 only: 37 takes 20's and 36 takes 21's.
        {"(Scheme Short\n (.Window 0102030405\n(.Window 06)\n)\n", 0, "Short", {},
         {{16, 1}, {20, 5}, {21, 6}, {36, 6}, {37, 5}, {22, 0}}},
        // A later value for 36 or 37 replaces the copies.
        {"(Scheme Late\n(.Window 0101010101010101010101010101010101010101AABB)\n)\n", 0, "Late", {},
         {{20, 1}, {21, 1}, {36, 0xAA}, {37, 0xBB}}},
        // Two user colours leave the other six at the end mark.
        {"junk line\n(Scheme Two Users\n  (.User  FF000000FF00)\n)", 0, "Two Users",
         {ui_color_rgb(255, 0, 0), ui_color_rgb(0, 255, 0), end, end, end, end, end, end}, {}},
        // Lower-case digits read as hexadecimal.
        {"(Scheme lower\n(.User ffffe1)\n(.Window 0a0b)\n)", 0, "lower", {ui_color_rgb(255, 255, 225), end},
         {{16, 0x0A}, {17, 0x0B}}},
        // A 30th window value, across lines.
        {"(Scheme Long\n(.Window 0F07080007000F080700040F8000040F070807070007070707070C)\n(.Window 000708)\n)", -1, "Long",
         {}, {{43, 0x00}, {44, 0x07}}},
        // No scheme line: the name stays.
        {"(.User FFFFFF)\n", 0, "kept", {}, {}},
        {"", -1, "kept", {}, {}},
    };
    for (const Case& c : cases) {
        ui_color_scheme scheme{};
        // A name set beforehand shows whether the reader wrote one: it survives when the text has
        // no scheme line.
        scheme.name = "kept";
        const char* cursor = c.text;
        EXPECT_EQ(_ui_color_parse_scheme(&cursor, &scheme), c.result) << c.text;
        EXPECT_STREQ(scheme.name, c.name) << c.text;
        for (size_t i = 0; i < c.user.size(); ++i)
            EXPECT_EQ(scheme.user[i], c.user[i]) << c.text << " user " << i;
        // Cases list just the indexes of interest; the subtraction turns colour index 16 into
        // array element 0.
        for (const auto& [index, value] : c.window)
            EXPECT_EQ(scheme.window[index - UI_COLOR_WINDOW_FIRST], value) << c.text << " index " << index;
    }
    ui_color_scheme scheme{};
    // A null text behind a valid cursor and a null cursor are two separate refusals.
    const char* none = nullptr;
    EXPECT_EQ(_ui_color_parse_scheme(&none, &scheme), -1);
    EXPECT_EQ(_ui_color_parse_scheme(nullptr, &scheme), -1);
}

TEST_F(SchemeTest, ReadingStopsAfterOneScheme)
{
    const char* text = "(Scheme A\n(.User 010203)\n)\n(Scheme B\n(.User 040506)\n)\n";
    ui_color_scheme scheme{};
    ASSERT_EQ(_ui_color_parse_scheme(&text, &scheme), 0);
    EXPECT_STREQ(scheme.name, "A");
    // The second call goes on where the first left the cursor and overwrites the same struct, so
    // both name and colours must now be those of B.
    ASSERT_EQ(_ui_color_parse_scheme(&text, &scheme), 0);
    EXPECT_STREQ(scheme.name, "B");
    EXPECT_EQ(scheme.user[0], ui_color_rgb(4, 5, 6));
}

TEST_F(SchemeTest, HighContrastSwitchMarksASystemChange)
{
    start(17);
    ASSERT_EQ(_ui_color_system_changed(), 0);
    // A switch between two ordinary schemes leaves the system flag alone; entering a high contrast
    // one raises it.
    ASSERT_EQ(_ui_color_set_scheme("Teal"), 0);
    EXPECT_EQ(_ui_color_system_changed(), 0);
    EXPECT_EQ(_ui_color_is_high_contrast(0), 0);
    ASSERT_EQ(_ui_color_set_scheme("High Contrast #1"), 0);
    EXPECT_EQ(_ui_color_system_changed(), 1);
    EXPECT_EQ(_ui_color_is_high_contrast(0), 1);
    // The argument changes the answer: with the same scheme current, 0 gives 1 and 1 gives 0.
    EXPECT_EQ(_ui_color_is_high_contrast(1), 0);
    struct Case {
        const char* name;
        int high;
    };
    // The test is a case-sensitive prefix match that includes the trailing space, so "High
    // Contrast " passes and "High Contrast" does not.
    const Case names[] = {{"High Contrast #1", 1}, {"High Contrast ", 1}, {"High Contrast", 0},
                          {"high contrast #1", 0}, {nullptr, 0}};
    for (const Case& c : names)
        EXPECT_EQ(_ui_color_is_high_contrast_name(c.name), c.high) << (c.name ? c.name : "null");
}

TEST_F(SchemeTest, ApplyingASchemeSetsWindowAndUserColours)
{
    start(17);
    ui_color_scheme scheme{};
    scheme.name = "Mine";
    scheme.user[0] = ui_color_rgb(1, 2, 3);
    // The remaining slots get the end mark, because a zeroed slot would count as a colour.
    for (int32_t n = 1; n < UI_SCHEME_USER_COUNT; ++n)
        scheme.user[n] = UI_COLOR_BLACK_RGB;
    for (uint32_t& value : scheme.window)
        value = 7;
    scheme.window[4] = 0x80;                       // 20: the scheme's first user colour
    scheme.window[5] = ui_color_rgb(9, 8, 7);      // 21: a colour of its own
    EXPECT_EQ(_ui_color_scheme_is_user("Mine"), 0);
    ASSERT_EQ(_ui_color_add_scheme(&scheme), 0);
    EXPECT_EQ(_ui_color_scheme_is_user("Mine"), 1);
    EXPECT_EQ(_ui_color_scheme_is_user("Standard"), 0);
    ASSERT_EQ(_ui_color_set_scheme("Mine"), 0);
    EXPECT_EQ(_ui_color_colors_changed(), 1);
    const int32_t* map = _ui_krn_color_get_index_map();
    // Window value 0x80 selects user colour 0, which the current scheme keeps at table entry 136;
    // the lookup of 20 then follows the map to 1, 2, 3.
    EXPECT_EQ(map[20], 136);
    EXPECT_EQ(_ui_krn_color_lookup(20), static_cast<int32_t>(ui_color_rgb(1, 2, 3)));
    // A direct colour has no palette entry to point at, so the map holds -1 and the lookup must
    // take the colour itself.
    EXPECT_EQ(map[21], -1);
    EXPECT_EQ(_ui_krn_color_lookup(21), static_cast<int32_t>(ui_color_rgb(9, 8, 7)));
    EXPECT_EQ(_ui_color_set_scheme(""), -1);
    EXPECT_EQ(_ui_color_set_scheme("Nothing"), -1);
    // A scheme left zeroed has a null name, and both adding and fetching need one.
    ui_color_scheme unnamed{};
    EXPECT_EQ(_ui_color_add_scheme(&unnamed), -1);
    EXPECT_EQ(_ui_color_get_scheme_colors(&unnamed), -1);
}

TEST_F(SchemeTest, TemporarySchemeGivesTheWindowColoursBackAndKeepsItsUserColours)
{
    start(17);
    const int32_t* table = _ui_krn_color_get_table();
    // The table pointer is live, so the values are copied out before the scheme touches them; the
    // + 1 makes the last window index part of the range.
    std::vector<int32_t> before(table + UI_COLOR_WINDOW_FIRST, table + UI_COLOR_WINDOW_LAST + 1);
    ASSERT_EQ(_ui_krn_set_temp_color_scheme("Plum", 1), 0);
    EXPECT_EQ(_ui_krn_color_lookup(UI_COLOR_WINDOW_FIRST), static_cast<int32_t>(ui_color_rgb(0xD8, 0xD0, 0xC8)));
    EXPECT_EQ(_ui_krn_color_lookup(128), static_cast<int32_t>(ui_color_rgb(0xD8, 0xD0, 0xC8)));
    // Passing 0 undoes the window part alone: entry 128, the first temporary user colour, still
    // holds Plum's value afterwards.
    ASSERT_EQ(_ui_krn_set_temp_color_scheme("Plum", 0), 0);
    EXPECT_EQ(std::vector<int32_t>(table + UI_COLOR_WINDOW_FIRST, table + UI_COLOR_WINDOW_LAST + 1), before);
    EXPECT_EQ(_ui_krn_color_lookup(128), static_cast<int32_t>(ui_color_rgb(0xD8, 0xD0, 0xC8)));
    // The end mark and the colours after it are set to white.
    ASSERT_EQ(_ui_krn_set_temp_color_scheme("Storm", 1), 0);
    // Temporary user colours occupy 128 to 135. Entries 130 and 135 are the third and the last of
    // these eight, so Storm's list has ended by the third.
    EXPECT_EQ(_ui_krn_color_lookup(130), 0x01FFFFFF);
    EXPECT_EQ(_ui_krn_color_lookup(135), 0x01FFFFFF);
    EXPECT_EQ(_ui_krn_set_temp_color_scheme("Nothing", 1), -1);
}

} // namespace
