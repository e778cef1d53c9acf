// Private helpers of the resource subsystem: a growable narrow text (the
// search-path lists and the composed keyword lists are never cut), and the
// option switches read once through the scrambled settings. Main thread.
#pragma once

#include <cstdint>

// A text that grows as it is appended to; data is null until the first
// append succeeds. Owned: res_text_free releases it.
struct res_text {
    char* data;
    int32_t length;
    int32_t capacity;
};

// Appends count bytes of more (a NUL-terminated text for count -1). 0, or
// -1 when no memory (the text is then as it was).
int res_text_append(res_text* text, const char* more, int32_t count = -1);
// Empties the text, keeping its room.
void res_text_clear(res_text* text);
void res_text_free(res_text* text);
// The text, "" while it has no data.
[[nodiscard]] const char* res_text_get(const res_text* text);

// Option switches of the resources, each read once (until the reset).
enum res_switch : int32_t {
    RES_SWITCH_CURRENT_DIR,       // value as read: F leaves out, T puts in
    RES_SWITCH_LOWER_CASE,        // on unless F
    RES_SWITCH_MESSAGES,          // on unless F
    RES_SWITCH_DLL_LOOKUP,        // on unless F
    RES_SWITCH_KEEP_KEYWORDS,     // on unless F
    RES_SWITCH_USE_DLLS,          // on unless the first of its two settings found begins with F
    RES_SWITCH_CHECK_COPY,        // on when T
    RES_SWITCH_IMAGES_FROM_DLLS,  // on unless the first of its two settings found begins with F
    RES_SWITCH_RELOAD,            // on when set at all
    RES_SWITCH_COUNT,
};

// The switch's raw value (null when unset).
[[nodiscard]] const char* res_switch_value(res_switch which);
// 1 unless the switch's value begins with F or f.
[[nodiscard]] int res_switch_on_unless_false(res_switch which);
// Forgets every cached switch value.
void res_switches_reset();
// Reports an information message to the application when the
// resource-messages switch is on.
void res_info(const char* format, ...);

// The current language of the toolkit (-1 when none).
[[nodiscard]] int32_t res_current_language();
// The language tables' name of a language ("usascii"), or null.
[[nodiscard]] const char* res_language_name(int32_t language);

struct dka;
// Reads the open file whole in blocks of 4096 bytes and closes it: a new
// NUL-terminated text (freemem), or null on no memory.
[[nodiscard]] char* res_read_whole(dka* file);
