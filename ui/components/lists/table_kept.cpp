// This module implements what a Table keeps of its rows between
// operations: the width of its widest row label, with how many labels are
// that wide. It is checked against the Table key's stamp: a change the
// Table did not make itself through a kept scope (a resource, the
// application or another layer writing its arrays) leaves the stamp behind
// it, and the labels are measured afresh. A Table whose row labels its
// parent holds keeps nothing, as writes through the holder would not stamp
// the Table. Main thread only.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ui/components/items/internal/item_text.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/graphics/gfx_ftext.h"

namespace table {

namespace {

// What a label's measure depends on beside its text.
struct measure {
    ui_text_format format{};
    int32_t rich = 0;
    int32_t font = 0;
    [[nodiscard]] bool same(const measure& other) const
    {
        const ui_text_format& a = format;
        const ui_text_format& b = other.format;
        return a.token_start == b.token_start && a.token_end == b.token_end && a.symbol_count == b.symbol_count &&
               a.symbol_names == b.symbol_names && a.symbol_images == b.symbol_images && a.style == b.style &&
               a.style_part == b.style_part && a.part_state == b.part_state && rich == other.rich &&
               font == other.font;
    }
    [[nodiscard]] int32_t width(const char16_t* text) const
    {
        ui_size size{0, 0};
        if (text == nullptr || _ui_ftext_measure(text, &format, rich, font, &size) != 0)
            return 0;
        return size.width;
    }
};

measure measure_of(db_handle table)
{
    return {comp::item_text_format(table, PART_HEADER_VERT_BUTTON), comp::item_rich_text_flags(table),
            int_or(table, ATTR_FONT, 0)};
}

struct kept_record {
    uint32_t era = 0;
    uint32_t stamp = 0;   // the key's stamp the record was confirmed at
    int32_t in_scope = 0; // open kept scopes of the Table's operations
    bool known = false;
    measure measured_with{};
    int32_t labels = 0; // RowLabels elements the widest was taken over
    int32_t widest = 0;
    int32_t widest_count = 0;
};

std::unordered_map<db_handle, kept_record>& records()
{
    static std::unordered_map<db_handle, kept_record> made;
    return made;
}

bool keeps_nothing(db_handle table)
{
    static const int32_t arrays[] = {ATTR_ROW_LABELS};
    return db_any_value_on_parent(table, arrays, 1) != 0;
}

// The record when what it holds is still right, else null.
kept_record* holding(db_handle table)
{
    auto found = records().find(table);
    if (found == records().end())
        return nullptr;
    kept_record& record = found->second;
    if (record.in_scope > 0 || (record.stamp == db_key_stamp(table) && record.era == db_clock_era()))
        return &record;
    return nullptr;
}

// The record for a change the caller keeps it through: null when nothing
// is known (the next look measures afresh) or the measure changed.
kept_record* known(db_handle table, const measure& now)
{
    kept_record* record = holding(table);
    if (record == nullptr || !record->known)
        return nullptr;
    if (!record->measured_with.same(now)) {
        record->known = false;
        return nullptr;
    }
    return record;
}

} // namespace

table_kept_scope::table_kept_scope(db_handle table) : m_table(table)
{
    if (keeps_nothing(table))
        return;
    m_opened_at = db_key_stamp(table);
    kept_record* record = holding(table);
    if (record == nullptr) {
        record = &records()[table];
        record->known = false;
    }
    ++record->in_scope;
}

table_kept_scope::~table_kept_scope()
{
    auto found = records().find(m_table);
    if (found == records().end() || found->second.in_scope == 0)
        return;
    kept_record& record = found->second;
    // A refused operation that wrote nothing leaves what was kept right.
    const bool right = m_succeeded || db_key_stamp(m_table) == m_opened_at;
    if (!right)
        record.known = false;
    if (--record.in_scope > 0)
        return;
    record.stamp = right ? db_key_stamp(m_table) : 0;
    record.era = db_clock_era();
}

int32_t table_widest_row_label(db_handle table)
{
    const char16_t* const* labels = nullptr;
    const int32_t count = texts_of(table, ATTR_ROW_LABELS, &labels);
    const measure now = measure_of(table);
    kept_record* record = known(table, now);
    if (record != nullptr && record->labels == count)
        return record->widest;
    int32_t widest = 0;
    int32_t widest_count = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t width = now.width(labels[i]);
        if (width > widest) {
            widest = width;
            widest_count = 1;
        } else if (width == widest) {
            ++widest_count;
        }
    }
    if (keeps_nothing(table))
        return widest;
    record = holding(table);
    if (record == nullptr) {
        // Measured as the key stands: confirmed at its stamp.
        record = &records()[table];
        record->stamp = db_key_stamp(table);
        record->era = db_clock_era();
    }
    record->known = true;
    record->measured_with = now;
    record->labels = count;
    record->widest = widest;
    record->widest_count = widest_count;
    return widest;
}

void table_kept_rows_inserted(db_handle table, int32_t first, int32_t count)
{
    kept_record* record = known(table, measure_of(table));
    if (record == nullptr || count <= 0)
        return;
    const char16_t* const* labels = nullptr;
    const int32_t total = texts_of(table, ATTR_ROW_LABELS, &labels);
    if (first < 0 || first + count > total || record->labels + count != total) {
        record->known = false;
        return;
    }
    for (int32_t i = first; i < first + count; ++i) {
        const int32_t width = record->measured_with.width(labels[i]);
        if (width > record->widest) {
            record->widest = width;
            record->widest_count = 1;
        } else if (width == record->widest) {
            ++record->widest_count;
        }
    }
    record->labels = total;
}

void table_kept_rows_removing(db_handle table, const std::vector<int32_t>& rows)
{
    kept_record* record = known(table, measure_of(table));
    if (record == nullptr || rows.empty())
        return;
    const char16_t* const* labels = nullptr;
    const int32_t total = texts_of(table, ATTR_ROW_LABELS, &labels);
    if (record->labels != total) {
        record->known = false;
        return;
    }
    int32_t removed = 0;
    for (const int32_t row : rows) {
        if (row < 0 || row >= total)
            continue;
        ++removed;
        // The widest going leaves the next widest unknown until measured.
        if (record->measured_with.width(labels[row]) == record->widest && --record->widest_count <= 0)
            record->known = false;
    }
    record->labels = total - removed;
}

void table_kept_rows_changed(db_handle table)
{
    if (kept_record* record = holding(table); record != nullptr)
        record->known = false;
}

void table_forget_kept(db_handle table)
{
    records().erase(table);
}

} // namespace table
