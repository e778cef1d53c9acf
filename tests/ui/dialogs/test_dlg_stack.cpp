// The blocking-dialog stack, the modeless record and the dialog z-order.
#include <gtest/gtest.h>

#include "tests/ui/dialogs/dialog_fixture.h"
#include "ui/kernel/krn_actions.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using DialogStackTest = DialogListTest;

// One row gives the style of the dialog on top of the blocking stack and which of the three
// modeless styles it must block. The working style blocks all three, application modal spares the
// message dialog, and the two remaining modal styles block none.
struct blocking_case {
    int32_t top_style;
    bool blocks_modeless;
    bool blocks_message;
    bool blocks_menu_modeless;
};

TEST_F(DialogStackTest, TopOfStackBlocksModelessStylesItNamesAndPopFreesThem)
{
    const blocking_case cases[] = {
        {UI_APPLICATION_MODAL, true, false, true},
        {UI_WORKING, true, true, true},
        {UI_MENU_MODAL, false, false, false},
        {UI_PARENT_MODAL, false, false, false},
    };
    // The round number goes into the dialog names ("m0", "g0", "n0", "t0", then "m1" and so on),
    // so each row works with dialogs of its own.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top_style);
        const std::string suffix = std::to_string(round++);
        const db_handle modeless = shown(("m" + suffix).c_str(), UI_MODELESS);
        const db_handle message = shown(("g" + suffix).c_str(), UI_MESSAGE_MODELESS);
        const db_handle menu = shown(("n" + suffix).c_str(), UI_MENU_MODELESS);
        for (db_handle d : {modeless, message, menu})
            (void)dlg_push_modeless(d);
        // Calls counted while the three dialogs were made and pushed are dropped here, so the
        // counts below come only from the blocking push and its pop.
        dlg_blocked_calls().clear();
        const db_handle top = shown(("t" + suffix).c_str(), c.top_style);
        (void)dlg_push_blocking(top);
        // The id has to be read while the dialog is on the stack, because popping resets the
        // attribute to 0.
        const int32_t id = _ui_attr_retrieve_int(top, DLG_ATTR_BLOCKING_ID);
        EXPECT_GT(id, 0);
        const std::pair<db_handle, bool> expected[] = {
            {modeless, c.blocks_modeless}, {message, c.blocks_message}, {menu, c.blocks_menu_modeless}};
        for (const auto& [dialog, blocked] : expected) {
            EXPECT_EQ(_ui_dialog_is_blocked(dialog), blocked ? 1 : 0);
            // A blocked dialog carries the negated id of the dialog that blocked it, so a blocker
            // with id 1 leaves level -1. A free dialog is at 0.
            EXPECT_EQ(level(dialog), blocked ? -id : 0);
            EXPECT_EQ(dlg_blocked_calls()[dialog], blocked ? 1 : 0);
        }
        EXPECT_EQ(dlg_blocked_calls()[top], 0);

        // DB_HANDLE_ERROR names no particular dialog and pops the top one. The answer 0 is the
        // number of blocking dialogs left.
        EXPECT_EQ(dlg_pop_blocking(DB_HANDLE_ERROR), 0);
        for (const auto& [dialog, blocked] : expected) {
            EXPECT_EQ(_ui_dialog_is_blocked(dialog), 0);
            EXPECT_EQ(level(dialog), 0);
            // A dialog that was blocked hears two changes, one on blocking and one on freeing. One
            // that was never blocked hears neither.
            EXPECT_EQ(dlg_blocked_calls()[dialog], blocked ? 2 : 0);
        }
        EXPECT_EQ(_ui_attr_retrieve_int(top, DLG_ATTR_BLOCKING_ID), 0);
        // Left in the modeless record, these dialogs would still be there to be blocked by the
        // next round's top dialog.
        for (db_handle d : {modeless, message, menu})
            (void)dlg_remove_modeless(d);
    }
}

// Two application-modal dialogs go over one modeless dialog. The first push stamps it with -1, and
// the second finds it already blocked and leaves the stamp alone, so only popping the first one
// frees it.
TEST_F(DialogStackTest, IdsCountFromOneAndPoppingFreesOnlyTheStampedDialogs)
{
    const db_handle modeless = shown("modeless", UI_MODELESS);
    (void)dlg_push_modeless(modeless);
    const db_handle first = shown("first", UI_APPLICATION_MODAL);
    const db_handle second = shown("second", UI_APPLICATION_MODAL);
    (void)dlg_push_blocking(first);
    (void)dlg_push_blocking(second);
    EXPECT_EQ(_ui_attr_retrieve_int(first, DLG_ATTR_BLOCKING_ID), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(second, DLG_ATTR_BLOCKING_ID), 2);
    EXPECT_EQ(level(modeless), -1);

    db_handle top = DB_HANDLE_ERROR;
    db_handle below = DB_HANDLE_ERROR;
    // Both queries answer the stack depth, 2, and hand the dialog back through the pointer.
    EXPECT_EQ(dlg_blocking_dialog_top(&top), 2);
    EXPECT_EQ(top, second);
    EXPECT_EQ(_ui_blocking_dialog_below_top(&below), 2);
    EXPECT_EQ(below, first);
    db_handle* copy = nullptr;
    // The list runs from the oldest dialog to the top. The assertion ends the test before a null
    // or shorter array could be indexed.
    ASSERT_EQ(dlg_blocking_dialog_list(&copy), 2);
    EXPECT_EQ(copy[0], first);
    EXPECT_EQ(copy[1], second);
    // The array belongs to the caller, who releases it with freemem.
    freemem(copy);

    EXPECT_EQ(dlg_pop_blocking(second), 1);
    EXPECT_EQ(level(modeless), -1);
    // Still the single call from the first push: neither pushing nor popping the second dialog
    // changed this one's state.
    EXPECT_EQ(dlg_blocked_calls()[modeless], 1);
    EXPECT_EQ(dlg_pop_blocking(first), 0);
    EXPECT_EQ(level(modeless), 0);
    EXPECT_EQ(dlg_blocked_calls()[modeless], 2);
    // Popping a dialog that is not on the stack changes nothing.
    EXPECT_EQ(dlg_pop_blocking(first), 0);
    EXPECT_EQ(dlg_dialog_is_blocking(first), 0);
}

// The blocked-state change is the kernel's input-state change: callbacks
// added for that action (the restart of a working dialog, a drag from the
// dialog) hear it.
TEST_F(DialogStackTest, ABlockedStateChangeIsTheKernelsInputStateChange)
{
    constexpr int32_t kInputStateChanged = 130;
    // Static, so that the lambda can reach it without a capture. It is set to 0 on each run
    // because its value outlives the test body.
    static int heard = 0;
    heard = 0;
    const db_handle modeless = shown("listening", UI_MODELESS);
    (void)dlg_push_modeless(modeless);
    ASSERT_EQ(_ui_krn_class_add_action_callback(
                  modeless, kInputStateChanged,
                  [](intptr_t, intptr_t) {
                      ++heard;
                      return 0;
                  },
                  0, 0),
              0);
    const db_handle top = shown("blocking", UI_APPLICATION_MODAL);
    (void)dlg_push_blocking(top);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(dlg_pop_blocking(top), 0);
    EXPECT_EQ(heard, 2);
    (void)dlg_remove_modeless(modeless);
}

// The dialog is shown but never pushed, so neither list exists yet. Pop and remove then answer -1,
// which differs from the 0 of a pop that leaves the stack empty.
TEST_F(DialogStackTest, ListsNeverMadeAnswerFailure)
{
    const db_handle dialog = shown("lonely", UI_MODELESS);
    EXPECT_EQ(dlg_pop_blocking(dialog), -1);
    EXPECT_EQ(dlg_remove_modeless(dialog), -1);
    // Starting from a real handle shows that the query itself writes DB_HANDLE_ERROR when there is
    // no top.
    db_handle top = dialog;
    EXPECT_EQ(dlg_blocking_dialog_top(&top), 0);
    EXPECT_EQ(top, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_dialog_zorder_index(dialog, nullptr), 0);
}

// The modal dialog has "owner" as its parent and blocks it. Raising the blocked owner therefore
// brings the modal dialog to the front, past "other", which was pushed last.
TEST_F(DialogStackTest, RaisingAModelessDialogRaisesTheModalDialogShownOverIt)
{
    const db_handle other = shown("other", UI_MODELESS);
    const db_handle modeless = shown("owner", UI_MODELESS);
    (void)dlg_push_modeless(modeless);
    const db_handle modal = shown("modal", UI_APPLICATION_MODAL, modeless);
    (void)dlg_push_blocking(modal);
    (void)dlg_push_modeless(other);
    EXPECT_EQ(zorder().front(), other);

    (void)_ui_dialog_raise_zorder(modeless, 1, 0, nullptr);
    EXPECT_EQ(zorder().front(), modal);
}

TEST_F(DialogStackTest, ParentModalBringsItsParentAndAssociatesComeInFront)
{
    const db_handle parent = shown("parent", UI_MODELESS);
    const db_handle other = shown("other", UI_MODELESS);
    (void)dlg_push_modeless(parent);
    (void)dlg_push_modeless(other);
    const db_handle child = shown("child", UI_PARENT_MODAL, parent);
    (void)dlg_push_blocking(child);
    (void)dlg_push_modeless(other);
    // The second push of "other" moves it to the front without adding another entry.
    EXPECT_EQ(zorder(), (std::vector<db_handle>{other, child, parent}));

    (void)_ui_dialog_raise_zorder(child, 1, 0, nullptr);
    // The raised child takes its parent along, directly behind it and ahead of "other".
    EXPECT_EQ(zorder(), (std::vector<db_handle>{child, parent, other}));

    const db_handle above = shown("above", UI_MODELESS);
    // The link is stored on "above" and names the child. Raising the parent then lifts the whole
    // chain: the parent, the child over it, and "above" over the child.
    EXPECT_EQ(_ui_attr_modify_int(above, DLG_ATTR_ASSOCIATE, static_cast<int32_t>(child)), 0);
    (void)dlg_push_modeless(above);
    (void)_ui_dialog_raise_zorder(parent, 1, 0, nullptr);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{above, child, parent, other}));
}

TEST_F(DialogStackTest, AlwaysOnTopStaysInFrontUntilAnApplicationModalDialogComes)
{
    const db_handle top = shown("top", UI_MODELESS);
    EXPECT_EQ(_ui_attr_modify_int(top, DLG_ATTR_ALWAYS_ON_TOP, 1), 0);
    const db_handle plain = shown("plain", UI_MODELESS);
    (void)dlg_push_modeless(top);
    (void)dlg_push_modeless(plain);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{top, plain}));
    // The answer matches the place reached, counted from 1: "plain" gets no further than second,
    // behind the always-on-top dialog.
    EXPECT_EQ(_ui_dialog_raise_zorder(plain, 1, 0, nullptr), 2);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{top, plain}));

    const db_handle modal = shown("modal", UI_APPLICATION_MODAL);
    (void)dlg_push_blocking(modal);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{modal, top, plain}));
    // A blocked dialog does not rise.
    EXPECT_EQ(_ui_dialog_raise_zorder(plain, 1, 0, nullptr), 0);
    EXPECT_EQ(dlg_pop_blocking(modal), 0);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{top, plain}));

    // One that did not rise when it was shown comes in front when raised.
    const db_handle later = shown("later", UI_APPLICATION_MODAL);
    // This must be set before the push, which would otherwise raise the dialog. The push then
    // leaves it out of the z-order until the explicit raise below.
    EXPECT_EQ(_ui_attr_modify_int(later, DLG_ATTR_AUTO_RAISE, 0), 0);
    (void)dlg_push_blocking(later);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{top, plain}));
    EXPECT_GT(_ui_dialog_raise_zorder(later, 1, 0, nullptr), 0);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{later, top, plain}));
    EXPECT_EQ(dlg_pop_blocking(later), 0);
}

TEST_F(DialogStackTest, AutoRaiseOffKeepsAShownDialogBehind)
{
    const db_handle first = shown("first", UI_MODELESS);
    const db_handle quiet = shown("quiet", UI_MODELESS);
    EXPECT_EQ(_ui_attr_modify_int(quiet, DLG_ATTR_AUTO_RAISE, 0), 0);
    (void)dlg_push_modeless(first);
    // The quiet dialog is not placed at the back but is missing from the z-order altogether, and
    // the push answers 0.
    EXPECT_EQ(dlg_push_modeless(quiet), 0);
    EXPECT_EQ(zorder(), (std::vector<db_handle>{first}));
    EXPECT_EQ(_ui_dialog_zorder_index(first, nullptr), 1);
}

TEST_F(DialogStackTest, BlockerIsTheFocusDialogUnlessItIsAnAncestor)
{
    const db_handle parent = shown("parent", UI_MODELESS);
    const db_handle modal = shown("modal", UI_APPLICATION_MODAL, parent);
    (void)dlg_push_modeless(parent);
    (void)dlg_push_blocking(modal);
    // Without a focus device the application-modal top blocks.
    EXPECT_EQ(dlg_dialog_blocker(DB_HANDLE_ERROR), modal);
    EXPECT_EQ(dlg_dialog_blocker(parent), modal);
    // The application-modal dialog on top is not blocked by itself.
    EXPECT_EQ(dlg_dialog_blocker(modal), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_dialog_managed_parent(modal), parent);
    // The modal dialog's parent is unchanged. Only the fixture's record of managed dialogs loses
    // it, and that is enough for the managed parent to become DB_HANDLE_ERROR.
    loop_log().managed.erase(parent);
    EXPECT_EQ(_ui_dialog_managed_parent(modal), DB_HANDLE_ERROR);
}

TEST_F(DialogStackTest, EnumDialogsReportsEachFailingDevice)
{
    (void)shown("one", UI_MODELESS);
    (void)shown("two", UI_MODELESS);
    // The callback captures nothing, so the counter's address travels as the first user value and
    // is cast back inside.
    int calls = 0;
    const std::string printed = printed_by([&] {
        EXPECT_EQ(_ui_enum_dialogs([](db_handle device, intptr_t count, intptr_t) {
                      ++*reinterpret_cast<int*>(count);
                      return std::string(db_key_name(device)) == "two" ? -1 : 0;
                  }, reinterpret_cast<intptr_t>(&calls), 0),
                  -1);
    });
    // A lower bound, since the enumeration may also visit devices other than the two made here.
    EXPECT_GE(calls, 2);
    EXPECT_NE(printed.find("_ui_enum_dialogs - error performing function on device: two"), std::string::npos);
}

} // namespace
