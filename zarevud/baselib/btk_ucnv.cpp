/*
 * Converts text between Unicode and the charsets of a table by driving ICU converters, and wraps
 * ICU break iterators. Idle converters and iterators wait in table slots, one per slot, and have a
 * single owner while in use. In btkUConverter the UTF and stateful rows go straight to ICU; for
 * the other rows a scanner cuts the input into runs for ICU and pieces it writes itself. What one
 * call leaves over is drained at the start of the next, in the order ICU overflow, own output,
 * held input, so an object serves one stream at a time.
 */
#include "zarevud/baselib/btk_ucnv.h"

#include <atomic>
#include <cstring>
#include <new>

#include <unicode/utf16.h>

#include "zarevud/baselib/btk_conv_steps.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/baselib/internal/i18n_internal.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

constexpr UChar REPLACEMENT = 0xFFFD;
constexpr uint8_t TAG_OPEN = 0x01;
constexpr uint8_t TAG_CLOSE = 0x02;
// With the 0x01 in front and the 0x02 behind, a whole segment has at most 19 elements, which is
// what the hold buffers and FROM_WINDOW have to cope with.
constexpr int TAG_MAX_CONTENT = 17;
constexpr size_t SAFE_MAX = 84;        // longest safe-mode sequence carried across calls
constexpr size_t FROM_WINDOW = 20;     // held units plus the same again from the next input
constexpr int32_t PIVOT_UNITS = 512;

// ---- cache slots ----

UConverter* peek_slot(UConverter** slot)
{
    return std::atomic_ref<UConverter*>(*slot).load(std::memory_order_acquire);
}

UBreakIterator* peek_slot(UBreakIterator** slot)
{
    return std::atomic_ref<UBreakIterator*>(*slot).load(std::memory_order_acquire);
}

// Takes the idle object of a slot: a look without the lock first, then the
// slot read again and emptied under the text-layer mutex.
template <class T>
T* take_slot(T** slot)
{
    // An empty slot is a normal result, not an error: the caller then opens an object of its own.
    if (peek_slot(slot) == nullptr)
        return nullptr;
    btk_i18n_cache_lock();
    // Another thread may have emptied the slot since the first look, so this can still be null.
    // The slot is cleared before the lock is released, so no two callers get the same object.
    T* object = *slot;
    std::atomic_ref<T*>(*slot).store(nullptr, std::memory_order_release);
    btk_i18n_cache_unlock();
    return object;
}

// Places an object into an empty slot; false when the slot was filled.
template <class T>
bool place_slot(T** slot, T* object)
{
    if (peek_slot(slot) != nullptr)
        return false;
    btk_i18n_cache_lock();
    // Two users may finish at the same time. The first to get the lock fills the slot; the other
    // gets false, still owns its object and has to close it.
    const bool placed = *slot == nullptr;
    if (placed)
        std::atomic_ref<T*>(*slot).store(object, std::memory_order_release);
    btk_i18n_cache_unlock();
    return placed;
}

bool is_utf_row(int32_t row)
{
    // A range test, so the UTF row numbers have to stay together, with UTF-8 first and UTF-32BE
    // last.
    return row >= BTK_ROW_UTF8 && row <= BTK_ROW_UTF32BE;
}

bool is_eucjp_row(int32_t row)
{
    return row == BTK_ROW_EUCJP || row == BTK_ROW_IBM954;
}

// The callbacks of a freshly opened converter: ICU reports every unmappable
// character to the caller. Also restored when a converter goes back to the
// cache, so that no later user meets a context of an earlier one.
void install_plain_callbacks(UConverter* cnv, int32_t row, UErrorCode* status)
{
    if (btk_charset_table[row].is_stateful)
        return;
    ucnv_setFromUCallBack(cnv, btk_ucnv_from_u_plain, nullptr, nullptr, nullptr, status);
    ucnv_setToUCallBack(cnv, btk_ucnv_to_u_mark, nullptr, nullptr, nullptr, status);
}

// ---- in-band constructs ----

enum class Construct { None, Partial, Segment, Safe };

// A tagged segment at p (p[0] is 0x01): 0 to 17 elements in 0x20..0x9F, then
// 0x02. Partial when the input ends before that is decided.
template <class Element>
Construct find_segment(const Element* p, size_t n, size_t* length)
{
    // For 0x01 'o' 0x02 the loop stops at j = 2 on the 0x02 and the length is 3. If only 0x01 'o'
    // is there, j reaches n and the result is Partial. After 17 content elements j is 18, so a
    // Partial segment has at most 18 elements.
    size_t j = 1;
    int count = 0;
    while (j < n && count < TAG_MAX_CONTENT && p[j] >= 0x20 && p[j] <= 0x9F) {
        ++j;
        ++count;
    }
    // Has to come before the read of p[j], which would otherwise lie behind the input.
    if (j >= n)
        return Construct::Partial;
    if (p[j] != TAG_CLOSE)
        return Construct::None;
    *length = j + 1;
    return Construct::Segment;
}

// A safe-mode sequence at p (p[0] is '='): "=%%%", anything, "%=", at most
// SAFE_MAX bytes in all so that it can be held across calls.
Construct find_safe(const uint8_t* p, size_t n, size_t* length)
{
    // Checks the rest of the opener one byte at a time, so that "=5" is turned down at once while
    // a lone "=" or "=%" at the end of the input stays Partial.
    for (size_t k = 1; k < BTK_SAFEMODE_BEGIN_LEN; ++k) {
        if (k >= n)
            return Construct::Partial;
        if (p[k] != '%')
            return Construct::None;
    }
    // The search for "%=" starts behind the opener, whose own last '%' therefore cannot close the
    // sequence: "=%%%=" is still open, "=%%%%=" is complete with length 6. The last k is 82, so a
    // Partial result means at most 83 bytes to hold.
    for (size_t k = BTK_SAFEMODE_BEGIN_LEN; k + 2 <= SAFE_MAX; ++k) {
        if (k >= n)
            return Construct::Partial;
        if (p[k] != '%')
            continue;
        // A '%' as the last byte may be the first half of "%=", which only the next input can
        // tell.
        if (k + 1 >= n)
            return Construct::Partial;
        if (p[k + 1] == '=') {
            *length = k + 2;
            return Construct::Safe;
        }
    }
    return Construct::None;
}

// Reads p[0] without looking at n, so the caller must have at least one byte at p. *length is set
// only for Segment and Safe.
Construct find_construct(const uint8_t* p, size_t n, size_t* length)
{
    if (p[0] == TAG_OPEN)
        return find_segment(p, n, length);
    if (p[0] == '=')
        return find_safe(p, n, length);
    return Construct::None;
}

}  // namespace

// ---- Converter cache ----

bool btk_ucnv_cache_take(UConverter** converter, int32_t selector, UErrorCode* status)
{
    if (U_FAILURE(*status))
        return false;
    const int32_t row = btk_charset_row_of(selector);
    if (row < 0) {
        *status = U_ILLEGAL_ARGUMENT_ERROR;
        return false;
    }
    // The slot holds one idle converter. A second user of the same row at the same time finds it
    // empty and gets a newly opened one. The caller owns the result until it hands it to
    // btk_ucnv_cache_put.
    UConverter* cnv = take_slot(&btk_charset_table[row].converter);
    if (cnv == nullptr)
        cnv = btk_ucnv_cache_open(row, status);
    if (cnv == nullptr)
        return false;
    *converter = cnv;
    return true;
}

// Opens a new converter without looking at the slot. On success the caller owns it and *status is
// exactly U_ZERO_ERROR; on failure the result is null and *status tells why.
UConverter* btk_ucnv_cache_open(int32_t row, UErrorCode* status)
{
    if (U_FAILURE(*status))
        return nullptr;
    if (row < 0 || row >= BTK_CHARSET_COUNT || btk_charset_table[row].name == nullptr) {
        *status = U_ILLEGAL_ARGUMENT_ERROR;
        return nullptr;
    }
    const btk_charset_info& info = btk_charset_table[row];
    UConverter* cnv = ucnv_open(info.name, status);
    if (U_SUCCESS(*status))
        install_plain_callbacks(cnv, row, status);
    // Covers the open and the callback setup together: a converter that opened but could not be
    // set up is closed here and does not leak.
    if (U_FAILURE(*status)) {
        if (cnv != nullptr)
            ucnv_close(cnv);
        return nullptr;
    }
    // ICU's alias warnings (the ISO-2022-JP names are ambiguous) are no failure.
    *status = U_ZERO_ERROR;
    if (info.use_fallback || btk_locale.always_fallback)
        ucnv_setFallback(cnv, true);
    return cnv;
}

// Takes ownership in each case: the converter ends up in the slot or closed, and the caller must
// not use it again. Conversion state is not cleared here, which is why the destructor of
// btkUConverter resets first.
void btk_ucnv_cache_put(UConverter* converter, int32_t selector)
{
    if (converter == nullptr)
        return;
    const int32_t row = btk_charset_row_of(selector);
    if (row < 0) {
        ucnv_close(converter);
        return;
    }
    // A status of its own, since ICU setters do nothing when they are given a failed one. A caller
    // that comes here because its own status failed would otherwise leave its callbacks in place.
    UErrorCode status = U_ZERO_ERROR;
    install_plain_callbacks(converter, row, &status);
    // The converter goes into the slot only after its callbacks are set, because another thread
    // can take it from there at once.
    if (U_FAILURE(status) || !place_slot(&btk_charset_table[row].converter, converter))
        ucnv_close(converter);
}

// Takes a converter and chooses how unmappable characters are written: mode 0 installs the plain
// callback, -1 the safe-mode one, and other values the substitution from ctx->bytes.
bool btk_ucnv_take_from_unicode(UConverter** converter, int32_t row, int32_t mode, btk_ucnv_from_ctx* ctx,
                                UErrorCode* status)
{
    if (!btk_ucnv_cache_take(converter, row, status))
        return false;
    if (btk_charset_table[row].is_stateful)
        return true;
    UConverterFromUCallback callback = btk_ucnv_from_u_subst;
    if (mode == 0)
        callback = btk_ucnv_from_u_plain;
    else if (mode == -1)
        callback = btk_ucnv_from_u_safe;
    // ICU stores the ctx pointer, not a copy of the struct, so ctx has to live and stay in place
    // as long as this converter can call back.
    ucnv_setFromUCallBack(*converter, callback, ctx, nullptr, nullptr, status);
    if (U_FAILURE(*status)) {
        btk_ucnv_cache_put(*converter, row);
        *converter = nullptr;
        return false;
    }
    return true;
}

bool btk_ucnv_take_to_unicode(btk_i18n_mb_state* state)
{
    if (!btk_ucnv_cache_take(&state->converter, state->row, &state->status))
        return false;
    if (btk_charset_table[state->row].is_stateful)
        return true;
    ucnv_setToUCallBack(state->converter, is_eucjp_row(state->row) ? btk_ucnv_to_u_eucjp : btk_ucnv_to_u_mark,
                        nullptr, nullptr, nullptr, &state->status);
    // The failed converter is given back and the pointer cleared, so that cleanup code working on
    // the state does not give it back a second time.
    if (U_FAILURE(state->status)) {
        btk_ucnv_cache_put(state->converter, state->row);
        state->converter = nullptr;
        return false;
    }
    return true;
}

// Turns state->subst into the bytes that stand for an unmappable character, then takes the
// converter. -2 gives the three bytes 0x01 'o' 0x02, 0 and -1 give none, and another value gives
// its low byte, so 0x3F writes "?". The context lies inside the state, so the state must not be
// moved while the converter is in use.
bool btk_ucnv_prepare_from_unicode(btk_i18n_to_mb_state* state)
{
    btk_ucnv_from_ctx& ctx = state->ctx;
    ctx.row = state->row;
    ctx.count = 0;
    if (state->subst == -2) {
        ctx.bytes[0] = TAG_OPEN;
        ctx.bytes[1] = 'o';
        ctx.bytes[2] = TAG_CLOSE;
        ctx.count = 3;
    } else if (state->subst != 0 && state->subst != -1) {
        ctx.bytes[0] = static_cast<uint8_t>(state->subst);
        ctx.count = 1;
    }
    return btk_ucnv_take_from_unicode(&state->converter, state->row, state->subst, &ctx, &state->status);
}

// ICU warnings are negative and failures positive, so the first test lets warnings through as
// E_OK. The switch folds several ICU codes into one error, and codes without a case become
// E_ERROR.
int32_t btk_icu_status_to_error(UErrorCode status)
{
    if (status <= U_ZERO_ERROR)
        return E_OK;
    switch (status) {
    case U_ILLEGAL_ARGUMENT_ERROR: return E_INVALID_ARG;
    case U_MISSING_RESOURCE_ERROR:
    case U_FILE_ACCESS_ERROR:
    case U_INVALID_TABLE_FILE: return E_NOT_FOUND;
    case U_INVALID_FORMAT_ERROR:
    case U_INVALID_TABLE_FORMAT: return E_INVALID_FORMAT;
    case U_MESSAGE_PARSE_ERROR:
    case U_PARSE_ERROR: return E_PARSE_ERROR;
    case U_MEMORY_ALLOCATION_ERROR: return E_NO_MEMORY;
    case U_INDEX_OUTOFBOUNDS_ERROR: return E_OUT_OF_RANGE;
    case U_INVALID_CHAR_FOUND:
    case U_TRUNCATED_CHAR_FOUND:
    case U_ILLEGAL_CHAR_FOUND:
    case U_ILLEGAL_ESCAPE_SEQUENCE:
    case U_UNSUPPORTED_ESCAPE_SEQUENCE: return E_INVALID_CHAR_SEQUENCE;
    case U_BUFFER_OVERFLOW_ERROR:
    case U_NO_SPACE_AVAILABLE: return E_BUFFER_OVERFLOW;
    case U_UNSUPPORTED_ERROR: return E_UNSUPPORTED;
    case U_NO_WRITE_PERMISSION: return E_ACCESS_DENIED;
    default: return E_ERROR;
    }
}

// ---- btkUConverter ----

struct btkUConverter::WideOutput {
    UChar* target;
    const UChar* end;
    int32_t* offsets;  // null when the caller wants none

    // Writes the unit and its offset together or neither, so that the two arrays stay in step.
    // False means that nothing was written and the caller must keep the unit.
    bool put(UChar unit, int32_t offset)
    {
        if (target >= end)
            return false;
        *target++ = unit;
        if (offsets != nullptr)
            *offsets++ = offset;
        return true;
    }
};

struct btkUConverter::ByteOutput {
    char* target;
    const char* end;

    bool put(uint8_t byte)
    {
        if (target >= end)
            return false;
        *target++ = static_cast<char>(byte);
        return true;
    }
};

// Where the bytes being scanned lie: data[0..held) were held from earlier
// calls (their units get the offset -1); data[held..] start at `base` bytes
// after the caller's source position.
struct btkUConverter::ByteSpan {
    const uint8_t* data;
    size_t length;
    size_t held;
    int32_t base;

    // With held = 3 and base = 10, position 2 gives -1, position 3 gives 10 and position 5 gives
    // 12.
    int32_t offset_of(size_t pos) const
    {
        return pos < held ? -1 : base + static_cast<int32_t>(pos - held);
    }
};

btkUConverter::btkUConverter(int32_t selector, int32_t mode) : m_mode(mode)
{
    m_row = btk_charset_row_of(selector);
    if (m_row < 0)
        return;
    const btk_charset_info& info = btk_charset_table[m_row];
    m_multibyte = info.is_multibyte;
    m_euro[0] = info.euro_byte;
    // Single-byte rows also read 0xA4 as the Euro. A zero entry stands for no such byte, and
    // is_euro_byte leaves zero out, so a NUL in the text is not taken for a Euro.
    m_euro[1] = info.is_multibyte ? 0 : 0xA4;
    // Both contexts point into this object and share one mark, so the object must stay at its
    // address while ICU holds them. Clone therefore builds a new object and does not copy this
    // one.
    m_to_ctx.mark = &m_mark;
    m_from_ctx.mark = &m_mark;
    m_from_ctx.row = m_row;

    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = nullptr;
    if (!btk_ucnv_cache_take(&cnv, m_row, &status))
        return;

    UConverterToUCallback to_callback = btk_ucnv_to_u_widen;
    UConverterFromUCallback from_callback = btk_ucnv_from_u_subst_all;
    if (m_row == BTK_ROW_UTF8) {
        m_from_ctx.bytes[0] = static_cast<uint8_t>(mode);
        m_from_ctx.count = 1;
    } else if (is_utf_row(m_row)) {
        // U+FFFD in the byte order of each row, indexed by the distance from UTF-16LE. The order
        // of the rows must stay UTF-16LE, UTF-16BE, UTF-32LE, UTF-32BE. Four bytes are copied each
        // time, but for the 16-bit rows only the first two count.
        static const uint8_t replacement_bytes[4][4] = {
            {0xFD, 0xFF, 0, 0}, {0xFF, 0xFD, 0, 0}, {0xFD, 0xFF, 0, 0}, {0, 0, 0xFF, 0xFD}};
        to_callback = btk_ucnv_to_u_subst;
        m_to_ctx.units[0] = REPLACEMENT;
        m_to_ctx.count = 1;
        std::memcpy(m_from_ctx.bytes, replacement_bytes[m_row - BTK_ROW_UTF16LE], 4);
        m_from_ctx.count = m_row <= BTK_ROW_UTF16BE ? 2 : 4;
    } else {
        if (is_eucjp_row(m_row))
            to_callback = btk_ucnv_to_u_eucjp_widen;
        if (mode == 0) {
            from_callback = btk_ucnv_from_u_plain;
        } else if (mode == -1) {
            from_callback = btk_ucnv_from_u_safe;
        } else if (mode == -2) {
            m_from_ctx.bytes[0] = TAG_OPEN;
            m_from_ctx.bytes[1] = 'o';
            m_from_ctx.bytes[2] = TAG_CLOSE;
            m_from_ctx.count = 3;
        } else {
            m_from_ctx.bytes[0] = static_cast<uint8_t>(mode);
            m_from_ctx.count = 1;
        }
    }
    // Both setters share one status, and the second does nothing if the first failed, so a single
    // check after them is enough.
    ucnv_setToUCallBack(cnv, to_callback, &m_to_ctx, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(cnv, from_callback, &m_from_ctx, nullptr, nullptr, &status);
    // m_cnv is assigned only after this check. The converter given back here is thus not known to
    // the destructor, which would otherwise give it back again.
    if (U_FAILURE(status)) {
        btk_ucnv_cache_put(cnv, m_row);
        return;
    }
    m_cnv = cnv;
}

btkUConverter::~btkUConverter()
{
    if (m_cnv == nullptr)
        return;
    // The reset has to come before the converter is put back, where another thread may take it. It
    // also comes while the contexts still exist, since ICU tells the callbacks about a reset.
    ucnv_reset(m_cnv);
    btk_ucnv_cache_put(m_cnv, m_row);
    m_cnv = nullptr;
}

// The copy has the same row and mode but starts as a new stream: held input, waiting output and
// the ICU state are not carried over. Null when memory or a converter is not to be had.
btkUConverter* btkUConverter::Clone()
{
    auto* copy = new (std::nothrow) btkUConverter(m_row, m_mode);
    if (copy != nullptr && !copy->IsOpen()) {
        delete copy;
        copy = nullptr;
    }
    return copy;
}

// Drops what is left of the current text in both directions. The buffers themselves are not wiped,
// because with their counts at zero nothing reads them.
void btkUConverter::Reset()
{
    if (m_cnv == nullptr)
        return;
    ucnv_reset(m_cnv);
    m_mark = 0;
    m_to_output_full = false;
    m_to_run_open = false;
    m_to_held_count = 0;
    m_to_units_read = 0;
    m_to_units_write = 0;
    m_from_output_full = false;
    m_from_run_open = false;
    m_from_held_count = 0;
    m_from_bytes_read = 0;
    m_from_bytes_write = 0;
}

bool btkUConverter::plain_stream() const
{
    // The UTF rows have no in-band constructs to protect, and the ISO-2022
    // rows keep their text in 7-bit bytes that only ICU can tell apart.
    return is_utf_row(m_row) || btk_charset_table[m_row].is_stateful;
}

// Counts input units accepted but not yet converted, not output waiting for room. Held units are
// the start of a possible segment and come first; without them ICU is asked, for example about a
// lead surrogate. A negative answer or a failure counts as 0.
int32_t btkUConverter::FromUnicodePending() const
{
    if (m_from_held_count > 0)
        return m_from_held_count;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t pending = m_cnv != nullptr ? ucnv_fromUCountPending(m_cnv, &status) : 0;
    return U_SUCCESS(status) && pending > 0 ? pending : 0;
}

// The same for bytes: the held start of a construct, or else what ICU keeps of an unfinished
// character.
int32_t btkUConverter::ToUnicodePending() const
{
    if (m_to_held_count > 0)
        return m_to_held_count;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t pending = m_cnv != nullptr ? ucnv_toUCountPending(m_cnv, &status) : 0;
    return U_SUCCESS(status) && pending > 0 ? pending : 0;
}

// ---- from Unicode ----

int32_t btkUConverter::from_run(const UChar* data, size_t* pos, size_t end, bool flush, ByteOutput& out)
{
    // Gives data[*pos..end) to ICU and moves *pos and the output on by what was used. With flush
    // set the run ends here, and an incomplete character at its end is reported and not joined to
    // later text.
    const UChar* source = data + *pos;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(m_cnv, &out.target, out.end, &source, data + end, nullptr, flush, &status);
    *pos = static_cast<size_t>(source - data);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU keeps the bytes that did not fit; they must come out before
        // anything this converter writes itself.
        m_from_output_full = true;
        m_from_run_open = true;
        return E_BUFFER_OVERFLOW;
    }
    if (U_FAILURE(status)) {
        m_from_run_open = false;
        return btk_icu_status_to_error(status);
    }
    // An open run means that ICU may be holding half a character, so from_scan has to send the
    // next unit to ICU without looking at it first.
    m_from_run_open = !flush;
    return E_OK;
}

// Starts new pieces only before `stop` but may look ahead and read up to `length`, so *consumed
// can be larger than `stop`. `final` says that no input follows, which turns an incomplete segment
// into ordinary text.
int32_t btkUConverter::from_scan(const UChar* data, size_t length, size_t stop, bool final, ByteOutput& out,
                                 size_t* consumed)
{
    size_t pos = 0;
    int32_t rc = E_OK;
    while (pos < stop && rc == E_OK) {
        if (!m_from_run_open) {
            const UChar unit = data[pos];
            if (unit == TAG_OPEN) {
                size_t segment = 0;
                const Construct found = find_segment(data + pos, length - pos, &segment);
                // At most 18 units are held. They count as consumed, so the caller's source moves
                // past them although nothing has been written yet.
                if (found == Construct::Partial && !final) {
                    // The segment may go on in the next call's input.
                    m_from_held_count = static_cast<int32_t>(length - pos);
                    std::memcpy(m_from_held, data + pos, (length - pos) * sizeof(UChar));
                    pos = length;
                    break;
                }
                if (found == Construct::Segment) {
                    size_t i = 0;
                    // What does not fit is kept, since the whole segment is consumed in one go.
                    // With room for one byte, 0x01 'o' 0x02 writes 0x01, stores the other two and
                    // returns E_BUFFER_OVERFLOW; the next call sends those two before it reads new
                    // input.
                    while (i < segment && out.put(static_cast<uint8_t>(data[pos + i])))
                        ++i;
                    for (; i < segment; ++i)
                        m_from_bytes[m_from_bytes_write++] = static_cast<uint8_t>(data[pos + i]);
                    pos += segment;
                    if (m_from_bytes_write > m_from_bytes_read)
                        rc = E_BUFFER_OVERFLOW;
                    continue;
                }
            }
            if (unit < 0x80) {
                if (!out.put(static_cast<uint8_t>(unit))) {
                    rc = E_BUFFER_OVERFLOW;
                    break;
                }
                ++pos;
                continue;
            }
        }
        // A run takes in everything up to the next 0x01 or the end.
        size_t end = pos;
        // If a run is open and data[pos] is 0x01, the range is empty. The call then only flushes
        // and closes the run, and the next round looks at the 0x01 as a possible segment. With the
        // run closed, units below 0x80 were dealt with above, so the range has at least one unit
        // and the loop moves on.
        while (end < length && data[end] != TAG_OPEN)
            ++end;
        rc = from_run(data, &pos, end, end < length || final, out);
    }
    *consumed = pos;
    return rc;
}

int32_t btkUConverter::FromUnicode(char** target, const char* target_end, const UChar** source,
                                   const UChar* source_end, bool flush)
{
    if (plain_stream()) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(m_cnv, target, target_end, source, source_end, nullptr, flush, &status);
        return btk_icu_status_to_error(status);
    }
    ByteOutput out{*target, target_end};
    const UChar* src = *source;
    int32_t rc = E_OK;

    if (m_from_output_full) {
        UErrorCode status = U_ZERO_ERROR;
        // An empty source makes ICU hand out only the bytes it kept. The flush is false because
        // the run may still go on in the new input.
        ucnv_fromUnicode(m_cnv, &out.target, out.end, &src, src, nullptr, false, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
            rc = E_BUFFER_OVERFLOW;
        else
            m_from_output_full = false;
    }
    while (rc == E_OK && m_from_bytes_read < m_from_bytes_write) {
        if (!out.put(m_from_bytes[m_from_bytes_read]))
            rc = E_BUFFER_OVERFLOW;
        else
            ++m_from_bytes_read;
    }
    // Both indexes go back to 0 once the buffer is drained, so that the next segment that does not
    // fit can use all of it.
    if (m_from_bytes_read == m_from_bytes_write)
        m_from_bytes_read = m_from_bytes_write = 0;

    if (rc == E_OK && m_from_held_count > 0) {
        // Held units and the start of the new input are scanned as one text;
        // a segment begun in the held units ends within the window.
        UChar window[2 * FROM_WINDOW];
        const size_t held = static_cast<size_t>(m_from_held_count);
        const size_t available = static_cast<size_t>(source_end - src);
        const size_t taken = available < FROM_WINDOW ? available : FROM_WINDOW;
        std::memcpy(window, m_from_held, held * sizeof(UChar));
        std::memcpy(window + held, src, taken * sizeof(UChar));
        m_from_held_count = 0;
        size_t consumed = 0;
        // With stop = held only pieces begun in the held units are handled here. The input is
        // final only if the window took all of it; otherwise a run that reaches the end of the
        // window stays open and goes on in the scan below.
        rc = from_scan(window, held + taken, held, flush && taken == available, out, &consumed);
        // The output filled up or an error came before the held units were used up. The rest moves
        // to the front of the buffer and src stays, as no new input was used. Otherwise only the
        // part beyond the held units counts as read: held 5 and consumed 7 move src by 2.
        if (consumed < held) {
            m_from_held_count = static_cast<int32_t>(held - consumed);
            std::memmove(m_from_held, window + consumed, (held - consumed) * sizeof(UChar));
        } else {
            src += consumed - held;
        }
    }
    // A held count above zero here means that the segment is still incomplete and all the new
    // input has gone into it.
    if (rc == E_OK && m_from_held_count == 0) {
        size_t consumed = 0;
        const auto length = static_cast<size_t>(source_end - src);
        rc = from_scan(src, length, length, flush, out, &consumed);
        src += consumed;
    }
    // from_scan does not enter its loop on empty input, so a run left open by an earlier call, or
    // by the drain above, is ended here. This is where a lone lead surrogate at the end of the
    // text gets reported.
    if (rc == E_OK && flush && m_from_run_open) {
        size_t pos = 0;
        rc = from_run(src, &pos, 0, true, out);
    }
    *target = out.target;
    *source = src;
    return rc;
}

// ---- to Unicode ----

void btkUConverter::post_map(UChar* from, const UChar* to) const
{
    if (m_row == BTK_ROW_GB2312) {
        for (UChar* p = from; p < to; ++p)
            if (*p == 0x2015)
                *p = 0x2014;
    } else if (is_eucjp_row(m_row)) {
        // Replaces some code points that ICU gives for these rows by others, for example U+301C by
        // U+FF5E. Only units written by ICU pass through here; those of segments, safe-mode
        // sequences and Euro bytes do not.
        for (UChar* p = from; p < to; ++p) {
            switch (*p) {
            case 0x00A6: *p = 0xFFE4; break;
            case 0x2014: *p = 0x2015; break;
            case 0x2016: *p = 0x2225; break;
            case 0x2212: *p = 0xFF0D; break;
            case 0x301C: *p = 0xFF5E; break;
            default: break;
            }
        }
    }
}

// The counterpart of from_run: decodes span[*pos..end), then corrects the new units and their
// offsets in place.
int32_t btkUConverter::to_run(const ByteSpan& span, size_t* pos, size_t end, bool flush, WideOutput& out)
{
    const auto* source = reinterpret_cast<const char*>(span.data + *pos);
    UChar* first = out.target;
    int32_t* first_offset = out.offsets;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(m_cnv, &out.target, out.end, &source, reinterpret_cast<const char*>(span.data + end),
                   out.offsets, flush, &status);
    post_map(first, out.target);
    const auto written = static_cast<size_t>(out.target - first);
    if (first_offset != nullptr) {
        // ICU counts offsets from the start of this run, so they are moved to the caller's count
        // before *pos changes. With held = 2, base = 0 and *pos = 1, an ICU offset of 3 is span
        // position 4 and becomes 2. Negative offsets, for characters begun in an earlier call,
        // stay as they are.
        for (size_t k = 0; k < written; ++k)
            if (first_offset[k] >= 0)
                first_offset[k] = span.offset_of(*pos + static_cast<size_t>(first_offset[k]));
        // ICU got the offsets pointer by value, so it has to be moved on here to stay in step with
        // out.target.
        out.offsets = first_offset + written;
    }
    *pos = static_cast<size_t>(reinterpret_cast<const uint8_t*>(source) - span.data);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        m_to_output_full = true;
        m_to_run_open = true;
        return E_BUFFER_OVERFLOW;
    }
    if (U_FAILURE(status)) {
        m_to_run_open = false;
        return btk_icu_status_to_error(status);
    }
    m_to_run_open = !flush;
    return E_OK;
}

bool btkUConverter::is_euro_byte(uint8_t byte) const
{
    return byte != 0 && (byte == m_euro[0] || byte == m_euro[1]);
}

// First byte at or after `from` that ends a run: a Euro byte or the start of a
// construct (also a possible one that the next input may complete).
size_t btkUConverter::to_run_end(const ByteSpan& span, size_t from, bool final) const
{
    for (size_t q = from; q < span.length; ++q) {
        const uint8_t byte = span.data[q];
        if (is_euro_byte(byte))
            return q;
        if (byte == TAG_OPEN || byte == '=') {
            size_t length = 0;
            const Construct found = find_construct(span.data + q, span.length - q, &length);
            // An incomplete construct ends the run only while more input may come; with the last
            // input it is ordinary text and the run goes over it.
            if (found == Construct::Segment || found == Construct::Safe || (found == Construct::Partial && !final))
                return q;
        }
    }
    return span.length;
}

// Works like from_scan, but every byte that is not a Euro byte or part of a construct goes to ICU.
// *consumed may again go beyond `stop`.
int32_t btkUConverter::to_scan(const ByteSpan& span, size_t stop, bool final, WideOutput& out, size_t* consumed)
{
    size_t pos = 0;
    int32_t rc = E_OK;
    while (pos < stop && rc == E_OK) {
        if (!m_to_run_open) {
            const uint8_t byte = span.data[pos];
            if (is_euro_byte(byte)) {
                if (!out.put(BTK_EURO_SIGN, span.offset_of(pos))) {
                    rc = E_BUFFER_OVERFLOW;
                    break;
                }
                ++pos;
                continue;
            }
            if (byte == TAG_OPEN || byte == '=') {
                size_t length = 0;
                Construct found = find_construct(span.data + pos, span.length - pos, &length);
                if (found == Construct::Partial && !final) {
                    // At most 83 bytes, the longest that find_safe leaves undecided; a segment
                    // needs fewer. A construct that is complete or ruled out is not held.
                    m_to_held_count = static_cast<int32_t>(span.length - pos);
                    std::memcpy(m_to_held, span.data + pos, span.length - pos);
                    pos = span.length;
                    break;
                }
                UChar units[sizeof m_to_units / sizeof m_to_units[0]];
                int count = 0;
                if (found == Construct::Safe) {
                    // A sequence that would give U+0000, 0x01 or 0x02 is no
                    // sequence: its bytes stay ordinary text from the "=" on.
                    const char* body = reinterpret_cast<const char*>(span.data + pos + BTK_SAFEMODE_BEGIN_LEN);
                    const char* body_end = reinterpret_cast<const char*>(span.data + pos + length - BTK_SAFEMODE_END_LEN);
                    char16_t* decoded = units;
                    // The decoder moves the `decoded` pointer forward, and the distance from units
                    // is the number of units. On a refusal nothing has gone to the output yet, so
                    // the bytes can still be treated as text.
                    if (btk_safe_decode_stream(&decoded, units + sizeof units / sizeof units[0], &body, body_end) ==
                        BTK_SAFE_NOT_DECODED)
                        found = Construct::None;
                    count = static_cast<int>(decoded - units);
                }
                if (found == Construct::Segment || found == Construct::Safe) {
                    if (found == Construct::Segment) {
                        for (size_t i = 0; i < length; ++i)
                            units[count++] = span.data[pos + i];
                    }
                    // All units of a construct get the offset of its first byte, since it is
                    // consumed as a whole.
                    const int32_t offset = span.offset_of(pos);
                    int i = 0;
                    while (i < count && out.put(units[i], offset))
                        ++i;
                    // Units without room wait in m_to_units and go out with the offset -1 in the
                    // next call, because their bytes are no longer in that call's source.
                    for (; i < count; ++i)
                        m_to_units[m_to_units_write++] = units[i];
                    pos += length;
                    if (m_to_units_write > m_to_units_read)
                        rc = E_BUFFER_OVERFLOW;
                    continue;
                }
            }
        }
        // Every other byte, ASCII included, is the row's to decode: some rows
        // move control characters (0x1C is U+007F in some IBM tables), and a
        // byte must mean the same whether it follows a construct that fell
        // through, held bytes given back, or anything else. A byte that began
        // no construct after all belongs to the run, so the search for its
        // end starts after it.
        const size_t end = to_run_end(span, m_to_run_open ? pos : pos + 1, final);
        // A run that stops before a Euro byte or construct is flushed, so that a lead byte in
        // front of it is reported as incomplete and does not swallow the byte that follows.
        rc = to_run(span, &pos, end, end < span.length || final, out);
    }
    *consumed = pos;
    return rc;
}

int32_t btkUConverter::ToUnicode(UChar** target, const UChar* target_end, const char** source,
                                 const char* source_end, int32_t* offsets, bool flush)
{
    if (plain_stream()) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(m_cnv, target, target_end, source, source_end, offsets, flush, &status);
        return btk_icu_status_to_error(status);
    }
    WideOutput out{*target, target_end, offsets};
    const auto* start = reinterpret_cast<const uint8_t*>(*source);
    const auto* end = reinterpret_cast<const uint8_t*>(source_end);
    const uint8_t* src = start;
    int32_t rc = E_OK;

    if (m_to_output_full) {
        UChar* first = out.target;
        const char* none = *source;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(m_cnv, &out.target, out.end, &none, none, nullptr, false, &status);
        // These units have not been through to_run, so they need the same replacement here. Their
        // bytes belong to an earlier call, hence the offset -1 below.
        post_map(first, out.target);
        if (out.offsets != nullptr)
            for (UChar* p = first; p < out.target; ++p)
                *out.offsets++ = -1;
        if (status == U_BUFFER_OVERFLOW_ERROR)
            rc = E_BUFFER_OVERFLOW;
        else
            m_to_output_full = false;
    }
    while (rc == E_OK && m_to_units_read < m_to_units_write) {
        if (!out.put(m_to_units[m_to_units_read], -1))
            rc = E_BUFFER_OVERFLOW;
        else
            ++m_to_units_read;
    }
    if (m_to_units_read == m_to_units_write)
        m_to_units_read = m_to_units_write = 0;

    if (rc == E_OK && m_to_held_count > 0) {
        // Held bytes and the start of the new input are scanned as one text;
        // a construct begun in the held bytes ends within the window.
        uint8_t window[2 * SAFE_MAX];
        const size_t held = static_cast<size_t>(m_to_held_count);
        const size_t available = static_cast<size_t>(end - src);
        const size_t taken = available < SAFE_MAX ? available : SAFE_MAX;
        std::memcpy(window, m_to_held, held);
        std::memcpy(window + held, src, taken);
        m_to_held_count = 0;
        // Base 0, because no byte of this call's source has been used yet: the first byte behind
        // the held ones is the caller's offset 0.
        const ByteSpan span{window, held + taken, held, 0};
        size_t consumed = 0;
        // As in FromUnicode, only pieces begun in the held bytes are handled here, and unused held
        // bytes go back to the front of the buffer.
        rc = to_scan(span, held, flush && taken == available, out, &consumed);
        if (consumed < held) {
            m_to_held_count = static_cast<int32_t>(held - consumed);
            std::memmove(m_to_held, window + consumed, held - consumed);
        } else {
            src += consumed - held;
        }
    }
    if (rc == E_OK && m_to_held_count == 0) {
        // src may already have moved past bytes used in the window, so the base keeps the offsets
        // counted from the caller's own start.
        const ByteSpan span{src, static_cast<size_t>(end - src), 0, static_cast<int32_t>(src - start)};
        size_t consumed = 0;
        rc = to_scan(span, span.length, flush, out, &consumed);
        src += consumed;
    }
    if (rc == E_OK && flush && m_to_run_open) {
        // An empty flushed run makes ICU report a multibyte character that the text ended in the
        // middle of.
        const ByteSpan span{src, 0, 0, static_cast<int32_t>(src - start)};
        size_t pos = 0;
        rc = to_run(span, &pos, 0, true, out);
    }
    *target = out.target;
    *source = reinterpret_cast<const char*>(src);
    return rc;
}

// ---- public converter entry points ----

int32_t btk_ucnv_open(btkUConverter** holder, int32_t selector, int32_t mode)
{
    if (holder == nullptr)
        return E_INVALID_ARG;
    *holder = nullptr;
    // An object that could not get its converter is deleted below, so *holder is either null or a
    // converter ready for use.
    auto* converter = new (std::nothrow) btkUConverter(selector, mode);
    if (converter == nullptr)
        return E_NO_MEMORY;
    if (!converter->IsOpen()) {
        delete converter;
        return E_CHARCONV_INIT_ERROR;
    }
    *holder = converter;
    return E_OK;
}

void btk_ucnv_close(btkUConverter** holder)
{
    if (holder == nullptr || *holder == nullptr)
        return;
    delete *holder;
    *holder = nullptr;
}

void btk_ucnv_reset(btkUConverter* converter)
{
    if (converter != nullptr)
        converter->Reset();
}

int32_t btk_ucnv_from_unicode(btkUConverter* converter, char** target, const char* target_end,
                              const UChar** source, const UChar* source_end, bool flush)
{
    if (converter == nullptr)
        return E_INVALID_ARG;
    if (!converter->IsOpen())
        return E_NOT_INITIALIZED;
    return converter->FromUnicode(target, target_end, source, source_end, flush);
}

int32_t btk_ucnv_to_unicode(btkUConverter* converter, UChar** target, const UChar* target_end,
                            const char** source, const char* source_end, int32_t* offsets, bool flush)
{
    if (converter == nullptr)
        return E_INVALID_ARG;
    if (!converter->IsOpen())
        return E_NOT_INITIALIZED;
    return converter->ToUnicode(target, target_end, source, source_end, offsets, flush);
}

// Converts bytes to bytes through UTF-16: each round first empties the pivot into the target, then
// refills it from the source. Units not yet written lie between *pivot_source and *pivot_target.
// To go on after E_BUFFER_OVERFLOW, the caller passes the same pivot and pointers again with reset
// false.
int32_t btk_ucnv_convert_pivot(btkUConverter* target_cnv, char** target, const char* target_end,
                               btkUConverter* source_cnv, const char** source, const char* source_end,
                               UChar* pivot_start, UChar** pivot_source, UChar** pivot_target,
                               const UChar* pivot_limit, bool reset, bool flush, bool terminate)
{
    if (target_cnv == nullptr || source_cnv == nullptr)
        return E_INVALID_ARG;
    if (!target_cnv->IsOpen() || !source_cnv->IsOpen())
        return E_NOT_INITIALIZED;
    // A null end means a NUL-terminated source; the NUL itself is not converted.
    if (source_end == nullptr)
        source_end = *source + std::strlen(*source);

    int32_t rc = E_OK;
    int32_t to_rc = E_OK;
    bool first = true;
    do {
        // After a reset the pivot is empty, so the first round goes straight to reading. Without
        // one, units left in the pivot by an earlier call must go out before newer ones.
        if (first && reset) {
            target_cnv->Reset();
            source_cnv->Reset();
            *pivot_source = *pivot_target = pivot_start;
        } else {
            // The target may be told that the text ends only when nothing more can come from the
            // source converter. Source bytes can all be read while their units still wait for
            // pivot room; to_rc is then E_BUFFER_OVERFLOW and another round follows.
            const bool last = flush && *source == source_end && to_rc != E_BUFFER_OVERFLOW;
            const UChar* pivot = *pivot_source;
            rc = target_cnv->FromUnicode(target, target_end, &pivot, *pivot_target, last);
            *pivot_source = const_cast<UChar*>(pivot);
            if (rc != E_OK)
                break;
            // Going back to the start gives the next read the whole pivot again.
            if (*pivot_source == *pivot_target)
                *pivot_source = *pivot_target = pivot_start;
        }
        first = false;
        // E_BUFFER_OVERFLOW here only means that the pivot is full, so the loop goes on; other
        // errors end it and become the result.
        to_rc = source_cnv->ToUnicode(pivot_target, pivot_limit, source, source_end, nullptr, flush);
        if (to_rc != E_OK && to_rc != E_BUFFER_OVERFLOW) {
            rc = to_rc;
            break;
        }
    } while (to_rc == E_BUFFER_OVERFLOW || *pivot_source != *pivot_target);

    if (rc == E_OK && flush && terminate) {
        // The NUL is written without moving *target, so the caller's length does not include it.
        // With no room for it the result is E_BUFFER_OVERFLOW although all the text has been
        // written.
        if (*target < target_end)
            **target = 0;
        else
            rc = E_BUFFER_OVERFLOW;
    }
    return rc;
}

int32_t btk_ucnv_convert(btkUConverter* target_cnv, char** target, const char* target_end,
                         btkUConverter* source_cnv, const char** source, const char* source_end, bool reset,
                         bool flush, bool terminate)
{
    // Longer texts pass through these 512 units in several rounds.
    UChar pivot[PIVOT_UNITS];
    UChar* pivot_source = pivot;
    UChar* pivot_target = pivot;
    return btk_ucnv_convert_pivot(target_cnv, target, target_end, source_cnv, source, source_end, pivot,
                                  &pivot_source, &pivot_target, pivot + PIVOT_UNITS, reset, flush, terminate);
}

int32_t btk_ucnv_from_unicode_pending(const btkUConverter* converter)
{
    return converter != nullptr ? converter->FromUnicodePending() : 0;
}

int32_t btk_ucnv_to_unicode_pending(const btkUConverter* converter)
{
    return converter != nullptr ? converter->ToUnicodePending() : 0;
}

// ---- btkUBreakIter ----

btkUBreakIter::btkUBreakIter(int32_t lang_index, int32_t kind) : m_lang(lang_index), m_kind(kind)
{
    if (kind < BTK_BREAK_CHARACTER || kind > BTK_BREAK_SENTENCE)
        return;
    btk_lang_info* record = btk_lang_record_or_current(lang_index);
    // kind is an index into break_iters, which is why its range is checked first. An iterator
    // found in the slot comes without text, so SetText has to be called before it is used.
    m_iter = take_slot(&record->break_iters[kind]);
    if (m_iter != nullptr)
        return;
    UBreakIteratorType type = UBRK_CHARACTER;
    if (kind == BTK_BREAK_WORD)
        type = UBRK_WORD;
    else if (kind == BTK_BREAK_LINE)
        type = UBRK_LINE;
    else if (kind == BTK_BREAK_SENTENCE)
        type = UBRK_SENTENCE;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iter = ubrk_open(type, record->icu_locale, nullptr, 0, &status);
    if (U_FAILURE(status)) {
        if (iter != nullptr)
            ubrk_close(iter);
        return;
    }
    m_iter = iter;
}

btkUBreakIter::~btkUBreakIter()
{
    if (m_iter != nullptr) {
        // The iterator must not keep the caller's text for its next user.
        static const UChar empty[1] = {0};
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(m_iter, empty, 0, &status);
        btk_lang_info* record = btk_lang_record_or_current(m_lang);
        // If the slot has been filled in the meantime, the iterator is still ours and has to be
        // closed.
        if (!place_slot(&record->break_iters[m_kind], m_iter))
            ubrk_close(m_iter);
        m_iter = nullptr;
    }
    // Closed only after the iterator has been moved to the empty text and no longer works on it.
    if (m_text != nullptr)
        utext_close(m_text);
    m_text = nullptr;
}

int32_t btkUBreakIter::SetText(const UChar* text)
{
    if (m_iter == nullptr)
        return E_NOT_INITIALIZED;
    UErrorCode status = U_ZERO_ERROR;
    // Passing the old m_text lets ICU reuse it, and null makes it allocate one. The text must be
    // NUL-terminated, as the length is -1, and it is not copied, so it has to stay valid while
    // boundaries are being read.
    m_text = utext_openUChars(m_text, text, -1, &status);
    if (U_FAILURE(status))
        return btk_icu_status_to_error(status);
    ubrk_setUText(m_iter, m_text, &status);
    return U_FAILURE(status) ? btk_icu_status_to_error(status) : E_OK;
}

// Like Next and Following, gives UBRK_DONE when there is no iterator, so a caller's loop over
// boundaries simply ends.
int32_t btkUBreakIter::First()
{
    return m_iter != nullptr ? ubrk_first(m_iter) : UBRK_DONE;
}

int32_t btkUBreakIter::Next()
{
    return m_iter != nullptr ? ubrk_next(m_iter) : UBRK_DONE;
}

int32_t btkUBreakIter::Following(int32_t offset)
{
    return m_iter != nullptr ? ubrk_following(m_iter, offset) : UBRK_DONE;
}

// Arguments are checked before *holder is touched: after E_INVALID_ARG it is unchanged, after the
// later errors it is null.
int32_t btk_ubrk_open(btkUBreakIter** holder, int32_t lang_index, int32_t kind)
{
    if (holder == nullptr || kind < BTK_BREAK_CHARACTER || kind > BTK_BREAK_SENTENCE)
        return E_INVALID_ARG;
    *holder = nullptr;
    auto* iter = new (std::nothrow) btkUBreakIter(lang_index, kind);
    if (iter == nullptr)
        return E_NO_MEMORY;
    if (!iter->IsOpen()) {
        delete iter;
        return E_INIT_FAILED;
    }
    *holder = iter;
    return E_OK;
}

// Gives 1 when an iterator was released and 0 when there was none. The holder is cleared, so a
// second call does nothing.
int32_t btk_ubrk_close(btkUBreakIter** holder)
{
    if (holder == nullptr || *holder == nullptr)
        return 0;
    delete *holder;
    *holder = nullptr;
    return 1;
}
