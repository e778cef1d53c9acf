// Text origin tracking, a debugging aid for translators and testers: with
// TEXT_ORIGIN_TRACKING set, every text registered here is kept in a
// process-wide table and handed back with an invisible marker in front (a
// surrogate pair holding the entry's index), so that a text shown on screen
// leads back to the message or resource it came from. Without the variable
// every function passes texts through. The table grows for the life of the
// process and its marked texts stay valid until exit. Main thread only.
#pragma once

#include <cstdint>

// Origins of a tracked text and what their data are.
enum : int32_t {
    TEXT_ORIGIN_RESOURCE = 0,      // first: translation context or null, second: source text (narrow)
    TEXT_ORIGIN_MESSAGE_KEY = 1,   // first: the key (narrow)
    TEXT_ORIGIN_MESSAGE_HANDLE = 2,  // first: the handle, as a value
    TEXT_ORIGIN_OTHER_TEXT = 3,    // first: a narrow text (also kind 4)
};
// The index that stands for "no entry".
inline constexpr int32_t TEXT_ORIGIN_NONE = 0x100000;

// 1 when TEXT_ORIGIN_TRACKING was set when first asked.
[[nodiscard]] int text_origin_tracking_enabled();
// Registers *text (once for each text, kind and data) and replaces it by
// the table's marked text; returns the entry's index. TEXT_ORIGIN_NONE,
// the pointer untouched, when tracking is off, the text is null or empty,
// or the table is full. Narrow data are copied; a handle is passed as
// (const void*)(uintptr_t)handle.
int32_t text_origin_track(const char16_t** text, int32_t kind, const void* first, const void* second);
// The text after a valid marker at its start, else the text itself.
[[nodiscard]] const char16_t* text_origin_skip_marker(const char16_t* text);
// The first valid marker in the text, or null.
[[nodiscard]] const char16_t* text_origin_find_marker(const char16_t* text);
// The kind of the entry whose marker starts the text, or -1; *index gets
// the marker's value, TEXT_ORIGIN_NONE when there is none.
int32_t text_origin_get_index(const char16_t* text, int32_t* index);
// The kind of entry index and, in *text, its text without the marker; -1
// for an index outside the table.
int32_t text_origin_get_entry(int32_t index, const char16_t** text);
[[nodiscard]] int32_t text_origin_get_kind(int32_t index);
// The kind and the data of entry index (the second datum for kind 0 only);
// -1 for an index outside the table.
int32_t text_origin_get_info(int32_t index, const void** first, const void** second);
