// Grid records from outside: each input is read as the grid record of a
// compiled resource file; a record that reads is written back and read
// again to the same bytes, and every grid, read whole or failed, frees all
// it holds.
#include "fuzz/fuzz_target.h"

#include <vector>

#include "ui/database/xdrbuf.h"
#include "ui/kernel/internal/krn_grid_cells.h"
#include "ui/kernel/krn_grid.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Reads a record from the bytes into a new grid; null when it fails.
ui_grid_t* read_record(const uint8_t* data, size_t size, int32_t* used)
{
    xdrbuf* buffer = nullptr;
    if (xdrbuf_create_reader(const_cast<uint8_t*>(data), static_cast<int32_t>(size), &buffer) == 0)
        return nullptr;
    auto* grid = static_cast<ui_grid_t*>(getmem(sizeof(ui_grid_t)));
    const int read = krn_grid_read_record(grid, buffer);
    xdrbuf_close(&buffer, used);
    if (read == 0) {
        ZV_FUZZ_CHECK(grid->cells == nullptr && grid->columns == nullptr && grid->rows == nullptr);
        freemem(grid);
        return nullptr;
    }
    return grid;
}

} // namespace

ZV_FUZZ_TARGET(grid_record)
{
    if (size == 0 || size > (1u << 16))
        return;
    int32_t used = 0;
    ui_grid_t* grid = read_record(data, size, &used);
    if (grid == nullptr)
        return;
    std::vector<uint8_t> written(static_cast<size_t>(used) + 16);
    xdrbuf* buffer = nullptr;
    ZV_FUZZ_CHECK(xdrbuf_create_writer(written.data(), static_cast<int32_t>(written.size()), &buffer) == 1);
    ZV_FUZZ_CHECK(krn_grid_write_record(grid, buffer) == 1);
    int32_t length = 0;
    xdrbuf_close(&buffer, &length);
    int32_t again_used = 0;
    ui_grid_t* again = read_record(written.data(), static_cast<size_t>(length), &again_used);
    ZV_FUZZ_CHECK(again != nullptr && again_used == length);
    ZV_FUZZ_CHECK(again->row_count == grid->row_count && again->column_count == grid->column_count);
    _ui_free_grid(&again);
    _ui_free_grid(&grid);
}
