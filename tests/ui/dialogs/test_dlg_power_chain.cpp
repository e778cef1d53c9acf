// The login manager's sleep signal through the whole toolkit: a private
// dbus-daemon stands for the system bus before the toolkit starts, the
// desktop's start watches it, and the signal reaches the desktop through
// the application window as the power state and one Power action each.
// The toolkit starts once per process: this suite runs alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/display/plat_power.h"
#include "tests/support/login_manager_bus.h"
#include "tests/support/plat_message_pump.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_desktop.h"
#include "ui/dialogs/internal/dlg_desktop_internal.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/loop/loop_queue.h"

namespace {

int s_power_actions = 0;

int count_power(intptr_t, intptr_t)
{
    ++s_power_actions;
    return 0;
}

// The desktop's power state once the messages waiting and the actions they
// queued have run, as the toolkit's loop runs them.
int32_t chain_power_state()
{
    while (_ui_krn_process_queued_entry() == 1) {
    }
    return _ui_attr_retrieve_int(_ui_krn_get_desktop(), DESK_ATTR_POWER_STATE);
}

class DesktopPowerChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no X display";
        daemon = std::make_unique<BusDaemon>();
        if (daemon->address.empty())
            GTEST_SKIP() << "no dbus-daemon to stand for the system bus";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", daemon->address.c_str(), 1);
    }
    void TearDown() override
    {
        plat_power_watch_stop();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        daemon.reset();
    }
    std::unique_ptr<BusDaemon> daemon;
};

TEST_F(DesktopPowerChain, TheLoginManagersSleepSignalSetsTheDesktopsPowerState)
{
    FakeLoginManager manager(daemon->address, true);
    FakeLoginManager pretender(daemon->address, false);
    ASSERT_NE(manager.bus, nullptr);
    ASSERT_NE(pretender.bus, nullptr);
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    const db_handle desktop = _ui_krn_get_desktop();
    ASSERT_NE(desktop, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_add_action(desktop, UI_ACTION_POWER, count_power, 0, 0), 0);
    // The desktop's start took the delay lock from the stand-in.
    ASSERT_TRUE(pump_messages_until([] { return plat_power_holds_inhibitor() == 1; }, 5000));
    const int32_t before = chain_power_state();

    pretender.emit(true);
    pump_messages_for(300);
    EXPECT_EQ(chain_power_state(), before);
    EXPECT_EQ(s_power_actions, 0);

    manager.emit(true);
    EXPECT_TRUE(pump_messages_until([] { return chain_power_state() == UI_POWER_SUSPEND; }, 5000));
    EXPECT_EQ(s_power_actions, 1);

    manager.emit(false);
    EXPECT_TRUE(pump_messages_until([] { return chain_power_state() == UI_POWER_RESUME; }, 5000));
    EXPECT_EQ(s_power_actions, 2);
}

} // namespace
