// The layer's classes: links, connections, instantiators, acceptors,
// connectors and the transports' common part.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Signal arguments travel as void*, so an integer is carried in the pointer itself and must not be
// dereferenced. data_pointer packs it when posting, and data_word unpacks it in HandleSignal.
int64_t data_word(void* data)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(data));
}

void* data_pointer(int64_t data)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(data));
}

} // namespace

// ---- links -------------------------------------------------------------------------------

void btkCommLink::PostInput(int64_t data, bool inline_allowed)
{
    Signal(BTK_COMM_EV_INPUT, data_pointer(data), nullptr, inline_allowed);
}

// Completion passes false for the inline flag, so the poster has no say in it, whereas PostInput
// leaves that choice to its caller.
void btkCommLink::PostOutputCompleted(int64_t data)
{
    Signal(BTK_COMM_EV_OUTPUT, data_pointer(data), nullptr, false);
}

// A link's state word is set to waiting at construction. Instantiators differ: their Start makes
// that move from BTK_EVS_NOT_STARTED.
btkCommLinkImpl::btkCommLinkImpl(int32_t kind) : btkCommLink(kind)
{
    m_state = BTK_EVS_WAITING;
    leave_state();
}

// Takes the lock around held_status_code. Methods that already hold the lock, such as Send and
// GetInputStream, call held_status_code directly.
int32_t btkCommLinkImpl::StatusCode()
{
    Lock();
    const int32_t code = held_status_code();
    Unlock();
    return code;
}

int32_t btkCommLinkImpl::held_status_code() const
{
    return status_code_of(m_state);
}

// Reduces the state word to one value and maps that to a result code. An ending link has value 1
// and so still yields E_OK, which is why NewOutputStream and Send test BTK_EVS_ENDING separately
// afterwards.
int32_t btkCommLinkImpl::status_code_of(int32_t word)
{
    switch (StateValueOf(word)) {
    case -3: // not started
    case -2: // finished
        return E_NOT_CONNECTED;
    case 0:
        return E_TIMEDOUT;
    case 1:
    case 2:
    case 3:
        return E_OK;
    default: // bogus, error
        return E_ERROR;
    }
}

const char* btkCommLinkImpl::EventName(int64_t id)
{
    if (id == BTK_COMM_EV_INPUT)
        return "INPUT_PENDING";
    if (id == BTK_COMM_EV_OUTPUT)
        return "OUTPUT_COMPLETED";
    return "UNKNOWN";
}

// Undoes the packing done by PostInput and PostOutputCompleted. The false result tells the caller
// that the id is not one of the link's two events.
bool btkCommLinkImpl::HandleSignal(int64_t id, void* data, void*)
{
    if (id == BTK_COMM_EV_INPUT) {
        OnInput(data_word(data));
        return true;
    }
    if (id == BTK_COMM_EV_OUTPUT) {
        OnOutputCompleted(data_word(data));
        return true;
    }
    return false;
}

// After an input event the link gains activity again, but only while its value is 1 to 3. A
// finished link (-2), one at 0 or one in error gets none, and neither does an output completion.
void btkCommLinkImpl::AfterDispatch(int64_t id)
{
    if (id != BTK_COMM_EV_INPUT)
        return;
    const int32_t value = StateValue();
    if (value >= 1 && value <= 3) // ending, waiting, signalled
        AddActivity();
}

// ---- connections -------------------------------------------------------------------------

btkIStreamBuf* btkConnection::IStream::InPlaceInput()
{
    // The cast gives null when there is no input buffer or it is of another type, so callers must
    // test the result before reading in place.
    return dynamic_cast<btkIStreamBuf*>(InputBuffer());
}

int32_t btkConnection::NewOutputStream(OStream** out, bool sideband, const char* host, btkString* key, bool notify,
                                       int64_t data)
{
    // The caller's pointer must be null on entry, so that a stream it still holds is not
    // overwritten and its reference lost.
    if (out == nullptr || *out != nullptr)
        return E_INVALID_ARG;
    // A sideband stream with a key goes straight to DoNewOutputStream, without the lock or the
    // state checks. That method is therefore entered both with and without the lock held.
    if (sideband && key != nullptr)
        return DoNewOutputStream(out, sideband, host, key, notify, data);
    Lock();
    int32_t code = held_status_code();
    // E_OK covers an ending link too, so the ending bit is tested here: new output is refused once
    // ending has begun.
    if (code == E_OK)
        code = (m_state & BTK_EVS_ENDING) != 0 ? E_INVALID_STATE
                                               : DoNewOutputStream(out, sideband, host, key, notify, data);
    Unlock();
    return code;
}

int32_t btkConnection::Send(btkIStream* input, int64_t length, bool sideband, const char* host, btkString* key)
{
    if (input == nullptr)
        return E_INVALID_ARG;
    // Follows the same split as NewOutputStream: a keyed sideband send skips the lock and the
    // state checks, while the rest run under the lock and are refused on an ending link.
    if (sideband && key != nullptr)
        return DoSend(input, length, sideband, host, key);
    Lock();
    int32_t code = held_status_code();
    if (code == E_OK)
        code = (m_state & BTK_EVS_ENDING) != 0 ? E_INVALID_STATE : DoSend(input, length, sideband, host, key);
    Unlock();
    return code;
}

int32_t btkConnection::GetInputStream(IStream** out, const char* host, const char* key)
{
    if (out == nullptr || *out != nullptr)
        return E_INVALID_ARG;
    if (key != nullptr)
        return DoGetInputStream(out, host, key);
    // Unlike the output methods, this path has no test for BTK_EVS_ENDING, so input can still be
    // taken while the link is ending.
    Lock();
    int32_t code = held_status_code();
    if (code == E_OK)
        code = DoGetInputStream(out, host, key);
    if (code == E_OK && *out != nullptr) {
        // The old count is tested and then lowered. With a count of 2, two takes lower it to 1 and
        // 0, and the third finds 0, gives the notice and leaves -1. Later takes go further below
        // zero, so the notice comes once per setting.
        if (m_input_notice-- == 0) {
            const int32_t due = OnInputNoticeDue();
            // When OnInputNoticeDue fails, the stream already obtained is released and the caller
            // gets its error code instead. The count has been used up by then, so the next take
            // does not repeat the notice.
            if (due != E_OK) {
                (*out)->Release();
                *out = nullptr;
                Unlock();
                return due;
            }
            // The sink is called with the connection's lock still held, so the callback must not
            // wait for another thread that needs this lock.
            EventSink* sink = m_sink;
            if (sink != nullptr)
                sink->OnInputStreamTaken(this, *out);
        }
    }
    Unlock();
    return code;
}

void btkConnection::ClearInputNotice()
{
    Lock();
    // Zero makes the next successful take give the notice; it does not switch notices off.
    m_input_notice = 0;
    Unlock();
}

int32_t btkConnection::SetInputNotice(int64_t count)
{
    // Zero is refused here because it means "due at the next take", which ClearInputNotice sets. A
    // positive count lets that many takes pass first.
    if (count == 0)
        return E_INVALID_ARG;
    Lock();
    m_input_notice = count;
    Unlock();
    return E_OK;
}

btkConnectionImpl::~btkConnectionImpl()
{
    if (m_peer != nullptr)
        m_peer->Release();
}

// The base class is handed the address of m_sink, the same field the handlers below read when an
// event arrives.
bool btkConnectionImpl::SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler,
                                     btkRefCountable* context)
{
    return btkEvObject::SetEventSink(reinterpret_cast<void**>(&m_sink), sink, context, thread_mode, handler);
}

// Takes over the caller's reference: nothing is added here, and the old endpoint is released, as
// the destructor does with the last one. Null just clears the field.
void btkConnectionImpl::SetPeerEndpoint(btkCommEndpoint* endpoint)
{
    if (m_peer != nullptr)
        m_peer->Release();
    m_peer = endpoint;
}

void btkConnectionImpl::OnInput(int64_t data)
{
    // The guard lives until the end of the if statement and so spans the callback. When it tests
    // false the event is dropped without an error. The other event handlers of connections,
    // acceptors and connectors follow the same pattern.
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnInput(this, data);
}

void btkConnectionImpl::OnOutputCompleted(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnOutputCompleted(this, data);
}

void btkConnectionImpl::HandleFinished(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnFinished(this);
}

void btkConnectionImpl::HandleError(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnError(this);
}

void btkConnectionImpl::HandleEnding(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnEnding(this);
}

void* btkConnectionImpl::GetLogger()
{
    return btk_commapi_logger("Connection");
}

// ---- instantiators -----------------------------------------------------------------------

int32_t btkCLInstantiator::Start(int64_t data, int32_t flag)
{
    Lock();
    int32_t code = E_OK;
    // Only an instantiator that has not been started gets past these tests. A second Start while
    // it waits or is signalled reports E_IN_PROGRESS, and any other state reports E_ERROR.
    if ((m_state & (BTK_EVS_SIGNALLED | BTK_EVS_WAITING)) != 0) {
        code = E_IN_PROGRESS;
    } else if (m_state != BTK_EVS_NOT_STARTED) {
        code = E_ERROR;
    } else {
        // The downcast is unchecked, so every object derived from btkCLInstantiator must also be a
        // btkCLInstantiatorImpl. StartStep runs with the lock held.
        code = static_cast<btkCLInstantiatorImpl*>(this)->StartStep(data, flag);
        if (code == E_OK) {
            // The state and the activity change only after StartStep succeeds, so this method
            // leaves the state word alone when the step fails.
            m_state = BTK_EVS_WAITING;
            AddActivity();
        }
    }
    Unlock();
    return code;
}

// Takes the lock itself around the post, so it is for callers that do not hold it. PostPending
// takes none.
void btkCLInstantiatorImpl::PendingSignalLocked()
{
    Lock();
    PostPending();
    Unlock();
}

void btkCLInstantiatorImpl::PostPending()
{
    Signal(BTK_COMM_EV_PENDING, nullptr, nullptr, false);
}

const char* btkCLInstantiatorImpl::EventName(int64_t id)
{
    return id == BTK_COMM_EV_PENDING ? "COMMLINK_PENDING" : "UNKNOWN";
}

bool btkCLInstantiatorImpl::HandleSignal(int64_t id, void*, void*)
{
    if (id != BTK_COMM_EV_PENDING)
        return false;
    PendingNotice();
    return true;
}

const char* btkConnectionInstantiatorImpl::EventName(int64_t id)
{
    return id == BTK_COMM_EV_PENDING ? "CONNECTION_PENDING" : "UNKNOWN";
}

int32_t btkConnectionInstantiator::GetConnection(btkConnection** out, btkEvBaseHandler** handler)
{
    if (out == nullptr || *out != nullptr || (handler != nullptr && *handler != nullptr))
        return E_INVALID_ARG;
    // The lock taken here is given up inside HandOverLocked, on success and on failure alike. Only
    // the early error path below unlocks in this method.
    Lock();
    btkConnection* connection = nullptr;
    int32_t code = TakeOne(&connection);
    // E_OK with no connection means that nothing is waiting, which the caller sees as
    // E_NOT_CONNECTED.
    if (code == E_OK && connection == nullptr)
        code = E_NOT_CONNECTED;
    if (code != E_OK) {
        Unlock();
        return code;
    }
    code = HandOverLocked(connection, handler);
    if (code == E_OK)
        *out = connection;
    return code;
}

// Entered with the instantiator's lock held and left with it released. It also consumes the link's
// reference on failure, so the caller must not touch the link after an error.
int32_t btkCLInstantiatorImpl::HandOverLocked(btkEvObject* link, btkEvBaseHandler** handler)
{
    btkEvBaseHandler* opened = nullptr;
    if (!link->OpenHandler(&opened) || opened == nullptr) {
        Unlock();
        link->Release();
        return E_NO_MEMORY;
    }
    if (handler != nullptr) {
        *handler = opened;
    } else {
        // The caller took no handler, so for kind 0 the link's handler is bound to the dispatcher
        // of the instantiator's own handler. It is armed only if the binding succeeds.
        if (m_kind == 0) {
            btkEvBaseHandler* own = GetHandler();
            btkEvDispatcher* dispatcher = own != nullptr ? btkEv::GetDispatcher(own) : nullptr;
            if (btkEv::BindDispatcher(opened, dispatcher))
                (void)btkEv::Arm(opened, nullptr, false);
        }
        opened->Release();
    }
    // The instantiator is unlocked before the link is locked, so this method does not hold both
    // locks at once and sets up no lock order between them.
    Unlock();
    link->Lock();
    link->AddActivity();
    link->Unlock();
    return E_OK;
}

// ---- acceptors -------------------------------------------------------------------------

btkAcceptorImpl::~btkAcceptorImpl()
{
    // The queue owns one reference to each connection that nobody has taken. The array itself
    // comes from realloc in AddPending, hence free and not delete.
    for (int32_t i = 0; i < m_pending_count; ++i)
        m_pending[i]->Release();
    std::free(m_pending);
    if (m_endpoint != nullptr)
        m_endpoint->Release();
}

bool btkAcceptorImpl::SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler)
{
    return btkEvObject::SetEventSink(reinterpret_cast<void**>(&m_sink), sink, nullptr, thread_mode, handler);
}

// Hands out a clone, which the caller owns, so a later SetEndpoint cannot release the endpoint
// under it.
int32_t btkAcceptorImpl::GetEndpoint(btkCommEndpoint** out)
{
    if (out == nullptr || *out != nullptr)
        return E_INVALID_ARG;
    Lock();
    int32_t code = E_OK;
    if (m_endpoint == nullptr) {
        code = E_NOT_INITIALIZED;
    } else {
        *out = m_endpoint->CloneEndpoint();
        if (*out == nullptr)
            code = E_NO_MEMORY;
    }
    Unlock();
    return code;
}

// Takes over the caller's reference. It does no locking, so the caller must hold the lock if
// GetEndpoint may run at the same time.
void btkAcceptorImpl::SetEndpoint(btkCommEndpoint* endpoint)
{
    if (m_endpoint != nullptr)
        m_endpoint->Release();
    m_endpoint = endpoint;
}

// Without a sink each request is accepted; with one, the sink's answer decides.
bool btkAcceptorImpl::AcceptRequest()
{
    // Asked by the transport with the lock held.
    return m_sink != nullptr ? m_sink->OnAcceptRequest(this) : true;
}

void btkAcceptorImpl::PendingNotice()
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnConnectionPending(this);
}

// Takes the oldest connection, and the queue's reference goes with it. An empty queue is not an
// error: the result is E_OK with a null connection.
int32_t btkAcceptorImpl::TakePending(btkConnection** out)
{
    if (out == nullptr)
        return E_NOT_CONNECTED;
    *out = nullptr;
    if (m_pending_count == 0)
        return E_OK;
    *out = m_pending[0];
    // The ranges overlap, so memmove is required. With three queued, two pointers move down; with
    // one, the size is zero.
    std::memmove(m_pending, m_pending + 1, sizeof(btkConnection*) * static_cast<size_t>(m_pending_count - 1));
    --m_pending_count;
    return E_OK;
}

// On success the queue takes over the caller's reference, as nothing is added here. On false the
// connection was not queued and still belongs to the caller.
bool btkAcceptorImpl::AddPending(btkConnection* connection)
{
    if (m_pending_count == m_pending_capacity) {
        const int32_t capacity = m_pending_capacity + 4;
        // The result goes to a separate variable because a failed realloc leaves the old array
        // valid, and m_pending must go on pointing to it.
        auto* grown = static_cast<btkConnection**>(std::realloc(m_pending, sizeof(btkConnection*) * capacity));
        if (grown == nullptr)
            return false;
        m_pending = grown;
        m_pending_capacity = capacity;
    }
    m_pending[m_pending_count++] = connection;
    return true;
}

void btkAcceptorImpl::HandleExpired(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnExpired(this);
}

void btkAcceptorImpl::HandleError(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnError(this);
}

void btkAcceptorImpl::HandleFinished(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnFinished(this);
}

void* btkAcceptorImpl::GetLogger()
{
    return btk_commapi_logger("Acceptor");
}

// ---- connectors ------------------------------------------------------------------------

bool btkConnectorImpl::SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler)
{
    return btkEvObject::SetEventSink(reinterpret_cast<void**>(&m_sink), sink, nullptr, thread_mode, handler);
}

void btkConnectorImpl::PendingNotice()
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnConnectionPending(this);
    // After the sink has been told, a connector gives up one activity, where Start had added one.
    // An acceptor keeps its own, since more connections may follow.
    Lock();
    ReleaseActivity();
    Unlock();
}

void btkConnectorImpl::HandleExpired(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnExpired(this);
}

void btkConnectorImpl::HandleError(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnError(this);
}

void btkConnectorImpl::HandleFinished(int64_t)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnFinished(this);
}

void* btkConnectorImpl::GetLogger()
{
    return btk_commapi_logger("Connector");
}

// ---- transports --------------------------------------------------------------------------

btkTransportImplBase::btkTransportImplBase()
{
    // The local static runs its initializer once, even when several threads build transports
    // together. The first transport thus starts the module, and the single matching end runs at
    // process exit.
    static const bool started = [] {
        (void)btk_commapi_start();
        std::atexit([] { btk_commapi_end(); });
        return true;
    }();
    (void)started;
}

namespace {

// Releases what the out arguments hold, makes the object and opens its
// handler, which goes to the caller or is released.
template <class T, class Make>
int32_t new_instantiator(T** out, btkEvBaseHandler** handler, Make make)
{
    // Both old values are released before anything is made, so after a failure the caller finds
    // null and no stale object. The out pointer itself must be valid; NewAcceptor and NewConnector
    // check that.
    if (*out != nullptr) {
        (*out)->Release();
        *out = nullptr;
    }
    if (handler != nullptr && *handler != nullptr) {
        (*handler)->Release();
        *handler = nullptr;
    }
    T* object = nullptr;
    const int32_t code = make(&object);
    if (code != E_OK)
        return code;
    // On failure the object has already been released by this call, so releasing it again here
    // would drop a reference too many.
    if (btk_comm_open_for_caller(object, handler) != E_OK)
        return E_NO_MEMORY;
    *out = object;
    return E_OK;
}

} // namespace

// Consumes the object's reference when no handler can be opened. Otherwise the handler's reference
// goes to the caller, or is dropped if the caller gave no place for it.
int32_t btk_comm_open_for_caller(btkEvObject* object, btkEvBaseHandler** handler)
{
    btkEvBaseHandler* opened = nullptr;
    if (!object->OpenHandler(&opened) || opened == nullptr) {
        object->Release();
        return E_NO_MEMORY;
    }
    if (handler != nullptr)
        *handler = opened;
    else
        opened->Release();
    return E_OK;
}

int32_t btkTransportImplBase::NewAcceptor(btkAcceptor** out, const char* address, int32_t kind,
                                          btkEvBaseHandler** handler)
{
    // Kind 0 requires a place for the handler, since nothing here binds it to a dispatcher as
    // HandOverLocked does. A null address is passed on to MakeAcceptor, while NewConnector refuses
    // one.
    if (out == nullptr || (kind == 0 && handler == nullptr))
        return E_INVALID_ARG;
    return new_instantiator(out, handler,
                            [&](btkAcceptor** made) { return MakeAcceptor(made, address, kind); });
}

int32_t btkTransportImplBase::NewConnector(btkConnector** out, const char* address, int32_t kind,
                                           btkEvBaseHandler** handler)
{
    if (out == nullptr || address == nullptr || (kind == 0 && handler == nullptr))
        return E_INVALID_ARG;
    return new_instantiator(out, handler,
                            [&](btkConnector** made) { return MakeConnector(made, address, kind); });
}
