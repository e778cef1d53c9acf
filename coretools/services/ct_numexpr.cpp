// This module implements the tests for numbers typed as wide text and the
// expression evaluator: the text is turned into postfix order over an
// operator stack, and the postfix sequence is evaluated on a value stack.
// All three stacks are growable arrays freed before the evaluator returns;
// strings live inside the values.

#include "coretools/services/ct_numexpr.h"

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The margin under which two numbers count as the same. Comparisons, min and max use it, and so do
// the tests for a zero base in power() and for the poles of tan. Changing it shifts all of these
// at once.
constexpr double TOLERANCE = 1e-9;
constexpr double PI = 3.14159265358979323846;
constexpr int NAME_MAX_LENGTH = 31;  // a name of 32 characters or more is refused
// Counts each character of the literal, including the point, the exponent letter and its sign.
// read_number() sizes its buffer from it.
constexpr int NUMBER_MAX_LENGTH = 499;

// The zero test comes first so that a scan over blanks stops at the terminator whatever
// btk_iswspace answers for 0.
bool is_blank(char16_t c)
{
    return c != 0 && btk_iswspace(c) != 0;
}

// Accepts ASCII digits only, which lets callers turn a digit into its value by subtracting u'0'.
bool is_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool is_letter(char16_t c)
{
    return c == u'_' || (c != 0 && btk_iswalpha(c) != 0);
}

const char16_t* skip_blanks(const char16_t* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// ---- Operators and functions ---------------------------------------------------

// Operator and function codes.
enum Code : int32_t {
    OP_ADD = 0,
    OP_SUBTRACT = 1,
    OP_MULTIPLY = 2,
    OP_DIVIDE = 3,
    OP_POWER = 4,
    // Lives only on the operator stack, as the marker that a ')' or ',' looks for. It is never
    // emitted, so the evaluation does not need a case for it.
    OP_OPEN = 5,
    OP_NEGATE = 7,
    FN_SIN = 9,
    FN_COS = 10,
    FN_TAN = 11,
    FN_ASIN = 12,
    FN_ACOS = 13,
    FN_ATAN = 14,
    FN_SINH = 15,
    FN_COSH = 16,
    FN_TANH = 17,
    FN_SQRT = 18,
    FN_LOG = 19,
    FN_LN = 20,
    FN_EXP = 21,
    FN_ABS = 22,
    FN_TRUE = 32,
    FN_FALSE = 33,
    FN_PI = 34,
    FN_ITOS = 35,
    FN_ATAN2 = 48,
    FN_MIN = 49,
    FN_MAX = 50,
    FN_IF = 51,
    OP_LESS = 109,
    OP_GREATER = 110,
    OP_LESS_EQUAL = 111,
    OP_GREATER_EQUAL = 112,
    OP_EQUAL = 113,
    OP_NOT_EQUAL = 114,
    OP_AND = 115,
    OP_OR = 116,
    OP_NOT = 117,
};

// An entry with needs_parenthesis false is a constant, which to_postfix() emits directly as a
// value. The others go on the operator stack below their '(' and reach the output once the group
// is closed. The arguments field tells the evaluation how many values to take.
struct Function {
    const char* name;
    Code code;
    int32_t arguments;
    bool needs_parenthesis;
};

const Function s_functions[] = {
    {"itos", FN_ITOS, 1, true},   {"sin", FN_SIN, 1, true},     {"cos", FN_COS, 1, true},
    {"tan", FN_TAN, 1, true},     {"asin", FN_ASIN, 1, true},   {"acos", FN_ACOS, 1, true},
    {"atan2", FN_ATAN2, 2, true}, {"atan", FN_ATAN, 1, true},   {"sinh", FN_SINH, 1, true},
    {"cosh", FN_COSH, 1, true},   {"tanh", FN_TANH, 1, true},   {"sqrt", FN_SQRT, 1, true},
    {"log", FN_LOG, 1, true},     {"ln", FN_LN, 1, true},       {"exp", FN_EXP, 1, true},
    {"abs", FN_ABS, 1, true},     {"true", FN_TRUE, 0, false},  {"false", FN_FALSE, 0, false},
    {"pi", FN_PI, 0, false},      {"min", FN_MIN, 2, true},     {"max", FN_MAX, 2, true},
    {"if", FN_IF, 3, true},
};

// Compares without regard to ASCII case, one table entry at a time. The name is not terminated at
// length, so both ends are checked: "ATAN" matches "atan" but not "atan2", and the order of the
// table does not matter.
const Function* find_function(const char16_t* name, int length)
{
    for (const Function& f : s_functions) {
        int i = 0;
        while (i < length && f.name[i] != 0) {
            char16_t c = name[i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c != char16_t(f.name[i]))
                break;
            ++i;
        }
        // Both must end here. Without the second test "si" would match "sin", and without the
        // first "sine" would.
        if (i == length && f.name[i] == 0)
            return &f;
    }
    return nullptr;
}

// Precedence level, tightest first.
int level_of(int32_t code)
{
    // A smaller number binds tighter. & and | share level 7 and group left to right, so "true |
    // false & false" is (true | false) & false, which is false.
    switch (code) {
    case OP_NEGATE:
    case OP_NOT:
        return 1;
    case OP_POWER:
        return 2;
    case OP_MULTIPLY:
    case OP_DIVIDE:
        return 3;
    case OP_ADD:
    case OP_SUBTRACT:
        return 4;
    case OP_LESS:
    case OP_GREATER:
    case OP_LESS_EQUAL:
    case OP_GREATER_EQUAL:
        return 5;
    case OP_EQUAL:
    case OP_NOT_EQUAL:
        return 6;
    case OP_AND:
    case OP_OR:
        return 7;
    default:
        // Level 0 is below that of the binary operators, so a finished function call is popped
        // before an operator that follows it: in "sqrt(9)^2" the root is taken first, giving 9.
        return 0;  // functions and constants
    }
}

int argument_count(int32_t code)
{
    // The unary operators must be tested first, because they also have a level above 0 and would
    // otherwise be counted as taking two values.
    if (code == OP_NEGATE || code == OP_NOT)
        return 1;
    if (level_of(code) > 0)
        return 2;
    for (const Function& f : s_functions) {
        if (f.code == code)
            return f.arguments;
    }
    return 0;
}

// ---- Postfix sequence ----------------------------------------------------------

// One element of the postfix sequence: a value or an operator code.
struct Item {
    bool is_value;
    int32_t code;
    ct_expr_value value;
};

// The arrays of one evaluation, freed together.
struct Work {
    int32_t* operators = nullptr;  // the operator stack
    Item* output = nullptr;        // the postfix sequence
    ct_expr_value* values = nullptr;

    // Copying is deleted because the destructor frees the arrays, and two copies would free the
    // same ones twice.
    Work() = default;
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    ~Work()
    {
        xar_free(&operators);
        xar_free(&output);
        xar_free(&values);
    }

    bool push_operator(int32_t code)
    {
        return xar_alloc_or_append(&operators, 1, sizeof(int32_t), 16, &code) != nullptr;
    }
    // Needs a stack that is not empty, since the index is count - 1. Callers test has_operators()
    // first.
    int32_t top_operator() const { return operators[xar_count(&operators) - 1]; }
    bool has_operators() const { return xar_count(&operators) > 0; }
    void pop_operator() { xar_shrink(&operators, 1); }

    bool emit_operator(int32_t code)
    {
        Item* item = static_cast<Item*>(xar_alloc_or_extend(&output, 1, sizeof(Item), 16));
        if (item == nullptr)
            return false;
        item->is_value = false;
        item->code = code;
        return true;
    }
    bool emit_value(const ct_expr_value& value)
    {
        Item* item = static_cast<Item*>(xar_alloc_or_extend(&output, 1, sizeof(Item), 16));
        if (item == nullptr)
            return false;
        item->is_value = true;
        item->value = value;
        return true;
    }
    // Moves the top operator to the output.
    bool pop_to_output()
    {
        // The code is copied out before the pop, while its element still belongs to the stack.
        const int32_t code = top_operator();
        pop_operator();
        return emit_operator(code);
    }
};

ct_expr_value real_value(double x)
{
    // Clears the whole value first, so the members that its type does not use hold zeros when it
    // is copied.
    ct_expr_value v{};
    v.type = CT_EXPR_REAL;
    v.real = x;
    return v;
}

ct_expr_value boolean_value(bool b)
{
    ct_expr_value v{};
    v.type = CT_EXPR_BOOLEAN;
    // Stored as exactly 0 or 1, which lets compare() test two booleans by comparing their
    // integers.
    v.integer = b ? 1 : 0;
    return v;
}

// Reads a number at p: digits with an optional point and fraction, or a
// point with digits, then an optional exponent. False for a malformed one.
bool read_number(const char16_t*& p, ct_expr_value* value)
{
    // put() stores at indexes 0 to NUMBER_MAX_LENGTH but keeps counting beyond that, so an
    // overlong literal cannot overrun the buffer and is still noticed by the length test below.
    char text[NUMBER_MAX_LENGTH + 2];
    int length = 0;
    const auto put = [&](char16_t c) {
        if (length <= NUMBER_MAX_LENGTH)
            text[length] = static_cast<char>(c);
        ++length;
    };
    bool digits = false;
    while (is_digit(*p)) {
        put(*p++);
        digits = true;
    }
    if (*p == u'.') {
        put(*p++);
        while (is_digit(*p)) {
            put(*p++);
            digits = true;
        }
    }
    // At least one digit must stand before or after the point: "5." and ".5" pass, a lone "." does
    // not.
    if (!digits)
        return false;
    // Looks ahead so that the letter is taken only when digits follow it. In "2e" or "2e+" the
    // number ends at 2, and the caller then refuses the letter because it is no operator.
    if ((*p == u'e' || *p == u'E') &&
        (is_digit(p[1]) || ((p[1] == u'+' || p[1] == u'-') && is_digit(p[2])))) {
        put(*p++);
        long exponent = 0;
        bool negative = false;
        if (*p == u'+' || *p == u'-') {
            negative = *p == u'-';
            put(*p++);
        }
        while (is_digit(*p)) {
            // Stops growing once it reaches 1000, so a long run of digits cannot overflow. The
            // result is then still far outside the range tested below.
            if (exponent < 1000)
                exponent = exponent * 10 + (*p - u'0');
            put(*p++);
        }
        if (negative)
            exponent = -exponent;
        // This range is narrower than the one in is_wstr_real(): "1e35" passes that test but is
        // malformed as an expression.
        if (exponent < -31 || exponent > 32)
            return false;
    }
    if (length > NUMBER_MAX_LENGTH)
        return false;
    text[length] = 0;
    char* end = nullptr;
    errno = 0;
    double x = std::strtod(text, &end);
    if (end == text)
        x = static_cast<double>(std::strtol(text, nullptr, 10));
    *value = real_value(x);
    return true;
}

// Turns the text into postfix order. CT_EXPR_OK or CT_EXPR_MALFORMED.
int32_t to_postfix(const char16_t* p, Work& work)
{
    // Says which half of the grammar applies at the next token, and so what a '-' means. In "2--3"
    // the first follows an operand and subtracts, while the second stands where an operand is due
    // and negates, giving 5.
    bool expect_operand = true;
    bool first = true;
    // Places an incoming binary operator: pops what binds tighter, or as
    // tight and groups left to right, but never a unary minus for '^'.
    const auto binary = [&](int32_t code) -> bool {
        const int level = level_of(code);
        // For "1+2*3" the '*' finds '+' on the stack, which binds looser, and is pushed above it.
        // The final drain then yields 1 2 3 * +. For "2*3+1" the '+' first sends '*' to the
        // output, giving 2 3 * 1 +.
        while (work.has_operators()) {
            const int32_t top = work.top_operator();
            if (top == OP_OPEN)
                break;
            const int top_level = level_of(top);
            // Leaves the minus waiting below the power, so "-2^2" becomes 2 2 ^ negate, which is
            // -4. A negative base needs parentheses.
            if (top == OP_NEGATE && code == OP_POWER)
                break;
            // An operator of equal level is popped, which groups from the left: "8-3-2" is (8-3)-2
            // = 3. The same holds for '^', so "2^3^2" is (2^3)^2 = 64.
            if (top_level > level || (top_level == level && level <= 1))
                break;
            if (!work.pop_to_output())
                return false;
        }
        return work.push_operator(code);
    };
    // Moves operators to the output up to the nearest '('; false when none.
    const auto close_group = [&]() -> bool {
        while (work.has_operators() && work.top_operator() != OP_OPEN) {
            if (!work.pop_to_output())
                return false;
        }
        // An operator still on the stack here is the '(' that stopped the loop. An empty stack
        // means the ')' or ',' stands outside a group.
        return work.has_operators();
    };

    for (;;) {
        // A backslash is passed over like a blank. The newline is kept out of the skipping because
        // it ends the expression: in "1+2" followed by a newline, what comes after that newline is
        // not read.
        while (*p == u' ' || *p == u'\t' || *p == u'\\' || (is_blank(*p) && *p != u'\n'))
            ++p;
        const char16_t c = *p;
        if (c == 0 || c == u'\n')
            break;
        if (expect_operand) {
            if (c == u'-' || (c == u'!' && p[1] != u'=')) {
                ++p;
                if (!work.push_operator(OP_NEGATE))
                    return CT_EXPR_MALFORMED;
                first = false;
                continue;
            }
            // Logical not is written '~'. The look at the next character keeps "~=" from being
            // taken as a not followed by '='.
            if (c == u'~' && p[1] != u'=') {
                ++p;
                if (!work.push_operator(OP_NOT))
                    return CT_EXPR_MALFORMED;
                first = false;
                continue;
            }
            // A plus sign is accepted once, as the first token of the text, and leaves nothing
            // behind: "+5" is 5, but "(+5)" and "2*+5" are malformed.
            if (c == u'+' && first) {
                ++p;
                first = false;
                continue;
            }
            first = false;
            if (c == u'(') {
                ++p;
                if (!work.push_operator(OP_OPEN))
                    return CT_EXPR_MALFORMED;
                // expect_operand stays true after '(', so "()" is malformed.
                continue;
            }
            ct_expr_value value{};
            if (is_digit(c) || c == u'.') {
                if (!read_number(p, &value) || !work.emit_value(value))
                    return CT_EXPR_MALFORMED;
                expect_operand = false;
                continue;
            }
            if (c == u'"') {
                ++p;
                int length = 0;
                while (*p != u'"') {
                    // Tests the end of the text before each character, so an open quote cannot run
                    // past the terminator. The length test leaves room for the closing zero. There
                    // is no escape character: the next quote ends the string.
                    if (*p == 0 || *p == u'\n' || length == CT_EXPR_STRING_MAX)
                        return CT_EXPR_MALFORMED;
                    value.text[length++] = *p++;
                }
                ++p;
                // The rest of the text is already zero from the initialisation above. compare()
                // needs that, since it compares the whole array and not just up to the terminator.
                value.text[length] = 0;
                value.type = CT_EXPR_STRING;
                if (!work.emit_value(value))
                    return CT_EXPR_MALFORMED;
                expect_operand = false;
                continue;
            }
            if (is_letter(c) && c != u'd' && c != u'D') {
                const char16_t* name = p;
                while (is_letter(*p) || is_digit(*p))
                    ++p;
                // The name is a stretch of the caller's text without a terminator of its own, so
                // its length goes along to find_function().
                const int length = static_cast<int>(p - name);
                if (length > NAME_MAX_LENGTH)
                    return CT_EXPR_MALFORMED;
                const Function* f = find_function(name, length);
                if (f == nullptr)
                    return CT_EXPR_MALFORMED;
                // Constants become operands at once, so an operator must follow. "pi(" is
                // malformed, because '(' is not accepted after an operand.
                if (!f->needs_parenthesis) {
                    const bool ok = f->code == FN_PI ? work.emit_value(real_value(4.0 * std::atan(1.0)))
                                                     : work.emit_value(boolean_value(f->code == FN_TRUE));
                    if (!ok)
                        return CT_EXPR_MALFORMED;
                    expect_operand = false;
                    continue;
                }
                p = skip_blanks(p);
                if (*p != u'(')
                    return CT_EXPR_MALFORMED;
                ++p;
                // The function goes below its '('. When the ')' removes the '(', the function is
                // left on top, and it is emitted after its arguments by the next operator, ')' ,
                // ',' or the end of the text.
                if (!work.push_operator(f->code) || !work.push_operator(OP_OPEN))
                    return CT_EXPR_MALFORMED;
                continue;
            }
            return CT_EXPR_MALFORMED;  // '*', '+', ',', '/', '^', ')' or anything else
        }

        // An operand came last: an operator, ')' or ',' must follow.
        int32_t code = -1;
        // Two operands in a row have no implied multiplication: "2(3)" and "2 3" both end in the
        // default case.
        switch (c) {
        case u'+': code = OP_ADD; ++p; break;
        case u'-': code = OP_SUBTRACT; ++p; break;
        case u'*': code = OP_MULTIPLY; ++p; break;
        case u'/': code = OP_DIVIDE; ++p; break;
        case u'^': code = OP_POWER; ++p; break;
        case u'&': code = OP_AND; ++p; break;
        case u'|': code = OP_OR; ++p; break;
        case u'<':
            // Two-character operators are tried first and '<' alone is what remains, so "1<-2" is
            // read as '<' followed by a negation.
            code = p[1] == u'=' ? OP_LESS_EQUAL : p[1] == u'>' ? OP_NOT_EQUAL : OP_LESS;
            p += code == OP_LESS ? 1 : 2;
            break;
        case u'>':
            code = p[1] == u'=' ? OP_GREATER_EQUAL : OP_GREATER;
            p += code == OP_GREATER ? 1 : 2;
            break;
        // "=<" and "=>" are accepted as other spellings of "<=" and ">=". A single '=' is
        // malformed.
        case u'=':
            if (p[1] == u'=')
                code = OP_EQUAL;
            else if (p[1] == u'<')
                code = OP_LESS_EQUAL;
            else if (p[1] == u'>')
                code = OP_GREATER_EQUAL;
            else
                return CT_EXPR_MALFORMED;
            p += 2;
            break;
        case u'!':
        case u'~':
            if (p[1] != u'=')
                return CT_EXPR_MALFORMED;
            code = OP_NOT_EQUAL;
            p += 2;
            break;
        case u')':
            ++p;
            if (!close_group())
                return CT_EXPR_MALFORMED;
            // Drops the '(' itself. expect_operand stays false, since the closed group now stands
            // as one operand.
            work.pop_operator();
            continue;
        case u',':
            ++p;
            // Completes the argument before the comma but leaves the '(' in place for the next
            // comma or the ')'. The number of arguments is not checked here.
            if (!close_group())
                return CT_EXPR_MALFORMED;
            expect_operand = true;
            continue;
        default:
            return CT_EXPR_MALFORMED;
        }
        if (!binary(code))
            return CT_EXPR_MALFORMED;
        expect_operand = true;
    }
    // Catches an empty text, and one that stops after an operator, such as "2+".
    if (expect_operand)
        return CT_EXPR_MALFORMED;
    while (work.has_operators()) {
        // A '(' left at this point was never closed, as in "(1+2".
        if (work.top_operator() == OP_OPEN || !work.pop_to_output())
            return CT_EXPR_MALFORMED;
    }
    return CT_EXPR_OK;
}

// ---- Evaluation ----------------------------------------------------------------

bool is_number(const ct_expr_value& v)
{
    return v.type == CT_EXPR_REAL || v.type == CT_EXPR_INTEGER;
}

double number_of(const ct_expr_value& v)
{
    return v.type == CT_EXPR_INTEGER ? static_cast<double>(v.integer) : v.real;
}

bool nearly_equal(double a, double b)
{
    // The bound itself is excluded: numbers exactly TOLERANCE apart are different.
    return std::fabs(a - b) < TOLERANCE;
}

double radians(double degrees)
{
    return degrees * PI / 180.0;
}

double degrees(double radians_value)
{
    return radians_value * 180.0 / PI;
}

// Works out the size of the result from logarithms before calling std::pow, so that a result too
// large gives CT_EXPR_RANGE and one too small gives 0.
int32_t power(double a, double b, double* result)
{
    // Handles a base that counts as zero before its logarithm is taken, which would be minus
    // infinity at 0.
    if (std::fabs(a) < TOLERANCE) {
        if (std::fabs(b) < TOLERANCE)
            return CT_EXPR_RANGE;
        *result = 0;
        return CT_EXPR_OK;
    }
    const double magnitude = std::fabs(a);
    // The product is the size of the natural logarithm of the result. 10^37 gives about 2.3026 *
    // 37 = 85.2 and is out of range, while 10^36 gives about 82.9 and is computed. 10^-37 has the
    // same product but a tiny result, so it becomes 0.
    if (std::fabs(std::log(magnitude)) * std::fabs(b) > 85) {
        const bool huge = (magnitude > 1 && b > 0) || (magnitude < 1 && b < 0);
        if (huge)
            return CT_EXPR_RANGE;
        *result = 0;
        return CT_EXPR_OK;
    }
    // std::pow gets the magnitude and the sign is set from the parity of the exponent: (-2)^3 is
    // -8 and (-2)^2 is 4. An exponent more than 1e-4 from a whole number, as in (-2)^0.5, has no
    // real result here.
    if (a < 0) {
        const double whole = std::round(b);
        if (std::fabs(b - whole) > 1e-4)
            return CT_EXPR_RANGE;
        const double r = std::pow(magnitude, b);
        *result = std::fmod(std::fabs(whole), 2.0) == 1.0 ? -r : r;
        return CT_EXPR_OK;
    }
    *result = std::pow(a, b);
    return CT_EXPR_OK;
}

// The decimal digits of the number rounded half up, '-' first when negative.
void integer_text(double x, char16_t* out)
{
    int length = 0;
    if (std::fabs(x) >= TOLERANCE) {
        if (x < 0)
            out[length++] = u'-';
        // Rounds the magnitude, with the sign already written, so 12.5 gives "13" and -12.5 gives
        // "-13".
        const double rounded = std::floor(std::fabs(x) + 0.5);
        // The upper bound keeps the conversion to uint32_t in range and the digits to ten at most,
        // well within the buffer.
        if (rounded >= 1 && rounded < 2147483648.0) {
            char digits[16];
            int n = 0;
            // Yields the lowest digit first, 305 as 5, 0, 3, which is why the loop after it copies
            // them backwards.
            for (uint32_t v = static_cast<uint32_t>(rounded); v != 0; v /= 10)
                digits[n++] = static_cast<char>('0' + v % 10);
            while (n > 0)
                out[length++] = static_cast<char16_t>(digits[--n]);
        }
    }
    out[length] = 0;
}

int32_t compare(int32_t code, const ct_expr_value& a, const ct_expr_value& b, ct_expr_value* result)
{
    // Equality works for two numbers, two strings or two booleans. A mixed pair such as 1 == "1"
    // is a range error, not false.
    if (code == OP_EQUAL || code == OP_NOT_EQUAL) {
        bool equal;
        if (is_number(a) && is_number(b))
            equal = nearly_equal(number_of(a), number_of(b));
        else if (a.type == CT_EXPR_STRING && b.type == CT_EXPR_STRING)
            equal = std::memcmp(a.text, b.text, sizeof a.text) == 0;
        else if (a.type == CT_EXPR_BOOLEAN && b.type == CT_EXPR_BOOLEAN)
            equal = a.integer == b.integer;
        else
            return CT_EXPR_RANGE;
        *result = boolean_value(code == OP_EQUAL ? equal : !equal);
        return CT_EXPR_OK;
    }
    // Ordering is for numbers only. "1<2<3" therefore fails: the first comparison gives a boolean,
    // which cannot be compared with 3.
    if (!is_number(a) || !is_number(b))
        return CT_EXPR_RANGE;
    const double x = number_of(a);
    const double y = number_of(b);
    // Closeness outranks the raw order: with numbers 1e-10 apart, '<' and '>' are both false, and
    // '<=' and '>=' are both true.
    const bool equal = nearly_equal(x, y);
    bool answer = false;
    switch (code) {
    case OP_LESS: answer = x < y && !equal; break;
    case OP_GREATER: answer = x > y && !equal; break;
    case OP_LESS_EQUAL: answer = x < y || equal; break;
    default: answer = x > y || equal; break;
    }
    *result = boolean_value(answer);
    return CT_EXPR_OK;
}

// Applies one operator or function to its arguments (args[0] first).
int32_t apply(int32_t code, const ct_expr_value* args, ct_expr_value* result)
{
    switch (code) {
    case OP_ADD:
        // Two strings are joined. A string with a number falls through to the numeric part and is
        // refused there.
        if (args[0].type == CT_EXPR_STRING && args[1].type == CT_EXPR_STRING) {
            ct_expr_value joined{};
            joined.type = CT_EXPR_STRING;
            int length = 0;
            bool cut = false;
            for (const ct_expr_value* part : {&args[0], &args[1]}) {
                for (const char16_t* q = part->text; *q != 0; ++q) {
                    // Reached only when another character is still to be copied, so a joined
                    // string of exactly CT_EXPR_STRING_MAX characters is accepted.
                    if (length == CT_EXPR_STRING_MAX) {
                        cut = true;
                        break;
                    }
                    joined.text[length++] = *q;
                }
            }
            joined.text[length] = 0;
            *result = joined;
            return cut ? CT_EXPR_RANGE : CT_EXPR_OK;
        }
        break;
    case OP_AND:
    case OP_OR:
        // Both sides have been evaluated by now, so there is no short cut: an error on the right
        // fails the expression even when the left side settles the answer.
        if (args[0].type != CT_EXPR_BOOLEAN || args[1].type != CT_EXPR_BOOLEAN)
            return CT_EXPR_RANGE;
        *result = boolean_value(code == OP_AND ? (args[0].integer && args[1].integer)
                                               : (args[0].integer || args[1].integer));
        return CT_EXPR_OK;
    case OP_NOT:
        if (args[0].type != CT_EXPR_BOOLEAN)
            return CT_EXPR_RANGE;
        *result = boolean_value(!args[0].integer);
        return CT_EXPR_OK;
    case OP_LESS:
    case OP_GREATER:
    case OP_LESS_EQUAL:
    case OP_GREATER_EQUAL:
    case OP_EQUAL:
    case OP_NOT_EQUAL:
        return compare(code, args[0], args[1], result);
    // Chooses between two finished values, not between two branches to run: "if(1<2, 5, 1/0)" is a
    // range error, because 1/0 is evaluated first. The two values may differ in type.
    case FN_IF:
        if (args[0].type != CT_EXPR_BOOLEAN)
            return CT_EXPR_RANGE;
        *result = args[0].integer ? args[1] : args[2];
        return CT_EXPR_OK;
    default:
        break;
    }

    // Everything else takes numbers only.
    const int count = argument_count(code);
    for (int i = 0; i < count; ++i) {
        if (!is_number(args[i]))
            return CT_EXPR_RANGE;
    }
    const double x = count > 0 ? number_of(args[0]) : 0;
    const double y = count > 1 ? number_of(args[1]) : 0;
    double r = 0;
    switch (code) {
    case OP_ADD: r = x + y; break;
    case OP_SUBTRACT: r = x - y; break;
    case OP_MULTIPLY: r = x * y; break;
    case OP_DIVIDE:
        // Refuses only an exact zero. A tiny divisor is used as it is.
        if (y == 0)
            return CT_EXPR_RANGE;
        r = x / y;
        break;
    case OP_POWER:
        if (int32_t rc = power(x, y, &r); rc != CT_EXPR_OK)
            return rc;
        break;
    case OP_NEGATE: r = -x; break;
    case FN_ABS: r = std::fabs(x); break;
    case FN_SIN: r = std::sin(radians(x)); break;
    case FN_COS: r = std::cos(radians(x)); break;
    case FN_TAN: {
        // The distance from 90 degrees, modulo 180. For 270 it is 180, which wraps to 0. An angle
        // just short of a pole gives a remainder close to 180, hence the second test. std::tan
        // would return a huge finite number there, because the angle in radians is not exact.
        const double from_pole = std::fmod(std::fabs(x - 90.0), 180.0);
        if (from_pole < TOLERANCE || 180.0 - from_pole < TOLERANCE)
            return CT_EXPR_RANGE;
        r = std::tan(radians(x));
        break;
    }
    case FN_ASIN:
    case FN_ACOS:
        if (x < -1 || x > 1)
            return CT_EXPR_RANGE;
        r = degrees(code == FN_ASIN ? std::asin(x) : std::acos(x));
        break;
    case FN_ATAN: r = degrees(std::atan(x)); break;
    case FN_ATAN2:
        // The first argument is the vertical one, as in std::atan2, so atan2(1, 0) is 90 degrees.
        r = std::fabs(x) < TOLERANCE && std::fabs(y) < TOLERANCE ? 0 : degrees(std::atan2(x, y));
        break;
    case FN_SINH:
    case FN_COSH:
    case FN_TANH:
        // Keeps the exponentials inside sinh and cosh within e^85, the same limit that power()
        // sets.
        if (std::fabs(x) > 85)
            return CT_EXPR_RANGE;
        r = code == FN_SINH ? std::sinh(x) : code == FN_COSH ? std::cosh(x) : std::tanh(x);
        break;
    case FN_SQRT:
        if (x < 0)
            return CT_EXPR_RANGE;
        r = std::sqrt(x);
        break;
    case FN_LOG:
    case FN_LN:
        if (x <= 0)
            return CT_EXPR_RANGE;
        r = code == FN_LOG ? std::log10(x) : std::log(x);
        break;
    case FN_EXP:
        if (std::fabs(x) > 1 && std::fabs(std::log(std::fabs(x))) > 85)
            return CT_EXPR_RANGE;
        r = std::exp(x);
        break;
    // The second argument must be smaller by more than TOLERANCE to be chosen. Otherwise the first
    // is returned unchanged, and max below works the same way.
    case FN_MIN: r = y < x - TOLERANCE ? y : x; break;
    case FN_MAX: r = y > x + TOLERANCE ? y : x; break;
    // Returns from inside the switch because its result is a string, while the other cases leave a
    // number in r.
    case FN_ITOS: {
        ct_expr_value text{};
        text.type = CT_EXPR_STRING;
        integer_text(x, text.text);
        *result = text;
        return CT_EXPR_OK;
    }
    default:
        return CT_EXPR_MALFORMED;
    }
    *result = real_value(r);
    return CT_EXPR_OK;
}

int32_t evaluate_postfix(Work& work, ct_expr_value* result)
{
    const int32_t items = xar_count(&work.output);
    // Walks the sequence once. For "2*(3+4)" the items are 2 3 4 + *: the values grow to 2 3 4,
    // the '+' makes them 2 7, and the '*' leaves 14.
    for (int32_t i = 0; i < items; ++i) {
        const Item& item = work.output[i];
        if (item.is_value) {
            if (xar_alloc_or_append(&work.values, 1, sizeof(ct_expr_value), 16, &item.value) == nullptr)
                return CT_EXPR_MALFORMED;
            continue;
        }
        const int count = argument_count(item.code);
        const int32_t held = xar_count(&work.values);
        // Without this test the argument pointer below would start before the array, for example
        // in "min(1)".
        if (held < count)
            return CT_EXPR_MALFORMED;
        ct_expr_value answer{};
        // The arguments are read in place at the top of the value stack, first argument lowest.
        // The answer goes to a local, and the stack is shrunk only afterwards, so apply() does not
        // overwrite what it reads.
        const int32_t rc = apply(item.code, work.values + (held - count), &answer);
        if (rc != CT_EXPR_OK)
            return rc;
        if (count > 0)
            xar_shrink(&work.values, count);
        if (xar_alloc_or_append(&work.values, 1, sizeof(ct_expr_value), 16, &answer) == nullptr)
            return CT_EXPR_MALFORMED;
    }
    // More than one value remains when a group or call holds too many, as in "min(1,2,3)".
    if (xar_count(&work.values) != 1)
        return CT_EXPR_MALFORMED;
    *result = work.values[0];
    return CT_EXPR_OK;
}

// Null until the first evaluation or the first call of ct_expr_set_evaluator(), and not null after
// that.
ct_expr_eval_fn* s_evaluator = nullptr;

// 1 and the number when the process-wide evaluator gives a real or integer.
int evaluate_number(const char16_t* text, double* number)
{
    if (text == nullptr)
        return 0;
    if (s_evaluator == nullptr)
        s_evaluator = ct_expr_evaluate;
    ct_expr_value value{};
    // A string or boolean result counts as a failure, so "1<2" evaluates but is not a number.
    if (s_evaluator(text, &value) != CT_EXPR_OK || !is_number(value))
        return 0;
    *number = number_of(value);
    return 1;
}

// Reads decimal digits into *value (saturating); the position after them.
const char* read_int(const char* p, int* value)
{
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // One more digit may be added while the value is still within INT_MAX, which long long
        // holds easily. Later digits are passed over but still consumed, so the returned position
        // is right.
        if (v <= INT_MAX)
            v = v * 10 + (*p - '0');
        ++p;
    }
    *value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    return p;
}

// The denominator after a '/': optional blanks, then digits that run to
// the end of the text and are not zero.
bool read_denominator(const char* p, int* denominator)
{
    while (*p == ' ')
        ++p;
    if (!(*p >= '0' && *p <= '9'))
        return false;
    p = read_int(p, denominator);
    // Requires the end of the text directly after the digits, so the caller must have trimmed
    // trailing blanks. A zero may already be stored when this answers false, so the output counts
    // only on true.
    return *p == 0 && *denominator != 0;
}

}  // namespace

int32_t ct_expr_evaluate(const char16_t* text, ct_expr_value* value)
{
    if (text == nullptr || value == nullptr)
        return CT_EXPR_MALFORMED;
    Work work;
    int32_t rc = to_postfix(text, work);
    // The result is built in a local and copied out only on success, which is what leaves the
    // caller's value untouched on an error.
    ct_expr_value answer{};
    if (rc == CT_EXPR_OK)
        rc = evaluate_postfix(work, &answer);
    if (rc == CT_EXPR_OK)
        *value = answer;
    return rc;
}

ct_expr_eval_fn* ct_expr_set_evaluator(ct_expr_eval_fn* evaluator)
{
    // Null is reported as the built-in evaluator, so a caller can always pass the returned pointer
    // back to restore the earlier state.
    ct_expr_eval_fn* previous = s_evaluator != nullptr ? s_evaluator : ct_expr_evaluate;
    s_evaluator = evaluator != nullptr ? evaluator : ct_expr_evaluate;
    return previous;
}

int is_wstr_integer(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    const char16_t* p = skip_blanks(text);
    if (*p == u'+' || *p == u'-')
        ++p;
    // The digit must follow the sign directly, so "- 5" is refused. The number of digits is not
    // limited, and a 1 does not mean that the number fits an int.
    if (!is_digit(*p))
        return 0;
    while (is_digit(*p))
        ++p;
    p = skip_blanks(p);
    return *p == 0 ? 1 : 0;
}

int is_wstr_real(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    const char16_t* p = skip_blanks(text);
    if (*p == u'+' || *p == u'-')
        ++p;
    if (!is_digit(*p) && *p != u'.')
        return 0;
    int digits = 0;
    while (is_digit(*p)) {
        ++p;
        ++digits;
    }
    if (*p == u'.') {
        ++p;
        // The point may end the mantissa when digits came before it: "5." and "5.e3" pass, "." and
        // ".e3" do not.
        if (*p == u'e' || *p == u'E' || *p == 0 || is_blank(*p)) {
            if (digits == 0)
                return 0;
        } else {
            if (!is_digit(*p))
                return 0;
            while (is_digit(*p))
                ++p;
        }
    }
    bool has_exponent = false;
    int exponent = 0;
    if (*p == u'e' || *p == u'E') {
        has_exponent = true;
        ++p;
        // The sign is skipped without being kept, so the limit at the end applies to both
        // directions: "1e-39" is refused just like "1e39".
        if (*p == u'+' || *p == u'-')
            ++p;
        if (!is_digit(*p))
            return 0;
        for (int kept = 0; is_digit(*p); ++p) {
            // Only the first three digits are added up, which holds the value at 999 or less
            // however many digits follow.
            if (kept++ < 3)
                exponent = exponent * 10 + (*p - u'0');
        }
    }
    p = skip_blanks(p);
    if (*p != 0)
        return 0;
    return !has_exponent || exponent <= 38 ? 1 : 0;
}

int parse_wstr_fraction(const char16_t* text, int* whole, int* numerator, int* denominator)
{
    if (text == nullptr)
        return 0;
    // A narrow copy: any unit that is not plain ASCII ends the number parts.
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    char* copy = static_cast<char*>(getmem(length + 1));
    if (copy == nullptr)
        return 0;
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        // Tabs and line breaks become plain blanks, so the code below tests for ' ' alone. Units
        // outside ASCII become a character that matches neither a digit, a sign, a blank nor '/',
        // so the parse stops on them.
        copy[i] = c >= 9 && c <= 13 ? ' ' : c < 128 ? static_cast<char>(c) : '\x7f';
    }
    copy[length] = 0;
    // Trailing blanks go now because the branches below take the terminator as the end of the
    // number.
    while (length > 0 && copy[length - 1] == ' ')
        copy[--length] = 0;

    int result = 0;
    int w = 0, n = 0, d = 1;
    const char* p = copy;
    while (*p == ' ')
        ++p;
    // Runs once. Each break leads to the single freemem below, with result still 0 unless a form
    // was recognised.
    do {
        if (*p == 0 || *p == '/')
            break;
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
            while (*p == ' ')
                ++p;
        }
        if (!(*p >= '0' && *p <= '9'))
            break;
        int first = 0;
        p = read_int(p, &first);
        // Refuses a number that runs straight into something else, such as "3x" or "1.5".
        if (*p != 0 && *p != ' ' && *p != '/')
            break;
        const char* after = p;
        while (*after == ' ')
            ++after;
        if (*after == 0) {  // a whole number
            w = negative ? -first : first;
            n = 0;
            d = 1;
            result = 1;
            break;
        }
        if (*after == '/') {  // a simple fraction
            if (!read_denominator(after + 1, &d))
                break;
            w = 0;
            // With no whole part the numerator carries the sign: "-3/4" gives 0, -3, 4. Negating
            // cannot overflow, since read_int() returns 0 to INT_MAX.
            n = negative ? -first : first;
            result = 1;
            break;
        }
        if (!(*after >= '0' && *after <= '9'))
            break;
        // A mixed fraction: whole, numerator, '/', denominator.
        after = read_int(after, &n);
        if (*after != ' ' && *after != '/')
            break;
        while (*after == ' ')
            ++after;
        if (*after != '/' || !read_denominator(after + 1, &d))
            break;
        // Only the whole part takes the sign: "-1 3/4" gives -1, 3, 4, and the caller has to apply
        // the sign to the fraction as well.
        w = negative ? -first : first;
        result = 1;
    } while (false);
    freemem(copy);
    // The outputs are written together and only on success. The locals may hold a partial parse,
    // even a zero denominator, when result is 0.
    if (result) {
        if (whole != nullptr)
            *whole = w;
        if (numerator != nullptr)
            *numerator = n;
        if (denominator != nullptr)
            *denominator = d;
    }
    return result;
}

int is_wstr_fraction(const char16_t* text)
{
    return parse_wstr_fraction(text, nullptr, nullptr, nullptr);
}

int is_wstr_expression(const char16_t* text)
{
    double ignored = 0;
    return evaluate_number(text, &ignored);
}

int eval_wstr_expression(const char16_t* text, double* value)
{
    double number = 0;
    // Evaluates into a local so that the caller's value stays as it was on failure.
    if (!evaluate_number(text, &number))
        return 0;
    if (value != nullptr)
        *value = number;
    return 1;
}

int16_t wstr_to_short(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    const char16_t* p = text;
    bool negative = false;
    if (*p == u'-') {
        negative = true;
        ++p;
    }
    // A leading zero is refused, so "007" gives 0. Blanks and a plus sign are turned away by the
    // digit test in the loop.
    if (*p == 0 || *p >= 128 || *p == u'0')
        return 0;
    long value = 0;
    for (; *p != 0; ++p) {
        if (!is_digit(*p))
            return 0;
        value = value * 10 + (*p - u'0');
        // Allows one more than the largest int16 so that "-32768" gets through, and stops long
        // texts before the sum can overflow. An unsigned "32768" passes here and is refused by the
        // final range test.
        if (value > 32768)
            return 0;
    }
    if (negative)
        value = -value;
    return value >= -32768 && value <= 32767 ? static_cast<int16_t>(value) : 0;
}
