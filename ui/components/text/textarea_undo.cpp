// This module implements the TextArea's undo history: each replacement
// recorded before it is made (typing merged into one entry while undos
// are compressed, a size limit in entries or in characters), undo and
// redo replaying the entries (a chained run as one step), the state the
// popup menu asks for, and trimming and freeing the history.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_trace.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

// The entry holds enough to go both ways. Replacing "lo" at 3..5 by "p" keeps start 3, end 5,
// removed "lo" and inserted "p": undo replaces 3..4 by "lo", and redo replaces 3..5 by "p".
struct undo_entry {
    int32_t start;
    int32_t end;          // the upper end of the range replaced, before the change
    std::u16string removed;
    std::u16string inserted;
    bool chained;         // one step with its chained neighbours
    [[nodiscard]] int32_t characters() const
    {
        return static_cast<int32_t>(inserted.size() + removed.size());
    }
};

// Entries in front of current can be undone and those from it on redone; a newly recorded edit
// cuts off the second group.
struct undo_record {
    int32_t current = 0;     // entries before the redo point
    int32_t characters = 0;  // total of the entries, kept without compression
    std::vector<undo_entry> entries;
};

undo_record* record_of(db_handle area)
{
    return static_cast<undo_record*>(ptr_or_null(area, ATTR_UNDO_BUFFER));
}

undo_record* ensure_record(db_handle area)
{
    if (undo_record* record = record_of(area))
        return record;
    void* memory = getmem(sizeof(undo_record));
    if (memory == nullptr)
        return nullptr;
    // The record is built in memory from getmem, so free_undo has to run the destructor itself
    // before giving the memory back.
    auto* record = new (memory) undo_record{};
    (void)_ui_attr_modify_ptr(area, ATTR_UNDO_BUFFER, record);
    return record;
}

bool compressed(db_handle area)
{
    return int_of(area, ATTR_COMPRESS_UNDOS) != 0;
}

bool single_level(db_handle area)
{
    return compressed(area) && int_of(area, ATTR_UNDO_BUFFER_SIZE) == 1;
}

// Drops entries from the oldest end while the total is over the limit,
// never splitting a chained run.
void drop_oldest_over(undo_record* record, int32_t limit)
{
    int32_t dropped = 0;
    while (record->characters > limit && !record->entries.empty()) {
        size_t take = 1;
        // Entries belong to one run while both neighbours are chained. With sizes 4 and 3 chained,
        // then 5 unchained, and a limit of 8, the total of 12 is too much: the first two go
        // together, leaving 5, and current falls from 3 to 1.
        while (take < record->entries.size() && record->entries[take - 1].chained && record->entries[take].chained)
            ++take;
        for (size_t i = 0; i < take; ++i)
            record->characters -= record->entries[i].characters();
        record->entries.erase(record->entries.begin(), record->entries.begin() + static_cast<ptrdiff_t>(take));
        dropped += static_cast<int32_t>(take);
    }
    record->current = std::max(record->current - dropped, 0);
}

// Replaces start..start + length by text, as the editing step does
// without recording it.
void replay(db_handle area, int32_t start, int32_t length, const std::u16string& text)
{
    // The replacement is made with recording off, since an undo or redo must not add an entry of
    // its own.
    textarea_select_range(area, start, start + length);
    (void)textarea_replace_selection(area, text.c_str(), 1, TEXTAREA_UNDO_NONE, 1, 0);
}

// An edit the history does not record leaves every older entry describing
// a text that is gone: they go too, so that undo never applies to a text
// it was not made for.
void forget_history(db_handle area)
{
    if (undo_record* record = record_of(area)) {
        record->entries.clear();
        record->current = 0;
        record->characters = 0;
    }
}

} // namespace

void record_undo(db_handle area, int32_t start, int32_t end, const std::u16string* removed, int32_t inserted_length,
                 const char16_t* inserted, bool chained)
{
    const int32_t limit = int_of(area, ATTR_UNDO_BUFFER_SIZE);
    if (_ui_krn_trail_is_playing() != 0 || int_of(area, ATTR_EDITABLE) == 0 || !sensitive(area) ||
        int_of(area, ATTR_RICH_TEXT) != 0 || limit <= 0) {
        forget_history(area);
        return;
    }
    // A negative length means that the inserted text ends at its zero character and is counted
    // here.
    if (inserted_length < 0) {
        inserted_length = 0;
        while (inserted != nullptr && inserted[inserted_length] != 0)
            ++inserted_length;
    }
    undo_record* record = ensure_record(area);
    if (record == nullptr)
        return;
    // A new edit makes the entries past the redo point unusable, so they are cut off. Their size
    // is taken from the total further down, only without compression, as the total is not kept
    // otherwise.
    int32_t tail = 0;
    for (size_t i = static_cast<size_t>(record->current); i < record->entries.size(); ++i)
        tail += record->entries[i].characters();
    record->entries.resize(static_cast<size_t>(record->current));
    const int32_t low = std::min(start, end);
    const int32_t high = std::max(start, end);
    undo_entry entry{low, high, {}, {}, false};
    if (removed != nullptr && !removed->empty() && low < high)
        entry.removed = removed->substr(0, static_cast<size_t>(high - low));
    if (inserted_length > 0 && inserted != nullptr)
        entry.inserted.assign(inserted, static_cast<size_t>(inserted_length));
    if (compressed(area)) {
        if (low == high && !record->entries.empty()) {
            undo_entry& last = record->entries.back();
            // Typing merges when it replaces nothing and starts where the last entry's text ends:
            // after "ab" inserted at 3, an insertion at 5 extends that entry, while one at 4 makes
            // a new entry. The merged entry keeps its own chained flag.
            if (low == last.start + static_cast<int32_t>(last.inserted.size())) {
                last.inserted += entry.inserted;
                return;
            }
        }
        // Under compression the limit counts entries, so the oldest makes room for the new one.
        if (record->current >= limit && !record->entries.empty()) {
            record->entries.erase(record->entries.begin());
            --record->current;
        }
        entry.chained = chained;
        record->entries.push_back(std::move(entry));
        ++record->current;
        return;
    }
    record->characters -= tail;
    const int32_t size = entry.characters();
    // A change too large to record is still made to the text, so the older entries would no longer
    // fit it and go as well.
    if (size > limit) {
        forget_history(area);
        return;
    }
    // Room is made before the entry is added: with a limit of 100 and a size of 30, old entries go
    // until at most 70 characters are left.
    drop_oldest_over(record, limit - size);
    record->characters += size;
    entry.chained = chained;
    record->entries.push_back(std::move(entry));
    ++record->current;
}

int undo(db_handle area)
{
    undo_record* record = record_of(area);
    if (record == nullptr || record->entries.empty())
        return 0;
    // With a single level, a second undo takes back the first by calling redo. The two cannot call
    // each other endlessly, because with an entry present current is either below the size or
    // above 0.
    if (record->current == 0)
        return single_level(area) ? redo(area) : 0;
    for (;;) {
        const undo_entry& entry = record->entries[static_cast<size_t>(record->current - 1)];
        // The fields needed after the replay are copied first, and the record is looked up again
        // afterwards, so nothing relies on a reference from before the edit.
        const bool chained = entry.chained;
        const int32_t start = entry.start;
        const int32_t end = entry.end;
        const std::u16string removed = entry.removed;
        replay(area, start, static_cast<int32_t>(entry.inserted.size()), removed);
        record = record_of(area);
        if (record == nullptr)
            return 1;
        if (compressed(area))
            textarea_set_selection(area, start, end);
        --record->current;
        // The step goes on only while the entry just undone and the next older one are both
        // chained, so a run is undone from its newest entry to its oldest.
        if (!chained || record->current == 0 || !record->entries[static_cast<size_t>(record->current - 1)].chained)
            return 1;
    }
}

int redo(db_handle area)
{
    undo_record* record = record_of(area);
    if (record == nullptr || record->entries.empty())
        return 0;
    if (record->current >= static_cast<int32_t>(record->entries.size()))
        return single_level(area) ? undo(area) : 0;
    for (;;) {
        const undo_entry& entry = record->entries[static_cast<size_t>(record->current)];
        const bool chained = entry.chained;
        const int32_t start = entry.start;
        const std::u16string inserted = entry.inserted;
        // The text is back in its state before the change, so the length to replace is that of the
        // original range and not that of the inserted text.
        replay(area, start, entry.end - entry.start, inserted);
        record = record_of(area);
        if (record == nullptr)
            return 1;
        if (compressed(area))
            textarea_set_selection(area, start, start + static_cast<int32_t>(inserted.size()));
        ++record->current;
        if (!chained || record->current >= static_cast<int32_t>(record->entries.size()) ||
            !record->entries[static_cast<size_t>(record->current)].chained)
            return 1;
    }
}

int undo_state(db_handle area, int32_t* can_undo, int32_t* can_redo)
{
    const undo_record* record = record_of(area);
    const bool any = record != nullptr && !record->entries.empty();
    if (can_undo != nullptr)
        *can_undo = any && record->current > 0 ? 1 : 0;
    if (can_redo != nullptr)
        *can_redo = any && record->current < static_cast<int32_t>(record->entries.size()) ? 1 : 0;
    // The result tells the caller whether undo and redo act as a single toggle.
    return single_level(area) ? 1 : 0;
}

void free_undo(db_handle area)
{
    undo_record* record = record_of(area);
    if (record == nullptr)
        return;
    (void)_ui_attr_modify_ptr(area, ATTR_UNDO_BUFFER, nullptr);
    // The attribute is cleared before the record is destroyed, so record_of can no longer hand out
    // the dying record.
    record->~undo_record();
    freemem(record);
}

void trim_undo(db_handle area)
{
    undo_record* record = record_of(area);
    if (record == nullptr)
        return;
    const int32_t limit = int_of(area, ATTR_UNDO_BUFFER_SIZE);
    if (limit <= 0) {
        free_undo(area);
        return;
    }
    // The limit counts entries under compression and characters otherwise. Five entries under a
    // limit of 3 lose the two oldest, and current moves down by the same 2.
    if (compressed(area)) {
        const auto over = static_cast<int32_t>(record->entries.size()) - limit;
        if (over > 0) {
            record->entries.erase(record->entries.begin(), record->entries.begin() + over);
            record->current = std::max(record->current - over, 0);
        }
        return;
    }
    drop_oldest_over(record, limit);
}

} // namespace textarea
