// The loop's handling of messages around dispatch: the message trace, the
// draining update that throws input away during playback (firing the
// global action Input for presses), the filter's F10, and the processing
// of a message handed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/plat_env.h"
#include "platform/plat_thread.h"
#include "tests/support/saved_env.h"
#include "tests/ui/loop/loop_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_focus.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_input.h"

namespace {

// Hands made-up messages to the loop and checks what each one leads to: a trace line, a usage
// record, a beep, a call of the previous window procedure, an accelerator or a list's wheel
// method. TranslateTest empties the thread's message queue around each test, and BlockedInputTest
// adds a dialog, a button and a native window made without an X server. The Alt, wheel and
// background fixtures build on that one and replace class methods or component kinds. Most checks
// go through _uint_krn_process_event, with a null message posted first. Results come back through
// function-local statics, since the hooks are plain function pointers.
int32_t& inputs_heard()
{
    static int32_t count = 0;
    return count;
}

int hear_input(intptr_t, intptr_t)
{
    ++inputs_heard();
    return 0;
}

struct TranslateTest : LoopTest {
    void SetUp() override
    {
        LoopTest::SetUp();
        inputs_heard() = 0;
        // Messages left in the thread's queue by earlier code would otherwise be traced or counted
        // in this test.
        drain();
    }
    void TearDown() override
    {
        // The variable is cleared before the reset, the same order the tests use to set it, so the
        // trace does not go on with this test's list.
        plat_env_unset("UI_LOOP_MESSAGE_TRACE");
        _uint_reset_message_trace();
        drain();
        LoopTest::TearDown();
    }
    // A null window and an empty number range match any message of this thread. Each call removes
    // one, and 0 means the queue is empty.
    static void drain()
    {
        PlatMsg message;
        while (plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE) != 0) {
        }
    }
    // Posts to the calling thread's own queue with no window. It returns void because ASSERT_NE
    // may only be used in such a function.
    static void post(uint32_t message, PlatWparam wparam = 0)
    {
        ASSERT_NE(plat_post_thread_message_w(plat_current_thread_id(), message, wparam, 0), 0);
    }
};

TEST_F(TranslateTest, TheTracePrintsTheListedMessages)
{
    // The list mixes hexadecimal and decimal numbers, and commas with spaces. The 7 stands after a
    // negative entry and is expected to print nothing, as is 5, which is listed only as -5.
    plat_env_set("UI_LOOP_MESSAGE_TRACE", "0x100, 513 -5 7");
    _uint_reset_message_trace();
    PlatMsg message{};
    // Serves only as a number to be printed: 0x1234 appears as "Window is 1234". No window stands
    // behind it.
    message.hwnd = reinterpret_cast<PlatHwnd>(uintptr_t{0x1234});
    struct Case {
        uint32_t number;
        const char* step;
        const char* want;
    };
    // Message numbers are printed in hexadecimal whichever way they were listed, so 513 comes out
    // as 201. A null step prints as <Unknown>.
    const Case cases[] = {
        {0x100, "junk2", "uint_update: About to junk2 msg id 100; Window is 1234\n"},
        {513, nullptr, "uint_update: About to <Unknown> msg id 201; Window is 1234\n"},
        {7, "junk", ""},
        {5, "junk", ""},
    };
    for (const Case& c : cases) {
        message.message = c.number;
        testing::internal::CaptureStdout();
        _uint_trace_message("uint_update", c.step, &message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want) << c.number;
    }
}

TEST_F(TranslateTest, TheUpdateThrowsInputAwayAndPressesFireTheInputAction)
{
    ASSERT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_INPUT, hear_input, 0, 0), 0);
    // These are the three messages posted below, in decimal: 256 is 0x100, 512 is 0x200 and 257 is
    // 0x101, the forms that appear in the output.
    plat_env_set("UI_LOOP_MESSAGE_TRACE", "256 512 257");
    _uint_reset_message_trace();
    post(PLAT_WM_KEYDOWN, 0x41);
    post(PLAT_WM_MOUSEMOVE);
    post(PLAT_WM_KEYUP, 0x41);
    testing::internal::CaptureStdout();
    EXPECT_EQ(uint_update(nullptr, 0), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Three messages went in, but only the key press fires the action; the move and the release
    // are thrown away without it. The trace shows the same split, with "junk2" for the press and
    // "junk" for the others.
    EXPECT_EQ(inputs_heard(), 1);
    EXPECT_EQ(printed, "uint_update: About to junk2 msg id 100; Window is 0\n"
                       "uint_update: About to junk msg id 200; Window is 0\n"
                       "uint_update: About to junk msg id 101; Window is 0\n");
    PlatMsg left;
    // Looks without removing: 0 shows that the update itself emptied the queue.
    EXPECT_EQ(plat_peek_message_w(&left, nullptr, 0, 0, PLAT_PM_NOREMOVE), 0);
}

TEST_F(TranslateTest, InputIsWrittenToTheUsageLogByKind)
{
    // Static, because a lambda without captures can only reach variables of static storage. That
    // also makes it survive a repeated run, hence the clear.
    static std::vector<int32_t> logged;
    logged.clear();
    ui_cmd_queries usage{};
    usage.size = sizeof usage;
    usage.usage_info_log = [](int32_t kind, intptr_t) {
        if (kind >= UI_USAGE_MOUSEMOVE) // not the loop's READY and BUSY
            logged.push_back(kind);
    };
    _uicmd_set_queries(&usage);
    struct Case {
        uint32_t message;
        PlatWparam wparam;
        PlatLparam lparam;
        std::vector<int32_t> kinds;
    };
    // Bit 30 of a key message's lparam says the key was already down, which makes the second row a
    // repeat with nothing to log. The button state in wparam separates a move from a drag, and the
    // wheel row carries a delta of 120, one notch, in the high half of wparam.
    const Case cases[] = {
        {PLAT_WM_KEYDOWN, 0x41, 1, {UI_USAGE_KEYDOWN}},
        {PLAT_WM_KEYDOWN, 0x41, 1 | (1 << 30), {}}, // a repeat
        {PLAT_WM_KEYUP, 0x41, 1, {UI_USAGE_KEYUP}},
        {PLAT_WM_MOUSEMOVE, 0, 0, {UI_USAGE_MOUSEMOVE}},
        {PLAT_WM_MOUSEMOVE, PLAT_MK_LBUTTON, 0, {UI_USAGE_MOUSEDRAG}},
        {PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, 0, {UI_USAGE_MOUSEDOWN}},
        {PLAT_WM_RBUTTONDOWN, PLAT_MK_LBUTTON | PLAT_MK_RBUTTON, 0, {}}, // another button is down
        {PLAT_WM_RBUTTONUP, PLAT_MK_LBUTTON, 0, {}},
        {PLAT_WM_LBUTTONUP, 0, 0, {UI_USAGE_MOUSEUP}},
        {PLAT_WM_MOUSEWHEEL, static_cast<PlatWparam>(120) << 16, 0, {UI_USAGE_MOUSEWHEEL}},
        {PLAT_WM_NULL, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the comparison sees just the kinds this one message produced.
        logged.clear();
        PlatMsg message{};
        message.message = c.message;
        message.wparam = c.wparam;
        message.lparam = c.lparam;
        post(PLAT_WM_NULL);
        EXPECT_EQ(_uint_krn_process_event(&message, nullptr, nullptr), 0);
        EXPECT_EQ(logged, c.kinds) << std::hex << c.message << " " << c.wparam;
    }
    // Takes the logging hook out again, so that later tests do not write to this list.
    _uicmd_set_queries(nullptr);
}

TEST_F(TranslateTest, AMessageHandedInIsDispatchedThroughThePreviousProcedure)
{
    static std::vector<uint32_t> seen;
    seen.clear();
    // The return value 42 is there to be recognized: finding it in result shows that the answer
    // came from this procedure.
    const PlatWndProc previous = [](PlatHwnd, uint32_t message, PlatWparam, PlatLparam) -> PlatLresult {
        seen.push_back(message);
        return 42;
    };
    PlatMsg message{};
    message.message = PLAT_WM_SYSKEYUP;
    message.wparam = 0x79;
    PlatLresult result = 0;
    post(PLAT_WM_NULL);
    // F10 released with Alt is dropped by the filter.
    EXPECT_EQ(_uint_krn_process_event(&message, previous, &result), 0);
    EXPECT_TRUE(seen.empty());
    message.message = 0x0400;
    EXPECT_EQ(_uint_krn_process_event(&message, previous, &result), 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0400}));
    EXPECT_EQ(result, 42);
}

} // namespace

// ---- Input of dialogs that cannot take it now ----------------------------------------------------

#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_seams.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

namespace {

// The state goes in and the counts come out: a test sets state, the seam reports it to the loop,
// and the two counters show whether the key beeped or reached the window.
struct blocked_record {
    int32_t state = 0;
    int beeps = 0;
    int keys = 0;
};

blocked_record& blocked_log()
{
    static blocked_record record;
    return record;
}

// Gives the same table for whichever row is asked for. It is built once, on the first call, with
// beep as its single filled slot.
const ui_system_settings_table* beeping_row(int32_t)
{
    static const ui_system_settings_table row = [] {
        ui_system_settings_table table{};
        table.beep = [](int32_t) {
            ++blocked_log().beeps;
            return 0;
        };
        return table;
    }();
    return &row;
}

struct BlockedInputTest : TranslateTest {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    db_handle device = DB_HANDLE_ERROR;
    db_handle button = DB_HANDLE_ERROR;
    ui_window* window = nullptr;
    ui_view* root = nullptr;

    void SetUp() override
    {
        // The messages are made here: the windows live without the X
        // server, where they would take the focus from other processes'.
        plat_env_unset("DISPLAY");
        TranslateTest::SetUp();
        blocked_log() = blocked_record{};
        device = styled_dialog("d", UI_MODELESS);
        button = child(device, "b", KRN_CLASS_PUSH_BUTTON);
        // The loop asks this seam whether the dialog takes input, so a test changes the answer
        // just by writing to the record.
        ui_krn_seams seams{};
        seams.size = sizeof seams;
        seams.user_input_state = [](db_handle) { return blocked_log().state; };
        _ui_krn_set_seams(&seams);
        ui_plat_queries queries{};
        queries.size = sizeof queries;
        queries.system_settings = beeping_row;
        _ui_plat_set_queries(&queries);
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        // Its address serves as a distinct, non-null instance handle; the content is not used.
        static char module;
        _uint_set_instance(reinterpret_cast<PlatHinstance>(&module));
        ASSERT_EQ(_uint_create_app_window(), 0);
        ui_window_handlers handlers{};
        // Counts key presses alone, so other events that reach the window do not disturb the
        // expected numbers.
        handlers.event = [](ui_view_event* event) {
            blocked_log().keys += event->type == UI_EVENT_KEY_DOWN ? 1 : 0;
            return 0;
        };
        window = _ui_window_create(sizeof(ui_window), &handlers, UI_WINDOW_ACTIVATABLE, nullptr);
        ASSERT_NE(window, nullptr);
        // Ties the window to the button. The button's modal override and its dialog's input state
        // then decide about keys sent to this window.
        window->component = button;
        _ui_window_set_hidden_many(&window, 1, 0, 0);
        root = _ui_view_create(0, nullptr);
        root->component = button;
        window->root_view = root;
    }
    void TearDown() override
    {
        // The view is detached before it is destroyed, so the window does not hold a pointer to a
        // dead view when it is destroyed in turn. The check covers a SetUp that stopped before the
        // window was made.
        if (window != nullptr)
            window->root_view = nullptr;
        _ui_view_destroy(&root);
        _ui_window_destroy(&window);
        _uint_app_window_close();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_set_display_kind(UI_DISPLAY_NONE);
        _ui_plat_set_queries(nullptr);
        // The seams, like the queries above, are taken out before the base fixture is torn down.
        _ui_krn_set_seams(nullptr);
        TranslateTest::TearDown();
    }
    void press_key()
    {
        PlatMsg message{};
        message.hwnd = window->native;
        message.message = PLAT_WM_KEYDOWN;
        message.wparam = 0x41;
        // A repeat count of 1 with bit 30 clear: a first press, not a repeat.
        message.lparam = 1;
        post(PLAT_WM_NULL);
        EXPECT_EQ(_uint_krn_process_event(&message, nullptr, nullptr), 0);
    }
};

TEST_F(BlockedInputTest, AKeyForABlockedDialogBeepsAndIsNotDispatched)
{
    struct Case {
        int32_t state;
        int32_t modal_override;
        int want_beeps;
        int want_keys;
    };
    // A modal override of 1 lets the key through a restricted dialog but not through a blocked
    // one. In each row the key either beeps or arrives, never both.
    const Case cases[] = {
        {UI_INPUT_ALLOWED, 0, 0, 1},
        {UI_INPUT_BLOCKED, 0, 1, 0},
        {UI_INPUT_RESTRICTED, 0, 1, 0},
        {UI_INPUT_RESTRICTED, 1, 0, 1},
        {UI_INPUT_BLOCKED, 1, 1, 0},
    };
    for (const Case& c : cases) {
        blocked_log().state = c.state;
        blocked_log().beeps = 0;
        blocked_log().keys = 0;
        ASSERT_EQ(_ui_attr_modify_int(button, UI_ATTR_MODAL_OVERRIDE, c.modal_override), 0);
        press_key();
        EXPECT_EQ(blocked_log().beeps, c.want_beeps) << c.state << "/" << c.modal_override;
        EXPECT_EQ(blocked_log().keys, c.want_keys) << c.state << "/" << c.modal_override;
    }
}

} // namespace

// ---- The lone Alt key ------------------------------------------------------------------------------

namespace {

// The key codes handed to the button's accelerator method, in order of arrival.
std::vector<int32_t>& alt_accelerators()
{
    static std::vector<int32_t> keys;
    return keys;
}

struct AltKeyTest : BlockedInputTest {
    void SetUp() override
    {
        BlockedInputTest::SetUp();
        alt_accelerators().clear();
        loop_log().managed.insert(device);
        // Replaces the accelerator method in the push button class's own table, so the call is
        // recorded for the fixture's button without a real button behind it.
        ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(krn_get_class_key_by_id(KRN_CLASS_PUSH_BUTTON));
        methods->accelerator = [](db_handle, int32_t key) {
            alt_accelerators().push_back(key);
            return 0;
        };
        // The code is 4 << 24: a modifier bit alone, with no key number and no character in the
        // lower bits. That is the code the test expects for Alt by itself.
        ASSERT_EQ(_ui_krn_add_accelerator(button, 0x4000000), 0);
    }
    // Like press_key, but with the message kind and the key left to the caller, so that a sequence
    // of presses and releases can be built from single calls.
    void send(uint32_t kind, PlatWparam key)
    {
        PlatMsg message{};
        message.hwnd = window->native;
        message.message = kind;
        message.wparam = key;
        message.lparam = 1;
        post(PLAT_WM_NULL);
        EXPECT_EQ(_uint_krn_process_event(&message, nullptr, nullptr), 0);
    }
};

TEST_F(AltKeyTest, AltPressedAndReleasedAloneGoesToTheAcceleratorsAndAltWithALetterDoesNot)
{
    // The virtual key code of Alt.
    constexpr PlatWparam alt = 0x12;
    send(PLAT_WM_SYSKEYDOWN, alt);
    send(PLAT_WM_SYSKEYUP, alt);
    EXPECT_EQ(alt_accelerators(), std::vector<int32_t>{0x4000000});

    alt_accelerators().clear();
    send(PLAT_WM_SYSKEYDOWN, alt);
    // A letter between Alt's press and its release. This one message is the difference from the
    // first sequence, and it keeps the release from counting as a lone Alt.
    send(PLAT_WM_SYSKEYDOWN, 0x41);
    send(PLAT_WM_SYSKEYUP, alt);
    EXPECT_TRUE(alt_accelerators().empty());
}

} // namespace

// ---- The mouse wheel ---------------------------------------------------------------------------------

#include "platform/display/plat_window.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/svc_lists.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_winsvc.h"

namespace {

constexpr int32_t ALLOW_MOUSE_WHEEL = 428;

// One call of the list's mousewheel method, reduced to the arguments the test checks.
struct wheel_call {
    db_handle component;
    int32_t key;
    int32_t count;
    // Lets EXPECT_EQ compare whole vectors, so order and number of the calls are checked as well
    // as their values.
    bool operator==(const wheel_call&) const = default;
};

std::vector<wheel_call>& wheel_calls()
{
    static std::vector<wheel_call> calls;
    return calls;
}

// A list under the window's root view that takes the wheel; nothing has
// the focus.
struct WheelRoutingTest : BlockedInputTest {
    db_handle list = DB_HANDLE_ERROR;

    // Lists hold AllowMouseWheel.
    void install_kinds() override
    {
        // The base installs its kinds first; the list services set afterwards then stay in force.
        BlockedInputTest::install_kinds();
        ui_lists_services lists{};
        lists.size = sizeof lists;
        lists.list_get_methods = [](db_handle class_key, ui_krn_class_methods* c, ui_krn_setup_methods* s,
                                    ui_krn_inst_methods* i) {
            // Gives the class the attribute with a default of 0, so that SetUp can later turn it
            // on for the one list. UI_ATTR_END closes the table.
            static const ui_attr_default wheel[] = {{ALLOW_MOUSE_WHEEL, 0}, {UI_ATTR_END, 0}};
            if (ui_fill_detail::kind_get_methods(class_key, c, s, i) != 0)
                return -1;
            return _ui_attr_add_defaults(class_key, wheel);
        };
        lists.table_get_methods = ui_fill_detail::kind_get_methods;
        _ui_krn_set_lists_services(&lists);
    }

    void SetUp() override
    {
        BlockedInputTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the code below would go on to use a window that may not exist.
        if (HasFatalFailure())
            return;
        wheel_calls().clear();
        // Made over the full settings row; the beeping row has no other slot.
        _ui_plat_set_queries(nullptr);
        list = child(device, "list", KRN_CLASS_LIST);
        ui_plat_queries queries{};
        queries.size = sizeof queries;
        queries.system_settings = beeping_row;
        // The beeping row comes back once the list is made, since the blocked case at the end of
        // the test runs into it.
        _ui_plat_set_queries(&queries);
        ASSERT_NE(list, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_attr_modify_int(list, ALLOW_MOUSE_WHEEL, 1), 0);
        // Window and root view both move from the button to the list, so a wheel message over the
        // window finds the list.
        window->component = list;
        root->component = list;
        ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(krn_get_class_key_by_id(KRN_CLASS_LIST));
        methods->mousewheel = [](db_handle component, int32_t, int32_t, int32_t key, int32_t count) {
            wheel_calls().push_back(wheel_call{component, key, count});
            return 0;
        };
    }
    // A wheel message of the delta in notches of 120 over the middle of
    // the window.
    void turn(uint32_t kind, int32_t delta)
    {
        PlatRect rect{};
        ASSERT_NE(plat_get_window_rect(window->native, &rect), 0);
        PlatMsg message{};
        message.hwnd = window->native;
        message.message = kind;
        // The delta goes through 16 bits before the shift, so a negative one keeps its sign within
        // the high half: -240 becomes 0xFF10. The low half stays 0, meaning no button or modifier
        // is held.
        message.wparam = static_cast<PlatWparam>(static_cast<uint16_t>(delta)) << 16;
        message.pt = PlatPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        // Screen position with x in the low half and y in the high one. The masks keep a negative
        // coordinate from spilling into the other half.
        message.lparam = static_cast<PlatLparam>((static_cast<uint32_t>(message.pt.x) & 0xFFFF) |
                                                 ((static_cast<uint32_t>(message.pt.y) & 0xFFFF) << 16));
        post(PLAT_WM_NULL);
        EXPECT_EQ(_uint_krn_process_event(&message, nullptr, nullptr), 0);
    }
};

TEST_F(WheelRoutingTest, TheWheelOverAnUnfocusedListScrollsItByTheLinesPerNotch)
{
    // Without a focused component the wheel can only be routed by the window under the pointer,
    // which is the case under test.
    ASSERT_EQ(_ui_get_focus_component(), DB_HANDLE_ERROR);
    const int32_t lines = _uint_get_wheel_scroll_lines();
    const int32_t chars = _uint_get_wheel_scroll_chars();
    ASSERT_EQ(lines, 3);
    turn(PLAT_WM_MOUSEWHEEL, -240);
    turn(PLAT_WM_MOUSEWHEEL, 120);
    turn(PLAT_WM_MOUSEHWHEEL, 120);
    turn(PLAT_WM_MOUSEWHEEL, 60); // less than a notch scrolls nothing
    // With three lines to a notch, -240 is two notches down and gives a count of 6, and 120 gives
    // 3 upwards. The horizontal turn uses the character setting instead. The key number sits above
    // the low 16 bits, which are left 0.
    const std::vector<wheel_call> want = {
        {list, static_cast<int32_t>(UI_KEY_DOWN) << 16, 2 * lines},
        {list, static_cast<int32_t>(UI_KEY_UP) << 16, lines},
        {list, static_cast<int32_t>(UI_KEY_RIGHT) << 16, chars},
    };
    EXPECT_EQ(wheel_calls(), want);

    // A dialog that cannot take input now keeps the wheel from its list.
    wheel_calls().clear();
    // The setup is otherwise the same and the delta is a full notch, so the missing call comes
    // from the blocked state alone.
    blocked_log().state = UI_INPUT_BLOCKED;
    turn(PLAT_WM_MOUSEWHEEL, -120);
    EXPECT_TRUE(wheel_calls().empty());
}

} // namespace

// ---- Pointer moves over windows in the background --------------------------------------------------

namespace {

constexpr int32_t ACCEPT_FIRST_MOUSE = 142;
constexpr int32_t SYSTEM_FUNCTION = 524;

// Dialogs hold AcceptFirstMouse and buttons SystemFunction, so a test can
// set either.
struct BackgroundMoveTest : BlockedInputTest {
    void install_kinds() override
    {
        BlockedInputTest::install_kinds();
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = [](db_handle class_key, ui_krn_class_methods* c, ui_krn_setup_methods* s,
                                        ui_krn_inst_methods* i) {
            // A default of 0 puts the attribute on the class, which lets the test modify it on the
            // dialog afterwards.
            static const ui_attr_default first_mouse[] = {{ACCEPT_FIRST_MOUSE, 0}, {UI_ATTR_END, 0}};
            if (loop_detail::dialog_kind(class_key, c, s, i) != 0)
                return -1;
            return _ui_attr_add_defaults(class_key, first_mouse);
        };
        dialogs.dock_get_methods = ui_fill_detail::kind_get_methods;
        _ui_krn_set_dialogs_services(&dialogs);
        ui_buttons_services buttons{};
        auto* kind = ui_fill_detail::kind_get_methods;
        // Filled by position, so the entries must follow the order of the struct's members. The
        // push button and cascade slots are replaced below.
        buttons = {sizeof buttons, kind, kind, kind, kind, kind, kind, kind, kind, kind, kind, kind, kind};
        buttons.pushbtn_get_methods = [](db_handle class_key, ui_krn_class_methods* c, ui_krn_setup_methods* s,
                                         ui_krn_inst_methods* i) {
            static const ui_attr_default function[] = {{SYSTEM_FUNCTION, 0}, {UI_ATTR_END, 0}};
            if (loop_detail::push_button_kind(class_key, c, s, i) != 0)
                return -1;
            return _ui_attr_add_defaults(class_key, function);
        };
        buttons.cascadebtn_get_methods = loop_detail::cascade_kind;
        _ui_krn_set_buttons_services(&buttons);
    }

    // Messages that reached the previous procedure during the latest move; emptied at the start of
    // each one.
    static std::vector<uint32_t>& dispatched()
    {
        static std::vector<uint32_t> messages;
        return messages;
    }

    // A pointer move over the window, each at its own point (the crossing
    // step drops a move identical to the last); true when it was dispatched.
    bool move()
    {
        // Static, so the position keeps growing over all calls and no two moves are alike. The
        // first call uses x = 2; y is 5 throughout, in the high half of lparam.
        static int32_t x = 1;
        ++x;
        dispatched().clear();
        PlatMsg message{};
        message.hwnd = window->native;
        message.message = PLAT_WM_MOUSEMOVE;
        message.lparam = static_cast<PlatLparam>(x | (5 << 16));
        const PlatWndProc previous = [](PlatHwnd, uint32_t kind, PlatWparam, PlatLparam) -> PlatLresult {
            dispatched().push_back(kind);
            return 0;
        };
        PlatLresult result = 0;
        post(PLAT_WM_NULL);
        EXPECT_EQ(_uint_krn_process_event(&message, previous, &result), 0);
        // Counts the moves alone, so another message passed to the procedure does not change the
        // answer.
        return std::count(dispatched().begin(), dispatched().end(), PLAT_WM_MOUSEMOVE) == 1;
    }
};

TEST_F(BackgroundMoveTest, AMoveOverABackgroundWindowCountsOnlyWhereTheDialogTakesAFirstClick)
{
    // In the foreground every move counts.
    ASSERT_NE(plat_set_foreground_window(window->native), 0);
    ASSERT_EQ(plat_get_foreground_window(), window->native);
    EXPECT_TRUE(move());

    // Another window in the foreground.
    (void)plat_set_active_window(nullptr);
    // The rows below mean something only while the window is in the background, so the test stops
    // here if it is still in front.
    ASSERT_NE(plat_get_foreground_window(), window->native);
    struct Case {
        int32_t accept_first_mouse;
        int32_t system_function; // -1: the button holds none
        bool taken;
    };
    // The order matters. A system function stays on the button once it is set, so the rows with -1
    // must come before the first row that sets one.
    const Case cases[] = {
        {0, -1, false}, // neither: dropped
        {1, -1, true},  // the dialog takes the first click
        {2, -1, true},
        {0, 1, true},  // the button's system function takes the press
        {0, 8, false}, // one that does not
        {0, 13, false},
        {0, 4, true}, // takes it without activating
    };
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_attr_modify_int(device, ACCEPT_FIRST_MOUSE, c.accept_first_mouse), 0);
        // For -1 the attribute is left untouched, since writing any value would give the button a
        // system function.
        if (c.system_function >= 0) {
            ASSERT_EQ(_ui_attr_modify_int(button, SYSTEM_FUNCTION, c.system_function), 0);
        }
        EXPECT_EQ(move(), c.taken) << c.accept_first_mouse << "/" << c.system_function;
    }

    // Back in the foreground it counts again.
    ASSERT_NE(plat_set_foreground_window(window->native), 0);
    EXPECT_TRUE(move());
}

} // namespace
