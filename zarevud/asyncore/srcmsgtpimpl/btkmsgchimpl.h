// Message channels and the objects that produce them. A channel is a comm
// link between a local and a remote message peer that sends envelopes
// through the derived channel's DoSend and queues the envelopes it receives
// for Receive; its recovery events (4231 to 4233) reach its sink. Channel
// instantiators hand out channels: an acceptor those that remote peers
// opened (queued, with an optional time-out), a connector the one it opened.
// Every call that reads or changes an object's state holds its event-object
// lock; sink callbacks run on the object's handler thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/asyncore/srcmsg/btkmsgenvelope.h"
#include "zarevud/rtlcore/btk_errors.h"

class btkMsgTransport;
class btkEvTimer;

// Event ids of the channels (besides the framework's 4160 to 4162).
constexpr int64_t BTK_MSG_EV_NOOP = 4229; // consumed without action
constexpr int64_t BTK_MSG_EV_RECOVERY_STARTED = 4231;
constexpr int64_t BTK_MSG_EV_RECOVERY_FAILED = 4232;
constexpr int64_t BTK_MSG_EV_RECOVERY_COMPLETED = 4233;

class btkMsgChannel : public btkCommLinkImpl {
public:
    class EventSink {
    public:
        virtual ~EventSink() = default;
        virtual void OnInputPending(btkMsgChannel* channel, int64_t data)
        {
            (void)channel;
            (void)data;
        }
        // The envelope is released after the call.
        virtual void OnOutputCompleted(btkMsgChannel* channel, btkMsgEnvelopeImpl* envelope)
        {
            (void)channel;
            (void)envelope;
        }
        virtual void OnEnding(btkMsgChannel* channel, int64_t data)
        {
            (void)channel;
            (void)data;
        }
        virtual void OnError(btkMsgChannel* channel, int64_t data)
        {
            (void)channel;
            (void)data;
        }
        virtual void OnFinished(btkMsgChannel* channel, int64_t data)
        {
            (void)channel;
            (void)data;
        }
        virtual void OnRecoveryCompleted(btkMsgChannel* channel, int64_t data)
        {
            (void)channel;
            (void)data;
        }
        virtual void OnRecoveryStarted(btkMsgChannel* channel, int64_t data)
        {
            (void)channel;
            (void)data;
        }
        virtual void OnRecoveryFailed(btkMsgChannel* channel, int64_t data)
        {
            (void)channel;
            (void)data;
        }
    };

    // Decides whether and how a channel whose connection was lost recovers;
    // the channel owns the policy last set and deletes it.
    class RecoveryFactory;
    class RecoveryPolicy {
    public:
        virtual ~RecoveryPolicy() = default;
        // True: recovery goes on (the policy stored a token in *token).
        virtual bool Start(int32_t* token, btkMsgChannel* channel, RecoveryFactory* factory) = 0;
        // True accepts a new connection for the attempt with that token.
        virtual bool Accept(int32_t token, btkMsgChannel* channel, int64_t argument) = 0;
    };

    explicit btkMsgChannel(int32_t kind) : btkCommLinkImpl(kind) {}

    virtual btkMsgTransport* GetTransport() = 0;
    virtual bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) = 0;
    virtual btkMsgPeer* GetLocalPeer() = 0;
    virtual btkMsgPeer* GetRemotePeer() = 0;
    virtual const uint8_t* GetConnectData(int32_t* size) = 0;
    virtual void ClearConnectData() = 0;
    // A new envelope from the local to the remote peer with the next send
    // sequence number and, with a body stream and a length, that many bytes
    // of it as its message: 35, 234 or 236 for the stream, the status code,
    // 112, or 0.
    virtual int32_t CreateEnvelope(btkMsgEnvelopeImpl** out, btkIStream* body, uint64_t length) = 0;
    // Sends an envelope of this channel's transport (297 otherwise); the
    // caller keeps its reference.
    virtual int32_t Send(btkMsgEnvelopeImpl* envelope, bool flag) = 0;
    // The oldest received envelope (the caller gets the queue's reference);
    // with none, the status code and a null out.
    virtual int32_t Receive(btkMsgEnvelopeImpl** out) = 0;
    virtual int32_t SetRecoveryPolicy(RecoveryPolicy* policy) = 0;
    virtual int32_t MakeDefaultRoute() = 0;
    virtual bool OnRecoveryStarted(int64_t id, void* argument, btkMsgChannel* channel) = 0;
    virtual bool OnRecoveryFailed(int64_t id, void* argument, btkMsgChannel* channel) = 0;
    virtual bool OnRecoveryCompleted(int64_t id, void* argument, btkMsgChannel* channel) = 0;
    virtual void NotifyRecoveryStarted(int64_t data) = 0;
    virtual void NotifyRecoveryFailed(int64_t data) = 0;
    virtual void NotifyRecoveryCompleted(int64_t data) = 0;
    virtual btkMsgEnvelopeImpl* NewEnvelope() = 0;
    virtual int32_t DoSend(btkMsgEnvelopeImpl* envelope, bool flag, btkEvHandler* handler) = 0;
};

class btkMsgChannelImpl : public btkMsgChannel {
public:
    // References are taken on the peers; the connect data is copied.
    btkMsgChannelImpl(btkMsgPeer* remote, btkMsgPeer* local, int32_t kind, const void* connect_data, int32_t size);
    ~btkMsgChannelImpl() override;

    bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) override;
    btkMsgPeer* GetLocalPeer() override { return m_local; }
    btkMsgPeer* GetRemotePeer() override { return m_remote; }
    const uint8_t* GetConnectData(int32_t* size) override;
    void ClearConnectData() override;
    int32_t CreateEnvelope(btkMsgEnvelopeImpl** out, btkIStream* body, uint64_t length) override;
    int32_t Send(btkMsgEnvelopeImpl* envelope, bool flag) override;
    int32_t Receive(btkMsgEnvelopeImpl** out) override;
    int32_t SetRecoveryPolicy(RecoveryPolicy* policy) override;
    int32_t MakeDefaultRoute() override { return E_UNSUPPORTED; }
    bool OnRecoveryStarted(int64_t, void*, btkMsgChannel*) override { return true; }
    bool OnRecoveryFailed(int64_t, void*, btkMsgChannel*) override { return true; }
    bool OnRecoveryCompleted(int64_t, void*, btkMsgChannel*) override { return true; }
    void NotifyRecoveryStarted(int64_t data) override;
    void NotifyRecoveryFailed(int64_t data) override;
    void NotifyRecoveryCompleted(int64_t data) override;
    // A blank envelope. CreateEnvelope makes one with a body together with
    // its message instead (btkMsgEnvelopeImpl::NewWithMessage).
    btkMsgEnvelopeImpl* NewEnvelope() override;

    // The link's input: the envelope (a reference is taken) is queued and
    // INPUT_PENDING raised; the lock is held.
    void PostEnvelope(btkMsgEnvelopeImpl* envelope, bool inline_allowed);
    // The same with the caller's reference, which the queue takes over: the
    // caller no longer holds the envelope (a reader may take and release it
    // at once).
    void PostOwnEnvelope(btkMsgEnvelopeImpl* envelope, bool inline_allowed);
    // The first step of PostOwnEnvelope for several envelopes at once: they
    // join the queue together, in their order, under one hold of the
    // queue's lock, so that a receiver finds them all there; each is then
    // announced (AnnounceEnvelope) in the same order. The lock is held.
    void QueueOwnEnvelopes(btkMsgEnvelopeImpl* const* envelopes, int32_t count);
    // INPUT_PENDING for a queued envelope; the lock is held.
    void AnnounceEnvelope(btkMsgEnvelopeImpl* envelope, bool inline_allowed);
    // Takes those of the envelopes that are still queued back out of the
    // queue (a receiver may have taken some already); they go to out (which
    // may be envelopes itself) in their order, each with the queue's
    // reference. The count of them.
    int32_t WithdrawEnvelopes(btkMsgEnvelopeImpl* const* envelopes, int32_t count, btkMsgEnvelopeImpl** out);
    void PostInput(int64_t data, bool inline_allowed) override;
    void PostOutputCompleted(int64_t data) override;
    void OnInput(int64_t data) override;
    void OnOutputCompleted(int64_t data) override;

    const char* EventName(int64_t id) override;
    void* GetLogger() override;
    bool WantSignal(int64_t id, void* argument, btk_ntf_release_fn release) override;
    bool HandleSignal(int64_t id, void* data, void* unused) override;
    void AfterDispatch(int64_t id) override;
    void HandleFinished(int64_t data) override;
    void HandleError(int64_t data) override;
    void HandleEnding(int64_t data) override;
    void HandleExpired(int64_t data) override { (void)data; }

    [[nodiscard]] bool Recovering() const { return m_recovering; }
    [[nodiscard]] int32_t QueuedEnvelopes();

private:
    // The first envelope received and not yet taken, numbered if it has no
    // number yet, or null.
    btkMsgEnvelopeImpl* take_received();

protected:
    // Send's step under the lock: DoSend. A channel that finishes a send
    // once the lock is free (a write of its output, say) hands the envelope
    // on here and sets *follow_up to a step of its own, not 0, which
    // SendUnlocked, Send's last step, takes.
    virtual int32_t SendLocked(btkMsgEnvelopeImpl* envelope, bool flag, int32_t* follow_up)
    {
        *follow_up = 0;
        return DoSend(envelope, flag, nullptr);
    }
    virtual void SendUnlocked(int32_t follow_up) { (void)follow_up; }
    // Takes the channel's lock as Lock does, for a thread that most often
    // finds a sender holding it for the few steps of a send: it tries again
    // a little while before it sleeps in the lock.
    void LockAfterSenders();

    // True when the state is none of NOT_STARTED, FINISHED, ERROR, EXPIRED
    // and ENDING.
    [[nodiscard]] bool Live() const;
    // True when the state is none of NOT_STARTED, FINISHED, ERROR, EXPIRED.
    [[nodiscard]] bool Running() const;

    // The received queue's lock: held only for a push or a pop, it is taken
    // and left in line; a taker that finds it held tries a while, then
    // sleeps on it until its holder leaves it.
    class QueueLock {
    public:
        void lock()
        {
            int32_t free = 0;
            if (!m_state.compare_exchange_strong(free, 1, std::memory_order_acquire))
                lock_contended();
        }
        void unlock()
        {
            if (m_state.exchange(0, std::memory_order_release) == SLEPT_ON)
                m_state.notify_one();
        }

    private:
        static constexpr int32_t SLEPT_ON = 2;
        void lock_contended();
        std::atomic<int32_t> m_state{0}; // 0 free, 1 held, SLEPT_ON held while a taker may sleep
    };

    // The envelopes received and not yet taken, and the count Receive
    // numbers them by, under their own lock (taken inside the channel's lock
    // when both are held): a Receive that finds an envelope waiting takes
    // only this one, and does not wait while the reader holds the channel's
    // lock through a burst and its notices.
    QueueLock m_received_lock;
    std::deque<btkMsgEnvelopeImpl*> m_received; // each holds one reference
    btkMsgPeer* m_local = nullptr;              // one reference
    btkMsgPeer* m_remote = nullptr;             // one reference
    btkMsgPeerCopy m_local_copy;                // what the envelopes made here share of m_local
    btkMsgPeerCopy m_remote_copy;               // and of m_remote
    bool m_recovering = false;
    uint8_t* m_connect_data = nullptr;
    int32_t m_connect_size = 0;
    EventSink* m_sink = nullptr;
    int32_t m_receive_sequence = 0; // under m_received_lock
    int32_t m_send_sequence = 0;
    btkMsgEnvelopeImpl* m_close_request = nullptr; // this channel's own VCLOSE
    int32_t m_close_count = 0;
};

class btkChannelAcceptor;
class btkChannelConnector;

// Makes the recovery acceptors and connectors of one channel's recovery
// attempt (the attempt's token goes with them).
class btkMsgChannel::RecoveryFactory {
public:
    virtual ~RecoveryFactory() = default;
    // On a connection acceptor (35 without one): 0, or 112 with a null out.
    virtual int32_t CreateAcceptor(btkChannelAcceptor** out, btkAcceptor* acceptor, int64_t unused,
                                   int32_t token) = 0;
    // On a connection connector, or without one to the first endpoint of
    // the remote peer that a registered transport serves (35 when none).
    virtual int32_t CreateConnector(btkChannelConnector** out, btkConnector* connector, btkMsgPeer* remote,
                                    int32_t token) = 0;
};

// ---- Instantiators -----------------------------------------------------------------------

class btkChannelInstantiator : public btkCLInstantiatorImpl {
public:
    explicit btkChannelInstantiator(int32_t kind) : btkCLInstantiatorImpl(kind) {}
    virtual btkMsgTransport* GetTransport() = 0;
    virtual btkMsgPeer* GetLocalPeer() = 0;
    // The next channel with its handler opened and one activity added:
    // 35, the take's code, 292 when none, 112.
    virtual int32_t TakeChannel(btkMsgChannel** out, btkEvBaseHandler** handler);
};

class btkChannelInstantiatorImpl : public btkChannelInstantiator {
public:
    // A reference is taken on the peer (may be null).
    btkChannelInstantiatorImpl(btkMsgPeer* local, int32_t kind);
    ~btkChannelInstantiatorImpl() override;

    btkMsgTransport* GetTransport() override;
    btkMsgPeer* GetLocalPeer() override { return m_local; }
    // Raises 4233 (the lock is held).
    virtual void NotifyRecovered();
    virtual void RecoveryNotice() = 0;
    virtual int32_t TakePending(btkMsgChannel** out) = 0;

    const char* EventName(int64_t id) override;
    bool HandleSignal(int64_t id, void* data, void* unused) override;

protected:
    btkMsgPeer* m_local = nullptr;
};

class btkChannelAcceptor : public btkChannelInstantiatorImpl {
public:
    class EventSink {
    public:
        virtual ~EventSink() = default;
        virtual bool OnAcceptRequest(btkChannelAcceptor* acceptor, int64_t data)
        {
            (void)acceptor;
            (void)data;
            return true;
        }
        virtual void OnChannelPending(btkChannelAcceptor* acceptor, int64_t data)
        {
            (void)acceptor;
            (void)data;
        }
        virtual void OnExpired(btkChannelAcceptor* acceptor, int64_t data)
        {
            (void)acceptor;
            (void)data;
        }
        virtual void OnError(btkChannelAcceptor* acceptor, int64_t data)
        {
            (void)acceptor;
            (void)data;
        }
        virtual void OnFinished(btkChannelAcceptor* acceptor, int64_t data)
        {
            (void)acceptor;
            (void)data;
        }
        virtual void OnChannelRecovered(btkChannelAcceptor* acceptor, int64_t data)
        {
            (void)acceptor;
            (void)data;
        }
    };

    btkChannelAcceptor(btkMsgPeer* local, int32_t kind) : btkChannelInstantiatorImpl(local, kind) {}
    virtual bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) = 0;
    // Appends a channel (its reference passes to the queue).
    virtual bool QueueChannel(btkMsgChannel* channel) = 0;
    // Expires the acceptor at the time-out (null: none); false when a
    // time-out is armed already or no timer can be made.
    virtual bool SetTimeout(const btkTimeValue* timeout, bool absolute) = 0;
    virtual void CancelTimeout() = 0;
};

class btkChannelAcceptorImpl : public btkChannelAcceptor {
public:
    btkChannelAcceptorImpl(btkMsgPeer* local, int32_t kind) : btkChannelAcceptor(local, kind) {}
    ~btkChannelAcceptorImpl() override;

    bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) override;
    bool QueueChannel(btkMsgChannel* channel) override;
    bool SetTimeout(const btkTimeValue* timeout, bool absolute) override;
    void CancelTimeout() override;
    int32_t TakePending(btkMsgChannel** out) override;
    bool AcceptRequest() override;
    void PendingNotice() override;
    void RecoveryNotice() override;
    void HandleFinished(int64_t data) override;
    void HandleExpired(int64_t data) override;
    void HandleError(int64_t data) override;
    void* GetLogger() override;

    [[nodiscard]] int32_t PendingCapacity() const { return m_pending_capacity; }
    [[nodiscard]] int32_t PendingCount() const { return m_pending_count; }

protected:
    EventSink* m_sink = nullptr;
    btkMsgChannel** m_pending = nullptr; // each entry holds one reference
    int32_t m_pending_count = 0;
    int32_t m_pending_capacity = 0;
    btkEvTimer* m_timer = nullptr;
};

class btkChannelConnector : public btkChannelInstantiatorImpl {
public:
    class EventSink {
    public:
        virtual ~EventSink() = default;
        virtual void OnConnected(btkChannelConnector* connector, int64_t data)
        {
            (void)connector;
            (void)data;
        }
        virtual void OnExpired(btkChannelConnector* connector, int64_t data)
        {
            (void)connector;
            (void)data;
        }
        virtual void OnError(btkChannelConnector* connector, int64_t data)
        {
            (void)connector;
            (void)data;
        }
        virtual void OnFinished(btkChannelConnector* connector, int64_t data)
        {
            (void)connector;
            (void)data;
        }
    };

    btkChannelConnector(btkMsgPeer* local, int32_t kind) : btkChannelInstantiatorImpl(local, kind) {}
    // A copy of the bytes (none for null or 0): 0 or 112.
    virtual int32_t SetConnectData(const void* data, int64_t size) = 0;
    virtual bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) = 0;
};

class btkChannelConnectorImpl : public btkChannelConnector {
public:
    // A reference is taken on the remote peer (may be null).
    btkChannelConnectorImpl(btkMsgPeer* remote, btkMsgPeer* local, int32_t kind);
    ~btkChannelConnectorImpl() override;

    int32_t SetConnectData(const void* data, int64_t size) override;
    bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) override;
    int32_t TakePending(btkMsgChannel** out) override;
    bool AcceptRequest() override { return true; }
    void PendingNotice() override;
    void RecoveryNotice() override {}
    void HandleFinished(int64_t data) override;
    void HandleExpired(int64_t data) override;
    void HandleError(int64_t data) override;
    void* GetLogger() override;

    [[nodiscard]] btkMsgPeer* RemotePeer() const { return m_remote; }

protected:
    btkMsgPeer* m_remote = nullptr;         // one reference, may be null
    btkMsgChannel* m_pending = nullptr;     // one reference
    uint8_t* m_connect_data = nullptr;
    int64_t m_connect_size = 0;
    EventSink* m_sink = nullptr;
};
