// The Tab's input: keys moving the selection among the selectable items
// without wrapping, presses on unselectable buttons and on an insensitive
// Tab, right presses without a popup menu, hot tracking, the drag a press
// arms, the focus a switch moves into the new page, and the mnemonics only
// a decorated Tab registers.
#include <string>
#include <vector>

#include "tests/ui/components/containers/tab_fixture.h"
#include "ui/kernel/krn_focus.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_drag.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Drives the Tab's event handler with raw event numbers and checks the selection, the drag state
// and the focus that result. Most tests here start from one Tab of three pages, a, b and c, with a
// selected, and read the selection back through attribute 72. The handler's answer says whether an
// event was consumed, not whether the selection moved: an arrow at the end of the strip gives 1,
// while a press that does switch gives 0. The mnemonic tests need a device with a shortcut table,
// and the last one builds a fresh device for each case.
enum : int32_t {
    TAB_EVENT_PRESS = 1,
    TAB_EVENT_RELEASE = 2,
    TAB_EVENT_MOTION = 12,
    TAB_EVENT_RIGHT_PRESS = 21,
    TAB_EVENT_DRAG_MOTION = 27,
    TAB_EVENT_KEY = 34,
};
enum : int32_t { TAB_KEY_LEFT = 4, TAB_KEY_RIGHT = 5, TAB_KEY_UP = 6, TAB_KEY_DOWN = 7, TAB_KEY_HOME = 12, TAB_KEY_END = 14 };

// The key number travels in the upper 16 bits of the event's last argument, with the lower half
// left zero, so the right arrow, 5, is sent as 327680.
int32_t key(int32_t number)
{
    return number << 16;
}

struct TabInputTest : TabTest {
    db_handle t = DB_HANDLE_ERROR;

    void SetUp() override
    {
        TabTest::SetUp();
        t = tab_with({{"a", 60, 40, "(.HelpText \"help a\")"}, {"b", 60, 40, ""}, {"c", 60, 40, ""}});
        ASSERT_NE(t, DB_HANDLE_ERROR);
        strip_of(t, {50, 50, 50});
    }
    // Sends the event to the middle of the button at the index, whatever its kind, so right
    // presses and motions go through here too. The result is the handler's answer; the selection
    // has to be checked separately.
    int press(int32_t event, int32_t index)
    {
        const ui_point at = centre(t, index);
        return tab::tab_view_event(t, event, at.x, at.y, 0);
    }
};

} // namespace

TEST_F(TabInputTest, ArrowsAtEitherEndAreHandledAndChangeNothing)
{
    struct step {
        int32_t key;
        const char* selected;
    };
    // The steps run one after another on the same Tab, so a row's expected name depends on the
    // rows before it: left and up stay on a, right reaches b, End jumps to c, down and right stay
    // there, and Home returns to a.
    const step steps[] = {
        {TAB_KEY_LEFT, "a"}, {TAB_KEY_UP, "a"}, {TAB_KEY_RIGHT, "b"}, {TAB_KEY_END, "c"}, {TAB_KEY_DOWN, "c"}, {TAB_KEY_RIGHT, "c"},
        {TAB_KEY_HOME, "a"},
    };
    for (const step& s : steps) {
        EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(s.key)), 1) << s.key;
        EXPECT_EQ(names(t, 72), (std::vector<std::string>{s.selected})) << s.key;
    }
    // Keys other than the moves are left to the kernel.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(13)), 0);
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(32)), 0);
}

TEST_F(TabInputTest, WithNothingSelectedArrowsAreHandledAndChangeNothing)
{
    // A null list of length zero empties the selection. Home and End need no starting item, yet
    // they too must leave it empty.
    ASSERT_EQ(_ui_attr_modify(t, 72, nullptr, 0), 0);
    for (int32_t k : {TAB_KEY_LEFT, TAB_KEY_RIGHT, TAB_KEY_HOME, TAB_KEY_END}) {
        EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(k)), 1) << k;
        EXPECT_TRUE(names(t, 72).empty()) << k;
    }
}

TEST_F(TabInputTest, KeysMoveAmongTheSelectableItemsOnly)
{
    // With b no longer selectable, one step right from a has to pass over index 1 and land on c.
    ASSERT_EQ(change_array(t, 73, std::vector<const char*>{"a", "c"}), 0) << printed;
    ASSERT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(TAB_KEY_RIGHT)), 1);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"c"}));
}

TEST_F(TabInputTest, APressSelectsOnlySelectableButtonsOfASensitiveTab)
{
    ASSERT_EQ(change_array(t, 73, std::vector<const char*>{"a", "c"}), 0) << printed;
    EXPECT_EQ(press(TAB_EVENT_PRESS, 1), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"a"}));
    // The press on b was refused as a selection, but it is still recorded as a possible drag: the
    // Tab as the component and 1 as the item.
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_DRAG_COMPONENT), static_cast<int32_t>(t));
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_DRAG_ITEM_INDEX), 1);
    EXPECT_EQ(press(TAB_EVENT_PRESS, 2), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"c"}));
    // From here the Tab is insensitive. The press on a, which is selectable, leaves c selected,
    // while the drag item still changes from 2 to 0.
    ASSERT_EQ(change(t, 5, 0), 0) << printed;
    EXPECT_EQ(press(TAB_EVENT_PRESS, 0), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"c"}));
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_DRAG_ITEM_INDEX), 0);
    // Left from c could move to a, so the 0 means that the key is not taken at all, unlike the 1
    // given at the ends of the strip.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(TAB_KEY_LEFT)), 0);
}

TEST_F(TabInputTest, ARightPressWithoutAPopupMenuSwitchesNothing)
{
    EXPECT_EQ(press(TAB_EVENT_RIGHT_PRESS, 2), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"a"}));
    // The button under the pointer is recorded although the selection stays on a.
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_LAST_ENTERED_ID), 2);
}

TEST_F(TabInputTest, MotionOverAButtonShowsItsHelpText)
{
    EXPECT_EQ(press(TAB_EVENT_MOTION, 0), 0);
    const char16_t* help = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(t, 25, &help), 0);
    EXPECT_EQ(std::u16string(help), u"help a");
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_LAST_ENTERED_ID), 0);
    // The point lies off the buttons. The motion before it left a's text in the attribute, so the
    // empty text read next shows that leaving a button clears it.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_MOTION, 399, 199, 0), 0);
    ASSERT_EQ(_ui_attr_retrieve(t, 25, &help), 0);
    EXPECT_EQ(std::u16string(help), u"");
}

TEST_F(TabInputTest, APressArmsADragOutOfThePressedButtonAndAReleaseDisarms)
{
    // Held by reference, so the checks below see what each event changes. The state is not tied to
    // one Tab; the disarming at the end keeps this Tab's handle from staying armed after the test.
    uiplat::DragState& drag = uiplat::dnd_state();
    // An insensitive Tab arms as well, and switches nothing.
    ASSERT_EQ(change(t, tab::ATTR_SENSITIVE, 0), 0) << printed;
    EXPECT_EQ(press(TAB_EVENT_PRESS, 1), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"a"}));
    EXPECT_EQ(drag.armed, t);
    // The expected rectangle comes from the Tab's own geometry, so the check holds for whatever
    // place the strip gives the button.
    const ui_rect pressed = tab::button_rect(t, 1);
    EXPECT_EQ(drag.arm_rect.x, pressed.x);
    EXPECT_EQ(drag.arm_rect.y, pressed.y);
    EXPECT_EQ(drag.arm_rect.width, pressed.width);
    EXPECT_EQ(drag.arm_rect.height, pressed.height);
    // The release is sent at 0,0, away from the middle of the pressed button, and must disarm all
    // the same.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_RELEASE, 0, 0, 0), 0);
    EXPECT_EQ(drag.armed, DB_HANDLE_ERROR);
    // Off the buttons the pointer must leave the whole Tab.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_PRESS, 399, 199, 0), 0);
    EXPECT_EQ(drag.armed, t);
    // The armed rectangle is now the full 400 by 200, so the drag motion to 390,190 is still
    // inside it and no drag source is set.
    EXPECT_EQ(drag.arm_rect.width, 400);
    EXPECT_EQ(drag.arm_rect.height, 200);
    // Moving inside the armed rectangle starts nothing.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_DRAG_MOTION, 390, 190, 0), 0);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_EQ(drag.armed, t);
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
}

namespace {

// The dialogs hold a shortcut table, where mnemonics are registered.
struct TabShortcutTest : TabTest {
    void install_dialogs(ui_dialogs_services& dialogs) override
    {
        // The fixture's own dialog methods are installed first and the shortcut attribute is then
        // added to the same key; a failure of the first step ends with -1 before any default is
        // added.
        dialogs.dialog_get_methods = [](db_handle key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods) {
            static const ui_attr_default table[] = {{799, 0}, {UI_ATTR_END, 0}};
            if (mgr_fixture::dialog_methods(key, class_methods, setup_methods, methods) != 0)
                return -1;
            return _ui_attr_add_defaults(key, table);
        };
    }
    // The number of entries the device's table holds for Alt and the character.
    static int32_t registered(db_handle t, char16_t character)
    {
        // Starts null so that a search which hands back no array leaves nothing to free. An array
        // that does come back belongs to this function, which needs just the count.
        int32_t* matches = nullptr;
        const int32_t count = _ui_krn_shortcut_find(t, _ui_krn_mnemonic_code(character), 0, 0, &matches);
        if (matches != nullptr)
            xar_free(&matches);
        return count;
    }
};

// One and Other share the mnemonic O, and Two has T. The o inside Two is not marked, so it does
// not count.
const std::vector<TabTest::page> one_other_two = {{"One", 10, 10, "(.Label \"&One\")"},
                                                  {"Other", 10, 10, "(.Label \"&Other\")"},
                                                  {"Two", 10, 10, "(.Label \"&Two\")"}};

} // namespace

TEST_F(TabShortcutTest, AnUndecoratedTabRegistersNoMnemonics)
{
    const db_handle plain = tab_with(one_other_two);
    ASSERT_NE(plain, DB_HANDLE_ERROR);
    EXPECT_EQ(registered(plain, u'o'), 0);
    EXPECT_EQ(registered(plain, u't'), 0);
}

TEST_F(TabShortcutTest, ADecoratedTabRegistersItsLabelsMnemonics)
{
    const db_handle decorated = tab_with(one_other_two, "(t.Decorated 1)");
    ASSERT_NE(decorated, DB_HANDLE_ERROR);
    // One entry for the character two labels share.
    EXPECT_EQ(registered(decorated, u'o'), 1);
    EXPECT_EQ(registered(decorated, u't'), 1);
    // A character that no label marks gives 0, so the counts of 1 above are real matches.
    EXPECT_EQ(registered(decorated, u'x'), 0);
}

TEST_F(TabTest, AMnemonicSwitchMovesTheFocusIntoTheNewPagesFocusWithAutoFocus)
{
    // The last column names the component that must hold the focus after the switch; "t" means
    // that it stays on the Tab itself.
    const struct {
        const char* tab_settings;
        const char* page_settings;
        const char* focused;
    } cases[] = {
        {"(t.AutoFocus True)", "(.Focus \"c\")", "c"},
        {"(t.AutoFocus False)", "(.Focus \"c\")", "t"},
        // Without Focus, or naming no component, the page's first focusable one.
        {"(t.AutoFocus True)", "", "b"},
        {"(t.AutoFocus True)", "(.Focus \"nothing\")", "b"},
        // The page's own AutoFocus False keeps the focus on the Tab.
        {"(t.AutoFocus True)", "(.AutoFocus 0) (.Focus \"c\")", "t"},
    };
    // Numbers the devices F0 to F4, since the cases reuse the component names l, t, a, b and c and
    // are looked up by device.
    int device = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab_settings + std::string(" ") + c.page_settings);
        const std::string name = "F" + std::to_string(device++);
        const std::string text =
            "(Dialog " + name + "Dlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
            "(Layout l (Components (Tab t p1 p2)) (Resources (t.Decorated 1) " + c.tab_settings +
            " (.Layout (Grid (Rows 1) (Cols 1) t))))\n"
            "(Layout p1 (Components (PushButton a)) (Resources (.Label \"&One\") (.Layout (Grid (Rows 1) (Cols 1) a))))\n"
            "(Layout p2 (Components (PushButton b) (PushButton c)) (Resources (.Label \"&Two\") " + c.page_settings +
            " (.Layout (Grid (Rows 1) (Cols 0 0) b c))))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string(name.c_str(), (name + "Dlg").c_str(), text.c_str());
        printed = testing::internal::GetCapturedStderr();
        ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
        // Laid out, so that the new page is placed when the focus looks
        // into it.
        const db_handle layout = component("l", name.c_str());
        manage(layout);
        place(layout, 300, 200);
        const db_handle t = component("t", name.c_str());
        // The Tab starts on p1, labelled "&One", so t picks p2 by its label "&Two".
        ASSERT_EQ(_ui_krn_mnemonic(t, u't'), 1);
        // The page must change in all the cases, including those where the focus stays on the Tab.
        EXPECT_EQ(names(t, 72), (std::vector<std::string>{"p2"}));
        const db_handle focused = _ui_get_device_focus(t);
        ASSERT_NE(focused, DB_HANDLE_ERROR);
        EXPECT_STREQ(db_key_name(focused), c.focused);
    }
}
