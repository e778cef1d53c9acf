// Native converters of the text conversion table: the scan of the UTF-8
// functions with the C runtime's multibyte functions for every character of
// 0x80 and above. The restartable forms with a local state keep them
// reentrant. The host's wide character is 32 bits: a character above U+FFFF
// becomes a surrogate pair, and a pair is joined before it is encoded.
#include "zarevud/rtlcore/btk_text_table.h"

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv_scan.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Decodes the multibyte character at in; its length, or BTK_STEP_INVALID.
int32_t decode_native(char32_t& cp, const char* in, const char* end)
{
    std::mbstate_t state{};
    wchar_t wc = 0;
    size_t used = std::mbrtowc(&wc, in, static_cast<size_t>(end - in), &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) return BTK_STEP_INVALID;
    cp = static_cast<char32_t>(wc);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return BTK_STEP_INVALID;
    return static_cast<int32_t>(used);
}

struct NativeToWide {
    using In = char;
    using Out = char16_t;

    static int32_t run(char16_t*& out, char16_t* out_end, const char*& in, const char* end, ptrdiff_t reserve)
    {
        while (in < end) {
            auto b = static_cast<uint8_t>(*in);
            if (b < 0x80) {
                if (b <= BTK_TAG_OPEN) return 0;
                if (out_end - out <= reserve) return BTK_STEP_FULL;
                *out++ = b;
                ++in;
                continue;
            }
            char32_t cp = 0;
            int32_t used = decode_native(cp, in, end);
            if (used < 0) return used;
            ptrdiff_t units = cp > 0xFFFF ? 2 : 1;
            if (out_end - out < units + reserve) return BTK_STEP_FULL;
            if (units == 2) {
                *out++ = static_cast<char16_t>(0xD7C0 + (cp >> 10));
                *out++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
            } else {
                *out++ = static_cast<char16_t>(cp);
            }
            in += used;
        }
        return 0;
    }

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
            char32_t cp = 0;
            int32_t used = decode_native(cp, in, end);
            if (used < 0) return used;
            n += cp > 0xFFFF ? 2 : 1;
            in += used;
        }
        return 0;
    }
};

// Reads the character at in (a unit of 0x80 or above, or a surrogate pair).
int32_t read_wide(char32_t& cp, const char16_t* in, const char16_t* end)
{
    cp = *in;
    if (cp >= 0xD800 && cp <= 0xDBFF && end - in >= 2 && in[1] >= 0xDC00 && in[1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (in[1] - 0xDC00u);
        return 2;
    }
    return 1;
}

// Encodes cp into out (room for MB_LEN_MAX bytes); its length or BTK_STEP_INVALID.
int32_t encode_native(char* out, char32_t cp)
{
    if (cp >= 0xD800 && cp <= 0xDFFF) return BTK_STEP_INVALID;
    std::mbstate_t state{};
    size_t made = std::wcrtomb(out, static_cast<wchar_t>(cp), &state);
    if (made == static_cast<size_t>(-1)) return BTK_STEP_INVALID;
    return static_cast<int32_t>(made);
}

struct WideToNative {
    using In = char16_t;
    using Out = char;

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
            char32_t cp = 0;
            int32_t units = read_wide(cp, in, end);
            ptrdiff_t room = out_end - out - reserve;
            if (room >= static_cast<ptrdiff_t>(MB_CUR_MAX)) {
                int32_t made = encode_native(out, cp);
                if (made < 0) return made;
                out += made;
            } else {
                char scratch[MB_LEN_MAX];
                int32_t made = encode_native(scratch, cp);
                if (made < 0) return made;
                if (made > room) return BTK_STEP_FULL;
                std::memcpy(out, scratch, static_cast<size_t>(made));
                out += made;
            }
            in += units;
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
            char32_t cp = 0;
            int32_t units = read_wide(cp, in, end);
            char scratch[MB_LEN_MAX];
            int32_t made = encode_native(scratch, cp);
            if (made < 0) return made;
            n += static_cast<size_t>(made);
            in += units;
        }
        return 0;
    }
};

NativeToWide s_to_wide;
WideToNative s_to_native;

// A new string of one NUL element, or null.
template <class Unit>
Unit* empty_string()
{
    auto* s = static_cast<Unit*>(btk_malloc(sizeof(Unit)));
    if (s) s[0] = 0;
    return s;
}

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
    const typename C::In* in = src;
    size_t needed = 0;
    (void)btk_scan::count(codec, needed, in, src + length, false);
    if (needed >= SIZE_MAX / sizeof(Out) - 1) {
        *result = empty_string<Out>();
        return E_NO_MEMORY;
    }
    auto* text = static_cast<Out*>(btk_malloc((needed + 1) * sizeof(Out)));
    if (!text) {
        *result = empty_string<Out>();
        return E_NO_MEMORY;
    }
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
    auto* copy = length < SIZE_MAX ? static_cast<char*>(btk_malloc(length + 1)) : nullptr;
    if (!copy) {
        *result = empty_string<char>();
        return length == 0 ? E_OK : E_NO_MEMORY;
    }
    std::memcpy(copy, src, length);
    copy[length] = 0;
    *result = copy;
    n = length;
    return E_OK;
}
