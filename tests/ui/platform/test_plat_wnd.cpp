// Window records and the front end of the back-end table; creation, the
// classes and the frames of the Windows row.
#include "ui/platform/plat_wnd.h"

#include <future>
#include <thread>

#include "platform/display/plat_input.h"
#include "platform/display/plat_screen.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/platform/internal/plat_wnd_state.h"

namespace {

// Given where an image number is expected, to say that there is none. The cursor and icon tests
// then expect the layer's fallbacks and not an empty handle.
constexpr int32_t NO_IMAGE = static_cast<int32_t>(DB_HANDLE_ERROR);
// With exactly these three flags the window comes from the system's dialog class #32770. The frame
// cases below show that further flags move it to one of the toolkit's own classes.
constexpr uint32_t DIALOG_FRAME = UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR | UI_WINDOW_CLOSE_BUTTON;

// Asks the window itself through WM_GETICON, so the answer is what the native window holds and not
// what the record remembers. For which, 0 is the small icon and 1 the big one; null means that
// none is set.
PlatHicon icon_of(PlatHwnd hwnd, uint32_t which)
{
    return reinterpret_cast<PlatHicon>(plat_send_message_w(hwnd, PLAT_WM_GETICON, which, 0));
}

} // namespace

// ---- Records -------------------------------------------------------------------------

TEST_F(NativeWindowTest, DestroyingDetachesTheOwnerBeforeTheNativeWindowGoes)
{
    ui_window* window = make(UI_WINDOW_ACTIVATABLE);
    ASSERT_NE(window, nullptr);
    // Kept apart because _ui_window_destroy sets window to null, while the last checks still need
    // the native handle.
    const PlatHwnd native = window->native;
    ASSERT_EQ(_uint_window_record(native), window);
    (void)plat_show_window(native, PLAT_SW_SHOW);
    (void)plat_set_focus(native);
    // Proves that events do reach the owner while it is attached. Without this the empty log at
    // the end would show nothing.
    ASSERT_GT(window_log_count("event"), 0) << "focus in reached the owner";
    // From here on the log holds only what the destruction itself causes. Losing the focus or
    // being hidden would show up as a call if the owner were still attached.
    window_log().calls.clear();
    // Has to come before the destroy, which sets the pointer to null.
    forget(window);
    _ui_window_destroy(&window);
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(plat_is_window(native));
    // The message after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(window_log().calls.empty()) << window_log().calls.front();
}

// Closing the toolkit deletes its atoms, the one naming the window record
// among them: a window made once it has started again still finds its own
// record, not a property that took the deleted atom's number.
TEST_F(NativeWindowTest, AWindowMadeAfterTheToolkitStartedAgainFindsItsOwnRecord)
{
    ui_window* first = make(UI_WINDOW_ACTIVATABLE);
    ASSERT_NE(first, nullptr);
    forget(first);
    _ui_window_destroy(&first);
    _uint_app_window_close();
    ASSERT_EQ(_uint_create_app_window(), 0);
    // Another property, named by a text, takes the first free atom.
    ASSERT_NE(plat_set_prop_w(uiplat::_uint_get_app_window(), u"Another property", 41), 0);
    ui_window* second = make(UI_WINDOW_ACTIVATABLE);
    ASSERT_NE(second, nullptr);
    // Set after the record was attached. If both names ended up with the same atom, this would
    // overwrite the record's property with 42 and the lookup below would not return second.
    ASSERT_NE(plat_set_prop_w(second->native, u"Another property", 42), 0);
    EXPECT_EQ(_uint_window_record(second->native), second);
    EXPECT_EQ(plat_get_prop_w(second->native, u"Another property"), 42);
}

// The setter compares the cursor it arrives at with the one in the record and calls the back end
// only on a change. The counts are running totals: 0 after the default again, 1 after two times
// image 7, 2 after the way back.
TEST_F(NativeWindowTest, TheSameCursorTwiceMakesOneBackEndCall)
{
    ui_window* window = make(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->cursor, _ui_window_defaults()->cursor);
    EXPECT_NE(window->cursor, nullptr) << "the layer's arrow while no image store answers";
    // A new window already has the default cursor, and no image leads to that same cursor, so
    // nothing changes and no call is made.
    _ui_window_set_cursor(window, NO_IMAGE);
    EXPECT_EQ(window_log_count("slot:set_cursor"), 0);
    _ui_window_set_cursor(window, 7);
    _ui_window_set_cursor(window, 7);
    EXPECT_EQ(window_log_count("slot:set_cursor"), 1);
    // Image 7 ends as the system's hand cursor, which differs from the arrow and so makes the
    // change visible.
    EXPECT_EQ(window->cursor, plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_HAND)));
    _ui_window_set_cursor(window, NO_IMAGE);
    EXPECT_EQ(window_log_count("slot:set_cursor"), 2);
    EXPECT_EQ(window->cursor, _ui_window_defaults()->cursor);
}

// The new value is put together from two sources: the changeable bits come from the argument, all
// others stay as the record has them. The back end is called only when the result differs from the
// current flags.
TEST_F(NativeWindowTest, SetFlagsTakesOnlyTheChangeableBits)
{
    const uint32_t created = UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR | UI_WINDOW_MOVABLE;
    ui_window* window = make(created);
    ASSERT_NE(window, nullptr);
    // Read back from the record, since the expectations below depend on what the window holds
    // after creation and not on what was asked for.
    const uint32_t initial = window->flags;
    struct Case {
        uint32_t given;
        uint32_t want;
        int calls;
    };
    // The cases build on one another and calls is a running total, so their order matters. The
    // last one gives only a fixed bit: every changeable bit is therefore switched off, RESIZE_H
    // and TEXT_INPUT from the case before among them, in one single call that raises the total
    // from 2 to 3.
    const Case cases[] = {
        {initial & ~UI_WINDOW_DECORATED & ~UI_WINDOW_TITLE_BAR, initial, 0}, // only fixed bits differ
        {initial | UI_WINDOW_RESTORING | UI_WINDOW_OWN_FRAME, initial, 0},
        {initial | UI_WINDOW_RESIZE_H, initial | UI_WINDOW_RESIZE_H, 1},
        {(initial | UI_WINDOW_RESIZE_H | UI_WINDOW_TEXT_INPUT) & ~UI_WINDOW_DECORATED,
         initial | UI_WINDOW_RESIZE_H | UI_WINDOW_TEXT_INPUT, 2},
        {UI_WINDOW_SHOW_FOCUS, initial & ~(UI_WINDOW_CHANGEABLE_FLAGS), 3},
    };
    for (const Case& c : cases) {
        _ui_window_set_flags(window, c.given);
        EXPECT_EQ(window->flags, c.want) << std::hex << c.given;
        EXPECT_EQ(window_log_count("slot:set_flags"), c.calls) << std::hex << c.given;
    }
}

TEST_F(NativeWindowTest, MinimiseAndMaximiseNeedTheirButtons)
{
    ui_window* plain = make(UI_WINDOW_DECORATED);
    ui_window* buttons = make(UI_WINDOW_DECORATED | UI_WINDOW_MINIMIZE_BUTTON | UI_WINDOW_MAXIMIZE_BUTTON);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(buttons, nullptr);
    // The log does not tell the two windows apart, so the one without buttons goes first, while
    // both counts must still be 0.
    _ui_window_set_minimized(plain, 1);
    _ui_window_set_maximized(plain, 1);
    EXPECT_EQ(window_log_count("slot:set_minimized"), 0);
    EXPECT_EQ(window_log_count("slot:set_maximized"), 0);
    _ui_window_set_minimized(buttons, 1);
    _ui_window_set_maximized(buttons, 1);
    EXPECT_EQ(window_log_count("slot:set_minimized"), 1);
    EXPECT_EQ(window_log_count("slot:set_maximized"), 1);
}

TEST_F(NativeWindowTest, ATitleIsSetInItsNativeForm)
{
    ui_window* window = make(UI_WINDOW_DECORATED);
    ASSERT_NE(window, nullptr);
    // Covers four rules at once: a lone line feed becomes a carriage return and line feed, the
    // ampersand stays as it is, the direction mark U+200F is dropped, and so is the carriage
    // return at the end.
    _ui_window_set_title(window, u"Cards\nR&D \u200Fready\r");
    char16_t text[64] = {};
    ASSERT_GT(plat_get_window_text_w(window->native, text, 64), 0);
    EXPECT_EQ(std::u16string(text), u"Cards\r\nR&D ready");
    // A null title is allowed and clears the text; the length read back is then 0.
    _ui_window_set_title(window, nullptr);
    EXPECT_EQ(plat_get_window_text_w(window->native, text, 64), 0);
}

// The setters must work on the record alone when there is no native window behind it: rectangle,
// flags and coordinates are handled without a handle.
TEST_F(NativeWindowTest, TheRowsWithoutWindowsKeepTheRecordOnly)
{
    _ui_set_display_kind(3);
    const ui_window_handlers handlers = window_recording_handlers();
    // Created directly and not through make, so the test itself takes the window off the stack and
    // destroys it at the end.
    ui_window* window = _ui_window_create(sizeof(ui_window), &handlers, UI_WINDOW_RESIZE_H, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->native, nullptr);
    EXPECT_EQ(window->references, 2) << "the creator's and the stack's";
    const ui_rect rect{5, 6, 70, 80};
    _ui_window_set_rect(window, &rect);
    EXPECT_EQ(window->normal_rect.width, 70);
    _ui_window_set_flags(window, UI_WINDOW_RESIZE_V);
    EXPECT_EQ(window->flags, UI_WINDOW_RESIZE_V);
    int32_t x = 3;
    int32_t y = 4;
    // From a window to itself the offset is zero, so the point has to come back unchanged even
    // though no native window can be asked for its position.
    _ui_window_translate_coords(window, window, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    // Gives back the stack's reference first, so that the destroy below releases the creator's,
    // the last of the two.
    _ui_window_stack_remove(window);
    _ui_window_destroy(&window);
    EXPECT_EQ(window, nullptr);
}

// ---- Creation and frames --------------------------------------------------------------------

TEST_F(NativeWindowTest, ADialogFrameComesFromTheTemplateWithTheBigIconOnly)
{
    struct Case {
        uint32_t flags;
        const char16_t* window_class;
        bool small_icon;
    };
    // The flags choose the class. The system menu button alone already leaves the dialog template
    // and gives the class ending in P; shadow, saved bits and a minimise button give the one
    // ending in M. Only the template's window goes without a small icon.
    const Case cases[] = {
        {DIALOG_FRAME, u"#32770", false},
        {DIALOG_FRAME | UI_WINDOW_SYSTEM_MENU_BUTTON, u"DIZ16139P", true},
        {DIALOG_FRAME | UI_WINDOW_DROP_SHADOW | UI_WINDOW_SAVE_BITS | UI_WINDOW_MINIMIZE_BUTTON, u"DIZ16139M", true},
    };
    for (const Case& c : cases) {
        ui_window* window = make(c.flags);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(class_of(window->native), c.window_class);
        // Holds for the #32770 case as well: a window of the system's class must run through the
        // toolkit's window procedure too, or its messages would not reach the record.
        EXPECT_EQ(_uint_get_window_proc(window->native), _uint_main_window_proc);
        // The dialog class is shared with other programs' dialogs, so the answer must be right for
        // a window whose class name alone does not tell whose it is.
        EXPECT_TRUE(_uint_is_own_window(window->native));
        _ui_window_set_icons(window, NO_IMAGE, NO_IMAGE, 3);
        // No image was given, yet a big icon is there: the layer falls back to one of its own.
        EXPECT_NE(icon_of(window->native, 1), nullptr);
        EXPECT_EQ(icon_of(window->native, 0) != nullptr, c.small_icon) << std::hex << c.flags;
        // The hidden owner carries the big icon as well as the window it owns.
        EXPECT_NE(icon_of(window->hidden_owner, 1), nullptr);
    }
}

TEST_F(NativeWindowTest, TheOwnerSwitchGivesTopLevelWindowsAHiddenOwner)
{
    for (int on : {1, 0}) {
        _uint_set_owner_switch(on);
        ui_window* window = make(UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR);
        ASSERT_NE(window, nullptr);
        // GW_OWNER answers with the owner alone; for a top-level window without one it is null,
        // which the second round relies on.
        const PlatHwnd owner = plat_get_window(window->native, PLAT_GW_OWNER);
        if (on) {
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(owner, window->hidden_owner);
            EXPECT_EQ(class_of(owner), u"DIZ16139");
            EXPECT_FALSE(plat_is_window_visible(owner));
            // The owner is a helper of the layer, so code that looks for toolkit windows by their
            // class must pass it over, although its name begins like theirs.
            EXPECT_FALSE(_uint_is_toolkit_class(owner));
            PlatRect outer{};
            PlatRect owned{};
            (void)plat_get_window_rect(window->native, &outer);
            (void)plat_get_window_rect(owner, &owned);
            // The owner lies under its window with the same left edge and width, although it is
            // not visible.
            EXPECT_EQ(owned.left, outer.left);
            EXPECT_EQ(owned.right - owned.left, outer.right - outer.left);
        } else {
            EXPECT_EQ(owner, nullptr);
            EXPECT_EQ(window->hidden_owner, nullptr);
        }
    }
}

TEST_F(NativeWindowTest, AWindowInsideAForeignWindowIsHostedAtItsClientSize)
{
    PlatWndClassW wc{};
    wc.wnd_proc = plat_def_window_proc_w;
    wc.class_name = u"ForeignHost";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    // A popup without a border has a client area as large as the window, so 333 by 222 can be
    // expected exactly. The position 40, 40 must not turn up in the record, whose rectangle is
    // relative to the host.
    const PlatHwnd host = plat_create_window_ex_w(0, u"ForeignHost", u"", PLAT_WS_POPUP, 40, 40, 333, 222, nullptr, 0,
                                                  nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    const ui_window_handlers handlers = window_recording_handlers();
    ui_window* window = _ui_window_create(sizeof(ui_window), &handlers, 0, host);
    ASSERT_NE(window, nullptr);
    made.push_back(window);
    EXPECT_EQ(window->host, host);
    EXPECT_EQ(window->rect.x, 0);
    EXPECT_EQ(window->rect.y, 0);
    EXPECT_EQ(window->rect.width, 333);
    EXPECT_EQ(window->rect.height, 222);
    EXPECT_NE(_ui_window_stack_node(window), nullptr) << "hosted windows are stacked";
    PlatRect client{};
    (void)plat_get_client_rect(window->native, &client);
    // A client rectangle starts at 0, 0, so its right edge is the width.
    EXPECT_EQ(client.right, 333);
    EXPECT_EQ(class_of(window->native), u"DIZ16139C");
    // A child of a toolkit window is no hosted one and stays off the stack.
    ui_window* inner = _ui_window_create(sizeof(ui_window), &handlers, 0, window->native);
    ASSERT_NE(inner, nullptr);
    made.push_back(inner);
    EXPECT_EQ(inner->host, nullptr);
    EXPECT_EQ(_ui_window_stack_node(inner), nullptr);
}

TEST_F(NativeWindowTest, MaximisingAHiddenWindowOnlyRecordsIt)
{
    ui_window* window = make(UI_WINDOW_DECORATED | UI_WINDOW_MAXIMIZE_BUTTON);
    ASSERT_NE(window, nullptr);
    // A precondition of the test: a window fresh from make is not shown yet.
    ASSERT_TRUE(window->hidden);
    _ui_window_set_maximized(window, 1);
    // The wish is kept in the record while the native window stays unzoomed, and since its size
    // did not change the owner is told nothing.
    EXPECT_EQ(window->maximised, 1);
    EXPECT_FALSE(plat_is_zoomed(window->native));
    EXPECT_EQ(window_log_count("maximised"), 0);
}

TEST_F(NativeWindowTest, LeavingFullScreenRestoresTheNormalRectangle)
{
    // With its own frame the window's outer rectangle is the same as the record's, so the numbers
    // given here can be compared directly with the native ones below.
    ui_window* window = make(UI_WINDOW_OWN_FRAME, nullptr, ui_rect{50, 60, 300, 200});
    ASSERT_NE(window, nullptr);
    _ui_window_set_full_screen(window, 1);
    PlatRect outer{};
    (void)plat_get_window_rect(window->native, &outer);
    PlatMonitorInfo info{};
    // The system refuses the query unless the structure's size is filled in beforehand.
    info.size = sizeof info;
    (void)plat_get_monitor_info_w(plat_monitor_from_window(window->native, PLAT_MONITOR_DEFAULTTONEAREST), &info);
    // The whole monitor and not the work area: full screen covers the task bar too.
    const PlatRect screen = info.monitor;
    EXPECT_EQ(outer.right - outer.left, screen.right - screen.left);
    EXPECT_EQ(window_log_count("resized"), 1);
    _ui_window_set_full_screen(window, 0);
    EXPECT_EQ(window->rect.x, 50);
    EXPECT_EQ(window->rect.width, 300);
    (void)plat_get_window_rect(window->native, &outer);
    EXPECT_EQ(outer.left, 50);
    EXPECT_EQ(outer.bottom - outer.top, 200);
    // One notice for each direction, entering and leaving.
    EXPECT_EQ(window_log_count("resized"), 2);
}

TEST_F(NativeWindowTest, AWindowTheSystemDestroysIsMadeAgainUnderItsRecord)
{
    ui_window* window = make(UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR, nullptr, ui_rect{40, 50, 160, 90});
    ASSERT_NE(window, nullptr);
    const ui_window_handlers handlers = window_recording_handlers();
    // A child inside the window shows that making it again carries along more than the window
    // itself.
    ui_window* child = _ui_window_create(sizeof(ui_window), &handlers, 0, window->native);
    ASSERT_NE(child, nullptr);
    made.push_back(child);
    const PlatHwnd old = window->native;
    // Measured before the destruction, because the old handle cannot be asked afterwards.
    PlatRect client{};
    (void)plat_get_client_rect(old, &client);
    ASSERT_TRUE(plat_destroy_window(old));
    EXPECT_FALSE(plat_is_window(old));
    // The replacement is made within the destroy call: when that returns, the record already holds
    // the new handle.
    ASSERT_NE(window->native, old);
    ASSERT_TRUE(plat_is_window(window->native));
    EXPECT_EQ(window->drawing, window->native);
    EXPECT_EQ(_uint_window_record(window->native), window) << "the properties came along";
    EXPECT_EQ(_uint_get_window_proc(window->native), _uint_main_window_proc);
    EXPECT_EQ(plat_get_window(window->native, PLAT_GW_OWNER), uiplat::_uint_get_app_window());
    EXPECT_EQ(plat_get_parent(child->native), window->native) << "the children moved over";
    PlatRect outer{};
    (void)plat_get_window_rect(window->native, &outer);
    // The new window's outer width is the old one's client width, not its old outer width.
    EXPECT_EQ(outer.right - outer.left, client.right - client.left);
}

// A window whose record outlives it goes with the application window it is
// owned by, and is not made again under the window being destroyed (which
// would go on for ever).
TEST_F(NativeWindowTest, ClosingTheApplicationWindowTakesItsOwnedWindowsWithoutMakingThemAgain)
{
    ui_window* window = make(UI_WINDOW_DECORATED | UI_WINDOW_TITLE_BAR, nullptr, ui_rect{40, 50, 160, 90});
    ASSERT_NE(window, nullptr);
    // Destroyed once by the system, it is made again owned by the
    // application window.
    ASSERT_TRUE(plat_destroy_window(window->native));
    // Both handles are noted before the close, after which the getter returns null.
    const PlatHwnd app = uiplat::_uint_get_app_window();
    const PlatHwnd old = window->native;
    ASSERT_EQ(plat_get_window(old, PLAT_GW_OWNER), app);
    // Every window made while the application window goes is counted and
    // refused, so that a window made again cannot go on for ever here.
    static int made_while_closing;
    made_while_closing = 0;
    const PlatHhook hook = plat_set_windows_hook_ex_w(
        PLAT_WH_CBT,
        [](int32_t code, PlatWparam, PlatLparam) -> PlatLresult {
            // Other hook codes, such as those for destroying or activating, must pass with 0, or
            // the close itself would be held up.
            if (code != PLAT_HCBT_CREATEWND)
                return 0;
            ++made_while_closing;
            // A value other than 0 makes the system refuse the new window.
            return 1;
        },
        nullptr, 0);
    ASSERT_NE(hook, nullptr);
    _uint_app_window_close();
    (void)plat_unhook_windows_hook_ex(hook);
    EXPECT_EQ(made_while_closing, 0);
    EXPECT_EQ(uiplat::_uint_get_app_window(), nullptr);
    EXPECT_FALSE(plat_is_window(app));
    // The system destroys owned windows together with their owner; here the handle must go without
    // a successor.
    EXPECT_FALSE(plat_is_window(old));
    // Puts an application window back in place. The hook has to be gone by now, or this creation
    // would be refused as well.
    ASSERT_EQ(_uint_create_app_window(), 0);
}

TEST_F(NativeWindowTest, AHostedWindowFollowsItsHostsArea)
{
    PlatWndClassW wc{};
    wc.wnd_proc = plat_def_window_proc_w;
    // A name of its own, because a class name can be registered only once in a process and
    // ForeignHost is taken by another test.
    wc.class_name = u"ForeignHostArea";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    const PlatHwnd host = plat_create_window_ex_w(0, u"ForeignHostArea", u"", PLAT_WS_POPUP, 40, 40, 300, 200, nullptr,
                                                  0, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    const ui_window_handlers handlers = window_recording_handlers();
    ui_window* window = _ui_window_create(sizeof(ui_window), &handlers, 0, host);
    ASSERT_NE(window, nullptr);
    made.push_back(window);
    // The host's record: left, top, right, bottom at bytes 8 to 20, the
    // validity word at 32.
    int32_t area[9] = {0, 0, 10, 20, 130, 100, 0, 0, 1};
    (void)plat_send_message_w(window->native, 0x0361, 0, reinterpret_cast<PlatLparam>(area));
    // The size is the difference of the edges: 130 - 10 = 120 wide and 100 - 20 = 80 high.
    EXPECT_EQ(window->rect.width, 120);
    EXPECT_EQ(window->rect.height, 80);
    EXPECT_EQ(window_log_count("resized"), 1);
    area[8] = 0;
    // If this record were taken, the width would become 50 - 10 = 40, so an unchanged 120 shows
    // that it was not.
    area[4] = 50;
    (void)plat_send_message_w(window->native, 0x0361, 0, reinterpret_cast<PlatLparam>(area));
    EXPECT_EQ(window->rect.width, 120) << "a record without its validity word is ignored";
    // Without a record the size follows the host's client rectangle.
    (void)plat_send_message_w(window->native, 0x0361, 0, 0);
    EXPECT_EQ(window->rect.width, 300);
    EXPECT_EQ(window->rect.height, 200);
    // Only the first and the third message count; the ignored record raises no notice.
    EXPECT_EQ(window_log_count("resized"), 2);
    PlatRect client{};
    (void)plat_get_client_rect(window->native, &client);
    EXPECT_EQ(client.right, 300);
}

TEST_F(NativeWindowTest, APaintOfAWindowWithoutRecordValidatesIt)
{
    ASSERT_NE(make(0), nullptr); // the classes are registered with the first window
    // Made by the system call directly with a toolkit class, so it has the toolkit's window
    // procedure but no record attached.
    const PlatHwnd bare = plat_create_window_ex_w(0, u"DIZ16139P", u"", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 0, 0, 50, 50,
                                                  nullptr, 0, uiplat::_uint_get_instance(), nullptr);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(_uint_window_record(bare), nullptr);
    const PlatRect all{0, 0, 50, 50};
    ASSERT_TRUE(plat_invalidate_rect(bare, &all, 0));
    // The window procedure has to validate the area even with no owner to paint it. A paint
    // message that leaves the area invalid is sent again as long as the area stays so.
    EXPECT_EQ(plat_send_message_w(bare, PLAT_WM_PAINT, 0, 0), 0);
    PlatRect left{};
    EXPECT_FALSE(plat_get_update_rect(bare, &left, 0)) << "no paint is asked for again and again";
    (void)plat_destroy_window(bare);
}

TEST_F(NativeWindowTest, AWindowInsideAnotherThreadsWindowIsRefused)
{
    PlatWndClassW wc{};
    wc.wnd_proc = plat_def_window_proc_w;
    wc.class_name = u"OtherThreadHost";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    // One promise hands the host's handle over, the other keeps its thread waiting. The wait is
    // needed because a thread's windows are destroyed when it ends.
    std::promise<PlatHwnd> made_there;
    std::promise<void> finished;
    std::thread other([&] {
        const PlatHwnd host = plat_create_window_ex_w(0, u"OtherThreadHost", u"", PLAT_WS_POPUP, 0, 0, 100, 100,
                                                      nullptr, 0, nullptr, nullptr);
        made_there.set_value(host);
        finished.get_future().wait();
        (void)plat_destroy_window(host);
    });
    const PlatHwnd host = made_there.get_future().get();
    ASSERT_NE(host, nullptr);
    const ui_window_handlers handlers = window_recording_handlers();
    ui_window* window = _ui_window_create(sizeof(ui_window), &handlers, 0, host);
    // The other thread is released and joined before the checks, since a failing ASSERT leaves the
    // test at once and a thread still joinable at that point would end the program.
    finished.set_value();
    other.join();
    // Refused does not mean null: the caller still gets a record, but one without native window,
    // host or place on the stack, and has to destroy it as usual.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->native, nullptr);
    EXPECT_EQ(window->host, nullptr);
    EXPECT_EQ(_ui_window_stack_node(window), nullptr);
    _ui_window_destroy(&window);
}

// An invalidation may be left out only where the window waits to paint
// the whole rectangle already.
TEST_F(NativeWindowTest, TheUpdateAreaCoversOnlyWhatWaitsToBePainted)
{
    ui_window* window = make(0);
    ASSERT_NE(window, nullptr);
    // A hidden window collects no update area, so it is shown first.
    _ui_window_set_hidden_many(&window, 1, 0, 0);
    // Larger than the window, so that whatever showing it left to be painted is cleared and the
    // test starts with an empty area.
    const PlatRect everything{0, 0, 1000, 1000};
    (void)plat_validate_rect(window->native, &everything);
    // Given as position and size, while PlatRect holds edges: this one reaches from 10 to 30
    // across and from 10 to 20 down, well inside the first area of 0 to 40.
    const ui_rect button{10, 10, 20, 10};
    EXPECT_FALSE(_ui_window_update_covers(window, &button)) << "nothing waits";
    const PlatRect first{0, 0, 40, 40};
    (void)plat_invalidate_rect(window->native, &first, 0);
    EXPECT_TRUE(_ui_window_update_covers(window, &button));
    // Reaches from 10 to 50 across, 10 beyond the first area's edge at 40.
    const ui_rect wider{10, 10, 40, 10};
    EXPECT_FALSE(_ui_window_update_covers(window, &wider)) << "partly outside";
    // Two areas: the box of both covers more than they do.
    const PlatRect second{60, 0, 100, 40};
    (void)plat_invalidate_rect(window->native, &second, 0);
    // The box around both areas runs from 0 to 100 and would contain 10 to 50, but 40 to 50 lies
    // in the gap and does not wait. Answering from the box would lose that strip's invalidation.
    EXPECT_FALSE(_ui_window_update_covers(window, &wider)) << "across the gap";
    // From 70 to 80 across and 5 to 15 down, entirely inside the second area, so one of several
    // areas is enough.
    const ui_rect right{70, 5, 10, 10};
    EXPECT_TRUE(_ui_window_update_covers(window, &right));
    (void)plat_validate_rect(window->native, &everything);
    EXPECT_FALSE(_ui_window_update_covers(window, &button)) << "painted meanwhile";
    // A rectangle without any extent has to give the answer no as well.
    const ui_rect empty{10, 10, 0, 0};
    EXPECT_FALSE(_ui_window_update_covers(window, &empty));
    forget(window);
    _ui_window_destroy(&window);
}
