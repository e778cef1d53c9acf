// This module implements the printf engines: one template walks the format,
// fetches the arguments in position order and prints each directive as soon
// as every argument it refers to has been fetched; sinks decide where the
// text goes (a btk_fmt_ops table, a byte buffer or a wide buffer).
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/plat_env.h"
#include "platform/plat_winfile.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_dtoa.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/srcwrappers/internal/btk_fmt_groups.h"
#include "zarevud/rtlcore/srcwrappers/internal/btk_fmt_modifier.h"

using namespace btk_fmt;

namespace {

constexpr int kMaxNumber = 32767;  // widths, precisions and positions are 16-bit
// Both engine buffers have this size: the one for converted wide strings and the one for path
// arguments. A path is cut to fit it, while a converted string that does not fit moves to an
// allocated block.
constexpr size_t kScratch = 512;
// Stands for a buffer of unknown size. BufferSink keeps it as its limit instead of taking one off
// for the terminator, so the sprintf-style entry points share the bounded code.
constexpr size_t kUnbounded = SIZE_MAX;

// ---------------------------------------------------------------------------
// Reports.

bool strict_mode()
{
    // The host environment, not the call table's getenv: formatting must not
    // depend on the table's state. Any value, also an empty one, counts.
    static const bool s_strict = plat_env_get("BTK_USE_STRICT_PRINTF") != nullptr;
    // The static is set by the first call, so changing the variable later in the process has no
    // effect.
    return s_strict;
}

// Joins the engine name and the text into one message for btk_fatal. Callers have code after this
// call that still prints the directive, so they are written for the case that it returns.
void report(const char* engine, const char* what)
{
    char message[160];
    size_t used = 0;
    for (const char* part : {engine, ": ", what}) {
        size_t length = strlen(part);
        // Cuts the part to what is left after reserving one byte for the terminator. As used
        // cannot pass 159, the subtraction does not wrap, and an overlong message is shortened.
        if (length > sizeof(message) - 1 - used) {
            length = sizeof(message) - 1 - used;
        }
        memcpy(message + used, part, length);
        used += length;
    }
    message[used] = '\0';
    (void)btk_fatal(message, "pfAbortLow", "zarevud\\rtlcore\\srcwrappers\\btkprintf", 1828);
}

// Reports only when strict mode is on. Otherwise the caller's fallback takes effect silently, such
// as skipping one byte or ending the output, so each caller must have such a fallback.
void strict_report(const char* engine, const char* what)
{
    if (strict_mode()) {
        report(engine, what);
    }
}

// ---------------------------------------------------------------------------
// Sinks. Each counts every character produced, also those a full buffer cut
// off, and knows where its buffer starts for the overlap check.

template <class Char>
class BufferSink {
public:
    // The limit leaves one character for the terminator: a size of 10 stores at most 9 characters.
    // A size of 0 gives limit 0, and finish() then writes nothing at all, which is what allows a
    // null buffer.
    BufferSink(Char* buffer, size_t size)
        : m_buffer(buffer), m_size(size), m_limit(size == 0 ? 0 : size == kUnbounded ? kUnbounded : size - 1)
    {
    }

    void put(const Char* text, size_t length)
    {
        // m_stored does not pass m_limit in any of the put methods, so this difference cannot
        // wrap. A new method that stores text must keep to that.
        size_t room = m_limit - m_stored;
        size_t taken = length < room ? length : room;
        // With a size of 0 the buffer may be null, so nothing may be copied or computed from it
        // when there is no room.
        if (taken != 0) {
            // The text can be the sink's own buffer, because print_string_special passes back what
            // stored_text returned. The regions may then overlap, which memcpy does not allow.
            memmove(m_buffer + m_stored, text, taken * sizeof(Char));
            m_stored += taken;
        }
        // The full length is counted even when the text was cut. That gives the caller the length
        // a large enough buffer would have needed.
        m_count += length;
    }

    void put_ascii(const char* text, size_t length)
    {
        if constexpr (sizeof(Char) == 1) {
            // When the buffer is full the single byte goes on to put(), which stores nothing but
            // still counts it.
            if (length == 1 && m_stored < m_limit) {
                m_buffer[m_stored++] = *text;  // a sign: no call for one byte
                m_count++;
                return;
            }
            put(text, length);
        } else {
            size_t room = m_limit - m_stored;
            size_t taken = length < room ? length : room;
            for (size_t i = 0; i < taken; i++) {
                // Going through unsigned char keeps a byte of 0x80 or more from being
                // sign-extended into a wide unit such as 0xFF80.
                m_buffer[m_stored + i] = static_cast<unsigned char>(text[i]);
            }
            m_stored += taken;
            m_count += length;
        }
    }

    void put_fill(char c, size_t length)
    {
        size_t room = m_limit - m_stored;
        size_t taken = length < room ? length : room;
        // Only the part that fits is written, so a width of 32767 on a small buffer costs no more
        // than the room left, while the count still grows by the whole run.
        for (size_t i = 0; i < taken; i++) {
            m_buffer[m_stored + i] = static_cast<Char>(c);
        }
        m_stored += taken;
        m_count += length;
    }

    void finish()
    {
        // m_stored is at most size - 1 here, so the terminator fits. With size 0 not even that is
        // written.
        if (m_size != 0) {
            m_buffer[m_stored] = 0;
        }
    }

    uint64_t count() const { return m_count; }
    const void* buffer() const { return m_buffer; }
    bool has_stored() const { return m_stored != 0; }

    // Terminates the text stored so far and returns it with its length.
    const Char* stored_text(size_t* length)
    {
        // Callers check has_stored() first, which means at least one character fitted and there is
        // a place for the terminator. The result points into the buffer itself, and the next put
        // overwrites this terminator.
        m_buffer[m_stored] = 0;
        *length = m_stored;
        return m_buffer;
    }

private:
    Char* m_buffer;
    size_t m_size;
    size_t m_limit;  // characters that may be stored before the terminator
    size_t m_stored = 0;
    // Kept in 64 bits and apart from m_stored, because it goes on growing after the buffer is full
    // and may pass INT_MAX, which result_of then detects.
    uint64_t m_count = 0;
};

// Passes text on to the operation table and stores none itself. Its buffer() is null and
// has_stored() false, so the overlap check in print_string_special does not apply to streams, and
// stored_text is there only so that the shared template compiles.
class StreamSink {
public:
    StreamSink(btk_fmt_stream* context, const btk_fmt_ops* ops) : m_context(context), m_ops(ops) {}

    void put(const char* text, size_t length)
    {
        if (length != 0) {
            // Counts what the table says it took, not what was offered, so a short write shows up
            // as a smaller result. Later pieces are still offered after it.
            m_count += btk_fmt_write(m_ops, m_context, text, length);
        }
    }

    void put_ascii(const char* text, size_t length) { put(text, length); }

    void put_fill(char c, size_t length)
    {
        // Both blocks hold 16 characters, the same number as the piece limit below; change them
        // together. A fill of 40 goes out as 16, 16 and 8. Any fill character other than '0' is
        // written as spaces.
        static const char s_spaces[] = "                ";
        static const char s_zeros[] = "0000000000000000";
        const char* block = c == '0' ? s_zeros : s_spaces;
        while (length != 0) {
            size_t piece = length < 16 ? length : 16;
            put(block, piece);
            length -= piece;
        }
    }

    void finish() { (void)btk_fmt_finish(m_ops, m_context); }

    uint64_t count() const { return m_count; }
    const void* buffer() const { return nullptr; }
    bool has_stored() const { return false; }
    const char* stored_text(size_t* length)
    {
        *length = 0;
        return "";
    }

private:
    btk_fmt_stream* m_context;
    const btk_fmt_ops* m_ops;
    uint64_t m_count = 0;
};

// Turns the sink's 64-bit count into the int that printf functions return. A count above INT_MAX
// gives -1 and EOVERFLOW, although the text has been written by then.
int result_of(uint64_t count)
{
    if (count > INT_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    return static_cast<int>(count);
}

// ---------------------------------------------------------------------------
// Records.

struct Arg {
    uint32_t flags;  // type of the directive that first typed the position; 0 = untyped
    // The class bits in flags say which member was set: pointer for strings and counts, real for
    // doubles, and integer for everything else, untyped positions included. The union holds
    // nothing until fetch_next has reached the position.
    union {
        int64_t integer;
        double real;
        const void* pointer;
    } value;
};

// One parsed directive, copied by value into the queue when it has to wait. start and end point
// into the format, so the format must stay unchanged until the call ends. highest stays 0 when all
// arguments were taken in order, which makes the directive printable at once unless others wait
// before it.
template <class Char>
struct Directive {
    const Char* start;  // the '%'
    const Char* end;    // first character after the directive
    int conversion;     // normalised: D as d, O as o, p as x, the path directive as s
    int sign;           // 0, '+', ' ' or '-'
    int position;       // 0-based argument of the value; -1 for "%%"
    int highest;        // highest 1-based position referred to through "m$" or "*m$"
    int width;
    int precision;      // -1 = none
    int width_arg;      // 1-based argument holding the width, 0 = none
    int precision_arg;  // 1-based argument holding the precision, 0 = none
    bool width_star;    // '*': the width is the next argument
    bool precision_star;
    bool path;
    uint32_t flags;
};

// ---------------------------------------------------------------------------
// Small text helpers.

template <class Char>
size_t text_length_max(const Char* text, size_t max)
{
    if constexpr (sizeof(Char) == 1) {
        // memchr stops at the first match, so no byte past the terminator is read
        const void* end = memchr(text, 0, max);
        return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : max;
    }
    // Used for wide text. The length is tested before the character is read, so a string cut by a
    // precision need not have a terminator within that range.
    size_t length = 0;
    while (length < max && text[length] != 0) {
        length++;
    }
    return length;
}

// Compares character ranges directly, so it works for both character types and does not depend on
// the locale.
template <class Char>
bool is_digit(Char c)
{
    return c >= '0' && c <= '9';
}

// Reads decimal digits; null when the number passes the 16-bit range.
template <class Char>
const Char* read_number(const Char* p, int* number)
{
    int value = 0;
    for (; is_digit(*p); p++) {
        value = value * 10 + (*p - '0');
        // Checking after each digit also protects the arithmetic: value is at most 32767 before
        // the next step, so it reaches at most 327679 and cannot overflow. 32767 is accepted and
        // 32768 gives null.
        if (value > kMaxNumber) {
            return nullptr;
        }
    }
    *number = value;
    return p;
}

// The two digits of n stand at offset 2n: 47 is found at offset 94. Two digits per division halve
// the number of divisions.
const char s_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of a 32-bit magnitude, right-aligned at end, two at a time;
// returns the first digit.
inline char* format_decimal32(char* end, uint32_t value)
{
    // 12345 first gives the pair 45 and leaves 123, then the pair 23 and leaves 1, which is
    // written as a single digit. The caller needs room for ten characters before end.
    char* p = end;
    while (value >= 100) {
        const unsigned pair = value % 100 * 2;
        value /= 100;
        p -= 2;
        std::memcpy(p, s_digit_pairs + pair, 2);
    }
    // The last one or two digits are split into cases so that no leading zero appears. A value of
    // 0 takes the single-digit branch and prints "0".
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, s_digit_pairs + value * 2, 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    return p;
}

// Hexadecimal digits of a 32-bit value, right-aligned at end.
inline char* format_hex32(char* end, uint32_t value, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    // The test comes last so that 0 still yields one digit.
    do {
        *--p = digits[value & 15];
        value >>= 4;
    } while (value != 0);
    return p;
}

// Digits of a magnitude, right-aligned at end; returns the first digit.
char* format_unsigned(char* end, uint64_t value, int base, bool upper)
{
    if (base == 16 && value <= UINT32_MAX) {
        return format_hex32(end, static_cast<uint32_t>(value), upper);
    }
    if (base == 10) {
        char* p = end;
        // 64-bit division is much dearer than 32-bit: only the high digits take it.
        while (value > UINT32_MAX) {
            const unsigned pair = static_cast<unsigned>(value % 100) * 2;
            value /= 100;
            p -= 2;
            std::memcpy(p, s_digit_pairs + pair, 2);
        }
        // The loop only ran on values above UINT32_MAX, and dividing those by 100 leaves at least
        // 42949672. What remains is therefore not zero, and no stray leading "0" is written in
        // front of the pairs.
        return format_decimal32(p, static_cast<uint32_t>(value));
    }
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Only base 8, or base 16 with a value beyond 32 bits, gets here. Both are powers of two, so
    // shift and mask replace division; another base would need its own branch. The longest result
    // is 22 octal digits.
    unsigned shift = base == 16 ? 4 : 3;
    uint64_t mask = static_cast<uint64_t>(base - 1);
    char* p = end;
    do {
        *--p = digits[value & mask];
        value >>= shift;
    } while (value != 0);
    return p;
}

// Reads the option characters "-+ #0"; the sign becomes '+' or ' '.
template <class Char>
const Char* read_options(const Char* p, uint32_t* options, int* sign)
{
    for (;; p++) {
        if (*p == '-') {
            *options |= kLeft;
        } else if (*p == '+') {
            *sign = '+';
        } else if (*p == ' ') {
            // A plus wins over a space in either order: "%+ d" and "% +d" both end with '+',
            // because the space is taken only when no sign is set yet.
            if (*sign == 0) {
                *sign = ' ';
            }
        } else if (*p == '#') {
            *options |= kAlternate;
        } else if (*p == '0') {
            *options |= kZeroPad;
        } else {
            return p;
        }
    }
}

// Size bits of a directive from its modifier: a single 'l' is the host's
// long for integers and counts; D and O keep their 32-bit long.
inline uint32_t directive_size(uint32_t modifier_flags, uint32_t conversion_flags)
{
    uint32_t conversion_class = conversion_flags & kClassMask;
    uint32_t size = modifier_flags;
    if ((size & kHostLong) != 0 && (conversion_class == kClassInteger || conversion_class == kClassCount) &&
        (conversion_flags & kLong) == 0) {
        // kLong has to go together with kHostLong: take_integer and print_integer_value read 64
        // bits only when kSize64 is set without kLong. For "%ld" this makes a 64-bit integer,
        // while "%ls" skips the branch and keeps kLong as its mark for wide text.
        size = (size & ~(kLong | kHostLong)) | kSize64;
    }
    return size;
}

// Only signed integers and floating-point values print a sign.
inline int directive_sign(int sign, uint32_t conversion_flags)
{
    // emit_padded prints any sign that is not 0 and prefers it to a "0x" prefix, so a '+' given
    // for "%x" or "%s" has to be dropped here.
    uint32_t conversion_class = conversion_flags & kClassMask;
    if (conversion_class != kClassInteger && conversion_class != kClassDouble) {
        return 0;
    }
    if (conversion_class == kClassInteger && (conversion_flags & kSigned) == 0) {
        return 0;
    }
    return sign;
}

// An integer argument as a directive of these flags takes it from the list.
inline int64_t take_integer(va_list* args, uint32_t flags)
{
    // kLong overrides kSize64, which gives D and O their 32-bit argument. The 8-bit and 16-bit
    // sizes are read as int because variadic arguments are promoted; print_integer_value narrows
    // them later with the same test, and the two must agree.
    if ((flags & kSize64) != 0 && (flags & kLong) == 0) {
        return va_arg(*args, long long);
    }
    return va_arg(*args, int);
}

// ASCII pieces of a floating-point text: digits, runs of zeros, the point
// and the exponent, so that any precision prints without a large buffer.
struct FloatText {
    struct Piece {
        const char* text;  // null: a run of '0'
        size_t length;
    };
    // The layouts below add at most five pieces, for example digits, zeros, point, digits, zeros.
    // Pieces hold pointers into the engine's digit record and into the exponent array of this same
    // object, so it must not be copied, and the digits must not be recomputed before the text is
    // out.
    Piece pieces[8];
    int used = 0;
    size_t length = 0;
    // Holds the letter, the sign and two or three digits, without a terminator, as the piece
    // carries its length.
    char exponent[8];

    void add(const char* text, size_t n)
    {
        // Empty parts are dropped here, so the layouts can add computed lengths that may be 0
        // without testing them.
        if (n != 0) {
            pieces[used++] = {text, n};
            length += n;
        }
    }
};

// Padding around a text of length T with Z leading zeros (integers).
template <class Char, class Sink, class WriteText>
void emit_padded(Sink& sink, Directive<Char>& d, size_t text_length, size_t zero_count, WriteText write_text)
{
    // zero_count is the number of digits to reach, not the number of zeros to add. "%-8.5d" with
    // 42 has text length 2 and zero_count 5, so the body is 5, three zeros are added, and three
    // spaces follow.
    size_t body = text_length > zero_count ? text_length : zero_count;
    if (d.sign != 0) {
        body += 1;
    } else if ((d.flags & kPrefix) != 0) {
        body += 2;
    }
    // The width is not negative here: a negative '*' value has already been turned into kLeft and
    // a positive width, so the cast cannot produce a huge number.
    size_t width = static_cast<size_t>(d.width);
    size_t pad = width > body ? width - body : 0;
    bool left = (d.flags & kLeft) != 0;
    bool zero = (d.flags & kZeroPad) != 0;
    // Spaces go before the sign and zeros after it. "%8d" puts the padding in front of "-42",
    // while "%08d" gives "-0000042". If '-' and '0' are both given, '-' wins and the zeros are
    // dropped.
    if (!left && !zero) {
        sink.put_fill(' ', pad);
    }
    if (d.sign != 0) {
        char sign = static_cast<char>(d.sign);
        sink.put_ascii(&sign, 1);
    } else if ((d.flags & kPrefix) != 0) {
        // The conversion letter doubles as the second prefix character, giving "0x" or "0X". This
        // is why the pointer directive is stored with conversion 'x'.
        char prefix[2] = {'0', static_cast<char>(d.conversion)};
        sink.put_ascii(prefix, 2);
    }
    if (zero && !left) {
        sink.put_fill('0', pad);
    }
    if (zero_count > text_length) {
        sink.put_fill('0', zero_count - text_length);
    }
    // The callback must put exactly text_length characters, since the padding on both sides was
    // computed from that number.
    write_text();
    if (left) {
        sink.put_fill(' ', pad);
    }
}

// An integer directive with its argument as read from the list.
template <class Char, class Sink>
void print_integer_value(Sink& sink, Directive<Char>& d, int64_t raw)
{
    // A copy of the flags as parsed. d.flags is changed below for the padding and the prefix,
    // while the size and '#' tests keep using the original.
    uint32_t flags = d.flags;
    uint64_t magnitude = 0;
    bool wide64 = (flags & kSize64) != 0 && (flags & kLong) == 0;
    if ((flags & kSigned) != 0) {
        // The argument arrives as an int or 64-bit value and is cut to the directive's size here:
        // "%hhd" with 300 prints 44.
        int64_t value = (flags & kSize8) != 0    ? static_cast<int8_t>(raw)
                        : (flags & kSize16) != 0 ? static_cast<int16_t>(raw)
                        : wide64                 ? raw
                                                 : static_cast<int32_t>(raw);
        if (value < 0) {
            d.sign = '-';
            // Negating in unsigned arithmetic also works for the smallest value: -2^63 has no
            // positive counterpart in int64_t but gives the magnitude 2^63.
            magnitude = 0 - static_cast<uint64_t>(value);
        } else {
            magnitude = static_cast<uint64_t>(value);
        }
    } else {
        // An argument read as int was sign-extended into raw, so the unsigned casts are needed to
        // cut it back: "%u" with -1 gives 4294967295 and not a 64-bit number.
        magnitude = (flags & kSize8) != 0    ? static_cast<uint8_t>(raw)
                    : (flags & kSize16) != 0 ? static_cast<uint16_t>(raw)
                    : wide64                 ? static_cast<uint64_t>(raw)
                                             : static_cast<uint32_t>(raw);
    }
    // A precision sets the number of digits itself, so the zero flag no longer pads to the width:
    // "%08.3d" with 5 prints five spaces and "005".
    if (d.precision >= 0) {
        d.flags &= ~kZeroPad;
    }
    int base = d.conversion == 'o' ? 8 : (d.conversion == 'x' || d.conversion == 'X') ? 16 : 10;
    bool alternate = (flags & kAlternate) != 0;
    char digits[32];
    char* end = digits + sizeof(digits);
    char* first = end;
    // Zero with an explicit precision of 0 prints no digits at all. first then equals end, which
    // the octal case below has to allow for.
    if (magnitude != 0 || d.precision != 0) {
        first = format_unsigned(end, magnitude, base, d.conversion == 'X');
    }
    // "%#x" adds the prefix only to values other than zero. The pointer directive has kPrefix set
    // by the parser, so it prints "0x0" for a null pointer.
    if (base == 16 && alternate && magnitude != 0) {
        d.flags |= kPrefix;
    }
    // The added zero becomes part of the text and so counts towards the precision: "%#.3o" with 8
    // gives "010", not "0010". Zero gets no second "0", but "%#.0o" with zero still prints one.
    if (base == 8 && alternate && (first == end || *first != '0')) {
        *--first = '0';
    }
    size_t length = static_cast<size_t>(end - first);
    size_t zero_count = d.precision > 0 ? static_cast<size_t>(d.precision) : 0;
    emit_padded(sink, d, length, zero_count, [&] { sink.put_ascii(first, length); });
}

// "(null)" for a null string, and the report for a string that is the
// buffer being written; true when one of them printed the directive.
template <class Char, class Sink>
bool print_string_special(Sink& sink, Directive<Char>& d, const void* argument, const char* name)
{
    // The text is always the full six characters, padded to the width; a precision does not
    // shorten it.
    if (argument == nullptr) {
        static const Char s_null[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
        emit_padded(sink, d, 6, 0, [&] { sink.put(s_null, 6); });
        return true;
    }
    // Catches a call such as btk_sprintf(buffer, "x%s", buffer), where the output has already
    // replaced the start of the argument. Only a pointer to the very start of the buffer is
    // recognised. While nothing is stored the argument is still untouched and takes the ordinary
    // way.
    if (argument == sink.buffer() && sink.has_stored()) {
        report(name, "I/O buffers overlapping is not allowed");
        size_t stored = 0;
        const Char* text = sink.stored_text(&stored);
        // The stored text takes the place of the argument, so the precision limits it in the same
        // way. The length was taken before any padding is appended, and padding goes behind the
        // stored text, so the text copied stays as it was.
        if (d.precision >= 0 && stored > static_cast<size_t>(d.precision)) {
            stored = static_cast<size_t>(d.precision);
        }
        emit_padded(sink, d, stored, 0, [&] { sink.put(text, stored); });
        return true;
    }
    return false;
}

// A string of the engine's own characters.
template <class Char, class Sink>
void print_plain_string(Sink& sink, Directive<Char>& d, const Char* text)
{
    // With a precision no more than that many characters are read, so the string needs no
    // terminator within them. Without one it must be terminated.
    size_t length = d.precision >= 0 ? text_length_max(text, static_cast<size_t>(d.precision)) : std::char_traits<Char>::length(text);
    emit_padded(sink, d, length, 0, [&] { sink.put(text, length); });
}

// ---------------------------------------------------------------------------
// The direct path: in a byte format without "m$" and '*' every directive
// takes the next value and prints as soon as it is read, so integers,
// characters and strings need no records. At any other directive, or at a
// literal byte that needs the multibyte check, the engine goes on from
// where the direct path stopped: positions cannot refer back.

// Reads a directive the direct path prints; null when it is any other (the
// engine handles it, reports included).
inline const char* parse_direct(const char* percent, Directive<char>* d)
{
    *d = Directive<char>{};
    d->start = percent;
    d->position = 0;
    d->precision = -1;
    const char* p = percent + 1;
    switch (*p) {
    case '%':
        d->conversion = '%';
        d->flags = kClassPercent;
        d->end = p + 1;
        return d->end;
    case 'd':
    case 'i':
        // The commonest directives, with nothing between '%' and the letter.
        d->flags = kClassInteger | kSigned;
        d->conversion = *p;
        d->end = p + 1;
        return d->end;
    case 'u':
    case 'x':
    case 'X':
        d->flags = kClassInteger;
        d->conversion = *p;
        d->end = p + 1;
        return d->end;
    case 's':
        d->flags = kClassString;
        d->conversion = 's';
        d->end = p + 1;
        return d->end;
    // Turned away before any further parsing. Floating-point directives with options or a
    // precision are refused by the default case at the end instead.
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        return nullptr;  // the engine's
    default:
        break;
    }
    uint32_t options = 0;
    // A number right after '%' can only be a width here, as options have to come before it. A '0'
    // is not in this range and goes to read_options, so "%05d" becomes the zero flag and width 5.
    if (*p >= '1' && *p <= '9') {
        p = read_number(p, &d->width);
        if (p == nullptr || *p == '$') {
            return nullptr;
        }
    } else {
        p = read_options(p, &options, &d->sign);
        if (*p >= '1' && *p <= '9') {
            p = read_number(p, &d->width);
            if (p == nullptr) {
                return nullptr;
            }
        } else if (*p == '*') {
            return nullptr;
        }
    }
    if (*p == '.') {
        p++;
        if (*p == '-' || *p == '*') {
            return nullptr;
        }
        if (is_digit(*p)) {
            p = read_number(p, &d->precision);
            if (p == nullptr) {
                return nullptr;
            }
        }
    }
    Modifier modifier;
    p = parse_modifier(p, &modifier);
    uint32_t conversion_flags = 0;
    switch (*p) {
    case 'd':
    case 'i':
        conversion_flags = kClassInteger | kSigned;
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        conversion_flags = kClassInteger;
        break;
    case 'c':
        conversion_flags = kClassChar;
        break;
    case 's':
        conversion_flags = kClassString;
        break;
    default:
        // Refusing costs nothing: no argument has been taken and nothing was printed for this
        // directive, so the engine can read it again from its '%'.
        return nullptr;
    }
    // A modifier that does not fit the conversion is left to the engine, which reports it in
    // strict mode.
    if (modifier.present && (modifier.allowed & conversion_flags & kClassMask) == 0) {
        return nullptr;
    }
    uint32_t size = directive_size(modifier.flags, conversion_flags);
    if ((conversion_flags & kClassInteger) == 0 && (size & kLong) != 0) {
        return nullptr;  // wide characters and strings are converted
    }
    d->conversion = *p;
    d->end = p + 1;
    d->flags = size | conversion_flags | options;
    d->sign = directive_sign(d->sign, conversion_flags);
    return d->end;
}

// True when no directive of format can name a position or take a '*'.
inline bool is_direct_format(const char* format)
{
    // The whole format is checked in advance because a later position counts from the first
    // argument. In "%d %1$d" the direct path would have used up argument 1, and the engine would
    // then take the second one for it. A '$' or '*' in literal text merely sends the call to the
    // engine.
    for (const char* p = format; *p != 0; p++) {
        if (*p == '$' || *p == '*') {
            return false;
        }
    }
    return true;
}

// Prints the directives of format that suit the direct path, taking their
// values from args; returns where the engine must go on, or null when the
// whole format is printed and the sink finished.
template <class Sink>
const char* print_direct(Sink& sink, const char* format, va_list* args, const char* name)
{
    // literal marks the first character not yet printed and p the place reached by the scan.
    // Wherever this method gives up it returns literal, with args just past the values already
    // printed, so the engine repeats no text and its first argument is the next unread one.
    Directive<char> d;
    const char* literal = format;
    const char* p = format;
    for (;;) {
        while (*p != 0 && *p != '%') {
            if (static_cast<unsigned char>(*p) >= 0x80) {
                return literal;
            }
            p++;
        }
        if (*p == 0) {
            break;
        }
        // At the end of the format this reads the terminator, matches no letter, and parse_direct
        // then refuses the directive.
        const char letter = p[1];
        if (letter == 'd' || letter == 'i' || letter == 'u' || letter == 'x' || letter == 'X') {
            // A bare integer directive: its digits go straight to the sink.
            if (p > literal) {
                sink.put(literal, static_cast<size_t>(p - literal));
            }
            p = literal = p + 2;
            const int value = va_arg(*args, int);
            // Enough for ten digits and a minus sign.
            char digits[16];
            char* end = digits + sizeof(digits);
            char* first;
            if (letter == 'x' || letter == 'X') {
                first = format_hex32(end, static_cast<uint32_t>(value), letter == 'X');
            } else if ((letter == 'd' || letter == 'i') && value < 0) {
                // Unsigned negation keeps the smallest int correct: -2147483648 gives the
                // magnitude 2147483648, and the sign is put in front afterwards.
                first = format_decimal32(end, 0u - static_cast<uint32_t>(value));
                *--first = '-';
            } else {
                first = format_decimal32(end, static_cast<uint32_t>(value));
            }
            sink.put(first, static_cast<size_t>(end - first));
            continue;
        }
        if (parse_direct(p, &d) == nullptr) {
            // The text before the directive has not been printed yet, so the engine has to start
            // from literal and not from the '%'.
            return literal;
        }
        if (p > literal) {
            sink.put(literal, static_cast<size_t>(p - literal));
        }
        p = literal = d.end;
        switch (d.flags & kClassMask) {
        case kClassPercent:
            emit_padded(sink, d, 1, 0, [&] { sink.put("%", 1); });
            break;
        case kClassInteger:
            print_integer_value(sink, d, take_integer(args, d.flags));
            break;
        case kClassChar: {
            char byte = static_cast<char>(va_arg(*args, int));
            emit_padded(sink, d, 1, 0, [&] { sink.put(&byte, 1); });
            break;
        }
        // Only strings are left here, because parse_direct accepts no other class and refuses wide
        // strings.
        default: {
            const void* argument = va_arg(*args, const void*);
            if (!print_string_special(sink, d, argument, name)) {
                print_plain_string(sink, d, static_cast<const char*>(argument));
            }
            break;
        }
        }
    }
    if (p > literal) {
        sink.put(literal, static_cast<size_t>(p - literal));
    }
    // Finishing belongs to whoever completes the format. After null is returned the engine must
    // not run, or the sink would be finished twice.
    sink.finish();
    return nullptr;
}

// ---------------------------------------------------------------------------
// The engine.

template <class Char, class Sink>
class Engine {
public:
    // The caller repeats three steps: read_next, then making room for args_needed() records and
    // one queue slot, then accept. On end it calls finish_format, on invalid stop. accept does not
    // check the room itself, so the order must be kept.
    enum class Step { directive, end, invalid };

    Engine(Sink& sink, const Char* format, va_list* args, const char* name)
        : m_sink(sink), m_cursor(format), m_literal(format), m_args(args), m_name(name)
    {
    }

    // Scans literal text up to the next directive and reads it into m_next.
    Step read_next()
    {
        const Char* p = m_cursor;
        for (;;) {
            Char c = *p;
            if (c == 0) {
                // Leaves the cursor on the terminator, which is where finish_format ends the
                // trailing literal text.
                m_cursor = p;
                return Step::end;
            }
            if (c == '%') {
                break;
            }
            if constexpr (sizeof(Char) == 1) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    int length = btk_mbtowc(nullptr, p, 4);
                    if (length < 0) {
                        strict_report(m_name, "invalid multibyte character sequence");
                    }
                    // A whole character is stepped over, or a single byte when the sequence is
                    // bad. Either way the bytes are copied unchanged later, because m_literal
                    // still points before them.
                    p += length > 0 ? length : 1;
                    continue;
                }
            }
            p++;
        }
        if (!parse(p)) {
            strict_report(m_name, "invalid format specification");
            // The literal text in front of the invalid directive has not been copied at this
            // point, and directives may still wait in the queue. Neither is printed, as the caller
            // goes on to stop().
            return Step::invalid;
        }
        m_cursor = m_next.end;
        return Step::directive;
    }

    // Argument records the directive just read may touch.
    int args_needed() const { return m_next_needed; }
    int arg_capacity() const { return m_arg_records.capacity(); }
    // The memory must live as long as the engine, which holds on to the group but does not release
    // it.
    void add_arg_group(void* memory) { m_arg_records.add_group(memory); }
    bool queue_full() const { return m_queue_tail == m_queue.capacity(); }
    void add_queue_group(void* memory) { m_queue.add_group(memory); }

    // Types and fetches the arguments of the directive read last, queues it
    // and prints what has become printable.
    void accept()
    {
        // Arguments are taken in the order width, precision, value, as C lays them out in the
        // list. Swapping the blocks would read each of them from the wrong place.
        Directive<Char>& d = m_next;
        if (d.width_star) {
            d.width = take_star_argument(m_fetched + 1);
            if (d.width < 0) {
                d.flags |= kLeft;
                // The value was clamped to at least -32767, so the negation cannot overflow.
                d.width = -d.width;
            }
        } else if (d.width_arg != 0) {
            refer_star_argument(d, d.width_arg);
        }
        if (d.precision_star) {
            d.precision = take_star_argument(m_fetched + 1);
            if (d.precision < 0) {
                d.precision = -1;
            }
        } else if (d.precision_arg != 0) {
            refer_star_argument(d, d.precision_arg);
        }
        if ((d.flags & kClassMask) != kClassPercent) {
            // Set only now, after the '*' arguments have moved m_fetched on: in "%*d" the width is
            // argument 0 and the value argument 1.
            if (d.position < 0) {
                d.position = m_fetched;
            }
            type_position(d.position, d.flags);
            // If the value is the next one in the list it is fetched at once. Otherwise highest
            // makes the directive wait until fetching has passed that position; for a position
            // fetched earlier the condition is already met.
            if (d.position == m_fetched) {
                fetch_next();
            } else if (d.position + 1 > d.highest) {
                d.highest = d.position + 1;
            }
        }
        // print_ready sets the tail back to 0 whenever the queue runs empty, so 0 means that
        // nothing waits. If anything does, this directive must queue behind it even when its own
        // arguments are there, to keep the output in format order.
        if (m_queue_tail == 0 && d.highest <= m_fetched) {
            print(d);  // nothing waits before it: no need to queue
            return;
        }
        m_queue[m_queue_tail++] = d;
        print_ready();
    }

    // Fetches what is still missing, prints the rest and the trailing text.
    void finish_format()
    {
        // In "%2$d %1$d" the first directive waits for argument 2 and the second for its turn.
        // Argument 1 is fetched while the second is accepted, argument 2 only here, and then both
        // print. Positions that no directive typed are read as int. Each highest is at most
        // m_known, so the queue empties completely.
        while (m_fetched < m_known) {
            fetch_next();
        }
        print_ready();
        copy_literal(m_cursor);
        m_sink.finish();
    }

    // An invalid directive: what is printed stays, nothing more is written.
    void stop() { m_sink.finish(); }

private:
    // -- reading a directive ------------------------------------------------

    bool parse(const Char* percent)
    {
        Directive<Char>& d = m_next;
        d = Directive<Char>{};
        d.start = percent;
        d.position = -1;
        d.precision = -1;
        const Char* p = percent + 1;
        // sequential counts the arguments this directive takes in order, highest_named the largest
        // position it names. Together they give the number of records needed.
        int sequential = 0;
        int highest_named = 0;
        if (*p == '%') {
            d.conversion = '%';
            d.flags = kClassPercent;
            d.end = p + 1;
            m_next_needed = 0;
            return true;
        }
        bool have_width = false;
        if (*p >= '1' && *p <= '9') {
            int number = 0;
            const Char* q = read_number(p, &number);
            if (q == nullptr) {
                return false;
            }
            if (*q == '$') {
                // The first digit was 1 to 9, so the number is at least 1 and the position cannot
                // become negative.
                d.position = number - 1;
                highest_named = number;
                p = q + 1;
            } else {
                // Once a width has been read, options are no longer accepted: "%5-d" ends in the
                // default case as invalid.
                d.width = number;
                have_width = true;
                p = q;
            }
        }
        uint32_t options = 0;
        if (!have_width) {
            p = read_options(p, &options, &d.sign);
            if (*p >= '1' && *p <= '9') {
                p = read_number(p, &d.width);
                if (p == nullptr) {
                    return false;
                }
            } else if (*p == '*') {
                p = parse_star(p + 1, &d.width_star, &d.width_arg, &sequential, &highest_named);
                if (p == nullptr) {
                    return false;
                }
            }
        }
        if (*p == '.') {
            p++;
            // A minus between the point and the digits acts as the '-' option: "%.-5s" is
            // left-aligned with precision 5.
            if (*p == '-' && is_digit(p[1])) {
                options |= kLeft;
                p++;
            }
            if (is_digit(*p)) {
                p = read_number(p, &d.precision);
                if (p == nullptr) {
                    return false;
                }
            } else if (*p == '*') {
                p = parse_star(p + 1, &d.precision_star, &d.precision_arg, &sequential, &highest_named);
                if (p == nullptr) {
                    return false;
                }
            }
        }
        Modifier modifier;
        p = parse_modifier(p, &modifier);
        uint32_t conversion_flags = 0;
        d.conversion = *p;
        d.end = p + 1;
        switch (*p) {
        case 'd':
        case 'i':
            conversion_flags = kClassInteger | kSigned;
            break;
        case 'D':
            // kLong on an integer means 32 bits. It also keeps directive_size from widening the
            // argument when an 'l' precedes the letter.
            conversion_flags = kClassInteger | kSigned | kLong;
            d.conversion = 'd';
            break;
        case 'u':
            conversion_flags = kClassInteger;
            break;
        case 'o':
            conversion_flags = kClassInteger;
            break;
        case 'O':
            conversion_flags = kClassInteger | kLong;
            d.conversion = 'o';
            break;
        case 'x':
        case 'X':
            conversion_flags = kClassInteger;
            break;
        case 'p':
            // Two letters form the path directive, so a pointer directive cannot be followed
            // directly by a literal 'd' or 'f'.
            if (p[1] == 'd' || p[1] == 'f') {
                conversion_flags = kClassString;
                d.conversion = 's';
                d.path = true;
                d.end = p + 2;
            } else {
                // Read as 64 bits and printed in lower-case hexadecimal, with kPrefix set
                // regardless of the value.
                conversion_flags = kClassInteger | kSize64 | kPrefix;
                d.conversion = 'x';
            }
            break;
        case 'c':
            conversion_flags = kClassChar;
            break;
        case 'C':
            conversion_flags = kClassChar | kLong;
            break;
        case 's':
            conversion_flags = kClassString;
            break;
        case 'S':
            conversion_flags = kClassString | kLong;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            conversion_flags = kClassDouble;
            break;
        case 'n':
            conversion_flags = kClassCount;
            break;
        default:
            // Also reached when the format ends inside a directive, since the terminator is no
            // known conversion.
            return false;
        }
        uint32_t conversion_class = conversion_flags & kClassMask;
        // Only reported: parsing goes on and the directive is still printed with the size bits of
        // its modifier.
        if (modifier.present && (modifier.allowed & conversion_class) == 0) {
            strict_report(m_name, "invalid modifier and specifier combination");
        }
        d.flags = directive_size(modifier.flags, conversion_flags) | conversion_flags | options;
        d.sign = directive_sign(d.sign, conversion_flags);
        if (d.position < 0) {
            sequential++;
        }
        // For "%*.*f" after two fetched arguments sequential is 3, which makes 5 records. The
        // larger of this, the highest named position and the records already in use is what the
        // caller must provide room for.
        m_next_needed = m_fetched + sequential;
        if (highest_named > m_next_needed) {
            m_next_needed = highest_named;
        }
        if (m_known > m_next_needed) {
            m_next_needed = m_known;
        }
        return true;
    }

    // After a '*': "m$" names the argument, nothing means the next one.
    const Char* parse_star(const Char* p, bool* star, int* arg, int* sequential, int* highest_named)
    {
        if (!is_digit(*p)) {
            *star = true;
            (*sequential)++;
            return p;
        }
        int number = 0;
        const Char* q = read_number(p, &number);
        // A number after '*' must be a position, so "%*5d" is invalid. Position 0 is refused
        // because records are looked up at position - 1.
        if (q == nullptr || *q != '$' || number == 0) {
            return nullptr;
        }
        *arg = number;
        if (number > *highest_named) {
            *highest_named = number;
        }
        return q + 1;
    }

    // -- arguments --------------------------------------------------------------

    static bool is_plain_int(uint32_t flags)
    {
        // A width or precision argument is read as a plain int, so an argument shared with a
        // directive such as "%ld" or "%hd" does not qualify.
        return (flags & kClassMask) == kClassInteger && (flags & (kSize8 | kSize16 | kSize64 | kLong)) == 0;
    }

    // The record of a position; positions skipped over become untyped.
    Arg& record(int index)
    {
        // Records below m_known have valid flags, and this loop keeps that true when a position is
        // skipped. The capacity must already cover index. The value stays unset until fetch_next
        // gets there.
        while (m_known <= index) {
            m_arg_records[m_known++].flags = 0;
        }
        return m_arg_records[index];
    }

    // The first directive that names a position decides how it is read from the list; later ones
    // are only checked for the same class. This has to happen before the position is fetched.
    void type_position(int index, uint32_t flags)
    {
        Arg& arg = record(index);
        if (arg.flags == 0) {
            arg.flags = flags;
        } else if ((arg.flags & kClassMask) != (flags & kClassMask)) {
            strict_report(m_name, "redefinition of specifier");
        }
    }

    // A va_list can only be walked forwards with the right type at every step, so each call takes
    // exactly the argument at m_fetched with the type recorded for it. A wrong type here would
    // shift all arguments after it.
    void fetch_next()
    {
        Arg& arg = record(m_fetched);
        m_fetched++;
        uint32_t flags = arg.flags;
        switch (flags & kClassMask) {
        case kClassString:
        case kClassCount:
            arg.value.pointer = va_arg(*m_args, const void*);
            break;
        case kClassDouble:
            arg.value.real = va_arg(*m_args, double);
            break;
        case kClassInteger:
            arg.value.integer = take_integer(m_args, flags);
            break;
        default:  // characters are promoted to int; untyped positions are 32-bit
            arg.value.integer = va_arg(*m_args, int);
            break;
        }
    }

    // '*' with no position: the next argument, fetched at once as an int.
    int take_star_argument(int position)
    {
        // The caller passes m_fetched + 1, so this is the very record that fetch_next fills below.
        // An earlier directive may have typed it through a position, and that type is then kept.
        Arg& arg = record(position - 1);
        if (arg.flags != 0 && !is_plain_int(arg.flags)) {
            strict_report(m_name, "incorrect type of argument for variable width or precision");
        }
        if (arg.flags == 0) {
            arg.flags = kClassInteger | kSigned;
        }
        fetch_next();
        return clamp_number(static_cast<int>(arg.value.integer));
    }

    // "*m$": resolved when the directive is printed.
    void refer_star_argument(Directive<Char>& d, int position)
    {
        Arg& arg = record(position - 1);
        if (arg.flags != 0 && !is_plain_int(arg.flags)) {
            strict_report(m_name, "incorrect type of argument for variable width or precision");
        }
        if (arg.flags == 0) {
            arg.flags = kClassInteger | kSigned;
        }
        // Raising highest delays the directive until the argument is fetched; print() relies on
        // this when it reads the record.
        if (position > d.highest) {
            d.highest = position;
        }
    }

    // A number written in the format is rejected beyond 32767, but one passed as an argument is
    // clamped: 100000 becomes 32767. The symmetric range lets callers negate the result.
    static int clamp_number(int value)
    {
        if (value > kMaxNumber) {
            return kMaxNumber;
        }
        if (value < -kMaxNumber) {
            return -kMaxNumber;
        }
        return value;
    }

    // -- printing -----------------------------------------------------------------

    void print_ready()
    {
        // Stops at the first directive that still waits, even if later ones are ready, because the
        // output has to follow the format.
        while (m_queue_head < m_queue_tail && m_queue[m_queue_head].highest <= m_fetched) {
            print(m_queue[m_queue_head++]);
        }
        // Going back to slot 0 lets the same slots serve the whole format. Without it the queue
        // would take a new group after every eight directives that pass through it.
        if (m_queue_head == m_queue_tail) {
            m_queue_head = 0;
            m_queue_tail = 0;
        }
    }

    void copy_literal(const Char* until)
    {
        if (until > m_literal) {
            m_sink.put(m_literal, static_cast<size_t>(until - m_literal));
        }
    }

    void print(Directive<Char>& d)
    {
        // The text before the directive goes out first and m_literal moves behind the directive,
        // so each stretch of literal text is copied once. A count directive also depends on this,
        // since its count must include that text.
        copy_literal(d.start);
        m_literal = d.end;
        // Positional widths are resolved only now, when highest guarantees that the argument has
        // been fetched. A negative one means left alignment, as in accept.
        if (d.width_arg != 0) {
            int width = clamp_number(static_cast<int>(m_arg_records[d.width_arg - 1].value.integer));
            if (width < 0) {
                d.flags |= kLeft;
                width = -width;
            }
            d.width = width;
        }
        if (d.precision_arg != 0) {
            int precision = clamp_number(static_cast<int>(m_arg_records[d.precision_arg - 1].value.integer));
            d.precision = precision < 0 ? -1 : precision;
        }
        switch (d.flags & kClassMask) {
        case kClassPercent: {
            static const Char s_percent[] = {'%', 0};
            emit(d, 1, 0, [&] { m_sink.put(s_percent, 1); });
            break;
        }
        case kClassCount:
            store_count(d);
            break;
        case kClassInteger:
            print_integer(d);
            break;
        case kClassChar:
            print_char(d);
            break;
        case kClassString:
            print_string(d);
            break;
        case kClassDouble:
            print_double(d);
            break;
        default:
            break;
        }
    }

    template <class WriteText>
    void emit(Directive<Char>& d, size_t text_length, size_t zero_count, WriteText write_text)
    {
        emit_padded(m_sink, d, text_length, zero_count, write_text);
    }

    void store_count(const Directive<Char>& d)
    {
        void* target = const_cast<void*>(m_arg_records[d.position].value.pointer);
        // For a buffer this includes characters that were cut off, so the stored count can be
        // larger than the text in the buffer.
        uint64_t count = m_sink.count();
        // The size modifier selects how many bytes are written to the target, and the count is
        // truncated to that size: "%hhn" writes one byte, and 300 is stored as 44.
        if ((d.flags & kSize8) != 0) {
            *static_cast<int8_t*>(target) = static_cast<int8_t>(count);
        } else if ((d.flags & kSize16) != 0) {
            *static_cast<int16_t*>(target) = static_cast<int16_t>(count);
        } else if ((d.flags & kSize64) != 0) {
            *static_cast<int64_t*>(target) = static_cast<int64_t>(count);
        } else {
            *static_cast<int32_t*>(target) = static_cast<int32_t>(count);
        }
    }

    void print_integer(Directive<Char>& d)
    {
        print_integer_value(m_sink, d, m_arg_records[d.position].value.integer);
    }

    void print_char(Directive<Char>& d)
    {
        int value = static_cast<int>(m_arg_records[d.position].value.integer);
        bool wide = (d.flags & kLong) != 0;
        if constexpr (sizeof(Char) == 1) {
            char bytes[8];
            int length = 1;
            if (wide) {
                length = btk_wctomb(bytes, static_cast<char16_t>(value));
                // A character that cannot be converted prints as empty text, and the padding to
                // the width remains.
                if (length < 0) {
                    length = 0;
                }
            } else {
                bytes[0] = static_cast<char>(value);
            }
            size_t n = static_cast<size_t>(length);
            emit(d, n, 0, [&] { m_sink.put(bytes, n); });
        } else {
            Char unit = static_cast<Char>(value);
            size_t n = 1;
            if (!wide) {
                // The mask turns a char that was promoted to a negative int back into its byte
                // value. A byte with no wide counterpart prints nothing but padding.
                uint16_t converted = btk_btowc(value & 0xff);
                unit = static_cast<Char>(converted);
                n = converted == BTK_WEOF ? 0 : 1;
            }
            emit(d, n, 0, [&] { m_sink.put(&unit, n); });
        }
    }

    // Puts a path argument into the path scratch in the host's form, '/' and
// '|' becoming the host's separator; returns its length.
    size_t normalise_path(const char* path)
    {
        size_t used = 0;
        if (path != nullptr) {
            // One byte is held back for the terminator, so longer paths are cut at 511 bytes. A
            // null path gives an empty string.
            while (*path != 0 && used < kScratch - 1) {
                if (*path == '/' || *path == '|') {
                    m_path[used++] = PLAT_PATH_SEPARATOR;
                    path++;
                    continue;
                }
                // Characters are copied whole so that a trail byte with the value of '|', which
                // some multibyte encodings have, is not replaced by a separator. A byte that
                // cannot be read as a character is copied alone.
                int length = btk_mblen(path, 4);
                if (length <= 0) {
                    length = 1;
                }
                // Ends the path before a character that would not fit completely, so the text does
                // not finish in half a character.
                if (used + static_cast<size_t>(length) > kScratch - 1) {
                    break;
                }
                memcpy(m_path + used, path, static_cast<size_t>(length));
                used += static_cast<size_t>(length);
                path += length;
            }
        }
        m_path[used] = '\0';
        return used;
    }

    void print_string(Directive<Char>& d)
    {
        const void* argument = m_arg_records[d.position].value.pointer;
        if (d.path) {
            normalise_path(static_cast<const char*>(argument));
            // From here on the argument is the path buffer, so a null path prints as an empty
            // string and not as "(null)".
            argument = m_path;
        }
        if (print_string_special(m_sink, d, argument, m_name)) {
            return;
        }
        // In the narrow engine wide text needs conversion, in the wide engine narrow text does.
        // Paths are narrow in both, whatever the modifier says. What gets past the two branches
        // has the engine's own character type.
        bool wide = (d.flags & kLong) != 0 && !d.path;
        if constexpr (sizeof(Char) == 1) {
            if (wide) {
                print_converted_wide(d, static_cast<const char16_t*>(argument));
                return;
            }
        } else {
            if (!wide) {
                print_converted_narrow(d, static_cast<const char*>(argument));
                return;
            }
        }
        print_plain_string(m_sink, d, static_cast<const Char*>(argument));
    }

    // Narrow engines: a wide string converted to multibyte text.
    void print_converted_wide(Directive<Char>& d, const char16_t* text)
    {
        char* block = nullptr;
        const char* converted = m_scratch;
        size_t length = 0;
        // The full length is taken first, so the string must be terminated even when a precision
        // would cut it.
        size_t units = std::char_traits<char16_t>::length(text);
        if (d.precision < 0) {
            int32_t rc = btk_wide_to_mbs_buf(m_scratch, kScratch, &length, text, units);
            // The scratch buffer is tried first, and only text that does not fit it costs an
            // allocation. If that fails too, the length is set to 0 and just the padding is
            // printed.
            if (rc == E_BUFFER_OVERFLOW) {
                rc = btk_wide_to_mbs_alloc(&block, &length, text, units);
                converted = block;
            }
            if (rc != E_OK || converted == nullptr) {
                length = 0;
            }
        } else {
            // The precision counts bytes of the converted text, and the extra one is for the
            // terminator: "%.3ls" converts into 4 bytes. Up to precision 511 the scratch buffer is
            // enough.
            size_t limit = static_cast<size_t>(d.precision) + 1;
            char* target = m_scratch;
            if (limit > kScratch) {
                block = static_cast<char*>(btk_malloc(limit));
                target = block;
            }
            converted = target;
            if (target != nullptr) {
                int32_t rc = btk_wide_to_mbs_buf(target, limit, &length, text, units);
                // An overflow is the normal outcome when the precision cuts the text, so it counts
                // as success here and the length of the part that fitted is kept.
                if (rc != E_OK && rc != E_BUFFER_OVERFLOW) {
                    length = 0;
                }
            }
        }
        emit(d, length, 0, [&] { m_sink.put(reinterpret_cast<const Char*>(converted), length); });
        // Freed only after the text is out, because converted may point into the block. It is
        // still null when the scratch buffer was used.
        btk_free(block);
    }

    // The wide engine: a narrow string converted to wide characters.
    void print_converted_narrow(Directive<Char>& d, const char* text)
    {
        size_t length = 0;
        if (d.precision < 0) {
            // A first pass without a target only measures. Text with an invalid sequence counts as
            // empty.
            length = btk_mbstowcs(nullptr, text, 0);
            if (length == static_cast<size_t>(-1)) {
                length = 0;
            }
        } else {
            const char* p = text;
            // Here the precision counts wide characters, not bytes. The limit is tested before the
            // byte is read, so nothing behind the last wanted character is looked at. An invalid
            // sequence within the limit empties the whole text.
            while (length < static_cast<size_t>(d.precision) && *p != 0) {
                int bytes = btk_mbtowc(nullptr, p, 4);
                if (bytes <= 0) {
                    length = 0;
                    break;
                }
                p += bytes;
                length++;
            }
        }
        char16_t* block = nullptr;
        if (length != 0) {
            block = static_cast<char16_t*>(btk_malloc((length + 1) * sizeof(char16_t)));
            // Converts exactly the number of characters measured above. If memory or the
            // conversion fails, the length becomes 0 and only the padding is printed.
            if (block == nullptr || btk_mbstowcs(block, text, length) == static_cast<size_t>(-1)) {
                length = 0;
            }
        }
        emit(d, length, 0, [&] { m_sink.put(reinterpret_cast<const Char*>(block), length); });
        btk_free(block);
    }

    void print_double(Directive<Char>& d)
    {
        double value = m_arg_records[d.position].value.real;
        int conversion = d.conversion;
        bool upper = conversion == 'E' || conversion == 'F' || conversion == 'G';
        // btk_dtoa_core accepts finite values only, so infinities and NaNs must be handled before
        // it. Precision and '#' have no effect on them, and a NaN gets no minus sign.
        if (!std::isfinite(value)) {
            const char* text = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
            if (std::isinf(value) && value < 0) {
                d.sign = '-';
            }
            emit(d, 3, 0, [&] { m_sink.put_ascii(text, 3); });
            return;
        }
        bool alternate = (d.flags & kAlternate) != 0;
        int precision = d.precision < 0 ? 6 : d.precision;
        FloatText text;
        switch (conversion) {
        case 'f':
        case 'F':
            btk_dtoa_core(value, precision, BtkDtoaMode::f, &m_digits);
            layout_f(&text, precision, m_digits.written, alternate);
            break;
        case 'e':
        case 'E':
            // e-style digits include the one before the point, hence one more than the precision:
            // "%.2e" asks for 3.
            btk_dtoa_core(value, precision + 1, BtkDtoaMode::e, &m_digits);
            layout_e(&text, precision + 1, m_digits.written, alternate, upper ? 'E' : 'e');
            break;
        default: {
            int significant = precision == 0 ? 1 : precision;
            btk_dtoa_core(value, significant, BtkDtoaMode::e, &m_digits);
            // The choice of style needs the exponent after rounding. 999999.5 with "%g" rounds to
            // a single digit 1 with exponent 6, which is no longer below 6, so it prints as
            // "1e+06".
            int x = m_digits.exponent;
            int kept = m_digits.written;
            if (!alternate) {
                // "%g" drops trailing zeros unless '#' is given. Only stored digits need checking,
                // since zeros beyond them are merely implied by the count.
                while (kept > 1 && m_digits.digits[kept - 1] == '0') {
                    kept--;
                }
            }
            if (x < -4 || x >= significant) {
                layout_e(&text, alternate ? significant : kept, kept, alternate, upper ? 'E' : 'e');
            } else {
                // For 100.0 with "%g" one digit is kept and x is 2, so there are no decimals and
                // "100" is printed, with layout_f restoring the two zeros. With '#' it is 6 - 1 -
                // 2 = 3 decimals, giving "100.000".
                int decimals = alternate ? significant - 1 - x : (kept - 1 - x > 0 ? kept - 1 - x : 0);
                m_digits.count = x + 1 + decimals;
                layout_f(&text, decimals, kept, alternate);
            }
            break;
        }
        }
        // Zero, and values so small that every printed digit is zero, print
        // without a sign.
        if (std::signbit(value) && value != 0 && !(std::fabs(value) < 1e-30 && all_zero(text))) {
            // With "%f", -1e-40 prints as "0.000000", but -1e-7 is above the bound and prints as
            // "-0.000000".
            d.sign = '-';
        }
        // The digits may run to thousands of characters for a large precision, yet they are put
        // piece by piece and the zero runs come from put_fill.
        emit(d, text.length, 0, [&] {
            for (int i = 0; i < text.used; i++) {
                if (text.pieces[i].text != nullptr) {
                    m_sink.put_ascii(text.pieces[i].text, text.pieces[i].length);
                } else {
                    m_sink.put_fill('0', text.pieces[i].length);
                }
            }
        });
    }

    static bool all_zero(const FloatText& text)
    {
        for (int i = 0; i < text.used; i++) {
            const FloatText::Piece& piece = text.pieces[i];
            // Runs of zeros have a null text and are skipped. The point and the exponent letter
            // are not digits and do not matter either.
            for (size_t j = 0; piece.text != nullptr && j < piece.length; j++) {
                if (piece.text[j] >= '1' && piece.text[j] <= '9') {
                    return false;
                }
            }
        }
        return true;
    }

    // f-style from m_digits: written digits are used, up to count digits.
    void layout_f(FloatText* text, int decimals, int written, bool alternate)
    {
        const char* digits = m_digits.digits;
        int x = m_digits.exponent;
        bool zero = written == 1 && digits[0] == '0';
        size_t avail = static_cast<size_t>(written);
        if (zero || x < 0) {
            text->add("0", 1);
            if (decimals > 0 || alternate) {
                text->add(".", 1);
            }
            if (zero) {
                text->add(nullptr, static_cast<size_t>(decimals));
                return;
            }
            // The exponent gives the zeros between the point and the first digit. 0.0123 with
            // "%.4f" has digits "123" and x = -2, so one zero is followed by three digits.
            size_t leading = static_cast<size_t>(-x - 1);
            // Keeps the subtraction below from wrapping, should there be more leading zeros than
            // decimals.
            if (leading > static_cast<size_t>(decimals)) {
                leading = static_cast<size_t>(decimals);
            }
            size_t shown = static_cast<size_t>(decimals) - leading;
            size_t from_digits = avail < shown ? avail : shown;
            text->add(nullptr, leading);
            text->add(digits, from_digits);
            text->add(nullptr, shown - from_digits);
            return;
        }
        // Large values can have fewer stored digits than integer places. 1e22 with "%f" stores
        // only "1", and the other 22 places are filled with zeros.
        size_t integer_digits = static_cast<size_t>(x) + 1;
        size_t integer_from_digits = avail < integer_digits ? avail : integer_digits;
        text->add(digits, integer_from_digits);
        text->add(nullptr, integer_digits - integer_from_digits);
        if (decimals > 0 || alternate) {
            text->add(".", 1);
        }
        // What the integer part did not use goes behind the point: 123.45 with "%.2f" has digits
        // "12345" and x = 2, so three digits stand before the point and two after it. Missing
        // decimals are filled with zeros.
        size_t fraction_from_digits = avail - integer_from_digits;
        if (fraction_from_digits > static_cast<size_t>(decimals)) {
            fraction_from_digits = static_cast<size_t>(decimals);
        }
        text->add(digits + integer_from_digits, fraction_from_digits);
        text->add(nullptr, static_cast<size_t>(decimals) - fraction_from_digits);
    }

    // e-style with `significant` digits, of which `written` come from m_digits.
    void layout_e(FloatText* text, int significant, int written, bool alternate, char letter)
    {
        const char* digits = m_digits.digits;
        size_t avail = static_cast<size_t>(written);
        text->add(digits, 1);
        if (significant > 1 || alternate) {
            text->add(".", 1);
        }
        size_t rest = static_cast<size_t>(significant) - 1;
        // The first digit is already out, and written is at least 1, so avail - 1 cannot wrap.
        // Digits that were not stored follow as zeros.
        size_t from_digits = avail - 1 < rest ? avail - 1 : rest;
        text->add(digits + 1, from_digits);
        text->add(nullptr, rest - from_digits);
        bool zero = written == 1 && digits[0] == '0';
        int x = zero ? 0 : m_digits.exponent;
        char* e = text->exponent;
        *e++ = letter;
        *e++ = x < 0 ? '-' : '+';
        unsigned magnitude = static_cast<unsigned>(x < 0 ? -x : x);
        // The exponent has at least two digits, as in "e+05", and a third only when needed, as in
        // "e-300". A double does not need more than three.
        if (magnitude >= 100) {
            *e++ = static_cast<char>('0' + magnitude / 100);
        }
        *e++ = static_cast<char>('0' + magnitude / 10 % 10);
        *e++ = static_cast<char>('0' + magnitude % 10);
        text->add(text->exponent, static_cast<size_t>(e - text->exponent));
    }

    Sink& m_sink;
    const Char* m_cursor;   // where reading goes on
    const Char* m_literal;  // start of literal text not yet copied
    // Points to the driver's copy of the list, already advanced by the direct path, so argument 0
    // of the engine is the first value not yet printed.
    va_list* m_args;
    const char* m_name;     // engine name for reports
    StackGroups<Arg, 8> m_arg_records;
    StackGroups<Directive<Char>, 8> m_queue;  // directives read but not printed
    int m_queue_head = 0;
    int m_queue_tail = 0;
    int m_fetched = 0;  // arguments taken from the va_list
    // Not below m_fetched, because fetch_next creates the record before it moves on. The gap
    // between the two is what finish_format still has to fetch.
    int m_known = 0;    // argument records in use: positions typed, skipped or fetched
    Directive<Char> m_next;  // the directive read last
    int m_next_needed = 0;   // argument records it needs
    char m_scratch[kScratch];
    char m_path[kScratch];
    // The pieces of a floating-point text point into this record, so it must stay unchanged until
    // the text has been emitted.
    BtkDtoaDigits m_digits;
};

// The engine with its records, out of line so that the direct path keeps a
// small frame. It holds the loop so that stack groups come from its frame
// and live until the call ends.
template <class Char, class Sink>
__attribute__((noinline)) void run_records(Sink& sink, const Char* format, va_list* args, const char* name)
{
    Engine<Char, Sink> engine(sink, format, args, name);
    for (;;) {
        typename Engine<Char, Sink>::Step step = engine.read_next();
        if (step == Engine<Char, Sink>::Step::end) {
            engine.finish_format();
            break;
        }
        if (step == Engine<Char, Sink>::Step::invalid) {
            engine.stop();
            break;
        }
        // A loop and not a single test, because one directive such as "%40$d" can need several
        // groups at once. For the queue one test is enough, since accept adds at most one entry.
        while (engine.arg_capacity() < engine.args_needed()) {
            engine.add_arg_group(__builtin_alloca(sizeof(typename StackGroups<Arg, 8>::Group)));
        }
        if (engine.queue_full()) {
            engine.add_queue_group(__builtin_alloca(sizeof(typename StackGroups<Directive<Char>, 8>::Group)));
        }
        engine.accept();
    }
}

// The driver: the direct path first, then the engine for what is left.
template <class Char, class Sink>
uint64_t run_engine(Sink& sink, const Char* format, va_list args, const char* name)
{
    bool direct = false;
    if constexpr (sizeof(Char) == 1) {
        direct = is_direct_format(format);
    }
    // Copied after the scan: the caller has only just written the list.
    va_list copy;
    // The copy leaves the caller's list where it was. It is also needed for its address: where
    // va_list is an array type, the parameter is really a pointer, and taking its address would
    // give the wrong type.
    va_copy(copy, args);
    if constexpr (sizeof(Char) == 1) {
        if (direct) {
            format = print_direct(sink, format, &copy, name);
            // Null means that the direct path printed everything and finished the sink. Otherwise
            // format now points at the rest, and the same copied list goes on to the engine.
            if (format == nullptr) {
                va_end(copy);
                return sink.count();
            }
        }
    }
    run_records<Char>(sink, format, &copy, name);
    va_end(copy);
    return sink.count();
}

template <class Char>
int print_to_buffer(Char* buffer, size_t size, const Char* format, va_list args, const char* name)
{
    // A null buffer with size 0 is allowed and only measures the text. With any other size,
    // kUnbounded included, it is refused with EINVAL before anything is formatted.
    if (buffer == nullptr && size != 0) {
        errno = EINVAL;
        return -1;
    }
    BufferSink<Char> sink(buffer, size);
    return result_of(run_engine<Char>(sink, format, args, name));
}

}  // namespace

// The result is the number of bytes the table accepted, or -1 with EOVERFLOW when that number does
// not fit an int. The context is used only during the call.
int btk_printf_stream_low(btk_fmt_stream* context, const btk_fmt_ops* ops, const char* format, va_list args)
{
    StreamSink sink(context, ops);
    return result_of(run_engine<char>(sink, format, args, "btk_printf_stream_low"));
}

// The result is the length of the complete text, even if it was cut: "hello" into a buffer of 4
// stores "hel" and returns 5. A result of size or more therefore tells the caller that text is
// missing.
int btk_vsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    return print_to_buffer(buffer, size, format, args, "btk_vsnprintf");
}

// count is in char16_t units and includes the terminator, and the result is in the same units.
int btk_vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args)
{
    return print_to_buffer(buffer, count, format, args, "btk_vswprintf");
}

int btk_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = btk_vfprintf(btk_get_stdout(), format, args);
    va_end(args);
    return result;
}

int btk_vprintf(const char* format, va_list args)
{
    return btk_vfprintf(btk_get_stdout(), format, args);
}

int btk_vfprintf(FILE* stream, const char* format, va_list args)
{
    // Unbuffered: every piece goes straight to the stream, which finish
    // flushes once at the end.
    btk_fmt_stream context = {stream, nullptr, nullptr, nullptr};
    return btk_printf_stream_low(&context, &btk_fmt_file_ops, format, args);
}

int btk_sprintf(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // No size is known here, so the caller must provide room for the whole text and its
    // terminator. The same holds for btk_vsprintf and btk_swprintf.
    int result = btk_vsnprintf(buffer, kUnbounded, format, args);
    va_end(args);
    return result;
}

int btk_vsprintf(char* buffer, const char* format, va_list args)
{
    return btk_vsnprintf(buffer, kUnbounded, format, args);
}

int btk_snprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = btk_vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int btk_swprintf(char16_t* buffer, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = btk_vswprintf(buffer, kUnbounded, format, args);
    va_end(args);
    return result;
}
