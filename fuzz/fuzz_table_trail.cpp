// Trail lines of a Table from outside: the toolkit started without graphics
// holds one small Table (three rows, two columns, multiple selection); the
// first byte chooses one of the actions the Table records itself, the rest
// is the line's data as UTF-16 units (little-endian), handed to the Table's
// trail reader. Whatever the data, nothing reads or writes outside its
// memory, the Table keeps its rows and columns, its selection names only
// cells it has, and its stored positions are none or its own.
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_toolkit_start.h"
#include "fuzz/fuzz_text.h"

#include <string>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

namespace {

constexpr int32_t kTableActions[] = {
    UI_ACTION_ARM,       UI_ACTION_DISARM,    UI_ACTION_SELECT,    UI_ACTION_ACTIVATE, UI_ACTION_R_BUTTON_ARM,
    UI_ACTION_TRIGGER,   UI_ACTION_DRAG,      UI_ACTION_DROP,      UI_ACTION_DRAG_ENTER, UI_ACTION_DRAG_OVER,
    UI_ACTION_DRAG_LEAVE, UI_ACTION_KEY,      UI_ACTION_FOCUS_IN,
};
constexpr int32_t kTableRows = 3;
constexpr int32_t kTableColumns = 2;

db_handle table_of_session()
{
    static const db_handle table = [] {
        if (!zv_fuzz_start_toolkit("FuzzTable"))
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        const char* text = "(Dialog ftb (Components (Table t)) (Resources (t.RowNames \"r0\" \"r1\" \"r2\")"
                           " (t.ColumnNames \"c0\" \"c1\") (t.SelectionPolicy 3)"
                           " (.Layout (Grid (Rows 1) (Cols 1) t))))\n";
        if (ui_create_device_from_string("ftb", "ftb", text) != 0)
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        return _ui_mgr_find_component("ftb", "t");
    }();
    return table;
}

bool position_is_own(int32_t value)
{
    if (value == table::NO_POSITION_VALUE)
        return true;
    if (table::is_row_header(value) && !table::is_column_header(value))
        return table::position_index(value) < kTableRows;
    if (table::is_column_header(value) && !table::is_row_header(value))
        return table::position_index(value) < kTableColumns;
    return value >= 0 && value < kTableRows * kTableColumns;
}

} // namespace

ZV_FUZZ_TARGET(table_trail)
{
    const db_handle made = table_of_session();
    ZV_FUZZ_CHECK_MSG(made != DB_HANDLE_ERROR, "the Table of the session was made");
    if (size == 0)
        return;
    const int32_t action = kTableActions[data[0] % (sizeof kTableActions / sizeof kTableActions[0])];
    const std::u16string line = zv_fuzz_utf16_line(data, size, 1);
    (void)table::table_read_trail_data(made, action, line.c_str());
    ZV_FUZZ_CHECK(table::row_count(made) == kTableRows);
    ZV_FUZZ_CHECK(table::column_count(made) == kTableColumns);
    for (int32_t cell : table::ints_vector(made, table::ATTR_SELECTED_ITEMS))
        ZV_FUZZ_CHECK_MSG(cell >= 0 && cell < kTableRows * kTableColumns, "a selected cell of the Table");
    for (int32_t attribute : {table::ATTR_SEL_ANCHOR_POS, table::ATTR_FOCUS_ITEM, table::ATTR_LAST_ENTERED_ITEM_ID,
                              table::ATTR_DRAG_ITEM_INDEX, table::ATTR_DROP_ITEM_INDEX})
        ZV_FUZZ_CHECK_MSG(position_is_own(table::int_of(made, attribute)), "a stored position of the Table");
}
