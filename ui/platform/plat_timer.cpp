// UI timers: the portable list and dispatch, and the timer driver rows with
// the Windows driver over the application window's timers.
#include "ui/platform/plat_timer.h"

#include "coretools/services/ct_time.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_app.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr ui_hidden_name kTraceSwitch = ui_hide_name("UI_TRACE_TIMERS");

// The state word packs two things: bits 0-7 for the flags and the 24 bits above them for the
// running id. Id 5 with flags 0x4 gives 0x504, and shifting right by 8 gives 5 back.
constexpr uint32_t RUNNING_ID_MASK = 0xFFFFFF;
constexpr int RUNNING_ID_SHIFT = 8;
// Identifiers below this belong to other code: no record lives there.
constexpr uintptr_t FIRST_TOOLKIT_ID = 0x10000;

// Sorted by address and created by the first insert. The list owns its records:
// _ui_timer_list_remove frees each one as it takes it out.
ui_timer** s_timers = nullptr;
int32_t s_trace = 0;
uint32_t s_next_running_id = 0;

uint32_t running_id(const ui_timer* timer)
{
    return timer->state >> RUNNING_ID_SHIFT;
}

// Single stepping counts as playing, so timers set during it are only recorded as well.
bool trail_plays()
{
    return _ui_krn_trail_is_playing() != 0 || _ui_trail_single_step_active() != 0;
}

// The row is looked up again on each call and kept nowhere, so an operation goes to the driver of
// the display kind in force at that moment.
const ui_timer_driver& driver()
{
    return *_ui_timer_driver(_ui_get_display_kind());
}

// ---- Driver rows ------------------------------------------------------------------

int answer_zero()
{
    return 0;
}
int answer_failure()
{
    return -1;
}
int timer_answer_zero(ui_timer*)
{
    return 0;
}
int timer_answer_failure(ui_timer*)
{
    return -1;
}
int time_answer_failure(ui_time_value*)
{
    return -1;
}

// Starting and closing succeed without graphics, but set refuses, so _ui_timer_set answers null.
// The failing get_time sends _ui_timer_get_time to the time of day.
const ui_timer_driver kNoGraphicsDriver = {answer_zero, answer_zero, timer_answer_failure, timer_answer_zero,
                                           time_answer_failure};
const ui_timer_driver kRefusingDriver = {answer_failure, answer_failure, timer_answer_failure,
                                         timer_answer_failure, time_answer_failure};
// Close has nothing to do here, because _ui_timer_close has already killed the started timers one
// by one.
const ui_timer_driver kWindowsDriver = {_uint_timer_init, answer_zero, _uint_timer_set, _uint_timer_kill,
                                        _uint_timer_get_time};

} // namespace

const ui_timer_driver* _ui_timer_driver(int32_t display_kind)
{
    switch (display_kind) {
    case 0: return &kNoGraphicsDriver;
    case 2: return &kWindowsDriver;
    default: return &kRefusingDriver;
    }
}

// ---- The portable layer --------------------------------------------------------

int _ui_timer_init()
{
    // Only the first letter counts: "true" and "T" switch tracing on, while "1", "yes" or an unset
    // variable switch it off, whatever the flag was before.
    const char* value = _ui_getenv_hidden(kTraceSwitch);
    (void)_ui_timer_set_trace(value != nullptr && (value[0] == 'T' || value[0] == 't') ? 1 : 0);
    return driver().init();
}

int32_t _ui_timer_set_trace(int32_t on)
{
    const int32_t previous = s_trace;
    s_trace = on ? 1 : 0;
    return previous;
}

void _ui_timer_set_next_running_id_for_tests(uint32_t id)
{
    s_next_running_id = id & RUNNING_ID_MASK;
}

int _ui_timer_close()
{
    // Going backwards keeps the remaining indexes valid while entries are taken out, and the
    // driver is closed only after each started timer has been killed through it.
    for (int32_t i = xar_count(&s_timers) - 1; i >= 0; --i)
        (void)_ui_timer_list_remove(i);
    xar_free(&s_timers);
    return driver().close();
}

ui_timer* _ui_timer_start(int32_t duration, UiTimerFn* callback, intptr_t value1, intptr_t value2)
{
    return _ui_timer_set(0, duration, callback, value1, value2);
}

ui_timer* _ui_timer_start_appl(int32_t duration, UiTimerFn* callback, intptr_t value1, intptr_t value2)
{
    return _ui_timer_set(UI_TIMER_APPLICATION, duration, callback, value1, value2);
}

// Makes a record, asks the driver to start it and puts it in the list. The driver is asked before
// the insert, so a refusal only has to free the record.
ui_timer* _ui_timer_set(uint32_t flags, int32_t duration, UiTimerFn* callback, intptr_t value1, intptr_t value2)
{
    if (duration <= 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_timer_set: duration must be > 0");
        return nullptr;
    }
    if (callback == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_timer_set: function must not be NULL");
        return nullptr;
    }
    auto* timer = static_cast<ui_timer*>(getmem(sizeof(ui_timer)));
    if (timer == nullptr)
        return nullptr;
    // The flags must stay within the low 8 bits; a higher bit would change the running id.
    timer->state = (s_next_running_id << RUNNING_ID_SHIFT) | flags;
    // The id is used up even if the driver then refuses the timer. After 0xFFFFFF comes 0 again.
    s_next_running_id = (s_next_running_id + 1) & RUNNING_ID_MASK;
    timer->duration = duration;
    timer->callback = callback;
    timer->value1 = value1;
    timer->value2 = value2;
    // Without UI_TIMER_STARTED the record waits in the list until _ui_timer_restart_timers finds
    // it.
    if (trail_plays()) {
        uimsg_info(UIMSG_UI_INTERNAL, "Timer (id = %08x) will not be processed until end of trail file",
                   running_id(timer));
    } else {
        if (driver().set(timer) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to start timer\n", "_ui_timer_set");
            freemem(timer);
            return nullptr;
        }
        timer->state |= UI_TIMER_STARTED;
    }
    (void)_ui_timer_list_insert(timer);
    return timer;
}

// The answer for a listed timer is the driver's kill result, or 0 when the timer was never
// started. The record is freed in both cases, so the handle ends here even on -1.
int _ui_timer_kill(ui_timer* timer)
{
    if (timer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_timer_kill: timer_id must not be NULL");
        return -1;
    }
    const int32_t index = _ui_timer_list_find(timer);
    if (index < 0)
        return 0;
    return _ui_timer_list_remove(index);
}

int _ui_timer_restart_timers()
{
    if (trail_plays())
        return -1;
    const int32_t count = xar_count(&s_timers);
    for (int32_t i = 0; i < count; ++i) {
        ui_timer* timer = s_timers[i];
        if (timer->state & UI_TIMER_STARTED)
            continue;
        // A timer the driver refuses stays in the list without UI_TIMER_STARTED, so a later call
        // tries it again; the function still answers 0.
        if (driver().set(timer) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to restart timer (id = %08x)\n", "_ui_timer_restart_timers",
                        running_id(timer));
            continue;
        }
        uimsg_info(UIMSG_UI_INTERNAL, "Restarted timer (id = %08x)\n", running_id(timer));
        timer->state |= UI_TIMER_STARTED;
    }
    return 0;
}

// The two sources may count from different starting points, so times are for taking differences,
// not for reading as a date.
int _ui_timer_get_time(ui_time_value* now)
{
    if (now == nullptr)
        return -1;
    if (driver().get_time(now) != -1)
        return 0;
    ct_timeval day{};
    (void)ct_gettimeofday(&day);
    now->seconds = day.tv_sec;
    now->microseconds = day.tv_usec;
    return 0;
}

int _ui_timer_dispatch(ui_timer* timer)
{
    // The record is looked up before it is read: a timer ended while its
    // tick waited in the queue is no longer there to read.
    if (_ui_timer_list_find(timer) < 0 || timer->callback == nullptr)
        return 0;
    int result = 1;
    // While actions wait, this tick passes without the callback, the timer stays alive and the
    // answer is 1.
    if (!_ui_actions_waiting()) {
        const bool application = (timer->state & UI_TIMER_APPLICATION) != 0;
        // Both the id and the application flag are copied now, because the callback may end the
        // timer and free the record.
        const uint32_t id = running_id(timer);
        char* name = nullptr;
        if (application) {
            (void)_ui_krn_start_callback_values();
            // The name is allocated here and freed after the callback. The "Leaving" line depends
            // on the name and not on s_trace, so it matches its "Entering" line even if the
            // callback switches tracing.
            if (s_trace) {
                name = _ui_function_name(reinterpret_cast<const void*>(timer->callback));
                if (name != nullptr)
                    uimsg_info(UIMSG_APPLICATION, "Entering timer callback %s() for %08x\n", name, id);
            }
        }
        const int answer = timer->callback(timer->value1, timer->value2);
        if (application) {
            if (name != nullptr) {
                uimsg_info(UIMSG_APPLICATION, "Leaving timer callback %s() for %08x\n", name, id);
                freemem(name);
            }
            (void)_ui_krn_finish_callback_values();
        }
        // The callback may have added or removed timers, so the index is searched again and the
        // record is read only if it is found. If id 7 ticked and the same address now holds id 8,
        // the old timer counts as ended.
        const int32_t index = _ui_timer_list_find(timer);
        if (index < 0 || running_id(timer) != id) {
            // Ended by its own callback; the address may hold a new timer.
            result = 0;
        } else if (answer == 0) {
            // A native timer that does not repeat has already run out, so dropping the flag makes
            // the removal skip the driver's kill. A repeating one keeps the flag and is killed.
            if (!(timer->state & UI_TIMER_ARMED))
                timer->state &= ~UI_TIMER_STARTED;
            (void)_ui_timer_list_remove(index);
            result = 0;
        }
        if (application)
            (void)_ui_krn_seam_flush_pending();
        if (result == 0)
            return 0;
    }
    // A driver that does not mark its timers UI_TIMER_ARMED gives one tick per set, so the next
    // period has to be asked for here. The Windows driver sets that bit and is not asked again.
    if ((timer->state & (UI_TIMER_STARTED | UI_TIMER_ARMED)) == UI_TIMER_STARTED)
        (void)driver().set(timer);
    return result;
}

// Keeps the addresses in rising order, which lets _ui_timer_list_find stop at the first one that
// is not smaller.
int32_t _ui_timer_list_insert(ui_timer* timer)
{
    if (s_timers == nullptr)
        s_timers = static_cast<ui_timer**>(xar_alloc(0, sizeof(ui_timer*), 1));
    const int32_t count = xar_count(&s_timers);
    int32_t at = 0;
    while (at < count && s_timers[at] <= timer)
        ++at;
    (void)xar_insert(&s_timers, at, 1, &timer);
    return at;
}

// Compares addresses only and never reads the record, so it can be asked about a handle whose
// timer has been freed.
int32_t _ui_timer_list_find(const ui_timer* timer)
{
    const int32_t count = xar_count(&s_timers);
    int32_t at = 0;
    while (at < count && s_timers[at] < timer)
        ++at;
    return at < count && s_timers[at] == timer ? at : -1;
}

// The record leaves the list before the driver's kill, so a lookup no longer finds it from then
// on. The driver is asked only for started timers, the only ones whose native_id has been filled
// in.
int _ui_timer_list_remove(int32_t index)
{
    if (index < 0 || index >= xar_count(&s_timers))
        return 0;
    ui_timer* timer = s_timers[index];
    (void)xar_remove(&s_timers, index, 1, nullptr);
    timer->callback = nullptr;
    int result = 0;
    if (timer->state & UI_TIMER_STARTED)
        result = driver().kill(timer);
    freemem(timer);
    return result;
}

// ---- The Windows driver ------------------------------------------------------------

int _uint_timer_init()
{
    return uiplat::_uint_app_window_set_handler(PLAT_WM_TIMER, _uint_timer_wnd_proc);
}

int _uint_timer_set(ui_timer* timer)
{
    // The record's address serves as the timer identifier and comes back as wparam of WM_TIMER.
    // With no timer procedure given, the ticks arrive as messages at the window's handler.
    timer->native_id = plat_set_timer(uiplat::_uint_get_app_window(), reinterpret_cast<uintptr_t>(timer),
                                      static_cast<uint32_t>(timer->duration), nullptr);
    if (timer->native_id == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "_uint_timer_set: Failed to set timer (Error = %d)",
                    static_cast<int>(plat_get_last_error()));
        return -1;
    }
    timer->state |= UI_TIMER_ARMED;
    return 0;
}

int _uint_timer_kill(ui_timer* timer)
{
    const uint64_t id = timer->native_id;
    // Cleared before the native call, so a second kill of the same record answers -1 without
    // reaching the window system.
    timer->native_id = 0;
    if (id == 0 || id == ~uint64_t{0})
        return -1;
    const PlatHwnd window = uiplat::_uint_get_app_window();
    if (!plat_kill_timer(window, static_cast<uintptr_t>(id))) {
        uimsg_error(UIMSG_UI_INTERNAL, "_uint_timer_kill: Failed to kill timer (Error = %d)",
                    static_cast<int>(plat_get_last_error()));
        return -1;
    }
    // Ticks of this timer that already wait at the front of the queue go too.
    PlatMsg message{};
    // Each message is looked at before it is removed, so another timer's tick is not lost. The
    // loop stops at the first foreign tick; any of this timer's ticks behind it are turned away by
    // the lookup in _ui_timer_dispatch.
    while (plat_peek_message_w(&message, window, PLAT_WM_TIMER, PLAT_WM_TIMER,
                               PLAT_PM_NOREMOVE | PLAT_PM_QS_POSTMESSAGE) &&
           message.wparam == reinterpret_cast<uintptr_t>(timer))
        (void)plat_peek_message_w(&message, window, PLAT_WM_TIMER, PLAT_WM_TIMER,
                                  PLAT_PM_REMOVE | PLAT_PM_QS_POSTMESSAGE);
    return 0;
}

int _uint_timer_get_time(ui_time_value* now)
{
    // 12345 ms becomes 12 seconds and 345000 microseconds. The 32-bit count starts again from 0
    // after about 49.7 days, so a later time can be the smaller one.
    const uint32_t ms = plat_get_tick_count();
    now->seconds = static_cast<int32_t>(ms / 1000);
    now->microseconds = static_cast<int32_t>((ms % 1000) * 1000);
    return 0;
}

intptr_t _uint_timer_wnd_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // The message counts as handled even when the timer is no longer in the list, so the dispatch
    // answer is not used.
    if (wparam >= FIRST_TOOLKIT_ID) {
        (void)_ui_timer_dispatch(reinterpret_cast<ui_timer*>(wparam));
        return 0;
    }
    return plat_def_window_proc_w(static_cast<PlatHwnd>(window), message, wparam, lparam);
}
