// What the value kinds (ScrollBar, Slider, ProgressBar, ThumbWheel) share:
// the timers they keep in pointer attributes, the firing of an action now
// or, while the component's dialog is blocked, through the queue, and the
// Update held back by an update delay. Main thread only; a timer belongs to
// the component whose attribute holds it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"

struct ui_timer;

namespace value {

// Codes of fire_update besides an action id: release a held-back Update,
// and hold one back by the component's UpdateDelay.
enum : int32_t {
    FIRE_RELEASE = 0,
    FIRE_DELAYED = 128,
    FIRE_DELAYED_KEY = 129,
};

// The timer a pointer attribute holds (null: none running).
[[nodiscard]] ui_timer* timer_of(db_handle component, int32_t attribute);
// Kills the timer the attribute holds and clears it.
void kill_timer(db_handle component, int32_t attribute);
// A one-shot timer of a kind: the attribute that holds it and what its
// expiry does, called once the attribute is cleared.
using ExpiryFn = void(db_handle component);
struct timer_kind {
    int32_t attribute;
    ExpiryFn* expired;
};
// Starts the kind's timer and keeps it in its attribute; false when none
// could start (a duration of 0 or below).
bool start_timer(db_handle component, const timer_kind& kind, int32_t duration);

// Fires now, or queues the action while the component's dialog is blocked.
void fire_action(db_handle component, int32_t action);
// The same, only when the action has callbacks or a command.
void fire_if_bound(db_handle component, int32_t action);

// Fires Update by code: FIRE_RELEASE fires a held-back Update (the timer in
// timer_attribute running) at once; UI_ACTION_UPDATE does that or else fires
// one; FIRE_DELAYED and FIRE_DELAYED_KEY hold one back by UpdateDelay (the
// double-click time when that is below 0), or fire it at once when the
// delay is 0 or less: true when a timer now holds it. Any other action
// releases a held-back Update first and then fires.
bool fire_update(db_handle component, int32_t code, int32_t timer_attribute);

// ---- Steps of the value kinds' models ----------------------------------------------------------
// The refusal of a MinInteger or MaxInteger outside low to high, or equal
// to the other end: -1 after the report under the caller's name, else 0.
int refuse_bound(db_handle component, int32_t attribute, int32_t wanted, const char* caller, int32_t low,
                 int32_t high);
// UI_set_font_Op (font name, style, size): refused once managed with the
// kind's name in the report (-1), else the font recomputed (0).
int set_font(db_handle component, const ui_attr_slot* arguments, const char* kind);
// The Cursor image loaded, when one is named.
void load_cursor(db_handle component);
// The Cursor image released, when one is named.
void release_cursor(db_handle component);
// A value of unset becomes MinInteger, or 0 for the default range -32768
// to 32767: the value to store, or unset when it stays.
[[nodiscard]] int32_t first_value(db_handle component, int32_t unset);
// Visible or Mapped changed on a managed component whose other flag is
// off: the parent is told of the resize.
void visibility_reaction(db_handle component, int32_t attribute);

// ---- Class and life steps of the value kinds ------------------------------------------------------
// Orientation, Length and the four font attributes: what a value kind
// fixes once it is managed.
[[nodiscard]] bool fixed_once_managed(int32_t attribute);
// The instance set-up of a value kind: its style id and its font. 0.
int setup_instance(db_handle parent, db_handle component, const char* name);
// The average character width and the height of the component's font (0
// for what it cannot measure).
struct font_metrics {
    int32_t char_width;
    int32_t height;
};
[[nodiscard]] font_metrics metrics_of(db_handle component);
// The trail of a kind whose Update and Disarm lines carry Integer: those
// two class actions registered, and its trail actions (count of them) set.
// 0, or -1 after "%s: Failed to create class record" under caller.
int register_integer_trail(const char* caller, db_handle class_key, int32_t class_id, const int32_t* actions,
                           int32_t count);
// The end of a value kind: unrealized through its own step, the Cursor
// image released, the generic destroy. The generic destroy's result.
int destroy(db_handle component, int (*unrealize)(db_handle component));
// Drops the platform level through the row's destroy slot, when the
// component has one. The slot's result, 0 when unrealized.
template <typename Slot>
int unrealize(db_handle component, Slot* destroy_slot)
{
    if (!comp::is_realized(component))
        return 0;
    return comp::drop_platform_level(component, destroy_slot);
}
// Makes the platform level through the row's create slot when the
// component has none yet: 0, or -1 when that fails.
template <typename Slot>
int realize(db_handle component, Slot* create_slot)
{
    if (comp::is_realized(component))
        return 0;
    return comp::call_row_slot(create_slot, _ui_krn_get_parent(component), component) == -1 ? -1 : 0;
}

} // namespace value
