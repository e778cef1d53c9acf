// Case-mapping steps. A run is cut into stretches at the ASCII characters
// that are neither cased nor case-ignorable: no context of the full case
// mappings (a final sigma, a dot above, the Turkish I) reaches across one, so
// stretches of plain ASCII are mapped by table and only the others go, a span
// of neighbours at a time, through the character database's full mappings
// with the language's rules. A bounded output takes whole characters only: the
// record of edits of a mapping tells where each character's mapping starts.
#include "zarevud/baselib/btk_conv_steps.h"

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/internal/chunk_sinks.h"
#include "zarevud/rtlcore/btk_alloc.h"

#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>
#include <type_traits>

namespace {

// Units handed to the database in one call at most: bounds the scratch
// memory and keeps lengths far inside its 32-bit counts. Spans are cut at
// stretch ends; only a longer stretch without any break is cut inside, at a
// character boundary.
constexpr ptrdiff_t MAX_SPAN = 1 << 16;

// ASCII characters that end every case context: neither cased (letters) nor
// case-ignorable (' . : ^ `).
constexpr std::array<bool, 128> s_context_break = [] {
    std::array<bool, 128> table{};
    for (unsigned c = 0; c < 128; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool ignorable = c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
        table[c] = !letter && !ignorable;
    }
    return table;
}();

constexpr std::array<uint8_t, 128> s_ascii_case[2] = {
    [] {
        std::array<uint8_t, 128> table{};
        for (unsigned c = 0; c < 128; ++c) table[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
        return table;
    }(),
    [] {
        std::array<uint8_t, 128> table{};
        for (unsigned c = 0; c < 128; ++c) table[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c & ~0x20u : c);
        return table;
    }(),
};

bool same_letters(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if ((*a | 0x20) != *b) return false;
    }
    return *a == 0 && *b == 0;
}

// What one mapping needs: the direction, the language for the database, and
// the one ASCII letter that the language maps outside ASCII (the Turkic
// languages' I in lower case and i in upper case; 0x100 for none).
struct CaseRules {
    btk_case_kind kind;
    const char* language;
    unsigned special;
};

CaseRules rules_of(btk_case_kind kind, const btk_i18n_case_state* state)
{
    const char* language = state->language;
    const bool turkic = same_letters(language, "tr") || same_letters(language, "tur") ||
                        same_letters(language, "az") || same_letters(language, "aze");
    return CaseRules{kind, language, turkic ? (kind == BTK_CASE_LOWER ? 'I' : 'i') : 0x100u};
}

// Units of the character at p (as the database reads it, ill-formed
// sequences included), never beyond stop.
ptrdiff_t char_units(const char* p, const char* stop)
{
    int32_t i = 0;
    const auto length = static_cast<int32_t>(stop - p);
    U8_FWD_1(p, i, length);
    return i;
}

ptrdiff_t char_units(const char16_t* p, const char16_t* stop)
{
    int32_t i = 0;
    const auto length = static_cast<int32_t>(stop - p);
    U16_FWD_1(p, i, length);
    return i;
}

// The start of the character that contains limit, for a cut at a boundary.
const char* char_start(const char* from, const char* limit)
{
    const char* p = limit;
    while (p > from && limit - p < 3 && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
    return p > from ? p : limit;
}

const char16_t* char_start(const char16_t* from, const char16_t* limit)
{
    return limit > from && U16_IS_TRAIL(*limit) && U16_IS_LEAD(limit[-1]) ? limit - 1 : limit;
}

// A stretch: a word (up to a context break) with the breaks that follow it.
// Plain when it is all ASCII without the language's special letter.
template <class Unit>
struct Stretch {
    const Unit* end;
    bool plain;
};

template <class Unit>
Stretch<Unit> next_stretch(const Unit* p, const Unit* end, unsigned special)
{
    const Unit* limit = end - p > MAX_SPAN ? p + MAX_SPAN : end;
    bool plain = true;
    for (; p < limit; ++p) {
        const unsigned c = btk_unit_code(*p);
        if (c >= 0x80 || c == special) {
            plain = false;
            continue;
        }
        if (s_context_break[c]) break;
    }
    if (p == limit && limit != end) return Stretch<Unit>{plain ? p : char_start(p - MAX_SPAN / 2, p), plain};
    for (; p < end; ++p) {
        const unsigned c = btk_unit_code(*p);
        if (c >= 0x80 || !s_context_break[c]) break;
    }
    return Stretch<Unit>{p, plain};
}

// The database's full mapping of [in, in + length) into out (capacity units).
int32_t map_full(const CaseRules& rules, const char* in, int32_t length, char* out, int32_t capacity,
                 icu::Edits* edits, UErrorCode& status)
{
    return rules.kind == BTK_CASE_LOWER
               ? icu::CaseMap::utf8ToLower(rules.language, 0, in, length, out, capacity, edits, status)
               : icu::CaseMap::utf8ToUpper(rules.language, 0, in, length, out, capacity, edits, status);
}

int32_t map_full(const CaseRules& rules, const char16_t* in, int32_t length, char16_t* out, int32_t capacity,
                 icu::Edits* edits, UErrorCode& status)
{
    return rules.kind == BTK_CASE_LOWER
               ? icu::CaseMap::toLower(rules.language, 0, in, length, out, capacity, edits, status)
               : icu::CaseMap::toUpper(rules.language, 0, in, length, out, capacity, edits, status);
}

// A span mapped by the database into a scratch area on the stack, or on the
// heap when it grows longer.
template <class Unit>
class MappedSpan {
public:
    MappedSpan() = default;
    ~MappedSpan()
    {
        if (m_text != m_local) btk_free(m_text);
    }
    MappedSpan(const MappedSpan&) = delete;
    MappedSpan& operator=(const MappedSpan&) = delete;

    // A step status: 0, -42 when the database refuses, -12 without memory.
    int32_t map(const Unit* in, const Unit* stop, const CaseRules& rules, icu::Edits* edits)
    {
        const auto length = static_cast<int32_t>(stop - in);
        int32_t capacity = static_cast<int32_t>(sizeof m_local / sizeof(Unit));
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            if (edits) edits->reset();
            m_length = map_full(rules, in, length, m_text, capacity, edits, status);
            if (U_SUCCESS(status)) return 0;
            if (status != U_BUFFER_OVERFLOW_ERROR || attempt == 1) return BTK_STEP_INVALID;
            capacity = m_length;
            m_text = static_cast<Unit*>(btk_malloc(static_cast<size_t>(capacity) * sizeof(Unit)));
            if (!m_text) {
                m_text = m_local;
                return BTK_STEP_NO_MEMORY;
            }
        }
        return BTK_STEP_INVALID;
    }

    [[nodiscard]] const Unit* text() const { return m_text; }
    [[nodiscard]] int32_t length() const { return m_length; }

private:
    Unit m_local[1024 / sizeof(Unit)];
    Unit* m_text = m_local;
    int32_t m_length = 0;
};

template <class Unit>
void map_ascii(Unit* out, const Unit* in, ptrdiff_t n, const uint8_t* table)
{
    for (ptrdiff_t i = 0; i < n; ++i) out[i] = static_cast<Unit>(table[btk_unit_code(in[i])]);
}

// A bounded output: characters are written whole or not at all (-7).
template <class Unit>
struct BoundedSink {
    Unit* pos;
    Unit* end;

    int32_t ascii(const Unit*& in, const Unit* stop, const CaseRules& rules)
    {
        const ptrdiff_t room = end - pos;
        const ptrdiff_t n = stop - in < room ? stop - in : room;
        map_ascii(pos, in, n, s_ascii_case[rules.kind].data());
        pos += n;
        in += n;
        return in == stop ? 0 : BTK_STEP_FULL;
    }

    int32_t full(const Unit*& in, const Unit* stop, const CaseRules& rules)
    {
        icu::Edits edits;
        MappedSpan<Unit> span;
        const int32_t status = span.map(in, stop, rules, &edits);
        if (status < 0) return status;
        UErrorCode error = U_ZERO_ERROR;
        icu::Edits::Iterator it = edits.getFineIterator();
        const Unit* mapped = span.text();
        while (it.next(error)) {
            const int32_t old_length = it.oldLength();
            const int32_t new_length = it.newLength();
            if (it.hasChange() || end - pos >= new_length) {
                // A change is one character's mapping; an unchanged stretch that fits goes at once.
                if (end - pos < new_length) return BTK_STEP_FULL;
                std::memcpy(pos, mapped, static_cast<size_t>(new_length) * sizeof(Unit));
                pos += new_length;
                mapped += new_length;
                in += old_length;
                continue;
            }
            const Unit* stretch_end = mapped + new_length;
            while (mapped < stretch_end) {
                const ptrdiff_t n = char_units(mapped, stretch_end);
                if (end - pos < n) return BTK_STEP_FULL;
                std::memcpy(pos, mapped, static_cast<size_t>(n) * sizeof(Unit));
                pos += n;
                mapped += n;
                in += n;
            }
        }
        return 0;
    }
};

// A growing output over a chunk sink; a character may continue in the next chunk.
template <class Unit, class Chunks>
struct GrowingSink {
    Chunks& chunks;

    // Writes n units of in, through table when one is given.
    bool write(const Unit* in, ptrdiff_t n, const uint8_t* table)
    {
        while (n > 0) {
            if (chunks.pos == chunks.end && !chunks.grow()) return false;
            const ptrdiff_t room = chunks.end - chunks.pos;
            const ptrdiff_t k = n < room ? n : room;
            if (table)
                map_ascii(chunks.pos, in, k, table);
            else
                std::memcpy(chunks.pos, in, static_cast<size_t>(k) * sizeof(Unit));
            chunks.pos += k;
            in += k;
            n -= k;
        }
        return true;
    }

    int32_t ascii(const Unit*& in, const Unit* stop, const CaseRules& rules)
    {
        if (!write(in, stop - in, s_ascii_case[rules.kind].data())) return BTK_STEP_NO_MEMORY;
        in = stop;
        return 0;
    }

    int32_t full(const Unit*& in, const Unit* stop, const CaseRules& rules)
    {
        MappedSpan<Unit> span;
        const int32_t status = span.map(in, stop, rules, nullptr);
        if (status < 0) return status;
        if (!write(span.text(), span.length(), nullptr)) return BTK_STEP_NO_MEMORY;
        in = stop;
        return 0;
    }
};

template <class Unit>
struct CountingSink {
    size_t n;

    int32_t ascii(const Unit*& in, const Unit* stop, const CaseRules&)
    {
        n += static_cast<size_t>(stop - in);
        in = stop;
        return 0;
    }

    int32_t full(const Unit*& in, const Unit* stop, const CaseRules& rules)
    {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t mapped = map_full(rules, in, static_cast<int32_t>(stop - in), nullptr, 0, nullptr, status);
        if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return BTK_STEP_INVALID;
        n += static_cast<size_t>(mapped);
        in = stop;
        return 0;
    }
};

// Maps the run [in, end) into the sink: plain ASCII by table up to the word
// of the next other character, then from that word on a span of stretches
// that are not plain through the database. On failure the input stands at
// the first character not written.
template <class Unit, class Sink>
int32_t map_run(Sink& sink, const Unit*& in, const Unit* end, const CaseRules& rules)
{
    while (in < end) {
        const Unit* other = in;
        while (other < end && btk_unit_code(*other) < 0x80 && btk_unit_code(*other) != rules.special) ++other;
        const Unit* word = other;
        if (other != end) {
            while (word > in && !s_context_break[btk_unit_code(word[-1])]) --word;
        }
        if (word > in) {
            const int32_t status = sink.ascii(in, word, rules);
            if (status < 0) return status;
        }
        if (other == end) return 0;
        Stretch<Unit> span = next_stretch(word, end, rules.special);
        while (span.end != end) {
            const Stretch<Unit> next = next_stretch(span.end, end, rules.special);
            if (next.plain || next.end - word > MAX_SPAN) break;
            span.end = next.end;
        }
        const int32_t status = sink.full(in, span.end, rules);
        if (status < 0) return status;
    }
    return 0;
}

template <class Unit, class Sink>
int32_t run_into(Sink& sink, const Unit** in, const Unit* in_end, btk_case_kind kind, btk_i18n_case_state* state)
{
    const int32_t status = map_run(sink, *in, in_end, rules_of(kind, state));
    if (status < 0) state->status = status;
    return status;
}

template <class Unit>
int32_t bounded(Unit** out, Unit* out_end, const Unit** in, const Unit* in_end, btk_case_kind kind,
                btk_i18n_case_state* state)
{
    BoundedSink<Unit> sink{*out, out_end};
    const int32_t status = run_into(sink, in, in_end, kind, state);
    *out = sink.pos;
    return status;
}

template <class Unit>
int32_t counted(size_t* n, const Unit** in, const Unit* in_end, btk_case_kind kind, btk_i18n_case_state* state)
{
    CountingSink<Unit> sink{0};
    const int32_t status = run_into(sink, in, in_end, kind, state);
    *n += sink.n;
    return status;
}

template <class Unit, class Chunks>
int32_t grown(Chunks& chunks, const Unit** in, const Unit* in_end, btk_case_kind kind, btk_i18n_case_state* state)
{
    GrowingSink<Unit, Chunks> sink{chunks};
    return run_into(sink, in, in_end, kind, state);
}

// The simple mapping of a UTF-16 run; a lone surrogate stays as it is.
int32_t simple_wide(char16_t** out, char16_t* out_end, const char16_t** in, const char16_t* in_end,
                    btk_case_kind kind, btk_i18n_case_state* state)
{
    const uint8_t* table = s_ascii_case[kind].data();
    char16_t* o = *out;
    const char16_t* p = *in;
    int32_t status = 0;
    while (p < in_end) {
        char32_t c = *p;
        if (c < 0x80) {
            if (o == out_end) {
                status = BTK_STEP_FULL;
                break;
            }
            *o++ = table[c];
            ++p;
            continue;
        }
        ptrdiff_t used = 1;
        if (U16_IS_LEAD(c) && in_end - p >= 2 && U16_IS_TRAIL(p[1])) {
            c = U16_GET_SUPPLEMENTARY(c, p[1]);
            used = 2;
        }
        if (!U_IS_SURROGATE(c)) {
            c = static_cast<char32_t>(~(kind == BTK_CASE_LOWER ? btk_case_simple_lower(c) : btk_case_simple_upper(c)));
        }
        const ptrdiff_t units = c > 0xFFFF ? 2 : 1;
        if (out_end - o < units) {
            status = BTK_STEP_FULL;
            break;
        }
        if (units == 2) {
            *o++ = U16_LEAD(c);
            *o++ = U16_TRAIL(c);
        } else {
            *o++ = static_cast<char16_t>(c);
        }
        p += used;
    }
    *out = o;
    *in = p;
    if (status < 0) state->status = status;
    return status;
}

}  // namespace

void btk_case_state_init(btk_i18n_case_state* state)
{
    state->case_map = btk_lang_current_info.case_map;
    state->status = 0;
    const char* locale = btk_lang_current_info.icu_locale ? btk_lang_current_info.icu_locale : "";
    size_t n = 0;
    while (n < 4 && locale[n] != 0 && locale[n] != '-' && locale[n] != '_') {
        state->language[n] = locale[n];
        ++n;
    }
    state->language[n] = 0;
}

int32_t btk_case_utf8(char** out, char* out_end, const char** in, const char* in_end, btk_case_kind kind,
                      btk_i18n_case_state* state)
{
    return bounded(out, out_end, in, in_end, kind, state);
}

int32_t btk_case_utf8_chunks(btkTextChunks* buf, char** pos, char** chunk_end, const char** in, const char* in_end,
                             btk_case_kind kind, btk_i18n_case_state* state)
{
    btk_sink::Bytes chunks{buf, *pos, *chunk_end};
    const int32_t status = grown(chunks, in, in_end, kind, state);
    *pos = chunks.pos;
    *chunk_end = chunks.end;
    return status;
}

int32_t btk_case_utf8_count(size_t* n, const char** in, const char* in_end, btk_case_kind kind,
                            btk_i18n_case_state* state)
{
    return counted(n, in, in_end, kind, state);
}

int32_t btk_case_wide_count(size_t* n, const char16_t** in, const char16_t* in_end, btk_case_kind kind,
                            btk_i18n_case_state* state)
{
    return counted(n, in, in_end, kind, state);
}

int32_t btk_i18n_wide_run_tolower(char16_t** out, char16_t* out_end, const char16_t** in, const char16_t* in_end,
                                  btk_i18n_case_state* state)
{
    return bounded(out, out_end, in, in_end, BTK_CASE_LOWER, state);
}

int32_t btk_i18n_wide_run_toupper(char16_t** out, char16_t* out_end, const char16_t** in, const char16_t* in_end,
                                  btk_i18n_case_state* state)
{
    return bounded(out, out_end, in, in_end, BTK_CASE_UPPER, state);
}

int32_t btk_i18n_wide_run_tolower_simple(char16_t** out, char16_t* out_end, const char16_t** in,
                                         const char16_t* in_end, btk_i18n_case_state* state)
{
    return simple_wide(out, out_end, in, in_end, BTK_CASE_LOWER, state);
}

int32_t btk_i18n_wide_run_toupper_simple(char16_t** out, char16_t* out_end, const char16_t** in,
                                         const char16_t* in_end, btk_i18n_case_state* state)
{
    return simple_wide(out, out_end, in, in_end, BTK_CASE_UPPER, state);
}

int32_t btk_i18n_wide_run_tolower_grow(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end, const char16_t** in,
                                       const char16_t* in_end, btk_i18n_case_state* state)
{
    btk_sink::Wide chunks{buf, *pos, *chunk_end};
    const int32_t status = grown(chunks, in, in_end, BTK_CASE_LOWER, state);
    *pos = chunks.pos;
    *chunk_end = chunks.end;
    return status;
}

int32_t btk_i18n_wide_run_toupper_grow(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end, const char16_t** in,
                                       const char16_t* in_end, btk_i18n_case_state* state)
{
    btk_sink::Wide chunks{buf, *pos, *chunk_end};
    const int32_t status = grown(chunks, in, in_end, BTK_CASE_UPPER, state);
    *pos = chunks.pos;
    *chunk_end = chunks.end;
    return status;
}

int32_t btk_case_simple_lower(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return ~static_cast<int32_t>(c + ('a' - 'A'));
    if (c == 0x130 || c == 0x131) return ~0x131;
    if (c < 0x80) return ~static_cast<int32_t>(c);
    return ~static_cast<int32_t>(u_tolower(static_cast<UChar32>(c)));
}

int32_t btk_case_simple_upper(char32_t c)
{
    if (c >= 'a' && c <= 'z') return ~static_cast<int32_t>(c - ('a' - 'A'));
    if (c == 0x130 || c == 0x131) return ~0x130;
    if (c < 0x80) return ~static_cast<int32_t>(c);
    return ~static_cast<int32_t>(u_toupper(static_cast<UChar32>(c)));
}
