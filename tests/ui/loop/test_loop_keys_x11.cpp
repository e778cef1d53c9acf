// Key codes of real key presses on the X server (XTest, the test command's
// Xvfb): F10 alone is no Alt shortcut, and AltGr with a German keyboard map
// gives its character without Ctrl or Alt. Skipped without a display.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/plat_message_pump.h"
#include "tests/support/saved_keymap.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

struct translated_key {
    uint32_t message;
    uint32_t key;
};

std::vector<translated_key>& keys_seen()
{
    static std::vector<translated_key> seen;
    return seen;
}

// The keys pressed and not yet let go, as the window's messages tell.
int& keys_held()
{
    static int held = 0;
    return held;
}

// Translates key presses while they are current (the key state and the
// character message waiting behind them are what the translation reads).
PlatLresult translating_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_KEYUP || message == PLAT_WM_SYSKEYUP)
        --keys_held();
    if (message == PLAT_WM_KEYDOWN || message == PLAT_WM_SYSKEYDOWN) {
        ++keys_held();
        PlatMsg record{};
        record.hwnd = hwnd;
        record.message = message;
        record.wparam = wparam;
        record.lparam = lparam;
        keys_seen().push_back({message, _ui_key_from_native_message(&record)});
    }
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

class KeysOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || (probe = XOpenDisplay(nullptr)) == nullptr)
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        // Focus and the keyboard map are the server's: one test process at
        // a time drives them.
        ASSERT_TRUE(server_lock.Take());
        setlocale(LC_CTYPE, "C.UTF-8");
        // Windows load fonts: the project's configuration.
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        display_kind = _ui_get_display_kind();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        keys_seen().clear();
        keys_held() = 0;
        ASSERT_NE(test_window_class(u"KeysOnX", translating_proc), 0);
    }
    void TearDown() override
    {
        // The releases of the test's keys are taken before its window goes:
        // left queued, the thread's key state kept them held for the tests
        // after (a wheel message then carried Shift).
        if (window != nullptr) {
            (void)pump_messages_until([] { return keys_held() <= 0; });
            plat_destroy_window(window);
        }
        if (probe != nullptr)
            settle_windows_on_x();
        _ui_set_display_kind(display_kind);
        if (probe != nullptr)
            XCloseDisplay(probe);
    }
    // A focused top-level (no window manager: it takes the focus when shown).
    void open_window()
    {
        window = plat_create_window_ex_w(0, u"KeysOnX", u"keys", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 100, 100, 200,
                                         100, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(pump_messages_until([&] { return plat_get_focus() == window; }));
        XWarpPointer(probe, None, DefaultRootWindow(probe), 0, 0, 0, 0, 150, 150);
        XSync(probe, False);
    }
    // Presses the keys in order and lets them go in reverse.
    void chord(std::vector<KeySym> syms)
    {
        for (KeySym sym : syms)
            XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, sym), True, 0);
        for (auto sym = syms.rbegin(); sym != syms.rend(); ++sym)
            XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, *sym), False, 0);
        XSync(probe, False);
    }
    // The key code of the first press of the virtual key's message kind.
    static const translated_key* first(uint32_t message)
    {
        for (const translated_key& seen : keys_seen())
            if (seen.message == message)
                return &seen;
        return nullptr;
    }

    Display* probe = nullptr;
    XServerLock server_lock;
    PlatHwnd window = nullptr;
    int32_t display_kind = -1;
};

TEST_F(KeysOnX, F10AloneIsTheF10KeyWithoutAlt)
{
    open_window();
    chord({XK_F10});
    ASSERT_TRUE(pump_messages_until([] { return first(PLAT_WM_SYSKEYDOWN) != nullptr; }));
    const uint32_t key = first(PLAT_WM_SYSKEYDOWN)->key;
    EXPECT_EQ(key, uint32_t{24} << 16) << std::hex << key;
    EXPECT_EQ(key & UI_KEY_ALT, 0u);
}

TEST_F(KeysOnX, AltGrWithAGermanMapGivesItsCharacterWithoutCtrlOrAlt)
{
    ScratchDir scratch;
    SavedKeymap keymap(scratch / "keymap.xkb");
    if (!keymap.saved())
        GTEST_SKIP() << "xkbcomp cannot read the display's keyboard map";
    ASSERT_EQ(std::system("setxkbmap -layout de -print | xkbcomp -w 0 - \"$DISPLAY\" 2>/dev/null"), 0);
    XSync(probe, False);
    open_window();
    chord({XK_ISO_Level3_Shift, XK_q});
    ASSERT_TRUE(pump_messages_until([] {
        for (const translated_key& seen : keys_seen())
            if ((seen.key & 0xFFFF) != 0)
                return true;
        return false;
    }));
    const translated_key* q = nullptr;
    for (const translated_key& seen : keys_seen())
        if ((seen.key & 0xFFFF) != 0)
            q = &seen;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->key & 0xFFFF, uint32_t{'@'}) << std::hex << q->key;
    EXPECT_EQ(q->key & (UI_KEY_CTRL | UI_KEY_ALT), 0u) << std::hex << q->key;
    EXPECT_EQ(q->key >> 16 & 0xFF, uint32_t{'Q'}) << std::hex << q->key;
}

} // namespace
