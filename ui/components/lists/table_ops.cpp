// This module implements the Table's do_operation slot: it reads each
// operation's arguments in the registry's order, turns row and column
// names into indexes, refuses misuse with the Table's messages and hands
// the work to the Table's steps; the toolkit's private requests are
// answered here, and every other operation goes to the superclass slot
// saved at registration with its arguments unread.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/database/queries/plat_queries.h"

namespace table {

namespace {

// The toolkit's private requests.
enum : int32_t {
    OP_DRAG_BEGINS = 2112,
    OP_DRAG_ENTERS = 2122,
    OP_DRAG_MOVES = 2123,
    OP_DRAG_LEAVES = 2124,
    OP_POPUP_ALLOWED = 2172,
    OP_SHOW_CHILD = 2183,
    OP_RIGHT_BUTTON = 2198,
    OP_ACTION_VALUE = 2312,
    // Sent rather than answered: popup_screen_rect forwards it to the open column menu. Arriving
    // at the Table itself, it takes the default path to the superclass.
    OP_GET_COMP_SCREEN_RECT = 2348,
};

// The pointer event kind whose closing a menu asks for.
inline constexpr int32_t SELECT_EVENT_KIND = 3;

const char* name_at(const ui_attr_slot* a, int32_t at)
{
    return text_arg(a[at]);
}

// Reports and yields -1 in one expression, so a check can end with return refuse(...). The text
// goes through "%s", which keeps a percent sign in it from being read as a format.
int refuse(const char* message)
{
    uimsg_error(UIMSG_APPLICATION, "%s", message);
    return -1;
}

// The count itself is already out of range, so a Table without rows accepts no index at all.
bool row_in_range(db_handle table, int32_t row)
{
    return row >= 0 && row < row_count(table);
}

bool column_in_range(db_handle table, int32_t column)
{
    return column >= 0 && column < column_count(table);
}

// The three things that can be done with an attribute list. line_step, cell_step and
// cell_component_step each turn it into the matching call for their kind of target.
enum class step { modify, inquire, retrieve };

// The index argument of the by-index insertions and moves: -1 below 0,
// the last line at or past the count.
int32_t clamped_index(int32_t index, int32_t count)
{
    // With 5 lines, -3 gives -1, 2 stays 2 and 9 gives 4. With no lines, index 0 gives 0 - 1 = -1,
    // the same value as for a negative index.
    if (index < 0)
        return -1;
    return index >= count ? count - 1 : index;
}

// Which lines an insertion, deletion or move addresses.
struct line_request {
    bool rows;
    // Logged by refuse when the array or new name is missing or the count is negative. It carries
    // the name of the operation, since several operations share one helper.
    const char* refusal;
};

int32_t line_count(db_handle table, bool rows)
{
    return rows ? row_count(table) : column_count(table);
}

// Used for the position of an insertion or move. A name that matches no line is not refused here:
// the lookup's result goes on to the insertion or move as it is, unlike the MustExist lookups
// below.
int32_t silent_index(db_handle table, bool rows, const char* name)
{
    return table_name_index(table, rows ? ATTR_ROW_NAMES : ATTR_COLUMN_NAMES, name);
}

int insert_lines(db_handle table, const line_request& request, int32_t position, int32_t count,
                 const char* const* names, const ui_attr_slot* cursor)
{
    return request.rows ? table_insert_rows(table, position, count, names, cursor)
                        : table_insert_columns(table, position, count, names, cursor);
}

// The plural insertions: position, count, names, attribute list.
int insert_many(db_handle table, const ui_attr_slot* a, const line_request& request, bool by_index)
{
    const int32_t count = int_arg(a[1]);
    // Tested before the array, so a count of 0 succeeds even with a null array. A negative count
    // is misuse and gets the message.
    if (count == 0)
        return 0;
    const auto* names = out_arg<const char* const>(a[2]);
    if (count < 0 || names == nullptr)
        return refuse(request.refusal);
    // The same slot holds an index or a name depending on the operation, so by_index must match
    // the operation that was called. Only an index is clamped.
    const int32_t position = by_index ? clamped_index(int_arg(a[0]), line_count(table, request.rows))
                                      : silent_index(table, request.rows, name_at(a, 0));
    // Slots 0 to 2 are used up; the attribute list for the new lines starts at slot 3.
    return insert_lines(table, request, position, count, names, a + 3);
}

// The single insertions: position, new name, attribute list. An empty new
// name is inserted (and reached by index only); a missing one is refused.
int insert_one(db_handle table, const ui_attr_slot* a, const line_request& request, bool by_index)
{
    const char* name = name_at(a, 1);
    if (name == nullptr)
        return refuse(request.refusal);
    const int32_t position = by_index ? clamped_index(int_arg(a[0]), line_count(table, request.rows))
                                      : silent_index(table, request.rows, name_at(a, 0));
    // An array of one lets the single form run through the same insertion as the plural one. It
    // lives on the stack and is valid only during the call.
    const char* const names[] = {name};
    // There is no count slot in this form, so the attribute list already starts at slot 2.
    return insert_lines(table, request, position, 1, names, a + 2);
}

// The plural deletions: count, names or indexes.
int delete_many(db_handle table, const ui_attr_slot* a, const line_request& request, bool by_index)
{
    const int32_t count = int_arg(a[0]);
    // As with the insertions, deleting nothing is a success and needs no array. Here the count is
    // in slot 0, because a deletion has no position.
    if (count == 0)
        return 0;
    const void* array = out_arg<const void>(a[1]);
    if (count < 0 || array == nullptr)
        return refuse(request.refusal);
    // One untyped slot serves both forms. Exactly one of the two pointers is non-null afterwards,
    // so the array is never read as the wrong element type.
    const auto* indexes = by_index ? static_cast<const int32_t*>(array) : nullptr;
    const auto* names = by_index ? nullptr : static_cast<const char* const*>(array);
    return request.rows ? table_delete_rows(table, count, indexes, names)
                        : table_delete_columns(table, count, indexes, names);
}

// The single deletions hand their one argument on unchecked.
int delete_one(db_handle table, const ui_attr_slot* a, bool rows, bool by_index)
{
    // Slot 0 is read both as a number and as a text, but only the reading that by_index selects is
    // handed on; the other pointer is null.
    const int32_t indexes[] = {int_arg(a[0])};
    const char* const names[] = {name_at(a, 0)};
    const int32_t* index = by_index ? indexes : nullptr;
    const char* const* name = by_index ? nullptr : names;
    return rows ? table_delete_rows(table, 1, index, name) : table_delete_columns(table, 1, index, name);
}

// The moves: target, count, names or indexes.
int move_lines(db_handle table, const ui_attr_slot* a, const line_request& request, bool by_index)
{
    const int32_t count = int_arg(a[1]);
    // Zero lines to move is a success and leaves the Table untouched. The reorder functions would
    // answer -1 for an empty request, so it has to be caught here.
    if (count == 0)
        return 0;
    const void* array = out_arg<const void>(a[2]);
    if (count < 0 || array == nullptr)
        return refuse(request.refusal);
    // An index past the end means the last line: with 5 rows, target 9 becomes 4. An unknown
    // target name is not reported here, in contrast to unknown names among the lines to move,
    // which the reorder function reports one by one.
    const int32_t target = by_index ? clamped_index(int_arg(a[0]), line_count(table, request.rows))
                                    : silent_index(table, request.rows, name_at(a, 0));
    const auto* indexes = by_index ? static_cast<const int32_t*>(array) : nullptr;
    // The reorder functions take the indexes whenever that pointer is non-null, so it must be null
    // for the forms by name.
    const auto* names = by_index ? nullptr : static_cast<const char* const*>(array);
    return request.rows ? table_reorder_rows(table, target, count, indexes, names)
                        : table_reorder_columns(table, target, count, indexes, names);
}

// The row and column forms of inquire, modify and retrieve: the line by
// name (reported) or by index (checked silently), then its step.
using line_step_fn = int(db_handle table, int32_t line, const ui_attr_slot* cursor);
// Ties the three steps of one kind of line to the flag that picks its lookup and count. The flag
// and the functions must belong together, or an index checked against the rows would be used on a
// column.
struct line_steps {
    bool rows;
    line_step_fn* modify;
    line_step_fn* inquire;
    line_step_fn* retrieve;
};
constexpr line_steps ROW_STEPS = {true, table_modify_row, table_inquire_row, table_retrieve_row};
constexpr line_steps COLUMN_STEPS = {false, table_column_vmodify, table_column_vinquire, table_column_retrieve};

// Both forms meet at one range check, after which the step gets a line that exists. Only the
// lookup by name asks for a report; a bad index just gives -1.
int line_step(db_handle table, const line_steps& steps, step kind, const ui_attr_slot* a, bool by_index)
{
    int32_t line = int_arg(a[0]);
    if (!by_index)
        line = steps.rows ? table_row_index(table, name_at(a, 0), NameLookup::MustExist)
                          : table_column_index(table, name_at(a, 0), NameLookup::MustExist);
    if (line < 0 || line >= line_count(table, steps.rows))
        return -1;
    line_step_fn* run = kind == step::modify ? steps.modify : kind == step::inquire ? steps.inquire : steps.retrieve;
    // Slot 0 named the line, so the attribute list begins one slot further.
    return run(table, line, a + 1);
}

int cell_step(db_handle table, step kind, const ui_attr_slot* a, bool by_index)
{
    int32_t row = -1;
    int32_t column = -1;
    // table_cell_argument has checked both indexes when it returns true, so the steps below
    // receive a cell inside the Table. Row and column fill slots 0 and 1, and the attribute list
    // starts at slot 2.
    if (!table_cell_argument(table, a, by_index, &row, &column))
        return -1;
    switch (kind) {
    case step::modify:
        return table_cell_vmodify(table, row, column, a + 2);
    case step::inquire:
        return table_cell_vinquire(table, row, column, a + 2);
    case step::retrieve:
        return table_cell_retrieve(table, row, column, a + 2);
    }
    // Reached only for a value outside the three enumerators; the switch has no default.
    return -1;
}

// The child shown in the addressed cell, DB_HANDLE_ERROR for none (a name
// lookup that fails has reported).
db_handle cell_child(db_handle table, const ui_attr_slot* a, bool by_index)
{
    int32_t row = -1;
    int32_t column = -1;
    if (!table_cell_argument(table, a, by_index, &row, &column))
        return DB_HANDLE_ERROR;
    const TableCellRecord* cell = table_cell_record(table, row, column);
    // A cell without a record and a record without a child give the same answer, so callers have
    // just one value to test.
    return cell != nullptr ? cell->component : DB_HANDLE_ERROR;
}

// Works on the child itself: the rest of the list goes to the kernel with the child's handle, so
// its attributes are the child's and not the cell's. A cell without a child gives -1 without a
// message from here.
int cell_component_step(db_handle table, step kind, const ui_attr_slot* a, bool by_index)
{
    const db_handle child = cell_child(table, a, by_index);
    if (child == DB_HANDLE_ERROR)
        return -1;
    switch (kind) {
    case step::modify:
        return _ui_krn_vmodify(child, a + 2);
    case step::inquire:
        return _ui_krn_vinquire(child, a + 2);
    case step::retrieve:
        return _ui_krn_vretrieve(child, a + 2);
    }
    return -1;
}

int cell_component_operation(db_handle table, const ui_attr_slot* a, bool by_index)
{
    const db_handle child = cell_child(table, a, by_index);
    if (child == DB_HANDLE_ERROR)
        return -1;
    // Slot 2 is the operation for the child and its own arguments start at slot 3. The cast only
    // drops the const that the reading helpers use; the slots are the caller's.
    return _ui_krn_class_do_voperation(child, int_arg(a[2]), const_cast<ui_attr_slot*>(a + 3));
}

int cell_labels(db_handle table, const ui_attr_slot* a, bool rows)
{
    const int32_t line = rows ? table_row_index(table, name_at(a, 0), NameLookup::MustExist)
                              : table_column_index(table, name_at(a, 0), NameLookup::MustExist);
    if (line < 0)
        return -1;
    // The caller passes a single text, wrapped here as an array of one because the label setters
    // take an array and a count.
    const char16_t* const texts[] = {out_arg<const char16_t>(a[1])};
    return rows ? table_set_row_cell_labels(table, line, 1, texts, true)
                : table_set_column_cell_labels(table, line, 1, texts, true);
}

// Selecting whole rows or columns of cells, after the checks the four
// operations share: a count of 0 does nothing, a missing array and a
// negative count give the operation's message, and only multiple and
// extended Tables take it.
struct mark_request {
    bool rows;
    bool by_index;
    const char* refusal;
};

// All lines are resolved before the first cell is marked, so one bad entry ends the operation with
// the selection as it was. The marking functions rely on this, as they do not check the indexes
// again.
int mark_lines(db_handle table, const ui_attr_slot* a, const mark_request& request)
{
    const int32_t count = int_arg(a[0]);
    if (count == 0)
        return 0;
    const void* array = out_arg<const void>(a[1]);
    // Comes ahead of the policy test, so a call with missing arguments gets its own message
    // whatever the selection policy is.
    if (count < 0 || array == nullptr)
        return refuse(request.refusal);
    const int32_t policy = int_of(table, ATTR_SELECTION_POLICY);
    if (policy != UI_MULTIPLE_SELECT && policy != UI_EXTENDED_SELECT)
        return refuse("Table needs to be either UI_MULTIPLE_SELECT or UI_EXTENDED_SELECT");
    // The negative count is already ruled out; converted to size_t it would ask for an enormous
    // vector.
    std::vector<int32_t> lines(static_cast<size_t>(count));
    const int32_t limit = request.rows ? row_count(table) : column_count(table);
    for (int32_t k = 0; k < count; ++k) {
        int32_t line = -1;
        if (request.by_index) {
            line = static_cast<const int32_t*>(array)[k];
            // A bad index ends the call without a message, while a bad name below is looked up
            // with MustExist.
            if (line < 0 || line >= limit)
                return -1;
        } else {
            const char* name = static_cast<const char* const*>(array)[k];
            line = request.rows ? table_row_index(table, name, NameLookup::MustExist)
                                : table_column_index(table, name, NameLookup::MustExist);
            if (line < 0)
                return -1;
        }
        lines[static_cast<size_t>(k)] = line;
    }
    // Slot 2 gives the direction: any nonzero value selects the cells, 0 deselects them.
    const bool select = int_arg(a[2]) != 0;
    return request.rows ? table_mark_row_cells(table, count, lines.data(), select)
                        : table_mark_column_cells(table, count, lines.data(), select);
}

// An obsolete lookup: its message on every call, then the index stored.
int obsolete_index(db_handle table, const ui_attr_slot* a, bool rows)
{
    uimsg_error(UIMSG_APPLICATION, rows ? "Table UI_get_row_index_Op is obsolete - use UI_row_inquire_Op"
                                        : "Table UI_get_column_index_Op is obsolete - use UI_column_inquire_Op");
    const int32_t index = rows ? table_row_index(table, name_at(a, 0), NameLookup::MustExist)
                               : table_column_index(table, name_at(a, 0), NameLookup::MustExist);
    // On a failed lookup the caller's variable keeps its old value, so the return value has to be
    // tested first.
    if (index < 0)
        return -1;
    // A null pointer is accepted: the call then only tells whether the name exists.
    if (auto* out = out_arg<int32_t>(a[1]))
        *out = index;
    return 0;
}

// The message does not end the call; the column is still looked up and fitted. Slot 1 is passed on
// as a plain yes or no.
int reset_column_width(db_handle table, const ui_attr_slot* a)
{
    uimsg_error(UIMSG_APPLICATION, "Table UI_reset_column_width_Op is obsolete - use UI_column_modify_Op");
    const int32_t column = table_column_index(table, name_at(a, 0), NameLookup::MustExist);
    if (column < 0)
        return -1;
    return table_fit_column(table, column, int_arg(a[1]) != 0);
}

// ---- Cell positions ----------------------------------------------------------------------------

int32_t position_attribute(int32_t operation)
{
    switch (operation) {
    case OP_GET_ANCHOR_CELL:
    case OP_GET_ANCHOR_CELL_INDEX:
    case OP_SET_ANCHOR_CELL:
    case OP_SET_ANCHOR_CELL_BY_INDEX:
        return ATTR_SEL_ANCHOR_POS;
    case OP_GET_FOCUS_CELL:
    case OP_GET_FOCUS_CELL_INDEX:
    case OP_SET_FOCUS_CELL:
    case OP_SET_FOCUS_CELL_BY_INDEX:
        return ATTR_FOCUS_ITEM;
    case OP_GET_LAST_ENTERED_CELL:
    case OP_GET_LAST_ENTERED_CELL_INDEX:
    case OP_SET_LAST_ENTERED_CELL:
    case OP_SET_LAST_ENTERED_CELL_BY_INDEX:
        return ATTR_LAST_ENTERED_ITEM_ID;
    case OP_GET_DRAG_CELL:
    case OP_GET_DRAG_CELL_INDEX:
    case OP_SET_DRAG_CELL:
    case OP_SET_DRAG_CELL_BY_INDEX:
        return ATTR_DRAG_ITEM_INDEX;
    // The drop operations have no cases of their own and end here. An operation for another
    // position needs its own case, or it would read and write the drop position.
    default:
        return ATTR_DROP_ITEM_INDEX;
    }
}

// A stored position as a row and a column index, -1 where it has none.
void split_position(db_handle table, int32_t value, int32_t* row, int32_t* column)
{
    *row = -1;
    *column = -1;
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    // Any negative value counts as no position and leaves both results at -1.
    if (value < 0)
        return;
    // Headers are told apart before the value is divided, because a header value is not row *
    // columns + column. A row header sets only the row and a column header only the column; with 4
    // columns, cell 11 gives row 2, column 3.
    if (is_row_header(value)) {
        if (rows > 0)
            *row = position_index(value);
    } else if (is_column_header(value)) {
        if (columns > 0)
            *column = position_index(value);
    } else if (rows > 0 && columns > 0) {
        *row = value / columns;
        *column = value % columns;
    }
}

// Never gives null: an index outside the array, an array shorter than the line count and a missing
// entry all give "", which lets the result be assigned to a std::string.
const char* name_of(db_handle table, int32_t attribute, int32_t index)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(table, attribute, &names);
    return index >= 0 && index < count && names[index] != nullptr ? names[index] : "";
}

int get_position_names(db_handle table, int32_t operation, const ui_attr_slot* a)
{
    auto* row_out = out_arg<char*>(a[0]);
    auto* column_out = out_arg<char*>(a[1]);
    // One of the two outputs may be null when the caller wants just the other; asking for neither
    // is an error.
    if (row_out == nullptr && column_out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Table %s: Name is NULL", path(table));
        return -1;
    }
    std::string row_name;
    std::string column_name;
    // False means the Table lacks the rows or columns the position needs, and the outputs become
    // null. When no position is set the result is true with empty names, so the caller receives
    // empty strings instead.
    const bool named = table_position_names(table, int_of(table, position_attribute(operation)), &row_name,
                                            &column_name);
    // The local strings end with this function, so the caller gets copies of its own.
    if (row_out != nullptr)
        *row_out = named ? cstr_dup(row_name.c_str()) : nullptr;
    if (column_out != nullptr)
        *column_out = named ? cstr_dup(column_name.c_str()) : nullptr;
    return 0;
}

// Unlike the form by name, a missing part is simply -1: a header of row 2 gives 2 and -1, and no
// position gives -1 twice. The caller can tell a header from a cell by this.
int get_position_indexes(db_handle table, int32_t operation, const ui_attr_slot* a)
{
    auto* row_out = out_arg<int32_t>(a[0]);
    auto* column_out = out_arg<int32_t>(a[1]);
    if (row_out == nullptr && column_out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Table %s: Index is NULL", path(table));
        return -1;
    }
    int32_t row = -1;
    int32_t column = -1;
    split_position(table, int_of(table, position_attribute(operation)), &row, &column);
    if (row_out != nullptr)
        *row_out = row;
    if (column_out != nullptr)
        *column_out = column;
    return 0;
}

} // namespace

// Both names are emptied first, so nothing from an earlier use of the strings survives. A header
// fills one name and leaves the other empty; a line without a name also gives an empty string.
bool table_position_names(db_handle table, int32_t value, std::string* row_name, std::string* column_name)
{
    row_name->clear();
    column_name->clear();
    if (value < 0)
        return true;
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    // A header needs lines of its own kind only, while a cell needs both rows and columns. The
    // test is separate from the split because -1 alone does not say why an index is missing.
    const bool named = is_row_header(value) ? rows > 0 : is_column_header(value) ? columns > 0 : rows > 0 && columns > 0;
    int32_t row = -1;
    int32_t column = -1;
    split_position(table, value, &row, &column);
    if (row >= 0)
        *row_name = name_of(table, ATTR_ROW_NAMES, row);
    if (column >= 0)
        *column_name = name_of(table, ATTR_COLUMN_NAMES, column);
    return named;
}

// Shared by the cell operations, which all start with row and column in slots 0 and 1. By index,
// both outputs are written even when the result is false, so they may be used only after true.
bool table_cell_argument(db_handle table, const ui_attr_slot* a, bool by_index, int32_t* row, int32_t* column)
{
    if (by_index) {
        *row = int_arg(a[0]);
        *column = int_arg(a[1]);
        return row_in_range(table, *row) && column_in_range(table, *column);
    }
    *row = table_row_index(table, name_at(a, 0), NameLookup::MustExist);
    // The column is not looked up after a failed row, so its output keeps the value the caller
    // gave it.
    if (*row < 0)
        return false;
    *column = table_column_index(table, name_at(a, 1), NameLookup::MustExist);
    return *column >= 0;
}

// A negative index means that part is absent: both absent clears the position, one absent names a
// header, none absent names a cell. With 3 rows and 4 columns, (2, 3) gives 11, (-1, 3) the header
// of column 3, and (3, 0) is refused.
int table_set_position(db_handle table, int32_t attribute, int32_t row, int32_t column)
{
    const int32_t columns = column_count(table);
    int32_t value = NO_POSITION_VALUE;
    if (row >= 0 || column >= 0) {
        // Only the upper bounds are tested, as negative indexes have a meaning here. The refusal
        // comes before any attribute is written.
        if (row >= row_count(table) || column >= columns)
            return -1;
        value = row < 0 ? column_header_position(column)
                        : column < 0 ? row_header_position(row) : cell_position(row, column, columns);
    }
    switch (attribute) {
    // A negative value is stored as 0, the position of the first cell, so clearing the anchor puts
    // it there. The initial selected items are emptied along with it.
    case ATTR_SEL_ANCHOR_POS:
        (void)_ui_attr_modify_int(table, ATTR_SEL_ANCHOR_POS, value < 0 ? 0 : value);
        (void)_ui_attr_modify(table, ATTR_INIT_SELECTED_ITEMS, nullptr, 0);
        break;
    // In a managed Table the focus moves through the selection code; before that only the number
    // is stored.
    case ATTR_FOCUS_ITEM:
        if (is_managed(table))
            (void)table_select_following_pointer(table, value, true);
        else
            (void)_ui_attr_modify_int(table, ATTR_FOCUS_ITEM, value);
        break;
    // The last entered, drag and drop positions are plain numbers and take the cleared value as it
    // is.
    default:
        (void)_ui_attr_modify_int(table, attribute, value);
        break;
    }
    return 0;
}

// A null or empty name is no error but leaves that part out, so an empty row name with a column
// name addresses the column header, and two empty names clear the position. A name that is given
// must exist, and a failure stores nothing.
int table_set_position_by_names(db_handle table, int32_t attribute, const char* row_name, const char* column_name)
{
    int32_t row = -1;
    int32_t column = -1;
    if (row_name != nullptr && row_name[0] != 0) {
        row = table_row_index(table, row_name, NameLookup::MustExist);
        if (row < 0)
            return -1;
    }
    if (column_name != nullptr && column_name[0] != 0) {
        column = table_column_index(table, column_name, NameLookup::MustExist);
        if (column < 0)
            return -1;
    }
    return table_set_position(table, attribute, row, column);
}

// Works on one copy of the selected set and writes it back once after the loops. The rows must lie
// within the Table: with 4 columns, row 2 stands for cells 8 to 11, and cells of other rows keep
// their state.
int table_mark_row_cells(db_handle table, int32_t count, const int32_t* rows, bool select)
{
    const int32_t columns = column_count(table);
    index_set selected = read_index_set(table, ATTR_SELECTED_ITEMS);
    // Remembers the largest row for scrolling; with a count of 0 it stays -1 and nothing is
    // scrolled to.
    int32_t largest = -1;
    for (int32_t k = 0; k < count; ++k) {
        largest = std::max(largest, rows[k]);
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t cell = cell_position(rows[k], column, columns);
            // Toggles only where the state differs from the wanted one. A row listed twice, or
            // already selected, therefore stays selected instead of being switched off again.
            if (index_set_has(selected, cell) != select)
                index_set_toggle(selected, cell);
        }
    }
    (void)write_index_set(table, ATTR_SELECTED_ITEMS, selected);
    (void)table_sync_selected_names(table);
    // Deselecting does not scroll, and neither does a Table that is not managed yet.
    if (select && largest >= 0 && is_managed(table))
        (void)table_show_row(table, largest, false, false);
    (void)table_update(table, UPDATE_CELLS);
    return 0;
}

// The counterpart for columns, whose cells lie one row width apart: with 3 rows and 4 columns,
// column 1 stands for cells 1, 5 and 9.
int table_mark_column_cells(db_handle table, int32_t count, const int32_t* columns, bool select)
{
    const int32_t rows = row_count(table);
    const int32_t width = column_count(table);
    index_set selected = read_index_set(table, ATTR_SELECTED_ITEMS);
    int32_t largest = -1;
    for (int32_t k = 0; k < count; ++k) {
        largest = std::max(largest, columns[k]);
        for (int32_t row = 0; row < rows; ++row) {
            // The position needs the number of columns, not of rows, which is why width is kept
            // beside the list of columns.
            const int32_t cell = cell_position(row, columns[k], width);
            if (index_set_has(selected, cell) != select)
                index_set_toggle(selected, cell);
        }
    }
    (void)write_index_set(table, ATTR_SELECTED_ITEMS, selected);
    (void)table_sync_selected_names(table);
    // Brings the largest of the newly selected columns into view, under the same conditions as for
    // rows.
    if (select && largest >= 0 && is_managed(table))
        (void)table_show_column(table, largest, true, false);
    (void)table_update(table, UPDATE_CELLS);
    return 0;
}

namespace {

// ---- Toolkit requests --------------------------------------------------------------------------

int popup_screen_rect(db_handle table, const ui_attr_slot* a)
{
    // Without a rectangle to fill there is nothing to do, which counts as success.
    if (out_arg<ui_rect>(a[0]) == nullptr)
        return 0;
    const int32_t open = int_of(table, ATTR_TABLE_COLUMN_MENU_OPEN);
    const int32_t* menus = nullptr;
    const int32_t count = ints_of(table, ATTR_COLUMN_CHILD_MENUS, &menus);
    // Covers the case of no open menu, a negative index, as well as an array too short for the
    // open column.
    if (open < 0 || open >= count)
        return -1;
    const auto menu = static_cast<db_handle>(menus[open]);
    // The array holds handles as plain integers, so the entry is checked with the database before
    // an operation is sent to it.
    if (menu == DB_HANDLE_ERROR || db_is_key_handle(menu) == 0)
        return -1;
    // The caller's rectangle pointer is passed through unchanged, so the menu's answer goes
    // straight into the caller's memory. The 0 closes the list.
    const ui_attr_slot arguments[] = {a[0], 0};
    return _ui_krn_do_operation(menu, OP_GET_COMP_SCREEN_RECT, arguments);
}

int set_font(db_handle table, const ui_attr_slot* a)
{
    double size = 0;
    // The slot carries the bits of a double. Copying them keeps the value; converting the slot as
    // an integer would turn those bits into an unrelated number.
    std::memcpy(&size, &a[2], sizeof size);
    // Only a result of 1 leads to the follow-up for a changed font. Other results end with 0, so
    // the caller cannot tell them from success.
    if (_ui_font_update_component(table, text_arg(a[0]), int_arg(a[1]), size) != 1)
        return 0;
    return table_post_modify(table, ATTR_FONT_CLASS);
}

// A point of the Table in the cell area's coordinates.
ui_point cell_area_point(db_handle table, int32_t x, int32_t y)
{
    // A negative result means the point lies before the cell area, which hit_at uses to recognize
    // headers. With a decoration of 2 and row headers 30 wide, x = 50 gives 18 and x = 20 gives
    // -12.
    return {x - int_of(table, ATTR_LEFT_DECOR) - int_of(table, ATTR_TABLE_ROW_HEADER_WIDTH),
            y - int_of(table, ATTR_TOP_DECOR) - int_of(table, ATTR_TABLE_COLUMN_HEADER_HEIGHT)};
}

int drag_moves(db_handle table, const ui_attr_slot* a)
{
    const ui_point point = cell_area_point(table, int_arg(a[0]), int_arg(a[1]));
    (void)table_dispatch_event(table, 0, EVENT_DRAG_OVER, 0, 0, &point);
    // The answer is 1 whatever the dispatched event returned; a caller that does not want it may
    // pass null.
    if (auto* accepted = out_arg<int32_t>(a[2]))
        *accepted = 1;
    return 0;
}

// A Table not yet managed, or a component that sits in none of its cells, gives 0 with nothing
// done, the same as when the child is already in view.
int show_child(db_handle table, const ui_attr_slot* a)
{
    if (!is_managed(table))
        return 0;
    int32_t row = -1;
    int32_t column = -1;
    if (table_find_component_cell(table, static_cast<db_handle>(a[0]), &row, &column) == nullptr)
        return 0;
    // The single | makes both calls run. With || a column that scrolled would end the expression
    // and the row would stay out of view.
    const int32_t scrolled = table_show_column(table, column, false, false) | table_show_row(table, row, false, false);
    if (scrolled != 0)
        (void)table_update(table, UPDATE_CELLS);
    return 0;
}

// What lies under a point of the Table: a cell, a row header (column -1)
// or a column header (row -1); both -1 for nothing.
void hit_at(db_handle table, const ui_point* point, int32_t* row, int32_t* column)
{
    *row = -1;
    *column = -1;
    if (point == nullptr)
        return;
    const ui_point inner = cell_area_point(table, point->x, point->y);
    // Left of and above the cells at once is the corner between the two header strips, which
    // belongs to no line.
    if (inner.x < 0 && inner.y < 0)
        return;
    // The corner is already excluded, so a negative x alone means the row headers, and below a
    // negative y alone means the column headers.
    if (inner.x < 0) {
        *row = table_row_at_y(table, inner, true);
        return;
    }
    if (inner.y < 0) {
        *column = table_column_at_x(table, inner, nullptr, true);
        return;
    }
    // Collected in locals first: passing on a row without a column would look to the caller like a
    // hit on a row header.
    int32_t r = -1;
    int32_t c = -1;
    (void)table_cell_at_point(table, inner, true, &r, &c);
    if (r >= 0 && c >= 0) {
        *row = r;
        *column = c;
    }
}

// Gives null for an index outside the array, where name_of gives "". display_text depends on this
// to tell a missing help text from a present one.
const char16_t* wide_element(db_handle table, int32_t attribute, int32_t index)
{
    const char16_t* const* texts = nullptr;
    const int32_t count = texts_of(table, attribute, &texts);
    return index >= 0 && index < count ? texts[index] : nullptr;
}

// Fills up to three outputs for one point: slot 1 the rectangle, slot 2 the label and slot 3 the
// help text. Each may be null by itself, and the result is 0 even when the point hits nothing.
int display_text(db_handle table, const ui_attr_slot* a)
{
    int32_t row = -1;
    int32_t column = -1;
    hit_at(table, out_arg<const ui_point>(a[0]), &row, &column);
    const bool nothing = row < 0 && column < 0;
    // Null for headers and for no hit too, so a non-null record below implies that a cell was hit.
    const TableCellRecord* cell = row >= 0 && column >= 0 ? table_cell_record(table, row, column) : nullptr;
    // An empty rectangle is the answer for no hit, so the caller never reads its old contents.
    if (auto* rect = out_arg<ui_rect>(a[1])) {
        *rect = {0, 0, 0, 0};
        if (!nothing) {
            const int32_t position = row < 0      ? column_header_position(column)
                                     : column < 0 ? row_header_position(row)
                                                  : cell_position(row, column, column_count(table));
            (void)table_position_rectangle(table, position, false, rect);
        }
    }
    // Null means that nothing was hit. A hit goes through cell_text and is copied, so the caller
    // holds a string independent of the Table's arrays.
    if (auto* label = out_arg<char16_t*>(a[2])) {
        *label = nullptr;
        if (!nothing) {
            const char16_t* text = row < 0      ? wide_element(table, ATTR_COLUMN_LABELS, column)
                                   : column < 0 ? wide_element(table, ATTR_ROW_LABELS, row)
                                   : cell != nullptr ? cell->label
                                                     : nullptr;
            *label = wcstr_dup(cell_text(text));
        }
    }
    if (auto* help = out_arg<char16_t*>(a[3])) {
        *help = nullptr;
        const char16_t* text = nullptr;
        // Column headers and cells have help texts of their own. A row header has none and goes on
        // to the default below.
        if (row < 0 && column >= 0)
            text = wide_element(table, ATTR_COLUMN_HELP_TEXT, column);
        else if (cell != nullptr)
            text = cell->help_text;
        // An empty text counts as missing. The default also applies when the point hits nothing,
        // so help can be given where label is null.
        if (text == nullptr || text[0] == 0)
            text = wide_text_or_null(table, ATTR_DEFAULT_HELP_TEXT);
        // With no default either, the output stays null instead of becoming an empty copy.
        if (text != nullptr && text[0] != 0)
            *help = wcstr_dup(text);
    }
    return 0;
}

// Hands on the original untyped pointer, since only the superclass knows how an operation it
// handles lays out its arguments. Without a stored slot the result is -1.
int pass_on(db_handle table, int32_t operation, void* arguments)
{
    KrnOperationFn* superclass = table_superclass_operation();
    return superclass != nullptr ? superclass(table, operation, arguments) : -1;
}

} // namespace

// Returns a reference so that registration can store the superclass function through it and
// pass_on can read it back. There is one slot for all Tables, null until it is set.
KrnOperationFn*& table_superclass_operation()
{
    static KrnOperationFn* slot = nullptr;
    return slot;
}

int table_do_operation(db_handle table, int32_t operation, void* arguments)
{
    // Only a cast; the slots are first read inside a case, because their layout depends on the
    // operation.
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_INSERT_ROWS:
        // The braces give the kind of line and the message, the last argument tells whether lines
        // are given by index. The cases down to the moves differ in these values alone, so each
        // pair by name and by index must keep them consistent.
        return insert_many(table, a, {true, "Table InsertRows: No rows specified"}, false);
    case OP_INSERT_ROWS_BY_INDEX:
        return insert_many(table, a, {true, "Table InsertRowsByIndex: No rows specified"}, true);
    case OP_INSERT_ROW:
        return insert_one(table, a, {true, "Table InsertRow: No row specified"}, false);
    case OP_INSERT_ROW_BY_INDEX:
        return insert_one(table, a, {true, "Table InsertRowByIndex: No row specified"}, true);
    case OP_INSERT_COLUMNS:
        return insert_many(table, a, {false, "Table InsertColumns: No columns specified"}, false);
    case OP_INSERT_COLUMNS_BY_INDEX:
        return insert_many(table, a, {false, "Table InsertColumnsByIndex: No columns specified"}, true);
    case OP_INSERT_COLUMN:
        return insert_one(table, a, {false, "Table InsertColumn: No column specified"}, false);
    case OP_INSERT_COLUMN_BY_INDEX:
        return insert_one(table, a, {false, "Table InsertColumnByIndex: No column specified"}, true);
    case OP_DELETE_ROWS:
        return delete_many(table, a, {true, "Table DeleteRows: No rows specified"}, false);
    case OP_DELETE_ROWS_BY_INDEX:
        return delete_many(table, a, {true, "Table DeleteRowsByIndex: No rows specified"}, true);
    case OP_DELETE_ROW:
        // The two flags are rows and by index, in that order. No message is passed, as the single
        // deletions refuse nothing themselves.
        return delete_one(table, a, true, false);
    case OP_DELETE_ROW_BY_INDEX:
        return delete_one(table, a, true, true);
    case OP_DELETE_COLUMNS:
        return delete_many(table, a, {false, "Table DeleteColumns: No columns specified"}, false);
    case OP_DELETE_COLUMNS_BY_INDEX:
        return delete_many(table, a, {false, "Table DeleteColumnsByIndex: No columns specified"}, true);
    case OP_DELETE_COLUMN:
        return delete_one(table, a, false, false);
    case OP_DELETE_COLUMN_BY_INDEX:
        return delete_one(table, a, false, true);
    case OP_MOVE_ROWS:
        return move_lines(table, a, {true, "Table MoveRows: No rows specified"}, false);
    case OP_MOVE_ROWS_BY_INDEX:
        return move_lines(table, a, {true, "Table MoveRowsByIndex: No rows specified"}, true);
    case OP_MOVE_COLUMNS:
        return move_lines(table, a, {false, "Table MoveColumns: No columns specified"}, false);
    case OP_MOVE_COLUMNS_BY_INDEX:
        return move_lines(table, a, {false, "Table MoveColumnsByIndex: No columns specified"}, true);
    case OP_COLUMN_MODIFY:
        // The same table of steps serves the forms by name and by index; the last flag decides how
        // slot 0 is read.
        return line_step(table, COLUMN_STEPS, step::modify, a, false);
    case OP_COLUMN_INQUIRE:
        return line_step(table, COLUMN_STEPS, step::inquire, a, false);
    case OP_COLUMN_RETRIEVE:
        return line_step(table, COLUMN_STEPS, step::retrieve, a, false);
    case OP_COLUMN_INDEX_MODIFY:
        return line_step(table, COLUMN_STEPS, step::modify, a, true);
    case OP_COLUMN_INDEX_INQUIRE:
        return line_step(table, COLUMN_STEPS, step::inquire, a, true);
    case OP_COLUMN_INDEX_RETRIEVE:
        return line_step(table, COLUMN_STEPS, step::retrieve, a, true);
    case OP_ROW_MODIFY:
        return line_step(table, ROW_STEPS, step::modify, a, false);
    case OP_ROW_INQUIRE:
        return line_step(table, ROW_STEPS, step::inquire, a, false);
    case OP_ROW_RETRIEVE:
        return line_step(table, ROW_STEPS, step::retrieve, a, false);
    case OP_ROW_INDEX_MODIFY:
        return line_step(table, ROW_STEPS, step::modify, a, true);
    case OP_ROW_INDEX_INQUIRE:
        return line_step(table, ROW_STEPS, step::inquire, a, true);
    case OP_ROW_INDEX_RETRIEVE:
        return line_step(table, ROW_STEPS, step::retrieve, a, true);
    case OP_CELL_MODIFY:
        return cell_step(table, step::modify, a, false);
    case OP_CELL_INQUIRE:
        return cell_step(table, step::inquire, a, false);
    case OP_CELL_RETRIEVE:
        return cell_step(table, step::retrieve, a, false);
    case OP_CELL_INDEX_MODIFY:
        return cell_step(table, step::modify, a, true);
    case OP_CELL_INDEX_INQUIRE:
        return cell_step(table, step::inquire, a, true);
    case OP_CELL_INDEX_RETRIEVE:
        return cell_step(table, step::retrieve, a, true);
    case OP_CELL_COMPONENT_MODIFY:
        return cell_component_step(table, step::modify, a, false);
    case OP_CELL_COMPONENT_INQUIRE:
        return cell_component_step(table, step::inquire, a, false);
    case OP_CELL_COMPONENT_RETRIEVE:
        return cell_component_step(table, step::retrieve, a, false);
    case OP_CELL_INDEX_COMPONENT_MODIFY:
        return cell_component_step(table, step::modify, a, true);
    case OP_CELL_INDEX_COMPONENT_INQUIRE:
        return cell_component_step(table, step::inquire, a, true);
    case OP_CELL_INDEX_COMPONENT_RETRIEVE:
        return cell_component_step(table, step::retrieve, a, true);
    case OP_CELL_COMPONENT_DO_OPERATION:
        return cell_component_operation(table, a, false);
    case OP_CELL_INDEX_COMPONENT_DO_OPERATION:
        return cell_component_operation(table, a, true);
    case OP_ADD_COMPONENT:
        return table_add_component(table, a);
    case OP_COPY_COMPONENT:
        return table_copy_component(table, a);
    case OP_DELETE_COMPONENT:
        return table_delete_component(table, name_at(a, 0));
    case OP_CELL_ADD_COMPONENT:
        return table_cell_add_component(table, a, false);
    case OP_CELL_INDEX_ADD_COMPONENT:
        return table_cell_add_component(table, a, true);
    case OP_CELL_COPY_COMPONENT:
        return table_cell_copy_component(table, a, false);
    case OP_CELL_INDEX_COPY_COMPONENT:
        return table_cell_copy_component(table, a, true);
    case OP_CELL_DELETE_COMPONENT:
        return table_cell_delete_component(table, a, false);
    case OP_CELL_INDEX_DELETE_COMPONENT:
        return table_cell_delete_component(table, a, true);
    case OP_SET_ROW_CELL_LABELS:
        return cell_labels(table, a, true);
    case OP_SET_COLUMN_CELL_LABELS:
        return cell_labels(table, a, false);
    case OP_SELECT_ROW_CELLS:
        // The first flag is rows, the second by index. The direction, select or deselect, is not
        // part of the request but comes from slot 2.
        return mark_lines(table, a, {true, false, "Table SelectRowCells: No rows specified"});
    case OP_SELECT_ROW_CELLS_BY_INDEX:
        return mark_lines(table, a, {true, true, "Table SelectRowCellsByIndex: No rows specified"});
    case OP_SELECT_COLUMN_CELLS:
        return mark_lines(table, a, {false, false, "Table SelectColumnCells: No columns specified"});
    case OP_SELECT_COLUMN_CELLS_BY_INDEX:
        return mark_lines(table, a, {false, true, "Table SelectColumnCellsByIndex: No columns specified"});
    case OP_GET_ROW_INDEX:
        return obsolete_index(table, a, true);
    case OP_GET_COLUMN_INDEX:
        return obsolete_index(table, a, false);
    case OP_RESET_COLUMN_WIDTH:
        return reset_column_width(table, a);
    case OP_GET_ANCHOR_CELL:
    case OP_GET_FOCUS_CELL:
    case OP_GET_LAST_ENTERED_CELL:
    case OP_GET_DRAG_CELL:
    case OP_GET_DROP_CELL:
        // The operation is passed along because position_attribute turns it into the attribute to
        // read.
        return get_position_names(table, operation, a);
    case OP_GET_ANCHOR_CELL_INDEX:
    case OP_GET_FOCUS_CELL_INDEX:
    case OP_GET_LAST_ENTERED_CELL_INDEX:
    case OP_GET_DRAG_CELL_INDEX:
    case OP_GET_DROP_CELL_INDEX:
        return get_position_indexes(table, operation, a);
    case OP_SET_ANCHOR_CELL:
    case OP_SET_FOCUS_CELL:
    case OP_SET_LAST_ENTERED_CELL:
    case OP_SET_DRAG_CELL:
    case OP_SET_DROP_CELL:
        return table_set_position_by_names(table, position_attribute(operation), name_at(a, 0), name_at(a, 1));
    case OP_SET_ANCHOR_CELL_BY_INDEX:
    case OP_SET_FOCUS_CELL_BY_INDEX:
    case OP_SET_LAST_ENTERED_CELL_BY_INDEX:
    case OP_SET_DRAG_CELL_BY_INDEX:
    case OP_SET_DROP_CELL_BY_INDEX:
        // Indexes go on unchecked: negative ones are valid here and stand for a header or for no
        // position, and table_set_position refuses those that are too large.
        return table_set_position(table, position_attribute(operation), int_arg(a[0]), int_arg(a[1]));
    case OP_REPLAY_ACTION:
        // Gets the typed slots as well as the original pointer.
        return table_replay_action(table, a, arguments);
    case OP_GET_DISPLAY_TEXT:
        return display_text(table, a);
    case OP_GET_POPUP_SCREEN_RECT:
        return popup_screen_rect(table, a);
    case OP_SET_FONT:
        return set_font(table, a);
    // The result of the key handling is dropped, so the caller always sees 0.
    case OP_INSERT_KEY:
        (void)table_process_key(table, int_arg(a[0]), true);
        return 0;
    case OP_DRAG_BEGINS:
        (void)table_dispatch_event(table, 0, EVENT_DRAG_START, 0, 0, nullptr);
        return 0;
    // Entering shows the drag menu and is then treated as a first move, so the same slots are read
    // and the drag is accepted at once.
    case OP_DRAG_ENTERS:
        (void)_ui_krn_dnd_show_drag_menu(table);
        return drag_moves(table, a);
    case OP_DRAG_MOVES:
        return drag_moves(table, a);
    case OP_DRAG_LEAVES:
        (void)table_dispatch_event(table, 0, EVENT_DRAG_LEAVE, 0, 0, nullptr);
        return 0;
    case OP_TAKE_FOCUS_ON_ACTION:
        // Answers 0 for the trigger and focus actions only; other actions are decided by the
        // superclass.
        if (int_arg(a[0]) != UI_ACTION_TRIGGER && int_arg(a[0]) != UI_ACTION_FOCUS)
            return pass_on(table, operation, arguments);
        if (auto* flag = out_arg<int32_t>(a[1]))
            *flag = 0;
        return 0;
    // The answer is 0 in every state of the Table.
    case OP_POPUP_ALLOWED:
        if (auto* flag = out_arg<int32_t>(a[0]))
            *flag = 0;
        return 0;
    case OP_SHOW_CHILD:
        return show_child(table, a);
    case OP_RIGHT_BUTTON:
        (void)table_fire_action(table, UI_ACTION_R_BUTTON_ARM);
        return 0;
    case OP_ACTION_VALUE:
        // Only this event kind is answered from the closing attribute. For others the output is
        // left to the superclass, which gets the arguments unchanged.
        if (int_arg(a[0]) != SELECT_EVENT_KIND)
            return pass_on(table, operation, arguments);
        if (auto* value = out_arg<int32_t>(a[1]))
            *value = int_of(table, ATTR_CLOSING);
        return 0;
    default:
        return pass_on(table, operation, arguments);
    }
}

} // namespace table
