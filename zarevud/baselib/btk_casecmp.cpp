// Case-insensitive comparisons. Both strings are read unit by unit; at the
// first difference each side's character is mapped, and a side whose
// character changes reads on from its mapping (one level deep) in place of
// the character, as if the whole character had been replaced in the text.
#include "zarevud/baselib/btk_casemap.h"

#include "zarevud/baselib/internal/utf_codec.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstring>
#include <type_traits>

namespace {

// One case folding, lower or upper mapping of a character is at most three
// characters.
constexpr int32_t REPLACEMENT_MAX = 16;

template <class Unit>
int32_t unit_value(Unit u)
{
    return static_cast<int32_t>(static_cast<std::make_unsigned_t<Unit>>(u));
}

// Where a side reads: the string, or a character's mapping. A null limit ends
// at the NUL.
template <class Unit>
struct Level {
    const Unit* start;
    const Unit* s;
    const Unit* limit;

    [[nodiscard]] bool at_end() const { return limit ? s == limit : *s == 0; }
    // Units readable from p within the level, at most n.
    [[nodiscard]] ptrdiff_t available(const Unit* p, ptrdiff_t n) const
    {
        if (limit) return limit - p < n ? limit - p : n;
        ptrdiff_t k = 0;
        while (k < n && p[k] != 0) ++k;
        return k;
    }
};

template <class Unit>
struct Side {
    Level<Unit> cur;
    Level<Unit> text;  // the string's level while a mapping is read
    bool replaced;
    bool in_tag;       // UTF-8: between a 0x01 and a 0x02 of the string
    Unit replacement[REPLACEMENT_MAX];

    Side(const Unit* s, const Unit* limit) : cur{s, s, limit}, text{}, replaced(false), in_tag(false) {}

    // The next unit, or -1 at the end of the string.
    int32_t next()
    {
        while (cur.at_end()) {
            if (!replaced) return -1;
            replaced = false;
            cur = text;
        }
        const int32_t c = unit_value(*cur.s++);
        if constexpr (sizeof(Unit) == 1) {
            if (!replaced && (c == 0x01 || c == 0x02)) in_tag = c == 0x01;
        }
        return c;
    }

    void read_mapping(int32_t length)
    {
        text = cur;
        cur = Level<Unit>{replacement, replacement, replacement + length};
        replaced = true;
    }
};

// The character that the unit just read (at cur.s - 1) belongs to.
template <class Unit>
struct Character {
    const Unit* start;
    const Unit* end;
    char32_t cp;
    ptrdiff_t offset;  // of the unit just read within the character
    bool valid;
};

Character<char16_t> character_at(const Level<char16_t>& level)
{
    const char16_t* p = level.s - 1;
    const char16_t c = *p;
    if (U16_IS_LEAD(c) && level.available(level.s, 1) == 1 && U16_IS_TRAIL(*level.s))
        return {p, p + 2, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, *level.s)), 0, true};
    if (U16_IS_TRAIL(c) && p - 1 >= level.start && U16_IS_LEAD(p[-1]))
        return {p - 1, p + 1, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(p[-1], c)), 1, true};
    return {p, p + 1, c, 0, true};
}

Character<char> character_at(const Level<char>& level)
{
    const char* p = level.s - 1;
    const auto lead = static_cast<uint8_t>(*p);
    if (lead < 0x80) return {p, p + 1, lead, 0, true};
    const char* q = p;
    while (q > level.start && p - q < 3 && (static_cast<uint8_t>(*q) & 0xC0) == 0x80) --q;
    const auto* bytes = reinterpret_cast<const uint8_t*>(q);
    char32_t cp = 0;
    const ptrdiff_t length = btk_utf::decode_u8(bytes, bytes + level.available(q, 4), cp);
    if (length < 0 || q + length <= p) return {p, p + 1, 0, 0, false};
    return {q, q + length, cp, p - q, true};
}

// The mappings of the comparisons. map() writes a changed character's mapping
// into out and answers its length, or -1 when the character stays; read()
// applies a rule to each unit as it is read; settle() may end the comparison
// of two differing units at once (true, with *result).

struct SimpleCase {
    btk_case_kind kind;

    int32_t read(int32_t c) const
    {
        if (kind == BTK_CASE_LOWER) return c >= 'A' && c <= 'Z' ? c | 0x20 : c;
        return c >= 'a' && c <= 'z' ? c & ~0x20 : c;
    }
    bool settle(int32_t c1, int32_t c2, const Side<char16_t>&, const Side<char16_t>&, int32_t* result) const
    {
        if (c1 >= 0x80 || c2 >= 0x80) return false;
        *result = c1 - c2;
        return true;
    }
    int32_t map(const Character<char16_t>& ch, char16_t* out) const
    {
        if (U_IS_SURROGATE(ch.cp)) return -1;
        const auto m = static_cast<char32_t>(
            ~(kind == BTK_CASE_LOWER ? btk_case_simple_lower(ch.cp) : btk_case_simple_upper(ch.cp)));
        return write_if_changed(ch.cp, m, out);
    }
    static int32_t write_if_changed(char32_t cp, char32_t m, char16_t* out)
    {
        if (m == cp) return -1;
        int32_t n = 0;
        U16_APPEND_UNSAFE(out, n, m);
        return n;
    }
};

struct SimpleFold {
    uint32_t options;

    static int32_t read(int32_t c) { return c; }
    static bool settle(int32_t, int32_t, const Side<char16_t>&, const Side<char16_t>&, int32_t*) { return false; }
    int32_t map(const Character<char16_t>& ch, char16_t* out) const
    {
        const auto folded = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(ch.cp), options));
        return SimpleCase::write_if_changed(ch.cp, folded, out);
    }
};

// Full case folding of UTF-16 text. ICU's own comparison is not used: on a
// lone lead surrogate it can order two strings the same both ways round.
struct WideFold {
    uint32_t options;

    static int32_t read(int32_t c) { return c; }
    bool settle(int32_t c1, int32_t c2, const Side<char16_t>&, const Side<char16_t>&, int32_t* result) const
    {
        if (c1 >= 0x80 || c2 >= 0x80) return false;
        if ((options & BTK_FOLD_EXCLUDE_SPECIAL_I) && (c1 == 'I' || c2 == 'I')) return false;
        *result = (c1 >= 'A' && c1 <= 'Z' ? c1 | 0x20 : c1) - (c2 >= 'A' && c2 <= 'Z' ? c2 | 0x20 : c2);
        return true;
    }
    int32_t map(const Character<char16_t>& ch, char16_t* out) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const auto length = static_cast<int32_t>(ch.end - ch.start);
        const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out), REPLACEMENT_MAX,
                                        reinterpret_cast<const UChar*>(ch.start), length,
                                        options & BTK_FOLD_EXCLUDE_SPECIAL_I, &status);
        if (U_FAILURE(status) || (n == length && std::memcmp(out, ch.start, static_cast<size_t>(n) * 2) == 0))
            return -1;
        return n;
    }
};

struct Utf8Fold {
    uint32_t options;

    static int32_t read(int32_t c) { return c; }
    int32_t fold_ascii(int32_t c) const { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }
    bool settle(int32_t c1, int32_t c2, const Side<char>& a, const Side<char>& b, int32_t* result) const
    {
        if (a.in_tag || b.in_tag) {
            *result = c1 - c2;
            return true;
        }
        // Two ASCII characters fold by rule, unless the Turkic folding of I applies.
        if (c1 >= 0x80 || c2 >= 0x80) return false;
        if ((options & BTK_FOLD_EXCLUDE_SPECIAL_I) && (c1 == 'I' || c2 == 'I')) return false;
        *result = fold_ascii(c1) - fold_ascii(c2);
        return true;
    }
    int32_t map(const Character<char>& ch, char* out) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const auto length = static_cast<int32_t>(ch.end - ch.start);
        const int32_t n =
            icu::CaseMap::utf8Fold(options, ch.start, length, out, REPLACEMENT_MAX, nullptr, status);
        if (U_FAILURE(status) || (n == length && std::memcmp(out, ch.start, static_cast<size_t>(n)) == 0)) return -1;
        return n;
    }
};

// Tries to replace `side`'s character by its mapping; the other side steps
// back over the units of the character that both had read alike.
template <class Unit, class Mapping>
bool replace(Side<Unit>& side, Side<Unit>& other, int32_t& other_c, const Mapping& mapping)
{
    if (side.replaced) return false;
    const Character<Unit> ch = character_at(side.cur);
    if (!ch.valid || ch.offset > other.cur.s - 1 - other.cur.start) return false;
    const int32_t length = mapping.map(ch, side.replacement);
    if (length < 0) return false;
    side.cur.s = ch.end;
    if (ch.offset > 0) {
        other.cur.s -= ch.offset;
        other_c = unit_value(other.cur.s[-1]);
    }
    side.read_mapping(length);
    return true;
}

// Whether the character of the unit `side` just read starts before that of
// `other`, both reading their strings.
template <class Unit>
bool starts_earlier(const Side<Unit>& side, const Side<Unit>& other)
{
    if (side.replaced || other.replaced) return false;
    return character_at(side.cur).offset > character_at(other.cur).offset;
}

// Whether a unit of 0xD800 and above just read is half of a surrogate pair.
bool in_pair(const Level<char16_t>& level, int32_t c)
{
    if (c <= 0xDBFF && level.available(level.s, 1) == 1 && U16_IS_TRAIL(*level.s)) return true;
    return U16_IS_TRAIL(c) && level.start != level.s - 1 && U16_IS_LEAD(level.s[-2]);
}

template <class Unit, class Mapping>
int32_t compare(Side<Unit>& a, Side<Unit>& b, uint32_t options, const Mapping& mapping)
{
    int32_t c1 = -1;
    int32_t c2 = -1;
    for (;;) {
        if (c1 < 0) c1 = mapping.read(a.next());
        if (c2 < 0) c2 = mapping.read(b.next());
        if (c1 == c2) {
            if (c1 < 0) return 0;
            c1 = c2 = -1;
            continue;
        }
        if (c1 < 0) return -1;
        if (c2 < 0) return 1;
        int32_t result = 0;
        if (mapping.settle(c1, c2, a, b, &result)) {
            if (result != 0) return result;
            c1 = c2 = -1;
            continue;
        }
        // The character that starts earlier is mapped first: in ill-formed
        // text the two sides may split the bytes read alike into characters
        // differently, and mapping the later one first would leave the other
        // side unable to step back, so that the order would depend on which
        // string came first.
        if (starts_earlier(b, a)) {
            if (replace(b, a, c1, mapping)) {
                c2 = -1;
                continue;
            }
        }
        if (replace(a, b, c2, mapping)) {
            c1 = -1;
            continue;
        }
        if (replace(b, a, c1, mapping)) {
            c2 = -1;
            continue;
        }
        if constexpr (sizeof(Unit) == 2) {
            // Code point order: supplementary characters above U+E000..U+FFFF.
            if (c1 >= 0xD800 && c2 >= 0xD800 && (options & BTK_COMPARE_CODE_POINT_ORDER)) {
                if (!in_pair(a.cur, c1)) c1 -= 0x2800;
                if (!in_pair(b.cur, c2)) c2 -= 0x2800;
            }
        }
        return c1 - c2;
    }
}

// The common prefix of identical units, skipped before the comparison proper.
template <class Unit>
const Unit* common_prefix(const Unit* a, const Unit* a_end, const Unit* b, const Unit* b_end)
{
    const Unit* p = a;
    while ((!a_end || p < a_end) && (!b_end || b + (p - a) < b_end) && *p == b[p - a] && *p != 0) ++p;
    return p;
}

template <class Unit, class Mapping>
int32_t compare_strings(const Unit* a, const Unit* a_end, const Unit* b, const Unit* b_end, uint32_t options,
                        const Mapping& mapping)
{
    Side<Unit> left(a, a_end);
    Side<Unit> right(b, b_end);
    const Unit* p = common_prefix(a, a_end, b, b_end);
    left.cur.s = p;
    right.cur.s = b + (p - a);
    if constexpr (sizeof(Unit) == 1) {
        // Both sides stand in or out of a tagged segment alike after it.
        for (const Unit* q = a; q < p; ++q) {
            if (*q == 0x01 || *q == 0x02) left.in_tag = right.in_tag = *q == 0x01;
        }
    }
    return compare(left, right, options, mapping);
}

}  // namespace

int32_t btk_i18n_wide_casecmp_fold(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                   const char16_t* b_end, uint32_t options)
{
    return compare_strings(a, a_end, b, b_end, options, WideFold{options});
}

int32_t btk_i18n_wide_casecmp_lower(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                    const char16_t* b_end, uint32_t options)
{
    return compare_strings(a, a_end, b, b_end, options, SimpleCase{BTK_CASE_LOWER});
}

int32_t btk_i18n_wide_casecmp_upper(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                    const char16_t* b_end, uint32_t options)
{
    return compare_strings(a, a_end, b, b_end, options, SimpleCase{BTK_CASE_UPPER});
}

int32_t btk_i18n_wide_casecmp_simplefold(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                         const char16_t* b_end, uint32_t options)
{
    return compare_strings(a, a_end, b, b_end, options, SimpleFold{options});
}

int32_t btk_i18n_utf8_casecmp(const char* a, int32_t a_length, const char* b, int32_t b_length, uint32_t options)
{
    return compare_strings(a, a_length < 0 ? nullptr : a + a_length, b, b_length < 0 ? nullptr : b + b_length,
                           options, Utf8Fold{options});
}
