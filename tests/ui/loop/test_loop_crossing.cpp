// Pointer crossings over the layer's own windows (headless): the enter and
// leave notifications each move sends along the window chains, a repeated
// move dropped, and the leaves when the pointer leaves every toolkit
// window.
#include <gtest/gtest.h>

#include "tests/ui/platform/window_fixture.h"
#include "ui/loop/loop_input.h"

namespace {

// Feeds pointer messages to the crossing step and compares the enter and leave notifications that
// windows receive with expected lists. Each fixture window gets a recording procedure that appends
// to one shared list and then forwards to the toolkit's procedure, so the toolkit still handles
// the message. The step remembers the last pointer window between calls, so setup clears both that
// state and the list, and a test clears the list again after the move that sets its starting
// point. The second group repeats the crossings with real pointer motion on an X server, pumping
// the queue through the same step.
struct crossing_call {
    PlatHwnd window;
    uint32_t message;
    int32_t detail;
    bool operator==(const crossing_call&) const = default;
};

// One list for the whole process, because a window procedure gets no pointer to the running test.
// It outlives a test, so setup has to empty it.
std::vector<crossing_call>& crossings()
{
    static std::vector<crossing_call> calls;
    return calls;
}

PlatLresult recording_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    // The detail is the high word of wparam's low 32 bits: 0x00040000 is recorded as 4. Other
    // messages are forwarded without a record.
    if (message == UI_MSG_POINTER_ENTERED || message == UI_MSG_POINTER_LEFT)
        crossings().push_back({hwnd, message, static_cast<int32_t>((wparam >> 16) & 0xFFFF)});
    return _uint_main_window_proc(hwnd, message, wparam, lparam);
}

struct CrossingTest : NativeWindowTest {
    ui_window* top = nullptr;
    ui_window* child = nullptr;
    ui_window* grandchild = nullptr;
    ui_window* sibling = nullptr;

    void SetUp() override
    {
        NativeWindowTest::SetUp();
        // The remembered pointer window outlives a test, so without this the first move could be
        // taken for a crossing from a window of the test before.
        _uint_reset_pointer_crossing();
        crossings().clear();
        top = make(0, nullptr, {100, 100, 300, 200});
        ASSERT_NE(top, nullptr);
        _ui_window_set_hidden_many(&top, 1, 0, 0);
        // Offsets add up along the chain: with the top at 100,100 the child starts at 120,120, the
        // grandchild at 130,130 and the sibling at 250,120. The points used below (105,105,
        // 125,125, 135,135 and 255,125) each lie five pixels inside their window.
        child = make_child(top, {20, 20, 100, 100});
        grandchild = make_child(child, {10, 10, 40, 40});
        sibling = make_child(top, {150, 20, 100, 100});
        // The procedures are swapped after all four windows exist, so notifications sent during
        // creation are not recorded.
        for (ui_window* window : {top, child, grandchild, sibling})
            (void)plat_set_window_long_ptr_w(window->native, PLAT_GWLP_WNDPROC,
                                             reinterpret_cast<intptr_t>(recording_proc));
    }
    void TearDown() override
    {
        // Puts the toolkit's procedure back before the base fixture tears down. A pointer is still
        // null when setup stopped early at its assertion, hence the check.
        for (ui_window* window : {top, child, grandchild, sibling}) {
            if (window != nullptr)
                (void)plat_set_window_long_ptr_w(window->native, PLAT_GWLP_WNDPROC,
                                                 reinterpret_cast<intptr_t>(_uint_main_window_proc));
        }
        _uint_reset_pointer_crossing();
        NativeWindowTest::TearDown();
    }
    // A move over window at the screen point; the message as the crossing
    // left it.
    static uint32_t move(const ui_window* window, int32_t x, int32_t y)
    {
        PlatMsg message{};
        message.hwnd = window != nullptr ? window->native : nullptr;
        message.message = PLAT_WM_MOUSEMOVE;
        message.pt = PlatPoint{x, y};
        message.lparam = 1;
        _uint_pointer_crossing(&message);
        // The step drops a move by setting its message number to 0, so the caller can tell a
        // dropped move from one passed on.
        return message.message;
    }
    crossing_call left(const ui_window* window, int32_t detail) const
    {
        return {window->native, UI_MSG_POINTER_LEFT, detail};
    }
    crossing_call entered(const ui_window* window, int32_t detail) const
    {
        return {window->native, UI_MSG_POINTER_ENTERED, detail};
    }
};

TEST_F(CrossingTest, IntoAChildAndBack)
{
    (void)move(top, 105, 105);
    EXPECT_EQ(_uint_last_pointer_window(), top->native);
    crossings().clear();
    (void)move(child, 125, 125);
    // The detail tells how the two windows are related: the parent left for its own child gets 4
    // and the child entered from its parent gets 1. On the way back each window keeps its number
    // and only leave and enter change places.
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(top, 4), entered(child, 1)}));
    crossings().clear();
    (void)move(top, 105, 105);
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(child, 1), entered(top, 4)}));
    // The child's leave that comes before the move over its parent crosses
    // the same way.
    (void)move(child, 125, 125);
    crossings().clear();
    PlatMsg leave{};
    leave.hwnd = child->native;
    leave.message = PLAT_WM_MOUSELEAVE;
    // This point is inside the top but outside the child, so the leave itself enters the top
    // without waiting for a move there.
    leave.pt = PlatPoint{105, 105};
    _uint_pointer_crossing(&leave);
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(child, 1), entered(top, 4)}));
    EXPECT_EQ(_uint_last_pointer_window(), top->native);
}

TEST_F(CrossingTest, BetweenSiblingsAndAcrossBranches)
{
    (void)move(child, 125, 125);
    crossings().clear();
    (void)move(sibling, 255, 125);
    // Siblings both get 8, and their common parent, the top, hears nothing.
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(child, 8), entered(sibling, 8)}));
    crossings().clear();
    (void)move(grandchild, 135, 135);
    // Going down a branch, the window passed through is entered before the one the pointer ends
    // in: the child gets 10, the grandchild 8.
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(sibling, 8), entered(child, 10), entered(grandchild, 8)}));
    crossings().clear();
    (void)move(sibling, 255, 125);
    // Going up, the order is reversed: the grandchild is left first, then the child, and only then
    // is the sibling entered. The top, common to both branches, is again not notified.
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(grandchild, 8), left(child, 10), entered(sibling, 8)}));
}

TEST_F(CrossingTest, AnIdenticalSecondMoveIsDropped)
{
    EXPECT_EQ(move(child, 125, 125), PLAT_WM_MOUSEMOVE);
    EXPECT_EQ(move(child, 126, 125), PLAT_WM_MOUSEMOVE);
    // The same window and point as the move before, so it is dropped. One pixel of difference, as
    // in the line above, is enough to pass.
    EXPECT_EQ(move(child, 126, 125), 0u);
    // Only the latest move is compared: 125,125 was seen earlier, but 126,125 came in between, so
    // it passes.
    EXPECT_EQ(move(child, 125, 125), PLAT_WM_MOUSEMOVE);
}

TEST_F(CrossingTest, LeavingEveryToolkitWindowSendsLeavesUpTheChain)
{
    (void)move(grandchild, 135, 135);
    crossings().clear();
    PlatMsg leave{};
    leave.hwnd = grandchild->native;
    leave.message = PLAT_WM_MOUSELEAVE;
    // Outside the top, which starts at 100,100, so no window of the fixture is there to be
    // entered.
    leave.pt = PlatPoint{50, 50};
    _uint_pointer_crossing(&leave);
    // Fatal on a wrong size, because the lines below index three entries.
    ASSERT_EQ(crossings().size(), 3u);
    EXPECT_EQ(crossings()[0].window, grandchild->native);
    EXPECT_EQ(crossings()[1].window, child->native);
    EXPECT_EQ(crossings()[2].window, top->native);
    for (const crossing_call& call : crossings())
        EXPECT_EQ(call.message, UI_MSG_POINTER_LEFT);
    EXPECT_EQ(_uint_last_pointer_window(), nullptr);
    // A leave of another window changes nothing.
    crossings().clear();
    (void)move(child, 125, 125);
    crossings().clear();
    // The pointer is in the child now, so a leave naming the sibling is stale and must neither
    // notify nor clear the last pointer window, even with its point outside the top.
    leave.hwnd = sibling->native;
    _uint_pointer_crossing(&leave);
    EXPECT_TRUE(crossings().empty());
    EXPECT_EQ(_uint_last_pointer_window(), child->native);
}

} // namespace

// ---- On the X server --------------------------------------------------------------------------

#include <X11/extensions/XTest.h>

#include "platform/display/plat_input.h"
#include "tests/ui/platform/x_window_fixture.h"

namespace {

struct CrossingOnX : OnXServer<CrossingTest> {
    void SetUp() override
    {
        OnXServer::SetUp();
        // Drains what creating the windows left in the queue, so that it does not mix with the
        // first motion. It is skipped without a probe connection or after a fatal failure.
        if (probe != nullptr && !HasFatalFailure())
            pump();
    }
    // The pointer to the screen point, then the messages it makes, each
    // through the crossing step as the loop runs it.
    void pointer_to(int32_t x, int32_t y)
    {
        // Screen -1 means the screen the pointer is on. The sync that follows waits until the
        // server has processed the motion, so pumping starts after the move.
        XTestFakeMotionEvent(probe, -1, x, y, 0);
        XSync(probe, False);
        pump();
    }
    static void pump()
    {
        // Events reach the queue at their own pace, so the pump goes on for 100 ms instead of
        // stopping at the first empty read. The unsigned difference stays right when the tick
        // count wraps.
        const uint32_t start = plat_get_tick_count();
        while (plat_get_tick_count() - start < 100) {
            PlatMsg message;
            while (plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE)) {
                _uint_pointer_crossing(&message);
                // A message number of 0 marks a move the crossing step dropped, and it must not be
                // dispatched.
                if (message.message != 0)
                    (void)plat_dispatch_message_w(&message);
            }
            (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10, PLAT_QS_ALLINPUT, 0);
        }
    }
};

TEST_F(CrossingOnX, MovesOfTheRealPointerCrossIntoAChildAndOut)
{
    pointer_to(105, 105);
    ASSERT_EQ(_uint_last_pointer_window(), top->native);
    crossings().clear();
    pointer_to(125, 125);
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(top, 4), entered(child, 1)}));
    crossings().clear();
    pointer_to(105, 105);
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(child, 1), entered(top, 4)}));
    crossings().clear();
    pointer_to(255, 125);
    // The sibling is a direct child of the top too, so coming from the top it gets the same 4 and
    // 1 as the child did.
    EXPECT_EQ(crossings(), (std::vector<crossing_call>{left(top, 4), entered(sibling, 1)}));
    // Out of every toolkit window: leaves up the chain and no enter.
    crossings().clear();
    pointer_to(900, 900);
    // The number of leaves is left open here: there must be at least one, which also makes the
    // call to back() valid, and the last must be the top's.
    ASSERT_FALSE(crossings().empty());
    for (const crossing_call& call : crossings())
        EXPECT_EQ(call.message, UI_MSG_POINTER_LEFT);
    EXPECT_EQ(crossings().back().window, top->native);
}

} // namespace
