// The main window procedure: closing, hit tests of own-frame windows, the
// copy-bits rule of resizing, keys and their characters, the reading
// direction switch, painting, the system menu, size states and activation.
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/platform/internal/plat_wnd_state.h"

namespace {

// Sends native messages to real windows and checks the handler calls, view events, window fields
// and native state that result. Windows come from shown(), which empties the logs after set-up, so
// the logs hold what the test itself caused. Sent messages are handled before the call returns,
// while posted ones wait in the queue. The tests of modal loops rely on this: they post the ending
// key first, then start the loop, and call drain() so that leftovers do not reach the next case.
constexpr int32_t PROC_CTRL = 0x2000000;
constexpr int32_t PROC_SHIFT = 0x1000000;
// The native answers to a hit test. A caption answer lets the system move the window from there,
// and the codes from HTLEFT to HTBOTTOMRIGHT let it size by that edge or corner.
constexpr PlatLresult HTCLIENT = 1;
constexpr PlatLresult HTCAPTION = 2;
constexpr PlatLresult HTLEFT = 10;
constexpr PlatLresult HTRIGHT = 11;
constexpr PlatLresult HTTOP = 12;
constexpr PlatLresult HTTOPLEFT = 13;
constexpr PlatLresult HTBOTTOM = 15;
constexpr PlatLresult HTBOTTOMRIGHT = 17;

// The key code the next key message translates to. It must be set before the message is sent; 0
// makes the message yield no event.
int32_t s_proc_next_key = 0;

struct ProcTest : NativeWindowTest {
    void SetUp() override
    {
        NativeWindowTest::SetUp();
        fill_keys(&s_proc_next_key);
    }
    // Makes a window, shows it without raising it and then clears both logs. A failed creation
    // gives null, which callers have to check. With the default corner at 100,80 the screen point
    // 110,90 is the window's 10,10.
    ui_window* shown(uint32_t flags, ui_rect rect = {100, 80, 200, 120})
    {
        ui_window* window = make(flags, nullptr, rect);
        if (window != nullptr)
            _ui_window_set_hidden_many(&window, 1, 0, 0);
        window_log().calls.clear();
        window_log().events.clear();
        return window;
    }
    // Puts x in the low and y in the high 16 bits, so 110,90 gives 0x5A006E. The masks keep a
    // negative x from running into y.
    static PlatLparam point(int32_t x, int32_t y)
    {
        return static_cast<PlatLparam>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
    }
};

// Looks without removing, so a character that is found stays queued until the caller drains it.
bool has_waiting_char(PlatHwnd hwnd)
{
    PlatMsg msg{};
    return plat_peek_message_w(&msg, hwnd, PLAT_WM_CHAR, PLAT_WM_CHAR, PLAT_PM_NOREMOVE) != 0;
}

} // namespace

// No close message destroys a window by itself: the handler is told and both windows still exist
// at the end.
TEST_F(ProcTest, CloseMessagesOnlyCallTheCloseHandler)
{
    ui_window* top = shown(UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR | UI_WINDOW_CLOSE_BUTTON);
    ASSERT_NE(top, nullptr);
    const ui_window_handlers handlers = window_recording_handlers();
    // Made directly under the native handle of top, so it is entered by hand in the fixture's
    // list.
    ui_window* child = _ui_window_create(sizeof(ui_window), &handlers, 0, top->native);
    ASSERT_NE(child, nullptr);
    made.push_back(child);
    EXPECT_EQ(plat_send_message_w(top->native, PLAT_WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(plat_send_message_w(top->native, PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE, 0), 0);
    EXPECT_EQ(plat_send_message_w(child->native, PLAT_WM_CLOSE, 0, 0), 0);
    // The two calls come from the close message and the close command sent to top.
    EXPECT_EQ(window_log_count("close"), 2) << "the child's close calls nothing";
    EXPECT_TRUE(plat_is_window(top->native));
    EXPECT_TRUE(plat_is_window(child->native));
}

TEST_F(ProcTest, OwnFrameHitTestsFollowTheResizableDirections)
{
    // The zone is what the window answers when it is asked about the point, and resize holds the
    // directions it allows.
    struct Case {
        uint32_t resize;
        int32_t zone;
        PlatLresult want;
    };
    const uint32_t H = UI_WINDOW_RESIZE_H;
    const uint32_t V = UI_WINDOW_RESIZE_V;
    // The zones read like a grid of three rows: 1 to 3 along the top, 4 to 6 in the middle, 7 to 9
    // along the bottom. A corner shrinks to the direction allowed: zone 1 is HTLEFT with H alone
    // and HTTOPLEFT with both. An edge of a direction not allowed, such as 2 with H or 4 with V,
    // becomes the caption. Zones 0 and 5 are client area.
    const Case cases[] = {
        {H, 2, HTCAPTION},     {H, 8, HTCAPTION},       {H, 4, HTLEFT},          {H, 1, HTLEFT},
        {H, 9, HTRIGHT},       {V, 4, HTCAPTION},       {V, 3, HTTOP},           {V, 9, HTBOTTOM},
        {H | V, 1, HTTOPLEFT}, {H | V, 9, HTBOTTOMRIGHT}, {H | V, 5, HTCLIENT},  {0, 4, HTCAPTION},
        {0, 0, HTCLIENT},
    };
    for (const Case& c : cases) {
        ui_window* window = shown(UI_WINDOW_OWN_FRAME | c.resize);
        ASSERT_NE(window, nullptr);
        // The recording handler answers the coming query with this zone.
        window_log().query_direction = c.zone;
        EXPECT_EQ(plat_send_message_w(window->native, PLAT_WM_NCHITTEST, 0, point(110, 90)), c.want)
            << std::hex << c.resize << " zone " << c.zone;
        ASSERT_FALSE(window_log().queries.empty());
        // The window is asked by a motion event in its own coordinates: 110 - 100 and 90 - 80 both
        // give 10.
        EXPECT_EQ(window_log().queries.back().type, UI_EVENT_MOTION);
        EXPECT_EQ(window_log().queries.back().x, 10);
        EXPECT_EQ(window_log().queries.back().y, 10);
    }
    // Maximised, every sizing code is the caption.
    ui_window* window = shown(UI_WINDOW_OWN_FRAME | H | V);
    // Set by hand, so the window is not really maximised and its field alone decides the answer.
    window->maximised = 1;
    window_log().query_direction = 6;
    EXPECT_EQ(plat_send_message_w(window->native, PLAT_WM_NCHITTEST, 0, point(110, 90)), HTCAPTION);
}

// The system normally copies the old contents to the new top left corner. When sizing moves that
// corner the copy would land in the wrong place, so the procedure has to set the no-copy flag in
// the position passed to it.
TEST_F(ProcTest, ResizingByAnEdgeThatMovesTheCornerDropsTheOldBits)
{
    ui_window* window = shown(UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V);
    ASSERT_NE(window, nullptr);
    for (int32_t zone = 0; zone <= 9; ++zone) {
        // Set directly, as if a sizing loop by this zone were running.
        window->sizing_zone = zone;
        PlatWindowPos pos{window->native, nullptr, 100, 80, 300, 200, PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE};
        (void)plat_send_message_w(window->native, PLAT_WM_WINDOWPOSCHANGING, 0, reinterpret_cast<PlatLparam>(&pos));
        // The corner stays put when sizing by the right edge (6), the bottom edge (8) or the
        // bottom right corner (9), and 0 means no sizing at all. The other zones, 5 among them,
        // drop the bits.
        const bool drops = zone != 0 && zone != 6 && zone != 8 && zone != 9;
        EXPECT_EQ((pos.flags & PLAT_SWP_NOCOPYBITS) != 0, drops) << zone;
    }
    window->sizing_zone = 4;
    // The left edge zone is still set, but the size stays the same, so the zone alone must not set
    // the flag.
    PlatWindowPos moved{window->native, nullptr, 90, 80, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER};
    (void)plat_send_message_w(window->native, PLAT_WM_WINDOWPOSCHANGING, 0, reinterpret_cast<PlatLparam>(&moved));
    EXPECT_FALSE(moved.flags & PLAT_SWP_NOCOPYBITS) << "a move alone keeps its bits";
    // No loop is running that would put the zone back.
    window->sizing_zone = 0;
}

// The native loop queues a key's character before it dispatches the key down. The procedure
// therefore finds it waiting, and has to take it out unless the window wants text input.
TEST_F(ProcTest, AKeyDownKeepsItsCharacterOnlyForTextInput)
{
    struct Case {
        uint32_t flags;
        int32_t key;
        bool keeps;
    };
    // The key code holds the key from bit 16 up and its character below. The last row shows that
    // text input alone does not keep the character: the key down must also translate to an event.
    const Case cases[] = {
        {0, 'A' << 16 | 'a', false},
        {UI_WINDOW_TEXT_INPUT, 'A' << 16 | 'a', true},
        {UI_WINDOW_TEXT_INPUT, 0, false}, // no event: the character goes too
    };
    for (const Case& c : cases) {
        ui_window* window = shown(c.flags);
        ASSERT_NE(window, nullptr);
        s_proc_next_key = c.key;
        // Queued by hand before the key down is sent, in the order in which the native loop would
        // produce the two.
        ASSERT_TRUE(plat_post_message_w(window->native, PLAT_WM_CHAR, 'a', 1));
        (void)plat_send_message_w(window->native, PLAT_WM_KEYDOWN, 'A', 0x001E0001);
        EXPECT_EQ(has_waiting_char(window->native), c.keeps) << std::hex << c.flags;
        // Takes away the character that the second case leaves waiting.
        drain();
    }
}

TEST_F(ProcTest, CtrlAndAShiftReleasedAloneSwitchTheReadingDirection)
{
    ui_window* window = shown(UI_WINDOW_TEXT_INPUT);
    ASSERT_NE(window, nullptr);
    // Both Shift keys arrive as PLAT_VK_SHIFT, and only the scan code tells them apart.
    const auto right = static_cast<PlatLparam>(plat_map_virtual_key_w(PLAT_VK_RSHIFT, PLAT_MAPVK_VK_TO_VSC) & 0xFF);
    const auto left = static_cast<PlatLparam>(plat_map_virtual_key_w(PLAT_VK_LSHIFT, PLAT_MAPVK_VK_TO_VSC) & 0xFF);
    // With equal scan codes the right and left cases could not be distinguished.
    ASSERT_NE(right, left);
    struct Key {
        uint32_t message;
        PlatWparam vk;
        PlatLparam scan;
        int32_t key;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int want; // -1: no reading-direction event
    };
    // Shift goes down and comes up again with Ctrl still held: the right key gives 1, the left key
    // 0. Another key pressed in between, or Ctrl missing, gives no switch at all. The release
    // carries PROC_CTRL alone because Shift is already up by then.
    const Case cases[] = {
        {"right", {{PLAT_WM_KEYDOWN, PLAT_VK_SHIFT, right, PROC_CTRL | PROC_SHIFT}, {PLAT_WM_KEYUP, PLAT_VK_SHIFT, right, PROC_CTRL}},
         1},
        {"left", {{PLAT_WM_KEYDOWN, PLAT_VK_SHIFT, left, PROC_CTRL | PROC_SHIFT}, {PLAT_WM_KEYUP, PLAT_VK_SHIFT, left, PROC_CTRL}}, 0},
        {"with A",
         {{PLAT_WM_KEYDOWN, PLAT_VK_SHIFT, right, PROC_CTRL | PROC_SHIFT},
          {PLAT_WM_KEYDOWN, 'A', 0x1E, PROC_CTRL | PROC_SHIFT | ('A' << 16)},
          {PLAT_WM_KEYUP, PLAT_VK_SHIFT, right, PROC_CTRL}},
         -1},
        {"without Ctrl",
         {{PLAT_WM_KEYDOWN, PLAT_VK_SHIFT, right, PROC_SHIFT}, {PLAT_WM_KEYUP, PLAT_VK_SHIFT, right, 0}},
         -1},
    };
    for (const Case& c : cases) {
        window_log().events.clear();
        for (const Key& key : c.keys) {
            // Must precede the send, which translates the message at once. The scan code goes to
            // bit 16 and up of the lparam, with a repeat count of 1 below it.
            s_proc_next_key = key.key;
            (void)plat_send_message_w(window->native, key.message, key.vk, (key.scan << 16) | 1);
        }
        // Stays -1 when no switch is reported; if there were several, the last would win.
        int got = -1;
        for (const ui_view_event& event : window_log().events) {
            // The value is meaningful for this kind of text event only, so both fields are tested
            // before it is read.
            if (event.type == UI_EVENT_TEXT && event.text_kind == UI_TEXT_READING_DIRECTION)
                got = event.text.value;
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(ProcTest, TheSystemMenuGraysSizeForAWindowThatCannotResize)
{
    struct Case {
        uint32_t flags;
        bool size_grayed;
    };
    const uint32_t framed = UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR | UI_WINDOW_SYSTEM_MENU | UI_WINDOW_CLOSE_BUTTON;
    // One resizable direction is enough to keep the size entry usable, whether the window draws
    // its own frame or not.
    const Case cases[] = {
        {framed, true},
        {framed | UI_WINDOW_RESIZE_H, false},
        {framed | UI_WINDOW_OWN_FRAME | UI_WINDOW_RESIZE_V, false},
        {framed | UI_WINDOW_OWN_FRAME, true},
    };
    for (const Case& c : cases) {
        ui_window* window = shown(c.flags);
        ASSERT_NE(window, nullptr);
        // The menu's own loop ends at the Escape waiting for it.
        ASSERT_TRUE(plat_post_message_w(window->native, PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0x00010001));
        // Returns only when the menu closes, hence the Escape queued beforehand.
        _ui_window_show_system_menu(window, nullptr, UI_EVENT_RIGHT_PRESS);
        // The 0 fetches the window's current menu; another value would reset it to the default and
        // lose the state to be checked.
        const PlatHmenu menu = plat_get_system_menu(window->native, 0);
        const uint32_t state = plat_get_menu_state(menu, PLAT_SC_SIZE, PLAT_MF_BYCOMMAND);
        EXPECT_EQ((state & PLAT_MF_GRAYED) != 0, c.size_grayed) << std::hex << c.flags;
        drain();
    }
}

TEST_F(ProcTest, SizeMessagesFollowTheMinimisedAndMaximisedStates)
{
    ui_window* window = shown(UI_WINDOW_DECORATED | UI_WINDOW_MINIMIZE_BUTTON | UI_WINDOW_MAXIMIZE_BUTTON);
    ASSERT_NE(window, nullptr);
    struct Case {
        PlatWparam kind;
        const char* handler;
        int minimised;
        int maximised;
    };
    // The rows build on each other. Minimising after maximising leaves maximised at 1, so the
    // window still knows what it was, and restoring clears both.
    const Case cases[] = {
        {PLAT_SIZE_MAXIMIZED, "maximised", 0, 1},
        {PLAT_SIZE_MINIMIZED, "minimised", 1, 1},
        {PLAT_SIZE_RESTORED, "restored", 0, 0},
    };
    for (const Case& c : cases) {
        window_log().calls.clear();
        (void)plat_send_message_w(window->native, PLAT_WM_SIZE, c.kind, 0);
        EXPECT_EQ(window_log_count(c.handler), 1) << c.handler;
        EXPECT_EQ(window->minimised, c.minimised) << c.handler;
        EXPECT_EQ(window->maximised, c.maximised) << c.handler;
    }
}

TEST_F(ProcTest, ActivationCallsTheHandlersOnAChange)
{
    ui_window* window = shown(UI_WINDOW_OWN_FRAME | UI_WINDOW_ACTIVATABLE);
    ASSERT_NE(window, nullptr);
    // The same message twice has the same answer, but only the first is a change, so the handler
    // runs once.
    EXPECT_EQ(plat_send_message_w(window->native, PLAT_WM_NCACTIVATE, 1, 0), 1);
    EXPECT_EQ(plat_send_message_w(window->native, PLAT_WM_NCACTIVATE, 1, 0), 1);
    EXPECT_EQ(window_log_count("activated"), 1);
    // Set by hand to stand for a restore in progress, during which a deactivation must not reach
    // the handler.
    window->flags |= UI_WINDOW_RESTORING;
    (void)plat_send_message_w(window->native, PLAT_WM_NCACTIVATE, 0, 0);
    EXPECT_EQ(window_log_count("deactivated"), 0) << "ignored while restoring";
    // The ignored message left the window active, so the next deactivation is still a change and
    // gets reported.
    window->flags &= ~UI_WINDOW_RESTORING;
    (void)plat_send_message_w(window->native, 0x036E, 0, 0);
    EXPECT_EQ(window_log_count("deactivated"), 1);
}

TEST_F(ProcTest, SystemCommandsRunTheLoopsBetweenTheirHandlers)
{
    ui_window* window = shown(UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR | UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V |
                              UI_WINDOW_HELP_BUTTON);
    ASSERT_NE(window, nullptr);
    // From the keyboard the loops end at the Enter waiting for them.
    struct Case {
        PlatWparam command;
        std::vector<std::string> want;
        // Where this is 0 the zone is not compared.
        int32_t zone_in_loop;
    };
    // The low bits of a size command name the native edge, which the procedure turns into its own
    // zone before resize_begin runs: left gives 4 and top right gives 3.
    const Case cases[] = {
        {PLAT_SC_MOVE, {"move_begin", "move_end"}, 0},
        {PLAT_SC_SIZE | PLAT_WMSZ_LEFT, {"resize_begin", "resize_end"}, 4},
        {PLAT_SC_SIZE | PLAT_WMSZ_TOPRIGHT, {"resize_begin", "resize_end"}, 3},
        {PLAT_SC_CONTEXTHELP, {"context_help"}, 0},
    };
    for (const Case& c : cases) {
        window_log().calls.clear();
        // Has to be queued before the command is sent, because the send does not return until the
        // loop has ended.
        ASSERT_TRUE(plat_post_message_w(window->native, PLAT_WM_KEYDOWN, PLAT_VK_RETURN, 0x001C0001));
        // Static, since the handler is a lambda without captures; reset below for each case.
        static int32_t s_zone;
        s_zone = -1;
        // Replaces the recording handler, so it has to log its own call to keep the expected list
        // complete.
        window->handlers.resize_begin = [](ui_window* w) {
            s_zone = w->sizing_zone;
            window_log().calls.emplace_back("resize_begin");
            return 0;
        };
        (void)plat_send_message_w(window->native, PLAT_WM_SYSCOMMAND, c.command, 0);
        std::vector<std::string> got;
        for (const std::string& call : window_log().calls) {
            // How often these three occur depends on the native loop, so they are left out of the
            // comparison.
            if (call != "moved" && call != "resized" && call != "event")
                got.push_back(call);
        }
        EXPECT_EQ(got, c.want) << std::hex << c.command;
        if (c.zone_in_loop != 0) {
            EXPECT_EQ(s_zone, c.zone_in_loop);
        }
        // The zone and the moving mark belong to the loop and must be gone when it ends, or a
        // later resize would be treated as part of it.
        EXPECT_EQ(window->sizing_zone, 0);
        EXPECT_EQ(window->moving, 0);
        drain();
    }
}

TEST_F(ProcTest, APaintDrawsTheUpdateRegionLessTheVisibleChildren)
{
    ui_window* window = shown(0, ui_rect{0, 0, 200, 120});
    ASSERT_NE(window, nullptr);
    ASSERT_NE(make_child(window, ui_rect{50, 40, 20, 20}), nullptr);
    // Handles the paints left from showing the windows, so that the update region below is just
    // the invalidated area.
    drain();
    static std::vector<ui_rect> s_clip;
    s_clip.clear();
    window->handlers.event = [](ui_view_event* event) {
        if (event->type == UI_EVENT_DRAW) {
            ui_rect rects[16];
            // Called without a buffer it only counts; the second call fills the array. More than
            // 16 rectangles leave s_clip empty, and the size check then fails.
            const int32_t count = _ui_gfx_region_get_rects(event->gfx.clip, nullptr);
            if (count > 0 && count <= 16 && _ui_gfx_region_get_rects(event->gfx.clip, rects) == count)
                s_clip.assign(rects, rects + count);
        }
        return 0;
    };
    const PlatRect area{0, 0, 100, 100};
    ASSERT_TRUE(plat_invalidate_rect(window->native, &area, 0));
    (void)plat_send_message_w(window->native, PLAT_WM_PAINT, 0, 0);
    // The area is 100 by 100 and the child covers 50 to 70 across and 40 to 60 down. That leaves a
    // full band above, a piece of 50 to its left, a piece of 100 - 70 = 30 to its right, and a
    // full band of 40 below.
    const std::vector<ui_rect> want = {{0, 0, 100, 40}, {0, 40, 50, 20}, {70, 40, 30, 20}, {0, 60, 100, 40}};
    ASSERT_EQ(s_clip.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(s_clip[i].x, want[i].x) << i;
        EXPECT_EQ(s_clip[i].y, want[i].y) << i;
        EXPECT_EQ(s_clip[i].width, want[i].width) << i;
        EXPECT_EQ(s_clip[i].height, want[i].height) << i;
    }
    // The system keeps sending paint messages for a region that stays invalid, so handling the
    // paint has to clear it.
    PlatRect left{};
    EXPECT_FALSE(plat_get_update_rect(window->native, &left, 0)) << "the paint validated the window";
}
