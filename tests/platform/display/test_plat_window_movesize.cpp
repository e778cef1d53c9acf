// The system move and size loop without a display: input messages queued
// as the display would queue them drive it.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "tests/support/saved_env.h"
#include "tests/support/plat_message_pump.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint32_t> s_movesize_seen;  // loop messages and WM_USER, in order
bool s_snap = false;           // WM_MOVING puts the left edge on a multiple of 25

// Records the messages the tests look at and passes every one on to the default procedure, which
// is what runs the loop on PLAT_WM_SYSCOMMAND.
PlatLresult loop_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    switch (message) {
    case PLAT_WM_ENTERSIZEMOVE:
    case PLAT_WM_EXITSIZEMOVE:
    case PLAT_WM_SIZING:
    case PLAT_WM_USER:
        s_movesize_seen.push_back(message);
        break;
    case PLAT_WM_MOVING:
        s_movesize_seen.push_back(message);
        if (s_snap) {
            auto* rect = reinterpret_cast<PlatRect*>(lparam);
            const int32_t width = rect->right - rect->left;
            // Edits the proposed rectangle in place through lparam and keeps its width. In the
            // snap case the pointer goes 13 to the right, so left is 113, becomes 100, and right
            // goes back to 400: the window ends where it began.
            rect->left = rect->left / 25 * 25;
            rect->right = rect->left + width;
        }
        break;
    default:
        break;
    }
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// One queued event. Mouse messages use pt and leave vk at 0; for key messages vk is sent as the
// wparam.
struct Input {
    uint32_t message;
    uint32_t vk;  // keys
    PlatPoint pt;
};

// Posts to the calling thread's own queue, the one the loop will read. The pointer's position
// travels in the message's point, in screen coordinates, and lparam stays 0.
void queue_input(PlatHwnd hwnd, const Input& in)
{
    plat_queue_post_input(plat_queue_current(), PlatMsg{hwnd, in.message, in.vk, 0, plat_get_tick_count(), in.pt});
}

class MoveSize : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before a window is made. m_display is constructed before SetUp runs, so it
        // still sees the value removed here.
        unsetenv("DISPLAY");
        PlatWndClassW wc{};
        wc.wnd_proc = loop_proc;
        wc.class_name = u"MoveSizeTest";
        ASSERT_NE(plat_register_class_w(&wc), 0);
    }
    void TearDown() override { release_test_window_class(u"MoveSizeTest"); }
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
};

// Queues a case's whole input first and then sends PLAT_WM_SYSCOMMAND, which does not return until
// the loop has ended. Each case must therefore finish with input that ends the loop: a button
// release, Escape, Enter or a click.
TEST_F(MoveSize, ThePointerOrTheKeysMoveAndSizeTheWindow)
{
    constexpr PlatPoint press{150, 150};
    struct Case {
        const char* what;
        uint32_t command;
        bool pressed;               // the loop starts with the left button down at press
        std::vector<Input> inputs;  // queued before the loop runs
        PlatRect want;              // window rectangle afterwards (it starts at 100,100,400,300)
        bool snap;
    };
    // Drags are measured from the press at 150,150: a last position of 200,190 moves the window by
    // 50 and 40. An arrow key counts 8 pixels, so two to the right and one down give 116,108. When
    // sizing by keys the first arrow only picks the edge, so two presses of Up move the top once,
    // to 92. The narrowest case stops at 236 - 100 = 136 wide.
    const Case cases[] = {
        {"drag by the caption", PLAT_SC_MOVE | 2, true,
         {{PLAT_WM_MOUSEMOVE, 0, {170, 160}}, {PLAT_WM_MOUSEMOVE, 0, {200, 190}}, {PLAT_WM_LBUTTONUP, 0, {200, 190}}},
         {150, 140, 450, 340}, false},
        {"bottom-right edge", PLAT_SC_SIZE | PLAT_WMSZ_BOTTOMRIGHT, true,
         {{PLAT_WM_MOUSEMOVE, 0, {180, 170}}, {PLAT_WM_LBUTTONUP, 0, {180, 170}}}, {100, 100, 430, 320}, false},
        {"left edge only moves sideways", PLAT_SC_SIZE | PLAT_WMSZ_LEFT, true,
         {{PLAT_WM_MOUSEMOVE, 0, {130, 400}}, {PLAT_WM_LBUTTONUP, 0, {130, 400}}}, {80, 100, 400, 300}, false},
        {"no narrower than the tracking minimum", PLAT_SC_SIZE | PLAT_WMSZ_RIGHT, true,
         {{PLAT_WM_MOUSEMOVE, 0, {-900, 150}}, {PLAT_WM_LBUTTONUP, 0, {-900, 150}}}, {100, 100, 236, 300}, false},
        {"Escape puts it back", PLAT_SC_MOVE | 2, true,
         {{PLAT_WM_MOUSEMOVE, 0, {400, 400}}, {PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, {400, 400}}}, {100, 100, 400, 300},
         false},
        {"the procedure changes the step", PLAT_SC_MOVE | 2, true,
         {{PLAT_WM_MOUSEMOVE, 0, {163, 150}}, {PLAT_WM_LBUTTONUP, 0, {163, 150}}}, {100, 100, 400, 300}, true},
        {"arrows move, Enter ends", PLAT_SC_MOVE, false,
         {{PLAT_WM_KEYDOWN, 0x27, {}}, {PLAT_WM_KEYDOWN, 0x27, {}}, {PLAT_WM_KEYDOWN, 0x28, {}},
          {PLAT_WM_KEYDOWN, PLAT_VK_RETURN, {}}},
         {116, 108, 416, 308}, false},
        {"the first arrow chooses the edge, a click ends", PLAT_SC_SIZE, false,
         {{PLAT_WM_KEYDOWN, 0x26, {}}, {PLAT_WM_KEYDOWN, 0x26, {}}, {PLAT_WM_LBUTTONDOWN, 0, {}}},
         {100, 92, 400, 300}, false},
    };
    for (const Case& c : cases) {
        s_movesize_seen.clear();
        s_snap = c.snap;
        PlatHwnd hwnd = plat_create_window_ex_w(0, u"MoveSizeTest", u"", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE,
                                                100, 100, 300, 200, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        PlatMsg msg;
        // Clears out what creating and showing the window queued, so that the loop meets only the
        // case's own messages.
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
            plat_dispatch_message_w(&msg);
        if (c.pressed) {
            // The press is read first, as the caption's handler would have.
            queue_input(hwnd, {PLAT_WM_LBUTTONDOWN, 0, press});
            ASSERT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE), 1);
        }
        for (const Input& in : c.inputs)
            queue_input(hwnd, in);
        // Queued ahead of the loop, so the loop itself must hand it to the procedure for it to be
        // seen between the enter and exit messages.
        plat_post_message_w(hwnd, PLAT_WM_USER, 0, 0);
        s_movesize_seen.clear();
        // The position is packed as in a mouse message, y in the high half and x in the low:
        // 150,150 gives 0x00960096. A command from the keyboard carries 0.
        const PlatLparam at = c.pressed ? (press.y << 16) | press.x : 0;
        plat_send_message_w(hwnd, PLAT_WM_SYSCOMMAND, c.command, at);

        PlatRect rect{};
        ASSERT_EQ(plat_get_window_rect(hwnd, &rect), 1);
        EXPECT_EQ(rect.left, c.want.left) << c.what;
        EXPECT_EQ(rect.top, c.want.top) << c.what;
        EXPECT_EQ(rect.right, c.want.right) << c.what;
        EXPECT_EQ(rect.bottom, c.want.bottom) << c.what;
        // Entering, PLAT_WM_USER and leaving make three at the least. This check is fatal because
        // front() and back() need a list that is not empty.
        ASSERT_GE(s_movesize_seen.size(), 3u) << c.what;
        EXPECT_EQ(s_movesize_seen.front(), PLAT_WM_ENTERSIZEMOVE) << c.what;
        EXPECT_EQ(s_movesize_seen.back(), PLAT_WM_EXITSIZEMOVE) << c.what;
        bool dispatched = false;
        for (uint32_t m : s_movesize_seen)
            dispatched |= m == PLAT_WM_USER;
        EXPECT_TRUE(dispatched) << c.what << ": other messages are dispatched meanwhile";
        EXPECT_EQ(plat_get_capture(), nullptr) << c.what;
        EXPECT_EQ(plat_peek_message_w(&msg, hwnd, PLAT_WM_MOUSEFIRST, PLAT_WM_MOUSELAST, PLAT_PM_REMOVE), 0)
            << c.what << ": the loop took the input";
        EXPECT_EQ(plat_destroy_window(hwnd), 1);
    }
}

// With no button down and no keys queued, the quit message is the only thing that can end this
// loop.
TEST_F(MoveSize, AQuitMessageEndsTheLoopAndStaysForTheCaller)
{
    PlatHwnd hwnd = plat_create_window_ex_w(0, u"MoveSizeTest", u"", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 100,
                                            100, 300, 200, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    s_movesize_seen.clear();
    plat_post_quit_message(7);
    plat_send_message_w(hwnd, PLAT_WM_SYSCOMMAND, PLAT_SC_MOVE, 0);
    EXPECT_EQ(s_movesize_seen.back(), PLAT_WM_EXITSIZEMOVE);
    PlatMsg msg;
    // Returns 0 for the quit message, with its exit code in wparam, which shows that the loop put
    // back what it had read. Reading it here also takes it off the queue for later tests.
    EXPECT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wparam, 7u);
}

}  // namespace
