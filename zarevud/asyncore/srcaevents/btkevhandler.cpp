// This module implements the handler classes, their factories, the
// subscription lists with the router that serves them, and the look-ahead
// at the next record of a dispatch.
#include "zarevud/asyncore/srcaevents/btkevhandler.h"

#include <new>

#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"

// One code range, both ends included, with its callback. The list owns the entry, and the release
// function is called with data and source when the entry goes.
struct btkEvSubscription {
    btkEvSubscription* next;
    int64_t low;
    int64_t high;
    void* source;
    btk_ev_handler_fn callback;
    int64_t data;
    btk_ev_release_fn release;
};

// Created by the first AddSubscription and kept until the handler is destroyed, so a pointer to it
// stays good while the handler lives. The lock guards the links; the order of the entries decides
// which one serves a record.
struct btkEvSubscriptionList {
    btk_sync_handle lock{};
    btkEvSubscription* first = nullptr;
};

namespace {

// The record callback that btkEvBaseEvent installs, which is why the downcast holds. It adds the
// record's value to the arguments and prefers the plain function over the virtual OnEvent.
bool event_trampoline(btkEvBaseHandler* handler, int32_t reason, btkNtfRecord* record, int64_t argument)
{
    auto* event = static_cast<btkEvBaseEvent*>(handler);
    const int64_t value = event->Record()->value;
    if (event->m_function != nullptr)
        return event->m_function(handler, reason, value, record, argument);
    return event->OnEvent(reason, value, record, argument);
}

EvEventT* make_record(int64_t value, uint32_t flags, const btkTimeValue* time_value, int32_t thread_mode)
{
    // A queue record takes neither value nor time-out, and is synchronous just for thread mode 0.
    // btkEvBaseEvent strips this flag and btkEvHandler sets it, so QueueRecord's cast fits the
    // records made here.
    if ((flags & BTK_EV_QUEUE) != 0)
        return new (std::nothrow) EvQueueEventT(flags, thread_mode, thread_mode == 0);
    return new (std::nothrow) EvEventT(value, flags, time_value, thread_mode);
}

bool in_range(int64_t code, int64_t low, int64_t high)
{
    // The pair 0..0 stands for any code, as in the frame of a record that no subscription served.
    // With 10..20, codes 10 and 20 pass and 21 does not.
    return (low == 0 && high == 0) || (code >= low && code <= high);
}

} // namespace

// ---- btkEvBaseHandler -------------------------------------------------------------------------

btkEvBaseHandler::btkEvBaseHandler(int64_t value, btk_ev_record_fn callback, void* user_data,
                                   btk_ev_release_fn release, uint32_t flags, const btkTimeValue* time_value,
                                   int32_t thread_mode, EvEventT* record)
    : m_record(record != nullptr ? record : make_record(value, flags, time_value, thread_mode))
{
    // A constructor cannot report failure, so a missing record ends the process; the null checks
    // in the factories cover only the handler object itself.
    if (m_record == nullptr)
        btk_fatal("Out of memory for an event record", "btkEvBaseHandler::btkEvBaseHandler", __FILE__, __LINE__);
    m_record->handler = this;
    m_record->callback = callback;
    m_record->argument = reinterpret_cast<int64_t>(user_data);
    m_record->argument_release = release;
}

// The handler owns its record, including one passed in by the creator. A record still queued or
// armed may be in use by a dispatcher or pool, so deleting it would leave them a dangling pointer;
// the process is stopped instead.
btkEvBaseHandler::~btkEvBaseHandler()
{
    if ((m_record->DispatchWord() & (BTK_EV_QUEUED | 1)) != 0)
        btk_fatal("Detected incorrectly (over-)released event handler!", "btkEvBaseHandler::~btkEvBaseHandler",
                  __FILE__, __LINE__);
    delete m_record;
}

int64_t btkEvBaseHandler::UserData()
{
    return m_record->argument;
}

// ---- btkEvBaseEvent and btkEvTimer ------------------------------------------------------------

btkEvBaseEvent::btkEvBaseEvent(int64_t value, btk_ev_event_fn callback, void* user_data, btk_ev_release_fn release,
                               uint32_t flags, const btkTimeValue* time_value, int32_t thread_mode, EvEventT* record)
    : btkEvBaseHandler(value, event_trampoline, user_data, release, flags & ~static_cast<uint32_t>(BTK_EV_QUEUE),
                       time_value, thread_mode, record),
      m_function(callback)
{
}

// The default for an event with neither a function nor an override: it reports the dispatch as not
// handled.
bool btkEvBaseEvent::OnEvent(int32_t, int64_t, btkNtfRecord*, int64_t)
{
    return false;
}

// A timer has no handle, hence the value -1. A time-out of {2, 0} adds 0x10 and 0x200 to the
// flags, that is 0x210; a null or {0, 0} time-out adds just 0x10.
btkEvTimer::btkEvTimer(const btkTimeValue* time_value, btk_ev_event_fn callback, void* user_data,
                       btk_ev_release_fn release, uint32_t flags, int32_t thread_mode, EvEventT* record)
    : btkEvBaseEvent(-1, callback, user_data, release,
                     flags | BTK_EV_TIMER |
                         (time_value != nullptr && (time_value->seconds != 0 || time_value->microseconds != 0)
                              ? BTK_EV_PROXY
                              : 0),
                     time_value, thread_mode, record)
{
}

// ---- btkEvHandler ---------------------------------------------------------------------------

btkEvHandler::btkEvHandler(btk_ev_handler_fn callback, void* user_data, btk_ev_release_fn release, uint32_t flags,
                           int32_t thread_mode, EvEventT* record)
    : btkEvBaseHandler(-1, btkEv::RouteRecord, user_data, release, flags | BTK_EV_QUEUE, nullptr, thread_mode, record),
      m_function(callback)
{
}

// Takes no lock, since nobody may still use the handler at this point. It runs before the base
// destructor deletes the record, so the release functions run while the record still exists.
btkEvHandler::~btkEvHandler()
{
    if (m_subscriptions == nullptr)
        return;
    while (m_subscriptions->first != nullptr) {
        btkEvSubscription* subscription = m_subscriptions->first;
        m_subscriptions->first = subscription->next;
        // Unlike RemoveSubscription, this also calls the release function when data is 0.
        if (subscription->release != nullptr)
            subscription->release(reinterpret_cast<void*>(subscription->data), subscription->source);
        delete subscription;
    }
    btk_mutex_destroy(&m_subscriptions->lock);
    delete m_subscriptions;
}

int64_t btkEvHandler::UserData()
{
    // Searches from the innermost frame outwards, so the answer holds even when this handler's
    // callback has started a dispatch of another handler. Inside a subscription's callback the
    // frame carries the subscription's data, not the record's argument.
    for (EvDispatchFrame* frame = btk_ev_current_frame(); frame != nullptr; frame = frame->outer)
        if (frame->handler == this)
            return frame->user_data;
    return m_record->argument;
}

// Takes over the record on both paths: it is released here after an inline dispatch, or handed to
// the queue. The inline path does not look at the queue, so such a record can run before ones
// queued earlier.
bool btkEvHandler::Post(btkNtfRecord* record)
{
    EvEventT* event = m_record;
    if (event->ThreadMode() == 0 && event->dispatcher != nullptr && (event->low_flags & BTK_EV_INLINE) != 0 &&
        event->dispatcher->ThreadId() == plat_current_thread_id()) {
        // An argument of -1 in the notification means the handler's default, so -1 itself cannot
        // be passed as a real argument.
        const int64_t argument = record->argument == -1 ? event->argument : record->argument;
        (void)event->callback(this, BTK_EV_REASON_RECORD, record, argument);
        btk_ntf_release_record(record);
        return true;
    }
    QueueRecord()->queue.PushRecord(record);
    return true;
}

// When no record can be had, data and release are left untouched, so data remains the caller's to
// release. Flag bits outside the caller mask are dropped.
bool btkEvHandler::Notify(btkNtfRecord* record, int64_t code, void* data, btk_ntf_release_fn release, uint32_t flags,
                          void* source)
{
    if (record == nullptr)
        record = btk_ntf_take_record();
    if (record == nullptr)
        return false;
    btk_ntf_fill_record(record, code, source, data, release, flags & BTK_NTF_CALLER_FLAGS);
    return Post(record);
}

// The base version discards the record and counts it as handled; a derived handler overrides this
// to pass records on.
bool btkEvHandler::Forward(int32_t, int64_t, void*, void*, int64_t)
{
    return true;
}

// ---- Factories ------------------------------------------------------------------------------

bool btkEv::NewEvent(btkEvBaseEvent** out, int64_t value, btk_ev_event_fn callback, void* user_data,
                     btk_ev_release_fn release, uint32_t flags, const btkTimeValue* time_value, int32_t thread_mode)
{
    // The caller must set its pointer to null first; refusing a set one avoids overwriting a
    // handler it still holds.
    if (out == nullptr || *out != nullptr)
        return false;
    *out = new (std::nothrow)
        btkEvBaseEvent(value, callback, user_data, release, flags, time_value, thread_mode, nullptr);
    return *out != nullptr;
}

bool btkEv::NewHandler(btkEvHandler** out, btk_ev_handler_fn callback, void* user_data, btk_ev_release_fn release,
                       uint32_t flags, int32_t thread_mode)
{
    if (out == nullptr || *out != nullptr)
        return false;
    // The mask comes to 0xF780. Flags of 0x1310 become 0x1300, and for mode 0 the passive bit goes
    // too, leaving 0x0300; the constructor then adds the queue bit, giving 0x0304.
    uint32_t kept = flags & 0xFFFF & ~0x87Fu;
    if (thread_mode == 0)
        kept &= ~static_cast<uint32_t>(BTK_EV_PASSIVE);
    auto* handler = new (std::nothrow) btkEvHandler(callback, user_data, release, kept, thread_mode, nullptr);
    if (handler == nullptr)
        return false;
    // Mode 0 is not asked here because BindDispatcher asks it later. On refusal the creation
    // reference is dropped and the out pointer stays null.
    if (thread_mode != 0 && !handler->OnStart()) {
        handler->Release();
        return false;
    }
    *out = handler;
    return true;
}

bool btkEv::NewTimer(btkEvTimer** out, const btkTimeValue* time_value, btk_ev_event_fn callback, void* user_data,
                     btk_ev_release_fn release, uint32_t flags, int32_t thread_mode)
{
    if (out == nullptr || *out != nullptr)
        return false;
    *out = new (std::nothrow) btkEvTimer(time_value, callback, user_data, release, flags, thread_mode, nullptr);
    return *out != nullptr;
}

// ---- Subscriptions --------------------------------------------------------------------------

int32_t btkEv::AddSubscription(btkEvHandler* handler, int64_t low, int64_t high, void* source,
                               btk_ev_handler_fn callback, int64_t data, btk_ev_release_fn release)
{
    if (handler == nullptr || high < low || callback == nullptr)
        return E_INVALID_ARG;
    EvEventT* record = handler->Record();
    // The record's mutex makes the creation of the list single: two threads adding the first
    // subscription at once would otherwise each make a list, and one would be lost.
    record->Lock();
    if (handler->m_subscriptions == nullptr) {
        handler->m_subscriptions = new (std::nothrow) btkEvSubscriptionList;
        if (handler->m_subscriptions == nullptr) {
            record->Unlock();
            return E_NO_MEMORY;
        }
        btk_mutex_init(&handler->m_subscriptions->lock, 0);
    }
    btkEvSubscriptionList* list = handler->m_subscriptions;
    record->Unlock();
    auto* subscription = new (std::nothrow) btkEvSubscription{nullptr, low, high, source, callback, data, release};
    if (subscription == nullptr)
        return E_NO_MEMORY;
    btk_mutex_lock(&list->lock);
    // Appends at the tail, because RouteRecord serves the first match. If 10..20 is added before
    // 15..30 with the same source, code 17 goes to the first and code 25 to the second. Duplicates
    // are accepted.
    btkEvSubscription** link = &list->first;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = subscription;
    btk_mutex_unlock(&list->lock);
    return E_OK;
}

// Removes the first entry with exactly this range and source. Asking for 10..15 does not shorten
// an entry for 10..20, and a null source matches only an entry added with null.
int32_t btkEv::RemoveSubscription(btkEvHandler* handler, int64_t low, int64_t high, void* source)
{
    if (handler == nullptr || high < low)
        return E_INVALID_ARG;
    btkEvSubscriptionList* list = handler->m_subscriptions;
    if (list == nullptr)
        return E_NOT_FOUND;
    btk_mutex_lock(&list->lock);
    for (btkEvSubscription** link = &list->first; *link != nullptr; link = &(*link)->next) {
        btkEvSubscription* subscription = *link;
        if (subscription->low != low || subscription->high != high || subscription->source != source)
            continue;
        *link = subscription->next;
        // The entry is already unlinked, so the lock can go before the release function runs; that
        // function may then change the handler's subscriptions itself.
        btk_mutex_unlock(&list->lock);
        if (subscription->data != 0 && subscription->release != nullptr)
            subscription->release(reinterpret_cast<void*>(subscription->data), subscription->source);
        delete subscription;
        return E_OK;
    }
    btk_mutex_unlock(&list->lock);
    return E_NOT_FOUND;
}

// Tries the subscriptions first, then a call record's function, then the handler's own function or
// Forward. Only records with a source can reach a subscription; call records are kept out because
// their code field holds a function address.
bool btkEv::RouteRecord(btkEvBaseHandler* base, int32_t reason, btkNtfRecord* record, int64_t argument)
{
    auto* handler = static_cast<btkEvHandler*>(base);
    btkEvSubscriptionList* list = handler->m_subscriptions;
    if ((reason & BTK_EV_REASON_RECORD) != 0 && record != nullptr && record->source != nullptr &&
        (btk_ntf_flags(record) & BTK_NTF_CALL) == 0 && list != nullptr) {
        const int64_t code = btk_ntf_code(record);
        btk_mutex_lock(&list->lock);
        for (btkEvSubscription* s = list->first; s != nullptr; s = s->next) {
            // A subscription with a null source accepts any source. The range is tested on
            // btk_ntf_code, while the callback below gets the whole code field.
            if (code < s->low || code > s->high || (s->source != nullptr && s->source != record->source))
                continue;
            // The frame copies the subscription's values, so UserData and the look-ahead functions
            // do not need the entry itself.
            EvDispatchFrame frame{nullptr, s->low, s->high, s->source, s->data, handler, nullptr, nullptr, false, nullptr};
            const btk_ev_handler_fn callback = s->callback;
            const int64_t data = s->data;
            // The callback runs without the list lock so that it may add or remove subscriptions.
            // After this point the entry may be deleted, hence the copies of callback and data.
            btk_mutex_unlock(&list->lock);
            btk_ev_push_frame(&frame);
            // The full code: signals carry their event id above the low 32 bits.
            (void)callback(handler, reason, record->code, record->data, record->source, data);
            btk_ev_pop_frame(&frame);
            // Only the first match is served, and the record counts as handled whatever the
            // callback answers.
            return true;
        }
        btk_mutex_unlock(&list->lock);
    }
    // Range 0..0 and a null source let the look-ahead accept any record that is not a call record.
    EvDispatchFrame frame{nullptr, 0, 0, nullptr, argument, handler, nullptr, nullptr, false, nullptr};
    btk_ev_push_frame(&frame);
    bool result = true;
    // A dispatch without a record reaches the callback with code -1 and counts as handled whatever
    // the callback answers.
    if (record == nullptr) {
        result = handler->m_function != nullptr ? handler->m_function(handler, reason, -1, nullptr, nullptr, argument)
                                                : handler->Forward(reason, -1, nullptr, nullptr, argument);
        result = true;
    } else if ((btk_ntf_flags(record) & BTK_NTF_CALL) != 0) {
        // The code field is the address of the function to run. This is the one branch that
        // returns the callee's own answer; a null address gives false.
        const auto function = reinterpret_cast<btk_ev_call_fn>(record->code);
        result = function != nullptr ? function(handler, record->data, record->source, argument) : false;
    } else if ((btk_ntf_flags(record) & BTK_NTF_SUBSCRIBED_ONLY) != 0 && record->source != nullptr) {
        // No subscription matched, so the record is reported as not handled and the handler's own
        // function does not see it. The same flag on a record without a source has no effect here.
        result = false;
    } else {
        const int64_t code = record->code;
        if (handler->m_function != nullptr)
            (void)handler->m_function(handler, reason, code, record->data, record->source, argument);
        else
            (void)handler->Forward(reason, code, record->data, record->source, argument);
        result = true;
    }
    // The frame lives on this stack, so it must be popped before the function returns.
    btk_ev_pop_frame(&frame);
    return result;
}

// ---- Look-ahead -----------------------------------------------------------------------------

namespace {

// The next record of the dispatch the calling thread runs for handler, put
// back at the front; null when the thread does not dispatch the handler.
btkNtfRecord* peek_next(btkEvHandler* handler, EvDispatchFrame** frame_out)
{
    // Only the innermost frame counts, unlike in UserData. The check also keeps other threads away
    // from TakeNext, which only the queue's consumer may call.
    EvDispatchFrame* frame = btk_ev_current_frame();
    if (handler == nullptr || frame == nullptr || frame->handler != handler)
        return nullptr;
    *frame_out = frame;
    // TakeNext removes the record, so the caller must either put it back or release it.
    return handler->QueueRecord()->TakeNext();
}

bool acceptable(const EvDispatchFrame* frame, const btkNtfRecord* record)
{
    return (btk_ntf_flags(record) & BTK_NTF_CALL) == 0 &&
           (frame->source == nullptr || frame->source == record->source) &&
           in_range(btk_ntf_code(record), frame->low, frame->high);
}

} // namespace

bool btkEv::GetCurrentRecord(btkEvHandler* handler, int64_t* code, void** data, void** source, int64_t* argument)
{
    EvDispatchFrame* frame = nullptr;
    btkNtfRecord* record = peek_next(handler, &frame);
    if (record == nullptr)
        return false;
    // Put back before the test, so that the record stays next on every path. It can still be read
    // below, because only this thread takes records from the queue. The out values are left alone
    // when the answer is false.
    handler->QueueRecord()->PutBack(record);
    if (!acceptable(frame, record))
        return false;
    if (code != nullptr)
        *code = record->code;
    if (data != nullptr)
        *data = record->data;
    if (source != nullptr)
        *source = record->source;
    // Resolves -1 to the handler's default argument, as Post does.
    if (argument != nullptr)
        *argument = record->argument == -1 ? handler->Record()->argument : record->argument;
    return true;
}

bool btkEv::SkipNextRecord(btkEvHandler* handler, bool handled)
{
    EvDispatchFrame* frame = nullptr;
    btkNtfRecord* record = peek_next(handler, &frame);
    if (record == nullptr)
        return false;
    if (!acceptable(frame, record)) {
        // There is a single put-back slot, so the record must return to it before anything else is
        // taken; normal dispatch then delivers it.
        handler->QueueRecord()->PutBack(record);
        return false;
    }
    // With handled set, the caller has dealt with the data object of a record so flagged; clearing
    // the pointer keeps the release below from seeing it.
    if (handled && (btk_ntf_flags(record) & BTK_NTF_CLEAR_DATA) != 0)
        record->data = nullptr;
    btk_ntf_release_record(record);
    return true;
}
