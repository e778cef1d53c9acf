// Conversions into native multibyte text and into legacy wide text, and
// between the two through the code-page tables: the shared scan of tagged
// segments, direct ASCII and runs (zarevud/rtlcore/btk_conv_scan.h) with a
// codec per direction.
#include "zarevud/baselib/btk_conv_engine.h"

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/internal/conv_pivot.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv_scan.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>
#include <limits>

namespace {

// The first NUL or 0x01 unit of [p, end), or end.
template <class In>
const In* control_unit(const In* p, const In* end)
{
    while (p < end && static_cast<unsigned>(static_cast<std::make_unsigned_t<In>>(*p)) > BTK_TAG_OPEN) ++p;
    return p;
}

template <class Out>
Out* keep_one_free(Out* out, Out* out_end)
{
    return out_end - out > 1 ? out_end - 1 : out;
}

// A codec whose runs leave the last element free whatever the flags, while
// ASCII met at the start of a run is written directly. Derived codecs give
// step(out, out_end, in, stop), which keeps the last element free, and
// count_step(n, in, stop), both over a stretch without NUL or 0x01.
template <class Derived, class InUnit, class OutUnit>
struct RunCodec {
    using In = InUnit;
    using Out = OutUnit;

    int32_t run(Out*& out, Out* out_end, const In*& in, const In* end, ptrdiff_t reserve)
    {
        while (in < end) {
            const auto u = static_cast<unsigned>(static_cast<std::make_unsigned_t<In>>(*in));
            if (u <= BTK_TAG_OPEN) return 0;
            if (u < 0x80) {
                if (out_end - out <= reserve) return BTK_STEP_FULL;
                *out++ = static_cast<Out>(u);
                ++in;
                continue;
            }
            int32_t status = static_cast<Derived*>(this)->step(out, out_end, in, control_unit(in, end));
            if (status < 0) return status;
        }
        return 0;
    }

    int32_t run_count(size_t& n, const In*& in, const In* end)
    {
        while (in < end) {
            const auto u = static_cast<unsigned>(static_cast<std::make_unsigned_t<In>>(*in));
            if (u <= BTK_TAG_OPEN) return 0;
            if (u < 0x80) {
                ++n;
                ++in;
                continue;
            }
            int32_t status = static_cast<Derived*>(this)->count_step(n, in, control_unit(in, end));
            if (status < 0) return status;
        }
        return 0;
    }
};

// ---- Through the Unicode tables ----

struct WideToLegacy : RunCodec<WideToLegacy, char16_t, char16_t> {
    btk_i18n_lwide_state* state;

    int32_t step(char16_t*& out, char16_t* out_end, const char16_t*& in, const char16_t* stop)
    {
        int32_t status = btk_uni_wide_to_lwide(&out, keep_one_free(out, out_end), &in, stop, state);
        return status < 0 ? status : 0;
    }
    int32_t count_step(size_t& n, const char16_t*& in, const char16_t* stop)
    {
        int32_t status = btk_uni_wide_to_lwide_count(&n, &in, stop, state);
        return status < 0 ? status : 0;
    }
};

struct Utf8ToLegacy : RunCodec<Utf8ToLegacy, char, char16_t> {
    btk_i18n_lwide_state* state;

    int32_t step(char16_t*& out, char16_t* out_end, const char*& in, const char* stop)
    {
        char16_t* run_end = keep_one_free(out, out_end);
        return btk_conv::through_utf16(&in, stop, [&](const char16_t** p, const char16_t* end) {
            int32_t status = btk_uni_wide_to_lwide(&out, run_end, p, end, state);
            return status < 0 ? status : 0;
        });
    }
    int32_t count_step(size_t& n, const char*& in, const char* stop)
    {
        return btk_conv::through_utf16(&in, stop, [&](const char16_t** p, const char16_t* end) {
            int32_t status = btk_uni_wide_to_lwide_count(&n, p, end, state);
            return status < 0 ? status : 0;
        });
    }
};

// ---- Through a row's converter ----

struct WideToRow : RunCodec<WideToRow, char16_t, char> {
    btk_i18n_to_mb_state* state;

    int32_t step(char*& out, char* out_end, const char16_t*& in, const char16_t* stop)
    {
        if (btk_conv::from_unicode_bounded(&out, out_end, &in, stop, state, 1)) return 0;
        return btk_conv::step_of_icu_status(state->status);
    }
    int32_t count_step(size_t& n, const char16_t*& in, const char16_t* stop)
    {
        return btk_conv::from_unicode_count(&n, &in, stop, state) ? 0 : btk_conv::step_of_icu_status(state->status);
    }
};

struct Utf8ToRow : RunCodec<Utf8ToRow, char, char> {
    btk_i18n_to_mb_state* state;

    int32_t step(char*& out, char* out_end, const char*& in, const char* stop)
    {
        return btk_conv::through_utf16(&in, stop, [&](const char16_t** p, const char16_t* end) {
            if (btk_conv::from_unicode_bounded(&out, out_end, p, end, state, 1)) return 0;
            return btk_conv::step_of_icu_status(state->status);
        });
    }
    int32_t count_step(size_t& n, const char*& in, const char* stop)
    {
        return btk_conv::through_utf16(&in, stop, [&](const char16_t** p, const char16_t* end) {
            return btk_conv::from_unicode_count(&n, p, end, state) ? 0 : btk_conv::step_of_icu_status(state->status);
        });
    }
};

// A stateful row (ISO-2022) takes the whole text as one run: no segment and no
// direct character is recognised in it.
template <class Codec>
struct WholeText : Codec {
    using In = typename Codec::In;
    using Out = typename Codec::Out;

    int32_t run(Out*& out, Out* out_end, const In*& in, const In* end, ptrdiff_t)
    {
        const In* stop = in;
        while (stop < end && *stop != 0) ++stop;
        return in < stop ? Codec::step(out, out_end, in, stop) : 0;
    }
    int32_t run_count(size_t& n, const In*& in, const In* end)
    {
        const In* stop = in;
        while (stop < end && *stop != 0) ++stop;
        return in < stop ? Codec::count_step(n, in, stop) : 0;
    }
};

// ---- Through the code-page tables: runs honour the terminator flag ----

struct NativeToLegacy {
    using In = char;
    using Out = char16_t;

    int32_t run(char16_t*& out, char16_t* out_end, const char*& in, const char* end, ptrdiff_t reserve)
    {
        const char* stop = control_unit(in, end);
        if (in == stop) return 0;
        auto p = reinterpret_cast<const uint8_t*>(in);
        auto e = reinterpret_cast<const uint8_t*>(stop);
        int32_t status = reserve ? btk_cp_mbs_to_lwide_term(&out, out_end, &p, e) : btk_cp_mbs_to_lwide(&out, out_end, &p, e);
        in = reinterpret_cast<const char*>(p);
        return status < 0 ? status : 0;
    }
    int32_t run_count(size_t& n, const char*& in, const char* end)
    {
        auto p = reinterpret_cast<const uint8_t*>(in);
        int32_t status = btk_cp_mbs_to_lwide_count(&n, &p, reinterpret_cast<const uint8_t*>(control_unit(in, end)));
        in = reinterpret_cast<const char*>(p);
        return status < 0 ? status : 0;
    }
};

struct LegacyToNative {
    using In = char16_t;
    using Out = char;

    int32_t run(char*& out, char* out_end, const char16_t*& in, const char16_t* end, ptrdiff_t reserve)
    {
        const char16_t* stop = control_unit(in, end);
        if (in == stop) return 0;
        auto p = reinterpret_cast<uint8_t*>(out);
        auto e = reinterpret_cast<uint8_t*>(out_end);
        int32_t status = reserve ? btk_cp_lwide_to_mbs_term(&p, e, &in, stop) : btk_cp_lwide_to_mbs(&p, e, &in, stop);
        out = reinterpret_cast<char*>(p);
        return status < 0 ? status : 0;
    }
    int32_t run_count(size_t& n, const char16_t*& in, const char16_t* end)
    {
        int32_t status = btk_cp_lwide_to_mbs_count(&n, &in, control_unit(in, end));
        return status < 0 ? status : 0;
    }
};

template <class Unit>
Unit* new_empty_string()
{
    auto* s = static_cast<Unit*>(btk_malloc(sizeof(Unit)));
    if (s) s[0] = 0;
    return s;
}

// The allocating form over a codec without growing runs: measured first, then
// converted into a string of exactly the size needed. Answers the step status
// (BTK_STEP_NO_MEMORY when the string cannot be had; *result is then an empty
// string or null) and the length in *n.
template <class C>
int32_t measured_alloc(C& codec, typename C::Out** result, size_t& n, const typename C::In* input, size_t length,
                       bool utf8_tags)
{
    using Out = typename C::Out;
    n = 0;
    size_t needed = 0;
    (void)btk_scan::convert(codec, static_cast<Out*>(nullptr), 0, needed, input, btk_scan::source_end(input, length), 0, utf8_tags);
    Out* text = needed < std::numeric_limits<uint32_t>::max() / sizeof(Out) - 1
                    ? static_cast<Out*>(btk_malloc((needed + 1) * sizeof(Out)))
                    : nullptr;
    if (!text) {
        *result = new_empty_string<Out>();
        return BTK_STEP_NO_MEMORY;
    }
    int32_t step = btk_scan::convert(codec, text, needed + 1, n, input, btk_scan::source_end(input, length), 0, utf8_tags);
    *result = text;
    return step;
}

int32_t lwide_result(btk_i18n_lwide_state* state, int32_t step)
{
    if (step < 0 && state->status == 0) state->status = step;
    return btk_conv_status_to_error(state->status);
}

int32_t table_result(btk_conv_state* state, int32_t step)
{
    if (step < 0 && state->status == 0) state->status = step;
    return btk_conv_status_to_error(state->status);
}

// Holds the row converter of a conversion into native text for one call.
class FromUnicodeConverter {
public:
    explicit FromUnicodeConverter(btk_i18n_to_mb_state* state) : m_state(state)
    {
        m_taken = btk_ucnv_prepare_from_unicode(state);
    }
    ~FromUnicodeConverter()
    {
        if (!m_taken) return;
        if (U_FAILURE(m_state->status)) ucnv_resetFromUnicode(m_state->converter);
        btk_ucnv_cache_put(m_state->converter, m_state->row);
        m_state->converter = nullptr;
    }
    FromUnicodeConverter(const FromUnicodeConverter&) = delete;
    FromUnicodeConverter& operator=(const FromUnicodeConverter&) = delete;

    [[nodiscard]] bool taken() const { return m_taken; }

private:
    btk_i18n_to_mb_state* m_state;
    bool m_taken = false;
};

template <class Codec, class In>
int32_t to_row(char* output, size_t size, size_t* count, const In* input, size_t length,
               btk_i18n_to_mb_state* state, int32_t flags, bool utf8_tags)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    state->flags = flags;
    int32_t step = 0;
    {
        FromUnicodeConverter converter(state);
        if (!converter.taken()) {
            if (output && !(flags & BTK_CONV_NO_TERMINATOR)) output[0] = 0;
            return U_FAILURE(state->status) ? btk_icu_status_to_error(state->status) : E_CHARCONV_INIT_ERROR;
        }
        const bool stateful = state->row >= 0 && state->row < BTK_CHARSET_COUNT &&
                              btk_charset_table[state->row].is_stateful;
        if (stateful) {
            WholeText<Codec> codec{};
            codec.state = state;
            step = btk_scan::convert(codec, output, size, n, input, btk_scan::source_end(input, length), flags, utf8_tags);
        } else {
            Codec codec{};
            codec.state = state;
            step = btk_scan::convert(codec, output, size, n, input, btk_scan::source_end(input, length), flags, utf8_tags);
        }
        if (step < 0 && U_SUCCESS(state->status)) state->status = btk_conv::icu_status_of_step(step);
    }
    return btk_icu_status_to_error(state->status);
}

}  // namespace

// ---- Into legacy wide text through the Unicode tables ----

int32_t btk_i18n_wide_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                   size_t length, btk_i18n_lwide_state* state, int32_t flags)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    WideToLegacy codec{};
    codec.state = state;
    return lwide_result(state, btk_scan::convert(codec, output, size, n, input, btk_scan::source_end(input, length), flags, false));
}

int32_t btk_i18n_utf8_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char* input, size_t length,
                                   btk_i18n_lwide_state* state, int32_t flags)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    Utf8ToLegacy codec{};
    codec.state = state;
    return lwide_result(state, btk_scan::convert(codec, output, size, n, input, btk_scan::source_end(input, length), flags, true));
}

int32_t btk_i18n_utf8_to_lwide_alloc(char16_t** result, size_t* count, const char* input, size_t length,
                                     btk_i18n_lwide_state* state)
{
    if (!result) return btk_i18n_utf8_to_lwide_buf(nullptr, 0, count, input, length, state, 0);
    size_t local = 0;
    size_t& n = count ? *count : local;
    n = 0;
    if (!input) {
        *result = nullptr;
        return E_OK;
    }
    if (length == 0 || input[0] == 0) {
        *result = new_empty_string<char16_t>();
        return E_OK;
    }
    Utf8ToLegacy codec{};
    codec.state = state;
    int32_t step = measured_alloc(codec, result, n, input, length, true);
    return step == BTK_STEP_NO_MEMORY ? E_NO_MEMORY : lwide_result(state, step);
}

// ---- Into native text through the row's converter ----

int32_t btk_i18n_wide_to_mbs_buf(char* output, size_t size, size_t* count, const char16_t* input, size_t length,
                                 btk_i18n_to_mb_state* state, int32_t flags)
{
    return to_row<WideToRow>(output, size, count, input, length, state, flags, false);
}

int32_t btk_i18n_utf8_to_mbs_buf(char* output, size_t size, size_t* count, const char* input, size_t length,
                                 btk_i18n_to_mb_state* state, int32_t flags)
{
    return to_row<Utf8ToRow>(output, size, count, input, length, state, flags, true);
}

// ---- Between native text and legacy wide text through the code-page tables ----

int32_t btk_i18n_mbs_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char* input, size_t length,
                                  btk_conv_state* state, int32_t flags)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    if (state->no_terminator) flags |= BTK_CONV_NO_TERMINATOR;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    NativeToLegacy codec;
    return table_result(state, btk_scan::convert(codec, output, size, n, input, btk_scan::source_end(input, length), flags, false));
}

int32_t btk_i18n_lwide_to_mbs_buf(char* output, size_t size, size_t* count, const char16_t* input, size_t length,
                                  btk_conv_state* state, int32_t flags)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    if (state->no_terminator) flags |= BTK_CONV_NO_TERMINATOR;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    LegacyToNative codec;
    return table_result(state, btk_scan::convert(codec, output, size, n, input, btk_scan::source_end(input, length), flags, false));
}

int32_t btk_i18n_mbs_to_lwide_alloc(char16_t** result, size_t* count, const char* input, size_t length,
                                    btk_conv_state* state)
{
    if (!result) return btk_i18n_mbs_to_lwide_buf(nullptr, 0, count, input, length, state, 0);
    size_t local = 0;
    size_t& n = count ? *count : local;
    n = 0;
    if (!input) {
        *result = nullptr;
        return E_OK;
    }
    if (length == 0 || input[0] == 0) {
        *result = new_empty_string<char16_t>();
        return E_OK;
    }
    NativeToLegacy codec;
    int32_t step = measured_alloc(codec, result, n, input, length, false);
    return step == BTK_STEP_NO_MEMORY ? E_NO_MEMORY : table_result(state, step);
}

int32_t btk_i18n_lwide_to_mbs_alloc(char** result, size_t* count, const char16_t* input, size_t length,
                                    btk_conv_state* state)
{
    if (!result) return btk_i18n_lwide_to_mbs_buf(nullptr, 0, count, input, length, state, 0);
    size_t local = 0;
    size_t& n = count ? *count : local;
    n = 0;
    if (!input) {
        *result = nullptr;
        return E_OK;
    }
    if (length == 0 || input[0] == 0) {
        *result = new_empty_string<char>();
        return E_OK;
    }
    LegacyToNative codec;
    int32_t step = measured_alloc(codec, result, n, input, length, false);
    return step == BTK_STEP_NO_MEMORY ? E_NO_MEMORY : table_result(state, step);
}

size_t btk_i18n_mbstowcs(char16_t* output, const char* input, size_t size)
{
    NativeToLegacy codec;
    return btk_scan::crt_form(codec, output, input, size, false);
}

size_t btk_i18n_wcstombs(char* output, const char16_t* input, size_t size)
{
    LegacyToNative codec;
    return btk_scan::crt_form(codec, output, input, size, false);
}
