// Popup help and popup menus over the focus fixture's dialogs: the help
// state machine on the Windows timer row (ticks dispatched by the test)
// with the no-graphics driver row, the status-line hook, text building with
// the project's fonts, placement on the work area, help tags; the menu pane
// a right-button press pops up.
#include "ui/loop/loop_help.h"

#include "platform/plat_env.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "tests/ui/loop/focus_loop_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_popup.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_settings.h"
#include "ui/platform/plat_timer.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The fixture sets this to 1000 and the first delay timer then runs for 1000 milliseconds.
constexpr int32_t HELP_TIMER_ATTR = 26;
// How long after a shown popup is left the next component still gets its help quickly; the fixture
// uses 500.
constexpr int32_t HELP_RESET_ATTR = 27;
constexpr int32_t HELP_TYPE_ATTR = 28;
constexpr int32_t HELP_TAG_ATTR = 89;
constexpr int32_t POPUP_MENU_ATTR = 207;
constexpr int32_t SENSITIVE_ATTR = 5;
// The wrap width counted in character widths, not in pixels.
constexpr int32_t HELP_COLUMNS_ATTR = 546;
constexpr int32_t ACTIVATE_COMMAND_ATTR = 262;

// Collects what the status hook receives, oldest first. It is shared by the whole process, so
// SetUp empties it before the hook is installed.
std::vector<std::u16string>& status_lines()
{
    static std::vector<std::u16string> lines;
    return lines;
}

// Copies the text into the list, so the pointer has to be valid only during the call. The second
// argument is ignored.
void record_status(const char16_t* text, const char*)
{
    status_lines().emplace_back(text);
}

// Puts the help on a known footing for each test: no-graphics fonts, a plain measuring style, a
// reset help state and one shown dialog with short, distinct times. Tests then send enter, motion,
// leave and press notices and fire the timers by hand, so nothing waits on a clock.
struct HelpLoopTest : FocusLoopFixture {
    db_handle device = DB_HANDLE_ERROR;

    void SetUp() override
    {
        FocusLoopFixture::SetUp();
        // Fonts with the no-graphics metrics (see tick).
        _ui_set_display_kind(UI_DISPLAY_NONE);
        graphics_reset_fonts(root);
        // A fatal assertion inside a helper ends only the helper, so SetUp has to look for the
        // failure itself before it goes on.
        if (HasFatalFailure())
            return;
        const ui_font font = _ui_krn_font_add("default", UI_FONT_VALID, 10, nullptr);
        ASSERT_NE(font, UI_FONT_NONE);
        // The wrapping test reads this same logical font 2 to work out the width it expects.
        ASSERT_EQ(_ui_krn_set_logical_font(2, font), 0);
        // The fonts are ready; from here on the timers are to run on the Windows row.
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        // A style that measures the popup help part as plain text.
        ui_style_queries style{};
        style.size = sizeof style;
        // Passes the part's text and font straight to the text measuring, so a popup's size
        // follows from its text and no border or margin enters the numbers.
        style.measure_text = [](auto, auto, auto part_font, const char16_t* text, int32_t length, int32_t flags,
                                ui_size* out) { return _ui_text_measure(text, length, flags, part_font, out); };
        _ui_style_set_queries(&style);
        status_lines().clear();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        // Help state outlives a test: a reset period still running from the last one would make
        // the first popup open quickly instead of after the full delay.
        _ui_help_reset();
        _ui_set_status_help_hook(record_status);
        device = shown_dialog("d");
        // The delay and the reset time differ, so a timer's duration tells which of the two
        // started it.
        put(device, HELP_TIMER_ATTR, 1000);
        put(device, HELP_RESET_ATTR, 500);
        put(device, HELP_TYPE_ATTR, 2);
    }

    void TearDown() override
    {
        // The style callbacks go first, so the base fixture's teardown and later tests do not run
        // with them.
        _ui_style_set_queries(nullptr);
        FocusLoopFixture::TearDown();
    }

    // Makes a push button in the fixture's dialog that carries its own help text, which is all a
    // component here needs for a popup.
    db_handle helped(const char* name, const char16_t* text)
    {
        const db_handle made = placed(device, name, KRN_CLASS_PUSH_BUTTON);
        put_text(made, UI_ATTR_HELP_TEXT, text);
        return made;
    }
    // Asks for the timer again on each use, because a notice can start, replace or end it. The
    // result is null while no delay runs, so tests check it before reading the timer.
    static ui_timer* delay()
    {
        return static_cast<ui_timer*>(_ui_help_delay_timer());
    }
    // The short timer used when help was on show a moment ago; null while none is pending.
    static ui_timer* quick()
    {
        return static_cast<ui_timer*>(_ui_help_show_timer());
    }
    static bool shown()
    {
        return _ui_help_popup_state()->shown != 0;
    }
    // One tick of a help timer; the popup text is measured with the
    // no-graphics metrics, as the Windows metrics need an X display.
    static int tick(ui_timer* timer)
    {
        _ui_set_display_kind(UI_DISPLAY_NONE);
        // Dispatching the timer directly stands for its time running out. The display kind is put
        // back right after, so code between ticks sees the Windows row again.
        const int result = _ui_timer_dispatch(timer);
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        return result;
    }
};

} // namespace

TEST_F(HelpLoopTest, TheStatusLineGetsTheTextAtOnceAndThePopupOpensWhenTheDelayRunsOut)
{
    const db_handle save = helped("save", u"Saves the file");
    // Entering does two things at different times: the status line is fed within this call, while
    // the popup only gets a timer.
    ASSERT_EQ(_ui_help_notify(save, UI_HELP_ENTER), 0);
    EXPECT_EQ(status_lines(), std::vector<std::u16string>{u"Saves the file"});
    EXPECT_FALSE(shown());
    ASSERT_NE(delay(), nullptr);
    EXPECT_EQ(delay()->duration, 1000);

    // Every move over the component starts the delay again (a new running
    // id): a pointer that keeps moving never opens the popup.
    for (int i = 0; i < 3; ++i) {
        // The low 8 bits of state are shifted away to leave the running id. The id is read before
        // the notice, as the restarted timer would otherwise be compared with itself.
        const uint32_t running = delay()->state >> 8;
        ASSERT_EQ(_ui_help_notify(save, UI_HELP_MOTION), 0);
        ASSERT_NE(delay(), nullptr);
        EXPECT_NE(delay()->state >> 8, running);
        EXPECT_FALSE(shown());
    }

    EXPECT_EQ(tick(delay()), 0);
    EXPECT_TRUE(shown());
    ASSERT_NE(_ui_help_popup_state()->text, nullptr);
    EXPECT_EQ(std::u16string(_ui_help_popup_state()->text), u"Saves the file");

    // A press hides it and clears the status line.
    ASSERT_EQ(_ui_help_notify(save, UI_HELP_PRESS), 0);
    EXPECT_FALSE(shown());
    EXPECT_EQ(status_lines().back(), u"");
}

TEST_F(HelpLoopTest, TheNextComponentWithinTheResetOpensAfterFiftyMilliseconds)
{
    const db_handle first = helped("first", u"First");
    const db_handle second = helped("second", u"Second");
    ASSERT_EQ(_ui_help_notify(first, UI_HELP_ENTER), 0);
    ASSERT_EQ(tick(delay()), 0);
    ASSERT_TRUE(shown());
    // Leaving a shown popup hides it and reuses the delay timer for the reset period, now with the
    // 500 of the reset attribute instead of 1000.
    ASSERT_EQ(_ui_help_notify(first, UI_HELP_LEAVE), 0);
    EXPECT_FALSE(shown());
    ASSERT_NE(delay(), nullptr);
    EXPECT_EQ(delay()->duration, 500);

    // The 500 has not run out, as its timer was never ticked, so this component gets the 50
    // millisecond timer and not the full delay.
    ASSERT_EQ(_ui_help_notify(second, UI_HELP_ENTER), 0);
    ASSERT_NE(quick(), nullptr);
    EXPECT_EQ(quick()->duration, 50);
    EXPECT_EQ(tick(quick()), 0);
    EXPECT_TRUE(shown());
    EXPECT_EQ(std::u16string(_ui_help_popup_state()->text), u"Second");
}

TEST_F(HelpLoopTest, TwentyColumnsWrapAtTwentyCharacterWidthsAndTheBottomOfTheWorkAreaTurnsThePopupAbove)
{
    // Static, because the cursor callback below is a lambda without captures; the loop moves the
    // pointer by changing y.
    static ui_point pointer{100, 100};
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    platform.cursor_get_pos = [](ui_point* position) {
        *position = pointer;
        return 0;
    };
    // One 1280 x 1024 monitor whose work area ends at 1000.
    static ui_system_settings_table settings = *_ui_system_settings_row(UI_DISPLAY_NONE);
    // Each output may be null and is filled only when given. The result is the number of monitors,
    // so just the first element of either array is written.
    settings.monitors = [](ui_rect* primary, ui_rect* rectangles, ui_rect* work_areas) {
        const ui_rect whole{0, 0, 1280, 1024};
        if (primary != nullptr)
            *primary = whole;
        if (rectangles != nullptr)
            rectangles[0] = whole;
        if (work_areas != nullptr)
            work_areas[0] = {0, 0, 1280, 1000};
        return int32_t{1};
    };
    platform.system_settings = [](int32_t) -> const ui_system_settings_table* { return &settings; };
    _ui_plat_set_queries(&platform);
    const db_handle note = helped("note", u"one two three four five six seven eight nine ten eleven twelve");
    put(note, HELP_COLUMNS_ATTR, 20);
    // The expected width must come from the same no-graphics metrics that tick uses when it
    // measures the popup, or the two widths would not agree.
    _ui_set_display_kind(UI_DISPLAY_NONE);
    const int32_t width = 20 * _ui_font_get_char_width(_ui_krn_logical_font(2));
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    ASSERT_GT(width, 0);

    struct Case {
        int32_t pointer_y;
        int32_t placement;
    };
    // Below the pointer the popup starts at y + 21. From 100 that is 121 and there is room; from
    // 990 it is 1011, already past the work area's end at 1000, so the popup goes above.
    for (const Case& c : {Case{100, UI_HELP_SHOW_BELOW}, Case{990, UI_HELP_SHOW_ABOVE}}) {
        pointer.y = c.pointer_y;
        ASSERT_EQ(_ui_help_notify(note, UI_HELP_ENTER), 0);
        // After the first popup the next one comes quick.
        ASSERT_EQ(tick(quick() != nullptr ? quick() : delay()), 0);
        const ui_help_popup* popup = _ui_help_popup_state();
        ASSERT_TRUE(shown()) << c.pointer_y << " " << popup->size.width << "x" << popup->size.height << " " << (popup->text != nullptr);
        EXPECT_EQ(popup->wrap_width, width);
        EXPECT_LE(popup->size.width, width);
        EXPECT_NE(std::u16string(popup->text).find(u'\n'), std::u16string::npos);
        EXPECT_EQ(popup->placement, c.placement) << c.pointer_y;
        // Above, the popup's bottom edge stays one pixel clear of the pointer. With a height of
        // 40, for example, the top would be 990 - 40 - 1 = 949.
        const int32_t expected_y =
            c.placement == UI_HELP_SHOW_BELOW ? c.pointer_y + 21 : c.pointer_y - popup->rect.height - 1;
        EXPECT_EQ(popup->rect.y, expected_y) << c.pointer_y;
        EXPECT_EQ(popup->rect.x, 100);
        // Hides the popup and starts the reset period, which is why the second round finds the
        // quick timer.
        ASSERT_EQ(_ui_help_notify(note, UI_HELP_LEAVE), 0);
    }
    _ui_plat_set_queries(nullptr);
}

TEST_F(HelpLoopTest, ShowNamesPrefixesTheDeviceAndComponentAndPlaybackOnlyFeedsTheStatusLine)
{
    const db_handle open = helped("open", u"Opens");
    // With names on, the device and the component each stand in angle brackets before the text, so
    // d and open give <d><open>Opens.
    _ui_help_set_show_names(1);
    ASSERT_EQ(_ui_help_notify(open, UI_HELP_ENTER), 0);
    EXPECT_EQ(status_lines(), std::vector<std::u16string>{u"<d><open>Opens"});
    ASSERT_EQ(_ui_help_notify(open, UI_HELP_LEAVE), 0);
    _ui_help_set_show_names(0);

    status_lines().clear();
    // During playback entering still feeds the status line but starts no delay timer, so no popup
    // can follow.
    _ui_krn_set_trail_playing(1);
    ASSERT_EQ(_ui_help_notify(open, UI_HELP_ENTER), 0);
    EXPECT_EQ(delay(), nullptr);
    EXPECT_EQ(status_lines(), std::vector<std::u16string>{u"Opens"});
    EXPECT_FALSE(shown());
    // The setting is global and would keep popups away from later tests.
    _ui_krn_set_trail_playing(0);
}

TEST_F(HelpLoopTest, HelpTagsNameTheCommandOrTheNearestTagAndADialogWithoutResourceFails)
{
    ui_cmd_queries commands{};
    commands.size = sizeof commands;
    // Gives the same name for whatever command it is asked about, so the address of a local int is
    // enough as a command.
    commands.command_name = [](void*) { return "file_save"; };
    _uicmd_set_queries(&commands);
    static int command = 0;
    const db_handle save = placed(device, "save", KRN_CLASS_PUSH_BUTTON);
    ASSERT_EQ(_ui_attr_modify_ptr(save, ACTIVATE_COMMAND_ATTR, &command), 0);
    const db_handle plain = placed(device, "plain", KRN_CLASS_PUSH_BUTTON);
    const db_handle box = placed(device, "box", KRN_CLASS_LAYOUT);
    const db_handle inner = placed(box, "inner", KRN_CLASS_PUSH_BUTTON);
    // Only the box has a tag; the button inside it has none and must find this one through its
    // parent.
    put_text(box, HELP_TAG_ATTR, "box-topic");

    struct Case {
        db_handle component;
        int result;
        const char* tag;
    };
    // The command's name wins for save and gets @CMD added. inner takes the tag of its parent.
    // plain finds no tag on itself or the dialog, so the search ends at the dialog's resource name
    // and fails.
    for (const Case& c : {Case{save, 0, "file_save@CMD"}, Case{inner, 0, "box-topic"}, Case{plain, -1, nullptr}}) {
        char* tag = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_help_get_helptag(c.component, &tag), c.result) << c.result;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tag == nullptr ? std::string("(none)") : std::string(tag),
                  c.tag == nullptr ? std::string("(none)") : std::string(c.tag));
        // Both sides are true or false: the message must appear for the failing row and must be
        // absent for the other two.
        EXPECT_EQ(log.find("Failed to get resource name of device") != std::string::npos, c.result == -1) << log;
        // The tag is handed over to the caller, who frees it; in the failing row it is still null
        // here.
        freemem(tag);
    }
    _uicmd_set_queries(nullptr);
}

TEST_F(HelpLoopTest, AnInsensitiveComponentPopsUpNothingAndANamedPopupIsUsedOnce)
{
    const db_handle list = placed(device, "list", KRN_CLASS_PUSH_BUTTON);
    (void)placed(device, "context", KRN_CLASS_MENU_PANE);
    (void)placed(device, "named", KRN_CLASS_MENU_PANE);
    put_text(list, POPUP_MENU_ATTR, "context");

    // An insensitive component is no error: the call gives 0, logs no ERROR and pops up no pane,
    // although its menu exists.
    put(list, SENSITIVE_ATTR, 0);
    focus_operations().clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_process_button3(list, DB_HANDLE_ERROR), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(std::count(focus_operations().begin(), focus_operations().end(), "2350 context"), 0);
    put(list, SENSITIVE_ATTR, 1);

    (void)_ui_krn_set_popup_menu_name("named");
    // The name set beforehand overrides the component's own menu for one press. The second press
    // finds it used up and falls back to context.
    for (const char* expected : {"2350 named", "2350 context"}) {
        focus_operations().clear();
        EXPECT_EQ(_ui_krn_process_button3(list, DB_HANDLE_ERROR), 0);
        EXPECT_EQ(std::count(focus_operations().begin(), focus_operations().end(), expected), 1) << expected;
    }
}

TEST_F(HelpLoopTest, APaneUnderAMenuBarDoesNotPopUp)
{
    const db_handle bar = placed(device, "bar", KRN_CLASS_MENU_BAR);
    const db_handle pane = placed(bar, "file", KRN_CLASS_MENU_PANE);
    loop_managed().insert(pane);
    const db_handle button = placed(device, "button", KRN_CLASS_PUSH_BUTTON);
    focus_operations().clear();
    // Starts as a valid handle, so the check below proves that the call itself wrote
    // DB_HANDLE_ERROR.
    db_handle posted = button;
    EXPECT_EQ(_ui_krn_popup_menu(button, pane, &posted), 0);
    EXPECT_EQ(posted, DB_HANDLE_ERROR);
    EXPECT_EQ(std::count(focus_operations().begin(), focus_operations().end(), "2350 file"), 0);
}
