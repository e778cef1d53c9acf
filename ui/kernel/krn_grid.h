// The layout grid record: the Layout attribute (792) of layouts and dialogs
// holds one, a grid of rows and columns whose cells hold components (by
// name until resolved, then by handle) or nested sub-grids. Only the data
// model is declared here; the record is owned by the key that holds it.
#pragma once

#include <cstdint>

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
