// Numbers typed as wide text: tests for integers, real numbers, fractions and
// expressions, the parser of (mixed) fractions, an expression evaluator with
// functions, comparisons and strings (angles in degrees), and a small
// decimal reader. Nothing here reports: the tests answer 0 and the
// evaluator an error code. Pure functions over the caller's text, except the
// process-wide evaluator pointer, which is set once on first use.
#pragma once

#include <cstdint>

// Value types of the evaluator.
enum : int32_t {
    CT_EXPR_REAL = 50,
    CT_EXPR_STRING = 51,
    CT_EXPR_INTEGER = 52,
    CT_EXPR_BOOLEAN = 53,
};
inline constexpr int32_t CT_EXPR_STRING_MAX = 80;

// Answers of the evaluator.
enum : int32_t {
    CT_EXPR_OK = 0,
    CT_EXPR_MALFORMED = 11,  // a text that is no expression, or values left over or missing
    CT_EXPR_RANGE = 92,      // a type or range error while evaluating
};

// One value of the evaluator: the payload of its type.
struct ct_expr_value {
    int32_t type;
    double real;
    int32_t integer;  // also the boolean's 0 or 1
    char16_t text[CT_EXPR_STRING_MAX + 1];
};

// The evaluator: CT_EXPR_OK with the result in *value, else an error code
// and *value untouched.
using ct_expr_eval_fn = int32_t(const char16_t* text, ct_expr_value* value);
// The built-in evaluator.
[[nodiscard]] int32_t ct_expr_evaluate(const char16_t* text, ct_expr_value* value);
// The process-wide evaluator the entry points below use (the built-in one
// until set); setting null restores the built-in one. Returns the previous.
ct_expr_eval_fn* ct_expr_set_evaluator(ct_expr_eval_fn* evaluator);

// Optional blanks, an optional sign, digits, optional blanks: 1, else 0.
[[nodiscard]] int is_wstr_integer(const char16_t* text);
// A real number whose exponent, when it has one, is at most 38 in size.
[[nodiscard]] int is_wstr_real(const char16_t* text);
// A whole number, a simple fraction ("-3/4") or a mixed one ("1 3/4").
[[nodiscard]] int is_wstr_fraction(const char16_t* text);
// 1 with the parts of a fraction (a whole number has numerator 0 and
// denominator 1); any output may be null. 0, outputs untouched, otherwise.
int parse_wstr_fraction(const char16_t* text, int* whole, int* numerator, int* denominator);
// 1 when the text evaluates to a real or integer value.
[[nodiscard]] int is_wstr_expression(const char16_t* text);
// 1 and the value when the text evaluates to a real or integer value;
// 0 and *value untouched otherwise.
int eval_wstr_expression(const char16_t* text, double* value);
// The value of a decimal text without a leading zero (an optional '-'
// first) within the int16 range; 0 for anything else.
[[nodiscard]] int16_t wstr_to_short(const char16_t* text);
