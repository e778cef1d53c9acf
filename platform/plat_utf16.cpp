// This module converts between the layer's UTF-16 text and UTF-8 host names.
#include "platform/plat_utf16.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Lies below 0x10000, so each ill-formed byte costs exactly one UTF-16 unit.
constexpr char16_t REPLACEMENT = 0xFFFD;

// Decodes one UTF-8 sequence at text; returns the code point and advances
// text, or REPLACEMENT after one byte when the sequence is ill-formed.
uint32_t decode_utf8(const unsigned char*& text)
{
    const unsigned char lead = *text;
    if (lead < 0x80) {
        ++text;
        return lead;
    }
    int need;
    uint32_t value;
    uint32_t minimum;
    // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
    // them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++text;
        return REPLACEMENT;
    }
    for (int i = 1; i <= need; ++i) {
        // The terminating 0 fails this test too, so a truncated sequence never reads past the end
        // of the string.
        if ((text[i] & 0xC0) != 0x80) {
            // Only the lead is skipped, so the following bytes are decoded afresh: E2 82 41 gives
            // U+FFFD twice, then "A".
            ++text;
            return REPLACEMENT;
        }
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Rejects overlong forms, such as E0 80 80, whose value 0 is below 0x800, and encoded
    // surrogates, such as ED A0 80, which is D800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++text;
        return REPLACEMENT;
    }
    text += need + 1;
    return value;
}

// Units of UTF-16 needed for text, without the terminator.
size_t utf8_to_u16_units(const char* text)
{
    // Counting and writing share decode_utf8, so the count matches what utf8_to_u16_write
    // produces, replacements included.
    size_t units = 0;
    auto p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
        units += decode_utf8(p) >= 0x10000 ? 2 : 1;
    return units;
}

// The caller provides room for the counted units plus the terminator; nothing is checked here.
void utf8_to_u16_write(const char* text, char16_t* out)
{
    auto p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const uint32_t c = decode_utf8(p);
        // The offset above 0x10000 is split into two 10-bit halves: 0x1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(c);
        }
    }
    *out = 0;
}

}  // namespace

size_t plat_u16_length(const char16_t* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

char* plat_u16_to_utf8_dup(const char16_t* text)
{
    if (text == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // The first pass both sizes the output and validates the surrogates, so the second can write
    // without checks.
    size_t bytes = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            // Looking one unit ahead stays within the text, since the terminator at worst is read
            // and is no low surrogate.
            bytes += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Detected before the allocation, so there is nothing to free.
            errno = EILSEQ;
            return nullptr;
        } else {
            bytes += 3;
        }
    }
    auto out = static_cast<char*>(std::malloc(bytes + 1));
    if (out == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    char* p = out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        // The first pass has established that a low surrogate follows every high one.
        if (c >= 0xD800 && c <= 0xDBFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // The lead byte carries the top bits and each later byte six more: 0x20AC becomes E2 82
        // AC.
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *p = 0;
    return out;
}

char16_t* plat_utf8_to_u16_dup(const char* text)
{
    if (text == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const size_t units = utf8_to_u16_units(text);
    auto out = static_cast<char16_t*>(std::malloc((units + 1) * sizeof(char16_t)));
    if (out == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    utf8_to_u16_write(text, out);
    return out;
}

size_t plat_utf8_to_u16_buf(const char* text, char16_t* buffer, size_t capacity)
{
    const size_t units = utf8_to_u16_units(text);
    // Strictly less leaves room for the terminator: 3 units need a capacity of 4. With capacity 0
    // the buffer is never touched, so such a call just measures.
    if (units < capacity)
        utf8_to_u16_write(text, buffer);
    return units;
}

PlatU8Path::~PlatU8Path()
{
    // The deleted copy operations leave one owner for the text; after a failed conversion this
    // frees null, which does nothing.
    std::free(m_text);
}
