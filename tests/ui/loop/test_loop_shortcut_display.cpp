// The shortcut display over the started toolkit on the X server: with its
// switch on, a key that runs an accelerator shows a borderless dialog
// naming the key, which stays two seconds, then fades and is destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "platform/plat_resource.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_keys.h"
#include "ui/resources/res_mgr.h"

namespace {

constexpr const char* kShortcutDialog = "SkDlg";
constexpr const char* kShortcutShown = "UI Show Shortcut 1";
constexpr int32_t SKD_ATTR_DECORATED = 34;
constexpr int32_t SKD_ATTR_ALPHA_VALUE = 527;
constexpr int32_t SKD_GLOBAL_NATIVE_INSTANCE = 4041;
constexpr int32_t SKD_GLOBAL_ACTION_SHORTCUT = 92;
constexpr int32_t SKD_STUCK = 0x7777;
// Ctrl+S: the Ctrl modifier, the key number and the character.
constexpr int32_t kCtrlS = (2 << 24) | ('S' << 16) | 's';

bool skd_have_display()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

int skd_give_up(intptr_t, intptr_t)
{
    (void)ui_exit_device(kShortcutDialog, SKD_STUCK);
    return 0;
}

int skd_nothing(intptr_t, intptr_t)
{
    return 0;
}

// What the test saw of the display at one moment.
struct skd_sample {
    int64_t at;     // milliseconds since the key
    bool shown;     // the display dialog exists
    int32_t alpha;  // its AlphaValue
};

std::function<void()>& skd_next()
{
    static std::function<void()> next;
    return next;
}

int skd_run_next(intptr_t, intptr_t)
{
    std::function<void()> next = std::move(skd_next());
    next();
    return 0;
}

void skd_later(int32_t milliseconds, std::function<void()> next)
{
    skd_next() = std::move(next);
    (void)ui_set_timer(milliseconds, skd_run_next, 0, 0);
}

int64_t skd_now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

TEST(ShortcutDisplayOnScreen, AnAcceleratorKeyIsShownThenFadesAfterTwoSecondsAndGoes)
{
    if (!skd_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    ASSERT_TRUE(plat_env_set("UI_SHOW_SHORTCUT_KEYS", "True"));
    _ui_keyproc_reset();
    (void)ui_global_modify(SKD_GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    const std::string text = "(Dialog SkDlg (Components (SubLayout l)) (Resources (.Label \"Keys\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                             "(Layout l (Components (PushButton save)) (Resources (save.Label \"Save\") "
                             "(save.AcceleratorCode " +
                             std::to_string(kCtrlS) + ") (.Layout (Grid (Rows 1) (Cols 1) save))))\n";
    int consumed = -1;
    std::string label;
    int32_t decorated = -1;
    std::vector<skd_sample> samples;
    testing::internal::CaptureStderr();
    int answer = -1;
    if (ui_create_device_from_string(kShortcutDialog, kShortcutDialog, text.c_str()) == 0 &&
        ui_modify(kShortcutDialog, kShortcutDialog, MSGBOX_ATTR_DIALOG_STYLE, UI_APPLICATION_MODAL) == 0) {
        msgbox_when_shown([&] {
            (void)ui_update();
            (void)ui_set_timer(20000, skd_give_up, 0, 0);
            const db_handle save = _ui_mgr_find_component(kShortcutDialog, "save");
            const int64_t start = skd_now_ms();
            consumed = _ui_process_key(save, kCtrlS, 0);
            label = msgbox_wide_text(kShortcutShown, "x", MSGBOX_ATTR_LABEL);
            decorated = msgbox_integer(kShortcutShown, kShortcutShown, SKD_ATTR_DECORATED);
            // The display watched every 100 ms until it is gone (or 8 s).
            static std::function<void()> watch;
            watch = [&, start] {
                // Read from the dialog's record, where it is one byte.
                const db_handle shown_dialog = _ui_mgr_find_component(kShortcutShown, kShortcutShown);
                const bool shown = shown_dialog != DB_HANDLE_ERROR;
                const int32_t alpha =
                    shown ? static_cast<uint8_t>(_ui_attr_retrieve_int(shown_dialog, SKD_ATTR_ALPHA_VALUE)) : -1;
                const int64_t at = skd_now_ms() - start;
                samples.push_back({at, shown, alpha});
                if (shown && at < 8000)
                    skd_later(100, watch);
                else
                    (void)ui_exit_device(kShortcutDialog, 1);
            };
            skd_later(100, watch);
        });
        answer = ui_activate_device(kShortcutDialog);
        (void)ui_destroy_device(kShortcutDialog);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    // No display for the keys of the tests that follow in this process.
    (void)_ui_krn_global_set_action(SKD_GLOBAL_ACTION_SHORTCUT, skd_nothing, 0, 0);
    (void)plat_env_set("UI_SHOW_SHORTCUT_KEYS", "");
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(_ui_shortcut_display_count(), 1);
    const char16_t* key_text = _ui_key_to_text(static_cast<uint32_t>(kCtrlS), 0, 0);
    ASSERT_NE(key_text, nullptr);
    std::string key_name;
    for (const char16_t* c = key_text; *c != 0; ++c)
        key_name += static_cast<char>(*c);
    EXPECT_EQ(label, "<img src=\"UI small info image\"> Accelerator: " + key_name);
    EXPECT_EQ(decorated, 0);
    ASSERT_FALSE(samples.empty());
    EXPECT_FALSE(samples.back().shown) << "destroyed after its fade";
    // Opaque for two seconds, then fading (seen at least once between), and
    // gone no sooner than the fade's second after that.
    bool faded = false;
    std::string seen;
    for (const skd_sample& sample : samples)
        seen += std::to_string(sample.at) + ":" + std::to_string(sample.alpha) + " ";
    for (const skd_sample& sample : samples) {
        if (!sample.shown) {
            EXPECT_GE(sample.at, 2900);
            break;
        }
        if (sample.at < 1900) {
            EXPECT_EQ(sample.alpha, 255) << sample.at << " ms";
        }
        if (sample.alpha > 0 && sample.alpha < 255) {
            EXPECT_GE(sample.at, 2000);
            faded = true;
        }
    }
    EXPECT_TRUE(faded) << seen;
}
