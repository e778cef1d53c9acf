// The typed numbers of the input kinds: the double-format check, the text
// forms, the reading of typed text, the clamps, snapping and stepping.
// Pure functions (no display, no component), and the clamps that read a
// component's range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "coretools/services/ct_numexpr.h"
#include "tests/ui/database/db_test_fixture.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/db_value.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"

namespace tv = typed_value;

// Checks the conversions and range arithmetic behind typed number fields. Most tests are a table
// of cases run through one function in a loop of EXPECTs, which lets the remaining rows run after
// a failure. Together they follow a number from typed text, through rounding, clamping, snapping
// and stepping, and back to text. The tests depend on each other only through the expression
// evaluator, which one of them swaps and must put back. The last test reads its range from
// database keys instead of arguments.
TEST(TypedValue, DoubleFormatCheck)
{
    struct Case {
        const char* format;
        int want;
    };
    // Exactly one floating-point conversion is accepted, and "%%" does not count as one. A star is
    // allowed for the precision but not for the width, since a format gets one double and at most
    // a precision. Width and precision may reach 999; 1000 is refused, as are the length marks
    // "ll" and "L".
    const Case cases[] = {
        {"%.*lf", 1},      {"%lf", 1},         {"%f", 1},          {"%8.3e", 1},     {"%-+ #08.2G", 1},
        {"%a", 1},         {"%A", 1},          {"x = %g mm", 1},   {"%g %%", 1},     {"100%% %.2F", 1},
        {"%.f", 1},        {"%s", 0},          {"%n", 0},          {"%d", 0},        {"%lf %lf", 0},
        {"no number", 0},  {"%%", 0},          {"", 0},            {"%*lf", 0},      {"%.*lf%n", 0},
        {"%llf", 0},       {"%Lf", 0},         {"%", 0},           {"%.2", 0},       {"%5.*.3f", 0},
        {"%p", 0},         {"%999.999f", 1},   {"%1000f", 0},      {"%.1000e", 0},   {"%2147483648f", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::is_double_format(c.format), c.want) << c.format;
    // A null format is refused without being read.
    EXPECT_EQ(tv::is_double_format(nullptr), 0);
}

TEST(TypedValue, IntegerText)
{
    struct Case {
        int32_t value;
        int32_t digits;
        bool sign;
        const char* want;
    };
    // Digits is a minimum filled with zeros, and the sign is not counted: 7 with 3 digits gives
    // "+007", while 12345 with 3 stays whole. Zero never takes a plus. In the last row ten digits
    // padded to 12 gain two zeros.
    const Case cases[] = {
        {7, 3, true, "+007"},   {7, 3, false, "007"},  {-7, 3, true, "-007"}, {7, -1, true, "+7"},
        {-7, -1, true, "-7"},   {0, -1, true, "0"},    {0, 0, false, "0"},    {12345, 3, false, "12345"},
        {-2147483647, 0, false, "-2147483647"},       {2147483647, 12, true, "+002147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::format_integer(c.value, c.digits, c.sign), c.want) << c.value << " " << c.digits;
}

TEST(TypedValue, DoubleText)
{
    struct Case {
        double value;
        const char* format;
        int32_t digits;
        bool sign;
        const char* want;
    };
    // Digits of 0 behaves like -1, so 2.5 gives "2.500000" and not a number without decimals. An
    // empty or null format works like "%.*lf", and a refused format gives an empty text. As with
    // integers, 0.0 gets no plus.
    const Case cases[] = {
        {2.5, "%.*lf", 2, false, "2.50"},
        {2.5, "%.*lf", -1, false, "2.500000"},  // "*" and its "." dropped: "%lf"
        {2.5, "%.*lf", 0, false, "2.500000"},
        {2.5, "", 2, false, "2.50"},
        {2.5, "", -1, false, "2.500000"},
        {2.5, nullptr, 1, false, "2.5"},
        {2.5, "%.3f", 1, false, "2.500"},       // no "*": Digits unused
        {2.5, "%10.2f", -1, false, "2.50"},     // leading blanks skipped
        {2.5, "%10.2f", -1, true, "+2.50"},     // the sign before the first character
        {-2.5, "%.*lf", 1, true, "-2.5"},
        {0.0, "%.*lf", 1, true, "0.0"},
        {1500.0, "%.*e", 2, false, "1.50e+03"},
        {2.5, "%.1f mm", -1, false, "2.5 mm"},
        {2.5, "*%.2f", 2, false, "*2.50"},      // a literal "*" is no precision
        {2.5, "* %.*lf *", -1, false, "* 2.500000 *"},
        {2.5, "* %.*lf", 1, false, "* 2.5"},
        {2.5, "%s", 2, false, ""},              // not a double format
        {2.5, "%n", 2, false, ""},
        {2.5, "%d", 2, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::format_double(c.value, c.format, c.digits, c.sign), c.want)
            << (c.format != nullptr ? c.format : "(null)") << " " << c.digits;
}

TEST(TypedValue, DoubleTextGrowsToFit)
{
    // The format pads to 300 characters before the leading blanks are dropped, so the short result
    // still needs room for the whole padded text.
    const std::string wide = tv::format_double(1.0, "%300.1f", -1, false);
    EXPECT_EQ(wide, "1.0");
    const std::string precise = tv::format_double(1.0, "%.*lf", 120, false);
    // "1." and 120 decimals make 122 characters.
    ASSERT_EQ(precise.size(), 122u);
    EXPECT_EQ(precise.substr(0, 4), "1.00");
}

TEST(TypedValue, FractionText)
{
    struct Case {
        int32_t whole;
        int32_t numerator;
        int32_t denominator;
        bool sign;
        const char* want;
    };
    // A zero whole part is left out when there is a numerator, and a zero numerator leaves the
    // whole part alone. The minus stands once, in front. In the last row 65536 * 65536 is 2^32,
    // which is 0 in 32 bits; a sign taken from such a product would lose the plus.
    const Case cases[] = {
        {0, 3, 4, false, "3/4"},     {-1, 1, 2, false, "-1 1/2"}, {0, 0, 1, false, "0"},
        {5, 0, 1, false, "5"},       {0, 3, 4, true, "+3/4"},     {2, 1, 3, true, "+2 1/3"},
        {-1, 1, 2, true, "-1 1/2"},  {0, -3, 4, true, "-3/4"},    {0, 0, 1, true, "0"},
        {0, 65536, 65536, true, "+65536/65536"},  // the product passes 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::format_fraction(c.whole, c.numerator, c.denominator, c.sign), c.want)
            << c.whole << " " << c.numerator << "/" << c.denominator;
}

TEST(TypedValue, ReadingIntegers)
{
    struct Case {
        const char16_t* text;
        tv::ReadResult result;
        int32_t want;  // for Number
    };
    // The text is evaluated as an expression and the result rounded, halves away from zero: 2.5
    // gives 3 and -0.5 gives -1. Results out of range stop at the limit, which on the low side is
    // -2147483647, not the smallest 32-bit value. An incomplete expression such as "3+" is no
    // number.
    const Case cases[] = {
        {u"2*(3+4)", tv::ReadResult::Number, 14},
        {u"2*3+1", tv::ReadResult::Number, 7},
        {u"2.5", tv::ReadResult::Number, 3},
        {u"-2.5", tv::ReadResult::Number, -3},
        {u"2.49", tv::ReadResult::Number, 2},
        {u"-0.5", tv::ReadResult::Number, -1},
        {u" 42 ", tv::ReadResult::Number, 42},
        {u"1e12", tv::ReadResult::Number, 2147483647},
        {u"-1e12", tv::ReadResult::Number, -2147483647},
        {u"abc", tv::ReadResult::NotNumber, 0},
        {u"3+", tv::ReadResult::NotNumber, 0},
        {u"", tv::ReadResult::Empty, 0},
    };
    for (const Case& c : cases) {
        // A value no row expects, so a write on a failed read would be noticed.
        int32_t value = -99;
        EXPECT_EQ(tv::read_integer(c.text, &value), c.result);
        if (c.result == tv::ReadResult::Number)
            EXPECT_EQ(value, c.want);
        else
            EXPECT_EQ(value, -99);  // the old value stays
    }
    int32_t value = -99;
    EXPECT_EQ(tv::read_integer(nullptr, &value), tv::ReadResult::Empty);
}

// The evaluator is replaceable: one that answers NaN must not reach the
// integer conversion, which has no value for it.
TEST(TypedValue, AnExpressionWithoutANumberIsNoInteger)
{
    // Reports success with a real that is NaN, so the status alone does not show the problem. The
    // previous evaluator is kept and put back before the checks, because the other reading tests
    // need it.
    ct_expr_eval_fn* const previous = ct_expr_set_evaluator([](const char16_t*, ct_expr_value* value) -> int32_t {
        value->type = CT_EXPR_REAL;
        value->real = NAN;
        return CT_EXPR_OK;
    });
    int32_t integer = 5;
    // "1" is a valid number to the usual evaluator, so NotNumber here can only come from the NaN.
    const tv::ReadResult result = tv::read_integer(u"1", &integer);
    (void)ct_expr_set_evaluator(previous);
    EXPECT_EQ(result, tv::ReadResult::NotNumber);
    EXPECT_EQ(integer, 5);
}

TEST(TypedValue, ReadingDoublesAndFractions)
{
    struct DoubleCase {
        const char16_t* text;
        tv::ReadResult result;
        double want;
    };
    // Division is in reals: "1/4" gives 0.25, not 0.
    const DoubleCase doubles[] = {
        {u"2*3+1", tv::ReadResult::Number, 7.0}, {u"2.25", tv::ReadResult::Number, 2.25},
        {u"-1.5e2", tv::ReadResult::Number, -150.0}, {u"1/4", tv::ReadResult::Number, 0.25},
        {u"x2", tv::ReadResult::NotNumber, 0.0},  {u"", tv::ReadResult::Empty, 0.0},
    };
    for (const DoubleCase& c : doubles) {
        double value = -99.0;
        EXPECT_EQ(tv::read_double(c.text, &value), c.result);
        // One check for both outcomes: the wanted number after a success, the untouched -99.0
        // otherwise.
        EXPECT_DOUBLE_EQ(value, c.result == tv::ReadResult::Number ? c.want : -99.0);
    }

    struct FractionCase {
        const char16_t* text;
        tv::ReadResult result;
        int32_t whole, numerator, denominator;
    };
    // An empty text is NotNumber here, whereas read_integer and read_double answer Empty. A whole
    // number comes back with the fraction 0/1, and a mixed one carries its minus on the whole
    // part, the form format_fraction takes. The 7s are the starting values, which a failed read
    // leaves alone.
    const FractionCase fractions[] = {
        {u"3/4", tv::ReadResult::Number, 0, 3, 4},
        {u"-1 1/2", tv::ReadResult::Number, -1, 1, 2},
        {u"5", tv::ReadResult::Number, 5, 0, 1},
        {u"half", tv::ReadResult::NotNumber, 7, 7, 7},
        {u"", tv::ReadResult::NotNumber, 7, 7, 7},
    };
    for (const FractionCase& c : fractions) {
        int32_t o = 7, n = 7, d = 7;
        EXPECT_EQ(tv::read_fraction(c.text, &o, &n, &d), c.result);
        EXPECT_EQ(o, c.whole);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
    }
}

TEST(TypedValue, RoundingHalvesAwayFromZero)
{
    struct Case {
        double value;
        int32_t want;
    };
    // Values past the 32-bit range stop at 2147483647 or -2147483647 instead of overflowing in the
    // conversion.
    const Case cases[] = {{0.5, 1},   {-0.5, -1},  {1.4999, 1},          {-1.4999, -1},           {2.5, 3},
                          {-2.5, -3}, {0.0, 0},    {2147483647.0, 2147483647}, {3e9, 2147483647}, {-3e9, -2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(tv::round_to_integer(c.value), c.want) << c.value;
}

TEST(TypedValue, ClampsInEitherOrder)
{
    struct Case {
        int32_t value, low, high, want;
    };
    // The ends may come in either order: 11 in 10..0 gives 10. Equal ends mean no range at all, so
    // 99 in 3..3 stays 99.
    const Case cases[] = {
        {5, 0, 10, 5}, {-1, 0, 10, 0},  {11, 0, 10, 10}, {5, 10, 0, 5},
        {11, 10, 0, 10}, {-1, 10, 0, 0}, {99, 3, 3, 99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tv::clamp_integer(c.value, c.low, c.high), c.want) << c.value << " in " << c.low << ".." << c.high;
        EXPECT_DOUBLE_EQ(tv::clamp_double(c.value, c.low, c.high), c.want);
    }
    // NaN passes through the clamp; it equals nothing, itself included, hence isnan.
    EXPECT_TRUE(std::isnan(tv::clamp_double(NAN, 0.0, 1.0)));
}

TEST(TypedValue, SnappingToIntervals)
{
    struct Case {
        int32_t value, low, high, intervals;
        bool round;
        int32_t want;
    };
    // In 0..10 with 5 intervals the length is 2, and 3 lies 1.5 lengths from the start: 2 without
    // rounding, 4 with it. Reversed, 7 is also 1.5 lengths from 10, giving 8 or 6. The last range
    // spans 65535, more than a signed 16-bit number holds.
    const Case cases[] = {
        {3, 0, 10, 5, false, 2},   {3, 0, 10, 5, true, 4},    {10, 0, 10, 5, true, 10},
        {3, 0, 10, 0, false, 3},   {3, 0, 10, -1, true, 3},   // no snapping
        {7, 10, 0, 5, false, 8},   {7, 10, 0, 5, true, 6},    // a reversed range counts down from Min
        {7, 0, 10, 20, false, 7},  // an interval shorter than 1 is 1
        {-32768, -32768, 32767, 3, true, -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::snap_integer(c.value, c.low, c.high, c.intervals, c.round), c.want)
            << c.value << " in " << c.low << ".." << c.high << " / " << c.intervals << (c.round ? " rounded" : "");

    EXPECT_DOUBLE_EQ(tv::snap_double(0.3, 0.0, 1.0, 4, false), 0.25);
    EXPECT_DOUBLE_EQ(tv::snap_double(0.4, 0.0, 1.0, 4, true), 0.5);
    EXPECT_DOUBLE_EQ(tv::snap_double(0.3, 0.0, 1.0, 0, true), 0.3);
    EXPECT_DOUBLE_EQ(tv::snap_double(0.3, 1.0, 1.0, 4, true), 0.3);  // no length
    // Counted down from 1.0 in lengths of 0.25, 0.6 is 1.6 lengths away, which rounds to 2 and
    // gives 0.5.
    EXPECT_DOUBLE_EQ(tv::snap_double(0.6, 1.0, 0.0, 4, true), 0.5);
}

TEST(TypedValue, SteppingWithAndWithoutWrap)
{
    struct Case {
        int32_t value, step, low, high;
        bool wrap;
        int32_t want;
    };
    // Wrapping goes round by the count of values, high - low + 1: in 0..10, 9 + 10 = 19, less 11,
    // gives 8. A reversed range does not reverse the step, so 5 + 1 is 6 in 10..0. The last row
    // must stop at the limit although the sum passes 32 bits.
    const Case cases[] = {
        {10, 1, 0, 10, true, 0},    {0, -1, 0, 10, true, 10},  {10, 1, 0, 10, false, 10},
        {0, -1, 0, 10, false, 0},   {5, 1, 10, 0, false, 6},   {10, 1, 10, 0, true, 0},
        {9, 10, 0, 10, true, 8},    {32767, 10, -32768, 32767, false, 32767},
        {2147483647, 1, -2147483647, 2147483647, false, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::step_integer(c.value, c.step, c.low, c.high, c.wrap), c.want)
            << c.value << " + " << c.step << " in " << c.low << ".." << c.high << (c.wrap ? " wrapping" : "");

    // Past 1.0 by 0.5 wraps to 1.5 - 2.0 = -0.5, which the clamp makes 0.0.
    EXPECT_DOUBLE_EQ(tv::step_double(1.0, 0.5, 0.0, 1.0, true), 0.0);
    // The mirror case: -0.5 + 2.0 = 1.5, which the clamp brings down to 1.0.
    EXPECT_DOUBLE_EQ(tv::step_double(0.0, -0.5, 0.0, 1.0, true), 1.0);
    EXPECT_DOUBLE_EQ(tv::step_double(0.5, 0.25, 0.0, 1.0, false), 0.75);
    EXPECT_DOUBLE_EQ(tv::step_double(1.0, 0.5, 0.0, 1.0, false), 1.0);
}

TEST(TypedValue, FirstLineOnly)
{
    // The text is cut in place, so the case needs a writable array and not a pointer to a literal.
    // The result is 1 when something was cut and 0 when the text, or a null, was left as it was.
    char16_t two[] = u"first\nsecond";
    EXPECT_EQ(tv::cut_at_line_break(two), 1);
    EXPECT_EQ(std::u16string(two), u"first");
    char16_t one[] = u"only";
    EXPECT_EQ(tv::cut_at_line_break(one), 0);
    EXPECT_EQ(std::u16string(one), u"only");
    EXPECT_EQ(tv::cut_at_line_break(nullptr), 0);
}

// The range as a component holds it: ends in either order, a component
// without one leaves the value alone.
TEST_F(DatabaseTest, TypedValueClampsReadTheComponentsRange)
{
    const db_handle reversed = db_add_subkey(ui, "reversed", DB_KEYCLASS_PLAIN);
    const double low = 1.0;
    const double high = -1.0;
    // Min is 10 and Max is 0 on purpose. Each add is asserted because with an end missing the
    // clamps would return their input, and the failures below would point at the wrong place.
    ASSERT_NE(db_add_value(reversed, comp::ATTR_MIN_INTEGER, DB_TYPE_INT32, db_int_data(10), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(reversed, comp::ATTR_MAX_INTEGER, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(reversed, comp::ATTR_MIN_DOUBLE, DB_TYPE_FLOAT, &low, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(reversed, comp::ATTR_MAX_DOUBLE, DB_TYPE_FLOAT, &high, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_clamp_int_to_range(reversed, 11), 10);
    EXPECT_EQ(_ui_clamp_int_to_range(reversed, -3), 0);
    EXPECT_EQ(_ui_clamp_int_to_range(reversed, 4), 4);
    EXPECT_DOUBLE_EQ(_ui_clamp_double_to_range(reversed, 2.5), 1.0);
    EXPECT_DOUBLE_EQ(_ui_clamp_double_to_range(reversed, -2.5), -1.0);
    EXPECT_DOUBLE_EQ(_ui_clamp_double_to_range(reversed, 0.25), 0.25);

    const db_handle without = db_add_subkey(ui, "without", DB_KEYCLASS_PLAIN);
    // Only a Min is stored, and one end alone makes no range: were the missing Max read as 0, 99
    // would come back as 0. The double range has neither end.
    ASSERT_NE(db_add_value(without, comp::ATTR_MIN_INTEGER, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_clamp_int_to_range(without, 99), 99);
    EXPECT_DOUBLE_EQ(_ui_clamp_double_to_range(without, 99.5), 99.5);
}
