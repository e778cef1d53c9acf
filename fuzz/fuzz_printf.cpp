// printf over random values with fixed formats (every conversion, flags,
// widths and precisions, given and taken from the arguments): the bounded
// form stores a terminated prefix of the whole text and answers its whole
// length, which measuring with no buffer answers too; the wide form agrees
// with the narrow one on text that is ASCII.
#include "fuzz/fuzz_target.h"

#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

int bounded(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = btk_vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int wide_bounded(char16_t* buffer, size_t count, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = btk_vswprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

// Prints through the same call with no buffer, a big one and a small one.
template <class Print>
void check_bounded(Print print, size_t small)
{
    const int measured = print(nullptr, 0);
    ZV_FUZZ_CHECK(measured >= 0);
    std::vector<char> whole(static_cast<size_t>(measured) + 1, '\x7f');
    ZV_FUZZ_CHECK(print(whole.data(), whole.size()) == measured);
    ZV_FUZZ_CHECK(whole[static_cast<size_t>(measured)] == 0);
    ZV_FUZZ_CHECK(std::strlen(whole.data()) <= static_cast<size_t>(measured));

    // A block of exactly `small` bytes: the sanitizer sees any overrun.
    char* cut = new char[small];
    ZV_FUZZ_CHECK(print(cut, small) == measured);
    if (small > 0) {
        const size_t kept = std::min(small - 1, static_cast<size_t>(measured));
        ZV_FUZZ_CHECK(cut[kept] == 0);
        ZV_FUZZ_CHECK(std::memcmp(cut, whole.data(), kept) == 0);
    }
    delete[] cut;
}

}  // namespace

ZV_FUZZ_TARGET(printf)
{
    FuzzInput in(data, size);
    const uint8_t which = in.Byte();
    const size_t small = in.Byte() % 24;
    const int width = static_cast<int>(in.Byte()) - 128;   // negative: left-aligned
    const int precision = static_cast<int>(in.Byte()) - 16;  // negative: none
    const uint64_t bits = in.U64();
    const uint64_t more = in.U64();
    double real;
    std::memcpy(&real, &bits, sizeof real);
    const std::string text(in.ShortText(64));

    switch (which % 12) {
    case 0:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%d|%+05i|% x|%#o|%-8u", int(bits), int(more),
                                                              unsigned(bits >> 32), unsigned(more), unsigned(bits)); },
                      small);
        break;
    case 1:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%lld %#llx %llo %hhd %hu", (long long)bits,
                                                              (unsigned long long)more, (unsigned long long)bits,
                                                              int(more), unsigned(bits)); },
                      small);
        break;
    case 2:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%*.*f", width, precision, real); }, small);
        break;
    case 3:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%*.*e|%g", width, precision, real, real); },
                      small);
        break;
    case 4:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%#.*g|%+a|%A", precision, real, real, real); },
                      small);
        break;
    case 5:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%.17g %.0f %.40e", real, real, real); }, small);
        break;
    case 6:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "[%*.*s]", width, precision, text.c_str()); },
                      small);
        break;
    case 7:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%c%-3c%p%%", int(bits & 0x7f), int(more & 0x7f),
                                                              reinterpret_cast<void*>(bits)); },
                      small);
        break;
    case 8:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%*d|%-*lld|%0*x", width, int(bits), width,
                                                              (long long)more, precision, unsigned(bits)); },
                      small);
        break;
    case 9:
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%I64d %I64x %I32u", (long long)bits,
                                                              (unsigned long long)more, unsigned(bits)); },
                      small);
        break;
    case 10: {
        // The wide form against the narrow one, over ASCII arguments.
        std::string ascii;
        for (const char c : text)
            ascii.push_back(static_cast<char>((c & 0x7f) | 0x20));
        char narrow[256];
        const int n = bounded(narrow, sizeof narrow, "%d %.*f %s", int(bits), precision & 15, real, ascii.c_str());
        char16_t wide[256];
        const int w = wide_bounded(wide, 256, u"%d %.*f %hs", int(bits), precision & 15, real, ascii.c_str());
        ZV_FUZZ_CHECK(n == w);
        if (n >= 0 && n < 256) {
            for (int i = 0; i <= n; ++i)
                ZV_FUZZ_CHECK(wide[i] == static_cast<char16_t>(static_cast<unsigned char>(narrow[i])));
        }
        break;
    }
    case 11:
        // L takes a double, as the platform's long double is one.
        check_bounded([&](char* b, size_t s) { return bounded(b, s, "%.*Lf|%Le", precision, real, real); }, small);
        break;
    }
}
