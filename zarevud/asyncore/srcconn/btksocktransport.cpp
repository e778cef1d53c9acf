// The "net" transport: transport object, endpoint, polling acceptor and
// connector, and the shutdown subscription every object of the transport
// holds.
#include "zarevud/asyncore/srcconn/btksocktransport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/plat_lasterror.h"
#include "platform/plat_socket.h"
#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcconn/btksockconn.h"
#include "zarevud/baselib/srcnet/btkurl.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Every listener and every connect of this transport uses the loopback
// address: the transport serves processes on one machine.
const char* const LOOPBACK_ADDRESS = "127.0.0.1";
// Interval given to each poll timer when it is created. arm_timer passes ZERO_WAIT instead, and
// the same zero value keeps the listener check in the acceptor's Poll from blocking.
const btkTimeValue POLL_INTERVAL{0, 30000};
const btkTimeValue ZERO_WAIT{0, 0};

// Release callback of handlers that hold an event object.
void release_object(void* data, void*)
{
    static_cast<btkEvObject*>(data)->Release();
}

// Runs when the close topic is published. The handler's argument is the object that
// btk_comm_subscribe_close stored there; the result of Close is dropped because nobody here could
// act on it.
bool close_on_shutdown(btkEvHandler* handler, int32_t, int64_t, void*, void*, int64_t)
{
    auto* object = reinterpret_cast<btkEvObject*>(handler->Record()->argument);
    if (object != nullptr)
        (void)object->Close();
    return true;
}

// T must be the very type whose pointer went into NewTimer, since the argument comes back through
// a plain cast. open_timer guarantees this by using its own T for both.
template <class T>
bool poll_timer(btkEvBaseHandler* handler, int32_t, int64_t, btkNtfRecord*, int64_t)
{
    reinterpret_cast<T*>(handler->Record()->argument)->Poll();
    return true;
}

// Makes the poll timer of an acceptor or connector (the timer holds a
// reference of the object) and hands out a reference when asked.
template <class T>
bool open_timer(T* object, btkEvTimer** timer, btkEvHandler* shutdown, int32_t kind, btkEvBaseHandler** out)
{
    // Without a shutdown subscription the object would never hear that the transport is closing,
    // so it gets no timer and cannot start either.
    if (shutdown == nullptr)
        return false;
    // Only the first call creates the timer; later calls reuse it. The object's reference is taken
    // after creation succeeds, so a failed call has nothing to give back. Object and timer then
    // hold each other until release_timer breaks the cycle.
    if (*timer == nullptr) {
        if (!btkEv::NewTimer(timer, &POLL_INTERVAL, poll_timer<T>, object, release_object, BTK_EV_PROXY, kind))
            return false;
        object->AddRef();
    }
    // The slot keeps its own reference, so the caller must release the one it receives here.
    if (out != nullptr) {
        (*timer)->AddRef();
        *out = *timer;
    }
    return true;
}

// Stops the timer before dropping it, so that no further poll is due on it. Clearing the slot
// makes a second call harmless, as when the destructor runs after ReleaseHandler.
void release_timer(btkEvTimer** timer)
{
    if (*timer == nullptr)
        return;
    btkEv::Stop(*timer, false);
    (*timer)->Release();
    *timer = nullptr;
}

void arm_timer(btkEvTimer* timer)
{
    if (timer != nullptr)
        (void)btkEv::Arm(timer, &ZERO_WAIT, false);
}

} // namespace

// ---- shutdown subscriptions -----------------------------------------------------------------

btkEvHandler* btk_sock_subscribe_shutdown(btkEvObject* object, btkSockTransport* transport)
{
    return btk_comm_subscribe_close(object, BTK_SOCK_SHUTDOWN_TOPIC, transport);
}

void btk_sock_unsubscribe_shutdown(btkEvHandler** slot, btkSockTransport* transport)
{
    btk_comm_unsubscribe_close(slot, BTK_SOCK_SHUTDOWN_TOPIC, transport);
}

// Returns a handler that the caller keeps and later passes to btk_comm_unsubscribe_close, or null
// on any failure. While it lives, the handler holds a reference on the object, so the object
// cannot vanish before a close notice reaches it.
btkEvHandler* btk_comm_subscribe_close(btkEvObject* object, int64_t topic, void* source)
{
    btkEvBusImpl* bus = btkEvContextBus();
    if (bus == nullptr || object == nullptr)
        return nullptr;
    btkEvHandler* handler = nullptr;
    if (!btkEv::NewHandler(&handler, close_on_shutdown, object, release_object, 0, 1))
        return nullptr;
    // Balances release_object, which gives this reference back when the handler goes away. That is
    // why the failure path below releases only the handler and not the object as well.
    object->AddRef();
    // The handler is armed before the bus learns of it, so a notice arriving right after
    // subscription finds it ready. If arming fails, no subscription is attempted.
    if (!btkEv::Arm(handler, nullptr, false) || !bus->SubscribeHandler(handler, topic, source, -1, nullptr)) {
        btkEv::Stop(handler, false);
        handler->Release();
        return nullptr;
    }
    return handler;
}

// Topic and source must be the ones used to subscribe. The slot is emptied first, so a repeated
// call does nothing, and it is not touched again: the last Release may drop a reference on the
// very object that contains the slot.
void btk_comm_unsubscribe_close(btkEvHandler** slot, int64_t topic, void* source)
{
    btkEvHandler* handler = *slot;
    if (handler == nullptr)
        return;
    *slot = nullptr;
    btkEv::Stop(handler, false);
    if (btkEvBusImpl* bus = btkEvContextBus(); bus != nullptr)
        (void)bus->UnsubscribeHandler(handler, topic, source);
    // Must come last, because the bus call above still needs the pointer. It also happens when the
    // bus is already gone.
    handler->Release();
}

int32_t btk_sock_port_of(const char* address)
{
    if (address == nullptr)
        return 0;
    const char* colon = std::strchr(address, ':');
    if (colon == nullptr)
        return 0;
    const char* field = colon + 1;
    const char* end = std::strchr(field, ':');
    const size_t length = end != nullptr ? static_cast<size_t>(end - field) : std::strlen(field);
    // Nine digits are at most 999999999, which fits in int32_t, so the loop below cannot overflow.
    if (length == 0 || length > 9)
        return 0;
    int32_t port = 0;
    for (size_t i = 0; i < length; ++i) {
        if (field[i] < '0' || field[i] > '9')
            return 0;
        port = port * 10 + (field[i] - '0');
    }
    return port;
}

// ---- endpoints ---------------------------------------------------------------------------

btkSockConnectionPoint::btkSockConnectionPoint(const btkNetAddress& address) : m_resolved(1), m_address(address)
{
    m_kind = 3;
    m_locator = btkString::Format("net://%s:%d", m_address.GetHost().Text(), m_address.GetPort());
}

// Gives "host:port", parsing the locator on first use if the address is not known yet. Only the
// port is taken from the locator; the host is replaced by localhost. A failed parse leaves
// m_resolved at 0, so the next call tries again.
int32_t btkSockConnectionPoint::AddressText(btkString& out)
{
    if (m_resolved == 0) {
        btkString scheme;
        btkString host;
        btkString path;
        int32_t port = -1;
        if (!btk_url_parse(m_locator, scheme, host, port, path))
            return E_INVALID_ARG;
        m_address = btkNetAddress(port, "localhost");
        m_resolved = 1;
    }
    out = btkString::Format("%s:%d", m_address.GetHost().Text(), m_address.GetPort());
    return E_OK;
}

// Only the locator is stored, since the address can be worked out from it again. The stream is
// tested before and after, because WriteString's own outcome shows up in the stream state.
int32_t btkSockConnectionPoint::Write(btkOStream* stream)
{
    if (stream == nullptr)
        return E_INVALID_ARG;
    if (stream->IsBad())
        return E_IO_FAILURE;
    stream->WriteString(m_locator);
    return stream->IsBad() ? E_IO_FAILURE : E_OK;
}

btkCommEndpoint* btkSockConnectionPoint::Clone()
{
    auto* copy = new (std::nothrow) btkSockConnectionPoint;
    if (copy == nullptr)
        return nullptr;
    copy->m_kind = m_kind;
    copy->m_locator = m_locator;
    copy->m_resolved = m_resolved;
    // An unresolved original has no address worth copying; the copy then parses the locator itself
    // in its first AddressText.
    if (m_resolved != 0)
        copy->m_address = btkNetAddress(m_address.GetPort(), "localhost");
    return copy;
}

// ---- transport ---------------------------------------------------------------------------

int32_t btkSockTransport::MakeAcceptor(btkAcceptor** out, const char* address, int32_t kind)
{
    if (out == nullptr)
        return E_INVALID_ARG;
    // Without an address the system chooses the port; with one, its port
    // field. The host is always the loopback address (an empty host field
    // would listen on every interface, which this transport never needs).
    const int32_t port = address != nullptr ? btk_sock_port_of(address) : 0;
    auto* acceptor = new (std::nothrow) btkSockAcceptor(kind, this);
    if (acceptor == nullptr)
        return E_NO_MEMORY;
    // Listening starts here rather than in StartStep, so the caller receives an acceptor whose
    // port is already taken and known. On failure *out is left untouched.
    const int32_t code = acceptor->Listen(LOOPBACK_ADDRESS, port);
    if (code != E_OK) {
        acceptor->Release();
        return code;
    }
    *out = acceptor;
    return E_OK;
}

int32_t btkSockTransport::MakeConnector(btkConnector** out, const char* address, int32_t kind)
{
    if (out == nullptr || address == nullptr)
        return E_INVALID_ARG;
    auto* connector = new (std::nothrow) btkSockConnector(kind, this, btk_sock_port_of(address));
    if (connector == nullptr)
        return E_NO_MEMORY;
    *out = connector;
    return E_OK;
}

// Takes effect once; later calls get E_FINISHED. Publishing with this transport as source reaches
// the close_on_shutdown handlers of its acceptors and connectors.
int32_t btkSockTransport::Shutdown(btkEvHandler* handler, int64_t data)
{
    btkEvBusImpl* bus = btkEvContextBus();
    if (bus == nullptr)
        return E_ERROR;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stopping)
            return E_FINISHED;
        // This reference belongs to m_completion, which keeps the pointer after the call returns.
        if (handler != nullptr)
            handler->AddRef();
        m_completion = handler;
        m_completion_data = data;
        m_stopping = true;
    }
    // Published after the lock is released: m_lock is not recursive, so a subscriber that called
    // Stopping on this thread would otherwise deadlock.
    if (!bus->Publish(BTK_SOCK_SHUTDOWN_TOPIC, nullptr, nullptr, this, (1u << 27) | (1u << 28)))
        return E_NO_MEMORY;
    if (handler == nullptr)
        return E_OK;
    return handler->Notify(nullptr, data, nullptr, nullptr, 0, nullptr) ? E_OK : E_NO_MEMORY;
}

bool btkSockTransport::Stopping()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stopping;
}

int32_t btkSockTransport::AddressOf(btkString& out, const char* locator)
{
    if (locator == nullptr)
        return E_INVALID_ARG;
    btkString scheme;
    btkString host;
    btkString path;
    int32_t port = -1;
    if (!btk_url_parse(btkString(locator), scheme, host, port, path))
        return E_INVALID_ARG;
    // A host without text may be a null pointer, which must not reach %s, so an empty string
    // stands in.
    out = btkString::Format("%s:%d", host.Text() != nullptr ? host.Text() : "", port);
    return E_OK;
}

int32_t btkSockTransport::LocatorOf(btkString& out, const char* address)
{
    if (address == nullptr)
        return E_INVALID_ARG;
    out = btkString::Format("net://%s", address);
    return E_OK;
}

int32_t btkSockTransport::NewEndpoint(btkCommEndpoint** out, const char* address)
{
    if (out == nullptr || address == nullptr)
        return E_INVALID_ARG;
    // An endpoint already in *out is released first, so callers must pass a pointer that is either
    // null or valid, never an uninitialised one.
    if (*out != nullptr) {
        (*out)->Release();
        *out = nullptr;
    }
    *out = new (std::nothrow) btkSockConnectionPoint(btkNetAddress(address));
    return *out != nullptr ? E_OK : E_NO_MEMORY;
}

btkSockTransport* btk_sock_transport_init()
{
    // A static local is initialised once even when several threads arrive together, so the
    // transport is made and registered a single time. It is not deleted here.
    static btkSockTransport* transport = [] {
        auto* made = new btkSockTransport;
        (void)btk_register_comm_transport(nullptr, made, "net", 2, 1, 5);
        return made;
    }();
    return transport;
}

// ---- acceptor ----------------------------------------------------------------------------

btkSockAcceptor::btkSockAcceptor(int32_t kind, btkSockTransport* transport)
    : btkAcceptorImpl(kind), m_transport(transport)
{
    // A constructor cannot return an error, so a failed subscription stays as null and shows up
    // later, when OpenHandler fails and StartStep returns E_NOT_INITIALIZED.
    m_shutdown = btk_sock_subscribe_shutdown(this, transport);
}

btkSockAcceptor::~btkSockAcceptor()
{
    release_timer(&m_timer);
}

int32_t btkSockAcceptor::Listen(const char* host, int32_t port)
{
    if (!m_server.Listen(port, host))
        return E_PORT_IN_USE;
    // The port is read back from the server rather than taken from the argument: with port 0 only
    // the server knows which number the system chose.
    auto* endpoint = new (std::nothrow) btkSockConnectionPoint(btkNetAddress(m_server.Port(), nullptr));
    if (endpoint == nullptr)
        return E_NO_MEMORY;
    SetEndpoint(endpoint);
    return E_OK;
}

// The port has been listening since MakeAcceptor, so starting only confirms that the timer and the
// shutdown subscription exist.
int32_t btkSockAcceptor::StartStep(int64_t, int32_t)
{
    return m_timer != nullptr && m_shutdown != nullptr ? E_OK : E_NOT_INITIALIZED;
}

bool btkSockAcceptor::OpenHandler(btkEvBaseHandler** out)
{
    return open_timer(this, &m_timer, m_shutdown, m_kind, out);
}

void btkSockAcceptor::ReleaseHandler()
{
    release_timer(&m_timer);
    btk_sock_unsubscribe_shutdown(&m_shutdown, m_transport);
}

void btkSockAcceptor::Activate()
{
    arm_timer(m_timer);
}

void btkSockAcceptor::Deactivate()
{
    if (m_timer != nullptr)
        btkEv::Stop(m_timer, false);
}

int32_t btkSockAcceptor::EndImpl()
{
    // Polling stops before the listener closes, so that no later poll tests a closed socket.
    Deactivate();
    // An ended acceptor takes no more connections: its port is free again.
    if (btkAcceptSocket* listener = m_server.Listener(); listener != nullptr)
        listener->Close();
    return E_OK;
}

// Returns null for lack of memory, a failed accept or a peer of another user. The connection is
// allocated first, so when memory runs out the client has not yet been taken from the listener.
btkSockConnection* btkSockAcceptor::AcceptOne()
{
    auto* connection = new (std::nothrow) btkSockConnection(m_kind, m_transport);
    if (connection == nullptr)
        return nullptr;
    btkStreamSocket* socket = m_server.AcceptStream();
    if (socket == nullptr || !connection->AttachSocket(socket) || !connection->PeerIsSameUser()) {
        // Once attached, the socket belongs to the connection and goes with it. It is deleted here
        // only if the connection did not take it, which avoids freeing it twice.
        if (socket != nullptr && connection->Socket() != socket)
            delete socket;
        connection->Release();
        return nullptr;
    }
    return connection;
}

void btkSockAcceptor::Poll()
{
    Lock();
    // The order matters: AcceptRequest is asked only when the acceptor is active and a client is
    // really waiting. At most one client is taken per poll; others stay queued for the next one.
    if ((m_state & (BTK_EVS_WAITING | BTK_EVS_SIGNALLED)) != 0 && m_server.WaitForConnection(ZERO_WAIT) &&
        AcceptRequest()) {
        if (btkSockConnection* connection = AcceptOne(); connection != nullptr) {
            // A refused connection is still owned here and must be released.
            if (!AddPending(connection))
                connection->Release();
            else
                Signal(BTK_COMM_EV_PENDING, nullptr, nullptr, false);
        }
    }
    Unlock();
}

// ---- connector ---------------------------------------------------------------------------

btkSockConnector::btkSockConnector(int32_t kind, btkSockTransport* transport, int32_t port)
    : btkConnectorImpl(kind), m_address(port, LOOPBACK_ADDRESS), m_socket(new btkNBStreamSocket), m_transport(transport)
{
    m_shutdown = btk_sock_subscribe_shutdown(this, transport);
}

btkSockConnector::~btkSockConnector()
{
    release_timer(&m_timer);
    // Null if TakeOne has passed the socket on; otherwise it was never handed out and is freed
    // here.
    delete m_socket;
}

int32_t btkSockConnector::StartStep(int64_t, int32_t)
{
    if (m_timer == nullptr || m_shutdown == nullptr)
        return E_NOT_INITIALIZED;
    return ConnectNonBlocking(m_address.GetHost().Text(), m_address.GetPort()) ? E_OK : E_ERROR;
}

// Returns true if the connect succeeded or is still under way; Poll finds out how it ended.
bool btkSockConnector::ConnectNonBlocking(const char* host, int32_t port)
{
    if (host == nullptr || m_socket == nullptr)
        return false;
    btkAddrInfo record{};
    if (btk_addr_resolve(&record, PLAT_AF_UNSPEC, host, port) != E_OK)
        return false;
    // Non-blocking mode has to be set before Connect, or the call could hold up the caller until
    // the peer answers.
    bool started = m_socket->Open(record.family, PLAT_SOCK_STREAM, &record) && m_socket->SetNonBlocking(true);
    // "Would block" is the normal answer of a connect in progress. The error code is read right
    // away, before btk_addr_release can change it.
    if (started && !m_socket->Connect(&record, BTK_TIME_UNLIMITED))
        started = plat_get_last_error() == PLAT_WSAEWOULDBLOCK;
    btk_addr_release(&record);
    if (!started) {
        (void)m_socket->SetNonBlocking(false);
        // Closing makes Poll skip this socket and TakeOne report that there is no connection.
        m_socket->Close();
    }
    return started;
}

bool btkSockConnector::OpenHandler(btkEvBaseHandler** out)
{
    return open_timer(this, &m_timer, m_shutdown, m_kind, out);
}

void btkSockConnector::ReleaseHandler()
{
    release_timer(&m_timer);
    btk_sock_unsubscribe_shutdown(&m_shutdown, m_transport);
}

void btkSockConnector::Activate()
{
    arm_timer(m_timer);
}

void btkSockConnector::Deactivate()
{
    if (m_timer != nullptr)
        btkEv::Stop(m_timer, false);
}

int32_t btkSockConnector::EndImpl()
{
    // The socket returns to blocking mode but stays open, so that TakeOne can still collect it.
    if (m_socket != nullptr && m_socket->IsNonBlocking())
        (void)m_socket->SetNonBlocking(false);
    return E_OK;
}

// E_OK alone does not mean a connection: *out stays null if there is none to take. The socket can
// be handed over once, so a second call after success also gives E_OK with null.
int32_t btkSockConnector::TakeOne(btkConnection** out)
{
    if (out == nullptr)
        return E_NOT_CONNECTED;
    *out = nullptr;
    if (m_socket == nullptr || !m_socket->IsOpen())
        return E_OK; // taken already, or never connected
    auto* connection = new (std::nothrow) btkSockConnection(m_kind, m_transport);
    if (connection == nullptr)
        return E_NO_MEMORY;
    (void)m_socket->SetNonBlocking(false);
    // On failure m_socket is still set, so the connector keeps the socket.
    if (!connection->AttachSocket(m_socket)) {
        connection->Release();
        return E_NO_MEMORY;
    }
    m_socket = nullptr; // the connection owns it now
    // Checked after ownership has moved, so releasing the connection is enough to clean up, and
    // the connector cannot offer the rejected socket again.
    if (!connection->PeerIsSameUser()) {
        connection->Release();
        return E_NOT_CONNECTED;
    }
    *out = connection;
    return E_OK;
}

void btkSockConnector::Poll()
{
    Lock();
    if ((m_state & (BTK_EVS_WAITING | BTK_EVS_SIGNALLED)) != 0 && m_socket != nullptr && m_socket->IsOpen()) {
        PlatFdSet read;
        PlatFdSet write;
        PlatFdSet except;
        btk_fd_zero(&read);
        btk_fd_zero(&write);
        btk_fd_zero(&except);
        btk_fd_set(m_socket->Handle(), &write);
        // Winsock reports a failed connect in the except set and not in the write set, so both are
        // watched.
        btk_fd_set(m_socket->Handle(), &except);
        const PlatTimeVal none{0, 0};
        // The zero timeout makes this a mere check. Zero means still connecting; that and an error
        // are both left to the next poll.
        if (btk_select(64, &read, &write, &except, &none) > 0) {
            // Writable means the connect ended; its result tells how.
            int32_t failure = 0;
            int length = sizeof failure;
            if (btk_getsockopt(m_socket->Handle(), PLAT_SOL_SOCKET, PLAT_SO_ERROR, reinterpret_cast<char*>(&failure),
                                &length) != 0)
                failure = -1;
            // Zero from SO_ERROR means connected. A failed query was turned into -1 above so that
            // it cannot pass for success.
            if (failure == 0) {
                Signal(BTK_COMM_EV_PENDING, nullptr, nullptr, false);
                (void)End(false);
            } else {
                // A closed socket fails the IsOpen test, so later polls do not report the same
                // failure again.
                m_socket->Close();
                SetError();
            }
        }
    }
    Unlock();
}
