// The text layer's module "i18n": its service table, which the runtime core
// and the base library copy into their tables when it attaches; the callback
// that lays the UTF-8 overrides under the runtime call table when the module
// "rtlcore" attaches; and the UTF-8 functions those overrides are made of
// here (environment, one-character mbtowc, code-page-table converters). The
// registration runs once, from the text layer's start, on one thread; the
// environment list is not locked (one reader at a time).
#pragma once

#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Module ----

// The service table of "i18n": version 1 and twelve functions once filled.
extern BtkI18nServices btk_i18n_services;
// Clears the table, sets the version and stores the twelve functions.
void btk_i18n_services_fill();

// The text layer's start, in this order: asks to be called when "rtlcore"
// attaches (at once when it is there), fills the service table and registers
// the module "i18n". Needs a started runtime.
void btk_i18n_modules_start();
// The text layer's end, in this order: unregisters "i18n" (whose detach gives
// the runtime its own converters back), takes the UTF-8 overrides out of the
// call table, and removes the "rtlcore" callback when it has not run.
void btk_i18n_modules_end();

// The one-shot callback for the attach of "rtlcore" (services: its
// btkRtlServices): installs the overrides as base overrides, keeps the stream
// template, the stream table and the service table.
void btk_i18n_rtlcore_attached(const char* name, void* identity, void* services, void* data);

// Resets the record of the stream's descriptor in the per-descriptor stream
// table to the stream-operation template; returns the stream (null: nothing).
FILE* btk_stream_entry_reset(FILE* stream);

// Fills a cleared record with the text layer's replacements of call-table
// entries (the running mode, the locale and the language decide some).
void btk_utf8_overrides_fill(btk_call_record* record);
// The UTF-8 wrappers of the narrow C runtime and Win32 entries and the
// restartable, comparison and counting character entries (part of the fill).
void btk_utf8_layer_fill(btk_call_record* record);

// ---- UTF-8 functions of the overrides ----

// The UTF-8 value of a variable named in UTF-8, or null (no name, an empty
// name, a missing variable). An ASCII value is the narrow environment's own;
// another is kept in the environment list until the same name is read again.
[[nodiscard]] char* btk_utf8_getenv_value(const char* name);
// Sets or (with nothing after "=") removes a variable from a UTF-8 "name=value":
// 0, or -1 with errno EINVAL (no "="), EILSEQ (not UTF-8) or ENOMEM.
[[nodiscard]] int btk_utf8_putenv(const char* assignment);
// mbtowc into a sized output (call entry 37): with room above one unit the
// second unit is cleared first; then one UTF-8 character is converted: its
// bytes (0 for NUL), or -1 with errno EILSEQ, or E2BIG when a surrogate pair
// does not fit.
[[nodiscard]] int btk_utf8_mbtowc_sized(char16_t* out, size_t room, const char* text, size_t length);
// The right-to-left test: true for U+05D0..U+05EA and U+0600..U+06FF.
[[nodiscard]] int btk_utf8_iswrtl(btk_wint c);

// ---- Code-page-table converters (Unicode mode off, or not a UTF-8 locale) ----
// Native multibyte text and legacy wide characters through the code-page
// tables, in the shapes of the text conversion table's slots.

[[nodiscard]] int32_t btk_legacy_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* src,
                                                   size_t src_len);
[[nodiscard]] int32_t btk_legacy_mbs_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                                 size_t src_len);
[[nodiscard]] int32_t btk_legacy_mbs_to_wide_buf_ex(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                                    size_t src_len, int32_t flags);
[[nodiscard]] int32_t btk_legacy_wide_to_mbs_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                                 size_t src_len);
[[nodiscard]] int32_t btk_legacy_wide_to_mbs_buf_ex(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                                    size_t src_len, int32_t flags);
[[nodiscard]] int32_t btk_legacy_wide_to_mbs_alloc(char** result, size_t* count, const char16_t* src,
                                                   size_t src_len);
// wcstombs that follows the locale at each call: UTF-8 in a UTF-8 locale,
// the code-page tables otherwise.
[[nodiscard]] size_t btk_legacy_wcstombs(char* dst, const char16_t* src, size_t size);
