// The rows of the system settings table and the language mappings.
#include "ui/platform/plat_settings.h"

#include <cstdlib>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_registry.h"
#include "tests/support/saved_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/saved_keymap.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/platform/platform_fixture.h"
#include "ui/platform/plat_start.h"

namespace {

// Points the registry layer at an empty scratch directory through KVX_REGISTRY_DIR, so a test
// first sees the answers for absent values, then writes its own through the helpers and reads them
// back through row 2 of the settings table.
struct RegistryTest : ::testing::Test {
    void SetUp() override
    {
        // ASSERT leaves SetUp at once, so the registry variable is not set to an empty path.
        ASSERT_FALSE(scratch.path().empty());
        plat_env_set("KVX_REGISTRY_DIR", scratch.path().c_str());
        row = _ui_system_settings_row(2);
    }

    // Stores text as a PLAT_REG_SZ value under the current user, creating the key when it is
    // missing. A later call with the same name replaces the value, which the tests use to change a
    // setting between reads.
    void set_text(const char16_t* key_path, const char16_t* name, const char16_t* text)
    {
        PlatHKey key = open(key_path);
        // The size is in bytes and counts the terminating zero: u"250" gives (3 + 1) * 2 = 8.
        const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
        ASSERT_EQ(plat_reg_set_value_ex_w(key, name, 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(text),
                                          static_cast<uint32_t>(bytes)),
                  0);
        plat_reg_close_key(key);
    }
    // Stores the four bytes of value as a PLAT_REG_DWORD. It puts a value of the wrong type under
    // a name that the settings row reads as text.
    void set_dword(const char16_t* key_path, const char16_t* name, uint32_t value)
    {
        PlatHKey key = open(key_path);
        ASSERT_EQ(plat_reg_set_value_ex_w(key, name, 0, PLAT_REG_DWORD, reinterpret_cast<const uint8_t*>(&value),
                                          sizeof value),
                  0);
        plat_reg_close_key(key);
    }
    // Creates or opens a key for the two setters; the caller owns the handle and must close it.
    // The check is an EXPECT because gtest's ASSERT can return only from a void function. The
    // handle starts null, so a failed call does not hand back an uninitialised one.
    PlatHKey open(const char16_t* key_path)
    {
        PlatHKey key = nullptr;
        EXPECT_EQ(plat_reg_create_key_ex_w(PLAT_HKEY_CURRENT_USER, key_path, 0, nullptr, 0, PLAT_KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr),
                  0);
        return key;
    }

    ScratchDir scratch;
    const ui_system_settings_table* row = nullptr;
};


} // namespace

TEST(SettingsRowTest, TheNoGraphicsRowAnswersItsFixedValues)
{
    platform_fill_install();
    // An arbitrary language put into the fixture's fill, so that the 7 read from keyboard_language
    // below must come from there and not from a constant in the row.
    platform_fill().language = 7;
    const ui_system_settings_table* row = _ui_system_settings_row(0);
    ASSERT_NE(row, nullptr);
    // Both sizes start at 0, so the 1000s below prove that the call wrote them.
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(row->screen_size(&width, &height), 0);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 1000);
    ui_rect drag{};
    EXPECT_EQ(row->drag_rect(&drag), 0);
    // The drag box is centred on the origin: it starts at -5 and is 10 wide, so it reaches 5
    // pixels to either side.
    EXPECT_EQ(drag.x, -5);
    EXPECT_EQ(drag.y, -5);
    EXPECT_EQ(drag.width, 10);
    EXPECT_EQ(drag.height, 10);
    EXPECT_EQ(row->scrollbar_width(), 16);
    EXPECT_EQ(row->display_config(), 18);
    EXPECT_EQ(row->keyboard_language(), 7);
    ui_rect work{};
    ui_rect monitors[2] = {};
    ui_rect works[2] = {};
    EXPECT_EQ(row->monitors(&work, monitors, works), 1);
    // The overall work area, the monitor and its work area are the same rectangle, matching the
    // 1000 by 1000 of screen_size.
    for (const ui_rect& r : {work, monitors[0], works[0]}) {
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, 1000);
        EXPECT_EQ(r.height, 1000);
    }
    // Starts at -1 and must still be -1 after the call: menu_metrics reports success here without
    // writing its output, so a caller has to set its own default first. The other two outputs may
    // be null.
    int32_t bar = -1;
    EXPECT_EQ(row->menu_metrics(&bar, nullptr, nullptr), 0);
    EXPECT_EQ(bar, -1);
    EXPECT_EQ(row->beep(0), 0);
    // These slots are null pointers in this row, so code that goes through the table has to test
    // them before calling.
    EXPECT_EQ(row->play_sound, nullptr);
    EXPECT_EQ(row->platform_query, nullptr);
    EXPECT_EQ(row->dpi_scale, nullptr);
    EXPECT_EQ(row->effect, nullptr);
    EXPECT_EQ(row->drop_shadow, nullptr);
    EXPECT_EQ(_ui_system_settings_row(4), nullptr);
    // The kernel reaches the rows through the platform table.
    EXPECT_EQ(_ui_system_settings(0), nullptr);
    // Before this call the platform table answers null for row 0; afterwards it hands out the same
    // row pointers as the direct lookup.
    _ui_platform_start();
    EXPECT_EQ(_ui_system_settings(0), row);
    EXPECT_EQ(_ui_system_settings(2), _ui_system_settings_row(2));
    // Takes the queries out of the platform table again, because the table outlives this test and
    // the null check above relies on finding it unset.
    _ui_plat_set_queries(nullptr);
    platform_fill_remove();
}

TEST(SettingsRowTest, TheWindowsRowAnswersTheWindowSystem)
{
    // Must be constructed before the variable is removed, since it has to see the old value in
    // order to give it back at the end of the test.
    const SavedEnv display_env{"DISPLAY"};
    plat_env_unset("DISPLAY");
    platform_use_test_fonts();
    const ui_system_settings_table* row = _ui_system_settings_row(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->platform_look(), 8); // "X Windows"
    EXPECT_EQ(row->look_and_feel(), 6);
    EXPECT_EQ(row->overlay_plane(), 1);
    // Compared with the message layer's own metric and not with a number, so the test holds
    // whatever width that layer reports.
    EXPECT_EQ(row->scrollbar_width(), plat_get_system_metrics(PLAT_SM_CXVSCROLL));
    ui_rect drag{};
    EXPECT_EQ(row->drag_rect(&drag), 0);
    EXPECT_EQ(drag.width, plat_get_system_metrics(PLAT_SM_CXDRAG));
    // The box is centred by integer division, so an odd width rounds towards zero: widths 4 and 5
    // both give x = -2.
    EXPECT_EQ(drag.x, -(drag.width / 2));
    EXPECT_EQ(row->play_sound, nullptr);
    EXPECT_EQ(row->platform_query, nullptr);
    EXPECT_EQ(row->dpi_scale(256) > 0, true);
    // Without a display the layer answers one primary monitor.
    ui_rect monitors[4] = {};
    // The work area outputs are null here: a caller may ask for the monitor rectangles alone.
    EXPECT_EQ(row->monitors(nullptr, monitors, nullptr), 1);
    EXPECT_EQ(monitors[0].width, plat_get_system_metrics(PLAT_SM_CXSCREEN));
}

TEST(SettingsRowTest, EffectsFollowTheAnimationAndFadeParameters)
{
    const ui_system_settings_table* row = _ui_system_settings_row(2);
    // kind goes to effect and tooltip_fade is the system parameter set before the call; want is
    // the expected return value, slide and fade the expected outputs.
    struct Case {
        int32_t kind;
        bool tooltip_fade;
        int want;
        int32_t slide;
        int32_t fade;
    };
    // The first two rows differ only in the tooltip fade: kind 1 answers 1 both times, but the
    // outputs swap from slide 1, fade 0 to slide 0, fade 1. Kind 8 slides even with the fade on,
    // and kinds 4 and 16 answer 0 with both outputs 0.
    const Case cases[] = {
        {1, false, 1, 1, 0}, {1, true, 1, 0, 1}, {2, true, 1, 0, 1},
        {4, true, 0, 0, 0}, // selection fade is off
        {8, true, 1, 1, 0}, {16, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The flag travels in the pointer argument itself, not behind it: false is passed as null
        // and true as the address 1. It is set anew for each case because the parameter persists
        // between calls.
        ASSERT_NE(plat_system_parameters_info_w(PLAT_SPI_SETTOOLTIPFADE, 0,
                                                reinterpret_cast<void*>(uintptr_t{c.tooltip_fade}), 0),
                  0);
        // Declared inside the loop so that an output left over from the previous case cannot
        // satisfy the checks.
        int32_t slide = 0;
        int32_t fade = 0;
        EXPECT_EQ(row->effect(c.kind, &slide, &fade), c.want) << c.kind;
        EXPECT_EQ(slide, c.slide) << c.kind;
        EXPECT_EQ(fade, c.fade) << c.kind;
    }
}

TEST(SettingsLanguageTest, KeyboardLanguagesMapToToolkitIds)
{
    struct Case {
        uint32_t identifier;
        int32_t language;
    };
    // The low ten bits of an identifier are the primary language and the bits above them the
    // sublanguage. 0x0404, 0x0804 and 0x0C04 share primary 4 with sublanguages 1, 2 and 3, yet the
    // first maps to 9 and the others to 10, so the primary alone does not decide. 0x0409 and
    // 0x0809 do share an id. Identifier 0 is answered like them, and the last two rows have no
    // mapping and give -1.
    const Case cases[] = {
        {0x0409, 0}, {0x0809, 0}, {0x0000, 0},  {0x0411, 1},  {0x040C, 2},  {0x0407, 3},  {0x0419, 4},
        {0x0410, 5}, {0x0C0A, 7}, {0x0412, 8},  {0x0404, 9},  {0x0804, 10}, {0x0C04, 10}, {0x040D, 12},
        {0x0408, 13}, {0x041F, 14}, {0x0405, 15}, {0x0415, 16}, {0x040E, 17}, {0x0424, 18}, {0x0816, 19},
        {0x041B, 20}, {0x0416, 21}, {0x0436, -1}, {0x0413, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_uint_language_of_layout(c.identifier), c.language) << std::hex << c.identifier;
}

TEST_F(RegistryTest, DesktopValuesAreDecimalTexts)
{
    // The scratch registry is still empty, so these are the answers for missing values.
    EXPECT_EQ(row->drag_full_windows(), 0);
    EXPECT_EQ(row->menu_show_delay(), 0);
    EXPECT_EQ(row->snap_to_default_button(), 0);
    set_text(u"Control Panel\\Desktop", u"DragFullWindows", u"1");
    set_text(u"Control Panel\\Desktop", u"MenuShowDelay", u"250");
    set_text(u"Control Panel\\Mouse", u"SnapToDefaultButton", u"7");
    EXPECT_EQ(row->drag_full_windows(), 1);
    EXPECT_EQ(row->menu_show_delay(), 250);
    // The stored "7" comes back as 1: this setting is reduced to a flag, while the menu delay
    // above keeps its number.
    EXPECT_EQ(row->snap_to_default_button(), 1);
    // A present value of "0" still means off, so the text is evaluated and not merely looked for.
    set_text(u"Control Panel\\Desktop", u"DragFullWindows", u"0");
    EXPECT_EQ(row->drag_full_windows(), 0);
    // Only text values count.
    set_dword(u"Control Panel\\Desktop", u"DragFullWindows", 1);
    // Replaces the text "250" from above. The answer must then be 0, neither the old 250 nor the
    // new 300.
    set_dword(u"Control Panel\\Desktop", u"MenuShowDelay", 300);
    EXPECT_EQ(row->drag_full_windows(), 0);
    EXPECT_EQ(row->menu_show_delay(), 0);
}

TEST(SettingsDisplayTest, XvfbHasOnePrimaryMonitor)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (DISPLAY unset)";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    platform_use_test_fonts();
    ASSERT_EQ(plat_open_display(), 1);
    ui_rect work{};
    ui_rect monitors[4] = {};
    ui_rect works[4] = {};
    // The sizes checked below are those of the X server's screen, so the test passes only on a
    // server set up with one 1280 by 1024 screen.
    ASSERT_EQ(_uint_get_monitors(&work, monitors, works), 1);
    EXPECT_EQ(monitors[0].x, 0);
    EXPECT_EQ(monitors[0].y, 0);
    EXPECT_EQ(monitors[0].width, 1280);
    EXPECT_EQ(monitors[0].height, 1024);
    // With a single monitor, its work area is as wide as the overall one.
    EXPECT_EQ(works[0].width, work.width);
}

TEST(SettingsDisplayTest, ChineseIdsPickTheirSublanguages)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (DISPLAY unset)";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    ScratchDir scratch;
    // Declared after the lock and the scratch directory, so it is destroyed before either: its
    // file still exists and the server is still held at that point.
    SavedKeymap keymap(scratch / "keymap.xkb");
    if (!keymap.saved())
        GTEST_SKIP() << "xkbcomp cannot read the display's keyboard map";
    // Loads a three-group map into the running server. This comes before the display is opened, so
    // that the layouts are there when the message layer reads them. The status tested is that of
    // xkbcomp, the last command of the pipe.
    ASSERT_EQ(std::system("setxkbmap -layout us,cn,tw -print | xkbcomp -w 0 - \"$DISPLAY\" 2>/dev/null"), 0);
    ASSERT_EQ(plat_open_display(), 1);
    // A zero size with a null list asks for the number of layouts alone.
    if (plat_get_keyboard_layout_list(0, nullptr) < 3)
        GTEST_SKIP() << "the X server keeps its one-group keyboard map";
    struct Case {
        int32_t language;
        uintptr_t layout;
    };
    // Ids 9 and 10 must reach different sublanguages of one primary language, 0x0404 and 0x0804.
    // Ids 0 and 6 both end on 0x0409.
    const Case cases[] = {{9, 0x0404}, {10, 0x0804}, {0, 0x0409}, {6, 0x0409}};
    for (const Case& c : cases) {
        EXPECT_EQ(_uint_activate_keyboard_layout(c.language), 0);
        // The low 16 bits of a layout handle hold its language identifier; the upper bits are
        // masked off because they are not part of the comparison.
        EXPECT_EQ(plat_get_keyboard_layout(0) & 0xFFFF, c.layout) << c.language;
    }
}
