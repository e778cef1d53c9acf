// The format check of translated message lines.
#include "coretools/messages/msg_keytable.h"

#include <cstring>

namespace {

// Scans a message text for '%' conversions and keeps the errors in a static list that is read back
// by index. msg_check_format walks the text and hands each '%' it meets to check_conversion, which
// notes errors through record and answers where the walk goes on. The list belongs to the latest
// check: the next one starts it afresh, and no lock guards it.
struct FormatError {
    int32_t kind;
    int32_t column; // 1-based
};

FormatError s_errors[MSG_FMT_ERRORS_KEPT];
int32_t s_error_count = 0;

// Indexed by error kind, so the order must follow the MSG_FMT_ERR_ values, with the not-compliant
// text last.
const char* const ERROR_TEXTS[] = {
    "Use '%%' to display a '%'",
    "Missing argument index in format",
    "Missing precision specifier in format",
    "Missing ')' in format width/precision specifier",
    "Empty format width/precision specifier",
    "Missing conversion character",
    "Illegal conversion character",
    "Message color specifier should start message",
    "Format is not Qornex compliant",
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

void record(int32_t kind, int32_t position)
{
    if (s_error_count < MSG_FMT_ERRORS_KEPT)
        s_errors[s_error_count] = FormatError{kind, position + 1};
    // Counts on when the array is full, so the total stays true although later errors are not
    // kept.
    ++s_error_count;
}

// Checks the conversion whose '%' is at text[at]; returns where scanning
// goes on.
int32_t check_conversion(const char* text, int32_t at, int32_t strict)
{
    int32_t i = at + 1;
    if (text[i] == '%')
        return i + 1;
    if (is_space(text[i])) {
        record(MSG_FMT_ERR_BLANK_AFTER_PERCENT, i);
        return i;
    }
    if (text[i] == 'Q') {
        if (at != 0)
            record(MSG_FMT_ERR_COLOUR_NOT_FIRST, i);
        return i + 1;
    }
    const int32_t digits_start = i;
    while (is_digit(text[i]))
        ++i;
    if (i == digits_start) {
        record(MSG_FMT_ERR_NO_INDEX, i);
        return i;
    }
    // Only a one-digit index is compliant: "%1d" passes a strict check, "%12d" is reported by it.
    bool compliant = i - digits_start == 1;
    const bool parenthesised = text[i] == '(';
    if (parenthesised) {
        ++i;
        while (is_space(text[i]))
            ++i;
    }
    const int32_t spec_start = i;
    if (text[i] == '-' || text[i] == '+')
        ++i;
    while (is_digit(text[i]))
        ++i;
    if (text[i] == '.') {
        ++i;
        if (!is_digit(text[i])) {
            record(MSG_FMT_ERR_NO_PRECISION, i);
            return i;
        }
        while (is_digit(text[i]))
            ++i;
    }
    const bool has_spec = i > spec_start;
    if (parenthesised) {
        while (is_space(text[i]))
            ++i;
        if (text[i] == ')' && !has_spec) {
            record(MSG_FMT_ERR_EMPTY_WIDTH, i);
            return i + 1;
        }
        if (text[i] != ')') {
            record(MSG_FMT_ERR_NO_CLOSE, i);
            return i;
        }
        ++i;
    } else if (has_spec) {
        compliant = false;
    }
    const char conversion = text[i];
    // The end of the text must be caught before strchr, which would match a 0 with its set's own
    // terminator and let the walk run past the end.
    if (conversion == 0 || is_space(conversion)) {
        record(MSG_FMT_ERR_NO_CONVERSION, i);
        return i;
    }
    if (std::strchr("fdswegpSWN", conversion) == nullptr) {
        record(MSG_FMT_ERR_BAD_CONVERSION, i);
        return i + 1;
    }
    int32_t next = i + 1;
    // "%0ws" is taken as one conversion, but a strict check reports it.
    if (conversion == 'w' && text[next] == 's') {
        compliant = false;
        ++next;
    }
    if (strict && !compliant)
        record(MSG_FMT_ERR_NOT_COMPLIANT, i);
    return next;
}

} // namespace

int32_t msg_check_format(const char* text, int32_t strict)
{
    s_error_count = 0;
    if (text == nullptr)
        return 0;
    for (int32_t i = 0; text[i] != 0;) {
        if (text[i] == '%')
            i = check_conversion(text, i, strict);
        else
            ++i;
    }
    return s_error_count;
}

int32_t msg_format_error(int32_t index, int32_t* kind, int32_t* column)
{
    // The count can exceed the array, so both upper bounds are needed.
    if (index < 0 || index >= s_error_count || index >= MSG_FMT_ERRORS_KEPT)
        return -1;
    if (kind != nullptr)
        *kind = s_errors[index].kind;
    if (column != nullptr)
        *column = s_errors[index].column;
    return 0;
}

const char* msg_format_error_text(int32_t kind)
{
    return kind >= 0 && kind <= MSG_FMT_ERR_NOT_COMPLIANT ? ERROR_TEXTS[kind] : "";
}
