// The dialog's own system menu on the X server, in a dialog the started
// toolkit shows: opened from the keyboard under the title bar and by a
// right press on the title at the pointer, its entries sensitive by the
// dialog's state, Esc closing it, a click on Close closing the dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_resource.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#define SYSM_HAVE_XTEST 1
#endif

namespace {

constexpr const char* kSysmDialog = "SysmDlg";
constexpr int32_t SYSM_OP_GET_COMP_SCREEN_RECT = 2348;
// The program's module, which the toolkit's windows are made for.
constexpr int32_t SYSM_GLOBAL_NATIVE_INSTANCE = 4041;
// The dialog's answers: closed through its Close callback, or stuck.
constexpr int32_t SYSM_CLOSED = 0x5151;
constexpr int32_t SYSM_STUCK = 0x7777;
// The entries in menu order (the separator left out), and the title
// bar's and the title's system-function slots.
constexpr const char* kSysmEntries[] = {".DialogRestore",  ".DialogMove", ".DialogSize", ".DialogMinimize",
                                        ".DialogMaximize", ".DialogClose"};
constexpr int32_t SYSM_TITLE_BAR = 1;
constexpr int32_t SYSM_TITLE = 3;

bool sysm_have_display()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

db_handle sysm_dialog()
{
    return _ui_krn_device_by_name(kSysmDialog);
}

ui_rect sysm_screen_rect(db_handle component)
{
    ui_rect rect{-1, -1, 0, 0};
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(&rect), 0};
    (void)_ui_krn_class_do_operation(component, SYSM_OP_GET_COMP_SCREEN_RECT, slots);
    return rect;
}

db_handle sysm_function(int32_t slot)
{
    const db_handle* functions = nullptr;
    if (_ui_attr_retrieve(sysm_dialog(), DLG_ATTR_SYSTEM_FUNCTIONS, &functions) <= slot || functions == nullptr)
        return DB_HANDLE_ERROR;
    return functions[slot];
}

// The menu's entry of the name, DB_HANDLE_ERROR when it has none.
db_handle sysm_entry(const char* name)
{
    const db_handle menu = _ui_dialog_system_menu(sysm_dialog());
    return menu != DB_HANDLE_ERROR ? db_subkey_by_name(menu, name) : DB_HANDLE_ERROR;
}

// The menu's window on the screen, {-1, -1, 0, 0} while it has none.
ui_rect sysm_menu_rect()
{
    const db_handle menu = _ui_dialog_system_menu(sysm_dialog());
    const ui_view* view = menu != DB_HANDLE_ERROR ? menu::outer_view(menu) : nullptr;
    return view != nullptr && view->window != nullptr ? view->window->rect : ui_rect{-1, -1, 0, 0};
}

// The menu is posted: on the stack of active menus with its window shown.
bool sysm_menu_shown()
{
    const db_handle menu = _ui_dialog_system_menu(sysm_dialog());
    const ui_view* view = menu != DB_HANDLE_ERROR ? menu::outer_view(menu) : nullptr;
    return menu != DB_HANDLE_ERROR && _ui_top_active_menu() == menu && view != nullptr && view->window != nullptr &&
           view->window->hidden == 0;
}

// A key pressed and let go, queued as the display queues it: to the window
// with the keyboard focus.
void sysm_key(uint32_t key)
{
    const PlatHwnd window = plat_get_focus();
    if (window == nullptr)
        return;
    PlatThreadQueue* queue = plat_queue_current();
    const uint32_t now = plat_get_tick_count();
    plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_KEYDOWN, key, 1, now, {}});
    plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_KEYUP, key, static_cast<PlatLparam>(0xC0000001u), now, {}});
}

// A left click in the middle of the screen rectangle, queued to the
// toolkit window under it.
void sysm_click(const ui_rect& rect)
{
    const PlatPoint point{rect.x + rect.width / 2, rect.y + rect.height / 2};
    const PlatHwnd window = plat_window_from_point(point);
    if (window == nullptr)
        return;
    PlatPoint client = point;
    (void)plat_screen_to_client(window, &client);
    const auto position = static_cast<PlatLparam>((static_cast<uint32_t>(client.x) & 0xFFFF) |
                                                  ((static_cast<uint32_t>(client.y) & 0xFFFF) << 16));
    PlatThreadQueue* queue = plat_queue_current();
    const uint32_t now = plat_get_tick_count();
    plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_MOUSEMOVE, 0, position, now, point});
    plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, position, now, point});
    plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_LBUTTONUP, 0, position, now + 1, point});
}

// Which entries are sensitive, as "name=0|1" in menu order.
std::string sysm_sensitivity()
{
    std::string out;
    for (const char* name : kSysmEntries) {
        const db_handle entry = sysm_entry(name);
        out += std::string(name) + "=" +
               (entry == DB_HANDLE_ERROR ? "?" : std::to_string(_ui_attr_retrieve_int(entry, DLG_ATTR_SENSITIVE))) +
               " ";
    }
    return out;
}

int sysm_close(intptr_t, intptr_t)
{
    (void)ui_exit_device(kSysmDialog, SYSM_CLOSED);
    return 0;
}

int sysm_give_up(intptr_t, intptr_t)
{
    (void)ui_exit_device(kSysmDialog, SYSM_STUCK);
    return 0;
}

// Steps run one after another on the loop's timers, each a while after the
// one before (the window system's answer to the input drawn first).
std::vector<std::pair<int32_t, std::function<void()>>>& sysm_steps()
{
    static std::vector<std::pair<int32_t, std::function<void()>>> steps;
    return steps;
}

int sysm_next_step(intptr_t, intptr_t)
{
    if (sysm_steps().empty())
        return 0;
    std::function<void()> step = std::move(sysm_steps().front().second);
    sysm_steps().erase(sysm_steps().begin());
    (void)ui_update();
    step();
    if (!sysm_steps().empty())
        (void)ui_set_timer(sysm_steps().front().first, sysm_next_step, 0, 0);
    return 0;
}

// Makes the dialog from text (the definition named) and runs it; the
// steps run inside its loop once it is shown. The dialog's answer.
// Definitions stay known by their names for the process: each test names
// its own.
int sysm_run(const std::string& text, std::string* printed, const char* definition = kSysmDialog)
{
    (void)ui_global_modify(SYSM_GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    if (msgbox_start_toolkit(true) != 0)
        return -1;
    testing::internal::CaptureStderr();
    int answer = -1;
    if (ui_create_device_from_string(kSysmDialog, definition, text.c_str()) == 0 &&
        ui_modify(kSysmDialog, kSysmDialog, MSGBOX_ATTR_DIALOG_STYLE, UI_APPLICATION_MODAL) == 0 &&
        _ui_krn_add_action(sysm_dialog(), UI_ACTION_CLOSE, sysm_close, 0, 0) == 0) {
        msgbox_when_shown([] {
            (void)ui_update();
            (void)ui_set_timer(20000, sysm_give_up, 0, 0);
            (void)ui_set_timer(50, sysm_next_step, 0, 0);
        });
        answer = ui_activate_device(kSysmDialog);
        (void)ui_destroy_device(kSysmDialog);
    }
    *printed = testing::internal::GetCapturedStderr();
    return answer;
}

} // namespace

// A dialog whose frame window was made without a system menu and that
// gets one later (a minimize button) opens the toolkit's: from the
// keyboard under the title bar, from a right press on the title at the
// pointer; only what the dialog can do now is sensitive (restore once
// maximized); Esc closes the menu and leaves the dialog; a click on Close
// closes the dialog. The menu's input is queued as the display queues it.
TEST(DialogSystemMenuOnScreen, TheToolkitsMenuOpensWhereAskedEscClosesItAndCloseClosesTheDialog)
{
#ifndef SYSM_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!sysm_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    Display* display = reader.display();
    const std::string text = "(Dialog SysmDlg (Components (PushButton ok)) (Resources (.Label \"System menu\")\n"
                             "  (.SystemMenuButton 0) (.X_Pos 200) (.Y_Pos 150) (ok.Label \"OK\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) ok))))\n";
    uint32_t frame_flags = 0;
    ui_rect title_bar{};
    ui_rect title{};
    ui_rect under_title{};
    ui_rect at_pointer{};
    ui_point pointer{};
    std::string sensitive;
    std::string sensitive_maximized;
    bool opened = false;
    bool closed_by_esc = false;
    bool dialog_after_esc = false;
    bool reopened = false;
    // The title's presses reach the dialog as its system-function
    // callback (the pointer placed first: a left press near the title's
    // left end opens the menu).
    const auto press_title = [&](int32_t x, int32_t y, int32_t action) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        (void)_ui_dialog_system_function_CB(static_cast<intptr_t>(sysm_function(SYSM_TITLE)), action);
    };
    sysm_steps() = {
        // From the keyboard (the Menu key, Alt+Space): under the title bar.
        {50,
         [&] {
             frame_flags = _ui_dialog_window(sysm_dialog())->flags;
             (void)ui_modify(kSysmDialog, kSysmDialog, DLG_ATTR_MINIMIZE_BUTTON, 1);
             title_bar = sysm_screen_rect(sysm_function(SYSM_TITLE_BAR));
             title = sysm_screen_rect(sysm_function(SYSM_TITLE));
             (void)_ui_dialog_system_command(sysm_dialog(), UI_SYSTEM_COMMAND_MENU, 34);
         }},
        {200,
         [&] {
             opened = sysm_menu_shown();
             under_title = sysm_menu_rect();
             sensitive = sysm_sensitivity();
             sysm_key(PLAT_VK_ESCAPE);
         }},
        // A right press on the title: at the pointer.
        {200,
         [&] {
             closed_by_esc = !sysm_menu_shown();
             dialog_after_esc = _ui_krn_is_realized(sysm_dialog()) == 1;
             pointer = {title.x + title.width / 2, title.y + title.height / 2};
             press_title(pointer.x, pointer.y, UI_ACTION_R_BUTTON_ARM);
         }},
        {200,
         [&] {
             at_pointer = sysm_menu_rect();
             sysm_key(PLAT_VK_ESCAPE);
         }},
        // Maximized, past the double-click time (the next left press opens
        // the menu again rather than closing the dialog): a click on Close.
        {800,
         [&] {
             (void)ui_modify(kSysmDialog, kSysmDialog, DLG_ATTR_MAXIMIZE_BUTTON, 1);
             (void)_ui_krn_modify(sysm_dialog(), DLG_ATTR_MAXIMIZED, 1);
             (void)ui_update();
             title = sysm_screen_rect(sysm_function(SYSM_TITLE));
             press_title(title.x + 3, title.y + title.height / 2, UI_ACTION_L_BUTTON_ARM);
         }},
        {200,
         [&] {
             reopened = sysm_menu_shown();
             sensitive_maximized = sysm_sensitivity();
             sysm_click(sysm_screen_rect(sysm_entry(".DialogClose")));
         }},
    };
    std::string printed;
    const int answer = sysm_run(text, &printed);
    EXPECT_EQ(answer, SYSM_CLOSED) << printed;
    EXPECT_EQ(frame_flags & UI_WINDOW_SYSTEM_MENU, 0u);
    EXPECT_TRUE(opened) << printed;
    // Under the title bar, from its left edge.
    EXPECT_EQ(under_title.x, title_bar.x) << printed;
    EXPECT_EQ(under_title.y, title_bar.y + title_bar.height);
    EXPECT_GT(under_title.width, 0);
    EXPECT_EQ(sensitive, ".DialogRestore=0 .DialogMove=0 .DialogSize=0 .DialogMinimize=1 .DialogMaximize=0 "
                         ".DialogClose=1 ");
    EXPECT_TRUE(closed_by_esc);
    EXPECT_TRUE(dialog_after_esc);
    EXPECT_EQ(at_pointer.x, pointer.x);
    EXPECT_EQ(at_pointer.y, pointer.y);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(sensitive_maximized, ".DialogRestore=1 .DialogMove=0 .DialogSize=0 .DialogMinimize=1 "
                                   ".DialogMaximize=0 .DialogClose=1 ");
    EXPECT_EQ(printed.find("cannot make the system menu"), std::string::npos) << printed;
#endif
}

// With a system menu from the start the frame window has its own: Alt+Space
// (queued as the display queues it, with the system character the key
// makes) opens it with the keyboard, and its Close (its access key) closes
// the dialog.
TEST(DialogSystemMenuOnScreen, AltSpaceOpensTheFramesOwnMenuAndItsCloseClosesTheDialog)
{
    if (!sysm_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const std::string text = "(Dialog SysmNative (Components (PushButton ok)) (Resources (.Label \"Native menu\")\n"
                             "  (.X_Pos 200) (.Y_Pos 150) (ok.Label \"OK\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) ok))))\n";
    uint32_t frame_flags = 0;
    sysm_steps() = {
        {50,
         [&] {
             frame_flags = _ui_dialog_window(sysm_dialog())->flags;
             const PlatHwnd window = plat_get_focus();
             ASSERT_NE(window, nullptr);
             constexpr PlatLparam alt = (PlatLparam{1} << 29) | 1;
             PlatThreadQueue* queue = plat_queue_current();
             const uint32_t now = plat_get_tick_count();
             plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_SYSKEYDOWN, 0x20, alt, now, {}});
             plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_SYSCHAR, u' ', alt, now, {}});
             plat_queue_post_input(queue, PlatMsg{window, PLAT_WM_CHAR, u'c', 1, now, {}});
         }},
    };
    std::string printed;
    EXPECT_EQ(sysm_run(text, &printed, "SysmNative"), SYSM_CLOSED) << printed;
    EXPECT_NE(frame_flags & UI_WINDOW_SYSTEM_MENU, 0u);
}


// A dialog without a Close callback shows Close insensitive: a click on it
// closes the menu and leaves the dialog. Once Esc has closed the menu opened from the keyboard,
// a real left press near the title's left end opens it again under the
// title bar (the dialog's activation had marked the closed menu as shown).
TEST(DialogSystemMenuOnScreen, WithoutACloseCallbackCloseIsInsensitiveAndAPressReopensTheMenuAfterEsc)
{
#ifndef SYSM_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!sysm_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    Display* display = reader.display();
    const std::string text = "(Dialog SysmNoClose (Components (PushButton ok)) (Resources (.Label \"No close\")\n"
                             "  (.SystemMenuButton 0) (.X_Pos 200) (.Y_Pos 150) (ok.Label \"OK\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) ok))))\n";
    constexpr int32_t kEnded = 0x5152;
    ui_rect title_bar{};
    ui_rect title{};
    ui_rect reopened_at{};
    std::string sensitive;
    bool opened = false;
    bool closed_by_esc = false;
    bool reopened = false;
    bool closed_by_click = false;
    bool dialog_after_click = false;
    sysm_steps() = {
        {50,
         [&] {
             (void)_ui_krn_remove_action(sysm_dialog(), UI_ACTION_CLOSE, sysm_close);
             (void)ui_modify(kSysmDialog, kSysmDialog, DLG_ATTR_MINIMIZE_BUTTON, 1);
             title_bar = sysm_screen_rect(sysm_function(SYSM_TITLE_BAR));
             title = sysm_screen_rect(sysm_function(SYSM_TITLE));
             (void)_ui_dialog_system_command(sysm_dialog(), UI_SYSTEM_COMMAND_MENU, 34);
         }},
        {200,
         [&] {
             opened = sysm_menu_shown();
             sensitive = sysm_sensitivity();
             sysm_key(PLAT_VK_ESCAPE);
         }},
        // Past the double-click time of the keyboard's opening.
        {600,
         [&] {
             closed_by_esc = !sysm_menu_shown();
             XTestFakeMotionEvent(display, -1, title.x + 3, title.y + title.height / 2, 0);
             XTestFakeButtonEvent(display, 1, True, 0);
             XTestFakeButtonEvent(display, 1, False, 20);
             XSync(display, False);
         }},
        {300,
         [&] {
             reopened = sysm_menu_shown();
             reopened_at = sysm_menu_rect();
             sysm_click(sysm_screen_rect(sysm_entry(".DialogClose")));
         }},
        {300,
         [&] {
             closed_by_click = !sysm_menu_shown();
             dialog_after_click = _ui_krn_is_realized(sysm_dialog()) == 1;
             (void)ui_exit_device(kSysmDialog, kEnded);
         }},
    };
    std::string printed;
    EXPECT_EQ(sysm_run(text, &printed, "SysmNoClose"), kEnded) << printed;
    EXPECT_TRUE(opened) << printed;
    EXPECT_EQ(sensitive, ".DialogRestore=0 .DialogMove=0 .DialogSize=0 .DialogMinimize=1 .DialogMaximize=0 "
                         ".DialogClose=0 ");
    EXPECT_TRUE(closed_by_esc);
    EXPECT_TRUE(reopened) << printed;
    EXPECT_EQ(reopened_at.x, title_bar.x);
    EXPECT_EQ(reopened_at.y, title_bar.y + title_bar.height);
    EXPECT_TRUE(closed_by_click);
    EXPECT_TRUE(dialog_after_click);
    EXPECT_EQ(printed.find("is already displayed"), std::string::npos) << printed;
#endif
}
