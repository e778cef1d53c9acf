/*
 * Runs tables of short texts through the number recognisers, the fraction parser and the
 * expression evaluator, and compares the results with fixed values. The texts are narrow literals
 * that a helper widens, since the tested functions take UTF-16. Where a failed call must leave its
 * output alone, the output first gets a value that no row expects. The detailed evaluator reports
 * an error code and a typed value, while the simple one only says whether a number came out. The
 * last test leaves no evaluator installed, so expression tests sharing its process have to run
 * before it.
 */
#include "coretools/services/ct_numexpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The step through unsigned char keeps bytes above 0x7f from being sign-extended: 0xe9 becomes
// 0x00e9 and not 0xffe9.
std::u16string wide_latin1(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p != 0; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

}  // namespace

TEST(NumericText, IntegersRealsAndShorts)
{
    struct Case {
        const char* text;
        int integer;
        int real;
    };
    // Blanks may surround a number but not divide it. A real needs a digit on at least one side of
    // the point, so "5." and ".5" pass and "." does not. An exponent needs digits, and its value
    // counts rather than its length: 1e0005 passes and 1e39 is refused.
    const Case cases[] = {
        {"12", 1, 1},      {" -7 ", 1, 1},   {"+3", 1, 1},     {"1 2", 0, 0},     {"-", 0, 0},
        {"", 0, 0},        {"5.", 0, 1},     {".5", 0, 1},     {"5.e3", 0, 1},    {"-1.5E+20", 0, 1},
        {".", 0, 0},       {".e3", 0, 0},    {"5e", 0, 0},     {"1e38", 0, 1},    {"1e-38", 0, 1},
        {"1e39", 0, 0},    {"1e0005", 0, 1}, {"1.2.3", 0, 0},  {"\t4 ", 1, 1},    {"4x", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_wstr_integer(wide_latin1(c.text).c_str()), c.integer) << c.text;
        EXPECT_EQ(is_wstr_real(wide_latin1(c.text).c_str()), c.real) << c.text;
    }
    EXPECT_EQ(is_wstr_integer(nullptr), 0);

    struct Short {
        const char* text;
        int16_t want;
    };
    // 0 is both a value and the sign of refusal, so a caller cannot tell "0" from "12a". A leading
    // zero is refused, and a value outside the 16-bit range gives 0 instead of wrapping: 32767
    // passes and 32768 does not.
    const Short shorts[] = {{"123", 123}, {"-45", -45},    {"0123", 0},      {"40000", 0}, {"12a", 0},
                            {"0", 0},     {"-0", 0},       {"-32768", -32768}, {"32767", 32767},
                            {"32768", 0}, {"-", 0},        {"", 0}};
    for (const Short& s : shorts)
        EXPECT_EQ(wstr_to_short(wide_latin1(s.text).c_str()), s.want) << s.text;
}

TEST(NumericText, Fractions)
{
    struct Case {
        const char* text;
        int ok;
        int whole, numerator, denominator;
    };
    // With a whole part the sign stays there, so "-1 3/4" gives -1, 3, 4. Without one it goes to
    // the numerator, so "-3/4" gives 0, -3, 4. A sign between the two parts is refused. A plain
    // number gets the fraction 0/1, and a zero denominator is an error.
    const Case cases[] = {
        {"3/4", 1, 0, 3, 4},     {"1 3/4", 1, 1, 3, 4},   {"-1 3/4", 1, -1, 3, 4}, {"-3/4", 1, 0, -3, 4},
        {"7", 1, 7, 0, 1},       {" 2 / 5 ", 1, 0, 2, 5}, {"1 2 /3", 1, 1, 2, 3},  {"1/0", 0, 0, 0, 0},
        {"1 2", 0, 0, 0, 0},     {"/4", 0, 0, 0, 0},      {"", 0, 0, 0, 0},         {"1 3/", 0, 0, 0, 0},
        {"1 -3/4", 0, 0, 0, 0},  {"3/4x", 0, 0, 0, 0},    {"a/b", 0, 0, 0, 0},      {"\t5\n", 1, 5, 0, 1},
    };
    for (const Case& c : cases) {
        // 99 appears in no row, so finding it afterwards proves that the outputs were not written.
        int whole = 99, numerator = 99, denominator = 99;
        EXPECT_EQ(parse_wstr_fraction(wide_latin1(c.text).c_str(), &whole, &numerator, &denominator), c.ok) << c.text;
        EXPECT_EQ(is_wstr_fraction(wide_latin1(c.text).c_str()), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(whole, c.whole) << c.text;
            EXPECT_EQ(numerator, c.numerator) << c.text;
            EXPECT_EQ(denominator, c.denominator) << c.text;
        } else {
            EXPECT_EQ(whole, 99) << "outputs untouched on failure: " << c.text;
        }
    }
}

TEST(NumericText, ExpressionsEvaluate)
{
    struct Case {
        const char* text;
        double want;
    };
    // Powers group from the left: 2^3^2 is 8^2 = 64, not 2^9 = 512. A leading minus applies after
    // the power, so -2^2 is -4, and "!" negates as well. Angles are in degrees and log is base
    // ten. A backslash before an operator is skipped, and a newline ends the expression.
    const Case cases[] = {
        {"2*3+4", 10},         {"2+3*4", 14},           {"2^3^2", 64},          {"-2^2", -4},
        {"2^-2", 0.25},        {"sin(30)", 0.5},        {"SIN(30)", 0.5},       {"(-2)^3", -8},
        {"max(1,2)", 2},       {"min(3, 1+1)", 2},      {"if(1<2,3,4)", 3},     {"if(1>2,3,4)", 4},
        {"Pi", 3.14159265358979}, {"1+2\nanything", 3}, {"+3", 3},              {"- 3", -3},
        {"!3", -3},            {"abs(-2.5)", 2.5},      {"sqrt(16)", 4},        {"log(1000)", 3},
        {"atan2(1,1)", 45},    {"atan2(0,0)", 0},       {"cos(60)*2", 1},       {"2 \\* 3", 6},
        {"1e2/4", 25},         {"-sin(30)^2", -0.25},   {"10-4-3", 3},          {"8/4/2", 1},
        {"if(\"a\"==\"a\",1,2)", 1}, {"if(~(1==1),1,2)", 2}, {"if(1<>2 & 2>=2,5,6)", 5},
        {"if(1=<1 | false,7,8)", 7}, {"max(1, 1+1e-10)", 1},
    };
    for (const Case& c : cases) {
        double value = -12345;
        // Stops at the first failing text, since the value would then still be the marker.
        ASSERT_EQ(eval_wstr_expression(wide_latin1(c.text).c_str(), &value), 1) << c.text;
        EXPECT_NEAR(value, c.want, 1e-9) << c.text;
        EXPECT_EQ(is_wstr_expression(wide_latin1(c.text).c_str()), 1) << c.text;
    }
}

TEST(NumericText, ExpressionsThatFail)
{
    struct Case {
        const char* text;
        int32_t code;
    };
    // Malformed means that the text cannot be parsed; range means that it parses but has no valid
    // value. The second kind includes wrong operand types, such as a number as the condition of if
    // or a string plus a number. Too large a value depends on its origin: the literal 1e33 is
    // malformed, while the computed 10^100 is out of range.
    const Case cases[] = {
        {"tan(90)", CT_EXPR_RANGE},    {"tan(-90)", CT_EXPR_RANGE},   {"sqrt(-1)", CT_EXPR_RANGE},
        {"1/0", CT_EXPR_RANGE},        {"0^0", CT_EXPR_RANGE},        {"(-8)^(1/3)", CT_EXPR_RANGE},
        {"if(1,2,3)", CT_EXPR_RANGE},  {"d1", CT_EXPR_MALFORMED},     {"(1+2", CT_EXPR_MALFORMED},
        {"1,2", CT_EXPR_MALFORMED},    {"foo(1)", CT_EXPR_MALFORMED}, {"sin 30", CT_EXPR_MALFORMED},
        {"*2", CT_EXPR_MALFORMED},     {"2*+3", CT_EXPR_MALFORMED},   {"2 3", CT_EXPR_MALFORMED},
        {"1=2", CT_EXPR_MALFORMED},    {"", CT_EXPR_MALFORMED},       {"max(1)", CT_EXPR_MALFORMED},
        {"1+)", CT_EXPR_MALFORMED},    {"asin(2)", CT_EXPR_RANGE},    {"ln(0)", CT_EXPR_RANGE},
        {"sinh(86)", CT_EXPR_RANGE},   {"10^100", CT_EXPR_RANGE},     {"1e33", CT_EXPR_MALFORMED},
        {"\"a\"+1", CT_EXPR_RANGE},    {"true+1", CT_EXPR_RANGE},     {"\"unclosed", CT_EXPR_MALFORMED},
        {"abcdefghijklmnopqrstuvwxyzabcdefg(1)", CT_EXPR_MALFORMED},
    };
    for (const Case& c : cases) {
        // The detailed call shows which error occurred; the simple one below turns them all into
        // 0.
        ct_expr_value value{};
        EXPECT_EQ(ct_expr_evaluate(wide_latin1(c.text).c_str(), &value), c.code) << c.text;
        double number = -12345;
        EXPECT_EQ(eval_wstr_expression(wide_latin1(c.text).c_str(), &number), 0) << c.text;
        EXPECT_EQ(number, -12345) << "no partial result: " << c.text;
    }
    // Comparisons and strings evaluate, but are no numbers.
    for (const char* text : {"1<2", "\"abc\"", "true", "itos(2.5)"})
        EXPECT_EQ(is_wstr_expression(wide_latin1(text).c_str()), 0) << text;
}

TEST(NumericText, StringsAndIntegerTexts)
{
    struct Case {
        const char* text;
        const char* want;
    };
    // itos rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. A result of zero has no
    // digits, which leaves "" for 0.4 and only the sign for -0.4. 3e9 does not fit a 32-bit
    // integer and gives an empty text, yet the evaluation still succeeds.
    const Case cases[] = {
        {"itos(2.5)", "3"},   {"itos(-2.5)", "-3"}, {"itos(0)", ""},      {"itos(0.4)", ""},
        {"itos(-0.4)", "-"},  {"itos(3e9)", ""},    {"\"ab\"+\"cd\"", "abcd"},
    };
    for (const Case& c : cases) {
        ct_expr_value value{};
        ASSERT_EQ(ct_expr_evaluate(wide_latin1(c.text).c_str(), &value), CT_EXPR_OK) << c.text;
        EXPECT_EQ(value.type, CT_EXPR_STRING) << c.text;
        EXPECT_EQ(std::u16string(value.text), wide_latin1(c.want)) << c.text;
    }
    // A joined text longer than 80 characters is cut and fails.
    const std::string half = "\"" + std::string(50, 'x') + "\"";
    // The quotes do not count: 50 + 50 = 100 characters against the limit of 80.
    ct_expr_value value{};
    EXPECT_EQ(ct_expr_evaluate(wide_latin1((half + "+" + half).c_str()).c_str(), &value), CT_EXPR_RANGE);
}

TEST(NumericText, TheProcessWideEvaluatorCanBeReplaced)
{
    // Kept in a variable because the pointer is compared again when the evaluator is replaced.
    ct_expr_eval_fn* const answer_seven = [](const char16_t*, ct_expr_value* value) -> int32_t {
        *value = ct_expr_value{};
        value->type = CT_EXPR_INTEGER;
        value->integer = 7;
        return CT_EXPR_OK;
    };
    // The setter returns the evaluator it replaces, so a caller can put it back; the first one is
    // the built-in.
    EXPECT_EQ(ct_expr_set_evaluator(answer_seven), &ct_expr_evaluate);
    double number = 0;
    EXPECT_EQ(eval_wstr_expression(u"anything", &number), 1);
    EXPECT_EQ(number, 7) << "an integer result is accepted";
    // Null leaves no evaluator in place, and eval_wstr_expression then fails for the same text
    // that has just succeeded.
    EXPECT_EQ(ct_expr_set_evaluator(nullptr), answer_seven);
    EXPECT_EQ(eval_wstr_expression(u"anything", &number), 0);
}
