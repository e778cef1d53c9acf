// Path records: a normalised UTF-16 path text with the positions of its parts
// and a few flags, parsed from multibyte or UTF-16 text in the path grammar of
// drives, network shares, rooted and relative paths and "file:" names, with
// the long-path prefixes; appending and joining re-parse the result. Also
// three helpers on multibyte path texts. A record belongs to one thread at a
// time and owns both its texts (runtime memory).
#pragma once

#include <cstdint>

class btkString;

// Flags of a path record.
enum : uint32_t {
    BTK_PATH_WILDCARDS = 0x2,       // the text holds '*' or '?'
    BTK_PATH_UNRESOLVED_UP = 0x4,   // a ".." reached the start or the root and stays
    BTK_PATH_LONG = 0x8,            // prefixed because 247 units or longer
    BTK_PATH_DOTTED = 0x10,         // a component ends with '.' or ' '
};

// Paths of this many units or more receive the long-path prefix.
constexpr int32_t BTK_PATH_LONG_LENGTH = 247;

class btkFSPath {
public:
    btkFSPath() = default;
    btkFSPath(const btkFSPath& other) { CopyConstruct(other); }
    btkFSPath& operator=(const btkFSPath&) = delete;
    ~btkFSPath() { Clear(); }

    // Parse a text into the record: true on success and for a null or empty
    // text (the empty path); false when the text cannot be parsed, leaving
    // the path empty.
    bool SetText(const char* text);
    bool SetWideText(const char16_t* text);
    // Copies wide text, positions and flags; false only when memory runs out.
    bool Assign(const btkFSPath& other);
    void CopyConstruct(const btkFSPath& other);
    void Clear();

    // Append puts other's text right behind this one, Join with one '\'
    // between; both re-parse the whole text and answer that parse's result.
    // The text forms parse their text alone first (unparseable: empty).
    bool Append(const btkFSPath& other);
    bool Join(const btkFSPath& other);
    bool AppendText(const char* text);
    bool JoinText(const char* text);
    bool JoinString(const btkString& text);
    // A copy with text appended.
    btkFSPath operator+(const char* text) const;
    // A prefixed path ending in "\." or "\.." resolved; any other a copy.
    btkFSPath ResolveTrailingDots() const;
    // Moves every set position by count.
    void ShiftPositions(int32_t count);

    // The multibyte text ("" for the empty path), converted on first use and
    // kept until the wide text changes. Null when memory runs out or when a
    // unit has no multibyte form in the current locale: a lone surrogate
    // never has one, and in the "C" locale (a program that never started the
    // text layer, whose start-up chooses the English locale) no unit from
    // 0x80 up has one.
    const char* Text();
    btkString GetString();
    // The normalised UTF-16 text; null for the empty path.
    const char16_t* WideText() const { return m_wide; }
    bool IsEmpty() const { return m_length <= 0; }

    // Positions in UTF-16 units from the start of the wide text; -1 when not
    // set (every one of them for the empty path).
    int16_t ServerPosition() const { return m_server; }
    int16_t DrivePosition() const { return m_drive; }
    int16_t RootPosition() const { return m_root; }
    int16_t DirectoryPosition() const { return m_directory; }
    int16_t NamePosition() const { return m_name; }
    int16_t Length() const { return m_length; }
    uint32_t Flags() const { return m_flags; }

private:
    friend struct btkFSPathParser;

    bool Parse(const char* text);
    bool ParseWide(const char16_t* text);
    void Reset();
    bool AppendWith(const btkFSPath& other, bool separator);
    bool AppendParsed(const char* text, bool separator);

    char16_t* m_wide = nullptr;
    char* m_text = nullptr;          // multibyte copy, made on demand
    int16_t m_server = -1;
    int16_t m_drive = -1;
    int16_t m_root = -1;
    int16_t m_directory = -1;
    int16_t m_name = -1;
    int16_t m_length = -1;
    uint32_t m_flags = 0;
};

// Multibyte path texts. '\' separates; the caller's output buffer holds both
// inputs, one separator and the terminator.
// 1 for one leading '\', 2 for a leading "\\", 3 for a letter, ':' and '\'; else 0.
[[nodiscard]] int32_t btkPathKind(const char* text);
// Copies input with '/' and '\' as '\' and separator runs as one (two at the
// start); a trailing '\' beyond the root goes. *name_offset: the index after
// the last separator (0 without one), -1 when the output is only its root.
// Answers the output length.
int32_t btkPathNormaliseSeparators(char* output, const char* input, int32_t* name_offset);
// Joins relative (may be null) to base with one '\', removing "." and
// resolving ".." components; -1 when a ".." has nothing to remove or the
// path is too deep. *name_offset as above. Answers the output length.
int32_t btkPathJoinNormalise(char* output, const char* base, const char* relative, int32_t* name_offset);
