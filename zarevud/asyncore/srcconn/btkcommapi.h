// The communication layer: links that carry data (connections), the
// instantiators that produce them (acceptors, connectors), transports and
// their endpoints. Every object is an event object: its public operations
// validate their arguments, take the object's lock, check its state and call
// a protected slot that the concrete transport supplies; what happens is
// reported to a user-supplied event sink on the object's handler.
#pragma once

#include <cstdint>

#include "zarevud/asyncore/srcaevents/btkevevent.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/rtlcore/btk_refcount.h"

// Event ids of the layer.
constexpr int64_t BTK_COMM_EV_PENDING = 4160; // a new link can be taken
constexpr int64_t BTK_COMM_EV_INPUT = 4161;   // input arrived
constexpr int64_t BTK_COMM_EV_OUTPUT = 4162;  // an output finished

class btkCommEndpoint;
class btkIStreamBuf;
class btkAcceptor;
class btkConnector;

// ---- Links --------------------------------------------------------------------------------

class btkCommLink : public btkEvObject {
public:
    explicit btkCommLink(int32_t kind) : btkEvObject(kind) {}

    // Signal 4161 with the data word.
    virtual void PostInput(int64_t data, bool inline_allowed);
    // Signal 4162 with the data word, never inline.
    virtual void PostOutputCompleted(int64_t data);
    virtual void OnInput(int64_t data) = 0;
    virtual void OnOutputCompleted(int64_t data) = 0;
};

// Created WAITING; its status code says whether it still carries data.
class btkCommLinkImpl : public btkCommLink {
public:
    explicit btkCommLinkImpl(int32_t kind);

    int32_t StatusCode() override;
    const char* EventName(int64_t id) override;
    bool HandleSignal(int64_t id, void* data, void* unused) override;
    void AfterDispatch(int64_t id) override;

protected:
    // StatusCode for a caller that holds the lock already, without taking
    // it again.
    [[nodiscard]] int32_t held_status_code() const;
    // The status code a link in the state of the given word answers.
    [[nodiscard]] static int32_t status_code_of(int32_t word);
};

class btkConnection : public btkCommLinkImpl {
public:
    // Streams a connection hands out, counted as base-toolkit objects: the
    // holder releases them.
    class IStream : public virtual btkIStream {
    public:
        virtual int64_t NativeHandle() { return -1; }
        // The stream's input buffer when its unread bytes can be read in
        // place (btkIStreamBuf::Unread), else null.
        virtual btkIStreamBuf* InPlaceInput();
    };
    class OStream : public virtual btkOStream {
    public:
        virtual int64_t NativeHandle() { return -1; }
        // Takes back what was written: the release then sends nothing and
        // fails nothing. False for a stream whose bytes may be on their way
        // already; its release sends them as usual.
        virtual bool Discard() { return false; }
    };

    // Notices, each with the reporting connection first.
    class EventSink {
    public:
        virtual ~EventSink() = default;
        virtual void OnInputStreamTaken(btkConnection* connection, IStream* stream)
        {
            (void)connection;
            (void)stream;
        }
        virtual void OnInput(btkConnection* connection, int64_t data)
        {
            (void)connection;
            (void)data;
        }
        virtual void OnOutputCompleted(btkConnection* connection, int64_t data)
        {
            (void)connection;
            (void)data;
        }
        virtual void OnEnding(btkConnection* connection) { (void)connection; }
        virtual void OnError(btkConnection* connection) { (void)connection; }
        virtual void OnFinished(btkConnection* connection) { (void)connection; }
    };

    explicit btkConnection(int32_t kind) : btkCommLinkImpl(kind) {}

    virtual bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler,
                              btkRefCountable* context) = 0;
    // The peer's endpoint (no reference added).
    virtual btkCommEndpoint* GetPeerEndpoint() = 0;
    // A stream for one outgoing message (or, with sideband and a key slot, a
    // side stream whose key goes to the peer).
    virtual int32_t NewOutputStream(OStream** out, bool sideband, const char* host, btkString* key, bool notify,
                                    int64_t data);
    // Sends length bytes of input (-1: all of it).
    virtual int32_t Send(btkIStream* input, int64_t length, bool sideband, const char* host, btkString* key);
    // The stream of the input that arrived (or, with a key, of that side stream).
    virtual int32_t GetInputStream(IStream** out, const char* host, const char* key);
    virtual void ClearInputNotice();
    virtual int32_t SetInputNotice(int64_t count);

    virtual int32_t DoNewOutputStream(OStream** out, bool sideband, const char* host, btkString* key, bool notify,
                                      int64_t data) = 0;
    virtual int32_t DoSend(btkIStream* input, int64_t length, bool sideband, const char* host, btkString* key) = 0;
    virtual int32_t DoGetInputStream(IStream** out, const char* host, const char* key) = 0;
    virtual int32_t OnInputNoticeDue() { return 0; }

protected:
    int64_t m_input_notice = 0;
    EventSink* m_sink = nullptr;
};

class btkConnectionImpl : public btkConnection {
public:
    explicit btkConnectionImpl(int32_t kind) : btkConnection(kind) {}
    ~btkConnectionImpl() override;

    bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler,
                      btkRefCountable* context) override;
    btkCommEndpoint* GetPeerEndpoint() override { return m_peer; }
    // Takes over the caller's reference.
    void SetPeerEndpoint(btkCommEndpoint* endpoint);

    void OnInput(int64_t data) override;
    void OnOutputCompleted(int64_t data) override;
    void HandleFinished(int64_t data) override;
    void HandleExpired(int64_t data) override { (void)data; }
    void HandleError(int64_t data) override;
    void HandleEnding(int64_t data) override;
    void* GetLogger() override;

protected:
    btkCommEndpoint* m_peer = nullptr;
};

// ---- Instantiators -------------------------------------------------------------------------

class btkCLInstantiator : public btkEvObject {
public:
    explicit btkCLInstantiator(int32_t kind) : btkEvObject(kind) {}

    // Starts the object: 162 when already started, 1 after its end, else the
    // start step's code (0: WAITING and active).
    virtual int32_t Start(int64_t data, int32_t flag);
};

class btkCLInstantiatorImpl : public btkCLInstantiator {
public:
    explicit btkCLInstantiatorImpl(int32_t kind) : btkCLInstantiator(kind) {}

    void PendingSignalLocked();
    virtual void PostPending();
    virtual bool AcceptRequest() = 0;
    virtual void PendingNotice() = 0;
    virtual int32_t StartStep(int64_t data, int32_t flag) = 0;
    // With the lock held and a link taken: opens the link's handler (into
    // *handler when asked, else released, bound first to this object's
    // dispatcher and armed for kind 0), leaves the lock and adds an activity
    // to the link. E_NO_MEMORY, the link released, without a handler.
    int32_t HandOverLocked(btkEvObject* link, btkEvBaseHandler** handler);

    const char* EventName(int64_t id) override;
    bool HandleSignal(int64_t id, void* data, void* unused) override;
};

class btkConnectionInstantiator : public btkCLInstantiatorImpl {
public:
    explicit btkConnectionInstantiator(int32_t kind) : btkCLInstantiatorImpl(kind) {}

    // The next connection, its handler opened and the connection active;
    // 292 when none can be taken.
    virtual int32_t GetConnection(btkConnection** out, btkEvBaseHandler** handler);
    // The take slot: code, and a connection or none.
    virtual int32_t TakeOne(btkConnection** out) = 0;
};

class btkConnectionInstantiatorImpl : public btkConnectionInstantiator {
public:
    explicit btkConnectionInstantiatorImpl(int32_t kind) : btkConnectionInstantiator(kind) {}
    const char* EventName(int64_t id) override;
};

class btkAcceptor : public btkConnectionInstantiatorImpl {
public:
    class EventSink {
    public:
        virtual ~EventSink() = default;
        virtual bool OnAcceptRequest(btkAcceptor* acceptor)
        {
            (void)acceptor;
            return true;
        }
        virtual void OnConnectionPending(btkAcceptor* acceptor) { (void)acceptor; }
        virtual void OnExpired(btkAcceptor* acceptor) { (void)acceptor; }
        virtual void OnError(btkAcceptor* acceptor) { (void)acceptor; }
        virtual void OnFinished(btkAcceptor* acceptor) { (void)acceptor; }
    };

    explicit btkAcceptor(int32_t kind) : btkConnectionInstantiatorImpl(kind) {}
    virtual bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) = 0;
    // A copy of the endpoint it listens on: 33 without one.
    virtual int32_t GetEndpoint(btkCommEndpoint** out) = 0;
};

class btkAcceptorImpl : public btkAcceptor {
public:
    explicit btkAcceptorImpl(int32_t kind) : btkAcceptor(kind) {}
    ~btkAcceptorImpl() override;

    bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) override;
    int32_t GetEndpoint(btkCommEndpoint** out) override;

    bool AcceptRequest() override;
    void PendingNotice() override;
    int32_t TakeOne(btkConnection** out) override { return TakePending(out); }
    // The oldest pending connection (null when none); 292 for a null out.
    int32_t TakePending(btkConnection** out);
    // Appends a connection (the list takes the reference); false on failure.
    bool AddPending(btkConnection* connection);
    [[nodiscard]] int32_t PendingCount() const { return m_pending_count; }

    void HandleExpired(int64_t data) override;
    void HandleError(int64_t data) override;
    void HandleFinished(int64_t data) override;
    void* GetLogger() override;

protected:
    // Takes over the caller's reference.
    void SetEndpoint(btkCommEndpoint* endpoint);

    EventSink* m_sink = nullptr;
    btkConnection** m_pending = nullptr;
    int32_t m_pending_count = 0;
    int32_t m_pending_capacity = 0;
    btkCommEndpoint* m_endpoint = nullptr;
};

class btkConnector : public btkConnectionInstantiatorImpl {
public:
    class EventSink {
    public:
        virtual ~EventSink() = default;
        virtual void OnConnectionPending(btkConnector* connector) { (void)connector; }
        virtual void OnExpired(btkConnector* connector) { (void)connector; }
        virtual void OnError(btkConnector* connector) { (void)connector; }
        virtual void OnFinished(btkConnector* connector) { (void)connector; }
    };

    explicit btkConnector(int32_t kind) : btkConnectionInstantiatorImpl(kind) {}
    virtual bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) = 0;
};

class btkConnectorImpl : public btkConnector {
public:
    explicit btkConnectorImpl(int32_t kind) : btkConnector(kind) {}

    bool SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler) override;
    bool AcceptRequest() override { return true; }
    void PendingNotice() override;
    void HandleExpired(int64_t data) override;
    void HandleError(int64_t data) override;
    void HandleFinished(int64_t data) override;
    void* GetLogger() override;

protected:
    EventSink* m_sink = nullptr;
};

// ---- Endpoints and transports ----------------------------------------------------------------

// Where a link can be reached; travels in streams as its locator.
class btkCommEndpoint : public btkRefCountable {
public:
    // The transport's address form ("host:port" for "net").
    virtual int32_t AddressText(btkString& out) = 0;
    // The clone operation; null when it cannot be made.
    virtual btkCommEndpoint* CloneEndpoint() { return Clone(); }
    // Writes the locator as one string: 35 null stream, 225 a bad stream.
    virtual int32_t Write(btkOStream* stream) = 0;
    virtual btkCommEndpoint* Clone() = 0;

    [[nodiscard]] int32_t Kind() const { return m_kind; }
    [[nodiscard]] const btkString& Locator() const { return m_locator; }

protected:
    int32_t m_kind = 0;
    btkString m_locator;
};

class btkCommTransport {
public:
    virtual ~btkCommTransport() = default;
    // The transport's own makers of its acceptor and connector.
    virtual int32_t MakeAcceptor(btkAcceptor** out, const char* address, int32_t kind) = 0;
    virtual int32_t MakeConnector(btkConnector** out, const char* address, int32_t kind) = 0;
    virtual int32_t Shutdown(btkEvHandler* handler, int64_t data) = 0;
    // The address part of a locator, and the locator of an address.
    virtual int32_t AddressOf(btkString& out, const char* locator) = 0;
    virtual int32_t LocatorOf(btkString& out, const char* address) = 0;
    virtual int32_t NewAcceptor(btkAcceptor** out, const char* address, int32_t kind, btkEvBaseHandler** handler) = 0;
    virtual int32_t NewConnector(btkConnector** out, const char* address, int32_t kind,
                                 btkEvBaseHandler** handler) = 0;
    virtual int32_t NewEndpoint(btkCommEndpoint** out, const char* address) = 0;
};

// The common part of transports: the first one built starts the layer's
// module (ended at process exit).
class btkTransportImplBase : public btkCommTransport {
public:
    btkTransportImplBase();

    int32_t NewAcceptor(btkAcceptor** out, const char* address, int32_t kind, btkEvBaseHandler** handler) override;
    int32_t NewConnector(btkConnector** out, const char* address, int32_t kind,
                         btkEvBaseHandler** handler) override;
};

// Opens a new object's handler for its maker's caller: into *handler when
// asked, else released. E_NO_MEMORY, the object released, without one.
int32_t btk_comm_open_for_caller(btkEvObject* object, btkEvBaseHandler** handler);

// A subscription that closes the object (Close) when topic is published on
// the event bus by source: a handler of thread mode 1 holding a reference
// of the object. Null without a bus.
btkEvHandler* btk_comm_subscribe_close(btkEvObject* object, int64_t topic, void* source);
// Stops, unsubscribes and releases it; the slot is cleared.
void btk_comm_unsubscribe_close(btkEvHandler** slot, int64_t topic, void* source);

// ---- Module and registry -------------------------------------------------------------------

int32_t btk_commapi_start();
void btk_commapi_end();
int32_t btk_commapi_init();
void btk_commapi_release_loggers();
[[nodiscard]] int32_t btk_commapi_status();
// The layer's loggers by name ("Transport", "Connector", "Acceptor",
// "Connection", "MsgTransport", "MCConnector", "MCAcceptor", "MsgChannel",
// "MCMessager"); null while the module is not started or logging is off.
[[nodiscard]] void* btk_commapi_logger(const char* name);

// Makes the transport registry and its identifier index now rather than at
// the first registration; false when out of memory.
bool btk_comm_registry_init();
// Registers a transport under a name (at least 2 characters, the first two
// 7-bit) with a capability mask (0..15; 0 means 2) and level (0..3; 0 means
// 1); a name registered again replaces its older record.
int32_t btk_register_comm_transport(int32_t* id, btkCommTransport* transport, const char* name, int32_t mask,
                                    int32_t level, int32_t extra);
// The transport of that name whose mask holds every wanted bit (-1 any) and
// whose level reaches the wanted one (-1 any); null otherwise.
[[nodiscard]] btkCommTransport* btk_find_comm_transport(const char* name, int32_t mask, int32_t level);
btkCommTransport* btk_unregister_comm_transport(int32_t id);
// The transport of the locator's scheme; *address gets its own address form.
[[nodiscard]] btkCommTransport* btk_find_comm_transport_for_url(const char* locator, int32_t mask, int32_t level,
                                                                btkString* address);
// Reads an endpoint written as its locator: 35, 225, 298 or 0.
int32_t btk_read_comm_endpoint(btkCommEndpoint** out, btkIStream* stream);
