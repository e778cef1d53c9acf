// The conversion engine over text from outside: every charset row and the
// named selectors, every substitution mode, tagged segments, safe-mode
// sequences and Euro bytes as the input brings them. Measuring, converting
// into a buffer of the measured size and the allocating form must agree;
// a buffer too small must not be overrun.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btk_charset.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <functional>
#include <string>
#include <vector>

namespace {

template <class Out>
using BufFn = std::function<int32_t(Out* output, size_t size, size_t* count)>;
template <class Out>
using AllocFn = std::function<int32_t(Out** result, size_t* count)>;

// Measures, converts into a buffer of exactly the measured size and into one
// of `small` elements, and compares with the allocating form when there is
// one.
template <class Out>
void check(const BufFn<Out>& buf, const AllocFn<Out>& alloc, size_t small)
{
    size_t measured = 0;
    const int32_t measure = buf(nullptr, 0, &measured);
    std::basic_string<Out> converted;
    if (measure == E_OK) {
        std::vector<Out> room(measured + 1);
        size_t count = 0;
        ZV_FUZZ_CHECK(buf(room.data(), room.size(), &count) == E_OK);
        ZV_FUZZ_CHECK(count == measured);
        ZV_FUZZ_CHECK(room[count] == 0);
        converted.assign(room.data(), count);
    }
    if (small > 0) {
        std::vector<Out> cut(small);
        size_t count = 0;
        const int32_t status = buf(cut.data(), cut.size(), &count);
        if (status == E_OK)
            ZV_FUZZ_CHECK(measure == E_OK && std::basic_string<Out>(cut.data(), count) == converted);
    }
    if (alloc) {
        Out* result = nullptr;
        size_t count = 0;
        const int32_t status = alloc(&result, &count);
        ZV_FUZZ_CHECK(status != E_OK || result != nullptr);
        if (status == E_OK && measure == E_OK)
            ZV_FUZZ_CHECK(std::basic_string<Out>(result, count) == converted);
        btk_free(result);
    }
}

}  // namespace

ZV_FUZZ_TARGET(conv_engine)
{
    FuzzInput in(data, size);
    const uint8_t pick = in.Byte();
    // Rows 0 to 62, the named selectors, and a few that name nothing.
    const int32_t selector = pick < 63 ? pick : (pick < 127 ? -1 - (pick % 5) : 63 + (pick % 3));
    const uint8_t mode = in.Byte();
    const int32_t subst = mode % 4 == 0 ? -1 : (mode % 4 == 1 ? 0 : (mode % 4 == 2 ? '?' : (mode >> 2)));
    const uint8_t direction = in.Byte() % 6;
    const size_t small = in.Byte() % 16;
    int32_t substituted = 0;

    switch (direction) {
    case 0: {  // a charset's bytes to UTF-16
        const std::string text(in.Rest());
        check<char16_t>(
            [&](char16_t* o, size_t s, size_t* c) {
                return btk_charset_mbs_to_wide_buf(o, s, c, text.data(), text.size(), selector);
            },
            [&](char16_t** r, size_t* c) { return btk_charset_mbs_to_wide_alloc(r, c, text.data(), text.size(), selector); },
            small);
        break;
    }
    case 1: {  // a charset's bytes to UTF-8
        const std::string text(in.Rest());
        check<char>(
            [&](char* o, size_t s, size_t* c) {
                return btk_charset_mbs_to_utf8_buf(o, s, c, text.data(), text.size(), selector);
            },
            [&](char** r, size_t* c) { return btk_charset_mbs_to_utf8_alloc(r, c, text.data(), text.size(), selector); },
            small);
        break;
    }
    case 2: {  // UTF-16 to a charset's bytes
        const std::u16string units = in.RestUnits();
        check<char>(
            [&](char* o, size_t s, size_t* c) {
                return btk_charset_wide_to_mbs_buf(o, s, c, selector, units.data(), units.size(), subst, &substituted);
            },
            nullptr, small);
        break;
    }
    case 3: {  // UTF-8 to a charset's bytes
        const std::string text(in.Rest());
        check<char>(
            [&](char* o, size_t s, size_t* c) {
                return btk_charset_utf8_to_mbs_buf(o, s, c, selector, text.data(), text.size(), subst, &substituted);
            },
            nullptr, small);
        break;
    }
    case 4: {  // UTF-16 and UTF-8 to legacy wide characters
        const std::u16string units = in.RestUnits();
        check<char16_t>(
            [&](char16_t* o, size_t s, size_t* c) {
                return btk_charset_wide_to_lwide_buf(o, s, c, units.data(), units.size(), subst, &substituted);
            },
            nullptr, small);
        std::string bytes;
        for (const char16_t unit : units) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        char16_t* result = nullptr;
        size_t count = 0;
        const int32_t status =
            btk_charset_utf8_to_lwide_alloc(&result, &count, bytes.data(), bytes.size(), subst, &substituted);
        ZV_FUZZ_CHECK(status != E_OK || result != nullptr);
        btk_free(result);
        break;
    }
    case 5: {  // legacy wide characters to UTF-16
        const std::u16string units = in.RestUnits();
        check<char16_t>(
            [&](char16_t* o, size_t s, size_t* c) {
                return btk_charset_lwide_to_wide_buf(o, s, c, units.data(), units.size());
            },
            [&](char16_t** r, size_t* c) { return btk_charset_lwide_to_wide_alloc(r, c, units.data(), units.size()); },
            small);
        break;
    }
    }
}
