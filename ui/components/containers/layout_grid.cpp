// This module implements the grid layout algorithm shared by layouts and
// dialogs (measuring the strips of a grid, fitting them to a target size,
// placing the children in their cells) and, on top of it, the Layout's
// sizing: its natural and minimum size, its resize and the notifications
// by which a child's size change ripples up. Sums, shares and positions
// are worked out in 32 bits and stored saturated to the model's 16-bit
// fields, so that a grid too large to describe clips instead of folding.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_screen.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace layout {

int set_int(db_handle component, int32_t attribute, int32_t value)
{
    return holds(component, attribute) ? _ui_attr_modify_int(component, attribute, value) : 0;
}

ui_grid_t* grid_of(db_handle component)
{
    return static_cast<ui_grid_t*>(ptr_or_null(component, ATTR_LAYOUT));
}

bool takes_room(db_handle component)
{
    const int32_t visible = int_or(component, ATTR_VISIBLE, -1);
    return visible != 0 || flag(component, ATTR_MAPPED);
}

} // namespace layout

using namespace layout;

namespace {

constexpr int32_t INT16_LOW = -32768;
constexpr int32_t INT16_HIGH = 32767;
// Strips up to this count share out spanning cells in a stack array.
constexpr int32_t FIXED_SCRATCH = 16;

int16_t grid_saturate(int64_t value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_LOW, INT16_HIGH));
}

enum Pass : int32_t { NATURAL = 0, MINIMUM = 1 };

// One dimension of a grid: its strips and how cells are addressed along it.
struct Axis {
    ui_grid_t* grid;
    int32_t dimension; // 0 columns, 1 rows
    GridStrip* strips;
    int32_t count;
    int32_t across; // strips of the other dimension

    Axis(ui_grid_t* g, int32_t d)
        : grid(g), dimension(d), strips(d == 0 ? g->columns : g->rows), count(d == 0 ? g->column_count : g->row_count),
          across(d == 0 ? g->row_count : g->column_count)
    {
    }
    GridCell& cell(int32_t strip, int32_t other) const
    {
        return dimension == 0 ? grid->cells[other * grid->column_count + strip]
                              : grid->cells[strip * grid->column_count + other];
    }
    static int32_t span(const GridCell& c, int32_t dimension)
    {
        return std::max<int32_t>(1, dimension == 0 ? c.column_span : c.row_span);
    }
    int32_t span_here(const GridCell& c) const { return span(c, dimension); }
    int32_t span_across(const GridCell& c) const { return span(c, 1 - dimension); }
    int16_t& value(int32_t strip, int32_t pass) const
    {
        return pass == NATURAL ? strips[strip].geometry.size : strips[strip].geometry.minimum;
    }
    Grid& geometry() const { return dimension == 0 ? grid->horizontal : grid->vertical; }
};

bool is_origin(const GridCell& cell)
{
    return (cell.flags & UI_CELL_SPAN) == 0 || (cell.flags & UI_CELL_ORIGIN) != 0;
}

int32_t positive_sizeability_sum(ui_grid_t* grid, int32_t dimension)
{
    const Axis axis(grid, dimension);
    int32_t sum = 0;
    for (int32_t s = 0; s < axis.count; ++s)
        sum += std::max<int32_t>(0, axis.strips[s].sizeability);
    return sum;
}

// One side's offsets before scaling: where a component sets them, they
// override what came before.
struct Offsets {
    int32_t leading;
    int32_t trailing;
};

// Integer values of a component: what its key holds itself in one look-up,
// the rest one by one (held by an ancestor, or fallback where none holds
// it).
template <int32_t N>
void read_ints(db_handle component, const int32_t (&names)[N], const int32_t (&fallbacks)[N], int32_t (&values)[N])
{
    static_assert(N <= 32);
    db_scalar own[N];
    const uint32_t read = db_read_own_values(component, names, N, own);
    for (int32_t i = 0; i < N; ++i)
        values[i] = ((read >> i) & 1U) != 0 ? own[i].integer : int_or(component, names[i], fallbacks[i]);
}

// Writes the value where the component holds the attribute (a name its
// key lays out itself in one look-up).
int set_own_int(db_handle component, int32_t attribute, int32_t value)
{
    return db_write_own_integers(component, &attribute, &value, 1) == 1 ? 0 : set_int(component, attribute, value);
}

// Both dimensions' offsets, each over what came before.
struct AxisOffsets {
    Offsets axis[2];
};

AxisOffsets apply_offsets(db_handle from, AxisOffsets offsets)
{
    static constexpr int32_t names[6] = {ATTR_HORZ_OFFSET, ATTR_LEFT_OFFSET, ATTR_RIGHT_OFFSET,
                                         ATTR_VERT_OFFSET, ATTR_TOP_OFFSET,  ATTR_BOTTOM_OFFSET};
    static constexpr int32_t unset[6] = {UNSET_OFFSET, UNSET_OFFSET, UNSET_OFFSET,
                                         UNSET_OFFSET, UNSET_OFFSET, UNSET_OFFSET};
    int32_t values[6];
    read_ints(from, names, unset, values);
    for (int32_t dimension = 0; dimension < 2; ++dimension) {
        const int32_t* v = values + dimension * 3;
        Offsets& axis = offsets.axis[dimension];
        if (v[0] != UNSET_OFFSET)
            axis = {v[0], v[0]};
        if (v[1] != UNSET_OFFSET)
            axis.leading = v[1];
        if (v[2] != UNSET_OFFSET)
            axis.trailing = v[2];
    }
    return offsets;
}

// The layout's offsets, the defaults of its children, read once a pass.
struct Defaults {
    Offsets axis[2] = {{0, 0}, {0, 0}};

    Defaults() = default;
    explicit Defaults(db_handle layout)
    {
        const AxisOffsets read = apply_offsets(layout, AxisOffsets{{{0, 0}, {0, 0}}});
        axis[0] = read.axis[0];
        axis[1] = read.axis[1];
    }
};

// What a layout knows of a child between passes, read the first time a
// pass meets the child's cell: whether it takes room, its offsets, each
// size a pass asks for, its initial size, attachments and class. The
// values are kept with the child's change stamp taken before the first of
// them was read: while the stamp stays, nothing they came from changed.
// Where the child reads one of these names from an ancestor (a write
// through the ancestor stamps only the ancestor), nothing is kept between
// passes. The record also holds the rectangle the layout last gave the
// child and the child's stamp after that resize, when the resize changed
// nothing on the child: the same rectangle then needs no resize.
struct ChildData {
    GridCell cell{};        // the cell the record was made for
    db_handle handle = DB_HANDLE_ERROR;
    uint32_t known = 0;     // KNOWN_* bits
    uint32_t checked = 0;   // the serial of the last pass that checked the stamp
    uint32_t stamp = 0;     // the child's stamp before the values were read
    bool kept = false;      // the values may be kept between passes
    bool room = false;
    int32_t leading[2] = {0, 0};
    int32_t trailing[2] = {0, 0};
    int32_t size[2][2][2] = {}; // [mode][pass][dimension]
    int32_t initial[2] = {-1, -1};
    bool attach[4] = {false, false, false, false}; // left, right, top, bottom
    int32_t class_id = 0;
    bool leaf = false;      // a resize touches only the child: no container, no shadow, redrawn
    bool reads_own = false; // the child holds itself every value a resize reads
    bool geometry_held = false; // the child holds the position and size a resize writes
    ui_rect geometry{0, 0, 0, 0}; // its position and size
    bool unresized = false;       // it holds Resized, at 0
    uint32_t placed_stamp = 0; // the child's stamp after its last resize that changed nothing on it
    ui_rect placed{0, 0, 0, 0};
};

enum : uint32_t {
    KNOWN_HANDLE = 0x1,
    KNOWN_BASE = 0x2,
    KNOWN_PLACING = 0x4,
    KNOWN_SIZE = 0x8, // shifted by mode * 4 + pass * 2 + dimension
};

// The names a child's record is read from.
constexpr int32_t RECORD_NAMES[] = {
    ATTR_VISIBLE,      ATTR_MAPPED,       ATTR_HORZ_OFFSET,      ATTR_VERT_OFFSET,       ATTR_LEFT_OFFSET,
    ATTR_RIGHT_OFFSET, ATTR_TOP_OFFSET,   ATTR_BOTTOM_OFFSET,    ATTR_INIT_WIDTH,        ATTR_INIT_HEIGHT,
    ATTR_ATTACH_LEFT,  ATTR_ATTACH_RIGHT, ATTR_ATTACH_TOP,       ATTR_ATTACH_BOTTOM,     ATTR_MIN_WIDTH,
    ATTR_MIN_HEIGHT,   ATTR_WIDTH,        ATTR_HEIGHT,           ATTR_CAN_REDUCE_WIDTH, ATTR_CAN_REDUCE_HEIGHT,
    ATTR_SHADOW,       ATTR_REDRAW};

bool same_cell(const GridCell& a, const GridCell& b)
{
    return a.value.word == b.value.word && a.kind == b.kind && a.flags == b.flags && a.column_span == b.column_span &&
           a.row_span == b.row_span;
}

bool same_rect(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool same_defaults(const Defaults& a, const Defaults& b)
{
    for (int32_t d = 0; d < 2; ++d) {
        if (a.axis[d].leading != b.axis[d].leading || a.axis[d].trailing != b.axis[d].trailing)
            return false;
    }
    return true;
}

// One grid's strips along a dimension as a placement's measuring left
// them (its sub-grids have snapshots of their own in the same entry).
struct StripSnapshot {
    ui_grid_t* grid = nullptr;
    uint32_t cells = 0;                 // the number of the cells it was measured with
    std::vector<int16_t> values;        // each strip's size or minimum
    std::vector<int16_t> sizeabilities; // as measuring left them
    int16_t total = 0;                  // the grid's natural or minimum size
};

// A grid's cells as a pass last found them, numbered: the number moves on
// whenever a pass finds them changed.
struct SeenCells {
    std::vector<GridCell> cells;
    uint32_t number = 0;  // 0: never seen
    uint32_t checked = 0; // the serial of the last pass that compared them
    uint32_t matched = 0; // the number the records last followed (0: none)
    int32_t columns = 0;  // the grid's columns then (the cells' rows follow)
};

// What measuring a grid (with its sub-grids) along one dimension in one
// pass gave a placement. Measuring again gives the same while nothing the
// records hold was forgotten since (the serial), no child changed (every
// record current), the cells, the fixed-strips flag and the sizeabilities
// are the same.
struct MeasuredStrips {
    const ui_grid_t* grid = nullptr;
    int32_t dimension = 0;
    int32_t pass = 0;
    uint32_t serial = 0;
    bool fixed = false;
    int32_t total = 0;
    int32_t sum = 0;
    std::vector<StripSnapshot> grids; // the grid first, then the sub-grids measured with it
};

// A layout's records, kept from pass to pass: one per cell of its grid and
// sub-grids (in the order a walk of the grid meets them), the offsets and
// display scale they were read with, and what the last resize left.
struct LayoutRecords {
    db_handle layout = DB_HANDLE_ERROR;
    int32_t scale = 0; // the display scale the offsets were scaled by
    Defaults defaults;
    std::vector<std::pair<const ui_grid_t*, int32_t>> bases; // a grid and its first record
    std::vector<SeenCells> seen;                             // by the grid's place in bases
    std::vector<ChildData> children;
    // For each cell, the index of the record of the cell its occupant
    // starts in (the cells a spanning child covers share its record).
    std::vector<int32_t> origins;
    int32_t active = 0; // passes over the layout running now on these records
    // After a resize that changed nothing on the layout but its own resize
    // flags, and no child: the layout's stamp, the rectangle and whether
    // it was realized. The same rectangle then needs no pass while every
    // child keeps its stamp. A 0 stamp: no such resize.
    uint32_t end_stamp = 0;
    ui_rect end_rect{0, 0, 0, 0};
    bool end_realized = false;
    // With end_stamp: the layout's stamp when that resize began, when only
    // the resize's own flags changed the layout from then on (else 0).
    uint32_t end_entry = 0;
    bool last_pass_quiet = false; // the last placement pass resized nothing that changed
    // When layout_current last found every child current: the database's
    // clock, the count of record changes, the rectangle and the display
    // scale then (a 0 clock: not found so since the last change).
    uint32_t current_clock = 0;
    uint32_t current_changes = 0;
    ui_rect current_rect{0, 0, 0, 0};
    int32_t current_scale = 0;
    // Moves on whenever a record may forget a value it held (read again, it
    // may differ): what was measured with the records stands while it stays.
    uint32_t serial = 1;
    std::vector<MeasuredStrips> measured;

    void forgot()
    {
        if (++serial == 0) // 0 is no entry's
            serial = 1;
    }
};

// Moves on whenever any layout's records may change (a pass begins, a
// resize ends, records are forgotten): a layout found current while it
// and the clock stand is current still.
uint32_t& record_changes()
{
    static uint32_t changes = 0;
    return changes;
}

// Moves the count on; what the kernel keeps of a layout found current
// rests on the records too, and is forgotten with it.
void records_changed()
{
    ++record_changes();
    krn_forget_settled_resize();
}

// Records by the layout's handle slot (a slot used again by another key
// starts them anew).
std::unordered_map<uint32_t, LayoutRecords>& all_records()
{
    static std::unordered_map<uint32_t, LayoutRecords> records;
    return records;
}

LayoutRecords* find_records(db_handle layout)
{
    auto& records = all_records();
    const auto found = records.find(layout & DB_SLOT_INDEX_MASK);
    return found != records.end() && found->second.layout == layout ? &found->second : nullptr;
}

LayoutRecords& records_of(db_handle layout)
{
    LayoutRecords& records = all_records()[layout & DB_SLOT_INDEX_MASK];
    if (records.layout != layout && records.active == 0) {
        records = LayoutRecords{};
        records.layout = layout;
    }
    return records;
}

// Stamps kept from an earlier era of the database clock may meet equal
// stamps again: when the clock has wrapped, every record forgets what it
// kept (a pass running now reads its children again).
void follow_clock_era()
{
    static uint32_t era = 0;
    const uint32_t now = db_clock_era();
    if (now == era)
        return;
    era = now;
    records_changed();
    for (auto& [slot, records] : all_records()) {
        records.end_stamp = 0;
        records.forgot();
        for (ChildData& data : records.children) {
            data.known &= KNOWN_HANDLE;
            data.kept = false;
            data.placed_stamp = 0;
        }
    }
}

// The display scale, in 256ths, that offsets are scaled by now.
int32_t display_scale()
{
    return _ui_scale_init(256);
}

bool layout_current(db_handle layout, const ui_rect& rectangle);

// True when giving the child the rectangle again would change nothing: a
// leaf whose last resize to that rectangle changed nothing on it and that
// has not changed since, or a Layout whose records say the same of it and
// of each of its children.
bool needs_no_resize(const ChildData& data, const ui_rect& rectangle)
{
    if (data.placed_stamp == 0 || !same_rect(data.placed, rectangle) || db_key_stamp(data.handle) != data.placed_stamp)
        return false;
    if (data.class_id == KRN_CLASS_LAYOUT)
        return layout_current(data.handle, rectangle);
    return data.leaf;
}

// The layout's last resize to the rectangle changed nothing, and nothing
// changed on it since.
bool layout_settled(const LayoutRecords* records, db_handle layout, const ui_rect& rectangle)
{
    return records != nullptr && records->active == 0 && records->end_stamp != 0 &&
           records->end_stamp == db_key_stamp(layout) && same_rect(records->end_rect, rectangle);
}

// Settled, at the same display scale and realized state, and every child
// needs no resize to the rectangle it was given.
bool layout_current(db_handle layout, const ui_rect& rectangle)
{
    follow_clock_era();
    LayoutRecords* records = find_records(layout);
    if (!layout_settled(records, layout, rectangle) ||
        (records->scale != 0 && records->scale != display_scale()) ||
        records->end_realized != (_ui_krn_is_realized(layout) == 1))
        return false;
    // Where every value the children's test reads lies in the database (no
    // client's realized test), a clock that stood still and records that
    // did not change since the children were last found current leave them
    // so.
    const bool database_only = krn_realized_reads_parts();
    if (database_only && records->current_clock != 0 && records->current_clock == db_clock() &&
        records->current_changes == record_changes() && same_rect(records->current_rect, rectangle) &&
        records->current_scale == display_scale())
        return true;
    for (const ChildData& data : records->children) {
        if ((data.cell.kind != UI_CELL_HANDLE && data.cell.kind != UI_CELL_NAME) || (data.cell.flags & UI_CELL_ORIGIN) == 0)
            continue;
        if (!data.kept || !needs_no_resize(data, data.placed))
            return false;
    }
    if (database_only) {
        records->current_clock = db_clock();
        records->current_changes = record_changes();
        records->current_rect = rectangle;
        records->current_scale = display_scale();
    }
    return true;
}

// One pass over a layout's grid: the layout's defaults and a record per
// cell of the grid and its sub-grids, addressed by the cell's place. The
// pass works on the layout's kept records, checking each child's stamp the
// first time it meets the child. Passes nest (placing a child lays the
// child out, whose size change may lay this layout out again): a pass over
// the same layout started inside this one works on records of its own and
// makes the outer one read its children again.
class GridPass {
public:
    GridPass(db_handle layout, int32_t mode, ui_grid_t* grid)
        : m_layout(layout), m_mode(mode), m_serial(++pass_serial()), m_outer(innermost())
    {
        follow_clock_era();
        records_changed();
        LayoutRecords& kept = records_of(layout);
        m_records = kept.layout == layout && kept.active == 0 ? &kept : &m_own;
        if (m_records == &m_own)
            m_own.layout = layout;
        for (GridPass* outer = m_outer; outer != nullptr; outer = outer->m_outer) {
            if (outer->m_layout == layout)
                outer->forget();
        }
        ++m_records->active;
        // A placement, or a pass inside another over the layout, leaves the
        // layout settled only when its resize says so. A natural-size pass
        // that changes something changes a stamp.
        if (mode == 1 || m_records == &m_own)
            kept.end_stamp = 0;
        m_records->last_pass_quiet = false;
        match_grid(grid);
        const Defaults defaults(layout);
        if (!same_defaults(defaults, m_records->defaults)) {
            m_records->defaults = defaults;
            drop(KNOWN_BASE);
        }
        innermost() = this;
    }
    ~GridPass()
    {
        --m_records->active;
        innermost() = m_outer;
    }
    GridPass(const GridPass&) = delete;
    GridPass& operator=(const GridPass&) = delete;
    db_handle layout() const { return m_layout; }
    int32_t mode() const { return m_mode; }
    // The grid is the layout's and holds no sub-grid (as the pass found the
    // cells when it began; measuring and sizing change none).
    bool flat(const ui_grid_t* grid) const { return m_records->bases.size() == 1 && m_records->bases[0].first == grid; }
    // The records are the layout's own (no pass over the layout ran when
    // this one began; none can take them over while it runs).
    bool kept() const { return m_records != &m_own; }
    // Records the pass as one that resized nothing that changed.
    void finish_quiet() { m_records->last_pass_quiet = m_quiet && kept(); }
    // After the child's resize to the rectangle (its stamp before it, and
    // the stamp it has when only the resize's own geometry writes changed
    // it, else 0): a resize that changed nothing on the child but those
    // writes, or left a Layout child settled, is kept as the child's last;
    // any other keeps the pass from being a quiet one. Where only those
    // writes changed the child, its values stay with the new stamp (but
    // the current size, which a natural-size pass may read).
    // A Layout child whose resize began at the stamp entered (0: not
    // known) and settled changed by nothing but those writes and the
    // resize's own flags.
    void placed(ChildData& data, const ui_rect& rectangle, uint32_t before, uint32_t moved, uint32_t entered)
    {
        const uint32_t after = db_key_stamp(data.handle);
        const LayoutRecords* inner = data.class_id == KRN_CLASS_LAYOUT ? find_records(data.handle) : nullptr;
        const bool settled = inner != nullptr && layout_settled(inner, data.handle, rectangle);
        const bool only_moved =
            after != before && ((moved != 0 && after == moved) || (entered != 0 && settled && inner->end_entry == entered));
        const bool quiet = after == before || only_moved || settled;
        if (quiet && !m_forgotten) {
            if (only_moved && data.kept && data.stamp == before) {
                data.stamp = after;
                if (rectangle.width != data.geometry.width)
                    data.known &= ~(KNOWN_SIZE << (NATURAL * 2 + 0));
                if (rectangle.height != data.geometry.height)
                    data.known &= ~(KNOWN_SIZE << (NATURAL * 2 + 1));
                data.geometry = rectangle;
                data.unresized = false;
            }
            data.placed = rectangle;
            data.placed_stamp = after;
            return;
        }
        data.placed_stamp = 0;
        m_quiet = false;
    }
    int32_t scale()
    {
        if (m_scale == 0) {
            m_scale = display_scale();
            if (m_scale != m_records->scale) {
                m_records->scale = m_scale;
                drop(KNOWN_BASE);
            }
        }
        return m_scale;
    }

    // The cell's record with its component resolved (handle DB_HANDLE_ERROR
    // when it cannot be found), its values forgotten where the child's
    // stamp moved since they were read.
    __attribute__((always_inline)) ChildData& child(const ui_grid_t* grid, const GridCell& cell)
    {
        // A record the pass met already, of a cell that starts its child.
        const int32_t base = base_of(grid);
        const ptrdiff_t index = base + (&cell - grid->cells);
        if (base >= 0 && index >= 0 && index < static_cast<ptrdiff_t>(m_records->children.size()) &&
            m_records->origins[static_cast<size_t>(index)] == index &&
            m_records->children[static_cast<size_t>(index)].checked == m_serial)
            return m_records->children[static_cast<size_t>(index)];
        return meet_child(grid, cell);
    }
    [[gnu::noinline]] ChildData& meet_child(const ui_grid_t* grid, const GridCell& cell)
    {
        const int32_t base = base_of(grid);
        const ptrdiff_t index = base + (&cell - grid->cells);
        // A cell a spanning child covers answers with the child's first cell.
        if (base >= 0 && index >= 0 && index < static_cast<ptrdiff_t>(m_records->origins.size()) &&
            m_records->origins[static_cast<size_t>(index)] != index) {
            // Spans were read at the pass's start: the first cell must still
            // hold the child.
            const ptrdiff_t first = m_records->origins[static_cast<size_t>(index)] - base;
            if (first >= 0 && first < ptrdiff_t{grid->row_count} * grid->column_count &&
                (grid->cells[first].flags & UI_CELL_ORIGIN) != 0 && grid->cells[first].kind == cell.kind &&
                grid->cells[first].value.word == cell.value.word)
                return child(grid, grid->cells[first]);
        }
        // A grid the pass did not count (made while it ran) gets a record
        // of its own for this one look.
        const bool counted = base >= 0 && index >= 0 && index < static_cast<ptrdiff_t>(m_records->children.size());
        ChildData& data = counted ? m_records->children[static_cast<size_t>(index)] : (m_spare = ChildData{});
        if (data.checked == m_serial && counted)
            return data;
        data.checked = m_serial;
        if (!same_cell(data.cell, cell)) {
            data = ChildData{};
            data.checked = m_serial;
            m_records->forgot();
        }
        if (cell.kind != UI_CELL_HANDLE || (data.known & KNOWN_HANDLE) == 0) {
            data.handle = _ui_grid_comp_id_from_cell(m_layout, const_cast<GridCell*>(&cell));
            data.known = KNOWN_HANDLE;
            data.placed_stamp = 0;
            m_records->forgot();
        } else if (data.known != KNOWN_HANDLE && (!data.kept || db_key_stamp(data.handle) != data.stamp)) {
            data.known = KNOWN_HANDLE;
            m_records->forgot();
        }
        // A name cell resolved above became a handle cell.
        data.cell = cell;
        (void)scale();
        return data;
    }
    // The layout's GridFixedColumns (dimension 0) or GridFixedRows: read
    // once a pass (measuring runs nothing that could write them).
    bool fixed_strips(int32_t dimension)
    {
        if (m_fixed[dimension] < 0)
            m_fixed[dimension] =
                flag(m_layout, dimension == 0 ? ATTR_GRID_FIXED_COLUMNS : ATTR_GRID_FIXED_ROWS) ? 1 : 0;
        return m_fixed[dimension] != 0;
    }
    // What measuring the grid along the dimension in the pass gave a
    // placement before, when measuring again would give the same: the
    // strips, sizeabilities and totals are put back (with the shrink ranges
    // of a minimum pass, as measuring sets them).
    const MeasuredStrips* measured_again(const ui_grid_t* grid, int32_t dimension, int32_t pass);
    // Keeps what measuring the grid (with its sub-grids) gave a placement.
    void remember(ui_grid_t* grid, int32_t dimension, int32_t pass, int32_t total, int32_t sum);
    bool takes_room(ChildData& data) { return read_base(data).room; }
    // The room the child asks for along the dimension, its offsets included
    // (0 when it takes none).
    __attribute__((always_inline)) int32_t extent(ChildData& data, int32_t dimension, int32_t pass)
    {
        if (!read_base(data).room)
            return 0;
        return size(data, dimension, pass) + data.leading[dimension] + data.trailing[dimension];
    }
    ChildData& placing(ChildData& data)
    {
        if ((data.known & KNOWN_PLACING) != 0)
            return data;
        begin(data);
        const db_handle child = data.handle;
        data.initial[0] = int_or(child, ATTR_INIT_WIDTH, -1);
        data.initial[1] = int_or(child, ATTR_INIT_HEIGHT, -1);
        data.attach[0] = flag(child, ATTR_ATTACH_LEFT);
        data.attach[1] = flag(child, ATTR_ATTACH_RIGHT);
        data.attach[2] = flag(child, ATTR_ATTACH_TOP);
        data.attach[3] = flag(child, ATTR_ATTACH_BOTTOM);
        data.class_id = krn_get_class_id(child);
        const auto shadow = static_cast<db_handle>(int_or(child, ATTR_SHADOW, 0));
        data.leaf = _ui_krn_is_container_class(child) == 0 && (shadow == 0 || shadow == DB_HANDLE_ERROR) &&
                    int_or(child, ATTR_REDRAW, 1) != 0;
        data.reads_own = data.leaf && _ui_krn_resize_reads_own(child) == 1;
        data.geometry_held =
            holds(child, ATTR_X) && holds(child, ATTR_Y) && holds(child, ATTR_WIDTH) && holds(child, ATTR_HEIGHT);
        data.geometry = {int_or(child, ATTR_X, 0), int_or(child, ATTR_Y, 0), int_or(child, ATTR_WIDTH, 0),
                         int_or(child, ATTR_HEIGHT, 0)};
        data.unresized = int_or(child, ATTR_RESIZED, 1) == 0;
        data.known |= KNOWN_PLACING;
        return data;
    }
    ChildData& read_base(ChildData& data)
    {
        if ((data.known & KNOWN_BASE) != 0)
            return data;
        begin(data);
        const db_handle child = data.handle;
        data.room = layout::takes_room(child);
        const AxisOffsets offsets =
            apply_offsets(child, AxisOffsets{{m_records->defaults.axis[0], m_records->defaults.axis[1]}});
        for (int32_t dimension = 0; dimension < 2; ++dimension) {
            data.leading[dimension] = _ui_scale_init(offsets.axis[dimension].leading);
            data.trailing[dimension] = _ui_scale_init(offsets.axis[dimension].trailing);
        }
        data.known |= KNOWN_BASE;
        return data;
    }

private:
    static GridPass*& innermost()
    {
        static GridPass* pass = nullptr;
        return pass;
    }
    static uint32_t& pass_serial()
    {
        static uint32_t serial = 0;
        return serial;
    }
    // Every child's record holds its values read at the child's present
    // stamp (looked at once a pass, with the display scale first).
    bool records_current()
    {
        if (m_current >= 0)
            return m_current != 0;
        (void)scale();
        m_current = 0;
        for (const auto& [grid, base] : m_records->bases) {
            const int32_t cells = grid->row_count * grid->column_count;
            for (int32_t i = 0; i < cells; ++i) {
                const GridCell& cell = grid->cells[i];
                if (cell.kind != UI_CELL_NAME && cell.kind != UI_CELL_HANDLE)
                    continue;
                const auto index = static_cast<size_t>(base + i);
                if (m_records->origins[index] != base + i)
                    continue;
                ChildData& data = m_records->children[index];
                if (!same_cell(data.cell, cell) || cell.kind != UI_CELL_HANDLE || data.handle == DB_HANDLE_ERROR ||
                    !data.kept || (data.known & (KNOWN_HANDLE | KNOWN_BASE)) != (KNOWN_HANDLE | KNOWN_BASE) ||
                    db_key_stamp(data.handle) != data.stamp)
                    return false;
                // What child() checks the first time the pass meets the
                // record holds: it need not look again.
                data.checked = m_serial;
            }
        }
        m_current = 1;
        return true;
    }
    // The grid's strips and those of the sub-grids measuring it measures,
    // in that order, from grids[*used] on; false when one is not among the
    // records' grids.
    bool snapshot(ui_grid_t* grid, int32_t dimension, int32_t pass, std::vector<StripSnapshot>* grids,
                  size_t* used)
    {
        if (base_of(grid) < 0)
            return false;
        const Axis axis(grid, dimension);
        if (*used == grids->size())
            grids->emplace_back();
        StripSnapshot& own = (*grids)[(*used)++];
        own.grid = grid;
        own.cells = cells_number(grid);
        own.values.clear();
        own.sizeabilities.clear();
        for (int32_t i = 0; i < axis.count; ++i) {
            own.values.push_back(axis.value(i, pass));
            own.sizeabilities.push_back(axis.strips[i].sizeability);
        }
        own.total = pass == NATURAL ? axis.geometry().size : axis.geometry().minimum;
        for (int32_t s = 0; s < axis.count; ++s) {
            for (int32_t a = 0; a < axis.across; a += axis.span_across(axis.cell(s, a))) {
                const GridCell& cell = axis.cell(s, a);
                if (cell.kind == UI_CELL_SUBGRID && cell.value.grid != nullptr && is_origin(cell) &&
                    !snapshot(cell.value.grid, dimension, pass, grids, used))
                    return false;
            }
        }
        return true;
    }
    // The first value read since the record was emptied takes the stamp.
    void begin(ChildData& data) const
    {
        if ((data.known & ~KNOWN_HANDLE) != 0)
            return;
        data.stamp = db_key_stamp(data.handle);
        data.kept = data.stamp != 0 &&
                    db_any_value_on_parent(data.handle, RECORD_NAMES, static_cast<int32_t>(std::size(RECORD_NAMES))) == 0;
    }
    void drop(uint32_t bits)
    {
        for (ChildData& data : m_records->children)
            data.known &= ~bits;
        m_records->forgot();
    }
    void forget()
    {
        for (ChildData& data : m_records->children) {
            data.known &= KNOWN_HANDLE;
            data.placed_stamp = 0;
        }
        m_records->forgot();
        m_current = 0;
        m_quiet = false;
        m_forgotten = true;
    }
    // The child's size along the dimension in the pass: its minimum, or the
    // natural size a placement asks for (its initial size), else its
    // current size, which becomes its initial one.
    __attribute__((always_inline)) int32_t size(ChildData& data, int32_t dimension, int32_t pass)
    {
        const uint32_t bit = KNOWN_SIZE << (m_mode * 4 + pass * 2 + dimension);
        if ((data.known & bit) != 0)
            return data.size[m_mode][pass][dimension];
        begin(data);
        const db_handle child = data.handle;
        int32_t value = 0;
        if (pass == MINIMUM) {
            value = int_or(child, dimension == 0 ? ATTR_MIN_WIDTH : ATTR_MIN_HEIGHT, 0);
        } else {
            const int32_t initial = dimension == 0 ? ATTR_INIT_WIDTH : ATTR_INIT_HEIGHT;
            const int32_t can_reduce = dimension == 0 ? ATTR_CAN_REDUCE_WIDTH : ATTR_CAN_REDUCE_HEIGHT;
            if (m_mode != 0 || flag(child, can_reduce)) {
                value = int_or(child, initial, 0);
            } else {
                value = int_or(child, dimension == 0 ? ATTR_WIDTH : ATTR_HEIGHT, 0);
                // The write is the pass's own: when nothing else changed the
                // child since its values were read, they stay with its new
                // stamp, the initial size they hold changed with it.
                const bool current = db_key_stamp(child) == data.stamp;
                (void)set_int(child, initial, value);
                data.known &= ~(KNOWN_PLACING | (KNOWN_SIZE << (4 + NATURAL * 2 + dimension)));
                m_records->forgot();
                if (current)
                    data.stamp = db_key_stamp(child);
                else
                    data.kept = false;
            }
        }
        data.size[m_mode][pass][dimension] = value;
        data.known |= bit;
        return value;
    }
    // Makes the records follow the grid's cells: a grid of another shape
    // starts every record anew.
    void match_grid(const ui_grid_t* grid)
    {
        // Where no grid's cells changed since the records last followed
        // them, the grids they hold and the cells' origins stand.
        if (cells_followed(grid))
            return;
        int32_t total = 0;
        size_t at = 0;
        bool same = true;
        walk_grid(grid, &total, &at, &same);
        if (!same || at != m_records->bases.size() || static_cast<size_t>(total) != m_records->children.size()) {
            m_records->bases.clear();
            m_records->seen.clear();
            m_records->children.clear();
            m_records->measured.clear();
            m_records->forgot();
            total = 0;
            collect(grid, &total);
            m_records->children.resize(static_cast<size_t>(total));
        }
        m_records->origins.resize(static_cast<size_t>(total));
        m_records->seen.resize(m_records->bases.size());
        for (const auto& [known, base] : m_records->bases)
            find_origins(known, base);
        for (size_t index = 0; index < m_records->bases.size(); ++index)
            m_records->seen[index].matched = cells_number_at(index);
    }
    bool cells_followed(const ui_grid_t* grid)
    {
        const auto& bases = m_records->bases;
        if (bases.empty() || bases[0].first != grid || m_records->seen.size() != bases.size())
            return false;
        for (size_t index = 0; index < bases.size(); ++index) {
            const uint32_t matched = m_records->seen[index].matched;
            if (matched == 0 || cells_number_at(index) != matched)
                return false;
        }
        return true;
    }
    // Spans are read anew each pass: a cell's span may change in place.
    void find_origins(const ui_grid_t* grid, int32_t base)
    {
        const int32_t columns = grid->column_count;
        const int32_t cells = grid->row_count * columns;
        int32_t* origins = m_records->origins.data() + base;
        for (int32_t i = 0; i < cells; ++i)
            origins[i] = base + i;
        for (int32_t i = 0; i < cells; ++i) {
            const GridCell& cell = grid->cells[i];
            if ((cell.flags & UI_CELL_SPAN) == 0 || (cell.flags & UI_CELL_ORIGIN) == 0 ||
                (cell.kind != UI_CELL_HANDLE && cell.kind != UI_CELL_NAME))
                continue;
            const int32_t row = i / columns;
            const int32_t column = i % columns;
            for (int32_t r = row; r < std::min<int32_t>(grid->row_count, row + Axis::span(cell, 1)); ++r) {
                for (int32_t c = column; c < std::min<int32_t>(columns, column + Axis::span(cell, 0)); ++c) {
                    const GridCell& covered = grid->cells[r * columns + c];
                    if (covered.kind == cell.kind && covered.value.word == cell.value.word)
                        origins[r * columns + c] = base + i;
                }
            }
        }
    }
    void walk_grid(const ui_grid_t* grid, int32_t* total, size_t* at, bool* same) const
    {
        if (grid == nullptr)
            return;
        const auto& bases = m_records->bases;
        if (*at >= bases.size() || bases[*at].first != grid || bases[*at].second != *total)
            *same = false;
        ++*at;
        const int32_t cells = grid->row_count * grid->column_count;
        *total += cells;
        for (int32_t i = 0; i < cells; ++i) {
            const GridCell& cell = grid->cells[i];
            if (cell.kind == UI_CELL_SUBGRID && cell.value.grid != nullptr)
                walk_grid(cell.value.grid, total, at, same);
        }
    }
    void collect(const ui_grid_t* grid, int32_t* total)
    {
        if (grid == nullptr)
            return;
        m_records->bases.emplace_back(grid, *total);
        const int32_t cells = grid->row_count * grid->column_count;
        *total += cells;
        for (int32_t i = 0; i < cells; ++i) {
            const GridCell& cell = grid->cells[i];
            if (cell.kind == UI_CELL_SUBGRID && cell.value.grid != nullptr)
                collect(cell.value.grid, total);
        }
    }
    int32_t base_of(const ui_grid_t* grid) const
    {
        for (const auto& [known, base] : m_records->bases) {
            if (known == grid)
                return base;
        }
        return -1;
    }
    // The number of the grid's cells as they are now, compared with what
    // the records saw once a pass (asked at its start and while measuring,
    // which changes no cell); 0 for a grid not among the records' grids.
    uint32_t cells_number(const ui_grid_t* grid)
    {
        const auto& bases = m_records->bases;
        size_t index = 0;
        while (index < bases.size() && bases[index].first != grid)
            ++index;
        return index < bases.size() ? cells_number_at(index) : 0;
    }
    // The same for the grid at index among the records' grids.
    uint32_t cells_number_at(size_t index)
    {
        if (index >= m_records->seen.size())
            return 0;
        const ui_grid_t* grid = m_records->bases[index].first;
        SeenCells& seen = m_records->seen[index];
        if (seen.checked == m_serial)
            return seen.number;
        seen.checked = m_serial;
        const auto count = static_cast<size_t>(grid->row_count * grid->column_count);
        bool same = seen.number != 0 && seen.cells.size() == count && seen.columns == grid->column_count;
        for (size_t i = 0; same && i < count; ++i)
            same = same_cell(seen.cells[i], grid->cells[i]);
        if (!same) {
            seen.cells.assign(grid->cells, grid->cells + count);
            seen.columns = grid->column_count;
            // A number met again after the count wrapped would pass for
            // cells long gone: what was measured is forgotten instead.
            if (++seen.number == 0) {
                seen.number = 1;
                seen.matched = 0;
                m_records->forgot();
            }
        }
        return seen.number;
    }

    db_handle m_layout;
    int32_t m_mode;
    uint32_t m_serial;
    GridPass* m_outer;
    LayoutRecords* m_records = nullptr;
    LayoutRecords m_own;
    ChildData m_spare;
    int32_t m_scale = 0;
    int m_current = -1;        // every child's record current (-1: not looked at yet)
    int8_t m_fixed[2] = {-1, -1}; // the fixed-strips flags, read once a pass
    bool m_quiet = true;
    bool m_forgotten = false;
};

[[gnu::noinline]] const MeasuredStrips* GridPass::measured_again(const ui_grid_t* grid, int32_t dimension, int32_t pass)
{
    if (m_mode != 1 || !kept() || !records_current())
        return nullptr;
    const bool fixed = fixed_strips(dimension);
    for (const MeasuredStrips& kept : m_records->measured) {
        if (kept.grid != grid || kept.dimension != dimension || kept.pass != pass)
            continue;
        if (kept.serial != m_records->serial || kept.fixed != fixed)
            return nullptr;
        for (const StripSnapshot& snapshot : kept.grids) {
            if (base_of(snapshot.grid) < 0)
                return nullptr;
            const Axis axis(snapshot.grid, dimension);
            if (static_cast<size_t>(axis.count) != snapshot.values.size() ||
                snapshot.cells != cells_number(snapshot.grid))
                return nullptr;
            for (int32_t i = 0; i < axis.count; ++i) {
                if (axis.strips[i].sizeability != snapshot.sizeabilities[static_cast<size_t>(i)])
                    return nullptr;
            }
        }
        for (const StripSnapshot& snapshot : kept.grids) {
            const Axis axis(snapshot.grid, dimension);
            for (int32_t i = 0; i < axis.count; ++i) {
                axis.value(i, pass) = snapshot.values[static_cast<size_t>(i)];
                if (pass == MINIMUM)
                    axis.strips[i].slack = grid_saturate(int64_t{axis.strips[i].geometry.size} -
                                                         axis.strips[i].geometry.minimum);
            }
            (pass == NATURAL ? axis.geometry().size : axis.geometry().minimum) = snapshot.total;
        }
        return &kept;
    }
    return nullptr;
}

[[gnu::noinline]] void GridPass::remember(ui_grid_t* grid, int32_t dimension, int32_t pass, int32_t total, int32_t sum)
{
    if (m_mode != 1 || !kept())
        return;
    MeasuredStrips* entry = nullptr;
    for (MeasuredStrips& kept : m_records->measured) {
        if (kept.grid == grid && kept.dimension == dimension && kept.pass == pass)
            entry = &kept;
    }
    if (entry == nullptr) {
        entry = &m_records->measured.emplace_back();
        entry->grid = grid;
        entry->dimension = dimension;
        entry->pass = pass;
    }
    // The entry's storage is filled again in place.
    size_t used = 0;
    const bool whole = snapshot(grid, dimension, pass, &entry->grids, &used);
    entry->grids.resize(used);
    entry->serial = whole ? m_records->serial : 0;
    entry->fixed = fixed_strips(dimension);
    entry->total = total;
    entry->sum = sum;
}

// Shares the spanning cells' shortfalls out over the strips they cover
// and grows the strips by the largest share each got; the growth.
int64_t share_spans(GridPass& walk, const Axis& axis, int32_t pass)
{
    int32_t fixed[FIXED_SCRATCH];
    int32_t* scratch = fixed;
    if (axis.count > FIXED_SCRATCH) {
        scratch = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(axis.count)));
        if (scratch == nullptr)
            return 0;
    }
    std::memset(scratch, 0, sizeof(int32_t) * static_cast<size_t>(axis.count));
    for (int32_t m = 0; m < axis.count; ++m) {
        for (int32_t a = 0; a < axis.across; a += axis.span_across(axis.cell(m, a))) {
            GridCell& cell = axis.cell(m, a);
            const int32_t n = std::min(axis.span_here(cell), axis.count - m);
            if (n <= 1 || !is_origin(cell))
                continue;
            int64_t required = 0;
            if (cell.kind == UI_CELL_SUBGRID && cell.value.grid != nullptr) {
                const Grid& g = axis.dimension == 0 ? cell.value.grid->horizontal : cell.value.grid->vertical;
                required = pass == NATURAL ? g.size : g.minimum;
            } else if (cell.kind == UI_CELL_NAME || cell.kind == UI_CELL_HANDLE) {
                ChildData& child = walk.child(axis.grid, cell);
                if (child.handle != DB_HANDLE_ERROR)
                    required = walk.extent(child, axis.dimension, pass);
            }
            int64_t shortfall = required;
            for (int32_t i = m; i < m + n; ++i)
                shortfall -= axis.value(i, pass);
            if (shortfall <= 0)
                continue;
            int64_t weight = 0;
            int64_t fixed_strips = 0;
            for (int32_t i = m; i < m + n; ++i) {
                weight += std::max<int32_t>(0, axis.strips[i].sizeability);
                fixed_strips += axis.strips[i].sizeability == 0 ? 1 : 0;
            }
            if (weight == 0)
                weight = -fixed_strips;
            if (weight == 0)
                continue;
            int64_t rest = shortfall;
            if (weight > 0) {
                for (int32_t i = m; i < m + n; ++i) {
                    if (axis.strips[i].sizeability > 0)
                        rest -= shortfall * axis.strips[i].sizeability / weight;
                }
            } else {
                rest = shortfall - fixed_strips * (shortfall / fixed_strips);
            }
            for (int32_t i = m; i < m + n; ++i) {
                const int32_t w = axis.strips[i].sizeability;
                int64_t share = 0;
                if (w > 0 && weight > 0) {
                    share = shortfall * w / weight;
                    if (rest > 0) {
                        share += std::min<int64_t>(rest, w);
                        rest -= w;
                    }
                } else if (w == 0 && weight < 0) {
                    share = -(shortfall / weight);
                    if (rest > 0) {
                        share += 1;
                        rest -= 1;
                    }
                } else {
                    continue;
                }
                scratch[i] = static_cast<int32_t>(std::max<int64_t>(scratch[i], std::min<int64_t>(share, INT16_HIGH)));
            }
        }
    }
    int64_t growth = 0;
    for (int32_t s = 0; s < axis.count; ++s) {
        axis.value(s, pass) = grid_saturate(int64_t{axis.value(s, pass)} + scratch[s]);
        growth += scratch[s];
    }
    if (scratch != fixed)
        freemem(scratch);
    return growth;
}

// Measures the strips of one dimension (pass 0 natural, 1 minimum) and
// stores them; the total, with the sum of positive sizeabilities in *sum.
int32_t compute_strip_sizes(GridPass& walk, ui_grid_t* grid, int32_t dimension, int32_t pass, int32_t* sum)
{
    // A placement measures what it measured before only when that changed.
    if (walk.mode() == 1) {
        if (const MeasuredStrips* again = walk.measured_again(grid, dimension, pass)) {
            if (sum != nullptr)
                *sum = again->sum;
            return again->total;
        }
    }
    const Axis axis(grid, dimension);
    int64_t total = 0;
    int32_t largest = 0;
    int32_t sizeability_sum = 0;
    bool spanning = false;
    for (int32_t s = 0; s < axis.count; ++s) {
        int32_t size = 0;
        bool occupied = false;
        bool room = false;
        for (int32_t a = 0; a < axis.across; a += axis.span_across(axis.cell(s, a))) {
            GridCell& cell = axis.cell(s, a);
            const bool counts = axis.span_here(cell) == 1;
            int32_t extent = 0;
            if (cell.kind == UI_CELL_NAME || cell.kind == UI_CELL_HANDLE) {
                occupied = true;
                ChildData& child = walk.child(grid, cell);
                if (child.handle != DB_HANDLE_ERROR && walk.takes_room(child)) {
                    room = true;
                    if (counts)
                        extent = walk.extent(child, dimension, pass);
                }
            } else if (cell.kind == UI_CELL_SUBGRID && cell.value.grid != nullptr) {
                occupied = true;
                int32_t inner = 0;
                if (is_origin(cell))
                    extent = compute_strip_sizes(walk, cell.value.grid, dimension, pass, &inner);
                else
                    inner = positive_sizeability_sum(cell.value.grid, dimension);
                room = room || inner > 0;
            } else {
                continue;
            }
            if (!counts) {
                spanning = spanning || is_origin(cell);
                continue;
            }
            size = std::max(size, extent);
        }
        int16_t& sizeability = axis.strips[s].sizeability;
        if (!occupied && sizeability < 0)
            sizeability = static_cast<int16_t>(-sizeability);
        else if (occupied && !room && sizeability > 0)
            sizeability = static_cast<int16_t>(-sizeability);
        else if (room && sizeability < 0)
            sizeability = static_cast<int16_t>(-sizeability);
        axis.value(s, pass) = grid_saturate(size);
        total += axis.value(s, pass);
        largest = std::max<int32_t>(largest, axis.value(s, pass));
        if (sizeability > 0)
            sizeability_sum += sizeability;
    }
    if (walk.fixed_strips(dimension)) {
        for (int32_t s = 0; s < axis.count; ++s)
            axis.value(s, pass) = static_cast<int16_t>(largest);
        total = int64_t{axis.count} * largest;
    }
    if (spanning)
        total += share_spans(walk, axis, pass);
    if (pass == NATURAL) {
        axis.geometry().size = grid_saturate(total);
    } else {
        for (int32_t s = 0; s < axis.count; ++s)
            axis.strips[s].slack = grid_saturate(int64_t{axis.strips[s].geometry.size} - axis.strips[s].geometry.minimum);
        axis.geometry().minimum = grid_saturate(total);
    }
    if (sum != nullptr)
        *sum = sizeability_sum;
    const auto result = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    if (walk.mode() == 1)
        walk.remember(grid, dimension, pass, result, sizeability_sum);
    return result;
}

// Fits one dimension to target (0: its natural or minimum total) and
// recurses into the sub-grids with the room their strips got.
int size_grid_strips(GridPass& walk, ui_grid_t* grid, int32_t dimension, int32_t target, int32_t pass)
{
    if (dimension != 0 && dimension != 1)
        return -1;
    const Axis axis(grid, dimension);
    const int32_t natural = compute_strip_sizes(walk, grid, dimension, pass, nullptr);
    int64_t wanted = target == 0 ? natural : target;
    const bool shrinking = wanted < natural;
    int64_t base = natural;
    int64_t weights = 0;
    if (!shrinking) {
        for (int32_t s = 0; s < axis.count; ++s)
            weights += std::max<int32_t>(0, axis.strips[s].sizeability);
    } else {
        base = pass != MINIMUM ? compute_strip_sizes(walk, grid, dimension, MINIMUM, nullptr) : natural;
        wanted = std::max(wanted, base);
        for (int32_t s = 0; s < axis.count; ++s)
            weights += std::max<int32_t>(0, axis.strips[s].slack);
    }
    if (pass == NATURAL && (wanted != natural || shrinking) && weights > 0) {
        const int64_t room = wanted - base;
        int64_t lost = room;
        for (int32_t s = 0; s < axis.count; ++s) {
            GridStrip& strip = axis.strips[s];
            const int64_t share = room * std::max<int32_t>(0, shrinking ? strip.slack : strip.sizeability) / weights;
            lost -= share;
            strip.geometry.size = grid_saturate((shrinking ? strip.geometry.minimum : strip.geometry.size) + share);
        }
        for (int32_t s = 0; s < axis.count && lost > 0; ++s) {
            GridStrip& strip = axis.strips[s];
            if (shrinking ? strip.slack != 0 : strip.sizeability > 0) {
                strip.geometry.size = grid_saturate(int64_t{strip.geometry.size} + 1);
                --lost;
            }
        }
    }
    for (int32_t s = 0; s < axis.count && !walk.flat(grid); ++s) {
        for (int32_t a = 0; a < axis.across; a += axis.span_across(axis.cell(s, a))) {
            GridCell& cell = axis.cell(s, a);
            if (cell.kind != UI_CELL_SUBGRID || cell.value.grid == nullptr || (cell.flags & UI_CELL_ORIGIN) == 0)
                continue;
            int64_t room = 0;
            for (int32_t i = s; i < std::min(axis.count, s + axis.span_here(cell)); ++i)
                room += axis.value(i, pass);
            if (size_grid_strips(walk, cell.value.grid, dimension, grid_saturate(room), pass) == -1)
                return -1;
        }
    }
    return 0;
}

// Mode 1 resizes the component (of the class given), mode 0 only stores
// the size.
// room: whether the component takes room, when the caller knows it (else
// -1, and it is read); known: what the caller knows of the geometry of a
// leaf, when that is what the leaf holds now (else null).
inline int position_and_resize(db_handle component, int32_t mode, const ui_rect& rectangle, int32_t class_id = 0,
                        int room = -1, const ui_krn_known_geometry* known = nullptr)
{
    if (mode == 1) {
        if ((room >= 0 ? room != 0 : takes_room(component)) && class_id != KRN_CLASS_DIALOG) {
            const int resized =
                known != nullptr ? _ui_krn_resize_known(component, &rectangle, known) : _ui_krn_resize(component, &rectangle);
            return resized == -1 ? -1 : 0;
        }
        return 0;
    }
    if (_ui_attr_modify_int(component, ATTR_WIDTH, rectangle.width) == -1 ||
        _ui_attr_modify_int(component, ATTR_HEIGHT, rectangle.height) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: can't modify size of <%s>", "position_and_resize", path(component));
        return -1;
    }
    return 0;
}

// The room of span strips from first on (first within the grid; strips
// past its end left out).
int64_t strips_extent(const GridStrip* strips, int32_t count, int32_t first, int32_t span)
{
    if (span == 1)
        return strips[first].geometry.size;
    int64_t sum = 0;
    for (int32_t i = first; i < std::min(count, first + span); ++i)
        sum += strips[i].geometry.size;
    return sum;
}

// The child's extent and position along one dimension of its cell.
void attach(int32_t initial, bool leading, bool trailing, int32_t* position, int32_t* size)
{
    if (initial >= *size)
        return;
    if (leading && trailing)
        return;
    if (leading)
        *size = initial;
    else if (trailing) {
        *position += *size - initial;
        *size = initial;
    } else {
        *position += (*size - initial) / 2;
        *size = initial;
    }
}

// Places the children of grid from (x, y): 0, 1 when a child's resize
// stopped the walk (*stopped names it), -1 on failure.
// What placing reads of the layout once: whether a child's resize can ask
// for a new pass.
struct Placing {
    GridPass& walk;
    bool watches_children;
    // The layout's _HaveChildResized as last read, with the layout's stamp
    // then (0: read it); a name the layout reads from its parent is read
    // each time.
    bool child_resized = false;
    uint32_t read_at = 0;
    bool inherited = false;

    bool layout_child_resized()
    {
        const uint32_t now = db_key_stamp(walk.layout());
        if (inherited || now == 0 || now != read_at) {
            child_resized = flag(walk.layout(), ATTR_HAVE_CHILD_RESIZED);
            read_at = now;
        }
        return child_resized;
    }
};

int place_children(Placing& placing, ui_grid_t* grid, int32_t x, int32_t y, db_handle* stopped);

int set_children_size_posn(GridPass& walk, ui_grid_t* grid, int32_t x, int32_t y, db_handle* stopped)
{
    int named = 0;
    const char* name = _ui_krn_class_private_attr_name(walk.layout(), ATTR_HAVE_CHILD_RESIZED, &named);
    Placing placing = {walk, named != 0 && name != nullptr && std::strcmp(name, "_HaveChildResized") == 0};
    placing.inherited = placing.watches_children && db_value_on_parent(walk.layout(), ATTR_HAVE_CHILD_RESIZED) != 0;
    return place_children(placing, grid, x, y, stopped);
}

int place_children(Placing& placing, ui_grid_t* grid, int32_t x, int32_t y, db_handle* stopped)
{
    GridPass& walk = placing.walk;
    const db_handle layout = walk.layout();
    const int32_t mode = walk.mode();
    int64_t at = x;
    for (int32_t c = 0; c < grid->column_count; ++c) {
        grid->columns[c].geometry.position = grid_saturate(at);
        at += grid->columns[c].geometry.size;
    }
    at = y;
    for (int32_t r = 0; r < grid->row_count; ++r) {
        grid->rows[r].geometry.position = grid_saturate(at);
        at += grid->rows[r].geometry.size;
    }
    grid->horizontal.position = grid_saturate(x);
    grid->vertical.position = grid_saturate(y);
    for (int32_t r = 0; r < grid->row_count; ++r) {
        for (int32_t c = 0; c < grid->column_count; ++c) {
            GridCell& cell = grid->cells[r * grid->column_count + c];
            if (cell.kind == UI_CELL_EMPTY || (cell.flags & UI_CELL_ORIGIN) == 0)
                continue;
            const int32_t cx = grid->columns[c].geometry.position;
            const int32_t cy = grid->rows[r].geometry.position;
            if (cell.kind == UI_CELL_SUBGRID) {
                if (cell.value.grid == nullptr)
                    continue;
                const int result = place_children(placing, cell.value.grid, cx, cy, stopped);
                if (result != 0)
                    return result;
                continue;
            }
            ChildData& data = walk.child(grid, cell);
            const db_handle child = data.handle;
            if (child == DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get component from cell", "set_children_size_posn");
                continue;
            }
            ChildData& known = walk.placing(walk.read_base(data));
            if (known.class_id == KRN_CLASS_MENU_PANE)
                (void)_ui_attr_modify_int(child, ATTR_PARENT, static_cast<int32_t>(layout));
            const int64_t width = strips_extent(grid->columns, grid->column_count, c, Axis::span(cell, 0));
            const int64_t height = strips_extent(grid->rows, grid->row_count, r, Axis::span(cell, 1));
            ui_rect rect = {cx + known.leading[0], cy + known.leading[1],
                            grid_saturate(width - known.leading[0] - known.trailing[0]),
                            grid_saturate(height - known.leading[1] - known.trailing[1])};
            attach(known.initial[0], known.attach[0], known.attach[1], &rect.x, &rect.width);
            attach(known.initial[1], known.attach[2], known.attach[3], &rect.y, &rect.height);
            if (mode == 1 && walk.kept() && known.kept && known.placed_stamp != 0 && same_rect(known.placed, rect) &&
                needs_no_resize(known, rect))
                continue;
            const uint32_t before = db_key_stamp(child);
            // The resize of a leaf whose record is current writes its
            // geometry and Resized in one batch, one tick when a side
            // differs or Resized was 0: the stamp the clock then reaches is
            // the leaf's when nothing else changed it.
            // A Layout child's own resize begins right after those writes,
            // at the stamp they give it (its stamp before, without writes).
            // Whether it takes room, and a leaf's geometry, are the
            // record's while the child's stamp is the one its values were
            // read with.
            const bool current = known.kept && known.stamp == before;
            uint32_t moved = 0;
            uint32_t entered = 0;
            if (mode == 1 && current && known.geometry_held && (known.leaf || known.class_id == KRN_CLASS_LAYOUT)) {
                const bool writes = !same_rect(rect, known.geometry) || known.unresized;
                const uint32_t written = writes ? db_clock() + 1 : 0;
                if (known.leaf)
                    moved = written;
                else
                    entered = writes ? written : before;
            }
            const int room = current && (known.known & KNOWN_BASE) != 0 ? (known.room ? 1 : 0) : -1;
            const ui_krn_known_geometry geometry = {known.class_id, known.geometry, known.unresized};
            const bool leaf_known = mode == 1 && current && known.leaf && known.reads_own && known.geometry_held;
            if (position_and_resize(child, mode, rect, known.class_id, room, leaf_known ? &geometry : nullptr) == -1)
                return -1;
            if (mode == 1)
                walk.placed(known, rect, before, moved, entered);
            if (placing.watches_children && placing.layout_child_resized()) {
                *stopped = child;
                return 1;
            }
        }
    }
    return 0;
}

int set_layout_size_posn(db_handle layout, int32_t mode, ui_grid_t* grid)
{
    if (_ui_attr_modify_int(layout, ATTR_MIN_WIDTH, grid->horizontal.minimum) == -1 ||
        _ui_attr_modify_int(layout, ATTR_MIN_HEIGHT, grid->vertical.minimum) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: can't set minimum size of <%s>", "set_layout_size_posn", path(layout));
        return -1;
    }
    const ui_rect natural = {0, 0, grid->horizontal.size, grid->vertical.size};
    return position_and_resize(layout, mode, natural);
}

int resize_layout(db_handle layout, int32_t mode, const ui_rect& rectangle, db_handle* stopped)
{
    ui_grid_t* grid = grid_of(layout);
    if (grid == nullptr) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: no grid specified for %s layout\n", "resize_layout", path(layout));
        return 0;
    }
    GridPass walk(layout, mode, grid);
    if (size_grid_strips(walk, grid, 0, rectangle.width, NATURAL) == -1 ||
        size_grid_strips(walk, grid, 1, rectangle.height, NATURAL) == -1)
        return -1;
    if (mode == 1) {
        const int placed = set_children_size_posn(walk, grid, rectangle.x, rectangle.y, stopped);
        if (placed == 0)
            walk.finish_quiet();
        return placed == -1 ? -1 : 0;
    }
    if (size_grid_strips(walk, grid, 0, rectangle.width, MINIMUM) == -1 ||
        size_grid_strips(walk, grid, 1, rectangle.height, MINIMUM) == -1)
        return -1;
    return set_layout_size_posn(layout, 0, grid);
}

// ---- The Layout's sizing ---------------------------------------------------------------------

struct Margins {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The content margins of a style part (the style manager's fallback or
// zeros where the style gives none).
Margins part_margins(int32_t style, int32_t part)
{
    ui_style_margins margins = {0, 0, 0, 0};
    (void)_ui_style_get_content_margins(style, part, &margins);
    return {margins.left, margins.top, margins.right, margins.bottom};
}

// Adds the decoration margins to a size and stores them.
void set_layout_decor_dims(db_handle layout, ui_size* natural, ui_size* minimum)
{
    const int32_t border = int_or(layout, ATTR_BORDER_OFFSET, 2);
    const int32_t label_offset = int_or(layout, ATTR_LABEL_OFFSET, 0);
    const int32_t style = int_or(layout, ATTR_STYLE_ID, 0);
    Margins frame = {0, 0, 0, 0};
    if (int_or(layout, ATTR_DECORATED, 0) != 0) {
        if (style != 0) {
            frame = part_margins(style, frame_part());
            if (label_offset > 0)
                frame.top = label_offset + border;
        } else {
            frame = {4 * border, label_offset + border, 4 * border, 4 * border};
        }
    }
    const Margins body = style != 0 ? part_margins(style, layout_style_part(layout)) : Margins{0, 0, 0, 0};
    const Margins sum = {frame.left + body.left, frame.top + body.top, frame.right + body.right,
                         frame.bottom + body.bottom};
    natural->width += sum.left + sum.right;
    natural->height += sum.top + sum.bottom;
    minimum->width += sum.left + sum.right;
    minimum->height += sum.top + sum.bottom;
    (void)set_int(layout, ATTR_LEFT_DECOR, sum.left);
    (void)set_int(layout, ATTR_TOP_DECOR, sum.top);
    (void)set_int(layout, ATTR_RIGHT_DECOR, sum.right);
    (void)set_int(layout, ATTR_BOTTOM_DECOR, sum.bottom);
}

// The character cell of the layout's font, or of its style part's font.
void character_cell(db_handle layout, int32_t* width, int32_t* height)
{
    int32_t font = int_or(layout, ATTR_FONT, DB_HANDLE_ERROR);
    const int32_t style = int_or(layout, ATTR_STYLE_ID, 0);
    const int32_t part = int_or(layout, ATTR_STYLE_PART_ID, -1);
    if (style != 0 && part != -1)
        font = _ui_style_get_font(static_cast<uint32_t>(style), part, font);
    if (_ui_font_get_metrics(font, width, height) == -1) {
        *width = 0;
        *height = 0;
    }
}

// The size remembered on the resource the layout was made from; 0 by 0
// when none applies.
ui_size remembered_size(db_handle layout)
{
    if (!flag(layout, ATTR_REMEMBER_SIZE) || int_or(layout, ATTR_WIDTH, 0) > 0 || int_or(layout, ATTR_HEIGHT, 0) > 0)
        return {0, 0};
    const auto resource = static_cast<db_handle>(int_or(layout, ATTR_RESOURCE_ID, DB_HANDLE_ERROR));
    if (resource == DB_HANDLE_ERROR || db_is_key_handle(resource) == 0)
        return {0, 0};
    return {int_or(resource, ATTR_INIT_WIDTH, 0), int_or(resource, ATTR_INIT_HEIGHT, 0)};
}

bool size_changed(const ui_size& before, const ui_size& after)
{
    if ((before.width == 0 && after.width == 0) || (before.height == 0 && after.height == 0))
        return false;
    return before.width != after.width || before.height != after.height;
}

ui_size current_size(db_handle layout)
{
    return {int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0)};
}

ui_size current_minimum(db_handle layout)
{
    return {int_or(layout, ATTR_MIN_WIDTH, 0), int_or(layout, ATTR_MIN_HEIGHT, 0)};
}

// get_size, then the new natural and minimum size stored.
int resize_to_natural(db_handle layout)
{
    ui_size natural = {0, 0};
    ui_size minimum = {0, 0};
    if (layout_get_size(layout, &natural, &minimum) == -1)
        return -1;
    (void)_ui_krn_set_initial_size(layout, natural.width, natural.height);
    (void)_ui_krn_set_min_size(layout, minimum.width, minimum.height);
    return 0;
}

bool shown_and_managed(db_handle layout)
{
    return takes_room(layout) && flag(layout, ATTR_MANAGED);
}

} // namespace

int _ui_adjust_layout(db_handle component, int32_t mode, ui_rect* rectangle, db_handle* child)
{
    if (child != nullptr)
        *child = DB_HANDLE_ERROR;
    ui_rect area = rectangle != nullptr ? *rectangle : ui_rect{0, 0, 0, 0};
    if (mode == 0) {
        area.width = 0;
        area.height = 0;
        if (rectangle != nullptr) {
            rectangle->width = 0;
            rectangle->height = 0;
        }
    }
    db_handle stopped = DB_HANDLE_ERROR;
    if (resize_layout(component, mode, area, &stopped) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: can't adjust layout", "_ui_adjust_layout");
        return -1;
    }
    if (child != nullptr)
        *child = stopped;
    return 0;
}

int _ui_clamp_rect_to_monitor(db_handle component, const ui_rect* component_rect, ui_rect* rectangle)
{
    ui_rect work = {0, 0, 0, 0};
    (void)_ui_monitor_of_component(component, component_rect, nullptr, &work, nullptr, nullptr);
    // Without a monitor (no graphics) there is no work area to keep to.
    if (work.width <= 0 || work.height <= 0)
        return 0;
    if (rectangle->x < work.x)
        rectangle->x = work.x;
    else if (rectangle->x + rectangle->width >= work.x + work.width)
        rectangle->x = work.x + work.width - rectangle->width;
    if (rectangle->y < work.y)
        rectangle->y = work.y;
    else if (rectangle->y + rectangle->height >= work.y + work.height)
        rectangle->y = work.y + work.height - rectangle->height;
    return 0;
}

namespace layout {

int for_each_named_menu(const char* caller, db_handle layout, MenuStepFn* step)
{
    if (!holds(layout, ATTR_MENU_NAMES))
        return 0;
    const char* const* names = nullptr;
    const int count = _ui_attr_retrieve(layout, ATTR_MENU_NAMES, &names);
    if (count == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_menu_names_Attr of layout: %s", caller, path(layout));
        return -1;
    }
    int result = 0;
    const db_handle device = _ui_krn_get_device(layout);
    for (int i = 0; i < count; ++i) {
        const db_handle menu = krn_find_in_device_hash(device, names[i]);
        if (menu == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding menu: %s, for layout: %s", caller, names[i],
                        path(layout));
            result = -1;
            continue;
        }
        if (step(caller, layout, menu) == -1)
            result = -1;
    }
    return result;
}

int give_menus_parent(const char* caller, db_handle layout)
{
    return for_each_named_menu(caller, layout, [](const char* step_caller, db_handle parent, db_handle menu) {
        if (_ui_attr_modify_int(menu, ATTR_PARENT, static_cast<int32_t>(parent)) != -1)
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_parent_Attr of menu: %s", step_caller, path(menu));
        return -1;
    });
}

int layout_get_size(db_handle layout, ui_size* natural, ui_size* minimum)
{
    static const char* const caller = "layout_create_instance";
    int result = give_menus_parent(caller, layout);
    ui_size size = {0, 0};
    ui_size least = {0, 0};
    ui_size remembered = {0, 0};
    if (grid_of(layout) != nullptr) {
        remembered = remembered_size(layout);
        ui_rect area = {0, 0, 0, 0};
        if (_ui_adjust_layout(layout, 0, &area, nullptr) == -1)
            result = -1;
        size = current_size(layout);
        least = current_minimum(layout);
    }
    const int32_t columns = int_or(layout, ATTR_COLUMNS, 0);
    const int32_t min_columns = int_or(layout, ATTR_MIN_COLUMNS, 0);
    const int32_t rows = int_or(layout, ATTR_ROWS, 0);
    const int32_t min_rows = int_or(layout, ATTR_MIN_ROWS, 0);
    if (columns > 0 || min_columns > 0 || rows > 0 || min_rows > 0) {
        int32_t cw = 0;
        int32_t ch = 0;
        character_cell(layout, &cw, &ch);
        const struct {
            int32_t count;
            int32_t least;
            int32_t cell;
            int32_t* natural;
            int32_t* minimum;
        } axes[] = {{columns, min_columns, cw, &size.width, &least.width},
                    {rows, min_rows, ch, &size.height, &least.height}};
        for (const auto& axis : axes) {
            int32_t count = axis.count;
            if (axis.least > 0) {
                *axis.minimum = std::max(*axis.minimum, axis.least * axis.cell);
                count = std::max(count, axis.least);
            }
            if (count > 0)
                *axis.natural = std::max(*axis.natural, count * axis.cell);
        }
    }
    ui_rect label = {0, 0, 0, 0};
    if (int_or(layout, ATTR_DECORATED, 0) != 0 && label_rect(layout, size.width, &label)) {
        (void)set_int(layout, ATTR_LABEL_OFFSET,
                      std::max(3 * int_or(layout, ATTR_BORDER_OFFSET, 2), label.height));
        size.width = std::max(size.width, label.width);
    }
    set_layout_decor_dims(layout, &size, &least);
    if (remembered.width > 0)
        size.width = std::max(remembered.width, least.width);
    if (remembered.height > 0)
        size.height = std::max(remembered.height, least.height);
    const int32_t style = int_or(layout, ATTR_STYLE_ID, 0);
    ui_size part = {0, 0};
    if (style != 0 && _ui_style_get_size(static_cast<uint32_t>(style), layout_style_part(layout), &part) == 0) {
        if (part.width > 0) {
            size.width = std::max(size.width, part.width);
            least.width = std::max(least.width, part.width);
        }
        if (part.height > 0) {
            size.height = std::max(size.height, part.height);
            least.height = std::max(least.height, part.height);
        }
    }
    if (!flag(layout, ATTR_COLLAPSABLE) && holds(layout, ATTR_COLLAPSABLE))
        least = size;
    *natural = size;
    *minimum = least;
    (void)set_int(layout, ATTR_MANAGED, 1);
    return result;
}

void forget_records(db_handle layout)
{
    auto& records = all_records();
    const auto found = records.find(layout & DB_SLOT_INDEX_MASK);
    if (found == records.end() || found->second.layout != layout)
        return;
    records_changed();
    if (found->second.active == 0)
        records.erase(found);
    else
        found->second.end_stamp = 0;
}

int layout_resize(db_handle layout, const ui_rect* rectangle)
{
    static const char* const caller = "layout_resize";
    // Nothing changed since the last resize to this rectangle: the kernel
    // may answer the same resize at once while nothing changes.
    if (layout_current(layout, *rectangle)) {
        krn_note_settled_resize(layout, rectangle);
        return 0;
    }
    records_changed();
    const uint32_t entry = db_key_stamp(layout);
    (void)set_own_int(layout, ATTR_LAYOUT_IN_CHILD_RESIZE, 1);
    const uint32_t flagged = db_key_stamp(layout);
    static constexpr int32_t decor_names[4] = {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR};
    static constexpr int32_t no_decor[4] = {0, 0, 0, 0};
    int32_t decor[4];
    read_ints(layout, decor_names, no_decor, decor);
    const auto [left, top, right, bottom] = decor;
    ui_rect content = {left, top, rectangle->width - left - right, rectangle->height - top - bottom};
    if (content.width <= 0)
        content.width = rectangle->width;
    if (content.height <= 0)
        content.height = rectangle->height;
    int result = 0;
    const int realized = _ui_krn_is_realized(layout);
    if (realized != 1 && layout_platform().create != nullptr) {
        if (layout_platform().create(layout) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to create dependent level of Layout %s", caller, path(layout));
            result = -1;
        } else if (layout_platform().resize != nullptr) {
            // The new level takes the rectangle at once: nothing else would
            // place (and show) it until the next resize.
            (void)layout_platform().resize(layout, rectangle);
        }
    } else if (realized == 1 && layout_platform().resize != nullptr && layout_platform().resize(layout, rectangle) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to resize dependent level on Layout %s", caller, path(layout));
        result = -1;
    }
    const uint32_t mark = db_key_stamp(layout);
    bool quiet = false;
    if (result == 0 && !layout_animation_running(layout)) {
        if (_ui_adjust_layout(layout, 1, &content, nullptr) == -1)
            result = -1;
        const LayoutRecords* records = find_records(layout);
        quiet = result == 0 && records != nullptr && records->last_pass_quiet && db_key_stamp(layout) == mark;
    }
    (void)set_own_int(layout, ATTR_HAVE_CHILD_RESIZED, 0);
    (void)set_own_int(layout, ATTR_LAYOUT_IN_CHILD_RESIZE, 0);
    // A pass that changed nothing on the layout (but the flags above) nor
    // on any child leaves the layout settled at this rectangle; where the
    // dependent level changed nothing on it either, its parent may keep
    // what it knows of it.
    if (LayoutRecords* records = find_records(layout); records != nullptr && records->active == 0) {
        records->end_stamp = quiet ? db_key_stamp(layout) : 0;
        records->end_entry = quiet && mark == flagged ? entry : 0;
        records->end_rect = *rectangle;
        records->end_realized = _ui_krn_is_realized(layout) == 1;
    }
    if (_ui_krn_is_realized(layout) == 1) {
        const int32_t style = int_or(layout, ATTR_STYLE_ID, 0);
        const int32_t part = layout_style_part(layout);
        if (style != 0 && _ui_style_part_defined(style, part, 0) != 0 && _ui_style_part_is_solid(style, part, 0) == 0)
            layout_redraw_view(layout);
    }
    return result;
}

int layout_child_resized(db_handle layout, db_handle child)
{
    const bool given = child != DB_HANDLE_ERROR;
    if (shown_and_managed(layout) && given && flag(child, ATTR_VISIBLE))
        (void)set_int(child, ATTR_RESIZED, 0);
    if (holds(layout, ATTR_REDRAW) && !flag(layout, ATTR_REDRAW)) {
        (void)set_int(layout, ATTR_LAYOUT_WAS_RESIZED, 1);
        return 0;
    }
    if (!shown_and_managed(layout))
        return 0;
    const bool was_resized = flag(layout, ATTR_RESIZED);
    const ui_size before = current_size(layout);
    const ui_size least_before = current_minimum(layout);
    (void)set_int(layout, ATTR_INIT_WIDTH, -1);
    (void)set_int(layout, ATTR_INIT_HEIGHT, -1);
    if (resize_to_natural(layout) == -1)
        return -1;
    const ui_size after = current_size(layout);
    const bool changed = size_changed(before, after);
    if (changed || !given) {
        if (_ui_krn_child_resized_notify(layout) == -1)
            return -1;
        if (flag(layout, ATTR_LAYOUT_IN_CHILD_RESIZE))
            (void)set_int(layout, ATTR_HAVE_CHILD_RESIZED, 1);
        if (given && _ui_krn_action_supported(child, UI_ACTION_CHILD_RESIZE) == 1 &&
            _ui_krn_action_is_set(child, UI_ACTION_CHILD_RESIZE) == 1)
            (void)_ui_krn_process_action(child, UI_ACTION_CHILD_RESIZE);
        if (changed)
            return 0;
    }
    const ui_size least_after = current_minimum(layout);
    if (least_after.width != least_before.width || least_after.height != least_before.height) {
        if (flag(layout, ATTR_RESIZED))
            (void)set_int(layout, ATTR_RESIZED, 0);
        if (_ui_krn_child_min_resized(layout) == -1)
            return -1;
        if (!given || !was_resized || flag(layout, ATTR_RESIZED))
            return 0;
    }
    // The layout keeps its size: its parent gives it the same geometry again
    // and the children are laid out anew.
    bool active = _ui_krn_is_active(layout) == 1;
    if (!active && !flag(layout, ATTR_SENSITIVE) && holds(layout, ATTR_SENSITIVE)) {
        (void)_ui_attr_modify_int(layout, ATTR_SENSITIVE, 1);
        active = _ui_krn_is_active(layout) == 1;
        (void)_ui_attr_modify_int(layout, ATTR_SENSITIVE, 0);
    }
    const bool unrealized_popup = static_cast<db_handle>(int_or(layout, ATTR_POPUP_ANCESTOR, static_cast<int32_t>(DB_HANDLE_ERROR))) != DB_HANDLE_ERROR &&
                                  _ui_krn_is_realized(layout) != 1;
    if (!active || unrealized_popup) {
        (void)set_int(layout, ATTR_RESIZED, 0);
        return 0;
    }
    return _ui_krn_child_resize(layout, &after) == -1 ? -1 : 0;
}

int layout_child_min_resized(db_handle layout, db_handle)
{
    if (holds(layout, ATTR_REDRAW) && !flag(layout, ATTR_REDRAW)) {
        (void)set_int(layout, ATTR_LAYOUT_WAS_RESIZED, 1);
        return 0;
    }
    const ui_size before = current_size(layout);
    const ui_size least_before = current_minimum(layout);
    if (resize_to_natural(layout) == -1)
        return -1;
    const ui_size least_after = current_minimum(layout);
    if (size_changed(before, current_size(layout)))
        return _ui_krn_child_resized_notify(layout) == -1 ? -1 : 0;
    if (least_after.width != least_before.width || least_after.height != least_before.height)
        return _ui_krn_child_min_resized(layout) == -1 ? -1 : 0;
    return 0;
}

int refresh_decoration(db_handle layout)
{
    if (!flag(layout, ATTR_MANAGED))
        return 0;
    const ui_size before = current_size(layout);
    const ui_size least = current_minimum(layout);
    const int32_t horizontal = int_or(layout, ATTR_LEFT_DECOR, 0) + int_or(layout, ATTR_RIGHT_DECOR, 0);
    const int32_t vertical = int_or(layout, ATTR_TOP_DECOR, 0) + int_or(layout, ATTR_BOTTOM_DECOR, 0);
    ui_size size = {before.width - horizontal, before.height - vertical};
    ui_size minimum = {least.width - horizontal, least.height - vertical};
    set_layout_decor_dims(layout, &size, &minimum);
    if (size.width == before.width && size.height == before.height)
        return 0;
    (void)_ui_attr_modify_int(layout, ATTR_WIDTH, size.width);
    (void)_ui_attr_modify_int(layout, ATTR_HEIGHT, size.height);
    (void)_ui_krn_set_min_size(layout, least.width + size.width - before.width,
                               least.height + size.height - before.height);
    return _ui_krn_child_resized_notify(layout) == -1 ? -1 : 0;
}

} // namespace layout
