// Translation of native messages into view events and their dispatch
// through the input state: pressed button, drags, duplicates, focus, the
// keyboard grab, the capture and the event filters.
#include "platform/display/plat_input.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/platform/internal/plat_wnd_state.h"

namespace {

// Feeds hand-made view events to the dispatch and native messages to the translation, and checks
// what comes out of each on its own. SetUp shows two windows whose handlers record into the shared
// window log, and the dispatch tests read that log after each event. The pressed button, focus,
// key grab, capture and last motion live in the input state and carry over from one event to the
// next, so the rows of a table depend on the rows before them. Key translation takes its code from
// s_next_key, which has to be set before the message is translated.
constexpr int32_t KEY_SPACE = 32 << 16;
// The modifiers lie above the key, which starts at bit 16, so they combine by OR: KEY_SPACE is
// 0x200000 and KEY_SPACE | ALT is 0x4200000.
constexpr int32_t SHIFT = 0x1000000;
constexpr int32_t CTRL = 0x2000000;
constexpr int32_t ALT = 0x4000000;

// The key code the loop's translation would give the next key message.
int32_t s_next_key = 0;

// The windows do not overlap and have different origins, so a wrong receiver or a missed
// conversion of coordinates shows up in the numbers.
struct DispatchTest : NativeWindowTest {
    ui_window* a = nullptr; // at 0,0, 200 by 120
    ui_window* b = nullptr; // at 400,300, 200 by 120

    void SetUp() override
    {
        NativeWindowTest::SetUp();
        fill_keys(&s_next_key);
        a = make(0, nullptr, ui_rect{0, 0, 200, 120});
        b = make(0, nullptr, ui_rect{400, 300, 200, 120});
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ui_window* both[] = {a, b};
        // The first 0 shows the windows, the second leaves their place in the stack alone.
        _ui_window_set_hidden_many(both, 2, 0, 0);
        // Cleared last, so that events recorded while the windows are made and shown do not count
        // in a test.
        window_log().events.clear();
    }
    ui_window* window_of(int index) { return index == 0 ? a : index == 1 ? b : nullptr; }
    // An unknown window gives -1, which no row expects, so a stray receiver fails the comparison.
    int index_of(const ui_window* window) { return window == a ? 0 : window == b ? 1 : -1; }
};

// One event to feed in and its expected outcome. The receiver and want fields are read only for
// delivered rows, while pressed_after is checked on each row.
struct Step {
    int window;       // 0 a, 1 b
    int32_t type;
    int32_t x;
    int32_t y;
    int32_t buttons;
    // What the handler gets: none when delivered is false.
    bool delivered;
    // Differs from window when another window has the capture.
    int to;
    int32_t want_type;
    int32_t want_x;
    int32_t want_y;
    // For a press or release this is the mask before the change: the first press of the drag table
    // feeds L and expects 0, and the left release feeds R and expects L | R.
    int32_t want_buttons;
    // The button that turns motion into drags after this step, 0 for none.
    int32_t pressed_after;
};

// Dispatches the steps in order, each against a cleared log. A failed ASSERT returns from run()
// only, so the calling test still goes on with its next table.
void run(DispatchTest& test, const char* name, std::initializer_list<Step> steps)
{
    int at = 0;
    for (const Step& step : steps) {
        window_log().events.clear();
        ui_view_event event{};
        event.type = step.type;
        event.window = test.window_of(step.window);
        event.x = step.x;
        event.y = step.y;
        event.buttons = step.buttons;
        _ui_window_dispatch_event(&event);
        const std::string where = std::string(name) + " step " + std::to_string(at++);
        // Demands exactly one event or none, which also catches an event handed out twice and
        // makes front() valid below.
        ASSERT_EQ(window_log().events.size(), step.delivered ? 1u : 0u) << where;
        // Checked before undelivered steps are skipped, because the input state counts there too.
        EXPECT_EQ(_ui_window_get_pressed_button(), step.pressed_after) << where;
        if (!step.delivered)
            continue;
        const ui_view_event& got = window_log().events.front();
        EXPECT_EQ(test.index_of(got.window), step.to) << where;
        EXPECT_EQ(got.type, step.want_type) << where;
        EXPECT_EQ(got.x, step.want_x) << where;
        EXPECT_EQ(got.y, step.want_y) << where;
        EXPECT_EQ(got.buttons, step.want_buttons) << where;
    }
}

int s_filter_calls = 0;

// Answers 0 only for a left press and only with data 5. Pushed with 6, the same function lets that
// press through, so two entries of one function can be told apart.
int refuse_presses(ui_view_event* event, intptr_t data)
{
    ++s_filter_calls;
    return event->type == UI_EVENT_LEFT_PRESS && data == 5 ? 0 : 1;
}

} // namespace

// The three tables run on one input state. A drag follows the pressed button, not the mask: with L
// | R held, motion is still a left drag, and after the left release motion with R held is plain.
// Duplicates are judged by type as well as by place, so the enter at 31,40 is delivered right
// after a motion at 31,40.
TEST_F(DispatchTest, PointerEventsFollowThePressedButton)
{
    const int32_t L = UI_BUTTON_LEFT;
    const int32_t R = UI_BUTTON_RIGHT;
    // A right press while the left is held keeps the left drag; releasing
    // the left ends it.
    run(*this, "drag",
        {
            {0, UI_EVENT_LEFT_PRESS, 10, 10, L, true, 0, UI_EVENT_LEFT_PRESS, 10, 10, 0, L},
            {0, UI_EVENT_MOTION, 12, 10, L, true, 0, UI_EVENT_LEFT_DRAG, 12, 10, L, L},
            {0, UI_EVENT_RIGHT_PRESS, 12, 10, L | R, true, 0, UI_EVENT_RIGHT_PRESS, 12, 10, L, L},
            {0, UI_EVENT_MOTION, 13, 10, L | R, true, 0, UI_EVENT_LEFT_DRAG, 13, 10, L | R, L},
            {0, UI_EVENT_LEFT_RELEASE, 13, 10, R, true, 0, UI_EVENT_LEFT_RELEASE, 13, 10, L | R, 0},
            {0, UI_EVENT_MOTION, 14, 10, R, true, 0, UI_EVENT_MOTION, 14, 10, R, 0},
        });
    // The same motion twice is one event; a change of buttons is another.
    run(*this, "duplicates",
        {
            {0, UI_EVENT_MOTION, 30, 40, 0, true, 0, UI_EVENT_MOTION, 30, 40, 0, 0},
            {0, UI_EVENT_MOTION, 30, 40, 0, false, 0, 0, 0, 0, 0, 0},
            {0, UI_EVENT_MOTION, 31, 40, 0, true, 0, UI_EVENT_MOTION, 31, 40, 0, 0},
            {0, UI_EVENT_ENTER, 31, 40, 0, true, 0, UI_EVENT_ENTER, 31, 40, 0, 0},
        });
    // A drag whose button is gone without a release is plain motion again.
    run(*this, "lost release",
        {
            {1, UI_EVENT_MIDDLE_PRESS, 5, 5, UI_BUTTON_MIDDLE, true, 1, UI_EVENT_MIDDLE_PRESS, 5, 5, 0, UI_BUTTON_MIDDLE},
            {1, UI_EVENT_MOTION, 6, 5, 0, true, 1, UI_EVENT_MOTION, 6, 5, 0, 0},
        });
    // The last table fed its events to b, so b is left as the pointer window.
    EXPECT_EQ(_ui_window_get_pointer(), b);
}

TEST_F(DispatchTest, TheCaptureWindowTakesOtherWindowsPointerEventsInItsCoordinates)
{
    ASSERT_EQ(_ui_window_set_capture(a, 1), 1);
    // The second row feeds a leave at b's 0,0, which is 400,300 for a. It arrives as a left drag
    // because the row before left the left button pressed.
    run(*this, "capture",
        {
            // b's 10,20 is the screen's 410,320: a's own 410,320.
            {1, UI_EVENT_LEFT_PRESS, 10, 20, UI_BUTTON_LEFT, true, 0, UI_EVENT_LEFT_PRESS, 410, 320, 0, UI_BUTTON_LEFT},
            // Enter and leave stay motion while a window captures.
            {1, UI_EVENT_LEAVE, 0, 0, UI_BUTTON_LEFT, true, 0, UI_EVENT_LEFT_DRAG, 400, 300, UI_BUTTON_LEFT,
             UI_BUTTON_LEFT},
        });
    // A cancel sent to the capturing window ends the capture. Only that is checked here, not
    // whether the handler hears of it.
    ui_view_event cancel{};
    cancel.type = UI_EVENT_CANCEL;
    cancel.window = a;
    _ui_window_dispatch_event(&cancel);
    EXPECT_EQ(_ui_window_get_capture(), nullptr);
}

// The focus part runs its rows in order on one state; the grab part starts after the last row has
// left no window with the focus.
TEST_F(DispatchTest, FocusEventsAndTheKeyboardGrab)
{
    struct Case {
        int window;
        int32_t type;
        bool delivered;
        int to;
        int focus_after; // -1: none
    };
    // In the fourth row a key addressed to b reaches b although a has the focus, and the focus
    // stays with a: dispatch goes by the event's window, not by the focus.
    const Case cases[] = {
        {0, UI_EVENT_FOCUS_IN, true, 0, 0},
        {0, UI_EVENT_FOCUS_IN, false, 0, 0},  // already the focus window
        {1, UI_EVENT_FOCUS_OUT, false, 0, 0}, // b has no focus to lose
        {1, UI_EVENT_KEY_DOWN, true, 1, 0},
        {0, UI_EVENT_FOCUS_OUT, true, 0, -1},
    };
    for (const Case& c : cases) {
        window_log().events.clear();
        ui_view_event event{};
        event.type = c.type;
        event.window = window_of(c.window);
        _ui_window_dispatch_event(&event);
        ASSERT_EQ(window_log().events.size(), c.delivered ? 1u : 0u) << c.type;
        // The log is empty for the other rows, so front() must not be touched there.
        if (c.delivered) {
            EXPECT_EQ(index_of(window_log().events.front().window), c.to);
        }
        EXPECT_EQ(_ui_window_get_focus(), c.focus_after < 0 ? nullptr : window_of(c.focus_after)) << c.type;
    }
    // While b holds the grab, keys and the focus-in addressed to a are delivered to b instead.
    _ui_window_set_key_grab(b, 1);
    for (int32_t type : {UI_EVENT_KEY_DOWN, UI_EVENT_KEY_UP, UI_EVENT_FOCUS_IN}) {
        window_log().events.clear();
        ui_view_event event{};
        event.type = type;
        event.window = a;
        _ui_window_dispatch_event(&event);
        ASSERT_EQ(window_log().events.size(), 1u);
        EXPECT_EQ(window_log().events.front().window, b) << type;
    }
    _ui_window_set_key_grab(b, 0);
    EXPECT_EQ(_ui_window_get_key_grab(), nullptr);
}

TEST_F(DispatchTest, AFilterAnsweringZeroStopsTheEvent)
{
    _ui_window_push_filter(refuse_presses, 5);
    ui_view_event press{};
    press.type = UI_EVENT_LEFT_PRESS;
    press.window = a;
    press.buttons = UI_BUTTON_LEFT;
    _ui_window_dispatch_event(&press);
    EXPECT_TRUE(window_log().events.empty());
    // The refused press is missing from the log but is the pressed button all the same, so a
    // filter cannot be used to keep a press out of the input state.
    EXPECT_EQ(_ui_window_get_pressed_button(), UI_BUTTON_LEFT) << "the input state follows the refused press";
    // Popping an entry below the top leaves the current filter.
    _ui_window_push_filter(refuse_presses, 6);
    _ui_window_push_filter(refuse_presses, 5);
    _ui_window_pop_filter(refuse_presses, 6);
    ui_view_event again{};
    again.type = UI_EVENT_LEFT_PRESS;
    again.window = a;
    _ui_window_dispatch_event(&again);
    EXPECT_TRUE(window_log().events.empty());
    // With the entry holding 5 still in force the same press would be refused again; after this
    // pop it gets through.
    _ui_window_pop_filter(nullptr, 0);
    _ui_window_dispatch_event(&again);
    EXPECT_EQ(window_log().events.size(), 1u);
}

// Translation only: nothing is dispatched, and the log plays no part.
TEST_F(DispatchTest, KeyMessagesTranslate)
{
    ui_window* menu_window = make(UI_WINDOW_SYSTEM_MENU, nullptr, ui_rect{0, 300, 50, 50});
    ASSERT_NE(menu_window, nullptr);
    struct Case {
        bool system_menu;
        uint32_t message;
        int32_t key;
        // In a native key-down message bit 30 says that the key was already down. The one row that
        // sets it is the one that expects a count of 1.
        PlatLparam lparam;
        int32_t want_type;
        int32_t want_count;
    };
    // With a system menu, Alt+Space yields no event, with Shift or without, but Ctrl added makes
    // it a key down again. Without the menu Alt+Space is an ordinary key down. A key code of 0
    // yields no event for a down or an up message.
    const Case cases[] = {
        {true, PLAT_WM_SYSKEYDOWN, KEY_SPACE | ALT, 0, UI_EVENT_NONE, 0},
        {true, PLAT_WM_SYSKEYDOWN, KEY_SPACE | ALT | SHIFT, 0, UI_EVENT_NONE, 0},
        {true, PLAT_WM_SYSKEYDOWN, KEY_SPACE | ALT | CTRL, 0, UI_EVENT_KEY_DOWN, 0},
        {true, PLAT_WM_KEYDOWN, 0, 0, UI_EVENT_NONE, 0},
        {false, PLAT_WM_SYSKEYDOWN, KEY_SPACE | ALT, 0, UI_EVENT_KEY_DOWN, 0},
        {false, PLAT_WM_KEYDOWN, 'A' << 16, PlatLparam{1} << 30, UI_EVENT_KEY_DOWN, 1},
        {false, PLAT_WM_KEYUP, 0, 0, UI_EVENT_NONE, 0},
        {false, PLAT_WM_KEYUP, 'A' << 16, 0, UI_EVENT_KEY_UP, 0},
    };
    for (const Case& c : cases) {
        // The message carries 0 as its wparam, so the expected key can only come from here.
        s_next_key = c.key;
        // The 77 is the message time, which has to turn up unchanged in the event.
        const PlatMsg msg{(c.system_menu ? menu_window : a)->native, c.message, 0, c.lparam, 77, {}};
        ui_view_event event{};
        _ui_window_translate_message(&msg, &event);
        EXPECT_EQ(event.type, c.want_type) << std::hex << c.key;
        EXPECT_EQ(event.count, c.want_count);
        if (c.want_type != UI_EVENT_NONE) {
            EXPECT_EQ(event.key, c.key);
            EXPECT_EQ(event.time, 77);
        }
    }
}

TEST_F(DispatchTest, PointerAndTextMessagesTranslate)
{
    struct Case {
        uint32_t message;
        PlatWparam wparam;
        PlatLparam lparam;
        int32_t want_type;
        int32_t want_x;
        int32_t want_buttons;
        int32_t want_text_kind;
    };
    // Packs x = -5 and y = 7 as the native messages do, giving 0x7FFFB. Without the cast to 16
    // bits the sign of x would fill the upper half and spoil y. The translation must extend the
    // sign again to return -5.
    const PlatLparam at = (static_cast<PlatLparam>(static_cast<uint16_t>(-5)) | (7 << 16));
    // The expected masks use 1 for left, 2 for middle and 4 for right, so left with right is 5 and
    // right with middle is 6. A double click becomes an ordinary press. The mask is still the
    // native one, with the new button in it; the mask before the press appears only after
    // dispatch.
    const Case cases[] = {
        {PLAT_WM_MOUSEMOVE, PLAT_MK_LBUTTON | PLAT_MK_RBUTTON, at, UI_EVENT_MOTION, -5, 5, 0},
        {PLAT_WM_LBUTTONDBLCLK, PLAT_MK_LBUTTON, at, UI_EVENT_LEFT_PRESS, -5, 1, 0},
        {PLAT_WM_MBUTTONUP, 0, at, UI_EVENT_MIDDLE_RELEASE, -5, 0, 0},
        {PLAT_WM_RBUTTONDOWN, PLAT_MK_RBUTTON | PLAT_MK_MBUTTON, at, UI_EVENT_RIGHT_PRESS, -5, 6, 0},
        {PLAT_WM_XBUTTONDOWN, 0, at, UI_EVENT_NONE, -5, 0, 0},
        {0x7400, 0, at, UI_EVENT_ENTER, -5, 0, 0},
        {0x7401, 2u << 16, at, UI_EVENT_NONE, -5, 0, 0}, // a leave into an inferior is none
        {PLAT_WM_CHAR, 'x', 0, UI_EVENT_TEXT, 0, 0, UI_TEXT_TYPED},
        {PLAT_WM_CHAR, '\r', 0, UI_EVENT_NONE, 0, 0, 0},
        {0x7402, 0x4E2D, 0, UI_EVENT_TEXT, 0, 0, UI_TEXT_COMPOSED},
        {PLAT_WM_IME_STARTCOMPOSITION, 0, 0, UI_EVENT_TEXT, 0, 0, UI_TEXT_COMPOSITION_START},
        {PLAT_WM_INPUTLANGCHANGE, 0, 0, UI_EVENT_TEXT, 0, 0, UI_TEXT_LANGUAGE_CHANGED},
        {PLAT_WM_CANCELMODE, 0, 0, UI_EVENT_CANCEL, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PlatMsg msg{a->native, c.message, c.wparam, c.lparam, 5, {}};
        ui_view_event event{};
        _ui_window_translate_message(&msg, &event);
        EXPECT_EQ(event.type, c.want_type) << std::hex << c.message;
        // The remaining columns of such a row are fillers.
        if (c.want_type == UI_EVENT_NONE)
            continue;
        EXPECT_EQ(event.window, a);
        EXPECT_EQ(event.x, c.want_x) << std::hex << c.message;
        EXPECT_EQ(event.buttons, c.want_buttons) << std::hex << c.message;
        EXPECT_EQ(event.text_kind, c.want_text_kind) << std::hex << c.message;
        // These two kinds take their character from wparam.
        if (c.want_text_kind == UI_TEXT_TYPED || c.want_text_kind == UI_TEXT_COMPOSED) {
            EXPECT_EQ(event.text.chars[0], static_cast<char16_t>(c.wparam));
        }
    }
    // Focus messages about the window itself are none.
    const PlatMsg self{a->native, PLAT_WM_SETFOCUS, reinterpret_cast<PlatWparam>(a->native), 0, 0, {}};
    ui_view_event event{};
    _ui_window_translate_message(&self, &event);
    EXPECT_EQ(event.type, UI_EVENT_NONE);
}

TEST_F(DispatchTest, ARedispatchGoesToTheWindowUnderItsPoint)
{
    // A lambda converted to a plain function pointer cannot capture, so b reaches the handler
    // through a static.
    static ui_window* s_b = nullptr;
    s_b = b;
    a->handlers.event = [](ui_view_event* event) {
        window_log().events.push_back(*event);
        // Without this test the redispatched event would be sent on again from b, and the
        // recursion would not end.
        if (event->window != s_b) {
            // A copy, so that the event being handled keeps its own coordinates.
            ui_view_event moved = *event;
            moved.x = 450 - 0;
            moved.y = 310;
            _ui_window_redispatch_event(&moved);
        }
        return 0;
    };
    // The nested event has to be logged by b as well, and b must come under the same stop
    // condition.
    b->handlers.event = a->handlers.event;
    ui_view_event press{};
    press.type = UI_EVENT_LEFT_PRESS;
    press.window = a;
    press.x = 3;
    press.y = 4;
    _ui_window_dispatch_event(&press);
    // The first entry is the original press on a. The second was at a's 450,310, which is the same
    // on the screen since a lies at 0,0, and becomes 50,10 for b at 400,300.
    ASSERT_EQ(window_log().events.size(), 2u);
    EXPECT_EQ(window_log().events[1].window, b);
    EXPECT_EQ(window_log().events[1].x, 50);
    EXPECT_EQ(window_log().events[1].y, 10);
}
