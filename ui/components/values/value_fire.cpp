// This module implements the steps the value kinds share: their one-shot
// timers kept in pointer attributes, the firing of actions around a blocked
// dialog, the Update held back by an update delay, and the steps of their
// class records and lives.
#include "ui/components/values/internal/value_internal.h"

#include <algorithm>
#include <cstring>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_timer.h"

namespace value {

namespace {

constexpr int32_t BLOCKED = 2;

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

void kill_timer(db_handle component, int32_t attribute)
{
    if (ui_timer* timer = timer_of(component, attribute)) {
        (void)_ui_attr_modify_ptr(component, attribute, nullptr);
        (void)_ui_timer_kill(timer);
    }
}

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

bool fire_update(db_handle component, int32_t code, int32_t timer_attribute)
{
    switch (code) {
    case FIRE_RELEASE:
    case UI_ACTION_UPDATE:
        if (timer_of(component, timer_attribute) != nullptr) {
            kill_timer(component, timer_attribute);
            fire_action(component, UI_ACTION_UPDATE);
        } else if (code == UI_ACTION_UPDATE) {
            fire_action(component, UI_ACTION_UPDATE);
        }
        return false;
    case FIRE_DELAYED:
    case FIRE_DELAYED_KEY: {
        kill_timer(component, timer_attribute);
        int32_t delay = comp::int_or(component, comp::ATTR_UPDATE_DELAY, 0);
        if (delay < 0)
            delay = _ui_get_double_click_time();
        if (delay <= 0) {
            fire_action(component, UI_ACTION_UPDATE);
            return false;
        }
        ui_timer* timer = _ui_timer_start(delay, update_expired, static_cast<intptr_t>(component), timer_attribute);
        (void)_ui_attr_modify_ptr(component, timer_attribute, timer);
        if (timer == nullptr) {
            fire_action(component, UI_ACTION_UPDATE);
            return false;
        }
        return true;
    }
    default:
        (void)fire_update(component, FIRE_RELEASE, timer_attribute);
        fire_action(component, code);
        return false;
    }
}

int refuse_bound(db_handle component, int32_t attribute, int32_t wanted, const char* caller, int32_t low,
                 int32_t high)
{
    if (wanted < low || wanted > high) {
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - invalid integer value %d for attribute: %s, component: %s. Must be in the range %d to %d",
                    caller, wanted, _ui_krn_attr_name(component, attribute), comp::path(component), low, high);
        return -1;
    }
    const bool minimum = attribute == comp::ATTR_MIN_INTEGER;
    if (wanted != comp::int_or(component, minimum ? comp::ATTR_MAX_INTEGER : comp::ATTR_MIN_INTEGER, 0))
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL,
                minimum ? "%s - cannot set the minimum value to be the same as the maximum value: %s"
                        : "%s - cannot set the maximum value to be the same as the minimum value: %s",
                caller, comp::path(component));
    return -1;
}

int set_font(db_handle component, const ui_attr_slot* arguments, const char* kind)
{
    if (comp::refuse_font_once_managed(component, kind) != 0)
        return -1;
    double size = 0;
    std::memcpy(&size, &arguments[2], sizeof size);
    (void)_ui_font_update_component(component, comp::text_arg(arguments[0]), comp::int_arg(arguments[1]), size);
    return 0;
}

void load_cursor(db_handle component)
{
    if (const char* cursor = comp::text_or_null(component, comp::ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        (void)_ui_image_load_cursor(cursor, _ui_krn_get_res_search_id(component));
}

void release_cursor(db_handle component)
{
    if (const char* cursor = comp::text_or_null(component, comp::ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        (void)_ui_image_destroy_sysdep_by_name(cursor);
}

int32_t first_value(db_handle component, int32_t unset)
{
    if (comp::int_or(component, comp::ATTR_INTEGER, 0) != unset)
        return unset;
    const int32_t minimum = comp::int_or(component, comp::ATTR_MIN_INTEGER, 0);
    const int32_t maximum = comp::int_or(component, comp::ATTR_MAX_INTEGER, 0);
    return minimum == -32768 && maximum == 32767 ? 0 : minimum;
}

bool fixed_once_managed(int32_t attribute)
{
    switch (attribute) {
    case comp::ATTR_ORIENTATION:
    case comp::ATTR_LENGTH:
    case comp::ATTR_FONT_NAME:
    case comp::ATTR_FONT_STYLE:
    case comp::ATTR_FONT_SIZE:
    case comp::ATTR_FONT_CLASS:
        return true;
    default:
        return false;
    }
}

int setup_instance(db_handle, db_handle component, const char*)
{
    (void)_ui_style_update_component_style_id(component);
    (void)_ui_font_reset_component(component);
    return 0;
}

font_metrics metrics_of(db_handle component)
{
    const ui_font font = comp::int_or(component, comp::ATTR_FONT, 0);
    return {std::max(0, _ui_font_get_char_width(font)), std::max(0, _ui_font_get_height(font))};
}

int register_integer_trail(const char* caller, db_handle class_key, int32_t class_id, const int32_t* actions,
                           int32_t count)
{
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_UPDATE, comp::ATTR_INTEGER);
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_DISARM, comp::ATTR_INTEGER);
    if (_ui_krn_set_trail_actions(class_key, actions, count) == 0)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
    return -1;
}

int destroy(db_handle component, int (*unrealize)(db_handle component))
{
    (void)unrealize(component);
    release_cursor(component);
    return _ui_genclass_destroy(component);
}

void visibility_reaction(db_handle component, int32_t attribute)
{
    const int32_t other = attribute == comp::ATTR_VISIBLE ? comp::ATTR_MAPPED : comp::ATTR_VISIBLE;
    if (comp::is_managed(component) && comp::int_or(component, other, 0) == 0)
        (void)_ui_krn_child_resized_notify(component);
}

} // namespace value
