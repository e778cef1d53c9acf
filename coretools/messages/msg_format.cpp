// The message formatter: numbered arguments with printf and message-system
// conversions, colour markers, extra texts and classification characters.
#include "coretools/messages/msg_format.h"

#include "coretools/messages/internal/msg_internal.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"

#include <cmath>
#include <cstring>

namespace {

// Builds a message from a text with numbered placeholders such as %1d and a list of arguments.
// msg_fmt_args scans the text once, offers each placeholder first to the printf-style conversions
// and then to the message-system ones, and appends the result as far as the output has room. Each
// conversion goes through a buffer of fixed size, so a long argument may be cut there first.
// Colour markers wait for a last pass over the output. Small helpers split off extra text and map
// class characters to prefixes and names.
constexpr int32_t MODIFIER_ROOM = 24;
constexpr int32_t MODIFIER_DIGITS = 4; // width and precision below 10,000

struct Conversion {
    char character;
    int32_t kind; // the argument kind it takes
    // Used when the placeholder has no modifier in parentheses; an empty pair of parentheses
    // replaces it with nothing.
    const char* default_modifier;
};

const Conversion CONVERSIONS[] = {
    {'d', MSG_ARG_INT32_PTR, ""}, {'f', MSG_ARG_DOUBLE_PTR, "4.4"}, {'e', MSG_ARG_DOUBLE_PTR, "4.4"},
    {'g', MSG_ARG_DOUBLE_PTR, ""}, {'s', MSG_ARG_NARROW, ""},       {'N', MSG_ARG_UNTYPED, ""},
};

struct ClassRow {
    char character;
    const char16_t* prefix;
    const char* name;
};

// The first row is the fallback for characters that no other row has, so it must stay first.
const ClassRow CLASSES[] = {
    {0, u"U:", "Unclassed"}, {'P', u"P:", "Prompt"}, {'I', u"I:", "Info"},
    {'W', u"W:", "Warning"}, {'E', u"E:", "Error"},  {'C', u"C:", "Critical"},
    {'D', u"D:", "Default"}, {'L', u"L:", "Label"},  {'Q', u"Q:", "Query"},
};

const Conversion* find_conversion(char16_t c)
{
    for (const Conversion& row : CONVERSIONS)
        if (row.character == c)
            return &row;
    return nullptr;
}

// Whether an argument may serve a conversion of the kind.
bool argument_fits(const MsgArg* arg, int32_t kind)
{
    // A null value fits no conversion, so the code after this check may follow the pointer. An
    // untyped argument fits every kind, which leaves the match to the caller.
    return arg != nullptr && (arg->kind == MSG_ARG_UNTYPED || arg->kind == kind) && arg->value != nullptr;
}

void bounded_format(char* out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ct_vsprintf_utf8(out, MSG_ARG_BUFFER, format, args);
    va_end(args);
}

// Narrow UTF-8 into the argument buffer (the narrow text is shorter than it).
void widen(const char* text, char16_t* buffer)
{
    // A text that cannot be converted becomes an empty one, and the message is still built.
    if (ct_strtows(buffer, text) == nullptr)
        buffer[0] = 0;
}

// Copies a wide text cut to 1039 characters; the number cut.
int32_t copy_cut(char16_t* buffer, const char16_t* text)
{
    // A text of 1500 characters keeps 1039 and returns 461.
    const int32_t length = ct_wcslen(text);
    const int32_t kept = length < MSG_ARG_BUFFER ? length : MSG_ARG_BUFFER - 1;
    std::memcpy(buffer, text, sizeof(char16_t) * static_cast<size_t>(kept));
    buffer[kept] = 0;
    return length - kept;
}

// The printf conversion after the argument digit: the characters consumed,
// 0 when it does not apply, -1 when the argument is missing or of another kind.
int32_t printf_conv_spec_proc(const char16_t* at, const MsgArg* arg, char16_t* buffer)
{
    // At most five flags, four digits, a point, four digits and an 'l': 15 characters and the
    // terminator, well within the room.
    char modifier[MODIFIER_ROOM] = "";
    bool has_modifier = false;
    int32_t i = 0;
    if (at[0] == u'(') {
        int32_t m = 0;
        i = 1;
        // The test against 128 is needed because the cast drops the high byte: 0x0100 would become
        // 0, and strchr finds the terminator for that.
        while (at[i] != 0 && std::strchr(" #+-0", static_cast<char>(at[i])) != nullptr && at[i] < 128 && m < 5)
            modifier[m++] = static_cast<char>(at[i++]);
        for (int32_t n = 0; msg_is_digit(at[i]); ++n, ++i)
            if (n >= MODIFIER_DIGITS)
                return 0;
            else
                modifier[m++] = static_cast<char>(at[i]);
        if (at[i] == u'.') {
            modifier[m++] = '.';
            ++i;
            for (int32_t n = 0; msg_is_digit(at[i]); ++n, ++i)
                if (n >= MODIFIER_DIGITS)
                    return 0;
                else
                    modifier[m++] = static_cast<char>(at[i]);
        }
        if (at[i] == u'l')
            modifier[m++] = 'l', ++i;
        if (at[i] != u')')
            return 0;
        modifier[m] = 0;
        ++i;
        has_modifier = true;
    }
    const Conversion* conversion = find_conversion(at[i]);
    if (conversion == nullptr)
        return 0;
    const char c = conversion->character;
    char narrow[MSG_ARG_BUFFER];
    if (c == 'N') {
        static const char16_t word[] = u"nameofapp";
        // Letters are compared without regard to case. The end of the text differs from every
        // letter of the word, so the loop stops there and does not read beyond it. This conversion
        // takes no argument, though the digit before it is still required.
        for (int32_t k = 0; k < 9; ++k) {
            char16_t w = at[i + k];
            if (w >= u'A' && w <= u'Z')
                w = static_cast<char16_t>(w - u'A' + u'a');
            if (w != word[k]) {
                dbg_order_debug_msg("printf_conv_spec_proc", "invalid substitution format %ws", at);
                return 0;
            }
        }
        bounded_format(narrow, "%s", get_app_name());
        widen(narrow, buffer);
        return i + 9;
    }
    const bool is_long = std::strchr(modifier, 'l') != nullptr;
    // A long string would be a wide one: no narrow argument fits it.
    if (!argument_fits(arg, conversion->kind) || (c == 's' && is_long))
        return -1;
    char format[MODIFIER_ROOM + 4] = "%";
    // For "%1(5.2)f" this gives "%5.2f"; without the parentheses it is the default "%4.4f".
    std::strcat(format, has_modifier ? modifier : conversion->default_modifier);
    const size_t end = std::strlen(format);
    format[end] = c;
    format[end + 1] = 0;
    switch (c) {
    case 'd': {
        const int32_t value = *static_cast<const int32_t*>(arg->value);
        // The value is an int32_t either way; it is widened so that the argument matches the "%ld"
        // the format then holds.
        if (is_long)
            bounded_format(narrow, format, static_cast<long>(value));
        else
            bounded_format(narrow, format, value);
        break;
    }
    case 'f':
    case 'e':
    case 'g': {
        const double value = *static_cast<const double*>(arg->value);
        // A plain %f switches to an exponent where four decimals serve badly. 0.00002 scales to
        // 0.2, whose fraction lies between 0.05 and 0.95, so it prints as 2.0000e-05. 20000.5
        // scales to a whole number and stays 20000.5000. Beyond 1e16 the exponent is always used.
        if (c == 'f' && !has_modifier) {
            const double magnitude = std::fabs(value);
            const double scaled = magnitude * 10000.0;
            const double fraction = scaled - std::floor(scaled);
            if (magnitude > 1e16 ||
                ((magnitude < 0.0001 || magnitude > 10000.0) && fraction > 0.05 && fraction < 0.95))
                std::strcpy(format, "%4.4e");
        }
        bounded_format(narrow, format, value);
        break;
    }
    default: {
        const char* text = static_cast<const char*>(arg->value);
        // A plain "%s" of a text that fits is the text itself.
        if (!has_modifier && std::strlen(text) < MSG_ARG_BUFFER) {
            widen(text, buffer);
            return i + 1;
        }
        bounded_format(narrow, format, text);
        break;
    }
    }
    widen(narrow, buffer);
    // Counts the modifier as well: "(5.2)f" consumes 6 characters, and the caller adds 2 for the
    // percent sign and digit.
    return i + 1;
}

// The message-system conversions after the argument digit: 1 consumed, 0
// not one of them, -1 when the argument does not fit.
int32_t qore_conv_spec_proc(const char16_t* at, const MsgArg* arg, char16_t* buffer)
{
    const char16_t c = at[0];
    if (c != u'S' && c != u'W' && c != u'w')
        return 0;
    // 'S' takes a narrow key, 'W' and 'w' a wide text. 'S' and 'W' look their argument up as a
    // message key and fall back to the argument itself; 'w' copies it without a lookup.
    if (!argument_fits(arg, c == u'S' ? MSG_ARG_NARROW : MSG_ARG_WIDE))
        return -1;
    int32_t cut = 0;
    if (c == u'S') {
        const char* key = static_cast<const char*>(arg->value);
        const char* text = msg_lookup_narrow_key(key, nullptr);
        if (text == nullptr)
            text = key;
        const size_t length = std::strlen(text);
        char narrow[MSG_ARG_BUFFER];
        size_t kept = length < MSG_ARG_BUFFER ? length : MSG_ARG_BUFFER - 1;
        // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to the
        // byte that starts it. A text that fits has kept equal to length and skips the loop.
        while (kept > 0 && kept < length && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
            --kept; // never a part of a character
        std::memcpy(narrow, text, kept);
        narrow[kept] = 0;
        widen(narrow, buffer);
        cut = static_cast<int32_t>(length - kept);
    } else {
        const char16_t* key = static_cast<const char16_t*>(arg->value);
        const char16_t* text = c == u'W' ? msg_lookup_by_key(key, nullptr, 1) : nullptr;
        cut = copy_cut(buffer, text != nullptr ? text : key);
    }
    if (cut > 0) {
        char16_t head[51];
        const int32_t n = ct_wcslen(buffer) < 50 ? ct_wcslen(buffer) : 50;
        std::memcpy(head, buffer, sizeof(char16_t) * static_cast<size_t>(n));
        head[n] = 0;
        dbg_order_debug_msg("qore_conv_spec_proc", "Message truncated by %d char(s):\n  %ws ...", cut, head);
    }
    return 1;
}

// Whether text[at] starts a colour marker ("%Q", "%<digit>Q", "%<digit>q").
int32_t colour_marker_length(const char16_t* text, int32_t at)
{
    if (text[at] != u'%')
        return 0;
    if (text[at + 1] == u'Q')
        return 2;
    // The second character is known to be a digit before the third is read, so the test never
    // looks past the terminator.
    if (msg_is_digit(text[at + 1]) && (text[at + 2] == u'Q' || text[at + 2] == u'q'))
        return 3;
    return 0;
}

} // namespace

int32_t msg_fmt_args(char16_t* out, int32_t length, const char16_t* text, const MsgArgList* args)
{
    if (out == nullptr || text == nullptr)
        return -1;
    // The length counts the terminator: with 10, at most 9 characters are written. A negative one
    // selects the default, and zero is refused because not even the terminator would fit.
    if (length < 0)
        length = MSG_FMT_DEFAULT_LENGTH;
    if (length == 0)
        return -1;
    // Colour markers stay for the pass after formatting (texts that start with one).
    const bool coloured = text[0] == u'%' && text[1] == u'Q';
    const int32_t count = args != nullptr ? args->count : 0;
    int32_t o = 0;
    int32_t i = 0;
    while (text[i] != 0 && o < length - 1) {
        if (text[i] != u'%') {
            out[o++] = text[i++];
            continue;
        }
        // Tested first, so "%%" gives one percent sign and is never taken for a placeholder
        // without a digit.
        if (text[i + 1] == u'%') {
            out[o++] = u'%';
            i += 2;
            continue;
        }
        // In a text that does not start with "%Q", a marker such as "%2Q" is treated as a
        // placeholder and fails as an unknown type.
        const int32_t marker = coloured ? colour_marker_length(text, i) : 0;
        if (marker > 0) {
            for (int32_t k = 0; k < marker && o < length - 1; ++k)
                out[o++] = text[i + k];
            i += marker;
            continue;
        }
        if (!msg_is_digit(text[i + 1])) {
            if (run_mode_is(1958))
                dbg_err_crash(" msg_fmt", "msg_fmt: Missing digit after %% in message: \"%ws\"\n", text + i);
            else
                console_printf("msg_fmt: Missing digit after %% in message: \"%ws\"\n", text + i);
            // On failure the output is terminated and keeps what was built up to the bad
            // placeholder, without the colour pass.
            out[o] = 0;
            return -1;
        }
        const int32_t index = text[i + 1] - u'0';
        // A number beyond the list gives a null argument, which the conversions refuse unless they
        // need none.
        const MsgArg* arg = index < count ? &args->args[index] : nullptr;
        const char16_t* conversion = text + i + 2;
        char16_t buffer[MSG_ARG_BUFFER];
        buffer[0] = 0;
        int32_t consumed = printf_conv_spec_proc(conversion, arg, buffer);
        const bool printf_kind = consumed > 0;
        // Only 0 leads to the second group. A result of -1 means the conversion was recognised but
        // its argument did not fit, so there is nothing more to try.
        if (consumed == 0)
            consumed = qore_conv_spec_proc(conversion, arg, buffer);
        if (consumed <= 0) {
            const char16_t c = conversion[0];
            console_printf(" msg_fmt : %%%c : unknown type\n", c > 0 && c < 128 ? static_cast<int>(c) : '?');
            console_printf(" check messages text file ");
            out[o] = 0;
            return -1;
        }
        i += 2 + consumed;
        const int32_t argument_length = ct_wcslen(buffer);
        const int32_t room = length - 1 - o;
        int32_t kept = argument_length;
        // With length 20 and 15 characters written, room is 4: a 10-character argument keeps 4 and
        // reports 6 as cut. The output is then full and the loop ends.
        if (argument_length > room) {
            kept = room;
            dbg_order_debug_msg("msg_fmt_va", printf_kind ? "truncating(2) msg by %d wchar" : "truncating(3) msg by %d wchar",
                                argument_length - room);
        }
        std::memcpy(out + o, buffer, sizeof(char16_t) * static_cast<size_t>(kept));
        o += kept;
    }
    out[o] = 0;
    msg_apply_colour_codes(out);
    return 0;
}

int32_t msg_args_from_va(MsgArg* slots, int32_t count, va_list args)
{
    if (count < 0)
        count = 0;
    if (count > MSG_VA_SLOTS)
        count = MSG_VA_SLOTS;
    for (int32_t k = 0; k < count; ++k)
        slots[k] = MsgArg{MSG_ARG_UNTYPED, va_arg(args, const void*)};
    // Returns the number of slots filled, which may be less than was asked for. Every variable
    // argument is read as a pointer, so numbers must be passed by address. The caller's va_list
    // has been advanced and should only be ended afterwards.
    return count;
}

int32_t msg_fmt_va(char16_t* out, int32_t length, const char16_t* text, int32_t count, va_list args)
{
    MsgArg slots[MSG_VA_SLOTS];
    // The slots are filled while the list's count is worked out, so they are ready when
    // msg_fmt_args runs.
    const MsgArgList list{msg_args_from_va(slots, count, args), slots};
    return msg_fmt_args(out, length, text, &list);
}

void msg_apply_colour_codes(char16_t* text)
{
    if (text == nullptr || text[0] != u'%' || text[1] != u'Q')
        return;
    const char16_t default_digit = run_mode_is(1010) ? u'3' : u'2';
    int32_t o = 0;
    // Works in place: a marker of two or three characters becomes two, so writing never overtakes
    // reading. The opening "%Q" is dropped. "%QHot %5Qcold" becomes "Hot ", the character 0x0003,
    // "5" and "cold".
    for (int32_t i = 2; text[i] != 0;) {
        if (text[i] == u'%' && text[i + 1] == u'Q') {
            text[o++] = 0x0003;
            text[o++] = default_digit;
            i += 2;
        } else if (text[i] == u'%' && msg_is_digit(text[i + 1]) && (text[i + 2] == u'Q' || text[i + 2] == u'q')) {
            text[o++] = 0x0003;
            text[o++] = text[i + 1];
            i += 3;
        } else {
            text[o++] = text[i++];
        }
    }
    text[o] = 0;
}

char16_t* msg_split_extra(char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    for (int32_t i = 0; text[i] != 0; ++i) {
        // Cuts at the first "|||" and returns a pointer into the same buffer, so the extra part
        // lives as long as the text. Further bars stay in it: "a||||b" gives "a" and "|b".
        if (text[i] == u'|' && text[i + 1] == u'|' && text[i + 2] == u'|') {
            text[i] = 0;
            return text + i + 3;
        }
    }
    return nullptr;
}

int32_t msg_class_index(int32_t character)
{
    // Row 0 is left out, so an unknown character and 0 both give -1; the two functions below turn
    // that into the unclassed row.
    for (int32_t row = static_cast<int32_t>(sizeof CLASSES / sizeof CLASSES[0]) - 1; row > 0; --row)
        if (CLASSES[row].character == character)
            return row;
    return -1;
}

int32_t msg_class_prefix(int32_t character, char16_t* out)
{
    const int32_t row = msg_class_index(character);
    // Every prefix is a letter and a colon, so out needs room for three characters and the result
    // is 2.
    ct_wcscpy(out, CLASSES[row < 0 ? 0 : row].prefix);
    return ct_wcslen(out);
}

const char* msg_class_name(int32_t character)
{
    const int32_t row = msg_class_index(character);
    return CLASSES[row < 0 ? 0 : row].name;
}
