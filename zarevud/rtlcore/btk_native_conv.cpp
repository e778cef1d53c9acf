// Native converters of the text conversion table: the scan of the UTF-8
// functions with the C runtime's single-character conversions of the current
// locale for every character of 0x80 and above. A character gives one 16-bit
// unit: one beyond 16 bits, or a surrogate, cannot be converted.
#include "zarevud/rtlcore/btk_text_table.h"

#include "platform/plat_locale.h"

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv_scan.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>

namespace {

// Decodes the multibyte character at in; its length, or BTK_STEP_INVALID.
int32_t decode_native(char16_t& unit, const char* in, const char* end)
{
    int used = plat_mbtowc16(&unit, in, static_cast<size_t>(end - in));
    // Zero counts as invalid too, so a valid step moves the caller forward by at least one byte.
    return used > 0 ? used : BTK_STEP_INVALID;
}

// Bytes a scratch area for one encoded character needs.
constexpr size_t kMaxCharBytes = 16;

// This type and WideToNative share the shape that btk_scan works with: run converts, run_count
// only measures, and both leave in at the first character not taken.
struct NativeToWide {
    using In = char;
    using Out = char16_t;

    // Returns 0 at the end of the input or before a byte at or below BTK_TAG_OPEN, BTK_STEP_FULL
    // when no more than reserve units are left, or BTK_STEP_INVALID. in and out are references and
    // advance only past completed characters.
    static int32_t run(char16_t*& out, char16_t* out_end, const char*& in, const char* end, ptrdiff_t reserve)
    {
        while (in < end) {
            // char may be signed; without the cast, bytes from 0x80 up would be negative and pass
            // the test below.
            auto b = static_cast<uint8_t>(*in);
            if (b < 0x80) {
                if (b <= BTK_TAG_OPEN) return 0;
                // With 5 units left and reserve 1, 4 units are written and the fifth stays free
                // for the caller.
                if (out_end - out <= reserve) return BTK_STEP_FULL;
                *out++ = b;
                ++in;
                continue;
            }
            char16_t unit = 0;
            int32_t used = decode_native(unit, in, end);
            if (used < 0) return used;
            // Decoding comes before the room test, so a bad character in a full buffer gives
            // BTK_STEP_INVALID, not BTK_STEP_FULL.
            if (out_end - out <= reserve) return BTK_STEP_FULL;
            *out++ = unit;
            in += used;
        }
        return 0;
    }

    // Has to stop and fail where run does, as alloc_form sizes its buffer from this count.
    static int32_t run_count(size_t& n, const char*& in, const char* end)
    {
        while (in < end) {
            auto b = static_cast<uint8_t>(*in);
            if (b < 0x80) {
                if (b <= BTK_TAG_OPEN) return 0;
                ++n;
                ++in;
                continue;
            }
            char16_t unit = 0;
            int32_t used = decode_native(unit, in, end);
            if (used < 0) return used;
            // One unit whatever the byte length: in a UTF-8 locale the 3 bytes 61 C3 A9 count 2.
            ++n;
            in += used;
        }
        return 0;
    }
};

// Encodes a unit of 0x80 and above into out (room for kMaxCharBytes); its
// length or BTK_STEP_INVALID.
int32_t encode_native(char* out, char16_t unit)
{
    int made = plat_wctomb16(out, unit);
    return made > 0 ? made : BTK_STEP_INVALID;
}

struct WideToNative {
    using In = char16_t;
    using Out = char;

    // Mirrors NativeToWide::run, but a character may take several bytes, so the room test depends
    // on its encoded length.
    static int32_t run(char*& out, char* out_end, const char16_t*& in, const char16_t* end, ptrdiff_t reserve)
    {
        while (in < end) {
            char16_t u = *in;
            if (u < 0x80) {
                if (u <= BTK_TAG_OPEN) return 0;
                if (out_end - out <= reserve) return BTK_STEP_FULL;
                *out++ = static_cast<char>(u);
                ++in;
                continue;
            }
            // A character is encoded in place when the room surely holds it,
            // else into a scratch area and copied only when it fits.
            ptrdiff_t room = out_end - out - reserve;
            // With plat_mb_cur_max 4 and room 3, a 2-byte character goes through scratch and still
            // fits, while a 4-byte one gives BTK_STEP_FULL.
            if (room >= static_cast<ptrdiff_t>(plat_mb_cur_max())) {
                int32_t made = encode_native(out, u);
                if (made < 0) return made;
                out += made;
            } else {
                char scratch[kMaxCharBytes];
                int32_t made = encode_native(scratch, u);
                if (made < 0) return made;
                // Nothing has been written yet and in still names this character, so the output
                // does not end in half a character.
                if (made > room) return BTK_STEP_FULL;
                std::memcpy(out, scratch, static_cast<size_t>(made));
                out += made;
            }
            ++in;
        }
        return 0;
    }

    static int32_t run_count(size_t& n, const char16_t*& in, const char16_t* end)
    {
        while (in < end) {
            char16_t u = *in;
            if (u < 0x80) {
                if (u <= BTK_TAG_OPEN) return 0;
                ++n;
                ++in;
                continue;
            }
            char scratch[kMaxCharBytes];
            int32_t made = encode_native(scratch, u);
            if (made < 0) return made;
            n += static_cast<size_t>(made);
            ++in;
        }
        return 0;
    }
};

// The types have no data members, so the calls below can use these same objects.
NativeToWide s_to_wide;
WideToNative s_to_native;

// A new string of one NUL element, or null.
// The allocating form: the text is measured first and converted into a
// string of exactly its size (the runtime core has no chunked buffers).
template <class C>
int32_t alloc_form(typename C::Out** result, size_t* count_out, const typename C::In* src, size_t length)
{
    using Out = typename C::Out;
    size_t local = 0;
    size_t& n = count_out ? *count_out : local;
    C codec;
    if (!result) return btk_scan::buffer_form(codec, nullptr, 0, &n, src, length, 0, false);
    n = 0;
    if (!src) {
        *result = nullptr;
        return E_OK;
    }
    // A copy, so that src still names the start for the second pass.
    const typename C::In* in = src;
    size_t needed = 0;
    (void)btk_scan::count(codec, needed, in, btk_scan::source_end(src, length), false);
    // Keeps (needed + 1) * sizeof(Out) from wrapping; for 2-byte units needed must stay below
    // SIZE_MAX / 2 - 1.
    if (needed >= SIZE_MAX / sizeof(Out) - 1) {
        *result = btk_scan::new_empty_string<Out>();
        return E_NO_MEMORY;
    }
    auto* text = static_cast<Out*>(btk_malloc((needed + 1) * sizeof(Out)));
    if (!text) {
        *result = btk_scan::new_empty_string<Out>();
        return E_NO_MEMORY;
    }
    // The measuring pass dropped its status because this pass reads the same text and reports in
    // rc. The string is handed out even when rc is an error, so the caller still has it to free.
    int32_t rc = btk_scan::buffer_form(codec, text, needed + 1, &n, src, length, 0, false);
    *result = text;
    return rc;
}

}  // namespace

int32_t btk_native_mbs_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src, size_t src_len)
{
    return btk_scan::buffer_form(s_to_wide, dst, dst_size, count, src, src_len, 0, false);
}

int32_t btk_native_mbs_to_wide_buf_ex(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                      size_t src_len, int32_t flags)
{
    return btk_scan::buffer_form(s_to_wide, dst, dst_size, count, src, src_len, flags, false);
}

int32_t btk_native_wide_to_mbs_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len)
{
    return btk_scan::buffer_form(s_to_native, dst, dst_size, count, src, src_len, 0, false);
}

int32_t btk_native_wide_to_mbs_buf_ex(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                      size_t src_len, int32_t flags)
{
    return btk_scan::buffer_form(s_to_native, dst, dst_size, count, src, src_len, flags, false);
}

int32_t btk_native_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* src, size_t src_len)
{
    return alloc_form<NativeToWide>(result, count, src, src_len);
}

int32_t btk_native_wide_to_mbs_alloc(char** result, size_t* count, const char16_t* src, size_t src_len)
{
    return alloc_form<WideToNative>(result, count, src, src_len);
}

size_t btk_native_mbstowcs(char16_t* dst, const char* src, size_t size)
{
    return btk_scan::crt_form(s_to_wide, dst, src, size, false);
}

size_t btk_native_wcstombs(char* dst, const char16_t* src, size_t size)
{
    return btk_scan::crt_form(s_to_native, dst, src, size, false);
}

int32_t btk_mbs_copy_alloc(char** result, size_t* count, const char* src, size_t src_len)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    size_t length = 0;
    if (src) {
        // The text ends at the first NUL inside src_len: "ab", NUL, "c" with src_len 4 gives
        // length 2; without a NUL it is src_len.
        const void* nul = std::memchr(src, 0, src_len);
        length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - src) : src_len;
    }
    if (!result) {
        n = length;
        return E_OK;
    }
    n = 0;
    if (!src) {
        *result = nullptr;
        return E_OK;
    }
    // length + 1 would wrap to 0 at SIZE_MAX.
    auto* copy = length < SIZE_MAX ? static_cast<char*>(btk_malloc(length + 1)) : nullptr;
    if (!copy) {
        *result = btk_scan::new_empty_string<char>();
        // An empty text has lost nothing, so length 0 gives E_OK even when the allocation failed;
        // another length gives E_NO_MEMORY, and the count stays 0.
        return length == 0 ? E_OK : E_NO_MEMORY;
    }
    std::memcpy(copy, src, length);
    copy[length] = 0;
    *result = copy;
    n = length;
    return E_OK;
}
