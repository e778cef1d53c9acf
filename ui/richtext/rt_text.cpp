// This module implements the text of text nodes: conversion from the
// document's character set, character entities and white space in one
// pass, and the text transforms.
#include <algorithm>
#include <iterator>
#include <string>
#include <cstring>

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_strdup.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/baselib/btk_charset.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Encodings named here.
constexpr int32_t ENCODING_GB2312 = 45;
constexpr int32_t ENCODING_GBK = 51;

// The length is stored with the name, so a lookup can compare against a slice of the text that has
// no terminator of its own. The code is a single UTF-16 unit.
struct Entity {
    const char16_t* name;
    int32_t length;
    char16_t code;
};

// The character entity references, sorted by name in code-unit order.
const Entity s_entities[] = {
#include "ui/richtext/internal/rt_entities.inc"
};

// Gives a negative, zero or positive result in code-unit order, the order the table must be sorted
// in. Where one name is a prefix of the other, the shorter sorts first. Case counts.
int compare_name(const char16_t* a, int32_t a_length, const char16_t* b, int32_t b_length)
{
    const int32_t common = std::min(a_length, b_length);
    for (int32_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return a_length == b_length ? 0 : (a_length < b_length ? -1 : 1);
}

// The character of the entity name [name, name + length), or 0.
char16_t entity_code(const char16_t* name, int32_t length)
{
    const Entity* end = s_entities + std::size(s_entities);
    // The searched value 0 is a dummy, since the comparison takes the name from the capture. The
    // search yields the first entry not below the name, so equality still has to be tested.
    const Entity* found = std::lower_bound(s_entities, end, 0, [&](const Entity& entry, int) {
        return compare_name(entry.name, entry.length, name, length) < 0;
    });
    if (found != end && compare_name(found->name, found->length, name, length) == 0)
        return found->code;
    return 0;
}

// The no-break space (0xA0) is not in this set, so it survives collapsing.
bool is_white(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The terminating zero fails this test, which is what stops the name scan at the end of the text.
bool is_name_char(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hex_value(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character of a reference starting at text[at] ("&..."), and in
// *length the characters it covers; 0 when it is no reference.
char16_t reference_at(const char16_t* text, size_t at, size_t* length)
{
    // The text must be zero-terminated and text[at] must be the '&'. *length is written only on
    // success.
    size_t i = at + 1;
    if (text[i] == '#') {
        ++i;
        const bool hex = text[i] == 'x' || text[i] == 'X';
        if (hex)
            ++i;
        const size_t digits = i;
        uint32_t value = 0;
        while (true) {
            const int digit = hex ? hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
            if (digit < 0)
                break;
            // Clamping at 0x110000 keeps a long digit string from wrapping round to a valid value,
            // as even 16 times the clamp fits 32 bits.
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
            ++i;
        }
        // At least one digit and the ';' are required. Values up to 32 are refused, so "&#32;"
        // stays as written, and so are values that don't fit one unit. For "&#x41;" the value is 4
        // * 16 + 1 = 65 and the length 6.
        if (i == digits || text[i] != ';' || value <= 32 || value > 0xFFFF)
            return 0;
        *length = i + 1 - at;
        return static_cast<char16_t>(value);
    }
    while (is_name_char(text[i]))
        ++i;
    if (i == at + 1 || text[i] != ';')
        return 0;
    const char16_t code = entity_code(text + at + 1, static_cast<int32_t>(i - at - 1));
    if (code != 0)
        *length = i + 1 - at;
    return code;
}


// Upper-cases the first character of every line-break segment.
void capitalise(char16_t* text)
{
    btkUBreakIter* iterator = nullptr;
    if (btk_ubrk_open(&iterator, 0, BTK_BREAK_LINE) != 0 || iterator->SetText(reinterpret_cast<const UChar*>(text)) != 0) {
        btk_ubrk_close(&iterator);
        if (text[0] != 0)
            text[0] = static_cast<char16_t>(btk_towupper(text[0]));
        return;
    }
    // Positions are indexes into text, changed in place one unit for one. A negative position or
    // the terminator ends the loop.
    for (int32_t at = iterator->First(); at >= 0 && text[at] != 0; at = iterator->Next())
        text[at] = static_cast<char16_t>(btk_towupper(text[at]));
    btk_ubrk_close(&iterator);
}

// The whole text mapped (its length may change), as a new text.
char16_t* map_case(char16_t* text, bool upper)
{
    // Takes over text: it is freed once the mapped copy exists, or handed back unchanged when
    // there is no memory. Callers must go on with the returned pointer.
    const size_t length = std::char_traits<char16_t>::length(text);
    // A full mapping writes at most three characters for one.
    auto* mapped = static_cast<char16_t*>(getmem((3 * length + 1) * sizeof(char16_t)));
    if (mapped == nullptr)
        return text;
    if (upper)
        (void)ct_wcs_toupper(text, mapped);
    else
        (void)ct_wcs_tolower(text, mapped);
    freemem(text);
    return mapped;
}

} // namespace

char16_t* _ui_html_to_wide(const char* text, int32_t encoding)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = nullptr;
    if (encoding == ENCODING_GB2312 || encoding == ENCODING_GBK) {
        // The full-width space is written A1 A1 in these tables.
        copy = static_cast<char*>(getmem(length + 1));
        if (copy == nullptr)
            return nullptr;
        std::memcpy(copy, text, length + 1);
        // Writing the bound as i + 1 < length keeps an empty text from wrapping the unsigned
        // length. The extra step after a match keeps a replaced byte out of the next pair.
        for (size_t i = 0; i + 1 < length; ++i) {
            if (static_cast<uint8_t>(copy[i]) == 0xA3 && static_cast<uint8_t>(copy[i + 1]) == 0xA0) {
                copy[i] = static_cast<char>(0xA1);
                copy[i + 1] = static_cast<char>(0xA1);
                ++i;
            }
        }
        text = copy;
    }
    char16_t* wide = nullptr;
    size_t count = 0;
    if (encoding == RT_ENCODING_UTF8) {
        // Bytes that are not UTF-8 read as "?".
        wide = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
        if (wide != nullptr) {
            // Every input byte gives at most one unit, so the room suffices.
            char16_t* write = wide;
            const char* at = text;
            const char* end = text + length;
            while (at < end) {
                (void)btk_u8_to_u16_run_fill(&write, wide + length, &at, end);
                // The run stopped before the end, so one byte becomes "?" and is stepped over,
                // which guarantees progress. The bytes 61 FF 62 give "a?b".
                if (at < end) {
                    *write++ = u'?';
                    ++at;
                }
            }
            *write = 0;
        }
    } else if (encoding > 0 && btk_charset_mbs_to_wide_alloc(&wide, &count, text, length, encoding) != 0) {
        freemem(wide);
        wide = nullptr;
    }
    // An encoding of zero or less, or a failed conversion, falls back to the plain widening. In
    // UTF-8 a null here means no memory, and null is returned.
    if (wide == nullptr && encoding != RT_ENCODING_UTF8)
        wide = strtows_dup(text);
    // Freed only now because text may point into the copy, which the fallback above still reads.
    freemem(copy);
    return wide;
}

// Takes over text and returns either the same buffer or a new one with the old freed. *rtl is only
// ever set to 1, so the caller must initialise it.
char16_t* _ui_html_decode_entities(char16_t* text, int collapse, int32_t* rtl)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::char_traits<char16_t>::length(text);
    char16_t* out = nullptr; // made at the first change
    size_t written = 0;
    for (size_t i = 0; i < length;) {
        const char16_t c = text[i];
        char16_t put = c;
        size_t used = 1;
        if (c == '&') {
            size_t covered = 0;
            if (const char16_t code = reference_at(text, i, &covered)) {
                put = code;
                used = covered;
            }
        } else if (is_white(c)) {
            // When collapsing, a whole run becomes one space: "a \t\nb" gives "a b". Otherwise
            // each character is replaced singly and line feeds stay, so "\r\n" becomes " \n".
            if (collapse != 0) {
                while (i + used < length && is_white(text[i + used]))
                    ++used;
                put = ' ';
            } else if (c != '\n') {
                put = ' ';
            }
        } else if (rtl != nullptr && btk_iswrtl(c) != 0) {
            *rtl = 1;
        }
        // Until something differs, input and output are identical, so the first i units are copied
        // in one go and written starts at i. Each step writes one unit for at least one read, so
        // the input's length is room enough.
        if (out == nullptr && (put != c || used != 1)) {
            out = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
            if (out == nullptr)
                return text;
            std::memcpy(out, text, i * sizeof(char16_t));
            written = i;
        }
        if (out != nullptr)
            out[written++] = put;
        i += used;
    }
    if (out == nullptr)
        return text;
    out[written] = 0;
    freemem(text);
    return out;
}

char16_t* _ui_html_convert_text(const rt_style* style, const char* text, int32_t* rtl)
{
    char16_t* wide = _ui_html_to_wide(text, style->params.encoding);
    if (wide == nullptr)
        return nullptr;
    // Decoding comes before the transforms because entity names are case-sensitive: upper-casing
    // first would turn "&amp;" into "&AMP;". The transforms then also reach the decoded
    // characters.
    wide = _ui_html_decode_entities(wide, style->preformatted == 0, rtl);
    switch (style->text_transform) {
    case 1:
        capitalise(wide);
        break;
    case 2:
        wide = map_case(wide, true);
        break;
    case 3:
        wide = map_case(wide, false);
        break;
    default:
        break;
    }
    return wide;
}
