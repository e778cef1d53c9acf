// This module implements the delayed Select the List and the Table share.
#include "ui/components/items/internal/select_delay.h"

#include <algorithm>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_timer.h"

namespace comp {

namespace {

// One entry per queued Select a component fired as its own.
std::vector<db_handle>& own_selects()
{
    static std::vector<db_handle> components;
    return components;
}

int select_timer_expired(intptr_t component, intptr_t timer_attribute)
{
    // The timer ends here; forgetting it first keeps the firing from
    // stopping it again.
    const auto owner = static_cast<db_handle>(component);
    if (db_is_key_handle(owner) != 1)
        return 0;
    (void)_ui_attr_modify_ptr(owner, static_cast<int32_t>(timer_attribute), nullptr);
    (void)fire_own_select(owner);
    return 0;
}

} // namespace

int fire_own_select(db_handle component)
{
    const int32_t queued = _ui_krn_count_queued_dialog_actions(component, UI_ACTION_SELECT);
    const auto notes = [component] { return std::count(own_selects().begin(), own_selects().end(), component); };
    const auto waiting = notes();
    own_selects().push_back(component);
    const int answer = _ui_krn_fire_action(component, UI_ACTION_SELECT);
    // The note waits for the pre-callback of this Select. The kernel may
    // have run it already (it took the note), queued the Select or its
    // command, or dropped it: a dropped Select's note would mark the next
    // Select from elsewhere as the component's own.
    const bool on_its_way = _ui_krn_count_queued_dialog_actions(component, UI_ACTION_SELECT) > queued ||
                            _ui_krn_is_deferred_action(component, UI_ACTION_SELECT) != 0 ||
                            _ui_krn_command_for_action(component, UI_ACTION_SELECT) != nullptr;
    if (notes() > waiting && (answer == -1 || !on_its_way))
        (void)take_own_select(component);
    return answer;
}

bool take_own_select(db_handle component)
{
    std::vector<db_handle>& components = own_selects();
    const auto at = std::find(components.begin(), components.end(), component);
    if (at == components.end())
        return false;
    components.erase(at);
    return true;
}

bool stop_pending_select(db_handle component, int32_t timer_attribute)
{
    auto* timer = static_cast<ui_timer*>(ptr_or_null(component, timer_attribute));
    if (timer == nullptr)
        return false;
    (void)_ui_timer_kill(timer);
    (void)_ui_attr_modify_ptr(component, timer_attribute, nullptr);
    return true;
}

int fire_select_after_delay(db_handle component, int32_t timer_attribute)
{
    (void)stop_pending_select(component, timer_attribute);
    int32_t delay = int_or(component, ATTR_SELECT_DELAY, 0);
    if (delay < 0)
        delay = _ui_get_double_click_time();
    if (delay <= 0)
        return fire_own_select(component);
    ui_timer* timer = _ui_timer_start(delay, select_timer_expired, static_cast<intptr_t>(component), timer_attribute);
    (void)_ui_attr_modify_ptr(component, timer_attribute, timer);
    return 0;
}

void forget_selects(db_handle component, int32_t timer_attribute)
{
    std::vector<db_handle>& components = own_selects();
    components.erase(std::remove(components.begin(), components.end(), component), components.end());
    (void)stop_pending_select(component, timer_attribute);
}

} // namespace comp
