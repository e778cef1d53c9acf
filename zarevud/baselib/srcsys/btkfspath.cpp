// This module implements the path parser, the path record operations and the
// helpers on multibyte path texts.
#include "zarevud/baselib/srcsys/btkfspath.h"

#include <cstring>
#include <string_view>
#include <initializer_list>
#include <string>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/btk_wbuf.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

constexpr char16_t SEPARATOR = u'\\';
constexpr int32_t MAX_LENGTH = INT16_MAX;
constexpr int WALK_ENTRIES = 62;        // separator positions of the component walk
constexpr int JOIN_ENTRIES = 71;        // separator positions of btkPathJoinNormalise
constexpr int MAX_CHAR_BYTES = 4;
constexpr int DRIVE_PREFIX = 4;         // "\\?\"
constexpr int NETWORK_PREFIX = 6;       // "\\?\UNC" in place of the leading '\'

bool is_separator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

bool is_letter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool is_dot_or_space(char16_t c)
{
    return c == u'.' || c == u' ';
}

// The path text as UTF-16 units, read ahead a few units at a time. Multibyte
// text is converted one character at a time; a sequence that does not convert
// becomes '_' and consumes one byte.
class PathInput {
public:
    explicit PathInput(const char* text) : m_narrow(text) {}
    explicit PathInput(const char16_t* text) : m_wide(text) {}

    // The unit k places ahead (k < AHEAD), 0 beyond the end.
    char16_t Peek(int k)
    {
        while (m_count <= k && Decode()) {
        }
        return k < m_count ? m_ahead[(m_head + k) % AHEAD] : 0;
    }
    void Skip(int n)
    {
        for (int i = 0; i < n && Peek(0) != 0; i++) {
            m_head = (m_head + 1) % AHEAD;
            m_count--;
        }
    }
    char16_t Next()
    {
        char16_t c = Peek(0);
        Skip(1);
        return c;
    }
    bool AtEnd() { return Peek(0) == 0; }

private:
    static constexpr int AHEAD = 16;

    bool Decode()
    {
        char16_t unit;
        if (m_wide) {
            unit = *m_wide;
            if (unit == 0)
                return false;
            m_wide++;
        } else {
            if (*m_narrow == '\0')
                return false;
            char16_t converted[2] = {};
            int used = btk_mbtowc_s(converted, 2, m_narrow, strnlen(m_narrow, MAX_CHAR_BYTES));
            if (used > 0 && converted[0] != 0) {
                unit = converted[0];
                m_narrow += used;
            } else {
                unit = u'_';
                m_narrow++;
            }
        }
        m_ahead[(m_head + m_count) % AHEAD] = unit;
        m_count++;
        return true;
    }

    const char* m_narrow = nullptr;
    const char16_t* m_wide = nullptr;
    char16_t m_ahead[AHEAD];
    int m_head = 0;
    int m_count = 0;
};

// The parser's output in the chunked wide buffer; it can step back to an
// earlier index to drop components.
class PathOutput {
public:
    PathOutput()
    {
        btk_wbuf_init(&m_buf);
        m_pos = m_buf.first;
        m_end = m_pos + BTK_WBUF_FIRST;
    }
    PathOutput(const PathOutput&) = delete;
    PathOutput& operator=(const PathOutput&) = delete;
    ~PathOutput() { btk_wbuf_reset(&m_buf); }

    // False when memory runs out or the path grows beyond the longest length.
    bool Put(char16_t c)
    {
        if (m_index >= MAX_LENGTH)
            return false;
        if (m_pos == m_end) {
            m_pos = btk_wbuf_next_chunk(&m_buf);
            if (!m_pos)
                return false;
            m_end = m_pos + m_buf.capacity;
        }
        *m_pos++ = c;
        m_index++;
        return true;
    }
    int Index() const { return m_index; }
    // Whether the text written so far starts with prefix (a few units: the
    // first chunk holds them).
    bool StartsWith(std::u16string_view prefix) const
    {
        return size_t(m_index) >= prefix.size() && prefix.size() <= BTK_WBUF_FIRST &&
               std::u16string_view(m_buf.first, prefix.size()) == prefix;
    }
    // The unit at index, for an index inside the first chunk.
    char16_t At(int index) const { return index < m_index && size_t(index) < BTK_WBUF_FIRST ? m_buf.first[index] : 0; }

    // Back to an earlier index; the chunks on the way were all written.
    void Rewind(int index)
    {
        if (index >= m_index)
            return;
        int slot = 0;
        size_t start = 0;
        size_t capacity = BTK_WBUF_FIRST;
        while (size_t(index) >= start + capacity) {
            start += capacity;
            capacity *= 2;
            slot++;
        }
        m_buf.current = &m_buf.chunks[slot];
        m_buf.capacity = capacity;
        m_pos = m_buf.chunks[slot] + (size_t(index) - start);
        m_end = m_buf.chunks[slot] + capacity;
        m_index = index;
    }

    // The text in one allocation behind room unwritten units, or null.
    char16_t* Finish(int room)
    {
        bool failed = false;
        size_t length = 0;
        char16_t* text = btk_wbuf_finish(&m_buf, &length, m_pos, m_end, &failed, room);
        if (failed) {
            btk_free(text);
            return nullptr;
        }
        return text;
    }

private:
    btk_wbuf m_buf;
    char16_t* m_pos;
    char16_t* m_end;
    int m_index = 0;
};

}  // namespace

// The parser of one path text into a record.
struct btkFSPathParser {
    enum class Form { Relative, Drive, Network };

    explicit btkFSPathParser(PathInput& input) : in(input) {}

    PathInput& in;
    PathOutput out;
    Form form = Form::Relative;
    bool literal = false;
    int server = -1;
    int drive = -1;
    bool drive_is_letter = false;
    int root = -1;
    int directory = -1;
    int name = -1;
    uint32_t flags = 0;

    bool PutText(const char16_t* text)
    {
        for (; *text; text++) {
            if (!out.Put(*text))
                return false;
        }
        return true;
    }

    void SkipSeparators()
    {
        while (is_separator(in.Peek(0)))
            in.Skip(1);
    }

    bool Run(btkFSPath& path)
    {
        if (!Start())
            return false;
        // A relative text that ".." components left starting with a drive or
        // with "file:" would read as that form when parsed again: it cannot
        // be given as a relative path.
        if (form == Form::Relative && (out.At(1) == u':' || out.StartsWith(u"file:")))
            return false;
        int room = 0;
        if (!literal && form != Form::Relative) {
            if (out.Index() >= BTK_PATH_LONG_LENGTH)
                flags |= BTK_PATH_LONG;
            // The prefixed form takes only a letter as its drive, so a drive
            // path of another character keeps its plain form: prefixed, its
            // text would never parse again.
            if ((flags & (BTK_PATH_LONG | BTK_PATH_DOTTED)) && (form != Form::Drive || drive_is_letter))
                room = form == Form::Drive ? DRIVE_PREFIX : NETWORK_PREFIX;
        }
        const int length = out.Index();
        if (length + room > MAX_LENGTH)
            return false;
        char16_t* text = out.Finish(room);
        if (!text)
            return false;
        if (room == DRIVE_PREFIX) {
            std::memcpy(text, u"\\\\?\\", DRIVE_PREFIX * sizeof(char16_t));
        } else if (room == NETWORK_PREFIX) {
            // "\\?\UNC" takes the place of the leading '\'.
            std::memcpy(text, u"\\\\?\\UNC", (NETWORK_PREFIX + 1) * sizeof(char16_t));
        }
        path.m_wide = text;
        path.m_server = int16_t(server);
        path.m_drive = int16_t(drive);
        path.m_root = int16_t(root);
        path.m_directory = int16_t(directory);
        path.m_name = int16_t(name);
        path.m_length = int16_t(length);
        path.m_flags = flags;
        if (room)
            path.ShiftPositions(room);
        return true;
    }

    // Takes the form from the first characters and parses the rest.
    bool Start()
    {
        const char16_t c0 = in.Peek(0);
        const char16_t c1 = in.Peek(1);
        const char16_t c2 = in.Peek(2);
        if (is_separator(c0) && is_separator(c1) && (c2 == u'?' || c2 == u'.')) {
            if (c2 != u'?' || !is_separator(in.Peek(3)))
                return false;
            literal = true;
            if (in.Peek(4) == u'U' && in.Peek(5) == u'N' && in.Peek(6) == u'C' && is_separator(in.Peek(7))) {
                in.Skip(7);
                return PutText(u"\\\\?\\UNC") && Network();
            }
            if (is_letter(in.Peek(4)) && in.Peek(5) == u':') {
                in.Skip(4);
                return PutText(u"\\\\?\\") && Drive();
            }
            return false;
        }
        if (is_separator(c0) && is_separator(c1))
            return out.Put(SEPARATOR) && Network();
        if (is_separator(c0))
            return RootStep();
        if (c0 == u'f' && c1 == u'i' && c2 == u'l' && in.Peek(3) == u'e' && in.Peek(4) == u':') {
            in.Skip(5);
            if (is_separator(in.Peek(0))) {
                int run = 0;
                while (run < 8 && is_separator(in.Peek(run)))
                    run++;
                if (is_letter(in.Peek(run)) && in.Peek(run + 1) == u':') {
                    in.Skip(run);
                    return Drive();
                }
                if (run != 2)
                    return false;
                return out.Put(SEPARATOR) && Network();
            }
            if (is_letter(in.Peek(0)) && in.Peek(1) == u':')
                return Drive();
            // The rest is relative only if its text, written alone, reads
            // as relative again: not a drive of another character, nor a
            // second "file:".
            if (in.Peek(1) == u':' ||
                (in.Peek(0) == u'f' && in.Peek(1) == u'i' && in.Peek(2) == u'l' && in.Peek(3) == u'e' &&
                 in.Peek(4) == u':'))
                return false;
            return Relative();
        }
        if (c0 != 0 && c1 == u':')
            return Drive();
        return Relative();
    }

    bool Drive()
    {
        form = Form::Drive;
        drive = out.Index();
        drive_is_letter = is_letter(in.Peek(0));
        if (!out.Put(in.Next()) || !out.Put(in.Next()))
            return false;
        if (is_separator(in.Peek(0)))
            return RootStep();
        directory = out.Index();
        return Walk();
    }

    bool RootStep()
    {
        root = out.Index();
        if (!out.Put(SEPARATOR))
            return false;
        SkipSeparators();
        directory = out.Index();
        return Walk();
    }

    bool Network()
    {
        form = Form::Network;
        SkipSeparators();
        // A server name may not start with '?' or '.': written behind its
        // two separators it would read as the prefixed or the device form
        // ("\\?x", "\\.x"), which the text after two separators alone is
        // refused as too.
        if (in.Peek(0) == u'?' || in.Peek(0) == u'.')
            return false;
        if (in.AtEnd() || !out.Put(SEPARATOR))
            return false;
        server = out.Index();
        if (!CopyName())
            return false;
        SkipSeparators();
        if (in.AtEnd())
            return Finish();
        if (!out.Put(SEPARATOR))
            return false;
        drive = out.Index();
        return CopyName() && RootStep();
    }

    bool CopyName()
    {
        while (!in.AtEnd() && !is_separator(in.Peek(0))) {
            if (!out.Put(in.Next()))
                return false;
        }
        return true;
    }

    bool Relative()
    {
        form = Form::Relative;
        directory = out.Index();
        return Walk();
    }

    // Name position without a component walk (a bare server).
    bool Finish()
    {
        name = -1;
        return true;
    }

    struct Entry {
        int start;      // first unit of the component
        bool dotted;    // the component ends with '.' or ' ' (not "." or "..")
        bool dot_end;   // its last unit is '.' or ' ' ("." and ".." too)
        bool wild;      // it holds a '*' or '?'
    };

    bool Walk()
    {
        Entry stack[WALK_ENTRIES];
        int top = 0;
        int base = 0;           // entries at or below it are fixed
        int dotted_count = 0;
        stack[0] = { out.Index(), false, false, false };
        int wild_count = 0;     // kept components with a wildcard
        bool wild = false;      // the current component has one
        int length = 0;         // of the current component
        char16_t first = 0;
        char16_t second = 0;
        char16_t last = 0;
        for (;;) {
            const char16_t c = in.Next();
            if (c == 0)
                break;
            if (!is_separator(c)) {
                if (!out.Put(c))
                    return false;
                if (c == u'*' || c == u'?')
                    wild = true;
                if (length == 0)
                    first = c;
                else if (length == 1)
                    second = c;
                last = c;
                length++;
                continue;
            }
            if (length == 0)
                continue;
            const bool dot = length == 1 && first == u'.';
            const bool dot_dot = length == 2 && first == u'.' && second == u'.';
            length = 0;
            const bool component_wild = wild;
            wild = false;
            if (!literal && dot) {
                out.Rewind(stack[top].start);
                continue;
            }
            if (!literal && dot_dot && top > base) {
                top--;
                dotted_count -= stack[top].dotted ? 1 : 0;
                wild_count -= stack[top].wild ? 1 : 0;
                out.Rewind(stack[top].start);
                stack[top].dotted = false;
                stack[top].dot_end = false;
                stack[top].wild = false;
                continue;
            }
            if (!literal && dot_dot)
                flags |= BTK_PATH_UNRESOLVED_UP;
            const bool dotted = !dot && !dot_dot && is_dot_or_space(last);
            stack[top].dotted = dotted;
            stack[top].dot_end = is_dot_or_space(last);
            stack[top].wild = component_wild;
            wild_count += component_wild ? 1 : 0;
            dotted_count += dotted ? 1 : 0;
            if (top + 1 >= WALK_ENTRIES || !out.Put(SEPARATOR))
                return false;
            stack[++top] = { out.Index(), false, false, false };
            if (!literal && dot_dot)
                base = top;
        }
        if ((length > 0 && is_dot_or_space(last)) || dotted_count > 0)
            flags |= BTK_PATH_DOTTED;
        // Wildcards count in the components the text keeps, not in those a
        // ".." removed.
        if (wild_count > 0 || (length > 0 && wild))
            flags |= BTK_PATH_WILDCARDS;
        // A final ".." stays unexamined; with nothing before it that it could
        // remove it is as unresolved as one followed by a separator, and says
        // so, so that "..\" and the ".." it becomes read alike.
        if (!literal && length == 2 && first == u'.' && second == u'.' && top == base)
            flags |= BTK_PATH_UNRESOLVED_UP;
        if (length == 0 && top > 0) {
            // A trailing separator goes, unless the path would shrink to its
            // root. The component before it ends the text then, so its last
            // unit counts as the text's, as it will when the text is parsed
            // again.
            out.Rewind(out.Index() - 1);
            name = stack[top - 1].start;
            if (stack[top - 1].dot_end)
                flags |= BTK_PATH_DOTTED;
        } else {
            name = stack[top].start;
        }
        if (name == out.Index())
            name = -1;
        return true;
    }
};

// ---- record operations ------------------------------------------------------

void btkFSPath::Reset()
{
    btk_free(m_wide);
    btk_free(m_text);
    m_wide = nullptr;
    m_text = nullptr;
    m_server = m_drive = m_root = m_directory = m_name = m_length = -1;
    m_flags = 0;
}

void btkFSPath::Clear()
{
    Reset();
}

bool btkFSPath::Parse(const char* text)
{
    Reset();
    if (!text || !*text)
        return true;
    PathInput input(text);
    btkFSPathParser parser(input);
    if (parser.Run(*this))
        return true;
    Reset();
    return false;
}

bool btkFSPath::ParseWide(const char16_t* text)
{
    Reset();
    if (!text || !*text)
        return true;
    PathInput input(text);
    btkFSPathParser parser(input);
    if (parser.Run(*this))
        return true;
    Reset();
    return false;
}

bool btkFSPath::SetText(const char* text)
{
    return Parse(text);
}

bool btkFSPath::SetWideText(const char16_t* text)
{
    return ParseWide(text);
}

bool btkFSPath::Assign(const btkFSPath& other)
{
    if (&other == this)
        return true;
    char16_t* copy = nullptr;
    if (other.m_wide) {
        size_t units = std::char_traits<char16_t>::length(other.m_wide) + 1;
        copy = static_cast<char16_t*>(btk_malloc(units * sizeof(char16_t)));
        if (!copy)
            return false;
        std::memcpy(copy, other.m_wide, units * sizeof(char16_t));
    }
    Reset();
    m_wide = copy;
    m_server = other.m_server;
    m_drive = other.m_drive;
    m_root = other.m_root;
    m_directory = other.m_directory;
    m_name = other.m_name;
    m_length = other.m_length;
    m_flags = other.m_flags;
    return true;
}

void btkFSPath::CopyConstruct(const btkFSPath& other)
{
    (void)Assign(other);
}

void btkFSPath::ShiftPositions(int32_t count)
{
    for (int16_t* position : { &m_server, &m_drive, &m_root, &m_directory, &m_name, &m_length }) {
        if (*position != -1)
            *position = int16_t(*position + count);
    }
}

bool btkFSPath::AppendWith(const btkFSPath& other, bool separator)
{
    if (m_length <= 0)
        return Assign(other);
    if (other.m_length <= 0)
        return true;
    const char16_t* own = m_wide;
    size_t own_length = size_t(m_length);
    bool network_prefix = false;
    if (m_flags & BTK_PATH_DOTTED) {
        // A prefix that only the dots asked for goes; the new text decides.
        if (own_length >= 7 && std::memcmp(own, u"\\\\?\\UNC", 7 * sizeof(char16_t)) == 0) {
            own += NETWORK_PREFIX;
            own_length -= NETWORK_PREFIX;
            network_prefix = true;
        } else if (own_length >= 4 && std::memcmp(own, u"\\\\?\\", 4 * sizeof(char16_t)) == 0) {
            own += DRIVE_PREFIX;
            own_length -= DRIVE_PREFIX;
        }
    }
    const size_t other_length = size_t(other.m_length);
    auto* text = static_cast<char16_t*>(btk_malloc((own_length + 1 + other_length + 1) * sizeof(char16_t)));
    if (!text)
        return false;
    std::memcpy(text, own, own_length * sizeof(char16_t));
    if (network_prefix)
        text[0] = SEPARATOR;
    size_t at = own_length;
    if (separator)
        text[at++] = SEPARATOR;
    std::memcpy(text + at, other.m_wide, other_length * sizeof(char16_t));
    text[at + other_length] = 0;
    bool parsed = ParseWide(text);
    btk_free(text);
    return parsed;
}

bool btkFSPath::Append(const btkFSPath& other)
{
    return AppendWith(other, false);
}

bool btkFSPath::Join(const btkFSPath& other)
{
    const bool root_only = m_root == 0 && m_length == 1;
    return AppendWith(other, !root_only);
}

bool btkFSPath::AppendParsed(const char* text, bool join)
{
    btkFSPath part;
    if (!part.SetText(text))
        part.Clear();
    return join ? Join(part) : Append(part);
}

bool btkFSPath::AppendText(const char* text)
{
    return AppendParsed(text, false);
}

bool btkFSPath::JoinText(const char* text)
{
    return AppendParsed(text, true);
}

bool btkFSPath::JoinString(const btkString& text)
{
    return AppendParsed(text.Text(), true);
}

btkFSPath btkFSPath::operator+(const char* text) const
{
    btkFSPath result(*this);
    (void)result.AppendText(text);
    return result;
}

btkFSPath btkFSPath::ResolveTrailingDots() const
{
    if (m_length >= 6 && std::memcmp(m_wide, u"\\\\?\\", 4 * sizeof(char16_t)) == 0) {
        const char16_t* end = m_wide + m_length;
        const bool dot = end[-1] == u'.' && end[-2] == SEPARATOR;
        const bool dot_dot = end[-1] == u'.' && end[-2] == u'.' && end[-3] == SEPARATOR;
        if (dot || dot_dot)
            return *this + "\\";
    }
    return btkFSPath(*this);
}

const char* btkFSPath::Text()
{
    if (!m_wide)
        return "";
    if (!m_text && btk_wide_to_mbs_alloc(&m_text, nullptr, m_wide, size_t(m_length)) != 0) {
        btk_free(m_text);
        m_text = nullptr;
    }
    return m_text;
}

btkString btkFSPath::GetString()
{
    const char* text = Text();
    return btkString(text ? text : "");
}

// ---- multibyte path texts ---------------------------------------------------

namespace {

// Bytes of the character at text (a whole multibyte sequence; 1 for a byte
// that starts none).
int char_bytes(const char* text)
{
    int n = btk_mblen(text, strnlen(text, MAX_CHAR_BYTES));
    return n > 0 ? n : 1;
}

int32_t finish_name_offset(const char* output, int32_t length, int32_t root)
{
    if (length <= root)
        return -1;
    for (int32_t i = length; i > 0; i--) {
        if (output[i - 1] == '\\')
            return i;
    }
    return 0;
}

}  // namespace

int32_t btkPathKind(const char* text)
{
    if (!text)
        return 0;
    if (text[0] == '\\')
        return text[1] == '\\' ? 2 : 1;
    if (is_letter(char16_t(static_cast<unsigned char>(text[0]))) && text[1] == ':' && text[2] == '\\')
        return 3;
    return 0;
}

int32_t btkPathNormaliseSeparators(char* output, const char* input, int32_t* name_offset)
{
    int32_t o = 0;
    const char* p = input;
    while (*p) {
        if (*p == '\\' || *p == '/') {
            int run = 0;
            while (*p == '\\' || *p == '/') {
                p++;
                run++;
            }
            output[o++] = '\\';
            // A run that opens the text keeps two: a network name.
            if (o == 1 && run >= 2)
                output[o++] = '\\';
            continue;
        }
        for (int n = char_bytes(p); n > 0 && *p; n--)
            output[o++] = *p++;
    }
    output[o] = '\0';
    const int32_t root = btkPathKind(output);
    if (o > root && output[o - 1] == '\\')
        output[--o] = '\0';
    if (name_offset)
        *name_offset = finish_name_offset(output, o, root);
    return o;
}

int32_t btkPathJoinNormalise(char* output, const char* base, const char* relative, int32_t* name_offset)
{
    const int32_t root = btkPathKind(base);
    std::memcpy(output, base, size_t(root));
    int32_t o = root;
    int32_t starts[JOIN_ENTRIES];
    int top = 0;
    starts[0] = root;

    // Examines the component that a separator ends: false for a ".." with
    // nothing to remove or a path beyond the depth limit.
    auto end_component = [&]() {
        const int32_t start = starts[top];
        const int32_t length = o - start;
        if (length == 1 && output[start] == '.') {
            o = start;
            return true;
        }
        if (length == 2 && output[start] == '.' && output[start + 1] == '.') {
            if (top == 0)
                return false;
            o = starts[--top];
            return true;
        }
        if (top + 1 >= JOIN_ENTRIES)
            return false;
        output[o++] = '\\';
        starts[++top] = o;
        return true;
    };
    auto copy = [&](const char* p) {
        while (*p) {
            if (*p == '\\') {
                p++;
                if (!end_component())
                    return false;
                continue;
            }
            for (int n = char_bytes(p); n > 0 && *p; n--)
                output[o++] = *p++;
        }
        return true;
    };

    const size_t base_length = std::strlen(base);
    bool ok = copy(base + root);
    if (ok && relative) {
        if (base_length > 0 && base[base_length - 1] != '\\')
            ok = end_component();
        ok = ok && copy(relative);
    }
    if (!ok) {
        output[0] = '\0';
        if (name_offset)
            *name_offset = -1;
        return -1;
    }
    output[o] = '\0';
    if (o > root && output[o - 1] == '\\')
        output[--o] = '\0';
    if (name_offset)
        *name_offset = finish_name_offset(output, o, root);
    return o;
}
