// This module implements the C-runtime natives of the call table: the
// character, multibyte and comparison functions over 16-bit wide characters
// and the current locale, and the small adapters between the table's shapes
// and the C runtime and platform calls.
#include "zarevud/rtlcore/srcwrappers/internal/btk_calls_crt.h"

#include "platform/plat_env.h"
#include "platform/plat_locale.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_utf16.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cuchar>
#include <string>

namespace {

// Text copied into a stack buffer, or a C-runtime block when it is larger.
template <typename Char, size_t N>
class ScratchText {
public:
    ScratchText() = default;
    // m_text differs from m_local only after reserve has gone to malloc, so this test tells an
    // owned block from the array inside the object, which must not reach free.
    ~ScratchText()
    {
        if (m_text != m_local)
            std::free(m_text);
    }
    // A memberwise copy would point into the other object's array, or have two objects free one
    // block.
    ScratchText(const ScratchText&) = delete;
    ScratchText& operator=(const ScratchText&) = delete;

    // Room for units elements; false when it cannot be had.
    bool reserve(size_t units)
    {
        if (units <= N)
            return true;
        // The product below would wrap round for a huge count and give a block that is too small,
        // so such a count is refused first.
        if (units > SIZE_MAX / sizeof(Char))
            return false;
        // An earlier block is not released here, so call reserve once per object, before get.
        // After a failure m_text is null, which the destructor may pass to free.
        m_text = static_cast<Char*>(std::malloc(units * sizeof(Char)));
        return m_text != nullptr;
    }
    Char* get() { return m_text; }

private:
    Char m_local[N];
    Char* m_text = m_local;
};

// UTF-16 to the C runtime's wide characters (code points), for wcscoll.
bool to_code_points(const char16_t* text, ScratchText<wchar_t, 256>* out)
{
    const size_t n = std::char_traits<char16_t>::length(text);
    // n units make at most n code points and one more element holds the terminator, so the loop
    // needs no bounds check.
    if (!out->reserve(n + 1))
        return false;
    wchar_t* p = out->get();
    for (size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        // A high surrogate with a low one after it becomes one code point: 0xD83D 0xDE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Reading text[i + 1] stays inside the text,
        // because a unit that is not zero has at least the terminator after it. A surrogate
        // without its partner is passed on as it stands.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        *p++ = static_cast<wchar_t>(c);
    }
    *p = 0;
    return true;
}

// A case mapping may lead to a code point above 0xFFFF. Casting that would cut it down to an
// unrelated character, so the unmapped original is kept instead.
btk_wint narrow_result(wint_t c, btk_wint original)
{
    return c > 0xFFFF ? original : static_cast<btk_wint>(c);
}

// Bytes of the multibyte character at text (at least 1, also for a byte
// that starts none).
size_t character_length(const unsigned char* text)
{
    const int n = std::mblen(reinterpret_cast<const char*>(text), MB_CUR_MAX);
    // mblen gives 0 for the terminator and -1 for an invalid sequence. Both become 1, so a loop
    // that steps by this length moves on each time; the loops here test for the terminator before
    // they step.
    return n > 0 ? static_cast<size_t>(n) : 1;
}

// Whether the character of n bytes at c is one of the characters of set.
bool set_holds(const unsigned char* set, const unsigned char* c, size_t n)
{
    while (*set != 0) {
        const size_t m = character_length(set);
        // Equal lengths are required first, which keeps memcmp inside the current character of set
        // and stops a short character from matching the start of a longer one.
        if (m == n && std::memcmp(set, c, n) == 0)
            return true;
        set += m;
    }
    return false;
}

// Walks text by whole characters while membership in set equals Inside, and returns the bytes
// passed, not the characters. With text "abcd" and set "ba", span<true> stops at 'c' and gives 2,
// while span<false> stops at once and gives 0.
template <bool Inside>
size_t span(const unsigned char* text, const unsigned char* set)
{
    const unsigned char* p = text;
    while (*p != 0) {
        const size_t n = character_length(p);
        if (set_holds(set, p, n) != Inside)
            break;
        p += n;
    }
    return static_cast<size_t>(p - text);
}

template <int (*Map)(int)>
unsigned char* map_single_bytes(unsigned char* text)
{
    for (unsigned char* p = text; *p != 0;) {
        const size_t n = character_length(p);
        // Changing one byte of a longer character would make it another character or invalid text,
        // so longer ones are stepped over unmapped.
        if (n == 1)
            *p = static_cast<unsigned char>(Map(*p));
        p += n;
    }
    return text;
}

// Unlike map_single_bytes, this takes each byte for a character. The cast to unsigned char matters
// where char is signed: a byte such as 0xE9 would reach tolower or toupper as a negative number,
// for which they are undefined.
template <int (*Map)(int)>
char* map_bytes(char* text)
{
    for (char* p = text; *p != 0; ++p)
        *p = static_cast<char>(Map(static_cast<unsigned char>(*p)));
    return text;
}

int lower(int c)
{
    return std::tolower(c);
}

int upper(int c)
{
    return std::toupper(c);
}

// Returns the difference of the first pair of bytes that differ after folding: "ABC" against "abd"
// gives 'c' - 'd' = -1. A text that ends first has 0 there and sorts first, and two terminators
// together end the loop, so SIZE_MAX serves as "no limit".
int compare_folded(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

// strcoll over at most n bytes of each text, lower-cased when folded.
int collate_prefix(const char* a, const char* b, size_t n, bool folded)
{
    // strcoll takes no length, so the prefixes are copied and terminated. strnlen looks at no more
    // than n bytes, so a text without a terminator in that range is accepted.
    const size_t la = strnlen(a, n);
    const size_t lb = strnlen(b, n);
    ScratchText<char, 256> ca, cb;
    if (!ca.reserve(la + 1) || !cb.reserve(lb + 1)) {
        errno = ENOMEM;
        // Any int could be a comparison result, so a caller recognises this failure by errno
        // together with INT_MAX; crt_wcscoll reports it the same way.
        return INT_MAX;
    }
    std::memcpy(ca.get(), a, la);
    std::memcpy(cb.get(), b, lb);
    ca.get()[la] = 0;
    cb.get()[lb] = 0;
    // Folding changes the copies only, so the caller's texts stay as they are.
    if (folded) {
        map_bytes<lower>(ca.get());
        map_bytes<lower>(cb.get());
    }
    return std::strcoll(ca.get(), cb.get());
}

}  // namespace

btk_wint crt_btowc(int c)
{
    const wint_t w = std::btowc(c);
    // The condition covers both tests, since || binds tighter than ?:. A character that needs more
    // than 16 bits is reported as having no wide form.
    return w == WEOF || w > 0xFFFF ? BTK_WEOF : static_cast<btk_wint>(w);
}

int crt_wctob(btk_wint c)
{
    return std::wctob(c);
}

// In this group each 16-bit unit is classified by itself in the current locale, so the halves of a
// surrogate pair are tested separately. A match is any nonzero value, not necessarily 1.
int crt_iswalnum(btk_wint c) { return std::iswalnum(c); }
int crt_iswalpha(btk_wint c) { return std::iswalpha(c); }
int crt_iswcntrl(btk_wint c) { return std::iswcntrl(c); }
int crt_iswdigit(btk_wint c) { return std::iswdigit(c); }
int crt_iswgraph(btk_wint c) { return std::iswgraph(c); }
int crt_iswlower(btk_wint c) { return std::iswlower(c); }
int crt_iswprint(btk_wint c) { return std::iswprint(c); }
int crt_iswpunct(btk_wint c) { return std::iswpunct(c); }
int crt_iswspace(btk_wint c) { return std::iswspace(c); }
int crt_iswupper(btk_wint c) { return std::iswupper(c); }
int crt_iswxdigit(btk_wint c) { return std::iswxdigit(c); }

btk_wint crt_towlower(btk_wint c)
{
    return narrow_result(std::towlower(c), c);
}

btk_wint crt_towupper(btk_wint c)
{
    return narrow_result(std::towupper(c), c);
}

// type must come from wctype under the LC_CTYPE setting still in force; the same holds for wctrans
// and the mapping given to crt_towctrans.
int crt_iswctype(btk_wint c, wctype_t type)
{
    return std::iswctype(c, type);
}

btk_wint crt_towctrans(btk_wint c, wctrans_t mapping)
{
    return narrow_result(std::towctrans(c, mapping), c);
}

int crt_wcsicmp(const char16_t* a, const char16_t* b)
{
    return crt_wcsnicmp(a, b, SIZE_MAX);
}

int crt_wcsnicmp(const char16_t* a, const char16_t* b, size_t n)
{
    // Units are folded one by one, so a surrogate pair is never folded as one character. The
    // shared terminator ends the loop, which lets crt_wcsicmp pass SIZE_MAX.
    for (size_t i = 0; i < n; ++i) {
        const int ca = crt_towlower(a[i]);
        const int cb = crt_towlower(b[i]);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

int crt_wcscoll(const char16_t* a, const char16_t* b)
{
    ScratchText<wchar_t, 256> wa, wb;
    if (!to_code_points(a, &wa) || !to_code_points(b, &wb)) {
        errno = ENOMEM;
        return INT_MAX;
    }
    return std::wcscoll(wa.get(), wb.get());
}

int crt_mblen(const char* text, size_t length)
{
    return std::mblen(text, length);
}

size_t crt_mbrlen(const char* text, size_t length, mbstate_t* state)
{
    return std::mbrlen(text, length, state);
}

int crt_mbtowc(char16_t* out, const char* text, size_t length)
{
    // A null text converts nothing: mbtowc resets its shift state and tells whether the encoding
    // has one.
    if (text == nullptr)
        return std::mbtowc(nullptr, nullptr, 0);
    char16_t c = 0;
    const int n = plat_mbtowc16(&c, text, length);
    if (n < 0) {
        errno = EILSEQ;
        return -1;
    }
    // The local c lets a caller pass a null out to learn the length alone, and leaves *out
    // unchanged on failure.
    if (out != nullptr)
        *out = c;
    return n;
}

// One character may need two units. The first call then returns the bytes consumed and keeps the
// low surrogate in state; the next returns (size_t)-3 and consumes nothing. Callers must pass the
// same state again and not advance by that value.
size_t crt_mbrtowc(char16_t* out, const char* text, size_t length, mbstate_t* state)
{
    return std::mbrtoc16(out, text, length, state);
}

int crt_wctomb(char* out, char16_t c)
{
    if (out == nullptr)
        return std::wctomb(nullptr, 0);
    // With a single unit and no state to keep a half in, a surrogate cannot be encoded here;
    // crt_wcrtomb can take the halves in turn.
    if (c >= 0xD800 && c <= 0xDFFF) {
        errno = EILSEQ;
        return -1;
    }
    const int n = plat_wctomb16(out, c);
    if (n < 0)
        errno = EILSEQ;
    return n;
}

size_t crt_wcrtomb(char* out, char16_t c, mbstate_t* state)
{
    return std::c16rtomb(out, c, state);
}

size_t crt_wcsrtombs(char* out, const char16_t** text, size_t size, mbstate_t* state)
{
    // Calls that pass a null state share this one, and it lasts from call to call.
    static mbstate_t s_state;
    if (state == nullptr)
        state = &s_state;
    const char16_t* p = *text;
    const char16_t* pair_start = nullptr;
    size_t total = 0;
    char bytes[MB_LEN_MAX];
    for (;; ++p) {
        if (*p >= 0xD800 && *p <= 0xDBFF)
            pair_start = p;
        // The length is known only after conversion, so the bytes go to a local array first and
        // reach out once they are known to fit.
        const size_t n = std::c16rtomb(bytes, *p, state);
        if (n == static_cast<size_t>(-1)) {
            if (out != nullptr)
                *text = p;
            return n;
        }
        if (*p == 0) {
            if (out != nullptr) {
                // No room is left for the terminator, so *text stays on it instead of becoming
                // null. That is how a caller tells a full buffer from a finished conversion.
                if (total >= size) {
                    *text = p;
                    return total;
                }
                out[total] = 0;
                *text = nullptr;
            }
            return total;
        }
        if (n == 0)
            continue;  // a high surrogate waits for its pair
        // In a UTF-8 locale with size 2, U+0061 U+00E9 stores one byte; the next character needs
        // two, 1 + 2 > 2, so 1 is returned and *text points at U+00E9.
        if (out != nullptr && total + n > size) {
            // The character does not fit: leave it, with its pair, for later.
            const bool split = pair_start == p - 1;
            *text = split ? pair_start : p;
            // The next call reads the pair again from its high surrogate, so what the state
            // remembers of it must go.
            if (split)
                *state = mbstate_t{};
            return total;
        }
        if (out != nullptr)
            std::memcpy(out + total, bytes, n);
        total += n;
    }
}

size_t crt_mbsrtowcs(char16_t* out, const char** text, size_t size, mbstate_t* state)
{
    static mbstate_t s_state;
    if (state == nullptr)
        state = &s_state;
    const char* p = *text;
    size_t count = 0;
    // Without out, size is ignored and the loop runs to the terminator. The count leaves the
    // terminator out, so a buffer for the whole text needs one unit more.
    while (out == nullptr || count < size) {
        char16_t c = 0;
        const size_t n = std::mbrtoc16(&c, p, MB_LEN_MAX, state);
        if (n == static_cast<size_t>(-1)) {
            if (out != nullptr)
                *text = p;
            return n;
        }
        if (n == 0) {
            if (out != nullptr) {
                out[count] = 0;
                *text = nullptr;
            }
            return count;
        }
        if (out != nullptr)
            out[count] = c;
        ++count;
        // (size_t)-3 marks a low surrogate delivered from the state. In UTF-8, U+1F600 gives
        // 0xD83D and advances p by 4, then gives 0xDE00 with p unmoved, and count grows by 2.
        if (n != static_cast<size_t>(-3))
            p += n;
    }
    *text = p;
    // Only a full out leads here, and it has no terminator. If size cut a pair in two, the low
    // half waits in the state for the next call.
    return count;
}

int crt_stricmp(const char* a, const char* b)
{
    return compare_folded(a, b, SIZE_MAX);
}

int crt_strnicmp(const char* a, const char* b, size_t n)
{
    return compare_folded(a, b, n);
}

int crt_strcoll(const char* a, const char* b)
{
    return std::strcoll(a, b);
}

int crt_strncoll(const char* a, const char* b, size_t n)
{
    return collate_prefix(a, b, n, false);
}

int crt_stricoll(const char* a, const char* b)
{
    return collate_prefix(a, b, SIZE_MAX, true);
}

int crt_strnicoll(const char* a, const char* b, size_t n)
{
    return collate_prefix(a, b, n, true);
}

char* crt_strupr(char* text)
{
    return map_bytes<upper>(text);
}

char* crt_strlwr(char* text)
{
    return map_bytes<lower>(text);
}

// The result is 0 when the text and its terminator do not fit, and the buffer's contents are then
// unspecified. An empty result also gives 0.
size_t crt_strftime(char* buffer, size_t size, const char* format, const struct tm* time)
{
    return std::strftime(buffer, size, format, time);
}

// The terminator counts as 1 too, so a loop that steps by this must test for the end itself.
size_t crt_mbclen(const unsigned char* text)
{
    return character_length(text);
}

size_t crt_mbscspn(const unsigned char* text, const unsigned char* set)
{
    return span<false>(text, set);
}

size_t crt_mbsspn(const unsigned char* text, const unsigned char* set)
{
    return span<true>(text, set);
}

unsigned char* crt_mbslwr(unsigned char* text)
{
    return map_single_bytes<lower>(text);
}

unsigned char* crt_mbsupr(unsigned char* text)
{
    return map_single_bytes<upper>(text);
}

// Turns a number of characters into bytes, stopping early at the terminator: in UTF-8, 2
// characters of "a" followed by U+00E9 take 1 + 2 = 3 bytes.
size_t crt_mbsnbcnt(const unsigned char* text, size_t characters)
{
    const unsigned char* p = text;
    for (size_t i = 0; i < characters && *p != 0; ++i)
        p += character_length(p);
    return static_cast<size_t>(p - text);
}

size_t crt_mbsnccnt(const unsigned char* text, size_t bytes)
{
    size_t count = 0;
    size_t used = 0;
    while (text[used] != 0) {
        const size_t n = character_length(text + used);
        // A character that the limit would cut is not counted: for the same text and a limit of 2
        // bytes, used is 1, 1 + 2 > 2, and the result is 1.
        if (used + n > bytes)
            break;
        used += n;
        ++count;
    }
    return count;
}

int crt_remove(const char* path)
{
    return std::remove(path);
}

int crt_rename(const char* from, const char* to)
{
    return std::rename(from, to);
}

int crt_system(const char* command)
{
    return std::system(command);
}

char* crt_getenv(const char* name)
{
    // The C runtime hands out its own text as char*; callers must not change it.
    return const_cast<char*>(plat_env_get(name));
}

int crt_putenv(const char* assignment)
{
    // The order matters, as strchr must not see a null pointer. A refusal by the platform is
    // reported as EINVAL as well, whatever its cause.
    if (assignment == nullptr || std::strchr(assignment, '=') == nullptr || !plat_env_put(assignment)) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int crt_fclose(FILE* stream)
{
    return std::fclose(stream);
}

FILE* crt_tmpfile()
{
    return std::tmpfile();
}

int64_t crt_time(int64_t* time)
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (time != nullptr)
        *time = now;
    return now;
}
