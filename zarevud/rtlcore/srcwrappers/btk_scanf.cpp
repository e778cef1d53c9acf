// This module implements the scanf engine: it walks the format, reads the
// input one byte at a time through the operation table's refill and
// push-back slots, collects each field in a small text area and converts it
// with the C library's number parsers.
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/srcwrappers/internal/btk_fmt_groups.h"
#include "zarevud/rtlcore/srcwrappers/internal/btk_fmt_modifier.h"

using namespace btk_fmt;

namespace {

// Text in memory needs no closing step, so this reports success and does nothing.
int buffer_finish(btk_fmt_stream*)
{
    return 0;
}

// Refuses every byte. Input::unget steps back inside the text whenever it can, so for text in
// memory, where start is the beginning of the string, this slot is not reached.
int buffer_push_back(int, btk_fmt_stream*)
{
    return -1;
}

// Reports the end of input. All the text is in the context from the start, so reaching its end
// means that nothing more will come.
int buffer_refill(btk_fmt_stream*)
{
    return -1;
}

constexpr uint32_t kSuppressed = 0x200;  // '*'
constexpr uint32_t kAmpersand = 0x20000;  // '&', accepted without effect
// Room for 31 characters and a terminator. The largest 64-bit value takes 22 octal digits, so a
// sign, a prefix and every digit of a value in range fit.
constexpr int kIntegerText = 32;
constexpr int64_t kNoLimit = INT64_MAX;

// Accepts the blank and the codes 9 to 13 (tab to carriage return), whatever the locale. The end
// marker -1 is not a space, so loops that skip white space stop at the end of input.
bool is_space(int c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The input side of a context: one byte at a time, with bytes given back.
class Input {
public:
    Input(btk_fmt_stream* context, const btk_fmt_ops* ops) : m_context(context), m_ops(ops) {}

    // The next byte, or -1 at the end of input.
    int get()
    {
        if (m_context->pos == m_context->end) {
            // The end is remembered, so a source that has reported it is not asked again. Bytes
            // given back afterwards can still be read, because they make pos differ from end.
            if (m_ended) {
                return -1;
            }
            // A refill that brings nothing ends the input as well: waiting
            // for a stream that gives no bytes and no end would never return.
            if (btk_fmt_refill(m_ops, m_context) <= 0 || m_context->pos == m_context->end) {
                m_ended = true;
                return -1;
            }
        }
        m_consumed++;
        // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1
        // that marks the end.
        return static_cast<unsigned char>(*m_context->pos++);
    }

    // Gives back a byte that get returned (nothing for the end of input).
    void unget(int byte)
    {
        if (byte < 0) {
            return;
        }
        // Taking the byte off the count keeps the total that %n stores equal to what the fields
        // really used, without the byte read ahead.
        m_consumed--;
        if (m_context->pos != nullptr && m_context->pos > m_context->start) {
            m_context->pos--;
            // Text in memory may be read-only: store only a byte that differs.
            if (static_cast<unsigned char>(*m_context->pos) != byte) {
                *m_context->pos = static_cast<char>(byte);
            }
        } else {
            (void)btk_fmt_push_back(m_ops, m_context, byte);
        }
    }

    // Gives back bytes in the reverse order of reading.
    void unget_all(const char* bytes, int count)
    {
        // The last byte read goes back first, so that later reads meet the bytes in their original
        // order.
        for (int i = count - 1; i >= 0; i--) {
            unget(static_cast<unsigned char>(bytes[i]));
        }
    }

    int64_t consumed() const { return m_consumed; }

private:
    btk_fmt_stream* m_context;
    const btk_fmt_ops* m_ops;
    int64_t m_consumed = 0;
    bool m_ended = false;
};

// One parsed directive. parse resets it each time and convert may still change its flags before a
// field is stored.
struct ScanDirective {
    int conversion;
    // Since 0 means none, a written width of 0 sets no limit either; limit() turns it into
    // kNoLimit.
    int64_t width;   // 0 = none
    int position;    // 1-based, -1 = none
    int base;        // 0, 8, 10 or 16
    uint32_t flags;  // size and wide bits of the modifier, kSuppressed, kAmpersand
};

// How a directive ended. After a matching failure the call returns the number of fields assigned,
// even 0; after an input failure it returns -1 if nothing was assigned yet.
enum class Outcome { next, matching_failure, input_failure };

// Stores the low bits of value in the size the flags name, 32 bits when they name none. A value
// too large for the target is cut, not clamped: 300 stored in 8 bits becomes 44.
template <class T>
void store_integer(void* target, uint32_t flags, T value)
{
    if ((flags & kSize8) != 0) {
        *static_cast<int8_t*>(target) = static_cast<int8_t>(value);
    } else if ((flags & kSize16) != 0) {
        *static_cast<int16_t*>(target) = static_cast<int16_t>(value);
    } else if ((flags & kSize64) != 0) {
        *static_cast<int64_t*>(target) = static_cast<int64_t>(value);
    } else {
        *static_cast<int32_t*>(target) = static_cast<int32_t>(value);
    }
}

// Runs one scan call. The caller alternates next, which matches literal text and parses a
// directive, with execute, which converts it. Between the two it must supply pointer groups until
// pointer_capacity reaches pointer_needed, because execute stores the fetched pointers there
// without checking for room.
class ScanEngine {
public:
    enum class Step { directive, done };

    // Keeps the address of the argument list rather than a copy, so each va_arg moves the caller's
    // list forward. That list must outlive the engine.
    ScanEngine(btk_fmt_stream* context, const btk_fmt_ops* ops, const char* format, va_list* args)
        : m_input(context, ops), m_format(format), m_args(args)
    {
    }

    // Walks literal format text up to the next directive that takes input.
    Step next()
    {
        for (;;) {
            unsigned char c = static_cast<unsigned char>(*m_format);
            if (c == 0) {
                return finish(m_assigned);
            }
            // One white-space character in the format matches any run of it in the input, even an
            // empty one, so reaching the end of input here is not a failure.
            if (is_space(c)) {
                m_format++;
                int byte = m_input.get();
                while (is_space(byte)) {
                    byte = m_input.get();
                }
                m_input.unget(byte);
                continue;
            }
            if (c != '%') {
                int length = 1;
                if (c >= 0x80) {
                    // Finds how many bytes the literal character takes, so that the loop below
                    // compares the whole character and the format never resumes in its middle.
                    length = btk_mbtowc(nullptr, m_format, 4);
                    if (length <= 0) {
                        return finish(m_assigned);  // the format ends at an invalid sequence
                    }
                }
                for (int i = 0; i < length; i++, m_format++) {
                    int byte = m_input.get();
                    if (byte < 0) {
                        // Input that ends inside literal text gives -1 when no field was assigned,
                        // while a byte that differs gives the count, which may be 0. With the
                        // format "%d,x", the input "5;" returns 1.
                        return finish(m_assigned != 0 ? m_assigned : -1);
                    }
                    if (byte != static_cast<unsigned char>(*m_format)) {
                        m_input.unget(byte);
                        return finish(m_assigned);
                    }
                }
                continue;
            }
            // A format that ends inside a directive or a scan set gives -1, whatever was assigned
            // before.
            if (!parse(m_format + 1)) {
                return finish(-1);
            }
            return Step::directive;
        }
    }

    // Pointer position the directive read last needs (0 when none).
    int pointer_needed() const { return m_pointer_needed; }
    int pointer_capacity() const { return m_pointers.capacity(); }
    void add_pointer_group(void* memory) { m_pointers.add_group(memory); }

    // Runs the directive read last; false when the call ends.
    bool execute()
    {
        void* target = nullptr;
        if (m_pointer_needed != 0) {
            // Arguments can only be taken in order, so every pointer up to the needed one is
            // fetched and kept. For "%2$d %1$d" the first directive fetches two pointers and the
            // second finds its own already stored.
            while (m_fetched < m_pointer_needed) {
                m_pointers[m_fetched++] = va_arg(*m_args, void*);
            }
            // Positions count from 1 and the pointer list from 0. For a suppressed field or a
            // literal percent sign target stays null, and the scan methods then read without
            // storing.
            target = m_pointers[m_pointer_needed - 1];
        }
        Outcome outcome = convert(target);
        if (outcome == Outcome::matching_failure) {
            finish(m_assigned);
            return false;
        }
        if (outcome == Outcome::input_failure) {
            finish(m_assigned != 0 ? m_assigned : -1);
            return false;
        }
        return true;
    }

    int result() const { return m_result; }
    int64_t consumed() const { return m_input.consumed(); }

private:
    // Records the value the call will return. Returning Step::done lets next end with a single
    // statement; execute uses it for the result alone.
    Step finish(int result)
    {
        m_result = result;
        return Step::done;
    }

    // Reads "%" [position "$"] ["*"] ["&"] [width] [modifier] conversion,
    // and the member list of a scan set.
    bool parse(const char* p)
    {
        ScanDirective& d = m_directive;
        d = ScanDirective{};
        d.position = -1;
        // A leading number may be a position or a width, and only the character after it tells
        // which: "%2$d" names the second pointer, "%2d" reads at most two characters.
        if (*p >= '0' && *p <= '9') {
            int64_t number = read_number(&p);
            if (*p == '$') {
                d.position = static_cast<int>(number);
                p++;
            } else {
                d.width = number;
            }
        }
        if (*p == '*') {
            d.flags |= kSuppressed;
            p++;
        }
        if (*p == '&') {
            d.flags |= kAmpersand;
            p++;
        }
        // Reads a width that could not come first, as in "%*5d" or "%2$10d".
        if (*p >= '0' && *p <= '9') {
            d.width = read_number(&p);
        }
        Modifier modifier;
        p = parse_modifier(p, &modifier);
        d.flags |= modifier.flags;
        d.conversion = static_cast<unsigned char>(*p);
        // Refusing a missing conversion also matters to convert: strchr would find a zero
        // character at the end of its letter list.
        if (d.conversion == 0) {
            return false;
        }
        p++;
        if (d.conversion == '[') {
            p = parse_scan_set(p);
            if (p == nullptr) {
                return false;
            }
        }
        // The format moves on only once the directive is complete, past the closing bracket for a
        // scan set.
        m_format = p;
        m_pointer_needed = 0;
        if (d.conversion != '%' && (d.flags & kSuppressed) == 0) {
            // Directives with a position are counted too, so in "%3$d%d" the second directive
            // takes pointer 2. A written position of 0 falls back to this running count.
            m_pointer_directives++;
            m_pointer_needed = d.position > 0 ? d.position : m_pointer_directives;
        }
        return true;
    }

    // Reads decimal digits and leaves *p on the first character that is not one. Once another
    // digit could overflow, further digits are skipped but still consumed, so parsing goes on
    // after the whole number.
    static int64_t read_number(const char** p)
    {
        int64_t value = 0;
        for (; **p >= '0' && **p <= '9'; (*p)++) {
            if (value < kNoLimit / 10 - 10) {
                value = value * 10 + (**p - '0');
            }
        }
        return value;
    }

    // Fills m_members; returns the position after the closing ']', or null
    // when the format ends first.
    const char* parse_scan_set(const char* p)
    {
        bool complement = false;
        if (*p == '^') {
            complement = true;
            p++;
        }
        memset(m_members, 0, sizeof(m_members));
        // A closing bracket in the first place, also after '^', is an ordinary member: "[]a]"
        // accepts ']' and 'a'.
        const char* first = p;
        for (;; p++) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c == 0) {
                return nullptr;
            }
            if (c == ']' && p != first) {
                break;
            }
            unsigned char end = static_cast<unsigned char>(p[1]);
            // A '-' makes a range only between two characters in ascending order. In "[a-]" it is
            // a member itself, and "[z-a]" holds the three characters 'z', '-' and 'a'. p[2] is
            // read only after p[1] proved to be '-', so the test never looks past the terminator.
            if (p[1] == '-' && p[2] != ']' && p[2] != 0 && static_cast<unsigned char>(p[2]) >= c) {
                end = static_cast<unsigned char>(p[2]);
                // The counter is wider than a byte, so a range that ends at 255 stops instead of
                // wrapping round to 0.
                for (unsigned v = c; v <= end; v++) {
                    m_members[v] = true;
                }
                // These two steps and the loop's own pass over all three characters of the range.
                p += 2;
                continue;
            }
            m_members[c] = true;
        }
        if (complement) {
            // The flip covers byte 0 as well, so a complemented set accepts a zero byte from the
            // input, which a plain set cannot name.
            for (bool& member : m_members) {
                member = !member;
            }
        }
        return p + 1;
    }

    // Skips white space; false when the input ends.
    bool skip_space()
    {
        // Leaves the first byte that is not white space unread, for the conversion that follows.
        int byte = m_input.get();
        while (is_space(byte)) {
            byte = m_input.get();
        }
        if (byte < 0) {
            return false;
        }
        m_input.unget(byte);
        return true;
    }

    Outcome convert(void* target)
    {
        ScanDirective& d = m_directive;
        int conversion = d.conversion;
        // For the letters listed, 'l' chooses wide characters or a double and its flag must stay.
        // For every other conversion, 'n' among them, it means a 64-bit target, and clearing kLong
        // keeps it from being read as a wide request.
        if ((d.flags & kHostLong) != 0 && strchr("sScC[eEfFgG", conversion) == nullptr) {
            d.flags = (d.flags & ~(kLong | kHostLong)) | kSize64;  // a single 'l' is the host's long
        }
        bool wide = (d.flags & kLong) != 0;
        // Handled before white space is skipped, so %n reads nothing, succeeds at the end of input
        // and is not counted as an assignment. For "%d%n" on "42 x" it stores 2, since the blank
        // read ahead was given back.
        if (conversion == 'n') {
            if (target != nullptr) {
                store_integer(target, d.flags, m_input.consumed());
            }
            return Outcome::next;
        }
        // Character and scan-set conversions take white space as data. All the others, even a
        // literal percent sign, skip it first and fail if the input ends there.
        if (conversion != 'c' && conversion != 'C' && conversion != '[' && !skip_space()) {
            return Outcome::input_failure;
        }
        switch (conversion) {
        case '%': {
            int byte = m_input.get();
            if (byte != '%') {
                m_input.unget(byte);
                return byte < 0 ? Outcome::input_failure : Outcome::matching_failure;
            }
            return Outcome::next;
        }
        case 's':
        case 'S':
            return conversion == 'S' || wide ? scan_wide_string(target) : scan_string(target);
        case 'c':
        case 'C':
            return conversion == 'C' || wide ? scan_wide_chars(target) : scan_chars(target);
        case '[':
            return scan_set(target);
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            return scan_float(target);
        case 'i':
            // Base 0 lets the text choose: "0x1F" gives 31, "017" gives 15 and "17" gives 17.
            return scan_integer(target, 0, true);
        case 'u':
            return scan_integer(target, 10, false);
        case 'o':
            return scan_integer(target, 8, false);
        case 'O':
            // store_integer has no case for kLong, so this replaces any size the directive gave
            // and leaves a 32-bit store.
            d.flags = (d.flags & ~kSizeMask) | kLong;
            return scan_integer(target, 8, false);
        case 'x':
        case 'X':
            return scan_integer(target, 16, false);
        case 'p':
            // Pointers are stored in 64 bits whatever size the directive gave. The digits are
            // hexadecimal, with or without "0x".
            d.flags = (d.flags & ~kSizeMask) | kSize64;
            return scan_integer(target, 16, false);
        // 'd' arrives here, and so does any letter without a case of its own: it is read as a
        // signed decimal number.
        default:
            if (conversion >= 'A' && conversion <= 'Z') {
                d.flags = (d.flags & ~kSizeMask) | kLong;  // as D: a 32-bit long
            }
            return scan_integer(target, 10, true);
        }
    }

    // Suppressed fields have a null target and do not count towards the result.
    void count_assignment(const void* target)
    {
        if (target != nullptr) {
            m_assigned++;
        }
    }

    int64_t limit() const { return m_directive.width != 0 ? m_directive.width : kNoLimit; }

    // Collects the number's text with one byte of lookahead and lets the C library convert it. The
    // base is settled on the way, the width limits sign, prefix and digits together, and the byte
    // that stops the scan is given back.
    Outcome scan_integer(void* target, int base, bool is_signed)
    {
        uint32_t flags = m_directive.flags;
        int64_t room = limit();
        char text[kIntegerText];
        int kept = 0;
        int byte = m_input.get();
        // The sign uses up one place of the width: "%3d" on "-123" stores -12 and leaves the '3'
        // unread.
        if ((byte == '+' || byte == '-') && room > 0) {
            text[kept++] = static_cast<char>(byte);
            room--;
            byte = m_input.get();
        }
        bool any_digit = false;
        bool hex_prefix = false;
        bool leading_zero = false;
        if ((base == 0 || base == 16) && byte == '0' && room > 0) {
            text[kept++] = '0';
            room--;
            any_digit = true;
            leading_zero = true;
            byte = m_input.get();
            if ((byte == 'x' || byte == 'X') && room > 0) {
                text[kept++] = static_cast<char>(byte);
                room--;
                base = 16;
                hex_prefix = true;
                // After "0x" at least one hexadecimal digit must follow; the zero before it no
                // longer counts as the number.
                any_digit = false;
                byte = m_input.get();
            } else if (base == 0) {
                // The zero already read is a valid number by itself, so "09" read with base 0
                // gives 0 and leaves the '9'.
                base = 8;
            }
        } else if (base == 0) {
            base = 10;
        }
        bool nonzero = false;
        while (room > 0 && digit_value(byte) < base) {
            // Repeated leading zeros would fill the text area and push out the digits that matter.
            // They still use up width and count as digits: "007" is kept as "07".
            if (byte == '0' && !nonzero && (leading_zero || hex_prefix)) {
                // zeros after the first leading one are not kept
            } else {
                if (byte == '0' && !nonzero) {
                    leading_zero = true;
                } else {
                    nonzero = true;
                }
                // Digits that no longer fit can be dropped: by then the kept ones, which start
                // with a non-zero digit, already exceed 64 bits in any base used here, so the
                // library returns its limit value either way.
                if (kept < kIntegerText - 1) {
                    text[kept++] = static_cast<char>(byte);
                }
            }
            any_digit = true;
            room--;
            byte = m_input.get();
        }
        m_input.unget(byte);
        if (!any_digit) {
            // Gives back the last kept character after the byte that stopped the scan, so for "-x"
            // both return to the input, in the right order.
            if (kept > 0) {
                m_input.unget(static_cast<unsigned char>(text[kept - 1]));
            }
            return Outcome::matching_failure;
        }
        text[kept] = '\0';
        if (target != nullptr) {
            if (is_signed) {
                store_integer(target, flags, strtoll(text, nullptr, base));
            } else {
                // The unsigned parser accepts a minus sign and negates modulo 2 to the 64th, so
                // "-1" read with %u stores 4294967295.
                store_integer(target, flags, strtoull(text, nullptr, base));
            }
        }
        count_assignment(target);
        return Outcome::next;
    }

    static int digit_value(int byte)
    {
        if (byte >= '0' && byte <= '9') {
            return byte - '0';
        }
        if (byte >= 'a' && byte <= 'f') {
            return byte - 'a' + 10;
        }
        if (byte >= 'A' && byte <= 'F') {
            return byte - 'A' + 10;
        }
        // Larger than any base, so the end of input and every other byte stop the digit loop.
        return 99;
    }

    // Rewrites the number as its significant digits without a point, followed by a decimal
    // exponent, and lets the C library round it once. "12.5" becomes "125e-1" and "0.05" becomes
    // "5e-2". NaN is the exception: it is built directly and leaves text without a terminator.
    Outcome scan_float(void* target)
    {
        // The width bounds the bytes read; without one the whole number is
        // read, digits past the text area only moving the exponent.
        int64_t room = limit();
        char read[8];  // the bytes read before a failure can still happen
        int count = 0;
        // Enough significant digits to round any double exactly, one more
        // for a non-zero tail, a sign and the exponent.
        constexpr int kDigitRoom = 800;
        char text[kDigitRoom + 40];
        int kept = 0;
        auto take = [&]() {
            // When the width is used up this returns -1 without touching the input, so unlike
            // scan_integer it never reads past the width.
            int byte = room > 0 ? m_input.get() : -1;
            if (byte >= 0) {
                // No failure is possible after the first digit, and before one at most four bytes
                // are read, as in "+nax", so the bytes needed for giving back always fit although
                // count goes on growing.
                if (count < static_cast<int>(sizeof(read))) {
                    read[count] = static_cast<char>(byte);
                }
                count++;
                room--;
            }
            return byte;
        };
        auto give_back = [&](int byte) {
            if (byte >= 0) {
                m_input.unget(byte);
                // Lowering count takes the byte out of the range that unget_all returns, so it is
                // not given back twice.
                count--;
                room++;
            }
        };
        int byte = take();
        if (byte == '+' || byte == '-') {
            text[kept++] = static_cast<char>(byte);
            byte = take();
        }
        double value = 0;
        const bool is_nan = byte == 'n' || byte == 'N';
        if (is_nan) {
            int a = take();
            int n = a == 'a' || a == 'A' ? take() : -1;
            if (n != 'n' && n != 'N') {
                give_back(n);
                m_input.unget_all(read, count);
                return Outcome::matching_failure;
            }
            value = std::nan("");
            if (kept == 1 && text[0] == '-') {
                value = -value;
            }
        } else {
            bool point = false;
            bool significant = false;
            bool any_digit = false;
            bool dropped_nonzero = false;
            int64_t exponent = 0;
            for (;; byte = take()) {
                if (byte >= '0' && byte <= '9') {
                    any_digit = true;
                    if (byte == '0' && !significant) {
                        // A zero before the first significant digit is not kept, but behind the
                        // point it still lowers the value tenfold.
                        if (point) {
                            exponent--;
                        }
                        continue;
                    }
                    significant = true;
                    if (kept < kDigitRoom) {
                        text[kept++] = static_cast<char>(byte);
                        if (point) {
                            exponent--;
                        }
                    } else {
                        dropped_nonzero = dropped_nonzero || byte != '0';
                        // A dropped digit before the point still makes the number ten times
                        // larger; one behind the point changes no magnitude.
                        if (!point) {
                            exponent++;
                        }
                    }
                    continue;
                }
                if (byte == '.' && !point) {
                    point = true;
                    continue;
                }
                break;
            }
            if (!any_digit) {
                give_back(byte);
                m_input.unget_all(read, count);
                return Outcome::matching_failure;
            }
            if (byte == 'e' || byte == 'E') {
                int sign = take();
                int first = sign;
                if (sign == '+' || sign == '-') {
                    first = take();
                }
                // The exponent counts only if a digit follows. For "1e+x" the 'x', the '+' and the
                // 'e' are given back in that order and the value is 1.
                if (first >= '0' && first <= '9') {
                    int64_t written = 0;
                    for (byte = first; byte >= '0' && byte <= '9'; byte = take()) {
                        // Further digits are consumed but ignored, which keeps written below
                        // 1000000 and the sum with exponent free of overflow.
                        if (written < 100000) {
                            written = written * 10 + (byte - '0');
                        }
                    }
                    exponent += sign == '-' ? -written : written;
                } else {
                    give_back(first);
                    if (first != sign) {
                        give_back(sign);
                    }
                    // byte stays the 'e', given back below
                }
            }
            give_back(byte);
            // A number made of zeros alone has kept no digit, and the parser needs one. A minus
            // sign already in the text survives, so "-0" gives negative zero.
            if (!significant) {
                text[kept++] = '0';
            }
            if (dropped_nonzero) {
                // A digit past all the kept ones stands for the dropped
                // tail, so that a value just above a halfway point rounds
                // up as the whole number would.
                text[kept++] = '1';
                // The extra digit makes the kept digits ten times larger as a whole number, and
                // this balances it.
                exponent--;
            }
            text[kept++] = 'e';
            kept += format_exponent(text + kept, exponent);
            text[kept] = '\0';
        }
        if (target != nullptr) {
            // A float target is converted from the text in one rounding:
            // through a double first, it could round twice.
            if ((m_directive.flags & (kLong | kSize64)) != 0) {
                *static_cast<double*>(target) = is_nan ? value : strtod(text, nullptr);
            } else {
                *static_cast<float*>(target) = is_nan ? static_cast<float>(value) : strtof(text, nullptr);
            }
        }
        count_assignment(target);
        return Outcome::next;
    }

    // Writes the exponent in decimal without a terminator, which the caller adds, and returns its
    // length. The digits arise lowest first and are copied in reverse: for -15 the buffer holds
    // '5', '1' and the output is "-15".
    static int format_exponent(char* out, int64_t exponent)
    {
        char digits[24];
        int length = 0;
        // Negating in unsigned arithmetic is defined even for the lowest 64-bit value, whose
        // positive counterpart does not exist in int64_t.
        uint64_t magnitude = exponent < 0 ? 0 - static_cast<uint64_t>(exponent) : static_cast<uint64_t>(exponent);
        do {
            digits[length++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        int used = 0;
        if (exponent < 0) {
            out[used++] = '-';
        }
        while (length > 0) {
            out[used++] = digits[--length];
        }
        return used;
    }

    // convert has already stopped at a byte that is not white space, so at least one byte is
    // taken. The target must hold the width plus a terminator.
    Outcome scan_string(void* target)
    {
        char* out = static_cast<char*>(target);
        int64_t room = limit();
        int byte = m_input.get();
        for (; room > 0 && byte >= 0 && !is_space(byte); room--, byte = m_input.get()) {
            if (out != nullptr) {
                *out++ = static_cast<char>(byte);
            }
        }
        // The loop reads ahead even when the width has just run out, so the byte that follows the
        // field is given back here in either case.
        m_input.unget(byte);
        if (out != nullptr) {
            *out = '\0';
        }
        count_assignment(target);
        return Outcome::next;
    }

    Outcome scan_chars(void* target)
    {
        char* out = static_cast<char*>(target);
        // Without a width one character is read, not an unlimited number as for strings.
        int64_t wanted = m_directive.width != 0 ? m_directive.width : 1;
        int64_t got = 0;
        for (; got < wanted; got++) {
            int byte = m_input.get();
            if (byte < 0) {
                break;
            }
            if (out != nullptr) {
                out[got] = static_cast<char>(byte);
            }
        }
        // A field cut short by the end of input still counts as assigned as long as it got one
        // byte. No terminator is written.
        if (got == 0) {
            return Outcome::input_failure;
        }
        count_assignment(target);
        return Outcome::next;
    }

    // Tells read_wide_char whether white space stops it, as strings need, or is an ordinary
    // character, as wide character fields need.
    enum class SpaceEnds { yes, no };

    // One multibyte character, converted afresh from at most four bytes.
    // Returns 1 with the character and its bytes, 0 at the end of input (or
    // before a white-space byte when space ends), -1 for an invalid or
    // incomplete sequence.
    int read_wide_char(char16_t* unit, char* bytes, int* length, SpaceEnds space_ends)
    {
        int byte = m_input.get();
        if (byte < 0 || (space_ends == SpaceEnds::yes && is_space(byte))) {
            m_input.unget(byte);
            return 0;
        }
        *length = 0;
        for (;;) {
            bytes[(*length)++] = static_cast<char>(byte);
            // Each attempt starts from a fresh state because it passes all the bytes so far again.
            // A two-byte character reports -2 (incomplete) for its first byte and converts on the
            // second attempt.
            mbstate_t state{};
            size_t result = btk_mbrtowc(unit, bytes, static_cast<size_t>(*length), &state);
            if (result != static_cast<size_t>(-2)) {
                return result == static_cast<size_t>(-1) ? -1 : 1;
            }
            if (*length == 4) {
                return -1;
            }
            byte = m_input.get();
            if (byte < 0) {
                return -1;
            }
        }
    }

    Outcome scan_wide_string(void* target)
    {
        char16_t* out = static_cast<char16_t*>(target);
        int64_t room = limit();
        // The width counts wide characters here, not input bytes.
        for (; room > 0; room--) {
            char16_t unit = 0;
            char bytes[4];
            int length = 0;
            int got = read_wide_char(&unit, bytes, &length, SpaceEnds::yes);
            // An invalid sequence ends the call at once: the characters before it are already
            // stored, but no terminator is written and the field is not counted.
            if (got < 0) {
                return Outcome::input_failure;
            }
            if (got == 0) {
                break;
            }
            // Catches white space that is_space cannot see in a single byte. The whole sequence is
            // given back, so the next directive meets it again.
            if (btk_iswspace(unit) != 0) {
                m_input.unget_all(bytes, length);
                break;
            }
            if (out != nullptr) {
                *out++ = unit;
            }
        }
        if (out != nullptr) {
            *out = 0;
        }
        count_assignment(target);
        return Outcome::next;
    }

    Outcome scan_wide_chars(void* target)
    {
        char16_t* out = static_cast<char16_t*>(target);
        int64_t wanted = m_directive.width != 0 ? m_directive.width : 1;
        int64_t got = 0;
        for (; got < wanted; got++) {
            char16_t unit = 0;
            char bytes[4];
            int length = 0;
            int status = read_wide_char(&unit, bytes, &length, SpaceEnds::no);
            if (status < 0) {
                return Outcome::input_failure;
            }
            // The end of input ends the field; the characters stored so far still make it count.
            if (status == 0) {
                break;
            }
            if (out != nullptr) {
                out[got] = unit;
            }
        }
        if (got == 0) {
            return Outcome::input_failure;
        }
        count_assignment(target);
        return Outcome::next;
    }

    Outcome scan_set(void* target)
    {
        char* out = static_cast<char*>(target);
        int64_t room = limit();
        int64_t got = 0;
        int byte = m_input.get();
        // The test for the end comes before the lookup, because -1 must not be used as an index.
        for (; room > 0 && byte >= 0 && m_members[byte]; room--, byte = m_input.get()) {
            if (out != nullptr) {
                *out++ = static_cast<char>(byte);
            }
            got++;
        }
        m_input.unget(byte);
        if (got == 0) {
            // byte still holds the value that stopped the loop, which tells an empty match at the
            // end of input from a byte outside the set. In both cases the target has not been
            // written.
            return byte < 0 ? Outcome::input_failure : Outcome::matching_failure;
        }
        if (out != nullptr) {
            *out = '\0';
        }
        count_assignment(target);
        return Outcome::next;
    }

    Input m_input;
    const char* m_format;
    va_list* m_args;
    ScanDirective m_directive{};
    // Pointers fetched so far, kept so that later positions can refer back to them. Its growth
    // uses memory the caller supplies.
    StackGroups<void*, 64> m_pointers;
    int m_fetched = 0;             // pointers taken from the va_list
    int m_pointer_directives = 0;  // directives met so far that take a pointer
    int m_pointer_needed = 0;
    int m_assigned = 0;
    int m_result = 0;
    // Not initialised here: parse_scan_set fills it whenever it reads a '[' directive, before
    // scan_set looks at it.
    bool m_members[256];  // the current scan set
};

}  // namespace

int btk_scanf_stream_low(btk_fmt_stream* context, const btk_fmt_ops* ops, const char* format, va_list args,
                         int* consumed)
{
    va_list copy;
    // The engine works on a copy, so the caller's list is not moved, and the copy gives a true
    // va_list whose address can be passed even where a parameter of that type decays to a pointer.
    va_copy(copy, args);
    ScanEngine engine(context, ops, format, &copy);
    while (engine.next() == ScanEngine::Step::directive) {
        while (engine.pointer_capacity() < engine.pointer_needed()) {
            // The memory must come from this frame: taken inside an engine method it would vanish
            // on return, while here it lasts until the whole call ends.
            engine.add_pointer_group(__builtin_alloca(sizeof(StackGroups<void*, 64>::Group)));
        }
        if (!engine.execute()) {
            break;
        }
    }
    va_end(copy);
    if (consumed != nullptr) {
        *consumed = static_cast<int>(engine.consumed());
    }
    return engine.result();
}

const btk_fmt_ops btk_fmt_buffer_ops = {
    .write = btk_fmt_buffer_write,
    .finish = buffer_finish,
    .push_back = buffer_push_back,
    .refill = buffer_refill,
};

int btk_sscanf(const char* string, const char* format, ...)
{
    char* text = const_cast<char*>(string);  // only ever read: a byte given back is the byte that was there
    // The terminator lies outside the range, so the engine meets the end of input there and never
    // reads it as a byte.
    btk_fmt_stream context = {nullptr, text, text, text + strlen(string)};
    va_list args;
    va_start(args, format);
    int result = btk_scanf_stream_low(&context, &btk_fmt_buffer_ops, format, args, nullptr);
    va_end(args);
    return result;
}

int btk_vfscanf(FILE* stream, const char* format, va_list args)
{
    char byte = 0;
    // The one-byte area starts out used up, with pos equal to end, so the first read asks the
    // stream for a byte.
    btk_fmt_stream context = {stream, &byte, &byte + 1, &byte + 1};
    int result = btk_scanf_stream_low(&context, &btk_fmt_file_ops, format, args, nullptr);
    if (context.pos < context.end) {
        (void)btk_fmt_push_back(&btk_fmt_file_ops, &context, static_cast<unsigned char>(*context.pos));
    }
    return result;
}

int btk_swscanf(const char16_t* string, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = btk_vswscanf(string, format, args);
    va_end(args);
    return result;
}

int btk_vswscanf(const char16_t* string, const char16_t* format, va_list args)
{
    // The multibyte format lives in this call's frame, or in a block of its
    // own when it is long, so that calls on several threads never share it.
    size_t units = 0;
    while (format[units] != 0) {
        units++;
    }
    size_t size = 4 * units + 1;  // a unit takes at most 3 bytes, a surrogate pair 4
    char small[512];
    char* block = nullptr;
    char* converted = small;
    // Formats of up to 127 units need at most 509 bytes and stay in the frame; 128 units would
    // need 513 and take a block.
    if (size > sizeof(small)) {
        block = static_cast<char*>(btk_malloc(size));
        if (block == nullptr) {
            return -1;
        }
        converted = block;
    }
    int result = -1;
    // A format that cannot be converted returns -1 before the input is looked at.
    if (btk_wcstombs(converted, format, size) != static_cast<size_t>(-1)) {
        converted[size - 1] = '\0';
        char text[512];
        // The engine sees at most 511 bytes of converted input; the last place is kept for the
        // terminator.
        size_t length = btk_wcstombs(text, string, sizeof(text) - 1);
        if (length == static_cast<size_t>(-1)) {
            // Input that cannot be converted is scanned as empty, so a first directive that needs
            // input makes the call return -1.
            length = 0;
        }
        text[length] = '\0';
        btk_fmt_stream context = {nullptr, text, text, text + length};
        result = btk_scanf_stream_low(&context, &btk_fmt_buffer_ops, converted, args, nullptr);
    }
    // Released only now because the engine walks the converted format in place.
    btk_free(block);
    return result;
}
