// Windows on a real X server (the test command's Xvfb, no window manager):
// expose and paint, the hints that stand for styles, XTest keyboard and
// pointer input, capture, and the monitor. Skipped, saying so, without a
// display.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/internal/plat_im_seam.h"
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include "tests/support/plat_message_pump.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Messages of all windows of the class in one list. Tests clear it between steps, since seen() and
// chars() look at the whole of it.
std::vector<PlatMsg> s_seen;

// Records before passing the message on, so messages that the default procedure sends in turn come
// after the one that caused them. The default handling still takes place: a paint is answered and
// a close destroys the window.
PlatLresult recording_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    s_seen.push_back(PlatMsg{hwnd, message, wparam, lparam, 0, {}});
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// Two connections take part: the layer's own, and probe, with which a test plays the user or
// another client and reads what the server holds. Requests on probe are synced first, then the
// layer's messages are pumped until the effect shows.
class OnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !(probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb on :99)";
        // Focus, the pointer and the key map are the server's: one test
        // process at a time drives them.
        ASSERT_TRUE(server_lock.Take());
        // Xlib's text lookup follows the locale, and the tests expect characters outside ASCII,
        // such as an e with an acute.
        setlocale(LC_CTYPE, "C.UTF-8");
        s_seen.clear();
        ASSERT_NE(test_window_class(u"XTestWindow", recording_proc), 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, when there is no connection to close.
        if (!probe)
            return;
        settle_windows_on_x();
        XCloseDisplay(probe);
    }
    // The client area starts at 100, 100 and a popup is 300 x 200. Expected client coordinates in
    // the tests are screen positions less 100.
    PlatHwnd make(uint32_t style, uint32_t ex_style = 0, PlatHwnd parent = nullptr)
    {
        return plat_create_window_ex_w(ex_style, u"XTestWindow", u"x", style, 100, 100, 300, 200, parent, 0, nullptr,
                                       nullptr);
    }
    bool seen(uint32_t message)
    {
        for (const PlatMsg& m : s_seen)
            if (m.message == message)
                return true;
        return false;
    }
    // Finds the key through the server's current map, so the symbol has to be on it. Shift is
    // pressed around the key and not with it, so the key's press and release both fall while shift
    // is down. The final sync makes sure the server has taken the events.
    void key(KeySym sym, bool shift = false)
    {
        const KeyCode code = XKeysymToKeycode(probe, sym);
        const KeyCode shift_code = XKeysymToKeycode(probe, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(probe, shift_code, True, 0);
        XTestFakeKeyEvent(probe, code, True, 0);
        XTestFakeKeyEvent(probe, code, False, 0);
        if (shift)
            XTestFakeKeyEvent(probe, shift_code, False, 0);
        XSync(probe, False);
    }
    // Clicks wherever the pointer rests, so move it first. Button 4 is one notch of the wheel
    // upwards.
    void click(unsigned button)
    {
        XTestFakeButtonEvent(probe, button, True, 0);
        XTestFakeButtonEvent(probe, button, False, 0);
        XSync(probe, False);
    }
    std::vector<char16_t> chars()
    {
        std::vector<char16_t> out;
        for (const PlatMsg& m : s_seen)
            if (m.message == PLAT_WM_CHAR)
                out.push_back(static_cast<char16_t>(m.wparam));
        return out;
    }
    Display* probe = nullptr;
    XServerLock server_lock;
};

TEST_F(OnX, ShownWindowPaintsOnceForMergedInvalidations)
{
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    std::vector<uint32_t> order;
    for (const PlatMsg& m : s_seen)
        order.push_back(m.message);
    const std::vector<uint32_t> want = {PLAT_WM_NCCREATE, PLAT_WM_CREATE, PLAT_WM_SHOWWINDOW, PLAT_WM_WINDOWPOSCHANGED,
                                        PLAT_WM_PAINT};
    // Looks for the wanted messages in their order but lets others stand between them: the index
    // moves on only at a match, and reaching the end means that all five were found.
    size_t at = 0;
    for (uint32_t m : order)
        if (at < want.size() && m == want[at])
            ++at;
    EXPECT_EQ(at, want.size());
    const PlatRect a{5, 5, 10, 10};
    const PlatRect b{50, 60, 70, 80};
    // The two rectangles do not touch. Their bounds run from 5, 5 to 70, 80, so one paint is
    // expected with left 5 and bottom 80.
    plat_invalidate_rect(hwnd, &a, 0);
    plat_invalidate_rect(hwnd, &b, 0);
    PlatMsg msg;
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    ASSERT_EQ(msg.message, PLAT_WM_PAINT);
    PlatPaintStruct ps;
    // The message is not dispatched, so the test paints by itself. Beginning the paint validates
    // the area, without which the peek below would find another paint.
    plat_begin_paint(hwnd, &ps);
    plat_end_paint(hwnd, &ps);
    EXPECT_EQ(ps.paint.left, 5);
    EXPECT_EQ(ps.paint.bottom, 80);
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_REMOVE), 0);
}

TEST_F(OnX, HintsStandForStyles)
{
    // A class of its own: tests in other processes share the server.
    ASSERT_NE(test_window_class(u"HintsWindow", recording_proc), 0);
    auto make_hinted = [](uint32_t ex_style, PlatHwnd owner) {
        return plat_create_window_ex_w(ex_style, u"HintsWindow", u"hinted", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 100, 100, 50,
                                       50, owner, 0, nullptr, nullptr);
    };
    PlatHwnd owner = make_hinted(0, nullptr);
    PlatHwnd owned = make_hinted(PLAT_WS_EX_LAYERED, owner);
    PlatHwnd tip = make_hinted(PLAT_WS_EX_NOACTIVATE, nullptr);
    ASSERT_TRUE(owner && owned && tip);
    pump_messages_for(2000);
    ::Window xowner = 0, xowned = 0, xtip = 0;
    // Find the X windows by their title, listing the root's children
    // through the test's connection.
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    // The windows are looked for among the root's direct children, which holds as long as no
    // window manager puts frames around them.
    XQueryTree(probe, DefaultRootWindow(probe), &root, &parent, &children, &count);
    std::vector<::Window> ours;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(probe, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name) == "hinted")
                ours.push_back(children[i]);
            XFree(name);
        }
    }
    XFree(children);
    ASSERT_EQ(ours.size(), 3u);
    for (::Window w : ours) {
        XWindowAttributes attributes;
        XGetWindowAttributes(probe, w, &attributes);
        ::Window transient = 0;
        // The three are told apart by what the server shows: the no-activate window bypasses a
        // manager, the owned one names another window, and the one left over is the owner.
        if (attributes.override_redirect)
            xtip = w;
        else if (XGetTransientForHint(probe, w, &transient))
            xowned = w;
        else
            xowner = w;
    }
    ASSERT_TRUE(xowner && xowned && xtip);
    ::Window transient = 0;
    XGetTransientForHint(probe, xowned, &transient);
    EXPECT_EQ(transient, xowner);
    // The program's name as WM_CLASS, and the one size of a window without
    // a sizing border.
    XClassHint class_hint{};
    ASSERT_NE(XGetClassHint(probe, xowner, &class_hint), 0);
    std::string capitalised = program_invocation_short_name;
    // The class is the program's name with its first letter raised: a program called tests would
    // have the class Tests. The cast keeps a negative char out of toupper.
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    EXPECT_EQ(std::string(class_hint.res_name), program_invocation_short_name);
    EXPECT_EQ(std::string(class_hint.res_class), capitalised);
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);
    XSizeHints size_hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(probe, xowner, &size_hints, &supplied), 0);
    // With both limits set and equal at 50 the window has one possible size.
    EXPECT_EQ(size_hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(size_hints.min_width, 50);
    EXPECT_EQ(size_hints.max_width, 50);
    EXPECT_EQ(size_hints.min_height, 50);
    EXPECT_EQ(size_hints.max_height, 50);

    ASSERT_TRUE(plat_set_layered_window_attributes(owned, 0, 128, PLAT_LWA_ALPHA));
    pump_messages_for(2000);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(probe, xowned, XInternAtom(probe, "_NET_WM_WINDOW_OPACITY", False), 0, 1, False,
                                 XA_CARDINAL, &type, &format, &items, &after, &data),
              Success);
    ASSERT_EQ(items, 1u);
    // Xlib hands out values of format 32 as longs, which have 64 bits on many systems, so the
    // lower half is cut out before the division.
    const unsigned long opacity = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
    XFree(data);
    // 128 of 255 is about 0.502, which lies within the allowed 0.01 of a half.
    EXPECT_NEAR(static_cast<double>(opacity) / 0xFFFFFFFFul, 0.5, 0.01);
    EXPECT_FALSE(plat_set_layered_window_attributes(owner, 0, 128, PLAT_LWA_ALPHA)) << "not a layered window";
}

TEST_F(OnX, KeysGiveVirtualKeysScanCodesAndCharacters)
{
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    // Keys go to the window that has the focus, so none is sent before the window has it.
    ASSERT_TRUE(pump_messages_until([&] { return plat_get_focus() == hwnd && seen(PLAT_WM_PAINT); }));
    XWarpPointer(probe, None, DefaultRootWindow(probe), 0, 0, 0, 0, 150, 150);
    key(XK_a);
    key(XK_a, true);
    key(XK_F10);
    ASSERT_TRUE(pump_messages_until([&] { return chars().size() >= 2 && seen(PLAT_WM_SYSKEYDOWN); }));
    const PlatMsg* down = nullptr;
    // Takes the first press of A. Its virtual key is 0x41 both with and without shift; the
    // difference shows up in the characters.
    for (const PlatMsg& m : s_seen)
        if (m.message == PLAT_WM_KEYDOWN && m.wparam == 0x41) {
            down = &m;
            break;
        }
    ASSERT_NE(down, nullptr);
    // Bits 16 to 23 of the key message hold the scan code, which for the A key is 0x1E.
    EXPECT_EQ((down->lparam >> 16) & 0xFF, 0x1E);
    EXPECT_EQ(chars(), (std::vector<char16_t>{u'a', u'A'}));
    bool f10 = false;
    // F10 comes as a system key even without Alt, so an ordinary WM_KEYDOWN would not do.
    for (const PlatMsg& m : s_seen)
        f10 |= m.message == PLAT_WM_SYSKEYDOWN && m.wparam == PLAT_VK_F10;
    EXPECT_TRUE(f10);
}

TEST_F(OnX, DeadAcuteThenEComposesOneCharacter)
{
    // Put a dead acute on a spare key of the server's map.
    const KeyCode spare = XKeysymToKeycode(probe, XK_apostrophe);
    // One symbol for the plain key and one for the shifted key, so the accent is there in both
    // states.
    KeySym dead[2] = {XK_dead_acute, XK_dead_acute};
    XChangeKeyboardMapping(probe, spare, 2, dead, 1);
    XSync(probe, False);
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return plat_get_focus() == hwnd; }));
    key(XK_dead_acute);
    key(XK_e);
    ASSERT_TRUE(pump_messages_until([&] { return !chars().empty(); }));
    // Goes on pumping after the first character, so that a stray second one, such as a bare accent
    // or a plain e, would be recorded and fail the comparison.
    pump_messages_for(2000);
    EXPECT_EQ(chars(), std::vector<char16_t>{u'\u00E9'});
    // The key map is the server's and outlasts this test, so the key gets its usual pair of
    // symbols back.
    KeySym plain[2] = {XK_apostrophe, XK_quotedbl};
    XChangeKeyboardMapping(probe, spare, 2, plain, 1);
    XSync(probe, False);
}

namespace {

// What the stand-in input method server commits.
std::string s_committed;

// Xutf8LookupString as an input method server's connection answers it for
// committed text: the text when it fits, else its length with
// XBufferOverflow.
int commit_lookup(XIC, XKeyPressedEvent*, char* buffer, int bytes, KeySym* keysym, Status* status)
{
    const int length = static_cast<int>(s_committed.size());
    *keysym = NoSymbol;
    // Nothing is copied when the text does not fit; the caller learns the needed length and must
    // ask again with more room. s_committed stays as it is, so the second call finds the same
    // text.
    if (bytes < length) {
        *status = XBufferOverflow;
        return length;
    }
    // No closing zero is written. The returned length alone marks the end of the text.
    std::memcpy(buffer, s_committed.data(), s_committed.size());
    *status = XLookupChars;
    return length;
}

} // namespace

// An input method may commit more text than the first buffer the key path
// reads it into: 300 bytes committed (a key event of keycode 0 through the
// server, as input method servers send them) arrive whole, as characters.
TEST_F(OnX, LongCommittedTextArrivesWhole)
{
    std::u16string want;
    s_committed.clear();
    for (int i = 0; i < 100; ++i) {
        // The escape ends at the x because that is no hexadecimal digit. A letter from a to f in
        // its place would be read as part of the byte.
        s_committed += "\xC3\xA9x"; // e acute, then a plain letter
        want += u"\u00E9x";
    }
    s_committed += "\xE2\x82\xAC"; // a three-byte character across the first buffer's end
    want += u"\u20AC";
    // The loop gives 100 * 3 bytes and the last character 3 more, 303 in all. In UTF-16 that is
    // 201 units, which is the length the wait below counts to.
    ASSERT_GT(s_committed.size(), 255u);
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return plat_get_focus() == hwnd; }));
    // The server's focus reaches the window a little after the layer's
    // (other programs on the server may hold it until then).
    const Window focus = plat_window_x_window(hwnd);
    ASSERT_TRUE(pump_messages_until([&] {
        Window held = None;
        int revert = 0;
        XGetInputFocus(probe, &held, &revert);
        return held == focus;
    }));
    // Put in only once the window has the focus, and put back before the comparison, so that no
    // later test reads its keys through it.
    PlatImLookupFn* previous = plat_x_set_im_lookup(&commit_lookup);
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = probe;
    event.xkey.window = focus;
    event.xkey.root = DefaultRootWindow(probe);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = 0;
    // Goes straight to the window and not through XTest, which could not press a key with the code
    // 0.
    ASSERT_NE(XSendEvent(probe, focus, True, KeyPressMask, &event), 0);
    XSync(probe, False);
    // The result is not checked here: if characters are missing the wait runs out and the
    // comparison below shows what did arrive.
    pump_messages_until([&] { return chars().size() >= want.size(); });
    plat_x_set_im_lookup(previous);
    std::u16string got;
    for (char16_t c : chars())
        got += c;
    EXPECT_EQ(got, want);
}

TEST_F(OnX, WheelLeaveAndCapture)
{
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatHwnd other = plat_create_window_ex_w(0, u"XTestWindow", u"", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 600, 100, 100,
                                             100, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    // 150, 150 lies inside the first window, which covers 100 to 400 across, and away from the
    // second, which starts at 600.
    XTestFakeMotionEvent(probe, -1, 150, 150, 0);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_MOUSEMOVE); }));
    click(4);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_MOUSEWHEEL); }));
    for (const PlatMsg& m : s_seen) {
        if (m.message == PLAT_WM_MOUSEWHEEL) {
            // The turn is the signed upper half of the word; one notch upwards is 120.
            EXPECT_EQ(static_cast<int16_t>(m.wparam >> 16), 120);
        }
    }

    PlatTrackMouseEvent track{sizeof(PlatTrackMouseEvent), PLAT_TME_LEAVE, hwnd, 0};
    ASSERT_TRUE(plat_track_mouse_event(&track));
    // 650, 150 lies in the second window, so the pointer leaves the first without resting on the
    // bare screen.
    XTestFakeMotionEvent(probe, -1, 650, 150, 0);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_MOUSELEAVE); }));
    for (const PlatMsg& m : s_seen) {
        if (m.message == PLAT_WM_MOUSELEAVE) {
            EXPECT_EQ(m.hwnd, hwnd);
        }
    }

    // With capture, a click over the other window still goes to hwnd.
    s_seen.clear();
    plat_set_capture(hwnd);
    click(1);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_LBUTTONUP); }));
    for (const PlatMsg& m : s_seen) {
        if (m.message == PLAT_WM_LBUTTONDOWN) {
            EXPECT_EQ(m.hwnd, hwnd);
            // Coordinates stay relative to the window with the capture, even outside it: 650 - 100
            // = 550 in a window 300 wide.
            EXPECT_EQ(static_cast<int16_t>(m.lparam & 0xFFFF), 650 - 100);
        }
    }
    plat_release_capture();
    // Checked without pumping, so the notice has to be sent during the release itself.
    EXPECT_TRUE(seen(PLAT_WM_CAPTURECHANGED));
    s_seen.clear();
    // The pointer has not moved since the last click; without the capture the window below it now
    // gets the press.
    click(1);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_LBUTTONUP); }));
    for (const PlatMsg& m : s_seen) {
        if (m.message == PLAT_WM_LBUTTONDOWN) {
            EXPECT_EQ(m.hwnd, other);
        }
    }
}

TEST_F(OnX, HoverComesAfterTheRest)
{
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    XTestFakeMotionEvent(probe, -1, 160, 170, 0);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_MOUSEMOVE); }));
    // Asks for the hover after 50 ms of rest; the pointer already stands still over the window.
    PlatTrackMouseEvent track{sizeof(PlatTrackMouseEvent), PLAT_TME_HOVER, hwnd, 50};
    ASSERT_TRUE(plat_track_mouse_event(&track));
    const uint32_t start = plat_get_tick_count();
    PlatMsg msg;
    // GetMessage sleeps until the hover is due.
    do
        ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    while (msg.message != PLAT_WM_MOUSEHOVER);
    // A little under 50 ms, because the clock is read after the tracking began and counts in whole
    // ticks.
    EXPECT_GE(plat_get_tick_count() - start, 45u);
    EXPECT_EQ(msg.hwnd, hwnd);
    // 160 - 100 = 60 across and 170 - 100 = 70 down.
    EXPECT_EQ(static_cast<int16_t>(msg.lparam & 0xFFFF), 60);
    EXPECT_EQ(static_cast<int16_t>(msg.lparam >> 16), 70);
    // Hover tracking ends with the message.
    PlatTrackMouseEvent query{sizeof(PlatTrackMouseEvent), PLAT_TME_QUERY, nullptr, 0};
    // A query fills in the structure instead of starting anything. The hover flag has to be gone,
    // as a hover is reported once per request.
    ASSERT_TRUE(plat_track_mouse_event(&query));
    EXPECT_EQ(query.flags & PLAT_TME_HOVER, 0u);
}

// A window that comes to lie under the resting pointer hears of it by a
// move, as on Windows: when it is shown there, when a window over it goes,
// and a child shown there (not its parent). Entering a child from outside
// moves nothing over the parent the pointer only passes.
TEST_F(OnX, AWindowThatComesUnderTheRestingPointerGetsAMove)
{
    // The pointer is put in place before there is a window, so moves seen later come from windows
    // changing under it and not from this motion.
    XTestFakeMotionEvent(probe, -1, 200, 180, 0);
    XSync(probe, False);
    // Collects the moves of one window as client coordinates, in the order they came. The casts
    // keep the sign of positions left of or above the window.
    const auto moves_to = [&](PlatHwnd window) {
        std::vector<std::pair<int, int>> points;
        for (const PlatMsg& m : s_seen)
            if (m.message == PLAT_WM_MOUSEMOVE && m.hwnd == window)
                points.emplace_back(static_cast<int16_t>(m.lparam & 0xFFFF), static_cast<int16_t>(m.lparam >> 16));
        return points;
    };
    // The pointer at 200, 180 less the window's origin 100, 100.
    const std::vector<std::pair<int, int>> at_100_80 = {{100, 80}};
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return !moves_to(hwnd).empty(); })) << "shown under the pointer";
    EXPECT_EQ(moves_to(hwnd), at_100_80);

    s_seen.clear();
    PlatHwnd over = plat_create_window_ex_w(0, u"XTestWindow", u"", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 150, 150, 100,
                                            100, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(pump_messages_until([&] { return !moves_to(over).empty(); })) << "shown over the first";
    // The second window starts at 150, 150, so the same resting pointer is at 50, 30 in it.
    // Comparing the whole list also rules out a second move.
    EXPECT_EQ(moves_to(over), (std::vector<std::pair<int, int>>{{50, 30}}));
    s_seen.clear();
    ASSERT_TRUE(plat_destroy_window(over));
    ASSERT_TRUE(pump_messages_until([&] { return !moves_to(hwnd).empty(); })) << "uncovered";
    EXPECT_EQ(moves_to(hwnd), at_100_80);

    s_seen.clear();
    // A child's position counts from its parent: 50, 50 in a window at 100, 100 is 150, 150 on the
    // screen, which gives 50, 30 again.
    PlatHwnd child = plat_create_window_ex_w(0, u"XTestWindow", u"", PLAT_WS_CHILD | PLAT_WS_VISIBLE, 50, 50, 100,
                                             100, hwnd, 0, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pump_messages_until([&] { return !moves_to(child).empty(); })) << "a child shown under it";
    EXPECT_EQ(moves_to(child).back(), (std::pair<int, int>{50, 30}));
    EXPECT_TRUE(moves_to(hwnd).empty());

    // Out of both windows first, and the moves this causes are dropped, so that what follows is a
    // fresh entry from outside.
    XTestFakeMotionEvent(probe, -1, 700, 700, 0);
    XSync(probe, False);
    pump_messages_for(100);
    s_seen.clear();
    XTestFakeMotionEvent(probe, -1, 210, 190, 0);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return !moves_to(child).empty(); })) << "back into the child";
    // 210 - 150 = 60 and 190 - 150 = 40, counted from the child's origin on the screen.
    EXPECT_EQ(moves_to(child).back(), (std::pair<int, int>{60, 40}));
    EXPECT_TRUE(moves_to(hwnd).empty()) << "the parent was only passed";
    plat_destroy_window(hwnd);
}

// A stand-in for the drawing layer's regions: a record of rectangles.
struct FakeRegion {
    std::vector<PlatRect> rects;
    // Set in place of freeing anything: the regions live on the test's stack, and the test checks
    // whether the layer gave them up.
    bool deleted = false;
};

int fake_region_rects(PlatHrgn region, PlatRect* rects, int capacity)
{
    // Copies no more than capacity rectangles but answers with the full number, so a caller can
    // tell that its array was too small.
    auto* fake = reinterpret_cast<FakeRegion*>(region);
    for (int i = 0; i < capacity && i < static_cast<int>(fake->rects.size()); ++i)
        rects[i] = fake->rects[static_cast<size_t>(i)];
    return static_cast<int>(fake->rects.size());
}

int fake_region_set_rects(PlatHrgn region, const PlatRect* rects, int count)
{
    // Replaces what the region held before. It does not add to it.
    reinterpret_cast<FakeRegion*>(region)->rects.assign(rects, rects + count);
    return 1;
}

void fake_delete_region(PlatHrgn region)
{
    reinterpret_cast<FakeRegion*>(region)->deleted = true;
}

// The drawing layer installs its hooks once, when the process starts: a test
// that puts its own in, or none, gives the layer's back at its end.
struct DrawingLayerRestoredAtEnd {
    // Read when the object is built, so declare it before putting other hooks in. The destructor
    // then also covers a test that a failed ASSERT leaves early.
    const PlatDcHooks* saved = plat_dc_hooks();
    ~DrawingLayerRestoredAtEnd() { plat_set_dc_hooks(saved); }
};

TEST_F(OnX, WindowRegionShapesTheXWindow)
{
    const DrawingLayerRestoredAtEnd restore;
    // The table is handed over by address, so it is static and stays in place while it is
    // installed. Entries not set here are null.
    static const PlatDcHooks hooks = [] {
        PlatDcHooks h{};
        h.size = sizeof h;
        h.region_rects = fake_region_rects;
        h.region_set_rects = fake_region_set_rects;
        h.delete_region = fake_delete_region;
        return h;
    }();
    plat_set_dc_hooks(&hooks);
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    // An L shape: 40 x 10 above 20 x 20. The two parts do not overlap, so their areas add up to
    // 400 + 400 = 800.
    FakeRegion region{{PlatRect{0, 0, 40, 10}, PlatRect{0, 10, 20, 30}}};
    ASSERT_EQ(plat_set_window_rgn(hwnd, reinterpret_cast<PlatHrgn>(&region), 1), 1);
    EXPECT_TRUE(region.deleted) << "the window owns the region";
    XSync(probe, False);
    int count = 0, ordering = 0;
    // Read over the test's own connection, so this is the shape the server holds and not what the
    // layer remembers.
    XRectangle* rects = XShapeGetRectangles(probe, plat_window_x_window(hwnd), ShapeBounding, &count, &ordering);
    ASSERT_EQ(count, 2);
    int area = 0;
    for (int i = 0; i < count; ++i)
        area += rects[i].width * rects[i].height;
    XFree(rects);
    EXPECT_EQ(area, 40 * 10 + 20 * 20);
    FakeRegion copy;
    EXPECT_EQ(plat_get_window_rgn(hwnd, reinterpret_cast<PlatHrgn>(&copy)), PLAT_COMPLEXREGION);
    EXPECT_EQ(copy.rects.size(), 2u);
    // A null region takes the shape away, after which there is no region to copy and the query
    // reports an error.
    ASSERT_EQ(plat_set_window_rgn(hwnd, nullptr, 0), 1);
    EXPECT_EQ(plat_get_window_rgn(hwnd, reinterpret_cast<PlatHrgn>(&copy)), PLAT_RGN_ERROR);
    plat_set_dc_hooks(nullptr);
}

TEST_F(OnX, BufferedExposuresMakeNoPaint)
{
    const DrawingLayerRestoredAtEnd restore;
    // Static so that the hook, a lambda turned into a plain function pointer, can reach it without
    // a capture.
    static int presented = 0;
    static const PlatDcHooks hooks = [] {
        PlatDcHooks h{};
        h.size = sizeof h;
        h.present = [](PlatHwnd, const PlatRect*) {
            ++presented;
            return 0;
        };
        return h;
    }();
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    // Lets the first exposures run their course. A paint still on its way would otherwise be taken
    // for one caused by the cleared area.
    pump_messages_for(2000);
    plat_set_dc_hooks(&hooks);
    s_seen.clear();
    // The last argument makes the server send an exposure for the cleared 30 x 30 pixels, as if
    // something had uncovered them.
    XClearArea(probe, plat_window_x_window(hwnd), 0, 0, 30, 30, True);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([] { return presented > 0; }));
    EXPECT_FALSE(seen(PLAT_WM_PAINT)) << "the back buffer held the area";
    plat_set_dc_hooks(nullptr);
    // The same exposure with no hooks installed. The list still holds no paint, so the one found
    // here is the answer to it.
    XClearArea(probe, plat_window_x_window(hwnd), 0, 0, 30, 30, True);
    XSync(probe, False);
    EXPECT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); })) << "without a buffer the window repaints";
}

TEST_F(OnX, UpdateLayeredWindowPlacesCopiesAndSetsOpacity)
{
    struct Copy {
        PlatHdc source = nullptr;
        PlatPoint origin{};
        PlatSize size{};
    };
    static Copy copied;
    static const PlatDcHooks hooks = [] {
        PlatDcHooks h{};
        h.size = sizeof h;
        h.update_layered = [](PlatHwnd, PlatHdc source, const PlatPoint* origin, const PlatSize* size, PlatColorRef,
                              const PlatBlendFunction*, uint32_t) {
            // Keeps the values and not the pointers, which belong to the call.
            copied = Copy{source, *origin, *size};
            return 1;
        };
        return h;
    }();
    const DrawingLayerRestoredAtEnd restore;
    plat_set_dc_hooks(&hooks);
    PlatHwnd plain = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatHwnd layered = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE, PLAT_WS_EX_LAYERED);
    const PlatPoint position{40, 50};
    const PlatSize size{64, 32};
    const PlatPoint from{3, 4};
    const PlatBlendFunction blend{0, 0, 128, 1};
    // Not a real context. The hook only notes the handle, so nothing ever looks behind it.
    PlatHdc source = reinterpret_cast<PlatHdc>(uintptr_t{0x1234});
    // Refused because the window lacks the layered style. The arguments are the same as in the
    // call below that succeeds.
    EXPECT_EQ(plat_update_layered_window(plain, nullptr, &position, &size, source, &from, 0, &blend, PLAT_ULW_ALPHA), 0);
    ASSERT_EQ(plat_update_layered_window(layered, nullptr, &position, &size, source, &from, 0, &blend, PLAT_ULW_ALPHA),
              1);
    PlatRect rect;
    plat_get_window_rect(layered, &rect);
    // The window was made at 100, 100 and 200 high. Left 40 and height 32 show that the update
    // both moved and resized it.
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.bottom - rect.top, 32);
    EXPECT_EQ(copied.source, source);
    EXPECT_EQ(copied.origin.x, 3);
    EXPECT_EQ(copied.size.cx, 64);
    uint8_t alpha = 0;
    uint32_t flags = 0;
    ASSERT_TRUE(plat_get_layered_window_attributes(layered, nullptr, &alpha, &flags));
    // The constant alpha of the blend is kept as the window's own, just as if the layered
    // attributes had been set.
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(flags, PLAT_LWA_ALPHA);
    XSync(probe, False);
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(probe, plat_window_x_window(layered), XInternAtom(probe, "_NET_WM_WINDOW_OPACITY", False), 0, 1,
                       False, XA_CARDINAL, &type, &format, &items, &after, &data);
    EXPECT_EQ(items, 1u);
    if (data)
        XFree(data);
    plat_set_dc_hooks(nullptr);
    EXPECT_EQ(plat_update_layered_window(layered, nullptr, nullptr, nullptr, source, nullptr, 0, &blend, PLAT_ULW_ALPHA),
              0)
        << "no drawing layer to read the source";
}

// Stands in for an EWMH window manager on the test's connection: the
// check window, named on the root and (while the manager lives) on itself,
// and the requests sent to the root, which the test reads. Its end leaves
// the root's property behind, as a manager that crashed does.
class StandInManager {
public:
    explicit StandInManager(Display* display) : m_display(display)
    {
        const ::Window root = DefaultRootWindow(display);
        m_check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        m_window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        // Under the EWMH convention the root names the check window and that window names itself.
        // Clients look at both to tell a live manager from a property left behind.
        name_check(root);
        name_check(m_window);
        // Requests to a manager are sent to the root as events for this mask; without selecting it
        // they would not reach the test's connection.
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    ~StandInManager()
    {
        // Stops the root's events first, then removes the property that crash() leaves. This also
        // works after crash() was called by a test, as the window is then 0 and is not destroyed
        // again.
        XSelectInput(m_display, DefaultRootWindow(m_display), NoEventMask);
        XDeleteProperty(m_display, DefaultRootWindow(m_display), m_check);
        crash();
    }
    // A copy would destroy the same window a second time.
    StandInManager(const StandInManager&) = delete;
    StandInManager& operator=(const StandInManager&) = delete;

    // The check window goes; the root still names it.
    void crash()
    {
        if (m_window != 0)
            XDestroyWindow(m_display, m_window);
        m_window = 0;
        XSync(m_display, False);
    }
    // Forgets the requests that came so far.
    void forget()
    {
        // The sync brings in what the server has already sent; then the whole queue is thrown
        // away, events of other kinds included.
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }
    // The _NET_ACTIVE_WINDOW request for the X window that came within two
    // seconds (the layer's messages pumped meanwhile), or none.
    std::optional<XClientMessageEvent> activation_of(::Window window)
    {
        const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        const uint32_t start = plat_get_tick_count();
        // The unsigned difference stays right when the tick counter wraps. Events that do not
        // match are dropped on the way, so a request for another window cannot be asked for
        // afterwards.
        while (plat_get_tick_count() - start < 2000) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == active &&
                    event.xclient.window == window)
                    return event.xclient;
            }
            pump_messages_until([] { return true; });
        }
        return std::nullopt;
    }

private:
    void name_check(::Window on)
    {
        // Format 32 expects an array of longs whatever their size, and a window id has that type,
        // so its address can be passed as it is.
        XChangeProperty(m_display, on, m_check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&m_window), 1);
    }
    Display* m_display;
    Atom m_check = None;
    ::Window m_window = 0;
};

// A top-level's _NET_WM_USER_TIME, 0 when it has none.
long user_time_of(Display* display, ::Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long time = 0;
    // The value counts only if there is exactly one. A missing property also reads successfully,
    // with no items, and leaves the time at 0.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_USER_TIME", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        items == 1 && data)
        time = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return time;
}

// Under a manager the layer asks it for the activation, stamped with the
// time of the user's last press, which the pressed window and a window
// mapped afterwards carry as their user time: a manager that prevents
// focus stealing weighs it against the presses it saw elsewhere.
TEST_F(OnX, WithAWindowManagerActivationAsksItWithTheTimeOfTheLastPress)
{
    // The manager has to be there before the first window is shown, as the layer behaves
    // differently once it sees one.
    StandInManager manager(probe);
    PlatHwnd first = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatHwnd pressed = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(first && pressed);
    // The manager's part: the focus goes to the window the user works in.
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    XSetInputFocus(probe, plat_window_x_window(pressed), RevertToParent, CurrentTime);
    key(XK_a);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_KEYDOWN); }));
    XSync(probe, False);
    const long pressed_at = user_time_of(probe, plat_window_x_window(pressed));
    EXPECT_NE(pressed_at, 0) << "the pressed window shows no user time";
    EXPECT_LT(user_time_of(probe, plat_window_x_window(first)), pressed_at) << "only the pressed window was used";

    // Showing the windows may have sent requests as well. They are dropped so that the one found
    // next belongs to the call below.
    manager.forget();
    plat_set_active_window(first);
    const std::optional<XClientMessageEvent> asked = manager.activation_of(plat_window_x_window(first));
    ASSERT_TRUE(asked.has_value()) << "no activation request reached the manager";
    EXPECT_EQ(asked->data.l[0], 1) << "the request of an application";
    EXPECT_EQ(asked->data.l[1], pressed_at) << "the request is stamped with the last press";
    EXPECT_EQ(plat_get_active_window(), first);

    PlatHwnd later = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_NE(later, nullptr);
    // The condition never holds, so this pumps for the whole time given and lets the new window be
    // mapped.
    pump_messages_until([] { return false; }, 100);
    XSync(probe, False);
    EXPECT_EQ(user_time_of(probe, plat_window_x_window(later)), pressed_at) << "a window mapped after the press";
}

// A manager that ended leaves its check on the root: the layer, which
// finds the check window gone, gives the focus itself instead of asking a
// manager that no longer answers.
TEST_F(OnX, AManagerThatEndedLeavesTheLayerToGiveTheFocusItself)
{
    StandInManager manager(probe);
    // Ends before the first window exists, so the layer finds the stale property from the start.
    manager.crash();
    PlatHwnd first = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatHwnd second = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    plat_set_active_window(first);
    XSync(probe, False);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(probe, &focus, &revert);
    EXPECT_EQ(focus, plat_window_x_window(first));
    // Waits out the full two seconds, as the absence of a request can only be shown by time
    // passing.
    EXPECT_FALSE(manager.activation_of(plat_window_x_window(first)).has_value()) << "a request went to no manager";
}

// Loads a key map of the named symbols into the server (compiled by the
// server's own XKB compiler) and puts the one-group map back when done.
class ServerKeymap {
public:
    ServerKeymap(Display* display, const char* symbols) : m_display(display) { m_loaded = load(symbols); }
    // The group is locked back to the first one as well: like the map it is kept by the server,
    // and later tests would type in the wrong layout.
    ~ServerKeymap()
    {
        load("pc+us+inet(evdev)");
        XkbLockGroup(m_display, XkbUseCoreKbd, 0);
        XSync(m_display, False);
    }
    bool loaded() const { return m_loaded; }

private:
    bool load(const char* symbols)
    {
        XkbComponentNamesRec names{};
        names.keycodes = const_cast<char*>("evdev");
        names.types = const_cast<char*>("complete");
        names.compat = const_cast<char*>("complete");
        // The record's fields are plain char pointers, hence the casts.
        names.symbols = const_cast<char*>(symbols);
        // The first mask lists the parts wanted, the second those that must be there; only the
        // geometry may be missing. The last argument loads the result into the server. A null
        // answer means the map did not compile.
        XkbDescPtr keyboard = XkbGetKeyboardByName(m_display, XkbUseCoreKbd, &names, XkbGBN_AllComponentsMask,
                                                   XkbGBN_AllComponentsMask & ~XkbGBN_GeometryMask, True);
        XSync(m_display, False);
        if (!keyboard)
            return false;
        XkbFreeKeyboard(keyboard, 0, True);
        return true;
    }
    Display* m_display;
    bool m_loaded = false;
};

TEST_F(OnX, LayoutsComeFromTheKeyboardGroups)
{
    // One group, named "English (US)": loaded here, since the server is
    // shared with tests that load others.
    ServerKeymap keymap(probe, "pc+us+inet(evdev)");
    ASSERT_TRUE(keymap.loaded()) << "the server could not compile a one-group key map";
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return plat_get_active_window() == hwnd; }));
    uintptr_t layouts[4] = {};
    // With no room given the call only counts the layouts.
    EXPECT_EQ(plat_get_keyboard_layout_list(0, nullptr), 1);
    EXPECT_EQ(plat_get_keyboard_layout_list(4, layouts), 1);
    // The language id 0x0409, US English, stands in both halves of the handle.
    EXPECT_EQ(layouts[0], 0x04090409u);
    EXPECT_EQ(plat_get_keyboard_layout(0), 0x04090409u);
    // Answers with the layout that was active before, here the same one, while 0 in the next line
    // means that it could not be activated.
    EXPECT_EQ(plat_activate_keyboard_layout(0x04090409, 0), 0x04090409u);
    EXPECT_EQ(plat_activate_keyboard_layout(0x04110411, 0), 0u) << "no Japanese layout here";
}

TEST_F(OnX, SwitchingTheKeyboardGroupChangesTheInputLanguage)
{
    // A second group, German, loaded for this test only.
    ServerKeymap keymap(probe, "pc+us+de:2+inet(evdev)");
    ASSERT_TRUE(keymap.loaded()) << "the server could not compile a two-group key map";
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return plat_get_focus() == hwnd; }));
    uintptr_t layouts[4] = {};
    ASSERT_EQ(plat_get_keyboard_layout_list(4, layouts), 2);
    // The list follows the order of the server's groups: English is the first and German, 0x0407,
    // the second.
    EXPECT_EQ(layouts[0], 0x04090409u);
    EXPECT_EQ(layouts[1], 0x04070407u);

    const auto language_changes = [] {
        std::vector<PlatLparam> out;
        for (const PlatMsg& m : s_seen)
            if (m.message == PLAT_WM_INPUTLANGCHANGE)
                out.push_back(m.lparam);
        return out;
    };
    // Another client switches the group: the active window hears of it.
    XkbLockGroup(probe, XkbUseCoreKbd, 1);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return !language_changes().empty(); }));
    EXPECT_EQ(language_changes(), std::vector<PlatLparam>{0x04070407});
    EXPECT_EQ(plat_get_keyboard_layout(0), 0x04070407u);

    // Keys now read the German group: the key of the US 'z' gives 'y'.
    s_seen.clear();
    const KeyCode us_z = 52;  // AB01 in the evdev key codes
    // Sent by key code, since key() would look for the symbol and could press a different key than
    // the one meant here.
    XTestFakeKeyEvent(probe, us_z, True, 0);
    XTestFakeKeyEvent(probe, us_z, False, 0);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return !chars().empty(); }));
    EXPECT_EQ(chars(), std::vector<char16_t>{u'y'});

    // Activating the US layout switches back, with its own notice.
    s_seen.clear();
    // The return value is the layout left behind, German, so it also shows that the switch made by
    // the other client was taken up.
    EXPECT_EQ(plat_activate_keyboard_layout(0x04090409, 0), 0x04070407u);
    ASSERT_TRUE(pump_messages_until([&] { return !language_changes().empty(); }));
    EXPECT_EQ(language_changes(), std::vector<PlatLparam>{0x04090409});
    EXPECT_EQ(plat_get_keyboard_layout(0), 0x04090409u);
}

TEST_F(OnX, DraggingTheCaptionMovesTheWindowOnTheServer)
{
    PlatHwnd hwnd = make(PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    PlatRect before{};
    ASSERT_EQ(plat_get_window_rect(hwnd, &before), 1);
    // 40 pixels in from the window's corner. The point only sets the start from which the drag is
    // measured.
    const int start_x = before.left + 40, start_y = before.top + 40;
    XTestFakeMotionEvent(probe, -1, start_x, start_y, 0);
    XTestFakeButtonEvent(probe, 1, True, 0);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_LBUTTONDOWN); }));
    // The rest of the drag waits on the server while the loop starts.
    XTestFakeMotionEvent(probe, -1, start_x + 30, start_y + 10, 0);
    XTestFakeMotionEvent(probe, -1, start_x + 70, start_y + 50, 0);
    XTestFakeButtonEvent(probe, 1, False, 0);
    XSync(probe, False);
    // Does not return until the move loop has read the release of the button, so the motions had
    // to be sent beforehand. The 2 added to the command says that the caption was grabbed, and the
    // last argument packs y above x.
    plat_send_message_w(hwnd, PLAT_WM_SYSCOMMAND, PLAT_SC_MOVE | 2, (start_y << 16) | start_x);

    PlatRect after{};
    ASSERT_EQ(plat_get_window_rect(hwnd, &after), 1);
    // Only the final distance from the start counts: 70 and 50 from the second motion, not the sum
    // with the 30 and 10 of the first.
    EXPECT_EQ(after.left, before.left + 70);
    EXPECT_EQ(after.top, before.top + 50);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(plat_get_capture(), nullptr);
    XSync(probe, False);
    ::Window child = 0;
    int x = 0, y = 0;
    // Asks the server where the window's corner lies on the root, to check that the layer's
    // rectangle and the real window agree.
    XTranslateCoordinates(probe, plat_window_x_window(hwnd), DefaultRootWindow(probe), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, after.left);
    EXPECT_EQ(y, after.top);
    EXPECT_TRUE(seen(PLAT_WM_ENTERSIZEMOVE) && seen(PLAT_WM_EXITSIZEMOVE));
}

// The window's _NET_WM_ICON: width, height and pixels of each icon.
std::vector<long> net_wm_icon(Display* display, ::Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    // Reads at most 65536 values of 32 bits. A window without the property gives an empty vector,
    // which is how a removed icon shows.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 16, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        // Each value arrives in a long, sign-extended from 32 bits.
        const long* values = reinterpret_cast<const long*>(data);
        // 0x80FF0000 has its top bit set and would arrive as a negative long, unequal to the
        // constant in the test; the mask undoes that.
        for (unsigned long i = 0; i < count; ++i)
            out.push_back(values[i] & 0xFFFFFFFFL);
        XFree(data);
    }
    return out;
}

TEST_F(OnX, IconsGiveTheWindowItsIconPixels)
{
    PlatHwnd hwnd = make(PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    // A 2 x 1 icon with alpha, and a 1 x 1 one without, whose mask decides.
    const uint32_t big_pixels[2] = {0x80FF0000, 0xFF00FF00};
    const uint32_t small_pixel[1] = {0x00123456};
    // One row of 16 bits with no pixel masked out, used for both masks since 2 pixels and 1 pixel
    // take the same two bytes.
    const uint8_t clear_rows[2] = {0x00, 0x00};
    PlatHbitmap big_colour = plat_create_bitmap(2, 1, 1, 32, big_pixels);
    PlatHbitmap small_colour = plat_create_bitmap(1, 1, 1, 32, small_pixel);
    PlatHbitmap mask = plat_create_bitmap(2, 1, 1, 1, clear_rows);
    PlatHbitmap small_mask = plat_create_bitmap(1, 1, 1, 1, clear_rows);
    PlatIconInfo big_info{1, 0, 0, mask, big_colour};
    PlatIconInfo small_info{1, 0, 0, small_mask, small_colour};
    PlatHicon big = plat_create_icon_indirect(&big_info);
    PlatHicon small = plat_create_icon_indirect(&small_info);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    // The icons have to manage without these bitmaps, as their pixels reach the server only
    // further down.
    for (PlatHbitmap b : {big_colour, small_colour, mask, small_mask})
        plat_delete_object(b);

    const ::Window xid = plat_window_x_window(hwnd);
    // The server takes the layer's requests in its own time: wait for them.
    const auto icon_becomes = [&](const std::vector<long>& want) {
        return pump_messages_until([&] { return net_wm_icon(probe, xid) == want; });
    };
    // 1 sets the big icon and 0 the small one.
    plat_send_message_w(hwnd, PLAT_WM_SETICON, 1, reinterpret_cast<PlatLparam>(big));
    EXPECT_TRUE(icon_becomes({2, 1, 0x80FF0000, 0xFF00FF00}));
    plat_send_message_w(hwnd, PLAT_WM_SETICON, 0, reinterpret_cast<PlatLparam>(small));
    // The property now holds both icons one after the other, each led by its width and height.
    // 0x00123456 has gained an alpha of 0xFF.
    EXPECT_TRUE(icon_becomes({2, 1, 0x80FF0000, 0xFF00FF00, 1, 1, 0xFF123456}))
        << "a colour without alpha is opaque where the mask is clear";
    plat_send_message_w(hwnd, PLAT_WM_SETICON, 1, 0);
    plat_send_message_w(hwnd, PLAT_WM_SETICON, 0, 0);
    // With both icons taken away nothing may be left, not even the sizes.
    EXPECT_TRUE(icon_becomes({}));

    // The cursor shows over the thread's windows; a system one and an own one.
    EXPECT_EQ(plat_set_cursor(plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_IBEAM))), nullptr);
    // An icon can serve as the cursor as well. The cursor is cleared again in the next line,
    // before the icon is destroyed.
    EXPECT_NE(plat_set_cursor(big), nullptr);
    EXPECT_NE(plat_set_cursor(nullptr), nullptr);
    XSync(probe, False);
    EXPECT_EQ(plat_destroy_icon(big), 1);
    EXPECT_EQ(plat_destroy_icon(small), 1);
}

TEST_F(OnX, APopupMenuIsChosenByAClickOnTheServer)
{
    PlatHwnd hwnd = make(PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    PlatHmenu menu = plat_create_popup_menu();
    ASSERT_EQ(plat_append_menu_w(menu, PLAT_MF_STRING, 11, u"&First"), 1);
    ASSERT_EQ(plat_append_menu_w(menu, PLAT_MF_STRING, 12, u"&Second"), 1);
    // The click comes from a timer, which the menu's loop dispatches while
    // its window shows: move onto the second item (y 223 to 242 below the
    // menu's top at 200), then press and release.
    static Display* s_probe;
    // The timer's callback is a plain function pointer and cannot capture, so the connection
    // reaches it through a static.
    s_probe = probe;
    plat_set_timer(hwnd, 1, 50, [](PlatHwnd owner, uint32_t, uintptr_t id, uint32_t) {
        // Stopped at once, so that the click comes a single time however long the menu stays open.
        plat_kill_timer(owner, id);
        XTestFakeMotionEvent(s_probe, -1, 320, 230, 0);
        XTestFakeButtonEvent(s_probe, 1, True, 0);
        XTestFakeButtonEvent(s_probe, 1, False, 0);
        XSync(s_probe, False);
    });
    // Blocks until the menu is closed, which is why the click had to be arranged beforehand.
    // PLAT_TPM_RETURNCMD makes the chosen item's id the result: 320, 230 lies in the second item,
    // so 12.
    EXPECT_EQ(plat_track_popup_menu_ex(menu, PLAT_TPM_RETURNCMD, 300, 200, hwnd, nullptr), 12);
    EXPECT_EQ(plat_get_capture(), nullptr);
    EXPECT_EQ(plat_destroy_menu(menu), 1);
}

TEST_F(OnX, CloseRequestOfTheWindowManagerBecomesWmClose)
{
    PlatHwnd hwnd = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_PAINT); }));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = plat_window_x_window(hwnd);
    event.xclient.message_type = XInternAtom(probe, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The protocol's atom in the first value is what makes this a request to close, since other
    // protocols use the same message type.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(probe, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the layer.
    XSendEvent(probe, event.xclient.window, False, NoEventMask, &event);
    XSync(probe, False);
    ASSERT_TRUE(pump_messages_until([&] { return seen(PLAT_WM_CLOSE); }));
    // The message is recorded before the default procedure handles it, so both can be seen after
    // one dispatch.
    EXPECT_EQ(plat_is_window(hwnd), 0) << "the default procedure destroys on WM_CLOSE";
}

TEST_F(OnX, TheMonitorIsReported)
{
    struct Found {
        int count = 0;
        PlatHmonitor monitor = nullptr;
    } found;
    ASSERT_TRUE(plat_enum_display_monitors(nullptr, nullptr,
                                           [](PlatHmonitor m, PlatHdc, PlatRect*, PlatLparam data) -> int32_t {
                                               auto* f = reinterpret_cast<Found*>(data);
                                               // The callback has no capture and reaches the
                                               // counter through the data argument. Returning 1
                                               // carries the enumeration on, so a second monitor
                                               // would be counted.
                                               f->count++;
                                               f->monitor = m;
                                               return 1;
                                           },
                                           reinterpret_cast<PlatLparam>(&found)));
    EXPECT_EQ(found.count, 1);
    // The structure's size is filled in first, as the call goes by it to know which form it was
    // given.
    PlatMonitorInfo info{sizeof(PlatMonitorInfo), {}, {}, 0};
    ASSERT_TRUE(plat_get_monitor_info_w(found.monitor, &info));
    // The size of the screen that the test command gives its Xvfb. On a display of another size
    // this check and the one for the work area fail.
    EXPECT_EQ(info.monitor.right - info.monitor.left, 1280);
    EXPECT_EQ(info.monitor.bottom - info.monitor.top, 1024);
    EXPECT_EQ(info.flags, PLAT_MONITORINFOF_PRIMARY);
    PlatRect work;
    ASSERT_TRUE(plat_system_parameters_info_w(PLAT_SPI_GETWORKAREA, 0, &work, 0));
    // With no window manager to set aside room for panels, the work area reaches to the right edge
    // of the monitor.
    EXPECT_EQ(work.right, 1280);
    EXPECT_EQ(plat_get_system_metrics(PLAT_SM_CXDOUBLECLK), 4);
    EXPECT_EQ(plat_get_dpi_for_system(), 96u);
}

} // namespace
