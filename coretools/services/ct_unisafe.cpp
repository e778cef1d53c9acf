// This module implements the conversions between wide strings and Unicode:
// the tables built once from the current code page (a Unicode-to-wide
// table of every code unit and the sorted wide-to-Unicode pairs), the
// safe-mode encoder and decoder, and the label helper.

#include "coretools/services/ct_unisafe.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t TRACE_TABLES = 8642633;       // table dump and detailed messages
constexpr int32_t TRACE_CONVERSIONS = 288642633;  // each conversion's input and output (also the mode above)
// Marks the florin character as not yet looked up; florin_character never stores 0 as its result.
constexpr char16_t NO_FLORIN = 0;
constexpr char16_t FLORIN_BYTE = 0xA4;
constexpr char16_t UNICODE_EURO = 0x20AC;
constexpr char16_t CURRENCY_SIGN = 0x00A4;
// Lies above every alphabet position (0 to 63), so it also fails the decoder's test for letters
// below 32.
constexpr uint16_t NOT_IN_ALPHABET = 0xFFFF;

struct WideToUnicode {
    uint16_t wide;
    uint16_t unicode;
};

// A filled entry holds its own index, since SetUpTables accepts only units that come back from the
// code page unchanged. What matters to the encoder is whether the entry is 0.
uint16_t* s_unicode_to_wide = nullptr;  // 65,536 entries, 0 where the locale has no character
// One spare slot is allocated for the florin pair, and s_pair_count is set only once the pairs are
// complete.
WideToUnicode* s_pairs = nullptr;       // sorted by wide character
int32_t s_pair_count = 0;
uint16_t* s_safe_reverse = nullptr;     // 128 entries: alphabet position or NOT_IN_ALPHABET
char16_t s_florin = NO_FLORIN;
int s_display_florin = 0;
int s_strip_mode = 1;

bool tracing_conversions()
{
    return run_mode_is(TRACE_TABLES) || run_mode_is(TRACE_CONVERSIONS);
}

// The format must take exactly one unsigned value, as it is applied to each unit in turn.
void trace_units(const char* heading, const char16_t* units, int32_t count, const char* format)
{
    console_printf("%s", heading);
    for (int32_t i = 0; i < count; ++i)
        console_printf(format, static_cast<unsigned>(units[i]));
    console_printf("\n");
}

// The wide character of the one-byte text 0xA4 in the current code page;
// computed once. Reports under `name` and answers 0xA4 when there is none.
char16_t florin_character(const char* name, const char* format)
{
    // The fallback is kept as well, so a missing character is reported once, and a later change of
    // code page does not alter the answer.
    if (s_florin != NO_FLORIN)
        return s_florin;
    const char bytes[2] = {static_cast<char>(FLORIN_BYTE), 0};
    char16_t wide[4] = {};
    // The byte must give exactly one unit; an empty or longer result counts as having none.
    if (ct_strtows(wide, bytes) != nullptr && wide[0] != 0 && wide[1] == 0) {
        s_florin = wide[0];
    } else {
        dbg_order_debug_msg(name, format, static_cast<unsigned>(FLORIN_BYTE));
        s_florin = FLORIN_BYTE;
    }
    return s_florin;
}

// The pair of wide character w, by bisection; null when it has none.
WideToUnicode* find_pair(char16_t w)
{
    int32_t low = 0;
    // With no pairs built the count is 0 and high starts at -1, so the search ends at once with
    // null and never touches s_pairs.
    int32_t high = s_pair_count - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        if (s_pairs[middle].wide == w)
            return &s_pairs[middle];
        if (s_pairs[middle].wide < w)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

void fill_reverse_tbl()
{
    // Reads s_unicode_to_wide, so that table must be filled first. An existing pair table is kept
    // rather than replaced.
    if (s_pairs != nullptr) {
        dbg_err_crash("fill_reverse_tbl", "wchr2uni_tbl already allocated!");
        return;
    }
    int32_t count = 0;
    // A first pass counts the entries to size the array and a second fills it. Both must cover the
    // same range, which leaves out 0xFFFF.
    for (uint32_t u = 0; u < 0xFFFF; ++u)
        count += s_unicode_to_wide[u] != 0;
    // The extra pair is for the florin, which is appended below when the locale's table does not
    // already hold it.
    s_pairs = static_cast<WideToUnicode*>(getmem(sizeof(WideToUnicode) * static_cast<size_t>(count + 1)));
    if (s_pairs == nullptr)
        return;
    int32_t k = 0;
    for (uint32_t u = 0; u < 0xFFFF; ++u) {
        if (s_unicode_to_wide[u] != 0)
            s_pairs[k++] = {s_unicode_to_wide[u], static_cast<uint16_t>(u)};
    }
    const char16_t florin = florin_character("fill_reverse_tbl", "no wchar_t for florin (%x); using default");
    const uint16_t stands_for = s_display_florin ? CURRENCY_SIGN : UNICODE_EURO;
    // The search is linear because find_pair depends on s_pair_count, which is still 0 here.
    // Overwriting a found pair keeps one pair per wide character: if the florin is 0xA4, its pair
    // changes from A4:A4 to A4:20AC unless the display flag is set.
    WideToUnicode* slot = nullptr;
    for (int32_t i = 0; i < k && slot == nullptr; ++i) {
        if (s_pairs[i].wide == florin)
            slot = &s_pairs[i];
    }
    if (slot == nullptr)
        slot = &s_pairs[k++];
    *slot = {florin, stands_for};
    s_pair_count = k;
    // An appended florin pair sits at the end whatever its value, and find_pair's bisection needs
    // ascending wide characters.
    std::sort(s_pairs, s_pairs + k, [](const WideToUnicode& a, const WideToUnicode& b) { return a.wide < b.wide; });
}

void unicode_tables_dump()
{
    console_printf("\n\tFILLED UNICODE->WCHAR_T TABLE\n");
    for (uint32_t u = 0; u <= 0xFFFF; ++u)
        console_printf(u % 8 == 7 ? "%04x:%04x\n" : "%04x:%04x ", u, s_unicode_to_wide[u]);
    console_printf("\n\tWCHAR_T->UNICODE TABLE\n");
    console_printf("INDEX    wchar_t  Uni\n");
    for (int32_t i = 0; i < s_pair_count; ++i)
        console_printf(i % 4 == 3 ? "%5d %04x %04x\n" : "%5d %04x %04x  ", i, s_pairs[i].wide, s_pairs[i].unicode);
    console_printf("\n\tEUC equivalents of supported wchar_t:\n");
    for (int32_t i = 0; i < s_pair_count; ++i) {
        const char16_t wide[2] = {s_pairs[i].wide, 0};
        char bytes[8] = {};
        // A pair whose wide character has no byte form, as the fallback florin may be, is left out
        // of the list.
        if (ct_wstostr(bytes, wide) == nullptr)
            continue;
        console_printf("%04x:", s_pairs[i].wide);
        for (const char* b = bytes; *b != 0; ++b)
            console_printf(" %02x", static_cast<unsigned char>(*b));
        console_printf("\n");
    }
    const char* headings[] = {"{,un}translatable wchar_t, per wctomb/mbtowc\n",
                              "{,un}translatable wchar_t, per wcstombs/mbstowcs\n",
                              "{,un}translatable wchar_t, per wstrtos/strtows\n"};
    for (const char* heading : headings) {
        console_printf("%s", heading);
        for (uint32_t u = 1; u <= 0xFFFF; ++u) {
            const char16_t wide[2] = {static_cast<char16_t>(u), 0};
            char bytes[8] = {};
            char16_t back[8] = {};
            // The same round trip as in SetUpTables, but without its limit of four bytes.
            const bool ok = ct_wstostr(bytes, wide) != nullptr && ct_strtows(back, bytes) != nullptr &&
                            back[0] == u && back[1] == 0;
            console_printf("%04x %s\n", u, ok ? "(OK)" : "(XX)");
        }
    }
}

void ensure_tables()
{
    // Only the first table is tested, so after a failed allocation each later call tries again and
    // callers must still cope with a null table.
    if (s_unicode_to_wide == nullptr)
        SetUpTables();
}

// Whether text starts with the ASCII mark.
bool starts_with(const char16_t* text, const char* mark)
{
    // The text's terminator differs from every character of the mark, so a short text ends the
    // comparison before anything past it is read.
    for (; *mark != 0; ++mark, ++text) {
        if (*text != static_cast<char16_t>(*mark))
            return false;
    }
    return true;
}

// The alphabet position of a letter, NOT_IN_ALPHABET for others (a letter
// of 128 or above never indexes the table).
uint16_t letter_value(char16_t c)
{
    return c < 128 && s_safe_reverse != nullptr ? s_safe_reverse[c] : NOT_IN_ALPHABET;
}

// Copies text removing the backslash before each '|'; *bar gets the last
// '|' that was not escaped, or null.
char16_t* unescape_bars(const char16_t* text, char16_t** bar)
{
    // Unescaping only shortens the text, so the source length plus a terminator is enough. The bar
    // returned points into this copy, which lets the caller cut the text there. The caller
    // releases the copy with freemem.
    auto* copy = static_cast<char16_t*>(getmem((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    *bar = nullptr;
    char16_t* out = copy;
    for (const char16_t* p = text; *p != 0; ++p) {
        // A backslash before anything else is kept. From a\|b|c the copy is a|b|c, and the bar is
        // the second one.
        if (*p == u'\\' && p[1] == u'|') {
            *out++ = u'|';
            ++p;
            continue;
        }
        if (*p == u'|')
            *bar = out;
        *out++ = *p;
    }
    *out = 0;
    return copy;
}

// Unquotes text in place when its first non-blank unit is a single quote.
void unquote(char16_t* text)
{
    // Leading blanks are dropped only when a quote follows them; otherwise the text is left
    // untouched, blanks included.
    const char16_t* p = text;
    while (*p != 0 && btk_iswspace(*p))
        ++p;
    if (*p != u'\'')
        return;
    ++p;
    char16_t* out = text;
    // Copying stops at the closing quote or the end of the text, and anything behind the closing
    // quote is lost. An escaped quote loses its backslash, so 'it\'s' x becomes it's. Writing in
    // place works because out stays behind p, which has already passed the opening quote.
    for (; *p != 0 && *p != u'\''; ++p) {
        if (*p == u'\\' && p[1] == u'\'')
            ++p;
        *out++ = *p;
    }
    *out = 0;
}

}  // namespace

// ---- Plain copies ----------------------------------------------------------------

int32_t QorUnicodeToWstr_cast(const char16_t* source, uint32_t count, char16_t* destination, uint32_t room)
{
    if (source == nullptr || destination == nullptr) {
        dbg_err_crash("QorUnicodeToWstr_cast", source == nullptr ? "illegal NULL input" : "illegal NULL output");
        return -1;
    }
    uint32_t n = 0;
    // The limits are tested before the unit is read, so a source of count units needs no
    // terminator.
    while (n < room && n < count && source[n] != 0) {
        destination[n] = source[n];
        ++n;
    }
    // A text that fills the room exactly gets no terminator: with room 3, abc takes all three
    // units and the result is 3.
    if (n < room)
        destination[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t QorWstrToUnicode_cast(const char16_t* source, char16_t* destination, uint32_t room)
{
    if (source == nullptr || destination == nullptr) {
        dbg_err_crash("QorWstrToUnicode_cast", source == nullptr ? "illegal NULL input" : "illegal NULL output");
        return -1;
    }
    uint32_t n = 0;
    while (n < room && source[n] != 0) {
        destination[n] = source[n];
        ++n;
    }
    if (n < room)
        destination[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t QorUnicodeToWstr_copy(int32_t count, const char16_t* source, char16_t* destination)
{
    // The destination needs count + 1 units, because the terminator is written even when all count
    // units are copied.
    int32_t n = 0;
    while (n < count && source[n] != 0) {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = 0;
    return n;
}

int32_t QorUnicodeToWstr(int32_t count, const char16_t* source, char16_t* destination)
{
    // The copy below takes an unsigned count, in which -1 would turn into 4,294,967,295.
    if (count < 0) {
        dbg_err_crash("QorUnicodeToWstr", "illegal in_len");
        return -1;
    }
    if (btk_unicode_enabled())
        return QorUnicodeToWstr_cast(source, static_cast<uint32_t>(count), destination, UINT32_MAX);
    return QorUnicodeToWstr_copy(count, source, destination);
}

// The result depends on the mode: the plain copy returns the units stored, at most room, while the
// safe-mode form returns the units the full result needs, which can be more. A caller checking for
// truncation has to allow for both.
int32_t QorUnicodeToSizedWstr(const char16_t* source, int32_t count, char16_t* destination, int32_t room)
{
    if (btk_unicode_enabled())
        return QorUnicodeToWstr_cast(source, static_cast<uint32_t>(count), destination, static_cast<uint32_t>(room));
    return QorsafeUnicodeToSizedWstr_low(source, count, 1, destination, room);
}

int32_t QorWstrToUnicode(const char16_t* source, char16_t* destination)
{
    // Neither branch knows the size of the destination; it must hold the whole source and its
    // terminator.
    if (btk_unicode_enabled())
        return QorWstrToUnicode_cast(source, destination, UINT32_MAX);
    return QorWstrToUnicode_force(source, destination);
}

// As with the other sized conversion, the plain copy returns the units stored, while the decoder
// also counts units that no longer fit.
int32_t QorWstrToSizedUnicode(const char16_t* source, char16_t* destination, int32_t room)
{
    if (btk_unicode_enabled())
        return QorWstrToUnicode_cast(source, destination, static_cast<uint32_t>(room));
    return QorsafeWstrToSizedUnicode_low(source, 1, destination, room);
}

// ---- Tables ------------------------------------------------------------------------

void SetUpTables()
{
    // The current language, and with it the code page, is the conversions'
    // own: they are asked for it at each call.
    if (s_unicode_to_wide == nullptr) {
        s_unicode_to_wide = static_cast<uint16_t*>(getmem(65536 * sizeof(uint16_t)));
        if (s_unicode_to_wide == nullptr)
            return;
        // Clearing leaves entry 0 at 0, since the loop starts at 1; the encoder recognizes a 0
        // unit by itself.
        std::memset(s_unicode_to_wide, 0, 65536 * sizeof(uint16_t));
        for (uint32_t u = 1; u <= 0xFFFF; ++u) {
            const char16_t wide[2] = {static_cast<char16_t>(u), 0};
            char bytes[8] = {};
            char16_t back[8] = {};
            // A unit belongs to the locale only if it becomes at most four bytes and those bytes
            // give back the same single unit. This rules out characters the code page replaces by
            // a lookalike, because a different unit comes back.
            if (ct_wstostr(bytes, wide) != nullptr && std::strlen(bytes) <= 4 && ct_strtows(back, bytes) != nullptr &&
                back[0] == u && back[1] == 0)
                s_unicode_to_wide[u] = static_cast<uint16_t>(u);
        }
    }
    // Must follow the loop above, which fills the table that the pairs are made from.
    fill_reverse_tbl();
    if (s_safe_reverse != nullptr) {
        dbg_err_crash("SetUpTables", "safe2uni already allocated!");
    } else {
        s_safe_reverse = static_cast<uint16_t*>(getmem(128 * sizeof(uint16_t)));
        if (s_safe_reverse != nullptr) {
            // Every slot is first marked as not a letter, and the 64 letters then overwrite
            // theirs. The table has 128 entries, so the alphabet must stay within ASCII.
            for (int i = 0; i < 128; ++i)
                s_safe_reverse[i] = NOT_IN_ALPHABET;
            for (int i = 0; i < 64; ++i)
                s_safe_reverse[static_cast<unsigned char>(BTK_SAFEMODE_ALPHABET[i])] = static_cast<uint16_t>(i);
        }
    }
    if (run_mode_is(TRACE_TABLES) && s_pairs != nullptr)
        unicode_tables_dump();
}

int set__display_florin(int flag)
{
    s_display_florin = flag != 0 ? 1 : 0;
    // Without a pair table the flag is enough, because fill_reverse_tbl reads it when it builds
    // the pairs. Afterwards the florin's pair is changed in place; the order stays valid since
    // only the Unicode side changes.
    if (s_pairs != nullptr) {
        WideToUnicode* pair = find_pair(s_florin);
        if (pair == nullptr)
            dbg_err_crash("set__display_florin", "could not find wchar_t %x in existing table",
                          static_cast<unsigned>(s_florin));
        else
            pair->unicode = s_display_florin ? CURRENCY_SIGN : UNICODE_EURO;
    }
    return s_display_florin;
}

int get_display_florin()
{
    return s_display_florin;
}

int32_t QorWstrToUnicode_force(const char16_t* source, char16_t* destination)
{
    // With the flag set no unit needs changing, so the text is copied whole with its terminator;
    // memmove allows the two buffers to overlap.
    if (s_display_florin) {
        const int32_t n = static_cast<int32_t>(std::char_traits<char16_t>::length(source));
        std::memmove(destination, source, (static_cast<size_t>(n) + 1) * sizeof(char16_t));
        return n;
    }
    // This route uses no tables: only the florin is translated and every other unit passes through
    // as it is.
    const char16_t florin = florin_character("(Windows)QorWstrToUnicode_force", "no wchar_t for char %x");
    int32_t n = 0;
    for (; source[n] != 0; ++n)
        destination[n] = source[n] == florin ? UNICODE_EURO : source[n];
    destination[n] = 0;
    return n;
}

// ---- Safe mode -----------------------------------------------------------------------

int32_t QorsafeUnicodeToSizedWstr_low(const char16_t* source, int32_t count, int allow, char16_t* destination,
                                      int32_t room)
{
    static const char* const name = "QorsafeUnicodeToSizedWstr_low";
    if (source == nullptr || destination == nullptr) {
        dbg_err_crash(name, source == nullptr ? "illegal NULL input" : "illegal NULL output");
        return -1;
    }
    ensure_tables();
    if (s_unicode_to_wide == nullptr)
        return -1;
    if (tracing_conversions())
        trace_units("QorsafeUnicodeToSizedWstr_low:\n\tinput:", source, count, " %4x");

    // needed measures the complete result, written only the part stored. A single unit outside the
    // locale needs 4 + 3 + 2 = 9 units, so room 10 holds it, while room 5 stores just the opening
    // mark and the call still returns 9.
    int32_t needed = 0;
    int32_t written = 0;
    bool in_run = false;
    // Writes a piece of `length` units when the total after it stays below
    // the room; once a piece does not fit, no later one does.
    const auto put = [&](const char16_t* piece, int32_t length) {
        // needed grows even when the piece is dropped, so the test fails for all later pieces too.
        // The output is therefore a prefix that ends between pieces and never inside a mark or a
        // group of three letters.
        const int32_t at = needed;
        needed += length;
        if (needed < room) {
            for (int32_t i = 0; i < length; ++i)
                destination[at + i] = piece[i];
            written = needed;
        }
    };
    // Neighbouring units outside the locale share one run; it is closed before the next ordinary
    // unit and once more after the loop.
    const auto close_run = [&] {
        if (in_run) {
            static const char16_t end_mark[] = {u'%', u'='};
            put(end_mark, 2);
            in_run = false;
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        const char16_t c = source[i];
        // The pair table leaves out 0xFFFF, so it is always treated as outside the locale. A 0
        // unit within count is copied as an ordinary unit and does not end the conversion.
        const char16_t w = c == 0xFFFF ? 0 : s_unicode_to_wide[c];
        if (w != 0 || c == 0) {
            close_run();
            put(&w, 1);
            continue;
        }
        // Conversion stops at the refused unit, and the result covers only what came before it.
        if (!allow) {
            dbg_order_debug_msg(name, "received out-of-locale Unicode %x", static_cast<unsigned>(c));
            break;
        }
        if (!in_run) {
            static const char16_t begin_mark[] = {u'=', u'%', u'%', u'%'};
            put(begin_mark, 4);
            in_run = true;
        }
        // The 16 bits are split 6 + 5 + 5, so only the first letter uses all 64 positions and the
        // others the first 32. For U+20AC the positions are 8, 5 and 12.
        const char16_t letters[3] = {static_cast<char16_t>(BTK_SAFEMODE_ALPHABET[c >> 10]),
                                     static_cast<char16_t>(BTK_SAFEMODE_ALPHABET[(c >> 5) & 31]),
                                     static_cast<char16_t>(BTK_SAFEMODE_ALPHABET[c & 31])};
        put(letters, 3);
        if (run_mode_is(TRACE_TABLES))
            console_printf("UNICODE -- unknown symbol 0x%x\n", static_cast<unsigned>(c));
    }
    close_run();
    // Stored pieces always end below the room, so the terminator fits. With room 0 nothing is
    // written at all.
    if (room > 0)
        destination[written] = 0;
    if (tracing_conversions())
        trace_units("\toutput:", destination, written, " %8x");
    return needed;
}

int32_t QorsafeUnicodeToSizedWstr(const char16_t* source, int32_t count, char16_t* destination, int32_t room)
{
    return QorsafeUnicodeToSizedWstr_low(source, count, 1, destination, room);
}

int32_t QorsafeWstrToSizedUnicode_low(const char16_t* source, int encoded, char16_t* destination, int32_t room)
{
    static const char* const name = "QorsafeWstrToSizedUnicode_low";
    if (source == nullptr || destination == nullptr) {
        dbg_err_crash(name, source == nullptr ? "illegal NULL input" : "illegal NULL output");
        return -1;
    }
    ensure_tables();
    if (tracing_conversions())
        trace_units("QorsafeWstrToSizedUnicode_low:\n\tinput:", source, static_cast<int32_t>(std::char_traits<char16_t>::length(source)), " %8x");

    // k is the number of the current output unit, counted from 1, so unit k goes to index k - 1.
    // Storing only while k is below the room leaves a place for the terminator: room 4 takes units
    // 1 to 3, and later ones are only counted.
    int32_t k = 0;
    int32_t stored = 0;
    bool in_run = false;
    const char16_t* p = source;
    const auto store = [&](char16_t unit) {
        if (k < room) {
            destination[k - 1] = unit;
            stored = k;
        }
    };
    while (*p != 0) {
        if (starts_with(p, "=%%%")) {
            if (in_run) {
                dbg_err_crash(name, "BEGIN_SAFEMODE_MARK found in '%ws' while in safemode", source);
                break;
            }
            // The encoded flag affects only this report; the run is decoded either way.
            if (!encoded)
                dbg_err_crash(name, "BEGIN_SAFEMODE_MARK found in allegedly unencoded widestring '%ws'", source);
            p += BTK_SAFEMODE_BEGIN_LEN;
            in_run = true;
            if (*p == 0) {
                dbg_err_crash(name, "no input after begin-encoding marker");
                break;
            }
        } else if (in_run && starts_with(p, "%=")) {
            p += BTK_SAFEMODE_END_LEN;
            in_run = false;
            // Leaves before k is raised, so an end mark that closes the text adds no unit to the
            // result.
            if (*p == 0)
                break;
        }
        // Counted before the unit is examined, which is why a unit that stops the conversion is
        // part of the result.
        ++k;
        if (in_run) {
            // A first letter outside the alphabet, or at 128 and above,
            // decodes to U+FFFD; the other two must be letters of the first
            // 32.
            uint16_t values[3];
            bool stop = false;
            for (int i = 0; i < 3 && !stop; ++i) {
                // Each letter is checked for the terminator before the next is read, so a group
                // cut short never leads past the end of the text.
                if (p[i] == 0) {
                    dbg_err_crash(name, i == 1 ? "input too short (1)" : "input too short(2)");
                    stop = true;
                    break;
                }
                if (p[i] >= 128) {
                    static const char* const invalid[] = {"invalid input(0): %d", "invalid input(1): %d",
                                                          "invalid input(2): %d"};
                    dbg_err_crash(name, invalid[i], static_cast<int>(p[i]));
                }
                values[i] = letter_value(p[i]);
                // The first letter may take any position, but a later one at 32 or above would
                // spill into the bits of the letter before it. NOT_IN_ALPHABET fails here as well.
                if (i > 0 && values[i] >= 32) {
                    dbg_err_crash(name, "invalid input(1a): %d", static_cast<int>(p[i]));
                    stop = true;
                }
            }
            if (stop)
                break;
            // Positions 8, 5 and 12 give 8192 + 160 + 12 = 8364, which is U+20AC. The largest
            // group, 63, 31 and 31, gives 65535, so the value always fits one unit.
            store(values[0] == NOT_IN_ALPHABET ? char16_t(0xFFFD)
                                               : static_cast<char16_t>(values[0] * 1024 + values[1] * 32 + values[2]));
            p += 3;
            continue;
        }
        // Once the room is used up characters are no longer looked up, only counted, so one
        // without a pair ends the conversion only while there is still room.
        if (k < room) {
            const WideToUnicode* pair = find_pair(*p);
            if (pair == nullptr) {
                if (run_mode_is(TRACE_TABLES))
                    dbg_order_debug_msg(name, "no Unicode for wchar 0x%x", static_cast<unsigned>(*p));
                // Stores a 0 unit in the place of the unknown character, so the text ends there
                // for a reader that goes by the terminator.
                store(0);
                break;
            }
            store(pair->unicode);
        }
        ++p;
    }
    const int32_t end = stored;
    if (room > 0)
        destination[end] = 0;
    // Also reached after a stop inside a run, so a malformed group is reported twice: once for its
    // own error and once here.
    if (in_run)
        dbg_err_crash(name, "string ended in encoded mode");
    if (tracing_conversions())
        trace_units("\toutput:", destination, end, " %4x");
    return k;
}

int32_t QorsafeWstrToSizedUnicode(const char16_t* source, char16_t* destination, int32_t room)
{
    return QorsafeWstrToSizedUnicode_low(source, 1, destination, room);
}

// ---- Odds and ends ---------------------------------------------------------------

uint32_t is_private_use_code(uint32_t code)
{
    const uint32_t high = (code >> 8) & 0xFF;
    const uint32_t low = code & 0xFF;
    // The masks drop everything above 16 bits, so the test against 0xFFFF is what rejects a code
    // such as 0x1F040. A match is moved down by 0x40: 0xF040 becomes 0xF000.
    return code <= 0xFFFF && high >= 0xF0 && high <= 0xF8 && low >= 0x40 && low <= 0xFC ? code - 0x40 : 0;
}

char16_t* strip_special_chars_mode(const char16_t* text, int mode)
{
    if (text == nullptr)
        return nullptr;
    // Returns before any unescaping or unquoting, so bars, backslashes and quotes all remain in
    // the copy.
    if (mode == 3) {
        const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
        auto* copy = static_cast<char16_t*>(getmem(bytes));
        if (copy != nullptr)
            std::memcpy(copy, text, bytes);
        return copy;
    }
    char16_t* bar = nullptr;
    char16_t* copy = unescape_bars(text, &bar);
    if (copy == nullptr)
        return nullptr;
    char16_t* result = copy;
    // Cuts the copy at the bar. For File | 'Open' mode 0 gives File with its trailing blank, while
    // mode 1 gives Open. Without a bar, modes 0 and 1 both go on with the whole text.
    if (mode == 0) {
        if (bar != nullptr)
            *bar = 0;
    } else if (bar != nullptr) {
        const char16_t* after = bar + 1;
        while (*after != 0 && btk_iswspace(*after))
            ++after;
        const size_t bytes = (std::char_traits<char16_t>::length(after) + 1) * sizeof(char16_t);
        // The part after the bar needs a block of its own, because the caller passes the result to
        // freemem and that takes only the start of a block. The first copy is released even when
        // this allocation fails, and the result is then null.
        result = static_cast<char16_t*>(getmem(bytes));
        if (result != nullptr)
            std::memcpy(result, after, bytes);
        freemem(copy);
    } else if (mode == 2) {
        freemem(copy);
        return nullptr;
    }
    if (result != nullptr)
        unquote(result);
    return result;
}

char16_t* strip_special_chars(const char16_t* text)
{
    return strip_special_chars_mode(text, s_strip_mode);
}

int get_strip_mode()
{
    return s_strip_mode;
}

int set_strip_mode(int mode)
{
    // The value is stored unchecked; strip_special_chars_mode treats anything other than 0, 2 and
    // 3 like mode 1.
    s_strip_mode = mode;
    return s_strip_mode;
}
