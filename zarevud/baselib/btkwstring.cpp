/*
 * Implements a UTF-16 string whose object is a single text pointer, with buffer work delegated to
 * the btk_strbuf helpers. A null pointer and the shared empty buffer both read as empty text, so
 * the comparing and joining methods pass pointers through or_empty first. Assignments and
 * SetLength replace or resize the buffer, concatenation builds a new string through SetLength, and
 * integer parsing converts to bytes and hands over to btkString::ParseInt. The setters return the
 * string itself, not a status, so a caller that must know whether a resize worked has to check
 * Length.
 */
#include <cstring>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/internal/strbuf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

using btk_strbuf::unit_length;

// Constant initialisation makes this buffer usable by strings built in other files' static
// initialisers, whatever order those run in.
constinit btk_strbuf::EmptyWide btk_strbuf::g_empty_wide = { { 1, nullptr, 2 }, { 0 } };

namespace {


using WideEmptyGetter = const btkWString& (*)();
// Null until CreateEmptyString publishes the getter. Threads that race through EmptyString store
// the same address, so the order of their stores does not matter.
constinit WideEmptyGetter s_wide_empty_getter = nullptr;


// Compares at most n units and stops early at a terminator both texts share, so it does not read
// beyond the end of either.
int compare_units(const char16_t* a, const char16_t* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

const char16_t* or_empty(const char16_t* text)
{
    return text ? text : u"";
}

}  // namespace

char16_t* btkWString::EmptyText()
{
    return btk_strbuf::g_empty_wide.text;
}

const btkWString& btkWString::CreateEmptyString()
{
    btk_store_ptr_release(reinterpret_cast<void**>(&s_wide_empty_getter), reinterpret_cast<void*>(&CachedEmptyString));
    return CachedEmptyString();
}

const btkWString& btkWString::CachedEmptyString()
{
    static constinit btkWString s_empty(btk_strbuf::g_empty_wide.text, 0);
    return s_empty;
}

const btkWString& btkWString::EmptyString()
{
    auto getter = reinterpret_cast<const btkWString& (*)()>(
        btk_load_ptr_acquire(reinterpret_cast<void* const*>(&s_wide_empty_getter)));
    return getter ? getter() : CreateEmptyString();
}

btkWString::btkWString(const btkWString& other)
{
    Assign(other);
}

btkWString::btkWString(btkWString&& other) noexcept : m_text(other.m_text)
{
    // The source is left null, which reads as empty, so its destructor does not drop the buffer
    // that moved here.
    other.m_text = nullptr;
}

btkWString::~btkWString()
{
    btk_strbuf::drop(m_text);
}

void btkWString::Release()
{
    btk_strbuf::drop(m_text);
}

int btkWString::Length() const
{
    return btk_strbuf::length_of(m_text);
}

int32_t btkWString::BufferRefCount() const
{
    return btk_strbuf::buffer_refs(m_text);
}

btkWString& btkWString::Assign(const btkWString& source)
{
    btk_strbuf::share(m_text, source.m_text);
    return *this;
}

btkWString& btkWString::operator=(btkWString&& source) noexcept
{
    // Without this test a self-move would drop the string's own buffer and then clear the pointer.
    if (this != &source) {
        btk_strbuf::drop(m_text);
        m_text = source.m_text;
        source.m_text = nullptr;
    }
    return *this;
}

btkWString& btkWString::AssignMultibyte(const char* text)
{
    // A character takes at most two UTF-16 units.
    auto convert = [](char16_t* target, const char* source, size_t limit) {
        return btk_strbuf::converted(btk_mbstowcs(target, source, limit));
    };
    btk_strbuf::assign_converted<char16_t, btk_strbuf::CONVERT_UNITS>(m_text, text, convert, 2, EmptyText());
    return *this;
}

btkWString& btkWString::AssignWide(const char16_t* text)
{
    if (!text) {
        btk_strbuf::drop(m_text);
        return *this;
    }
    size_t length = unit_length(text);
    // Overlong text leaves the old value in place. The limit keeps the units plus terminator
    // within a 32-bit byte count: 1073741823 two-byte units take 2147483646 bytes.
    if (length >= size_t(INT32_MAX / 2))
        return *this;
    btk_strbuf::assign_units(m_text, text, int32_t(length), EmptyText());
    return *this;
}

btkWString& btkWString::SetLength(int units)
{
    if (units <= 0) {
        btk_strbuf::drop(m_text);
        m_text = EmptyText();
        return *this;
    }
    // The extra unit holds the terminator. If the resize is refused nothing is written here, and
    // the caller can tell only from Length.
    if (units < INT32_MAX / 2 && btk_strbuf::resize_buffer(m_text, units + 1))
        m_text[units] = 0;
    return *this;
}

bool btkWString::StartsWith(const char16_t* prefix) const
{
    if (!prefix)
        return true;
    // A text shorter than the prefix fails at its terminator: "ab" against "abc" compares 0 with
    // 'c' at index 2. An empty prefix matches everything.
    return compare_units(or_empty(m_text), prefix, unit_length(prefix)) == 0;
}

bool btkWString::DiffersFromText(const char16_t* text) const
{
    const char16_t* a = or_empty(m_text);
    const char16_t* b = or_empty(text);
    // The added unit brings the terminator into the comparison; without it "ab" would equal "abc".
    return compare_units(a, b, unit_length(a) + 1) != 0;
}

static btkWString concat_units(const char16_t* a, size_t la, const char16_t* b, size_t lb)
{
    btkWString joined;
    joined.SetLength(0);
    if (la + lb == 0 || la + lb >= size_t(INT32_MAX / 2))
        return joined;
    joined.SetLength(int(la + lb));
    // Copies only if the resize gave the full length. For 3 and 4 units, SetLength(7) has already
    // put the terminator at index 7, and the copies fill 0 to 2 and 3 to 6.
    if (size_t(joined.Length()) == la + lb) {
        char16_t* out = const_cast<char16_t*>(joined.Text());
        std::memcpy(out, a, la * sizeof(char16_t));
        std::memcpy(out + la, b, lb * sizeof(char16_t));
    }
    return joined;
}

btkWString btkWString::Concat(const btkWString& a, const btkWString& b)
{
    return concat_units(or_empty(a.m_text), a.m_text ? size_t(a.Length()) : 0,
                        or_empty(b.m_text), b.m_text ? size_t(b.Length()) : 0);
}

btkWString btkWString::ConcatText(const btkWString& a, const char16_t* b)
{
    return concat_units(or_empty(a.m_text), a.m_text ? size_t(a.Length()) : 0,
                        or_empty(b), unit_length(or_empty(b)));
}

bool btkWString::ParseIntWide(const char16_t* text, int* out)
{
    if (!text)
        return false;
    char bytes[btk_strbuf::CONVERT_UNITS];
    long length = btk_strbuf::converted(btk_wcstombs(bytes, text, btk_strbuf::CONVERT_UNITS - 1));
    if (length < 0)
        return false;
    // Conversion stops before a character that does not fit, which leaves fewer than
    // MAX_CHAR_BYTES bytes unused. A length below this bound therefore proves the whole text was
    // converted; anything longer may be cut off and takes the heap path.
    if (length < btk_strbuf::CONVERT_UNITS - btk_strbuf::MAX_CHAR_BYTES) {
        bytes[length] = 0;
        return btkString::ParseInt(bytes, out);
    }
    // A null target only counts the bytes, so the heap block can be sized exactly.
    long total = btk_strbuf::converted(btk_wcstombs(nullptr, text, btk_strbuf::COUNT_LIMIT));
    if (total < 0)
        return false;
    char* heap = static_cast<char*>(btk_malloc(size_t(total) + 1));
    if (!heap)
        return false;
    long done = btk_strbuf::converted(btk_wcstombs(heap, text, size_t(total)));
    bool ok = false;
    // The limit leaves no room for a terminator, so it is added by hand once the second pass has
    // produced the counted length.
    if (done == total) {
        heap[total] = 0;
        ok = btkString::ParseInt(heap, out);
    }
    btk_free(heap);
    return ok;
}

bool btkWString::ToInt(int* out) const
{
    return ParseIntWide(m_text, out);
}
