// The transport channel: output with jumbo sidebands and batching, input
// and delivery, links, the control protocol and the close handshake.
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <string_view>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgvchannel.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"

namespace {

constexpr const char* CHANNEL_SOURCE = "btkmsgchimpl";

void release_own_handler(void* data, void*, btkNtfRecord*)
{
    static_cast<btkEvProxyHandler*>(data)->Release();
}

// Field 2 of a peer address (the instance id), empty without one: a view of
// the address, or of kept where the field had to be copied out.
std::string_view instance_of(btkMsgPeer* peer, btkString& kept)
{
    const char* text = peer != nullptr ? peer->Address().Text() : nullptr;
    if (text == nullptr)
        return {};
    // The fields are the runs between "/", empty ones skipped. Up to a byte
    // above 127 every byte is a character of its own in any code page, so the
    // runs are found byte by byte; past one the code page's walk finds them.
    int field = 0;
    const char* start = nullptr;
    for (const char* at = text;; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte > 127) {
            kept = peer->Address().GetToken("/", 2, 0);
            return kept.Text() != nullptr ? std::string_view(kept.Text()) : std::string_view();
        }
        if (byte != '/' && byte != 0) {
            if (start == nullptr)
                start = at;
            continue;
        }
        if (start != nullptr && field++ == 2)
            return {start, static_cast<size_t>(at - start)};
        start = nullptr;
        if (byte == 0)
            return {};
    }
}

} // namespace

btkMsgTChannel::btkMsgTChannel(btkConnection* connection, btkMsgPeer* remote, btkMsgPeer* local, int32_t kind,
                               const void* connect_data, int32_t size)
    : btkMsgChannelImpl(remote, local, kind, connect_data, size), m_connection(connection)
{
    if (m_connection != nullptr)
        m_connection->AddRef();
}

btkMsgTChannel::~btkMsgTChannel()
{
    ReleaseHandler();
    (void)DropAllLinks(BTK_MTC_EV_GONE);
    if (m_connection != nullptr)
        m_connection->Release();
    for (auto& entry : m_retained)
        entry.second->Release();
    for (const OutgoingT& item : m_outgoing)
        item.envelope->Release();
    for (const OutgoingT& item : m_waiting)
        item.envelope->Release();
    if (btkEvHandler* handler = m_write_handler.load(); handler != nullptr)
        handler->Release();
    delete m_policy;
}

btkMsgTransport* btkMsgTChannel::GetTransport()
{
    return btk_msg_transport();
}

int32_t btkMsgTChannel::SetRecoveryPolicy(RecoveryPolicy* policy)
{
    Lock();
    if (m_policy != policy)
        delete m_policy;
    m_policy = policy;
    Unlock();
    return E_OK;
}

int32_t btkMsgTChannel::MakeDefaultRoute()
{
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    return transport != nullptr && transport->SetDefaultRoute(this) ? E_OK : E_NO_MEMORY;
}

// ---- handler -----------------------------------------------------------------------------

bool btkMsgTChannel::OpenHandler(btkEvBaseHandler** out)
{
    Lock();
    const bool fresh = m_own.handler == nullptr;
    if (!m_own.Open(this, m_kind)) {
        Unlock();
        return false;
    }
    if (fresh && m_connection != nullptr) {
        // The connection holds the channel for each notice it gives (a notice
        // may run on another thread while the channel's user lets go of
        // it); the binding goes when the channel lets go of the connection.
        btkEvHandler* handler = m_own.handler;
        (void)m_connection->SetEventSink(this, m_kind, &handler, this);
    }
    if (out != nullptr) {
        m_own.handler->AddRef();
        *out = m_own.handler;
    }
    Unlock();
    return true;
}

btkEvBaseHandler* btkMsgTChannel::GetHandler()
{
    return m_own.handler;
}

void btkMsgTChannel::ReleaseHandler()
{
    Lock();
    m_own.Release();
    const bool waiting = m_write_posted;
    Unlock();
    // The write event asked of the handler goes with it: what waits for it
    // goes now as the event would have taken it (dropped once the channel
    // has stopped or while it recovers), so that a handler opened again
    // starts a wait of its own instead of waiting for that event.
    if (waiting)
        on_waiting_output();
}

void btkMsgTChannel::Deactivate()
{
    m_own.Stop();
}

void btkMsgTChannel::Activate()
{
    m_own.Arm();
}

bool btkMsgTChannel::WantError()
{
    (void)DropAllLinks(BTK_MTC_EV_GONE);
    return true;
}

bool btkMsgTChannel::WantEnding()
{
    (void)DropAllLinks(BTK_MTC_EV_GONE);
    return true;
}

void btkMsgTChannel::AfterEnding()
{
    if (!m_recovering)
        btkEvObject::AfterEnding();
}

// ---- output ------------------------------------------------------------------------------

std::string btkMsgTChannel::sideband_host(btkMsgPeer* peer, btkMsgPeer* remote)
{
    btkString kept[2];
    std::string_view host = instance_of(peer, kept[0]);
    if (host == "server")
        host = instance_of(remote, kept[1]);
    return std::string(host);
}

int32_t btkMsgTChannel::send_body_aside(btkMsgEnvelopeImpl* envelope, bool flag, btkConnection* connection,
                                        btkMsgPeer* remote)
{
    btkMessage* message = nullptr;
    (void)envelope->TakeMessage(&message);
    if (message == nullptr)
        return E_OK;
    const uint64_t size = message->Size();
    btkIStream* body = nullptr;
    (void)message->TakeStream(&body);
    message->Release();
    const std::string host = sideband_host(envelope->Receiver(), remote);
    btkString key;
    int64_t sent = int64_t(size);
    int32_t code = E_OK;
    if (body == nullptr) {
        code = E_INVALID_ARG;
    } else if (size == BTK_MSG_ALL) {
        btkConnection::OStream* side = nullptr;
        code = connection->NewOutputStream(&side, true, host.c_str(), &key, flag,
                                           int64_t(reinterpret_cast<intptr_t>(envelope)));
        if (code == E_OK) {
            code = btkOStream::CopyStream(side, body, INT64_MAX, &sent);
            side->Release();
        }
    } else {
        code = connection->Send(body, int64_t(size), true, host.c_str(), &key);
    }
    if (body != nullptr)
        body->Release();
    if (code == E_OK)
        envelope->SetJumbo(key, sent > INT32_MAX ? INT32_MAX : int32_t(sent));
    return code;
}

int32_t btkMsgTChannel::queue_output(btkMsgEnvelopeImpl* envelope, bool flag)
{
    // Nothing is written while recovering or without a connection; the
    // caller is told so.
    const int32_t code = output_route();
    if (code != E_OK)
        return code;
    envelope->AddRef();
    m_outgoing.push_back(OutgoingT{envelope, flag});
    return E_OK;
}

void btkMsgTChannel::queue_posted(btkEvHandler* handler, bool flag)
{
    for (;;) {
        int64_t next_code = 0;
        void* data = nullptr;
        void* source = nullptr;
        int64_t argument = 0;
        if (!btkEv::GetCurrentRecord(handler, &next_code, &data, &source, &argument) ||
            (next_code & 0xFFFFFFFF) != BTK_MTC_EV_DATA || data == nullptr ||
            queue_output(static_cast<btkMsgEnvelopeImpl*>(data), flag) != E_OK)
            return;
        (void)btkEv::SkipNextRecord(handler, true);
    }
}

int32_t btkMsgTChannel::DoSend(btkMsgEnvelopeImpl* envelope, bool flag, btkEvHandler* handler)
{
    const int32_t code = queue_output(envelope, flag);
    if (code != E_OK)
        return code;
    if (handler != nullptr)
        queue_posted(handler, flag);
    return drain_output();
}

namespace {

// A send this soon after the last write ended belongs to a burst.
constexpr int64_t BURST_GAP_NS = 30000;

int64_t monotonic_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int32_t btkMsgTChannel::SendLocked(btkMsgEnvelopeImpl* envelope, bool flag, int32_t* follow_up)
{
    // One thread sending a burst would write each envelope alone. An
    // envelope sent right after a write ended waits instead, and one event
    // asks the own handler to write every envelope waiting by the time it
    // runs, in one output; the sender goes on meanwhile, and the envelopes
    // it sends before then join the waiting ones without an event of their
    // own. An envelope sent alone, or the first of a burst, is written at
    // once (no wait for followers), and while envelopes wait, later ones
    // wait behind them, so the order is kept.
    *follow_up = 0;
    // A thread writing the queue takes what joins it before it stops, as it
    // would take it from the sender's own call to write: the sender needs
    // neither that call, which would only find the writer at work, nor an
    // event. Envelopes waiting for their event go first, so later ones wait
    // behind them.
    if (m_draining && !m_write_posted)
        return queue_output(envelope, flag);
    if (!flag && m_own.handler != nullptr && !m_recovering && m_connection != nullptr &&
        (m_write_posted || monotonic_ns() - m_last_written_ns.load(std::memory_order_relaxed) < BURST_GAP_NS)) {
        envelope->AddRef();
        m_waiting.push_back(OutgoingT{envelope, false});
        if (m_write_posted)
            return E_OK;
        // The event is on its way from here: the sender posts it once the
        // lock is free, so that the thread it wakes does not find the lock
        // still held for the post.
        ask_own_write();
        *follow_up = FOLLOW_POST;
        return E_OK;
    }
    const int32_t code = queue_output(envelope, flag);
    if (code == E_OK)
        *follow_up = FOLLOW_WRITE;
    return code;
}

void btkMsgTChannel::SendUnlocked(int32_t follow_up)
{
    if (follow_up == FOLLOW_WRITE)
        (void)drain_output();
    else
        post_own_write(true);
}

void btkMsgTChannel::ask_own_write()
{
    m_write_posted = true;
    m_own.handler->AddRef();
    // A slot still full belongs to a sender whose wait a released handler
    // ended before it posted: this post stands for both.
    btkEvHandler* earlier = m_write_handler.exchange(m_own.handler, std::memory_order_acq_rel);
    if (earlier != nullptr)
        earlier->Release();
}

void btkMsgTChannel::post_own_write(bool hand_on)
{
    // The slot is clear before the event can run. An empty slot means a
    // later sender took the post over (see SendLocked).
    btkEvHandler* handler = m_write_handler.exchange(nullptr, std::memory_order_acq_rel);
    if (handler == nullptr)
        return;
    const bool posted = handler->Notify(nullptr, BTK_MTC_EV_DATA, nullptr, nullptr, 0, this);
    handler->Release();
    // A refused post leaves the poster to do what the event would have: the
    // envelopes waiting by now go out, or are dropped once the channel has
    // stopped or while it recovers, and a later send starts a new wait.
    if (!posted)
        on_waiting_output(hand_on);
}

void btkMsgTChannel::on_waiting_output(bool hand_on)
{
    // They go as the posted envelopes they stand for would: dropped once the
    // channel has stopped or while it recovers. A writer that handed its
    // queue on (see drain_output) left that queue to this event as well.
    LockAfterSenders();
    m_write_posted = false;
    const bool sending = (m_state & BTK_EVS_NOT_LIVE) == 0 && !m_recovering && m_connection != nullptr;
    bool queued = false;
    if (sending && !m_waiting.empty()) {
        if (m_outgoing.empty())
            m_outgoing.swap(m_waiting);
        else
            m_outgoing.insert(m_outgoing.end(), m_waiting.begin(), m_waiting.end());
        queued = true;
    } else {
        for (const OutgoingT& item : m_waiting)
            item.envelope->Release();
    }
    m_waiting.clear();
    if (queued && m_own.handler != nullptr)
        queue_posted(m_own.handler, false);
    const bool write = queued || !m_outgoing.empty();
    Unlock();
    // Written with the lock free, as a sender writes, so that the sender
    // goes on meanwhile.
    if (write)
        (void)drain_output(hand_on);
}

int32_t btkMsgTChannel::build_output(const std::vector<OutgoingT>& batch, btkConnection* connection,
                                     btkMsgPeer* remote, std::vector<btkConnection::OStream*>* outputs)
{
    const int64_t threshold = btk_mtp_jumbo_size();
    btkConnection::OStream* out = nullptr;
    bool out_flag = false;
    int32_t code = E_OK;
    for (const OutgoingT& item : batch) {
        if (out != nullptr && item.flag != out_flag) {
            outputs->push_back(out);
            out = nullptr;
        }
        if (out == nullptr) {
            code = connection->NewOutputStream(&out, false, nullptr, nullptr, item.flag,
                                               int64_t(reinterpret_cast<intptr_t>(item.envelope)));
            if (code != E_OK)
                break;
            out->SetSerializer(btkXDRSerializer::Instance());
            out_flag = item.flag;
        }
        btkMsgEnvelopeImpl* current = item.envelope;
        int32_t item_code = E_OK;
        if (current->JumboKey().Length() == 0 && threshold > 0 &&
            uint64_t(current->GetBodySize()) > uint64_t(threshold))
            item_code = send_body_aside(current, item.flag, connection, remote);
        if (item_code == E_OK)
            item_code = current->WriteTo(out);
        if (item_code == E_OK)
            continue;
        if (code == E_OK)
            code = item_code;
        // An envelope that could not go out fails alone while the output is
        // still good (nothing of it was written); the envelopes other senders
        // queued behind it go on. A broken output ends the batch.
        if (out->StateOf() != 0)
            break;
    }
    if (out != nullptr)
        outputs->push_back(out);
    return code;
}

int32_t btkMsgTChannel::output_route() const
{
    if (m_recovering)
        return E_NO_ROUTE;
    return m_connection == nullptr ? E_NOT_CONNECTED : E_OK;
}

int32_t btkMsgTChannel::drain_output(bool hand_on)
{
    // So many envelopes gathering during one write means the senders outrun
    // the connection: the next write keeps the lock while it hands its
    // outputs on, which holds them back.
    constexpr size_t MANY = 64;
    // A writer that wrote this many while other threads kept the queue full
    // leaves the rest to the own handler, so that its caller's send ends
    // however long the others go on sending.
    constexpr size_t WRITER_SHARE = 256;
    LockAfterSenders();
    if (m_draining) {
        Unlock();
        return E_OK; // the thread writing takes the queue along
    }
    m_draining = true;
    int32_t result = E_OK;
    std::vector<OutgoingT>& batch = m_batch;
    std::vector<btkConnection::OStream*>& outputs = m_outputs;
    const bool wrote = !m_outgoing.empty();
    size_t written = 0;
    bool post = false; // the handing on asks for the own handler's event
    while (!m_outgoing.empty()) {
        // Without a route the rest is dropped here at once, as below.
        if (hand_on && written >= WRITER_SHARE && m_own.handler != nullptr && output_route() == E_OK) {
            // An event on its way writes the queue before what waits for it.
            post = !m_write_posted;
            if (post)
                ask_own_write();
            break;
        }
        written += m_outgoing.size();
        batch.swap(m_outgoing); // the batch is empty here
        // What gathered before a recovery or the loss of the connection goes
        // nowhere, as when it was on its way in the lost connection. The
        // batch is encoded with the lock free, so that senders go on
        // meanwhile: m_draining keeps every other thread from writing, and
        // the references keep the connection and the remote peer that a
        // recovery may replace meanwhile.
        int32_t code = output_route();
        btkConnection* connection = code == E_OK ? m_connection : nullptr;
        btkMsgPeer* remote = code == E_OK ? m_remote : nullptr;
        if (connection != nullptr) {
            connection->AddRef();
            if (remote != nullptr)
                remote->AddRef();
            Unlock();
            code = build_output(batch, connection, remote, &outputs);
            LockAfterSenders();
        }
        // A recovery or the loss of the connection during the encoding
        // drops the outputs, as it would have found the envelopes waiting.
        // The batch is answered as the route answers a send now (a recovery
        // first, then a lost connection); a connection replaced meanwhile
        // without a recovery going on is no route for what was encoded
        // for the old one.
        const bool dropped = connection != nullptr && (m_recovering || connection != m_connection);
        if (dropped) {
            const int32_t route = output_route();
            code = route != E_OK ? route : E_NO_ROUTE;
        }
        if (result == E_OK)
            result = code;
        const bool keep_lock = batch.size() >= MANY;
        if (!keep_lock)
            Unlock();
        for (btkConnection::OStream* out : outputs) {
            if (dropped)
                (void)out->Discard();
            out->Release(); // onto the wire
        }
        outputs.clear();
        if (keep_lock)
            Unlock();
        if (connection != nullptr) {
            connection->Release();
            if (remote != nullptr)
                remote->Release();
        }
        for (const OutgoingT& item : batch)
            item.envelope->Release();
        batch.clear();
        LockAfterSenders();
    }
    m_draining = false;
    Unlock();
    if (wrote)
        m_last_written_ns.store(monotonic_ns(), std::memory_order_relaxed);
    // Should the handler refuse the event, this thread writes the rest after
    // all, to the end.
    if (post)
        post_own_write(false);
    return result;
}

bool btkMsgTChannel::post_own_handler(btkEvHandler* handler, int64_t id)
{
    if (m_own.handler == nullptr || handler == nullptr)
        return false;
    m_own.handler->AddRef();
    if (handler->Notify(nullptr, id, m_own.handler, release_own_handler, 0, this))
        return true;
    m_own.handler->Release();
    return false;
}

bool btkMsgTChannel::post_envelope(btkEvHandler* handler, int64_t code, btkMsgEnvelopeImpl* envelope, void* source)
{
    if (handler == nullptr || envelope == nullptr)
        return false;
    envelope->AddRef();
    if (handler->Notify(nullptr, code, envelope, btk_msg_release_envelope, 0, source))
        return true;
    envelope->Release();
    return false;
}

void btkMsgTChannel::send_control(uint8_t code, bool argument, btkMsgPeer* from, btkMsgPeer* to)
{
    auto* envelope = new (std::nothrow) btkMsgEnvelopeImpl(code, argument);
    if (envelope == nullptr)
        return;
    (void)envelope->SetSender(from, false);
    (void)envelope->SetReceiver(to, false);
    (void)DoSend(envelope, false, nullptr);
    envelope->Release();
}

int32_t btkMsgTChannel::SendAndRetain(btkMsgEnvelopeImpl* envelope)
{
    if (envelope == nullptr)
        return E_INVALID_ARG;
    Lock();
    int32_t code = held_status_code();
    if (code == E_OK) {
        envelope->AddRef();
        btkMsgEnvelopeImpl*& slot = m_retained[envelope->GetSenderId()];
        if (slot != nullptr)
            slot->Release();
        slot = envelope;
        code = DoSend(envelope, false, nullptr);
        // While recovering the envelope goes once the recovery completes.
        if (code == E_NO_ROUTE && m_recovering)
            code = E_OK;
    }
    Unlock();
    return code;
}

// ---- links -------------------------------------------------------------------------------

btkMsgTChannel::PeerT* btkMsgTChannel::FindLink(const char* local_id, const char* remote_id)
{
    const auto peer = m_connected.find(local_id != nullptr ? local_id : "");
    if (peer == m_connected.end())
        return nullptr;
    const auto link = peer->second->links.find(remote_id != nullptr ? remote_id : "");
    return link == peer->second->links.end() ? nullptr : link->second;
}

btkMsgTChannel::PeerT* btkMsgTChannel::FindOrAddLink(const char* local_id, const char* remote_id, btkMsgPeer* local,
                                                     bool* existed)
{
    *existed = false;
    ConnectedPeerT*& owner = m_connected[local_id];
    if (owner == nullptr) {
        owner = new (std::nothrow) ConnectedPeerT;
        if (owner == nullptr) {
            m_connected.erase(local_id);
            return nullptr;
        }
        owner->name = local_id;
        owner->local = local;
        if (local != nullptr)
            local->AddRef();
    }
    PeerT*& link = owner->links[remote_id];
    if (link != nullptr) {
        *existed = true;
        return link;
    }
    link = new (std::nothrow) PeerT;
    if (link == nullptr) {
        owner->links.erase(remote_id);
        return nullptr;
    }
    link->name = remote_id;
    link->owner = owner;
    return link;
}

void btkMsgTChannel::LinkPeer(PeerT* link, btkMsgPeer* remote, btkEvHandler* handler)
{
    if (remote != link->remote) {
        if (remote != nullptr)
            remote->AddRef();
        if (link->remote != nullptr)
            link->remote->Release();
        link->remote = remote;
    }
    if (link->listed)
        return;
    ListQueueT& list = m_lists[handler];
    link->previous = list.tail;
    link->next = nullptr;
    if (list.tail != nullptr)
        list.tail->next = link;
    else
        list.head = link;
    list.tail = link;
    link->listed = true;
}

void btkMsgTChannel::unlist(PeerT* link)
{
    if (!link->listed)
        return;
    const auto found = m_lists.find(link->handler);
    if (found != m_lists.end()) {
        ListQueueT& list = found->second;
        if (link->previous != nullptr)
            link->previous->next = link->next;
        else
            list.head = link->next;
        if (link->next != nullptr)
            link->next->previous = link->previous;
        else
            list.tail = link->previous;
        if (list.head == nullptr)
            m_lists.erase(found);
    }
    link->previous = link->next = nullptr;
    link->listed = false;
}

void btkMsgTChannel::free_link(PeerT* link)
{
    ConnectedPeerT* owner = link->owner;
    owner->links.erase(link->name);
    if (owner->links.empty()) {
        m_connected.erase(owner->name);
        if (owner->local != nullptr)
            owner->local->Release();
        delete owner;
    }
    if (link->handler != nullptr)
        link->handler->Release();
    if (link->remote != nullptr)
        link->remote->Release();
    if (link->held != nullptr)
        link->held->Release();
    delete link;
}

void btkMsgTChannel::RemoveLink(PeerT* link)
{
    if (link == nullptr)
        return;
    unlist(link);
    free_link(link);
}

int32_t btkMsgTChannel::LinkCount() const
{
    int32_t count = 0;
    for (const auto& peer : m_connected)
        count += int32_t(peer.second->links.size());
    return count;
}

bool btkMsgTChannel::DropAllLinks(int64_t id)
{
    while (!m_lists.empty()) {
        const auto first = m_lists.begin();
        btkEvHandler* handler = first->first;
        (void)post_own_handler(handler, id);
        PeerT* link = first->second.head;
        m_lists.erase(first);
        while (link != nullptr) {
            PeerT* next = link->next;
            link->listed = false;
            free_link(link);
            link = next;
        }
    }
    // Links never listed (still opening through the transport) go too.
    while (!m_connected.empty()) {
        ConnectedPeerT* owner = m_connected.begin()->second;
        free_link(owner->links.begin()->second);
    }
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    for (const std::string& name : m_announced) {
        btkMsgTransportAcceptor* removed = nullptr;
        if (transport != nullptr && transport->RemoveAcceptor(&removed, name.c_str())) {
            if (auto* object = dynamic_cast<btkEvObject*>(removed); object != nullptr)
                (void)object->Close();
            removed->Release();
        }
    }
    m_announced.clear();
    return true;
}

// ---- input -------------------------------------------------------------------------------

void btkMsgTChannel::OnInputStreamTaken(btkConnection*, btkConnection::IStream* stream)
{
    if (stream != nullptr)
        stream->SetSerializer(btkXDRSerializer::Instance());
}

void btkMsgTChannel::fail_locked()
{
    SetError();
}

namespace {

// Frames read in one input notice at most.
constexpr int INPUT_BATCH = 32;

// Whether the input buffer holds the whole next frame (its length word and
// that many bytes after it), so that reading it waits for nothing.
bool frame_buffered(btkIStreamBuf* buffer)
{
    unsigned char word[4];
    if (buffer == nullptr || buffer->Peek(reinterpret_cast<char*>(word), 4) < 4)
        return false;
    const auto total = uint32_t(btk_msg_get_wire(word, 4));
    return total <= uint32_t(INT32_MAX) && buffer->in_avail() - 4 >= std::streamsize(total);
}

// The usual frame that the input buffer holds whole, read in place into a
// new envelope, and consumed; null for any other (nothing consumed).
btkMsgEnvelopeImpl* take_buffered_frame(btkConnection::IStream* input, btkIStreamBuf* buffer, btkMsgPeerMemo* memos)
{
    int unread = 0;
    const char* bytes = buffer != nullptr && input->StateOf() == 0 ? buffer->Unread(&unread) : nullptr;
    if (unread < 4)
        return nullptr;
    const auto* frame = reinterpret_cast<const uint8_t*>(bytes);
    const auto total = uint32_t(btk_msg_get_wire(frame, 4));
    if (total > uint32_t(unread - 4))
        return nullptr;
    btkMsgEnvelopeImpl* envelope =
        btkMsgEnvelopeImpl::ReadFrameBytes(frame, int32_t(total) + 4, &memos[0], &memos[1]);
    if (envelope == nullptr)
        return nullptr;
    buffer->Skip(int(total) + 4);
    return envelope;
}

// Reads the next frame into a new envelope (*out, null when none could be
// made), its peers through the memos of the frames' two peers. False when the stream cannot be trusted to start at a frame any
// more: a frame read only in part is skipped to its end first, so that the
// next frame starts where it should.
bool read_frame(btkConnection::IStream* input, btkIStreamBuf* buffer, btkMsgPeerMemo* memos, btkMsgEnvelopeImpl** out)
{
    if (btkMsgEnvelopeImpl* taken = take_buffered_frame(input, buffer, memos); taken != nullptr) {
        *out = taken;
        return true;
    }
    auto* envelope = new (std::nothrow) btkMsgEnvelopeImpl(input, &memos[0], &memos[1]);
    *out = envelope;
    if (envelope == nullptr)
        return false;
    int64_t rest = envelope->UnreadFrameBytes();
    char skip[1024];
    while (input->StateOf() == 0 && rest > 0) {
        const int n = input->Read(skip, int(rest < int64_t(sizeof skip) ? rest : int64_t(sizeof skip)));
        if (n <= 0)
            break;
        rest -= n;
    }
    return input->StateOf() == 0 && rest == 0;
}

} // namespace

void btkMsgTChannel::OnInput(btkConnection* connection, int64_t)
{
    // The frames are read holding only the input lock, so that readers of
    // the channel's queue need not wait for them; what they say is acted on
    // under the channel's lock, while the connection is still the channel's.
    std::lock_guard<std::recursive_mutex> reading(m_input_lock);
    Lock();
    const bool ours = connection == m_connection;
    // Input reaches this channel on a pool thread when its own handler is
    // the pool's (the connection's pump tells that handler's sink inline, as
    // this channel tells its own sink): the envelopes' notices may then run
    // here, one after the other, instead of waking another thread for them.
    const bool announce_here = m_own.handler != nullptr && btkEv::GetThreadMode(m_own.handler) == 1;
    Unlock();
    if (!ours)
        return;
    btkConnection::IStream* input = nullptr;
    const int32_t taken = connection->GetInputStream(&input, nullptr, nullptr);
    if (taken == E_EMPTY)
        return; // an announcement whose bytes were read already
    // The first frame is read whatever it waits for; the frames after it
    // only while the input buffer holds them whole, so that the envelopes
    // read wait for no input, and a burst is handed on in one go: one lock
    // and one wake of the handlers for all of them.
    btkMsgEnvelopeImpl* envelopes[INPUT_BATCH];
    int32_t count = 0;
    bool failed = taken != E_OK || input == nullptr || input->IsBad();
    bool read = false; // the stream was read from
    if (!failed) {
        input->SetSerializer(btkXDRSerializer::Instance());
        btkIStreamBuf* buffer = input->InPlaceInput();
        do {
            btkMsgEnvelopeImpl* envelope = nullptr;
            failed = !read_frame(input, buffer, m_read_peers, &envelope);
            if (envelope == nullptr)
                break;
            read = true;
            if (failed)
                envelope->Release();
            else
                envelopes[count++] = envelope;
        } while (!failed && count < INPUT_BATCH && frame_buffered(buffer));
    }
    // What the frames raise here for other threads (the envelopes'
    // INPUT_PENDING above all, when not told here) reaches its handlers once
    // the lock is left: the dispatch it starts begins by taking this lock to
    // call the sink.
    btkNtfWakeScope raised;
    Lock();
    for (int32_t i = 0; i < count && connection == m_connection;) {
        if (envelopes[i]->GetControlFlag() == 1) {
            on_control(envelopes[i++]);
            continue;
        }
        if (!keeps_all_input()) {
            if (deliver_envelope(envelopes[i], announce_here))
                envelopes[i] = nullptr; // the queue's reference now
            ++i;
            continue;
        }
        // The data envelopes up to the next control envelope all stay here
        // and reach the queue together, so that a receiver finds them there
        // at once.
        int32_t end = i;
        while (end < count && envelopes[end]->GetControlFlag() != 1)
            take_side_body(envelopes[end++]);
        deliver_run(connection, envelopes + i, end - i, announce_here);
        i = end;
    }
    if (failed && connection == m_connection)
        fail_locked();
    if (read)
        connection->ClearInputNotice();
    Unlock();
    raised.Flush();
    if (input != nullptr)
        input->Release();
    for (int32_t i = 0; i < count; ++i)
        if (envelopes[i] != nullptr)
            envelopes[i]->Release();
}

bool btkMsgTChannel::CanSignalInline(int64_t id, void*, btk_ntf_release_fn)
{
    return id == BTK_COMM_EV_INPUT && m_handler != nullptr && btkEv::GetThreadMode(m_handler) == 1;
}

bool btkMsgTChannel::deliver_envelope(btkMsgEnvelopeImpl* envelope, bool announce_here)
{
    take_side_body(envelope);
    return route_envelope(envelope, announce_here);
}

bool btkMsgTChannel::keeps_all_input() const
{
    return Live() && m_connected.empty();
}

void btkMsgTChannel::deliver_run(btkConnection* connection, btkMsgEnvelopeImpl** run, int32_t count,
                                 bool announce_here)
{
    QueueOwnEnvelopes(run, count);
    for (int32_t i = 0; i < count; ++i) {
        btkMsgEnvelopeImpl* envelope = run[i];
        run[i] = nullptr; // the queue's reference
        AnnounceEnvelope(envelope, announce_here);
        if (i + 1 == count || (connection == m_connection && keeps_all_input()))
            continue;
        // Taken back in their order, they go as they would have gone had
        // they been read after this notice.
        const int32_t back = WithdrawEnvelopes(run + i + 1, count - i - 1, run + i + 1);
        std::fill(run + i + 1 + back, run + count, nullptr);
        for (int32_t k = i + 1; k < i + 1 + back && connection == m_connection; ++k) {
            if (route_envelope(run[k], announce_here))
                run[k] = nullptr;
        }
        return;
    }
}

void btkMsgTChannel::take_side_body(btkMsgEnvelopeImpl* envelope)
{
    if (envelope->JumboKey().Length() != 0) {
        btkString kept[2];
        const std::string_view target = instance_of(envelope->Receiver(), kept[0]);
        if (target == "server" || target == instance_of(m_local, kept[1])) {
            const std::string host = sideband_host(envelope->Sender(), m_remote);
            btkConnection::IStream* side = nullptr;
            if (m_connection != nullptr &&
                m_connection->GetInputStream(&side, host.c_str(), envelope->JumboKey().Text()) == E_OK &&
                side != nullptr) {
                auto* message = new (std::nothrow) btkMessage();
                if (message != nullptr) {
                    (void)message->SetStream(side, uint64_t(envelope->GetBodySize()));
                    (void)envelope->SetMessage(message);
                    message->Release();
                }
                side->Release();
            }
        }
    }
}

bool btkMsgTChannel::route_envelope(btkMsgEnvelopeImpl* envelope, bool announce_here)
{
    if (!Live())
        return false;
    const auto peer = m_connected.find(envelope->GetReceiverId());
    if (peer == m_connected.end()) {
        PostOwnEnvelope(envelope, announce_here);
        return true;
    }
    const auto link = peer->second->links.find(envelope->GetSenderId());
    if (link != peer->second->links.end() && (link->second->flags & BTK_MTC_LINK_CONNECTED) != 0)
        (void)post_envelope(link->second->handler, BTK_MTC_EV_DATA, envelope, this);
    return false;
}

void btkMsgTChannel::on_control(btkMsgEnvelopeImpl* envelope)
{
    const uint8_t code = envelope->GetControlCode();
    if (code == btkMsgControl::VCLOSE) {
        on_remote_close(envelope);
        return;
    }
    if (code == btkMsgControl::STOP_VACCEPT) {
        on_withdraw(envelope);
        return;
    }
    if (!Live())
        return;
    if (code == btkMsgControl::VCONNECT) {
        on_remote_open(envelope);
        return;
    }
    if (code == btkMsgControl::VACCEPT) {
        on_announce(envelope);
        return;
    }
    if (code == btkMsgControl::VRECOVER) {
        on_recover(envelope);
        return;
    }
    PeerT* link = FindLink(envelope->GetReceiverId(), envelope->GetSenderId());
    if (link == nullptr)
        return;
    switch (code) {
    case btkMsgControl::VACK:
        if (!envelope->ControlArgument())
            link->flags &= ~BTK_MTC_LINK_RECOVERABLE;
        --link->count;
        (void)post_envelope(link->handler, BTK_MTC_EV_ACK, envelope, this);
        if (link->count == 0)
            link->flags |= BTK_MTC_LINK_CONNECTED;
        break;
    case btkMsgControl::VNACK:
        (void)post_envelope(link->handler, BTK_MTC_EV_NACK, envelope, this);
        RemoveLink(link);
        break;
    case btkMsgControl::VRECOVER_ACK:
        link->flags |= BTK_MTC_LINK_CONNECTED;
        (void)post_envelope(link->handler, BTK_MTC_EV_RECOVER_ACK, envelope, this);
        break;
    case btkMsgControl::VRECOVER_NACK:
        (void)post_envelope(link->handler, BTK_MTC_EV_RECOVER_NACK, envelope, this);
        RemoveLink(link);
        break;
    case btkMsgControl::VRECOVERY_STARTED:
        (void)post_envelope(link->handler, BTK_MTC_EV_LINK_RECOVERING, envelope, this);
        break;
    case btkMsgControl::VRECOVERY_FAILED:
        (void)post_envelope(link->handler, BTK_MTC_EV_LINK_RECOVERY_FAILED, envelope, this);
        RemoveLink(link);
        break;
    case btkMsgControl::VRECOVERY_COMPLETED:
        if ((link->flags & BTK_MTC_LINK_CONNECTED) != 0 && (link->flags & BTK_MTC_LINK_PASSIVE) == 0)
            send_control(btkMsgControl::VRECOVER, (link->flags & BTK_MTC_LINK_RECOVERABLE) != 0,
                         link->owner->local, link->remote);
        break;
    case btkMsgControl::VERROR:
        (void)post_envelope(link->handler, BTK_MTC_EV_ERROR, envelope, this);
        RemoveLink(link);
        break;
    default:
        break; // other codes are ignored
    }
}

void btkMsgTChannel::on_remote_open(btkMsgEnvelopeImpl* envelope)
{
    btkMsgPeer* sender = envelope->Sender();
    btkMsgPeer* receiver = envelope->Receiver();
    if (sender == nullptr || receiver == nullptr)
        return;
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    btkMsgTransportAcceptor* acceptor = nullptr;
    bool linked = false;
    if (transport != nullptr && transport->FindAcceptor(&acceptor, receiver->GetPeerId())) {
        bool existed = false;
        PeerT* link = FindOrAddLink(receiver->GetPeerId(), sender->GetPeerId(), receiver, &existed);
        if (link != nullptr && !existed) {
            if (envelope->ControlArgument())
                link->flags |= BTK_MTC_LINK_RECOVERABLE;
            link->flags |= BTK_MTC_LINK_PASSIVE;
            const int32_t code = acceptor->AcceptChannel(envelope, m_own.handler, &link->handler, true);
            if ((code == E_OK || code == E_IN_PROGRESS) && link->handler != nullptr) {
                LinkPeer(link, sender, link->handler);
                linked = true;
            } else {
                RemoveLink(link);
            }
        }
        acceptor->Release();
    }
    if (!linked)
        send_control(btkMsgControl::VNACK, false, receiver, sender);
}

void btkMsgTChannel::on_remote_close(btkMsgEnvelopeImpl* envelope)
{
    PeerT* link = FindLink(envelope->GetReceiverId(), envelope->GetSenderId());
    if (link != nullptr) {
        if ((link->flags & BTK_MTC_LINK_CONNECTED) != 0) {
            ++link->count;
            (void)post_envelope(link->handler, BTK_MTC_EV_CLOSE, envelope, this);
            if (link->count == 1)
                RemoveLink(link);
        }
        return;
    }
    // No such link: the far side closes the channel.
    if (Live()) {
        m_state = (m_state & ~BTK_EVS_WAITING) | BTK_EVS_ENDING;
        (void)DoEnd(false);
    } else if ((m_state & BTK_EVS_ENDING) != 0 && m_close_count == 1) {
        m_close_count = 2;
        (void)WantError();
        if (m_connection != nullptr)
            (void)m_connection->Close();
    }
}

void btkMsgTChannel::on_announce(btkMsgEnvelopeImpl* envelope)
{
    btkMsgPeer* sender = envelope->Sender();
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    if (sender == nullptr || transport == nullptr || transport->FindAcceptor(nullptr, sender->GetPeerId()))
        return;
    // A proxy of the far side's acceptor forwards open requests through
    // this channel.
    auto* proxy = new (std::nothrow) btkVCAcceptor(sender, this, m_kind, envelope->ControlArgument());
    if (proxy == nullptr)
        return;
    if (transport->RegisterAcceptor(proxy, sender->GetPeerId()))
        m_announced.emplace_back(sender->GetPeerId());
    proxy->Release();
}

void btkMsgTChannel::on_withdraw(btkMsgEnvelopeImpl* envelope)
{
    btkMsgTransportImpl* transport = btk_msg_transport_impl();
    const std::string name = envelope->GetSenderId();
    btkMsgTransportAcceptor* removed = nullptr;
    bool announced = false;
    for (size_t i = 0; i < m_announced.size(); ++i)
        if (m_announced[i] == name) {
            m_announced.erase(m_announced.begin() + long(i));
            announced = true;
            break;
        }
    // Only an acceptor announced through this channel may be withdrawn by it.
    if (!announced || transport == nullptr || !transport->RemoveAcceptor(&removed, name.c_str()))
        return;
    if (auto* object = dynamic_cast<btkEvObject*>(removed); object != nullptr)
        (void)object->Close();
    removed->Release();
}

// ---- connection notices ------------------------------------------------------------------

void btkMsgTChannel::connection_lost_locked()
{
    if (Live()) {
        RecoveryPolicy* policy = m_policy;
        if (policy != nullptr) {
            Unlock();
            const bool agreed = policy->Start(&m_recovery_token, this, &m_factory);
            Lock();
            if (agreed) {
                Signal(BTK_MSG_EV_RECOVERY_STARTED, nullptr, nullptr, false);
                return;
            }
        }
        fail_locked();
    } else if ((m_state & BTK_EVS_ENDING) != 0 && (m_state & BTK_EVS_NOT_LIVE) == 0) {
        if (m_close_count++ < 2 && m_connection != nullptr)
            (void)m_connection->Close();
        m_state &= ~BTK_EVS_ENDING;
        SetEnding();
    }
}

void btkMsgTChannel::OnEnding(btkConnection* connection)
{
    Lock();
    if (connection == m_connection) // a replaced connection's end is no news
        connection_lost_locked();
    Unlock();
}

void btkMsgTChannel::OnError(btkConnection* connection)
{
    Lock();
    if (connection == m_connection) {
        if (Live())
            fail_locked();
        else
            connection_lost_locked();
    }
    Unlock();
}

void btkMsgTChannel::OnFinished(btkConnection* connection)
{
    Lock();
    // Its last notice (also of a connection replaced meanwhile): the
    // connection lets go of the channel.
    (void)connection->SetEventSink(nullptr, 1, nullptr, nullptr);
    if (m_connection == connection) {
        m_connection = nullptr;
        connection->Release();
    }
    if (!Live())
        ReleaseActivity();
    Unlock();
}

void btk_msg_release_open_request(void* data, void*, btkNtfRecord*)
{
    auto* request = static_cast<btkMsgOpenRequest*>(data);
    if (request == nullptr)
        return;
    request->envelope->Release();
    request->handler->Release();
    delete request;
}

// ---- events ------------------------------------------------------------------------------

int32_t btkMsgTChannel::OpenVirtual(btkMsgEnvelopeImpl* open, btkEvHandler* handler, bool passive,
                                    bool asynchronous)
{
    return request_link(open, handler, passive, asynchronous, false);
}

int32_t btkMsgTChannel::request_link(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive,
                                     bool asynchronous, bool recovery)
{
    if (request == nullptr || handler == nullptr || request->Sender() == nullptr || request->Receiver() == nullptr)
        return E_INVALID_ARG;
    if (!asynchronous)
        return add_link(request, handler, passive, recovery);
    auto* record = new (std::nothrow) btkMsgOpenRequest{request, handler, passive};
    if (record == nullptr)
        return E_NO_MEMORY;
    request->AddRef();
    handler->AddRef();
    btkEvHandler* own = m_own.handler;
    const int64_t event = recovery ? BTK_MTC_EV_RECOVER_OPEN : BTK_MTC_EV_OPEN;
    if (own == nullptr || !own->Notify(nullptr, event, record, btk_msg_release_open_request, 0, this)) {
        btk_msg_release_open_request(record, nullptr, nullptr);
        return E_NO_MEMORY;
    }
    return E_IN_PROGRESS;
}

int32_t btkMsgTChannel::OpenLink(btkMsgEnvelopeImpl* open, btkEvHandler* handler, bool passive)
{
    return add_link(open, handler, passive, false);
}

int32_t btkMsgTChannel::add_link(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive, bool recovery)
{
    Lock();
    int32_t code = held_status_code();
    if (code != E_OK) {
        Unlock();
        return code;
    }
    bool existed = false;
    PeerT* link = FindOrAddLink(request->GetSenderId(), request->GetReceiverId(), request->Sender(), &existed);
    if (link == nullptr || existed) {
        Unlock();
        return link == nullptr ? E_NO_MEMORY : E_ALREADY_EXISTS;
    }
    // New links wait for the recovery; re-opens are what it is made of.
    if (m_recovering && !recovery) {
        RemoveLink(link);
        Unlock();
        return E_NO_ROUTE;
    }
    if (recovery || request->ControlArgument())
        link->flags |= BTK_MTC_LINK_RECOVERABLE;
    if (passive)
        link->flags |= BTK_MTC_LINK_PASSIVE;
    handler->AddRef();
    link->handler = handler;
    code = DoSend(request, false, nullptr);
    if (code != E_OK)
        RemoveLink(link);
    else
        LinkPeer(link, request->Receiver(), handler);
    Unlock();
    return code;
}

void btkMsgTChannel::on_open_event(void* data)
{
    auto* request = static_cast<btkMsgOpenRequest*>(data);
    if (request == nullptr)
        return;
    Unlock(); // OpenLink takes the lock itself
    const int32_t code = OpenLink(request->envelope, request->handler, request->passive);
    Lock();
    if (code == E_OK)
        return;
    auto* refusal = new (std::nothrow) btkMsgEnvelopeImpl(btkMsgControl::VNACK, false);
    if (refusal == nullptr)
        return;
    (void)refusal->SetSender(request->envelope->Receiver(), false);
    (void)refusal->SetReceiver(request->envelope->Sender(), false);
    (void)post_envelope(request->handler, BTK_MTC_EV_NACK, refusal, this);
    refusal->Release();
}

void btkMsgTChannel::on_close_event(btkMsgEnvelopeImpl* envelope)
{
    if (!Live() || m_recovering) {
        if (envelope == m_close_request)
            (void)DoSend(envelope, false, nullptr);
        return;
    }
    PeerT* link = FindLink(envelope->GetSenderId(), envelope->GetReceiverId());
    if (link == nullptr || (link->flags & BTK_MTC_LINK_CONNECTED) == 0)
        return;
    ++link->count;
    (void)DoSend(envelope, false, nullptr);
    if (link->count == 1)
        RemoveLink(link);
}

void btkMsgTChannel::on_gone(btkEvHandler* handler)
{
    const auto found = m_lists.find(handler);
    if (found == m_lists.end())
        return;
    PeerT* link = found->second.head;
    m_lists.erase(found);
    while (link != nullptr) {
        PeerT* next = link->next;
        link->listed = false;
        send_control(btkMsgControl::VERROR, false, link->owner->local, link->remote);
        free_link(link);
        link = next;
    }
}

bool btkMsgTChannel::OnProxyEvent(int32_t reason, int64_t code, void* data, void* source, int64_t)
{
    if ((reason & BTK_EV_REASON_RECORD) == 0)
        return false;
    const int64_t id = code & 0xFFFFFFFF;
    auto* envelope = static_cast<btkMsgEnvelopeImpl*>(data);
    switch (id) {
    case BTK_MTC_EV_PUSH_CONNECT:
        btk_fatal("Bridging of VCONNECT is not yet supported", "btkMsgTChannel::OnPushConnectMessage", CHANNEL_SOURCE,
                  __LINE__);
        return true;
    case BTK_MTC_EV_PUSH_ACCEPT:
        btk_fatal("Bridging of VACCEPT is not yet supported", "btkMsgTChannel::OnPushAcceptMessage", CHANNEL_SOURCE,
                  __LINE__);
        return true;
    case BTK_MTC_EV_PUSH_STOP:
        btk_fatal("Bridging of STOP_VACCEPT is not yet supported", "btkMsgTChannel::OnPushStopAcceptMessage",
                  CHANNEL_SOURCE, __LINE__);
        return true;
    case BTK_MTC_EV_DATA:
        if (envelope == nullptr && source == this) {
            on_waiting_output();
            return true;
        }
        break;
    default:
        break;
    }
    Lock();
    const bool live = Live();
    const bool sending = live && !m_recovering;
    PeerT* link = nullptr;
    const bool carries_envelope = id == BTK_MTC_EV_ACK || id == BTK_MTC_EV_NACK || id == BTK_MTC_EV_ERROR ||
                                  id == BTK_MTC_EV_RECOVER || id == BTK_MTC_EV_RECOVER_ACK ||
                                  id == BTK_MTC_EV_RECOVER_NACK;
    if (envelope != nullptr && carries_envelope)
        link = FindLink(envelope->GetSenderId(), envelope->GetReceiverId());
    switch (id) {
    case BTK_MTC_EV_ACK:
        if (sending && link != nullptr) {
            if (!envelope->ControlArgument())
                link->flags &= ~BTK_MTC_LINK_RECOVERABLE;
            --link->count;
            (void)DoSend(envelope, false, nullptr);
            if (link->count == 0)
                link->flags |= BTK_MTC_LINK_CONNECTED;
        }
        break;
    case BTK_MTC_EV_NACK:
    case BTK_MTC_EV_ERROR:
        if (sending && link != nullptr) {
            (void)DoSend(envelope, false, nullptr);
            RemoveLink(link);
        }
        break;
    case BTK_MTC_EV_CLOSE:
        if (envelope != nullptr)
            on_close_event(envelope);
        break;
    case BTK_MTC_EV_RECOVER:
        if (live && link != nullptr)
            (void)DoSend(envelope, false, nullptr);
        break;
    case BTK_MTC_EV_RECOVER_ACK:
        if (live && link != nullptr) {
            link->count = 0;
            (void)DoSend(envelope, false, nullptr);
            link->flags |= BTK_MTC_LINK_CONNECTED;
        }
        break;
    case BTK_MTC_EV_RECOVER_NACK:
        if (live && link != nullptr) {
            (void)DoSend(envelope, false, nullptr);
            RemoveLink(link);
        }
        break;
    case BTK_MTC_EV_OPEN:
        on_open_event(data);
        break;
    case BTK_MTC_EV_RECOVER_OPEN:
        on_recover_event(data);
        break;
    case BTK_MTC_EV_LINK_READY:
        on_link_ready(data);
        break;
    case BTK_MSG_EV_RECOVERY_STARTED:
    case BTK_MSG_EV_RECOVERY_FAILED:
    case BTK_MSG_EV_RECOVERY_COMPLETED:
        if (sending && data != nullptr)
            on_relay_recovery(id, static_cast<btkEvHandler*>(data));
        break;
    case BTK_MTC_EV_DATA:
        if (envelope != nullptr && (m_state & BTK_EVS_NOT_LIVE) == 0 && !m_recovering)
            (void)DoSend(envelope, false, m_own.handler);
        break;
    case BTK_MTC_EV_GONE:
        if (sending && data != nullptr)
            on_gone(static_cast<btkEvHandler*>(data));
        break;
    default:
        break;
    }
    Unlock();
    return true;
}

// ---- close -------------------------------------------------------------------------------

int32_t btkMsgTChannel::EndImpl()
{
    if (m_close_count > 1 || (m_state & BTK_EVS_NOT_LIVE) != 0)
        return E_OK;
    ++m_close_count;
    auto* request = new (std::nothrow) btkMsgEnvelopeImpl(btkMsgControl::VCLOSE, false);
    if (request == nullptr)
        return E_NO_MEMORY;
    (void)request->SetSender(m_local, false);
    (void)request->SetReceiver(m_remote, false);
    if (m_handler == nullptr)
        AddActivity();
    if (m_close_request != nullptr)
        m_close_request->Release();
    m_close_request = request;
    return m_own.handler != nullptr && post_envelope(m_own.handler, BTK_MTC_EV_CLOSE, request, this) ? E_IN_PROGRESS : E_NO_MEMORY;
}
