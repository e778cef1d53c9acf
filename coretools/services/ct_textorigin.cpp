// This module implements the text origin table: entries in a growable array
// in the order they were made, and an index of their positions sorted by
// text, kind and data for the binary search that finds a text again.

#include "coretools/services/ct_textorigin.h"

#include "coretools/services/ct_diag.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>
#include <string>

namespace {

struct text_origin_entry {
    char16_t* text;      // the marked text, owned by the table
    int32_t kind;
    const void* first;   // a narrow copy, or a handle value for kind 2
    const void* second;  // a narrow copy for kind 0
};
static_assert(sizeof(text_origin_entry) == 32);

// 1,048,576 entries, exactly what the two ten-bit halves of a marker can number. The highest index
// is 0xFFFFF, so TEXT_ORIGIN_NONE (0x100000) can never be a real one.
constexpr int32_t CAPACITY = 1 << 20;
constexpr int32_t GROWTH = 1024;

int s_enabled = -1;  // -1 until the variable was read
text_origin_entry* s_entries = nullptr;
// Holds positions and not pointers, because the entry array may move when it grows.
int32_t* s_sorted = nullptr;

int compare_wide(const char16_t* a, const char16_t* b)
{
    // Compares code units, not letters in a language's order; the search needs no more than a
    // consistent order.
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

int compare_narrow(const void* a, const void* b)
{
    // Null sorts before every string and equals only null, so a missing context differs from an
    // empty one.
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

char* copy_narrow(const void* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(static_cast<const char*>(text));
    char* copy = static_cast<char*>(getmem(n + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

int32_t entry_count()
{
    return xar_count(&s_entries);
}

// The value of a well-formed marker pair at text, or -1.
int32_t marker_value(const char16_t* text)
{
    // The tests run left to right: an empty text fails on its first unit, so the unit after the
    // terminator is not read.
    if (text == nullptr || text[0] < 0xD800 || text[0] > 0xDBFF || text[1] < 0xDC00 || text[1] > 0xDFFF)
        return -1;
    const int32_t value = ((text[0] & 0x3FF) << 10) | (text[1] & 0x3FF);
    // Index 1025 is stored as 0xD801 0xDC01 and gives (1 << 10) | 1 = 1025. A pair whose value is
    // not below the entry count is ordinary text; with an empty table that applies to every pair.
    return value < entry_count() ? value : -1;
}

// Three-way comparison of an entry with a text and its origin.
int compare_entry(const text_origin_entry& entry, const char16_t* text, int32_t kind, const void* first,
                  const void* second)
{
    // Stored texts start with their two marker units, which the wanted text lacks. The order of
    // the comparisons is the sort order of s_sorted, so changing it would break the search.
    if (int c = compare_wide(entry.text + 2, text); c != 0)
        return c;
    if (entry.kind != kind)
        return entry.kind < kind ? -1 : 1;
    // The kinds are equal from here on. The second datum counts for resources alone; for other
    // kinds, texts that differ only in it share one entry.
    switch (kind) {
    case TEXT_ORIGIN_RESOURCE:
        if (int c = compare_narrow(entry.first, first); c != 0)
            return c;
        return compare_narrow(entry.second, second);
    case TEXT_ORIGIN_MESSAGE_HANDLE:
        // A handle is compared as a number and never dereferenced.
        return entry.first == first ? 0 : (entry.first < first ? -1 : 1);
    default:
        return compare_narrow(entry.first, first);
    }
}

}  // namespace

int text_origin_tracking_enabled()
{
    if (s_enabled < 0)
        s_enabled = btk_getenv("TEXT_ORIGIN_TRACKING") != nullptr ? 1 : 0;
    return s_enabled;
}

int32_t text_origin_track(const char16_t** text, int32_t kind, const void* first, const void* second)
{
    if (!text_origin_tracking_enabled() || text == nullptr || *text == nullptr || (*text)[0] == 0)
        return TEXT_ORIGIN_NONE;
    const char16_t* wanted = *text;

    // Binary search; `low` ends at the insertion point.
    int32_t low = 0;
    // An empty index gives -1, so the loop is skipped and low stays 0. Adding "b" to "a", "c"
    // moves low to 1, then high to 0, and ends with low at 1, between the two.
    int32_t high = xar_count(&s_sorted) - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const int32_t index = s_sorted[middle];
        const int c = compare_entry(s_entries[index], wanted, kind, first, second);
        if (c == 0) {
            *text = s_entries[index].text;
            return index;
        }
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }

    // The new entry's position, taken before the append because the marker has to contain it.
    const int32_t index = entry_count();
    if (index >= CAPACITY) {
        dbg_err_crash("text_origin_track", "Database is full");
        return TEXT_ORIGIN_NONE;
    }
    // Both arrays are made with the first text to register, so a process without tracking
    // allocates neither.
    if (s_entries == nullptr) {
        s_entries = static_cast<text_origin_entry*>(xar_alloc(0, sizeof(text_origin_entry), GROWTH));
        s_sorted = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), GROWTH));
        if (s_entries == nullptr || s_sorted == nullptr) {
            xar_free(&s_entries);
            xar_free(&s_sorted);
            return TEXT_ORIGIN_NONE;
        }
    }
    const size_t length = std::char_traits<char16_t>::length(wanted);
    // Two marker units and the terminator come on top of the text: "abc" takes 6 units. Each text
    // has its own block, so pointers handed out survive growth of the entry array.
    auto* marked = static_cast<char16_t*>(getmem((length + 3) * sizeof(char16_t)));
    if (marked == nullptr)
        return TEXT_ORIGIN_NONE;
    marked[0] = static_cast<char16_t>(0xD800 | ((index >> 10) & 0x3FF));
    marked[1] = static_cast<char16_t>(0xDC00 | (index & 0x3FF));
    std::memcpy(marked + 2, wanted, (length + 1) * sizeof(char16_t));

    // A handle stays in the entry as the value passed in; the narrow data of other kinds are
    // replaced by copies, so the caller may release its own.
    text_origin_entry entry{marked, kind, first, nullptr};
    if (kind != TEXT_ORIGIN_MESSAGE_HANDLE) {
        entry.first = copy_narrow(first);
        if (kind == TEXT_ORIGIN_RESOURCE)
            entry.second = copy_narrow(second);
    }
    if (xar_append(&s_entries, 1, &entry) == nullptr) {
        freemem(marked);
        return TEXT_ORIGIN_NONE;
    }
    // Inserting at low keeps the index sorted. If it fails, the entry just appended is taken off
    // again, so that both arrays keep the same count and the next text gets this index.
    if (xar_insert(&s_sorted, low, 1, &index) == nullptr) {
        xar_shrink(&s_entries, 1);
        freemem(marked);
        return TEXT_ORIGIN_NONE;
    }
    *text = marked;
    return index;
}

const char16_t* text_origin_skip_marker(const char16_t* text)
{
    return marker_value(text) >= 0 ? text + 2 : text;
}

const char16_t* text_origin_find_marker(const char16_t* text)
{
    if (text == nullptr || entry_count() == 0)
        return nullptr;
    // Moves one unit at a time, so a marker is also found in the middle of a text put together
    // from several parts.
    for (const char16_t* p = text; *p != 0; ++p) {
        if (marker_value(p) >= 0)
            return p;
    }
    return nullptr;
}

int32_t text_origin_get_index(const char16_t* text, int32_t* index)
{
    const int32_t value = marker_value(text);
    if (index != nullptr)
        *index = value >= 0 ? value : TEXT_ORIGIN_NONE;
    // The value was checked against the entry count in marker_value, so it can be used as a
    // subscript directly.
    return value >= 0 ? s_entries[value].kind : -1;
}

int32_t text_origin_get_entry(int32_t index, const char16_t** text)
{
    if (index < 0 || index >= entry_count())
        return -1;
    // Points into the table's own text, past the marker; the caller must not free it.
    if (text != nullptr)
        *text = s_entries[index].text + 2;
    return s_entries[index].kind;
}

int32_t text_origin_get_kind(int32_t index)
{
    return text_origin_get_entry(index, nullptr);
}

int32_t text_origin_get_info(int32_t index, const void** first, const void** second)
{
    if (index < 0 || index >= entry_count())
        return -1;
    const text_origin_entry& entry = s_entries[index];
    if (first != nullptr)
        *first = entry.first;
    // For other kinds *second is left as it was, so the caller should set it beforehand or check
    // the returned kind.
    if (second != nullptr && entry.kind == TEXT_ORIGIN_RESOURCE)
        *second = entry.second;
    return entry.kind;
}
