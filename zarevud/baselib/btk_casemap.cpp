// Case mapping of UTF-8 and UTF-16 text through the conversion scans: the
// runs between tagged segments go to the case-mapping run mappers.
#include "zarevud/baselib/btk_casemap.h"

#include "zarevud/baselib/internal/chunk_sinks.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv_scan.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>
#include <type_traits>

namespace {

// The end a bounded run mapper may fill up to, `reserve` units kept free.
template <class Unit>
Unit* fill_end(Unit* out, Unit* out_end, ptrdiff_t reserve)
{
    // With no more than `reserve` units left, the end is `out` itself, an empty range, so the
    // pointer never falls before `out`. With 10 units left and a reserve of 1 the mapper may fill
    // 9; with 1 left it may fill none.
    return out_end - out > reserve ? out_end - reserve : out;
}

// The codec that the btk_scan templates drive for UTF-8. Each run method hands the mapper just the
// stretch up to `plain_end`, and takes `in` by reference so that the scan can see how far the
// mapper got.
struct Utf8Case {
    using In = char;
    using Out = char;
    btk_case_kind kind;
    // Borrowed from the caller and passed to every run, so one state spans all the runs of a text,
    // across the tagged segments between them.
    btk_i18n_case_state* state;
    bool raw_tags_out;

    int32_t run(char*& out, char* out_end, const char*& in, const char* end, ptrdiff_t reserve)
    {
        return btk_case_utf8(&out, fill_end(out, out_end, reserve), &in, btk_scan::plain_end(in, end), kind, state);
    }
    int32_t run_count(size_t& n, const char*& in, const char* end)
    {
        return btk_case_utf8_count(&n, &in, btk_scan::plain_end(in, end), kind, state);
    }
    // The sink's `pos` and `end` both go by address, since the mapper may have to move on to
    // another chunk in the middle of a run.
    template <class Sink>
    int32_t run_grow(Sink& sink, const char*& in, const char* end)
    {
        return btk_case_utf8_chunks(sink.buf, &sink.pos, &sink.end, &in, btk_scan::plain_end(in, end), kind, state);
    }
};

// A full mapping may change the number of characters: U+00DF in upper case becomes "SS". A simple
// one maps one code point to one code point and leaves U+00DF as it is.
enum class WideMapping { FULL, SIMPLE };

// The UTF-16 counterpart of Utf8Case. Here `kind` and `mapping` together choose the mapper
// function, where the UTF-8 mappers take the kind as an argument.
struct WideCase {
    using In = char16_t;
    using Out = char16_t;
    btk_case_kind kind;
    WideMapping mapping;
    btk_i18n_case_state* state;

    int32_t run(char16_t*& out, char16_t* out_end, const char16_t*& in, const char16_t* end, ptrdiff_t reserve)
    {
        char16_t* limit = fill_end(out, out_end, reserve);
        const char16_t* stop = btk_scan::plain_end(in, end);
        if (mapping == WideMapping::SIMPLE) {
            return kind == BTK_CASE_LOWER ? btk_i18n_wide_run_tolower_simple(&out, limit, &in, stop, state)
                                          : btk_i18n_wide_run_toupper_simple(&out, limit, &in, stop, state);
        }
        return kind == BTK_CASE_LOWER ? btk_i18n_wide_run_tolower(&out, limit, &in, stop, state)
                                      : btk_i18n_wide_run_toupper(&out, limit, &in, stop, state);
    }
    int32_t run_count(size_t& n, const char16_t*& in, const char16_t* end)
    {
        const char16_t* stop = btk_scan::plain_end(in, end);
        // Just the full mapping has a counting mapper; the simple one falls through to the loop
        // below.
        if (mapping == WideMapping::FULL) return btk_case_wide_count(&n, &in, stop, kind, state);
        // A simple mapping keeps the length of nearly every character, not
        // of all: it is measured by mapping into scratch space.
        const int32_t before = state->status;
        // Each pass maps as much as fits into the scratch space, adds the units written to `n` and
        // resumes at `in`, which `run` has moved on. A run that maps to 600 units, filling the
        // scratch each time, adds 256, 256 and 88.
        for (;;) {
            char16_t scratch[256];
            char16_t* out = scratch;
            const int32_t status = run(out, scratch + 256, in, stop, 0);
            n += static_cast<size_t>(out - scratch);
            // BTK_STEP_FULL says no more than that the scratch space ran out. Any other status, an
            // error included, ends the run and goes to the scan, with the units written before it
            // already counted.
            if (status != BTK_STEP_FULL) return status;
            // The status from before the run is put back, so that the next pass does not start
            // from what the filled scratch left there. The rest of the state stays as the mapper
            // advanced it.
            state->status = before;
        }
    }
    template <class Sink>
    int32_t run_grow(Sink& sink, const char16_t*& in, const char16_t* end)
    {
        const char16_t* stop = btk_scan::plain_end(in, end);
        // `mapping` plays no part here: growing output uses the full mapping, and wide_alloc,
        // which supplies the wide sink, builds its codec with FULL.
        auto* grow = kind == BTK_CASE_LOWER ? btk_i18n_wide_run_tolower_grow : btk_i18n_wide_run_toupper_grow;
        return grow(sink.buf, &sink.pos, &sink.end, &in, stop, state);
    }
};

// The result code of a mapping's step status.
int32_t result_of(int32_t status)
{
    // Running out of memory is singled out before the general conversion of step statuses to error
    // codes.
    return status == BTK_STEP_NO_MEMORY ? E_NO_MEMORY : btk_conv_status_to_error(status);
}

template <class Codec>
int32_t buffer_form(Codec& codec, typename Codec::Out* output, size_t size, size_t* count,
                    const typename Codec::In* input, size_t length, int32_t flags, bool utf8_tags)
{
    // Stands in for the counter when the caller passes no `count`, so the scans can write to `n`
    // unconditionally.
    size_t local = 0;
    size_t& n = count ? *count : local;
    int32_t result = E_OK;
    // Calls that can be answered without mapping end here, with `result` and `n` already set.
    if (btk_scan::settled_early(output, size, n, input, length, flags, &result)) return result;
    return result_of(btk_scan::convert(codec, output, size, n, input, btk_scan::source_end(input, length), flags, utf8_tags));
}

// The allocating form after its measuring case: null input gives null, an
// empty one a new empty string; otherwise the text is mapped into chunks and
// joined.
template <class Codec, class Chunks, class Sink>
int32_t alloc_form(Codec& codec, Chunks& chunks, Sink sink, typename Codec::Out** result, size_t& n,
                   const typename Codec::In* input, size_t length, bool utf8_tags)
{
    using Out = typename Codec::Out;
    // Cleared first, so that the null and empty returns below report a count of 0.
    n = 0;
    if (!input) {
        *result = nullptr;
        return E_OK;
    }
    // `length` is tested first, so a zero-length input is not read. A leading NUL makes the text
    // empty whatever `length` says.
    if (length == 0 || input[0] == 0) {
        *result = btk_scan::new_empty_string<Out>();
        return *result ? E_OK : E_NO_MEMORY;
    }
    const typename Codec::In* in = input;
    // `sink` is this function's own copy and is advanced by the scan; the joining below must use
    // its final `pos` and `end`, not the caller's initial ones.
    const int32_t step = btk_scan::to_sink(codec, sink, in, btk_scan::source_end(input, length), utf8_tags);
    bool failed = false;
    if constexpr (std::is_same_v<Out, char16_t>)
        *result = btk_wbuf_finish(&chunks, &n, sink.pos, sink.end, &failed, 0);
    else
        *result = chunks.Detach(&n, sink.pos, sink.end, &failed, 0);
    // The joining succeeded but the mapping had stopped for lack of memory, so the joined text is
    // incomplete. It is replaced by an empty string with a count of 0, rather than passed off as a
    // result.
    if (!failed && step == BTK_STEP_NO_MEMORY) {
        // Freed before `*result` is overwritten, as that is the one pointer to it. Should the
        // empty string fail too, `*result` is null and the code is still E_NO_MEMORY.
        btk_free(*result);
        *result = btk_scan::new_empty_string<Out>();
        n = 0;
        failed = true;
    }
    if (failed) return E_NO_MEMORY;
    // On an invalid sequence `*result` and `n` keep what the joining gave, so the caller has a
    // string to free despite the error.
    return step < 0 ? E_INVALID_CHAR_SEQUENCE : E_OK;
}

int32_t utf8_buf(char* output, size_t size, size_t* count, const char* input, size_t length,
                 btk_i18n_case_state* state, int32_t flags, btk_case_kind kind, bool raw_tags_out)
{
    Utf8Case codec{kind, state, raw_tags_out};
    return buffer_form(codec, output, size, count, input, length, flags, true);
}

int32_t utf8_alloc(char** result, size_t* count, const char* input, size_t length, btk_i18n_case_state* state,
                   btk_case_kind kind)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    // Without a place for the result the call just measures: a null buffer of size 0, with the
    // length left in `n`.
    if (!result) return utf8_buf(nullptr, 0, &n, input, length, state, 0, kind, true);
    Utf8Case codec{kind, state, true};
    btkTextChunks chunks;
    const int32_t code =
        alloc_form(codec, chunks, btk_sink::Bytes{&chunks, chunks.first, chunks.first + chunks.size}, result, n,
                   input, length, true);
    // Reached on every path through alloc_form, including the early returns for null and empty
    // input.
    chunks.Release();
    return code;
}

int32_t wide_buf(char16_t* output, size_t size, size_t* count, const char16_t* input, size_t length,
                 btk_i18n_case_state* state, int32_t flags, btk_case_kind kind, WideMapping mapping)
{
    WideCase codec{kind, mapping, state};
    return buffer_form(codec, output, size, count, input, length, flags, false);
}

int32_t wide_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length,
                   btk_i18n_case_state* state, btk_case_kind kind)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    // Measures with the full mapping, the same one the allocation uses, so the two lengths agree.
    if (!result) return wide_buf(nullptr, 0, &n, input, length, state, 0, kind, WideMapping::FULL);
    WideCase codec{kind, WideMapping::FULL, state};
    btk_wbuf buf;
    // Must come before the sink is built, which points into `buf.first`.
    btk_wbuf_init(&buf);
    const int32_t code =
        alloc_form(codec, buf, btk_sink::Wide{&buf, buf.first, buf.first + BTK_WBUF_FIRST}, result, n, input, length,
                   false);
    btk_wbuf_reset(&buf);
    return code;
}

}  // namespace

int32_t btk_i18n_utf8_tolower_alloc(char** result, size_t* count, const char* input, size_t length,
                                    btk_i18n_case_state* state)
{
    return utf8_alloc(result, count, input, length, state, BTK_CASE_LOWER);
}

int32_t btk_i18n_utf8_toupper_alloc(char** result, size_t* count, const char* input, size_t length,
                                    btk_i18n_case_state* state)
{
    return utf8_alloc(result, count, input, length, state, BTK_CASE_UPPER);
}

int32_t btk_i18n_utf8_tolower_buf_rawtags(char* output, size_t size, size_t* count, const char* input, size_t length,
                                          btk_i18n_case_state* state, int32_t flags)
{
    return utf8_buf(output, size, count, input, length, state, flags, BTK_CASE_LOWER, true);
}

int32_t btk_i18n_utf8_toupper_buf_rawtags(char* output, size_t size, size_t* count, const char* input, size_t length,
                                          btk_i18n_case_state* state, int32_t flags)
{
    return utf8_buf(output, size, count, input, length, state, flags, BTK_CASE_UPPER, true);
}

int32_t btk_i18n_utf8_tolower_buf(char* output, size_t size, size_t* count, const char* input, size_t length,
                                  btk_i18n_case_state* state, int32_t flags)
{
    return utf8_buf(output, size, count, input, length, state, flags, BTK_CASE_LOWER, false);
}

int32_t btk_i18n_utf8_toupper_buf(char* output, size_t size, size_t* count, const char* input, size_t length,
                                  btk_i18n_case_state* state, int32_t flags)
{
    return utf8_buf(output, size, count, input, length, state, flags, BTK_CASE_UPPER, false);
}

int32_t btk_i18n_wide_tolower_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length,
                                    btk_i18n_case_state* state)
{
    return wide_alloc(result, count, input, length, state, BTK_CASE_LOWER);
}

int32_t btk_i18n_wide_toupper_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length,
                                    btk_i18n_case_state* state)
{
    return wide_alloc(result, count, input, length, state, BTK_CASE_UPPER);
}

int32_t btk_i18n_wide_tolower_buf(char16_t* output, size_t size, size_t* count, const char16_t* input, size_t length,
                                  btk_i18n_case_state* state, int32_t flags)
{
    return wide_buf(output, size, count, input, length, state, flags, BTK_CASE_LOWER, WideMapping::FULL);
}

int32_t btk_i18n_wide_toupper_buf(char16_t* output, size_t size, size_t* count, const char16_t* input, size_t length,
                                  btk_i18n_case_state* state, int32_t flags)
{
    return wide_buf(output, size, count, input, length, state, flags, BTK_CASE_UPPER, WideMapping::FULL);
}

int32_t btk_i18n_wide_tolower_simple_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                         size_t length, btk_i18n_case_state* state, int32_t flags)
{
    return wide_buf(output, size, count, input, length, state, flags, BTK_CASE_LOWER, WideMapping::SIMPLE);
}

int32_t btk_i18n_wide_toupper_simple_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                         size_t length, btk_i18n_case_state* state, int32_t flags)
{
    return wide_buf(output, size, count, input, length, state, flags, BTK_CASE_UPPER, WideMapping::SIMPLE);
}
