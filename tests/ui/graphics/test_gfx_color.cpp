// The colour table and manager over the no-graphics driver row, and the
// Windows row against the test display.
#include "ui/graphics/gfx_color.h"

#include "platform/display/plat_screen.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// On the Windows display device "Standard" stays current, so the table is
// the start's own.
struct ColorTest : GraphicsTest {
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The base SetUp puts the settings back to their defaults, so the device is chosen after
        // it, and before the colour start that is to run with it. The display kind stays
        // UI_DISPLAY_NONE, which selects the no-graphics row.
        graphics_test_settings().display_device = 17;
        ASSERT_EQ(_ui_color_init(), 0);
    }
};

TEST_F(ColorTest, NoColourValuesDrawAsTheFixedPaleYellow)
{
    const int32_t pale = static_cast<int32_t>(ui_color_rgb(253, 236, 165));
    EXPECT_EQ(_ui_color_to_native(UI_COLOR_TRANSPARENT), pale);
    EXPECT_EQ(_ui_color_to_native(UI_COLOR_NONE), pale);
    // In this row a native colour is the RGB value itself, so it passes unchanged, while a small
    // number such as 9 is an index and is looked up in the table.
    EXPECT_EQ(_ui_color_to_native(static_cast<int32_t>(ui_color_rgb(1, 2, 3))),
              static_cast<int32_t>(ui_color_rgb(1, 2, 3)));
    EXPECT_EQ(_ui_color_to_native(9), static_cast<int32_t>(ui_color_rgb(255, 0, 0)));
}

TEST_F(ColorTest, LookupOutsideTheTableGivesEntryZero)
{
    // An alias that works shows, at the end of the test, that lookups inside the table do not fall
    // back to entry zero as well.
    ASSERT_EQ(_ui_color_set_alias(50, 12), 0);
    const int32_t black = _ui_krn_color_lookup(0);
    // The first index past either end and one farther out. The caller gets a usable colour and no
    // error, so a bad index cannot be told from a request for entry 0.
    for (int32_t index : {256, 300, -1, -200})
        EXPECT_EQ(_ui_krn_color_lookup(index), black) << index;
    EXPECT_EQ(_ui_krn_color_lookup(50), _ui_krn_color_lookup(12));
}

TEST_F(ColorTest, NoGraphicsStartsAtDepth24WithBlackUserColours)
{
    EXPECT_EQ(_ui_krn_color_get_depth(), 24);
    const int32_t* table = _ui_krn_color_get_table();
    ASSERT_NE(table, nullptr);
    for (int32_t i = UI_COLOR_USER_FIRST; i <= UI_COLOR_USER_LAST; ++i)
        EXPECT_EQ(static_cast<uint32_t>(table[i]), UI_COLOR_BLACK_RGB) << i;
    // The map tells which index an entry takes its colour from. The basic colours tested follow
    // themselves, 20 follows 7, and -1 marks an entry with a colour of its own, such as 45 or the
    // user colour 128.
    const int32_t* map = _ui_krn_color_get_index_map();
    struct Case {
        int32_t index;
        int32_t follows;
    };
    const Case cases[] = {{0, 0}, {15, 15}, {16, 15}, {20, 7}, {26, 4}, {42, 12}, {44, 8}, {45, -1}, {128, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(map[c.index], c.follows) << c.index;
    EXPECT_EQ(table[UI_COLOR_LINK_TEXT], static_cast<int32_t>(ui_color_rgb(0, 0, 255)));
}

TEST_F(ColorTest, AnAliasFollowsWhatItsTargetFollowedWhenItWasSet)
{
    // At this moment 21 follows 0, and that 0 is what 20 records, not 21. Aliases are settled when
    // they are set and form no chain, so sending 21 to 136 on the next line leaves 20 where it
    // was.
    ASSERT_EQ(_ui_color_set_alias(20, 21), 0);
    ASSERT_EQ(_ui_color_set_alias(21, 136), 0);
    const int32_t* map = _ui_krn_color_get_index_map();
    EXPECT_EQ(map[20], 0);
    // A user colour can be followed although it holds a colour of its own; the link is what lets a
    // later _ui_color_set_user reach the alias.
    EXPECT_EQ(map[21], 136);
    EXPECT_EQ(_ui_krn_color_lookup(20), _ui_krn_color_lookup(0));
    // A target with a colour of its own gives its colour, not a link.
    ASSERT_EQ(_ui_color_set_alias(60, 20), 0);
    ASSERT_EQ(_ui_color_set_alias(61, 255), 0);
    // 60 was pointed at 20 and records the 0 that 20 follows.
    EXPECT_EQ(map[60], 0);
    EXPECT_EQ(map[61], -1);
}

TEST_F(ColorTest, IndexRangesAreRefused)
{
    struct Case {
        int32_t index;
        int32_t target;
        int result;
    };
    // Aliases may be set for 16 to 127 and 144 to 255. The basic colours 0 to 15 are fixed, and
    // the user colours 128 to 143 between the two ranges take RGB values instead. A target may be
    // an index from 0 to 255. The cases stand on both sides of these limits.
    const Case aliases[] = {{15, 3, -1}, {16, 3, 0}, {127, 3, 0}, {128, 3, -1}, {143, 3, -1},
                            {144, 3, 0}, {255, 3, 0}, {256, 3, -1}, {20, -1, -1}, {20, 256, -1}};
    for (const Case& c : aliases)
        EXPECT_EQ(_ui_color_set_alias(c.index, c.target), c.result) << c.index << " " << c.target;
    // _ui_color_set_user takes just the range that aliases leave out, so 127 and 144 are the
    // nearest indices it refuses.
    for (int32_t index : {127, 144, -1})
        EXPECT_EQ(_ui_color_set_user(index, ui_color_rgb(1, 1, 1)), -1) << index;
    // Reset has a wider range than either setter: from 16 up to 255, user colours included.
    for (int32_t index : {15, 256})
        EXPECT_EQ(_ui_color_reset(index), -1) << index;
}

TEST_F(ColorTest, UserColourMarksAChangeOnlyWhenAnIndexFollowsIt)
{
    ASSERT_EQ(_ui_color_colors_changed(), 0);
    // Nothing follows 130 yet, so its new colour is stored without asking for a refresh.
    ASSERT_EQ(_ui_color_set_user(130, ui_color_rgb(10, 20, 30)), 0);
    EXPECT_EQ(_ui_color_colors_changed(), 0);
    EXPECT_EQ(_ui_krn_color_lookup(130), static_cast<int32_t>(ui_color_rgb(10, 20, 30)));
    uint32_t rgb = 0;
    ASSERT_EQ(_ui_color_get_rgb(130, &rgb), 0);
    EXPECT_EQ(rgb, ui_color_rgb(10, 20, 30));

    // Two followers, so that an update stopping at the first one would show.
    ASSERT_EQ(_ui_color_set_alias(70, 130), 0);
    ASSERT_EQ(_ui_color_set_alias(71, 130), 0);
    ASSERT_EQ(_ui_color_set_user(130, ui_color_rgb(40, 50, 60)), 0);
    EXPECT_EQ(_ui_color_colors_changed(), 1);
    // Setting the user colour rewrites the entries of its followers too: a lookup reads the colour
    // from the entry, and no second call to _ui_color_set_alias is needed.
    EXPECT_EQ(_ui_krn_color_lookup(70), static_cast<int32_t>(ui_color_rgb(40, 50, 60)));
    EXPECT_EQ(_ui_krn_color_lookup(71), static_cast<int32_t>(ui_color_rgb(40, 50, 60)));
}

TEST_F(ColorTest, ResetGivesTheDefaultsBack)
{
    ASSERT_EQ(_ui_color_set_alias(22, 9), 0);
    EXPECT_EQ(_ui_color_is_modified(22), 1);
    ASSERT_EQ(_ui_color_reset(22), 0);
    EXPECT_EQ(_ui_color_is_modified(22), 0);
    // Reset restores the link as well as the colour: 22 follows 15 again, which is white, instead
    // of the 9 set above.
    EXPECT_EQ(_ui_krn_color_get_index_map()[22], 15);
    uint32_t rgb = 0;
    ASSERT_EQ(_ui_color_get_rgb(22, &rgb), 0);
    EXPECT_EQ(rgb, ui_color_rgb(255, 255, 255));

    // Resetting a user colour takes its followers along.
    ASSERT_EQ(_ui_color_set_user(131, ui_color_rgb(1, 2, 3)), 0);
    ASSERT_EQ(_ui_color_set_alias(80, 131), 0);
    ASSERT_EQ(_ui_color_reset(131), 0);
    // The alias itself survives the reset of its target: 80 still follows 131, and both now hold
    // the black that user colours start with.
    EXPECT_EQ(_ui_krn_color_lookup(80), _ui_krn_color_lookup(131));
    EXPECT_EQ(static_cast<uint32_t>(_ui_krn_color_lookup(131)), UI_COLOR_BLACK_RGB);
    EXPECT_EQ(_ui_color_is_modified(131), 0);
}

TEST_F(ColorTest, ReductionPaletteHoldsTheCubeAndTheBasicColours)
{
    const uint32_t* palette = nullptr;
    const int32_t* identity = nullptr;
    const int32_t* first = nullptr;
    const int32_t* second = nullptr;
    const int32_t* cube = nullptr;
    ASSERT_EQ(_ui_color_get_palette_tables(&palette, &identity, &first, &second, &cube), 0);
    struct Case {
        int32_t entry;
        uint32_t rgb;
    };
    // The cube has 6 * 6 * 6 = 216 entries, from 20 (black) to 235 (white). A step of red is worth
    // 36, so full red is 20 + 5 * 36 = 200. The basic colours lie on both sides of it, in two
    // copies: colour 7 is entry 11 and colour 8 entry 244 in the first, colour 1 is entry 13 and
    // colour 15 entry 243 in the second. The outermost entries hold plain 0, not an RGB value.
    const Case cases[] = {
        {200, ui_color_rgb(255, 0, 0)},   {20, ui_color_rgb(0, 0, 0)},       {235, ui_color_rgb(255, 255, 255)},
        {4, ui_color_rgb(0, 0, 0)},       {11, ui_color_rgb(192, 192, 192)}, {244, ui_color_rgb(128, 128, 128)},
        {251, ui_color_rgb(255, 255, 255)}, {13, ui_color_rgb(128, 0, 0)},   {243, ui_color_rgb(255, 255, 255)},
        {0, 0},                           {255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palette[c.entry], c.rgb) << c.entry;
    EXPECT_EQ(identity[77], 77);
    // These tables lead from a basic colour to its palette entry, one table for each copy: colour
    // 8 is the grey at 244 in the first, colour 15 the white at 243 in the second.
    EXPECT_EQ(first[8], 244);
    EXPECT_EQ(second[15], 243);
    // The last of the 216 cube colours: 20 + 215 = 235.
    EXPECT_EQ(cube[215], 235);
}

TEST_F(ColorTest, ValueNames)
{
    struct Case {
        int32_t color;
        const char* name;
    };
    // A user colour is named by its place in its own range, so 130 gives 130 - 128 = 2. An index
    // without a name gives its number, as 38 does, and a value that is neither an index nor an RGB
    // colour gives the bad name.
    const Case cases[] = {
        {0, "UI_COLOR_BLACK"},
        {21, "UI_COLOR_WINDOW_TEXT"},
        {38, "UI_COLOR_38"},
        {130, "UI_USER_DEFINED_COLOR (2)"},
        {255, "UI_COLOR_TRANSPARENT"},
        {-1, "UI_BAD_COLOR"},
        {static_cast<int32_t>(ui_color_rgb(1, 2, 3)), "UI_COLOR_RGB (1, 2, 3)"},
        {static_cast<int32_t>(ui_color_rgb(1, 2, 3) | UI_COLOR_TRANSPARENT_BIT), "UI_COLOR_TRANSPARENT_RGB (1, 2, 3)"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(_ui_color_value_name(c.color), c.name);
}

// On the test display, against the platform's system colours.
struct WindowsColorTest : GraphicsTest {
    void SetUp() override
    {
        // Checked before anything is set up, so that without a display the toolkit is not started
        // at all.
        if (!have_display())
            GTEST_SKIP() << "no X display";
        // The display's stock fonts come from the project's fonts only.
        setenv("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF, 1);
        GraphicsTest::SetUp();
        graphics_test_settings().display_device = 17;
        // The base SetUp sets the kind to UI_DISPLAY_NONE and the device to its default, so both
        // are set after it. The colour start comes last because the kind decides which row fills
        // the table.
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        ASSERT_EQ(_ui_color_init(), 0);
    }
};

TEST_F(WindowsColorTest, SystemColoursFillTheWindowColours)
{
    // The test display's 32 bits a pixel are true colours.
    EXPECT_EQ(_ui_krn_color_get_depth(), 32);
    EXPECT_EQ(_ui_krn_color_lookup(UI_COLOR_WINDOW_BACKGROUND), static_cast<int32_t>(plat_get_sys_color(15)));
    // Native colours here keep red in the low byte: link blue is 0x00FF0000 and the red of index 9
    // is 0x000000FF. They carry no RGB bit, so the black of a user colour is plain 0.
    EXPECT_EQ(_ui_krn_color_lookup(UI_COLOR_LINK_TEXT), 0x00FF0000);
    EXPECT_EQ(_ui_krn_color_lookup(9), 0x000000FF);
    EXPECT_EQ(_ui_krn_color_lookup(130), 0);
    uint32_t rgb = 0;
    ASSERT_EQ(_ui_color_get_rgb(UI_COLOR_WINDOW_TEXT, &rgb), 0);
    EXPECT_EQ(rgb, (plat_get_sys_color(8) & 0xFFFFFF) | UI_COLOR_RGB_BIT);
    // The conversion swaps the outer bytes and adds or drops the RGB bit: 0x00332211 has red 0x11,
    // green 0x22 and blue 0x33. The next line goes the opposite way and gets the same number back.
    EXPECT_EQ(_ui_color_from_native(0x00332211), static_cast<int32_t>(ui_color_rgb(0x11, 0x22, 0x33)));
    EXPECT_EQ(_ui_color_to_native(static_cast<int32_t>(ui_color_rgb(0x11, 0x22, 0x33))), 0x00332211);
}

TEST_F(WindowsColorTest, SystemColourChangeKeepsTheApplicationsColours)
{
    // Both pointers lead to the live tables, so the values read after the handler has run are the
    // ones it wrote.
    int32_t* table = _ui_krn_color_get_table();
    int32_t* defaults = _ui_krn_color_get_default_table();
    // The application changed the background; the sunken background still
    // holds what the system gave before the change.
    ASSERT_EQ(_ui_color_set_alias(UI_COLOR_WINDOW_BACKGROUND, 9), 0);
    const int32_t changed = table[UI_COLOR_WINDOW_BACKGROUND];
    // The same made-up value goes into both tables, so entry 22 still equals its default and does
    // not count as the application's change. The background differs from its default, and that is
    // why the handler keeps it.
    table[22] = defaults[22] = 0x00123456;

    EXPECT_EQ(_ui_color_sys_color_change_handler(nullptr, 0x0015, 0, 0), 0);
    EXPECT_EQ(table[UI_COLOR_WINDOW_BACKGROUND], changed);
    EXPECT_EQ(table[22], static_cast<int32_t>(plat_get_sys_color(5)));
    // The default follows the system too, so a later reset gives the new system colour and not the
    // old one.
    EXPECT_EQ(defaults[22], static_cast<int32_t>(plat_get_sys_color(5)));
    // The handler only leaves its marks; the refresh is the work of _ui_color_refresh_all, which
    // clears them.
    EXPECT_EQ(_ui_color_colors_changed(), 1);
    EXPECT_EQ(_ui_color_system_changed(), 1);
}

// The refresh over recording fills of the layers above: two devices, one
// realised, each with two components.
struct RefreshTest : ColorTest {
    void SetUp() override
    {
        ColorTest::SetUp();
        ui_fill_log().calls.clear();
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        // This table replaces the one GraphicsTest installed, so the device kind has to be
        // answered here again.
        queries.display_device_kind = [] { return graphics_test_settings().display_device; };
        queries.is_realized = [](db_handle device) { return std::string(db_key_name(device)) == "shown" ? 1 : 0; };
        shown = db_add_subkey(root, "shown", DB_KEYCLASS_PLAIN);
        hidden = db_add_subkey(root, "hidden", DB_KEYCLASS_PLAIN);
        ui_img_queries images{};
        images.size = sizeof images;
        images.image_refresh_all = [] { ui_fill_detail::note("image_refresh_all"); return 0; };
        _ui_img_set_queries(&images);
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.global_invoke = [](int32_t action) { ui_fill_detail::note("global_invoke:" + std::to_string(action)); return 0; };
        _ui_loop_set_queries(&loop);
        ui_res_queries resources{};
        resources.size = sizeof resources;
        // The list is allocated with getmem and handed over; the fixture keeps no pointer to it,
        // so freeing it falls to the caller. The device that is not realised comes first, so the
        // refresh has to pass over it to reach the other.
        resources.list_devices = [](db_handle** devices) {
            *devices = static_cast<db_handle*>(getmem(2 * sizeof(db_handle)));
            (*devices)[0] = db_key_by_name("/UI/hidden");
            (*devices)[1] = db_key_by_name("/UI/shown");
            return int32_t{2};
        };
        resources.descend = [](db_handle root_key, db_handle*, int (*)(db_handle, void*),
                               int (*visitor)(db_handle, void*), void* data) {
            // The empty name is the device itself, so it is visited ahead of its two children. The
            // expected logs below rely on this order.
            for (const char* name : {"", "/first", "/second"})
                (void)visitor(db_key_by_name((std::string(db_key_path(root_key)) + name).c_str()), data);
            return 0;
        };
        _ui_res_set_queries(&resources);
        queries.refresh_colors = [](db_handle component, int32_t level) {
            ui_fill_detail::note(std::string("refresh:") + db_key_name(component) + ":" + std::to_string(level));
            return 1;
        };
        // Installed only now because refresh_colors was added to the same table just above.
        _ui_krn_set_queries(&queries);
        ui_style_queries style{};
        style.size = sizeof style;
        style.style_init = [](int32_t look) { ui_fill_detail::note("style_init:" + std::to_string(look)); return 0; };
        _ui_style_set_queries(&style);
        (void)db_add_subkey(shown, "first", DB_KEYCLASS_PLAIN);
        (void)db_add_subkey(shown, "second", DB_KEYCLASS_PLAIN);
        (void)db_add_subkey(hidden, "first", DB_KEYCLASS_PLAIN);
        // Marks an earlier test of this process left.
        (void)_ui_color_refresh_all();
        // The refresh that clears old marks may itself leave notes, so the log is emptied after
        // it.
        ui_fill_log().calls.clear();
    }
    void TearDown() override
    {
        // Takes out the tables set here before the base fixture closes down; the kernel's table is
        // taken out by GraphicsTest.
        _ui_img_set_queries(nullptr);
        _ui_loop_set_queries(nullptr);
        _ui_res_set_queries(nullptr);
        _ui_style_set_queries(nullptr);
        ColorTest::TearDown();
    }
    db_handle shown = DB_HANDLE_ERROR;
    db_handle hidden = DB_HANDLE_ERROR;
};

TEST_F(RefreshTest, ColourChangesRefreshTheRealisedDevicesAtLevelOne)
{
    ASSERT_EQ(_ui_color_refresh_all(), 0);
    // With no mark set, a refresh does nothing at all, not even for the images.
    EXPECT_TRUE(ui_fill_log().calls.empty());
    ASSERT_EQ(_ui_color_set_alias(22, 9), 0);
    ASSERT_EQ(_ui_color_refresh_all(), 0);
    // Images are refreshed first and the loop is told next, before any component. The device then
    // comes ahead of its children, and "hidden" is absent because it is not realised.
    EXPECT_EQ(ui_fill_log().calls, (std::vector<std::string>{"image_refresh_all", "global_invoke:74", "refresh:shown:1",
                                                            "refresh:first:1", "refresh:second:1"}));
    // The mark is cleared, so another refresh would do as little as the first one did.
    EXPECT_EQ(_ui_color_colors_changed(), 0);
}

TEST_F(RefreshTest, SystemChangesSetTheStylesUpAgainAtLevelThree)
{
    ASSERT_EQ(_ui_color_mark_system_changed(), 0);
    ASSERT_EQ(_ui_color_refresh_all(), 0);
    // A system change puts the style start ahead of the rest, with look 0 from the test settings,
    // and raises the level passed to the components from 1 to 3.
    EXPECT_EQ(ui_fill_log().calls,
              (std::vector<std::string>{"style_init:0", "image_refresh_all", "global_invoke:74", "refresh:shown:3",
                                        "refresh:first:3", "refresh:second:3"}));
    // One refresh clears both marks, so the system change does not lead to a second round at level
    // 1.
    EXPECT_EQ(_ui_color_system_changed(), 0);
    EXPECT_EQ(_ui_color_colors_changed(), 0);
}

} // namespace
