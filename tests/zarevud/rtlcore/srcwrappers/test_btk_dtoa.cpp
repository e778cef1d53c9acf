/*
 * Checks the conversion of a double to decimal digits and an exponent, first against a table of
 * fixed cases and a buffer that is too small, then against the C library on random values. The
 * digits carry no decimal point; the exponent is the power of ten of the first digit.
 */
#include "zarevud/rtlcore/srcwrappers/btk_dtoa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Digits {
    std::string digits;
    int exponent;
    int sign;
};

Digits digits_of(double value, int n, int mode)
{
    char buffer[1024];
    char* first = nullptr;
    int sign = -1;
    int exponent = btk_dtoa_digits(buffer, sizeof(buffer), &first, &value, n, &sign, mode);
    // The digits start at first, so they are copied into a string before the buffer goes away.
    return {first, exponent, sign};
}

TEST(BtkDtoa, DigitsAndExponents)
{
    struct Case {
        double value;
        int n;
        char mode;
        const char* digits;
        int exponent;
    };
    // In 'f' mode n counts places after the point, in 'e' mode it counts digits. Rounding up can
    // add a digit: 9.5 with no places gives "10" and exponent 1.
    const Case cases[] = {
        {0.1, 21, 'e', "100000000000000005551", -1},
        {0.5, 0, 'f', "1", 0},  // half right past the last place rounds up
        {1.5, 0, 'f', "2", 0},
        {2.5, 0, 'f', "2", 0},
        {2.675, 2, 'f', "267", 0},
        {0.25, 1, 'f', "2", -1},
        {9.9995, 4, 'e', "9999", 0},
        {9.5, 0, 'f', "10", 1},
        {0.004, 2, 'f', "000", 0},
        {1e308, 3, 'e', "100", 308},
        {1000000000000000.875, 0, 'f', "1000000000000001", 15},
        {1000000000000000.875, 2, 'f', "100000000000000088", 15},
        {4.9406564584124654e-324, 5, 'e', "49407", -324},
        {123456789012345678901234.0, 0, 'f', "123456789012345685803008", 23},
        {0.0, 3, 'f', "0000", 0},
        {-2.0, 1, 'e', "2", 0},
    };
    for (const Case& c : cases) {
        Digits d = digits_of(c.value, c.n, c.mode);
        EXPECT_EQ(d.digits, c.digits) << c.value << " " << c.n << c.mode;
        EXPECT_EQ(d.exponent, c.exponent) << c.value << " " << c.n << c.mode;
        EXPECT_EQ(d.sign, std::signbit(c.value) ? 1 : 0);
    }
}

TEST(BtkDtoa, DigitsCutAtTheBuffer)
{
    char buffer[6];
    char* first = nullptr;
    int sign = 0;
    double value = 1.0 / 3.0;
    // Six bytes hold five digits and the terminator, yet the exponent is still right.
    EXPECT_EQ(btk_dtoa_digits(buffer, sizeof(buffer), &first, &value, 20, &sign, 'e'), -1);
    EXPECT_STREQ(first, "33333");
}

// Every significant digit of the exact binary value, against the C library.
TEST(BtkDtoa, ExactExpansionsMatchTheCLibrary)
{
    std::mt19937_64 random(7);
    BtkDtoaDigits digits;
    for (int i = 0; i < 2000; i++) {
        uint64_t bits = random();
        double value;
        memcpy(&value, &bits, sizeof(value));
        if (!std::isfinite(value) || value == 0) {
            continue;
        }
        // The exact expansion of a double has at most 767 significant digits, so 780 never forces
        // a rounding.
        btk_dtoa_core(value, 780, BtkDtoaMode::e, &digits);
        char theirs[1024];
        snprintf(theirs, sizeof(theirs), "%.779e", std::fabs(value));
        // The library prints one digit, the point and 779 more digits; the point at index 1 is
        // left out.
        std::string expected = std::string(1, theirs[0]) + std::string(theirs + 2, 779);
        std::string mine(digits.digits, static_cast<size_t>(digits.written));
        // Digits that the core did not write count as trailing zeros.
        mine.resize(780, '0');
        ASSERT_EQ(mine, expected) << std::hexfloat << value;
        ASSERT_EQ(digits.exponent, atoi(strchr(theirs, 'e') + 1));
    }
}

}  // namespace
