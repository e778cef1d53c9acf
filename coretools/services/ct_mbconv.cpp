// This module implements the narrow/wide conversions of the core services.
// In the UTF-8 mode they are the text layer's UTF-8 converters; outside it
// the current language chooses the rules, with raw spans (0x01 up to and
// with the next 0x02) carried over one for one where the language's rule
// says so.
#include "coretools/services/ct_mbconv.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/internal/ct_codepage.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstring>
#include <type_traits>
#include <string>

namespace {

// Code page 932 is the bridge in both directions: EUC-JP bytes are turned into Shift-JIS before
// they become UTF-16, and UTF-16 becomes Shift-JIS before it is rewritten as EUC-JP.
constexpr uint32_t JAPANESE_PAGE = 932;
constexpr unsigned char RAW_OPEN = 0x01;
constexpr unsigned char RAW_CLOSE = 0x02;
constexpr unsigned char EUC_KANA = 0x8E;
constexpr unsigned char EUC_CODE_SET_3 = 0x8F;
constexpr char16_t EURO_SIGN = 0x20AC;
constexpr unsigned char EURO_BYTE = 0x80;
constexpr int32_t RING_SIZE = 4;
// Tied to the size below: a wide unit may need four bytes, so 1023 units take at most 4 * 1023 + 1
// = 4093 bytes and fit in 4096, while 1024 units could need 4097. Change both together.
constexpr size_t STACK_CONVERSION_LIMIT = 1023;
constexpr size_t STACK_CONVERSION_BYTES = 4096;

// The first call may be the one that determines the language, so a conversion can trigger the
// environment lookup.
int32_t current_language()
{
    return lang_get_language();
}

uint32_t code_page_of(int32_t language)
{
    return static_cast<uint32_t>(lang_code_page(language));
}

// Languages converted by their code page in one call: the multibyte ones
// and those with a Windows code page of their own.
bool converts_by_code_page(int32_t language)
{
    // Ids 0 and 1 are handled apart by the callers. Ids outside this list, such as 2, 3, 5, 7 and
    // 11, go one character at a time through btk_mbtowc and btk_wctomb.
    return language == 4 || (language >= 12 && language <= 18) || language == 20 || language == 6 || language == 8
           || language == 9 || language == 10;
}

bool in_range(unsigned value, unsigned low, unsigned high)
{
    return value >= low && value <= high;
}

size_t narrow_length(const char* text)
{
    return std::strlen(text);
}

// Copies a raw span starting at *in (its opener) and moves both cursors past
// it: up to and with the next closer, or to the end of the text.
template<typename From, typename To>
void copy_raw_span(const From*& in, To*& out)
{
    // The opener is copied before any test, and the closer is copied before it ends the loop. From
    // 01 41 02 42 the bytes 01 41 02 are copied and the cursor stops at 42. Without a closer it
    // stops on the terminator, which then ends the caller's loop too. The unsigned cast keeps
    // bytes from 0x80 up from being sign-extended when widened.
    do {
        *out++ = static_cast<To>(static_cast<std::make_unsigned_t<From>>(*in));
    } while (*in++ != static_cast<From>(RAW_CLOSE) && *in);
}

void print_conversion_error(const char* prefix, uint32_t error)
{
    switch (error) {
    case CT_ERROR_INVALID_PARAMETER:
        console_printf("%s:ERROR_INVALID_PARAMETER\n", prefix);
        break;
    case CT_ERROR_INSUFFICIENT_BUFFER:
        console_printf("%s:ERROR_INSUFFICIENT_BUFFER\n", prefix);
        break;
    case CT_ERROR_INVALID_FLAGS:
        console_printf("%s:ERROR_INVALID_FLAGS\n", prefix);
        break;
    case CT_ERROR_NO_UNICODE_TRANSLATION:
        console_printf("%s:ERROR_NO_UNICODE_TRANSLATION\n", prefix);
        break;
    default:
        console_printf("%s:Error - %d\n", prefix, static_cast<int>(error));
        break;
    }
}

// One unit from count bytes of code page 932; U+FFFD when they give none.
char16_t japanese_unit(const unsigned char* bytes, int32_t count)
{
    // The array leaves room for more than one unit, but just the first is used. Failure is not
    // reported here; it shows up as the replacement character in the result.
    char16_t units[4];
    uint32_t error = 0;
    const int32_t n =
        ct_codepage_to_wide(JAPANESE_PAGE, reinterpret_cast<const char*>(bytes), count, units, 4, &error);
    return n >= 1 ? units[0] : 0xFFFD;
}

// The next character of a wide text: one unit, or a surrogate pair.
int32_t character_units(const char16_t* text)
{
    // Reading text[1] stays inside the text, because it happens only when text[0] is a high
    // surrogate and so not the terminator. A surrogate without its partner counts as one unit.
    return text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF ? 2 : 1;
}

// The loop shared by the EUC-JP and Shift-JIS outputs. It handles raw spans and failures itself
// and leaves to put how the code page 932 bytes are written; put returns the advanced output
// cursor.
template<typename Put>
char* japanese_from_wide(char* out, const char16_t* in, const char* error_prefix, Put put)
{
    char* o = out;
    while (*in) {
        if (*in == RAW_OPEN) {
            copy_raw_span(in, o);
            continue;
        }
        // A surrogate pair has to reach the converter whole, since its halves have no meaning
        // apart.
        const int32_t units = character_units(in);
        unsigned char bytes[8];
        uint32_t error = 0;
        const int32_t n = ct_codepage_from_wide(JAPANESE_PAGE, in, units, reinterpret_cast<char*>(bytes),
                                                sizeof bytes, &error);
        in += units;
        // A character the code page cannot give is reported and replaced by one space, so the rest
        // of the text still gets converted.
        if (n <= 0) {
            console_printf("%s:Error - %d\n", error_prefix, static_cast<int>(error));
            *o++ = ' ';
            continue;
        }
        o = put(o, bytes, n);
    }
    *o = '\0';
    return out;
}

// A slot's memory is kept between calls and replaced only when a longer text arrives, so capacity
// must always describe the current allocation.
struct RingBuffer {
    char16_t* text;
    size_t capacity; // units
};
RingBuffer s_ring[RING_SIZE];
// Starting at -1 makes the first call use slot 0, because the counter is advanced before use.
int32_t s_ring_counter = -1;
char s_str_ret[STR_LEN];

} // namespace

// ---- By the process's mode -----------------------------------------------------

char16_t* ct_strtows(char16_t* out, const char* in)
{
    if (!btk_unicode_enabled())
        return strtows(out, in);
    if (!out || !in)
        return nullptr;
    // UTF-8 never yields more UTF-16 units than it has bytes: three bytes give one unit and four
    // bytes give two. The byte length plus one for the terminator is therefore enough.
    return btk_utf8_to_wide_buf(out, narrow_length(in) + 1, nullptr, in, narrow_length(in)) == 0 ? out : nullptr;
}

char* ct_wstostr(char* out, const char16_t* in)
{
    return ct_wstostr_mode(out, in, 0);
}

char* ct_wstostr_mode(char* out, const char16_t* in, int32_t mode)
{
    if (!btk_unicode_enabled())
        return wstostr(out, in, mode);
    if (!out || !in)
        return nullptr;
    const size_t length = std::char_traits<char16_t>::length(in);
    // Four bytes per unit is a generous bound: one unit gives at most three UTF-8 bytes, and a
    // surrogate pair gives four for its two units. Callers must really own this much room, since
    // out's size is not passed in.
    const size_t room = 4 * length + 1;
    const int32_t status = mode == 1 ? btk_wide_to_utf8_buf_ex(out, room, nullptr, in, length, 0)
                                     : btk_wide_to_utf8_buf(out, room, nullptr, in, length);
    return status == 0 ? out : nullptr;
}

// ---- By the language ---------------------------------------------------------------

char16_t* strtows(char16_t* out, const char* in)
{
    return strtows_lang(out, in, current_language());
}

char* wstostr(char* out, const char16_t* in, int32_t mode)
{
    return wstostr_lang(out, in, mode, current_language());
}

char16_t* strtows_lang(char16_t* out, const char* in, int32_t language)
{
    if (!out || !in) {
        console_printf("STRTOWS :Illegal NULL pointer !!!");
        return nullptr;
    }
    if (language == CT_LANGUAGE_JAPANESE)
        return euc_str_to_unicode_str(out, in);
    if (converts_by_code_page(language)) {
        uint32_t error = 0;
        // One unit per byte plus the terminator. Nothing is appended after the call, so the
        // conversion with length -1 has to bring the terminator over itself.
        const int32_t room = static_cast<int32_t>(narrow_length(in) + 1);
        if (ct_codepage_to_wide(code_page_of(language), in, -1, out, room, &error) < 0) {
            print_conversion_error("strtows", error);
            return nullptr;
        }
        return out;
    }
    auto* bytes = reinterpret_cast<const unsigned char*>(in);
    char16_t* o = out;
    // Each byte becomes the unit of the same value, except 0x80, which becomes U+20AC. Raw spans
    // need no special case here, as their markers and ASCII content map to themselves.
    if (language == CT_LANGUAGE_ENGLISH) {
        for (; *bytes; bytes++)
            *o++ = *bytes == EURO_BYTE ? EURO_SIGN : *bytes;
        *o = 0;
        return out;
    }
    while (*bytes) {
        if (*bytes == RAW_OPEN) {
            copy_raw_span(bytes, o);
            continue;
        }
        char16_t unit = 0;
        // The length is capped at what remains before the terminator, and at three, so that a
        // character cut off at the end of the text cannot make btk_mbtowc read beyond it.
        const size_t left = narrow_length(reinterpret_cast<const char*>(bytes));
        const int n = btk_mbtowc(&unit, reinterpret_cast<const char*>(bytes), left < 3 ? left : 3);
        // Bytes that form no character end the conversion; what was converted before them is kept,
        // terminated and returned.
        if (n <= 0)
            break;
        *o++ = unit;
        bytes += n;
    }
    *o = 0;
    return out;
}

char* wstostr_lang(char* out, const char16_t* in, int32_t mode, int32_t language)
{
    if (!out || !in) {
        console_printf("WSTOSTR :  Illegal NULL pointer !!!");
        return nullptr;
    }
    // The mode matters in this branch alone: 1 gives Shift-JIS, any other value EUC-JP.
    if (language == CT_LANGUAGE_JAPANESE)
        return mode == 1 ? unicode_str_to_multibyte_str(out, in) : unicode_str_to_euc_str(out, in);
    if (converts_by_code_page(language)) {
        uint32_t error = 0;
        const int32_t room = static_cast<int32_t>(4 * std::char_traits<char16_t>::length(in) + 1);
        if (ct_codepage_from_wide(code_page_of(language), in, -1, out, room, &error) < 0) {
            print_conversion_error("wstostr", error);
            return nullptr;
        }
        return out;
    }
    char* o = out;
    if (language == CT_LANGUAGE_ENGLISH) {
        // Reverses the English rule of strtows_lang: U+20AC becomes 0x80, and any other unit keeps
        // its low byte, so U+00E9 becomes 0xE9.
        for (; *in; in++)
            *o++ = static_cast<char>(*in == EURO_SIGN ? EURO_BYTE : *in & 0xFF);
        *o = '\0';
        return out;
    }
    while (*in) {
        if (*in == RAW_OPEN) {
            copy_raw_span(in, o);
            continue;
        }
        // Converting into a scratch array first means a failed character leaves nothing in out;
        // the text then ends after the last good one.
        char bytes[8];
        const int n = btk_wctomb(bytes, *in);
        if (n < 0)
            break;
        std::memcpy(o, bytes, static_cast<size_t>(n));
        o += n;
        in++;
    }
    *o = '\0';
    return out;
}

// ---- Japanese -----------------------------------------------------------------------

char16_t* euc_str_to_unicode_str(char16_t* out, const char* in)
{
    auto* p = reinterpret_cast<const unsigned char*>(in);
    char16_t* o = out;
    while (*p) {
        if (*p == RAW_OPEN) {
            copy_raw_span(p, o);
            continue;
        }
        // A lead byte at the end counts as followed by 0xFF.
        const unsigned next = p[1] ? p[1] : 0xFF;
        const int32_t consumed = p[1] ? 2 : 1;
        if (in_range(*p, 0xA1, 0xFE) && in_range(next, 0xA1, 0xFE)) {
            unsigned char pair[2] = {static_cast<unsigned char>(*p & 0x7F), static_cast<unsigned char>(next & 0x7F)};
            jis_char_to_sjis(pair);
            *o++ = japanese_unit(pair, 2);
            p += consumed;
        } else if (*p == EUC_KANA && p[1]) {
            *o++ = japanese_unit(p + 1, 1);
            p += 2;
        } else {
            *o++ = japanese_unit(p, 1);
            p++;
        }
    }
    *o = 0;
    return out;
}

// Neither pointer is checked for null here; wstostr_lang does that before calling.
char* unicode_str_to_euc_str(char* out, const char16_t* in)
{
    return japanese_from_wide(out, in, "unicode_str_to_euc_str", [](char* o, unsigned char* bytes, int32_t n) {
        // A single byte from 0xA1 to 0xDF is half-width katakana and needs the 0x8E prefix, or an
        // EUC-JP reader would take it for the lead byte of a pair.
        if (n == 1 && in_range(bytes[0], 0xA1, 0xDF)) {
            *o++ = static_cast<char>(EUC_KANA);
            *o++ = static_cast<char>(bytes[0]);
        } else if (n == 2) {
            // Goes through JIS, then sets both top bits: 82 A0 becomes 24 22 and is written as A4
            // A2.
            sjis_char_to_jis(bytes);
            *o++ = static_cast<char>(bytes[0] | 0x80);
            *o++ = static_cast<char>(bytes[1] | 0x80);
        } else {
            std::memcpy(o, bytes, static_cast<size_t>(n));
            o += n;
        }
        return o;
    });
}

char* unicode_str_to_multibyte_str(char* out, const char16_t* in)
{
    return japanese_from_wide(out, in, "unicode_str_to_multibyte_str", [](char* o, unsigned char* bytes, int32_t n) {
        std::memcpy(o, bytes, static_cast<size_t>(n));
        return o + n;
    });
}

int32_t euc_put_char(char* out, uint32_t code)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    const auto high = static_cast<char>((code >> 8) & 0xFF);
    const auto low = static_cast<char>(code & 0xFF);
    // Bit 15 clear on a code of 0x80 or more means katakana, of which only the low byte is
    // written: 0x00B1 becomes 8E B1.
    if (!(code & 0x8000)) {
        out[0] = static_cast<char>(EUC_KANA);
        out[1] = low;
        return 2;
    }
    // With bit 15 set, bit 7 picks the code set: 0xA4A2 is written as A4 A2, while 0xB021 falls
    // through to the three-byte form 8F B0 A1.
    if (code & 0x80) {
        out[0] = high;
        out[1] = low;
        return 2;
    }
    out[0] = static_cast<char>(EUC_CODE_SET_3);
    out[1] = high;
    out[2] = static_cast<char>(low | 0x80);
    return 3;
}

// Two JIS rows share one Shift-JIS lead byte. An odd row takes the lower trail bytes, stepping
// over 0x7F, and an even row starts at 0x9F. So 24 22 becomes 82 A0, while 21 5F becomes 81 7E and
// 21 60 becomes 81 80. Both input bytes must have their top bit clear.
void jis_char_to_sjis(unsigned char* pair)
{
    const unsigned j1 = pair[0];
    const unsigned j2 = pair[1];
    pair[0] = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
    pair[1] = static_cast<unsigned char>(j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E));
}

void sjis_char_to_jis(unsigned char* pair)
{
    const unsigned s1 = pair[0];
    const unsigned s2 = pair[1];
    // A trail byte below 0x9F belongs to the odd row of the two that share the lead byte, hence
    // one less. 81 80 gives row (0x11 << 1) - 1 = 0x21 and cell 0x80 - 0x20 = 0x60; 82 A0 gives 24
    // 22.
    const unsigned adjust = s2 < 0x9F ? 1 : 0;
    const unsigned row_offset = s1 < 0xA0 ? 0x70 : 0xB0;
    const unsigned cell_offset = adjust ? (s2 > 0x7F ? 0x20 : 0x1F) : 0x7E;
    pair[0] = static_cast<unsigned char>(((s1 - row_offset) << 1) - adjust);
    pair[1] = static_cast<unsigned char>(s2 - cell_offset);
}

int32_t sjis_to_euc_str(const char* in, char* out, int32_t out_size)
{
    if (!in || !out || out_size < 1)
        return 1;
    auto* p = reinterpret_cast<const unsigned char*>(in);
    int32_t used = 0;
    int32_t result = 0;
    while (*p) {
        unsigned char bytes[2] = {*p, 0};
        int32_t length = 1;
        int32_t consumed = 1;
        // A lead byte just before the terminator fails the trail test, because 0 is below 0x40, so
        // the scan never steps past the end. It is then copied as a single byte.
        if ((in_range(*p, 0x81, 0x9F) || in_range(*p, 0xE0, 0xEF)) && in_range(p[1], 0x40, 0xFC)) {
            bytes[1] = p[1];
            sjis_char_to_jis(bytes);
            bytes[0] |= 0x80;
            bytes[1] |= 0x80;
            length = 2;
            consumed = 2;
        } else if (in_range(*p, 0xA1, 0xDF)) {
            bytes[0] = EUC_KANA;
            bytes[1] = *p;
            length = 2;
        }
        // The terminator keeps its byte.
        if (out_size - 1 - used < length) {
            // Stopping before the copy keeps a two-byte character from being split. With out_size
            // 4 and two such characters, the first is written, one byte is left for the second,
            // and the result is 1.
            result = 1;
            break;
        }
        std::memcpy(out + used, bytes, static_cast<size_t>(length));
        used += length;
        p += consumed;
    }
    out[used] = '\0';
    return result;
}

char* sjis_to_euc_dup(const char* in)
{
    if (!in)
        return nullptr;
    // The worst case is all half-width katakana, where each byte grows to two, so sjis_to_euc_str
    // cannot run out of room here.
    const auto size = static_cast<int32_t>(2 * narrow_length(in) + 1);
    auto* out = static_cast<char*>(getmem(static_cast<size_t>(size)));
    if (out)
        sjis_to_euc_str(in, out, size);
    return out;
}

// Turns a 7-bit JIS pair into the form euc_put_char writes as two bytes: 0x2422 becomes 0xA4A2.
uint32_t code_set_high_bits(uint32_t code)
{
    return code | 0x8080;
}

// Bit 7 is left as it was, and must be clear for euc_put_char to choose code set 3: 0x3021 becomes
// 0xB021, written as 8F B0 A1.
uint32_t code_set_top_bit(uint32_t code)
{
    return code | 0x8000;
}

// ---- Buffers ------------------------------------------------------------------------

const char16_t* strtows_ring(const char* in)
{
    s_ring_counter = (s_ring_counter + 1) % RING_SIZE;
    RingBuffer& buffer = s_ring[s_ring_counter];
    const size_t needed = (in ? narrow_length(in) : 0) + 1;
    if (buffer.capacity < needed) {
        freemem(buffer.text);
        // Slots start at no less than STR_LEN units, so short texts seldom cause a new allocation.
        buffer.capacity = needed > static_cast<size_t>(STR_LEN) ? needed : STR_LEN;
        buffer.text = static_cast<char16_t*>(getmem(buffer.capacity * sizeof(char16_t)));
    }
    // Makes the result an empty text when in is null.
    buffer.text[0] = 0;
    if (in)
        ct_strtows(buffer.text, in);
    return buffer.text;
}

const char* str_ret(const char16_t* in)
{
    s_str_ret[0] = '\0';
    if (!in)
        return s_str_ret;
    const size_t length = std::char_traits<char16_t>::length(in);
    if (length > static_cast<size_t>(STR_LEN))
        dbg_fatal_error_msg("str_ret", "string \"%ws\" is longer than STR_LEN", in);
    // The longest prefix, cut at a whole character, whose narrow form fits.
    size_t keep = length < static_cast<size_t>(STR_LEN) ? length : STR_LEN - 1;
    auto* prefix = static_cast<char16_t*>(getmem((keep + 1) * sizeof(char16_t)));
    auto* narrow = static_cast<char*>(getmem(4 * keep + 1));
    if (!prefix || !narrow) {
        freemem(prefix);
        freemem(narrow);
        return s_str_ret;
    }
    for (;;) {
        std::memcpy(prefix, in, keep * sizeof(char16_t));
        prefix[keep] = 0;
        // A failed conversion shortens the prefix just as an overlong one does. In UTF-8 mode, 100
        // units of three bytes each give 300 bytes, so the loop drops to 86 units, whose 258 bytes
        // and terminator fit in 260.
        if (ct_wstostr(narrow, prefix) && narrow_length(narrow) < static_cast<size_t>(STR_LEN))
            break;
        if (keep == 0) {
            narrow[0] = '\0';
            break;
        }
        keep--;
        // When the dropped unit was the second half of a surrogate pair, its first half must go
        // too.
        if (keep > 0 && prefix[keep - 1] >= 0xD800 && prefix[keep - 1] <= 0xDBFF)
            keep--;
    }
    std::memcpy(s_str_ret, narrow, narrow_length(narrow) + 1);
    freemem(prefix);
    freemem(narrow);
    return s_str_ret;
}

int32_t wcstr_to_cstr_buf(const char16_t* in, char* out, int32_t out_size)
{
    if (!in || !out || out_size <= 0)
        return CT_CONV_BAD_ARGS;
    const size_t length = std::char_traits<char16_t>::length(in);
    char stack_buffer[STACK_CONVERSION_BYTES];
    char* converted = stack_buffer;
    if (length > STACK_CONVERSION_LIMIT) {
        converted = static_cast<char*>(getmem_null(4 * length + 1));
        if (!converted)
            return CT_CONV_NO_MEMORY;
    }
    int32_t result = CT_CONV_OK;
    if (!ct_wstostr(converted, in)) {
        result = CT_CONV_FAILED;
    } else if (narrow_length(converted) >= static_cast<size_t>(out_size)) {
        out[0] = '\0';
        result = CT_CONV_TOO_SMALL;
    } else {
        std::memcpy(out, converted, narrow_length(converted) + 1);
    }
    if (converted != stack_buffer)
        freemem(converted);
    return result;
}

int32_t ct_mbclen(unsigned char first)
{
    if (first < 0x80)
        return 1;
    if (btk_unicode_enabled())
        return (first & 0xE0) == 0xE0 ? 3 : 2;
    // 0x8F is the lead byte of the three-byte form that euc_put_char writes; other bytes from 0x80
    // up count as starting a pair.
    return first == EUC_CODE_SET_3 ? 3 : 2;
}
