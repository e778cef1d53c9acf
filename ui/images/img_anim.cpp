// This module implements the animation registry of images and their frame
// timer. The registry is a growable array of {image, callbacks} kept sorted
// by image handle; each image's callbacks are a growable array sorted by
// function, value and object.
#include "ui/images/img_anim.h"

#include "ui/images/img_store.h"
#include "ui/platform/plat_timer.h"
#include "zarevud/rtlcore/xar.h"

using namespace imgstore;

namespace {

// Entries live by value in the growable array, so a position or a reference into it holds only
// until the next insert or removal.
struct AnimationEntry {
    int32_t image;
    ui_image_anim_callback* callbacks; // growable, sorted, never empty
};

// Null while no image has callbacks: the first registration allocates it and drop_animation frees
// it with the last entry. The array calls take its address because growing may move it.
AnimationEntry* s_animations = nullptr;

// Orders by function, then value, then object, and gives 0 only when all three match, which is
// also the test for a duplicate. The function addresses are compared as integers because < on
// unrelated pointers has no guaranteed order.
int compare_callbacks(const ui_image_anim_callback& a, const ui_image_anim_callback& b)
{
    const auto fa = reinterpret_cast<uintptr_t>(a.function);
    const auto fb = reinterpret_cast<uintptr_t>(b.function);
    if (fa != fb)
        return fa < fb ? -1 : 1;
    if (a.value != b.value)
        return a.value < b.value ? -1 : 1;
    if (a.object != b.object)
        return a.object < b.object ? -1 : 1;
    return 0;
}

// The image's frame delays, when it is animated and has some.
int32_t frame_delays(db_handle image, const int32_t** delays)
{
    *delays = nullptr;
    if ((_ui_image_db_get_flags(image) & UI_IMG_ANIMATED) == 0)
        return 0;
    const int32_t count = _ui_image_db_get_lists(image, nullptr, delays);
    // A result above 0 thus guarantees a usable delay list, so callers may read delays[0] after
    // testing the count alone.
    return *delays != nullptr ? count : 0;
}

int frame_tick(intptr_t image, intptr_t)
{
    return _ui_image_frame_timer_cb(static_cast<db_handle>(image));
}

// The image keeps the timer handle, and a non-null handle is what the rest of the module takes as
// "running".
void start_frame_timer(db_handle image, int32_t delay)
{
    ui_timer* timer = _ui_timer_start(delay, frame_tick, static_cast<intptr_t>(image), 0);
    (void)_ui_image_db_set_timer(image, timer);
}

// The stored handle is cleared even when there was no timer, so null reliably means stopped.
void stop_frame_timer(db_handle image)
{
    auto* timer = static_cast<ui_timer*>(_ui_image_db_get_timer(image));
    if (timer != nullptr)
        (void)_ui_timer_kill(timer);
    (void)_ui_image_db_set_timer(image, nullptr);
}

// Drops the registry entry at position and brings its image to rest.
void drop_animation(int32_t position)
{
    // Read before the removal, which moves the next entry into this position.
    const auto image = static_cast<db_handle>(s_animations[position].image);
    // The entry holds the only pointer to its callbacks, so they go before it does.
    xar_free(&s_animations[position].callbacks);
    xar_remove(&s_animations, position, 1, nullptr);
    if (xar_count(&s_animations) == 0)
        xar_free(&s_animations);
    stop_frame_timer(image);
    (void)_ui_image_db_set_frame(image, 0);
}

} // namespace

// Binary search over the half-open range [low, high). With handles 3, 7, 9 and key 8, middle 1 (7)
// sets low to 2, middle 2 (9) sets high to 2, and the result is 0 with position 2, where an insert
// keeps the order.
int _ui_image_find_animation(db_handle image, int32_t* position)
{
    int32_t low = 0;
    int32_t high = xar_count(&s_animations);
    const auto key = static_cast<int32_t>(image);
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (s_animations[middle].image == key) {
            *position = middle;
            return 1;
        }
        if (s_animations[middle].image < key)
            low = middle + 1;
        else
            high = middle;
    }
    *position = low;
    return 0;
}

int _ui_image_find_callback(const ui_image_anim_callback* callbacks, const ui_image_anim_callback* entry,
                            int32_t* position)
{
    int32_t low = 0;
    int32_t high = xar_count(&callbacks);
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const int order = compare_callbacks(callbacks[middle], *entry);
        if (order == 0) {
            *position = middle;
            return 1;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    *position = low;
    return 0;
}

int _ui_image_add_animation_callback(db_handle image, ImgAnimFn* function, intptr_t value, intptr_t object)
{
    if (image == DB_HANDLE_ERROR || function == nullptr)
        return -1;
    const int32_t* delays = nullptr;
    if (frame_delays(image, &delays) <= 0)
        return 0;
    int32_t at = 0;
    // The failed search leaves the insert position in at. The new entry starts without callbacks
    // and must gain one below or be dropped again.
    if (!_ui_image_find_animation(image, &at)) {
        const AnimationEntry fresh{static_cast<int32_t>(image), nullptr};
        if (s_animations == nullptr)
            s_animations = static_cast<AnimationEntry*>(xar_alloc(0, sizeof(AnimationEntry), 8));
        if (s_animations == nullptr || xar_insert(&s_animations, at, 1, &fresh) == nullptr)
            return 0;
    }
    const ui_image_anim_callback entry{function, value, object};
    int32_t slot = 0;
    // A reference, so that an allocation or a move of the callback array is written back into the
    // registry entry.
    ui_image_anim_callback*& callbacks = s_animations[at].callbacks;
    if (!_ui_image_find_callback(callbacks, &entry, &slot)) {
        if (callbacks == nullptr)
            callbacks = static_cast<ui_image_anim_callback*>(xar_alloc(0, sizeof entry, 4));
        if (callbacks != nullptr)
            (void)xar_insert(&callbacks, slot, 1, &entry);
    }
    // Reached when no memory was found for an entry's first callback. Dropping the entry keeps the
    // rule that none is empty; the callbacks reference is dead afterwards.
    if (xar_count(&callbacks) == 0) {
        drop_animation(at);
        return 0;
    }
    // A running animation keeps its current frame when another callback joins. During a frame step
    // the timer is stopped, so adding to the image from a callback restarts it at frame 0.
    if (_ui_image_db_get_timer(image) == nullptr) {
        (void)_ui_image_db_set_frame(image, 0);
        start_frame_timer(image, delays[0]);
    }
    return 0;
}

int _ui_image_remove_animation_callback(db_handle image, ImgAnimFn* function, intptr_t value, intptr_t object)
{
    if (image == DB_HANDLE_ERROR || function == nullptr)
        return -1;
    const int32_t* delays = nullptr;
    int32_t at = 0;
    if (frame_delays(image, &delays) <= 0 || !_ui_image_find_animation(image, &at))
        return 0;
    const ui_image_anim_callback entry{function, value, object};
    int32_t slot = 0;
    ui_image_anim_callback*& callbacks = s_animations[at].callbacks;
    if (!_ui_image_find_callback(callbacks, &entry, &slot))
        return 0;
    xar_remove(&callbacks, slot, 1, nullptr);
    if (xar_count(&callbacks) == 0)
        drop_animation(at);
    return 0;
}

int _ui_image_add_animation_callback_by_name(const char* name, ImgAnimFn* function, intptr_t value,
                                             intptr_t object)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    return _ui_image_add_animation_callback(_ui_image_find(name), function, value, object);
}

int _ui_image_remove_animation_callback_by_name(const char* name, ImgAnimFn* function, intptr_t value,
                                                intptr_t object)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    return _ui_image_remove_animation_callback(_ui_image_find(name), function, value, object);
}

// Each step stops the timer, advances the frame, runs the callbacks and starts a new timer, since
// every frame has its own delay.
int _ui_image_frame_timer_cb(db_handle image)
{
    const int32_t* delays = nullptr;
    const int32_t count = frame_delays(image, &delays);
    int32_t at = 0;
    if (count <= 0 || _ui_image_db_get_timer(image) == nullptr || !_ui_image_find_animation(image, &at))
        return 0;
    // Stopped before the callbacks run, so that a timer found after them can only be one a
    // callback started.
    stop_frame_timer(image);
    // Wraps after the last frame: with 3 frames, frame 2 gives (2 + 1) % 3 = 0.
    const int32_t frame = (_ui_image_db_get_frame(image) + 1) % count;
    (void)_ui_image_db_set_frame(image, frame);
    // A callback may remove callbacks, its own included, and so move or
    // free the array: every turn finds the entry and its array again.
    for (int32_t i = xar_count(&s_animations[at].callbacks) - 1; i >= 0; --i) {
        if (!_ui_image_find_animation(image, &at))
            break;
        const ui_image_anim_callback* callbacks = s_animations[at].callbacks;
        // Callbacks run from the last to the first. If the one at 4 of five removes three, i is 3
        // with two left and drops to 1. An entry is never empty, so i stays at 0 or above.
        if (i >= xar_count(&callbacks))
            i = xar_count(&callbacks) - 1;
        const ui_image_anim_callback entry = callbacks[i];
        // Zero skips the remaining callbacks of this step only; the timer is still restarted
        // below.
        if (entry.function(entry.value, entry.object, &callbacks[i]) == 0)
            break;
    }
    // The animation goes on only while the image still has callbacks and
    // no callback restarted it.
    if (_ui_image_find_animation(image, &at) && _ui_image_db_get_timer(image) == nullptr &&
        frame_delays(image, &delays) > frame)
        start_frame_timer(image, delays[frame]);
    return 0;
}

// The image must still be in the database, because dropping its entry reads its timer and resets
// its frame there.
void _ui_image_forget_animation(db_handle image)
{
    int32_t at = 0;
    if (image != DB_HANDLE_ERROR && _ui_image_find_animation(image, &at))
        drop_animation(at);
}

void _ui_image_forget_all_animations()
{
    // Frees the arrays directly instead of through drop_animation, which would write to the
    // database through these handles.
    for (int32_t i = 0; i < xar_count(&s_animations); ++i)
        xar_free(&s_animations[i].callbacks);
    xar_free(&s_animations);
}
