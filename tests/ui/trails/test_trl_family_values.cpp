// The value members of the trail family on live components of the started
// toolkit: numbers, check states, masked passwords, the pointer over a
// DrawingArea, a List item's state, a group's expansion and a link, each
// written and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/dialogs/message_fixture.h"
#include "tests/ui/trails/trail_capture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_family.h"
#include "ui/trails/trl_output.h"

namespace trail_value_tests {

using namespace trail_capture;

constexpr int32_t kAttrExpanded = 4;
constexpr int32_t kAttrValue = 15;
constexpr int32_t kAttrSet = 31;
constexpr int32_t kAttrThreeState = 50;
constexpr int32_t kAttrInteger = 115;
constexpr int32_t kAttrCursorPos = 138;
constexpr int32_t kAttrCheckSensitive = 544;
constexpr int32_t kAttrKeyPressed = 202;
constexpr int32_t kAttrDouble = 252;
constexpr int32_t kAttrPassword = 269;
constexpr int32_t kAttrLastEnteredItem = 346;
constexpr int32_t kAttrLastEnteredItemId = 347;
// A List's entry index of its first group heading.
constexpr int32_t kFirstGroupEntry = 0x10000000;
constexpr int32_t kAttrLastEnteredGroup = 371;
constexpr int32_t kAttrLink = 500;
constexpr int32_t kOpItemModify = 2201;
constexpr int32_t kOpItemInquire = 2202;
constexpr int32_t kOpGroupInquire = 2270;

const char16_t* s_next_line = nullptr;
// Hands out the prepared line once and then null, which a reader takes as the end of the trail. A
// test that sets nothing therefore has no continuation to offer.
const char16_t* next_line()
{
    const char16_t* line = s_next_line;
    s_next_line = nullptr;
    return line;
}

// The text the component answers (a List answers its entries by index).
std::string text_of(db_handle component, int32_t attribute)
{
    // The inquiry gives a value that the caller has to free. It is copied into the string first
    // and then released by its attribute; a null value becomes an empty text and is not freed.
    void* value = nullptr;
    EXPECT_EQ(_ui_krn_class_inquire(component, attribute, &value, nullptr), 0);
    const std::string text = value != nullptr ? static_cast<const char*>(value) : "";
    if (value != nullptr)
        (void)_ui_attr_free(attribute, &value, 0);
    return text;
}

// Installed as the toolkit's answer to whether a trail is playing, so that a test can pass for a
// replay without reading a file.
int playing()
{
    return 1;
}

std::vector<int32_t> ints_of(db_handle component, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int count = _ui_attr_retrieve(component, attribute, &values);
    // A null pointer or a count of zero or below gives an empty vector, which is how a cleared
    // position looks to the tests.
    return values != nullptr && count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
}

int item_int(db_handle list, const char* item, int32_t attribute)
{
    // No test expects -7, so an inquiry that succeeds without storing anything does not pass for a
    // real state. The slots are the item, the attribute, the address for the answer and a closing
    // 0.
    int32_t value = -7;
    ui_attr_slot slots[] = {reinterpret_cast<ui_attr_slot>(item), attribute,
                                  reinterpret_cast<ui_attr_slot>(&value), 0};
    EXPECT_EQ(_ui_krn_class_do_voperation(list, kOpItemInquire, slots), 0);
    return value;
}

void set_item_int(db_handle list, const char* item, int32_t attribute, int32_t value)
{
    // The slots are laid out as in item_int, except that the third holds the value itself and not
    // an address. A failing ASSERT here leaves this helper but not the test that called it.
    ui_attr_slot slots[] = {reinterpret_cast<ui_attr_slot>(item), attribute, value, 0};
    ASSERT_EQ(_ui_krn_class_do_voperation(list, kOpItemModify, slots), 0);
}

// The device vals is created once, is not activated by this fixture, and is shared by the tests.
// Changes such as the input type, the third check state or an item's sensitivity are therefore put
// back at the end of the test that makes them.
class TrailValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        if (_ui_krn_mgr_find_component("vals", "vals") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string(
                          "vals", "vals",
                          "(Dialog vals (Components (SpinBox whole) (SpinBox real) (CheckButton chk)"
                          " (InputPanel pw) (DrawingArea area) (List lst))"
                          " (Resources (whole.InputType 2) (real.InputType 3) (real.MinDouble 0.0)"
                          " (real.MaxDouble 10.0) (lst.ListType 2) (lst.Names \"a\" \"b\" \"c\") (lst.Labels \"A\" \"B\" \"C\")"
                          " (lst.GroupNames \"g\")"
                          " (lst.GroupLabels \"G\") (lst.GroupItems \"c\") (lst.GroupStates 0)"
                          " (.Layout (Grid (Rows 1 1 1 1 1 1) (Cols 1) whole real chk pw area lst))))\n"
                          "(DrawingAreaLayout area (Components) (Resources))\n"),
                      0);
        }
        written().clear();
        s_next_line = nullptr;
        _ui_trail_set_line_sink(capture);
        _ui_trail_set_line_source(next_line);
    }
    void TearDown() override
    {
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        _ui_trail_set_line_source(nullptr);
    }
    static db_handle find(const char* name) { return _ui_krn_mgr_find_component("vals", name); }
    // What a writer wrote, cleared for the next.
    static std::string take()
    {
        const std::string text = narrow(written());
        written().clear();
        return text;
    }
};

TEST_F(TrailValues, NumbersAndCheckStatesAreWrittenAndReadBack)
{
    using Put = int (*)(db_handle);
    using Get = int (*)(db_handle, int32_t, const char16_t*);
    // Both numbers are doubles so that one table can hold integer, real and check cases. Between
    // writing and reading, the component is set to the other value, so a reader that does nothing
    // is caught.
    struct Case {
        const char* component;
        int32_t attribute;
        double recorded;
        double other;
        Put put;
        Get get;
        int32_t action;
    };
    const Case cases[] = {
        {"whole", kAttrInteger, 7, 3, uitrl::_ui_trl_put_number, uitrl::_ui_trl_get_number, UI_ACTION_ACTIVATE},
        {"real", kAttrDouble, 2.5, 1.25, uitrl::_ui_trl_put_number, uitrl::_ui_trl_get_number, UI_ACTION_UPDATE},
        {"chk", kAttrSet, 1, 0, uitrl::_ui_trl_put_set_state, uitrl::_ui_trl_get_set_state, UI_ACTION_ACTIVATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const db_handle component = find(c.component);
        ASSERT_NE(component, DB_HANDLE_ERROR);
        // A double is passed by its address, while an integer travels in the pointer argument
        // itself. Mixing the two up would make the toolkit follow a number as an address or take
        // an address as the value.
        const auto set = [&](double value) {
            if (c.attribute == kAttrDouble)
                return _ui_krn_class_modify(component, c.attribute, &value, 1);
            return _ui_krn_class_modify(component, c.attribute,
                                        reinterpret_cast<const void*>(static_cast<intptr_t>(value)), 1);
        };
        const auto get = [&] {
            if (c.attribute == kAttrDouble) {
                double value = 0.0;
                EXPECT_EQ(_ui_krn_class_inquire(component, c.attribute, &value, nullptr), 0);
                return value;
            }
            return static_cast<double>(_ui_attr_retrieve_int(component, c.attribute));
        };
        ASSERT_EQ(set(c.recorded), 0);
        ASSERT_EQ(c.put(component), 0);
        const std::string line = take();
        ASSERT_EQ(line.back(), '\n');
        ASSERT_EQ(set(c.other), 0);
        // The line feed is dropped, but the leading blank the writer puts before the data stays,
        // and the reader has to skip it.
        const std::u16string data(line.begin(), line.end() - 1);
        EXPECT_EQ(c.get(component, c.action, data.c_str()), 0) << line;
        // The exact comparison of doubles is meant: 2.5 and 1.25 have exact binary forms, so no
        // rounding comes in.
        EXPECT_EQ(get(), c.recorded) << line;
    }
    // A number of a spin box without a numeric input type is bad data.
    const db_handle whole = find("whole");
    // The input type is taken away to provoke the failure and then set back to 2, the value from
    // the device's text, since the other tests use the same spin box.
    ASSERT_EQ(_ui_attr_modify_int(whole, 259, 0), 0);
    EXPECT_EQ(uitrl::_ui_trl_get_number(whole, UI_ACTION_ACTIVATE, u"4"), -1);
    ASSERT_EQ(_ui_attr_modify_int(whole, 259, 2), 0);
}

TEST_F(TrailValues, ACheckButtonLineWithoutItsValueMovesItToItsNextState)
{
    struct Case {
        int32_t three_state;
        int32_t before;
        const char16_t* data;
        const char16_t* next;
        int result;
        int32_t after;
    };
    // Empty or blank data moves the button on: 0 to 1 and 1 to 0 with two states, 1 to 2 and 2 to
    // 0 with three. A backslash means that the value is on the next line, so a missing next line
    // is an error and not a move. Null data, x and 3 also give -1 and leave the state as it was.
    const Case cases[] = {
        {0, 0, u"", nullptr, 0, 1},      {0, 1, u"  ", nullptr, 0, 0},  {1, 1, u"", nullptr, 0, 2},
        {1, 2, u"", nullptr, 0, 0},      {1, 0, u"\\", u"2", 0, 2},     // the value on the next line
        {0, 1, nullptr, nullptr, -1, 1}, {0, 0, u"\\", nullptr, -1, 0}, // no data, or no next line
        {1, 1, u"x", nullptr, -1, 1},    {1, 1, u"3", nullptr, -1, 1},  // no state
    };
    const db_handle check = find("chk");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.three_state << " " << c.before);
        // The number of states is set before the state, so that a starting value of 2 meets a
        // button that already has three states.
        ASSERT_EQ(_ui_attr_modify_int(check, kAttrThreeState, c.three_state), 0);
        ASSERT_EQ(_ui_attr_modify_int(check, kAttrSet, c.before), 0);
        s_next_line = c.next;
        testing::internal::CaptureStderr();
        EXPECT_EQ(uitrl::_ui_trl_get_set_state(check, UI_ACTION_ACTIVATE, c.data), c.result);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(_ui_attr_retrieve_int(check, kAttrSet), c.after);
    }
    ASSERT_EQ(_ui_attr_modify_int(check, kAttrThreeState, 0), 0);
}

TEST_F(TrailValues, APasswordIsWrittenAsMaskCharactersAnotherValueAsItIs)
{
    const db_handle panel = find("pw");
    ASSERT_EQ(_ui_krn_class_modify(panel, kAttrValue, u"secret", 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(panel, kAttrPassword, 1), 0);
    // The mask has one character for each character of the value, so secret gives six stars. The
    // length is recorded but the text is not, and the masked line is not read back here.
    ASSERT_EQ(uitrl::_ui_trl_put_value_masked(panel), 0);
    EXPECT_EQ(take(), " `******`\n");
    ASSERT_EQ(_ui_attr_modify_int(panel, kAttrPassword, 0), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_value_masked(panel), 0);
    const std::string plain = take();
    EXPECT_EQ(plain, " `secret`\n");
    // The plain value reads back.
    ASSERT_EQ(_ui_krn_class_modify(panel, kAttrValue, u"other", 1), 0);
    const std::u16string data(plain.begin(), plain.end() - 1);
    EXPECT_EQ(uitrl::_ui_trl_get_value(panel, UI_ACTION_UPDATE, data.c_str()), 0);
    const auto* value = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(panel, kAttrValue));
    // Checked before the comparison, because building a string from a null pointer is undefined.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::u16string(value), u"secret");
}

TEST_F(TrailValues, TheDrawingAreasPointerLinesCarryThePositionAndTheKey)
{
    const db_handle area = find("area");
    const int32_t position[] = {12, 34};
    ASSERT_EQ(_ui_attr_modify(area, kAttrCursorPos, position, 2), 0);
    ASSERT_EQ(_ui_attr_modify_int(area, kAttrKeyPressed, 5), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_cursor_pos(area), 0);
    EXPECT_EQ(take(), " 3 12 34 5\n");

    struct Case {
        const char16_t* data;
        std::vector<int32_t> position;
        int32_t key;
    };
    // The count chooses the layout: three values are x, y and key, two are x and y with the key
    // set to 0. Any other count still returns 0 but clears both attributes, whereas null data
    // further down gives -1.
    const Case cases[] = {
        {u"3 40 50 2", {40, 50}, 2},
        {u"2 7 8", {7, 8}, 0},
        {u"1 9", {}, 0}, // no known layout: both cleared
        {u"4 1 2 3 4", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.data));
        // Position and key are filled again before each case, so that an empty position or a key
        // of 0 shows that the reader cleared them.
        ASSERT_EQ(_ui_attr_modify(area, kAttrCursorPos, position, 2), 0);
        ASSERT_EQ(_ui_attr_modify_int(area, kAttrKeyPressed, 5), 0);
        EXPECT_EQ(uitrl::_ui_trl_get_cursor_pos(area, UI_ACTION_MOVE, c.data), 0);
        EXPECT_EQ(ints_of(area, kAttrCursorPos), c.position);
        EXPECT_EQ(_ui_attr_retrieve_int(area, kAttrKeyPressed), c.key);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(uitrl::_ui_trl_get_cursor_pos(area, UI_ACTION_MOVE, nullptr), -1);
    (void)testing::internal::GetCapturedStderr();
}

TEST_F(TrailValues, AListItemsStateIsWrittenAndReadBackOnlyWhileTheItemIsAvailable)
{
    const db_handle list = find("lst");
    // The List keeps the entered item as the index of its entry.
    set_item_int(list, "b", kAttrSet, 1);
    // The entered item is given by its index, and the writer turns 1 into the name b. The name and
    // the state go on two lines, joined by the backslash.
    ASSERT_EQ(_ui_attr_modify_int(list, kAttrLastEnteredItemId, 1), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_item_state(list), 0);
    EXPECT_EQ(take(), " `b` \\\n 1\n");
    // An empty name takes the state of the first selectable item.
    set_item_int(list, "a", kAttrSet, 1);
    // Index -1 means that no item is entered. The name is then written empty and the state is that
    // of a, the first item; the reader follows the same rule, so an empty name with 0 changes a.
    ASSERT_EQ(_ui_attr_modify_int(list, kAttrLastEnteredItemId, -1), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_item_state(list), 0);
    EXPECT_EQ(take(), " `` \\\n 1\n");

    struct Case {
        const char16_t* data;
        int result;
        const char* item;
        int32_t state;
        const char* report;
    };
    const Case cases[] = {
        {u"`b` 0", 0, "b", 0, nullptr},
        {u"`` 0", 0, "a", 0, nullptr}, // the item its writer took the state from
        {u"`b`", -1, "b", 0, nullptr}, // no state
        {u"`c` 1", -1, "c", 0, "Item 'c' of component lst is not available (insensitive)"},
    };
    // With c made insensitive, its line must be refused with a report that names the item and the
    // component, and its state must stay 0. The sensitivity is given back after the loop.
    set_item_int(list, "c", kAttrCheckSensitive, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.data));
        testing::internal::CaptureStderr();
        EXPECT_EQ(uitrl::_ui_trl_get_item_enter(list, UI_ACTION_UPDATE, c.data), c.result);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(item_int(list, c.item, kAttrSet), c.state);
        if (c.report != nullptr) {
            EXPECT_NE(printed.find(c.report), std::string::npos) << printed;
        }
    }
    set_item_int(list, "c", kAttrCheckSensitive, 1);
}

TEST_F(TrailValues, AnEnteredGroupLineExpandsOrCollapsesItsGroup)
{
    const db_handle list = find("lst");
    ASSERT_EQ(_ui_attr_modify_int(list, kAttrLastEnteredItemId, kFirstGroupEntry), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_entered_group(list), 0);
    EXPECT_EQ(take(), " `g`\n");
    const auto expanded = [&] {
        int32_t value = -7;
        ui_attr_slot slots[] = {reinterpret_cast<ui_attr_slot>("g"), kAttrExpanded,
                                      reinterpret_cast<ui_attr_slot>(&value), 0};
        EXPECT_EQ(_ui_krn_class_do_voperation(list, kOpGroupInquire, slots), 0);
        return value;
    };
    // The line is the same for both actions and carries just the group's name; the action passed
    // to the reader decides between expanding and collapsing. Expanding comes first, so that the
    // collapse has something to undo.
    for (const auto& [action, state] : {std::pair{UI_ACTION_EXPAND, 1}, std::pair{UI_ACTION_COLLAPSE, 0}}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(uitrl::_ui_trl_get_entered_group(list, action, u"`g`"), 0);
        EXPECT_EQ(expanded(), state);
    }
    EXPECT_EQ(uitrl::_ui_trl_get_entered_group(list, UI_ACTION_EXPAND, nullptr), -1);
}

TEST_F(TrailValues, ALinkLineSetsTheItemItsGroupAndTheLink)
{
    const db_handle list = find("lst");
    // A List takes a link only from a trail being played.
    _ui_krn_set_trail_playing_func(playing);
    ASSERT_EQ(_ui_krn_class_modify(list, kAttrLink, "http://x", 1), 0);
    // For an item the line holds the name and the link. For a group heading the item's name is
    // empty and the group's name is put between, which gives three strings.
    for (const auto& [entry, line] : {std::pair{0, " `a` \\\n `http://x`\n"},
                                      std::pair{kFirstGroupEntry, " `` \\\n `g` \\\n `http://x`\n"}}) {
        ASSERT_EQ(_ui_attr_modify_int(list, kAttrLastEnteredItemId, entry), 0);
        ASSERT_EQ(uitrl::_ui_trl_put_link(list), 0);
        EXPECT_EQ(take(), line);
    }

    struct Case {
        const char16_t* data;
        int result;
        const char* item;
        const char* link;
    };
    // The number of strings must fit the first one: a known item takes a link, an empty one a
    // group and a link. The refused lines still leave b as the entered item, because it is set
    // before the rest is judged, while the link keeps two from the last accepted line.
    const Case cases[] = {
        {u"`b` `one`", 0, "b", "one"},
        {u"`` `g` `two`", 0, "", "two"},           // an item outside the names names its group
        {u"`b` `g` `three`", -1, "b", "two"},      // a group only for an item outside the names
        {u"`b`", -1, "b", "two"},                  // no link
        {u"`b` `x` `y` `z`", -1, "b", "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.data));
        testing::internal::CaptureStderr();
        EXPECT_EQ(uitrl::_ui_trl_get_link(list, UI_ACTION_LINK, c.data), c.result);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(text_of(list, kAttrLastEnteredItem), c.item);
        EXPECT_EQ(text_of(list, kAttrLink), c.link);
    }
    _ui_krn_set_trail_playing_func(nullptr);
}

// Only menus open from a trail line: another kind is reported.
TEST_F(TrailValues, AnOpenLineForAComponentThatIsNoMenuIsRefused)
{
    testing::internal::CaptureStderr();
    // The reader is given a spin box and no data. The report checked below speaks of the
    // component's type, which shows that the kind of component is the reason for the refusal and
    // not the missing data.
    EXPECT_EQ(uitrl::_ui_trl_get_open(find("whole"), UI_ACTION_OPEN, nullptr), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_trl_get_open - error getting type of component: whole"), std::string::npos) << printed;
}

} // namespace trail_value_tests
