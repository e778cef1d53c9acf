// Channel recovery: the transport channel's recovery hooks, its re-open
// protocol for links, relayed recoveries, and the recovery acceptor,
// connector and factory.
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtcrecovery.h"

#include <new>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// The new object's handler for a recovery object; for kind 0 bound to the
// channel's handler's dispatcher.
bool open_recovery_handler(btkEvObject* object, int32_t kind, btkEvBaseHandler* channel_handler)
{
    // OpenHandler is called for its effect, that the object gets its handler; the reference it
    // hands back is needed only until the binding below is done. False means that no handler could
    // be had, and both factory methods then drop the new object.
    btkEvBaseHandler* handler = nullptr;
    if (!object->OpenHandler(&handler) || handler == nullptr)
        return false;
    // A kind 0 handler is armed only once it is bound to the dispatcher the channel's handler
    // uses, so the recovery object runs where the channel runs. For another kind nothing is bound
    // or armed here.
    if (kind == 0 && channel_handler != nullptr && btkEv::BindDispatcher(handler, btkEv::GetDispatcher(channel_handler)))
        (void)btkEv::Arm(handler, nullptr, false);
    handler->Release();
    return true;
}

} // namespace

// ---- the channel's recovery --------------------------------------------------------------

bool btkMsgTChannel::AcceptRecovery(int32_t token, int64_t argument, int64_t extra)
{
    (void)argument;
    // The policy decides, by token, whether this attempt may take the channel. The token is stored
    // only after a yes, so a refused attempt or a channel with no policy leaves the earlier token
    // in place.
    RecoveryPolicy* policy = m_policy;
    if (policy == nullptr || !policy->Accept(token, this, extra))
        return false;
    Lock();
    m_recovery_token = token;
    Unlock();
    return true;
}

// Compares addresses, not pointers, since the opening exchange yields a new peer object for the
// same far side. The lock is needed because ReplaceConnection swaps m_remote; a null peer on
// either side counts as different.
bool btkMsgTChannel::IsRemotePeer(btkMsgPeer* remote)
{
    Lock();
    const bool same = remote != nullptr && m_remote != nullptr && m_remote->Address() == remote->Address();
    Unlock();
    return same;
}

// Swaps the connection and the peer in one locked step, so that no reader sees the new one of the
// pair beside the old. On false nothing was changed and no reference was taken. The channel does
// not become the new connection's sink here; OnRecoveryCompleted does that.
bool btkMsgTChannel::ReplaceConnection(btkConnection* connection, btkMsgPeer* remote)
{
    if (connection == nullptr || remote == nullptr)
        return false;
    Lock();
    // Only the same far side may take the channel over.
    if (m_remote == nullptr || !(m_remote->Address() == remote->Address())) {
        Unlock();
        return false;
    }
    // The new reference is taken before the old one is dropped, so passing the connection already
    // held does not destroy it.
    connection->AddRef();
    if (m_connection != nullptr)
        m_connection->Release(); // the lost one's notices are ignored from now on
    m_connection = connection;
    // The same order matters for the peer: remote may be the very object in m_remote.
    remote->AddRef();
    m_remote->Release();
    m_remote = remote;
    Unlock();
    return true;
}

bool btkMsgTChannel::OnRecoveryStarted(int64_t, void*, btkMsgChannel*)
{
    // What a writer left to the own handler's event goes nowhere, as it
    // would have had the writer met the recovery itself (a writer at work
    // drops what it meets), instead of going out ahead of what the recovery
    // sends again.
    if (!m_draining) {
        for (const OutgoingT& item : m_outgoing)
            item.envelope->Release();
        m_outgoing.clear();
    }
    // The links are sorted into three cases: one still opening gets an error and stays listed, a
    // connected recoverable one is marked as recovering, and a connected one that cannot recover
    // is removed.
    for (auto list = m_lists.begin(); list != m_lists.end();) {
        btkEvHandler* handler = list->first;
        (void)post_own_handler(handler, BTK_MSG_EV_RECOVERY_STARTED);
        PeerT* link = list->second.head;
        while (link != nullptr) {
            // The successor is read first, because RemoveLink below may leave link unusable.
            PeerT* next = link->next;
            if ((link->flags & BTK_MTC_LINK_CONNECTED) == 0) {
                // Still opening: it is told it broke, and cannot recover.
                auto* broken = new (std::nothrow) btkMsgEnvelopeImpl(btkMsgControl::VERROR, false);
                // Without memory for the envelope the handler is not told, but the link still
                // loses its recoverable flag below.
                if (broken != nullptr) {
                    (void)broken->SetSender(link->owner->local, false);
                    (void)broken->SetReceiver(link->remote, false);
                    (void)post_envelope(handler, BTK_MTC_EV_ERROR, broken, this);
                    broken->Release();
                }
                link->flags &= ~BTK_MTC_LINK_RECOVERABLE;
            } else if ((link->flags & BTK_MTC_LINK_RECOVERABLE) != 0) {
                // on_recover reads this flag to choose its answer and on_relay_recovery to choose
                // between a failed notice and an error; OnRecoveryCompleted clears it.
                link->flags |= BTK_MTC_LINK_RECOVERING;
            } else {
                RemoveLink(link); // may drop the list
            }
            link = next;
        }
        // The walk goes on by key instead of by iterator, as RemoveLink may have erased this
        // handler's list and with it the iterator. With handlers A, B and C, losing B's list still
        // leads from B to C.
        list = m_lists.upper_bound(handler);
    }
    return true;
}

bool btkMsgTChannel::OnRecoveryFailed(int64_t, void*, btkMsgChannel*)
{
    // After a failed recovery no link is kept, whatever its flags; the id passed is the event
    // meant for their handlers.
    return DropAllLinks(BTK_MSG_EV_RECOVERY_FAILED);
}

// The order counts: the new connection gets its sink, the retained envelopes go out again, the
// handlers hear of the completion, and only then are links re-opened with VRECOVER.
bool btkMsgTChannel::OnRecoveryCompleted(int64_t, void*, btkMsgChannel*)
{
    if (m_connection != nullptr && m_own.handler != nullptr) {
        btkEvHandler* handler = m_own.handler;
        (void)m_connection->SetEventSink(this, m_kind, &handler, this); // as OpenHandler binds it
    }
    // The retained envelopes are sent before any VRECOVER below, so the far side gets them ahead
    // of the re-open requests.
    for (auto& entry : m_retained)
        (void)DoSend(entry.second, false, nullptr);
    for (auto& list : m_lists) {
        (void)post_own_handler(list.first, BTK_MSG_EV_RECOVERY_COMPLETED);
        for (PeerT* link = list.second.head; link != nullptr; link = link->next)
            link->flags &= ~BTK_MTC_LINK_RECOVERING;
    }
    // Only the side that is not passive asks for a link again. The passive side waits for that
    // request in on_recover, so the two ends do not both send VRECOVER for one link. The
    // recoverable flag travels with the request.
    for (auto& peer : m_connected)
        for (auto& entry : peer.second->links) {
            PeerT* link = entry.second;
            if ((link->flags & BTK_MTC_LINK_CONNECTED) != 0 && (link->flags & BTK_MTC_LINK_PASSIVE) == 0)
                send_control(btkMsgControl::VRECOVER, (link->flags & BTK_MTC_LINK_RECOVERABLE) != 0, peer.second->local,
                             link->remote);
        }
    return true;
}

// ---- re-open of links --------------------------------------------------------------------

void btkMsgTChannel::on_recover(btkMsgEnvelopeImpl* envelope)
{
    // The envelope is written from the far side's view: its receiver is the local end of the link
    // and its sender the remote end. Without both no link can be named, and the request is
    // dropped.
    btkMsgPeer* sender = envelope->Sender();
    btkMsgPeer* receiver = envelope->Receiver();
    if (sender == nullptr || receiver == nullptr)
        return;
    bool existed = false;
    PeerT* link = FindOrAddLink(receiver->GetPeerId(), sender->GetPeerId(), receiver, &existed);
    if (link == nullptr)
        return;
    if (existed) {
        // A link still recovering passes the request on to its handler. One that is no longer
        // recovering has nothing left to do, so the handler hears of the completion and the
        // acknowledgement goes out from here.
        if ((link->flags & BTK_MTC_LINK_RECOVERING) != 0) {
            (void)post_envelope(link->handler, BTK_MTC_EV_RECOVER, envelope, this);
        } else {
            (void)post_own_handler(link->handler, BTK_MSG_EV_RECOVERY_COMPLETED);
            send_control(btkMsgControl::VRECOVER_ACK, false, receiver, sender);
        }
        return;
    }
    // This side did not know the link, so it is made as the passive end; OnRecoveryCompleted will
    // then not send a VRECOVER of its own for it.
    link->flags |= BTK_MTC_LINK_RECOVERABLE | BTK_MTC_LINK_PASSIVE;
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    btkMsgTransportAcceptor* acceptor = nullptr;
    // This start value makes a missing transport end in the refusal below.
    int32_t code = E_NO_MEMORY;
    if (transport != nullptr && transport->FindAcceptor(&acceptor, receiver->GetPeerId())) {
        // The address of the link's handler slot is passed, not its value, so that the slot can be
        // filled during the call or later. For that reason the link must stay where it is while a
        // request waits.
        code = acceptor->AcceptRecovery(envelope, m_own.handler, &link->handler, true);
        acceptor->Release();
    } else if (transport != nullptr) {
        // An acceptor may register between the failed search and this call. AddPendingRecovery
        // therefore searches again under the transport's lock and, when it finds one, hands it the
        // request instead of queuing it.
        code = transport->AddPendingRecovery(receiver->GetPeerId(), envelope, m_own.handler, &link->handler);
    }
    // Success alone is not enough: with E_OK but an empty handler slot the link has no owner, and
    // the request ends in the refusal below.
    if ((code == E_OK || code == E_IN_PROGRESS) && link->handler != nullptr) {
        LinkPeer(link, sender, link->handler);
    } else if (code == E_NOT_FOUND) {
        // Waits with its remote peer until the acceptor registers (4223).
        sender->AddRef();
        link->remote = sender;
    } else {
        // The link goes before the refusal is sent; the two peers used for it come from the
        // envelope, not from the link.
        RemoveLink(link);
        send_control(btkMsgControl::VRECOVER_NACK, false, receiver, sender);
    }
}

void btkMsgTChannel::on_link_ready(void* field)
{
    // The field is the address of a link's handler slot, as RegisterAcceptor passes it on with
    // BTK_MTP_EV_LINK_READY. It is only compared, not read through, so when its link is gone the
    // search just finds nothing.
    for (auto& peer : m_connected)
        for (auto& entry : peer.second->links) {
            PeerT* link = entry.second;
            if (&link->handler == field) {
                // A slot still empty or a link already listed is left alone, so a repeated notice
                // does not list the link twice. The remote peer is the one on_recover stored when
                // the request began to wait.
                if (link->handler != nullptr && !link->listed)
                    LinkPeer(link, link->remote, link->handler);
                return;
            }
        }
}

int32_t btkMsgTChannel::RecoverVirtual(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive,
                                       bool asynchronous)
{
    return request_link(request, handler, passive, asynchronous, true);
}

int32_t btkMsgTChannel::RecoverLink(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive)
{
    return add_link(request, handler, passive, true);
}

void btkMsgTChannel::on_recover_event(void* data)
{
    // The record carries a request to re-open a link at this end. Success needs no answer from
    // here; any other code is turned into a refusal posted to the handler in the record.
    auto* record = static_cast<btkMsgOpenRequest*>(data);
    if (record == nullptr)
        return;
    if (RecoverLink(record->envelope, record->handler, record->passive) == E_OK)
        return;
    // Sender and receiver are exchanged against the request, so the refusal reads as an answer
    // from the peer that was asked.
    auto* refusal = new (std::nothrow) btkMsgEnvelopeImpl(btkMsgControl::VRECOVER_NACK, false);
    if (refusal == nullptr)
        return;
    (void)refusal->SetSender(record->envelope->Receiver(), false);
    (void)refusal->SetReceiver(record->envelope->Sender(), false);
    (void)post_envelope(record->handler, BTK_MTC_EV_RECOVER_NACK, refusal, this);
    refusal->Release();
}

void btkMsgTChannel::on_relay_recovery(int64_t id, btkEvHandler* handler)
{
    const auto found = m_lists.find(handler);
    if (found == m_lists.end())
        return;
    // Only link pointers are used from here on and the map entry is not read again, since
    // RemoveLink may drop the handler's whole list.
    PeerT* link = found->second.head;
    while (link != nullptr) {
        PeerT* next = link->next;
        const bool connected = (link->flags & BTK_MTC_LINK_CONNECTED) != 0;
        if (id == BTK_MSG_EV_RECOVERY_STARTED) {
            // At the start of a relayed recovery, links that are not connected yet stay untouched.
            // Connected ones are either marked and told of the start, or told of an error and
            // removed.
            if (connected && (link->flags & BTK_MTC_LINK_RECOVERABLE) != 0) {
                link->flags |= BTK_MTC_LINK_RECOVERING;
                send_control(btkMsgControl::VRECOVERY_STARTED, false, link->owner->local, link->remote);
            } else if (connected) {
                send_control(btkMsgControl::VERROR, false, link->owner->local, link->remote);
                RemoveLink(link);
            }
        } else if (id == BTK_MSG_EV_RECOVERY_FAILED) {
            // A remote end that was told of the start hears that the recovery failed; one without
            // the mark gets a plain error. The message goes first, because it reads the owner and
            // the remote peer from the link that is then removed.
            send_control((link->flags & BTK_MTC_LINK_RECOVERING) != 0 ? btkMsgControl::VRECOVERY_FAILED
                                                                     : btkMsgControl::VERROR,
                         false, link->owner->local, link->remote);
            RemoveLink(link);
        } else if (connected) {
            // Reached for an id other than started and failed, which is taken as completed; links
            // that are not connected hear nothing.
            send_control(btkMsgControl::VRECOVERY_COMPLETED, false, link->owner->local, link->remote);
        }
        link = next;
    }
}

// ---- the factory -------------------------------------------------------------------------

int32_t btkMsgTChannel::RecoveryFactoryImpl::CreateAcceptor(btkChannelAcceptor** out, btkAcceptor* acceptor,
                                                            int64_t, int32_t token)
{
    if (out == nullptr || acceptor == nullptr)
        return E_INVALID_ARG;
    *out = nullptr;
    // The channel's own reference is taken in the constructor; until the handler is open, made
    // holds the only reference to the new object, so a failure drops it with one Release.
    auto* made = new (std::nothrow) btkMsgTCRecoveryAcceptor(m_channel, acceptor, token);
    if (made == nullptr)
        return E_NO_MEMORY;
    if (!open_recovery_handler(made, m_channel->m_kind, m_channel->GetHandler())) {
        made->Release();
        return E_NO_MEMORY;
    }
    *out = made;
    return E_OK;
}

int32_t btkMsgTChannel::RecoveryFactoryImpl::CreateConnector(btkChannelConnector** out, btkConnector* connector,
                                                             btkMsgPeer* remote, int32_t token)
{
    if (out == nullptr)
        return E_INVALID_ARG;
    *out = nullptr;
    // Both branches leave one reference on connector for this method: a given one is counted here,
    // a new one comes with its own. The single Release further down then fits both.
    if (connector != nullptr) {
        connector->AddRef();
    } else {
        btkCommTransport* transport = nullptr;
        // A null remote and a remote with no endpoint end the same way, as an invalid argument,
        // for there is no address to connect to.
        btkCommEndpoint* endpoint = remote != nullptr ? remote->FindEndpoint(&transport) : nullptr;
        if (endpoint == nullptr)
            return E_INVALID_ARG;
        btkString address;
        btkEvBaseHandler* handler = nullptr;
        int32_t code = endpoint->AddressText(address);
        if (code == E_OK)
            code = transport->NewConnector(&connector, address.Text(), m_channel->m_kind, &handler);
        // The handler made along with the connector is not used here and is dropped even when the
        // code reports a failure.
        if (handler != nullptr)
            handler->Release();
        if (code != E_OK)
            return code;
    }
    auto* made = new (std::nothrow) btkMsgTCRecoveryConnector(m_channel, connector, token);
    // The recovery connector holds its own reference by now. If it could not be allocated, this
    // drops the last one this method has.
    connector->Release();
    if (made == nullptr)
        return E_NO_MEMORY;
    if (!open_recovery_handler(made, m_channel->m_kind, m_channel->GetHandler())) {
        made->Release();
        return E_NO_MEMORY;
    }
    *out = made;
    return E_OK;
}

// ---- recovery acceptor and connector -----------------------------------------------------

btkMsgTCRecoveryAcceptor::btkMsgTCRecoveryAcceptor(btkMsgTChannel* channel, btkAcceptor* acceptor, int32_t token)
    : btkTCAcceptorImpl(channel->GetLocalPeer(), acceptor, channel->Kind()), m_channel(channel),
      m_token(token)
{
    m_channel->AddRef();
}

btkMsgTCRecoveryAcceptor::~btkMsgTCRecoveryAcceptor()
{
    m_channel->Release();
}

btkMsgChannel* btkMsgTCRecoveryAcceptor::MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void*,
                                                     int32_t)
{
    // The policy is asked first, and the connection is swapped only after its yes. The result is
    // kept for WantSignal, which raises the completion on the channel only when both steps
    // succeeded.
    m_accepted = m_channel->AcceptRecovery(m_token, 0, 0) && m_channel->ReplaceConnection(connection, remote);
    // No reference is added for the caller, as QueueChannel keeps none; the connector's
    // MakeChannel does add one.
    return m_accepted ? m_channel : nullptr;
}

bool btkMsgTCRecoveryAcceptor::RefusesOpen(btkMsgPeer* remote)
{
    // Another far side is refused before the opening exchange answers it.
    return !m_channel->IsRemotePeer(remote);
}

bool btkMsgTCRecoveryAcceptor::QueueChannel(btkMsgChannel*)
{
    return true;
}

bool btkMsgTCRecoveryAcceptor::WantSignal(int64_t id, void* argument, btk_ntf_release_fn release)
{
    // Only the pending notice is handled here. It becomes RECOVERY_COMPLETED on the channel, and
    // false is returned for it; other ids take the base class's way.
    if (id != BTK_COMM_EV_PENDING)
        return btkTCAcceptorImpl::WantSignal(id, argument, release);
    if (m_accepted) {
        // Signal is called with the channel's lock held. Code that holds this lock must not go on
        // to take the recovery object's, as the order is the other way round.
        m_channel->Lock();
        m_channel->Signal(BTK_MSG_EV_RECOVERY_COMPLETED, nullptr, nullptr, false);
        m_channel->Unlock();
    }
    // The acceptor ends here even when the recovery was not accepted, so one acceptor serves a
    // single attempt.
    AfterSignal(BTK_COMM_EV_PENDING);
    (void)End(true);
    return false;
}

btkMsgTCRecoveryConnector::btkMsgTCRecoveryConnector(btkMsgTChannel* channel, btkConnector* connector,
                                                     int32_t token)
    : btkTCConnectorImpl(connector, channel->GetLocalPeer(), channel->Kind()), m_channel(channel), m_token(token)
{
    m_channel->AddRef();
    // The open request names the peer the channel talked to.
    m_remote = channel->GetRemotePeer();
    // The peer gets a reference of its own, as ReplaceConnection later releases the one the
    // channel holds.
    if (m_remote != nullptr)
        m_remote->AddRef();
}

btkMsgTCRecoveryConnector::~btkMsgTCRecoveryConnector()
{
    m_channel->Release();
}

btkMsgChannel* btkMsgTCRecoveryConnector::MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void*,
                                                      int32_t)
{
    // As in the acceptor, the policy comes before the swap. When either says no, the new
    // connection is closed here, and the channel keeps what it had.
    m_accepted = m_channel->AcceptRecovery(m_token, 0, 0) && m_channel->ReplaceConnection(connection, remote);
    if (!m_accepted) {
        (void)connection->Close();
        return nullptr;
    }
    m_channel->AddRef(); // kept as the pending channel
    return m_channel;
}

bool btkMsgTCRecoveryConnector::WantSignal(int64_t id, void* argument, btk_ntf_release_fn release)
{
    // The same turn of pending into RECOVERY_COMPLETED as in the acceptor, but the connector has
    // only one connection to make and so is set finished instead of being ended.
    if (id != BTK_COMM_EV_PENDING)
        return btkTCConnectorImpl::WantSignal(id, argument, release);
    if (m_accepted) {
        m_channel->Lock();
        m_channel->Signal(BTK_MSG_EV_RECOVERY_COMPLETED, nullptr, nullptr, false);
        m_channel->Unlock();
    }
    AfterSignal(BTK_COMM_EV_PENDING);
    SetFinished();
    return false;
}
