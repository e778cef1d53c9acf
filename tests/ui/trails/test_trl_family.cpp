// The trail reader and writer family on live components of the started
// toolkit: drop records and their drag data, the drop-type check, lists'
// select-all, the Tree key numbering, cells, registered values and a
// RadioGroup's Select line written and read back through the start's
// trail.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "tests/ui/trails/trail_capture.h"
#include "ui/commands/cmd_replay.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_family.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace trail_family_tests {

using namespace trail_capture;

constexpr int32_t kAttrWidth = 70;
constexpr int32_t kAttrHeight = 71;
constexpr int32_t kAttrSelectedNames = 72;
constexpr int32_t kAttrLastKeyPressed = 478;
constexpr int32_t kAttrValidDropTypes = 404;
constexpr int32_t kAttrTrailOutput = 203;
constexpr int32_t kAttrInteger = 115;

// The lines a reader takes.
int s_source_calls = 0;
// Each call is counted, so a test can tell whether a reader asked for a further line. The line
// handed out is a whole action of its own, so a reader that takes it as data has eaten the next
// action.
const char16_t* counted_source()
{
    ++s_source_calls;
    return u"~ Activate `d` `b`";
}

// Copies the names into strings, so the result stays valid when a later step changes the
// attribute. A count of zero or below leaves the loop unentered and gives an empty vector.
std::vector<std::string> names_of(db_handle component, int32_t attribute)
{
    const char* const* names = nullptr;
    const int count = _ui_attr_retrieve(component, attribute, &names);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(names[i]);
    return out;
}


// The tests share one device, fam, which lives on in the toolkit between them, so whatever a test
// sets on its components is still there for the next. SetUp restores the button's size, the
// captured text, the counter and the line sink and source; a test that depends on another
// attribute sets it itself.
class TrailFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        // The lookup fails just while the device has not been created, so the dialog is built and
        // activated by the first test that runs and found by those after it.
        if (_ui_krn_mgr_find_component("fam", "fam") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string("fam", "fam",
                                                   "(Dialog fam (Components (PushButton b) (List lst)"
                                                   " (RadioGroup radio))"
                                                   " (Resources (lst.Names \"a\" \"b\" \"c\")"
                                                   " (lst.SelectionPolicy 3)"
                                                   " (radio.Names \"x\" \"y\")"
                                                   " (.Layout (Grid (Rows 1 1 1) (Cols 1) b lst radio))))\n"),
                      0);
            ASSERT_EQ(ui_modify("fam", "fam", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
            ASSERT_EQ(ui_activate_device("fam"), 0);
        }
        m_button = _ui_krn_mgr_find_component("fam", "b");
        ASSERT_NE(m_button, DB_HANDLE_ERROR);
        // The size fixes the scale for the drop positions. With 200 by 100 pixels, a pointer at
        // 50, 25 is 250 thousandths along both sides, and 500 500 in a record is the pixel 100,
        // 50. Changing either number changes the expected records.
        ASSERT_EQ(_ui_attr_modify_int(m_button, kAttrWidth, 200), 0);
        ASSERT_EQ(_ui_attr_modify_int(m_button, kAttrHeight, 100), 0);
        written().clear();
        s_source_calls = 0;
        _ui_trail_set_line_sink(capture);
        _ui_trail_set_line_source(counted_source);
    }
    void TearDown() override
    {
        // The sink and the source are global to the toolkit, so the file writer is put back and
        // the counting source removed; otherwise later tests would write into the captured text
        // and read the counted line.
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        _ui_trail_set_line_source(nullptr);
        (void)uiplat::_ui_dnd_set_type(0);
    }

    db_handle m_button = DB_HANDLE_ERROR;
};

// The leading 5 counts the values after it: x and y in thousandths of the button, the zone 3, the
// modifiers 2 and the data type 1 for text. The text itself follows the counted values on a
// continued line.
TEST_F(TrailFamily, AFiveValueDropRecordWithTextReadsBackPositionZoneModifiersAndText)
{
    uiplat::_ui_dnd_set_pointer_pos({50, 25});
    uiplat::_ui_dnd_set_drop_zone(3);
    uiplat::_ui_dnd_set_modifiers(2);
    ASSERT_EQ(uiplat::_ui_dnd_set_data(1, u"dropped text"), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_drop(m_button), 0);
    EXPECT_EQ(narrow(written()), " 5 250 250 3 2 1 \\\n `dropped text`\n");

    // Forget the state, then read the record back without its line feeds.
    uiplat::_ui_dnd_set_pointer_pos({0, 0});
    // Zone, modifiers and data type are all set to values other than the recorded ones, so the
    // checks further down can pass only if the reader has set the state from the record.
    uiplat::_ui_dnd_set_drop_zone(0);
    uiplat::_ui_dnd_set_modifiers(0);
    ASSERT_EQ(uiplat::_ui_dnd_set_type(0), 0);
    // The text stands on the same line as the numbers here, without the backslash and line feed
    // the writer put between them. The reader therefore has all it needs, and the source count at
    // the end must still be 0.
    const std::u16string line = u"5 250 250 3 2 1 `dropped text`";
    const char16_t* cursor = line.c_str();
    uitrl::trl_drop_record record;
    ASSERT_EQ(uitrl::_ui_trl_get_drop_position(m_button, &cursor, &record), 0);
    ui_point pointer{};
    ASSERT_EQ(uiplat::_ui_dnd_get_pointer_pos(&pointer), 0);
    EXPECT_EQ(pointer.x, 50);
    EXPECT_EQ(pointer.y, 25);
    EXPECT_EQ(uiplat::_ui_dnd_get_drop_zone(), 3);
    EXPECT_EQ(uiplat::_ui_dnd_get_modifiers(), 2);
    EXPECT_EQ(record.count, 5);
    char16_t* text = nullptr;
    ASSERT_EQ(uiplat::_ui_dnd_get_data(&text), 0);
    EXPECT_EQ(std::u16string(text), u"dropped text");
    // The text obtained from the drag state is the caller's to release, with freemem.
    freemem(text);
    EXPECT_EQ(s_source_calls, 0);
}

// The first number selects the layout. Three values are x, y and type, four add the zone, five the
// modifiers, and seven also carry a second point, the item's. The last value is the data type in
// each, here 0 so that no data has to follow. Counts of 2, 6 and 8 and a line without numbers give
// -1.
TEST_F(TrailFamily, DropRecordsOfThreeFourFiveAndSevenValuesReadOthersAreRefused)
{
    struct Case {
        const char16_t* line;
        int result;
        ui_point pointer;
        int32_t zone;
        int32_t modifiers;
    };
    // In the three-value form the point is in pixels and is taken as it stands: 40, 30 near the
    // upper left of the 200 by 100 button gives zone 1, and 150, 80 near the lower right gives 9.
    // The longer forms are scaled, so 100 900 becomes 100 * 200 / 1000 = 20 and 900 * 100 / 1000 =
    // 90. Where the record has no modifiers, 0 is expected.
    const Case cases[] = {
        {u"3 40 30 0", 0, {40, 30}, 1, 0},            // pixels; the zone from the point
        {u"3 150 80 0", 0, {150, 80}, 9, 0},
        {u"4 500 500 7 0", 0, {100, 50}, 7, 0},      // thousandths, zone
        {u"5 100 900 9 4 0", 0, {20, 90}, 9, 4},     // and modifiers
        {u"7 500 500 250 750 1 2 0", 0, {100, 50}, 1, 2},
        {u"6 1 2 3 4 5 0", -1, {}, 0, 0},
        {u"8 1 2 3 4 5 6 7 0", -1, {}, 0, 0},
        {u"2 1 0", -1, {}, 0, 0},
        {u"`not numbers`", -1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.line));
        // No case expects -1, -1, so a reader that returns 0 without setting the pointer is
        // caught. Without this, the seven-value case could pass on an earlier case's point, as the
        // four-value case also ends at 100, 50.
        uiplat::_ui_dnd_set_pointer_pos({-1, -1});
        const char16_t* cursor = c.line;
        uitrl::trl_drop_record record;
        testing::internal::CaptureStderr();
        EXPECT_EQ(uitrl::_ui_trl_get_drop_position(m_button, &cursor, &record), c.result);
        (void)testing::internal::GetCapturedStderr();
        // For a refused record the result alone is checked; what the drag state holds afterwards
        // is not part of this test.
        if (c.result != 0)
            continue;
        ui_point pointer{};
        ASSERT_EQ(uiplat::_ui_dnd_get_pointer_pos(&pointer), 0);
        EXPECT_EQ(pointer.x, c.pointer.x);
        EXPECT_EQ(pointer.y, c.pointer.y);
        EXPECT_EQ(uiplat::_ui_dnd_get_drop_zone(), c.zone);
        EXPECT_EQ(uiplat::_ui_dnd_get_modifiers(), c.modifiers);
        EXPECT_EQ(record.has_item, record.count == 7 ? 1 : 0);
    }
    // The loop checks just whether an item point is present, so its numbers are checked here. They
    // stay in thousandths: the record holds 250 and 750, not the pixels 50 and 75, while the
    // pointer from the same line is scaled.
    const char16_t* cursor = u"7 500 500 250 750 1 2 0";
    uitrl::trl_drop_record record;
    ASSERT_EQ(uitrl::_ui_trl_get_drop_position(m_button, &cursor, &record), 0);
    EXPECT_EQ(record.item.x, 250);
    EXPECT_EQ(record.item.y, 750);
    EXPECT_EQ(s_source_calls, 0);
}

// The attribute is a set of bits and the drag's type must be among them. The line carries type 1,
// text: against 2 it is refused, against 1 | 2 it is accepted, and against 4 it is refused again.
// The last value stays on the shared button.
TEST_F(TrailFamily, ADropFailsOnAComponentWhoseDropTypesLackTheDragsType)
{
    const char16_t* line = u"5 500 500 1 0 1 `words`";
    ASSERT_EQ(_ui_attr_modify_int(m_button, kAttrValidDropTypes, 2), 0); // images only
    EXPECT_EQ(_ui_krn_trl_get_drop(m_button, UI_ACTION_DROP, line), -1);
    ASSERT_EQ(_ui_attr_modify_int(m_button, kAttrValidDropTypes, 1 | 2), 0);
    EXPECT_EQ(_ui_krn_trl_get_drop(m_button, UI_ACTION_DROP, line), 0);
    // Through the kernel's reader of the component's class.
    ASSERT_EQ(_ui_attr_modify_int(m_button, kAttrValidDropTypes, 4), 0);
    EXPECT_EQ(_ui_krn_read_trail_data(m_button, UI_ACTION_DROP, line), -1);
}

// For type 0, and for type 2 with no image held, the writer must not announce a continuation. The
// pointer 100, 50 is the middle of the button, hence 500 500, and the type is the last number
// before the line end.
TEST_F(TrailFamily, ADropWithoutDataEndsItsLineAfterTheArray)
{
    uiplat::_ui_dnd_set_pointer_pos({100, 50});
    uiplat::_ui_dnd_set_drop_zone(9);
    uiplat::_ui_dnd_set_modifiers(0);
    for (int32_t kind : {0, 2}) { // none, and an image the state does not hold
        SCOPED_TRACE(kind);
        written().clear();
        ASSERT_EQ(uiplat::_ui_dnd_set_type(kind), 0);
        ASSERT_EQ(_ui_krn_trl_put_drop(m_button), 0);
        EXPECT_EQ(narrow(written()), " 5 500 500 9 0 " + std::to_string(kind) + "\n");
        // Read back, the next line stays the next action's.
        const std::u16string line = written();
        const char16_t* cursor = line.c_str();
        // The written line is read with its leading blank and line feed still on it, and with no
        // record to fill, which the reader accepts. A reader that expected image data after type 2
        // would call the source and take the next action's line.
        EXPECT_EQ(uitrl::_ui_trl_get_drop_position(m_button, &cursor, nullptr), 0);
        EXPECT_EQ(uiplat::_ui_dnd_get_type(), kind);
        EXPECT_EQ(s_source_calls, 0);
    }
}

// The key last pressed decides the form. After Ctrl+A the count -1 stands for all the names and no
// names follow; after any other key, as here Ctrl+Shift+A, the count and the names of the
// selection are written.
TEST_F(TrailFamily, AListWritesMinusOneAfterCtrlAAndReadsItBackAsEveryName)
{
    const db_handle list = _ui_krn_mgr_find_component("fam", "lst");
    ASSERT_NE(list, DB_HANDLE_ERROR);
    // No key event runs in this test, so the attribute the writer looks at is set directly.
    ASSERT_EQ(_ui_attr_modify_int(list, kAttrLastKeyPressed, static_cast<int32_t>(UI_KEY_CTRL | u'A')), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_group_selected_names(list), 0);
    EXPECT_EQ(narrow(written()), " -1\n");
    EXPECT_EQ(uitrl::_ui_trl_get_group_selected_names(list, UI_ACTION_SELECT, u"-1"), 0);
    EXPECT_EQ(names_of(list, kAttrSelectedNames), (std::vector<std::string>{"a", "b", "c"}));
    // Another key writes the selection itself.
    written().clear();
    ASSERT_EQ(_ui_attr_modify_int(list, kAttrLastKeyPressed, static_cast<int32_t>(UI_KEY_CTRL | UI_KEY_SHIFT | u'A')),
              0);
    ASSERT_EQ(uitrl::_ui_trl_get_group_selected_names(list, UI_ACTION_SELECT, u"2 `c` `a`"), 0);
    ASSERT_EQ(uitrl::_ui_trl_put_group_selected_names(list), 0);
    // Just the count is compared, so the test does not depend on the order in which the list gives
    // back the names c and a.
    EXPECT_EQ(narrow(written()).substr(0, 3), " 2 ");
}

// The table is indexed by the key and holds its number in the trail. It is a rearrangement of 0 to
// 31 with no number used twice, which is why the way back exists for each key. Only the low five
// bits are renumbered and higher ones pass through: 13 | 0x20 is 45 and is written as 1 | 0x20,
// 33.
TEST_F(TrailFamily, TheTreeKeyRenumberingRoundTrips)
{
    const int32_t written_as[32] = {0,  2,  3,  4,  6,  7,  8,  9,  5,  14, 10, 11, 12, 1,  13, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int32_t key = 0; key < 32; ++key) {
        for (int32_t upper : {0, 0x20, 0x1000}) {
            SCOPED_TRACE(key | upper);
            EXPECT_EQ(uitrl::_ui_trl_tree_key_to_trail(key | upper), written_as[key] | upper);
            EXPECT_EQ(uitrl::_ui_trl_tree_key_from_trail(written_as[key] | upper), key | upper);
        }
    }
    EXPECT_EQ(uitrl::_ui_trl_tree_key_to_trail(13), 1);
}

// A get-cell operation that answers the names a test puts here.
const char* s_row = nullptr;
const char* s_column = nullptr;
// The class's own operation function while fake_cell stands in its place. It must be set before
// the swap, since fake_cell forwards to it each operation other than 2999.
KrnOperationFn* s_real_operation = nullptr;
int fake_cell(db_handle component, int32_t operation, void* arguments)
{
    if (operation != 2999)
        return s_real_operation(component, operation, arguments);
    // The first two slots hold the addresses of the writer's own variables for the row and the
    // column, passed as integers, so each is turned back into a pointer before the name is stored
    // through it.
    auto* slots = static_cast<ui_attr_slot*>(arguments);
    *reinterpret_cast<const char**>(static_cast<intptr_t>(slots[0])) = s_row;
    *reinterpret_cast<const char**>(static_cast<intptr_t>(slots[1])) = s_column;
    return 0;
}

TEST_F(TrailFamily, ACellWriterWithoutACellEndsTheLineWithNoValues)
{
    // The method table belongs to the button's class and not to the one button, so the replacement
    // holds for all components of that class until the last line of the test puts the real
    // function back.
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(_ui_krn_get_class_key(m_button));
    ASSERT_NE(methods, nullptr);
    s_real_operation = methods->do_operation;
    methods->do_operation = fake_cell;
    s_row = nullptr;
    s_column = "c1";
    // From the swap on, the checks are EXPECT and not ASSERT: a failing ASSERT would leave the
    // test at once and skip the restoring of the class's function.
    EXPECT_EQ(uitrl::_ui_trl_put_cell(m_button, 2999, uitrl::TRL_END_LINE), 0);
    // One missing name is enough to count as no cell, even with a column of c1. The line must
    // still be ended, or the next action would be written onto it.
    EXPECT_EQ(narrow(written()), "\n");
    written().clear();
    s_row = "r1";
    EXPECT_EQ(uitrl::_ui_trl_put_cell(m_button, 2999, uitrl::TRL_END_LINE), 0);
    EXPECT_EQ(narrow(written()), " 2 `r1` `c1`\n");
    methods->do_operation = s_real_operation;
}

TEST_F(TrailFamily, AFailedSetOfIntegerIsLetPassAndReadingGoesOn)
{
    // A test class registration: Integer, then the selection, for Arm.
    const int32_t class_id = _ui_krn_get_class_id(_ui_krn_mgr_find_component("fam", "lst"));
    const db_handle list = _ui_krn_mgr_find_component("fam", "lst");
    // The order of the attributes is the order of their values on the line. For 7 1 `b` the 7 goes
    // to Integer, which the List does not take, and 1 `b` is the count and the name of the
    // selection, which must be read from the right place although the first set failed.
    const int32_t attributes[] = {kAttrInteger, kAttrSelectedNames};
    ASSERT_EQ(uitrl::_ui_trail_register_class_action(class_id, UI_ACTION_ARM, 2, attributes), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(uitrl::_ui_trail_read_class_action_attrs(list, UI_ACTION_ARM, u"7 1 `b`"), 0);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(names_of(list, kAttrSelectedNames), std::vector<std::string>{"b"});
    // A value missing at the end of the trail stops with -1.
    _ui_trail_set_line_source(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(uitrl::_ui_trail_read_class_action_attrs(list, UI_ACTION_ARM, u"7"), -1);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(names_of(list, kAttrSelectedNames), std::vector<std::string>{"b"});
}


// The line the start's trail writes for the component's action, from
// its head on ("" when none was written).
std::string trail_line_of(const char* device, db_handle component, int32_t action, const char* head)
{
    // The fixture's capturing sink is replaced by the real writer here, because the line has to go
    // through the output file. The source is cleared too, as no line is to be read while writing.
    _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
    _ui_trail_set_line_source(nullptr);
    uitrl::_tc_reset();
    uitrl::_ui_trail_output_reset();
    ScratchDir dir;
    const std::string path = dir / "line.txt";
    std::string line;
    // The steps depend on each other and stop at the first failure: the file is named, the output
    // started, trail output turned on for the device, and then the action is written. Any failure
    // leaves the line empty, which the caller's comparison with the full text reports.
    if (uitrl::_ui_trail_set_output_file(path.c_str()) == 0 && uitrl::_ui_trail_output_start("app") == 0 &&
        ui_modify(device, device, kAttrTrailOutput, 1) == 0 && _ui_krn_trail_write_action(component, action) == 0) {
        uitrl::_tc_reset();
        const std::string text = read_all(path);
        // The rest of the file from the head on is taken, not just one line, so the caller's exact
        // comparison also shows that nothing was written after the action.
        if (text.find(head) != std::string::npos)
            line = text.substr(text.find(head));
    }
    // Reached on success and failure alike, so that recording is off before the caller changes the
    // component or reads the line back.
    uitrl::_ui_trail_output_reset();
    (void)uitrl::_ui_trail_set_output_enabled(0);
    return line;
}

// Reads the trail line (without its line end) as a replay does; the
// component and action it names go to the out-parameters.
int read_trail_line(const std::string& line, db_handle* component, int32_t* action)
{
    // Each char becomes one UTF-16 unit, which is right for the plain ASCII lines used here but
    // would not decode UTF-8.
    const std::u16string wide(line.begin(), line.end());
    unsigned char value[UI_COMMAND_VALUE_SIZE] = {};
    unsigned char event[UI_COMMAND_VALUE_SIZE] = {};
    void* command = nullptr;
    // Parsing does more than split the line: the data after the component and the action is set on
    // the component, and that is the effect the tests look for. The value, command and event are
    // required as outputs but not used further.
    return _ui_krn_trail_parse_action_line(wide.c_str(), component, action, value, &command, event);
}

// The Select line the start's trail writes selects the name again when it
// is read back.
TEST_F(TrailFamily, ARadioGroupsSelectLineReadsBackAndSelects)
{
    const db_handle radio = _ui_krn_mgr_find_component("fam", "radio");
    ASSERT_NE(radio, DB_HANDLE_ERROR);
    const char* const chosen[] = {"y"};
    ASSERT_EQ(_ui_krn_class_modify(radio, kAttrSelectedNames, chosen, 1), 0);
    const std::string line = trail_line_of("fam", radio, UI_ACTION_SELECT, "~ Select");
    EXPECT_EQ(line, "~ Select `fam` `radio` 1 `y`\n");
    // The selection is moved to x first, so that y afterwards can only have come from the line.
    const char* const other[] = {"x"};
    ASSERT_EQ(_ui_krn_class_modify(radio, kAttrSelectedNames, other, 1), 0);
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    // The line feed is cut off, as the parser is given lines without one. For an empty line the
    // length wraps round, and substr still gives an empty string.
    EXPECT_EQ(read_trail_line(line.substr(0, line.size() - 1), &component, &action), 0);
    EXPECT_EQ(component, radio);
    EXPECT_EQ(action, UI_ACTION_SELECT);
    EXPECT_EQ(names_of(radio, kAttrSelectedNames), std::vector<std::string>{"y"});
}

// An OptionMenu's Trigger line carries the item the pointer or a key
// entered in its open list; read back, it gives that item's index, and a
// name that is not one of the menu's items enters none.
TEST_F(TrailFamily, AnOptionMenusTriggerLineReadsBackTheEnteredItemsIndex)
{
    constexpr int32_t kAttrLastEnteredItem = 346;
    constexpr int32_t kAttrLastEnteredItemId = 347;
    // This menu has a device of its own, created once and found again later in the same way as
    // fam.
    if (_ui_krn_mgr_find_component("famopt", "famopt") == DB_HANDLE_ERROR) {
        ASSERT_EQ(ui_create_device_from_string("famopt", "famopt",
                                               "(Dialog famopt (Components (OptionMenu opt))"
                                               " (Resources (opt.Names \"a\" \"b\" \"c\")"
                                               " (opt.Labels \"A\" \"B\" \"C\")"
                                               " (.Layout (Grid (Rows 1) (Cols 1) opt))))\n"),
                  0);
        ASSERT_EQ(ui_modify("famopt", "famopt", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
        ASSERT_EQ(ui_activate_device("famopt"), 0);
    }
    const db_handle menu = _ui_krn_mgr_find_component("famopt", "opt");
    ASSERT_NE(menu, DB_HANDLE_ERROR);
    // The name and the index are set together, as c is item 2 counting from 0. The line carries
    // just the name, so the reader has to work the index out from the menu's items.
    ASSERT_EQ(_ui_attr_modify_str(menu, kAttrLastEnteredItem, "c"), 0);
    ASSERT_EQ(_ui_attr_modify_int(menu, kAttrLastEnteredItemId, 2), 0);
    const std::string line = trail_line_of("famopt", menu, UI_ACTION_TRIGGER, "~ Trigger");
    EXPECT_EQ(line, "~ Trigger `famopt` `opt` `c`\n");
    // Entering item a with index 0 before the read makes the later 2 proof that the reader looked
    // c up.
    ASSERT_EQ(_ui_attr_modify_str(menu, kAttrLastEnteredItem, "a"), 0);
    ASSERT_EQ(_ui_attr_modify_int(menu, kAttrLastEnteredItemId, 0), 0);
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    ASSERT_EQ(read_trail_line(line.substr(0, line.size() - 1), &component, &action), 0);
    EXPECT_EQ(component, menu);
    EXPECT_EQ(action, UI_ACTION_TRIGGER);
    EXPECT_EQ(_ui_attr_retrieve_int(menu, kAttrLastEnteredItemId), 2);
    // A line naming an item the menu does not have enters none.
    (void)read_trail_line("~ Trigger `famopt` `opt` `zz`", &component, &action);
    // Either a null or another text passes, since EXPECT_STRNE treats null as different from any
    // string. The index -1 is what says that no item is entered.
    EXPECT_STRNE(static_cast<const char*>(_ui_attr_retrieve_ptr(menu, kAttrLastEnteredItem)), "zz");
    EXPECT_EQ(_ui_attr_retrieve_int(menu, kAttrLastEnteredItemId), -1);
}

} // namespace trail_family_tests

namespace trail_kinds_tests {

using namespace trail_capture;

constexpr int32_t kAttrTrailOutput = 203;
constexpr int32_t kAttrSelectedNames = 72;
constexpr int32_t kAttrXPos = 21;
constexpr int32_t kAttrYPos = 22;
constexpr int32_t kAttrWidth = 70;
constexpr int32_t kAttrHeight = 71;
constexpr int32_t kAttrHtmlAction = 325;
constexpr int32_t kAttrHtmlId = 557;
constexpr int32_t kAttrPowerState = 460;


// What the kinds' callbacks saw, in order: the callback's tag and the
// state it found.
std::vector<std::string>& fired()
{
    // One list for the whole process, as the callbacks are plain functions and cannot reach a
    // fixture's members. SetUp clears it for each test.
    static std::vector<std::string> list;
    return list;
}

std::string first_name(db_handle component, int32_t attribute)
{
    const char* const* names = nullptr;
    return _ui_attr_retrieve(component, attribute, &names) > 0 ? names[0] : "";
}

// The tag given at registration tells the callbacks apart: 1 is the tab's Select, 2 the button's
// Activate, 3 the dialog's Move and 4 its Resize. The state is read while the callback runs, so
// entries such as 1 p2, 3 90,60 or 4 120,80 360x260 also prove that a replay sets the state before
// it fires the action.
int note(intptr_t tag, intptr_t)
{
    const db_handle dialog = _ui_krn_mgr_find_component("kinds", "kinds");
    const db_handle tab = _ui_krn_mgr_find_component("kinds", "t");
    std::string seen = std::to_string(tag);
    if (tag == 1)
        seen += " " + first_name(tab, kAttrSelectedNames);
    if (tag >= 3)
        seen += " " + std::to_string(_ui_attr_retrieve_int(dialog, kAttrXPos)) + "," +
                std::to_string(_ui_attr_retrieve_int(dialog, kAttrYPos));
    if (tag == 4)
        seen += " " + std::to_string(_ui_attr_retrieve_int(dialog, kAttrWidth)) + "x" +
                std::to_string(_ui_attr_retrieve_int(dialog, kAttrHeight));
    fired().push_back(seen);
    return 0;
}

// The end of a trail ends the process unless something listens for it.
int trail_ended(intptr_t, intptr_t)
{
    return 0;
}

// One device, kinds, serves all the tests, with its callbacks added when it is created. SetUp
// returns the trail to rest, turns trail output on for the dialog and empties the fired list last,
// so that nothing from the preparation is counted.
class TrailKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        // The static makes the registration happen once in the process, however many tests run.
        // Its result is kept, so if it failed, each later SetUp stops at the assertion too.
        static const bool listening = [] {
            return _ui_krn_loop_global_add_action(56, trail_ended, 0, 0) == 0; // TRAIL_END
        }();
        ASSERT_TRUE(listening);
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        if (_ui_krn_mgr_find_component("kinds", "kinds") == DB_HANDLE_ERROR) {
            const char* text =
                "(Dialog kinds (Components (SubLayout l) (PushButton go) (Label lbl))"
                " (Resources (.MaximizeButton True)"
                " (.Layout (Grid (Rows 1 1 1) (Cols 1) l go lbl))))\n"
                "(Layout l (Components (Tab t p1 p2)) (Resources (.Layout (Grid (Rows 1) (Cols 1) t))))\n"
                "(Layout p1 (Components (PushButton a)) (Resources (.Layout (Grid (Rows 1) (Cols 1) a))))\n"
                "(Layout p2 (Components (PushButton b)) (Resources (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
            ASSERT_EQ(ui_create_device_from_string("kinds", "kinds", text), 0);
            ASSERT_EQ(ui_modify("kinds", "kinds", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
            ASSERT_EQ(ui_activate_device("kinds"), 0);
            ASSERT_EQ(ui_add_action("kinds", "t", UI_ACTION_SELECT, note, 1, 0), 0);
            ASSERT_EQ(ui_add_action("kinds", "go", UI_ACTION_ACTIVATE, note, 2, 0), 0);
            ASSERT_EQ(ui_add_action("kinds", "kinds", UI_ACTION_MOVE, note, 3, 0), 0);
            ASSERT_EQ(ui_add_action("kinds", "kinds", UI_ACTION_RESIZE, note, 4, 0), 0);
        }
        m_dialog = _ui_krn_mgr_find_component("kinds", "kinds");
        m_tab = _ui_krn_mgr_find_component("kinds", "t");
        ASSERT_NE(m_tab, DB_HANDLE_ERROR);
        ASSERT_EQ(ui_modify("kinds", "kinds", kAttrTrailOutput, 1), 0);
        fired().clear();
    }
    void TearDown() override
    {
        // Both directions are ended, input and playing first and then output, so that the next
        // test starts with no trail being read or written.
        uicmd::_ui_trail_input_reset();
        uitrl::_tc_reset();
        _ui_krn_set_trail_playing(0);
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
    }
    std::string started()
    {
        const std::string path = m_dir / "out.txt";
        // EXPECT is used because a function that returns a value cannot contain ASSERT.
        EXPECT_EQ(uitrl::_ui_trail_set_output_file(path.c_str()), 0);
        EXPECT_EQ(uitrl::_ui_trail_output_start("app"), 0);
        return path;
    }
    // Setting the selection does not call the Select callback, so a test fires the action itself
    // afterwards, as it does after place. That is why four fired actions give exactly four
    // entries.
    void select_page(const char* page)
    {
        const char* const names[] = {page};
        ASSERT_EQ(_ui_krn_class_modify(m_tab, kAttrSelectedNames, names, 1), 0);
    }
    void place(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        const ui_rect rectangle{x, y, width, height};
        const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(&rectangle), 0};
        ASSERT_EQ(_ui_krn_class_do_voperation(m_dialog, 2297, const_cast<ui_attr_slot*>(arguments)), 0);
    }

    ScratchDir m_dir;
    db_handle m_dialog = DB_HANDLE_ERROR;
    db_handle m_tab = DB_HANDLE_ERROR;
};

// The session is recorded once, the dialog is put into another state, and the trail is then played
// through the same reading and firing steps. Comparing the two lists of callback entries checks
// the order of the actions and the state at each of them, not just the final result.
TEST_F(TrailKinds, ARecordedTabButtonAndDialogSessionReplaysTheSameCallbacksAndGeometry)
{
    const std::string path = started();
    select_page("p2");
    (void)_ui_krn_fire_action_flag(m_tab, UI_ACTION_SELECT, 1);
    (void)_ui_krn_fire_action_flag(_ui_krn_mgr_find_component("kinds", "go"), UI_ACTION_ACTIVATE, 1);
    place(90, 60, 320, 240);
    (void)_ui_krn_fire_action_flag(m_dialog, UI_ACTION_MOVE, 1);
    place(120, 80, 360, 260);
    (void)_ui_krn_fire_action_flag(m_dialog, UI_ACTION_RESIZE, 1);
    // A copy, because the list behind fired is cleared before the replay fills it again.
    const std::vector<std::string> recorded = fired();
    ASSERT_EQ(recorded.size(), 4u);
    const std::string trail = read_all(path);
    EXPECT_NE(trail.find("~ Select `kinds` `t` 1 `p2`\n"), std::string::npos) << trail;

    // Back to the start, then the trail plays.
    (void)uitrl::_ui_trail_set_output_enabled(0);
    // Recording has just been turned off, so these changes and the replay do not reach the file
    // that is about to be read. Page, position and size all differ from the end of the recording,
    // so the final checks rest on the replay.
    select_page("p1");
    place(10, 10, 200, 150);
    fired().clear();
    ASSERT_EQ(uicmd::_ui_trail_set_input_file(path.c_str()), 0);
    ASSERT_EQ(uicmd::_ui_trail_input_start(), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The replay ends when the trail is no longer playing. The limit of 20 rounds, well above the
    // four recorded actions, keeps a trail that does not end from hanging the test.
    for (int guard = 0; guard < 20 && _ui_krn_trail_is_playing() != 0; ++guard) {
        db_handle component = DB_HANDLE_ERROR;
        int32_t action = 0;
        void* command = nullptr;
        void* context = nullptr;
        unsigned char event[UI_COMMAND_VALUE_SIZE] = {};
        // The reader gives the command before the context, while the firing function takes the
        // context first. Both are void pointers, so the compiler would not notice them exchanged.
        // A result of 0 means there is no action to fire in this round.
        if (uicmd::_ui_trail_read_next_action(&component, &action, &command, &context, event) != 0)
            (void)_ui_krn_fire_action_event(component, action, context, command, event);
        for (int pending = 0; pending < 8; ++pending)
            (void)_ui_krn_process_queued_action();
    }
    (void)testing::internal::GetCapturedStdout();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fired(), recorded) << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrXPos), 120);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrYPos), 80);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrWidth), 360);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrHeight), 260);
    EXPECT_EQ(first_name(m_tab, kAttrSelectedNames), "p2");
}

TEST_F(TrailKinds, ALinkClickInALabelWritesItsIdAndActionAndPowerItsState)
{
    const std::string path = started();
    const db_handle label = _ui_krn_mgr_find_component("kinds", "lbl");
    // The id and the action are set directly, as no click takes place. The writer puts the id on
    // the first line and the action on a continued one.
    ASSERT_EQ(_ui_attr_modify(label, kAttrHtmlId, "lnk", 0), 0);
    ASSERT_EQ(_ui_attr_modify(label, kAttrHtmlAction, "open", 0), 0);
    EXPECT_EQ(_ui_krn_trail_write_action(label, UI_ACTION_HTML_ACTIVATE), 0);
    const db_handle desktop = _ui_krn_get_desktop();
    // The desktop is not part of the kinds dialog, so trail output has to be turned on for it
    // separately. In its line the same name stands for both device and component.
    ASSERT_EQ(_ui_attr_modify_int(desktop, kAttrTrailOutput, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(desktop, kAttrPowerState, 2), 0);
    EXPECT_EQ(_ui_krn_trail_write_action(desktop, UI_ACTION_POWER), 0);
    const std::string trail = read_all(path);
    EXPECT_NE(trail.find("~ HTMLActivate `kinds` `lbl` `lnk` \\\n `open`\n"), std::string::npos) << trail;
    EXPECT_NE(trail.find("~ Power `UI Desktop` `UI Desktop` 2\n"), std::string::npos) << trail;
}

} // namespace trail_kinds_tests
