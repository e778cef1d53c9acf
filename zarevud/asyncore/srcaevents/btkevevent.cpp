// This module implements event objects: the state transitions and their
// notifications (queued on the side queue, handled inline, or completed at
// once), the handlers' notification router, ending, the activity count,
// setting the event sink, and the proxy handlers.
#include "zarevud/asyncore/srcaevents/btkevevent.h"

#include <new>

#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Gives back the reference that notify_state takes for each state record, whose source is the
// object itself.
void release_object(void*, void* source, btkNtfRecord*)
{
    static_cast<btkEvObject*>(source)->Release();
}

// FINAL_BITS is 0x0F and refuses new signals. ENDED_BITS adds ENDING to make 0x1F and holds back
// further state notifications, so an object that is ending still accepts signals.
constexpr int32_t FINAL_BITS = BTK_EVS_NOT_STARTED | BTK_EVS_FINISHED | BTK_EVS_ERROR | BTK_EVS_EXPIRED;
constexpr int32_t ENDED_BITS = FINAL_BITS | BTK_EVS_ENDING;

// One row per state value: the name StateName returns and the code StatusCode returns. The index
// is the value plus 3, so WAITING, value 2, is row 5, and the rows must stay in value order.
struct StateRow {
    const char* name;
    int32_t code;
};

// By state value + 3.
constexpr StateRow STATE_ROWS[] = {
    {"NOT_STARTED", E_NOT_INITIALIZED}, {"FINISHED", E_NOT_INITIALIZED}, {"ERROR", E_ERROR}, {"EXPIRED", E_TIMEDOUT},
    {"ENDING", E_OK},                   {"WAITING", E_OK},               {"SIGNALED", E_OK},
};

} // namespace

btkEvObject::btkEvObject(int32_t kind) : m_kind(kind)
{
    btk_mutex_init(&m_lock, 0);
    // The side queue holds a reference of the object until it has finished.
    m_side_queue = new btkNtfSideQueue(this);
}

btkEvObject::~btkEvObject()
{
    // A mode other than -1 means the object made this handler itself, so it is stopped before its
    // reference is dropped.
    if (m_handler_mode != -1 && m_handler != nullptr) {
        btkEv::Stop(m_handler, false);
        m_handler->Release();
    }
    if (m_context != nullptr)
        m_context->Release();
    // The condition exists only if some thread once had to wait for an inline dispatch.
    if (m_cond != nullptr) {
        btk_cond_destroy(m_cond);
        btk_pvt_free(m_cond);
    }
    btk_mutex_destroy(&m_lock);
}

// ---- States, names and codes ----------------------------------------------------------------

int32_t btkEvObject::StateValueOf(int32_t word)
{
    // The seven state bits fill 1 to 127, so an empty word or one with a higher bit is no state.
    if (word < 1 || word > 127)
        return -4;
    // FINISHED outranks the other bits unless a signal is still pending: 0x06 (finished and error)
    // gives -2, while 0x42 (finished and signalled) falls through to the next test and gives 3.
    if ((word & BTK_EVS_FINISHED) != 0 && (word & BTK_EVS_SIGNALLED) == 0)
        return -2;
    if ((word & BTK_EVS_SIGNALLED) != 0)
        return 3;
    if ((word & BTK_EVS_WAITING) != 0)
        return 2;
    if ((word & BTK_EVS_ENDING) != 0)
        return 1;
    if ((word & BTK_EVS_EXPIRED) != 0)
        return 0;
    if ((word & BTK_EVS_ERROR) != 0)
        return -1;
    // With every other bit ruled out, NOT_STARTED is the only one that can be set.
    return -3;
}

int32_t btkEvObject::LockedStateValue()
{
    Lock();
    const int32_t value = StateValue();
    Unlock();
    return value;
}

int32_t btkEvObject::StatusCode()
{
    const int32_t value = LockedStateValue();
    // A value of -4 has no row, so the range test turns it into E_ERROR instead of reading before
    // the table.
    return value >= -3 && value <= 3 ? STATE_ROWS[value + 3].code : E_ERROR;
}

const char* btkEvObject::TypeName()
{
    return "type-non-specified";
}

const char* btkEvObject::EventName(int64_t)
{
    return "event-non-specified";
}

// Takes a state value from -3 to 3 as StateValueOf returns it, not a state word.
const char* btkEvObject::StateName(int32_t state)
{
    return state >= -3 && state <= 3 ? STATE_ROWS[state + 3].name : "BOGUS";
}

// The base declines, so NotifySignal queues each signal unless a derived class overrides this.
bool btkEvObject::CanSignalInline(int64_t, void*, btk_ntf_release_fn)
{
    return false;
}

bool btkEvObject::WantSignal(int64_t, void*, btk_ntf_release_fn)
{
    return true;
}

// ---- Inline dispatches ----------------------------------------------------------------------

bool btkEvObject::wait_inline_dispatches()
{
    const uint32_t me = plat_current_thread_id();
    if (m_inline_dispatches == 0)
        return false;
    // A thread inside its own inline dispatch must not wait, because the count could not reach
    // zero until it returned.
    if (m_inline_thread == me)
        return true;
    // The condition is made by the first waiter. If that fails, the method returns without having
    // waited.
    if (m_cond == nullptr && btk_cond_create(&m_cond, 0) != E_OK)
        return false;
    const btkNtfWakeScope::Pause pause; // the dispatch waited for may wait for a held wake
    ++m_inline_waiters;
    // btk_cond_wait gives up the mutex without going through Unlock, so the state word is
    // published by hand for LeftStateWord. Other threads may change the object during the wait, so
    // fields read before it can be stale afterwards.
    leave_state(); // the wait leaves the lock
    while (m_inline_dispatches > 0)
        btk_cond_wait(m_cond, &m_lock);
    --m_inline_waiters;
    return false;
}

// Walks the calling thread's dispatch frames from the innermost outwards. A frame with no handler
// and this object is an inline dispatch made by NotifySignal; a frame with a queue handler counts
// when the side queue it is working on is this object's.
bool btkEvObject::dispatching_here() const
{
    for (EvDispatchFrame* frame = btk_ev_current_frame(); frame != nullptr; frame = frame->outer) {
        if (frame->handler == nullptr && frame->object == this)
            return true;
        if (frame->handler != nullptr && frame->handler->Record()->low_flags & BTK_EV_QUEUE) {
            auto* record = static_cast<EvQueueEventT*>(frame->handler->Record());
            if (m_side_queue != nullptr && record->CurrentSideQueue() == m_side_queue)
                return true;
        }
    }
    return false;
}

// ---- Transitions ----------------------------------------------------------------------------

void btkEvObject::SetFinished()
{
    if ((m_state & (BTK_EVS_NOT_STARTED | BTK_EVS_FINISHED)) != 0)
        return;
    (void)wait_inline_dispatches();
    // ERROR, EXPIRED and SIGNALLED survive, so the cause of the end stays readable in the word:
    // 0x14 (ending and error) becomes 0x06.
    m_state = (m_state & ~(BTK_EVS_ENDING | BTK_EVS_WAITING)) | BTK_EVS_FINISHED;
    if (WantFinished())
        NotifyFinished();
}

void btkEvObject::SetExpired()
{
    const int32_t old = m_state;
    // The bit is set before the wait below, which may leave the lock, so that a Signal arriving
    // meanwhile sees a final state and is refused. It is recorded even on an ended object, but
    // then without a notification: 0x10 becomes 0x18 and the method returns.
    m_state = (m_state & ~BTK_EVS_WAITING) | BTK_EVS_EXPIRED;
    if ((old & ENDED_BITS) != 0)
        return;
    (void)wait_inline_dispatches();
    if (WantExpired())
        NotifyExpired();
}

void btkEvObject::SetError()
{
    const int32_t old = m_state;
    // Same order as in SetExpired: the state is in place before the wait can leave the lock.
    m_state = (m_state & ~BTK_EVS_WAITING) | BTK_EVS_ERROR;
    if ((old & ENDED_BITS) != 0)
        return;
    (void)wait_inline_dispatches();
    if (WantError())
        NotifyError();
}

void btkEvObject::SetEnding()
{
    if ((m_state & ENDED_BITS) != 0)
        return;
    (void)wait_inline_dispatches();
    m_state = (m_state & ~BTK_EVS_WAITING) | BTK_EVS_ENDING;
    if (WantEnding())
        NotifyEnding();
}

void btkEvObject::Signal(int64_t id, void* argument, btk_ntf_release_fn release, bool inline_allowed)
{
    if ((m_state & FINAL_BITS) != 0)
        return;
    // Counted before the notification goes out, since NotifySignal compares this count with the
    // running inline dispatches. AfterSignal takes it back.
    ++m_pending_signals;
    m_state |= BTK_EVS_SIGNALLED;
    if (WantSignal(id, argument, release))
        NotifySignal(id, argument, release, inline_allowed);
}

// ---- Notifications --------------------------------------------------------------------------

void btkEvObject::after_state(int32_t bit)
{
    switch (bit) {
    case BTK_EVS_FINISHED:
        AfterFinished();
        break;
    case BTK_EVS_EXPIRED:
        AfterExpired();
        break;
    case BTK_EVS_ERROR:
        AfterError();
        break;
    default:
        AfterEnding();
        break;
    }
}

// Picks one of three ways to deliver a state change: handle it now when this thread is already
// dispatching for the object, queue a record behind the pending signals, or run the housekeeping
// alone when there is nobody to tell. Called with the lock held, which it may leave for
// HandleFinished.
void btkEvObject::notify_state(int32_t bit, int64_t code)
{
    const bool finished = bit == BTK_EVS_FINISHED;
    const bool inline_dispatcher = m_inline_dispatches > 0 && m_inline_thread == plat_current_thread_id();
    // Without a handler, the one signal allowed here is the one this thread may be dispatching;
    // dispatching_here confirms that below. With more signals pending, the state has to queue
    // behind them. Finishing is also taken inline, handler or not, on the recorded inline thread.
    const bool inline_case =
        finished ? ((m_handler == nullptr && m_pending_signals < 2) || inline_dispatcher)
                 : (m_handler == nullptr && m_pending_signals == 1);
    if (inline_case && dispatching_here()) {
        if (finished && m_handler != nullptr) {
            const int64_t data = m_handler->UserData();
            // The Handle operations run without the object lock, as they do when called through
            // OnFinished.
            Unlock();
            HandleFinished(data);
            Lock();
        }
        after_state(bit);
        return;
    }
    if ((m_pending_signals > 0 || m_handler != nullptr) && m_side_queue != nullptr) {
        btkNtfRecord* record = btk_ntf_new_record(code, this, this, release_object,
                                                  BTK_NTF_SUBSCRIBED_ONLY | BTK_NTF_CODE32);
        // Marks the state as notified so that SetEventSink does not queue it a second time. The
        // matching After operation clears the mark.
        m_notified |= static_cast<uint8_t>(bit);
        if (record == nullptr)
            return; // the mark stays: the state is notified again on the next attach
        // The record's own reference, given back by release_object. It must be taken before the
        // push, because the record belongs to the queue from then on.
        AddRef();
        m_side_queue->PushRecord(record);
        return;
    }
    // No handler and no signal to wait for, or the side queue is gone: the housekeeping runs at
    // once, which for error, expiry and ending leads into DoEnd.
    after_state(bit);
}

void btkEvObject::NotifyFinished()
{
    notify_state(BTK_EVS_FINISHED, BTK_EVN_FINISHED);
}

void btkEvObject::NotifyExpired()
{
    notify_state(BTK_EVS_EXPIRED, BTK_EVN_EXPIRED);
}

void btkEvObject::NotifyError()
{
    notify_state(BTK_EVS_ERROR, BTK_EVN_ERROR);
}

void btkEvObject::NotifyEnding()
{
    notify_state(BTK_EVS_ENDING, BTK_EVN_ENDING);
}

void btkEvObject::NotifySignal(int64_t id, void* argument, btk_ntf_release_fn release, bool inline_allowed)
{
    // The count test keeps signals in order: a signal may run inline only if every other pending
    // one is itself running inline. A first signal has 1 - 1 == 0 and passes; with one already
    // queued, 2 - 1 differs from 0 and the new signal is queued behind it.
    if (inline_allowed && m_handler != nullptr && m_pending_signals - 1 == m_inline_dispatches &&
        CanSignalInline(id, argument, release)) {
        // The sink's context is kept alive for the whole call, even if the sink is changed from
        // within it. HoldSink compares against this pointer to skip the lock.
        btkRefCountable* context = m_context;
        if (context != nullptr)
            context->AddRef();
        // Only the first of overlapping inline dispatches records its thread and counts as alone.
        const bool alone = m_inline_dispatches++ == 0;
        if (alone)
            m_inline_thread = plat_current_thread_id();
        // OnSignal takes the lock itself for its housekeeping, and the handler's code must not run
        // under it.
        Unlock();
        // The null handler together with this object is what dispatching_here and HoldSink look
        // for.
        EvDispatchFrame frame{nullptr, 0, 0, nullptr, 0, nullptr, this, nullptr, alone, context};
        btk_ev_push_frame(&frame);
        {
            // The handler's code may wait for a dispatch: no wake is held.
            const btkNtfWakeScope::Pause pause;
            (void)OnSignal(id, argument, 0);
        }
        // The argument is the caller's as with a queued signal's record.
        if (release != nullptr && argument != nullptr)
            release(argument, this, nullptr);
        Lock();
        // The last dispatch to end clears the thread id and wakes the threads in
        // wait_inline_dispatches, which get on once this thread leaves the lock.
        if (--m_inline_dispatches == 0) {
            m_inline_thread = 0;
            if (m_inline_waiters > 0 && m_cond != nullptr)
                btk_cond_broadcast(m_cond);
        }
        btk_ev_pop_frame(&frame);
        if (context != nullptr)
            context->Release();
        return;
    }
    if (m_side_queue == nullptr)
        return;
    // The id goes into the upper half and the notification code into the lower: id 5 gives
    // 0x5000000DC, which Route splits into 220 and 5. Only the low 32 bits of the id survive.
    // Unlike a state record, this one takes no reference of the object; its release callback is
    // for the argument.
    btkNtfRecord* record = btk_ntf_new_record(static_cast<int64_t>(static_cast<uint64_t>(id) << 32) + BTK_EVN_SIGNAL,
                                              this, argument, release, BTK_NTF_SUBSCRIBED_ONLY | BTK_NTF_CODE32);
    if (record != nullptr)
        m_side_queue->PushRecord(record);
}

// ---- Handling -------------------------------------------------------------------------------

void btkEvObject::OnFinished(int64_t data)
{
    HandleFinished(data);
    Lock();
    AfterFinished();
    Unlock();
}

void btkEvObject::OnExpired(int64_t data)
{
    HandleExpired(data);
    Lock();
    AfterExpired();
    Unlock();
}

void btkEvObject::OnError(int64_t data)
{
    HandleError(data);
    Lock();
    AfterError();
    Unlock();
}

void btkEvObject::OnEnding(int64_t data)
{
    HandleEnding(data);
    Lock();
    AfterEnding();
    Unlock();
}

bool btkEvObject::OnSignal(int64_t id, void* argument, int64_t data)
{
    // AfterSignal runs whatever the handling returned, since the signal has to leave the pending
    // count either way.
    const bool result = HandleSignal(id, argument, reinterpret_cast<void*>(data));
    Lock();
    AfterSignal(id);
    Unlock();
    return result;
}

// Final housekeeping: unbinds the handler and gives up the side queue and, with it, the queue's
// reference of the object.
void btkEvObject::AfterFinished()
{
    m_notified &= static_cast<uint8_t>(~BTK_EVS_FINISHED);
    btkEvHandler* handler = detach_locked(false);
    ReleaseHandler();
    btkNtfSideQueue* side = m_side_queue;
    // Cleared before the release so that later notifications find no queue: NotifySignal then
    // returns, and notify_state goes straight to the housekeeping.
    m_side_queue = nullptr;
    if (handler != nullptr)
        handler->Release();
    // The caller holds a reference: the side queue's is never the last here.
    if (side != nullptr)
        side->Release();
}

void btkEvObject::AfterExpired()
{
    m_notified &= static_cast<uint8_t>(~BTK_EVS_EXPIRED);
    // An expired object still has to be ended, unless it finished in the meantime. DoEnd is called
    // as immediate, so a failure in it adds a state bit without a new notification.
    if ((m_state & BTK_EVS_EXPIRED) != 0 && (m_state & BTK_EVS_FINISHED) == 0)
        (void)DoEnd(true);
}

void btkEvObject::AfterError()
{
    m_notified &= static_cast<uint8_t>(~BTK_EVS_ERROR);
    if ((m_state & BTK_EVS_ERROR) != 0 && (m_state & BTK_EVS_FINISHED) == 0)
        (void)DoEnd(true);
}

void btkEvObject::AfterEnding()
{
    m_notified &= static_cast<uint8_t>(~BTK_EVS_ENDING);
    if ((m_state & BTK_EVS_FINISHED) == 0)
        (void)DoEnd(true);
}

void btkEvObject::AfterSignal(int64_t id)
{
    // Only the last pending signal clears SIGNALLED and settles the bits held back until then:
    // 0x72 (signalled, waiting, ending, finished) becomes 0x32, then 0x12, then 0x02. With ENDING
    // alone, 0x70 ends as 0x10.
    if (--m_pending_signals <= 0) {
        m_pending_signals = 0;
        m_state &= ~BTK_EVS_SIGNALLED;
        if ((m_state & ENDED_BITS) != 0)
            m_state &= ~BTK_EVS_WAITING;
        if ((m_state & FINAL_BITS) != 0)
            m_state &= ~BTK_EVS_ENDING;
    }
    AfterDispatch(id);
}

bool btkEvObject::OnProxyEvent(int32_t, int64_t, void*, void*, int64_t)
{
    return false;
}

bool btkEvObject::Route(btkEvHandler* handler, int32_t reason, int64_t code, void* data, void* source,
                        int64_t argument)
{
    (void)handler;
    // Subscriptions see the object as the records' source; an own handler's
    // dispatch without a record has it as its argument.
    auto* object = static_cast<btkEvObject*>(source != nullptr ? source : reinterpret_cast<void*>(argument));
    if (object == nullptr)
        return false;
    // A timeout or failure is first turned into a state of the object, and the setter sees to its
    // notification. The code is still examined below.
    if ((reason & BTK_EV_REASON_TIMEOUT) != 0) {
        object->Lock();
        object->SetExpired();
        object->Unlock();
    } else if ((reason & BTK_EV_REASON_FAILED) != 0) {
        object->Lock();
        object->SetError();
        object->Unlock();
    } else if ((reason & BTK_EV_REASON_RECORD) == 0) {
        // A call without a record, timeout or failure carries no notification and counts as
        // handled.
        return true;
    }
    // The lower 32 bits hold the notification code; for a signal the upper 32 hold its id. The
    // unsigned shift keeps the sign bit from spreading into that id.
    switch (code & 0xFFFFFFFF) {
    case BTK_EVN_EXPIRED:
        object->OnExpired(argument);
        return true;
    case BTK_EVN_ERROR:
        object->OnError(argument);
        return true;
    case BTK_EVN_ENDING:
        object->OnEnding(argument);
        return true;
    case BTK_EVN_FINISHED:
        object->OnFinished(argument);
        return true;
    case BTK_EVN_SIGNAL:
        return object->OnSignal(static_cast<int64_t>(static_cast<uint64_t>(code) >> 32), data, argument);
    default:
        return true;
    }
}

// ---- Ending and activities ------------------------------------------------------------------

int32_t btkEvObject::Close()
{
    Lock();
    const int32_t result = End(true);
    Unlock();
    return result;
}

// Starts the end of a running object, or completes one left in progress: the first call with
// immediate false may return E_IN_PROGRESS, and the next call then releases the activity and
// finishes the object. Calls on an ended object return E_OK without effect.
int32_t btkEvObject::End(bool immediate)
{
    if ((m_state & BTK_EVS_NOT_STARTED) != 0)
        return E_NOT_INITIALIZED;
    if ((m_state & (BTK_EVS_FINISHED | BTK_EVS_ERROR | BTK_EVS_EXPIRED)) != 0)
        return E_OK;
    if ((m_state & BTK_EVS_ENDING) != 0) {
        if (m_end_pending == 0)
            return E_OK;
        // Cleared first, so a further End finds nothing pending and does not release the activity
        // twice.
        m_end_pending = 0;
        ReleaseActivity();
        return E_OK;
    }
    // The bit is set directly rather than through SetEnding, so no ending notification is sent. It
    // also keeps SetExpired and SetError in DoEnd from notifying.
    m_state = (m_state & ~BTK_EVS_WAITING) | BTK_EVS_ENDING;
    const int32_t result = DoEnd(immediate);
    if (result == E_IN_PROGRESS && !immediate)
        m_end_pending = 1;
    return result;
}

// Runs the derived class's EndImpl and finishes the object unless that reports work in progress. A
// failure does not prevent finishing: with ENDING set, E_TIMEDOUT takes 0x10 to 0x18, and
// SetFinished then makes it 0x0A.
int32_t btkEvObject::DoEnd(bool immediate)
{
    DropActivity();
    const int32_t result = EndImpl();
    if (result != E_OK) {
        if (result == E_IN_PROGRESS) {
            // The end goes on in the background, so the activity dropped above is taken again and
            // the object stays unfinished.
            AddActivity();
            return result;
        }
        if (immediate) {
            // An immediate end records the failure in the word only, without the waiting and
            // notifying of the setters.
            m_state |= result == E_TIMEDOUT ? BTK_EVS_EXPIRED : BTK_EVS_ERROR;
        } else if (result == E_TIMEDOUT) {
            SetExpired();
        } else {
            SetError();
        }
    }
    ReleaseActivity();
    return result;
}

void btkEvObject::ReleaseActivity()
{
    // DoEnd has usually dropped the activity already, so the count is tested to avoid dropping it
    // twice.
    if (m_activity > 0)
        DropActivity();
    SetFinished();
}

void btkEvObject::AddActivity()
{
    // Activate runs on the step from 0 to 1, and Deactivate on the step back from 1 to 0; nested
    // activities change only the count.
    if (m_activity++ == 0)
        Activate();
}

void btkEvObject::DropActivity()
{
    if (m_activity-- == 1)
        Deactivate();
}

// ---- Handlers -------------------------------------------------------------------------------

bool btkEvObject::AttachHandler(btkEvHandler* handler)
{
    // One subscription covers codes 220 to 224, with this object as the source that Route gets
    // back. A new notification code has to fall inside this range, and DetachHandler must name the
    // same range and source.
    return btkEv::AddSubscription(handler, BTK_EVN_SIGNAL, BTK_EVN_FINISHED, this, Route, 0, nullptr) == E_OK;
}

void btkEvObject::DetachHandler(btkEvHandler* handler)
{
    (void)btkEv::RemoveSubscription(handler, BTK_EVN_SIGNAL, BTK_EVN_FINISHED, this);
}

// Unbinds the handler with the lock held. The returned pointer carries the object's reference.
// With keep_own an own handler is neither stopped nor returned; the caller must have saved
// m_handler beforehand, as that reference passes to it.
btkEvHandler* btkEvObject::detach_locked(bool keep_own)
{
    btkEvHandler* handler = m_handler;
    if (handler == nullptr)
        return nullptr;
    const bool own = m_handler_mode != -1;
    if (own && !keep_own)
        btkEv::Stop(handler, false);
    m_handler = nullptr;
    if (m_side_queue != nullptr)
        BindSideQueue(m_side_queue, nullptr);
    DetachHandler(handler);
    if (own && keep_own)
        return nullptr; // kept for re-use by the caller
    m_handler_mode = -1;
    return handler;
}

namespace {

// Sinks are set under the lock; the store is atomic for the few readers that
// cannot take the lock (PeekSink).
void store_sink(void** sink_slot, void* sink)
{
    __atomic_store_n(sink_slot, sink, __ATOMIC_RELEASE);
}

} // namespace

bool btkEvObject::SetEventSink(void** sink_slot, void* sink, btkRefCountable* context, int32_t thread_mode,
                               btkEvHandler** handler_slot)
{
    // With mode 0 the object's own handler has to be handed back to the caller, so a slot for it
    // is required.
    if (sink_slot == nullptr || (handler_slot == nullptr && thread_mode == 0))
        return false;
    Lock();
    // A sink told inline on another thread is in use until that call
    // returns, as one told through the handler is (below): the change waits.
    (void)wait_inline_dispatches();
    // Clearing the sink detaches the handler and drops the context; an own handler is stopped on
    // the way. With no sink set, this succeeds without touching the handler.
    if (sink == nullptr) {
        btkEvHandler* gone = nullptr;
        if (*sink_slot != nullptr) {
            gone = detach_locked(false);
            store_sink(sink_slot, nullptr);
            if (m_context != nullptr)
                m_context->Release();
            m_context = nullptr;
        }
        Unlock();
        if (gone != nullptr)
            gone->Release();
        return true;
    }
    btkEvHandler* given = handler_slot != nullptr ? *handler_slot : nullptr;
    // The same handler is already attached, so the binding stays. The new context is referenced
    // before the old one is released, because both may be the same object.
    if (given != nullptr && given == m_handler) {
        if (context != nullptr)
            context->AddRef();
        if (m_context != nullptr)
            m_context->Release();
        m_context = context;
        store_sink(sink_slot, sink);
        Unlock();
        return true;
    }

    // A dispatch of the old binding may still run on another thread, in a
    // sink call it made without the lock; it needs the lock to finish. The
    // side queue is unbound first, so that no dispatch takes another record
    // of it, and the change waits for that dispatch to let go of it with the
    // lock left and the old binding whole: the record it runs reaches the
    // old sink through the old handler, and the change returns only when the
    // old sink is no longer in use. Records still queued go to the new
    // binding.
    if (btkEvHandler* old = m_handler; old != nullptr && m_side_queue != nullptr) {
        BindSideQueue(m_side_queue, nullptr);
        if (SideQueueOwnedElsewhere(m_side_queue)) {
            // The object may finish and give up its side queue while the lock is left, so a
            // separate reference keeps the queue alive across the wait.
            btkNtfSideQueue* side = m_side_queue;
            (void)side->AddRef();
            Unlock();
            AwaitSideQueueRelease(side);
            (void)side->Release();
            Lock();
            // An inline dispatch may have begun while the lock was left.
            (void)wait_inline_dispatches();
            if (m_handler != nullptr && m_handler != old) {
                // Another change attached a handler meanwhile: that one stays.
                Unlock();
                return false;
            }
        }
    }

    // An own handler of the same mode 1 stays for the new binding.
    btkEvHandler* reuse = nullptr;
    btkEvHandler* aside = nullptr;
    if (m_handler != nullptr) {
        // The own handler is kept only when the caller gives none and both the old and new modes
        // are 1. In that case detach_locked returns null and reuse holds the reference.
        const bool keep = given == nullptr && m_handler_mode == 1 && thread_mode == 1;
        if (keep)
            reuse = m_handler;
        aside = detach_locked(keep);
        // The old sink and context go before the new handler is attached, so a failure below
        // leaves the object without a sink.
        store_sink(sink_slot, nullptr);
        if (m_context != nullptr)
            m_context->Release();
        m_context = nullptr;
    }

    bool own = false;
    btkEvHandler* handler = given;
    if (handler != nullptr) {
        if (!AttachHandler(handler)) {
            Unlock();
            if (aside != nullptr)
                aside->Release();
            return false;
        }
        // The object's own reference of the given handler; mode -1 records that the object must
        // not stop it.
        handler->AddRef();
        m_handler_mode = -1;
    } else {
        own = true;
        handler = reuse;
        if (handler == nullptr) {
            // The object is passed as the callback's argument, which is how Route finds it when a
            // dispatch has no source.
            handler = new (std::nothrow) btkEvHandler(Route, this, nullptr, BTK_EV_PROXY, thread_mode, nullptr);
            // A mode 0 handler is bound to a dispatcher instead of being started through OnStart.
            const bool started = handler != nullptr &&
                                 (thread_mode == 0 ? btkEv::BindDispatcher(handler, nullptr) : handler->OnStart());
            if (!started || !AttachHandler(handler)) {
                Unlock();
                if (handler != nullptr)
                    handler->Release();
                if (aside != nullptr)
                    aside->Release();
                return false;
            }
        } else if (!AttachHandler(handler)) {
            Unlock();
            handler->Release();
            return false;
        }
        m_handler_mode = thread_mode;
    }
    m_handler = handler;
    // Records queued while no handler was bound become available to the new one here.
    if (m_side_queue != nullptr)
        BindSideQueue(m_side_queue, handler->QueueRecord());
    if (context != nullptr)
        context->AddRef();
    m_context = context;
    store_sink(sink_slot, sink);
    if (own) {
        const btkTimeValue zero{0, 0};
        (void)btkEv::Arm(handler, &zero, false);
        if (handler_slot != nullptr) {
            // A second reference for the caller, apart from the one the object keeps in m_handler.
            handler->AddRef();
            *handler_slot = handler;
        }
    }
    if (m_pending_signals == 0) {
        struct Pending {
            int32_t bit;
            int64_t code;
        };
        // Only the first match is notified, the most final state first: an object with 0x06
        // reports FINISHED and not ERROR. States already marked as notified are skipped, since
        // their record is still under way.
        static constexpr Pending ORDER[] = {{BTK_EVS_FINISHED, BTK_EVN_FINISHED},
                                            {BTK_EVS_ERROR, BTK_EVN_ERROR},
                                            {BTK_EVS_EXPIRED, BTK_EVN_EXPIRED},
                                            {BTK_EVS_ENDING, BTK_EVN_ENDING}};
        for (const Pending& p : ORDER)
            if ((m_state & p.bit) != 0 && (m_notified & p.bit) == 0) {
                notify_state(p.bit, p.code);
                break;
            }
    }
    Unlock();
    if (aside != nullptr)
        aside->Release();
    return true;
}

// Pairs with the release store in store_sink. Only the pointer is read; no reference of the
// context is taken.
void* btkEvObject::PeekSink(void* const* sink_slot)
{
    return __atomic_load_n(sink_slot, __ATOMIC_ACQUIRE);
}

void* btkEvObject::HoldSink(void* const* sink_slot, btkRefCountable** context)
{
    // Inside an inline dispatch of this object that runs alone, the sink and
    // the context are the ones it began with or ones this thread set since:
    // the sink is read as it stands, and the dispatch's own reference keeps
    // its context for the call.
    if (const EvDispatchFrame* frame = btk_ev_current_frame();
        frame != nullptr && frame->alone && frame->object == this) {
        void* sink = PeekSink(sink_slot);
        // The dispatch already holds a reference of this same context, so none is added and the
        // caller gets null, with nothing to release. If this thread has set another context since,
        // the locked path below takes a reference of that one.
        if (sink == nullptr || m_context == frame->held_context) {
            *context = nullptr;
            return sink;
        }
    }
    Lock();
    // Sink and context are read in one hold of the lock, so they belong to the same SetEventSink
    // call.
    void* sink = *sink_slot;
    btkRefCountable* held = sink != nullptr ? m_context : nullptr;
    if (held != nullptr)
        held->AddRef();
    Unlock();
    *context = held;
    return sink;
}

// ---- Proxy handlers -------------------------------------------------------------------------

btkEvObject::EventProxyBase::EventProxyBase(btkEvObject* target, int32_t thread_mode, EvEventT* record)
    : btkEvHandler(nullptr, nullptr, nullptr, BTK_EV_PROXY, thread_mode, record)
{
    // The target stored here is what Forward expects to receive as its argument.
    btkEv::SetUserObject(this, target);
}

bool btkEvObject::EventProxyBase::Forward(int32_t reason, int64_t code, void* data, void* source, int64_t argument)
{
    // The argument is read back as a btkRefCountable pointer. As that is a virtual base of
    // btkEvObject, the way down needs dynamic_cast; a static_cast would not compile. A null
    // argument or an object of another class yields null, and the event is declined.
    auto* user = reinterpret_cast<btkRefCountable*>(argument);
    auto* object = dynamic_cast<btkEvObject*>(user);
    if (object == nullptr)
        return false;
    return object->OnProxyEvent(reason, code, data, source, argument);
}
