// Searching, matching, fields, parts, case and replacement of btkString: all
// character logic goes through the btkOBSFunc table in use.
#include <climits>
#include <cstdint>
#include <cstring>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/internal/strbuf.h"
#include "zarevud/rtlcore/btk_alloc.h"

namespace {

using btk_strbuf::funcs;

// A copy of `length` bytes at `source` as a new string (empty for 0).
btkString copy_bytes(const char* source, int length)
{
    // Starts from the empty text, which is also the result when SetLength cannot provide the
    // buffer.
    btkString out = btkString::MakeEmpty();
    if (length > 0) {
        out.SetLength(length);
        if (out.Length() == length)
            std::memcpy(const_cast<char*>(out.Text()), source, size_t(length));
    }
    return out;
}

// Walks the fields of a text: the raw pieces between delimiters, filtered by
// the flag rules for leading, trailing and adjacent delimiters.
class FieldWalker {
public:
    // Keeps the pointers without copying, so text and delimiters must outlive the walker. Null
    // delimiters act as an empty list.
    FieldWalker(const char* text, const char* delimiters, int flags)
        : m_text(text), m_length(int(std::strlen(text))), m_delimiters(delimiters ? delimiters : ""),
          m_flags(flags)
    {
        if (m_flags & BTK_TOKEN_TEXT_DELIMITER)
            m_delimiter_length = int(std::strlen(m_delimiters));
        // Must follow the delimiter length, because the scan uses find_delimiter, which reads it.
        m_ends_with_delimiter = ends_with_delimiter();
    }

    // The next field as byte offsets [start, end); false after the last.
    bool next(int* start, int* end)
    {
        // An empty text has no fields at all, whatever the flags say.
        if (m_length == 0)
            return false;
        while (!m_done) {
            int piece_start = m_at;
            int delimiter_at;
            int delimiter_length;
            // Without a further delimiter the piece runs to the text's end and is the last one.
            // After a trailing delimiter that last piece is empty, which is how "a," yields a
            // candidate for the trailing field.
            bool last = !find_delimiter(m_at, &delimiter_at, &delimiter_length);
            int piece_end = last ? m_length : delimiter_at;
            m_at = last ? m_length : delimiter_at + delimiter_length;
            m_done = last;
            bool first = m_first;
            m_first = false;
            bool empty = piece_start == piece_end;

            if (m_flags & BTK_TOKEN_EVERY_DELIMITER) {
                // Empty pieces before the first text are dropped here. For "a,,b," this mode gives
                // "a", "" and "b", and the trailing flag adds one more empty field.
                if (empty && !m_seen_text && !(m_flags & BTK_TOKEN_LEADING_EMPTY))
                    continue;
                if (empty && last && m_ends_with_delimiter && !(m_flags & BTK_TOKEN_TRAILING_EMPTY))
                    continue;
            } else if (empty) {
                // Without the every-delimiter flag, an empty piece survives only as the very first
                // or the very last one: ",,a" with the leading flag gives "" and "a", not two
                // empty fields.
                bool leading = first && (m_flags & BTK_TOKEN_LEADING_EMPTY);
                bool trailing = last && m_ends_with_delimiter && (m_flags & BTK_TOKEN_TRAILING_EMPTY);
                if (!leading && !trailing)
                    continue;
            }
            if (!empty)
                m_seen_text = true;
            *start = piece_start;
            *end = piece_end;
            return true;
        }
        return false;
    }

private:
    // Looks for the next delimiter at or after from. In text mode it is the whole delimiter text,
    // and an empty one is never found. In set mode it is a single character of the set, whose byte
    // length comes from the character table.
    bool find_delimiter(int from, int* at, int* length) const
    {
        const btkOBSFunc& f = funcs();
        if (m_flags & BTK_TOKEN_TEXT_DELIMITER) {
            if (m_delimiter_length == 0)
                return false;
            const char* hit = f.FindText(m_text + from, m_delimiters);
            if (!hit)
                return false;
            *at = int(hit - m_text);
            *length = m_delimiter_length;
            return true;
        }
        int skip = f.SpanNotIn(m_text + from, m_delimiters);
        if (m_text[from + skip] == 0)
            return false;
        *at = from + skip;
        *length = f.CharLength(m_text + from + skip);
        return true;
    }

    // Steps forward through the same delimiters next() will meet instead of comparing the last
    // bytes. With the text delimiter "aa", "aaa" does not end with a delimiter: the one found
    // covers bytes 0 and 1, and a lone "a" remains.
    bool ends_with_delimiter() const
    {
        int at = 0;
        int length = 0;
        int from = 0;
        int last_end = -1;
        while (from < m_length && find_delimiter(from, &at, &length)) {
            last_end = at + length;
            from = last_end;
        }
        return last_end == m_length;
    }

    const char* m_text;
    int m_length;
    const char* m_delimiters;
    int m_flags;
    int m_delimiter_length = 0;
    bool m_ends_with_delimiter = false;
    // Byte offset at which the next piece starts, just behind the last delimiter.
    int m_at = 0;
    bool m_done = false;
    bool m_first = true;
    bool m_seen_text = false;   // a non-empty field has been passed
};

// Where the tries after each star of a pattern are known to fail. A star
// tries the rest of the pattern at every character from its start to the
// text's end, so once that loop failed from one position it fails from any
// later one: each star keeps the lowest such position, and the match costs
// at most pattern x text steps. Stars are numbered by the '*' bytes before
// them (escaped or listed ones take a number they never use); positions lie
// on the one chain of character starts that every step of the walk follows.
class StarMemo {
public:
    StarMemo(const char* text, const char* pattern) : m_text(text), m_pattern(pattern)
    {
        const size_t pattern_length = std::strlen(pattern);
        size_t stars = 0;
        for (size_t i = 0; i < pattern_length; i++)
            stars += pattern[i] == '*';
        // A pattern without a star never consults the memo, so nothing is allocated.
        if (stars == 0)
            return;
        m_ordinals = static_cast<uint32_t*>(btk_malloc((pattern_length + 1) * sizeof(uint32_t)));
        m_fail_from = static_cast<size_t*>(btk_malloc(stars * sizeof(size_t)));
        // The memo only saves time. If either array is missing both are given up, and matching
        // goes on without it.
        if (!m_ordinals || !m_fail_from) {
            release();
            return;
        }
        uint32_t count = 0;
        for (size_t i = 0; i <= pattern_length; i++) {
            // For the pattern "a*b*c" the entries are 0, 0, 1, 1, 2, 2. The rest behind the first
            // star, at offset 2, has entry 1 and so belongs to star 0.
            m_ordinals[i] = count;
            count += i < pattern_length && pattern[i] == '*';
        }
        // SIZE_MAX means that no failure is known yet, as text offsets stay below it.
        for (size_t i = 0; i < stars; i++)
            m_fail_from[i] = SIZE_MAX;
    }
    ~StarMemo() { release(); }
    // The object owns both arrays, so a copy would free them twice.
    StarMemo(const StarMemo&) = delete;
    StarMemo& operator=(const StarMemo&) = delete;

    // rest starts right after a star of the pattern: whether trying it at
    // text and every later character is known to fail.
    bool fails_from(const char* text, const char* rest) const
    {
        return m_fail_from && size_t(text - m_text) >= m_fail_from[star(rest)];
    }
    void note_failure_from(const char* text, const char* rest)
    {
        if (!m_fail_from)
            return;
        size_t& from = m_fail_from[star(rest)];
        if (size_t(text - m_text) < from)
            from = size_t(text - m_text);
    }

private:
    // rest lies behind at least one star, so its entry is at least 1 and the subtraction cannot
    // wrap.
    size_t star(const char* rest) const { return m_ordinals[rest - m_pattern] - 1; }
    void release()
    {
        btk_free(m_ordinals);
        btk_free(m_fail_from);
        m_ordinals = nullptr;
        m_fail_from = nullptr;
    }

    const char* m_text;
    const char* m_pattern;
    uint32_t* m_ordinals = nullptr;  // '*' bytes before each pattern offset
    size_t* m_fail_from = nullptr;   // per star; null: no memo (out of memory)
};

// Wildcard match of a whole text against a pattern, by characters.
bool match_text(const btkOBSFunc& f, const char* text, const char* pattern, StarMemo& memo)
{
    // Each round consumes one pattern element together with the text it covers. Only a star
    // recurses, with the pattern behind it, so the depth is bounded by the number of stars.
    for (;;) {
        if (*pattern == 0)
            return *text == 0;
        switch (*pattern) {
        case '?':
            if (*text == 0)
                return false;
            text += f.CharLength(text);
            pattern++;
            continue;
        case '*':
            pattern++;
            // A star at the pattern's end accepts whatever text is left, so no tries are needed.
            if (*pattern == 0)
                return true;
            for (const char* start = text;; text += f.CharLength(text)) {
                if (*text == 0 || memo.fails_from(text, pattern)) {
                    // The failure is recorded for start, not for the current position: every
                    // character from start onward has now been tried or was already known to fail.
                    memo.note_failure_from(start, pattern);
                    return false;
                }
                if (match_text(f, text, pattern, memo))
                    return true;
            }
        case '[': {
            if (*text == 0)
                return false;
            const char* p = pattern + 1;
            bool matched = false;
            while (!matched) {
                // The list ended without a hit, so "[]" matches nothing. A backslash has no
                // special meaning inside a list.
                if (*p == 0 || *p == ']')
                    return false;
                int n = f.CharLength(p);
                // A '-' forms a range only when another character follows it before the bracket:
                // "[a-z]" is a range, while "[a-]" lists 'a' and '-'.
                if (p[n] == '-' && p[n + 1] != 0 && p[n + 1] != ']') {
                    const char* high = p + n + 1;
                    matched = f.CompareChar(text, p) >= 0 && f.CompareChar(text, high) <= 0;
                    p = high + f.CharLength(high);
                } else {
                    matched = f.CompareChar(text, p) == 0;
                    p += n;
                }
            }
            // After a hit the rest of the list is skipped by whole characters. An unclosed list
            // fails even though a character matched.
            while (*p && *p != ']')
                p += f.CharLength(p);
            if (*p == 0)
                return false;
            text += f.CharLength(text);
            pattern = p + 1;
            continue;
        }
        case '\\':
            // The character after the backslash is compared literally by the default case; a
            // backslash that ends the pattern matches nothing.
            pattern++;
            if (*pattern == 0)
                return false;
            [[fallthrough]];
        default:
            if (*text == 0 || f.CompareChar(text, pattern) != 0)
                return false;
            text += f.CharLength(text);
            pattern += f.CharLength(pattern);
            continue;
        }
    }
}

}  // namespace

// ---- search -----------------------------------------------------------------

int btkString::Find(const char* what) const
{
    if (!m_text || !what)
        return -1;
    const btkOBSFunc& f = funcs();
    const char* hit = f.FindText(m_text, what);
    // The table finds a byte position, which is converted because callers expect a character
    // index.
    return hit ? f.BytesToChars(m_text, int(hit - m_text)) : -1;
}

int btkString::FindLast(const char* what) const
{
    // An empty what is refused because the loop advances by its length and would never move on.
    if (!m_text || !what || !*what)
        return -1;
    const btkOBSFunc& f = funcs();
    size_t n = std::strlen(what);
    const char* last = nullptr;
    // Searches forward and remembers the last hit. Each search resumes behind the previous hit, so
    // occurrences do not overlap: "aa" in "aaa" is reported at 0, not at 1.
    for (const char* hit = f.FindText(m_text, what); hit; hit = f.FindText(hit + n, what))
        last = hit;
    return last ? f.BytesToChars(m_text, int(last - m_text)) : -1;
}

int btkString::FindChar(char c) const
{
    if (!m_text || c == 0)
        return -1;
    // Compares single bytes and converts only the offset of the first hit.
    for (int at = 0; m_text[at]; at++) {
        if (m_text[at] == c)
            return funcs().BytesToChars(m_text, at);
    }
    return -1;
}

bool btkString::Matches(const char* pattern) const
{
    if (!m_text || !pattern)
        return false;
    // The memo holds for this one text and pattern, so each call builds its own.
    StarMemo memo(m_text, pattern);
    return match_text(funcs(), m_text, pattern, memo);
}

// ---- fields -----------------------------------------------------------------

int btkString::CountTokens(const char* delimiters, int flags) const
{
    if (!m_text)
        return 0;
    FieldWalker walker(m_text, delimiters, flags);
    int start, end, count = 0;
    while (walker.next(&start, &end))
        count++;
    return count;
}

btkString btkString::GetToken(const char* delimiters, int index, int flags) const
{
    if (!m_text || index < 0)
        return MakeEmpty();
    FieldWalker walker(m_text, delimiters, flags);
    int start, end;
    // The walk restarts at field 0 on each call, so fetching all fields one by one rescans the
    // text every time. An index past the end gives the same empty text as an empty field.
    for (int i = 0; walker.next(&start, &end); i++) {
        if (i == index)
            return copy_bytes(m_text + start, end - start);
    }
    return MakeEmpty();
}

btkString btkString::GetFields(int first, int count, const char* delimiters, int flags) const
{
    if (!m_text || first < 0 || count <= 0)
        return MakeEmpty();
    FieldWalker walker(m_text, delimiters, flags);
    int start, end;
    int from = -1;
    // If fewer than count fields follow, the result runs to the end of the text: "a,b," from field
    // 1 with count 5 gives "b,".
    int to = Length();
    for (int i = 0; walker.next(&start, &end); i++) {
        if (i == first)
            from = start;
        if (i == first + count - 1) {
            to = end;
            break;
        }
    }
    if (from < 0)
        return MakeEmpty();
    // The bytes between the fields are copied as they stand, delimiters included: "a,b,c" from
    // field 1 with count 2 gives "b,c".
    return copy_bytes(m_text + from, to - from);
}

// ---- parts and case ---------------------------------------------------------

void btkString::Substring(btkString& out, int first, int last) const
{
    if (!m_text) {
        out = MakeEmpty();
        return;
    }
    const btkOBSFunc& f = funcs();
    if (first < 0)
        first = 0;
    int from = f.CharsToBytes(m_text, first);
    // last is inclusive, so the end is the start of character last + 1: "hello" with 1 and 3 takes
    // bytes 1 to 4 and gives "ell". A last below first gives the empty text.
    int to = last < 0 ? Length() : (last < first ? from : f.CharsToBytes(m_text, last + 1));
    if (to <= from) {
        out = MakeEmpty();
        return;
    }
    btk_strbuf::assign_units(out.m_text, m_text + from, to - from, EmptyText());
}

btkString btkString::Mid(int first, int last) const
{
    btkString out;
    Substring(out, first, last);
    return out;
}

btkString btkString::Left(int chars) const
{
    if (!m_text || chars <= 0)
        return MakeEmpty();
    return copy_bytes(m_text, funcs().CharsToBytes(m_text, chars));
}

btkString btkString::Right(int chars) const
{
    if (!m_text || chars <= 0)
        return MakeEmpty();
    const btkOBSFunc& f = funcs();
    int total = f.BytesToChars(m_text, Length());
    // Counts back from the total: for "hello" and 2 characters the total is 5, the copy starts at
    // character 3 and gives "lo".
    int from = chars >= total ? 0 : f.CharsToBytes(m_text, total - chars);
    return copy_bytes(m_text + from, Length() - from);
}

void btkString::Trim(btkString& out) const
{
    if (!m_text) {
        out = MakeEmpty();
        return;
    }
    int from = 0;
    int to = Length();
    // Only spaces and tabs are removed in front, while the end also loses newlines, so "\n a \n"
    // becomes "\n a". The loop stops at the terminator at the latest.
    while (m_text[from] == ' ' || m_text[from] == '\t')
        from++;
    // The bound against from ends the loop for a text made up entirely of blanks.
    while (to > from && (m_text[to - 1] == ' ' || m_text[to - 1] == '\t' || m_text[to - 1] == '\n'))
        to--;
    if (to == from) {
        out = MakeEmpty();
        return;
    }
    btk_strbuf::assign_units(out.m_text, m_text + from, to - from, EmptyText());
}

btkString btkString::Trimmed() const
{
    btkString out;
    Trim(out);
    return out;
}

void btkString::ToLowerCopy(btkString& out) const
{
    out = *this;
    // The shared empty buffer serves the whole process and has nothing to convert, so it is left
    // alone.
    if (out.m_text && !btk_strbuf::is_shared_empty(out.m_text)) {
        // The assignment above only shares the buffer. Setting the same length again asks for an
        // unshared copy before the bytes are changed in place.
        out.SetLength(out.Length());
        // If no copy could be made the buffer still has other holders; the text then stays
        // unconverted rather than changing for them too.
        if (out.BufferRefCount() == 1)
            funcs().LowerInPlace(out.m_text);
    }
}

void btkString::ToUpperCopy(btkString& out) const
{
    out = *this;
    if (out.m_text && !btk_strbuf::is_shared_empty(out.m_text)) {
        // Same steps as in ToLowerCopy: unshare first, and convert only when this string is the
        // sole holder.
        out.SetLength(out.Length());
        if (out.BufferRefCount() == 1)
            funcs().UpperInPlace(out.m_text);
    }
}

btkString btkString::Lower() const
{
    btkString out;
    ToLowerCopy(out);
    return out;
}

btkString btkString::Upper() const
{
    btkString out;
    ToUpperCopy(out);
    return out;
}

// ---- replacement ------------------------------------------------------------

int btkString::Replace(const char* what, const char* with, int first, int count)
{
    const btkOBSFunc& f = funcs();
    if (!m_text || !what || !*what || count == 0)
        return 0;
    if (!with)
        with = "";
    // Replacing a text by itself changes nothing and counts as zero replacements.
    if (std::strcmp(what, with) == 0)
        return 0;
    if (first < 1)
        first = 1;
    const int s = int(std::strlen(what));
    const int r = int(std::strlen(with));
    const int t = Length();

    // Mark the occurrences to replace; the text before `prefix_end` stays.
    int prefix_end = 0;
    int marked = 0;
    int k = 1;
    // k numbers the occurrences from 1, without overlaps. Those before first only push prefix_end
    // behind them; a negative count never ends the loop early.
    for (const char* hit = f.FindText(m_text, what); hit; hit = f.FindText(hit + s, what), k++) {
        if (k < first) {
            prefix_end = int(hit - m_text) + s;
            continue;
        }
        marked++;
        if (count > 0 && marked == count)
            break;
    }
    if (marked == 0)
        return 0;
    // Computed in 64 bits because many growing replacements can exceed an int. A result that would
    // not fit with its terminator leaves the text unchanged and returns 0.
    int64_t new_length = int64_t(t) + int64_t(marked) * (r - s);
    if (new_length >= INT32_MAX)
        return 0;
    const int t2 = int(new_length);

    char* out;
    char* fresh = nullptr;
    // A growing result would overwrite bytes not yet read, so it is built in a new buffer and the
    // old one stays intact until the end.
    if (t2 > t) {
        fresh = btk_strbuf::alloc_buffer<char>(t2 + 1);
        if (!fresh)
            return 0;
        std::memcpy(fresh, m_text, size_t(prefix_end));
        out = fresh;
    } else {
        // The result never overtakes the bytes still to be read.
        if (!btk_strbuf::resize_buffer(m_text, t + 1))
            return 0;
        out = m_text;
    }
    // Replacing the second "-" of "a-b-c" by "--" starts with both offsets at 2, copies "b",
    // writes "--" up to offset 5, and the remaining "c" completes "a-b--c".
    int read = prefix_end;
    int write = prefix_end;
    for (int j = 0; j < marked; j++) {
        // Repeats the first pass's search from the same positions, so it meets exactly the marked
        // occurrences and needs no null test.
        const char* hit = f.FindText(m_text + read, what);
        int at = int(hit - m_text);
        // In the in-place case source and target can overlap, which memcpy does not allow.
        std::memmove(out + write, m_text + read, size_t(at - read));
        write += at - read;
        std::memcpy(out + write, with, size_t(r));
        write += r;
        read = at + s;
    }
    std::memmove(out + write, m_text + read, size_t(t - read));
    out[t2] = 0;
    if (fresh) {
        // Released only now, because the loop and the final move were still reading the old text.
        btk_strbuf::drop(m_text);
        m_text = fresh;
    } else if (t2 == 0) {
        // Everything was removed, so the string switches to the shared empty buffer like any other
        // empty text.
        btk_strbuf::drop(m_text);
        m_text = EmptyText();
    } else {
        // The buffer keeps its storage; the recorded size, terminator included, has to follow the
        // shorter text.
        btk_strbuf::header_of(m_text)->size = t2 + 1;
    }
    return marked;
}
