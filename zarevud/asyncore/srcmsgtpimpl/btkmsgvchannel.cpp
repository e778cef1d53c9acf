// Virtual channels, their acceptors and connectors.
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgvchannel.h"

#include <new>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {


// Posts the envelope with a reference of its own (released once handled).
bool post(btkEvHandler* handler, int64_t code, btkMsgEnvelopeImpl* envelope, void* source)
{
    // A missing handler, such as that of a link already let go, counts as a failed post, so
    // callers may pass a null tunnel without a check of their own.
    if (handler == nullptr)
        return false;
    envelope->AddRef();
    if (handler->Notify(nullptr, code, envelope, btk_msg_release_envelope, 0, source))
        return true;
    // When Notify fails, the added reference is still held here and must be given back. Either way
    // the caller's own reference is untouched, so accept and StartStep release their envelopes
    // themselves.
    envelope->Release();
    return false;
}

// Makes a control envelope between two peers, or returns null when memory runs out. The caller
// owns the one reference it is created with: accept releases it after posting, while the channel's
// EndImpl keeps it in m_close_request.
btkMsgEnvelopeImpl* control(uint8_t code, bool argument, btkMsgPeer* from, btkMsgPeer* to)
{
    auto* envelope = new (std::nothrow) btkMsgEnvelopeImpl(code, argument);
    if (envelope != nullptr) {
        (void)envelope->SetSender(from, false);
        (void)envelope->SetReceiver(to, false);
    }
    return envelope;
}

// The start step carries its time-out as an integer that is really a pointer to a btkTimeValue, so
// 0 becomes a null pointer. The value pointed to must still exist when the start step runs.
const btkTimeValue* timeout_of(int64_t data)
{
    return reinterpret_cast<const btkTimeValue*>(static_cast<intptr_t>(data));
}

// An own handler: a proxy of its owner made on first use (armed for kinds
// other than 0), handed out with a reference when asked.
bool open_proxy(btkEvProxyHandler** slot, btkEvObject* owner, int32_t kind, btkEvBaseHandler** out)
{
    if (*slot == nullptr) {
        *slot = new (std::nothrow) btkEvProxyHandler(owner, kind, nullptr);
        if (*slot == nullptr)
            return false;
        // Kind 0 is left unarmed here; accept binds its replacement handler of that kind to a
        // dispatcher instead.
        if (kind != 0)
            (void)btkEv::Arm(*slot, nullptr, false);
    }
    // The slot keeps the creating reference and the caller gets a second one, so each side
    // releases its own.
    if (out != nullptr) {
        (*slot)->AddRef();
        *out = *slot;
    }
    return true;
}

// Stops it and lets it go; events that still come for it find no owner.
void release_proxy(btkEvProxyHandler** slot)
{
    // The slot is emptied first, so a repeated call finds nothing to do. The owner is detached
    // before the release because others may still hold the handler, and it must not keep pointing
    // at an owner that is being destroyed.
    btkEvProxyHandler* own = *slot;
    if (own == nullptr)
        return;
    *slot = nullptr;
    btkEv::Stop(own, false);
    btkEv::SetUserObject(own, nullptr);
    own->Release();
}

void stop_proxy(btkEvProxyHandler* own)
{
    if (own != nullptr)
        btkEv::Stop(own, false);
}

void arm_proxy(btkEvProxyHandler* own)
{
    if (own != nullptr)
        (void)btkEv::Arm(own, nullptr, false);
}

} // namespace

// ---- virtual channel ---------------------------------------------------------------------

btkMsgVChannel::btkMsgVChannel(btkMsgPeer* remote, btkMsgPeer* local, btkEvHandler* tunnel, btkEvProxyHandler* own,
                               int32_t kind, bool recoverable, const void* connect_data, int32_t size)
    : btkMsgChannelImpl(remote, local, kind, connect_data, size), m_own(own), m_tunnel(tunnel),
      m_recoverable(recoverable)
{
    if (m_tunnel != nullptr)
        m_tunnel->AddRef();
    // The handler arrives from an acceptor or connector that was its owner until now. Changing the
    // user object redirects its events to this channel's OnProxyEvent, so the giver must no longer
    // treat the handler as its own.
    if (m_own != nullptr) {
        m_own->AddRef();
        btkEv::SetUserObject(m_own, this);
    }
}

btkMsgVChannel::~btkMsgVChannel()
{
    ReleaseHandler();
    if (m_tunnel != nullptr)
        m_tunnel->Release();
}

btkMsgTransport* btkMsgVChannel::GetTransport()
{
    return btk_msg_transport();
}

// Sending only queues the envelope on the tunnel's handler: E_OK means it was posted, not that the
// far side has it. Every failed post, a null tunnel included, is reported as E_NO_MEMORY.
int32_t btkMsgVChannel::DoSend(btkMsgEnvelopeImpl* envelope, bool, btkEvHandler*)
{
    return post(m_tunnel, BTK_MTC_EV_DATA, envelope, this) ? E_OK : E_NO_MEMORY;
}

// Unlike the acceptor and connector, a channel never makes a handler: it lives on the one given at
// construction, and this returns false once ReleaseHandler has run.
bool btkMsgVChannel::OpenHandler(btkEvBaseHandler** out)
{
    if (m_own == nullptr)
        return false;
    if (out != nullptr) {
        m_own->AddRef();
        *out = m_own;
    }
    return true;
}

btkEvBaseHandler* btkMsgVChannel::GetHandler()
{
    return m_own;
}

void btkMsgVChannel::ReleaseHandler()
{
    release_proxy(&m_own);
}

void btkMsgVChannel::Deactivate()
{
    stop_proxy(m_own);
}

void btkMsgVChannel::Activate()
{
    arm_proxy(m_own);
}

// Sends this end's VCLOSE. m_close_count follows the exchange: closing from here takes it from 0
// to 1, and the far side's close then takes it to 2 and finishes the channel. If the far side
// closes first, OnProxyEvent calls this to answer and sets the count to 2 at once, so the later
// end step returns E_OK without sending a second VCLOSE.
int32_t btkMsgVChannel::EndImpl()
{
    if (m_close_count > 1 || (m_state & BTK_EVS_NOT_LIVE) != 0)
        return E_OK;
    ++m_close_count;
    btkMsgEnvelopeImpl* request = control(btkMsgControl::VCLOSE, false, m_local, m_remote);
    if (request == nullptr)
        return E_NO_MEMORY;
    // The request stays referenced by the channel as well as by the posted event; an earlier one
    // is released before it is replaced.
    if (m_close_request != nullptr)
        m_close_request->Release();
    m_close_request = request;
    return post(m_tunnel, BTK_MTC_EV_CLOSE, request, this) ? E_OK : E_NO_MEMORY;
}

// Handles what the link posts to the channel's handler, under the channel's lock. Only records are
// taken; for another reason it returns false. Every record counts as handled, even one whose id
// changes nothing.
bool btkMsgVChannel::OnProxyEvent(int32_t reason, int64_t code, void* data, void*, int64_t)
{
    if ((reason & BTK_EV_REASON_RECORD) == 0)
        return false;
    // Only the low 32 bits name the event, so a code of 0x100000005 is treated as id 5.
    const int64_t id = code & 0xFFFFFFFF;
    Lock();
    switch (id) {
    case BTK_MTC_EV_CLOSE:
        // The far side closes first while the channel is still in use: answer with our own VCLOSE,
        // then begin ending. If the answer cannot be posted, the channel goes to the error state
        // instead.
        if ((m_state & (BTK_EVS_WAITING | BTK_EVS_SIGNALLED)) != 0 && (m_state & (BTK_EVS_NOT_LIVE | BTK_EVS_ENDING)) == 0) {
            if (EndImpl() == E_OK) {
                m_close_count = 2; // this end's close is sent: its end step has nothing left
                SetEnding();
            } else {
                SetError();
            }
        } else if ((m_state & (BTK_EVS_NOT_LIVE | BTK_EVS_ENDING)) == BTK_EVS_ENDING && m_close_count == 1) {
            // This end had already sent its VCLOSE, so the incoming close completes the exchange.
            m_close_count = 2;
            SetFinished();
        }
        break;
    case BTK_MTC_EV_ERROR:
        SetError();
        break;
    case BTK_MTC_EV_RECOVER_ACK:
        Signal(BTK_MSG_EV_RECOVERY_COMPLETED, nullptr, nullptr, false);
        break;
    case BTK_MTC_EV_RECOVER_NACK:
        // A refused re-open ends the recovery.
        if (m_recovering)
            Signal(BTK_MSG_EV_RECOVERY_FAILED, nullptr, nullptr, false);
        break;
    case BTK_MTC_EV_DATA:
        if (data != nullptr)
            PostEnvelope(static_cast<btkMsgEnvelopeImpl*>(data), false);
        break;
    case BTK_MTC_EV_LINK_RECOVERING:
        if (data != nullptr)
            Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
        break;
    case BTK_MTC_EV_LINK_RECOVERY_FAILED:
    case BTK_MSG_EV_RECOVERY_FAILED:
        if (data != nullptr)
            Signal(BTK_MSG_EV_RECOVERY_FAILED, nullptr, nullptr, false);
        break;
    case BTK_MTC_EV_GONE:
        if (data != nullptr)
            SetError();
        break;
    case BTK_MSG_EV_RECOVERY_STARTED:
        if (data != nullptr) {
            // A channel that was not agreed to be recoverable cannot outlive the loss of its link,
            // so the start of a recovery is an error for it.
            if (m_recoverable)
                Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
            else
                SetError();
        }
        break;
    default:
        break; // 4233 and the rest: nothing
    }
    Unlock();
    return true;
}

// ---- acceptor ----------------------------------------------------------------------------

btkVCAcceptor::btkVCAcceptor(btkMsgPeer* local, btkMsgTChannel* tunnel, int32_t kind, bool recoverable)
    : btkChannelAcceptorImpl(local, kind), m_tunnel(tunnel), m_recoverable(recoverable)
{
    // A tunnel makes this acceptor a forwarder: requests go out through that transport channel and
    // its handler stands in for an own one. Without a tunnel the acceptor makes the virtual
    // channels itself.
    if (m_tunnel != nullptr)
        m_tunnel->AddRef();
}

btkVCAcceptor::~btkVCAcceptor()
{
    ReleaseHandler();
    if (m_tunnel != nullptr)
        m_tunnel->Release();
}

int32_t btkVCAcceptor::StartStep(int64_t data, int32_t flag)
{
    return SetTimeout(timeout_of(data), flag != 0) ? E_OK : E_NO_MEMORY;
}

bool btkVCAcceptor::OpenHandler(btkEvBaseHandler** out)
{
    if (m_tunnel == nullptr)
        return open_proxy(&m_own, this, m_kind, out);
    btkEvBaseHandler* handler = m_tunnel->GetHandler();
    if (handler == nullptr)
        return false;
    // The tunnel's handler is only borrowed from GetHandler, so a reference is added before it is
    // handed out.
    if (out != nullptr) {
        handler->AddRef();
        *out = handler;
    }
    return true;
}

btkEvBaseHandler* btkVCAcceptor::GetHandler()
{
    return m_tunnel != nullptr ? m_tunnel->GetHandler() : m_own;
}

void btkVCAcceptor::ReleaseHandler()
{
    release_proxy(&m_own);
}

// Stops the time-out and takes the acceptor out of the transport's registry, so that no new
// request finds it. FindAcceptor gives a reference of its own, which is released whether or not
// the entry was this acceptor's.
int32_t btkVCAcceptor::EndImpl()
{
    CancelTimeout();
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    btkMsgTransportAcceptor* registered = nullptr;
    if (transport != nullptr && transport->FindAcceptor(&registered, m_local->GetPeerId())) {
        // Only this acceptor's own registration goes.
        if (registered == static_cast<btkMsgTransportAcceptor*>(this))
            (void)transport->RemoveAcceptor(nullptr, m_local->GetPeerId());
        registered->Release();
    }
    return E_OK;
}

int32_t btkVCAcceptor::AcceptChannel(btkMsgEnvelopeImpl* request, btkEvHandler* requester,
                                     btkEvHandler** link_handler, bool relayed)
{
    return accept(request, requester, link_handler, relayed, false);
}

int32_t btkVCAcceptor::AcceptRecovery(btkMsgEnvelopeImpl* request, btkEvHandler* requester,
                                      btkEvHandler** link_handler, bool relayed)
{
    return accept(request, requester, link_handler, relayed, true);
}

// Serves open and re-open requests alike. A forwarder passes the request on; otherwise a channel
// is made around the current own handler, queued, and answered with VACK or VRECOVER_ACK through
// the requester. On success link_handler receives the handler through which the requester reaches
// the new channel, with a reference that the receiver must release; on a refusal it is left unset.
int32_t btkVCAcceptor::accept(btkMsgEnvelopeImpl* request, btkEvHandler* requester, btkEvHandler** link_handler,
                              bool relayed, bool recovery)
{
    btkMsgPeer* remote = request != nullptr ? request->Sender() : nullptr;
    if (remote == nullptr)
        return E_INVALID_DATA;
    if (requester == nullptr)
        return E_INVALID_ARG;
    if (m_tunnel != nullptr) {
        // A proxy forwards the request through its transport channel.
        const int32_t code = recovery ? m_tunnel->RecoverVirtual(request, requester, relayed, true)
                                      : m_tunnel->OpenVirtual(request, requester, relayed, true);
        if (code != E_OK && code != E_IN_PROGRESS)
            return code;
        if (link_handler != nullptr) {
            auto* handler = static_cast<btkEvHandler*>(m_tunnel->GetHandler());
            if (handler != nullptr)
                handler->AddRef();
            *link_handler = handler;
        }
        return code;
    }
    Lock();
    if (m_own == nullptr && !OpenHandler(nullptr)) {
        Unlock();
        return E_NO_MEMORY;
    }
    // A handler has one owner at a time, so each channel needs its own. The replacement is made
    // before anything is handed over: if it or the channel cannot be had, m_own is still the
    // acceptor's, unless the channel's constructor has run.
    auto* fresh = new (std::nothrow) btkEvProxyHandler(this, m_kind, nullptr);
    if (fresh == nullptr) {
        Unlock();
        return E_NO_MEMORY;
    }
    if (m_kind == 0)
        (void)btkEv::BindDispatcher(fresh, btkEv::GetDispatcher(m_own));
    else
        (void)btkEv::Arm(fresh, nullptr, false);
    // Both ends must want recovery. If the request asks for it and this acceptor does not offer
    // it, the channel is made without it and the VACK carries false, so make_channel on the
    // connector's side also arrives at false. A re-open request is itself proof that it was agreed
    // before.
    const bool recoverable = recovery || (request->ControlArgument() && m_recoverable);
    auto* channel = new (std::nothrow)
        btkMsgVChannel(remote, m_local, requester, m_own, m_kind, recoverable, recovery ? nullptr : request->ExtraData(),
                       recovery ? 0 : request->ExtraDataLength());
    if (channel == nullptr) {
        fresh->Release();
        Unlock();
        return E_NO_MEMORY;
    }
    // The channel took the current own handler over; the fresh one serves
    // the next request.
    btkEvProxyHandler* given = m_own;
    m_own = fresh;
    // By now given carries two references, the acceptor's former one and the channel's, so a
    // failure must release both the channel and given. The acceptor keeps the fresh handler but
    // goes to the error state.
    if (!QueueChannel(channel)) {
        SetError();
        channel->Release();
        given->Release();
        Unlock();
        return E_NO_MEMORY;
    }
    // The answer goes to the requester before the channel can be taken:
    // the channel's first envelopes travel through the same handler and
    // must not overtake the accept, or the far side drops them.
    btkMsgEnvelopeImpl* answer = recovery ? control(btkMsgControl::VRECOVER_ACK, false, m_local, remote)
                                          : control(btkMsgControl::VACK, m_recoverable, m_local, remote);
    if (answer != nullptr) {
        (void)post(requester, recovery ? BTK_MTC_EV_RECOVER_ACK : BTK_MTC_EV_ACK, answer, this);
        answer->Release();
    }
    PostPending();
    Unlock();
    if (link_handler != nullptr)
        *link_handler = given; // the acceptor's reference goes to the link
    else
        given->Release();
    return E_OK;
}

// ---- connector ---------------------------------------------------------------------------

btkVCConnector::btkVCConnector(btkMsgPeer* remote, btkMsgPeer* local, int32_t kind, bool recoverable)
    : btkChannelConnectorImpl(remote, local, kind), m_recoverable(recoverable)
{
}

btkVCConnector::~btkVCConnector()
{
    ReleaseHandler();
    if (m_peer_handler != nullptr)
        m_peer_handler->Release();
    if (m_tunnel != nullptr)
        m_tunnel->Release();
}

bool btkVCConnector::OpenHandler(btkEvBaseHandler** out)
{
    return open_proxy(&m_own, this, m_kind, out);
}

btkEvBaseHandler* btkVCConnector::GetHandler()
{
    return m_own;
}

void btkVCConnector::ReleaseHandler()
{
    release_proxy(&m_own);
}

void btkVCConnector::Deactivate()
{
    stop_proxy(m_own);
}

void btkVCConnector::Activate()
{
    arm_proxy(m_own);
}

// Sends a VCONNECT and returns without waiting for the outcome, which arrives as an event on
// m_own. An acceptor registered in this process under the remote peer's id is asked directly;
// otherwise the request goes out over the transport's route to that peer, or fails with
// E_NO_ROUTE.
int32_t btkVCConnector::StartStep(int64_t data, int32_t flag)
{
    if (m_remote == nullptr || m_local == nullptr)
        return E_INVALID_ARG;
    btkMsgEnvelopeImpl* open = control(btkMsgControl::VCONNECT, m_recoverable, m_local, m_remote);
    if (open == nullptr || open->SetExtraData(m_connect_data, int32_t(m_connect_size)) != E_OK) {
        if (open != nullptr)
            open->Release();
        return E_NO_MEMORY;
    }
    if (m_own == nullptr && !OpenHandler(nullptr)) {
        open->Release();
        return E_NO_MEMORY;
    }
    // The handler's time-out expires the connector when no answer comes.
    btkEv::Stop(m_own, false);
    (void)btkEv::Arm(m_own, timeout_of(data), flag != 0);
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    btkMsgTransportAcceptor* acceptor = nullptr;
    int32_t code = E_OK;
    if (transport != nullptr && transport->FindAcceptor(&acceptor, m_remote->GetPeerId())) {
        btkEvHandler* peer = nullptr;
        code = acceptor->AcceptChannel(open, m_own, &peer, false);
        acceptor->Release();
        // E_IN_PROGRESS comes from a forwarding acceptor, whose answer is still to come. To the
        // connector both codes mean started, and it takes over the reference to the peer's
        // handler, which make_channel later uses as the tunnel.
        if (code == E_OK || code == E_IN_PROGRESS) {
            m_peer_handler = peer;
            code = E_OK;
        } else if (peer != nullptr) {
            peer->Release();
        }
    } else {
        btkMsgTransportRoute* route = nullptr;
        if (transport == nullptr || !transport->FindRoute(&route, m_remote)) {
            code = E_NO_ROUTE;
        } else {
            // FindRoute's reference passes to m_tunnel and is released by the destructor. A route
            // that is no transport channel cannot carry the link, so its reference is dropped at
            // once.
            m_tunnel = dynamic_cast<btkMsgTChannel*>(route);
            if (m_tunnel == nullptr) {
                route->Release();
                code = E_NO_ROUTE;
            } else {
                code = m_tunnel->OpenLink(open, m_own, false);
            }
        }
    }
    open->Release();
    return code;
}

// Turns the accepting answer into the pending channel. Runs under the connector's lock, and
// OnProxyEvent calls it only while no channel is pending.
void btkVCConnector::make_channel(btkMsgEnvelopeImpl* answer)
{
    // The far end is taken from the answer's sender, not from m_remote, and cloned so that the
    // channel's peer does not depend on the envelope.
    btkMsgPeer* remote = answer->Sender() != nullptr ? answer->Sender()->Clone() : nullptr;
    if (remote == nullptr) {
        SetError();
        return;
    }
    const bool recoverable = answer->ControlArgument() && m_recoverable;
    btkEvHandler* tunnel =
        m_tunnel != nullptr ? static_cast<btkEvHandler*>(m_tunnel->GetHandler()) : m_peer_handler;
    auto* channel = new (std::nothrow) btkMsgVChannel(remote, m_local, tunnel, m_own, m_kind, recoverable, nullptr, 0);
    remote->Release();
    if (channel == nullptr) {
        SetError();
        return;
    }
    // The channel holds the handler now: the link's events reach it.
    btkEvProxyHandler* own = m_own;
    // The stop ends the connect time-out armed in StartStep. Only the connector's reference is
    // dropped: release_proxy would also clear the user object, which is already the channel, and
    // cut the channel off from its events.
    m_own = nullptr;
    btkEv::Stop(own, false);
    own->Release();
    if (m_pending != nullptr)
        m_pending->Release();
    m_pending = channel;
    PostPending();
}

bool btkVCConnector::OnProxyEvent(int32_t reason, int64_t code, void* data, void*, int64_t)
{
    Lock();
    // A time-out counts only while no channel is pending; after that the connection has been made
    // and must not expire.
    if ((reason & BTK_EV_REASON_TIMEOUT) != 0 && m_pending == nullptr) {
        SetExpired();
        Unlock();
        return true;
    }
    if ((reason & BTK_EV_REASON_RECORD) == 0) {
        Unlock();
        return false;
    }
    const int64_t id = code & 0xFFFFFFFF;
    const bool live = (m_state & (BTK_EVS_NOT_LIVE | BTK_EVS_ENDING)) == 0;
    // An ACK is used once, and only while the connector is live: a late or repeated one is
    // ignored. A refusal, close or error from the link ends the attempt in the error state.
    if (id == BTK_MTC_EV_ACK && live && data != nullptr && m_pending == nullptr)
        make_channel(static_cast<btkMsgEnvelopeImpl*>(data));
    else if (id == BTK_MTC_EV_NACK || id == BTK_MTC_EV_CLOSE || id == BTK_MTC_EV_ERROR)
        SetError();
    Unlock();
    return true;
}
