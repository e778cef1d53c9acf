// Conversions from native multibyte text and from legacy wide text to UTF-16
// and UTF-8: one scanning loop (Euro bytes, tagged segments, safe-mode
// sequences, direct ASCII, runs) over an output that is a bounded buffer,
// growing chunks or only a count.
#include "zarevud/baselib/btk_conv_engine.h"

#include "zarevud/baselib/btk_conv_steps.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/baselib/internal/conv_pivot.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_conv_scan.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>
#include <type_traits>

namespace {


// Reads a tagged segment at p (p[0] == 0x01) of native bytes or units,
// noting the first "=" among its content and where reading stopped.
template <class In>
bool read_segment(const In* p, const In* end, BtkTag& tag, const In** equals, const In** stop)
{
    *equals = nullptr;
    // Content starts after the opening mark, so *stop, when set, lies at least one unit past p.
    // The scanning loop relies on that to move forward after a failed read.
    const In* q = p + 1;
    int32_t n = 0;
    while (q < end) {
        const unsigned v = btk_unit_code(*q);
        if (v == BTK_TAG_CLOSE) {
            tag.count = n;
            // Both marks are included: 01 'a' '=' '1' 02 gives a count of 3 and 5 source units.
            tag.source_units = static_cast<size_t>(q + 1 - p);
            return true;
        }
        // The closing mark is tested first, so a segment of exactly BTK_TAG_MAX_CHARS characters
        // is still accepted, and one more stops the read before it could be stored past the array.
        // The lower bound also stops at a NUL and at a second 0x01, which can then open a segment
        // of its own.
        if (n == BTK_TAG_MAX_CHARS || v < 0x20 || v > 0x9F) break;
        if (v == '=' && !*equals) *equals = q;
        tag.chars[n++] = static_cast<uint8_t>(v);
        ++q;
    }
    *stop = q;
    return false;
}

// Compares the units at p with the opening mark of a safe-mode sequence. The length is checked
// first, so a "=" near the end of the input is never compared past it.
template <class In>
bool begins_safe_mode(const In* p, const In* end)
{
    if (end - p < BTK_SAFEMODE_BEGIN_LEN) return false;
    for (int i = 0; i < BTK_SAFEMODE_BEGIN_LEN; ++i) {
        if (btk_unit_code(p[i]) != static_cast<unsigned char>(BEGIN_SAFEMODE_MARK[i])) return false;
    }
    return true;
}

// The scanning loop of the conversions from native multibyte text and from
// legacy wide text. A sink offers: ascii(b), euro(), tag(tag), safe(&body,
// end), mark()/restore(mark) and run(begin, end), each answering a step
// status (safe() may also answer BTK_SAFE_NOT_DECODED).
template <class In, class Sink>
int32_t scan_constructs(const In* pos, const In* end, Sink& sink, unsigned euro1, unsigned euro2)
{
    // Throughout the loop [run, pos) is ordinary text already passed over but not yet given to the
    // sink. Every construct must flush it first, or the output would come out of order.
    const In* run = pos;
    // Hands the pending text to the sink and starts a new run at pos. An empty run costs no sink
    // call.
    auto flush = [&]() -> int32_t {
        int32_t status = run < pos ? sink.run(run, pos) : 0;
        run = pos;
        return status;
    };
    while (pos < end && *pos != 0) {
        const unsigned b = btk_unit_code(*pos);
        // A Euro byte of 0 stands for none. The test comes before the one for high bytes, since a
        // Euro byte such as 0xA4 would otherwise vanish into a run and be read by the charset's
        // own table.
        if ((euro1 != 0 && b == euro1) || (euro2 != 0 && b == euro2)) {
            if (int32_t status = flush(); status < 0) return status;
            if (int32_t status = sink.euro(); status < 0) return status;
            run = ++pos;
            continue;
        }
        // Units from 0x80 up carry no meaning for this loop, so they only lengthen the run, and
        // the sink's run step decodes them together.
        if (b >= 0x80) {
            ++pos;
            continue;
        }
        if (b == BTK_TAG_OPEN) {
            BtkTag tag;
            const In* equals = nullptr;
            const In* stop = nullptr;
            // On success the segment goes out as a whole and pos skips its source units, marks
            // included, so nothing inside it is taken for a Euro byte or converted.
            if (read_segment(pos, end, tag, &equals, &stop)) {
                if (int32_t status = flush(); status < 0) return status;
                if (int32_t status = sink.tag(tag); status < 0) return status;
                pos += tag.source_units;
                run = pos;
                continue;
            }
            // No segment: a safe-mode sequence may begin at its "=".
            pos = equals ? equals : stop;
            // Only pos moves, so the opening mark and the units passed over stay in the run and
            // are converted as ordinary text.
            continue;
        }
        if (b == '=' && begins_safe_mode(pos, end)) {
            // The flush must come before the mark is taken: restoring the mark later withdraws
            // only what the decoder wrote, not the text that preceded the "=".
            if (int32_t status = flush(); status < 0) return status;
            const auto mark = sink.mark();
            const In* body = pos + BTK_SAFEMODE_BEGIN_LEN;
            const int32_t decoded = sink.safe(&body, end);
            // These two statuses end the conversion at once. A full output does not, because
            // without a closing "%=" the decoded text is withdrawn again and the fullness may no
            // longer matter.
            if (decoded == BTK_STEP_INVALID || decoded == BTK_STEP_NO_MEMORY) return decoded;
            const In* search = body;
            const In* first_open = nullptr;
            bool closed = false;
            // Looks for the closing "%=" from where the decoder left body, up to a NUL or the end.
            // The first 0x01 on the way is remembered as a place to resume if no terminator is
            // found.
            for (; search < end && *search != 0; ++search) {
                if (btk_unit_code(*search) == '%' && end - search >= 2 && btk_unit_code(search[1]) == '=') {
                    closed = true;
                    break;
                }
                if (btk_unit_code(*search) == BTK_TAG_OPEN && !first_open) first_open = search;
            }
            // Only a decoded and closed sequence counts. Units between the point where the decoder
            // stopped and the "%=" give no output, since pos goes straight past the terminator.
            if (closed && decoded != BTK_SAFE_NOT_DECODED) {
                if (decoded < 0) return decoded;
                pos = search + BTK_SAFEMODE_END_LEN;
                run = pos;
                continue;
            }
            // Not a sequence after all: its bytes are ordinary text from the "=" on.
            sink.restore(mark);
            run = pos;
            // After a refused decode only the "=" is passed, so constructs behind it are still
            // found. Otherwise the search reached the end of the text without a "%=", so no later
            // sequence could close either, and the scan jumps to the first 0x01 or the end instead
            // of decoding again from every "=".
            if (decoded == BTK_SAFE_NOT_DECODED) {
                ++pos;
            } else {
                pos = first_open ? first_open : search;
            }
            continue;
        }
        // An ASCII unit goes out directly only when no run is open. Behind a high byte it may be
        // the second byte of a double-byte character, so it must stay with the run: for 'a' 0x83
        // 0x5C the 'a' is direct and the other two are converted together.
        if (run == pos) {
            if (int32_t status = sink.ascii(b); status < 0) return status;
            run = ++pos;
        } else {
            ++pos;
        }
    }
    // Text that ends without a construct is still pending here, and its status is the result of
    // the whole scan.
    return flush();
}

// ---- Outputs ----

// Bounded UTF-16 output: direct units need two free units (one stays for the
// terminator), segments are cut to fit.
struct WideBuffer {
    char16_t* pos;
    char16_t* end;

    int32_t put(char16_t u)
    {
        // With a buffer of 4 units, three puts succeed and the fourth finds one unit free and
        // answers BTK_STEP_FULL, so the caller can still terminate the output.
        if (end - pos < 2) return BTK_STEP_FULL;
        *pos++ = u;
        return 0;
    }
    int32_t ascii(unsigned b) { return put(static_cast<char16_t>(b)); }
    int32_t euro() { return put(BTK_EURO_SIGN); }
    int32_t tag(const BtkTag& tag) { return btk_tag::write_bounded(pos, end, tag, false, false) ? 0 : BTK_STEP_FULL; }
    // The position is the whole mark, because a bounded buffer never moves or changes its end.
    char16_t* mark() const { return pos; }
    void restore(char16_t* at) { pos = at; }
};

// Growing UTF-16 output over a btk_wbuf.
struct WideChunks {
    btk_wbuf* buf;
    char16_t* pos;
    char16_t* end;

    // Growing during a safe-mode decode changes the buffer's chunk link and capacity as well as
    // the two pointers, so all four are saved. Restoring pos alone would leave it in one chunk
    // while the buffer describes another.
    struct Mark {
        char16_t* pos;
        char16_t* end;
        char16_t** current;
        size_t capacity;
    };

    // Takes the next chunk. The capacity is read only after the call, so that end fits the chunk
    // just obtained. On failure both pointers become null, so pos still equals end and a further
    // put would try to grow again instead of writing.
    bool grow()
    {
        pos = btk_wbuf_next_chunk(buf);
        end = pos ? pos + buf->capacity : nullptr;
        return pos != nullptr;
    }
    int32_t put(char16_t u)
    {
        if (pos == end && !grow()) return BTK_STEP_NO_MEMORY;
        *pos++ = u;
        return 0;
    }
    int32_t ascii(unsigned b) { return put(static_cast<char16_t>(b)); }
    int32_t euro() { return put(BTK_EURO_SIGN); }
    // The units are put one by one, so a segment may straddle two chunks, and the first failed put
    // ends it. Unlike the bounded output, nothing is cut to fit.
    int32_t tag(const BtkTag& tag)
    {
        int32_t status = put(BTK_TAG_OPEN);
        for (int32_t i = 0; status == 0 && i < tag.count; ++i) status = put(tag.chars[i]);
        return status == 0 ? put(BTK_TAG_CLOSE) : status;
    }
    Mark mark() const { return {pos, end, buf->current, buf->capacity}; }
    void restore(const Mark& m)
    {
        pos = m.pos;
        end = m.end;
        buf->current = m.current;
        buf->capacity = m.capacity;
    }
};

// Counting only, in UTF-16 units.
struct WideCount {
    size_t n = 0;

    int32_t ascii(unsigned) { return ++n, 0; }
    int32_t euro() { return ++n, 0; }
    // The 2 stands for the opening and closing marks, so a segment with three characters counts as
    // 5.
    int32_t tag(const BtkTag& tag) { return n += static_cast<size_t>(tag.count) + 2, 0; }
    size_t mark() const { return n; }
    void restore(size_t at) { n = at; }
};

// Bounded UTF-8 output.
struct Utf8Buffer {
    char* pos;
    char* end;

    int32_t ascii(unsigned b)
    {
        if (end - pos < 2) return BTK_STEP_FULL;
        *pos++ = static_cast<char>(b);
        return 0;
    }
    int32_t euro()
    {
        // The Euro sign takes three bytes in UTF-8, E2 82 AC, and one more is kept for the
        // terminator. With three bytes free nothing is written, so the output never ends in part
        // of the character.
        if (end - pos < 4) return BTK_STEP_FULL;
        pos += btk_cp_to_utf8(pos, BTK_EURO_SIGN, 3);
        return 0;
    }
    int32_t tag(const BtkTag& tag) { return btk_tag::write_bounded(pos, end, tag, true, false) ? 0 : BTK_STEP_FULL; }
    char* mark() const { return pos; }
    void restore(char* at) { pos = at; }
};

// Growing UTF-8 output over a btkTextChunks.
struct Utf8Chunks {
    btkTextChunks* buf;
    char* pos;
    char* end;

    struct Mark {
        char* pos;
        char* end;
        char** current;
        int32_t size;
    };

    // Works as in WideChunks: size is read after NextChunk so that end matches the new chunk, and
    // a failure leaves both pointers null.
    bool grow()
    {
        pos = buf->NextChunk();
        end = pos ? pos + buf->size : nullptr;
        return pos != nullptr;
    }
    int32_t put(char c)
    {
        if (pos == end && !grow()) return BTK_STEP_NO_MEMORY;
        *pos++ = c;
        return 0;
    }
    // Stores byte by byte and grows in between, so a character's bytes may lie in two chunks; they
    // are adjacent again once the chunks are joined.
    int32_t put_all(const char* bytes, size_t n)
    {
        int32_t status = 0;
        for (size_t i = 0; status == 0 && i < n; ++i) status = put(bytes[i]);
        return status;
    }
    int32_t ascii(unsigned b) { return put(static_cast<char>(b)); }
    int32_t euro()
    {
        char bytes[3];
        return put_all(bytes, static_cast<size_t>(btk_cp_to_utf8(bytes, BTK_EURO_SIGN, 3)));
    }
    int32_t tag(const BtkTag& tag)
    {
        // Room for the worst case: a tag character from 0x80 to 0x9F takes two bytes in UTF-8, and
        // each mark takes one. This relies on the tag holding at most BTK_TAG_MAX_CHARS
        // characters, as read_segment ensures.
        char bytes[2 * BTK_TAG_MAX_CHARS + 2];
        char* p = bytes;
        *p++ = static_cast<char>(BTK_TAG_OPEN);
        for (int32_t i = 0; i < tag.count; ++i) p = btk_tag::put_char(p, tag.chars[i], true);
        *p++ = static_cast<char>(BTK_TAG_CLOSE);
        return put_all(bytes, static_cast<size_t>(p - bytes));
    }
    Mark mark() const { return {pos, end, buf->current, buf->size}; }
    void restore(const Mark& m)
    {
        pos = m.pos;
        end = m.end;
        buf->current = m.current;
        buf->size = m.size;
    }
};

// Counting only, in UTF-8 bytes.
struct Utf8Count {
    size_t n = 0;

    int32_t ascii(unsigned) { return ++n, 0; }
    int32_t euro() { return n += 3, 0; }
    // Asks for the size in the UTF-8 form, as Utf8Buffer::tag does for writing, because a count of
    // raw characters would be too small for tag characters from 0x80 up.
    int32_t tag(const BtkTag& tag) { return n += btk_tag::size<char>(tag, true), 0; }
    size_t mark() const { return n; }
    void restore(size_t at) { n = at; }
};

// ---- Runs and safe-mode bodies of native text, by output ----

template <class Out>
struct NativeSink;

// Each specialization inherits the direct output and the marks and adds the two steps that depend
// on the input. The primary template has no body, so pairing native text with an unsupported
// output does not compile.
template <>
struct NativeSink<WideBuffer> : WideBuffer {
    // Value initialization leaves this null, so it must be set before the first run.
    btk_i18n_mb_state* state;
    // The parameter hides the member of the same name, so the output's limit has to be named
    // through the base class.
    int32_t safe(const char** body, const char* end) { return btk_safe_decode_to_wide(&pos, WideBuffer::end, body, end); }
    int32_t run(const char* b, const char* e)
    {
        // The run step answers only success or failure; the reason lies in state->status and is
        // translated into the step status that the scanning loop expects. The same holds for the
        // other native sinks.
        return btk_run_mbs_to_wide(&pos, end, &b, e, state) ? 0 : btk_conv::step_of_icu_status(state->status);
    }
};

template <>
struct NativeSink<WideChunks> : WideChunks {
    btk_i18n_mb_state* state;
    // The chunk pointers go in by address because the decoder may grow the buffer, after which the
    // sink must go on writing in the new chunk.
    int32_t safe(const char** body, const char* e) { return btk_safe_decode_to_wide_chunks(buf, &pos, &end, body, e); }
    int32_t run(const char* b, const char* e)
    {
        return btk_run_mbs_to_wide_chunks(buf, &pos, &end, &b, e, state) ? 0
                                                                          : btk_conv::step_of_icu_status(state->status);
    }
};

template <>
struct NativeSink<WideCount> : WideCount {
    btk_i18n_mb_state* state;
    int32_t safe(const char** body, const char* e) { return btk_safe_count_wide(&n, body, e); }
    int32_t run(const char* b, const char* e)
    {
        return btk_run_mbs_to_wide_count(&n, &b, e, state) ? 0 : btk_conv::step_of_icu_status(state->status);
    }
};

template <>
struct NativeSink<Utf8Buffer> : Utf8Buffer {
    btk_i18n_mb_state* state;
    int32_t safe(const char** body, const char* e) { return btk_safe_decode_to_utf8(&pos, end, body, e); }
    int32_t run(const char* b, const char* e)
    {
        return btk_run_mbs_to_utf8(&pos, end, &b, e, state) ? 0 : btk_conv::step_of_icu_status(state->status);
    }
};

template <>
struct NativeSink<Utf8Chunks> : Utf8Chunks {
    btk_i18n_mb_state* state;
    int32_t safe(const char** body, const char* e) { return btk_safe_decode_to_utf8_chunks(buf, &pos, &end, body, e); }
    int32_t run(const char* b, const char* e)
    {
        return btk_run_mbs_to_utf8_chunks(buf, &pos, &end, &b, e, state) ? 0
                                                                          : btk_conv::step_of_icu_status(state->status);
    }
};

template <>
struct NativeSink<Utf8Count> : Utf8Count {
    btk_i18n_mb_state* state;
    int32_t safe(const char** body, const char* e) { return btk_safe_count_utf8(&n, body, e); }
    int32_t run(const char* b, const char* e)
    {
        return btk_run_mbs_to_utf8_count(&n, &b, e, state) ? 0 : btk_conv::step_of_icu_status(state->status);
    }
};

// ---- Runs and safe-mode bodies of legacy wide text ----

template <class Out>
struct LegacySink;

// Legacy wide text needs no converter, so these sinks carry no state and their run steps answer a
// step status directly.
template <>
struct LegacySink<WideBuffer> : WideBuffer {
    int32_t safe(const char16_t** body, const char16_t* e)
    {
        return btk_safe_decode_wide_to_wide(&pos, end, body, e);
    }
    int32_t run(const char16_t* b, const char16_t* e)
    {
        // The table step may fill its output; one unit stays for the terminator.
        int32_t status = btk_uni_lwide_to_wide(&pos, end - 1, &b, e);
        // The scanning loop only knows 0 and negative statuses from a run, so a positive answer is
        // reduced to 0.
        return status < 0 ? status : 0;
    }
};

template <>
struct LegacySink<WideChunks> : WideChunks {
    int32_t safe(const char16_t** body, const char16_t* e)
    {
        return btk_safe_decode_wide_to_wide_chunks(buf, &pos, &end, body, e);
    }
    int32_t run(const char16_t* b, const char16_t* e)
    {
        int32_t status = btk_uni_lwide_to_wide_chunks(buf, &pos, &end, &b, e);
        return status < 0 ? status : 0;
    }
};

template <>
struct LegacySink<WideCount> : WideCount {
    int32_t safe(const char16_t** body, const char16_t* e) { return btk_safe_count_wide_to_wide(&n, body, e); }
    int32_t run(const char16_t* b, const char16_t* e)
    {
        int32_t status = btk_uni_lwide_to_wide_count(&n, &b, e);
        return status < 0 ? status : 0;
    }
};

// ---- Common steps ----

template <class In>
const In* text_end(const In* input, size_t length)
{
    // Finds the end of the text as the earlier of the given length and the first NUL. The scanning
    // loop does this itself; a stateful row, which skips that loop, needs it done beforehand.
    const In* p = input;
    const In* end = btk_scan::source_end(input, length);
    while (p < end && *p != 0) ++p;
    return p;
}

// The range check comes first, so a row outside the table is never used as an index and counts as
// not stateful.
bool stateful_row(int32_t row)
{
    return row >= 0 && row < BTK_CHARSET_COUNT && btk_charset_table[row].is_stateful;
}

// Native text through a sink: a stateful row's text is one run without constructs.
template <class Sink>
int32_t scan_native(const char* input, size_t length, Sink& sink, btk_i18n_mb_state* state, uint8_t euro1,
                    uint8_t euro2)
{
    // In a stateful charset the meaning of a byte depends on the shift sequences before it, so an
    // ASCII value may be half of a character. Testing single bytes for marks, "=" or the Euro
    // would be wrong there.
    if (stateful_row(state->row)) return sink.run(input, text_end(input, length));
    return scan_constructs(input, btk_scan::source_end(input, length), sink, euro1, euro2);
}

// The buffer form of the conversions from native text.
template <class Buffer, class Count, class Out>
int32_t native_to_buffer(Out* output, size_t size, size_t* count, const char* input, size_t length,
                         btk_i18n_mb_state* state, uint8_t euro1, uint8_t euro2)
{
    size_t local = 0;
    // Lets the rest of the function write the count without testing for null each time.
    size_t& n = count ? *count : local;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, 0, &result)) return result;
    // Cleared before the converter is requested, so a failure to get one reports a count of 0
    // along with the empty output string.
    n = 0;
    btk_conv::ToUnicodeConverter converter(state);
    if (!converter.taken()) {
        if (output) output[0] = 0;
        return converter.failure();
    }
    int32_t step;
    if (!output) {
        NativeSink<Count> sink{};
        sink.state = state;
        step = scan_native(input, length, sink, state, euro1, euro2);
        n = sink.n;
    } else {
        // Both branches run the same scan and differ only in the sink. The buffer's end includes
        // the terminator's place, which the sinks leave free, so the write after the scan also
        // fits when the output was full.
        NativeSink<Buffer> sink{};
        sink.pos = output;
        sink.end = output + size;
        sink.state = state;
        step = scan_native(input, length, sink, state, euro1, euro2);
        *sink.pos = 0;
        n = static_cast<size_t>(sink.pos - output);
    }
    // An error still leaves a terminated output, with n counting only what was written. The result
    // is derived while the converter object is still alive.
    return btk_conv::row_result(state, step);
}

}  // namespace

void btk_i18n_row_euro_bytes(int32_t row, uint8_t* euro1, uint8_t* euro2)
{
    *euro1 = 0;
    *euro2 = 0;
    // A row outside the table leaves both bytes at 0, which the scanning loop reads as having no
    // Euro byte. For other rows the second byte is 0xA4 only when the charset is single-byte,
    // since in a multibyte one that value can be part of a character.
    if (row < 0 || row >= BTK_CHARSET_COUNT) return;
    *euro1 = btk_charset_table[row].euro_byte;
    *euro2 = btk_charset_table[row].is_multibyte ? 0 : 0xA4;
}

int32_t btk_i18n_mbs_to_wide_buf(char16_t* output, size_t size, size_t* count, const char* input, size_t length,
                                 btk_i18n_mb_state* state, uint8_t euro1, uint8_t euro2)
{
    return native_to_buffer<WideBuffer, WideCount>(output, size, count, input, length, state, euro1, euro2);
}

int32_t btk_i18n_mbs_to_utf8_buf(char* output, size_t size, size_t* count, const char* input, size_t length,
                                 btk_i18n_mb_state* state, uint8_t euro1, uint8_t euro2)
{
    return native_to_buffer<Utf8Buffer, Utf8Count>(output, size, count, input, length, state, euro1, euro2);
}

int32_t btk_i18n_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* input, size_t length,
                                   btk_i18n_mb_state* state)
{
    uint8_t euro1 = 0;
    uint8_t euro2 = 0;
    btk_i18n_row_euro_bytes(state->row, &euro1, &euro2);
    // Without a result pointer this only measures, by way of the buffer form's counting sink, and
    // nothing is allocated.
    if (!result) return btk_i18n_mbs_to_wide_buf(nullptr, 0, count, input, length, state, euro1, euro2);
    size_t local = 0;
    size_t& n = count ? *count : local;
    if (btk_scan::alloc_settled(result, input, length, n)) return E_OK;
    int32_t step = 0;
    btk_wbuf buf;
    btk_wbuf_init(&buf);
    NativeSink<WideChunks> sink{};
    sink.buf = &buf;
    sink.pos = buf.first;
    sink.end = buf.first + BTK_WBUF_FIRST;
    sink.state = state;
    {
        // The inner scope ends the converter's use before the chunks are joined, so it is not held
        // during that work.
        btk_conv::ToUnicodeConverter converter(state);
        if (!converter.taken()) {
            *result = btk_scan::new_empty_string<char16_t>();
            return converter.failure();
        }
        // The step is kept rather than returned: what was converted before an error is still
        // joined and handed to the caller together with the error code.
        step = scan_native(input, length, sink, state, euro1, euro2);
    }
    bool failed = false;
    size_t joined = 0;
    *result = btk_wbuf_finish(&buf, &joined, sink.pos, sink.end, &failed, 0);
    btk_wbuf_reset(&buf);
    // A failed join outranks the scan's own status, and *count is not updated with the joined
    // length in that case.
    if (failed) return E_NO_MEMORY;
    n = joined;
    return btk_conv::row_result(state, step);
}

int32_t btk_i18n_mbs_to_utf8_alloc(char** result, size_t* count, const char* input, size_t length,
                                   btk_i18n_mb_state* state)
{
    uint8_t euro1 = 0;
    uint8_t euro2 = 0;
    btk_i18n_row_euro_bytes(state->row, &euro1, &euro2);
    if (!result) return btk_i18n_mbs_to_utf8_buf(nullptr, 0, count, input, length, state, euro1, euro2);
    size_t local = 0;
    size_t& n = count ? *count : local;
    if (btk_scan::alloc_settled(result, input, length, n)) return E_OK;
    int32_t step = 0;
    btkTextChunks chunks;
    NativeSink<Utf8Chunks> sink{};
    sink.buf = &chunks;
    sink.pos = chunks.first;
    // The sink starts in the first chunk and asks for another only when this one is full, so short
    // text causes no growth.
    sink.end = chunks.first + chunks.size;
    sink.state = state;
    {
        btk_conv::ToUnicodeConverter converter(state);
        if (!converter.taken()) {
            *result = btk_scan::new_empty_string<char>();
            return converter.failure();
        }
        step = scan_native(input, length, sink, state, euro1, euro2);
    }
    bool failed = false;
    size_t joined = 0;
    *result = chunks.Detach(&joined, sink.pos, sink.end, &failed, 0);
    chunks.Release();
    // Detach has to run before Release, since it builds the caller's string from the chunks; the
    // error is tested only after both, so the chunks are given up on either path.
    if (failed) return E_NO_MEMORY;
    n = joined;
    return btk_conv::row_result(state, step);
}

int32_t btk_i18n_lwide_to_wide_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                   size_t length, btk_i18n_lwide_state* state)
{
    size_t local = 0;
    size_t& n = count ? *count : local;
    int32_t result = 0;
    if (btk_scan::settled_early(output, size, n, input, length, 0, &result)) return result;
    int32_t step;
    if (!output) {
        LegacySink<WideCount> sink{};
        // The two zeros switch the Euro test off: a unit of value 0xA4 in legacy wide text belongs
        // to a run and is mapped by the table like its neighbours.
        step = scan_constructs(input, btk_scan::source_end(input, length), sink, 0, 0);
        n = sink.n;
    } else {
        LegacySink<WideBuffer> sink{};
        sink.pos = output;
        sink.end = output + size;
        step = scan_constructs(input, btk_scan::source_end(input, length), sink, 0, 0);
        *sink.pos = 0;
        n = static_cast<size_t>(sink.pos - output);
    }
    // No converter is involved, so the scan's step alone decides the result, and its status is
    // handled through the caller's state.
    return btk_scan::step_result(&state->status, step);
}

int32_t btk_i18n_lwide_to_wide_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length,
                                     btk_i18n_lwide_state* state)
{
    if (!result) return btk_i18n_lwide_to_wide_buf(nullptr, 0, count, input, length, state);
    size_t local = 0;
    size_t& n = count ? *count : local;
    if (btk_scan::alloc_settled(result, input, length, n)) return E_OK;
    btk_wbuf buf;
    btk_wbuf_init(&buf);
    LegacySink<WideChunks> sink{};
    sink.buf = &buf;
    sink.pos = buf.first;
    sink.end = buf.first + BTK_WBUF_FIRST;
    // The same scan as in the buffer form. Its status waits until the chunks are joined, so a
    // partial text reaches the caller along with the error.
    int32_t step = scan_constructs(input, btk_scan::source_end(input, length), sink, 0, 0);
    bool failed = false;
    size_t joined = 0;
    *result = btk_wbuf_finish(&buf, &joined, sink.pos, sink.end, &failed, 0);
    btk_wbuf_reset(&buf);
    if (failed) return E_NO_MEMORY;
    n = joined;
    return btk_scan::step_result(&state->status, step);
}

// ---- Tagged-segment writers ----

namespace {

template <class In>
bool write_tag_utf8(char** out, char* out_end, const In* seg, const In* seg_end)
{
    BtkTag tag;
    // A segment that cannot be read writes nothing and still answers true; false is left to mean
    // that the output has no room.
    if (!btk_tag::read(seg, seg_end, false, tag)) return true;
    return btk_tag::write_bounded(*out, out_end, tag, true, false);
}

template <class In>
bool grow_tag_utf8(btkTextChunks* buf, char** pos, char** chunk_end, const In* seg, const In* seg_end)
{
    BtkTag tag;
    if (!btk_tag::read(seg, seg_end, false, tag)) return true;
    // Wraps the caller's position in a temporary sink, so the splitting across chunks is the same
    // as in the conversions. The sink works on copies, hence both pointers are written back
    // afterwards, even on failure, when a refused chunk has left them null.
    Utf8Chunks chunks{buf, *pos, *chunk_end};
    int32_t status = chunks.tag(tag);
    *pos = chunks.pos;
    *chunk_end = chunks.end;
    return status == 0;
}

}  // namespace

bool btk_i18n_tag_mbs_to_utf8(char** out, char* out_end, const char* seg, const char* seg_end)
{
    return write_tag_utf8(out, out_end, seg, seg_end);
}

// The reader and writer are shared with the byte form; only the unit type of the segment differs,
// while the output is UTF-8 in both.
bool btk_i18n_tag_wide_to_utf8(char** out, char* out_end, const char16_t* seg, const char16_t* seg_end)
{
    return write_tag_utf8(out, out_end, seg, seg_end);
}

bool btk_i18n_tag_mbs_to_utf8_grow(btkTextChunks* buf, char** pos, char** chunk_end, const char* seg,
                                   const char* seg_end)
{
    return grow_tag_utf8(buf, pos, chunk_end, seg, seg_end);
}

// Answers false only when a chunk could not be had, and the caller must then not write through the
// returned pointers.
bool btk_i18n_tag_wide_to_utf8_grow(btkTextChunks* buf, char** pos, char** chunk_end, const char16_t* seg,
                                    const char16_t* seg_end)
{
    return grow_tag_utf8(buf, pos, chunk_end, seg, seg_end);
}
