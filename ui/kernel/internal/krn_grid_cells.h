// Cell tests the grid modules share.
#pragma once

#include "ui/kernel/krn_grid.h"

// A cell of a span other than its origin: it carries the origin's occupant
// and is skipped where the occupant counts once.
[[nodiscard]] inline bool krn_grid_is_span_member(const GridCell& cell)
{
    return (cell.flags & UI_CELL_SPAN) != 0 && (cell.flags & UI_CELL_ORIGIN) == 0;
}

// Frees everything the grid owns and leaves the record empty (anonymous
// number 0, no strips or cells); the record itself stays the caller's.
void krn_grid_release_contents(ui_grid_t* grid);

struct xdrbuf;
// The grid record of compiled files (the kernel's queries answer with
// these): 1, or 0 after a report; a failed read leaves the record empty.
int krn_grid_write_record(const void* grid, xdrbuf* buffer);
int krn_grid_read_record(void* grid, xdrbuf* buffer);
[[nodiscard]] int32_t krn_grid_record_size();

// Deletes the component from its parent's grid: 0 also when the parent
// holds no Layout, else as _ui_krn_grid_delete.
int krn_grid_delete_if_held(db_handle component);
