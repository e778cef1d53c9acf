/*
 * Checks the printf family: byte, wide and stream output, positional arguments, truncation, and
 * the reports for malformed formats and overlapping buffers. Fixed tables pin the spellings,
 * including those that differ from the C library, and random comparisons then hold the engine
 * against the C library, the direct path against the directive records, and the wide engine
 * against the byte engine. Strict mode and the abort hook are process-wide state, so the tests
 * that set them do their work in child processes. The Differential class supplies directives and
 * values from a fixed seed, so a failure can be repeated.
 */
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "tests/support/fresh_process.h"
#include "tests/support/saved_env.h"
#include "zarevud/rtlcore/btk_libsctx.h"

namespace {

struct Printed {
    std::string text;
    int result;
};

Printed format(const char* fmt, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, fmt);
    int result = btk_vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    // The text is copied into the string before the buffer goes out of scope. It ends at the first
    // terminator, while the result is the count that the engine reported.
    return {buffer, result};
}

std::string text(const char* fmt, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, fmt);
    // The result is dropped, so a test that also cares about the count uses format instead.
    btk_vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return buffer;
}

std::u16string wide_text(const char16_t* fmt, ...)
{
    char16_t buffer[512];
    va_list args;
    va_start(args, fmt);
    // The limit counts 16-bit units, not bytes.
    btk_vswprintf(buffer, 512, fmt, args);
    va_end(args);
    return buffer;
}

struct Case {
    // This is finished text: the rows are formatted while a table is being built, and expect_cases
    // merely compares them afterwards.
    std::string got;
    const char* want;
};

void expect_cases(const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        // The format itself is not kept in a row, so the index, counted from 0, is the way to find
        // a failing one.
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

TEST(BtkPrintf, IntegerDirectives)
{
    // Size modifiers cut the value: 300 as %hhd is 300 - 256 = 44. A precision switches the zero
    // flag off, and a left-justify flag beats it. A negative '*' width means left-justified, so -4
    // pads 7 on the right to four places. In "%8.-5d" the minus after the point also justifies
    // left, while 5 stays the precision. "%5%" is an invalid directive and leaves the whole output
    // empty.
    const Case cases[] = {
        {text("%d", 0), "0"},
        {text("%d", INT_MIN), "-2147483648"},
        {text("%u", 4294967295u), "4294967295"},
        {text("%ld", LONG_MIN), "-9223372036854775808"},
        {text("%lu", ULONG_MAX), "18446744073709551615"},
        {text("%lld %llx", -1LL, 0xfedcba9876543210ULL), "-1 fedcba9876543210"},
        {text("%hhd", 300), "44"},
        {text("%hu", -1), "65535"},
        {text("%Id|%I32d|%I64d|%zd|%jd|%td", 1, 2, (int64_t)1 << 40, (size_t)3, (intmax_t)4, (ptrdiff_t)5),
         "1|2|1099511627776|3|4|5"},
        {text("%D|%O", -5, 8), "-5|10"},
        {text("%#x", 0), "0"},
        {text("%#o", 8), "010"},
        {text("%.0d|", 0), "|"},
        {text("%#.0o", 0), "0"},
        {text("%#06x", 255), "0x00ff"},
        {text("%#X", 255), "0XFF"},
        {text("%+d|% d|% +d|%+ d|%+u", 5, 5, 5, 5, 5), "+5| 5|+5|+5|5"},
        {text("%-05d|", 5), "5    |"},
        {text("%08.3d", 5), "     005"},
        {text("%8.-5d|", 42), "00042   |"},
        {text("%*d|", -4, 7), "7   |"},
        {text("%p|%p", (void*)nullptr, (void*)0x1a2b), "0x0|0x1a2b"},
        {text("%5%|%%"), ""},
        {text("100%%"), "100%"},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Bare integer directives print straight into the buffer: every digit
// count, both ends of the range and every cut of the buffer as the C library.
TEST(BtkPrintf, BareIntegerDirectivesMatchTheCLibrary)
{
    // The values lie around the powers of ten, where the number of digits changes, and at both
    // ends of the int range. The last one is negative as int and fills all eight hexadecimal
    // digits.
    const int values[] = {0, 7, 9, 10, 99, 100, 999, 1000, 65535, 123456789, 1000000000, -1, -10, -99,
                          INT_MIN, INT_MAX, static_cast<int>(0xdeadbeefu)};
    const char* formats[] = {"%d", "%i", "%u", "%x", "%X", "<%d>", "%x-%d-%u"};
    // Size 0 stores nothing, 1 has room for the terminator alone, 2 and 5 cut the longer results,
    // and 64 holds the longest.
    const size_t sizes[] = {0, 1, 2, 5, 64};
    for (const char* fmt : formats) {
        for (int value : values) {
            for (size_t size : sizes) {
                char mine[64];
                char theirs[64];
                // Both buffers start with the same filler and are compared whole, so a write
                // beyond the given size or behind the terminator shows up too.
                std::memset(mine, '#', sizeof mine);
                std::memset(theirs, '#', sizeof theirs);
                // The last format takes three values; printf ignores the surplus arguments of the
                // others.
                const int mine_result = btk_snprintf(mine, size, fmt, value, value, value);
                const int their_result = std::snprintf(theirs, size, fmt, value, value, value);
                SCOPED_TRACE(std::string(fmt) + " " + std::to_string(value) + " size " + std::to_string(size));
                EXPECT_EQ(mine_result, their_result);
                EXPECT_EQ(std::string(mine, sizeof mine), std::string(theirs, sizeof theirs));
            }
        }
    }
}

TEST(BtkPrintf, StringAndCharacterDirectives)
{
    const char16_t wide[] = u"wide";
    // This is the first half of a surrogate pair with no second half, so it cannot be converted.
    const char16_t unpaired[] = {0xd800, 0};
    // A precision does not shorten "(null)", and the zero flag pads strings with zeros. %c keeps
    // the low byte, so 'y' + 256 prints y. %pd turns the bar of "a/b|c" into a slash, and %pf
    // prints nothing for null where %s prints "(null)".
    const Case cases[] = {
        {text("%s|%.2s", "abc", "abc"), "abc|ab"},
        {text("%s|%.2s", (char*)nullptr, (char*)nullptr), "(null)|(null)"},
        {text("%05s", "ab"), "000ab"},
        {text("%-4s|%4s", "ab", "ab"), "ab  |  ab"},
        {text("%.*s", 3, "abcdef"), "abc"},
        {text("%c%c", 'x', 'y' + 256), "xy"},
        {text("%ls|%S|%ws|%.2ls", wide, wide, wide, wide), "wide|wide|wide|wi"},
        {text("[%3ls]", unpaired), "[   ]"},  // a string that cannot be converted pads to its width
        {text("%lc|%C|%-3lc|", (int)u'y', (int)u'z', 0xd800), "y|z|   |"},
        {text("%hs", "narrow"), "narrow"},
        {text("%pd", "a/b|c"), "a/b/c"},
        {text("%pf|", (char*)nullptr), "|"},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(BtkPrintf, FloatingPointDirectives)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Several spellings differ from the C library. 0.5 at no places gives 1, although 2.5 still
    // goes to the even 2. "%.f" takes the default of six places, not none. Zero shows no sign, and
    // neither does -1e-31 under %f, yet the same value keeps it under "%.35f", where its digits
    // appear. Infinity accepts zero padding. 2.675 prints as 2.67 because the nearest double lies
    // just below the written value.
    const Case cases[] = {
        {text("%.20e", 0.1), "1.00000000000000005551e-01"},
        {text("%.17g", 0.1), "0.10000000000000001"},
        {text("%.0f|%.0f|%.0f", 0.5, 1.5, 2.5), "1|2|2"},
        {text("%.2f|%.1f", 2.675, 0.25), "2.67|0.2"},
        {text("%f", 1000000000000000.875), "1000000000000000.875000"},
        {text("%.0f", 1000000000000000.875), "1000000000000001"},
        {text("%f", 1e20), "100000000000000000000.000000"},
        {text("%e|%.3e", 1e308, 9.9995), "1.000000e+308|9.999e+00"},
        {text("%g|%g|%g|%g", 100000.0, 1000000.0, 0.0001, 0.00001), "100000|1e+06|0.0001|1e-05"},
        {text("%.f", 1.5), "1.500000"},
        {text("%e|%g", 1e-40, -1e-40), "1.000000e-40|-1e-40"},
        {text("%e", 0.0), "0.000000e+00"},
        {text("%f|%f|%g", -0.0, -1e-31, -0.0), "0.000000|0.000000|0"},
        {text("%.35f", -1e-31), "-0.00000000000000000000000000000010000"},
        {text("%E|%+f|%5.1f|%05f", -inf, nan, inf, inf), "-INF|+nan|  inf|00inf"},
        {text("%F|%G", nan, inf), "NAN|INF"},
        {text("%#.0f|%#.0e|%#g", 3.0, 3.0, 1.0), "3.|3.e+00|1.00000"},
        {text("%.*f", -1, 1.0), "1.000000"},
        {text("%+08.2f|%-8.1e|", 1.5, -2.25), "+0001.50|-2.2e+00|"},
        {text("%Lf|%lf", 1.25, 1.25), "1.250000|1.250000"},
        {text("%.3g|%.0g|%#.3g", 1234.5, 0.5, 0.0001), "1.23e+03|0.5|0.000100"},
        {text("%e", 4.9406564584124654e-324), "4.940656e-324"},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(BtkPrintf, ResultsAndTruncation)
{
    // An invalid directive takes the literal in front of it away, so "abc" is lost here. Further
    // down "x=5" survives because a valid directive had already completed it, while the ", "
    // behind it is lost.
    Printed p = format("abc%");
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.result, 0);
    p = format("abc%q");
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.result, 0);
    p = format("x=%d, %q tail", 5);
    EXPECT_EQ(p.text, "x=5");
    EXPECT_EQ(p.result, 3);

    char small[8] = "zzzzzzz";
    // The result is the full length of 5, although the buffer took three digits and the
    // terminator.
    EXPECT_EQ(btk_snprintf(small, 4, "%d", 12345), 5);
    EXPECT_STREQ(small, "123");
    EXPECT_EQ(btk_snprintf(small, 0, "%d", 12345), 5);
    EXPECT_STREQ(small, "123");  // size 0 stores nothing, not even a terminator
    // A null buffer is accepted with size 0 to measure the output: "abc-42" has 6 characters.
    EXPECT_EQ(btk_snprintf(nullptr, 0, "%s-%d", "abc", 42), 6);
    errno = 0;
    // A null buffer with a nonzero size is refused and sets errno.
    EXPECT_EQ(btk_snprintf(nullptr, 3, "x"), -1);
    EXPECT_EQ(errno, EINVAL);

    // a multibyte character is cut where the room ends
    EXPECT_EQ(btk_snprintf(small, 3, "a\xc3\xa9z"), 4);
    EXPECT_STREQ(small, "a\xc3");

    char big[64];
    EXPECT_EQ(btk_sprintf(big, "%s=%05.1f", "pi", 3.14159), 8);
    EXPECT_STREQ(big, "pi=003.1");
}

TEST(BtkPrintf, PositionalArguments)
{
    // Directives without a position take arguments from the first one on, whatever positions came
    // before: "%2$s %d %s" prints argument 2, then 1, then 2 again. Widths and precisions may name
    // a position too, so "%1$*2$d" prints argument 1 in a width taken from argument 2.
    const Case cases[] = {
        {text("%2$s %1$d", 7, "x"), "x 7"},
        {text("%1$d %1$d", 9), "9 9"},
        {text("%2$d", 1, 2), "2"},
        {text("%2$s %d %s", 7, "a"), "a 7 a"},
        {text("%1$*2$d|", 5, 4), "   5|"},
        {text("%1$.*2$f", 3.14159, 2), "3.14"},
        {text("%3$s%2$s%1$s", "a", "b", "c"), "cba"},
        {text("%12$d %11$d %10$d %9$d %8$d %7$d %6$d %5$d %4$d %3$d %2$d %1$d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
              12),
         "12 11 10 9 8 7 6 5 4 3 2 1"},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));

    // a directive waiting for a later position is dropped with an invalid one
    Printed p = format("a%2$d b%1$d %q", 1, 2);
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.result, 0);
}

TEST(BtkPrintf, ManyDirectivesAndArguments)
{
    std::string fmt;
    std::string want;
    // The format and the expected text grow together, so both hold the numbers 0 to 39, which the
    // call below must pass in the same order.
    for (int i = 0; i < 40; i++) {
        fmt += "%d,";
        want += std::to_string(i) + ",";
    }
    EXPECT_EQ(text(fmt.c_str(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                   24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39),
              want);
    // twenty directives waiting for the last argument before any prints
    EXPECT_EQ(text("%20$d%1$d%2$d%3$d%4$d%5$d%6$d%7$d%8$d%9$d%10$d%11$d%12$d%13$d%14$d%15$d%16$d%17$d%18$d%19$d", 1, 2,
                   3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 7),
              "71234567890123456789");
}

TEST(BtkPrintf, CountDirective)
{
    int count = -1;
    signed char count8 = -1;
    long count64 = -1;
    // %n prints nothing and stores the characters counted so far: 2 after "ab", 4 after "cd". Each
    // pointer must have the type its modifier names, as hhn stores a single byte.
    EXPECT_EQ(text("ab%ncd%hhn%ln", &count, &count8, &count64), "abcd");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(count8, 4);
    EXPECT_EQ(count64, 4);

    char small[4];
    EXPECT_EQ(btk_snprintf(small, sizeof(small), "abcdef%n", &count), 6);
    EXPECT_EQ(count, 6);  // the full count, also what did not fit
}

TEST(BtkPrintf, WideEngine)
{
    const char16_t wide[] = u"wide";
    // In the wide engine %s still takes a narrow string, which is converted, while %S and %ls take
    // wide ones.
    EXPECT_EQ(wide_text(u"%s|%S|%ls|%.2s", "narrow", wide, wide, "abc"), u"narrow|wide|wide|ab");
    EXPECT_EQ(wide_text(u"%c%lc%C", 'a', (int)u'\u00e9', (int)u'z'), u"a\u00e9z");
    EXPECT_EQ(wide_text(u"%5.2f|%-3d|%x|%e", 3.14159, 7, 255u, 1e10), u" 3.14|7  |ff|1.000000e+10");
    EXPECT_EQ(wide_text(u"%s|%S", (char*)nullptr, (char16_t*)nullptr), u"(null)|(null)");
    // A string with an invalid byte prints as empty; its valid start "bad" is not kept.
    EXPECT_EQ(wide_text(u"[%s]", "bad\xff"), u"[]");

    char16_t buffer[4] = {u'z', u'z', u'z', u'z'};
    // This function takes no size, so the caller must provide the room: "12" and its terminator
    // use three of the four units.
    EXPECT_EQ(btk_swprintf(buffer, u"%d", 12), 2);
    EXPECT_EQ(std::u16string(buffer), u"12");
    // The list is never started with va_start, which is acceptable only because the format has no
    // directive that would read from it.
    va_list none{};
    EXPECT_EQ(btk_vswprintf(buffer, 0, u"abc", none), 3);
    EXPECT_EQ(buffer[0], u'1');  // a count of 0 writes nothing
}

TEST(BtkPrintf, StreamEngineWritesPiecesAndFinishesOnce)
{
    struct Capture {
        std::string text;
        int writes = 0;
        int finishes = 0;
    };
    // The callbacks become plain function pointers and so cannot capture anything; a static object
    // is how they reach the record.
    static Capture capture;
    // A static object outlives the test body, so it is cleared in case the test is repeated in the
    // same process.
    capture = Capture{};
    // Returning the full count from write tells the engine that everything was accepted. The two
    // reading callbacks merely report failure.
    static const btk_fmt_ops ops = {
        .write = [](btk_fmt_stream*, const char* bytes, size_t count) -> size_t {
            capture.text.append(bytes, count);
            capture.writes++;
            return count;
        },
        .finish = [](btk_fmt_stream*) -> int { return ++capture.finishes, 0; },
        .push_back = [](int, btk_fmt_stream*) -> int { return -1; },
        .refill = [](btk_fmt_stream*) -> int { return -1; },
    };
    btk_fmt_stream context = {};
    auto print = [&](const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        int result = btk_printf_stream_low(&context, &ops, fmt, args);
        va_end(args);
        return result;
    };
    // The number takes 40 places and the brackets one each, 42 in all.
    EXPECT_EQ(print("[%40d]", 7), 42);
    EXPECT_EQ(capture.text, "[" + std::string(39, ' ') + "7]");
    // The 39 spaces go out as 16 + 16 + 7, which makes three writes, so the total is six.
    EXPECT_EQ(capture.writes, 1 + 3 + 1 + 1);  // literal, 39 spaces in blocks of 16, digit, literal
    EXPECT_EQ(capture.finishes, 1);
}

TEST(BtkPrintf, StreamFrontEndsWriteToTheStream)
{
    FILE* stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    auto print_stream = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        int result = btk_vfprintf(stream, format, args);
        va_end(args);
        return result;
    };
    // The pieces have 2, 4, 1 and 4 characters, 11 together. 0.125 is an exact tie and goes to the
    // even digit, giving 0.12.
    EXPECT_EQ(print_stream("%s=%-4d|%.2f", "n", 12, 0.125), 11);
    // A stream open for both directions needs a repositioning between writing and reading.
    rewind(stream);
    char line[32] = "";
    ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
    EXPECT_STREQ(line, "n=12  |0.12");
    fclose(stream);

    testing::internal::CaptureStdout();
    // 2.25 is an exact tie and becomes 2.2, padded to five places; the newline makes six.
    EXPECT_EQ(btk_printf("%05.1f%c", 2.25, '\n'), 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "002.2\n");
}

// The texts are copied into strings, so a report stays valid whatever happens to the pointers
// after the hook returns.
struct Report {
    std::string message;
    std::string source;
    int32_t line;
    std::string function;
};

// Filled by record_report within the child process of HandledReportsLetFormattingGoOn; the
// parent's list stays empty.
std::vector<Report> g_reports;

int32_t record_report(const char* message, const char* source, int32_t line, const char* function)
{
    g_reports.push_back({message, source, line, function});
    return 0;  // handled: the caller goes on
}

// Lets the report through to the crash, with the message on standard error
// where a death test looks for it.
int32_t echo_report(const char* message, const char*, int32_t, const char*)
{
    std::fprintf(stderr, "%s\n", message);
    return 1;
}

// The hook is published inside the death-test statement, so it exists in the child process alone
// and cannot affect later tests. The message is matched as a regular expression against the
// child's standard error, which is why echo_report prints it there.
#define EXPECT_FATAL(statement, message)                                                             \
    EXPECT_DEATH(                                                                                    \
        {                                                                                            \
            btk_shared_object_publish("ABORT_HOOK", reinterpret_cast<const void*>(&echo_report));    \
            statement;                                                                               \
        },                                                                                           \
        message)

TEST(BtkPrintfDeathTest, OverlappingBufferIsFatal)
{
    char buffer[64] = "abc";
    // The x is stored at the start of the buffer before %s reads from it, so the source would
    // already be changed.
    EXPECT_FATAL(btk_sprintf(buffer, "x%s", buffer), "btk_vsnprintf: I/O buffers overlapping is not allowed");
    char16_t wide[64] = u"abc";
    EXPECT_FATAL(btk_swprintf(wide, u"x%S", wide), "btk_vswprintf: I/O buffers overlapping is not allowed");
}

TEST(BtkPrintf, BufferAsFirstStringIsAllowed)
{
    char buffer[64] = "abc";
    // The string is the first output and starts at the buffer's own address, so each character
    // lands on itself and none is overwritten before it is read.
    EXPECT_EQ(btk_sprintf(buffer, "%s!", buffer), 4);
    EXPECT_STREQ(buffer, "abc!");
}

// Strict mode is read once per process, at the first malformed format: each
// check runs in a process started afresh, and the variable goes with the
// test.
TEST(BtkPrintfDeathTest, StrictModeReportsMalformedFormats)
{
    const FreshProcessDeathTests fresh;
    const SavedEnv saved{"BTK_USE_STRICT_PRINTF"};
    // An empty value is enough to turn strict mode on; what counts is that the variable is set.
    plat_env_set("BTK_USE_STRICT_PRINTF", "");
    EXPECT_FATAL(text("%hs", "x"), "btk_vsnprintf: invalid modifier and specifier combination");
    EXPECT_FATAL(text("%q"), "btk_vsnprintf: invalid format specification");
    // The same position is asked for once as an integer and once as a string.
    EXPECT_FATAL(text("%1$d %1$s", 1), "btk_vsnprintf: redefinition of specifier");
    // Argument 2 is first used as a string and then as a width, which has to be an integer.
    EXPECT_FATAL(text("%2$s %*2$d", 1, "x"), "incorrect type of argument for variable width or precision");
    EXPECT_FATAL(text("a\xff"), "btk_vsnprintf: invalid multibyte character sequence");
    EXPECT_FATAL(wide_text(u"%q"), "btk_vswprintf: invalid format specification");
}

// Runs in a child process, where the mode has not been read yet. A failed expectation here reaches
// the parent only through the exit code.
void handled_reports_let_formatting_go_on()
{
    // This must come before the first malformed format, which fixes the mode for the rest of the
    // process.
    plat_env_set("BTK_USE_STRICT_PRINTF", "1");
    btk_shared_object_publish("ABORT_HOOK", reinterpret_cast<const void*>(&record_report));
    EXPECT_EQ(text("%hs|%d", "x", 5), "x|5");
    char buffer[64] = "abc";
    EXPECT_EQ(btk_sprintf(buffer, "x%s", buffer), 2);
    EXPECT_STREQ(buffer, "xx");  // the text stored so far stands in for the string
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].message, "btk_vsnprintf: invalid modifier and specifier combination");
    EXPECT_EQ(g_reports[0].function, "pfAbortLow");
    EXPECT_EQ(g_reports[0].source, "zarevud\\rtlcore\\srcwrappers\\btkprintf");
    // The line and source are compared as exact values, so a change in what the hook receives
    // shows here.
    EXPECT_EQ(g_reports[0].line, 1828);
    EXPECT_EQ(g_reports[1].message, "btk_vsnprintf: I/O buffers overlapping is not allowed");
}

// In a process started afresh, whose first malformed format finds the
// variable set.
TEST(BtkPrintf, HandledReportsLetFormattingGoOn)
{
    const FreshProcessDeathTests fresh;
    // A failed EXPECT in the child does not fail the parent by itself. The child therefore turns
    // HasFailure into exit code 1, and the parent demands 0.
    EXPECT_EXIT(
        {
            handled_reports_let_formatting_go_on();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(BtkPrintf, NormalModeToleratesMalformedFormats)
{
    plat_env_unset("BTK_USE_STRICT_PRINTF");
    // The unnumbered directive and position 1 read the same argument, so x is printed twice.
    EXPECT_EQ(text("%hs|%1$s", "x"), "x|x");
    // The expected text is split in two because "\xff1" would be read as one longer hexadecimal
    // escape.
    EXPECT_EQ(text("a\xff%d", 1), "a\xff" "1");
}

// ---------------------------------------------------------------------------
// The engine's digits against the C library's over a random sample.

class Differential {
public:
    explicit Differential(uint64_t seed) : m_random(seed) {}

    // Builds flags, width and precision but leaves the conversion letter out, so that the caller
    // can put a size modifier in front of it. The letter is kept for conversion() and is replaced
    // by the next call. The list of conversions must not be empty, since pick divides by its
    // length.
    std::string random_directive(const char* conversions)
    {
        std::string directive = "%";
        const char flags[] = "-+ #0";
        // Going over the array itself would include its terminator and could put a zero byte into
        // the format; the string leaves it out.
        for (char flag : std::string(flags)) {
            if (pick(4) == 0) {
                directive += flag;
            }
        }
        if (pick(2) == 0) {
            // Widths run from 1 to 30. A 0 here would be read as a flag.
            directive += std::to_string(1 + pick(30));
        }
        if (pick(3) != 0) {
            directive += ".";
            // Precisions mostly stay below 20; about one in six may reach 59, far beyond the
            // digits a double is usually printed with.
            directive += std::to_string(pick(6) == 0 ? pick(60) : pick(20));
        }
        m_conversion = conversions[pick(strlen(conversions))];
        return directive;
    }

    double random_double()
    {
        switch (pick(6)) {
        case 0: {
            // Random bits reach every exponent, subnormal values included. Infinities and NaN are
            // replaced with 1.0.
            uint64_t bits = m_random();
            double v;
            memcpy(&v, &bits, sizeof(v));
            return std::isfinite(v) ? v : 1.0;
        }
        case 1:
            // Gives thousandths from -1000.000 to 1000.000, numbers of everyday size with short
            // decimal forms.
            return static_cast<double>(static_cast<int64_t>(m_random() % 2000001) - 1000000) / 1000.0;
        case 2:
            // Scaling by a power of two from -20 to 19 is exact, so these values have short binary
            // fractions and often hit ties.
            return std::ldexp(static_cast<double>(m_random() % 100000), static_cast<int>(pick(40)) - 20);
        case 3:
            return static_cast<double>(pick(100000)) + 0.5;  // exact ties at precision 0
        case 4:
            return std::pow(10.0, static_cast<double>(pick(80)) - 40.0);
        default:
            // The shift leaves 53 random bits, exactly what a double's significand holds, so the
            // conversion loses nothing.
            return std::ldexp(static_cast<double>(m_random() >> 11), static_cast<int>(pick(200)) - 120);
        }
    }

    // The random shift spreads the values over all lengths. Without it nearly every number would
    // be close to 64 bits long.
    uint64_t random_integer() { return m_random() >> pick(64); }

    char conversion() const { return m_conversion; }
    uint64_t pick(uint64_t n) { return m_random() % n; }

private:
    std::mt19937_64 m_random;
    char m_conversion = 'd';
};

TEST(BtkPrintf, DigitsMatchTheCLibrary)
{
    Differential random(20240611);
    char mine[1024];
    char theirs[1024];
    int mismatches = 0;
    int compared = 0;
    // Even rounds compare floating-point output and odd rounds integers. The loop gives up after
    // ten mismatches, so a broken engine does not flood the log.
    for (int i = 0; i < 200000 && mismatches < 10; i++) {
        std::string directive = random.random_directive(i % 2 == 0 ? "eEfFgG" : "diouxX");
        char conversion = random.conversion();
        if (i % 2 == 0) {
            double value = random.random_double();
            if (random.pick(2) == 0) {
                value = -value;
            }
            bool f_style = conversion == 'f' || conversion == 'F';
            // The spellings this engine fixes: no sign for zero or for tiny
            // values shown as zero, and half rounding up past the last place.
            if (std::signbit(value) && (value == 0 || (std::fabs(value) < 1e-30 && f_style))) {
                continue;
            }
            std::string fmt = directive + conversion;
            // This skips 0.5 only where ".0" stands directly before the letter, as in "%.0f": the
            // engine prints 1 there and the C library 0.
            if (f_style && std::fabs(value) == 0.5 && fmt.find(".0") != std::string::npos &&
                fmt.find(".0") + 2 == fmt.size() - 1) {
                continue;
            }
            compared++;
            btk_snprintf(mine, sizeof(mine), fmt.c_str(), value);
            snprintf(theirs, sizeof(theirs), fmt.c_str(), value);
            if (strcmp(mine, theirs) != 0) {
                ADD_FAILURE() << fmt << " of " << std::hexfloat << value << ": " << mine << " vs " << theirs;
                mismatches++;
            }
        } else {
            const char* sizes[] = {"", "l", "ll", "h", "hh"};
            const char* size = sizes[random.pick(5)];
            std::string fmt = directive + size + conversion;
            uint64_t value = random.random_integer();
            compared++;
            int mine_result = 0;
            int theirs_result = 0;
            // Both l and ll read 64 bits, so the value goes in whole. The other sizes read an int,
            // and the argument must be cast to match.
            if (size[0] == 'l') {
                mine_result = btk_snprintf(mine, sizeof(mine), fmt.c_str(), (long long)value);
                theirs_result = snprintf(theirs, sizeof(theirs), fmt.c_str(), (long long)value);
            } else {
                mine_result = btk_snprintf(mine, sizeof(mine), fmt.c_str(), (int)value);
                theirs_result = snprintf(theirs, sizeof(theirs), fmt.c_str(), (int)value);
            }
            if (strcmp(mine, theirs) != 0 || mine_result != theirs_result) {
                ADD_FAILURE() << fmt << " of " << value << ": " << mine << " vs " << theirs;
                mismatches++;
            }
        }
    }
    // Guards the skips above: should they ever drop 10000 or more of the 200000 rounds, the
    // comparison would prove too little.
    EXPECT_GT(compared, 190000);
}

// Values of a mixed call, passed with the types their directives take.
struct MixedValue {
    // The kind decides which of the members below is read; integer and wide_integer share number.
    enum Kind { integer, wide_integer, string, floating } kind;
    long long number;
    const char* text;
    double real;
};

// Calls call(values...) with each value as its own C type.
template <int Left, class Call, class... Args>
int with_values(const MixedValue* values, size_t count, Call call, Args... args)
{
    // A variadic call needs its argument types at compile time, while the kinds are known only at
    // run time. Each level turns one value into a typed argument and recurses, so two values {7,
    // "a"} end in call(int, const char*). Left bounds the depth: with 4 levels and 4 types the
    // compiler builds 1 + 4 + 16 + 64 + 256 = 341 versions. Values beyond Left would be dropped,
    // so count must not exceed it.
    if constexpr (Left == 0) {
        return call(args...);
    } else {
        if (count == 0) {
            return call(args...);
        }
        switch (values->kind) {
        case MixedValue::integer:
            return with_values<Left - 1>(values + 1, count - 1, call, args..., static_cast<int>(values->number));
        case MixedValue::wide_integer:
            return with_values<Left - 1>(values + 1, count - 1, call, args..., values->number);
        case MixedValue::string:
            return with_values<Left - 1>(values + 1, count - 1, call, args..., values->text);
        default:
            return with_values<Left - 1>(values + 1, count - 1, call, args..., values->real);
        }
    }
}

// Formats without positions or '*' print straight into the output; the same
// format with a trailing "%.*s" of nothing goes through the directive
// records. Both must give the same bytes, results and errno, also when the
// direct path hands over part-way (a floating-point directive, "%n", a
// non-ASCII literal) and when the buffer cuts the text off.
TEST(BtkPrintf, DirectPathMatchesTheRecordEngine)
{
    Differential random(7031);
    const char* literals[] = {"", "x", "id=", " | ", "\xc3\xa9t\xc3\xa9 ", "100 ", "a\tb"};
    const char* strings[] = {"", "a", "runtime", "formatted printing text", nullptr};
    const size_t sizes[] = {0, 1, 7, 40, 600};
    int count_mine = 0;
    int count_records = 0;
    int mismatches = 0;
    for (int i = 0; i < 20000 && mismatches < 10; i++) {
        std::string fmt;
        MixedValue values[4];
        size_t used = 0;
        size_t directives = 1 + random.pick(4);
        for (size_t k = 0; k < directives; k++) {
            // Only every fifth round draws from all seven literals. The others keep to the first
            // four, which are ASCII, so the direct path often runs through to the end.
            fmt += literals[random.pick(i % 5 == 0 ? 7 : 4)];
            MixedValue& value = values[used];
            switch (random.pick(8)) {
            case 0:
                fmt += "%%";
                // A percent sign takes no argument, so this jumps past the increment and the slot
                // in values is used by the next directive.
                continue;
            case 1: {
                std::string directive = random.random_directive("c");
                fmt += directive + "c";
                value = {MixedValue::integer, static_cast<long long>(32 + random.pick(90)), nullptr, 0};
                break;
            }
            case 2:
            case 3: {
                std::string directive = random.random_directive("s");
                fmt += directive + "s";
                value = {MixedValue::string, 0, strings[random.pick(5)], 0};
                break;
            }
            case 4:
                // Two rounds in three turn this choice into an integer, since a floating-point
                // directive makes the direct path hand over.
                if (i % 3 == 0) {
                    fmt += random.random_directive("eEfFgG");
                    fmt += random.conversion();
                    value = {MixedValue::floating, 0, nullptr, random.random_double()};
                    break;
                }
                [[fallthrough]];
            default: {
                const char* modifiers[] = {"", "l", "ll", "h", "hh", "z", "I64"};
                const char* modifier = modifiers[random.pick(7)];
                std::string directive = random.random_directive("diouxX");
                fmt += directive + modifier + random.conversion();
                // The modifiers l, ll, z and I64 read 64 bits and need the wide kind; the others
                // read an int.
                bool wide = modifier[0] == 'l' || modifier[0] == 'z' || modifier[0] == 'I';
                value = {wide ? MixedValue::wide_integer : MixedValue::integer,
                         static_cast<long long>(random.random_integer()), nullptr, 0};
                break;
            }
            }
            used++;
        }
        if (random.pick(4) == 0) {
            // At most one %n is added, behind every directive that takes a value, so its pointer
            // follows all the values in the calls below.
            fmt += "%n";
        }
        fmt += literals[random.pick(4)];
        std::string through_records = fmt + "%.*s";
        size_t size = sizes[random.pick(5)];
        char mine[640];
        char theirs[640];
        memset(mine, '#', sizeof(mine));
        memset(theirs, '#', sizeof(theirs));
        bool counted = fmt.find("%n") != std::string::npos;
        // The same preset before each call shows whether either path touches errno, also where it
        // should stay unchanged.
        errno = 1234;
        int mine_result = with_values<4>(values, used, [&](auto... args) {
            return counted ? btk_snprintf(mine, size, fmt.c_str(), args..., &count_mine)
                           : btk_snprintf(mine, size, fmt.c_str(), args...);
        });
        int mine_errno = errno;
        errno = 1234;
        // The extra 0 and "" feed the appended "%.*s", which prints nothing and leaves the two
        // results comparable.
        int theirs_result = with_values<4>(values, used, [&](auto... args) {
            return counted ? btk_snprintf(theirs, size, through_records.c_str(), args..., &count_records, 0, "")
                           : btk_snprintf(theirs, size, through_records.c_str(), args..., 0, "");
        });
        int theirs_errno = errno;
        // The buffers are larger than the largest size of 600, so the comparison also covers bytes
        // behind the permitted end.
        if (memcmp(mine, theirs, sizeof(mine)) != 0 || mine_result != theirs_result || mine_errno != theirs_errno ||
            (counted && count_mine != count_records)) {
            // With size 0 no terminator is stored and the filler remains, so the length is bounded
            // by size.
            ADD_FAILURE() << "\"" << fmt << "\" into " << size << ": \"" << std::string(mine, strnlen(mine, size))
                          << "\" (" << mine_result << ") vs \"" << std::string(theirs, strnlen(theirs, size))
                          << "\" (" << theirs_result << ")";
            mismatches++;
        }
    }
}

TEST(BtkPrintf, WideEngineMatchesTheByteEngine)
{
    Differential random(99);
    for (int i = 0; i < 5000; i++) {
        std::string fmt = random.random_directive("eEfFgGdxo");
        fmt += random.conversion();
        // The directives are plain ASCII, so widening each character gives the same format.
        std::u16string wide_fmt(fmt.begin(), fmt.end());
        char narrow[1024];
        // The wide call takes no size. The longest output, %f of a huge double, has 309 digits
        // before the point and at most 59 behind it, well within 1024 units.
        char16_t wide[1024];
        int narrow_result = 0;
        int wide_result = 0;
        if (strchr("dxo", random.conversion()) != nullptr) {
            int value = static_cast<int>(random.random_integer());
            narrow_result = btk_snprintf(narrow, sizeof(narrow), fmt.c_str(), value);
            wide_result = btk_swprintf(wide, wide_fmt.c_str(), value);
        } else {
            double value = random.random_double();
            narrow_result = btk_snprintf(narrow, sizeof(narrow), fmt.c_str(), value);
            wide_result = btk_swprintf(wide, wide_fmt.c_str(), value);
        }
        ASSERT_EQ(narrow_result, wide_result) << fmt;
        // The output is ASCII here, so the bytes can be widened one by one for the comparison.
        ASSERT_EQ(std::u16string(narrow, narrow + narrow_result), std::u16string(wide)) << fmt;
    }
}

}  // namespace
