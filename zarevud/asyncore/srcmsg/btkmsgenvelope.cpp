// Envelopes and their frame: T, R, the header block with both peer blocks,
// the extra data, the body (or the jumbo size and key) and a zero trailer.
#include "zarevud/asyncore/srcmsg/btkmsgenvelope.h"

#include <cstring>
#include <new>

#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

constexpr int32_t RESERVED_WORDS = 12;

void write_wide(btkOStream& out, uint64_t value)
{
    out.WriteInt32(int32_t(uint32_t(value >> 32)));
    out.WriteInt32(int32_t(uint32_t(value)));
}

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
    bool Int16(int16_t& value)
    {
        if (!Take(2))
            return false;
        m_in->ReadInt16(value);
        return Good();
    }
    bool Byte(uint8_t& value)
    {
        if (!Take(1))
            return false;
        m_in->ReadByte(value);
        return Good();
    }
    bool Wide(uint64_t& value)
    {
        int32_t high = 0;
        int32_t low = 0;
        if (!Int32(high) || !Int32(low))
            return false;
        value = (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
        return true;
    }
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

// A peer block of the header: its length n (counted), then n bytes holding
// an int32 and the peer's wire form. False stops the reading.
bool read_peer_block(FrameReader& reader, btkMsgPeer** out)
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
    // read past it; the copy grows as its bytes arrive.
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

btkMsgEnvelopeImpl::btkMsgEnvelopeImpl(btkIStream* input)
{
    if (input != nullptr && input->StateOf() == 0)
        read_frame(input);
}

btkMsgEnvelopeImpl::~btkMsgEnvelopeImpl()
{
    if (m_sender != nullptr)
        m_sender->Release();
    if (m_receiver != nullptr)
        m_receiver->Release();
    if (m_message != nullptr)
        m_message->Release();
    btk_free(m_extra);
}

void btkMsgEnvelopeImpl::read_frame(btkIStream* input)
{
    FrameReader reader(input);
    if (!reader.Begin())
        return;
    int32_t discard = 0;
    uint8_t jumbo = 0;
    uint8_t argument = 0;
    bool ok = reader.Int32(discard) && reader.Int32(discard) && reader.Int16(m_header_word) &&
              reader.Wide(m_sequence) && reader.Wide(m_reply_to) && reader.Wide(m_tag_a) &&
              reader.Wide(m_tag_a_echo) && reader.Wide(m_tag_b) && reader.Wide(m_tag_b_echo) &&
              reader.Wide(m_reserved1) && reader.Wide(m_reserved2);
    for (int32_t i = 0; ok && i < RESERVED_WORDS; ++i)
        ok = reader.Int32(discard);
    ok = ok && reader.Byte(m_control_flag) && reader.Byte(m_control_code) && reader.Byte(jumbo) &&
         reader.Byte(argument);
    if (ok)
        m_control_argument = argument != 0;
    ok = ok && read_peer_block(reader, &m_sender) && read_peer_block(reader, &m_receiver);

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

btkMsgTransport* btkMsgEnvelopeImpl::GetTransport()
{
    return btk_msg_transport();
}

const char* btkMsgEnvelopeImpl::GetReceiverId(btkString* out)
{
    if (m_receiver != nullptr)
        return m_receiver->GetPeerId(out);
    if (out != nullptr)
        *out = "";
    return "";
}

const char* btkMsgEnvelopeImpl::GetSenderId(btkString* out)
{
    if (m_sender != nullptr)
        return m_sender->GetPeerId(out);
    if (out != nullptr)
        *out = "";
    return "";
}

uint8_t* btkMsgEnvelopeImpl::GetReceiverUuid(uint8_t* out)
{
    if (m_receiver != nullptr)
        return m_receiver->GetUuid(out);
    if (out != nullptr)
        std::memset(out, 0, BTK_UUID_SIZE);
    return out;
}

uint8_t* btkMsgEnvelopeImpl::GetSenderUuid(uint8_t* out)
{
    if (m_sender != nullptr)
        return m_sender->GetUuid(out);
    if (out != nullptr)
        std::memset(out, 0, BTK_UUID_SIZE);
    return out;
}

namespace {

bool keep_peer(btkMsgPeer** slot, btkMsgPeer* peer, bool copy)
{
    btkMsgPeer* kept = nullptr;
    if (peer != nullptr && copy) {
        kept = peer->Clone();
        if (kept == nullptr)
            return false;
    } else if (peer != nullptr) {
        peer->AddRef();
        kept = peer;
    }
    if (*slot != nullptr)
        (*slot)->Release();
    *slot = kept;
    return true;
}

} // namespace

bool btkMsgEnvelopeImpl::SetReceiver(btkMsgPeer* peer, bool copy)
{
    return keep_peer(&m_receiver, peer, copy);
}

bool btkMsgEnvelopeImpl::SetSender(btkMsgPeer* peer, bool copy)
{
    return keep_peer(&m_sender, peer, copy);
}

bool btkMsgEnvelopeImpl::MakeReply(btkMsgEnvelope** out)
{
    if (out == nullptr)
        return false;
    auto* reply = new (std::nothrow) btkMsgEnvelopeImpl();
    if (reply == nullptr)
        return false;
    (void)reply->SetReceiver(m_sender, false);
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

int32_t btkMsgEnvelopeImpl::WriteTo(btkOStream* output)
{
    if (output == nullptr)
        return E_INVALID_ARG;
    if (output->StateOf() != 0)
        return (output->StateOf() & BTK_STREAM_EOF) != 0 ? E_STREAM_CLOSED : E_BAD_STREAM_STATE;
    const bool jumbo = m_jumbo_key.Length() != 0;

    btkMemStream header;
    if (!header.Open(1024, btkXDRSerializer::Instance()))
        return E_NO_MEMORY;
    header.WriteInt32(0);
    header.WriteInt16(m_header_word);
    for (uint64_t value : {m_sequence, m_reply_to, m_tag_a, m_tag_a_echo, m_tag_b, m_tag_b_echo, m_reserved1,
                           m_reserved2})
        write_wide(header, value);
    for (int32_t i = 0; i < RESERVED_WORDS; ++i)
        header.WriteInt32(0);
    header.WriteByte(m_control_flag);
    header.WriteByte(m_control_code);
    header.WriteByte(jumbo ? 1 : 0);
    header.WriteByte(m_control_argument ? 1 : 0);
    if (header.StateOf() != 0)
        return E_NO_MEMORY;

    for (btkMsgPeer* peer : {m_sender, m_receiver}) {
        if (peer == nullptr) {
            header.WriteInt32(-1);
            continue;
        }
        btkMemStream block;
        if (!block.Open(1024, btkXDRSerializer::Instance()))
            return E_NO_MEMORY;
        block.WriteInt32(0);
        const int32_t rc = peer->WriteTo(&block);
        if (rc != E_OK)
            return rc;
        block.Flush();
        header.WriteInt32(int32_t(block.Size()));
        header.CopyFrom(block);
        if (header.StateOf() != 0)
            return E_NO_MEMORY;
    }
    header.Flush();
    const int64_t h = header.Size();
    const int64_t x = m_extra != nullptr ? m_extra_length : 0;
    const int64_t tail = jumbo ? int64_t(m_jumbo_key.Length()) + 20 : GetBodySize() + 16;
    output->WriteInt32(int32_t(h + x + tail));
    output->WriteInt32(int32_t(h + 4 + x));
    output->CopyFrom(header);

    if (m_extra != nullptr) {
        output->WriteInt32(m_extra_length);
        if (output->StateOf() == 0 && m_extra_length != 0)
            output->Write(m_extra, m_extra_length);
    } else {
        output->WriteInt32(-1);
    }
    int32_t rc = E_OK;
    if (jumbo) {
        output->WriteInt32(m_jumbo_size);
        output->WriteString(m_jumbo_key);
    } else {
        output->WriteInt32(int32_t(GetBodySize()));
        if (m_message != nullptr)
            rc = m_message->WriteTo(output);
    }
    output->WriteInt32(0);
    if (output->StateOf() != 0)
        return E_IO_FAILURE;
    output->Flush();
    if (output->StateOf() != 0)
        return E_IO_FAILURE;
    return rc;
}
