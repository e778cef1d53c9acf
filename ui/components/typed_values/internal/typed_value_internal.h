// The typed numbers that the input kinds (InputPanel, SpinBox, OptionMenu)
// keep beside their text: the check of a printf format for doubles, the
// text forms of integers, doubles and fractions, the reading of typed text
// (numbers accept arithmetic expressions) and the clamps to a range given
// in either order. Pure functions over the caller's values, except the two
// component clamps, which read the range attributes. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/database/db_handle.h"

namespace typed_value {

// The value that rounds and clamps a read integer: halves away from zero,
// and nothing beyond +-2147483647.
inline constexpr int32_t INTEGER_LIMIT = 2147483647;

// 1 when format holds exactly one floating conversion (flags, a width of
// at most three digits, a precision of at most three digits or ".*", an
// optional "l", then one of e f g E F G a A) besides literal text and "%%";
// 0 otherwise (null too).
[[nodiscard]] int is_double_format(const char* format);

// An optional "+" (show_sign and value above 0), then "%d", or "%.*d" with
// digits when digits is above 0.
[[nodiscard]] std::string format_integer(int32_t value, int32_t digits, bool show_sign);

// The value printed with format: an empty format is "%.*lf" when digits is
// above 0, else "%lf"; a ".*" takes digits as its precision when digits is
// above 0 and is dropped otherwise. Leading white space is skipped and a
// "+" (show_sign and value above 0) put before the first character. Empty
// when the format is not a double format (is_double_format).
[[nodiscard]] std::string format_double(double value, const char* format, int32_t digits, bool show_sign);

// "o" when n is 0, "o n/d" when o is not 0, "n/d" otherwise; with show_sign
// a "+" when o is above 0, or o is 0 and n * d is above 0.
[[nodiscard]] std::string format_fraction(int32_t whole, int32_t numerator, int32_t denominator, bool show_sign);

// What reading a typed text found.
enum class ReadResult {
    Number,    // *value holds the number read
    Empty,     // nothing typed: keep the old value without a word
    NotNumber  // keep the old value and beep
};

// An arithmetic expression rounded half away from zero and kept within
// +-INTEGER_LIMIT, else an integer text read with "%d". An expression
// that is no number (NaN) counts as no number. *value is written only for
// ReadResult::Number.
[[nodiscard]] ReadResult read_integer(const char16_t* text, int32_t* value);
// An arithmetic expression, else a real number read with "%lf".
[[nodiscard]] ReadResult read_double(const char16_t* text, double* value);
// A whole number, a fraction or a mixed fraction ("-1 1/2"); NotNumber
// otherwise (an empty text is no fraction either).
[[nodiscard]] ReadResult read_fraction(const char16_t* text, int32_t* whole, int32_t* numerator,
                                       int32_t* denominator);

// The value rounded half away from zero, nothing beyond +-INTEGER_LIMIT.
// NaN is the caller's to refuse.
[[nodiscard]] int32_t round_to_integer(double value);

// Clamps to the range from low to high given in either order: with low
// below high the ends are low and high, with low above high they are high
// and low; equal ends and NaN leave the value as it is.
[[nodiscard]] int32_t clamp_integer(int32_t value, int32_t low, int32_t high);
[[nodiscard]] double clamp_double(double value, double low, double high);

// Snaps to the nearest interval boundary at or before value, counted from
// low toward high (with round, the nearest boundary). The interval is
// |high - low| / intervals, for integers in integer division and at least
// 1; intervals of 0 or below, or a double interval of 0, leave the value.
[[nodiscard]] int32_t snap_integer(int32_t value, int32_t low, int32_t high, int32_t intervals, bool round);
[[nodiscard]] double snap_double(double value, double low, double high, int32_t intervals, bool round);

// value + step clamped to the range (either order); with wrap, a sum past
// one end is first moved by the range's length plus one toward the other.
[[nodiscard]] int32_t step_integer(int32_t value, int32_t step, int32_t low, int32_t high, bool wrap);
[[nodiscard]] double step_double(double value, double step, double low, double high, bool wrap);

// Cuts text at its first line break, in place; 1 when it cut.
int cut_at_line_break(char16_t* text);

// A narrow text widened character by character.
[[nodiscard]] std::u16string widened(const std::string& text);
// A double as a modify hook receives it (the address of its 8 bytes); 0.0
// for null.
[[nodiscard]] double double_of_data(const void* value);
// The component's double attribute; 0.0 where it holds none.
[[nodiscard]] double attribute_double(db_handle component, int32_t attribute);

}  // namespace typed_value

// The component's MinInteger..MaxInteger and MinDouble..MaxDouble clamps
// (typed_value::clamp_integer, clamp_double); a component without a range
// attribute leaves the value as it is.
[[nodiscard]] int32_t _ui_clamp_int_to_range(db_handle component, int32_t value);
[[nodiscard]] double _ui_clamp_double_to_range(db_handle component, double value);
// Brings the typed text of the component's first sub-component (its input
// field) into the Value the two share: the field's inquire notification
// for Value. Nothing without a field.
void _ui_notify_child_value(db_handle component);
