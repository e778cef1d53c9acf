// Character classes and single-character case by the Unicode character
// database, for 16-bit wide units (the call table's wide class and case
// entries) and for code points; the wide class table and the case record that
// the iswctype and towctrans replacements dispatch through. Everything here
// is pure; the tables are constant.
#pragma once

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstdint>
#include <cwctype>

// ---- Wide units: 0 or 1, every unit (ASCII too) by the character database ----

[[nodiscard]] int btk_utf8_iswalnum(btk_wint c);
[[nodiscard]] int btk_utf8_iswalpha(btk_wint c);
[[nodiscard]] int btk_utf8_iswblank(btk_wint c);
[[nodiscard]] int btk_utf8_iswcntrl(btk_wint c);
[[nodiscard]] int btk_utf8_iswdigit(btk_wint c);
[[nodiscard]] int btk_utf8_iswgraph(btk_wint c);
[[nodiscard]] int btk_utf8_iswlower(btk_wint c);
[[nodiscard]] int btk_utf8_iswprint(btk_wint c);
[[nodiscard]] int btk_utf8_iswpunct(btk_wint c);
[[nodiscard]] int btk_utf8_iswspace(btk_wint c);
[[nodiscard]] int btk_utf8_iswupper(btk_wint c);
[[nodiscard]] int btk_utf8_iswxdigit(btk_wint c);

// ---- Code points: ASCII by the C runtime (its non-zero result as it is),
// the rest by the character database (0 or 1); blank always by the database ----

[[nodiscard]] int btk_utf8_isalnum(uint32_t c);
[[nodiscard]] int btk_utf8_isalpha(uint32_t c);
[[nodiscard]] int btk_utf8_isblank(uint32_t c);
[[nodiscard]] int btk_utf8_iscntrl(uint32_t c);
[[nodiscard]] int btk_utf8_isdigit(uint32_t c);
[[nodiscard]] int btk_utf8_isgraph(uint32_t c);
[[nodiscard]] int btk_utf8_islower(uint32_t c);
[[nodiscard]] int btk_utf8_isprint(uint32_t c);
[[nodiscard]] int btk_utf8_ispunct(uint32_t c);
[[nodiscard]] int btk_utf8_isspace(uint32_t c);
[[nodiscard]] int btk_utf8_isupper(uint32_t c);
[[nodiscard]] int btk_utf8_isxdigit(uint32_t c);

// ---- Single-character case (simple mappings) ----
// ASCII by rule, U+0130 and U+0131 both to U+0130 in upper case and to U+0131
// in lower case (the dotted and dotless I never become ASCII), the rest by the
// database's simple mapping; the wide forms cut the result to 16 bits.

[[nodiscard]] btk_wint btk_utf8_towupper(btk_wint c);
[[nodiscard]] btk_wint btk_utf8_towlower(btk_wint c);
// ASCII through the C runtime's toupper and tolower.
[[nodiscard]] int btk_utf8_toupper(uint32_t c);
[[nodiscard]] int btk_utf8_tolower(uint32_t c);

// ---- Tables ----

using BtkWideClassFn = int(btk_wint);
using BtkCodepointClassFn = int(uint32_t);
using BtkWideCaseFn = btk_wint(btk_wint);
using BtkCodepointCaseFn = int(uint32_t);

// The twelve classes in the order of the C runtime's class names "alnum",
// "alpha", "blank", "cntrl", "digit", "graph", "lower", "print", "punct",
// "space", "upper", "xdigit" (the order of btk_wctype_handles).
extern BtkWideClassFn* const btk_utf8_wide_classes[12];

struct BtkUtf8CaseRecord {
    BtkWideCaseFn* towupper;           // for the "toupper" transformation handle
    BtkWideCaseFn* towlower;           // for the "tolower" handle
    void (*unused)();                  // always null
    BtkCodepointClassFn* classes[12];  // the class order above
    BtkCodepointCaseFn* toupper;
    BtkCodepointCaseFn* tolower;
};
extern const BtkUtf8CaseRecord btk_utf8_case_record;

// iswctype: the class whose start-up handle (btk_wctype_handles, first match)
// equals `type` answers; 0 for a handle it does not know.
[[nodiscard]] int btk_utf8_iswctype(btk_wint c, wctype_t type);
// towctrans: the "toupper" and "tolower" handles map through the case record;
// any other handle gives c unchanged.
[[nodiscard]] btk_wint btk_utf8_towctrans(btk_wint c, wctrans_t transformation);
