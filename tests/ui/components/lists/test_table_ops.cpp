// The Table's operations as an application and the toolkit send them at
// display kind 0: the arguments checked and resolved with the Table's
// messages, rows and cells reached by name and by index, the forwarding to
// cell components, the obsolete operations, the five cell positions, the
// text under a point and the toolkit's private requests.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/database/db_key.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_operation.h"
#include "ui/loop/loop_dispatch.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

// Slots are integers, so names, index arrays and output addresses pass through here on their way
// to an operation. Only the address travels: the object must live until the call returns, and its
// const is lost with its type.
ui_attr_slot arg_of(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

// The actions the callbacks heard, in order: "S<closing>" Select, "RB"
// RButtonArm.
std::string& ops_heard()
{
    // Callbacks get no fixture pointer, so they and the tests share this one string. It outlives
    // each test, which is why SetUp has to clear it.
    static std::string text;
    return text;
}

// The two arguments are those given at registration, the Table's handle and the action's number.
// ATTR_CLOSING is read during the callback, so the log keeps its value at that moment: "S1 " for a
// Select heard while it is 1.
int ops_hear(intptr_t table, intptr_t action)
{
    if (action == UI_ACTION_SELECT)
        ops_heard() += "S" + std::to_string(_ui_attr_retrieve_int(static_cast<db_handle>(table), ATTR_CLOSING)) + " ";
    else if (action == UI_ACTION_R_BUTTON_ARM)
        ops_heard() += "RB ";
    return 0;
}

std::string taken_text(char* text)
{
    // A null pointer becomes a visible marker, so that an expectation can tell it from an empty
    // string.
    if (text == nullptr)
        return "<null>";
    std::string copy(text);
    // The caller owns texts that an inquiry hands out, so the copy is made first and the text
    // freed afterwards. The pointer came by value: the caller's variable still holds the freed
    // address and must be filled again before its next use.
    _ui_attr_free(ATTR_NAME, &text, 1);
    return copy;
}

// The same contract for wide texts, freed as a label. The help text of OP_GET_DISPLAY_TEXT is
// released through here as well.
std::u16string taken_text(char16_t* text)
{
    if (text == nullptr)
        return u"<null>";
    std::u16string copy(text);
    _ui_attr_free(ATTR_LABEL, &text, 1);
    return copy;
}

} // namespace

// Adds one way to send an operation and a clean callback log for each test. The captured output
// goes into the fixture's printed, which is overwritten by each call, so a report must be checked
// before the next operation is sent.
struct TableOpsTest : TableTest {
    void SetUp() override
    {
        TableTest::SetUp();
        ops_heard().clear();
    }
    // Runs the operation with its argument slots, the reports in printed.
    int op(db_handle t, int32_t operation, std::vector<ui_attr_slot> arguments)
    {
        // The zero ends the attribute list, so cases leave it out: {1, 1, ATTR_LABEL, address}
        // goes out as five slots. It also gives an operation without arguments a real array to
        // point to. The vector is taken by value, so the case tables don't grow.
        arguments.push_back(0);
        // Only the operation itself runs between the two capture calls, so printed holds nothing
        // from the setup or from the checks around it.
        testing::internal::CaptureStderr();
        const int result = _ui_krn_do_operation(t, operation, arguments.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static std::vector<int32_t> ints(db_handle t, int32_t attribute) { return ints_vector(t, attribute); }
};

// Each operation with its arguments, the result and what it reported.
TEST_F(TableOpsTest, ArgumentsAreCheckedInTheOperationsOrder)
{
    // Three rows r0 to r2 and two columns c0 and c1, so row index 3 and column index 2 are the
    // first ones outside.
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    char16_t* label = nullptr;
    // The middle name fits no row, yet the case that uses this list expects the report about the
    // selection policy, not one about rx.
    const char* const names[] = {"r0", "rx", "r2"};
    const int32_t indexes[] = {0, 3};
    struct Case {
        const char* what;
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        int result;
        const char* report; // "" for none
    };
    // An index outside the Table fails silently, while an unknown or null name is reported. With
    // both names bad the row's report is expected, as the row is resolved first. A count of zero
    // succeeds even with a null list, but a count of 2 with a null list is refused.
    const Case cases[] = {
        {"column index equal to the count", OP_CELL_INDEX_INQUIRE, {0, 2, ATTR_LABEL, arg_of(&label)}, -1, ""},
        {"negative row index", OP_ROW_INDEX_INQUIRE, {-1, ATTR_LABEL, arg_of(&label)}, -1, ""},
        {"unknown row name", OP_CELL_INQUIRE, {arg_of("zz"), arg_of("c0"), ATTR_LABEL, arg_of(&label)}, -1,
         "does not contain a row named zz"},
        {"unknown row before a null column", OP_CELL_MODIFY, {arg_of("zz"), 0, ATTR_LABEL, arg_of(u"x")}, -1,
         "does not contain a row named zz"},
        {"null column name", OP_CELL_MODIFY, {arg_of("r0"), 0, ATTR_LABEL, arg_of(u"x")}, -1,
         "Table: Column name is NULL for"},
        {"cell without component", OP_CELL_COMPONENT_MODIFY, {arg_of("r0"), arg_of("c0"), ATTR_SENSITIVE, 0}, -1, ""},
        {"cell outside without component", OP_CELL_INDEX_COMPONENT_DO_OPERATION, {5, 0, OP_SET_FONT}, -1, ""},
        {"select with a negative count", OP_SELECT_COLUMN_CELLS_BY_INDEX, {-1, arg_of(indexes), 1}, -1,
         "Table SelectColumnCellsByIndex: No columns specified"},
        {"select with no names", OP_SELECT_ROW_CELLS, {2, 0, 1}, -1, "Table SelectRowCells: No rows specified"},
        {"select nothing", OP_SELECT_ROW_CELLS, {0, 0, 1}, 0, ""},
        {"select under browse", OP_SELECT_ROW_CELLS, {3, arg_of(names), 1}, -1,
         "Table needs to be either UI_MULTIPLE_SELECT or UI_EXTENDED_SELECT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(op(t, c.operation, c.arguments), c.result) << printed;
        // A case without a report doesn't demand empty output, only that the word APPLICATION is
        // missing from it.
        if (c.report[0] == 0)
            EXPECT_EQ(printed.find("APPLICATION"), std::string::npos) << printed;
        else
            EXPECT_TRUE(reported(c.report)) << printed;
    }
    // The refused inquiries must not have written to the output address, and the refused
    // modifications must have left the cell at r0 and c0 empty.
    EXPECT_EQ(label, nullptr);
    EXPECT_EQ(label_of(t, 0, 0), u"");
}

// Values are written through one way of addressing and read back through the other, so a mismatch
// between the name and index paths shows up.
TEST_F(TableOpsTest, RowsAndCellsAreReachedByNameAndByIndex)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Row r1 and column c1 are indexes 1 and 1, the pair that label_of and the index inquiry use
    // below.
    EXPECT_EQ(op(t, OP_CELL_MODIFY, {arg_of("r1"), arg_of("c1"), ATTR_LABEL, arg_of(u"by name")}), 0) << printed;
    EXPECT_EQ(op(t, OP_CELL_INDEX_MODIFY, {2, 0, ATTR_LABEL, arg_of(u"by index")}), 0) << printed;
    EXPECT_EQ(label_of(t, 1, 1), u"by name");
    EXPECT_EQ(label_of(t, 2, 0), u"by index");
    char16_t* label = nullptr;
    EXPECT_EQ(op(t, OP_CELL_INDEX_INQUIRE, {1, 1, ATTR_LABEL, arg_of(&label)}), 0) << printed;
    // Reading the label also frees it, which leaves the variable free to receive the next
    // inquiry's text.
    EXPECT_EQ(taken_text(label), u"by name");

    EXPECT_EQ(op(t, OP_ROW_MODIFY, {arg_of("r2"), ATTR_LABEL, arg_of(u"third")}), 0) << printed;
    char* name = nullptr;
    // One inquiry takes several attribute and address pairs; both outputs are separate texts and
    // each has to be released.
    EXPECT_EQ(op(t, OP_ROW_INDEX_INQUIRE, {2, ATTR_NAME, arg_of(&name), ATTR_LABEL, arg_of(&label)}), 0) << printed;
    EXPECT_EQ(taken_text(name), "r2");
    EXPECT_EQ(taken_text(label), u"third");

    // Tabs separate the labels along a row and newlines those down a column. The two calls overlap
    // in the cell at r0 and c0: the first writes "a" there and the later one replaces it with "x",
    // while "b" in c1 stays.
    EXPECT_EQ(op(t, OP_SET_ROW_CELL_LABELS, {arg_of("r0"), arg_of(u"a\tb")}), 0) << printed;
    EXPECT_EQ(op(t, OP_SET_COLUMN_CELL_LABELS, {arg_of("c0"), arg_of(u"x\ny")}), 0) << printed;
    EXPECT_EQ(label_of(t, 0, 0), u"x");
    EXPECT_EQ(label_of(t, 0, 1), u"b");
    EXPECT_EQ(label_of(t, 1, 0), u"y");
}

TEST_F(TableOpsTest, WholeRowsAndColumnsOfCellsAreSelected)
{
    // Policy 3 lets several cells be selected at once. A grid made without it refuses these
    // operations, as the argument test above shows.
    const db_handle t = grid(3, 3, "(t.SelectionPolicy 3)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The rows are given in descending order, but the selection is expected ascending. A cell's
    // position is row * columns + column, so row 2 of three columns gives 6, 7 and 8.
    const int32_t rows[] = {2, 0};
    EXPECT_EQ(op(t, OP_SELECT_ROW_CELLS_BY_INDEX, {2, arg_of(rows), 1}), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 2, 6, 7, 8}));
    // Six cells are selected and the name list holds two entries for each of them, hence 12.
    EXPECT_EQ(_ui_attr_count(t, ATTR_SELECTED_NAMES), 12);

    const char* const columns[] = {"c1"};
    // The last argument 0 deselects. Column c1 covers positions 1, 4 and 7; position 4 was not
    // selected, which is no error, and 0, 2, 6 and 8 remain.
    EXPECT_EQ(op(t, OP_SELECT_COLUMN_CELLS, {1, arg_of(columns), 0}), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 2, 6, 8}));

    // One unknown row among several: reported, and nothing selected.
    const char* const names[] = {"r1", "nope", "r0"};
    // The valid r1 stands before the unknown name, so selecting while resolving would already have
    // added 3, 4 and 5. The whole list has to be resolved before the selection changes.
    EXPECT_EQ(op(t, OP_SELECT_ROW_CELLS, {3, arg_of(names), 1}), -1);
    EXPECT_TRUE(reported("does not contain a row named nope")) << printed;
    // The same rule for indexes: 1 is valid and 3 is one past the last row. The selection checked
    // afterwards covers both refused calls.
    const int32_t outside[] = {1, 3};
    EXPECT_EQ(op(t, OP_SELECT_ROW_CELLS_BY_INDEX, {2, arg_of(outside), 1}), -1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 2, 6, 8}));
}

TEST_F(TableOpsTest, ObsoleteOperationsReportOnEveryCallAndStillWork)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Two rounds prove that the notice is not limited to the first use. The index starts at -1 in
    // each round, so the 2 has to come from that round's call.
    for (int call = 0; call < 2; ++call) {
        int32_t index = -1;
        EXPECT_EQ(op(t, OP_GET_ROW_INDEX, {arg_of("r2"), arg_of(&index)}), 0);
        EXPECT_TRUE(reported("Table UI_get_row_index_Op is obsolete - use UI_row_inquire_Op")) << printed;
        EXPECT_EQ(index, 2);
    }
    int32_t index = -1;
    // Both messages come from one call: the notice does not replace the check of the name, and a
    // failed lookup leaves the output at -1.
    EXPECT_EQ(op(t, OP_GET_COLUMN_INDEX, {arg_of("c9"), arg_of(&index)}), -1);
    EXPECT_TRUE(reported("Table UI_get_column_index_Op is obsolete - use UI_column_inquire_Op")) << printed;
    EXPECT_TRUE(reported("does not contain a column named c9")) << printed;
    EXPECT_EQ(index, -1);

    // The width argument forces the fit: a column wider than its contents
    // stays so without it and narrows with it.
    ASSERT_EQ(set_ints(t, ATTR_INIT_COLUMN_WIDTHS, {500, 500}), 0);
    EXPECT_EQ(op(t, OP_RESET_COLUMN_WIDTH, {arg_of("c0"), 0}), 0) << printed;
    EXPECT_TRUE(reported("Table UI_reset_column_width_Op is obsolete - use UI_column_modify_Op")) << printed;
    EXPECT_EQ(ints(t, ATTR_INIT_COLUMN_WIDTHS)[0], 500);
    EXPECT_EQ(op(t, OP_RESET_COLUMN_WIDTH, {arg_of("c0"), 1}), 0) << printed;
    EXPECT_LT(ints(t, ATTR_INIT_COLUMN_WIDTHS)[0], 500);
    // The fit is confined to the named column; its neighbour keeps the 500 set above.
    EXPECT_EQ(ints(t, ATTR_INIT_COLUMN_WIDTHS)[1], 500);
}

TEST_F(TableOpsTest, CellPositionsAreSetAndReadByNamesAndIndexes)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // What (-1, -1) stores: the anchor 0, the others none.
    struct Stored {
        int32_t operation;
        int32_t attribute;
        int32_t value;
    };
    for (const Stored& s : {Stored{OP_SET_ANCHOR_CELL_BY_INDEX, ATTR_SEL_ANCHOR_POS, 0},
                            Stored{OP_SET_DRAG_CELL_BY_INDEX, ATTR_DRAG_ITEM_INDEX, -1},
                            Stored{OP_SET_DROP_CELL_BY_INDEX, ATTR_DROP_ITEM_INDEX, -1},
                            Stored{OP_SET_LAST_ENTERED_CELL_BY_INDEX, ATTR_LAST_ENTERED_ITEM_ID, -1}}) {
        // Position 5 is the last cell, 2 * 2 + 1. Starting from it makes sure that the 0 or -1
        // found afterwards was stored by the operation and was not there before.
        ASSERT_EQ(_ui_attr_modify_int(t, s.attribute, 5), 0);
        EXPECT_EQ(op(t, s.operation, {-1, -1}), 0) << printed;
        EXPECT_EQ(int_of(t, s.attribute), s.value) << s.operation;
    }

    // Position 3 is row 1, column 1. Each refused call has one index just outside. Column 2 of row
    // 0 must not be folded into a position: 0 * 2 + 2 would silently mean row 1, column 0.
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_FOCUS_ITEM, 3), 0);
    EXPECT_EQ(op(t, OP_SET_FOCUS_CELL_BY_INDEX, {3, 0}), -1);
    EXPECT_EQ(op(t, OP_SET_FOCUS_CELL_BY_INDEX, {0, 2}), -1);
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), 3);
    EXPECT_EQ(printed.find("APPLICATION"), std::string::npos) << printed;

    // Column -1 with a real row stands for that row's header. Read back by name, it gives the
    // row's name and an empty string for the column, not a null pointer.
    EXPECT_EQ(op(t, OP_SET_FOCUS_CELL_BY_INDEX, {2, -1}), 0) << printed;
    char* row = nullptr;
    char* column = nullptr;
    EXPECT_EQ(op(t, OP_GET_FOCUS_CELL, {arg_of(&row), arg_of(&column)}), 0) << printed;
    EXPECT_EQ(taken_text(row), "r2");
    EXPECT_EQ(taken_text(column), "");

    // Names and indexes meet in one stored position: r1 and c1 give 1 * 2 + 1 = 3, which the index
    // inquiry splits into 1 and 1 again.
    EXPECT_EQ(op(t, OP_SET_DROP_CELL, {arg_of("r1"), arg_of("c1")}), 0) << printed;
    EXPECT_EQ(int_of(t, ATTR_DROP_ITEM_INDEX), 3);
    int32_t r = 0;
    int32_t c = 0;
    EXPECT_EQ(op(t, OP_GET_DROP_CELL_INDEX, {arg_of(&r), arg_of(&c)}), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    // An empty row name is the counterpart by name: it selects the header of column c1, which is
    // stored as a header position and not as a cell's.
    EXPECT_EQ(op(t, OP_SET_DRAG_CELL, {arg_of(""), arg_of("c1")}), 0) << printed;
    EXPECT_EQ(int_of(t, ATTR_DRAG_ITEM_INDEX), column_header_position(1));
    // A null address for the row is accepted as long as the column is asked for. With both
    // addresses null, as in the last calls of this test, the inquiry fails with a report.
    EXPECT_EQ(op(t, OP_GET_DRAG_CELL_INDEX, {0, arg_of(&c)}), 0);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(op(t, OP_SET_ANCHOR_CELL, {arg_of("r9"), arg_of("c1")}), -1);
    EXPECT_TRUE(reported("does not contain a row named r9")) << printed;

    // Each form has its own message, about a name or about an index, and both carry the Table's
    // path.
    EXPECT_EQ(op(t, OP_GET_ANCHOR_CELL, {0, 0}), -1);
    EXPECT_TRUE(reported("Table " + std::string(path(t)) + ": Name is NULL")) << printed;
    EXPECT_EQ(op(t, OP_GET_ANCHOR_CELL_INDEX, {0, 0}), -1);
    EXPECT_TRUE(reported("Table " + std::string(path(t)) + ": Index is NULL")) << printed;
}

TEST_F(TableOpsTest, TheTextUnderAPointIsTheHeadersOrTheCells)
{
    const db_handle t = grid(3, 2, "(t.RowLabels \"one\" \"two\" \"three\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const std::vector<int32_t> widths{30, 30};
    // The layout is fixed by hand so that each point has a known target. Header and columns take
    // 20 + 30 + 30 pixels and the rows 3 * 10; width and height are one more than that. The
    // visible area is worked out after the sizes are in place.
    ASSERT_EQ(set_ints(t, ATTR_INIT_COLUMN_WIDTHS, widths), 0);
    ASSERT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, widths), 0);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 10}, {ATTR_TABLE_ROW_HEADER_WIDTH, 20}, {ATTR_LEFT_DECOR, 0},
                          {ATTR_TOP_DECOR, 0}, {ATTR_TABLE_COLUMN_HEADER_HEIGHT, 0}, {ATTR_WIDTH, 81},
                          {ATTR_HEIGHT, 31}}),
              0);
    ASSERT_EQ(table_visible_area(t), 0);
    ASSERT_EQ(op(t, OP_CELL_INDEX_MODIFY, {2, 1, ATTR_LABEL, arg_of(u"cell"), ATTR_HELP_TEXT, arg_of(u"tip")}), 0);

    struct Case {
        const char* what;
        ui_point point;
        const char16_t* default_help;
        std::u16string label;
        std::u16string help;
        bool zero_rect;
    };
    // x 5 lies in the 20 pixel row header, and y 15 in the second row. x 65 is 45 past the header
    // and so in the second column, with y 25 in the third row. y 200 is below everything. A cell's
    // own help wins over the default one, and an empty default yields a null pointer.
    const Case cases[] = {
        {"row header", {5, 15}, u"", u"two", u"<null>", false},
        {"row header with a default help", {5, 15}, u"general", u"two", u"general", false},
        {"cell with its help", {20 + 45, 25}, u"general", u"cell", u"tip", false},
        {"below the rows", {25, 200}, u"", u"<null>", u"<null>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one Table, so each sets the default help again, the empty ones included;
        // otherwise "general" would carry over into the last case.
        ASSERT_EQ(_ui_attr_modify(t, ATTR_DEFAULT_HELP_TEXT, c.default_help, 0), 0);
        // Starting from ones means that a rectangle of zeros must have been written by the
        // operation, which is what a point outside the rows has to give.
        ui_rect rect{1, 1, 1, 1};
        char16_t* label = nullptr;
        char16_t* help = nullptr;
        EXPECT_EQ(op(t, OP_GET_DISPLAY_TEXT, {arg_of(&c.point), arg_of(&rect), arg_of(&label), arg_of(&help)}), 0)
            << printed;
        EXPECT_EQ(taken_text(label), c.label);
        EXPECT_EQ(taken_text(help), c.help);
        EXPECT_EQ(rect.width == 0 && rect.height == 0 && rect.x == 0 && rect.y == 0, c.zero_rect);
    }
}

TEST_F(TableOpsTest, TheToolkitsPrivateRequestsAreAnswered)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The handle and the action number are registered as the callback's arguments, since ops_hear
    // has no other way to know which Table and action it was called for.
    for (int32_t action : {UI_ACTION_SELECT, UI_ACTION_R_BUTTON_ARM})
        ASSERT_EQ(_ui_krn_class_add_action(t, action, ops_hear, static_cast<intptr_t>(t), action), 0);

    for (int32_t action : {UI_ACTION_TRIGGER, UI_ACTION_FOCUS}) {
        // The -1 is neither of the usual answers, so a request that returns 0 without writing its
        // output fails the check. The same is done for shown and closing below.
        int32_t takes = -1;
        EXPECT_EQ(op(t, OP_TAKE_FOCUS_ON_ACTION, {action, arg_of(&takes)}), 0);
        EXPECT_EQ(takes, 0) << action;
    }
    int32_t shown = -1;
    EXPECT_EQ(op(t, 2172, {arg_of(&shown)}), 0);
    EXPECT_EQ(shown, 0);

    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_CLOSING, 0), 0);
    int32_t closing = -1;
    // With 3 as its first argument the request answers with the value of ATTR_CLOSING at that
    // moment, so it is asked once with 0 and once with 1.
    EXPECT_EQ(op(t, 2312, {3, arg_of(&closing)}), 0);
    EXPECT_EQ(closing, 0);
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_CLOSING, 1), 0);
    EXPECT_EQ(op(t, 2312, {3, arg_of(&closing)}), 0);
    EXPECT_EQ(closing, 1);

    ui_rect rect{};
    // The result depends on the argument: with an address to fill the request fails here, while a
    // null address returns 0.
    EXPECT_EQ(op(t, OP_GET_POPUP_SCREEN_RECT, {arg_of(&rect)}), -1);
    EXPECT_EQ(op(t, OP_GET_POPUP_SCREEN_RECT, {0}), 0);

    EXPECT_EQ(op(t, 2198, {}), 0);
    // Queued entries are run before the log is read, since a callback may be waiting among them.
    // The limit of 100 keeps an entry that queues itself again from hanging the test.
    for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
    }
    // The exact comparison also proves that Select was not heard and that none of the requests
    // before this one left an entry in the log.
    EXPECT_EQ(ops_heard(), "RB ");
}

TEST_F(TableOpsTest, AnOperationOfAnotherKindReachesTheSuperclassUnread)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Two different values, so that x and y exchanged on the way through the superclass would be
    // noticed.
    ASSERT_EQ(set_all(t, {{ATTR_X, 12}, {ATTR_Y, 34}}), 0);
    int32_t x = -1;
    int32_t y = -1;
    EXPECT_EQ(op(t, 2155, {arg_of(&x), arg_of(&y)}), 0) << printed;
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
}

} // namespace table

namespace table {

TEST_F(TableOpsTest, ChildComponentsAreMadeUnplacedAndShownInTheirCells)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    struct Refusal {
        const char* what;
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        const char* report;
    };
    // This child provides the taken name and the source for the copies below. The slots are its
    // name, its class and the end of an empty attribute list.
    ASSERT_EQ(op(t, OP_ADD_COMPONENT, {arg_of("b"), KRN_CLASS_PUSH_BUTTON, 0}), 0) << printed;
    // A StdButton, which a Table may not hold, on a dialog of its own.
    build("(PushButton p)", "(.Layout (Grid (Rows 0) (Cols 0) p))", "E", "StdButton s");
    ASSERT_NE(component("s", "E"), DB_HANDLE_ERROR) << printed;
    // An entry of the Table's device that names a key of no class.
    const db_handle device = _ui_krn_get_device(t);
    const db_handle stray = db_add_subkey(root, "stray", DB_KEYCLASS_PLAIN);
    ASSERT_NE(stray, DB_HANDLE_ERROR);
    // The key is entered by hand so that the name "stray" can be found on the device. The copy
    // then gets past the lookup and fails on the class, which is the check wanted here.
    ASSERT_EQ(_ui_krn_device_hash_add(device, stray), 0);
    ASSERT_EQ(component("stray"), stray);
    // The pairs of bad arguments pin down the order of the checks. The copy of "zz" also has a
    // null new name, yet the missing source is reported, so the source is looked up first. The
    // cases about classes use the free name "n", so that no name check stops them earlier.
    const Refusal refusals[] = {
        {"empty name", OP_ADD_COMPONENT, {arg_of(""), KRN_CLASS_PUSH_BUTTON, 0},
         "Table AddComponent: New component name is NULL"},
        {"taken name", OP_ADD_COMPONENT, {arg_of("b"), KRN_CLASS_PUSH_BUTTON, 0},
         "Table AddComponent: A component called 'b' already exists"},
        {"no class", OP_ADD_COMPONENT, {arg_of("n"), 0, 0}, "Table AddComponent: New component class is NULL"},
        {"copy without device", OP_COPY_COMPONENT, {arg_of(""), arg_of("b"), arg_of("n")},
         "Table CopyComponent: Source device name is NULL"},
        {"copy without source", OP_COPY_COMPONENT, {arg_of("D"), 0, arg_of("n")},
         "Table CopyComponent: Source component name is NULL"},
        {"copy of a missing source", OP_COPY_COMPONENT, {arg_of("D"), arg_of("zz"), 0},
         "Table CopyComponent: Could not find component named <zz> in device <D>"},
        {"copy without new name", OP_COPY_COMPONENT, {arg_of("D"), arg_of("b"), arg_of("")},
         "Table CopyComponent: New component name is NULL"},
        {"copy onto a taken name", OP_COPY_COMPONENT, {arg_of("D"), arg_of("b"), arg_of("b")},
         "Table CopyComponent: A component called \"b\" already exists"},
        {"copy of a source of no class", OP_COPY_COMPONENT, {arg_of("D"), arg_of("stray"), arg_of("n")},
         "Table CopyComponent: Invalid source component class"},
        {"copy of a kind a Table may not hold", OP_COPY_COMPONENT, {arg_of("E"), arg_of("s"), arg_of("n")},
         "Table CopyComponent: StdButton is not a valid component class"},
        {"delete of nothing", OP_DELETE_COMPONENT, {arg_of("zz")},
         "Table DeleteComponent: Could not find component named <zz>"},
        {"delete in an empty cell", OP_CELL_INDEX_DELETE_COMPONENT, {0, 0}, ""},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(op(t, r.operation, r.arguments), -1);
        if (r.report[0] != 0) {
            EXPECT_TRUE(reported(r.report)) << printed;
        }
    }
    // Several refused cases asked for the name "n"; none may have left a component behind.
    EXPECT_EQ(component("n"), DB_HANDLE_ERROR);
    // The entry goes before the key it names, so the device never lists a deleted key. Unlike the
    // calls around it, db_del_key answers 1 on success.
    ASSERT_EQ(_ui_krn_device_hash_remove(device, stray), 0);
    ASSERT_EQ(db_del_key(stray), 1);
    const db_handle b = component("b");
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // The coordinate -32768 marks a component that has not been placed yet.
    EXPECT_EQ(int_of(b, ATTR_X), -32768);
    EXPECT_EQ(int_of(b, ATTR_Y), -32768);
    
    EXPECT_EQ(op(t, OP_CELL_ADD_COMPONENT, {arg_of("r1"), arg_of("c0"), arg_of("e"), KRN_CLASS_PUSH_BUTTON, 0}), 0)
        << printed;
    const db_handle e = component("e");
    ASSERT_NE(e, DB_HANDLE_ERROR);
    // Adding through a cell does two things that must agree: the component exists on the device
    // under its name, and the cell's record holds its handle.
    EXPECT_EQ(table_cell_record(t, 1, 0)->component, e);
    // The target cell comes first, then the source's device and name, then the new name.
    EXPECT_EQ(op(t, OP_CELL_INDEX_COPY_COMPONENT, {2, 1, arg_of("D"), arg_of("b"), arg_of("copy")}), 0) << printed;
    const db_handle copy = component("copy");
    ASSERT_NE(copy, DB_HANDLE_ERROR);
    EXPECT_EQ(table_cell_record(t, 2, 1)->component, copy);
    // Being entered in a cell's record does not place the copy; its x still has the unplaced
    // value.
    EXPECT_EQ(int_of(copy, ATTR_X), -32768);

    // Deleting through the cell destroys the component itself and also empties the record.
    EXPECT_EQ(op(t, OP_CELL_DELETE_COMPONENT, {arg_of("r1"), arg_of("c0")}), 0) << printed;
    EXPECT_EQ(component("e"), DB_HANDLE_ERROR);
    EXPECT_EQ(table_cell_record(t, 1, 0)->component, DB_HANDLE_ERROR);
    EXPECT_EQ(op(t, OP_DELETE_COMPONENT, {arg_of("copy")}), 0) << printed;
    // Deleted by its name alone, the component must still be cleared from the cell that showed it,
    // or the record would keep the handle of a deleted component.
    EXPECT_EQ(table_cell_record(t, 2, 1)->component, DB_HANDLE_ERROR);
}

// A cell smaller than its component's minimum size is reported when the
// component is placed there, and the component still takes the cell.
TEST_F(TableOpsTest, ACellBelowItsComponentsMinimumSizeIsReported)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_WIDTH, 300}, {ATTR_HEIGHT, 200}}), 0);
    ASSERT_EQ(op(t, OP_ADD_COMPONENT, {arg_of("m"), KRN_CLASS_TABLE, 0}), 0) << printed;
    const db_handle m = component("m");
    ASSERT_NE(m, DB_HANDLE_ERROR);
    // Attached on all four sides, the child is stretched to the cell whatever its initial size. An
    // offset of -1 means that it has none of its own, so those passed with the cell apply.
    ASSERT_EQ(set_all(m, {{ATTR_INIT_WIDTH, 40}, {ATTR_INIT_HEIGHT, 10}, {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1},
                          {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1}, {ATTR_LEFT_OFFSET, -1},
                          {ATTR_TOP_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
                          {ATTR_SHOW_GRID, 0}}),
              0);
    ASSERT_EQ(_ui_krn_set_min_size(m, 60, 0), 0);
    struct Case {
        int32_t cell_width;
        bool reported;
    };
    // Offsets of 2 on both sides leave 50 - 4 = 46, below the minimum width of 60, and 100 - 4 =
    // 96, above it. The width is expected to follow the cell in both cases, so the minimum is
    // reported but not enforced.
    const Case cases[] = {{50, true}, {100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell_width);
        testing::internal::CaptureStderr();
        // Placing is called directly and not as an operation, so the output is captured here by
        // hand.
        table_place_component_in_rect(t, m, {0, 0, c.cell_width, 20}, {2, 2, 2, 2}, false, true);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(reported("smaller than its minimum size"), c.reported) << printed;
        EXPECT_EQ(int_of(m, ATTR_WIDTH), c.cell_width - 4);
    }
}

// Deleting the child that made the rows taller gives them back to the
// Table's own measure.
TEST_F(TableOpsTest, DeletingTheChildThatSetTheRowHeightMeasuresTheRowsAgain)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    manage(component("l"));
    ASSERT_TRUE(is_managed(t));
    // The height is cleared first, so that the value read next is the Table's own measure; it is
    // the one the rows must return to at the end.
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_LIST_ITEM_HEIGHT, 0), 0);
    ASSERT_EQ(table_row_geometry(t, false), 0);
    const int32_t rows = int_of(t, ATTR_LIST_ITEM_HEIGHT);
    ASSERT_GT(rows, 0);

    // Two children, one no taller than the rows and one that made them
    // taller (a child at display kind 0 measures only as told).
    ASSERT_EQ(op(t, OP_ADD_COMPONENT, {arg_of("low"), KRN_CLASS_PUSH_BUTTON, 0}), 0) << printed;
    ASSERT_EQ(op(t, OP_ADD_COMPONENT, {arg_of("tall"), KRN_CLASS_PUSH_BUTTON, 0}), 0) << printed;
    // New children have not been measured, so adding them leaves the row height alone.
    EXPECT_EQ(int_of(t, ATTR_LIST_ITEM_HEIGHT), rows);
    ASSERT_EQ(_ui_attr_modify_int(component("low"), ATTR_INIT_HEIGHT, rows - 5), 0);
    ASSERT_EQ(_ui_attr_modify_int(component("tall"), ATTR_INIT_HEIGHT, rows + 40), 0);
    const int32_t raised = table_child_height(t, component("tall"));
    ASSERT_GT(raised, rows);
    // The raised height is stored by hand, but it is exactly what table_child_height gives for
    // "tall". That ties the height to this child and not to "low".
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_LIST_ITEM_HEIGHT, raised), 0);

    EXPECT_EQ(op(t, OP_DELETE_COMPONENT, {arg_of("low")}), 0) << printed;
    // "low" did not set the height, so its deletion must not lower the rows while "tall" is still
    // there.
    EXPECT_EQ(int_of(t, ATTR_LIST_ITEM_HEIGHT), raised);
    EXPECT_EQ(op(t, OP_DELETE_COMPONENT, {arg_of("tall")}), 0) << printed;
    EXPECT_EQ(int_of(t, ATTR_LIST_ITEM_HEIGHT), rows);
}

} // namespace table

namespace table {

namespace {

// Joins the names with spaces so that a whole list compares as one text. A null or empty name
// shows as '', which keeps a nameless row visible: "r0 '' r1 r2".
std::string joined_names(db_handle t, int32_t attribute)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(t, attribute, &names);
    std::string text;
    for (int32_t k = 0; k < count; ++k)
        text += std::string(k > 0 ? " " : "") + (names[k] != nullptr && names[k][0] != 0 ? names[k] : "''");
    return text;
}

} // namespace

// Each insertion, deletion and move on a fresh Table of rows r0 r1 r2 and
// columns c0 c1: the result, the rows or columns after it, and the report.
TEST_F(TableOpsTest, LinesAreInsertedDeletedAndMovedWhereTheArgumentsSay)
{
    const char* const one[] = {"n"};
    const char* const two[] = {"n", "m"};
    const int32_t first_and_last[] = {0, 2};
    // The value for ATTR_RELATIVE_PLACEMENT that puts new lines before the position. Cases that
    // don't pass the attribute get the default, which is after it.
    constexpr int32_t before = 0;
    struct Case {
        const char* what;
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        int result;
        bool rows; // which names to compare
        const char* names;
        const char* report; // "" for none
    };
    // An unknown name is no error here: new rows go to the start when placed after it, and to the
    // end when placed before it. An index past the end counts as the last row, so "before" gives
    // r0 r1 n m r2. A negative target moves to the start. Zero lines succeed, a negative count is
    // reported, and an empty new name is allowed where a null one is not.
    const Case cases[] = {
        {"no rows, no names", OP_INSERT_ROWS, {arg_of("r0"), 0, 0}, 0, true, "r0 r1 r2", ""},
        {"negative count", OP_INSERT_ROWS, {arg_of("r0"), -1, arg_of(one)}, -1, true, "r0 r1 r2",
         "Table InsertRows: No rows specified"},
        {"unknown position, after", OP_INSERT_ROW, {arg_of("zz"), arg_of("n")}, 0, true, "n r0 r1 r2", ""},
        {"unknown position, before", OP_INSERT_ROW, {arg_of("zz"), arg_of("n"), ATTR_RELATIVE_PLACEMENT, before}, 0,
         true, "r0 r1 r2 n", ""},
        {"far past the end, after", OP_INSERT_ROWS_BY_INDEX, {99, 2, arg_of(two)}, 0, true, "r0 r1 r2 n m", ""},
        {"far past the end, before", OP_INSERT_ROWS_BY_INDEX, {99, 2, arg_of(two), ATTR_RELATIVE_PLACEMENT, before},
         0, true, "r0 r1 n m r2", ""},
        {"an empty new name", OP_INSERT_ROW_BY_INDEX, {0, arg_of("")}, 0, true, "r0 '' r1 r2", ""},
        {"no new name", OP_INSERT_COLUMN_BY_INDEX, {0, 0}, -1, false, "c0 c1",
         "Table InsertColumnByIndex: No column specified"},
        {"a column after the first", OP_INSERT_COLUMN, {arg_of("c0"), arg_of("n")}, 0, false, "c0 n c1", ""},
        {"negative count of columns", OP_DELETE_COLUMNS_BY_INDEX, {-2, arg_of(first_and_last)}, -1, false, "c0 c1",
         "Table DeleteColumnsByIndex: No columns specified"},
        {"rows by index", OP_DELETE_ROWS_BY_INDEX, {2, arg_of(first_and_last)}, 0, true, "r1", ""},
        {"one row by name", OP_DELETE_ROW, {arg_of("r1")}, 0, true, "r0 r2", ""},
        {"one column by index", OP_DELETE_COLUMN_BY_INDEX, {0}, 0, false, "c1", ""},
        {"move to the start", OP_MOVE_ROWS_BY_INDEX, {-5, 1, arg_of(first_and_last + 1)}, 0, true, "r2 r0 r1", ""},
        {"move without names", OP_MOVE_COLUMNS, {arg_of("c0"), 1, 0}, -1, false, "c0 c1",
         "Table MoveColumns: No columns specified"},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its Table, so each gets a new one on a device of its own: L0, L1 and
        // so on.
        const std::string device = "L" + std::to_string(made++);
        const db_handle t = grid(3, 2, "", device.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        EXPECT_EQ(op(t, c.operation, c.arguments), c.result) << printed;
        EXPECT_EQ(joined_names(t, c.rows ? ATTR_ROW_NAMES : ATTR_COLUMN_NAMES), c.names);
        if (c.report[0] != 0) {
            EXPECT_TRUE(reported(c.report)) << printed;
        }
    }
}

TEST_F(TableOpsTest, ColumnsAreReachedByNameAndByIndex)
{
    const db_handle t = grid(2, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(op(t, OP_COLUMN_MODIFY, {arg_of("c1"), ATTR_LABEL, arg_of(u"middle")}), 0) << printed;
    char16_t* label = nullptr;
    EXPECT_EQ(op(t, OP_COLUMN_INDEX_INQUIRE, {1, ATTR_LABEL, arg_of(&label)}), 0) << printed;
    EXPECT_EQ(taken_text(label), u"middle");
    // Columns follow the same split as rows: an index equal to the count fails without a report,
    // an unknown name fails with one.
    EXPECT_EQ(op(t, OP_COLUMN_INDEX_INQUIRE, {3, ATTR_LABEL, arg_of(&label)}), -1);
    EXPECT_EQ(printed.find("APPLICATION"), std::string::npos) << printed;
    EXPECT_EQ(op(t, OP_COLUMN_INQUIRE, {arg_of("c7"), ATTR_LABEL, arg_of(&label)}), -1);
    EXPECT_TRUE(reported("does not contain a column named c7")) << printed;
}

} // namespace table

namespace table {

// Where a cell's component goes: a Table child (whose attachments and
// offsets the tests set) fitted into a 100 x 20 cell with offsets of 2.
TEST_F(TableOpsTest, ACellsComponentIsFittedByItsAttachmentsAndOffsets)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(op(t, OP_ADD_COMPONENT, {arg_of("k"), KRN_CLASS_TABLE, 0}), 0) << printed;
    const db_handle k = component("k");
    ASSERT_NE(k, DB_HANDLE_ERROR);
    struct Case {
        const char* what;
        int32_t initial_width;
        bool left;
        bool right;
        bool grid;
        bool own_grid;
        ui_rect placed;
    };
    // Offsets of 2 leave 96 x 16 of the cell. Unattached, a width of 40 is centred at 2 + (96 -
    // 40) / 2 = 30, and 150 is cut to 96. Attached right, it starts at 100 - 2 - 40 = 58. The grid
    // takes one pixel from width and height, except when the child is a Table that draws its own.
    // Top and bottom are attached throughout, so the initial height of 10 never shows.
    const Case cases[] = {
        {"wider than the cell, attached nowhere", 150, false, false, false, false, {2, 2, 96, 16}},
        {"narrower, attached nowhere", 40, false, false, false, false, {30, 2, 40, 16}},
        {"attached right only", 40, false, true, false, false, {58, 2, 40, 16}},
        {"attached left only", 40, true, false, false, false, {2, 2, 40, 16}},
        {"both sides with the grid", 40, true, true, true, false, {2, 2, 95, 15}},
        {"a Table drawing its own grid", 40, true, true, true, true, {2, 2, 96, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same child serves all cases, so every attribute that affects the fit is written
        // again each time.
        ASSERT_EQ(set_all(k, {{ATTR_INIT_WIDTH, c.initial_width},
                              {ATTR_INIT_HEIGHT, 10},
                              {ATTR_ATTACH_LEFT, c.left ? 1 : 0},
                              {ATTR_ATTACH_RIGHT, c.right ? 1 : 0},
                              {ATTR_ATTACH_TOP, 1},
                              {ATTR_ATTACH_BOTTOM, 1},
                              {ATTR_LEFT_OFFSET, -1},
                              {ATTR_TOP_OFFSET, -1},
                              {ATTR_RIGHT_OFFSET, -1},
                              {ATTR_BOTTOM_OFFSET, -1},
                              {ATTR_SHOW_GRID, c.own_grid ? 1 : 0}}),
                  0);
        const ui_rect placed = table_fit_in_cell(k, {0, 0, 100, 20}, {2, 2, 2, 2}, c.grid);
        EXPECT_EQ(placed.x, c.placed.x);
        EXPECT_EQ(placed.y, c.placed.y);
        EXPECT_EQ(placed.width, c.placed.width);
        EXPECT_EQ(placed.height, c.placed.height);
    }
    // Its own offset wins over the Table's.
    ASSERT_EQ(set_all(k, {{ATTR_LEFT_OFFSET, 10}}), 0);
    EXPECT_EQ(table_fit_in_cell(k, {0, 0, 100, 20}, {2, 2, 2, 2}, false).x, 10);

    // Locked columns keep their place; scrolling ones move with the scroll.
    ASSERT_EQ(set_all(t, {{ATTR_LOCKED_COLUMN_WIDTH, 30}, {ATTR_LOCKED_ROW_HEIGHT, 0}, {ATTR_TABLE_X_OFFSET, -50},
                          {ATTR_TABLE_Y_OFFSET, -20}}),
              0);
    // x 10 lies within the 30 pixels of locked columns, so x stays and the return value names that
    // edge. No rows are locked, so y still scrolls: 40 - 20 = 20.
    ui_rect locked{10, 40, 20, 10};
    EXPECT_EQ(table_scroll_into_area(t, &locked), EDGE_LOCKED_COLUMNS);
    EXPECT_EQ(locked.x, 10);
    EXPECT_EQ(locked.y, 20);
    // x 40 is past the locked columns and no edge is returned. The expected -40 equals 40 - 50 -
    // 30: the scroll offset and the locked width are both taken off.
    ui_rect scrolling{40, 0, 20, 10};
    EXPECT_EQ(table_scroll_into_area(t, &scrolling), 0);
    EXPECT_EQ(scrolling.x, -40);
}

} // namespace table
