// Runs of text through a charset row's ICU converter, in both directions.
#include "zarevud/baselib/btk_conv_steps.h"

#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/baselib/internal/conv_pivot.h"
#include "zarevud/baselib/internal/utf_codec.h"

#include <unicode/utf16.h>

#include <cstring>

namespace {

constexpr int32_t kPivotUnits = 512;
constexpr int32_t kScratchUnits = 1024;

// The byte sink of the chunked UTF-8 output.
struct ChunkSink {
    btkTextChunks* buf;
    char* pos;
    char* end;
    // When no chunk can be had, pos and end keep their old values, so the caller still gets a
    // valid position back.
    bool grow()
    {
        char* chunk = buf->NextChunk();
        if (!chunk) return false;
        pos = chunk;
        end = chunk + buf->size;
        return true;
    }
};

// Converts native text to UTF-16 through a pivot on the stack and hands each
// fill to `emit` (pivot start, end) -> step status. A high surrogate that ends
// a fill is carried to the front of the next one. Sets the state's status.
template <class Emit>
bool through_pivot(const char** in, const char* in_end, btk_i18n_mb_state* state, Emit emit)
{
    // The state's status must be a success on entry, since ICU returns at once when it is handed a
    // failure code.
    UChar pivot[kPivotUnits];
    int32_t carried = 0;
    for (;;) {
        UChar* target = pivot + carried;
        // Flush is on for every fill because in_end is the real end of the run. When the pivot is
        // full, ICU keeps the surplus units in the converter and delivers them first on the next
        // call.
        ucnv_toUnicode(state->converter, &target, pivot + kPivotUnits, in, in_end, nullptr, true, &state->status);
        const bool more = state->status == U_BUFFER_OVERFLOW_ERROR;
        if (more) state->status = U_ZERO_ERROR;
        UChar* fill_end = target;
        carried = 0;
        // With 511 units followed by U+1F600, D83D lands in pivot[511] while DE00 waits in the
        // converter. The fill then ends at 511 units, and the next one starts with D83D in
        // pivot[0] and DE00 behind it. Without this the encoder would see two lone surrogates.
        if (more && fill_end > pivot && U16_IS_LEAD(fill_end[-1])) {
            --fill_end;
            carried = 1;
        }
        // The fill is handed on before the converter's own failure is checked, so text converted
        // ahead of a bad sequence still reaches the output.
        int32_t step = emit(pivot, fill_end);
        if (step < 0) {
            // A failure that ICU has already reported takes precedence over that of the step.
            if (U_SUCCESS(state->status)) state->status = btk_conv::icu_status_of_step(step);
            return false;
        }
        if (U_FAILURE(state->status)) return false;
        if (!more) return true;
        // This copy has to wait until emit is done, because pivot[0] belongs to the fill it was
        // reading.
        if (carried) pivot[0] = *fill_end;
    }
}

}  // namespace

bool btk_run_mbs_to_utf8(char** out, char* out_end, const char** in, const char* in_end, btk_i18n_mb_state* state)
{
    return through_pivot(in, in_end, state, [&](const UChar* p, const UChar* end) {
        // The last argument is the one element kept free for the terminator.
        return btk_utf::u16_to_u8<false>(*out, out_end, p, end, 1);
    });
}

bool btk_run_mbs_to_utf8_chunks(btkTextChunks* buf, char** pos, char** chunk_end, const char** in,
                                const char* in_end, btk_i18n_mb_state* state)
{
    // The sink works on copies of the caller's positions. They are written back after a failure
    // too, so the caller sees where the output ended.
    ChunkSink sink{buf, *pos, *chunk_end};
    bool ok = through_pivot(in, in_end, state, [&](const UChar* p, const UChar* end) {
        return btk_utf::u16_to_u8_grow<false>(sink, p, end);
    });
    *pos = sink.pos;
    *chunk_end = sink.end;
    return ok;
}

bool btk_run_mbs_to_utf8_count(size_t* n, const char** in, const char* in_end, btk_i18n_mb_state* state)
{
    return through_pivot(in, in_end, state, [&](const UChar* p, const UChar* end) {
        return btk_utf::u16_u8_count<false>(*n, p, end);
    });
}

bool btk_run_mbs_to_wide(char16_t** out, char16_t* out_end, const char** in, const char* in_end,
                         btk_i18n_mb_state* state)
{
    UChar* target = *out;
    // With 10 units free the converter may fill 9. With one or none, limit equals target: an empty
    // run still succeeds, and a run that yields output reports overflow.
    UChar* limit = out_end - target > 1 ? out_end - 1 : target;
    ucnv_toUnicode(state->converter, &target, limit, in, in_end, nullptr, true, &state->status);
    // A pair is never split: its first half alone is taken back.
    if (state->status == U_BUFFER_OVERFLOW_ERROR && target > *out && U16_IS_LEAD(target[-1])) --target;
    *out = target;
    return U_SUCCESS(state->status);
}

bool btk_run_mbs_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end, const char** in,
                                const char* in_end, btk_i18n_mb_state* state)
{
    for (;;) {
        UChar* target = *pos;
        // The chunk is filled to its very end, with no place kept for a terminator, and a
        // surrogate pair may lie across two chunks.
        ucnv_toUnicode(state->converter, &target, *chunk_end, in, in_end, nullptr, true, &state->status);
        *pos = target;
        if (state->status != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(state->status);
        // The overflow code must be cleared before the next call, or ICU would refuse to go on.
        state->status = U_ZERO_ERROR;
        char16_t* chunk = btk_wbuf_next_chunk(buf);
        if (!chunk) {
            state->status = U_MEMORY_ALLOCATION_ERROR;
            return false;
        }
        *pos = chunk;
        *chunk_end = chunk + buf->capacity;
    }
}

bool btk_run_mbs_to_wide_count(size_t* n, const char** in, const char* in_end, btk_i18n_mb_state* state)
{
    // The units are thrown away and the area is refilled from its start; a run of 2500 units is
    // counted as 1024 + 1024 + 452.
    UChar scratch[kScratchUnits];
    for (;;) {
        UChar* target = scratch;
        ucnv_toUnicode(state->converter, &target, scratch + kScratchUnits, in, in_end, nullptr, true,
                       &state->status);
        *n += static_cast<size_t>(target - scratch);
        if (state->status != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(state->status);
        state->status = U_ZERO_ERROR;
    }
}

bool btk_run_wide_to_mbs(char** out, char* out_end, const char16_t** in, const char16_t* in_end,
                         btk_i18n_to_mb_state* state, ptrdiff_t reserve)
{
    return btk_conv::from_unicode_bounded(out, out_end, in, in_end, state, reserve);
}

bool btk_run_utf8_to_mbs(char** out, char* out_end, const char** in, const char* in_end,
                         btk_i18n_to_mb_state* state, ptrdiff_t reserve)
{
    int32_t step = btk_conv::through_utf16(in, in_end, [&](const char16_t** p, const char16_t* end) {
        if (btk_conv::from_unicode_bounded(out, out_end, p, end, state, reserve)) return 0;
        // The step tells a full output from other failures; the precise ICU code stays in the
        // state.
        return state->status == U_BUFFER_OVERFLOW_ERROR ? BTK_STEP_FULL : BTK_STEP_INVALID;
    });
    // A negative step with a success status did not come from the converter, which leaves its own
    // code, so the step is translated here.
    if (step < 0 && U_SUCCESS(state->status)) state->status = btk_conv::icu_status_of_step(step);
    return step >= 0;
}

bool btk_run_wide_to_mbs_count(size_t* n, const char16_t** in, const char16_t* in_end, btk_i18n_to_mb_state* state)
{
    return btk_conv::from_unicode_count(n, in, in_end, state);
}

bool btk_run_utf8_to_mbs_count(size_t* n, const char** in, const char* in_end, btk_i18n_to_mb_state* state)
{
    int32_t step = btk_conv::through_utf16(in, in_end, [&](const char16_t** p, const char16_t* end) {
        // Counting has no output limit, so a failure here cannot mean a full buffer.
        return btk_conv::from_unicode_count(n, p, end, state) ? 0 : BTK_STEP_INVALID;
    });
    if (step < 0 && U_SUCCESS(state->status)) state->status = btk_conv::icu_status_of_step(step);
    return step >= 0;
}

namespace btk_conv {

bool from_unicode_bounded(char** out, char* out_end, const char16_t** in, const char16_t* in_end,
                          btk_i18n_to_mb_state* state, ptrdiff_t reserve)
{
    // Slices of the run are converted into a scratch area with offsets, so
    // that every byte is tied to its input unit, and copied character by
    // character while whole characters fit. A slice of 256 units gives at most
    // 12 bytes per unit (a safe-mode sequence of a pair), so ICU never
    // overflows the scratch area.
    constexpr ptrdiff_t kSlice = 256;
    // That is 3088 bytes, and the offsets take four times as much again: about 15 KB of stack in
    // total.
    constexpr ptrdiff_t kSliceBytes = kSlice * 12 + 16;
    char scratch[kSliceBytes];
    int32_t offsets[kSliceBytes];
    // The limit stays fixed while *out moves towards it. With no more than reserve bytes free it
    // equals *out, so nothing fits.
    char* const limit = out_end - *out > reserve ? out_end - reserve : *out;
    while (*in < in_end) {
        const UChar* start = *in;
        const UChar* slice_end = in_end - start > kSlice ? start + kSlice : in_end;
        // A slice must not end between the halves of a pair, or the offsets of the next slice
        // could not point at the character's first unit.
        if (slice_end < in_end && slice_end - start > 1 && U16_IS_LEAD(slice_end[-1])) --slice_end;
        char* target = scratch;
        const UChar* source = start;
        // Flush is on for the last slice alone; earlier on it would end a stateful charset's shift
        // state in the middle of the run.
        ucnv_fromUnicode(state->converter, &target, scratch + kSliceBytes, &source, slice_end, offsets,
                         slice_end == in_end, &state->status);
        const ptrdiff_t made = target - scratch;
        ptrdiff_t i = 0;
        while (i < made) {
            // Bytes with the same offset belong to one character: offsets 0 0 1 3 3 give pieces of
            // 2, 1 and 2 bytes. A negative offset marks bytes ICU ties to no input unit.
            ptrdiff_t j = i + 1;
            while (j < made && offsets[j] == offsets[i]) ++j;
            if (j - i > limit - *out) {
                // Not even this character fits: the input stands at it.
                *in = offsets[i] >= 0 ? start + offsets[i] : slice_end;
                // The converter has already read the whole slice, beyond the point where the
                // output stops, so its state no longer matches *in and is dropped.
                ucnv_resetFromUnicode(state->converter);
                state->status = U_BUFFER_OVERFLOW_ERROR;
                return false;
            }
            std::memcpy(*out, scratch + i, static_cast<size_t>(j - i));
            *out += j - i;
            i = j;
        }
        *in = source;
        // Checked after the copy, so the bytes made before the failure are delivered and *in
        // stands where the converter stopped.
        if (U_FAILURE(state->status)) return false;
    }
    return true;
}

bool from_unicode_count(size_t* n, const char16_t** in, const char16_t* in_end, btk_i18n_to_mb_state* state)
{
    char scratch[1024];
    for (;;) {
        char* target = scratch;
        // The whole run is on offer in each call, so unlike the bounded form this needs no care
        // for pairs at slice ends.
        ucnv_fromUnicode(state->converter, &target, scratch + sizeof scratch, in, in_end, nullptr, true,
                         &state->status);
        *n += static_cast<size_t>(target - scratch);
        if (state->status != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(state->status);
        state->status = U_ZERO_ERROR;
    }
}

}  // namespace btk_conv
