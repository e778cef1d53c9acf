// Animations: an integer value moved from a start to an end value over a
// duration along one of 31 easing curves, handed to a step function at
// every tick of a UI timer. 256 slots of process-wide storage, the slot's
// address being the animation handle; no allocation but the timer. During
// trail playback an animation jumps to its end value in one step from the
// main-thread callback list. Main thread only.
#pragma once

#include <cstdint>

// A step: the current value and the user data; 0 stops the animation.
using UiAnimStepFn = int(int32_t value, void* data);
using UiEasingFn = double(double x);

struct ui_timer;

// An animation slot (process-wide storage; its address is the handle).
struct ui_anim {
    int32_t in_use;       // 1 while the animation runs, 0 when the slot is free
    UiEasingFn* easing;
    int32_t from;
    int32_t delta;        // end value minus start value
    int32_t offset;       // last offset passed on (value = from + offset)
    int64_t start_time;   // ms of the core services' elapsed-time clock; below 0 once moved back
    int32_t duration;     // ms, above 0
    UiAnimStepFn* step;
    void* data;
    ui_timer* timer;      // the UI timer; the address 1 while queued during trail playback; null when ended
};

inline constexpr int32_t UI_ANIM_SLOTS = 256;
inline constexpr int32_t UI_EASING_COUNT = 31;

// The easing curve of index 0..30 (y(0) = 0, y(1) = 1), null outside.
[[nodiscard]] UiEasingFn* _ui_easing(int32_t index);

// Whether component resizing is animated, decided once.
[[nodiscard]] int _ui_anim_enabled();
// Has the next question read the switch again (tests that set it).
void _ui_anim_forget_switch();
// One tick: 1 to keep the timer, 0 once the animation ended.
int _ui_anim_tick(ui_anim* animation);

// The layers below reach these through the forwarders of the same names in
// ui/platform/plat_queries.h.
namespace uiplat {

// An animation from one value to another over duration ms at fps frames a
// second, or null: no step, fewer than 2 steps, or no free slot.
[[nodiscard]] ui_anim* _ui_anim_start(int32_t easing, int32_t from, int32_t to, int32_t duration, int32_t fps,
                                      UiAnimStepFn* step, void* data);
// Ends an animation (its timer too): 0, -1 for null or a free slot.
int _ui_anim_stop(ui_anim* animation);

} // namespace uiplat
