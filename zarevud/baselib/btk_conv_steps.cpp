// UTF primitives, the EUC-JP code, safe-mode decoders and the UTF-8 tag copiers.
#include "zarevud/baselib/btk_conv_steps.h"

#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/baselib/internal/utf_codec.h"

namespace {

bool is_high(char32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool is_low(char32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// UTF-8 of one UTF-16 character (one unit, or a valid pair) into out[4].
int32_t encode_utf8(char* out, const char16_t* units, int32_t count)
{
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A single unit must not be a surrogate;
    // safe_decode refuses, drops or replaces those before it calls put().
    char32_t cp = count == 2 ? 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u) : units[0];
    // ASCII is handled here because btk_cp_to_utf8 has no one-byte form.
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    return btk_cp_to_utf8(out, cp, 4);
}

}  // namespace

int32_t btk_utf16_to_utf8(char* out, size_t room, char16_t unit, char16_t next)
{
    // The pair is checked before the room, so a bad surrogate is reported as invalid even when the
    // output is full. For a unit that is no surrogate, next is ignored.
    if (is_low(unit) || (is_high(unit) && !is_low(next))) return BTK_STEP_INVALID;
    if (is_high(unit)) {
        if (room < 4) return BTK_STEP_FULL;
        return btk_cp_to_utf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (next - 0xDC00u), room);
    }
    return btk_cp_to_utf8(out, unit, room);
}

int32_t btk_cp_to_utf16(char16_t* out, char32_t code_point, size_t room)
{
    if (is_high(code_point) || is_low(code_point) || code_point > 0x10FFFF) return BTK_STEP_INVALID;
    if (code_point < 0x10000) {
        if (room < 1) return BTK_STEP_FULL;
        out[0] = static_cast<char16_t>(code_point);
        return 1;
    }
    if (room < 2) return BTK_STEP_FULL;
    // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 in the same addition. For U+1F600
    // the shift gives 0x7D, hence D83D, and the low ten bits 0x200 give DE00.
    out[0] = static_cast<char16_t>(0xD7C0 + (code_point >> 10));
    out[1] = static_cast<char16_t>(0xDC00 | (code_point & 0x3FF));
    return 2;
}

int32_t btk_cp_to_utf8(char* out, char32_t code_point, size_t room)
{
    if (is_high(code_point) || is_low(code_point) || code_point > 0x10FFFF) return BTK_STEP_INVALID;
    auto* p = reinterpret_cast<uint8_t*>(out);
    // Values below 0x80 would also come here and get an overlong form, so callers must write ASCII
    // themselves. U+00E9 becomes C3 A9.
    if (code_point < 0x800) {
        if (room < 2) return BTK_STEP_FULL;
        p[0] = static_cast<uint8_t>(0xC0 | (code_point >> 6));
        p[1] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        if (room < 3) return BTK_STEP_FULL;
        p[0] = static_cast<uint8_t>(0xE0 | (code_point >> 12));
        p[1] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
        p[2] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
        return 3;
    }
    if (room < 4) return BTK_STEP_FULL;
    p[0] = static_cast<uint8_t>(0xF0 | (code_point >> 18));
    p[1] = static_cast<uint8_t>(0x80 | ((code_point >> 12) & 0x3F));
    p[2] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
    p[3] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    return 4;
}

int32_t btk_utf8_decode(char32_t* code_point, const char* in, size_t length)
{
    // Lead bytes below 0xC2 are ASCII, continuation bytes, or the overlong leads C0 and C1. ASCII
    // therefore counts as invalid here, and callers must take it out first. *code_point is written
    // on success only.
    if (!in || length == 0 || static_cast<uint8_t>(in[0]) < 0xC2) return BTK_STEP_INVALID;
    auto p = reinterpret_cast<const uint8_t*>(in);
    char32_t cp = 0;
    ptrdiff_t used = btk_utf::decode_u8_char(p, length, cp);
    if (used < 0) return BTK_STEP_INVALID;
    *code_point = cp;
    return static_cast<int32_t>(used);
}

int32_t btk_eucjp_code(uint16_t* out, const uint8_t* bytes, int32_t length)
{
    if (length < 1 || length > 3) return BTK_STEP_INVALID;
    const uint8_t lead = bytes[0];
    // Bit 7 of the result separates the two-byte sets: B0 A1 gives B0A1 with bits 15 and 7 set,
    // while 8F B0 A1 gives B021 with bit 7 clear. When the length does not suit the lead, a single
    // byte is returned as the code.
    if (lead == 0x8E) {
        // Half-width katakana: the byte after the lead.
        *out = length == 2 ? static_cast<uint16_t>(bytes[1] | 0x80) : bytes[length - 1];
    } else if (lead == 0x8F && length > 1) {
        // JIS X 0212: two more bytes, the second marked by bit 15.
        *out = length == 2 ? bytes[1] : static_cast<uint16_t>((bytes[1] << 8) | (bytes[2] & 0x7F) | 0x8000);
    } else {
        *out = length == 2 ? static_cast<uint16_t>((lead << 8) | bytes[1] | 0x8080) : lead;
    }
    return 0;
}

// ---- Safe-mode decoders ----

namespace {

// Outputs of the decoders: put() takes one character (one unit or a pair) whole
// and answers 0, BTK_STEP_FULL or BTK_STEP_NO_MEMORY.
struct BoundedUtf8 {
    // A reference to the caller's own position, so what put() writes moves it directly.
    char*& pos;
    char* end;
    int32_t put(const char16_t* units, int32_t count)
    {
        char bytes[4];
        int32_t n = encode_utf8(bytes, units, count);
        // The comparison keeps one byte for the terminator: a three-byte character needs four
        // free. Nothing is written when it does not fit, so a character is not cut.
        if (end - pos <= n) return BTK_STEP_FULL;
        for (int32_t i = 0; i < n; ++i) *pos++ = bytes[i];
        return 0;
    }
};

struct BoundedWide {
    char16_t*& pos;
    char16_t* end;
    int32_t put(const char16_t* units, int32_t count)
    {
        // As in BoundedUtf8, one unit stays free, so a pair needs room for three.
        if (end - pos <= count) return BTK_STEP_FULL;
        for (int32_t i = 0; i < count; ++i) *pos++ = units[i];
        return 0;
    }
};

struct ChunkedUtf8 {
    btkTextChunks* buf;
    char*& pos;
    char*& end;
    int32_t put(const char16_t* units, int32_t count)
    {
        char bytes[4];
        int32_t n = encode_utf8(bytes, units, count);
        for (int32_t i = 0; i < n; ++i) {
            // Also true when both pointers are null, so an output without a chunk fetches its
            // first one here. A character may be split across two chunks.
            if (pos == end) {
                pos = buf->NextChunk();
                if (!pos) {
                    // Both pointers are null after a failure, so they still compare equal and do
                    // not describe a stale chunk.
                    end = nullptr;
                    return BTK_STEP_NO_MEMORY;
                }
                end = pos + buf->size;
            }
            *pos++ = bytes[i];
        }
        return 0;
    }
};

struct ChunkedWide {
    btk_wbuf* buf;
    char16_t*& pos;
    char16_t*& end;
    int32_t put(const char16_t* units, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            // The same scheme as in ChunkedUtf8; the halves of a pair may land in different
            // chunks.
            if (pos == end) {
                pos = btk_wbuf_next_chunk(buf);
                if (!pos) {
                    end = nullptr;
                    return BTK_STEP_NO_MEMORY;
                }
                end = pos + buf->capacity;
            }
            *pos++ = units[i];
        }
        return 0;
    }
};

struct CountUtf8 {
    size_t* n;
    int32_t put(const char16_t* units, int32_t count)
    {
        // Encoding into a throwaway buffer keeps the count equal to what the UTF-8 outputs write.
        char bytes[4];
        *n += static_cast<size_t>(encode_utf8(bytes, units, count));
        return 0;
    }
};

struct CountWide {
    size_t* n;
    int32_t put(const char16_t*, int32_t count)
    {
        *n += static_cast<size_t>(count);
        return 0;
    }
};

// The unit of the triplet at p, or -1 when no whole triplet starts there.
template <class In>
int32_t read_triplet(const In* p, const In* end)
{
    if (end - p < 3) return -1;
    // Going through the unsigned type keeps a char of 0x80 and above from turning into a huge
    // value by sign extension.
    int v1 = btk_safemode_letter_value(static_cast<uint32_t>(static_cast<std::make_unsigned_t<In>>(p[0])));
    int v2 = btk_safemode_letter_value(static_cast<uint32_t>(static_cast<std::make_unsigned_t<In>>(p[1])));
    int v3 = btk_safemode_letter_value(static_cast<uint32_t>(static_cast<std::make_unsigned_t<In>>(p[2])));
    // The first letter carries the top six bits and may exceed 31, the other two carry five bits
    // each. D83D is 54, 1, 29, since 54 * 1024 + 1 * 32 + 29 = 55357.
    if (v1 < 0 || v2 < 0 || v2 >= 32 || v3 < 0 || v3 >= 32) return -1;
    return (v1 << 10) | (v2 << 5) | v3;
}

// What a lone surrogate does to a decoding: the conversion engine refuses
// it (a high one in the last triplet is dropped), the streaming converter
// writes U+FFFD for it and goes on.
enum class LoneSurrogate { Refuse, Replace };

template <class In, class Out>
int32_t safe_decode(const In** in_ref, const In* end, Out out, LoneSurrogate lone = LoneSurrogate::Refuse)
{
    static const char16_t replacement = 0xFFFD;
    const In* in = *in_ref;
    int32_t status = 0;
    for (;;) {
        // The end of the letters is the normal way out, with status 0; one or two letters left
        // over stay unread for the caller.
        int32_t first = read_triplet(in, end);
        if (first < 0) break;
        // Characters put before this one are not taken back, so a caller that wants the sequence
        // as plain text must restore its own output position.
        if (first <= static_cast<int32_t>(BTK_TAG_CLOSE)) {
            status = BTK_SAFE_NOT_DECODED;
            break;
        }
        char16_t units[2] = {static_cast<char16_t>(first), 0};
        int32_t count = 1;
        int32_t second = -1;
        // A high surrogate needs its partner from the next triplet; second stays -1 when there is
        // none.
        if (is_high(units[0])) second = read_triplet(in + 3, end);
        const bool lone_low = is_low(static_cast<char32_t>(first));
        const bool lone_high = is_high(units[0]) && (second < 0 || !is_low(static_cast<char32_t>(second)));
        if (lone_low || lone_high) {
            if (lone == LoneSurrogate::Replace) {
                // One triplet is passed over, not two, so what follows a lone high surrogate is
                // read again on its own: D83D then 0041 gives U+FFFD and A.
                status = out.put(&replacement, 1);
                if (status < 0) break;
                in += 3;
                continue;
            }
            // The dropped surrogate is consumed without output and the status stays 0; in the
            // other cases the input stays at the offending triplet.
            if (lone_high && second < 0)
                in += 3;
            else
                status = BTK_STEP_INVALID;
            break;
        }
        if (second >= 0) {
            units[1] = static_cast<char16_t>(second);
            count = 2;
        }
        status = out.put(units, count);
        // The input moves after a successful put alone, by 3 or 6 letters, so on a full output it
        // still stands at the character that did not fit.
        if (status < 0) break;
        in += 3 * count;
    }
    *in_ref = in;
    return status;
}

}  // namespace

int32_t btk_safe_decode_to_utf8(char** out, char* out_end, const char** in, const char* in_end)
{
    return safe_decode(in, in_end, BoundedUtf8{*out, out_end});
}

int32_t btk_safe_decode_to_utf8_chunks(btkTextChunks* buf, char** pos, char** chunk_end, const char** in,
                                       const char* in_end)
{
    return safe_decode(in, in_end, ChunkedUtf8{buf, *pos, *chunk_end});
}

int32_t btk_safe_count_utf8(size_t* n, const char** in, const char* in_end)
{
    return safe_decode(in, in_end, CountUtf8{n});
}

int32_t btk_safe_decode_to_wide(char16_t** out, char16_t* out_end, const char** in, const char* in_end)
{
    return safe_decode(in, in_end, BoundedWide{*out, out_end});
}

int32_t btk_safe_decode_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end, const char** in,
                                       const char* in_end)
{
    return safe_decode(in, in_end, ChunkedWide{buf, *pos, *chunk_end});
}

int32_t btk_safe_count_wide(size_t* n, const char** in, const char* in_end)
{
    return safe_decode(in, in_end, CountWide{n});
}

int32_t btk_safe_decode_wide_to_wide(char16_t** out, char16_t* out_end, const char16_t** in,
                                     const char16_t* in_end)
{
    // The same decoder instantiated for UTF-16 input; the letters are simply 16-bit units here.
    return safe_decode(in, in_end, BoundedWide{*out, out_end});
}

int32_t btk_safe_decode_wide_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end,
                                            const char16_t** in, const char16_t* in_end)
{
    return safe_decode(in, in_end, ChunkedWide{buf, *pos, *chunk_end});
}

int32_t btk_safe_count_wide_to_wide(size_t* n, const char16_t** in, const char16_t* in_end)
{
    return safe_decode(in, in_end, CountWide{n});
}

int32_t btk_safe_decode_stream(char16_t** out, char16_t* out_end, const char** in, const char* in_end)
{
    return safe_decode(in, in_end, BoundedWide{*out, out_end}, LoneSurrogate::Replace);
}

// ---- Tagged segments ----

bool btk_tag_utf8_to_mbs(char** out, char* out_end, const char* seg, const char* seg_end)
{
    BtkTag tag;
    // A segment that cannot be read writes nothing and still answers true; false is left to mean
    // that the output was cut.
    if (!btk_tag::read(seg, seg_end, true, tag)) return true;
    return btk_tag::write_bounded(*out, out_end, tag, false, false);
}

bool btk_tag_utf8_to_wide(char16_t** out, char16_t* out_end, const char* seg, const char* seg_end)
{
    BtkTag tag;
    if (!btk_tag::read(seg, seg_end, true, tag)) return true;
    return btk_tag::write_bounded(*out, out_end, tag, false, false);
}

size_t btk_tag_mbs_utf8_length(const char* seg, const char* seg_end)
{
    size_t n = seg < seg_end ? 1 : 0;
    // A native byte counts as the code point of the same value, so 0xFF takes two bytes in UTF-8.
    // Five bytes of which the last two are 0x80 or above give 1 + 1 + 1 + 2 + 2 = 7.
    for (const char* p = seg + 1; p < seg_end; ++p) n += static_cast<uint8_t>(*p) < 0x80 ? 1 : 2;
    return n;
}
