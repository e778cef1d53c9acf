// Transport-channel acceptors and connectors and their opening exchange.
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtcinst.h"

#include <new>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {


// Writes one control envelope as the connection's next output.
void write_control(btkConnection* connection, uint8_t code, btkMsgPeer* from, btkMsgPeer* to,
                   const uint8_t* extra, int32_t extra_size)
{
    // Nothing is reported back: if the envelope or the output stream can't be had, no bytes are
    // written and the caller goes on as if they were.
    auto* envelope = new (std::nothrow) btkMsgEnvelopeImpl(code, true);
    if (envelope == nullptr)
        return;
    (void)envelope->SetSender(from, false);
    (void)envelope->SetReceiver(to, false);
    (void)envelope->SetExtraData(extra, extra_size);
    btkConnection::OStream* out = nullptr;
    if (connection->NewOutputStream(&out, false, nullptr, nullptr, false, 0) == E_OK && out != nullptr) {
        out->SetSerializer(btkXDRSerializer::Instance());
        (void)envelope->WriteTo(out);
        // Letting go of the output is what puts the envelope on the wire, so this must come after
        // WriteTo.
        out->Release();
    }
    envelope->Release();
}

// Reads the next envelope of a connection (null when none can be).
btkMsgEnvelopeImpl* read_envelope(btkConnection* connection)
{
    btkConnection::IStream* input = nullptr;
    // No input ready and no memory for the envelope both give null, so callers treat them alike.
    // Otherwise the caller owns one reference on the result.
    if (connection->GetInputStream(&input, nullptr, nullptr) != E_OK || input == nullptr)
        return nullptr;
    // Set before the envelope is built, because the constructor decodes from this stream and
    // write_control encodes as XDR.
    input->SetSerializer(btkXDRSerializer::Instance());
    auto* envelope = new (std::nothrow) btkMsgEnvelopeImpl(input);
    input->Release();
    return envelope;
}

} // namespace

// ---- acceptor ----------------------------------------------------------------------------

btkTCAcceptorImpl::btkTCAcceptorImpl(btkMsgPeer* local, btkAcceptor* acceptor, int32_t kind)
    : btkChannelAcceptorImpl(local, kind), m_acceptor(acceptor)
{
    // One reference, given back by OnFinished or, if that notice never came, by the destructor.
    if (m_acceptor != nullptr)
        m_acceptor->AddRef();
}

btkTCAcceptorImpl::~btkTCAcceptorImpl()
{
    ReleaseHandler();
    // These connections were taken in but never let go, for instance because no opening envelope
    // came. Each sink is taken off before Close, so that closing has no pointer to this dying
    // object to report to.
    for (btkConnection* connection : m_connections) {
        (void)connection->SetEventSink(nullptr, 1, nullptr, nullptr);
        (void)connection->Close();
        connection->Release();
    }
    if (m_acceptor != nullptr) {
        (void)m_acceptor->SetEventSink(nullptr, 1, nullptr);
        m_acceptor->Release();
    }
}

int32_t btkTCAcceptorImpl::StartStep(int64_t data, int32_t flag)
{
    // The integer carries the address of a btkTimeValue, not a number of milliseconds or the like.
    // The same value then goes on to the acceptor's own Start.
    if (!SetTimeout(reinterpret_cast<const btkTimeValue*>(static_cast<intptr_t>(data)), flag != 0))
        return E_NO_MEMORY;
    return m_acceptor != nullptr ? m_acceptor->Start(data, flag) : E_NOT_INITIALIZED;
}

bool btkTCAcceptorImpl::OpenHandler(btkEvBaseHandler** out)
{
    // Looked at before Open, which sets the handler. Only the call that first creates it registers
    // with the acceptor; later calls just hand out another reference.
    const bool fresh = m_own.handler == nullptr;
    if (!m_own.Open(this, m_kind))
        return false;
    if (fresh && m_acceptor != nullptr) {
        // A local copy is passed by address, so the callee can't change m_own.handler through it.
        btkEvHandler* handler = m_own.handler;
        (void)m_acceptor->SetEventSink(this, m_kind, &handler);
    }
    if (out != nullptr) {
        // The caller gets a reference of its own and must release it.
        m_own.handler->AddRef();
        *out = m_own.handler;
    }
    return true;
}

btkEvBaseHandler* btkTCAcceptorImpl::GetHandler()
{
    return m_own.handler;
}

void btkTCAcceptorImpl::ReleaseHandler()
{
    m_own.Release();
}

void btkTCAcceptorImpl::Deactivate()
{
    m_own.Stop();
}

void btkTCAcceptorImpl::Activate()
{
    m_own.Arm();
}

int32_t btkTCAcceptorImpl::EndImpl()
{
    CancelTimeout();
    if (m_acceptor == nullptr)
        return E_OK;
    const int32_t code = m_acceptor->Close();
    // A Close that went through only starts the end: OnFinished for the acceptor later clears
    // m_acceptor and releases the activity. A failure code is returned as it is.
    return code == E_OK ? E_IN_PROGRESS : code;
}

bool btkTCAcceptorImpl::OnAcceptRequest(btkAcceptor*)
{
    return AcceptRequest();
}

void btkTCAcceptorImpl::OnConnectionPending(btkAcceptor* acceptor)
{
    btkConnection* connection = nullptr;
    if (acceptor->GetConnection(&connection, nullptr) != E_OK || connection == nullptr)
        return;
    btkEvHandler* handler = m_own.handler;
    // The connection's notices have to run on the own handler, so without one, or if the sink is
    // not taken, the connection can't be served and is closed and released here.
    if (handler == nullptr || !connection->SetEventSink(this, m_kind, &handler, nullptr)) {
        (void)connection->Close();
        connection->Release();
        return;
    }
    Lock();
    // The list takes over the reference from GetConnection. It is held until let_go, called on
    // input or on the connection's finish, or until the destructor.
    m_connections.push_back(connection);
    Unlock();
}

void btkTCAcceptorImpl::OnFinished(btkAcceptor* acceptor)
{
    Lock();
    // Ownership is decided under the lock: the call that clears m_acceptor is the one that
    // releases it, so a repeated notice finds no match and releases nothing.
    const bool ours = acceptor == m_acceptor;
    if (ours) {
        m_acceptor = nullptr;
        ReleaseActivity();
    }
    Unlock();
    if (ours) {
        (void)acceptor->SetEventSink(nullptr, 1, nullptr);
        acceptor->Release();
    }
}

void btkTCAcceptorImpl::OnInputStreamTaken(btkConnection*, btkConnection::IStream* stream)
{
    if (stream != nullptr)
        stream->SetSerializer(btkXDRSerializer::Instance());
}

void btkTCAcceptorImpl::let_go(btkConnection* connection)
{
    // Finding the connection in the list is what entitles this call to drop the list's reference,
    // so a second call for the same connection can't release it twice. The sink is taken off
    // either way, with the lock free.
    Lock();
    bool held = false;
    for (size_t i = 0; i < m_connections.size(); ++i)
        if (m_connections[i] == connection) {
            m_connections.erase(m_connections.begin() + long(i));
            held = true;
            break;
        }
    Unlock();
    (void)connection->SetEventSink(nullptr, 1, nullptr, nullptr);
    if (held)
        connection->Release();
}

void btkTCAcceptorImpl::OnInput(btkConnection* connection, int64_t)
{
    Lock();
    const bool running = (m_state & BTK_EVS_NOT_LIVE) == 0;
    Unlock();
    // let_go drops the list's reference, yet the connection is still answered, closed or given to
    // a channel afterwards.
    connection->AddRef(); // for this call
    if (!running) {
        let_go(connection);
        (void)connection->Close();
        connection->Release();
        return;
    }
    btkMsgEnvelopeImpl* open = read_envelope(connection);
    connection->ClearInputNotice();
    // A failed read and an envelope without a sender end the same way, since a reply needs a peer
    // to go to.
    btkMsgPeer* sender = open != nullptr ? open->Sender() : nullptr;
    if (sender == nullptr) {
        // Nothing to answer: the connection stays as it is.
        if (open != nullptr)
            open->Release();
        connection->Release();
        return;
    }
    sender->AddRef();
    // The connection must leave this sink before a channel is made, because the channel is an
    // event sink for the connection itself.
    let_go(connection);
    if (open->GetControlFlag() != 1 || open->GetControlCode() != btkMsgControl::VCONNECT || RefusesOpen(sender)) {
        // Only an open request opens a channel, and a refused one hears
        // nothing.
        (void)connection->Close();
    } else {
        // Written before the channel exists, so that the answer goes out ahead of anything the
        // channel sends.
        write_control(connection, btkMsgControl::VACK, m_local, sender, nullptr, 0);
        Lock();
        // The state is tested again because the lock was free since the first test and the
        // acceptor may have stopped or begun to end meanwhile.
        if ((m_state & (BTK_EVS_NOT_LIVE | BTK_EVS_ENDING)) == 0) {
            // The extra data of the VCONNECT, which the connector filled with its connect data,
            // becomes the connect data of this side's channel.
            btkMsgChannel* channel = MakeChannel(connection, sender, open->ExtraData(), open->ExtraDataLength());
            if (channel == nullptr) {
                (void)connection->Close();
            } else if (QueueChannel(channel)) {
                PostPending();
            } else {
                // The queue takes the channel's reference only when it succeeds, so after a
                // failure it is still ours to drop.
                channel->Release();
                SetError();
            }
        } else {
            (void)connection->Close();
        }
        Unlock();
    }
    open->Release();
    sender->Release();
    connection->Release();
}

bool btkTCAcceptorImpl::RefusesOpen(btkMsgPeer*)
{
    // This implementation turns no sender away. A true result makes OnInput close the connection
    // without an answer.
    return false;
}

void btkTCAcceptorImpl::OnFinished(btkConnection* connection)
{
    // Covers a connection that finishes while still in the list; for one already let go, no
    // reference is dropped.
    let_go(connection);
}

// ---- connector ---------------------------------------------------------------------------

btkTCConnectorImpl::btkTCConnectorImpl(btkConnector* connector, btkMsgPeer* local, int32_t kind)
    : btkChannelConnectorImpl(nullptr, local, kind), m_connector(connector)
{
    // The base starts with no remote peer; OnInput sets it from the far side's answer.
    if (m_connector != nullptr)
        m_connector->AddRef();
}

btkTCConnectorImpl::~btkTCConnectorImpl()
{
    ReleaseHandler();
    // Still set if no answer was taken; after a successful exchange OnInput has cleared it.
    if (m_connection != nullptr) {
        (void)m_connection->SetEventSink(nullptr, 1, nullptr, nullptr);
        m_connection->Release();
    }
    if (m_connector != nullptr) {
        (void)m_connector->SetEventSink(nullptr, 1, nullptr);
        m_connector->Release();
    }
}

int32_t btkTCConnectorImpl::StartStep(int64_t data, int32_t flag)
{
    return m_connector != nullptr ? m_connector->Start(data, flag) : E_NOT_INITIALIZED;
}

bool btkTCConnectorImpl::OpenHandler(btkEvBaseHandler** out)
{
    // As in the acceptor, only the call that creates the handler registers the sink.
    const bool fresh = m_own.handler == nullptr;
    if (!m_own.Open(this, m_kind))
        return false;
    if (fresh && m_connector != nullptr) {
        btkEvHandler* handler = m_own.handler;
        (void)m_connector->SetEventSink(this, m_kind, &handler);
    }
    if (out != nullptr) {
        m_own.handler->AddRef();
        *out = m_own.handler;
    }
    return true;
}

btkEvBaseHandler* btkTCConnectorImpl::GetHandler()
{
    return m_own.handler;
}

void btkTCConnectorImpl::ReleaseHandler()
{
    m_own.Release();
}

void btkTCConnectorImpl::Deactivate()
{
    m_own.Stop();
}

void btkTCConnectorImpl::Activate()
{
    m_own.Arm();
}

int32_t btkTCConnectorImpl::EndImpl()
{
    // Until there is a connection, ending means stopping the connector. Once one is held, it is
    // closed instead, even if the connector is still there.
    if (m_connector != nullptr && m_connection == nullptr)
        return m_connector->Close();
    if (m_connection != nullptr)
        return m_connection->Close();
    return E_OK;
}

void btkTCConnectorImpl::OnConnectionPending(btkConnector* connector)
{
    Lock();
    btkConnection* connection = nullptr;
    if (connector->GetConnection(&connection, nullptr) != E_OK || connection == nullptr) {
        SetError();
        Unlock();
        return;
    }
    // Stored before the sink is set, since OnInput ignores notices from any connection other than
    // m_connection. It also takes over the reference, which is kept on the failure path below for
    // OnFinished or the destructor to release.
    m_connection = connection;
    btkEvHandler* handler = m_own.handler;
    if (handler == nullptr || !connection->SetEventSink(this, m_kind, &handler, nullptr)) {
        (void)connection->Close();
        SetError();
        Unlock();
        return;
    }
    // Sent under the lock, so OnInput, which takes it too, can't handle the answer before the
    // request is written.
    write_control(connection, btkMsgControl::VCONNECT, m_local, m_remote, m_connect_data, int32_t(m_connect_size));
    Unlock();
}

void btkTCConnectorImpl::OnExpired(btkConnector*)
{
    Lock();
    SetExpired();
    Unlock();
}

void btkTCConnectorImpl::OnError(btkConnector*)
{
    Lock();
    SetError();
    Unlock();
}

void btkTCConnectorImpl::OnFinished(btkConnector* connector)
{
    Lock();
    // Only the connector's reference goes here; a connection it already delivered stays in
    // m_connection.
    const bool ours = connector == m_connector;
    if (ours)
        m_connector = nullptr;
    Unlock();
    if (ours) {
        (void)connector->SetEventSink(nullptr, 1, nullptr);
        connector->Release();
    }
}

void btkTCConnectorImpl::OnInputStreamTaken(btkConnection*, btkConnection::IStream* stream)
{
    if (stream != nullptr)
        stream->SetSerializer(btkXDRSerializer::Instance());
}

void btkTCConnectorImpl::OnInput(btkConnection* connection, int64_t)
{
    Lock();
    // After the handover m_connection is null, so a late notice returns here without reading input
    // that belongs to the channel.
    if (connection != m_connection) {
        Unlock();
        return;
    }
    btkMsgEnvelopeImpl* answer = read_envelope(connection);
    if (answer == nullptr) {
        connection->ClearInputNotice();
        SetError();
        Unlock();
        return;
    }
    // Only a VNACK counts as a refusal; other envelopes go on as the answer. The acceptor above
    // sends no VNACK, as it refuses by closing.
    if (answer->GetControlFlag() == 1 && answer->GetControlCode() == btkMsgControl::VNACK) {
        answer->Release();
        connection->ClearInputNotice();
        SetError();
        Unlock();
        return;
    }
    // The remote peer comes from the answer's body if it has one, else from its sender. The
    // acceptor's VACK is written without a body, so it takes the sender path.
    btkMsgPeer* remote = nullptr;
    btkMessage* message = nullptr;
    (void)answer->TakeMessage(&message);
    if (message != nullptr) {
        // The answer's body describes the far side's peer.
        btkIStream* body = nullptr;
        (void)message->TakeStream(&body);
        if (body != nullptr) {
            body->SetSerializer(btkXDRSerializer::Instance());
            (void)btkMsgPeer::CreateFromStream(&remote, body);
            body->Release();
        }
        message->Release();
    } else if (answer->Sender() != nullptr) {
        remote = answer->Sender();
        // The envelope is released below, so the peer needs a reference of its own to outlive it.
        remote->AddRef();
    }
    if (m_remote != nullptr)
        m_remote->Release();
    m_remote = remote;
    answer->Release();
    connection->ClearInputNotice();
    // From here the local pointer carries the reference. Clearing the member under the lock keeps
    // OnFinished and the destructor from releasing it a second time.
    m_connection = nullptr;
    Unlock();
    (void)connection->SetEventSink(nullptr, 1, nullptr, nullptr);
    Lock();
    // No connect data is passed: this side's own went out with the VCONNECT.
    btkMsgChannel* channel = MakeChannel(connection, m_remote, nullptr, 0);
    // Safe to drop only now, because the channel has taken its own reference on the connection.
    connection->Release();
    if (m_pending != nullptr)
        m_pending->Release();
    m_pending = channel;
    PostPending();
    Unlock();
}

void btkTCConnectorImpl::OnEnding(btkConnection*)
{
    // An ending seen here came before the handover, as OnInput takes this sink off, so the opening
    // has failed.
    Lock();
    SetError();
    Unlock();
}

void btkTCConnectorImpl::OnError(btkConnection*)
{
    Lock();
    SetError();
    Unlock();
}

void btkTCConnectorImpl::OnFinished(btkConnection* connection)
{
    Lock();
    // False once OnInput has handed the connection on, which leaves the reference alone.
    const bool ours = connection == m_connection;
    if (ours)
        m_connection = nullptr;
    Unlock();
    if (ours) {
        (void)connection->SetEventSink(nullptr, 1, nullptr, nullptr);
        connection->Release();
    }
}

// ---- makers ------------------------------------------------------------------------------

btkMsgChannel* btkTCAcceptor::MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                                          int32_t size)
{
    // Null when memory runs out, which OnInput answers by closing the connection.
    return new (std::nothrow) btkMsgTChannel(connection, remote, m_local, m_kind, connect_data, size);
}

btkMsgChannel* btkTCConnector::MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                                           int32_t size)
{
    // The channel adds its own reference on the connection, so the caller's remains the caller's
    // to release.
    return new (std::nothrow) btkMsgTChannel(connection, remote, m_local, m_kind, connect_data, size);
}
