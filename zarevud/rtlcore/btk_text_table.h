// The process-wide text conversion table: fourteen replaceable conversions
// between multibyte text and 16-bit wide text that the toolkit uses when it
// names no charset. At load every slot is a lazy entry that starts the
// runtime; the start-up fills the native converters (over the C runtime's
// multibyte functions), the text layer later lays its UTF-8 or code-page
// converters over them. Slots are single pointer stores read without a lock.
// Converted strings come from btk_malloc; the caller frees them with btk_free.
#pragma once

#include "zarevud/rtlcore/btk_conv.h"

#include <cstddef>
#include <cstdint>

// The three slot shapes (and the flags variant of the buffer shape). A buffer
// conversion takes (destination or null to measure, destination size in units,
// count out or null, source, source length in units); an allocating one
// (result out or null to measure, count out or null, source, source length).
using BtkMbsToWideBufFn = int32_t(char16_t* dst, size_t dst_size, size_t* count, const char* src, size_t src_len);
using BtkMbsToWideBufExFn = int32_t(char16_t* dst, size_t dst_size, size_t* count, const char* src, size_t src_len,
                                    int32_t flags);
using BtkMbsToWideAllocFn = int32_t(char16_t** result, size_t* count, const char* src, size_t src_len);
using BtkWideToMbsBufFn = int32_t(char* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len);
using BtkWideToMbsBufExFn = int32_t(char* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len,
                                    int32_t flags);
using BtkWideToMbsAllocFn = int32_t(char** result, size_t* count, const char16_t* src, size_t src_len);

// The same shapes over UTF-8 text (the "i18n" service table's case mappings).
using BtkUtf8BufFn = int32_t(char* dst, size_t dst_size, size_t* count, const char* src, size_t src_len);
using BtkUtf8AllocFn = int32_t(char** result, size_t* count, const char* src, size_t src_len);
using BtkWideBufFn = int32_t(char16_t* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len);
using BtkWideAllocFn = int32_t(char16_t** result, size_t* count, const char16_t* src, size_t src_len);

// Slots 1 to 14 in order. "locale" slots convert the text of the C runtime's
// locale, the "native" slots 11 to 14 the text of the native code page.
struct BtkTextConvTable {
    BtkMbsToWideAllocFn* mbs_to_wide_alloc;            // 1
    BtkMbsToWideAllocFn* locale_mbs_to_wide_alloc;     // 2
    BtkMbsToWideBufFn* mbs_to_wide_buf;                // 3
    BtkMbsToWideBufExFn* mbs_to_wide_buf_ex;           // 4
    BtkMbsToWideBufFn* locale_mbs_to_wide_buf;         // 5
    BtkWideToMbsBufFn* wide_to_mbs_buf;                // 6
    BtkWideToMbsBufExFn* wide_to_mbs_buf_ex;           // 7
    BtkWideToMbsBufFn* locale_wide_to_mbs_buf;         // 8
    BtkWideToMbsAllocFn* wide_to_mbs_alloc;            // 9
    BtkWideToMbsAllocFn* locale_wide_to_mbs_alloc;     // 10
    BtkWideToMbsBufFn* native_wide_to_mbs_buf;         // 11
    BtkWideToMbsAllocFn* native_wide_to_mbs_alloc;     // 12
    BtkMbsToWideBufFn* native_mbs_to_wide_buf;         // 13
    BtkMbsToWideAllocFn* native_mbs_to_wide_alloc;     // 14
};

extern BtkTextConvTable btk_text_conv_table;

// The "i18n" module's service table as the registry carries it: a version word
// (1; 0 means the table is not filled), then twelve functions.
struct BtkI18nServices {
    int32_t version;
    BtkUtf8BufFn* utf8_lower_buf;
    BtkUtf8AllocFn* utf8_lower_alloc;
    BtkUtf8BufFn* utf8_upper_buf;
    BtkUtf8AllocFn* utf8_upper_alloc;
    BtkWideBufFn* wide_lower_buf;
    BtkWideAllocFn* wide_lower_alloc;
    BtkWideBufFn* wide_upper_buf;
    BtkWideAllocFn* wide_upper_alloc;
    BtkWideToMbsBufFn* wide_to_utf8_buf;
    BtkWideToMbsAllocFn* wide_to_utf8_alloc;
    BtkMbsToWideBufFn* utf8_to_wide_buf;
    BtkMbsToWideAllocFn* utf8_to_wide_alloc;
};

// Public entry points: one jump through slots 1, 3, 6 and 9. Before the
// runtime has started, the first call starts it.
[[nodiscard]] int32_t btk_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* src, size_t src_len);
[[nodiscard]] int32_t btk_mbs_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                          size_t src_len);
[[nodiscard]] int32_t btk_wide_to_mbs_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                          size_t src_len);
[[nodiscard]] int32_t btk_wide_to_mbs_alloc(char** result, size_t* count, const char16_t* src, size_t src_len);

// Start-up: stores the native converters in all fourteen slots.
void btk_text_table_fill();
// The text layer's module detached: slots 11 to 14 take the native converters again.
void btk_text_table_reset_native();
// The text layer's module attached: when its table's version is not 0, slots
// 11 to 14 take its last four functions. Null is ignored.
void btk_text_table_take_i18n(const BtkI18nServices* services);

// The conversion slot (1 to 10) that call-table entry `call_index` stands for
// in an override record, or 0 for any other index.
[[nodiscard]] int32_t btk_text_table_slot_of_call(int32_t call_index);
// Stores fn in slot 1 to 14; fn must have that slot's shape. Null and slots
// out of range are ignored.
void btk_text_table_set_slot(int32_t slot, void (*fn)());
// The function in slot 1 to 14 (null out of range).
[[nodiscard]] void (*btk_text_table_slot(int32_t slot))();

// Native converters: the conversions of the UTF-8 functions with the C
// runtime's multibyte rules in place of UTF-8. Tag characters are raw bytes.
[[nodiscard]] int32_t btk_native_mbs_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                                 size_t src_len);
[[nodiscard]] int32_t btk_native_mbs_to_wide_buf_ex(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                                    size_t src_len, int32_t flags);
[[nodiscard]] int32_t btk_native_wide_to_mbs_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                                 size_t src_len);
[[nodiscard]] int32_t btk_native_wide_to_mbs_buf_ex(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                                    size_t src_len, int32_t flags);
[[nodiscard]] int32_t btk_native_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* src,
                                                   size_t src_len);
[[nodiscard]] int32_t btk_native_wide_to_mbs_alloc(char** result, size_t* count, const char16_t* src,
                                                   size_t src_len);
// The C-library contracts of mbstowcs and wcstombs (errno on failure).
[[nodiscard]] size_t btk_native_mbstowcs(char16_t* dst, const char* src, size_t size);
[[nodiscard]] size_t btk_native_wcstombs(char* dst, const char16_t* src, size_t size);

// Copies multibyte text unchanged (up to its first NUL, at most src_len bytes)
// into a new string; without result only counts.
[[nodiscard]] int32_t btk_mbs_copy_alloc(char** result, size_t* count, const char* src, size_t src_len);
