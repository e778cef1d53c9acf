// Formatted printing and scanning of the core services: the two engines,
// the per-thread rings, the precision cut and the front ends.
#include "coretools/services/ct_printf.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "platform/plat_winfile.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_dtoa.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"
#include "zarevud/rtlcore/xar.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Formats text into per-thread rings of growable slots and scans text through the runtime's scanf
// engine. The Unicode switch picks the printing path: the runtime engine streams pieces through a
// sink that appends to a slot, while the legacy engine walks the format itself, prints one
// directive at a time into a conversion buffer and appends each result to the slot. Each engine
// has its own ring, made on a thread's first use and freed when the thread's owner object ends.
// With an output pointer the finished text is copied out; otherwise the slot itself is returned,
// to be overwritten when the ring comes round again. The scanning front ends share one routine
// over an in-memory stream, and the wide one first narrows its text into a process-wide buffer.
constexpr int FORMAT_RING_SIZE = 9;
// Used twice: as the third argument to xar_alloc and as the smallest size a slot is grown to.
constexpr int32_t TEXT_GROWTH = 300;
constexpr int32_t CONVERSION_SIZE = 500;
constexpr int32_t CONVERSION_GROWTH = 500;
// The legacy engine prints doubles of smaller magnitude as plain 0.0, so 1e-31 shows as zero and
// -1e-31 loses its sign.
constexpr double DOUBLE_ZERO_BELOW = 1e-30;
// In char16_t units; a format that does not fit is widened on the heap instead.
constexpr int WIDE_FORMAT_ON_STACK = 512;

// One slot's text: a growable array used as a plain byte buffer (its count
// is its usable size, so appends stay inline until it must grow) and the
// length of the text in it.
struct TextSlot {
    char* bytes = nullptr;
    // Mirrors the array's count after each growth; 0 <= used <= size holds throughout, which keeps
    // size - used valid as an unsigned room.
    int32_t size = 0;
    int32_t used = 0;

    // Appends n bytes while the text stays within one segmented chunk.
    bool append(const char* data, size_t n)
    {
        // A fresh slot has size 0, so its first non-empty piece goes to append_growing, which
        // creates the array.
        if (n <= static_cast<size_t>(size - used)) {
            char* at = bytes + used;
            // The engine hands over short pieces: a loop beats a call.
            if (n <= 16) {
                for (size_t i = 0; i < n; ++i)
                    at[i] = data[i];
            } else {
                std::memcpy(at, data, n);
            }
            used += static_cast<int32_t>(n);
            return true;
        }
        return append_growing(data, n);
    }

    // Grows by half or to the exact need, whichever is more, within the limits of 300 bytes and
    // one chunk. With size 300, used 290 and n 20 the need is 310, so 450 is asked for. On failure
    // it returns false with size and used unchanged, so the text gathered so far stays usable.
    bool append_growing(const char* data, size_t n)
    {
        // Comparing n with the room left, instead of adding first, keeps a huge n from wrapping
        // and guarantees that need fits in one chunk.
        if (n > static_cast<size_t>(XAR_CHUNK_BYTES - used))
            return false;
        const int64_t need = static_cast<int64_t>(used) + static_cast<int64_t>(n);
        int64_t wanted = static_cast<int64_t>(size) + size / 2;
        if (wanted < need)
            wanted = need;
        if (wanted < TEXT_GROWTH)
            wanted = TEXT_GROWTH;
        // This clamp comes last and cannot push wanted below need, because need was already
        // checked against the same limit.
        if (wanted > XAR_CHUNK_BYTES)
            wanted = XAR_CHUNK_BYTES;
        if (bytes == nullptr)
            bytes = static_cast<char*>(xar_alloc(0, 1, TEXT_GROWTH));
        // The array is passed by address because resizing may move it. The count is read back
        // rather than assumed, so a resize that fell short is caught before the copy.
        if (bytes == nullptr || xar_resize_w_check(&bytes, static_cast<int32_t>(wanted)) != 0 ||
            xar_count(&bytes) < wanted)
            return false;
        size = xar_count(&bytes);
        std::memcpy(bytes + used, data, n);
        used += static_cast<int32_t>(n);
        return true;
    }

    // Ends the text: a terminator, or the last byte overwritten when full.
    char* terminate()
    {
        // Here the terminator is not counted in used.
        if (used < size) {
            bytes[used] = '\0';
            return bytes;
        }
        // The array is full, or does not exist yet, so the terminator goes through append to make
        // it grow. An empty result takes this way too when the slot is new: it gets 300 bytes
        // holding "". Only when nothing can be allocated and there is no last byte to overwrite
        // does the caller get null.
        const char nul = '\0';
        if (!append(&nul, 1)) {
            if (used == 0)
                return nullptr;
            bytes[used - 1] = '\0';
        }
        return bytes;
    }
};

// One ring of texts; the legacy ring also keeps two conversion buffers per
// slot.
struct Ring {
    TextSlot texts[FORMAT_RING_SIZE];
    char* conversions[FORMAT_RING_SIZE] = {};
    // Holds the narrowed wide string or the rewritten path of the slot's current conversion. It
    // must be a separate buffer from conversions, because it is the argument of the very print
    // that writes into conversions.
    char* wide_conversions[FORMAT_RING_SIZE] = {};
    // Starts at -1 so that the first next() lands on slot 0.
    int index = -1;

    ~Ring()
    {
        for (int i = 0; i < FORMAT_RING_SIZE; ++i) {
            xar_free(&texts[i].bytes);
            xar_free(&conversions[i]);
            xar_free(&wide_conversions[i]);
        }
    }

    // The next slot, emptied.
    TextSlot& next()
    {
        // Wraps from 8 back to 0. Only the text length is reset; the slot keeps its array, so a
        // warmed-up ring formats without allocating.
        index = index + 1 < FORMAT_RING_SIZE ? index + 1 : 0;
        texts[index].used = 0;
        return texts[index];
    }
};

// The library is linked statically: the initial-exec model reads the slot
// without a call.
[[gnu::tls_model("initial-exec")]] thread_local Ring* t_rings[2];
// Set when the thread's owner has ended: the process's exit ends the main
// thread's thread-local objects before the exit handlers and static
// destructors run, and those may still format text on the thread.
thread_local bool t_rings_ended = false;

// The rings of a thread. The hot path reads only the plain pointers; the
// owner, whose destructor frees the rings at thread exit, is touched once.
struct RingOwner {
    Ring* rings[2] = {};
    ~RingOwner()
    {
        for (int i = 0; i < 2; ++i) {
            delete rings[i];
            rings[i] = nullptr;
            // Clearing the plain pointer as well sends any later ring_of on this thread to
            // make_ring instead of to the deleted ring.
            t_rings[i] = nullptr;
        }
        // From here on make_ring must not store into the owner, whose lifetime is over.
        t_rings_ended = true;
    }
};

thread_local RingOwner t_ring_owner;

// Indexes into t_rings and RingOwner::rings. As the rings are separate, a result's lifetime of
// nine calls is counted for each engine on its own.
enum : int { UTF8_RING = 0, LEGACY_RING = 1 };

// A ring made after the owner ended stays with the thread's storage to its
// end (at the process's exit, the last of the main thread's texts).
[[gnu::noinline]] Ring& make_ring(int which)
{
    Ring* ring = new Ring;
    if (!t_rings_ended)
        t_ring_owner.rings[which] = ring;
    t_rings[which] = ring;
    return *ring;
}

inline Ring& ring_of(int which)
{
    Ring* ring = t_rings[which];
    return ring != nullptr ? *ring : make_ring(which);
}

// Hands the slot's text to the caller. A null out gets the slot itself, a negative length copies
// everything, and a positive one cuts by bytes: length 5 turns "abcdefg" into "abcd". With length
// 0 nothing is written to out, not even a terminator.
char* deliver(char* out, int out_length, char* text)
{
    if (out == nullptr)
        return text;
    const size_t length = std::strlen(text);
    if (out_length < 0) {
        std::memcpy(out, text, length + 1);
    } else if (out_length > 0) {
        const size_t kept = length < static_cast<size_t>(out_length - 1) ? length : static_cast<size_t>(out_length - 1);
        std::memcpy(out, text, kept);
        out[kept] = '\0';
    }
    return out;
}

// The sink's context: the stream record, then the text it appends to.
struct Sink {
    // Must stay the first member: the sink functions receive a pointer to this stream and cast it
    // back to the enclosing Sink.
    btk_fmt_stream stream;
    TextSlot* text;
    // Latches at the first failed append, so a later, shorter piece cannot be added after a gap in
    // the text.
    bool failed;
};

// The sink only takes output, so this and the refill entry below have nothing to act on and just
// return 0 to fill the table.
int sink_no_push_back(int, btk_fmt_stream*)
{
    return 0;
}

int sink_no_refill(btk_fmt_stream*)
{
    return 0;
}

const btk_fmt_ops s_sink_ops = {
    .write = printf_sink_write,
    .finish = printf_sink_finish,
    .push_back = sink_no_push_back,
    .refill = sink_no_refill,
};

// ---- The legacy engine's table ------------------------------------------

struct Conversion {
    // Compared ignoring case with the format, right after the flags, width and precision.
    const char* text;
    const char* replacement; // null: the letters as written
    int kind;
};

// The first row that is a prefix of the format wins, so order matters. "pd" and "pf" must precede
// "p", or "%pd" would print a pointer followed by a literal d. The "I64" rows must precede "i",
// which also matches a capital I. A consequence is that "%pdone" reads as a directory conversion
// followed by "one".
const Conversion s_conversions[] = {
    {"I64d", nullptr, CT_PRINTF_INT64}, {"I64i", nullptr, CT_PRINTF_INT64}, {"I64o", nullptr, CT_PRINTF_INT64},
    {"I64u", nullptr, CT_PRINTF_INT64}, {"I64x", nullptr, CT_PRINTF_INT64}, {"ld", nullptr, CT_PRINTF_LONG},
    {"li", nullptr, CT_PRINTF_LONG},    {"lo", nullptr, CT_PRINTF_LONG},    {"lu", nullptr, CT_PRINTF_LONG},
    {"lx", nullptr, CT_PRINTF_LONG},    {"lld", "I64d", CT_PRINTF_INT64},   {"lli", "I64i", CT_PRINTF_INT64},
    {"llo", "I64o", CT_PRINTF_INT64},   {"llu", "I64u", CT_PRINTF_INT64},   {"llx", "I64x", CT_PRINTF_INT64},
    {"hd", nullptr, CT_PRINTF_INT},     {"hi", nullptr, CT_PRINTF_INT},     {"ho", nullptr, CT_PRINTF_INT},
    {"hu", nullptr, CT_PRINTF_INT},     {"hx", nullptr, CT_PRINTF_INT},     {"pd", "s", CT_PRINTF_DIRECTORY},
    {"pf", "s", CT_PRINTF_FILE},        {"d", nullptr, CT_PRINTF_INT},      {"f", nullptr, CT_PRINTF_DOUBLE},
    {"lf", nullptr, CT_PRINTF_DOUBLE},  {"s", nullptr, CT_PRINTF_STRING},   {"ws", "s", CT_PRINTF_WIDE_STRING},
    {"S", "s", CT_PRINTF_WIDE_STRING},  {"e", nullptr, CT_PRINTF_DOUBLE},   {"le", nullptr, CT_PRINTF_DOUBLE},
    {"g", nullptr, CT_PRINTF_DOUBLE},   {"lg", nullptr, CT_PRINTF_DOUBLE},  {"c", nullptr, CT_PRINTF_INT},
    {"i", nullptr, CT_PRINTF_INT},      {"o", nullptr, CT_PRINTF_INT},      {"u", nullptr, CT_PRINTF_INT},
    {"x", nullptr, CT_PRINTF_INT},      {"p", nullptr, CT_PRINTF_POINTER},
};
static_assert(sizeof s_conversions / sizeof s_conversions[0] == 38);

// Must not return: parse_conver_spec dereferences its match and substitute_stars writes into the
// directive straight after the checks that call this.
[[noreturn]] void invalid_specifier()
{
    btk_fatal("Invalid printf specifier!", "parse_conver_spec", "coretools/ctwcfun/qorprintf", 731);
    // A hook that silences the report cannot let the engine go on without a
    // conversion.
    dbg_fatal_abort();
    std::abort();
}

bool starts_with_ignoring_case(const char* text, const char* prefix)
{
    // A text shorter than the prefix stops the loop at its own terminator, which equals no prefix
    // letter, so nothing past its end is read.
    for (; *prefix != '\0'; ++prefix, ++text) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// Grows a conversion buffer to at least size bytes; null when it cannot.
char* ensure_size(char** buffer, size_t size)
{
    // Keeps the later cast of size to int32_t in range. Growth may move the buffer, so pointers
    // taken from it earlier must be fetched again after a call.
    if (size > static_cast<size_t>(XAR_CHUNK_BYTES))
        return nullptr;
    if (*buffer == nullptr)
        *buffer = static_cast<char*>(xar_alloc(0, 1, CONVERSION_GROWTH));
    if (*buffer == nullptr)
        return nullptr;
    if (static_cast<size_t>(xar_count(buffer)) < size)
        xar_resize(buffer, static_cast<int32_t>(size));
    return static_cast<size_t>(xar_count(buffer)) >= size ? *buffer : nullptr;
}

// Prints one conversion with the runtime's snprintf into the conversion
// buffer, growing it to the length needed; the text, or null.
template <typename Value>
char* print_one(char** buffer, const char* directive, Value value)
{
    // The buffer must already exist, which print_conversion sees to. snprintf returns the length
    // it would need, so a result that does not fit is printed a second time after growing. With
    // 500 bytes held, 499 characters fit, while 500 need 501 bytes because of the terminator.
    const int32_t held = xar_count(buffer);
    const int needed = btk_snprintf(*buffer, static_cast<size_t>(held), directive, value);
    if (needed < 0)
        return nullptr;
    if (needed < held)
        return *buffer;
    if (ensure_size(buffer, static_cast<size_t>(needed) + 1) == nullptr)
        return nullptr;
    btk_snprintf(*buffer, static_cast<size_t>(xar_count(buffer)), directive, value);
    return *buffer;
}

// The precision of a double directive: the number after '.', 6 without one.
int double_precision(const char* directive)
{
    // A dot without digits gives 0, as in C, because atoi stops at the conversion letter.
    const char* dot = std::strchr(directive, '.');
    return dot != nullptr ? std::atoi(dot + 1) : 6;
}

// The runtime engine rounds an exact half to even; the legacy engine rounds
// it away from zero, as its callers' texts expect ("%.3e" of 12345 is
// 1.235e+04). An exact half is moved one unit in the last place outwards,
// which rounds it up and changes no digit that is printed.
double away_from_half(const char* directive, double value)
{
    // These values have no digits to round.
    if (value == 0.0 || !std::isfinite(value))
        return value;
    // The last character is the conversion letter even behind a length prefix, as in "%lf" or
    // "%le".
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(directive[std::strlen(directive) - 1])));
    int precision = double_precision(directive);
    BtkDtoaDigits digits;
    btk_dtoa_core(value, BtkDtoaDigits::kCapacity - 1, BtkDtoaMode::e, &digits);
    int rounding_digit = 0; // index of the first digit that is not printed
    if (letter == 'f') {
        // For 'f' the digits before the point count too. 2.5 with "%.0f" has the digits 25 and
        // exponent 0, giving index 1, which holds the 5, so it prints 3. For 0.05 the index is
        // negative: the first digit lies beyond the rounding place and the value stays as it is.
        rounding_digit = digits.exponent + 1 + precision;
    } else if (letter == 'g') {
        // For 'g' the precision counts significant digits, and 0 is taken as 1.
        rounding_digit = precision == 0 ? 1 : precision;
    } else {
        rounding_digit = precision + 1;
    }
    // An exact half needs the first unprinted digit to be both a 5 and the last digit there is.
    // 12345 with "%.3e" gives index 4 of five digits, a 5, so it is moved; 12345.1 has a further
    // digit and already rounds correctly by itself.
    if (rounding_digit < 0 || rounding_digit != digits.written - 1 || digits.digits[rounding_digit] != '5')
        return value;
    return std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
}

// Windows-style three-digit exponents ("e+005") lose their leading zero;
// the field keeps its width.
void shorten_exponent(const char* directive, char* text)
{
    if (std::strpbrk(directive, "eEg") == nullptr)
        return;
    char* e = std::strpbrk(text, "eE");
    // Accepts exactly three exponent digits with a leading zero: "e+005" qualifies, "e+05" and
    // "e+100" do not. The tests run left to right and stop at the first mismatch, so none reads
    // beyond the terminator.
    if (e == nullptr || (e[1] != '+' && e[1] != '-') || e[2] != '0' || !std::isdigit(static_cast<unsigned char>(e[3])) ||
        !std::isdigit(static_cast<unsigned char>(e[4])) || std::isdigit(static_cast<unsigned char>(e[5])))
        return;
    std::memmove(e + 2, e + 3, std::strlen(e + 3) + 1);
    const char* width_at = directive + 1;
    bool left = false;
    while (*width_at != '\0' && std::strchr("-+ #0", *width_at) != nullptr)
        left = left || *width_at++ == '-';
    const size_t width = static_cast<size_t>(std::atoi(width_at));
    const size_t length = std::strlen(text);
    // One character was removed, so a single space brings a padded field back to its width:
    // "1.000e+005" under "%10.3e" becomes " 1.000e+05". A text still at or over the width needs
    // none.
    if (length >= width)
        return;
    if (left) {
        text[length] = ' ';
        text[length + 1] = '\0';
    } else {
        std::memmove(text + 1, text, length + 1);
        text[0] = ' ';
    }
}

// Writes the '*' arguments into the directive; a negative precision is dropped,
// as C reads it ("as if omitted").
void substitute_stars(char* directive, int stars, va_list* args)
{
    for (int n = 0; n < stars; ++n) {
        // The first '*' left is the next to fill, since earlier ones are digits by now. "%*.*f"
        // with 8 and 3 becomes "%8.*f", then "%8.3f".
        char* star = std::strchr(directive, '*');
        if (star == nullptr)
            return;
        // The list comes by pointer, so these reads advance the caller's list and print_conversion
        // finds the value argument next.
        const int value = va_arg(*args, int);
        char number[16];
        const bool precision = star > directive && star[-1] == '.';
        char* from = star;
        if (precision && value < 0) {
            number[0] = '\0';
            // The dot goes as well, because a bare '.' would mean precision 0. A negative width
            // needs no such care: -8 is written as is, and its minus reads as the left-align flag.
            from = star - 1;
        } else {
            btk_snprintf(number, sizeof number, "%d", value);
        }
        const size_t tail = std::strlen(star + 1);
        const size_t length = std::strlen(number);
        // Checks the length the directive will have, terminator included, before any byte is
        // moved.
        if (static_cast<size_t>(from - directive) + length + tail + 1 > CT_PRINTF_DIRECTIVE_SIZE)
            invalid_specifier();
        // The tail moves first, with memmove because the ranges overlap; writing the number first
        // could overwrite part of the tail.
        std::memmove(from + length, star + 1, tail + 1);
        std::memcpy(from, number, length);
    }
}

// A path copied with '/' and '|' as the host's separator.
void host_separators(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text == '/' || *text == '|')
            *text = PLAT_PATH_SEPARATOR;
    }
}

// Stands in for a null wide string or path; the directive's width and precision still apply to it.
const char* const NULL_TEXT = "(null)";

// Prints the conversion of kind with directive; the text, or null when it could
// not be printed.
char* print_conversion(Ring& ring, int slot, int kind, const char* directive, const ct_printf_hooks* hooks,
                       va_list* args)
{
    char** conversion = &ring.conversions[slot];
    // Guarantees a buffer for print_one. The text returned lives there only until the slot's next
    // conversion, so the caller has to append it at once.
    if (ensure_size(conversion, CONVERSION_SIZE) == nullptr)
        return nullptr;
    switch (kind) {
    case CT_PRINTF_INT:
        // Characters and "h" integers arrive promoted to int, so one read serves them all.
        return print_one(conversion, directive, va_arg(*args, int));
    case CT_PRINTF_LONG:
        return print_one(conversion, directive, va_arg(*args, long));
    case CT_PRINTF_INT64:
        return print_one(conversion, directive, va_arg(*args, long long));
    case CT_PRINTF_POINTER:
        return print_one(conversion, directive, va_arg(*args, void*));
    case CT_PRINTF_DOUBLE: {
        double value = va_arg(*args, double);
        if (std::fabs(value) < DOUBLE_ZERO_BELOW)
            value = 0.0;
        value = away_from_half(directive, value);
        char* text = print_one(conversion, directive, value);
        if (text != nullptr && ensure_size(conversion, std::strlen(text) + 2) != nullptr) {
            // ensure_size may have moved the buffer, so the old pointer is not used again.
            text = *conversion;
            shorten_exponent(directive, text);
        }
        return text;
    }
    case CT_PRINTF_STRING:
        return print_one(conversion, directive, va_arg(*args, const char*));
    case CT_PRINTF_WIDE_STRING: {
        const char16_t* wide = va_arg(*args, const char16_t*);
        if (wide == nullptr)
            return print_one(conversion, directive, NULL_TEXT);
        size_t units = 0;
        while (wide[units] != 0)
            ++units;
        char** narrow = &ring.wide_conversions[slot];
        // Reserves four bytes for each UTF-16 unit plus a terminator, 41 bytes for 10 units, since
        // the hook is given no length to stay within.
        if (ensure_size(conversion, units * 4 + 1) == nullptr || ensure_size(narrow, units * 4 + 1) == nullptr)
            return nullptr;
        hooks->wide_to_narrow(*narrow, wide);
        // Cuts at whole characters before snprintf applies the same precision by bytes, which
        // could otherwise split a character.
        if (hooks->precision_cut != nullptr)
            hooks->precision_cut(directive, *narrow);
        return print_one(conversion, directive, static_cast<const char*>(*narrow));
    }
    case CT_PRINTF_DIRECTORY:
    case CT_PRINTF_FILE: {
        const char* path = va_arg(*args, const char*);
        if (path == nullptr)
            return print_one(conversion, directive, NULL_TEXT);
        char** copy = &ring.wide_conversions[slot];
        const size_t length = std::strlen(path);
        if (ensure_size(copy, length + 1) == nullptr)
            return nullptr;
        // The hook edits in place, so it works on a copy and the caller's path stays untouched.
        std::memcpy(*copy, path, length + 1);
        if (hooks->convert_path != nullptr)
            hooks->convert_path(*copy);
        return print_one(conversion, directive, static_cast<const char*>(*copy));
    }
    default:
        return nullptr;
    }
}

const ct_printf_hooks s_legacy_hooks = {
    .wide_to_narrow = ct_wstostr,
    .precision_cut = printf_precision_cut,
    .convert_path = host_separators,
    .char_length = ct_mbclen,
};

char* s_scan_buffer;
// The capacity of s_scan_buffer; raised only after the buffer has really grown.
size_t s_scan_size;

int scan_text(const char* text, const char* format, va_list args)
{
    // The end pointer sits on the terminator, so the scan sees exactly strlen(text) bytes.
    btk_fmt_stream context{nullptr, const_cast<char*>(text), const_cast<char*>(text),
                           const_cast<char*>(text) + std::strlen(text)};
    return btk_scanf_stream_low(&context, &btk_fmt_buffer_ops, format, args, nullptr);
}

} // namespace

// Returns the whole count or 0, never a part, because append takes a piece entirely or leaves the
// text as it was.
size_t printf_sink_write(btk_fmt_stream* sink, const char* bytes, size_t count)
{
    auto* self = reinterpret_cast<Sink*>(sink);
    if (self->failed || !self->text->append(bytes, count)) {
        self->failed = true;
        return 0;
    }
    return count;
}

// Ends the slot's text even after a failed append, so whatever was gathered is a proper string.
int printf_sink_finish(btk_fmt_stream* sink)
{
    reinterpret_cast<Sink*>(sink)->text->terminate();
    return 0;
}

// The UTF-8 engine's body, inlined into ct_sprintf's hot path.
inline char* format_utf8(char* out, int out_length, const char* format, va_list args)
{
    TextSlot& text = ring_of(UTF8_RING).next();
    Sink sink{{}, &text, false};
    btk_printf_stream_low(&sink.stream, &s_sink_ops, format, args);
    // Null only when the slot never got an array. A text that could not grow further is returned
    // as far as it got.
    if (text.bytes == nullptr)
        return nullptr;
    return out == nullptr ? text.bytes : deliver(out, out_length, text.bytes);
}

char* ct_vsprintf_utf8(char* out, int out_length, const char* format, va_list args)
{
    return format_utf8(out, out_length, format, args);
}

int parse_conver_spec(const char** cursor, int* kind, char* directive)
{
    const char* p = *cursor;
    int length = 0;
    int stars = 0;
    directive[length++] = *p++; // the '%'
    while (*p != '\0' && !std::isalpha(static_cast<unsigned char>(*p))) {
        // Keeps five bytes free for the longest letters and the terminator. At most 59 bytes are
        // copied here, "I64d" brings it to 63, and the terminator takes the last of the 64.
        if (length >= CT_PRINTF_DIRECTIVE_SIZE - 5)
            invalid_specifier();
        if (*p == '*')
            ++stars;
        directive[length++] = *p++;
    }
    const Conversion* match = nullptr;
    // The table search ignores case, so a capital S would hit the "s" row first and be read as a
    // narrow string. It is therefore picked out beforehand.
    static const Conversion s_capital_s = {"S", "s", CT_PRINTF_WIDE_STRING};
    if (*p == 'S') {
        match = &s_capital_s;
    } else {
        for (const Conversion& row : s_conversions) {
            if (starts_with_ignoring_case(p, row.text)) {
                match = &row;
                break;
            }
        }
    }
    // A format that ends right after its '%' or flags lands here too, as no row is a prefix of an
    // empty text.
    if (match == nullptr)
        invalid_specifier();
    const size_t matched = std::strlen(match->text);
    // Letters without a replacement are taken from the format, not from the row, so "%X" and "%E"
    // keep their capitals.
    const char* letters = match->replacement != nullptr ? match->replacement : p;
    const size_t letter_count = match->replacement != nullptr ? std::strlen(match->replacement) : matched;
    std::memcpy(directive + length, letters, letter_count);
    directive[length + static_cast<int>(letter_count)] = '\0';
    *kind = match->kind;
    *cursor = p + matched;
    return stars;
}

int printf_precision_cut(const char* directive, char* text)
{
    // A private copy, because the search below ends the string at the conversion letter; a dot
    // further on in the directive is then not mistaken for the precision.
    char copy[CT_PRINTF_DIRECTIVE_SIZE];
    std::strncpy(copy, directive, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    char* percent = std::strchr(copy, '%');
    if (percent == nullptr)
        return 0;
    while (percent[1] == '%')
        ++percent;
    char* s = std::strchr(percent, 's');
    if (s == nullptr)
        return 0;
    *s = '\0';
    const char* dot = std::strchr(percent, '.');
    if (dot == nullptr)
        return 0;
    const int n = std::atoi(dot + 1);
    const size_t length = std::strlen(text);
    // The unsigned cast turns a negative n into a huge one, so it falls under "nothing to cut" as
    // well.
    if (static_cast<size_t>(static_cast<unsigned>(n)) >= length)
        return n;
    size_t kept = 0;
    while (text[kept] != '\0') {
        const size_t next = kept + static_cast<size_t>(ct_mbclen(static_cast<unsigned char>(text[kept])));
        // Stops before a character that would cross n: with n 3 and two-byte characters, 2 bytes
        // are kept. The kept > 0 test means the first character is taken even if it alone is
        // longer than n.
        if (next > static_cast<size_t>(n) && kept > 0)
            break;
        // A lead byte at the end may claim more bytes than are left, so the step is held to the
        // real length.
        kept = next > length ? length : next;
        if (kept >= static_cast<size_t>(n))
            break;
    }
    text[kept] = '\0';
    return static_cast<int>(kept);
}

char* ct_vsprintf_legacy(char* out, int out_length, const char* format, const ct_printf_hooks* hooks,
                         va_list args)
{
    Ring& ring = ring_of(LEGACY_RING);
    TextSlot& text = ring.next();
    // The same index selects the text and its conversion buffers, so each result in the ring has
    // its own set.
    const int slot = ring.index;
    va_list rest;
    // The helpers take a pointer to the list. A va_list parameter may have decayed from an array
    // type, so its address would have the wrong type; a local copy does not have that problem.
    va_copy(rest, args);
    const char* p = format;
    bool complete = true;
    while (*p != '\0' && complete) {
        if (*p != '%') {
            // Steps by whole characters, so a trailing byte of a multibyte character is never
            // examined as a '%'.
            const size_t claimed = static_cast<size_t>(hooks->char_length(static_cast<unsigned char>(*p)));
            size_t length = 1;
            while (length < claimed && p[length] != '\0') // a character cut by the end stays cut
                ++length;
            complete = text.append(p, length);
            p += length;
            continue;
        }
        if (p[1] == '%') {
            complete = text.append("%", 1);
            p += 2;
            continue;
        }
        int kind = 0;
        char directive[CT_PRINTF_DIRECTIVE_SIZE];
        const int stars = parse_conver_spec(&p, &kind, directive);
        // Star arguments precede the value in the argument list, so they have to be consumed
        // before print_conversion reads it.
        substitute_stars(directive, stars, &rest);
        if (kind < CT_PRINTF_INT || kind > CT_PRINTF_POINTER) {
            va_end(rest);
            return nullptr;
        }
        const char* converted = print_conversion(ring, slot, kind, directive, hooks, &rest);
        // A failed print or append ends the loop; the text up to that point is still terminated
        // and delivered.
        complete = converted != nullptr && text.append(converted, std::strlen(converted));
    }
    va_end(rest);
    char* result = text.terminate();
    return result != nullptr ? deliver(out, out_length, result) : nullptr;
}

char* ct_vsprintf(char* out, const char* format, va_list args)
{
    if (btk_unicode_enabled())
        return ct_vsprintf_utf8(out, -1, format, args);
    return ct_vsprintf_legacy(out, -1, format, &s_legacy_hooks, args);
}

char* ct_sprintf(char* out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* result = btk_unicode_enabled() ? format_utf8(out, -1, format, args)
                                         : ct_vsprintf_legacy(out, -1, format, &s_legacy_hooks, args);
    va_end(args);
    return result;
}

int ct_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* text = ct_vsprintf(nullptr, format, args);
    va_end(args);
    if (text == nullptr || *text == '\0')
        return 0;
    const size_t length = std::strlen(text);
    // The text still sits in a ring slot, so the console gets a private copy that formatting done
    // during the output cannot overwrite.
    auto* copy = static_cast<char*>(getmem(length + 1));
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, text, length + 1);
    // Passed as an argument, not as the format, so percent signs in the text are not read as
    // directives.
    const int printed = console_printf("%s", copy);
    freemem(copy);
    return printed;
}

int ct_swprintf(char16_t* out, const char* format, ...)
{
    char16_t on_stack[WIDE_FORMAT_ON_STACK];
    char16_t* wide_format = on_stack;
    size_t count = 0;
    if (btk_utf8_to_wide_buf(on_stack, WIDE_FORMAT_ON_STACK, &count, format, static_cast<size_t>(-1)) != 0) {
        wide_format = nullptr;
        // Gives up only when no widened format came back at all.
        if (btk_utf8_to_wide_alloc(&wide_format, &count, format, static_cast<size_t>(-1)) != 0 &&
            wide_format == nullptr)
            return -1;
    }
    va_list args;
    va_start(args, format);
    const int written = btk_vswprintf(out, static_cast<size_t>(-1), wide_format, args);
    va_end(args);
    // The stack array must not reach btk_free.
    if (wide_format != on_stack)
        btk_free(wide_format);
    return written;
}

int ct_vsscanf(const char* text, const char* format, va_list args)
{
    return scan_text(text, format, args);
}

int ct_sscanf(const char* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int fields = scan_text(text, format, args);
    va_end(args);
    return fields;
}

int ct_swscanf(const char16_t* text, const char* format, ...)
{
    size_t units = 0;
    while (text[units] != 0)
        ++units;
    const size_t needed = units * 4 + 1;
    if (needed > s_scan_size) {
        // The result goes into a temporary first: on failure the old buffer and its recorded size
        // still belong together for the next call.
        void* grown = relocmem(s_scan_buffer, needed);
        if (grown == nullptr)
            return -1;
        s_scan_buffer = static_cast<char*>(grown);
        s_scan_size = needed;
    }
    ct_wstostr(s_scan_buffer, text);
    va_list args;
    va_start(args, format);
    const int fields = scan_text(s_scan_buffer, format, args);
    va_end(args);
    return fields;
}
