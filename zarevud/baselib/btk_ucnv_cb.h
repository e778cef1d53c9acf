// The text layer's ICU converter callbacks and the orderings of its language
// and code-page tables. Callbacks act only for the reasons named and leave the
// rest to ICU; their contexts belong to whoever installs them and must outlive
// the converter's use. All functions are reentrant.
#pragma once

#include <cstdint>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

// Context of the to-Unicode callbacks.
struct btk_ucnv_to_ctx {
    UChar units[4];    // substitution units
    int32_t count;     // number of substitution units
    int32_t* mark;     // set to 1 on a substitution, may be null
};

// Context of the from-Unicode callbacks.
struct btk_ucnv_from_ctx {
    uint8_t bytes[4];  // substitution bytes
    int32_t count;     // number of substitution bytes
    int32_t* mark;     // set to 1 on a substitution, may be null
    int32_t row;       // charset row whose Euro byte stands for U+20AC
};

// ---- To-Unicode callbacks (context is a btk_ucnv_to_ctx or null) ----

// EUC-JP: retries the bytes as "windows-932"; when that fails writes every
// byte as the unit of the same value and sets the mark.
void btk_ucnv_to_u_eucjp_widen(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                               int32_t length, UConverterCallbackReason reason, UErrorCode* status);
// EUC-JP: retries as "windows-932"; when that fails only sets the mark.
void btk_ucnv_to_u_eucjp(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* status);
// Writes every byte as the unit of the same value and sets the mark.
void btk_ucnv_to_u_widen(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* status);
// Sets the mark; ICU reports the error.
void btk_ucnv_to_u_mark(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                        int32_t length, UConverterCallbackReason reason, UErrorCode* status);
// Writes the context's substitution units (nothing without a context).
void btk_ucnv_to_u_subst(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* status);

// ---- From-Unicode callbacks (context is a btk_ucnv_from_ctx or null) ----

// Unassigned only: U+20AC becomes the row's Euro byte; anything else sets the
// mark and stays an error.
void btk_ucnv_from_u_plain(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                           int32_t length, UChar32 code_point, UConverterCallbackReason reason,
                           UErrorCode* status);
// Unassigned only: the Euro byte, else the context's substitution bytes.
void btk_ucnv_from_u_subst(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                           int32_t length, UChar32 code_point, UConverterCallbackReason reason,
                           UErrorCode* status);
// As btk_ucnv_from_u_subst, also for illegal and irregular input.
void btk_ucnv_from_u_subst_all(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                               int32_t length, UChar32 code_point, UConverterCallbackReason reason,
                               UErrorCode* status);
// Unassigned only: the Euro byte, else the safe-mode sequence of the units.
void btk_ucnv_from_u_safe(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                          int32_t length, UChar32 code_point, UConverterCallbackReason reason,
                          UErrorCode* status);

// Converts one EUC-JP character that the EUC-JP converter left unassigned
// through "windows-932". *count holds the number of bytes on entry (also the
// room of `out` in units) and the number of units written on success. Returns
// ICU's status: U_INVALID_CHAR_FOUND for another reason or fewer than 2 bytes.
UErrorCode btk_eucjp_to_windows932(const char* bytes, int32_t* count, UConverterCallbackReason reason,
                                   UChar* out);

// Shift_JIS bytes of a JIS X 0208 code (a code below 0x100 is one byte).
// Returns the number of bytes written (1 or 2).
int btk_jis_to_sjis(uint16_t jis, uint8_t out[2]);

// ---- Orderings for qsort and bsearch ----

// Code-page entries by their four bytes, each compared as a signed 8-bit value.
int btk_cmp_cp_by_bytes(const void* a, const void* b);
// Code-page entries by wide character (unsigned 16-bit).
int btk_cmp_cp_by_wide(const void* a, const void* b);
// Unicode entries by code point, and by wide character (unsigned 16-bit).
int btk_cmp_uni_by_code_point(const void* a, const void* b);
int btk_cmp_uni_by_wide(const void* a, const void* b);
// Language-row pointers by name, ICU language and ICU locale: null first, then
// the first byte signed, then the rest unsigned.
int btk_cmp_lang_by_name(const void* a, const void* b);
int btk_cmp_lang_by_icu_language(const void* a, const void* b);
int btk_cmp_lang_by_icu_locale(const void* a, const void* b);
// Language-row pointers by lang_id.
int btk_cmp_lang_by_id(const void* a, const void* b);
