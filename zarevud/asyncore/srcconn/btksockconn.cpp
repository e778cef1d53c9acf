// The socket connection: input pumping into the pipe (or inline signalling),
// output sub-streams and the pipe itself.
#include "zarevud/asyncore/srcconn/btksockconn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zarevud/asyncore/srcconn/btksocktransport.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Written output buffers kept for later messages, and the chunks they may
// keep between them.
constexpr size_t SPARE_BUFFERS = 8;
constexpr int32_t SPARE_CHUNKS = 16;
// The socket stream's buffer size each way.
constexpr int32_t INPUT_BUFFER = 65536;

// Probe of the socket stream: 0 a byte is buffered, 1 nothing has arrived
// yet, 2 the peer closed or the socket failed. Nothing is consumed. With
// readable, the socket's events just read said that a receive waits for
// nothing, which spares asking the socket again.
int probe(btkSocketStream& stream, bool readable = false)
{
    std::streambuf* buffer = stream.InputBuffer();
    btkStreamSocket* socket = stream.Socket();
    if (buffer == nullptr || socket == nullptr || !socket->IsOpen())
        return 2;
    if (buffer->in_avail() > 0)
        return 0;
    if (!readable && !btkSocket_IsReadable(socket->Handle()))
        return 1;
    return buffer->sgetc() == std::char_traits<char>::eof() ? 2 : 0;
}

void release_connection(void* data, void*)
{
    static_cast<btkSockConnection*>(data)->Release();
}

bool pump_step(btkEvBaseHandler* handler, int32_t, int64_t, btkNtfRecord*, int64_t)
{
    auto* connection = reinterpret_cast<btkSockConnection*>(handler->Record()->argument);
    connection->Lock();
    (void)connection->PumpInput();
    connection->Unlock();
    return true;
}

} // namespace

// ---- streams -----------------------------------------------------------------------------

// An input stream over a buffer the connection owns; the connection holds
// one reference of it.
class btkSockConnection::PipeStream : public btkConnection::IStream {
public:
    PipeStream(std::streambuf* buffer, btkIOSerializer* serializer)
        : m_in_place(dynamic_cast<btkIStreamBuf*>(buffer))
    {
        m_in = buffer;
        m_serializer = serializer;
        m_attached = true;
        AddRef();
    }
    // The buffer goes away: the stream reads nothing more.
    void Detach()
    {
        m_in = nullptr;
        m_attached = false;
    }
    // Its reader asks for every input: the buffer's class is looked up once.
    btkIStreamBuf* InPlaceInput() override { return m_in != nullptr ? m_in_place : nullptr; }

private:
    btkIStreamBuf* m_in_place; // the buffer when it is one
};

// One outgoing message: written into memory (a buffer of the connection,
// used again for later messages), queued for the socket when the last
// reference goes.
class btkSockConnection::OSubStream : public btkConnection::OStream {
public:
    OSubStream(btkSockConnection* connection, btkMemoryBuf* buffer, bool notify, int64_t data)
        : m_connection(connection), m_buffer(buffer), m_notify(notify), m_data(data)
    {
        m_connection->AddRef();
        m_out = m_buffer;
        m_serializer = btkXDRSerializer::Instance();
        m_attached = true;
    }
    ~OSubStream() override
    {
        m_out = nullptr;
        m_attached = false;
        if (m_discarded) {
            m_buffer->pubsync();
            std::lock_guard<std::mutex> hold(m_connection->m_output_lock);
            m_connection->keep_output_buffer_locked(m_buffer);
        } else {
            m_connection->SendSubStream(m_buffer, m_state == 0, m_notify, m_data);
        }
        m_connection->Release();
    }
    // The bytes stay in the buffer until the release hands it over.
    bool Discard() override
    {
        m_discarded = true;
        return true;
    }

private:
    btkSockConnection* m_connection;
    btkMemoryBuf* m_buffer; // the connection's again once handed back
    bool m_notify;
    int64_t m_data;
    bool m_discarded = false;
};

// ---- connection --------------------------------------------------------------------------

btkSockConnection::btkSockConnection(int32_t kind, btkSockTransport* transport)
    : btkConnectionImpl(kind), m_transport(transport)
{
    m_pipe_stream = new PipeStream(&m_pipe, btkBinarySerializer::Instance());
    m_shutdown = btk_sock_subscribe_shutdown(this, transport);
}

btkSockConnection::~btkSockConnection()
{
    close_sidebands();
    delete m_side_listener;
    m_pipe.Abort();
    if (m_event_handler != nullptr) {
        btkEv::Stop(m_event_handler, false);
        m_event_handler->Release();
    }
    plat_sockevent_close(m_sockevent);
    m_pipe_stream->Detach();
    m_pipe_stream->Release();
    if (m_inline_stream != nullptr) {
        m_inline_stream->Detach();
        m_inline_stream->Release();
    }
    for (const OutputT& output : m_output)
        delete output.buffer;
    for (btkMemoryBuf* spare : m_spare_buffers)
        delete spare;
    (void)m_stream.Close();
}

bool btkSockConnection::AttachSocket(btkStreamSocket* socket)
{
    if (!m_stream.Attach(socket, nullptr))
        return false;
    // Input is read through the stream's buffer: one that holds many
    // messages takes them in few receives. (Output goes past it.)
    if (m_stream.Buffer() != nullptr)
        (void)m_stream.Buffer()->Set(INPUT_BUFFER);
    // Each message leaves in one piece: waiting to coalesce it with the
    // next (which the far side's delayed acknowledgement would stretch to
    // tens of milliseconds) only delays it.
    const int32_t on = 1;
    (void)plat_setsockopt(socket->Handle(), PLAT_IPPROTO_TCP, PLAT_TCP_NODELAY, reinterpret_cast<const char*>(&on),
                          int(sizeof on));
    btkNetAddress peer;
    if (m_stream.GetPeerAddress(peer)) {
        auto* endpoint = new (std::nothrow) btkSockConnectionPoint(peer);
        if (endpoint != nullptr)
            SetPeerEndpoint(endpoint);
    }
    return true;
}

bool btkSockConnection::PeerIsSameUser()
{
    return btk_sock_peer_is_same_user(m_stream.Socket());
}

bool btkSockConnection::OpenHandler(btkEvBaseHandler** out)
{
    if (m_shutdown == nullptr)
        return false;
    if (m_event_handler == nullptr) {
        if (m_sockevent == nullptr)
            m_sockevent = plat_sockevent_create();
        if (m_sockevent == nullptr)
            return false;
        if (!btkEv::NewEvent(&m_event_handler, plat_sockevent_descriptor(m_sockevent), pump_step, this,
                             release_connection, BTK_EV_PROXY, nullptr, m_kind))
            return false;
        AddRef(); // held by the handler
        if (m_kind != 0)
            (void)btkEv::Arm(m_event_handler, nullptr, false);
    }
    if (out != nullptr) {
        m_event_handler->AddRef();
        *out = m_event_handler;
    }
    return true;
}

void btkSockConnection::ReleaseHandler()
{
    close_sidebands();
    if (m_event_handler != nullptr) {
        btkEv::Stop(m_event_handler, false);
        m_event_handler->Release(); // its release callback drops the connection's reference
        m_event_handler = nullptr;
    }
    btk_sock_unsubscribe_shutdown(&m_shutdown, m_transport);
}

int32_t btkSockConnection::EndImpl()
{
    close_sidebands();
    if (m_event_handler != nullptr)
        btkEv::Stop(m_event_handler, false);
    m_pipe.Abort();
    {
        // What is queued goes out before the socket closes; a write in
        // progress ends first.
        std::lock_guard<std::mutex> hold(m_write_lock);
        std::vector<OutputT> rest;
        {
            std::lock_guard<std::mutex> hold_output(m_output_lock);
            rest.swap(m_output);
        }
        (void)write_output(rest);
        finish_output(rest, 0); // the connection ends anyway
        (void)m_stream.CloseIfAttached();
    }
    return E_OK;
}

void btkSockConnection::disable_notification()
{
    m_notify_wanted = false;
    if (!m_pumping)
        apply_notification();
}

void btkSockConnection::enable_notification()
{
    m_notify_wanted = true;
    if (!m_pumping)
        apply_notification();
}

void btkSockConnection::apply_notification()
{
    if (m_notify_wanted == m_notify_selected)
        return;
    btkStreamSocket* socket = m_stream.Socket();
    if (socket == nullptr || m_sockevent == nullptr)
        return;
    const uint32_t events = m_notify_wanted ? PLAT_FD_READ | PLAT_FD_OOB | PLAT_FD_CLOSE : 0;
    if (plat_sockevent_select(m_sockevent, socket->Handle(), events))
        m_notify_selected = m_notify_wanted;
}

void btkSockConnection::Deactivate()
{
    disable_notification();
}

void btkSockConnection::Activate()
{
    if (m_pipe.Unread() > 0) {
        PostInput(0, false);
    } else if (m_input_closed) {
        btkConnectionImpl::SetEnding();
    } else {
        enable_notification();
    }
}

bool btkSockConnection::CanSignalInline(int64_t, void*, btk_ntf_release_fn)
{
    return m_handler != nullptr && btkEv::GetThreadMode(m_handler) == 1;
}

void btkSockConnection::PostInput(int64_t data, bool inline_allowed)
{
    if (m_activity > 0)
        DropActivity();
    btkCommLink::PostInput(data, inline_allowed);
}

void btkSockConnection::SetEnding()
{
    if (m_activity > 0)
        DropActivity();
    btkConnectionImpl::SetEnding();
}

void btkSockConnection::SetError()
{
    if (m_activity > 0)
        DropActivity();
    btkConnectionImpl::SetError();
}

void btkSockConnection::mark_input_closed()
{
    m_pipe.Commit(-1);
    m_input_closed = true;
    if (m_activity > 0)
        SetEnding();
}

int32_t btkSockConnection::PumpInput()
{
    // Input handled inline switches notification off and on again for each
    // message; only the setting it ends with is given to the socket event.
    m_pumping = true;
    const int32_t code = pump_input();
    m_pumping = false;
    apply_notification();
    return code;
}

int32_t btkSockConnection::pump_input()
{
    int32_t code = held_status_code();
    if (code != E_OK)
        return code;
    if ((m_state & (BTK_EVS_WAITING | BTK_EVS_SIGNALLED)) == 0 || m_handler == nullptr)
        return E_OK;
    btkStreamSocket* socket = m_stream.Socket();
    const uint32_t events =
        plat_sockevent_enumerate(m_sockevent, socket != nullptr ? socket->Handle() : PLAT_INVALID_SOCKET);
    if (m_input_closed)
        return E_EOF;
    switch (probe(m_stream, (events & (PLAT_FD_READ | PLAT_FD_CLOSE)) != 0)) {
    case 2:
        mark_input_closed();
        return E_EOF;
    case 1:
        return E_IN_PROGRESS;
    default:
        break;
    }
    if (CanSignalInline(BTK_COMM_EV_INPUT, nullptr, nullptr)) {
        for (;;) {
            std::streambuf* input = m_stream.InputBuffer();
            const int64_t takes = m_inline_takes;
            PostInput(0, true);
            if (m_handler == nullptr) {
                if (m_stream.Socket() != nullptr && probe(m_stream) != 1)
                    (void)plat_sockevent_set(m_sockevent);
                break;
            }
            code = held_status_code();
            if (code != E_OK)
                return code;
            if ((m_state & (BTK_EVS_NOT_STARTED | BTK_EVS_FINISHED | BTK_EVS_ERROR | BTK_EVS_EXPIRED |
                            BTK_EVS_ENDING)) != 0 ||
                probe(m_stream) != 0)
                break;
            // A reader that did not take the stream is not asked again now:
            // the bytes wait for its next read. (How many bytes are left
            // tells nothing: two messages may have the same length.)
            if (m_stream.InputBuffer() == input && m_inline_takes == takes)
                break;
        }
    } else {
        code = pump_piped();
    }
    return (m_state & BTK_EVS_FINISHED) != 0 ? E_FINISHED : code;
}

int32_t btkSockConnection::pump_piped()
{
    // Input is announced once the first bytes are in the pipe, so that a
    // reader answering the announcement finds them.
    bool announced = false;
    int32_t code = E_OK;
    do {
        // The pipe's writer may wait for the reader, who needs the lock.
        int64_t room = 0;
        Unlock();
        char* space = m_pipe.WriteSpace(&room);
        Lock();
        std::streambuf* input = m_stream.InputBuffer();
        if (space == nullptr || input == nullptr || (m_state & BTK_EVS_FINISHED) != 0)
            return E_EOF;
        const std::streamsize available = input->in_avail();
        if (available <= 0)
            break;
        const auto count = static_cast<int64_t>(input->sgetn(space, std::min<std::streamsize>(room, available)));
        if (count > 0) {
            m_pipe.Commit(count);
            if (!announced && (m_state & BTK_EVS_SIGNALLED) == 0 && m_activity > 0)
                PostInput(0, false);
            announced = true;
        }
        const int state = probe(m_stream);
        if (state == 2) {
            mark_input_closed();
            code = E_EOF;
            break;
        }
        if (state != 0)
            break;
    } while (true);
    return code;
}

bool btk_sock_send_all(btkSocketStream* stream, PlatSendPiece* pieces, size_t count)
{
    btkStreamSocket* socket = stream->IsBad() ? nullptr : stream->Socket();
    if (socket == nullptr || !socket->IsOpen())
        return false;
    for (size_t next = 0; next < count;) {
        int64_t sent = plat_sendv(socket->Handle(), pieces + next, static_cast<int>(std::min<size_t>(count - next, INT32_MAX)), 0);
        if (sent <= 0) {
            stream->SetState(BTK_STREAM_BAD);
            return false;
        }
        while (sent > 0 && next < count) {
            const auto length = static_cast<int64_t>(pieces[next].length);
            if (sent >= length) {
                sent -= length;
                ++next;
            } else {
                pieces[next].data += sent;
                pieces[next].length -= static_cast<size_t>(sent);
                sent = 0;
            }
        }
        while (next < count && pieces[next].length == 0)
            ++next;
    }
    return true;
}

int btk_sock_receive_some(btkSocketStream* stream, char* into, int count)
{
    std::streambuf* buffer = stream->InputBuffer();
    btkStreamSocket* socket = stream->IsBad() ? nullptr : stream->Socket();
    if (buffer == nullptr || socket == nullptr || count <= 0)
        return -1;
    const std::streamsize buffered = buffer->in_avail();
    if (buffered > 0)
        return stream->Read(into, static_cast<int>(std::min<std::streamsize>(buffered, count)));
    const int got = plat_recv(socket->Handle(), into, count, 0);
    if (got <= 0)
        stream->SetState(got == 0 ? BTK_STREAM_EOF : BTK_STREAM_BAD);
    return got;
}

btkMemoryBuf* btkSockConnection::take_output_buffer()
{
    {
        std::lock_guard<std::mutex> hold(m_output_lock);
        if (!m_spare_buffers.empty()) {
            btkMemoryBuf* buffer = m_spare_buffers.back();
            m_spare_buffers.pop_back();
            m_spare_chunks -= buffer->Array().ChunkCount();
            return buffer;
        }
    }
    auto* buffer = new (std::nothrow) btkMemoryBuf;
    if (buffer != nullptr && buffer->SetChunkSize(BTK_PIPE_CHUNK, 0) == nullptr) {
        delete buffer;
        buffer = nullptr;
    }
    return buffer;
}

// Socket notification (epoll here) leaves the socket blocking: writes need
// not switch it off.
void btkSockConnection::SendSubStream(btkMemoryBuf* buffer, bool good, bool notify, int64_t data)
{
    buffer->pubsync();
    {
        std::lock_guard<std::mutex> hold(m_output_lock);
        m_output.push_back(OutputT{buffer, good, notify, data});
        // A thread that writes already takes this message along, in order.
        if (m_output_busy)
            return;
        m_output_busy = true;
    }
    std::vector<OutputT>& batch = m_writing;
    for (;;) {
        uint32_t failed = 0;
        {
            std::lock_guard<std::mutex> hold(m_write_lock);
            {
                std::lock_guard<std::mutex> hold_output(m_output_lock);
                if (m_output.empty()) {
                    m_output_busy = false;
                    return;
                }
                batch.swap(m_output);
            }
            failed = write_output(batch);
        }
        Lock();
        finish_output(batch, failed);
        Unlock();
    }
}

uint32_t btkSockConnection::write_output(std::vector<OutputT>& batch)
{
    // Each run of good messages goes out in as few gathered writes as the
    // host allows; a failed message, or a socket that fails, fails the
    // connection. Answers how many messages did not go out.
    uint32_t failed = 0;
    std::vector<PlatSendPiece>& pieces = m_pieces;
    for (size_t first = 0; first < batch.size();) {
        if (!batch[first].good) {
            ++failed;
            ++first;
            continue;
        }
        size_t end = first;
        pieces.clear();
        for (; end < batch.size() && batch[end].good; ++end) {
            btkMemoryBuf* buffer = batch[end].buffer;
            const int64_t size = buffer->Size();
            const int64_t chunk = buffer->Array().ChunkSize();
            for (int64_t offset = 0; offset < size; offset += chunk) {
                const char* bytes = buffer->Array().ChunkIfMade(static_cast<int32_t>(offset / chunk));
                if (bytes != nullptr)
                    pieces.push_back(PlatSendPiece{bytes, static_cast<size_t>(std::min(chunk, size - offset))});
            }
        }
        if (!btk_sock_send_all(&m_stream, pieces.data(), pieces.size())) {
            for (size_t i = first; i < end; ++i)
                batch[i].good = false;
            failed += static_cast<uint32_t>(end - first);
        }
        first = end;
    }
    return failed;
}

void btkSockConnection::finish_output(std::vector<OutputT>& batch, uint32_t failed)
{
    if (failed != 0)
        SetError();
    for (const OutputT& output : batch)
        if (output.good && output.notify)
            PostOutputCompleted(output.data);
    std::lock_guard<std::mutex> hold(m_output_lock);
    for (const OutputT& output : batch)
        keep_output_buffer_locked(output.buffer);
    batch.clear();
}

void btkSockConnection::keep_output_buffer_locked(btkMemoryBuf* buffer)
{
    // A buffer is kept for the next messages with the chunks it made, as
    // many as the spares may still keep: a message written into a kept chunk
    // needs no new chunk, which is zero-filled when made and freed again
    // with its buffer, as a gathered message larger than a chunk would
    // otherwise make them for every write.
    btkMemoryArray& chunks = buffer->Array();
    const int32_t room = SPARE_CHUNKS - m_spare_chunks;
    if (m_spare_buffers.size() >= SPARE_BUFFERS || room <= 0) {
        delete buffer;
        return;
    }
    if (chunks.Entries() > room)
        chunks.FreeChunks(room, chunks.Entries() - room);
    buffer->Reset();
    buffer->SetSize(0);
    m_spare_chunks += chunks.ChunkCount();
    m_spare_buffers.push_back(buffer);
}

int32_t btkSockConnection::DoNewOutputStream(OStream** out, bool sideband, const char* host, btkString* key,
                                             bool notify, int64_t data)
{
    if (sideband && key != nullptr)
        return NewSidebandOutput(out, host, key, notify, data);
    btkMemoryBuf* buffer = take_output_buffer();
    auto* stream = buffer != nullptr ? new (std::nothrow) OSubStream(this, buffer, notify, data) : nullptr;
    if (stream == nullptr) {
        delete buffer;
        return E_NO_MEMORY;
    }
    stream->AddRef();
    *out = stream;
    return E_OK;
}

int32_t btkSockConnection::DoSend(btkIStream* input, int64_t length, bool sideband, const char* host, btkString* key)
{
    if (sideband && key != nullptr)
        return SendSideband(input, length, host, key);
    // Through a message of its own, so that it keeps its place among the
    // messages released before and after it.
    OStream* out = nullptr;
    const int32_t code = DoNewOutputStream(&out, false, nullptr, nullptr, false, 0);
    if (code != E_OK)
        return code;
    if (length < 0)
        out->CopyFrom(*input);
    else
        (void)btkOStream::CopyStream(out, input, length);
    out->Release();
    return m_stream.IsBad() ? E_IO_FAILURE : E_OK;
}

int32_t btkSockConnection::DoGetInputStream(IStream** out, const char* host, const char* key)
{
    if (key != nullptr)
        return GetSidebandInput(out, host, key);
    if (CanSignalInline(BTK_COMM_EV_INPUT, nullptr, nullptr)) {
        switch (probe(m_stream)) {
        case 2:
            return E_EOF;
        case 1:
            return E_EMPTY;
        default:
            break;
        }
        if (m_inline_stream == nullptr)
            m_inline_stream = new (std::nothrow) PipeStream(m_stream.InputBuffer(), m_stream.Serializer());
        if (m_inline_stream == nullptr)
            return E_NO_MEMORY;
        m_inline_stream->AddRef();
        *out = m_inline_stream;
        ++m_inline_takes;
        return E_OK;
    }
    if (m_pipe.Unread() <= 0)
        return m_input_closed ? E_EOF : E_EMPTY;
    m_pipe_stream->AddRef();
    *out = m_pipe_stream;
    return E_OK;
}
