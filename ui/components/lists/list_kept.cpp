// This module implements what a List keeps of its entries between
// operations: the extents of its labels and the index of its item names.
// Both are checked against the List key's stamp: a change the List did not
// make itself through a kept scope (a resource, the application or another
// layer writing its arrays) leaves the stamp behind them, and they are read
// afresh. A List whose item arrays its parent holds keeps nothing, as
// writes through the holder would not stamp the List. Main thread only.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/ui_attr.h"

namespace list {

namespace {

struct text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct kept_record {
    uint32_t era = 0;
    uint32_t stamp = 0;   // the key's stamp the record was confirmed at
    int32_t in_scope = 0; // open kept scopes of the List's operations
    list_kept_measures measures;
    bool indexed = false;
    bool repeated_names = false; // two items share a name: the index answers nothing
    // Each name's index when it was last found; entries behind an insertion
    // or removal are checked before use and found again when they moved.
    std::unordered_map<std::string, int32_t, text_hash, std::equal_to<>> index;
};

std::unordered_map<db_handle, kept_record>& records()
{
    static std::unordered_map<db_handle, kept_record> made;
    return made;
}

bool keeps_nothing(db_handle list)
{
    static const int32_t arrays[] = {ATTR_NAMES, ATTR_LABELS, ATTR_LIST_COLUMN_STOPS};
    return db_any_value_on_parent(list, arrays, static_cast<int32_t>(std::size(arrays))) != 0;
}

// The record when what it holds is still right, else null.
kept_record* holding(db_handle list)
{
    auto found = records().find(list);
    if (found == records().end())
        return nullptr;
    kept_record& record = found->second;
    if (record.in_scope > 0 || (record.stamp == db_key_stamp(list) && record.era == db_clock_era()))
        return &record;
    return nullptr;
}

void clear(kept_record& record)
{
    record.measures = {};
    record.indexed = false;
    record.repeated_names = false;
    record.index.clear();
}

void build_index(db_handle list, kept_record& record)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, ATTR_NAMES, &names);
    record.index.clear();
    record.index.reserve(static_cast<size_t>(count));
    record.repeated_names = false;
    for (int32_t i = 0; i < count; ++i)
        if (names[i] != nullptr && !record.index.emplace(names[i], i).second)
            record.repeated_names = true;
    record.indexed = true;
}

// Takes the size of a label that goes out of the kept extents.
void remove_extent(int32_t value, int32_t& extreme, int32_t& count, bool& known)
{
    if (value == extreme && --count <= 0)
        known = false;
}

} // namespace

list_kept_measures* list_kept(db_handle list)
{
    kept_record* record = holding(list);
    return record != nullptr ? &record->measures : nullptr;
}

list_kept_scope::list_kept_scope(db_handle list) : m_list(list)
{
    if (keeps_nothing(list))
        return;
    m_opened_at = db_key_stamp(list);
    kept_record* record = holding(list);
    if (record == nullptr) {
        record = &records()[list];
        clear(*record);
    }
    ++record->in_scope;
}

list_kept_scope::~list_kept_scope()
{
    auto found = records().find(m_list);
    if (found == records().end() || found->second.in_scope == 0)
        return;
    kept_record& record = found->second;
    // A refused operation that wrote nothing leaves what was kept right.
    const bool right = m_succeeded || db_key_stamp(m_list) == m_opened_at;
    if (!right)
        clear(record);
    if (--record.in_scope > 0)
        return;
    record.stamp = right ? db_key_stamp(m_list) : 0;
    record.era = db_clock_era();
}

void list_kept_items_inserted(db_handle list, int32_t p, int32_t n, const char* const* names)
{
    kept_record* record = holding(list);
    if (record == nullptr || n <= 0)
        return;
    if (record->indexed)
        for (int32_t k = 0; k < n; ++k)
            if (names[k] != nullptr && !record->index.emplace(names[k], p + k).second)
                record->repeated_names = true;
    list_label_extents& labels = record->measures.labels;
    if (labels.unmeasured > 0)
        labels.known = false;
    labels.first_unmeasured = p;
    labels.unmeasured = n;
    list_tab_extent& tabs = record->measures.tabs;
    if (tabs.uncounted > 0)
        tabs.known = false;
    tabs.first_uncounted = p;
    tabs.uncounted = n;
}

void list_kept_items_removing(db_handle list, int32_t first, int32_t count)
{
    kept_record* record = holding(list);
    if (record == nullptr || count <= 0)
        return;
    const char* const* names = nullptr;
    const int32_t name_count = texts_of(list, ATTR_NAMES, &names);
    if (record->indexed && !record->repeated_names)
        for (int32_t i = first; i < first + count && i < name_count; ++i)
            if (names[i] != nullptr)
                if (const auto found = record->index.find(std::string_view(names[i])); found != record->index.end())
                    record->index.erase(found);
    list_label_extents& labels = record->measures.labels;
    list_tab_extent& tabs = record->measures.tabs;
    // Removing before the labels waiting to be measured would move them.
    if (labels.unmeasured > 0)
        labels.known = false;
    if (tabs.uncounted > 0)
        tabs.known = false;
    const char16_t* const* texts = nullptr;
    const int32_t label_count = texts_of(list, ATTR_LABELS, &texts);
    for (int32_t i = first; i < first + count && i < label_count && (labels.known || tabs.known); ++i) {
        if (texts[i] == nullptr)
            continue;
        if (tabs.known)
            remove_extent(count_tabs(texts[i]), tabs.most, tabs.most_count, tabs.known);
        ui_size size{0, 0};
        if (!labels.known)
            continue;
        if (list_measure_text(list, texts[i], static_cast<int32_t>(labels.stops.size()), labels.stops.data(),
                              &size) != 0) {
            labels.known = false;
            continue;
        }
        remove_extent(size.width, labels.widest, labels.widest_count, labels.known);
        remove_extent(size.height, labels.tallest, labels.tallest_count, labels.known);
    }
}

int32_t list_kept_index_of_name(db_handle list, const char* name)
{
    kept_record* record = holding(list);
    if (record == nullptr || name == nullptr)
        return -2;
    if (!record->indexed)
        build_index(list, *record);
    if (record->repeated_names)
        return -2;
    const auto found = record->index.find(std::string_view(name));
    if (found == record->index.end())
        return NO_ENTRY;
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, ATTR_NAMES, &names);
    const int32_t at = found->second;
    if (at < count && names[at] != nullptr && std::strcmp(names[at], name) == 0)
        return at;
    for (int32_t i = 0; i < count; ++i)
        if (names[i] != nullptr && std::strcmp(names[i], name) == 0)
            return found->second = i;
    // The index named an item the array no longer holds: it is not to be
    // trusted further.
    clear(*record);
    return -2;
}

void list_forget_kept(db_handle list)
{
    records().erase(list);
}

} // namespace list
