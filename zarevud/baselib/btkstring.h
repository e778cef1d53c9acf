// Reference-counted strings of the base toolkit: btkString (bytes in the
// process's multibyte encoding) and btkWString (UTF-16 units). Copies share one
// buffer whose count changes atomically; a holder that changes a shared text
// first takes its own copy. One string object must not be changed by two
// threads at once. Every empty text is the process-wide shared empty buffer,
// which counts no references and is never freed.
// Character-aware operations go through the replaceable btkOBSFunc table
// (btkMBStrFunc::mbsMode); btkMBSFunc implements it over the runtime's
// multibyte primitives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

// The twelve character primitives behind every character-aware operation.
// Texts are terminated; counts and lengths are in bytes unless named chars.
class btkOBSFunc {
public:
    virtual int CharLength(const char* p) const = 0;                    // >= 1
    virtual int CompareChar(const char* a, const char* b) const = 0;
    virtual int CharCount(const char* text) const = 0;                  // -1: invalid text
    virtual int Collate(const char* a, const char* b) const = 0;
    virtual int CharsToBytes(const char* text, int chars) const = 0;
    virtual int BytesToChars(const char* text, int bytes) const = 0;
    virtual void UpperInPlace(char* text) const = 0;
    virtual void LowerInPlace(char* text) const = 0;
    virtual const char* FindText(const char* text, const char* what) const = 0;  // or null
    virtual int SpanIn(const char* text, const char* set) const = 0;
    virtual int SpanNotIn(const char* text, const char* set) const = 0;
    virtual int IsMultibyte() const = 0;

protected:
    ~btkOBSFunc() = default;
};

// The multibyte implementation over the runtime core's primitives.
class btkMBSFunc : public btkOBSFunc {
public:
    int CharLength(const char* p) const override;
    int CompareChar(const char* a, const char* b) const override;
    int CharCount(const char* text) const override;
    int Collate(const char* a, const char* b) const override;
    int CharsToBytes(const char* text, int chars) const override;
    int BytesToChars(const char* text, int bytes) const override;
    void UpperInPlace(char* text) const override;
    void LowerInPlace(char* text) const override;
    const char* FindText(const char* text, const char* what) const override;
    int SpanIn(const char* text, const char* set) const override;
    int SpanNotIn(const char* text, const char* set) const override;
    int IsMultibyte() const override;
};

// The table in use, shared by every module of the process; null until the
// first default construction of a btkString installs the btkMBSFunc table.
struct btkMBStrFunc {
    static btkOBSFunc* mbsMode;
};

// Field-splitting flags of CountTokens, GetToken and GetFields.
enum : int {
    BTK_TOKEN_LEADING_EMPTY = 1,    // a leading delimiter has an empty field 0 before it
    BTK_TOKEN_TRAILING_EMPTY = 2,   // a trailing delimiter has an empty last field after it
    BTK_TOKEN_EVERY_DELIMITER = 4,  // adjacent delimiters enclose empty fields
    BTK_TOKEN_TEXT_DELIMITER = 8,   // the delimiter argument is one text, not a set
};

class btkString {
public:
    btkString();                                // null text
    btkString(const char* text);                // NOLINT: implicit, like a C string
    btkString(const btkString& other);          // shares the buffer
    btkString(btkString&& other) noexcept;
    ~btkString();

    static btkString MakeEmpty();               // non-null empty text
    static const btkString& EmptyString();      // the shared empty string
    static btkString FromInt(int value);

    // Drops this holder's reference; the text becomes null.
    void Release();

    bool IsNull() const { return m_text == nullptr; }
    const char* Text() const { return m_text; }         // null for a null string
    int Length() const;                                 // bytes; 0 for a null text
    int CharCount() const;                              // characters; -1 for invalid text

    btkString& Assign(const btkString& source);
    btkString& operator=(const btkString& source) { return Assign(source); }
    btkString& operator=(btkString&& source) noexcept;
    btkString& operator=(const char* text) { return AssignText(text); }
    btkString& AssignText(const char* text);            // source may lie in the own text
    btkString& AssignWideText(const char16_t* text);    // invalid UTF-16 gives the empty text
    btkString& AssignInt(int value);
    // Makes the buffer unshared with n bytes (content kept up to n) and
    // terminates it at n; 0 gives the empty text.
    btkString& SetLength(int bytes);

    // Appending requires a non-null string.
    btkString& AppendString(const btkString& other);
    btkString& AppendChar(char c);
    btkString& AppendText(const char* text);            // text may lie in the own buffer

    bool operator==(const btkString& other) const;
    bool operator!=(const btkString& other) const { return !(*this == other); }
    bool EqualsText(const char* text) const;
    bool DiffersFromText(const char* text) const { return !EqualsText(text); }
    bool StartsWith(const char* prefix) const;          // null prefix: true
    bool EndsWith(const char* suffix) const;            // null suffix: true

    // Searches answer character indices, -1 when not found.
    int Find(const char* what) const;
    int FindLast(const char* what) const;               // what must not be empty
    int FindChar(char c) const;
    bool Matches(const char* pattern) const;            // wildcards * ? [a-z] and backslash

    int CountTokens(const char* delimiters, int flags) const;
    btkString GetToken(const char* delimiters, int index, int flags) const;
    btkString GetFields(int first, int count, const char* delimiters, int flags) const;

    // Parts by character indices.
    void Substring(btkString& out, int first, int last) const;   // last < 0: to the end
    btkString Mid(int first, int last) const;
    btkString Left(int chars) const;
    btkString Right(int chars) const;
    void Trim(btkString& out) const;
    btkString Trimmed() const;
    void ToLowerCopy(btkString& out) const;
    void ToUpperCopy(btkString& out) const;
    btkString Lower() const;
    btkString Upper() const;

    static btkString Concat(const btkString& a, const btkString& b);
    static btkString ConcatText(const btkString& a, const char* b);
    static btkString TextConcat(const char* a, const btkString& b);

    // Replaces at most count occurrences (-1: all) from occurrence first
    // (counted from 1); returns the number replaced.
    int Replace(const char* what, const char* with, int first, int count);

    // Base-10 int with the int range; text after the number is ignored; the
    // output and errno are left untouched on failure.
    static bool ParseInt(const char* text, int* out);
    bool ToInt(int* out) const;

    // UTF-16 units a multibyte text needs: 0 for null, a pointer value below
    // 256 or an empty text; -1 for text that is not valid.
    static int WideLength(const char* text);

    // printf into at most 1023 bytes (longer output is cut there); a formatter
    // failure gives the empty text.
    static btkString Format(const char* format, ...);

    // One whitespace-delimited word of any length; false (and the empty text)
    // when the stream failed or the word is not valid multibyte text.
    static bool ReadWord(std::istream& in, btkString& out);
    static void WriteTo(std::ostream& out, const btkString& text);

    // The buffer's reference count (0 for null or the shared empty text).
    int32_t BufferRefCount() const;

private:
    constexpr btkString(char* shared_empty, int) : m_text(shared_empty) {}
    static const btkString& CreateEmptyString();
    static const btkString& CachedEmptyString();
    static char* EmptyText();
    friend struct btkStringAccess;

    char* m_text = nullptr;
};

std::istream& operator>>(std::istream& in, btkString& word);
std::ostream& operator<<(std::ostream& out, const btkString& text);

class btkWString {
public:
    btkWString() = default;                     // null text
    btkWString(const btkWString& other);
    btkWString(btkWString&& other) noexcept;
    ~btkWString();

    static const btkWString& EmptyString();

    void Release();
    bool IsNull() const { return m_text == nullptr; }
    const char16_t* Text() const { return m_text; }
    int Length() const;                         // UTF-16 units; 0 for a null text

    btkWString& Assign(const btkWString& source);
    btkWString& operator=(const btkWString& source) { return Assign(source); }
    btkWString& operator=(btkWString&& source) noexcept;
    btkWString& AssignMultibyte(const char* text);      // invalid text gives the empty text
    btkWString& AssignWide(const char16_t* text);       // source may lie in the own text
    btkWString& SetLength(int units);

    bool StartsWith(const char16_t* prefix) const;      // null prefix: true
    bool DiffersFromText(const char16_t* text) const;

    static btkWString Concat(const btkWString& a, const btkWString& b);
    static btkWString ConcatText(const btkWString& a, const char16_t* b);

    static bool ParseIntWide(const char16_t* text, int* out);
    bool ToInt(int* out) const;

    int32_t BufferRefCount() const;

private:
    constexpr btkWString(char16_t* shared_empty, int) : m_text(shared_empty) {}
    static const btkWString& CreateEmptyString();
    static const btkWString& CachedEmptyString();
    static char16_t* EmptyText();
    friend struct btkStringAccess;

    char16_t* m_text = nullptr;
};

// The string module's process-wide objects, made by the start-up of global
// objects (single-threaded then):
// - a set of string-buffer pointers (unsigned 64-bit keys), made empty and
//   destroyed by its exit function; null before and after;
template <class T>
class btkSet;
void btkString_BufferSetMake();
void btkString_BufferSetDelete();
[[nodiscard]] btkSet<uint64_t>* btkString_BufferSet();
// - a runtime mutex in the private heap, made once and kept for the life of
//   the process (a later make keeps it); null until made, and when it cannot
//   be made.
struct btk_sync_handle;
void btkString_RuntimeMutexMake();
[[nodiscard]] btk_sync_handle* btkString_RuntimeMutex();
