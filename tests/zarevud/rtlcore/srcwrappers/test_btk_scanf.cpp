/*
 * Runs short texts through the scanf engine and compares the return value, the stored targets and,
 * in places, how much input was consumed. All but the last two tests go through scan(), which lays
 * a btk_fmt_stream over a string and passes it to btk_scanf_stream_low; the last two enter through
 * btk_sscanf, btk_swscanf and btk_vfscanf. Within a test the targets are reused from scan to scan,
 * so a check on a target refers to the latest scan that stored into it.
 */
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Input from text in memory: the end of the text is the end of input.
const btk_fmt_ops s_memory_ops = {
    .write = [](btk_fmt_stream*, const char*, size_t) -> size_t { return 0; },
    .finish = [](btk_fmt_stream*) -> int { return 0; },
    .push_back = [](int, btk_fmt_stream*) -> int { return -1; },
    .refill = [](btk_fmt_stream*) -> int { return -1; },
};

struct Scanned {
    int result;
    int consumed;
};

// The whole text lies between the position and the end of the stream from the start, so a refill
// is needed only once it is used up, and the -1 from s_memory_ops then means end of input. The
// arguments after the format must be pointers of the types the format names, since nothing here
// checks them.
Scanned scan(const char* input, const char* format, ...)
{
    char* text = const_cast<char*>(input);
    btk_fmt_stream context = {nullptr, text, text, text + strlen(input)};
    va_list args;
    va_start(args, format);
    // Starts at a value no consumed count can have, so a count the engine did not store cannot
    // pass for 0.
    int consumed = -1;
    int result = btk_scanf_stream_low(&context, &s_memory_ops, format, args, &consumed);
    va_end(args);
    return {result, consumed};
}

TEST(BtkScanf, IntegersAndStrings)
{
    int number = 0;
    char word[16] = "";
    EXPECT_EQ(scan("12 abc", "%d %s", &number, word).result, 2);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(word, "abc");
    // Input that ends before the first conversion gives -1, even after white space was skipped; a
    // character that is there but does not fit gives 0.
    EXPECT_EQ(scan("", "%d", &number).result, -1);
    EXPECT_EQ(scan("   ", "%d", &number).result, -1);
    EXPECT_EQ(scan("x", "%d", &number).result, 0);

    struct Case {
        const char* input;
        const char* format;
        int want;
        int consumed;
    };
    // With %i the prefix picks the base: 0x1f is 31 and 017 is 8 + 7 = 15. With %d the same 0x1f
    // stops at the x, storing 0 after one character. Likewise %o takes only the 7 of 789, and %3d
    // stops after three digits of 12345.
    const Case cases[] = {
        {"0x1f", "%i", 31, 4}, {"017", "%i", 15, 3},   {"17", "%i", 17, 2},     {"0x1f", "%d", 0, 1},
        {"-0x1f", "%i", -31, 5}, {"ff", "%x", 255, 2}, {"0XFF", "%X", 255, 4},  {"0009", "%d", 9, 4},
        {"789", "%o", 7, 1},   {"12345", "%3d", 123, 3}, {"+5", "%u", 5, 2},     {"-7", "%D", -7, 2},
        {"1e5", "%d", 1, 1},   {"42", "%q", 42, 2},
    };
    for (const Case& c : cases) {
        int value = -99;
        Scanned s = scan(c.input, c.format, &value);
        EXPECT_EQ(s.result, 1) << c.input << " " << c.format;
        EXPECT_EQ(value, c.want) << c.input << " " << c.format;
        EXPECT_EQ(s.consumed, c.consumed) << c.input << " " << c.format;
    }
    // A hexadecimal prefix needs a digit after it: the 0 alone is not accepted as a number once
    // the x has been read. A sign without digits fails the same way.
    EXPECT_EQ(scan("0xg", "%x", &number).result, 0);
    EXPECT_EQ(scan("-", "%d", &number).result, 0);
}

TEST(BtkScanf, SizesOfTargets)
{
    signed char byte = 0;
    short half = 0;
    long host = 0;
    long long wide = 0;
    void* pointer = nullptr;
    EXPECT_EQ(scan("300 70000 -5000000000 123456789012 1a2b", "%hhd %hd %ld %lld %p", &byte, &half, &host, &wide,
                   &pointer)
                  .result,
              5);
    // Values too large for the target keep their low bits: 300 - 256 = 44, and below 70000 - 65536
    // = 4464.
    EXPECT_EQ(byte, 44);
    EXPECT_EQ(half, 4464);
    EXPECT_EQ(host, -5000000000L);
    EXPECT_EQ(wide, 123456789012LL);
    EXPECT_EQ(pointer, reinterpret_cast<void*>(0x1a2b));
}

TEST(BtkScanf, FloatingPoint)
{
    float single = 0;
    double value = 0;
    EXPECT_EQ(scan("2.5", "%f", &single).result, 1);
    EXPECT_EQ(single, 2.5f);
    Scanned s = scan("1e", "%lf", &value);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(s.consumed, 1);  // the 'e' stays unread
    EXPECT_EQ(scan("0.000000000000000000001234", "%lf", &value).result, 1);
    EXPECT_EQ(value, 1.234e-21);
    EXPECT_EQ(scan("-12.75e+2x", "%lg", &value).result, 1);
    EXPECT_EQ(value, -1275.0);
    // The width counts characters, so four of them end the number before the decimal point.
    EXPECT_EQ(scan("1234.5678", "%4lf", &value).result, 1);
    EXPECT_EQ(value, 1234.0);
    std::string zeros = "0." + std::string(300, '0') + "5";
    EXPECT_EQ(scan(zeros.c_str(), "%lf", &value).result, 1);
    // The 5 is the 301st decimal place, so leading zeros have to move the exponent without using
    // up digits.
    EXPECT_EQ(value, 5e-301);
    std::string digits = std::string(200, '9');
    EXPECT_EQ(scan(digits.c_str(), "%lf", &value).result, 1);
    EXPECT_DOUBLE_EQ(value, 1e200);
    EXPECT_EQ(scan("nan", "%lf", &value).result, 1);
    EXPECT_TRUE(std::isnan(value));
    // The first two letters fit "nan" and the third does not; the consumed count is still 0, so a
    // failed word does not count as read.
    s = scan("nax", "%lf", &value);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.consumed, 0);
    EXPECT_EQ(scan(".x", "%lf", &value).result, 0);
}

TEST(BtkScanf, FloatingPointIsRoundedOnceFromEveryDigit)
{
    // Just above the halfway point between 1 and the next float: rounded
    // through a double it would fall on the halfway point and then to 1.
    float single = 0;
    ASSERT_EQ(scan("1.00000005960464477539062500001", "%f", &single).result, 1);
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    // 0x3f800000 is 1.0f, and this is the float right after it; comparing bits shows the one-step
    // difference exactly.
    EXPECT_EQ(bits, 0x3f800001u);

    struct Case {
        std::string text;
        double want;
    };
    // The halfway point between 1 and the next double, then digits far out.
    const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
    // The halfway text is 1 + 2^-53. A single nonzero digit, even 900 places further on, must lift
    // the result to the next double, 1 + 2^-52. The last case has 900 digits before its exponent,
    // about 1.1e899, which no double holds, so digits and exponent must be combined before
    // converting.
    const Case cases[] = {
        {halfway, 1.0},  // a tie rounds to the even neighbour
        {halfway + std::string(50, '0') + "1", 1.0000000000000002},
        {halfway + std::string(900, '0') + "1", 1.0000000000000002},
        {halfway + std::string(900, '0'), 1.0},
        {std::string(900, '1') + "e-899", 1.1111111111111112},
    };
    for (const Case& c : cases) {
        double value = 0;
        ASSERT_EQ(scan(c.text.c_str(), "%lf", &value).result, 1) << c.text.size();
        EXPECT_EQ(value, c.want) << c.text.size();
        EXPECT_EQ(value, std::strtod(c.text.c_str(), nullptr)) << "the C library reads every digit too";
    }
}

TEST(BtkScanf, CharactersAndScanSets)
{
    char chars[8] = "zzzzzzz";
    EXPECT_EQ(scan("abcdefg", "%5c", chars).result, 1);
    // %5c stores exactly five bytes and no terminator, so the z bytes behind them must survive.
    EXPECT_EQ(std::string(chars, 7), "abcdezz");
    EXPECT_EQ(scan("ab", "%5c", chars).result, 1);  // the end of input after some bytes still assigns
    EXPECT_EQ(scan("", "%c", chars).result, -1);

    char set[16];
    EXPECT_EQ(scan("key,value", "%[^,]", set).result, 1);
    EXPECT_STREQ(set, "key");
    // A closing bracket placed first in a set is a member, and the second one ends the set.
    EXPECT_EQ(scan("]a]b", "%[]a]", set).result, 1);
    EXPECT_STREQ(set, "]a]");
    // A minus sign between two characters makes a range, but the last one in the set stands for
    // itself; the scan stops at d.
    EXPECT_EQ(scan("ab-cd", "%[a-c-]", set).result, 1);
    EXPECT_STREQ(set, "ab-c");
    EXPECT_EQ(scan("xyz", "%[a-c]", set).result, 0);
    EXPECT_EQ(scan("abcdef", "%3[a-z]", set).result, 1);
    EXPECT_STREQ(set, "abc");
    EXPECT_EQ(scan("abc", "%[a-c", set).result, -1);  // a set the format does not close
}

TEST(BtkScanf, SuppressionCountsAndPositions)
{
    int a = 0;
    int b = 0;
    int count = -1;
    // A suppressed conversion reads its input but takes no argument and is not counted.
    EXPECT_EQ(scan("1 2", "%*d %d", &a).result, 1);
    EXPECT_EQ(a, 2);
    // %n stores the characters read so far, 2 for "12", and does not add to the result.
    EXPECT_EQ(scan("12 34", "%d%n %d", &a, &count, &b).result, 2);
    EXPECT_EQ(count, 2);
    // Numbered directives choose the argument: the first number read, 3, goes to the second
    // pointer.
    EXPECT_EQ(scan("3 4", "%2$d %1$d", &a, &b).result, 2);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(scan("5%6", "%d%%%d", &a, &b).result, 2);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(scan("5", "%d%", &a).result, -1);  // the format ends inside a directive
    EXPECT_EQ(scan("a=1", "a=%d", &a).result, 1);
    EXPECT_EQ(scan("b=1", "a=%d", &a).result, 0);
    // Input that ends inside literal text gives -1, while a literal that differs, as above, gives
    // 0.
    EXPECT_EQ(scan("a", "a=%d", &a).result, -1);
}

TEST(BtkScanf, ManyTargets)
{
    int v[70] = {};
    std::string input;
    std::string format;
    for (int i = 0; i < 70; i++) {
        input += std::to_string(i) + " ";
        format += "%d";
    }
// Expands to ten consecutive addresses, so the seven uses below cover v[0] to v[69], one for each
// %d. The format has no spaces because %d skips white space itself.
#define T10(k) &v[k], &v[k + 1], &v[k + 2], &v[k + 3], &v[k + 4], &v[k + 5], &v[k + 6], &v[k + 7], &v[k + 8], &v[k + 9]
    EXPECT_EQ(scan(input.c_str(), format.c_str(), T10(0), T10(10), T10(20), T10(30), T10(40), T10(50), T10(60)).result,
              70);
#undef T10
    for (int i = 0; i < 70; i++) {
        EXPECT_EQ(v[i], i);
    }
}

TEST(BtkScanf, WideTargets)
{
    char16_t wide[8] = {};
    char16_t one[2] = {u'z', u'z'};
    EXPECT_EQ(scan("ne xe", "%ls %C", wide, one).result, 2);
    EXPECT_EQ(std::u16string(wide), u"ne");
    EXPECT_EQ(one[0], u'x');
    // A byte that does not convert to a character gives -1 rather than the 0 of a mismatch.
    EXPECT_EQ(scan("\xff", "%S", wide).result, -1);
    char16_t two[3] = {u'z', u'z', u'z'};
    EXPECT_EQ(scan("a b", "%3lc", two).result, 1);  // white space is a character here
    EXPECT_EQ(std::u16string(two, 3), u"a b");
    EXPECT_EQ(scan("ab", "%3C", two).result, 1);  // the end of input after whole characters still assigns
    EXPECT_EQ(scan("", "%C", two).result, -1);
}

TEST(BtkScanf, FrontEnds)
{
    int number = 0;
    char word[8] = "";
    EXPECT_EQ(btk_sscanf("7 up", "%d %s", &number, word), 2);
    EXPECT_EQ(number, 7);
    EXPECT_STREQ(word, "up");

    char16_t wide[8] = {};
    EXPECT_EQ(btk_swscanf(u"x=42 ete", u"x=%d %ls", &number, wide), 2);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(std::u16string(wide), u"ete");
    std::u16string long_input(600, u'7');
    char big[600];
    // The format is wide, but plain %s still stores narrow characters; big has room for the 511
    // bytes and their terminator.
    EXPECT_EQ(btk_swscanf(long_input.c_str(), u"%s", big), 1);
    EXPECT_EQ(strlen(big), 511u);  // only the first 511 bytes of the input are read
}

TEST(BtkScanf, StreamFrontEndLeavesTheRestInTheStream)
{
    FILE* stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    fputs("12 34x rest", stream);
    rewind(stream);
    int a = 0;
    int b = 0;
    // btk_vfscanf takes a va_list, which only a variadic function can build, hence the wrapper.
    auto scan_stream = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        int result = btk_vfscanf(stream, format, args);
        va_end(args);
        return result;
    };
    EXPECT_EQ(scan_stream("%d %d", &a, &b), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    // The x had to be looked at to know that 34 was complete, so it must have been handed back to
    // the stream.
    EXPECT_EQ(fgetc(stream), 'x');
    fclose(stream);
}

}  // namespace
