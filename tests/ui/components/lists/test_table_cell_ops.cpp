// A Table's cell attributes through the attribute lists at display kind 0:
// what inquire answers for empty cells, what modify stores and whether the
// cell needs repainting, the moves of a cell component, and the reports of
// names and message handles that name nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

// Attribute lists hold integers only, so an address travels as its integer value. Nothing is
// copied or kept alive here: whatever it points to has to last until the call that reads the list
// is over.
ui_attr_slot slot(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

} // namespace

struct TableCellOpsTest : TableTest {
    // A list ends in 0, as the operations hand it on.
    int modify(db_handle t, int32_t row, int32_t column, std::vector<ui_attr_slot> list, bool* redraw = nullptr)
    {
        // The list is taken by value, so the end mark goes on a copy. The const case tables can be
        // passed in without being changed.
        list.push_back(0);
        bool drawn = false;
        testing::internal::CaptureStderr();
        const int result = table_cell_apply(t, row, column, list.data(), &drawn);
        printed = testing::internal::GetCapturedStderr();
        // The caller's flag is replaced on every call, whatever it held before and also when the
        // call fails. It tells only about this one list.
        if (redraw != nullptr)
            *redraw = drawn;
        return result;
    }
    int inquire(db_handle t, int32_t row, int32_t column, std::vector<ui_attr_slot> list)
    {
        list.push_back(0);
        testing::internal::CaptureStderr();
        const int result = table_cell_vinquire(t, row, column, list.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    std::u16string inquired_label(db_handle t, int32_t row, int32_t column)
    {
        char16_t* text = nullptr;
        EXPECT_EQ(inquire(t, row, column, {ATTR_LABEL, slot(&text)}), 0) << printed;
        // A null answer is kept apart from an empty text. The tests expect "" for a cell without a
        // label, and a label the inquire did not fill in would show up as "<null>".
        if (text == nullptr)
            return u"<null>";
        std::u16string copy(text);
        _ui_attr_free(ATTR_LABEL, &text, 1);
        return copy;
    }
    std::string inquired_name(db_handle t, int32_t row, int32_t column, int32_t attribute)
    {
        char* text = nullptr;
        EXPECT_EQ(inquire(t, row, column, {attribute, slot(&text)}), 0) << printed;
        if (text == nullptr)
            return "<null>";
        std::string copy(text);
        // Link, component and menu names all pass through here and are freed as ATTR_NAME,
        // whichever attribute was asked for. The copy has to be made first.
        _ui_attr_free(ATTR_NAME, &text, 1);
        return copy;
    }
};

TEST_F(TableCellOpsTest, EmptyCellsAnswerEmptyTextsAndStoredFlags)
{
    const db_handle t = grid(2, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(inquired_label(t, 1, 2), u"");
    EXPECT_EQ(inquired_name(t, 1, 2, ATTR_LINK), "");
    EXPECT_EQ(inquired_name(t, 1, 2, ATTR_COMPONENT), "");
    EXPECT_EQ(inquired_name(t, 1, 2, ATTR_POPUP_MENU), "");

    // The variables start at values that differ from the expected answers, so each check shows the
    // inquire really wrote to it. The foreground starts at 0 for the same reason, as -1 is what a
    // cell without a colour answers.
    int32_t sensitive = -1;
    int32_t attach_left = -1;
    int32_t drag_site = -1;
    int32_t selected = -1;
    int32_t foreground = 0;
    // One list asks for several attributes at once. It ends with a null address for the
    // background, and the call still returns 0.
    EXPECT_EQ(inquire(t, 0, 1,
                      {ATTR_SENSITIVE, slot(&sensitive), ATTR_ATTACH_LEFT, slot(&attach_left), ATTR_VALID_DRAG_SITE,
                       slot(&drag_site), ATTR_SELECTED, slot(&selected), ATTR_FOREGROUND, slot(&foreground),
                       ATTR_BACKGROUND, slot(nullptr)}),
              0)
        << printed;
    EXPECT_EQ(sensitive, 1);
    EXPECT_EQ(attach_left, 1);
    EXPECT_EQ(drag_site, 1);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(foreground, -1);

    // The width is not an attribute of a single cell, so inside the table it is refused with a
    // message.
    EXPECT_EQ(inquire(t, 0, 0, {ATTR_WIDTH, slot(&selected)}), -1);
    EXPECT_TRUE(reported("Table CellInquire: Cannot inquire")) << printed;
}

TEST_F(TableCellOpsTest, CellsOutsideTheTableAreLeftAlone)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    struct Case {
        int32_t row;
        int32_t column;
    };
    // One cell just past each of the four edges of a 2 x 2 table, so both bounds of both indices
    // are tried.
    for (const Case& c : {Case{2, 0}, Case{0, 2}, Case{-1, 0}, Case{0, -1}}) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        bool redraw = true;
        // ATTR_WIDTH would fail with -1 in a cell of the table. The result of 0 shows that for a
        // cell outside it the list is passed over rather than checked.
        EXPECT_EQ(modify(t, c.row, c.column, {ATTR_LABEL, slot(u"x"), ATTR_WIDTH, 3}, &redraw), 0) << printed;
        EXPECT_FALSE(redraw);
        char16_t* text = nullptr;
        EXPECT_EQ(inquire(t, c.row, c.column, {ATTR_LABEL, slot(&text)}), 0) << printed;
        // The inquire returns 0 but leaves the variable alone. A caller has to set it beforehand,
        // because success does not promise an answer here.
        EXPECT_EQ(text, nullptr);
    }
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 2; ++column)
            EXPECT_EQ(label_of(t, row, column), u"");
}

// Whether each change asks for the cell to be repainted.
TEST_F(TableCellOpsTest, OnlyDrawnChangesAskForARepaint)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    struct Case {
        const char* what;
        std::vector<ui_attr_slot> list;
        bool redraw;
    };
    // All the cases change cell (1, 1) one after another, so their order matters. The foreground
    // comes before the label because only a labelled cell draws it. The background goes from a
    // colour to 255 and then to -1, and as both mean no colour, the second step needs no repaint.
    const Case cases[] = {
        {"foreground of a cell without label", {ATTR_FOREGROUND, 0xFF0000}, false},
        {"label", {ATTR_LABEL, slot(u"a")}, true},
        {"background", {ATTR_BACKGROUND, 0x00FF00}, true},
        {"background to none", {ATTR_BACKGROUND, 255}, true},
        {"background from one none to the other", {ATTR_BACKGROUND, -1}, false},
        {"same attachment", {ATTR_ATTACH_LEFT, 1}, false},
        {"attachment", {ATTR_ATTACH_RIGHT, 1}, true},
        {"drag site", {ATTR_VALID_DRAG_SITE, 0}, false},
        {"same offset", {ATTR_LEFT_OFFSET, 0}, false},
        {"offset", {ATTR_TOP_OFFSET, 2}, true},
        {"help text", {ATTR_HELP_TEXT, slot(u"h")}, false},
        {"user data", {ATTR_USER_DATA, slot(this)}, false},
        {"link", {ATTR_LINK, slot("go")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of what is expected, so a flag that was left unset would fail the
        // check.
        bool redraw = !c.redraw;
        EXPECT_EQ(modify(t, 1, 1, c.list, &redraw), 0) << printed;
        EXPECT_EQ(redraw, c.redraw);
    }
    const TableCellRecord* cell = table_cell_record(t, 1, 1);
    ASSERT_NE(cell, nullptr);
    // The colour was stored although its change asked for no repaint. The answer about repainting
    // says nothing about whether a value was kept.
    EXPECT_EQ(cell->foreground, 0xFF0000);
    EXPECT_EQ(cell->background, -1);
    EXPECT_EQ(cell->top_offset, 2);
    // The pointer comes back exactly as it was passed in, and the test does not read through it.
    EXPECT_EQ(cell->user_data, this);
    EXPECT_EQ(label_of(t, 1, 1), u"a");
    EXPECT_EQ(inquired_name(t, 1, 1, ATTR_LINK), "go");

    // A label, then the selection it already has: still repainted.
    bool redraw = false;
    // The flag covers the whole list: the label needs the repaint, and the unchanged selection
    // after it must not take that back.
    EXPECT_EQ(modify(t, 0, 0, {ATTR_LABEL, slot(u"b"), ATTR_SELECTED, 0}, &redraw), 0) << printed;
    EXPECT_TRUE(redraw);
    // The foreground of a labelled cell is drawn.
    EXPECT_EQ(modify(t, 0, 0, {ATTR_FOREGROUND, 0x00AA00}, &redraw), 0) << printed;
    EXPECT_TRUE(redraw);
}

TEST_F(TableCellOpsTest, OffsetsKeepTheirLowByteAndFlagsAnyNonZero)
{
    const db_handle t = grid(1, 1);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(modify(t, 0, 0, {ATTR_LEFT_OFFSET, 300, ATTR_TRUNCATE_LABEL, 7, ATTR_SENSITIVE, 0}), 0) << printed;
    int32_t left = 0;
    int32_t truncate = 0;
    int32_t sensitive = 1;
    EXPECT_EQ(inquire(t, 0, 0,
                      {ATTR_LEFT_OFFSET, slot(&left), ATTR_TRUNCATE_LABEL, slot(&truncate), ATTR_SENSITIVE,
                       slot(&sensitive)}),
              0)
        << printed;
    // Only the low byte of an offset is kept: 300 - 256 = 44. An offset above 255 therefore wraps
    // round without an error.
    EXPECT_EQ(left, 44);
    // A flag is stored as 0 or 1, so the 7 passed in reads back as 1.
    EXPECT_EQ(truncate, 1);
    EXPECT_EQ(sensitive, 0);
}

TEST_F(TableCellOpsTest, AFailureKeepsTheChangesBeforeIt)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    struct Case {
        const char* what;
        // The part of the list that fails. It is put between a label, which must be stored, and a
        // background, which must not be reached.
        std::vector<ui_attr_slot> tail;
        const char* message;
    };
    const Case cases[] = {
        {"stranger", {ATTR_COMPONENT, slot("nobody")}, "has no child named nobody"},
        {"label message", {ATTR_LABEL_MSG_ID, 0x7fff1234}, "Cannot find message id 7fff1234 found modifying"},
        {"help message", {ATTR_HELP_TEXT_MSG_ID, 0}, "Cannot find message id 00000000 found modifying"},
        {"menu", {ATTR_POPUP_MENU, slot("nomenu")}, "has no MenuPane named nomenu"},
        {"attribute", {ATTR_WIDTH, 4}, "Table CellModify: Cannot modify"},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every pass uses a new label, "v0", "v1" and so on. The label check below therefore
        // cannot pass on what an earlier case left in the same cell.
        const std::u16string label = u"v" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
        // The list holds only the address of the label's characters, so the string is a named
        // variable that outlives the call to modify.
        std::vector<ui_attr_slot> list = {ATTR_LABEL, slot(label.c_str())};
        list.insert(list.end(), c.tail.begin(), c.tail.end());
        list.insert(list.end(), {ATTR_BACKGROUND, 0x123456});
        EXPECT_EQ(modify(t, 1, 0, list), -1);
        EXPECT_TRUE(reported(c.message)) << printed;
        EXPECT_EQ(label_of(t, 1, 0), label);
        // The background comes after the failing attribute and keeps its -1, so the list is given
        // up at the first failure. Nothing is rolled back: the label before it stays.
        EXPECT_EQ(table_cell_record(t, 1, 0)->background, -1);
    }
}

TEST_F(TableCellOpsTest, AComponentMovesBetweenCells)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const db_handle b = _ui_krn_create_component(t, "b", KRN_CLASS_PUSH_BUTTON);
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // Not the Table's child: refused with the Table's path.
    ASSERT_NE(_ui_krn_create_component(component("l"), "outside", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
    // "outside" does exist, but as a child of the layout. The name is looked up among the Table's
    // own children only, and the cell stays without a component.
    EXPECT_EQ(modify(t, 0, 0, {ATTR_COMPONENT, slot("outside")}), -1);
    EXPECT_TRUE(reported("has no child named outside")) << printed;
    EXPECT_EQ(table_cell_record(t, 0, 0)->component, DB_HANDLE_ERROR);

    EXPECT_EQ(modify(t, 0, 0, {ATTR_COMPONENT, slot("b")}), 0) << printed;
    EXPECT_EQ(inquired_name(t, 0, 0, ATTR_COMPONENT), "b");
    // A component sits in one cell at a time. Putting "b" into (1, 1) empties (0, 0), as the two
    // inquires after this show.
    EXPECT_EQ(modify(t, 1, 1, {ATTR_COMPONENT, slot("b")}), 0) << printed;
    EXPECT_EQ(inquired_name(t, 1, 1, ATTR_COMPONENT), "b");
    EXPECT_EQ(inquired_name(t, 0, 0, ATTR_COMPONENT), "");
    // An empty name takes the component out of its cell, and the cell then holds DB_HANDLE_ERROR,
    // the mark for none.
    EXPECT_EQ(modify(t, 1, 1, {ATTR_COMPONENT, slot("")}), 0) << printed;
    EXPECT_EQ(table_cell_record(t, 1, 1)->component, DB_HANDLE_ERROR);
}

TEST_F(TableCellOpsTest, APopupMenuReadsAsNoneOnceItIsGone)
{
    const db_handle t = grid(1, 1);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The menu is made under the device and not under the Table, and the cell still finds it by
    // name. This differs from a cell's component, which has to be the Table's child.
    const db_handle menu = _ui_krn_create_component(_ui_krn_get_device(t), "m", KRN_CLASS_MENU_PANE);
    ASSERT_NE(menu, DB_HANDLE_ERROR);
    EXPECT_EQ(modify(t, 0, 0, {ATTR_POPUP_MENU, slot("m")}), 0) << printed;
    EXPECT_EQ(inquired_name(t, 0, 0, ATTR_POPUP_MENU), "m");
    ASSERT_EQ(_ui_krn_delete_component_by_handle(_ui_krn_get_device(t), menu), 0);
    // The cell was not told about the deletion. The name must read as empty instead of failing on
    // the old handle, and the record checked next must not hold that handle any more.
    EXPECT_EQ(inquired_name(t, 0, 0, ATTR_POPUP_MENU), "");
    EXPECT_EQ(table_cell_record(t, 0, 0)->popup_menu, DB_HANDLE_ERROR);
}

// The cell selection under each policy, the cell index row by row.
TEST_F(TableCellOpsTest, SelectingACellFollowsThePolicy)
{
    struct Case {
        int32_t policy;
        // Cells are numbered row by row, so in two columns the cell (1, 1) used below is 1 * 2 + 1
        // = 3 and (0, 0) is 0.
        std::vector<int32_t> before;
        int32_t value;
        int result;
        std::vector<int32_t> after;
    };
    // Two changes are refused with -1 and leave the selection as it was: selecting under
    // UI_NO_SELECT, and deselecting the only browse cell. Single replaces cell 0 with cell 3,
    // while multiple adds 3 beside it.
    const Case cases[] = {
        {UI_NO_SELECT, {}, 1, -1, {}},
        {UI_SINGLE_SELECT, {0}, 1, 0, {3}},
        {UI_SINGLE_SELECT, {3}, 0, 0, {}},
        {UI_BROWSE_SELECT, {3}, 0, -1, {3}},
        {UI_MULTIPLE_SELECT, {0}, 1, 0, {0, 3}},
        {UI_EXTENDED_SELECT, {0, 3}, 0, 0, {0}},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        const std::string device = "D" + std::to_string(n++);
        const db_handle t = grid(2, 2, "", device.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_attr_modify_int(t, ATTR_SELECTION_POLICY, c.policy), 0);
        // The earlier selection is written straight to the attribute, past the policy's rules, so
        // each case can start from the state it needs.
        ASSERT_EQ(_ui_attr_modify(t, ATTR_SELECTED_ITEMS, c.before.data(), static_cast<int32_t>(c.before.size())),
                  0);
        EXPECT_EQ(modify(t, 1, 1, {ATTR_SELECTED, c.value}), c.result) << printed;
        EXPECT_EQ(read_index_set(t, ATTR_SELECTED_ITEMS), c.after);
        int32_t selected = -1;
        EXPECT_EQ(inquire(t, 1, 1, {ATTR_SELECTED, slot(&selected)}), 0);
        // What the cell says about itself has to agree with the stored set, also after a change
        // that was refused.
        EXPECT_EQ(selected, index_set_has(c.after, 3) ? 1 : 0);
    }
}

} // namespace table

namespace table {

// Builds on the cell tests so that row tests can also change single cells through modify, as the
// help text test does.
struct TableRowOpsTest : TableCellOpsTest {
    int modify_row(db_handle t, int32_t row, std::vector<ui_attr_slot> list)
    {
        list.push_back(0);
        testing::internal::CaptureStderr();
        const int result = table_modify_row(t, row, list.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    std::vector<std::string> row_names(db_handle t)
    {
        // The names still belong to the Table, so they are copied into strings of their own. A
        // later change to the rows does not affect a result already returned.
        const char* const* names = nullptr;
        const int32_t count = texts_of(t, ATTR_ROW_NAMES, &names);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            out.emplace_back(names[i] != nullptr ? names[i] : "<null>");
        return out;
    }
};

TEST_F(TableRowOpsTest, RowNamesStayUniqueAndLabelsAreStored)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Row 2 is already called "r2", so the name is not given to row 1. This is no error: the
    // result is 0 and nothing is printed.
    EXPECT_EQ(modify_row(t, 1, {ATTR_NAME, slot("r2")}), 0) << printed;
    EXPECT_TRUE(printed.empty()) << printed;
    // The empty name is reported and skipped, and the list goes on to "x", which is stored. A
    // cell's list, in contrast, stops at its first failure.
    EXPECT_EQ(modify_row(t, 1, {ATTR_NAME, slot(""), ATTR_NAME, slot("x")}), 0);
    EXPECT_TRUE(reported("Table RowModify: Row name is NULL for Table:")) << printed;
    EXPECT_EQ(row_names(t), (std::vector<std::string>{"r0", "x", "r2"}));

    EXPECT_EQ(modify_row(t, 2, {ATTR_LABEL, slot(u"third"), ATTR_BACKGROUND, 0x112233, ATTR_VISIBLE, 0}), 0)
        << printed;
    char16_t* label = nullptr;
    char* name = nullptr;
    int32_t background = 0;
    int32_t visible = 1;
    int32_t index = -1;
    // This list goes straight to table_inquire_row and not through a helper that adds the end
    // mark, so the closing 0 is written out here.
    std::vector<ui_attr_slot> list = {ATTR_LABEL,   slot(&label),   ATTR_NAME,  slot(&name),  ATTR_BACKGROUND,
                                      slot(&background), ATTR_VISIBLE, slot(&visible), ATTR_INDEX, slot(&index), 0};
    EXPECT_EQ(table_inquire_row(t, 2, list.data()), 0);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(label), u"third");
    EXPECT_EQ(std::string(name), "r2");
    EXPECT_EQ(background, 0x112233);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(index, 2);
    _ui_attr_free(ATTR_LABEL, &label, 1);
    _ui_attr_free(ATTR_NAME, &name, 1);

    // The hidden row's rectangle is its row header's.
    ui_rect rect{-1, -1, -1, -1};
    // The row was hidden by the ATTR_VISIBLE change above. The rectangle it answers with is
    // compared, side by side, with the one table_position_rectangle gives for its header.
    std::vector<ui_attr_slot> rectangle = {ATTR_RECTANGLE, slot(&rect), 0};
    EXPECT_EQ(table_inquire_row(t, 2, rectangle.data()), 0);
    ui_rect header{};
    ASSERT_EQ(table_position_rectangle(t, row_header_position(2), false, &header), 0);
    EXPECT_EQ(rect.x, header.x);
    EXPECT_EQ(rect.y, header.y);
    EXPECT_EQ(rect.width, header.width);
    EXPECT_EQ(rect.height, header.height);
}

TEST_F(TableRowOpsTest, DeselectingTheOnlyBrowseRowIsRefused)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Rows have a selection policy of their own, separate from the ATTR_SELECTION_POLICY that
    // governs the cells.
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_ROW_SELECTION_POLICY, UI_BROWSE_SELECT), 0);
    EXPECT_EQ(modify_row(t, 1, {ATTR_SELECTED, 1}), 0) << printed;
    EXPECT_EQ(read_index_set(t, ATTR_SELECTED_ROWS), (std::vector<int32_t>{1}));
    // Row 1 is the only one selected, and browse does not let it go: the call returns -1 and the
    // row stays selected.
    EXPECT_EQ(modify_row(t, 1, {ATTR_SELECTED, 0}), -1);
    EXPECT_EQ(read_index_set(t, ATTR_SELECTED_ROWS), (std::vector<int32_t>{1}));
    EXPECT_EQ(modify_row(t, 1, {ATTR_WIDTH, 0}), -1);
    EXPECT_TRUE(reported("Table RowModify: Cannot modify")) << printed;
}

// The help text of what lies under the pointer, DefaultHelpText where there
// is none.
TEST_F(TableRowOpsTest, HelpFollowsThePointerFromCellToCell)
{
    const db_handle t = grid(2, 2, "(t.DefaultHelpText \"dflt\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(modify(t, 0, 0, {ATTR_HELP_TEXT, slot(u"cell help")}), 0) << printed;
    // Reads the Table's own help text. table_help_from_cell puts the text of the cell there, so
    // this is where the effect of each pointer move shows.
    const auto help = [&] {
        const char16_t* text = wide_text_or_null(t, ATTR_HELP_TEXT);
        return std::u16string(text != nullptr ? text : u"<none>");
    };
    EXPECT_EQ(table_help_from_cell(t, 0, 0), 1);
    EXPECT_EQ(help(), u"cell help");
    EXPECT_EQ(table_help_from_cell(t, 1, 1), 1);
    EXPECT_EQ(help(), u"dflt");
    // Goes back to the cell with its own text first. Without this step the Table would already
    // hold "dflt", and the move off the cells below would prove nothing.
    EXPECT_EQ(table_help_from_cell(t, 0, 0), 1);
    // -1, -1 stands for a pointer over no cell. It falls back to the default just like a cell
    // without help text.
    EXPECT_EQ(table_help_from_cell(t, -1, -1), 1);
    EXPECT_EQ(help(), u"dflt");
}

} // namespace table

namespace table {

TEST_F(TableCellOpsTest, LabelsOfWholeRowsAndColumns)
{
    const db_handle t = grid(3, 4);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const auto row_labels = [&](int32_t row) {
        std::vector<std::u16string> out;
        for (int32_t column = 0; column < 4; ++column)
            out.push_back(label_of(t, row, column));
        return out;
    };
    // Each text holds one row, split at its tabs. Two tabs in a row make an empty label, as in the
    // second column of the first text, and a column the text does not reach is empty too. The
    // fifth part, "extra", has no column and is dropped.
    const char16_t* row_texts[] = {u"a\t\tc", u"x\ty\tz\tw\textra"};
    // Starts at row 1 and fills two rows, so the first text goes to row 1 and the second to row 2.
    EXPECT_EQ(table_set_row_cell_labels(t, 1, 2, row_texts, true), 0);
    EXPECT_EQ(row_labels(1), (std::vector<std::u16string>{u"a", u"", u"c", u""}));
    EXPECT_EQ(row_labels(2), (std::vector<std::u16string>{u"x", u"y", u"z", u"w"}));

    // A range past the last row changes nothing, not even its first rows.
    const char16_t* past[] = {u"p", u"q"};
    // Rows 2 and 3 are asked for, but the last row is 2. The call returns 0 all the same, so the
    // result does not tell a caller that nothing was stored.
    EXPECT_EQ(table_set_row_cell_labels(t, 2, 2, past, false), 0);
    EXPECT_EQ(row_labels(2), (std::vector<std::u16string>{u"x", u"y", u"z", u"w"}));

    // More lines than rows: the extra ones go.
    const char16_t* column_texts[] = {u"1\n2\n3\n4\n5"};
    EXPECT_EQ(table_set_column_cell_labels(t, 3, 1, column_texts, true), 0);
    EXPECT_EQ(label_of(t, 0, 3), u"1");
    EXPECT_EQ(label_of(t, 1, 3), u"2");
    EXPECT_EQ(label_of(t, 2, 3), u"3");
    const char16_t* too_far[] = {u"n"};
    // Column 4 is one past the last of the four. As with the rows, the call returns 0 and stores
    // nothing.
    EXPECT_EQ(table_set_column_cell_labels(t, 4, 1, too_far, false), 0);
    // Row 0 was touched only by the column text, which put "1" in its last cell. The refused "n"
    // must not show up in any of its columns.
    EXPECT_EQ(row_labels(0), (std::vector<std::u16string>{u"", u"", u"", u"1"}));
}

} // namespace table
