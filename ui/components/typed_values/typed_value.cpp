// The typed numbers of the input kinds: format check, text forms, reading
// of typed text and range clamps. Texts are printed and read by the
// runtime's printf and scanf engines; the printed text is sized by a first
// pass, so a wide field or precision never truncates.
#include "ui/components/typed_values/internal/typed_value_internal.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "coretools/services/ct_numexpr.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

namespace typed_value {

namespace {

// The most digits of a width or a precision in a double format.
constexpr size_t MAX_FIELD_DIGITS = 3;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// One conversion at format[0] == '%' (not "%%"): the length of a floating
// conversion, 0 for anything else.
size_t floating_conversion_length(const char* format)
{
    size_t i = 1;
    while (format[i] == '-' || format[i] == '+' || format[i] == ' ' || format[i] == '#' || format[i] == '0')
        ++i;
    // A format can come from a resource: a width or precision of more
    // digits would have printing make a text as long as it says.
    const size_t width = i;
    while (is_digit(format[i]))
        ++i;
    if (i - width > MAX_FIELD_DIGITS)
        return 0;
    if (format[i] == '.') {
        ++i;
        const size_t precision = i;
        if (format[i] == '*')
            ++i;
        else
            while (is_digit(format[i]))
                ++i;
        if (i - precision > MAX_FIELD_DIGITS)
            return 0;
    }
    if (format[i] == 'l')
        ++i;
    switch (format[i]) {
    case 'e': case 'f': case 'g': case 'E': case 'F': case 'G': case 'a': case 'A':
        return i + 1;
    default:
        return 0;
    }
}

// The place of the "*" precision in a double format's conversion, npos when
// the conversion has none (a "*" of the literal text is no precision).
size_t precision_star(const std::string& format)
{
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (format[i + 1] == '%') {
            ++i;
            continue;
        }
        const size_t length = floating_conversion_length(format.c_str() + i);
        const size_t star = format.find('*', i);
        return star != std::string::npos && star < i + length ? star : std::string::npos;
    }
    return std::string::npos;
}

// The whole text of one printf call, however long; empty when the engine
// refuses.
template <typename... Args>
std::string printed(const char* format, Args... args)
{
    const int length = btk_snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    if (btk_snprintf(text.data(), text.size() + 1, format, args...) != length)
        return {};
    return text;
}

// The value within low..high given in either order; equal ends and NaN
// leave it.
template <typename T>
T clamped(T value, T low, T high)
{
    if (low < high)
        return value < low ? low : value > high ? high : value;
    if (low > high)
        return value > low ? low : value < high ? high : value;
    return value;
}

// With wrap, a value past one end moved by the range's length plus one
// toward the other end; once only, the clamp takes care of the rest.
template <typename T>
T wrapped(T value, T low, T high, bool wrap)
{
    if (!wrap)
        return value;
    const T bottom = low < high ? low : high;
    const T top = low < high ? high : low;
    if (value < bottom)
        return value + (top - bottom + 1);
    if (value > top)
        return value - (top - bottom + 1);
    return value;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

int is_double_format(const char* format)
{
    if (format == nullptr)
        return 0;
    int conversions = 0;
    for (size_t i = 0; format[i] != '\0';) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        if (format[i + 1] == '%') {
            i += 2;
            continue;
        }
        const size_t length = floating_conversion_length(format + i);
        if (length == 0)
            return 0;
        ++conversions;
        i += length;
    }
    return conversions == 1 ? 1 : 0;
}

std::string format_integer(int32_t value, int32_t digits, bool show_sign)
{
    std::string text = show_sign && value > 0 ? "+" : "";
    text += digits > 0 ? printed("%.*d", static_cast<int>(digits), static_cast<int>(value))
                       : printed("%d", static_cast<int>(value));
    return text;
}

std::string format_double(double value, const char* format, int32_t digits, bool show_sign)
{
    std::string pattern = format != nullptr ? format : "";
    if (pattern.empty())
        pattern = digits > 0 ? "%.*lf" : "%lf";
    if (is_double_format(pattern.c_str()) == 0)
        return {};
    std::string text;
    const size_t star = precision_star(pattern);
    if (star == std::string::npos) {
        text = printed(pattern.c_str(), value);
    } else if (digits > 0) {
        text = printed(pattern.c_str(), static_cast<int>(digits), value);
    } else {
        // The check admits "*" only as a precision, right after its ".".
        pattern.erase(star - 1, 2);
        text = printed(pattern.c_str(), value);
    }
    size_t first = 0;
    while (first < text.size() && is_blank(text[first]))
        ++first;
    text.erase(0, first);
    if (show_sign && value > 0 && !text.empty())
        text.insert(0, "+");
    return text;
}

std::string format_fraction(int32_t whole, int32_t numerator, int32_t denominator, bool show_sign)
{
    const bool positive =
        whole > 0 || (whole == 0 && static_cast<int64_t>(numerator) * static_cast<int64_t>(denominator) > 0);
    std::string text = show_sign && positive ? "+" : "";
    if (numerator == 0)
        text += printed("%d", static_cast<int>(whole));
    else if (whole != 0)
        text += printed("%d %d/%d", static_cast<int>(whole), static_cast<int>(numerator),
                        static_cast<int>(denominator));
    else
        text += printed("%d/%d", static_cast<int>(numerator), static_cast<int>(denominator));
    return text;
}

int32_t round_to_integer(double value)
{
    if (value < -INTEGER_LIMIT)
        return -INTEGER_LIMIT;
    if (value > INTEGER_LIMIT)
        return INTEGER_LIMIT;
    const double magnitude = std::trunc(std::fabs(value) + 0.5);
    return static_cast<int32_t>(value < 0 ? -magnitude : magnitude);
}

ReadResult read_integer(const char16_t* text, int32_t* value)
{
    if (text == nullptr || text[0] == u'\0')
        return ReadResult::Empty;
    double evaluated = 0.0;
    if (eval_wstr_expression(text, &evaluated) == 1) {
        // NaN has no integer: converting it would be undefined.
        if (std::isnan(evaluated))
            return ReadResult::NotNumber;
        *value = round_to_integer(evaluated);
        return ReadResult::Number;
    }
    int read = 0;
    if (is_wstr_integer(text) == 1 && btk_swscanf(text, u"%d", &read) == 1) {
        *value = read;
        return ReadResult::Number;
    }
    return ReadResult::NotNumber;
}

ReadResult read_double(const char16_t* text, double* value)
{
    if (text == nullptr || text[0] == u'\0')
        return ReadResult::Empty;
    double read = 0.0;
    if (eval_wstr_expression(text, &read) == 1 ||
        (is_wstr_real(text) == 1 && btk_swscanf(text, u"%lf", &read) == 1)) {
        *value = read;
        return ReadResult::Number;
    }
    return ReadResult::NotNumber;
}

ReadResult read_fraction(const char16_t* text, int32_t* whole, int32_t* numerator, int32_t* denominator)
{
    int o = 0;
    int n = 0;
    int d = 1;
    if (text == nullptr || parse_wstr_fraction(text, &o, &n, &d) != 1)
        return ReadResult::NotNumber;
    *whole = o;
    *numerator = n;
    *denominator = d;
    return ReadResult::Number;
}

int32_t clamp_integer(int32_t value, int32_t low, int32_t high)
{
    return clamped(value, low, high);
}

double clamp_double(double value, double low, double high)
{
    return clamped(value, low, high);
}

int32_t snap_integer(int32_t value, int32_t low, int32_t high, int32_t intervals, bool round)
{
    if (intervals <= 0)
        return value;
    // 64 bits: the span of two 32-bit ends does not fit in 32.
    const int64_t span = static_cast<int64_t>(high) - low;
    int64_t length = (span < 0 ? -span : span) / intervals;
    if (length < 1)
        length = 1;
    int64_t offset = static_cast<int64_t>(value) - low;
    if (round)
        offset += high < low ? -(length / 2) : length / 2;
    return static_cast<int32_t>(low + (offset - offset % length));
}

double snap_double(double value, double low, double high, int32_t intervals, bool round)
{
    if (intervals <= 0)
        return value;
    const double length = std::fabs(high - low) / intervals;
    if (!(length > 0.0))
        return value;
    double offset = value - low;
    if (round)
        offset += high < low ? -length / 2 : length / 2;
    return std::trunc(offset / length) * length + low;
}

int32_t step_integer(int32_t value, int32_t step, int32_t low, int32_t high, bool wrap)
{
    // 64 bits: a step past a 32-bit end comes back by the clamp.
    int64_t stepped =
        wrapped(static_cast<int64_t>(value) + step, static_cast<int64_t>(low), static_cast<int64_t>(high), wrap);
    if (stepped < INT32_MIN)
        stepped = INT32_MIN;
    if (stepped > INT32_MAX)
        stepped = INT32_MAX;
    return clamp_integer(static_cast<int32_t>(stepped), low, high);
}

double step_double(double value, double step, double low, double high, bool wrap)
{
    return clamp_double(wrapped(value + step, low, high, wrap), low, high);
}

int cut_at_line_break(char16_t* text)
{
    if (text == nullptr)
        return 0;
    for (char16_t* at = text; *at != u'\0'; ++at)
        if (*at == u'\n') {
            *at = u'\0';
            return 1;
        }
    return 0;
}

std::u16string widened(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

double double_of_data(const void* value)
{
    double number = 0.0;
    if (value != nullptr)
        std::memcpy(&number, value, sizeof number);
    return number;
}

double attribute_double(db_handle component, int32_t attribute)
{
    double value = 0.0;
    if (db_retrieve_value_and_info(component, attribute, &value, nullptr, nullptr, nullptr) == DB_HANDLE_ERROR)
        return 0.0;
    return value;
}

}  // namespace typed_value

namespace {

// The value clamped to the range the two attributes hold; a component
// lacking one of them leaves the value alone.
template <typename T>
T clamped_to_attributes(db_handle component, int32_t low_attribute, int32_t high_attribute, T value)
{
    T low{};
    T high{};
    if (db_retrieve_value_and_info(component, low_attribute, &low, nullptr, nullptr, nullptr) == DB_HANDLE_ERROR ||
        db_retrieve_value_and_info(component, high_attribute, &high, nullptr, nullptr, nullptr) == DB_HANDLE_ERROR)
        return value;
    return typed_value::clamped(value, low, high);
}

}  // namespace

int32_t _ui_clamp_int_to_range(db_handle component, int32_t value)
{
    return clamped_to_attributes(component, comp::ATTR_MIN_INTEGER, comp::ATTR_MAX_INTEGER, value);
}

double _ui_clamp_double_to_range(db_handle component, double value)
{
    return clamped_to_attributes(component, comp::ATTR_MIN_DOUBLE, comp::ATTR_MAX_DOUBLE, value);
}

void _ui_notify_child_value(db_handle component)
{
    constexpr int32_t value_attribute = 15;
    const db_handle field = _ui_krn_get_sub_component(component, 0);
    if (field != DB_HANDLE_ERROR)
        (void)_ui_krn_inquire_notify(field, value_attribute);
}
