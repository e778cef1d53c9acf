// UTF-8 and UTF-16 from outside, in every form: the buffer form (measuring,
// fitting, too small), the allocating and duplicating forms and the C
// library's contract must agree on the count and the units, a small buffer
// holds a terminated prefix of the whole, and well-formed text survives the
// way there and back.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

template <class Out, class In, class BufFn, class AllocFn>
std::basic_string<Out> check_forms(const std::basic_string<In>& input, size_t small, int32_t flags, BufFn buf,
                                   AllocFn alloc, int32_t* status)
{
    size_t measured = 0;
    const int32_t measure = buf(nullptr, 0, &measured, input.data(), input.size(), flags & BTK_CONV_RAW_TAGS);
    Out* allocated = nullptr;
    size_t allocated_count = 0;
    *status = alloc(&allocated, &allocated_count, input.data(), input.size(), flags & BTK_CONV_RAW_TAGS);
    ZV_FUZZ_CHECK(allocated != nullptr);
    const std::basic_string<Out> whole(allocated, allocated_count);
    btk_free(allocated);
    ZV_FUZZ_CHECK(measure == *status);
    if (*status == E_OK)
        ZV_FUZZ_CHECK(measured == allocated_count);

    // Room for all of it and its terminator.
    std::vector<Out> room(whole.size() + 1 + 4);
    size_t count = 0;
    const int32_t fitted = buf(room.data(), room.size(), &count, input.data(), input.size(), flags);
    ZV_FUZZ_CHECK(fitted == *status);
    ZV_FUZZ_CHECK(std::basic_string<Out>(room.data(), count) == whole);

    // Too small, or just right: whole characters, terminated; with the full
    // count flag the count goes on to the whole length.
    std::vector<Out> cut(small + 1);
    count = 0;
    const int32_t cut_status = buf(cut.data(), cut.size(), &count, input.data(), input.size(), flags);
    if (cut_status == E_OK) {
        ZV_FUZZ_CHECK(std::basic_string<Out>(cut.data(), count) == whole);
    } else if (cut_status == E_BUFFER_OVERFLOW) {
        if ((flags & BTK_CONV_FULL_COUNT) == 0) {
            ZV_FUZZ_CHECK(count < cut.size() + ((flags & BTK_CONV_NO_TERMINATOR) ? 1 : 0));
            if ((flags & BTK_CONV_NO_TERMINATOR) == 0)
                ZV_FUZZ_CHECK(cut[count] == 0);
        } else if (*status == E_OK) {
            ZV_FUZZ_CHECK(count == whole.size());
        }
    } else {
        ZV_FUZZ_CHECK(cut_status == *status);
    }
    return whole;
}

}  // namespace

ZV_FUZZ_TARGET(utf)
{
    FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const int32_t flags = ((mode & 1) ? BTK_CONV_FULL_COUNT : 0) | ((mode & 2) ? BTK_CONV_NO_TERMINATOR : 0) |
                          ((mode & 4) ? BTK_CONV_RAW_TAGS : 0);
    const size_t small = in.Byte() % 24;
    int32_t status = 0;

    if (mode & 8) {
        // UTF-16 units to UTF-8 and back.
        const std::u16string units = in.RestUnits();
        const std::string utf8 = check_forms<char>(
            units, small, flags & ~BTK_CONV_RAW_TAGS, btk_wide_to_utf8_buf_ex,
            [](char** r, size_t* c, const char16_t* s, size_t n, int32_t) { return btk_wide_to_utf8_alloc(r, c, s, n); },
            &status);
        if (status != E_OK)
            return;
        char16_t* back = nullptr;
        size_t back_count = 0;
        ZV_FUZZ_CHECK(btk_utf8_to_wide_alloc(&back, &back_count, utf8.data(), utf8.size()) == E_OK);
        const size_t terminator = units.find(char16_t(0));
        ZV_FUZZ_CHECK(std::u16string(back, back_count) == units.substr(0, terminator));
        btk_free(back);
        return;
    }

    // UTF-8 to UTF-16 and back.
    const std::string text(in.Rest());
    const std::u16string wide = check_forms<char16_t>(text, small, flags, btk_utf8_to_wide_buf_ex,
                                                      btk_utf8_to_wide_alloc_ex, &status);
    const std::string terminated = text.substr(0, text.find('\0'));
    if ((flags & BTK_CONV_RAW_TAGS) == 0) {
        char16_t* duplicate = btk_utf8_to_wide_dup(terminated.c_str());
        ZV_FUZZ_CHECK(duplicate != nullptr);
        ZV_FUZZ_CHECK(std::u16string(duplicate) == wide);
        btk_free(duplicate);
        const size_t needed = btk_utf8_mbstowcs(nullptr, terminated.c_str(), 0);
        ZV_FUZZ_CHECK(status == E_OK ? needed == wide.size() : needed == static_cast<size_t>(-1));
    }
    if (status != E_OK || (flags & BTK_CONV_RAW_TAGS) != 0)
        return;
    char* back = nullptr;
    size_t back_count = 0;
    ZV_FUZZ_CHECK(btk_wide_to_utf8_alloc(&back, &back_count, wide.data(), wide.size()) == E_OK);
    ZV_FUZZ_CHECK_MSG(std::string(back, back_count) == terminated, "well-formed text changed on the way back");
    btk_free(back);
}
