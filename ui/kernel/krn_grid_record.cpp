// The grid record of compiled resource files: the grid's number or name,
// its geometry, its strips and its cells row by row, nested records for
// sub-grids. A record that ends early, or whose counts, spans or nesting
// cannot be right, fails the read, which frees what it had read.
#include "ui/kernel/krn_grid.h"

#include <algorithm>
#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/database/xdrbuf.h"
#include "ui/kernel/internal/krn_grid_cells.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Turns a ui_grid_t into a record in an xdrbuf and back. Writers and readers go through the same
// fields in the same order, so a change to one side needs the same change on the other. Sub-grids
// make both sides recursive: write_grid and write_cell call each other, as do read_grid and
// read_cell. The contents of a span are written once, at its origin, and fill_spans spreads them
// over the other cells after reading. Reading hangs each finished piece on the grid, so that a
// failure can be cleaned up in one place, at the end of read_grid.
constexpr const char* WRITE = "_ui_grid_write_grid_information_to_file";
constexpr const char* WRITE_GEOMETRY = "_ui_grid_write_grid_geom_information_to_file";
constexpr const char* WRITE_STRIP = "_ui_grid_write_grid_strip_information_to_file";
constexpr const char* WRITE_STRIP_GEOMETRY = "_ui_grid_write_strip_geom_information_to_file";
constexpr const char* WRITE_CELL = "_ui_grid_write_grid_cell_information_to_file";
constexpr const char* READ = "_ui_grid_read_grid_information_from_file";
constexpr const char* READ_GEOMETRY = "_ui_grid_read_grid_geom_information_from_file";
constexpr const char* READ_STRIP = "_ui_grid_read_grid_strip_information_from_file";
constexpr const char* READ_STRIP_GEOMETRY = "_ui_grid_read_strip_geom_information_from_file";
constexpr const char* READ_CELL = "_ui_grid_read_grid_cell_information_from_file";

// Stands in the number field when a name string follows. Other negative numbers are refused on
// reading.
constexpr int32_t NAMED = -1;
// Sub-grids nest at most this deep in a record.
constexpr int MAX_NESTING = 64;
// The smallest cell record: kind, flags and the two spans.
constexpr int64_t CELL_BYTES = 4;
// Five shorts of two bytes: sizeability, slack, and the position, size and minimum of the
// geometry.
constexpr int64_t STRIP_BYTES = 10;

// ---- Writing ---------------------------------------------------------------------------------

int write_geometry(const Grid* geometry, xdrbuf* buffer)
{
    if (geometry == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL Grid pointer", WRITE_GEOMETRY);
        return 0;
    }
    return xdrbuf_put_short(buffer, geometry->position) && xdrbuf_put_short(buffer, geometry->size) &&
                   xdrbuf_put_short(buffer, geometry->minimum)
               ? 1
               : 0;
}

int write_strip(const GridStrip* strip, xdrbuf* buffer)
{
    if (strip == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL GridStrip pointer", WRITE_STRIP);
        return 0;
    }
    if (!xdrbuf_put_short(buffer, strip->sizeability) || !xdrbuf_put_short(buffer, strip->slack))
        return 0;
    if (!write_geometry(&strip->geometry, buffer)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: strip geometry does not fit", WRITE_STRIP_GEOMETRY);
        return 0;
    }
    return 1;
}

int write_grid(const ui_grid_t* grid, xdrbuf* buffer);

int write_cell(const GridCell* cell, xdrbuf* buffer)
{
    if (cell == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL GridCell pointer", WRITE_CELL);
        return 0;
    }
    // Written for every cell, empty ones and span members included, which is what makes CELL_BYTES
    // a lower bound for the reader.
    if (!xdrbuf_put_char(buffer, cell->kind) || !xdrbuf_put_char(buffer, cell->flags) ||
        !xdrbuf_put_char(buffer, cell->column_span) || !xdrbuf_put_char(buffer, cell->row_span))
        return 0;
    // A member only repeats its origin's occupant. A sub-grid spanning 2 by 2 cells is thus
    // written once, and the other three cells take 4 bytes each.
    if (krn_grid_is_span_member(*cell))
        return 1;
    switch (cell->kind) {
    case UI_CELL_NAME: return xdrbuf_put_string(buffer, cell->value.name);
    case UI_CELL_SUBGRID: return write_grid(cell->value.grid, buffer);
    // The handle itself is not written, only the name of its key; read_cell turns such a cell into
    // a name cell.
    case UI_CELL_HANDLE: return xdrbuf_put_string(buffer, db_key_name(static_cast<db_handle>(cell->value.handle)));
    default: return 1;
    }
}

int write_grid(const ui_grid_t* grid, xdrbuf* buffer)
{
    if (grid == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL ui_grid_t pointer", WRITE);
        return 0;
    }
    // The name word holds either a small number or a string pointer; from UI_GRID_NUMBER_LIMIT up
    // it is a pointer.
    const bool named = grid->name >= UI_GRID_NUMBER_LIMIT;
    // A grid left without a number (the word below 0) is written as number 0,
    // since -1 in the record announces a name.
    const int32_t number = named ? NAMED : std::max<int32_t>(0, static_cast<int32_t>(grid->name));
    if (!xdrbuf_put_short(buffer, number))
        return 0;
    if (named && !xdrbuf_put_string(buffer, reinterpret_cast<const char*>(grid->name)))
        return 0;
    if (!write_geometry(&grid->horizontal, buffer) || !write_geometry(&grid->vertical, buffer))
        return 0;
    if (!xdrbuf_put_short(buffer, grid->column_count))
        return 0;
    for (int32_t c = 0; c < grid->column_count; ++c) {
        if (!write_strip(&grid->columns[c], buffer))
            return 0;
    }
    if (!xdrbuf_put_short(buffer, grid->row_count))
        return 0;
    for (int32_t r = 0; r < grid->row_count; ++r) {
        if (!write_strip(&grid->rows[r], buffer))
            return 0;
    }
    // The number of cells is not in the record. The reader takes column_count times row_count, so
    // the array must hold exactly that many, row by row.
    for (int32_t i = 0; i < xar_count(&grid->cells); ++i) {
        if (!write_cell(&grid->cells[i], buffer))
            return 0;
    }
    return 1;
}

// ---- Reading ---------------------------------------------------------------------------------

bool read_int16(xdrbuf* buffer, int16_t* value)
{
    // Shorts arrive unsigned and the cast brings the sign back: 65535 becomes -1, which read_grid
    // knows as NAMED.
    uint16_t raw = 0;
    if (!xdrbuf_get_short(buffer, &raw))
        return false;
    *value = static_cast<int16_t>(raw);
    return true;
}

bool read_geometry(Grid* geometry, xdrbuf* buffer)
{
    if (geometry == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL Grid pointer", READ_GEOMETRY);
        return false;
    }
    return read_int16(buffer, &geometry->position) && read_int16(buffer, &geometry->size) &&
           read_int16(buffer, &geometry->minimum);
}

// A strip list: its count, then its strips (null for none).
bool read_strips(xdrbuf* buffer, GridStrip** strips, int16_t* count)
{
    if (!read_int16(buffer, count))
        return false;
    // Checked before memory is asked for, so a wrong count cannot ask for more strips than the
    // record could hold: 100 strips need 1000 bytes still to come.
    if (*count < 0 || *count * STRIP_BYTES > xdrbuf_remaining(buffer)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: %d strips do not fit the record", READ_STRIP, *count);
        return false;
    }
    if (*count == 0)
        return true;
    *strips = static_cast<GridStrip*>(getmem(sizeof(GridStrip) * *count));
    if (*strips == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL GridStrip pointer", READ_STRIP);
        return false;
    }
    for (int16_t i = 0; i < *count; ++i) {
        GridStrip& strip = (*strips)[i];
        // Returning midway leaks nothing: the array already hangs on the grid, and read_grid
        // releases the grid's contents when it fails.
        if (!read_int16(buffer, &strip.sizeability) || !read_int16(buffer, &strip.slack))
            return false;
        if (!read_geometry(&strip.geometry, buffer)) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: the record ends in a strip", READ_STRIP_GEOMETRY);
            return false;
        }
    }
    return true;
}

bool read_grid(ui_grid_t* grid, xdrbuf* buffer, int depth);

bool read_cell(GridCell* cell, xdrbuf* buffer, int depth)
{
    if (cell == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL GridCell pointer", READ_CELL);
        return false;
    }
    // In the order of write_cell: kind, flags, column span, row span.
    uint8_t fields[4] = {};
    for (uint8_t& field : fields) {
        if (!xdrbuf_get_char(buffer, &field))
            return false;
    }
    cell->kind = fields[0];
    cell->flags = fields[1];
    cell->column_span = fields[2];
    cell->row_span = fields[3];
    if (cell->kind > UI_CELL_HANDLE) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: unknown cell kind %d", READ_CELL, cell->kind);
        return false;
    }
    // A component is read by name and resolved where the grid is used.
    if (cell->kind == UI_CELL_HANDLE)
        cell->kind = UI_CELL_NAME;
    // Must stop for the same cells as write_cell, or the next cell's bytes would be read as a name
    // or sub-grid. The value word of a span member stays null until fill_spans.
    if (krn_grid_is_span_member(*cell) || cell->kind == UI_CELL_EMPTY)
        return true;
    if (cell->kind == UI_CELL_SUBGRID) {
        // The outermost grid has depth 0, so cells at depth 63 may still hold a sub-grid and those
        // at depth 64 may not. The limit bounds the recursion.
        if (depth >= MAX_NESTING) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: sub-grids nest deeper than %d", READ_CELL, MAX_NESTING);
            return false;
        }
        auto* sub_grid = static_cast<ui_grid_t*>(getmem(sizeof(ui_grid_t)));
        if (sub_grid == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: memory allocation failure", READ_CELL);
            return false;
        }
        // A failed read_grid has released its own contents, so only the block itself is left to
        // free. The cell gets the pointer only after success.
        if (!read_grid(sub_grid, buffer, depth + 1)) {
            freemem(sub_grid);
            return false;
        }
        cell->value.grid = sub_grid;
        return true;
    }
    char* name = nullptr;
    if (!xdrbuf_get_string(buffer, 1, &name))
        return false;
    cell->value.name = name;
    return true;
}

// Gives every other cell of each span its origin's occupant; false when a
// span reaches outside the grid, spans overlap or a span cell has no origin.
bool fill_spans(ui_grid_t* grid)
{
    const int32_t columns = grid->column_count;
    for (int32_t i = 0; i < grid->row_count * columns; ++i) {
        const GridCell origin = grid->cells[i];
        // Only origins spread their occupant. Single cells have no span, and members are filled
        // from their origin.
        if ((origin.flags & UI_CELL_SPAN) == 0 || (origin.flags & UI_CELL_ORIGIN) == 0)
            continue;
        const int32_t row = i / columns;
        const int32_t column = i % columns;
        // Tested before any cell is touched, as it keeps the index below inside the array. With 4
        // columns, a span of 2 at column 3 gives 5 and is refused.
        if (row + origin.row_span > grid->row_count || column + origin.column_span > columns) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: a span reaches outside the grid", READ);
            return false;
        }
        for (int32_t r = row; r < row + origin.row_span; ++r) {
            for (int32_t c = column; c < column + origin.column_span; ++c) {
                GridCell& cell = grid->cells[r * columns + c];
                if (&cell == &grid->cells[i])
                    continue;
                // A member another span has already filled has a value word that is not null, and
                // a cell that is an origin or stands alone is no member; both mean an overlap. The
                // kind must also match the origin's.
                if (!krn_grid_is_span_member(cell) || cell.value.word != nullptr || cell.kind != origin.kind) {
                    uimsg_error(UIMSG_UI_INTERNAL, "%s: spans overlap", READ);
                    return false;
                }
                // Each cell of a named span gets a string of its own, so that each can be freed by
                // itself.
                if (origin.kind == UI_CELL_NAME) {
                    cell.value.name = static_cast<char*>(getmem(std::strlen(origin.value.name) + 1));
                    if (cell.value.name == nullptr)
                        return false;
                    std::strcpy(cell.value.name, origin.value.name);
                } else {
                    // The cells of a sub-grid span share the origin's one pointer, so whoever
                    // frees the cells must free that grid only once. For an empty span the word
                    // stays null.
                    cell.value.word = origin.value.word;
                }
            }
        }
    }
    // Needs the first pass to be complete: a member whose value is still null then was reached by
    // no origin. Empty cells are left out, as their word is null even in a proper span.
    for (int32_t i = 0; i < grid->row_count * columns; ++i) {
        const GridCell& cell = grid->cells[i];
        if (krn_grid_is_span_member(cell) && cell.kind != UI_CELL_EMPTY && cell.value.word == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: a span cell without its origin", READ);
            return false;
        }
    }
    return true;
}

// Overwrites *grid without freeing anything, so the caller must not pass one that still has
// contents. From then on ok carries the first failure past the remaining steps to the release at
// the end. The ui_grid_t block itself stays the caller's in either case.
bool read_grid(ui_grid_t* grid, xdrbuf* buffer, int depth)
{
    *grid = ui_grid_t{};
    int16_t number = 0;
    bool ok = read_int16(buffer, &number);
    if (ok && number == NAMED) {
        char* name = nullptr;
        ok = xdrbuf_get_string(buffer, 1, &name) != 0;
        grid->name = reinterpret_cast<intptr_t>(name);
    } else if (ok) {
        // Any other value than a name must be a number the name word holds.
        ok = number >= 0 && number < UI_GRID_NUMBER_LIMIT;
        // A refused number is not kept: one at or above UI_GRID_NUMBER_LIMIT would later pass for
        // a string pointer.
        grid->name = ok ? number : 0;
    }
    ok = ok && read_geometry(&grid->horizontal, buffer) && read_geometry(&grid->vertical, buffer) &&
         read_strips(buffer, &grid->columns, &grid->column_count) && read_strips(buffer, &grid->rows, &grid->row_count);
    // In 64 bits because of the product below: two counts of 32767 give 1073676289 cells, and 4
    // bytes for each no longer fit 32 signed bits.
    const int64_t count = static_cast<int64_t>(grid->column_count) * grid->row_count;
    // Bounds the allocation by what the record can still hold: 20 columns and 30 rows need at
    // least 2400 bytes.
    if (ok && count * CELL_BYTES > xdrbuf_remaining(buffer)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: %lld cells do not fit the record", READ, static_cast<long long>(count));
        ok = false;
    }
    if (ok) {
        // The cells must start out cleared, since read_cell leaves some value words untouched and
        // fill_spans takes null to mean not filled yet.
        grid->cells = static_cast<GridCell*>(xar_alloc(static_cast<int32_t>(count), sizeof(GridCell), 1));
        if (grid->cells == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Couldn't allocate xar array", READ);
            ok = false;
        }
    }
    for (int64_t i = 0; ok && i < count; ++i)
        ok = read_cell(&grid->cells[i], buffer, depth);
    // Runs after the last cell, because the members of a span come later in the record than their
    // origin.
    ok = ok && fill_spans(grid);
    if (!ok)
        krn_grid_release_contents(grid);
    return ok;
}

} // namespace

int krn_grid_write_record(const void* grid, xdrbuf* buffer)
{
    if (buffer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL file pointer", WRITE);
        return 0;
    }
    // A null grid is reported by write_grid itself, which also meets null sub-grids.
    return write_grid(static_cast<const ui_grid_t*>(grid), buffer);
}

int krn_grid_read_record(void* grid, xdrbuf* buffer)
{
    if (buffer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL file pointer", READ);
        return 0;
    }
    if (grid == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL ui_grid_t pointer", READ);
        return 0;
    }
    // Returns 0 with the contents already released, so after a failure the caller has only its own
    // block to deal with.
    return read_grid(static_cast<ui_grid_t*>(grid), buffer, 0) ? 1 : 0;
}

// The size of the block that krn_grid_read_record fills, for callers that know the grid only as a
// void pointer.
int32_t krn_grid_record_size()
{
    return static_cast<int32_t>(sizeof(ui_grid_t));
}
