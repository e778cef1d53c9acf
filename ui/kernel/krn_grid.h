// The layout grid: the Layout attribute (792) of layouts and dialogs holds
// one, a grid of rows and columns whose cells hold components (by name until
// resolved, then by handle) or nested sub-grids. The operations build it
// cell by cell, delete with collapse of emptied rows and columns, look up,
// step from cell to cell, copy, free and rename, and read and write the
// grid record of compiled files. The record is owned by the key that holds
// it. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Geometry along one axis (also the first fields of a strip).
struct Grid {
    int16_t position;
    int16_t size;
    int16_t minimum;
};

// One row or column.
struct GridStrip {
    Grid geometry;
    int16_t sizeability; // resize weight: 0 or below keeps the natural size
    int16_t slack;       // size minus minimum, the shrink weight
};

struct ui_grid_t;

// Cell kinds.
enum : uint8_t {
    UI_CELL_EMPTY = 0,
    UI_CELL_NAME = 1,     // a component name not yet resolved (owned)
    UI_CELL_SUBGRID = 2,
    UI_CELL_HANDLE = 3,
};

// Cell flags.
enum : uint8_t {
    UI_CELL_ORIGIN = 1, // the top-left cell of its occupant
    UI_CELL_LAST = 2,   // the bottom-right cell
    UI_CELL_SPAN = 4,   // the occupant covers more than one cell
};

struct GridCell {
    union {
        char* name;
        int32_t handle;
        ui_grid_t* grid;
        void* word;
    } value;
    uint8_t kind;
    uint8_t flags;
    uint8_t column_span;
    uint8_t row_span;
};

// Below this value the name word of a grid is the number of an anonymous grid.
inline constexpr intptr_t UI_GRID_NUMBER_LIMIT = 1024;

struct ui_grid_t {
    Grid horizontal;
    Grid vertical;
    GridStrip* columns;
    int16_t column_count;
    GridStrip* rows;
    int16_t row_count;
    GridCell* cells; // xar, row-major: row * column_count + column
    intptr_t name;   // an owned name, or the number of an anonymous grid (-1: none)
};

// ---- The grid operations ---------------------------------------------------------------
// Main thread only. A grid reference is the address of the word that holds
// the grid (null grid: none yet); grids, their strips, names and cells are
// owned by the grid and freed with it.

// The name word's number of an anonymous grid, or -1 for a named one (or
// one left without a number).
[[nodiscard]] int32_t _ui_grid_number(const ui_grid_t* grid);

// Places the component in the rectangle of cells (row, column) with spans
// and strip sizeabilities; a negative row or column adds that many rows or
// columns before the existing ones. Creates the grid when *grid is null.
// 0, or -1 when a cell was occupied (the free cells are filled), the
// reference is null or the counts or spans pass the model's limits
// (nothing changes then).
int _ui_grid_insert_component(ui_grid_t** grid, db_handle component, int32_t row, int32_t column,
                              int32_t column_span, int32_t row_span, int32_t column_sizeability,
                              int32_t row_sizeability);
// The same with a new 1 x 1 sub-grid named by a copy of name.
int _ui_grid_insert_sub_grid(ui_grid_t** grid, const char* name, int32_t row, int32_t column, int32_t column_span,
                             int32_t row_span, int32_t column_sizeability, int32_t row_sizeability);
// Removes the component's cells, collapsing emptied rows and columns; a
// grid left without rows or columns is freed and *grid cleared. 1 removed,
// 0 not found, -1 for a null reference or grid.
int _ui_grid_delete_component(ui_grid_t** grid, db_handle component);
// The grid or sub-grid holding the component and its first cell's index.
[[nodiscard]] ui_grid_t* _ui_grid_find_component(ui_grid_t* grid, db_handle component, int32_t* index);
[[nodiscard]] int _ui_comp_in_grid(ui_grid_t* grid, db_handle component);
// The first sub-grid (depth first, in cell order) of that name.
[[nodiscard]] ui_grid_t* _ui_grid_find_sub_grid(ui_grid_t* grid, const char* name, int32_t* index);
// The grid directly holding the sub-grid and the index of its first cell.
[[nodiscard]] ui_grid_t* _ui_grid_find_sub_grid_parent(ui_grid_t* grid, const ui_grid_t* sub_grid, int32_t* index);
// The name, or "anon_<number>" in a buffer the next call overwrites.
[[nodiscard]] const char* _ui_grid_get_name(const ui_grid_t* grid);
// The counts (0, 0 for null); the column count.
int32_t _ui_grid_get_size(const ui_grid_t* grid, int32_t* rows, int32_t* columns);
// The cell's component, resolving a name cell in the component's device.
[[nodiscard]] db_handle _ui_grid_comp_id_from_cell(db_handle component, GridCell* cell);
// Points the cells of component at replacement: 0, or -1 when not found.
int _ui_grid_set_component_id(ui_grid_t** grid, db_handle component, db_handle replacement);
// Direction 0 columns, 1 rows.
[[nodiscard]] int32_t _ui_grid_get_sizeability(ui_grid_t* grid, db_handle component, int32_t direction);
int _ui_grid_set_sizeability(ui_grid_t* grid, db_handle component, int32_t direction, int32_t value);
[[nodiscard]] int32_t _ui_grid_sizeability(ui_grid_t* grid, db_handle component, int32_t direction);
// The next component from component (or from outside the grid for
// DB_HANDLE_ERROR) in the key code's arrow direction, DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_grid_next_component(ui_grid_t* grid, db_handle component, int32_t key_code);
// A deep copy holding names instead of handles; null on failure.
[[nodiscard]] ui_grid_t* _ui_copy_grid(const ui_grid_t* grid);
void _ui_free_grid(ui_grid_t** grid);
// Renames the components a grid refers to "<prefix><separator><name>" or
// "<name><separator><suffix>", resolving each new name in the device.
int _ui_prefix_grid_names(db_handle device, ui_grid_t* grid, char separator, const char* prefix);
int _ui_add_grid_name_suffix(db_handle device, ui_grid_t* grid, char separator, const char* suffix);

// ---- The kernel's entry points on components --------------------------------------------
int _ui_krn_grid_insert(db_handle component, const char* sub_grid, int32_t row, int32_t column, int32_t column_span,
                        int32_t row_span, int32_t column_sizeability, int32_t row_sizeability);
int _ui_krn_grid_delete(db_handle component);
[[nodiscard]] int _ui_krn_comp_in_grid(db_handle component);
// Reads the sub-grid's place from the attribute list (8-byte slots ended
// by 0) and inserts a named sub-grid into the component's grid.
int _ui_krn_vcreate_sub_grid(db_handle component, const char* name, const int64_t* list);
