// Global actions: one entry per function, the limit, the set entry, invoking
// and the button global actions.
#include <gtest/gtest.h>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "tests/ui/loop/loop_fixture.h"
#include "ui/loop/loop_global.h"

namespace {

// Callbacks are plain function pointers and cannot capture a test's locals, so they report through
// this one list. It lives for the whole process and has to be emptied between tests.
std::vector<intptr_t>& heard()
{
    static std::vector<intptr_t> values;
    return values;
}

// Records the sum of both arguments, so a single number shows that data and extra arrived
// together. Returning data lets a test tell from the invoke's result which entry ran.
int hear(intptr_t data, intptr_t extra)
{
    heard().push_back(data + extra);
    return static_cast<int>(data);
}

// Differs from hear in both traces: the negated data marks its calls in the list, and the fixed 7
// marks its result.
int hear_too(intptr_t data, intptr_t)
{
    heard().push_back(-data);
    return 7;
}

struct GlobalTest : LoopTest {
    void SetUp() override
    {
        LoopTest::SetUp();
        // Values left by an earlier test would otherwise show up in the exact list comparisons
        // below.
        heard().clear();
    }
};

TEST_F(GlobalTest, AFunctionAddedTwiceIsOneEntryWithTheNewData)
{
    EXPECT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_ARM, hear, 1, 0), 0);
    EXPECT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_ARM, hear, 2, 10), 0);
    EXPECT_EQ(_ui_krn_global_action_count(UI_GLOBAL_ACTION_ARM), 1);
    // The second add replaced data and extra in place: 2 + 10 gives the one value 12, and the
    // result is the new data, 2. A second entry would also have recorded the old 1 + 0.
    EXPECT_EQ(_ui_krn_global_invoke_action(UI_GLOBAL_ACTION_ARM), 2);
    EXPECT_EQ(heard(), (std::vector<intptr_t>{12}));
}

TEST_F(GlobalTest, SetKeepsOneSetEntryBesideTheAddedOnes)
{
    EXPECT_EQ(_ui_krn_global_action_is_set(UI_GLOBAL_ACTION_UPDATE), 0);
    EXPECT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_UPDATE, hear, 3, 0), 0);
    // A set entry is kept apart from added ones: this call leaves hear alone, and the next one
    // overwrites the 4 with 5 instead of making a third entry.
    EXPECT_EQ(_ui_krn_global_set_action(UI_GLOBAL_ACTION_UPDATE, hear_too, 4, 0), 0);
    EXPECT_EQ(_ui_krn_global_set_action(UI_GLOBAL_ACTION_UPDATE, hear_too, 5, 0), 0);
    EXPECT_EQ(_ui_krn_global_action_count(UI_GLOBAL_ACTION_UPDATE), 2);
    EXPECT_EQ(_ui_krn_global_action_is_set(UI_GLOBAL_ACTION_UPDATE), 1);
    // In order of creation; the last callback's result.
    EXPECT_EQ(_ui_krn_global_invoke_action(UI_GLOBAL_ACTION_UPDATE), 7);
    // hear records 3 + 0 first, then hear_too records -5; the 4 that was replaced is never heard.
    EXPECT_EQ(heard(), (std::vector<intptr_t>{3, -5}));
}

TEST_F(GlobalTest, The257thFunctionIsRefused)
{
    // Entries compare function addresses only and these are never called:
    // 257 distinct addresses stand for 257 functions.
    static char marks[257];
    // Turns the address of one array byte into a function pointer. It may be stored and compared
    // but not called, so this test must not invoke the actions it fills.
    const auto function = [](int i) {
        return reinterpret_cast<UiGlobalActionFn*>(reinterpret_cast<uintptr_t>(&marks[i]));
    };
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_DISARM, function(i), 0, 0), 0);
    // The add runs inside printed_by so that its result and its message come from the same call.
    const std::string printed =
        printed_by([&] { EXPECT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_DISARM, function(256), 0, 0), -1); });
    EXPECT_NE(printed.find("Too many funcs for global action 2"), std::string::npos) << printed;
    EXPECT_EQ(_ui_krn_global_action_count(UI_GLOBAL_ACTION_DISARM), 256);
    // A known function is still updated; another action has room.
    EXPECT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_DISARM, function(0), 1, 0), 0);
    // The limit counts per action: the function just refused for one action is accepted by
    // another.
    EXPECT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_ARM, function(256), 0, 0), 0);
}

TEST_F(GlobalTest, IdsThatAreNotGlobalAreRefusedAndInvokeSilently)
{
    // Add and set both refuse the id with -1, and each message begins with the name of the
    // function that was called.
    std::string printed = printed_by([] { EXPECT_EQ(_ui_krn_global_add_action(3, hear, 1, 0), -1); });
    EXPECT_NE(printed.find("_ui_krn_global_add_action - action 3 is not a valid global action"), std::string::npos)
        << printed;
    printed = printed_by([] { EXPECT_EQ(_ui_krn_global_set_action(3, hear, 1, 0), -1); });
    EXPECT_NE(printed.find("_ui_krn_global_set_action - action 3 is not a valid global action"), std::string::npos)
        << printed;
    // Invoking is quiet where adding is not: an invalid id and a valid action without entries both
    // give 0 and print nothing.
    printed = printed_by([] {
        EXPECT_EQ(_ui_krn_global_invoke_action(3), 0);
        EXPECT_EQ(_ui_krn_global_invoke_action(UI_GLOBAL_ACTION_IDLE), 0);
    });
    EXPECT_TRUE(printed.empty()) << printed;
    // The kernel's table reaches the same list.
    EXPECT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_IDLE, hear, 9, 0), 0);
    EXPECT_EQ(_ui_krn_global_invoke(UI_GLOBAL_ACTION_IDLE), 9);
}

TEST_F(GlobalTest, ButtonMessagesFireArmAndDisarmOnlyWithNoOtherButtonDown)
{
    // The data differ from each other and from 0, and the fired action is checked through the
    // return value while the list shows that a callback ran.
    ASSERT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_ARM, hear, 100, 0), 0);
    ASSERT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_DISARM, hear, 200, 0), 0);
    struct row {
        uint32_t message;
        uintptr_t buttons;
        int32_t fired;
    };
    // A button-down message carries its own button in the mask, so the left button alone still
    // arms, while left plus right does not. Shift is no button and does not block. On a release
    // the mask holds what is still down, so it must be free of buttons to disarm.
    const row rows[] = {
        {PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, UI_GLOBAL_ACTION_ARM},
        {PLAT_WM_LBUTTONUP, 0, UI_GLOBAL_ACTION_DISARM},
        {PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON | PLAT_MK_RBUTTON, 0},
        {PLAT_WM_LBUTTONUP, PLAT_MK_MBUTTON, 0},
        {PLAT_WM_RBUTTONDBLCLK, PLAT_MK_RBUTTON | PLAT_MK_SHIFT, UI_GLOBAL_ACTION_ARM},
        {PLAT_WM_RBUTTONDOWN, PLAT_MK_LBUTTON, 0},
        {PLAT_WM_MBUTTONUP, PLAT_MK_RBUTTON, 0},
        {PLAT_WM_MBUTTONUP, 0, UI_GLOBAL_ACTION_DISARM},
        {PLAT_WM_NCLBUTTONDOWN, 0, UI_GLOBAL_ACTION_ARM},
        {0x00A5, 0, UI_GLOBAL_ACTION_DISARM}, // right button up outside the client area
        {PLAT_WM_MOUSEMOVE, 0, 0},
    };
    for (const row& entry : rows) {
        // Emptied for each row, so the size below counts the calls of this message alone.
        heard().clear();
        EXPECT_EQ(_ui_krn_button_global_action(entry.message, entry.buttons), entry.fired) << entry.message;
        EXPECT_EQ(heard().size(), entry.fired != 0 ? 1u : 0u) << entry.message;
    }
}

} // namespace
