// Stepping through a grid in an arrow direction, and the kernel's grid
// entry points on components.
#include "ui/kernel/krn_grid.h"

#include <algorithm>

#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_grid_cells.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/krn_device.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Finds the next component in an arrow direction and carries out the grid changes asked for on
// components. The grid hangs as a pointer in the Layout attribute: of the parent when a component
// is inserted, deleted or looked up, of the component itself when a sub-grid is created. The
// changing entry points fetch that pointer, work on the grid, stamp the key with db_touch_key and
// write the pointer back where it may have changed. Stepping reads the grid only: step_in searches
// one grid and goes down into sub-grids, while _ui_grid_next_component climbs back up.
constexpr int32_t ATTR_PARENT_GRID_NAME = 376;
constexpr int32_t ATTR_LAYOUT = 792;


// The values are the key numbers that _ui_grid_next_component cuts out of a key code. They must
// stay consecutive, since that method tests the range from left to down before it casts.
enum class Direction { left = 4, right = 5, up = 6, down = 7 };

enum class Step { answered, ended };

bool horizontal(Direction direction)
{
    return direction == Direction::left || direction == Direction::right;
}

// Moves (row, column) one cell; false when the grid ends there.
bool move(const ui_grid_t* grid, Direction direction, int32_t* row, int32_t* column)
{
    switch (direction) {
    case Direction::left:
        // Sideways moves wrap within the row, so with 3 columns right from column 2 gives column
        // 0. A single column would wrap onto itself, so it counts as the end.
        if (grid->column_count == 1)
            return false;
        *column = *column == 0 ? grid->column_count - 1 : *column - 1;
        return true;
    case Direction::right:
        if (grid->column_count == 1)
            return false;
        *column = *column + 1 >= grid->column_count ? 0 : *column + 1;
        return true;
    case Direction::up:
        // Up and down do not wrap: the first and last row end the grid, which lets the search go
        // on in the grid around it.
        if (*row == 0)
            return false;
        --*row;
        return true;
    case Direction::down:
        if (*row + 1 >= grid->row_count)
            return false;
        ++*row;
        return true;
    }
    return false;
}

// Steps through grid from (row, column), or from outside it; enters
// sub-grids from outside and goes on here when they end.
Step step_in(ui_grid_t* grid, Direction direction, int32_t row, int32_t column, bool outside, db_handle* answer)
{
    // An empty grid has no cell to index, so it ends at once and the grid holding it goes on.
    if (grid == nullptr || grid->row_count == 0 || grid->column_count == 0)
        return Step::ended;
    if (outside) {
        // Left and up enter at the last cell, right and down at the first. No move is made before
        // the loop, so the entry cell itself is looked at too.
        const bool from_end = direction == Direction::left || direction == Direction::up;
        row = from_end ? grid->row_count - 1 : 0;
        column = from_end ? grid->column_count - 1 : 0;
    } else if (!move(grid, direction, &row, &column)) {
        return Step::ended;
    }
    // Sideways, one pass through the row without an answer ends.
    for (int32_t steps = 1;; ++steps) {
        GridCell& cell = grid->cells[row * grid->column_count + column];
        switch (cell.kind) {
        case UI_CELL_HANDLE:
            *answer = static_cast<db_handle>(cell.value.handle);
            return Step::answered;
        // A cell known only by name has no handle to give. It still stops the search, and the
        // caller gets DB_HANDLE_ERROR.
        case UI_CELL_NAME:
            *answer = DB_HANDLE_ERROR;
            return Step::answered;
        case UI_CELL_SUBGRID:
            // The two zeros are placeholders: entering from outside sets row and column anew.
            if (step_in(cell.value.grid, direction, 0, 0, true, answer) == Step::answered)
                return Step::answered;
            break;
        default:
            break;
        }
        // Wrapping never makes move fail in a row of several columns, so the count ends the pass.
        // Going right from column 0 of 3, steps 1 to 3 look at columns 1, 2 and 0, then the grid
        // ends.
        if (horizontal(direction) && steps >= grid->column_count)
            return Step::ended;
        if (!move(grid, direction, &row, &column))
            return Step::ended;
    }
}

// The grid a component's parent holds in its Layout, or null with the
// report of a parent without one.
bool parent_grid(const char* caller, db_handle component, db_handle* parent, ui_grid_t** grid)
{
    *parent = _ui_krn_get_db_parent(component);
    // A component that is its own parent counts as having none. The attribute is tested before it
    // is read.
    if (*parent == DB_HANDLE_ERROR || *parent == component || _ui_krn_has_attr(*parent, ATTR_LAYOUT) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - component '%s' is not in a Layout or Dialog", caller,
                    _ui_msg_component_path(component));
        return false;
    }
    *grid = static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(*parent, ATTR_LAYOUT));
    // True does not promise a grid: the pointer is null while Layout holds none, and callers have
    // to allow for that.
    return true;
}

} // namespace

db_handle _ui_grid_next_component(ui_grid_t* grid, db_handle component, int32_t key_code)
{
    const int32_t key = (key_code >> KRN_KEY_NUMBER_SHIFT) & KRN_KEY_NUMBER_MASK;
    if (grid == nullptr || key < static_cast<int32_t>(Direction::left) || key > static_cast<int32_t>(Direction::down))
        return DB_HANDLE_ERROR;
    const auto direction = static_cast<Direction>(key);
    int32_t index = 0;
    ui_grid_t* present = component != DB_HANDLE_ERROR ? _ui_grid_find_component(grid, component, &index) : nullptr;
    // A component not found in the grid, or DB_HANDLE_ERROR, starts the search from outside the
    // root grid, and index is then ignored.
    bool outside = present == nullptr;
    if (present == nullptr)
        present = grid;
    db_handle answer = DB_HANDLE_ERROR;
    // Each round goes up one grid, so the root ends it.
    for (;;) {
        // At least 1, so that a grid without columns does not divide by zero; step_in then ends
        // it. With 3 columns, index 7 is row 2, column 1.
        const int32_t columns = std::max<int32_t>(1, present->column_count);
        if (step_in(present, direction, index / columns, index % columns, outside, &answer) == Step::answered)
            return answer;
        if (present == grid)
            return DB_HANDLE_ERROR;
        // Sets index to the sub-grid's cell in its holder, so the next round steps on from that
        // cell instead of entering the holder from outside.
        ui_grid_t* holder = _ui_grid_find_sub_grid_parent(grid, present, &index);
        if (holder == nullptr)
            return DB_HANDLE_ERROR;
        present = holder;
        outside = false;
    }
}

int _ui_krn_grid_insert(db_handle component, const char* sub_grid, int32_t row, int32_t column, int32_t column_span,
                        int32_t row_span, int32_t column_sizeability, int32_t row_sizeability)
{
    static const char* const caller = "_ui_krn_grid_insert";
    db_handle parent = DB_HANDLE_ERROR;
    ui_grid_t* grid = nullptr;
    if (!parent_grid(caller, component, &parent, &grid))
        return -1;
    // Without a grid, target starts null and the insert can hand back a new one through its
    // address.
    ui_grid_t* target = grid;
    if (sub_grid != nullptr) {
        target = _ui_grid_find_sub_grid(grid, sub_grid, nullptr);
        if (target == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to find sub-grid named '%s'", caller, sub_grid);
            return -1;
        }
    }
    const int result = _ui_grid_insert_component(&target, component, row, column, column_span, row_span,
                                                 column_sizeability, row_sizeability);
    // The grid changes in place: the key holding it is stamped by hand.
    db_touch_key(parent);
    // Only a grid made by this call is stored; an existing one, or a sub-grid in it, is already
    // reachable from Layout. If storing fails nothing else holds the new grid, so it is freed
    // here.
    if (grid == nullptr && target != nullptr && _ui_attr_modify_ptr(parent, ATTR_LAYOUT, target) == -1) {
        _ui_free_grid(&target);
        return -1;
    }
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to insert '%s' in grid of '%s'", caller,
                    _ui_msg_component_path(component), _ui_msg_component_path(parent));
    return result;
}

int _ui_krn_grid_delete(db_handle component)
{
    static const char* const caller = "_ui_krn_grid_delete";
    db_handle parent = DB_HANDLE_ERROR;
    ui_grid_t* grid = nullptr;
    if (!parent_grid(caller, component, &parent, &grid))
        return -1;
    if (grid == nullptr)
        return 0;
    const int result = _ui_grid_delete_component(&grid, component);
    db_touch_key(parent);
    // The store stands first in the condition so that it also runs after a failed delete: the
    // delete gets the pointer by address and may have changed it.
    if (_ui_attr_modify_ptr(parent, ATTR_LAYOUT, grid) == -1 || result == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to delete comp '%s' from grid of comp '%s'", caller,
                    _ui_msg_component_path(component), _ui_msg_component_path(parent));
        return -1;
    }
    return 0;
}

int krn_grid_delete_if_held(db_handle component)
{
    // Makes the tests of parent_grid beforehand, so a component outside a Layout gives 0 without a
    // report.
    const db_handle parent = _ui_krn_get_db_parent(component);
    if (parent == DB_HANDLE_ERROR || parent == component || _ui_krn_has_attr(parent, ATTR_LAYOUT) != 1)
        return 0;
    return _ui_krn_grid_delete(component);
}

int _ui_krn_comp_in_grid(db_handle component)
{
    const db_handle parent = _ui_krn_get_parent(component);
    // No parent, or one without Layout, simply means not in a grid; nothing is reported.
    if (parent == DB_HANDLE_ERROR || _ui_krn_has_attr(parent, ATTR_LAYOUT) != 1)
        return 0;
    return _ui_comp_in_grid(static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(parent, ATTR_LAYOUT)), component);
}

int _ui_krn_vcreate_sub_grid(db_handle component, const char* name, const int64_t* list)
{
    static const char* const caller = "Create Subgrid";
    const char* parent_name = nullptr;
    // Row and column keep -32768 when the list does not give them, the same unset value as in
    // krn_grid_placement.
    int32_t row = -32768;
    int32_t column = -32768;
    int32_t column_span = 1;
    int32_t row_span = 1;
    int32_t column_sizeability = 1;
    int32_t row_sizeability = 1;
    int result = 0;
    const int64_t* cursor = list;
    while (cursor != nullptr && *cursor != 0) {
        const auto attribute = static_cast<int32_t>(*cursor++);
        const int32_t data_type = krn_data_type_of(attribute);
        // Without a data type the length of the value is unknown and the next pair cannot be
        // found, so reading stops here.
        if (data_type == 0) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to modify unknown attribute: %d, for component: %s", attribute,
                        _ui_msg_component_path(component));
            return -1;
        }
        const krn_list_value value = krn_take_value(data_type, &cursor, "Create SubGrid");
        const auto number = static_cast<int32_t>(reinterpret_cast<intptr_t>(value.value));
        switch (attribute) {
        case ATTR_PARENT_GRID_NAME: parent_name = static_cast<const char*>(value.value); break;
        case KRN_ATTR_GRID_ROW: row = number; break;
        case KRN_ATTR_GRID_COL: column = number; break;
        case KRN_ATTR_GRID_HORZ_CELLS: column_span = number; break;
        case KRN_ATTR_GRID_VERT_CELLS: row_span = number; break;
        case KRN_ATTR_GRID_HORZ_RESIZE: column_sizeability = number; break;
        case KRN_ATTR_GRID_VERT_RESIZE: row_sizeability = number; break;
        default:
            // The value has already been taken, so the loop can go on and report further wrong
            // attributes. The grid is not touched until the whole list has passed.
            uimsg_error(UIMSG_APPLICATION, "%s: Invalid attribute", caller);
            result = -1;
            break;
        }
    }
    if (result == -1)
        return -1;
    const bool had_grid = _ui_krn_has_attr(component, ATTR_LAYOUT) == 1 &&
                          _ui_attr_retrieve_ptr(component, ATTR_LAYOUT) != nullptr;
    auto* grid = had_grid ? static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(component, ATTR_LAYOUT)) : nullptr;
    ui_grid_t* target = grid;
    // A null or empty parent name puts the sub-grid into the component's own grid.
    if (parent_name != nullptr && parent_name[0] != '\0') {
        target = _ui_grid_find_sub_grid(grid, parent_name, nullptr);
        if (target == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s: parent grid name not found", caller);
            return -1;
        }
    }
    const int inserted = _ui_grid_insert_sub_grid(&target, name, row, column, column_span, row_span,
                                                  column_sizeability, row_sizeability);
    db_touch_key(component);
    // With a parent name, target is a sub-grid of an existing grid, so had_grid keeps it from
    // replacing the whole grid in Layout.
    if (!had_grid && target != nullptr && _ui_attr_modify_ptr(component, ATTR_LAYOUT, target) == -1) {
        _ui_free_grid(&target);
        return -1;
    }
    if (inserted == -1) {
        uimsg_error(UIMSG_APPLICATION, "%s: Failed to create sub-grid", caller);
        return -1;
    }
    return 0;
}
