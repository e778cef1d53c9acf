// Animation slots, their ticks on UI timers and the easing curves.
#include "ui/platform/plat_anim.h"

#include <cmath>
#include <cstdlib>

#include "coretools/services/ct_time.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_timer.h"

// Moves integers from a start to an end value along an easing curve, one slot per running
// animation. _ui_anim_start claims a free slot and arms a UI timer; each tick turns the elapsed
// time into a curve value, hands the resulting number to the caller's step, and frees the slot
// once the step answers 0 or the end is reached. Progress comes from the clock, not from counting
// ticks, so late ticks skip values instead of stretching the animation. The slots and the cached
// resize switch are process-wide statics used without a lock.
static_assert(sizeof(ui_anim) == 72);

namespace {

constexpr ui_hidden_name kResizeSwitch = ui_hide_name("UI_ANIMATE_RESIZE");
// Also keeps 1000 / fps at 1 or more, so the step count in _ui_anim_start never divides by zero.
constexpr int32_t MAX_FRAMES_PER_SECOND = 1000;
// The timer field of an animation queued on the main-thread callback list.
ui_timer* const QUEUED = reinterpret_cast<ui_timer*>(uintptr_t{1});

ui_anim s_slots[UI_ANIM_SLOTS];
// -1 until the switch is read, then the cached 0 or 1.
int s_resize_animated = -1;

double pi()
{
    static const double value = std::acos(-1.0);
    return value;
}

double half_pi()
{
    return pi() / 2;
}

double linear(double x)
{
    return x;
}
double quadratic_in(double x)
{
    return x * x;
}
double quadratic_out(double x)
{
    return -(x - 2) * x;
}
// The halves of an in-out curve must meet at x = 0.5; here both formulas give 0.5.
double quadratic_in_out(double x)
{
    return x < 0.5 ? 2 * x * x : -2 * x * x + 4 * x - 1;
}
double cubic_in(double x)
{
    return x * x * x;
}
double cubic_out(double x)
{
    return std::pow(x - 1, 3) + 1;
}
double cubic_in_out(double x)
{
    return x < 0.5 ? 4 * x * x * x : 0.5 * std::pow(2 * x - 2, 3) + 1;
}
double quartic_in(double x)
{
    return std::pow(x, 4);
}
double quartic_out(double x)
{
    return 1 - std::pow(x - 1, 4);
}
double quartic_in_out(double x)
{
    return x < 0.5 ? 8 * std::pow(x, 4) : -8 * std::pow(x - 1, 4) + 1;
}
double quintic_in(double x)
{
    return std::pow(x, 5);
}
double quintic_out(double x)
{
    return std::pow(x - 1, 5) + 1;
}
double quintic_in_out(double x)
{
    return x < 0.5 ? 16 * std::pow(x, 5) : 0.5 * std::pow(2 * x - 2, 5) + 1;
}
double sine_in(double x)
{
    return std::sin((x - 1) * half_pi()) + 1;
}
double sine_out(double x)
{
    return std::sin(x * half_pi());
}
double sine_in_out(double x)
{
    return 0.5 * (1 - std::cos(x * pi()));
}
double circular_in(double x)
{
    // Real only for x up to 1; the tick caps x there before calling a curve.
    return 1 - std::sqrt(1 - x * x);
}
double circular_out(double x)
{
    return std::sqrt((2 - x) * x);
}
double circular_in_out(double x)
{
    return x < 0.5 ? 0.5 * (1 - std::sqrt(1 - 4 * x * x)) : 0.5 * (std::sqrt(-(2 * x - 3) * (2 * x - 1)) + 1);
}
double exponential_in(double x)
{
    return x == 0 ? 0 : std::pow(2, 10 * (x - 1));
}
double exponential_out(double x)
{
    // The formula alone gives 1 - 2^-10, about 0.999, at x = 1; a delta of 100 would then truncate
    // to 99 and the tick would never see the end.
    return x == 1 ? 1 : 1 - std::pow(2, -10 * x);
}
double exponential_in_out(double x)
{
    if (x == 0 || x == 1)
        return x;
    return x < 0.5 ? 0.5 * std::pow(2, 20 * x - 10) : -0.5 * std::pow(2, -20 * x + 10) + 1;
}
double elastic_in(double x)
{
    // Three and a quarter sine turns whose height grows from 2^-10 to 1, so the value swings below
    // 0 on the way.
    return std::sin(13 * half_pi() * x) * std::pow(2, 10 * (x - 1));
}
double elastic_out(double x)
{
    return std::sin(-13 * half_pi() * (x + 1)) * std::pow(2, -10 * x) + 1;
}
double elastic_in_out(double x)
{
    const double s = 2 * x;
    if (x < 0.5)
        return 0.5 * std::sin(13 * half_pi() * s) * std::pow(2, 10 * (s - 1));
    return 0.5 * (std::sin(-13 * half_pi() * ((s - 1) + 1)) * std::pow(2, -10 * (s - 1)) + 2);
}
double back_in(double x)
{
    // Backs up before advancing: x = 0.5 gives 0.125 - 0.5 = -0.375, so going from 100 to 140 the
    // step receives 85.
    return x * x * x - x * std::sin(x * pi());
}
double back_out(double x)
{
    const double f = 1 - x;
    return 1 - (f * f * f - f * std::sin(f * pi()));
}
double back_in_out(double x)
{
    const double s = 2 * x;
    if (x < 0.5)
        return 0.5 * (s * s * s - s * std::sin(s * pi()));
    const double f = 1 - (s - 1);
    return 0.5 * (1 - (f * f * f - f * std::sin(f * pi()))) + 0.5;
}
// Four parabolas that join at height 1; the second, for example, starts at 1, dips to 0.7 at x =
// 6/11 and is back at 1 at 8/11.
double bounce_out(double x)
{
    if (x < 4 / 11.0)
        return 121 * x * x / 16.0;
    if (x < 8 / 11.0)
        return (363 / 40.0) * x * x - (99 / 10.0) * x + 17 / 5.0;
    if (x < 9 / 10.0)
        return (4356 / 361.0) * x * x - (35442 / 1805.0) * x + 16061 / 1805.0;
    return (54 / 5.0) * x * x - (513 / 25.0) * x + 268 / 25.0;
}
double bounce_in(double x)
{
    return 1 - bounce_out(1 - x);
}
double bounce_in_out(double x)
{
    return x < 0.5 ? 0.5 * bounce_in(2 * x) : 0.5 * bounce_out(2 * x - 1) + 0.5;
}

// The caller's easing number is the index, so inserting or reordering rows changes what existing
// numbers select.
UiEasingFn* const kEasings[UI_EASING_COUNT] = {
    linear,          quadratic_in,     quadratic_out,   quadratic_in_out, cubic_in,        cubic_out,
    cubic_in_out,    quartic_in,       quartic_out,     quartic_in_out,   quintic_in,      quintic_out,
    quintic_in_out,  sine_in,          sine_out,        sine_in_out,      circular_in,     circular_out,
    circular_in_out, exponential_in,   exponential_out, exponential_in_out, elastic_in,    elastic_out,
    elastic_in_out,  back_in,          back_out,        back_in_out,      bounce_in,       bounce_out,
    bounce_in_out,
};

int64_t now_ms()
{
    return ct_elapsed_msec();
}

int tick_by_timer(intptr_t slot, intptr_t)
{
    return _ui_anim_tick(reinterpret_cast<ui_anim*>(slot));
}

// One tick is enough here, since the start time was already moved back by the whole duration.
void tick_from_callback_list(intptr_t slot, intptr_t)
{
    (void)_ui_anim_tick(reinterpret_cast<ui_anim*>(slot));
}

void free_slot(ui_anim* slot)
{
    slot->in_use = 0;
    slot->timer = nullptr;
}

} // namespace

UiEasingFn* _ui_easing(int32_t index)
{
    return index >= 0 && index < UI_EASING_COUNT ? kEasings[index] : nullptr;
}

ui_anim* uiplat::_ui_anim_start(int32_t easing, int32_t from, int32_t to, int32_t duration, int32_t fps,
                                UiAnimStepFn* step, void* data)
{
    if (duration <= 0 || fps <= 0 || step == nullptr || _ui_easing(easing) == nullptr)
        return nullptr;
    if (fps > MAX_FRAMES_PER_SECOND)
        fps = MAX_FRAMES_PER_SECOND;
    // Whole milliseconds per frame: 200 ms at 60 fps gives 200 / 16 = 12 steps. An animation of
    // one step or none is refused, and the caller gets null.
    const int32_t steps = duration / (1000 / fps);
    if (steps <= 1)
        return nullptr;
    ui_anim* slot = nullptr;
    for (int32_t i = UI_ANIM_SLOTS - 1; i >= 0 && slot == nullptr; --i) {
        if (!s_slots[i].in_use)
            slot = &s_slots[i];
    }
    if (slot == nullptr)
        return nullptr;
    *slot = ui_anim{};
    slot->in_use = 1;
    slot->easing = _ui_easing(easing);
    slot->from = from;
    // Negative for a falling animation: 100 to 40 gives -60.
    slot->delta = static_cast<int32_t>(static_cast<int64_t>(to) - from);
    slot->start_time = now_ms();
    slot->step = step;
    slot->data = data;
    slot->duration = duration;
    if (_ui_krn_trail_is_playing() || _ui_trail_single_step_active()) {
        // The end value at once, as soon as the loop runs its callbacks.
        // Signed: the elapsed-time clock starts at 0, so the moved start
        // may lie before it.
        slot->start_time -= duration;
        slot->timer = QUEUED;
        (void)_main_thread_add_callback(tick_from_callback_list, reinterpret_cast<intptr_t>(slot), 0);
    } else {
        // Spreads the division's remainder over the steps; 200 ms in 12 steps ticks every 16 ms.
        slot->timer = _ui_timer_start(duration / steps, tick_by_timer, reinterpret_cast<intptr_t>(slot), 0);
        // Without a timer nothing would ever tick or free the slot.
        if (slot->timer == nullptr) {
            free_slot(slot);
            return nullptr;
        }
    }
    return slot;
}

int uiplat::_ui_anim_stop(ui_anim* animation)
{
    if (animation == nullptr || !animation->in_use)
        return -1;
    // QUEUED is a marker, not a timer, and must not reach _ui_timer_kill.
    if (animation->timer != nullptr && animation->timer != QUEUED)
        (void)_ui_timer_kill(animation->timer);
    free_slot(animation);
    return 0;
}

int _ui_anim_enabled()
{
    if (s_resize_animated < 0) {
        const char* value = _ui_getenv_hidden(kResizeSwitch);
        // Only the first letter counts: "true" and "T" switch it on, while "1" or an unset
        // variable leaves it off.
        s_resize_animated = value != nullptr && (value[0] == 'T' || value[0] == 't') ? 1 : 0;
        if (s_resize_animated)
            uimsg_info(UIMSG_UI_INTERNAL, "Using animation for component resizing");
    }
    return s_resize_animated;
}

void _ui_anim_forget_switch()
{
    s_resize_animated = -1;
}

// Returns 1 while the animation goes on and 0 when it is over or the slot is free. Ending here
// does not kill the timer; tick_by_timer passes the 0 on as its answer.
int _ui_anim_tick(ui_anim* animation)
{
    if (animation == nullptr || !animation->in_use)
        return 0;
    const int64_t now = now_ms();
    int64_t elapsed = 0;
    // A clock at or before the start restarts the animation from now, so elapsed is never
    // negative.
    if (now <= animation->start_time)
        animation->start_time = now;
    else
        elapsed = now - animation->start_time;
    const double x = static_cast<double>(elapsed) / animation->duration;
    const double y = animation->easing(x < 1 ? x : 1);
    // Truncates toward zero: from 100 to 40 with quadratic_out at half time, y is 0.75, the offset
    // -45 and the step gets 55.
    int64_t offset = static_cast<int64_t>(y * animation->delta);
    // The end is judged by distance, not time; absolute values make this work for falling
    // animations, and a delta of 0 ends at the first tick.
    const bool last = std::llabs(offset) >= std::llabs(static_cast<int64_t>(animation->delta));
    if (last)
        offset = animation->delta;
    animation->offset = static_cast<int32_t>(offset);
    // The slot is still in use during the step, so an animation started inside it takes another
    // slot.
    const int answer = animation->step(static_cast<int32_t>(animation->from + offset), animation->data);
    if (answer == 0 || last) {
        free_slot(animation);
        return 0;
    }
    return 1;
}
