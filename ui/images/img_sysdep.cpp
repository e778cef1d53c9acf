// This module implements the life of images' system objects: their
// destruction with an image or its list, the clean-up pass that drops
// objects unused for a period, the refresh after display changes, shutdown,
// and the image trace.
#include <cstdarg>
#include <cstdio>

#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_store.h"
#include "ui/images/internal/img_objects.h"
#include "ui/platform/plat_timer.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// The name is kept in hidden form and handed as such to _ui_getenv_hidden.
constexpr ui_hidden_name TRACE_SWITCH = ui_hide_name("UI_IMAGE_TRACE");
constexpr int32_t CLEAN_PERIOD = 120000;

// Null while no timer runs; starting and stopping both rely on that.
ui_timer* s_clean_timer = nullptr;
// The trace switch, read at its first use.
int s_trace = -1;

// Adapts the clean-up pass to the timer's callback signature; the two arguments are unused and the
// pass's 1 is handed on.
int clean_tick(intptr_t, intptr_t)
{
    return _ui_image_clean_timer_cb();
}

// The draw record of an image with its stored objects.
ui_image_draw_rec objects_of(db_handle image)
{
    // The result holds copies of the record's pointers, not objects of its own. Whoever destroys
    // an object through it has to write the nulls back with store_objects, or the record keeps a
    // dead pointer.
    ui_image_draw_rec draw{};
    draw.ref = {image, _ui_image_db_get_name(image)};
    draw.hot_x = draw.hot_y = -1;
    (void)_ui_image_db_get_geometry(image, &draw.width, &draw.height, &draw.depth, nullptr, &draw.pixels);
    (void)_ui_image_db_get_sysdep(image, &draw.color_object, &draw.mask_object, &draw.mono_object, &draw.cursor);
    return draw;
}

// The cursor is left out on purpose of the test: the clean-up and refresh passes decide by this
// result and leave cursors alone.
bool has_image_objects(const ui_image_draw_rec& draw)
{
    return draw.color_object != nullptr || draw.mask_object != nullptr || draw.mono_object != nullptr;
}

// Writes all four pointers, so a cursor that was only read by objects_of goes back unchanged.
void store_objects(db_handle image, const ui_image_draw_rec& draw)
{
    (void)_ui_image_db_set_sysdep(image, &draw.color_object, &draw.mask_object, &draw.mono_object, &draw.cursor);
}

// Drops the three image objects of one record, with the trace line.
void drop_image_objects(db_handle image, ui_image_draw_rec& draw, const char* trace)
{
    if (!has_image_objects(draw))
        return;
    // Scratch images are dropped without a trace line.
    if (!is_scratch(image))
        img_trace(trace, draw.ref.name);
    (void)_ui_image_current_driver()->destroy(&draw);
    // Cleared here whatever the current driver does to the record, so that store_objects writes
    // nulls.
    draw.color_object = draw.mask_object = draw.mono_object = nullptr;
}

void drop_cursor(ui_image_draw_rec& draw)
{
    // Without a cursor there is neither a trace line nor a driver call.
    if (draw.cursor == nullptr)
        return;
    img_trace("Destroying cursor \"%s\"", draw.ref.name);
    (void)_ui_image_current_driver()->destroy_cursor(&draw);
    draw.cursor = nullptr;
}

// Every record in order of creation: a getmem array.
int32_t all_images(db_handle** images)
{
    return _ui_image_db_list(images);
}

} // namespace

void img_start_clean_timer()
{
    // A second start keeps the running timer instead of adding another.
    if (s_clean_timer == nullptr)
        s_clean_timer = _ui_timer_start(CLEAN_PERIOD, clean_tick, 0, 0);
}

void img_stop_clean_timer()
{
    if (s_clean_timer != nullptr)
        (void)_ui_timer_kill(s_clean_timer);
    s_clean_timer = nullptr;
}

// The format has to take exactly one string; a null name prints as empty.
void img_trace(const char* format, const char* name)
{
    if (_ui_image_trace_enabled())
        uimsg_info(UIMSG_UI_INTERNAL, format, name != nullptr ? name : "");
}

int _ui_image_trace_enabled()
{
    // -1 means not read yet. Only the first letter counts: "True" and "t" switch the trace on, "1"
    // or an unset variable leaves it off, and the answer is kept.
    if (s_trace == -1) {
        const char* value = _ui_getenv_hidden(TRACE_SWITCH);
        s_trace = value != nullptr && (value[0] == 'T' || value[0] == 't') ? 1 : 0;
    }
    return s_trace;
}

void _ui_image_reset_trace()
{
    s_trace = -1;
}

int _ui_image_destroy_objects(db_handle image)
{
    if (image == DB_HANDLE_ERROR)
        return -1;
    const int32_t* list = nullptr;
    int32_t count = _ui_image_db_get_lists(image, &list, nullptr);
    const auto alone = static_cast<int32_t>(image);
    // An image without a list is treated as a list of one, itself; the local holding that entry
    // has to outlive the loop, since the list pointer refers to it.
    if (count <= 0) {
        list = &alone;
        count = 1;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        const auto entry = static_cast<db_handle>(list[i]);
        ui_image_draw_rec draw = objects_of(entry);
        if (!has_image_objects(draw) && draw.cursor == nullptr)
            continue;
        drop_image_objects(entry, draw, "Destroying image \"%s\"");
        drop_cursor(draw);
        store_objects(entry, draw);
    }
    return 0;
}

int _ui_image_destroy_sysdep(db_handle image)
{
    if (image == DB_HANDLE_ERROR)
        return -1;
    // The flag of the given image decides for its whole list; the entries' own flags are not
    // looked at.
    if ((_ui_image_db_get_flags(image) & UI_IMG_STATIC) != 0)
        return 0;
    return _ui_image_destroy_objects(image);
}

int _ui_image_destroy_sysdep_by_name(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    // The lookup can itself make a record, when the name asks for a size variant that is missing.
    const db_handle image = _ui_image_find(name);
    return image == DB_HANDLE_ERROR ? -1 : _ui_image_destroy_sysdep(image);
}

// Works in two steps: a pass marks an image that has objects, and the next pass drops them if the
// mark is still there. Unless the mark is cleared in between, objects thus survive one full period
// after being marked.
int _ui_image_clean_timer_cb()
{
    db_handle* images = nullptr;
    const int32_t count = all_images(&images);
    for (int32_t i = count - 1; i >= 0; --i) {
        const db_handle image = images[i];
        ui_image_draw_rec draw = objects_of(image);
        const int32_t flags = _ui_image_db_get_flags(image);
        // The mark goes away together with the objects, so objects made later start again
        // unmarked.
        if ((flags & UI_IMG_UNUSED_MARK) != 0) {
            (void)_ui_image_db_set_flags(image, flags & ~UI_IMG_UNUSED_MARK);
            if (has_image_objects(draw)) {
                drop_image_objects(image, draw, "Cleaning image \"%s\"");
                store_objects(image, draw);
            }
        } else if (has_image_objects(draw)) {
            (void)_ui_image_db_set_flags(image, flags | UI_IMG_UNUSED_MARK);
        }
    }
    freemem(images);
    return 1;
}

int _ui_image_refresh_all()
{
    db_handle* images = nullptr;
    const int32_t count = all_images(&images);
    for (int32_t i = 0; i < count; ++i) {
        const db_handle image = images[i];
        ui_image_draw_rec draw = objects_of(image);
        // Images of depth below 8, and those flagged as free of window colours, keep their
        // objects. The others only lose theirs here; nothing is made anew in this loop.
        if (draw.depth < 8 || !has_image_objects(draw) ||
            (_ui_image_db_get_flags(image) & UI_IMG_NO_WINDOW_COLORS) != 0)
            continue;
        drop_image_objects(image, draw, "Refreshing image \"%s\"");
        store_objects(image, draw);
    }
    freemem(images);
    return _ui_image_create_system_cursors();
}

int _ui_image_destroy_all_sysdep()
{
    // The timer goes first, so that no clean-up pass follows the shutdown.
    img_stop_clean_timer();
    db_handle* images = nullptr;
    const int32_t count = all_images(&images);
    for (int32_t i = 0; i < count; ++i) {
        const db_handle image = images[i];
        ui_image_draw_rec draw = objects_of(image);
        // Pixels of static images are not freed. For the others the record's geometry is cleared
        // right after the free, so it does not keep the freed pointer; the records themselves
        // stay.
        if ((_ui_image_db_get_flags(image) & UI_IMG_STATIC) == 0 && draw.pixels != nullptr) {
            freemem(draw.pixels);
            (void)_ui_image_db_set_geometry(image, 0, 0, draw.depth, -1, nullptr);
        }
        drop_image_objects(image, draw, "Destroying image \"%s\"");
        drop_cursor(draw);
        store_objects(image, draw);
    }
    freemem(images);
    return 0;
}

} // namespace imgstore
