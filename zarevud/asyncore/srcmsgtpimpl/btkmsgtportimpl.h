// The message transport: the process's identity (device id and a random
// instance id), the maker of peers, envelopes and message-channel acceptors
// and connectors, the registries of virtual-channel acceptors (by peer id)
// and routes (transport channels by peer id, and one default route), the
// re-open requests of recovering virtual channels that wait for their
// acceptor during the recovery window after Start, and the count of users
// that a shutdown waits for. One lock guards the registries; calls into
// acceptors and channels are made after it is released. Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "zarevud/asyncore/srcmsg/btkmsgenvelope.h"
#include "zarevud/baselib/btksync.h"

class btkChannelAcceptor;
class btkChannelConnector;
class btkCommLink;
class btkEvBaseHandler;
class btkEvHandler;
class btkEvObject;
class btkEvTimer;
struct btkNtfRecord;

// The bus topic of the transport's shutdown; its source is the transport.
constexpr int64_t BTK_MTP_SHUTDOWN_TOPIC = 77912112;
// Events the transport posts to a transport channel's handler.
constexpr int64_t BTK_MTP_EV_RECOVER_NACK = 4217; // a VRECOVER_NACK to send back
constexpr int64_t BTK_MTP_EV_LINK_READY = 4223;   // a waiting link's acceptor registered
// The recovery window and the longest wait of a shutdown, in milliseconds.
constexpr int32_t BTK_MTP_RECOVERY_WINDOW = 30000;
constexpr int32_t BTK_MTP_SHUTDOWN_WAIT = 30000;

// What the transport asks of a virtual-channel acceptor in its registry.
class btkMsgTransportAcceptor : public virtual btkRefCountable {
public:
    // Re-makes the virtual channel of a re-open request (E_OK), forwards it
    // (E_IN_PROGRESS), or refuses it (E_INVALID_DATA, E_NO_MEMORY);
    // link_handler is the requesting link's handler field.
    virtual int32_t AcceptRecovery(btkMsgEnvelopeImpl* request, btkEvHandler* requester, btkEvHandler** link_handler,
                                   bool relayed) = 0;
    // Opens a virtual channel for an open request (E_OK or E_IN_PROGRESS)
    // or refuses it; link_handler receives the handler of the new link.
    virtual int32_t AcceptChannel(btkMsgEnvelopeImpl* request, btkEvHandler* requester, btkEvHandler** link_handler,
                                  bool relayed) = 0;
    [[nodiscard]] virtual bool IsRecoverable() = 0;
    [[nodiscard]] virtual btkMsgPeer* AcceptorPeer() = 0;
};

// What the transport asks of a route (a transport channel).
class btkMsgTransportRoute : public virtual btkRefCountable {
public:
    // Sends the envelope and keeps it to send again after a recovery.
    virtual int32_t SendAndRetain(btkMsgEnvelopeImpl* envelope) = 0;
};

class btkMsgTransport : public virtual btkRefCountable {
public:
    virtual const char* GetScheme() = 0;
    virtual int32_t GetDeviceUuid(uint8_t* out) = 0;
    virtual int32_t GetInstanceUuid(uint8_t* out) = 0;
    virtual int32_t Start(btkMsgPeer* peer) = 0;
    virtual int32_t Shutdown(btkEvHandler* completion, int64_t event_id) = 0;
    // A blank envelope with, from stream, size bytes (BTK_MSG_ALL: the
    // rest) as its message.
    virtual int32_t NewEnvelope(btkMsgEnvelopeImpl** out, btkIStream* stream, uint64_t size) = 0;
    virtual int32_t NewAcceptor(btkChannelAcceptor** out, btkEvObject* link, btkMsgPeer* local, int32_t kind,
                                btkEvBaseHandler** handler, int32_t mode) = 0;
    virtual int32_t NewConnector(btkChannelConnector** out, btkEvObject* link, btkMsgPeer* remote, btkMsgPeer* local,
                                 int32_t kind, btkEvBaseHandler** handler, int32_t mode) = 0;
    // A peer "mtp://device/instance/peer"; empty texts take the transport's
    // own ids and a fresh peer id.
    virtual int32_t NewPeer(btkMsgPeer** out, const char* peer_id, const char* instance_id,
                            const char* device_id) = 0;
    virtual int32_t CreateEnvelope(btkMsgEnvelopeImpl** out) = 0;
    virtual int32_t CreateAcceptor(btkChannelAcceptor** out, btkEvObject* link, btkMsgPeer* local, int32_t kind,
                                   int32_t mode) = 0;
    virtual int32_t CreateConnector(btkChannelConnector** out, btkEvObject* link, btkMsgPeer* remote,
                                    btkMsgPeer* local, int32_t kind, int32_t mode) = 0;
};

class btkMsgTransportImplBase : public btkMsgTransport {
public:
    int32_t GetDeviceUuid(uint8_t* out) override;
    int32_t GetInstanceUuid(uint8_t* out) override;
    int32_t NewEnvelope(btkMsgEnvelopeImpl** out, btkIStream* stream, uint64_t size) override;
    int32_t NewAcceptor(btkChannelAcceptor** out, btkEvObject* link, btkMsgPeer* local, int32_t kind,
                        btkEvBaseHandler** handler, int32_t mode) override;
    int32_t NewConnector(btkChannelConnector** out, btkEvObject* link, btkMsgPeer* remote, btkMsgPeer* local,
                         int32_t kind, btkEvBaseHandler** handler, int32_t mode) override;
    int32_t NewPeer(btkMsgPeer** out, const char* peer_id, const char* instance_id, const char* device_id) override;

    // The identity, made once on first need: false when it could not be.
    bool IdentityReady();

protected:
    static void init_identity(void* object);

    btkOnceRecord m_identity_once = {};
    uint8_t m_device_uuid[BTK_UUID_SIZE] = {};
    uint8_t m_instance_uuid[BTK_UUID_SIZE] = {};
    char m_device_id[33] = {};
    char m_instance_id[33] = {};
    uint8_t m_identity_ready = 0;
    const char* m_net_root = nullptr; // the adapters' tree (null: the system's)
};

class btkMsgTransportImpl : public btkMsgTransportImplBase {
public:
    // recovery_window and shutdown_wait in milliseconds; net_root is the
    // adapters' tree the device id comes from (null: the system's).
    explicit btkMsgTransportImpl(int32_t recovery_window = BTK_MTP_RECOVERY_WINDOW,
                                 int32_t shutdown_wait = BTK_MTP_SHUTDOWN_WAIT, const char* net_root = nullptr);
    ~btkMsgTransportImpl() override;

    const char* GetScheme() override { return "mtp"; }
    int32_t Start(btkMsgPeer* peer) override;
    // E_ERROR without a bus, E_FINISHED the second time, E_NO_MEMORY when
    // the shutdown cannot be published; else E_OK (without a completion
    // handler once the last user has gone, or E_TIMEDOUT after the wait).
    int32_t Shutdown(btkEvHandler* completion, int64_t event_id) override;
    int32_t CreateEnvelope(btkMsgEnvelopeImpl** out) override;
    int32_t CreateAcceptor(btkChannelAcceptor** out, btkEvObject* link, btkMsgPeer* local, int32_t kind,
                           int32_t mode) override;
    int32_t CreateConnector(btkChannelConnector** out, btkEvObject* link, btkMsgPeer* remote, btkMsgPeer* local,
                            int32_t kind, int32_t mode) override;

    // Not supported: a fatal report.
    bool AddRoute(btkMsgTransportRoute* route, const char* peer_id);
    bool SetDefaultRoute(btkMsgTransportRoute* route);
    bool RemoveRoute(const char* peer_id);
    // The route of the peer's id, else the default route (a reference).
    bool FindRoute(btkMsgTransportRoute** out, btkMsgPeer* peer);
    // E_SUBSYS_IS_NOT_AVAILABLE outside the recovery window; the acceptor's
    // answer when it is registered; else the request waits (E_NOT_FOUND).
    int32_t AddPendingRecovery(const char* name, btkMsgEnvelopeImpl* request, btkEvHandler* requester,
                               btkEvHandler** link_handler);
    int32_t RemovePendingRecovery(const char* sender_id, const char* name);
    bool RegisterAcceptor(btkMsgTransportAcceptor* acceptor, const char* name);
    // A new reference through out (when given).
    bool FindAcceptor(btkMsgTransportAcceptor** out, const char* name);
    // The registry's reference through out, or released.
    bool RemoveAcceptor(btkMsgTransportAcceptor** out, const char* name);

    // Users: every transport channel, acceptor and connector with an event
    // handler. The last one gone after a shutdown completes it.
    void UserJoined();
    void UserLeft();
    [[nodiscard]] int32_t Users() const { return m_users.load(); }
    [[nodiscard]] bool RecoveryWindowOpen();
    [[nodiscard]] bool ShuttingDown();
    // Ends the recovery window: every waiting request is refused with a
    // VRECOVER_NACK (event 4217).
    void EndRecoveryWindow();

private:
    struct RecoveringConnector {
        btkMsgEnvelopeImpl* request; // one reference
        btkEvHandler* requester;     // one reference
        btkEvHandler** link_handler;
    };
    using Waiting = std::map<std::string, RecoveringConnector>;

    btkMsgEnvelopeImpl* make_announcement(btkMsgTransportAcceptor* acceptor);
    void complete_shutdown();
    static void release_waiting(Waiting& waiting);

    std::mutex m_lock;
    bool m_window_open = false;
    btkEvTimer* m_window_timer = nullptr;
    std::map<std::string, btkMsgTransportRoute*> m_routes;
    std::map<std::string, btkMsgTransportAcceptor*> m_acceptors; // one reference each
    std::map<std::string, Waiting> m_recovering;
    btkMsgTransportRoute* m_default_route = nullptr; // one reference
    bool m_shutting_down = false;
    std::atomic<int32_t> m_users{1};
    btkEvHandler* m_completion = nullptr; // one reference
    int64_t m_completion_id = 0;
    std::condition_variable m_completed_cv;
    bool m_completed = false;
    int32_t m_recovery_window;
    int32_t m_shutdown_wait;
};

// The own handler of a transport channel, acceptor or connector: a proxy of
// the object (its kind as thread mode), the subscription that closes the
// object when the process's transport shuts down, and the object's place
// among that transport's users. Guarded by the object's lock.
class btkEvProxyHandler;
struct btkMsgOwnHandler {
    btkEvProxyHandler* handler = nullptr;
    btkEvHandler* shutdown = nullptr;
    bool user = false;

    // Made on first use (armed for kinds other than 0); false when no
    // handler can be had.
    bool Open(btkEvObject* object, int32_t kind);
    // Unsubscribes, stops and releases, and leaves the users.
    void Release();
    void Stop();
    void Arm();
};

// The process's transport, made and published by the first call.
btkMsgTransportImpl* btk_msg_transport_init();
// The process's transport as its implementation (null before it is made).
btkMsgTransportImpl* btk_msg_transport_impl();
// A notification's release function for the envelope reference its data holds.
void btk_msg_release_envelope(void* data, void*, btkNtfRecord* record);
// The largest body sent inside a frame: BTK_MTP_JUMBO_MSG_SIZE read once
// (unset: 4096, else its leading decimal digits; 0 or less keeps every body
// inside).
[[nodiscard]] int64_t btk_mtp_jumbo_size();
