// The buffer and C-library forms of the UTF-8 and UTF-16 conversions, the
// one-character converter and the byte-order marks.
#include "zarevud/baselib/btk_utf.h"

#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/baselib/internal/chunk_sinks.h"
#include "zarevud/baselib/internal/utf_codec.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv_scan.h"
#include "zarevud/rtlcore/btk_wbuf.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The two directions as objects. The buffer, C-library and allocating forms hand one of them to
// the same btk_scan templates, so both directions share one set of scanning rules. They are shared
// by all callers and must carry nothing over from one conversion to the next.
btk_utf::Utf8ToWide s_to_wide;
btk_utf::WideToUtf8 s_to_utf8;

// The flag is negative: tagged segments are recognised unless BTK_CONV_RAW_TAGS is set. Flags of 0
// therefore give true, the value the plain forms pass as a literal.
bool utf8_tags(int32_t flags)
{
    return (flags & BTK_CONV_RAW_TAGS) == 0;
}

}  // namespace

int32_t btk_utf8_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src, size_t src_len)
{
    return btk_scan::buffer_form(s_to_wide, dst, dst_size, count, src, src_len, 0, true);
}

// The flags go down whole, and the tag choice goes beside them as a bool of its own; with flags 0
// this is exactly the plain form.
int32_t btk_utf8_to_wide_buf_ex(char16_t* dst, size_t dst_size, size_t* count, const char* src, size_t src_len,
                                int32_t flags)
{
    return btk_scan::buffer_form(s_to_wide, dst, dst_size, count, src, src_len, flags, utf8_tags(flags));
}

int32_t btk_wide_to_utf8_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len)
{
    return btk_scan::buffer_form(s_to_utf8, dst, dst_size, count, src, src_len, 0, true);
}

int32_t btk_wide_to_utf8_buf_ex(char* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len,
                                int32_t flags)
{
    return btk_scan::buffer_form(s_to_utf8, dst, dst_size, count, src, src_len, flags, utf8_tags(flags));
}

size_t btk_utf8_mbstowcs(char16_t* dst, const char* src, size_t size)
{
    return btk_scan::crt_form(s_to_wide, dst, src, size, true);
}

size_t btk_utf8_wcstombs(char* dst, const char16_t* src, size_t size)
{
    return btk_scan::crt_form(s_to_utf8, dst, src, size, true);
}

int32_t btk_utf8_char_to_wide(char16_t* out, size_t room, const char* src, size_t src_len)
{
    // Null, no bytes and NUL all answer 0 and leave out unwritten, so a caller that must tell them
    // apart has to look at the source itself.
    if (!src || src_len == 0 || src[0] == 0) return 0;
    auto lead = static_cast<uint8_t>(src[0]);
    if (lead < 0x80) {
        if (room < 1) return BTK_STEP_FULL;
        out[0] = lead;
        return 1;
    }
    char32_t cp = 0;
    auto in = reinterpret_cast<const uint8_t*>(src);
    // Decoding comes before the room checks, so an ill-formed sequence is reported as such even
    // when out has no room.
    ptrdiff_t used = btk_utf::decode_u8_char(in, src_len, cp);
    if (used < 0) return BTK_STEP_INVALID;
    if (cp < 0x10000) {
        if (room < 1) return BTK_STEP_FULL;
        out[0] = static_cast<char16_t>(cp);
    } else {
        if (room < 2) return BTK_STEP_FULL;
        // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset already shifted right by
        // ten. U+1F600 shifted is 0x7D and gives 0xD83D; its low ten bits, 0x200, give 0xDE00.
        out[0] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
        out[1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
    // The answer counts source bytes, not units: a four-byte character returns 4 after writing two
    // units.
    return static_cast<int32_t>(used);
}

namespace {

// Only the first length bytes belong to the mark. The zeros after them are padding, except in the
// UTF-32 rows, where all four bytes count.
struct Bom {
    int32_t kind;
    uint8_t bytes[4];
    size_t length;
};

// Order matters for detection: the UTF-32 little-endian mark begins with the
// UTF-16 little-endian one.
constexpr Bom s_marks[] = {
    {1, {0xEF, 0xBB, 0xBF, 0}, 3},
    {3, {0xFE, 0xFF, 0, 0}, 2},
    {4, {0xFF, 0xFE, 0x00, 0x00}, 4},
    {2, {0xFF, 0xFE, 0, 0}, 2},
    {5, {0x00, 0x00, 0xFE, 0xFF}, 4},
};

}  // namespace

size_t btk_detect_bom(int32_t* kind, const void* data, size_t length)
{
    if (!data || length < 2) return 0;
    for (const Bom& mark : s_marks) {
        // The length test comes first so that memcmp stays inside the data. FF FE 00 with three
        // bytes skips the UTF-32 row and is found as UTF-16LE; with a fourth byte of 0 it is
        // UTF-32LE.
        if (length >= mark.length && std::memcmp(data, mark.bytes, mark.length) == 0) {
            if (kind) *kind = mark.kind;
            return mark.length;
        }
    }
    return 0;
}

size_t btk_write_bom(void* buffer, size_t size, int32_t kind)
{
    if (!buffer) return 0;
    for (const Bom& mark : s_marks) {
        if (mark.kind != kind) continue;
        // A mark is written whole or not at all; a short buffer stays untouched.
        if (size < mark.length) return 0;
        std::memcpy(buffer, mark.bytes, mark.length);
        return mark.length;
    }
    return 0;
}

// ---- Allocating and duplicating forms ----

namespace {

using WideSink = btk_sink::Wide;
using ByteSink = btk_sink::Bytes;

// The result of the growing scan: E_NO_MEMORY when the join failed (an empty
// string is the result), else E_INVALID_CHAR_SEQUENCE when an ill-formed
// sequence stopped the scan (the prefix is the result), else E_OK.
int32_t alloc_result(bool failed, int32_t step)
{
    if (failed) return E_NO_MEMORY;
    return step == BTK_STEP_INVALID ? E_INVALID_CHAR_SEQUENCE : E_OK;
}

int32_t utf8_to_wide_alloc(char16_t** result, size_t* count, const char* src, size_t src_len, bool tags)
{
    size_t local = 0;
    // The steps below need a place for the count even when the caller wants none.
    size_t& n = count ? *count : local;
    if (!result) return btk_scan::buffer_form(s_to_wide, nullptr, 0, &n, src, src_len, 0, tags);
    // A true answer means that the result and the count are already settled and no scan is needed.
    if (btk_scan::alloc_settled(result, src, src_len, n)) return E_OK;
    btk_wbuf buf;
    btk_wbuf_init(&buf);
    // The scan starts in the buffer's built-in first chunk. As it moves on, the sink carries the
    // current position and chunk end, which is why the join takes them from the sink and not from
    // buf.
    WideSink sink{&buf, buf.first, buf.first + BTK_WBUF_FIRST};
    const char* in = src;
    int32_t step = btk_scan::to_sink(s_to_wide, sink, in, btk_scan::source_end(src, src_len), tags);
    bool failed = false;
    *result = btk_wbuf_finish(&buf, &n, sink.pos, sink.end, &failed, 0);
    // The chunks may go only after the join has read them.
    btk_wbuf_reset(&buf);
    // The step is looked at only now, so an ill-formed sequence still leaves its converted prefix
    // in *result.
    return alloc_result(failed, step);
}

}  // namespace

int32_t btk_utf8_to_wide_alloc(char16_t** result, size_t* count, const char* src, size_t src_len)
{
    return utf8_to_wide_alloc(result, count, src, src_len, true);
}

int32_t btk_utf8_to_wide_alloc_ex(char16_t** result, size_t* count, const char* src, size_t src_len, int32_t flags)
{
    return utf8_to_wide_alloc(result, count, src, src_len, utf8_tags(flags));
}

int32_t btk_wide_to_utf8_alloc(char** result, size_t* count, const char16_t* src, size_t src_len)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    if (!result) return btk_scan::buffer_form(s_to_utf8, nullptr, 0, &n, src, src_len, 0, true);
    if (btk_scan::alloc_settled(result, src, src_len, n)) return E_OK;
    btkTextChunks chunks;
    // The same path as in the other direction, with btkTextChunks in place of btk_wbuf: scan into
    // the chunks, join with Detach, then Release.
    ByteSink sink{&chunks, chunks.first, chunks.first + chunks.size};
    const char16_t* in = src;
    int32_t step = btk_scan::to_sink(s_to_utf8, sink, in, btk_scan::source_end(src, src_len), true);
    bool failed = false;
    *result = chunks.Detach(&n, sink.pos, sink.end, &failed, 0);
    chunks.Release();
    return alloc_result(failed, step);
}

namespace {

// errno of a duplicate: 0, ENOMEM or EILSEQ.
int errno_of(int32_t code)
{
    if (code == E_NO_MEMORY) return ENOMEM;
    // Every failure other than lack of memory is reported as EILSEQ.
    return code == E_OK ? 0 : EILSEQ;
}

}  // namespace

char16_t* btk_utf8_to_wide_dup(const char* text)
{
    if (!text) return nullptr;
    // An empty text returns here and skips the errno assignment below.
    if (!text[0]) return btk_scan::new_empty_string<char16_t>();
    char16_t* result = nullptr;
    int32_t code = btk_utf8_to_wide_alloc(&result, nullptr, text, std::strlen(text));
    // errno is set on success too, to 0. As the result may be a prefix or an empty string, errno
    // is what tells the caller whether the copy is complete.
    errno = errno_of(code);
    return result;
}

char* btk_wide_to_utf8_dup(const char16_t* text)
{
    if (!text) return nullptr;
    if (!text[0]) return btk_scan::new_empty_string<char>();
    char* result = nullptr;
    int32_t code = btk_wide_to_utf8_alloc(&result, nullptr, text, std::char_traits<char16_t>::length(text));
    errno = errno_of(code);
    return result;
}

int32_t btk_u8_to_u16_run_grow(btk_wbuf* buf, char16_t** out, char16_t** chunk_end, const char** in,
                               const char* in_end)
{
    // The sink works on copies of the caller's output position and chunk end. Both are written
    // back whatever the status, so the caller can go on, or join what was written, after a failure
    // as well.
    WideSink sink{buf, *out, *chunk_end};
    int32_t status = btk_utf::u8_to_u16_grow<false>(sink, *in, in_end);
    *out = sink.pos;
    *chunk_end = sink.end;
    return status;
}

int32_t btk_u16_to_u8_run_grow(btkTextChunks* buf, char** out, char** chunk_end, const char16_t** in,
                               const char16_t* in_end)
{
    ByteSink sink{buf, *out, *chunk_end};
    int32_t status = btk_utf::u16_to_u8_grow<false>(sink, *in, in_end);
    *out = sink.pos;
    *chunk_end = sink.end;
    return status;
}
