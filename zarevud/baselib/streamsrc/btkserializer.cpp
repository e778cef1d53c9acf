/*
 * Turns typed values into bytes in a std::streambuf and back, in host order, most significant byte
 * first, or as formatted text. The numeric operations are thin calls into a few shared templates,
 * and failures come back as BTK_SER_ codes that the calling stream maps to its state bits. The XDR
 * class replaces the multi-byte numbers and inherits the rest from the binary class, whose string
 * code calls the virtual ReadInt32 and WriteInt32 and so gets the right count order. Instances are
 * made on first request through one guarded helper, which also sets the layout that lets streams
 * skip virtual calls.
 */
#include "zarevud/baselib/streamsrc/btkserializer.h"

#include <cstring>
#include <istream>
#include <locale>
#include <new>
#include <ostream>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_alloc.h"

namespace {

using Traits = std::char_traits<char>;

// Bytes taken by a short sgetn stay consumed, so a read that answers BTK_SER_SHORT_READ cannot
// simply be repeated from the same position.
int get_exact(std::streambuf* buffer, unsigned char* bytes, int count)
{
    return buffer->sgetn(reinterpret_cast<char*>(bytes), count) == count ? BTK_SER_OK : BTK_SER_SHORT_READ;
}

// A short sputn may leave the first part of a value in the buffer; nothing is taken back when this
// answers BTK_SER_SHORT_WRITE.
int put_exact(std::streambuf* buffer, const void* bytes, int count)
{
    return buffer->sputn(static_cast<const char*>(bytes), count) == count ? BTK_SER_OK : BTK_SER_SHORT_WRITE;
}

// Value bytes in memory order (the host is little-endian, like the binary form).
template <class T>
int read_native(T& value, std::streambuf* buffer)
{
    unsigned char bytes[sizeof(T)];
    int result = get_exact(buffer, bytes, int(sizeof(T)));
    // The value is assigned only once all its bytes have arrived, so a short read leaves the
    // caller's variable as it was.
    if (result == BTK_SER_OK)
        std::memcpy(&value, bytes, sizeof(T));
    return result;
}

template <class T>
int write_native(T value, std::streambuf* buffer)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return put_exact(buffer, bytes, int(sizeof(T)));
}

// Most significant byte first.
template <class T>
int read_big_endian(T& value, std::streambuf* buffer)
{
    unsigned char bytes[sizeof(T)];
    int result = get_exact(buffer, bytes, int(sizeof(T)));
    if (result != BTK_SER_OK)
        return result;
    uint64_t bits = 0;
    // Each step moves the earlier bytes up by eight bits: for an int16_t the bytes 01 02 give
    // 0x01, then 0x0102, which is 258.
    for (size_t i = 0; i < sizeof(T); i++)
        bits = (bits << 8) | bytes[i];
    // The 8-byte case serves int64_t and double. The bit pattern is copied because a cast would
    // convert a double numerically, and make_unsigned_t does not accept double at all; if
    // constexpr keeps that branch from being instantiated for it.
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&value, &bits, sizeof(T));
    } else {
        using Unsigned = std::make_unsigned_t<T>;
        // Going through the unsigned type of the same width restores the sign: the bits 0xFFFE
        // become -2 as an int16_t.
        value = T(Unsigned(bits));
    }
    return BTK_SER_OK;
}

template <class T>
int write_big_endian(T value, std::streambuf* buffer)
{
    uint64_t bits = 0;
    if constexpr (sizeof(T) == 8)
        std::memcpy(&bits, &value, sizeof(T));
    else
        bits = uint64_t(std::make_unsigned_t<T>(value));
    unsigned char bytes[sizeof(T)];
    // The shift starts at the top byte. For four bytes it runs 24, 16, 8, 0, so 258 is written as
    // 00 00 01 02.
    for (size_t i = 0; i < sizeof(T); i++)
        bytes[i] = uint8_t(bits >> (8 * (sizeof(T) - 1 - i)));
    return put_exact(buffer, bytes, int(sizeof(T)));
}

// The text the standard output operator makes of a value, in a 32-byte scratch.
template <class T>
int format_value(T value, char (&scratch)[32])
{
    // The scratch is large enough for the types used here: the longest int64_t takes 20 characters
    // with its sign, and a double at the default precision of six digits takes fewer. No
    // terminating zero is added, so callers must go by the returned count.
    btkStreamView view(btkStreamView::Side::Write, scratch, int(sizeof scratch));
    std::ostream out(&view);
    out << value;
    return view.Produced();
}

template <class T>
int write_text(T value, std::streambuf* buffer)
{
    char scratch[32];
    int n = format_value(value, scratch);
    return put_exact(buffer, scratch, n);
}

// Formats the value just as write_text does and drops the characters, so the size matches what
// would be written; -120 gives 4.
template <class T>
int text_size(T value)
{
    char scratch[32];
    return format_value(value, scratch);
}

// A value extracted by the standard input operator; the value is stored
// unless the conversion failed.
template <class T>
int read_text(T& value, std::streambuf* buffer)
{
    // The temporary istream does not own the buffer. What it consumes stays consumed after it is
    // gone, but its flags are lost, so they are turned into a result code before returning.
    std::istream in(buffer);
    T parsed{};
    in >> parsed;
    if (!in.fail())
        value = parsed;
    // End of data is tested before failure. Number extraction looks one character past the digits,
    // so 42 as the very last bytes is stored and still answers BTK_SER_SHORT_READ, while 42
    // followed by a space answers BTK_SER_OK and leaves the space unread.
    if (in.eof())
        return BTK_SER_SHORT_READ;
    if (in.bad())
        return BTK_SER_SHORT_WRITE;
    // The data went on but did not fit the type, such as letters, or 40000 and a space for an
    // int16_t; the caller's value is unchanged.
    if (in.fail())
        return BTK_SER_FORMAT;
    return BTK_SER_OK;
}

int text_length(const char* text)
{
    // Null counts as empty text. A length beyond INT32_MAX becomes -1, which both WriteString
    // methods test before they write anything.
    size_t n = text ? std::strlen(text) : 0;
    return n > size_t(INT32_MAX) ? -1 : int(n);
}

// Assigns the bytes of a read string; false when the string could not take them.
bool assign_read_text(btkString& value, const char* text)
{
    value.AssignText(text);
    // Empty text passes without a comparison, so a string whose Text() is null when empty is not
    // taken for a failed assignment.
    return *text == 0 || (value.Text() && std::strcmp(value.Text(), text) == 0);
}

// Bytes asked for at once while a string's count is not yet backed by data.
constexpr int32_t STRING_CHUNK = 0x10000;

}  // namespace

// ---- interface --------------------------------------------------------------

btkIOSerializer::~btkIOSerializer() = default;

int btkIOSerializer::TryReadByte(xstreambuf* buffer, uint8_t& value)
{
    // Once BeginRead has given a view, the single path below reaches EndRead; without a view there
    // is nothing to end.
    std::streambuf* view = buffer->BeginRead();
    if (!view)
        return BTK_TRY_READ_NO_VIEW;
    int result = ReadByte(value, view);
    // A short read means only that the view is empty for now, unless the buffer's error flag is
    // set. In that case the code stays 2, which is also the value of BTK_TRY_READ_END.
    if (result == BTK_SER_SHORT_READ && !buffer->ErrorFlag())
        result = BTK_TRY_READ_NOT_NOW;
    buffer->EndRead();
    return result;
}

// ---- shared instances -------------------------------------------------------

MT_LIBRARY_GUARD* btk_serializer_guard = nullptr;

// Holds the shared pointers and, as a friend of the serializer classes, may call their non-public
// constructors and set m_layout.
struct btkSerializerInstances {
    static constinit btkBinarySerializer* binary;
    static constinit btkXDRSerializer* xdr;
    static constinit btkAsciiSerializer* ascii;

    template <class T>
    static T* get(T** slot, btkIntegerLayout layout)
    {
        // The layout is set before the new object leaves the lambda, so a caller that gets the
        // pointer from the slot does not see the default layout on a binary or XDR instance.
        return thrGuardedCreate(slot, btk_serializer_guard, [layout] {
            T* made = new T();
            made->m_layout = layout;
            return made;
        });
    }
};

// Constant initialization makes these slots null before any constructor of a global object runs,
// so Instance() may be called from such constructors without the slot being reset later.
constinit btkBinarySerializer* btkSerializerInstances::binary = nullptr;
constinit btkXDRSerializer* btkSerializerInstances::xdr = nullptr;
constinit btkAsciiSerializer* btkSerializerInstances::ascii = nullptr;

void btk_serializer_guard_wait()
{
    thrMutexGuard hold(btk_serializer_guard);
}

btkBinarySerializer* btkBinarySerializer::Instance()
{
    return btkSerializerInstances::get(&btkSerializerInstances::binary, btkIntegerLayout::LEAST_FIRST);
}

btkXDRSerializer* btkXDRSerializer::Instance()
{
    return btkSerializerInstances::get(&btkSerializerInstances::xdr, btkIntegerLayout::MOST_FIRST);
}

btkAsciiSerializer* btkAsciiSerializer::Instance()
{
    return btkSerializerInstances::get(&btkSerializerInstances::ascii, btkIntegerLayout::BY_OPERATIONS);
}

// ---- binary -----------------------------------------------------------------

int btkBinarySerializer::ReadBytes(void* target, int count, std::streambuf* buffer)
{
    if (count <= 0)
        return 0;
    // A partial read is no error here: the count from sgetn is passed on, and the calling stream
    // decides what zero means.
    return int(buffer->sgetn(static_cast<char*>(target), count));
}

int btkBinarySerializer::WriteBytes(const void* data, int count, std::streambuf* buffer)
{
    if (count <= 0)
        return BTK_SER_OK;
    return put_exact(buffer, data, count);
}

int btkBinarySerializer::ReadByte(uint8_t& value, std::streambuf* buffer) { return read_native(value, buffer); }
int btkBinarySerializer::WriteByte(uint8_t value, std::streambuf* buffer) { return write_native(value, buffer); }
// The sizes ignore the value because the width is fixed. XDR inherits them, as it changes the byte
// order and not the width.
int btkBinarySerializer::ByteSize(uint8_t) { return 1; }
int btkBinarySerializer::ReadChar(char& value, std::streambuf* buffer) { return read_native(value, buffer); }
int btkBinarySerializer::WriteChar(char value, std::streambuf* buffer) { return write_native(value, buffer); }
int btkBinarySerializer::CharSize(char) { return 1; }
int btkBinarySerializer::ReadInt16(int16_t& value, std::streambuf* buffer) { return read_native(value, buffer); }
int btkBinarySerializer::WriteInt16(int16_t value, std::streambuf* buffer) { return write_native(value, buffer); }
int btkBinarySerializer::Int16Size(int16_t) { return 2; }
int btkBinarySerializer::ReadInt32(int32_t& value, std::streambuf* buffer) { return read_native(value, buffer); }
int btkBinarySerializer::WriteInt32(int32_t value, std::streambuf* buffer) { return write_native(value, buffer); }
int btkBinarySerializer::Int32Size(int32_t) { return 4; }
int btkBinarySerializer::ReadInt64(int64_t& value, std::streambuf* buffer) { return read_native(value, buffer); }
int btkBinarySerializer::WriteInt64(int64_t value, std::streambuf* buffer) { return write_native(value, buffer); }
int btkBinarySerializer::Int64Size(int64_t) { return 8; }
int btkBinarySerializer::ReadDouble(double& value, std::streambuf* buffer) { return read_native(value, buffer); }
int btkBinarySerializer::WriteDouble(double value, std::streambuf* buffer) { return write_native(value, buffer); }
int btkBinarySerializer::DoubleSize(double) { return 8; }

int btkBinarySerializer::ReadString(btkString& value, std::streambuf* buffer, int)
{
    int32_t count = 0;
    // A virtual call, so the same function reads a big-endian count when it runs on the XDR
    // instance.
    int result = ReadInt32(count, buffer);
    if (result != BTK_SER_OK)
        return result;
    if (count < 0)
        return BTK_SER_SHORT_READ;
    if (count > BTK_SERIALIZER_MAX_STRING)
        return BTK_SER_FORMAT;
    // The scratch grows with the bytes that really arrive.
    int32_t capacity = count < STRING_CHUNK ? count : STRING_CHUNK;
    // One byte more than the capacity is kept for the terminating zero; a count of 0 therefore
    // still gets a valid block and yields an empty string.
    char* scratch = static_cast<char*>(btk_malloc(size_t(capacity) + 1));
    if (!scratch)
        return BTK_SER_SHORT_WRITE;
    int32_t got = 0;
    while (got < count) {
        if (got == capacity) {
            // Doubles the capacity but stops at count. For 150000 bytes it goes from 65536 to
            // 131072 and then to 150000, since 131072 is more than the 18928 still missing.
            int32_t grown = capacity > count - capacity ? count : capacity * 2;
            char* larger = static_cast<char*>(btk_realloc(scratch, size_t(grown) + 1));
            if (!larger) {
                // After a failed reallocation the old block still belongs to this function and
                // must be freed here.
                btk_free(scratch);
                return BTK_SER_SHORT_WRITE;
            }
            scratch = larger;
            capacity = grown;
        }
        // The buffer may hand over fewer bytes than asked, so the loop goes on until count is
        // reached or nothing more comes.
        std::streamsize n = buffer->sgetn(scratch + got, capacity - got);
        if (n <= 0)
            break;
        got += int32_t(n);
    }
    // The caller's string has not been touched yet, so a truncated text leaves its former content
    // in place.
    if (got < count) {
        btk_free(scratch);
        return BTK_SER_SHORT_READ;
    }
    scratch[count] = 0;
    result = assign_read_text(value, scratch) ? BTK_SER_OK : BTK_SER_SHORT_WRITE;
    btk_free(scratch);
    return result;
}

int btkBinarySerializer::WriteString(const char* text, std::streambuf* buffer)
{
    int length = text_length(text);
    if (length < 0)
        return BTK_SER_SHORT_WRITE;
    int result = WriteInt32(length, buffer);
    // Empty or null text is complete with its count of 0.
    if (result != BTK_SER_OK || length == 0)
        return result;
    return put_exact(buffer, text, length);
}

int btkBinarySerializer::StringSize(const char* text)
{
    return 4 + text_length(text);
}

// ---- XDR --------------------------------------------------------------------

int btkXDRSerializer::ReadInt16(int16_t& value, std::streambuf* buffer) { return read_big_endian(value, buffer); }
int btkXDRSerializer::WriteInt16(int16_t value, std::streambuf* buffer) { return write_big_endian(value, buffer); }
int btkXDRSerializer::ReadInt32(int32_t& value, std::streambuf* buffer) { return read_big_endian(value, buffer); }
// WriteString of the base class uses this for its count: abc becomes 00 00 00 03 61 62 63, with no
// padding after the text.
int btkXDRSerializer::WriteInt32(int32_t value, std::streambuf* buffer) { return write_big_endian(value, buffer); }
int btkXDRSerializer::ReadInt64(int64_t& value, std::streambuf* buffer) { return read_big_endian(value, buffer); }
int btkXDRSerializer::WriteInt64(int64_t value, std::streambuf* buffer) { return write_big_endian(value, buffer); }
int btkXDRSerializer::ReadDouble(double& value, std::streambuf* buffer) { return read_big_endian(value, buffer); }
int btkXDRSerializer::WriteDouble(double value, std::streambuf* buffer) { return write_big_endian(value, buffer); }

// ---- ASCII ------------------------------------------------------------------

int btkAsciiSerializer::ReadBytes(void* target, int count, std::streambuf* buffer)
{
    return btkBinarySerializer::Instance()->ReadBytes(target, count, buffer);
}

int btkAsciiSerializer::WriteBytes(const void* data, int count, std::streambuf* buffer)
{
    return btkBinarySerializer::Instance()->WriteBytes(data, count, buffer);
}

// Bytes stay raw even in the text form: the value 10 is written as one line feed, not as the
// digits 1 and 0.
int btkAsciiSerializer::ReadByte(uint8_t& value, std::streambuf* buffer) { return read_native(value, buffer); }
int btkAsciiSerializer::WriteByte(uint8_t value, std::streambuf* buffer) { return write_native(value, buffer); }
int btkAsciiSerializer::ByteSize(uint8_t) { return 1; }
// Unlike ReadByte, this goes through the formatted operator, which skips leading white space.
int btkAsciiSerializer::ReadChar(char& value, std::streambuf* buffer) { return read_text(value, buffer); }
int btkAsciiSerializer::WriteChar(char value, std::streambuf* buffer) { return write_text(value, buffer); }
int btkAsciiSerializer::CharSize(char value) { return text_size(value); }
int btkAsciiSerializer::ReadInt16(int16_t& value, std::streambuf* buffer) { return read_text(value, buffer); }
int btkAsciiSerializer::WriteInt16(int16_t value, std::streambuf* buffer) { return write_text(value, buffer); }
int btkAsciiSerializer::Int16Size(int16_t value) { return text_size(value); }
int btkAsciiSerializer::ReadInt32(int32_t& value, std::streambuf* buffer) { return read_text(value, buffer); }
int btkAsciiSerializer::WriteInt32(int32_t value, std::streambuf* buffer) { return write_text(value, buffer); }
int btkAsciiSerializer::Int32Size(int32_t value) { return text_size(value); }
int btkAsciiSerializer::ReadInt64(int64_t& value, std::streambuf* buffer) { return read_text(value, buffer); }
int btkAsciiSerializer::WriteInt64(int64_t value, std::streambuf* buffer) { return write_text(value, buffer); }
int btkAsciiSerializer::Int64Size(int64_t value) { return text_size(value); }
int btkAsciiSerializer::ReadDouble(double& value, std::streambuf* buffer) { return read_text(value, buffer); }
int btkAsciiSerializer::WriteDouble(double value, std::streambuf* buffer) { return write_text(value, buffer); }
int btkAsciiSerializer::DoubleSize(double value) { return text_size(value); }

int btkAsciiSerializer::ReadString(btkString& value, std::streambuf* buffer, int delimiter)
{
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale());
    if (delimiter == BTK_DELIM_WHITESPACE) {
        std::istream in(buffer);
        // The sentry skips leading white space and leaves the buffer at the first other character.
        // Only the white space mode does this; with another delimiter, leading blanks belong to
        // the text.
        std::istream::sentry skip(in);
        if (!skip) {
            if (in.eof())
                return BTK_SER_SHORT_READ;
            return in.bad() ? BTK_SER_SHORT_WRITE : BTK_SER_FORMAT;
        }
    }
    const char stop = delimiter == BTK_DELIM_NEWLINE ? '\n' : char(delimiter);
    auto ends_word = [&](char c) {
        return delimiter == BTK_DELIM_WHITESPACE ? ctype.is(std::ctype_base::space, c) : c == stop;
    };

    int c = buffer->sbumpc();
    // Only an end before the first byte is a short read, and it leaves value unchanged. An end
    // after some text finishes the string with BTK_SER_OK.
    if (Traits::eq_int_type(c, Traits::eof()))
        return BTK_SER_SHORT_READ;
    value.AssignText("");
    char chunk[16384];
    int held = 0;
    int64_t expected = 0;
    bool complete = true;
    for (;;) {
        char byte = Traits::to_char_type(c);
        if (ends_word(byte))
            break;
        chunk[held++] = byte;
        // One place is kept for the zero, so a full chunk passes on 16383 bytes at a time.
        if (held == int(sizeof chunk) - 1) {
            chunk[held] = 0;
            expected += int64_t(std::strlen(chunk));
            value.AppendText(chunk);
            held = 0;
            // The length is compared with the running total to notice an append that did not take
            // all the text. Once false, complete stays false, although reading goes on to the
            // delimiter.
            complete = complete && value.Length() == expected;
        }
        c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof()))
            break;
    }
    if (held > 0) {
        chunk[held] = 0;
        expected += int64_t(std::strlen(chunk));
        value.AppendText(chunk);
        complete = complete && value.Length() == expected;
    }
    return complete ? BTK_SER_OK : BTK_SER_SHORT_WRITE;
}

int btkAsciiSerializer::WriteString(const char* text, std::streambuf* buffer)
{
    int length = text_length(text);
    if (length < 0)
        return BTK_SER_SHORT_WRITE;
    // No count and no delimiter are written, so the caller must add a separator if the text is to
    // be read back by itself.
    if (length == 0)
        return BTK_SER_OK;
    return put_exact(buffer, text, length);
}

int btkAsciiSerializer::StringSize(const char* text)
{
    return text_length(text);
}
