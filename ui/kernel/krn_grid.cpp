// The layout grid model: insertion with growth, deletion with collapse,
// lookups, names, sizeabilities, copies, freeing and renaming.
#include "ui/kernel/krn_grid.h"

#include <algorithm>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_grid_cells.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The largest int16_t, the type to which the row and column counts are narrowed when stored.
constexpr int32_t MAX_COUNT = 32767;
// The largest uint8_t, the type to which a cell's spans are narrowed when stored.
constexpr int32_t MAX_SPAN = 255;

// Shared by all grids without a string name: the text _ui_grid_get_name builds here lasts only
// until it is next called for such a grid.
char s_anonymous_name[32];

// A new grid of rows x columns: zero geometry and strips, empty cells,
// anonymous number 0; null when memory runs out.
ui_grid_t* new_grid(int32_t rows, int32_t columns)
{
    auto* grid = static_cast<ui_grid_t*>(getmem(sizeof(ui_grid_t)));
    if (grid == nullptr)
        return nullptr;
    // A count of zero leaves the strip array null on purpose.
    grid->columns = columns > 0 ? static_cast<GridStrip*>(getmem(sizeof(GridStrip) * columns)) : nullptr;
    grid->rows = rows > 0 ? static_cast<GridStrip*>(getmem(sizeof(GridStrip) * rows)) : nullptr;
    grid->cells = static_cast<GridCell*>(xar_alloc(rows * columns, sizeof(GridCell), 1));
    grid->column_count = static_cast<int16_t>(columns);
    grid->row_count = static_cast<int16_t>(rows);
    // A null strip array is a failure only when its count is positive.
    if ((columns > 0 && grid->columns == nullptr) || (rows > 0 && grid->rows == nullptr) || grid->cells == nullptr) {
        _ui_free_grid(&grid);
        return nullptr;
    }
    return grid;
}

// Moves the grid to new counts, old cells and strips shifted by the given
// rows and columns: false when memory runs out (the grid unchanged).
bool grow(ui_grid_t* grid, int32_t rows, int32_t columns, int32_t row_shift, int32_t column_shift)
{
    // All three new arrays are allocated before the old ones are touched, which is what lets a
    // failure leave the grid as it was.
    auto* cells = static_cast<GridCell*>(xar_alloc(rows * columns, sizeof(GridCell), 1));
    auto* column_strips = columns > 0 ? static_cast<GridStrip*>(getmem(sizeof(GridStrip) * columns)) : nullptr;
    auto* row_strips = rows > 0 ? static_cast<GridStrip*>(getmem(sizeof(GridStrip) * rows)) : nullptr;
    if (cells == nullptr || (columns > 0 && column_strips == nullptr) || (rows > 0 && row_strips == nullptr)) {
        xar_free(&cells);
        freemem(column_strips);
        freemem(row_strips);
        return false;
    }
    // Indexes are row-major, so the old and new column counts both matter. Growing 2 columns to 3
    // with a column shift of 1 moves the old cell at row 1, column 0 from index 2 to 1 * 3 + 0 + 1
    // = 4.
    for (int32_t r = 0; r < grid->row_count; ++r) {
        for (int32_t c = 0; c < grid->column_count; ++c)
            cells[(r + row_shift) * columns + c + column_shift] = grid->cells[r * grid->column_count + c];
    }
    for (int32_t c = 0; c < grid->column_count; ++c)
        column_strips[c + column_shift] = grid->columns[c];
    for (int32_t r = 0; r < grid->row_count; ++r)
        row_strips[r + row_shift] = grid->rows[r];
    // The cells were copied with their pointers, so names and sub-grids now belong to the new
    // array. Only the old arrays are freed, not what their cells point to.
    xar_free(&grid->cells);
    freemem(grid->columns);
    freemem(grid->rows);
    grid->cells = cells;
    grid->columns = column_strips;
    grid->rows = row_strips;
    grid->column_count = static_cast<int16_t>(columns);
    grid->row_count = static_cast<int16_t>(rows);
    return true;
}

// The insertion both occupants share; value and kind as the cells take them.
int insert_occupant(ui_grid_t** reference, void* value, uint8_t kind, int32_t row, int32_t column,
                    int32_t column_span, int32_t row_span, int32_t column_sizeability, int32_t row_sizeability)
{
    static const char* const caller = "_ui_grid_insert_component";
    if (reference == nullptr)
        return -1;
    // Checked before anything is allocated, since the spans are later narrowed to uint8_t.
    if (column_span < 1 || column_span > MAX_SPAN || row_span < 1 || row_span > MAX_SPAN) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - span of %d x %d cells is outside 1 to %d", caller, column_span, row_span,
                    MAX_SPAN);
        return -1;
    }
    ui_grid_t* grid = *reference;
    // The sizes are worked out in 64 bits so that negating a very low row or adding a span to a
    // very high one cannot overflow before the limit test.
    const int64_t rows = grid != nullptr ? grid->row_count : 0;
    const int64_t columns = grid != nullptr ? grid->column_count : 0;
    // A negative row or column asks for that many new ones in front of the first, and the existing
    // cells shift by the same amount.
    const int64_t row_shift = row < 0 ? -static_cast<int64_t>(row) : 0;
    const int64_t column_shift = column < 0 ? -static_cast<int64_t>(column) : 0;
    // With 3 rows, row 4 and a span of 2 need max(3, 6) = 6 rows. Row -2 with a span of 1 needs
    // max(1, 3 + 2) = 5, the old rows moving down by 2.
    const int64_t new_rows = row >= 0 ? std::max<int64_t>(rows, row + int64_t{row_span})
                                      : std::max<int64_t>(row_span, rows + row_shift);
    const int64_t new_columns = column >= 0 ? std::max<int64_t>(columns, column + int64_t{column_span})
                                            : std::max<int64_t>(column_span, columns + column_shift);
    if (new_rows > MAX_COUNT || new_columns > MAX_COUNT) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - a grid of %lld rows and %lld columns passes %d", caller,
                    static_cast<long long>(new_rows), static_cast<long long>(new_columns), MAX_COUNT);
        return -1;
    }
    // The first insertion creates the grid, and the caller's pointer is set only once that has
    // succeeded.
    if (grid == nullptr) {
        grid = new_grid(static_cast<int32_t>(new_rows), static_cast<int32_t>(new_columns));
        if (grid == nullptr)
            return -1;
        *reference = grid;
    } else if (row_shift != 0 || column_shift != 0 || new_rows != rows || new_columns != columns) {
        if (!grow(grid, static_cast<int32_t>(new_rows), static_cast<int32_t>(new_columns),
                  static_cast<int32_t>(row_shift), static_cast<int32_t>(column_shift)))
            return -1;
    }
    // After the shift an occupant given a negative position starts at 0. Its span may still reach
    // old cells: row -1 with a span of 2 covers the new row 0 and the former row 0, now row 1.
    const int32_t top = row < 0 ? 0 : row;
    const int32_t left = column < 0 ? 0 : column;
    const int32_t bottom = top + row_span - 1;
    const int32_t right = left + column_span - 1;
    const uint8_t span = column_span > 1 || row_span > 1 ? UI_CELL_SPAN : 0;
    int result = 0;
    for (int32_t r = top; r <= bottom; ++r) {
        for (int32_t c = left; c <= right; ++c) {
            GridCell& cell = grid->cells[r * grid->column_count + c];
            // An occupied cell keeps its occupant and turns the result to -1, but the loop goes on
            // and fills the other cells of the span. The growth made above is not undone either.
            if (cell.kind != UI_CELL_EMPTY) {
                uimsg_error(UIMSG_APPLICATION, "%s - Attempt to add component to occupied cell\n", caller);
                result = -1;
                continue;
            }
            cell.value.word = value;
            cell.kind = kind;
            // The top left cell is marked as origin and the bottom right as last. A 1 x 1 occupant
            // gets both marks and no span flag, which _ui_grid_set_component_id uses to tell
            // single cells apart.
            cell.flags = static_cast<uint8_t>(span | (r == top && c == left ? UI_CELL_ORIGIN : 0) |
                                              (r == bottom && c == right ? UI_CELL_LAST : 0));
            cell.column_span = static_cast<uint8_t>(column_span);
            cell.row_span = static_cast<uint8_t>(row_span);
            // Sizeability belongs to the whole column or row, so the latest insertion that touches
            // a strip replaces the value set by earlier ones.
            grid->columns[c].sizeability = static_cast<int16_t>(column_sizeability);
            grid->rows[r].sizeability = static_cast<int16_t>(row_sizeability);
        }
    }
    return result;
}

// Also true for a grid without rows, as the loop then finds nothing to object to.
bool column_is_empty(const ui_grid_t* grid, int32_t column)
{
    for (int32_t r = 0; r < grid->row_count; ++r) {
        if (grid->cells[r * grid->column_count + column].kind != UI_CELL_EMPTY)
            return false;
    }
    return true;
}

// Also true for a grid without columns.
bool row_is_empty(const ui_grid_t* grid, int32_t row)
{
    for (int32_t c = 0; c < grid->column_count; ++c) {
        if (grid->cells[row * grid->column_count + c].kind != UI_CELL_EMPTY)
            return false;
    }
    return true;
}

// Takes an empty column out. The contents of its cells are overwritten without being freed, so the
// caller must have emptied them first.
void remove_column(ui_grid_t* grid, int32_t column)
{
    const int32_t columns = grid->column_count;
    int32_t to = 0;
    // Compacts the cells in place; the write index never passes the read index. Removing column 1
    // from 2 rows of 3 keeps indexes 0, 2, 3 and 5, which become 0 to 3.
    for (int32_t i = 0; i < grid->row_count * columns; ++i) {
        if (i % columns != column)
            grid->cells[to++] = grid->cells[i];
    }
    xar_resize(&grid->cells, to);
    for (int32_t c = column; c + 1 < columns; ++c)
        grid->columns[c] = grid->columns[c + 1];
    // The count changes only after the compaction, which needs the old width to tell columns
    // apart. The strip array keeps its allocation until the last column is gone.
    grid->column_count = static_cast<int16_t>(columns - 1);
    if (grid->column_count == 0) {
        freemem(grid->columns);
        grid->columns = nullptr;
    }
}

// Takes an empty row out; like remove_column it frees no cell contents. With no columns left, the
// cell loop does nothing and only the strips and the count change.
void remove_row(ui_grid_t* grid, int32_t row)
{
    const int32_t columns = grid->column_count;
    // Each cell after the removed row moves back by one row's width, so no index arithmetic per
    // column is needed.
    for (int32_t i = row * columns; i + columns < grid->row_count * columns; ++i)
        grid->cells[i] = grid->cells[i + columns];
    xar_resize(&grid->cells, (grid->row_count - 1) * columns);
    for (int32_t r = row; r + 1 < grid->row_count; ++r)
        grid->rows[r] = grid->rows[r + 1];
    grid->row_count = static_cast<int16_t>(grid->row_count - 1);
    if (grid->row_count == 0) {
        freemem(grid->rows);
        grid->rows = nullptr;
    }
}

// Empties the span that starts at cell index, then collapses its first
// column and row when they are empty.
void delete_cell(ui_grid_t* grid, int32_t index)
{
    const int32_t columns = grid->column_count;
    const int32_t row = index / columns;
    const int32_t column = index % columns;
    // A copy, because the loop below clears the cell while the spans and the sub-grid pointer are
    // still needed.
    const GridCell origin = grid->cells[index];
    // A stored span of 0 is treated as 1, so the origin cell itself is always cleared.
    const int32_t rows_spanned = std::max<int32_t>(1, origin.row_span);
    const int32_t columns_spanned = std::max<int32_t>(1, origin.column_span);
    // All cells of a spanning sub-grid hold the same pointer. It is kept aside and freed once
    // after the loop.
    ui_grid_t* shared = origin.kind == UI_CELL_SUBGRID ? origin.value.grid : nullptr;
    // The span is clipped to the grid's current bounds, so no index runs past the cell array.
    for (int32_t r = row; r < std::min<int32_t>(grid->row_count, row + rows_spanned); ++r) {
        for (int32_t c = column; c < std::min(columns, column + columns_spanned); ++c) {
            GridCell& cell = grid->cells[r * columns + c];
            // Name strings are not shared between cells, so each one in the span is freed
            // separately.
            if (cell.kind == UI_CELL_NAME)
                freemem(cell.value.name);
            if (cell.kind == UI_CELL_SUBGRID && cell.value.grid != shared)
                _ui_free_grid(&cell.value.grid);
            cell = GridCell{};
        }
    }
    _ui_free_grid(&shared);
    // Only the first column and first row of the span are candidates. Others that became empty
    // stay in the grid as empty strips.
    if (column_is_empty(grid, column))
        remove_column(grid, column);
    // The column removal comes first and may leave no columns; a row is then dropped too. Callers
    // take either count reaching zero as an empty grid.
    if (grid->column_count == 0 || row_is_empty(grid, row))
        remove_row(grid, row);
}

// 1 when the component was found and removed, else 0.
int delete_in(ui_grid_t* grid, db_handle component, const char* name)
{
    // Searches depth first in cell order and stops at the first match. Each deletion returns at
    // once, because delete_cell may shrink the array and shift the indexes this loop runs on.
    for (int32_t i = 0; i < xar_count(&grid->cells); ++i) {
        GridCell& cell = grid->cells[i];
        // Skipping the other cells of a span means a match is found at its origin, the index
        // delete_cell expects.
        if (krn_grid_is_span_member(cell))
            continue;
        switch (cell.kind) {
        case UI_CELL_NAME:
            // Name cells are matched by text alone, without resolving them through a device.
            if (name != nullptr && cell.value.name != nullptr && std::strcmp(cell.value.name, name) == 0) {
                delete_cell(grid, i);
                return 1;
            }
            break;
        case UI_CELL_HANDLE:
            if (static_cast<db_handle>(cell.value.handle) == component) {
                delete_cell(grid, i);
                return 1;
            }
            break;
        case UI_CELL_SUBGRID:
            if (cell.value.grid != nullptr && delete_in(cell.value.grid, component, name) == 1) {
                // A sub-grid that lost its last row or column is removed with its cell. As the
                // recursion unwinds, this can empty the enclosing grids one after the other; the
                // outermost one is left to _ui_grid_delete_component.
                if (cell.value.grid->column_count == 0 || cell.value.grid->row_count == 0)
                    delete_cell(grid, i);
                return 1;
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

// Handle cells compare directly. For name cells the test depends on whether the component has a
// device.
bool cell_holds(db_handle component, GridCell& cell, bool has_device)
{
    if (cell.kind == UI_CELL_HANDLE)
        return static_cast<db_handle>(cell.value.handle) == component;
    if (cell.kind != UI_CELL_NAME)
        return false;
    // Without a device the name cannot be resolved to a component, so the component's key name is
    // compared with the stored text.
    if (!has_device) {
        const char* name = db_key_name(component);
        return name != nullptr && cell.value.name != nullptr && std::strcmp(name, cell.value.name) == 0;
    }
    // This is more than a comparison: when the name resolves, the cell is turned into a handle
    // cell, even if it proves to be a different component. A search can therefore change the grid.
    return _ui_grid_comp_id_from_cell(component, &cell) == component;
}

// The result is the grid that directly holds the component, perhaps a nested one, and the index
// counts within that grid rather than the one searched from. When nothing is found the index is
// left unwritten.
ui_grid_t* find_in(ui_grid_t* grid, db_handle component, bool has_device, int32_t* index)
{
    for (int32_t i = 0; i < xar_count(&grid->cells); ++i) {
        GridCell& cell = grid->cells[i];
        if (cell.kind == UI_CELL_SUBGRID) {
            // A spanning sub-grid is entered through its origin only, so its contents are searched
            // once.
            if (krn_grid_is_span_member(cell) || cell.value.grid == nullptr)
                continue;
            if (ui_grid_t* found = find_in(cell.value.grid, component, has_device, index))
                return found;
        } else if (cell_holds(component, cell, has_device)) {
            if (index != nullptr)
                *index = i;
            return grid;
        }
    }
    return nullptr;
}

// The sizeability strip of the component's first cell; null when absent.
GridStrip* strip_of(ui_grid_t* grid, db_handle component, int32_t direction)
{
    // The search runs in cell order, so for a spanning component this is the first cell that holds
    // it.
    int32_t index = 0;
    ui_grid_t* holder = _ui_grid_find_component(grid, component, &index);
    if (holder == nullptr || holder->column_count == 0)
        return nullptr;
    // Direction 1 selects rows, every other value columns. Index 7 in a grid of 3 columns gives
    // row 7 / 3 = 2 and column 7 % 3 = 1.
    return direction == 1 ? &holder->rows[index / holder->column_count]
                          : &holder->columns[index % holder->column_count];
}

// Null stays null. The caller owns the copy, which the grid code later releases with freemem.
char* copy_text(const char* text)
{
    return text != nullptr ? cstr_dup(text) : nullptr;
}

// Makes a deep copy that is tied to no component: handle cells become name cells, to be resolved
// again on lookup. Of the strips, only sizeability and slack are carried over.
ui_grid_t* copy_of(const ui_grid_t* source)
{
    ui_grid_t* copy = new_grid(source->row_count, source->column_count);
    if (copy == nullptr)
        return nullptr;
    // The name field holds either a number below UI_GRID_NUMBER_LIMIT or a string pointer. Numbers
    // are copied as they are; strings are duplicated, since each grid frees its own.
    copy->name = source->name < UI_GRID_NUMBER_LIMIT
                     ? source->name
                     : reinterpret_cast<intptr_t>(copy_text(reinterpret_cast<const char*>(source->name)));
    for (int32_t c = 0; c < source->column_count; ++c) {
        copy->columns[c].sizeability = source->columns[c].sizeability;
        copy->columns[c].slack = source->columns[c].slack;
    }
    for (int32_t r = 0; r < source->row_count; ++r) {
        copy->rows[r].sizeability = source->rows[r].sizeability;
        copy->rows[r].slack = source->rows[r].slack;
    }
    for (int32_t i = 0; i < xar_count(&source->cells); ++i) {
        const GridCell& from = source->cells[i];
        GridCell& to = copy->cells[i];
        // Takes over flags and spans, then clears the value at once, so the copy never keeps a
        // pointer that the source owns, even when a later step fails.
        to = from;
        to.value.word = nullptr;
        switch (from.kind) {
        case UI_CELL_HANDLE:
        case UI_CELL_NAME: {
            // A component with no key name yields a name cell holding null. The error is reported
            // and the copying goes on.
            const char* name = from.kind == UI_CELL_NAME ? from.value.name
                                                         : db_key_name(static_cast<db_handle>(from.value.handle));
            to.kind = UI_CELL_NAME;
            to.value.name = copy_text(name);
            if (to.value.name == nullptr)
                uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL component name", "_ui_copy_grid");
            break;
        }
        case UI_CELL_SUBGRID:
            // Cells are visited row by row, so the origin of a span has a lower index than its
            // other cells and its copy already exists.
            if (krn_grid_is_span_member(from)) {
                // The span's other cells point at the copy its origin made.
                for (int32_t j = 0; j < i; ++j) {
                    if (source->cells[j].kind == UI_CELL_SUBGRID && source->cells[j].value.grid == from.value.grid) {
                        to.value.grid = copy->cells[j].value.grid;
                        break;
                    }
                }
                break;
            }
            // When the copy fails, or the source cell holds no grid, the cell stays a sub-grid
            // cell with a null pointer, which the searches skip.
            to.value.grid = from.value.grid != nullptr ? copy_of(from.value.grid) : nullptr;
            if (to.value.grid == nullptr)
                uimsg_error(UIMSG_APPLICATION, "%s - failed to copy sub grid", "_ui_copy_grid");
            break;
        default:
            break;
        }
    }
    return copy;
}

// The renaming both forms share: each name or component cell becomes the
// device's component of the new name, or a name cell holding it.
void rename_in(db_handle device, ui_grid_t* grid, char separator, const char* prefix, const char* suffix)
{
    for (int32_t i = 0; i < xar_count(&grid->cells); ++i) {
        GridCell& cell = grid->cells[i];
        // Nested grids have their components renamed too, once per span, but their own grid names
        // are left alone.
        if (cell.kind == UI_CELL_SUBGRID) {
            if (!krn_grid_is_span_member(cell) && cell.value.grid != nullptr)
                rename_in(device, cell.value.grid, separator, prefix, suffix);
            continue;
        }
        if (cell.kind != UI_CELL_NAME && cell.kind != UI_CELL_HANDLE)
            continue;
        const char* old = cell.kind == UI_CELL_NAME ? cell.value.name
                                                    : db_key_name(static_cast<db_handle>(cell.value.handle));
        // A cell without a usable name, or one whose new name cannot be allocated, is passed over
        // and keeps its old contents.
        if (old == nullptr)
            continue;
        // The caller gives either a prefix or a suffix, the other being null. The extra 2 bytes
        // hold the separator and the terminator: prefix "dlg" on "ok" takes 2 + 3 + 2 = 7 bytes
        // for "dlg_ok".
        const size_t size = std::strlen(old) + std::strlen(prefix != nullptr ? prefix : suffix) + 2;
        auto* renamed = static_cast<char*>(getmem(size));
        if (renamed == nullptr)
            continue;
        if (prefix != nullptr)
            btk_snprintf(renamed, size, "%s%c%s", prefix, separator, old);
        else
            btk_snprintf(renamed, size, "%s%c%s", old, separator, suffix);
        // The old string can go only now, because the formatting above still read from it.
        if (cell.kind == UI_CELL_NAME)
            freemem(cell.value.name);
        // If the device already has a component of the new name, the cell refers to it by handle
        // and the built string is freed. Otherwise the cell takes ownership of the string.
        const db_handle found = _ui_krn_find_component(device, renamed);
        if (found != DB_HANDLE_ERROR) {
            freemem(renamed);
            cell.kind = UI_CELL_HANDLE;
            // The handle is written as 32 bits into storage shared with a pointer; clearing the
            // whole word first leaves no remains of the old pointer.
            cell.value.word = nullptr;
            cell.value.handle = static_cast<int32_t>(found);
        } else {
            cell.kind = UI_CELL_NAME;
            cell.value.name = renamed;
        }
    }
}

} // namespace

// Gives -1 for a grid with a string name, and also for a negative number.
int32_t _ui_grid_number(const ui_grid_t* grid)
{
    return grid->name < UI_GRID_NUMBER_LIMIT && grid->name >= 0 ? static_cast<int32_t>(grid->name) : -1;
}

int _ui_grid_insert_component(ui_grid_t** grid, db_handle component, int32_t row, int32_t column,
                              int32_t column_span, int32_t row_span, int32_t column_sizeability,
                              int32_t row_sizeability)
{
    // The handle travels as a pointer-sized word, so components and sub-grids can share one
    // insertion; the kind tells how the word is to be read.
    return insert_occupant(grid, reinterpret_cast<void*>(static_cast<uintptr_t>(component)), UI_CELL_HANDLE, row,
                           column, column_span, row_span, column_sizeability, row_sizeability);
}

int _ui_grid_insert_sub_grid(ui_grid_t** grid, const char* name, int32_t row, int32_t column, int32_t column_span,
                             int32_t row_span, int32_t column_sizeability, int32_t row_sizeability)
{
    // The new sub-grid starts as a single empty cell with both strips at sizeability 1. Components
    // are added to it by later insertions.
    ui_grid_t* sub_grid = new_grid(1, 1);
    if (sub_grid == nullptr)
        return -1;
    sub_grid->columns[0].sizeability = 1;
    sub_grid->rows[0].sizeability = 1;
    // A null name is replaced by a literal, so a null result here can only mean that the copy
    // failed.
    sub_grid->name = reinterpret_cast<intptr_t>(copy_text(name != nullptr ? name : ""));
    if (sub_grid->name == 0) {
        _ui_free_grid(&sub_grid);
        return -1;
    }
    const int result = insert_occupant(grid, sub_grid, UI_CELL_SUBGRID, row, column, column_span, row_span,
                                       column_sizeability, row_sizeability);
    // A sub-grid that found no free cell is nobody's.
    if (grid == nullptr || *grid == nullptr || !_ui_grid_find_sub_grid_parent(*grid, sub_grid, nullptr))
        _ui_free_grid(&sub_grid);
    return result;
}

// Gives -1 when there is no grid, 0 when the component was not found and 1 when it was removed.
int _ui_grid_delete_component(ui_grid_t** grid, db_handle component)
{
    if (grid == nullptr || *grid == nullptr)
        return -1;
    // The key name is looked up once and passed down, as name cells at every depth are matched
    // against it.
    const int removed = delete_in(*grid, component, db_key_name(component));
    // A grid left without rows or columns is freed and the caller's pointer becomes null, so
    // callers must not keep using an older copy of that pointer.
    if ((*grid)->column_count == 0 || (*grid)->row_count == 0)
        _ui_free_grid(grid);
    return removed;
}

ui_grid_t* _ui_grid_find_component(ui_grid_t* grid, db_handle component, int32_t* index)
{
    if (grid == nullptr)
        return nullptr;
    // Whether the component has a device is settled once for the whole search, as it decides how
    // each name cell is compared.
    return find_in(grid, component, _ui_krn_get_device(component) != DB_HANDLE_ERROR, index);
}

int _ui_comp_in_grid(ui_grid_t* grid, db_handle component)
{
    return _ui_grid_find_component(grid, component, nullptr) != nullptr ? 1 : 0;
}

// Each sub-grid is compared before its own contents are searched. Unlike _ui_grid_find_component,
// the result is the match itself, while the index is that of its cell in the grid around it. The
// outermost grid's own name is not compared.
ui_grid_t* _ui_grid_find_sub_grid(ui_grid_t* grid, const char* name, int32_t* index)
{
    if (grid == nullptr || name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < xar_count(&grid->cells); ++i) {
        const GridCell& cell = grid->cells[i];
        if (cell.kind != UI_CELL_SUBGRID || krn_grid_is_span_member(cell) || cell.value.grid == nullptr)
            continue;
        // For a grid without a string name this compares the generated text, so such a sub-grid
        // can be found as "anon_" and its number.
        if (std::strcmp(_ui_grid_get_name(cell.value.grid), name) == 0) {
            if (index != nullptr)
                *index = i;
            return cell.value.grid;
        }
        if (ui_grid_t* found = _ui_grid_find_sub_grid(cell.value.grid, name, index))
            return found;
    }
    return nullptr;
}

// Compares by address and gives the immediate parent, with the index of the origin cell in it. The
// grid passed in has no parent here, so searching for it gives null.
ui_grid_t* _ui_grid_find_sub_grid_parent(ui_grid_t* grid, const ui_grid_t* sub_grid, int32_t* index)
{
    if (grid == nullptr)
        return nullptr;
    for (int32_t i = 0; i < xar_count(&grid->cells); ++i) {
        const GridCell& cell = grid->cells[i];
        if (cell.kind != UI_CELL_SUBGRID || krn_grid_is_span_member(cell) || cell.value.grid == nullptr)
            continue;
        if (cell.value.grid == sub_grid) {
            if (index != nullptr)
                *index = i;
            return grid;
        }
        if (ui_grid_t* found = _ui_grid_find_sub_grid_parent(cell.value.grid, sub_grid, index))
            return found;
    }
    return nullptr;
}

// A string name is the grid's own storage and is valid while the grid keeps it. A number is
// formatted into the shared buffer: 7 gives "anon_7".
const char* _ui_grid_get_name(const ui_grid_t* grid)
{
    if (grid == nullptr)
        return nullptr;
    if (grid->name >= UI_GRID_NUMBER_LIMIT)
        return reinterpret_cast<const char*>(grid->name);
    btk_snprintf(s_anonymous_name, sizeof s_anonymous_name, "anon_%d", static_cast<int32_t>(grid->name));
    return s_anonymous_name;
}

// Either output may be null, and a null grid counts as 0 x 0. The return value repeats the column
// count.
int32_t _ui_grid_get_size(const ui_grid_t* grid, int32_t* rows, int32_t* columns)
{
    const int32_t row_count = grid != nullptr ? grid->row_count : 0;
    const int32_t column_count = grid != nullptr ? grid->column_count : 0;
    if (rows != nullptr)
        *rows = row_count;
    if (columns != nullptr)
        *columns = column_count;
    return column_count;
}

// Resolves a name cell to a component and stores the handle in the cell, so later calls need no
// lookup. The component argument serves only to find the device. On failure the cell keeps its
// name.
db_handle _ui_grid_comp_id_from_cell(db_handle component, GridCell* cell)
{
    static const char* const caller = "_ui_grid_comp_id_from_cell";
    if (cell == nullptr)
        return DB_HANDLE_ERROR;
    if (cell->kind == UI_CELL_HANDLE)
        return static_cast<db_handle>(cell->value.handle);
    if (cell->kind != UI_CELL_NAME)
        return DB_HANDLE_ERROR;
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: no device specific for component lookup", caller);
        return DB_HANDLE_ERROR;
    }
    const db_handle found = _ui_krn_find_component(device, cell->value.name);
    if (found == DB_HANDLE_ERROR) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: missing child '%s'", caller, cell->value.name);
        return DB_HANDLE_ERROR;
    }
    // Freed only after the lookup has used it; from here on the cell holds a handle and owns no
    // string.
    freemem(cell->value.name);
    cell->value.word = nullptr;
    cell->value.handle = static_cast<int32_t>(found);
    cell->kind = UI_CELL_HANDLE;
    return found;
}

// Puts the replacement in every cell the component occupies, leaving flags, spans and strips
// untouched. Gives -1 when the component is not in the grid.
int _ui_grid_set_component_id(ui_grid_t** grid, db_handle component, db_handle replacement)
{
    int32_t index = 0;
    ui_grid_t* holder = grid != nullptr ? _ui_grid_find_component(*grid, component, &index) : nullptr;
    if (holder == nullptr)
        return -1;
    // A string owned by the cell must be released before the value is overwritten with the handle.
    const auto set = [replacement](GridCell& cell) {
        if (cell.kind == UI_CELL_NAME)
            freemem(cell.value.name);
        cell.value.word = nullptr;
        cell.value.handle = static_cast<int32_t>(replacement);
        cell.kind = UI_CELL_HANDLE;
    };
    GridCell& first = holder->cells[index];
    // A component in a single cell needs no further search.
    if ((first.flags & UI_CELL_SPAN) == 0) {
        if (first.kind != UI_CELL_NAME && first.kind != UI_CELL_HANDLE)
            return -1;
        set(first);
        return 0;
    }
    // For a spanning component the whole holding grid is scanned, as each cell of the span carries
    // its own value.
    for (int32_t i = 0; i < xar_count(&holder->cells); ++i) {
        GridCell& cell = holder->cells[i];
        // Name cells are resolved on the replacement's device, and a successful lookup turns them
        // into handle cells whether or not they match.
        const bool holds = cell.kind == UI_CELL_HANDLE ? static_cast<db_handle>(cell.value.handle) == component
                           : cell.kind == UI_CELL_NAME  ? _ui_grid_comp_id_from_cell(replacement, &cell) == component
                                                        : false;
        if (holds)
            set(cell);
    }
    return 0;
}

// Failure has two values, -1 for a null grid and -2 for a component that is not there. A negative
// stored sizeability is reported as 0, so it cannot be mistaken for either.
int32_t _ui_grid_get_sizeability(ui_grid_t* grid, db_handle component, int32_t direction)
{
    if (grid == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_grid_get_sizeability - NULL grid passed in");
        return -1;
    }
    const GridStrip* strip = strip_of(grid, component, direction);
    if (strip == nullptr)
        return -2;
    return strip->sizeability < 0 ? 0 : strip->sizeability;
}

// Here 1 means success and 0 failure, unlike the neighbouring calls that use -1. The value is
// narrowed to int16_t and applies to everything else in the same row or column.
int _ui_grid_set_sizeability(ui_grid_t* grid, db_handle component, int32_t direction, int32_t value)
{
    if (grid == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_grid_set_sizeability - NULL grid passed in");
        return 0;
    }
    GridStrip* strip = strip_of(grid, component, direction);
    if (strip == nullptr)
        return 0;
    strip->sizeability = static_cast<int16_t>(value);
    return 1;
}

// Adds up the positive sizeabilities of one direction, so strips of 2, -1 and 3 give 5.
int32_t _ui_grid_sizeability(ui_grid_t* grid, db_handle component, int32_t direction)
{
    if (grid == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_grid_sizeability - NULL grid passed in");
        return -1;
    }
    // DB_HANDLE_ERROR asks for the grid itself. A component selects the grid that directly holds
    // it, which may be a nested one; if it is absent the sum is 0.
    const ui_grid_t* holder = component == DB_HANDLE_ERROR ? grid : _ui_grid_find_component(grid, component, nullptr);
    if (holder == nullptr)
        return 0;
    const GridStrip* strips = direction == 1 ? holder->rows : holder->columns;
    const int32_t count = direction == 1 ? holder->row_count : holder->column_count;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (strips[i].sizeability > 0)
            sum += strips[i].sizeability;
    }
    return sum;
}

ui_grid_t* _ui_copy_grid(const ui_grid_t* grid)
{
    return grid != nullptr ? copy_of(grid) : nullptr;
}

// Frees what the grid owns and resets the structure, but leaves the structure's own memory to the
// caller. Nested grids are freed through _ui_free_grid, which calls back into this function.
void krn_grid_release_contents(ui_grid_t* grid)
{
    const int32_t count = xar_count(&grid->cells);
    for (int32_t i = 0; i < count; ++i) {
        GridCell& cell = grid->cells[i];
        if (cell.kind == UI_CELL_NAME) {
            freemem(cell.value.name);
        } else if (cell.kind == UI_CELL_SUBGRID && cell.value.grid != nullptr) {
            // The later cells of a span share the pointer: it is freed once.
            for (int32_t j = i + 1; j < count; ++j) {
                // Clearing the later copies before the free means the loop finds null when it
                // reaches them and does not free the grid again.
                if (grid->cells[j].kind == UI_CELL_SUBGRID && grid->cells[j].value.grid == cell.value.grid)
                    grid->cells[j].value.grid = nullptr;
            }
            _ui_free_grid(&cell.value.grid);
        }
        cell.value.word = nullptr;
    }
    freemem(grid->columns);
    freemem(grid->rows);
    // Below the limit the field is a number, not a pointer, and must not be freed.
    if (grid->name >= UI_GRID_NUMBER_LIMIT)
        freemem(reinterpret_cast<void*>(grid->name));
    xar_free(&grid->cells);
    *grid = ui_grid_t{};
}

// Accepts a null reference or a null grid. The caller's pointer is set to null afterwards, so a
// second call does nothing.
void _ui_free_grid(ui_grid_t** reference)
{
    if (reference == nullptr || *reference == nullptr)
        return;
    // The contents must go first, as the arrays and names are reached through the structure freed
    // next.
    krn_grid_release_contents(*reference);
    freemem(*reference);
    *reference = nullptr;
}

int _ui_prefix_grid_names(db_handle device, ui_grid_t* grid, char separator, const char* prefix)
{
    if (grid == nullptr || prefix == nullptr)
        return -1;
    // The null suffix tells rename_in to put the new text in front. Cells it passes over are not
    // reported, so 0 means the grid was processed, not that each name changed.
    rename_in(device, grid, separator, prefix, nullptr);
    return 0;
}

int _ui_add_grid_name_suffix(db_handle device, ui_grid_t* grid, char separator, const char* suffix)
{
    if (grid == nullptr || suffix == nullptr)
        return -1;
    // With a null prefix, rename_in puts the separator and suffix after the old name; the null
    // check above guarantees it has one text to work with.
    rename_in(device, grid, separator, nullptr, suffix);
    return 0;
}
