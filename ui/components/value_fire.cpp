// This module implements the steps the value kinds share: their one-shot
// timers kept in pointer attributes, the firing of actions around a blocked
// dialog, and the Update held back by an update delay.
#include "ui/components/internal/value_internal.h"

#include "ui/components/internal/comp_attrs.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_timer.h"

namespace value {

namespace {

// The one answer of _ui_dlg_can_get_user_input that makes fire_action push the action instead of
// firing it; other answers fire at once.
constexpr int32_t BLOCKED = 2;

// The attribute is cleared before the handler runs. A handler that calls start_timer again would
// otherwise have its new pointer overwritten with null. The kind is passed by address, so it has
// to outlive the timer.
int timer_expired(intptr_t component, intptr_t kind_address)
{
    const auto* kind = reinterpret_cast<const timer_kind*>(kind_address);
    const auto owner = static_cast<db_handle>(component);
    (void)_ui_attr_modify_ptr(owner, kind->attribute, nullptr);
    kind->expired(owner);
    return 0;
}

// The expiry of a held-back Update (the attribute that held the timer in
// the second value).
int update_expired(intptr_t component, intptr_t attribute)
{
    const auto owner = static_cast<db_handle>(component);
    (void)_ui_attr_modify_ptr(owner, static_cast<int32_t>(attribute), nullptr);
    fire_action(owner, UI_ACTION_UPDATE);
    return 0;
}

} // namespace

ui_timer* timer_of(db_handle component, int32_t attribute)
{
    return static_cast<ui_timer*>(comp::ptr_or_null(component, attribute));
}

// The attribute is emptied before the timer is killed, so it does not point to a dead timer at any
// moment. Without a timer nothing happens.
void kill_timer(db_handle component, int32_t attribute)
{
    if (ui_timer* timer = timer_of(component, attribute)) {
        (void)_ui_attr_modify_ptr(component, attribute, nullptr);
        (void)_ui_timer_kill(timer);
    }
}

// A duration of 0 or below returns false and leaves the attribute as it was. A timer that is
// already held is not killed here, so a caller that may have one running calls kill_timer first.
// When the start fails, null is stored and false returned.
bool start_timer(db_handle component, const timer_kind& kind, int32_t duration)
{
    if (duration <= 0)
        return false;
    ui_timer* timer = _ui_timer_start(duration, timer_expired, static_cast<intptr_t>(component),
                                      reinterpret_cast<intptr_t>(&kind));
    (void)_ui_attr_modify_ptr(component, kind.attribute, timer);
    return timer != nullptr;
}

void fire_action(db_handle component, int32_t action)
{
    if (_ui_dlg_can_get_user_input(component) == BLOCKED)
        (void)_ui_krn_push_action_simple(component, action);
    else
        (void)_ui_krn_fire_action(component, action);
}

void fire_if_bound(db_handle component, int32_t action)
{
    if (_ui_krn_action_or_command_is_set(component, action) == 1)
        fire_action(component, action);
}

// True means that the Update is held back by a running timer; false means that nothing is left
// waiting here.
bool fire_update(db_handle component, int32_t code, int32_t timer_attribute)
{
    switch (code) {
    case FIRE_RELEASE:
    case UI_ACTION_UPDATE:
        // A waiting Update is fired early and its timer killed, so it does not come a second time.
        // With no timer, FIRE_RELEASE does nothing while UI_ACTION_UPDATE still fires once.
        if (timer_of(component, timer_attribute) != nullptr) {
            kill_timer(component, timer_attribute);
            fire_action(component, UI_ACTION_UPDATE);
        } else if (code == UI_ACTION_UPDATE) {
            fire_action(component, UI_ACTION_UPDATE);
        }
        return false;
    case FIRE_DELAYED:
    case FIRE_DELAYED_KEY: {
        // Each delayed call restarts the wait: with a delay of 300, calls at 0 and 200 give a
        // single Update at 500.
        kill_timer(component, timer_attribute);
        // A negative delay stands for the double-click time, and 0 fires without waiting.
        int32_t delay = comp::int_or(component, comp::ATTR_UPDATE_DELAY, 0);
        if (delay < 0)
            delay = _ui_get_double_click_time();
        if (delay <= 0) {
            fire_action(component, UI_ACTION_UPDATE);
            return false;
        }
        ui_timer* timer = _ui_timer_start(delay, update_expired, static_cast<intptr_t>(component), timer_attribute);
        (void)_ui_attr_modify_ptr(component, timer_attribute, timer);
        // With no timer to bring it later, the Update is fired now rather than lost.
        if (timer == nullptr) {
            fire_action(component, UI_ACTION_UPDATE);
            return false;
        }
        return true;
    }
    // Another action first releases a waiting Update, so handlers see the Update before the action
    // that followed it. The inner call ends in the FIRE_RELEASE case and goes no deeper.
    default:
        (void)fire_update(component, FIRE_RELEASE, timer_attribute);
        fire_action(component, code);
        return false;
    }
}

} // namespace value
