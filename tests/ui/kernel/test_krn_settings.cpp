// The platform settings: the no-graphics answers, switch overrides and their
// caches, menu grab, look-and-feel, the language watch and tests, attribute
// defaults, sounds, keyboard cues, double clicks and the scaled wait.
#include "tests/ui/kernel/settings_fixture.h"

#include "coretools/services/qor_registry.h"
#include "tests/support/child_process.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trace.h"

namespace {

// Tests the settings that the kernel takes from the platform, from environment switches or from
// its own defaults. A typical test fills slots of row(), sets a switch, and asks the public getter
// twice to see whether the answer was kept. Kept answers last until _ui_settings_reset(), so tests
// that try several values call it before each one. Other tests replace the command or loop queries
// to imitate tutorials and refreshes, or read the fixture's counted clock. This value is what the
// shared slots return, and changing it between two calls tells a cached answer from a fresh one.
int32_t g_platform_value = 0;

// One switch, the getter it governs, the text to set, and the expected answer. A null value leaves
// the switch unset.
struct Overridable {
    const char* name;
    int32_t (*get)();
    const char* value;
    int32_t want;
};

} // namespace

TEST_F(SettingsTest, TheNoGraphicsRowAnswers)
{
    ui_rect drag = {};
    EXPECT_EQ(_ui_get_drag_threshold(&drag), 0);
    // The rectangle is relative to the press: from -5, with a size of 10, it allows five pixels to
    // either side.
    EXPECT_EQ(drag.x, -5);
    EXPECT_EQ(drag.y, -5);
    EXPECT_EQ(drag.width, 10);
    EXPECT_EQ(drag.height, 10);
    EXPECT_EQ(_ui_get_scrollbar_width(), 16);
    EXPECT_EQ(_ui_get_keyboard_layout(), _ui_get_language());
    EXPECT_EQ(_ui_get_display_device_kind(), 18);
    int32_t bar = 0;
    int32_t check_width = 0;
    int32_t check_height = 0;
    // The call succeeds although the metrics are unknown; a caller has to look for -1 in the
    // outputs rather than at the return value.
    EXPECT_EQ(_ui_get_menu_metrics(&bar, &check_width, &check_height), 0);
    EXPECT_EQ(bar, -1);
    EXPECT_EQ(check_width, -1);
    EXPECT_EQ(check_height, -1);
    EXPECT_EQ(_ui_platform_query(3), -1);
    // Starting from 7 shows that the zeros below are really written.
    int32_t slide = 7;
    int32_t fade = 7;
    EXPECT_EQ(_ui_get_platform_effect(2, &slide, &fade), 0);
    EXPECT_EQ(slide, 0);
    EXPECT_EQ(fade, 0);
    EXPECT_EQ(_ui_get_drop_shadow(), 0);
}

TEST_F(SettingsTest, SwitchesOverrideThePlatformAndAreReadOnce)
{
    // All six slots return the same global, so the loop can change the platform's answer without
    // knowing which getter a row uses.
    row().double_click_time = [] { return g_platform_value; };
    row().caret_blink_time = [] { return g_platform_value; };
    row().menu_show_delay = [] { return g_platform_value; };
    row().overlay_plane = [] { return g_platform_value; };
    row().mouse_vanish = [] { return g_platform_value; };
    row().menu_drop_alignment = [] { return g_platform_value; };
    // Numbers are read from leading digits, so "x" gives 0, and a negative time falls back to the
    // platform. Of the flag texts, "true" and "T" count as on but "Yes" does not. The two menu
    // drop switches act by being present, even when empty: right gives 1, left gives 0.
    const Overridable cases[] = {
        {"UI_DOUBLE_CLICK_TIME", _ui_get_double_click_time, "0", 0},
        {"UI_DOUBLE_CLICK_TIME", _ui_get_double_click_time, "-2", -1},    // as if absent
        {"UI_DOUBLE_CLICK_TIME", _ui_get_double_click_time, "250ms", 250}, // leading digits
        {"UI_CARET_BLINK_TIME", _ui_get_caret_blink_time, "x", 0},
        {"UI_MENU_SHOW_DELAY", _ui_get_menu_show_delay, nullptr, -1},
        {"UI_OVERLAY_PLANE", _ui_use_overlay_plane, "true", 1},
        {"UI_OVERLAY_PLANE", _ui_use_overlay_plane, "Yes", 0},
        {"UI_MOUSE_VANISH", _ui_get_mouse_vanish, "T", 1},
        {"UI_MENU_DROP_RIGHT", _ui_get_menu_drop_alignment, "", 1},
        {"UI_MENU_DROP_LEFT", _ui_get_menu_drop_alignment, "", 0},
    };
    // -1 in want: the platform's value, asked on every call.
    for (const Overridable& c : cases) {
        _ui_settings_reset();
        if (c.value != nullptr)
            set_switch(c.name, c.value);
        g_platform_value = 700;
        const int32_t first = c.get();
        // Between the two calls the platform's answer moves from 700 to 900. A getter ruled by its
        // switch must not notice; one that passes the platform through must.
        g_platform_value = 900;
        const int32_t second = c.get();
        if (c.want == -1) {
            EXPECT_EQ(first, 700) << c.name << "=" << (c.value ? c.value : "(absent)");
            EXPECT_EQ(second, 900) << c.name;
        } else {
            EXPECT_EQ(first, c.want) << c.name << "=" << c.value;
            EXPECT_EQ(second, c.want) << c.name << "=" << c.value;
        }
        // The value read first stays for the process.
        (void)plat_env_unset(c.name);
        // With the switch gone from the environment an overridden getter still gives its kept
        // value, and a passed-through one still gives the current 900.
        EXPECT_EQ(c.get(), c.want == -1 ? 900 : c.want) << c.name;
    }
}

TEST_F(SettingsTest, DropShadowAsksAnOptionalSlot)
{
    EXPECT_EQ(_ui_get_drop_shadow(), 0);
    row().drop_shadow = [] { return int32_t{1}; };
    EXPECT_EQ(_ui_get_drop_shadow(), 0); // the missing slot was decided for good
    _ui_settings_reset();
    EXPECT_EQ(_ui_get_drop_shadow(), 1);
    _ui_settings_reset();
    // The slot still answers 1 here, so a 0 can come just from the switch.
    set_switch("UI_DROP_SHADOW", "false");
    EXPECT_EQ(_ui_get_drop_shadow(), 0);
}

TEST_F(SettingsTest, DoubleClicksNeedTimeAndDistance)
{
    row().double_click_time = [] { return int32_t{500}; };
    struct Case {
        uint32_t t1;
        int32_t x1, y1;
        uint32_t t2;
        int32_t x2, y2;
        int want;
    };
    // Five pixels on either axis still count and six do not. The gap must be strictly below 500
    // ms: 1499 passes, 1500 fails. A first time of 0 means no press, so it fails although the
    // second comes only 200 ms later.
    const Case cases[] = {
        {1000, 100, 100, 1200, 105, 95, 1},  // 5 pixels on both axes at scale 256
        {1000, 100, 100, 1200, 106, 100, 0}, // 6 pixels
        {1000, 100, 100, 1200, 100, 94, 0},
        {0, 100, 100, 200, 100, 100, 0},     // no first press
        {1000, 100, 100, 999, 100, 100, 0},  // before the first
        {1000, 100, 100, 1499, 100, 100, 1},
        {1000, 100, 100, 1500, 100, 100, 0}, // not below the double-click time
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_is_double_click(c.t1, c.x1, c.y1, c.t2, c.x2, c.y2), c.want) << c.t2 << " " << c.x2 << "," << c.y2;

    // The reset drops the 500 ms kept from the platform. With a time of 0 even two presses at the
    // same instant fail, since a gap of 0 is not below 0.
    _ui_settings_reset();
    set_switch("UI_DOUBLE_CLICK_TIME", "0");
    EXPECT_EQ(_ui_is_double_click(1000, 100, 100, 1000, 100, 100), 0);
}

TEST_F(SettingsTest, MenuGrabFollowsTheSwitchAndTutorialPlayback)
{
    // The switch is a negative one, so turning it on gives 0. "Yes", "true" and "y" turn it on; an
    // empty text or "No" leaves the grab at 1.
    const struct {
        const char* value;
        int want;
    } cases[] = {{nullptr, 1}, {"Yes", 0}, {"No", 1}, {"true", 0}, {"y", 0}, {"", 1}};
    for (const auto& c : cases) {
        _ui_settings_reset();
        (void)plat_env_unset("UI_NO_MENU_GRAB");
        if (c.value != nullptr)
            set_switch("UI_NO_MENU_GRAB", c.value);
        EXPECT_EQ(_ui_get_menu_grab(), c.want) << (c.value ? c.value : "(absent)");
    }
    _ui_settings_reset();
    (void)plat_env_unset("UI_NO_MENU_GRAB");
    // The setter returns the previous value: 1 from the reset state, then the 0 just stored.
    EXPECT_EQ(_ui_set_menu_grab(0), 1);
    EXPECT_EQ(_ui_get_menu_grab(), 0);
    EXPECT_EQ(_ui_set_menu_grab(1), 0);

    ui_cmd_queries trails{};
    trails.size = sizeof trails;
    trails.trail_tutorial_mode = [] { return 1; };
    _uicmd_set_queries(&trails);
    EXPECT_EQ(_ui_get_menu_grab(), 1); // tutorial mode without playback
    _ui_krn_set_trail_playing(1);
    // The stored setting is still 1. Tutorial mode and playback together suppress the grab for as
    // long as both hold.
    EXPECT_EQ(_ui_get_menu_grab(), 0);
    // Playback is switched off again so that it does not outlast the test.
    _ui_krn_set_trail_playing(0);
}

TEST_F(SettingsTest, LookAndFeelTakesTheSwitchOrKeepsThePlatformsAndReportsIt)
{
    row().look_and_feel = [] { return int32_t{5}; };
    row().platform_look = [] { return int32_t{8}; };
    // The platform's look is 5. Just "winxp" moves it, to 6; a name that is not recognised, or an
    // empty one, leaves the platform's value, and the report names the look that results.
    const struct {
        const char* value;
        int32_t want;
        const char* report;
    } cases[] = {
        {"winxp", 6, "Using Windows XP look-and-feel"},
        {"WIN98", 5, "Using Windows 98 look-and-feel"},
        {"Vista", 5, "Using Windows 98 look-and-feel"},
        {"", 5, "Using Windows 98 look-and-feel"},
    };
    for (const auto& c : cases) {
        _ui_settings_reset();
        set_switch("UI_LOOK_AND_FEEL", c.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_get_look_and_feel(), c.want) << c.value;
        EXPECT_EQ(_ui_get_look_and_feel(), c.want) << c.value;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(c.report), std::string::npos) << printed;
        EXPECT_NE(printed.find("Using X Windows graphics"), std::string::npos) << printed;
        // The first and the last match being at the same place means that the two calls above
        // printed one report between them.
        EXPECT_EQ(printed.find("look-and-feel"), printed.rfind("look-and-feel")) << "reported once: " << printed;
    }
    // This getter has its own slot and is not affected by the switch.
    EXPECT_EQ(_ui_get_platform_look(), 8);
}

TEST_F(SettingsTest, ALanguageChangeIsReportedButNotTheFirstLanguage)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_watch_language(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Changing language"), std::string::npos);
    // One capture spans both calls, so the single match checked below also shows that repeating
    // language 0 reported nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_watch_language(0), 0);
    EXPECT_EQ(krn_watch_language(2), 2);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Changing language from usascii to french"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Changing language"), printed.rfind("Changing language")) << printed;
}

TEST_F(SettingsTest, LanguageTests)
{
    struct Case {
        int32_t language;
        int rtl, east_asian, nonlatin;
    };
    // The three answers are independent of script families one might expect: japanese is east
    // Asian but not nonlatin, slovak is nonlatin, and hebrew is both right-to-left and nonlatin.
    const Case cases[] = {
        {12, 1, 0, 1}, // hebrew
        {4, 0, 0, 1},  // russian
        {2, 0, 0, 0},  // french
        {1, 0, 1, 0},  // japanese
        {11, 0, 1, 0}, // generic single-byte locale
        {20, 0, 0, 1}, // slovak
        {21, 0, 0, 0}, // brazilian portuguese
    };
    for (const Case& c : cases) {
        EXPECT_EQ(krn_language_rtl(c.language), c.rtl) << c.language;
        EXPECT_EQ(krn_language_east_asian(c.language), c.east_asian) << c.language;
        EXPECT_EQ(krn_language_nonlatin(c.language), c.nonlatin) << c.language;
    }
    // The tests are decided once for the process.
    const int nonlatin = _ui_language_is_nonlatin();
    EXPECT_EQ(nonlatin, krn_language_nonlatin(_ui_get_language()));
}

TEST_F(SettingsTest, AttributeDefaultsAndHelpDefaults)
{
    const struct {
        int32_t attribute;
        intptr_t value;
    } defaults[] = {{26, 1000}, {27, 500}, {28, 2}, {490, 1}, {546, 0}, {4008, 500}, {4064, 256}, {4069, 0}, {4070, 256}};
    for (const auto& d : defaults)
        EXPECT_EQ(_ui_get_attr_default(d.attribute), d.value) << d.attribute;
    EXPECT_EQ(_ui_get_attr_default(27), 500);
    // An attribute without a default reads as 0 and refuses to be set, so a 0 from the getter does
    // not tell whether a default exists.
    EXPECT_EQ(_ui_get_attr_default(4000), 0);
    EXPECT_EQ(_ui_set_attr_default(4000, 7), -1);
    EXPECT_EQ(_ui_set_attr_default(26, 1500), 0);
    EXPECT_EQ(_ui_get_attr_default(26), 1500);

    const db_handle dialog = make_dialog("help");
    // The three attributes start at 0, so the values read back must have been copied from the
    // defaults. For 26 that is the 1500 set above, not the original 1000.
    add_value(dialog, 26, 0);
    add_value(dialog, 27, 0);
    add_value(dialog, 28, 0);
    EXPECT_EQ(_ui_set_help_defaults(dialog), 0);
    EXPECT_EQ(int_of(dialog, 26), 1500);
    EXPECT_EQ(int_of(dialog, 27), 500);
    EXPECT_EQ(int_of(dialog, 28), 2);
}

TEST_F(SettingsTest, BeepsFollowTheSoundSwitchAndTrailPlayback)
{
    // Both slots append here, and the list is static because they capture nothing. Adding 100 in
    // beep_kind keeps the two slots apart in one sequence.
    static std::vector<int32_t> beeps;
    beeps.clear();
    row().beep = [](int32_t kind) {
        beeps.push_back(kind);
        return 0;
    };
    row().beep_kind = [](int32_t kind) {
        beeps.push_back(100 + kind);
        return 0;
    };
    _ui_set_sound_enabled(0);
    EXPECT_EQ(_ui_beep(0), 0);
    EXPECT_EQ(_ui_beep(2), 0);
    EXPECT_EQ(_ui_message_beep(1), 0);
    // With sound off, kind 0 and the message beep are silent, but kind 2 still reaches the
    // platform.
    EXPECT_EQ(beeps, std::vector<int32_t>{2});
    // Any nonzero setting is stored as 1.
    _ui_set_sound_enabled(5);
    EXPECT_EQ(_ui_get_sound_enabled(), 1);
    EXPECT_EQ(_ui_beep(0), 0);
    EXPECT_EQ(_ui_message_beep(3), 0);
    EXPECT_EQ(_ui_play_sound(1), 0); // the row has no sounds
    EXPECT_EQ(beeps, (std::vector<int32_t>{2, 0, 103}));
    _ui_krn_set_trail_playing(1);
    // During playback nothing reaches the platform, not even kind 2, and the count stays at three.
    // _ui_beep tells its caller so by returning 1, while _ui_message_beep still returns 0.
    EXPECT_EQ(_ui_beep(2), 1);
    EXPECT_EQ(_ui_message_beep(2), 0);
    _ui_krn_set_trail_playing(0);
    EXPECT_EQ(beeps.size(), 3u);
}

TEST_F(SettingsTest, KeyboardCuesLiveInTheDialogsDisplayFlags)
{
    const db_handle dialog = make_dialog("cues");
    // Both cues are hidden while these flags are 0. The calls below name the button, but the bits
    // change in the dialog.
    add_value(dialog, 402, 0);
    add_pointer(dialog, UI_ATTR_CLASS_PARTS, nullptr);
    const db_handle button = make_component(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    EXPECT_EQ(_ui_hide_focus_cues(button), 1);
    EXPECT_EQ(_ui_hide_mnemonic_cues(button), 1);
    EXPECT_EQ(_ui_device_show_focus_cues(button, 1), 0);
    // Bit 8 shows the focus cues and bit 2 the mnemonics. Each call changes its own bit and keeps
    // the other: 0, then 8, then 10, then 2 once focus is turned off again.
    EXPECT_EQ(int_of(dialog, 402), 8);
    EXPECT_EQ(_ui_hide_focus_cues(button), 0);
    EXPECT_EQ(_ui_hide_mnemonic_cues(button), 1);
    EXPECT_EQ(_ui_device_show_mnemonic_cues(button, 1), 0);
    EXPECT_EQ(int_of(dialog, 402), 10);
    EXPECT_EQ(_ui_device_show_focus_cues(button, 0), 0);
    EXPECT_EQ(int_of(dialog, 402), 2);
    EXPECT_EQ(_ui_hide_focus_cues(button), 1);
    EXPECT_EQ(_ui_hide_mnemonic_cues(button), 0);
    // On a bad handle the setter fails with -1, while the query answers 0, the same as for cues
    // that are shown.
    EXPECT_EQ(_ui_device_show_focus_cues(DB_HANDLE_ERROR, 1), -1);
    EXPECT_EQ(_ui_hide_focus_cues(DB_HANDLE_ERROR), 0);
}

TEST_F(SettingsTest, ComponentsThatTakeText)
{
    const db_handle dialog = make_dialog("text");
    const db_handle input = make_component(dialog, "input", KRN_CLASS_INPUT_PANEL);
    const db_handle option = make_component(dialog, "option", KRN_CLASS_OPTION_MENU);
    const db_handle editable = make_component(dialog, "editable", KRN_CLASS_TEXT_AREA);
    // For a text area attribute 14 decides: 1 takes text, 0 does not. The input panel and option
    // menu are accepted by class.
    add_value(editable, 14, 1);
    const db_handle read_only = make_component(dialog, "read_only", KRN_CLASS_TEXT_AREA);
    add_value(read_only, 14, 0);
    const db_handle button = make_component(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    EXPECT_EQ(_ui_component_takes_text(input), 1);
    EXPECT_EQ(_ui_component_takes_text(option), 1);
    EXPECT_EQ(_ui_component_takes_text(editable), 1);
    EXPECT_EQ(_ui_component_takes_text(read_only), 0);
    EXPECT_EQ(_ui_component_takes_text(button), 0);
}

TEST_F(SettingsTest, TheWaitIsScaledByTheDesktopDelay)
{
    const db_handle desktop = _ui_krn_get_desktop();
    ASSERT_NE(desktop, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify_int(desktop, 122, 300), 0);
    _ui_wait_delay(-1);
    // 300 / 15 = 20 ms on a clock that moves 1 ms a reading: the start and
    // twenty passes.
    EXPECT_EQ(clock_reads(), 21);

    // A given wait is scaled by the Delay against the class's 150.
    clock_reads() = 0;
    _ui_wait_delay(4);
    // 4 * 300 / 150 is 8 ms, so there is one reading for the start and eight for the passes. With
    // a Delay of 150 the wait stays 4 ms and takes five readings.
    EXPECT_EQ(clock_reads(), 9);
    clock_reads() = 0;
    ASSERT_EQ(_ui_attr_modify_int(desktop, 122, 150), 0);
    _ui_wait_delay(4);
    EXPECT_EQ(clock_reads(), 5);

    clock_reads() = 0;
    ASSERT_EQ(_ui_attr_modify_int(desktop, 122, 0), 0);
    _ui_wait_delay(50);
    // A Delay of 0 scales the wait to nothing, yet the clock is still read once after the start.
    EXPECT_EQ(clock_reads(), 2); // one pass

    // A clock that goes backwards counts its distance.
    clock_reads() = 0;
    step_ms() = -7;
    ASSERT_EQ(_ui_attr_modify_int(desktop, 122, 150), 0);
    _ui_wait_delay(-1);
    // The wait is 150 / 15 = 10 ms and each reading is 7 ms away from the last. Distances of 7 and
    // then 14 end it on the second pass, which makes three readings with the start.
    EXPECT_EQ(clock_reads(), 3);
}

TEST_F(SettingsTest, TutorialWaitsRefreshEveryPass)
{
    static int refreshes;
    refreshes = 0;
    ui_cmd_queries trails{};
    trails.size = sizeof trails;
    trails.trail_tutorial_mode = [] { return 1; };
    _uicmd_set_queries(&trails);
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.refresh_all = [] {
        ++refreshes;
        return 0;
    };
    _ui_loop_set_queries(&loop);
    ASSERT_EQ(_ui_attr_modify_int(_ui_krn_get_desktop(), 122, 45), 0);
    _ui_wait_delay(-1);
    // 45 / 15 is 3 ms, which at 1 ms a reading takes three passes with one refresh in each.
    EXPECT_EQ(refreshes, 3);
}

TEST_F(SettingsTest, TheSoundHookDecidesWhenBound)
{
    EXPECT_EQ(_ui_get_sound_enabled(), 1);
    // A binding stays for the process: the child binds it.
    const ForkResult child = run_in_child([] {
        // The child starts with a copy of the parent's state, after the parent has already asked
        // for the sound setting above, so kept answers are dropped before binding.
        _ui_settings_reset();
        const auto quiet = +[]() -> int32_t { return 0; };
        // The unary plus turned the lambda into a plain function pointer, which the casts bring to
        // the registry's general type. Exit code 2 means that the binding failed, 3 that the bound
        // hook was not followed.
        if (qor_bind("_ui_get_sound_enabled", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(quiet))) != 1)
            return 2;
        if (_ui_get_sound_enabled() != 0 || _ui_beep(0) != 0)
            return 3;
        return 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
}

TEST_F(SettingsTest, InvisiblePickModeIsDecidedOnce)
{
    // The first call settles the mode and stores 5 as 1; the later 0 is ignored.
    _ui_init_invisible_pick_mode(5);
    EXPECT_EQ(_ui_get_invisible_pick_mode(), 1);
    _ui_init_invisible_pick_mode(0);
    EXPECT_EQ(_ui_get_invisible_pick_mode(), 1);
    const struct {
        const char* value;
        int32_t want;
    } cases[] = {{"", 1}, {"t", 1}, {"FALSE", 0}};
    for (const auto& c : cases) {
        _ui_settings_reset();
        set_switch("UI_INVISIBLE_PICK", c.value);
        testing::internal::CaptureStderr();
        // The argument is the opposite of what is wanted, so a match can come just from the
        // switch. An empty switch counts as on.
        _ui_init_invisible_pick_mode(c.want == 0 ? 1 : 0);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(_ui_get_invisible_pick_mode(), c.want) << c.value;
        EXPECT_NE(printed.find(c.want ? "overridden by environment variable to TRUE"
                                      : "overridden by environment variable to FALSE"),
                  std::string::npos)
            << printed;
    }
}

TEST_F(SettingsTest, ProcessWideValues)
{
    // The setter returns the value it replaces, and 3 comes back unchanged rather than reduced to
    // 1.
    EXPECT_EQ(_ui_set_graph_empty_click_flag(3), 0);
    EXPECT_EQ(_ui_set_graph_empty_click_flag(0), 3);
    const ui_dialog_frame_adjust* adjust = _ui_get_dialog_frame_adjust();
    for (int32_t field : adjust->fields)
        EXPECT_EQ(field, 0);
    EXPECT_EQ(_ui_palette_updates_allowed(), 1);
    // -1 stands for no layout chosen yet.
    EXPECT_EQ(_ui_get_input_layout(), -1);
    EXPECT_EQ(_ui_set_input_layout(2), 0);
    EXPECT_EQ(_ui_get_input_layout(), 2);
    EXPECT_EQ(_ui_get_switch_set(), 0);
    // The earlier answer of 0 would otherwise be kept. Being present is enough for this switch, as
    // its empty text still gives 1.
    _ui_settings_reset();
    set_switch("UI_REVERSE_PLACEMENT", "");
    EXPECT_EQ(_ui_get_switch_set(), 1);
}
