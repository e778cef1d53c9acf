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

// Gives the end limit to hand a step so that one element stays unwritten. With 5 elements left the
// step sees 4; with 1 or 0 left it gets an empty range, never one that ends before it begins.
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

    // Alternates between copying ASCII itself and handing a stretch to step, until the input ends
    // or a NUL or tag opener turns up. That unit is left unread with a result of 0, so the caller
    // decides what it means. Negative results stop the run, with in and out showing how far it
    // got.
    int32_t run(Out*& out, Out* out_end, const In*& in, const In* end, ptrdiff_t reserve)
    {
        while (in < end) {
            // Widening goes through the unsigned type because char may be signed: byte 0xE9 has to
            // arrive as 0xE9, not as a negative number.
            const auto u = static_cast<unsigned>(static_cast<std::make_unsigned_t<In>>(*in));
            if (u <= BTK_TAG_OPEN) return 0;
            if (u < 0x80) {
                // With a reserve of 1, a single remaining element already counts as full, which
                // keeps room for the terminator. With a reserve of 0, ASCII may take the last
                // element, though a stretch that goes through step still may not.
                if (out_end - out <= reserve) return BTK_STEP_FULL;
                *out++ = static_cast<Out>(u);
                ++in;
                continue;
            }
            // The stretch reaches up to the next NUL or tag opener, so ASCII after the first
            // non-ASCII character goes through step too. A step that succeeds must have moved in
            // forward, or this loop would not end.
            int32_t status = static_cast<Derived*>(this)->step(out, out_end, in, btk_scan::plain_end(in, end));
            if (status < 0) return status;
        }
        return 0;
    }

    // Counterpart of run without output: the same stops and the same split between ASCII and
    // steps, adding to n instead of writing. The two must agree, because alloc_form sizes its
    // string from this count. A failure leaves in n what was counted before it.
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
            int32_t status = static_cast<Derived*>(this)->count_step(n, in, btk_scan::plain_end(in, end));
            if (status < 0) return status;
        }
        return 0;
    }
};

// ---- Through the Unicode tables ----

struct WideToLegacy : RunCodec<WideToLegacy, char16_t, char16_t> {
    // Borrowed from the caller. It is null after codec{} and has to be set before the first
    // conversion.
    btk_i18n_lwide_state* state;

    // Only negative statuses reach the loop in run; a positive one is folded to 0, so it does not
    // look like a special outcome.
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

    // The UTF-8 stretch is turned into UTF-16 by through_utf16, and the lambda feeds that to the
    // same table step the wide codec uses. Since out is captured by reference, the caller's
    // position moves along with what the lambda writes.
    int32_t step(char16_t*& out, char16_t* out_end, const char*& in, const char* stop)
    {
        // Fixed once for the whole stretch, ahead of the lambda, so the limit stays put while out
        // advances.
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

    // Unlike the table codecs this passes out_end whole, and the trailing 1 asks for the free
    // element. The call answers only true or false; the reason for a failure is read from
    // state->status and translated into the step codes the scan understands.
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

    // Joins the two techniques above: UTF-16 from through_utf16 goes into the row's converter, and
    // a failure inside the lambda comes back as a step code through through_utf16.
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

    // Replaces the base run, chosen by the codec's static type. In ISO-2022 a byte's meaning
    // depends on the escape sequences before it, so ASCII written past the converter could land in
    // the wrong shift state. The reserve is ignored because step keeps an element free anyway.
    int32_t run(Out*& out, Out* out_end, const In*& in, const In* end, ptrdiff_t)
    {
        // Only a NUL or the end stops the text here; a tag opener is passed to the converter like
        // any other character.
        const In* stop = in;
        while (stop < end && *stop != 0) ++stop;
        // An empty text returns at once, without calling the converter.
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

    // Takes one plain stretch per call and does not treat ASCII separately. A nonzero reserve
    // picks the table call that leaves room for the terminator; with 0 the other call may fill the
    // output to its end.
    int32_t run(char16_t*& out, char16_t* out_end, const char*& in, const char* end, ptrdiff_t reserve)
    {
        const char* stop = btk_scan::plain_end(in, end);
        if (in == stop) return 0;
        auto p = reinterpret_cast<const uint8_t*>(in);
        auto e = reinterpret_cast<const uint8_t*>(stop);
        int32_t status = reserve ? btk_cp_mbs_to_lwide_term(&out, out_end, &p, e) : btk_cp_mbs_to_lwide(&out, out_end, &p, e);
        in = reinterpret_cast<const char*>(p);
        return status < 0 ? status : 0;
    }
    // Needs no choice between two table calls, since counting has no output limit. The input
    // position is written back on failure as well, as in run.
    int32_t run_count(size_t& n, const char*& in, const char* end)
    {
        auto p = reinterpret_cast<const uint8_t*>(in);
        auto stop = reinterpret_cast<const uint8_t*>(btk_scan::plain_end(in, end));
        int32_t status = btk_cp_mbs_to_lwide_count(&n, &p, stop);
        in = reinterpret_cast<const char*>(p);
        return status < 0 ? status : 0;
    }
};

struct LegacyToNative {
    using In = char16_t;
    using Out = char;

    // Mirror of the codec above: here the output is the byte side, so out is the pointer that
    // travels through a cast and is stored back, even when the table call fails part way.
    int32_t run(char*& out, char* out_end, const char16_t*& in, const char16_t* end, ptrdiff_t reserve)
    {
        const char16_t* stop = btk_scan::plain_end(in, end);
        if (in == stop) return 0;
        auto p = reinterpret_cast<uint8_t*>(out);
        auto e = reinterpret_cast<uint8_t*>(out_end);
        int32_t status = reserve ? btk_cp_lwide_to_mbs_term(&p, e, &in, stop) : btk_cp_lwide_to_mbs(&p, e, &in, stop);
        out = reinterpret_cast<char*>(p);
        return status < 0 ? status : 0;
    }
    int32_t run_count(size_t& n, const char16_t*& in, const char16_t* end)
    {
        int32_t status = btk_cp_lwide_to_mbs_count(&n, &in, btk_scan::plain_end(in, end));
        return status < 0 ? status : 0;
    }
};

// The buffer form over a codec whose state keeps a step status: into output
// of `size` elements, or only measuring without output.
template <class C>
int32_t status_buffer_form(C& codec, typename C::Out* output, size_t size, size_t* count,
                           const typename C::In* input, size_t length, int32_t* status, int32_t flags,
                           bool utf8_tags)
{
    size_t local = 0;
    // A caller that passes no count still needs a working counter, so n refers to the local one.
    // Otherwise the scan updates the caller's variable directly.
    size_t& n = count ? *count : local;
    int32_t result = E_OK;
    // Cases that need no conversion end here, such as a buffer of size 0. On this path *status
    // keeps the value it had.
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    const typename C::In* end = btk_scan::source_end(input, length);
    return btk_scan::step_result(status, btk_scan::convert(codec, output, size, n, input, end, flags, utf8_tags));
}

// The allocating form over a codec without growing runs: measured first, then
// converted into a string of exactly the size needed; a null result pointer
// only measures.
template <class C>
int32_t alloc_form(C& codec, typename C::Out** result, size_t* count, const typename C::In* input, size_t length,
                   int32_t* status, bool utf8_tags)
{
    using Out = typename C::Out;
    // Without a result pointer this is a pure measurement: the buffer form runs with null output
    // and size 0, and the length arrives in count.
    if (!result)
        return status_buffer_form(codec, static_cast<Out*>(nullptr), 0, count, input, length, status, 0, utf8_tags);
    size_t local = 0;
    size_t& n = count ? *count : local;
    if (btk_scan::alloc_settled(result, input, length, n)) return E_OK;
    const typename C::In* end = btk_scan::source_end(input, length);
    // Measured into its own variable, so n is filled by the second pass alone. The outcome of this
    // pass is dropped because the second one walks the same input and reports its own.
    size_t needed = 0;
    (void)btk_scan::convert(codec, static_cast<Out*>(nullptr), 0, needed, input, end, 0, utf8_tags);
    // Keeps the byte size within 32 bits. For char16_t the limit is 4294967295 / 2 - 1 =
    // 2147483646, so the largest accepted length is 2147483645 and asks for 4294967292 bytes.
    Out* text = needed < std::numeric_limits<uint32_t>::max() / sizeof(Out) - 1
                    ? static_cast<Out*>(btk_malloc((needed + 1) * sizeof(Out)))
                    : nullptr;
    // The caller gets whatever new_empty_string yields in place of the text, and *status is not
    // touched.
    if (!text) {
        *result = btk_scan::new_empty_string<Out>();
        return E_NO_MEMORY;
    }
    // The extra element holds the terminator and also satisfies codecs that insist on a free last
    // element: a text of 5 is converted into room for 6. The string is handed over whatever the
    // step says, so the caller has to free it after a failed conversion too.
    const int32_t step = btk_scan::convert(codec, text, needed + 1, n, input, end, 0, utf8_tags);
    *result = text;
    return btk_scan::step_result(status, step);
}

template <class Codec, class In>
int32_t to_row(char* output, size_t size, size_t* count, const In* input, size_t length,
               btk_i18n_to_mb_state* state, int32_t flags, bool utf8_tags)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    // Stored before the converter is set up from this same state.
    state->flags = flags;
    btk_conv::FromUnicodeConverter converter(state);
    // With no converter nothing can be written, so the output becomes an empty string unless the
    // flags forbid a terminator. Writing output[0] relies on a size of 0 having been turned away
    // by settled_early.
    if (!converter.taken()) {
        if (output && !(flags & BTK_CONV_NO_TERMINATOR)) output[0] = 0;
        return converter.failure();
    }
    const In* end = btk_scan::source_end(input, length);
    int32_t step = 0;
    // The row is checked against both bounds before it indexes the table. A row outside them
    // counts as not stateful and takes the ordinary codec.
    if (state->row >= 0 && state->row < BTK_CHARSET_COUNT && btk_charset_table[state->row].is_stateful) {
        WholeText<Codec> codec{};
        codec.state = state;
        step = btk_scan::convert(codec, output, size, n, input, end, flags, utf8_tags);
    } else {
        Codec codec{};
        codec.state = state;
        step = btk_scan::convert(codec, output, size, n, input, end, flags, utf8_tags);
    }
    // Stored before the converter's holder ends, which resets it after a failure.
    return btk_conv::row_result(state, step);
}

}  // namespace

// ---- Into legacy wide text through the Unicode tables ----

int32_t btk_i18n_wide_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                   size_t length, btk_i18n_lwide_state* state, int32_t flags)
{
    WideToLegacy codec{};
    codec.state = state;
    return status_buffer_form(codec, output, size, count, input, length, &state->status, flags, false);
}

int32_t btk_i18n_utf8_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char* input, size_t length,
                                   btk_i18n_lwide_state* state, int32_t flags)
{
    Utf8ToLegacy codec{};
    codec.state = state;
    // The final true tells the scan that tagged segments in the input are UTF-8 as well; the forms
    // reading wide or native text pass false.
    return status_buffer_form(codec, output, size, count, input, length, &state->status, flags, true);
}

int32_t btk_i18n_utf8_to_lwide_alloc(char16_t** result, size_t* count, const char* input, size_t length,
                                     btk_i18n_lwide_state* state)
{
    Utf8ToLegacy codec{};
    codec.state = state;
    return alloc_form(codec, result, count, input, length, &state->status, true);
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
    // Either source is enough to drop the terminator: the caller's flags or the state. Merging
    // them first lets the early checks, the scan and the codec's choice of table call see the same
    // answer.
    if (state->no_terminator) flags |= BTK_CONV_NO_TERMINATOR;
    NativeToLegacy codec;
    return status_buffer_form(codec, output, size, count, input, length, &state->status, flags, false);
}

int32_t btk_i18n_lwide_to_mbs_buf(char* output, size_t size, size_t* count, const char16_t* input, size_t length,
                                  btk_conv_state* state, int32_t flags)
{
    if (state->no_terminator) flags |= BTK_CONV_NO_TERMINATOR;
    LegacyToNative codec;
    return status_buffer_form(codec, output, size, count, input, length, &state->status, flags, false);
}

int32_t btk_i18n_mbs_to_lwide_alloc(char16_t** result, size_t* count, const char* input, size_t length,
                                    btk_conv_state* state)
{
    NativeToLegacy codec;
    // alloc_form works with flags of 0, so the state's no_terminator has no effect here, unlike in
    // the buffer form.
    return alloc_form(codec, result, count, input, length, &state->status, false);
}

int32_t btk_i18n_lwide_to_mbs_alloc(char** result, size_t* count, const char16_t* input, size_t length,
                                    btk_conv_state* state)
{
    LegacyToNative codec;
    return alloc_form(codec, result, count, input, length, &state->status, false);
}

size_t btk_i18n_mbstowcs(char16_t* output, const char* input, size_t size)
{
    NativeToLegacy codec;
    // Without a state record, the outcome travels only in the return value and errno. The size
    // counts output elements and the input is bounded by its NUL, hence no input length.
    return btk_scan::crt_form(codec, output, input, size, false);
}

size_t btk_i18n_wcstombs(char* output, const char16_t* input, size_t size)
{
    LegacyToNative codec;
    return btk_scan::crt_form(codec, output, input, size, false);
}
