// Envelopes and their frame: T, R, the header block with both peer blocks,
// the extra data, the body (or the jumbo size and key) and a zero trailer.
#include "zarevud/asyncore/srcmsg/btkmsgenvelope.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

constexpr int32_t RESERVED_WORDS = 12;
// The header of a frame and each of its peer blocks are made (and a peer
// block is read) in an array on the stack when they fit, else in memory.
constexpr int HEADER_ROOM = 1024;
constexpr int PEER_ROOM = 512;
// A frame's words before its header block (its total and routing lengths)
// and after it (the extra data's and the body's lengths).
constexpr int FRAME_LEAD = 8;
constexpr int FRAME_TRAIL = 8;

// An XDR stream over an array: what was written, or read from it; it goes
// bad when a write finds the array full.
class ArrayStream {
public:
    ArrayStream(btkStreamView::Side side, char* bytes, int size) : m_view(side, bytes, size)
    {
        m_stream.AttachBuffer(&m_view, btkXDRSerializer::Instance());
    }
    ArrayStream(const ArrayStream&) = delete;
    ArrayStream& operator=(const ArrayStream&) = delete;
    btkIOStream& Stream() { return m_stream; }
    [[nodiscard]] bool Good() const { return m_stream.StateOf() == 0; }
    [[nodiscard]] int Produced() const { return m_view.Produced(); }

private:
    btkStreamView m_view;
    btkIOStream m_stream;
};

// The header block's fixed part: a zero word, the header word, eight wide
// fields, the reserved words and four flag bytes.
constexpr int FIXED_HEADER = 4 + 2 + 8 * 8 + 4 * RESERVED_WORDS + 4;

// The frame bytes a reading may still take: every length inside the frame
// is checked against them before its bytes are read.
class FrameReader {
public:
    explicit FrameReader(btkIStream* input) : m_in(input) {}

    [[nodiscard]] bool Good() const { return m_in->StateOf() == 0; }
    // Starts the frame: its total length.
    bool Begin()
    {
        int32_t total = 0;
        m_in->ReadInt32(total);
        if (!Good())
            return false;
        m_left = total;
        return total >= 0 || malformed();
    }
    // Counts bytes about to be read; a count past the frame fails the stream.
    bool Take(int64_t count)
    {
        if (count < 0 || count > m_left)
            return malformed();
        m_left -= count;
        return true;
    }
    bool Int32(int32_t& value)
    {
        if (!Take(4))
            return false;
        m_in->ReadInt32(value);
        return Good();
    }
    // count bytes (already counted) into bytes: the number that arrived.
    int Bytes(unsigned char* bytes, int count)
    {
        int got = 0;
        while (got < count && Good()) {
            const int n = m_in->Read(bytes + got, count - got);
            if (n <= 0)
                break;
            got += n;
        }
        return got;
    }
    // Gives back count bytes taken but not read.
    void Refund(int64_t count) { m_left += count; }
    // A block of length bytes (already counted) into *out.
    bool Block(int32_t length, uint8_t** out) { return btk_msg_read_block(m_in, length, out) == E_OK && Good(); }
    [[nodiscard]] int64_t Left() const { return m_left; }
    [[nodiscard]] btkIStream* Input() const { return m_in; }

private:
    bool malformed()
    {
        m_in->SetState(BTK_STREAM_FAIL);
        return false;
    }

    btkIStream* m_in;
    int64_t m_left = -1;
};

// Where the header block's fixed part goes (the leading zero word and the
// reserved words are read past).
struct FixedFields {
    int16_t* header_word;
    uint64_t* wide[8];
    uint8_t* flag[4]; // control flag, control code, jumbo flag, control argument
};

// The fixed part field by field from next(bytes, count), which answers
// whether the bytes arrived; each field is stored once whole, and the first
// that does not arrive stops the reading (false).
template <class Next>
bool read_fixed_fields(Next next, const FixedFields& to)
{
    unsigned char b[8];
    if (!next(b, 4) || !next(b, 2))
        return false;
    *to.header_word = int16_t(uint16_t(b[0] << 8 | b[1]));
    for (uint64_t* wide : to.wide) {
        if (!next(b, 4) || !next(b + 4, 4))
            return false;
        uint64_t value = 0;
        for (unsigned char byte : b)
            value = value << 8 | byte;
        *wide = value;
    }
    for (int32_t i = 0; i < RESERVED_WORDS; ++i)
        if (!next(b, 4))
            return false;
    for (uint8_t* flag : to.flag) {
        if (!next(b, 1))
            return false;
        *flag = b[0];
    }
    return true;
}

// Reads the fixed part as reading it field by field would (each field
// counted against the frame before it is read), but takes its bytes from
// the input at once when the frame holds them all: decode(bytes) then
// stores the fields of its FIXED_HEADER bytes where to points.
template <class Decode>
bool read_fixed_part(FrameReader& reader, const FixedFields& to, Decode decode)
{
    if (reader.Left() < FIXED_HEADER) {
        // A frame too short for it fails at the field it cannot hold.
        return read_fixed_fields(
            [&](unsigned char* bytes, int count) {
                return reader.Take(count) && reader.Bytes(bytes, count) == count && reader.Good();
            },
            to);
    }
    unsigned char fixed[FIXED_HEADER];
    (void)reader.Take(FIXED_HEADER);
    const int got = reader.Bytes(fixed, FIXED_HEADER);
    if (got == FIXED_HEADER) {
        decode(fixed);
        return true;
    }
    int at = 0;
    const bool whole = read_fixed_fields(
        [&](unsigned char* bytes, int count) {
            // A field the input ended in counts as taken, as when it was
            // read alone; what follows it does not.
            at += count;
            if (at > got)
                return false;
            std::memcpy(bytes, fixed + at - count, size_t(count));
            return true;
        },
        to);
    if (!whole) {
        reader.Refund(FIXED_HEADER - at);
        reader.Input()->SetState(BTK_STREAM_EOF);
    }
    return whole;
}

// A peer block of the header: its length n (counted), then n bytes holding
// an int32 and the peer's wire form. False stops the reading.
bool read_peer_block(FrameReader& reader, btkMsgPeer** out, bool* shared, btkMsgPeerMemo* memo)
{
    int32_t length = 0;
    if (!reader.Int32(length))
        return false;
    if (length == 0)
        return false;
    if (length < 0)
        return true;
    if (length < 4 || !reader.Take(length)) {
        reader.Input()->SetState(BTK_STREAM_FAIL);
        return false;
    }
    // The block is copied out first, so that the peer's own lengths cannot
    // read past it: into an array when it fits, else into memory, which
    // grows as its bytes arrive.
    if (length <= PEER_ROOM) {
        char bytes[PEER_ROOM];
        int copied = 0;
        while (copied < length) {
            const int n = reader.Input()->Read(bytes + copied, length - copied);
            if (n <= 0)
                break;
            copied += n;
        }
        if (copied != length) {
            reader.Input()->SetState(BTK_STREAM_EOF);
            return false;
        }
        // The usual peer, without endpoints, is read from the bytes at once
        // (or copied from the memo's, when it read the same bytes last);
        // any other form through a stream over them.
        const auto* form = reinterpret_cast<const uint8_t*>(bytes) + 4;
        if (memo != nullptr) {
            if (btkMsgPeer* peer = memo->ReadPlainForm(form, length - 4); peer != nullptr) {
                *out = peer;
                *shared = true;
                return true;
            }
        } else {
            auto* peer = new (std::nothrow) btkMsgPeer();
            if (peer != nullptr && peer->ReadPlainForm(form, length - 4)) {
                *out = peer;
                return true;
            }
            if (peer != nullptr)
                peer->Release();
        }
        ArrayStream block(btkStreamView::Side::Read, bytes, length);
        int32_t lead = 0;
        block.Stream().ReadInt32(lead);
        if (btkMsgPeer::CreateFromStream(out, &block.Stream()) != E_OK) {
            reader.Input()->SetState(BTK_STREAM_FAIL);
            return false;
        }
        return true;
    }
    btkMemStream block;
    if (!block.Open(1024, btkXDRSerializer::Instance())) {
        reader.Input()->SetState(BTK_STREAM_BAD);
        return false;
    }
    int64_t copied = 0;
    if (btkOStream::CopyStream(&block, reader.Input(), length, &copied) != E_OK || copied != length) {
        reader.Input()->SetState(BTK_STREAM_EOF);
        return false;
    }
    int32_t lead = 0;
    block.ReadInt32(lead);
    if (btkMsgPeer::CreateFromStream(out, &block) != E_OK) {
        reader.Input()->SetState(BTK_STREAM_FAIL);
        return false;
    }
    return true;
}

} // namespace

btkMsgEnvelopeImpl::btkMsgEnvelopeImpl(uint8_t code, bool argument)
    : m_control_flag(1), m_control_code(code), m_control_argument(argument)
{
}

btkMsgEnvelopeImpl::btkMsgEnvelopeImpl(btkIStream* input) : btkMsgEnvelopeImpl(input, nullptr, nullptr) {}

btkMsgEnvelopeImpl::btkMsgEnvelopeImpl(btkIStream* input, btkMsgPeerMemo* sender_memo, btkMsgPeerMemo* receiver_memo)
{
    if (input != nullptr && input->StateOf() == 0)
        read_frame(input, sender_memo, receiver_memo);
}

btkMsgEnvelopeImpl::~btkMsgEnvelopeImpl()
{
    if (m_message != nullptr)
        m_message->Release();
    if (m_extra != nullptr)
        btk_free(m_extra);
}

void btkMsgEnvelopeImpl::read_frame(btkIStream* input, btkMsgPeerMemo* sender_memo, btkMsgPeerMemo* receiver_memo)
{
    FrameReader reader(input);
    if (!reader.Begin())
        return;
    int32_t discard = 0;
    uint8_t jumbo = 0;
    uint8_t argument = 0;
    const FixedFields fixed{&m_header_word,
                            {&m_sequence, &m_reply_to, &m_tag_a, &m_tag_a_echo, &m_tag_b, &m_tag_b_echo, &m_reserved1,
                             &m_reserved2},
                            {&m_control_flag, &m_control_code, &jumbo, &argument}};
    const auto decode = [&](const unsigned char* bytes) { decode_fixed_part(bytes, &jumbo, &argument); };
    bool ok = reader.Int32(discard) && read_fixed_part(reader, fixed, decode);
    if (ok)
        m_control_argument = argument != 0;
    ok = ok && read_peer_block(reader, &m_sender.peer, &m_sender.shared, sender_memo) &&
         read_peer_block(reader, &m_receiver.peer, &m_receiver.shared, receiver_memo);

    int32_t extra = 0;
    ok = ok && reader.Int32(extra);
    if (ok && extra > 0) {
        ok = reader.Take(extra) && reader.Block(extra, &m_extra);
        if (ok)
            m_extra_length = extra;
    }
    if (ok && jumbo == 0) {
        int32_t body = 0;
        ok = reader.Int32(body);
        if (ok && body > 0) {
            ok = reader.Take(body);
            auto* message = ok ? new (std::nothrow) btkMessage() : nullptr;
            if (message != nullptr) {
                if (message->Load(input, uint64_t(body)) == E_OK) {
                    m_message = message;
                } else {
                    message->Release();
                    input->SetState(BTK_STREAM_EOF);
                    ok = false;
                }
            } else if (ok) {
                input->SetState(BTK_STREAM_BAD);
                ok = false;
            }
        }
    } else if (ok && jumbo == 1) {
        int32_t length = 0;
        uint8_t* key = nullptr;
        ok = reader.Int32(m_jumbo_size) && reader.Int32(length);
        if (ok && length > 0)
            ok = reader.Take(length) && reader.Block(length, &key);
        if (ok && length < 0) {
            input->SetState(BTK_STREAM_FAIL);
            ok = false;
        }
        if (ok && key != nullptr) {
            auto* text = static_cast<char*>(btk_realloc(key, size_t(length) + 1));
            if (text != nullptr) {
                key = reinterpret_cast<uint8_t*>(text);
                text[length] = 0;
                m_jumbo_key = text;
            } else {
                input->SetState(BTK_STREAM_BAD);
                ok = false;
            }
        }
        btk_free(key);
    } else {
        ok = false; // another jumbo flag stops here
    }
    if (ok)
        ok = reader.Int32(discard);
    m_unread = reader.Left();
}

namespace {

// The int32 fields of a frame in memory, in network byte order: each is
// taken only when it lies wholly before the end (false otherwise).
class FrameBytes {
public:
    FrameBytes(const uint8_t* at, const uint8_t* end) : m_at(at), m_end(end) {}
    bool Int32(int32_t& value)
    {
        if (m_end - m_at < 4)
            return false;
        value = int32_t(btk_msg_get_wire(m_at, 4));
        m_at += 4;
        return true;
    }
    // count bytes in place, or null.
    const uint8_t* Bytes(int64_t count)
    {
        if (count < 0 || m_end - m_at < count)
            return nullptr;
        const uint8_t* bytes = m_at;
        m_at += count;
        return bytes;
    }
    [[nodiscard]] bool AtEnd() const { return m_at == m_end; }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

// A peer block of a frame in memory through the memo: true with the peer
// (null for the absent peer's block), false for a block the stream's reading
// would read otherwise or refuse.
bool take_peer_block(FrameBytes& frame, btkMsgPeerMemo* memo, btkMsgPeer** out)
{
    int32_t length = 0;
    if (!frame.Int32(length) || length == 0)
        return false;
    if (length < 0)
        return true;
    const uint8_t* block = length >= 4 && length <= PEER_ROOM ? frame.Bytes(length) : nullptr;
    if (block == nullptr)
        return false;
    *out = memo->ReadPlainForm(block + 4, length - 4);
    return *out != nullptr;
}

} // namespace

btkMsgEnvelopeImpl* btkMsgEnvelopeImpl::ReadFrameBytes(const uint8_t* bytes, int32_t length,
                                                       btkMsgPeerMemo* sender_memo, btkMsgPeerMemo* receiver_memo)
{
    if (bytes == nullptr || length < 4 || sender_memo == nullptr || receiver_memo == nullptr)
        return nullptr;
    const auto total = int32_t(btk_msg_get_wire(bytes, 4));
    if (total < 0 || int64_t(total) != int64_t(length) - 4)
        return nullptr;
    FrameBytes frame(bytes + 4, bytes + length);
    int32_t word = 0;
    const uint8_t* fixed = frame.Int32(word) ? frame.Bytes(FIXED_HEADER) : nullptr;
    // The jumbo flag: a jumbo frame is left to the stream's reading.
    if (fixed == nullptr || fixed[FIXED_HEADER - 2] != 0)
        return nullptr;
    // Without extra data, with the body inside the frame, and with the whole
    // frame taken to its last byte: any other frame is left to the stream's
    // reading. Nothing is made before the frame is known to be one of these.
    btkMsgPeer* peers[2] = {};
    int32_t extra = 0;
    int32_t body = 0;
    const uint8_t* body_bytes = nullptr;
    bool ok = take_peer_block(frame, sender_memo, &peers[0]) && take_peer_block(frame, receiver_memo, &peers[1]) &&
              frame.Int32(extra) && extra <= 0 && frame.Int32(body);
    if (ok && body > 0)
        ok = (body_bytes = frame.Bytes(body)) != nullptr;
    ok = ok && frame.Int32(word) && frame.AtEnd();
    btkMessage* message = nullptr;
    btkMsgEnvelopeImpl* envelope = nullptr;
    if (ok)
        envelope = body > 0 ? NewWithMessage(&message, BlockRoom::MESSAGE_AND_STREAM)
                            : new (std::nothrow) btkMsgEnvelopeImpl();
    if (envelope == nullptr || (message != nullptr && message->LoadBytes(body_bytes, uint64_t(body)) != E_OK)) {
        for (btkMsgPeer* peer : peers)
            if (peer != nullptr)
                peer->Release();
        if (envelope != nullptr)
            envelope->Release();
        return nullptr;
    }
    uint8_t jumbo = 0;
    uint8_t argument = 0;
    envelope->decode_fixed_part(fixed, &jumbo, &argument);
    envelope->m_control_argument = argument != 0;
    envelope->m_sender.Keep(peers[0], true);
    envelope->m_receiver.Keep(peers[1], true);
    envelope->m_unread = 0;
    return envelope;
}

namespace {

// The objects of a block that NewWithMessage makes: the envelope, its
// message and, in a block with room for it, the stream that message's
// TakeStream hands out first. Each ends (its destructor runs) at its own
// last release, and the block is freed by the last of these ends, on
// whichever thread that is.
struct EnvelopeBlock;
void end_in_block(EnvelopeBlock* block);

template <class Object>
class InBlock : public Object {
public:
    explicit InBlock(EnvelopeBlock* block) : m_block(block) {}
    int32_t Destroy() override
    {
        EnvelopeBlock* block = m_block;
        this->~InBlock();
        end_in_block(block);
        return 0;
    }

protected:
    EnvelopeBlock* m_block;
};

// The message of a block: its first stream taken goes into the block's room.
class MessageInBlock final : public InBlock<btkMessage> {
public:
    using InBlock::InBlock;

protected:
    btkMemStream* NewBodyStream() override;
};

// A memory stream in a block's room: its last release deletes it as it
// deletes any memory stream, and the delete hands the room back to the
// block.
class StreamInBlock final : public btkMemStream {
public:
    static void operator delete(void* stream);
};

struct EnvelopeBlock {
    std::atomic<int32_t> living; // objects of the block not ended yet
    // The room for a stream is there and was not taken yet; only the
    // message's holder looks, and once taken it is not used again.
    bool stream_room;
    alignas(InBlock<btkMsgEnvelopeImpl>) unsigned char envelope[sizeof(InBlock<btkMsgEnvelopeImpl>)];
    alignas(MessageInBlock) unsigned char message[sizeof(MessageInBlock)];
    // Last: a block made without the room ends before it.
    alignas(StreamInBlock) unsigned char stream[sizeof(StreamInBlock)];
};

// The block is made unfilled: the counts are set, and each object's
// constructor sets every field it reads.
static_assert(alignof(EnvelopeBlock) <= 8, "the memory manager's blocks are 8-byte aligned");

void end_in_block(EnvelopeBlock* block)
{
    if (block->living.fetch_sub(1, std::memory_order_acq_rel) == 1)
        btk_free(block);
}

btkMemStream* MessageInBlock::NewBodyStream()
{
    if (!m_block->stream_room)
        return btkMessage::NewBodyStream();
    m_block->stream_room = false;
    // The message is alive: the count cannot reach 0 meanwhile.
    m_block->living.fetch_add(1, std::memory_order_relaxed);
    return new (m_block->stream) StreamInBlock();
}

void StreamInBlock::operator delete(void* stream)
{
    auto* room = static_cast<unsigned char*>(stream);
    end_in_block(reinterpret_cast<EnvelopeBlock*>(room - offsetof(EnvelopeBlock, stream)));
}

} // namespace

btkMsgEnvelopeImpl* btkMsgEnvelopeImpl::NewWithMessage(btkMessage** message, BlockRoom room)
{
    *message = nullptr;
    const bool with_stream = room == BlockRoom::MESSAGE_AND_STREAM;
    void* memory = btk_malloc_unfilled(with_stream ? sizeof(EnvelopeBlock) : offsetof(EnvelopeBlock, stream));
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) EnvelopeBlock;
    block->living.store(2, std::memory_order_relaxed);
    block->stream_room = with_stream;
    btkMsgEnvelopeImpl* envelope = new (block->envelope) InBlock<btkMsgEnvelopeImpl>(block);
    btkMessage* body = new (block->message) MessageInBlock(block);
    envelope->m_message = body;
    *message = body;
    return envelope;
}

void btkMsgEnvelopeImpl::PrefetchBlock() const
{
    // The envelope is the block's first object: the rest of the block
    // follows it (for an envelope made alone, the lines after it are only
    // fetched in vain).
    constexpr size_t CACHE_LINE = 64;
    const auto* from = reinterpret_cast<const char*>(this);
    for (size_t at = 0; at < sizeof(EnvelopeBlock) - offsetof(EnvelopeBlock, envelope); at += CACHE_LINE)
        __builtin_prefetch(from + at, 1);
}

btkMsgTransport* btkMsgEnvelopeImpl::GetTransport()
{
    return btk_msg_transport();
}

const char* btkMsgEnvelopeImpl::GetReceiverId(btkString* out)
{
    if (btkMsgPeer* receiver = m_receiver.Current(); receiver != nullptr)
        return receiver->GetPeerId(out);
    if (out != nullptr)
        *out = "";
    return "";
}

const char* btkMsgEnvelopeImpl::GetSenderId(btkString* out)
{
    if (btkMsgPeer* sender = m_sender.Current(); sender != nullptr)
        return sender->GetPeerId(out);
    if (out != nullptr)
        *out = "";
    return "";
}

uint8_t* btkMsgEnvelopeImpl::GetReceiverUuid(uint8_t* out)
{
    // The uuid is kept in the peer once parsed: in the envelope's own.
    if (btkMsgPeer* receiver = Receiver(); receiver != nullptr)
        return receiver->GetUuid(out);
    if (out != nullptr)
        std::memset(out, 0, BTK_UUID_SIZE);
    return out;
}

uint8_t* btkMsgEnvelopeImpl::GetSenderUuid(uint8_t* out)
{
    if (btkMsgPeer* sender = Sender(); sender != nullptr)
        return sender->GetUuid(out);
    if (out != nullptr)
        std::memset(out, 0, BTK_UUID_SIZE);
    return out;
}

void btkMsgEnvelopeImpl::PeerSlot::Keep(btkMsgPeer* kept, bool is_shared)
{
    if (peer != nullptr)
        peer->Release();
    // The envelope's setters and its end run on the thread that holds it,
    // never beside Own: a plain look spares the locked exchange when, as
    // nearly always, no copy was made.
    if (btkMsgPeer* copy = own.load(std::memory_order_acquire); copy != nullptr) {
        own.store(nullptr, std::memory_order_relaxed);
        copy->Release();
    }
    peer = kept;
    shared = is_shared && kept != nullptr;
}

btkMsgPeer* btkMsgEnvelopeImpl::PeerSlot::Own()
{
    if (!shared)
        return peer;
    if (btkMsgPeer* copy = own.load(std::memory_order_acquire); copy != nullptr)
        return copy;
    btkMsgPeer* copy = peer->Clone();
    if (copy == nullptr)
        return nullptr;
    // Two threads asking at once: the first copy made stays.
    btkMsgPeer* expected = nullptr;
    if (own.compare_exchange_strong(expected, copy, std::memory_order_acq_rel))
        return copy;
    copy->Release();
    return expected;
}

bool btkMsgEnvelopeImpl::PeerSlot::Set(btkMsgPeer* given, bool copy)
{
    btkMsgPeer* kept = nullptr;
    if (given != nullptr && copy) {
        kept = given->Clone();
        if (kept == nullptr)
            return false;
    } else if (given != nullptr) {
        given->AddRef();
        kept = given;
    }
    Keep(kept, false);
    return true;
}

bool btkMsgEnvelopeImpl::SetReceiver(btkMsgPeer* peer, bool copy)
{
    return m_receiver.Set(peer, copy);
}

bool btkMsgEnvelopeImpl::SetSender(btkMsgPeer* peer, bool copy)
{
    return m_sender.Set(peer, copy);
}

void btkMsgEnvelopeImpl::ShareReceiver(btkMsgPeer* unchanging)
{
    if (unchanging != nullptr)
        unchanging->AddRef();
    m_receiver.Keep(unchanging, true);
}

void btkMsgEnvelopeImpl::ShareSender(btkMsgPeer* unchanging)
{
    if (unchanging != nullptr)
        unchanging->AddRef();
    m_sender.Keep(unchanging, true);
}

bool btkMsgEnvelopeImpl::MakeReply(btkMsgEnvelope** out)
{
    if (out == nullptr)
        return false;
    auto* reply = new (std::nothrow) btkMsgEnvelopeImpl();
    if (reply == nullptr)
        return false;
    (void)reply->SetReceiver(Sender(), false);
    reply->m_reply_to = m_sequence;
    reply->m_tag_a_echo = m_tag_a;
    reply->m_tag_b_echo = m_tag_b;
    *out = reply;
    return true;
}

int64_t btkMsgEnvelopeImpl::GetBodySize()
{
    if (m_jumbo_key.Length() != 0)
        return m_jumbo_size;
    return m_message != nullptr ? int64_t(m_message->Size()) : 0;
}

int32_t btkMsgEnvelopeImpl::SetMessage(btkMessage* message)
{
    if (message == nullptr)
        return E_INVALID_ARG;
    message->AddRef(); // before the clear, which may release the same message
    ClearBody();
    m_message = message;
    return E_OK;
}

int32_t btkMsgEnvelopeImpl::TakeMessage(btkMessage** out)
{
    if (out != nullptr) {
        if (*out != nullptr)
            return E_INVALID_ARG;
        *out = m_message;
        m_message = nullptr;
    }
    ClearBody();
    return E_OK;
}

void btkMsgEnvelopeImpl::ClearBody()
{
    m_jumbo_key = btkString::MakeEmpty();
    m_jumbo_size = 0;
    if (m_message != nullptr)
        m_message->Release();
    m_message = nullptr;
}

int32_t btkMsgEnvelopeImpl::SetExtraData(const void* data, int32_t size)
{
    return btk_msg_copy_block(data, size, &m_extra, &m_extra_length);
}

namespace {

// A peer block: its length, then an int32 and the peer's wire form.
int32_t write_peer_block(btkOStream& header, btkMsgPeer* peer)
{
    if (peer == nullptr) {
        header.WriteInt32(-1);
        return E_OK;
    }
    char bytes[PEER_ROOM];
    ArrayStream in_place(btkStreamView::Side::Write, bytes, PEER_ROOM);
    in_place.Stream().WriteInt32(0);
    int32_t rc = peer->WriteTo(&in_place.Stream());
    if (in_place.Good()) {
        if (rc != E_OK)
            return rc;
        header.WriteInt32(in_place.Produced());
        header.Write(bytes, in_place.Produced());
        return E_OK;
    }
    // Too large for the array.
    btkMemStream block;
    if (!block.Open(1024, btkXDRSerializer::Instance()))
        return E_NO_MEMORY;
    block.WriteInt32(0);
    rc = peer->WriteTo(&block);
    if (rc != E_OK)
        return rc;
    block.Flush();
    header.WriteInt32(int32_t(block.Size()));
    header.CopyFrom(block);
    return E_OK;
}

} // namespace

void btkMsgEnvelopeImpl::decode_fixed_part(const unsigned char* fixed, uint8_t* jumbo, uint8_t* argument)
{
    const unsigned char* field = fixed + 4;
    const auto wide = [&field] {
        const uint64_t value = btk_msg_get_wire(field, 8);
        field += 8;
        return value;
    };
    m_header_word = int16_t(uint16_t(btk_msg_get_wire(field, 2)));
    field += 2;
    m_sequence = wide();
    m_reply_to = wide();
    m_tag_a = wide();
    m_tag_a_echo = wide();
    m_tag_b = wide();
    m_tag_b_echo = wide();
    m_reserved1 = wide();
    m_reserved2 = wide();
    field += 4 * RESERVED_WORDS;
    m_control_flag = field[0];
    m_control_code = field[1];
    *jumbo = field[2];
    *argument = field[3];
}

void btkMsgEnvelopeImpl::encode_fixed_part(unsigned char* fixed, bool jumbo) const
{
    unsigned char* at = btk_msg_put_wire(fixed, 0, 4);
    at = btk_msg_put_wire(at, uint16_t(m_header_word), 2);
    for (uint64_t value : {m_sequence, m_reply_to, m_tag_a, m_tag_a_echo, m_tag_b, m_tag_b_echo, m_reserved1,
                           m_reserved2})
        at = btk_msg_put_wire(at, value, 8);
    std::memset(at, 0, 4 * RESERVED_WORDS);
    at += 4 * RESERVED_WORDS;
    *at++ = m_control_flag;
    *at++ = m_control_code;
    *at++ = jumbo ? 1 : 0;
    *at = m_control_argument ? 1 : 0;
}

int32_t btkMsgEnvelopeImpl::write_header(btkOStream& header, bool jumbo)
{
    // The fixed part is encoded here and written at once.
    unsigned char fixed[FIXED_HEADER];
    encode_fixed_part(fixed, jumbo);
    header.Write(fixed, FIXED_HEADER);
    for (btkMsgPeer* peer : {m_sender.Current(), m_receiver.Current()}) {
        if (header.StateOf() != 0)
            return E_NO_MEMORY;
        const int32_t rc = write_peer_block(header, peer);
        if (rc != E_OK)
            return rc;
    }
    return header.StateOf() != 0 ? E_NO_MEMORY : E_OK;
}

int btkMsgEnvelopeImpl::encode_plain_header(unsigned char* bytes, int room, bool jumbo) const
{
    if (room < FIXED_HEADER)
        return -1;
    encode_fixed_part(bytes, jumbo);
    int at = FIXED_HEADER;
    for (btkMsgPeer* peer : {m_sender.Current(), m_receiver.Current()}) {
        if (room - at < 8)
            return -1;
        if (peer == nullptr) {
            (void)btk_msg_put_wire(bytes + at, uint32_t(-1), 4);
            at += 4;
            continue;
        }
        // The block: its length, a zero word and the peer's form.
        const int32_t form = peer->WritePlainForm(bytes + at + 8, room - at - 8);
        if (form < 0)
            return -1;
        (void)btk_msg_put_wire(bytes + at, uint32_t(form + 4), 4);
        (void)btk_msg_put_wire(bytes + at + 4, 0, 4);
        at += 8 + form;
    }
    return at;
}

int32_t btkMsgEnvelopeImpl::WriteTo(btkOStream* output)
{
    if (output == nullptr)
        return E_INVALID_ARG;
    if (output->StateOf() != 0)
        return (output->StateOf() & BTK_STREAM_EOF) != 0 ? E_STREAM_CLOSED : E_BAD_STREAM_STATE;
    const bool jumbo = m_jumbo_key.Length() != 0;

    // The header is made before the frame's lengths are written: at once in
    // an array on the stack when both peers are plain, else through a stream
    // over that array, or in memory when it does not fit. A plain header
    // leaves room around it for the words before and after it, which an
    // output that lays integers out most significant first (as the wire
    // does) takes in the same write as the header.
    char bytes[HEADER_ROOM];
    auto* framed = reinterpret_cast<unsigned char*>(bytes);
    const int plain = encode_plain_header(framed + FRAME_LEAD, HEADER_ROOM - FRAME_LEAD - FRAME_TRAIL, jumbo);
    if (plain >= 0 && m_extra == nullptr && !jumbo && output->Serializer() != nullptr &&
        output->Serializer()->IntegerLayout() == btkIntegerLayout::MOST_FIRST) {
        const int64_t body = GetBodySize();
        (void)btk_msg_put_wire(framed, uint32_t(plain + body + 16), 4);
        (void)btk_msg_put_wire(framed + 4, uint32_t(plain + 4), 4);
        (void)btk_msg_put_wire(framed + FRAME_LEAD + plain, uint32_t(-1), 4);
        (void)btk_msg_put_wire(framed + FRAME_LEAD + plain + 4, uint32_t(body), 4);
        output->Write(bytes, FRAME_LEAD + plain + FRAME_TRAIL);
        return end_frame(output, m_message);
    }
    if (plain >= 0)
        return write_frame(output, bytes + FRAME_LEAD, plain, nullptr, jumbo);
    ArrayStream in_place(btkStreamView::Side::Write, bytes, HEADER_ROOM);
    btkMemStream in_memory;
    int32_t written = write_header(in_place.Stream(), jumbo);
    const bool fits = in_place.Good();
    if (fits && written != E_OK)
        return written;
    if (!fits) {
        if (!in_memory.Open(1024, btkXDRSerializer::Instance()))
            return E_NO_MEMORY;
        written = write_header(in_memory, jumbo);
        if (written != E_OK)
            return written;
        in_memory.Flush();
    }
    return fits ? write_frame(output, bytes, in_place.Produced(), nullptr, jumbo)
                : write_frame(output, nullptr, in_memory.Size(), &in_memory, jumbo);
}

int32_t btkMsgEnvelopeImpl::write_frame(btkOStream* output, const char* header, int64_t h, btkMemStream* in_memory,
                                        bool jumbo)
{
    const int64_t x = m_extra != nullptr ? m_extra_length : 0;
    const int64_t tail = jumbo ? int64_t(m_jumbo_key.Length()) + 20 : GetBodySize() + 16;
    output->WriteInt32(int32_t(h + x + tail));
    output->WriteInt32(int32_t(h + 4 + x));
    if (in_memory == nullptr)
        output->Write(header, int(h));
    else
        output->CopyFrom(*in_memory);

    if (m_extra != nullptr) {
        output->WriteInt32(m_extra_length);
        if (output->StateOf() == 0 && m_extra_length != 0)
            output->Write(m_extra, m_extra_length);
    } else {
        output->WriteInt32(-1);
    }
    if (jumbo) {
        output->WriteInt32(m_jumbo_size);
        output->WriteString(m_jumbo_key);
        return end_frame(output, nullptr);
    }
    output->WriteInt32(int32_t(GetBodySize()));
    return end_frame(output, m_message);
}

int32_t btkMsgEnvelopeImpl::end_frame(btkOStream* output, btkMessage* body)
{
    const int32_t rc = body != nullptr ? body->WriteTo(output) : E_OK;
    output->WriteInt32(0);
    if (output->StateOf() != 0)
        return E_IO_FAILURE;
    output->Flush();
    if (output->StateOf() != 0)
        return E_IO_FAILURE;
    return rc;
}
