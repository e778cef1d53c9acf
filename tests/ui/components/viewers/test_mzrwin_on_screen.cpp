// The MZRWindow on the X server with the stand-in library bound: presses,
// a double click, wheel notches and keys that XTest sends reach the
// library's mouse callback as event records through the toolkit's loop,
// while the clicks stay the toolkit's own actions.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/viewers/mzrwin_stand_in.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "platform/display/internal/plat_touch.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "ui/database/queries/res_queries.h"
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/viewers/mzrwin.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "platform/display/plat_message.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

using namespace mzr_stand_in;

constexpr int32_t MZOS_W = 160;
constexpr int32_t MZOS_H = 100;
// Where the fields lie in the 80 bytes the library is given.
constexpr size_t MZOS_KIND = 0;
constexpr size_t MZOS_STATE = 4;
constexpr size_t MZOS_X = 16;
constexpr size_t MZOS_LIBRARY_KEY = 16;
constexpr size_t MZOS_BUTTON = 32;
constexpr size_t MZOS_WHEEL = 36;
constexpr size_t MZOS_TIME = 40;
constexpr size_t MZOS_SIZES = 48;

std::string mzos_text(const std::string& dialog)
{
    return "(Dialog " + dialog + " (Components (SubLayout l" + dialog + ")) (Resources (.Label \"MZR\") (.Layout " +
           "(Grid (Rows 1) (Cols 1) l" + dialog + "))))\n(Layout l" + dialog +
           " (Components (MZRWindow m) (PushButton b)) (Resources (b.Label \"button\") (.Layout (Grid (Rows 1 1) "
           "(Cols 1) m b))))\n(MZRWindowLayout m (Components) (Resources (.Decorated 0) (.KeyboardInput 1) "
           "(.NakedWidth " +
           std::to_string(MZOS_W) + ") (.NakedHeight " + std::to_string(MZOS_H) + ")))\n";
}

std::vector<int32_t>& mzos_clicks()
{
    static std::vector<int32_t> clicks;
    return clicks;
}

int mzos_note(intptr_t action, intptr_t)
{
    mzos_clicks().push_back(static_cast<int32_t>(action));
    return 0;
}

// What the library was given since the last look (the list emptied): the
// key events, the buttons' events, or the wheel's; the motion and
// crossings that come between are left out.
enum class mzos_what { keys, buttons, wheel };
std::vector<std::vector<uint8_t>> mzos_take(mzos_what what)
{
    std::vector<std::vector<uint8_t>> out;
    for (const auto& event : mz_events()) {
        const bool pointer = mz_field<int32_t>(event, MZOS_KIND) == 5;
        const int32_t code = mz_field<int32_t>(event, MZOS_BUTTON);
        const bool wanted = what == mzos_what::keys      ? mz_field<int32_t>(event, MZOS_KIND) == 9
                            : what == mzos_what::buttons ? pointer && (code & 0x1FF) != 0 && (code & 0x600) == 0
                                                         : pointer && mz_field<int32_t>(event, MZOS_WHEEL) != 0;
        if (wanted)
            out.push_back(event);
    }
    mz_events().clear();
    return out;
}

std::vector<int32_t> mzos_codes(const std::vector<std::vector<uint8_t>>& events)
{
    std::vector<int32_t> codes;
    for (const auto& event : events)
        codes.push_back(mz_field<int32_t>(event, MZOS_BUTTON));
    return codes;
}

struct MZRWindowOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;
    ui_rect area{};

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        if (IsSkipped())
            return;
        mz_bind(kWithoutResize);
        mz_bind(kTheRest);
        _ui_mzrwin_forget_library();
        mz_calls().clear();
        mz_events().clear();
        mz_answer() = mz_answers{};
        mzos_clicks().clear();
        mzrwin::forget_last_press();
    }
    void TearDown() override
    {
        if (reader.display() != nullptr) {
            XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), XK_Shift_L), False, 0);
            XSync(x(), False);
        }
        onscreen::PointerOnScreenTest::TearDown();
    }
    int run(const std::string& dialog, std::vector<onscreen::step> steps)
    {
        return onscreen::run_dialog(
            dialog.c_str(), dialog.c_str(), mzos_text(dialog),
            [this, steps]() mutable {
                area = onscreen::screen_rect("m");
                onscreen::run_steps(std::move(steps));
            },
            &printed);
    }
    void button(unsigned which, bool down, int32_t x_in, int32_t y_in) const
    {
        XTestFakeMotionEvent(x(), -1, area.x + x_in, area.y + y_in, 0);
        XTestFakeButtonEvent(x(), which, down ? True : False, 0);
        XSync(x(), False);
    }
};

} // namespace

// A left press, its release, and a second click soon after: the library
// sees codes 1 and 8, then 64 for the second press; the activate and the
// double click are the toolkit's callbacks, not records.
TEST_F(MZRWindowOnScreen, PressesAndADoubleClickReachTheLibraryAsButtonCodes)
{
    std::vector<std::vector<uint8_t>> first;
    std::vector<std::vector<uint8_t>> second;
    std::vector<int32_t> clicks;
    const int answer = run(
        "MzosPress",
        {
            {100,
             [&] {
                 for (int32_t action : {UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK})
                     (void)ui_add_action(onscreen::running_dialog().c_str(), "m", action, mzos_note, action, 0);
                 mz_events().clear();
                 button(1, true, 40, 30);
             }},
            {30, [&] { button(1, false, 40, 30); }},
            {100, [&] { first = mzos_take(mzos_what::buttons); }},
            {600, [&] { button(1, true, 60, 50); }},
            {30, [&] { button(1, false, 60, 50); }},
            {60, [&] { button(1, true, 61, 50); }},
            {30, [&] { button(1, false, 61, 50); }},
            {100,
             [&] {
                 second = mzos_take(mzos_what::buttons);
                 clicks.swap(mzos_clicks());
                 (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(mzos_codes(first), (std::vector<int32_t>{1, 8})) << printed;
    const std::vector<uint8_t>& press = first[0];
    EXPECT_EQ(mz_field<double>(press, MZOS_X), 40.0);
    EXPECT_EQ(mz_field<double>(press, MZOS_X + 8), 30.0);
    EXPECT_NE(mz_field<int32_t>(press, MZOS_TIME), 0) << "the event's time";
    EXPECT_EQ(mz_field<int32_t>(press, MZOS_STATE), 0) << "the pressed button is not held yet";
    EXPECT_EQ(mz_field<int32_t>(press, MZOS_SIZES), area.width);
    EXPECT_EQ(mz_field<int32_t>(press, MZOS_SIZES + 4), area.height);
    EXPECT_GT(mz_field<int32_t>(press, MZOS_SIZES + 8), 0) << "screen width";
    EXPECT_EQ(mzos_codes(second), (std::vector<int32_t>{1, 8, 64, 8}));
    EXPECT_EQ(clicks, (std::vector<int32_t>{UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE,
                                            UI_ACTION_L_BUTTON_DBL_CLK}));
}

// With the native-input switch on, the library's own window inside the
// inner area takes the window's procedure: a click on it reaches the
// library as codes 1 and 8 at the point in the inner area, with the
// capture held between them; its other messages still reach the
// window's own procedure. Without the switch the window is left alone.
TEST_F(MZRWindowOnScreen, TheLibrarysOwnWindowReportsItsClicksWithTheNativeInputSwitch)
{
    struct Case {
        const char* dialog;
        const char* switch_value;
        bool hooked;
    };
    const Case cases[] = {{"MzosNativeYes", "yes", true}, {"MzosNativeTrue", "True", true},
                          {"MzosNativeOff", "no", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(plat_env_set("UI_MZR_NATIVE_INPUT", c.switch_value));
        mz_answer().native_child = true;
        mz_child_messages().clear();
        std::vector<std::vector<uint8_t>> clicks;
        PlatHwnd captured = nullptr;
        intptr_t procedure = 0;
        int32_t grabbed_while_held = -1;
        int32_t grabbed_after = -1;
        bool own_procedure_reached = false;
        const int answer = run(
            c.dialog,
            {
                {100,
                 [&] {
                     ASSERT_NE(mz_child, nullptr);
                     procedure = plat_get_window_long_ptr_w(mz_child, PLAT_GWLP_WNDPROC);
                     mz_events().clear();
                     button(1, true, 40, 30);
                 }},
                {60,
                 [&] {
                     captured = plat_get_capture();
                     grabbed_while_held = comp::int_or(_ui_krn_mgr_find_component(onscreen::running_dialog().c_str(), "m"), mzrwin::ATTR_GRABBED, 0);
                     button(1, false, 40, 30);
                 }},
                {100,
                 [&] {
                     clicks = mzos_take(mzos_what::buttons);
                     grabbed_after = comp::int_or(_ui_krn_mgr_find_component(onscreen::running_dialog().c_str(), "m"), mzrwin::ATTR_GRABBED, 0);
                     mz_child_messages().clear();
                     (void)plat_send_message_w(mz_child, PLAT_WM_USER + 7, 0, 0);
                     for (uint32_t message : mz_child_messages())
                         own_procedure_reached = own_procedure_reached || message == PLAT_WM_USER + 7;
                     (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
                 }},
            });
        ASSERT_EQ(answer, 1) << c.dialog << printed;
        EXPECT_TRUE(own_procedure_reached) << c.dialog;
        if (c.hooked) {
            EXPECT_NE(procedure, reinterpret_cast<intptr_t>(&mz_child_proc)) << c.dialog;
            ASSERT_EQ(mzos_codes(clicks), (std::vector<int32_t>{1, 8})) << c.dialog << printed;
            EXPECT_EQ(mz_field<double>(clicks[0], MZOS_X), 40.0) << c.dialog;
            EXPECT_EQ(mz_field<double>(clicks[0], MZOS_X + 8), 30.0) << c.dialog;
            EXPECT_NE(captured, nullptr) << c.dialog;
            EXPECT_EQ(grabbed_while_held, 1) << c.dialog;
            EXPECT_EQ(grabbed_after, 0) << c.dialog;
        } else {
            EXPECT_EQ(procedure, reinterpret_cast<intptr_t>(&mz_child_proc)) << c.dialog;
            EXPECT_TRUE(clicks.empty()) << c.dialog;
        }
    }
    (void)plat_env_unset("UI_MZR_NATIVE_INPUT");
    mz_answer().native_child = false;
}

namespace {

// The pointer records the library was given since the last look (the list
// emptied) that carry a button code or a move, leaving out crossings.
std::vector<std::vector<uint8_t>> mzos_take_pointer()
{
    std::vector<std::vector<uint8_t>> out;
    for (const auto& event : mz_events())
        if (mz_field<int32_t>(event, MZOS_KIND) == 5 && mz_field<int32_t>(event, MZOS_BUTTON) != 0)
            out.push_back(event);
    mz_events().clear();
    return out;
}

// An XInput 2 record for the inner area's X window at a point of the area.
template <typename Record>
Record mzos_record(int type, ::Window xid, const ui_rect& area, double x, double y)
{
    Record record{};
    record.type = GenericEvent;
    record.evtype = type;
    record.time = 5000;
    record.detail = 1;
    record.event = xid;
    record.root_x = area.x + x;
    record.root_y = area.y + y;
    record.event_x = x;
    record.event_y = y;
    return record;
}

} // namespace

// Touch and a pinch from the X server, given to the layer's translation as
// XInput 2 records for the inner area (the test server has no touch
// device), reach the bound library through the program's own loop as the
// records of the emulation: a tap is a left click where it began, the
// library asked to highlight the touched point and handed the highlight
// back; a pinch that spreads is a middle-button drag with Ctrl whose move
// goes down.
TEST_F(MZRWindowOnScreen, TouchAndAPinchFromTheServerReachTheLibraryAsItsRecords)
{
    std::vector<std::vector<uint8_t>> tap;
    std::vector<std::vector<uint8_t>> zoom;
    std::vector<std::vector<int32_t>> highlights;
    ::Window xid = 0;
    const auto give = [](const void* record) {
        plat_touch_translate(plat_queue_current(), static_cast<const XIEvent*>(record));
    };
    const int answer = run(
        "MzosTouch",
        {
            {100,
             [&] {
                 const db_handle m = _ui_krn_mgr_find_component(onscreen::running_dialog().c_str(), "m");
                 auto* inner = static_cast<PlatHwnd>(comp::ptr_or_null(m, mzrwin::ATTR_MZR_PARENT));
                 ASSERT_NE(inner, nullptr) << "the inner area has a native window of its own";
                 PlatXWindow native{};
                 ASSERT_EQ(plat_window_get_x_window(inner, &native), 0);
                 xid = static_cast<::Window>(native.window);
                 mz_events().clear();
                 mz_highlights().clear();
                 for (int type : {XI_TouchBegin, XI_TouchEnd}) {
                     const auto record = mzos_record<XIDeviceEvent>(type, xid, area, 40, 30);
                     give(&record);
                 }
             }},
            {150,
             [&] {
                 tap = mzos_take_pointer();
                 highlights = mz_highlights();
                 const std::pair<int, double> steps[] = {
                     {XI_GesturePinchBegin, 1.0}, {XI_GesturePinchUpdate, 1.5}, {XI_GesturePinchEnd, 1.5}};
                 for (const auto& [type, scale] : steps) {
                     auto record = mzos_record<XIGesturePinchEvent>(type, xid, area, 60, 20);
                     record.scale = scale;
                     give(&record);
                 }
             }},
            {150,
             [&] {
                 zoom = mzos_take_pointer();
                 (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(mzos_codes(tap), (std::vector<int32_t>{1, 8})) << printed;
    for (const auto& event : tap) {
        EXPECT_EQ(mz_field<double>(event, MZOS_X), 40.0);
        EXPECT_EQ(mz_field<double>(event, MZOS_X + 8), 30.0);
    }
    ASSERT_EQ(highlights.size(), 2u);
    EXPECT_EQ(highlights[0], (std::vector<int32_t>{0, 1, 1})) << "the press asks for a highlight";
    EXPECT_EQ(highlights[1][0], 7) << "the release hands it back";
    ASSERT_EQ(mzos_codes(zoom), (std::vector<int32_t>{4, 0x400, 32})) << printed;
    EXPECT_EQ(mz_field<int32_t>(zoom[0], MZOS_STATE), 0x20000) << "Ctrl";
    EXPECT_EQ(mz_field<double>(zoom[0], MZOS_X), 60.0);
    EXPECT_EQ(mz_field<double>(zoom[0], MZOS_X + 8), 20.0);
    // Two thirds of the distance's growth from the nominal 200 to 300.
    EXPECT_NEAR(mz_field<double>(zoom[1], MZOS_X + 8), 20.0 + 200.0 / 3.0, 1.0);
    EXPECT_EQ(mz_field<int32_t>(zoom[1], MZOS_STATE), 0x20004) << "Ctrl, the middle button held";
}

// With the native-input switch on, a library whose windows are X windows of
// its own connection (selecting no input) still hears the pointer moving
// over them: the moves pass to the inner area, which reports them, as it
// reports presses, since no window of the library runs the window's
// procedure to report them instead.
TEST_F(MZRWindowOnScreen, TheLibrarysOwnXWindowsLeaveThePointerToTheInnerArea)
{
    ASSERT_TRUE(plat_env_set("UI_MZR_NATIVE_INPUT", "yes"));
    mz_answer().x_child = true;
    std::vector<std::vector<uint8_t>> moves;
    std::vector<std::vector<uint8_t>> clicks;
    bool made = false;
    const int answer = run(
        "MzosXChild",
        {
            {100,
             [&] {
                 made = mz_x_child != 0;
                 mz_events().clear();
                 XTestFakeMotionEvent(x(), -1, area.x + 30, area.y + 30, 0);
                 XSync(x(), False);
             }},
            {60,
             [&] {
                 XTestFakeMotionEvent(x(), -1, area.x + 40, area.y + 35, 0);
                 XSync(x(), False);
             }},
            {60,
             [&] {
                 for (const auto& event : mz_events())
                     if (mz_field<int32_t>(event, MZOS_KIND) == 5 && (mz_field<int32_t>(event, MZOS_BUTTON) & 0x600) != 0)
                         moves.push_back(event);
                 mz_events().clear();
                 button(1, true, 40, 35);
             }},
            {30, [&] { button(1, false, 40, 35); }},
            {100,
             [&] {
                 clicks = mzos_take(mzos_what::buttons);
                 (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
             }},
        });
    (void)plat_env_unset("UI_MZR_NATIVE_INPUT");
    mz_answer().x_child = false;
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(made) << "the library made its X window";
    ASSERT_FALSE(moves.empty()) << "no move reached the library";
    EXPECT_EQ(mz_field<double>(moves.back(), MZOS_X), 40.0);
    EXPECT_EQ(mz_field<double>(moves.back(), MZOS_X + 8), 35.0);
    EXPECT_EQ(mzos_codes(clicks), (std::vector<int32_t>{1, 8}));
}

// A notch down with Shift held scrolls ten units, without three.
TEST_F(MZRWindowOnScreen, AWheelNotchDownGivesMinusTenWithShiftAndMinusThreeWithout)
{
    std::vector<std::vector<uint8_t>> shifted;
    std::vector<std::vector<uint8_t>> plain;
    const int answer = run(
        "MzosWheel",
        {
            {100,
             [&] {
                 mz_events().clear();
                 move_to(area.x + 30, area.y + 30);
                 key(XK_Shift_L, true);
                 wheel(false);
                 key(XK_Shift_L, false);
             }},
            {150,
             [&] {
                 shifted = mzos_take(mzos_what::wheel);
                 wheel(false);
             }},
            {150,
             [&] {
                 plain = mzos_take(mzos_what::wheel);
                 (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(shifted.size(), 1u) << printed;
    EXPECT_EQ(mz_field<int32_t>(shifted[0], MZOS_WHEEL), -10);
    EXPECT_EQ(mz_field<int32_t>(shifted[0], MZOS_STATE) & 0x10000, 0x10000);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(mz_field<int32_t>(plain[0], MZOS_WHEEL), -3);
    EXPECT_EQ(mz_field<double>(plain[0], MZOS_X), 30.0);
}

// With the focus (a press gives it, KeyboardInput on) Left and F1 arrive
// with the library's codes; a key the library takes is pressed no more.
TEST_F(MZRWindowOnScreen, LeftAndF1ArriveWithTheLibrarysKeyCodes)
{
    std::vector<std::vector<uint8_t>> keys;
    int32_t pressed_after = -1;
    const int answer = run(
        "MzosKeys",
        {
            {100,
             [&] {
                 button(1, true, 20, 20);
                 button(1, false, 20, 20);
             }},
            {100,
             [&] {
                 mz_events().clear();
                 mz_answer().mouse = 1;
                 onscreen::key(x(), XK_Left);
                 onscreen::key(x(), XK_F1);
             }},
            {150,
             [&] {
                 keys = mzos_take(mzos_what::keys);
                 (void)ui_do_operation(onscreen::running_dialog().c_str(), "m", 2076, &pressed_after);
                 (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(keys.size(), 2u) << printed;
    EXPECT_EQ(mz_field<int16_t>(keys[0], MZOS_LIBRARY_KEY), 276);
    EXPECT_EQ(mz_field<int16_t>(keys[1], MZOS_LIBRARY_KEY), 281);
    EXPECT_EQ(pressed_after, 0);
}

// Playback of a press: the pointer goes to the recorded place in the
// library's area and the playback waits its delay (a fifteenth of 4500
// milliseconds); a Move goes there too.
TEST_F(MZRWindowOnScreen, AReplayedPressMovesThePointerAndWaitsThePlaybackDelay)
{
    constexpr int32_t kReplayAction = 2182;
    constexpr int32_t kPlaybackDelay = 122;
    struct seen {
        int x = -1;
        int y = -1;
        uint32_t waited = 0;
    };
    seen press;
    seen move;
    const auto replay = [this](int32_t action, int32_t x_in, int32_t y_in, seen* out) {
        XTestFakeMotionEvent(x(), -1, 0, 0, 0);
        XSync(x(), False);
        const db_handle made = _ui_mgr_find_component(onscreen::running_dialog().c_str(), "m");
        const int32_t position[] = {x_in, y_in};
        (void)_ui_attr_modify(made, 138, position, 2);
        const uint32_t start = plat_get_tick_count();
        (void)ui_do_operation(onscreen::running_dialog().c_str(), "m", kReplayAction, action);
        out->waited = plat_get_tick_count() - start;
        Window root = 0;
        Window child = 0;
        int wx = 0;
        int wy = 0;
        unsigned mask = 0;
        (void)XQueryPointer(x(), DefaultRootWindow(x()), &root, &child, &out->x, &out->y, &wx, &wy, &mask);
    };
    const int answer = run(
        "MzosReplay",
        {
            {100,
             [&] {
                 const db_handle desktop = _ui_krn_get_desktop();
                 const int32_t saved_delay = _ui_attr_retrieve_int(desktop, kPlaybackDelay);
                 (void)_ui_attr_modify_int(desktop, kPlaybackDelay, 4500);
                 replay(UI_ACTION_L_BUTTON_ARM, 30, 40, &press);
                 replay(UI_ACTION_MOVE, 50, 20, &move);
                 (void)_ui_attr_modify_int(desktop, kPlaybackDelay, saved_delay);
                 (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(press.x, area.x + 30);
    EXPECT_EQ(press.y, area.y + 40);
    EXPECT_GE(press.waited, 290u);
    EXPECT_EQ(move.x, area.x + 50);
    EXPECT_EQ(move.y, area.y + 20);
}

// A modeless dialog's MZRWindow: an application-modal dialog over it
// blocks the library's window, and closing that dialog frees it.
TEST_F(MZRWindowOnScreen, AModalDialogOverTheWindowBlocksTheLibraryUntilItCloses)
{
    (void)ui_global_modify(onscreen::GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    const std::string modeless = "(Dialog MzosFree (Components (SubLayout MzosFreeL)) (Resources (.Label \"Free\") "
                                 "(.Layout (Grid (Rows 1) (Cols 1) MzosFreeL))))\n(Layout MzosFreeL (Components "
                                 "(MZRWindow m)) (Resources (.Layout (Grid (Rows 1) (Cols 1) m))))\n"
                                 "(MZRWindowLayout m (Components) (Resources (.NakedWidth 80) (.NakedHeight 40)))\n";
    ASSERT_EQ(ui_create_device_from_string("MzosFree", "MzosFree", modeless.c_str()), 0);
    ASSERT_EQ(ui_modify("MzosFree", "MzosFree", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
    testing::internal::CaptureStderr();
    const int managed = ui_manage_device("MzosFree");
    const std::string managing = testing::internal::GetCapturedStderr();
    ASSERT_EQ(managed, 0) << managing;
    const auto blocked_calls = [] {
        std::vector<std::string> out;
        for (const std::string& call : mz_calls())
            if (call.rfind("blocked", 0) == 0)
                out.push_back(call);
        mz_calls().clear();
        return out;
    };
    (void)blocked_calls();
    std::vector<std::string> while_modal;
    const std::string modal = "(Dialog MzosModal (Components (Label lab)) (Resources (.Label \"Modal\") (lab.Label "
                              "\"over it\") (.Layout (Grid (Rows 1) (Cols 1) lab))))\n";
    const int answer = onscreen::run_dialog(
        "MzosModal", "MzosModal", modal,
        [&] {
            while_modal = blocked_calls();
            (void)ui_exit_device("MzosModal", 1);
        },
        &printed);
    (void)ui_update();
    const std::vector<std::string> after = blocked_calls();
    (void)ui_destroy_device("MzosFree");
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(while_modal, std::vector<std::string>{"blocked 1"});
    EXPECT_EQ(after, std::vector<std::string>{"blocked 0"});
}

#endif
