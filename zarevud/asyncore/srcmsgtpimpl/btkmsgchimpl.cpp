// The channel base and the channel instantiators.
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/rtlcore/btk_alloc.h"

namespace {

// Carries a pointer through the int64_t data argument of the sink callbacks. Going through
// intptr_t first keeps the conversion valid where pointers are narrower than 64 bits; data_pointer
// reverses it exactly.
int64_t data_word(void* data)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(data));
}

void* data_pointer(int64_t data)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(data));
}


// Takes a lock whose holders keep it for a few steps only: a thread that
// finds it taken, most often by a thread on the other processor, tries again
// for a little while before it sleeps in the lock, since the holder is about
// to leave it.
template <class TryLock, class Lock>
void take_briefly_held(TryLock try_lock, Lock lock)
{
    for (int tries = 0; tries < 64; ++tries) {
        if (try_lock())
            return;
    }
    lock();
}

} // namespace

// Reached from lock() once its single exchange of 0 for 1 has failed. The first phase retries
// without sleeping and, if it wins, leaves the state at 1, so that the matching unlock needs no
// wake-up call.
void btkMsgChannelImpl::QueueLock::lock_contended()
{
    for (int tries = 0; tries < 64; ++tries) {
        int32_t free = 0;
        // The plain load comes first so that waiting threads only read the shared word while it is
        // held, and attempt the costlier exchange once it looks free. The weak exchange may fail
        // without cause, which merely uses up one of the 64 tries.
        if (m_state.load(std::memory_order_relaxed) == 0 &&
            m_state.compare_exchange_weak(free, 1, std::memory_order_acquire))
            return;
    }
    // Taken marked as slept on, whatever its holder left: another taker may
    // still sleep, and the unlock then wakes it.
    while (m_state.exchange(SLEPT_ON, std::memory_order_acquire) != 0)
        m_state.wait(SLEPT_ON, std::memory_order_relaxed);
}

// ---- channels ----------------------------------------------------------------------------

btkMsgChannelImpl::btkMsgChannelImpl(btkMsgPeer* remote, btkMsgPeer* local, int32_t kind, const void* connect_data,
                                     int32_t size)
    : btkMsgChannel(kind), m_local(local), m_remote(remote)
{
    if (m_local != nullptr)
        m_local->AddRef();
    if (m_remote != nullptr)
        m_remote->AddRef();
    // Null or empty connect data leaves the fields at their initial null and 0, which
    // GetConnectData then reports.
    if (connect_data != nullptr && size > 0)
        (void)btk_msg_copy_block(connect_data, size, &m_connect_data, &m_connect_size);
}

btkMsgChannelImpl::~btkMsgChannelImpl()
{
    // Envelopes nobody received are released with the channel.
    for (btkMsgEnvelopeImpl* envelope : m_received)
        envelope->Release();
    if (m_close_request != nullptr)
        m_close_request->Release();
    btk_free(m_connect_data);
    if (m_local != nullptr)
        m_local->Release();
    if (m_remote != nullptr)
        m_remote->Release();
}

// An ending channel is not Live but still Running, which is the whole difference between the two
// tests. Both read the state without taking the lock themselves.
bool btkMsgChannelImpl::Live() const
{
    return (m_state & (BTK_EVS_NOT_LIVE | BTK_EVS_ENDING)) == 0;
}

bool btkMsgChannelImpl::Running() const
{
    return (m_state & BTK_EVS_NOT_LIVE) == 0;
}

bool btkMsgChannelImpl::SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler)
{
    return btkEvObject::SetEventSink(reinterpret_cast<void**>(&m_sink), sink, nullptr, thread_mode, handler);
}

// The pointer remains the channel's property and becomes invalid with ClearConnectData or the
// channel's destruction; a caller that needs the bytes longer has to copy them.
const uint8_t* btkMsgChannelImpl::GetConnectData(int32_t* size)
{
    if (size != nullptr)
        *size = m_connect_size;
    return m_connect_data;
}

void btkMsgChannelImpl::ClearConnectData()
{
    if (m_connect_size != 0)
        btk_free(m_connect_data);
    // Both fields are reset together, so a second call finds size 0 and frees nothing, and the
    // destructor does not free the block again.
    m_connect_data = nullptr;
    m_connect_size = 0;
}

btkMsgEnvelopeImpl* btkMsgChannelImpl::NewEnvelope()
{
    // The nothrow form gives null when memory runs out, which CreateEnvelope turns into
    // E_NO_MEMORY after it has looked at the status code.
    return new (std::nothrow) btkMsgEnvelopeImpl();
}

int32_t btkMsgChannelImpl::CreateEnvelope(btkMsgEnvelopeImpl** out, btkIStream* body, uint64_t length)
{
    // A non-null *out is refused because overwriting it could lose a reference the caller still
    // holds. TakeChannel and Receive keep the same rule.
    if (out == nullptr || *out != nullptr)
        return E_INVALID_ARG;
    // The stream is checked even when length is 0, although no byte of it would be read then. An
    // end-of-stream bit takes precedence over other state bits in choosing the code.
    if (body != nullptr && body->StateOf() != 0)
        return (body->StateOf() & BTK_STREAM_EOF) != 0 ? E_STREAM_CLOSED : E_BAD_STREAM_STATE;
    // An envelope with a body is made together with its message, in one
    // block, and holds it from the start. It is made before the lock is
    // taken, which then covers only the channel's own fields: a sender
    // holding the lock through an allocation would hold up the thread
    // writing its envelopes.
    const bool with_body = body != nullptr && length != 0;
    btkMessage* message = nullptr;
    btkMsgEnvelopeImpl* envelope = with_body ? btkMsgEnvelopeImpl::NewWithMessage(&message) : NewEnvelope();
    Lock();
    // The channel's status comes before the allocation result: a stopped channel reports its own
    // code even if the envelope could not be made. The envelope is dereferenced below only while
    // code is E_OK, which also proves it non-null.
    int32_t code = held_status_code();
    if (code == E_OK && envelope == nullptr)
        code = E_NO_MEMORY;
    // The copies of the peers: shared ones while the peers stay as they are
    // (each envelope makes its own once its peer is asked for), or clones.
    if (code == E_OK) {
        btkMsgPeer* local = m_local_copy.Of(m_local);
        btkMsgPeer* remote = m_remote_copy.Of(m_remote);
        if (local != nullptr)
            envelope->ShareSender(local);
        else if (!envelope->SetSender(m_local, true))
            code = E_NO_MEMORY;
        if (remote != nullptr)
            envelope->ShareReceiver(remote);
        else if (code == E_OK && !envelope->SetReceiver(m_remote, true))
            code = E_NO_MEMORY;
    }
    // Numbered last under the lock, so a failed peer copy uses up no number. The increment comes
    // first, which makes the first number 1 and keeps 0 free to mean "not numbered yet", as Send
    // tests it. A failing Load below does leave a gap: if 5 was given to that envelope, the next
    // one gets 6.
    if (code == E_OK)
        envelope->SetSequence(uint64_t(uint32_t(++m_send_sequence)));
    Unlock();
    // The body is read after Unlock, so a slow or long stream does not block the channel. No other
    // thread can see the envelope yet, since it is neither queued nor returned.
    if (code == E_OK && with_body)
        code = message->Load(body, length);
    // Every failure after the allocation ends here: the half-filled envelope is released and *out
    // stays null, so the caller has nothing to clean up.
    if (code != E_OK) {
        if (envelope != nullptr)
            envelope->Release();
        return code;
    }
    *out = envelope;
    return E_OK;
}

int32_t btkMsgChannelImpl::Send(btkMsgEnvelopeImpl* envelope, bool flag)
{
    if (envelope == nullptr)
        return E_INVALID_ARG;
    if (envelope->GetTransport() != GetTransport())
        return E_NO_ROUTE;
    Lock();
    int32_t code = held_status_code();
    int32_t follow_up = 0;
    if (code == E_OK) {
        // An envelope from CreateEnvelope already has its number and peers and passes unchanged;
        // only one made elsewhere is completed here. Sending a numbered envelope again therefore
        // keeps its number.
        if (envelope->GetSequence() == 0)
            envelope->SetSequence(uint64_t(uint32_t(++m_send_sequence)));
        if (!envelope->HasSender())
            (void)envelope->SetSender(m_local, false);
        if (!envelope->HasReceiver())
            (void)envelope->SetReceiver(m_remote, false);
        code = SendLocked(envelope, flag, &follow_up);
    }
    Unlock();
    // The follow-up runs only after a successful SendLocked and once the lock is free, so
    // SendUnlocked must take any lock it needs itself. Its outcome does not change the code
    // returned.
    if (code == E_OK && follow_up != 0)
        SendUnlocked(follow_up);
    return code;
}

// Returns with the channel's lock held, like Lock; the caller pairs it with Unlock.
void btkMsgChannelImpl::LockAfterSenders()
{
    take_briefly_held([this] { return btk_mutex_trylock(&m_lock); }, [this] { Lock(); });
}

btkMsgEnvelopeImpl* btkMsgChannelImpl::take_received()
{
    const std::lock_guard<QueueLock> hold(m_received_lock);
    if (m_received.empty())
        return nullptr;
    btkMsgEnvelopeImpl* envelope = m_received.front();
    m_received.pop_front();
    // The reader wrote the next one on another processor: its lines come
    // over while this one is read.
    if (!m_received.empty())
        m_received.front()->PrefetchBlock();
    // Numbering happens under the same lock as the removal, so numbers follow the queue's order
    // even with several receivers. Only unnumbered envelopes advance the count: arrivals carrying
    // 0, 17, 0 come out as 1, 17, 2.
    if (envelope->GetSequence() == 0)
        envelope->SetSequence(uint64_t(uint32_t(++m_receive_sequence)));
    return envelope;
}

int32_t btkMsgChannelImpl::Receive(btkMsgEnvelopeImpl** out)
{
    if (out == nullptr || *out != nullptr)
        return E_INVALID_ARG;
    // An envelope waiting is taken without the channel's lock, and so is
    // the answer for an empty queue of a live channel: the state its lock's
    // last holder left, so that a receiver that catches up with the reader
    // does not wait for the reader's lock to learn that nothing is there.
    // Any other state is looked at again under the lock, together with the
    // queue: an envelope queued before the channel stopped is still taken.
    if ((*out = take_received()) != nullptr)
        return E_OK;
    // An empty queue on a live channel is no error: the result is E_OK with *out still null.
    // Callers have to test *out and not the code alone.
    if (status_code_of(LeftStateWord()) == E_OK)
        return E_OK;
    Lock();
    int32_t code = E_OK;
    // The queue is tried before the status, so remaining envelopes are handed out with E_OK after
    // the channel has stopped; its status code appears only once the queue is empty.
    if ((*out = take_received()) == nullptr)
        code = held_status_code();
    Unlock();
    return code;
}

// The count holds only for the moment of the call; a reader or another receiver may change the
// queue as soon as the lock is left.
int32_t btkMsgChannelImpl::QueuedEnvelopes()
{
    const std::lock_guard<QueueLock> hold(m_received_lock);
    return int32_t(m_received.size());
}

// This base version stores nothing and does not delete the policy, so after the refusal it still
// belongs to the caller.
int32_t btkMsgChannelImpl::SetRecoveryPolicy(RecoveryPolicy* policy)
{
    (void)policy;
    return E_UNSUPPORTED;
}

void btkMsgChannelImpl::NotifyRecoveryStarted(int64_t data)
{
    // The held sink tests false when no sink is set, and the event then passes without a callback.
    // The other notices below work the same way.
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnRecoveryStarted(this, data);
}

void btkMsgChannelImpl::NotifyRecoveryFailed(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnRecoveryFailed(this, data);
}

void btkMsgChannelImpl::NotifyRecoveryCompleted(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnRecoveryCompleted(this, data);
}

void btkMsgChannelImpl::PostEnvelope(btkMsgEnvelopeImpl* envelope, bool inline_allowed)
{
    // The extra reference is for the queue; the caller keeps its own and still has to release it.
    envelope->AddRef();
    PostOwnEnvelope(envelope, inline_allowed);
}

void btkMsgChannelImpl::PostOwnEnvelope(btkMsgEnvelopeImpl* envelope, bool inline_allowed)
{
    // Queued before it is announced, so a sink that calls Receive from its input callback can find
    // the envelope. The reverse order could raise the notice while the queue is still empty.
    QueueOwnEnvelopes(&envelope, 1);
    AnnounceEnvelope(envelope, inline_allowed);
}

void btkMsgChannelImpl::QueueOwnEnvelopes(btkMsgEnvelopeImpl* const* envelopes, int32_t count)
{
    const std::lock_guard<QueueLock> hold(m_received_lock);
    m_received.insert(m_received.end(), envelopes, envelopes + count);
}

void btkMsgChannelImpl::AnnounceEnvelope(btkMsgEnvelopeImpl* envelope, bool inline_allowed)
{
    // The pointer serves only as the event's data and carries no reference, which is why no
    // release function is given. A receiver may already have taken and released the envelope, so
    // it must not be dereferenced here or by whoever gets the notice.
    Signal(BTK_COMM_EV_INPUT, envelope, nullptr, inline_allowed);
}

int32_t btkMsgChannelImpl::WithdrawEnvelopes(btkMsgEnvelopeImpl* const* envelopes, int32_t count,
                                             btkMsgEnvelopeImpl** out)
{
    int32_t found = 0;
    const std::lock_guard<QueueLock> hold(m_received_lock);
    // Writing to out while reading envelopes works even when both are the same array, because
    // found never exceeds i. With three envelopes of which the first was already taken, entries 1
    // and 2 move to 0 and 1 and the result is 2.
    for (int32_t i = 0; i < count; ++i) {
        // Queued last, they are looked for from the back.
        const auto at = std::find(m_received.rbegin(), m_received.rend(), envelopes[i]);
        if (at == m_received.rend())
            continue;
        // A reverse iterator's base() points one element behind the one it denotes, hence the step
        // with next. In a queue A, B, C with B found, at.base() is C and next(at).base() is B, the
        // one to erase.
        m_received.erase(std::next(at).base());
        out[found++] = envelopes[i];
    }
    return found;
}

void btkMsgChannelImpl::PostInput(int64_t data, bool inline_allowed)
{
    // The data word is an envelope pointer here, and PostEnvelope adds the queue's reference, so
    // the caller's own stays untouched.
    PostEnvelope(static_cast<btkMsgEnvelopeImpl*>(data_pointer(data)), inline_allowed);
}

void btkMsgChannelImpl::PostOutputCompleted(int64_t data)
{
    // Unlike PostInput, this takes no reference. OnOutputCompleted releases the envelope once its
    // callback is done, so the data must bring a reference along.
    Signal(BTK_COMM_EV_OUTPUT, data_pointer(data), nullptr, false);
}

void btkMsgChannelImpl::OnInput(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnInputPending(this, data);
}

void btkMsgChannelImpl::OnOutputCompleted(int64_t data)
{
    auto* envelope = static_cast<btkMsgEnvelopeImpl*>(data_pointer(data));
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnOutputCompleted(this, envelope);
    // Released whether or not a sink was there to be told, since the reference belongs to the
    // event and not to the sink. A sink that wants to keep the envelope must add a reference
    // during the callback.
    if (envelope != nullptr)
        envelope->Release();
}

const char* btkMsgChannelImpl::EventName(int64_t id)
{
    switch (id) {
    case BTK_COMM_EV_INPUT:
        return "INPUT_PENDING";
    case BTK_COMM_EV_OUTPUT:
        return "OUTPUT_COMPLETED";
    case BTK_MSG_EV_RECOVERY_STARTED:
        return "RECOVERY_STARTED";
    case BTK_MSG_EV_RECOVERY_FAILED:
        return "RECOVERY_FAILED";
    case BTK_MSG_EV_RECOVERY_COMPLETED:
        return "RECOVERY_COMPLETED";
    default:
        return "UNKNOWN";
    }
}

void* btkMsgChannelImpl::GetLogger()
{
    return btk_commapi_logger("MsgChannel");
}

bool btkMsgChannelImpl::WantSignal(int64_t id, void* argument, btk_ntf_release_fn)
{
    switch (id) {
    case BTK_MSG_EV_RECOVERY_STARTED:
        // The flag changes when the event is signalled, before its handling, so Recovering() can
        // already be true while the sink has not yet heard of the start. The On... hooks return
        // true here; a derived channel may override them to answer otherwise.
        m_recovering = true;
        return OnRecoveryStarted(id, argument, this);
    case BTK_MSG_EV_RECOVERY_FAILED:
        m_recovering = false;
        return OnRecoveryFailed(id, argument, this);
    case BTK_MSG_EV_RECOVERY_COMPLETED:
        m_recovering = false;
        return OnRecoveryCompleted(id, argument, this);
    default:
        return true;
    }
}

bool btkMsgChannelImpl::HandleSignal(int64_t id, void* data, void* unused)
{
    switch (id) {
    case BTK_MSG_EV_RECOVERY_STARTED:
        NotifyRecoveryStarted(data_word(data));
        return true;
    case BTK_MSG_EV_NOOP:
        return true;
    case BTK_MSG_EV_RECOVERY_FAILED:
        NotifyRecoveryFailed(data_word(data));
        return true;
    case BTK_MSG_EV_RECOVERY_COMPLETED:
        NotifyRecoveryCompleted(data_word(data));
        return true;
    default:
        // Input, output and the other link events are left to the base class; only the recovery
        // events and the no-op are consumed here.
        return btkCommLinkImpl::HandleSignal(id, data, unused);
    }
}

void btkMsgChannelImpl::AfterDispatch(int64_t id)
{
    if (id == BTK_MSG_EV_RECOVERY_FAILED) {
        // A failed recovery ends the channel in the error state. The change is made after the
        // dispatch, so the sink's OnRecoveryFailed runs before the error bit is set here; from
        // then on Live and Running are false.
        m_state = (m_state & ~BTK_EVS_WAITING) | BTK_EVS_ERROR;
        AfterError();
        return;
    }
    btkCommLinkImpl::AfterDispatch(id);
}

void btkMsgChannelImpl::HandleFinished(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnFinished(this, data);
}

void btkMsgChannelImpl::HandleError(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnError(this, data);
}

void btkMsgChannelImpl::HandleEnding(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnEnding(this, data);
}

// ---- instantiators -----------------------------------------------------------------------

int32_t btkChannelInstantiator::TakeChannel(btkMsgChannel** out, btkEvBaseHandler** handler)
{
    if (out == nullptr || *out != nullptr || (handler != nullptr && *handler != nullptr))
        return E_INVALID_ARG;
    Lock();
    btkMsgChannel* channel = nullptr;
    // The downcast requires that every instantiator in use derives from
    // btkChannelInstantiatorImpl, where TakePending is declared.
    int32_t code = static_cast<btkChannelInstantiatorImpl*>(this)->TakePending(&channel);
    if (code != E_OK) {
        Unlock();
        // Released only after Unlock, since dropping the last reference runs the channel's
        // destructor, which should not happen under the instantiator's lock.
        if (channel != nullptr)
            channel->Release();
        return code;
    }
    if (channel == nullptr) {
        Unlock();
        return E_NOT_CONNECTED;
    }
    // Entered with the instantiator's lock still held, and no Unlock follows on this path, unlike
    // on the two above. *out is written only on success, so a failure leaves it null.
    code = HandOverLocked(channel, handler);
    if (code == E_OK)
        *out = channel;
    return code;
}

btkChannelInstantiatorImpl::btkChannelInstantiatorImpl(btkMsgPeer* local, int32_t kind)
    : btkChannelInstantiator(kind), m_local(local)
{
    if (m_local != nullptr)
        m_local->AddRef();
}

btkChannelInstantiatorImpl::~btkChannelInstantiatorImpl()
{
    if (m_local != nullptr)
        m_local->Release();
}

btkMsgTransport* btkChannelInstantiatorImpl::GetTransport()
{
    return btk_msg_transport();
}

void btkChannelInstantiatorImpl::NotifyRecovered()
{
    Signal(BTK_MSG_EV_RECOVERY_COMPLETED, nullptr, nullptr, false);
}

const char* btkChannelInstantiatorImpl::EventName(int64_t id)
{
    if (id == BTK_COMM_EV_PENDING)
        return "CHANNEL_PENDING";
    if (id == BTK_MSG_EV_RECOVERY_COMPLETED)
        return "CHANNEL_RECOVERED";
    return "UNKNOWN";
}

bool btkChannelInstantiatorImpl::HandleSignal(int64_t id, void* data, void* unused)
{
    // Only the recovery event is handled here; the derived class decides in RecoveryNotice what it
    // means. An acceptor tells its sink, a connector ignores it.
    if (id == BTK_MSG_EV_RECOVERY_COMPLETED) {
        RecoveryNotice();
        return true;
    }
    return btkCLInstantiatorImpl::HandleSignal(id, data, unused);
}

// ---- acceptors ---------------------------------------------------------------------------

namespace {

bool expire_acceptor(btkEvBaseHandler*, int32_t reason, int64_t, btkNtfRecord*, int64_t argument)
{
    auto* acceptor = reinterpret_cast<btkChannelAcceptorImpl*>(argument);
    // Other reasons leave the acceptor as it is. The lock is taken here because SetExpired changes
    // the acceptor's state from the timer's callback.
    if (acceptor != nullptr && (reason & BTK_EV_REASON_TIMEOUT) != 0) {
        acceptor->Lock();
        acceptor->SetExpired();
        acceptor->Unlock();
    }
    return true;
}

// Gives back the reference that SetTimeout took for the timer, which keeps the acceptor alive for
// as long as the timer may call expire_acceptor.
void release_acceptor(void* data, void*)
{
    static_cast<btkChannelAcceptorImpl*>(data)->Release();
}

} // namespace

btkChannelAcceptorImpl::~btkChannelAcceptorImpl()
{
    CancelTimeout();
    // Channels that nobody took are released with the acceptor. The array itself comes from
    // realloc, hence std::free and not btk_free.
    for (int32_t i = 0; i < m_pending_count; ++i)
        if (m_pending[i] != nullptr)
            m_pending[i]->Release();
    std::free(static_cast<void*>(m_pending));
}

bool btkChannelAcceptorImpl::SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler)
{
    return btkEvObject::SetEventSink(reinterpret_cast<void**>(&m_sink), sink, nullptr, thread_mode, handler);
}

bool btkChannelAcceptorImpl::QueueChannel(btkMsgChannel* channel)
{
    // The first channel to arrive ends the time-out, even if the array then cannot grow.
    CancelTimeout();
    if (m_pending_count == m_pending_capacity) {
        // The capacity grows in steps of four: a count of 0 gives 4, and a full 4 gives 8.
        const int32_t capacity = (m_pending_count + 4) & ~3;
        auto* grown = static_cast<btkMsgChannel**>(
            std::realloc(static_cast<void*>(m_pending), sizeof(btkMsgChannel*) * size_t(capacity)));
        // A failed realloc leaves the old block valid, and m_pending still points to it, so the
        // queued channels survive. The new channel was not stored, so its reference stays with the
        // caller.
        if (grown == nullptr)
            return false;
        for (int32_t i = m_pending_capacity; i < capacity; ++i)
            grown[i] = nullptr;
        m_pending = grown;
        m_pending_capacity = capacity;
    }
    m_pending[m_pending_count++] = channel;
    return true;
}

bool btkChannelAcceptorImpl::SetTimeout(const btkTimeValue* timeout, bool absolute)
{
    if (timeout == nullptr)
        return true;
    // The field is cleared only by CancelTimeout, so even after the timer has fired a new time-out
    // needs that call first.
    if (m_timer != nullptr)
        return false;
    AddRef(); // held by the timer
    btkEvTimer* timer = nullptr;
    if (!btkEv::NewTimer(&timer, nullptr, expire_acceptor, this, release_acceptor, 0, m_kind == 0 ? 1 : m_kind)) {
        // No timer exists to run release_acceptor, so the reference is dropped by hand. In the
        // failure below the timer does it, and a second Release there would drop one too many.
        Release();
        return false;
    }
    if (!btkEv::Arm(timer, timeout, absolute)) {
        timer->Release(); // releases the acceptor with it
        return false;
    }
    m_timer = timer;
    return true;
}

void btkChannelAcceptorImpl::CancelTimeout()
{
    btkEvTimer* timer = m_timer;
    if (timer == nullptr)
        return;
    // The field is cleared before the timer is stopped and released, so a nested or repeated call
    // finds null and returns. Releasing the timer can also drop its reference on this acceptor, so
    // the caller needs one of its own.
    m_timer = nullptr;
    btkEv::Stop(timer, false);
    timer->Release();
}

int32_t btkChannelAcceptorImpl::TakePending(btkMsgChannel** out)
{
    if (m_pending_count == 0)
        return E_ERROR;
    btkMsgChannel* first = m_pending[0];
    // Keeps the order of arrival by moving the rest one place forward. With A, B, C queued, two
    // pointers move, giving B, C, C; the last slot is then cleared and the count becomes 2. With a
    // single entry nothing is moved.
    std::memmove(static_cast<void*>(m_pending), static_cast<void*>(m_pending + 1),
                 sizeof(btkMsgChannel*) * size_t(m_pending_count - 1));
    m_pending[--m_pending_count] = nullptr;
    if (first == nullptr)
        return E_ERROR;
    *out = first;
    return E_OK;
}

bool btkChannelAcceptorImpl::AcceptRequest()
{
    // Asked under the lock of the underlying acceptor, which this object's
    // end closes with this object's lock held: the sink is read without it.
    auto* sink = static_cast<EventSink*>(PeekSink(reinterpret_cast<void* const*>(&m_sink)));
    // Without a sink every request is accepted; with one, its answer decides.
    return sink != nullptr ? sink->OnAcceptRequest(this, 0) : true;
}

void btkChannelAcceptorImpl::PendingNotice()
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnChannelPending(this, 0);
}

void btkChannelAcceptorImpl::RecoveryNotice()
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnChannelRecovered(this, 0);
}

void btkChannelAcceptorImpl::HandleFinished(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnFinished(this, data);
}

void btkChannelAcceptorImpl::HandleExpired(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnExpired(this, data);
}

void btkChannelAcceptorImpl::HandleError(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnError(this, data);
}

void* btkChannelAcceptorImpl::GetLogger()
{
    return btk_commapi_logger("MCAcceptor");
}

// ---- connectors --------------------------------------------------------------------------

btkChannelConnectorImpl::btkChannelConnectorImpl(btkMsgPeer* remote, btkMsgPeer* local, int32_t kind)
    : btkChannelConnector(local, kind), m_remote(remote)
{
    if (m_remote != nullptr)
        m_remote->AddRef();
}

btkChannelConnectorImpl::~btkChannelConnectorImpl()
{
    btk_free(m_connect_data);
    // A connected channel that was never taken through TakePending is released here.
    if (m_pending != nullptr)
        m_pending->Release();
    if (m_remote != nullptr)
        m_remote->Release();
}

int32_t btkChannelConnectorImpl::SetConnectData(const void* data, int64_t size)
{
    // Tested before the narrowing cast below: a size of 4294967297 would otherwise become 1 and
    // copy a single byte without an error.
    if (size > INT32_MAX)
        return E_NO_MEMORY;
    int32_t length = 0;
    const int32_t code = btk_msg_copy_block(data, int32_t(size), &m_connect_data, &length);
    m_connect_size = length;
    return code;
}

bool btkChannelConnectorImpl::SetEventSink(EventSink* sink, int32_t thread_mode, btkEvHandler** handler)
{
    return btkEvObject::SetEventSink(reinterpret_cast<void**>(&m_sink), sink, nullptr, thread_mode, handler);
}

int32_t btkChannelConnectorImpl::TakePending(btkMsgChannel** out)
{
    if (m_pending == nullptr)
        return E_NOT_CONNECTED;
    *out = m_pending;
    // The connector's reference moves to the caller along with the pointer, so a second call
    // reports E_NOT_CONNECTED and the destructor does not release the channel again.
    m_pending = nullptr;
    return E_OK;
}

void btkChannelConnectorImpl::PendingNotice()
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnConnected(this, 0);
    // The activity is given up only after OnConnected has returned, and the lock is not taken
    // until then, so the sink can call TakeChannel, which locks this connector, from inside the
    // callback.
    Lock();
    ReleaseActivity();
    Unlock();
}

void btkChannelConnectorImpl::HandleFinished(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnFinished(this, data);
}

void btkChannelConnectorImpl::HandleExpired(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnExpired(this, data);
}

void btkChannelConnectorImpl::HandleError(int64_t data)
{
    if (const btkHeldSink<EventSink> sink(this, &m_sink); sink)
        sink->OnError(this, data);
}

void* btkChannelConnectorImpl::GetLogger()
{
    return btk_commapi_logger("MCConnector");
}
