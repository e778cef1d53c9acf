// The transport channel: a message channel over one connection between two
// message transports. It writes envelopes as XDR frames on the connection
// (bodies above the jumbo threshold through a sideband), reads one frame per
// input notice, queues envelopes meant for itself, hands the envelopes of
// its links (the virtual channels opened through it, each keyed by local
// and remote peer id) to the links' handlers, and speaks the control
// protocol that opens, accepts, refuses and closes links and closes the
// channel itself. Other objects talk to it by posting events 4208 to 4233
// to its own handler; every event and every operation runs under the
// channel's event-object lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"

class btkEvProxyHandler;

// Events of the channel protocol.
constexpr int64_t BTK_MTC_EV_ACK = 4208;            // a VACK to send or deliver
constexpr int64_t BTK_MTC_EV_NACK = 4209;           // a VNACK to send or deliver
constexpr int64_t BTK_MTC_EV_PUSH_CONNECT = 4210;   // bridged VCONNECT (not supported)
constexpr int64_t BTK_MTC_EV_CLOSE = 4211;          // a VCLOSE to send or deliver
constexpr int64_t BTK_MTC_EV_PUSH_ACCEPT = 4212;    // bridged VACCEPT (not supported)
constexpr int64_t BTK_MTC_EV_PUSH_STOP = 4213;      // bridged STOP_VACCEPT (not supported)
constexpr int64_t BTK_MTC_EV_ERROR = 4214;          // a VERROR to send or deliver
constexpr int64_t BTK_MTC_EV_RECOVER = 4215;        // a VRECOVER to forward
constexpr int64_t BTK_MTC_EV_RECOVER_ACK = 4216;    // a VRECOVER_ACK to forward or deliver
constexpr int64_t BTK_MTC_EV_RECOVER_NACK = 4217;   // a VRECOVER_NACK to send or deliver
constexpr int64_t BTK_MTC_EV_LINK_RECOVERING = 4218; // a relayed link's channel recovers
constexpr int64_t BTK_MTC_EV_LINK_RECOVERY_FAILED = 4220;
constexpr int64_t BTK_MTC_EV_OPEN = 4221;           // an open request record
constexpr int64_t BTK_MTC_EV_RECOVER_OPEN = 4222;   // a re-open request record
constexpr int64_t BTK_MTC_EV_LINK_READY = 4223;     // a waiting link's acceptor registered
constexpr int64_t BTK_MTC_EV_DATA = 4228;           // a data envelope to send or deliver
constexpr int64_t BTK_MTC_EV_GONE = 4230;           // a handler's transport channel goes away

// Link flags.
constexpr int32_t BTK_MTC_LINK_CONNECTED = 1;
constexpr int32_t BTK_MTC_LINK_RECOVERABLE = 2;
constexpr int32_t BTK_MTC_LINK_PASSIVE = 4;
constexpr int32_t BTK_MTC_LINK_RECOVERING = 16;

class btkMsgTChannel : public btkMsgChannelImpl, public btkConnection::EventSink, public btkMsgTransportRoute {
public:
    struct ConnectedPeerT;
    // One link: a virtual channel through this transport channel.
    struct PeerT {
        std::string name;              // the remote peer's id
        btkEvHandler* handler = nullptr; // where the link's events go; one reference
        int32_t flags = 0;
        int32_t count = 1;
        btkMsgPeer* remote = nullptr;  // one reference
        ConnectedPeerT* owner = nullptr;
        btkMsgEnvelopeImpl* held = nullptr;
        PeerT* previous = nullptr;     // in the handler's list
        PeerT* next = nullptr;
        bool listed = false;
    };
    struct ConnectedPeerT {
        btkMsgPeer* local = nullptr; // one reference
        std::string name;
        std::map<std::string, PeerT*> links;
    };
    struct ListQueueT {
        PeerT* head = nullptr;
        PeerT* tail = nullptr;
    };

    // A reference is taken on the connection; the peers and connect data
    // go to the channel base.
    btkMsgTChannel(btkConnection* connection, btkMsgPeer* remote, btkMsgPeer* local, int32_t kind,
                   const void* connect_data, int32_t size);
    ~btkMsgTChannel() override;

    btkMsgTransport* GetTransport() override;
    int32_t SetRecoveryPolicy(RecoveryPolicy* policy) override;
    int32_t MakeDefaultRoute() override;
    // Queues the envelope (and the 4228 envelopes queued behind the one the
    // handler dispatches) for output and writes the queue (below): 297
    // while recovering, 292 without a connection.
    int32_t DoSend(btkMsgEnvelopeImpl* envelope, bool flag, btkEvHandler* handler) override;

    // The recovery factory of this channel (it makes recovery acceptors and
    // connectors whose accepted connection replaces this channel's).
    class RecoveryFactoryImpl : public RecoveryFactory {
    public:
        explicit RecoveryFactoryImpl(btkMsgTChannel* channel) : m_channel(channel) {}
        int32_t CreateAcceptor(btkChannelAcceptor** out, btkAcceptor* acceptor, int64_t unused,
                               int32_t token) override;
        int32_t CreateConnector(btkChannelConnector** out, btkConnector* connector, btkMsgPeer* remote,
                                int32_t token) override;

    private:
        btkMsgTChannel* m_channel; // no reference: the channel owns the factory
    };

    // Opens a link for a VCONNECT whose events go to handler: at once, or
    // through the own handler (E_IN_PROGRESS) when asynchronous.
    int32_t OpenVirtual(btkMsgEnvelopeImpl* open, btkEvHandler* handler, bool passive, bool asynchronous);
    int32_t OpenLink(btkMsgEnvelopeImpl* open, btkEvHandler* handler, bool passive);
    int32_t SendAndRetain(btkMsgEnvelopeImpl* envelope) override;
    // The same for a VRECOVER (a recoverable link; event 4222 when
    // asynchronous).
    int32_t RecoverVirtual(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive, bool asynchronous);
    int32_t RecoverLink(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive);

    // Recovery: the policy's answer for a new connection of the attempt
    // with that token, and the swap to it. Only a connection whose exchange
    // names this channel's remote peer (the same address) is taken.
    bool AcceptRecovery(int32_t token, int64_t argument, int64_t extra);
    bool ReplaceConnection(btkConnection* connection, btkMsgPeer* remote);
    // Whether remote is this channel's remote peer (the same address).
    bool IsRemotePeer(btkMsgPeer* remote);
    bool OnRecoveryStarted(int64_t id, void* argument, btkMsgChannel* channel) override;
    bool OnRecoveryFailed(int64_t id, void* argument, btkMsgChannel* channel) override;
    bool OnRecoveryCompleted(int64_t id, void* argument, btkMsgChannel* channel) override;
    [[nodiscard]] RecoveryFactory* Factory() { return &m_factory; }
    [[nodiscard]] int32_t RecoveryToken() const { return m_recovery_token; }
    [[nodiscard]] int32_t Kind() const { return m_kind; }

    // The channel's own notices stay callable beside the connection's.
    using btkMsgChannelImpl::OnEnding;
    using btkMsgChannelImpl::OnError;
    using btkMsgChannelImpl::OnFinished;
    using btkMsgChannelImpl::OnInput;
    // The connection's notices.
    void OnInputStreamTaken(btkConnection* connection, btkConnection::IStream* stream) override;
    void OnInput(btkConnection* connection, int64_t data) override;
    void OnEnding(btkConnection* connection) override;
    void OnError(btkConnection* connection) override;
    void OnFinished(btkConnection* connection) override;

    const char* TypeName() override { return "MsgTChannel"; }
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override;
    void ReleaseHandler() override;
    void Deactivate() override;
    void Activate() override;
    bool WantError() override;
    bool WantEnding() override;
    void AfterEnding() override;
    bool OnProxyEvent(int32_t reason, int64_t code, void* data, void* source, int64_t argument) override;
    int32_t EndImpl() override;
    bool HandleSignal(int64_t id, void* data, void* unused) override { return btkMsgChannelImpl::HandleSignal(id, data, unused); }
    // An input notice whose sink the pool serves may run on the pool thread
    // that read the input.
    bool CanSignalInline(int64_t id, void* argument, btk_ntf_release_fn release) override;

    // Links (the lock is held).
    PeerT* FindOrAddLink(const char* local_id, const char* remote_id, btkMsgPeer* local, bool* existed);
    PeerT* FindLink(const char* local_id, const char* remote_id);
    void LinkPeer(PeerT* link, btkMsgPeer* remote, btkEvHandler* handler);
    void RemoveLink(PeerT* link);
    bool DropAllLinks(int64_t id);
    [[nodiscard]] int32_t LinkCount() const;
    [[nodiscard]] btkConnection* Connection() const { return m_connection; }
    [[nodiscard]] int32_t CloseCount() const { return m_close_count; }
    [[nodiscard]] const std::vector<std::string>& AnnouncedAcceptors() const { return m_announced; }

protected:
    // Output. Every envelope sent joins the output queue under the lock, so
    // the queue keeps the order of the sends. One thread at a time writes
    // the queue: it takes what has gathered, writes it as one output of the
    // connection per run of the same flag (bodies above the jumbo threshold
    // through sidebands first), and releases the outputs, which puts them
    // on the wire, all with the lock free unless its caller holds it (a
    // large batch takes it back to hand its outputs on, which holds senders
    // that outrun the connection back); then it looks again. Threads that
    // send meanwhile leave their envelopes to it.
    // A direct send queues under the lock and writes once Send has let go
    // of it, so that direct sends batch like the 4228 events do.
    struct OutgoingT {
        btkMsgEnvelopeImpl* envelope; // one reference
        bool flag;
    };
    // What a send leaves for the lock to be free: the write of the queue,
    // or the post of the event that has the own handler write the envelopes
    // waiting.
    enum FollowUpT : int32_t { FOLLOW_WRITE = 1, FOLLOW_POST = 2 };
    int32_t SendLocked(btkMsgEnvelopeImpl* envelope, bool flag, int32_t* follow_up) override;
    void SendUnlocked(int32_t follow_up) override;
    // With the lock held: 297 while recovering, 292 without a connection,
    // else the envelope (referenced) joins the queue.
    int32_t queue_output(btkMsgEnvelopeImpl* envelope, bool flag);
    // Writes the queue unless another thread does; the first failure. A
    // writer that may hand on leaves what other threads go on queueing,
    // past a share of its own, to the own handler's write event.
    int32_t drain_output(bool hand_on = true);
    // With the lock held: the data envelopes queued on the handler behind
    // the one it dispatches join the output queue, and their events are
    // taken off as handled.
    void queue_posted(btkEvHandler* handler, bool flag);
    // The own handler's write of the envelopes a burst left waiting (and of
    // a queue a writer handed on); hand_on as drain_output's.
    void on_waiting_output(bool hand_on = true);
    // With the lock held and the own handler there: the event that has the
    // own handler write is on its way, posted by post_own_write once the
    // lock is free.
    void ask_own_write();
    void post_own_write(bool hand_on);
    // The batch's envelopes into outputs of the connection (the lock need
    // not be held); the first failure (the envelopes after it are dropped).
    int32_t build_output(const std::vector<OutgoingT>& batch, btkConnection* connection, btkMsgPeer* remote,
                         std::vector<btkConnection::OStream*>* outputs);
    // With the lock held: whether output can go out now (297 while
    // recovering, 292 without a connection).
    [[nodiscard]] int32_t output_route() const;

    // announce_here: the thread reading the input may run the channel's
    // input notice itself (see CanSignalInline). True when the channel's
    // queue took the caller's reference over, which the caller then no
    // longer holds.
    bool deliver_envelope(btkMsgEnvelopeImpl* envelope, bool announce_here);
    // deliver_envelope's two steps: the body of an envelope whose body went
    // through a sideband is fetched; the envelope is queued here, handed to
    // its link or dropped (true when the queue took the reference).
    void take_side_body(btkMsgEnvelopeImpl* envelope);
    bool route_envelope(btkMsgEnvelopeImpl* envelope, bool announce_here);
    // Whether a data envelope read now stays on this channel whatever its
    // peers: live, and no link through it.
    [[nodiscard]] bool keeps_all_input() const;
    // Delivers data envelopes read together that all stay here: queued at
    // once, then announced one by one. Should a notice run here change
    // where they go (the channel stopped, a link was made, the connection
    // went), the ones not yet announced are taken back and go one at a time
    // the usual way. Each entry is cleared when the queue or a link took
    // its reference.
    void deliver_run(btkConnection* connection, btkMsgEnvelopeImpl** run, int32_t count, bool announce_here);
    void on_control(btkMsgEnvelopeImpl* envelope);
    void on_remote_open(btkMsgEnvelopeImpl* envelope);
    void on_remote_close(btkMsgEnvelopeImpl* envelope);
    void on_announce(btkMsgEnvelopeImpl* envelope);
    void on_withdraw(btkMsgEnvelopeImpl* envelope);
    void on_close_event(btkMsgEnvelopeImpl* envelope);
    void on_open_event(void* record);
    void on_gone(btkEvHandler* handler);
    // The open and re-open requests: at once, or as an event to the own
    // handler; a re-open makes a recoverable link, also while recovering.
    int32_t request_link(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive, bool asynchronous,
                         bool recovery);
    int32_t add_link(btkMsgEnvelopeImpl* request, btkEvHandler* handler, bool passive, bool recovery);
    void on_recover(btkMsgEnvelopeImpl* envelope);
    void on_recover_event(void* record);
    void on_link_ready(void* field);
    void on_relay_recovery(int64_t id, btkEvHandler* handler);
    // Posts the event with the own handler (referenced) as its data.
    bool post_own_handler(btkEvHandler* handler, int64_t id);
    // Sends a control envelope from one peer to another on this channel.
    void send_control(uint8_t code, bool argument, btkMsgPeer* from, btkMsgPeer* to);
    // Posts the event with one reference of the envelope (released once
    // handled); false when it could not be posted.
    static bool post_envelope(btkEvHandler* handler, int64_t code, btkMsgEnvelopeImpl* envelope, void* source);
    void unlist(PeerT* link);
    void free_link(PeerT* link);
    void fail_locked();
    void connection_lost_locked();
    // The instance field of a peer's address ("server" taken as remote's).
    static std::string sideband_host(btkMsgPeer* peer, btkMsgPeer* remote);
    int32_t send_body_aside(btkMsgEnvelopeImpl* envelope, bool flag, btkConnection* connection, btkMsgPeer* remote);

    std::map<std::string, ConnectedPeerT*> m_connected;
    std::map<btkEvHandler*, ListQueueT> m_lists;
    btkMsgOwnHandler m_own;
    btkConnection* m_connection = nullptr; // one reference
    std::vector<std::string> m_announced;
    std::map<std::string, btkMsgEnvelopeImpl*> m_retained; // one reference each
    RecoveryPolicy* m_policy = nullptr;                      // owned
    int32_t m_recovery_token = 0;
    RecoveryFactoryImpl m_factory{this};
    std::vector<OutgoingT> m_outgoing; // sent, not yet written
    bool m_draining = false;           // a thread writes the queue
    // The writing thread's batch and its outputs, kept between writes so
    // that a write allocates nothing for them.
    std::vector<OutgoingT> m_batch;
    std::vector<btkConnection::OStream*> m_outputs;
    // Bursts from one thread: an envelope sent right after a write waits
    // for the own handler, which one event asks to write every envelope
    // waiting by then in one output.
    std::vector<OutgoingT> m_waiting;           // one reference each, in the order sent
    bool m_write_posted = false;                // that event is on its way
    std::atomic<btkEvHandler*> m_write_handler{nullptr}; // where the sender that set it posts it (one reference)
    std::atomic<int64_t> m_last_written_ns{0};  // when a write of the queue last ended
    std::recursive_mutex m_input_lock; // held while a frame is read
    btkMsgPeerMemo m_read_peers[2];    // the frames' sending and receiving peers; under the input lock
};

// The open request record of events 4221 and 4222 (a reference on each).
struct btkMsgOpenRequest {
    btkMsgEnvelopeImpl* envelope;
    btkEvHandler* handler;
    bool passive;
};
void btk_msg_release_open_request(void* data, void* source, btkNtfRecord* record);
