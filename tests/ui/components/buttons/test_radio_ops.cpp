// The RadioGroup's operations: items read and changed by name and index
// (unknown and empty names, renaming, the selected flag), the obsolete
// item rectangle, the tool bar's highlight clamped to the nearest item,
// the menu protocol of a group inside a MenuPane (Down through the items
// and past the last, activation, the menu's columns), and mnemonics
// shared by two items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/buttons/radio_fixture.h"
#include "ui/components/buttons/internal/radio_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using namespace radio_test;

// The actions queued meanwhile, run as the loop would.
void radio_run_queued()
{
    // Stops at the first call that does not return 1. The limit of 100 keeps an action that queues
    // itself again from hanging the test.
    for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
    }
}

using RadioOpsTest = RadioFixture<ButtonKindTest>;

// The character after & is the item's mnemonic. The first and third items share x in different
// cases, which the mnemonic test relies on, and y belongs to the second alone.
constexpr const char* kRgItems = "(r.Names \"a\" \"b\" \"c\") (r.Labels \"&Xa\" \"&Yb\" \"&xc\") ";

TEST_F(RadioOpsTest, AnUnknownItemIsReportedAndAnsweredWithZeroAnEmptyNameFails)
{
    const db_handle g = group(kRgItems);
    // Starts at -1, a value no item has, so that the later check shows the failed inquiry wrote
    // nothing.
    int32_t index = -1;
    // An unknown name is reported and yet answered with 0, so a caller cannot tell it from success
    // by the result. Only a null or empty name gives -1.
    EXPECT_EQ(item_op(g, RG_OP_ITEM_INQUIRE, "zz", {RG_INDEX, reinterpret_cast<intptr_t>(&index)}), 0);
    EXPECT_TRUE(reported("RadioGroup: r@D does not contain an item named zz")) << printed;
    EXPECT_EQ(index, -1);
    EXPECT_EQ(item_op(g, RG_OP_ITEM_MODIFY, "", {RG_SELECTED, 1}), -1);
    EXPECT_TRUE(reported("RadioGroup ItemModify: Item name is NULL for r@D")) << printed;
    EXPECT_EQ(item_op(g, RG_OP_ITEM_INQUIRE, nullptr, {RG_INDEX, reinterpret_cast<intptr_t>(&index)}), -1);
    EXPECT_TRUE(reported("RadioGroup ItemInquire: Item name is NULL for r@D")) << printed;
    // By index: outside the items, -1 without a report.
    std::vector<ui_attr_slot> by_index = {7, RG_INDEX, reinterpret_cast<intptr_t>(&index), 0};
    // The slots are the item's index, the attribute, the place for the answer and a closing 0.
    // Index 7 lies outside 0 to 2.
    EXPECT_EQ(_ui_krn_class_do_voperation(g, RG_OP_ITEM_INDEX_INQUIRE, by_index.data()), -1);
    by_index[0] = 2;
    EXPECT_EQ(_ui_krn_class_do_voperation(g, RG_OP_ITEM_INDEX_INQUIRE, by_index.data()), 0);
    EXPECT_EQ(index, 2);
}

TEST_F(RadioOpsTest, RenamingKeepsTheSelectionAndRefusesAnotherItemsName)
{
    const db_handle g = group(kRgItems);
    ASSERT_EQ(selection(g), std::vector<std::string>{"a"});
    // Names identify the items, so two may not be equal. The refused rename must leave the whole
    // list as it was.
    EXPECT_EQ(item_op(g, RG_OP_ITEM_MODIFY, "a", {RG_NAME, reinterpret_cast<intptr_t>("b")}), -1);
    EXPECT_TRUE(reported("RadioGroup: r@D already contains an item named b")) << printed;
    EXPECT_EQ(names_attr(g, RG_NAMES), (std::vector<std::string>{"a", "b", "c"}));
    // The selection is kept by name, so renaming the selected item has to change it in
    // SelectedNames too; otherwise the group would have selected a name it no longer contains.
    EXPECT_EQ(item_op(g, RG_OP_ITEM_MODIFY, "a", {RG_NAME, reinterpret_cast<intptr_t>("first")}), 0) << printed;
    EXPECT_EQ(names_attr(g, RG_NAMES), (std::vector<std::string>{"first", "b", "c"}));
    EXPECT_EQ(selection(g), std::vector<std::string>{"first"});
    int32_t selected = -1;
    EXPECT_EQ(item_op(g, RG_OP_ITEM_INQUIRE, "first", {RG_SELECTED, reinterpret_cast<intptr_t>(&selected)}), 0);
    EXPECT_EQ(selected, 1);
}

TEST_F(RadioOpsTest, SelectedZeroFailsOnTheSelectedItemAndOneSelects)
{
    const db_handle g = group(kRgItems);
    // Clearing the selected item would leave the group with none selected, so it fails. For b,
    // which is not selected, the same request changes nothing and succeeds.
    EXPECT_EQ(item_op(g, RG_OP_ITEM_MODIFY, "a", {RG_SELECTED, 0}), -1);
    EXPECT_EQ(selection(g), std::vector<std::string>{"a"});
    EXPECT_EQ(item_op(g, RG_OP_ITEM_MODIFY, "b", {RG_SELECTED, 0}), 0);
    EXPECT_EQ(item_op(g, RG_OP_ITEM_MODIFY, "c", {RG_SELECTED, 1}), 0) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"});
    // Hiding the selected item through its Visible moves the selection.
    EXPECT_EQ(item_op(g, RG_OP_ITEM_MODIFY, "c", {3, 0}), 0) << printed;
    // The selection falls back to a, the first item still shown. No VisibleNames were given in the
    // resource, so hiding c writes the list out as the remaining names a and b.
    EXPECT_EQ(selection(g), std::vector<std::string>{"a"});
    EXPECT_EQ(names_attr(g, RG_VISIBLE_NAMES), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RadioOpsTest, ReplayedSelectionsAreCheckedAsAModifyIsAndReplayedEnteredItemsNoted)
{
    const db_handle g = group(kRgItems);
    const char* good[] = {"c"};
    // Operation 2182 replays an action from its number and data. For Select the data are a count
    // and the names, and they pass through the same checks as a modify.
    EXPECT_EQ(operate(g, 2182, UI_ACTION_SELECT, 1, good), 0) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"});
    const char* unknown[] = {"zz"};
    EXPECT_EQ(operate(g, 2182, UI_ACTION_SELECT, 1, unknown), -1);
    EXPECT_TRUE(reported("Attempt to select non-existent entry: zz, in RadioGroup: ")) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"});
    // Both names exist and could be chosen singly; it is the count of two that fails, and c stays
    // selected.
    const char* two[] = {"a", "b"};
    EXPECT_EQ(operate(g, 2182, UI_ACTION_SELECT, 2, two), -1);
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"});
    // The entered item is noted as it comes, with no range check: 9 is stored although the group
    // has only three items.
    for (int32_t item : {1, 9}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(operate(g, 2182, UI_ACTION_R_BUTTON_ARM, item), 0) << printed;
        EXPECT_EQ(attr(g, 347), item);
    }
}

TEST_F(RadioOpsTest, InAMenuDownLightsEachItemWithoutSelectingAndPastTheLastLetsTheMenuMoveOn)
{
    menu("(RadioGroup r)", kRgItems);
    const db_handle g = component("r");
    ASSERT_NE(g, DB_HANDLE_ERROR) << printed;
    // The record is shared between tests, so it is emptied before this one counts on it.
    noted_actions().clear();
    ASSERT_EQ(_ui_krn_class_add_action(g, UI_ACTION_SELECT, note_action, UI_ACTION_SELECT, 0), 0);
    for (int32_t expected : {0, 1, 2}) {
        SCOPED_TRACE(expected);
        // Preset to -1 so that the check proves the operation wrote it. It comes back as 1 as long
        // as Down finds another item to light.
        int32_t flag = -1;
        EXPECT_EQ(operate(g, RG_OP_MENU_KEYPRESS, RG_CODE_DOWN, &flag), 0) << printed;
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(attr(g, RG_HIGHLIGHT), 1);
        EXPECT_EQ(attr(g, RG_MENU_SELECTION), expected);
    }
    // The lit item and the selected item are separate: after three moves the light is on index 2
    // while a is still selected and no Select has fired.
    EXPECT_EQ(selection(g), std::vector<std::string>{"a"});
    EXPECT_TRUE(noted_actions().empty());
    int32_t flag = -1;
    // There is no item after index 2, so the group drops its highlight, sets the lit item to -1
    // and answers 0 in the flag, which lets the menu go on to its next entry.
    EXPECT_EQ(operate(g, RG_OP_MENU_KEYPRESS, RG_CODE_DOWN, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(attr(g, RG_HIGHLIGHT), 0);
    EXPECT_EQ(attr(g, RG_MENU_SELECTION), -1);
    // Left, Right and Enter belong to the menu.
    for (int32_t code : {RG_CODE_LEFT, RG_CODE_RIGHT, 13 << 16}) {
        // Reset on each pass, or the 1 left by one key would pass for the answer to the next.
        flag = -1;
        EXPECT_EQ(operate(g, RG_OP_MENU_KEYPRESS, code, &flag), 0);
        EXPECT_EQ(flag, 1);
    }
    // Up from none starts at the last; activation chooses the lit item.
    EXPECT_EQ(operate(g, RG_OP_MENU_KEYPRESS, RG_CODE_UP, &flag), 0);
    // The lit item was -1, so Up enters the group from its far end and lights index 2.
    EXPECT_EQ(attr(g, RG_MENU_SELECTION), 2);
    EXPECT_EQ(operate(g, RG_OP_MENU_ACTIVATE, 0), 0) << printed;
    // The Select reaches noted_actions through the queue, so the queue has to be run before the
    // record is checked.
    radio_run_queued();
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"});
    EXPECT_EQ(noted_actions(), std::vector<int32_t>{UI_ACTION_SELECT});
    EXPECT_EQ(attr(g, RG_HIGHLIGHT), 0);
    EXPECT_EQ(attr(g, RG_MENU_SELECTION), -1);
}

TEST_F(RadioOpsTest, InAMenuTheFocusStopsAtTheEndsOutsideItWrapsAround)
{
    menu("(RadioGroup r)", kRgItems);
    const db_handle in_menu = component("r");
    ASSERT_NE(in_menu, DB_HANDLE_ERROR) << printed;
    // The action returns the item the focus ends on. Inside a menu it is held at the ends, so 2
    // stays 2 and 0 stays 0, since past them the menu itself moves on.
    EXPECT_EQ(radio::_ui_radio_action(in_menu, radio::EVENT_FOCUS_NEXT, 2), 2);
    EXPECT_EQ(radio::_ui_radio_action(in_menu, radio::EVENT_FOCUS_PREVIOUS, 0), 0);
    EXPECT_EQ(radio::_ui_radio_action(in_menu, radio::EVENT_FOCUS_NEXT, 0), 1);
    TearDown();
    SetUp();
    const db_handle outside = group(kRgItems);
    // Outside a menu the three items form a ring: next from 2 gives 0, and previous from 0 gives
    // 2.
    EXPECT_EQ(radio::_ui_radio_action(outside, radio::EVENT_FOCUS_NEXT, 2), 0);
    EXPECT_EQ(radio::_ui_radio_action(outside, radio::EVENT_FOCUS_PREVIOUS, 0), 2);
}

TEST_F(RadioOpsTest, ItemsInAMenuTakeTheMenusColumns)
{
    menu("(RadioGroup r)", kRgItems);
    const db_handle g = component("r");
    const db_handle pane = component("m");
    // The numbers are distinct so that a mixed-up column shows: entry 0 places the image at 3,
    // entry 1 makes the icon column 20 wide, entry 2 puts the text at 27 and entry 4 the
    // accelerator at 90.
    const int32_t columns[] = {3, 20, 27, 0, 90, 0};
    // The columns are set on the pane and not on the group, which has to look them up in the menu
    // that holds it.
    ASSERT_EQ(_ui_attr_modify(pane, 300, columns, 6), 0);
    ui_label_content record{};
    const int32_t flags = radio::_ui_radio_fill_label(g, 1, {0, 0, 1, 1, 0, 0}, &record);
    EXPECT_NE(flags & UI_LABEL_MENU, 0);
    EXPECT_EQ(record.image_position.x, 3);
    EXPECT_EQ(record.icon_column_width, 20);
    EXPECT_EQ(record.text_position.x, 27);
    EXPECT_EQ(record.accelerator_position.x, 90);
    EXPECT_EQ(record.format.style_part, 30);
    // The highlight shows only on the item the menu lit.
    EXPECT_EQ(record.format.part_state, 0u);
    // The same arguments are passed before and after this change. Only the group's lit item
    // differs, so the highlight in the record depends on it as well as on the arguments.
    ASSERT_EQ(_ui_attr_modify_int(g, RG_MENU_SELECTION, 1), 0);
    (void)radio::_ui_radio_fill_label(g, 1, {0, 0, 1, 1, 0, 0}, &record);
    EXPECT_EQ(record.format.part_state, 1u);
    // A menu that pops up shows the menu's indicators.
    EXPECT_STREQ(record.image, "UI Menu RadioGroup unsel image");
}

// ---- On a realized group --------------------------------------------------------------------------

using RadioPlacedTest = RadioFixture<ButtonViewTest>;

TEST_F(RadioPlacedTest, TheObsoleteItemRectangleIsReportedAndStillAnswered)
{
    const db_handle g = group(std::string(kRgItems) + "(r.Orientation 1)");
    show_layout();
    ui_rect obsolete{};
    EXPECT_EQ(operate(g, RG_OP_GET_ITEM_RECT, "b", &obsolete), 0);
    EXPECT_TRUE(reported("RadioGroup UI_get_item_rect_Op is obsolete - use UI_item_inquire_Op")) << printed;
    ui_rect inquired{};
    EXPECT_EQ(item_op(g, RG_OP_ITEM_INQUIRE, "b", {RG_RECTANGLE, reinterpret_cast<intptr_t>(&inquired)}), 0);
    EXPECT_EQ(obsolete.y, inquired.y);
    EXPECT_GT(obsolete.height, 0);
    // With this orientation the items stand in one column without gaps, so the second begins one
    // item height down: at a height of 20, b would start at y 20.
    EXPECT_EQ(obsolete.y, obsolete.height);
    char* name = nullptr;
    const ui_point inside = {obsolete.x + 1, obsolete.y + 1};
    EXPECT_EQ(operate(g, RG_OP_GET_ITEM_FROM_POSITION, &inside, &name), 0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "b");
    // The name comes back as memory the caller owns and releases with freemem.
    freemem(name);
    const ui_point outside = {-5, -5};
    // A point off the items is no error: the answer is 0 and the name is set to null. The variable
    // still held the released pointer, so the null must come from the operation.
    EXPECT_EQ(operate(g, RG_OP_GET_ITEM_FROM_POSITION, &outside, &name), 0);
    EXPECT_EQ(name, nullptr);
}

TEST_F(RadioPlacedTest, TheToolBarsHighlightIsClampedToTheNearestItem)
{
    const db_handle g = group(std::string(kRgItems) + "(r.Orientation 1)");
    show_layout();
    // A point above the group lights the first item and one far below it the last, so the tool bar
    // gets an item for each of these positions.
    const struct {
        int32_t y;
        int32_t item;
    } points[] = {{-40, 0}, {100000, 2}, {0, 0}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.y);
        EXPECT_EQ(operate(g, RG_OP_TOOLBAR_SELECTION, 1, 0, p.y), 0) << printed;
        EXPECT_EQ(attr(g, RG_MENU_SELECTION), p.item);
        EXPECT_EQ(attr(g, RG_HIGHLIGHT), 1);
    }
    // A first argument of 0 takes the highlight away; the coordinates are then of no account and
    // the lit item returns to -1.
    EXPECT_EQ(operate(g, RG_OP_TOOLBAR_SELECTION, 0, 0, 0), 0);
    EXPECT_EQ(attr(g, RG_HIGHLIGHT), 0);
    EXPECT_EQ(attr(g, RG_MENU_SELECTION), -1);
}

TEST_F(RadioPlacedTest, AMnemonicSharedByTwoItemsAlternatesBetweenThem)
{
    const db_handle g = group(kRgItems);
    show_layout();
    noted_actions().clear();
    ASSERT_EQ(_ui_krn_class_add_action(g, UI_ACTION_SELECT, note_action, UI_ACTION_SELECT, 0), 0);
    // The search goes on from the selected item, a at first. X fits a and c, so it gives c, then
    // a, then c again. Y fits only b and stays there when pressed twice, and Q fits nothing,
    // though the call still answers 0.
    const struct {
        int32_t character;
        const char* selected;
    } presses[] = {{'X', "c"}, {'X', "a"}, {'X', "c"}, {'Y', "b"}, {'Y', "b"}, {'Q', "b"}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.selected);
        ASSERT_EQ(_ui_krn_mnemonic(g, p.character), 0);
        radio_run_queued();
        EXPECT_EQ(selection(g), std::vector<std::string>{p.selected});
    }
    // The selected item is not chosen again: four selections.
    EXPECT_EQ(noted_actions().size(), 4u);
}

TEST_F(RadioPlacedTest, PointsFindTheItemUnderThemForDropsHelpAndDisplayTexts)
{
    const db_handle g = group(std::string(kRgItems) + "(r.Orientation 1) (r.ItemHelpText \"ha\" \"hb\" \"hc\")");
    show_layout();
    const ui_rect second = radio::radio_item_rect(g, 1);
    ASSERT_GT(second.height, 0);
    // The second point has a negative x and so lies left of every item; it is expected to give -1.
    const struct {
        int32_t x;
        int32_t y;
        int32_t item;
    } points[] = {{second.x + 1, second.y + 1, 1}, {-3, 2, -1}, {1, 1, 0}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.item);
        // Operation 2123 leaves the item under the point in attribute 427, and overwrites an
        // earlier hit with -1 when there is none.
        EXPECT_EQ(operate(g, 2123, p.x, p.y), 0) << printed;
        EXPECT_EQ(attr(g, 427), p.item);
        const ui_point at = {p.x, p.y};
        // Preset to a text so that the null expected off the items is known to have been written.
        const char16_t* help = u"unset";
        EXPECT_EQ(operate(g, 2113, &at, &help), 0);
        if (p.item < 0)
            EXPECT_EQ(help, nullptr);
        else
            EXPECT_EQ(std::u16string(help), p.item == 1 ? u"hb" : u"ha");
    }
    const ui_point at = {second.x + 1, second.y + 1};
    ui_rect rect{};
    char16_t* label = nullptr;
    char16_t* help = nullptr;
    // One call gives the item's rectangle, label and help text for a point. The label keeps its &
    // mark, so a caller that displays it has to deal with the mnemonic itself.
    EXPECT_EQ(operate(g, 2309, &at, &rect, &label, &help), 0);
    EXPECT_EQ(rect.y, second.y);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label), u"&Yb");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(std::u16string(help), u"hb");
    // Both texts are released here by the caller, unlike the help pointer from operation 2113
    // above, which the test only reads.
    freemem(label);
    freemem(help);
}

} // namespace
