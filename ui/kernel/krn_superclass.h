// The superclass of every component class: the defaults a class starts
// from before its kind fills its own methods, the class initialisation
// every class runs, and the generic operations every class supports.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_actions.h"

inline constexpr int32_t SUPERCLASS_OPERATION_COUNT = 74;

// Fills the three tables with the superclass defaults and adds the 74
// generic operations to the class being registered. 0.
int superclass_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
// A copy of the class key (values and sub-keys) under owner as the new key
// name; DB_HANDLE_ERROR after a report.
[[nodiscard]] db_handle superclass_create_sub_component(db_handle owner, const char* name, db_handle class_key,
                                                        uint16_t keyclass);
// The attributes, trail actions, dependencies and operations every class
// gets from the optional attributes it holds. 0, or -1 when the defaults
// cannot be added.
int superclass_class_init(db_handle class_key, int32_t class_id);
// The generic level's inquire, modify and destroy (the modify without hooks
// of its own), each failure of the first two reported. 0, or -1.
int superclass_inquire(db_handle component, int32_t attribute, void* value, int32_t* count);
int superclass_modify(db_handle component, int32_t attribute, const void* value, int32_t count);
int superclass_destroy(db_handle component);
// Store the superclass's instance-slot defaults into methods: those over
// the platform parts and trail data, and those over focus, callbacks,
// geometry and the timer list.
void superclass_fill_instance_slots(ui_krn_inst_methods* methods);
void superclass_fill_callback_slots(ui_krn_inst_methods* methods);
// Draws the background under a child: the component's BackgroundColor
// (a device without one: the window colour) over area less leave_out,
// within the context's clip; without a colour the request goes on to the
// parent with the offset. The fill's result.
int superclass_parent_draw_background(db_handle component, db_handle child, const ui_rect* area,
                                      const ui_rect* leave_out, const ui_point* offset, ui_gfx* gfx);
// Makes a component without a view count as realised: its _ClassParts
// points at one process-wide placeholder object. 0, or -1.
int superclass_placeholder_parts(db_handle component);
// ---- Timers, trail actions and queued application callbacks ------------------
// One entry of a component's _TimerTrailList (an array of entry addresses;
// application callbacks at the front, timers and trail actions appended).
// The list owns its entries and their names.
enum : int16_t {
    UI_ENTRY_APPLICATION = 1,
    UI_ENTRY_TIMER = 2,
    UI_ENTRY_TRAIL = 3,
};
enum : uint8_t {
    UI_ENTRY_TRAIL_OUTPUT = 0x1, // a timer whose ticks go to the trail
    UI_ENTRY_ACTION_TIMER = 0x2, // a timer that runs its function as a queued application action
};
struct ui_timer_trail_entry {
    int16_t kind;
    uint8_t flags;
    char* name;                    // own copy; null for application callbacks
    void* native;                  // the platform timer, or the timer entry an application callback stands for
    KrnActionCallbackFn* function; // called as function(data1, data2)
    intptr_t data1;
    intptr_t data2;
    int32_t sequence;              // a timer's number, copied into its application callbacks
};

// The n-th entry (0 the first met) of the kind, and of the name when given,
// walking from the last entry to the first; its index in *index (-1 when
// none) when index is given.
[[nodiscard]] ui_timer_trail_entry* superclass_find_timer_trail_entry(db_handle component, int16_t kind,
                                                                      const char* name, int32_t n, int32_t* index);
// 1 when entry is still on the component's list with that sequence.
[[nodiscard]] int superclass_timer_trail_entry_valid(db_handle component, const ui_timer_trail_entry* entry,
                                                     int32_t sequence);
// Puts a new entry on the list: application callbacks at the front, the
// others at the end. 0, or -1 (the entry is then the caller's).
int superclass_add_timer_trail_entry(db_handle component, ui_timer_trail_entry* entry);
// Takes the entry at index off the list (the caller frees it).
int superclass_remove_timer_trail_entry(db_handle component, int32_t index);
// Frees an entry and its name.
void superclass_free_timer_trail_entry(ui_timer_trail_entry* entry);
// The next timer number (the counter then goes up by one).
[[nodiscard]] int32_t superclass_next_timer_sequence();
// Calls an entry's function, bracketed by the callback trace when it is on.
int superclass_call_callback(const char* kind_word, const ui_timer_trail_entry* entry);
// Runs a timer; a timer whose function answers 0 ends (UI_kill_timer_Op).
int superclass_run_timer(db_handle component, ui_timer_trail_entry* entry, int from_platform);
// The Timer action's callback and the platform timer's function (data: the
// component; extra: the timer entry, or 0 during trail playback).
int superclass_timer(intptr_t component, intptr_t entry);
// The Trail action's callback during playback (data: the component).
int superclass_trail(intptr_t component, intptr_t extra);
// The callback of the private application action (data: the component).
int superclass_application(intptr_t component, intptr_t extra);

// The do_operation slot of every class: the generic operations, the
// introspection operations and the defaults of the private operations;
// "Unsupported operation %d, for component: %s" and -1 for any other.
int superclass_do_operation(db_handle component, int32_t operation, void* arguments);

// The generic operations, ascending by id.
[[nodiscard]] const int32_t* superclass_operations();
