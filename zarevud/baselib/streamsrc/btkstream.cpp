/*
 * Moves typed values, raw blocks and text between callers and a stream buffer through the stream's
 * serializer. Integer, block and text operations first try to work directly in the buffer's get or
 * put area, which is possible when the serializer has a known byte order and the area has enough
 * data or room; otherwise they call the serializer's virtual operation. Its result code goes
 * through ApplySerializerResult into the state bits, and later calls test these before touching
 * the buffer. The direct paths must produce the same bytes as the serializers, since one value may
 * take either way.
 */
#include "zarevud/baselib/streamsrc/btkstream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// The get and put areas of any stream buffer. A value whose bytes lie
// wholly in the area is read or written there, as sgetn and sputn would do
// it, without their virtual calls; anything else goes the generic way.
// (Buffers that read or write past their areas keep none.)
struct BufferAreas : std::streambuf {
    // The area functions are protected in std::streambuf. Naming them through this derived struct
    // gives member pointers of the base type, which can be applied to any stream buffer. The copy
    // is all or nothing: on false the position has not moved, so the caller can write the whole
    // value the generic way.
    static bool put(std::streambuf* buffer, const void* bytes, int count)
    {
        char* next = (buffer->*&BufferAreas::pptr)();
        if (next == nullptr || (buffer->*&BufferAreas::epptr)() - next < count)
            return false;
        std::memcpy(next, bytes, size_t(count));
        (buffer->*&BufferAreas::pbump)(count);
        return true;
    }
    static bool get(std::streambuf* buffer, void* bytes, int count)
    {
        char* next = (buffer->*&BufferAreas::gptr)();
        // The null test comes first because a buffer without a get area has no pointers to
        // subtract. Too few bytes also give false and consume nothing, which leaves refilling to
        // the generic way.
        if (next == nullptr || (buffer->*&BufferAreas::egptr)() - next < count)
            return false;
        std::memcpy(bytes, next, size_t(count));
        (buffer->*&BufferAreas::gbump)(count);
        return true;
    }
};

// An integer's low SIZE bytes in the serializer's order; false for a
// serializer that encodes through its own operations.
template <int SIZE>
inline bool encode_integer(const btkIOSerializer* serializer, uint64_t value, unsigned char* bytes)
{
    switch (serializer->IntegerLayout()) {
    case btkIntegerLayout::LEAST_FIRST:
        // With SIZE 2 the value 0x0102 becomes 02 01 here and 01 02 in the other order. Bits above
        // SIZE bytes are dropped.
        for (int i = 0; i < SIZE; ++i)
            bytes[i] = uint8_t(value >> (8 * i));
        return true;
    case btkIntegerLayout::MOST_FIRST:
        for (int i = 0; i < SIZE; ++i)
            bytes[i] = uint8_t(value >> (8 * (SIZE - 1 - i)));
        return true;
    default:
        return false;
    }
}

// Writes an integer into the put area when the serializer's layout is known
// and the area has room: false when the generic way must do it.
template <int SIZE>
inline bool put_integer(const btkIOSerializer* serializer, std::streambuf* buffer, uint64_t value)
{
    unsigned char bytes[SIZE];
    // Encoding comes first, so an unknown layout stops here before the buffer is touched.
    return encode_integer<SIZE>(serializer, value, bytes) && BufferAreas::put(buffer, bytes, SIZE);
}

// Reads an integer from the get area likewise.
template <int SIZE>
inline bool get_integer(const btkIOSerializer* serializer, std::streambuf* buffer, uint64_t* value)
{
    const btkIntegerLayout layout = serializer->IntegerLayout();
    unsigned char bytes[SIZE];
    // The layout is tested before the bytes are taken; the other way round, a serializer with its
    // own operations would find them already consumed.
    if (layout == btkIntegerLayout::BY_OPERATIONS || !BufferAreas::get(buffer, bytes, SIZE))
        return false;
    uint64_t bits = 0;
    if (layout == btkIntegerLayout::LEAST_FIRST) {
        // Runs from the last byte, which is the most significant one in this order: 02 01 gives
        // 0x01, then 0x0102.
        for (int i = SIZE - 1; i >= 0; --i)
            bits = bits << 8 | bytes[i];
    } else {
        for (int i = 0; i < SIZE; ++i)
            bits = bits << 8 | bytes[i];
    }
    *value = bits;
    return true;
}

} // namespace

// ---- stream base ------------------------------------------------------------

btkStreamBase::~btkStreamBase()
{
    CloseIfAttached();
}

void btkStreamBase::SetSerializer(btkIOSerializer* serializer)
{
    m_serializer = serializer;
    // Called after the new pointer is stored, so the notified code already finds the new
    // serializer in place.
    SerializerChanged();
}

bool btkStreamBase::CloseIfAttached()
{
    if (!m_attached)
        return true;
    bool closed = Close();
    // Cleared whether or not Close succeeded, so a second call, such as the one from the
    // destructor, answers true without closing again.
    m_attached = false;
    return closed;
}

// End of data, a failed write and malformed data each set their own bit; BTK_SER_OK and unlisted
// codes leave the state alone.
void btkStreamBase::ApplySerializerResult(int result)
{
    switch (result) {
    case BTK_SER_SHORT_READ:
        SetState(BTK_STREAM_EOF);
        break;
    case BTK_SER_SHORT_WRITE:
        SetState(BTK_STREAM_BAD);
        break;
    case BTK_SER_FORMAT:
        SetState(BTK_STREAM_FAIL);
        break;
    default:
        break;
    }
}

// ---- input ------------------------------------------------------------------

btkIStream& btkIStream::ReadByte(uint8_t& value)
{
    if (Ready())
        ApplySerializerResult(m_serializer->ReadByte(value, m_in));
    return *this;
}

btkIStream& btkIStream::ReadInt16(int16_t& value)
{
    if (!Ready())
        return *this;
    uint64_t bits = 0;
    // The cast to the unsigned type of the same width restores the sign: bits 0xFFFE give -2. When
    // the direct way fails, nothing was consumed and the serializer reads the value from its
    // start.
    if (get_integer<2>(m_serializer, m_in, &bits))
        value = int16_t(uint16_t(bits));
    else
        ApplySerializerResult(m_serializer->ReadInt16(value, m_in));
    return *this;
}

btkIStream& btkIStream::ReadInt32(int32_t& value)
{
    if (!Ready())
        return *this;
    uint64_t bits = 0;
    if (get_integer<4>(m_serializer, m_in, &bits))
        value = int32_t(uint32_t(bits));
    else
        ApplySerializerResult(m_serializer->ReadInt32(value, m_in));
    return *this;
}

btkIStream& btkIStream::ReadWord(btkString& value)
{
    return ReadUntil(value, BTK_DELIM_WHITESPACE);
}

btkIStream& btkIStream::ReadUntil(btkString& value, int delimiter)
{
    if (Ready())
        ApplySerializerResult(m_serializer->ReadString(value, m_in, delimiter));
    return *this;
}

int btkIStream::Read(void* target, int count)
{
    // A count of zero or less answers 0 without setting the end bit, so 0 alone does not prove the
    // end of data.
    if (count <= 0 || !Ready())
        return 0;
    if (m_serializer->IntegerLayout() != btkIntegerLayout::BY_OPERATIONS && BufferAreas::get(m_in, target, count))
        return count;
    int n = m_serializer->ReadBytes(target, count, m_in);
    // Only a read that yields nothing sets the end bit. A partial read returns its count, and the
    // end shows on the next call.
    if (n <= 0) {
        SetState(BTK_STREAM_EOF);
        return 0;
    }
    return n;
}

btkIStream& btkIStream::Seek(int64_t offset)
{
    // The offset is relative to the current read position. The state bits are neither tested nor
    // cleared.
    if (m_in)
        m_in->pubseekoff(offset, std::ios_base::cur, std::ios_base::in);
    return *this;
}

// ---- output -----------------------------------------------------------------

btkOStream& btkOStream::Flush()
{
    if (m_out && m_out->pubsync() != 0)
        SetState(BTK_STREAM_BAD);
    return *this;
}

btkOStream& btkOStream::Write(const void* data, int count)
{
    if (count <= 0 || !Ready())
        return *this;
    if (m_serializer->IntegerLayout() == btkIntegerLayout::BY_OPERATIONS || !BufferAreas::put(m_out, data, count))
        ApplySerializerResult(m_serializer->WriteBytes(data, count, m_out));
    return *this;
}

btkOStream& btkOStream::Apply(btkManipulator manipulator)
{
    // A stream with any state bit set skips the manipulator, so a chain of output stops having
    // effects after the first failure.
    if (m_state == 0 && manipulator)
        return manipulator(*this);
    return *this;
}

btkOStream& btkOStream::CopyFrom(btkIStream& input)
{
    char chunk[1024];
    // Blocks go directly from one serializer to the other until either stream has a state bit set
    // or lacks a serializer or buffer.
    while (m_state == 0 && m_serializer && m_out) {
        btkIOSerializer* reader = input.Serializer();
        if (input.StateOf() != 0 || !reader || !input.InputBuffer())
            break;
        int n = reader->ReadBytes(chunk, int(sizeof chunk), input.InputBuffer());
        if (n <= 0) {
            input.SetState(BTK_STREAM_EOF);
            // The loop ends on the next pass, when the state just set on the input is seen.
            continue;
        }
        ApplySerializerResult(m_serializer->WriteBytes(chunk, n, m_out));
    }
    return *this;
}

btkOStream& btkOStream::WriteString(const btkString& value)
{
    return WriteText(value.Text() ? value.Text() : "");
}

btkOStream& btkOStream::WriteText(const char* text)
{
    if (!Ready())
        return *this;
    if (text == nullptr)
        text = "";
    // A short text with its count at once into the put area, when both fit.
    constexpr size_t SHORT_TEXT = 256;
    // A serializer without a known layout gets SHORT_TEXT as its length, which fails the test
    // below and sends the text to WriteString.
    const size_t length = m_serializer->IntegerLayout() != btkIntegerLayout::BY_OPERATIONS ? std::strlen(text) : SHORT_TEXT;
    if (length < SHORT_TEXT) {
        unsigned char bytes[4 + SHORT_TEXT];
        (void)encode_integer<4>(m_serializer, length, bytes);
        // The longest text here is 255 bytes, 259 with its count, which fits the array. Count and
        // text go out in one put, so if there is no room neither is written and WriteString starts
        // afresh.
        std::memcpy(bytes + 4, text, length);
        if (BufferAreas::put(m_out, bytes, int(4 + length)))
            return *this;
    }
    ApplySerializerResult(m_serializer->WriteString(text, m_out));
    return *this;
}

btkOStream& btkOStream::WriteDouble(double value)
{
    if (Ready())
        ApplySerializerResult(m_serializer->WriteDouble(value, m_out));
    return *this;
}

btkOStream& btkOStream::WriteInt16(int16_t value)
{
    // The direct write is tried only on a ready stream. If the area lacks room, put_integer has
    // written nothing, so the serializer can write the whole value.
    if (Ready() && !put_integer<2>(m_serializer, m_out, uint64_t(uint16_t(value))))
        ApplySerializerResult(m_serializer->WriteInt16(value, m_out));
    return *this;
}

btkOStream& btkOStream::WriteChar(char value)
{
    if (Ready())
        ApplySerializerResult(m_serializer->WriteChar(value, m_out));
    return *this;
}

btkOStream& btkOStream::WriteInt64(int64_t value)
{
    if (Ready() && !put_integer<8>(m_serializer, m_out, uint64_t(value)))
        ApplySerializerResult(m_serializer->WriteInt64(value, m_out));
    return *this;
}

btkOStream& btkOStream::WriteInt32(int32_t value)
{
    if (Ready() && !put_integer<4>(m_serializer, m_out, uint64_t(uint32_t(value))))
        ApplySerializerResult(m_serializer->WriteInt32(value, m_out));
    return *this;
}

btkOStream& btkOStream::WriteByte(uint8_t value)
{
    if (Ready())
        ApplySerializerResult(m_serializer->WriteByte(value, m_out));
    return *this;
}

int32_t btkOStream::CopyStream(btkOStream* output, btkIStream* input, int64_t count, int64_t* copied)
{
    // Set to 0 at the start and to the total only on success, so a copy that fails halfway reports
    // 0 here.
    if (copied)
        *copied = 0;
    if (!output || !input)
        return E_INVALID_ARG;
    if (output->IsBad() || input->IsBad())
        return E_STREAM_CLOSED;
    // Into a memory buffer that takes raw bytes, the input reads straight
    // into the buffer's chunks, where writing would have put them; any other
    // output takes what was read into a chunk of 8192 here.
    btkMemoryBuf* memory = output->m_serializer != nullptr &&
                                   output->m_serializer->IntegerLayout() != btkIntegerLayout::BY_OPERATIONS
                               ? dynamic_cast<btkMemoryBuf*>(output->m_out)
                               : nullptr;
    char chunk[8192];
    int64_t total = 0;
    // A count of zero or less skips the loop and succeeds with nothing copied.
    while (total < count) {
        const int64_t remaining = count - total;
        char* into = chunk;
        int64_t room = int64_t(sizeof chunk);
        bool unfilled = false;
        if (memory != nullptr && output->Ready()) {
            into = memory->WriteSpace(&room, remaining, &unfilled);
            if (into == nullptr) {
                output->SetState(BTK_STREAM_BAD);
                return E_IO_FAILURE;
            }
        }
        // Read takes an int, so a large remainder is capped. Without a memory buffer, a count of
        // 10000 is read as 8192 and then 1808.
        const int want = int(std::min({remaining, room, int64_t(INT_MAX)}));
        const int n = input->Read(into, want);
        // A chunk made for a read that was to fill it reads as zeros where
        // the read fell short, as any fresh chunk does.
        if (unfilled && n < room)
            std::memset(into + std::max(n, 0), 0, size_t(room - std::max(n, 0)));
        if (n > 0) {
            if (into == chunk)
                output->Write(chunk, n);
            else
                memory->Commit(n);
        }
        if (output->StateOf() != 0)
            return E_IO_FAILURE;
        total += n;
        // Tested before the input's state, so a copy that got all its bytes succeeds.
        if (n == want && total == count)
            break;
        // An input that ends early is a success with a smaller total: 9000 bytes available for a
        // count of 10000 give E_OK and 9000. Other state bits on the input make the copy fail.
        if (input->StateOf() & BTK_STREAM_EOF)
            break;
        if (input->StateOf() != 0)
            return E_IO_FAILURE;
    }
    if (copied)
        *copied = total;
    return E_OK;
}

btkOStream& btkEndl(btkOStream& stream)
{
    stream.WriteByte(10);
    // Flushing through Apply means it is skipped when writing the line feed failed.
    return stream.Apply(btkFlush);
}

btkOStream& btkFlush(btkOStream& stream)
{
    return stream.Flush();
}

// ---- two-way ----------------------------------------------------------------

void btkIOStream::AttachBuffer(std::streambuf* buffer, btkIOSerializer* serializer)
{
    // Without a serializer only the buffer changes: the old serializer, the attached flag and the
    // state bits stay, so an earlier failure is not cleared.
    if (serializer) {
        m_serializer = serializer;
        m_attached = true;
        m_state = 0;
    }
    m_in = buffer;
    m_out = buffer;
}

// ---- extended streams -------------------------------------------------------

void btkICLStream::SetStateChecked(int32_t bits)
{
    // End of data counts as a bad stream when the buffer timed out or m_end_is_bad is set, so
    // callers that accept a normal end, such as CopyStream, do not take a timeout for one. Bits
    // are only added here.
    if ((bits & BTK_STREAM_EOF) && (m_end_is_bad || (m_xin && m_xin->TimedOut())))
        bits = (bits & ~BTK_STREAM_EOF) | BTK_STREAM_BAD;
    m_state |= bits;
}

int btkICLStream::TryReadByte(uint8_t& value)
{
    if (!m_serializer || !m_xin)
        return BTK_TRY_READ_NO_VIEW;
    // The answer goes straight to the caller and no state bit is set, so finding no byte for now
    // does not stop later reads.
    return m_serializer->TryReadByte(m_xin, value);
}

void btkICLStream::SetInputTimeout(btkTimeValue timeout)
{
    m_in_timeout = btkTimeValue::Normalize(timeout);
    // The value is kept even without a buffer; one that is attached gets it at once.
    if (m_xin)
        m_xin->SetTimeout(m_in_timeout);
}

void btkOCLStream::SetOutputTimeout(btkTimeValue timeout)
{
    m_out_timeout = btkTimeValue::Normalize(timeout);
}

void btkCLStream::Attach(xstreambuf* buffer, btkIOSerializer* serializer)
{
    if (serializer) {
        m_serializer = serializer;
        m_attached = true;
        m_state = 0;
    }
    m_xin = buffer;
    m_xout = buffer;
    // The typed operations work on the bound stream buffer, while m_xin and m_xout keep the
    // extended one for timeouts and TryReadByte. Null detaches all four pointers together.
    m_in = buffer ? buffer->Bound() : nullptr;
    m_out = m_in;
    // Reset on each attach, even without a serializer, so the mark does not carry over to the new
    // buffer.
    m_end_is_bad = false;
}

void btkCLStream::SetTimeout(btkTimeValue timeout)
{
    SetInputTimeout(timeout);
    SetOutputTimeout(timeout);
}
