// Animated images: components that show an image with frame delays
// register a callback with it; while one is registered a frame timer steps
// the image's current frame after each frame's delay and calls the
// callbacks, which typically redraw. The registry holds one entry per image
// with callbacks, sorted by image handle, each with its callbacks sorted by
// function, value and object, without duplicates. Registering on an image
// that is not animated is accepted and ignored. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_image_anim_callback;
// Called with the registration's value and object and its own entry;
// non-zero lets the callbacks after it in the step run.
using ImgAnimFn = int(intptr_t value, intptr_t object, const ui_image_anim_callback* entry);

struct ui_image_anim_callback {
    ImgAnimFn* function;
    intptr_t value;
    intptr_t object;
};

// -1 for DB_HANDLE_ERROR or no function; 0 otherwise. The first callback of
// an image starts its animation at frame 0.
int _ui_image_add_animation_callback(db_handle image, ImgAnimFn* function, intptr_t value, intptr_t object);
// -1 for DB_HANDLE_ERROR or no function; 0 otherwise. The last callback's
// removal stops the frame timer and resets the current frame to 0.
int _ui_image_remove_animation_callback(db_handle image, ImgAnimFn* function, intptr_t value, intptr_t object);
// By name: -1 for a missing or empty name; else as above on the found image.
int _ui_image_add_animation_callback_by_name(const char* name, ImgAnimFn* function, intptr_t value,
                                             intptr_t object);
int _ui_image_remove_animation_callback_by_name(const char* name, ImgAnimFn* function, intptr_t value,
                                                intptr_t object);
// One frame step of the image (the frame timer's user value): 0.
int _ui_image_frame_timer_cb(db_handle image);
// 1 with the entry's position when the image has one, else 0 with the
// position it would take.
int _ui_image_find_animation(db_handle image, int32_t* position);
// Searches a sorted callback array (a growable array) for the entry: 1 with
// its position, else 0 with the position it would take.
int _ui_image_find_callback(const ui_image_anim_callback* callbacks, const ui_image_anim_callback* entry,
                            int32_t* position);
// Drops every callback of the image and stops its frame timer, as the image
// goes away.
void _ui_image_forget_animation(db_handle image);
// Drops the whole registry: the images it named went with the image
// database they lived in (a start after a close), so their handles may name
// other images now. Their timers went with the timer service.
void _ui_image_forget_all_animations();
