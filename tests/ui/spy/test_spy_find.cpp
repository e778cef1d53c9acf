// The component finder on the toolkit started without graphics: its two
// pictures, the answer for a preset component without a dialog, the fields
// of the open dialog, the check of a typed handle on OK and the hotkey
// button that follows the tools that want it.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <functional>
#include <string>
#include <utility>

#include "tests/ui/spy/spy_state_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/images/img_store.h"
#include "ui/spy/spy_find.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Runs the finder's real dialog with no screen and answers it from code. _ui_spy_find_tool returns
// only when its dialog has closed, so a test first queues a step with ft_when_running, then calls
// the finder, and afterwards checks what the step copied into the test's locals. Steps nest: one
// that needs the dialog to react, or another dialog to come up, queues the next step for it. The
// pictures, the preset component and the hotkey button are tested without opening the dialog.
constexpr int32_t FT_ATTR_LABEL = 2;
constexpr int32_t FT_ATTR_STRING = 250;
constexpr int32_t FT_ATTR_TEXT_CHANGED = 364;
constexpr int32_t FT_ATTR_ACCELERATOR_CODE = 310;

TEST(SpyFindImages, TheToolAndItsCursorMeetAtTheirHotspots)
{
    // This test has no fixture to start the toolkit for it.
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    ASSERT_EQ(_ui_spy_find_register_images(), 0);
    struct Case {
        const char* name;
        int32_t width, height, hot_x, hot_y;
    };
    // With both hotspots on one point, the cursor's corner lies at (15 - 15, 16 - 15) = (0, 1) in
    // the tool's picture.
    const Case cases[] = {
        {SPY_FINDER_TOOL_IMAGE, 31, 28, 15, 16},
        {SPY_FINDER_CURSOR_IMAGE, 32, 32, 15, 15},
    };
    for (const Case& c : cases) {
        ui_image_info info{};
        // Each field compared below has its flag here.
        info.flags = UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_HOTSPOT;
        ASSERT_EQ(imgstore::GetImageInfo(c.name, &info, nullptr), 0) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
        EXPECT_EQ(info.depth, 4) << c.name;
        EXPECT_EQ(info.hot_x, c.hot_x) << c.name;
        EXPECT_EQ(info.hot_y, c.hot_y) << c.name;
    }
    // Registered again each time the dialog opens: nothing changes.
    EXPECT_EQ(_ui_spy_find_register_images(), 0);
}

// Runs step once the innermost running dialog is name (polled from the
// main thread's callbacks).
struct ft_waiter {
    // Used as both device and component name, which finds the dialog itself.
    std::string name;
    std::function<void()> step;
};

void ft_poll(intptr_t key, intptr_t)
{
    // The callback passes only integers, so the waiter travels as a pointer in the key.
    auto* waiter = reinterpret_cast<ft_waiter*>(key);
    const db_handle running = _ui_innermost_activated_device();
    const db_handle wanted = _ui_mgr_find_component(waiter->name.c_str(), waiter->name.c_str());
    // The first test is needed: with no dialog running and the wanted one not yet made, both
    // handles are DB_HANDLE_ERROR and would compare equal.
    if (running == DB_HANDLE_ERROR || running != wanted) {
        (void)_main_thread_add_callback(ft_poll, key, 0);
        return;
    }
    // The step is moved out and the waiter freed before the call, so the step can queue a wait of
    // its own while nothing of this one is left.
    std::function<void()> step = std::move(waiter->step);
    delete waiter;
    step();
}

void ft_when_running(const char* name, std::function<void()> step)
{
    // Owned by ft_poll from here on, which passes it along from call to call and deletes it once
    // the dialog is running.
    auto* waiter = new ft_waiter{name, std::move(step)};
    ASSERT_EQ(_main_thread_add_callback(ft_poll, reinterpret_cast<intptr_t>(waiter), 0), 1);
}

std::string ft_text(const char* component, int32_t attribute)
{
    return msgbox_text(SPY_FINDER_DEVICE, component, attribute);
}

void ft_type_handle(const std::string& text)
{
    // Stands in for typing: the text goes in first, then the mark that it was changed.
    EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "handle", FT_ATTR_STRING, text.c_str()), 0);
    EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "handle", FT_ATTR_TEXT_CHANGED, 1), 0);
}

class SpyFind : public SpyStateDialogTest {};

TEST_F(SpyFind, APresetComponentIsAnsweredWithoutADialog)
{
    char* item = nullptr;
    // The preset component comes straight back, and the item pointer is left as it was.
    EXPECT_EQ(_ui_spy_find_tool(nullptr, m_ok, {1, 1}, 0, &item), m_ok);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(_ui_mgr_find_component(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE), DB_HANDLE_ERROR);
    // A component of the tool that runs the finder is no target.
    EXPECT_EQ(_ui_spy_find_tool("d", m_ok, {1, 1}, 0, nullptr), DB_HANDLE_ERROR);
}

TEST_F(SpyFind, OkWithAHandleThatNamesNoKeyWarnsAndStaysOpen)
{
    char handle_text[16];
    // The form in which the finder takes a handle: eight upper-case hexadecimal digits, so 0x1A
    // would be "0000001A".
    std::snprintf(handle_text, sizeof handle_text, "%08X", static_cast<unsigned>(m_ok));
    std::string warning;
    std::string fields;
    ft_when_running(SPY_FINDER_DEVICE, [&] {
        ft_type_handle("not a handle");
        EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "ok", UI_ACTION_ACTIVATE), 0);
        // The warning is a dialog of its own on top of the finder, so the wait is for its name.
        ft_when_running(UI_MESSAGE_DIALOG_NAME, [&] {
            // Message and title are joined by a bar so that one comparison covers both.
            warning = msgbox_wide_text(UI_MESSAGE_DIALOG_NAME, "message.0", FT_ATTR_LABEL) + "|" +
                      msgbox_wide_text(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME, FT_ATTR_LABEL);
            EXPECT_EQ(ui_push_action(UI_MESSAGE_DIALOG_NAME, "ok", UI_ACTION_ACTIVATE), 0);
            // This step can run only if the finder is innermost again, which shows that the bad
            // handle did not close it.
            ft_when_running(SPY_FINDER_DEVICE, [&] {
                ft_type_handle(handle_text);
                EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "ok", UI_ACTION_ACTIVATE), 0);
            });
        });
    });
    // The answer comes from the second OK, given with the real handle.
    EXPECT_EQ(_ui_spy_find_tool(nullptr, DB_HANDLE_ERROR, {}, 0, nullptr), m_ok);
    EXPECT_EQ(warning, std::string(SPY_INVALID_HANDLE_TEXT) + "|UI Spy");
    EXPECT_EQ(std::string(SPY_INVALID_HANDLE_TEXT), "The specified component handle is not valid.\nPlease enter a "
                                                    "valid handle or use the Finder Tool to select a component.");
    EXPECT_EQ(_ui_mgr_find_component(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE), DB_HANDLE_ERROR);
}

std::vector<std::string> ft_names(const char* field)
{
    const db_handle key = _ui_mgr_find_component(SPY_FINDER_DEVICE, field);
    char** names = nullptr;
    // A missing field gives -1, so the loop does not run and the list is empty.
    const int count = key != DB_HANDLE_ERROR ? _ui_attr_retrieve(key, 67, &names) : -1;
    std::vector<std::string> listed;
    for (int i = 0; i < count; ++i)
        listed.emplace_back(names[i] != nullptr ? names[i] : "");
    return listed;
}

TEST_F(SpyFind, TheListsOfferTheDevicesAndTheComponentsOfTheOneTyped)
{
    std::vector<std::string> devices;
    std::vector<std::string> components;
    ft_when_running(SPY_FINDER_DEVICE, [&] {
        // Moving the focus into a field is what fills its list, so the action comes before the
        // names are read.
        EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "device", UI_ACTION_FOCUS_IN), 0);
        // The finder is running already; the wait lets the main loop take a turn before the list
        // is read.
        ft_when_running(SPY_FINDER_DEVICE, [&] {
            devices = ft_names("device");
            // The component list depends on the device typed, so the device is set before the
            // focus moves on.
            EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "device", FT_ATTR_STRING, "d"), 0);
            EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "component", UI_ACTION_FOCUS_IN), 0);
            ft_when_running(SPY_FINDER_DEVICE, [&] {
                components = ft_names("component");
                EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE), 0);
            });
        });
    });
    EXPECT_EQ(_ui_spy_find_tool(nullptr, DB_HANDLE_ERROR, {}, 0, nullptr), DB_HANDLE_ERROR);
    EXPECT_NE(std::find(devices.begin(), devices.end(), "d"), devices.end());
    // The finder is open while the list is made, yet leaves itself out.
    EXPECT_EQ(std::find(devices.begin(), devices.end(), SPY_FINDER_DEVICE), devices.end());
    EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
        // The order ignores case, so a plain string comparison would be the wrong check.
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
    // The dialog counts among its own components, under the device's name.
    EXPECT_EQ(components, (std::vector<std::string>{"d", "names", "ok"}));
}

TEST_F(SpyFind, TheFieldsShowTheComponentTypedByNameAndCancelAnswersNone)
{
    std::string fields;
    ft_when_running(SPY_FINDER_DEVICE, [&] {
        EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "device", FT_ATTR_STRING, "d"), 0);
        EXPECT_EQ(ui_modify(SPY_FINDER_DEVICE, "component", FT_ATTR_STRING, "ok"), 0);
        // Setting the two names does not by itself stand for a choice; the select action does, and
        // the fields are read one step later.
        EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "component", UI_ACTION_SELECT), 0);
        ft_when_running(SPY_FINDER_DEVICE, [&] {
            fields = ft_text("handle", FT_ATTR_STRING) + "|" +
                     msgbox_wide_text(SPY_FINDER_DEVICE, "caption", FT_ATTR_LABEL) + "|" +
                     msgbox_wide_text(SPY_FINDER_DEVICE, "class", FT_ATTR_LABEL) + "|" + ft_text("text_handle", FT_ATTR_STRING);
            EXPECT_EQ(ui_push_action(SPY_FINDER_DEVICE, "cancel", UI_ACTION_ACTIVATE), 0);
        });
    });
    // Cancel answers none even though the fields already showed a valid component.
    EXPECT_EQ(_ui_spy_find_tool(nullptr, DB_HANDLE_ERROR, {}, 0, nullptr), DB_HANDLE_ERROR);
    char handle_text[16];
    std::snprintf(handle_text, sizeof handle_text, "%08X", static_cast<unsigned>(m_ok));
    // The handle is expected twice, in the entry field and in the text field.
    EXPECT_EQ(fields, std::string(handle_text) + "|OK|PushButton|" + handle_text);
}

// What the text finder shows of a plain component: its whole label and help
// text, which are wide texts.
TEST_F(SpyFind, APlainComponentsDisplayTextIsItsWideLabelAndHelpText)
{
    ASSERT_EQ(_ui_attr_modify_str(m_ok, SPY_FIXTURE_ATTR_LABEL, u"Pick me"), 0);
    ASSERT_EQ(_ui_attr_modify_str(m_ok, 25, u"Helps"), 0);
    ui_point at{1, 1};
    ui_rect rect{};
    char16_t* label = nullptr;
    char16_t* help = nullptr;
    // The operation hands back both texts through the last two pointers, and the caller has to
    // release each with freemem.
    ASSERT_EQ(ui_do_operation("d", "ok", 2309, &at, &rect, &label, &help), 0);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(std::u16string(label), u"Pick me");
    EXPECT_EQ(std::u16string(help), u"Helps");
    freemem(label);
    freemem(help);
    ASSERT_EQ(_ui_attr_modify_str(m_ok, 25, u""), 0);
}

TEST_F(SpyFind, TheHotkeyButtonLivesWhileAToolWantsIt)
{
    // Looked up afresh at each use, since the button is made and destroyed during the test.
    const auto button = [] { return _ui_mgr_find_component("UI Desktop", SPY_HOTKEY_BUTTON); };
    ASSERT_EQ(button(), DB_HANDLE_ERROR);
    _ui_spy_hotkey_enable(1);
    ASSERT_NE(button(), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_attr_retrieve_int(button(), FT_ATTR_ACCELERATOR_CODE), SPY_HOTKEY_CODE);
    // The requests are counted: 1, 2, then 1 after the first release, so the button stays, and 0
    // after the second, when it goes.
    _ui_spy_hotkey_enable(1);
    _ui_spy_hotkey_enable(0);
    EXPECT_NE(button(), DB_HANDLE_ERROR);
    _ui_spy_hotkey_enable(0);
    EXPECT_EQ(button(), DB_HANDLE_ERROR);
    // One release more than there were requests leaves the button absent.
    _ui_spy_hotkey_enable(0);
    EXPECT_EQ(button(), DB_HANDLE_ERROR);
}

} // namespace
