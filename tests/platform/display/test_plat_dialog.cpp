// Dialogs from templates without a display: the template's layout in
// dialog units, its controls, WM_INITDIALOG and the default dialog
// procedure.
#include <gtest/gtest.h>

#include "platform/display/plat_dialog.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "tests/support/saved_env.h"
#include "tests/support/plat_message_pump.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A template in the making, in 16-bit words (items start on 32-bit
// boundaries of the words' own start, which is aligned).
class Template {
public:
    // Returns the object itself, as the other building calls do, so that a template can be written
    // as one chain in the order of its fields.
    Template& word(uint16_t w)
    {
        m_words.push_back(w);
        return *this;
    }
    // The low half goes first, as a 32-bit field lies in little-endian memory: 0x00010000 is
    // stored as 0x0000, then 0x0001.
    Template& dword(uint32_t d) { return word(static_cast<uint16_t>(d & 0xFFFF)).word(static_cast<uint16_t>(d >> 16)); }
    // The closing zero word ends the string, so an empty text is a single 0, the same word that
    // stands for no menu, default class or no title.
    Template& text(const std::u16string& t)
    {
        for (char16_t c : t)
            word(c);
        return word(0);
    }
    // Two words make 32 bits, so an odd count needs one zero word. In the extended template below
    // the header takes 21 words, and the first item therefore starts at word 22.
    Template& align() { return m_words.size() % 2 ? word(0) : *this; }
    // Good only until the next word is added, which may move the vector's storage, so it is taken
    // once the template is complete.
    const void* data() const { return m_words.data(); }

private:
    std::vector<uint16_t> m_words;
};

struct Seen {
    PlatHwnd hwnd;
    uint32_t message;
    PlatWparam wparam;
    PlatLparam lparam;
};
// Filled by dialog_proc and shared by the tests. It outlives each of them, so SetUp empties it.
std::vector<Seen> s_dialog_seen;
intptr_t s_answer = 0;  // what the dialog procedure answers for WM_USER

// Returning 1 means handled and 0 leaves the message to the default dialog procedure. For WM_USER
// the 1 is not the sender's result: that is stored in the window first. For WM_INITDIALOG the 1
// accepts the default focus.
intptr_t dialog_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    s_dialog_seen.push_back({hwnd, message, wparam, lparam});
    if (message == PLAT_WM_INITDIALOG)
        return 1;
    if (message == PLAT_WM_USER) {
        (void)plat_set_window_long_ptr_w(hwnd, PLAT_DWLP_MSGRESULT, s_answer);
        return 1;
    }
    return 0;
}

const void* s_creation_data = nullptr;
PlatLresult control_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    // A child window's id travels in the menu field, so 101 picks out the first control. The owner
    // window and control 102 use the same class and must not overwrite the pointer. The address is
    // kept, not the bytes, so the template has to be alive when it is read.
    if (message == PLAT_WM_CREATE && reinterpret_cast<const PlatCreateStructW*>(lparam)->menu == 101)
        s_creation_data = reinterpret_cast<const PlatCreateStructW*>(lparam)->create_params;
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// Gives the first match or null. The pointer leads into s_dialog_seen and goes stale when the
// vector is cleared or another message is recorded, so use it before either.
const Seen* find(uint32_t message)
{
    for (const Seen& s : s_dialog_seen)
        if (s.message == message)
            return &s;
    return nullptr;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        s_dialog_seen.clear();
        PlatWndClassW wc{};
        wc.wnd_proc = control_proc;
        wc.class_name = u"TestControl";
        ASSERT_NE(plat_register_class_w(&wc), 0);
    }
    // Takes the class out again, so that the next test's SetUp can register the same name.
    void TearDown() override { release_test_window_class(u"TestControl"); }
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
};

TEST_F(Dialogs, ABareTemplateMakesAHiddenDialogSizedInDialogUnits)
{
    // The 24-byte form: style, extended style, no items, x, y, cx, cy, no
    // menu, the dialog class, no title.
    const uint32_t style = PLAT_WS_POPUP | PLAT_WS_CAPTION | PLAT_WS_SYSMENU | PLAT_DS_ABSALIGN |
                           PLAT_DS_MODALFRAME | PLAT_DS_NOIDLEMSG;
    Template t;
    // Two 32-bit fields and eight words: 8 + 16 = 24 bytes. The last three zeros are the menu, the
    // class and the title.
    t.dword(style).dword(0).word(0).word(50).word(40).word(100).word(60).word(0).word(0).word(0);
    PlatHwnd owner = plat_create_window_ex_w(0, u"TestControl", u"", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr,
                                             nullptr);
    PlatHwnd dialog = plat_create_dialog_indirect_param_w(nullptr, t.data(), owner, dialog_proc, 1234);
    ASSERT_NE(dialog, nullptr);
    char16_t name[16] = {};
    plat_get_class_name_w(dialog, name, 16);
    EXPECT_EQ(std::u16string(name), u"#32770");
    PlatRect client{};
    ASSERT_EQ(plat_get_client_rect(dialog, &client), 1);
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 100 * 8 / 4 = 200 and 60 * 16 / 8 = 120. The position 50, 40 becomes 100, 80 in the
    // same way.
    EXPECT_EQ(client.right, 200) << "100 units of a 8-pixel base width";
    EXPECT_EQ(client.bottom, 120) << "60 units of a 16-pixel base height";
    PlatPoint origin{0, 0};
    ASSERT_EQ(plat_client_to_screen(dialog, &origin), 1);
    EXPECT_EQ(origin.x, 100) << "on the screen, as DS_ABSALIGN asks";
    EXPECT_EQ(origin.y, 80);
    EXPECT_EQ(plat_is_window_visible(dialog), 0);
    EXPECT_EQ(plat_get_window(dialog, PLAT_GW_OWNER), owner);
    // The template asked for no extended style, so this bit has to come from DS_MODALFRAME.
    EXPECT_NE(plat_get_window_long_ptr_w(dialog, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_DLGMODALFRAME, 0);
    const Seen* init = find(PLAT_WM_INITDIALOG);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->lparam, 1234);
    EXPECT_EQ(init->wparam, 0u) << "no control to focus";

    // The default dialog procedure: a handled message answers DWLP_MSGRESULT,
    // WM_CLOSE becomes Cancel.
    s_answer = 77;
    EXPECT_EQ(plat_send_message_w(dialog, PLAT_WM_USER, 0, 0), 77);
    s_dialog_seen.clear();
    plat_send_message_w(dialog, PLAT_WM_CLOSE, 0, 0);
    // The close only posts a command, and dialog_proc does nothing with commands, so the dialog is
    // still there until the test destroys it.
    EXPECT_EQ(plat_is_window(dialog), 1);
    PlatMsg msg;
    ASSERT_EQ(plat_peek_message_w(&msg, dialog, PLAT_WM_COMMAND, PLAT_WM_COMMAND, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.wparam, PLAT_IDCANCEL);
    EXPECT_EQ(plat_destroy_window(dialog), 1);
}

TEST_F(Dialogs, ExtendedTemplateWithControlsAndTheirCreationData)
{
    const uint32_t style = PLAT_WS_POPUP | PLAT_WS_VISIBLE;
    Template t;
    t.word(1).word(0xFFFF).dword(0).dword(0).dword(style).word(2);  // version, signature, help, ex, style, items
    t.word(10).word(20).word(80).word(40);                            // x, y, cx, cy
    t.word(0).word(0).text(u"Title");                                  // no menu, the dialog class, title
    // Item 1: a control of a registered class, a tab stop, with two bytes
    // of creation data.
    t.align().dword(0).dword(0).dword(PLAT_WS_VISIBLE | 0x00010000).word(4).word(8).word(40).word(12).dword(101);
    // The class, the title, then the size of the creation data in bytes and the data itself: 2
    // bytes, one word.
    t.text(u"TestControl").text(u"OK").word(2).word(0xBEEF);
    // Item 2: no tab stop, an ordinal title.
    t.align().dword(0).dword(0).dword(PLAT_WS_VISIBLE).word(4).word(24).word(20).word(8).dword(102);
    // 0xFFFF announces that a number follows in place of a string, here 7. The last 0 says there
    // is no creation data.
    t.text(u"TestControl").word(0xFFFF).word(7).word(0);

    PlatHwnd dialog = plat_create_dialog_indirect_param_w(nullptr, t.data(), nullptr, dialog_proc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(plat_is_window_visible(dialog), 1);
    char16_t title[16] = {};
    plat_get_window_text_w(dialog, title, 16);
    EXPECT_EQ(std::u16string(title), u"Title");
    PlatHwnd first = plat_get_window(dialog, PLAT_GW_CHILD);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(plat_get_window_long_ptr_w(first, PLAT_GWLP_ID), 101);
    PlatRect r{};
    ASSERT_EQ(plat_get_client_rect(first, &r), 1);
    // 40 * 2 = 80 and 12 * 2 = 24. The position below follows the same rule: 4, 8 in units is 8,
    // 16 in pixels.
    EXPECT_EQ(r.right, 80);
    EXPECT_EQ(r.bottom, 24);
    PlatPoint at{0, 0};
    // The mapping's result can be 0 for a valid offset as well, so failure is told by the last
    // error, which has to be clear beforehand.
    plat_set_last_error(0);
    (void)plat_map_window_points(first, dialog, &at, 1);
    ASSERT_EQ(plat_get_last_error(), 0u);
    EXPECT_EQ(at.x, 8);
    EXPECT_EQ(at.y, 16);
    ASSERT_NE(s_creation_data, nullptr);
    uint16_t creation[2];
    std::memcpy(creation, s_creation_data, sizeof creation);
    // The control is handed the address of the size word and not of the data behind it, so the 2
    // comes first and 0xBEEF second.
    EXPECT_EQ(creation[0], 2);
    EXPECT_EQ(creation[1], 0xBEEF);
    const Seen* init = find(PLAT_WM_INITDIALOG);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(reinterpret_cast<PlatHwnd>(init->wparam), first) << "the first tab stop";
    EXPECT_EQ(plat_get_focus(), first) << "WM_INITDIALOG answered 1";
    PlatRect mapped{4, 8, 44, 20};
    // The left edge goes 4 to 8 by the horizontal factor 2, and the bottom goes 20 to 40 by the
    // vertical factor 16 / 8.
    ASSERT_EQ(plat_map_dialog_rect(dialog, &mapped), 1);
    EXPECT_EQ(mapped.left, 8);
    EXPECT_EQ(mapped.bottom, 40);
    EXPECT_EQ(plat_destroy_window(dialog), 1);
}

TEST_F(Dialogs, AControlThatCannotBeMadeFailsTheDialogUnlessToldOtherwise)
{
    struct Case {
        uint32_t style;
        bool made;
    };
    // The same template twice. Without PLAT_DS_NOFAILCREATE the missing control class fails the
    // whole dialog; with it the dialog is made and simply has no child.
    for (const Case c : {Case{PLAT_WS_POPUP, false}, Case{PLAT_WS_POPUP | PLAT_DS_NOFAILCREATE, true}}) {
        Template t;
        t.dword(c.style).dword(0).word(1).word(0).word(0).word(50).word(50).word(0).word(0).word(0);
        // A Button, which this layer does not make.
        t.align().dword(PLAT_WS_VISIBLE).dword(0).word(0).word(0).word(10).word(10).word(1);
        // 0xFFFF and 0x0080 name the Button class by number instead of by string.
        t.word(0xFFFF).word(0x0080).text(u"OK").word(0);
        s_dialog_seen.clear();
        PlatHwnd dialog = plat_create_dialog_indirect_param_w(nullptr, t.data(), nullptr, dialog_proc, 0);
        EXPECT_EQ(dialog != nullptr, c.made);
        if (dialog) {
            EXPECT_EQ(plat_get_window(dialog, PLAT_GW_CHILD), nullptr);
            EXPECT_EQ(plat_destroy_window(dialog), 1);
        } else {
            EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_CANNOT_FIND_WND_CLASS);
            // The dialog procedure must not have been told to initialise a dialog that was never
            // finished.
            EXPECT_EQ(find(PLAT_WM_INITDIALOG), nullptr);
        }
    }
    // A template that names a menu: there are no menu resources to load.
    Template t;
    // The menu field is 0xFFFF and 5, a menu named by number, where the other templates hold a
    // single 0.
    t.dword(PLAT_WS_POPUP).dword(0).word(0).word(0).word(0).word(50).word(50).word(0xFFFF).word(5).word(0).word(0);
    EXPECT_EQ(plat_create_dialog_indirect_param_w(nullptr, t.data(), nullptr, dialog_proc, 0), nullptr);
    EXPECT_EQ(plat_get_last_error(), 1814u);
    EXPECT_EQ(plat_create_dialog_indirect_param_w(nullptr, nullptr, nullptr, dialog_proc, 0), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
}

}  // namespace
