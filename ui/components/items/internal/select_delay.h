// The Select that the selecting kinds (List, Table) deliver after their
// SelectDelay: one toolkit timer per component, held in the kind's timer
// attribute, whose expiry fires Select; any other action of the component
// delivers a pending Select first. The kinds also remember which queued
// Selects they fired themselves, each with the _Closing it set, so that
// their pre-callback marks only the others (pushed by the application,
// say) as closing. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

namespace comp {

// Fires Select now, as the component's own: its pre-callback keeps the
// _Closing the component gave it. The kernel's answer.
int fire_own_select(db_handle component);
// For the pre-callback of Select: true (and forgotten) when the Select
// being delivered is one the component fired as its own.
[[nodiscard]] bool take_own_select(db_handle component);
// Stops the pending delayed Select: true when there was one.
bool stop_pending_select(db_handle component, int32_t timer_attribute);
// Fires Select after SelectDelay milliseconds (the system double-click time
// when negative), at once when that is 0; a Select already pending is
// dropped for the new one. The kernel's answer when Select fired now, else 0.
int fire_select_after_delay(db_handle component, int32_t timer_attribute);
// A component going away: its pending Select and remembered own Selects go.
void forget_selects(db_handle component, int32_t timer_attribute);

} // namespace comp
