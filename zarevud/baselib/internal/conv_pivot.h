// Helpers of the run converters and the engine: the ICU status of a step
// status, runs from UTF-16 through a row's converter, and UTF-8 runs fed to a
// UTF-16 step through a pivot on the stack.
#pragma once

#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/baselib/internal/utf_codec.h"
#include "zarevud/rtlcore/btk_conv.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstddef>
#include <cstdint>

namespace btk_conv {

// -7 is ICU's buffer overflow, -12 its allocation error, anything else an
// invalid character.
[[nodiscard]] inline UErrorCode icu_status_of_step(int32_t step)
{
    if (step == BTK_STEP_FULL) return U_BUFFER_OVERFLOW_ERROR;
    if (step == BTK_STEP_NO_MEMORY) return U_MEMORY_ALLOCATION_ERROR;
    return U_INVALID_CHAR_FOUND;
}

// The step status of an ICU failure that ended a run.
[[nodiscard]] inline int32_t step_of_icu_status(UErrorCode status)
{
    if (status == U_BUFFER_OVERFLOW_ERROR) return BTK_STEP_FULL;
    if (status == U_MEMORY_ALLOCATION_ERROR) return BTK_STEP_NO_MEMORY;
    return BTK_STEP_INVALID;
}

// Converts the UTF-16 run [*in, in_end) with the state's converter into
// [*out, out_end - reserve). A character whose bytes do not fit whole is not
// kept; the input then stands at it and the status is ICU's buffer overflow
// (the converter is reset). Returns whether the state's status is a success.
[[nodiscard]] bool from_unicode_bounded(char** out, char* out_end, const char16_t** in, const char16_t* in_end,
                                        btk_i18n_to_mb_state* state, ptrdiff_t reserve);
// Adds to *n the bytes of the run's conversion.
[[nodiscard]] bool from_unicode_count(size_t* n, const char16_t** in, const char16_t* in_end,
                                      btk_i18n_to_mb_state* state);

// Holds a state's row converter for one call: taken at construction (by
// btk_ucnv_take_to_unicode or btk_ucnv_prepare_from_unicode), reset after a
// failure and given back to the row's cache at the end.
template <class State, bool (*Take)(State*), void (*Reset)(UConverter*)>
class RowConverter {
public:
    explicit RowConverter(State* state) : m_state(state), m_taken(Take(state)) {}
    ~RowConverter()
    {
        if (!m_taken) return;
        if (U_FAILURE(m_state->status)) Reset(m_state->converter);
        btk_ucnv_cache_put(m_state->converter, m_state->row);
        m_state->converter = nullptr;
    }
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;

    [[nodiscard]] bool taken() const { return m_taken; }
    // The result code of a converter that could not be had.
    [[nodiscard]] int32_t failure() const
    {
        return U_FAILURE(m_state->status) ? btk_icu_status_to_error(m_state->status) : E_CHARCONV_INIT_ERROR;
    }

private:
    State* m_state;
    bool m_taken;
};

using ToUnicodeConverter = RowConverter<btk_i18n_mb_state, btk_ucnv_take_to_unicode, ucnv_resetToUnicode>;
using FromUnicodeConverter =
    RowConverter<btk_i18n_to_mb_state, btk_ucnv_prepare_from_unicode, ucnv_resetFromUnicode>;

// The result code of a conversion through a row's converter: a failing step
// that left ICU's status clean is stored in it first.
template <class State>
[[nodiscard]] int32_t row_result(State* state, int32_t step)
{
    if (step < 0 && U_SUCCESS(state->status)) state->status = icu_status_of_step(step);
    return btk_icu_status_to_error(state->status);
}

// The position `units` UTF-16 units into the well-formed UTF-8 text at p.
[[nodiscard]] inline const char* advance_utf8(const char* p, size_t units)
{
    while (units > 0) {
        auto b = static_cast<uint8_t>(*p);
        int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        units -= (length == 4 && units > 1) ? 2 : 1;
        p += length;
    }
    return p;
}

// Feeds the UTF-8 run [*in, end) to `step` (const char16_t** pos, end) ->
// step status, in pivot fills of whole characters. The input stands after
// what the step consumed; an ill-formed sequence is BTK_STEP_INVALID with the
// input on it.
template <class Step>
int32_t through_utf16(const char** in, const char* end, Step step)
{
    constexpr ptrdiff_t kPivot = 256;
    char16_t pivot[kPivot];
    while (*in < end) {
        const char* fill_start = *in;
        const char* src = fill_start;
        char16_t* fill_end = pivot;
        int32_t decoded = btk_utf::u8_to_u16<false>(fill_end, pivot + kPivot, src, end, 0);
        const char16_t* used = pivot;
        int32_t status = step(&used, fill_end);
        if (used < fill_end) {
            *in = advance_utf8(fill_start, static_cast<size_t>(used - pivot));
            return status < 0 ? status : BTK_STEP_FULL;
        }
        *in = src;
        if (status < 0) return status;
        if (decoded == BTK_STEP_INVALID) return decoded;
        if (decoded == 0) break;
    }
    return 0;
}

}  // namespace btk_conv
