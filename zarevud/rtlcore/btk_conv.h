// Shared vocabulary of every text conversion: the flags of the buffer forms,
// the step statuses that run converters return, the run state, and the
// tagged-segment reader, writer and cut rule that all conversions share.
// Everything here is stateless and reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Flags of the buffer conversions that take a flags word.
inline constexpr int32_t BTK_CONV_FULL_COUNT = 1;             // on overflow, count on to the whole length needed
inline constexpr int32_t BTK_CONV_NO_TERMINATOR = 2;          // write no terminator; the whole buffer may hold text
inline constexpr int32_t BTK_CONV_RAW_TAGS = 0x40000000;      // tag characters 0x80..0x9F are single raw bytes

// Step statuses of run converters: 0 or positive while all is well.
inline constexpr int32_t BTK_STEP_FULL = -7;        // the output is full
inline constexpr int32_t BTK_STEP_INVALID = -42;    // ill-formed or unmappable input
inline constexpr int32_t BTK_STEP_NO_MEMORY = -12;  // a growth chunk could not be allocated

// State of one conversion, on the outer function's stack.
struct btk_conv_state {
    int32_t status;         // step status, 0 at the start
    uint8_t no_terminator;  // 1: runs may fill the output to its last unit
};

// Tagged segment: 0x01, at most 17 tag characters 0x20..0x9F, 0x02.
inline constexpr int BTK_TAG_MAX_CHARS = 17;
inline constexpr unsigned BTK_TAG_OPEN = 0x01;
inline constexpr unsigned BTK_TAG_CLOSE = 0x02;

// One segment as read from a text: its tag character values and the number of
// source units it spans, opener and closer included.
struct BtkTag {
    uint8_t chars[BTK_TAG_MAX_CHARS];
    int32_t count;
    size_t source_units;
};

// The result code of a step status: -7 is E_BUFFER_OVERFLOW, any other
// negative status E_INVALID_CHAR_SEQUENCE, anything else E_OK.
[[nodiscard]] int32_t btk_conv_status_to_error(int32_t status);

// The host errno value of a negative step status (E2BIG, ENOMEM, EILSEQ).
[[nodiscard]] int btk_conv_status_to_errno(int32_t status);

namespace btk_tag {

// Reads the segment that starts at p (p[0] must be 0x01). In byte text with
// utf8_form a tag character 0x80..0x9F is the pair C2 80..C2 9F, otherwise it
// is one element of that value. False when no segment starts there.
template <class Unit>
[[nodiscard]] inline bool read(const Unit* p, const Unit* end, bool utf8_form, BtkTag& tag)
{
    const Unit* q = p + 1;
    int32_t n = 0;
    while (q < end) {
        unsigned v = static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(*q));
        if (v == BTK_TAG_CLOSE) {
            tag.count = n;
            tag.source_units = static_cast<size_t>(q + 1 - p);
            return true;
        }
        if (n == BTK_TAG_MAX_CHARS) return false;
        if (sizeof(Unit) == 1 && utf8_form && v >= 0x80) {
            if (v != 0xC2 || end - q < 2) return false;
            unsigned second = static_cast<uint8_t>(q[1]);
            if (second < 0x80 || second > 0x9F) return false;
            tag.chars[n++] = static_cast<uint8_t>(second);
            q += 2;
            continue;
        }
        if (v < 0x20 || v > 0x9F) return false;
        tag.chars[n++] = static_cast<uint8_t>(v);
        ++q;
    }
    return false;
}

// Elements one tag character takes in the output.
template <class Unit>
[[nodiscard]] inline size_t char_size(uint8_t v, bool utf8_form)
{
    return (sizeof(Unit) == 1 && utf8_form && v >= 0x80) ? 2 : 1;
}

// Elements the whole segment takes in the output, opener and closer included.
template <class Unit>
[[nodiscard]] inline size_t size(const BtkTag& tag, bool utf8_form)
{
    size_t n = 2;
    for (int32_t i = 0; i < tag.count; ++i) n += char_size<Unit>(tag.chars[i], utf8_form);
    return n;
}

template <class Unit>
inline Unit* put_char(Unit* out, uint8_t v, bool utf8_form)
{
    if (sizeof(Unit) == 1 && utf8_form && v >= 0x80) {
        *out++ = static_cast<Unit>(0xC0 | (v >> 6));
        *out++ = static_cast<Unit>(0x80 | (v & 0x3F));
    } else {
        *out++ = static_cast<Unit>(v);
    }
    return out;
}

// Copies the segment into a bounded output. It is whole when it fits with one
// element left free; otherwise it is cut back to the longest prefix of whole
// characters after which the 0x02 and one element more still fit, and kept only
// when that prefix holds a tag character (never with leave_out, which drops a
// segment that does not fit entirely). Returns true when written whole.
template <class Unit>
[[nodiscard]] inline bool write_bounded(Unit*& out, Unit* out_end, const BtkTag& tag, bool utf8_form, bool leave_out)
{
    size_t room = static_cast<size_t>(out_end - out);
    int32_t keep = tag.count;
    size_t used = size<Unit>(tag, utf8_form);
    if (used + 1 > room) {
        if (leave_out) return false;
        while (keep > 0 && used + 1 > room) used -= char_size<Unit>(tag.chars[--keep], utf8_form);
        if (keep == 0) return false;
    }
    Unit* p = out;
    *p++ = static_cast<Unit>(BTK_TAG_OPEN);
    for (int32_t i = 0; i < keep; ++i) p = put_char(p, tag.chars[i], utf8_form);
    *p++ = static_cast<Unit>(BTK_TAG_CLOSE);
    out = p;
    return keep == tag.count;
}

}  // namespace btk_tag
