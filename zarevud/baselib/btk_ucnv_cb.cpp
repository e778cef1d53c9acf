/*
 * Decides what happens when ICU meets input it cannot map, and orders the entries of sorted
 * tables. ICU calls a callback with its error already in *status: leaving it there stops the
 * conversion, while setting U_ZERO_ERROR and writing output lets it go on. The reset has to come
 * before the write, because ICU's callback writers do nothing on a failing status. The EUC-JP
 * callbacks first retry through a second converter, and the from-Unicode ones that write output
 * first try the Euro byte. The mark is set to 1 and not cleared here, so whoever reads it must
 * zero it beforehand.
 */
#include "zarevud/baselib/btk_ucnv_cb.h"

#include <cstring>

#include <unicode/ucnv_cb.h>

#include "zarevud/baselib/btk_conv_steps.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_lwide.h"
#include "zarevud/baselib/btk_safemode.h"

namespace {


// The to-Unicode callbacks act for these reasons only; reset, close and clone
// notifications pass through untouched.
bool is_conversion_reason(UConverterCallbackReason reason)
{
    // ICU also calls callbacks on reset, close and clone, when there is no failed input to
    // replace, so nothing may be written then. btk_ucnv_from_u_subst_all uses the same test.
    return reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR;
}

void set_to_mark(const void* context)
{
    const auto* ctx = static_cast<const btk_ucnv_to_ctx*>(context);
    if (ctx != nullptr && ctx->mark != nullptr)
        *ctx->mark = 1;
}

void set_from_mark(const btk_ucnv_from_ctx* ctx)
{
    if (ctx != nullptr && ctx->mark != nullptr)
        *ctx->mark = 1;
}

// Needs a successful *status on entry, otherwise the loop does not run. Long input goes out in
// blocks of up to 32 units, so 40 bytes become writes of 32 and 8, and a failed write ends the
// loop.
void write_widened(UConverterToUnicodeArgs* args, const char* bytes, int32_t length, UErrorCode* status)
{
    UChar units[32];
    for (int32_t done = 0; done < length && U_SUCCESS(*status);) {
        int32_t n = 0;
        // The cast to uint8_t prevents sign extension: byte 0xE9 becomes unit 0x00E9, not 0xFFE9.
        while (done < length && n < 32)
            units[n++] = static_cast<uint8_t>(bytes[done++]);
        ucnv_cbToUWriteUChars(args, units, n, 0, status);
    }
}

// The Euro byte of the context's row, 0 for none.
uint8_t euro_byte_of(const btk_ucnv_from_ctx* ctx)
{
    // The row indexes the charset table, so a row outside it is treated as having no Euro byte.
    if (ctx == nullptr || ctx->row < 0 || ctx->row >= BTK_CHARSET_COUNT)
        return 0;
    return btk_charset_table[ctx->row].euro_byte;
}

// Returns true once the character has been handled, even if the write itself failed; that failure
// is then in *status. On false *status is untouched, which lets btk_ucnv_from_u_plain leave ICU's
// error standing.
bool write_euro(const btk_ucnv_from_ctx* ctx, UConverterFromUnicodeArgs* args, UChar32 code_point,
                UErrorCode* status)
{
    if (code_point != BTK_EURO_SIGN)
        return false;
    const uint8_t euro = euro_byte_of(ctx);
    if (euro == 0)
        return false;
    *status = U_ZERO_ERROR;
    const char byte = static_cast<char>(euro);
    ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
    return true;
}

void from_u_subst(const void* context, UConverterFromUnicodeArgs* args, UChar32 code_point, UErrorCode* status)
{
    *status = U_ZERO_ERROR;
    const auto* ctx = static_cast<const btk_ucnv_from_ctx*>(context);
    // The status is already cleared here, so without a context the character is dropped and the
    // conversion continues.
    if (ctx == nullptr)
        return;
    if (write_euro(ctx, args, code_point, status))
        return;
    // Reached only when no Euro byte was written, so a Euro sign that the row can express does not
    // count as a substitution. With a count of 0 the character vanishes from the output but is
    // still marked.
    set_from_mark(ctx);
    if (ctx->count > 0)
        ucnv_cbFromUWriteBytes(args, reinterpret_cast<const char*>(ctx->bytes), ctx->count, 0, status);
}

int compare_text(const char* a, const char* b)
{
    // Yields -1 when only a is null, 1 when only b is null and 0 when both are.
    if (a == nullptr || b == nullptr)
        return (a != nullptr) - (b != nullptr);
    // The signed first byte puts 0xC3 (-61) before 'A' (65), the reverse of strcmp. A table sorted
    // with this order must also be searched with it.
    const int first = static_cast<signed char>(a[0]) - static_cast<signed char>(b[0]);
    if (first != 0)
        return first;
    return std::strcmp(a, b);
}

const btk_lang_info* lang_of(const void* element)
{
    // The array elements are themselves pointers, so qsort passes a pointer to a pointer. A
    // bsearch key must likewise be the address of a row pointer.
    return *static_cast<const btk_lang_info* const*>(element);
}

}  // namespace

// ---- To Unicode ----

void btk_ucnv_to_u_eucjp_widen(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                               int32_t length, UConverterCallbackReason reason, UErrorCode* status)
{
    if (!is_conversion_reason(reason))
        return;
    UChar units[4];
    // The count is both the number of bytes offered and the room in units, so the cap of 4 keeps
    // the retry inside the array.
    int32_t count = length < 4 ? length : 4;
    if (U_SUCCESS(btk_eucjp_to_windows932(bytes, &count, reason, units))) {
        *status = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, units, count, 0, status);
        return;
    }
    *status = U_ZERO_ERROR;
    write_widened(args, bytes, length, status);
    set_to_mark(context);
}

void btk_ucnv_to_u_eucjp(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                         UConverterCallbackReason reason, UErrorCode* status)
{
    if (!is_conversion_reason(reason))
        return;
    UChar units[4];
    int32_t count = length < 4 ? length : 4;
    if (U_SUCCESS(btk_eucjp_to_windows932(bytes, &count, reason, units))) {
        *status = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, units, count, 0, status);
        return;
    }
    // *status still holds ICU's error, because the retry reports through its own return value; the
    // conversion therefore stops at these bytes.
    set_to_mark(context);
}

void btk_ucnv_to_u_widen(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                         UConverterCallbackReason reason, UErrorCode* status)
{
    if (!is_conversion_reason(reason))
        return;
    *status = U_ZERO_ERROR;
    write_widened(args, bytes, length, status);
    set_to_mark(context);
}

void btk_ucnv_to_u_mark(const void* context, UConverterToUnicodeArgs*, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode*)
{
    if (is_conversion_reason(reason))
        set_to_mark(context);
}

void btk_ucnv_to_u_subst(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* status)
{
    if (!is_conversion_reason(reason))
        return;
    *status = U_ZERO_ERROR;
    const auto* ctx = static_cast<const btk_ucnv_to_ctx*>(context);
    // With no context or a count of 0 nothing is written, and since the error is cleared the bad
    // bytes are skipped.
    if (ctx != nullptr && ctx->count > 0)
        ucnv_cbToUWriteUChars(args, ctx->units, ctx->count, 0, status);
}

// ---- From Unicode ----

void btk_ucnv_from_u_plain(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                           UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status)
{
    const auto* ctx = static_cast<const btk_ucnv_from_ctx*>(context);
    if (reason != UCNV_UNASSIGNED || ctx == nullptr)
        return;
    if (!write_euro(ctx, args, code_point, status))
        set_from_mark(ctx);
}

void btk_ucnv_from_u_subst(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                           UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason == UCNV_UNASSIGNED)
        from_u_subst(context, args, code_point, status);
}

void btk_ucnv_from_u_subst_all(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                               UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status)
{
    // An unpaired surrogate arrives as illegal input; it cannot equal U+20AC, so it gets the
    // substitution bytes.
    if (is_conversion_reason(reason))
        from_u_subst(context, args, code_point, status);
}

void btk_ucnv_from_u_safe(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                          int32_t length, UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason != UCNV_UNASSIGNED)
        return;
    *status = U_ZERO_ERROR;
    const auto* ctx = static_cast<const btk_ucnv_from_ctx*>(context);
    // A null context only rules out the Euro byte; the safe-mode sequence is written all the same.
    if (ctx != nullptr && write_euro(ctx, args, code_point, status))
        return;
    set_from_mark(ctx);
    // A supplementary character arrives as two UTF-16 units, and the buffer below is sized for
    // exactly that maximum.
    const int count = length < 2 ? length : 2;
    char sequence[btk_safemode_length(2)];
    const int n = btk_safemode_write(sequence, reinterpret_cast<const char16_t*>(units), count);
    ucnv_cbFromUWriteBytes(args, sequence, n, 0, status);
}

// ---- EUC-JP retry ----

int btk_jis_to_sjis(uint16_t jis, uint8_t out[2])
{
    const unsigned hi = jis >> 8;
    const unsigned lo = jis & 0xFF;
    if (hi == 0) {
        out[0] = static_cast<uint8_t>(lo);
        return 1;
    }
    // Two JIS rows share one lead byte, and the larger offset from 0x5F on jumps over 0xA0 to
    // 0xDF: row 0x5E gives 0x9F, row 0x5F gives 0xE0. For 0x2422 the lead is 0x12 + 0x70 = 0x82.
    out[0] = static_cast<uint8_t>(((hi + 1) >> 1) + (hi < 0x5F ? 0x70 : 0xB0));
    // Even rows take the upper half of the trail range, so 0x22 becomes 0xA0. Odd rows start at
    // 0x40 and skip 0x7F: 0x5F gives 0x7E, 0x60 gives 0x80.
    if ((hi & 1) == 0)
        out[1] = static_cast<uint8_t>(lo + 0x7E);
    else
        out[1] = static_cast<uint8_t>(lo + 0x1F + (lo > 0x5F ? 1 : 0));
    return 2;
}

UErrorCode btk_eucjp_to_windows932(const char* bytes, int32_t* count, UConverterCallbackReason reason, UChar* out)
{
    if (reason != UCNV_UNASSIGNED || *count < 2)
        return U_INVALID_CHAR_FOUND;
    uint16_t code = 0;
    if (btk_eucjp_code(&code, reinterpret_cast<const uint8_t*>(bytes), *count > 3 ? 3 : *count) < 0)
        return U_INVALID_CHAR_FOUND;
    // Clearing both high bits turns an EUC code into its JIS code, for example 0xA4A2 into 0x2422,
    // which btk_jis_to_sjis then makes 0x82 0xA0. Single-byte codes keep their high bit.
    if (code > 0xFF)
        code &= 0x7F7F;
    uint8_t sjis[2];
    const int sjis_length = btk_jis_to_sjis(code, sjis);

    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-932", &status);
    if (U_FAILURE(status))
        return status;
    // Replaces ICU's default callback, which would substitute U+FFFD and report success. With a
    // null context this one only lets the error stand, so the caller sees that the retry failed.
    ucnv_setToUCallBack(cnv, btk_ucnv_to_u_mark, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(cnv, true);
    // The entry check guarantees room for at least 2 units, enough for one unit and the
    // terminating NUL.
    const int32_t written = ucnv_toUChars(cnv, out, *count, reinterpret_cast<const char*>(sjis), sjis_length,
                                          &status);
    // On failure *count keeps its entry value.
    if (U_SUCCESS(status))
        *count = written;
    ucnv_close(cnv);
    return status;
}

// ---- Orderings ----

int btk_cmp_cp_by_bytes(const void* a, const void* b)
{
    const auto* x = static_cast<const btk_cp_entry*>(a);
    const auto* y = static_cast<const btk_cp_entry*>(b);
    for (int i = 0; i < 4; ++i) {
        // Signed bytes put 0x81 (-127) before 0x41 (65), so sorting and searching must both use
        // this function.
        const int d = static_cast<int8_t>(x->bytes[i]) - static_cast<int8_t>(y->bytes[i]);
        if (d != 0)
            return d;
    }
    return 0;
}

int btk_cmp_cp_by_wide(const void* a, const void* b)
{
    // Both values are 16-bit and widen to int, so the difference cannot overflow.
    return static_cast<const btk_cp_entry*>(a)->wide - static_cast<const btk_cp_entry*>(b)->wide;
}

int btk_cmp_uni_by_code_point(const void* a, const void* b)
{
    return static_cast<const btk_uni_entry*>(a)->code_point - static_cast<const btk_uni_entry*>(b)->code_point;
}

int btk_cmp_uni_by_wide(const void* a, const void* b)
{
    return static_cast<const btk_uni_entry*>(a)->wide - static_cast<const btk_uni_entry*>(b)->wide;
}

int btk_cmp_lang_by_name(const void* a, const void* b)
{
    return compare_text(lang_of(a)->name, lang_of(b)->name);
}

int btk_cmp_lang_by_icu_language(const void* a, const void* b)
{
    return compare_text(lang_of(a)->icu_language, lang_of(b)->icu_language);
}

int btk_cmp_lang_by_icu_locale(const void* a, const void* b)
{
    return compare_text(lang_of(a)->icu_locale, lang_of(b)->icu_locale);
}

int btk_cmp_lang_by_id(const void* a, const void* b)
{
    return lang_of(a)->lang_id - lang_of(b)->lang_id;
}
