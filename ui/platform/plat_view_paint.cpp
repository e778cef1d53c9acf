// This module implements the painting of view trees and the areas views
// hand to their native windows: the off-screen painter (one buffer the size
// of the dirty area, a second one only for a translucent view, opaque views
// removing what lies behind them), the part of a view really visible on its
// native window, invalidation and validation, contexts for drawing outside
// a paint, immediate painting, scrolling, and the merging of paints while a
// trail plays back.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/display/plat_message.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

namespace {

// A region that deletes itself.
struct owned_region {
    ui_gfx_region handle = nullptr;
    owned_region() = default;
    explicit owned_region(ui_gfx_region region) : handle(region) {}
    owned_region(const owned_region&) = delete;
    owned_region& operator=(const owned_region&) = delete;
    ~owned_region()
    {
        if (handle != nullptr)
            (void)_ui_gfx_region_delete(&handle);
    }
    ui_gfx_region take()
    {
        ui_gfx_region region = handle;
        handle = nullptr;
        return region;
    }
};

ui_gfx_region rect_region(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const ui_rect rect{x, y, width, height};
    return _ui_gfx_region_create_rect(&rect);
}

bool region_empty(ui_gfx_region region)
{
    ui_rect box{};
    return region == nullptr || _ui_gfx_region_get_box(region, &box) != 0 || box.width <= 0 || box.height <= 0;
}

bool shown(const ui_view* view)
{
    return view->hidden == 0 && view->alpha > 0;
}

bool covers(const ui_view* view)
{
    return view->hidden == 0 && view->opaque != 0 && view->alpha > 254;
}

// The nearest ancestor-or-self whose own native window shows it.
ui_view* window_view_of(ui_view* view)
{
    for (ui_view* at = view; at != nullptr; at = at->parent) {
        if (at->window != nullptr && at->clip_window == 0)
            return at;
    }
    return nullptr;
}

// Asks for the parts of a view's record that the painter reads.
void prefetch_view(const ui_view* view)
{
    __builtin_prefetch(&view->handlers[0]);
    __builtin_prefetch(&view->prev);
    __builtin_prefetch(&view->x);
    __builtin_prefetch(&view->alpha);
}

// Whether the area of a view without children (the whole view for a null
// rectangle) waits to be painted in its window already.
bool waits_for_paint(const ui_view* view, const ui_rect* rect)
{
    if (view->first_child != nullptr)
        return false;
    ui_view* shows = window_view_of(const_cast<ui_view*>(view));
    if (shows == nullptr)
        return false;
    const ui_point at = _ui_view_offset_in(view, shows);
    const ui_rect area = rect != nullptr ? ui_rect{rect->x + at.x, rect->y + at.y, rect->width, rect->height}
                                         : ui_rect{at.x, at.y, view->width, view->height};
    return _ui_window_update_covers(shows->window, &area);
}

// Clears a context's origin and clip after the handlers drew through
// copies of it.
void reset_drawing(ui_gfx* gfx)
{
    (void)_ui_gfx_set_origin(gfx, 0, 0);
    (void)_ui_gfx_set_clip_region(gfx, nullptr, UI_GFX_RGN_COPY);
}

// Copies (alpha 255) or blends the rectangles of area from source, whose
// pixel (0, 0) is area point (sx, sy), into gfx at the area's own position
// moved by (dx, dy).
void transfer(ui_gfx* gfx, ui_gfx* source, ui_gfx_region area, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
              int32_t alpha)
{
    const int32_t count = _ui_gfx_region_get_rects(area, nullptr);
    if (count <= 0)
        return;
    ui_rect small[16];
    ui_rect* rects = count <= 16 ? small : new ui_rect[static_cast<size_t>(count)];
    (void)_ui_gfx_region_get_rects(area, rects);
    for (int32_t i = 0; i < count; ++i) {
        const ui_rect& r = rects[i];
        if (alpha >= 255)
            (void)_ui_gfx_copy_area(gfx, r.x + dx, r.y + dy, r.width, r.height, source, r.x - sx, r.y - sy,
                                    UI_GFX_ROP_COPY);
        else
            (void)_ui_gfx_alpha_blend(gfx, r.x + dx, r.y + dy, r.width, r.height, source, r.x - sx, r.y - sy,
                                      r.width, r.height, alpha, 1);
    }
    if (rects != small)
        delete[] rects;
}

// The part of two rectangles both hold (width or height 0 or less when
// none).
ui_rect rect_and(const ui_rect& a, const ui_rect& b)
{
    const int32_t left = a.x > b.x ? a.x : b.x;
    const int32_t top = a.y > b.y ? a.y : b.y;
    const int32_t right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const int32_t bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    return ui_rect{left, top, right - left, bottom - top};
}

class cover_grid;

// A rectangle less the union of others, cut by arithmetic into the
// rectangles a region of that area lists: bands from top to bottom, each
// band's rectangles from left to right and apart, a band joined to the one
// above it when they meet and hold the same spans. The areas to cut that
// are shapes rather than rectangles are only listed, for the region
// operations that remove them. One cutter serves the whole paint, each
// cut used up before the next one starts; its lists keep their room, so
// that a paint allocates nothing once it has seen its sizes.
class area_cutter {
public:
    void start()
    {
        m_cuts.clear();
        m_shaped.clear();
    }
    void add_cut(const ui_rect& rect) { m_cuts.push_back(rect); }
    void add_shaped(int32_t entry) { m_shaped.push_back(entry); }
    const std::vector<int32_t>& shaped() const { return m_shaped; }

    // box less the rectangles added since the start, in rects(); false
    // when nothing remains.
    bool cut(const ui_rect& box)
    {
        m_out.clear();
        size_t kept = 0;
        for (const ui_rect& c : m_cuts) {
            const ui_rect part = rect_and(c, box);
            if (part.width > 0 && part.height > 0)
                m_cuts[kept++] = part;
        }
        m_cuts.resize(kept);
        if (kept == 0) {
            m_out.push_back(box);
            return true;
        }
        if (kept == 1) {
            cut_one(box, m_cuts[0]);
            return !m_out.empty();
        }
        if (box.width <= static_cast<int32_t>(WORD_BITS) && box.height <= static_cast<int32_t>(WORD_BITS) &&
            kept <= NARROW_CUTS) {
            cut_narrow(box);
            return !m_out.empty();
        }
        if (rows_pay(box, kept)) {
            cut_by_rows(box);
            return !m_out.empty();
        }
        sort_by_top(box);
        m_active.clear();
        const int32_t right = box.x + box.width;
        const int32_t bottom = box.y + box.height;
        size_t next = 0;
        size_t band_start = 0;
        size_t band_count = 0;
        bool band_open = false; // the last band ends where this one begins
        for (int32_t top = box.y; top < bottom;) {
            // The cuts that start here join those across the band, by left
            // edge.
            for (; next < kept && m_cuts[next].y <= top; ++next) {
                const ui_rect& c = m_cuts[next];
                const active_cut joining{c.x, c.x + c.width, c.y + c.height};
                m_active.insert(std::upper_bound(m_active.begin(), m_active.end(), joining,
                                                 [](const active_cut& a, const active_cut& b) { return a.left < b.left; }),
                                joining);
            }
            // One pass drops the cuts that ended, lists the spans between
            // the others and finds where the first of them ends: there, or
            // where the next cut starts, the band ends.
            int32_t band_bottom = next < kept ? m_cuts[next].y : bottom;
            const size_t first = m_out.size();
            int32_t x = box.x;
            auto across = [&](const active_cut& a) {
                band_bottom = a.bottom < band_bottom ? a.bottom : band_bottom;
                if (a.left > x)
                    m_out.push_back(ui_rect{x, top, a.left - x, 0});
                if (a.right > x)
                    x = a.right;
            };
            // The cuts before the first that ended stay where they are.
            const size_t active = m_active.size();
            size_t i = 0;
            for (; i < active && m_active[i].bottom > top; ++i)
                across(m_active[i]);
            size_t staying = i;
            for (; i < active; ++i) {
                const active_cut a = m_active[i];
                if (a.bottom > top) {
                    m_active[staying++] = a;
                    across(a);
                }
            }
            m_active.resize(staying);
            if (x < right)
                m_out.push_back(ui_rect{x, top, right - x, 0});
            const int32_t height = band_bottom - top;
            top = band_bottom;
            const size_t count = m_out.size() - first;
            if (count == 0) {
                band_open = false;
                continue;
            }
            if (band_open && count == band_count && same_spans(band_start, first, count)) {
                for (size_t i = band_start; i < first; ++i)
                    m_out[i].height += height;
                m_out.resize(first);
            } else {
                for (size_t i = first; i < m_out.size(); ++i)
                    m_out[i].height = height;
                band_start = first;
                band_count = count;
            }
            band_open = true;
        }
        return !m_out.empty();
    }
    const std::vector<ui_rect>& rects() const { return m_out; }
    // The bounding box of rects() (not empty).
    ui_rect bounds() const
    {
        int32_t left = m_out.front().x;
        int32_t right = m_out.front().x + m_out.front().width;
        for (const ui_rect& r : m_out) {
            left = r.x < left ? r.x : left;
            right = r.x + r.width > right ? r.x + r.width : right;
        }
        const int32_t top = m_out.front().y;
        const int32_t bottom = m_out.back().y + m_out.back().height;
        return ui_rect{left, top, right - left, bottom - top};
    }
    // A region of rects(), or null: the one *kept holds (taken from it) set
    // to them where there is one, else a new one.
    ui_gfx_region region(ui_gfx_region* kept = nullptr) const
    {
        const int32_t count = static_cast<int32_t>(m_out.size());
        if (kept != nullptr && *kept != nullptr) {
            ui_gfx_region region = *kept;
            *kept = nullptr;
            if (_ui_gfx_region_set_rects(region, m_out.data(), count) == 0)
                return region;
            (void)_ui_gfx_region_delete(&region);
        }
        return _ui_gfx_region_create_rects(m_out.data(), count);
    }
    // region() of rects() moved by (dx, dy); rects() are left moved.
    ui_gfx_region region_moved(int32_t dx, int32_t dy, ui_gfx_region* kept = nullptr)
    {
        for (ui_rect& r : m_out) {
            r.x += dx;
            r.y += dy;
        }
        return region(kept);
    }

private:
    // The most cuts the narrow cut takes: its cost grows with their
    // square.
    static constexpr size_t NARROW_CUTS = 16;
    // The most words of bits the cut by rows takes.
    static constexpr size_t MAX_ROW_WORDS = size_t{1} << 16;
    static constexpr size_t WORD_BITS = 64;
    // Whether the box is small enough against the number of cuts for the
    // cut by rows, whose cost grows with the box's area, to cost less
    // than the sweep, whose cost grows with the cuts across each band.
    static bool rows_pay(const ui_rect& box, size_t count)
    {
        const size_t words = (static_cast<size_t>(box.width) + WORD_BITS - 1) / WORD_BITS * static_cast<size_t>(box.height);
        return words <= MAX_ROW_WORDS && words <= WORD_BITS * (count + 4);
    }
    // The cut of a box at most a word wide and high by the rows where cuts
    // begin or end: a band begins only at one of them, and its row of bits
    // is the union of the cuts across it, so that no row in between is
    // drawn or compared.
    void cut_narrow(const ui_rect& box)
    {
        const uint64_t past = box.width < static_cast<int32_t>(WORD_BITS) ? ~uint64_t{0} << box.width : 0;
        uint64_t starts = 1; // the rows where a band may begin
        m_narrow.clear();
        for (const ui_rect& c : m_cuts) {
            const uint32_t top = static_cast<uint32_t>(c.y - box.y);
            const uint32_t left = static_cast<uint32_t>(c.x - box.x);
            const uint32_t right = left + static_cast<uint32_t>(c.width);
            m_narrow.push_back(narrow_cut{top, static_cast<uint32_t>(c.height),
                                          (~uint64_t{0} << left) & (~uint64_t{0} >> (WORD_BITS - right))});
            starts |= uint64_t{1} << top;
            if (top + static_cast<uint32_t>(c.height) < WORD_BITS)
                starts |= uint64_t{1} << (top + static_cast<uint32_t>(c.height));
        }
        if (box.height < static_cast<int32_t>(WORD_BITS))
            starts &= ~(~uint64_t{0} << box.height);
        uint64_t last = 0;
        bool listed = false;
        size_t band_start = 0;
        int32_t band_top = box.y;
        for (; starts != 0; starts &= starts - 1) {
            const uint32_t row = static_cast<uint32_t>(__builtin_ctzll(starts));
            uint64_t bits = past;
            for (const narrow_cut& c : m_narrow)
                bits |= c.columns & (uint64_t{0} - static_cast<uint64_t>(row - c.top < c.height));
            if (listed && bits == last)
                continue;
            for (size_t i = band_start; i < m_out.size(); ++i)
                m_out[i].height = box.y + static_cast<int32_t>(row) - band_top;
            band_start = m_out.size();
            band_top = box.y + static_cast<int32_t>(row);
            list_spans(&bits, 1, 1, box.x, band_top);
            last = bits;
            listed = true;
        }
        for (size_t i = band_start; i < m_out.size(); ++i)
            m_out[i].height = box.y + box.height - band_top;
    }
    // The cut by rows: the cuts are marked in one bit a pixel, the runs of
    // equal rows are the bands and the runs of clear bits their spans. It
    // lists what the sweep lists, with a handful of branches that the
    // bits rather than the cuts' order decide. The bits are kept a column
    // of words after another, so that a cut marks runs of words one after
    // another and rows are told apart a column at a time.
    void cut_by_rows(const ui_rect& box)
    {
        const size_t words = (static_cast<size_t>(box.width) + WORD_BITS - 1) / WORD_BITS;
        const size_t height = static_cast<size_t>(box.height);
        // The bits past the right edge count as cut.
        const size_t tail = static_cast<size_t>(box.width) % WORD_BITS;
        const uint64_t past = tail != 0 ? ~uint64_t{0} << tail : 0;
        m_bits.assign(words * height, 0);
        uint64_t* const bits = m_bits.data();
        if (past != 0)
            std::fill_n(bits + (words - 1) * height, height, past);
        for (const ui_rect& c : m_cuts) {
            const size_t left = static_cast<size_t>(c.x - box.x);
            const size_t right = left + static_cast<size_t>(c.width);
            const size_t first_word = left / WORD_BITS;
            const size_t last_word = (right - 1) / WORD_BITS;
            const uint64_t first_mask = ~uint64_t{0} << (left % WORD_BITS);
            const uint64_t last_mask = ~uint64_t{0} >> (WORD_BITS - 1 - (right - 1) % WORD_BITS);
            uint64_t* const top = bits + static_cast<size_t>(c.y - box.y);
            const size_t rows = static_cast<size_t>(c.height);
            if (first_word == last_word) {
                mark(top + first_word * height, rows, first_mask & last_mask);
                continue;
            }
            mark(top + first_word * height, rows, first_mask);
            for (size_t word = first_word + 1; word < last_word; ++word)
                std::fill_n(top + word * height, rows, ~uint64_t{0});
            mark(top + last_word * height, rows, last_mask);
        }
        // Per row, the bits in which it differs from the row above.
        m_changes.assign(height, 0);
        uint64_t* const changes = m_changes.data();
        for (size_t word = 0; word < words; ++word) {
            const uint64_t* const column = bits + word * height;
            for (size_t y = 1; y < height; ++y)
                changes[y] |= column[y] ^ column[y - 1];
        }
        size_t band_start = 0;
        int32_t band_top = box.y;
        for (size_t y = 0; y < height; ++y) {
            if (y != 0 && changes[y] == 0)
                continue;
            for (size_t i = band_start; i < m_out.size(); ++i)
                m_out[i].height = box.y + static_cast<int32_t>(y) - band_top;
            band_start = m_out.size();
            band_top = box.y + static_cast<int32_t>(y);
            list_spans(bits + y, height, words, box.x, band_top);
        }
        for (size_t i = band_start; i < m_out.size(); ++i)
            m_out[i].height = box.y + box.height - band_top;
    }
    // Sets the bits of mask in count words from at.
    static void mark(uint64_t* at, size_t count, uint64_t mask)
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i both = _mm_set1_epi64x(static_cast<long long>(mask));
        for (; i + 2 <= count; i += 2) {
            __m128i* const pair = reinterpret_cast<__m128i*>(at + i);
            _mm_storeu_si128(pair, _mm_or_si128(_mm_loadu_si128(pair), both));
        }
#endif
        for (; i < count; ++i)
            at[i] |= mask;
    }
    // Lists the runs of clear bits of a row of words (stride words apart)
    // whose first bit is pixel left, as rectangles at top of height 0. The
    // last word's bits past the box are set, unless the box ends with the
    // word. The row's edges, where a run starts or ends, are gathered
    // first: a word's first two are taken whether it has them or not, so
    // that the common words of none, one or two edges take no branch that
    // the bits decide; the runs are then the pairs of edges.
    void list_spans(const uint64_t* row, size_t stride, size_t words, int32_t left, int32_t top)
    {
        const size_t room = words * WORD_BITS + 2;
        if (m_edges.size() < room)
            m_edges.resize(room);
        int32_t* edges_at = m_edges.data();
        size_t count = 0;
        uint64_t before = ~uint64_t{0}; // the bit before each word's first: cut
        for (size_t word = 0; word < words; ++word) {
            const uint64_t bits = row[word * stride];
            const uint64_t clear = ~bits;
            uint64_t edges = clear ^ (clear << 1 | (~before >> (WORD_BITS - 1)));
            before = bits;
            const int32_t base = left + static_cast<int32_t>(word * WORD_BITS);
            // Where a word has no edge left, the write lands past the last
            // edge and is written over.
            edges_at[count] = base + __builtin_ctzll(edges | uint64_t{1} << (WORD_BITS - 1));
            count += edges != 0 ? 1 : 0;
            edges &= edges - 1;
            edges_at[count] = base + __builtin_ctzll(edges | uint64_t{1} << (WORD_BITS - 1));
            count += edges != 0 ? 1 : 0;
            edges &= edges - 1;
            for (; edges != 0; edges &= edges - 1)
                edges_at[count++] = base + __builtin_ctzll(edges);
        }
        if ((count & 1) != 0) // a run open at the row's end
            edges_at[count++] = left + static_cast<int32_t>(words * WORD_BITS);
        for (size_t i = 0; i < count; i += 2)
            m_out.push_back(ui_rect{edges_at[i], top, edges_at[i + 1] - edges_at[i], 0});
    }
    // Few elements by insertion, which costs less than the general sort
    // for the handful of siblings in front of most views.
    template <typename It, typename Less>
    static void sort_by(It first, It last, Less less)
    {
        if (last - first > 16) {
            std::sort(first, last, less);
            return;
        }
        for (It at = first; at != last; ++at) {
            auto value = *at;
            It hole = at;
            for (; hole != first && less(value, *(hole - 1)); --hole)
                *hole = *(hole - 1);
            *hole = value;
        }
    }
    // The cuts from the top down: many of them for the rows of the box
    // counted into their rows, fewer sorted.
    void sort_by_top(const ui_rect& box)
    {
        const size_t count = m_cuts.size();
        if (count <= 64 || static_cast<size_t>(box.height) > 8 * count) {
            sort_by(m_cuts.begin(), m_cuts.end(), [](const ui_rect& a, const ui_rect& b) { return a.y < b.y; });
            return;
        }
        m_rows.assign(static_cast<size_t>(box.height) + 1, 0);
        for (const ui_rect& c : m_cuts)
            ++m_rows[static_cast<size_t>(c.y - box.y) + 1];
        for (size_t row = 1; row < m_rows.size(); ++row)
            m_rows[row] += m_rows[row - 1];
        m_sorted.resize(count);
        for (const ui_rect& c : m_cuts)
            m_sorted[m_rows[static_cast<size_t>(c.y - box.y)]++] = c;
        m_cuts.swap(m_sorted);
    }
    // box less one cut within it: the band above, the parts beside it,
    // the band below, which no band joins.
    void cut_one(const ui_rect& box, const ui_rect& c)
    {
        const int32_t right = box.x + box.width;
        const int32_t bottom = box.y + box.height;
        if (c.y > box.y)
            m_out.push_back(ui_rect{box.x, box.y, box.width, c.y - box.y});
        if (c.x > box.x)
            m_out.push_back(ui_rect{box.x, c.y, c.x - box.x, c.height});
        if (c.x + c.width < right)
            m_out.push_back(ui_rect{c.x + c.width, c.y, right - c.x - c.width, c.height});
        if (c.y + c.height < bottom)
            m_out.push_back(ui_rect{box.x, c.y + c.height, box.width, bottom - c.y - c.height});
    }
    bool same_spans(size_t a, size_t b, size_t count) const
    {
        for (size_t i = 0; i < count; ++i) {
            if (m_out[a + i].x != m_out[b + i].x || m_out[a + i].width != m_out[b + i].width)
                return false;
        }
        return true;
    }
    // A cut of the narrow cut: its rows and its columns' bits.
    struct narrow_cut {
        uint32_t top;
        uint32_t height;
        uint64_t columns;
    };
    // A cut across the band being listed.
    struct active_cut {
        int32_t left;
        int32_t right;
        int32_t bottom;
    };
    std::vector<ui_rect> m_cuts;
    std::vector<int32_t> m_shaped;     // cover_grid entries
    std::vector<active_cut> m_active;  // the cuts across the band, by left edge
    std::vector<ui_rect> m_out;
    std::vector<uint32_t> m_rows;      // where each row's cuts begin
    std::vector<ui_rect> m_sorted;
    std::vector<uint64_t> m_bits;      // the cut by rows' columns of words, words * height
    std::vector<uint64_t> m_changes;   // the cut by rows' differences from the row above
    std::vector<int32_t> m_edges;      // list_spans' edges of one row
    std::vector<narrow_cut> m_narrow;
};

area_cutter s_cutter;

// The children of one view that hide what lies behind them, bucketed by
// cells of the painted area, so that each child meets only the covering
// siblings in front of it that reach it rather than every sibling. Their
// rectangles are cut by arithmetic; the area of a shaped one (in the
// parent's coordinates) is made once, when first needed, and serves every
// sibling behind it and the parent's own content. A grid serves one view
// at a time and keeps its lists' room for the next (see grid_lease).
class cover_grid {
public:
    cover_grid() = default;
    cover_grid(const cover_grid&) = delete;
    cover_grid& operator=(const cover_grid&) = delete;
    ~cover_grid() { clear(); }

    // Forgets the view last built for, deleting the shaped areas made.
    void clear()
    {
        for (entry& at : m_entries) {
            if (at.area != nullptr)
                (void)_ui_gfx_region_delete(&at.area);
        }
        m_entries.clear();
        m_first_in_front.clear();
    }

    void build(const ui_view* parent, const ui_rect& box)
    {
        clear();
        m_box = box;
        // At most 64 cells a side, however large the area, each a power
        // of two pixels a side, so that a shift finds a pixel's cell.
        const int32_t longest = box.width > box.height ? box.width : box.height;
        m_cell_shift = MIN_CELL_SHIFT;
        while ((int64_t{64} << m_cell_shift) < longest)
            ++m_cell_shift;
        const int32_t cell = int32_t{1} << m_cell_shift;
        m_columns = (box.width + cell - 1) >> m_cell_shift;
        m_rows = (box.height + cell - 1) >> m_cell_shift;
        m_scale = 0;
        while (((int64_t{longest} + (int64_t{1} << m_scale) - 1) >> m_scale) > INT16_MAX)
            ++m_scale;
        // From the back, as the children are painted: an entry's index is
        // its rank among the covering children.
        for (const ui_view* child = parent->last_child; child != nullptr; child = child->prev) {
            const ui_rect rect{child->x, child->y, child->width, child->height};
            if (covers(child) && _ui_view_rects_overlap(&rect, &box))
                m_entries.push_back(entry{child, rect, nullptr, child->shape != nullptr});
            m_first_in_front.push_back(static_cast<int32_t>(m_entries.size()));
        }
        if (m_entries.empty())
            return;
        // Cell lists laid out one after another, each in whole groups:
        // counted, then filled. The members of a group past the cell's
        // last are behind every child, which ends a walk there.
        const size_t cells = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
        m_filled.assign(cells, 0);
        for (const entry& at : m_entries)
            for_cells(at.rect, [&](size_t cell) { ++m_filled[cell]; });
        m_starts.resize(cells + 1);
        m_starts[0] = 0;
        for (size_t cell = 0; cell < cells; ++cell) {
            m_starts[cell + 1] = m_starts[cell] + (m_filled[cell] + static_cast<int32_t>(GROUP) - 1) / static_cast<int32_t>(GROUP);
            m_filled[cell] = m_starts[cell] * static_cast<int32_t>(GROUP);
        }
        group behind{};
        std::fill(std::begin(behind.rank), std::end(behind.rank), -1);
        m_groups.assign(static_cast<size_t>(m_starts.back()), behind);
        for (size_t index = m_entries.size(); index-- > 0;) {
            const entry& at = m_entries[index];
            const cell_span span = cells_of(at.rect);
            const scaled_box scaled = scaled_of(at.rect);
            const int16_t first_cell = static_cast<int16_t>(span.top << 8 | span.left);
            for_cells(at.rect, [&](size_t cell) {
                const size_t member = static_cast<size_t>(m_filled[cell]++);
                group& to = m_groups[member / GROUP];
                const size_t k = member % GROUP;
                to.left[k] = scaled.left;
                to.top[k] = scaled.top;
                to.right[k] = scaled.right;
                to.bottom[k] = scaled.bottom;
                to.first_cell[k] = first_cell;
                to.shaped[k] = at.shaped ? -1 : 0;
                to.rank[k] = static_cast<int32_t>(index);
            });
        }
    }

    // Hands the cutter the covering siblings in front of the child at
    // position (from the back) that overlap reach (parent coordinates,
    // within the box built for), in the order the cells first meet them.
    // A sibling in several cells is taken in the first of them the walk
    // meets: in a row of the reach after its first only when the
    // sibling's cells begin in that row, and likewise for columns.
    void gather_in_front(int32_t position, const ui_rect& reach, area_cutter* cutter) const
    {
        // The entries from this rank on lie in front of the child.
        const int32_t front = position >= 0 && static_cast<size_t>(position) < m_first_in_front.size()
                                  ? m_first_in_front[static_cast<size_t>(position)]
                                  : static_cast<int32_t>(m_entries.size());
        if (static_cast<size_t>(front) == m_entries.size())
            return;
        const cell_span span = cells_of(reach);
        if (span.right < span.left)
            return;
        const group_test test(scaled_of(reach), front - 1);
        for (int32_t row = span.top; row <= span.bottom; ++row) {
            const int32_t from_row = row > span.top ? row : 0;
            for (int32_t column = span.left; column <= span.right; ++column) {
                const int32_t from_column = column > span.left ? column : 0;
                const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column);
                const group* at = m_groups.data() + m_starts[cell];
                const group* const end = m_groups.data() + m_starts[cell + 1];
                // A cell lists its members from the front: those in front
                // of the child come first, and the walk ends at the group
                // holding the first that is not.
                for (; at != end; ++at) {
                    uint32_t in_front = 0;
                    uint32_t taken = test.run(*at, from_row, from_column, &in_front);
                    for (; taken != 0; taken &= taken - 1)
                        take(*at, static_cast<size_t>(__builtin_ctz(taken)), cutter);
                    if (in_front != (1u << GROUP) - 1)
                        break;
                }
            }
        }
    }

    // Hands the cutter every covering child, from the front.
    void gather_all(area_cutter* cutter) const
    {
        for (size_t index = m_entries.size(); index-- > 0;) {
            const entry& at = m_entries[index];
            if (at.shaped)
                cutter->add_shaped(static_cast<int32_t>(index));
            else
                cutter->add_cut(at.rect);
        }
    }

    // The area of a shaped entry the cutter was handed (parent
    // coordinates), or null.
    ui_gfx_region shaped_area(int32_t index)
    {
        entry& at = m_entries[static_cast<size_t>(index)];
        if (at.area == nullptr) {
            at.area = _ui_gfx_region_copy(at.view->shape);
            if (at.area != nullptr)
                (void)_ui_gfx_region_offset(at.area, at.rect.x, at.rect.y);
        }
        return at.area;
    }

private:
    static constexpr int32_t MIN_CELL_SHIFT = 6;
    // Members tested at once.
    static constexpr size_t GROUP = 8;
    // Eight members of a cell's list, each lane side by side, in two
    // cache lines. The rectangles are taken within the grid's box and
    // from its corner, so that they fit 16 bits: scaled down (left and
    // top rounded down, right and bottom up) for a box that does not,
    // which keeps every overlap while adding some.
    struct alignas(64) group {
        int16_t left[GROUP];
        int16_t top[GROUP];
        int16_t right[GROUP];
        int16_t bottom[GROUP];
        int16_t first_cell[GROUP];  // the first cell's row (high byte) and column
        int16_t shaped[GROUP];      // -1 for a shaped entry, else 0
        int32_t rank[GROUP];        // the entry; -1 past the cell's last member
    };
    static_assert(sizeof(group) == 128);
    struct entry {
        const ui_view* view;
        ui_rect rect;
        ui_gfx_region area;     // a shaped one's, made on first use
        bool shaped;
    };
    // A rectangle within the box as a group holds it.
    struct scaled_box {
        int16_t left;
        int16_t top;
        int16_t right;
        int16_t bottom;
    };
    // The cells a rectangle meets, by first and last column and row
    // (none when right < left).
    struct cell_span {
        int32_t left;
        int32_t top;
        int32_t right;
        int32_t bottom;
    };
    // Which of a group's members lie in front of a rank, overlap a reach
    // and begin in cells no earlier than a row and a column: one bit a
    // member, the first member lowest; *in_front gets the bits of the
    // first test alone.
    class group_test {
    public:
        group_test(const scaled_box& reach, int32_t behind)
#if defined(__SSE2__)
            : m_left(_mm_set1_epi16(reach.left)), m_top(_mm_set1_epi16(reach.top)),
              m_right(_mm_set1_epi16(reach.right)), m_bottom(_mm_set1_epi16(reach.bottom)),
              m_behind(_mm_set1_epi32(behind))
#else
            : m_reach(reach), m_behind(behind)
#endif
        {
        }
        uint32_t run(const group& at, int32_t from_row, int32_t from_column, uint32_t* in_front) const
        {
#if defined(__SSE2__)
            auto lane = [](const void* values) { return _mm_load_si128(static_cast<const __m128i*>(values)); };
            // The first cell's row and column compared in bytes, each at
            // least its floor.
            const __m128i floor = _mm_set1_epi16(static_cast<int16_t>((static_cast<uint32_t>(from_row - 1) & 0xFF) << 8 |
                                                                      (static_cast<uint32_t>(from_column - 1) & 0xFF)));
            const __m128i ahead = _mm_packs_epi32(_mm_cmpgt_epi32(lane(at.rank), m_behind),
                                                  _mm_cmpgt_epi32(lane(at.rank + 4), m_behind));
            const __m128i across = _mm_and_si128(_mm_cmplt_epi16(lane(at.left), m_right),
                                                 _mm_cmplt_epi16(m_left, lane(at.right)));
            const __m128i down = _mm_and_si128(_mm_cmplt_epi16(lane(at.top), m_bottom),
                                               _mm_cmplt_epi16(m_top, lane(at.bottom)));
            const __m128i first = _mm_cmpeq_epi16(_mm_cmpgt_epi8(lane(at.first_cell), floor), _mm_set1_epi32(-1));
            const __m128i all_of = _mm_and_si128(_mm_and_si128(ahead, first), _mm_and_si128(across, down));
            const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(ahead, all_of)));
            *in_front = bits & 0xFF;
            return bits >> GROUP;
#else
            uint32_t front = 0;
            uint32_t taken = 0;
            for (size_t k = 0; k < GROUP; ++k) {
                if (at.rank[k] <= m_behind)
                    continue;
                front |= 1u << k;
                if ((at.first_cell[k] >> 8) >= from_row && (at.first_cell[k] & 0xFF) >= from_column &&
                    at.left[k] < m_reach.right && m_reach.left < at.right[k] && at.top[k] < m_reach.bottom &&
                    m_reach.top < at.bottom[k])
                    taken |= 1u << k;
            }
            *in_front = front;
            return taken;
#endif
        }

    private:
#if defined(__SSE2__)
        __m128i m_left;
        __m128i m_top;
        __m128i m_right;
        __m128i m_bottom;
        __m128i m_behind;
#else
        scaled_box m_reach;
        int32_t m_behind;
#endif
    };
    void take(const group& at, size_t member, area_cutter* cutter) const
    {
        const int32_t index = at.rank[member];
        if (at.shaped[member] != 0)
            cutter->add_shaped(index);
        else if (m_scale == 0) // the rectangle within the box: the same cut
            cutter->add_cut(ui_rect{m_box.x + at.left[member], m_box.y + at.top[member], at.right[member] - at.left[member],
                                    at.bottom[member] - at.top[member]});
        else
            cutter->add_cut(m_entries[static_cast<size_t>(index)].rect);
    }
    // rect within the box (which it meets), as a group holds it.
    scaled_box scaled_of(const ui_rect& rect) const
    {
        const ui_rect part = rect_and(rect, m_box);
        const int64_t round = (int64_t{1} << m_scale) - 1;
        return scaled_box{static_cast<int16_t>((part.x - m_box.x) >> m_scale),
                          static_cast<int16_t>((part.y - m_box.y) >> m_scale),
                          static_cast<int16_t>((int64_t{part.x} + part.width - m_box.x + round) >> m_scale),
                          static_cast<int16_t>((int64_t{part.y} + part.height - m_box.y + round) >> m_scale)};
    }
    cell_span cells_of(const ui_rect& rect) const
    {
        const int32_t left = (rect.x > m_box.x ? rect.x : m_box.x) - m_box.x;
        const int32_t top = (rect.y > m_box.y ? rect.y : m_box.y) - m_box.y;
        const int32_t right = (rect.x + rect.width < m_box.x + m_box.width ? rect.x + rect.width : m_box.x + m_box.width) - m_box.x;
        const int32_t bottom =
            (rect.y + rect.height < m_box.y + m_box.height ? rect.y + rect.height : m_box.y + m_box.height) - m_box.y;
        if (right <= left || bottom <= top)
            return cell_span{0, 0, -1, -1};
        return cell_span{left >> m_cell_shift, top >> m_cell_shift, (right - 1) >> m_cell_shift,
                         (bottom - 1) >> m_cell_shift};
    }
    template <typename Fn>
    void for_cells(const ui_rect& rect, Fn fn) const
    {
        const cell_span span = cells_of(rect);
        for (int32_t row = span.top; row <= span.bottom; ++row) {
            for (int32_t column = span.left; column <= span.right; ++column)
                fn(static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column));
        }
    }
    ui_rect m_box{};
    int32_t m_cell_shift = MIN_CELL_SHIFT;  // cells are 1 << m_cell_shift pixels a side
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_scale = 0;                    // the groups' rectangles are shifted right by it
    std::vector<entry> m_entries;           // from the back
    std::vector<int32_t> m_first_in_front;  // per child from the back, the first entry in front of it
    std::vector<int32_t> m_starts;          // per cell, its first group
    std::vector<int32_t> m_filled;          // per cell, where the next member goes while building
    std::vector<group> m_groups;            // cell after cell
};

// The grids of the views being painted, one for each level of nesting
// (and of paints begun inside a paint), kept from paint to paint so that
// their lists keep their room.
std::vector<std::unique_ptr<cover_grid>> s_grids;
size_t s_grids_used = 0;

// The next free grid, for as long as it lives.
class grid_lease {
public:
    grid_lease()
    {
        if (s_grids_used == s_grids.size())
            s_grids.push_back(std::make_unique<cover_grid>());
        m_grid = s_grids[s_grids_used++].get();
    }
    grid_lease(const grid_lease&) = delete;
    grid_lease& operator=(const grid_lease&) = delete;
    ~grid_lease()
    {
        m_grid->clear();
        --s_grids_used;
    }
    cover_grid* operator->() const { return m_grid; }
    cover_grid* get() const { return m_grid; }

private:
    cover_grid* m_grid;
};

// Removes from *region the areas of the shaped covering views the cutter
// was handed; false when nothing remains (box then undefined), else box
// is the region's bounding box.
bool cut_shaped(const area_cutter& cutter, cover_grid* grid, ui_gfx_region* region, ui_rect* box)
{
    for (const int32_t index : cutter.shaped()) {
        const ui_gfx_region area = grid->shaped_area(index);
        if (area != nullptr)
            (void)_ui_gfx_region_combine(region, *region, area, UI_GFX_RGN_DIFF);
    }
    return _ui_gfx_region_get_box(*region, box) == 0 && box->width > 0 && box->height > 0;
}

struct paint_walk {
    ui_view* stop;              // views before it pass through; null once reached
    int32_t layers;             // translucent views open around the current one
    owned_region kept;          // a leaf's clip, kept for the next leaf rather than deleted
};

int open_layer(ui_gfx* gfx, int32_t level, int32_t width, int32_t height, bool clear, ui_gfx* out);

// A paint clip: the region, its bounding box, and whether the region is
// that box alone (so that rectangles meet it by arithmetic).
struct paint_clip {
    ui_gfx_region region;
    ui_rect box;
    bool simple;
};

// The own content of a view: r (box its bounding box, the same region
// when simple) less the covering children in children; null when nothing
// remains.
ui_gfx_region own_content(ui_gfx_region r, const ui_rect& box, bool simple, cover_grid* children)
{
    area_cutter& cutter = s_cutter;
    cutter.start();
    children->gather_all(&cutter);
    if (!cutter.cut(box))
        return nullptr;
    owned_region own(cutter.region());
    if (own.handle == nullptr)
        return nullptr;
    if (simple && cutter.shaped().empty())
        return own.take();
    if (!simple)
        (void)_ui_gfx_region_combine(&own.handle, own.handle, r, UI_GFX_RGN_AND);
    ui_rect left{};
    if (!cut_shaped(cutter, children, &own.handle, &left))
        return nullptr;
    return own.take();
}

// Paints v and its subtree into gfx, whose device pixel (ox, oy) is v's
// origin. clip is in the coordinates of v's parent, where v stands at
// (px, py) (the root's own coordinates for the root, at 0, 0); siblings,
// when given, holds the covering children of that parent, v at position
// from the back.
// The views leave gfx's origin and clip as they set them for their own
// drawing; whoever draws into gfx afterwards sets both (or resets them).
void paint_subtree(ui_view* v, paint_walk* walk, ui_gfx* gfx, int32_t ox, int32_t oy, const paint_clip& clip,
                   int32_t px, int32_t py, cover_grid* siblings, int32_t position)
{
    if (v == walk->stop)
        walk->stop = nullptr;
    // The region r: v's rectangle within the clip, less the covering
    // siblings in front (all in the parent's coordinates), then in v's
    // own coordinates within its shape.
    const ui_rect rect{px, py, v->width, v->height};
    ui_rect box = rect_and(rect, clip.box);
    if (box.width <= 0 || box.height <= 0)
        return;
    area_cutter& cutter = s_cutter;
    cutter.start();
    if (siblings != nullptr)
        siblings->gather_in_front(position, box, &cutter);
    if (!cutter.cut(box))
        return;
    bool simple = clip.simple && cutter.rects().size() == 1 && cutter.shaped().empty();
    box = cutter.bounds();
    // Where nothing more is cut, the rectangles are moved to v's own
    // coordinates before the region is made.
    const bool cut_whole = clip.simple && cutter.shaped().empty();
    const bool leaf = v->first_child == nullptr && v->alpha > 254;
    ui_gfx_region* kept = leaf ? &walk->kept.handle : nullptr;
    owned_region r(cut_whole ? cutter.region_moved(-px, -py, kept) : cutter.region(kept));
    if (r.handle == nullptr)
        return;
    if (!clip.simple) {
        (void)_ui_gfx_region_combine(&r.handle, r.handle, clip.region, UI_GFX_RGN_AND);
        if (_ui_gfx_region_get_box(r.handle, &box) != 0 || box.width <= 0 || box.height <= 0)
            return;
    }
    if (!cutter.shaped().empty() && !cut_shaped(cutter, siblings, &r.handle, &box))
        return;
    if (!cut_whole && (px != 0 || py != 0))
        (void)_ui_gfx_region_offset(r.handle, -px, -py);
    box.x -= px;
    box.y -= py;
    if (v->shape != nullptr) {
        simple = false;
        (void)_ui_gfx_region_combine(&r.handle, r.handle, v->shape, UI_GFX_RGN_AND);
        if (_ui_gfx_region_get_box(r.handle, &box) != 0 || box.width <= 0 || box.height <= 0)
            return;
    }
    ui_gfx* target = gfx;
    ui_gfx layer{};
    int32_t tx = ox;
    int32_t ty = oy;
    const bool translucent = v->alpha <= 254;
    if (translucent) {
        if (open_layer(gfx, walk->layers, box.width, box.height, v->opaque == 0, &layer) != 0)
            return;
        ++walk->layers;
        target = &layer;
        tx = -box.x;
        ty = -box.y;
    }
    grid_lease children;
    if (v->first_child != nullptr)
        children->build(v, box);
    if (walk->stop == nullptr) {
        // The own content: r less the covering children. A leaf painted
        // straight into the context hands r itself, which nothing needs
        // afterwards (not empty: its box is not).
        owned_region own;
        if (leaf)
            own.handle = r.take();
        else
            own.handle = own_content(r.handle, box, simple, children.get());
        if (own.handle != nullptr) {
            ui_gfx context = *target;
            context.clip = nullptr;
            context.view = v;
            context.x = 0;
            context.y = 0;
            context.width = v->width;
            context.height = v->height;
            if (v->opaque == 0)
                context.flags |= UI_GFX_NOT_OPAQUE;
            else
                context.flags &= ~UI_GFX_NOT_OPAQUE;
            (void)_ui_gfx_set_origin(&context, -tx, -ty);
            context.clip = own.take();
            (void)_ui_gfx_set_clip_region(&context, context.clip, UI_GFX_RGN_COPY);
            // The views of one paint share the native context: what colours
            // a handler leaves in it are put back, so that the next view's
            // text in the default colour does not take the last view's.
            const int32_t foreground = _ui_gfx_get_native_fg_color(&context);
            const int32_t background = _ui_gfx_get_native_bg_color(&context);
            _ui_view_retain(v);
            (void)v->handlers[0](v, &context);
            _ui_view_release(v);
            (void)_ui_gfx_set_native_fg_color(&context, foreground);
            (void)_ui_gfx_set_native_bg_color(&context, background);
            // The region is kept for the next leaf only while it lives: a
            // handler may have deleted it behind the context's back, and a
            // region made later may take its record.
            ui_rect box_left{};
            if (leaf && context.clip != nullptr && _ui_gfx_region_get_box(context.clip, &box_left) == 0)
                std::swap(walk->kept.handle, context.clip);
            (void)_ui_gfx_region_delete(&context.clip);
        }
    }
    if (v->first_child != nullptr) {
        // r is the children's clip, in v's coordinates.
        const paint_clip inside{r.handle, box, simple};
        int32_t position = 0;
        for (ui_view* child = v->last_child; child != nullptr; child = child->prev, ++position) {
            // The next child's record is fetched while this one paints.
            if (child->prev != nullptr)
                prefetch_view(child->prev);
            const ui_rect area{child->x, child->y, child->width, child->height};
            if (!shown(child))
                continue;
            if (simple ? !_ui_view_rects_overlap(&area, &box) : _ui_gfx_region_intersects_rect(r.handle, &area) == 0)
                continue;
            paint_subtree(child, walk, target, tx + child->x, ty + child->y, inside, child->x, child->y, children.get(),
                          position);
        }
    }
    if (translucent) {
        --walk->layers;
        reset_drawing(&layer);
        reset_drawing(gfx);
        transfer(gfx, &layer, r.handle, box.x, box.y, ox, oy, v->alpha);
        (void)_ui_gfx_close_memory(&layer);
    }
}

// Clips box (view coordinates) by the view and every ancestor: false when
// one of them is hidden or transparent or nothing remains.
bool clip_by_ancestors(const ui_view* view, ui_rect* box)
{
    int32_t ox = 0;
    int32_t oy = 0;
    for (const ui_view* at = view; at != nullptr; at = at->parent) {
        if (!shown(at))
            return false;
        const ui_rect own{-ox, -oy, at->width, at->height};
        const int32_t left = box->x > own.x ? box->x : own.x;
        const int32_t top = box->y > own.y ? box->y : own.y;
        const int32_t right = box->x + box->width < own.x + own.width ? box->x + box->width : own.x + own.width;
        const int32_t bottom =
            box->y + box->height < own.y + own.height ? box->y + box->height : own.y + own.height;
        if (right <= left || bottom <= top)
            return false;
        *box = ui_rect{left, top, right - left, bottom - top};
        if (at->parent != nullptr) {
            ox += at->x;
            oy += at->y;
        }
    }
    return true;
}

// ---- The paint buffer --------------------------------------------------------------------------------

// The buffer of the dirty area and those of translucent views (one per
// level of nesting) survive between paints: a new one is made only when a
// paint needs more room or another depth.
struct paint_buffer {
    ui_gfx_bitmap bitmap;
    int32_t width;
    int32_t height;
    uint32_t depth;
};

paint_buffer s_buffer = {};
std::vector<paint_buffer> s_layers;

// Makes buffer hold at least width x height pixels of gfx's depth; fresh
// tells whether its pixels are new (all zero).
bool fit_buffer(paint_buffer* buffer, ui_gfx* gfx, int32_t width, int32_t height, bool* fresh)
{
    *fresh = false;
    if (buffer->bitmap != nullptr && buffer->depth == gfx->depth && buffer->width >= width &&
        buffer->height >= height)
        return true;
    if (buffer->bitmap != nullptr)
        (void)_ui_gfx_bitmap_delete(&buffer->bitmap);
    const bool same_depth = buffer->depth == gfx->depth;
    const int32_t made_width = same_depth && buffer->width > width ? buffer->width : width;
    const int32_t made_height = same_depth && buffer->height > height ? buffer->height : height;
    *buffer = paint_buffer{_ui_gfx_bitmap_create(gfx, made_width, made_height), made_width, made_height, gfx->depth};
    if (buffer->bitmap == nullptr) {
        *buffer = paint_buffer{};
        return false;
    }
    *fresh = true;
    return true;
}

// An off-screen context of width x height for a translucent view at the
// level of nesting, over that level's buffer, its bounds as its own clip.
// An opaque view and its covering children paint every pixel that is
// blended, as they do in the paint buffer; for any other view (clear) the
// pixels start at zero, as in a new buffer.
int open_layer(ui_gfx* gfx, int32_t level, int32_t width, int32_t height, bool clear, ui_gfx* out)
{
    if (_ui_gfx_is_drawable(gfx) == 0 || level < 0)
        return -1;
    if (s_layers.size() <= static_cast<size_t>(level))
        s_layers.resize(static_cast<size_t>(level) + 1, paint_buffer{});
    bool fresh = false;
    if (!fit_buffer(&s_layers[static_cast<size_t>(level)], gfx, width, height, &fresh) ||
        _ui_gfx_open_memory(gfx, s_layers[static_cast<size_t>(level)].bitmap, out) != 0)
        return -1;
    out->x = 0;
    out->y = 0;
    out->width = width;
    out->height = height;
    if (clear && !fresh) // what the last view drew here: each pixel with itself
        (void)_ui_gfx_copy_area(out, 0, 0, width, height, out, 0, 0, UI_GFX_ROP_XOR);
    const ui_rect bounds{0, 0, width, height};
    out->clip = _ui_gfx_region_create_rect(&bounds);
    return 0;
}

int open_paint_buffer(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out)
{
    if (_ui_gfx_is_drawable(gfx) == 0)
        return -1;
    bool fresh = false;
    if (!fit_buffer(&s_buffer, gfx, width, height, &fresh))
        return -1;
    if (_ui_gfx_open_memory(gfx, s_buffer.bitmap, out) != 0)
        return -1;
    out->x = 0;
    out->y = 0;
    out->width = width;
    out->height = height;
    return 0;
}

} // namespace

void _ui_view_release_paint_buffer()
{
    if (s_buffer.bitmap != nullptr)
        (void)_ui_gfx_bitmap_delete(&s_buffer.bitmap);
    s_buffer = paint_buffer{};
    for (paint_buffer& layer : s_layers) {
        if (layer.bitmap != nullptr)
            (void)_ui_gfx_bitmap_delete(&layer.bitmap);
    }
    s_layers.clear();
    s_layers.shrink_to_fit();
}

namespace {

// ---- Paint deferral ------------------------------------------------------------------------------

constexpr int32_t DEFERRED_MAX = 256;
constexpr uint32_t DEFER_INTERVAL_MS = 100;
constexpr int32_t GLOBAL_ACTION_TRAIL_STEP = 55;
constexpr int32_t GLOBAL_ACTION_TRAIL_END = 56;

struct deferred_paint {
    ui_window* window;          // holds a reference
    ui_gfx_region region;
};

struct paint_deferral {
    deferred_paint entries[DEFERRED_MAX];
    int32_t count;
    uint32_t due;               // ms tick of the next merged paint
    bool disabled_or_flushing;
    bool first_use_done;
};

paint_deferral s_deferral = {};
UiViewClockFn* s_clock = plat_get_tick_count;

void flush_deferred()
{
    s_deferral.disabled_or_flushing = true;
    for (int32_t i = 0; i < s_deferral.count; ++i) {
        deferred_paint& entry = s_deferral.entries[i];
        ui_window* window = entry.window;
        if (window->native != nullptr && window->hidden == 0 && window->root_view != nullptr) {
            ui_view_event paint{};
            if (_ui_gfx_open_window(window->native, 0, &paint.gfx) == 0) {
                if (paint.gfx.clip == nullptr)
                    paint.gfx.clip = _ui_gfx_region_copy(entry.region);
                else
                    (void)_ui_gfx_region_combine(&paint.gfx.clip, paint.gfx.clip, entry.region, UI_GFX_RGN_AND);
                (void)_ui_gfx_set_clip_region(&paint.gfx, paint.gfx.clip, UI_GFX_RGN_COPY);
                paint.type = UI_EVENT_DRAW;
                paint.window = window;
                _ui_view_dispatch_event(static_cast<ui_view*>(window->root_view), &paint);
                (void)_ui_gfx_region_delete(&paint.gfx.clip);
                (void)_ui_gfx_close(&paint.gfx);
            }
        }
        (void)_ui_gfx_region_delete(&entry.region);
        _ui_window_release(window);
        entry = deferred_paint{};
    }
    s_deferral.count = 0;
    s_deferral.disabled_or_flushing = false;
    s_deferral.due = s_clock() + DEFER_INTERVAL_MS;
}

bool due_now()
{
    return static_cast<int32_t>(s_clock() - s_deferral.due) >= 0;
}

int flush_on_trail_action(intptr_t, intptr_t)
{
    _ui_view_flush_paint();
    return 0;
}

// The switch that keeps every playback paint apart (off unless its value
// begins with T or t).
constexpr ui_hidden_name kPaintsUnmerged = ui_hide_name("UI_PLAYBACK_PAINTS_UNMERGED");

bool paints_unmerged()
{
    const char* value = _ui_getenv_hidden(kPaintsUnmerged);
    return value != nullptr && (value[0] == 'T' || value[0] == 't');
}

} // namespace

// ---- Painting -------------------------------------------------------------------------------------------

void _ui_view_paint(ui_view* view, ui_gfx* gfx, int32_t all)
{
    if (view == nullptr || gfx == nullptr || view->width <= 0 || view->height <= 0)
        return;
    ui_rect box{0, 0, view->width, view->height};
    if (!clip_by_ancestors(view, &box))
        return;
    owned_region area(rect_region(box.x, box.y, box.width, box.height));
    if (area.handle == nullptr)
        return;
    if (gfx->clip != nullptr)
        (void)_ui_gfx_region_combine(&area.handle, area.handle, gfx->clip, UI_GFX_RGN_AND);
    ui_rect bounds{};
    if (_ui_gfx_region_get_box(area.handle, &bounds) != 0 || bounds.width <= 0 || bounds.height <= 0)
        return;
    ui_view* root = _ui_view_root(view);
    if (root->alpha <= 0)
        return;
    const ui_point offset = _ui_view_offset_in_root(view);
    (void)_ui_gfx_region_offset(area.handle, offset.x, offset.y);
    bounds.x += offset.x;
    bounds.y += offset.y;
    ui_gfx buffer{};
    if (open_paint_buffer(gfx, bounds.width, bounds.height, &buffer) != 0)
        return;
    owned_region buffer_clip(_ui_gfx_region_copy(area.handle));
    (void)_ui_gfx_region_offset(buffer_clip.handle, -bounds.x, -bounds.y);
    (void)_ui_gfx_set_clip_region(&buffer, buffer_clip.handle, UI_GFX_RGN_COPY);
    paint_walk walk{all != 0 ? nullptr : view, 0, {}};
    const paint_clip clip{area.handle, bounds, _ui_gfx_region_get_rects(area.handle, nullptr) == 1};
    paint_subtree(root, &walk, &buffer, -bounds.x, -bounds.y, clip, 0, 0, nullptr, 0);
    reset_drawing(&buffer);
    transfer(gfx, &buffer, area.handle, bounds.x, bounds.y, -offset.x, -offset.y, 255);
    (void)_ui_gfx_close_memory(&buffer);
}

ui_gfx_region _ui_view_visible_region(ui_view* view, ui_gfx_region region, int32_t without_children,
                                      int32_t with_occlusion, ui_view** window_view)
{
    if (window_view != nullptr)
        *window_view = nullptr;
    if (view == nullptr || !shown(view) || region == nullptr)
        return nullptr;
    ui_rect box{};
    if (_ui_gfx_region_get_box(region, &box) != 0 || box.width <= 0 || box.height <= 0)
        return nullptr;
    if (!clip_by_ancestors(view, &box))
        return nullptr;
    // Without a window above, nothing shows it.
    ui_view* shows = window_view_of(view);
    if (shows == nullptr)
        return nullptr;
    owned_region visible(_ui_gfx_region_copy(region));
    (void)_ui_gfx_region_combine_rect(&visible.handle, &box, UI_GFX_RGN_AND);
    if (without_children != 0) {
        for (const ui_view* child = view->first_child; child != nullptr; child = child->next) {
            if (child->hidden == 0) {
                const ui_rect rect{child->x, child->y, child->width, child->height};
                (void)_ui_gfx_region_combine_rect(&visible.handle, &rect, UI_GFX_RGN_DIFF);
            }
        }
    }
    if (with_occlusion != 0) {
        const bool own_clip_window = view->window != nullptr && view->clip_window != 0;
        int32_t ox = 0;
        int32_t oy = 0;
        for (const ui_view* at = view; at != nullptr && at->parent != nullptr; at = at->parent) {
            const ui_rect mine{-ox, -oy, at->width, at->height};
            for (const ui_view* front = at->prev; front != nullptr; front = front->prev) {
                const ui_rect rect{front->x - at->x - ox, front->y - at->y - oy, front->width, front->height};
                if (!covers(front) || !_ui_view_rects_overlap(&rect, &mine))
                    continue;
                if (front->window != nullptr && own_clip_window)
                    continue;
                (void)_ui_gfx_region_combine_rect(&visible.handle, &rect, UI_GFX_RGN_DIFF);
            }
            ox += at->x;
            oy += at->y;
        }
    }
    if (region_empty(visible.handle))
        return nullptr;
    const ui_point offset = _ui_view_offset_in(view, shows);
    (void)_ui_gfx_region_offset(visible.handle, offset.x, offset.y);
    if (window_view != nullptr)
        *window_view = shows;
    return visible.take();
}

namespace {

// Removes the visible areas of the clip_window views below view, which
// paint in their own native windows.
void subtract_clip_windows(ui_view* view, ui_view* shows, ui_gfx_region* area)
{
    for (ui_view* child = view->first_child; child != nullptr; child = child->next) {
        if (child->window != nullptr && child->clip_window != 0) {
            owned_region whole(rect_region(0, 0, child->width, child->height));
            ui_view* child_shows = nullptr;
            owned_region seen(_ui_view_visible_region(child, whole.handle, 0, 1, &child_shows));
            if (seen.handle != nullptr && child_shows == shows)
                (void)_ui_gfx_region_combine(area, *area, seen.handle, UI_GFX_RGN_DIFF);
            continue;
        }
        subtract_clip_windows(child, shows, area);
    }
}

} // namespace

void _ui_view_invalidate_region(ui_view* view, ui_gfx_region region, int32_t invalidate, int32_t flush)
{
    if (view == nullptr || region == nullptr)
        return;
    ui_view* shows = nullptr;
    owned_region area(_ui_view_visible_region(view, region, view->clip_window, 1, &shows));
    if (area.handle == nullptr || shows == nullptr)
        return;
    subtract_clip_windows(view, shows, &area.handle);
    if (region_empty(area.handle))
        return;
    if (invalidate != 0)
        _ui_window_invalidate(shows->window, area.handle);
    else
        _ui_window_validate(shows->window, area.handle, flush);
}

void _ui_view_invalidate_rect(ui_view* view, const ui_rect* rect, int32_t invalidate, int32_t flush)
{
    // A tree without a window above the view has nothing to paint it.
    if (view == nullptr || view->hidden != 0 || view->alpha <= 0 || window_view_of(view) == nullptr)
        return;
    if (invalidate != 0 && waits_for_paint(view, rect))
        return;
    owned_region area;
    if (rect != nullptr)
        area.handle = _ui_gfx_region_create_rect(rect);
    else if (view->width > 0 && view->height > 0)
        area.handle = rect_region(0, 0, view->width, view->height);
    if (area.handle != nullptr)
        _ui_view_invalidate_region(view, area.handle, invalidate, flush);
}

void _ui_view_invalidate(ui_view* view, const ui_rect* rect)
{
    _ui_view_invalidate_rect(view, rect, 1, 0);
}

void _ui_view_validate(ui_view* view, const ui_rect* rect, int32_t flush)
{
    _ui_view_invalidate_rect(view, rect, 0, flush);
}

void _ui_view_validate_region(ui_view* view, ui_gfx_region region, int32_t flush)
{
    if (view != nullptr && view->hidden == 0 && view->alpha > 0)
        _ui_view_invalidate_region(view, region, 0, flush);
}

int _ui_view_open_gfx(ui_view* view, ui_gfx_region region, int32_t clip_siblings, ui_gfx* gfx)
{
    if (gfx == nullptr)
        return -1;
    ui_view* windowed = view;
    while (windowed != nullptr && windowed->window == nullptr)
        windowed = windowed->parent;
    if (windowed == nullptr || windowed->window->native == nullptr) {
        _ui_gfx_reset(gfx);
        return -1;
    }
    const int rc = _ui_gfx_open_window(windowed->window->native, clip_siblings, gfx);
    if (rc != 0) {
        gfx->native = nullptr;
        gfx->window = nullptr;
        return rc;
    }
    const ui_point offset = _ui_view_offset_in(view, windowed);
    gfx->view = view;
    if (view->opaque == 0)
        gfx->flags |= UI_GFX_NOT_OPAQUE;
    (void)_ui_gfx_set_origin(gfx, -offset.x, -offset.y);
    gfx->x = 0;
    gfx->y = 0;
    gfx->width = view->width;
    gfx->height = view->height;
    owned_region area(rect_region(0, 0, view->width, view->height));
    if (region != nullptr)
        (void)_ui_gfx_region_combine(&area.handle, area.handle, region, UI_GFX_RGN_AND);
    ui_view* shows = nullptr;
    owned_region seen(_ui_view_visible_region(view, area.handle, clip_siblings != 0 ? 0 : 1, 1, &shows));
    ui_gfx_region clip = nullptr;
    if (seen.handle != nullptr) {
        const ui_point back = _ui_view_offset_in(view, shows);
        (void)_ui_gfx_region_offset(seen.handle, -back.x, -back.y);
        clip = seen.take();
    } else {
        clip = rect_region(0, 0, 0, 0);
    }
    if (gfx->clip != nullptr)
        (void)_ui_gfx_region_delete(&gfx->clip);
    gfx->clip = clip;
    (void)_ui_gfx_set_clip_region(gfx, gfx->clip, UI_GFX_RGN_COPY);
    return 0;
}

void _ui_view_paint_region_now(ui_view* view, ui_gfx_region region, int32_t all)
{
    ui_gfx gfx{};
    if (view == nullptr || _ui_view_open_gfx(view, region, 0, &gfx) != 0)
        return;
    _ui_view_paint(view, &gfx, all);
    (void)_ui_gfx_region_delete(&gfx.clip);
    (void)_ui_gfx_close(&gfx);
    _ui_view_validate_region(view, region, 0);
}

void _ui_view_paint_rect_now(ui_view* view, const ui_rect* rect, int32_t all)
{
    if (view == nullptr)
        return;
    owned_region area(rect != nullptr ? _ui_gfx_region_create_rect(rect)
                                      : rect_region(0, 0, view->width, view->height));
    if (area.handle != nullptr)
        _ui_view_paint_region_now(view, area.handle, all);
}

void _ui_view_scroll(ui_view* view, const ui_rect* rect, int32_t dx, int32_t dy)
{
    if (view == nullptr || rect == nullptr)
        return;
    owned_region before(_ui_gfx_region_create_rect(rect));
    ui_view* shows = nullptr;
    owned_region now(_ui_view_visible_region(view, before.handle, 0, 0, &shows));
    const ui_rect moved_rect{rect->x + dx, rect->y + dy, rect->width, rect->height};
    owned_region moved(_ui_gfx_region_create_rect(&moved_rect));
    ui_view* moved_shows = nullptr;
    owned_region after(_ui_view_visible_region(view, moved.handle, 0, 0, &moved_shows));
    if (after.handle == nullptr || moved_shows == nullptr)
        return;
    (void)_ui_gfx_region_offset(after.handle, -dx, -dy);
    owned_region both(_ui_gfx_region_copy(after.handle));
    if (now.handle != nullptr && shows == moved_shows)
        (void)_ui_gfx_region_combine(&both.handle, both.handle, now.handle, UI_GFX_RGN_AND);
    else
        (void)_ui_gfx_region_combine_rect(&both.handle, &moved_rect, UI_GFX_RGN_DIFF);
    if (!region_empty(both.handle))
        _ui_window_scroll(moved_shows->window, both.handle, dx, dy);
    (void)_ui_gfx_region_combine(&after.handle, after.handle, both.handle, UI_GFX_RGN_DIFF);
    (void)_ui_gfx_region_offset(after.handle, dx, dy);
    if (!region_empty(after.handle))
        _ui_window_invalidate(moved_shows->window, after.handle);
}

// ---- Paint deferral ----------------------------------------------------------------------------------------

int _ui_view_defer_paint(ui_view_event* event)
{
    if (s_deferral.disabled_or_flushing)
        return 0;
    if (_ui_krn_trail_is_playing() != 0 && event != nullptr) {
        if (!s_deferral.first_use_done) {
            s_deferral.first_use_done = true;
            if (paints_unmerged()) {
                s_deferral.disabled_or_flushing = true;
                return 0;
            }
            (void)_ui_krn_loop_global_add_action(GLOBAL_ACTION_TRAIL_STEP, flush_on_trail_action, 0, 0);
            (void)_ui_krn_loop_global_add_action(GLOBAL_ACTION_TRAIL_END, flush_on_trail_action, 0, 0);
        }
        ui_gfx_region region = event->gfx.clip;
        for (int32_t i = 0; i < s_deferral.count; ++i) {
            deferred_paint& entry = s_deferral.entries[i];
            if (entry.window != event->window)
                continue;
            if (region != nullptr)
                (void)_ui_gfx_region_combine(&entry.region, entry.region, region, UI_GFX_RGN_OR);
            if (!due_now())
                return 1;
            flush_deferred();
            return 0;
        }
        if (!due_now() && s_deferral.count < DEFERRED_MAX && event->window != nullptr && region != nullptr) {
            _ui_window_retain(event->window);
            s_deferral.entries[s_deferral.count++] = deferred_paint{event->window, _ui_gfx_region_copy(region)};
            return 1;
        }
        flush_deferred();
        return 0;
    }
    if (s_deferral.count > 0)
        flush_deferred();
    return 0;
}

void _ui_view_flush_paint()
{
    (void)_ui_view_defer_paint(nullptr);
}

void _ui_view_set_paint_clock(UiViewClockFn* clock)
{
    s_clock = clock != nullptr ? clock : plat_get_tick_count;
}

void _ui_view_reset_paint_deferral()
{
    if (s_deferral.count > 0)
        flush_deferred();
    s_deferral = paint_deferral{};
}
