// Dialog children and resizing: children placed, moved and taken out of
// the dialog's grid through the item operations, and the dialog's size
// following them with its Gravity corner kept in place.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_modify.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

enum : int32_t {
    ADD_COMPONENT = 2053,
    DELETE_COMPONENT = 2085,
    ITEM_MODIFY = 2201,
    ITEM_INQUIRE = 2202,
    GET_GRID_SIZE = 2213,
    GRID_INQUIRE = 2330,
};

ui_attr_slot slot(const void* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

struct DialogResizeTest : DialogKindFixture {
    // A managed, shown dialog of the client size at (x, y) with a box of
    // 20 x 10 at row 0, column 0 of its grid.
    db_handle placed_dialog(const char* name, int32_t x, int32_t y, int32_t width, int32_t height, int32_t gravity)
    {
        const db_handle dialog = styled_dialog(name, UI_MODELESS);
        EXPECT_EQ(add_box(dialog, "first", 20, 10, 0, 0), 0);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_GRAVITY, gravity), 0);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_X_POS, x), 0);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_Y_POS, y), 0);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, width), 0);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_HEIGHT, height), 0);
        loop_log().managed.insert(dialog);
        return dialog;
    }

    // Adds a box of the size to the dialog and places it at (row, column)
    // unless that is unset.
    static int add_box(db_handle dialog, const char* name, int32_t width, int32_t height, int32_t row,
                       int32_t column)
    {
        if (operate(dialog, ADD_COMPONENT, {slot(name), KRN_CLASS_LABEL, 0}) != 0)
            return -1;
        (void)_ui_krn_set_initial_size(db_subkey_by_name(dialog, name), width, height);
        if (row == DLG_UNSET_POS)
            return 0;
        return operate(dialog, ITEM_MODIFY, {slot(name), DLG_ATTR_GRID_ROW, row, DLG_ATTR_GRID_COL, column});
    }

    static int32_t get(db_handle key, int32_t attribute)
    {
        return _ui_attr_retrieve_int(key, attribute);
    }
};

TEST_F(DialogResizeTest, AGrowingGridMovesTheDialogByItsGravity)
{
    const struct {
        int32_t gravity;
        int32_t x_share; // of the growth, in halves: 0 none, 1 half, 2 all
        int32_t y_share;
    } cases[] = {{1, 0, 0}, {5, 1, 1}, {9, 2, 2}, {3, 2, 0}, {7, 0, 2}};
    for (const auto& c : cases) {
        const std::string name = "grown" + std::to_string(c.gravity);
        const db_handle dialog = placed_dialog(name.c_str(), 400, 300, 20, 10, c.gravity);
        // The dialog is shrunk to its first box, then grows by the second.
        ASSERT_EQ(operate(dialog, ITEM_MODIFY, {slot("first"), DLG_ATTR_GRID_ROW, DLG_UNSET_POS, DLG_ATTR_GRID_COL,
                                                DLG_UNSET_POS}),
                  0);
        ASSERT_EQ(operate(dialog, ITEM_MODIFY, {slot("first"), DLG_ATTR_GRID_ROW, 0, DLG_ATTR_GRID_COL, 0}), 0);
        const int32_t x0 = get(dialog, DLG_ATTR_X_POS);
        const int32_t y0 = get(dialog, DLG_ATTR_Y_POS);
        const int32_t w0 = get(dialog, DLG_ATTR_WIDTH);
        const int32_t h0 = get(dialog, DLG_ATTR_HEIGHT);
        ASSERT_EQ(add_box(dialog, "second", 60, 50, 1, 1), 0);
        const int32_t grown_x = get(dialog, DLG_ATTR_WIDTH) - w0;
        const int32_t grown_y = get(dialog, DLG_ATTR_HEIGHT) - h0;
        EXPECT_GE(grown_x, 60) << c.gravity;
        EXPECT_GE(grown_y, 50) << c.gravity;
        EXPECT_EQ(get(dialog, DLG_ATTR_X_POS), x0 - grown_x * c.x_share / 2) << c.gravity;
        EXPECT_EQ(get(dialog, DLG_ATTR_Y_POS), y0 - grown_y * c.y_share / 2) << c.gravity;
    }
}

TEST_F(DialogResizeTest, FortyPixelsMoreContentMovesAGravityNineDialogFortyLeftAndUp)
{
    const db_handle dialog = placed_dialog("forty", 500, 400, 20, 10, 9);
    ASSERT_EQ(add_box(dialog, "wide", 20, 10, 0, 1), 0);
    const int32_t x0 = get(dialog, DLG_ATTR_X_POS);
    const int32_t y0 = get(dialog, DLG_ATTR_Y_POS);
    const int32_t w0 = get(dialog, DLG_ATTR_WIDTH);
    const int32_t h0 = get(dialog, DLG_ATTR_HEIGHT);
    // The second box grows by 40 both ways; the row and column it shares
    // with nothing grow by as much.
    ASSERT_EQ(_ui_krn_set_initial_size(db_subkey_by_name(dialog, "wide"), 60, 50), 0);
    ASSERT_EQ(dialog_child_resized(dialog), 0);
    EXPECT_EQ(get(dialog, DLG_ATTR_WIDTH), w0 + 40);
    EXPECT_EQ(get(dialog, DLG_ATTR_HEIGHT), h0 + 40);
    EXPECT_EQ(get(dialog, DLG_ATTR_X_POS), x0 - 40);
    EXPECT_EQ(get(dialog, DLG_ATTR_Y_POS), y0 - 40);
}

TEST_F(DialogResizeTest, AMaximizedDialogKeepsItsSizeAndAnOffRedrawWaits)
{
    const db_handle maximized = placed_dialog("max", 0, 0, 700, 500, 1);
    ASSERT_EQ(_ui_attr_modify_int(maximized, DLG_ATTR_MAXIMIZED, 1), 0);
    ASSERT_EQ(add_box(maximized, "big", 900, 900, 1, 0), 0);
    EXPECT_EQ(get(maximized, DLG_ATTR_WIDTH), 700);
    EXPECT_EQ(get(maximized, DLG_ATTR_HEIGHT), 500);

    const db_handle waiting = placed_dialog("waiting", 100, 100, 20, 10, 1);
    ASSERT_EQ(dialog_child_resized(waiting), 0);
    const int32_t w0 = get(waiting, DLG_ATTR_WIDTH);
    ASSERT_EQ(_ui_attr_modify_int(waiting, DLG_ATTR_REDRAW, 0), 0);
    ASSERT_EQ(add_box(waiting, "later", 80, 80, 1, 0), 0);
    EXPECT_EQ(get(waiting, DLG_ATTR_WIDTH), w0);
    EXPECT_EQ(get(waiting, DLG_ATTR_HAVE_CHILD_RESIZED), 1);
    // Switching _Redraw on again runs the resize that waited.
    ASSERT_EQ(_ui_krn_modify(waiting, DLG_ATTR_REDRAW, 1), 0);
    EXPECT_GE(get(waiting, DLG_ATTR_WIDTH), w0 + 60);
    EXPECT_EQ(get(waiting, DLG_ATTR_HAVE_CHILD_RESIZED), 0);
}

TEST_F(DialogResizeTest, ItemPlacementsAndInquiries)
{
    const db_handle dialog = placed_dialog("items", 100, 100, 20, 10, 1);
    ASSERT_EQ(add_box(dialog, "other", 30, 10, 0, 1), 0);
    int32_t rows = -1;
    int32_t columns = -1;
    ASSERT_EQ(operate(dialog, GET_GRID_SIZE, {0, slot(&rows), slot(&columns)}), 0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 2);

    // Row equal to the number of rows is outside the grid.
    char* class_name = nullptr;
    const std::string printed = printed_by([&] {
        EXPECT_EQ(operate(dialog, GRID_INQUIRE, {0, 0, rows, DLG_ATTR_CLASS_NAME, slot(&class_name)}), -1);
    });
    EXPECT_NE(printed.find("Dialog GridInquire: grid row or column out of range for component 'items'"),
              std::string::npos)
        << printed;
    ASSERT_EQ(operate(dialog, GRID_INQUIRE, {0, 1, 0, DLG_ATTR_CLASS_NAME, slot(&class_name)}), 0);
    EXPECT_STREQ(class_name, "Label");
    freemem(class_name);

    // One unset coordinate changes nothing; both take the item out.
    ASSERT_EQ(operate(dialog, ITEM_MODIFY, {slot("other"), DLG_ATTR_GRID_ROW, DLG_UNSET_POS}), 0);
    EXPECT_EQ(_ui_krn_comp_in_grid(db_subkey_by_name(dialog, "other")), 1);
    ASSERT_EQ(operate(dialog, ITEM_MODIFY,
                      {slot("other"), DLG_ATTR_GRID_ROW, DLG_UNSET_POS, DLG_ATTR_GRID_COL, DLG_UNSET_POS}),
              0);
    EXPECT_EQ(_ui_krn_comp_in_grid(db_subkey_by_name(dialog, "other")), 0);
    int32_t row = 0;
    ASSERT_EQ(operate(dialog, ITEM_INQUIRE, {slot("other"), DLG_ATTR_GRID_ROW, slot(&row)}), 0);
    EXPECT_EQ(row, DLG_UNSET_POS);

    // A placed item cannot be placed again; a foreign attribute is refused.
    EXPECT_EQ(operate(dialog, ITEM_MODIFY, {slot("first"), DLG_ATTR_GRID_ROW, 2, DLG_ATTR_GRID_COL, 0}), -1);
    EXPECT_EQ(operate(dialog, ITEM_MODIFY, {slot("first"), DLG_ATTR_LABEL, 0}), -1);
    EXPECT_EQ(operate(dialog, ITEM_MODIFY, {slot("missing"), DLG_ATTR_GRID_ROW, 0}), -1);

    // A sub-grid answers its own class.
    ASSERT_EQ(operate(dialog, ADD_COMPONENT, {slot("panel"), 38, DLG_ATTR_GRID_ROW, 1, DLG_ATTR_GRID_COL, 0}), 0);
    int32_t class_id = 0;
    ASSERT_EQ(operate(dialog, ITEM_INQUIRE,
                      {slot("panel"), DLG_ATTR_CLASS_NAME, slot(&class_name), DLG_ATTR_CLASS_ID, slot(&class_id)}),
              0);
    EXPECT_STREQ(class_name, "SubGrid");
    EXPECT_EQ(class_id, 38);
    freemem(class_name);

    ASSERT_EQ(operate(dialog, DELETE_COMPONENT, {slot("other")}), 0);
    EXPECT_EQ(db_subkey_by_name(dialog, "other"), DB_HANDLE_ERROR);
    EXPECT_EQ(operate(dialog, DELETE_COMPONENT, {slot("other")}), -1);
}

} // namespace
