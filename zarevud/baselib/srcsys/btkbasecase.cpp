// The base library's case mappings over the C runtime, through the
// conversion scan so that tagged segments are copied, not mapped.
#include "zarevud/baselib/srcsys/btkbasecase.h"

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv_scan.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

enum class Case { LOWER, UPPER };

// Multibyte text: one-byte characters through tolower or toupper, longer
// ones (and bytes mbtowc rejects, one at a time) unchanged.
struct MbsCase {
    using In = char;
    using Out = char;
    // The direction is the codec's only state, so one codec can serve any number of runs.
    Case kind;

    // Maps from in to out and moves both past what is done. The result is 0 when the plain text is
    // used up, or BTK_STEP_FULL with in at the first character that did not fit, so that the
    // mapping can go on from there.
    int32_t run(char*& out, char* out_end, const char*& in, const char* end, ptrdiff_t reserve) const
    {
        const char* stop = btk_scan::plain_end(in, end);
        // Keeps the last reserve units of the output free. With 10 bytes left and a reserve of 1,
        // 9 may be written; with 1 left the limit is out itself and nothing is written. The test
        // also keeps the limit from falling before out.
        char* limit = out_end - out > reserve ? out_end - reserve : out;
        // A rejected character is no error of the mapping: errno stays as it was.
        const int saved = errno;
        int32_t status = 0;
        while (in < stop) {
            // The look-ahead ends at stop, so a character is never read across the end of the
            // plain text. A result of 0 or -1 takes the one-byte path below and is copied
            // unchanged.
            const int length = btk_mbtowc(nullptr, in, static_cast<size_t>(stop - in));
            if (length > 1) {
                // A longer character is written whole or not at all. With one byte of room and a
                // two-byte character the step ends here, so the output never stops inside a
                // character.
                if (limit - out < length) {
                    status = BTK_STEP_FULL;
                    break;
                }
                std::memcpy(out, in, static_cast<size_t>(length));
                out += length;
                in += length;
                continue;
            }
            if (out == limit) {
                status = BTK_STEP_FULL;
                break;
            }
            // The C library defines tolower and toupper only for unsigned char values and EOF, so
            // a negative char must be converted first.
            const auto byte = static_cast<unsigned char>(*in++);
            *out++ = static_cast<char>(length == 1 ? (kind == Case::LOWER ? std::tolower(byte) : std::toupper(byte))
                                                   : byte);
        }
        errno = saved;
        return status;
    }
    // Each input byte yields one output byte, so the count is the length of the plain text and
    // nothing needs to be mapped.
    static int32_t run_count(size_t& n, const char*& in, const char* end)
    {
        const char* stop = btk_scan::plain_end(in, end);
        n += static_cast<size_t>(stop - in);
        in = stop;
        return 0;
    }
};

// Wide text: every unit through the call table's towlower or towupper.
struct WideCase {
    using In = char16_t;
    using Out = char16_t;
    Case kind;

    // Every 16-bit unit is mapped by itself, so the two halves of a surrogate pair are looked up
    // separately.
    int32_t run(char16_t*& out, char16_t* out_end, const char16_t*& in, const char16_t* end, ptrdiff_t reserve) const
    {
        const char16_t* stop = btk_scan::plain_end(in, end);
        char16_t* limit = out_end - out > reserve ? out_end - reserve : out;
        while (in < stop && out < limit) *out++ = kind == Case::LOWER ? btk_towlower(*in++) : btk_towupper(*in++);
        // The input is tested, not the output: three units that exactly fill room for three count
        // as finished, not as full.
        return in == stop ? 0 : BTK_STEP_FULL;
    }
    static int32_t run_count(size_t& n, const char16_t*& in, const char16_t* end)
    {
        const char16_t* stop = btk_scan::plain_end(in, end);
        n += static_cast<size_t>(stop - in);
        in = stop;
        return 0;
    }
};

template <class Codec>
int32_t buffer_form(Case kind, typename Codec::Out* dst, size_t dst_size, size_t* count,
                    const typename Codec::In* src, size_t src_len)
{
    // The codec type fixes the character width and the value its direction; the scan does the rest
    // for both.
    Codec codec{kind};
    return btk_scan::buffer_form(codec, dst, dst_size, count, src, src_len, 0, false);
}

// Mapping keeps the length, so the result is allocated once at its size.
template <class Codec>
int32_t alloc_form(Case kind, typename Codec::Out** result, size_t* count, const typename Codec::In* src,
                   size_t src_len)
{
    using Unit = typename Codec::Out;
    // Stands in for a null count, so that the code below can write n without a test.
    size_t local = 0;
    size_t& n = count ? *count : local;
    // Without a result pointer this is a pure measuring call, made with no buffer.
    if (!result) return buffer_form<Codec>(kind, nullptr, 0, &n, src, src_len);
    n = 0;
    if (!src) {
        *result = nullptr;
        return E_OK;
    }
    // The length ends at the first zero unit or at src_len. src_len is tested first, so a source
    // without a terminator is not read past its end.
    size_t length = 0;
    while (length < src_len && src[length] != 0) ++length;
    // One unit more than the text, for the terminator: "AbC" needs 4 units.
    auto* text = static_cast<Unit*>(btk_malloc((length + 1) * sizeof(Unit)));
    if (!text) {
        *result = static_cast<Unit*>(btk_malloc(sizeof(Unit)));
        // The caller gets an empty string if even one unit can be had, else null. The status is
        // E_NO_MEMORY either way, and a block that was returned belongs to the caller.
        if (*result) **result = 0;
        return E_NO_MEMORY;
    }
    *result = text;
    // The result is already set, so the caller has a block to free even if the mapping returns an
    // error.
    return buffer_form<Codec>(kind, text, length + 1, &n, src, length);
}

}  // namespace

// The eight entry points differ only in codec, direction and form; a change to the mapping itself
// belongs in the codecs.
int32_t btk_case_mbs_lower_buf(char* dst, size_t dst_size, size_t* count, const char* src, size_t src_len)
{
    return buffer_form<MbsCase>(Case::LOWER, dst, dst_size, count, src, src_len);
}

int32_t btk_case_mbs_lower_alloc(char** result, size_t* count, const char* src, size_t src_len)
{
    return alloc_form<MbsCase>(Case::LOWER, result, count, src, src_len);
}

int32_t btk_case_mbs_upper_buf(char* dst, size_t dst_size, size_t* count, const char* src, size_t src_len)
{
    return buffer_form<MbsCase>(Case::UPPER, dst, dst_size, count, src, src_len);
}

int32_t btk_case_mbs_upper_alloc(char** result, size_t* count, const char* src, size_t src_len)
{
    return alloc_form<MbsCase>(Case::UPPER, result, count, src, src_len);
}

// Sizes and counts of the wide forms are in 16-bit units, not bytes.
int32_t btk_case_wide_lower_buf(char16_t* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len)
{
    return buffer_form<WideCase>(Case::LOWER, dst, dst_size, count, src, src_len);
}

int32_t btk_case_wide_lower_alloc(char16_t** result, size_t* count, const char16_t* src, size_t src_len)
{
    return alloc_form<WideCase>(Case::LOWER, result, count, src, src_len);
}

int32_t btk_case_wide_upper_buf(char16_t* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len)
{
    return buffer_form<WideCase>(Case::UPPER, dst, dst_size, count, src, src_len);
}

// One unit always gives one unit, so a letter whose upper case would need two letters cannot
// expand.
int32_t btk_case_wide_upper_alloc(char16_t** result, size_t* count, const char16_t* src, size_t src_len)
{
    return alloc_form<WideCase>(Case::UPPER, result, count, src, src_len);
}
