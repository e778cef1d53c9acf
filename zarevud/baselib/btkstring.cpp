/*
 * Implements construction, sharing, assignment, appending, comparison, concatenation, number
 * conversion and stream input and output for btkString, plus two process-wide objects. A string
 * holds a single text pointer, and the btk_strbuf helpers share, resize and drop the counted
 * buffer behind it. AppendString, AppendChar and concatenation call SetLength and then test
 * Length, because SetLength does not report a failed resize itself. Default construction and
 * funcs() install the character table on first use. ReadWord gathers bytes in a WordBuffer, checks
 * them as multibyte text and only then assigns them.
 */
#include "zarevud/baselib/btkstring.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <locale>
#include <ostream>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/internal/strbuf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"


namespace btk_strbuf {

constinit EmptyNarrow g_empty_narrow = { { 1, nullptr, 1 }, { 0 } };

void free_with_delete(Header* header)
{
    ::operator delete(header);
}

}  // namespace btk_strbuf

namespace {


// Constant-initialized, so strings built while other global objects start up already find a usable
// table.
constinit btkMBSFunc s_mbs_func;

btkSet<uint64_t>* s_buffer_set = nullptr;
btk_sync_handle* s_runtime_mutex = nullptr;


}  // namespace

btkOBSFunc* btkMBStrFunc::mbsMode = nullptr;

static void install_default_table()
{
    if (btk_load_ptr_acquire(reinterpret_cast<void* const*>(&btkMBStrFunc::mbsMode)))
        return;
    // The swap succeeds only while the pointer is still null, so a table that is already installed
    // stays and racing callers end up with the same one.
    btk_atomic_cas64(reinterpret_cast<int64_t*>(&btkMBStrFunc::mbsMode), 0,
                     int64_t(reinterpret_cast<intptr_t>(static_cast<btkOBSFunc*>(&s_mbs_func))));
}

const btkOBSFunc& btk_strbuf::funcs()
{
    // Installed here as well, since the table may be needed before any string has been
    // default-constructed.
    install_default_table();
    return *btkMBStrFunc::mbsMode;
}

using btk_strbuf::funcs;

// ---- construction and release ---------------------------------------------

btkString::btkString()
{
    install_default_table();
}

btkString::btkString(const char* text) : btkString()
{
    AssignText(text);
}

btkString::btkString(const btkString& other) : btkString()
{
    Assign(other);
}

btkString::btkString(btkString&& other) noexcept : btkString()
{
    // Taking over the pointer moves the reference with it, so no count changes; nulling the source
    // keeps its destructor from dropping that reference.
    m_text = other.m_text;
    other.m_text = nullptr;
}

btkString::~btkString()
{
    btk_strbuf::drop(m_text);
}

void btkString::Release()
{
    btk_strbuf::drop(m_text);
}

char* btkString::EmptyText()
{
    return btk_strbuf::g_empty_narrow.text;
}

namespace {
// Null until the first use: the creator runs, then the plain getter.
using EmptyGetter = const btkString& (*)();
constinit EmptyGetter s_empty_getter = nullptr;
}

const btkString& btkString::CreateEmptyString()
{
    // The private constructor behind the shared string does not install the table, so it is done
    // here.
    install_default_table();
    // Racing first callers all store the same function pointer, so the order of their stores does
    // not matter. The release store pairs with the acquire load in EmptyString.
    btk_store_ptr_release(reinterpret_cast<void**>(&s_empty_getter), reinterpret_cast<void*>(&CachedEmptyString));
    return CachedEmptyString();
}

const btkString& btkString::CachedEmptyString()
{
    // constinit makes the text pointer valid before any code runs, whatever the start-up order.
    static constinit btkString s_empty(btk_strbuf::g_empty_narrow.text, 0);
    return s_empty;
}

const btkString& btkString::EmptyString()
{
    auto getter = reinterpret_cast<const btkString& (*)()>(
        btk_load_ptr_acquire(reinterpret_cast<void* const*>(&s_empty_getter)));
    return getter ? getter() : CreateEmptyString();
}

btkString btkString::MakeEmpty()
{
    btkString s;
    s.m_text = EmptyText();
    return s;
}

btkString btkString::FromInt(int value)
{
    btkString s = MakeEmpty();
    s.AssignInt(value);
    return s;
}

int btkString::Length() const
{
    return btk_strbuf::length_of(m_text);
}

int btkString::CharCount() const
{
    return funcs().CharCount(m_text);
}

int32_t btkString::BufferRefCount() const
{
    return btk_strbuf::buffer_refs(m_text);
}

// ---- assignment -------------------------------------------------------------

btkString& btkString::Assign(const btkString& source)
{
    btk_strbuf::share(m_text, source.m_text);
    return *this;
}

btkString& btkString::operator=(btkString&& source) noexcept
{
    // Without this test a self-move would drop the buffer and then null its own pointer.
    if (this != &source) {
        btk_strbuf::drop(m_text);
        m_text = source.m_text;
        source.m_text = nullptr;
    }
    return *this;
}

// Null gives a null text, not an empty one. A source of INT32_MAX bytes or more leaves the string
// as it was, because the length plus its terminator has to fit an int32_t.
btkString& btkString::AssignText(const char* text)
{
    if (!text) {
        btk_strbuf::drop(m_text);
        return *this;
    }
    size_t length = std::strlen(text);
    if (length >= size_t(INT32_MAX))
        return *this;
    btk_strbuf::assign_units(m_text, text, int32_t(length), EmptyText());
    return *this;
}

btkString& btkString::AssignWideText(const char16_t* text)
{
    // Adapts the conversion primitive to the shape assign_converted expects; converted() yields a
    // signed result that is negative for invalid text.
    auto convert = [](char* target, const char16_t* source, size_t limit) {
        return btk_strbuf::converted(btk_wcstombs(target, source, limit));
    };
    btk_strbuf::assign_converted<char, btk_strbuf::CONVERT_UNITS>(m_text, text, convert, btk_strbuf::MAX_CHAR_BYTES, EmptyText());
    return *this;
}

btkString& btkString::AssignInt(int value)
{
    // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
    // enough.
    char digits[16];
    btk_sprintf(digits, "%d", value);
    return AssignText(digits);
}

btkString& btkString::SetLength(int bytes)
{
    if (bytes <= 0) {
        btk_strbuf::drop(m_text);
        m_text = EmptyText();
        return *this;
    }
    // One byte beyond the requested count holds the terminator, and the INT32_MAX test keeps bytes
    // + 1 from overflowing. A failed resize returns silently, so callers that write into the new
    // room must compare Length() first.
    if (bytes < INT32_MAX && btk_strbuf::resize_buffer(m_text, bytes + 1))
        m_text[bytes] = 0;
    return *this;
}

// ---- appending --------------------------------------------------------------

btkString& btkString::AppendString(const btkString& other)
{
    if (!other.m_text)
        return *this;
    int own = Length();
    int more = other.Length();
    // Phrased as a subtraction so the test itself cannot overflow. A sum that would not fit with
    // its terminator leaves the string unchanged.
    if (more == 0 || more > INT32_MAX - 1 - own)
        return *this;
    // Growing always moves the text, so `other` may be this string itself.
    btkString keep(other);
    SetLength(own + more);
    // If SetLength failed there is no room behind the own bytes, so the copy is skipped and the
    // old text stays.
    if (Length() == own + more)
        std::memcpy(m_text + own, keep.m_text, size_t(more));
    return *this;
}

btkString& btkString::AppendChar(char c)
{
    // A zero byte would end the text where it stands; appending it is a no-op.
    if (c == 0)
        return *this;
    int own = Length();
    if (own >= INT32_MAX - 1)
        return *this;
    SetLength(own + 1);
    if (Length() == own + 1)
        m_text[own] = c;
    return *this;
}

btkString& btkString::AppendText(const char* text)
{
    if (!text)
        return *this;
    size_t more = std::strlen(text);
    int own = Length();
    if (more == 0 || more > size_t(INT32_MAX - 1 - own))
        return *this;
    // The joined text is built in a new buffer so that a source inside the own
    // text stays readable.
    char* fresh = btk_strbuf::alloc_buffer<char>(int32_t(own + more + 1));
    if (!fresh)
        return *this;
    if (own > 0)
        std::memcpy(fresh, m_text, size_t(own));
    std::memcpy(fresh + own, text, more);
    fresh[own + more] = 0;
    btk_strbuf::drop(m_text);
    m_text = fresh;
    return *this;
}

// ---- comparison -------------------------------------------------------------

static const char* or_empty(const char* text)
{
    return text ? text : "";
}

// Strings that share a buffer are equal without reading it. Otherwise bytes are compared, and a
// null text equals an empty one.
bool btkString::operator==(const btkString& other) const
{
    return m_text == other.m_text || std::strcmp(or_empty(m_text), or_empty(other.m_text)) == 0;
}

bool btkString::EqualsText(const char* text) const
{
    return std::strcmp(or_empty(m_text), or_empty(text)) == 0;
}

// The comparison covers only the prefix's bytes; a null text is treated as empty and so starts
// only with an empty prefix.
bool btkString::StartsWith(const char* prefix) const
{
    if (!prefix)
        return true;
    return std::strncmp(or_empty(m_text), prefix, std::strlen(prefix)) == 0;
}

bool btkString::EndsWith(const char* suffix) const
{
    if (!suffix)
        return true;
    size_t n = std::strlen(suffix);
    size_t own = m_text ? size_t(Length()) : 0;
    // Both lengths are unsigned, so without this test own - n would wrap to a huge offset.
    if (n > own)
        return false;
    return std::memcmp(m_text + own - n, suffix, n) == 0;
}

// ---- concatenation ----------------------------------------------------------

static btkString concat_bytes(const char* a, size_t la, const char* b, size_t lb)
{
    // The result is the empty text, never null, when both parts are empty, when the sum is too
    // long or when no buffer could be had.
    btkString joined = btkString::MakeEmpty();
    if (la + lb == 0 || la + lb >= size_t(INT32_MAX))
        return joined;
    joined.SetLength(int(la + lb));
    if (size_t(joined.Length()) == la + lb) {
        // SetLength has made this buffer unshared, so writing through the const pointer changes no
        // other string.
        char* out = const_cast<char*>(joined.Text());
        std::memcpy(out, a, la);
        std::memcpy(out + la, b, lb);
    }
    return joined;
}

btkString btkString::Concat(const btkString& a, const btkString& b)
{
    return concat_bytes(or_empty(a.m_text), a.m_text ? size_t(a.Length()) : 0,
                        or_empty(b.m_text), b.m_text ? size_t(b.Length()) : 0);
}

btkString btkString::ConcatText(const btkString& a, const char* b)
{
    return concat_bytes(or_empty(a.m_text), a.m_text ? size_t(a.Length()) : 0,
                        or_empty(b), std::strlen(or_empty(b)));
}

btkString btkString::TextConcat(const char* a, const btkString& b)
{
    return concat_bytes(or_empty(a), std::strlen(or_empty(a)),
                        or_empty(b.m_text), b.m_text ? size_t(b.Length()) : 0);
}

// ---- numbers ----------------------------------------------------------------

bool btkString::ParseInt(const char* text, int* out)
{
    if (!text)
        return false;
    // errno has to be cleared to detect a range error from strtol, so the caller's value is put
    // back on both success and failure.
    int saved = errno;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Where long is wider than int, 2147483648 passes strtol without an error and only the range
    // test rejects it. A text without leading digits, such as "abc", leaves end at text; "12ab"
    // gives 12.
    bool ok = end != text && errno == 0 && value >= INT_MIN && value <= INT_MAX;
    errno = saved;
    if (ok)
        *out = int(value);
    return ok;
}

bool btkString::ToInt(int* out) const
{
    return ParseInt(m_text, out);
}

int btkString::WideLength(const char* text)
{
    // Pointer values below 256 are answered without being read.
    if (!text || reinterpret_cast<uintptr_t>(text) < 256 || !*text)
        return 0;
    // With a null target the primitive only counts the units, and nothing is stored.
    long units = btk_strbuf::converted(btk_mbstowcs(nullptr, text, btk_strbuf::COUNT_LIMIT));
    return units < 0 ? -1 : int(units);
}

btkString btkString::Format(const char* format, ...)
{
    btkString s = MakeEmpty();
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = btk_vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // After a failure the buffer's content cannot be relied on, so it is reduced to an empty text.
    if (n < 0)
        text[0] = 0;
    text[sizeof text - 1] = 0;
    s.AssignText(text);
    return s;
}

// ---- standard streams -------------------------------------------------------

namespace {

// A word buffer that starts inline and grows on the heap.
class WordBuffer {
public:
    WordBuffer() = default;
    // Copying is ruled out because m_data may point at the object's own inline array, and a heap
    // block must have one owner.
    WordBuffer(const WordBuffer&) = delete;
    WordBuffer& operator=(const WordBuffer&) = delete;
    ~WordBuffer()
    {
        if (m_data != m_inline)
            btk_free(m_data);
    }

    // Adds a fixed amount to the capacity. On failure the old block and its bytes remain in use.
    // Only the m_used bytes move; the next append writes a new terminator.
    bool grow(size_t more)
    {
        size_t capacity = m_capacity + more;
        char* data = static_cast<char*>(btk_malloc(capacity));
        if (!data)
            return false;
        std::memcpy(data, m_data, m_used);
        if (m_data != m_inline)
            btk_free(m_data);
        m_data = data;
        m_capacity = capacity;
        return true;
    }
    bool append(char c)
    {
        // Keeps room for the byte and its terminator: with capacity 8196, growth starts at 8195
        // used bytes.
        if (m_used + 1 >= m_capacity && !grow(btk_strbuf::MAX_CHAR_BYTES + 1))
            return false;
        m_data[m_used++] = c;
        m_data[m_used] = 0;
        return true;
    }
    char* data() { return m_data; }
    size_t used() const { return m_used; }
    size_t room() const { return m_capacity - m_used; }

private:
    // Fits a first chunk of 8191 bytes, four more to complete a character, and the terminator,
    // which is exactly 8196.
    static constexpr size_t INLINE_BYTES = 8196;
    char m_inline[INLINE_BYTES] = {};
    char* m_data = m_inline;
    size_t m_capacity = INLINE_BYTES;
    size_t m_used = 0;
};

constexpr size_t WORD_CHUNK = 8192;

// Extracts at most `limit` - 1 bytes of a word behind what was read, the way a
// formatted extraction with that field width does; false when nothing came.
bool extract_word_chunk(std::istream& in, WordBuffer& word, size_t limit)
{
    // The sentry skips leading whitespace when the stream's skipws flag is set, and fails on a
    // stream that is not good.
    std::istream::sentry guard(in);
    if (!guard)
        return false;
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(in.getloc());
    std::streambuf* buffer = in.rdbuf();
    size_t taken = 0;
    while (taken + 1 < limit) {
        // Peeks without consuming, so the whitespace that ends the word, or a byte that could not
        // be stored, stays in the stream.
        int c = buffer->sgetc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios_base::eofbit);
            break;
        }
        if (ctype.is(std::ctype_base::space, char(c)))
            break;
        if (!word.append(char(c)))
            break;
        buffer->sbumpc();
        taken++;
    }
    if (taken == 0)
        in.setstate(std::ios_base::failbit);
    return taken > 0;
}

}  // namespace

bool btkString::ReadWord(std::istream& in, btkString& out)
{
    WordBuffer word;
    for (;;) {
        // A full chunk and the bytes completing a character must fit; the inline array is large
        // enough for the first round.
        if (word.room() < WORD_CHUNK && !word.grow(WORD_CHUNK + btk_strbuf::MAX_CHAR_BYTES))
            break;
        if (!extract_word_chunk(in, word, WORD_CHUNK))
            break;
        // A chunk may end inside a multibyte character: take up to four more
        // bytes to complete it.
        int extra = 0;
        while (btk_strbuf::converted(btk_mbstowcs(nullptr, word.data(), btk_strbuf::COUNT_LIMIT)) < 0) {
            char c;
            // Gives up after the last permitted extra byte or when the stream has none left. The
            // word is then invalid text, and failbit tells the caller of operator>>.
            if (extra == btk_strbuf::MAX_CHAR_BYTES || in.fail() || !in.get(c)) {
                out = MakeEmpty();
                in.setstate(std::ios_base::failbit);
                return false;
            }
            word.append(c);
            extra++;
        }
        // Decides whether the chunk stopped at its limit or at the word's end. Without this, a
        // word of exactly 8191 bytes would be joined to the next one, since the next sentry skips
        // the whitespace between them.
        int next = in.rdbuf()->sgetc();
        if (next == std::char_traits<char>::eof()) {
            in.setstate(std::ios_base::eofbit);
            break;
        }
        if (std::use_facet<std::ctype<char>>(in.getloc()).is(std::ctype_base::space, char(next)))
            break;
    }
    if (word.used() == 0) {
        out = MakeEmpty();
        return false;
    }
    out.AssignText(word.data());
    return true;
}

void btkString::WriteTo(std::ostream& out, const btkString& text)
{
    // A null char pointer is not a valid argument for the stream inserter, so a null string writes
    // nothing.
    if (text.m_text)
        out << text.m_text;
}

std::istream& operator>>(std::istream& in, btkString& word)
{
    // The result is dropped because callers of the operator look at the stream state.
    btkString::ReadWord(in, word);
    return in;
}

std::ostream& operator<<(std::ostream& out, const btkString& text)
{
    btkString::WriteTo(out, text);
    return out;
}

// ---- process-wide objects ---------------------------------------------------

void btkString_BufferSetMake()
{
    if (s_buffer_set == nullptr)
        s_buffer_set = new btkSet<uint64_t>(btkKeyCompare_UInt64);
}

void btkString_BufferSetDelete()
{
    btkSet<uint64_t>* set = s_buffer_set;
    // Cleared before the deletion, so btkString_BufferSet() already answers null while the set is
    // being destroyed.
    s_buffer_set = nullptr;
    delete set;
}

btkSet<uint64_t>* btkString_BufferSet()
{
    return s_buffer_set;
}

void btkString_RuntimeMutexMake()
{
    if (__atomic_load_n(&s_runtime_mutex, __ATOMIC_ACQUIRE) != nullptr)
        return;
    int32_t error = 0;
    btk_sync_handle* made = btk_mutex_new(&error);
    // Expected value of the exchange: only the caller that still finds null publishes its mutex,
    // and a caller that loses the race deletes its own. If creation fails the pointer stays null
    // and a later call tries again.
    btk_sync_handle* published = nullptr;
    if (made != nullptr
        && !__atomic_compare_exchange_n(&s_runtime_mutex, &published, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        btk_mutex_delete(&made);
}

btk_sync_handle* btkString_RuntimeMutex()
{
    return __atomic_load_n(&s_runtime_mutex, __ATOMIC_ACQUIRE);
}
