// This module implements the pixel copies between rectangles: stretching in
// 17-bit fixed point, tiling by doubling blocks of written pixels, and the
// nine-slice copy built on them.
#include <cstddef>
#include <cstring>

#include "ui/images/img_resample.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// Fills a destination rectangle from a source rectangle, taking one source pixel for each written
// pixel without blending. The nine-slice entry point intersects the clip with the destination,
// cuts both images at the margins and sends the pieces that have pixels through the rectangle
// copy. That copy clips again, works out the source columns of a stretch once, and then produces
// its rows from the top down. The order matters, because repeated rows are copied from output that
// is already finished. The functions share no state beyond their arguments.
constexpr int32_t FIXED_SHIFT = 17;
constexpr int64_t FIXED_ONE = int64_t{1} << FIXED_SHIFT;

// The source line under destination line i of a stretch. The accumulators
// are 64-bit, so sources of 16384 lines and more copy right.
struct stretch {
    int64_t origin;
    int64_t step;
    int32_t line(int32_t i) const { return static_cast<int32_t>((origin + (i + 1) * step) >> FIXED_SHIFT); }
};

stretch make_stretch(int32_t source_start, int32_t source_extent, int32_t destination_extent)
{
    return {source_start * FIXED_ONE - 1, source_extent * FIXED_ONE / destination_extent};
}

int32_t clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

struct span {
    int32_t first; // within the destination rectangle
    int32_t count;
};

// Intersects the clip with the rectangle and returns the result relative to the rectangle's start.
// A clip at 10 of extent 20 over a rectangle at 5 of extent 15 gives first 5 and last 15, so {5,
// 10}. Without an overlap the count is zero or negative, which callers must test.
span visible(int32_t clip_start, int32_t clip_extent, int32_t start, int32_t extent)
{
    int32_t first = clip_start - start;
    first = first < extent ? first : extent;
    first = first > 0 ? first : 0;
    int32_t last = clip_start - start + clip_extent;
    last = last < extent ? last : extent;
    return {first, last - first};
}

// A source piece with pixels, wholly within the source's extent.
bool inside(span piece, int32_t extent)
{
    return piece.count > 0 && piece.first >= 0 && piece.first + piece.count <= extent;
}

// The source column of each visible destination column of a stretch.
struct column_table {
    int32_t fixed[256];
    // Points at the fixed array for up to 256 columns and at a heap block above that; the
    // destructor tells the two apart by this address.
    int32_t* columns;
    explicit column_table(span visible)
        : columns(visible.count <= 256 ? fixed
                                       : static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(visible.count))))
    {
    }
    ~column_table()
    {
        if (columns != fixed)
            freemem(columns);
    }
    // A copied pointer would refer to the other object's fixed array or free its heap block twice.
    column_table(const column_table&) = delete;
    column_table& operator=(const column_table&) = delete;
};

// Copies the pixels of the source columns of the table into a row.
void gather(uint8_t* out, const uint8_t* source_row, const int32_t* columns, int32_t count, int32_t bytes)
{
    // The column numbers count from the start of the source row, so the source rectangle's x is
    // already in them. Pixels of 2 bytes take the last branch.
    if (bytes == 4) {
        auto* to = reinterpret_cast<uint32_t*>(out);
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(to + i, source_row + static_cast<size_t>(columns[i]) * 4, 4);
    } else if (bytes == 1) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = source_row[columns[i]];
    } else {
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(out + static_cast<size_t>(i) * bytes, source_row + static_cast<size_t>(columns[i]) * bytes,
                        static_cast<size_t>(bytes));
    }
}

// Builds destination row columns [first, first + count) from one source
// row: stretched through the column table or tiled from the phase.
void build_row(uint8_t* out, const uint8_t* source_row, const ui_rect& source, span columns, const int32_t* table,
               bool tile, int32_t bytes)
{
    if (!tile) {
        gather(out, source_row, table, columns.count, bytes);
        return;
    }
    const int32_t period = source.width;
    // Tiles are anchored at the destination rectangle's own edge, not at the clip, so a partial
    // repaint lines up with a full one. With a period of 4 and a first column of 6 the phase is 2.
    const int32_t phase = columns.first % period;
    const int32_t head = columns.count < period - phase ? columns.count : period - phase;
    std::memcpy(out, source_row + static_cast<size_t>(source.x + phase) * bytes, static_cast<size_t>(head) * bytes);
    // Completes one period by wrapping to the source's left edge. For period 4, phase 2 and 11
    // columns, the head copies source columns 2 and 3, and this part adds 0 and 1.
    const int32_t one_period = columns.count < period ? columns.count : period;
    std::memcpy(out + static_cast<size_t>(head) * bytes, source_row + static_cast<size_t>(source.x) * bytes,
                static_cast<size_t>(one_period - head) * bytes);
    // The written part holds whole periods, so copying it behind itself keeps the pattern. In the
    // example the filled count goes 4, 8, 11, the last block being cut to 3. Source and target of
    // a copy never overlap, as a block is at most as long as the filled part.
    int32_t filled = one_period;
    while (filled < columns.count) {
        const int32_t block = filled < columns.count - filled ? filled : columns.count - filled;
        std::memcpy(out + static_cast<size_t>(filled) * bytes, out, static_cast<size_t>(block) * bytes);
        filled += block;
    }
}

} // namespace

void _ui_image_blit_rect(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect,
                         const uint8_t* source, int32_t source_stride, const ui_rect* source_rect, const ui_rect* clip,
                         int32_t mode, int32_t shift)
{
    if (shift < 0 || shift > 2 || destination_rect == nullptr || source_rect == nullptr || clip == nullptr)
        return;
    const ui_rect& d = *destination_rect;
    const ui_rect& s = *source_rect;
    if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0)
        return;
    const span columns = visible(clip->x, clip->width, d.x, d.width);
    const span rows = visible(clip->y, clip->height, d.y, d.height);
    if (columns.count < 1 || rows.count < 1)
        return;
    const int32_t bytes = 1 << shift;
    const bool tile_columns = (mode & UI_IMAGE_TILE_HORIZONTAL) != 0;
    const bool tile_rows = (mode & UI_IMAGE_TILE_VERTICAL) != 0;
    uint8_t* first_out = destination + static_cast<size_t>(d.y + rows.first) * destination_stride +
                         static_cast<size_t>(d.x + columns.first) * bytes;
    const auto row_out = [&](int32_t i) { return first_out + static_cast<ptrdiff_t>(i) * destination_stride; };
    const auto source_row = [&](int32_t line) { return source + static_cast<size_t>(line) * source_stride; };
    const size_t row_bytes = static_cast<size_t>(columns.count) * bytes;
    // Tiled columns need no table, so it stays empty and build_row does not read it.
    column_table table(tile_columns ? span{0, 0} : columns);
    if (!tile_columns) {
        // The step comes from the full destination width and the clip only shifts the index. A
        // clipped stretch therefore picks the same source pixels as an unclipped one.
        const stretch step = make_stretch(s.x, s.width, d.width);
        for (int32_t i = 0; i < columns.count; ++i)
            table.columns[i] = step.line(columns.first + i);
    }
    if (!tile_rows) {
        const stretch step = make_stretch(s.y, s.height, d.height);
        int32_t previous = -1;
        for (int32_t i = 0; i < rows.count; ++i) {
            const int32_t line = step.line(rows.first + i);
            // A row from the same source line as the one before is a copy.
            if (line == previous)
                std::memcpy(row_out(i), row_out(i - 1), row_bytes);
            else
                build_row(row_out(i), source_row(line), s, columns, table.columns, tile_columns, bytes);
            previous = line;
        }
        return;
    }
    const int32_t period = s.height;
    // Same anchoring as for columns: the pattern starts at the rectangle's top even when the clip
    // hides it.
    const int32_t phase = rows.first % period;
    for (int32_t i = 0; i < rows.count; ++i) {
        // Rows a whole period apart show the same source line, so the rows after the first period
        // are copies of finished output.
        if (i >= period) {
            std::memcpy(row_out(i), row_out(i % period), row_bytes);
            continue;
        }
        // Runs from the phase to the source's last line, then wraps to its first. With period 4
        // and phase 3, row 0 reads s.y + 3 and row 1 reads s.y.
        const int32_t line = i < period - phase ? s.y + phase + i : s.y + i - (period - phase);
        build_row(row_out(i), source_row(line), s, columns, table.columns, tile_columns, bytes);
    }
}

int _ui_image_resample_rect(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect,
                            const uint8_t* source, int32_t source_stride, const ui_rect* source_size,
                            const ui_rect* clip, const ui_image_margins* margins, int32_t horizontal_mode,
                            int32_t vertical_mode, int32_t shift)
{
    if (destination_rect == nullptr || source_size == nullptr)
        return 0;
    const ui_rect d = *destination_rect;
    ui_rect cut = clip != nullptr ? *clip : d;
    // The clip within the destination rectangle.
    const int32_t left_edge = cut.x > d.x ? cut.x : d.x;
    const int32_t top_edge = cut.y > d.y ? cut.y : d.y;
    const int32_t right_edge = cut.x + cut.width < d.x + d.width ? cut.x + cut.width : d.x + d.width;
    const int32_t bottom_edge = cut.y + cut.height < d.y + d.height ? cut.y + cut.height : d.y + d.height;
    if (right_edge <= left_edge || bottom_edge <= top_edge)
        return 0;
    // From here on the clip lies wholly inside the destination and has pixels.
    cut = {left_edge, top_edge, right_edge - left_edge, bottom_edge - top_edge};
    const ui_image_margins m = margins != nullptr ? *margins : ui_image_margins{0, 0, 0, 0};
    const int32_t sw = source_size->width;
    const int32_t sh = source_size->height;
    // Destination bands and columns: {offset, extent} within d; source
    // likewise within the source.
    const int32_t top = clamp(m.top, 0, d.height);
    const int32_t bottom = clamp(m.bottom, 0, d.height);
    const int32_t left = clamp(m.left, 0, d.width);
    const int32_t right = clamp(m.right, 0, d.width);
    // With a height of 30, a source height of 20 and margins of 5, the bands are {0, 5}, {5, 20},
    // {25, 5} and the source bands {0, 5}, {5, 10}, {15, 5}. Outer bands have equal extents on
    // both sides, so corners are copied unscaled.
    const span bands[3] = {{0, top}, {m.top, d.height - m.top - m.bottom}, {d.height - bottom, bottom}};
    const span columns[3] = {{0, left}, {m.left, d.width - m.left - m.right}, {d.width - right, right}};
    const span source_bands[3] = {{0, top}, {m.top, sh - m.top - m.bottom}, {sh - bottom, bottom}};
    const span source_columns[3] = {{0, left}, {m.left, sw - m.left - m.right}, {sw - right, right}};
    for (int32_t band = 0; band < 3; ++band)
        for (int32_t column = 0; column < 3; ++column) {
            const span& rows = bands[band];
            const span& cols = columns[column];
            const span& source_rows = source_bands[band];
            const span& source_cols = source_columns[column];
            // Drops empty pieces, such as those of a zero margin, and pieces reaching outside the
            // source. A middle whose margins add up to more than the extent has a negative count
            // and ends here too.
            if (rows.count <= 0 || cols.count <= 0 || !inside(source_rows, sh) || !inside(source_cols, sw))
                continue;
            int32_t mode = UI_IMAGE_STRETCH;
            // The mode applies along the middle column or band only, so an edge piece tiles in one
            // direction and the centre in both.
            if (column == 1)
                mode |= horizontal_mode != 0 ? UI_IMAGE_TILE_HORIZONTAL : 0;
            if (band == 1)
                mode |= vertical_mode != 0 ? UI_IMAGE_TILE_VERTICAL : 0;
            const ui_rect piece = {d.x + cols.first, d.y + rows.first, cols.count, rows.count};
            const ui_rect from = {source_cols.first, source_rows.first, source_cols.count, source_rows.count};
            _ui_image_blit_rect(destination, destination_stride, &piece, source, source_stride, &from, &cut, mode,
                                shift);
        }
    return 0;
}

} // namespace imgstore
