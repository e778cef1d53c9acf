// UI timers: a function called on the main thread after a number of
// milliseconds and again every period while it answers non-zero. The
// portable layer keeps the timer records in a list sorted by address and
// decides what runs; a driver of five operations per display kind does the
// platform's part (on the Windows row a window-system timer on the hidden
// application window, identified by the record's address). While a trail
// file plays back timers are recorded but not started; the trail player
// starts them when the file ends. Main thread only, no locks; callbacks may
// start and end timers, their own included.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/database/queries/plat_queries.h"

// State bits of a timer record.
enum : uint32_t {
    UI_TIMER_STARTED = 0x1,     // the driver accepted the timer
    UI_TIMER_ARMED = 0x2,       // the native timer repeats by itself
    UI_TIMER_APPLICATION = 0x4, // traced, and run inside a callback-values frame
};

// A timer record; its address is the timer handle callers keep.
struct ui_timer {
    uint64_t native_id;    // what the window system answered, 0 when no native timer runs
    uint32_t state;        // bits 8-31 the running id, bits 0-2 the state bits
    int32_t duration;      // period in ms, above 0
    UiTimerFn* callback;   // non-zero keeps the timer, 0 ends it; null once removed
    intptr_t value1;
    intptr_t value2;
};

struct ui_time_value {
    int32_t seconds;
    int32_t microseconds;
};

// The driver: one row per display kind.
struct ui_timer_driver {
    int (*init)();
    int (*close)();
    int (*set)(ui_timer* timer);
    int (*kill)(ui_timer* timer);
    int (*get_time)(ui_time_value* now);
};

// The row of a display kind; kinds without a row of their own get the
// refusing row of kinds 1 and 3.
[[nodiscard]] const ui_timer_driver* _ui_timer_driver(int32_t display_kind);

// ---- The portable layer --------------------------------------------------------
// Reads the trace switch, then the driver's init: 0, or -1.
int _ui_timer_init();
// The previous trace flag.
int32_t _ui_timer_set_trace(int32_t on);
// Sets the running id the next timer takes (its low 24 bits), so that a
// test reaches the id's wrap without starting sixteen million timers. For
// tests only: the product counts from 0.
void _ui_timer_set_next_running_id_for_tests(uint32_t id);
// Removes every timer (last first), frees the list, then the driver's close.
int _ui_timer_close();
// A toolkit timer, or null after a report.
[[nodiscard]] ui_timer* _ui_timer_start(int32_t duration, UiTimerFn* callback, intptr_t value1, intptr_t value2);
// An application timer (traced, run in a callback-values frame), or null.
[[nodiscard]] ui_timer* _ui_timer_start_appl(int32_t duration, UiTimerFn* callback, intptr_t value1,
                                            intptr_t value2);
[[nodiscard]] ui_timer* _ui_timer_set(uint32_t flags, int32_t duration, UiTimerFn* callback, intptr_t value1,
                                      intptr_t value2);
// Ends a timer: 0 for a handle not in the list; -1 after a report for null.
int _ui_timer_kill(ui_timer* timer);
// Starts the native timers of the records not started: 0, -1 while a trail
// still plays back.
int _ui_timer_restart_timers();
// The time as {seconds, microseconds}: the driver's, else the time of day.
int _ui_timer_get_time(ui_time_value* now);
// One tick of a timer: 1 while it lives, 0 when it ended or is unknown.
int _ui_timer_dispatch(ui_timer* timer);

// The list operations.
int32_t _ui_timer_list_insert(ui_timer* timer);
[[nodiscard]] int32_t _ui_timer_list_find(const ui_timer* timer);
int _ui_timer_list_remove(int32_t index);

// ---- The Windows driver ------------------------------------------------------------
int _uint_timer_init();
int _uint_timer_set(ui_timer* timer);
int _uint_timer_kill(ui_timer* timer);
int _uint_timer_get_time(ui_time_value* now);
// WM_TIMER of the application window: identifiers of 0x10000 and more are
// toolkit timers (dispatched, 0); smaller ones go to the default procedure.
intptr_t _uint_timer_wnd_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
