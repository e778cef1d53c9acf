// The window stack, focus, activation, capture and caret, and the
// procedures, redirected foreign children and the window under a point.
#include <algorithm>

#include "platform/display/plat_input.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/platform/internal/plat_wnd_state.h"

namespace {

// Compares the toolkit's own view of its windows, meaning their stack order, focus and capture,
// with what the system reports. Windows are shown raised, so a later one starts above the earlier
// ones, and both orders are turned into index lists that can be compared directly. The focus is
// mostly given by dispatching a hand-made focus-in event, and the calls made in answer are counted
// in the window log. The last tests replace window procedures and place foreign controls inside
// toolkit windows, and they undo a replacement before checking that the old procedure is back.
struct StackTest : NativeWindowTest {
    // Makes a window and shows it on top of the stack. A failed creation gives null. The call log
    // is not cleared here, so a test has to clear it before counting calls that its set-up may
    // also cause.
    ui_window* shown(ui_rect rect = {100, 80, 200, 120}, uint32_t flags = UI_WINDOW_ACTIVATABLE)
    {
        ui_window* window = make(flags, nullptr, rect);
        if (window != nullptr)
            _ui_window_set_hidden_many(&window, 1, 0, 1);
        return window;
    }
    // The stack from the top, as indexes into windows.
    std::vector<int> stack_order(const std::vector<ui_window*>& windows)
    {
        std::vector<int> order;
        for (ui_window* at = _ui_window_stack_top(1, 1); at != nullptr; at = _ui_window_stack_below(at, 1, 1)) {
            const auto it = std::find(windows.begin(), windows.end(), at);
            // Windows outside the list are passed over, so only the relative order of the given
            // ones counts.
            if (it != windows.end())
                order.push_back(static_cast<int>(it - windows.begin()));
        }
        return order;
    }
    // The native order of the windows' top-levels, front-most first.
    static std::vector<int> native_order(const std::vector<ui_window*>& windows)
    {
        // The enumeration callback cannot capture, so its input and its result travel together
        // through the lparam.
        struct Walk {
            const std::vector<ui_window*>* windows;
            std::vector<int> order;
        } walk{&windows, {}};
        (void)plat_enum_windows(
            [](PlatHwnd hwnd, PlatLparam data) -> int32_t {
                auto* w = reinterpret_cast<Walk*>(data);
                // The enumeration also meets windows of other programs, which match none of the
                // handles and are skipped.
                for (size_t i = 0; i < w->windows->size(); ++i) {
                    if ((*w->windows)[i]->native == hwnd)
                        w->order.push_back(static_cast<int>(i));
                }
                // Returning 0 would end the enumeration early.
                return 1;
            },
            reinterpret_cast<PlatLparam>(&walk));
        return walk.order;
    }
};

int32_t s_child_presses = 0;

// Counts the presses that reach the control's own procedure, which tells a redirected control from
// one left alone.
PlatLresult foreign_child_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_LBUTTONDOWN)
        ++s_child_presses;
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// Looks the stored procedure up for each message, so a new one takes effect without changing the
// native procedure.
PlatLresult subclassed_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    return plat_call_window_proc_w(_uint_get_window_proc(hwnd), hwnd, message, wparam, lparam);
}

} // namespace

// ---- Stack ------------------------------------------------------------------------------

TEST_F(StackTest, RestackingKeepsTheGivenOrderAndTheNativeOrderFollows)
{
    std::vector<ui_window*> w;
    for (int i = 0; i < 5; ++i)
        w.push_back(shown(ui_rect{10 * i, 10 * i, 100, 100}));
    for (ui_window* window : w)
        ASSERT_NE(window, nullptr);
    // Each window was raised when shown, so the last one made is on top.
    EXPECT_EQ(stack_order(w), (std::vector<int>{4, 3, 2, 1, 0}));
    struct Case {
        std::vector<int> moved;
        int below;
        int reference; // -1: none
        std::vector<int> want;
    };
    // Each row starts from the order the row before left. In the first, 0 and 2 leave 4,3,2,1,0
    // and go below 3 in the order given: 4,3,0,2,1. In the second, 1 and 4 go directly above 2.
    // Without a reference, below = 1 puts the windows at the top and below = 0 at the bottom.
    const Case cases[] = {
        {{0, 2}, 1, 3, {4, 3, 0, 2, 1}},
        {{1, 4}, 0, 2, {3, 0, 1, 4, 2}},
        {{2}, 1, -1, {2, 3, 0, 1, 4}},
        {{3, 0}, 0, -1, {2, 1, 4, 3, 0}},
    };
    for (const Case& c : cases) {
        std::vector<ui_window*> moved;
        for (int index : c.moved)
            moved.push_back(w[static_cast<size_t>(index)]);
        _ui_window_restack(moved.data(), static_cast<int32_t>(moved.size()), c.below,
                           c.reference < 0 ? nullptr : w[static_cast<size_t>(c.reference)]);
        EXPECT_EQ(stack_order(w), c.want);
        // The native order has to follow at once, not only the toolkit's list.
        EXPECT_EQ(native_order(w), c.want);
    }
}

// The system keeps topmost windows in front of the others, so stacking ordinary windows relative
// to one would not give the order asked for.
TEST_F(StackTest, ATopmostWindowIsNeverTheBaseOfTheChain)
{
    ui_window* low = shown();
    ui_window* high = shown();
    ui_window* topmost = shown();
    ASSERT_NE(topmost, nullptr);
    (void)plat_set_window_pos(topmost->native, PLAT_HWND_TOPMOST, 0, 0, 0, 0,
                              PLAT_SWP_NOMOVE | PLAT_SWP_NOSIZE | PLAT_SWP_NOACTIVATE);
    // The topmost window is asked for last, which its native state does not allow.
    ui_window* order[] = {low, high, topmost};
    ASSERT_EQ(_uint_window_restack(order, 3, 1, nullptr), 0);
    // The indexes refer to the list given here: topmost stays in front, and low still lies above
    // high as requested.
    EXPECT_EQ(native_order({topmost, low, high}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(plat_get_window(topmost->native, PLAT_GW_OWNER), topmost->hidden_owner) << "owners are put back";
    EXPECT_EQ(plat_get_window(low->native, PLAT_GW_OWNER), low->hidden_owner);
}

TEST_F(StackTest, HidingTheFocusWindowAloneActivatesTheFallback)
{
    ui_window* fallback = shown();
    ui_window* first = shown();
    ui_window* second = shown();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(_ui_window_set_fallback_focus(fallback), 0);
    struct Case {
        std::vector<ui_window*> hide;
        ui_window* focus;
        // The log entry expected; the one ending in +activate means that the fallback was
        // activated along with the hiding.
        const char* want;
    };
    // The fallback is activated only when the focus window is the one window being hidden. Hiding
    // it together with first does not do it, nor does hiding first while second has the focus.
    const Case cases[] = {
        {{first, second}, second, "slot:show_many"},
        {{second}, second, "slot:show_many+activate"},
        {{first}, second, "slot:show_many"},
    };
    for (const Case& c : cases) {
        // Shows again whatever the case before has hidden.
        for (ui_window* window : {first, second})
            _ui_window_set_hidden_many(&window, 1, 0, 0);
        ui_view_event focus{};
        focus.type = UI_EVENT_FOCUS_IN;
        focus.window = c.focus;
        _ui_window_dispatch_event(&focus);
        window_log().calls.clear();
        _ui_window_set_hidden_many(c.hide.data(), static_cast<int32_t>(c.hide.size()), 1, 0);
        EXPECT_EQ(window_log_count(c.want), 1) << c.hide.size();
        const bool focus_hidden = std::find(c.hide.begin(), c.hide.end(), c.focus) != c.hide.end();
        // After its window is hidden the toolkit's focus is empty, even in the case that activates
        // the fallback.
        EXPECT_EQ(_ui_window_get_focus(), focus_hidden ? nullptr : c.focus);
    }
    // Set after the fallback was accepted, so it has to be looked at again when the focus window
    // is hidden.
    fallback->disabled = 1;
    _ui_window_set_hidden_many(&second, 1, 0, 0);
    ui_view_event focus{};
    focus.type = UI_EVENT_FOCUS_IN;
    focus.window = second;
    _ui_window_dispatch_event(&focus);
    window_log().calls.clear();
    _ui_window_set_hidden_many(&second, 1, 1, 0);
    EXPECT_EQ(window_log_count("slot:show_many"), 1) << "a disabled fallback is not activated";
    // Setting the same window answered 0 while it was enabled.
    EXPECT_EQ(_ui_window_set_fallback_focus(fallback), -1);
}

TEST_F(StackTest, ShowingWithRaiseTopsTheStack)
{
    ui_window* a = shown();
    ui_window* b = shown();
    ui_window* c = shown();
    ASSERT_NE(c, nullptr);
    // Hides and shows a without raising it, so it comes back at the bottom, where it was.
    _ui_window_set_hidden_many(&a, 1, 1, 0);
    _ui_window_set_hidden_many(&a, 1, 0, 0);
    EXPECT_EQ(stack_order({a, b, c}), (std::vector<int>{2, 1, 0})) << "without raise the place stays";
    EXPECT_EQ(native_order({a, b, c}), (std::vector<int>{2, 1, 0}));
    _ui_window_set_hidden_many(&a, 1, 1, 0);
    _ui_window_set_hidden_many(&a, 1, 0, 1);
    EXPECT_EQ(stack_order({a, b, c}), (std::vector<int>{0, 2, 1}));
    // The three windows share one rectangle, so the stack alone decides which of them is found at
    // this point.
    EXPECT_EQ(_ui_window_at_screen_point(ui_point{150, 100}, 0, 0), a);
}

// ---- Focus, capture and caret ----------------------------------------------------------------

TEST_F(StackTest, ActivatingAHiddenDisabledOrFocusWindowDoesNothing)
{
    ui_window* hidden = make(UI_WINDOW_ACTIVATABLE);
    ui_window* disabled = shown();
    ui_window* focus = shown();
    ASSERT_NE(focus, nullptr);
    // The 1 disables the window and a 0 enables it again.
    _ui_window_update_enabled(disabled, 1);
    EXPECT_FALSE(plat_is_window_enabled(disabled->native));
    ui_view_event event{};
    event.type = UI_EVENT_FOCUS_IN;
    event.window = focus;
    _ui_window_dispatch_event(&event);
    window_log().calls.clear();
    for (ui_window* window : {hidden, disabled, focus})
        _ui_window_activate(window);
    // The focus window is left out here; only the hidden and the disabled one are tried.
    for (ui_window* window : {hidden, disabled})
        _ui_window_activate_foreground(window);
    EXPECT_EQ(window_log_count("slot:focus"), 0);
    // The same call works once the window is enabled, so the zero above was due to its state. The
    // window did not have the focus when it was disabled, so enabling it asks for none, and the
    // one focus call comes from the activation.
    _ui_window_update_enabled(disabled, 0);
    _ui_window_activate(disabled);
    EXPECT_EQ(window_log_count("slot:focus"), 1);
    EXPECT_EQ(plat_get_focus(), disabled->native);
}

// Disabling the focus window takes its focus; enabled again it gets the
// focus back, unless another window took it meanwhile or it was hidden.
TEST_F(StackTest, AWindowDisabledWithTheFocusGetsItBackWhenEnabledUnlessItMovedOn)
{
    ui_window* window = shown();
    ui_window* other = shown();
    ASSERT_NE(other, nullptr);
    enum class meanwhile { nothing, other_focused, hidden };
    struct Case {
        meanwhile what;
        bool refocused;
    };
    const Case cases[] = {{meanwhile::nothing, true}, {meanwhile::other_focused, false}, {meanwhile::hidden, false}};
    // Each round gives the focus to window, disables it, lets something happen or not, and enables
    // it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        // Undoes what an earlier round did to the window's visibility.
        _ui_window_set_hidden_many(&window, 1, 0, 0);
        ui_view_event focus{};
        focus.type = UI_EVENT_FOCUS_IN;
        focus.window = window;
        _ui_window_dispatch_event(&focus);
        _ui_window_update_enabled(window, 1);
        EXPECT_EQ(_ui_window_get_focus(), nullptr);
        if (c.what == meanwhile::other_focused) {
            ui_view_event elsewhere{};
            elsewhere.type = UI_EVENT_FOCUS_IN;
            elsewhere.window = other;
            _ui_window_dispatch_event(&elsewhere);
        } else if (c.what == meanwhile::hidden) {
            _ui_window_set_hidden_many(&window, 1, 1, 0);
        }
        // Only focus calls made by the enabling itself may count.
        window_log().calls.clear();
        _ui_window_update_enabled(window, 0);
        EXPECT_EQ(window_log_count("slot:focus"), c.refocused ? 1 : 0);
        if (c.refocused) {
            EXPECT_EQ(plat_get_focus(), window->native);
        }
    }
}

TEST_F(StackTest, TheCaretMovesOnlyForNewRectanglesWithAnArea)
{
    ui_window* window = shown();
    ASSERT_NE(window, nullptr);
    (void)plat_set_focus(window->native);
    const ui_rect caret{10, 20, 2, 16};
    const ui_rect none{};
    // The caret goes to the centre of its rectangle: 10 + 2 / 2 = 11 and 20 + 16 / 2 = 28. The
    // empty second rectangle is ignored.
    _ui_window_set_caret(window, &caret, &none);
    PlatPoint at{};
    ASSERT_TRUE(plat_get_caret_pos(&at));
    EXPECT_EQ(at.x, 11);
    EXPECT_EQ(at.y, 28);
    (void)plat_set_caret_pos(0, 0);
    window_log().calls.clear();
    // The same pair of rectangles again is no change and stops before the focus call.
    _ui_window_set_caret(window, &caret, &none);
    EXPECT_EQ(window_log_count("slot:focus"), 0);
    // A new rectangle, so the focus call is made, but without a width the system caret stays at
    // the 0,0 set above.
    const ui_rect thin{30, 20, 0, 16};
    _ui_window_set_caret(window, &thin, &none);
    EXPECT_EQ(window_log_count("slot:focus"), 1);
    ASSERT_TRUE(plat_get_caret_pos(&at));
    EXPECT_EQ(at.x, 0) << "a caret without width leaves the system caret";
    // An area that is not empty wins over the caret rectangle: 100 + 40 / 2 = 120 and 50 + 10 / 2
    // = 55.
    const ui_rect area{100, 50, 40, 10};
    _ui_window_set_caret(window, &caret, &area);
    ASSERT_TRUE(plat_get_caret_pos(&at));
    EXPECT_EQ(at.x, 120) << "the text-input area's centre";
    EXPECT_EQ(at.y, 55);
}

// The answer of the capture call tells whether anything changed: 1 for a change, 0 for none.
TEST_F(StackTest, CaptureOnAHiddenWindowChangesNothing)
{
    ui_window* hidden = make(0);
    ui_window* window = shown();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(_ui_window_set_capture(hidden, 1), 0);
    EXPECT_EQ(_ui_window_get_capture(), nullptr);
    EXPECT_EQ(window_log_count("slot:set_capture"), 0);
    EXPECT_EQ(_ui_window_set_capture(window, 1), 1);
    EXPECT_EQ(_ui_window_set_capture(window, 1), 0);
    EXPECT_EQ(plat_get_capture(), window->native);
    // Taking the capture also makes the window the pointer window, without a motion event.
    EXPECT_EQ(_ui_window_get_pointer(), window);
    // A release ends the current capture whichever window is named, even a hidden one that never
    // had it. The release after it therefore finds nothing to do.
    EXPECT_EQ(_ui_window_set_capture(hidden, 0), 1);
    EXPECT_EQ(_ui_window_set_capture(window, 0), 0);
    EXPECT_EQ(plat_get_capture(), nullptr);
    // One call for the capture taken and one for its release; the calls that changed nothing do
    // not reach the slot.
    EXPECT_EQ(window_log_count("slot:set_capture"), 2);
}

TEST_F(StackTest, CaptureAskedInTheMoveLoopReturnsWhenTheLoopEnds)
{
    // Both are static because the handler below is a lambda without captures.
    static ui_window* s_window = nullptr;
    static PlatHwnd s_holder = nullptr;
    s_window = shown(ui_rect{100, 80, 200, 120}, UI_WINDOW_ACTIVATABLE | UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR);
    ASSERT_NE(s_window, nullptr);
    s_holder = nullptr;
    s_window->handlers.moved = [](ui_window* window) {
        // Asks for the capture at the first move, while the native loop is running, and notes
        // which window holds it right afterwards.
        if (s_holder == nullptr) {
            (void)_ui_window_set_capture(window, 1);
            s_holder = plat_get_capture();
        }
        return 0;
    };
    // From the keyboard: a step to the right, then Enter.
    ASSERT_TRUE(plat_post_message_w(s_window->native, PLAT_WM_KEYDOWN, 0x27, 0x014D0001));
    ASSERT_TRUE(plat_post_message_w(s_window->native, PLAT_WM_KEYDOWN, PLAT_VK_RETURN, 0x001C0001));
    (void)plat_send_message_w(s_window->native, PLAT_WM_SYSCOMMAND, PLAT_SC_MOVE, 0);
    // During the loop the request leaves the native capture with the application window. The
    // window that asked has it only after the loop has ended.
    EXPECT_EQ(s_holder, uiplat::_uint_get_app_window());
    EXPECT_EQ(plat_get_capture(), s_window->native);
    EXPECT_EQ(_ui_window_get_capture(), s_window);
    PlatGuiThreadInfo info{};
    // The call requires the size to be filled in. The 0 passed as thread below asks about the
    // foreground thread, which must no longer be in a move loop.
    info.size = sizeof info;
    ASSERT_TRUE(plat_get_gui_thread_info(0, &info));
    EXPECT_EQ(info.flags & PLAT_GUI_INMOVESIZE, 0u);
    EXPECT_EQ(info.move_size, nullptr);
    drain();
}

// ---- Procedures, children and lookups ---------------------------------------------------------

TEST_F(StackTest, TheProcedureOfAWindowLivesInAPropertyUnderTheHook)
{
    ui_window* window = shown();
    ASSERT_NE(window, nullptr);
    // With nothing stored for the window, the lookup falls back to the main procedure.
    EXPECT_EQ(_uint_get_window_proc(window->native), _uint_main_window_proc);
    // This alone changes no window that already exists; the hook call below does that.
    _uint_set_subclass_procedure(subclassed_proc);
    EXPECT_EQ(_uint_get_window_proc(window->native), _uint_main_window_proc) << "no property yet";
    // The hook subclasses a toolkit window as it is made.
    EXPECT_EQ(_uint_subclass_hook_proc(3, reinterpret_cast<PlatWparam>(window->native), 0), 0);
    // From here the native procedure is the subclass, while the lookup still gives the one behind
    // it.
    EXPECT_EQ(reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(window->native, PLAT_GWLP_WNDPROC)),
              subclassed_proc);
    EXPECT_EQ(_uint_get_window_proc(window->native), _uint_main_window_proc);
    // Replaces only the stored procedure; the subclass stays in place at the native level.
    _uint_set_window_proc(window->native, plat_def_window_proc_w);
    EXPECT_EQ(_uint_get_window_proc(window->native), plat_def_window_proc_w);
    EXPECT_EQ(reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(window->native, PLAT_GWLP_WNDPROC)),
              subclassed_proc);
    // The main procedure must be back before the close is sent. The message then goes from the
    // subclass through the lookup to the main procedure, which calls the close handler.
    _uint_set_window_proc(window->native, _uint_main_window_proc);
    EXPECT_EQ(plat_send_message_w(window->native, PLAT_WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(window_log_count("close"), 1) << "messages reach the stored procedure";
    (void)_uint_subclass_hook_proc(4, reinterpret_cast<PlatWparam>(window->native), 0);
    // Cleared so that windows made by later tests are not subclassed.
    _uint_set_subclass_procedure(nullptr);
    // The second hook call has taken the subclass off and put the former procedure back.
    EXPECT_EQ(reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(window->native, PLAT_GWLP_WNDPROC)),
              _uint_main_window_proc);
}

TEST_F(StackTest, ARedirectedChildHandsTheCaptureToItsWindowAndBack)
{
    PlatWndClassW wc{};
    wc.wnd_proc = foreign_child_proc;
    wc.class_name = u"ForeignControl";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    static ui_window* s_outer = nullptr;
    s_outer = shown(ui_rect{0, 0, 200, 120});
    ASSERT_NE(s_outer, nullptr);
    // A child unknown to the toolkit, with identifier 42 to see whether redirecting disturbs it.
    const PlatHwnd control = plat_create_window_ex_w(0, u"ForeignControl", u"", PLAT_WS_CHILD | PLAT_WS_VISIBLE, 10,
                                                     10, 50, 20, s_outer->native, 42, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    _ui_window_set_child_input(s_outer, 1);
    // Redirecting swaps the control's stored procedure for the toolkit's child procedure.
    EXPECT_EQ(_uint_get_window_proc(control), _uint_child_window_proc);
    EXPECT_EQ(plat_get_window_long_ptr_w(control, PLAT_GWLP_ID), 42) << "the control keeps its identifier";
    static PlatHwnd s_capture_in_handler = nullptr;
    s_outer->handlers.event = [](ui_view_event* event) {
        // Notes who has the native capture while the event is being handled, which cannot be seen
        // once the send has returned.
        if (event->type == UI_EVENT_LEFT_PRESS)
            s_capture_in_handler = plat_get_capture();
        return 0;
    };
    (void)plat_set_capture(control);
    s_child_presses = 0;
    (void)plat_send_message_w(control, PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, 5 | (6 << 16));
    // The control held the capture before the press. The toolkit window has it during the handler,
    // and the control gets it back afterwards.
    EXPECT_EQ(s_capture_in_handler, s_outer->native);
    EXPECT_EQ(plat_get_capture(), control);
    EXPECT_EQ(s_child_presses, 0) << "the press went to the toolkit window";
    EXPECT_EQ(_ui_window_get_capture(), nullptr) << "the hand-over is no capture change";
    // Other messages are the control's own.
    (void)plat_release_capture();
    // Ends the redirection, which must restore the control's own procedure.
    _ui_window_set_child_input(s_outer, 0);
    EXPECT_EQ(_uint_get_window_proc(control), foreign_child_proc);
    EXPECT_EQ(plat_get_window_long_ptr_w(control, PLAT_GWLP_ID), 42);
    (void)plat_send_message_w(control, PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, 0);
    // The same press now reaches the control, so the zero above came from the redirection.
    EXPECT_EQ(s_child_presses, 1);
}

// A foreign window is never the answer itself: the search goes on to the toolkit window that
// contains it.
TEST_F(StackTest, TheWindowUnderAPointIsTheInnermostToolkitWindow)
{
    PlatWndClassW wc{};
    wc.wnd_proc = plat_def_window_proc_w;
    wc.class_name = u"ForeignInner";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    ui_window* outer = shown(ui_rect{300, 200, 200, 120});
    ASSERT_NE(outer, nullptr);
    ui_window* inner = make_child(outer, ui_rect{50, 40, 60, 50});
    ASSERT_NE(inner, nullptr);
    const PlatHwnd foreign = plat_create_window_ex_w(0, u"ForeignInner", u"", PLAT_WS_CHILD | PLAT_WS_VISIBLE, 5, 5,
                                                     20, 20, inner->native, 0, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    struct Case {
        ui_point point;
        ui_window* want;
    };
    // On the screen inner covers 350,240 to 410,290 and the foreign child starts at 355,245. So
    // 352,242 is in inner alone, 360,250 is in the foreign child too, and 290,210 lies left of
    // outer, which starts at 300.
    const Case cases[] = {
        {{310, 210}, outer},
        {{352, 242}, inner},
        {{360, 250}, inner}, // inside the foreign child of inner
        {{290, 210}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_window_from_point(nullptr, c.point), c.want) << c.point.x << "," << c.point.y;
}
