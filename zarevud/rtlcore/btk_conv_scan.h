// The scanning loop shared by the conversions between a multibyte text and
// 16-bit wide text: plain text goes through a codec's run converter, tagged
// segments are copied unconverted. The buffer, counting, growing and C-library
// forms all use it. Stateless; the codec decides how characters convert.
//
// A codec object provides:
//   using In, Out;                 source and destination units
//   run(out, out_end, in, end, reserve) -> step status
//       converts plain text and stops before a NUL or 0x01 unit or at end;
//       a character written directly needs its units and `reserve` more
//   run_count(n, in, end) -> step status: the same, adding to n instead
//   run_grow(sink, in, end) -> step status (only for the growing form)
// A sink for the growing form has `Out* pos`, `Out* end` and `bool grow()`,
// which moves pos/end to the next chunk and answers false when none can be had.
// A codec with a `raw_tags_out` member that is set writes tag characters
// 0x80..0x9F as single raw elements whatever form it reads them in.
#pragma once

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cerrno>
#include <cstdint>
#include <string>

namespace btk_scan {

// The end of a source of `length` units. A length that reaches past the end
// of the address space, (size_t)-1 above all, means "up to the terminator":
// adding it to the start would wrap around to before the source.
template <class In>
[[nodiscard]] const In* source_end(const In* src, size_t length)
{
    const size_t room = (UINTPTR_MAX - reinterpret_cast<uintptr_t>(src)) / sizeof(In);
    return length <= room ? src + length : src + std::char_traits<In>::length(src);
}

// The end of the plain text at in: its first NUL or 0x01, where a scan takes
// over; for codecs whose run converter needs the run's end first.
template <class Unit>
[[nodiscard]] const Unit* plain_end(const Unit* in, const Unit* end)
{
    while (in < end && *in != 0 && *in != static_cast<Unit>(BTK_TAG_OPEN)) ++in;
    return in;
}

// A new empty string from btk_malloc (null when even that fails): what an
// allocating form answers for an empty source or after a failed allocation.
template <class Unit>
[[nodiscard]] Unit* new_empty_string()
{
    auto* text = static_cast<Unit*>(btk_malloc(sizeof(Unit)));
    if (text) text[0] = 0;
    return text;
}

// The checks of every allocating form before it converts: true when the form
// is done, with the count 0 and its result null for a null source or a new
// empty string for an empty one.
template <class In, class Out>
[[nodiscard]] bool alloc_settled(Out** result, const In* src, size_t length, size_t& n)
{
    n = 0;
    if (!src) {
        *result = nullptr;
        return true;
    }
    if (length == 0 || src[0] == 0) {
        *result = new_empty_string<Out>();
        return true;
    }
    return false;
}

// The result code of a conversion whose state keeps a step status: a failing
// step is kept there unless an earlier failure already is.
[[nodiscard]] inline int32_t step_result(int32_t* status, int32_t step)
{
    if (step < 0 && *status == 0) *status = step;
    return btk_conv_status_to_error(*status);
}

// Whether the codec writes tag characters in their UTF-8 form.
template <class C>
[[nodiscard]] bool tags_out_utf8(const C& codec, bool utf8_tags)
{
    if constexpr (requires { codec.raw_tags_out; })
        return utf8_tags && !codec.raw_tags_out;
    else
        return utf8_tags;
}

struct Mode {
    bool utf8_tags;      // tag characters 0x80..0x9F of the byte side are two-byte UTF-8
    bool no_terminator;  // runs and direct characters may fill the buffer to its end
    bool full_count;     // a segment that does not fit whole is left out
};

// Converts into [out, out_end); both cursors stand after what was handled.
template <class C>
[[nodiscard]] int32_t to_buffer(C& codec, typename C::Out*& out, typename C::Out* out_end,
                                const typename C::In*& in, const typename C::In* end, const Mode& mode)
{
    const ptrdiff_t reserve = mode.no_terminator ? 0 : 1;
    for (;;) {
        int32_t status = codec.run(out, out_end, in, end, reserve);
        if (status < 0) return status;
        if (in == end || *in == 0) return 0;
        BtkTag tag;
        if (btk_tag::read(in, end, mode.utf8_tags, tag)) {
            if (!btk_tag::write_bounded(out, out_end, tag, tags_out_utf8(codec, mode.utf8_tags), mode.full_count))
                return BTK_STEP_FULL;
            in += tag.source_units;
        } else {
            if (out_end - out <= reserve) return BTK_STEP_FULL;
            *out++ = static_cast<typename C::Out>(BTK_TAG_OPEN);
            ++in;
        }
    }
}

// Adds to n the length the conversion of [in, end) needs, terminator excluded.
template <class C>
[[nodiscard]] int32_t count(C& codec, size_t& n, const typename C::In*& in, const typename C::In* end,
                            bool utf8_tags)
{
    for (;;) {
        int32_t status = codec.run_count(n, in, end);
        if (status < 0) return status;
        if (in == end || *in == 0) return 0;
        BtkTag tag;
        if (btk_tag::read(in, end, utf8_tags, tag)) {
            n += btk_tag::size<typename C::Out>(tag, tags_out_utf8(codec, utf8_tags));
            in += tag.source_units;
        } else {
            ++n;
            ++in;
        }
    }
}

// Converts into a growing sink; nothing overflows, so segments are never cut.
template <class C, class Sink>
[[nodiscard]] int32_t to_sink(C& codec, Sink& sink, const typename C::In*& in, const typename C::In* end,
                              bool utf8_tags)
{
    using Out = typename C::Out;
    auto put = [&sink](unsigned v) {
        if (sink.pos == sink.end && !sink.grow()) return false;
        *sink.pos++ = static_cast<Out>(v);
        return true;
    };
    for (;;) {
        int32_t status = codec.run_grow(sink, in, end);
        if (status < 0) return status;
        if (in == end || *in == 0) return 0;
        BtkTag tag;
        if (!btk_tag::read(in, end, utf8_tags, tag)) {
            if (!put(BTK_TAG_OPEN)) return BTK_STEP_NO_MEMORY;
            ++in;
            continue;
        }
        const bool out_utf8 = tags_out_utf8(codec, utf8_tags);
        bool ok = put(BTK_TAG_OPEN);
        for (int32_t i = 0; ok && i < tag.count; ++i) {
            Out pair[2];
            Out* stop = btk_tag::put_char(pair, tag.chars[i], out_utf8);
            for (Out* p = pair; ok && p < stop; ++p) ok = put(static_cast<unsigned>(*p));
        }
        if (!ok || !put(BTK_TAG_CLOSE)) return BTK_STEP_NO_MEMORY;
        in += tag.source_units;
    }
}

// The scan of a buffer conversion over a non-empty source: into dst of `size`
// units (size above 0), or only measuring without dst. Writes the terminator
// unless told not to, sets n and returns the step status.
template <class C>
[[nodiscard]] int32_t convert(C& codec, typename C::Out* dst, size_t size, size_t& n, const typename C::In* src,
                              const typename C::In* end, int32_t flags, bool utf8_tags)
{
    const typename C::In* in = src;
    n = 0;
    if (!dst) return count(codec, n, in, end, utf8_tags);
    typename C::Out* out = dst;
    const Mode mode{utf8_tags, (flags & BTK_CONV_NO_TERMINATOR) != 0, (flags & BTK_CONV_FULL_COUNT) != 0};
    int32_t status = to_buffer(codec, out, dst + size, in, end, mode);
    if (!mode.no_terminator) *out = 0;
    n = static_cast<size_t>(out - dst);
    if (status == BTK_STEP_FULL && mode.full_count) {
        int32_t rest = count(codec, n, in, end, utf8_tags);
        if (rest < 0) status = rest;
    }
    return status;
}

// The checks of every buffer form before it converts: true when the form is
// done (empty source, or a buffer of size 0) with *result set.
template <class In, class Out>
[[nodiscard]] bool settled_early(Out* dst, size_t size, size_t& n, const In* src, size_t length, int32_t flags,
                                 int32_t* result)
{
    if (!src || length == 0 || src[0] == 0) {
        if (!(flags & BTK_CONV_NO_TERMINATOR) && dst && size > 0) dst[0] = 0;
        n = 0;
        *result = E_OK;
        return true;
    }
    if (dst && size == 0) {
        n = 0;
        *result = E_INVALID_ARG;
        return true;
    }
    return false;
}

// The buffer form: into dst of `size` units, or only measuring without dst.
template <class C>
[[nodiscard]] int32_t buffer_form(C& codec, typename C::Out* dst, size_t size, size_t* count_out,
                                  const typename C::In* src, size_t length, int32_t flags, bool utf8_tags)
{
    size_t local = 0;
    size_t& n = count_out ? *count_out : local;
    int32_t result = 0;
    if (settled_early(dst, size, n, src, length, flags, &result)) return result;
    return btk_conv_status_to_error(convert(codec, dst, size, n, src, source_end(src, length), flags, utf8_tags));
}

// The C-library form of mbstowcs and wcstombs over a NUL-terminated source:
// the units written (n when the text filled or overflowed dst), the length
// needed without dst, or (size_t)-1 with errno on an ill-formed sequence.
template <class C>
[[nodiscard]] size_t crt_form(C& codec, typename C::Out* dst, const typename C::In* src, size_t n, bool utf8_tags)
{
    if (!src || src[0] == 0) {
        if (dst && n > 0) dst[0] = 0;
        return 0;
    }
    if (dst && n == 0) return 0;
    const typename C::In* in = src;
    const typename C::In* end = src + std::char_traits<typename C::In>::length(src);
    if (!dst) {
        size_t needed = 0;
        int32_t status = count(codec, needed, in, end, utf8_tags);
        if (status < 0) {
            errno = btk_conv_status_to_errno(status);
            return static_cast<size_t>(-1);
        }
        return needed;
    }
    typename C::Out* out = dst;
    int32_t status = to_buffer(codec, out, dst + n, in, end, Mode{utf8_tags, true, false});
    if (status < 0 && status != BTK_STEP_FULL) {
        errno = btk_conv_status_to_errno(status);
        return static_cast<size_t>(-1);
    }
    size_t written = static_cast<size_t>(out - dst);
    if (status == BTK_STEP_FULL || written == n) return n;
    dst[written] = 0;
    return written;
}

}  // namespace btk_scan
