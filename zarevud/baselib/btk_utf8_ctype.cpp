// Character classes and single-character case over the character database.
#include "zarevud/baselib/btk_utf8_ctype.h"

#include "zarevud/baselib/btk_i18n.h"

#include <cctype>

#include <unicode/uchar.h>

namespace {

// Answers the C runtime's character class and one-character case questions from ICU's character
// database, in two families. The 16-bit wide functions ask ICU for the class of every unit; the
// code point functions, blank excepted, go through classify, which leaves ASCII to the C runtime.
// btk_utf8_iswctype and btk_utf8_towctrans sit on top: they compare a handle with the start-up
// handle tables and call the function at the matching place, so function tables and handle order
// must agree.
constexpr char16_t DOTTED_CAPITAL_I = 0x130;
constexpr char16_t DOTLESS_SMALL_I = 0x131;

// ICU promises only zero or non-zero in a UBool; this pins the answer to exactly 0 or 1.
int bit(UBool b)
{
    return b ? 1 : 0;
}

}  // namespace

// A surrogate half is looked up as a unit of its own, so the wide functions cannot tell the class
// of a character above U+FFFF.
int btk_utf8_iswalnum(btk_wint c) { return bit(u_isalnum(c)); }
int btk_utf8_iswalpha(btk_wint c) { return bit(u_isalpha(c)); }
int btk_utf8_iswblank(btk_wint c) { return bit(u_isblank(c)); }
int btk_utf8_iswcntrl(btk_wint c) { return bit(u_iscntrl(c)); }
int btk_utf8_iswdigit(btk_wint c) { return bit(u_isdigit(c)); }
int btk_utf8_iswgraph(btk_wint c) { return bit(u_isgraph(c)); }
int btk_utf8_iswlower(btk_wint c) { return bit(u_islower(c)); }
int btk_utf8_iswprint(btk_wint c) { return bit(u_isprint(c)); }
// ICU counts punctuation without symbols: '+' gives 0 here, while btk_utf8_ispunct hands it to the
// C runtime, which answers non-zero.
int btk_utf8_iswpunct(btk_wint c) { return bit(u_ispunct(c)); }
int btk_utf8_iswspace(btk_wint c) { return bit(u_isspace(c)); }
int btk_utf8_iswupper(btk_wint c) { return bit(u_isupper(c)); }
int btk_utf8_iswxdigit(btk_wint c) { return bit(u_isxdigit(c)); }

namespace {

// clang's optimiser replaces a known C runtime call such as isdigit by its
// own test, whose non-zero value is 1 rather than the C runtime's; the
// runtime is asked for real.
#if defined(__clang__)
#define CALLS_THE_C_RUNTIME __attribute__((no_builtin))
#else
#define CALLS_THE_C_RUNTIME
#endif

// A code point below 128 asks the C runtime, any other the database.
template <int (*Crt)(int), UBool (*Icu)(UChar32)>
CALLS_THE_C_RUNTIME int classify(uint32_t c)
{
    // The limit also keeps the argument inside the range that the C runtime's class functions
    // accept.
    if (c < 0x80) return Crt(static_cast<int>(c));
    return bit(Icu(static_cast<UChar32>(c)));
}

}  // namespace

int btk_utf8_isalnum(uint32_t c) { return classify<::isalnum, u_isalnum>(c); }
int btk_utf8_isalpha(uint32_t c) { return classify<::isalpha, u_isalpha>(c); }
int btk_utf8_isblank(uint32_t c) { return bit(u_isblank(static_cast<UChar32>(c))); }
int btk_utf8_iscntrl(uint32_t c) { return classify<::iscntrl, u_iscntrl>(c); }
int btk_utf8_isdigit(uint32_t c) { return classify<::isdigit, u_isdigit>(c); }
int btk_utf8_isgraph(uint32_t c) { return classify<::isgraph, u_isgraph>(c); }
int btk_utf8_islower(uint32_t c) { return classify<::islower, u_islower>(c); }
int btk_utf8_isprint(uint32_t c) { return classify<::isprint, u_isprint>(c); }
int btk_utf8_ispunct(uint32_t c) { return classify<::ispunct, u_ispunct>(c); }
int btk_utf8_isspace(uint32_t c) { return classify<::isspace, u_isspace>(c); }
int btk_utf8_isupper(uint32_t c) { return classify<::isupper, u_isupper>(c); }
int btk_utf8_isxdigit(uint32_t c) { return classify<::isxdigit, u_isxdigit>(c); }

btk_wint btk_utf8_towupper(btk_wint c)
{
    // The range test is needed before the bit is cleared: 'q' 0x71 becomes 'Q' 0x51, but '{' 0x7B
    // would turn into '[' 0x5B.
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<btk_wint>(c & ~0x20) : c;
    // The database alone would map U+0131 to plain 'I' (0x49), so the pair is caught first.
    if (c == DOTTED_CAPITAL_I || c == DOTLESS_SMALL_I) return DOTTED_CAPITAL_I;
    return static_cast<btk_wint>(u_toupper(c));
}

btk_wint btk_utf8_towlower(btk_wint c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<btk_wint>(c | 0x20) : c;
    if (c == DOTTED_CAPITAL_I || c == DOTLESS_SMALL_I) return DOTLESS_SMALL_I;
    return static_cast<btk_wint>(u_tolower(c));
}

int btk_utf8_toupper(uint32_t c)
{
    if (c < 0x80) return std::toupper(static_cast<int>(c));
    if (c == DOTTED_CAPITAL_I || c == DOTLESS_SMALL_I) return DOTTED_CAPITAL_I;
    // Not cut to 16 bits, so letters above U+FFFF work here: U+10428 gives U+10400.
    return u_toupper(static_cast<UChar32>(c));
}

int btk_utf8_tolower(uint32_t c)
{
    if (c < 0x80) return std::tolower(static_cast<int>(c));
    if (c == DOTTED_CAPITAL_I || c == DOTLESS_SMALL_I) return DOTLESS_SMALL_I;
    return u_tolower(static_cast<UChar32>(c));
}

// Indexed by the same i as btk_wctype_handles in btk_utf8_iswctype; moving an entry here alone
// would make a handle answer for another class.
BtkWideClassFn* const btk_utf8_wide_classes[12] = {
    btk_utf8_iswalnum, btk_utf8_iswalpha, btk_utf8_iswblank, btk_utf8_iswcntrl,
    btk_utf8_iswdigit, btk_utf8_iswgraph, btk_utf8_iswlower, btk_utf8_iswprint,
    btk_utf8_iswpunct, btk_utf8_iswspace, btk_utf8_iswupper, btk_utf8_iswxdigit,
};

// Its classes are the code point functions, not the wide ones that btk_utf8_iswctype calls through
// btk_utf8_wide_classes.
const BtkUtf8CaseRecord btk_utf8_case_record = {
    .towupper = btk_utf8_towupper,
    .towlower = btk_utf8_towlower,
    .unused = nullptr,
    .classes = {btk_utf8_isalnum, btk_utf8_isalpha, btk_utf8_isblank, btk_utf8_iscntrl, btk_utf8_isdigit,
                btk_utf8_isgraph, btk_utf8_islower, btk_utf8_isprint, btk_utf8_ispunct, btk_utf8_isspace,
                btk_utf8_isupper, btk_utf8_isxdigit},
    .toupper = btk_utf8_toupper,
    .tolower = btk_utf8_tolower,
};

int btk_utf8_iswctype(btk_wint c, wctype_t type)
{
    // BTK_WCTYPE_COUNT may not exceed the twelve entries of btk_utf8_wide_classes, since i indexes
    // both tables.
    for (int i = 0; i < BTK_WCTYPE_COUNT; ++i) {
        if (btk_wctype_handles[i] == type) return btk_utf8_wide_classes[i](c);
    }
    return 0;
}

btk_wint btk_utf8_towctrans(btk_wint c, wctrans_t transformation)
{
    if (transformation == btk_wctrans_handles[0]) return btk_utf8_case_record.towupper(c);
    if (transformation == btk_wctrans_handles[1]) return btk_utf8_case_record.towlower(c);
    return c;
}
