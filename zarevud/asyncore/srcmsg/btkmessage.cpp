// Message bodies, peers and their wire form.
#include "zarevud/asyncore/srcmsg/btkmessage.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

std::atomic<btkMsgTransport*> s_transport{nullptr};

// The body buffer's chunks: a body of known size gets chunks of its own
// size rounded up to BODY_STEP bytes, from BODY_STEP to BODY_CHUNK_MAX (each
// chunk is zero-filled when made: a small body pays only for its size, a
// large one is made of few chunks); a body of unknown size chunks of
// BODY_CHUNK.
constexpr int64_t BODY_CHUNK = 1024;
constexpr int64_t BODY_STEP = 64;
constexpr int64_t BODY_CHUNK_MAX = 65536;

int64_t body_chunk(uint64_t count)
{
    if (count == BTK_MSG_ALL)
        return BODY_CHUNK;
    if (count >= uint64_t(BODY_CHUNK_MAX))
        return BODY_CHUNK_MAX;
    return std::max<int64_t>((int64_t(count) + BODY_STEP - 1) / BODY_STEP, 1) * BODY_STEP;
}
// Pieces in which a block of a length read from the wire is taken.
constexpr int32_t BLOCK_PIECE = 4096;

// The new memory stream buffer (null: none) as the own buffer (one
// reference) of a body of count bytes; null when memory runs out.
btkMemStream* open_body_buffer(btkMemStream* buffer, uint64_t count)
{
    if (buffer == nullptr)
        return nullptr;
    buffer->AddRef();
    if (!buffer->Open(body_chunk(count), btkBinarySerializer::Instance())) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

btkMemStream* new_body_buffer(uint64_t count)
{
    return open_body_buffer(new (std::nothrow) btkMemStream(), count);
}

} // namespace

btkMsgTransport* btk_msg_transport()
{
    return s_transport.load(std::memory_order_acquire);
}

void btk_msg_transport_publish(btkMsgTransport* transport)
{
    s_transport.store(transport, std::memory_order_release);
}

int32_t btk_msg_read_block(btkIStream* input, int32_t length, uint8_t** out)
{
    *out = nullptr;
    if (length <= 0)
        return E_OK;
    // The block grows with the bytes that arrive, so a length the data does
    // not hold costs no large allocation.
    uint8_t* block = nullptr;
    int32_t got = 0;
    while (got < length) {
        const int32_t piece = length - got < BLOCK_PIECE ? length - got : BLOCK_PIECE;
        auto* grown = static_cast<uint8_t*>(btk_realloc(block, size_t(got) + size_t(piece)));
        if (grown == nullptr) {
            btk_free(block);
            return E_NO_MEMORY;
        }
        block = grown;
        const int n = input->Read(block + got, piece);
        if (n <= 0 || input->StateOf() != 0) {
            btk_free(block);
            input->SetState(BTK_STREAM_EOF);
            return E_IO_FAILURE;
        }
        got += n;
    }
    *out = block;
    return E_OK;
}

int32_t btk_msg_copy_block(const void* data, int32_t size, uint8_t** block, int32_t* length)
{
    btk_free(*block);
    *block = nullptr;
    *length = 0;
    if (data == nullptr || size <= 0)
        return E_OK;
    *block = static_cast<uint8_t*>(btk_malloc(size_t(size)));
    if (*block == nullptr)
        return E_NO_MEMORY;
    std::memcpy(*block, data, size_t(size));
    *length = size;
    return E_OK;
}

// ---- btkMessage ---------------------------------------------------------------------------

btkMessage::btkMessage(btkIStream* input, uint64_t count)
{
    (void)Load(input, count);
}

btkMessage::~btkMessage()
{
    Reset();
}

int32_t btkMessage::Load(btkIStream* input, uint64_t count)
{
    if (input == nullptr)
        return E_INVALID_ARG;
    Reset();
    if (count <= SMALL_BODY)
        return load_small(input, count);
    btkMemStream* buffer = new_body_buffer(count);
    if (buffer == nullptr)
        return E_NO_MEMORY;
    const int64_t wanted = count > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(count);
    // A body in memory keeps the source's whole chunks, shared until either
    // side writes into one, rather than a copy of them; the rest is copied.
    int64_t shared = 0;
    if (btkMemoryBuf* source = btk_raw_memory_input(input); source != nullptr && input->StateOf() == 0)
        shared = buffer->Buffer()->ShareFrom(*source, wanted);
    int64_t copied = 0;
    int32_t rc = btkOStream::CopyStream(buffer, input, wanted - shared, &copied);
    copied += shared;
    if (rc == E_OK && count != BTK_MSG_ALL && uint64_t(copied) != count)
        rc = E_PREMATURELY_ENDED;
    if (rc != E_OK) {
        buffer->Release();
        return rc;
    }
    m_own = buffer;
    m_body = buffer;
    m_size = uint64_t(copied);
    return E_OK;
}

namespace {

// A chunk record of the memory stream a body of count bytes (1 to
// SMALL_BODY) makes: its bytes, of which those after the body's are zero, so
// that the stream can take the record as its first chunk as it stands; null
// when memory runs out.
uint8_t* new_chunk_record(uint64_t count)
{
    const auto chunk = size_t(body_chunk(count));
    auto* record = static_cast<uint64_t*>(btk_malloc_unfilled(sizeof(uint64_t) + chunk));
    if (record == nullptr)
        return nullptr;
    *record = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(record + 1);
    if (chunk != count)
        std::memset(bytes + count, 0, chunk - size_t(count));
    return bytes;
}

uint64_t* record_of(uint8_t* bytes)
{
    return reinterpret_cast<uint64_t*>(bytes) - 1;
}

} // namespace

uint8_t* btkMessage::small_room(uint64_t count)
{
    return count <= INLINE_BODY ? m_inline : new_chunk_record(count);
}

void btkMessage::let_go_room(uint8_t* room)
{
    if (room != nullptr && room != m_inline)
        btk_free(record_of(room));
}

int32_t btkMessage::load_small(btkIStream* input, uint64_t count)
{
    // Read as the copy into a memory stream reads: a stream that is not good
    // is refused, and the bytes are asked for until they are all there or
    // the stream ends or fails.
    if (input->IsBad())
        return E_STREAM_CLOSED;
    uint8_t* bytes = nullptr;
    if (count != 0) {
        bytes = small_room(count);
        if (bytes == nullptr)
            return E_NO_MEMORY;
    }
    uint64_t got = 0;
    while (got < count) {
        const int want = int(count - got);
        const int n = input->Read(bytes + got, want);
        got += uint64_t(n);
        if (n == want || (input->StateOf() & BTK_STREAM_EOF) != 0)
            break;
        if (input->StateOf() != 0) {
            let_go_room(bytes);
            return E_IO_FAILURE;
        }
    }
    if (got != count) {
        let_go_room(bytes);
        return E_PREMATURELY_ENDED;
    }
    m_small = bytes;
    m_small_held = true;
    m_size = count;
    return E_OK;
}

int32_t btkMessage::LoadBytes(const void* bytes, uint64_t count)
{
    if (bytes == nullptr && count != 0)
        return E_INVALID_ARG;
    Reset();
    if (count > uint64_t(INT32_MAX))
        return E_INVALID_ARG;
    if (count <= SMALL_BODY) {
        if (count != 0) {
            m_small = small_room(count);
            if (m_small == nullptr)
                return E_NO_MEMORY;
            std::memcpy(m_small, bytes, size_t(count));
        }
        m_small_held = true;
        m_size = count;
        return E_OK;
    }
    btkMemStream* buffer = new_body_buffer(count);
    if (buffer == nullptr)
        return E_NO_MEMORY;
    buffer->Write(bytes, int(count));
    if (buffer->StateOf() != 0) {
        buffer->Release();
        return E_NO_MEMORY;
    }
    m_own = buffer;
    m_body = buffer;
    m_size = count;
    return E_OK;
}

btkMemStream* btkMessage::NewBodyStream()
{
    return new (std::nothrow) btkMemStream();
}

btkMemStream* btkMessage::take_small_stream()
{
    btkMemStream* buffer = open_body_buffer(NewBodyStream(), m_size);
    if (buffer == nullptr)
        return nullptr;
    if (m_size != 0) {
        // The bytes become the stream's first chunk: the allocated room
        // itself, or a copy of the bytes the message holds in itself.
        const bool allocated = m_small != m_inline;
        uint8_t* room = allocated ? m_small : new_chunk_record(m_size);
        if (room != nullptr && !allocated)
            std::memcpy(room, m_small, size_t(m_size));
        if (room == nullptr || !buffer->Buffer()->Adopt(record_of(room), int64_t(m_size))) {
            if (!allocated)
                let_go_room(room);
            buffer->Release();
            return nullptr;
        }
        if (allocated)
            m_small = nullptr;
    }
    if (m_small_read != 0)
        buffer->Seek(int64_t(m_small_read), std::ios_base::in);
    if (buffer->StateOf() != 0) {
        // Not met in practice (a seek inside the bytes just placed), but the
        // stream may hold the bytes by now: the body goes with it.
        buffer->Release();
        if (m_small == nullptr && m_size != 0)
            Reset();
        return nullptr;
    }
    if (m_small_ended)
        buffer->SetState(BTK_STREAM_EOF);
    return buffer;
}

int32_t btkMessage::SetStream(btkIStream* input, uint64_t count)
{
    if (count == BTK_MSG_ALL)
        return Load(input, count);
    if (input == nullptr)
        return E_INVALID_ARG;
    Reset();
    if (count != 0) {
        input->AddRef();
        m_body = input;
    }
    m_size = count;
    return E_OK;
}

int32_t btkMessage::TakeStream(btkIStream** out)
{
    if (out == nullptr)
        return E_INVALID_ARG;
    btkIStream* body = m_body;
    if (m_small_held) {
        body = take_small_stream();
        if (body == nullptr)
            return E_NO_MEMORY;
    }
    if (*out != nullptr)
        (*out)->Release();
    // The handed-out reference is the own buffer's, when the body is one.
    m_body = nullptr;
    Reset();
    *out = body;
    return E_OK;
}

void btkMessage::Reset()
{
    // The own buffer and its input side are one object with one reference.
    if (m_body != nullptr)
        m_body->Release();
    m_body = nullptr;
    m_own = nullptr;
    m_size = 0;
    let_go_room(m_small);
    m_small = nullptr;
    m_small_read = 0;
    m_small_held = false;
    m_small_ended = false;
}

int32_t btkMessage::WriteTo(btkOStream* output)
{
    if ((m_body == nullptr && !m_small_held) || m_size == 0)
        return E_OK;
    if (output == nullptr)
        return E_INVALID_ARG;
    if (output->StateOf() != 0)
        return E_IO_FAILURE;
    if (!m_small_held) {
        output->CopyFrom(*m_body);
    } else if (output->Serializer() != nullptr && output->OutputBuffer() != nullptr) {
        // What the copy from the body's stream does: the bytes not read yet
        // go out, and once they have, the stream finds its end.
        output->Write(m_small + m_small_read, int(m_size - m_small_read));
        m_small_read = m_size;
        if (output->StateOf() == 0)
            m_small_ended = true;
    }
    return output->StateOf() != 0 ? E_IO_FAILURE : E_OK;
}

// ---- btkMsgPeer ---------------------------------------------------------------------------

btkMsgPeer::~btkMsgPeer()
{
    release_endpoints();
    btk_free(m_data);
    btk_free(m_form);
}

void btkMsgPeer::release_endpoints()
{
    for (int32_t i = 0; i < m_endpoint_count; ++i)
        m_endpoints[i]->Release();
    btk_free(static_cast<void*>(m_endpoints));
    m_endpoints = nullptr;
    m_endpoint_count = 0;
    m_endpoint_capacity = 0;
}

btkMsgTransport* btkMsgPeer::GetTransport()
{
    return btk_msg_transport();
}

void btkMsgPeer::set_address(const btkString& address)
{
    ++m_changes;
    m_address = address;
    if (m_address.Length() == 0) {
        m_peer_id_offset = -1;
        return;
    }
    const char* text = m_address.Text();
    const char* slash = std::strrchr(text, '/');
    m_peer_id_offset = slash != nullptr ? int32_t(slash + 1 - text) : 0;
}

bool btkMsgPeer::FormatAddress(const char* scheme, const char* device, const char* instance, const char* peer)
{
    char text[BTK_MSG_ADDRESS_BOUND];
    const int n = std::snprintf(text, sizeof text, "%s://%s/%s/%s", scheme != nullptr ? scheme : "",
                                device != nullptr ? device : "", instance != nullptr ? instance : "",
                                peer != nullptr ? peer : "");
    if (n <= 0)
        return false;
    set_address(btkString(text));
    return true;
}

const char* btkMsgPeer::GetPeerId(btkString* out)
{
    const char* id = m_peer_id_offset < 0 ? "" : m_address.Text() + m_peer_id_offset;
    if (out != nullptr)
        *out = id;
    return id;
}

uint8_t* btkMsgPeer::GetUuid(uint8_t* out)
{
    if (!m_uuid_known) {
        // A failed parse keeps the nil value and is not tried again.
        uint8_t parsed[BTK_UUID_SIZE];
        if (btkUuid_FromText(parsed, GetPeerId(), BTK_UUID_TERMINATED, nullptr, BTK_UUID_FORM_COMPACT) == E_OK)
            std::memcpy(m_uuid, parsed, sizeof m_uuid);
        m_uuid_known = 1;
    }
    if (out != nullptr)
        std::memcpy(out, m_uuid, sizeof m_uuid);
    return out;
}

int32_t btkMsgPeer::CheckObject(const void* object)
{
    return object == nullptr ? E_INVALID_ARG : E_OK;
}

bool btkMsgPeer::AddEndpoint(btkCommEndpoint* endpoint)
{
    if (endpoint == nullptr)
        return false;
    if (m_endpoint_count == m_endpoint_capacity) {
        const int32_t capacity = m_endpoint_capacity == 0 ? 4 : m_endpoint_capacity * 2;
        auto* grown = static_cast<btkCommEndpoint**>(
            btk_realloc(static_cast<void*>(m_endpoints), sizeof(btkCommEndpoint*) * size_t(capacity)));
        if (grown == nullptr)
            return false;
        m_endpoints = grown;
        m_endpoint_capacity = capacity;
    }
    m_endpoints[m_endpoint_count++] = endpoint;
    ++m_changes;
    return true;
}

btkCommEndpoint* btkMsgPeer::Endpoint(int32_t index) const
{
    return index >= 0 && index < m_endpoint_count ? m_endpoints[index] : nullptr;
}

bool btkMsgPeer::SetData(const void* data, int32_t size)
{
    ++m_changes;
    return btk_msg_copy_block(data, size, &m_data, &m_data_length) == E_OK;
}

btkMsgPeer* btkMsgPeer::Clone()
{
    auto* copy = new (std::nothrow) btkMsgPeer();
    if (copy == nullptr)
        return nullptr;
    copy->m_word_a = m_word_a;
    copy->m_word_b = m_word_b;
    copy->m_name = m_name;
    // The same address, shared, and where its peer id starts.
    copy->m_address = m_address;
    copy->m_peer_id_offset = m_peer_id_offset;
    std::memcpy(copy->m_uuid, m_uuid, sizeof m_uuid);
    copy->m_uuid_known = m_uuid_known;
    if (!copy->SetData(m_data, m_data_length)) {
        copy->Release();
        return nullptr;
    }
    for (int32_t i = 0; i < m_endpoint_count; ++i) {
        btkCommEndpoint* endpoint = m_endpoints[i]->CloneEndpoint();
        if (endpoint == nullptr)
            break;
        if (!copy->AddEndpoint(endpoint)) {
            endpoint->Release();
            break;
        }
    }
    return copy;
}

int32_t btkMsgPeer::WriteTo(btkOStream* output)
{
    if (output == nullptr)
        return E_INVALID_ARG;
    if (output->StateOf() != 0)
        return E_IO_FAILURE;
    output->WriteInt16(m_word_a);
    output->WriteInt16(m_word_b);
    output->WriteString(m_name);
    const btkString address(m_address);
    output->WriteString(address);
    output->WriteInt32(m_endpoint_count);
    int32_t rc = E_OK;
    for (int32_t i = 0; i < m_endpoint_count && rc == E_OK; ++i)
        rc = m_endpoints[i]->Write(output);
    if (rc == E_OK && output->StateOf() == 0) {
        output->WriteInt32(m_data_length);
        if (output->StateOf() == 0 && m_data_length != 0)
            output->Write(m_data, m_data_length);
    }
    return output->StateOf() != 0 ? E_IO_FAILURE : rc;
}

int32_t btkMsgPeer::ReadFrom(btkIStream* input)
{
    if (input == nullptr)
        return E_INVALID_ARG;
    if (input->StateOf() != 0)
        return E_IO_FAILURE;
    int16_t word_a = 0;
    int16_t word_b = 0;
    btkString name;
    btkString address;
    int32_t count = 0;
    input->ReadInt16(word_a).ReadInt16(word_b).ReadWord(name).ReadWord(address).ReadInt32(count);
    if (input->StateOf() != 0)
        return E_IO_FAILURE;
    ++m_changes;
    m_word_a = word_a;
    m_word_b = word_b;
    m_name = name;
    if (address.Length() != 0)
        set_address(address);

    btkMsgPeer read; // collects the endpoints until the whole form is read
    for (int32_t i = 0; i < count; ++i) {
        btkCommEndpoint* endpoint = nullptr;
        const int32_t rc = btk_read_comm_endpoint(&endpoint, input);
        if (rc != E_OK)
            return rc;
        if (!read.AddEndpoint(endpoint)) {
            endpoint->Release();
            return E_NO_MEMORY;
        }
    }
    int32_t length = 0;
    input->ReadInt32(length);
    if (input->StateOf() != 0)
        return E_IO_FAILURE;
    if (length < 0) {
        input->SetState(BTK_STREAM_FAIL);
        return E_IO_FAILURE;
    }
    uint8_t* data = nullptr;
    const int32_t rc = btk_msg_read_block(input, length, &data);
    if (rc != E_OK)
        return rc;
    if (input->StateOf() != 0) {
        btk_free(data);
        return E_IO_FAILURE;
    }
    btk_free(m_data);
    m_data = data;
    m_data_length = data != nullptr ? length : 0;
    release_endpoints();
    m_endpoints = read.m_endpoints;
    m_endpoint_count = read.m_endpoint_count;
    m_endpoint_capacity = read.m_endpoint_capacity;
    read.m_endpoints = nullptr;
    read.m_endpoint_count = 0;
    read.m_endpoint_capacity = 0;
    if (m_endpoint_count < m_endpoint_capacity && m_endpoint_count > 0) {
        auto* trimmed = static_cast<btkCommEndpoint**>(
            btk_realloc(static_cast<void*>(m_endpoints), sizeof(btkCommEndpoint*) * size_t(m_endpoint_count)));
        if (trimmed != nullptr) {
            m_endpoints = trimmed;
            m_endpoint_capacity = m_endpoint_count;
        }
    }
    return E_OK;
}

namespace {

// Fields of a wire form in network byte order, read from memory; a field
// that does not lie wholly before the end stops the reading (false).
class WireFields {
public:
    WireFields(const uint8_t* bytes, int32_t length) : m_at(bytes), m_end(bytes + length) {}

    bool Int16(int16_t& value)
    {
        if (m_end - m_at < 2)
            return false;
        value = int16_t(uint16_t(m_at[0] << 8 | m_at[1]));
        m_at += 2;
        return true;
    }
    bool Int32(int32_t& value)
    {
        if (m_end - m_at < 4)
            return false;
        value = int32_t(uint32_t(m_at[0]) << 24 | uint32_t(m_at[1]) << 16 | uint32_t(m_at[2]) << 8 | m_at[3]);
        m_at += 4;
        return true;
    }
    // A counted text, which ends at its first zero byte as the stream's
    // reading makes it; longer texts than names and addresses take the
    // stream's way.
    bool Text(btkString& value)
    {
        int32_t count = 0;
        if (!Int32(count) || count < 0 || count >= TEXT_ROOM || m_end - m_at < count)
            return false;
        char text[TEXT_ROOM];
        std::memcpy(text, m_at, size_t(count));
        text[count] = 0;
        m_at += count;
        value.AssignText(text);
        return text[0] == 0 || value.Text() != nullptr;
    }
    // count bytes in place (the caller checked count >= 0).
    const uint8_t* Bytes(int32_t count)
    {
        if (m_end - m_at < count)
            return nullptr;
        const uint8_t* bytes = m_at;
        m_at += count;
        return bytes;
    }

private:
    static constexpr int32_t TEXT_ROOM = 256;
    const uint8_t* m_at;
    const uint8_t* m_end;
};

} // namespace

bool btkMsgPeer::ReadPlainForm(const uint8_t* bytes, int32_t length)
{
    WireFields fields(bytes, length);
    int16_t word_a = 0;
    int16_t word_b = 0;
    btkString name;
    btkString address;
    int32_t count = 0;
    int32_t data_length = 0;
    if (!fields.Int16(word_a) || !fields.Int16(word_b) || !fields.Text(name) || !fields.Text(address) ||
        !fields.Int32(count) || count > 0 || !fields.Int32(data_length) || data_length < 0)
        return false;
    const uint8_t* data_bytes = fields.Bytes(data_length);
    if (data_bytes == nullptr)
        return false;
    uint8_t* data = nullptr;
    int32_t kept = 0;
    if (btk_msg_copy_block(data_bytes, data_length, &data, &kept) != E_OK)
        return false;
    ++m_changes;
    m_word_a = word_a;
    m_word_b = word_b;
    m_name = name;
    if (address.Length() != 0)
        set_address(address);
    btk_free(m_data);
    m_data = data;
    m_data_length = kept;
    release_endpoints();
    return true;
}

int32_t btkMsgPeer::WritePlainForm(uint8_t* out, int32_t room) const
{
    if (m_endpoint_count != 0)
        return -1;
    if (m_form != nullptr && m_form_changes == m_changes) {
        if (room < m_form_length)
            return -1;
        std::memcpy(out, m_form, size_t(m_form_length));
        return m_form_length;
    }
    const char* name = m_name.Text() != nullptr ? m_name.Text() : "";
    const char* address = m_address.Text() != nullptr ? m_address.Text() : "";
    const size_t name_length = std::strlen(name);
    const size_t address_length = std::strlen(address);
    const size_t data_length = m_data_length > 0 ? size_t(m_data_length) : 0;
    // Two words, two counted texts, the endpoint count and the counted data.
    const size_t size = 4 + 4 + name_length + 4 + address_length + 4 + 4 + data_length;
    if (room < 0 || size > size_t(room))
        return -1;
    uint8_t* at = btk_msg_put_wire(out, uint16_t(m_word_a), 2);
    at = btk_msg_put_wire(at, uint16_t(m_word_b), 2);
    for (const auto& [text, length] : {std::pair{name, name_length}, std::pair{address, address_length}}) {
        at = btk_msg_put_wire(at, uint32_t(length), 4);
        std::memcpy(at, text, length);
        at += length;
    }
    at = btk_msg_put_wire(at, 0, 4);
    at = btk_msg_put_wire(at, uint32_t(m_data_length), 4);
    if (data_length != 0)
        std::memcpy(at, m_data, data_length);
    return int32_t(size);
}

// ---- btkMsgPeerMemo -----------------------------------------------------------------------

btkMsgPeerMemo::~btkMsgPeerMemo()
{
    if (m_peer != nullptr)
        m_peer->Release();
}

btkMsgPeer* btkMsgPeerMemo::ReadPlainForm(const uint8_t* bytes, int32_t length)
{
    if (m_peer != nullptr && length == m_length && std::memcmp(bytes, m_bytes, size_t(length)) == 0) {
        m_peer->AddRef();
        return m_peer;
    }
    auto* peer = new (std::nothrow) btkMsgPeer();
    if (peer == nullptr)
        return nullptr;
    if (!peer->ReadPlainForm(bytes, length)) {
        peer->Release();
        return nullptr;
    }
    if (m_peer != nullptr)
        m_peer->Release();
    m_peer = nullptr;
    if (length <= ROOM) {
        peer->AddRef();
        m_peer = peer;
        std::memcpy(m_bytes, bytes, size_t(length));
        m_length = length;
    }
    return peer;
}

void btkMsgPeer::KeepPlainForm()
{
    // Only a form of up to 512 bytes is kept (a usual peer's is a few
    // dozen); a longer one is written each time, as before.
    uint8_t bytes[512];
    const int32_t length = WritePlainForm(bytes, int32_t(sizeof bytes));
    if (length < 0)
        return;
    auto* form = static_cast<uint8_t*>(btk_malloc(size_t(length)));
    if (form == nullptr)
        return;
    std::memcpy(form, bytes, size_t(length));
    btk_free(m_form);
    m_form = form;
    m_form_length = length;
    m_form_changes = m_changes;
}

btkMsgPeerCopy::~btkMsgPeerCopy()
{
    if (m_copy != nullptr)
        m_copy->Release();
    if (m_source != nullptr)
        m_source->Release();
}

btkMsgPeer* btkMsgPeerCopy::Of(btkMsgPeer* peer)
{
    if (peer == nullptr || peer->EndpointCount() != 0)
        return nullptr;
    if (m_copy != nullptr && peer == m_source && peer->Changes() == m_changes)
        return m_copy;
    btkMsgPeer* copy = peer->Clone();
    if (copy == nullptr)
        return nullptr;
    copy->KeepPlainForm();
    if (m_copy != nullptr)
        m_copy->Release();
    m_copy = copy;
    peer->AddRef();
    if (m_source != nullptr)
        m_source->Release();
    m_source = peer;
    m_changes = peer->Changes();
    return m_copy;
}

int32_t btkMsgPeer::CreateFromStream(btkMsgPeer** out, btkIStream* input)
{
    if (out == nullptr || *out != nullptr || input == nullptr)
        return E_INVALID_ARG;
    auto* peer = new (std::nothrow) btkMsgPeer();
    if (peer == nullptr)
        return E_NO_MEMORY;
    const int32_t rc = peer->ReadFrom(input);
    if (rc != E_OK) {
        peer->Release();
        return rc;
    }
    *out = peer;
    return E_OK;
}

btkCommEndpoint* btkMsgPeer::FindEndpoint(btkCommTransport** transport)
{
    if (transport != nullptr)
        *transport = nullptr;
    for (int32_t i = 0; i < m_endpoint_count; ++i) {
        btkCommTransport* found = btk_find_comm_transport_for_url(m_endpoints[i]->Locator().Text(), -1, -1, nullptr);
        if (found != nullptr) {
            if (transport != nullptr)
                *transport = found;
            return m_endpoints[i];
        }
    }
    return nullptr;
}
