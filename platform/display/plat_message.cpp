// This module implements the per-thread message queue: posting and sending
// between threads, the Windows retrieval order, the quit flag, queue status
// and the wait over the queue, the thread's X connection and events. A queue
// lives as long as its thread; the windows it still owns are destroyed when
// the thread ends.
#include "platform/display/plat_message.h"

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_window.h"
#include "platform/internal/plat_sync_internal.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_thread.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <unordered_map>

namespace {

std::unordered_map<uint32_t, PlatThreadQueue*>& thread_queues()
{
    static std::unordered_map<uint32_t, PlatThreadQueue*> queues;
    return queues;
}

void destroy_queue(PlatThreadQueue* queue);

struct QueueOwner {
    PlatThreadQueue* queue = nullptr;
    ~QueueOwner()
    {
        if (queue)
            destroy_queue(queue);
    }
};

thread_local QueueOwner t_queue;
// The same queue for the look-ups of every call: a plain pointer needs no
// check that the owner above was made for this thread.
thread_local PlatThreadQueue* t_current = nullptr;

uint64_t clock_ms(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// The monotonic clock as of its last tick, in ms: read without asking the
// processor for its counter, and as coarse as the tick Windows stamps its
// messages with. A reading is never earlier than one made before it.
uint64_t coarse_ms()
{
    return clock_ms(CLOCK_MONOTONIC_COARSE);
}

// The time a message the queue makes carries.
uint32_t message_time()
{
    return static_cast<uint32_t>(coarse_ms());
}

PlatThreadQueue* create_queue()
{
    auto* queue = new PlatThreadQueue;
    queue->thread_id = plat_current_thread_id();
    queue->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    thread_queues()[queue->thread_id] = queue;
    return queue;
}

// The thread's first use of its queue makes it.
[[gnu::noinline]] PlatThreadQueue* make_current_queue()
{
    if (!t_queue.queue)
        t_queue.queue = create_queue();
    t_current = t_queue.queue;
    return t_current;
}

inline PlatThreadQueue* current_queue()
{
    return t_current ? t_current : make_current_queue();
}

void destroy_queue(PlatThreadQueue* queue)
{
    // The thread's windows go first, last made first, as at thread end. A
    // window procedure that makes a window again as it is destroyed would
    // otherwise keep the end going for ever: from here none is made.
    queue->ending = true;
    while (!queue->windows.empty()) {
        PlatHwnd hwnd = queue->windows.back();
        if (!plat_destroy_window(hwnd))
            queue->windows.pop_back();
    }
    plat_window_collect(queue);
    {
        std::lock_guard<std::mutex> lock(plat_handles_lock());
        thread_queues().erase(queue->thread_id);
    }
    // Senders still waiting on this thread get 0.
    std::deque<PlatSentMessage*> sent;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        sent.swap(queue->sent);
    }
    for (PlatSentMessage* message : sent) {
        if (message->notify) {
            delete message;
            continue;
        }
        PlatThreadQueue* sender = message->sender;
        {
            std::lock_guard<std::mutex> lock(sender->mutex);
            message->done = true;
        }
        plat_queue_wake(sender);
    }
    if (queue->display) {
        if (queue->im)
            XCloseIM(queue->im);
        if (queue->im_font_set)
            XFreeFontSet(queue->display, queue->im_font_set);
        XCloseDisplay(queue->display);
    }
    close(queue->wake_fd);
    if (queue->input_fd != -1)
        close(queue->input_fd);
    delete queue;
}

uint32_t kind_bits(uint32_t message)
{
    if (message >= PLAT_WM_KEYFIRST && message <= PLAT_WM_KEYLAST)
        return PLAT_QS_KEY;
    if (message == PLAT_WM_MOUSEMOVE)
        return PLAT_QS_MOUSEMOVE;
    if (message >= PLAT_WM_MOUSEFIRST && message <= PLAT_WM_MOUSELAST)
        return PLAT_QS_MOUSEBUTTON;
    return PLAT_QS_KEY;  // other input (IME, leave) wakes as keys do
}

bool in_range(uint32_t message, uint32_t first, uint32_t last)
{
    if (first == 0 && last == 0)
        return true;
    if (first <= last)
        return message >= first && message <= last;
    // An inverted range passes everything outside it, as Windows does.
    return message >= first || message <= last;
}

PlatHwnd const THREAD_ONLY = reinterpret_cast<PlatHwnd>(~uintptr_t{0});

bool window_passes(PlatHwnd filter, PlatHwnd target)
{
    if (!filter)
        return true;
    if (filter == THREAD_ONLY)
        return target == nullptr;
    return target && (target == filter || plat_window_is_self_or_child(filter, target));
}

void check_timers(PlatThreadQueue* queue, uint64_t now)
{
    for (PlatTimer& timer : queue->timers) {
        if (now >= timer.due) {
            if (!timer.expired)
                queue->own_changed_bits |= PLAT_QS_TIMER;
            // Missed ticks coalesce: the next one counts from now.
            timer.expired = true;
            timer.due = now + timer.interval;
        }
    }
}

// Milliseconds until the next timer, PLAT_INFINITE for none.
uint32_t time_to_next_timer(PlatThreadQueue* queue, uint64_t now)
{
    uint64_t best = UINT64_MAX;
    for (const PlatTimer& timer : queue->timers) {
        if (timer.expired)
            continue;
        best = std::min(best, timer.due > now ? timer.due - now : 0);
    }
    uint32_t result = best == UINT64_MAX ? PLAT_INFINITE : static_cast<uint32_t>(std::min<uint64_t>(best, 0x7FFFFFFF));
    // A hover that comes due wakes the wait as a timer does.
    return std::min(result, plat_input_check_hover(queue, now));
}

// Calls the function of every watched descriptor that has something to
// read. A function may change the list (it is walked by index on a copy).
void run_watches(PlatThreadQueue* queue)
{
    if (queue->watches.empty())
        return;
    std::vector<pollfd> fds;
    fds.reserve(queue->watches.size());
    for (const PlatThreadQueue::Watch& watch : queue->watches)
        fds.push_back(pollfd{watch.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 0) <= 0)
        return;
    const std::vector<PlatThreadQueue::Watch> watches = queue->watches;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        // Still watched: an earlier function may have ended the watch.
        for (const PlatThreadQueue::Watch& watch : queue->watches)
            if (watch.fd == watches[i].fd && watch.function == watches[i].function) {
                watch.function(watch.data);
                break;
            }
    }
}

void pump(PlatThreadQueue* queue)
{
    if (queue->pump_display)
        queue->pump_display(queue);
    run_watches(queue);
}

void note_key_state(PlatThreadQueue* queue, const PlatMsg& msg)
{
    auto press = [&](uint32_t vk) {
        uint8_t& state = queue->key_state[vk & 0xFF];
        if (!(state & 0x80))
            state ^= 0x01;
        state |= 0x80;
    };
    auto release = [&](uint32_t vk) { queue->key_state[vk & 0xFF] &= ~0x80; };
    const uint32_t vk = static_cast<uint32_t>(msg.wparam & 0xFF);
    const uint32_t scan = (static_cast<uint32_t>(msg.lparam) >> 16) & 0x1FF;  // with the extended bit
    uint32_t sided = 0;
    if (vk == 0x10)
        sided = scan == 0x36 ? 0xA1 : 0xA0;
    else if (vk == 0x11)
        sided = (scan & 0x100) ? 0xA3 : 0xA2;
    else if (vk == 0x12)
        sided = (scan & 0x100) ? 0xA5 : 0xA4;
    switch (msg.message) {
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_SYSKEYDOWN:
        press(vk);
        if (sided)
            press(sided);
        break;
    case PLAT_WM_KEYUP:
    case PLAT_WM_SYSKEYUP:
        release(vk);
        if (sided)
            release(sided);
        break;
    case PLAT_WM_LBUTTONDOWN: case PLAT_WM_LBUTTONDBLCLK: press(0x01); break;
    case PLAT_WM_LBUTTONUP: release(0x01); break;
    case PLAT_WM_RBUTTONDOWN: case PLAT_WM_RBUTTONDBLCLK: press(0x02); break;
    case PLAT_WM_RBUTTONUP: release(0x02); break;
    case PLAT_WM_MBUTTONDOWN: case PLAT_WM_MBUTTONDBLCLK: press(0x04); break;
    case PLAT_WM_MBUTTONUP: release(0x04); break;
    case PLAT_WM_XBUTTONDOWN: case PLAT_WM_XBUTTONDBLCLK: press((msg.wparam >> 16) == 2 ? 0x06 : 0x05); break;
    case PLAT_WM_XBUTTONUP: release((msg.wparam >> 16) == 2 ? 0x06 : 0x05); break;
    default: break;
    }
}

void deliver_one(PlatThreadQueue* queue, PlatSentMessage* message)
{
    queue->in_send++;
    PlatWindow* window = plat_window_from_handle(message->hwnd);
    const PlatLresult result =
        window ? plat_window_call(window, message->message, message->wparam, message->lparam) : 0;
    queue->in_send--;
    if (message->notify) {
        delete message;
        return;
    }
    PlatThreadQueue* sender = message->sender;
    {
        std::lock_guard<std::mutex> lock(sender->mutex);
        message->result = result;
        message->done = true;
    }
    plat_queue_wake(sender);
}

// Delivers the messages other threads sent, one at a time, then calls
// last under the same hold of the lock that found none left: its answer.
template <typename Last>
bool deliver_sent_then(PlatThreadQueue* queue, Last&& last)
{
    for (;;) {
        PlatSentMessage* message;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (queue->sent.empty())
                return last();
            message = queue->sent.front();
            queue->sent.pop_front();
        }
        deliver_one(queue, message);
    }
}

void fill_defaults(PlatThreadQueue* queue, PlatMsg* msg)
{
    msg->time = message_time();
    msg->pt = queue->pointer;
}

// A posted message's time as handed out: never earlier than the one
// handed out before it. The two lists' stamps are each in order, but a
// post under the lock may read the clock after an own post it is placed
// before.
void hand_out_posted(PlatThreadQueue* queue, PlatMsg* msg, const PlatMsg& posted)
{
    *msg = posted;
    if (static_cast<int32_t>(msg->time - queue->last_posted_time) < 0)
        msg->time = queue->last_posted_time;
    queue->last_posted_time = msg->time;
}

// The first posted message that passes the filter, walking the two lists
// in their merged order; the caller holds the queue's lock.
bool take_posted_locked(PlatThreadQueue* queue, PlatMsg* msg, PlatHwnd filter, uint32_t first, uint32_t last,
                        bool remove)
{
    PlatPostedList& shared = queue->posted;
    PlatPostedList& own = queue->own_posted;
    PlatPosted* next_shared = shared.begin();
    PlatPosted* next_own = own.begin();
    while (next_shared != shared.end() || next_own != own.end()) {
        const bool from_shared =
            next_shared != shared.end() && (next_own == own.end() || next_shared->order <= next_own->order);
        PlatPostedList& list = from_shared ? shared : own;
        PlatPosted* it = from_shared ? next_shared++ : next_own++;
        if (!window_passes(filter, it->msg.hwnd) || !in_range(it->msg.message, first, last))
            continue;
        hand_out_posted(queue, msg, it->msg);
        if (remove && it == list.begin())
            list.pop_front();
        else if (remove)
            list.erase(it);
        return true;
    }
    return false;
}

bool take_posted(PlatThreadQueue* queue, PlatMsg* msg, PlatHwnd filter, uint32_t first, uint32_t last, bool remove)
{
    std::lock_guard<std::mutex> lock(queue->mutex);
    return take_posted_locked(queue, msg, filter, first, last, remove);
}

// The rest of a look through the queue once no posted message passed:
// the display read, then quit, input, paint and timer messages.
[[gnu::noinline]] int peek_after_posted(PlatThreadQueue* queue, PlatMsg* msg, PlatHwnd filter, uint32_t first,
                                        uint32_t last, uint32_t kinds, bool remove)
{
    pump(queue);
    if ((kinds & PLAT_QS_POSTMESSAGE) && take_posted(queue, msg, filter, first, last, remove))
        return 1;
    if (queue->quit_pending && (kinds & PLAT_QS_POSTMESSAGE)) {
        *msg = PlatMsg{nullptr, PLAT_WM_QUIT, static_cast<PlatWparam>(queue->quit_code), 0, 0, {}};
        fill_defaults(queue, msg);
        if (remove)
            queue->quit_pending = false;
        return 1;
    }
    if (kinds & PLAT_QS_INPUT) {
        plat_input_check_hover(queue, plat_monotonic_ms());
        for (auto it = queue->input.begin(); it != queue->input.end(); ++it) {
            if (window_passes(filter, it->hwnd) && in_range(it->message, first, last)) {
                *msg = *it;
                queue->peeked_extra = it->extra;
                plat_x_read_composition_message(msg, remove != 0);
                if (remove) {
                    queue->input.erase(it);
                    note_key_state(queue, *msg);
                    plat_input_hit_test(queue, msg);
                }
                return 1;
            }
        }
    }
    if ((kinds & PLAT_QS_PAINT) && queue->paint_count > 0 && in_range(PLAT_WM_PAINT, first, last)) {
        PlatHwnd hwnd = plat_window_find_paint(queue, filter == THREAD_ONLY ? nullptr : filter);
        if (hwnd && filter != THREAD_ONLY) {
            *msg = PlatMsg{hwnd, PLAT_WM_PAINT, 0, 0, 0, {}};
            fill_defaults(queue, msg);
            return 1;
        }
    }
    if ((kinds & PLAT_QS_TIMER) && in_range(PLAT_WM_TIMER, first, last)) {
        check_timers(queue, plat_monotonic_ms());
        for (PlatTimer& timer : queue->timers) {
            if (timer.expired && window_passes(filter, timer.hwnd)) {
                *msg = PlatMsg{timer.hwnd, PLAT_WM_TIMER, timer.id, reinterpret_cast<PlatLparam>(timer.proc), 0, {}};
                fill_defaults(queue, msg);
                if (remove)
                    timer.expired = false;
                return 1;
            }
        }
    }
    return 0;
}

// The general look, once the lean one below found nothing to take.
[[gnu::noinline]] int peek_locked(PlatThreadQueue* queue, PlatMsg* msg, PlatHwnd filter, uint32_t first,
                                  uint32_t last, uint32_t kinds, bool remove)
{
    if (!queue->graveyard.empty())
        plat_window_collect(queue);
    // Sent messages are delivered first; the hold of the lock that finds
    // none left clears the changed bits and takes a posted message.
    // Posted messages come before anything the display could add, so the
    // connection is read only when none passes the filter.
    if (deliver_sent_then(queue, [&] {
            queue->changed_bits = 0;
            queue->own_changed_bits = 0;
            const bool taken =
                (kinds & PLAT_QS_POSTMESSAGE) && take_posted_locked(queue, msg, filter, first, last, remove);
            if (queue->posted.empty())
                queue->shared_news.store(false, std::memory_order_relaxed);
            return taken;
        }))
        return 1;
    return peek_after_posted(queue, msg, filter, first, last, kinds, remove);
}

// One look through the queue in the Windows order. 1 with *msg filled, 0
// when nothing passes the filter.
inline int peek_once(PlatThreadQueue* queue, PlatMsg* msg, PlatHwnd filter, uint32_t first, uint32_t last,
                     uint32_t flags)
{
    const uint32_t kinds = (flags >> 16) ? (flags >> 16) : PLAT_QS_ALLINPUT;
    const bool remove = (flags & PLAT_PM_REMOVE) != 0;
    __atomic_store_n(&queue->last_read, coarse_ms(), __ATOMIC_RELAXED);
    queue->peeked_extra = 0;
    // The usual read takes the front own post without the lock: nothing
    // arrived under the lock since it was last emptied (so nothing is sent,
    // no posted message there comes first and the changed bits there are
    // clear) and no destroyed record waits to be freed. Relaxed is enough:
    // a clear flag leads to no read of what the lock guards, a set one to
    // taking the lock.
    if (!queue->own_posted.empty() && (kinds & PLAT_QS_POSTMESSAGE) && queue->graveyard.empty() &&
        !queue->shared_news.load(std::memory_order_relaxed)) {
        PlatPosted& front = *queue->own_posted.begin();
        if (window_passes(filter, front.msg.hwnd) && in_range(front.msg.message, first, last)) {
            hand_out_posted(queue, msg, front.msg);
            if (remove)
                queue->own_posted.pop_front();
            queue->own_changed_bits = 0;
            return 1;
        }
    }
    return peek_locked(queue, msg, filter, first, last, kinds, remove);
}

// The QS_ bits of what the queue holds now.
uint32_t present_bits(PlatThreadQueue* queue)
{
    uint32_t bits = 0;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (!queue->posted.empty() || !queue->own_posted.empty())
            bits |= PLAT_QS_POSTMESSAGE | PLAT_QS_ALLPOSTMESSAGE;
        if (!queue->sent.empty())
            bits |= PLAT_QS_SENDMESSAGE;
    }
    if (queue->quit_pending)
        bits |= PLAT_QS_POSTMESSAGE | PLAT_QS_ALLPOSTMESSAGE;
    for (const PlatMsg& msg : queue->input)
        bits |= kind_bits(msg.message);
    if (queue->paint_count > 0)
        bits |= PLAT_QS_PAINT;
    for (const PlatTimer& timer : queue->timers)
        if (timer.expired)
            bits |= PLAT_QS_TIMER;
    return bits;
}

uint32_t take_changed(PlatThreadQueue* queue, uint32_t mask)
{
    std::lock_guard<std::mutex> lock(queue->mutex);
    const uint32_t changed = (queue->changed_bits | queue->own_changed_bits) & mask;
    queue->changed_bits &= ~mask;
    queue->own_changed_bits &= ~mask;
    return changed;
}

// Sleeps until the wake descriptor or the connection has something, or the
// time-out passes (PLAT_INFINITE: no limit).
void sleep_on_queue(PlatThreadQueue* queue, uint32_t milliseconds)
{
    std::vector<pollfd> fds;
    fds.reserve(2 + queue->watches.size());
    fds.push_back(pollfd{queue->wake_fd, POLLIN, 0});
    if (queue->display) {
        // Flushes what we asked of the server; events it already sent are
        // read before sleeping.
        if (XEventsQueued(queue->display, QueuedAfterFlush) > 0)
            return;
        fds.push_back(pollfd{ConnectionNumber(queue->display), POLLIN, 0});
    }
    for (const PlatThreadQueue::Watch& watch : queue->watches)
        fds.push_back(pollfd{watch.fd, POLLIN, 0});
    const int timeout = milliseconds == PLAT_INFINITE ? -1 : static_cast<int>(std::min<uint32_t>(milliseconds, 0x7FFFFFFF));
    poll(fds.data(), fds.size(), timeout);
    uint64_t drained;
    while (read(queue->wake_fd, &drained, sizeof drained) > 0) {
    }
}

void wait_for_anything(PlatThreadQueue* queue)
{
    sleep_on_queue(queue, time_to_next_timer(queue, plat_monotonic_ms()));
}

// The caller holds the queue's lock.
void note_arrival(PlatThreadQueue* queue, uint32_t bits)
{
    queue->changed_bits |= bits;
    queue->shared_news.store(true, std::memory_order_relaxed);
}

// Queues message on the window's owner from another thread. False when the
// window went away.
bool queue_sent(PlatHwnd hwnd, PlatSentMessage* message)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window || !window->queue)
        return false;
    PlatThreadQueue* target = window->queue;
    {
        std::lock_guard<std::mutex> queue_lock(target->mutex);
        target->sent.push_back(message);
        note_arrival(target, PLAT_QS_SENDMESSAGE);
    }
    plat_queue_wake(target);
    return true;
}

// Stamped under the lock: the list's messages are in the order of their
// times and orders.
int32_t post_to_queue(PlatThreadQueue* target, const PlatMsg& msg)
{
    {
        std::lock_guard<std::mutex> queue_lock(target->mutex);
        target->posted.push_back(msg, target->own_posts.load(std::memory_order_acquire));
        target->posted.end()[-1].msg.time = message_time();
        note_arrival(target, PLAT_QS_POSTMESSAGE | PLAT_QS_ALLPOSTMESSAGE);
    }
    // A thread posting to itself is not asleep: no wake needed.
    if (target != t_current)
        plat_queue_wake(target);
    return 1;
}

// A post to the poster's own queue, without the lock (see PlatThreadQueue):
// the count goes up once the message is in, with release, so a poster that
// reads it under the lock stamps its own time after this one's.
int32_t post_to_own_queue(PlatThreadQueue* queue, const PlatMsg& msg)
{
    const uint64_t order = queue->own_posts.load(std::memory_order_relaxed);
    queue->own_posted.push_back(msg, order);
    queue->own_posted.end()[-1].msg.time = message_time();
    queue->own_changed_bits |= PLAT_QS_POSTMESSAGE | PLAT_QS_ALLPOSTMESSAGE;
    queue->own_posts.store(order + 1, std::memory_order_release);
    return 1;
}

} // namespace

uint64_t plat_monotonic_ms()
{
    return clock_ms(CLOCK_MONOTONIC);
}

uint32_t plat_get_tick_count()
{
    return static_cast<uint32_t>(plat_monotonic_ms());
}

PlatThreadQueue* plat_queue_current()
{
    return current_queue();
}

int32_t plat_queue_input_descriptor()
{
    PlatThreadQueue* queue = plat_queue_current();
    if (queue->input_fd == -1) {
        queue->input_fd = epoll_create1(EPOLL_CLOEXEC);
        if (queue->input_fd == -1)
            return queue->wake_fd;
        epoll_event wake = {};
        wake.events = EPOLLIN;
        (void)epoll_ctl(queue->input_fd, EPOLL_CTL_ADD, queue->wake_fd, &wake);
    }
    for (const PlatThreadQueue::Watch& watch : queue->watches) {
        epoll_event events = {};
        events.events = EPOLLIN;
        events.data.fd = watch.fd;
        (void)epoll_ctl(queue->input_fd, EPOLL_CTL_ADD, watch.fd, &events);
    }
    // The X connection joins once the thread has one.
    if (queue->display != nullptr && !queue->input_has_display) {
        epoll_event events = {};
        events.events = EPOLLIN;
        queue->input_has_display =
            epoll_ctl(queue->input_fd, EPOLL_CTL_ADD, ConnectionNumber(queue->display), &events) == 0;
    }
    return queue->input_fd;
}

void plat_queue_input_reset()
{
    uint64_t drained;
    while (read(plat_queue_current()->wake_fd, &drained, sizeof drained) > 0) {
    }
}

PlatThreadQueue* plat_queue_of_thread(uint32_t thread_id)
{
    auto it = thread_queues().find(thread_id);
    return it == thread_queues().end() ? nullptr : it->second;
}

void plat_queue_wake(PlatThreadQueue* queue)
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(queue->wake_fd, &one, sizeof one);
}

void plat_queue_post_input(PlatThreadQueue* queue, const PlatMsg& msg)
{
    queue->input.push_back(PlatInputMsg{msg, queue->posting_extra});
    std::lock_guard<std::mutex> lock(queue->mutex);
    note_arrival(queue, kind_bits(msg.message));
}

void plat_queue_paint_changed(PlatThreadQueue* queue, int delta)
{
    queue->paint_count += delta;
    if (delta > 0) {
        std::lock_guard<std::mutex> lock(queue->mutex);
        note_arrival(queue, PLAT_QS_PAINT);
    }
}

void plat_queue_forget_window(PlatThreadQueue* queue, PlatHwnd hwnd)
{
    auto for_window = [hwnd](const PlatMsg& msg) { return msg.hwnd == hwnd; };
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->posted.remove_if(for_window);
    }
    queue->own_posted.remove_if(for_window);
    queue->input.erase(std::remove_if(queue->input.begin(), queue->input.end(), for_window), queue->input.end());
    queue->timers.erase(std::remove_if(queue->timers.begin(), queue->timers.end(),
                                       [hwnd](const PlatTimer& timer) { return timer.hwnd == hwnd; }),
                        queue->timers.end());
}

void plat_queue_deliver_sent(PlatThreadQueue* queue)
{
    (void)deliver_sent_then(queue, [] { return false; });
}

int32_t plat_get_message_w(PlatMsg* msg, PlatHwnd hwnd, uint32_t first, uint32_t last)
{
    if (hwnd && hwnd != THREAD_ONLY && !plat_window_checked(hwnd))
        return -1;
    PlatThreadQueue* queue = current_queue();
    while (!peek_once(queue, msg, hwnd, first, last, PLAT_PM_REMOVE)) {
        wait_for_anything(queue);
        // A filter window destroyed meanwhile would wait for ever.
        if (hwnd && hwnd != THREAD_ONLY && !plat_window_checked(hwnd))
            return -1;
    }
    queue->last_message = *msg;
    queue->last_extra = queue->peeked_extra;
    return msg->message == PLAT_WM_QUIT ? 0 : 1;
}

int32_t plat_peek_message_w(PlatMsg* msg, PlatHwnd hwnd, uint32_t first, uint32_t last, uint32_t remove)
{
    if (hwnd && hwnd != THREAD_ONLY && !plat_window_checked(hwnd))
        return 0;
    PlatThreadQueue* queue = plat_queue_current();
    if (!peek_once(queue, msg, hwnd, first, last, remove))
        return 0;
    queue->last_message = *msg;
    queue->last_extra = queue->peeked_extra;
    return 1;
}

int32_t plat_wait_message()
{
    PlatThreadQueue* queue = plat_queue_current();
    for (;;) {
        plat_queue_deliver_sent(queue);
        pump(queue);
        check_timers(queue, plat_monotonic_ms());
        if (take_changed(queue, PLAT_QS_ALLINPUT))
            return 1;
        wait_for_anything(queue);
    }
}

int32_t plat_watch_descriptor(int fd, PlatWatchFn function, void* data)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (fd < 0 || !function)
        return 0;
    for (const PlatThreadQueue::Watch& watch : queue->watches)
        if (watch.fd == fd)
            return 0;
    queue->watches.push_back(PlatThreadQueue::Watch{fd, function, data});
    if (queue->input_fd != -1) {
        epoll_event events = {};
        events.events = EPOLLIN;
        events.data.fd = fd;
        // Already there when the descriptor was watched before.
        (void)epoll_ctl(queue->input_fd, EPOLL_CTL_ADD, fd, &events);
    }
    return 1;
}

int32_t plat_unwatch_descriptor(int fd)
{
    PlatThreadQueue* queue = plat_queue_current();
    for (auto it = queue->watches.begin(); it != queue->watches.end(); ++it) {
        if (it->fd != fd)
            continue;
        queue->watches.erase(it);
        if (queue->input_fd != -1)
            (void)epoll_ctl(queue->input_fd, EPOLL_CTL_DEL, fd, nullptr);
        return 1;
    }
    return 0;
}

int32_t plat_post_message_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    // The message carries the poster's pointer position: another thread's
    // is that thread's own. Taken before the lock, as making the queue
    // takes the lock too.
    PlatThreadQueue* poster = current_queue();
    PlatMsg msg{hwnd, message, wparam, lparam, 0, poster->pointer};
    if (!hwnd)
        return post_to_own_queue(poster, msg);
    // Only this thread can destroy a window of its own: the window and its
    // queue stay without the handles' lock.
    if (PlatWindow* own = plat_window_from_handle(hwnd); own && own->queue == poster)
        return post_to_own_queue(poster, msg);
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window) {
        plat_set_last_error(PLAT_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!window->queue) {
        // The desktop window belongs to no thread.
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return 0;
    }
    return post_to_queue(window->queue, msg);
}

int32_t plat_post_thread_message_w(uint32_t thread_id, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    PlatThreadQueue* target = plat_queue_of_thread(thread_id);
    if (!target) {
        plat_set_last_error(PLAT_ERROR_INVALID_THREAD_ID);
        return 0;
    }
    return post_to_queue(target, PlatMsg{nullptr, message, wparam, lparam, 0, {}});
}

PlatLresult plat_send_message_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    PlatThreadQueue* queue = plat_queue_current();
    if (window->queue == queue)
        return plat_window_call(window, message, wparam, lparam);
    PlatSentMessage sent{hwnd, message, wparam, lparam, false};
    sent.sender = queue;
    if (!queue_sent(hwnd, &sent)) {
        plat_set_last_error(PLAT_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (sent.done)
                return sent.result;
        }
        // Messages sent to us meanwhile run now, so two threads sending to
        // each other do not deadlock.
        plat_queue_deliver_sent(queue);
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (sent.done)
                return sent.result;
        }
        pollfd fd{queue->wake_fd, POLLIN, 0};
        poll(&fd, 1, -1);
        uint64_t drained;
        while (read(queue->wake_fd, &drained, sizeof drained) > 0) {
        }
    }
}

int32_t plat_send_notify_message_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (reinterpret_cast<uintptr_t>(hwnd) == 0xFFFF) {
        for (PlatHwnd top : plat_top_level_windows())
            plat_send_notify_message_w(top, message, wparam, lparam);
        return 1;
    }
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    if (window->queue == plat_queue_current()) {
        plat_window_call(window, message, wparam, lparam);
        return 1;
    }
    auto* sent = new PlatSentMessage{hwnd, message, wparam, lparam, true};
    if (!queue_sent(hwnd, sent)) {
        delete sent;
        plat_set_last_error(PLAT_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return 1;
}

void plat_post_quit_message(int32_t exit_code)
{
    PlatThreadQueue* queue = plat_queue_current();
    queue->quit_pending = true;
    queue->quit_code = exit_code;
    std::lock_guard<std::mutex> lock(queue->mutex);
    note_arrival(queue, PLAT_QS_POSTMESSAGE | PLAT_QS_ALLPOSTMESSAGE);
}

int32_t plat_in_send_message()
{
    return plat_queue_current()->in_send > 0 ? 1 : 0;
}

uint32_t plat_get_queue_status(uint32_t flags)
{
    PlatThreadQueue* queue = plat_queue_current();
    pump(queue);
    check_timers(queue, plat_monotonic_ms());
    const uint32_t present = present_bits(queue) & flags;
    const uint32_t changed = take_changed(queue, flags);
    return (present << 16) | changed;
}

uint32_t plat_msg_wait_for_multiple_objects_ex(uint32_t count, PlatWaitable* const* handles, uint32_t milliseconds,
                                               uint32_t wake_mask, uint32_t flags)
{
    if (count > PLAT_MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_WAIT_FAILED;
    }
    PlatEvent* events[PLAT_MAXIMUM_WAIT_OBJECTS];
    for (uint32_t i = 0; i < count; ++i) {
        events[i] = plat_waitable_event(handles[i]);
        if (!events[i]) {
            // Mutexes cannot wake a descriptor wait; only events are taken.
            plat_set_last_error(handles[i] ? PLAT_ERROR_INVALID_PARAMETER : PLAT_ERROR_INVALID_HANDLE);
            return PLAT_WAIT_FAILED;
        }
    }
    PlatThreadQueue* queue = plat_queue_current();
    uint32_t watched = 0;
    for (; watched < count; ++watched) {
        if (!plat_event_watch(events[watched], queue->wake_fd))
            break;
    }
    uint32_t result = PLAT_WAIT_FAILED;
    if (watched < count) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_QUOTA);
    } else {
        const bool wait_all = (flags & PLAT_MWMO_WAITALL) != 0;
        const uint64_t start = plat_monotonic_ms();
        for (;;) {
            pump(queue);
            const uint64_t now = plat_monotonic_ms();
            check_timers(queue, now);
            plat_input_check_hover(queue, now);
            uint32_t input;
            if (flags & PLAT_MWMO_INPUTAVAILABLE) {
                input = present_bits(queue) & wake_mask;
                if (!input)
                    take_changed(queue, wake_mask);
            } else {
                input = take_changed(queue, wake_mask);
            }
            if (wait_all) {
                bool all = input != 0;
                for (uint32_t i = 0; all && i < count; ++i)
                    all = plat_event_is_set(events[i]);
                if (all) {
                    for (uint32_t i = 0; i < count; ++i)
                        (void)plat_event_wait(events[i], 0);
                    result = PLAT_WAIT_OBJECT_0;
                    break;
                }
            } else {
                uint32_t signalled = count;
                for (uint32_t i = 0; i < count && signalled == count; ++i)
                    if (plat_event_wait(events[i], 0) == PLAT_WAIT_OBJECT_0)
                        signalled = i;
                if (signalled < count) {
                    result = PLAT_WAIT_OBJECT_0 + signalled;
                    break;
                }
                if (input) {
                    result = PLAT_WAIT_OBJECT_0 + count;
                    break;
                }
            }
            uint32_t left = PLAT_INFINITE;
            if (milliseconds != PLAT_INFINITE) {
                const uint64_t elapsed = now - start;
                if (elapsed >= milliseconds) {
                    result = PLAT_WAIT_TIMEOUT;
                    break;
                }
                left = static_cast<uint32_t>(milliseconds - elapsed);
            }
            if (wake_mask & (PLAT_QS_TIMER | PLAT_QS_MOUSE))
                left = std::min(left, time_to_next_timer(queue, now));
            sleep_on_queue(queue, left);
        }
    }
    for (uint32_t i = 0; i < watched; ++i)
        plat_event_unwatch(events[i], queue->wake_fd);
    return result;
}

uint32_t plat_msg_wait_for_multiple_objects(uint32_t count, PlatWaitable* const* handles, int32_t wait_all,
                                            uint32_t milliseconds, uint32_t wake_mask)
{
    return plat_msg_wait_for_multiple_objects_ex(count, handles, milliseconds, wake_mask,
                                                 wait_all ? PLAT_MWMO_WAITALL : 0);
}

PlatLresult plat_dispatch_message_w(const PlatMsg* msg)
{
    if (!msg)
        return 0;
    PlatThreadQueue* queue = plat_queue_current();
    if ((msg->message == PLAT_WM_TIMER || msg->message == PLAT_WM_SYSTIMER) && msg->lparam) {
        // Only a procedure of a live timer is called: lParam came from the
        // caller and may be anything.
        PlatTimerProc proc = nullptr;
        for (const PlatTimer& timer : queue->timers) {
            if (timer.hwnd == msg->hwnd && timer.id == msg->wparam &&
                reinterpret_cast<PlatLparam>(timer.proc) == msg->lparam)
                proc = timer.proc;
        }
        // Called outside the walk: the procedure may set or kill timers.
        if (proc)
            proc(msg->hwnd, msg->message, msg->wparam, plat_get_tick_count());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    PlatWindow* window = plat_window_checked(msg->hwnd);
    if (!window || window->queue != queue)
        return 0;
    return plat_window_call(window, msg->message, msg->wparam, msg->lparam);
}

uint32_t plat_get_message_pos()
{
    const PlatMsg& msg = plat_queue_current()->last_message;
    return (static_cast<uint32_t>(msg.pt.x) & 0xFFFF) | (static_cast<uint32_t>(msg.pt.y) << 16);
}

int32_t plat_get_message_time()
{
    return static_cast<int32_t>(plat_queue_current()->last_message.time);
}

PlatLparam plat_get_message_extra_info()
{
    return plat_queue_current()->last_extra;
}

uintptr_t plat_set_timer(PlatHwnd hwnd, uintptr_t id, uint32_t milliseconds, PlatTimerProc proc)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (hwnd) {
        PlatWindow* window = plat_window_checked(hwnd);
        if (!window)
            return 0;
        if (window->queue != queue) {
            plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    const uint32_t interval = std::clamp(milliseconds, PLAT_USER_TIMER_MINIMUM, PLAT_USER_TIMER_MAXIMUM);
    const uint64_t due = plat_monotonic_ms() + interval;
    auto existing = std::find_if(queue->timers.begin(), queue->timers.end(), [&](const PlatTimer& timer) {
        return timer.hwnd == hwnd && timer.id == id && (hwnd || id);
    });
    if (existing != queue->timers.end()) {
        existing->interval = interval;
        existing->due = due;
        existing->proc = proc;
        existing->expired = false;
        return hwnd ? id : existing->id;
    }
    if (!hwnd) {
        // A new thread timer gets an id no other thread timer has.
        do {
            id = ++queue->next_thread_timer_id;
            if (id == 0)
                id = queue->next_thread_timer_id = 0x8000;
        } while (std::any_of(queue->timers.begin(), queue->timers.end(),
                             [&](const PlatTimer& timer) { return !timer.hwnd && timer.id == id; }));
    }
    queue->timers.push_back(PlatTimer{hwnd, id, interval, due, proc, false});
    return hwnd ? (id ? id : 1) : id;
}

int32_t plat_kill_timer(PlatHwnd hwnd, uintptr_t id)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (hwnd && !plat_window_checked(hwnd))
        return 0;
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const PlatTimer& timer) { return timer.hwnd == hwnd && timer.id == id; });
    if (it == queue->timers.end()) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    queue->timers.erase(it);
    return 1;
}
