// This module implements the importance-keeping reduction of palette,
// 24-bit and 32-bit images: the choice of the columns and rows that
// survive, and the placing of the more important pixels over the less
// important ones with the gaps filled from their neighbours.
#include <cmath>
#include <cstring>

#include "ui/images/img_codec.h"
#include "ui/images/img_resample.h"
#include "ui/images/internal/img_color.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// Resizes the pixels of a ui_image_info, shrinking each direction or enlarging it by a whole
// factor. _ui_image_reduce turns the pixels into records of value, luminance and importance, and
// map_direction gives each source column and row a target line or drops it. The pixels are then
// painted in rising importance, so where several land on one cell the most important stays. layout
// hides the differences between depths, so the steps between reading and writing work on plain
// 32-bit values. Work arrays live for one call, and the old pixel buffer is replaced only at the
// end.
constexpr int32_t FIXED_LINES = 256;
// A count a line's neighbour does not have, or one never computed.
constexpr int32_t ABSENT = -1;
constexpr int32_t NOT_COMPUTED = -2;

enum : int32_t { PREVIOUS = 0, NEXT = 1, TWO_BEFORE = 2, TWO_AFTER = 3 };

// Work arrays of fixed size for small images, allocated above.
template <typename T>
struct work_array {
    T fixed[FIXED_LINES];
    T* data;
    explicit work_array(int32_t count)
        : data(count <= FIXED_LINES ? fixed : static_cast<T*>(getmem(sizeof(T) * static_cast<size_t>(count))))
    {
    }
    ~work_array()
    {
        // data may point into the object itself, which must not be freed; this is also why copying
        // is forbidden.
        if (data != fixed)
            freemem(data);
    }
    work_array(const work_array&) = delete;
    work_array& operator=(const work_array&) = delete;
};

// Lines of an image seen as columns or as rows.
struct line_view {
    const ui_image_pixel_rec* pixels;
    int32_t width;
    bool columns;
    uint32_t at(int32_t line, int32_t position) const
    {
        const int32_t x = columns ? line : position;
        const int32_t y = columns ? position : line;
        return pixels[static_cast<size_t>(y) * width + x].value;
    }
};

int32_t equal_count(const line_view& view, int32_t a, int32_t b, int32_t n, int32_t m)
{
    if (b < 0 || b >= n)
        return ABSENT;
    int32_t count = 0;
    for (int32_t p = 0; p < m; ++p)
        count += view.at(a, p) == view.at(b, p) ? 1 : 0;
    return count;
}

// Drops lines that repeat a neighbour, then spreads the rest over target lines. n is the number of
// lines and m the pixels in each. A mark of 0 is a line not yet used, a positive one a dropped
// line, and -1 a kept line that matched a dropped one and may join no other pattern. With lines A
// B C C C D E F and target 7, the first C goes and map becomes 0 1 -1 2 3 4 5 6.
int select_lines(const line_view& view, int32_t n, int32_t m, int32_t target, int32_t* map, int32_t* used)
{
    work_array<int32_t> counts_store(n * 4);
    work_array<int32_t> marks_store(n);
    int32_t* counts = counts_store.data;
    int32_t* marks = marks_store.data;
    for (int32_t i = 0; i < n; ++i) {
        marks[i] = 0;
        int32_t* c = counts + i * 4;
        // Both sentinels are negative and so never equal m. As the outermost lines get no computed
        // counts, they never match as the dropped line and always survive.
        c[PREVIOUS] = c[NEXT] = c[TWO_BEFORE] = c[TWO_AFTER] = NOT_COMPUTED;
        if (i == 0)
            c[PREVIOUS] = ABSENT;
        if (i == n - 1)
            c[NEXT] = ABSENT;
        if (i >= 1 && i <= n - 2) {
            c[PREVIOUS] = equal_count(view, i, i - 1, n, m);
            c[NEXT] = equal_count(view, i, i + 1, n, m);
        }
        if (i >= 2 && i <= n - 3) {
            c[TWO_BEFORE] = equal_count(view, i, i - 2, n, m);
            c[TWO_AFTER] = equal_count(view, i, i + 2, n, m);
        }
        if (i == 1)
            c[TWO_BEFORE] = ABSENT;
        if (i == n - 2)
            c[TWO_AFTER] = ABSENT;
    }
    // Lines count as equal only when all m pixel values agree exactly.
    const auto equal = [&](int32_t line, int32_t which) { return counts[line * 4 + which] == m; };
    const auto untouched = [&](int32_t first, int32_t last) {
        for (int32_t i = first; i <= last; ++i)
            if (marks[i] != 0)
                return false;
        return true;
    };
    int32_t remaining = n;
    // Repeated pairs: ABAB becomes AB.
    for (int32_t s = 0; s < n - 2; ++s) {
        // Each match here drops two lines, so it needs at least two to spare; remaining never
        // falls below target.
        if (remaining < target + 2)
            break;
        // Even steps walk from the first line and odd ones from the last: 0, n - 1, 1, n - 2. Cuts
        // are thus shared between both ends when not all are needed.
        if ((s & 1) == 0) {
            const int32_t k = s / 2;
            if (k < n - 3 && untouched(k, k + 3) && equal(k, TWO_AFTER) && !equal(k, NEXT) &&
                equal(k + 1, TWO_AFTER)) {
                marks[k] = marks[k + 1] = 2;
                marks[k + 2] = marks[k + 3] = -1;
                remaining -= 2;
            }
        } else {
            const int32_t c = n - 1 - (s - 1) / 2;
            if (c >= 3 && untouched(c - 3, c) && equal(c, TWO_BEFORE) && !equal(c, PREVIOUS) &&
                equal(c - 1, TWO_BEFORE)) {
                marks[c] = marks[c - 1] = 2;
                marks[c - 2] = marks[c - 3] = -1;
                remaining -= 2;
            }
        }
    }
    // Runs of three: AAA becomes AA.
    for (int32_t s = 0; s <= n - 3; ++s) {
        if (remaining < target + 1)
            break;
        if ((s & 1) == 0) {
            const int32_t l = s / 2;
            // Locking the two survivors limits the loss to one line in three of a long run.
            if (l < n - 2 && untouched(l, l + 2) && equal(l, NEXT) && equal(l, TWO_AFTER)) {
                marks[l] = 3;
                marks[l + 1] = marks[l + 2] = -1;
                --remaining;
            }
        } else {
            const int32_t c = n - 1 - (s - 1) / 2;
            if (c >= 2 && untouched(c - 2, c) && equal(c, PREVIOUS) && equal(c, TWO_BEFORE)) {
                marks[c] = 3;
                marks[c - 1] = marks[c - 2] = -1;
                --remaining;
            }
        }
    }
    // Pairs: AA becomes A.
    for (int32_t s = 0; s <= n - 2; ++s) {
        if (remaining < target + 1)
            break;
        if ((s & 1) == 0) {
            const int32_t l = s / 2;
            // Comes last because it removes doubled lines altogether, and works only on lines the
            // gentler loops left unmarked.
            if (l < n - 1 && untouched(l, l + 1) && equal(l, NEXT)) {
                marks[l] = 1;
                marks[l + 1] = -1;
                --remaining;
            }
        } else {
            const int32_t c = n - 1 - (s - 1) / 2;
            if (c >= 1 && untouched(c - 1, c) && equal(c, PREVIOUS)) {
                marks[c] = 1;
                marks[c - 1] = -1;
                --remaining;
            }
        }
    }
    for (int32_t i = 0; i < target; ++i)
        used[i] = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (marks[i] > 0) {
            map[i] = -1;
            continue;
        }
        // Too few repeats were found, so neighbouring lines share targets: 5 lines into 3 map to 0
        // 0 1 1 2. As remaining is at least target, the floor never skips a target line.
        map[i] = remaining == target
                     ? kept
                     : static_cast<int32_t>(std::floor(static_cast<double>(kept) * target / remaining));
        used[map[i]] = 1;
        ++kept;
    }
    return 0;
}

// A pixel layout's view of one pixel.
struct layout {
    int32_t depth;
    // 24-bit pixels also take four bytes, the fourth holding the kind bits that tell a direct
    // colour from a palette index.
    int32_t bytes() const { return depth >= 24 ? 4 : 1; }
    uint32_t value(const uint8_t* pixel) const
    {
        if (depth < 24)
            return pixel[0];
        return static_cast<uint32_t>(pixel[0]) | static_cast<uint32_t>(pixel[1]) << 8 |
               static_cast<uint32_t>(pixel[2]) << 16 | static_cast<uint32_t>(pixel[3]) << 24;
    }
    bool transparent(uint32_t v) const
    {
        if (depth < 24)
            return v == UI_IMG_TRANSPARENT_INDEX;
        if (depth == 32)
            return (v >> 24) == 0;
        const uint32_t kind = v >> 24;
        if ((kind & UI_IMG_KIND_DIRECT) != 0)
            return (kind & UI_IMG_KIND_TRANSPARENT) != 0;
        return (v & 0xFF) == UI_IMG_TRANSPARENT_INDEX;
    }
    bool black(uint32_t v) const
    {
        if (depth == 32)
            return (v & 0xFFFFFF) == 0;
        if (depth == 24)
            return (v >> 24 & UI_IMG_KIND_DIRECT) == 0 && (v & 0xFF) == 0;
        return v == 0;
    }
    uint32_t transparent_value() const { return depth < 24 ? UI_IMG_TRANSPARENT_INDEX : depth == 24 ? 0xFF : 0; }
    double luminance(uint32_t v) const
    {
        // Transparent pixels count as bright as white, so dark pixels beside them stand out and
        // light ones do not.
        if (transparent(v))
            return 1.0;
        uint32_t rgb = v;
        // At 8 bits the value is itself a colour index; at lower depths it first goes through the
        // depth's palette, masked to 0 to 15.
        if (depth < 24)
            rgb = img_color_value(depth == 8 ? static_cast<int32_t>(v) : _ui_image_std_palette(depth)[v & 0x0F]);
        else if (depth == 24 && (v >> 24 & UI_IMG_KIND_DIRECT) == 0)
            rgb = img_color_value(static_cast<int32_t>(v & 0xFF));
        return (0.299 * (rgb & 0xFF) + 0.587 * (rgb >> 8 & 0xFF) + 0.114 * (rgb >> 16 & 0xFF)) / 255;
    }
    void put(uint8_t* pixel, uint32_t v) const
    {
        pixel[0] = static_cast<uint8_t>(v);
        if (depth < 24)
            return;
        pixel[1] = static_cast<uint8_t>(v >> 8);
        pixel[2] = static_cast<uint8_t>(v >> 16);
        pixel[3] = static_cast<uint8_t>(v >> 24);
    }
};

// Where the source lines land in one direction: selected when reducing,
// whole blocks when the target is an integer multiple larger.
struct direction_map {
    int32_t* map;
    int32_t* used;
    int32_t block; // target lines each source line fills
};

void fill_gaps(uint32_t* cells, bool* filled, int32_t width, int32_t height, const layout& pixel_layout,
               const int32_t* used_lines, const int32_t* used_across, bool columns)
{
    const int32_t lines = columns ? width : height;
    const int32_t across = columns ? height : width;
    const auto index = [&](int32_t line, int32_t position) {
        return columns ? static_cast<size_t>(position) * width + line : static_cast<size_t>(line) * width + position;
    };
    const auto zero_or_clear = [&](uint32_t v) { return v == 0 || pixel_layout.transparent(v); };
    // From the first edge to the middle, the line before preferred.
    for (int32_t line = 1; line < lines / 2; ++line) {
        if (used_lines[line] || !used_lines[line - 1])
            continue;
        for (int32_t p = 0; p < across; ++p) {
            const size_t at = index(line, p);
            if (!used_across[p] || filled[at])
                continue;
            const size_t before = index(line - 1, p);
            uint32_t value = cells[before];
            bool have = filled[before];
            // The line after steps in only if it holds a filled, nonzero cell; otherwise a zero or
            // transparent value from the line before is still taken.
            if ((!have || zero_or_clear(value)) && line + 1 < lines) {
                const size_t after = index(line + 1, p);
                if (filled[after] && cells[after] != 0) {
                    value = cells[after];
                    have = true;
                }
            }
            if (have) {
                cells[at] = value;
                filled[at] = true;
            }
        }
    }
    // From the far edge to the middle, the line after preferred.
    for (int32_t line = lines - 2; line >= lines / 2 && line >= 1; --line) {
        if (used_lines[line] || !used_lines[line + 1])
            continue;
        for (int32_t p = 0; p < across; ++p) {
            const size_t at = index(line, p);
            if (!used_across[p] || filled[at])
                continue;
            const size_t after = index(line + 1, p);
            const size_t before = index(line - 1, p);
            uint32_t value = cells[after];
            bool have = filled[after];
            const bool before_usable = filled[before];
            // A transparent value gives way only to one that is not, so two transparent neighbours
            // keep the line after.
            if (before_usable &&
                (!have || value == 0 || (pixel_layout.transparent(value) && !pixel_layout.transparent(cells[before])))) {
                value = cells[before];
                have = true;
            }
            if (have) {
                cells[at] = value;
                filled[at] = true;
            }
        }
    }
}

int map_direction(const ui_image_pixel_rec* records, int32_t width, int32_t height, int32_t old_extent,
                  int32_t new_extent, bool columns, direction_map& out)
{
    out.block = 1;
    if (new_extent > old_extent && new_extent % old_extent == 0) {
        out.block = new_extent / old_extent;
        for (int32_t i = 0; i < old_extent; ++i)
            out.map[i] = i * out.block;
        for (int32_t i = 0; i < new_extent; ++i)
            out.used[i] = 1;
        return 0;
    }
    if (new_extent > old_extent)
        return -1;
    return columns ? _ui_image_select_columns(records, width, height, new_extent, out.map, out.used)
                   : _ui_image_select_rows(records, width, height, new_extent, out.map, out.used);
}

} // namespace

// map needs width entries and used needs target entries. Bad arguments return -1 before either is
// written.
int _ui_image_select_columns(const ui_image_pixel_rec* pixels, int32_t width, int32_t height, int32_t target,
                             int32_t* map, int32_t* used)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || target <= 0 || target > width)
        return -1;
    return select_lines(line_view{pixels, width, true}, width, height, target, map, used);
}

int _ui_image_select_rows(const ui_image_pixel_rec* pixels, int32_t width, int32_t height, int32_t target,
                          int32_t* map, int32_t* used)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || target <= 0 || target > height)
        return -1;
    return select_lines(line_view{pixels, width, false}, height, width, target, map, used);
}

// Replaces info->pixels on success and leaves it alone on failure. The depth is read from info but
// the sizes come as arguments, and no other field of info is written, so its geometry is the
// caller's to update.
int _ui_image_reduce(ui_image_info* info, int32_t old_width, int32_t old_height, int32_t new_width,
                     int32_t new_height)
{
    if (info == nullptr || info->pixels == nullptr || old_width <= 0 || old_height <= 0 || new_width <= 0 ||
        new_height <= 0)
        return -1;
    const layout pixel_layout{info->depth};
    const size_t old_count = static_cast<size_t>(old_width) * old_height;
    const size_t new_count = static_cast<size_t>(new_width) * new_height;
    auto* records = static_cast<ui_image_pixel_rec*>(getmem(sizeof(ui_image_pixel_rec) * old_count));
    // Every luminance must be ready before the importance loop, which also looks at neighbours to
    // the right and below.
    for (size_t i = 0; i < old_count; ++i) {
        records[i].value = pixel_layout.value(info->pixels + i * pixel_layout.bytes());
        records[i].luminance = pixel_layout.luminance(records[i].value);
    }
    // Importance: how much a pixel stands out from its eight neighbours.
    int32_t top_class = 0;
    for (int32_t y = 0; y < old_height; ++y)
        for (int32_t x = 0; x < old_width; ++x) {
            ui_image_pixel_rec& record = records[static_cast<size_t>(y) * old_width + x];
            if (pixel_layout.transparent(record.value)) {
                record.importance = 0;
                continue;
            }
            double sum = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx;
                    const int32_t ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= old_width || ny >= old_height)
                        continue;
                    sum += std::fabs(record.luminance - records[static_cast<size_t>(ny) * old_width + nx].luminance);
                }
            // Classes run from 1 in a flat area to 10. A black pixel among eight white ones sums
            // to 8, and 1.24999 * 8 is 9.99992, giving 1 + 9. Transparent pixels stay in class 0,
            // so any other pixel paints over them.
            int32_t importance = 1 + static_cast<int32_t>(std::floor(1.24999 * sum));
            // Lifts black pixels over others of similar contrast, so a black one of class 3 is
            // painted as class 5.
            if (pixel_layout.black(record.value) && importance < 8)
                importance += 2;
            record.importance = importance;
            top_class = importance > top_class ? importance : top_class;
        }
    // Counting sort by class, scan order within a class.
    auto* order = static_cast<int32_t*>(getmem(sizeof(int32_t) * old_count));
    auto* starts = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(top_class + 2)));
    // Counting one slot up makes the running sum give each class its first position: three pixels
    // of class 0 and two of class 1 count as 0 3 2 and sum to 0 3 5, so class 1 starts at 3. The
    // counts rely on getmem returning zeroed memory.
    for (size_t i = 0; i < old_count; ++i)
        ++starts[records[i].importance + 1];
    for (int32_t c = 1; c <= top_class + 1; ++c)
        starts[c] += starts[c - 1];
    for (size_t i = 0; i < old_count; ++i)
        order[starts[records[i].importance]++] = static_cast<int32_t>(i);
    freemem(starts);

    // One block holds four arrays in turn: column map, used columns, row map, used rows. The
    // offsets below must match this order, and a single freemem releases them all.
    int32_t* maps = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(
                                                                        old_width + old_height + new_width + new_height)));
    direction_map column_map{maps, maps + old_width, 1};
    direction_map row_map{maps + old_width + new_width, maps + old_width + new_width + old_height, 1};
    int result = map_direction(records, old_width, old_height, old_width, new_width, true, column_map);
    if (result == 0)
        result = map_direction(records, old_width, old_height, old_height, new_height, false, row_map);
    if (result != 0) {
        freemem(maps);
        freemem(order);
        freemem(records);
        return -1;
    }
    auto* cells = static_cast<uint32_t*>(getmem(sizeof(uint32_t) * new_count));
    auto* filled = static_cast<bool*>(getmem(sizeof(bool) * new_count));
    // Rising importance means later writes win; within one class the pixel later in scan order
    // stays.
    for (size_t k = 0; k < old_count; ++k) {
        const int32_t i = order[k];
        const int32_t tx = column_map.map[i % old_width];
        const int32_t ty = row_map.map[i / old_width];
        if (tx < 0 || ty < 0)
            continue;
        // Enlarging repeats the pixel over its whole block: from 2 x 2 to 4 x 6, source pixel (1,
        // 1) starts at (2, 3) and fills columns 2 to 3 and rows 3 to 5.
        for (int32_t by = 0; by < row_map.block; ++by)
            for (int32_t bx = 0; bx < column_map.block; ++bx) {
                const size_t at = static_cast<size_t>(ty + by) * new_width + tx + bx;
                cells[at] = records[i].value;
                filled[at] = true;
            }
    }
    fill_gaps(cells, filled, new_width, new_height, pixel_layout, column_map.used, row_map.used, true);
    // The row pass runs second and can draw on cells the column pass has just filled.
    fill_gaps(cells, filled, new_width, new_height, pixel_layout, row_map.used, column_map.used, false);
    auto* pixels = static_cast<uint8_t*>(getmem(new_count * pixel_layout.bytes() + 1));
    for (size_t i = 0; i < new_count; ++i)
        pixel_layout.put(pixels + i * pixel_layout.bytes(), filled[i] ? cells[i] : pixel_layout.transparent_value());
    // The old buffer can go only now: everything still needed from it was copied into records and
    // then cells.
    freemem(info->pixels);
    info->pixels = pixels;
    freemem(filled);
    freemem(cells);
    freemem(maps);
    freemem(order);
    freemem(records);
    return 0;
}

} // namespace imgstore
