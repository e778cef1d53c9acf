// Case conversion, character tests and the quote-aware tokenizer.
#include "coretools/services/ct_case.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "zarevud/baselib/btk_casemap.h"
#include "zarevud/baselib/btk_conv_steps.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/btk_utf8_ctype.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <cctype>
#include <cstring>

namespace {

// Size passed to the mapping calls when the caller vouches for the room. At a quarter of the
// size_t range, it can still be multiplied by a unit size of 2 or 4 bytes without wrapping.
constexpr size_t UNBOUNDED = static_cast<size_t>(-1) / 4;
constexpr size_t WHOLE_TEXT = static_cast<size_t>(-1);

// -1 means not decided yet; latin1_case_enabled replaces it with 0 or 1.
int s_latin1 = -1;

using WideCaseFn = int32_t(char16_t*, size_t, size_t*, const char16_t*, size_t, btk_i18n_case_state*, int32_t);

// Maps in (length units, or up to its NUL) into out of size units (null:
// measure); the mapped length, or -1.
int64_t map_wide(WideCaseFn* map, char16_t* out, size_t size, const char16_t* in, size_t length)
{
    btk_i18n_case_state state;
    btk_case_state_init(&state);
    size_t count = 0;
    const int32_t rc = map(out, size, &count, in, length, &state, 0);
    // A measuring pass has no buffer, so the overflow error is its normal outcome and count still
    // holds the needed length. With a real buffer the same error means the text did not fit, and
    // the result is -1.
    return rc == E_OK || (out == nullptr && rc == E_BUFFER_OVERFLOW) ? static_cast<int64_t>(count) : -1;
}

// The UTF-8 form: through wide text in buffers sized by the mapping.
bool convert_utf8(const char* in, char* out, int upper)
{
    WideCaseFn* map = upper ? btk_i18n_wide_toupper_buf : btk_i18n_wide_tolower_buf;
    char16_t* wide = nullptr;
    size_t units = 0;
    if (btk_utf8_to_wide_alloc(&wide, &units, in, WHOLE_TEXT) != E_OK) {
        btk_free(wide);
        return false;
    }
    // The mapping may change the length, so a first pass measures, the buffer gets one unit more
    // for the NUL, and the second pass must report the same length to count as done.
    const int64_t mapped_length = map_wide(map, nullptr, 0, wide, units);
    char16_t* mapped = mapped_length >= 0
                           ? static_cast<char16_t*>(btk_malloc((static_cast<size_t>(mapped_length) + 1) * sizeof(char16_t)))
                           : nullptr;
    bool done = mapped != nullptr &&
                map_wide(map, mapped, static_cast<size_t>(mapped_length) + 1, wide, units) == mapped_length;
    size_t written = 0;
    // The size of out is not known here, so the caller must have provided room for the mapped
    // text.
    done = done && btk_wide_to_utf8_buf(out, UNBOUNDED, &written, mapped, static_cast<size_t>(mapped_length)) == E_OK;
    btk_free(mapped);
    btk_free(wide);
    return done;
}

bool is_delimiter(char16_t c, const char16_t* delimiters)
{
    // The loop stops at the set's own NUL, so a NUL character never counts as a delimiter and an
    // empty set matches nothing.
    for (const char16_t* d = delimiters; *d != 0; ++d) {
        if (*d == c)
            return true;
    }
    return false;
}

const char16_t DEFAULT_DELIMITERS[] = u" \t";

} // namespace

int latin1_case_enabled()
{
    // The decision is kept for the rest of the process. The language and the UTF-8 mode must
    // therefore be settled before the first call, as a later change has no effect.
    if (s_latin1 == -1) {
        const int32_t language = lang_get_language();
        s_latin1 = !btk_unicode_enabled() && (language == LANG_FRENCH || language == LANG_GERMAN ||
                                              language == LANG_ITALIAN || language == LANG_SPANISH ||
                                              language == LANG_PORTUGUESE)
                       ? 1
                       : 0;
    }
    return s_latin1;
}

unsigned char ct_char_toupper(unsigned char byte)
{
    if (byte >= 'a' && byte <= 'z')
        return static_cast<unsigned char>(byte - 0x20);
    // In Latin-1 the small letters E0 to FE lie 0x20 above their capitals, so 0xE9 becomes 0xC9.
    // 0xF7 is the division sign, and 0xFF has no capital in this set. The range test comes first,
    // so ASCII text never triggers the language decision.
    if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7 && latin1_case_enabled())
        return static_cast<unsigned char>(byte - 0x20);
    return byte;
}

unsigned char ct_char_tolower(unsigned char byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return static_cast<unsigned char>(byte + 0x20);
    // The mirror range; 0xD7 is the multiplication sign and 0xDF, the sharp s, has no capital
    // here.
    if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7 && latin1_case_enabled())
        return static_cast<unsigned char>(byte + 0x20);
    return byte;
}

void ConvertCase_BothEncodings(const char* in, char* out, int upper)
{
    if (btk_unicode_enabled()) {
        if (!convert_utf8(in, out, upper)) {
            // A failed conversion may have left part of its result in out, so the whole input with
            // its NUL is copied over it before the failure is reported.
            std::memmove(out, in, std::strlen(in) + 1);
            dbg_err_crash("ConvertCase_BothEncodings", "conversion failed");
        }
        return;
    }
    // Each byte is read before the same index is written and the length never changes, which is
    // why out may equal in on this path.
    size_t i = 0;
    for (; in[i] != '\0'; ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        out[i] = static_cast<char>(upper ? ct_char_toupper(byte) : ct_char_tolower(byte));
    }
    out[i] = '\0';
}

void ct_str_tolower(const char* in, char* out)
{
    ConvertCase_BothEncodings(in, out, 0);
}

void ct_str_toupper(const char* in, char* out)
{
    ConvertCase_BothEncodings(in, out, 1);
}

void cstr_tolower_8bit(const char* in, char* out)
{
    size_t i = 0;
    // Bytes above 0x7F fall outside the range whether char is signed or not, so UTF-8 sequences
    // pass through unchanged.
    for (; in[i] != '\0'; ++i)
        out[i] = in[i] >= 'A' && in[i] <= 'Z' ? static_cast<char>(in[i] + 0x20) : in[i];
    out[i] = '\0';
}

void cstr_toupper_8bit(const char* in, char* out)
{
    size_t i = 0;
    for (; in[i] != '\0'; ++i)
        out[i] = in[i] >= 'a' && in[i] <= 'z' ? static_cast<char>(in[i] - 0x20) : in[i];
    out[i] = '\0';
}

int ct_wcs_tolower(const char16_t* in, char16_t* out)
{
    // The return value is always 1; a failed mapping shows only as an empty out.
    if (map_wide(btk_i18n_wide_tolower_buf, out, UNBOUNDED, in, WHOLE_TEXT) < 0)
        out[0] = 0;
    return 1;
}

int ct_wcs_toupper(const char16_t* in, char16_t* out)
{
    if (map_wide(btk_i18n_wide_toupper_buf, out, UNBOUNDED, in, WHOLE_TEXT) < 0)
        out[0] = 0;
    return 1;
}

int ct_wcsn_tolower(const char16_t* in, char16_t* out, size_t n)
{
    if (n == 0)
        return 1;
    // Takes at most n - 1 units and does not read in beyond them: with n = 4, "ABCDE" gives "ABC".
    // If the mapped text outgrows n, out becomes empty instead of being cut.
    size_t length = 0;
    while (length + 1 < n && in[length] != 0)
        ++length;
    if (map_wide(btk_i18n_wide_tolower_buf, out, n, in, length) < 0)
        out[0] = 0;
    return 1;
}

char16_t ct_towlower(char16_t c)
{
    return static_cast<char16_t>(btk_utf8_towlower(c));
}

char16_t ct_towupper(char16_t c)
{
    return static_cast<char16_t>(btk_utf8_towupper(c));
}

int cstr_is_blank(const char* text)
{
    for (; *text != '\0'; ++text) {
        // The cast matters because isspace is undefined for negative values other than EOF, which
        // bytes above 0x7F would be where char is signed.
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return 0;
    }
    return 1;
}

int is_name_char(unsigned char byte)
{
    return std::isalnum(byte) || byte == '_' || byte == '-' ? 1 : 0;
}

int is_valid_wc_low(char16_t c, int check_non_ascii)
{
    if (c == u'-' || c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return 1;
    if (c < 128 || check_non_ascii == 0)
        return 0;
    // Refused before the round-trip test, whatever the case mapping says of them.
    if (c == 0x0130 || c == 0x0131)
        return 0;
    const char16_t upper = ct_towupper(c);
    const char16_t lower = ct_towlower(c);
    // Characters without case, such as ideographs, map to themselves both ways and are accepted.
    if (c == upper && c == lower)
        return 1;
    if (c == upper && ct_towupper(lower) == c)
        return 1;
    // A small letter passes if its capital leads back to it: é to É to é. One whose capital lowers
    // to a different letter is refused.
    if (c == lower && ct_towlower(upper) == c)
        return 1;
    return 0;
}

int wcstr_next_token_quoted(const char16_t** cursor, const char16_t* delimiters, size_t size, char16_t* out)
{
    if (cursor == nullptr || *cursor == nullptr || out == nullptr || size < 1)
        return CT_TOKEN_BAD_ARGUMENTS;
    if (delimiters == nullptr)
        delimiters = DEFAULT_DELIMITERS;
    // A quote character has to toggle the quoting state below, so it cannot also separate tokens.
    if (is_delimiter(u'"', delimiters) || is_delimiter(u'\'', delimiters))
        return CT_TOKEN_BAD_ARGUMENTS;
    const char16_t* p = *cursor;
    while (*p != 0 && is_delimiter(*p, delimiters))
        ++p;
    bool in_double = false;
    bool in_single = false;
    size_t written = 0;
    for (; *p != 0; ++p) {
        const char16_t c = *p;
        if (!in_double && !in_single && is_delimiter(c, delimiters))
            break;
        // Quotes may open and close inside a token, and the other kind is plain text within them:
        // a"b c"d yields ab cd, and "it's" yields it's.
        if (c == u'"' && !in_single) {
            in_double = !in_double;
            continue;
        }
        if (c == u'\'' && !in_double) {
            in_single = !in_single;
            continue;
        }
        // One unit is kept for the NUL. On this return and on an unbalanced quote the cursor has
        // not moved, so the caller can retry with a larger buffer.
        if (written == size - 1) {
            out[written] = 0;
            return CT_TOKEN_OUTPUT_FULL;
        }
        out[written++] = c;
    }
    out[written] = 0;
    if (in_double || in_single)
        return CT_TOKEN_UNBALANCED_QUOTE;
    *cursor = *p != 0 ? p : nullptr;
    // After the last token the cursor is null, and a further call returns CT_TOKEN_BAD_ARGUMENTS,
    // so loops must test the cursor. Trailing delimiters give one more, empty token: "a " yields
    // "a" and then "".
    return CT_TOKEN_TAKEN;
}
