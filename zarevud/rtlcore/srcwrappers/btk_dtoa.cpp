// Decimal digits of doubles for the printf engines. A fast path scales the
// value by a 128-bit power of ten into a 64.64 fixed-point number whose error
// is bounded by a few units of 2^-64; when the rounding decision lies inside
// that bound, or the digits do not fit in 64 bits, an exact path divides
// multi-limb integers digit by digit.
#include "zarevud/rtlcore/srcwrappers/btk_dtoa.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

using u128 = unsigned __int128;

// ---------------------------------------------------------------------------
// Powers of ten as 128-bit mantissas: 10^s ~ (hi:lo) x 2^exp2, hi >= 2^63,
// never above the true value and less than 2^-126 of it below.

constexpr int kPow10Min = -310;
constexpr int kPow10Max = 345;

struct Pow10 {
    uint64_t hi;
    uint64_t lo;
    int exp2;
};

// Built with 256-bit mantissas, whose truncation errors stay far below the
// 128 bits kept.
struct Mantissa256 {
    uint64_t w[4];  // w[3] is the most significant limb, its top bit set
    int exp2;
};

constexpr Mantissa256 times_ten(Mantissa256 x)
{
    uint64_t carry = 0;
    for (int i = 0; i < 4; i++) {
        u128 product = static_cast<u128>(x.w[i]) * 10 + carry;
        x.w[i] = static_cast<uint64_t>(product);
        carry = static_cast<uint64_t>(product >> 64);
    }
    int shift = std::bit_width(carry);
    for (int i = 0; i < 3; i++) {
        x.w[i] = (x.w[i] >> shift) | (x.w[i + 1] << (64 - shift));
    }
    x.w[3] = (x.w[3] >> shift) | (carry << (64 - shift));
    x.exp2 += shift;
    return x;
}

constexpr Mantissa256 divided_by_ten(Mantissa256 x)
{
    uint64_t remainder = 0;
    for (int i = 3; i >= 0; i--) {
        u128 current = (static_cast<u128>(remainder) << 64) | x.w[i];
        x.w[i] = static_cast<uint64_t>(current / 10);
        remainder = static_cast<uint64_t>(current % 10);
    }
    int shift = std::countl_zero(x.w[3]);
    for (int i = 3; i > 0; i--) {
        x.w[i] = (x.w[i] << shift) | (x.w[i - 1] >> (64 - shift));
    }
    x.w[0] <<= shift;
    x.exp2 -= shift;
    return x;
}

constexpr std::array<Pow10, kPow10Max - kPow10Min + 1> make_pow10_table()
{
    std::array<Pow10, kPow10Max - kPow10Min + 1> table{};
    const Mantissa256 one = {{0, 0, 0, uint64_t{1} << 63}, -255};
    Mantissa256 x = one;
    for (int s = 0; s <= kPow10Max; s++) {
        table[s - kPow10Min] = {x.w[3], x.w[2], x.exp2 + 128};
        x = times_ten(x);
    }
    x = one;
    for (int s = -1; s >= kPow10Min; s--) {
        x = divided_by_ten(x);
        table[s - kPow10Min] = {x.w[3], x.w[2], x.exp2 + 128};
    }
    return table;
}

constexpr std::array<Pow10, kPow10Max - kPow10Min + 1> s_pow10 = make_pow10_table();

constexpr std::array<uint64_t, 20> make_pow10_u64()
{
    std::array<uint64_t, 20> table{};
    uint64_t x = 1;
    for (auto& entry : table) {
        entry = x;
        x *= 10;
    }
    return table;
}

constexpr std::array<uint64_t, 20> s_pow10_u64 = make_pow10_u64();

// ---------------------------------------------------------------------------
// Small helpers.

struct Decomposed {
    uint64_t f;  // integer mantissa
    int g;       // binary exponent: value = f x 2^g
    int xest;    // floor(log10(value)) or one less
};

Decomposed decompose(double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    Decomposed d;
    if (biased == 0) {
        d.f = fraction;
        d.g = -1074;
    } else {
        d.f = fraction | (uint64_t{1} << 52);
        d.g = biased - 1075;
    }
    int e2 = d.g + 63 - std::countl_zero(d.f);  // floor(log2(value))
    // floor(e2 * log10(2)); exact for |e2| < 2600
    d.xest = (e2 * 315653) >> 20;
    return d;
}

int decimal_length(uint64_t x)
{
    int length = 1;
    while (length < 20 && x >= s_pow10_u64[length]) {
        length++;
    }
    return length;
}

// Writes exactly length decimal digits of x.
void write_decimal(char* out, uint64_t x, int length)
{
    for (int i = length - 1; i >= 0; i--) {
        out[i] = static_cast<char>('0' + x % 10);
        x /= 10;
    }
}

void set_zero(BtkDtoaDigits* out, int count)
{
    out->digits[0] = '0';
    out->written = 1;
    out->count = count;
    out->exponent = 0;
}

// ---------------------------------------------------------------------------
// Fast path.

// A fraction within this many units of 2^-64 below one half may belong to a
// value at or above the half: the scaled value errs low by less than 5 units.
constexpr uint64_t kTieMargin = 8;
constexpr uint64_t kHalf = uint64_t{1} << 63;

// value x 10^s as a 64.64 fixed-point number; false when it does not fit.
bool scale_fixed(uint64_t f, int g, int s, uint64_t* integer, uint64_t* fraction)
{
    if (s < kPow10Min || s > kPow10Max) {
        return false;
    }
    const Pow10& p = s_pow10[s - kPow10Min];
    u128 low = static_cast<u128>(f) * p.lo;
    u128 high = static_cast<u128>(f) * p.hi;
    u128 middle = (low >> 64) + static_cast<uint64_t>(high);
    uint64_t limbs[6] = {static_cast<uint64_t>(low), static_cast<uint64_t>(middle),
                         static_cast<uint64_t>(high >> 64) + static_cast<uint64_t>(middle >> 64), 0, 0, 0};
    int shift = -(g + p.exp2 + 64);
    if (shift < 0) {
        return false;
    }
    if (shift >= 192) {
        *integer = 0;
        *fraction = 0;
        return true;
    }
    int q = shift / 64;
    int r = shift % 64;
    auto take = [&](int i) { return r == 0 ? limbs[i] : (limbs[i] >> r) | (limbs[i + 1] << (64 - r)); };
    if (take(q + 2) != 0) {
        return false;
    }
    *fraction = take(q);
    *integer = take(q + 1);
    return true;
}

bool near_tie(uint64_t fraction)
{
    return fraction >= kHalf - kTieMargin && fraction <= kHalf;
}

bool fast_e(const Decomposed& d, int n, BtkDtoaDigits* out)
{
    if (n > 18) {
        return false;
    }
    int x = d.xest;
    uint64_t integer = 0;
    uint64_t fraction = 0;
    if (!scale_fixed(d.f, d.g, n - 1 - x, &integer, &fraction)) {
        return false;
    }
    if (integer >= s_pow10_u64[n]) {
        x++;
        if (!scale_fixed(d.f, d.g, n - 1 - x, &integer, &fraction)) {
            return false;
        }
    }
    if (integer < s_pow10_u64[n - 1] || integer >= s_pow10_u64[n] || near_tie(fraction)) {
        return false;
    }
    uint64_t rounded = integer + (fraction > kHalf ? 1 : 0);
    if (rounded == s_pow10_u64[n]) {
        rounded = s_pow10_u64[n - 1];
        x++;
    }
    write_decimal(out->digits, rounded, n);
    out->written = n;
    out->count = n;
    out->exponent = x;
    return true;
}

bool fast_f(const Decomposed& d, int n, BtkDtoaDigits* out)
{
    // value x 10^n < 10^(xest + 2 + n) must stay below 2^64
    if (d.xest + n > 17) {
        return false;
    }
    uint64_t integer = 0;
    uint64_t fraction = 0;
    if (!scale_fixed(d.f, d.g, n, &integer, &fraction) || near_tie(fraction)) {
        return false;
    }
    uint64_t rounded = integer + (fraction > kHalf ? 1 : 0);
    if (rounded == 0) {
        set_zero(out, n + 1);
        return true;
    }
    int length = decimal_length(rounded);
    write_decimal(out->digits, rounded, length);
    out->written = length;
    out->count = length;
    out->exponent = length - 1 - n;
    return true;
}

// ---------------------------------------------------------------------------
// Exact path over multi-limb integers.

struct Big {
    static constexpr int kLimbs = 24;  // 1536 bits bound every numerator and denominator
    uint64_t limb[kLimbs];  // least significant first
    int size;               // limbs in use; 0 for zero

    void set(uint64_t x)
    {
        limb[0] = x;
        size = x != 0 ? 1 : 0;
    }

    void multiply(uint64_t m)
    {
        uint64_t carry = 0;
        for (int i = 0; i < size; i++) {
            u128 product = static_cast<u128>(limb[i]) * m + carry;
            limb[i] = static_cast<uint64_t>(product);
            carry = static_cast<uint64_t>(product >> 64);
        }
        if (carry != 0) {
            limb[size++] = carry;
        }
    }

    void shift_left(int bits)
    {
        if (size == 0 || bits == 0) {
            return;
        }
        int whole = bits / 64;
        int rest = bits % 64;
        if (rest != 0) {
            uint64_t carry = 0;
            for (int i = 0; i < size; i++) {
                uint64_t next = limb[i] >> (64 - rest);
                limb[i] = (limb[i] << rest) | carry;
                carry = next;
            }
            if (carry != 0) {
                limb[size++] = carry;
            }
        }
        if (whole != 0) {
            for (int i = size - 1; i >= 0; i--) {
                limb[i + whole] = limb[i];
            }
            for (int i = 0; i < whole; i++) {
                limb[i] = 0;
            }
            size += whole;
        }
    }

    void subtract(const Big& b)  // *this >= b
    {
        uint64_t borrow = 0;
        for (int i = 0; i < size; i++) {
            uint64_t bi = i < b.size ? b.limb[i] : 0;
            u128 diff = static_cast<u128>(limb[i]) - bi - borrow;
            limb[i] = static_cast<uint64_t>(diff);
            borrow = static_cast<uint64_t>(diff >> 64) & 1;
        }
        while (size > 0 && limb[size - 1] == 0) {
            size--;
        }
    }

    void add(const Big& a, const Big& b)
    {
        const Big& longer = a.size >= b.size ? a : b;
        const Big& shorter = a.size >= b.size ? b : a;
        uint64_t carry = 0;
        for (int i = 0; i < longer.size; i++) {
            u128 sum = static_cast<u128>(longer.limb[i]) + (i < shorter.size ? shorter.limb[i] : 0) + carry;
            limb[i] = static_cast<uint64_t>(sum);
            carry = static_cast<uint64_t>(sum >> 64);
        }
        size = longer.size;
        if (carry != 0) {
            limb[size++] = carry;
        }
    }
};

int compare(const Big& a, const Big& b)
{
    if (a.size != b.size) {
        return a.size < b.size ? -1 : 1;
    }
    for (int i = a.size - 1; i >= 0; i--) {
        if (a.limb[i] != b.limb[i]) {
            return a.limb[i] < b.limb[i] ? -1 : 1;
        }
    }
    return 0;
}

void set_pow5(Big* b, int k)
{
    constexpr uint64_t kPow5_27 = 7450580596923828125ull;  // largest power of five below 2^64
    b->set(1);
    for (; k >= 27; k -= 27) {
        b->multiply(kPow5_27);
    }
    uint64_t rest = 1;
    for (; k > 0; k--) {
        rest *= 5;
    }
    b->multiply(rest);
}

void exact(const Decomposed& d, int n, BtkDtoaMode mode, BtkDtoaDigits* out)
{
    // R / S = value / 10^k, with k one above the estimate and lowered below
    // when the quotient turns out smaller than one.
    int k = d.xest + 1;
    Big r;
    Big s;
    if (k < 0) {
        set_pow5(&r, -k);
        r.multiply(d.f);
        s.set(1);
    } else {
        r.set(d.f);
        set_pow5(&s, k);
    }
    int twos = d.g - k;
    if (twos >= 0) {
        r.shift_left(twos);
    } else {
        s.shift_left(-twos);
    }
    if (compare(r, s) < 0) {
        k--;
        r.multiply(10);
    }

    Big multiple[10];  // multiple[i] = i x S
    multiple[0].set(0);
    multiple[1] = s;
    for (int i = 2; i < 10; i++) {
        multiple[i].add(multiple[i - 1], s);
    }

    int wanted = mode == BtkDtoaMode::e ? n : k + 1 + n;
    if (wanted < 0) {
        set_zero(out, n + 1);
        return;
    }
    if (wanted == 0) {
        // The first digit is the one right after the last printed place.
        if (compare(r, multiple[5]) >= 0) {
            out->digits[0] = '1';
            out->written = 1;
            out->count = 1;
            out->exponent = k + 1;
        } else {
            set_zero(out, n + 1);
        }
        return;
    }

    int written = 0;
    while (written < wanted && written < BtkDtoaDigits::kCapacity && r.size != 0) {
        int low = 0;
        int high = 9;
        while (low < high) {
            int middle = (low + high + 1) / 2;
            if (compare(multiple[middle], r) <= 0) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        if (low != 0) {
            r.subtract(multiple[low]);
        }
        out->digits[written++] = static_cast<char>('0' + low);
        r.multiply(10);
    }
    out->written = written;
    out->count = wanted;
    out->exponent = k;

    // R / S is now ten times what lies past the last digit.
    bool round_up = false;
    if (r.size != 0 && written == wanted) {
        int c = compare(r, multiple[5]);
        round_up = c > 0 || (c == 0 && ((out->digits[written - 1] - '0') & 1) != 0);
    }
    if (!round_up) {
        return;
    }
    int i = written - 1;
    while (i >= 0 && out->digits[i] == '9') {
        i--;
    }
    if (i < 0) {
        out->digits[0] = '1';
        out->written = 1;
        out->exponent = k + 1;
        if (mode == BtkDtoaMode::f) {
            out->count = wanted + 1;
        }
        return;
    }
    out->digits[i]++;
    out->written = i + 1;
}

}  // namespace

void btk_dtoa_core(double value, int n, BtkDtoaMode mode, BtkDtoaDigits* out)
{
    if (value == 0) {
        set_zero(out, mode == BtkDtoaMode::e ? n : n + 1);
        return;
    }
    Decomposed d = decompose(value);
    bool done = mode == BtkDtoaMode::e ? fast_e(d, n, out) : fast_f(d, n, out);
    if (!done) {
        exact(d, n, mode, out);
    }
}

int btk_dtoa_digits(char* buffer, size_t size, char** first, const double* value, int n, int* sign, int mode)
{
    BtkDtoaDigits digits;
    btk_dtoa_core(*value, n, mode == 'f' ? BtkDtoaMode::f : BtkDtoaMode::e, &digits);
    *sign = std::signbit(*value) ? 1 : 0;
    *first = buffer;
    if (size == 0) {
        return digits.exponent;
    }
    size_t count = static_cast<size_t>(digits.count);
    if (count > size - 1) {
        count = size - 1;
    }
    size_t written = static_cast<size_t>(digits.written) < count ? static_cast<size_t>(digits.written) : count;
    memcpy(buffer, digits.digits, written);
    memset(buffer + written, '0', count - written);
    buffer[count] = '\0';
    return digits.exponent;
}
