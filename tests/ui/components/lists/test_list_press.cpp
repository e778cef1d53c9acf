// The List's left button handed straight to its event dispatcher at
// display kind 0 (which knows no double click and no timers): a click
// selects under each policy and reports Select at the release, a drag site
// keeps a multi-selection until a release without a drag, a heading's
// click selects or toggles its group, and an insensitive List changes and
// fires nothing; and its keys: the arrows, Home and End over items and
// headings, Left and Right on headings, Ctrl+Down and Ctrl+A.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_menu.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/components/buttons/separator.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_instances.h"
#include "ui/platform/plat_input_codes.h"

using namespace list;

namespace {

// What the callbacks heard, in order: "S0"/"S1" Select with its _Closing,
// "A" Activate, "R" Arm, "D" Disarm, "E" Expand, "C" Collapse, "U" Update,
// "L" ColumnSelect, "K" Key with the focus entry it saw.
std::string& press_heard()
{
    static std::string text;
    return text;
}

int press_hear(intptr_t list, intptr_t action)
{
    switch (action) {
    case UI_ACTION_SELECT:
        press_heard() += "S" + std::to_string(_ui_attr_retrieve_int(static_cast<db_handle>(list), ATTR_CLOSING)) + " ";
        break;
    case UI_ACTION_ACTIVATE:
        press_heard() += "A ";
        break;
    case UI_ACTION_ARM:
        press_heard() += "R ";
        break;
    case UI_ACTION_DISARM:
        press_heard() += "D ";
        break;
    case UI_ACTION_EXPAND:
        press_heard() += "E ";
        break;
    case UI_ACTION_COLLAPSE:
        press_heard() += "C ";
        break;
    case UI_ACTION_UPDATE:
        press_heard() += "U ";
        break;
    case UI_ACTION_COLUMN_SELECT:
        press_heard() += "L ";
        break;
    case UI_ACTION_KEY:
        press_heard() += "K" + std::to_string(_ui_attr_retrieve_int(static_cast<db_handle>(list), ATTR_FOCUS_ITEM)) +
                         " ";
        break;
    default:
        break;
    }
    return 0;
}

// Items a to f, one 10 pixel row each from the top of the body.
const char* const s_press_items = "(x.Names \"a\" \"b\" \"c\" \"d\" \"e\" \"f\") (x.Labels \"A\" \"B\" \"C\" \"D\" \"E\" \"F\")";

ui_point press_row(int32_t item)
{
    return {5, item * 10 + 5};
}

} // namespace

struct ListPressTest : ListTest {
    void SetUp() override
    {
        ListTest::SetUp();
        press_heard().clear();
    }
    db_handle clickable(const std::string& resources, const char* device)
    {
        const db_handle x = make_list(std::string(s_press_items) + " (x.SelectDelay 0) " + resources, device);
        EXPECT_NE(x, DB_HANDLE_ERROR);
        const struct {
            int32_t attribute;
            int32_t value;
        } geometry[] = {
            {ATTR_LIST_CELL_WIDTH, 100}, {ATTR_LIST_CELL_HEIGHT, 10}, {ATTR_LIST_CELL_ROWS, 10},
            {ATTR_LIST_CELL_COLUMNS, 1}, {ATTR_WIDTH, 120},           {ATTR_HEIGHT, 100},
            {ATTR_SCROLL_BAR_POSITION, 5}, {ATTR_LIST_V_SCROLL_SIZE, 100},
        };
        for (const auto& g : geometry)
            EXPECT_EQ(set(x, g.attribute, g.value), 0);
        for (int32_t action : {UI_ACTION_SELECT, UI_ACTION_ACTIVATE})
            EXPECT_EQ(_ui_krn_class_add_action(x, action, press_hear, static_cast<intptr_t>(x), action), 0);
        return x;
    }
    // Items a, b; group g (c, d) with its heading at 20-31, items at 32-51;
    // group h (e, f) collapsed, its heading at 52-63.
    db_handle grouped(const std::string& resources, const char* device)
    {
        const db_handle x = clickable("(x.GroupNames \"g\" \"h\") (x.GroupLabels \"G\" \"H\") (x.GroupItems "
                                      "\"c\" \"e\") " +
                                          resources,
                                      device);
        EXPECT_EQ(list_sync_group_starts(x), 0);
        EXPECT_EQ(set_ints(x, ATTR_GROUP_STATES, {1, 0}), 0);
        EXPECT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 12), 0);
        for (int32_t action : {UI_ACTION_EXPAND, UI_ACTION_COLLAPSE})
            EXPECT_EQ(_ui_krn_class_add_action(x, action, press_hear, static_cast<intptr_t>(x), action), 0);
        return x;
    }
    // A press and release at the point; the time steps on by a second each
    // click unless given, so that clicks double only when asked.
    void click(db_handle x, ui_point point, int32_t modifiers = 0, int32_t time = -1)
    {
        now = time >= 0 ? time : now + 1000;
        (void)list_dispatch_event(x, EVENT_PRESS, now, modifiers, &point);
        (void)list_dispatch_event(x, EVENT_RELEASE, now + 20, modifiers, &point);
        for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
        }
    }
    // A key handed to the List, the actions it queued run.
    static int key(db_handle x, int32_t code)
    {
        const int answer = list_dispatch_event(x, EVENT_KEY, 0, code, nullptr);
        for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
        }
        return answer;
    }
    // The List "x" of a dialog that also holds the MenuPane "m".
    db_handle with_menu(const std::string& resources, const std::string& device)
    {
        const std::string dialog = device + "Dlg";
        const std::string text = "(Dialog " + dialog +
                                 " (Components (SubLayout l) (Menu m)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (List x)) (Resources " +
                                 resources + " (.Layout (Grid (Rows 0) (Cols 0) x))))\n(MenuPane m (Components) "
                                 "(Resources))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string(device.c_str(), dialog.c_str(), text.c_str());
        printed = testing::internal::GetCapturedStderr();
        const db_handle x = component("x", device.c_str());
        EXPECT_NE(x, DB_HANDLE_ERROR) << printed;
        if (x != DB_HANDLE_ERROR) {
            (void)_ui_style_update_component_style_id(x);
            EXPECT_EQ(_ui_attr_modify_int(x, ATTR_FONT, known_font()), 0);
        }
        return x;
    }
    int32_t now = 10000;
};

// Each policy's clicks, plain and with Shift or Ctrl; every click that
// changes the selection reports it with Select (_Closing 1) at the release.
TEST_F(ListPressTest, ClicksSelectUnderEachPolicy)
{
    struct click_step {
        int32_t item; // -1: below the last item
        int32_t modifiers;
    };
    const struct {
        const char* what;
        const char* resources;
        std::vector<click_step> clicks;
        std::vector<int32_t> selected;
        const char* heard;
    } cases[] = {
        {"single: a click selects", "(x.SelectionPolicy 1)", {{2, 0}}, {2}, "S1 "},
        {"single: a second click deselects", "(x.SelectionPolicy 1)", {{2, 0}, {2, 0}}, {}, "S1 S1 "},
        {"browse: the item clicked", "(x.SelectionPolicy 2)", {{2, 0}, {4, 0}}, {4}, "S1 S1 "},
        {"browse: empty space keeps it", "(x.SelectionPolicy 2)", {{2, 0}, {-1, 0}}, {2}, "S1 "},
        {"multiple: clicks add", "(x.SelectionPolicy 3)", {{1, 0}, {4, 0}}, {1, 4}, "S1 S1 "},
        {"extended: Shift extends from the anchor", "(x.SelectionPolicy 4)",
         {{1, 0}, {3, MODIFIER_SHIFT}}, {1, 2, 3}, "S1 S1 "},
        {"extended: Ctrl toggles one", "(x.SelectionPolicy 4)",
         {{1, 0}, {3, MODIFIER_SHIFT}, {2, MODIFIER_CTRL}}, {1, 3}, "S1 S1 S1 "},
        {"extended: a plain click leaves one", "(x.SelectionPolicy 4)",
         {{1, 0}, {3, MODIFIER_SHIFT}, {5, 0}}, {5}, "S1 S1 S1 "},
        {"extended: empty space clears", "(x.SelectionPolicy 4)", {{1, 0}, {-1, 0}}, {}, "S1 S1 "},
        {"insensitive: nothing", "(x.SelectionPolicy 4) (x.Sensitive 0)", {{1, 0}, {3, 0}}, {}, ""},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "P" + std::to_string(device++);
        const db_handle x = clickable(c.resources, name.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR) << c.what;
        press_heard().clear();
        for (const click_step& step : c.clicks)
            click(x, step.item >= 0 ? press_row(step.item) : ui_point{5, 95}, step.modifiers);
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected) << c.what;
        EXPECT_EQ(press_heard(), c.heard) << c.what;
    }
}

// A drag site keeps a multi-selection on a press of one of its items, so
// that it can be dragged; the release without a drag selects that item
// alone. A Ctrl press is no such press.
TEST_F(ListPressTest, ADragSiteKeepsTheSelectionUntilTheRelease)
{
    const db_handle x = clickable("(x.SelectionPolicy 4) (x.ValidDragSite 1)", "V0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    click(x, press_row(1));
    click(x, press_row(3), MODIFIER_SHIFT);
    ASSERT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2, 3}));
    press_heard().clear();
    now += 1000;
    const ui_point on = press_row(2);
    (void)list_dispatch_event(x, EVENT_PRESS, now, 0, &on);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 2);
    (void)list_dispatch_event(x, EVENT_RELEASE, now + 20, 0, &on);
    for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
    }
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2}));
    EXPECT_EQ(press_heard(), "S1 ");
    click(x, press_row(4), MODIFIER_SHIFT);
    click(x, press_row(3), MODIFIER_CTRL);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2, 4}));
}

// A press on a heading selects its group's items; with Disarm heard, the
// press arms the heading's menu and the release expands or collapses the
// group instead, firing Expand or Collapse; an insensitive heading does
// neither.
TEST_F(ListPressTest, AHeadingClickSelectsOrTogglesItsGroup)
{
    const db_handle selecting = grouped("(x.SelectionPolicy 4)", "G0");
    ASSERT_NE(selecting, DB_HANDLE_ERROR);
    click(selecting, {5, 25});
    EXPECT_EQ(ints(selecting, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(ints(selecting, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(press_heard(), "S1 ");

    const db_handle toggling = grouped("(x.SelectionPolicy 4)", "G1");
    ASSERT_NE(toggling, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_add_action(toggling, UI_ACTION_DISARM, press_hear, static_cast<intptr_t>(toggling),
                                 UI_ACTION_DISARM),
              0);
    press_heard().clear();
    click(toggling, {5, 25});
    EXPECT_EQ(ints(toggling, ATTR_GROUP_STATES), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(ints(toggling, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{}));
    EXPECT_EQ(press_heard(), "C D ");
    // With g collapsed, h's heading sits right below g's at 32-43.
    press_heard().clear();
    click(toggling, {5, 37});
    EXPECT_EQ(ints(toggling, ATTR_GROUP_STATES), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(press_heard(), "E D ");
    EXPECT_EQ(_ui_attr_retrieve_int(toggling, ATTR_LAST_ENTERED_ITEM_ID), group_reference(1));

    ASSERT_EQ(set_ints(toggling, ATTR_GROUP_SENSITIVITIES, {0, 1}), 0);
    press_heard().clear();
    click(toggling, {5, 25});
    EXPECT_EQ(ints(toggling, ATTR_GROUP_STATES), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(list_toggle_group(toggling, 0), 0);
    EXPECT_EQ(list_toggle_group(toggling, 2), 0);
    EXPECT_EQ(press_heard(), "D ");
}

namespace {

int32_t key_code(int32_t number, int32_t modifiers = 0)
{
    return number << 16 | modifiers;
}

} // namespace

// The arrows over a List with groups: Down from the last item before the
// groups reaches g's heading, enters g, and reaches h's heading; h is
// collapsed, so Down stops there. Up walks back the same way. Home and End
// go to the first item and to h's heading.
TEST_F(ListPressTest, ArrowsWalkItemsAndHeadings)
{
    const db_handle x = grouped("(x.SelectionPolicy 4)", "K0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const int32_t g = group_reference(0);
    const int32_t h = group_reference(1);
    const struct {
        int32_t key;
        int32_t focus;
    } steps[] = {
        {KEY_DOWN, g}, {KEY_DOWN, 2}, {KEY_DOWN, 3}, {KEY_DOWN, h}, {KEY_DOWN, h}, {KEY_UP, 3},
        {KEY_UP, 2},   {KEY_UP, g},   {KEY_UP, 1},   {KEY_END, h},  {KEY_HOME, 0}, {KEY_UP, 0},
    };
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 1), 0);
    for (const auto& s : steps) {
        EXPECT_EQ(key(x, key_code(s.key)), 1) << s.key;
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), s.focus) << s.key;
    }
    // The selection followed: an extended List selects what the focus
    // reaches.
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0}));
}

// Left and Right on headings expand and collapse; Ctrl+Down moves the
// focus only; Ctrl+A selects everything in an extended List at once and is
// not used by a browse List; a key with Alt is left to the dialog.
TEST_F(ListPressTest, KeysOnHeadingsAndTheWholeList)
{
    const db_handle x = grouped("(x.SelectionPolicy 4)", "K1");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, group_reference(0)), 0);
    press_heard().clear();
    EXPECT_EQ(key(x, key_code(KEY_LEFT)), 1);
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(key(x, key_code(KEY_LEFT)), 1);
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(key(x, key_code(KEY_RIGHT)), 1);
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(press_heard(), "C E ");

    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 0), 0);
    press_heard().clear();
    EXPECT_EQ(key(x, key_code(KEY_DOWN)), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1}));
    EXPECT_EQ(key(x, key_code(KEY_DOWN, MODIFIER_CTRL)), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), group_reference(0));
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1}));
    EXPECT_EQ(press_heard(), "S1 ");

    press_heard().clear();
    EXPECT_EQ(key(x, key_code(65, MODIFIER_CTRL)), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(press_heard(), "S1 ");
    EXPECT_EQ(key(x, key_code(KEY_UP, 0x04000000)), 0);

    const db_handle browse = grouped("(x.SelectionPolicy 2)", "K2");
    ASSERT_EQ(set(browse, ATTR_FOCUS_ITEM, 0), 0);
    EXPECT_EQ(key(browse, key_code(65, MODIFIER_CTRL)), 0);
}

// Enter on an unselected item selects it and reports Select at once, then
// fires Activate; on a heading without GroupActivate callbacks it toggles
// the group.
TEST_F(ListPressTest, EnterActivatesTheFocusEntry)
{
    const db_handle x = grouped("(x.SelectionPolicy 1)", "K3");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 3), 0);
    press_heard().clear();
    EXPECT_EQ(key(x, key_code(KEY_ENTER)), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{3}));
    EXPECT_EQ(press_heard(), "S1 A ");
    press_heard().clear();
    EXPECT_EQ(key(x, key_code(KEY_ENTER)), 1);
    EXPECT_EQ(press_heard(), "A ");
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, group_reference(1)), 0);
    press_heard().clear();
    EXPECT_EQ(key(x, key_code(KEY_ENTER)), 1);
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(press_heard(), "E ");
    EXPECT_EQ(key(x, key_code(KEY_ENTER, 0x04000000)), 0);
}

// Type-ahead: the same letter twice goes from the first label starting
// with it to the next; two different letters typed together find the
// first label starting with both, ignoring case and leading blanks; after
// the caret blink time the search starts afresh; a key with Alt or Ctrl
// is no search.
TEST_F(ListPressTest, TypedLettersFindLabels)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\" \"d\" \"e\") (x.Labels \"apple\" \"  Bee\" \"banana\" "
                                  "\"bell\" \"cherry\") (x.SelectionPolicy 2) (x.SelectDelay 0) "
                                  "(x.KeyboardAutoScroll 1)",
                                  "T0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 0), 0);
    const auto typed = [&](char16_t c, int32_t time, int32_t modifiers = 0) {
        const int answer = list_process_key(x, static_cast<int32_t>(c) | modifiers, time, true, false, true);
        return std::make_pair(answer, _ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM));
    };
    // The caret blink time of this display is 0: keys at one time stamp
    // continue the search, a later one starts it afresh.
    EXPECT_EQ(typed(u'b', 100), std::make_pair(1, 1));
    EXPECT_EQ(typed(u'b', 100), std::make_pair(1, 2));
    EXPECT_EQ(typed(u'B', 100), std::make_pair(1, 3));
    EXPECT_EQ(typed(u'b', 100), std::make_pair(1, 1));
    EXPECT_EQ(typed(u'b', 200), std::make_pair(1, 2));
    EXPECT_EQ(typed(u'e', 200), std::make_pair(1, 3));
    EXPECT_EQ(typed(u'c', 300), std::make_pair(1, 4));
    EXPECT_EQ(typed(u'z', 400), std::make_pair(1, 4));
    // A letter may come with its key number.
    EXPECT_EQ(typed(u'a', 450, 65 << 16), std::make_pair(1, 0));
    EXPECT_EQ(typed(u'c', 460), std::make_pair(1, 4));
    EXPECT_EQ(typed(u'a', 500, 0x04000000), std::make_pair(0, 4));
    EXPECT_EQ(typed(u'a', 500, MODIFIER_CTRL), std::make_pair(0, 4));
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{4}));
    list_forget_typed_text();
}

// Focus coming into the List by Up starts at its last entry, by Down at its
// first; an insensitive List does not take it.
TEST_F(ListPressTest, FocusArrivingByAnArrowStartsAtAnEnd)
{
    const db_handle x = grouped("(x.SelectionPolicy 1)", "F0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 2), 0);
    EXPECT_NE(list_focus_traversal(x, DB_HANDLE_ERROR, key_code(KEY_UP)), -1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), group_reference(1));
    EXPECT_NE(list_focus_traversal(x, DB_HANDLE_ERROR, key_code(KEY_DOWN)), -1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 0);
    EXPECT_NE(list_focus_traversal(x, DB_HANDLE_ERROR, key_code(KEY_TAB)), -1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 0);
    const db_handle off = grouped("(x.SelectionPolicy 1) (x.Sensitive 0)", "F1");
    ASSERT_EQ(set(off, ATTR_FOCUS_ITEM, 2), 0);
    EXPECT_EQ(list_focus_traversal(off, DB_HANDLE_ERROR, key_code(KEY_UP)), -1);
    EXPECT_EQ(_ui_attr_retrieve_int(off, ATTR_FOCUS_ITEM), 2);
}

namespace {

// Fires and runs what the List queued.
void run_queued()
{
    for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
    }
}

void hear(db_handle x, int32_t action)
{
    EXPECT_EQ(_ui_krn_class_add_action(x, action, press_hear, static_cast<intptr_t>(x), action), 0);
}

} // namespace

// The right button over an item of a List with a popup menu: with
// SelectOnRMB an unselected item is selected and reported at once with
// _Closing 0; a selected one, or any item without SelectOnRMB, only takes
// the focus. Without a popup menu, or insensitive, nothing changes.
TEST_F(ListPressTest, ARightPressSelectsWithSelectOnRMB)
{
    const struct {
        const char* what;
        const char* resources;
        int32_t item;
        std::vector<int32_t> selected;
        int32_t focus;
        const char* heard;
    } cases[] = {
        {"an unselected item is selected", "(x.SelectOnRMB 1) (x.PopupMenu \"m\")", 3, {1, 3}, 3, "S0 "},
        {"a selected item keeps the selection", "(x.SelectOnRMB 1) (x.PopupMenu \"m\")", 1, {1}, 1, ""},
        {"without SelectOnRMB the focus only", "(x.SelectOnRMB 0) (x.PopupMenu \"m\")", 4, {1}, 4, ""},
        {"no popup menu: nothing", "(x.SelectOnRMB 1)", 3, {1}, 0, ""},
        {"insensitive: nothing", "(x.SelectOnRMB 1) (x.PopupMenu \"m\") (x.Sensitive 0)", 3, {1}, 0, ""},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "R" + std::to_string(device++);
        const db_handle x = with_menu(std::string(s_press_items) + " (x.SelectDelay 0) (x.SelectionPolicy 3) " +
                                          c.resources,
                                      name);
        ASSERT_NE(x, DB_HANDLE_ERROR) << c.what;
        for (const auto& [attribute, value] : {std::pair{ATTR_LIST_CELL_WIDTH, 100}, {ATTR_LIST_CELL_HEIGHT, 10},
                                               {ATTR_LIST_CELL_ROWS, 10}, {ATTR_LIST_CELL_COLUMNS, 1}})
            ASSERT_EQ(set(x, attribute, value), 0);
        hear(x, UI_ACTION_SELECT);
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1}), 0);
        ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 0), 0);
        press_heard().clear();
        const ui_point at = press_row(c.item);
        EXPECT_EQ(list_dispatch_event(x, EVENT_RIGHT_PRESS, 1000, 0, &at), 0) << c.what;
        run_queued();
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), c.focus) << c.what;
        EXPECT_EQ(press_heard(), c.heard) << c.what;
    }
}

// Dragging with the button down in an extended List: over the items the
// selection extends from the anchor; below the body each step extends it
// one item as Shift+Down; in the empty space after the last item as
// Shift+End; the release reports the selection once.
TEST_F(ListPressTest, DraggingExtendsTheSelection)
{
    const db_handle x = clickable("(x.SelectionPolicy 4)", "M0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Four rows in view: items a to d; e and f lie below.
    ASSERT_EQ(set(x, ATTR_LIST_CELL_ROWS, 4), 0);
    press_heard().clear();
    const ui_point on_b = press_row(1);
    ASSERT_EQ(list_dispatch_event(x, EVENT_PRESS, 5000, 0, &on_b), 0);
    const ui_point on_c = press_row(2);
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 5010, 0, &on_c), 0);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2}));
    const ui_point below = {5, 45};
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 5020, 0, &below), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 3);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(list_dispatch_event(x, EVENT_AUTO_SCROLL, 0, 0, nullptr), 0);
    ASSERT_EQ(list_dispatch_event(x, EVENT_AUTO_SCROLL, 0, 0, nullptr), 0);
    ASSERT_EQ(list_dispatch_event(x, EVENT_AUTO_SCROLL, 0, 0, nullptr), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 5);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(press_heard(), "");
    const ui_point above = {5, -5};
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 5030, 0, &above), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 4);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2, 3, 4}));
    ASSERT_EQ(list_dispatch_event(x, EVENT_RELEASE, 5040, 0, &above), 0);
    run_queued();
    EXPECT_EQ(press_heard(), "S1 ");

    // All six rows in view: past the last item lies empty space.
    ASSERT_EQ(set(x, ATTR_LIST_CELL_ROWS, 10), 0);
    const ui_point on_a = press_row(0);
    ASSERT_EQ(list_dispatch_event(x, EVENT_PRESS, 8000, 0, &on_a), 0);
    const ui_point empty = {5, 85};
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 8010, 0, &empty), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 5);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(list_dispatch_event(x, EVENT_RELEASE, 8020, 0, &empty), 0);
    run_queued();
    // Motion without the button only hovers.
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 8030, 0, &on_c), 0);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

// In the column flow of a wrapped vertical List the pointer held right of
// the columns in view moves as Shift+Right, a column at a time, and left of
// them as Shift+Left.
TEST_F(ListPressTest, DraggingBesideAWrappedListMovesByColumns)
{
    const db_handle x = clickable("(x.SelectionPolicy 4) (x.Orientation 1) (x.Wrap 1)", "M2");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Two rows, two columns in view: a c in the first, b d ... item = row + 2 column.
    ASSERT_EQ(set(x, ATTR_LIST_CELL_ROWS, 2), 0);
    ASSERT_EQ(set(x, ATTR_LIST_CELL_COLUMNS, 2), 0);
    const ui_point on_c = {105, 5};
    ASSERT_EQ(list_dispatch_event(x, EVENT_PRESS, 5000, 0, &on_c), 0);
    ASSERT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2}));
    const ui_point right = {205, 5};
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 5010, 0, &right), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 4);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2, 3, 4}));
    ASSERT_EQ(list_dispatch_event(x, EVENT_AUTO_SCROLL, 0, 0, nullptr), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 4);
    const ui_point left = {-5, 5};
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 5020, 0, &left), 0);
    ASSERT_EQ(list_dispatch_event(x, EVENT_AUTO_SCROLL, 0, 0, nullptr), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 0);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(list_dispatch_event(x, EVENT_RELEASE, 5030, 0, &left), 0);
    run_queued();
}

// The pointer on a link of a rich label shows the link's help text in
// place of the item's; off the link the item's help comes back.
TEST_F(ListPressTest, ALinksHelpTextStandsInWhileThePointerIsOnIt)
{
    const db_handle x = clickable("(x.SelectionPolicy 2)", "M3");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify_str(x, ATTR_DEFAULT_HELP_TEXT, u"row help"), 0);
    const char16_t* const link = u"<HTML><a href=\"there\" title=\"Go there\">linktext linktext</a></HTML>";
    ASSERT_EQ(set_labels(x, {link, u"B", u"plain", u"D", u"E", u"F"}), 0);
    // Rows as tall as the label with the engine's margins round it: the
    // link lies 10 pixels in from the label's corner.
    ASSERT_EQ(set(x, ATTR_LIST_CELL_HEIGHT, 30), 0);
    ASSERT_EQ(set_ints(x, ATTR_LIST_LABEL_RECTS, {0, 0, 0, 100, 30, 2, 0, 60, 100, 30}), 0);
    const auto help = [&] {
        const char16_t* text = wide_text_or_null(x, ATTR_HELP_TEXT);
        return std::u16string(text != nullptr ? text : u"");
    };
    const ui_point on_link = {13, 13};
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 100, 0, &on_link), 0);
    EXPECT_EQ(help(), u"Go there");
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LAST_ENTERED_ITEM_ID), 0);
    const ui_point plain = {5, 65};
    ASSERT_EQ(list_dispatch_event(x, EVENT_MOTION, 110, 0, &plain), 0);
    EXPECT_EQ(help(), u"row help");
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LAST_ENTERED_ITEM_ID), 2);
}

// A drag of a drag site's items begins: a press that selected reports the
// selection at once (_Closing 0); a press that kept a multi-selection
// reports nothing, and its release no longer selects the pressed item
// alone.
TEST_F(ListPressTest, ADragBeginningReportsWhatThePressSelected)
{
    const db_handle x = clickable("(x.SelectionPolicy 4) (x.ValidDragSite 1)", "M1");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    press_heard().clear();
    const ui_point on_e = press_row(4);
    ASSERT_EQ(list_dispatch_event(x, EVENT_PRESS, 5000, 0, &on_e), 0);
    ASSERT_EQ(list_dispatch_event(x, EVENT_DRAG_BEGINS, 0, 0, nullptr), 0);
    run_queued();
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{4}));
    EXPECT_EQ(press_heard(), "S0 ");
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LIST_LAST_COLUMN), -1);
    ASSERT_EQ(list_dispatch_event(x, EVENT_RELEASE, 5010, 0, &on_e), 0);
    run_queued();
    EXPECT_EQ(press_heard(), "S0 ");

    click(x, press_row(1));
    click(x, press_row(3), MODIFIER_SHIFT);
    press_heard().clear();
    const ui_point on_c = press_row(2);
    ASSERT_EQ(list_dispatch_event(x, EVENT_PRESS, 20000, 0, &on_c), 0);
    ASSERT_EQ(list_dispatch_event(x, EVENT_DRAG_BEGINS, 0, 0, nullptr), 0);
    ASSERT_EQ(list_dispatch_event(x, EVENT_RELEASE, 20010, 0, &on_c), 0);
    run_queued();
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(press_heard(), "");
}

// A press on an item's check box toggles it and fires Update; a multiple
// List leaves the selection, an extended one also selects the item and
// reports Select at once. The header's check-all box toggles every enabled
// box; Space realigns a box out of step with the selection.
TEST_F(ListPressTest, CheckBoxesToggleUnderThePointerAndSpace)
{
    const struct {
        const char* what;
        int32_t policy;
        std::vector<int32_t> states;
        std::vector<int32_t> selected;
        const char* heard;
    } cases[] = {
        {"multiple: the box only", UI_MULTIPLE_SELECT, {0, 0, 1, 0, 0, 0}, {}, "U "},
        {"extended: the box and the item", UI_EXTENDED_SELECT, {0, 0, 1, 0, 0, 0}, {2}, "U S1 "},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "C" + std::to_string(device++);
        const db_handle x = clickable("(x.ListType 2) (x.SelectionPolicy " + std::to_string(c.policy) + ")",
                                      name.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR) << c.what;
        hear(x, UI_ACTION_UPDATE);
        ASSERT_EQ(set(x, ATTR_LIST_CHECK_WIDTH, 12), 0);
        press_heard().clear();
        click(x, press_row(2));
        EXPECT_EQ(ints(x, ATTR_ITEM_STATES), c.states) << c.what;
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected) << c.what;
        EXPECT_EQ(press_heard(), c.heard) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LIST_CHECK_STATE), -4) << c.what;
    }

    // Space on a multiple List's item whose box is checked but which is not
    // selected only realigns the box.
    const db_handle spaced = clickable("(x.ListType 2) (x.SelectionPolicy 3)", "C9");
    ASSERT_NE(spaced, DB_HANDLE_ERROR);
    hear(spaced, UI_ACTION_UPDATE);
    ASSERT_EQ(set_ints(spaced, ATTR_ITEM_STATES, {0, 1, 0, 0, 0, 0}), 0);
    ASSERT_EQ(set(spaced, ATTR_FOCUS_ITEM, 1), 0);
    press_heard().clear();
    EXPECT_EQ(key(spaced, key_code(32)), 1);
    EXPECT_EQ(ints(spaced, ATTR_ITEM_STATES), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ints(spaced, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{}));
    EXPECT_EQ(press_heard(), "U ");
    // In step now: Space selects the item.
    press_heard().clear();
    EXPECT_EQ(key(spaced, key_code(32)), 1);
    EXPECT_EQ(ints(spaced, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1}));
    EXPECT_EQ(press_heard(), "S0 ");
}

// The header of a tab List: a press on a label selects its column and
// fires ColumnSelect; a press on a boundary grabs the pointer and the
// release gives the column the width up to it, later stops following; a
// press on the check-all box of a tab check List toggles every enabled box.
TEST_F(ListPressTest, HeaderPressesSelectResizeAndCheckAll)
{
    const db_handle x = clickable("(x.ListType 1)", "H0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    hear(x, UI_ACTION_COLUMN_SELECT);
    ASSERT_EQ(set_ints(x, ATTR_LIST_COLUMN_STOPS, {40, 80, 120}), 0);
    press_heard().clear();
    const ui_point label[2] = {{55, 5}, {55, 5}};
    EXPECT_EQ(list_dispatch_event(x, EVENT_HEADER_PRESS, 1000, 0, label), 0);
    run_queued();
    EXPECT_EQ(ints(x, ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{1}));
    EXPECT_EQ(press_heard(), "L ");

    const ui_point boundary[2] = {{40, 5}, {40, 5}};
    EXPECT_EQ(list_dispatch_event(x, EVENT_HEADER_HOVER, 2000, 0, boundary), 1);
    EXPECT_EQ(list_dispatch_event(x, EVENT_HEADER_HOVER, 2000, 0, label), 0);
    EXPECT_EQ(list_dispatch_event(x, EVENT_HEADER_PRESS, 2000, 0, boundary), 1);
    const ui_point dragged = {50, 5};
    EXPECT_EQ(list_dispatch_event(x, EVENT_HEADER_DRAG, 2010, 0, &dragged), 0);
    const ui_point released = {55, 5};
    EXPECT_EQ(list_dispatch_event(x, EVENT_HEADER_RELEASE, 2020, 0, &released), 0);
    EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_STOPS), (std::vector<int32_t>{55, 95, 135}));
    EXPECT_EQ(ints(x, ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{1}));

    const db_handle checks = clickable("(x.ListType 3)", "H1");
    ASSERT_NE(checks, DB_HANDLE_ERROR);
    hear(checks, UI_ACTION_UPDATE);
    ASSERT_EQ(set(checks, ATTR_LIST_CHECK_WIDTH, 12), 0);
    ASSERT_EQ(set_ints(checks, ATTR_LIST_COLUMN_STOPS, {40, 80}), 0);
    ASSERT_EQ(set_ints(checks, ATTR_LIST_CHECK_SENSITIVE, {1, 1, 0, 1, 1, 1}), 0);
    ASSERT_EQ(set_ints(checks, ATTR_ITEM_STATES, {0, 1, 0, 0, 0, 0}), 0);
    ASSERT_EQ(set(checks, ATTR_LIST_CHECK_STATE, -3), 0);
    press_heard().clear();
    const ui_point box[2] = {{5, 5}, {5, 5}};
    EXPECT_EQ(list_dispatch_event(checks, EVENT_HEADER_PRESS, 3000, 0, box), 0);
    run_queued();
    EXPECT_EQ(ints(checks, ATTR_ITEM_STATES), (std::vector<int32_t>{1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(_ui_attr_retrieve_int(checks, ATTR_LIST_CHECK_STATE), 5);
    EXPECT_EQ(list_dispatch_event(checks, EVENT_HEADER_PRESS, 4000, 0, box), 0);
    run_queued();
    EXPECT_EQ(ints(checks, ATTR_ITEM_STATES), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(_ui_attr_retrieve_int(checks, ATTR_LIST_CHECK_STATE), -5);
    EXPECT_EQ(press_heard(), "U U ");
    EXPECT_EQ(ints(checks, ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{}));
}

// PgDn and PgUp without headings: to the bottom (top) row in view, then a
// page further; an unselectable target passes the focus on in the page's
// direction, and when nothing there can take it, back to the nearest item
// before it.
TEST_F(ListPressTest, PagesMoveToTheEdgeOfTheViewThenAPageOn)
{
    const db_handle x = make_list("(x.Names" + numbered("n", 30) + ") (x.Labels" + numbered("n", 30) +
                                      ") (x.SelectionPolicy 2) (x.SelectDelay 0) (x.VisibleRows 5)",
                                  "G5");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const struct {
        int32_t attribute;
        int32_t value;
    } geometry[] = {
        {ATTR_LIST_CELL_WIDTH, 100}, {ATTR_LIST_CELL_HEIGHT, 10}, {ATTR_LIST_CELL_ROWS, 5},
        {ATTR_LIST_CELL_COLUMNS, 1}, {ATTR_VISIBLE_LINES, 5},     {ATTR_LIST_V_SCROLL_SIZE, 5},
        {ATTR_LIST_V_SCROLL_MAX, 25}, {ATTR_LIST_V_SCROLL_POS, 0}, {ATTR_FOCUS_ITEM, 0},
    };
    for (const auto& g : geometry)
        ASSERT_EQ(set(x, g.attribute, g.value), 0);
    const struct {
        int32_t key;
        int32_t focus;
        int32_t top;
    } steps[] = {
        {KEY_PAGE_DOWN, 4, 0}, {KEY_PAGE_DOWN, 9, 5},  {KEY_PAGE_DOWN, 14, 10}, {KEY_PAGE_UP, 10, 10},
        {KEY_PAGE_UP, 5, 5},   {KEY_PAGE_UP, 0, 0},    {KEY_PAGE_UP, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(key(x, key_code(s.key)), 1) << s.key << " to " << s.focus;
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), s.focus) << s.key << " to " << s.focus;
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LIST_V_SCROLL_POS), s.top) << s.key << " to " << s.focus;
    }
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0}));

    std::vector<int32_t> first_nine{0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
    ASSERT_EQ(set_ints(x, ATTR_SELECTABLE_ITEMS, first_nine), 0);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 4), 0);
    EXPECT_EQ(key(x, key_code(KEY_PAGE_DOWN)), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 10);
    first_nine.pop_back();
    ASSERT_EQ(set_ints(x, ATTR_SELECTABLE_ITEMS, first_nine), 0);
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_POS, 0), 0);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 4), 0);
    EXPECT_EQ(key(x, key_code(KEY_PAGE_DOWN)), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 8);
}

namespace {

// A Key callback that takes the key for itself.
int take_key(intptr_t list, intptr_t)
{
    (void)_ui_attr_modify_int(static_cast<db_handle>(list), ATTR_KEY_PRESSED, 0);
    return 0;
}

} // namespace

// The Menu key on an item of a List without a popup menu is used and opens
// nothing; with _KeyProcessOrder 1 the application's Key callbacks see a
// key first and the List moves after them, unless a callback took the key.
TEST_F(ListPressTest, KeysAfterTheApplicationsCallbacks)
{
    const db_handle x = clickable("(x.SelectionPolicy 2)", "Y0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 0), 0);
    press_heard().clear();
    EXPECT_EQ(key(x, key_code(27)), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 0);
    EXPECT_EQ(press_heard(), "");

    ASSERT_EQ(set(x, ATTR_KEY_PROCESS_ORDER, 1), 0);
    hear(x, UI_ACTION_KEY);
    EXPECT_EQ(key(x, key_code(KEY_DOWN)), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 1);
    EXPECT_EQ(press_heard(), "K0 S1 ");
    ASSERT_EQ(_ui_krn_class_add_action(x, UI_ACTION_KEY, take_key, static_cast<intptr_t>(x), 0), 0);
    press_heard().clear();
    EXPECT_EQ(key(x, key_code(KEY_DOWN)), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), 1);
    EXPECT_EQ(press_heard(), "K1 ");
}

// The List "x" inside the real MenuPane "m": a List in a popup.
struct ListInPopupTest : ListPressTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ListPressTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
    }
    db_handle in_popup(const std::string& resources)
    {
        const std::string text = "(Dialog PDlg (Components (SubLayout l) (Menu m)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) l))))\n(Layout l (Components (Label t)) (Resources))\n(MenuPane m "
                                 "(Components (List x)) (Resources " +
                                 resources + "))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("P", "PDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        const db_handle x = component("x", "P");
        EXPECT_NE(x, DB_HANDLE_ERROR) << printed;
        return x;
    }
};

// Inside a popup Tab moves down and Shift+Tab up item by item, across the
// rows of a horizontal List, and from the last item the key leaves for the
// focus traversal; Up on the first item is left to the popup.
TEST_F(ListInPopupTest, TabMovesThroughTheItems)
{
    const db_handle x = in_popup(std::string(s_press_items) + " (x.SelectionPolicy 2) (x.SelectDelay 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_in_popup(x), 1);
    for (const auto& [attribute, value] :
         {std::pair<int32_t, int32_t>{ATTR_LIST_CELL_WIDTH, 100}, {ATTR_LIST_CELL_HEIGHT, 10},
          {ATTR_LIST_CELL_ROWS, 3}, {ATTR_LIST_CELL_COLUMNS, 2}, {ATTR_ORIENTATION, UI_HORIZONTAL}, {ATTR_FOCUS_ITEM, 0}})
        ASSERT_EQ(set(x, attribute, value), 0);
    const struct {
        int32_t key;
        int32_t answer;
        int32_t focus;
    } steps[] = {
        {key_code(KEY_TAB), 1, 1},
        {key_code(KEY_TAB), 1, 2},
        {key_code(KEY_TAB, MODIFIER_SHIFT), 1, 1},
        {key_code(KEY_TAB, MODIFIER_SHIFT), 1, 0},
        {key_code(KEY_UP), 0, 0},
        {key_code(KEY_END), 1, 5},
        {key_code(KEY_TAB), 1, 5},
        {key_code(KEY_DOWN), 0, 5},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(key(x, s.key), s.answer) << std::hex << s.key;
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), s.focus) << std::hex << s.key;
    }
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{5}));
}

// A grouped List whose headings offer the standard group menu, made of the
// real MenuPane, PushButton and Separator kinds, in a dialog that also
// holds the MenuPane "m".
struct ListHeadingMenuTest : ListPressTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ListPressTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
        buttons.separator_get_methods = _ui_separator_get_methods;
    }
    // Items a, b; group g (c, d) with its heading at 20-31, items at 32-51;
    // group h (e, f) collapsed, its heading at 52-63.
    db_handle headed(const std::string& resources, const std::string& device)
    {
        const db_handle x = with_menu(std::string(s_press_items) +
                                          " (x.SelectDelay 0) (x.GroupNames \"g\" \"h\") (x.GroupItems \"c\" \"e\") " +
                                          resources,
                                      device);
        if (x == DB_HANDLE_ERROR)
            return x;
        for (const auto& [attribute, value] : {std::pair<int32_t, int32_t>{ATTR_LIST_CELL_WIDTH, 100}, {ATTR_LIST_CELL_HEIGHT, 10},
                                               {ATTR_LIST_CELL_ROWS, 10}, {ATTR_LIST_CELL_COLUMNS, 1},
                                               {ATTR_WIDTH, 120}, {ATTR_HEIGHT, 100},
                                               {ATTR_SCROLL_BAR_POSITION, 5}, {ATTR_LIST_V_SCROLL_SIZE, 100},
                                               {ATTR_LIST_GROUP_HEIGHT, 12}})
            EXPECT_EQ(set(x, attribute, value), 0);
        EXPECT_EQ(list_sync_group_starts(x), 0);
        EXPECT_EQ(set_ints(x, ATTR_GROUP_STATES, {1, 0}), 0);
        return x;
    }
    // Where a MenuPane was placed to pop up, empty while it was not.
    static std::vector<int32_t> placed_at(db_handle menu) { return ints(menu, MENU_POSITION); }
    static constexpr int32_t MENU_POSITION = 696;
};

// The right button on a heading pops the standard group menu up: the
// heading takes the focus, or with SelectOnRMB the group's items are
// selected and reported at once. A group with a menu of its own leaves the
// popup to the kernel, and an insensitive group offers nothing.
TEST_F(ListHeadingMenuTest, ARightPressOnAHeadingOpensTheGroupMenu)
{
    const struct {
        const char* what;
        const char* resources;
        bool own_menu;
        std::vector<int32_t> selected;
        int32_t focus;
        int32_t shown;
        const char* heard;
    } cases[] = {
        {"the heading takes the focus", "(x.SelectionPolicy 4) (x.SelectOnRMB 0)", false, {1}, group_reference(0), 1, ""},
        {"SelectOnRMB selects the group", "(x.SelectionPolicy 4) (x.SelectOnRMB 1)", false, {2, 3},
         group_reference(0), 1, "S0 "},
        {"a menu of its own is the kernel's", "(x.SelectionPolicy 4) (x.SelectOnRMB 1)", true, {1}, 0, 0, ""},
        {"an insensitive group offers nothing", "(x.SelectionPolicy 4) (x.SelectOnRMB 1)", false, {1}, 0, 0, ""},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const db_handle x = headed(c.resources, "H" + std::to_string(device++));
        ASSERT_NE(x, DB_HANDLE_ERROR) << printed;
        if (c.own_menu) {
            const db_handle m = _ui_krn_find_menu(x, "m");
            ASSERT_NE(m, DB_HANDLE_ERROR);
            ASSERT_EQ(set_ints(x, ATTR_GROUP_POPUP_MENUS,
                               {static_cast<int32_t>(m), static_cast<int32_t>(DB_HANDLE_ERROR)}),
                      0);
        }
        if (c.focus == 0 && !c.own_menu) {
            ASSERT_EQ(set_ints(x, ATTR_GROUP_SENSITIVITIES, {0, 1}), 0);
        }
        hear(x, UI_ACTION_SELECT);
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1}), 0);
        ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 0), 0);
        press_heard().clear();
        const ui_point heading = {5, 25};
        EXPECT_EQ(list_dispatch_event(x, EVENT_RIGHT_PRESS, 1000, 0, &heading), 0);
        run_queued();
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LAST_ENTERED_ITEM_ID), group_reference(0));
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected);
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_FOCUS_ITEM), c.focus);
        EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LIST_GROUP_MENU_SHOWN), c.shown);
        EXPECT_EQ(press_heard(), c.heard);
    }
}

// The Menu key on a heading without a menu of its own opens the standard
// group menu below the heading; on an item the List's popup menu opens by
// the Menu key or by its own accelerator, and another key is no popup key.
TEST_F(ListHeadingMenuTest, TheMenuKeyAndTheAcceleratorOpenTheFocusEntrysMenu)
{
    const db_handle x = headed("(x.SelectionPolicy 2) (x.PopupMenu \"m\")", "K0");
    ASSERT_NE(x, DB_HANDLE_ERROR) << printed;
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, group_reference(1)), 0);
    EXPECT_EQ(key(x, key_code(27)), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LIST_GROUP_MENU_SHOWN), 1);
    const db_handle group_menu = _ui_krn_get_sub_component(x, 2);
    ASSERT_NE(group_menu, DB_HANDLE_ERROR);
    ui_rect heading{};
    ASSERT_EQ(list_entry_rect(x, group_reference(1), true, true, &heading), 0);
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    (void)_ui_component_screen_position(x, &screen_x, &screen_y);
    EXPECT_EQ(placed_at(group_menu),
              (std::vector<int32_t>{screen_x + heading.x, screen_y + heading.y + heading.height, 1}));
    ASSERT_EQ(_ui_krn_fire_action(group_menu, UI_ACTION_CLOSE), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LIST_GROUP_MENU_SHOWN), 0);

    const db_handle m = _ui_krn_find_menu(x, "m");
    ASSERT_NE(m, DB_HANDLE_ERROR);
    const int32_t f2 = key_code(UI_KEY_F1 + 1);
    ASSERT_EQ(set(m, ATTR_ACCELERATOR_CODE, f2), 0);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 1), 0);
    EXPECT_EQ(key(x, key_code(UI_KEY_F1 + 2)), 0);
    EXPECT_TRUE(placed_at(m).empty());
    EXPECT_EQ(key(x, f2), 1);
    ui_rect item{};
    ASSERT_EQ(list_entry_rect(x, 1, true, true, &item), 0);
    EXPECT_EQ(placed_at(m), (std::vector<int32_t>{screen_x + item.x, screen_y + item.y + item.height, 1}));
    // The group menu was not wanted for an item.
    EXPECT_EQ(_ui_attr_retrieve_int(x, ATTR_LIST_GROUP_MENU_SHOWN), 0);
}

// A Select of the List's own that the kernel drops (the List is not
// available) leaves nothing behind: a Select fired by the application
// afterwards is closing, as every Select from elsewhere is.
TEST_F(ListPressTest, ADroppedOwnSelectLeavesNoMarkForTheNextSelect)
{
    const db_handle x = clickable("(x.SelectionPolicy 2)", "Q0");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_SENSITIVE, 0), 0);
    press_heard().clear();
    (void)list_fire_action(x, FIRE_SELECT_OPEN);
    run_queued();
    EXPECT_EQ(press_heard(), "");
    ASSERT_EQ(set(x, ATTR_SENSITIVE, 1), 0);
    EXPECT_EQ(_ui_krn_fire_action(x, UI_ACTION_SELECT), 0);
    run_queued();
    EXPECT_EQ(press_heard(), "S1 ");
    // The List's own Selects keep what the List gave them.
    press_heard().clear();
    (void)list_fire_action(x, FIRE_SELECT_OPEN);
    run_queued();
    EXPECT_EQ(press_heard(), "S0 ");
}
