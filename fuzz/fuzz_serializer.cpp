// The binary, XDR and ASCII serializers reading values from outside data,
// over a memory stream with small chunks and over a buffer that receives
// the data in pieces: both must read the same values with the same
// results. Values the binary and XDR forms read must write back and read
// again unchanged.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"

#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Hands out its bytes a few at a time, as a socket delivers them; every
// byte already delivered stays available for putting back.
class PieceBuf : public std::streambuf {
public:
    // Keeps its own copies, as the get area needs writable char pointers that stay valid while the
    // buffer is read. The three equal pointers make that area empty, so the first read goes to
    // underflow.
    PieceBuf(std::string_view data, std::string_view pieces) : m_data(data), m_pieces(pieces)
    {
        char* base = m_data.data();
        setg(base, base, base);
    }

protected:
    // Delivers more by moving the end of the get area forward, with its start fixed at the first
    // byte. The span from start to end is thus the count delivered so far and needs no separate
    // field. The next character is returned without being consumed.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const size_t at = static_cast<size_t>(egptr() - eback());
        if (at >= m_data.size())
            return traits_type::eof();
        // Pieces are 1 to 16 bytes, their sizes cycling through m_pieces: a byte of 35 gives 1 +
        // 35 % 16 = 4. Without sizes, bytes come singly. The cut to what remains can't reach 0,
        // because the end was ruled out above.
        size_t piece = 1;
        if (!m_pieces.empty())
            piece += static_cast<unsigned char>(m_pieces[m_next++ % m_pieces.size()]) % 16;
        piece = std::min(piece, m_data.size() - at);
        char* base = m_data.data();
        setg(base, base + at, base + at + piece);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string m_data;
    std::string m_pieces;
    size_t m_next = 0;
};

// KINDS must stay last: it is the number of real kinds and the modulus that turns an input byte
// into one.
enum Kind : uint8_t { BYTE, CHAR, INT16, INT32, INT64, DOUBLE, STRING, BYTES, KINDS };

// One read's outcome in a form that compares without regard to kind: numbers go into bits, strings
// and byte runs into text, and the unused member stays empty.
struct Read {
    Kind kind;
    int result;
    uint64_t bits;      // the numeric value's bits
    std::string text;   // a string's text, or the bytes read
};

struct Op {
    Kind kind;
    int argument;       // the delimiter of a string, the count of a byte run
};

// Numeric targets start at zero, so a failed read that stores nothing gives the same bits from
// either source.
Read read_one(btkIOSerializer* serializer, std::streambuf* buffer, const Op& op)
{
    Read read{op.kind, 0, 0, {}};
    switch (op.kind) {
    case BYTE: {
        uint8_t v = 0;
        read.result = serializer->ReadByte(v, buffer);
        read.bits = v;
        break;
    }
    case CHAR: {
        char v = 0;
        read.result = serializer->ReadChar(v, buffer);
        // Going through the unsigned type of the same width stops sign extension: a char of -1 is
        // kept as 0xFF, not as 64 set bits. The integer cases below do the same.
        read.bits = static_cast<uint8_t>(v);
        break;
    }
    case INT16: {
        int16_t v = 0;
        read.result = serializer->ReadInt16(v, buffer);
        read.bits = static_cast<uint16_t>(v);
        break;
    }
    case INT32: {
        int32_t v = 0;
        read.result = serializer->ReadInt32(v, buffer);
        read.bits = static_cast<uint32_t>(v);
        break;
    }
    case INT64: {
        int64_t v = 0;
        read.result = serializer->ReadInt64(v, buffer);
        read.bits = static_cast<uint64_t>(v);
        break;
    }
    case DOUBLE: {
        double v = 0;
        read.result = serializer->ReadDouble(v, buffer);
        // Copying the bits lets a NaN match itself and keeps -0.0 apart from 0.0, which comparing
        // doubles would not.
        std::memcpy(&read.bits, &v, sizeof v);
        break;
    }
    case STRING: {
        btkString v;
        read.result = serializer->ReadString(v, buffer, op.argument);
        // A null string leaves text empty, so null and empty strings count as equal in the
        // comparison.
        if (!v.IsNull())
            read.text.assign(v.Text(), static_cast<size_t>(v.Length()));
        break;
    }
    case BYTES: {
        char v[64];
        // For a byte run the result is the number of bytes read, not a status, and only that much
        // of v is filled. The count asked for is at most 31, within the 64 bytes.
        read.result = serializer->ReadBytes(v, op.argument, buffer);
        if (read.result > 0)
            read.text.assign(v, static_cast<size_t>(read.result));
        break;
    }
    case KINDS:
        break;
    }
    return read;
}

// The reverse of read_one: narrows bits back to the kind's own type and returns the serializer's
// status.
int write_one(btkIOSerializer* serializer, std::streambuf* buffer, const Read& read)
{
    switch (read.kind) {
    case BYTE:
        return serializer->WriteByte(static_cast<uint8_t>(read.bits), buffer);
    case CHAR:
        return serializer->WriteChar(static_cast<char>(read.bits), buffer);
    case INT16:
        return serializer->WriteInt16(static_cast<int16_t>(read.bits), buffer);
    case INT32:
        return serializer->WriteInt32(static_cast<int32_t>(read.bits), buffer);
    case INT64:
        return serializer->WriteInt64(static_cast<int64_t>(read.bits), buffer);
    case DOUBLE: {
        double v;
        std::memcpy(&v, &read.bits, sizeof v);
        return serializer->WriteDouble(v, buffer);
    }
    case STRING:
        return serializer->WriteString(read.text.c_str(), buffer);
    case BYTES:
        return serializer->WriteBytes(read.text.data(), static_cast<int>(read.text.size()), buffer);
    case KINDS:
        break;
    }
    return BTK_SER_OK;
}

// Goes on after a failed read, so the two sources must also agree on where a failure leaves the
// stream.
std::vector<Read> read_all(btkIOSerializer* serializer, std::streambuf* buffer, const std::vector<Op>& ops)
{
    std::vector<Read> reads;
    for (const Op& op : ops)
        reads.push_back(read_one(serializer, buffer, op));
    return reads;
}

// Kinds are not compared, because both lists come from the same sequence of operations.
bool same(const std::vector<Read>& a, const std::vector<Read>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].result != b[i].result || a[i].bits != b[i].bits || a[i].text != b[i].text)
            return false;
    return true;
}

}  // namespace

// Leading bytes choose the serializer, the chunk size (1 to 64), the piece sizes and 1 to 16
// operations; what remains is the payload. Reordering these reads changes what every stored input
// means.
ZV_FUZZ_TARGET(serializer)
{
    FuzzInput in(data, size);
    btkIOSerializer* const serializers[] = {btkBinarySerializer::Instance(), btkXDRSerializer::Instance(),
                                            btkAsciiSerializer::Instance()};
    const uint8_t which = in.Byte() % 3;
    btkIOSerializer* const serializer = serializers[which];
    const int64_t chunk = 1 + in.Byte() % 64;
    const std::string_view pieces = in.ShortText(8);
    std::vector<Op> ops(1 + in.Byte() % 16);
    const int delimiters[] = {BTK_DELIM_WHITESPACE, BTK_DELIM_NEWLINE, ',', 0};
    for (Op& op : ops) {
        const uint8_t code = in.Byte();
        // The low three bits give the kind and the upper five the argument: 86 is 86 % 8 = 6, a
        // STRING, and 86 >> 3 = 10, 10 % 4 = 2, a comma delimiter; 87 is a BYTES run of 10.
        op.kind = static_cast<Kind>(code % KINDS);
        op.argument = op.kind == STRING ? delimiters[(code >> 3) % 4] : (code >> 3) % 65;
    }
    const std::string_view payload = in.Rest();

    btkMemStream memory;
    ZV_FUZZ_CHECK(memory.Open(chunk, serializer));
    ZV_FUZZ_CHECK(memory.Write(payload.data(), static_cast<int>(payload.size())).IfGood() != nullptr);
    // Goes back to the first payload byte before the reads begin.
    memory.Seek(0, std::ios_base::in);
    const std::vector<Read> from_memory = read_all(serializer, memory.Buffer(), ops);

    PieceBuf arriving(payload, pieces);
    const std::vector<Read> from_pieces = read_all(serializer, &arriving, ops);
    ZV_FUZZ_CHECK_MSG(same(from_memory, from_pieces), "a memory stream and data in pieces read differently");

    if (serializer == serializers[2])
        return;  // text forms of doubles keep only their printed digits
    // A stringbuf keeps separate read and write positions, so what is appended here is later read
    // from the start without a seek.
    std::stringbuf written;
    std::vector<Op> again;
    std::vector<Read> kept;
    for (size_t i = 0; i < ops.size(); ++i) {
        const Read& read = from_memory[i];
        // A byte run counts as read when it got at least one byte, even if fewer than asked for;
        // the other kinds need BTK_SER_OK. Failed reads have no value to write back.
        const bool whole = read.kind == BYTES ? read.result > 0 : read.result == BTK_SER_OK;
        if (!whole)
            continue;
        ZV_FUZZ_CHECK(write_one(serializer, &written, read) == BTK_SER_OK);
        // Asks for the count actually read: if 10 were wanted and 4 came, asking for 10 again
        // would run into the next value written.
        again.push_back({read.kind, read.kind == BYTES ? read.result : ops[i].argument});
        kept.push_back(read);
    }
    ZV_FUZZ_CHECK_MSG(same(read_all(serializer, &written, again), kept), "values did not survive writing back");
}
