// Case mapping and case-insensitive comparison of outside text, UTF-8 and
// UTF-16, in several languages: measuring, the buffer forms and the
// allocating forms must agree, a small buffer must not be overrun, and
// every comparison is zero against itself and antisymmetric.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btk_casemap.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs one fuzz input through the case mappings and then the comparisons. The first four bytes
// steer the run, giving language, choice bits, small buffer size and split point, and the rest is
// the text. The lowest choice bit picks the UTF-16 or the UTF-8 path; each calls check_mapping,
// then a second mapping form, then compares the two parts of the text in both orders. Every
// mapping call starts from a state freshly built here, so nothing an earlier call left in it can
// affect the next result.
btk_i18n_case_state state_for(const char* language)
{
    btk_i18n_case_state state{};
    std::snprintf(state.language, sizeof state.language, "%s", language);
    return state;
}

// Comparisons promise only a sign, so 5 one way and -3 the other must count as opposite: they
// reduce to 1 and -1.
int sign(int32_t value)
{
    return (value > 0) - (value < 0);
}

// The allocating form's output is the reference for three buffer calls: measuring, an exact fit
// and a small buffer. Sizes count units of C, not bytes.
template <class C, class BufFn, class AllocFn>
void check_mapping(const std::basic_string<C>& text, const char* language, size_t small, int32_t flags, BufFn buf,
                   AllocFn alloc)
{
    btk_i18n_case_state state = state_for(language);
    C* allocated = nullptr;
    size_t allocated_count = 0;
    const int32_t status = alloc(&allocated, &allocated_count, text.data(), text.size(), &state);
    ZV_FUZZ_CHECK(status != E_OK || allocated != nullptr);
    std::basic_string<C> whole;
    // Copied by count, so zero units inside the text survive, and copied before the allocation is
    // freed.
    if (allocated != nullptr)
        whole.assign(allocated, allocated_count);
    btk_free(allocated);

    state = state_for(language);
    size_t measured = 0;
    const int32_t measure = buf(nullptr, 0, &measured, text.data(), text.size(), &state, 0);
    if (status == E_OK && measure == E_OK)
        ZV_FUZZ_CHECK(measured == whole.size());

    // One unit more than the result leaves room for the terminator: a result of 2 units gets 3. At
    // this size the call has to succeed.
    std::vector<C> room(whole.size() + 1);
    size_t count = 0;
    state = state_for(language);
    const int32_t fitted = buf(room.data(), room.size(), &count, text.data(), text.size(), &state, 0);
    if (status == E_OK)
        ZV_FUZZ_CHECK(fitted == E_OK && std::basic_string<C>(room.data(), count) == whole);

    // Between 1 and 16 units, allocated at exactly that size, so a write past the limit leaves the
    // allocation.
    std::vector<C> cut(small + 1);
    count = 0;
    state = state_for(language);
    const int32_t cut_status = buf(cut.data(), cut.size(), &count, text.data(), text.size(), &state, flags);
    // A failure is acceptable for a short buffer, but a reported success must carry the whole
    // result.
    if (cut_status == E_OK && status == E_OK)
        ZV_FUZZ_CHECK(std::basic_string<C>(cut.data(), count) == whole);
}

}  // namespace

ZV_FUZZ_TARGET(casemap)
{
    FuzzInput in(data, size);
    static const char* const languages[] = {"", "en", "tr", "az", "lt", "el", "nl", "de"};
    const char* const language = languages[in.Byte() % 8];
    // Bit 2 picks upper or lower for check_mapping and bit 4 does so for the second form. For
    // example, 19 (1 + 2 + 16) means UTF-16, upper case, full count, with the simple form in lower
    // case.
    const uint8_t choice = in.Byte();
    const size_t small = in.Byte() % 16;
    const int32_t flags = ((choice & 16) ? BTK_CONV_FULL_COUNT : 0) | ((choice & 32) ? BTK_CONV_NO_TERMINATOR : 0);
    const uint32_t options = ((choice & 64) ? BTK_FOLD_EXCLUDE_SPECIAL_I : 0);
    const size_t split = in.Byte();

    if (choice & 1) {
        const std::u16string units = in.RestUnits();
        if (choice & 2) {
            check_mapping(units, language, small, flags, btk_i18n_wide_toupper_buf, btk_i18n_wide_toupper_alloc);
        } else {
            check_mapping(units, language, small, flags, btk_i18n_wide_tolower_buf, btk_i18n_wide_tolower_alloc);
        }
        btk_i18n_case_state state = state_for(language);
        std::vector<char16_t> simple(units.size() + 1);
        size_t count = 0;
        const int32_t status = (choice & 4) ? btk_i18n_wide_toupper_simple_buf(simple.data(), simple.size(), &count,
                                                                               units.data(), units.size(), &state, 0)
                                            : btk_i18n_wide_tolower_simple_buf(simple.data(), simple.size(), &count,
                                                                               units.data(), units.size(), &state, 0);
        ZV_FUZZ_CHECK_MSG(status == E_OK, "a simple mapping keeps the length");

        // Compare the two halves, and each with itself.
        const size_t cut = units.empty() ? 0 : split % (units.size() + 1);
        // The cut may be anything from 0 to the full length, so either part can be empty. With 10
        // units and a split of 255, 255 % 11 gives 2, so a has 2 units and b has 8.
        const char16_t* a = units.data();
        const char16_t* a_end = a + cut;
        const char16_t* b = a_end;
        const char16_t* b_end = units.data() + units.size();
        const uint32_t wide_options = options | ((choice & 128) ? BTK_COMPARE_CODE_POINT_ORDER : 0);
        using CompareFn = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, uint32_t);
        for (CompareFn compare : {btk_i18n_wide_casecmp_fold, btk_i18n_wide_casecmp_lower,
                                  btk_i18n_wide_casecmp_upper, btk_i18n_wide_casecmp_simplefold}) {
            ZV_FUZZ_CHECK(compare(a, a_end, a, a_end, wide_options) == 0);
            ZV_FUZZ_CHECK(sign(compare(a, a_end, b, b_end, wide_options)) ==
                          -sign(compare(b, b_end, a, a_end, wide_options)));
        }
        return;
    }

    const std::string text(in.Rest());
    if (choice & 2) {
        check_mapping(text, language, small, flags, btk_i18n_utf8_toupper_buf_rawtags, btk_i18n_utf8_toupper_alloc);
    } else {
        check_mapping(text, language, small, flags, btk_i18n_utf8_tolower_buf_rawtags, btk_i18n_utf8_tolower_alloc);
    }
    btk_i18n_case_state state = state_for(language);
    // Three bytes per input byte plus 16, so empty text still has a buffer. The status is
    // discarded; this call only has to run without harm.
    std::vector<char> plain(text.size() * 3 + 16);
    size_t count = 0;
    (void)((choice & 4) ? btk_i18n_utf8_toupper_buf(plain.data(), plain.size(), &count, text.data(), text.size(),
                                                     &state, flags)
                        : btk_i18n_utf8_tolower_buf(plain.data(), plain.size(), &count, text.data(), text.size(),
                                                    &state, flags));
    // The cut counts bytes and may fall inside a multi-byte character, so the comparisons must
    // also hold for broken sequences.
    const int32_t cut = static_cast<int32_t>(text.empty() ? 0 : split % (text.size() + 1));
    const char* a = text.data();
    const char* b = text.data() + cut;
    const int32_t b_length = static_cast<int32_t>(text.size()) - cut;
    ZV_FUZZ_CHECK(btk_i18n_utf8_casecmp(a, cut, a, cut, options) == 0);
    ZV_FUZZ_CHECK(sign(btk_i18n_utf8_casecmp(a, cut, b, b_length, options)) ==
                  -sign(btk_i18n_utf8_casecmp(b, b_length, a, cut, options)));
}
