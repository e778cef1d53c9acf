// Popup menus without a display: items and their states, the system menu,
// and tracking driven by keys and pointer messages queued as the display
// would queue them.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "tests/support/saved_env.h"
#include "tests/support/plat_message_pump.h"

#include <cstdlib>
#include <vector>

namespace {

// These records are at file scope because the window procedure is a plain function without access
// to the fixture. The tests clear them just before the step they check.
std::vector<uint32_t> s_owner_seen;  // menu notifications to the owner
PlatWparam s_init_menu = 0;          // WM_INITMENU's menu
std::vector<PlatWparam> s_commands;  // WM_SYSCOMMAND's commands, the keyboard menu's left out

// Records what the menu code tells the owner, then hands the message on to the default procedure,
// so the window still behaves normally apart from the close command.
PlatLresult owner_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    switch (message) {
    case PLAT_WM_ENTERMENULOOP:
    case PLAT_WM_INITMENUPOPUP:
    case PLAT_WM_EXITMENULOOP:
        s_owner_seen.push_back(message);
        break;
    case PLAT_WM_INITMENU:
        s_owner_seen.push_back(message);
        s_init_menu = wparam;
        break;
    case PLAT_WM_SYSCOMMAND:
        // The low four bits of a system command are not part of its number, so they are masked off
        // before comparing. The keyboard menu's command is only left unrecorded; it still goes on
        // to the default procedure.
        if ((wparam & 0xFFF0) != PLAT_SC_KEYMENU)
            s_commands.push_back(wparam & 0xFFF0);
        // The close command would destroy the window the tests go on with.
        if ((wparam & 0xFFF0) == PLAT_SC_CLOSE)
            return 0;
        break;
    default:
        break;
    }
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        PlatWndClassW wc{};
        wc.wnd_proc = owner_proc;
        wc.class_name = u"MenuOwner";
        ASSERT_NE(plat_register_class_w(&wc), 0);
        owner = plat_create_window_ex_w(0, u"MenuOwner", u"", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 100, 100,
                                        400, 300, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        // The tests count on this layout: position 0 is 101, position 1 the grayed 102, position 2
        // the separator and position 3 is 103, with the access keys O, S and X.
        menu = plat_create_popup_menu();
        ASSERT_EQ(plat_append_menu_w(menu, PLAT_MF_STRING, 101, u"&Open"), 1);
        ASSERT_EQ(plat_append_menu_w(menu, PLAT_MF_STRING | PLAT_MF_GRAYED, 102, u"&Save"), 1);
        ASSERT_EQ(plat_append_menu_w(menu, PLAT_MF_SEPARATOR, 0, nullptr), 1);
        ASSERT_EQ(plat_append_menu_w(menu, PLAT_MF_STRING, 103, u"E&xit\tAlt+F4"), 1);
        PlatMsg msg;
        // Messages left from creating the window are used up here, so that tracking later reads
        // only what a test queues. The record is cleared afterwards because dispatching can reach
        // owner_proc.
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
            plat_dispatch_message_w(&msg);
        s_owner_seen.clear();
    }
    void TearDown() override
    {
        if (menu != nullptr)
            (void)plat_destroy_menu(menu); // a stale handle is refused
        release_test_window_class(u"MenuOwner");
    }
    PlatHwnd owner = nullptr;
    PlatHmenu menu = nullptr;
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
};

TEST_F(Menus, ItemsStatesAndTheSystemMenu)
{
    EXPECT_EQ(plat_get_menu_item_count(menu), 4);
    EXPECT_EQ(plat_get_menu_item_id(menu, 0), 101u);
    EXPECT_EQ(plat_get_menu_item_id(menu, 2), 0u) << "a separator";
    // Position 4 is one past the last item; the answer differs from the separator's 0.
    EXPECT_EQ(plat_get_menu_item_id(menu, 4), 0xFFFFFFFFu);
    struct Case {
        uint32_t item;
        uint32_t flags;
        int32_t previous;
    };
    // The rows run in order on one menu and build on each other. The first enables 102 and gets
    // its old grayed state; the second names the same item by position 1, gets 0 because it is now
    // enabled, and grays it again. Command 999 and position 7 do not exist, so they answer -1.
    const Case cases[] = {
        {102, PLAT_MF_BYCOMMAND | PLAT_MF_ENABLED, PLAT_MF_GRAYED},
        {1, PLAT_MF_BYPOSITION | PLAT_MF_GRAYED, 0},
        {103, PLAT_MF_BYCOMMAND | PLAT_MF_DISABLED, 0},
        {999, PLAT_MF_BYCOMMAND | PLAT_MF_GRAYED, -1},
        {7, PLAT_MF_BYPOSITION | PLAT_MF_GRAYED, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat_enable_menu_item(menu, c.item, c.flags), c.previous) << c.item;
    // These are the states the rows above left behind: 102 grayed again, and 103, at position 3,
    // disabled.
    EXPECT_EQ(plat_get_menu_state(menu, 102, PLAT_MF_BYCOMMAND) & PLAT_MF_GRAYED, PLAT_MF_GRAYED);
    EXPECT_EQ(plat_get_menu_state(menu, 3, PLAT_MF_BYPOSITION) & PLAT_MF_DISABLED, PLAT_MF_DISABLED);
    EXPECT_EQ(plat_get_menu_state(menu, 2, PLAT_MF_BYPOSITION) & PLAT_MF_SEPARATOR, PLAT_MF_SEPARATOR);

    PlatHmenu system = plat_get_system_menu(owner, 0);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(plat_get_system_menu(owner, 0), system);
    // The 0 at position 5 is the separator before Close.
    const uint32_t commands[] = {PLAT_SC_RESTORE, PLAT_SC_MOVE, PLAT_SC_SIZE, PLAT_SC_MINIMIZE,
                                 PLAT_SC_MAXIMIZE, 0, PLAT_SC_CLOSE};
    ASSERT_EQ(plat_get_menu_item_count(system), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(plat_get_menu_item_id(system, i), commands[i]) << i;
    // Size is grayed first so that the revert has something to undo. The old handle is then asked
    // again: it must still be valid and show the item no longer grayed.
    EXPECT_EQ(plat_enable_menu_item(system, PLAT_SC_SIZE, PLAT_MF_BYCOMMAND | PLAT_MF_GRAYED), 0);
    EXPECT_EQ(plat_get_system_menu(owner, 1), nullptr) << "reverting answers null";
    EXPECT_EQ(plat_get_menu_state(system, PLAT_SC_SIZE, PLAT_MF_BYCOMMAND) & PLAT_MF_GRAYED, 0u);

    EXPECT_EQ(plat_destroy_menu(menu), 1);
    // The error is cleared first, so the code read below can only come from the second, refused
    // destroy.
    plat_set_last_error(0);
    EXPECT_EQ(plat_destroy_menu(menu), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(plat_get_menu_item_count(menu), -1);
}

TEST_F(Menus, KeysChooseWhatCanBeChosen)
{
    struct Key {
        uint32_t message;
        PlatWparam code;
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;  // posted to the owner before tracking, as a keyboard opening does
        int32_t want;
    };
    // Tracking does not return until the menu closes, so each row must end with a key that closes
    // it; the rows on the grayed item need Escape for that. Moving down does stop on the grayed
    // item: two steps reach 102, where Enter does nothing, and the third skips the separator to
    // 103. Were 102 skipped, the second step would already reach 103 and Enter would choose it.
    const Case cases[] = {
        {"down to the first, Enter", {{PLAT_WM_KEYDOWN, 0x28}, {PLAT_WM_KEYDOWN, PLAT_VK_RETURN}}, 101},
        {"past the separator", {{PLAT_WM_KEYDOWN, 0x28}, {PLAT_WM_KEYDOWN, 0x28}, {PLAT_WM_KEYDOWN, 0x28},
                                {PLAT_WM_KEYDOWN, PLAT_VK_RETURN}}, 103},
        {"a grayed item stays open", {{PLAT_WM_KEYDOWN, 0x28}, {PLAT_WM_KEYDOWN, 0x28},
                                      {PLAT_WM_KEYDOWN, PLAT_VK_RETURN}, {PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE}}, 0},
        {"up wraps to the last", {{PLAT_WM_KEYDOWN, 0x26}, {PLAT_WM_KEYDOWN, PLAT_VK_RETURN}}, 103},
        {"the access key", {{PLAT_WM_CHAR, u'X'}}, 103},
        {"a grayed item's access key does nothing", {{PLAT_WM_CHAR, u's'}, {PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE}}, 0},
        {"Escape", {{PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE}}, 0},
    };
    for (const Case& c : cases) {
        for (const Key& k : c.keys)
            plat_post_message_w(owner, k.message, k.code, 1);
        s_owner_seen.clear();
        EXPECT_EQ(plat_track_popup_menu_ex(menu, PLAT_TPM_RETURNCMD, 300, 200, owner, nullptr), c.want) << c.what;
        // The whole list is compared, so each notification must come exactly once and in this
        // order, whether an item was chosen or the menu was cancelled.
        EXPECT_EQ(s_owner_seen, (std::vector<uint32_t>{PLAT_WM_ENTERMENULOOP, PLAT_WM_INITMENU, PLAT_WM_INITMENUPOPUP,
                                                       PLAT_WM_EXITMENULOOP}))
            << c.what;
        EXPECT_EQ(s_init_menu, reinterpret_cast<PlatWparam>(menu));
        // The menu must have given up the mouse capture by the time tracking returns.
        EXPECT_EQ(plat_get_capture(), nullptr);
    }

    // Without TPM_RETURNCMD the choice is posted: WM_COMMAND, or
    // WM_SYSCOMMAND from the system menu.
    struct Posted {
        PlatHmenu menu;
        uint32_t message;
        PlatWparam command;
    };
    // One step down and Enter choose the first item of either menu: 101 in the test's own, Restore
    // in the system menu.
    for (const Posted& p : {Posted{menu, PLAT_WM_COMMAND, 101},
                            Posted{plat_get_system_menu(owner, 0), PLAT_WM_SYSCOMMAND, PLAT_SC_RESTORE}}) {
        plat_post_message_w(owner, PLAT_WM_KEYDOWN, 0x28, 1);
        plat_post_message_w(owner, PLAT_WM_KEYDOWN, PLAT_VK_RETURN, 1);
        // Without the return flag the result is 1 for success, not the command, which has to be
        // taken from the queue.
        EXPECT_EQ(plat_track_popup_menu_ex(p.menu, 0, 300, 200, owner, nullptr), 1);
        PlatMsg msg;
        ASSERT_EQ(plat_peek_message_w(&msg, owner, p.message, p.message, PLAT_PM_REMOVE), 1);
        EXPECT_EQ(msg.wparam, p.command);
    }
}

TEST_F(Menus, ThePointerChoosesAndAPressOutsideCancels)
{
    PlatThreadQueue* queue = plat_queue_current();
    // The position travels only in the message's point; wparam and lparam stay 0. The messages go
    // into the queue as input, not as posted messages, and before tracking starts, because
    // tracking blocks this thread.
    const auto pointer = [&](uint32_t message, PlatPoint pt) {
        plat_queue_post_input(queue, PlatMsg{owner, message, 0, 0, plat_get_tick_count(), pt});
    };
    struct Case {
        const char* what;
        uint32_t flags;
        PlatTpmParams exclude;
        std::vector<std::pair<uint32_t, PlatPoint>> input;
        int32_t want;
    };
    // The menu opens at 300, 200: its first item spans y 203 to 222.
    const Case cases[] = {
        {"release on the first item", 0, {}, {{PLAT_WM_MOUSEMOVE, {310, 210}}, {PLAT_WM_LBUTTONUP, {310, 210}}}, 101},
        {"release on the grayed item", 0, {}, {{PLAT_WM_LBUTTONUP, {310, 230}}, {PLAT_WM_LBUTTONDOWN, {5, 5}}}, 0},
        {"a right release needs TPM_RIGHTBUTTON", 0, {}, {{PLAT_WM_RBUTTONUP, {310, 210}}, {PLAT_WM_LBUTTONDOWN, {5, 5}}},
         0},
        {"right button", PLAT_TPM_RIGHTBUTTON, {}, {{PLAT_WM_RBUTTONUP, {310, 210}}}, 101},
        {"a press outside", 0, {}, {{PLAT_WM_LBUTTONDOWN, {5, 5}}}, 0},
        // Kept out of 290,190 - 400,260 and vertical: the menu moves below it.
        {"below the excluded area", PLAT_TPM_VERTICAL, {sizeof(PlatTpmParams), {290, 190, 400, 260}},
         {{PLAT_WM_LBUTTONUP, {310, 268}}}, 101},
    };
    for (const Case& c : cases) {
        for (const auto& [message, pt] : c.input)
            pointer(message, pt);
        // The return flag is added to every row, so the result is the chosen command or 0. An
        // exclusion whose size is 0 stands for none and is passed as null.
        EXPECT_EQ(plat_track_popup_menu_ex(menu, c.flags | PLAT_TPM_RETURNCMD, 300, 200, owner,
                                           c.exclude.size ? &c.exclude : nullptr),
                  c.want)
            << c.what;
    }
}

// Alt+Space (the space as a system character with Alt held) opens the
// top-level window's system menu with the keyboard; the chosen item
// becomes the window's system command. A space
// without Alt, and a window without a system menu, open nothing.
TEST_F(Menus, AltSpaceOpensTheSystemMenuWithTheKeyboard)
{
    // Bit 29 of a key message's lparam tells that Alt was held.
    constexpr PlatLparam kAlt = PlatLparam{1} << 29;
    struct Case {
        const char* what;
        bool system_menu;
        PlatLparam flags;
        std::vector<std::pair<uint32_t, PlatWparam>> keys;  // read by the menu once open
        bool opens;
        std::vector<PlatWparam> commands;
    };
    const Case cases[] = {
        {"the access key of Minimize", true, kAlt, {{PLAT_WM_CHAR, u'n'}}, true, {PLAT_SC_MINIMIZE}},
        {"the access key of Close", true, kAlt, {{PLAT_WM_CHAR, u'c'}}, true, {PLAT_SC_CLOSE}},
        {"Escape", true, kAlt, {{PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE}}, true, {}},
        {"no Alt", true, 0, {}, false, {}},
        {"no system menu", false, kAlt, {}, false, {}},
    };
    for (const Case& c : cases) {
        // The overlapped style includes the system menu; a popup with only a caption has none.
        const uint32_t style = c.system_menu ? PLAT_WS_OVERLAPPEDWINDOW : PLAT_WS_POPUP | PLAT_WS_CAPTION;
        const PlatHwnd window =
            plat_create_window_ex_w(0, u"MenuOwner", u"", style | PLAT_WS_VISIBLE, 100, 100, 400, 300, nullptr, 0,
                                    nullptr, nullptr);
        ASSERT_NE(window, nullptr) << c.what;
        PlatMsg msg;
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
            plat_dispatch_message_w(&msg);
        // The keys must be queued before the menu opens, since the call below returns only once it
        // has closed, and after the drain above, which would take them away.
        for (const auto& [message, code] : c.keys)
            plat_post_message_w(window, message, code, 1);
        s_owner_seen.clear();
        s_commands.clear();
        s_init_menu = 0;
        EXPECT_EQ(plat_def_window_proc_w(window, PLAT_WM_SYSCHAR, u' ', c.flags | 1), 0) << c.what;
        // owner_proc records the menu loop's messages, so an empty record means that no menu was
        // opened.
        EXPECT_EQ(!s_owner_seen.empty(), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(s_init_menu, reinterpret_cast<PlatWparam>(plat_get_system_menu(window, 0))) << c.what;
        }
        // Nothing is pumped after the call, so the chosen command must have reached the window
        // before it returned.
        EXPECT_EQ(s_commands, c.commands) << c.what;
        EXPECT_EQ(plat_get_capture(), nullptr) << c.what;
        // Leftover messages are thrown away without dispatching, so the next row starts with an
        // empty queue.
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE)) {
        }
        // This also shows that the window outlived the Close row, where owner_proc holds the
        // command back from the default procedure.
        EXPECT_EQ(plat_destroy_window(window), 1) << c.what;
    }
}

}  // namespace
