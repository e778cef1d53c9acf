// scanf over outside text with fixed formats: every conversion with
// widths and sets, assignment suppression and %n, narrow and wide. No
// conversion may write past its target, %n never counts past the input,
// and the floating-point conversions store the correctly rounded value the
// C library stores for the same characters.
#include "fuzz/fuzz_target.h"

#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs the text through one of eight formats picked by which % 8 and checks only the result and
// the count, not the converted values. The targets are plain locals, so a store wider than its
// length modifier allows would run into memory beside them.
void scan_integers(const char* text, uint8_t which)
{
    // n starts at -1 because a scan that stops before %n leaves it alone, and -1 still passes the
    // upper bound below.
    int i = 0, j = 0, n = -1;
    unsigned u = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    short h = 0;
    unsigned char hh = 0;
    void* p = nullptr;
    int r = 0;
    switch (which % 8) {
    case 0: r = btk_sscanf(text, "%d%n", &i, &n); break;
    case 1: r = btk_sscanf(text, "%i %x%n", &i, &u, &n); break;
    case 2: r = btk_sscanf(text, "%o%u%n", &u, &j, &n); break;
    case 3: r = btk_sscanf(text, "%lld %llu%n", &ll, &ull, &n); break;
    case 4: r = btk_sscanf(text, "%hd%hhx%n", &h, &hh, &n); break;
    // With "12345 6", %3d takes 123, %2x takes 45 as hex (69), and %*d reads the 6 without storing
    // it, so the result is 2 and n is 7.
    case 5: r = btk_sscanf(text, "%3d%2x%*d%n", &i, &u, &n); break;
    case 6: r = btk_sscanf(text, "%p%n", &p, &n); break;
    case 7: r = btk_sscanf(text, "%D %X%n", &i, &u, &n); break;
    }
    // No format assigns more than two values, since neither %n nor a suppressed conversion counts;
    // -1 is the end-of-input result.
    ZV_FUZZ_CHECK(r >= -1 && r <= 2);
    ZV_FUZZ_CHECK(n <= static_cast<int>(std::strlen(text)));
}

void scan_texts(const char* text, uint8_t which)
{
    // Targets of exactly the width's size: the sanitizer sees any overrun.
    char* word = new char[16];
    char* set = new char[16];
    // %5c stores five characters and no terminator, so five bytes are exact, while %15s and the
    // sets need a sixteenth byte for theirs.
    char* chars = new char[5];
    int n = -1, r = 0;
    switch (which % 5) {
    case 0: r = btk_sscanf(text, "%15s%n", word, &n); break;
    case 1: r = btk_sscanf(text, "%15[^,],%15[a-z0-9]%n", word, set, &n); break;
    case 2: r = btk_sscanf(text, "%5c%c%n", chars, word, &n); break;
    // A ] placed first belongs to the set instead of closing it, so this set runs to the second
    // bracket.
    case 3: r = btk_sscanf(text, "%*[ \t]%15[]a-]%n", set, &n); break;
    case 4: r = btk_sscanf(text, "%15[^\n]%*c%15s%n", word, set, &n); break;
    }
    ZV_FUZZ_CHECK(r >= -1 && r <= 2);
    ZV_FUZZ_CHECK(n <= static_cast<int>(std::strlen(text)));
    delete[] word;
    delete[] set;
    delete[] chars;
}

// Compares the values bit for bit, which tells -0.0 from 0.0, but only where both scanners convert
// and consume the same number of characters. Self-comparison drops NaNs, whose bits may differ.
void scan_floats(const char* text)
{
    double mine = 0, theirs = 0;
    int mine_n = -1, theirs_n = -1;
    const int mine_r = btk_sscanf(text, "%lf%n", &mine, &mine_n);
    const int theirs_r = std::sscanf(text, "%lf%n", &theirs, &theirs_n);
    ZV_FUZZ_CHECK(mine_n <= static_cast<int>(std::strlen(text)));
    if (mine_r == 1 && theirs_r == 1 && mine_n == theirs_n && mine == mine && theirs == theirs)
        ZV_FUZZ_CHECK_MSG(std::memcmp(&mine, &theirs, sizeof mine) == 0, std::string("%lf of ") + text);

    float mine_f = 0, theirs_f = 0;
    mine_n = theirs_n = -1;
    // %f gets its own pass because rounding straight to float can differ from rounding to double
    // first.
    const int mine_fr = btk_sscanf(text, "%f%n", &mine_f, &mine_n);
    const int theirs_fr = std::sscanf(text, "%f%n", &theirs_f, &theirs_n);
    if (mine_fr == 1 && theirs_fr == 1 && mine_n == theirs_n && mine_f == mine_f && theirs_f == theirs_f)
        ZV_FUZZ_CHECK_MSG(std::memcmp(&mine_f, &theirs_f, sizeof mine_f) == 0, std::string("%f of ") + text);
}

// Results are ignored here; the exactly sized heap targets, 15 characters and a terminator each,
// are what catch a bad write.
void scan_wide(const std::u16string& text, uint8_t which)
{
    int i = 0;
    char16_t* word = new char16_t[16];
    char* narrow = new char[16];
    switch (which % 3) {
    case 0: (void)btk_swscanf(text.c_str(), u"%d %15ls", &i, word); break;
    case 1: (void)btk_swscanf(text.c_str(), u"%15s", narrow); break;
    case 2: (void)btk_swscanf(text.c_str(), u"%15[^;];%d", narrow, &i); break;
    }
    delete[] word;
    delete[] narrow;
}

}  // namespace

// The first byte picks the family by its remainder mod 4 (7 gives 3, the wide scan), the second
// the format within it, and the rest is the text.
ZV_FUZZ_TARGET(scanf)
{
    FuzzInput in(data, size);
    const uint8_t kind = in.Byte();
    const uint8_t which = in.Byte();
    if (kind % 4 == 3) {
        std::u16string units = in.RestUnits();
        scan_wide(units, which);
        return;
    }
    const std::string text(in.Rest());  // ends at its first NUL, as a C string
    switch (kind % 4) {
    case 0: scan_integers(text.c_str(), which); break;
    case 1: scan_texts(text.c_str(), which); break;
    case 2: scan_floats(text.c_str()); break;
    }
}
