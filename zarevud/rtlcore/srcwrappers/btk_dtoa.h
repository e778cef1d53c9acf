// Exact decimal digits of a double, correctly rounded to a number of
// significant digits (e-style) or of digits after the point (f-style), for
// the printf engines. Reentrant; the only shared data are constant tables.
#pragma once

#include <cstddef>
#include <cstdint>

enum class BtkDtoaMode { e, f };

// Digits of a finite double, as produced for the printf layouts: digits[0..written)
// are the leading digits, and every digit after them up to count is '0'.
// The digits mean d1.d2d3... x 10^exponent. Zero gives one written '0' and
// exponent 0.
struct BtkDtoaDigits {
    static constexpr int kCapacity = 800;  // more than the 767 significant digits a double can need
    char digits[kCapacity];
    int written;   // digits stored in digits[]
    int count;     // digits meant: n in e-style, exponent + 1 + n in f-style (at least 1)
    int exponent;  // decimal exponent of the first digit
};

// Fills out with the digits of |value| (value finite). In e-style n >= 1 is
// the number of significant digits; in f-style n >= 0 the number of digits
// after the point. Ties round to even on the exact binary value, except that
// an f-style value whose first digit lies just past the last printed place
// rounds up when that digit is 5 or more.
void btk_dtoa_core(double value, int n, BtkDtoaMode mode, BtkDtoaDigits* out);

// The digit string of a finite double in buffer (size bytes, terminated):
// *first receives the first digit, *sign the sign bit; mode 'e' or 'f' as
// above. Returns the decimal exponent X of the rounded value. Digits that do
// not fit into buffer are left out (the string is cut at size - 1).
int btk_dtoa_digits(char* buffer, size_t size, char** first, const double* value, int n, int* sign, int mode);
